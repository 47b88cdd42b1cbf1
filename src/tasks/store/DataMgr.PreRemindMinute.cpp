/*
 * Reads the tasks with a pre-start reminder from both accounts and hands them to FPlanner, which
 * decides what is due. LoadTask must run once first; until then FLoaded keeps both the
 * announcements and the pop-up query idle. Afterwards a change reloads the list through Reload,
 * and a new day reloads it from within the query.
 */
#include "tasks/store/DataMgr.PreRemindMinute.h"

#include "core/SQLite.Base.h"
#include "platform/Clock.h"
#include "tasks/store/SQLite.PreRemindMinute.h"

#include <stdexcept>

TDataMgrFactory TDataMgrPreRemindMinute::Factory()
{
    return [](TDataMgrCenter&) { return std::make_unique<TDataMgrPreRemindMinute>(); };
}

void TDataMgrPreRemindMinute::LoadTask()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("The pre-start reminders need the data centre to reach the task databases");
    // One reading of the clock serves the queries, the planner and FLoadedDay, so they agree even
    // when midnight passes during the load.
    const QDateTime now = WallClock(Platform::Clock().Now());
    const QDateTime owedSince = FPlanner.OwedSince();
    std::vector<TPreRemindTask> tasks;
    for (bool cloudAccount : {true, false}) {
        std::vector<TPreRemindTask> account =
            TSQLitePreRemindMinute(center->GetDMSQLite(cloudAccount)).LoadPreRemindTasks(now.date(), owedSince);
        tasks.insert(tasks.end(), account.begin(), account.end());
    }
    // Reached only when both accounts were read; if a query throws, the planner and FLoadedDay
    // keep their former state.
    FPlanner.SetTasks(std::move(tasks), now);
    FLoadedDay = now.date();
    FLoaded = true;
}

void TDataMgrPreRemindMinute::Reload()
{
    if (!FLoaded)
        return;
    LoadTask();
    if (FOnReread)
        FOnReread();
}

void TDataMgrPreRemindMinute::GetShowPreRemindMinute(TBooleanDynArray& dynAccount, QStringList& taskIDs,
                                                     QStringList& subjects, QStringList& remarks,
                                                     QList<QDateTime>* starts)
{
    if (!FLoaded)
        return;
    const QDateTime now = WallClock(Platform::Clock().Now());
    // Calls LoadTask and not Reload, so a change of day does not trigger FOnReread.
    if (now.date() != FLoadedDay)
        LoadTask();
    const std::optional<TPreRemindDue> due = FPlanner.TakeDue(now);
    if (!due)
        return;
    dynAccount.append(due->CloudAccount);
    taskIDs << due->TaskID;
    // The countdown title goes into subjects and the task's own subject into remarks; all lists
    // grow together, so one index fits them all.
    subjects << due->Title;
    remarks << due->Subject;
    if (starts)
        *starts << due->StartDT;
}

void TDataMgrPreRemindMinute::SyncUpdateTask(TDataMgrBase*)
{
    Reload();
}

void TDataMgrPreRemindMinute::SyncUpdateTaskBase(TDataMgrBase*)
{
    Reload();
}

void TDataMgrPreRemindMinute::SyncUpdateOrderIndex(TDataMgrBase*, TDataMgrBase*)
{
}

void TDataMgrPreRemindMinute::SyncUpdateMoveToAddChild(bool, const QString&, const TDragTaskList&)
{
}

void TDataMgrPreRemindMinute::SyncUpdateMoveToInsertBefore(bool, const QString&, const TDragTaskList&,
                                                           const TDragTaskList&)
{
}

void TDataMgrPreRemindMinute::SyncUpdateNewToInsertBefore(bool, const QString&, TDataMgrBase* taskEdit,
                                                          const TDragTaskList&)
{
    // Without an edit buffer the announcement is passed over and the list stays as it is.
    if (taskEdit)
        Reload();
}

void TDataMgrPreRemindMinute::SyncDeleteTask(bool, const QString&, const QStringList&)
{
    Reload();
}
