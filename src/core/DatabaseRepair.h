#pragma once
// TDatabaseRepair: a database file that SQLite reports damaged, rebuilt
// from every row that still reads, in place of the damaged file, which is
// kept aside. The way on after damage when no restore is chosen (the notice
// of the next start, "继续", forms/DamageRestore.h).
//
// The rebuild (Rebuild) makes a new file with the database key, as the
// program makes its files (the same cipher and page size), with the
// source's schema text (every table, index, view and trigger of
// sqlite_master, the tables before their rows, the rest after them; not
// the planner's statistics of ANALYZE), AUTOINCREMENT's counters, its
// user_version, application_id and auto_vacuum, and every row of every
// table under its own rowid:
// - a row that reads whole is copied as it is stored;
// - a row of which some values do not read from the table (a page of a
//   large value's overflow chain that no longer decrypts, say, and so every
//   value stored after it) is read value by value: each from the table,
//   else from an index that holds it (the start's indexes hold every column
//   of a document, a diary entry or a dream but its body or picture), else
//   it is left empty, as the column allows (NULL; '' or 0 where it is NOT
//   NULL), and named in the report (its table, rowid and column, and the
//   record the user knows it by: which document, diary entry, contact,
//   dream ... and which of its values);
// - rows that cannot be reached in the table at all (a page of the table's
//   own tree damaged) are taken from the indexes the same way, as far as
//   they hold them; one whose key no index holds is left out and counted,
//   and a table where rows may be missing that no index lists is named.
// Nothing is written to the source (its connection is read-only); the new
// file must pass PRAGMA integrity_check and hold the same schema text as
// the source before it counts.
//
// The repair in place (Repair) rebuilds into a scratch file beside the
// damaged one ("<name>.repair-new", so that the replacement is one rename
// on one file system), flushes it to disk, and then puts it in the damaged
// file's place through the commit a restore makes (RestoreCommit.h, its
// marker "Repair.commit" holding the report): the damaged file is kept,
// byte for byte, in a new folder "Damaged_YYYY_MM_DD_HH_NN_SS" beside it
// (the name a restore keeps its replaced files under), the damage record's
// entries of the file go (DamageRecord::Forget), and the report stays
// beside the kept file until its box was seen (Seen): a start tells every
// report not seen yet (UnseenReports), so that a run that ended before the
// box was answered (a termination signal closes it) loses none. Before the
// marker a process that dies leaves the damaged file as it was (the scratch
// file is a leftover that the next start removes, and the damage record
// still names the file, so the next start offers the same); after it the
// next start completes the commit (FinishInterrupted), before anything
// opens the databases. A failure before the marker (a full disk, a
// read-only folder, a source whose schema does not read) leaves everything
// as it was and raises; nothing is lost.
//
// No widget; runs without a window. Main thread (it reports progress
// through the hook, which may run the event loop).
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

// A value that did not read, left empty.
struct TRepairLeftOut {
    QString Table;
    qint64 RowId = 0;
    QString Column;
    // The record as the user knows it ("知识“文档K7-3”"; the table and the
    // row where the table holds no record of the user's by name) and the
    // value ("正文"; the column's name where it is no value of the user's).
    QString Record;
    QString Value;
};

struct TRepairReport {
    // The database that was rebuilt (absolute).
    QString File;
    // Where the damaged file is kept (absolute); empty for a rebuild alone.
    QString KeptFile;
    QList<TRepairLeftOut> LeftOut;
    // Rows that could not be reached, by table (as the indexes list them).
    QMap<QString, qint64> LostRows;
    // Tables where rows could not be reached that no index counted.
    QStringList UncountedTables;

    bool Complete() const { return LeftOut.isEmpty() && LostRows.isEmpty() && UncountedTables.isEmpty(); }
    // What the user is told: the file, what was left out, where the damaged
    // file is kept.
    QString Text() const;
};

// The repair did not complete; nothing was replaced. The message is for
// the log; Reason() for the user.
class TRepairError : public std::runtime_error {
public:
    TRepairError(const QString& message, const QString& reason);
    QString Reason() const { return FReason; }
private:
    QString FReason;
};

class TDatabaseRepair {
public:
    // position of total, for a progress window.
    using TProgress = std::function<void(qint64 position, qint64 total)>;
    // The name of each step as it is reached (for the log and for tests that
    // stop the process at a given point).
    using TStepHook = std::function<void(const QString& step)>;

    void SetProgress(TProgress progress) { FProgress = std::move(progress); }
    void SetStepHook(TStepHook hook) { FStepHook = std::move(hook); }

    // Rebuilds source into target (a new file; one left there is replaced).
    // Raises TRepairError when the source's schema does not read, when the
    // target cannot be written, or when it does not pass its check.
    TRepairReport Rebuild(const QString& source, const QString& target);

    // Rebuilds the file in place, keeping the damaged one in a new folder
    // named after now (see above). Raises TRepairError, everything then as
    // it was.
    TRepairReport Repair(const QString& file, const QDateTime& now);

    // Completes a repair in the folder that a killed process left decided
    // (the marker), or removes what one left undecided. The report of a
    // repair completed now (not seen yet: UnseenReports lists it too);
    // nothing otherwise. Call it before anything opens the folder's
    // databases.
    static std::optional<TRepairReport> FinishInterrupted(const QString& folder);

    // The reports of the repairs completed in the folder whose box was not
    // seen yet, oldest first: a start tells each, then Seen.
    static QList<TRepairReport> UnseenReports(const QString& folder);
    // The report's box was seen: it is not told again.
    static void Seen(const TRepairReport& report);

    // The marker's name in the folder.
    static QString MarkerName();
    // The scratch file of a database.
    static QString ScratchName(const QString& file);

private:
    void Step(const QString& step) const;

    TProgress FProgress;
    TStepHook FStepHook;
};
