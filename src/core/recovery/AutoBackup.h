#pragma once
// The automatic backups' folders and names: each account's backups lie in
// autoBakDirectory/<account name>/ under names of exactly the form
// "Bak_YYYY_MM_DD_HH_NN_SS.bak" (the time the backup was made, by the
// program's clock), user-only. Only such names count, are rotated and are
// offered after damage; the program makes the folders when missing.
//
// A folder that cannot be used (a file where it should be, a read-only
// place) raises TBackupFolderUnusable, which names the folder the user set
// (or the file in its way) and why: the program tells it once a run.
//
// Functions of files only; any thread.
#include "core/recovery/BackupFormat.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The folder of the automatic backups cannot be used. The message, in the
// interface language, names it and says why; it is the same for every
// backup into it.
class TBackupFolderUnusable : public TBackupFileError {
public:
    TBackupFolderUnusable(const QString& folder, const QString& reason);
    const QString& Folder() const { return FFolder; }
private:
    QString FFolder;
};

namespace AutoBackup {

// The folder of one account's automatic backups.
QString Folder(const QString& autoBakDirectory, const QString& accountName);

// Makes the folder (user-only) and the folders above it when missing, and
// sees that it takes files; raises TBackupFolderUnusable when it does not.
void MakeFolder(const QString& folder);

// The name of the backup made at that time.
QString FileName(const QDateTime& time);

struct TBackup {
    QString File; // absolute
    QDateTime Time; // the time its name carries
};

// The automatic backups of the folder (the names above, not empty files),
// newest first.
QList<TBackup> Backups(const QString& folder);

// Keeps at most fileCount (below 1 counts as 1) automatic backups in the
// folder, newest included: when there are more, deletes the oldest one,
// one file per call. Only the names above count and may be deleted, and
// never newest, the backup just made, which passed its check: so the newest
// backup that passes it is never deleted (a backup that did not pass was
// never made, and makes no rotation). Returns the deleted file, or empty.
QString Rotate(const QString& folder, const QString& newest, int fileCount);

} // namespace AutoBackup
