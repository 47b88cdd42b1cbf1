#include "core/DataMgr.Upgrade.h"

#include "core/AppPaths.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/FieldChanges.h"
#include "core/SQLite.Base.h"
#include "core/SQLite.GlobalConfig.h"
#include "core/SystemTools.h"
#include "core/TaskTickRecordTable.h"
#include "core/TextTools.h"
#include "core/WallClockNow.h"

#include <QStringList>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {

bool HasTable(const QStringList& tables, const QString& name)
{
    return tables.contains(name, Qt::CaseInsensitive);
}

bool HasColumn(const TSQLiteQuery& probe, const QString& name)
{
    return probe.FindField(name) != nullptr;
}

void Probe(TDMSQLite& db, TSQLiteQuery& probe, const QString& table)
{
    db.SQLOpen(probe, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1=2"));
}

// "MK1 NTEXT, MK2 NTEXT, ..., MK66 NTEXT"
QString MK66Columns()
{
    QStringList cols;
    for (int i = 1; i <= 66; ++i)
        cols << QStringLiteral("MK%1 NTEXT").arg(i);
    return cols.join(QStringLiteral(", "));
}

QString UpgradeFailure(TDMSQLite& db, const QString& message)
{
    return QStringLiteral("Cannot upgrade database \"%1\": %2").arg(db.DataBaseFileName(), message);
}

const QString SyncColumns = QStringLiteral("CreateDT BIGINT NOT NULL, UpdateDT BIGINT NOT NULL, ClientModify INT NOT NULL");

// Runs the steps of one database's upgrade in one transaction: a failure
// at any step leaves the schema as it was before the upgrade started, so
// the probes of the next start see the whole of what is missing (a group of
// columns is decided by its first column alone). Errors name the file.
void RunUpgrade(TDMSQLite& db, const std::function<void()>& steps)
{
    try {
        TDMSQLiteTransaction transaction(db);
        steps();
        transaction.Commit();
    } catch (const Platform::TSqlError& e) {
        throw Platform::TSqlError(e.Code(), UpgradeFailure(db, e.Message()), e.Sql());
    } catch (const std::exception& e) {
        throw Platform::TSqlError(SQLITE_ERROR, UpgradeFailure(db, QString::fromUtf8(e.what())));
    }
}

QString TreeStateTable(const QString& name)
{
    return QStringLiteral("CREATE TABLE %1(KeyID NVARCHAR(100) NOT NULL, Expanded INT NULL, "
                          "CONSTRAINT sqlite_autoindex_%1 PRIMARY KEY (KeyID))").arg(name);
}

// Indexes that hold every column a cache load reads, so that the load
// never reads the table's rows. A row's body (a document's HTML, a
// dream's picture) lies between its key and the columns after it: reading
// any column behind it makes SQLite walk (and decrypt) every overflow page
// of the body, which grows a load of short columns with the bodies' size.
// The leading columns are the load's condition and then its order (the
// tree's order of siblings, the diary's dates, the newest dream first),
// so that rows come as the views sort them. Plain indexes: every SQLite
// opens them, and other installations keep them up to date with their
// writes.
struct TColumnIndex {
    const char* Table;
    const char* Name;
    const char* Columns;
};

const TColumnIndex KnowledgeCacheIndex = {
    "Knowledge", "IX_Knowledge_Cache",
    "DeleteFlag, ParentID, OrderIndex, KnowledgeID, Subject, ImageIndex, DocType, Encrypte, CreateDT, UpdateDT, "
    "ClientModify"};
const TColumnIndex DiaryCacheIndex = {
    "Diary", "IX_Diary_Cache", "DeleteFlag, DiaryDT, DiaryID, Subject, Encrypt, CreateDT, UpdateDT, ClientModify"};
const TColumnIndex DreamCacheIndex = {
    "Dream", "IX_Dream_Cache",
    "DeleteFlag, CreateDT, DreamID, Subject, PictureFile, Status, ParentID, OrderIndex, UpdateDT, ClientModify"};

// Indexes of the task table that spare the start a read of every row:
// the order-index check finds siblings that share an order index by
// walking the siblings' index (far smaller than the rows), and the day's
// pre-start reminders are found among the tasks that have a lead time at
// all. Neither leads by a column that other statements look up or sort by,
// so their plans stay as they were: by parent the statements keep
// IX_Task_ParentID and the order of its rows (an index led by ParentID
// would hand every sub-tree's children over in order-index order), and an
// index led by the start date would be taken by the views that sort by it,
// which read every row anyway and would then read them in the index's
// order, page by page at random.
const TColumnIndex TaskSiblingIndex = {"Task", "IX_Task_OrderIndex_ParentID", "OrderIndex, ParentID"};
const TColumnIndex TaskPreRemindIndex = {"Task", "IX_Task_PreRemind", "PreRemindMinute, StartDT"};

// Dates that earlier synchronisations sent up as NULL when they were 0 or
// negative: the start and end times of a recurring template (a time of
// day on the empty date), a date on or before 1970. The server's copies of
// such rows lack them; this installation still holds them.
struct TResentDates {
    const char* Table;
    const char* Columns;
};
const TResentDates TaskResentDates[] = {
    {"Task", "StartDT, ScheduleDT, EndDT, RemindDT"},
    {"TaskCirculate", "CirculateStartDate, CirculateEndDate, LastCirculateDate"},
    {"Remind", "Time_RemindDT, RemindStartDate, RemindEndDate"},
};
const TResentDates KnowledgeResentDates[] = {{"Diary", "DiaryDT"}};
// The database's level (PRAGMA user_version) from which on its rows that
// hold such a date have been marked to go up once more.
constexpr int DatesResentLevel = 1;

// Marks every row that holds such a date to go up, once per database (the
// level records it): the next synchronisation sends them up and the
// server's copies, and every other installation's, get them back. Each
// such date is recorded as the program's, changed from NULL, what the
// server holds (FieldChanges::RecordUnsent): it goes up while the server
// still lacks it, and gives way to whatever another installation wrote
// there meanwhile; nothing else of the row is taken for a change of this
// installation's. A table or column of an older shape is passed over.
template <size_t N>
void ResendEmptiedDates(TDMSQLite& db, const TResentDates (&dates)[N])
{
    qint64 level = 0;
    db.SQLStream(QStringLiteral("PRAGMA user_version"), {},
                 [&level](Platform::TSqlStatement& st) { level = st.ColumnInt64(0); });
    if (level >= DatesResentLevel)
        return;
    const QStringList tables = db.TableNames();
    TSQLiteQuery probe;
    FieldChanges::TWriteOrigin program(db, FieldChanges::TOrigin::Program);
    for (const TResentDates& d : dates) {
        if (!HasTable(tables, QLatin1String(d.Table)))
            continue;
        Probe(db, probe, QLatin1String(d.Table));
        if (!HasColumn(probe, QStringLiteral("ClientModify")))
            continue;
        const QString table = QLatin1String(d.Table);
        QStringList held;
        for (const QString& c : QString::fromLatin1(d.Columns).split(QStringLiteral(", "))) {
            if (!HasColumn(probe, c))
                continue;
            const QString emptied = QStringLiteral("(%1 IS NOT NULL AND %1 <= 0)").arg(c);
            held << emptied;
            FieldChanges::RecordUnsent(db.SQLiteConnection(), table,
                                       QStringLiteral("SELECT rowid FROM %1 WHERE %2").arg(table, emptied), {c});
        }
        if (!held.isEmpty())
            db.SQLExce(QStringLiteral("UPDATE %1 SET ClientModify = 1 WHERE IFNULL(ClientModify, 0) <> 1 AND (%2)")
                           .arg(table, held.join(QStringLiteral(" OR "))));
    }
    program.Commit();
    db.SQLExce(QStringLiteral("PRAGMA user_version = %1").arg(DatesResentLevel));
}

// An earlier version marked with 1 each weekday of a weekly rule whose item
// it had made, for the week the rule then stood in (LastCirculateDate; no
// date: this week), and left the marks behind when another installation's
// synchronisation moved the rule on. Each such mark is pinned to its day
// (its Julian day number, as the generator reads a mark,
// tasks/store/TaskCirculateRule.h) before anything can move the rule: it
// then never counts for another week. The marks are this installation's
// own and never go up, so nothing is stamped. A second run finds no 1.
void PinEarlierWeekMarks(TDMSQLite& db)
{
    TSQLiteQuery probe;
    Probe(db, probe, QStringLiteral("TaskCirculate"));
    if (!HasColumn(probe, QStringLiteral("LastCirculateDate")) || !HasColumn(probe, QStringLiteral("Week_CreateMonday")))
        return;
    static const char* const days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    QStringList marks, marked;
    for (const char* day : days) {
        marks << QStringLiteral("Week_Create") + QLatin1String(day);
        marked << marks.back() + QStringLiteral(" = 1");
    }
    struct TRule {
        qint64 RowId = 0;
        QDate Monday;
        QStringList Marks;
    };
    std::vector<TRule> rules;
    const QDate today = Now().date();
    db.SQLStream(QStringLiteral("SELECT rowid, LastCirculateDate, ") + marks.join(QStringLiteral(", ")) +
                     QStringLiteral(" FROM TaskCirculate WHERE ") + marked.join(QStringLiteral(" OR ")),
                 {}, [&](Platform::TSqlStatement& st) {
                     const QDateTime last = StoredSecondsToDateTimeAfterEpoch(st.ColumnValue(1));
                     const QDate stands = last.isValid() ? last.date() : today;
                     TRule rule{st.ColumnInt64(0), stands.addDays(1 - stands.dayOfWeek()), {}};
                     for (int i = 0; i < marks.size(); ++i)
                         if (st.ColumnType(2 + i) != Platform::TSqlStatement::SqlNull && st.ColumnInt64(2 + i) == 1)
                             rule.Marks << marks.at(i);
                     rules.push_back(rule);
                 });
    // Nothing to pin writes nothing: the file stays as it was.
    if (rules.empty())
        return;
    // A rule the user changed and has not sent yet keeps only that change
    // in the record of what changed here.
    FieldChanges::TWriteOrigin quiet(db, FieldChanges::TOrigin::Quiet);
    for (const TRule& rule : rules) {
        QStringList sets;
        QVariantMap params{{QStringLiteral("RowId"), rule.RowId}};
        for (const QString& mark : rule.Marks) {
            sets << mark + QStringLiteral(" = :") + mark;
            params.insert(mark, rule.Monday.addDays(marks.indexOf(mark)).toJulianDay());
        }
        db.SQLExce(QStringLiteral("UPDATE TaskCirculate SET ") + sets.join(QStringLiteral(", ")) +
                       QStringLiteral(" WHERE rowid = :RowId"),
                   params);
    }
    quiet.Commit();
}

// Creates each index whose table exists with every column of the index; a
// table of an older shape keeps working without it.
void CreateIndexes(TDMSQLite& db, const QStringList& tables, std::initializer_list<TColumnIndex> indexes)
{
    TSQLiteQuery probe;
    for (const TColumnIndex& index : indexes) {
        if (!HasTable(tables, QLatin1String(index.Table)))
            continue;
        Probe(db, probe, QLatin1String(index.Table));
        const QStringList columns = QString::fromLatin1(index.Columns).split(QStringLiteral(", "));
        if (!std::all_of(columns.cbegin(), columns.cend(), [&](const QString& c) { return HasColumn(probe, c); }))
            continue;
        db.SQLExce(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                       .arg(QLatin1String(index.Name), QLatin1String(index.Table), QLatin1String(index.Columns)));
    }
}

void UpgradeConfigSteps(TDMSQLite& db)
{
    const QStringList tables = db.TableNames();
    const struct {
        QString Name;
        QString Create;
    } steps[] = {
        {QStringLiteral("ContactMK66Caption"),
         QStringLiteral("CREATE TABLE ContactMK66Caption (ContactMK66CaptionID NVARCHAR(36) NOT NULL, ") + MK66Columns() +
             QStringLiteral(", ") + SyncColumns +
             QStringLiteral(", CONSTRAINT sqlite_autoindex_ContactMK66Caption PRIMARY KEY (ContactMK66CaptionID))")},
        {QStringLiteral("FolderProjectTree"), TreeStateTable(QStringLiteral("FolderProjectTree"))},
        {QStringLiteral("ProjectWBSTree"), TreeStateTable(QStringLiteral("ProjectWBSTree"))},
        {QStringLiteral("ContactCategoryTree"), TreeStateTable(QStringLiteral("ContactCategoryTree"))},
        {QStringLiteral("KnowledgeTree"), TreeStateTable(QStringLiteral("KnowledgeTree"))},
    };
    for (const auto& step : steps)
        if (!HasTable(tables, step.Name))
            db.SQLExce(step.Create);
}

// A new device tag with the current adapter address (and what else the
// assignments set).
void RenewDeviceTag(TDMSQLite& db, const QString& assignments, QVariantMap params)
{
    params.insert(QStringLiteral("tag"), TSQLiteBase::NewGUIDKey());
    params.insert(QStringLiteral("mac"), GetMacAddress(0));
    db.SQLExce(TSQLiteGlobalConfig::UpdateFirstRowSQL(assignments), params);
}

// Steps 9./10. for a row that has its program folder: a copied
// installation, or a database from another one, gets a new tag.
void RenewTagOfMovedFolder(TDMSQLite& db)
{
    TSQLiteQuery probe;
    db.SQLOpen(probe, QStringLiteral("SELECT InstallDir FROM GlobalConfig ORDER BY rowid LIMIT 1"));
    const QString installDir = GetAppDir();
    const QString stored = probe.IsEmpty() ? QString() : probe.Field(0)->AsString();
    if (stored.compare(installDir, Qt::CaseInsensitive) != 0)
        RenewDeviceTag(db, QStringLiteral("InstallDir = :dir, MacAddress = :mac, DeviceTag = :tag"),
                       {{QStringLiteral("dir"), installDir}});
}

// movedFolder: whether a tag made in another program folder is renewed
// here (else RenewMovedFolderDeviceTag does it later).
void UpgradeTaskSteps(TDMSQLite& db, bool movedFolder)
{
    TSQLiteQuery probe;
    const auto exec = [&](const QString& sql, const QVariantMap& params = {}) { db.SQLExce(sql, params); };

    // 1. Picture of a dream.
    Probe(db, probe, QStringLiteral("Dream"));
    if (!HasColumn(probe, QStringLiteral("PictureFile")))
        exec(QStringLiteral("ALTER TABLE Dream ADD PictureFile NTEXT NULL"));

    // 2. Recurrence: kind of the generated item and the weekly bookkeeping.
    Probe(db, probe, QStringLiteral("TaskCirculate"));
    if (!HasColumn(probe, QStringLiteral("CirculateGTDType")))
        exec(QStringLiteral("ALTER TABLE TaskCirculate ADD CirculateGTDType INT NULL"));
    if (!HasColumn(probe, QStringLiteral("Week_CreateMonday"))) {
        for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
            exec(QStringLiteral("ALTER TABLE TaskCirculate ADD Week_Create%1 INT NULL").arg(QLatin1String(day)));
    }
    PinEarlierWeekMarks(db);

    // 3. Task: linked reminder, pre-start reminder, contact of a contact record.
    Probe(db, probe, QStringLiteral("Task"));
    if (!HasColumn(probe, QStringLiteral("RemindID")))
        exec(QStringLiteral("ALTER TABLE Task ADD RemindID NVARCHAR(36) NULL"));
    if (!HasColumn(probe, QStringLiteral("PreRemindMinute")))
        exec(QStringLiteral("ALTER TABLE Task ADD PreRemindMinute INT NULL"));
    if (!HasColumn(probe, QStringLiteral("ConnectContactID")))
        exec(QStringLiteral("ALTER TABLE Task ADD ConnectContactID NVARCHAR(36) NULL"));

    // 4. Reminder: the record a reminder belongs to.
    Probe(db, probe, QStringLiteral("Remind"));
    if (!HasColumn(probe, QStringLiteral("ForeignID"))) {
        exec(QStringLiteral("ALTER TABLE Remind ADD ForeignID NVARCHAR(36) NULL"));
        exec(QStringLiteral("ALTER TABLE Remind ADD ForeignType INT NULL"));
    }

    // 5. The installation record.
    const QStringList tables = db.TableNames();
    if (!HasTable(tables, QStringLiteral("GlobalConfig")))
        exec(QStringLiteral("CREATE TABLE GlobalConfig (DeviceTag NVARCHAR(36), "
                            "CONSTRAINT sqlite_autoindex_GlobalConfig_1 PRIMARY KEY (DeviceTag))"));

    // 6. Exactly one row with a device tag.
    const QString selectAll = QStringLiteral("SELECT * FROM GlobalConfig ORDER BY rowid");
    db.SQLOpen(probe, selectAll);
    if (!probe.IsEmpty()) {
        if (IsBlankStr(probe.FieldByName(QStringLiteral("DeviceTag"))->AsString()))
            exec(TSQLiteGlobalConfig::UpdateFirstRowSQL(QStringLiteral("DeviceTag = :tag")),
                 {{QStringLiteral("tag"), TSQLiteBase::NewGUIDKey()}});
    } else {
        exec(QStringLiteral("INSERT INTO GlobalConfig (DeviceTag) VALUES (:tag)"),
             {{QStringLiteral("tag"), TSQLiteBase::NewGUIDKey()}});
    }
    const bool hadLoginPassword = HasColumn(probe, QStringLiteral("LoginPassword"));
    const bool hadMacAddress = HasColumn(probe, QStringLiteral("MacAddress"));
    const bool hadInstallDir = HasColumn(probe, QStringLiteral("InstallDir"));

    // 7. Local login password.
    if (!hadLoginPassword)
        exec(QStringLiteral("ALTER TABLE GlobalConfig ADD LoginPassword NVARCHAR(50) NULL"));

    // 8. Adapter address the tag was made for: a new tag with it.
    if (!hadMacAddress) {
        exec(QStringLiteral("ALTER TABLE GlobalConfig ADD MacAddress NTEXT"));
        RenewDeviceTag(db, QStringLiteral("MacAddress = :mac, DeviceTag = :tag"), {});
    }

    // 9./10. Program folder the tag was made for: a copied installation or
    // a database from another one gets a new tag.
    if (hadInstallDir) {
        if (movedFolder)
            RenewTagOfMovedFolder(db);
    } else {
        exec(QStringLiteral("ALTER TABLE GlobalConfig ADD InstallDir NTEXT"));
        RenewDeviceTag(db, QStringLiteral("InstallDir = :dir, MacAddress = :mac, DeviceTag = :tag"),
                       {{QStringLiteral("dir"), GetAppDir()}});
    }

    // 11. Customer-profile answers of a contact.
    if (!HasTable(tables, QStringLiteral("ContactMK66")))
        exec(QStringLiteral("CREATE TABLE ContactMK66 (ContactID NVARCHAR(36) NOT NULL, ") + MK66Columns() +
             QStringLiteral(", ") + SyncColumns + QStringLiteral(", CONSTRAINT sqlite_autoindex_ContactMK66 PRIMARY KEY (ContactID))"));

    // 12. Contact photos.
    if (!HasTable(tables, QStringLiteral("ContactImage")))
        exec(QStringLiteral("CREATE TABLE ContactImage (ContactID NVARCHAR(36) NOT NULL, ImageFileName NTEXT, "
                            "ImageFileBlob BLOB, CreateDT BIGINT NOT NULL, UpdateDT BIGINT NOT NULL, "
                            "ClientModify INT NOT NULL, CONSTRAINT sqlite_autoindex_ContactImage PRIMARY KEY (ContactID))"));

    // 13. The contact purge deletes by ContactID from ContactConnect, so
    // every task database has it (older ones lack it).
    if (!HasTable(tables, QStringLiteral("ContactConnect")))
        exec(QStringLiteral("CREATE TABLE ContactConnect (ContactConnectID NVARCHAR(36) NOT NULL, "
                            "ContactID NVARCHAR(36), DeleteFlag INT, CreateDT BIGINT, UpdateDT BIGINT, "
                            "ClientModify INT, CONSTRAINT sqlite_autoindex_ContactConnect PRIMARY KEY "
                            "(ContactConnectID))"));

    // 14. Indexes of the look-ups by contact and by task (Task's
    // ConnectContactID exists since step 3), each on a table that exists.
    const struct {
        const char* Table;
        const char* Index;
    } indexes[] = {
        {"TaskContact", "IX_TaskContact_TaskID ON TaskContact (TaskID)"},
        {"TaskContact", "IX_TaskContact_ContactID ON TaskContact (ContactID)"},
        {"ContactCategoryLink", "IX_ContactCategoryLink_ContactID ON ContactCategoryLink (ContactID)"},
        {"ContactCategoryLink",
         "IX_ContactCategoryLink_ContactCategoryID ON ContactCategoryLink (ContactCategoryID)"},
        {"ContactRemark", "IX_ContactRemark_ContactID ON ContactRemark (ContactID)"},
        {"Task", "IX_Task_ConnectContactID ON Task (ConnectContactID)"},
        // A task's summary is looked up by its task on every save and open.
        {"TaskSummary", "IX_TaskSummary_TaskID ON TaskSummary (TaskID)"},
    };
    for (const auto& index : indexes)
        if (HasTable(tables, QLatin1String(index.Table)))
            exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + QLatin1String(index.Index));

    // 15. The dream board's list without walking the pictures.
    CreateIndexes(db, tables, {DreamCacheIndex});

    // 16. The start's order-index check and pre-start reminders (the
    // pre-start minutes exist since step 3). On a large table this is the
    // one long step of an upgrade; a kill during it rolls it back whole.
    CreateIndexes(db, tables, {TaskSiblingIndex, TaskPreRemindIndex});

    // 17. Dates the server lacks go up once more.
    ResendEmptiedDates(db, TaskResentDates);

    // 18. The record of what a tick of ✓ wrote, and the triggers that keep
    // it true (the table is this installation's own, never synchronised).
    if (HasTable(tables, QStringLiteral("Task")))
        TaskTickRecordTable::Make(db.SQLiteConnection());
}

