#pragma once
// TDataMgrInboxCirculate: the recurring-template list of the inbox
// workspace. Each row joins a live template (a Task row of kind 9) with its
// rule and the rule's readable description; rows of both accounts may
// stand side by side, told apart by CloudAccount and looked up by the key
// "1-" + TaskID (cloud) or "0-" + TaskID (local).
//
// - LoadInboxCirculate replaces every row by the templates of one account;
//   a new template of the other account stays out of the list (it holds
//   the account last loaded, as a fresh load would).
// - Changes arrive through the change fan-out (SyncUpdateInboxCirculate,
//   SyncDeleteInboxCirculate); the list ignores them while it is not
//   loaded. It does not touch a database for them.
// - The generator moves LastCirculateDate on its own; it tells the list
//   through UpdateLastCirculateDate, so that an editor filled from the list
//   starts from the rule's real position.
// - A template without a parent shows the account root as its ParentID.
// - StartDT and EndDT are the times of day of the items, on the empty date
//   1899-12-30 (negative seconds): kept as stored, NULL alone is no time.
//   Every other date reads as none when not after 1970.
// - The before-post handler DoBeforePost is detached during loads and
//   synchronised changes and attached again afterwards, also after an
//   exception.
//
// The template's task edit buffer belongs to the task views' unit; the
// list makes it through TaskEditFactory (unset: GetTaskEdit gives the rule
// buffer alone). A synchronised change takes the buffers' save state from
// the rule buffer: the template editor always makes the two in one state.
//
// Main thread only.
#include "core/Common.HashBookmark.h"
#include "core/DataMgr.Base.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.SyncReceiver.h"
#include "tasks/store/DataMgr.TaskDefine.h"
#include "tasks/store/TaskCirculateRule.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class TFormMgrTaskCirculateEdit;
class TSQLiteInboxCirculate;
class TDataMgrCenter;

class TDataMgrInboxCirculate : public TDataMgrBase, public IInboxCirculateSyncReceiver {
public:
    // Makes the template's task edit buffer from the list's current row in
    // the given state (the task edit buffer's GetTaskEdit of the list).
    using TTaskEditFactory =
        std::function<std::unique_ptr<TDataMgrBase>(const TDataMgrInboxCirculate& list, TEditFormState state)>;
    static void SetTaskEditFactory(TTaskEditFactory factory);

    // Registers the list for the data centre's slot dmInboxCirculate.
    static void Register();

    TDataMgrInboxCirculate();
    ~TDataMgrInboxCirculate() override;

    // The live templates of the account (from the data centre's task
    // database of that account, or the one given).
    void LoadInboxCirculate(bool cloudAccount);
    void LoadInboxCirculate(bool cloudAccount, TDMSQLite& taskDatabase);

    static QString GetHashKey(bool cloudAccount, const QString& taskID);
    // Makes the template's row current; false for a key the list does not
    // hold (or whose row is gone).
    bool LocateTask(bool cloudAccount, const QString& taskID);
    // Both edit buffers of a template, in state efsEdit; false, and both
    // left unset, when the list does not hold it.
    bool GetTaskEdit(bool cloudAccount, const QString& taskID, std::unique_ptr<TDataMgrBase>& taskEdit,
                     std::unique_ptr<TFormMgrTaskCirculateEdit>& taskCirculateEdit);

    // IInboxCirculateSyncReceiver
    void SyncUpdateInboxCirculate(TDataMgrBase* taskEdit, TDataMgrBase* taskCirculateEdit) override;
    void SyncDeleteInboxCirculate(bool cloudAccount, const QString& taskID) override;

    // The generator moved the rule's LastCirculateDate.
    void UpdateLastCirculateDate(bool cloudAccount, const QString& taskID, const QDateTime& lastCirculateDate);

    // The rule of the current row (without the weekly marks, which the list
    // does not hold).
    TTaskCirculateRule CurrentRule() const;
    static QString GetDescription(const TTaskCirculateRule& rule) { return rule.Description(); }

protected:
    void CreateFields() override;
    virtual void DoBeforePost(TMemData& data);

private:
    void AppendSQLite(TSQLiteInboxCirculate& query, const QString& rootID, bool cloudAccount);
    void AssignFromSQLite(TSQLiteInboxCirculate& query, bool cloudAccount);
    void AssignFromEdit(TDataMgrBase& taskEdit, TFormMgrTaskCirculateEdit& taskCirculateEdit);
    void AddHash();
    void RemoveHash(bool cloudAccount, const QString& taskID);
    void DetachBeforePost();
    void AttachBeforePost();

    THashBookmark FHash{256};
    bool FLoadedCloudAccount = false;
    THookId FBeforePostHook = 0;
};
