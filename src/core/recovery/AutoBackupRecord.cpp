/*
 * Keeps a small ini file under the program folder that remembers when the last automatic backup
 * was made and into which folder. Write replaces the record and Read returns it; both log failures
 * instead of passing them on as errors.
 */
#include "core/recovery/AutoBackupRecord.h"

#include "core/DataMgr.Center.h"
#include "core/FileTools.h"
#include "core/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString RecordSection = QStringLiteral("AutoBackup");
const QString LastKey = QStringLiteral("Last");
const QString FolderKey = QStringLiteral("Folder");

} // namespace

namespace AutoBackupRecord {

QString FileName(const QString& programFolder)
{
    return WithTrailingSeparator(programFolder) + QStringLiteral("Config/AutoBackup.ini");
}

std::optional<TEntry> Read(const QString& programFolder)
{
    const QString file = FileName(programFolder);
    if (!QFileInfo::exists(file))
        return std::nullopt;
    const TIniFile ini(file);
    if (!ini.LastError().isEmpty()) {
        TDataMgrCenter::WriteLog(QStringLiteral("The record of the last automatic backup cannot be read: ") +
                                 ini.LastError());
        return std::nullopt;
    }
    TEntry entry;
    entry.Last = QDateTime::fromString(ini.ReadString(RecordSection, LastKey, {}), Qt::ISODate);
    entry.Folder = ini.ReadString(RecordSection, FolderKey, {});
    // A missing or malformed time voids the whole record, whereas an empty folder text is still
    // returned.
    if (!entry.Last.isValid())
        return std::nullopt;
    return entry;
}

bool Write(const QString& programFolder, const TEntry& entry)
{
    try {
        TIniFile ini(FileName(programFolder));
        ini.Clear();
        ini.SetPrivate(true);
        // Stored in UTC, so the text names the same instant if the time zone changes; this ISO
        // form drops milliseconds.
        ini.WriteString(RecordSection, LastKey, entry.Last.toUTC().toString(Qt::ISODate));
        ini.WriteString(RecordSection, FolderKey, entry.Folder);
        ini.UpdateFile();
        return true;
    } catch (const std::exception& e) {
        TDataMgrCenter::WriteLog(QStringLiteral("The record of the last automatic backup cannot be written: ") +
                                 QString::fromUtf8(e.what()));
        return false;
    }
}

// Compares cleaned names only, without touching the disk: "/a/b/" equals "/a/./b", but a link and
// its target differ.
bool SameFolder(const QString& a, const QString& b)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(a)) == QDir::cleanPath(QDir::fromNativeSeparators(b));
}

} // namespace AutoBackupRecord