// The knowledge database: the knowledge tree's and the diary's caches.
void UpgradeKnowledgeSteps(TDMSQLite& db)
{
    CreateIndexes(db, db.TableNames(), {KnowledgeCacheIndex, DiaryCacheIndex});
    ResendEmptiedDates(db, KnowledgeResentDates);
}

// The attachment database: its rows are looked up by their owner (every
// open and save of a document), which without these indexes scans the
// whole table once per owner.
void UpgradeAttachmentSteps(TDMSQLite& db)
{
    const QStringList tables = db.TableNames();
    const struct {
        const char* Table;
        const char* Index;
    } indexes[] = {
        {"HTMLAttachment", "IX_HTMLAttachment_ForeignID ON HTMLAttachment (ForeignID)"},
        {"Attachment", "IX_Attachment_ForeignID ON Attachment (ForeignID)"},
    };
    for (const auto& index : indexes)
        if (HasTable(tables, QLatin1String(index.Table)))
            db.SQLExce(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + QLatin1String(index.Index));
}

} // namespace

void UpgradeAttachmentDatabase(TDMSQLite& db)
{
    RunUpgrade(db, [&db] { UpgradeAttachmentSteps(db); });
}

void UpgradeKnowledgeDatabase(TDMSQLite& db)
{
    RunUpgrade(db, [&db] { UpgradeKnowledgeSteps(db); });
}

void UpgradeConfigDatabase(TDMSQLite& db)
{
    RunUpgrade(db, [&db] { UpgradeConfigSteps(db); });
}

void UpgradeTaskDatabase(TDMSQLite& db)
{
    RunUpgrade(db, [&db] { UpgradeTaskSteps(db, true); });
}

void UpgradeTaskDatabaseAtStart(TDMSQLite& db)
{
    RunUpgrade(db, [&db] { UpgradeTaskSteps(db, false); });
}

void RenewMovedFolderDeviceTag(TDMSQLite& db)
{
    RunUpgrade(db, [&db] { RenewTagOfMovedFolder(db); });
}
