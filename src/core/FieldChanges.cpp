/*
 * Builds the SQL tables and triggers that log changes by row and column, and adds the entries for
 * writes that no trigger can notice. Ensure scans the file's tables, makes the record, then puts
 * three triggers on each table with a ClientModify column that lacks them; from then on ordinary
 * writes are logged inside SQLite without a call here. TWriteOrigin and the triggers meet in the
 * writer table: the scope inserts a row, the trigger SQL reads the newest one. Triggers and
 * RecordColumns draw their numbers from one counter row, which sits in the record table itself
 * under an empty table name.
 */
#include "core/FieldChanges.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/recovery/RepairedCloudRows.h"
#include "platform/SqlCipher.h"

#include <optional>

namespace FieldChanges {

namespace {

using Platform::TSqlStatement;

// Doubles the quote inside the name, so a"b becomes "a""b". Callers pass the double quote for an
// identifier and the single quote for the same name as a text literal; trigger bodies need both
// forms, since a trigger cannot hold bound parameters.
QString Quoted(const QString& name, QChar quote)
{
    QString q = name;
    q.replace(quote, QString(2, quote));
    return quote + q + quote;
}

const QString RecordName = QLatin1String(RecordTable);
const QString WriterName = QLatin1String(WriterTable);

// TriggersHeld, Ensure and IsRecordTrigger find the triggers by this form, such as
// CloudSyncField_Notes_Update for a table Notes. With another form, triggers already in a file
// would no longer be found and a second set would be made beside them.
QString TriggerName(const QString& table, const char* what)
{
    return RecordName + QLatin1Char('_') + table + QLatin1Char('_') + QLatin1String(what);
}

// Neither tells what the user changed: the stamps every write sets.
bool Unrecorded(const QString& column)
{
    return column.compare(QLatin1String("ClientModify"), Qt::CaseInsensitive) == 0 ||
           column.compare(QLatin1String("UpdateDT"), Qt::CaseInsensitive) == 0;
}

bool HasTable(Platform::TSqlDatabase& db, const QString& name)
{
    TSqlStatement st(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    st.BindText(1, name);
    return st.Step();
}

// The origin of the write under way: the innermost scope's, else the user's.
const QString OriginSql = QStringLiteral("IFNULL((SELECT Origin FROM %1 ORDER BY rowid DESC LIMIT 1), 1)");
// The next number, taken once per row written.
const QString NumberSql = QStringLiteral("(SELECT Number FROM %1 WHERE TableName = '' AND RowNo = 0 AND ColumnName = '')");
// Seconds of local wall-clock time, as every stored time.
const QString NowSql = QStringLiteral("CAST(strftime('%s', 'now', 'localtime') AS INTEGER)");

// Marked tells whether the table has ClientModify; tables without it get no triggers and no
// entries from Ensure or Rebuilt.
struct TTableInfo {
    QStringList Columns;
    bool Marked = false;
};

TTableInfo Info(Platform::TSqlDatabase& db, const QString& table)
{
    TTableInfo info;
    TSqlStatement st(db, QStringLiteral("PRAGMA table_info(%1)").arg(Quoted(table, u'"')));
    while (st.Step())
        info.Columns << st.ColumnText(1);
    info.Marked = info.Columns.contains(QStringLiteral("ClientModify"), Qt::CaseInsensitive);
    return info;
}

void MakeRecord(Platform::TSqlDatabase& db)
{
    // The primary key allows one entry per table, row and column, which the INSERT OR IGNORE
    // statements rely on to keep the first base. Base has no declared type, so SQLite stores a
    // value there without converting it. The last statement adds the counter row at 0; run again
    // on a file that has it, it leaves the count as it stands.
    db.ExecScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS %1 (TableName TEXT NOT NULL, RowNo INTEGER NOT NULL, ColumnName TEXT NOT NULL, "
        "Origin INTEGER NOT NULL, HasBase INTEGER NOT NULL, Base, Number INTEGER NOT NULL, ChangedAt INTEGER, "
        "PRIMARY KEY (TableName, RowNo, ColumnName));"
        "CREATE TABLE IF NOT EXISTS %2 (Origin INTEGER NOT NULL);"
        "INSERT OR IGNORE INTO %1 (TableName, RowNo, ColumnName, Origin, HasBase, Number) VALUES ('', 0, '', 0, 0, 0);")
                      .arg(Quoted(RecordName, u'"'), Quoted(WriterName, u'"')));
}

// The condition of a column's change in the update trigger.
QString ChangeOf(const QString& column)
{
    const QString col = Quoted(column, u'"');
    // IS NOT compares NULL as a value: NULL to 5 is a change, NULL to NULL is none, where <> would
    // give NULL for both. TriggersHeld searches the stored trigger for this very text, so a
    // different wording here makes Ensure replace the triggers of every marked table in existing
    // files.
    return QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(col);
}

void MakeTriggers(Platform::TSqlDatabase& db, const QString& table, const QStringList& columns)
{
    const QString rec = Quoted(RecordName, u'"');
    const QString origin = OriginSql.arg(Quoted(WriterName, u'"'));
    const QString number = NumberSql.arg(rec);
    const QString name = Quoted(table, u'\'');
    const QString quotedTable = Quoted(table, u'"');
    const QString bump =
        QStringLiteral("UPDATE %1 SET Number = Number + 1 WHERE TableName = '' AND RowNo = 0 AND ColumnName = '';").arg(rec);
    // Below 3 leaves out Quiet (3), so a quiet write neither adds entries nor moves the counter.
    const QString when = QStringLiteral("NEW.ClientModify = 1 AND %1 < 3").arg(origin);

    // The bump comes first in the body, so the entry reads the raised number: a counter at 7
    // becomes 8 and the entry carries 8. The row-level entry has no base, as the row had no
    // earlier state.
    db.ExecScript(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 WHEN %3 BEGIN %4 "
                                 "INSERT OR REPLACE INTO %5 (TableName, RowNo, ColumnName, Origin, HasBase, Base, Number, "
                                 "ChangedAt) VALUES (%6, NEW.rowid, '', %7, 0, NULL, %8, %9); END;")
                      .arg(Quoted(TriggerName(table, "Insert"), u'"'), quotedTable, when, bump, rec, name, origin,
                           number, NowSql));
    // One bump opens the body, so all columns changed by the same row update share a number. A
    // marked row whose update changes no recorded column still uses one up, so gaps in the numbers
    // are normal.
    QString body = bump;
    for (const QString& c : columns) {
        if (Unrecorded(c))
            continue;
        // Example: a value goes from 'a' to 'b', then to 'c'. The first update inserts an entry
        // with base 'a'; at the second the insert is ignored, and the UPDATE after it only renews
        // origin, number and time, so the base stays 'a'. If the program (2) made the first change
        // and the user (1) the second, MIN leaves 1.
        const QString col = Quoted(c, u'"');
        const QString colName = Quoted(c, u'\'');
        const QString changed = ChangeOf(c);
        // The first change since the row agreed keeps the value it had then;
        // the user's origin holds over the program's.
        body += QStringLiteral(" INSERT OR IGNORE INTO %1 (TableName, RowNo, ColumnName, Origin, HasBase, Base, Number, "
                               "ChangedAt) SELECT %2, NEW.rowid, %3, %4, 1, OLD.%5, %6, %7 WHERE %8;"
                               " UPDATE %1 SET Origin = MIN(Origin, %4), Number = %6, ChangedAt = %7 WHERE %8 AND "
                               "TableName = %2 AND RowNo = NEW.rowid AND ColumnName = %3;")
                    .arg(rec, name, colName, origin, col, number, NowSql, changed);
    }
    db.ExecScript(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE ON %2 WHEN %3 BEGIN %4 END;")
                      .arg(Quoted(TriggerName(table, "Update"), u'"'), quotedTable, when, body));
    // Has no WHEN, so entries go whatever the origin or mark of the removed row. SQLite may give a
    // freed rowid to a new row, which would otherwise inherit the old row's entries.
    db.ExecScript(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN DELETE FROM %3 WHERE "
                                 "TableName = %4 AND RowNo = OLD.rowid; END;")
                      .arg(Quoted(TriggerName(table, "Delete"), u'"'), quotedTable, rec, name));
}

