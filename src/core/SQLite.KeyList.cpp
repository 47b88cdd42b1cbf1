/*
 * Puts a list of keys into a temporary table so that other statements can select by it with IN.
 * With() runs the whole cycle of filling, using and emptying in one transaction, and CountLive()
 * builds on it. A temporary table belongs to its connection, so the select text works only on the
 * same database object. Each fill empties the table first, so a nested use of the same name would
 * replace the outer keys.
 */
#include "core/SQLite.KeyList.h"

#include <sqlcipher/sqlite3.h>

#include <QRegularExpression>

TSQLiteKeyList::TSQLiteKeyList(TDMSQLite& db, const QString& name)
    : FDb(db), FTable(QStringLiteral("temp.") + name)
{
    // The name becomes part of the SQL text, where a parameter cannot stand; "1abc" or "a b"
    // raises before any statement runs.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch())
        throw Platform::TSqlError(SQLITE_MISUSE, QStringLiteral("\"%1\" is not a name for a key list").arg(name));
}

void TSQLiteKeyList::Create()
{
    // IF NOT EXISTS: after the first use nothing changes the schema, so the
    // connection's other prepared statements need no new preparation.
    FDb.SQLExce(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + FTable +
                QStringLiteral(" (Seq INTEGER PRIMARY KEY, KeyID NVARCHAR(36))"));
}

void TSQLiteKeyList::Clear()
{
    Create();
    FDb.SQLExce(QStringLiteral("DELETE FROM ") + FTable);
}

// Duplicates are kept and counted: A, A gives rows 1 and 2 and returns 2.
int TSQLiteKeyList::Fill(const QStringList& keys)
{
    Clear();
    if (keys.isEmpty())
        return 0;
    // Seq is the rowid: the largest + 1, so 1, 2, ... in an emptied table.
    Platform::TSqlStatement st = FDb.Prepare(QStringLiteral("INSERT INTO ") + FTable +
                                             QStringLiteral(" (KeyID) VALUES (?1)"));
    for (const QString& key : keys) {
        st.BindText(1, key);
        st.Execute();
        st.Reset();
    }
    return static_cast<int>(keys.size());
}

int TSQLiteKeyList::FillFromSelect(const QString& select, const QVariantMap& params)
{
    Clear();
    // An INSERT ... SELECT numbers the rows in the SELECT's order.
    return FDb.SQLExce(QStringLiteral("INSERT INTO ") + FTable + QStringLiteral(" (KeyID) ") + select, params);
}

QStringList TSQLiteKeyList::Keys()
{
    Create();
    QStringList keys;
    FDb.SQLStream(QStringLiteral("SELECT KeyID FROM ") + FTable + QStringLiteral(" ORDER BY Seq"), {},
                  [&keys](Platform::TSqlStatement& st) { keys << st.ColumnText(0); });
    return keys;
}

// Carries no order, which IN does not need; Keys() is the call that returns the keys in sequence.
QString TSQLiteKeyList::SelectSQL() const
{
    return QStringLiteral("SELECT KeyID FROM ") + FTable;
}

void TSQLiteKeyList::With(TDMSQLite& db, const QString& name, const QStringList& keys,
                          const std::function<void(const QString& keySelect)>& use)
{
    // With no keys the callback is not run at all, so its results must have a starting value, as
    // live has in CountLive().
    if (keys.isEmpty())
        return;
    TDMSQLiteTransaction transaction(db);
    TSQLiteKeyList list(db, name);
    list.Fill(keys);
    use(list.SelectSQL());
    // Emptied inside the transaction; if the callback raises, this line is not reached and the
    // rollback takes the keys out.
    list.Clear();
    transaction.Commit();
}

int TSQLiteKeyList::CountLive(TDMSQLite& db, const QString& name, const QString& table, const QString& keyColumn,
                              const QStringList& keys)
{
    int live = 0;
    With(db, name, keys, [&](const QString& keySelect) {
        // IN counts a table row once however often its key is listed, so keys A, A with one live
        // row A give 1.
        db.SQLStream(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE DeleteFlag = 0 AND %2 IN (%3)")
                         .arg(table, keyColumn, keySelect),
                     {}, [&live](Platform::TSqlStatement& st) { live = int(st.ColumnInt64(0)); });
    });
    return live;
}
