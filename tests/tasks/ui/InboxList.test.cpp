// The inbox list in a plain window: keyboard rows, conversions, delete
// behind the guard, drops, and the guard's reach.
#include "TaskListsFixture.h"
#include "TestSupport.h"

#include "core/Common.PublicFunc.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "tasks/ui/KnowledgePicker.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTimer>

using namespace TaskListsFixture;

namespace {

// Shows the inbox list over seeded rows and compares the stored rows before and after each
// command: keyboard inserts, conversions, deletes and drops. A test seeds the tasks, shows the
// frame, loads it for a folder or an account root, selects rows and then acts. Refusals are
// checked with Snapshot(), which must not change. Selection, keys and account belong together, as
// a row is found by its account flag and its task ID.
class InboxList : public TTaskListsTest {};

// One key press and the rows it must leave behind. Expected "4|<null>|2|" reads as kind 4, no
// parent, order 2 and a subject still empty.
struct TKeyCase {
    const char* Name;
    const char* LoadedFor;   // "" root of the cloud account, else a folder
    const char* Focused;     // "" none
    Qt::KeyboardModifiers Modifiers;
    const char* Expected;    // the new row: kind|parent|order|subject
    const char* Others;      // the seeded rows afterwards: key=parent|order ...
};

TEST_F(InboxList, EnterShiftEnterAndCtrlEnterStoreAnItemAndOpenItsSubject)
{
    // Enter puts the new row behind A at 2 and moves B from 2 to 3. Shift+Enter takes A's place at
    // 1 and moves both down. Ctrl+Enter makes it A's first child, so A and B keep their orders.
    // Without a focused row it goes to the end: F holds order 3 at the root, so the new row gets
    // 4.
    const TKeyCase cases[] = {
        {"after", "", "A", Qt::NoModifier, "4|<null>|2|", "A=<null>|1 B=<null>|3"},
        {"before", "", "A", Qt::ShiftModifier, "4|<null>|1|", "A=<null>|2 B=<null>|3"},
        {"inside", "", "A", Qt::ControlModifier, "4|A|1|", "A=<null>|1 B=<null>|2"},
        {"empty list of a folder", "F", "", Qt::NoModifier, "4|F|1|", "A=<null>|1 B=<null>|2"},
        {"empty list of a root", "", "", Qt::NoModifier, "4|<null>|4|", "A=<null>|1 B=<null>|2"},
    };
    for (const TKeyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from an empty table, since the orders it expects depend on the rows
        // left there.
        Db().SQLExce(QStringLiteral("DELETE FROM Task"));
        SeedItem("A", {}, 1);
        SeedItem("B", {}, 2);
        SeedKind("F", gtdFolder, {}, {{"OrderIndex", 3}});
        auto frame = Shown<TFamInbox>();
        frame->tvFolderChange(NodeOf(true, QLatin1String(c.LoadedFor)));
        FocusList(*frame);
        // An empty Focused means no current row, which has to be set explicitly because the list
        // may have chosen one itself.
        if (*c.Focused)
            Select(*frame, {QLatin1String(c.Focused)});
        else
            frame->lstGrid->setCurrentIndex({});
        QTest::keyClick(frame->lstGrid, Qt::Key_Return, c.Modifiers);

        // Finds the added row as the one key that is not among the seeded ones, so all three of
        // those must be named.
        const QString fresh = NewKey({"A", "B", "F"});
        ASSERT_FALSE(fresh.isEmpty());
        EXPECT_EQ(StoredFull(fresh), QLatin1String(c.Expected));
        QStringList others;
        for (const char* key : {"A", "B"})
            others << QLatin1String(key) + QLatin1Char('=') + Stored(key, "ParentID") + QLatin1Char('|') +
                          Stored(key, "OrderIndex");
        EXPECT_EQ(others.join(' '), QLatin1String(c.Others));
        // The new row's subject cell is open for typing.
        EXPECT_TRUE(frame->lstGrid->Editing());
        // The new row must also be the focused one, or the typing below would go into another
        // item.
        EXPECT_EQ(frame->RowOf(frame->FocusedSlot()).TaskID, fresh);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, QStringLiteral("buy milk"));
        QTest::keyClick(editor, Qt::Key_Return);
        Flush(); // the view commits an edit ended by Enter from the event loop
        EXPECT_EQ(Stored(fresh, "Subject"), "buy milk");
        // The old list goes, and its queued events run, before the next case empties the table.
        frame.reset();
        Flush();
    }
}

