// Checks the empty encrypted databases that the build generates from
// resources/ddl/ into the shipped folder: they open with the default key and
// cipher (and only with them), hold exactly the expected tables with exactly
// the expected columns and no rows, the schema upgrades only add their own
// tables to them, and the transfer database repeats the definitions that the
// account and configuration databases have after the upgrades.
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "platform/SqlCipher.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using Platform::TSqlDatabase;
using Platform::TSqlStatement;

namespace {

const QByteArray DbKey = DAYMARK_DB_KEY_DEFAULT;

// Builds "MK1, MK2, ..., MK66" with the same comma-and-space separator that SplitList() cuts at,
// so the result can be spliced into the ContactMK66 and ContactMK66Caption lists below.
QString MK66Columns()
{
    QStringList mk;
    // Numbering starts at 1 and includes 66; the names must match the declared columns exactly.
    for (int i = 1; i <= 66; ++i)
        mk << QStringLiteral("MK%1").arg(i);
    return mk.join(QStringLiteral(", "));
}

// Column lists of every table, in the order the table classes select them.
const std::map<QString, QString>& ExpectedColumns()
{
    // Built on the first call and kept for the rest of the run, so iterators and references into
    // it stay valid. Order counts within a list: the names are compared position by position, and
    // the first one is also taken as the table's primary key. Where a list spans several string
    // literals, each piece but the last has to end in a comma and a space, otherwise the compiler
    // joins two column names into one.
    static const std::map<QString, QString> columns = {
        {"Task", "TaskID, Subject, GTDType, ProjectType, Context, Flagging, Status, CompletedPercent, "
                 "EstimatedTime, StartDT, ScheduleDT, EndDT, Quadrant, Tag, Remark, RemindCheck, RemindDT, "
                 "InMoney, OutMoney, Energy, ParentID, OrderIndex, ContactID, ContactName, "
                 "DeleteFlag, CreateDT, UpdateDT, ClientModify"},
        {"TaskSummary", "TaskSummaryID, TaskID, SummaryText, DeleteFlag, CreateDT, UpdateDT, ClientModify"},
        {"TaskCirculate", "TaskID, CirculateType, Day_DayInterval, Week_WeekInterval, Week_Monday, Week_Tuesday, "
                          "Week_Wednesday, Week_Thursday, Week_Friday, Week_Saturday, Week_Sunday, "
                          "Week_CreateMonday, Week_CreateTuesday, Week_CreateWednesday, Week_CreateThursday, "
                          "Week_CreateFriday, Week_CreateSaturday, Week_CreateSunday, Month_MonthInterval, "
                          "Month_MonthCirType, Month_Day, Month_DayLunar, Month_WeekNum, Month_WeekDay, "
                          "Year_MonthCirType, Year_Month, Year_Day, Year_MonthDayLunar, Year_WeekNum, Year_WeekDay, "
                          "CirculateStartDate, CirculateEndDate, LastCirculateDate, CirculateGTDType, DeleteFlag, "
                          "CreateDT, UpdateDT, ClientModify"},
        {"Remind", "RemindID, Subject, Remark, RemindType, RemindWithStart, RemindHour, RemindMinute, RemindCount, "
                   "RemindInterval, IsForm, IsMusic, MusicFile, Time_RemindDT, Time_RemindDTLunar, Day_DayInterval, "
                   "Week_WeekInterval, Week_Monday, Week_Tuesday, Week_Wednesday, Week_Thursday, Week_Friday, "
                   "Week_Saturday, Week_Sunday, Month_MonthInterval, Month_MonthCirType, Month_Day, Month_DayLunar, "
                   "Month_WeekNum, Month_WeekDay, Year_MonthCirType, Year_Month, Year_Day, Year_MonthDayLunar, "
                   "Year_WeekNum, Year_WeekDay, RemindStartDate, RemindEndDate, DeleteFlag, CreateDT, UpdateDT, "
                   "ClientModify"},
        {"Dream", "DreamID, Subject, Picture, PictureFile, Status, ParentID, OrderIndex, DeleteFlag, CreateDT, "
                  "UpdateDT, ClientModify"},
        {"TaskContact", "TaskContactID, TaskID, ContactID, RoleSubject, DeleteFlag, CreateDT, UpdateDT, ClientModify"},
        {"ContactMain", "ContactID, FirstName, LastName, FullName, Company, Department, JobTitle, Star, DisplayName, "
                        "Birthday, BirthdayLunar, BirthdayRemind, PreDaysBirthdayRemind, DeleteFlag, CreateDT, "
                        "UpdateDT, ClientModify"},
        {"ContactPhone", "ContactID, MobilePhone, CompanyPhone, BusinessPhone, BusinessPhone2, HomePhone, HomePhone2, "
                         "MainPhone, OtherPhone, CompanyFax, HomeFax, OtherFax, CompanyEmail, PersonEmail, OtherEmail, "
                         "AssistantName, AssistantPhone, CreateDT, UpdateDT, ClientModify"},
        {"ContactInternet", "ContactID, WEBSite, InternetName, IM1Name, IM1Value, IM2Name, IM2Value, IM3Name, "
                            "IM3Value, CreateDT, UpdateDT, ClientModify"},
        {"ContactCompany", "ContactID, CompanyWEB, CompanyKind, CompanyIndustry, CompanyBusiness, CompanyBankName, "
                           "CompanyBankNumber, CompanyScotNumber, CreateDT, UpdateDT, ClientModify"},
        {"ContactAddress", "ContactID, HomeCountry, HomeProvince, HomeCity, HomeCounty, HomeAddress, HomeZipCode, "
                           "CompanyCountry, CompanyProvince, CompanyCity, CompanyCounty, CompanyAddress, "
                           "CompanyZipCode, CreateDT, UpdateDT, ClientModify"},
        {"ContactAuxiliary", "ContactID, Tag, Sex, ShengXiao, GraduateSchool, Speciality, Folk, BloodType, Degree, "
                             "StrongSuit, NickName, NativePlace, Constellation, TechnicalPost, InterestLove, "
                             "RememberContent, RememberDate, CertificateName, CertificateNumber, CreateDT, UpdateDT, "
                             "ClientModify"},
        {"ContactUser", "ContactID, User1, User2, User3, User4, User5, User6, CreateDT, UpdateDT, ClientModify"},
        {"ContactMK66", "ContactID, " + MK66Columns() + ", CreateDT, UpdateDT, ClientModify"},
        {"ContactImage", "ContactID, ImageFileName, ImageFileBlob, CreateDT, UpdateDT, ClientModify"},
        {"ContactCategory", "ContactCategoryID, Subject, ParentID, OrderIndex, DeleteFlag, CreateDT, UpdateDT, "
                            "ClientModify"},
        {"ContactCategoryLink", "ContactCategoryLinkID, ContactID, ContactCategoryID, DeleteFlag, CreateDT, UpdateDT, "
                                "ClientModify"},
        {"ContactRemark", "ContactRemarkID, ContactID, RemarkText, DeleteFlag, CreateDT, UpdateDT, ClientModify"},
        {"ContactConnect", "ContactConnectID, ContactID, DeleteFlag, CreateDT, UpdateDT, ClientModify"},
        {"Knowledge", "KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, DocType, Encrypte, "
                      "DeleteFlag, CreateDT, UpdateDT, ClientModify"},
        {"Diary", "DiaryID, DiaryDT, Subject, RemarkText, Encrypt, DeleteFlag, CreateDT, UpdateDT, ClientModify"},
        {"HTMLAttachment", "HTMLAttachmentID, ForeignID, ForeignType, FileName, FileBlob, DeleteFlag, CreateDT, "
                           "UpdateDT, ClientModify"},
        {"Attachment", "AttachmentID, ForeignID, ForeignType, FileName, FileBlob, AttachmentLink, DeleteFlag, "
                       "CreateDT, UpdateDT, ClientModify"},
        {"TaskTemplate", "TaskTemplateID, Status, CompletedPercent, Context, Energy, Tag, Quadrant, CreateDT, "
                         "UpdateDT, ClientModify"},
        {"TaskConfig", "TaskConfigID, ConfigType, ConfigValue, OrderIndex, DeleteFlag, CreateDT, UpdateDT, "
                       "ClientModify"},
        {"ContactConfig", "ContactConfigID, ConfigType, ConfigValue, OrderIndex, DeleteFlag, CreateDT, UpdateDT, "
                          "ClientModify"},
        {"ContactDisplay", "ContactDisplayID, PersonEmail, CompanyEmail, OtherEmail, BusinessPhone, BusinessPhone2, "
                           "CompanyFax, CarPhone, CompanyPhone, HomePhone, HomePhone2, HomeFax, MobilePhone, "
                           "OtherPhone, OtherFax, MainPhone, RadioPhone, Telex, PagerNumber, User1, User2, User3, "
                           "User4, User5, User6, CreateDT, UpdateDT, ClientModify"},
        {"ContactMK66Caption", "ContactMK66CaptionID, " + MK66Columns() + ", CreateDT, UpdateDT, ClientModify"},
    };
    return columns;
}

// Cuts only at a comma followed by one space, so "A,B" would stay a single name. An empty input
// gives a list holding one empty string, not an empty list.
QStringList SplitList(const QString& list)
{
    return list.split(QStringLiteral(", "));
}

// Columns that the task-database upgrade appends to shipped tables, in the
// order it adds them. The account databases ship without them; the transfer
// database holds the tables as the upgrade leaves them.
const std::map<QString, QString>& UpgradeAppendedColumns()
{
    // Only tables that gain columns have an entry; a table missing here is expected to keep its
    // shipped columns unchanged. The order matters because the names are compared with the tail of
    // the real table.
    static const std::map<QString, QString> columns = {
        {"Task", "RemindID, PreRemindMinute, ConnectContactID"},
        {"Remind", "ForeignID, ForeignType"},
    };
    return columns;
}

// Expected column names of a table, either as shipped or as the task upgrade leaves it. Task has
// 28 shipped columns, so with upgraded set the list has 31 and ends in RemindID, PreRemindMinute,
// ConnectContactID.
QStringList ColumnsOf(const QString& table, bool upgraded)
{
    // A table without an expectation gives an empty list, which the column test reports as a
    // failure of its own instead of comparing against nothing.
    const auto it = ExpectedColumns().find(table);
    if (it == ExpectedColumns().end())
        return {};
    QStringList columns = SplitList(it->second);
    const auto added = UpgradeAppendedColumns().find(table);
    // The extra names go after ClientModify, at the end, because SQLite places an added column
    // behind the existing ones.
    if (upgraded && added != UpgradeAppendedColumns().end())
        columns += SplitList(added->second);
    return columns;
}

// The order of names in these table lists is free, since the tests sort them before comparing.
// ContactMK66 and ContactImage are left out here because the task upgrade creates them.
// ContactConnect is the one table of this list that the transfer database does not hold.
const QString TaskTables =
    "Task, TaskSummary, TaskCirculate, Remind, Dream, TaskContact, ContactMain, ContactPhone, ContactInternet, "
    "ContactCompany, ContactAddress, ContactAuxiliary, ContactUser, ContactCategory, ContactCategoryLink, "
    "ContactRemark, ContactConnect";
const QString KnowledgeTables = "Knowledge, Diary";
const QString AttachmentTables = "HTMLAttachment, Attachment";
// ContactMK66Caption is not shipped in the configuration database; the configuration upgrade
// creates it, which is why it appears in the transfer list but not here.
const QString ConfigTables = "TaskTemplate, TaskConfig, ContactConfig, ContactDisplay";
// Every synchronised table, as the schema upgrades leave it.
const QString CloudSyncTables =
    "Task, TaskCirculate, TaskContact, TaskSummary, ContactCategory, ContactCategoryLink, ContactMain, "
    "ContactAddress, ContactAuxiliary, ContactPhone, ContactRemark, ContactUser, ContactImage, ContactCompany, "
    "ContactInternet, ContactMK66, Diary, Dream, Knowledge, Remind, Attachment, HTMLAttachment, ContactConfig, "
    "ContactDisplay, TaskConfig, TaskTemplate, ContactMK66Caption";

// One expected file together with the tables it must hold.
struct ShippedDatabase {
    // Path relative to the shipped folder. UpgradedDatabases uses paths of the same form as the
    // keys of its modules.
    const char* file;
    // Refers to one of the lists above instead of copying it, so the local and the cloud file of a
    // pair are held to the same expectation.
    const QString& tables;
};

// A row added here puts the file under the fixture's existence check and under each test that
// loops over this array. Config/CloudSync.db is the only row whose tables are expected in their
// upgraded form.
const ShippedDatabase Databases[] = {
    {"Data/Local/Task.db", TaskTables},
    {"Data/Cloud/Task.db", TaskTables},
    {"Data/Local/Knowledge.db", KnowledgeTables},
    {"Data/Cloud/Knowledge.db", KnowledgeTables},
    {"Data/Local/Attachment.db", AttachmentTables},
    {"Data/Cloud/Attachment.db", AttachmentTables},
    {"Config/Config.db", ConfigTables},
    {"Config/CloudSync.db", CloudSyncTables},
};

struct Column {
    QString name;
    QString type;
    bool notNull;
    // The default as SQL text, empty when the column declares none. A declared empty-string
    // default would arrive as two quote characters and so would not look empty.
    QString defaultValue;
    // 0 for a column outside the primary key, otherwise its position within the key, counted from
    // 1.
    int pk;
    // Compares all five fields, so comparing two vectors of columns checks types, NOT NULL,
    // defaults and key positions as well as names and their order.
    bool operator==(const Column&) const = default;
};

// Lets GoogleTest print a readable column when an expectation fails, for example "TaskID
// NVARCHAR(36) NOT NULL pk1". It has to stay in the same namespace as Column to be found by
// argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Column& c)
{
    return os << c.name.toStdString() << ' ' << c.type.toStdString() << (c.notNull ? " NOT NULL" : "")
              << (c.defaultValue.isEmpty() ? "" : " DEFAULT " + c.defaultValue.toStdString())
              << (c.pk ? " pk" + std::to_string(c.pk) : "");
}

// Reads the columns of a table in declaration order. SQLite returns no rows for a table that does
// not exist, so the result is then empty and no error is raised; callers have to treat an empty
// vector as a missing table.
std::vector<Column> TableInfo(TSqlDatabase& db, const QString& table)
{
    // Identifiers cannot be bound; the name comes from the expectations above.
    QString quoted = table;
    // Inside a double-quoted SQL identifier a quote is written twice, so a name containing one
    // does not end the identifier early.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    // The result columns are index, name, type, not-null flag, default and key position; the loop
    // below reads numbers 1 to 5 and skips the index.
    TSqlStatement st(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
    std::vector<Column> columns;
    while (st.Step())
        columns.push_back({st.ColumnValue(1).toString(), st.ColumnValue(2).toString(),
                           st.ColumnValue(3).toLongLong() != 0, st.ColumnValue(4).toString(),
                           static_cast<int>(st.ColumnValue(5).toLongLong())});
    return columns;
}

QString PathOf(const ShippedDatabase& d)
{
    return QDir(TestSupport::ShippedDir()).filePath(QString::fromLatin1(d.file));
}

class ShippedDatabases : public ::testing::Test {
protected:
    // Runs before each test of the fixture. A fatal failure here keeps the test body from running,
    // so an unset folder or a missing file is reported by name once instead of as a series of open
    // errors.
    void SetUp() override
    {
        ASSERT_FALSE(TestSupport::ShippedDir().isEmpty()) << "DAYMARK_SHIPPED_DIR is not set";
        for (const auto& d : Databases)
            ASSERT_TRUE(QFileInfo(PathOf(d)).isFile()) << d.file;
    }
};

// Runs a script through the sqlcipher command-line shell. With -bail the shell stops at the first
// failing statement and exits with a non-zero code, which is what the two shell tests look at;
// without it, later statements would still run after an error.
QByteArray RunShell(const QString& path, const QByteArray& script, int* exitCode, QByteArray* errors)
{
    return TestSupport::RunProcess(QStringLiteral("/usr/bin/sqlcipher"), {QStringLiteral("-bail"), path}, script,
                                   exitCode, errors);
}

// Reads the files with an independent program, so a mistake that the build and the application's
// own database class had in common would still show up here.
TEST_F(ShippedDatabases, ShellListsTheTablesWithDefaultKeyAndCipher)
{
    for (const auto& d : Databases) {
        SCOPED_TRACE(d.file);
        const QByteArray script = "PRAGMA key='" + DbKey + "';\nPRAGMA cipher='aes-128-cbc';\n"
                                  "SELECT 'table:' || name FROM sqlite_master WHERE type = 'table' ORDER BY name;\n";
        // Starts as a failure, so the check below passes only if a real exit code of 0 was stored.
        int exitCode = -1;
        QByteArray errors;
        const QByteArray out = RunShell(PathOf(d), script, &exitCode, &errors);
        EXPECT_EQ(exitCode, 0) << errors.toStdString();
        QStringList listed;
        // Keeps the marked lines only and cuts off the 6 characters of "table:". Trimming drops a
        // carriage return or trailing blank.
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("table:"))
                listed << QString::fromUtf8(line.mid(6)).trimmed();
        QStringList expected = SplitList(d.tables);
        // A case-sensitive sort gives these ASCII names the same order as the ORDER BY in the
        // script, so the lists can be compared directly.
        expected.sort();
        EXPECT_EQ(listed, expected);
    }
}

// Checks that key and cipher are both needed. Setting a wrong key raises no error by itself; it is
// the SELECT on sqlite_master that has to decrypt the first page and fails.
TEST_F(ShippedDatabases, ShellRefusesWithoutTheKey)
{
    // No key at all, a key that is one character too long, and the right key with the wrong
    // cipher.
    const QByteArray cases[] = {
        "SELECT count(*) FROM sqlite_master;\n",
        "PRAGMA key='" + DbKey + "x';\nPRAGMA cipher='aes-128-cbc';\nSELECT count(*) FROM sqlite_master;\n",
        "PRAGMA key='" + DbKey + "';\nSELECT count(*) FROM sqlite_master;\n",  // default cipher (aes-256-cbc)
    };
    for (const auto& d : Databases) {
        for (const QByteArray& script : cases) {
            SCOPED_TRACE(std::string(d.file) + ": " + script.toStdString());
            // Starts as success, the opposite of the listing test, so a run that stores no exit
            // code fails the check below.
            int exitCode = 0;
            QByteArray errors;
            RunShell(PathOf(d), script, &exitCode, &errors);
            EXPECT_NE(exitCode, 0);
            // A non-zero exit code alone would also be met by an unrelated failure such as a
            // script error, so the reason is checked too. The wording is SQLite's own and depends
            // on the SQLite that the shell is built with.
            EXPECT_TRUE(errors.contains("file is encrypted or is not a database")) << errors.toStdString();
        }
    }
}

// Makes the same check as the shell listing, but through the application's database class with
// only the key passed in, so the class has to pick the matching cipher itself. TableNames() must
// return the names sorted for the comparison to hold.
TEST_F(ShippedDatabases, HoldExactlyTheExpectedTables)
{
    for (const auto& d : Databases) {
        SCOPED_TRACE(d.file);
        TSqlDatabase db;
        ASSERT_NO_THROW(db.Open(PathOf(d), DbKey));
        QStringList expected = SplitList(d.tables);
        expected.sort();
        EXPECT_EQ(db.TableNames(), expected);
    }
}

TEST_F(ShippedDatabases, TablesHaveExactlyTheExpectedColumnsInOrder)
{
    for (const auto& d : Databases) {
        TSqlDatabase db;
        ASSERT_NO_THROW(db.Open(PathOf(d), DbKey)) << d.file;
        for (const QString& table : SplitList(d.tables)) {
            SCOPED_TRACE(std::string(d.file) + " " + table.toStdString());
            QStringList names;
            for (const Column& c : TableInfo(db, table))
                names << c.name;
            // Only the transfer database ships with the upgraded columns. For Task the expectation
            // is therefore 31 names there and 28 in the two account databases.
            const bool upgraded = QString::fromLatin1(d.file) == QStringLiteral("Config/CloudSync.db");
            // Catches a table that was added to one of the table lists without a matching entry in
            // ExpectedColumns().
            ASSERT_FALSE(ColumnsOf(table, upgraded).isEmpty()) << "no expectation";
            EXPECT_EQ(names, ColumnsOf(table, upgraded));
        }
    }
}

TEST_F(ShippedDatabases, KeyIsTheFirstColumnAloneAsNotNullText36)
{
    for (const auto& d : Databases) {
        TSqlDatabase db;
        ASSERT_NO_THROW(db.Open(PathOf(d), DbKey)) << d.file;
        for (const QString& table : SplitList(d.tables)) {
            SCOPED_TRACE(std::string(d.file) + " " + table.toStdString());
            const auto columns = TableInfo(db, table);
            ASSERT_FALSE(columns.empty());
            // The unextended list is enough even for the transfer database, because upgrades
            // append at the end and leave the first column alone. value(0) yields an empty string
            // when there is no expectation, so the check fails instead of reading out of range.
            EXPECT_EQ(columns.front().name, ColumnsOf(table, false).value(0));
            EXPECT_EQ(columns.front().pk, 1);
            EXPECT_EQ(columns.front().type, QStringLiteral("NVARCHAR(36)"));
            // Needs its own check because SQLite accepts NULL in a primary key that is not an
            // INTEGER one, unless the column is also declared NOT NULL.
            EXPECT_TRUE(columns.front().notNull);
            // Together with the check on the first column this rules out composite keys, whose
            // further members would have pk 2, 3 and so on.
            for (size_t i = 1; i < columns.size(); ++i)
                EXPECT_EQ(columns[i].pk, 0) << columns[i];
        }
    }
}

// Stored times are 64-bit seconds, file contents blobs, amounts floating
// point; every other column uses one of the declared types of the schema.
TEST_F(ShippedDatabases, ColumnsUseTheDeclaredTypesOfTheirKind)
{
    // Columns whose type cannot be told from a name suffix. The match is on the full name and is
    // tried before the suffix rules: Birthday holds a time but ends in neither DT nor Date, so it
    // needs an entry.
    const std::map<QString, QString> special = {
        {"Birthday", "BIGINT"},   {"Picture", "BLOB"},   {"FileBlob", "BLOB"},
        {"ImageFileBlob", "BLOB"}, {"InMoney", "FLOAT"}, {"OutMoney", "FLOAT"},
    };
    const QStringList known = {"NVARCHAR(36)", "NTEXT", "INT", "BIGINT", "FLOAT", "BLOB"};
    for (const auto& d : Databases) {
        TSqlDatabase db;
        ASSERT_NO_THROW(db.Open(PathOf(d), DbKey)) << d.file;
        for (const QString& table : SplitList(d.tables)) {
            for (const Column& c : TableInfo(db, table)) {
                SCOPED_TRACE(std::string(d.file) + " " + table.toStdString() + "." + c.name.toStdString());
                EXPECT_TRUE(known.contains(c.type)) << c;
                // No shipped column may declare a default, in any of the databases.
                EXPECT_TRUE(c.defaultValue.isEmpty()) << c;
                // Stays empty when no rule applies. Subject, for example, only has to use one of
                // the known types, while StartDT and RemindStartDate must be BIGINT.
                // Time_RemindDTLunar ends in Lunar, so the suffix rule does not reach it.
                QString expected;
                const auto it = special.find(c.name);
                if (it != special.end())
                    expected = it->second;
                else if (c.name.endsWith(QLatin1String("DT")) || c.name.endsWith(QLatin1String("Date")))
                    expected = QStringLiteral("BIGINT");
                else if (c.name == QLatin1String("ClientModify") || c.name == QLatin1String("DeleteFlag"))
                    expected = QStringLiteral("INT");
                if (!expected.isEmpty()) {
                    EXPECT_EQ(c.type, expected);
                }
            }
        }
    }
}

TEST_F(ShippedDatabases, HoldNoRows)
{
    for (const auto& d : Databases) {
        TSqlDatabase db;
        ASSERT_NO_THROW(db.Open(PathOf(d), DbKey)) << d.file;
        for (const QString& table : SplitList(d.tables)) {
            // The name is quoted without escaping, which works because it comes from the constants
            // above and none of them contains a quote.
            TSqlStatement st(db, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
            // count(*) gives one row even for an empty table, so a missing row means that the
            // query itself went wrong.
            ASSERT_TRUE(st.Step());
            EXPECT_EQ(st.ColumnValue(0).toLongLong(), 0) << d.file << " " << table.toStdString();
        }
    }
}

// Copies of the cloud account's databases and of the configuration database
// as the data centre leaves them after connecting: with the schema upgrades
// applied.
class UpgradedDatabases {
public:
    // Each file goes through the same steps in order: copy, connect, upgrade. The upgrades write
    // to the database, so they run on copies to leave the shipped files unchanged for the other
    // tests. The local account's files are left out, as they are held to the same table lists as
    // the cloud ones.
    UpgradedDatabases()
    {
        const char* const files[] = {"Data/Cloud/Task.db", "Data/Cloud/Knowledge.db", "Data/Cloud/Attachment.db",
                                     "Config/Config.db"};
        for (const char* file : files) {
            const QString copy = FDir.filePath(QString::fromLatin1(file));
            TestSupport::CopyFile(QDir(TestSupport::ShippedDir()).filePath(QString::fromLatin1(file)), copy);
            auto module = std::make_unique<TDMSQLite>();
            module->Connect(copy, /*cloudAccount=*/true);
            // The upgrade is chosen by file name. The knowledge and attachment databases match
            // neither branch and are only connected.
            if (copy.endsWith(QLatin1String("Task.db")))
                UpgradeTaskDatabase(*module);
            else if (copy.endsWith(QLatin1String("Config.db")))
                UpgradeConfigDatabase(*module);
            // Stored under the relative path, not the path of the copy, so that tests can ask for
            // a module by the name they use for the shipped file.
            FModules.emplace(QString::fromLatin1(file), std::move(module));
        }
    }
    // Throws std::out_of_range for a file that the constructor did not copy. The reference is
    // valid only as long as this object lives.
    TSqlDatabase& Db(const QString& file) { return FModules.at(file)->SQLiteConnection(); }
    const std::map<QString, std::unique_ptr<TDMSQLite>>& Modules() const { return FModules; }

private:
    // Must stay declared before FModules. Members are destroyed in reverse order, so the modules
    // go first and the folder with their files is removed afterwards.
    QTemporaryDir FDir;
    std::map<QString, std::unique_ptr<TDMSQLite>> FModules;
};

// The upgrades append their columns to the shipped tables, create their own
// tables and leave everything else as shipped.
TEST_F(ShippedDatabases, UpgradesOnlyAddTheirOwnTables)
{
    // For each upgraded file, the tables it ships with and those the upgrade has to create. The
    // expected result is exactly the two lists together, so a table dropped or added unexpectedly
    // fails the test.
    const struct {
        const char* file;
        const QString& shipped;
        QString created;
    } cases[] = {
        {"Data/Cloud/Task.db", TaskTables, "GlobalConfig, ContactMK66, ContactImage, TaskTickRecord"},
        {"Config/Config.db", ConfigTables,
         "ContactMK66Caption, FolderProjectTree, ProjectWBSTree, ContactCategoryTree, KnowledgeTree"},
    };
    UpgradedDatabases upgraded;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The untouched shipped file, opened next to the upgraded copy as the reference for the
        // column comparison.
        TSqlDatabase original;
        ASSERT_NO_THROW(original.Open(QDir(TestSupport::ShippedDir()).filePath(QString::fromLatin1(c.file)), DbKey));
        TSqlDatabase& db = upgraded.Db(QString::fromLatin1(c.file));
        QStringList expected = SplitList(c.shipped) + SplitList(c.created);
        expected.sort();
        EXPECT_EQ(db.TableNames(), expected);
        for (const QString& table : SplitList(c.shipped)) {
            SCOPED_TRACE(table.toStdString());
            std::vector<Column> after = TableInfo(db, table);
            const std::vector<Column> before = TableInfo(original, table);
            // Stops before the steps below, which rely on it: if the upgraded table had fewer
            // columns, the resize would fill it up with empty ones and blur the reason for the
            // failure.
            ASSERT_GE(after.size(), before.size());
            QStringList appended;
            // Whatever lies beyond the shipped column count was added. For Task, 28 columns before
            // and 31 after leave indexes 28 to 30, which must be RemindID, PreRemindMinute and
            // ConnectContactID.
            for (size_t i = before.size(); i < after.size(); ++i)
                appended << after[i].name;
            // Cuts the added tail off so that the rest can be compared in full with the shipped
            // columns, including types and key.
            after.resize(before.size());
            EXPECT_EQ(after, before) << "shipped columns stay as they are";
            const auto added = UpgradeAppendedColumns().find(table);
            // A table without an entry must have gained no column at all.
            EXPECT_EQ(appended, added == UpgradeAppendedColumns().end() ? QStringList() : SplitList(added->second));
        }
    }
}

// Rows travel between the account databases and the transfer database column
// by column, so every synchronised table is declared in the transfer database
// exactly as in the one database that holds it after the upgrades.
TEST_F(ShippedDatabases, TransferDatabaseRepeatsTheUpgradedDefinitions)
{
    UpgradedDatabases upgraded;
    TSqlDatabase transfer;
    ASSERT_NO_THROW(transfer.Open(QDir(TestSupport::ShippedDir()).filePath(QStringLiteral("Config/CloudSync.db")), DbKey));
    for (const QString& table : SplitList(CloudSyncTables)) {
        SCOPED_TRACE(table.toStdString());
        // Counts the upgraded databases that hold the table. 0 would mean that the transfer list
        // names a table no upgrade or shipped file provides, 2 that it is unclear which database
        // its rows belong to.
        int found = 0;
        for (const auto& [file, module] : upgraded.Modules()) {
            TSqlDatabase& db = module->SQLiteConnection();
            if (!db.TableNames().contains(table))
                continue;
            ++found;
            // Compares whole definitions, not just names. A table missing from the transfer
            // database gives an empty vector and fails here as well.
            EXPECT_EQ(TableInfo(transfer, table), TableInfo(db, table)) << file.toStdString();
        }
        EXPECT_EQ(found, 1) << "the table must live in exactly one database";
    }
    // Nothing else: the server refuses an upload holding any other table or
    // a trigger (an installation's own bookkeeping, such as the record of
    // what a tick wrote, stays on the installation).
    QStringList others;
    {
        // Returns one line per object, such as "table Task" or "trigger" followed by its name.
        // Views and triggers come through the first condition and tables through the second;
        // indexes are left out, as are SQLite's internal tables. The underscore is escaped because
        // in LIKE a plain one matches any character.
        TSqlStatement st(transfer, QStringLiteral("SELECT type || ' ' || name FROM sqlite_master WHERE type NOT IN "
                                                  "('table', 'index') OR (type = 'table' AND name NOT LIKE "
                                                  "'sqlite\\_%' ESCAPE '\\')"));
        const QStringList synchronised = SplitList(CloudSyncTables);
        while (st.Step()) {
            const QString what = st.ColumnText(0);
            // An object is accepted only if it is a table and its name, after the 6 characters of
            // "table ", is in the list regardless of case. Everything else is collected by name.
            if (!what.startsWith(QLatin1String("table ")) || !synchronised.contains(what.mid(6), Qt::CaseInsensitive))
                others << what;
        }
    }
    // Comparing with an empty list, rather than checking a count, makes a failure print the names
    // of the unexpected objects.
    EXPECT_EQ(others, QStringList());
}

} // namespace
