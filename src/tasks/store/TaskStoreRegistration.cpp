#include "tasks/store/TaskStoreRegistration.h"

#include "core/DataMgr.Center.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/DataMgr.InboxCirculate.h"
#include "tasks/store/DataMgr.NextAction.h"
#include "tasks/store/DataMgr.Notandum.h"
#include "tasks/store/DataMgr.PreRemindMinute.h"
#include "tasks/store/DataMgr.ProjectCache.h"
#include "tasks/store/DataMgr.ProjectWBS.h"
#include "tasks/store/DataMgr.Remind.h"
#include "tasks/store/DataMgr.RemindEngine.h"
#include "tasks/store/DataMgr.TaskTreeState.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/store/SQLite.InboxCirculate.h"
#include "tasks/store/SQLite.Task.h"

void RegisterTaskStore()
{
    TDataMgrCenterHooks& center = DataMgrCenterHooks();
    center.CorrectTaskOrderIndex = [](TDMSQLite& taskDatabase) { TSQLiteTask(&taskDatabase).CorrectOrderIndex(); };

    TDataMgrCenter::RegisterManagerFactory(dmFolderProject, &TDataMgrFolderProject::Factory);
    TDataMgrCenter::RegisterManagerFactory(dmNextAction, &TDataMgrNextAction::Factory);
    TDataMgrCenter::RegisterManagerFactory(dmFolderProjectTree, &TDataMgrFolderProjectTree::Factory);
    TDataMgrCenter::RegisterManagerFactory(dmProjectWBSTree, &TDataMgrProjectWBSTree::Factory);
    // After a restore the folders and the next actions are read again, so
    // that no row of the replaced files is shown or written back.
    TDataMgrCenter::RegisterReload([](TDataMgrCenter& center) {
        if (auto* folders = center.DataMgr<TDataMgrFolderProject>(dmFolderProject))
            folders->Reload();
        if (auto* nextActions = center.DataMgr<TDataMgrNextAction>(dmNextAction))
            nextActions->Reload();
    });
    // The work breakdown, the project cache and the notes. After a restore
    // the cache is read again (every open view recomputes its project
    // subjects from it), then the two lists run their last load again.
    TDataMgrCenter::RegisterManagerFactory(dmProjectWBS, &TDataMgrProjectWBS::Factory);
    TDataMgrCenter::RegisterManagerFactory(dmProjectCache, &TDataMgrProjectCache::Factory);
    TDataMgrCenter::RegisterManagerFactory(dmNotandum, &TDataMgrNotandum::Factory);
    TDataMgrCenter::RegisterReload([](TDataMgrCenter& center) {
        if (auto* cache = center.DataMgr<TDataMgrProjectCache>(dmProjectCache))
            cache->Load();
        if (auto* wbs = center.DataMgr<TDataMgrProjectWBS>(dmProjectWBS))
            wbs->Reload();
        if (auto* notes = center.DataMgr<TDataMgrNotandum>(dmNotandum))
            notes->Reload();
    });
    TDataMgrCenter::RegisterManagerFactory(dmRemind, TDataMgrRemind::Factory());
    TDataMgrCenter::RegisterManagerFactory(dmRemindEngine, TDataMgrRemindEngine::Factory());
    TDataMgrCenter::RegisterManagerFactory(dmPreRemindMinute, TDataMgrPreRemindMinute::Factory());
    TDataMgrInboxCirculate::Register();

    // A recurring template is edited through a task edit buffer filled from
    // the list's current row.
    TDataMgrInboxCirculate::SetTaskEditFactory(
        [](const TDataMgrInboxCirculate& list, TEditFormState state) -> std::unique_ptr<TDataMgrBase> {
            auto edit = std::make_unique<TFormMgrTaskEdit>();
            edit->GetTaskEdit(&list, state);
            return edit;
        });

    // Generated items are committed by the pass; every view hears of each
    // one as of a task saved with no owner.
    InboxCirculateHooks().AnnounceItems = [](bool cloudAccount, const QStringList& taskIDs) {
        TDataMgrCenter* dataCenter = DataMgrCenter();
        if (!dataCenter)
            return;
        for (const QString& taskID : taskIDs) {
            TFormMgrTaskEdit edit;
            if (edit.GetTaskEdit(cloudAccount, taskID))
                dataCenter->NotifySyncUpdateTask(nullptr, &edit);
        }
    };
}