// 0: the table has none of the triggers; 1: some, or an update trigger
// that misses a column (the table gained one since); 2: all, whole.
int TriggersHeld(Platform::TSqlDatabase& db, const QString& table, const QStringList& columns)
{
    TSqlStatement st(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND name IN (?, ?, ?)"));
    st.BindText(1, TriggerName(table, "Insert"));
    st.BindText(2, TriggerName(table, "Update"));
    st.BindText(3, TriggerName(table, "Delete"));
    int found = 0;
    bool whole = true;
    while (st.Step()) {
        ++found;
        // Only the update trigger's text depends on the columns; for the other two it is enough
        // that they exist.
        if (st.ColumnText(0) != TriggerName(table, "Update"))
            continue;
        const QString sql = st.ColumnText(1);
        for (const QString& c : columns)
            if (!Unrecorded(c) && !sql.contains(ChangeOf(c)))
                whole = false;
    }
    if (found == 0)
        return 0;
    // Keep 0 apart from 1: at 0 Ensure records the marked rows as changed whole, at 1 it only
    // remakes the triggers, since earlier changes already have their entries.
    return found == 3 && whole ? 2 : 1;
}

} // namespace

bool Kept(Platform::TSqlDatabase& db)
{
    // Both tables are needed: EnsureWriter may have made the writer's table alone, and such a file
    // keeps no record.
    return HasTable(db, RecordName) && HasTable(db, WriterName);
}

