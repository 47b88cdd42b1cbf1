// How the inbox workspace looks on both pages, the work-breakdown list with
// its remark preview line, and the inbox after the user hid and aligned a
// column, with the field chooser (LooksCheck.h). Pictures, also of the
// header menu with its alignment submenu, when DAYMARK_SCREENS_DIR names a
// folder (tools/screens.sh).
#include "TaskListsFixture.h"

#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"
#include "tasks/ui/Form.Inbox.h"

#include "LooksCheck.h"

#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>

using namespace TaskListsFixture;

namespace {

// Seeds one small set of records and draws several task views from it. SetUp writes a folder with
// a project, its tasks and a meeting, plus inbox entries, then loads the folder tree, so every
// test starts from the same rows. The first two tests load and show a view, put it in a given
// state and hand it to CheckLooks under a picture name. The last one adds rows of its own and also
// measures brightness in the pixels of the drawn list.
class TaskListsScreens : public TTaskListsTest {
protected:
    void SetUp() override
    {
        TTaskListsTest::SetUp();
        // TearDown releases this before the base fixture goes down, the reverse of the order here.
        Icons = std::make_unique<TDMIcon>(Options);
        // Parents are seeded before their children: W holds P and M, and P holds T1 to T3.
        SeedTitled("W", gtdFolder, "", "工作", 1);
        SeedTitled("P", gtdProject, "W", "新产品发布", 1, {{"Status", tstDoing}, {"CompletedPercent", 40}});
        SeedTitled("T1", gtdTask, "P", "编写发布说明", 1,
                   {{"Status", tstDoing}, {"CompletedPercent", 60}, {"Remark", "先列出新功能，再请产品经理审阅"},
                    {"EstimatedTime", 90}, {"StartDT", Seconds(DayAt(-1, 9))}, {"Quadrant", 1}});
        SeedTitled("T2", gtdTask, "P", "准备演示环境", 2,
                   {{"Status", tstNoBegin}, {"StartDT", Seconds(DayAt(-2, 14))}, {"Remark", "需要两台演示机"}});
        SeedTitled("T3", gtdDelegation, "P", "联系媒体", 3, {{"Status", tstCompleted}, {"CompletedPercent", 100}});
        SeedTitled("M", gtdMeeting, "W", "发布评审会", 2, {{"Status", tstNoBegin}, {"Quadrant", 2}});
        SeedTitled("I1", gtdInbox, "", "整理下季度预算的想法", 3, {{"Flagging", 1}});
        SeedTitled("I2", gtdInbox, "", "给客户回电话", 4, {{"Quadrant", 1}, {"EstimatedTime", 15}});
        // A child of I2, so the inbox has a nested row that shows only once its parent is
        // expanded.
        SeedTitled("I3", gtdInbox, "I2", "确认报价单版本", 1);
        SeedTitled("I4", gtdInbox, "W", "读《高效能人士的七个习惯》", 5, {{"Context", "在家"}});
        // Comes after the seeding, so that W and P exist when the tree is loaded; the tests look W
        // up with NodeOf.
        Folders().LoadFolderProject(true);
        for (const char* key : {"W"})
            States().SetExpanded(true, QLatin1String(key), true);
        // The root needs this as well as W, since a node is visible only when every node above it
        // is open.
        States().SetExpanded(true, CloudRootID, true);
    }
    void TearDown() override
    {
        Icons.reset();
        TTaskListsTest::TearDown();
    }

