#include "core/recovery/RepairedCloudRows.h"

#include "core/AppPaths.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/FieldChanges.h"
#include "core/recovery/DatabaseRepair.h"
#include "core/recovery/RepairValue.h"
#include "core/texts/FormatText.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/ResString.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <optional>

namespace RepairedCloudRows {

namespace {

const QString Table = QStringLiteral("RepairedValue");

// The file's place below the program folder when the synchronisation
// exchanges its rows (a database of the cloud account or the configuration
// database); empty otherwise.
QString SynchronisedFile(const QString& file)
{
    const QFileInfo info(file);
    const QString folder = info.absoluteDir().canonicalPath();
    if (folder.isEmpty())
        return {};
    const QDir app(GetAppDir());
    if (folder == QDir(app.filePath(QStringLiteral("Data/Cloud"))).canonicalPath()
        && info.fileName().endsWith(QLatin1String(".db")))
        return QStringLiteral("Data/Cloud/") + info.fileName();
    if (folder == QDir(app.filePath(QStringLiteral("Config"))).canonicalPath()
        && info.fileName() == QLatin1String("Config.db"))
        return QStringLiteral("Config/Config.db");
    return {};
}

// The tables whose rows the repair could not keep all of: those that lost
// rows, those where rows may be missing, those whose rows may be among the
// ones it could not tell to a table; of the user's records, not of the
// program's own bookkeeping. The synchronisation adds the server's rows
// they lack.
QStringList FetchedTables(const TRepairReport& report)
{
    QStringList tables;
    for (const QStringList& found : {report.LostRows.keys(), report.UncountedTables, report.UnplacedTables})
        for (const QString& table : found)
            if (!tables.contains(table) && Repair::ProgramTable(table) == Repair::TProgramTable::None)
                tables << table;
    return tables;
}

bool Exists(Platform::TSqlDatabase& db)
{
    Platform::TSqlStatement st(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    st.BindText(1, Table);
    return st.Step();
}

QVariant Cell(const Platform::TSqlStatement& st, int i)
{
    switch (st.ColumnType(i)) {
    case Platform::TSqlStatement::SqlInteger: return QVariant(st.ColumnInt64(i));
    case Platform::TSqlStatement::SqlFloat: return QVariant(st.ColumnDouble(i));
    case Platform::TSqlStatement::SqlText: return QVariant(QString::fromUtf8(st.ColumnTextBytes(i)));
    case Platform::TSqlStatement::SqlBlob: return QVariant(st.ColumnBlob(i));
    default: return {};
    }
}

QString KeyText(const Platform::TSqlStatement& st, int i)
{
    switch (st.ColumnType(i)) {
    case Platform::TSqlStatement::SqlInteger: return QString::number(st.ColumnInt64(i));
    case Platform::TSqlStatement::SqlText:
    case Platform::TSqlStatement::SqlBlob: return QString::fromUtf8(st.ColumnTextBytes(i));
    default: return {};
    }
}

// The table's columns in the file.
QList<Repair::TColumn> Columns(Platform::TSqlDatabase& db, const QString& table)
{
    QList<Repair::TColumn> columns;
    // cid, name, type, notnull, dflt_value, pk
    Platform::TSqlStatement info(db, QStringLiteral("PRAGMA table_info(%1)").arg(Repair::Quoted(table)));
    while (info.Step())
        columns.append({info.ColumnText(1), info.ColumnText(2), info.ColumnInt64(3) != 0, info.ColumnInt64(5) != 0, QString()});
    return columns;
}

// The single column of the table's primary key; empty when it has none or
// several.
QString KeyColumn(const QList<Repair::TColumn>& columns)
{
    QStringList keys;
    for (const Repair::TColumn& c : columns)
        if (c.Key)
            keys << c.Name;
    return keys.size() == 1 ? keys.first() : QString();
}

} // namespace

QString TableName()
{
    return Table;
}

QStringList TRow::Columns() const
{
    QStringList columns;
    for (const TGiven& v : Values)
        columns << v.Column;
    return columns;
}

bool Kept(const QString& file)
{
    return !SynchronisedFile(file).isEmpty();
}

TRecord Read(Platform::TSqlDatabase& db, const QString& table)
{
    TRecord record;
    if (!Exists(db))
        return record;
    Platform::TSqlStatement st(db, QStringLiteral("SELECT TableName, RowKey, ColumnName, Given, RecordName, ValueName, "
                                                  "NothingRead, Gone FROM %1%2 ORDER BY TableName, RowKey, rowid")
                                       .arg(Table, table.isEmpty() ? QString() : QStringLiteral(" WHERE TableName = ?")));
    if (!table.isEmpty())
        st.BindText(1, table);
    while (st.Step()) {
        const QString t = st.ColumnText(0);
        const QString key = st.ColumnText(1);
        if (key.isEmpty()) {
            if (!record.LostTables.contains(t))
                record.LostTables << t;
            continue;
        }
        if (record.Rows.isEmpty() || record.Rows.last().Table != t || record.Rows.last().Key != key) {
            TRow row;
            row.Table = t;
            row.Key = key;
            row.Record = st.ColumnText(4);
            record.Rows << row;
        }
        TRow& row = record.Rows.last();
        row.Values.append({st.ColumnText(2), Cell(st, 3), st.ColumnText(5)});
        row.NothingRead = row.NothingRead || st.ColumnInt64(6) != 0;
        row.Gone = row.Gone || st.ColumnInt64(7) != 0;
        row.Told = row.Told || st.ColumnInt64(7) > 1;
    }
    return record;
}

TRecord Read(const QString& databaseFile)
{
    Platform::TSqlDatabase db;
    db.Open(databaseFile, TDMSQLite::DatabaseKey());
    return Read(db);
}

void Settle(Platform::TSqlDatabase& db, const QString& table, const QString& key)
{
    Platform::TSqlStatement st(db, QStringLiteral("DELETE FROM %1 WHERE TableName = ? AND RowKey = ?").arg(Table));
    st.BindText(1, table);
    st.BindText(2, key);
    st.Execute();
}

void SettleValue(Platform::TSqlDatabase& db, const QString& table, const QString& key, const QString& column)
{
    Platform::TSqlStatement st(
        db, QStringLiteral("DELETE FROM %1 WHERE TableName = ? AND RowKey = ? AND ColumnName = ?").arg(Table));
    st.BindText(1, table);
    st.BindText(2, key);
    st.BindText(3, column);
    st.Execute();
}

void MarkGone(Platform::TSqlDatabase& db, const QString& table, const QString& key)
{
    Platform::TSqlStatement st(db, QStringLiteral("UPDATE %1 SET Gone = 1 WHERE TableName = ? AND RowKey = ?").arg(Table));
    st.BindText(1, table);
    st.BindText(2, key);
    st.Execute();
}

void SettleLost(Platform::TSqlDatabase& db, const QString& table)
{
    Settle(db, table, QString());
}

void MarkTold(Platform::TSqlDatabase& db)
{
    if (Exists(db))
        Platform::TSqlStatement(db, QStringLiteral("UPDATE %1 SET Gone = 2 WHERE Gone = 1").arg(Table)).Execute();
}

void Write(Platform::TSqlDatabase& rebuilt, const TRepairReport& report)
{
    const QStringList lost = FetchedTables(report);
    if (report.LeftOut.isEmpty() && lost.isEmpty())
        return;
    Platform::TSqlStatement(rebuilt, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (TableName TEXT NOT NULL, RowKey TEXT NOT "
                                                    "NULL, ColumnName TEXT NOT NULL, Given, RecordName TEXT, ValueName "
                                                    "TEXT, NothingRead INTEGER NOT NULL DEFAULT 0, Gone INTEGER NOT NULL "
                                                    "DEFAULT 0, PRIMARY KEY (TableName, RowKey, ColumnName))")
                                         .arg(Table))
        .Execute();
    // A value given again replaces what an earlier repair noted of it, and
    // the server may hold the row by now.
    Platform::TSqlStatement insert(rebuilt, QStringLiteral("INSERT OR REPLACE INTO %1 (TableName, RowKey, ColumnName, Given, "
                                                           "RecordName, ValueName, NothingRead, Gone) "
                                                           "VALUES (?, ?, ?, ?, ?, ?, ?, 0)")
                                                .arg(Table));
    // The values given by table and row, in the report's order; not the
    // deletion state of a row put into the recycle bin, which is the user's
    // to decide and goes up (its mark of a local change, listed, says so).
    QSet<QString> recycled;
    for (const TRepairReport::TRecycled& r : report.Recycled)
        recycled.insert(r.Table + QLatin1Char('\n') + QString::number(r.RowId));
    std::map<QString, std::map<qint64, QList<const TRepairLeftOut*>>> given;
    for (const TRepairLeftOut& value : report.LeftOut)
        if (value.Column != QLatin1String("DeleteFlag")
            || !recycled.contains(value.Table + QLatin1Char('\n') + QString::number(value.RowId)))
            given[value.Table][value.RowId] << &value;
    for (const auto& [table, rows] : given) {
        const QList<Repair::TColumn> columns = Columns(rebuilt, table);
        const QString key = KeyColumn(columns);
        // A row that cannot be told by its own key is never matched with
        // the server's.
        if (key.isEmpty())
            continue;
        // What the user knows a record by: its name, where its table holds
        // it, else every value the report names.
        QSet<QString> content;
        QStringList read{Repair::Quoted(key)};
        const QString name = Repair::NameColumn(table);
        for (const Repair::TColumn& c : columns) {
            if (Repair::RecordKind(table) && (c.Name == name || (name.isEmpty() && !Repair::ValueText(table, c).isEmpty())))
                content.insert(c.Name);
            read << Repair::Quoted(c.Name);
        }
        Platform::TSqlStatement row(rebuilt, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                                                 .arg(read.join(QStringLiteral(", ")), Repair::Quoted(table)));
        for (const auto& [rowId, values] : rows) {
            const Platform::TSqlStatementReset reset(row);
            row.BindInt64(1, rowId);
            if (!row.Step())
                continue;
            const QString own = KeyText(row, 0);
            if (own.isEmpty())
                continue;
            QSet<QString> left;
            for (const TRepairLeftOut* v : values)
                left.insert(v->Column);
            bool nothingRead = !content.isEmpty();
            for (const QString& c : content)
                nothingRead = nothingRead && left.contains(c);
            for (const TRepairLeftOut* v : values) {
                int at = -1;
                for (int i = 0; i < columns.size(); ++i)
                    if (columns.at(i).Name == v->Column)
                        at = i;
                if (at < 0)
                    continue;
                insert.BindText(1, table);
                insert.BindText(2, own);
                insert.BindText(3, v->Column);
                Repair::BindRead(insert, 4, row, at + 1);
                insert.BindText(5, v->Record);
                insert.BindText(6, v->Value);
                insert.BindInt64(7, nothingRead ? 1 : 0);
                insert.Execute();
                insert.Reset();
            }
        }
    }
    for (const QString& table : lost) {
        insert.BindText(1, table);
        insert.BindText(2, QString());
        insert.BindText(3, QString());
        insert.BindNull(4);
        insert.BindText(5, QString());
        insert.BindText(6, QString());
        insert.BindInt64(7, 0);
        insert.Execute();
        insert.Reset();
    }
}

namespace {

// A name as an SQL text literal (the names are the file's own, never
// outside text; quoted all the same).
QString Literal(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString TriggerName(const QString& what, const QString& table, const QString& column = {})
{
    return Repair::Quoted(Table + QLatin1Char(':') + what + QLatin1Char(':') + table +
                          (column.isEmpty() ? QString() : QLatin1Char(':') + column));
}

} // namespace

bool Follows(const QString& trigger)
{
    return trigger.startsWith(Table + QLatin1Char(':'));
}

void Follow(Platform::TSqlDatabase& db)
{
    if (!Exists(db))
        return;
    // The triggers ask who writes (a file of an older build may lack the
    // table the writer's origin is told through).
    FieldChanges::EnsureWriter(db);
    // The listed columns by table.
    std::map<QString, QStringList> listed;
    {
        Platform::TSqlStatement st(db, QStringLiteral("SELECT DISTINCT TableName, ColumnName FROM %1 WHERE RowKey <> '' "
                                                      "ORDER BY TableName, ColumnName")
                                           .arg(Table));
        while (st.Step())
            listed[st.ColumnText(0)] << st.ColumnText(1);
    }
    for (const auto& [table, given] : listed) {
        const QList<Repair::TColumn> columns = Columns(db, table);
        const QString keyColumn = KeyColumn(columns);
        if (keyColumn.isEmpty())
            continue;
        const auto has = [&columns](const QString& name) {
            return std::any_of(columns.begin(), columns.end(), [&name](const Repair::TColumn& c) { return c.Name == name; });
        };
        const QString t = Repair::Quoted(table);
        const QString name = Literal(table);
        const auto row = [&](const char* which) {
            return QStringLiteral("TableName = %1 AND RowKey = CAST(%2.%3 AS TEXT)")
                .arg(name, QLatin1String(which), Repair::Quoted(keyColumn));
        };
        // A row removed, by whatever: nothing of it is left to settle.
        Platform::TSqlStatement(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN "
                                                   "DELETE FROM %3 WHERE %4; END")
                                        .arg(TriggerName(QStringLiteral("Delete"), table), t, Table, row("OLD")))
            .Execute();
        // Without the mark of a local write, the writes of this
        // installation cannot be told from the synchronisation's.
        if (!has(QStringLiteral("ClientModify")))
            continue;
        // A write of this installation's user's: not the synchronisation's
        // (ClientModify 0), nor the program's own upkeep (a scope of its
        // origin, FieldChanges::TWriteOrigin).
        const QString local = QStringLiteral("NEW.ClientModify = 1 AND ") + FieldChanges::WriteIsTheUsers();
        Platform::TSqlStatement(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 WHEN %3 BEGIN "
                                                   "DELETE FROM %4 WHERE %5; END")
                                        .arg(TriggerName(QStringLiteral("Insert"), table), t, local, Table, row("NEW")))
            .Execute();
        for (const QString& column : given) {
            if (!has(column) || column == keyColumn)
                continue;
            const QString entry = row("NEW") + QStringLiteral(" AND ColumnName = ") + Literal(column);
            const QString c = Repair::Quoted(column);
            Platform::TSqlStatement(
                db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON %3 WHEN OLD.%2 IS NOT NEW.%2 "
                                   "AND %4 BEGIN "
                                   "UPDATE %5 SET NothingRead = 0 WHERE %6 AND EXISTS (SELECT 1 FROM %5 WHERE %7 AND "
                                   "ValueName <> ''); "
                                   "DELETE FROM %5 WHERE %7; END")
                        .arg(TriggerName(QStringLiteral("Update"), table, column), c, t, local, Table, row("NEW"), entry))
                .Execute();
        }
    }
}

