// The project cache: the subject of the nearest folder, project or meeting
// at or above a parent, in both accounts, through tasks and around cycles;
// a load that replaces; and the views that show it following renames,
// moves and kind changes announced through the real fan-out, at any depth,
// also while they post, after a restore and with 100,000 rows.
#include "TaskViewFixture.h"
#include "TreeTestSupport.h"

#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/DataMgr.NextAction.h"
#include "tasks/store/DataMgr.Notandum.h"
#include "tasks/store/DataMgr.ProjectCache.h"
#include "tasks/store/DataMgr.ProjectWBS.h"
#include "tasks/store/TaskStoreRegistration.h"

#include <QCoreApplication>

using namespace TaskViewFixture;
using namespace TreeTestSupport;

namespace {

class ProjectCache : public TViewTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        hooks.Factories[dmProjectCache] = &TDataMgrProjectCache::Factory;
        hooks.Factories[dmNextAction] = &TDataMgrNextAction::Factory;
        hooks.Factories[dmProjectWBS] = &TDataMgrProjectWBS::Factory;
        hooks.Factories[dmFolderProject] = &TDataMgrFolderProject::Factory;
    }

    TDataMgrProjectCache& Cache() { return *Center->DataMgr<TDataMgrProjectCache>(dmProjectCache); }
    TDataMgrNextAction& Next() { return *Center->DataMgr<TDataMgrNextAction>(dmNextAction); }
    TDataMgrProjectWBS& Wbs() { return *Center->DataMgr<TDataMgrProjectWBS>(dmProjectWBS); }
    TDataMgrFolderProject& Folders() { return *Center->DataMgr<TDataMgrFolderProject>(dmFolderProject); }

    QString Shown(const QString& taskID, bool cloudAccount = true)
    {
        return CellOf(Next(), cloudAccount, taskID, "ProjectSubject").toString();
    }

    void SaveChanged(const QString& taskID, const std::function<void(TFormMgrTaskEdit&)>& change)
    {
        TFormMgrTaskEdit edit;
        ASSERT_TRUE(edit.GetTaskEdit(true, taskID));
        edit.EditCache();
        change(edit);
        edit.PostCache();
        edit.SaveTaskEdit(nullptr);
    }

    // Folders "Plans" (F) and "Archive" (G); project "Launch" (P) in F with
    // a chain of ten tasks L1 .. L10 below it; project "Other" (Q) in G.
    void SeedChain()
    {
        Seed("F", {{"GTDType", gtdFolder}, {"Subject", "Plans"}});
        Seed("G", {{"GTDType", gtdFolder}, {"Subject", "Archive"}});
        Seed("P", {{"GTDType", gtdProject}, {"Subject", "Launch"}, {"ParentID", "F"}});
        Seed("Q", {{"GTDType", gtdProject}, {"Subject", "Other"}, {"ParentID", "G"}});
        QString parent = QStringLiteral("P");
        for (int level = 1; level <= 10; ++level) {
            const QString key = QStringLiteral("L%1").arg(level);
            Seed(key, {{"ParentID", parent}});
            parent = key;
        }
    }

    // The project each task of the chain shows, "L1=Launch ...".
    std::string ChainShown()
    {
        QStringList shown;
        for (int level = 1; level <= 10; ++level) {
            const QString key = QStringLiteral("L%1").arg(level);
            shown << key + QLatin1Char('=') + Shown(key);
        }
        return Text(shown.join(QLatin1Char(' ')));
    }

    TDragTaskList KeyOnly(const char* key)
    {
        TDragTaskList list;
        TDragTask& t = list.Add();
        t.TaskID = QLatin1String(key);
        t.GTDType = gtdTask;
        t.CloudAccount = true;
        return list;
    }
};

