#pragma once
// The record of what this installation changed in each synchronised row,
// field by field, since the row last agreed with the server: the one
// record the synchronisation merges by (sync/CloudSync.Engine.h).
//
// It is kept in the database itself (table "CloudSyncField"), written by
// triggers of every table that has ClientModify, so that every write is
// recorded wherever it comes from (the table classes, the editors, an
// import, a script by hand):
// - a write that changes a value of a row it leaves marked (ClientModify
//   1) records the column, with who made it and the value it had before
//   the first such change (the value last agreed, the base); a later
//   change of the same column keeps that base;
// - a row made here is recorded as a whole (column NewRow);
// - a row removed takes its entries along;
// - a write that sets a value whatever it was (a command that sets a
//   status, even the one held) records it itself (Record).
//
// Who writes is told by the writer, not read from the values: a write of
// the program's own runs inside a TWriteOrigin, which the triggers read
// from a row of "CloudSyncWriter" that only its own transaction ever sees
// (it is gone before the transaction commits, and a kill rolls it back).
// - User (no scope): the user's change, kept over the server's; where the
//   server changed the same field too, a conflict.
// - Program: the program's upkeep that must reach the server (a value an
//   older build sent wrong): it goes up, but gives way to any change the
//   server holds of that field.
// - Quiet: nothing recorded: the synchronisation's own writes, and upkeep
//   every installation makes alike (places renumbered by a rule of the
//   keys), which needs no upload.
//
// A row changed before the record existed is recorded as changed whole
// (column WholeRow): which of its fields changed is not known.
//
// Plain SQL throughout: any connection that opens the file (the sqlcipher
// shell too) writes through the same triggers. No widget; the thread of
// the connection it is given.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace Platform {
class TSqlDatabase;
class TSqlTransaction;
}
class TDMSQLite;

namespace FieldChanges {

inline constexpr char RecordTable[] = "CloudSyncField";
inline constexpr char WriterTable[] = "CloudSyncWriter";
// The column of a row-level entry: the row was made here.
inline constexpr char NewRow[] = "";
// ... the row was changed here before fields were recorded.
inline constexpr char WholeRow[] = "*";

enum class TOrigin : int { User = 1, Program = 2, Quiet = 3 };

// Makes the record and the triggers of every table of the file that has
// ClientModify, where they are missing (in one transaction of its own, or
// the caller's). The rows that are marked when a table's triggers are made
// are recorded as changed whole. A table that gained columns since its
// triggers were made (an upgrade) gets its update trigger made anew.
// Nothing is written where everything is there.
void Ensure(Platform::TSqlDatabase& db);
void Ensure(TDMSQLite& db);

// Whether the file keeps the record.
bool Kept(Platform::TSqlDatabase& db);

// Whether the trigger is one of those Ensure makes.
bool IsRecordTrigger(const QString& trigger);

// Makes the table the writer's origin is told through, where it is missing
// (for a trigger of another record that asks it, WriteIsTheUsers).
void EnsureWriter(Platform::TSqlDatabase& db);
// An SQL condition, for a trigger of the file, that holds while the write
// under way is the user's (no TWriteOrigin scope, or a User one). The file
// must have the writer's table (EnsureWriter).
QString WriteIsTheUsers();
// A file a repair rebuilt, before its triggers are made: the writer's rows
// go (none outlives its transaction), the record's next number is there
// again, and where the record did not read whole (readWhole false) every
// marked row counts as changed whole, since which of its fields changed
// can no longer be told. Nothing where the file keeps no record.
void Rebuilt(Platform::TSqlDatabase& db, bool readWhole);

// The writes made on the connection while it lives are of the origin
// given. Opens a transaction (a savepoint inside one) that ends with the
// scope: Commit keeps the work, leaving the scope without it rolls the
// work back. Nothing is recorded differently where the file
// keeps no record. Scopes nest: the innermost one holds.
class TWriteOrigin {
public:
    TWriteOrigin(Platform::TSqlDatabase& db, TOrigin origin);
    TWriteOrigin(TDMSQLite& db, TOrigin origin);
    ~TWriteOrigin();
    TWriteOrigin(const TWriteOrigin&) = delete;
    TWriteOrigin& operator=(const TWriteOrigin&) = delete;
    void Commit();

private:
    Platform::TSqlDatabase& FDb;
    std::unique_ptr<Platform::TSqlTransaction> FTransaction;
    qint64 FWriter = 0;
};

// A write set the columns of the rows of table whose rowids rowids selects
// (an SQL query of the file's, or a list, without parameters) to values
// chosen whatever they were: they are recorded as changed by origin, the
// ones the write changed as the triggers recorded them, the others with
// their current value as the base. The user's write settles the values a
// repair gave there too (RepairedCloudRows::SettleWritten): one call for
// both records. Inside the write's transaction, after the write. Nothing
// where the file keeps neither record.
void Record(Platform::TSqlDatabase& db, const QString& table, const QString& rowids, const QStringList& columns,
            TOrigin origin = TOrigin::User);

// The same for the row whose keyColumn holds key (bound, any text).
void RecordKeyed(Platform::TSqlDatabase& db, const QString& table, const QString& keyColumn, const QVariant& key,
                 const QStringList& columns, TOrigin origin = TOrigin::User);

// The columns of the rows rowids selects hold values the server lacks (an
// older build sent them as NULL): recorded as the program's, with NULL,
// what the server holds, as the base, so that the merge sends them while
// the server still holds NULL and gives way to any other value it holds.
// A change of the user's recorded there already stays the user's. Inside
// the write's transaction. Nothing where the file keeps no record.
void RecordUnsent(Platform::TSqlDatabase& db, const QString& table, const QString& rowids, const QStringList& columns);

} // namespace FieldChanges
