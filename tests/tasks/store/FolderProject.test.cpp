// The folder/project model: what it loads, where each row hangs in the tree
// (orphans and ParentID cycles under their account root), the operations
// of the folder tree written through the edit buffer, the token, the
// reactions to the fan-out and what the registered folder tree hears, the
// folder path of a task, and the model under a real tree view.
#include "TaskViewFixture.h"
#include "TreeTestSupport.h"

#include "core/TreeStateBinding.h"
#include "platform/MemDataModel.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/DataMgr.TaskTreeState.h"
#include "tasks/store/FormMgr.TaskDrag.h"

#include <QAbstractItemModelTester>
#include <QTreeView>

using namespace TaskViewFixture;
using namespace TreeTestSupport;

namespace {

// A folder tree as the model sees it: every call it receives, in the log.
class TRecordingTree : public ITaskSyncReceiver {
public:
    // The log is borrowed and must outlive this object. Passing the fixture's own log puts the
    // tree's lines in the same list as those of the other recorded views, in call order.
    explicit TRecordingTree(QStringList* log) : FLog(log) {}
    // The "tree " prefix matters: the tests pick out what this receiver heard by it, since lines
    // starting with "wbs " land in the same log.
    void SyncUpdateTask(TDataMgrBase* e) override { *FLog << "tree SyncUpdateTask " + KeysOf(e); }
    void SyncUpdateTaskBase(TDataMgrBase* b) override { *FLog << "tree SyncUpdateTaskBase " + KeysOf(b); }
    void SyncUpdateOrderIndex(TDataMgrBase* e1, TDataMgrBase* e2) override
    {
        *FLog << "tree SyncUpdateOrderIndex " + KeysOf(e1) + QLatin1Char(',') + KeysOf(e2);
    }
    // The bool is left out of the line, so an expectation on this log cannot tell calls apart that
    // differ only in it.
    void SyncUpdateMoveToAddChild(bool, const QString& parentID, const TDragTaskList& list) override
    {
        *FLog << "tree SyncUpdateMoveToAddChild " + parentID + QLatin1Char(' ') + Keys(list);
    }
    // The dragged keys stand before the slash, the siblings that had to make room after it. M1
    // dropped in front of M2 under G, where T also moves up, reads "G M1/T,M2".
    void SyncUpdateMoveToInsertBefore(bool, const QString& parentID, const TDragTaskList& drag,
                                      const TDragTaskList& effect) override
    {
        *FLog << "tree SyncUpdateMoveToInsertBefore " + parentID + QLatin1Char(' ') + Keys(drag) + QLatin1Char('/') +
                     Keys(effect);
    }
    void SyncUpdateNewToInsertBefore(bool, const QString& parentID, TDataMgrBase* e,
                                     const TDragTaskList& effect) override
    {
        *FLog << "tree SyncUpdateNewToInsertBefore " + parentID + QLatin1Char(' ') + KeysOf(e) + QLatin1Char('/') +
                     Keys(effect);
    }
    // The first key is the node the deletion started from; the list repeats it along with
    // everything removed below it, as in "G G,M1,M2,T,NP".
    void SyncDeleteTask(bool, const QString& taskID, const QStringList& taskIDs) override
    {
        *FLog << "tree SyncDeleteTask " + taskID + QLatin1Char(' ') + taskIDs.join(QLatin1Char(','));
    }

private:
    QStringList* FLog;
};

// Runs the folder model inside the fixture's data manager center, next to the work breakdown view.
// One test can thus check the database, the model's rows and what the other side was told about
// the same change.
class FolderProject : public TViewTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        // The center creates the model from this factory, which is why Folders() can ask the
        // center for it instead of building one.
        hooks.Factories[dmFolderProject] = &TDataMgrFolderProject::Factory;
    }

    TDataMgrFolderProject& Folders() { return *Center->DataMgr<TDataMgrFolderProject>(dmFolderProject); }

    // A cell of a row the folder model holds; "<absent>" when it holds none.
    QVariant Cell(bool cloudAccount, const QString& taskID, const char* column)
    {
        // The lookup needs the account as well as the key, because the same key can exist in both
        // accounts; several tests seed "F" or "A" twice.
        const int slot = Folders().SlotOfTask(cloudAccount, taskID);
        // A marker text instead of an empty value: an absent row then fails a comparison visibly
        // and cannot pass for a row whose cell is empty.
        if (slot == TMemData::NoSlot)
            return QStringLiteral("<absent>");
        const TMemData& data = *Folders().MemData();
        return data.SlotValue(slot, data.FieldByName(QLatin1String(column))->Index());
    }
    QStringList HeldKeys()
    {
        QStringList keys;
        const TMemData& data = *Folders().MemData();
        // Walks the rows as stored, not as a tree, so the account roots come out too; a caller
        // that wants only real nodes has to skip them.
        for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot))
            keys << data.SlotValue(slot, Folders().FTaskID->Index()).toString();
        return keys;
    }
    TTestView& Wbs() { return View(dmProjectWBS); }

    // A folder (kind 1) of the cloud account unless told otherwise.
    void SeedKind(const QString& taskID, int kind, const QString& parentID = {}, QVariantMap values = {},
                  bool cloudAccount = true)
    {
        // The kind argument wins over a "GTDType" already present in the values.
        values.insert(QStringLiteral("GTDType"), kind);
        // An empty parent leaves the column out altogether. To store an empty string instead, a
        // caller puts "ParentID" in the values itself, as the load test does for LP.
        if (!parentID.isEmpty())
            values.insert(QStringLiteral("ParentID"), parentID);
        Seed(taskID, values, cloudAccount);
    }

    // The model's tree, siblings in key order.
    std::string Tree()
    {
        // A fresh model over the same rows for each call, so the text shows what the rows say now
        // and not what an attached model has kept up with.
        TMemDataModel model(Folders().MemData());
        model.SetParentKeyFields(TDataMgrFolderProject::TreeParentKeyFields());
        model.sort(0);
        return Text(ModelText(model));
    }

    // Saves a buffer read from the database after a change, announced with
    // no owner.
    void SaveChanged(const QString& taskID, const std::function<void(TFormMgrTaskEdit&)>& change,
                     bool cloudAccount = true)
    {
        TFormMgrTaskEdit edit;
        // ASSERT_TRUE leaves only this helper. If the row cannot be read the test is marked as
        // failed, but the caller goes on with nothing saved or announced.
        ASSERT_TRUE(edit.GetTaskEdit(cloudAccount, taskID));
        // Field changes belong between EditCache and PostCache; the save comes after the post.
        edit.EditCache();
        change(edit);
        edit.PostCache();
        edit.SaveTaskEdit(nullptr);
    }

    // A batch of the rows of the account's database with these keys,
    // announced to every model.
    void AnnounceBatch(const QStringList& taskIDs, bool cloudAccount = true)
    {
        // The rows are read straight from the database, so a change made by plain SQL reaches the
        // models this way without passing through an edit buffer.
        TSQLiteTask task(&Db(cloudAccount));
        task.LoadTask(taskIDs);
        TDataMgrTaskBase batch;
        batch.AppendSQLiteTask(task, AccountRootID(cloudAccount), cloudAccount);
        Center->NotifySyncUpdateTaskBase(nullptr, &batch);
    }

    // Entries are for the cloud account only, and the key doubles as the subject. A drag in the
    // local account would need its own entry.
    TDragTask Entry(const QString& taskID, TGTDType kind)
    {
        TDragTask t;
        t.TaskID = taskID;
        t.GTDType = kind;
        t.CloudAccount = true;
        t.Subject = taskID;
        return t;
    }
};

