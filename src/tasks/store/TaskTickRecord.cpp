#include "tasks/store/TaskTickRecord.h"

#include "tasks/store/DataMgr.TaskRules.h"

#include <QStringList>

std::map<std::pair<bool, QString>, TTaskTickRecord::TFields>& TTaskTickRecord::Records()
{
    static std::map<std::pair<bool, QString>, TFields> records;
    return records;
}

void TTaskTickRecord::Ticked(bool cloudAccount, const QString& taskID, TFields before)
{
    Records()[{cloudAccount, taskID}] = std::move(before);
}

void TTaskTickRecord::Changed(bool cloudAccount, const QString& taskID, const std::vector<int>& columns)
{
    const auto record = Records().find({cloudAccount, taskID});
    if (record == Records().end())
        return;
    for (int column : columns) {
        if (column == TaskRules::colStatus) {
            Records().erase(record);
            return;
        }
        record->second.erase(column);
    }
}

void TTaskTickRecord::Forget(bool cloudAccount, const QStringList& taskIDs)
{
    for (const QString& key : taskIDs)
        Records().erase({cloudAccount, key});
}

std::optional<TTaskTickRecord::TFields> TTaskTickRecord::TakeBack(bool cloudAccount, const QString& taskID)
{
    const auto record = Records().find({cloudAccount, taskID});
    if (record == Records().end())
        return std::nullopt;
    TFields fields = std::move(record->second);
    Records().erase(record);
    return fields;
}

bool TTaskTickRecord::Holds(bool cloudAccount, const QString& taskID)
{
    return Records().count({cloudAccount, taskID}) != 0;
}

void TTaskTickRecord::Clear()
{
    Records().clear();
}
