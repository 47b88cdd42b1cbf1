/*
 * Loads one contact's tasks and keeps that list current when links or rows change. LoadContactTask
 * sets the scope that SyncTaskContacts later tests, so link changes are ignored until a first load
 * has run.
 */
#include "contacts/store/DataMgr.ContactTask.h"

#include "contacts/store/SQLite.ContactTask.h"
#include "core/SQLite.Base.h"
#include "tasks/store/EveryKind.h"

TDataMgrContactTask::TDataMgrContactTask()
{
    FGTDTypeSet = EveryKind;
    FLeavingRowsDropped = true;
    FDragListsWhole = true;
}

std::unique_ptr<TDataMgrBase> TDataMgrContactTask::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrContactTask>();
}

void TDataMgrContactTask::LoadContactTask(bool cloudAccount, const QString& contactID)
{
    FCloudAccount = cloudAccount;
    FContactID = contactID;
    FLoadedOnce = true;
    LoadRemembered({{cloudAccount, TSQLiteContactTask::SelectContactTask(contactID)}});
}

void TDataMgrContactTask::SyncTaskContacts(bool cloudAccount, const QString& taskID, const QSet<QString>& contactIDs)
{
    // A change for the other account, or for contacts other than the loaded one, cannot alter this
    // list.
    if (!FLoadedOnce || cloudAccount != FCloudAccount || !contactIDs.contains(FContactID))
        return;
    React([this, cloudAccount, taskID] { Reconcile(cloudAccount, {taskID}); });
}

void TDataMgrContactTask::DoBeforePost()
{
    TDataMgrTaskBase::DoBeforePost();
    // The write comes before the stamps below, so a write that throws leaves them unset.
    WriteThrough();
    // The row shows the stamps the write gave it, as a fresh load would.
    FUpdateDT->SetAsDateTime(SecondsToDateTime(TSQLiteBase::GetNowSeconds()));
    FClientModify->SetAsBoolean(true);
}
