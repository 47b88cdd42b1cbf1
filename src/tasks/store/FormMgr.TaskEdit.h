#pragma once
// TFormMgrTaskEdit: the edit buffer of one Task row. An editor window, a
// view's write-through or a command fills it (from a view's row, from the
// database, or as a new record with the new-task defaults), changes its
// fields between EditCache and PostCache, and saves it: the row is written,
// a completion or cancellation is carried to the row's descendants, and
// every view is told through the data centre's fan-out.
//
// Saving
// - Everything one save writes (the row, the cascade) runs in one
//   transaction of the account's task database; the announcements follow
//   the commit. A save that fails changes nothing: not the database, no
//   view, and not the buffer (its values, pending edits included, are put
//   back as they were before the save).
// - The rows a completion or cancellation changed are announced as one
//   batch before the row itself, so every view has the changed sub-tree
//   when it receives the row.
// - A tick of ✓ that a view hands on (SetTickWrite) is recorded in the
//   same transaction (TaskTickRecord.h), its completion filling below the
//   minute it filled on the row; an untick that gives back what its tick
//   wrote gives it back on the rows below too (one batch, as above) and
//   carries no status of its own down.
// - Columns the buffer was not given are kept: a buffer filled from a
//   model that is not a task view (the recurring-template list) does not
//   carry RemindID, ConnectContactID and PreRemindMinute, nor any column
//   that model lacks, and a folder row of a view shows its task details
//   neutral; saving such a buffer as an edit writes the stored values of
//   those columns back (and takes them into the buffer), never blanks.
// - The save state (efsNew inserts, efsEdit updates, or inserts again a row
//   deleted meanwhile) does not change when the buffer is saved.
//
// The by-key operations (delete, restore, purge, order indexes, subject)
// need no record in the buffer; they are static.
//
// Main thread only; needs the data centre (DataMgrCenter()) connected.
#include "core/DataMgr.Announcement.h"
#include "core/DataMgr.Base.h"
#include "tasks/store/DataMgr.TaskDefine.h"
#include "tasks/store/SQLite.Task.h"
#include "tasks/store/TaskTickRecord.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

struct TTaskRowValues;

class TFormMgrTaskEdit : public TDataMgrBase {
public:
    TFormMgrTaskEdit();
    ~TFormMgrTaskEdit() override;

    TEditFormState EditFormState() const { return FEditFormState; }
    // True once the buffer holds a record.
    bool HasRecord() const;

    // ---- new records (replace whatever the buffer held)
    // A new key, the new-task defaults of the task options (context,
    // status, percentage, quadrant, tag, energy), estimated time -1, no
    // dates, no amounts, created and updated now.
    void NewTaskEdit(bool cloudAccount, TGTDType gtdType, TProjectType projectType, const QString& parentID,
                     int orderIndex);
    // The same with StartDT and ScheduleDT (the calendar), and the duration
    // the two give, as the editor computes it (estimated time -1 when they
    // give none).
    void NewTaskEdit(bool cloudAccount, TGTDType gtdType, TProjectType projectType, const QString& parentID,
                     int orderIndex, const QDateTime& startDT, const QDateTime& scheduleDT);
    // The same with the quadrant (the quadrant views).
    void NewTaskEdit(bool cloudAccount, TGTDType gtdType, TProjectType projectType, const QString& parentID,
                     int orderIndex, TQuadrant quadrant);
    // A new contact record (kind 10, parallel project type).
    void NewConnectListEdit(bool cloudAccount, const QString& parentID, int orderIndex,
                            const QString& connectContactID);

    // ---- filling (replaces whatever the buffer held)
    // From the current row of a model: every column of a task view's row
    // (the key without braces, dates not after 1970 cleared); from any
    // other model the columns it has, RemindID, ConnectContactID and
    // PreRemindMinute left empty (kept at save). Raises
    // std::invalid_argument when the model has no current row.
    void GetTaskEdit(const TDataMgrBase* value, TEditFormState editFormState);
    // From a row given by value; taskViewRow tells whether it is a task
    // view's row (see above).
    void GetTaskEdit(const TTaskRowValues& row, TEditFormState editFormState, bool taskViewRow);
    // From the account's task database, checked as the views check it;
    // false (buffer unchanged) when no row has the key.
    bool GetTaskEdit(bool cloudAccount, const QString& taskID);

