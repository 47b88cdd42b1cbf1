/*
 * Produces database files in an older or a later table layout and fills them with predictable
 * rows. Tables names the tables of a file, Columns derives each one's columns from the legacy
 * schema, and Sample computes a value from the column and row number alone, so repeated runs give
 * the same data. WriteFile joins the three through TJetWriter for a whole file, while WriteTasks
 * writes a single Task table with chosen text lengths. ALater selects the layout, and Tables and
 * Columns must be given the same value.
 */
#include "support/OldSchema.h"

#include "legacy/Access.CheckDataBaseStruct.h"
#include "legacy/LegacySchema.h"

namespace OldSchema {

namespace {

TJetColumn JetColumn(const TLegacyColumn& AColumn)
{
    switch (AColumn.Kind) {
    case TLegacyKind::Integer: return {AColumn.Name, TJetType::Long};
    case TLegacyKind::Boolean: return {AColumn.Name, TJetType::YesNo};
    case TLegacyKind::DateTime: return {AColumn.Name, TJetType::DateTime};
    case TLegacyKind::Binary: return {AColumn.Name, TJetType::Ole};
    // Whether a text is a memo is decided by the column name alone. The 255 limits Text columns; a
    // memo ignores it.
    default: return {AColumn.Name, LegacyColumnIsMemo(AColumn.Name) ? TJetType::Memo : TJetType::Text, 255};
    }
}

bool AddedByUpgrade(const QString& ATable, const QString& AColumn)
{
    for (const auto& a : TAccessCheckDataBaseStruct::AddedByUpgrade())
        if (LegacyNameEquals(a.Table, ATable) && LegacyNameEquals(a.Column, AColumn))
            return true;
    return false;
}

} // namespace

QStringList Tables(const QString& AFile, bool ALater)
{
    QStringList tables;
    // The older layout spells this name MK66, and Columns compares that spelling exactly to choose
    // the older columns.
    for (const TLegacySchemaTable& t : LegacyImportedTables())
        if (LegacyNameEquals(t.File, AFile))
            tables << (!ALater && LegacyNameEquals(t.Name, QStringLiteral("Mk66")) ? QStringLiteral("MK66") : t.Name);
    // In the older layout Knowledge is also a table of GTD.mdb; Columns gives it the columns
    // listed under Knowledge.mdb.
    if (!ALater && LegacyNameEquals(AFile, QStringLiteral("GTD.mdb")))
        tables << QStringLiteral("Knowledge");
    return tables;
}

// An unknown table yields an empty list, which BeginTable refuses.
std::vector<TJetColumn> Columns(const QString& ATable, bool ALater)
{
    if (!ALater && ATable == QStringLiteral("MK66"))
        return {{QStringLiteral("LinkmanID"), TJetType::Text, 40}, {QStringLiteral("MkValue"), TJetType::Memo}, {QStringLiteral("OrderIndex"), TJetType::Long}};
    std::vector<TJetColumn> columns;
    if (LegacyNameEquals(ATable, QStringLiteral("UserInfo")))
        columns.push_back({QStringLiteral("UserName"), TJetType::Text, 50});
    for (const TLegacySchemaTable& t : LegacyImportedTables()) {
        // Every matching entry adds its columns, so Knowledge is held to a single file to keep
        // another entry of that name from adding its own.
        if (!LegacyNameEquals(t.Name, ATable) || (LegacyNameEquals(ATable, QStringLiteral("Knowledge")) && t.File != QStringLiteral("Knowledge.mdb")))
            continue;
        for (const TLegacyColumn& c : t.Columns)
            if (ALater || !AddedByUpgrade(ATable, c.Name))
                columns.push_back(JetColumn(c));
    }
    return columns;
}

QVariant Sample(const TJetColumn& AColumn, int ARow, int ATextLength)
{
    switch (AColumn.Type) {
    case TJetType::YesNo: return ARow % 2 == 0;
    case TJetType::Byte: return ARow % 256;
    case TJetType::Integer: return ARow % 30000;
    case TJetType::Long: return ARow % 100;
    case TJetType::Currency: return TJetWriter::CurrencyUnits(ARow * 10000LL);
    case TJetType::Single:
    case TJetType::Double: return ARow * 0.5;
    // One minute per row: row 720 gives 44532.5.
    case TJetType::DateTime: return 44532.0 + ARow / 1440.0;
    case TJetType::Guid: return QStringLiteral("{22E55988-FD60-4DDF-923E-%1}").arg(ARow, 12, 10, QLatin1Char('0'));
    case TJetType::Ole: return QByteArray(16, static_cast<char>('a' + ARow % 26));
    case TJetType::Memo: {
        // The first character lies above 0xFF, so the writer stores the text at two bytes per
        // character: 600 characters make 1200 bytes, past the default inline limit of 1024.
        QString text = QStringLiteral("第%1行 ").arg(ARow);
        while (text.size() < ATextLength)
            text += QStringLiteral("memo text %1 ").arg(ARow);
        return text.left(ATextLength);
    }
    case TJetType::Text:
        // The value depends only on column name and row, so equally named ID columns agree across
        // tables: row 3 of LinkmanID is {LinkmanID-00000003}. The cut to Length keeps BuildRow
        // from refusing it.
        if (AColumn.Name.endsWith(QStringLiteral("ID"), Qt::CaseInsensitive))
            return QStringLiteral("{%1-%2}").arg(AColumn.Name).arg(ARow, 8, 10, QLatin1Char('0')).left(AColumn.Length);
        return QStringLiteral("%1 %2").arg(AColumn.Name).arg(ARow).left(AColumn.Length);
    }
    return {};
}

void WriteFile(const QString& APath, const QString& AFile, bool ALater, int ARows)
{
    TJetWriter w(APath);
    for (const QString& table : Tables(AFile, ALater)) {
        const std::vector<TJetColumn> columns = Columns(table, ALater);
        w.BeginTable(table, columns);
        for (int r = 0; r < ARows; ++r) {
            QVariantList row;
            for (const TJetColumn& c : columns)
                row << Sample(c, r);
            w.AddRow(row);
        }
    }
    // Needed explicitly, since the writer's destructor leaves the catalogue and header unwritten.
    w.Finish();
}

void WriteTasks(const QString& APath, int ARows, int AContentLength, int ASummaryLength)
{
    const std::vector<TJetColumn> columns = Columns(QStringLiteral("Task"), true);
    TJetWriter w(APath);
    w.BeginTable(QStringLiteral("Task"), columns);
    for (int r = 0; r < ARows; ++r) {
        QVariantList row;
        for (const TJetColumn& c : columns) {
            // OLE columns stay NULL. The two lengths steer where Content and Summary are stored,
            // and Sample heeds them only for memo columns.
            if (c.Type == TJetType::Ole)
                row << QVariant();
            else if (c.Name == QStringLiteral("Content"))
                row << Sample(c, r, AContentLength);
            else if (c.Name == QStringLiteral("Summary"))
                row << Sample(c, r, ASummaryLength);
            else
                row << Sample(c, r);
        }
        w.AddRow(row);
    }
    w.Finish();
}

} // namespace OldSchema
