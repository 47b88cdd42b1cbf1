#pragma once
// TFormMgrRemindEdit: the edit buffer of one reminder. Every editor changes
// a reminder through it: made new (NewRemindEdit), read from the database
// (LoadRemindEdit) or from a row of the reminder list or engine
// (GetRemindEdit); changed between EditCache and PostCache; written and
// announced by SaveRemindEdit, moved to the recycle bin by DeleteRemindEdit.
//
// - The in-memory table holds exactly one row: the Remind columns in table
//   order (keys as 36-character texts, Subject, Remark and MusicFile as long
//   texts, the 0/1 columns as Booleans, stored seconds as date-times, the
//   rest as integers), then CloudAccount. It is made with display controls
//   disabled.
// - Saving writes to the task database of the buffer's account, taken from
//   the data centre, and announces the change through the centre's
//   NotifySyncUpdateRemind, naming the owner (the manager that made the
//   change, which is not told again) or none. A failed write leaves the
//   buffer posted and announces nothing. Saving does not change the state.
// - Reading a stored value never fails: NULL is the empty text, 0, false or
//   the empty date, and an integer beyond 32 bits is held at the nearest
//   32-bit value.
//
// Main thread only.
#include "core/DataMgr.Announcement.h"
#include "core/DataMgr.Base.h"
#include "tasks/store/DataMgr.TaskDefine.h"
#include "tasks/store/SQLite.Remind.h"

#include <QDateTime>
#include <QString>

class TFormMgrRemindEdit : public TDataMgrBase {
public:
    TFormMgrRemindEdit();

    // A new reminder of the account and kind with the defaults of a new
    // reminder (remind at start, hour and minute of now, one showing, start
    // date now), in state efsNew.
    void NewRemindEdit(bool cloudAccount, TRemindType remindType);
    // Fills the buffer from the account's database (state efsEdit); false,
    // with the buffer untouched, when no row has the key.
    bool LoadRemindEdit(bool cloudAccount, const QString& remindID);
    // Fills the buffer from the current row of a reminder list or engine
    // (every field of the buffer found there by name, CloudAccount
    // included; dates that fail the date check are cleared).
    void GetRemindEdit(const TDataMgrBase* value, TEditFormState editFormState);

    // Stamps the row (UpdateDT now, ClientModify true), writes it and
    // announces it; ownerDataMgr is the manager that made the change or
    // null.
    void SaveRemindEdit(const TDataMgrBase* ownerDataMgr);
    // Moves the reminder to the recycle bin and announces the deletion.
    void DeleteRemindEdit(const TDataMgrBase* ownerDataMgr);
    // Recycle-bin operations: load, set DeleteFlag 0 (restore) or 2
    // (removed for good at the next clean-up), save with no owner. Raise
    // when no row has the key. With later, the announcement (of this
    // buffer) goes there (core/DataMgr.Announcement.h).
    void RestoreRemindEdit(bool cloudAccount, const QString& remindID, TAnnouncement* later = nullptr);
    void PhysicsDeleteRemindEdit(bool cloudAccount, const QString& remindID, TAnnouncement* later = nullptr);

    // The row into edit mode / posted; editors change fields in between.
    void EditCache();
    void PostCache();

    TEditFormState EditFormState() const { return FEditFormState; }
    void SetEditFormState(TEditFormState value) { FEditFormState = value; }
    bool CloudAccount() const;
    QString RemindID() const;
    TMemField* Field(TRemindColumn column) const;

    // The buffer's row in its stored form (Booleans as 0/1, date-times as
    // stored seconds or NULL).
    TSQLiteRemindRow StoredRow() const;

    // Conversions between a stored value and an in-memory field of the
    // column's kind, shared with the reminder list.
    static void StoredToField(TMemField* field, TRemindColumnKind kind, const QVariant& stored);
    static QVariant FieldToStored(const TMemField* field, TRemindColumnKind kind);
    // Adds the field of a Remind column to a manager's (closed) table.
    static TMemField* CreateRemindField(TDataMgrBase& dataMgr, int column);

protected:
    void CreateFields() override;

private:
    void FillFromStored(const TSQLiteRemindRow& row, bool cloudAccount);
    void Recycle(bool cloudAccount, const QString& remindID, int deleteFlag, TAnnouncement* later);
    void WriteRemindEdit();

    TEditFormState FEditFormState = efsNew;
};
