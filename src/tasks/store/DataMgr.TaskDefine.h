#pragma once
// Values shared by the task store, its edit buffers and the task views:
// the keys of the two account roots and the save state of an edit buffer
// (both from the core).
// The drag entries (TDragTask, TDragTaskList) come from the data centre's
// fan-out, which hands them on to the views.
#include "core/DataMgr.DragTask.h"
// CloudRootID and LocalRootID, which the account tree of the core uses too.
#include "core/FolderProjectData.h"

#include <QString>

// Record keys compare without regard to case, folding the ASCII letters
// only (as SQLite's NOCASE does).
bool SameKeyText(const QString& a, const QString& b);
// The form of a key that SameKeyText compares: ASCII letters upper-case.
QString FoldedKeyText(const QString& key);

// A set of task kinds: bit n for TGTDType n.
using TGTDTypeSet = quint32;
constexpr TGTDTypeSet GTDTypeBit(int kind)
{
    return kind >= 0 && kind < 32 ? TGTDTypeSet(1) << kind : 0;
}
constexpr bool InGTDTypeSet(TGTDTypeSet set, int kind)
{
    return (set & GTDTypeBit(kind)) != 0;
}
// The kind sets of the task models.
constexpr TGTDTypeSet GTDTypesFolderProject = 14;  // folder, project, meeting
constexpr TGTDTypeSet GTDTypesNextAction = 1256;   // meeting, awaited, task, delegation, contact record
constexpr TGTDTypeSet GTDTypesProjectWBS = 1518;   // project ... note, contact record
constexpr TGTDTypeSet GTDTypesInbox = 16;
constexpr TGTDTypeSet GTDTypesNotandum = 256;
constexpr TGTDTypeSet GTDTypesCalendar = 1512;     // meeting, awaited ... note, contact record
constexpr TGTDTypeSet GTDTypesPreRemind = 252;     // project ... delegation

// TEditFormState (efsNew, efsEdit) comes from the core with the other coded
// values (core/DataMgr.DataDefine.h, through core/FolderProjectData.h).



// A set of task statuses: bit n for TProjectTaskStatus n. A type of its own,
// so that a set never passes for a key or a quadrant in an overload.
enum class TProjectTaskStatusSet : quint32 {};
// Statuses 0 to 4: what is still to be done.
constexpr TProjectTaskStatusSet StatusSetActive{31};
// Completed and cancelled.
constexpr TProjectTaskStatusSet StatusSetClosed{96};
constexpr bool InStatusSet(TProjectTaskStatusSet set, int status)
{
    return status >= 0 && status < 32 && ((quint32(set) >> status) & 1u) != 0;
}
