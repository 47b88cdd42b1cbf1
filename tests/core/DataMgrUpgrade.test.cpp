/*
 * Runs the upgrades of the task, config, attachment and knowledge databases on files made or
 * copied into a temporary folder, then compares schema and rows with what is expected. The usual
 * path is to create a file, connect, upgrade, take a text snapshot, upgrade again and require the
 * same snapshot, so a second run must be a no-op. Failure tests install an SQLite authorizer that
 * refuses one chosen statement, then check that the file is back in its earlier state and that a
 * new run completes. Other tests drive TSQLiteGlobalConfig on an upgraded database. The
 * application folder and the fake adapter must be set up before a task upgrade, because the stored
 * GlobalConfig row is checked against them.
 */
#include "core/AppPaths.h"
#include "core/DataMgr.Upgrade.h"
#include "core/SQLite.GlobalConfig.h"
#include "platform/Clock.h"
#include "DatabaseFixture.h"
#include "QueryRows.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <functional>

using DatabaseFixture::CreateDatabase;
using DatabaseFixture::TFakeAdapters;

namespace {

// A task database of the oldest shape the upgrade knows.
const QString OldTaskDdl = QStringLiteral(
    "CREATE TABLE Task (TaskID NVARCHAR(36) NOT NULL, Subject NTEXT, CONSTRAINT sqlite_autoindex_Task PRIMARY KEY (TaskID));"
    "CREATE TABLE TaskCirculate (TaskCirculateID NVARCHAR(36) NOT NULL, CONSTRAINT sqlite_autoindex_TaskCirculate PRIMARY KEY (TaskCirculateID));"
    "CREATE TABLE Remind (RemindID NVARCHAR(36) NOT NULL, CONSTRAINT sqlite_autoindex_Remind PRIMARY KEY (RemindID));"
    "CREATE TABLE Dream (DreamID NVARCHAR(36) NOT NULL, CONSTRAINT sqlite_autoindex_Dream PRIMARY KEY (DreamID));");

// The address expected in GlobalConfig as long as a test leaves the fake adapter at its default.
// The stored form is lower-case hex pairs joined by hyphens.
const QString MacA = QStringLiteral("0a-1b-2c-3d-4e-5f");

// Everything a run could change: the schema and the rows of GlobalConfig.
QString Snapshot(TDMSQLite& db)
{
    TSQLiteQuery q;
    QStringList lines;
    // Sorting by name keeps the text independent of the order in which the tables and indexes were
    // created.
    db.SQLOpen(q, QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY name"));
    for (q.First(); !q.Eof(); q.Next())
        lines << q.Field(0)->AsString() + QLatin1Char('|') + q.Field(1)->AsString();
    // The old-shape database has no GlobalConfig before its first upgrade, and selecting from it
    // would fail, so a snapshot taken then holds the schema alone.
    if (db.TableNames().contains(QStringLiteral("GlobalConfig"))) {
        db.SQLOpen(q, QStringLiteral("SELECT * FROM GlobalConfig"));
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList values;
            // Each value is written with its column name, and NULL is spelled out, so a change
            // from NULL to an empty string shows up as a difference.
            for (int i = 0; i < q.FieldCount(); ++i)
                values << q.FieldNames().at(i) + QLatin1Char('=') + (q.Field(i)->IsNull() ? QStringLiteral("<null>") : q.Field(i)->AsString());
            lines << values.join(QLatin1Char(','));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList Columns(TDMSQLite& db, const QString& table)
{
    TSQLiteQuery q;
    // The condition matches no row, yet the open query still knows its columns. The names come
    // back in table order, so callers can check where an added column landed as well as that it
    // exists.
    db.SQLOpen(q, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1=2"));
    return q.FieldNames();
}

// A plain copy of the first GlobalConfig row plus the number of rows. It holds no field handles,
// so a copy taken before an upgrade can be compared with one taken after it.
struct TGlobalRow {
    QString DeviceTag, LoginPassword, MacAddress, InstallDir;
    int Rows = 0;
};

TGlobalRow GlobalRow(TDMSQLite& db)
{
    // Any shape of the table: missing columns read as empty.
    TSQLiteQuery q;
    // Ordering by rowid makes the first row a fixed choice should there be several. The fields are
    // read straight after opening, without a call to First().
    db.SQLOpen(q, QStringLiteral("SELECT * FROM GlobalConfig ORDER BY rowid"));
    const auto text = [&](const char* column) {
        // FindField gives a null pointer for a column the table does not have. The case whose
        // GlobalConfig lacks MacAddress and InstallDir depends on this check.
        const TSQLiteFieldPtr f = q.FindField(QLatin1String(column));
        return f ? f->AsString() : QString();
    };
    TGlobalRow row;
    row.Rows = q.RecordCount();
    row.DeviceTag = text("DeviceTag");
    row.LoginPassword = text("LoginPassword");
    row.MacAddress = text("MacAddress");
    row.InstallDir = text("InstallDir");
    return row;
}

// Gives each test its own temporary folder with a connected task database of the old shape. The
// upgrade itself is left to the test, so that it can alter the old file first.
class UpgradeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before an upgrade, since the InstallDir written to GlobalConfig is compared
        // with GetAppDir().
        SetAppDir(Home.path());
        Path = Home.filePath(QStringLiteral("Data/Cloud/Task.db"));
        CreateDatabase(Path, OldTaskDdl);
        Db.Connect(Path, true);
    }
    // TearDown runs before the members are destroyed, so the database file is closed by the time
    // Home removes its folder.
    void TearDown() override { Db.Disconnect(); }

    // Declared first and therefore destroyed last, after the connection that uses a file inside
    // it.
    QTemporaryDir Home;
    QString Path;
    TFakeAdapters Adapters;
    TDMSQLite Db;
};

} // namespace

TEST_F(UpgradeTest, OldTaskDatabaseIsUpgradedOnceAndOnlyOnce)
{
    UpgradeTaskDatabase(Db);

    const QStringList circulate = Columns(Db, QStringLiteral("TaskCirculate"));
    // The order matters here: ALTER TABLE appends columns, so this list also records that
    // CirculateGTDType is added before the seven week columns.
    EXPECT_EQ(circulate, (QStringList{QStringLiteral("TaskCirculateID"), QStringLiteral("CirculateGTDType"),
                                      QStringLiteral("Week_CreateMonday"), QStringLiteral("Week_CreateTuesday"),
                                      QStringLiteral("Week_CreateWednesday"), QStringLiteral("Week_CreateThursday"),
                                      QStringLiteral("Week_CreateFriday"), QStringLiteral("Week_CreateSaturday"),
                                      QStringLiteral("Week_CreateSunday")}));
    EXPECT_EQ(Columns(Db, QStringLiteral("Task")),
              (QStringList{QStringLiteral("TaskID"), QStringLiteral("Subject"), QStringLiteral("RemindID"),
                           QStringLiteral("PreRemindMinute"), QStringLiteral("ConnectContactID")}));
    EXPECT_EQ(Columns(Db, QStringLiteral("Remind")),
              (QStringList{QStringLiteral("RemindID"), QStringLiteral("ForeignID"), QStringLiteral("ForeignType")}));
    EXPECT_EQ(Columns(Db, QStringLiteral("Dream")), (QStringList{QStringLiteral("DreamID"), QStringLiteral("PictureFile")}));
    EXPECT_EQ(Columns(Db, QStringLiteral("GlobalConfig")),
              (QStringList{QStringLiteral("DeviceTag"), QStringLiteral("LoginPassword"), QStringLiteral("MacAddress"),
                           QStringLiteral("InstallDir")}));
    const QStringList mk66 = Columns(Db, QStringLiteral("ContactMK66"));
    // Stops the test on a wrong size, because the indexed reads below would run past the end of a
    // shorter list. The 70 columns are ContactID, MK1 to MK66 at positions 1 to 66, and three
    // stamp columns from position 67.
    ASSERT_EQ(mk66.size(), 70);
    EXPECT_EQ(mk66.first(), QStringLiteral("ContactID"));
    EXPECT_EQ(mk66.at(1), QStringLiteral("MK1"));
    EXPECT_EQ(mk66.at(66), QStringLiteral("MK66"));
    EXPECT_EQ(mk66.mid(67), (QStringList{QStringLiteral("CreateDT"), QStringLiteral("UpdateDT"), QStringLiteral("ClientModify")}));
    EXPECT_EQ(Columns(Db, QStringLiteral("ContactImage")),
              (QStringList{QStringLiteral("ContactID"), QStringLiteral("ImageFileName"), QStringLiteral("ImageFileBlob"),
                           QStringLiteral("CreateDT"), QStringLiteral("UpdateDT"), QStringLiteral("ClientModify")}));

    const TGlobalRow row = GlobalRow(Db);
    EXPECT_EQ(row.Rows, 1);
    // 36 characters is the length of a GUID in text form without braces: 32 hex digits and 4
    // hyphens.
    EXPECT_EQ(row.DeviceTag.size(), 36);
    EXPECT_EQ(row.MacAddress, MacA);
    EXPECT_EQ(row.InstallDir, GetAppDir());
    EXPECT_TRUE(row.LoginPassword.isEmpty());

    // The snapshot includes the GlobalConfig row, so the second run must keep the device tag as
    // well as the schema.
    const QString once = Snapshot(Db);
    UpgradeTaskDatabase(Db);
    EXPECT_EQ(Snapshot(Db), once);
}

// When the device tag is renewed at start-up.
TEST_F(UpgradeTest, DeviceTagRenewal)
{
    // Each case damages an already upgraded database in one way and says what the next upgrade
    // must do about it. The two flags are separate because a blank tag is replaced while the
    // stored folder and address stay, whereas a changed folder replaces all three.
    const struct {
        const char* Name;
        QString Change; // statement run on an upgraded database
        bool Renewed;
        bool InstallDirAndAddressReset;
    } cases[] = {
        {"nothing changed", {}, false, false},
        {"blank tag", QStringLiteral("UPDATE GlobalConfig SET DeviceTag = '   '"), true, false},
        {"copied from another folder", QStringLiteral("UPDATE GlobalConfig SET InstallDir = '/opt/elsewhere/', MacAddress = 'ff-ff-ff-ff-ff-ff'"), true, true},
        {"empty folder", QStringLiteral("UPDATE GlobalConfig SET InstallDir = ''"), true, true},
        {"folder differs in case only", QStringLiteral("UPDATE GlobalConfig SET InstallDir = upper(InstallDir)"), false, false},
        {"other adapter (renewed on demand only)", QStringLiteral("UPDATE GlobalConfig SET MacAddress = 'ff-ff-ff-ff-ff-ff'"), false, false},
        {"no row", QStringLiteral("DELETE FROM GlobalConfig"), true, true},
        {"table without address and folder",
         QStringLiteral("DROP TABLE GlobalConfig; CREATE TABLE GlobalConfig (DeviceTag NVARCHAR(36), LoginPassword NVARCHAR(50) NULL, "
                        "CONSTRAINT sqlite_autoindex_GlobalConfig_1 PRIMARY KEY (DeviceTag)); "
                        "INSERT INTO GlobalConfig VALUES ('11111111-1111-1111-1111-111111111111', 'secret')"),
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts from a new file, so a change made by one cannot influence the next.
        // The connection is closed before the file is removed.
        Db.Disconnect();
        QFile::remove(Path);
        CreateDatabase(Path, OldTaskDdl);
        Db.Connect(Path, true);
        UpgradeTaskDatabase(Db);
        // The first case has no statement and serves as the control: an untouched database must
        // keep its tag.
        if (!c.Change.isEmpty())
            Db.SQLiteConnection().ExecScript(c.Change);
        // Taken after the change, so it holds the altered values. Without a row the old tag reads
        // as empty, and any new tag then counts as renewed.
        const TGlobalRow before = GlobalRow(Db);

        UpgradeTaskDatabase(Db);
        const TGlobalRow after = GlobalRow(Db);
        EXPECT_EQ(after.Rows, 1);
        EXPECT_EQ(after.DeviceTag.size(), 36);
        EXPECT_EQ(after.DeviceTag != before.DeviceTag, c.Renewed);
        if (c.InstallDirAndAddressReset) {
            EXPECT_EQ(after.InstallDir, GetAppDir());
            EXPECT_EQ(after.MacAddress, MacA);
        } else {
            // What stays is the altered value, not the one from the first upgrade. In the case of
            // the other adapter, ff-ff-ff-ff-ff-ff is still stored after the upgrade, because only
            // GetDeviceTag reacts to the adapter.
            EXPECT_EQ(after.InstallDir, before.InstallDir);
            EXPECT_EQ(after.MacAddress, before.MacAddress);
        }
        if (QString(c.Name) == QStringLiteral("table without address and folder")) {
            EXPECT_EQ(after.LoginPassword, QStringLiteral("secret")) << "the login password survives";
        }
    }
}

TEST_F(UpgradeTest, DeviceTagOnDemandFollowsTheAdapter)
{
    UpgradeTaskDatabase(Db);
    TSQLiteGlobalConfig config(&Db);
    // The upgrade has just stored the address of the fake adapter, so this first call finds a
    // match and gives the tag that later calls are measured against.
    const QString first = config.GetDeviceTag();
    EXPECT_EQ(config.GetDeviceTag(), first) << "same adapter: same tag";

    // Stored address in another case counts as the same.
    Db.SQLiteConnection().ExecScript(QStringLiteral("UPDATE GlobalConfig SET MacAddress = upper(MacAddress)"));
    EXPECT_EQ(config.GetDeviceTag(), first);

    // The six bytes become the stored text 11-22-33-44-55-66. The stored address no longer
    // matches, so the next call must make a new tag and save it together with the new address.
    Adapters.Address = QByteArray::fromHex("112233445566");
    const QString second = config.GetDeviceTag();
    EXPECT_NE(second, first);
    EXPECT_EQ(GlobalRow(Db).MacAddress, QStringLiteral("11-22-33-44-55-66"));
    // Shows that the new address was saved with the tag. If only the tag were written, the
    // addresses would still differ and this call would renew it again.
    EXPECT_EQ(config.GetDeviceTag(), second);

    // A machine without an adapter: the empty address is stored and then kept.
    Adapters.Address.clear();
    const QString third = config.GetDeviceTag();
    EXPECT_NE(third, second);
    // QString() compares equal to any empty string, so this accepts an address that reads back as
    // empty whether it was stored as empty text or as NULL.
    EXPECT_EQ(GlobalRow(Db).MacAddress, QString());
    EXPECT_EQ(config.GetDeviceTag(), third);
}

TEST_F(UpgradeTest, LoginPasswordSave)
{
    UpgradeTaskDatabase(Db);
    const QString tag = GlobalRow(Db).DeviceTag;
    TSQLiteGlobalConfig config(&Db);
    // The quote in the password would end a string literal if the value were pasted into the SQL
    // text, so it has to come back unchanged.
    config.Save(QStringLiteral("pa'ss"));
    EXPECT_EQ(GlobalRow(Db).LoginPassword, QStringLiteral("pa'ss"));
    EXPECT_EQ(GlobalRow(Db).DeviceTag, tag);
    // The two writes must not disturb each other: Save leaves the tag alone, and SaveDeviceTag
    // leaves the password saved above.
    config.SaveDeviceTag(QStringLiteral("22222222-2222-2222-2222-222222222222"), QStringLiteral("aa-bb-cc-dd-ee-ff"));
    EXPECT_EQ(GlobalRow(Db).DeviceTag, QStringLiteral("22222222-2222-2222-2222-222222222222"));
    EXPECT_EQ(GlobalRow(Db).LoginPassword, QStringLiteral("pa'ss"));
}

TEST_F(UpgradeTest, WeekColumnsAreDecidedByMondayAlone)
{
    // With Monday present the upgrade takes the whole week group as done and adds none of the
    // other six days. CirculateGTDType is decided separately, so it is still added and lands after
    // the Monday column.
    Db.SQLiteConnection().ExecScript(QStringLiteral("ALTER TABLE TaskCirculate ADD Week_CreateMonday INT NULL"));
    UpgradeTaskDatabase(Db);
    EXPECT_EQ(Columns(Db, QStringLiteral("TaskCirculate")),
              (QStringList{QStringLiteral("TaskCirculateID"), QStringLiteral("Week_CreateMonday"), QStringLiteral("CirculateGTDType")}));
}

TEST_F(UpgradeTest, MissingTableStopsTheUpgrade)
{
    Db.SQLiteConnection().ExecScript(QStringLiteral("DROP TABLE Dream"));
    // A try block is used in place of EXPECT_THROW because the text of the error is checked too:
    // it must name both the database file and the missing table.
    try {
        UpgradeTaskDatabase(Db);
        ADD_FAILURE() << "upgraded without Dream";
    } catch (const Platform::TSqlError& e) {
        EXPECT_TRUE(e.Message().contains(Path)) << "names the file: " << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Dream"))) << e.what();
    }
}

namespace {

// Denies the k-th statement of one kind on one table, as a failing disk or
// a kill at that moment would stop the upgrade there.
struct TDenyNth {
    int Action;
    // Compared without regard to case, as SQLite does with table names.
    QByteArray Table;
    // Counted from 1, so 1 refuses the first matching statement.
    int Nth;
    // Goes on counting after the refusal. A final value equal to Nth therefore proves that no
    // further matching statement was tried.
    int Seen = 0;

    // SQLite calls this while it prepares a statement, and SQLITE_DENY makes that preparation fail
    // with an error. It is static because the C interface takes a plain function pointer; the
    // object itself arrives as the first argument.
    static int Callback(void* self, int action, const char* a, const char* b, const char*, const char*)
    {
        auto* deny = static_cast<TDenyNth*>(self);
        // ALTER TABLE names its table second, CREATE TABLE first.
        const char* table = action == SQLITE_ALTER_TABLE ? b : a;
        // The order of the conditions matters: the counter rises only once the action and the
        // table have matched. With Nth = 3 on Task, two ALTER TABLE statements pass, the third is
        // refused, and statements on other tables are not counted.
        if (action == deny->Action && table && deny->Table.compare(table, Qt::CaseInsensitive) == 0 &&
            ++deny->Seen == deny->Nth)
            return SQLITE_DENY;
        return SQLITE_OK;
    }
};

QString Schema(TDMSQLite& db)
{
    // Unlike Snapshot this leaves out the GlobalConfig row, so two databases upgraded separately
    // can be compared even though their device tags may differ.
    TSQLiteQuery q;
    QStringList lines;
    db.SQLOpen(q, QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
    for (q.First(); !q.Eof(); q.Next())
        lines << q.Field(0)->AsString() + QLatin1Char('|') + q.Field(1)->AsString() + QLatin1Char('|') + q.Field(2)->AsString();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// An upgrade stopped at any statement leaves the database exactly as it was,
// and the next start upgrades it completely. Without one transaction a stop
// between Week_CreateMonday and Week_CreateSunday (or between ForeignID and
// ForeignType) left the rest of the group missing for good, since the first
// column of a group decides for all of them.
TEST_F(UpgradeTest, UpgradeStoppedAtAnyStatementLeavesTheDatabaseAsItWas)
{
    // An undisturbed upgrade supplies the schema that every interrupted and repeated one must
    // reach.
    UpgradeTaskDatabase(Db);
    const QString complete = Schema(Db);

    const struct {
        const char* Table;
        // Must match the columns the upgrade adds. TaskCirculate has 8: CirculateGTDType and seven
        // week days. GlobalConfig is absent from the old shape, so the run has to create it before
        // its 3 alterations. When the upgrade gains a column on one of these tables, raise the
        // number here, or stopping at the new statement goes untested.
        int Alters; // statements of the upgrade on this old-shape table
    } groups[] = {
        {"Dream", 1}, {"TaskCirculate", 8}, {"Task", 3}, {"Remind", 2}, {"GlobalConfig", 3},
    };
    for (const auto& group : groups) {
        for (int k = 1; k <= group.Alters; ++k) {
            SCOPED_TRACE(std::string(group.Table) + " #" + std::to_string(k));
            Db.Disconnect();
            QFile::remove(Path);
            CreateDatabase(Path, OldTaskDdl);
            Db.Connect(Path, true);
            const QString before = Snapshot(Db);

            // A new object for each round, so Seen starts at 0.
            TDenyNth deny{SQLITE_ALTER_TABLE, group.Table, k};
            sqlite3_set_authorizer(Db.SQLiteConnection().Handle(), &TDenyNth::Callback, &deny);
            EXPECT_THROW(UpgradeTaskDatabase(Db), Platform::TSqlError);
            // SQLite keeps only the pointer to deny, which dies at the end of this round, so the
            // authorizer has to be removed first. It also must not watch the checks and the
            // repeated upgrade below.
            sqlite3_set_authorizer(Db.SQLiteConnection().Handle(), nullptr, nullptr);
            // The k-th statement was reached and the upgrade gave up there. A smaller number would
            // mean the refusal never happened, a larger one that the run carried on after it.
            EXPECT_EQ(deny.Seen, k);
            EXPECT_EQ(Snapshot(Db), before);
            // The rollback must be finished, since the repeated upgrade runs on this same
            // connection.
            EXPECT_FALSE(Db.SQLiteConnection().InTransaction());

            UpgradeTaskDatabase(Db);
            EXPECT_EQ(Schema(Db), complete);
            EXPECT_EQ(GlobalRow(Db).Rows, 1);
        }
    }
}

TEST(ConfigUpgrade, StoppedAtAnyTableLeavesTheDatabaseAsItWas)
{
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("Config/Config.db"));
    // None of the five tables named in the loop exists yet, so the upgrade has to create each of
    // them.
    const QString ddl = QStringLiteral("CREATE TABLE TaskTemplate (TaskTemplateID NVARCHAR(36) NOT NULL PRIMARY KEY);");
    CreateDatabase(path, ddl);
    TDMSQLite db;
    db.Connect(path, false);
    UpgradeConfigDatabase(db);
    const QString complete = Schema(db);
    for (const char* table : {"ContactMK66Caption", "FolderProjectTree", "ProjectWBSTree", "ContactCategoryTree", "KnowledgeTree"}) {
        SCOPED_TRACE(table);
        db.Disconnect();
        QFile::remove(path);
        CreateDatabase(path, ddl);
        db.Connect(path, false);
        const QString before = Schema(db);
        // One refusal is enough per table, as a table is created by a single statement. Tables
        // earlier in the run may already have been created by then, and the schema check below
        // requires that they are gone again.
        TDenyNth deny{SQLITE_CREATE_TABLE, table, 1};
        sqlite3_set_authorizer(db.SQLiteConnection().Handle(), &TDenyNth::Callback, &deny);
        EXPECT_THROW(UpgradeConfigDatabase(db), Platform::TSqlError);
        sqlite3_set_authorizer(db.SQLiteConnection().Handle(), nullptr, nullptr);
        EXPECT_EQ(Schema(db), before);
        UpgradeConfigDatabase(db);
        EXPECT_EQ(Schema(db), complete);
    }
}

// A failed write leaves the loaded row readable: the write runs on a
// statement of its own and never frees the field handles of the row.
TEST_F(UpgradeTest, FailedSaveLeavesTheLoadedRowReadable)
{
    UpgradeTaskDatabase(Db);
    TSQLiteGlobalConfig config(&Db);
    config.Save(QStringLiteral("old"));
    // The trigger makes every UPDATE of a GlobalConfig row fail inside SQLite while reads still
    // work, which stands in for a failed write.
    Db.SQLiteConnection().ExecScript(QStringLiteral(
        "CREATE TRIGGER NoWrites BEFORE UPDATE ON GlobalConfig BEGIN SELECT RAISE(ABORT, 'disk says no'); END;"));
    EXPECT_THROW(config.Save(QStringLiteral("new")), Platform::TSqlError);
    // The field is dereferenced next, so the test must stop here if the handle is gone.
    ASSERT_TRUE(config.FLoginPassword);
    EXPECT_EQ(config.FLoginPassword->AsString(), QStringLiteral("old"));
    EXPECT_THROW(config.SaveDeviceTag(QStringLiteral("T"), QString()), Platform::TSqlError);
    // The refused tag T must appear neither in the loaded row nor in the table.
    EXPECT_EQ(config.FDeviceTag->AsString(), GlobalRow(Db).DeviceTag);

    // Without the row a save has nothing to change: that is an error too.
    Db.SQLiteConnection().ExecScript(QStringLiteral("DROP TRIGGER NoWrites; DELETE FROM GlobalConfig;"));
    try {
        config.Save(QStringLiteral("lost"));
        ADD_FAILURE() << "saved into no row";
    } catch (const Platform::TSqlError& e) {
        EXPECT_TRUE(e.Message().contains(Path)) << e.what();
    }
}

TEST(ConfigUpgrade, CreatesMissingTablesOnce)
{
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("Config/Config.db"));
    // The existing table is written in lower case. The upgrade must recognise it as KnowledgeTree
    // and not try to create it again.
    CreateDatabase(path, QStringLiteral("CREATE TABLE knowledgetree (KeyID NVARCHAR(100) NOT NULL, Expanded INT NULL);"));
    TDMSQLite db;
    db.Connect(path, false);
    UpgradeConfigDatabase(db);

    QStringList tables = db.TableNames();
    // The default sort is case-sensitive and puts capitals before small letters, which is why
    // knowledgetree comes last in the expected list.
    tables.sort();
    EXPECT_EQ(tables, (QStringList{QStringLiteral("ContactCategoryTree"), QStringLiteral("ContactMK66Caption"),
                                   QStringLiteral("FolderProjectTree"), QStringLiteral("ProjectWBSTree"),
                                   QStringLiteral("knowledgetree")}))
        << "names compare without case";
    TSQLiteQuery q;
    db.SQLOpen(q, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'FolderProjectTree'"));
    // SQLite stores the text of the CREATE TABLE statement, so even a change of spacing in the
    // upgrade's DDL makes this comparison fail.
    EXPECT_EQ(q.Field(0)->AsString(),
              QStringLiteral("CREATE TABLE FolderProjectTree(KeyID NVARCHAR(100) NOT NULL, Expanded INT NULL, "
                             "CONSTRAINT sqlite_autoindex_FolderProjectTree PRIMARY KEY (KeyID))"));
    const QStringList caption = Columns(db, QStringLiteral("ContactMK66Caption"));
    ASSERT_EQ(caption.size(), 70);
    EXPECT_EQ(caption.first(), QStringLiteral("ContactMK66CaptionID"));

    const QString once = Snapshot(db);
    UpgradeConfigDatabase(db);
    EXPECT_EQ(Snapshot(db), once);
}

// The shipped empty databases: the first run brings them to the current
// shape, the second changes nothing.
TEST(ShippedUpgrade, SecondRunChangesNothing)
{
    // Without the folder of shipped files there is nothing to copy, so the test ends at once.
    ASSERT_FALSE(TestSupport::ShippedDir().isEmpty());
    QTemporaryDir home;
    SetAppDir(home.path());
    TFakeAdapters adapters;
    for (const char* file : {"Data/Local/Task.db", "Data/Cloud/Task.db", "Config/Config.db", "Data/Local/Attachment.db",
                             "Data/Cloud/Attachment.db", "Data/Local/Knowledge.db", "Data/Cloud/Knowledge.db"}) {
        SCOPED_TRACE(file);
        const QString copy = home.filePath(QLatin1String(file));
        // The upgrade works on a copy and leaves the shipped file as it is for other tests.
        TestSupport::CopyFile(TestSupport::ShippedDir() + QLatin1Char('/') + QLatin1String(file), copy);
        TDMSQLite db;
        db.Connect(copy, false);
        const bool config = QLatin1String(file).endsWith(QLatin1String("Config.db"));
        const bool attachment = QLatin1String(file).endsWith(QLatin1String("Attachment.db"));
        const bool knowledge = QLatin1String(file).endsWith(QLatin1String("Knowledge.db"));
        // Chooses the upgrade from the end of the file name. A name that matches none of the three
        // endings is treated as a task database, so a new kind of file needs its own branch here.
        const auto upgrade = [&] {
            config       ? UpgradeConfigDatabase(db)
            : attachment ? UpgradeAttachmentDatabase(db)
            : knowledge  ? UpgradeKnowledgeDatabase(db)
                         : UpgradeTaskDatabase(db);
        };
        const QString shipped = Snapshot(db);
        upgrade();
        const QString once = Snapshot(db);
        // Every shipped file is expected to need some upgrade. If one is replaced by a file
        // already in the current shape, this check fails and has to be adapted.
        EXPECT_NE(once, shipped);
        upgrade();
        EXPECT_EQ(Snapshot(db), once);
        // The owner look-ups have their indexes.
        if (attachment) {
            // Snapshot writes each entry as name, bar, SQL. Including the bar matches the end of
            // the name, so an index whose name merely starts the same way does not count.
            EXPECT_TRUE(once.contains(QStringLiteral("IX_HTMLAttachment_ForeignID|")));
            EXPECT_TRUE(once.contains(QStringLiteral("IX_Attachment_ForeignID|")));
        } else if (knowledge) {
            // The caches' loads come from indexes alone.
            EXPECT_TRUE(once.contains(QStringLiteral("IX_Knowledge_Cache|")));
            EXPECT_TRUE(once.contains(QStringLiteral("IX_Diary_Cache|")));
        } else if (!config) {
            EXPECT_TRUE(once.contains(QStringLiteral("IX_TaskSummary_TaskID|")));
            EXPECT_TRUE(once.contains(QStringLiteral("IX_Dream_Cache|")));
            // The start's order-index check and pre-start reminders.
            EXPECT_TRUE(shipped.contains(QStringLiteral("IX_Task_OrderIndex_ParentID|")));
            EXPECT_TRUE(once.contains(QStringLiteral("IX_Task_PreRemind|")));
            EXPECT_TRUE(once.contains(QStringLiteral("IX_Task_ParentID|")));
            EXPECT_EQ(GlobalRow(db).Rows, 1);
            EXPECT_TRUE(Columns(db, QStringLiteral("Task")).contains(QStringLiteral("ConnectContactID")));
        }
    }
}

// The indexes of the start on a task table of the shipped shape whose file
// an older program made: the siblings and the pre-start reminders get
// theirs beside the look-up by parent; the rows stay as they were, and a
// second run changes nothing. A table without the columns keeps what it
// has.
TEST(TaskUpgrade, StartIndexesOfAnOlderFile)
{
    QTemporaryDir home;
    SetAppDir(home.path());
    TFakeAdapters adapters;
    const QString task = QStringLiteral(
        "CREATE TABLE Task (TaskID NVARCHAR(36) NOT NULL, Subject NTEXT, StartDT BIGINT, ParentID NVARCHAR(36), "
        "OrderIndex INT, CONSTRAINT sqlite_autoindex_Task PRIMARY KEY (TaskID));");
    const QString rest = QStringLiteral(
        "CREATE TABLE TaskCirculate (TaskID NVARCHAR(36) NOT NULL, CONSTRAINT sqlite_autoindex_TaskCirculate PRIMARY KEY (TaskID));"
        "CREATE TABLE Remind (RemindID NVARCHAR(36) NOT NULL, CONSTRAINT sqlite_autoindex_Remind PRIMARY KEY (RemindID));"
        "CREATE TABLE Dream (DreamID NVARCHAR(36) NOT NULL, CONSTRAINT sqlite_autoindex_Dream PRIMARY KEY (DreamID));");
    const QString parentIndex = QStringLiteral("CREATE INDEX IX_Task_ParentID ON Task (ParentID);");
    // B and C share both parent A and order index 1, so an index that demanded unique pairs could
    // not be built on these rows. The NULL in StartDT and the one in ParentID cover rows without a
    // start or a parent.
    const QString rows = QStringLiteral("INSERT INTO Task VALUES ('A', 'a', 100, NULL, 1), ('B', 'b', NULL, 'A', 1), "
                                        "('C', 'c', 200, 'A', 1);");
    const struct {
        const char* Name;
        QString Ddl;
        // Listed in the byte order SQLite sorts by, capitals first. The entry
        // sqlite_autoindex_Task_1 is the index SQLite itself makes for the primary key. The second
        // case shows that a missing IX_Task_ParentID is not added to such a table.
        QStringList Indexes; // of Task afterwards
    } cases[] = {
        {"older file", task + rest + parentIndex + rows,
         {"IX_Task_OrderIndex_ParentID", "IX_Task_ParentID", "IX_Task_PreRemind", "sqlite_autoindex_Task_1"}},
        {"without the parent index", task + rest + rows,
         {"IX_Task_OrderIndex_ParentID", "IX_Task_PreRemind", "sqlite_autoindex_Task_1"}},
        {"without OrderIndex and StartDT",
         QStringLiteral("CREATE TABLE Task (TaskID NVARCHAR(36) NOT NULL, ParentID NVARCHAR(36), CONSTRAINT "
                        "sqlite_autoindex_Task PRIMARY KEY (TaskID));") +
             rest + parentIndex,
         {"IX_Task_ConnectContactID", "IX_Task_ParentID", "sqlite_autoindex_Task_1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = home.filePath(QStringLiteral("%1.db").arg(QLatin1String(c.Name)));
        CreateDatabase(path, c.Ddl);
        TDMSQLite db;
        db.Connect(path, true);
        // The columns the table had: the upgrade appends its own.
        const QString columns = Columns(db, QStringLiteral("Task")).join(QStringLiteral(", "));
        const auto taskRows = [&db, &columns] {
            return TestSupport::QueryFieldText(db, QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Task ORDER BY TaskID"));
        };
        const QString before = taskRows();
        UpgradeTaskDatabase(db);
        TSQLiteQuery q;
        // IX_Task_ConnectContactID is filtered out here and removed from the expected list below,
        // so this comparison says nothing about whether it exists.
        db.SQLOpen(q, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Task' "
                                     "AND name <> 'IX_Task_ConnectContactID' ORDER BY name"));
        QStringList indexes;
        for (q.First(); !q.Eof(); q.Next())
            indexes << q.Field(0)->AsString();
        QStringList expected = c.Indexes;
        expected.removeAll(QStringLiteral("IX_Task_ConnectContactID"));
        EXPECT_EQ(indexes, expected);
        EXPECT_EQ(taskRows(), before);
        const QString once = Snapshot(db);
        UpgradeTaskDatabase(db);
        EXPECT_EQ(Snapshot(db), once);
        db.Disconnect();
    }
}

// The weekly marks an earlier version set (1, for the week the rule stood
// in) are pinned to the days they mark, the week of LastCirculateDate, or
// this week for a rule without one; other values, the rest of the row and
// its stamps stay, and a second run changes nothing.
TEST(TaskUpgrade, EarlierWeekMarksArePinnedToTheirDays)
{
    QTemporaryDir home;
    SetAppDir(home.path());
    TFakeAdapters adapters;
    // 12 March 2025 is a Wednesday, so "this week" runs from Monday the 10th to Sunday the 16th.
    // The time is one second before midnight UTC.
    Platform::TFixedClock clock(QDateTime(QDate(2025, 3, 12), QTime(23, 59, 59), Qt::UTC));
    Platform::SetClock(&clock);
    // Puts the normal clock back however the test ends, including by an exception. It is declared
    // after the clock and so destroyed before it, which means the global pointer never refers to a
    // dead object.
    struct TRestore {
        ~TRestore() { Platform::SetClock(nullptr); }
    } restore;
    const QString path = home.filePath(QStringLiteral("Task.db"));
    TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Cloud/Task.db"), path);
    TDMSQLite db;
    db.Connect(path, true);
    // Brings the copied file to the current shape first. The rules are inserted afterwards with
    // old-style marks, and the next upgrade has to find and convert them.
    UpgradeTaskDatabase(db);
    const auto seconds = [](const QDate& d, const QTime& t = QTime(0, 0)) {
        return DateTimeToSeconds(QDateTime(d, t, Qt::UTC));
    };
    // A mark already pinned, given as a Julian day number: 3 June 2024 is 2460465. It lies far
    // from the rule's LastCirculateDate, so pinning it a second time would be noticed.
    const qint64 pinned = QDate(2024, 6, 3).toJulianDay();
    // A mark of 1 becomes the date of its weekday in the rule's week. For WEDNESDAY the last date
    // is 19 February 2025, whose week starts on Monday the 17th, so Monday, Wednesday and Sunday
    // become the 17th, 19th and 23rd. SUNDAY checks that 2 March closes the week begun on 24
    // February and does not open the next one. NO DATE and DATE 0 both fall back to the week of
    // the fixed clock, giving Friday the 14th and Monday the 10th.
    const struct {
        const char* TaskID;
        QVariant Last;
        QVariantList Marks; // Monday ... Sunday
        QStringList Pinned; // afterwards
    } rules[] = {
        {"WEDNESDAY", seconds(QDate(2025, 2, 19), QTime(10, 30)), {1, 0, 1, QVariant(), 0, 0, 1},
         {"2025-02-17", "0", "2025-02-19", "<null>", "0", "0", "2025-02-23"}},
        {"SUNDAY", seconds(QDate(2025, 3, 2)), {0, 0, 0, 0, 0, 0, 1},
         {"0", "0", "0", "0", "0", "0", "2025-03-02"}},
        {"NO DATE", QVariant(), {0, 0, 0, 0, 1, 0, 0}, {"0", "0", "0", "0", "2025-03-14", "0", "0"}},
        {"DATE 0", qlonglong(0), {1, 0, 0, 0, 0, 0, 0}, {"2025-03-10", "0", "0", "0", "0", "0", "0"}},
        {"PINNED", seconds(QDate(2025, 3, 10)), {pinned, 0, 0, 0, 0, 0, 0}, {"2024-06-03", "0", "0", "0", "0", "0", "0"}},
    };
    // Must keep the order Monday to Sunday, since the position in this list links a column to its
    // entry in Marks and Pinned.
    const QStringList marks{"Week_CreateMonday",   "Week_CreateTuesday", "Week_CreateWednesday", "Week_CreateThursday",
                            "Week_CreateFriday",   "Week_CreateSaturday", "Week_CreateSunday"};
    for (const auto& r : rules) {
        QVariantMap values{{"TaskID", QLatin1String(r.TaskID)}, {"CirculateType", 3}, {"LastCirculateDate", r.Last},
                           {"DeleteFlag", 0}, {"CreateDT", 7}, {"UpdateDT", 8}, {"ClientModify", 0}};
        for (int i = 0; i < 7; ++i)
            values.insert(marks[i], r.Marks[i]);
        QStringList names, params;
        // Names and parameters are collected in one pass over the map, so the n-th column always
        // meets the n-th placeholder.
        for (auto it = values.begin(); it != values.end(); ++it) {
            names << it.key();
            params << QLatin1Char(':') + it.key();
        }
        db.SQLExce(QStringLiteral("INSERT INTO TaskCirculate (%1) VALUES (%2)")
                       .arg(names.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))),
                   values);
    }
    // Taken after the inserts and before the pinning, to show that converting marks touches
    // neither the last date nor the stamps.
    const QString before = TestSupport::QueryFieldText(
        db, QStringLiteral("SELECT TaskID, LastCirculateDate, UpdateDT, ClientModify FROM TaskCirculate ORDER BY 1"));
    UpgradeTaskDatabase(db);
    for (const auto& r : rules) {
        SCOPED_TRACE(r.TaskID);
        TSQLiteQuery q;
        db.SQLOpen(q, QStringLiteral("SELECT ") + marks.join(QStringLiteral(", ")) +
                          QStringLiteral(" FROM TaskCirculate WHERE TaskID = :k"),
                   {{QStringLiteral("k"), QLatin1String(r.TaskID)}});
        QStringList stored;
        for (int i = 0; i < 7; ++i) {
            const TSQLiteFieldPtr f = q.Field(i);
            const qint64 v = f->IsNull() ? 0 : f->AsLargeInt();
            // Values above 1 are shown as dates, and 0 and 1 as numbers. For example, 2460724
            // reads 2025-02-17, while a mark left unpinned would read 1 and fail the comparison.
            stored << (f->IsNull() ? QStringLiteral("<null>")
                       : v > 1     ? QDate::fromJulianDay(v).toString(Qt::ISODate)
                                   : QString::number(v));
        }
        EXPECT_EQ(stored, r.Pinned);
    }
    EXPECT_EQ(TestSupport::QueryFieldText(db, QStringLiteral("SELECT TaskID, LastCirculateDate, UpdateDT, ClientModify "
                                                              "FROM TaskCirculate ORDER BY 1")),
              before);
    // Covers all columns this time, so a repeated run may not move a pinned day to another week.
    const QString once = TestSupport::QueryFieldText(db, QStringLiteral("SELECT * FROM TaskCirculate ORDER BY 1"));
    UpgradeTaskDatabase(db);
    EXPECT_EQ(TestSupport::QueryFieldText(db, QStringLiteral("SELECT * FROM TaskCirculate ORDER BY 1")), once);
    db.Disconnect();
}

// A table of an older shape that lacks a column of a cache index is
// upgraded without that index (its load fails as it did, the start does
// not); the others get theirs, once.
TEST(KnowledgeUpgrade, CacheIndexesSkipOlderShapes)
{
    QTemporaryDir home;
    SetAppDir(home.path());
    const QString path = home.filePath(QStringLiteral("Data/Cloud/Knowledge.db"));
    CreateDatabase(path, QStringLiteral(
        "CREATE TABLE Knowledge (KnowledgeID NVARCHAR(36) NOT NULL, Subject NTEXT, RemarkText NTEXT, "
        "ParentID NVARCHAR(36), OrderIndex INT, ImageIndex INT, DocType INT, Encrypte INT, DeleteFlag INT, "
        "CreateDT BIGINT, UpdateDT BIGINT, ClientModify INT, CONSTRAINT sqlite_autoindex_Knowledge PRIMARY KEY "
        "(KnowledgeID));"
        "CREATE TABLE Diary (DiaryID NVARCHAR(36) NOT NULL, DiaryDT BIGINT, Subject NTEXT, RemarkText NTEXT, "
        "DeleteFlag INT, CreateDT BIGINT, UpdateDT BIGINT, ClientModify INT, CONSTRAINT sqlite_autoindex_Diary "
        "PRIMARY KEY (DiaryID));"));
    TDMSQLite db;
    db.Connect(path, true);
    UpgradeKnowledgeDatabase(db);
    // Taken after the first run and used twice: for the presence of the indexes, and as the state
    // the second run must keep.
    const QString once = Snapshot(db);
    EXPECT_TRUE(once.contains(QStringLiteral("IX_Knowledge_Cache|")));
    // Written without the closing bar, so it also rules out longer index names with this
    // beginning.
    EXPECT_FALSE(once.contains(QStringLiteral("IX_Diary_Cache"))) << "the diary table lacks Encrypt";
    UpgradeKnowledgeDatabase(db);
    // The index left out must neither appear nor cause an error when the upgrade meets the same
    // Diary table again.
    EXPECT_EQ(Snapshot(db), once);

    db.Disconnect();
}
