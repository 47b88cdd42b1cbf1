/*
 * Installs a waiting updater and starts the installed one, both behind the same file test.
 * Installing goes through a temporary file beside the target, so the updater's name refers to
 * either the old file or the complete new one. The two steps are independent: a caller that wants
 * the new updater to run must install before starting. Failures come back as false, with a log
 * line except where no copy is waiting.
 */
#include "core/AutoUpdate.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Null means the built-in Qt starter. The pointer is only borrowed, so an installed starter must
// outlive its use or be reset first.
IProcessStarter* CurrentStarter = nullptr;

QString InFolder(const QString& AFolder, const QString& AName)
{
    QString folder = AFolder;
    // An empty folder gets no slash, so the result is a bare relative name and not a path at the
    // file system root.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + AName;
}

void Log(const TUpdateLog& ALog, const QString& AText)
{
    if (ALog)
        ALog(AText);
}

} // namespace

bool TQtProcessStarter::StartDetached(const QString& AProgram, const QStringList& AArguments,
                                      const QString& AWorkingDir)
{
    return QProcess::startDetached(AProgram, AArguments, AWorkingDir);
}

IProcessStarter& ProcessStarter()
{
    static TQtProcessStarter starter;
    return CurrentStarter ? *CurrentStarter : starter;
}

void SetProcessStarter(IProcessStarter* AStarter)
{
    CurrentStarter = AStarter;
}

namespace AutoUpdate {

QString UpdaterName()
{
    return QStringLiteral("UpdateDaymark.exe");
}

QString UpdaterPath(const QString& AProgramFolder)
{
    return InFolder(AProgramFolder, UpdaterName());
}

QString WaitingUpdaterPath(const QString& AProgramFolder)
{
    return InFolder(InFolder(AProgramFolder, QStringLiteral("Update")), UpdaterName());
}

TUpdaterCheck CheckUpdater(const QString& AFileName)
{
    struct stat info {};
    // lstat looks at a link itself and not at its target, so a link fails the regular-file test
    // below. Any failure of the call counts as missing.
    if (::lstat(QFile::encodeName(AFileName).constData(), &info) != 0)
        return TUpdaterCheck::Missing;
    if (!S_ISREG(info.st_mode))
        return TUpdaterCheck::NotRegularFile;
    if (info.st_uid != ::geteuid())
        return TUpdaterCheck::NotOwned;
    // For example, mode 0775 is refused because of the group write bit, while 0755 passes.
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return TUpdaterCheck::WritableByOthers;
    return TUpdaterCheck::Ok;
}

QString CheckText(TUpdaterCheck ACheck)
{
    switch (ACheck) {
    case TUpdaterCheck::Ok:
        return QStringLiteral("ok");
    case TUpdaterCheck::Missing:
        return QStringLiteral("missing");
    case TUpdaterCheck::NotRegularFile:
        return QStringLiteral("not a regular file");
    case TUpdaterCheck::NotOwned:
        return QStringLiteral("owned by another user");
    case TUpdaterCheck::WritableByOthers:
        return QStringLiteral("writable by other users");
    }
    return {};
}

bool InstallWaitingUpdater(const QString& AProgramFolder, const TUpdateLog& ALog)
{
    const QString waiting = WaitingUpdaterPath(AProgramFolder);
    const TUpdaterCheck check = CheckUpdater(waiting);
    // No waiting copy is the ordinary case, so it is not logged.
    if (check == TUpdaterCheck::Missing)
        return false;
    if (check != TUpdaterCheck::Ok) {
        Log(ALog, QStringLiteral("Waiting updater %1 not installed: %2").arg(waiting, CheckText(check)));
        return false;
    }
    const QString target = UpdaterPath(AProgramFolder);
    const QString part = target + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a part file left by an interrupted run would make every
    // later copy fail.
    QFile::remove(part);
    const QFile::Permissions permissions =
        QFile::permissions(waiting) & ~(QFile::WriteGroup | QFile::WriteOther);
    // The permissions are set before the rename, so the file never bears the updater's name with
    // other ones. std::rename replaces an existing target, which QFile::rename refuses to do.
    if (!QFile::copy(waiting, part) || !QFile::setPermissions(part, permissions)
        || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        Log(ALog, QStringLiteral("Waiting updater %1 could not be installed").arg(waiting));
        QFile::remove(part);
        return false;
    }
    // The new updater is already in place, so this still counts as success; a copy that stays
    // behind is installed again by the next call.
    if (!QFile::remove(waiting))
        Log(ALog, QStringLiteral("Installed updater %1 could not be removed").arg(waiting));
    return true;
}

bool StartUpdater(const QString& AProgramFolder, const QString& AArgument, IProcessStarter& AStarter,
                  const TUpdateLog& ALog)
{
    const QString updater = UpdaterPath(AProgramFolder);
    const TUpdaterCheck check = CheckUpdater(updater);
    if (check != TUpdaterCheck::Ok) {
        Log(ALog, QStringLiteral("Updater %1 not started: %2").arg(updater, CheckText(check)));
        return false;
    }
    if (!AStarter.StartDetached(updater, {AArgument}, QDir(AProgramFolder).absolutePath())) {
        Log(ALog, QStringLiteral("Updater %1 could not be started").arg(updater));
        return false;
    }
    return true;
}

} // namespace AutoUpdate
