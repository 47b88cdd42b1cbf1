// Pictures of the next-action list grouped by context (with an overdue and
// a completed row), of the context and quadrant panes and of the notes
// workspace: how they look (LooksCheck.h); their pictures are saved when
// DAYMARK_SCREENS_DIR names a folder (tools/screens.sh).
#include "NextActionFixture.h"

#include "FormsTestSupport.h"

#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"
#include "forms/GridExport.h"
#include "forms/NavigationBar.h"
#include "tasks/store/DataMgr.Day.h"
#include "tasks/store/DataMgr.ProjectCache.h"
#include "tasks/ui/Form.NextActions.h"
#include "tasks/ui/Form.Notandum.h"
#include "tasks/ui/Frame.NextActionContext.h"
#include "tasks/ui/Frame.NextActionQuadrant.h"

#include "LooksCheck.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QPrintPreviewDialog>
#include <QAction>
#include <QTreeWidget>

using namespace NextActionFixture;

namespace {

// Seeds one small, readable set of records that gives each picture something to show, and adds the
// stores that the day pages, the time-range page and the 项目 column need.
class NextActionScreens : public TNextActionTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        // The base fills the hooks first; the entries below are added to what it has set.
        TNextActionTest::Configure(hooks);
        hooks.Factories[dmToday] = &TDataMgrToday::Factory;
        hooks.Factories[dmTomorrow] = &TDataMgrTomorrow::Factory;
        hooks.Factories[dmTimeRoundQuadrant] = &TDataMgrTimeRoundQuadrant::Factory;
        // The 项目 column shows the projects' subjects, as in the program.
        hooks.Factories[dmProjectCache] = &TDataMgrProjectCache::Factory;
    }
    void SetUp() override
    {
        TNextActionTest::SetUp();
        Icons = std::make_unique<TDMIcon>(Options);
        // The map is taken by value because the subject is added to it, replacing a "Subject" that
        // a caller might pass. Keys are plain Latin letters, while subjects are decoded from
        // UTF-8.
        const auto seed = [this](const char* key, int kind, const char* parent, const char* subject,
                                 QVariantMap more = {}) {
            // The Chinese text in the other fields needs no such call, because QVariant itself
            // reads a char string as UTF-8.
            more.insert("Subject", QString::fromUtf8(subject));
            SeedKind(QLatin1String(key), kind, QLatin1String(parent), more);
        };
        // The fixture's clock stands at Now.
        const QDateTime local = Now;
        seed("W", gtdFolder, "", "工作");
        seed("P", gtdProject, "W", "新产品发布", {{"Status", tstDoing}});
        seed("T1", gtdTask, "P", "编写发布说明",
             {{"Status", tstDoing}, {"CompletedPercent", 60}, {"Context", "办公室"}, {"Quadrant", 1},
              {"EstimatedTime", 90}, {"StartDT", Seconds(local.addDays(-1))}, {"Remark", "先列出新功能"}});
        // Not begun and started two days before the clock's moment, this is the overdue row; T3
        // below is the completed one.
        seed("T2", gtdTask, "P", "准备演示环境（已逾期）",
             {{"Status", tstNoBegin}, {"Context", "办公室"}, {"StartDT", Seconds(local.addDays(-2))},
              {"Quadrant", 2}});
        seed("T3", gtdDelegation, "P", "联系媒体（已完成）",
             {{"Status", tstCompleted}, {"CompletedPercent", 100}, {"Context", "电话"},
              {"EndDT", Seconds(local.addDays(-3))}, {"Flagging", 1}});
        seed("M", gtdMeeting, "W", "发布评审会", {{"Status", tstNoBegin}, {"Context", "会议室"}, {"Quadrant", 3},
                                                  {"StartDT", Seconds(local.addDays(2))}});
        // The context is one blank, unlike D1 below, which has no context set at all.
        seed("T4", gtdTask, "", "读完《高效能人士的七个习惯》", {{"Context", " "}, {"Quadrant", 4}});
        seed("N1", gtdNotandum, "W", "会议纪要模板", {{"Context", "办公室"}, {"Tag", "模板"}});
        seed("N2", gtdNotandum, "", "家里 Wi-Fi 密码在路由器背面", {{"Context", "在家"}, {"Quadrant", 4}});
        seed("N3", gtdNotandum, "P", "发布会场地备选", {{"Context", "办公室"}, {"Flagging", 1}});
        // D1 to D4 put one record in each quadrant for the today page, with starts from one hour
        // before Now to two hours after it. M1 to M4 do the same for tomorrow, except that M4 has
        // no quadrant, a case the fourth grid takes in.
        seed("D1", gtdTask, "", "回复客户投诉邮件", {{"Quadrant", 1}, {"StartDT", Seconds(local.addSecs(3600))}});
        seed("D2", gtdTask, "P", "整理季度计划", {{"Quadrant", 2}, {"StartDT", Seconds(local.addSecs(7200))},
                                                  {"Context", "办公室"}});
        seed("D3", gtdDelegation, "", "代订会议室", {{"Quadrant", 3}, {"StartDT", Seconds(local.addSecs(-3600))}});
        seed("D4", gtdTask, "", "整理桌面", {{"Quadrant", 4}, {"StartDT", Seconds(local.addSecs(1800))}});
        seed("M1", gtdTask, "", "明天：拜访供应商", {{"Quadrant", 1}, {"StartDT", Seconds(local.addDays(1))}});
        seed("M2", gtdTask, "", "明天：审阅合同", {{"Quadrant", 2}, {"StartDT", Seconds(local.addDays(1))}});
        seed("M3", gtdDelegation, "", "明天：安排接机", {{"Quadrant", 3}, {"StartDT", Seconds(local.addDays(1))}});
        seed("M4", gtdTask, "", "明天：更新通讯录", {{"StartDT", Seconds(local.addDays(1))}});
        Folders().LoadFolderProject(true);
        // Loaded after the seeding, so that the cache can find the project P and its subject.
        Center->DataMgr<TDataMgrProjectCache>(dmProjectCache)->Load();
        // The root and the folder W are opened so that the project P inside W is in sight in the
        // tree's pictures.
        States().SetExpanded(true, CloudRootID, true);
        States().SetExpanded(true, "W", true);
    }
    void TearDown() override
    {
        // Undone in reverse order of SetUp: the icons were made after the base was set up and go
        // before it is taken down.
        Icons.reset();
        TNextActionTest::TearDown();
    }

    // Declared before Icons, since members are destroyed in reverse order and the icons are built
    // from these options.
    TMemoryDialogOptions Options;
    std::unique_ptr<TDMIcon> Icons;
};

