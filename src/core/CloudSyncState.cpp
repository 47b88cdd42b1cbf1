#include "core/CloudSyncState.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

QString CloudFullDownloadMark(const QString& appDir)
{
    return QDir(appDir).filePath(QStringLiteral("Data/Cloud/FullSync.next"));
}

bool SetCloudFullDownloadMark(const QString& appDir)
{
    QFile mark(CloudFullDownloadMark(appDir));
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
    const QList<QByteArray> fields = file.read(64).trimmed().split(' ');
    if (fields.size() != 2)
        return false;
    bool stepsOk = false, timeOk = false;
    mark.Steps = fields[0].toUInt(&stepsOk);
    mark.LastFullPurge = fields[1].toLongLong(&timeOk);
    return stepsOk && timeOk;
}

bool WriteCloudPurgeMark(const QString& appDir, const TCloudPurgeMark& mark)
{
    QSaveFile file(CloudPurgeMark(appDir));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::number(mark.Steps) + ' ' + QByteArray::number(mark.LastFullPurge) + '\n');
    return file.commit();
}
