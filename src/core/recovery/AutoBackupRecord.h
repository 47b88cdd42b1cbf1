#pragma once
// Where the automatic backups' interval counts from, kept across runs in the
// program folder's "Config/AutoBackup.ini" (section "AutoBackup"), so that a
// backup comes once an interval has passed since the last one, whatever
// the starts and ends in between: a user whose sessions are all shorter
// than the interval is backed up all the same.
//
// - Last: the start of the last automatic backup, in UTC (a change of the
//   time zone moves nothing). Folder: the folder of the automatic backups
//   it went to, as the option named it.
// - Kept in the program folder, with the program's other bookkeeping of
//   its backups (BackupVerdicts.h): not in the backups' folder, which is
//   the user's choice and may be changed, shared or away; not in an
//   account's database, which a restore puts back as the backup held it.
//   A program folder moved or copied takes it along.
// - The reader (TMainTimers) decides what a record means; a record that
//   cannot be read, or holds no time, is none.
// - Written atomically (TIniFile); a write that fails is said in the log
//   and answers false, since its caller is a timer.
//
// Main thread only.
#include <QDateTime>
#include <QString>

#include <optional>

namespace AutoBackupRecord {

struct TEntry {
    QDateTime Last;
    QString Folder;
};

// The record's file in the program folder.
QString FileName(const QString& programFolder);

std::optional<TEntry> Read(const QString& programFolder);
bool Write(const QString& programFolder, const TEntry& entry);

// Whether two spellings of the option name one folder (separators, a
// trailing separator, "." and "..").
bool SameFolder(const QString& a, const QString& b);

} // namespace AutoBackupRecord
