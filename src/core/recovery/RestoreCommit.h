#pragma once
// The replacement of database files (closed by the caller) by new ones,
// through a commit marker beside them, so that whenever the process dies
// the files are all old or all new: the restore of an account's three
// files (and the import of old data, which uses it), the repair of one
// damaged file (DatabaseRepair.h), and the setting aside of damaged files
// that cannot be repaired, each replaced by the shipped empty database of
// its kind (forms/DamageRestore.h). One protocol for all three:
//   1. each new file waits beside its live file under its staged name
//      ("<name>.restore-new", "<name>.repair-new", "<name>.setaside-new"),
//      flushed to disk, and each live file gets a second name
//      ("<name>.restore-old" ...; a hard link: it never goes away);
//   2. the caller's report and list are written beside the marker's name
//      ("Repair.commit-report", "Repair.commit-list"), and the marker
//      ("Restore.commit", "Repair.commit", "SetAside.commit", atomically:
//      the files, the folder to keep the replaced ones in, whether there is
//      a report and a list; a few hundred bytes however long the report
//      is): from here on the replacement is decided;
//   3. each staged file is renamed over its live file (atomic per file);
//   4. the second names are moved into the new folder the marker names,
//      beside the live files, byte for byte as they were (or removed when
//      it names none), and the damage record forgets the replaced files
//      (DamageRecord.h: they are no longer the damaged ones);
//   5. the report and the list go into the folder that keeps the replaced
//      files, and the marker goes; the report stays there until it was
//      seen (Seen): a
//      start tells every report not seen yet (UnseenReports), so that a
//      process that ends before its box was answered (a termination
//      signal closes it) loses none.
// A rename that fails puts the old files back (the marker then says
// "rollback"). FinishInterrupted, which the start calls before anything
// opens the folder's databases, finishes what a killed process left:
// rolled forward, or back when the marker says "rollback"; with no marker
// nothing had been replaced, or everything, and the spare names go. A
// restore that cannot be rolled forward keeps its marker (the account
// would open half old, half restored); a repair or a setting aside that
// cannot, while its files were not replaced yet, is undone (the damaged
// file is what the program then uses, and a later completion would lose
// what it writes; the damage record still names it, so the next start
// offers the same again). A marker that does not read (bytes the program
// did not write) removes nothing: the files its replacement left beside
// the live ones and the marker are moved into a new folder
// "Unfinished_<time>" and the start tells where (UnseenNotices).
// Markers of earlier versions are read as well: a restore's without the
// list of files (the account's three), a repair's written as JSON, a
// repair's or a setting aside's holding its report.
//
// A live file is in use while another program holds a lock on it, or while
// a journal that SQLite would play back stays after the database was opened
// (a journal that a writer killed early left with a header of zeros is
// ignored, as SQLite ignores it).
//
// Functions of files only; any thread, one replacement of a folder at a
// time.
#include "core/recovery/BackupFormat.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace RestoreCommit {

// The three replacements: each has its own marker and spare names, and
// a report of each is told by its own kind's caller.
enum class TKind { Restore, Repair, SetAside };

// One replacement of files of a folder.
struct TReplacement {
    TKind Kind = TKind::Restore;
    // The files replaced (plain names in the folder), each by the file
    // staged beside it (StagedName).
    QStringList Names;
    // The new folder beside them the replaced files go into (a plain name,
    // not yet taken; KeepFolderName); empty: they are removed.
    QString KeepName;
    // What the caller tells once the files are replaced; kept beside the
    // marker and then in the folder KeepName until Seen. Needs a KeepName.
    QByteArray Report;
    // A file the caller leaves in the folder KeepName for the user to read
    // (a plain name, not one of Names), and its bytes; none when empty.
    QString ListName;
    QByteArray List;
};

// A report of a replacement completed whose box was not seen yet.
struct TUnseenReport {
    // The folder that keeps the replaced files (absolute).
    QString KeepFolder;
    // The live files replaced (absolute).
    QStringList Files;
    QByteArray Report;
    TKind Kind = TKind::Repair;
};

// What FinishInterrupted found and did.
struct TFinished {
    // False when a decided replacement could not be completed (a restore's
    // marker stays; a repair's was undone when nothing was replaced yet).
    bool Ok = true;
    // A replacement was completed now.
    bool Completed = false;
    // The files of the replacement (absolute), and the folder that keeps
    // the replaced ones (absolute; empty when they were removed).
    QStringList Files;
    QString KeepFolder;
    // The report the marker held.
    QByteArray Report;
};

// The marker of a replacement of the kind.
QString MarkerName(TKind kind);

// The name the new file of liveFile is staged under.
QString StagedName(const QString& liveFile, TKind kind);

// Replaces the files of the replacement in folder by their staged files,
// which must be whole on disk. step is called with the name of each step
// ("deciding" before the marker, "committed", "replacing Task.db",
// "replaced Task.db", "kept", "forgotten", "finished"). rrSuccess, or rrCopyFileFailure with
// failureReason (for the log) and systemError (the system's reason, 0 when
// none), the old files then in place and the staged ones removed. An
// exception of step before the last rename puts the old files back too,
// and propagates.
TRestoreResult Replace(const QString& folder, const TReplacement& replacement,
                       const std::function<void(const QString&)>& step, QString& failureReason,
                       int* systemError = nullptr);

// Completes or undoes a replacement of the kind that a killed process left
// in folder, and removes its leftovers. Does nothing when there are none.
TFinished FinishInterrupted(const QString& folder, TKind kind);

// The reports of the replacements of the kind completed in folder whose
// box was not seen yet, oldest first.
QList<TUnseenReport> UnseenReports(const QString& folder, TKind kind = TKind::Repair);

// The notices of markers that did not read (FinishInterrupted), of every
// kind, whose box was not seen yet; Report is the text to tell.
QList<TUnseenReport> UnseenNotices(const QString& folder);

// The box of the report kept in keepFolder was seen: it is not told again.
void Seen(const QString& keepFolder);

// ---------------------------------------------------------------- an account's files

// Replaces the database files in liveFolder by those of the same names in
// newFolder (moved, not copied, when both lie on one file system) as a
// restore (TKind::Restore). keepName: as TReplacement's KeepName. step is
// called with the name of each step ("staged", then those of Replace).
// rrSuccess, or rrCopyFileFailure with failureReason, the old files then
// in place.
TRestoreResult ReplaceLiveFiles(const QString& liveFolder, const QString& newFolder, const QString& keepName,
                                const std::function<void(const QString&)>& step, QString& failureReason);

// Completes or undoes a restore into dataFolder that a killed process
// left, and removes its leftovers. Does nothing when there are none. False
// when a file could not be moved (the marker then stays for the next call).
bool FinishInterruptedRestore(const QString& dataFolder);

// Whether a replacement into dataFolder (of any kind) waits to be
// finished.
bool Pending(const QString& dataFolder);

// A folder name for the replaced files of a replacement of the kind in
// dataFolder, of now, with "_2", "_3" ... when taken: the sound files a
// restore replaced, "Replaced_YYYY_MM_DD_HH_NN_SS"; the damaged file a
// repair or a setting aside replaced, "Damaged_YYYY_MM_DD_HH_NN_SS".
QString KeepFolderName(const QString& dataFolder, const QDateTime& now, TKind kind = TKind::Repair);

// A name fit for KeepFolderName's folders: plain, short, no separator.
bool ValidKeepName(const QString& name);

// Whether another program keeps the live database from being replaced now.
bool DatabaseInUse(const QString& path);

} // namespace RestoreCommit
