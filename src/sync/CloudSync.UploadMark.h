#pragma once
// The upload mark ("Data/Cloud/Upload.sent"): what a run sent in its
// upload, kept until the run knows what became of it. A run writes it
// before it sends its "Eof": the upload's id (ProtocolDefine.h,
// UploadIDKey) and, per table, the fingerprints of the rows the upload file
// holds that were marked as changed (TCloudSyncFingerprints). A run that
// reads the end of its upload's merge resets those rows' marks and
// removes it. One that does not (its network lost, its program killed,
// after the server's commit or before) leaves it: the next run asks the
// server about that upload in its download session, before it merges
// anything. Merged, the rows unchanged since the upload are reset as the
// run that sent them would have reset them, so they are not sent again
// over what another device made of them meanwhile; not merged (or a
// server that does not tell), they stay marked and go up with that run.
// Either way the mark goes once the answer is acted on.
//
// The file is replaced whole (a kill leaves the old one or the new one,
// never a part); one that does not read is taken for none: its rows stay
// marked and go up again, as they did before there was a mark.
#include "sync/CloudSync.Engine.h"

#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <vector>

struct TCloudUploadMark {
    QString UploadID;
    // The tables' names and their rows, in the same order.
    QStringList Tables;
    std::vector<TCloudSyncFingerprints> Rows;
    // The rows of the table named, or nullptr.
    const TCloudSyncFingerprints* Table(const QString& AName) const;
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
