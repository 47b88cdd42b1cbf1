// The base of the tree models: rows posted by the bound grid written
// through at once (a row without a key becomes a new task), creation and
// drag moves applied here and announced to the others, reactions that never
// write, rows whose kind leaves the set leaving the model, and the timing
// lines of the log.
#include "TaskViewFixture.h"
#include "TreeTestSupport.h"

#include "core/ClientDataChange.h"
#include "platform/MemDataModel.h"
#include "tasks/store/DataMgr.TaskTree.h"
#include "tasks/store/FormMgr.TaskDrag.h"

#include <stdexcept>

using namespace TaskViewFixture;
using namespace TreeTestSupport;

namespace {

// A work-breakdown-like tree model: every live row of its kinds of one
// account.
class TTestTree : public TDataMgrTaskTree {
public:
    // The set chosen here serves Load, which hands it to its select. The reactions are tested
    // against it too: a row whose kind falls outside it has to leave the model.
    TTestTree() { FGTDTypeSet = GTDTypesProjectWBS; }
    void Load(bool cloudAccount) { LoadSelects({{cloudAccount, TTaskSelect(FGTDTypeSet)}}); }
    // Makes every post of the dataset fail while set.
    void FailPosts(bool on)
    {
        // The hook is added on the first call and stays for the life of the dataset's use here.
        // Later calls only flip FFail, so switching on and off repeatedly never stacks up several
        // hooks.
        if (!FFailHook)
            FFailHook = FMemData->AddHook(TMemDataEvent::BeforePost, [this](TMemData&) {
                // Read at every post rather than when the hook is added, so FailPosts(false) takes
                // effect at once.
                if (FFail)
                    throw std::runtime_error("injected failure");
            });
        FFail = on;
    }
    bool CalendarNew() const { return FCalendarNew; }

private:
    // Zero means that no hook has been added yet.
    THookId FFailHook = 0;
    bool FFail = false;
};

class TaskTreeModel : public TViewTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        // Tree() asks the center for dmProjectWBS as a TTestTree, so the factory has to build that
        // very type under that kind.
        hooks.Factories[dmProjectWBS] = [](TDataMgrCenter&) { return std::make_unique<TTestTree>(); };
    }
    TTestTree& Tree() { return *Center->DataMgr<TTestTree>(dmProjectWBS); }
    TTestView& Next() { return View(dmNextAction); }
    // Reads the row as the model holds it in memory. Tests set it against Stored, which reads the
    // table, to see that both moved together.
    QVariant Cell(const QString& taskID, const char* column, bool cloudAccount = true)
    {
        return CellOf(Tree(), cloudAccount, taskID, column);
    }

    // Counts row updates from this call on, one for each row even where one statement changes
    // several. Inserts and deletes are not counted. Temp tables and triggers belong to one
    // connection, so only writes made through this connection show up, and a second call on it
    // would fail because the table already exists.
    void CountWrites()
    {
        Db().SQLiteConnection().ExecScript(
            QStringLiteral("CREATE TEMP TABLE Writes(TaskID); "
                           "CREATE TEMP TRIGGER CountWrites AFTER UPDATE ON main.Task "
                           "BEGIN INSERT INTO Writes VALUES (NEW.TaskID); END;"));
    }
    // The total since CountWrites, not since the last call: nothing empties the table, so a test
    // compares growing numbers.
    int Writes()
    {
        int n = 0;
        Db().SQLStream(QStringLiteral("SELECT COUNT(*) FROM temp.Writes"), {},
                       [&n](Platform::TSqlStatement& st) { n = int(st.ColumnInt64(0)); });
        return n;
    }

    // Keeps the order of the entries, which is the order the rows take at their new place. Every
    // entry belongs to the cloud account, so this does not serve for local moves.
    TDragTaskList Drag(std::initializer_list<std::pair<const char*, TGTDType>> entries)
    {
        TDragTaskList list;
        for (const auto& [key, kind] : entries) {
            TDragTask& t = list.Add();
            t.TaskID = QLatin1String(key);
            t.GTDType = kind;
            t.CloudAccount = true;
        }
        return list;
    }
};

// ---------------------------------------------------------------- write-through

