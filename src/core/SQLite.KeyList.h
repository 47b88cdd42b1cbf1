#pragma once
// A list of record keys that one statement reads, without a key ever
// entering the SQL text.
//
// The keys go into a temporary table of the module's connection (SQLCipher
// keeps temporary tables in memory, so they never reach the disk in clear),
// and the statement selects from it: "TaskID IN (" + SelectSQL() + ")".
// Unlike a list of "?" placeholders this has no size limit (SQLite caps the
// parameters of one statement at 999) and one statement text serves every
// list length.
//
// Edges
// - Each list is one table, made on first use and kept while the connection
//   is open; Fill and FillFromSelect replace its keys. Seq numbers the keys
//   from 1 in the order given, duplicates kept.
// - Fill inside the caller's transaction: the list is then part of the same
//   all-or-nothing unit as the writes that read it.
// - Two lists of one name on one connection share the table: an operation
//   fills and reads its lists before it calls anything else that may fill
//   them.
#include "core/DataMgr.DMSQLite.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class TSQLiteKeyList {
public:
    // name: an identifier chosen by the program (letters, digits, "_").
    TSQLiteKeyList(TDMSQLite& db, const QString& name);

    // Replaces the keys by these; returns their number.
    int Fill(const QStringList& keys);
    // Replaces the keys by the first column of a SELECT (in its order);
    // returns their number.
    int FillFromSelect(const QString& select, const QVariantMap& params = {});
    void Clear();
    // The keys in list order.
    QStringList Keys();

    // The usual round: inside one transaction of db, fills the list named
    // name with keys, runs use with its SELECT, empties the list and
    // commits. Nothing runs for no keys. use's statement must have read its
    // rows by the time it returns.
    static void With(TDMSQLite& db, const QString& name, const QStringList& keys,
                     const std::function<void(const QString& keySelect)>& use);

    // How many of keys name a live row (DeleteFlag 0) of table, whose key
    // column is keyColumn (both the program's own names); one statement
    // whatever their number, through the list named name.
    static int CountLive(TDMSQLite& db, const QString& name, const QString& table, const QString& keyColumn,
                         const QStringList& keys);

    // "temp.<name>": columns Seq (1-based position) and KeyID.
    QString Table() const { return FTable; }
    // "SELECT KeyID FROM temp.<name>".
    QString SelectSQL() const;

private:
    void Create();
    TDMSQLite& FDb;
    QString FTable;
};
