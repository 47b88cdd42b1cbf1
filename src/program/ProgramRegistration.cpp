#include "program/ProgramRegistration.h"

#include "contacts/store/ContactStoreRegistration.h"
#include "contacts/ui/ContactWindowsRegistration.h"
#include "contacts/store/DataMgr.ContactBirthdayRemind.h"
#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/store/DataMgr.ContactCategoryTree.h"
#include "contacts/ui/ContactOptionsRegistration.h"
#include "core/DataMgr.Center.h"
#include "forms/Form.MainForm.h"
#include "core/ProjectTaskOptions.h"
#include "forms/Form.SoftLoadProgress.h"
#include "forms/ProgramMain.h"
#include "knowledge/store/KnowledgeStoreRegistration.h"
#include "knowledge/ui/KnowledgeWindowsRegistration.h"
#include "tasks/store/DataMgr.Day.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/DataMgr.PreRemindMinute.h"
#include "tasks/store/DataMgr.ProjectCache.h"
#include "tasks/store/DataMgr.RemindEngine.h"
#include "tasks/store/DataMgr.TaskTreeState.h"
#include "tasks/store/Remind.ModuleLogic.h"
#include "tasks/store/SQLite.InboxCirculate.h"
#include "tasks/store/TaskStoreRegistration.h"
#include "tasks/ui/Remind.Module.h"
#include "legacy/ui/LegacyImportRegistration.h"
#include "recycle/ui/RecycleWindowsRegistration.h"
#include "sync/ui/CloudSyncRegistration.h"
#include "tasks/ui/TaskWindowsRegistration.h"

