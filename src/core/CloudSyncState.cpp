/*
 * Reads and writes three small marks below the program folder. The full-download mark counts by
 * its presence alone, while the other two are short texts whose readers check the form and answer
 * false for anything that does not fit. Those two are written through QSaveFile, so the old file
 * is replaced only by a successful commit.
 */
#include "core/CloudSyncState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString CloudFullDownloadMark(const QString& appDir)
{
    return QDir(appDir).filePath(QStringLiteral("Data/Cloud/FullSync.next"));
}

bool SetCloudFullDownloadMark(const QString& appDir)
{
    QFile mark(CloudFullDownloadMark(appDir));
    // Opening creates the file or empties it; no content is needed.
    return mark.open(QIODevice::WriteOnly) && mark.flush();
}

QString CloudPurgeMark(const QString& appDir)
{
    return QDir(appDir).filePath(QStringLiteral("Data/Cloud/Purge.done"));
}

bool ReadCloudPurgeMark(const QString& appDir, TCloudPurgeMark& mark)
{
    QFile file(CloudPurgeMark(appDir));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Expects two numbers parted by exactly one space; a second space would make a third field and
    // refuse the mark.
    const QList<QByteArray> fields = file.read(64).trimmed().split(' ');
    if (fields.size() != 2)
        return false;
    bool stepsOk = false, timeOk = false;
    // Filled before both numbers are known to be good, so the caller may use mark only after a
    // true result.
    mark.Steps = fields[0].toUInt(&stepsOk);
    mark.LastFullPurge = fields[1].toLongLong(&timeOk);
    return stepsOk && timeOk;
}

bool WriteCloudPurgeMark(const QString& appDir, const TCloudPurgeMark& mark)
{
    QSaveFile file(CloudPurgeMark(appDir));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A failed write needs no test here, since commit then returns false.
    file.write(QByteArray::number(mark.Steps) + ' ' + QByteArray::number(mark.LastFullPurge) + '\n');
    return file.commit();
}

QString CloudFetchedMark(const QString& appDir)
{
    return QDir(appDir).filePath(QStringLiteral("Data/Cloud/Fetched.mark"));
}

bool ReadCloudFetchedMark(const QString& appDir, TCloudFetchedMark& mark)
{
    QFile file(CloudFetchedMark(appDir));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The revision, the device tag and the user name (UTF-8), a line each;
    // then the server's time of the revision, where it was told.
    const QByteArray content = file.read(4096);
    // A last line without its break counts as cut off.
    if (!content.endsWith('\n'))
        return false;
    const QList<QByteArray> lines = content.left(content.size() - 1).split('\n');
    if (lines.size() != 3 && lines.size() != 4)
        return false;
    bool ok = false;
    const qint64 revision = lines[0].toLongLong(&ok);
    if (!ok || revision < 0)
        return false;
    qint64 time = -1;
    if (lines.size() == 4) {
        time = lines[3].toLongLong(&ok);
        if (!ok || time < 0)
            return false;
    }
    // Assigned after all checks, so a refused file leaves the caller's mark as it was.
    mark.Revision = revision;
    mark.DeviceTag = QString::fromUtf8(lines[1]);
    mark.UserName = QString::fromUtf8(lines[2]);
    mark.ServerTime = time;
    return true;
}

bool WriteCloudFetchedMark(const QString& appDir, const TCloudFetchedMark& mark)
{
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(CloudFetchedMark(appDir)).absolutePath());
    QSaveFile file(CloudFetchedMark(appDir));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A name with a line break is written so that it never matches.
    QByteArray name = mark.UserName.toUtf8(), tag = mark.DeviceTag.toUtf8();
    // Doubling matters: the name "a\nb" becomes three lines, which makes five in all, and the
    // reader refuses the mark. A single break would give four, with "b" read as the time.
    name.replace('\n', "\n\n");
    tag.replace('\n', "\n\n");
    // A name with a line break never matches anyway; its mark holds no time.
    const bool timed = mark.ServerTime >= 0 && !name.contains('\n') && !tag.contains('\n');
    file.write(QByteArray::number(mark.Revision) + '\n' + tag + '\n' + name + '\n' +
               (timed ? QByteArray::number(mark.ServerTime) + '\n' : QByteArray()));
    return file.commit();
}
