/*
 * Keeps the list of damaged databases in an ini file that outlives the run. Each change loads the
 * whole list through Entries, alters it and writes it back through SaveLogged; no copy stays in
 * memory. Paths are absolute in memory and, inside the program folder, relative on disk, with
 * StoredPath and ResolvedPath converting between the two. TRecordReading notes at its start
 * whether damage was already met, and at its end passes its record to AddFirstDamage if the damage
 * came in between.
 */
#include "core/recovery/DamageRecord.h"

#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/IniFile.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QFileInfo>

#include <iterator>

namespace {

const QString DamageEntryPrefix = QStringLiteral("Damage");
// More entries than any real run leaves; a file with more is taken as far
// as this.
constexpr int MaxEntries = 64;

// Indexed by TRecordKind, so the order must follow the enum. The names are also what the file
// holds: after a renaming, entries already written would read as None.
const char* const KindNames[] = {"", "Knowledge", "Diary", "Contact", "Dream"};
// Where it was met; a run's end, the first, is not written (the record's
// older entries have none).
const char* const MetNames[] = {"", "Start", "Backup"};

QString KindName(TRecordKind kind)
{
    return QString::fromLatin1(KindNames[static_cast<int>(kind)]);
}

// The search starts at 1 because the empty name at 0 stands for no record. An unknown name gives
// None, which leaves the entry as damage of the file alone.
TRecordKind KindOf(const QString& name)
{
    for (int kind = 1; kind < int(std::size(KindNames)); ++kind)
        if (name == QLatin1String(KindNames[kind]))
            return static_cast<TRecordKind>(kind);
    return TRecordKind::None;
}

// A missing or unknown name reads as Run, which matches Save leaving Met out for a run.
TDamageMet MetOf(const QString& name)
{
    for (int met = 1; met < int(std::size(MetNames)); ++met)
        if (name == QLatin1String(MetNames[met]))
            return static_cast<TDamageMet>(met);
    return TDamageMet::Run;
}

// Files of the program folder are kept by their path in it, so that the
// record follows a folder that is moved.
QString StoredPath(const QString& file)
{
    const QString absolute = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    // The closing slash keeps a folder with a longer name apart: with "/opt/app",
    // "/opt/app/Data/Task.db" is stored as "Data/Task.db", but "/opt/app2/Task.db" stays absolute.
    const QString folder = QDir::cleanPath(GetAppDir()) + QLatin1Char('/');
    return absolute.startsWith(folder) ? absolute.mid(folder.size()) : absolute;
}

// absoluteFilePath leaves a path that is already absolute as it is, so both forms StoredPath
// writes are read back here.
QString ResolvedPath(const QString& stored)
{
    return QDir::cleanPath(QDir(GetAppDir()).absoluteFilePath(stored));
}

// Met, Subject and Told are not compared, so a newer entry replaces an older one that differs only
// in these. Without a record, the file alone decides.
bool SameRecord(const TDamageEntry& a, const TDamageEntry& b)
{
    return a.File == b.File && a.Kind == b.Kind && (a.Kind == TRecordKind::None || (a.CloudAccount == b.CloudAccount && a.Key == b.Key));
}

void Save(const QList<TDamageEntry>& entries)
{
    TIniFile ini(DamageRecord::FileName());
    ini.Clear();
    ini.SetPrivate(true);
    for (int i = 0; i < entries.size(); ++i) {
        const TDamageEntry& e = entries.at(i);
        const QString section = DamageEntryPrefix + QString::number(i + 1);
        ini.WriteString(section, QStringLiteral("File"), StoredPath(e.File));
        if (e.Met != TDamageMet::Run)
            ini.WriteString(section, QStringLiteral("Met"), QString::fromLatin1(MetNames[static_cast<int>(e.Met)]));
        if (e.Kind != TRecordKind::None) {
            ini.WriteString(section, QStringLiteral("Kind"), KindName(e.Kind));
            ini.WriteBool(section, QStringLiteral("CloudAccount"), e.CloudAccount);
            ini.WriteString(section, QStringLiteral("Key"), e.Key);
            ini.WriteString(section, QStringLiteral("Subject"), e.Subject);
        }
        ini.WriteBool(section, QStringLiteral("Told"), e.Told);
    }
    // An empty record is kept as no file at all, which lets Contains and Forget answer from one
    // existence test.
    if (entries.isEmpty()) {
        QFile::remove(DamageRecord::FileName());
        return;
    }
    ini.UpdateFile();
}

// Turns a failed write into a log line and false, so that noting the damage does not itself raise
// an error on top of it.
bool SaveLogged(const QList<TDamageEntry>& entries)
{
    try {
        Save(entries);
        return true;
    } catch (const std::exception& e) {
        TDataMgrCenter::WriteLog(QStringLiteral("The damage record cannot be written: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace

namespace DamageRecord {

QString FileName()
{
    return GetAppDir() + QStringLiteral("Config/Damage.ini");
}

QList<TDamageEntry> Entries()
{
    QList<TDamageEntry> entries;
    if (!QFileInfo::exists(FileName()))
        return entries;
    const TIniFile ini(FileName());
    for (const QString& section : ini.ReadSections()) {
        if (entries.size() >= MaxEntries)
            break;
        if (!section.startsWith(DamageEntryPrefix))
            continue;
        TDamageEntry e;
        const QString file = ini.ReadString(section, QStringLiteral("File"), {});
        if (file.isEmpty())
            continue;
        e.File = ResolvedPath(file);
        e.Met = MetOf(ini.ReadString(section, QStringLiteral("Met"), {}));
        e.Kind = KindOf(ini.ReadString(section, QStringLiteral("Kind"), {}));
        if (e.Kind != TRecordKind::None) {
            e.CloudAccount = ini.ReadBool(section, QStringLiteral("CloudAccount"), false);
            e.Key = ini.ReadString(section, QStringLiteral("Key"), {});
            e.Subject = ini.ReadString(section, QStringLiteral("Subject"), {});
            // A kind without a key points to no record. The entry is kept, but only as damage of
            // the file.
            if (e.Key.isEmpty())
                e.Kind = TRecordKind::None;
        }
        // A missing value reads as untold: the user is told once more rather than not at all.
        e.Told = ini.ReadBool(section, QStringLiteral("Told"), false);
        entries << e;
    }
    return entries;
}

bool Add(const TDamageEntry& entry)
{
    TDamageEntry added = entry;
    added.File = QDir::cleanPath(QFileInfo(entry.File).absoluteFilePath());
    // Damage met again is told again, even when the entry it replaces was already told.
    added.Told = false;
    QList<TDamageEntry> entries = Entries();
    // An untold entry of this file, with or without a record, already brings the file to the
    // user's notice, so this counts as success. Once it is told, a new entry is added.
    if (added.Kind == TRecordKind::None) {
        for (const TDamageEntry& e : entries)
            if (e.File == added.File && !e.Told)
                return true;
    }
    entries.removeIf([&](const TDamageEntry& e) { return SameRecord(e, added); });
    entries << added;
    while (entries.size() > MaxEntries)
        entries.removeFirst();
    return SaveLogged(entries);
}

bool AddFile(const QString& file, TDamageMet met)
{
    TDamageEntry entry;
    entry.File = file;
    entry.Met = met;
    return Add(entry);
}

void AddFirstDamage(TRecordKind kind, bool cloudAccount, const QString& key, const QString& subject)
{
    const std::exception_ptr first = Platform::FirstDamage();
    if (!first)
        return;
    // An exception_ptr shows its type only when rethrown. Anything but a TSqlError adds no entry.
    try {
        std::rethrow_exception(first);
    } catch (const Platform::TSqlError& e) {
        // Without a file name there is no database to restore or repair, so nothing is recorded.
        if (e.FileName().isEmpty())
            return;
        TDamageEntry entry;
        entry.File = e.FileName();
        entry.Kind = key.isEmpty() ? TRecordKind::None : kind;
        entry.CloudAccount = cloudAccount;
        entry.Key = key;
        entry.Subject = subject;
        Add(entry);
    } catch (...) {
    }
}

void MarkTold()
{
    QList<TDamageEntry> entries = Entries();
    bool changed = false;
    for (TDamageEntry& e : entries) {
        // Reads the old mark before the next line sets it; the file is written only if an entry
        // was still untold.
        changed = changed || !e.Told;
        e.Told = true;
    }
    if (changed)
        SaveLogged(entries);
}

bool Forget(const QString& folderOrFile)
{
    if (!QFileInfo::exists(FileName()))
        return true;
    const QString path = QDir::cleanPath(QFileInfo(folderOrFile).absoluteFilePath());
    QList<TDamageEntry> entries = Entries();
    const qsizetype before = entries.size();
    // The slash limits the match to what lies inside the folder: "/data/Cloud" drops
    // "/data/Cloud/Task.db" but not "/data/Cloud2/Task.db".
    entries.removeIf([&](const TDamageEntry& e) {
        return e.File == path || e.File.startsWith(path + QLatin1Char('/'));
    });
    return entries.size() == before || SaveLogged(entries);
}

// Told entries count too, since an entry applies until Forget drops it. Keys match in either
// letter case.
bool Contains(TRecordKind kind, bool cloudAccount, const QString& key)
{
    if (key.isEmpty() || !QFileInfo::exists(FileName()))
        return false;
    for (const TDamageEntry& e : Entries())
        if (e.Kind == kind && e.CloudAccount == cloudAccount && e.Key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace DamageRecord

TRecordReading::TRecordReading(TRecordKind kind, bool cloudAccount, const QString& key, const QString& subject)
    : FKind(kind), FCloudAccount(cloudAccount), FKey(key), FSubject(subject), FDamageBefore(Platform::DamageMet())
{
}

// This may run while the damage's own exception unwinds the stack, where a second exception
// leaving it would end the process; hence everything is caught.
TRecordReading::~TRecordReading()
{
    if (FDamageBefore || !Platform::DamageMet())
        return;
    try {
        DamageRecord::AddFirstDamage(FKind, FCloudAccount, FKey, FSubject);
    } catch (...) {
    }
}
