#include "core/recovery/RestoreCommit.h"

#include "core/recovery/DamageRecord.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/FileError.h"
#include "core/FileTools.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace {

using RestoreCommit::TKind;
using TStep = std::function<void(const QString&)>;

struct TKindNames {
    QString Marker;
    QString Staged;
    QString Old;
};

const TKindNames& NamesOf(TKind kind)
{
    static const TKindNames restore{QStringLiteral("Restore.commit"), QStringLiteral(".restore-new"),
                                    QStringLiteral(".restore-old")};
    static const TKindNames repair{QStringLiteral("Repair.commit"), QStringLiteral(".repair-new"),
                                   QStringLiteral(".repair-old")};
    static const TKindNames setAside{QStringLiteral("SetAside.commit"), QStringLiteral(".setaside-new"),
                                     QStringLiteral(".setaside-old")};
    switch (kind) {
    case TKind::Restore: return restore;
    case TKind::Repair: return repair;
    case TKind::SetAside: break;
    }
    return setAside;
}

// Whether a replacement of one file of the kind is of a damaged file that
// the program can go on without replacing: undone where it cannot be
// completed before the file was replaced.
bool Undoable(TKind kind)
{
    return kind != TKind::Restore;
}

// The marker: a first line "commit" or "rollback", a line "kind set-aside"
// for a setting aside (its report, kept beside the replaced files, is then
// told as such), a line "keep <name>" when the replaced files are kept, a
// line "file <name>" for each file replaced; then, when the caller gave a
// report, an empty line and the report's bytes. A restore's marker of an
// earlier version has no "file" lines (the account's three files); a
// repair's is a JSON object.
const QByteArray LineRollback = QByteArrayLiteral("rollback");
const QByteArray LineSetAside = QByteArrayLiteral("kind set-aside");
const QByteArray LineKeep = QByteArrayLiteral("keep ");
const QByteArray LineFile = QByteArrayLiteral("file ");
// The report of a completed replacement, in the folder that keeps its
// files, until it was seen.
const QString ReportName = QStringLiteral(".unseen-report");
constexpr qint64 MaxMarkerBytes = qint64(16) * 1024 * 1024;

struct TMarker {
    bool RollBack = false;
    // A repair's or a restore's marker names no kind.
    TKind Kind = TKind::Repair;
    QStringList Names;
    QString Keep;
    QByteArray Report;
};

QByteArray MarkerContent(const TMarker& marker)
{
    QByteArray content = marker.RollBack ? LineRollback : QByteArrayLiteral("commit");
    content += '\n';
    if (marker.Kind == TKind::SetAside)
        content += LineSetAside + '\n';
    if (!marker.Keep.isEmpty())
        content += LineKeep + marker.Keep.toUtf8() + '\n';
    for (const QString& name : marker.Names)
        content += LineFile + name.toUtf8() + '\n';
    if (!marker.Report.isEmpty())
        content += '\n' + marker.Report;
    return content;
}

// The marker's content; nullopt when it is not the program's (a repair's
// marker of an earlier version that does not read: written atomically, it
// cannot be half written). defaultNames: the files of a marker that names
// none.
std::optional<TMarker> ParseMarker(const QByteArray& content, const QStringList& defaultNames)
{
    TMarker marker;
    if (content.startsWith('{')) {
        // A repair's marker of an earlier version: its file, the folder it
        // keeps the damaged file in, and its report, whose fields these are.
        const QJsonObject object = QJsonDocument::fromJson(content).object();
        const QString name = object.value(QStringLiteral("file")).toString();
        marker.Keep = object.value(QStringLiteral("keep")).toString();
        if (!RestoreCommit::ValidKeepName(name) || !RestoreCommit::ValidKeepName(marker.Keep))
            return std::nullopt;
        marker.Names = {name};
        marker.Report = content;
        return marker;
    }
    const qsizetype end = content.indexOf("\n\n");
    if (end >= 0)
        marker.Report = content.mid(end + 2);
    const QList<QByteArray> lines = (end >= 0 ? content.left(end) : content).split('\n');
    marker.RollBack = lines.first() == LineRollback;
    for (const QByteArray& line : lines) {
        if (line == LineSetAside) {
            marker.Kind = TKind::SetAside;
        } else if (line.startsWith(LineKeep)) {
            marker.Keep = QString::fromUtf8(line.mid(LineKeep.size()));
        } else if (line.startsWith(LineFile)) {
            const QString name = QString::fromUtf8(line.mid(LineFile.size()));
            if (RestoreCommit::ValidKeepName(name) && !marker.Names.contains(name))
                marker.Names << name;
        }
    }
    if (!RestoreCommit::ValidKeepName(marker.Keep))
        marker.Keep.clear();
    if (marker.Names.isEmpty())
        marker.Names = defaultNames;
    return marker;
}

