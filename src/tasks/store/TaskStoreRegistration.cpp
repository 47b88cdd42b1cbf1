#include "tasks/store/TaskStoreRegistration.h"

#include "core/CloudSyncClean.h"
#include "core/DataMgr.Center.h"
#include "tasks/store/DataMgr.Calendar.h"
#include "tasks/store/DataMgr.Day.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/DataMgr.Inbox.h"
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
#include "tasks/store/InboxKnowledgeJournal.h"
#include "tasks/store/SQLite.InboxCirculate.h"
#include "tasks/store/SQLite.Task.h"

void RegisterTaskStore()
{
    TDataMgrCenterHooks& center = DataMgrCenterHooks();
    RegisterCloudSyncClean(csCleanTask, [](TCloudSyncCleanDatabases& d) {
        TSQLiteTask(&d.Task).CleanTask(&d.Attachment, /*uploadedOnly=*/true, d.CandidatesOf(QStringLiteral("Task")));
    });
    center.CorrectTaskOrderIndex = [](TDMSQLite& taskDatabase) { TSQLiteTask(&taskDatabase).CorrectOrderIndex(); };
    // Inbox items a kill left between their documents and their removal
    // are completed at every start, before anything shows them.
    center.FinishInterruptedWrites.push_back([](TDataMgrCenter& dataCenter, bool cloudAccount) {
        TInboxKnowledgeJournal::FinishAccount(dataCenter, cloudAccount);
    });
    center.ProjectPath = [](TDataMgrCenter& centre, bool cloudAccount, const QString& taskID) {
        auto* folders = centre.DataMgr<TDataMgrFolderProject>(dmFolderProject);
        return folders ? folders->GetProjectPath(cloudAccount, taskID) : QString();
    };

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
    // The inbox, read again after a restore like the views above.
    TDataMgrCenter::RegisterManagerFactory(dmInbox, &TDataMgrInbox::Factory);
    TDataMgrCenter::RegisterReload([](TDataMgrCenter& center) {
        if (auto* inbox = center.DataMgr<TDataMgrInbox>(dmInbox))
            inbox->Reload();
    });
    // The today, tomorrow and time-range quadrants and the calendar.
    TDataMgrCenter::RegisterManagerFactory(dmToday, &TDataMgrToday::Factory);
    TDataMgrCenter::RegisterManagerFactory(dmTomorrow, &TDataMgrTomorrow::Factory);
    TDataMgrCenter::RegisterManagerFactory(dmTimeRoundQuadrant, &TDataMgrTimeRoundQuadrant::Factory);
    TDataMgrCenter::RegisterManagerFactory(dmCalendar, &TDataMgrCalendar::Factory);
    // After a restore each loaded one is read again (a reload of its own
    // each, so that one failing does not keep the others from it).
    for (TDataMgrSlot slot : {dmToday, dmTomorrow, dmTimeRoundQuadrant}) {
        TDataMgrCenter::RegisterReload([slot](TDataMgrCenter& center) {
            if (auto* day = center.DataMgr<TDataMgrDay>(slot))
                day->Reload();
        });
    }
    TDataMgrCenter::RegisterReload([](TDataMgrCenter& center) {
        if (auto* calendar = center.DataMgr<TDataMgrCalendar>(dmCalendar))
            calendar->Reload();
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

    // Generated items are committed by the pass; every view hears of a
    // rule's items as one batch with no owner, and takes in the new rows of
    // its kinds (a buffer read back from the database would be announced as
    // an edit, which adds no row to a view that lacks it).
    InboxCirculateHooks().AnnounceItems = [](bool cloudAccount, const QStringList& taskIDs) {
        TDataMgrCenter* dataCenter = DataMgrCenter();
        if (!dataCenter || taskIDs.isEmpty())
            return;
        TSQLiteTask task(dataCenter->GetDMSQLite(cloudAccount));
        task.LoadTask(taskIDs);
        TDataMgrTaskBase batch;
        batch.CreateMemData(false);
        batch.AppendSQLiteTask(task, AccountRootID(cloudAccount), cloudAccount);
        dataCenter->NotifySyncUpdateTaskBase(nullptr, &batch);
    };
}
