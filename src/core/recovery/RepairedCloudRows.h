#pragma once
// What a repair of a damaged database (DatabaseRepair.h) left empty in the
// files the synchronisation exchanges with the server, kept for the next
// synchronisation so that no emptied value is ever sent up and the values
// the server still holds come back by themselves.
//
// The record ("Data/Cloud/Repaired.json", user-only, written atomically)
// holds, for a repaired database of the cloud account or the configuration
// database:
// - each row with values the repair left empty: its table, its own key (the
//   table's primary key, as text), the columns left empty, and how the user
//   knows the record and its values (for what the synchronisation tells);
// - the tables where rows could not be read at all;
// - the repairs under way: noted before a repair starts (the file and the
//   place its damaged file is kept), replaced by the rows once the repair
//   ended. A run killed in between leaves the note: the next start
//   (FinishUnderWay) takes the rows from the report of the repair that
//   start completes, or, where the repair had completed and its report is
//   gone with the killed run, by rebuilding the kept damaged file once
//   more into a scratch file (the same rows do not read), or drops the
//   note where nothing was replaced.
// Later repairs add to the record. The synchronisation (sync/CloudSync.Run.h)
// reads it at its start, fetches every row the server holds, gives the
// listed rows the server's values where they are still empty (a row with
// no local change waiting gets the server's row whole), adds the server's
// rows missing here to the tables that lost rows, marks the listed rows the
// server does not hold as gone (never synchronised: their emptied values
// are gone; marked before anything goes up, so that a run killed after its
// upload does not take the emptied row it sent for the server's), tells
// them, and removes the record once it completed, unless a repair changed
// it meanwhile.
//
// No widget; main thread (the synchronisation reads it on its worker).
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TDatabaseRepair;
struct TRepairReport;

namespace RepairedCloudRows {

struct TRow {
    QString Table;
    QString Key;
    QStringList Columns;
    // "知识“文档K7-3”" and "正文", as the repair's report names them.
    QString Record;
    QStringList Values;
    // A synchronisation found that the server does not hold the row (never
    // synchronised): its emptied values are gone, and what goes up of it
    // goes up as it is.
    bool Gone = false;

    // "知识“文档K7-3”的正文".
    QString Text() const;
};

struct TRecord {
    QList<TRow> Rows;
    QStringList LostTables;
    // Repairs noted as under way, not resolved yet.
    int UnderWay = 0;

    bool Empty() const { return Rows.isEmpty() && LostTables.isEmpty(); }
};

// The record's path in the program folder (with "/").
QString RecordPath(const QString& appDir);

// The record as stored (empty when there is none or it does not read);
// content: its bytes, for Remove.
TRecord Read(const QString& appDir, QByteArray* content = nullptr);

// Removes the record when it still holds exactly content.
bool Remove(const QString& appDir, const QByteArray& content);

// Marks the rows (by table and key) as gone; content becomes the bytes
// written. Raises TFileError when the record cannot be written.
void MarkGone(const QString& appDir, const QList<TRow>& rows, QByteArray& content);

// Repairs the file in place (TDatabaseRepair::Repair) and, for a database
// the synchronisation exchanges, keeps what the repair left empty in the
// record of the program folder (GetAppDir()). A repair that cannot be noted
// as under way is not made: it raises TRepairError, everything as it was.
TRepairReport Repair(TDatabaseRepair& repair, const QString& file, const QDateTime& now);

// The sentence the repair's box adds for a database of the cloud account
// with something left out: what comes back from the server; empty
// otherwise.
QString CloudText(const TRepairReport& report);

// At the start, before anything opens the databases: a repair completed by
// TDatabaseRepair::FinishInterrupted (its report) is noted...
void Note(const TRepairReport& report);
// ... and then the repairs still noted as under way are resolved.
void FinishUnderWay();

} // namespace RepairedCloudRows