TEST_F(ProjectCache, TheNearestFolderProjectOrMeetingAtOrAboveAParent)
{
    Seed("F", {{"GTDType", gtdFolder}, {"Subject", "Folder"}});
    Seed("P", {{"GTDType", gtdProject}, {"Subject", "Project"}, {"ParentID", "F"}});
    Seed("T", {{"ParentID", "P"}});
    Seed("U", {{"ParentID", "T"}});
    Seed("M", {{"GTDType", gtdMeeting}, {"Subject", "Meeting"}, {"ParentID", "U"}});
    Seed("I", {{"GTDType", gtdInbox}});
    Seed("J", {{"ParentID", "I"}});
    Seed("D", {{"GTDType", gtdProject}, {"Subject", "Binned"}, {"DeleteFlag", 1}});
    Seed("S", {{"ParentID", "S"}});
    Seed("C1", {{"ParentID", "C2"}});
    Seed("C2", {{"ParentID", "C1"}});
    Seed("C3", {{"ParentID", "C1"}});
    Seed("K1", {{"ParentID", "K2"}});
    Seed("K2", {{"GTDType", gtdProject}, {"Subject", "Ring"}, {"ParentID", "K1"}});
    Seed("P", {{"GTDType", gtdFolder}, {"Subject", "Local folder"}}, false);
    Seed("LT", {{"ParentID", "P"}}, false);
    Cache().Load();

    const struct {
        bool Cloud;
        const char* Parent;
        const char* Subject;
    } cases[] = {
        {true, "P", "Project"},     // the project itself
        {true, "T", "Project"},     // a task between
        {true, "U", "Project"},     // two tasks between
        {true, "M", "Meeting"},     // a meeting counts
        {true, "F", "Folder"},      // and a folder
        {true, "J", ""},            // an inbox item does not
        {true, "D", "Binned"},      // deleted rows are kept
        {true, "", ""},             // the top level
        {true, "{CloudRootID}", ""},
        {true, "nowhere", ""},      // an unknown key
        {true, "S", ""},            // its own parent
        {true, "C3", ""},           // into a cycle of tasks
        {true, "K1", "Ring"},       // a cycle through a project
        {false, "LT", "Local folder"},
        {false, "T", ""},           // the accounts are apart
    };
    for (const auto& c : cases) {
        const QString parent = QLatin1String(c.Parent) == QLatin1String("{CloudRootID}") ? CloudRootID
                                                                                          : QLatin1String(c.Parent);
        EXPECT_EQ(Cache().GetProjectSubject(c.Cloud, parent), QLatin1String(c.Subject)) << c.Parent;
    }
    EXPECT_EQ(Cache().Count(), 16);
}

// A second load replaces the first: no record of the first run hides what
// the databases hold now (a restore loads again).
TEST_F(ProjectCache, ALoadReplacesWhatTheCacheHeld)
{
    Seed("P", {{"GTDType", gtdProject}, {"Subject", "Before"}});
    Seed("T", {{"ParentID", "P"}});
    Cache().Load();
    Db().SQLExce(QStringLiteral("UPDATE Task SET Subject = 'After' WHERE TaskID = 'P'"));
    Seed("N", {{"ParentID", "T"}}, false);
    Cache().Load();
    EXPECT_EQ(Cache().Count(), 3);
    EXPECT_EQ(Cache().GetProjectSubject(true, "T"), QStringLiteral("After"));
    TTaskCacheEntry entry;
    ASSERT_TRUE(Cache().GetTask(false, "N", entry));
    EXPECT_EQ(entry.ParentID, QStringLiteral("T"));
    EXPECT_FALSE(Cache().GetTask(true, "N", entry));
}

