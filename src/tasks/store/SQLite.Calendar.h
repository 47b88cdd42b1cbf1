#pragma once
// TSQLiteCalendar: the queries of the calendar on one account's task
// database: the live rows of the kinds a calendar shows (meetings, awaited
// items, tasks, delegations, notes and contact records; never folders,
// projects, inbox items or recurring templates), all of them or narrowed to
// a node's sub-tree (the node included, when of those kinds), a status set
// or a date window (rows touching it: a start, end or schedule date inside
// it, or a span from the start to the end or schedule date covering it).
// In no particular order: the scheduler places the rows itself.
//
// Main thread only.
#include "tasks/store/SQLite.TaskView.h"

class TSQLiteCalendar : public TSQLiteTaskView<TSQLiteCalendar> {
public:
    using TSQLiteTaskView::TSQLiteTaskView;

    // Kinds 3, 5, 6, 7, 8 and 10.
    static constexpr TGTDTypeSet FGTDTypeSet = GTDTypesCalendar;
    static constexpr bool OrderByStart = false;
};
