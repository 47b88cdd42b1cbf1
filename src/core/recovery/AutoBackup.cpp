/*
 * Names, lists and thins out the timed backup files of one account's folder. One name pattern
 * decides which files count, so listing and rotation leave other files alone. MakeFolder reports
 * an unusable place by exception, while Rotate returns an empty text when nothing was deleted. No
 * state is kept between calls: the folder is read anew each time.
 */
#include "core/recovery/AutoBackup.h"

#include "core/FileTools.h"
#include "core/TextTools.h"
#include "core/UserErrorText.h"
#include "core/texts/LanguageCtr_DataMgr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

// The names automatic backups are made under.
const QRegularExpression& AutoBackupName()
{
    static const QRegularExpression name(
        QStringLiteral("^Bak_([0-9]{4}_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{2})\\.bak$"));
    return name;
}

// Must agree with the pattern above: a name built in another form would be neither listed nor
// rotated.
const QString TimeFormat = QStringLiteral("yyyy_MM_dd_HH_mm_ss");

} // namespace

TBackupFolderUnusable::TBackupFolderUnusable(const QString& folder, const QString& reason)
    : TBackupFileError(FormatResString(LanguageCtr_DataMgr::sdxAutoBackupFolderUnusable, {folder, reason})),
      FFolder(folder)
{
}

namespace AutoBackup {

QString Folder(const QString& autoBakDirectory, const QString& accountName)
{
    return QDir(autoBakDirectory).absoluteFilePath(CleanFileName(accountName));
}

void MakeFolder(const QString& folder)
{
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    // Cleared first, so that a failure which sets no errno is reported as EACCES below and not
    // with a stale code.
    errno = 0;
    const bool made = MakePrivatePath(target);
    int error = errno;
    if (made) {
        // A folder that already existed may still refuse new files, so write and search permission
        // are tested separately.
        if (::access(QFile::encodeName(target).constData(), W_OK | X_OK) == 0)
            return;
        error = errno;
    }
    // Something that is no folder in the way: the first part of the path
    // that is there.
    for (QString at = target;;) {
        const QFileInfo info(at);
        // exists() follows links and is false for a dangling one; isSymLink() catches that case as
        // something in the way.
        if (info.exists() || info.isSymLink()) {
            if (!info.isDir())
                throw TBackupFolderUnusable(at, LoadResString(LanguageCtr_DataMgr::sdxFailureNotAFolder));
            break;
        }
        // The root is its own parent, which ends the climb.
        const QString parent = info.path();
        if (parent == at)
            break;
        at = parent;
    }
    throw TBackupFolderUnusable(target, FileFailureReason(error ? error : EACCES));
}

QString FileName(const QDateTime& time)
{
    return QStringLiteral("Bak_") + time.toString(TimeFormat) + QStringLiteral(".bak");
}

QList<TBackup> Backups(const QString& folder)
{
    QList<std::pair<QString, QString>> found; // stamp, file
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QRegularExpressionMatch match = AutoBackupName().match(entry.fileName());
        if (match.hasMatch() && entry.size() > 0)
            found.append({match.captured(1), entry.absoluteFilePath()});
    }
    // The names are of fixed width, so their order is the order of time.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<TBackup> backups;
    for (const auto& [stamp, file] : found)
        backups.append({file, QDateTime::fromString(stamp, TimeFormat)});
    return backups;
}

QString Rotate(const QString& folder, const QString& newest, int fileCount)
{
    // Compared by bare name, so newest may be given with any form of path.
    const QString newestName = QFileInfo(newest).fileName();
    QStringList older;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name != newestName && AutoBackupName().match(name).hasMatch())
            older << entry.absoluteFilePath();
    }
    // The 1 stands for newest, which is not in the list. With fileCount 3, two older files stay;
    // with three, the oldest goes.
    if (older.size() + 1 <= qMax(1, fileCount))
        return {};
    // The names are of fixed width, so their order is the order of time.
    std::sort(older.begin(), older.end());
    // A failed deletion also gives the empty text.
    return QFile::remove(older.first()) ? older.first() : QString();
}

} // namespace AutoBackup
