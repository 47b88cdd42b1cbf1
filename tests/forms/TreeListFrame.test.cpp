// The tree-list frame over the dataset's tree model: changes told row by
// row keep the user's expanded nodes, current row and selection; Ctrl+A;
// exports and printing of every node with its level; layout files.
#include "core/ListColumnOptions.h"
#include "forms/FileDialogs.h"
#include "forms/Frame.TreeListFrame.h"
#include "forms/GridPrint.h"
#include "FormsTestSupport.h"
#include "ListFrameFixture.h"
#include "XlsxReader.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QHeaderView>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ListFrameFixture;

namespace {

// Fixture holding a small task table and a tree frame that reads it. Tests change Tasks directly
// and look at the outcome through Tree, with nodes named by record key, because row numbers and
// parents shift as records come and go.
class TreeListFrameTest : public FormsTest::TFormsTest {
protected:
    void SetUp() override
    {
        TFormsTest::SetUp();
        // Files is a member of the fixture, so this pointer must be taken back in TearDown before
        // the fixture is destroyed. The export test answers its file prompts through it.
        SetFileDialogs(&Files);
        // A(A1(A1a) A2) B(B1) C
        Tasks.Add("A", "Alpha", "home", 1);
        Tasks.Add("A1", "Alpha one", "home", 2, false, {}, {}, "A");
        Tasks.Add("A2", "Alpha two", "shop", 2, false, {}, {}, "A");
        Tasks.Add("A1a", "Alpha one a", "home", 3, false, {}, {}, "A1");
        Tasks.Add("B", "Beta", "office", 4);
        Tasks.Add("B1", "Beta one", "office", 1, false, {}, {}, "B");
        Tasks.Add("C", "Gamma", {}, 0);
        Tree = std::make_unique<TFamTreeList>();
        Tree->resize(700, 400);
        // Nesting comes from ParentID, the field the last argument of the Add calls above fills;
        // the later tests move a node by editing that same field.
        Tree->DataModel()->SetParentKeyFields({"ParentID"});
        Tree->SetColumns(Columns());
        Tree->SetMemData(&Tasks.Data);
        Tree->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The frame goes first, while the table it was given by address and the scripted dialogs
        // are still in place.
        Tree.reset();
        SetFileDialogs(nullptr);
        TFormsTest::TearDown();
    }
    // A column's index in the controller and its section in the header are separate numberings, so
    // an index has to pass through SectionOf before it is used on the view or the presenter.
    int SubjectSection() const { return Tree->Columns()->SectionOf(Tree->Columns()->IndexOf("colSubject")); }
    // Depth-first search that compares dataset slots, not texts, so it still finds a record after
    // its subject is edited. It walks the model and not the visible rows, so nodes inside closed
    // parents are found too. An invalid index means no match. Look the index up again after a
    // change instead of keeping it.
    QModelIndex Find(const QString& id, const QModelIndex& parent = {}) const
    {
        const QAbstractItemModel* model = Tree->lstGrid->model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (Tree->Presenter()->SlotOfIndex(index) == Tasks.Data.SlotOfKey(id))
                return index;
            const QModelIndex inside = Find(id, index);
            if (inside.isValid())
                return inside;
        }
        return {};
    }
    // Where the user is: open nodes, current row and selection, by key.
    std::string Place() const
    {
        // Lets posted events run first, so the state read is the one the view has settled on.
        QApplication::processEvents();
        QStringList open;
        Collect({}, open);
        // Sorted so that the text depends on which nodes are open and not on where they stand:
        // once A1 has moved under B the walk meets A, B, A1, yet the result still reads "A,A1,B".
        open.sort();
        QStringList selected;
        for (const QModelIndex& row : Tree->lstGrid->selectionModel()->selectedRows())
            selected << KeyOf(row);
        selected.sort();
        return (open.join(',') + " / current " + KeyOf(Tree->lstGrid->currentIndex()) + " / selected "
                + selected.join(','))
            .toStdString();
    }
    // An index without a record gives an empty key, so a lost current row shows up in Place as a
    // blank after "current".
    QString KeyOf(const QModelIndex& index) const
    {
        const int slot = Tree->Presenter()->SlotOfIndex(index);
        return slot == TMemData::NoSlot ? QString() : Tasks.Data.SlotKey(slot);
    }
    // Descends into closed nodes as well, so a node left open inside a closed parent is still
    // listed.
    void Collect(const QModelIndex& parent, QStringList& open) const
    {
        const QAbstractItemModel* model = Tree->lstGrid->model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (Tree->lstGrid->isExpanded(index))
                open << KeyOf(index);
            Collect(index, open);
        }
    }

    // Mutable lets the const helpers use Data as a non-const object. Declared ahead of Tree, so it
    // is also destroyed after it.
    mutable TTasks Tasks;
    std::unique_ptr<TFamTreeList> Tree;
    TScriptedFileDialogs Files;
    QTemporaryDir Dir;
};

} // namespace

