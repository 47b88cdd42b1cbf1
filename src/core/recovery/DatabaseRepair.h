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
//   it gets what the program gives a new record of its table there (a task:
//   live, an inbox item, no subject, the new task's status ...; every
//   synchronised table: live, made now, nothing to upload), or where the
//   program gives none it is left empty, as the column allows (NULL; '' or
//   0 where it is NOT NULL); each such value is named in the report (its
//   table, rowid and column, and the record the user knows it by: which
//   document, diary entry, contact, dream ... and which of its values);
// - rows that cannot be reached in the table at all (a page of the table's
//   own tree damaged) are taken from the indexes the same way, as far as
//   they hold them; one whose key no index holds is left out and counted,
//   and a table where rows may be missing that no index lists is named.
//   Every row kept is one the program shows: a task whose kind did not read
//   is an item of the inbox (收集); the tasks kept whole under a task that
//   lost its kind, or that was not kept, show at the top level of their
//   account, and the report names them.
// Each index of a table is read whole at most twice, whatever the number of
// rows taken from it (once for the rows it lists, once for their values):
// the time of a rebuild grows with the rows, not with their square. Each
// read of an index whole is a step of the step hook ("read index <name>").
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
// Stopping: a progress hook that raises stops the repair at that report,
// before its commit: the scratch file is removed, and the damaged file, its
// damage record and the folder are as they were (the next start offers the
// repair again); the exception reaches the caller of Rebuild or Repair as
// it was raised. TRepairStopped is the one to raise: the progress window's
// stop button raises it, and so does the end of the program on a
// termination signal. The progress is reported every few rows, and every
// few thousand entries of an index read whole, so that a stop comes
// quickly; the check of the rebuilt file and the building of its indexes
// run without a report. After the commit nothing stops the repair (the
// progress hook is not called any more).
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

// A value that did not read: given a new record's value, or left empty.
// One entry per table, rowid and column, for the rows read partly and for
// the rows taken from the indexes alike.
struct TRepairLeftOut {
    QString Table;
    qint64 RowId = 0;
    QString Column;
    // The record as the user knows it ("知识“文档K7-3”", "项目“搬家”"); empty
    // for a record of the user's whose name did not read either (counted by
    // its kind); the table and the row where the table holds no record of
    // the user's by name.
    QString Record;
    // The value as the user knows it ("正文", "主题"); "其他内容" for a value
    // of the user's that has no name of its own; empty for what the user
    // never sees (a key, the place among siblings, the stamps of the
    // synchronisation); the column's name where the table holds no records
    // of the user's.
    QString Value;
    // The row could not be reached in its table: every value it has came
    // from the indexes or is a new record's.
    bool Rebuilt = false;
};

// Records kept whole whose parent (a project or folder, say) lost its kind
// or was not kept: they now show at the top level of their account.
struct TRepairDisplaced {
    QString Table;
    // The parent is kept, as a new record of its table (a task: in the
    // inbox, without subject); else it was not kept.
    bool ParentKept = false;
    // As the user knows them ("工作任务“订机票”").
    QStringList Records;
};

struct TRepairReport {
    // The database that was rebuilt (absolute).
    QString File;
    // Where the damaged file is kept (absolute); empty for a rebuild alone.
    QString KeptFile;
    QList<TRepairLeftOut> LeftOut;
    // Rows that could not be reached, by table (as the indexes list them).
    QMap<QString, qint64> LostRows;
    // Of those, the records whose name read, by table, as the user knows
    // them.
    QMap<QString, QStringList> LostNames;
    // Tables where rows could not be reached that no index counted.
    QStringList UncountedTables;
    // Records whose place was lost, by parent.
    QList<TRepairDisplaced> Displaced;

    bool Complete() const { return LeftOut.isEmpty() && LostRows.isEmpty() && UncountedTables.isEmpty(); }
    // What the user is told: the file; the values that did not read, by
    // record, and the records of which only a little read, summed up by
    // kind (and where they are now); the records that lost their place;
    // the records not kept; where the damaged file is kept.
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

// Raised by a progress hook to stop a repair before its commit (see above).
class TRepairStopped : public std::runtime_error {
public:
    TRepairStopped() : std::runtime_error("The repair was stopped") {}
};

class TDatabaseRepair {
public:
    // position of total, for a progress window. It may raise to stop the
    // repair (TRepairStopped, see above).
    using TProgress = std::function<void(qint64 position, qint64 total)>;
    // The name of each step as it is reached (for the log and for tests that
    // stop the process at a given point).
    using TStepHook = std::function<void(const QString& step)>;

    void SetProgress(TProgress progress) { FProgress = std::move(progress); }
    void SetStepHook(TStepHook hook) { FStepHook = std::move(hook); }

    // Rebuilds source into target (a new file; one left there is replaced).
    // Raises TRepairError when the source's schema does not read, when the
    // target cannot be written, or when it does not pass its check. The
    // values a new record gets are made at the time Repair was given, else
    // now.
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
    // The time of the repair, for the stamps of new records.
    QDateTime FNow;
};