bool IsRecordTrigger(const QString& trigger)
{
    return trigger.startsWith(RecordName + QLatin1Char('_'));
}

void EnsureWriter(Platform::TSqlDatabase& db)
{
    if (!HasTable(db, WriterName))
        db.ExecScript(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Origin INTEGER NOT NULL);").arg(Quoted(WriterName, u'"')));
}

QString WriteIsTheUsers()
{
    // With no writer row the IFNULL gives 1, so the condition reads 1 = 1 and holds. With nested
    // scopes the newest row decides: a Program scope inside a User one makes it false.
    return OriginSql.arg(Quoted(WriterName, u'"')) + QStringLiteral(" = %1").arg(int(TOrigin::User));
}

void Rebuilt(Platform::TSqlDatabase& db, bool readWhole)
{
    if (!HasTable(db, RecordName))
        return;
    const QString rec = Quoted(RecordName, u'"');
    if (HasTable(db, WriterName))
        db.ExecScript(QStringLiteral("DELETE FROM %1;").arg(Quoted(WriterName, u'"')));
    // Where the counter row survived, the insert is ignored. Where it is gone, it restarts above
    // the highest number found: with entries up to 41 it is set to 42 and the next write takes 43;
    // an empty record gives 1. Without the row the number would read as NULL, which the Number
    // column refuses.
    db.ExecScript(QStringLiteral("INSERT OR IGNORE INTO %1 (TableName, RowNo, ColumnName, Origin, HasBase, Number) "
                                 "SELECT '', 0, '', 0, 0, IFNULL(MAX(Number), 0) + 1 FROM %1;")
                      .arg(rec));
    if (readWhole)
        return;
    QStringList tables;
    {
        // The underscore is a wildcard in LIKE, so it is escaped; unescaped, a table named
        // sqliteXnotes would be skipped too. The names are collected first, so that no read of
        // sqlite_master is open while the loop writes.
        TSqlStatement st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                            "'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
        while (st.Step())
            tables << st.ColumnText(0);
    }
    for (const QString& table : tables)
        if (table != RecordName && table != WriterName && Info(db, table).Marked)
            db.ExecScript(QStringLiteral("INSERT OR IGNORE INTO %1 (TableName, RowNo, ColumnName, Origin, HasBase, Base, "
                                         "Number, ChangedAt) SELECT %2, rowid, '*', 1, 0, NULL, 0, %3 FROM %4 WHERE "
                                         "ClientModify = 1;")
                              .arg(rec, Quoted(table, u'\''), NowSql, Quoted(table, u'"')));
}