TEST_F(InboxList, EnterInAnEmptyListOfARootMakesATopLevelItemOfThatAccount)
{
    auto frame = Shown<TFamInbox>();
    frame->tvFolderChange(NodeOf(false, {}));
    FocusList(*frame);
    QTest::keyClick(frame->lstGrid, Qt::Key_Return);
    // Looks in the local account, where the list was loaded. With no rows there the order starts
    // at 1, and the cloud account must stay empty.
    const QString fresh = NewKey({}, false);
    ASSERT_FALSE(fresh.isEmpty());
    EXPECT_EQ(StoredFull(fresh, false), "4|<null>|1|");
    EXPECT_TRUE(LiveKeys(true).isEmpty());
}

TEST_F(InboxList, ConvertingAnItemWithSubItemsRetypesTheSubTreeAndTheTreeShowsTheProject)
{
    SeedItem("I");
    SeedItem("C", "I");
    SeedItem("D", "C");
    SeedItem("J", {}, 2);
    // Folders are loaded before the tree is shown, so the later check sees the project arrive
    // through the conversion.
    Folders().LoadFolderProject(true);
    auto tree = ShownTree();
    auto frame = Shown<TFamInbox>();
    frame->tvFolderChange(NodeOf(true, {}));
    Select(*frame, {"I"});
    frame->brbInboxToProjectClick();

    // The item becomes the project, the items below it its tasks.
    EXPECT_EQ(Stored("I", "GTDType") + Stored("C", "GTDType") + Stored("D", "GTDType"), "266");
    // J was not selected and stands outside the sub-tree, so it keeps kind 4 and remains the only
    // row of the list.
    EXPECT_EQ(Stored("J", "GTDType"), "4");
    EXPECT_EQ(ListText(*frame), "J");
    EXPECT_TRUE(tree->NodeOf(true, "I").isValid());
    // The folder tree has a node for the project but none for its tasks.
    EXPECT_FALSE(tree->NodeOf(true, "C").isValid());
}

TEST_F(InboxList, ConversionsActOnTheRowsAccountNotTheTrees)
{
    SeedItem("L", {}, 1, false);
    Folders().LoadFolderProject(true);
    auto tree = ShownTree();
    // The tree stands on the cloud root while the list shows the local account. A conversion that
    // asked the tree for the account would miss L.
    tree->SelectNode(true, CloudRootID);
    auto frame = Shown<TFamInbox>();
    frame->tvFolderChange(NodeOf(false, {}));
    Select(*frame, {"L"}, false);
    frame->brbInboxToTaskClick();
    EXPECT_EQ(Stored("L", "GTDType", false), "6");
}

TEST_F(InboxList, DeleteWithAnEditorOpenOnAChildDeletesNothing)
{
    SeedItem("I");
    SeedItem("C", "I");
    SeedItem("J", {}, 2);
    auto frame = Shown<TFamInbox>();
    frame->tvFolderChange(NodeOf(true, {}));
    // The window is opened for "c" although the row is "C", so the refusal also shows that the
    // guard ignores case.
    auto* editor = new TRecordWindow(QStringLiteral("c"));
    editor->show();
    FocusList(*frame);
    Select(*frame, {"J", "I"});
    const QString before = Snapshot();
    QTest::keyClick(frame->lstGrid, Qt::Key_Delete);
    Flush();
    // J has no open editor, yet it stays too: one blocked row stops the whole command, not just
    // its own part.
    EXPECT_EQ(Snapshot(), before);
    // The refusal brings the blocking editor to the front.
    EXPECT_TRUE(editor->isActiveWindow());
    editor->close();
    delete editor;

    // Without it both go, each with its sub-tree, once the question that
    // counts them is answered.
    FocusList(*frame);
    Select(*frame, {"J", "I"});
    // Remembers how many boxes came before, so that only the new question is compared.
    const qsizetype asked = Boxes().Asked.size();
    // The answer has to be queued before the key press, because the question comes up while the
    // key is being handled.
    Boxes().PushAnswer(idYes);
    QTest::keyClick(frame->lstGrid, Qt::Key_Delete);
    // Two rows are selected, but three are deleted, since C goes with I.
    EXPECT_EQ(Boxes().Texts().mid(asked), QStringList{DeleteQuestion(2, 3)});
    for (const char* key : {"I", "C", "J"})
        EXPECT_EQ(Stored(key, "DeleteFlag"), "1") << key;
    EXPECT_EQ(ListText(*frame), "");
}

