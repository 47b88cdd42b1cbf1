#pragma once
// TSQLiteProjectWBS: the queries of the work-breakdown tree of the project
// workspace on one account's task database: the live folders, projects,
// meetings, awaited items, tasks, delegations, notes and contact records
// (kinds 1, 2, 3, 5, 6, 7, 8, 10; never inbox items or recurring
// templates), all of them or a node's sub-tree, narrowed by a status set or
// a date window, or found by a text. Built from the shared blocks of
// TTaskSelect with every value bound; no statement orders its rows (the
// tree list sorts by OrderIndex itself).
//
// As TSQLiteNextAction, each query is offered as a TTaskSelect (Select...),
// which the work-breakdown model streams into its dataset, and as a loader
// that opens the table class's query (Load..., FindTask).
//
// Main thread only.
#include "tasks/store/SQLite.Task.h"
#include "tasks/store/SQLite.TaskSelect.h"

#include <QDateTime>

class TSQLiteProjectWBS : public TSQLiteTask {
public:
    explicit TSQLiteProjectWBS(TDMSQLite* dmSQLite);

    static constexpr TGTDTypeSet FGTDTypeSet = GTDTypesProjectWBS;

    // ---- the statements
    static TTaskSelect SelectTask();
    static TTaskSelect SelectRecurseTask(const QString& taskID);
    static TTaskSelect SelectTask(TProjectTaskStatusSet statusSet);
    static TTaskSelect SelectTask(const QString& taskID, TProjectTaskStatusSet statusSet);
    static TTaskSelect SelectTask(const QDateTime& beginDT, const QDateTime& endDT);
    static TTaskSelect SelectTask(const QString& taskID, const QDateTime& beginDT, const QDateTime& endDT);
    static TTaskSelect SelectFindTask(const QString& text);

    // ---- the loaders (open the query on the statement)
    void LoadTask() { Open(SelectTask()); }
    void LoadRecurseTask(const QString& taskID) { Open(SelectRecurseTask(taskID)); }
    void LoadTask(TProjectTaskStatusSet statusSet) { Open(SelectTask(statusSet)); }
    void LoadTask(const QString& taskID, TProjectTaskStatusSet statusSet) { Open(SelectTask(taskID, statusSet)); }
    void LoadTask(const QDateTime& beginDT, const QDateTime& endDT) { Open(SelectTask(beginDT, endDT)); }
    void LoadTask(const QString& taskID, const QDateTime& beginDT, const QDateTime& endDT)
    {
        Open(SelectTask(taskID, beginDT, endDT));
    }
    void FindTask(const QString& text) { Open(SelectFindTask(text)); }

    // Opens the query on "SELECT <every column>" + the statement.
    void Open(const TTaskSelect& select);
};