TEST_F(NextActionScreens, TheListThePanesAndTheNotesWorkspace)
{
    {
        // Set before ShownList makes the frame, so that the list comes up grouped by context.
        UnvisibleOptions().SetNextActionViewType(vtContext);
        auto frame = ShownList();
        frame->resize(1300, 420);
        // The completed row T3 is to be in the picture, so the view is all records and not just
        // the active ones. It is set before the node change that loads the list.
        frame->SetDataViewType(dvtAll);
        frame->tvFolderChange(NodeOf(true, {}));
        TestSupport::CheckLooks(frame.get(), QStringLiteral("next-action-list.png"));
    }
    // The frame is destroyed at the end of its block; work still queued is finished here before
    // the next widgets are made.
    Flush();
    {
        QWidget panes;
        auto* layout = new QHBoxLayout(&panes);
        // The panes belong to their parent widget, which deletes them when the block ends.
        auto* contexts = new TFamNextActionContext(&panes);
        auto* quadrants = new TFamNextActionQuadrant(&panes);
        layout->addWidget(contexts);
        layout->addWidget(quadrants);
        // The two empty arguments are the ends of a time range, which the active view does not
        // use.
        contexts->GenerateTreeView(dvtActive, {}, {});
        quadrants->GenerateTreeView(dvtActive, {}, {});
        panes.resize(520, 360);
        TestSupport::CheckLooks(&panes, QStringLiteral("next-action-panes.png"));
    }
    Flush();
    {
        TFmNotandum workspace;
        workspace.resize(1200, 600);
        workspace.LoadInitData();
        workspace.show();
        TestSupport::CheckLooks(&workspace, QStringLiteral("notes-workspace.png"));
    }
}

TEST_F(NextActionScreens, TheWorkspaceOnItsFourPagesAndWithTheContextPane)
{
    UnvisibleOptions().SetNextActionViewType(vtContext);
    TFmNextAction workspace;
    workspace.resize(1260, 800);
    workspace.LoadInitData();
    workspace.ActivatePage();
    workspace.show();
    TestSupport::CheckLooks(&workspace, QStringLiteral("next-actions-list-page.png"));
    // The list page is missing here because the workspace opens on it and its picture is taken
    // above.
    const struct {
        TFmNextAction::TPage Page;
        const char* Name;
    } pages[] = {{TFmNextAction::pgToday, "next-actions-today-page.png"},
                 {TFmNextAction::pgTomorrow, "next-actions-tomorrow-page.png"},
                 {TFmNextAction::pgTimeRound, "next-actions-time-range-page.png"}};
    for (const auto& p : pages) {
        workspace.SetPage(p.Page);
        // With all records chosen, the four grids of this page do not depend on a period that
        // might leave them empty.
        if (p.Page == TFmNextAction::pgTimeRound)
            workspace.FDataViewButtons[2]->trigger(); // 所有
        TestSupport::CheckLooks(&workspace, QLatin1String(p.Name));
    }
    workspace.SetPage(TFmNextAction::pgNextAction);
    workspace.ShowContextPane();
    QTreeWidget* tree = workspace.FFamNextActionContext->tvContext;
    // Takes the third context below the first top-level item. The seeds must keep at least three
    // contexts there, as child() returns null past the last one.
    tree->setCurrentItem(tree->topLevelItem(0)->child(2));
    TestSupport::CheckLooks(&workspace, QStringLiteral("next-actions-context-pane.png"));
}

