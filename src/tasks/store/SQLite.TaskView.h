#pragma once
// TSQLiteTaskView: what the table classes of the task lists (next actions,
// work breakdown, notes) share: the statements over their kind set, for an
// account or a node's sub-tree (the node included), narrowed by a status
// set or a date window, or found by a text, and the loaders that open the
// table class's query on them.
//
// TDerived (the table class itself) names its kinds (FGTDTypeSet) and
// whether its statements put the latest start first (OrderByStart); a list
// that sorts its rows itself leaves the order to the view. Every statement
// is built from TTaskSelect's blocks, so every value is bound.
//
// Main thread only.
#include "tasks/store/SQLite.Task.h"
#include "tasks/store/SQLite.TaskSelect.h"

#include <QDateTime>

template <class TDerived>
class TSQLiteTaskView : public TSQLiteTask {
public:
    using TSQLiteTask::TSQLiteTask;

    // ---- the statements
    static TTaskSelect SelectTask() { return Finish(Kinds()); }
    static TTaskSelect SelectRecurseTask(const QString& taskID) { return Finish(Kinds().AndSubTree(taskID)); }
    static TTaskSelect SelectTask(TProjectTaskStatusSet statusSet) { return Finish(Kinds().AndStatus(statusSet)); }
    static TTaskSelect SelectTask(const QString& taskID, TProjectTaskStatusSet statusSet)
    {
        return Finish(Kinds().AndStatus(statusSet).AndSubTree(taskID));
    }
    static TTaskSelect SelectTask(const QDateTime& beginDT, const QDateTime& endDT)
    {
        return Finish(Kinds().AndDateWindow(beginDT, endDT));
    }
    static TTaskSelect SelectTask(const QString& taskID, const QDateTime& beginDT, const QDateTime& endDT)
    {
        return Finish(Kinds().AndDateWindow(beginDT, endDT).AndSubTree(taskID));
    }
    static TTaskSelect SelectFindTask(const QString& text) { return Finish(Kinds().AndText(text)); }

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
    void Open(const TTaskSelect& select)
    {
        TSQLiteBase::Open(QStringLiteral("SELECT ") + FieldList() + select.From(), select.Params());
    }

protected:
    // The live rows of the class's kinds.
    static TTaskSelect Kinds() { return TTaskSelect(TDerived::FGTDTypeSet); }
    // The class's ordering after the conditions.
    static TTaskSelect Finish(TTaskSelect select)
    {
        if (TDerived::OrderByStart)
            select.OrderByStartDesc();
        return select;
    }
};