std::optional<TMarker> ReadMarker(const QString& path, const QStringList& defaultNames)
{
    QFile file(path);
    const QByteArray content = file.open(QIODevice::ReadOnly) ? file.read(MaxMarkerBytes) : QByteArray();
    return ParseMarker(content, defaultNames);
}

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

struct TReplacedFile {
    QString Name;
    QString Live;
    QString Staged;
    QString Old;
};

QList<TReplacedFile> FilesOf(const QString& folder, const QStringList& names, TKind kind)
{
    QList<TReplacedFile> files;
    const QString prefix = QDir(folder).absolutePath() + QLatin1Char('/');
    for (const QString& name : names)
        files.append({name, prefix + name, prefix + name + NamesOf(kind).Staged, prefix + name + NamesOf(kind).Old});
    return files;
}

QStringList AccountNames()
{
    return {TBackupFormat::DatabaseNames().begin(), TBackupFormat::DatabaseNames().end()};
}

QStringList DefaultNames(TKind kind)
{
    return kind == TKind::Restore ? AccountNames() : QStringList();
}

QString MarkerPath(const QString& folder, TKind kind)
{
    return QDir(folder).absoluteFilePath(NamesOf(kind).Marker);
}

// Written atomically and on disk with the folder's entry; the system's
// reason in error when it cannot be.
bool WriteMarker(const QString& folder, TKind kind, const TMarker& marker, int* error = nullptr)
{
    try {
        WriteFileAtomically(MarkerPath(folder, kind), MarkerContent(marker), 0600, true);
    } catch (const TFileError& e) {
        if (error)
            *error = e.SystemError();
        return false;
    } catch (const std::exception&) {
        if (error)
            *error = EISDIR;
        return false;
    }
    return SyncToDisk(folder, true);
}

void RemoveNames(const QList<TReplacedFile>& files, bool staged, bool old)
{
    for (const TReplacedFile& f : files) {
        if (staged) {
            QFile::remove(f.Staged);
            QFile::remove(f.Staged + QStringLiteral("-journal"));
        }
        if (old)
            QFile::remove(f.Old);
    }
}

// What a replacement that decided nothing left (staged files, second names,
// a marker being written), or one completed but its spare names: of no use.
// Files only: something else of such a name is not the program's.
void RemoveLeftovers(const QString& folder, TKind kind)
{
    const TKindNames& names = NamesOf(kind);
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {QLatin1Char('*') + names.Staged, QLatin1Char('*') + names.Staged + QStringLiteral("-journal"),
         QLatin1Char('*') + names.Old, QLatin1Char('.') + names.Marker + QStringLiteral(".*.part")},
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries)
        if (!entry.isSymLink())
            QFile::remove(entry.absoluteFilePath());
}

void Call(const TStep& step, const QString& name)
{
    if (step)
        step(name);
}

