#pragma once
// TTaskListGuard: what every task list runs before a command that changes
// records (delete, conversions, bulk status and quadrant).
//
// - The rows a command changes are more than the selected ones: a delete
//   or a sub-tree conversion reaches every row below them, a conversion to
//   a project or meeting the ancestors it retypes, a status of completed or
//   cancelled the descendants it cascades to (RowsOf reads them from each
//   row's account database).
// - An editor left open on any of them would later write its old row back
//   and undo the command, so the command runs only when none is open:
//   EditorsClosed asks TEditFormMgrCenter::ExistsShow row by row and stops
//   at the first open editor, which comes to the front.
// - Commands act on each row's own account: ByAccount groups the keys,
//   cloud account first, each group in the order given.
// - A delete that takes more live rows than the selected ones (their
//   sub-items, shown or not) says how many go and asks before it runs, in
//   the words every list asks in (DeleteQuestion); a delete of the
//   selected rows alone goes to the recycle bin without a question
//   (AllowDelete).
// - A tick of ✓ whose completion carries down to open sub-items (shown or
//   not) says how many it completes with the row and asks, in the same
//   words (CompleteQuestion); a tick of a row without open sub-items asks
//   nothing (AllowTick).
// - DeleteRows moves rows to the recycle bin behind a progress window that
//   is modal and repaints only: no click or key reaches the program while
//   the loop runs. A row the model no longer holds (it went with an
//   earlier row's sub-tree) is skipped.
//
// Main thread only; needs the data centre.
#include "tasks/store/DataMgr.TaskDefine.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QWidget;
class TDataMgrTaskBase;

struct TTaskRowRef {
    bool CloudAccount = false;
    QString TaskID;
    bool operator==(const TTaskRowRef& other) const
    {
        return CloudAccount == other.CloudAccount && TaskID == other.TaskID;
    }
};

// How far a command reaches from the rows it is given.
enum class TTaskCommandReach {
    Rows,             // the rows themselves (quadrant, other statuses)
    SubTrees,         // the rows and everything below them
    RetypedAncestors, // the rows and their live ancestors of kind 4..8
};

class TTaskListGuard {
public:
    // The rows a command changes: the given rows, then what it reaches;
    // each row once.
    static QList<TTaskRowRef> RowsOf(const QList<TTaskRowRef>& rows, TTaskCommandReach reach);
    // The reach of a status command: completed and cancelled cascade.
    static TTaskCommandReach StatusReach(TProjectTaskStatus status);
    // False at the first row with an open editor (brought to the front).
    static bool EditorsClosed(const QList<TTaskRowRef>& rows);
    // RowsOf, then EditorsClosed.
    static bool Allow(const QList<TTaskRowRef>& rows, TTaskCommandReach reach);
    // Before a delete of the rows: Allow with their sub-trees, then, when
    // more live rows go than the rows given, the question (owner's box);
    // true when the delete may run.
    static bool AllowDelete(QWidget* owner, const QList<TTaskRowRef>& rows);
    // Before a tick of the row's ✓: when the completion carries down to
    // open rows below it, says how many in the words of the delete's
    // question and asks (owner's box, Yes the default); true when the tick
    // may run.
    static bool AllowTick(QWidget* owner, const TTaskRowRef& row);
    // The live rows a delete of the rows takes: the rows and every live
    // row below them, each once.
    static qsizetype LiveRowsDeleted(const QList<TTaskRowRef>& rows);
    static std::vector<std::pair<bool, QStringList>> ByAccount(const QList<TTaskRowRef>& rows);
    // The delete loop (see above); the caller checked the editors.
    static void DeleteRows(QWidget* owner, TDataMgrTaskBase& model, const QList<TTaskRowRef>& rows);
};