// ---------------------------------------------------------------- loads

TEST_F(FolderProject, LoadingKeepsTheLiveFoldersProjectsAndMeetingsOfBothAccountsUnderTheirRoots)
{
    // "F" is seeded in both accounts, so a load that matched rows by key alone would merge the
    // two.
    SeedKind("F", gtdFolder);
    SeedKind("FC", gtdFolder, {}, {{"Status", tstCompleted}});
    SeedKind("P", gtdProject, "F", {{"Status", tstDoing}});
    SeedKind("PC", gtdProject, "F", {{"Status", tstCompleted}});
    // A cancelled project counts as completed here: PX is missing from the first expected tree and
    // present in the second.
    SeedKind("PX", gtdProject, {}, {{"Status", tstCancel}});
    SeedKind("M", gtdMeeting, "P");
    SeedKind("MC", gtdMeeting, "P", {{"Status", tstCompleted}});
    // A plain task stays out of both trees, even though its parent P is loaded.
    SeedKind("T", gtdTask, "P");
    // D and DR carry the delete flags 1 and 2. Neither value may show up, not even when completed
    // rows are loaded.
    SeedKind("D", gtdFolder, {}, {{"DeleteFlag", 1}});
    SeedKind("DR", gtdProject, "F", {{"DeleteFlag", 2}});
    SeedKind("F", gtdFolder, {}, {}, false);
    SeedKind("LP", gtdProject, {}, {{"ParentID", ""}}, false);

    const struct {
        bool LoadCompleted;
        const char* Tree;
    } cases[] = {
        {false, "<local>(F LP) <cloud>(F(P(M)))"},
        {true, "<local>(F LP) <cloud>(F(P(M MC) PC) FC PX)"},
    };
    // Two loads follow and each raises the token by one, hence the plus two below. A holder of an
    // older token can tell that the rows were reloaded.
    const qint32 token = Folders().ModifyToken();
    for (const auto& c : cases) {
        // The second load runs over the rows of the first, so it also shows that reloading
        // replaces them: F, P and M appear once, not twice.
        SCOPED_TRACE(c.LoadCompleted);
        Folders().LoadFolderProject(c.LoadCompleted);
        EXPECT_EQ(Tree(), c.Tree);
    }
    EXPECT_EQ(Folders().ModifyToken(), token + 2);

    // Top-level rows carry their root as parent, whether stored NULL or
    // empty; the roots are rows of their own with the account's name.
    EXPECT_EQ(Cell(true, "F", "ParentID").toString(), CloudRootID);
    EXPECT_EQ(Cell(false, "LP", "ParentID").toString(), LocalRootID);
    QString subject;
    EXPECT_TRUE(Folders().GetSubject(true, CloudRootID, subject));
    EXPECT_EQ(subject, TDataMgrCenter::GetAccountName(true));
    // A root has no tree parent, which is what puts it at the top level of the tree.
    EXPECT_EQ(Cell(false, LocalRootID, "TreeParentID").toString(), QString());
}

