/*
 * Turns a table's column list into Delphi source text for a developer to paste. Both generators
 * end in AutoCodeText, and differ in where the columns come from: TAutoCode asks an open SQLite
 * database, TAccessAutoCode first stages one table of an Access file in a temporary folder. Each
 * resolves the typed name to the stored one before asking for columns, and passes the typed name
 * on for the output. The database list is a separate part, held together by entry positions.
 */
#include "legacy/AutoCode.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "legacy/LegacySource.h"
#include "legacy/LegacyStage.h"
#include "platform/SqlCipher.h"

#include <QTemporaryDir>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Makes a Pascal string literal: an apostrophe inside is doubled, so O'Neil becomes 'O''Neil' and
// does not end the literal early.
QString Quoted(const QString& AName)
{
    QString quoted = AName;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Builds the error without raising it; the throw stays with the caller.
TAutoCodeError NoTable(const QString& ATableName)
{
    return TAutoCodeError(QStringLiteral("The database has no table \"%1\"").arg(ATableName));
}

} // namespace

// One pass over the columns fills four texts side by side, so the blocks share one column order.
// Lines already end with CR LF, so the extra CrLf between blocks shows as an empty line.
QString AutoCodeText(const QStringList& AColumns, const QString& ATableName)
{
    QString declarations;
    QString defines;
    QString finds;
    QString properties;
    for (const QString& f : AColumns) {
        declarations += QStringLiteral("    F") + f + QStringLiteral(": TField;") + CrLf;
        defines += QStringLiteral("  F") + f + QStringLiteral(" := FieldDefine(") + Quoted(f) + QStringLiteral(", );") + CrLf;
        finds += QStringLiteral("  F") + f + QStringLiteral(" := FMemData.FindField(") + Quoted(f) + QStringLiteral(");") + CrLf;
        properties += QStringLiteral("    property ") + f + QStringLiteral(": TField read F") + f + QStringLiteral(" write F") +
                      f + QLatin1Char(';') + CrLf;
    }
    const QString select = QStringLiteral("SELECT ") + AColumns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + ATableName;
    return declarations + CrLf + defines + CrLf + finds + CrLf + properties + CrLf + select + CrLf;
}

// ----------------------------------------------------------------- TAutoCode

QString TAutoCode::GenerateCode(TDMSQLite& ADMSQLite, const QString& ATableName)
{
    return GenerateCode(ADMSQLite.SQLiteConnection(), ATableName);
}

QString TAutoCode::GenerateCode(Platform::TSqlDatabase& ADb, const QString& ATableName)
{
    if (!ADb.IsOpen())
        throw TAutoCodeError(QStringLiteral("The database is not open"));
    // Stays empty until a table matches, which is how a missing table is told apart below.
    QString stored;
    {
        // The inner block ends this statement's life before the query on the table itself is
        // prepared.
        Platform::TSqlStatement tables(ADb, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        while (tables.Step()) {
            const QString name = tables.ColumnText(0);
            if (name.compare(ATableName, Qt::CaseInsensitive) == 0 && !ATableName.isEmpty()) {
                stored = name;
                break;
            }
        }
    }
    if (stored.isEmpty())
        throw NoTable(ATableName);
    // The name in the query comes from sqlite_master, not from the caller. Step() is not called on
    // this statement: it serves for its column names, so the table's rows do not matter.
    Platform::TSqlStatement query(ADb, QStringLiteral("SELECT * FROM ") + TLegacyStage::QuoteName(stored));
    QStringList columns;
    for (int i = 0; i < query.ColumnCount(); ++i)
        columns << query.ColumnName(i);
    return AutoCodeText(columns, ATableName);
}

QStringList TAutoCode::DataBaseEntries()
{
    return {QStringLiteral("Local Task"),  QStringLiteral("Local Knowledge"), QStringLiteral("Local Attachment"),
            QStringLiteral("Cloud Task"),  QStringLiteral("Cloud Knowledge"), QStringLiteral("Cloud Attachment"),
            QStringLiteral("Config")};
}

// The positions must stay in step with DataBaseEntries and DataBaseFile. The flag is false for the
// local entries 0 to 2 and true for the cloud entries 3 to 5.
TDMSQLite* TAutoCode::DataBase(TDataMgrCenter& ACenter, int AEntry)
{
    switch (AEntry) {
    case 0: return ACenter.GetDMSQLite(false);
    case 1: return ACenter.GetDMSQLiteKnowledge(false);
    case 2: return ACenter.GetDMSQLiteAttachment(false);
    case 3: return ACenter.GetDMSQLite(true);
    case 4: return ACenter.GetDMSQLiteKnowledge(true);
    case 5: return ACenter.GetDMSQLiteAttachment(true);
    case 6: return ACenter.LocalConfig();
    default: return nullptr;
    }
}

QString TAutoCode::DataBaseFile(int AEntry)
{
    static const char* const files[] = {"Data/Local/Task.db", "Data/Local/Knowledge.db", "Data/Local/Attachment.db",
                                        "Data/Cloud/Task.db", "Data/Cloud/Knowledge.db", "Data/Cloud/Attachment.db",
                                        "Config/Config.db"};
    // The range is tested before the array is indexed; the 7 must follow the length of the list
    // above.
    return AEntry >= 0 && AEntry < 7 ? QLatin1String(files[AEntry]) : QString();
}

// ----------------------------------------------------------- TAccessAutoCode

QString TAccessAutoCode::GenerateCode(const QString& AFileName, const QString& ATableName)
{
    if (ATableName.isEmpty())
        throw NoTable(ATableName);
    // Declared before the stage and so destroyed after it: the folder is still there while the
    // stage is being torn down.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw TAutoCodeError(QStringLiteral("No folder for temporary files"));
    TLegacyStage stage(folder.filePath(QStringLiteral("AutoCode.stage")), TDMSQLite::DatabaseKey());
    // Only the named table is read; a name the file lacks stages nothing.
    TLegacySource::StageFile(AFileName, stage, {ATableName});
    // Staging a name the file lacks is not an error in itself, so the missing table is noticed
    // here.
    const QString stored = stage.StoredTableName(ATableName);
    if (stored.isEmpty())
        throw NoTable(ATableName);
    QStringList columns;
    for (const TLegacyColumn& column : stage.Columns(stored))
        columns << column.Name;
    return AutoCodeText(columns, ATableName);
}
