#include "core/recovery/RestoreCommit.h"

#include "core/recovery/DamageRecord.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/FileError.h"
#include "core/FileTools.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "platform/Clock.h"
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
// line "file <name>" for each file replaced, a line "report" when the
// caller gave a report, a line "list <name>" when it gave a list for the
// folder that keeps the files. Nothing else: a marker is a few hundred
// bytes however much the report tells. The report and the list wait
// beside it ("Repair.commit-report", "Repair.commit-list"), written before
// it, until the completion moves them into the folder that keeps the
// replaced files. A marker of an earlier version held its report itself,
// after an empty line; a restore's had no "file" lines (the account's three
// files); a repair's was a JSON object.
//
// The report in the folder that keeps the files (".unseen-report") is
// written the same way: the marker's lines, an empty line and the report's
// bytes; "kind notice" for what the start tells of a marker it could not
// read (KeepUnreadable).
const QByteArray LineCommit = QByteArrayLiteral("commit");
const QByteArray LineRollback = QByteArrayLiteral("rollback");
const QByteArray LineSetAside = QByteArrayLiteral("kind set-aside");
const QByteArray LineNotice = QByteArrayLiteral("kind notice");
const QByteArray LineKeep = QByteArrayLiteral("keep ");
const QByteArray LineFile = QByteArrayLiteral("file ");
const QByteArray LineReport = QByteArrayLiteral("report");
const QByteArray LineList = QByteArrayLiteral("list ");
// The report of a completed replacement, in the folder that keeps its
// files, until it was seen.
const QString ReportName = QStringLiteral(".unseen-report");
// What is read of a marker (one of an earlier version holds its report) or
// of a report; a file longer than that is not the program's.
constexpr qint64 MaxReadBytes = qint64(1) << 30;

struct TMarker {
    bool RollBack = false;
    // A repair's or a restore's marker names no kind.
    TKind Kind = TKind::Repair;
    QStringList Names;
    QString Keep;
    // The report waits beside the marker.
    bool ReportApart = false;
    // The list's name in the folder that keeps the files.
    QString ListName;
    // A notice of the start (in the folder that keeps the files only).
    bool Notice = false;
    // A marker of an earlier version, or a report in the folder that keeps
    // the files: the report's bytes.
    QByteArray Report;
};

QByteArray MarkerContent(const TMarker& marker)
{
    QByteArray content = marker.RollBack ? LineRollback : LineCommit;
    content += '\n';
    if (marker.Kind == TKind::SetAside)
        content += LineSetAside + '\n';
    if (marker.Notice)
        content += LineNotice + '\n';
    if (!marker.Keep.isEmpty())
        content += LineKeep + marker.Keep.toUtf8() + '\n';
    for (const QString& name : marker.Names)
        content += LineFile + name.toUtf8() + '\n';
    if (marker.ReportApart)
        content += LineReport + '\n';
    if (!marker.ListName.isEmpty())
        content += LineList + marker.ListName.toUtf8() + '\n';
    if (!marker.Report.isEmpty())
        content += '\n' + marker.Report;
    return content;
}

// The marker's content; nullopt when it is not one the program wrote (a
// marker of an earlier version that does not read whole, bytes that are no
// marker). defaultNames: the files of a marker that names none.
std::optional<TMarker> ParseMarker(const QByteArray& content, const QStringList& defaultNames)
{
    TMarker marker;
    if (content.startsWith('{')) {
        // A repair's marker of an earlier version: its file, the folder it
        // keeps the damaged file in, and its report, whose fields these are.
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(content, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        const QJsonObject object = document.object();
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
    if (lines.first() != LineCommit && lines.first() != LineRollback)
        return std::nullopt;
    marker.RollBack = lines.first() == LineRollback;
    for (const QByteArray& line : lines) {
        if (line == LineSetAside) {
            marker.Kind = TKind::SetAside;
        } else if (line == LineNotice) {
            marker.Notice = true;
        } else if (line == LineReport) {
            marker.ReportApart = true;
        } else if (line.startsWith(LineKeep)) {
            marker.Keep = QString::fromUtf8(line.mid(LineKeep.size()));
        } else if (line.startsWith(LineList)) {
            marker.ListName = QString::fromUtf8(line.mid(LineList.size()));
        } else if (line.startsWith(LineFile)) {
            const QString name = QString::fromUtf8(line.mid(LineFile.size()));
            if (RestoreCommit::ValidKeepName(name) && !marker.Names.contains(name))
                marker.Names << name;
        }
    }
    if (!RestoreCommit::ValidKeepName(marker.Keep))
        marker.Keep.clear();
    if (!RestoreCommit::ValidKeepName(marker.ListName))
        marker.ListName.clear();
    if (marker.Names.isEmpty())
        marker.Names = defaultNames;
    return marker;
}

// nullopt as well when the file cannot be read or is longer than any the
// program writes.
std::optional<TMarker> ReadMarker(const QString& path, const QStringList& defaultNames)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxReadBytes)
        return std::nullopt;
    const QByteArray content = file.readAll();
    if (content.size() != file.size())
        return std::nullopt;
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

// The report and the list of a replacement, waiting beside its marker.
QString StagedReportPath(const QString& folder, TKind kind)
{
    return MarkerPath(folder, kind) + QStringLiteral("-report");
}

QString StagedListPath(const QString& folder, TKind kind)
{
    return MarkerPath(folder, kind) + QStringLiteral("-list");
}

void RemoveStagedTexts(const QString& folder, TKind kind)
{
    QFile::remove(StagedReportPath(folder, kind));
    QFile::remove(StagedListPath(folder, kind));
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
         QLatin1Char('*') + names.Old, names.Marker + QStringLiteral("-report"), names.Marker + QStringLiteral("-list"),
         QLatin1Char('.') + names.Marker + QStringLiteral("*.part")},
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries)
        if (!entry.isSymLink())
            QFile::remove(entry.absoluteFilePath());
}