// A task ten levels below its project shows the project's current name and
// place after a rename, a move of the project, a drag of a task in the
// middle of the chain, a drag of the project whose list entry names only
// its key, and a task in the chain becoming a project.
TEST_F(ProjectCache, ViewsFollowRenamesAndMovesAtAnyDepth)
{
    SeedChain();
    Cache().Load();
    Next().LoadTask(true);
    Wbs().LoadTask(true);
    const std::string launch = "L1=Launch L2=Launch L3=Launch L4=Launch L5=Launch L6=Launch L7=Launch L8=Launch "
                               "L9=Launch L10=Launch";
    EXPECT_EQ(ChainShown(), launch);
    EXPECT_EQ(Folders().GetProjectPath(true, "L10"), QStringLiteral("Plans/Launch/"));

    SaveChanged("P", [](TFormMgrTaskEdit& e) { e.FSubject->SetAsString("Launched"); });
    EXPECT_EQ(ChainShown(), "L1=Launched L2=Launched L3=Launched L4=Launched L5=Launched L6=Launched L7=Launched "
                            "L8=Launched L9=Launched L10=Launched");
    EXPECT_EQ(Folders().GetProjectPath(true, "L10"), QStringLiteral("Plans/Launched/"));

    SaveChanged("P", [](TFormMgrTaskEdit& e) { e.FParentID->SetAsString("G"); });
    EXPECT_EQ(Shown("L10"), QStringLiteral("Launched"));
    EXPECT_EQ(Folders().GetProjectPath(true, "L10"), QStringLiteral("Archive/Launched/"));

    TDragTaskList middle = KeyOnly("L5");
    Wbs().MoveToAddChild(true, "Q", middle);
    EXPECT_EQ(ChainShown(), "L1=Launched L2=Launched L3=Launched L4=Launched L5=Other L6=Other L7=Other L8=Other "
                            "L9=Other L10=Other");
    EXPECT_EQ(Folders().GetProjectPath(true, "L10"), QStringLiteral("Archive/Other/"));

    TDragTaskList project = KeyOnly("P");
    Wbs().MoveToAddChild(true, "F", project);
    EXPECT_EQ(Shown("L4"), QStringLiteral("Launched"));
    EXPECT_EQ(Cache().GetProjectSubject(true, "P"), QStringLiteral("Launched"));
    EXPECT_EQ(Folders().GetProjectPath(true, "L4"), QStringLiteral("Plans/Launched/"));

    // L7 and the tasks above it up to Q become projects and leave the list;
    // the tasks below show the nearest of them.
    Next().TaskToProject(true, "L7");
    EXPECT_EQ(ChainShown(), "L1=Launched L2=Launched L3=Launched L4=Launched L5=<absent> L6=<absent> L7=<absent> "
                            "L8=L7 L9=L7 L10=L7");
    // L5 and its sub-tree become tasks again: all of them are in Q.
    Next().ProjectMeetingToTask(true, "L5");
    EXPECT_EQ(ChainShown(), "L1=Launched L2=Launched L3=Launched L4=Launched L5=Other L6=Other L7=Other L8=Other "
                            "L9=Other L10=Other");
}

// Synchronised data may hold a cycle of parents; neither a load nor an
// announcement that closes a cycle runs on.
TEST_F(ProjectCache, CyclesOfParentsNeverHang)
{
    SeedChain();
    Seed("A", {{"ParentID", "B"}});
    Seed("B", {{"ParentID", "A"}});
    Seed("X", {{"ParentID", "A"}});
    Cache().Load();
    Next().LoadTask(true);
    EXPECT_EQ(Shown("X"), QString());
    EXPECT_EQ(Shown("A"), QString());

    // The project hung below its own last task: the ring holds a project.
    Cache().UpdateHash(true, "P", "L10", "Launch", gtdProject);
    Cache().EndUpdateHash();
    EXPECT_EQ(Shown("L10"), QStringLiteral("Launch"));
    // Then it becomes a task: the ring holds none.
    Cache().UpdateHash(true, "P", "L10", "Launch", gtdTask);
    Cache().EndUpdateHash();
    EXPECT_EQ(ChainShown(), "L1= L2= L3= L4= L5= L6= L7= L8= L9= L10=");
    EXPECT_EQ(Cache().GetProjectSubject(true, "L4"), QString());
    EXPECT_EQ(Cache().GetProjectSubject(true, "F"), QStringLiteral("Plans"));
}

// A change that reaches the next-action list while it posts a row of its
// own is applied once the list is free.
TEST_F(ProjectCache, ARenameAnnouncedWhileTheListPostsIsAppliedAfterThePost)
{
    SeedChain();
    Cache().Load();
    Next().LoadTask(true);
    bool renamed = false;
    Next().MemData()->AddHook(TMemDataEvent::AfterPost, [&](TMemData&) {
        if (renamed)
            return;
        renamed = true;
        SaveChanged("P", [](TFormMgrTaskEdit& e) { e.FSubject->SetAsString("Renamed mid-post"); });
    });
    ASSERT_TRUE(Next().LocateTask(true, "L3"));
    Next().MemData()->Edit();
    Next().FRemark->SetAsString("a note");
    Next().MemData()->Post();
    ASSERT_TRUE(renamed);
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown("L3"), QStringLiteral("Renamed mid-post"));
    EXPECT_EQ(Shown("L10"), QStringLiteral("Renamed mid-post"));
    EXPECT_EQ(Stored("L3", "Remark"), QStringLiteral("a note"));
}

