#pragma once
// TDataMgrCalendar: the model behind the calendar's scheduler: the rows of
// the calendar kinds (tasks/store/SQLite.Calendar.h) of one account, or of
// a folder's, project's or meeting's sub-tree, optionally narrowed to a
// status set or a date window. Each row carries the columns the scheduler
// binds (CalendarStartDT, CalendarFinishDT, EventType, Options).
//
// - Every load replaces the rows with those of one account; top-level rows
//   show the account root as their parent. A load that fails leaves the
//   model empty, with the handlers attached again, and raises.
// - As a tree model (TDataMgrTaskTree) it writes every row the scheduler
//   posts through at once (a row typed in becomes a new task of its
//   account) and follows every announced change by the scope of its last
//   load: a task joins it when a fresh load would show it (the account,
//   node, status set or window it was loaded for), a held row that a fresh
//   load would not show (another kind, deleted, moved out of the node)
//   leaves it.
// - After a restore the last load runs again (a reload of the data centre).
//
// Main thread only; needs the data centre.
#include "tasks/store/DataMgr.TaskTree.h"

#include <QDateTime>

#include <functional>

class TDataMgrCenter;

class TDataMgrCalendar : public TDataMgrTaskTree {
public:
    TDataMgrCalendar();

    // The factory of the data centre's slot dmCalendar.
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);

    void LoadTask(bool cloudAccount);
    // The sub-tree of a node, the node included when of the calendar kinds.
    void LoadTask(bool cloudAccount, const QString& taskID);
    void LoadTask(bool cloudAccount, TProjectTaskStatusSet statusSet);
    void LoadTask(bool cloudAccount, const QString& taskID, TProjectTaskStatusSet statusSet);
    void LoadTask(bool cloudAccount, const QDateTime& beginDT, const QDateTime& endDT);
    void LoadTask(bool cloudAccount, const QString& taskID, const QDateTime& beginDT, const QDateTime& endDT);
    // Runs the last load again; nothing before the first one.
    void Reload();

private:
    void Load(bool cloudAccount, const TTaskSelect& select);

    std::function<void()> FLastLoad;
};
