#pragma once
// Values shared by the task store, its edit buffers and the task views:
// the keys of the two account roots (from the core) and the save state of an edit buffer.
// The drag entries (TDragTask, TDragTaskList) come from the data centre's
// fan-out, which hands them on to the views.
#include "core/DataMgr.DragTask.h"
// CloudRootID and LocalRootID, which the account tree of the core uses too.
#include "core/FolderProjectData.h"

#include <QString>

// Record keys compare without regard to case, folding the ASCII letters
// only (as SQLite's NOCASE does).
bool SameKeyText(const QString& a, const QString& b);
// True when the key is CloudRootID or LocalRootID.
bool IsAccountRootID(const QString& key);

// Whether saving an edit buffer inserts its row (efsNew) or updates it.
enum TEditFormState : int {
    efsNew = 0,
    efsEdit = 1,
};


