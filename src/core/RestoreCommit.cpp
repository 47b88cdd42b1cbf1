#include "core/RestoreCommit.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/FileTools.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

const QString MarkerName = QStringLiteral("Restore.commit");
const QByteArray MarkerCommit = QByteArrayLiteral("commit\n");
const QByteArray MarkerRollback = QByteArrayLiteral("rollback\n");
const QString FreshSuffix = QStringLiteral(".restore-new");
const QString OldSuffix = QStringLiteral(".restore-old");
// The marker's line that names the folder the replaced files are kept in.
const QByteArray MarkerKeep = QByteArrayLiteral("keep ");

bool RenameOver(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool Exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Moves a file into another folder; copies it when the folders lie on
// different file systems. The target name must be free.
bool MoveFile(const QString& from, const QString& to)
{
    if (RenameOver(from, to))
        return true;
    if (errno != EXDEV)
        return false;
    return QFile::copy(from, to);
}

// A second name for a live file, so that it never disappears while it is
// being replaced; a copy where the file system has no hard links.
bool MakeOldName(const QString& live, const QString& old)
{
    if (::link(QFile::encodeName(live).constData(), QFile::encodeName(old).constData()) == 0)
        return true;
    return QFile::copy(live, old) && SyncToDisk(old, false);
}

struct TAccountFile {
    QString Live;
    QString Fresh;
    QString Old;
};

std::array<TAccountFile, 3> AccountFiles(const QString& folder)
{
    std::array<TAccountFile, 3> files;
    const QString prefix = QDir(folder).absolutePath() + QLatin1Char('/');
    for (size_t i = 0; i < files.size(); ++i) {
        const QString live = prefix + TBackupFormat::DatabaseNames()[i];
        files[i] = {live, live + FreshSuffix, live + OldSuffix};
    }
    return files;
}

QString MarkerPath(const QString& folder)
{
    return QDir(folder).absoluteFilePath(MarkerName);
}

bool WriteMarker(const QString& folder, const QByteArray& content)
{
    QSaveFile marker(MarkerPath(folder));
    if (!marker.open(QIODevice::WriteOnly) || marker.write(content) != content.size() || !marker.commit())
        return false;
    return SyncToDisk(folder, true);
}

void RemoveNames(const std::array<TAccountFile, 3>& files, bool fresh, bool old)
{
    for (const TAccountFile& f : files) {
        if (fresh)
            QFile::remove(f.Fresh);
        if (old)
            QFile::remove(f.Old);
    }
}

// Whether SQLite would play the journal back: it exists and its first byte
// is not zero. A writer killed before it synced its journal leaves one
// whose header is still zeros; SQLite ignores such a journal for good (and
// leaves it where it is), so it says nothing about a writer.
bool HotJournal(const QString& journal)
{
    QFile file(journal);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char first = 0;
    return file.read(&first, 1) == 1 && first != 0;
}

} // namespace