// The workspace in a main window 1600 pixels wide (beside the navigation
// bar, as the main window lays it out): every column of the list is whole
// in sight, the last one (截止日期 before 项目) included, with no scrolling
// to reach it.
TEST_F(NextActionScreens, EveryColumnIsInSightAt1600Pixels)
{
    UnvisibleOptions().SetNextActionViewType(vtContext);
    QWidget window;
    auto* body = new QHBoxLayout(&window);
    // Without margins and with a spacing of 2, the workspace gets 1600 pixels less the bar's width
    // and 2 more.
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(2);
    body->addWidget(new TNavigationBar(&window));
    auto* workspace = new TFmNextAction(&window);
    // The stretch of 1 gives all the spare width to the workspace, while the bar keeps the width
    // it asks for.
    body->addWidget(workspace, 1);
    window.resize(1600, 900);
    workspace->LoadInitData();
    workspace->ActivatePage();
    window.show();
    TestSupport::CheckLooks(&window, QStringLiteral("next-actions-1600.png"));
    QTreeView* list = workspace->FFamNextAction->gtvTable;
    QHeaderView* header = list->header();
    // The column is found by its name and then turned into a header section, so the test does not
    // rely on the order of the columns.
    const int deadline = workspace->FFamNextAction->Columns()->SectionOf(
        workspace->FFamNextAction->ColumnIndex(QStringLiteral("colDeline")));
    ASSERT_GE(deadline, 0);
    EXPECT_FALSE(header->isSectionHidden(deadline));
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        const QString caption = header->model()->headerData(section, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionViewportPosition(section), 0) << caption.toStdString();
        // The right edge is position plus size: a section at 1100 that is 120 wide needs a
        // viewport of at least 1220.
        EXPECT_LE(header->sectionViewportPosition(section) + header->sectionSize(section), list->viewport()->width())
            << caption.toStdString();
    }
    // A scroll bar whose maximum is 0 has nowhere to scroll to, so the columns together fit the
    // viewport.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);

    // Sorted by a click on its header, the column makes room for the arrow.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(deadline) + header->sectionSize(deadline) / 2,
                             header->height() / 2));
    // Shows that the click landed on this column and sorted by it; otherwise the checks below
    // would look at an unsorted list.
    ASSERT_EQ(header->sortIndicatorSection(), deadline);
    TestSupport::CheckLooks(&window, QStringLiteral("next-actions-1600-sorted.png"));
    // Measured again because room made for the arrow could push the columns past the viewport.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

// The print preview of the list: what it prints is what the list shows,
// flags as check marks, every column with its header (LooksCheck.h for the
// preview window; the page itself in its picture).
TEST_F(NextActionScreens, ThePrintPreviewOfTheList)
{
    UnvisibleOptions().SetNextActionViewType(vtContext);
    auto frame = ShownList();
    frame->resize(1300, 420);
    frame->SetDataViewType(dvtAll);
    frame->tvFolderChange(NodeOf(true, {}));
    const TListTable table = MakeListTable(*frame->gtvTable);
    // With no rows the loops over the cells would pass without checking anything.
    ASSERT_FALSE(table.Rows.empty());
    // A header may be text or an icon. value() gives a null icon past the end of the icon list, so
    // that list may be shorter than the headers.
    for (qsizetype c = 0; c < table.Headers.size(); ++c)
        EXPECT_TRUE(!table.Headers[c].isEmpty() || !table.HeaderIcons.value(c).isNull()) << c;
    for (const TListTable::TRow& row : table.Rows)
        for (const QString& cell : row.Cells)
            EXPECT_FALSE(TestSupport::HasEnglishDateOrFlag(cell)) << cell.toStdString();
    bool previewed = false;
    // The handler is set up before Preview, which does not return while its modal dialog is open.
    // It must close the dialog with reject, or the test would hang.
    FormsTest::OnModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* dialog) {
        previewed = true;
        TestSupport::CheckLooks(dialog, QStringLiteral("next-action-print-preview.png"));
        dialog->reject();
    });
    frame->Preview();
    // Fails when Preview opens no dialog, in which case the checks in the handler never ran.
    EXPECT_TRUE(previewed);
}

} // namespace
