/*
 * Works out which rows a command touches and decides whether it may run. The selection is split by
 * account, since each account has its own database to read the related rows from; the widened list
 * is then tested for open editors, and a delete or tick may add a question. The checks change no
 * records. DeleteRows does, and it repeats none of the checks, so AllowDelete has to come first.
 */
#include "tasks/ui/TaskListGuard.h"

#include "forms/Form.EditFormMgrCenter.h"
#include "forms/Form.SingleProgress.h"
#include "forms/MessageBoxes.h"
#include "tasks/store/DataMgr.TaskBase.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/store/SQLite.Task.h"

#include <QCoreApplication>
#include <QSet>

#include <memory>

QList<TTaskRowRef> TTaskListGuard::RowsOf(const QList<TTaskRowRef>& rows, TTaskCommandReach reach)
{
    QList<TTaskRowRef> result;
    QSet<QString> seen;
    // The key joins account and id, so the same id in both accounts counts as two rows. Empty ids
    // are dropped here, before any query sees a row reached from them.
    const auto add = [&](bool cloudAccount, const QString& taskID) {
        if (taskID.isEmpty() || seen.contains(TDataMgrTaskBase::GetHashKey(cloudAccount, taskID)))
            return;
        seen.insert(TDataMgrTaskBase::GetHashKey(cloudAccount, taskID));
        result << TTaskRowRef{cloudAccount, taskID};
    };
    // Given rows go in first, so they keep their order ahead of the reached ones, and a reached
    // row that was also selected is not added again.
    for (const TTaskRowRef& row : rows)
        add(row.CloudAccount, row.TaskID);
    if (reach == TTaskCommandReach::Rows)
        return result;
    for (const auto& [cloudAccount, taskIDs] : ByAccount(rows)) {
        TSQLiteTask task(&TaskDatabase(cloudAccount));
        QStringList reached;
        for (const QString& taskID : taskIDs) {
            if (reach == TTaskCommandReach::SubTrees)
                task.GetRecurseTaskID(taskID, reached);
            else
                task.GetRetypedTaskID(taskID, reached);
        }
        for (const QString& taskID : reached)
            add(cloudAccount, taskID);
    }
    return result;
}

TTaskCommandReach TTaskListGuard::StatusReach(TProjectTaskStatus status)
{
    return status == tstCompleted || status == tstCancel ? TTaskCommandReach::SubTrees : TTaskCommandReach::Rows;
}

bool TTaskListGuard::EditorsClosed(const QList<TTaskRowRef>& rows)
{
    for (const TTaskRowRef& row : rows) {
        if (TEditFormMgrCenter::ExistsShow(row.TaskID))
            return false;
    }
    return true;
}

bool TTaskListGuard::Allow(const QList<TTaskRowRef>& rows, TTaskCommandReach reach)
{
    return EditorsClosed(RowsOf(rows, reach));
}

qsizetype TTaskListGuard::LiveRowsDeleted(const QList<TTaskRowRef>& rows)
{
    qsizetype count = 0;
    for (const auto& [cloudAccount, taskIDs] : ByAccount(rows)) {
        TSQLiteTask task(&TaskDatabase(cloudAccount));
        QStringList live;
        for (const QString& taskID : taskIDs)
            task.GetLiveRecurseTaskID(taskID, live);
        // With a parent A and its child B both selected, and C also below A, the walks give A, B,
        // C and again B. Without this step the count would be 4 instead of 3.
        live.removeDuplicates();
        count += live.size();
    }
    return count;
}

bool TTaskListGuard::AllowDelete(QWidget* owner, const QList<TTaskRowRef>& rows)
{
    if (!Allow(rows, TTaskCommandReach::SubTrees))
        return false;
    const qsizetype going = LiveRowsDeleted(rows);
    // Two selected rows that take three live ones ask first; two that take two go straight on. The
    // count can also be below the selection, when some given rows are no longer live, and that
    // asks nothing either.
    return going <= rows.size() || ComfirmBox(owner, DeleteQuestion(rows.size(), going), false);
}

bool TTaskListGuard::AllowTick(QWidget* owner, const TTaskRowRef& row)
{
    const int below = TSQLiteTask(&TaskDatabase(row.CloudAccount)).CompletedTaskReach(row.TaskID);
    return below == 0 || ComfirmBox(owner, CompleteQuestion(1, below), true);
}

std::vector<std::pair<bool, QStringList>> TTaskListGuard::ByAccount(const QList<TTaskRowRef>& rows)
{
    std::vector<std::pair<bool, QStringList>> groups;
    // An account without rows yields no group, so callers open no database for it. Ids are copied
    // as given, repeats included.
    for (bool cloudAccount : {true, false}) {
        QStringList keys;
        for (const TTaskRowRef& row : rows) {
            if (row.CloudAccount == cloudAccount)
                keys << row.TaskID;
        }
        if (!keys.isEmpty())
            groups.emplace_back(cloudAccount, keys);
    }
    return groups;
}

void TTaskListGuard::DeleteRows(QWidget* owner, TDataMgrTaskBase& model, const QList<TTaskRowRef>& rows)
{
    if (rows.isEmpty())
        return;
    // The locals below are destroyed in reverse order: first the update guard lets the views catch
    // up, then the window closes, then the form goes. Keep this order of declaration, or the
    // window would close before the views have caught up.
    TFmSingleProgress progress(owner);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.ShowForm(int(rows.size()), 0);
    // The window goes in every case: an error of the store ends the loop
    // and reaches the command.
    struct TClose {
        TFmSingleProgress& Form;
        ~TClose() { Form.CloseForm(); }
    } close{progress};
    // The views hear the removals once, at the end.
    TMemDataUpdateGuard updates(*model.MemData());
    for (const TTaskRowRef& row : rows) {
        // Counted before the lookup, so rows that turn out to be gone still move the bar and it
        // reaches its full length.
        progress.IncPostion(1);
        std::unique_ptr<TFormMgrTaskEdit> edit;
        if (model.GetTaskEdit(row.CloudAccount, row.TaskID, edit))
            edit->DeleteTaskEdit(nullptr);
    }
}
