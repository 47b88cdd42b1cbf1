// The folder tree: what it shows of the model (order, hidden accounts,
// expanded states), the keyboard's new nodes, rename, delete with its
// question and the open-editor check, the drop rules, open, the commands'
// enabling, and commands that find no node.
#include "FolderTreeFixture.h"

#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "tasks/store/FormMgr.TaskEdit.h"

#include <QAction>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTreeView>

using namespace FolderTreeFixture;

namespace {

// Runs the folder tree over seeded task rows and checks three results: the nodes shown, the rows
// stored and the questions asked. A test seeds rows, loads the folder model and then builds the
// frame, since the tree is drawn from the loaded model. Keys, commands and drops go in through the
// frame, while Stored, StoredRow and Snapshot read the result back from storage, so a change that
// reached only the view fails. Hooks and hidden-account flags live outside the frame, so tests
// that set a hook clear it before they end.
class FolderTree : public TFolderTreeTest {
protected:
    // F (1) and G (2) at the top; P under F; M under P; T a task under M;
    // a local folder L unless told otherwise.
    void SeedSmall(bool localFolder = true)
    {
        SeedKind("F", gtdFolder, {}, {{"OrderIndex", 1}});
        SeedKind("G", gtdFolder, {}, {{"OrderIndex", 2}});
        SeedKind("P", gtdProject, "F", {{"OrderIndex", 1}});
        SeedKind("M", gtdMeeting, "P", {{"OrderIndex", 1}});
        // The tree does not show T, but it takes place 1 under M, so a node added below M gets
        // index 2.
        SeedKind("T", gtdTask, "M", {{"OrderIndex", 1}});
        if (localFolder)
            SeedKind("L", gtdFolder, {}, {{"OrderIndex", 1}}, false);
        Folders().LoadFolderProject(false);
    }

    // The small tree again, the local root without children.
    void Reseed()
    {
        // Both accounts are emptied because the same keys are seeded again for each case, and rows
        // made by the case before would shift the expected order indexes.
        for (const bool cloud : {true, false})
            Db(cloud).SQLExce(QStringLiteral("DELETE FROM Task"));
        // Without L the local root has no children, so the first node made there gets index 1.
        SeedSmall(false);
    }

