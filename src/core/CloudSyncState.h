#pragma once
// What the synchronisation keeps about itself in the program folder.
//
// The full-download mark ("Data/Cloud/FullSync.next"): a restore of the
// cloud account lacks what was fetched after its backup, which the server
// counts as fetched; the restore sets the mark, the next synchronisation
// downloads in full and removes it once it completed.
#include <QString>

QString CloudFullDownloadMark(const QString& appDir);
// Sets the mark; false when the file cannot be written.
bool SetCloudFullDownloadMark(const QString& appDir);

// The purge mark ("Data/Cloud/Purge.done"): written by a run whose purge
// completed, with the purge steps present (a mask of TCloudSyncCleanStep)
// and the time of the last purge that looked at every row; removed by the
// next run before it writes anything. While it holds, every row due for
// the purge was purged, so a run purges only among the rows it handled
// itself. Missing, unreadable, of other steps, older than a day, from the
// future, or with the full-download mark present: the run purges looking
// at every row.
QString CloudPurgeMark(const QString& appDir);
struct TCloudPurgeMark {
    unsigned Steps = 0;
    qint64 LastFullPurge = 0; // seconds since 1970
};
// False when there is no readable mark.
bool ReadCloudPurgeMark(const QString& appDir, TCloudPurgeMark& mark);
bool WriteCloudPurgeMark(const QString& appDir, const TCloudPurgeMark& mark);
