#pragma once
// Values shared by the task store, its edit buffers and the task views:
// the keys of the two account roots and the save state of an edit buffer.
// The drag entries (TDragTask, TDragTaskList) come from the data centre's
// fan-out, which hands them on to the views.
#include "core/DataMgr.DragTask.h"

#include <QString>

// The parents of an account's top-level rows in memory and the roots of
// every task tree. On disk a top-level row has no parent (NULL, or an empty
// text left by an order-index shift); a root key is never a stored parent.
inline const QString CloudRootID = QStringLiteral("DC80C31C-A4AC-4898-A7C6-1DB6C4AAAE5F");
inline const QString LocalRootID = QStringLiteral("1DF2ED1C-E5CB-4623-BB51-3685FB293C4C");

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


