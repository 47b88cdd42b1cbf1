#pragma once
// TSQLiteProjectWBS: the queries of the work-breakdown tree of the project
// workspace on one account's task database: the live folders, projects,
// meetings, awaited items, tasks, delegations, notes and contact records
// (kinds 1, 2, 3, 5, 6, 7, 8, 10; never inbox items or recurring
// templates), all of them or a node's sub-tree, narrowed by a status set or
// a date window, or found by a text (TSQLiteTaskView's statements). No
// statement orders its rows: the tree list sorts by OrderIndex itself.
//
// Main thread only.
#include "tasks/store/SQLite.TaskView.h"

class TSQLiteProjectWBS : public TSQLiteTaskView<TSQLiteProjectWBS> {
public:
    using TSQLiteTaskView::TSQLiteTaskView;

    static constexpr TGTDTypeSet FGTDTypeSet = GTDTypesProjectWBS;
    static constexpr bool OrderByStart = false;
};
