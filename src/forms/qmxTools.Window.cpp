/*
 * Window helpers that hand their work to other services: hot keys to THotKeys, folder picking to
 * the file dialogs, showing a file to the desktop over D-Bus. BrowseForFolder repeats its dialog
 * until Accepted agrees or the user cancels. ShowInExplorer returns before the file manager has
 * answered, and OpenFolderOf steps in when the bus or the call fails.
 */
#include "forms/qmxTools.Window.h"

#include "forms/FileDialogs.h"
#include "forms/HotKeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>
#include <QWindow>

// AId is overwritten in either case, so a failure replaces an identifier held there before with 0.
bool RegisterShortCutHotKey(int AShortCut, THotKeys& AHotKeys, int& AId)
{
    AId = AHotKeys.Register(AShortCut);
    return AId != 0;
}

bool DragWindow(QWidget* AWidget)
{
    if (!AWidget)
        return false;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    QWindow* window = AWidget->window()->windowHandle();
    return window && window->startSystemMove();
}

namespace {

QString WithSeparator(const QString& AFolder)
{
    return AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/');
}

// Both paths end in a separator before they are compared, so /data/work2 is not taken to lie
// inside /data/work, while the root itself counts as inside. The cleaning works on the text of the
// path and follows no symbolic links.
bool IsInside(const QString& APath, const QString& ARoot)
{
    const QString path = WithSeparator(QDir::cleanPath(QFileInfo(APath).absoluteFilePath()));
    const QString root = WithSeparator(QDir::cleanPath(QFileInfo(ARoot).absoluteFilePath()));
    return path.startsWith(root);
}

bool Accepted(const QString& APath, const QString& ARootFolder, int AFlags, const TFolderValidator& AValidate,
              const QString& ARequiredFile)
{
    if (!ARootFolder.isEmpty() && !IsInside(APath, ARootFolder))
        return false;
    // The first test that applies decides alone: with a validator, neither the required file nor
    // the flag is looked at.
    if (AValidate)
        return AValidate(APath);
    if (!ARequiredFile.isEmpty())
        return QFileInfo::exists(WithSeparator(APath) + ARequiredFile);
    // The default flags, 89, do not contain 0x20, so without bifValidate a folder is accepted here
    // even if it does not exist.
    if (AFlags & bifValidate)
        return QFileInfo(APath).isDir();
    return true;
}

void OpenFolderOf(const QString& AFileName)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(AFileName).absolutePath()));
}

} // namespace

bool BrowseForFolder(QWidget* AOwner, QString& AFolder, const QString& ATitle, const QString& ARootFolder,
                     int AFlags, const TFolderValidator& AValidate, const QString& ARequiredFile)
{
    QString start = AFolder.isEmpty() ? ARootFolder : AFolder;
    for (;;) {
        TFileDialogRequest request;
        request.Kind = TFileDialogRequest::SelectFolder;
        request.Owner = AOwner;
        request.Caption = ATitle;
        request.Directory = start;
        const QStringList picked = FileDialogs().Run(request);
        // Cancelling leaves AFolder untouched, also after earlier picks were turned down, since
        // those only change start.
        if (picked.isEmpty() || picked.first().isEmpty())
            return false;
        const QString path = picked.first();
        if (Accepted(path, ARootFolder, AFlags, AValidate, ARequiredFile)) {
            AFolder = WithSeparator(path);
            return true;
        }
        start = path;
    }
}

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
    // Runs once the reply, an error or the ten-second timeout has come, long after the function
    // returned; so the path is captured by value. The watcher has no parent and must delete itself
    // here.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [absolute](QDBusPendingCallWatcher* finished) {
        if (finished->isError())
            OpenFolderOf(absolute);
        finished->deleteLater();
    });
    // True says only that the request was sent; a later failure shows itself just by the folder
    // being opened instead.
    return true;
}

} // namespace Desktop