// The steps after the renames, each done once whenever the process dies:
// the files not replaced yet are renamed over their live ones, the second
// names moved into the folder that keeps them, the damage record's entries
// of the files dropped, the marker removed (moved beside the kept files
// when it holds a report). Or, for a marker that says "rollback", the old
// files put back and everything of the replacement removed.
RestoreCommit::TFinished Complete(const QString& folder, TKind kind, const TMarker& marker, const TStep& step)
{
    RestoreCommit::TFinished finished;
    const QList<TReplacedFile> files = FilesOf(folder, marker.Names, kind);
    const QString markerPath = MarkerPath(folder, kind);
    const QString keep = marker.Keep.isEmpty() ? QString() : QDir(folder).absoluteFilePath(marker.Keep);
    for (const TReplacedFile& f : files)
        finished.Files << f.Live;
    finished.KeepFolder = keep;
    finished.Report = marker.Report;
    const auto kept = [&](const TReplacedFile& f) { return keep + QLatin1Char('/') + f.Name; };
    bool ok = true;
    bool stagedAll = true;
    for (const TReplacedFile& f : files) {
        if (marker.RollBack) {
            // Renaming a file over another name of itself changes nothing,
            // which is right for the files not replaced yet.
            if (Exists(f.Old))
                ok = RenameOver(f.Old, f.Live) && ok;
            continue;
        }
        if (!Exists(f.Staged)) {
            stagedAll = false;
            continue;
        }
        // A repair of an earlier version gave the damaged file its name in
        // the folder that keeps it, not a second name beside it.
        if (!keep.isEmpty() && !Exists(f.Old) && !Exists(kept(f)) && Exists(f.Live) && !MakeOldName(f.Live, f.Old))
            ok = false;
        else
            ok = RenameOver(f.Staged, f.Live) && ok;
    }
    if (!ok) {
        finished.Ok = false;
        if (Undoable(kind) && files.size() == 1 && !marker.RollBack && stagedAll) {
            // Nothing replaced: as it was before the repair (or the setting
            // aside), so that what the program writes into the file is not
            // lost to a later completion.
            if (QFile::remove(markerPath)) {
                SyncToDisk(folder, true);
                RemoveNames(files, true, true);
                for (const TReplacedFile& f : files)
                    if (!keep.isEmpty() && Exists(kept(f)))
                        QFile::remove(kept(f));
                if (!keep.isEmpty())
                    QDir(folder).rmdir(marker.Keep);
            }
        }
        return finished;
    }
    if (marker.RollBack) {
        // The renames are on disk before the marker goes; the old names are
        // kept until the marker's removal is on disk as well.
        SyncToDisk(folder, true);
        RemoveNames(files, true, false);
        QFile::remove(markerPath);
        SyncToDisk(folder, true);
        RemoveNames(files, false, true);
        return finished;
    }
    if (!keep.isEmpty()) {
        // The replaced files keep their bytes under their own names in the
        // folder; a name moved there before a kill is not moved again.
        if (!MakePrivatePath(keep)) {
            finished.Ok = false;
            return finished;
        }
        for (const TReplacedFile& f : files)
            if (Exists(f.Old))
                ok = RenameOver(f.Old, kept(f)) && ok;
        if (!ok) {
            finished.Ok = false;
            return finished;
        }
        SyncToDisk(keep, true);
        Call(step, QStringLiteral("kept"));
    }
    // The files the record names damaged are replaced. A record that cannot
    // be written says so in the log; the next start offers the repair of
    // the replaced file again at worst.
    for (const TReplacedFile& f : files)
        DamageRecord::Forget(f.Live);
    Call(step, QStringLiteral("forgotten"));
    SyncToDisk(folder, true);
    RemoveNames(files, true, true);
    const bool reported = !marker.Report.isEmpty() && !keep.isEmpty()
                          && RenameOver(markerPath, keep + QLatin1Char('/') + ReportName);
    if (!reported && !QFile::remove(markerPath) && Exists(markerPath)) {
        finished.Ok = false;
        return finished;
    }
    SyncToDisk(folder, true);
    if (reported)
        SyncToDisk(keep, true);
    finished.Completed = true;
    return finished;
}

} // namespace