TEST_F(InboxList, ConversionWithAnEditorOpenOnASubItemConvertsNothing)
{
    SeedItem("I");
    SeedItem("C", "I");
    auto frame = Shown<TFamInbox>();
    frame->tvFolderChange(NodeOf(true, {}));
    // The editor belongs to the sub-item, while the command is given on I. Converting would retype
    // C as well, so the guard has to look below the selected row.
    auto editor = std::make_unique<TRecordWindow>(QStringLiteral("C"));
    editor->show();
    Select(*frame, {"I"});
    const QString before = Snapshot();
    frame->brbInboxToMeetingClick();
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(InboxList, TheKnowledgeCommandWaitsForAPicker)
{
    SeedItem("I");
    auto frame = Shown<TFamInbox>();
    frame->tvFolderChange(NodeOf(true, {}));
    Select(*frame, {"I"});
    frame->UpdateCommands();
    EXPECT_FALSE(frame->brbInboxToKnowledge->isEnabled());
    const QString before = Snapshot();
    // Calls the handler directly, past the disabled button, to check that it does nothing without
    // a picker either.
    frame->brbInboxToKnowledgeClick();
    EXPECT_EQ(Snapshot(), before);

    int asked = 0;
    KnowledgePicker() = [&](bool cloudAccount, QWidget*, TKnowledgePick& pick) {
        ++asked;
        EXPECT_TRUE(cloudAccount);
        // The picker fills in a node and still returns false: the return value decides, not the
        // content of the pick.
        pick.KnowledgeID = CloudRootID;
        return false; // cancelled
    };
    // The button's state is worked out in UpdateCommands, so it has to run again after the picker
    // is set.
    frame->UpdateCommands();
    EXPECT_TRUE(frame->brbInboxToKnowledge->isEnabled());
    frame->brbInboxToKnowledgeClick();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Snapshot(), before);

    // A node of the other account (the picker's refresh shows both) takes
    // none of this account's items.
    KnowledgePicker() = [&](bool, QWidget*, TKnowledgePick& pick) {
        ++asked;
        pick.CloudAccount = false;
        pick.KnowledgeID = LocalRootID;
        return true;
    };
    frame->brbInboxToKnowledgeClick();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Snapshot(), before);
    // The picker holds a reference to the local counter and must not outlive this test.
    KnowledgePicker() = nullptr;
}

// Dragged rows x target x mode: the stored parent and order, or nothing
// written.
TEST_F(InboxList, DropsNestInsertOrAreRefused)
{
    struct TDropCase {
        const char* Name;
        QStringList Dragged;
        const char* Target;
        TFamTaskTreeList::TDropMode Mode;
        bool Allowed;
        const char* After; // key=parent|order of A B C D
    };
    // C and B are dragged in reverse, but land in list order. Onto A they follow the child already
    // there: D stays 1, B becomes 2, C becomes 3. Before A they take 1 and 2 and push A to 3. A
    // refused case has no After text, because nothing may change.
    const TDropCase cases[] = {
        {"onto itself", {"A"}, "A", TFamTaskTreeList::TDropMode::AddChild, false, ""},
        {"insert before itself", {"A"}, "A", TFamTaskTreeList::TDropMode::InsertBefore, false, ""},
        {"onto its sub-tree", {"A"}, "D", TFamTaskTreeList::TDropMode::AddChild, false, ""},
        {"before a row of its sub-tree", {"A"}, "D", TFamTaskTreeList::TDropMode::InsertBefore, false, ""},
        {"onto another row", {"C", "B"}, "A", TFamTaskTreeList::TDropMode::AddChild, true,
         "A=<null>|1 B=A|2 C=A|3 D=A|1"},
        {"before the first sibling", {"C", "B"}, "A", TFamTaskTreeList::TDropMode::InsertBefore, true,
         "A=<null>|3 B=<null>|1 C=<null>|2 D=A|1"},
    };
    for (const TDropCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Db().SQLExce(QStringLiteral("DELETE FROM Task"));
        SeedItem("A", {}, 1);
        SeedItem("B", {}, 2);
        SeedItem("C", {}, 3);
        SeedItem("D", "A", 1);
        auto frame = Shown<TFamInbox>();
        frame->tvFolderChange(NodeOf(true, {}));
        Select(*frame, c.Dragged);
        const QModelIndex target = frame->IndexOfTask(true, QLatin1String(c.Target));
        // CanDrop and DropRows must give the same answer, so that what the drag shows is what the
        // drop does.
        EXPECT_EQ(frame->CanDrop(target, c.Mode), c.Allowed);
        const QString before = Snapshot();
        EXPECT_EQ(frame->DropRows(target, c.Mode), c.Allowed);
        if (!c.Allowed) {
            EXPECT_EQ(Snapshot(), before);
            // Refusing a drop is an ordinary outcome and must not ask or report anything.
            EXPECT_TRUE(Boxes().Asked.isEmpty()) << "no error box";
        } else {
            QStringList after;
            for (const char* key : {"A", "B", "C", "D"})
                after << QLatin1String(key) + QLatin1Char('=') + Stored(key, "ParentID") + QLatin1Char('|') +
                             Stored(key, "OrderIndex");
            EXPECT_EQ(after.join(' '), QLatin1String(c.After));
        }
        frame.reset();
        Flush();
    }
}

