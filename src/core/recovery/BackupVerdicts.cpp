/*
 * Remembers for each backup file and account whether the check passed, and gives that answer again
 * only while the file's stat data is unchanged. Known and Record both take a fresh stamp of the
 * file and read the whole list through Load; nothing is held in memory between calls. Record
 * changes that list and writes it back whole through Save, so two calls must not overlap.
 */
#include "core/recovery/BackupVerdicts.h"

#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <optional>

#include <sys/stat.h>

namespace {

const QString VerdictEntryPrefix = QStringLiteral("Backup");

// What tells the file as it was checked from the same file changed since:
// its size and modification time, which a copy may keep (cp -p, a tool
// that sets the time back), and what changes on any write, rename over it
// or restore of its time: its inode and its change time.
struct TStamp {
    // No regular file has size -1, so a stamp left at its defaults equals none that StampOf
    // returns.
    qint64 Size = -1;
    qint64 Modified = 0;
    qint64 Inode = 0;
    qint64 Changed = 0;
    bool operator==(const TStamp&) const = default;
};

struct TVerdict {
    QString File;
    TStamp Stamp;
    bool Cloud = false;
    bool Sound = false;
};

// The path is tidied as text only: symbolic links are not resolved, so a file reached by two paths
// has a verdict for each.
QString Absolute(const QString& file)
{
    return QDir::cleanPath(QFileInfo(file).absoluteFilePath());
}

// The file's stamp (times in nanoseconds); nothing when it is gone.
std::optional<TStamp> StampOf(const QString& file)
{
    struct stat st = {};
    // stat follows a symbolic link, so the stamp is the target's. A folder or device counts as
    // gone.
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    TStamp stamp;
    stamp.Size = qint64(st.st_size);
    // 5 s and 20 ns become 5000000020, so two writes within one second can still differ.
    stamp.Modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.Inode = qint64(st.st_ino);
    stamp.Changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

QList<TVerdict> Load()
{
    QList<TVerdict> verdicts;
    if (!QFileInfo::exists(BackupVerdicts::FileName()))
        return verdicts;
    const TIniFile ini(BackupVerdicts::FileName());
    for (const QString& section : ini.ReadSections()) {
        if (verdicts.size() >= BackupVerdicts::MaxEntries)
            break;
        if (!section.startsWith(VerdictEntryPrefix))
            continue;
        TVerdict v;
        v.File = ini.ReadString(section, QStringLiteral("File"), {});
        // A verdict kept without the inode and change time (by an earlier
        // version) stamps no file: it is checked again.
        v.Stamp.Size = ini.ReadString(section, QStringLiteral("Size"), QStringLiteral("-1")).toLongLong();
        // toLongLong gives 0 for text that is no number, so a garbled value costs a new check
        // instead of failing the load.
        v.Stamp.Modified = ini.ReadString(section, QStringLiteral("Modified"), QStringLiteral("0")).toLongLong();
        v.Stamp.Inode = ini.ReadString(section, QStringLiteral("Inode"), QStringLiteral("0")).toLongLong();
        v.Stamp.Changed = ini.ReadString(section, QStringLiteral("Changed"), QStringLiteral("0")).toLongLong();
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
    ini.Clear();
    ini.SetPrivate(true);
    for (int i = 0; i < verdicts.size(); ++i) {
        const TVerdict& v = verdicts.at(i);
        // Numbered by place in the list, so a backup's section can change at each write; the File
        // value identifies it.
        const QString section = VerdictEntryPrefix + QString::number(i + 1);
        ini.WriteString(section, QStringLiteral("File"), v.File);
        ini.WriteString(section, QStringLiteral("Size"), QString::number(v.Stamp.Size));
        ini.WriteString(section, QStringLiteral("Modified"), QString::number(v.Stamp.Modified));
        ini.WriteString(section, QStringLiteral("Inode"), QString::number(v.Stamp.Inode));
        ini.WriteString(section, QStringLiteral("Changed"), QString::number(v.Stamp.Changed));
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

// An empty result means the file must be checked, while false means it failed, so test for a value
// first. A verdict for the other account does not count.
std::optional<bool> Known(const QString& backupFile, bool cloudAccount)
{
    const std::optional<TStamp> stamp = StampOf(backupFile);
    if (!stamp)
        return std::nullopt;
    const QString file = Absolute(backupFile);
    for (const TVerdict& v : Load())
        if (v.File == file && v.Stamp == *stamp && v.Cloud == cloudAccount)
            return v.Sound;
    return std::nullopt;
}

// The stamp is taken here, not when the check ran: call this straight after the check, while the
// file is still the one checked.
void Record(const QString& backupFile, bool cloudAccount, bool sound)
{
    TVerdict added;
    added.File = Absolute(backupFile);
    added.Cloud = cloudAccount;
    added.Sound = sound;
    const std::optional<TStamp> stamp = StampOf(backupFile);
    if (!stamp)
        return;
    added.Stamp = *stamp;
    QList<TVerdict> verdicts = Load();
    // The file's older verdict for this account goes whatever its stamp; the one for the other
    // account stays.
    verdicts.removeIf([&](const TVerdict& v) {
        return (v.File == added.File && v.Cloud == added.Cloud) || !StampOf(v.File);
    });
    verdicts << added;
    // New verdicts are appended, so the front is dropped first: 256 kept and one added make 257,
    // and one goes.
    while (verdicts.size() > MaxEntries)
        verdicts.removeFirst();
    // A failed write only means a later check is repeated. Were it raised, AutoBackDatabase would
    // stop before it rotates the old backups.
    try {
        Save(verdicts);
    } catch (const std::exception& e) {
        TDataMgrCenter::WriteLog(QStringLiteral("The verdicts of the backup checks cannot be written: ")
                                 + QString::fromUtf8(e.what()));
    }
}

} // namespace BackupVerdicts
