#pragma once
// TDataMgrRemind: the reminder list of the reminder workspace. It holds
// the live reminders of one account with a readable rule text per row
// (Description), follows every reminder change announced through the data
// centre, and writes a row the user changed in the grid straight back.
//
// - Fields: RemindID, Subject, Remark, RemindType, RemindWithStart,
//   RemindHour, RemindMinute, RemindCount, RemindInterval, Time_RemindDT,
//   Time_RemindDTLunar, IsForm, IsMusic, MusicFile, the Remind columns from
//   Day_DayInterval to ForeignType in table order, then CloudAccount,
//   Description, NextRemindDT and RemindHaveCount (the reminder engine's
//   working columns; the list leaves them empty). Types as in the edit
//   buffer (tasks/store/FormMgr.RemindEdit.h).
// - A task's reminder (ForeignType 1) shows its task's Subject and Remark,
//   read from the same account's database, or its own when the task is
//   gone.
// - Row look-up: "1-" (cloud) or "0-" (local) + RemindID to the row's
//   bookmark. A deleted row's entry is removed with it.
// - The in-memory table object lives as long as the manager: a load
//   replaces its rows (one reset for the views), so a view stays bound.
// - Before the first LoadRemind the list is closed and the announcements do
//   nothing. Afterwards: a saved reminder of the loaded account is updated
//   in place or appended (new ones, and restored ones too); a saved
//   reminder whose DeleteFlag is not 0 leaves the list, as a deleted one
//   does.
// - Write-through: while loaded, a row posted from outside this class (the
//   grid) is saved through a temporary edit buffer with the list as owner,
//   so the other managers hear of it and the list does not hear it again.
//
// The reminder engine (tasks/store/DataMgr.RemindEngine.h) is a subclass
// that holds both accounts and never writes back. Main thread only.
#include "core/Common.HashBookmark.h"
#include "core/DataMgr.Base.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.SyncReceiver.h"
#include "tasks/store/FormMgr.RemindEdit.h"
#include "tasks/store/RemindRule.h"

#include <QString>

#include <memory>

class TDataMgrRemind : public TDataMgrBase, public IRemindSyncReceiver {
public:
    TDataMgrRemind();
    ~TDataMgrRemind() override;

    // What the data centre registers for the slot dmRemind.
    static TDataMgrFactory Factory();

    // Replaces the rows by the live reminders of the account.
    void LoadRemind(bool cloudAccount);
    bool Opened() const { return FOpened; }

    // Moves to the reminder's row; false when it is not in the list.
    bool LocateRemind(bool cloudAccount, const QString& remindID);
    // When the row is found: a new buffer filled from it (state efsEdit),
    // owned by the caller.
    bool GetRemindEdit(bool cloudAccount, const QString& remindID, std::unique_ptr<TFormMgrRemindEdit>& remindEdit);

    void SyncUpdateRemind(TDataMgrBase* remindEdit) override;
    void SyncDeleteRemind(bool cloudAccount, const QString& remindID) override;

    // The rule text of the current row.
    QString GetRemindDescription() const;
    // The rule of the current row of a table with the reminder fields.
    static TRemindRule RuleOfCurrentRow(const TMemData& data);

    // The look-up key of a reminder.
    static QString LookupKey(bool cloudAccount, const QString& remindID);

protected:
    void CreateFields() override;
    // The engine never writes its rows back.
    virtual bool WritesThrough() const { return true; }
    // The list shows one account; the engine both.
    virtual bool HoldsAccount(bool cloudAccount) const { return cloudAccount == FCloudAccount; }

    // Empties the table and the look-up (the caller brackets the update).
    void ClearRows();
    // Appends the account's live reminders.
    void AppendStoredRows(bool cloudAccount);

    enum class TSyncResult { None, Updated, Appended, Removed };
    // The list's part of SyncUpdateRemind; the edited row is current after
    // Updated and Appended.
    TSyncResult ApplyUpdate(const TFormMgrRemindEdit& remindEdit);
    // The list's part of SyncDeleteRemind; true when a row went.
    bool ApplyDelete(bool cloudAccount, const QString& remindID);

    // The task's Subject, Remark and DeleteFlag (and Status, when asked)
    // from the account's database; false when no row (or more than one)
    // has the key.
    static bool ReadTask(bool cloudAccount, const QString& taskID, QString& subject, QString& remark,
                         int& deleteFlag, int* status = nullptr);

    // Keeps the write-through handler quiet for its lifetime and brackets
    // the table's updates.
    class TQuietUpdate {
    public:
        explicit TQuietUpdate(TDataMgrRemind& owner);
        ~TQuietUpdate();
        TQuietUpdate(const TQuietUpdate&) = delete;
        TQuietUpdate& operator=(const TQuietUpdate&) = delete;

    private:
        TDataMgrRemind& FOwner;
    };

    bool FOpened = false;
    bool FCloudAccount = false;
    THashBookmark FHashBookmark{256};

private:
    void FillFromStored(const TSQLiteRemindRow& row, bool cloudAccount);
    void FillFromEdit(const TFormMgrRemindEdit& remindEdit, bool newRow);
    void WriteThrough();

    THookId FWriteThroughHook = 0;
    int FQuiet = 0;
};
