#include "tasks/store/DataMgr.ProjectWBS.h"

#include "tasks/store/SQLite.ProjectWBS.h"

using Select = TSQLiteProjectWBS;

TDataMgrProjectWBS::TDataMgrProjectWBS()
{
    FGTDTypeSet = GTDTypesProjectWBS;
}

std::unique_ptr<TDataMgrBase> TDataMgrProjectWBS::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrProjectWBS>();
}

void TDataMgrProjectWBS::Load(std::vector<std::pair<bool, TTaskSelect>> selects)
{
    FLastLoad = [this, selects] { Load(selects); };
    LoadSelects(selects);
}

void TDataMgrProjectWBS::LoadTask(bool cloudAccount)
{
    Load({{cloudAccount, Select::SelectTask()}});
}

void TDataMgrProjectWBS::LoadTask(bool cloudAccount, const QString& taskID)
{
    Load({{cloudAccount, Select::SelectRecurseTask(taskID)}});
}

void TDataMgrProjectWBS::LoadTask(bool cloudAccount, TProjectTaskStatusSet statusSet)
{
    Load({{cloudAccount, Select::SelectTask(statusSet)}});
}

void TDataMgrProjectWBS::LoadTask(bool cloudAccount, const QString& taskID, TProjectTaskStatusSet statusSet)
{
    Load({{cloudAccount, Select::SelectTask(taskID, statusSet)}});
}

void TDataMgrProjectWBS::LoadTask(bool cloudAccount, const QDateTime& beginDT, const QDateTime& endDT)
{
    Load({{cloudAccount, Select::SelectTask(beginDT, endDT)}});
}

void TDataMgrProjectWBS::LoadTask(bool cloudAccount, const QString& taskID, const QDateTime& beginDT,
                                  const QDateTime& endDT)
{
    Load({{cloudAccount, Select::SelectTask(taskID, beginDT, endDT)}});
}

void TDataMgrProjectWBS::FindTask(const QString& text)
{
    Load({{true, Select::SelectFindTask(text)}, {false, Select::SelectFindTask(text)}});
}

void TDataMgrProjectWBS::Reload()
{
    if (FLastLoad) {
        const std::function<void()> load = FLastLoad;
        load();
    }
}
