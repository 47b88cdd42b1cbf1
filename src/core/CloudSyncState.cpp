#include "core/CloudSyncState.h"

#include <QDir>
#include <QFile>

QString CloudFullDownloadMark(const QString& appDir)
{
    return QDir(appDir).filePath(QStringLiteral("Data/Cloud/FullSync.next"));
}

bool SetCloudFullDownloadMark(const QString& appDir)
{
    QFile mark(CloudFullDownloadMark(appDir));
    return mark.open(QIODevice::WriteOnly) && mark.flush();
}