    // The one live key that was not there before; empty when none.
    QString NewKey(const QStringList& before, bool cloudAccount = true)
    {
        QStringList added;
        for (const QString& key : LiveKeys(cloudAccount))
            if (!before.contains(key))
                added << key;
        // Two new rows from one command would be an error, so the count is checked before the
        // first is taken.
        EXPECT_LE(added.size(), 1);
        // On an empty list value(0) gives an empty string instead of failing, and callers read
        // that as nothing added.
        return added.value(0);
    }
};

// ---------------------------------------------------------------- shown

TEST_F(FolderTree, ShowsTheRowsInOrderUnderTheRootsAndLeavesOutHiddenAccounts)
{
    // The rows are seeded out of order on purpose: indexes 2, 3 and 1 for B, A and C must come out
    // as C B A.
    SeedKind("B", gtdFolder, {}, {{"OrderIndex", 2}});
    SeedKind("A", gtdFolder, {}, {{"OrderIndex", 3}});
    SeedKind("C", gtdProject, {}, {{"OrderIndex", 1}});
    // A completed project is left out until completed ones are shown, which leaves Q without a
    // visible parent; Q then appears directly under the account root.
    SeedKind("PC", gtdProject, {}, {{"Status", tstCompleted}, {"OrderIndex", 4}});
    SeedKind("Q", gtdFolder, "PC", {{"OrderIndex", 5}}); // its parent is not loaded
    // X and Y: a cycle from synchronised rows.
    SeedKind("X", gtdFolder, "Y", {{"OrderIndex", 6}});
    // Neither X nor Y can be reached from the root through its parent, yet both must show, so they
    // are expected side by side at the top.
    SeedKind("Y", gtdFolder, "X", {{"OrderIndex", 7}});
    SeedKind("L", gtdFolder, {}, {}, false);
    Folders().LoadFolderProject(false);

    // In the text form a plus after a node means it is expanded, and its children follow in
    // parentheses whether it is expanded or not.
    auto frame = ShownTree();
    // No state stored yet: everything is collapsed.
    EXPECT_EQ(Text(Shown(*frame)), "<cloud>(C B A Q X Y) <local>(L)");

    Center->SetCloudAccountHide(true);
    frame->GenerateTreeView(true, QString());
    EXPECT_EQ(Text(Shown(*frame)), "<local>(L)");
    Center->SetLocalAccountHide(true);
    frame->GenerateTreeView(true, QString());
    EXPECT_EQ(Text(Shown(*frame)), "");
    Center->SetCloudAccountHide(false);
    Center->SetLocalAccountHide(false);
    frame->GenerateTreeView(true, QString());

    // Show completed: the folder moves under its parent, without a rebuild.
    frame->brbShowCompleted->setChecked(true);
    // The check state is set before the handler is called, as a click on a checkable action would
    // leave it.
    frame->brbShowCompletedClick();
    EXPECT_EQ(Text(Shown(*frame)), "<cloud>(C B A PC(Q) X Y) <local>(L)");

    // The one-account form shows its account whatever is hidden.
    Center->SetCloudAccountHide(true);
    TFamFolderTreeView one;
    one.SetDataMgrFolderProject(&Folders());
    one.GenerateTreeView(true);
    EXPECT_EQ(Text(Shown(one)), "<cloud>+(C B A PC(Q) X Y)") << "its root expanded";
    // Had the form recorded its own expansion, a tree built later from the stored states would
    // open the cloud root although the user never did.
    EXPECT_FALSE(States().GetExpanded(true, CloudRootID)) << "that expansion is not the user's";
}

// Mouse clicks on two nodes in turn: the owner, told of each change,
// reads the node clicked.
TEST_F(FolderTree, TheOwnerReadsEachClickedNode)
{
    SeedSmall();
    auto frame = ShownTree();
    QStringList heard;
    // Connected after the tree is shown, so selections made while it was being built are not in
    // the list. The key is read inside the handler, which proves that the selection is already
    // current when the signal comes.
    QObject::connect(frame.get(), &TFamFolderTreeView::SelectedNodeChanged, frame.get(),
                     [&heard, &frame] { heard << frame->GetSelectedTaskID(); });
    QTreeView* tree = frame->tvFolder;
    // P lies under F, and a node below a collapsed parent has no rectangle to click.
    tree->expandAll();
    for (const char* key : {"F", "G", "P"}) {
        QModelIndex node = frame->NodeOf(true, QString::fromLatin1(key));
        ASSERT_TRUE(node.isValid()) << key;
        // The caption's column: the others are hidden.
        for (int column = 0; column < tree->model()->columnCount(node.parent()); ++column)
            if (!tree->isColumnHidden(column)) {
                // A hidden column has an empty rectangle, so the click has to aim at the first
                // visible cell of the same row.
                node = node.siblingAtColumn(column);
                break;
            }
        // visualRect is relative to the viewport, so the node must be scrolled into view before
        // its centre can be clicked.
        tree->scrollTo(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(node).center());
    }
    // Exactly three entries also means that one click announces one change.
    EXPECT_EQ(heard, (QStringList{"F", "G", "P"}));
    EXPECT_EQ(frame->GetSelectedTaskID(), "P");
}

TEST_F(FolderTree, ExpandedNodesAreRestoredRecordedAndKeptAcrossChanges)
{
    SeedSmall();
    // The states are stored before the tree is built, because building it is what restores them. P
    // has none, so it starts collapsed inside the expanded F.
    States().SetExpanded(true, CloudRootID, true);
    States().SetExpanded(true, "F", true);
    auto frame = ShownTree();
    EXPECT_EQ(Text(Shown(*frame)), "<cloud>+(F+(P(M)) G) <local>(L)");

    frame->tvFolder->setExpanded(frame->NodeOf(true, "P"), true);
    // Collapsing F must clear F's own state and leave P's, so that P is still open when F is
    // opened again.
    frame->tvFolder->setExpanded(frame->NodeOf(true, "F"), false);
    EXPECT_TRUE(States().GetExpanded(true, "P"));
    EXPECT_FALSE(States().GetExpanded(true, "F"));

    // Collapse all and expand all below the selected node record each node.
    frame->SelectNode(true, CloudRootID);
    // The command takes in the selected root and what lies below it; the local account stays
    // collapsed. M and G get no plus, as they have no shown children.
    frame->brbFullExpandClick();
    EXPECT_EQ(Text(Shown(*frame)), "<cloud>+(F+(P+(M)) G) <local>(L)");
    EXPECT_TRUE(States().GetExpanded(true, "F"));
    frame->brbFullCollapseClick();
    EXPECT_EQ(Text(Shown(*frame)), "<cloud>(F(P(M)) G) <local>(L)");
    EXPECT_FALSE(States().GetExpanded(true, "P"));
    // An invalid index clears the current node, which widens the command from one sub-tree to both
    // accounts.
    frame->tvFolder->setCurrentIndex(QModelIndex());
    frame->brbFullExpandClick();
    EXPECT_EQ(Text(Shown(*frame)), "<cloud>+(F+(P+(M)) G) <local>+(L)") << "no selection: the whole tree";

    // A reload and a move keep them.
    Folders().LoadFolderProject(true);
    // P takes its expanded state along to G, since states are kept by key and not by position. F
    // loses its plus together with its last shown child.
    SaveChanged("P", [](auto& e) { e.FParentID->SetAsString("G"); });
    EXPECT_EQ(Text(Shown(*frame)), "<cloud>+(F G(P+(M))) <local>+(L)");
}

// ---------------------------------------------------------------- keyboard

TEST_F(FolderTree, EnterMakesANodeOfTheKindParentAndPlaceTheTableSays)
{
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // Kind 1 is a folder, 2 a project and 3 a meeting. Enter on F adds a folder after it, at index
    // 2, and moves G to 3; with Shift the folder takes F's index 1, and F and G move to 2 and 3.
    // With Ctrl it adds a child: F already holds P at 1, so the new project gets 2 and nothing
    // moves.
    const struct {
        const char* Selected; // "" no selection
        Qt::KeyboardModifiers Modifiers;
        bool Cloud;
        const char* New;      // kind|parent|order index of the new row; "" none
        const char* Shifted;  // order indexes after: F G P M
    } cases[] = {
        {"", none, true, "2|<null>|3", "1 2 1 1"},
        {"", alt, true, "2|<null>|3", "1 2 1 1"},
        {"<local>", none, false, "2|<null>|1", "1 2 1 1"},
        {"<local>", ctrl, false, "2|<null>|1", "1 2 1 1"},
        {"<cloud>", none, true, "1|<null>|3", "1 2 1 1"},
        {"<cloud>", shift, true, "1|<null>|3", "1 2 1 1"},
        {"F", none, true, "1|<null>|2", "1 3 1 1"},
        {"F", shift, true, "1|<null>|1", "2 3 1 1"},
        {"F", ctrl, true, "2|F|2", "1 2 1 1"},
        {"F", alt, true, "", "1 2 1 1"},
        {"F", ctrlShift, true, "", "1 2 1 1"},
        {"P", none, true, "2|F|2", "1 2 1 1"},
        {"P", shift, true, "2|F|1", "1 2 2 1"},
        {"P", ctrl, true, "3|P|2", "1 2 1 1"},
        {"P", alt, true, "", "1 2 1 1"},
        {"M", none, true, "3|P|2", "1 2 1 1"},
        {"M", shift, true, "3|P|1", "1 2 1 2"},
        {"M", ctrl, true, "2|M|2", "1 2 1 1"}, // its first child is a task: a project
        {"M", ctrlShift, true, "", "1 2 1 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Selected) + " " + std::to_string(int(c.Modifiers)));
        // Each case starts from the same rows and a new frame, because the one before may have
        // moved indexes and left a removed row behind.
        Reseed();
        auto frame = ShownTree();
        const QString selected = QLatin1String(c.Selected);
        if (selected.isEmpty())
            frame->tvFolder->setCurrentIndex(QModelIndex());
        else if (selected == QLatin1String("<cloud>"))
            frame->SelectNode(true, CloudRootID);
        else if (selected == QLatin1String("<local>"))
            frame->SelectNode(false, LocalRootID);
        else
            frame->SelectNode(true, selected);
        // The keys are taken from the account where the row is expected, so a row made in the
        // other account shows up as missing.
        const QStringList before = LiveKeys(c.Cloud);

        QTest::keyClick(frame->tvFolder, Qt::Key_Return, c.Modifiers);

        const QString added = NewKey(before, c.Cloud);
        EXPECT_EQ(added.isEmpty() ? QString() : StoredRow(added, c.Cloud), QLatin1String(c.New));
        // The indexes come from storage, so neighbours pushed aside by an insertion must have been
        // saved as well, not just redrawn.
        EXPECT_EQ(Stored("F", "OrderIndex") + ' ' + Stored("G", "OrderIndex") + ' ' + Stored("P", "OrderIndex") + ' ' +
                      Stored("M", "OrderIndex"),
                  QLatin1String(c.Shifted));
        if (!added.isEmpty()) {
            // The new node is selected with its caption open; Esc leaves
            // it without a name, and a node without a name goes for good,
            // as a blank new row of a list does.
            EXPECT_EQ(frame->GetSelectedTaskID(), added);
            EXPECT_TRUE(frame->Editing());
            // An assertion, since the next line sends a key to this editor and would crash on
            // null.
            ASSERT_NE(frame->FDelegate->Editor(), nullptr);
            QTest::keyClick(frame->FDelegate->Editor(), Qt::Key_Escape);
            EXPECT_FALSE(frame->Editing());
            Flush();
            EXPECT_EQ(Stored(added, "DeleteFlag", c.Cloud), QStringLiteral("2")); // removed, not recycled
            // The node has to leave the tree along with its row, or later commands could still be
            // aimed at it.
            EXPECT_FALSE(frame->NodeOf(c.Cloud, added).isValid());
        }
    }
}

TEST_F(FolderTree, TheTreesKeysActOnlyWhileItHasTheFocusAndCtrlFIsANewFolderOnlyWhereOneFits)
{
    SeedSmall();
    auto frame = ShownTree();
    auto* other = new QLineEdit(frame.get());
    // The line edit has to be laid out and visible, because a hidden widget cannot take the focus.
    frame->layout()->addWidget(other);
    other->show();
    Focus(*frame);

    frame->SelectNode(true, "P");
    // One list serves all three key presses, as the first two must add nothing.
    QStringList before = LiveKeys();
    QTest::keyClick(frame->tvFolder, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(NewKey(before), QString()) << "no folder under a project";

    frame->SelectNode(true, "F");
    // F stays selected, and a folder does fit there, so the missing focus is the one thing that
    // can stop the command.
    other->setFocus();
    ASSERT_TRUE(other->hasFocus());
    QTest::keyClick(other, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(NewKey(before), QString()) << "the tree has no focus";

    Focus(*frame);
    QTest::keyClick(frame->tvFolder, Qt::Key_F, Qt::ControlModifier);
    const QString added = NewKey(before);
    // The new folder goes after P, which holds index 1 under F.
    EXPECT_EQ(StoredRow(added), QStringLiteral("1|F|2"));
}

// ---------------------------------------------------------------- rename, delete

TEST_F(FolderTree, F2ThenTypingStoresTheSubjectAndARootIsNeverEdited)
{
    SeedSmall();
    auto frame = ShownTree();
    Focus(*frame);
    frame->SelectNode(true, "P");
    QTest::keyClick(frame->tvFolder, Qt::Key_F2);
    ASSERT_TRUE(frame->Editing());
    auto* editor = qobject_cast<QLineEdit*>(frame->FDelegate->Editor());
    ASSERT_NE(editor, nullptr);
    // Typing replaces selected text; without this the new subject could be mixed with the old one.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Plan 2025"));
    QTest::keyClick(editor, Qt::Key_Return);
    Flush(); // the view commits an edit ended by Enter from the event loop
    EXPECT_EQ(Stored("P", "Subject"), QStringLiteral("Plan 2025"));
    // The tree's own answer is checked besides the stored one, so the node must have taken over
    // the saved subject.
    EXPECT_EQ(frame->GetSelectedSubject(), QStringLiteral("Plan 2025"));

    frame->SelectNode(true, CloudRootID);
    QTest::keyClick(frame->tvFolder, Qt::Key_F2);
    EXPECT_FALSE(frame->Editing());
    EXPECT_EQ(frame->GetSelectedSubject(), LoadResString(LanguageCtr_DataMgr::sdxCloudAccount));
}

TEST_F(FolderTree, DeleteAsksFirstAndRecyclesTheNodeWithItsSubTree)
{
    SeedSmall();
    auto frame = ShownTree();
    Focus(*frame);
    frame->SelectNode(true, "F");
    const QString before = Snapshot();

    // The answer is queued before the key press, because the question is asked and answered while
    // the key is still being handled.
    Boxes().PushAnswer(idNo);
    QTest::keyClick(frame->tvFolder, Qt::Key_Delete);
    // An assertion, because the checks below index the first question.
    ASSERT_EQ(Boxes().Asked.size(), 1);
    // The node and the three rows below it.
    EXPECT_EQ(Boxes().Asked[0].Text, DeleteQuestion(1, 4));
    // No is the default button, so pressing Enter without reading deletes nothing.
    EXPECT_EQ(Boxes().Asked[0].DefaultButton, idNo);
    EXPECT_EQ(Snapshot(), before);

    Boxes().PushAnswer(idYes);
    QTest::keyClick(frame->tvFolder, Qt::Key_Delete);
    // One digit each for F, P, M, T and G: the task T is recycled too, although the tree never
    // showed it, and G beside F is untouched.
    EXPECT_EQ(Stored("F", "DeleteFlag") + Stored("P", "DeleteFlag") + Stored("M", "DeleteFlag") +
                  Stored("T", "DeleteFlag") + Stored("G", "DeleteFlag"),
              QStringLiteral("11110"));
    EXPECT_EQ(Text(Shown(*frame)), "<cloud>+(G) <local>(L)");

    // A root is never deleted, whichever way the command comes.
    frame->SelectNode(true, CloudRootID);
    // The handler is called directly, so it must refuse the root itself and not rely on a disabled
    // action. The count stays at two, the earlier No and Yes.
    frame->brbDeleteClick();
    EXPECT_EQ(Boxes().Asked.size(), 2);
}

// An editor left open on a row of the sub-tree would later save it alive
// under a recycled parent (a save writes DeleteFlag 0).
TEST_F(FolderTree, DeleteWithAnEditorOpenBelowTheNodeBringsItForwardAndDeletesNothing)
{
    SeedSmall();
    auto frame = ShownTree();
    // M lies two levels below F, so looking for open editors among F's direct children would not
    // find this one.
    auto* editor = new TRecordWindow(QStringLiteral("m")); // keys compare without case
    editor->show();
    // The tree's window takes the focus back from the editor; otherwise the editor would already
    // be active and the last check would prove nothing.
    Focus(*frame);
    frame->SelectNode(true, "F");
    const QString before = Snapshot();

    QTest::keyClick(frame->tvFolder, Qt::Key_Delete);
    Flush();
    EXPECT_TRUE(Boxes().Asked.isEmpty()) << "not even asked";
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(editor->isActiveWindow());

    editor->close(); // a window of no pool frees itself
    Flush();
}

// ---------------------------------------------------------------- drop

TEST_F(FolderTree, DropsFollowTheRulesAndAnAllowedOneIsAnnouncedAsAMove)
{
    SeedKind("F", gtdFolder, {}, {{"OrderIndex", 1}});
    SeedKind("G", gtdFolder, {}, {{"OrderIndex", 2}});
    SeedKind("P", gtdProject, "F", {{"OrderIndex", 1}});
    SeedKind("M", gtdMeeting, "F", {{"OrderIndex", 2}});
    SeedKind("Q", gtdProject, "P", {{"OrderIndex", 1}});
    SeedKind("L", gtdFolder, {}, {}, false);
    Folders().LoadFolderProject(false);
    View(dmProjectWBS).Load(true);
    auto frame = ShownTree();
    // A second tree over the same model serves as the foreign source of drags: its nodes have the
    // same keys, but its view is another object.
    TFamFolderTreeView otherTree;
    otherTree.SetDataMgrFolderProject(&Folders());
    otherTree.GenerateTreeView(true, QString());

    const auto node = [&](const char* key) {
        const QString k = QLatin1String(key);
        if (k == QLatin1String("<cloud>"))
            return frame->CloudAccountNode();
        if (k == QLatin1String("<local>"))
            return frame->LocalAccountNode();
        return frame->NodeOf(k == QLatin1String("L") ? false : true, k);
    };
    // In order: a node onto itself, onto the parent it already has, and into its own sub-tree; a
    // folder under a project or a meeting; a node into the other account's root or folder; a root
    // as the dragged node; and a drag from another tree.
    const struct {
        const char* Dragged;
        const char* Target;
        bool FromOtherTree;
    } refused[] = {
        {"F", "F", false},       {"P", "F", false},       {"F", "Q", false}, {"G", "P", false},
        {"G", "M", false},       {"G", "<local>", false}, {"G", "L", false}, {"<cloud>", "G", false},
        {"P", "G", true},
    };
    const QString before = Snapshot();
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.Dragged) + " onto " + c.Target);
        // The drop takes no dragged node as an argument: what moves is the tree's current node, so
        // it has to be selected first.
        frame->SelectNode(true, QLatin1String(c.Dragged) == QLatin1String("<cloud>") ? CloudRootID
                                                                                         : QLatin1String(c.Dragged));
        if (!c.FromOtherTree) {
            EXPECT_FALSE(frame->CanDropNode(frame->tvFolder->currentIndex(), node(c.Target)));
        }
        QMimeData mime;
        QDropEvent event(QPointF(1, 1), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // No owner handlers are set yet, so nobody takes a drag from the other tree and it is
        // refused. The same source is accepted at the end, once both handlers are set.
        QObject* source = c.FromOtherTree ? static_cast<QObject*>(otherTree.tvFolder) : frame->tvFolder;
        EXPECT_FALSE(frame->DropOnNode(source, node(c.Target), &event));
        EXPECT_EQ(Snapshot(), before);
    }
    // Takes out what has been logged so far, so that the line looked for below can come only from
    // the allowed move.
    TakeLog();

    // A project onto a meeting: its last child, at the next free index.
    frame->SelectNode(true, "P");
    // A drag of the tree's own node needs nothing from the event, so null will do here.
    EXPECT_TRUE(frame->DropOnNode(frame->tvFolder, node("M"), nullptr));
    EXPECT_EQ(StoredRow("P"), QStringLiteral("2|M|1"));
    EXPECT_TRUE(TakeLog().contains(QStringLiteral("wbs SyncUpdateMoveToAddChild M P")));
    // A folder into a folder, after the children it has.
    frame->SelectNode(true, "G");
    EXPECT_TRUE(frame->DropOnNode(frame->tvFolder, node("F"), nullptr));
    // With P gone F holds just M, at index 2, so G gets 3: one past the highest index, not the
    // number of children plus one.
    EXPECT_EQ(StoredRow("G"), QStringLiteral("1|F|3"));
    // Each target opened to show the node dropped onto it.
    EXPECT_EQ(Text(Shown(*frame)), "<cloud>+(F+(M+(P(Q)) G)) <local>(L)");
    EXPECT_EQ(frame->GetSelectedTaskID(), QStringLiteral("G")) << "the moved node stays selected";

    // Drags of the owner's rows go to its handlers.
    int overs = 0;
    int drops = 0;
    // The owner's flag becomes the answer of DragOverNode for a foreign drag.
    frame->SetOnFolderDragOver([&](QDragMoveEvent*, bool& accept) {
        ++overs;
        accept = true;
    });
    frame->SetOnFolderDragDrop([&](QDropEvent*) { ++drops; });
    QMimeData mime;
    QDragMoveEvent over(QPoint(1, 1), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(QPointF(1, 1), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(frame->DragOverNode(otherTree.tvFolder, node("F"), &over));
    EXPECT_TRUE(frame->DropOnNode(otherTree.tvFolder, node("F"), &drop));
    EXPECT_EQ(overs + drops, 2);
}

// ---------------------------------------------------------------- open, menu

TEST_F(FolderTree, OpenHandsTheRecordToTheEditorsOrBringsItsOpenEditorForward)
{
    SeedSmall();
    auto frame = ShownTree();
    frame->SelectNode(true, "P");

    // No editors registered yet: a log line.
    frame->brbOpenClick();
    EXPECT_TRUE(TreeTestSupport::LogMessages().contains(QStringLiteral("Folder tree: no editor is registered to open P")));

    QStringList opened;
    // The hook owns the record it is given; this one keeps only its key and kind and frees it on
    // return.
    FolderTreeHooks().OpenRecord = [&](std::unique_ptr<TFormMgrTaskEdit> edit) {
        opened << edit->FTaskID->AsString() + QLatin1Char(':') + edit->FGTDType->AsString();
    };
    frame->brbOpenClick();
    frame->SelectNode(true, CloudRootID);
    frame->brbOpenClick();
    EXPECT_EQ(Text(opened), "P:2") << "a root opens nothing";

    auto* editor = new TRecordWindow(QStringLiteral("P"));
    editor->show();
    frame->SelectNode(true, "P");
    // With a window open for P the hook is not called again, so the list still has its one entry.
    frame->brbOpenClick();
    EXPECT_EQ(opened.size(), 1);
    // The hook outlives this test, while the lambda refers to its local list, so it must be
    // cleared before the list goes away.
    FolderTreeHooks().OpenRecord = nullptr;
    editor->close();
}

TEST_F(FolderTree, TheMenuEnablesWhatFitsTheSelectedNode)
{
    SeedSmall();
    auto frame = ShownTree();
    const auto enabled = [&] {
        // The states are refreshed by hand and then read as one digit per action, in the order of
        // the list below.
        frame->UpdateCommands();
        QString text;
        for (QAction* a : {frame->brbNewFolder, frame->brbRename, frame->brbDelete, frame->brbMoveUp,
                           frame->brbMoveDown})
            text += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return text;
    };
    // F is the first of two, so it cannot go up, and G is the last, so it cannot go down. P, M and
    // L are only children and can do neither. A folder fits under a folder or a root, not under P
    // or M.
    const struct {
        bool Cloud;
        const char* Key;
        const char* Enabled; // new folder, rename, delete, up, down
    } cases[] = {
        {true, "F", "11101"}, {true, "G", "11110"}, {true, "P", "01100"},
        {true, "M", "01100"}, {true, "<cloud>", "11000"}, {false, "L", "11100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        const QString key = QLatin1String(c.Key);
        frame->SelectNode(c.Cloud, key == QLatin1String("<cloud>") ? CloudRootID : key);
        EXPECT_EQ(enabled(), QLatin1String(c.Enabled));
    }
    // Without selection the four node commands are off, the others keep
    // their state.
    frame->SelectNode(true, "P");
    // Refreshing on P switches New folder off, and that is the state the first zero below keeps.
    // The other four zeros come from having no node.
    enabled();
    frame->tvFolder->setCurrentIndex(QModelIndex());
    EXPECT_EQ(enabled(), QStringLiteral("00000"));
}

TEST_F(FolderTree, MoveUpAndDownSwapWithTheNeighbourAndDoNothingAtTheEnds)
{
    SeedSmall();
    auto frame = ShownTree();
    frame->SelectNode(true, "G");
    frame->brbMoveDownClick();
    // F's index followed by G's: "12" is the seeded order, so moving the last node down changed
    // nothing.
    EXPECT_EQ(Stored("F", "OrderIndex") + Stored("G", "OrderIndex"), QStringLiteral("12"));
    frame->brbMoveUpClick();
    EXPECT_EQ(Stored("F", "OrderIndex") + Stored("G", "OrderIndex"), QStringLiteral("21"));
    EXPECT_EQ(Text(Shown(*frame)), "<cloud>+(G F(P(M))) <local>(L)");
    EXPECT_EQ(frame->GetSelectedTaskID(), QStringLiteral("G"));
    // G is first by now, so a second move up must leave "21" as it is.
    frame->brbMoveUpClick();
    EXPECT_EQ(Stored("F", "OrderIndex") + Stored("G", "OrderIndex"), QStringLiteral("21"));
}

// ---------------------------------------------------------------- no node

TEST_F(FolderTree, CommandsWithoutANodeOrWhoseRowIsGoneDoNothing)
{
    SeedSmall();
    // With both accounts hidden the tree has no node at all, not even a root, so nothing can be
    // selected.
    Center->SetCloudAccountHide(true);
    Center->SetLocalAccountHide(true);
    auto frame = ShownTree();
    const QString before = Snapshot() + Snapshot(false);
    // The commands are kept in a list because it runs three times: on the empty tree, on P and on
    // G. They are called directly, past the enabling of the actions.
    const std::function<void()> commands[] = {
        [&] { frame->brbNewFolderClick(); },   [&] { frame->brbNewProjectClick(); },
        [&] { frame->brbNewMeetingClick(); },  [&] { frame->brbOpenClick(); },
        [&] { frame->brbRenameClick(); },      [&] { frame->brbDeleteClick(); },
        [&] { frame->brbMoveUpClick(); },      [&] { frame->brbMoveDownClick(); },
        [&] { frame->brbFullExpandClick(); },  [&] { frame->brbFullCollapseClick(); },
        [&] { frame->EnterKey(Qt::NoModifier); },
        [&] { frame->EnterKey(Qt::ControlModifier); },
    };
    for (const auto& command : commands)
        command();
    EXPECT_EQ(Snapshot() + Snapshot(false), before);
    EXPECT_TRUE(Boxes().Asked.isEmpty());

    // Rows written away behind the model's back (a merge writes without
    // announcing): the nodes stay until the next load, and no command may
    // write them back alive.
    Center->SetCloudAccountHide(false);
    Center->SetLocalAccountHide(false);
    frame->GenerateTreeView(true, QString());
    // The two ways a row can be gone: P is no longer in the table, while G is still there but
    // marked as recycled.
    Db().SQLExce(QStringLiteral("DELETE FROM Task WHERE TaskID = 'P'"));
    Db().SQLExce(QStringLiteral("UPDATE Task SET DeleteFlag = 1 WHERE TaskID = 'G'"));
    // Taken after both statements, so any row the commands bring back or change shows as a
    // difference.
    const QString gone = Snapshot();
    bool opened = false;
    FolderTreeHooks().OpenRecord = [&](std::unique_ptr<TFormMgrTaskEdit>) { opened = true; };
    for (const char* key : {"P", "G"}) {
        SCOPED_TRACE(key);
        frame->SelectNode(true, QLatin1String(key));
        for (const auto& command : commands)
            command();
        // The list starts a rename without typing anything. Here a text is committed if an editor
        // opens at all; either way nothing may reach storage.
        frame->brbRenameClick();
        if (auto* editor = qobject_cast<QLineEdit*>(frame->FDelegate->Editor())) {
            editor->setText(QStringLiteral("back"));
            frame->EndEdit();
        }
        // A folder may be dropped into a folder, so for G the rules on kinds do not stop this and
        // the state of its row has to. P is already under F.
        frame->DropOnNode(frame->tvFolder, frame->NodeOf(true, "F"), nullptr);
    }
    // Cleared because the lambda refers to a local variable of this test.
    FolderTreeHooks().OpenRecord = nullptr;
    EXPECT_FALSE(opened);
    EXPECT_TRUE(Boxes().Asked.isEmpty());
    EXPECT_EQ(Snapshot(), gone);
}

// ---------------------------------------------------------------- drawing

TEST_F(FolderTree, NodesAreDrawnByStatusWithTheDefaultRootBold)
{
    SeedKind("F", gtdFolder);
    SeedKind("OK", gtdProject, {}, {{"Status", tstDoing}});
    SeedKind("LATE", gtdProject, {}, {{"Status", tstDoing}, {"EndDT", Seconds(DayAt(-1))}});
    // The same past end as LATE, but completed: being finished must win over being late, in the
    // colour as well as the strike-out.
    SeedKind("DONE", gtdMeeting, {}, {{"Status", tstCompleted}, {"EndDT", Seconds(DayAt(-1))}});
    Folders().LoadFolderProject(true);
    auto frame = ShownTree();
    // The expected colours come from the installed set, so the test holds whichever colours that
    // set contains.
    const TTaskRowColors colors = TTaskRowColors::Installed();
    // Asks the delegate for the style it would draw with, so no pixels need comparing.
    const auto style = [&](bool cloud, const QString& key) { return frame->FDelegate->StyleOf(frame->NodeOf(cloud, key)); };

    EXPECT_TRUE(style(true, CloudRootID).font.bold());
    EXPECT_FALSE(style(false, LocalRootID).font.bold());
    EXPECT_EQ(style(true, CloudRootID).text, LoadResString(LanguageCtr_DataMgr::sdxCloudAccount));
    EXPECT_EQ(style(true, "OK").palette.color(QPalette::Text), TTaskRowStyle::ColorOf(colors.Doing));
    EXPECT_EQ(style(true, "LATE").palette.color(QPalette::Text), TTaskRowStyle::ColorOf(colors.OutTime));
    EXPECT_TRUE(style(true, "DONE").font.strikeOut());
    EXPECT_EQ(style(true, "DONE").palette.color(QPalette::Text), TTaskRowStyle::ColorOf(colors.Complete));
    EXPECT_FALSE(style(true, "F").font.strikeOut());
}

} // namespace