// A row dropped onto a collapsed row stays in sight: the new parent opens.
TEST_F(InboxList, RowsDroppedOntoACollapsedRowAreShownUnderIt)
{
    SeedItem("A", {}, 1);
    SeedItem("B", {}, 2);
    SeedItem("C", {}, 3);
    SeedItem("D", "A", 1);
    auto frame = Shown<TFamInbox>();
    frame->tvFolderChange(NodeOf(true, {}));
    // The view keeps open rows by their first column.
    QModelIndex a = frame->IndexOfTask(true, "A").siblingAtColumn(0);
    frame->lstGrid->collapse(a);
    // Without a collapsed row at the start, the check for an open one would prove nothing.
    ASSERT_FALSE(frame->lstGrid->isExpanded(a));
    Select(*frame, {"B", "C"});
    ASSERT_TRUE(frame->DropRows(a, TFamTaskTreeList::TDropMode::AddChild));
    EXPECT_EQ(Stored("B", "ParentID"), "A");
    Flush();
    // The index is fetched anew, as the old one may not survive the changes that the drop made to
    // the model.
    a = frame->IndexOfTask(true, "A").siblingAtColumn(0);
    EXPECT_TRUE(frame->lstGrid->isExpanded(a));
    for (const char* key : {"B", "C", "D"}) {
        const QModelIndex row = frame->IndexOfTask(true, QLatin1String(key));
        ASSERT_TRUE(row.isValid()) << key;
        // Indexes of different columns are not equal, so both sides are brought to column 0 first.
        EXPECT_EQ(row.parent().siblingAtColumn(0), a.siblingAtColumn(0)) << key;
        // A row below a collapsed parent has an empty rectangle, so this fails if the parent did
        // not open.
        EXPECT_FALSE(frame->lstGrid->visualRect(row).isEmpty()) << key << " is shown";
    }
    if (!TestSupport::ScreensDir().isEmpty()) {
        EXPECT_TRUE(TestSupport::SaveScreenshot(frame.get(), QStringLiteral("inbox-dropped-onto-collapsed.png")));
    }
}

TEST_F(InboxList, TheUpperQuarterOfARowInsertsTheRestNests)
{
    SeedItem("A", {}, 1);
    SeedItem("B", {}, 2);
    auto frame = Shown<TFamInbox>();
    frame->tvFolderChange(NodeOf(true, {}));
    const QRect row = frame->lstGrid->RowRect(frame->IndexOfTask(true, "B"));
    // One pixel below the top lies in the upper quarter, one below the middle does not. The last
    // point, near the lower edge of the viewport, lies under both rows and hits none.
    EXPECT_EQ(frame->DropModeAt(QPoint(40, row.top() + 1)), TFamTaskTreeList::TDropMode::InsertBefore);
    EXPECT_EQ(frame->DropModeAt(QPoint(40, row.center().y() + 1)), TFamTaskTreeList::TDropMode::AddChild);
    EXPECT_EQ(frame->DropModeAt(QPoint(40, frame->lstGrid->viewport()->height() - 2)),
              TFamTaskTreeList::TDropMode::None);
}