TEST_F(TaskTreeModel, ARowTypedInWithoutAKeyBecomesANewTaskOfItsAccount)
{
    Seed(QStringLiteral("P"), {{"GTDType", gtdProject}});
    Tree().Load(false);
    Next().Load(false);
    TakeLog();

    // FTaskID is left unset on purpose: the missing key is what makes the post create a task
    // instead of updating one.
    TMemData& data = *Tree().MemData();
    data.Append();
    Tree().FSubject->SetAsString(QStringLiteral("typed"));
    Tree().FGTDType->SetAsInteger(gtdTask);
    // Decides which database receives the row. The checks below find the key in the local one and
    // no such row in the cloud one.
    Tree().FCloudAccount->SetAsBoolean(false);
    // The model names the root by a key of its own, while the table stores a top-level task with a
    // null parent. The write has to translate one into the other.
    Tree().FParentID->SetAsString(LocalRootID);
    data.Post();

    // The post has filled in the key on the current row. 36 characters is the length of a GUID
    // with its hyphens and without braces.
    const QString key = Tree().FTaskID->AsString();
    EXPECT_EQ(key.size(), 36);
    EXPECT_FALSE(Tree().CalendarNew());
    EXPECT_EQ(Stored(key, "Subject", false), QStringLiteral("typed"));
    EXPECT_EQ(Stored(key, "ParentID", false), QStringLiteral("<null>"));
    EXPECT_EQ(Stored(key, "Subject", true), QStringLiteral("<none>"));
    EXPECT_TRUE(Tree().LocateTask(false, key));
    EXPECT_TRUE(Next().HoldsTask(false, key)) << "the others hear of it";
    EXPECT_TRUE(TakeLog().contains(QStringLiteral("next SyncUpdateTask ") + key));
}

TEST_F(TaskTreeModel, AGridEditIsWrittenAtOnceAndAnotherWindowsChangeIsNeverWrittenAgain)
{
    Seed(QStringLiteral("T"));
    Seed(QStringLiteral("U"));
    Tree().Load(true);
    Next().Load(true);
    CountWrites();
    TMemDataModel model(Tree().MemData());
    // Finds the index anew by key on each use, so it stays right even if an edit or a reaction has
    // shifted the rows.
    const auto cell = [&](const char* key, const char* column) {
        return model.IndexOfBookmark(Tree().BookmarkOfTask(true, QLatin1String(key)),
                                     model.ColumnOfField(QLatin1String(column)));
    };

    ASSERT_TRUE(model.setData(cell("T", "Status"), 2));
    EXPECT_EQ(Stored("T", "Status"), QStringLiteral("2"));
    EXPECT_EQ(Cell("T", "CompletedPercent").toInt(), 1) << "the base's coupling ran first";
    EXPECT_EQ(Next().Cell(true, "T", "Status").toInt(), 2);
    // The row written twice: the status the user set, then the start and
    // rate its coupling fills as the program's.
    EXPECT_EQ(Writes(), 2);

    // The count goes from 2 to 3. If the tree wrote back the change it hears of, the trigger would
    // have counted a further update.
    SaveChanged("T", [](auto& e) { e.FSubject->SetAsString("from an editor"); });
    EXPECT_EQ(Cell("T", "Subject").toString(), QStringLiteral("from an editor"));
    EXPECT_EQ(Writes(), 3) << "the editor's write alone";

    // A refused write has to undo the edit in memory as well: setData reports false and the cell
    // shows the old subject, so the grid never displays a value the table lacks.
    FailUpdateOf(QStringLiteral("U"));
    const QString before = Snapshot();
    EXPECT_FALSE(model.setData(cell("U", "Subject"), QStringLiteral("lost")));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Cell("U", "Subject").toString(), QStringLiteral("U"));
    // A failure in the middle of a post must not leave the model with its handlers detached.
    EXPECT_TRUE(Tree().HandlersAttached());
}

// ---------------------------------------------------------------- creation and moves

