#pragma once
// The two drag-and-drop moves of the task trees and the insertion of a new
// task before a sibling: each writes the order indexes in one transaction
// of the account's task database and then announces the move through the
// data centre's fan-out. When anything fails nothing is written, nothing
// is announced and the caller's list and buffer are as they were.
//
// - TTaskDragMoveToAddChild: the dragged rows become the last children of
//   a parent, in list order, from the parent's next free order index.
// - TTaskDragMoveToInsertBefore: the dragged rows (or a new buffer's row)
//   take a sibling's place; that sibling and the ones after it move down
//   by their number. The shifted siblings are collected in the object's
//   effect list, which lives as long as the object. A dragged row that was
//   among the shifted siblings is in both lists; the drag list holds its
//   final place and is applied last.
// - A move that changes nothing the user sees (the dragged rows are the
//   parent's last live children already, or right before the sibling, in
//   list order) writes and announces nothing.
//
// An object serves one move. Main thread only.
#include "core/DataMgr.Base.h"
#include "core/DataMgr.DragTask.h"
#include "tasks/store/SQLite.Task.h"

#include <QString>

class TFormMgrTaskEdit;

class TTaskDragMoveToAddChild {
public:
    // Nothing for an empty list. The list's entries take their new parent
    // and order index.
    void MoveToAddChild(bool cloudAccount, const QString& parentID, TDragTaskList& dragTaskList,
                        const TDataMgrBase* ownerDataMgr);

private:
    TDragTaskList* FDragTaskList = nullptr; // the caller's list, not owned
};

class TTaskDragMoveToInsertBefore {
public:
    // Nothing for an empty list.
    void MoveToInsertBefore(bool cloudAccount, const QString& destTaskID, const QString& destParentID,
                            int destOrderIndex, TDragTaskList& dragTaskList, const TDataMgrBase* ownerDataMgr);
    // Saves the buffer's record (new or not) under destParentID at
    // destOrderIndex; no completion cascade runs on this path. The buffer
    // must belong to the account. With movedBefore and movedAfter, the shifted
    // siblings as stored before and after the write (the same rows, in the
    // same order, read under the write's lock).
    void NewToInsertBefore(bool cloudAccount, const QString& destTaskID, const QString& destParentID,
                           int destOrderIndex, TFormMgrTaskEdit& taskEdit, const TDataMgrBase* ownerDataMgr,
                           TStoredTaskRows* movedBefore = nullptr, TStoredTaskRows* movedAfter = nullptr);

    const TDragTaskList& EffectTaskList() const { return FEffectTaskList; }

private:
    TDragTaskList* FDragTaskList = nullptr; // the caller's list, not owned
    TDragTaskList FEffectTaskList;
};