TEST_F(FolderProject, RowsWhoseParentIsNotHeldOrLiesOnACycleHangUnderTheirAccountRoot)
{
    SeedKind("F", gtdFolder);
    SeedKind("P", gtdProject, "F");
    SeedKind("PC", gtdProject, {}, {{"Status", tstCompleted}});
    SeedKind("Q", gtdFolder, "PC");        // its project is not loaded
    SeedKind("T", gtdTask, "F");
    SeedKind("R", gtdProject, "T");        // under a task
    SeedKind("A", gtdFolder, "B");         // A and B: a cycle
    SeedKind("B", gtdFolder, "A");
    SeedKind("C", gtdProject, "A");        // below the cycle
    SeedKind("S", gtdFolder, "S");         // its own parent
    SeedKind("F", gtdFolder, {}, {}, false);
    SeedKind("A", gtdFolder, "F", {}, false); // same key, other account: no cycle

    TMemDataModel model(Folders().MemData());
    model.SetParentKeyFields(TDataMgrFolderProject::TreeParentKeyFields());
    // The tester runs in warning mode and reports problems as messages instead of stopping the
    // program. The log gathers them, and the check at the end of the test turns them into a
    // failure.
    TModelTestLog log;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);

    // The load happens with the model and its tester already attached, so the notifications of the
    // load are checked as well as its result.
    Folders().LoadFolderProject(false);
    model.sort(0);
    // Only the rows on the cycle itself go to the root. C points at A, which is held, so it stays
    // below A. R goes to the root because its parent T is a task, and Q because PC is completed
    // and not loaded.
    EXPECT_EQ(Text(ModelText(model)), "<local>(F(A)) <cloud>(A(C) B F(P) Q R S)");
    Folders().LoadFolderProject(true);
    // With completed rows loaded PC is held, so Q moves from the root to its real parent. The rest
    // of the tree is unchanged.
    EXPECT_EQ(Text(ModelText(model)), "<local>(F(A)) <cloud>(A(C) B F(P) PC(Q) R S)");
    // ParentID stays what the database says.
    EXPECT_EQ(Cell(true, "A", "ParentID").toString(), QStringLiteral("B"));
    // Two columns are at work: ParentID keeps the stored value, while the tree hangs rows by
    // TreeParentID. Writing the substitute root into ParentID would lose the real parent of a row
    // that is merely not loaded.
    EXPECT_EQ(Cell(true, "R", "ParentID").toString(), QStringLiteral("T"));
    EXPECT_TRUE(log.Messages().isEmpty()) << log.Messages().join('\n').toStdString();
}

TEST_F(FolderProject, ACycleThatSynchronisedDataBringsNeverHangsTheTree)
{
    // Builds the chain F, A, B, C, each under the one before, so that pointing A at C closes a
    // loop of three while F stays outside it.
    SeedKind("F", gtdFolder);
    SeedKind("A", gtdFolder, "F");
    SeedKind("B", gtdProject, "A");
    SeedKind("C", gtdProject, "B");
    Folders().LoadFolderProject(true);

    TMemDataModel model(Folders().MemData());
    model.SetParentKeyFields(TDataMgrFolderProject::TreeParentKeyFields());
    model.sort(0);
    TModelTestLog log;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QTreeView view;
    view.setModel(&model);
    // A full expansion visits every level. If the model really offered a loop, this call would not
    // come to an end, and the same goes for the one after the merge.
    view.expandAll();

    // A merge wrote A under C: A, B and C now close a cycle; F keeps nothing.
    Db().SQLExce(QStringLiteral("UPDATE Task SET ParentID = 'C' WHERE TaskID = 'A'"));
    // SQL bypasses the models, so the change has to be announced. Only A is in the batch, yet B
    // and C must move too: the model has to rework the tree parents of rows that did not change
    // themselves.
    AnnounceBatch({QStringLiteral("A")});
    EXPECT_EQ(Text(ModelText(model)), "<local> <cloud>(A B C F)");
    view.expandAll();
    // From C the walk goes to B, then A, and A names C again, so it stops there. The names are put
    // together from the top down, which gives A/B/C/.
    EXPECT_EQ(Folders().GetProjectPath(true, "C"), QStringLiteral("A/B/C/"))
        << "the walk ends where it meets a row again";

    // The cycle broken again: the old shape comes back.
    Db().SQLExce(QStringLiteral("UPDATE Task SET ParentID = 'F' WHERE TaskID = 'A'"));
    AnnounceBatch({QStringLiteral("A")});
    // B and C were not announced this time either; they return under A because their stored
    // parents still say so.
    EXPECT_EQ(Text(ModelText(model)), "<local> <cloud>(F(A(B(C))))");
    EXPECT_TRUE(log.Messages().isEmpty()) << log.Messages().join('\n').toStdString();
}

// ---------------------------------------------------------------- operations

