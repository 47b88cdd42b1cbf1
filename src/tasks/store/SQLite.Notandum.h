#pragma once
// TSQLiteNotandum: the queries of the notes list on one account's task
// database: the live notes (kind 8), all of them or those inside a node's
// sub-tree (the node included). Values are bound; no ordering (the grid
// sorts).
//
// Main thread only.
#include "tasks/store/SQLite.TaskView.h"

class TSQLiteNotandum : public TSQLiteTaskView<TSQLiteNotandum> {
public:
    using TSQLiteTaskView::TSQLiteTaskView;

    static constexpr TGTDTypeSet FGTDTypeSet = GTDTypesNotandum;
    static constexpr bool OrderByStart = false;

    static TTaskSelect SelectNotandum() { return SelectTask(); }
    static TTaskSelect SelectNotandum(const QString& taskID) { return SelectRecurseTask(taskID); }
    void LoadNotandum() { LoadTask(); }
    void LoadNotandum(const QString& taskID) { LoadRecurseTask(taskID); }
};
