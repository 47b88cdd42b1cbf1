// The next-action list and its two panes: the columns through view
// changes, the user's hiding, moves and restarts; the panes' nodes for
// blank contexts and missing quadrants and the rows each node loads; the
// completed tick, the status and quadrant commands, the conversions'
// enabling, new records and the opener.
#include "NextActionFixture.h"

#include "LooksCheck.h"

#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"
#include "tasks/ui/Frame.NextActionContext.h"
#include "tasks/ui/Frame.NextActionQuadrant.h"
#include "tasks/ui/RecordEditors.h"

#include <QAction>
#include <QComboBox>
#include <QPainter>
#include <QMenu>
#include <QMessageBox>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

using namespace NextActionFixture;

namespace {

// Runs the next-action list and its context and quadrant panes as real widgets over seeded rows in
// two accounts. A test seeds rows, sets the stored view type where grouping matters, shows the
// list, loads a node or a search, then selects rows by key and triggers actions, clicks cells or
// edits them. Results are read back from the databases, the shown keys or the layout file. The
// stored view type must be set before the list is shown, because the list takes its first grouping
// from it. Probe and FileProbe keep two things apart: what the view shows now and what the layout
// file has saved.
class NextActionList : public TNextActionTest {
protected:
    // "+" shown, "-" hidden in the view, for three columns.
    static QString Probe(const TFamNextAction& frame)
    {
        QStringList out;
        // The spaces at both ends let a name match as a whole word, so a longer column name that
        // merely contains "Tag" does not count as Tag.
        const QString shown = QLatin1Char(' ') + ShownColumns(frame) + QLatin1Char(' ');
        for (const char* name : {"Context", "Tag", "Status"})
            out << QLatin1String(name) + (shown.contains(QLatin1Char(' ') + QLatin1String(name) + QLatin1Char(' '))
                                              ? QLatin1Char('+')
                                              : QLatin1Char('-'));
        return out.join(QLatin1Char(' '));
    }
    // The layout file's visibility of the same columns ("?" when absent).
    static QString FileProbe()
    {
        // A separate object reads the file afresh, so the result shows what was saved and not what
        // the shared options hold in memory.
        TListColumnOptions stored(NextActionColumnOptions().IniFile());
        stored.Load();
        QStringList out;
        for (const char* name : {"Context", "Tag", "Status"}) {
            QString value = QStringLiteral("?");
            for (int k = 0; k < stored.Count(); ++k) {
                if (stored.Items(k).Name == QLatin1String("col") + QLatin1String(name))
                    value = stored.Items(k).Visible ? QStringLiteral("1") : QStringLiteral("0");
            }
            out << QLatin1String(name) + value;
        }
        return out.join(QLatin1Char(' '));
    }
};

TEST_F(NextActionList, ColumnsThroughViewsHidingMovesAndRestarts)
{
    // Steps run in order as "verb:argument". Of them, just "restart" saves the layout, so the
    // cases without it expect "?" in File even after a hide or a move. In the fourth case Context
    // is grouped, and so hidden, at the time of saving, yet the file gets Context1: what is
    // written is the user's own choice, not the hiding that grouping brings.
    const struct {
        const char* Name;
        QStringList Steps;
        const char* Shown;
        const char* File;
    } cases[] = {
        {"the stored view groups by context and hides it", {}, "Context- Tag+ Status+", "Context? Tag? Status?"},
        {"ungrouped, the context comes back", {"view:0"}, "Context+ Tag+ Status+", "Context? Tag? Status?"},
        {"another view shows it again and hides its own", {"view:6"}, "Context+ Tag- Status+", "Context? Tag? Status?"},
        {"a grouped column is written as the user left it",
         {"move:Subject>4", "restart", "view:0"}, "Context+ Tag+ Status+", "Context1 Tag1 Status1"},
        {"after a restart the stored view groups again", {"move:Subject>4", "restart"}, "Context- Tag+ Status+",
         "Context1 Tag1 Status1"},
        {"a column the user hid stays hidden through views", {"hide:Tag", "view:6", "view:5", "view:0"},
         "Context+ Tag- Status+", "Context? Tag? Status?"},
        {"and after a restart", {"hide:Tag", "restart", "view:0"}, "Context+ Tag- Status+", "Context1 Tag0 Status1"},
        {"hidden by the user while grouped by another",
         {"view:6", "hide:Status", "move:Remark>1", "restart", "view:4", "view:0"}, "Context+ Tag+ Status-",
         "Context1 Tag1 Status0"},
        {"a move while grouped keeps the grouped column's own visibility",
         {"view:4", "move:Remark>1", "view:0"}, "Context+ Tag+ Status+", "Context? Tag? Status?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The layout file and the options in memory both outlive a list, so both are emptied, or
        // one case's hidden columns would show up in the next.
        QFile::remove(NextActionColumnOptions().IniFile());
        NextActionColumnOptions().Clear();
        UnvisibleOptions().SetNextActionViewType(vtContext);
        auto frame = ShownList();
        frame->tvFolderChange(NodeOf(true, {}));
        for (const QString& step : c.Steps) {
            // "move:Subject>4" splits at the colon into "move" and "Subject>4"; the move branch
            // then splits at ">" into the column and its target position 4.
            const QString verb = step.section(QLatin1Char(':'), 0, 0);
            const QString arg = step.section(QLatin1Char(':'), 1);
            if (verb == QLatin1String("view")) {
                frame->SetViewType(TViewType(arg.toInt()));
            } else if (verb == QLatin1String("hide")) {
                frame->Columns()->SetVisible(frame->ColumnIndex(QStringLiteral("col") + arg), false);
            } else if (verb == QLatin1String("move")) {
                const int column = frame->ColumnIndex(QStringLiteral("col") + arg.section(QLatin1Char('>'), 0, 0));
                QHeaderView* header = frame->gtvTable->header();
                const int section = frame->Columns()->SectionOf(column);
                // Three numberings meet here: the column's index in the list, its section in the
                // header and the section's place on screen. moveSection takes places on screen,
                // hence the visualIndex call.
                header->moveSection(header->visualIndex(section), arg.section(QLatin1Char('>'), 1).toInt());
            } else if (verb == QLatin1String("restart")) {
                // The order makes this a true restart: save while the list still exists, destroy
                // it, empty the options in memory and fill them from the file. Without the Clear
                // and Load the new list could take its layout from memory, and the file would go
                // untested.
                frame->SaveFrameState();
                frame.reset();
                NextActionColumnOptions().Clear();
                NextActionColumnOptions().Load();
                frame = ShownList();
                frame->tvFolderChange(NodeOf(true, {}));
            }
        }
        EXPECT_EQ(Probe(*frame), QString::fromLatin1(c.Shown));
        EXPECT_EQ(FileProbe(), QString::fromLatin1(c.File));
    }
}

TEST_F(NextActionList, StoredViewTypeOneGroupsByTheProjectSubject)
{
    UnvisibleOptions().SetNextActionViewType(vtProject);
    auto frame = ShownList();
    EXPECT_EQ(frame->GroupedColumns(), QStringList{"colProjectSubject"});
    // Setting the view that is already in force must leave one grouped column, neither adding it a
    // second time nor dropping it.
    frame->SetViewType(vtProject);
    EXPECT_EQ(frame->GroupedColumns(), QStringList{"colProjectSubject"});
    frame->SetViewType(vtNone);
    EXPECT_TRUE(frame->GroupedColumns().isEmpty());
}

// ---------------------------------------------------------------- panes

class NextActionPanes : public TNextActionTest {
protected:
    void SetUp() override
    {
        TNextActionTest::SetUp();
        Icons = std::make_unique<TDMIcon>(Options);
        // The rows cover the forms a blank value can take: null in N1, an empty text and 0 in N2,
        // a single space in N3. D1 is completed and has no quadrant given. F1 is a folder, so its
        // context and its quadrant 4 must turn up in neither pane.
        Seed("N1", {{"Context", QVariant()}, {"Quadrant", QVariant()}});
        Seed("N2", {{"Context", ""}, {"Quadrant", 0}});
        Seed("N3", {{"Context", " "}, {"Quadrant", 3}});
        Seed("W1", {{"Context", "Work"}, {"Quadrant", 3}});
        Seed("D1", {{"Context", "Done"}, {"Status", tstCompleted}});
        Seed("F1", {{"GTDType", gtdFolder}, {"Context", "Folder"}, {"Quadrant", 4}});
    }
    void TearDown() override
    {
        Icons.reset();
        TNextActionTest::TearDown();
    }
    static QString R(const TResStringRec& text) { return LoadResString(text); }

    // Icons is built on Options, so Options is declared first; members are destroyed in reverse
    // order, which lets it outlast Icons.
    TMemoryDialogOptions Options;
    std::unique_ptr<TDMIcon> Icons;
};

TEST_F(NextActionPanes, NodesCaptionsPicturesAndTheRowsEachLoads)
{
    TFamNextActionContext contexts;
    contexts.GenerateTreeView(dvtActive, {}, {});
    TFamNextActionQuadrant quadrants;
    quadrants.GenerateTreeView(dvtActive, {}, {});
    const QString none = R(LanguageCtr_Public::sdxNone);
    const QString cloud = R(LanguageCtr_DataMgr::sdxCloudAccount);
    const QString local = R(LanguageCtr_DataMgr::sdxLocalAccount);
    // Children stand in brackets after their account. Null, the empty text and the space share one
    // node for no context. Done is listed although its one row is completed and the view is the
    // active one, and the local account has no rows, so it stands alone.
    EXPECT_EQ(contexts.TreeText(), cloud + "(" + none + " Done Work) " + local);
    EXPECT_EQ(quadrants.TreeText(),
              cloud + "(" + none + " " + TLanguageCtrDataDefine::GetQuadrantStr(qudNotImportPressing) + ") " + local);

    auto frame = ShownList();
    // Child positions follow the texts above: for contexts 0 is blank, 1 Done and 2 Work; for
    // quadrants 0 is none and 1 is quadrant 3. Top-level item 0 is the cloud account and 1 the
    // local one.
    const auto contextNode = [&](int k) { return contexts.tvContext->topLevelItem(0)->child(k); };
    const auto quadrantNode = [&](int k) { return quadrants.tvQuadrant->topLevelItem(0)->child(k); };
    EXPECT_FALSE(contextNode(0)->icon(0).isNull());
    EXPECT_TRUE(quadrantNode(0)->icon(0).isNull()) << "no picture for quadrant 0";
    EXPECT_FALSE(quadrantNode(1)->icon(0).isNull());
    EXPECT_EQ(TFamNextActionContext::NodeData(contextNode(0))->Context, "");

    // Keys are compared sorted, so the order of the rows is not tested. D1 shows how the view and
    // the node combine: under Done it is missing from the active view and present in the view of
    // all rows, and there it also counts as quadrant 0.
    const struct {
        const char* Name;
        TDataViewType View;
        std::function<void()> Select;
        const char* Keys;
    } cases[] = {
        {"blank contexts, NULL included", dvtActive,
         [&] { frame->ContextTreeViewChange(TFamNextActionContext::NodeData(contextNode(0))); }, "c:N1 c:N2 c:N3"},
        {"a context of completed rows only, active", dvtActive,
         [&] { frame->ContextTreeViewChange(TFamNextActionContext::NodeData(contextNode(1))); }, ""},
        {"and all", dvtAll,
         [&] { frame->ContextTreeViewChange(TFamNextActionContext::NodeData(contextNode(1))); }, "c:D1"},
        {"a context", dvtActive,
         [&] { frame->ContextTreeViewChange(TFamNextActionContext::NodeData(contextNode(2))); }, "c:W1"},
        {"quadrant 0 takes NULL", dvtActive,
         [&] { frame->QuadrantTreeViewChange(TFamNextActionQuadrant::NodeData(quadrantNode(0))); }, "c:N1 c:N2"},
        {"quadrant 0, all", dvtAll,
         [&] { frame->QuadrantTreeViewChange(TFamNextActionQuadrant::NodeData(quadrantNode(0))); },
         "c:D1 c:N1 c:N2"},
        {"quadrant 3", dvtActive,
         [&] { frame->QuadrantTreeViewChange(TFamNextActionQuadrant::NodeData(quadrantNode(1))); }, "c:N3 c:W1"},
        {"an account root of a pane", dvtActive,
         [&] { frame->QuadrantTreeViewChange(TFamNextActionQuadrant::NodeData(quadrants.tvQuadrant->topLevelItem(0))); },
         "c:N1 c:N2 c:N3 c:W1"},
        {"the local root", dvtAll,
         [&] { frame->ContextTreeViewChange(TFamNextActionContext::NodeData(contexts.tvContext->topLevelItem(1))); },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The view type is set before the node, so that the node's rows are loaded under the view
        // this case names.
        frame->SetDataViewType(c.View);
        c.Select();
        EXPECT_EQ(ShownKeys(*frame), QString::fromLatin1(c.Keys));
    }
}

TEST_F(NextActionPanes, AHiddenAccountIsLeftOutAndRefreshShowsNewValues)
{
    Center->SetLocalAccountHide(true);
    TFamNextActionContext contexts;
    contexts.GenerateTreeView(dvtAll, {}, {});
    EXPECT_EQ(contexts.tvContext->topLevelItemCount(), 1);
    EXPECT_EQ(contexts.LocalAccountNode(), nullptr);
    // The row goes straight to the database after the pane was built, so the tree does not know of
    // it until the refresh action runs.
    Seed("H1", {{"Context", "Home"}});
    EXPECT_FALSE(contexts.TreeText().contains("Home")) << "built once";
    contexts.brbRefresh->trigger();
    EXPECT_TRUE(contexts.TreeText().contains("Home"));
    // The refresh rebuilds the tree under the view type given to GenerateTreeView, so a pane
    // opened for all rows does not fall back to the active ones.
    EXPECT_EQ(contexts.DataViewType(), dvtAll);
}

// ---------------------------------------------------------------- commands

// The tick says how many open sub-items it completes with the row and asks
// first (Yes the default): No leaves every row as it was.
TEST_F(NextActionList, TickingCompletedStoresStatusFiveAndCompletesTheDescendants)
{
    // A chain of three, T over C over D, shows that completing goes deeper than the direct
    // children. X is cancelled, so it must be neither counted nor changed.
    Seed("T", {{"Subject", "parent"}});
    Seed("C", {{"ParentID", "T"}});
    Seed("D", {{"ParentID", "C"}});
    Seed("X", {{"ParentID", "T"}, {"Status", 6}});
    UnvisibleOptions().SetNextActionViewType(vtNone);
    auto frame = ShownList();
    // With all rows in view, T keeps its place after it is completed, so its cell can be used
    // throughout the test.
    frame->SetDataViewType(dvtAll);
    frame->tvFolderChange(NodeOf(true, {}));
    SelectKeys(*frame, {"T"});
    const QModelIndex row = frame->gtvTable->currentIndex();
    const QModelIndex cell = row.siblingAtColumn(frame->Columns()->SectionOf(frame->ColumnIndex("colCompleted")));
    ASSERT_TRUE(cell.isValid());
    // A click on the check box as the style places it in the cell.
    const auto tick = [&] {
        // The cell must be scrolled into view before its rectangle is taken, or the click could
        // land outside the visible area.
        frame->gtvTable->scrollTo(cell);
        QCoreApplication::processEvents();
        QStyleOptionViewItem option;
        option.initFrom(frame->gtvTable);
        option.rect = frame->gtvTable->visualRect(cell);
        // The style reserves room for a check box when this feature is set; without it there would
        // be no usable rectangle to click.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            frame->gtvTable->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, frame->gtvTable);
        QTest::mouseClick(frame->gtvTable->viewport(), Qt::LeftButton, {}, box.center());
        Flush();
    };
    // Boxes asked before this point are skipped by counting from here, so the later comparisons
    // see just this test's questions.
    const qsizetype asked = Boxes().Asked.size();
    // The real box, answered by a click on its 否 button, as a person looks
    // at it.
    Boxes().ShowModal = true;
    Boxes().BeforeAnswer = [](QMessageBox& box) { TestSupport::CheckLooks(&box, QStringLiteral("TickQuestion.png")); };
    // The answer is queued before the click, because the question is asked and answered while the
    // click is being handled.
    Boxes().PushAnswer(idNo);
    tick();
    Boxes().ShowModal = false;
    Boxes().BeforeAnswer = nullptr;
    // C and D below T; the cancelled X stays as it is.
    const QString question = QStringLiteral("是否完成选中的 1 条信息？其下未完成的 2 条信息将一同完成，共 3 条。");
    EXPECT_EQ(Boxes().Texts().mid(asked), QStringList{question});
    ASSERT_FALSE(Boxes().Asked.isEmpty());
    EXPECT_EQ(Boxes().Asked.last().DefaultButton, idYes);
    for (const char* key : {"T", "C", "D"})
        EXPECT_EQ(Stored(key, "Status"), "1") << key;
    // After No the box in the cell must be clear again too, not just the stored status, or the
    // list would show a completion that was not stored.
    EXPECT_EQ(frame->gtvTable->model()->data(cell, Qt::CheckStateRole).toInt(), Qt::Unchecked);

    Boxes().PushAnswer(idYes);
    tick();
    // The same question comes back with the same counts, 1 ticked, 2 below and 3 in all, since the
    // first answer changed nothing.
    EXPECT_EQ(Boxes().Texts().mid(asked), (QStringList{question, question}));
    EXPECT_EQ(Stored("T", "Status"), "5");
    EXPECT_EQ(Stored("C", "Status"), "5");
    EXPECT_EQ(Stored("D", "Status"), "5");
    EXPECT_EQ(Stored("X", "Status"), "6");
}

TEST_F(NextActionList, TheStatusMenuAfterATwoAccountSearchActsInEachRowsAccount)
{
    Seed("FA", {{"Subject", "find me"}});
    Seed("FL", {{"Subject", "find me too"}}, false);
    Seed("X", {{"Subject", "other"}});
    auto frame = ShownList();
    frame->Find("find");
    EXPECT_EQ(ShownKeys(*frame), "c:FA l:FL");
    // Keys without a prefix mean the cloud account and "l:" the local one, so this selection spans
    // both databases.
    SelectKeys(*frame, {"FA", "l:FL"});
    frame->brbDoing->trigger();
    EXPECT_EQ(Stored("FA", "Status"), "2");
    EXPECT_EQ(Stored("FL", "Status", false), "2");
    EXPECT_EQ(Stored("X", "Status"), "1");
    // Nothing is selected anew here, so this also checks that both rows stay selected after the
    // status command.
    frame->brbQuadrant4->trigger();
    EXPECT_EQ(Stored("FA", "Quadrant"), "4");
    EXPECT_EQ(Stored("FL", "Quadrant", false), "4");
}

TEST_F(NextActionList, AQuadrantOnARowWhoseEditorIsOpenChangesNothing)
{
    Seed("T");
    Seed("U");
    auto frame = ShownList();
    frame->tvFolderChange(NodeOf(true, {}));
    auto editor = std::make_unique<TRecordWindow>(QStringLiteral("T"));
    editor->show();
    // The list is brought to the front first; if the editor were still the active window, the
    // check that the command raises it would prove nothing.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    // U has no open editor and is still expected to stay unchanged: one open row stops the command
    // for the whole selection.
    SelectKeys(*frame, {"U", "T"});
    const QString before = Snapshot();
    frame->brbQuadrant1->trigger();
    EXPECT_TRUE(QTest::qWaitForWindowActive(editor.get())) << "the open editor comes to the front";
    frame->brbCompleted->trigger();
    SelectKeys(*frame, {"T"});
    frame->brbTaskToProject->trigger();
    // A single snapshot taken before the first command covers all three: the quadrant, the
    // completion and the conversion.
    EXPECT_EQ(Snapshot(), before);
}

// The status cell's list: opened on the focused row, set to the status and
// stored with Enter; the list stays as it was when no editor opens.
static void EditStatusCell(TFamNextAction& frame, TProjectTaskStatus status)
{
    const QModelIndex cell = frame.gtvTable->currentIndex().siblingAtColumn(
        frame.Columns()->SectionOf(frame.ColumnIndex("colStatus")));
    ASSERT_TRUE(cell.isValid());
    frame.gtvTable->scrollTo(cell);
    frame.gtvTable->setCurrentIndex(cell);
    frame.gtvTable->edit(cell);
    auto* combo = qobject_cast<QComboBox*>(frame.gtvTable->indexWidget(cell));
    // A failed ASSERT leaves this helper but not the test that called it, so the calling test goes
    // on to its own checks.
    ASSERT_NE(combo, nullptr) << "the status cell edits through a list";
    ASSERT_EQ(combo->count(), 6);
    // The statuses run from 1 to 6 and the list counts from 0, so status s stands at position s -
    // 1, with tstNoBegin first.
    for (int s = tstNoBegin; s <= tstCancel; ++s)
        EXPECT_EQ(combo->itemText(s - 1), TLanguageCtrDataDefine::GetStatusStr(TProjectTaskStatus(s)));
    // The entry is found by the status stored as its data, not by its text or place; the Return
    // key below then hands the choice to the list.
    combo->setCurrentIndex(combo->findData(int(status)));
    QTest::keyClick(combo, Qt::Key_Return);
    Flush();
}

TEST_F(NextActionList, TheStatusCellStoresTheStatusAsTheStatusMenuDoes)
{
    Seed("T", {{"Subject", "parent"}});
    Seed("C", {{"ParentID", "T"}});
    Seed("L", {{"Subject", "local"}}, false);
    UnvisibleOptions().SetNextActionViewType(vtNone);
    auto frame = ShownList();
    frame->SetDataViewType(dvtAll);
    // An empty search brings up the rows of both accounts, which lets the steps reach L as well as
    // T.
    frame->Find("");
    // The steps build on each other, so their order matters. Doing on T gives "2 1 1" and leaves C
    // alone, pausing L changes just the last value, and completing T takes C from 1 to 5.
    const struct {
        const char* Key;
        TProjectTaskStatus Status;
        const char* Expected; // T C L
    } steps[] = {
        {"T", tstDoing, "2 1 1"},
        {"l:L", tstPaus, "2 1 3"},
        {"T", tstCompleted, "5 5 3"}, // completing a parent completes its children
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Key);
        SelectKeys(*frame, {step.Key});
        EditStatusCell(*frame, step.Status);
        EXPECT_EQ(Stored("T", "Status") + ' ' + Stored("C", "Status") + ' ' + Stored("L", "Status", false),
                  QString::fromLatin1(step.Expected));
    }
}

TEST_F(NextActionList, TheStatusCellInAGroupedListOfActiveRows)
{
    Seed("A", {{"Context", "Work"}});
    Seed("B", {{"Context", "Work"}});
    UnvisibleOptions().SetNextActionViewType(vtContext);
    auto frame = ShownList();
    // In the active view a completed row no longer belongs to the list, so A drops out while its
    // own cell editor is storing the value.
    frame->SetDataViewType(dvtActive);
    frame->tvFolderChange(NodeOf(true, {}));
    SelectKeys(*frame, {"A"});
    EditStatusCell(*frame, tstCompleted);
    EXPECT_EQ(Stored("A", "Status"), "5");
    EXPECT_EQ(Stored("B", "Status"), "1");
    // B is looked up again by its key, since its place in the list may have changed after A was
    // completed.
    SelectKeys(*frame, {"B"});
    EditStatusCell(*frame, tstCancel);
    EXPECT_EQ(Stored("B", "Status"), "6");
}

TEST_F(NextActionList, TheStatusCellOfARowWhoseEditorIsOpenChangesNothing)
{
    Seed("T");
    Seed("C", {{"ParentID", "T"}});
    UnvisibleOptions().SetNextActionViewType(vtNone);
    auto frame = ShownList();
    frame->SetDataViewType(dvtAll);
    frame->tvFolderChange(NodeOf(true, {}));
    // The child's editor: completing the parent would reach it.
    auto editor = std::make_unique<TRecordWindow>(QStringLiteral("C"));
    editor->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    // The snapshot is taken before the edit, so it covers T, whose cell is edited, as well as C,
    // whose editor is open.
    const QString before = Snapshot();
    SelectKeys(*frame, {"T"});
    EditStatusCell(*frame, tstCompleted);
    EXPECT_TRUE(QTest::qWaitForWindowActive(editor.get())) << "the open editor comes to the front";
    EXPECT_EQ(Snapshot(), before);
    const TMemField* status = frame->MemData()->FindField(QStringLiteral("Status"));
    ASSERT_NE(frame->FocusedSlot(), TMemData::NoSlot);
    // This reads the list's own copy of the row, not the database: the chosen status 5 must have
    // given way to 1 again.
    EXPECT_EQ(frame->MemData()->SlotInt64(frame->FocusedSlot(), status->Index()), tstNoBegin)
        << "the row shows its stored status";
}

TEST_F(NextActionList, TheCompletionCellIsAProgressBar)
{
    Seed("F", {{"CompletedPercent", 100}});
    Seed("Z", {{"CompletedPercent", 0}});
    UnvisibleOptions().SetNextActionViewType(vtNone);
    auto frame = ShownList();
    frame->SetDataViewType(dvtAll);
    frame->tvFolderChange(NodeOf(true, {}));
    const int section = frame->Columns()->SectionOf(frame->ColumnIndex("colCompletedPercent"));
    const QColor highlight = frame->gtvTable->palette().color(QPalette::Highlight);
    // The share of the cell drawn in the bar's colour: the selection
    // colour's hue, in any shade of it (grey, white and black are none).
    const auto filled = [&](const char* key) {
        SelectKeys(*frame, {key});
        const QModelIndex cell = frame->gtvTable->currentIndex().siblingAtColumn(section);
        // The index is taken first and the selection cleared after it, because a selected cell is
        // painted in the very colour that is counted as the bar.
        frame->gtvTable->selectionModel()->clearSelection();
        QStyleOptionViewItem option;
        option.initFrom(frame->gtvTable);
        option.widget = frame->gtvTable;
        option.state &= ~QStyle::State_Selected;
        // The cell is painted on its own 120 by 24 image, 2880 pixels in all, so the column's
        // width on screen has no effect on the share.
        option.rect = QRect(0, 0, 120, 24);
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        frame->gtvTable->itemDelegateForIndex(cell)->paint(&painter, option, cell);
        // Painting is ended before the pixels are read, so that the image holds the finished
        // drawing.
        painter.end();
        int near = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Hue is an angle, so the difference is taken the short way round: 350 and 10
                // differ by 340, and 360 - 340 gives 20, which still counts as near. The
                // saturation limit keeps out greys, whose hue means nothing.
                const int hue = std::abs(c.hslHue() - highlight.hslHue());
                near += c.hslSaturationF() >= 0.15 && std::min(hue, 360 - hue) <= 20;
            }
        return double(near) / (image.width() * image.height());
    };
    // The limits leave room for a style's margins, frame and text: 0.4 of the image is 1152
    // pixels, which a plain text would not fill, while the empty bar may still hold a few coloured
    // ones.
    EXPECT_GT(filled("F"), 0.4) << "a full bar, not the text \"100%\"";
    EXPECT_LT(filled("Z"), 0.05);
}

TEST_F(NextActionList, DeleteStopsAtAnOpenEditorAndOtherwiseDeletesEachInItsAccount)
{
    Seed("T");
    Seed("C", {{"ParentID", "T"}});
    Seed("L", {}, false);
    auto frame = ShownList();
    frame->Find("");
    // The editor belongs to C, which is not selected itself but would be deleted along with T. It
    // must hold back L too, although L lies in the other account.
    auto editor = std::make_unique<TRecordWindow>(QStringLiteral("C"));
    editor->show();
    SelectKeys(*frame, {"T", "l:L"});
    const QString before = Snapshot() + Snapshot(false);
    QTest::keyClick(frame->gtvTable, Qt::Key_Delete);
    EXPECT_EQ(Snapshot() + Snapshot(false), before);
    // The editor has to be gone before the second attempt, or the deletion would stop again
    // without a question.
    editor.reset();
    SelectKeys(*frame, {"T", "l:L"});
    const qsizetype asked = Boxes().Asked.size();
    Boxes().PushAnswer(idYes);
    frame->brbDelete->trigger();
    // Two rows are selected, T and L, and three are deleted, since C is counted as well.
    EXPECT_EQ(Boxes().Texts().mid(asked), QStringList{DeleteQuestion(2, 3)}) << "C goes with T";
    EXPECT_EQ(Stored("T", "DeleteFlag"), "1");
    EXPECT_EQ(Stored("C", "DeleteFlag"), "1");
    EXPECT_EQ(Stored("L", "DeleteFlag", false), "1");
    EXPECT_EQ(ShownKeys(*frame), "");
}

TEST_F(NextActionList, TheConversionsAreEnabledByTheFocusedRowsKind)
{
    Seed("P", {{"GTDType", gtdProject}});
    Seed("M", {{"GTDType", gtdMeeting}});
    Seed("T", {{"GTDType", gtdTask}});
    Seed("D", {{"GTDType", gtdDelegation}});
    auto frame = ShownList();
    frame->tvFolderChange(NodeOf(true, {}));
    // Each digit is one conversion, in the order the loop below reads the actions. A row cannot be
    // turned into the kind it already has, so the 0 for a meeting stands second, giving "1011".
    const struct {
        const char* Key;
        const char* Enabled; // project, meeting, task, delegation
    } cases[] = {{"M", "1011"}, {"T", "1101"}, {"D", "1110"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        SelectKeys(*frame, {c.Key});
        // The states are brought up to date by hand, so the test does not depend on when the list
        // would do it by itself.
        frame->UpdateCommands();
        QString got;
        for (QAction* a : {frame->brbTaskToProject, frame->brbTaskToMeeting, frame->brbToTask, frame->brbToDelegation})
            got += a->isEnabled() ? '1' : '0';
        EXPECT_EQ(got, QString::fromLatin1(c.Enabled));
    }
    // P is seeded as a project and left out of the cases above, because the next-action model does
    // not hold it as a row that could be focused.
    EXPECT_FALSE(Next().HoldsTask(true, "P")) << "a project is no next action";
}

TEST_F(NextActionList, NewTaskGoesUnderTheRegisteredTreesNodeAndAContactRecordOpensInItsOwnEditor)
{
    SeedKind("F", gtdFolder);
    Seed("R", {{"GTDType", gtdConnectList}});
    Folders().LoadFolderProject(true);
    auto tree = ShownTree();
    ASSERT_TRUE(tree->SelectNode(true, "F"));
    std::vector<std::pair<TRecordEditor, std::unique_ptr<TFormMgrTaskEdit>>> opened;
    for (TRecordEditor e : {TRecordEditor::Task, TRecordEditor::ConnectList})
        RecordEditors().Register(e, [&opened, e](std::unique_ptr<TFormMgrTaskEdit> edit) {
            opened.emplace_back(e, std::move(edit));
        });
    auto frame = ShownList();
    // The list itself stands on the account root while the tree stands on F, so a new record with
    // parent F must have taken it from the tree.
    frame->tvFolderChange(NodeOf(true, {}));
    frame->brbNewDelegation->trigger();
    SelectKeys(*frame, {"R"});
    frame->brbEdit->trigger();
    // The handlers refer to the local vector, so both are removed before the ASSERT below, which
    // may end the test early.
    for (TRecordEditor e : {TRecordEditor::Task, TRecordEditor::ConnectList})
        RecordEditors().Register(e, nullptr);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].first, TRecordEditor::Task);
    EXPECT_EQ(opened[0].second->MemData()->FieldByName("ParentID")->AsString(), "F");
    // A delegation opens in the task editor; the kind in the edited record is what sets it apart
    // from a task.
    EXPECT_EQ(opened[0].second->MemData()->FieldByName("GTDType")->AsInteger(), gtdDelegation);
    EXPECT_EQ(Stored(opened[0].second->MemData()->FieldByName("TaskID")->AsString(), "TaskID"), "<none>");
    EXPECT_EQ(opened[1].first, TRecordEditor::ConnectList);
}

