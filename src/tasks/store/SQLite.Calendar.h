#pragma once
// TSQLiteCalendar: the queries of the calendar on one account's task
// database: the live rows of the kinds a calendar shows (meetings, awaited
// items, tasks, delegations, notes and contact records; never folders,
// projects, inbox items or recurring templates), all of them or narrowed to
// a node's sub-tree (the node included, when of those kinds), a status set
// or a date window. Built from the shared blocks of TTaskSelect, every
// value bound; in no particular order (the scheduler places the rows
// itself).
//
// Main thread only.
#include "tasks/store/SQLite.Task.h"
#include "tasks/store/SQLite.TaskSelect.h"

#include <QDateTime>

class TSQLiteCalendar : public TSQLiteTask {
public:
    explicit TSQLiteCalendar(TDMSQLite* dmSQLite);

    // Kinds 3, 5, 6, 7, 8 and 10.
    static constexpr TGTDTypeSet FGTDTypeSet = GTDTypesCalendar;

    static TTaskSelect SelectTask();
    static TTaskSelect SelectRecurseTask(const QString& taskID);
    static TTaskSelect SelectTask(TProjectTaskStatusSet statusSet);
    static TTaskSelect SelectTask(const QString& taskID, TProjectTaskStatusSet statusSet);
    // Rows touching the window: a start, end or schedule date inside it, or
    // a span from the start to the end or schedule date covering it.
    static TTaskSelect SelectTask(const QDateTime& beginDT, const QDateTime& endDT);
    static TTaskSelect SelectTask(const QString& taskID, const QDateTime& beginDT, const QDateTime& endDT);

    // The loaders: the query opened on the statements above.
    void LoadTask() { Open(SelectTask()); }
    void LoadRecurseTask(const QString& taskID) { Open(SelectRecurseTask(taskID)); }
    void LoadTask(TProjectTaskStatusSet statusSet) { Open(SelectTask(statusSet)); }
    void LoadTask(const QString& taskID, TProjectTaskStatusSet statusSet) { Open(SelectTask(taskID, statusSet)); }
    void LoadTask(const QDateTime& beginDT, const QDateTime& endDT) { Open(SelectTask(beginDT, endDT)); }
    void LoadTask(const QString& taskID, const QDateTime& beginDT, const QDateTime& endDT)
    {
        Open(SelectTask(taskID, beginDT, endDT));
    }

    // Opens the query on "SELECT <every column>" + the statement.
    void Open(const TTaskSelect& select);
};
