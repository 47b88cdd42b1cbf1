/*
 * Stores, reads and removes the file that records which rows an upload carried. The file is a
 * QDataStream sequence of magic number, version, upload id, device tag and table count, then each
 * table with its rows. The reader accepts it only if every part is there and nothing follows, so
 * the writer and the reader must change together.
 */
#include "sync/CloudSync.UploadMark.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr quint32 Magic = 0x444D5550; // "DMUP"
// Raise this with any change of the layout. The reader refuses other versions, and the next run
// then treats every marked row as in doubt.
constexpr quint32 Version = 2;

} // namespace

// Tables and Rows are parallel lists, hence the check of the index against Rows as well. The
// pointer leads into this mark and is valid only while Rows is unchanged.
const TCloudSyncUploadedRows* TCloudUploadMark::Table(const QString& AName) const
{
    const qsizetype at = Tables.indexOf(AName);
    return at >= 0 && size_t(at) < Rows.size() ? &Rows[size_t(at)] : nullptr;
}

qint64 TCloudUploadMark::RowCount() const
{
    qint64 count = 0;
    for (const TCloudSyncUploadedRows& table : Rows)
        count += qint64(table.Rows.size());
    return count;
}

QString CloudUploadMark(const QString& AAppDir)
{
    return QDir(AAppDir).filePath(QStringLiteral("Data/Cloud/Upload.sent"));
}

bool ReadCloudUploadMark(const QString& AAppDir, TCloudUploadMark& AMark)
{
    // Emptied first and filled only at the very end, so a false result never leaves a half-read
    // mark with the caller.
    AMark = {};
    QFile file(CloudUploadMark(AAppDir));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    // Pins the encoding of the strings, whichever Qt version the program is built with.
    // WriteCloudUploadMark must set the same value.
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0, tables = 0;
    in >> magic >> version;
    if (magic != Magic || version != Version)
        return false;
    TCloudUploadMark mark;
    in >> mark.UploadID >> mark.DeviceTag >> tables;
    // Each table holds its name and a count at least: a count beyond what
    // the file can hold is no mark.
    if (in.status() != QDataStream::Ok || mark.UploadID.isEmpty() || mark.DeviceTag.isEmpty() ||
        tables > quint32(file.size() / 8))
        return false;
    for (quint32 t = 0; t < tables && in.status() == QDataStream::Ok; ++t) {
        QString name;
        TCloudSyncUploadedRows rows;
        quint64 count = 0;
        in >> name >> rows.Generation >> count;
        // A row takes 20 bytes at least (rowid, key's length, number).
        if (in.status() != QDataStream::Ok || count > quint64(file.size() / 20))
            return false;
        // The count has passed the size check, so a file of 2000 bytes reserves room for 100 rows
        // at most.
        rows.Rows.reserve(size_t(count));
        for (quint64 r = 0; r < count && in.status() == QDataStream::Ok; ++r) {
            TCloudSyncUploadedRow row;
            in >> row.RowId >> row.Key >> row.Change;
            rows.Rows.push_back(std::move(row));
        }
        mark.Tables << name;
        mark.Rows.push_back(std::move(rows));
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    AMark = std::move(mark);
    return true;
}

bool WriteCloudUploadMark(const QString& AAppDir, const TCloudUploadMark& AMark, QFileDevice::FileError* AError)
{
    // QSaveFile writes to a temporary file and replaces the old mark only in commit(). Each
    // earlier return leaves the old mark as it was.
    QSaveFile file(CloudUploadMark(AAppDir));
    const auto failed = [&] {
        // A stream can fail without the file reporting an error. WriteError then stands in, so
        // that AError never says NoError beside a false result.
        if (AError)
            *AError = file.error() == QFileDevice::NoError ? QFileDevice::WriteError : file.error();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_0);
    out << Magic << Version << AMark.UploadID << AMark.DeviceTag << quint32(AMark.Tables.size());
    for (qsizetype t = 0; t < AMark.Tables.size(); ++t) {
        // Rows must have an entry for every name in Tables, as the index is not checked here.
        const TCloudSyncUploadedRows& rows = AMark.Rows[size_t(t)];
        out << AMark.Tables[t] << rows.Generation << quint64(rows.Rows.size());
        for (const TCloudSyncUploadedRow& row : rows.Rows)
            out << row.RowId << row.Key << row.Change;
    }
    if (out.status() != QDataStream::Ok || !file.commit())
        return failed();
    return true;
}

bool RemoveCloudUploadMark(const QString& AAppDir)
{
    const QString path = CloudUploadMark(AAppDir);
    // No mark at all counts as success, so removing twice does no harm.
    return !QFileInfo::exists(path) || QFile::remove(path);
}
