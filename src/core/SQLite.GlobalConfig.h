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
    void Save(const QString& loginPassword);
    void SaveDeviceTag(const QString& deviceTag, const QString& macAddress);
    // The device tag, renewed first when the adapter address changed.
    QString GetDeviceTag();

    // Field objects of the loaded row; nullptr when the column is missing.
    TSQLiteField* FDeviceTag = nullptr;
    TSQLiteField* FLoginPassword = nullptr;
    TSQLiteField* FMacAddress = nullptr;
    TSQLiteField* FInstallDir = nullptr;

    // The statement that edits the first (only) row.
    static QString UpdateFirstRowSQL(const QString& assignments);

protected:
    void BindFields() override;
};
