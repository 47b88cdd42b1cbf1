#pragma once
// TDataMgrProjectWBS: the shared model behind the work-breakdown tree list
// of the project workspace: the folders, projects, meetings, awaited items,
// tasks, delegations, notes and contact records (kinds 1, 2, 3, 5, 6, 7, 8,
// 10) of one account, or of the sub-tree of the node selected in the
// folder tree, narrowed by a status set or a date window, or found by a
// text in both accounts (TDataMgrTaskViewLoads over TSQLiteProjectWBS).
// Top-level rows carry the account root as parent.
//
// A tree model (TDataMgrTaskTree): rows posted by the tree list are written
// through at once (a row typed in without a key becomes a new task), new
// tasks and drag moves are written, announced and applied here, and the
// model follows every announced change; the fan-out tells it first of all
// task models.
//
// - Every load replaces the whole content (FindTask: cloud rows, then
//   local rows) with the write-through and the after-post step detached;
//   both are attached again at its end, also when it fails (the model is
//   then left empty).
// - After a restore the last load runs again (Reload, a reload of the data
//   centre), so that no row read before the restore is written back.
//
// Main thread only; needs the data centre.
#include "tasks/store/DataMgr.TaskTree.h"
#include "tasks/store/DataMgr.TaskViewLoads.h"
#include "tasks/store/SQLite.ProjectWBS.h"

class TDataMgrCenter;

class TDataMgrProjectWBS : public TDataMgrTaskViewLoads<TDataMgrTaskTree, TSQLiteProjectWBS> {
public:
    TDataMgrProjectWBS();

    // The factory of the data centre's slot dmProjectWBS.
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);
};