void SettleWritten(Platform::TSqlDatabase& db, const QString& table, const QString& keys, const QStringList& columns)
{
    if (columns.isEmpty() || !Exists(db))
        return;
    QStringList names;
    for (const QString& c : columns)
        names << Literal(c);
    const QString these = QStringLiteral("TableName = %1 AND RowKey IN (%2)").arg(Literal(table), keys);
    const QString listed = QStringLiteral("ColumnName IN (%1)").arg(names.join(QStringLiteral(", ")));
    Platform::TSqlStatement(db, QStringLiteral("UPDATE %1 SET NothingRead = 0 WHERE %2 AND EXISTS (SELECT 1 FROM %1 AS V "
                                               "WHERE V.TableName = %1.TableName AND V.RowKey = %1.RowKey AND V.%3 AND "
                                               "V.ValueName <> '')")
                                    .arg(Table, these, listed))
        .Execute();
    Platform::TSqlStatement(db, QStringLiteral("DELETE FROM %1 WHERE %2 AND %3").arg(Table, these, listed)).Execute();
}

void SettleWrittenRows(Platform::TSqlDatabase& db, const QString& table, const QString& rowids,
                       const QStringList& columns)
{
    if (columns.isEmpty() || !Exists(db))
        return;
    const QString key = KeyColumn(Columns(db, table));
    if (key.isEmpty())
        return;
    SettleWritten(db, table,
                  QStringLiteral("SELECT CAST(%1 AS TEXT) FROM %2 WHERE rowid IN (%3)")
                      .arg(Repair::Quoted(key), Repair::Quoted(table), rowids),
                  columns);
}

