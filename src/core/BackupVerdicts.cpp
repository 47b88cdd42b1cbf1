/*
 * Remembers in an ini file whether a backup was found sound, so that an unchanged file need not be
 * checked again. A verdict is keyed by absolute path and account kind, and holds only while the
 * file's size and modification time stay the same. No list is kept in memory: each query loads the
 * file, and each new verdict loads it, changes the list and writes it back whole.
 */
#include "core/BackupVerdicts.h"

#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <sys/stat.h>

namespace {

const QString EntryPrefix = QStringLiteral("Backup");

struct TVerdict {
    QString File;
    // No real file has this size, so an entry stored without one never matches.
    qint64 Size = -1;
    qint64 Modified = 0;
    bool Cloud = false;
    bool Sound = false;
};

QString Absolute(const QString& file)
{
    // Makes the path comparable as text: "a/../b.zip" and "b.zip" give the same name. Links are
    // not resolved, so a file reached through a link has an entry of its own.
    return QDir::cleanPath(QFileInfo(file).absoluteFilePath());
}

// The file's size and modification time (nanoseconds); false when it is gone.
bool Stamp(const QString& file, qint64& size, qint64& modified)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = qint64(st.st_size);
    // The cast comes before the multiplication so that the product is computed in 64 bits; 2 s and
    // 5 ns give 2000000005.
    modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

QList<TVerdict> Load()
{
    QList<TVerdict> verdicts;
    if (!QFileInfo::exists(BackupVerdicts::FileName()))
        return verdicts;
    const TIniFile ini(BackupVerdicts::FileName());
    for (const QString& section : ini.ReadSections()) {
        // The limit holds for reading too, so an overlong file cannot make the list grow past it.
        if (verdicts.size() >= BackupVerdicts::MaxEntries)
            break;
        if (!section.startsWith(EntryPrefix))
            continue;
        TVerdict v;
        v.File = ini.ReadString(section, QStringLiteral("File"), {});
        v.Size = ini.ReadString(section, QStringLiteral("Size"), QStringLiteral("-1")).toLongLong();
        v.Modified = ini.ReadString(section, QStringLiteral("Modified"), QStringLiteral("0")).toLongLong();
        v.Cloud = ini.ReadBool(section, QStringLiteral("CloudAccount"), false);
        v.Sound = ini.ReadBool(section, QStringLiteral("Sound"), false);
        if (!v.File.isEmpty())
            verdicts << v;
    }
    return verdicts;
}

void Save(const QList<TVerdict>& verdicts)
{
    TIniFile ini(BackupVerdicts::FileName());
    // The old sections go first; otherwise a list that shrank from five entries to three would
    // leave Backup4 and Backup5 behind.
    ini.Clear();
    ini.SetPrivate(true);
    for (int i = 0; i < verdicts.size(); ++i) {
        const TVerdict& v = verdicts.at(i);
        const QString section = EntryPrefix + QString::number(i + 1);
        ini.WriteString(section, QStringLiteral("File"), v.File);
        ini.WriteString(section, QStringLiteral("Size"), QString::number(v.Size));
        ini.WriteString(section, QStringLiteral("Modified"), QString::number(v.Modified));
        ini.WriteBool(section, QStringLiteral("CloudAccount"), v.Cloud);
        ini.WriteBool(section, QStringLiteral("Sound"), v.Sound);
    }
    ini.UpdateFile();
}

} // namespace

namespace BackupVerdicts {

QString FileName()
{
    return GetAppDir() + QStringLiteral("Config/BackupChecks.ini");
}

std::optional<bool> Known(const QString& backupFile, bool cloudAccount)
{
    qint64 size = 0;
    qint64 modified = 0;
    // A file that is gone or is not a regular file has no verdict, even if an entry for it is
    // still stored.
    if (!Stamp(backupFile, size, modified))
        return std::nullopt;
    const QString file = Absolute(backupFile);
    for (const TVerdict& v : Load())
        if (v.File == file && v.Size == size && v.Modified == modified && v.Cloud == cloudAccount)
            return v.Sound;
    return std::nullopt;
}

void Record(const QString& backupFile, bool cloudAccount, bool sound)
{
    TVerdict added;
    added.File = Absolute(backupFile);
    added.Cloud = cloudAccount;
    added.Sound = sound;
    if (!Stamp(backupFile, added.Size, added.Modified))
        return;
    QList<TVerdict> verdicts = Load();
    // Removes the earlier verdict for the same file and account kind, and entries whose files no
    // longer exist. The stamp values are discarded here; only the success of the call counts.
    verdicts.removeIf([&](const TVerdict& v) {
        qint64 size = 0;
        qint64 modified = 0;
        return (v.File == added.File && v.Cloud == added.Cloud) || !Stamp(v.File, size, modified);
    });
    verdicts << added;
    // New verdicts go to the end, so the front holds the one recorded longest ago. Recording a
    // file again moves it to the end.
    while (verdicts.size() > MaxEntries)
        verdicts.removeFirst();
    // A verdict that cannot be written costs only a repeated check later, so the failure is logged
    // and not passed to the caller.
    try {
        Save(verdicts);
    } catch (const std::exception& e) {
        TDataMgrCenter::WriteLog(QStringLiteral("The verdicts of the backup checks cannot be written: ")
                                 + QString::fromUtf8(e.what()));
    }
}

} // namespace BackupVerdicts
