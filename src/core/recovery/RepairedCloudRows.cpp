#include "core/recovery/RepairedCloudRows.h"

#include "core/AppPaths.h"
#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/recovery/DatabaseRepair.h"
#include "core/FileError.h"
#include "core/FileTools.h"
#include "core/UserErrorText.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/ResString.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace RepairedCloudRows {

namespace {

// The record as stored: the rows, the tables that lost rows and the
// repairs under way (file and kept damaged file, both below the program
// folder).
struct TUnderWay {
    QString File;
    QString Kept;
};
struct TStored {
    QList<TRow> Rows;
    QStringList LostTables;
    QList<TUnderWay> UnderWay;
};

// The record is small (a row per value left out); a larger file is not
// the program's.
constexpr qint64 MaxRecordBytes = qint64(64) << 20;

QString AppDir()
{
    return GetAppDir();
}

// The file's place below the program folder when the synchronisation
// exchanges its rows (a database of the cloud account or the configuration
// database); empty otherwise.
QString SynchronisedFile(const QString& file)
{
    const QFileInfo info(file);
    const QString folder = info.absoluteDir().canonicalPath();
    if (folder.isEmpty())
        return {};
    const QDir app(AppDir());
    if (folder == QDir(app.filePath(QStringLiteral("Data/Cloud"))).canonicalPath()
        && info.fileName().endsWith(QLatin1String(".db")))
        return QStringLiteral("Data/Cloud/") + info.fileName();
    if (folder == QDir(app.filePath(QStringLiteral("Config"))).canonicalPath()
        && info.fileName() == QLatin1String("Config.db"))
        return QStringLiteral("Config/Config.db");
    return {};
}

TStored Load(const QString& appDir, QByteArray* content)
{
    TStored stored;
    QFile file(RecordPath(appDir));
    if (!file.open(QIODevice::ReadOnly))
        return stored;
    const QByteArray bytes = file.read(MaxRecordBytes);
    if (content)
        *content = bytes;
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    for (const QJsonValue& v : object.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject row = v.toObject();
        TRow r;
        r.Table = row.value(QStringLiteral("table")).toString();
        r.Key = row.value(QStringLiteral("key")).toString();
        for (const QJsonValue& c : row.value(QStringLiteral("columns")).toArray())
            r.Columns << c.toString();
        r.Record = row.value(QStringLiteral("record")).toString();
        for (const QJsonValue& c : row.value(QStringLiteral("values")).toArray())
            r.Values << c.toString();
        r.Gone = row.value(QStringLiteral("gone")).toBool();
        if (!r.Table.isEmpty() && !r.Columns.isEmpty())
            stored.Rows << r;
    }
    for (const QJsonValue& v : object.value(QStringLiteral("lost")).toArray())
        stored.LostTables << v.toString();
    for (const QJsonValue& v : object.value(QStringLiteral("underWay")).toArray()) {
        const QJsonObject repair = v.toObject();
        stored.UnderWay.append({repair.value(QStringLiteral("file")).toString(), repair.value(QStringLiteral("kept")).toString()});
    }
    return stored;
}

// Raises TFileError when it cannot be written.
void Save(const QString& appDir, const TStored& stored)
{
    const QString path = RecordPath(appDir);
    if (stored.Rows.isEmpty() && stored.LostTables.isEmpty() && stored.UnderWay.isEmpty()) {
        if (!QFile::remove(path) && QFileInfo::exists(path))
            throw TFileError(TFileError::foWrite, QStringLiteral("Cannot remove"), path, errno);
        return;
    }
    QJsonArray rows;
    for (const TRow& r : stored.Rows) {
        QJsonObject row{{QStringLiteral("table"), r.Table},
                        {QStringLiteral("key"), r.Key},
                        {QStringLiteral("columns"), QJsonArray::fromStringList(r.Columns)},
                        {QStringLiteral("record"), r.Record},
                        {QStringLiteral("values"), QJsonArray::fromStringList(r.Values)}};
        if (r.Gone)
            row.insert(QStringLiteral("gone"), true);
        rows.append(row);
    }
    QJsonArray underWay;
    for (const TUnderWay& u : stored.UnderWay)
        underWay.append(QJsonObject{{QStringLiteral("file"), u.File}, {QStringLiteral("kept"), u.Kept}});
    const QJsonObject object{{QStringLiteral("rows"), rows},
                             {QStringLiteral("lost"), QJsonArray::fromStringList(stored.LostTables)},
                             {QStringLiteral("underWay"), underWay}};
    WriteFileAtomically(path, QJsonDocument(object).toJson(QJsonDocument::Indented), 0600, true);
}

QString Quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The single column of the table's primary key in the file; empty when it
// has none or several.
QString KeyColumn(Platform::TSqlDatabase& db, const QString& table)
{
    // cid, name, type, notnull, dflt_value, pk
    Platform::TSqlStatement info(db, QStringLiteral("PRAGMA table_info(%1)").arg(Quoted(table)));
    QStringList keys;
    while (info.Step())
        if (info.ColumnInt64(5) > 0)
            keys << info.ColumnText(1);
    return keys.size() == 1 ? keys.first() : QString();
}

// The rows of a repair's report, their keys read from the repaired file
// (live; the same rows under the same rowids), added to the record in place
// of the file's repair under way.
void AddReport(TStored& stored, const QString& relative, const QString& live, const TRepairReport& report)
{
    if (!report.LeftOut.isEmpty()) {
        // The rows noted so far by table and key (a repair of a large table
        // notes thousands).
        QHash<QPair<QString, QString>, qsizetype> noted;
        for (qsizetype i = 0; i < stored.Rows.size(); ++i)
            noted.insert({stored.Rows.at(i).Table, stored.Rows.at(i).Key}, i);
        Platform::TSqlDatabase db;
        db.Open(live, TDMSQLite::DatabaseKey());
        QString table;
        std::optional<Platform::TSqlStatement> read;
        // The report lists a row's values one after the other: its key is
        // read once.
        std::optional<qint64> rowId;
        qsizetype row = -1;
        for (const TRepairLeftOut& value : report.LeftOut) {
            if (value.Table != table || !read) {
                if (value.Table != table) {
                    table = value.Table;
                    read.reset();
                    const QString keyColumn = KeyColumn(db, table);
                    if (!keyColumn.isEmpty())
                        read.emplace(db, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(Quoted(keyColumn), Quoted(table)));
                    rowId.reset();
                }
                if (!read)
                    continue;
            }
            if (value.RowId != rowId) {
                rowId = value.RowId;
                row = -1;
                read->Reset();
                read->BindInt64(1, value.RowId);
                QString key;
                if (read->Step()) {
                    switch (read->ColumnType(0)) {
                    case Platform::TSqlStatement::SqlInteger: key = QString::number(read->ColumnInt64(0)); break;
                    case Platform::TSqlStatement::SqlText:
                    case Platform::TSqlStatement::SqlBlob: key = QString::fromUtf8(read->ColumnTextBytes(0)); break;
                    default: break;
                    }
                }
                read->Reset();
                if (!key.isEmpty()) {
                    const auto found = noted.constFind({table, key});
                    if (found != noted.cend()) {
                        row = *found;
                    } else {
                        stored.Rows.append({table, key, {}, value.Record, {}});
                        row = stored.Rows.size() - 1;
                        noted.insert({table, key}, row);
                    }
                }
            }
            if (row < 0)
                continue;
            TRow& r = stored.Rows[row];
            // Emptied again: the server may hold it by now.
            r.Gone = false;
            if (!r.Columns.contains(value.Column)) {
                r.Columns << value.Column;
                r.Values << value.Value;
            }
        }
    }
    QStringList lost = report.LostRows.keys();
    lost << report.UncountedTables;
    for (const QString& table : lost)
        if (!stored.LostTables.contains(table))
            stored.LostTables << table;
    stored.UnderWay.removeIf([&](const TUnderWay& u) { return u.File == relative; });
}

} // namespace