TEST_F(FolderProject, OperationsWriteThroughTheEditBufferTellTheOtherModelsAndRaiseTheToken)
{
    SeedKind("F", gtdFolder, {}, {{"OrderIndex", 1}});
    SeedKind("G", gtdFolder, {}, {{"OrderIndex", 2}});
    SeedKind("P", gtdProject, "F", {{"OrderIndex", 1}});
    SeedKind("T", gtdTask, "F", {{"OrderIndex", 2}});
    Folders().LoadFolderProject(true);
    Wbs().Load(true);
    TRecordingTree tree(&Log);
    // The tree is registered so that the loop below can prove it stays silent: for an operation of
    // the folder model itself, the registered tree must not be told.
    Folders().SetActiveFolderTreeView(&tree);
    // Empties the log, so that lines from loading do not count towards the first step.
    TakeLog();

    // The steps run in order and build on each other: the index P has in a later step comes from
    // the earlier ones.
    struct TStep {
        const char* Name;
        std::function<void()> Act;
        std::function<void()> Check;
    };
    QString added;
    const TStep steps[] = {
        {"a new project at the top level",
         [&] { added = Folders().NewFolderProject(true, gtdProject, pjtSequence, CloudRootID, 3); },
         [&] {
             EXPECT_EQ(Stored(added, "ParentID"), QStringLiteral("<null>"));
             EXPECT_EQ(Stored(added, "ProjectType"), QStringLiteral("1"));
             EXPECT_EQ(Cell(true, added, "ParentID").toString(), CloudRootID);
             EXPECT_EQ(Cell(true, added, "TreeParentID").toString(), CloudRootID);
             EXPECT_TRUE(Wbs().HoldsTask(true, added)) << "the others hear of it";
         }},
        {"renamed",
         [&] { Folders().SaveSubject(true, "P", "renamed"); },
         [&] {
             EXPECT_EQ(Stored("P", "Subject"), QStringLiteral("renamed"));
             EXPECT_EQ(Cell(true, "P", "Subject").toString(), QStringLiteral("renamed"));
             EXPECT_EQ(Wbs().Cell(true, "P", "Subject").toString(), QStringLiteral("renamed"));
         }},
        {"two siblings swap their places",
         [&] { Folders().ExchageOrderIndex(true, "F", "G"); },
         [&] {
             // The two values are joined as text: "21" means F now has 2 and G has 1, the reverse
             // of what was seeded.
             EXPECT_EQ(Stored("F", "OrderIndex") + Stored("G", "OrderIndex"), QStringLiteral("21"));
             EXPECT_EQ(Cell(true, "F", "OrderIndex").toInt(), 2);
             EXPECT_EQ(Cell(true, "G", "OrderIndex").toInt(), 1);
         }},
        {"a gap under a parent",
         [&] {
             TDragTaskList effect;
             // Opens room for 2 rows from index 1 on: P goes from 1 to 3 and T from 2 to 4. T is
             // reported as affected even though this model does not hold it.
             Folders().IncOrderIndex(true, "F", 1, 2, effect);
             EXPECT_EQ(Keys(effect), QStringLiteral("P,T"));
         },
         [&] {
             EXPECT_EQ(Stored("P", "OrderIndex"), QStringLiteral("3"));
             EXPECT_EQ(Cell(true, "P", "OrderIndex").toInt(), 3);
             // The gap is announced as an insertion without a new row, so a dash stands where the
             // key of the new row would be.
             EXPECT_TRUE(Log.contains(QStringLiteral("wbs SyncUpdateNewToInsertBefore F -/P,T")));
         }},
        {"moved under another folder",
         [&] { Folders().SetParentIDOrderIndex(true, "P", "G", 7); },
         [&] {
             // Joined again: parent G and index 7, the index exactly as passed in.
             EXPECT_EQ(Stored("P", "ParentID") + Stored("P", "OrderIndex"), QStringLiteral("G7"));
             EXPECT_EQ(Cell(true, "P", "TreeParentID").toString(), QStringLiteral("G"));
             EXPECT_EQ(Wbs().Cell(true, "P", "ParentID").toString(), QStringLiteral("G"));
         }},
        {"dragged under a folder",
         [&] {
             TDragTaskList list;
             list.Add(Entry("P", gtdProject));
             // No index is given. P goes behind the last child of F, which is T at 4 after the gap
             // step, so it gets 5.
             Folders().MoveToAddChild(true, "F", list);
         },
         [&] { EXPECT_EQ(Cell(true, "P", "TreeParentID").toString(), QStringLiteral("F")); }},
        {"dragged in front of a sibling",
         [&] {
             TDragTaskList list;
             list.Add(Entry("G", gtdFolder));
             // G takes index 1, and the siblings from there on move up by one, which takes P from
             // 5 to 6.
             Folders().MoveToInsertBefore(true, "P", "F", 1, list);
         },
         [&] {
             EXPECT_EQ(Stored("G", "ParentID") + Stored("G", "OrderIndex"), QStringLiteral("F1"));
             EXPECT_EQ(Cell(true, "P", "OrderIndex").toInt(), 6);
             EXPECT_EQ(Cell(true, "G", "TreeParentID").toString(), QStringLiteral("F"));
         }},
        {"deleted with its sub-tree",
         [&] { Folders().DeleteFolderProject(true, "F"); },
         [&] {
             // T is a task the model does not hold, yet it must be flagged with the rest of the
             // sub-tree; otherwise it would stay behind under a deleted folder.
             EXPECT_EQ(Stored("F", "DeleteFlag") + Stored("T", "DeleteFlag") + Stored("G", "DeleteFlag"),
                       QStringLiteral("111"));
             EXPECT_FALSE(Folders().HoldsTask(true, "G"));
             EXPECT_FALSE(Wbs().HoldsTask(true, "T"));
         }},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        const qint32 token = Folders().ModifyToken();
        step.Act();
        // One operation counts once, however many rows it touches. Deleting F with everything
        // below it still raises the token by one.
        EXPECT_EQ(Folders().ModifyToken(), token + 1);
        // Check has to run before TakeLog, since the gap step looks for a line in the log that
        // TakeLog empties.
        step.Check();
        for (const QString& line : TakeLog())
            EXPECT_FALSE(line.startsWith(QStringLiteral("tree "))) << "the tree called it: " << line.toStdString();
    }
    // Everything else ended up under F before F was deleted, so only the project of the first step
    // is left.
    EXPECT_EQ(Tree(), "<local> <cloud>(" + added.toStdString() + ")");
}