void FollowOpened(Platform::TSqlDatabase& db)
{
    if (!Exists(db))
        return;
    {
        Platform::TSqlStatement listed(db, QStringLiteral("SELECT 1 FROM %1 WHERE RowKey <> '' LIMIT 1").arg(Table));
        if (!listed.Step())
            return;
    }
    const QString prefix = Table + QLatin1Char(':');
    // The triggers there: none (a build whose record did not follow the
    // writes), or some that take any local write for the user's (a build
    // whose triggers did not ask who writes), which are made anew.
    QStringList followed;
    bool stale = false;
    {
        const QString asks = QLatin1String(FieldChanges::WriterTable);
        Platform::TSqlStatement st(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND "
                                                      "substr(name, 1, ?) = ?"));
        st.BindInt64(1, prefix.size());
        st.BindText(2, prefix);
        while (st.Step()) {
            const QString name = st.ColumnText(0);
            followed << name;
            if (!name.startsWith(prefix + QStringLiteral("Delete:")) && !st.ColumnText(1).contains(asks))
                stale = true;
        }
    }
    if (!followed.isEmpty() && !stale)
        return;
    Platform::TSqlTransaction transaction(db);
    for (const QString& name : followed)
        db.ExecScript(QStringLiteral("DROP TRIGGER IF EXISTS %1;").arg(Repair::Quoted(name)));
    Follow(db);
    transaction.Commit();
}