TEST_F(TaskTreeModel, NewTasksAndDragMovesAreWrittenAnnouncedAndAppliedHere)
{
    Seed(QStringLiteral("P"), {{"GTDType", gtdProject}});
    Seed(QStringLiteral("A"), {{"ParentID", "P"}, {"OrderIndex", 1}});
    Seed(QStringLiteral("B"), {{"ParentID", "P"}, {"OrderIndex", 2}});
    Seed(QStringLiteral("Q"), {{"GTDType", gtdProject}, {"OrderIndex", 2}});
    Seed(QStringLiteral("I"), {{"GTDType", gtdInbox}, {"ParentID", "Q"}, {"OrderIndex", 1}});
    Seed(QStringLiteral("C"), {{"ParentID", "Q"}, {"OrderIndex", 2}});
    Tree().Load(true);
    Next().Load(true);
    TakeLog();

    // P's children stand at 1 and 2, so the new one gets 3. The joined text reads parent P, order
    // 3, project type 2.
    const QString last = Tree().NewToAddChild(true, "P", gtdTask);
    EXPECT_EQ(Stored(last, "ParentID") + Stored(last, "OrderIndex") + Stored(last, "ProjectType"),
              QStringLiteral("P32"));
    EXPECT_EQ(Cell(last, "OrderIndex").toInt(), 3);
    EXPECT_TRUE(Next().HoldsTask(true, last));

    // The new row takes A's place at 1 and the siblings move up by one: A from 1 to 2, B from 2 to
    // 3, and the task added above from 3 to 4.
    const QString first = Tree().NewToInsertBefore(true, "A", "P", 1, gtdDelegation);
    EXPECT_EQ(Stored(first, "OrderIndex") + Stored("A", "OrderIndex") + Stored("B", "OrderIndex"),
              QStringLiteral("123"));
    EXPECT_EQ(Cell(first, "GTDType").toInt(), gtdDelegation);
    EXPECT_EQ(Cell("A", "OrderIndex").toInt(), 2);
    EXPECT_EQ(Next().Cell(true, "B", "OrderIndex").toInt(), 3);

    // The list starts with a kind the model does not hold (an inbox item):
    // the rows after it move all the same.
    TDragTaskList list = Drag({{"I", gtdInbox}, {"A", gtdTask}});
    Tree().MoveToAddChild(true, "P", list);
    EXPECT_EQ(Stored("A", "ParentID") + Stored("A", "OrderIndex"), QStringLiteral("P6"));
    EXPECT_EQ(Cell("A", "OrderIndex").toInt(), 6);

    list = Drag({{"B", gtdTask}});
    // The index passed is 1, though C stands at 2. B takes 1 and C moves up by one to 3: rows are
    // shifted, not renumbered, so a gap may remain.
    Tree().MoveToInsertBefore(true, "C", "Q", 1, list);
    EXPECT_EQ(Stored("B", "ParentID") + Stored("B", "OrderIndex") + Stored("C", "OrderIndex"),
              QStringLiteral("Q13"));
    EXPECT_EQ(Cell("B", "ParentID").toString() + Cell("C", "OrderIndex").toString(), QStringLiteral("Q3"));
    const QStringList log = TakeLog();
    for (const char* heard : {"next SyncUpdateTask ", "next SyncUpdateNewToInsertBefore P ",
                              "next SyncUpdateMoveToAddChild P I,A", "next SyncUpdateMoveToInsertBefore Q B/C"})
        EXPECT_EQ(log.filter(QLatin1String(heard)).size(), 1) << heard;
}