// After a restore the cache is read again and every list that shows a
// project follows it; the work breakdown runs its last load again.
TEST_F(ProjectCache, ARestoreReadsTheCacheAndTheListsAgain)
{
    SeedChain();
    Cache().Load();
    Next().LoadTask(true);
    Wbs().LoadTask(true, "P");
    TDataMgrCenterHooks registered;
    {
        RegisterTaskStore();
        registered.Reloads = DataMgrCenterHooks().Reloads;
    }
    // What the restored files hold: the project renamed, a new task in it.
    Db().SQLExce(QStringLiteral("UPDATE Task SET Subject = 'Restored' WHERE TaskID = 'P'"));
    Seed("R", {{"ParentID", "L2"}});
    for (const auto& reload : registered.Reloads)
        reload(*Center);
    EXPECT_EQ(Shown("L10"), QStringLiteral("Restored"));
    EXPECT_EQ(Shown("R"), QStringLiteral("Restored"));
    EXPECT_TRUE(Wbs().HoldsTask(true, "R"));
    EXPECT_EQ(CellOf(Wbs(), true, "P", "Subject").toString(), QStringLiteral("Restored"));
}

// The attachments page asks the data centre for a task's folder path; the
// program's registration answers it from the folder model.
TEST_F(ProjectCache, TheRegisteredProjectPathHookAsksTheFolderModel)
{
    SeedChain();
    Cache().Load();
    RegisterTaskStore();
    const auto hook = DataMgrCenterHooks().ProjectPath;
    ASSERT_TRUE(hook);
    EXPECT_EQ(hook(*Center, true, "L10"), QStringLiteral("Plans/Launch/"));
    EXPECT_EQ(hook(*Center, true, "no such task"), QString());
    TDataMgrCenter bare{TDataMgrCenterHooks{}};
    EXPECT_EQ(hook(bare, true, "L10"), QString()) << "no folder model: no path";
    EXPECT_EQ(bare.GetProjectPath(true, "L10"), QString()) << "no hook: no path";
}

// 100,000 tasks on one chain below a project: the list loads and a rename
// of the project reaches the last task (one step per record, no walk per
// ancestor of each row).
TEST_F(ProjectCache, AHundredThousandTasksOnOneChain)
{
    constexpr int Count = 100000;
    Seed("P", {{"GTDType", gtdProject}, {"Subject", "Deep"}});
    {
        TDMSQLiteTransaction transaction(Db());
        Platform::TSqlStatement st =
            Db().Prepare(QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, Status, ParentID, OrderIndex, "
                                        "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (?1, ?1, 6, 1, ?2, 1, 0, "
                                        "1000000, 1000000, 0)"));
        for (int i = 0; i < Count; ++i) {
            st.BindText(1, QStringLiteral("D%1").arg(i));
            st.BindText(2, i == 0 ? QStringLiteral("P") : QStringLiteral("D%1").arg(i - 1));
            st.Execute();
            st.Reset();
        }
        transaction.Commit();
    }
    Cache().Load();
    Next().LoadTask(true);
    ASSERT_EQ(Next().MemData()->RecordCount(), Count);
    EXPECT_EQ(Shown(QStringLiteral("D%1").arg(Count - 1)), QStringLiteral("Deep"));
    SaveChanged("P", [](TFormMgrTaskEdit& e) { e.FSubject->SetAsString("Deeper"); });
    EXPECT_EQ(Shown(QStringLiteral("D%1").arg(Count - 1)), QStringLiteral("Deeper"));
    EXPECT_EQ(Shown("D0"), QStringLiteral("Deeper"));
}

} // namespace

namespace {

// The program's registration puts the work breakdown, the project cache and
// the notes model into their slots.
TEST(TaskStoreRegistration, TheWorkBreakdownProjectCacheAndNotesSlotsGetTheirManagers)
{
    RegisterTaskStore();
    TDataMgrCenterHooks& hooks = DataMgrCenterHooks();
    for (const auto& [slot, check] :
         std::initializer_list<std::pair<TDataMgrSlot, std::function<bool(TDataMgrBase*)>>>{
             {dmProjectWBS, [](TDataMgrBase* m) { return dynamic_cast<TDataMgrProjectWBS*>(m) != nullptr; }},
             {dmProjectCache, [](TDataMgrBase* m) { return dynamic_cast<TDataMgrProjectCache*>(m) != nullptr; }},
             {dmNotandum, [](TDataMgrBase* m) { return dynamic_cast<TDataMgrNotandum*>(m) != nullptr; }},
         }) {
        ASSERT_TRUE(hooks.Factories[slot]) << slot;
        TDataMgrCenter center{TDataMgrCenterHooks{}};
        EXPECT_TRUE(check(hooks.Factories[slot](center).get())) << slot;
    }
}

} // namespace
