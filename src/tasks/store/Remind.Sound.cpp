/*
 * Chooses what to play for a record's sound name: the record's own file, else the default file,
 * else a beep; an empty name returns before any file is looked at. Files are tested on disk at
 * each choice, so one that appears or vanishes is noticed at the next call. Failing names are
 * gathered in FLogged to keep the log short.
 */
#include "tasks/store/Remind.Sound.h"

#include "core/ProgramFolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A record's file name in a log line: quoted, with control characters
// shown as blanks so that a name cannot start a line of its own.
QString Quoted(const QString& AName)
{
    QString text = AName;
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

TRemindSound::TRemindSound(QString ADefaultFile, QString ABaseFolder, std::function<void(const QString&)> ALog)
    : FDefaultFile(std::move(ADefaultFile)), FBaseFolder(std::move(ABaseFolder)), FLog(std::move(ALog))
{
}

bool TRemindSound::IsPlayable(const QString& AFileName)
{
    if (AFileName.isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(AFileName);
    struct stat info {};
    // stat follows links, so a link to a regular file passes, while a folder, pipe or device does
    // not.
    return ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(name.constData(), R_OK) == 0;
}

QString TRemindSound::ShippedDefaultFile()
{
    return ShippedFolder() + QStringLiteral("/Sounds/Remind.wav");
}

TRemindSound::TChoice TRemindSound::Choose(const QString& AFileName)
{
    if (AFileName.isEmpty())
        return {};
    QString name = AFileName;
    // With the base folder /app, ding.wav becomes /app/ding.wav; an absolute name stays as it is.
    if (QDir::isRelativePath(name) && !FBaseFolder.isEmpty())
        name = QDir(FBaseFolder).filePath(name);
    if (IsPlayable(name))
        return {TKind::File, name};
    if (IsPlayable(FDefaultFile)) {
        LogOnce(AFileName, QStringLiteral("Reminder sound %1 cannot be played; the default sound plays instead")
                               .arg(Quoted(AFileName)));
        return {TKind::File, FDefaultFile};
    }
    LogOnce(AFileName, QStringLiteral("Reminder sound %1 cannot be played and the default sound %2 is missing")
                           .arg(Quoted(AFileName), Quoted(FDefaultFile)));
    return {TKind::Beep, {}};
}

void TRemindSound::LogOnce(const QString& AKey, const QString& ALine)
{
    // The key is the name as the record holds it, whatever the line says: once logged with the
    // default playing, it is not logged again if the default goes missing too.
    if (FLogged.contains(AKey))
        return;
    FLogged.insert(AKey);
    if (FLog)
        FLog(ALine);
}
