#pragma once
// What a repair of a damaged database (DatabaseRepair.h) gave the rows of
// the files the synchronisation exchanges with the server: the one record
// that the repair writes and the synchronisation reads, so that nothing
// the repair made up ever leaves the machine.
//
// The record is a table of the repaired database itself ("RepairedValue"),
// written by the rebuild in the same transaction as the rows, so that it
// is there exactly when the repaired file is, and travels with it through
// every backup and restore. It holds:
// - for each value the repair gave (a value that did not read: a new
//   record's value or an empty one): the table, the row's own key (the
//   table's primary key, as text), the column and the value given, how the
//   user knows the record and the value (for what the synchronisation
//   tells), and whether nothing the user knows the record by read (its
//   name; where its table holds none, any of its values);
// - an entry without key and column for each table where rows could not
//   be read at all.
// A later repair of the same file adds to the record (the table is copied
// as any other; a value given again replaces its entry).
//
// The synchronisation (sync/CloudSync.Run.h) reads it from the local
// databases; before anything goes up it fetches every row the server
// holds and, for each listed row the server holds, takes the server's
// value in every column that still holds what the repair gave (what the
// user typed there since is kept, and goes up), whether the row has a
// local change or not; the row's entries then go (settled), in the same
// transaction. A listed row the server does not hold is marked gone (it
// stays on this machine: its values the repair gave are not the user's)
// and told once. A row whose record is not settled goes up only without
// the columns that still hold what the repair gave; one whose name did not
// read (and the user typed nothing since) does not go up at all. The server's rows missing in a table that lost rows are added, and
// its entry goes.
//
// No widget; the thread of the connection it is given.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDatabaseRepair;
struct TRepairReport;
namespace Platform {
class TSqlDatabase;
}

namespace RepairedCloudRows {

// The record's table in a repaired database.
QString TableName();

// A value the repair gave, as the record holds it.
struct TGiven {
    QString Column;
    QVariant Value;
    // "正文" (empty for what the user never sees: a key, the place among
    // siblings, the stamps of the synchronisation).
    QString ValueName;
};

struct TRow {
    QString Table;
    QString Key;
    QList<TGiven> Values;
    // "知识“文档K7-3”", as the repair's report names it.
    QString Record;
    // Nothing the user knows the record by read (its name).
    bool NothingRead = false;
    // A synchronisation found that the server does not hold the row.
    bool Gone = false;
    // ... and a synchronisation that completed told it.
    bool Told = false;

    QStringList Columns() const;
};

struct TRecord {
    QList<TRow> Rows;
    QStringList LostTables;

    bool Empty() const { return Rows.isEmpty() && LostTables.isEmpty(); }
};

// The record of a database (empty where it has none): of one table, or
// of all. A value given is a QVariant of its storage class (qint64,
// double, QString, QByteArray for a blob; null for nothing).
TRecord Read(Platform::TSqlDatabase& db, const QString& table = {});
TRecord Read(const QString& databaseFile);

// The synchronisation's steps on the record, inside its transaction: a
// row settled (its entries go), one value settled (the user's own now),
// a row marked gone, a table's lost rows brought back.
void Settle(Platform::TSqlDatabase& db, const QString& table, const QString& key);
void SettleValue(Platform::TSqlDatabase& db, const QString& table, const QString& key, const QString& column);
void MarkGone(Platform::TSqlDatabase& db, const QString& table, const QString& key);
void SettleLost(Platform::TSqlDatabase& db, const QString& table);
// The rows marked gone were told.
void MarkTold(Platform::TSqlDatabase& db);

// Whether the record of the file is written by the repair (a database the
// synchronisation exchanges: of the cloud account, or the configuration
// database).
bool Kept(const QString& file);

// Writes the report's values given and tables that lost rows into the
// rebuilt file (the rows are in it under the rowids the report names).
// Inside the rebuild's transaction.
void Write(Platform::TSqlDatabase& rebuilt, const TRepairReport& report);

// Repairs the file in place (TDatabaseRepair::Repair), with the record
// written into it where the synchronisation exchanges its rows.
TRepairReport Repair(TDatabaseRepair& repair, const QString& file, const QDateTime& now);

// The sentence the repair's box adds for a database of the cloud account
// with something left out: what comes back from the server; empty
// otherwise.
QString CloudText(const TRepairReport& report);

// How the synchronisation names a row the server does not hold, as the
// windows name the record now (its kind and subject as they are in db,
// which the user may have typed since), with the values the repair gave
// that it still holds: "收集“（无主题）”的主题、其他内容".
QString GoneText(Platform::TSqlDatabase& db, const TRow& row);

} // namespace RepairedCloudRows