TEST_F(NextActionList, ThePreviewToggleIsStored)
{
    Seed("T", {{"Remark", "a remark"}});
    auto frame = ShownList();
    EXPECT_TRUE(frame->PreviewColumn().isEmpty());
    frame->btnPrviewContect->trigger();
    EXPECT_EQ(frame->PreviewColumn(), "colRemark");
    // The option changes with the toggle itself; the list's state has not been saved at this
    // point.
    EXPECT_TRUE(UnvisibleOptions().NextActionPreviewContent());
    frame->btnPrviewContect->trigger();
    EXPECT_FALSE(UnvisibleOptions().NextActionPreviewContent());
}

TEST_F(NextActionList, DisplayTextsOfDurationsAndQuadrants)
{
    const TListColumn time = TFamTaskGrid::TaskColumn("colEstimatedTime");
    // Both -1 and 0 count as no duration and show as blank. For 90 the test asks just for some
    // text and leaves its wording open.
    EXPECT_EQ(time.DisplayText(QVariant(-1)), "");
    EXPECT_EQ(time.DisplayText(QVariant(0)), "");
    EXPECT_FALSE(time.DisplayText(QVariant(90)).isEmpty());
    const TListColumn quadrant = TFamTaskGrid::TaskColumn("colQuadrant");
    // Null and 0 must read alike, which matches the quadrant pane, where both fall under the same
    // node.
    EXPECT_EQ(quadrant.DisplayText(QVariant()), quadrant.DisplayText(QVariant(0)));
    EXPECT_TRUE(quadrant.ImageOnly);
    EXPECT_FALSE(TFamTaskGrid::TaskColumn("colTaskID").Customizable);
}

} // namespace