TEST_F(FolderProject, OperationsOnNodesTheModelDoesNotHoldWriteNothingYetRaiseTheToken)
{
    SeedKind("F", gtdFolder, {}, {{"OrderIndex", 1}});
    // PC exists in the database but is completed, and the load below leaves such rows out. It
    // stands for a row that is stored but not held.
    SeedKind("PC", gtdProject, {}, {{"Status", tstCompleted}, {"OrderIndex", 2}});
    Folders().LoadFolderProject(false);
    const QString before = Snapshot();
    // One unknown side is enough to stop a swap: F is held, but with PC or a root as partner its
    // own index stays as well.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"rename", [&] { Folders().SaveSubject(true, "PC", "x"); }},
        {"rename a root", [&] { Folders().SaveSubject(true, CloudRootID, "x"); }},
        {"swap", [&] { Folders().ExchageOrderIndex(true, "F", "PC"); }},
        {"swap with a root", [&] { Folders().ExchageOrderIndex(true, "F", CloudRootID); }},
        {"move", [&] { Folders().SetParentIDOrderIndex(true, "PC", "F", 9); }},
        {"move a root", [&] { Folders().SetParentIDOrderIndex(true, LocalRootID, "F", 9); }},
        {"delete a root", [&] { Folders().DeleteFolderProject(true, CloudRootID); }},
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        const qint32 token = Folders().ModifyToken();
        act();
        // The token goes up although nothing was written, so a raised token means that an
        // operation ran, not that a row changed.
        EXPECT_EQ(Folders().ModifyToken(), token + 1);
        EXPECT_EQ(Snapshot(), before);
    }
    EXPECT_EQ(Tree(), "<local> <cloud>(F)");
}

TEST_F(FolderProject, ANodeIsNeverMovedBelowItselfOrItsOwnDescendants)
{
    SeedKind("F", gtdFolder);
    SeedKind("P", gtdProject, "F");
    SeedKind("T", gtdTask, "P");
    // The model does not hold T, so in its tree Q hangs under the root and looks unrelated to F.
    // Refusing the move takes the stored parents, not the shown tree.
    SeedKind("Q", gtdProject, "T"); // below F through a task
    SeedKind("G", gtdFolder);
    Folders().LoadFolderProject(true);
    Wbs().Load(true);
    const QString stored = Snapshot();
    const std::string tree = Tree();
    TakeLog();

    const auto drag = [this](const char* key, TGTDType kind) {
        TDragTaskList list;
        list.Add(Entry(QLatin1String(key), kind));
        return list;
    };
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"onto itself", [&] { Folders().SetParentIDOrderIndex(true, "F", "F", 1); }},
        {"under its child", [&] { Folders().SetParentIDOrderIndex(true, "F", "P", 1); }},
        {"under a descendant below a task", [&] { Folders().SetParentIDOrderIndex(true, "F", "Q", 1); }},
        {"dragged onto its child",
         [&] {
             TDragTaskList list = drag("F", gtdFolder);
             Folders().MoveToAddChild(true, "P", list);
         }},
        {"dragged in front of a descendant's child",
         [&] {
             // The new parent is T, itself a child of P, so this would put P below its own child.
             TDragTaskList list = drag("P", gtdProject);
             Folders().MoveToInsertBefore(true, "Q", "T", 1, list);
         }},
        {"two dragged, the second onto the first's child",
         [&] {
             // G alone could go under Q, but F could not. The whole drag is refused and G stays
             // where it was, so no half of a drag is left behind.
             TDragTaskList list = drag("G", gtdFolder);
             list.Add(Entry("F", gtdFolder));
             Folders().MoveToAddChild(true, "Q", list);
         }},
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        EXPECT_ANY_THROW(act());
        // Throwing is not enough: the database, the model's tree and the other views must all be
        // as they were before the attempt.
        EXPECT_EQ(Snapshot(), stored);
        EXPECT_EQ(Tree(), tree);
        EXPECT_TRUE(TakeLog().isEmpty()) << "nothing is announced";
    }
}

// ---------------------------------------------------------------- reactions

