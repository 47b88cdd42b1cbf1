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
// table under its own rowid, as far as it reads (RowSalvage.h: what a row
// that does not read whole gets; PageScan.h: the rows on pages the table's
// tree no longer reaches). A file whose first page (its list of tables) is
// lost while its other pages decrypt is rebuilt on the schema of the
// program's own empty database of that name (as a start upgrades it),
// every row taken from the pages; the report says so (SchemaRebuilt). What did not read is told in the report
// (RepairReport.h). Each read of an index whole is a step of the step hook
// ("read index <name>"). Nothing is written to the source (its connection
// is read-only); the new file must pass PRAGMA integrity_check and hold the
// same schema text as the source before it counts. Where asked, the new
// file also holds the record of the values the repair gave
// (RepairedCloudRows.h), written in the same transaction as the rows.
//
// The repair in place (Repair) rebuilds into a scratch file beside the
// damaged one ("<name>.repair-new", so that the replacement is one rename
// on one file system), flushes it to disk, and then puts it in the damaged
// file's place through the commit a restore makes (RestoreCommit.h, its
// marker "Repair.commit", the report and the list of everything left out
// beside it): the damaged file is kept, byte for byte, in a new folder
// "Damaged_YYYY_MM_DD_HH_NN_SS" beside it, with the list
// ("Repair_report.txt", which the box names), the damage record's entries
// of the file go (DamageRecord::Forget), and the report stays beside the
// kept file until its box was seen (Seen): a start tells every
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
#include "core/recovery/RepairReport.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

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
    // The folder of the files the program is installed with, whose empty
    // databases give the tables of a file whose first page is lost
    // (default: ShippedFolder()).
    void SetShippedFolder(const QString& folder) { FShippedFolder = folder; }

    // Whether pages of the file other than its first decrypt with the
    // database key: its rows can be read from them even where its list of
    // tables cannot (a damaged first page), and the key is the file's.
    static bool PagesRead(const QString& file);
    // The rebuilt file keeps the record of what the repair gave its rows
    // (RepairedCloudRows.h): a database the synchronisation exchanges.
    void SetKeepRecord(bool keep) { FKeepRecord = keep; }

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
    QString FShippedFolder;
    bool FKeepRecord = false;
    // The time of the repair, for the stamps of new records.
    QDateTime FNow;
};
