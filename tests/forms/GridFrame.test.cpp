// The grid frame: header and group menus, grouping, the field chooser, best
// fit, column layouts through the layout files, export and printing.
#include "core/ListColumnOptions.h"
#include "forms/FileDialogs.h"
#include "forms/Frame.GridFrame.h"
#include "forms/Frame.TreeListFrame.h"
#include "forms/GridExport.h"
#include "forms/GridPrint.h"
#include "FormsTestSupport.h"
#include "ListFrameFixture.h"
#include "XlsxReader.h"
#include "forms/ColumnFit.h"
#include "LooksCheck.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QStyle>

#include <functional>
#include <iterator>
#include <numeric>
#include <type_traits>
#include <vector>

using namespace ListFrameFixture;

namespace {

// Drives a TFamGrid over six in-memory tasks and compares the view, its header, the layout files,
// the exports and the printed pages with each other or with fixed texts. The fixture binds Tasks
// to Grid; tests run menu commands through HeaderCommand or edit Tasks, then read the result back
// with Rows and Subjects. File and print dialogs are scripted, so their answers must be in place
// before the command that asks. Several layout changes arrive only with a later turn of the event
// loop, hence the processEvents calls before widths are read.
QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Pages of a PDF file as its page objects count them; -1 for no PDF.
int PdfPages(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Latin-1 maps each byte to one character, so binary streams inside the PDF cannot upset the
    // decoding and the object texts stay searchable.
    const QString pdf = QString::fromLatin1(file.readAll());
    if (!pdf.startsWith("%PDF"))
        return -1;
    int pages = 0;
    // The [^s] keeps "/Type /Pages", the node of the page tree, out of the count. Only page
    // objects written uncompressed can be found this way.
    auto it = QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")).globalMatch(pdf);
    while (it.hasNext()) {
        it.next();
        ++pages;
    }
    return pages;
}

// Lists as one text, for readable failures.
std::string Text(const QStringList& lines)
{
    return lines.join('\n').toStdString();
}

QString DateText(const QDateTime& value)
{
    // Expected dates go through the presenter's own formatter. A row comparison built on this
    // proves which value a cell shows, not how dates are written.
    return TListPresenter::ValueText(value);
}

const QDateTime BobStart(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC);
// Midnight on purpose: this value is shown without its time, while BobStart keeps 09:30. The two
// cover both forms of a date-time cell.
const QDateTime ReportStart(QDate(2024, 3, 2), QTime(0, 0), Qt::UTC);

class GridFrameTest : public FormsTest::TFormsTest {
protected:
    void SetUp() override
    {
        TFormsTest::SetUp();
        // Hands out a pointer to a member, so TearDown has to take it back before the fixture is
        // destroyed.
        SetFileDialogs(&Files);
        Tasks.Add("1", "Call Bob", "home", 1, false, BobStart, "ring twice");
        Tasks.Add("2", "Buy milk", "shop", 3);
        Tasks.Add("3", "Write report", "office", 2, true, ReportStart);
        Tasks.Add("4", "Pay rent", "home", 1);
        // The only task without a context. Grouping by context gives it a group with an empty
        // name, which sorts before the named ones.
        Tasks.Add("5", "Fix bike", {}, 4);
        // "Office" differs from the "office" of task 3 in case only; grouping must put both into
        // one group, headed "office".
        Tasks.Add("6", "Plan trip", "Office", 2);
        Grid = std::make_unique<TFamGrid>();
        Grid->resize(900, 500);
        Grid->SetColumns(Columns());
        Grid->SetMemData(&Tasks.Data);
        Grid->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The grid goes first, while the dataset and the scripted dialogs it refers to still
        // exist.
        Grid.reset();
        SetFileDialogs(nullptr);
        // The print dialog callbacks capture locals of the test body by reference, and those are
        // gone by now; none may stay installed for the next test.
        SetPrintDialog(nullptr);
        TFormsTest::TearDown();
    }
    QHeaderView* Header() const { return Grid->gtvTable->header(); }
    // Columns have three numberings: the index in the column list, the header section, and the
    // visual position. Header and model calls need the section, so a name goes through ColumnIndex
    // and then SectionOf; sections do not change when columns are dragged.
    int Section(const char* column) const { return Grid->Columns()->SectionOf(Grid->ColumnIndex(QString::fromLatin1(column))); }
    // Opens the header menu with a right click over a column (nullptr: the
    // empty part of the header) and runs one of its commands.
    void HeaderCommand(const char* column, QAction* action)
    {
        // Without a column the point lies 40 pixels past the end of the last section, where no
        // column can be hit.
        QPoint pos(Header()->length() + 40, Header()->height() / 2);
        if (column) {
            const int section = Section(column);
            pos.setX(Header()->sectionViewportPosition(section) + Header()->sectionSize(section) / 2);
        }
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, Header()->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(Header()->viewport(), &event);
        // A fatal assertion leaves only this helper. If the menu did not open, the action is not
        // run, and the calling test goes on with the failure recorded.
        ASSERT_TRUE(Grid->bpmHeader->isVisible());
        action->trigger();
        // Triggering an action from code does not close its menu, so it is hidden by hand before
        // the next command opens it.
        Grid->bpmHeader->hide();
        QApplication::processEvents();
    }
    QStringList Rows() const { return ViewRows(*Grid->gtvTable); }
    QStringList Subjects() const
    {
        QStringList subjects;
        // Trimming drops the indent of rows inside groups, and the text before the first bar is
        // the first shown column. This gives subjects only while colSubject stands first and
        // nothing is grouped.
        for (const QString& row : Rows())
            subjects << row.trimmed().section('|', 0, 0);
        return subjects;
    }
    bool AllGroupsExpanded(const QModelIndex& parent = {}) const
    {
        const QAbstractItemModel* model = Grid->gtvTable->model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            // Only group rows count; data rows are passed over. A closed group ends the search at
            // once, an open one is searched for groups inside it, and a list without groups
            // answers true.
            if (Grid->gtvTable->IsGroupRow(index) && (!Grid->gtvTable->isExpanded(index) || !AllGroupsExpanded(index)))
                return false;
        }
        return true;
    }

    TTasks Tasks;
    // Declared after Tasks, so that even without TearDown the grid would be destroyed before the
    // dataset it shows.
    std::unique_ptr<TFamGrid> Grid;
    TScriptedFileDialogs Files;
    QTemporaryDir Dir;
};

} // namespace

TEST_F(GridFrameTest, MenusCarryTheGridTexts)
{
    QStringList header;
    for (const QAction* action : Grid->bpmHeader->actions())
        header << action->text();
    // The empty entries are the separators, whose text is empty. Comparing the whole list pins the
    // order of the commands as well as their words.
    EXPECT_EQ(header, (QStringList{Utf8("升序"), Utf8("降序"), Utf8("清除排序"), "", Utf8("按照此字段分组"),
                                   Utf8("显示/隐藏分组框"), "", Utf8("删除此列"), Utf8("选择字段"), "",
                                   Utf8("适合列宽"), Utf8("适合列宽 (所有列)")}));
    QStringList group;
    for (const QAction* action : Grid->bpmGroup->actions())
        group << action->text();
    EXPECT_EQ(group, (QStringList{Utf8("全部展开"), Utf8("全部折叠")}));
    // Fields without a declared column (ParentID, CloudAccount) and hidden
    // columns are not shown; check boxes show no text; a date-time at
    // midnight shows its date only.
    EXPECT_EQ(Rows()[0], Utf8("Call Bob||home|重要且紧急|") + DateText(BobStart) + "|ring twice");
    EXPECT_EQ(Rows()[2], Utf8("Write report|√|office|重要不紧急|") + DateText(ReportStart) + "|");
    // An independent check: the expected rows above take their dates from the presenter too, so
    // they alone would not notice a time of 00:00 being shown.
    EXPECT_FALSE(DateText(ReportStart).contains(':'));
}

