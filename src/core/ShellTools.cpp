#include "core/ShellTools.h"

#include "core/FileTools.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace {
QMimeType MimeTypeOfExtension(const QString& extension)
{
    QString ext = extension;
    while (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + ext, QMimeDatabase::MatchExtension);
}
} // namespace

QIcon GetShellIcon(const QString& extension)
{
    const QMimeType mime = MimeTypeOfExtension(extension);
    return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
}

QString GetShellTypeName(const QString& extension)
{
    return MimeTypeOfExtension(extension).comment().left(80);
}

bool ShowInExplorer(const QString& fileName)
{
    const QString folder = QFileInfo(WithoutTrailingSeparator(fileName)).absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool ShellOpenFile(const QString& fileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}
