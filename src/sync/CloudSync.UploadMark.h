#pragma once
// The upload mark ("Data/Cloud/Upload.sent"): what a run sent in its
// upload, kept until the run knows what became of it. A run writes it
// before it sends its "Eof": the upload's id (ProtocolDefine.h,
// UploadIDKey), the device tag it was sent under and, per table, the rows
// the upload file holds that were marked as changed, each with its local
// change number (CloudSync.LocalChanges.h). A run that reads the end of
// its upload's merge resets those rows' marks and removes it. One that
// does not (its network lost, its program killed, after the server's
// commit or before) leaves it to the next run, which asks the server about
// that upload and settles its rows (CloudSync.UnheardUpload.h: what is
// reset, what goes up again and what is in doubt).
//
// The file is replaced whole (a kill leaves the old one or the new one,
// never a part).
#include "sync/CloudSync.Engine.h"

#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <vector>

struct TCloudUploadMark {
    QString UploadID;
    QString DeviceTag;
    // The tables' names and their rows, in the same order.
    QStringList Tables;
    std::vector<TCloudSyncUploadedRows> Rows;
    // The rows of the table named, or nullptr.
    const TCloudSyncUploadedRows* Table(const QString& AName) const;
    qint64 RowCount() const;
};

QString CloudUploadMark(const QString& AAppDir);
// False when there is no mark that reads whole.
bool ReadCloudUploadMark(const QString& AAppDir, TCloudUploadMark& AMark);
// False when it cannot be written, AError then telling why (ResourceError:
// the disk is full).
bool WriteCloudUploadMark(const QString& AAppDir, const TCloudUploadMark& AMark,
                          QFileDevice::FileError* AError = nullptr);
// False when a mark stays.
bool RemoveCloudUploadMark(const QString& AAppDir);
