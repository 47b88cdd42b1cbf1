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
//   be read at all, or may be among the rows the repair could not tell to
//   a table (kept apart in the full list);
// not the program's own bookkeeping (RepairReport.h: ProgramTable), which
// the server never holds. A row the repair put into the recycle bin (its
// deletion state did not read, NewRecordValues.h) is listed without its
// deletion state, and with its mark of a local change given 1: the
// synchronisation leaves its deletion state as it is here, and it goes up.
// A later repair of the same file adds to the record (the table is copied
// as any other; a value given again replaces its entry).
//
// What the user wrote since is recorded where it is written, never told
// from how a value looks: triggers of the file (Follow) settle a value
// that a write of this installation's user changes, and a write that sets
// a value whatever it was (the very value the repair gave among them)
// settles it itself (FieldChanges::Record, SettleWritten). The program's
// own writes (upkeep, what it fills from the user's command: a scope of
// FieldChanges::TWriteOrigin) and the synchronisation's settle nothing:
// whatever the record still lists is the repair's.
//
// The synchronisation (sync/CloudSync.Run.h) reads it from the local
// databases; before anything goes up it fetches every row the server
// holds and, for each listed row the server holds, takes the server's
// value in every column the record still lists (what the user wrote
// there since is kept, and goes up), whether the row has a local change
// or not; the row's entries then go (settled), in the same transaction. A
// listed row the server does not hold is marked gone (it stays on this
// machine: its values the repair gave are not the user's) and told once.
// A row whose record is not settled goes up only without the columns the
// record still lists; one whose name did not read (and the user wrote
// nothing they see since) does not go up at all. The server's rows missing
// in a table that lost rows are added, and its entry goes.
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

// Makes the record follow the writes of the rows it lists (triggers in the
// file, made where missing; nothing without a record): a write of this
// installation's user's (one that leaves ClientModify 1 outside any scope
// of the program's own origin, FieldChanges::TWriteOrigin: the editors,
// the lists, the task table's commands, an import, a script, whatever
// connection it comes from) that changes a listed value settles it, the
// user's now; where the value is one the user sees, the row is no longer
// one of which nothing was read. A row written anew under a listed key by
// the user is settled; a row removed, by whatever, takes its entries
// along. The program's own writes (renumbering, the recurrence pass, an
// upgrade, the dates a completion fills) and the synchronisation's
// (ClientModify 0) settle nothing. A write that stores a row whole names
// every column, so a statement that names a column tells nothing: only
// what it changed counts here, and a write that sets a value whatever it
// was (the very value the repair gave among them) says so
// (FieldChanges::Record). Makes the table the writer's origin is told
// through where the file lacks it. Inside the rebuild's transaction, after
// the file's own triggers.
void Follow(Platform::TSqlDatabase& db);
// Whether a trigger of the file is one of those Follow makes.
bool Follows(const QString& trigger);

// A local write of the user's set the columns of the rows of table whose
// own keys keys selects (an SQL query or list of the file's, with no
// parameter), each to a value the user chose, whatever it is: those values
// are the user's now (as Follow settles a changed one). Nothing where the
// file has no record. Inside the write's transaction.
void SettleWritten(Platform::TSqlDatabase& db, const QString& table, const QString& keys, const QStringList& columns);
// The same for the rows whose rowids rowids selects (FieldChanges::Record
// calls it for the user's writes).
void SettleWrittenRows(Platform::TSqlDatabase& db, const QString& table, const QString& rowids,
                       const QStringList& columns);

// Where a file was repaired by a build whose record did not follow the
// writes (the record is there, its triggers are not), or whose triggers
// took any local write for the user's (they do not ask who writes), makes
// them anew (Follow), in one transaction of its own; nothing where they
// are there as Follow makes them or where there is no record. For the
// program's opening of an account database.
void FollowOpened(Platform::TSqlDatabase& db);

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
// that the record still lists: "收集“（无主题）”的主题、其他内容".
QString GoneText(Platform::TSqlDatabase& db, const TRow& row);

} // namespace RepairedCloudRows