namespace RestoreCommit {

bool ValidKeepName(const QString& name)
{
    return !name.isEmpty() && name.size() <= 200 && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && !name.contains(QLatin1Char('\n'));
}

bool Pending(const QString& dataFolder)
{
    return Exists(MarkerPath(dataFolder));
}

// What keeps a live database from being replaced now: another program
// holding it (a writer holds SQLite's locks on it for its whole
// transaction), or a hot journal that does not go away when the database
// is opened. A hot journal without a lock is what a writer that died left:
// opening the database plays it back, as SQLite does for every reader.
bool DatabaseInUse(const QString& path)
{
    if (IsFileInUse(path))
        return true;
    const auto hot = [&] {
        return HotJournal(path + QStringLiteral("-journal")) || QFileInfo(path + QStringLiteral("-wal")).size() > 0;
    };
    if (!hot())
        return false;
    try {
        Platform::TSqlDatabase db;
        db.Open(path, TDMSQLite::DatabaseKey());
    } catch (const std::exception&) {
        return true;
    }
    return hot() || IsFileInUse(path);
}

QString KeepFolderName(const QString& dataFolder, const QDateTime& now)
{
    const QString base = QStringLiteral("Damaged_") + now.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
    QString name = base;
    for (int n = 2; Exists(QDir(dataFolder).absoluteFilePath(name)); ++n)
        name = base + QStringLiteral("_%1").arg(n);
    return name;
}

TRestoreResult ReplaceLiveFiles(const QString& liveFolder, const QString& restoredFolder, const QString& keepName,
                                const std::function<void(const QString&)>& stepHook, QString& failureReason)
{
    const std::array<TAccountFile, 3> files = AccountFiles(liveFolder);
    const auto step = [&](const QString& name) {
        if (stepHook)
            stepHook(name);
    };
    const auto failed = [&](const QString& what) {
        failureReason = what;
        return rrCopyFileFailure;
    };
    const auto discard = [&](const QString& what) {
        RemoveNames(files, true, true);
        return failed(what);
    };
    const QString newPrefix = QDir(restoredFolder).absolutePath() + QLatin1Char('/');

    for (size_t i = 0; i < files.size(); ++i) {
        const TAccountFile& f = files[i];
        QFile::remove(f.Fresh);
        if (!MoveFile(newPrefix + TBackupFormat::DatabaseNames()[i], f.Fresh))
            return discard(QStringLiteral("Cannot copy the restored %1 to \"%2\": %3")
                               .arg(TBackupFormat::DatabaseNames()[i], f.Fresh, QString::fromLocal8Bit(std::strerror(errno))));
        QFile::setPermissions(f.Fresh, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!SyncToDisk(f.Fresh, false))
            return discard(QStringLiteral("Cannot write \"%1\" to disk").arg(f.Fresh));
    }
    step(QStringLiteral("staged"));
    for (const TAccountFile& f : files) {
        QFile::remove(f.Old);
        if (Exists(f.Live) && !MakeOldName(f.Live, f.Old))
            return discard(QStringLiteral("Cannot keep \"%1\" as \"%2\"").arg(f.Live, f.Old));
    }
    const QByteArray marker =
        keepName.isEmpty() ? MarkerCommit : MarkerCommit + MarkerKeep + keepName.toUtf8() + QByteArrayLiteral("\n");
    if (!SyncToDisk(liveFolder, true) || !WriteMarker(liveFolder, marker))
        return discard(QStringLiteral("Cannot write \"%1\"").arg(MarkerPath(liveFolder)));

    // From here a process that dies is rolled forward by the next start,
    // and a rename or hook that fails puts the old files back (or, where
    // even the marker cannot be changed, rolls forward): the account is
    // never left half old, half restored.
    const auto rollBack = [&] {
        if (WriteMarker(liveFolder, MarkerRollback))
            return FinishInterruptedRestore(liveFolder) ? QStringLiteral("the old files were put back")
                                                        : QStringLiteral("the old files are put back at the next start");
        return FinishInterruptedRestore(liveFolder) ? QStringLiteral("the restored files were put in place after all")
                                                    : QStringLiteral("the restore is completed at the next start");
    };
    try {
        step(QStringLiteral("committed"));
        for (size_t i = 0; i < files.size(); ++i) {
            step(QStringLiteral("replacing ") + TBackupFormat::DatabaseNames()[i]);
            if (!RenameOver(files[i].Fresh, files[i].Live)) {
                const QString error = QString::fromLocal8Bit(std::strerror(errno));
                return failed(QStringLiteral("Cannot replace \"%1\": %2; %3").arg(files[i].Live, error, rollBack()));
            }
            step(QStringLiteral("replaced ") + TBackupFormat::DatabaseNames()[i]);
        }
    } catch (...) {
        rollBack();
        throw;
    }
    FinishInterruptedRestore(liveFolder);
    step(QStringLiteral("finished"));
    return rrSuccess;
}

bool FinishInterruptedRestore(const QString& dataFolder)
{
    const std::array<TAccountFile, 3> files = AccountFiles(dataFolder);
    const QString marker = MarkerPath(dataFolder);
    if (!Exists(marker)) {
        // Nothing was decided (the live files are the old ones), or all was
        // done but the spare names: either way they are of no use.
        RemoveNames(files, true, true);
        return true;
    }
    QFile markerFile(marker);
    const QByteArray content = markerFile.open(QIODevice::ReadOnly) ? markerFile.read(4096) : QByteArray();
    markerFile.close();
    const bool rollBack = content == MarkerRollback;
    QString keep;
    for (const QByteArray& line : content.split('\n'))
        if (line.startsWith(MarkerKeep))
            keep = QString::fromUtf8(line.mid(MarkerKeep.size()));
    if (!ValidKeepName(keep))
        keep.clear();
    bool ok = true;
    for (const TAccountFile& f : files) {
        if (rollBack) {
            // Renaming a file over another name of itself changes nothing,
            // which is right for the files not replaced yet.
            if (Exists(f.Old))
                ok = RenameOver(f.Old, f.Live) && ok;
        } else if (Exists(f.Fresh)) {
            ok = RenameOver(f.Fresh, f.Live) && ok;
        }
    }
    if (!ok)
        return false;
    if (!rollBack && !keep.isEmpty()) {
        // The replaced files keep their bytes under their own names in the
        // folder; a name moved there before a kill is not moved again.
        const QString folder = QDir(dataFolder).absoluteFilePath(keep);
        if (!MakePrivatePath(folder))
            return false;
        for (size_t i = 0; i < files.size(); ++i)
            if (Exists(files[i].Old))
                ok = RenameOver(files[i].Old, QDir(folder).absoluteFilePath(TBackupFormat::DatabaseNames()[i])) && ok;
        if (!ok)
            return false;
        SyncToDisk(folder, true);
    }
    // The renames are on disk before the marker goes. After a roll-forward
    // nothing needs the spare names any more; after a roll-back the old
    // names are kept until the marker's removal is on disk as well.
    SyncToDisk(dataFolder, true);
    RemoveNames(files, true, !rollBack);
    QFile::remove(marker);
    if (rollBack) {
        SyncToDisk(dataFolder, true);
        RemoveNames(files, false, true);
    }
    return true;
}

} // namespace RestoreCommit