TEST_F(GridFrameTest, GroupByThisFieldGroupsInnermostAndAgainUngroupsWithAllGroupsOpen)
{
    // Watches the presenter for the whole test and aborts on the first inconsistent signal or
    // index, so an error in regrouping shows where it happens and not as a wrong text later.
    QAbstractItemModelTester tester(Grid->Presenter(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    HeaderCommand("colContext", Grid->btnGroupbyCurColumn);
    EXPECT_EQ(Grid->GroupIndex("colContext"), 0);
    // Groups are in the order of their values, the empty context first, and rows inside a group
    // keep the dataset order. The counts 1, 2, 2 and 1 add up to the six tasks.
    EXPECT_EQ(Text(Rows()), Text({Utf8("[情景 :  (记录数: 1)]"), Utf8("  Fix bike|||不重要不紧急||"),
                                   Utf8("[情景 : home (记录数: 2)]"),
                                   Utf8("  Call Bob||home|重要且紧急|") + DateText(BobStart) + "|ring twice",
                                   Utf8("  Pay rent||home|重要且紧急||"),
                                   Utf8("[情景 : office (记录数: 2)]"),
                                   Utf8("  Write report|√|office|重要不紧急|") + DateText(ReportStart) + "|",
                                   Utf8("  Plan trip||Office|重要不紧急||"),
                                   Utf8("[情景 : shop (记录数: 1)]"), Utf8("  Buy milk||shop|紧急不重要||")}));

    EXPECT_TRUE(AllGroupsExpanded());

    // A second column groups inside the first.
    Grid->FullCollapse();
    // Everything was collapsed just before, so the check for open groups below can only pass if
    // the command itself opens them.
    HeaderCommand("colQuadrant", Grid->btnGroupbyCurColumn);
    EXPECT_EQ(Grid->GroupedColumns(), (QStringList{"colContext", "colQuadrant"}));
    // Rows now run: the group without context, its quadrant group, Fix bike, then the home group
    // at index 3 and its quadrant group at index 4.
    EXPECT_EQ(Rows()[1], Utf8("  [轻重缓急 : 不重要不紧急 (记录数: 1)]"));
    EXPECT_EQ(Rows()[3], Utf8("[情景 : home (记录数: 2)]"));
    EXPECT_EQ(Rows()[4], Utf8("  [轻重缓急 : 重要且紧急 (记录数: 2)]"));
    EXPECT_TRUE(AllGroupsExpanded());

    // The grouped column again: it leaves the grouping.
    Grid->FullCollapse();
    HeaderCommand("colContext", Grid->btnGroupbyCurColumn);
    // With the outer level gone, the quadrant moves up from level 1 to level 0. Call Bob and Pay
    // rent, both quadrant 1, make up the first group.
    EXPECT_EQ(Grid->GroupedColumns(), (QStringList{"colQuadrant"}));
    EXPECT_EQ(Rows()[0], Utf8("[轻重缓急 : 重要且紧急 (记录数: 2)]"));
    EXPECT_TRUE(AllGroupsExpanded());

    // The group menu closes and opens every group.
    Grid->bpmGroup->actions()[1]->trigger();
    EXPECT_FALSE(Grid->gtvTable->isExpanded(Grid->Presenter()->index(0, 0)));
    Grid->btnGroupExpand->trigger();
    EXPECT_TRUE(AllGroupsExpanded());
}

TEST_F(GridFrameTest, TheHeaderMenuOverTheEmptyPartOfTheHeaderActsOnNothing)
{
    const QStringList before = Rows();
    std::vector<int> widths;
    // Widths are noted for hidden columns too, so a fit that touched one of them would be found.
    for (int c = 0; c < Grid->Columns()->Count(); ++c)
        widths.push_back(Grid->Columns()->Width(c));
    for (QAction* action : Grid->bpmHeader->actions()) {
        if (!action->isSeparator())
            HeaderCommand(nullptr, action);
        // Separators are not triggered, but the column is checked after them as well: -1 means
        // that the menu belongs to no column, and it must not slip back to an earlier one.
        EXPECT_EQ(Grid->HeaderMenuColumn(), -1);
    }
    EXPECT_EQ(Rows(), before);
    EXPECT_TRUE(Grid->GroupedColumns().isEmpty());
    EXPECT_EQ(Grid->DataModel()->SortColumn(), -1);
    EXPECT_FALSE(Grid->GroupByBoxVisible());
    EXPECT_EQ(Grid->CustomizationForm(), nullptr);
    for (int c = 0; c < Grid->Columns()->Count(); ++c) {
        EXPECT_EQ(Grid->Columns()->Width(c), widths[size_t(c)]);
        // colTaskID is the one column hidden by design; every other one must still be visible
        // after the remove command ran over nothing.
        EXPECT_EQ(Grid->Columns()->Visible(c), c != Grid->ColumnIndex("colTaskID"));
    }
    // No command may leave a mark of the user's change behind, or the layout would count as worth
    // storing.
    EXPECT_FALSE(Grid->ColumnPositionChange());

    // Over a column the group-by box command shows and hides the box.
    HeaderCommand("colSubject", Grid->btnGroupbybox);
    EXPECT_TRUE(Grid->GroupByBoxVisible());
    HeaderCommand("colSubject", Grid->btnGroupbybox);
    EXPECT_FALSE(Grid->GroupByBoxVisible());
}

TEST_F(GridFrameTest, SortCommandsSortTypedValuesAndClearingRestoresTheDatasetOrder)
{
    HeaderCommand("colSubject", Grid->btnSortColumnDSC);
    EXPECT_EQ(Subjects(), (QStringList{"Write report", "Plan trip", "Pay rent", "Fix bike", "Call Bob", "Buy milk"}));
    EXPECT_EQ(Header()->sortIndicatorSection(), Section("colSubject"));
    HeaderCommand("colQuadrant", Grid->btnSortColumnASC);
    // The order follows the stored numbers, not the captions shown for them: 1, 1, 2, 2, 3, 4.
    // Tasks of equal quadrant stay in dataset order, so Call Bob comes before Pay rent.
    EXPECT_EQ(Subjects(), (QStringList{"Call Bob", "Pay rent", "Write report", "Plan trip", "Buy milk", "Fix bike"}));
    HeaderCommand("colQuadrant", Grid->btnSortColumnNone);
    EXPECT_EQ(Grid->DataModel()->SortColumn(), -1);
    // Clearing gives back the order in which the tasks were added, not the subject order that was
    // active before.
    EXPECT_EQ(Subjects(), (QStringList{"Call Bob", "Buy milk", "Write report", "Pay rent", "Fix bike", "Plan trip"}));
    // Sorting a grouped column turns its groups around.
    Grid->SetGroupIndex("colQuadrant", 0);
    HeaderCommand("colQuadrant", Grid->btnSortColumnDSC);
    // Quadrant 4, held by Fix bike alone, comes first once the groups run downwards.
    EXPECT_EQ(Rows()[0], Utf8("[轻重缓急 : 不重要不紧急 (记录数: 1)]"));
}

TEST_F(GridFrameTest, RemoveThisColumnHidesItAndTheFieldChooserShowsItAgain)
{
    HeaderCommand("colContext", Grid->btnDeleteColumn);
    EXPECT_TRUE(Header()->isSectionHidden(Section("colContext")));
    EXPECT_FALSE(Grid->Columns()->Visible(Grid->ColumnIndex("colContext")));
    HeaderCommand("colRemark", Grid->btnDeleteColumn);

    HeaderCommand("colSubject", Grid->btnSelectColumn);
    TFmGridCustomization* chooser = Grid->CustomizationForm();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->windowTitle(), Utf8("自定义"));
    // Hidden columns in design order; the task key is not offered.
    QStringList offered;
    for (int i = 0; i < chooser->lstColumns->count(); ++i)
        offered << chooser->lstColumns->item(i)->text();
    // Three columns are hidden at this point, but only the two the user removed are listed;
    // colTaskID is hidden as well and must not appear.
    EXPECT_EQ(offered, (QStringList{Utf8("情景"), Utf8("备注")}));
    chooser->lstColumns->setCurrentRow(0);
    // Return on the selected entry shows that column again, and the chooser drops the entry while
    // it stays open.
    QTest::keyClick(chooser->lstColumns, Qt::Key_Return);
    EXPECT_FALSE(Header()->isSectionHidden(Section("colContext")));
    EXPECT_EQ(chooser->lstColumns->count(), 1);
    // Six shown columns give five bars in a row text. The context is back and only the remark is
    // missing, which leaves five columns and four bars.
    EXPECT_EQ(Rows()[0].count('|'), 4);   // the remark stays hidden
}

TEST_F(GridFrameTest, BestFitSizesColumnsToTheirContentAndCountsAsTheUsersResize)
{
    Tasks.Edit("2", "Subject", "A subject far longer than the eighty pixels the column starts with");
    // Editing a value is not a change of the layout; only the fit command that follows may set the
    // mark.
    EXPECT_FALSE(Grid->ColumnPositionChange());
    HeaderCommand("colSubject", Grid->btnFitWidth);
    const int subject = Grid->Columns()->Width(Grid->ColumnIndex("colSubject"));
    // The text's own advance is a lower bound, as a cell also needs its margins. The next check
    // makes sure that the header section and the stored column width agree.
    EXPECT_GE(subject, Grid->gtvTable->fontMetrics().horizontalAdvance(Tasks.Value("2", "Subject").toString()));
    EXPECT_EQ(Header()->sectionSize(Section("colSubject")), subject);
    EXPECT_TRUE(Grid->ColumnPositionChange());

    HeaderCommand("colSubject", Grid->btnFitWidthAllColumn);
    // Fitting all columns must give a single column the same width as fitting it alone.
    EXPECT_EQ(Grid->Columns()->Width(Grid->ColumnIndex("colSubject")), subject);
    EXPECT_LT(Grid->Columns()->Width(Grid->ColumnIndex("colCompleted")), 80);
    EXPECT_GT(Grid->Columns()->Width(Grid->ColumnIndex("colStartDT")), 0);
}

// Widths of the shown sections, in view order.
QList<int> ShownWidths(const QHeaderView& header)
{
    QList<int> widths;
    for (int visual = 0; visual < header.count(); ++visual) {
        // Walks by visual position and translates to the section, so that two lists of widths are
        // equal only if the widths agree from left to right as shown.
        const int section = header.logicalIndex(visual);
        if (!header.isSectionHidden(section))
            widths << header.sectionSize(section);
    }
    return widths;
}

TEST_F(GridFrameTest, ColumnsFitHeaderAndContentAtFirstShowUntilTheUsersLayoutHolds)
{
    // A remark of 3000 characters would need far more than MaxFitWidth, so its column shows that
    // the fit has an upper bound.
    Tasks.Add("7", "Long remark", "home", 1, false, {}, QString(3000, QLatin1Char('r')));
    // A new grid is needed: the fixture's own was shown before this remark existed and has had its
    // first fit.
    TFamGrid fresh;
    fresh.resize(1000, 400);
    fresh.SetColumns(Columns());
    fresh.SetMemData(&Tasks.Data);
    fresh.show();
    // Nothing cut: headers, dates and contexts whole (the long remark is
    // bounded, not shown whole).
    EXPECT_EQ(TestSupport::LooksProblems(&fresh), QStringList());
    QHeaderView* header = fresh.gtvTable->header();
    const auto width = [&](const char* column) {
        return header->sectionSize(fresh.Columns()->SectionOf(fresh.ColumnIndex(QString::fromLatin1(column))));
    };
    EXPECT_GE(width("colQuadrant"), header->sectionSizeHint(fresh.Columns()->SectionOf(fresh.ColumnIndex("colQuadrant"))));
    EXPECT_GE(width("colStartDT"), fresh.gtvTable->fontMetrics().horizontalAdvance(QStringLiteral("2024-03-01 09:30")));
    EXPECT_EQ(width("colRemark"), MaxFitWidth);
    // The subject takes what is left of the list's width, and follows it.
    const auto used = [&] {
        const QList<int> widths = ShownWidths(*header);
        return std::accumulate(widths.begin(), widths.end(), 0);
    };
    // The shown sections together fill the viewport exactly, which only holds if one column, the
    // subject, takes up the difference. The same sum is checked after the resize.
    EXPECT_EQ(used(), fresh.gtvTable->viewport()->width());
    fresh.resize(1300, 400);
    QApplication::processEvents();
    EXPECT_EQ(used(), fresh.gtvTable->viewport()->width());
    // A fit is not the user's layout: nothing to store.
    EXPECT_FALSE(fresh.ColumnPositionChange());

    // The user widens the context column: from now on the widths are hers.
    const int context = fresh.Columns()->SectionOf(fresh.ColumnIndex("colContext"));
    // The last pixel inside the section's right border, where QHeaderView takes a press as the
    // start of a resize and not as a click or a column move.
    const QPoint edge(header->sectionViewportPosition(context) + header->sectionSize(context) - 1, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(header->viewport(), edge + QPoint(5, 0));
    QTest::mouseMove(header->viewport(), edge + QPoint(30, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(30, 0));
    EXPECT_TRUE(fresh.ColumnPositionChange());
    const QList<int> hers = ShownWidths(*header);
    fresh.resize(1100, 400);
    QApplication::processEvents();
    // At 1300 pixels the subject filled the rest. After the drag the window shrinks to 1100 and no
    // width follows, so the automatic fit has ended for this list.
    EXPECT_EQ(ShownWidths(*header), hers);

    // A stored layout is kept as it was stored.
    TNextActionColumnOptions written(Dir.path());
    // 70 pixels for the subject is no width a fit would choose in a list 1000 pixels wide, so it
    // shows that the stored value has won over the fill.
    written.Add("colSubject", true, 0, 70);
    written.Add("colContext", true, 1, 150);
    written.Save();
    TNextActionColumnOptions layout(Dir.path());
    layout.Load();
    TFamGrid stored;
    stored.resize(1000, 400);
    stored.SetColumns(Columns());
    stored.SetMemData(&Tasks.Data);
    // The layout is loaded before the first show, which is the moment that would otherwise fit the
    // columns.
    stored.LoadColumnLayout(layout);
    stored.show();
    QApplication::processEvents();
    EXPECT_EQ(stored.Columns()->Width(stored.ColumnIndex("colSubject")), 70);
    EXPECT_EQ(stored.Columns()->Width(stored.ColumnIndex("colContext")), 150);
    // The file does not name this column. It keeps its design width of 120, so a loaded layout
    // turns off the fit for unnamed columns too.
    EXPECT_EQ(stored.Columns()->Width(stored.ColumnIndex("colStartDT")), 120);

    // A list shown empty fits again when its first rows come.
    TTasks later;
    TFamGrid empty;
    empty.resize(1000, 400);
    empty.SetColumns(Columns());
    empty.SetMemData(&later.Data);
    empty.show();
    // The grid is already on screen with no rows. The fit comes some time after the row is added,
    // so the check below polls instead of reading once.
    later.Add("1", "Call Bob", "a context longer than eighty pixels", 1, false, BobStart);
    EXPECT_TRUE(QTest::qWaitFor([&] { return TestSupport::LooksProblems(&empty).isEmpty(); }, TestSupport::PatienceMs))
        << TestSupport::LooksProblems(&empty).join('\n').toStdString();

    // A list out of sight (its workspace not in front) measures nothing
    // while rows come, and fits once it shows again.
    QHeaderView* emptyHeader = empty.gtvTable->header();
    const int contextSection = empty.Columns()->SectionOf(empty.ColumnIndex("colContext"));
    // The width after the first fit is the reference for both checks: unchanged while hidden,
    // larger once shown again.
    const int shownWidth = emptyHeader->sectionSize(contextSection);
    empty.hide();
    later.Add("2", "Call Ann", "a context far longer than the first one, so that the column must widen", 1, false,
              BobStart);
    QApplication::processEvents();
    EXPECT_EQ(emptyHeader->sectionSize(contextSection), shownWidth);
    empty.show();
    QApplication::processEvents();
    EXPECT_GT(emptyHeader->sectionSize(contextSection), shownWidth);
    EXPECT_EQ(TestSupport::LooksProblems(&empty), QStringList());
}

// Values of rows already shown edited at random, longer and shorter (a
// grid grouped by context, whose edits move rows between groups, and a
// tree list, whose deep rows are indented): after every step no cell is
// cut and no column is narrower than a fresh fit of the same rows makes
// it.
TEST_F(GridFrameTest, ColumnsFollowValuesThatGrowInRowsAlreadyShownProperty)
{
    // A fixed seed repeats the same edits on every run, so a failing step can be reached again.
    QRandomGenerator random(20261214);
    const QStringList words{Utf8("家"), Utf8("办公室"), QStringLiteral("shop"), Utf8("客户的仓库"),
                            QStringLiteral("the customer's warehouse"), Utf8("二〇二七年度项目"), QString()};
    const auto text = [&] {
        // Joins none to three words, and a word may itself be empty. Cells thus shrink to nothing
        // as well as grow, in Chinese and in Latin script.
        QString value;
        for (int n = int(random.bounded(4)); n > 0; --n)
            value += words[int(random.bounded(words.size()))];
        return value;
    };
    // A(A1(A1a(A1a1))) B C ...: the tree list's rows, four levels deep.
    TTasks tree;
    const char* const keys[] = {"1", "2", "3", "4", "5", "6"};
    // Tasks 2, 3 and 4 each get the task before them as parent, so 1 holds 2, 2 holds 3 and 3
    // holds 4. Tasks 5 and 6 stay at the top level next to 1.
    for (int i = 0; i < 6; ++i)
        tree.Add(QString::fromLatin1(keys[i]), Utf8("任务"), Utf8("家"), 1, false, {}, {},
                 i > 0 && i < 4 ? QString::fromLatin1(keys[i - 1]) : QString());
    TFamTreeList list;
    list.resize(2400, 400);
    list.DataModel()->SetParentKeyFields({"ParentID"});
    list.SetColumns(Columns());
    list.SetMemData(&tree.Data);
    list.show();
    list.lstGrid->expandAll();
    Grid->resize(2400, 500);
    Grid->SetGroupIndex("colContext", 0);
    Grid->FullExpand();
    QApplication::processEvents();

    // No cell cut, and every column but the fill one (the subject) at least
    // as wide as a fresh frame of the same rows makes it.
    const auto check = [&](auto& frame, QTreeView* view, auto& fresh, QTreeView* freshView) {
        EXPECT_EQ(TestSupport::LooksProblems(&frame), QStringList());
        fresh.resize(frame.size());
        fresh.SetColumns(Columns());
        // The fresh frame shows the same dataset as the one under test, so any difference in width
        // comes from when the columns were fitted and not from the rows.
        fresh.SetMemData(frame.MemData());
        fresh.show();
        // The lambda is instantiated for both kinds of frame. The branch for the other kind must
        // be discarded at compile time, because grouping is called on the grid and expanding on
        // the tree's view.
        if constexpr (std::is_same_v<std::decay_t<decltype(fresh)>, TFamGrid>) {
            fresh.SetGroupIndex("colContext", 0);
            fresh.FullExpand();
        } else {
            freshView->expandAll();
        }
        QApplication::processEvents();
        QApplication::processEvents();
        // The subject takes what the other columns leave over, so its width says nothing about its
        // content and is left out below.
        const int fill = frame.Columns()->SectionOf(frame.Columns()->IndexOf(QStringLiteral("colSubject")));
        for (int section = 0; section < view->header()->count(); ++section) {
            if (section == fill || view->header()->isSectionHidden(section))
                continue;
            // At least as wide, not equal: a column may keep the width an earlier, longer value
            // needed.
            EXPECT_GE(view->header()->sectionSize(section), freshView->header()->sectionSize(section))
                << "section " << section;
        }
    };
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        const QString key = QString::fromLatin1(keys[random.bounded(6)]);
        // Both datasets have the keys 1 to 6, so any key suits either one. A step edits just one
        // of them, yet both frames are checked after it.
        TTasks& target = random.bounded(2) ? tree : Tasks;
        switch (random.bounded(4)) {
        case 0: target.Edit(key, "Subject", Utf8("任务") + text()); break;
        case 1: target.Edit(key, "Context", text()); break;
        case 2: target.Edit(key, "Remark", text()); break;
        default:
            // In one of three cases the date is cleared, otherwise it becomes a half hour within
            // the 400 days from December 2026.
            target.Edit(key, "StartDT",
                        random.bounded(3) ? QVariant(QDateTime(QDate(2026, 12, 1).addDays(random.bounded(400)),
                                                               QTime(int(random.bounded(24)), 30), Qt::UTC))
                                          : QVariant());
            break;
        }
        // The columns widen after the event that changed the values.
        QApplication::processEvents();
        QApplication::processEvents();
        {
            // Each fresh frame lives in its own block and is gone before the next step edits the
            // dataset it reads.
            TFamGrid fresh;
            check(*Grid, Grid->gtvTable, fresh, fresh.gtvTable);
        }
        {
            TFamTreeList fresh;
            fresh.DataModel()->SetParentKeyFields({"ParentID"});
            check(list, list.lstGrid, fresh, fresh.lstGrid);
        }
        // Stops at the first failing step; the trace above names it, and later steps would mostly
        // repeat the failure.
        if (HasFailure())
            break;
    }
}

TEST_F(GridFrameTest, ColumnLayoutsRoundTripThroughTheLayoutFile)
{
    TNextActionColumnOptions written(Dir.path());
    // The records try the rules of loading one by one: plain values, another case of the name, a
    // hidden column, an unknown column, and a position and width out of range.
    written.Add("colContext", true, 0, 150);
    written.Add("COLSUBJECT", true, 1, 200);   // names match without regard to case
    written.Add("colRemark", false, 2, 999);
    written.Add("colGone", true, 3, 50);       // no such column: skipped
    written.Add("colQuadrant", true, 99, -5);  // out of range: kept in range
    written.Save();

    TNextActionColumnOptions layout(Dir.path());
    layout.Load();
    Grid->LoadColumnLayout(layout);
    // Applying a stored layout moves and resizes columns, but must not look like the user's
    // change.
    EXPECT_FALSE(Grid->ColumnPositionChange());
    auto shown = [&](QHeaderView* header) {
        QStringList columns;
        for (int visual = 0; visual < header->count(); ++visual) {
            const int section = header->logicalIndex(visual);
            if (!header->isSectionHidden(section))
                columns << QStringLiteral("%1:%2").arg(header->model()->headerData(section, Qt::Horizontal).toString())
                                                   .arg(header->sectionSize(section));
        }
        return columns.join(' ');
    };
    const QString narrowest = QString::number(Header()->minimumSectionSize());
    // The position 99 puts the quadrant last, and its width of -5 becomes the header's minimum
    // section size. Completed and start are not in the file; they keep their design widths and
    // stand between the placed columns and the quadrant.
    EXPECT_EQ(shown(Header()), Utf8("情景:150 主题:200 :26 开始时间:120 轻重缓急:") + narrowest);

    // The user drags the start column to the front and widens the subject.
    const int start = Section("colStartDT");
    // Twenty pixels into the section keeps clear of the resize grip at its border, so the press
    // starts a column move.
    QPoint from(Header()->sectionViewportPosition(start) + 20, Header()->height() / 2);
    QPoint to(5, Header()->height() / 2);
    QTest::mousePress(Header()->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(Header()->viewport(), from + QPoint(-10, 0));
    QTest::mouseMove(Header()->viewport(), to);
    QTest::mouseRelease(Header()->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(Grid->Columns()->Position(Grid->ColumnIndex("colStartDT")), 0);
    EXPECT_TRUE(Grid->ColumnPositionChange());
    const int subject = Section("colSubject");
    const QPoint edge(Header()->sectionViewportPosition(subject) + Header()->sectionSize(subject) - 1, Header()->height() / 2);
    QTest::mousePress(Header()->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(Header()->viewport(), edge + QPoint(5, 0));
    QTest::mouseMove(Header()->viewport(), edge + QPoint(30, 0));
    QTest::mouseRelease(Header()->viewport(), Qt::LeftButton, {}, edge + QPoint(30, 0));
    // The file gave 200 and the drag adds 30.
    EXPECT_EQ(Grid->Columns()->Width(Grid->ColumnIndex("colSubject")), 230);

    TNextActionColumnOptions saved(Dir.path());
    Grid->StoreColumnLayout(saved);
    // Reads the file through a new object, so the records below prove what was written to disk and
    // not what the storing object holds in memory.
    TNextActionColumnOptions stored(Dir.path());
    stored.Load();
    QStringList records;
    for (int k = 0; k < stored.Count(); ++k) {
        const TColumnPosition r = stored.Items(k);
        records << QStringLiteral("%1 %2 %3 %4").arg(r.Name).arg(r.Visible).arg(r.Width).arg(r.Position);
    }
    // The hidden remark keeps the width and place the file gave it.
    EXPECT_EQ(records, (QStringList{"colStartDT 1 120 0", "colContext 1 150 1", "colSubject 1 230 2",
                                    "colRemark 0 999 3", "colCompleted 1 26 4", "colTaskID 0 80 5",
                                    "colQuadrant 1 " + narrowest + " 6"}));

    // Another list loading the file shows the same columns.
    TFamGrid other;
    other.resize(900, 500);
    other.SetColumns(Columns());
    other.SetMemData(&Tasks.Data);
    TNextActionColumnOptions reread(Dir.path());
    reread.Load();
    other.LoadColumnLayout(reread);
    EXPECT_EQ(shown(other.gtvTable->header()).toStdString(), shown(Header()).toStdString());
    for (int c = 0; c < Grid->Columns()->Count(); ++c) {
        // The header text above covers shown columns only; visibility and place are compared here
        // for the hidden ones too.
        EXPECT_EQ(other.Columns()->Visible(c), Grid->Columns()->Visible(c));
        EXPECT_EQ(other.Columns()->Position(c), Grid->Columns()->Position(c));
    }

    // A file whose first section has no name leaves the design state.
    {
        // The block closes the file, and so writes out its buffer, before the layout is loaded
        // from it.
        QFile file(saved.IniFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[CSItem0]\nName=\nVisible=0\n[CSItem1]\nName=colSubject\nVisible=0\n");
    }
    TNextActionColumnOptions blank(Dir.path());
    blank.Load();
    TFamGrid designed;
    designed.SetColumns(Columns());
    designed.SetMemData(&Tasks.Data);
    designed.LoadColumnLayout(blank);
    // The nameless first section ends the reading, so the valid section after it, which would hide
    // the subject, has no effect either.
    EXPECT_EQ(blank.Count(), 0);
    EXPECT_EQ(shown(designed.gtvTable->header()).toStdString(), "主题:80 :26 情景:80 轻重缓急:60 开始时间:120 备注:80");
}

TEST_F(GridFrameTest, RowsShowTheirStyleAndCheckBoxesWriteTheDataset)
{
    int styled = 0;
    Grid->SetRowStyle([&styled](const TMemData& data, int slot, TRowStyle& style) {
        // Counts the calls, so that the comparison of roles further down can tell how often a
        // style is worked out.
        ++styled;
        if (data.SlotInt64(slot, data.FieldByName("Completed")->Index()))
            style.StrikeOut = true;
        if (data.SlotInt64(slot, data.FieldByName("Quadrant")->Index()) == 1) {
            style.Bold = true;
            style.Color = Qt::red;
        }
    });
    const QModelIndex call = Grid->Presenter()->index(0, Section("colSubject"));
    const QModelIndex report = Grid->Presenter()->index(2, Section("colSubject"));
    EXPECT_TRUE(call.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(call.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_TRUE(report.data(Qt::FontRole).value<QFont>().strikeOut());
    // Buy milk is neither completed nor in quadrant 1. A row without a style answers no font at
    // all, which leaves the view's own font in force.
    EXPECT_FALSE(Grid->Presenter()->index(1, 0).data(Qt::FontRole).isValid());

    // A click on the check box of "Buy milk" completes it in the dataset.
    const QModelIndex check = Grid->Presenter()->index(1, Section("colCompleted"));
    EXPECT_EQ(check.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // The cell must lie in the viewport, or the click computed from its rectangle would miss it.
    Grid->gtvTable->scrollTo(check);
    const QPoint centre = Grid->gtvTable->visualRect(check).center();
    QTest::mouseClick(Grid->gtvTable->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(Tasks.Value("2", "Completed").toBool());
    // Cells edit the stored value; group rows edit nothing.
    EXPECT_TRUE(Grid->Presenter()->setData(Grid->Presenter()->index(1, Section("colContext")), "garden"));
    EXPECT_EQ(Tasks.Value("2", "Context").toString(), "garden");
    Grid->SetGroupIndex("colContext", 0);
    // With grouping on, the first top-level index is a group row. It must refuse the value itself,
    // not merely lack the editable flag.
    EXPECT_FALSE(Grid->Presenter()->setData(Grid->Presenter()->index(0, 0), "x"));
    EXPECT_FALSE(Grid->Presenter()->flags(Grid->Presenter()->index(0, 0)) & Qt::ItemIsEditable);

    // A delegate asks for a cell's roles at once: each answer is what the
    // role alone gives, on group rows and data rows, grouped or not, and
    // the row's style is worked out once for the cell.
    const QAbstractItemModel* model = Grid->Presenter();
    const int roles[] = {Qt::FontRole,     Qt::TextAlignmentRole, Qt::ForegroundRole, Qt::CheckStateRole,
                         Qt::DecorationRole, Qt::DisplayRole,     Qt::BackgroundRole, TListPresenter::LevelRole};
    int cells = 0;
    // A named std::function, captured by reference, because the walk calls itself for the rows
    // inside a group.
    const std::function<void(const QModelIndex&)> together = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                std::vector<QModelRoleData> asked(std::begin(roles), std::end(roles));
                // Reset just before the combined request. The single requests below run the style
                // function again, so the count has to be checked before them.
                styled = 0;
                index.multiData(asked);
                EXPECT_LE(styled, 1);
                ++cells;
                for (const QModelRoleData& answer : asked) {
                    const QVariant alone = index.data(answer.role());
                    SCOPED_TRACE(testing::Message() << "row " << row << " column " << column << " role " << answer.role());
                    // The type is compared first: an invalid answer and an empty value of some
                    // type are different answers to a delegate.
                    ASSERT_EQ(answer.data().typeId(), alone.typeId());
                    // QIcon has no equality operator, so for icons only presence or absence is
                    // compared.
                    if (alone.typeId() == QMetaType::QIcon)
                        EXPECT_EQ(answer.data().value<QIcon>().isNull(), alone.value<QIcon>().isNull());
                    else
                        EXPECT_EQ(answer.data(), alone);
                }
                // Children hang under column 0 in this model, so descending once per row visits
                // each cell once.
                if (column == 0)
                    together(index);
            }
        }
    };
    together({});
    Grid->SetGroupIndex("colContext", -1);
    together({});
    // Guards against a walk that passes because the model gave it hardly any cells.
    EXPECT_GT(cells, 20);
}

// Tab and Shift+Tab in a cell editor walk the editable cells of that one
// row in the order the header shows them, whatever columns were moved,
// hidden or made read-only, and end the edit past either end of the row;
// walking changes no value.
TEST_F(GridFrameTest, TabInACellEditorWalksItsRowAsShownProperty)
{
    const QStringList names = {"colSubject", "colCompleted", "colContext", "colQuadrant", "colStartDT", "colRemark"};
    const QStringList ids = {"1", "2", "3", "4", "5", "6"};
    const char* const fields[] = {"Subject", "Context", "Quadrant", "Completed", "StartDT", "Remark"};
    const auto values = [&] {
        QStringList all;
        for (const QString& id : ids)
            for (const char* field : fields)
                all << Tasks.Value(id, field).toString();
        return all;
    };
    const QStringList stored = values();
    QRandomGenerator random(95);
    // Without an active window there is no focus widget, and the keys below are sent to the focus
    // widget.
    QApplication::setActiveWindow(Grid.get());
    int walked = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // A layout: some columns read-only, the columns shuffled, some
        // hidden (never all).
        std::vector<TListColumn> columns = Columns();
        // Only visible columns may become read-only. The copy of the design is fresh in each
        // round, so flags do not pile up.
        for (TListColumn& c : columns)
            if (c.Visible && random.bounded(4) == 0)
                c.ReadOnly = true;
        Grid->SetColumns(columns);
        QStringList order = names;
        // A Fisher-Yates shuffle: place i swaps with a random place from 0 to i, itself included,
        // which makes every order equally likely.
        for (int i = int(order.size()) - 1; i > 0; --i)
            order.swapItemsAt(i, random.bounded(i + 1));
        // Places are filled from left to right. Putting a column at place i takes it from further
        // right, so the columns already placed stay where they are.
        for (int i = 0; i < order.size(); ++i)
            Grid->Columns()->SetPosition(Grid->ColumnIndex(order[i]), i);
        // Sets the visibility of all six columns each round, hidden with a chance of one in five,
        // so nothing carries over from the round before.
        for (const QString& name : names)
            Grid->Columns()->SetVisible(Grid->ColumnIndex(name), random.bounded(5) != 0);
        QApplication::processEvents();
        // The editable cells as shown, left to right.
        const QModelIndex row = Grid->Presenter()->index(int(random.bounded(6)), 0);
        QList<int> cells;
        for (int visual = 0; visual < Header()->count(); ++visual) {
            const int section = Header()->logicalIndex(visual);
            // The expected path comes from the view's header and the model's flags: sections that
            // are shown and editable in the chosen row.
            if (!Header()->isSectionHidden(section) && (row.siblingAtColumn(section).flags() & Qt::ItemIsEditable))
                cells << section;
        }
        // A round may leave no cell to edit, with each column hidden or read-only; it is skipped,
        // and the count after the loop makes sure enough steps remain.
        if (cells.isEmpty())
            continue;
        // Signed, because a step back from the first cell takes it to -1.
        qsizetype at = random.bounded(int(cells.size()));
        Grid->gtvTable->setFocus();
        Grid->gtvTable->setCurrentIndex(row.siblingAtColumn(cells[at]));
        QTest::keyClick(Grid->gtvTable, Qt::Key_F2);
        ASSERT_TRUE(Grid->gtvTable->Editing());
        while (Grid->gtvTable->Editing()) {
            const bool forward = random.bounded(3) != 0;
            // Asked for anew at each step: the walk goes on to another cell, whose editor has the
            // focus then.
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            if (forward)
                QTest::keyClick(focus, Qt::Key_Tab);
            else
                QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
            QApplication::processEvents();
            ++walked;
            at += forward ? 1 : -1;
            const bool inside = at >= 0 && at < cells.size();
            // The edit must end exactly when the walk leaves the row. With three cells, Tab in the
            // last one takes the place from 2 to 3, which is outside, and no editor may be open.
            ASSERT_EQ(Grid->gtvTable->Editing(), inside) << "cell " << at << " of " << cells.size();
            const QModelIndex current = Grid->gtvTable->currentIndex();
            EXPECT_EQ(current.row(), row.row());
            EXPECT_EQ(current.parent(), row.parent());
            if (inside)
                EXPECT_EQ(current.column(), cells[at]);
        }
        // Editors closed in this round wait for deferred deletion, which processEvents alone need
        // not carry out here; they are cleared before the columns change again.
        FormsTest::Flush();
    }
    EXPECT_GT(walked, 40);
    // The walk opened and closed many editors without typing, so each stored value must be what it
    // was at the start.
    EXPECT_EQ(values(), stored);
}

TEST_F(GridFrameTest, EditsUnderGroupingMoveRowsBetweenGroupsAndKeepTheUsersPlace)
{
    Grid->SetGroupIndex("colContext", 0);
    Grid->FullExpand();
    // Counts layout changes of the presenter. The count must stay at zero, so edits have to reach
    // the view as changes to single rows, which keep its selection and its open groups.
    QSignalSpy layouts(Grid->Presenter(), &QAbstractItemModel::layoutChanged);
    // Group 0 is the one without context, holding Fix bike; group 1 is home, and Call Bob is its
    // first row.
    const QModelIndex bob = Grid->Presenter()->index(0, Section("colSubject"), Grid->Presenter()->index(1, 0));
    ASSERT_EQ(bob.data().toString(), "Call Bob");
    Grid->gtvTable->setCurrentIndex(bob);
    Tasks.Edit("1", "Context", "shop");
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(Grid->gtvTable->currentIndex().siblingAtColumn(Section("colSubject")).data().toString(), "Call Bob");
    // The focus is checked by dataset slot as well as by text, so the view and the frame must
    // agree on the current task.
    EXPECT_EQ(Grid->FocusedSlot(), Tasks.Data.SlotOfKey("1"));
    EXPECT_EQ(Rows()[2], Utf8("[情景 : home (记录数: 1)]"));
    // The rows are now: the empty group and Fix bike, home and Pay rent, office with its two
    // tasks, and at index 7 shop, which has gained Call Bob.
    EXPECT_EQ(Rows()[7], Utf8("[情景 : shop (记录数: 2)]"));
    // A new context makes a group; its last row leaving removes it.
    Tasks.Edit("5", "Context", "garden");
    // Fix bike was the last task without a context, so its old group disappears and garden,
    // sorting before home, takes the first place.
    EXPECT_EQ(Rows()[0], Utf8("[情景 : garden (记录数: 1)]"));
    Tasks.Delete("5");
    EXPECT_EQ(Rows()[0], Utf8("[情景 : home (记录数: 1)]"));
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_TRUE(AllGroupsExpanded());
}

TEST_F(GridFrameTest, ExportsHoldWhatTheViewShowsGroupRowsIncluded)
{
    Grid->SetGroupIndex("colContext", 0);
    Grid->Columns()->SetVisible(Grid->ColumnIndex("colRemark"), false);
    // With the quadrant in front, visual order and design order differ, so an export that ignored
    // the header would fail.
    Grid->Columns()->SetPosition(Grid->ColumnIndex("colQuadrant"), 0);
    Grid->FullExpand();
    Grid->gtvTable->collapse(Grid->Presenter()->index(1, 0));   // closed groups are exported too
    Tasks.Edit("4", "Subject", "Pay <rent> & \"fees\"");

    // What the view shows, by its own model and header.
    QList<QStringList> expected;
    QList<int> levels;
    QStringList headers;
    for (int visual = 0; visual < Header()->count(); ++visual) {
        const int section = Header()->logicalIndex(visual);
        if (!Header()->isSectionHidden(section))
            headers << Grid->Presenter()->headerData(section, Qt::Horizontal).toString();
    }
    expected << headers;
    levels << 0;
    for (const QString& row : Rows()) {
        const bool inner = row.startsWith("  ");
        const QString text = row.trimmed();
        // A group row loses its brackets and becomes a single cell; a data row splits at the bars.
        // No cell text used here may contain a bar.
        expected << (text.startsWith('[') ? QStringList{text.mid(1, text.size() - 2)} : text.split('|'));
        levels << (inner ? 1 : 0);
    }
    // One header, four context groups and six tasks. This also shows that Rows includes the rows
    // of the closed group.
    ASSERT_EQ(expected.size(), 1 + 4 + 6);
    EXPECT_EQ(headers.first(), Utf8("轻重缓急"));

    const QString base = Dir.filePath("tasks");
    // The name has no extension; each export adds its own, so the same base serves all three.
    Files.PushAnswer({base});
    Grid->SaveAsExcel();
    const XlsxReader::TSheet sheet = XlsxReader::Read(base + ".xlsx");
    ASSERT_TRUE(sheet.Ok) << sheet.Error.toStdString();
    QList<QStringList> cells = sheet.Rows;
    // Trailing empty cells are cut on both sides before comparing, so it does not matter whether
    // the workbook stores them.
    for (QStringList& row : cells) {
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    }
    QList<QStringList> trimmedExpected = expected;
    for (QStringList& row : trimmedExpected) {
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    }
    EXPECT_EQ(cells, trimmedExpected);
    // Group rows are at outline level 0 and their tasks at level 1, as the indent of the view's
    // rows gave it.
    EXPECT_EQ(sheet.Levels, levels);

    Files.PushAnswer({base});
    Grid->SaveAsHtml();
    QFile html(base + ".html");
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    QList<QStringList> htmlRows;
    // The dot does not match a line break here, so a table row is found only if it is written on
    // one line.
    auto rows = QRegularExpression(QStringLiteral("<tr[^>]*>(.*?)</tr>")).globalMatch(page);
    while (rows.hasNext()) {
        const QString row = rows.next().captured(1);
        QStringList texts;
        auto cellsInRow = QRegularExpression(QStringLiteral("<t[hd][^>]*>(.*?)</t[hd]>")).globalMatch(row);
        while (cellsInRow.hasNext()) {
            // A text document turns entities and markup back into plain text, so the subject with
            // its angle brackets, ampersand and quotes is compared as the user reads it.
            QTextDocument doc;
            doc.setHtml(cellsInRow.next().captured(1));
            texts << doc.toPlainText().simplified();
        }
        htmlRows << texts;
    }
    // Reading the page collapses runs of blanks, so the expected texts have to go through the same
    // step.
    QList<QStringList> simplified = expected;
    for (QStringList& row : simplified) {
        for (QString& cell : row)
            cell = cell.simplified();
    }
    EXPECT_EQ(htmlRows, simplified);

    Files.PushAnswer({base});
    Grid->SaveAsTxt();
    QFile text(base + ".txt");
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(text.readAll()).split('\n');
    // The last line ends with a line break too, so splitting leaves one empty piece, which is
    // removed here.
    ASSERT_EQ(lines.takeLast(), "");
    QList<QStringList> textRows;
    for (const QString& line : std::as_const(lines)) {
        // Two blanks per level before the first cell.
        qsizetype indent = 0;
        while (indent < line.size() && line[indent] == ' ')
            ++indent;
        // Trailing empty cells are not cut this time: a row must have a tab for every column, even
        // where the last cells are empty.
        textRows << line.mid(indent).split('\t');
    }
    const QList<QStringList>& expectedText = expected;
    EXPECT_EQ(textRows, expectedText);
}

TEST_F(GridFrameTest, HostileCellTextsStillMakeAWorkbook)
{
    // Past Excel's cell limit, control characters, markup.
    Tasks.Edit("1", "Subject", QString(40000, 'x'));
    Tasks.Edit("2", "Subject", QString::fromUtf8("bell\x07 and \x01 <b>&amp;</b> \xF0\x9F\x98\x80"));
    const QString base = Dir.filePath("hostile");
    Files.PushAnswer({base});
    Grid->SaveAsExcel();
    EXPECT_TRUE(Boxes().Asked.isEmpty()) << Boxes().Texts().join('\n').toStdString();
    const XlsxReader::TSheet sheet = XlsxReader::Read(base + ".xlsx");
    ASSERT_TRUE(sheet.Ok) << sheet.Error.toStdString();
    ASSERT_EQ(sheet.Rows.size(), 7);
    // The 40000 characters are cut to the 32767 a cell may hold; the export neither fails nor
    // asks.
    EXPECT_EQ(sheet.Rows[1].value(0).size(), 32767);
    // Only the part after the control characters is compared, so the test leaves open what becomes
    // of those.
    EXPECT_TRUE(sheet.Rows[2].value(0).contains(QString::fromUtf8("<b>&amp;</b> \xF0\x9F\x98\x80")));
    Files.PushAnswer({base});
    Grid->SaveAsHtml();
    QFile html(base + ".html");
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    // The text contains a literal "&amp;", whose ampersand has to be escaped again to "&amp;amp;";
    // otherwise a browser would show a bare ampersand.
    EXPECT_TRUE(QString::fromUtf8(html.readAll()).contains("&lt;b&gt;&amp;amp;&lt;/b&gt;"));
}

TEST_F(GridFrameTest, ColumnsAndGroupsFollowTheirFieldsIntoANewDataset)
{
    Grid->SetGroupIndex("colContext", 0);
    Grid->Columns()->SetVisible(Grid->ColumnIndex("colRemark"), false);
    Grid->Columns()->SetPosition(Grid->ColumnIndex("colQuadrant"), 0);
    const QStringList before = Rows();
    // The data manager makes its table anew, with the fields in another
    // order and one more.
    TMemData other;
    // A leading field the grid has no column for shifts the index of every field behind it, so
    // anything bound by index would show wrong values.
    other.AddField("Extra", ftInteger);
    other.AddField("Remark", ftWideMemo);
    other.AddField("Quadrant", ftInteger);
    other.AddField("StartDT", ftDateTime);
    other.AddField("Context", ftString, 50);
    other.AddField("Completed", ftBoolean);
    other.AddField("Subject", ftWideMemo);
    other.AddField("TaskID", ftString, 36);
    other.SetKeyFields({"TaskID"});
    other.Open();
    for (int row = 0; row < Tasks.Data.RecordCount(); ++row) {
        // Record numbers start at 1, while the row passed to AssignRowFrom starts at 0.
        Tasks.Data.SetRecNo(row + 1);
        other.Append();
        other.AssignRowFrom(Tasks.Data, row);
        other.Post();
    }
    Grid->SetMemData(&other);
    EXPECT_EQ(Text(Rows()), Text(before));
    // Context is now the fifth field, index 4; the grouping has to follow the name to its new
    // index.
    EXPECT_EQ(Grid->GroupingModel()->GroupColumns(), (QList<int>{other.FieldByName("Context")->Index()}));
    // And back to the first table, reloaded with its fields redefined.
    Grid->SetMemData(&Tasks.Data);
    {
        // The guard covers only the new field definitions, here in the reverse order, while the
        // grid stays bound. The rows are appended after its scope has ended.
        TMemDataLoadGuard reload(Tasks.Data, true);
        Tasks.Data.AddField("CloudAccount", ftBoolean);
        Tasks.Data.AddField("ParentID", ftString, 36);
        Tasks.Data.AddField("Remark", ftWideMemo);
        Tasks.Data.AddField("StartDT", ftDateTime);
        Tasks.Data.AddField("Completed", ftBoolean);
        Tasks.Data.AddField("Quadrant", ftInteger);
        Tasks.Data.AddField("Context", ftString, 50);
        Tasks.Data.AddField("Subject", ftWideMemo);
        Tasks.Data.AddField("TaskID", ftString, 36);
    }
    for (int row = 0; row < other.RecordCount(); ++row) {
        other.SetRecNo(row + 1);
        Tasks.Data.Append();
        Tasks.Data.AssignRowFrom(other, row);
        Tasks.Data.Post();
    }
    Grid->FullExpand();
    // The other table had no ParentID and no CloudAccount. Neither is shown, so the row texts must
    // still match those taken at the start.
    EXPECT_EQ(Text(Rows()), Text(before));
}

TEST_F(GridFrameTest, ExportNamesFollowTheExtensionRuleAndTheDialogKeepsTheLastName)
{
    struct TCase {
        // The method to run is part of the table, so all three exports go through the same checks
        // and share one remembered name.
        void (TFamGrid::*Save)();
        const char* Chosen;
        const char* Written;
        const char* Filter;
    };
    const TCase cases[] = {
        {&TFamGrid::SaveAsExcel, "report", "report.xlsx", "Excel文件(*.xlsx)"},
        {&TFamGrid::SaveAsExcel, "report.XLSX", "report.XLSX", "Excel文件(*.xlsx)"},
        {&TFamGrid::SaveAsExcel, "old.xls", "old.xls.xlsx", "Excel文件(*.xlsx)"},
        {&TFamGrid::SaveAsHtml, "page", "page.html", "网页文件(*.html)"},
        {&TFamGrid::SaveAsHtml, "page.HTML", "page.HTML", "网页文件(*.html)"},
        {&TFamGrid::SaveAsHtml, "page.htm", "page.htm.html", "网页文件(*.html)"},
        {&TFamGrid::SaveAsTxt, "notes", "notes.txt", "文本文件(*.txt)"},
        {&TFamGrid::SaveAsTxt, "notes.TxT", "notes.TxT", "文本文件(*.txt)"},
    };
    QString last;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Chosen);
        // Clears the earlier requests, so the count of one below stands for this export alone.
        Files.Asked.clear();
        Files.PushAnswer({Dir.filePath(QString::fromUtf8(c.Chosen))});
        ((*Grid).*c.Save)();
        ASSERT_EQ(Files.Asked.size(), 1);
        EXPECT_EQ(Files.Asked[0].Kind, TFileDialogRequest::SaveFile);
        EXPECT_EQ(Files.Asked[0].Filter, Utf8(c.Filter));
        // The dialog is offered the name as it was chosen, without the extension added on writing:
        // after "report" it gets "report", not "report.xlsx". The name carries over between kinds
        // of export, and the first request has none.
        EXPECT_EQ(Files.Asked[0].FileName, last);   // the name chosen last time
        EXPECT_TRUE(QFile::exists(Dir.filePath(QString::fromUtf8(c.Written))));
        last = Dir.filePath(QString::fromUtf8(c.Chosen));
    }
    // Cancelled: nothing written, nothing said.
    const QStringList before = QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden);
    Grid->SaveAsExcel();
    // Hidden files are listed too, so a temporary file left behind under a dotted name would also
    // be noticed.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    EXPECT_TRUE(Boxes().Asked.isEmpty());
}

TEST_F(GridFrameTest, AnExportThatCannotBeWrittenIsReportedAndLeavesTheOldFile)
{
    Files.PushAnswer({Dir.filePath("missing/folder/tasks")});
    Grid->SaveAsExcel();
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_EQ(Boxes().Asked[0].Caption, Utf8("错误"));
    // In the user's words, naming the file; the system's text goes to the log.
    EXPECT_EQ(Boxes().Asked[0].Text, Utf8("无法写入文件“%1”：文件或它所在的文件夹不存在").arg(Dir.filePath("missing/folder/tasks.xlsx")));
    // The override cursor must be gone after a failure as well, or the program would keep showing
    // it.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A file in the way of the workbook stays as it was when the
    // workbook cannot be made (a folder of that name).
    QDir(Dir.path()).mkdir("taken.xlsx");
    Files.PushAnswer({Dir.filePath("taken.xlsx")});
    Grid->SaveAsExcel();
    ASSERT_EQ(Boxes().Asked.size(), 2);
    EXPECT_EQ(Boxes().Asked[1].Text, Utf8("无法写入文件“%1”：这是一个文件夹，不是文件").arg(Dir.filePath("taken.xlsx")));
    // The folder is still a folder, and the listing below finds no file next to it, so the failed
    // attempt left nothing behind.
    EXPECT_TRUE(QFileInfo(Dir.filePath("taken.xlsx")).isDir());
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A list longer than a worksheet holds (1,048,576 rows with the
    // header): refused in the user's words, nothing written.
    TListTable table = MakeListTable(*Grid->gtvTable);
    // With the header this makes 1,048,577 rows, one more than a worksheet holds.
    table.Rows.resize(1048576);
    QString error;
    // Calls the export directly, without the frame, so the refusal comes back as a result and a
    // text and no message box is involved.
    EXPECT_FALSE(ExportListToXlsx(table, Dir.filePath("long.xlsx"), &error));
    EXPECT_EQ(error, Utf8("无法写入文件“%1”：行数超出了工作表的上限").arg(Dir.filePath("long.xlsx")));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(GridFrameTest, PrintingPaintsEveryRowOnA4LandscapePages)
{
    // The numbers modulo 3 spread the 150 tasks over three new contexts, c0 to c2, with 50 tasks
    // each.
    for (int i = 0; i < 150; ++i)
        Tasks.Add(QStringLiteral("x%1").arg(i), QStringLiteral("Task %1").arg(i), QStringLiteral("c%1").arg(i % 3), i % 5);
    Grid->SetGroupIndex("colContext", 0);
    Grid->FullCollapse();   // printing opens every group

    QPrinter printer(QPrinter::HighResolution);
    SetupListPage(printer);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
    EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(12.7, 12.7, 12.7, 12.7));
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = Dir.filePath("tasks.pdf");
    printer.setOutputFileName(pdf);
    const TListTable table = MakeListTable(*Grid->gtvTable);
    // 156 tasks are the six of the fixture and the 150 new ones; seven groups are the four old
    // contexts and the three new ones. Closed groups must be in the table too.
    ASSERT_EQ(table.Rows.size(), size_t(156 + 7));
    TListPrinter painter(table, Grid->font());
    std::vector<int> painted(table.Rows.size(), 0);
    int lastPage = 1;
    painter.OnRowPainted = [&](int row, int page) {
        ++painted[size_t(row)];
        // Page numbers may repeat but never go back, so rows are painted in reading order.
        EXPECT_GE(page, lastPage);
        lastPage = page;
    };
    ASSERT_TRUE(painter.Print(printer));
    // Every counter must be exactly 1: a row lost at a page break would leave 0, one repeated on
    // the next page would give 2.
    EXPECT_EQ(std::count(painted.begin(), painted.end(), 1), qsizetype(painted.size()));
    EXPECT_GT(painter.PageCount(), 1);
    EXPECT_EQ(PdfPages(pdf), painter.PageCount());

    // The frame's command: the print dialog, then the same pages.
    const QString printed = Dir.filePath("printed.pdf");
    // Takes the place of the print dialog: it checks what the dialog would receive, then sends the
    // output to a file. Returning true accepts the dialog.
    SetPrintDialog([&](QPrinter& target, QWidget* owner) {
        EXPECT_EQ(owner, Grid.get());
        EXPECT_EQ(target.pageLayout().orientation(), QPageLayout::Landscape);
        target.setOutputFormat(QPrinter::PdfFormat);
        target.setOutputFileName(printed);
        return true;
    });
    Grid->Print();
    EXPECT_EQ(PdfPages(printed), painter.PageCount());
    // A cancelled dialog prints nothing.
    SetPrintDialog([&](QPrinter&, QWidget*) { return false; });
    // The file of the accepted print is removed first, so its absence afterwards proves that
    // cancelling printed nothing.
    QFile::remove(printed);
    Grid->Print();
    EXPECT_FALSE(QFile::exists(printed));

    // The preview shows the same pages, maximised.
    int previewPages = -1;
    bool maximized = false;
    // Has to be set up before Preview, which does not return while the modal dialog is open; the
    // callback reads the dialog and then closes it.
    FormsTest::OnModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* dialog) {
        auto* preview = dialog->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        previewPages = preview->pageCount();
        maximized = dialog->isMaximized() || (dialog->windowState() & Qt::WindowMaximized);
        dialog->reject();
    });
    Grid->Preview();
    EXPECT_EQ(previewPages, painter.PageCount());
    EXPECT_TRUE(maximized);
}

// What is printed is what the list shows: a flag as a check mark (never
// true/false), every column with its header (a picture where it has no
// caption), and every text whole, wrapped in its column.
TEST_F(GridFrameTest, PrintedTextsAreWholeFlagsAreCheckMarksAndEveryColumnHasItsHeader)
{
    std::vector<TListColumn> columns = Columns();
    // The second column is the check box column without a caption. It gets a picture, so it too
    // has something to print as its header.
    columns[1].HeaderImage = QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
    TListColumn flag;
    flag.Name = QStringLiteral("colFlag");
    flag.FieldName = QStringLiteral("CloudAccount");
    flag.Caption = Utf8("旗标");
    flag.ImageOnly = true;
    // Only a true value yields an icon. A false flag has an empty icon, which must come out as an
    // empty text and not as the word false.
    flag.Image = [](const QVariant& v) { return v.toBool() ? QApplication::style()->standardIcon(QStyle::SP_DialogYesButton) : QIcon(); };
    columns.insert(columns.begin() + 2, flag);
    Grid->SetColumns(columns);
    const QString longSubject = Utf8("和客户讨论下一季度的合作方案，") .repeated(12);
    Tasks.Edit("2", "Subject", longSubject);
    Tasks.Edit("4", "CloudAccount", false);
    // At 80 pixels the repeated sentence cannot fit on one line, so the printer has to wrap it.
    Grid->Columns()->SetWidth(Grid->ColumnIndex("colSubject"), 80);

    const TListTable table = MakeListTable(*Grid->gtvTable);
    const int flagAt = int(table.Headers.indexOf(Utf8("旗标")));
    ASSERT_GE(flagAt, 0);
    QStringList flags;
    for (const TListTable::TRow& row : table.Rows)
        flags << row.Cells.value(flagAt);
    // Only Pay rent, the fourth task, had its flag cleared above; its cell is empty and all the
    // others carry the mark.
    EXPECT_EQ(flags, (QStringList{"√", "√", "√", "", "√", "√"}));
    ASSERT_EQ(table.HeaderIcons.size(), table.Headers.size());
    for (qsizetype c = 0; c < table.Headers.size(); ++c)
        EXPECT_TRUE(!table.Headers[c].isEmpty() || !table.HeaderIcons[c].isNull()) << c;

    QPrinter printer(QPrinter::HighResolution);
    SetupListPage(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Dir.filePath("wrapped.pdf"));
    TListPrinter painter(table, Grid->font());
    int texts = 0;
    QRectF longCell;
    painter.OnCellPainted = [&](int row, int column, const QString& text, const QRectF& cell, const QRectF& lines) {
        ++texts;
        // A negative row stands for the header, so captions are held to the same rule as cells:
        // the whole text is painted.
        const QString expected = row < 0 ? table.Headers.value(column) : table.Rows[size_t(row)].Cells.value(column);
        EXPECT_EQ(text, expected) << row << ' ' << column;
        // The wrapped lines must fit into the cell; half a unit is allowed for rounding.
        EXPECT_LE(lines.height(), cell.height() + 0.5) << text.toStdString();
        if (text == longSubject)
            longCell = cell;
    };
    ASSERT_TRUE(painter.Print(printer));
    EXPECT_GT(texts, 0);
    // The long subject took many lines: its row grew.
    EXPECT_GT(longCell.height(), 5 * QFontMetricsF(Grid->font()).height());
}

TEST_F(GridFrameTest, TheIndicatorColumnMarksTheCurrentRow)
{
    Grid->gtvTable->setCurrentIndex(Grid->Presenter()->index(2, 0));
    QList<bool> current;
    QStringList rows;
    Grid->FListBox->Indicator()->SetDrawCell([&](QPainter&, const QRect&, const QModelIndex& row, bool isCurrent) {
        rows << row.siblingAtColumn(Section("colSubject")).data().toString();
        current << isCurrent;
        return false;
    });
    // Rendering the widget into a pixmap runs the callback at once for the rows in view, so both
    // lists are filled before they are compared.
    Grid->FListBox->Indicator()->grab();
    EXPECT_EQ(rows, (QStringList{"Call Bob", "Buy milk", "Write report", "Pay rent", "Fix bike", "Plan trip"}));
    // One entry per row from top to bottom; only the third, the row made current above, is marked.
    EXPECT_EQ(current, (QList<bool>{false, false, true, false, false, false}));
}