    // Declared before Icons, which is built from it, so it is also destroyed after Icons.
    TMemoryDialogOptions Options;
    std::unique_ptr<TDMIcon> Icons;
};

TEST_F(TaskListsScreens, InboxWorkspaceOnBothPagesAndTheWorkBreakdown)
{
    {
        // The inner block destroys the workspace before Flush runs and the work-breakdown frame is
        // built.
        TFmInbox workspace;
        workspace.resize(1400, 820);
        workspace.LoadInitData();
        workspace.ActivatePage();
        workspace.show();
        workspace.FFamInbox->lstGrid->expandAll();
        Select(*workspace.FFamInbox, {"I2"});
        TestSupport::CheckLooks(&workspace, QStringLiteral("inbox-workspace.png"));
        // The same workspace is reused, so the second picture differs only by the page in front.
        workspace.pgcClient->setCurrentWidget(workspace.tsInboxCirculate);
        TestSupport::CheckLooks(&workspace, QStringLiteral("inbox-workspace-templates.png"));
    }
    Flush();
    TFamProjectWBS wbs;
    wbs.resize(1100, 420);
    wbs.InitFrameState();
    // Set before tvFolderChange, so the view type is already in force when the folder's rows are
    // asked for.
    wbs.FDataViewType = dvtAll;
    wbs.tvFolderChange(NodeOf(true, "W"));
    wbs.lstGrid->expandAll();
    wbs.btnPreviewContentClick();
    // T1 carries a remark, so the selected row is one with preview text.
    Select(wbs, {"T1"});
    wbs.show();
    TestSupport::CheckLooks(&wbs, QStringLiteral("work-breakdown-preview.png"));
}

TEST_F(TaskListsScreens, InboxHeaderMenuWithAlignmentAndFieldChooser)
{
    TFmInbox workspace;
    workspace.resize(1100, 600);
    workspace.move(0, 0);
    workspace.LoadInitData();
    workspace.ActivatePage();
    workspace.show();
    TFamInbox& list = *workspace.FFamInbox;
    list.lstGrid->expandAll();
    // Columns are found by name, because an index in Columns() is not the header's section number;
    // SectionOf translates it below.
    list.Columns()->SetVisible(list.Columns()->IndexOf(QStringLiteral("tlcContext")), false, true);
    list.Columns()->SetAlignment(list.Columns()->IndexOf(QStringLiteral("tlcSubject")), Qt::AlignHCenter, true);
    QHeaderView* header = list.lstGrid->header();
    const int section = list.Columns()->SectionOf(list.Columns()->IndexOf(QStringLiteral("tlcSubject")));
    // A point 40 pixels into the subject column at half the header's height. It is in viewport
    // coordinates, hence the mapping through the viewport and not the header.
    const QPoint pos(header->sectionViewportPosition(section) + 40, header->height() / 2);
    // Popped up a first time for the field chooser action, and again after the two pictures so
    // that the alignment submenu can hang from it.
    list.PopupHeaderMenu(section, header->viewport()->mapToGlobal(pos));
    list.btnSelectColumn->trigger();
    list.CustomizationForm()->move(workspace.mapToGlobal(QPoint(700, 200)));
    TestSupport::CheckLooks(&workspace, QStringLiteral("inbox-column-hidden.png"));
    TestSupport::CheckLooks(list.CustomizationForm(), QStringLiteral("inbox-field-chooser.png"));
    list.PopupHeaderMenu(section, header->viewport()->mapToGlobal(pos));
    QMenu* horz = list.ColumnMenu()->mnuHorzAlign;
    // actionGeometry is relative to the menu, so its top right corner is mapped to the screen to
    // open the submenu beside its own entry.
    horz->popup(list.bpmHeader->mapToGlobal(
        list.bpmHeader->actionGeometry(horz->menuAction()).topRight()));
    // The menus over the window, as one picture for a person to look at.
    if (!TestSupport::ScreensDir().isEmpty()) {
        // grabWindow copies what is on the screen, so the submenu has to be exposed first.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(horz));
        QScreen* screen = QGuiApplication::primaryScreen();
        // All four rectangles are in screen coordinates because each belongs to a top-level
        // window, so their union covers the window, both menus and the field chooser.
        const QRect area = workspace.frameGeometry().united(list.bpmHeader->geometry()).united(horz->geometry())
                               .united(list.CustomizationForm()->frameGeometry());
        EXPECT_TRUE(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                        .save(QDir(TestSupport::ScreensDir()).filePath(QStringLiteral("inbox-header-menu.png"))));
    }
    // Outside the condition, so the menus are closed whether or not a picture was taken, the
    // submenu before its parent.
    horz->close();
    list.bpmHeader->close();
}

// The digits of 完成率 stand out from what lies under them, the done part
// of the bar or the rest, in rows selected or not: in two thirds of the
// columns of the digits' box that carry ink at all, the ink differs from
// the column's ground by more than a third of the scale of brightness (a
// digit cut in two by the edge of the fill, light digits on the fill, do
// not).
TEST_F(TaskListsScreens, TheCompletionBarsDigitsStandOutFromTheBar)
{
    // Covers the empty and the full bar as well as values around the middle, where the centred
    // digits are. The loop below reads this array and keys by the same index.
    const int percents[] = {0, 5, 35, 50, 60, 95, 100};
    QStringList keys;
    // The first row gets 11, above the order numbers SetUp gives to its records.
    int order = 10;
    for (const int percent : percents) {
        const QString key = QStringLiteral("B%1").arg(percent);
        keys << key;
        SeedKind(key, gtdTask, QStringLiteral("W"),
                 {{"Subject", QStringLiteral("完成 %1").arg(percent)}, {"OrderIndex", ++order},
                  {"Status", percent == 100 ? tstCompleted : tstDoing}, {"CompletedPercent", percent}});
    }
    TFamProjectWBS wbs;
    wbs.resize(1100, 420);
    wbs.InitFrameState();
    wbs.FDataViewType = dvtAll;
    wbs.tvFolderChange(NodeOf(true, "W"));
    wbs.lstGrid->expandAll();
    wbs.show();
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        // Selecting M, which is not among the measured keys, leaves all the bar rows unselected in
        // the first round.
        Select(wbs, selected ? keys : QStringList{QStringLiteral("M")});
        QCoreApplication::processEvents();
        TestSupport::CheckLooks(&wbs, selected ? QStringLiteral("completion-bars-selected.png")
                                               : QStringLiteral("completion-bars.png"));
        const QImage image = wbs.lstGrid->viewport()->grab().toImage();
        // The image is in device pixels while the cell is in logical ones: at a ratio of 2,
        // logical x 100 is read at pixel 200.
        const qreal scale = image.devicePixelRatio();
        const QFontMetrics metrics(wbs.lstGrid->font());
        for (int i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(keys[i].toStdString());
            const QRect cell = wbs.lstGrid->visualRect(wbs.IndexOfTask(true, keys[i], QStringLiteral("CompletedPercent")));
            // An invalid or hidden index has an empty rectangle, and there would be no digits to
            // measure.
            ASSERT_FALSE(cell.isEmpty());
            const QString digits = QString::number(percents[i]) + QLatin1Char('%');
            // The ascent is enough height, as digits have no descenders.
            QRect box(0, 0, metrics.horizontalAdvance(digits), metrics.ascent());
            box.moveCenter(cell.center());
            const auto brightness = [&](int x, int y) {
                return qGray(image.pixel(QPoint(x, y) * scale)) / 255.0;
            };
            // Per column: its ground (the middle value), the ink farthest
            // from it.
            int inked = 0;
            int readable = 0;
            for (int x = box.left(); x <= box.right(); ++x) {
                std::vector<double> column;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    column.push_back(brightness(x, y));
                std::sort(column.begin(), column.end());
                // The median is the ground as long as ink fills less than half of the column.
                const double ground = column[column.size() / 2];
                // After sorting, the ends are the darkest and the brightest pixel, so dark and
                // light digits are both caught. With ground 0.8, darkest 0.3 and brightest 0.85
                // the ink is 0.5, which counts as inked and readable.
                const double ink = std::max(ground - column.front(), column.back() - ground);
                if (ink > 0.1)
                    ++inked;
                // Every readable column is also an inked one; an ink of 0.2 raises only the inked
                // count.
                if (ink >= 0.35)
                    ++readable;
            }
            // Without this check a bar with no digits would pass the next one, as 0 >= 0.
            EXPECT_GE(inked, box.width() / 2) << "the digits show";
            // Two thirds without division: of 18 inked columns 12 must be readable, since 36 >=
            // 36, while 11 give 33 and fail.
            EXPECT_GE(readable * 3, inked * 2) << readable << " of " << inked << " columns stand out";
        }
    }
}

} // namespace
