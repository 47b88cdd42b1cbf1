/*
 * Shows a file through the session bus's file manager, or opens its folder through the desktop's
 * URL handler. The overload without a bus passes the session bus on to the other one. That one
 * checks for the service first, then sends a call whose answer is handled in a lambda after the
 * function has returned, so the event loop must keep running for the fallback to happen.
 */
#include "forms/DesktopFileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString FileManagerService = QStringLiteral("org.freedesktop.FileManager1");

bool OpenFolderOf(const QString& AFileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(AFileName).absolutePath()));
}

// A file manager runs on the bus, or the bus can start one.
bool HasFileManager(const QDBusConnection& ABus)
{
    const QDBusConnectionInterface* bus = ABus.interface();
    if (!bus)
        return false;
    if (bus->isServiceRegistered(FileManagerService))
        return true;
    // A service not yet running still counts when the bus can start it; a failed query counts as
    // no file manager.
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(FileManagerService);
}

} // namespace

namespace Desktop {

bool ShowInExplorer(const QString& AFileName, const std::function<void()>& AFailedLater)
{
    return ShowInExplorer(AFileName, QDBusConnection::sessionBus(), AFailedLater);
}

bool ShowInExplorer(const QString& AFileName, const QDBusConnection& ABus, const std::function<void()>& AFailedLater)
{
    if (AFileName.isEmpty())
        return false;
    const QString absolute = QFileInfo(AFileName).absoluteFilePath();
    if (!ABus.isConnected() || !HasFileManager(ABus))
        return OpenFolderOf(absolute);
    QDBusMessage call = QDBusMessage::createMethodCall(FileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       FileManagerService, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolute).toString()} << QString();
    // Asynchronous: a file manager that is slow to start must not freeze the window.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection(ABus).asyncCall(call, 10000));
    // Runs after the caller's arguments may be gone, so the path and callback are captured by
    // copy.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [absolute, AFailedLater](QDBusPendingCallWatcher* finished) {
        // The order matters: the folder is opened only on an error, which includes no answer
        // within 10000 ms, and the callback runs only if that fails too.
        if (finished->isError() && !OpenFolderOf(absolute) && AFailedLater)
            AFailedLater();
        finished->deleteLater();
    });
    return true;
}

} // namespace Desktop
