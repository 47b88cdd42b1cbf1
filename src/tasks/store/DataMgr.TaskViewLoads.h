#pragma once
// TDataMgrTaskViewLoads: the loads that the next-action list and the work
// breakdown share, over the statements of their table class (TSelect, a
// TSQLiteTaskView): one account, all of it or a node's sub-tree, narrowed
// by a status set or a date window, or found by a text in both accounts
// (cloud rows first). Each replaces the whole content through
// TDataMgrTaskBase::LoadRemembered, so Reload runs it again.
//
// TBase is the model's base (TDataMgrTaskBase or TDataMgrTaskTree).
#include "tasks/store/DataMgr.TaskBase.h"

#include <QDateTime>

template <class TBase, class TSelect>
class TDataMgrTaskViewLoads : public TBase {
public:
    void LoadTask(bool cloudAccount) { this->LoadRemembered({{cloudAccount, TSelect::SelectTask()}}); }
    // The sub-tree of a folder, project or meeting, the node included.
    void LoadTask(bool cloudAccount, const QString& taskID)
    {
        this->LoadRemembered({{cloudAccount, TSelect::SelectRecurseTask(taskID)}});
    }
    void LoadTask(bool cloudAccount, TProjectTaskStatusSet statusSet)
    {
        this->LoadRemembered({{cloudAccount, TSelect::SelectTask(statusSet)}});
    }
    void LoadTask(bool cloudAccount, const QString& taskID, TProjectTaskStatusSet statusSet)
    {
        this->LoadRemembered({{cloudAccount, TSelect::SelectTask(taskID, statusSet)}});
    }
    void LoadTask(bool cloudAccount, const QDateTime& beginDT, const QDateTime& endDT)
    {
        this->LoadRemembered({{cloudAccount, TSelect::SelectTask(beginDT, endDT)}});
    }
    void LoadTask(bool cloudAccount, const QString& taskID, const QDateTime& beginDT, const QDateTime& endDT)
    {
        this->LoadRemembered({{cloudAccount, TSelect::SelectTask(taskID, beginDT, endDT)}});
    }
    // Both accounts, cloud rows first.
    void FindTask(const QString& text)
    {
        this->LoadRemembered({{true, TSelect::SelectFindTask(text)}, {false, TSelect::SelectFindTask(text)}});
    }
};