void Ensure(Platform::TSqlDatabase& db)
{
    QStringList tables;
    {
        TSqlStatement st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                            "'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
        while (st.Step())
            tables << st.ColumnText(0);
    }
    // New is true for a table that had none of the three triggers.
    struct TMissing {
        QString Table;
        QStringList Columns;
        bool New;
    };
    QList<TMissing> missing;
    for (const QString& table : tables) {
        if (table == RecordName || table == WriterName)
            continue;
        const TTableInfo info = Info(db, table);
        if (!info.Marked)
            continue;
        const int held = TriggersHeld(db, table, info.Columns);
        if (held < 2)
            missing.append({table, info.Columns, held == 0});
    }
    // Kept is asked as well, because triggers can all be there while the record's or the writer's
    // table is gone; then the lines below only make the tables again.
    if (missing.isEmpty() && Kept(db))
        return;
    // Whole-row entries and triggers must land together. Were the triggers kept without the
    // entries, the next call would find them complete and never record the rows marked earlier.
    Platform::TSqlTransaction transaction(db);
    MakeRecord(db);
    const QString rec = Quoted(RecordName, u'"');
    for (const TMissing& m : missing) {
        if (m.New) {
            // What is marked now was changed here before fields were
            // recorded.
            db.ExecScript(QStringLiteral("INSERT OR IGNORE INTO %1 (TableName, RowNo, ColumnName, Origin, HasBase, Base, "
                                         "Number, ChangedAt) SELECT %2, rowid, '*', 1, 0, NULL, 0, %3 FROM %4 WHERE "
                                         "ClientModify = 1;")
                              .arg(rec, Quoted(m.Table, u'\''), NowSql, Quoted(m.Table, u'"')));
        } else {
            // A table that gained columns: its triggers are made anew.
            for (const char* what : {"Insert", "Update", "Delete"})
                db.ExecScript(QStringLiteral("DROP TRIGGER IF EXISTS %1;").arg(Quoted(TriggerName(m.Table, what), u'"')));
        }
        // The triggers are created with IF NOT EXISTS, so an outdated one must have been dropped
        // by now or it would stay as it is.
        MakeTriggers(db, m.Table, m.Columns);
    }
    transaction.Commit();
}

void Ensure(TDMSQLite& db)
{
    Ensure(db.SQLiteConnection());
}

TWriteOrigin::TWriteOrigin(Platform::TSqlDatabase& db, TOrigin origin)
    : FDb(db), FTransaction(std::make_unique<Platform::TSqlTransaction>(db))
{
    // The writer's row lives inside the scope's own transaction: nothing
    // outside it ever sees the row, and a kill rolls it back.
    if (HasTable(FDb, WriterName)) {
        TSqlStatement st(FDb, QStringLiteral("INSERT INTO %1 (Origin) VALUES (?)").arg(Quoted(WriterName, u'"')));
        st.BindInt64(1, qint64(origin));
        st.Execute();
        // The rowid must be read directly after the insert. It stays 0 where the file has no
        // writer table, and Commit then has no row to remove.
        FWriter = FDb.LastInsertRowId();
    }
}

TWriteOrigin::TWriteOrigin(TDMSQLite& db, TOrigin origin) : TWriteOrigin(db.SQLiteConnection(), origin)
{
}

// Defined here because the header only declares TSqlTransaction, and unique_ptr needs the full
// type to destroy it.
TWriteOrigin::~TWriteOrigin() = default;

void TWriteOrigin::Commit()
{
    // The row goes before the transaction commits; left in, it would be stored and give its origin
    // to later writes outside the scope. With an outer scope at rowid 1 and this one at 2,
    // deleting 2 makes the outer origin hold again.
    if (FWriter > 0) {
        TSqlStatement st(FDb, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(Quoted(WriterName, u'"')));
        st.BindInt64(1, FWriter);
        st.Execute();
        FWriter = 0;
    }
    FTransaction->Commit();
}