// A row made to be typed into (in front of B, or as P's last child) and
// discarded goes as if it had never been made: the table is as it was
// byte for byte, the siblings its making moved too, and every model
// holds them where they were. When a synchronisation began since (on the
// cloud account: it may have read the row) or a sibling was written
// since, it is removed for good instead, and the rest stays as it is.
TEST_F(TaskTreeModel, ARowMadeToBeTypedIntoAndDiscardedLeavesNoTrace)
{
    // Meanwhile runs between making the row and discarding it, and is empty where nothing happens.
    // TakenBack tells whether the discard should restore the table or only mark the row as
    // deleted.
    struct TCase {
        const char* Name;
        bool Cloud;
        bool InFront;
        std::function<void()> Meanwhile;
        bool TakenBack;
    };
    const std::vector<TCase> cases{
        {"in front of B", true, true, {}, true},
        {"as the last child", true, false, {}, true},
        {"in front of B, local", false, true, {}, true},
        {"a synchronisation began", true, true, [] { NoteUploadBegun(); }, false},
        {"a synchronisation began, local", false, true, [] { NoteUploadBegun(); }, true},
        {"a sibling written since", true, true,
         [this] { Db().SQLExce(QStringLiteral("UPDATE Task SET Subject = 'c' WHERE TaskID = 'C'")); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from the same rows in its own account. The models are loaded again
        // below, because this statement goes past them.
        Db(c.Cloud).SQLExce(QStringLiteral("DELETE FROM Task"));
        Seed(QStringLiteral("P"), {{"GTDType", gtdProject}}, c.Cloud);
        Seed(QStringLiteral("A"), {{"ParentID", "P"}, {"OrderIndex", 1}}, c.Cloud);
        // A deleted row between A and B keeps its order index, and the snapshot has to find it
        // untouched as well.
        Seed(QStringLiteral("X"), {{"ParentID", "P"}, {"OrderIndex", 2}, {"DeleteFlag", 2}}, c.Cloud);
        Seed(QStringLiteral("B"), {{"ParentID", "P"}, {"OrderIndex", 3}}, c.Cloud);
        // C carries ClientModify 1 beforehand, so taking the row back must restore the value that
        // was there, not just reset it.
        Seed(QStringLiteral("C"), {{"ParentID", "P"}, {"OrderIndex", 4}, {"ClientModify", 1}}, c.Cloud);
        Tree().Load(c.Cloud);
        Next().Load(c.Cloud);
        const QString before = Snapshot(c.Cloud);
        const QString made = c.InFront ? Tree().NewToInsertBefore(c.Cloud, "B", "P", 3, gtdTask)
                                       : Tree().NewToAddChild(c.Cloud, "P", gtdTask);
        // Without this the later check that the other model no longer holds the row would prove
        // nothing.
        ASSERT_TRUE(Next().HoldsTask(c.Cloud, made));
        if (c.Meanwhile)
            c.Meanwhile();
        Tree().DiscardTypedRow(c.Cloud, made);
        EXPECT_FALSE(Tree().HoldsTask(c.Cloud, made));
        EXPECT_FALSE(Next().HoldsTask(c.Cloud, made));
        if (c.TakenBack) {
            EXPECT_EQ(Snapshot(c.Cloud), before);
            EXPECT_EQ(Stored(made, "TaskID", c.Cloud), QStringLiteral("<none>"));
        } else {
            // The row stays in the table, marked. The siblings keep the places its making gave
            // them: B from 3 to 4, C from 4 to 5. These numbers hold for rows made in front of B,
            // so a case with a last child that is not taken back would need others.
            EXPECT_EQ(Stored(made, "DeleteFlag", c.Cloud), QStringLiteral("2"));
            EXPECT_EQ(Stored("B", "OrderIndex", c.Cloud) + Stored("C", "OrderIndex", c.Cloud), QStringLiteral("45"));
        }
        // Every model holds the siblings where the table has them.
        for (const char* key : {"B", "C"}) {
            EXPECT_EQ(CellOf(Tree(), c.Cloud, key, "OrderIndex").toString(), Stored(key, "OrderIndex", c.Cloud)) << key;
            EXPECT_EQ(Next().Cell(c.Cloud, key, "OrderIndex").toString(), Stored(key, "OrderIndex", c.Cloud)) << key;
        }
    }
}

// The chain is P, A, B. A move that closed a loop would cut the branch off from the root, so it
// has to throw before anything is written, applied or announced.
TEST_F(TaskTreeModel, ANodeIsNeverMovedBelowItselfOrItsDescendants)
{
    Seed(QStringLiteral("P"), {{"GTDType", gtdProject}});
    Seed(QStringLiteral("A"), {{"ParentID", "P"}});
    Seed(QStringLiteral("B"), {{"ParentID", "A"}});
    Tree().Load(true);
    Next().Load(true);
    const QString stored = Snapshot();
    const QStringList held = HeldKeysOf(Tree());
    const QString parentOfA = Cell("A", "ParentID").toString();
    TakeLog();

    const std::pair<const char*, std::function<void()>> cases[] = {
        {"onto itself",
         [&] {
             TDragTaskList list = Drag({{"P", gtdProject}});
             Tree().MoveToAddChild(true, "P", list);
         }},
        {"onto a grandchild",
         [&] {
             TDragTaskList list = Drag({{"P", gtdProject}});
             Tree().MoveToAddChild(true, "B", list);
         }},
        {"in front of its own child",
         [&] {
             // Here the new parent is the dragged row itself: going in front of B means becoming a
             // child of A.
             TDragTaskList list = Drag({{"A", gtdTask}});
             Tree().MoveToInsertBefore(true, "B", "A", 1, list);
         }},
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        EXPECT_ANY_THROW(act());
        EXPECT_EQ(Snapshot(), stored);
        EXPECT_EQ(HeldKeysOf(Tree()), held);
        EXPECT_EQ(Cell("A", "ParentID").toString(), parentOfA);
        EXPECT_TRUE(TakeLog().isEmpty());
    }
}

// ---------------------------------------------------------------- reactions

// The model used to keep such rows with their new kind or flag.
TEST_F(TaskTreeModel, ARowWhoseKindLeavesTheSetOrThatIsDeletedLeavesTheModel)
{
    Seed(QStringLiteral("T"));
    Seed(QStringLiteral("U"));
    Seed(QStringLiteral("V"));
    Seed(QStringLiteral("W"));
    Tree().Load(true);

    SaveChanged("T", [](auto& e) { e.FGTDType->SetAsInteger(gtdInbox); });
    EXPECT_FALSE(Tree().HoldsTask(true, "T"));
    SaveChanged("U", [](auto& e) { e.FDeleteFlag->SetAsInteger(1); });
    EXPECT_FALSE(Tree().HoldsTask(true, "U"));

    // Direct SQL announces nothing, so the tree still holds V and W until the batch below tells it
    // of their new state.
    Db().SQLExce(QStringLiteral("UPDATE Task SET GTDType = 9 WHERE TaskID = 'V'"));
    Db().SQLExce(QStringLiteral("UPDATE Task SET DeleteFlag = 1 WHERE TaskID = 'W'"));
    Seed(QStringLiteral("X"), {{"DeleteFlag", 1}});
    TSQLiteTask task(&Db());
    task.LoadTask(QStringList{"V", "W", "X"});
    TDataMgrTaskBase batch;
    batch.AppendSQLiteTask(task, CloudRootID, true);
    Center->NotifySyncUpdateTaskBase(nullptr, &batch);
    // T and U left through single saves, V and W through the batch, and X was never let in.
    EXPECT_EQ(HeldKeysOf(Tree()), QStringList()) << "nor is a deleted row of the batch added";

    // A task of another kind that the model never held changes nothing.
    SaveChanged("T", [](auto& e) { e.FSubject->SetAsString("still an inbox item"); });
    EXPECT_FALSE(Tree().HoldsTask(true, "T"));
}

TEST_F(TaskTreeModel, TheReactionsToASavedTaskAndToABatchLogTheirTime)
{
    Seed(QStringLiteral("T"));
    Seed(QStringLiteral("I"), {{"GTDType", gtdInbox}});
    const QString task = QStringLiteral("Task Tree, Sync Update Task");
    const QString base = QStringLiteral("Task Tree, Sync Update Task Base");

    SaveChanged("T", [](auto& e) { e.FSubject->SetAsString("before the first load"); });
    EXPECT_EQ(CountTimed(LogMessages(), task), 0) << "a closed model applies nothing";

    Tree().Load(true);
    SaveChanged("T", [](auto& e) { e.FSubject->SetAsString("a"); });
    // The second save concerns a kind outside the set and writes no line, so the count below is 1
    // after two saves.
    SaveChanged("I", [](auto& e) { e.FSubject->SetAsString("b"); });
    TDataMgrTaskBase batch;
    TSQLiteTask query(&Db());
    query.LoadTask(QStringList{"T"});
    batch.AppendSQLiteTask(query, CloudRootID, true);
    Center->NotifySyncUpdateTaskBase(nullptr, &batch);
    QStringList messages = LogMessages();
    EXPECT_EQ(CountTimed(messages, task), 1) << "the inbox item is no change of this model";
    EXPECT_EQ(CountTimed(messages, base), 1);

    // A reaction that fails still writes its line before the error goes on.
    Tree().FailPosts(true);
    // The reactions are called directly here, so that their exceptions arrive in the test itself.
    TFormMgrTaskEdit edit;
    ASSERT_TRUE(edit.GetTaskEdit(true, "T"));
    EXPECT_ANY_THROW(Tree().SyncUpdateTask(&edit));
    EXPECT_ANY_THROW(Tree().SyncUpdateTaskBase(&batch));
    Tree().FailPosts(false);
    messages = LogMessages();
    // The messages add up over the test: one line from the successful reaction and one from the
    // failed one.
    EXPECT_EQ(CountTimed(messages, task), 2);
    EXPECT_EQ(CountTimed(messages, base), 2);
    // The failed post must not leave the dataset in an open edit, or the next reaction would start
    // from a half-changed row.
    EXPECT_EQ(Tree().MemData()->State(), dsBrowse);
    EXPECT_TRUE(Tree().HandlersAttached());
}

} // namespace
