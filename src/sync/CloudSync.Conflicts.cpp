/*
 * Keeps the conflict notes in a table beside the rows they concern, and settles them. The merge
 * adds notes through a function that makes the table on first use; the reading and settling
 * functions look for the table first and treat its absence as no notes, so none of them creates
 * it. Settling ends in deleting the note, either alone or after the other value has been written
 * into the row, both in one transaction.
 */
#include "sync/CloudSync.Conflicts.h"

#include "core/FieldChanges.h"
#include "platform/SqlCipher.h"
#include "sync/CloudSync.Table.h"

#include <stdexcept>

namespace CloudSyncConflicts {

namespace {

using Platform::TSqlStatement;
using CloudSyncCells::TCell;

const QString Table = QLatin1String(ConflictTable);

bool Exists(Platform::TSqlDatabase& db)
{
    TSqlStatement st(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    st.BindText(1, Table);
    return st.Step();
}

// Kept and Other have no declared type, so SQLite stores each value as it was bound: the text "1"
// stays text and does not become a number. The UNIQUE key is what makes the insert in Add replace
// an earlier note of the same field.
void Make(Platform::TSqlDatabase& db)
{
    db.ExecScript(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (ConflictID INTEGER PRIMARY KEY, TableName TEXT NOT NULL, "
                                 "RowKey TEXT NOT NULL, ColumnName TEXT NOT NULL, Kept, Other, At INTEGER NOT NULL, "
                                 "UNIQUE (TableName, RowKey, ColumnName))")
                      .arg(Table));
}

// Carries the storage class over into the QVariant; NULL gives an invalid QVariant, which differs
// from an empty text.
QVariant Value(const TSqlStatement& st, int i)
{
    switch (st.ColumnType(i)) {
    case TSqlStatement::SqlInteger: return QVariant(st.ColumnInt64(i));
    case TSqlStatement::SqlFloat: return QVariant(st.ColumnDouble(i));
    case TSqlStatement::SqlText: return QVariant(QString::fromUtf8(st.ColumnTextBytes(i)));
    case TSqlStatement::SqlBlob: return QVariant(st.ColumnBlob(i));
    default: return {};
    }
}

// The column as the table declares it: a name the program's own list
// allows, never one read from the note as it stands.
QString DeclaredColumn(Platform::TSqlDatabase& db, const QString& table, const QString& column)
{
    TSqlStatement info(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    while (info.Step())
        if (info.ColumnText(1).compare(column, Qt::CaseInsensitive) == 0)
            return info.ColumnText(1);
    return {};
}

} // namespace

// Opens no transaction itself. A replaced note is a new row with a new ConflictID, so an id listed
// earlier no longer names it.
void Add(Platform::TSqlDatabase& db, const QString& table, const QByteArray& rowKey, const QString& column,
         const TCell& kept, const TCell& other, qint64 at)
{
    Make(db);
    TSqlStatement st(db, QStringLiteral("INSERT OR REPLACE INTO %1 (TableName, RowKey, ColumnName, Kept, Other, At) "
                                        "VALUES (?, ?, ?, ?, ?, ?)")
                             .arg(Table));
    st.BindText(1, table);
    st.BindTextBytes(2, rowKey);
    st.BindText(3, column);
    CloudSyncCells::BindCell(st, 4, kept);
    CloudSyncCells::BindCell(st, 5, other);
    st.BindInt64(6, at);
    st.Execute();
}

QList<TConflict> List(Platform::TSqlDatabase& db)
{
    QList<TConflict> list;
    if (!Exists(db))
        return list;
    // Notes of one run may share the same second; the id then puts the later one first.
    TSqlStatement st(db, QStringLiteral("SELECT ConflictID, TableName, RowKey, ColumnName, Kept, Other, At FROM %1 "
                                        "ORDER BY At DESC, ConflictID DESC")
                             .arg(Table));
    while (st.Step()) {
        TConflict c;
        c.Id = st.ColumnInt64(0);
        c.Table = st.ColumnText(1);
        c.RowKey = st.ColumnText(2);
        c.Column = st.ColumnText(3);
        c.Kept = Value(st, 4);
        c.Other = Value(st, 5);
        c.At = st.ColumnInt64(6);
        list << c;
    }
    return list;
}

int Count(Platform::TSqlDatabase& db)
{
    if (!Exists(db))
        return 0;
    TSqlStatement st(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(Table));
    return st.Step() ? int(st.ColumnInt64(0)) : 0;
}

void Keep(Platform::TSqlDatabase& db, qint64 id)
{
    if (!Exists(db))
        return;
    TSqlStatement st(db, QStringLiteral("DELETE FROM %1 WHERE ConflictID = ?").arg(Table));
    st.BindInt64(1, id);
    st.Execute();
}

// False also covers an id without a note, a table the program does not list and a column the table
// no longer declares; in the last two cases the note is still deleted.
bool TakeOther(Platform::TSqlDatabase& db, qint64 id, qint64 now)
{
    if (!Exists(db))
        return false;
    Platform::TSqlTransaction transaction(db);
    QString table, key, column;
    TCell other;
    {
        TSqlStatement st(db, QStringLiteral("SELECT TableName, RowKey, ColumnName, Other FROM %1 WHERE ConflictID = ?")
                                 .arg(Table));
        st.BindInt64(1, id);
        if (!st.Step())
            return false;
        table = st.ColumnText(0);
        key = st.ColumnText(1);
        column = st.ColumnText(2);
        other = CloudSyncCells::ReadCell(st, 3);
    }
    bool written = false;
    const TCloudSyncTable* t = nullptr;
    try {
        // An unknown table name throws; t then stays null and the row's update is skipped.
        t = &CloudSyncTable(table);
    } catch (const std::out_of_range&) {
    }
    const QString declared = t ? DeclaredColumn(db, t->Table, column) : QString();
    if (t && !declared.isEmpty()) {
        qint64 rowId = 0;
        {
            // The key is bound as text; for a key column declared INTEGER, SQLite converts "42" to
            // 42 before comparing.
            TSqlStatement find(db, QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ?").arg(t->Table, t->RowKeyColumn));
            find.BindText(1, key);
            if (find.Step())
                rowId = find.ColumnInt64(0);
        }
        if (rowId != 0) {
            // The user's own change now: it goes up as any edit does, and is
            // recorded as chosen whatever the row holds.
            TSqlStatement set(db, QStringLiteral("UPDATE %1 SET \"%2\" = ?, UpdateDT = ?, ClientModify = 1 WHERE rowid = ?")
                                      .arg(t->Table, declared));
            CloudSyncCells::BindCell(set, 1, other);
            set.BindInt64(2, now);
            set.BindInt64(3, rowId);
            set.Execute();
            FieldChanges::Record(db, t->Table, QString::number(rowId), {declared});
            written = true;
        }
    }
    // Outside the conditions above, so a note that can no longer be applied does not stay listed.
    Keep(db, id);
    transaction.Commit();
    return written;
}

} // namespace CloudSyncConflicts