TEST_F(FolderProject, ReactionsFollowTheFanOutAndTellTheRegisteredTree)
{
    SeedKind("F", gtdFolder, {}, {{"OrderIndex", 1}});
    SeedKind("G", gtdFolder, {}, {{"OrderIndex", 2}});
    SeedKind("M1", gtdMeeting, "F", {{"OrderIndex", 1}});
    SeedKind("M2", gtdMeeting, "F", {{"OrderIndex", 2}});
    SeedKind("T", gtdTask, "F", {{"OrderIndex", 3}});
    Folders().LoadFolderProject(true);
    Wbs().Load(true);
    TRecordingTree tree(&Log);
    Folders().SetActiveFolderTreeView(&tree);

    // Swaps through the edit buffers with no owner, as a change from outside would arrive, and not
    // through the folder model's own method, which keeps the tree silent.
    const auto swap = [](const char* a, const char* b) {
        TFormMgrTaskEdit e1, e2;
        e1.GetTaskEdit(true, QLatin1String(a));
        e2.GetTaskEdit(true, QLatin1String(b));
        TFormMgrTaskEdit::ExchageOrderIndex(e1, e2, nullptr);
    };
    struct TCase {
        const char* Name;
        std::function<void()> Act;
        // The rise of the token expected from one case: 1 when the change touches a row the model
        // holds, 0 for a plain task it does not hold.
        int TokenDelta;
        QStringList Told; // what the tree heard
        std::function<void()> Check;
    };
    // The cases share one data set and run in order. A swap of two meetings raises the token but
    // is not passed on to the tree, while a swap of two folders is.
    const TCase cases[] = {
        {"a saved folder", [&] { SaveChanged("G", [](auto& e) { e.FSubject->SetAsString("g"); }); }, 1,
         {"tree SyncUpdateTask G"},
         [&] { EXPECT_EQ(Cell(true, "G", "Subject").toString(), QStringLiteral("g")); }},
        {"a saved task", [&] { SaveChanged("T", [](auto& e) { e.FSubject->SetAsString("t"); }); }, 0, {},
         [&] { EXPECT_FALSE(Folders().HoldsTask(true, "T")); }},
        {"a saved deleted buffer of a task it does not hold",
         [&] { SaveChanged("T", [](auto& e) { e.FDeleteFlag->SetAsInteger(1); }); }, 0, {}, [] {}},
        {"a swap of two meetings", [&] { swap("M1", "M2"); }, 1, {},
         [&] { EXPECT_EQ(Cell(true, "M1", "OrderIndex").toInt(), 2); }},
        {"a swap of two folders", [&] { swap("F", "G"); }, 1, {"tree SyncUpdateOrderIndex F,G"},
         [&] { EXPECT_EQ(Cell(true, "F", "OrderIndex").toInt(), 2); }},
        {"a drag in the work breakdown, a task first",
         [&] {
             // The task comes first on purpose: the model holds M2 but not T, so judging the drag
             // by its first entry would miss the meeting.
             TDragTaskList list;
             list.Add(Entry("T", gtdTask));
             list.Add(Entry("M2", gtdMeeting));
             // The work breakdown is named as the owner of the change, so the folder model hears
             // of it as a receiver and passes it on to the tree.
             TTaskDragMoveToAddChild().MoveToAddChild(true, "G", list, &Wbs());
         },
         1, {"tree SyncUpdateMoveToAddChild G T,M2"},
         [&] { EXPECT_EQ(Cell(true, "M2", "TreeParentID").toString(), QStringLiteral("G")); }},
        {"a drag in front of a sibling",
         [&] {
             TDragTaskList list;
             list.Add(Entry("M1", gtdMeeting));
             TTaskDragMoveToInsertBefore().MoveToInsertBefore(true, "M2", "G", 1, list, &Wbs());
         },
         1, {"tree SyncUpdateMoveToInsertBefore G M1/T,M2"},
         [&] {
             EXPECT_EQ(Cell(true, "M1", "TreeParentID").toString(), QStringLiteral("G"));
             // T and M2 came to G as 1 and 2. M1 takes index 1, so T moves to 2 and M2 to 3.
             EXPECT_EQ(Cell(true, "M2", "OrderIndex").toInt(), 3);
         }},
        {"a new project in front of a sibling",
         [&] {
             TFormMgrTaskEdit e;
             e.NewTaskEdit(true, gtdProject, pjtParallel, "G", 1);
             e.EditCache();
             // A fixed key replaces the one the new buffer has, so that the expected line can name
             // the row.
             e.FTaskID->SetAsString("NP");
             e.PostCache();
             TTaskDragMoveToInsertBefore().NewToInsertBefore(true, "M1", "G", 1, e, &Wbs());
         },
         1, {"tree SyncUpdateNewToInsertBefore G NP/M1,T,M2"},
         [&] { EXPECT_EQ(Cell(true, "NP", "TreeParentID").toString(), QStringLiteral("G")); }},
        {"a batch", [&] { AnnounceBatch({QStringLiteral("F"), QStringLiteral("T")}); }, 1,
         {"tree SyncUpdateTaskBase F,T"}, [&] { EXPECT_FALSE(Folders().HoldsTask(true, "T")); }},
        {"a deletion",
         [&] {
             QStringList keys;
             // The deletion fills the list with every key it removed, tasks included, and the tree
             // is told the same list.
             TFormMgrTaskEdit::DeleteTaskEdit(true, "G", keys, &Wbs());
         },
         1, {"tree SyncDeleteTask G G,M1,M2,T,NP"},
         [&] { EXPECT_EQ(Tree(), "<local> <cloud>(F)"); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Drops what the previous case left behind, so each case is judged by its own lines.
        TakeLog();
        const qint32 token = Folders().ModifyToken();
        c.Act();
        EXPECT_EQ(Folders().ModifyToken(), token + c.TokenDelta);
        QStringList told;
        // The work breakdown writes to the same log, so only the lines of the tree are kept for
        // the comparison.
        for (const QString& line : TakeLog())
            if (line.startsWith(QStringLiteral("tree ")))
                told << line;
        EXPECT_EQ(Text(told), Text(c.Told));
        c.Check();
    }

    // No tree registered: nothing to tell, the model still follows.
    Folders().SetActiveFolderTreeView(nullptr);
    SaveChanged("F", [](auto& e) { e.FSubject->SetAsString("f"); });
    EXPECT_EQ(Cell(true, "F", "Subject").toString(), QStringLiteral("f"));
}

// The model used to keep such a row with its new kind: a rebuilt folder tree
// then showed a task as a folder.
TEST_F(FolderProject, ANodeThatBecomesAnotherKindLeavesTheModelAndTheTreeWithItsSubTree)
{
    SeedKind("F", gtdFolder);
    SeedKind("P", gtdProject, "F");
    SeedKind("T", gtdTask, "P");
    // Q is a project below P, and P is about to become a task. This shows what happens to a node
    // that loses its parent from the model but stays a valid row itself.
    SeedKind("Q", gtdProject, "P");
    SeedKind("M", gtdMeeting, "F");
    SeedKind("N", gtdTask, "M");
    Folders().LoadFolderProject(true);
    TRecordingTree tree(&Log);
    Folders().SetActiveFolderTreeView(&tree);
    TakeLog();

    // In its editor: the tree drops it with its sub-tree; the token stays.
    const qint32 token = Folders().ModifyToken();
    SaveChanged("P", [](auto& e) { e.FGTDType->SetAsInteger(gtdTask); });
    EXPECT_EQ(Folders().ModifyToken(), token);
    // The tree is told of a deletion although nothing was deleted in the database. T is in the
    // list too, because the sub-tree goes by the stored parents.
    EXPECT_TRUE(TakeLog().contains(QStringLiteral("tree SyncDeleteTask P P,T,Q")));
    EXPECT_FALSE(Folders().HoldsTask(true, "P"));
    // Q left the tree view with P's sub-tree, yet the model still holds it. Its stored parent is
    // now a task, so it hangs under the account root like any other orphan.
    EXPECT_EQ(Tree(), "<local> <cloud>(F(M) Q)") << "its sub-project waits under the root";

    // By a command: the meeting and its sub-tree become tasks in one batch.
    Folders().ProjectMeetingToTask(true, "M");
    EXPECT_FALSE(Folders().HoldsTask(true, "M"));
    EXPECT_EQ(Tree(), "<local> <cloud>(F Q)");

    // A reload agrees with what the model shows.
    const std::string shown = Tree();
    // The reload rebuilds everything from the database. A difference here would mean that the
    // step-by-step updates had drifted away from what is stored.
    Folders().LoadFolderProject(true);
    EXPECT_EQ(Tree(), shown);
}

// ---------------------------------------------------------------- path

// The path used to start from whichever row the query returned first whose
// key no other row named as parent; with a task between two projects that
// was either project, and the walk stopped at the task.
TEST_F(FolderProject, TheFolderPathWalksTheParentsByKey)
{
    SeedKind("F", gtdFolder, {}, {{"Subject", "Folder"}});
    SeedKind("P", gtdProject, "F", {{"Subject", "Plan"}});
    SeedKind("T", gtdTask, "P");
    SeedKind("T2", gtdTask, "T");
    SeedKind("Q", gtdProject, "T", {{"Subject", "Sub"}});
    SeedKind("X", gtdTask, "Q");
    // This subject consists only of characters that are dropped from a path. Nothing remains of
    // it, so Y gets an empty path and not a lone slash.
    SeedKind("BAD", gtdFolder, {}, {{"Subject", "<>?/\\:*|\""}});
    SeedKind("Y", gtdTask, "BAD");
    SeedKind("Z", gtdTask);
    // A deleted folder between W and F adds no name, but the walk goes on past it: W yields
    // "Folder/".
    SeedKind("BIN", gtdFolder, "F", {{"DeleteFlag", 1}, {"Subject", "Binned"}});
    SeedKind("W", gtdTask, "BIN");
    SeedKind("L", gtdFolder, {}, {{"Subject", "Local"}}, false);
    SeedKind("LT", gtdTask, "L", {}, false);

    // Tasks on the way add no name either: X passes Q, T, P and F and gives Folder/Plan/Sub/. A
    // project asked for by its own key is part of its path. The last case asks for a cloud key in
    // the local account and gets nothing.
    const struct {
        bool Cloud;
        const char* Task;
        const char* Path;
    } cases[] = {
        {true, "T", "Folder/Plan/"},
        {true, "T2", "Folder/Plan/"},
        {true, "X", "Folder/Plan/Sub/"},
        {true, "P", "Folder/Plan/"},
        {true, "Y", ""},
        {true, "Z", ""},
        {true, "W", "Folder/"},
        {true, "NONE", ""},
        {true, "", ""},
        {false, "LT", "Local/"},
        {false, "T", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Task);
        // The test does not load the model first, so the path has to come from the stored rows.
        EXPECT_EQ(Folders().GetProjectPath(c.Cloud, QLatin1String(c.Task)), QLatin1String(c.Path));
    }
}

TEST_F(FolderProject, CloneCopiesOneAccountAndKeepsTheRowsItHolds)
{
    SeedKind("F", gtdFolder);
    SeedKind("P", gtdProject, "F");
    SeedKind("L", gtdFolder, {}, {}, false);
    Folders().LoadFolderProject(true);

    // A model of its own, created outside the center, which gets its rows from Clone and not from
    // a load.
    TDataMgrFolderProject picker;
    const qint32 token = picker.ModifyToken();
    picker.Clone(Folders(), true);
    // The second call must not add the same rows again, yet it raises the token like the first.
    picker.Clone(Folders(), true);
    EXPECT_EQ(picker.ModifyToken(), token + 2);
    TMemDataModel model(picker.MemData());
    model.SetParentKeyFields(TDataMgrFolderProject::TreeParentKeyFields());
    model.sort(0);
    EXPECT_EQ(Text(ModelText(model)), "<cloud>(F(P))");
    // The three are the cloud root, F and P. The count would give away duplicates that the tree
    // text might hide, and local rows that should not have been copied.
    EXPECT_EQ(picker.MemData()->RecordCount(), 3);
}

// ---------------------------------------------------------------- views

TEST_F(FolderProject, TheTreeModelStaysSoundAndExpandedNodesSurviveEveryChange)
{
    SeedKind("F", gtdFolder, {}, {{"OrderIndex", 1}});
    SeedKind("P", gtdProject, "F", {{"OrderIndex", 1}});
    SeedKind("Q", gtdProject, "P", {{"OrderIndex", 1}});
    SeedKind("G", gtdFolder, {}, {{"OrderIndex", 2}});
    SeedKind("H", gtdFolder, "G", {{"OrderIndex", 1}});
    SeedKind("K", gtdFolder, "H", {{"OrderIndex", 1}});
    Folders().LoadFolderProject(true);
    Wbs().Load(true);

    TMemDataModel model(Folders().MemData());
    model.SetParentKeyFields(TDataMgrFolderProject::TreeParentKeyFields());
    model.sort(0);
    TModelTestLog log;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QTreeView view;
    view.setModel(&model);
    view.resize(400, 400);
    view.show();
    // Keeps the expanded state by account and key, apart from the view, so it can outlast a row
    // that is removed and inserted again.
    TDataMgrFolderProjectTree states(Center->LocalConfig());
    // The binding holds on to the model, the states and the view, so it is declared after them and
    // destroyed before them.
    TTreeStateBinding binding(&model, &states, TDataMgrFolderProjectTree::NodeKeys(&model),
                              [&view](const QModelIndex& index) { view.setExpanded(index, true); });
    // Both directions are needed: these connections record what the view expands or collapses, and
    // the callback above expands nodes whose stored state says so.
    QObject::connect(&view, &QTreeView::expanded, &binding, &TTreeStateBinding::NodeExpanded);
    QObject::connect(&view, &QTreeView::collapsed, &binding, &TTreeStateBinding::NodeCollapsed);
    const auto shown = [&] {
        return ModelText(model, {}, [&view](const QModelIndex& index) { return view.isExpanded(index); });
    };
    for (const auto& [cloud, key] : {std::pair{true, CloudRootID}, {false, LocalRootID}, {true, QString("F")},
                                     {true, QString("P")}, {true, QString("G")}, {true, QString("H")}})
        view.setExpanded(model.IndexOfBookmark(Folders().BookmarkOfTask(cloud, key)), true);
    // A plus marks an expanded node. Q and K are left without one, so the later steps can also
    // show that a collapsed node is not expanded by accident.
    ASSERT_EQ(Text(shown()), "<local>+ <cloud>+(F+(P+(Q)) G+(H+(K)))");

    const struct {
        const char* Name;
        std::function<void()> Act;
        const char* Shown;
    } steps[] = {
        {"inserted under an expanded node",
         [&] { Folders().NewFolderProject(true, gtdFolder, pjtParallel, "H", 2); }, nullptr},
        {"a sub-tree moved to the other account",
         [&] {
             QStringList keys;
             // Deleting only sets a flag, so the rows can still be read below and copied. The list
             // returns G and everything under it, including the folder added in the step before.
             TFormMgrTaskEdit::DeleteTaskEdit(true, "G", keys, nullptr);
             for (const QString& key : keys) {
                 TFormMgrTaskEdit copy;
                 ASSERT_TRUE(copy.GetTaskEdit(true, key));
                 copy.EditCache();
                 // Changing the account and clearing the delete flag turns the buffer into a live
                 // row of the local database under the same key.
                 copy.FCloudAccount->SetAsBoolean(false);
                 copy.FDeleteFlag->SetAsInteger(0);
                 copy.PostCache();
                 int status = 0;
                 copy.SaveTaskEdit(status);
             }
             // The copies are announced together once all are saved, so the model gets the whole
             // sub-tree in one batch.
             AnnounceBatch(keys, false);
         },
         nullptr},
        {"re-parented into the other branch", [&] { Folders().SetParentIDOrderIndex(true, "Q", "F", 5); }, nullptr},
        {"dragged under a collapsed node",
         [&] {
             TDragTaskList list;
             list.Add(Entry("P", gtdProject));
             // P is expanded and lands inside the collapsed Q. Its own state must survive although
             // the view does not show it at that moment.
             Folders().MoveToAddChild(true, "Q", list);
         },
         nullptr},
        {"removed", [&] { Folders().DeleteFolderProject(true, "Q"); }, nullptr},
    };
    // States stored for the local keys of the moved sub-tree before it
    // arrives: the binding expands them as they appear.
    states.SetExpanded(false, "G", true);
    // H needs its own entry, as the states are kept per account: being expanded in the cloud
    // account says nothing about the local one.
    states.SetExpanded(false, "H", true);
    const QStringList expected = {
        // The new folder hangs under H, H stays expanded.
        "<local>+ <cloud>+(F+(P+(Q)) G+(H+(~ K)))",
        // G, H and the new folder now live in the local account.
        "<local>+(G+(H+(~ K))) <cloud>+(F+(P+(Q)))",
        // Q moved from P to F; P keeps its expansion though it has no child.
        "<local>+(G+(H+(~ K))) <cloud>+(F+(P+ Q))",
        // P under Q, which was never expanded.
        "<local>+(G+(H+(~ K))) <cloud>+(F+(Q(P+)))",
        "<local>+(G+(H+(~ K))) <cloud>+(F+)",
    };
    // Step and expectation are paired by position, and each expected tree includes the effects of
    // all the steps before it.
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].Name);
        steps[i].Act();
        // The text is built and its siblings are ordered before the key is replaced, so the "~"
        // keeps the place of the real key.
        QString text = shown();
        // The new folder's key is a GUID.
        for (const QString& key : HeldKeys())
            if (key.size() == 36 && !IsAccountRootID(key))
                text.replace(key, QStringLiteral("~"));
        EXPECT_EQ(Text(text), Text(expected[int(i)]));
    }
    // Checked once at the end, so it covers the moves, insertions and removals of all the steps.
    EXPECT_TRUE(log.Messages().isEmpty()) << log.Messages().join('\n').toStdString();
}

} // namespace