TEST_F(TreeListFrameTest, OpenNodesCurrentRowAndSelectionSurviveInsertsMovesAndRemovals)
{
    TModelTestLog log;
    // In Warning mode a broken model rule is logged instead of ending the run; the check of
    // TModelTestLog at the end of the test turns such messages into a failure.
    QAbstractItemModelTester presenterTester(Tree->Presenter(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester modelTester(Tree->DataModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    Tree->lstGrid->expand(Find("A"));
    Tree->lstGrid->expand(Find("A1"));
    Tree->lstGrid->expand(Find("B"));
    Tree->lstGrid->setCurrentIndex(Find("A1a"));
    // Making A1a current has already selected it. Select without Clear adds B1 to that, which
    // gives the two selected keys expected below.
    Tree->lstGrid->selectionModel()->select(Find("B1"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const std::string before = Place();
    ASSERT_EQ(before, "A,A1,B / current A1a / selected A1a,B1");
    // The spies start after the nodes are opened and selected, so they count signals from the
    // steps alone.
    QSignalSpy inserted(Tree->Presenter(), &QAbstractItemModel::rowsInserted);
    QSignalSpy moved(Tree->Presenter(), &QAbstractItemModel::rowsMoved);
    QSignalSpy removed(Tree->Presenter(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy layouts(Tree->Presenter(), &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(Tree->Presenter(), &QAbstractItemModel::modelReset);

    // A null Place means the step must leave the user's state as the previous step left it; a text
    // replaces the expectation from that step on.
    struct TStep {
        const char* Name;
        std::function<void()> Change;
        const char* Place;
    };
    const TStep steps[] = {
        {"a child under an open node", [&] { Tasks.Add("A3", "Alpha three", "home", 1, false, {}, {}, "A"); }, nullptr},
        {"a new top-level row", [&] { Tasks.Add("D", "Delta", "home", 1); }, nullptr},
        {"a leaf to another parent", [&] { Tasks.Edit("A2", "ParentID", "B"); }, nullptr},
        {"an open node with its child to another parent", [&] { Tasks.Edit("A1", "ParentID", "B"); }, nullptr},
        {"an edit of the current row", [&] { Tasks.Edit("A1a", "Subject", "renamed"); }, nullptr},
        {"a selected leaf removed", [&] { Tasks.Delete("B1"); }, "A,A1,B / current A1a / selected A1a"},
        {"a top-level leaf removed", [&] { Tasks.Delete("C"); }, "A,A1,B / current A1a / selected A1a"},
    };
    // Carried from step to step: it changes when B1, a selected row, is removed, and the removal
    // of C must then keep that shorter selection.
    std::string expected = before;
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Change();
        if (step.Place)
            expected = step.Place;
        EXPECT_EQ(Place(), expected);
    }
    // A3 and D are inserted, A2 and A1 moved, B1 and C removed; the subject edit adds to none of
    // these. Moving A1 counts once although A1a travels with it. Zero layout changes and resets
    // show that the state survived through row signals and was not rebuilt afterwards.
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(moved.count(), 2);
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(Tree->lstGrid->currentIndex().siblingAtColumn(SubjectSection()).data().toString(), "renamed");
    EXPECT_EQ(KeyOf(Find("A1a").parent()), "A1");
    EXPECT_EQ(KeyOf(Find("A1").parent()), "B");

    // An open node removed: its children become top-level rows (one layout
    // change) and the other open nodes stay open.
    Tasks.Delete("A");
    EXPECT_EQ(Place(), "A1,B / current A1a / selected A1a");
    // A3 is the child A still had, since A1 and A2 were moved to B earlier.
    EXPECT_FALSE(Find("A3").parent().isValid());
    // A reload of the same records keeps everything too.
    {
        // The inner block ends the guard's life before Place reads the tree. D and A2 are not
        // added again; neither was open, current or selected, so the expected text stays the same.
        TMemDataLoadGuard reload(Tasks.Data);
        Tasks.Add("B", "Beta", "office", 4);
        Tasks.Add("A1", "Alpha one", "home", 2, false, {}, {}, "B");
        Tasks.Add("A1a", "renamed", "home", 3, false, {}, {}, "A1");
        Tasks.Add("A3", "Alpha three", "home", 1);
    }
    EXPECT_EQ(Place(), "A1,B / current A1a / selected A1a");
    EXPECT_TRUE(TModelTestLog::Messages().isEmpty()) << TModelTestLog::Messages().join('\n').toStdString();
}

TEST_F(TreeListFrameTest, CtrlASelectsEveryNodeAlsoInsideClosedOnes)
{
    Tree->lstGrid->collapseAll();
    Tree->lstGrid->setFocus();
    QTest::keyClick(Tree->lstGrid, Qt::Key_A, Qt::ControlModifier);
    // Collapsed, the view shows just A, B and C; seven means the four nodes below them were
    // selected too.
    EXPECT_EQ(Tree->SelectedSlots().size(), 7);
    // With Shift as well it is not the select-all key.
    Tree->lstGrid->clearSelection();
    QTest::keyClick(Tree->lstGrid, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_LT(Tree->SelectedSlots().size(), 7);
}

TEST_F(TreeListFrameTest, ExportsAndPrintingHoldEveryNodeWithItsLevel)
{
    // With all nodes closed, a full export has to come from the model and not from the rows on
    // screen.
    Tree->lstGrid->collapseAll();
    const QString base = Dir.filePath("tree");
    // The answer carries no extension, while the files are opened as base plus ".txt" and ".xlsx",
    // so saving has to append it. Each save needs its own answer.
    Files.PushAnswer({base});
    Tree->SaveAsTxt();
    QFile text(base + ".txt");
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    QStringList subjects;
    for (const QString& line : QString::fromUtf8(text.readAll()).split('\n', Qt::SkipEmptyParts))
        subjects << line.section('\t', 0, 0);
    // Column titles first, then two spaces of indent per level: "Alpha one a" is at level 2 and
    // gets four.
    EXPECT_EQ(subjects, (QStringList{QString::fromUtf8("主题"), "Alpha", "  Alpha one", "    Alpha one a", "  Alpha two",
                                     "Beta", "  Beta one", "Gamma"}));

    Files.PushAnswer({base});
    Tree->SaveAsExcel();
    const XlsxReader::TSheet sheet = XlsxReader::Read(base + ".xlsx");
    ASSERT_TRUE(sheet.Ok) << sheet.Error.toStdString();
    ASSERT_EQ(sheet.Rows.size(), 8);
    // Row 0 holds the titles, so the third node is row 3. Its text has no indent here; the depth
    // is in Levels, whose first 0 belongs to the title row.
    EXPECT_EQ(sheet.Rows[3].value(0), "Alpha one a");
    EXPECT_EQ(sheet.Levels, (QList<int>{0, 0, 1, 2, 1, 0, 1, 0}));

    const TListTable table = MakeListTable(*Tree->lstGrid);
    QPrinter printer(QPrinter::HighResolution);
    SetupListPage(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Dir.filePath("tree.pdf"));
    TListPrinter painter(table);
    int painted = 0;
    // Counts painted nodes; the expected 7 leaves the column titles out.
    painter.OnRowPainted = [&](int, int) { ++painted; };
    ASSERT_TRUE(painter.Print(printer));
    EXPECT_EQ(painted, 7);
    EXPECT_EQ(painter.PageCount(), 1);
}

TEST_F(TreeListFrameTest, TheLayoutFileAppliesToTheTreeList)
{
    TInboxColumnOptions written(Dir.path());
    written.Add("colRemark", true, 0, 140);
    written.Add("colContext", false, 1, 80);
    written.Save();
    // A second object reads the file back, so the values checked have been through the disk and
    // not just through memory.
    TInboxColumnOptions layout(Dir.path());
    layout.Load();
    Tree->LoadColumnLayout(layout);
    QHeaderView* header = Tree->lstGrid->header();
    const int remark = Tree->Columns()->SectionOf(Tree->Columns()->IndexOf("colRemark"));
    EXPECT_EQ(header->visualIndex(remark), 0);
    EXPECT_EQ(header->sectionSize(remark), 140);
    EXPECT_TRUE(header->isSectionHidden(Tree->Columns()->SectionOf(Tree->Columns()->IndexOf("colContext"))));
    // Applying a stored layout must not count as a change of the columns, whereas SetAlignment in
    // the next test does.
    EXPECT_FALSE(Tree->ColumnPositionChange());
    // The tree's lines and indents go with the first column shown.
    EXPECT_EQ(Tree->lstGrid->treePosition(), remark);
    // colContext is already hidden by the layout, so hiding colRemark leaves colSubject as the
    // first column shown and the tree lines must move there.
    Tree->Columns()->SetVisible(Tree->Columns()->IndexOf("colRemark"), false);
    EXPECT_EQ(Tree->lstGrid->treePosition(), Tree->Columns()->SectionOf(Tree->Columns()->IndexOf("colSubject")));
}

TEST_F(TreeListFrameTest, AlignmentAndHiddenColumnsRoundTripThroughTheLayoutFile)
{
    TListColumnController& columns = *Tree->Columns();
    // Both indexes are reused on the second tree below, which works because the two trees are
    // given the same Columns() list.
    const int subject = columns.IndexOf("colSubject");
    const int context = columns.IndexOf("colContext");
    columns.SetAlignment(subject, Qt::AlignHCenter, true);
    EXPECT_TRUE(Tree->ColumnPositionChange());
    EXPECT_EQ(columns.Alignment(subject), Qt::AlignHCenter | Qt::AlignVCenter) << "the vertical flag is kept";
    // Width and position are set before hiding, so the file has to carry them for a column that is
    // not shown.
    columns.SetWidth(context, 170);
    columns.SetPosition(context, 0);
    ASSERT_TRUE(columns.SetVisible(context, false, true));

    TInboxColumnOptions saved(Dir.path());
    // Save() is not called here, unlike in the test above, so StoreLayout itself has to write the
    // file that layout loads.
    ASSERT_TRUE(Tree->Columns()->StoreLayout(saved));
    TInboxColumnOptions layout(Dir.path());
    layout.Load();
    // A fresh tree shares no column state with the first, so what it shows can come from the file
    // alone.
    TFamTreeList other;
    other.DataModel()->SetParentKeyFields({"ParentID"});
    other.SetColumns(Columns());
    other.SetMemData(&Tasks.Data);
    other.LoadColumnLayout(layout);
    EXPECT_FALSE(other.ColumnPositionChange());
    EXPECT_EQ(other.Columns()->Alignment(subject), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(other.Presenter()->index(0, other.Columns()->SectionOf(subject)).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignHCenter | Qt::AlignVCenter));
    EXPECT_FALSE(other.Columns()->Visible(context));
    // Asked of the controller because QHeaderView reports a size of 0 for a hidden section; the
    // header itself is checked once the column is shown again.
    EXPECT_EQ(other.Columns()->Width(context), 170);
    EXPECT_EQ(other.Columns()->Position(context), 0);
    // Shown again, it comes back where and as wide as it was.
    ASSERT_TRUE(other.Columns()->SetVisible(context, true, true));
    QHeaderView* header = other.lstGrid->header();
    EXPECT_EQ(header->sectionSize(other.Columns()->SectionOf(context)), 170);
    EXPECT_EQ(header->visualIndex(other.Columns()->SectionOf(context)), 0);
}