    // The row into edit mode / posted; nothing reaches the database.
    void EditCache();
    void PostCache();

    // ---- saving
    // Writes the row only; prevStatus receives its status before the write
    // (0 when it was inserted).
    void SaveTaskEdit(int& prevStatus);
    // Writes, cascades a new completion or cancellation to the live
    // descendants and announces: the changed descendants as one batch
    // (every view told), then the row (ownerDataMgr skipped).
    void SaveTaskEdit(const TDataMgrBase* ownerDataMgr);
    // True when the last save's writes were committed (a failing
    // announcement after the commit still raises).
    bool LastSaveWritten() const { return FLastSaveWritten; }
    // False when the last save found the row stored as the buffer holds it
    // (but for its stamp) and wrote nothing: the buffer keeps its stamp,
    // and nothing was announced.
    bool LastSaveChanged() const { return FLastSaveChanged; }
    // What a view's post of a tick or untick of ✓ hands to the next save
    // (TaskTickRecord.h): the tick's save records what it wrote on the row
    // and on the rows its completion carries down; the untick's gives back
    // what is recorded on the rows below that its tick carried down and
    // ends the row's record. A save clears it.
    void SetTickWrite(const TTaskTickRecord::TWrite& tick) { FTickWrite = tick; }
    // The buffer's row is stored: later saves update it. An editor window
    // calls it once its first save wrote the row, so that a retry after a
    // later failed step does not insert the row a second time.
    void MarkStored();

    // ---- deletion and the recycle bin
    // Moves the buffer's row and its sub-tree to the recycle bin and
    // announces it; nothing for a buffer in state efsNew.
    void DeleteTaskEdit(const TDataMgrBase* ownerDataMgr);
    // The same by key; deleteTaskIDs receives the keys (the row first).
    static void DeleteTaskEdit(bool cloudAccount, const QString& taskID, QStringList& deleteTaskIDs,
                               const TDataMgrBase* ownerDataMgr);
    // The same for several rows of one account in one transaction (one
    // commit for a list's whole selection), then each announced in turn;
    // perRow (optional) runs before each row. A failure leaves every row
    // as it was and announces nothing.
    static void DeleteTaskEdits(bool cloudAccount, const QStringList& taskIDs, const TDataMgrBase* ownerDataMgr,
                                const std::function<void()>& perRow = {});
    // Brings back the row and its recycled ancestors and announces them to
    // every view as one batch (none when nothing changed); with later, the
    // announcement goes there (core/DataMgr.Announcement.h).
    static void RestoreTaskEdit(bool cloudAccount, const QString& taskID, TAnnouncement* later = nullptr);
    // Removes the row and its sub-tree (DeleteFlag 2); the rows are already
    // out of every view, so nothing is announced.
    static void PhysicsDeleteTaskEdit(bool cloudAccount, const QString& taskID);
    // Removes a live row and its sub-tree for good (DeleteFlag 2, never in
    // the recycle bin) and announces it as a deletion to every model but
    // the announcer; answers the removed keys, the row's first.
    static QStringList DiscardTaskEdit(bool cloudAccount, const QString& taskID,
                                       const TDataMgrBase* ownerDataMgr = nullptr);
    // What making a row to be typed into wrote: its key, the
    // synchronisations begun by then (UploadsBegun) and the siblings it
    // moved, as stored before and after.
    struct TTypedRowMade {
        bool CloudAccount = false;
        QString TaskID;
        std::uint64_t UploadsBegun = 0;
        TStoredTaskRows Before, After;
    };
    // A row made to be typed into and left without a subject goes as if
    // it had never been made (TSQLiteTask::TakeBackNewRow: deleted, the
    // siblings it moved given back every byte), when made describes it,
    // no synchronisation of the cloud account began since it was made and
    // nothing wrote those rows since; otherwise as DiscardTaskEdit
    // removes it. The row's deletion is announced to every model but the
    // announcer, the siblings put back to every model.
    static void DiscardTypedRow(const TTypedRowMade* made, bool cloudAccount, const QString& taskID,
                                const TDataMgrBase* ownerDataMgr = nullptr);

