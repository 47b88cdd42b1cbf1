#include "forms/DesktopFileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

void OpenFolderOf(const QString& AFileName)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(AFileName).absolutePath()));
}

} // namespace

namespace Desktop {

bool ShowInExplorer(const QString& AFileName)
{
    return ShowInExplorer(AFileName, QDBusConnection::sessionBus());
}

bool ShowInExplorer(const QString& AFileName, const QDBusConnection& ABus)
{
    if (AFileName.isEmpty())
        return false;
    const QString absolute = QFileInfo(AFileName).absoluteFilePath();
    if (!ABus.isConnected()) {
        OpenFolderOf(absolute);
        return true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolute).toString()} << QString();
    // Asynchronous: a file manager that is slow to start must not freeze the window.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection(ABus).asyncCall(call, 10000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [absolute](QDBusPendingCallWatcher* finished) {
        if (finished->isError())
            OpenFolderOf(absolute);
        finished->deleteLater();
    });
    return true;
}

} // namespace Desktop
