/*
 * Answers questions about file kinds from the MIME database and icon theme, opens paths through
 * the desktop, and finds the templates folder. Icons and type names both start from
 * MimeTypeOfExtension. The templates folder is read from the user's configuration on each call, so
 * a changed setting takes effect at once.
 */
#include "core/ShellTools.h"

#include "core/FileTools.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace {
QMimeType MimeTypeOfExtension(const QString& extension)
{
    QString ext = extension;
    while (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    // MatchExtension judges by the name alone, so the made-up file need not exist: ".pdf" is
    // looked up as "file.pdf".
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
    // With a trailing separator Qt would take the folder itself as the path: "/a/b/" gives "/a/b",
    // while "/a/b" gives "/a".
    const QString folder = QFileInfo(WithoutTrailingSeparator(fileName)).absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool ShellOpenFile(const QString& fileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

QString UserTemplatesFolder()
{
    const QString home = QDir::homePath();
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = home + QStringLiteral("/.config");
    QFile file(config + QStringLiteral("/user-dirs.dirs"));
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
            if (!line.startsWith(QLatin1String("XDG_TEMPLATES_DIR=")))
                continue;
            // sizeof counts the closing zero byte too, hence the 1 taken off.
            QString value = line.mid(int(sizeof("XDG_TEMPLATES_DIR=")) - 1).trimmed();
            if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
                value = value.mid(1, value.size() - 2);
            value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
            // Dropping the five characters of "$HOME" keeps the slash: "$HOME/Docs" becomes the
            // home path followed by "/Docs".
            if (value == u"$HOME" || value.startsWith(QLatin1String("$HOME/")))
                value = home + value.mid(5);
            if (!QDir::isAbsolutePath(value))
                return {};
            // Both sides are cleaned, so "$HOME/" equals "$HOME" here.
            if (QDir::cleanPath(value) == QDir::cleanPath(home))
                return {}; // switched off
            return QDir::cleanPath(value);
        }
    }
    return home + QStringLiteral("/Templates");
}