namespace {

// Records the columns of the rows as changed by origin; base NULL for a
// value the server holds as NULL, else the value the row holds now.
void RecordColumns(Platform::TSqlDatabase& db, const QString& table, const QString& rowids, const QStringList& columns,
                   TOrigin origin, bool nullBase)
{
    if (origin == TOrigin::Quiet || columns.isEmpty() || !Kept(db))
        return;
    const QString rec = Quoted(RecordName, u'"');
    const QString name = Quoted(table, u'\'');
    // One number serves the whole call, for all its rows and columns, while the triggers take one
    // per row.
    db.ExecScript(
        QStringLiteral("UPDATE %1 SET Number = Number + 1 WHERE TableName = '' AND RowNo = 0 AND ColumnName = '';").arg(rec));
    for (const QString& c : columns) {
        if (Unrecorded(c))
            continue;
        // Example: a status is set to 2. If it held 1, the trigger has already stored base 1 and
        // this insert is ignored; if it held 2, no trigger entry was made and this one stores base
        // 2. The column must be spelled as the table declares it, since ColumnName is compared
        // exactly and another case would make a second entry.
        TSqlStatement insert(
            db, QStringLiteral("INSERT OR IGNORE INTO %1 (TableName, RowNo, ColumnName, Origin, HasBase, Base, Number, "
                               "ChangedAt) SELECT %2, rowid, ?, ?, 1, %3, %4, %5 FROM %6 WHERE rowid IN (%7)")
                    .arg(rec, name, nullBase ? QStringLiteral("NULL") : Quoted(c, u'"'), NumberSql.arg(rec), NowSql,
                         Quoted(table, u'"'), rowids));
        insert.BindText(1, c);
        insert.BindInt64(2, qint64(origin));
        insert.Execute();
        // Reaches the entries just inserted and those that were there before. The rowids text is
        // evaluated again here, so it must select the same rows as in the insert.
        TSqlStatement update(db, QStringLiteral("UPDATE %1 SET Origin = MIN(Origin, ?), Number = %2, ChangedAt = %3 "
                                                "WHERE TableName = %4 AND ColumnName = ? AND RowNo IN (%5)")
                                     .arg(rec, NumberSql.arg(rec), NowSql, name, rowids));
        update.BindInt64(1, qint64(origin));
        update.BindText(2, c);
        update.Execute();
    }
}

} // namespace

// The settling runs before RecordColumns and does not depend on it, so it is also asked for where
// the file keeps no field record.
void Record(Platform::TSqlDatabase& db, const QString& table, const QString& rowids, const QStringList& columns,
            TOrigin origin)
{
    // What the user set is theirs, the value a repair gave among them.
    if (origin == TOrigin::User)
        RepairedCloudRows::SettleWrittenRows(db, table, rowids, columns);
    RecordColumns(db, table, rowids, columns, origin, false);
}

void RecordKeyed(Platform::TSqlDatabase& db, const QString& table, const QString& keyColumn, const QVariant& key,
                 const QStringList& columns, TOrigin origin)
{
    if (columns.isEmpty())
        return;
    // More than one row may hold the key; all of them are recorded, as a list such as "12, 40".
    // Where none does, Record is not called, so nothing is settled and no number is used.
    QStringList rowids;
    {
        TSqlStatement st(db, QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ?")
                                 .arg(Quoted(table, u'"'), Quoted(keyColumn, u'"')));
        st.Bind(1, key);
        while (st.Step())
            rowids << QString::number(st.ColumnInt64(0));
    }
    if (!rowids.isEmpty())
        Record(db, table, rowids.join(QStringLiteral(", ")), columns, origin);
}

void RecordUnsent(Platform::TSqlDatabase& db, const QString& table, const QString& rowids, const QStringList& columns)
{
    // An entry already there keeps its own base, because the insert is ignored, and MIN(1, 2)
    // leaves a user's entry at 1.
    RecordColumns(db, table, rowids, columns, TOrigin::Program, true);
}

} // namespace FieldChanges
