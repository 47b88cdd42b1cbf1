#include "core/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

const QStringList& RequiredFiles()
{
    static const QStringList files = {
        QStringLiteral("Config/City.xml"),          QStringLiteral("Config/CloudSync.db"),
        QStringLiteral("Config/Config.db"),         QStringLiteral("Config/GlobalCity.xml"),
        QStringLiteral("Config/HTMLTemplate.html"), QStringLiteral("Data/Cloud/Task.db"),
        QStringLiteral("Data/Cloud/Knowledge.db"),  QStringLiteral("Data/Cloud/Attachment.db"),
        QStringLiteral("Data/Local/Task.db"),       QStringLiteral("Data/Local/Knowledge.db"),
        QStringLiteral("Data/Local/Attachment.db"),
    };
    return files;
}

QString ResolveProgramFolder(const QStringList& arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--home"));
    if (at >= 0 && at + 1 < arguments.size())
        return QDir(arguments.at(at + 1)).absolutePath();
    const QString env = qEnvironmentVariable("DAYMARK_HOME");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    return QDir::homePath() + QStringLiteral("/.local/share/daymark");
}

QString ShippedFolder()
{
    const QString env = qEnvironmentVariable("DAYMARK_SHIPPED_DIR");
    if (!env.isEmpty())
        return env;
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (QFileInfo(exeDir + QStringLiteral("/shipped")).isDir())
        return exeDir + QStringLiteral("/shipped");
    return QDir::cleanPath(exeDir + QStringLiteral("/../share/daymark"));
}

bool InstallProgramFolder(const QString& programFolder, const QString& shippedFolder, QString* error)
{
    if (QFileInfo::exists(programFolder))
        return true;
    const QDir target(programFolder);
    for (const QString& file : RequiredFiles()) {
        const QString from = shippedFolder + QLatin1Char('/') + file;
        const QString to = target.filePath(file);
        if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QFile::copy(from, to)) {
            if (error)
                *error = QStringLiteral("Cannot install \"%1\" from \"%2\"").arg(to, from);
            QDir(programFolder).removeRecursively();
            return false;
        }
        // Shipped files may be read-only where they are installed.
        QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    }
    return true;
}