TEST_F(InboxList, TheGuardReachesSubTreesRetypedAncestorsAndCascades)
{
    // The chain runs F, P, T, U, V from the folder down, with T as the one inbox item between the
    // project and the tasks.
    SeedKind("F", gtdFolder);
    SeedKind("P", gtdProject, "F");
    SeedItem("T", "P");
    SeedKind("U", gtdTask, "T");
    SeedKind("V", gtdTask, "U");
    const auto keys = [](const QList<TTaskRowRef>& rows) {
        QStringList k;
        for (const TTaskRowRef& r : rows)
            k << r.TaskID;
        return k.join(',');
    };
    EXPECT_EQ(keys(TTaskListGuard::RowsOf({{true, "U"}}, TTaskCommandReach::Rows)), "U");
    EXPECT_EQ(keys(TTaskListGuard::RowsOf({{true, "T"}}, TTaskCommandReach::SubTrees)), "T,U,V");
    // Going up from U, the reach takes in T, which is retyped along with it, and stops at the
    // project P.
    EXPECT_EQ(keys(TTaskListGuard::RowsOf({{true, "U"}}, TTaskCommandReach::RetypedAncestors)), "U,T")
        << "the project and the folder above keep their kinds";
    // U is selected itself and also lies in T's sub-tree; it is listed once, at its first place.
    EXPECT_EQ(keys(TTaskListGuard::RowsOf({{true, "U"}, {true, "T"}}, TTaskCommandReach::SubTrees)), "U,T,V");
    // Completing a row reaches its sub-tree, while setting it to doing touches the row alone.
    EXPECT_EQ(TTaskListGuard::StatusReach(tstCompleted), TTaskCommandReach::SubTrees);
    EXPECT_EQ(TTaskListGuard::StatusReach(tstDoing), TTaskCommandReach::Rows);
    const auto groups = TTaskListGuard::ByAccount({{false, "x"}, {true, "y"}, {false, "z"}});
    ASSERT_EQ(groups.size(), 2u);
    // The cloud group comes first although the input starts with a local row. Within a group the
    // order is kept, giving "x,z".
    EXPECT_TRUE(groups[0].first);
    EXPECT_EQ(groups[1].second.join(','), "x,z");
}

TEST_F(InboxList, TheIndicatorNumbersTheRowsAndEmptyTimesShowBlank)
{
    SeedItem("A", {}, 1);
    SeedKind("B", gtdInbox, {}, {{"OrderIndex", 2}, {"EstimatedTime", -1}});
    SeedKind("C", gtdInbox, {}, {{"OrderIndex", 3}, {"EstimatedTime", 90}});
    auto frame = Shown<TFamInbox>();
    frame->tvFolderChange(NodeOf(true, {}));
    const QModelIndex b = frame->IndexOfTask(true, "B", "EstimatedTime");
    const QModelIndex c = frame->IndexOfTask(true, "C", "EstimatedTime");
    // An estimate of -1 stands for no time and must show as blank, not as a number.
    EXPECT_EQ(b.data().toString(), "");
    EXPECT_EQ(c.data().toString(), TPublicFunc::GetEstimatedTimeDisplay(90));
    EXPECT_EQ(frame->IndexOfTask(true, "A", "GTDType").data().toString(),
              TLanguageCtrDataDefine::GetGTDTypeStr(gtdInbox));
    // grab() forces the indicator to paint, and PaintedRows then holds what that painting drew,
    // one entry for each of the three rows.
    frame->FListBox->Indicator()->grab();
    EXPECT_EQ(frame->FListBox->Indicator()->PaintedRows().size(), 3);
}

} // namespace

namespace {

// The delete loop lets the event loop repaint, but no window but its
// progress window takes input meanwhile.
TEST_F(InboxList, TheDeleteLoopRunsBehindAModalProgressWindow)
{
    for (int i = 0; i < 5; ++i)
        SeedItem(QStringLiteral("I%1").arg(i), {}, i + 1);
    auto frame = Shown<TFamInbox>();
    frame->tvFolderChange(NodeOf(true, {}));
    frame->lstGrid->SelectAllRows();
    QStringList modal;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        modal << (w ? w->objectName() : QStringLiteral("-"));
    });
    // An interval of 0 fires whenever the event loop gets to run, so the slot samples the modal
    // window throughout the delete.
    timer.start(0);
    frame->brbDeleteClick();
    timer.stop();
    // An empty list would mean that the event loop never ran during the delete, and the next check
    // would pass without proving anything.
    ASSERT_FALSE(modal.isEmpty());
    // Filtering keeps the names of the progress window. Equal sizes mean that each sample saw it;
    // a single "-" for no modal window would fail.
    EXPECT_EQ(modal.filter("FmSingleProgress").size(), modal.size()) << modal.join(',').toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Stored(QStringLiteral("I%1").arg(i), "DeleteFlag"), "1");
}

} // namespace
