#pragma once
// TDataMgrContactTask: the tasks of one contact (its contact records and
// the tasks a live link names it in), of the contact's account, behind the
// task pane of the contact workspace. Made and released through the data
// centre (GetDataMgrContactTask / ReleaseDataMgrContactTask), which tells
// it of every task change while it is registered.
//
// - A task view (TDataMgrTaskBase) whose scope is its load: a saved, moved
//   or batch-announced task is held afterwards exactly when a fresh load
//   would hold it (of the contact's account, live, the contact's record or
//   linked to it live), whatever its kind; a new task linked to another
//   contact never joins.
// - Link saves announce nothing through the fan-out: the task-contact model
//   tells each registered model which contacts a task gained and lost
//   (SyncTaskContacts), and a model whose contact is among them brings
//   that task's row to what a fresh load holds.
// - A row posted from the grid is written through as a task edit (status
//   coupling included) and announced to every other model.
//
// Main thread only; needs the data centre connected.
#include "tasks/store/DataMgr.TaskBase.h"

#include <QSet>

class TDataMgrCenter;

class TDataMgrContactTask : public TDataMgrTaskBase {
public:
    TDataMgrContactTask();

    // The data centre's ContactTaskFactory.
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);

    void LoadContactTask(bool cloudAccount, const QString& contactID);
    bool CloudAccount() const { return FCloudAccount; }
    const QString& ContactID() const { return FContactID; }

    // The live links of the task changed for these contacts of the account.
    void SyncTaskContacts(bool cloudAccount, const QString& taskID, const QSet<QString>& contactIDs);

protected:
    void DoBeforePost() override;

private:
    bool FCloudAccount = false;
    QString FContactID;
    bool FLoadedOnce = false;
};
