#pragma once
// TDataMgrTaskTree: the base of the tree-shaped task models (work
// breakdown, inbox, calendar). To TDataMgrTaskBase it adds:
//
// - Write-through: while a subclass has the handlers attached, every row
//   the bound tree list or grid posts is written to the database at once
//   through a task edit buffer with this model as the announcer. A row
//   typed in (appended) becomes a new task of the row's account (it gets a
//   new key when it has none, which the row keeps; the row lookup finds it
//   by that key once posted); any other row is saved as an edit, also one
//   stored with an empty or blank key. A write that fails rejects the
//   post, so the row stays as it was.
// - Creation as the last child of a node (NewToAddChild) or in front of a
//   node (NewToInsertBefore), and drag moves under a node (MoveToAddChild)
//   or in front of one (MoveToInsertBefore). Each writes through the edit
//   buffer or the drag classes in one transaction, announces the change to
//   every other model and applies it here. A move that would put a node
//   under itself or one of its own descendants is refused: nothing is
//   written, announced or changed.
// - Reactions to the fan-out with the write-through detached, so applying
//   another window's change never writes it again. Rows join and leave by
//   the scope of the last load (TDataMgrTaskBase). The
//   reactions to a saved task and to a batch write their time to the log
//   ("Task Tree, Sync Update Task %dms", "Task Tree, Sync Update Task Base
//   %dms"), also when they fail.
//
// Loads: subclasses fill the model with TDataMgrTaskBase::LoadSelects, which
// keeps both handlers detached while it runs and attaches them again at its
// end, also when it fails (the model is then left empty).
//
// Main thread only; needs the data centre.
#include "tasks/store/DataMgr.TaskBase.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/store/SQLite.TaskSelect.h"

#include <optional>
#include <utility>
#include <vector>

class TDataMgrTaskTree : public TDataMgrTaskBase {
public:
    TDataMgrTaskTree();

    // ---- creation and moves; each returns after every other model heard
    // of it. The new operations answer the new task's key.
    QString NewToAddChild(bool cloudAccount, const QString& parentID, TGTDType gtdType);
    QString NewToInsertBefore(bool cloudAccount, const QString& destTaskID, const QString& destParentID,
                              int destOrderIndex, TGTDType gtdType);
    // The list's entries take their new parent and order index.
    void MoveToAddChild(bool cloudAccount, const QString& parentID, TDragTaskList& dragTaskList);
    void MoveToInsertBefore(bool cloudAccount, const QString& destTaskID, const QString& destParentID,
                            int destOrderIndex, TDragTaskList& dragTaskList);
    // A row made by one of the new operations and left without a subject:
    // the last row they made goes as if it had never been made, its
    // siblings given back every byte (TFormMgrTaskEdit::DiscardTypedRow);
    // another one, or one a synchronisation may have read, is removed for
    // good (never in the recycle bin). Every model is told.
    void DiscardTypedRow(bool cloudAccount, const QString& taskID);

    // ---- change fan-out
    void SyncUpdateTask(TDataMgrBase* taskEdit) override;
    void SyncUpdateTaskBase(TDataMgrBase* taskBase) override;

    // Whether the write-through and the after-post step are attached.
    bool HandlersAttached() const { return BeforePostAttached(); }

protected:
    // The write-through (after the base's step).
    void DoBeforePost() override;
    // Ends the creation of a row typed in without a key.
    virtual void DoAfterPost();
    // Attaches or detaches both handlers.
    void SetHandlersAttached(bool attached) { SetBeforePostAttached(attached); }

    // Set by the write-through when it created a task for a row without a
    // key; the after-post step clears it.
    bool FCalendarNew = false;

private:
    // What the last new operation wrote, until its row is discarded.
    std::optional<TFormMgrTaskEdit::TTypedRowMade> FTypedRowMade;
};
