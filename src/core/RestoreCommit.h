#pragma once
// The replacement of an account's three database files (closed by the
// caller) by new ones, through a commit marker ("Restore.commit") beside
// them, so that whenever the process dies the account is all old or all
// new (a restore and an import of old data use it):
//   1. each new file is moved beside its live file as "<name>.restore-new"
//      and flushed to disk, and each live file gets a second name
//      "<name>.restore-old" (a hard link: it never goes away);
//   2. the marker is written: from here on the replacement is decided;
//   3. each ".restore-new" is renamed over its live file (atomic per file);
//   4. the marker and the ".restore-old" names are removed, or, when the
//      marker names a folder to keep the replaced files in ("commit" and
//      "keep <name>"), each ".restore-old" name is moved into that new
//      folder beside them, byte for byte as it was.
// A rename that fails puts the old files back (the marker then says
// "rollback"). FinishInterruptedRestore, which the start-up calls for both
// accounts before the data centre connects, finishes what a killed
// process left: rolled forward, or back when the marker says "rollback";
// with no marker nothing had been replaced, or everything.
//
// A live file is in use while another program holds a lock on it, or while
// a journal that SQLite would play back stays after the database was opened
// (a journal that a writer killed early left with a header of zeros is
// ignored, as SQLite ignores it).
//
// Functions of files only; any thread, one replacement of a folder at a
// time.
#include "core/BackupFormat.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace RestoreCommit {

// Replaces the database files in liveFolder by those of the same names in
// newFolder (moved, not copied, when both lie on one file system). keepName:
// the new folder beside them the replaced files go into (a plain name, not
// yet taken; KeepFolderName); empty: they are removed. step is called with
// the name of each step ("staged", "committed", "replacing Task.db" ...).
// rrSuccess, or rrCopyFileFailure with failureReason, the old files then in
// place.
TRestoreResult ReplaceLiveFiles(const QString& liveFolder, const QString& newFolder, const QString& keepName,
                                const std::function<void(const QString&)>& step, QString& failureReason);

// Completes or undoes a replacement in dataFolder that a killed process
// left, and removes its leftovers. Does nothing when there are none. False
// when a file could not be moved (the marker then stays for the next call).
bool FinishInterruptedRestore(const QString& dataFolder);

// Whether a replacement into dataFolder waits to be finished.
bool Pending(const QString& dataFolder);

// A folder name for the replaced files of a restore into dataFolder,
// "Damaged_YYYY_MM_DD_HH_NN_SS" of now, with "_2", "_3" ... when taken.
QString KeepFolderName(const QString& dataFolder, const QDateTime& now);

// A name fit for KeepFolderName's folders: plain, short, no separator.
bool ValidKeepName(const QString& name);

// Whether another program keeps the live database from being replaced now.
bool DatabaseInUse(const QString& path);

} // namespace RestoreCommit
