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

// The fetched mark ("Data/Cloud/Fetched.mark"): the highest revision of the
// account of a user name that the server said this installation (its device
// tag) holds: at the last download whose "Completed" it answered, or at the
// end of its last merged upload. The next run tells it to the server, which
// notices that way an account put back from an older copy (its own record
// of this installation went back with it). With it the server's time of
// that revision, when the server told it: of such an account the server
// then names the rows changed since, which this copy cannot hold. Written
// whole (a kill leaves the old mark or the new one); one that does not
// read is taken for none.
QString CloudFetchedMark(const QString& appDir);
struct TCloudFetchedMark {
    QString UserName;
    QString DeviceTag;
    qint64 Revision = -1;
    // Seconds since the epoch by the server's clock; -1: not told.
    qint64 ServerTime = -1;
};
// False when there is no readable mark.
bool ReadCloudFetchedMark(const QString& appDir, TCloudFetchedMark& mark);
bool WriteCloudFetchedMark(const QString& appDir, const TCloudFetchedMark& mark);
