#pragma once
// TaskConfig of the configuration database: the ordered pick lists of the
// task editors (contexts, tags, energies; ConfigType is a TTaskConfigType),
// a list table as core/SQLite.ConfigList.h describes.
#include "core/ProjectTaskOptions.h"
#include "core/SQLite.ConfigList.h"

#include <QStringList>

class TSQLiteTaskConfig : public TSQLiteConfigList {
public:
    explicit TSQLiteTaskConfig(TDMSQLite* dmSQLite) : TSQLiteConfigList(dmSQLite, QStringLiteral("TaskConfig")) {}

    void LoadAllTaskConfig() { LoadAllRows(); }
    void LoadEmptyTaskConfig() { LoadEmptyRows(); }
    void LoadSyncTaskConfig() { LoadSyncRows(); }

    // The live entries of the list in order, each line ended by CR LF;
    // empty when there is none.
    QString LoadTaskConfig(TTaskConfigType configType)
    {
        const QStringList values = LoadValues(static_cast<int>(configType));
        return values.isEmpty() ? QString() : values.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    }
    void SaveTaskConfig(TTaskConfigType configType, const QStringList& values)
    {
        SaveValues(static_cast<int>(configType), values);
    }
};