    // ---- order
    // Swaps the stored order indexes of the two rows (in the first
    // buffer's account), gives each buffer its row's new index and
    // announces the pair. When the table swaps nothing (a row is gone, or
    // both are one row) nothing changes and nothing is announced.
    static void ExchageOrderIndex(TFormMgrTaskEdit& taskEdit1, TFormMgrTaskEdit& taskEdit2,
                                  const TDataMgrBase* ownerDataMgr);
    // Moves the parent's children at or after orderIndex down by count and
    // lists them in effectTaskList; announces nothing. Returns their keys.
    static QStringList IncOrderIndex(bool cloudAccount, const QString& parentID, int orderIndex, int count,
                                     TDragTaskList& effectTaskList);
    // The next order index under a parent (blank or a root: the top level).
    static int GetMaxOrderIndex(bool cloudAccount, const QString& parentID);
    // The title of a row: empty for an account root; else from the first
    // open model of the data centre holding it (folder/project, next
    // action, work breakdown, inbox), else from the database; empty when
    // no row has the key.
    static QString GetSubject(bool cloudAccount, const QString& taskID);

    // ---- for the drag classes and the views
    // The record as the table class writes it.
    TTaskEditData EditData() const;
    // The columns the program filled from what the row held for the next
    // save (TTaskEditData::Filled), not the user; a save clears them.
    void SetFilled(const QStringList& columns) { FFilled = columns; }
    // The stored columns a save keeps (by name).
    QStringList KeptColumns() const;
    // Everything a failed save puts back.
    struct TSavedState {
        std::vector<QVariant> Values;
        QSet<int> Kept;
        TDataSetState State = dsInactive;
    };
    TSavedState SaveState() const;
    void RestoreState(const TSavedState& state);

    // Field references, one per column (valid while the buffer holds a
    // record).
    TMemField *FTaskID = nullptr, *FSubject = nullptr, *FGTDType = nullptr, *FProjectType = nullptr,
              *FContext = nullptr, *FFlagging = nullptr, *FStatus = nullptr, *FCompletedPercent = nullptr,
              *FEstimatedTime = nullptr, *FStartDT = nullptr, *FScheduleDT = nullptr, *FEndDT = nullptr,
              *FQuadrant = nullptr, *FTag = nullptr, *FRemark = nullptr, *FRemindCheck = nullptr,
              *FRemindDT = nullptr, *FPreRemindMinute = nullptr, *FInMoney = nullptr, *FOutMoney = nullptr,
              *FEnergy = nullptr, *FParentID = nullptr, *FOrderIndex = nullptr, *FContactID = nullptr,
              *FContactName = nullptr, *FDeleteFlag = nullptr, *FCreateDT = nullptr, *FUpdateDT = nullptr,
              *FClientModify = nullptr, *FRemindID = nullptr, *FConnectContactID = nullptr,
              *FCloudAccount = nullptr;

protected:
    void CreateFields() override;

private:
    // The view column of each buffer field, in field order.
    static const std::vector<int>& BufferColumns();
    TMemField* FieldOfColumn(int column) const;
    void StartRecord(TEditFormState editFormState);
    // Writes the row on task's module inside the caller's transaction;
    // returns the status before the write.
    int WriteRow(TSQLiteTask& task);
    bool CloudAccount() const;

    TEditFormState FEditFormState = efsNew;
    // View columns (TaskRules) whose stored values a save keeps.
    QSet<int> FKept;
    QStringList FFilled;
    bool FLastSaveWritten = false;
    bool FLastSaveChanged = false;
    TTaskTickRecord::TWrite FTickWrite;
};
