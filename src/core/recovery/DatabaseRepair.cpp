#include "core/recovery/DatabaseRepair.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "core/FieldChanges.h"
#include "core/FileTools.h"
#include "core/ProgramFolder.h"
#include "core/SQLite.Base.h"
#include "core/recovery/PageScan.h"
#include "core/recovery/RepairValue.h"
#include "core/recovery/RepairedCloudRows.h"
#include "core/recovery/RestoreCommit.h"
#include "core/recovery/RowSalvage.h"
#include "core/UserErrorText.h"
#include "core/texts/FormatText.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "platform/Clock.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>

#include <sqlcipher/sqlite3.h>

namespace {

// Rows between two reports of the progress.
constexpr int RowsPerReport = 16;

void RemoveScratch(const QString& scratch)
{
    QFile::remove(scratch);
    QFile::remove(scratch + QStringLiteral("-journal"));
}

struct TObject {
    QString Type;
    QString Name;
    QString Table;
    QString Sql;
    qint64 Root = 0;
    // Of an index of all its table's rows: the table's columns it holds (the
    // scan's listing of rows); empty for another (of an expression, partial).
    QList<int> Columns;
};

// What a database is made of: its objects and the settings the rebuild
// carries over.
struct TSchema {
    QList<TObject> Objects;
    qint64 UserVersion = 0;
    qint64 ApplicationId = 0;
    qint64 AutoVacuum = 0;
};

// The table's columns an index of all its rows holds; empty for one of an
// expression or a partial one (or whose columns do not read).
QList<int> IndexColumns(Platform::TSqlDatabase& db, const TObject& index)
{
    static const QRegularExpression where(QStringLiteral("\\bWHERE\\b"), QRegularExpression::CaseInsensitiveOption);
    if (index.Sql.contains(where))
        return {};
    QList<int> columns;
    try {
        Platform::TSqlStatement info(db, QStringLiteral("PRAGMA index_info(%1)").arg(Repair::Quoted(index.Name)));
        while (info.Step()) {
            if (info.ColumnInt64(1) < 0)
                return {};
            columns << int(info.ColumnInt64(1));
        }
    } catch (const Platform::TSqlError& e) {
        if (!Repair::UnreadablePage(e))
            throw;
        return {};
    }
    return columns;
}

TSchema ReadSchema(Platform::TSqlDatabase& db)
{
    TSchema schema;
    Platform::TSqlStatement objects(db, QStringLiteral("SELECT type, name, tbl_name, sql, rootpage FROM sqlite_master ORDER BY rowid"));
    while (objects.Step())
        schema.Objects.append({objects.ColumnText(0), objects.ColumnText(1), objects.ColumnText(2), objects.ColumnText(3),
                               objects.ColumnInt64(4), {}});
    for (TObject& object : schema.Objects)
        if (object.Type == QLatin1String("index"))
            object.Columns = IndexColumns(db, object);
    const auto pragma = [&](const char* name) {
        Platform::TSqlStatement st(db, QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
        return st.Step() ? st.ColumnInt64(0) : 0;
    };
    schema.UserVersion = pragma("user_version");
    schema.ApplicationId = pragma("application_id");
    schema.AutoVacuum = pragma("auto_vacuum");
    return schema;
}

// The columns of a table as the connection declares them, and its rowid's
// column (an INTEGER PRIMARY KEY), for the page scan.
Repair::TScanTable ScanTable(Platform::TSqlDatabase& db, const QString& table, qint64 root)
{
    Repair::TScanTable scan{table, root, {}, -1, -1, {}};
    Platform::TSqlStatement info(db, QStringLiteral("PRAGMA table_info(%1)").arg(Repair::Quoted(table)));
    int keys = 0;
    while (info.Step()) {
        scan.Columns.append({info.ColumnText(1), info.ColumnText(2), info.ColumnInt64(3) != 0, info.ColumnInt64(5) != 0, {}});
        keys += scan.Columns.last().Key ? 1 : 0;
    }
    for (int i = 0; i < scan.Columns.size(); ++i) {
        if (keys != 1 || !scan.Columns.at(i).Key)
            continue;
        if (scan.Columns.at(i).Type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
            scan.RowIdColumn = i;
        else
            scan.KeyColumn = i;
    }
    return scan;
}

// The schema of the program's own empty database of the file's name (as
// the program folder is installed with it, upgraded as a start upgrades
// it); nullopt where the program ships none of that name.
std::optional<TSchema> ShippedSchema(const QString& file, const QString& shippedFolder)
{
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    QString shipped;
    for (const QString& relative : RequiredFiles())
        if (relative.endsWith(QLatin1String(".db")) && path.endsWith(QLatin1Char('/') + relative))
            shipped = QDir(shippedFolder).absoluteFilePath(relative);
    if (shipped.isEmpty() || QFileInfo(shipped).size() <= 0)
        return std::nullopt;
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return std::nullopt;
    const QString copy = scratch.filePath(QFileInfo(shipped).fileName());
    if (!QFile::copy(shipped, copy))
        return std::nullopt;
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray key = TDMSQLite::DatabaseKey();
    if (key != TDMSQLite::DefaultDatabaseKey()) {
        Platform::TSqlDatabase db;
        db.Open(copy, TDMSQLite::DefaultDatabaseKey());
        Platform::RekeyDatabase(db, key);
    }
    const QString name = QFileInfo(path).fileName();
    void (*upgrade)(TDMSQLite&) = nullptr;
    if (name == QLatin1String("Task.db"))
        upgrade = &UpgradeTaskDatabase;
    else if (name == QLatin1String("Knowledge.db"))
        upgrade = &UpgradeKnowledgeDatabase;
    else if (name == QLatin1String("Attachment.db"))
        upgrade = &UpgradeAttachmentDatabase;
    else if (name == QLatin1String("Config.db"))
        upgrade = &UpgradeConfigDatabase;
    TDMSQLite db;
    db.Connect(copy, path.contains(QLatin1String("/Data/Cloud/")));
    if (upgrade)
        upgrade(db);
    return ReadSchema(db.SQLiteConnection());
}

// The rows the page scan could not tell to a table, for the full list:
// each value as stored, named by each table's name of its column.
QList<TRepairUnplaced> UnplacedRows(const std::vector<Repair::TUnplacedRows>& found, const QList<Repair::TScanTable>& tables)
{
    QList<TRepairUnplaced> rows;
    for (const Repair::TUnplacedRows& leaf : found) {
        for (const Repair::TPageRow& row : leaf.Rows) {
            TRepairUnplaced unplaced{leaf.Tables, leaf.MayBelong, row.RowId, {}};
            for (size_t i = 0; i < row.Values.size(); ++i) {
                QStringList names;
                for (const Repair::TScanTable& table : tables)
                    if (leaf.Tables.contains(table.Name) && qsizetype(i) < table.Columns.size()
                        && !names.contains(table.Columns.at(qsizetype(i)).Name))
                        names << table.Columns.at(qsizetype(i)).Name;
                const QString name = names.isEmpty() ? QStringLiteral("#%1").arg(i + 1) : names.join(QLatin1Char('/'));
                const Repair::TValue& value = row.Values[i];
                QString text;
                switch (value.Type) {
                case Platform::TSqlStatement::SqlNull: text = QStringLiteral("NULL"); break;
                case Platform::TSqlStatement::SqlInteger: text = QString::number(value.Integer); break;
                case Platform::TSqlStatement::SqlFloat: text = QString::number(value.Real, 'g', 17); break;
                case Platform::TSqlStatement::SqlText:
                    text = QLatin1Char('"') + QString::fromUtf8(value.Bytes).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
                    break;
                default: text = QStringLiteral("X'") + QString::fromLatin1(value.Bytes.toHex()) + QLatin1Char('\''); break;
                }
                unplaced.Values << name + QLatin1Char('=') + text;
            }
            rows << unplaced;
        }
    }
    return rows;
}

TRepairError Failure(const QString& file, const QString& what, const QString& reason)
{
    return TRepairError(QStringLiteral("Cannot repair \"%1\": %2").arg(file, what), reason);
}

} // namespace

TRepairError::TRepairError(const QString& message, const QString& reason)
    : std::runtime_error(message.toStdString()), FReason(reason)
{
}

QString TDatabaseRepair::MarkerName()
{
    return RestoreCommit::MarkerName(RestoreCommit::TKind::Repair);
}

QString TDatabaseRepair::ScratchName(const QString& file)
{
    return RestoreCommit::StagedName(file, RestoreCommit::TKind::Repair);
}

bool TDatabaseRepair::PagesRead(const QString& file)
{
    return Repair::TPageScan(file, TDMSQLite::DatabaseKey()).OtherPagesRead();
}

void TDatabaseRepair::Step(const QString& step) const
{
    if (FStepHook)
        FStepHook(step);
}

TRepairReport TDatabaseRepair::Rebuild(const QString& source, const QString& target)
{
    using namespace LanguageCtr_DataMgr;
    TRepairReport report;
    report.File = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
    const QByteArray key = TDMSQLite::DatabaseKey();
    const qint64 now = DateTimeToSeconds(WallClock(FNow.isValid() ? FNow : Platform::Clock().Now()));

    // The source, read only; what it is made of. Where its list of tables
    // does not read (its first page damaged) but its other pages decrypt
    // with the key, the tables are made as the program's own empty database
    // of that name has them, and every row comes from the pages.
    Platform::TSqlDatabase from;
    TSchema schema;
    qint64 sourcePages = 1;
    // The pages of the source read one by one, for the rows its tables'
    // trees no longer reach; scanned when first needed.
    std::unique_ptr<Repair::TPageScan> pages;
    const auto pageScan = [&]() -> Repair::TPageScan& {
        if (!pages)
            pages = std::make_unique<Repair::TPageScan>(source, key);
        return *pages;
    };
    bool scanned = false;
    try {
        from.Open(source, key);
        from.ExecScript(QStringLiteral("PRAGMA query_only = 1;"));
        schema = ReadSchema(from);
        Platform::TSqlStatement count(from, QStringLiteral("PRAGMA page_count"));
        sourcePages = qMax<qint64>(1, count.Step() ? count.ColumnInt64(0) : 0);
    } catch (const Platform::TSqlError& e) {
        from.Close();
        std::optional<TSchema> shipped;
        if (e.ReportsDamage() && pageScan().OtherPagesRead()) {
            {
                try {
                    shipped = ShippedSchema(source, FShippedFolder.isEmpty() ? ShippedFolder() : FShippedFolder);
                } catch (const std::exception& shippedError) {
                    TDataMgrCenter::WriteLog(QStringLiteral("The shipped schema for \"%1\" did not read: %2")
                                                 .arg(source, QString::fromUtf8(shippedError.what())));
                }
            }
        }
        if (!shipped)
            throw Failure(source, QString::fromUtf8(e.what()),
                          e.ReportsDamage() ? LoadResString(sdxRepairSchemaDamaged) : DataBaseFailureReason(e));
        schema = *shipped;
        report.SchemaRebuilt = true;
        sourcePages = qMax<qint64>(1, pageScan().PageCount());
    }
    const QList<TObject>& objects = schema.Objects;
    const qint64 userVersion = schema.UserVersion;
    const qint64 applicationId = schema.ApplicationId;
    const qint64 autoVacuum = schema.AutoVacuum;

    // The new file, as the program makes its files. It is of no use until
    // it is complete, so it keeps no journal and does not wait for the disk
    // (the repair flushes it whole).
    RemoveScratch(target);
    Platform::TSqlDatabase to;
    QStringList tables;
    // The progress: the rebuilt file's pages of the source's (and an eighth
    // more for the indexes built at the end); each report a moment at
    // which the hook may stop the repair.
    qint64 position = 0;
    const qint64 total = sourcePages + sourcePages / 8;
    const auto progress = [&] {
        if (FProgress)
            FProgress(position, total);
    };
    try {
        to.Open(target, key, true);
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        to.ExecScript(QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"));
        if (autoVacuum != 0)
            to.ExecScript(QStringLiteral("PRAGMA auto_vacuum = %1;").arg(autoVacuum));
        to.ExecScript(QStringLiteral("BEGIN;"));
        const auto create = [&](const TObject& object) {
            // One statement each, as sqlite_master holds it.
            if (!object.Sql.trimmed().startsWith(QLatin1String("CREATE "), Qt::CaseInsensitive))
                throw Failure(source, QStringLiteral("\"%1\" is no CREATE statement").arg(object.Name),
                              LoadResString(sdxRepairSchemaDamaged));
            Platform::TSqlStatement(to, object.Sql).Execute();
        };
        for (const TObject& object : objects) {
            if (object.Type != QLatin1String("table") || object.Name.startsWith(QLatin1String("sqlite_")))
                continue;
            create(object);
            tables << object.Name;
        }
        // Every write of the rebuild is the repair's own, whatever triggers
        // the file has by then: nothing of it is recorded as a change of
        // this installation's (the record of changes is copied as it was).
        FieldChanges::TWriteOrigin quiet(to, FieldChanges::TOrigin::Quiet);
        qint64 rows = 0;
        Platform::TSqlStatement pages(to, QStringLiteral("PRAGMA page_count"));
        Repair::TCopyHooks hooks;
        hooks.RowDone = [&] {
            if (++rows % RowsPerReport != 0 || !FProgress)
                return;
            {
                const Platform::TSqlStatementReset reset(pages);
                position = qMin(pages.Step() ? pages.ColumnInt64(0) : 0, sourcePages);
            }
            progress();
        };
        hooks.Poll = progress;
        hooks.IndexRead = [this](const QString& index) { Step(QStringLiteral("read index ") + index); };
        // Every page read, each leaf that no root reaches given to the table
        // its records fit (every table of the schema, so that none's rows
        // go to another).
        const auto scan = [&] {
            if (scanned)
                return;
            scanned = true;
            Step(QStringLiteral("scan pages"));
            QList<Repair::TScanTable> scanTables;
            for (const TObject& object : objects) {
                if (object.Type != QLatin1String("table"))
                    continue;
                // Without the list of tables their roots are not known: the
                // scan reads them from the schema's rows where they read.
                scanTables << ScanTable(report.SchemaRebuilt ? to : from, object.Name,
                                        report.SchemaRebuilt ? 0 : object.Root);
                // The indexes of its key, which tell the table of rows whose
                // pages fit two tables alike (another's key is never the
                // same; the rowid and a value of another column may be),
                // and whose rows may be freed ones.
                const int key = scanTables.last().KeyColumn;
                for (const TObject& index : objects)
                    if (key >= 0 && index.Type == QLatin1String("index") && index.Table == object.Name
                        && index.Columns.contains(key) && (report.SchemaRebuilt || index.Root > 0))
                        scanTables.last().Indexes << Repair::TScanIndex{index.Name, report.SchemaRebuilt ? 0 : index.Root,
                                                                        index.Columns};
            }
            pageScan().Scan(scanTables, progress);
            report.UnmatchedRows = pageScan().UnmatchedRows();
            report.Unplaced = UnplacedRows(pageScan().Unplaced(), scanTables);
            report.FreeListPartial = !pageScan().FreeListWhole();
            for (const Repair::TUnplacedRows& leaf : pageScan().Unplaced())
                for (const QString& table : leaf.MayBelong)
                    if (!report.UnplacedTables.contains(table))
                        report.UnplacedTables << table;
            // Without the list of tables no index counts the rows: the tables
            // whose rows may be on pages that do not read are named.
            if (report.SchemaRebuilt)
                for (const QString& table : pageScan().TablesNotWhole())
                    if (!report.UncountedTables.contains(table)
                        && Repair::ProgramTable(table) != Repair::TProgramTable::Upkeep)
                        report.UncountedTables << table;
        };
        if (report.SchemaRebuilt)
            scan();
        for (const QString& table : tables) {
            progress();
            // The writer's rows never outlive their transaction: none is
            // copied (the rebuild's own scope holds one now).
            if (table == QLatin1String(FieldChanges::WriterTable)) {
                if (report.SchemaRebuilt) {
                    scan();
                    const auto dropped = pageScan().TakeRows(table);
                    (void)dropped;
                }
                continue;
            }
            QStringList indexes;
            for (const TObject& object : objects)
                if (object.Type == QLatin1String("index") && object.Table == table && !report.SchemaRebuilt)
                    indexes << object.Name;
            Repair::TCopyHooks tableHooks = hooks;
            tableHooks.PageRows = [&] {
                scan();
                return pageScan().TakeRows(table);
            };
            // Without the list of tables the rows come from the pages alone
            // (the new file's empty table is the one the copy reads).
            Repair::TTableCopy copy(report.SchemaRebuilt ? to : from, to, table, indexes, report, tableHooks, now);
            if (report.SchemaRebuilt)
                copy.SetPageRows(pageScan().TakeRows(table));
            const qsizetype named = report.LeftOut.size();
            copy.Copy();
            if (copy.NamedElsewhere())
                Repair::NameFromOtherTable(to, report, named, table, copy.Columns());
            if (table == QLatin1String("Task") && (!copy.KindGiven().isEmpty() || report.LostRows.contains(table)))
                Repair::FindDisplaced(to, report, copy.KindGiven(), report.LostRows.contains(table));
        }
        // AUTOINCREMENT's counters, where they read.
        if (!report.SchemaRebuilt
            && std::any_of(objects.begin(), objects.end(), [](const TObject& o) { return o.Name == QLatin1String("sqlite_sequence"); })) {
            try {
                Platform::TSqlStatement read(from, QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
                Platform::TSqlStatement write(to, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
                while (read.Step()) {
                    write.BindText(1, read.ColumnText(0));
                    write.BindInt64(2, read.ColumnInt64(1));
                    write.Execute();
                    write.Reset();
                }
            } catch (const Platform::TSqlError& e) {
                if (!Repair::UnreadablePage(e) || e.FileName() != from.FileName())
                    throw;
                Platform::TSqlStatement(to, QStringLiteral("DELETE FROM sqlite_sequence")).Execute();
            }
        }
        for (const QString& table : tables) {
            Platform::TSqlStatement count(to, QStringLiteral("SELECT count(*) FROM %1").arg(Repair::Quoted(table)));
            if (count.Step() && count.ColumnInt64(0) > 0)
                report.Kept.insert(table, count.ColumnInt64(0));
        }
        // The record of what changed here: where it did not read whole, the
        // marked rows count as changed whole (before the triggers are made,
        // which would take the repair's writes for the user's).
        {
            const QString changes = QLatin1String(FieldChanges::RecordTable);
            FieldChanges::Rebuilt(to, !report.LostRows.contains(changes) && !report.UncountedTables.contains(changes)
                                          && !report.UnplacedTables.contains(changes));
            // A record put into the recycle bin because whether it had been
            // deleted did not read: its removal is this installation's, not
            // yet synchronised (from live), and goes up whatever another
            // installation changed of its other fields.
            if (FieldChanges::Kept(to) && !report.Recycled.isEmpty()) {
                Platform::TSqlStatement removed(
                    to, QStringLiteral("INSERT OR IGNORE INTO %1 (TableName, RowNo, ColumnName, Origin, HasBase, Base, "
                                       "Number, ChangedAt) VALUES (?, ?, 'DeleteFlag', %2, 1, 0, (SELECT Number FROM %1 "
                                       "WHERE TableName = '' AND RowNo = 0 AND ColumnName = ''), "
                                       "CAST(strftime('%s', 'now', 'localtime') AS INTEGER))")
                            .arg(Repair::Quoted(changes))
                            .arg(int(FieldChanges::TOrigin::User)));
                for (const TRepairReport::TRecycled& r : report.Recycled) {
                    removed.BindText(1, r.Table);
                    removed.BindInt64(2, r.RowId);
                    removed.Execute();
                    removed.Reset();
                }
            }
        }
        // What the repair gave, for the synchronisation: in the file itself.
        if (FKeepRecord)
            RepairedCloudRows::Write(to, report);
        progress();
        for (const char* type : {"index", "view", "trigger"})
            for (const TObject& object : objects)
                if (object.Type == QLatin1String(type) && !object.Sql.isEmpty())
                    create(object);
        // ... and what the user writes into them from now on, after the
        // file's own triggers (a record copied from an earlier repair
        // brings its own).
        if (FKeepRecord)
            RepairedCloudRows::Follow(to);
        quiet.Commit();
        to.ExecScript(QStringLiteral("PRAGMA user_version = %1; PRAGMA application_id = %2; COMMIT;")
                          .arg(userVersion)
                          .arg(applicationId));
        progress();
    } catch (const Platform::TSqlError& e) {
        to.Close();
        RemoveScratch(target);
        // A page of the source that did not read where the rebuild cannot go
        // around it (the list of a table's columns, say).
        const bool sourcePage = e.FileName() == from.FileName() && Repair::UnreadablePage(e);
        // A new file that does not open is told by what keeps the program
        // from writing it (something of its name in the way, named, so that
        // the user knows what to move), else from writing beside the
        // database (a read-only folder, say).
        const bool newFile = (e.Code() & 0xFF) == SQLITE_CANTOPEN && e.FileName() != from.FileName();
        const bool inTheWay = newFile && TDMSQLite::WriteRefusal(e.FileName()) != SQLITE_CANTOPEN;
        QString reason;
        if (sourcePage)
            reason = LoadResString(sdxRepairSchemaDamaged);
        else if (inTheWay)
            reason = FormatResString(sdxRepairScratchInTheWay, {e.FileName(), DataBaseFailureReason(e)});
        else
            reason = DataBaseFailureReason(newFile ? Platform::TSqlError(e.Code(), e.Message(), e.Sql(), source) : e);
        throw Failure(target, QString::fromUtf8(e.what()), reason);
    } catch (...) {
        // A stop asked through the progress hook among them.
        to.Close();
        RemoveScratch(target);
        throw;
    }

    // Counted only when it is sound and made of the same schema.
    QString problem;
    try {
        Platform::TSqlStatement check(to, QStringLiteral("PRAGMA integrity_check"));
        QStringList findings;
        while (check.Step() && findings.size() < 5)
            findings << check.ColumnText(0);
        if (findings != QStringList{QStringLiteral("ok")})
            problem = findings.join(QStringLiteral("; "));
        QList<TObject> made;
        Platform::TSqlStatement madeSchema(to, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"));
        while (madeSchema.Step())
            made.append({madeSchema.ColumnText(0), madeSchema.ColumnText(1), madeSchema.ColumnText(2), madeSchema.ColumnText(3), 0, {}});
        const auto line = [](const TObject& o) { return o.Type + QChar(0) + o.Name + QChar(0) + o.Table + QChar(0) + o.Sql; };
        QStringList wanted;
        QStringList found;
        // The planner's statistics (ANALYZE) are not rebuilt; the record of
        // what the repair gave may be new, with the triggers that keep it.
        const QString record = RepairedCloudRows::TableName();
        const auto ofRecord = [&record](const TObject& o) {
            return o.Table == record || o.Table == QLatin1String(FieldChanges::WriterTable) ||
                   (o.Type == QLatin1String("trigger") && RepairedCloudRows::Follows(o.Name));
        };
        for (const TObject& o : objects)
            if (!o.Name.startsWith(QLatin1String("sqlite_stat")) && !ofRecord(o))
                wanted << line(o);
        for (const TObject& o : made)
            if (!ofRecord(o))
                found << line(o);
        wanted.sort();
        found.sort();
        if (problem.isEmpty() && wanted != found)
            problem = QStringLiteral("the schema differs from the source's");
    } catch (const Platform::TSqlError& e) {
        problem = QString::fromUtf8(e.what());
    }
    to.Close();
    if (!problem.isEmpty()) {
        RemoveScratch(target);
        throw Failure(source, QStringLiteral("the rebuilt file did not pass its check: ") + problem,
                      LoadResString(sdxRepairCheckFailed));
    }
    if (FProgress) {
        try {
            FProgress(1, 1);
        } catch (...) {
            RemoveScratch(target);
            throw;
        }
    }
    return report;
}

TRepairReport TDatabaseRepair::Repair(const QString& file, const QDateTime& now)
{
    using namespace LanguageCtr_DataMgr;
    FNow = now;
    const QString live = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    const QString folder = QFileInfo(live).absolutePath();
    const QString scratch = ScratchName(live);

    TRepairReport report = Rebuild(live, scratch);
    Step(QStringLiteral("rebuilt"));
    if (!SyncToDisk(scratch, false)) {
        const int error = errno;
        RemoveScratch(scratch);
        throw Failure(live, QStringLiteral("cannot write \"%1\" to disk").arg(scratch), FileFailureReason(error));
    }

    // The rebuilt file takes the damaged one's place through the commit a
    // restore makes; the damaged file is kept in a new folder named after
    // now, and the report with it until its box was seen.
    RestoreCommit::TReplacement replacement;
    replacement.Kind = RestoreCommit::TKind::Repair;
    replacement.Names = {QFileInfo(live).fileName()};
    replacement.KeepName = RestoreCommit::KeepFolderName(folder, now);
    report.KeptFile = QDir(folder).absoluteFilePath(replacement.KeepName + QLatin1Char('/') + replacement.Names.first());
    // Everything left out, for the user to read, beside the kept file; the
    // box tells a summary and names it.
    if (!report.Complete()) {
        replacement.ListName = Repair::ListName();
        replacement.List = Repair::List(report, now);
        report.ListFile = QDir(folder).absoluteFilePath(replacement.KeepName + QLatin1Char('/') + replacement.ListName);
    }
    replacement.Report = Repair::ReportContent(replacement.Names.first(), replacement.KeepName, report);
    QString reason;
    int error = 0;
    if (RestoreCommit::Replace(folder, replacement, [this](const QString& step) { Step(step); }, reason, &error) != rrSuccess)
        throw Failure(live, reason, FileFailureReason(error));
    if (RestoreCommit::Pending(folder))
        TDataMgrCenter::WriteLog(QStringLiteral("The repair of \"%1\" is completed at the next start").arg(live));
    TDataMgrCenter::WriteLog(QStringLiteral("Repaired \"%1\": %2 values left empty; the damaged file is kept as \"%3\"")
                                 .arg(live)
                                 .arg(report.LeftOut.size())
                                 .arg(report.KeptFile));
    return report;
}

std::optional<TRepairReport> TDatabaseRepair::FinishInterrupted(const QString& folder)
{
    const RestoreCommit::TFinished finished = RestoreCommit::FinishInterrupted(folder, RestoreCommit::TKind::Repair);
    if (!finished.Ok) {
        // Not completed (a folder that has become read-only, say): undone
        // while nothing was replaced, else left for the next start.
        TDataMgrCenter::WriteLog(QStringLiteral("A repair of \"%1\" left by an earlier run could not be completed")
                                     .arg(finished.Files.join(QStringLiteral("\", \""))));
        return std::nullopt;
    }
    if (!finished.Completed)
        return std::nullopt;
    TDataMgrCenter::WriteLog(QStringLiteral("A repair of \"%1\" left by an earlier run was completed")
                                 .arg(finished.Files.join(QStringLiteral("\", \""))));
    if (std::optional<TRepairReport> report = Repair::ReadReport({finished.KeepFolder, finished.Files, finished.Report}))
        return report;
    TRepairReport report;
    report.File = finished.Files.value(0);
    report.KeptFile = QDir(finished.KeepFolder).absoluteFilePath(QFileInfo(report.File).fileName());
    return report;
}

QList<TRepairReport> TDatabaseRepair::UnseenReports(const QString& folder)
{
    QList<TRepairReport> reports;
    for (const RestoreCommit::TUnseenReport& kept : RestoreCommit::UnseenReports(folder))
        if (std::optional<TRepairReport> report = Repair::ReadReport(kept))
            reports << *report;
    return reports;
}

void TDatabaseRepair::Seen(const TRepairReport& report)
{
    if (!report.KeptFile.isEmpty())
        RestoreCommit::Seen(QFileInfo(report.KeptFile).absolutePath());
}