// A new folder's name in folder: the prefix and the time, with "_2",
// "_3" ... when taken.
QString NewFolderName(const QString& folder, const QString& prefix, const QDateTime& now)
{
    const QString base = prefix + now.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
    QString name = base;
    for (int n = 2; Exists(QDir(folder).absoluteFilePath(name)); ++n)
        name = base + QStringLiteral("_%1").arg(n);
    return name;
}

// A marker that does not read says nothing of how far its replacement came,
// so nothing of the replacement is removed: the files it left beside the
// live ones (the staged files, the second names, its report and list) and
// then the marker itself go, byte for byte, into a new folder
// "Unfinished_<time>", with a notice that the start tells (UnseenNotices).
// The live files stay as they are; a damaged one is still in the damage
// record, so the next start offers it again. Ok once nothing is left to
// finish.
RestoreCommit::TFinished KeepUnreadable(const QString& folder, TKind kind)
{
    RestoreCommit::TFinished finished;
    finished.Ok = false;
    const TKindNames& names = NamesOf(kind);
    const QDir dir(folder);
    QStringList left;
    for (const QFileInfo& entry :
         dir.entryInfoList({QLatin1Char('*') + names.Staged, QLatin1Char('*') + names.Staged + QStringLiteral("-journal"),
                            QLatin1Char('*') + names.Old, names.Marker + QStringLiteral("-report"),
                            names.Marker + QStringLiteral("-list")},
                           QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (!entry.isSymLink())
            left << entry.fileName();
    const QString keepName = NewFolderName(folder, QStringLiteral("Unfinished_"), Platform::Clock().Now());
    const QString keep = dir.absoluteFilePath(keepName);
    finished.KeepFolder = keep;
    if (!MakePrivatePath(keep))
        return finished;
    QStringList shown;
    for (const QString& name : left)
        shown << QStringLiteral("“%1”").arg(name);
    TMarker notice;
    notice.Kind = kind;
    notice.Notice = true;
    notice.Keep = keepName;
    notice.Report = FormatResString(LanguageCtr_DataMgr::sdxCommitUnreadable,
                                    {QDir::toNativeSeparators(dir.absolutePath()), names.Marker,
                                     shown.join(LoadResString(LanguageCtr_DataMgr::sdxRepairValueSeparator)),
                                     QDir::toNativeSeparators(keep)})
                        .toUtf8();
    try {
        WriteFileAtomically(keep + QLatin1Char('/') + ReportName, MarkerContent(notice), 0600, true);
    } catch (const std::exception&) {
        return finished;
    }
    bool ok = true;
    for (const QString& name : left)
        ok = RenameOver(dir.absoluteFilePath(name), keep + QLatin1Char('/') + name) && ok;
    SyncToDisk(keep, true);
    ok = ok && RenameOver(MarkerPath(folder, kind), keep + QLatin1Char('/') + names.Marker);
    SyncToDisk(keep, true);
    SyncToDisk(folder, true);
    finished.Ok = ok;
    return finished;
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
                RemoveStagedTexts(folder, kind);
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
        RemoveStagedTexts(folder, kind);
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
    // The report and the list join the kept files (moved there already when
    // a kill came after it); the marker goes last. A marker of an earlier
    // version, which holds its report, is the report.
    const QString keptReport = keep + QLatin1Char('/') + ReportName;
    if (!keep.isEmpty()) {
        const QString stagedList = StagedListPath(folder, kind);
        if (!marker.ListName.isEmpty() && Exists(stagedList))
            ok = RenameOver(stagedList, keep + QLatin1Char('/') + marker.ListName);
        const QString stagedReport = StagedReportPath(folder, kind);
        if (marker.ReportApart && Exists(stagedReport))
            ok = RenameOver(stagedReport, keptReport) && ok;
        if (!ok) {
            finished.Ok = false;
            return finished;
        }
        if (marker.ReportApart || !marker.ListName.isEmpty())
            SyncToDisk(keep, true);
    }
    RemoveStagedTexts(folder, kind);
    const bool reported = !marker.ReportApart && !marker.Report.isEmpty() && !keep.isEmpty()
                          && RenameOver(markerPath, keptReport);
    if (!reported && !QFile::remove(markerPath) && Exists(markerPath)) {
        finished.Ok = false;
        return finished;
    }
    SyncToDisk(folder, true);
    if (reported)
        SyncToDisk(keep, true);
    if (marker.ReportApart) {
        const std::optional<TMarker> kept = ReadMarker(keptReport, {});
        finished.Report = kept ? kept->Report : QByteArray();
    }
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

QString KeepFolderName(const QString& dataFolder, const QDateTime& now, TKind kind)
{
    return NewFolderName(dataFolder, kind == TKind::Restore ? QStringLiteral("Replaced_") : QStringLiteral("Damaged_"), now);
}

TRestoreResult Replace(const QString& folder, const TReplacement& replacement, const std::function<void(const QString&)>& step,
                       QString& failureReason, int* systemError)
{
    if (!replacement.KeepName.isEmpty() && !ValidKeepName(replacement.KeepName))
        throw std::logic_error("The folder for the replaced files must be a plain name");
    if ((!replacement.Report.isEmpty() || !replacement.ListName.isEmpty()) && replacement.KeepName.isEmpty())
        throw std::logic_error("A report is kept beside the replaced files");
    if (!replacement.ListName.isEmpty() && (!ValidKeepName(replacement.ListName) || replacement.Names.contains(replacement.ListName)
                                            || replacement.ListName == ReportName))
        throw std::logic_error("The list is a plain name of its own");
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
        RemoveStagedTexts(folder, kind);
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
    TMarker marker;
    marker.Kind = kind;
    marker.Names = replacement.Names;
    marker.Keep = replacement.KeepName;
    marker.ReportApart = !replacement.Report.isEmpty();
    marker.ListName = replacement.ListName;
    // The report and the list wait beside the marker, whole on disk before
    // it: the report as the folder that keeps the files holds it.
    try {
        if (marker.ReportApart) {
            TMarker report = marker;
            report.ReportApart = false;
            report.ListName.clear();
            report.Report = replacement.Report;
            WriteFileAtomically(StagedReportPath(folder, kind), MarkerContent(report), 0600, true);
        }
        if (!marker.ListName.isEmpty())
            WriteFileAtomically(StagedListPath(folder, kind), replacement.List, 0600, true);
    } catch (const TFileError& e) {
        return discard(QString::fromUtf8(e.what()), e.SystemError());
    } catch (const std::exception& e) {
        return discard(QString::fromUtf8(e.what()), EISDIR);
    }
    int error = 0;
    if (!SyncToDisk(folder, true))
        return discard(QStringLiteral("Cannot write \"%1\" to disk").arg(folder), errno);
    try {
        Call(step, QStringLiteral("deciding"));
    } catch (...) {
        RemoveNames(files, true, true);
        RemoveStagedTexts(folder, kind);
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
    if (!read)
        return KeepUnreadable(folder, kind);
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
        if (!marker || marker->Report.isEmpty() || marker->Notice || marker->Kind != kind)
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

QList<TUnseenReport> UnseenNotices(const QString& folder)
{
    QList<TUnseenReport> notices;
    const QDir dir(folder);
    for (const QFileInfo& keep : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        const QString path = keep.absoluteFilePath() + QLatin1Char('/') + ReportName;
        if (keep.isSymLink() || !QFileInfo(path).isFile())
            continue;
        const std::optional<TMarker> marker = ReadMarker(path, {});
        if (!marker || marker->Report.isEmpty() || !marker->Notice)
            continue;
        TUnseenReport notice;
        notice.Kind = marker->Kind;
        notice.KeepFolder = keep.absoluteFilePath();
        notice.Report = marker->Report;
        notices << notice;
    }
    return notices;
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
