#pragma once
// SetTaskRowsStatus: the status command of the task lists (the
// work-breakdown list and the grids of next actions, inbox and notes), so
// that the guard and the per-account write stay one piece: the rows'
// editors must be closed (completed and cancelled reach the descendants
// they cascade to), then each account's rows take the status in one call
// of the model. The caller runs it inside its own error guard.
// Main thread only; needs the data centre.
#include "tasks/store/DataMgr.TaskDefine.h"
#include "tasks/ui/TaskListGuard.h"

#include <QList>

class TDataMgrTaskBase;

void SetTaskRowsStatus(TDataMgrTaskBase& AModel, const QList<TTaskRowRef>& ARows, TProjectTaskStatus AStatus);
