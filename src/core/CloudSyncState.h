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
