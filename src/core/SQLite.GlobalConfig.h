#pragma once
// The single row of GlobalConfig in a task database: the installation's
// device tag, the local login password and what decides when the device
// tag is renewed (the adapter address and the program folder it was made
// for). Writes here stamp nothing: the table is never synchronised.
#include "core/SQLite.Base.h"

class TSQLiteGlobalConfig : public TSQLiteBase {
public:
    using TSQLiteBase::TSQLiteBase;

    void Load();
    // Both writes edit the row that the task-database upgrade creates, then
    // load it again; without that row they raise instead of changing nothing.
    void Save(const QString& loginPassword);
    void SaveDeviceTag(const QString& deviceTag, const QString& macAddress);
    // The device tag, renewed first when the adapter address changed.
    QString GetDeviceTag();

    // Field handles of the loaded row; nullptr when the column is missing.
    TSQLiteFieldPtr FDeviceTag;
    TSQLiteFieldPtr FLoginPassword;
    TSQLiteFieldPtr FMacAddress;
    TSQLiteFieldPtr FInstallDir;

    // The statement that edits the first (only) row.
    static QString UpdateFirstRowSQL(const QString& assignments);

protected:
    void BindFields() override;

private:
    void UpdateFirstRow(const QString& assignments, const QVariantMap& params);
};