void RegisterSubsystems()
{
    // The registries keep what is added: a second call would add it twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterTaskStore();
    RegisterContactStore();
    RegisterKnowledgeStore();
    RegisterCloudSync();
    RegisterLegacyImport();

    // Recurring items are generated while loading (cloud, then local) and
    // at each new day; reminders are planned after them, likewise.
    LoadStepRegistry().Register(lspGenerateInboxCirculate, QStringLiteral("GenerateInboxCirculate"), [] {
        GenerateInboxCirculate(true);
        GenerateInboxCirculate(false);
    });
    // The kind, parent and subject of every task of both accounts: the
    // start's one walk of each task table, made before the folders are
    // loaded, so that they and the start's inbox read only their own rows
    // (TaskTableWalk).
    LoadStepRegistry().Register(
        lspLoadFolderProject, QStringLiteral("LoadProjectCache"),
        [] { DataMgrCenter()->DataMgr<TDataMgrProjectCache>(dmProjectCache)->Load(); }, -2);
    // The tasks' order indexes, repaired where two siblings share one. The
    // walk just made has seen every row's parent and order index, so the
    // repair reads nothing when there is none (the usual case); a repair
    // that writes ends the walk, and the folders then read their table.
    LoadStepRegistry().Register(lspLoadFolderProject, QStringLiteral("CorrectTaskOrderIndex"),
                                [] { DataMgrCenter()->CorrectTaskOrderIndex(); }, -1);
    // Folders, projects and meetings of both accounts; completed ones only
    // when the task options do not hide them.
    LoadStepRegistry().Register(lspLoadFolderProject, QStringLiteral("LoadFolderProject"), [] {
        DataMgrCenter()->DataMgr<TDataMgrFolderProject>(dmFolderProject)->LoadFolderProject(
            !ProjectTaskOptions().HideCompleteProject());
    });
    // The contact categories of both accounts.
    LoadStepRegistry().Register(lspLoadContactCategory, QStringLiteral("LoadContactCategory"), [] {
        DataMgrCenter()->DataMgr<TDataMgrContactCategory>(dmContactCategory)->Load();
    });
    // The expanded nodes of the folder tree, then of the work breakdown,
    // then of the contact categories.
    LoadStepRegistry().Register(
        lspLoadTreeStates, QStringLiteral("LoadFolderProjectTree"),
        [] { DataMgrCenter()->DataMgr<TDataMgrFolderProjectTree>(dmFolderProjectTree)->Load(); }, 0);
    LoadStepRegistry().Register(
        lspLoadTreeStates, QStringLiteral("LoadProjectWBSTree"),
        [] { DataMgrCenter()->DataMgr<TDataMgrProjectWBSTree>(dmProjectWBSTree)->Load(); }, 1);
    LoadStepRegistry().Register(
        lspLoadTreeStates, QStringLiteral("LoadContactCategoryTree"),
        [] { DataMgrCenter()->DataMgr<TDataMgrContactCategoryTree>(dmContactCategoryTree)->Load(); }, 2);
    // The dreams of both accounts, and the knowledge tree's expanded nodes
    // after the other three trees.
    const TKnowledgeLoadSteps knowledgeSteps = KnowledgeLoadSteps();
    LoadStepRegistry().Register(lspLoadDream, QStringLiteral("LoadDream"), knowledgeSteps.LoadDream);
    LoadStepRegistry().Register(lspLoadTreeStates, QStringLiteral("LoadKnowledgeTree"),
                                knowledgeSteps.LoadKnowledgeTree, 3);
    // The project cache once more after the tree states, unless it still
    // holds what a load would read (the usual case: nothing wrote a task
    // since its load above).
    LoadStepRegistry().Register(lspLoadProjectCache, QStringLiteral("LoadProjectCache"), [] {
        auto* cache = DataMgrCenter()->DataMgr<TDataMgrProjectCache>(dmProjectCache);
        if (!cache->Current())
            cache->Load();
    });
    LoadStepRegistry().Register(lspExecuteRemind, QStringLiteral("ExecuteRemind"), [] {
        DataMgrCenter()->DataMgr<TDataMgrRemindEngine>(dmRemindEngine)->ExecuteRemind();
    });
    LoadStepRegistry().Register(lspLoadPreRemind, QStringLiteral("LoadPreRemind"), [] {
        DataMgrCenter()->DataMgr<TDataMgrPreRemindMinute>(dmPreRemindMinute)->LoadTask();
    });
    // The day's birthdays, right after the pre-start reminders.
    LoadStepRegistry().Register(lspLoadContactBirthday, QStringLiteral("LoadContactBirthday"), [] {
        DataMgrCenter()->DataMgr<TDataMgrContactBirthdayRemind>(dmContactBirthdayRemind)->LoadContactBirthday();
    });
    ProgramHooks().MainFormHooks.push_back([](TMainFormHooks& hooks, TDataMgrCenter& center) {
        hooks.RunRemindEngine = [&center] { center.DataMgr<TDataMgrRemindEngine>(dmRemindEngine)->ExecuteRemind(); };
        hooks.GenerateRecurring = [](bool cloudAccount) { GenerateInboxCirculate(cloudAccount); };
    });
    // At a new day the today and tomorrow quadrants move to the new date.
    ProgramHooks().MainFormHooks.push_back([](TMainFormHooks& hooks, TDataMgrCenter& center) {
        hooks.MoveDayViews = [&center] { TDataMgrDay::MoveToToday(center); };
    });
    // The reminder module: its timers ask the engine, the pre-start list
    // and the day's birthdays (answered by the contact store) once a minute
    // and show the pop-ups. The editors its links open are hooked in by the
    // steps that build them.
    ProgramHooks().Modules.push_back(
        [](TFmDaymarkMain& mainForm) -> std::unique_ptr<QObject> { return std::make_unique<TDMRemind>(mainForm); });
    // The reminder editor and workspace, and the one opener of records
    // that the lists and the reminder links use.
    RegisterTaskWindows();
    // The knowledge workspace, the knowledge picker and the start-up tips.
    RegisterKnowledgeWindows();
    // The recycle bin's workspace.
    RegisterRecycleWindows();
    // The contacts workspace and the contact opener's links.
    RegisterContactWindows();
    // The contact options dialog.
    RegisterContactOptionsWindows();
}
