/*
 * Reads and edits the row of GlobalConfig with the lowest rowid, and makes a new device tag when
 * the adapter address differs from the stored one. Both saves go through UpdateFirstRow(), which
 * loads again so that the field handles show what was written.
 */
#include "core/SQLite.GlobalConfig.h"

#include "core/SystemTools.h"

#include <sqlcipher/sqlite3.h>

// The lowest rowid is also the row that Load() puts first. In an empty table min() yields NULL,
// nothing matches, and UpdateFirstRow() sees 0 changed rows and raises.
QString TSQLiteGlobalConfig::UpdateFirstRowSQL(const QString& assignments)
{
    return QStringLiteral("UPDATE GlobalConfig SET ") + assignments +
           QStringLiteral(" WHERE rowid = (SELECT min(rowid) FROM GlobalConfig)");
}

void TSQLiteGlobalConfig::BindFields()
{
    FDeviceTag = FQuery->FindField(QStringLiteral("DeviceTag"));
    FLoginPassword = FQuery->FindField(QStringLiteral("LoginPassword"));
    FMacAddress = FQuery->FindField(QStringLiteral("MacAddress"));
    FInstallDir = FQuery->FindField(QStringLiteral("InstallDir"));
}

void TSQLiteGlobalConfig::Load()
{
    Open(QStringLiteral("SELECT DeviceTag, LoginPassword, MacAddress, InstallDir FROM GlobalConfig ORDER BY rowid"));
}

void TSQLiteGlobalConfig::UpdateFirstRow(const QString& assignments, const QVariantMap& params)
{
    if (Exec(UpdateFirstRowSQL(assignments), params) != 1)
        throw Platform::TSqlError(SQLITE_NOTFOUND, QStringLiteral("Database \"%1\" holds no installation record")
                                                       .arg(FDMSQLite->DataBaseFileName()));
    Load();
}

void TSQLiteGlobalConfig::Save(const QString& loginPassword)
{
    UpdateFirstRow(QStringLiteral("LoginPassword = :pwd"), {{QStringLiteral("pwd"), loginPassword}});
}

void TSQLiteGlobalConfig::SaveDeviceTag(const QString& deviceTag, const QString& macAddress)
{
    UpdateFirstRow(QStringLiteral("DeviceTag = :tag, MacAddress = :mac"),
                   {{QStringLiteral("tag"), deviceTag}, {QStringLiteral("mac"), macAddress}});
}

QString TSQLiteGlobalConfig::GetDeviceTag()
{
    Load();
    const QString current = GetMacAddress(0);
    const QString stored = FMacAddress ? FMacAddress->AsString() : QString();
    // Letter case is ignored, so "AA-BB" and "aa-bb" count as the same adapter and keep the tag.
    if (current.compare(stored, Qt::CaseInsensitive) == 0)
        return FDeviceTag ? FDeviceTag->AsString() : QString();
    const QString tag = NewGUIDKey();
    // Tag and address are written by one statement, so the next call finds the address equal and
    // returns this same tag.
    SaveDeviceTag(tag, current);
    return tag;
}