QString TRow::Text() const
{
    using namespace LanguageCtr_DataMgr;
    const QString record = Record.isEmpty() ? FormatResString(sdxRepairRow, {Table, Key}) : Record;
    return FormatResString(sdxRepairLeftOutValue, {record, (Values.isEmpty() ? Columns : Values).join(LoadResString(sdxRepairValueSeparator))});
}

QString RecordPath(const QString& appDir)
{
    return QDir(appDir).filePath(QStringLiteral("Data/Cloud/Repaired.json"));
}

TRecord Read(const QString& appDir, QByteArray* content)
{
    const TStored stored = Load(appDir, content);
    return {stored.Rows, stored.LostTables, int(stored.UnderWay.size())};
}

bool Remove(const QString& appDir, const QByteArray& content)
{
    QByteArray now;
    Load(appDir, &now);
    return now == content && QFile::remove(RecordPath(appDir));
}

void MarkGone(const QString& appDir, const QList<TRow>& rows, QByteArray& content)
{
    QSet<QPair<QString, QString>> gone;
    for (const TRow& r : rows)
        gone.insert({r.Table, r.Key});
    TStored stored = Load(appDir, nullptr);
    for (TRow& r : stored.Rows)
        if (gone.contains({r.Table, r.Key}))
            r.Gone = true;
    Save(appDir, stored);
    Load(appDir, &content);
}

