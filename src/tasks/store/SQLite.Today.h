#pragma once
// TSQLiteToday: the query of one day of the quadrant views on one account's
// task database: the next actions (meetings, awaited items, tasks,
// delegations and contact records) whose start, schedule or end date lies in
// the day or whose span covers it, plus the active ones (statuses 1 to 4)
// carried over from earlier days: started at or before the day's begin, with
// a schedule and an end date each missing or at or before that begin. A
// task without a start date is never carried over.
//
// - Built from the shared blocks of TTaskSelect (kind list, date window,
//   sub-tree), every value bound; ordered by StartDT descending.
// - The caller gives the window (the quadrant views pass the day's 00:00
//   and its last second); the carry-over compares with its begin only.
//
// Main thread only.
#include "tasks/store/SQLite.Task.h"
#include "tasks/store/SQLite.TaskSelect.h"

#include <QDateTime>

class TSQLiteToday : public TSQLiteTask {
public:
    explicit TSQLiteToday(TDMSQLite* dmSQLite);

    // Kinds 3, 5, 6, 7 and 10.
    static constexpr TGTDTypeSet FGTDTypeSet = GTDTypesNextAction;

    static TTaskSelect SelectTaskAndActiveTask(const QDateTime& beginDT, const QDateTime& endDT);
    // The same inside the sub-tree of a node, the node included.
    static TTaskSelect SelectTaskAndActiveTask(const QString& taskID, const QDateTime& beginDT,
                                               const QDateTime& endDT);

    // Open the query on the statements, for callers that walk the rows.
    void LoadTaskAndActiveTask(const QDateTime& beginDT, const QDateTime& endDT);
    void LoadTaskAndActiveTask(const QString& taskID, const QDateTime& beginDT, const QDateTime& endDT);

private:
    static TTaskSelect Day(TTaskSelect select, const QDateTime& beginDT, const QDateTime& endDT);
};