TRepairReport Repair(TDatabaseRepair& repair, const QString& file, const QDateTime& now)
{
    repair.SetKeepRecord(Kept(file));
    return repair.Repair(file, now);
}

QString CloudText(const TRepairReport& report)
{
    // Only what the server may give back: not what the file could not tell
    // of any table, nor the program's own bookkeeping.
    if ((report.LeftOut.isEmpty() && FetchedTables(report).isEmpty())
        || !SynchronisedFile(report.File).startsWith(QLatin1String("Data/Cloud/")))
        return {};
    return LoadResString(LanguageCtr_DataMgr::sdxRepairCloudFetch);
}

QString GoneText(Platform::TSqlDatabase& db, const TRow& row)
{
    using namespace LanguageCtr_DataMgr;
    const QList<Repair::TColumn> columns = Columns(db, row.Table);
    const QString key = KeyColumn(columns);
    QString record;
    QStringList names;
    bool other = false;
    if (!key.isEmpty()) {
        Platform::TSqlStatement st(db, QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ?")
                                           .arg(Repair::Quoted(row.Table), Repair::Quoted(key)));
        st.BindText(1, row.Key);
        if (st.Step())
            record = Repair::RecordNow(db, row.Table, st.ColumnInt64(0));
        // What the record still lists: what the user wrote since settled
        // its entry.
        for (const TGiven& v : row.Values) {
            // Named in the texts of now.
            QString valueName = v.ValueName;
            for (const Repair::TColumn& c : columns)
                if (c.Name == v.Column)
                    valueName = Repair::ValueText(row.Table, c);
            if (valueName.isEmpty())
                other = true;
            else if (!names.contains(valueName))
                names << valueName;
        }
    }
    if (record.isEmpty())
        record = row.Record.isEmpty() ? FormatResString(sdxRepairRow, {row.Table, row.Key}) : row.Record;
    if (names.isEmpty() && other)
        names << LoadResString(sdxRepairValueOther);
    if (names.isEmpty())
        return record;
    // A record of which hardly anything read: its first values, counted.
    constexpr int Named = 6;
    if (names.size() > Named) {
        const qsizetype count = names.size();
        names = names.mid(0, Named);
        return FormatResString(sdxRepairLeftOutValue, {record, names.join(LoadResString(sdxRepairValueSeparator))}) +
               FormatResString(sdxRepairLeftOutMore, {QString::number(count)});
    }
    return FormatResString(sdxRepairLeftOutValue, {record, names.join(LoadResString(sdxRepairValueSeparator))});
}

} // namespace RepairedCloudRows
