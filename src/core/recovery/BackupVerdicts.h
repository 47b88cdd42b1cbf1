#pragma once
// The verdicts of the backup check on automatic backups, kept across runs
// in the program folder's "Config/BackupChecks.ini": a backup file, by its
// absolute path, passed or failed the check of a restore into one account
// while it had the size, modification time, inode and change time kept
// with the verdict (the last two change on any write, also one that keeps
// the size and sets the modification time back, and when another file is
// renamed over it). A file that changed since (or is gone) has no verdict;
// the damage box then checks it again. A backup the program wrote passed
// its check before it took its name, and is kept so. Only a check that
// read the file and passed or refused it gives a verdict
// (TDateMgrBackupRestore::CheckKeepingVerdict): one that could not be made
// (a full disk) says nothing of the file.
//
// The file is small and the program's own: the entries of files that are
// gone are dropped whenever one is recorded, and at most MaxEntries are
// kept (the newest). A file that cannot be read gives no verdicts; one
// that cannot be written is said in the log.
//
// Main thread only.
#include <QString>

#include <optional>

namespace BackupVerdicts {

constexpr int MaxEntries = 256;

// The record's file in the program folder.
QString FileName();

// The verdict on the file as it is now; nullopt when there is none.
std::optional<bool> Known(const QString& backupFile, bool cloudAccount);

// Keeps the verdict on the file as it is now.
void Record(const QString& backupFile, bool cloudAccount, bool sound);

} // namespace BackupVerdicts