namespace RestoreCommit {

QString MarkerName(TKind kind)
{
    return NamesOf(kind).Marker;
}

QString StagedName(const QString& liveFile, TKind kind)
{
    return liveFile + NamesOf(kind).Staged;
}

bool ValidKeepName(const QString& name)
{
    return !name.isEmpty() && name.size() <= 200 && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && !name.contains(QLatin1Char('\n'));
}

bool Pending(const QString& dataFolder)
{
    for (const TKind kind : {TKind::Restore, TKind::Repair, TKind::SetAside})
        if (Exists(MarkerPath(dataFolder, kind)))
            return true;
    return false;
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
    // Whether SQLite would play the journal back: it exists and its first
    // byte is not zero. A writer killed before it synced its journal leaves
    // one whose header is still zeros; SQLite ignores such a journal for
    // good (and leaves it where it is), so it says nothing about a writer.
    const auto hotJournal = [](const QString& journal) {
        QFile file(journal);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        char first = 0;
        return file.read(&first, 1) == 1 && first != 0;
    };
    const auto hot = [&] {
        return hotJournal(path + QStringLiteral("-journal")) || QFileInfo(path + QStringLiteral("-wal")).size() > 0;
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

TRestoreResult Replace(const QString& folder, const TReplacement& replacement, const std::function<void(const QString&)>& step,
                       QString& failureReason, int* systemError)
{
    if (!replacement.KeepName.isEmpty() && !ValidKeepName(replacement.KeepName))
        throw std::logic_error("The folder for the replaced files must be a plain name");
    if (!replacement.Report.isEmpty() && replacement.KeepName.isEmpty())
        throw std::logic_error("A report is kept beside the replaced files");
    for (const QString& name : replacement.Names)
        if (!ValidKeepName(name))
            throw std::logic_error("The files replaced must be plain names");
    const TKind kind = replacement.Kind;
    const QList<TReplacedFile> files = FilesOf(folder, replacement.Names, kind);
    const auto failed = [&](const QString& what, int error) {
        failureReason = what;
        if (systemError)
            *systemError = error;
        return rrCopyFileFailure;
    };
    const auto discard = [&](const QString& what, int error) {
        RemoveNames(files, true, true);
        return failed(what, error);
    };
    const auto errorText = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };

    for (const TReplacedFile& f : files)
        if (!Exists(f.Staged))
            return discard(QStringLiteral("\"%1\" is not staged").arg(f.Staged), ENOENT);
    for (const TReplacedFile& f : files) {
        QFile::remove(f.Old);
        if (Exists(f.Live) && !MakeOldName(f.Live, f.Old)) {
            const int error = errno;
            return discard(QStringLiteral("Cannot keep \"%1\" as \"%2\": %3").arg(f.Live, f.Old, errorText(error)), error);
        }
    }
    TMarker marker{false, kind, replacement.Names, replacement.KeepName, replacement.Report};
    int error = 0;
    if (!SyncToDisk(folder, true))
        return discard(QStringLiteral("Cannot write \"%1\" to disk").arg(folder), errno);
    try {
        Call(step, QStringLiteral("deciding"));
    } catch (...) {
        RemoveNames(files, true, true);
        throw;
    }
    if (!WriteMarker(folder, kind, marker, &error)) {
        error = error != 0 ? error : errno;
        return discard(QStringLiteral("Cannot write \"%1\": %2").arg(MarkerPath(folder, kind), errorText(error)), error);
    }

    // From here a process that dies is rolled forward by the next start,
    // and a rename or hook that fails puts the old files back (or, where
    // even the marker cannot be changed, rolls forward): the files are
    // never left half old, half new.
    const auto rollBack = [&] {
        TMarker back = marker;
        back.RollBack = true;
        if (WriteMarker(folder, kind, back))
            return Complete(folder, kind, back, {}).Ok ? QStringLiteral("the old files were put back")
                                                       : QStringLiteral("the old files are put back at the next start");
        return Complete(folder, kind, marker, {}).Ok ? QStringLiteral("the new files were put in place after all")
                                                     : QStringLiteral("the replacement is completed at the next start");
    };
    try {
        Call(step, QStringLiteral("committed"));
        for (const TReplacedFile& f : files) {
            Call(step, QStringLiteral("replacing ") + f.Name);
            if (!RenameOver(f.Staged, f.Live)) {
                const int renameError = errno;
                return failed(QStringLiteral("Cannot replace \"%1\": %2; %3").arg(f.Live, errorText(renameError), rollBack()),
                              renameError);
            }
            Call(step, QStringLiteral("replaced ") + f.Name);
        }
    } catch (...) {
        rollBack();
        throw;
    }
    // Replaced: what is left (the kept files, the record, the marker) is
    // completed by the next start when it cannot be now.
    Complete(folder, kind, marker, step);
    Call(step, QStringLiteral("finished"));
    return rrSuccess;
}

TFinished FinishInterrupted(const QString& folder, TKind kind)
{
    const QString marker = MarkerPath(folder, kind);
    if (!Exists(marker)) {
        // Nothing was decided (the live files are the old ones), or all was
        // done but the spare names: either way they are of no use.
        RemoveLeftovers(folder, kind);
        return {};
    }
    const std::optional<TMarker> read = ReadMarker(marker, DefaultNames(kind));
    if (!read) {
        QFile::remove(marker);
        RemoveLeftovers(folder, kind);
        return {};
    }
    TFinished finished = Complete(folder, kind, *read, {});
    if (finished.Ok)
        RemoveLeftovers(folder, kind);
    return finished;
}

QList<TUnseenReport> UnseenReports(const QString& folder, TKind kind)
{
    QList<TUnseenReport> reports;
    const QDir dir(folder);
    for (const QFileInfo& keep : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        if (keep.isSymLink())
            continue;
        const QString path = keep.absoluteFilePath() + QLatin1Char('/') + ReportName;
        if (!QFileInfo(path).isFile())
            continue;
        const std::optional<TMarker> marker = ReadMarker(path, {});
        if (!marker || marker->Report.isEmpty() || marker->Kind != kind)
            continue;
        TUnseenReport report;
        report.Kind = kind;
        report.KeepFolder = keep.absoluteFilePath();
        for (const QString& name : marker->Names)
            report.Files << dir.absoluteFilePath(name);
        report.Report = marker->Report;
        reports << report;
    }
    return reports;
}

void Seen(const QString& keepFolder)
{
    QFile::remove(QDir(keepFolder).absoluteFilePath(ReportName));
}

TRestoreResult ReplaceLiveFiles(const QString& liveFolder, const QString& restoredFolder, const QString& keepName,
                                const std::function<void(const QString&)>& step, QString& failureReason)
{
    TReplacement replacement;
    replacement.Kind = TKind::Restore;
    replacement.Names = AccountNames();
    replacement.KeepName = keepName;
    const QList<TReplacedFile> files = FilesOf(liveFolder, replacement.Names, TKind::Restore);
    const QString newPrefix = QDir(restoredFolder).absolutePath() + QLatin1Char('/');
    const auto discard = [&](const QString& what) {
        RemoveNames(files, true, true);
        failureReason = what;
        return rrCopyFileFailure;
    };
    for (const TReplacedFile& f : files) {
        QFile::remove(f.Staged);
        if (!MoveFile(newPrefix + f.Name, f.Staged))
            return discard(QStringLiteral("Cannot copy the restored %1 to \"%2\": %3")
                               .arg(f.Name, f.Staged, QString::fromLocal8Bit(std::strerror(errno))));
        QFile::setPermissions(f.Staged, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!SyncToDisk(f.Staged, false))
            return discard(QStringLiteral("Cannot write \"%1\" to disk").arg(f.Staged));
    }
    Call(step, QStringLiteral("staged"));
    return Replace(liveFolder, replacement, step, failureReason);
}

bool FinishInterruptedRestore(const QString& dataFolder)
{
    return FinishInterrupted(dataFolder, TKind::Restore).Ok;
}

} // namespace RestoreCommit