TRepairReport Repair(TDatabaseRepair& repair, const QString& file, const QDateTime& now)
{
    const QString relative = SynchronisedFile(file);
    if (relative.isEmpty())
        return repair.Repair(file, now);
    const QString appDir = AppDir();
    const QString live = QDir(appDir).filePath(relative);
    const QString folder = QFileInfo(live).absolutePath();
    // The place the repair keeps the damaged file in (the name it takes).
    const QString kept = QFileInfo(relative).path() + QLatin1Char('/') + TDateMgrBackupRestore::KeepFolderName(folder, now) +
                         QLatin1Char('/') + QFileInfo(live).fileName();
    TStored stored = Load(appDir, nullptr);
    stored.UnderWay.removeIf([&](const TUnderWay& u) { return u.File == relative; });
    stored.UnderWay.append({relative, kept});
    try {
        Save(appDir, stored);
    } catch (const TFileError& e) {
        throw TRepairError(QStringLiteral("Cannot repair \"%1\": %2").arg(file, QString::fromUtf8(e.what())),
                           FileFailureReason(e.SystemError()));
    } catch (const std::exception& e) {
        throw TRepairError(QStringLiteral("Cannot repair \"%1\": %2").arg(file, QString::fromUtf8(e.what())),
                           UserErrorText(e));
    }
    TRepairReport report;
    try {
        report = repair.Repair(file, now);
    } catch (...) {
        // Nothing replaced (or completed by the next start, which notes its
        // report): the note goes.
        try {
            TStored after = Load(appDir, nullptr);
            after.UnderWay.removeIf([&](const TUnderWay& u) { return u.File == relative; });
            Save(appDir, after);
        } catch (const std::exception& e) {
            TDataMgrCenter::WriteLog(QStringLiteral("Cannot update \"%1\": %2").arg(RecordPath(appDir), QString::fromUtf8(e.what())));
        }
        throw;
    }
    try {
        TStored after = Load(appDir, nullptr);
        AddReport(after, relative, live, report);
        Save(appDir, after);
    } catch (const std::exception& e) {
        // The note under way stays: the next start takes the rows again.
        TDataMgrCenter::WriteLog(QStringLiteral("Cannot note the repair of \"%1\" for the synchronisation: %2")
                                     .arg(live, QString::fromUtf8(e.what())));
    }
    return report;
}

QString CloudText(const TRepairReport& report)
{
    if (report.Complete() || !SynchronisedFile(report.File).startsWith(QLatin1String("Data/Cloud/")))
        return {};
    return LoadResString(LanguageCtr_DataMgr::sdxRepairCloudFetch);
}

void Note(const TRepairReport& report)
{
    const QString relative = SynchronisedFile(report.File);
    if (relative.isEmpty())
        return;
    const QString appDir = AppDir();
    try {
        TStored stored = Load(appDir, nullptr);
        AddReport(stored, relative, QDir(appDir).filePath(relative), report);
        Save(appDir, stored);
    } catch (const std::exception& e) {
        TDataMgrCenter::WriteLog(QStringLiteral("Cannot note the repair of \"%1\" for the synchronisation: %2")
                                     .arg(report.File, QString::fromUtf8(e.what())));
    }
}

void FinishUnderWay()
{
    const QString appDir = AppDir();
    TStored stored = Load(appDir, nullptr);
    if (stored.UnderWay.isEmpty())
        return;
    const QList<TUnderWay> underWay = stored.UnderWay;
    for (const TUnderWay& u : underWay) {
        const QString kept = QDir(appDir).filePath(u.Kept);
        if (u.Kept.contains(QLatin1String("..")) || u.File.contains(QLatin1String("..")) || !QFileInfo(kept).isFile()) {
            // Nothing was replaced.
            stored.UnderWay.removeIf([&](const TUnderWay& w) { return w.File == u.File; });
            continue;
        }
        // The repair completed, its report gone with the run that made it:
        // the kept damaged file gives the same rows again.
        const QString scratch = TDatabaseRepair::ScratchName(kept);
        try {
            const TRepairReport report = TDatabaseRepair().Rebuild(kept, scratch);
            QFile::remove(scratch);
            AddReport(stored, u.File, QDir(appDir).filePath(u.File), report);
            TDataMgrCenter::WriteLog(QStringLiteral("The repair of \"%1\" left by an earlier run is noted for the synchronisation")
                                         .arg(QDir(appDir).filePath(u.File)));
        } catch (const std::exception& e) {
            QFile::remove(scratch);
            TDataMgrCenter::WriteLog(QStringLiteral("Cannot note the repair of \"%1\" for the synchronisation: %2")
                                         .arg(QDir(appDir).filePath(u.File), QString::fromUtf8(e.what())));
        }
    }
    try {
        Save(appDir, stored);
    } catch (const std::exception& e) {
        TDataMgrCenter::WriteLog(QStringLiteral("Cannot update \"%1\": %2").arg(RecordPath(appDir), QString::fromUtf8(e.what())));
    }
}

} // namespace RepairedCloudRows
