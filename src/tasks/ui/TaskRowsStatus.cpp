/*
 * Sets one status on rows of both accounts; a single open editor among the reached rows stops the
 * write for both.
 */
#include "tasks/ui/TaskRowsStatus.h"

#include "tasks/store/DataMgr.TaskBase.h"

void SetTaskRowsStatus(TDataMgrTaskBase& AModel, const QList<TTaskRowRef>& ARows, TProjectTaskStatus AStatus)
{
    if (!TTaskListGuard::Allow(ARows, TTaskListGuard::StatusReach(AStatus)))
        return;
    for (const auto& [cloudAccount, taskIDs] : TTaskListGuard::ByAccount(ARows))
        AModel.SetStatus(cloudAccount, taskIDs, AStatus);
}
