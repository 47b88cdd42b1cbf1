/*
 * Turns each form of calendar load into a select and hands it to one private Load, which records
 * the request as a closure and then runs it. Reload replays that closure, so it repeats the latest
 * request with the same account and select.
 */
#include "tasks/store/DataMgr.Calendar.h"

#include "tasks/store/SQLite.Calendar.h"

using Select = TSQLiteCalendar;

TDataMgrCalendar::TDataMgrCalendar()
{
    FGTDTypeSet = GTDTypesCalendar;
}

std::unique_ptr<TDataMgrBase> TDataMgrCalendar::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrCalendar>();
}

void TDataMgrCalendar::Load(bool cloudAccount, const TTaskSelect& select)
{
    // Recorded before the load runs, so a load that raises can still be repeated by Reload.
    FLastLoad = [this, cloudAccount, select] { LoadSelects({{cloudAccount, select}}); };
    LoadSelects({{cloudAccount, select}});
}

void TDataMgrCalendar::LoadTask(bool cloudAccount)
{
    Load(cloudAccount, Select::SelectTask());
}

void TDataMgrCalendar::LoadTask(bool cloudAccount, const QString& taskID)
{
    Load(cloudAccount, Select::SelectRecurseTask(taskID));
}

void TDataMgrCalendar::LoadTask(bool cloudAccount, TProjectTaskStatusSet statusSet)
{
    Load(cloudAccount, Select::SelectTask(statusSet));
}

void TDataMgrCalendar::LoadTask(bool cloudAccount, const QString& taskID, TProjectTaskStatusSet statusSet)
{
    Load(cloudAccount, Select::SelectTask(taskID, statusSet));
}

void TDataMgrCalendar::LoadTask(bool cloudAccount, const QDateTime& beginDT, const QDateTime& endDT)
{
    Load(cloudAccount, Select::SelectTask(beginDT, endDT));
}

void TDataMgrCalendar::LoadTask(bool cloudAccount, const QString& taskID, const QDateTime& beginDT,
                                const QDateTime& endDT)
{
    Load(cloudAccount, Select::SelectTask(taskID, beginDT, endDT));
}

void TDataMgrCalendar::Reload()
{
    if (FLastLoad) {
        // Runs a copy, so the function being executed would survive if FLastLoad were assigned
        // during the load.
        const std::function<void()> load = FLastLoad;
        load();
    }
}
