/*
 * Carries out a drag or an insertion as one database transaction followed by one announcement.
 * Each method obtains the database and the data centre first, copies the caller's state, and then
 * opens the transaction. Order indexes are written inside it, and the fan-out is called after
 * Commit, so views hear of a move that is already stored. A failure on the way puts the copied
 * state back and rethrows. An insert before a sibling first shifts the siblings to open a gap and
 * then fills it, and the shifted rows travel to the views in FEffectTaskList.
 */
#include "tasks/store/FormMgr.TaskDrag.h"

#include "core/DataMgr.Center.h"
#include "tasks/store/DataMgr.TaskBase.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/store/SQLite.Task.h"

#include <stdexcept>

namespace {

// Turns a missing data centre into an exception. The callers fetch it before they open their
// transaction, so its absence stops the move while the database is still untouched.
TDataMgrCenter& DragCenter()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("Moving tasks needs the data centre");
    return *center;
}

// The keys keep the list's order, because InPlace is asked about the sequence of the rows as well
// as their membership.
QStringList DraggedKeys(const TDragTaskList& AList)
{
    QStringList keys;
    for (int i = 0; i < AList.Count(); ++i)
        keys << AList.GetItem(i).TaskID;
    return keys;
}

} // namespace

void TTaskDragMoveToAddChild::MoveToAddChild(bool cloudAccount, const QString& parentID, TDragTaskList& dragTaskList,
                                             const TDataMgrBase* ownerDataMgr)
{
    if (dragTaskList.Count() == 0)
        return;
    FDragTaskList = &dragTaskList;
    TDMSQLite& db = TaskDatabase(cloudAccount);
    TDataMgrCenter& center = DragCenter();
    // SetParentIDOrderIndex writes the new parent and index into the caller's entries before the
    // commit, so a full copy is needed to undo that when a later step throws.
    const TDragTaskList before = dragTaskList;
    try {
        TDMSQLiteTransaction transaction(db);
        TSQLiteTask task(&db);
        // Already the parent's last children, in this order: nothing moves.
        if (task.InPlace(parentID, QString(), DraggedKeys(dragTaskList)))
            return;
        // GetMaxOrderIndex supplies the first index for the dragged rows. It is read inside the
        // transaction that also writes them, so the number and its use belong together.
        task.SetParentIDOrderIndex(parentID, task.GetMaxOrderIndex(parentID), dragTaskList);
        transaction.Commit();
    } catch (...) {
        dragTaskList = before;
        throw;
    }
    center.NotifySyncUpdateMoveToAddChild(ownerDataMgr, cloudAccount, parentID, dragTaskList);
}

void TTaskDragMoveToInsertBefore::MoveToInsertBefore(bool cloudAccount, const QString& destTaskID,
                                                     const QString& destParentID, int destOrderIndex,
                                                     TDragTaskList& dragTaskList, const TDataMgrBase* ownerDataMgr)
{
    if (dragTaskList.Count() == 0)
        return;
    FDragTaskList = &dragTaskList;
    TDMSQLite& db = TaskDatabase(cloudAccount);
    TDataMgrCenter& center = DragCenter();
    const TDragTaskList before = dragTaskList;
    try {
        TDMSQLiteTransaction transaction(db);
        TSQLiteTask task(&db);
        // Already right before the row, in this order: nothing moves.
        if (task.InPlace(destParentID, destTaskID, DraggedKeys(dragTaskList)))
            return;
        // Opens the gap before the rows are placed. With three rows dragged to index 4, siblings
        // at 4 and 5 go to 7 and 8, and the dragged rows then take 4, 5 and 6. In the other order
        // the shift would also push the rows just placed.
        task.IncOrderIndex(destParentID, destOrderIndex, dragTaskList.Count(), FEffectTaskList);
        task.SetParentIDOrderIndex(destParentID, destOrderIndex, dragTaskList);
        transaction.Commit();
    } catch (...) {
        dragTaskList = before;
        FEffectTaskList.Clear();
        throw;
    }
    center.NotifySyncUpdateMoveToInsertBefore(ownerDataMgr, cloudAccount, destParentID, dragTaskList,
                                              FEffectTaskList);
}

void TTaskDragMoveToInsertBefore::NewToInsertBefore(bool cloudAccount, const QString& destTaskID,
                                                    const QString& destParentID, int destOrderIndex,
                                                    TFormMgrTaskEdit& taskEdit, const TDataMgrBase* ownerDataMgr,
                                                    TStoredTaskRows* movedBefore, TStoredTaskRows* movedAfter)
{
    if (!taskEdit.HasRecord())
        throw std::logic_error("Inserting a task needs a task edit buffer with a record");
    // Checked before anything is written: the siblings are shifted in the database of
    // cloudAccount, while SaveTaskEdit picks its database from the buffer's own flag. The two must
    // name the same one.
    if (taskEdit.FCloudAccount->AsBoolean() != cloudAccount)
        throw std::invalid_argument("The task to insert belongs to the other account");
    TDMSQLite& db = TaskDatabase(cloudAccount);
    TDataMgrCenter& center = DragCenter();
    // SaveTaskEdit clears the buffer's kept columns once it succeeds, so a failure after it, such
    // as in ReadStored or Commit, needs this earlier copy to bring them back.
    const TFormMgrTaskEdit::TSavedState before = taskEdit.SaveState();
    try {
        TDMSQLiteTransaction transaction(db);
        TSQLiteTask task(&db);
        TStoredTaskRows moved;
        const QStringList shifted = task.IncOrderIndex(destParentID, destOrderIndex, 1, FEffectTaskList, &moved);
        taskEdit.EditCache();
        taskEdit.FParentID->SetAsString(destParentID);
        taskEdit.FOrderIndex->SetAsInteger(destOrderIndex);
        int prevStatus = 0;
        // This overload neither cascades nor announces, which leaves the single announcement to
        // the end of this method. The previous status it reports is not needed here.
        taskEdit.SaveTaskEdit(prevStatus);
        if (movedAfter)
            *movedAfter = task.ReadStored(shifted);
        transaction.Commit();
        if (movedBefore)
            *movedBefore = std::move(moved);
    } catch (...) {
        taskEdit.RestoreState(before);
        FEffectTaskList.Clear();
        throw;
    }
    center.NotifySyncUpdateNewToInsertBefore(ownerDataMgr, cloudAccount, destParentID, &taskEdit, FEffectTaskList);
}
