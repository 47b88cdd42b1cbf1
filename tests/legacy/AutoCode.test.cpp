// The table code generator: the five blocks for a table of a program
// database and of a written Access file, compared with text written by
// hand; names that are not tables.
#include "AccessImportSupport.h"
#include "legacy/AutoCode.h"
#include "support/JetWriter.h"
#include "TestSupport.h"

#include <QProcess>

using namespace AccessImportTest;

namespace {

// The generator's text for columns ID, it's and Name, table typed "myTable".
const QString Expected = QStringLiteral(
    "    FID: TField;\r\n"
    "    Fit's: TField;\r\n"
    "    FName: TField;\r\n"
    "\r\n"
    "  FID := FieldDefine('ID', );\r\n"
    "  Fit's := FieldDefine('it''s', );\r\n"
    "  FName := FieldDefine('Name', );\r\n"
    "\r\n"
    "  FID := FMemData.FindField('ID');\r\n"
    "  Fit's := FMemData.FindField('it''s');\r\n"
    "  FName := FMemData.FindField('Name');\r\n"
    "\r\n"
    "    property ID: TField read FID write FID;\r\n"
    "    property it's: TField read Fit's write Fit's;\r\n"
    "    property Name: TField read FName write FName;\r\n"
    "\r\n"
    "SELECT ID, it's, Name FROM myTable\r\n");

// An own name for the shared fixture, so these tests form their own suite while its SetUp still
// connects a data centre with an open local task database before each body runs.
class AutoCode : public AccessImport {};

} // namespace

TEST_F(AutoCode, ProgramDatabaseAndAccessFileGiveTheHandWrittenText)
{
    // The table is stored as "MyTable" but requested as "myTable": lookup ignores case, while the
    // generated SELECT repeats the name as typed. The column it's shows the two spellings of a
    // quote: doubled inside the quoted strings ('it''s'), unchanged in identifiers such as Fit's.
    Task().SQLExce(QStringLiteral("CREATE TABLE \"MyTable\" (ID INT, \"it's\" NTEXT, Name NTEXT)"));
    EXPECT_EQ(TAutoCode().GenerateCode(Task(), QStringLiteral("myTable")), Expected);

    // The reader program has to be set before an Access file is read.
    TLegacySource::SetReaderProgram(QStringLiteral(DAYMARK_LEGACY_READER));
    const QString file = FHome.filePath(QStringLiteral("old.mdb"));
    {
        TJetWriter w(file);
        // A table ahead of the wanted one, so that taking the file's first table instead of
        // searching by name would fail.
        w.BeginTable(QStringLiteral("Other"), {{QStringLiteral("X"), TJetType::Long}});
        // The column types differ from the SQLite table above, yet both must give Expected: the
        // text depends on names and column order alone.
        w.BeginTable(QStringLiteral("MyTable"), {{QStringLiteral("ID"), TJetType::Long}, {QStringLiteral("it's"), TJetType::Text, 50},
                                                 {QStringLiteral("Name"), TJetType::Memo}});
        w.AddRow({1, QStringLiteral("a"), QStringLiteral("名")});
        w.Finish();
    }
    EXPECT_EQ(TAccessAutoCode().GenerateCode(file, QStringLiteral("myTable")), Expected);
    EXPECT_THROW(TAccessAutoCode().GenerateCode(file, QStringLiteral("Missing")), TAutoCodeError);
    EXPECT_THROW(TAccessAutoCode().GenerateCode(file, QString()), TAutoCodeError);

    // The command-line form prints the same bytes.
    QProcess tool;
    // The same QProcess is started three times, which works because each run is waited for first;
    // the exit code and output read afterwards belong to the latest run.
    tool.start(QStringLiteral(DAYMARK_TABLECODE), {file, QStringLiteral("myTable")});
    ASSERT_TRUE(tool.waitForFinished(TestSupport::PatienceMs));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput()), Expected);
    // The tool opens the fixture's program folder and must find the table created above. "local
    // task" matches the entry "Local Task" without regard to case, and MYTABLE comes back as
    // typed.
    tool.start(QStringLiteral(DAYMARK_TABLECODE), {QStringLiteral("--home"), FHome.path(), QStringLiteral("local task"), QStringLiteral("MYTABLE")});
    ASSERT_TRUE(tool.waitForFinished(TestSupport::PatienceMs));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardOutput()).endsWith(QStringLiteral("SELECT ID, it's, Name FROM MYTABLE\r\n")));
    tool.start(QStringLiteral(DAYMARK_TABLECODE), {QStringLiteral("--home"), FHome.path(), QStringLiteral("Config"), QStringLiteral("NoSuchTable")});
    ASSERT_TRUE(tool.waitForFinished(TestSupport::PatienceMs));
    EXPECT_EQ(tool.exitCode(), 1);
}

// No typed text reaches SQL: a name must be a table, views and statements
// are refused and the database is unchanged.
TEST_F(AutoCode, NamesThatAreNotTablesRaise)
{
    // Counts the schema's entries, so an object created or dropped by one of the names below would
    // change the number.
    const qint64 tables = CountIn(Task(), QStringLiteral("sqlite_master"));
    for (const QString& name : {QStringLiteral("Nothing"), QString(), QStringLiteral("Task; DROP TABLE Task"),
                                QStringLiteral("Task\" --"), QStringLiteral("sqlite_master")})
        EXPECT_THROW(TAutoCode().GenerateCode(Task(), name), TAutoCodeError) << name.toStdString();
    EXPECT_EQ(CountIn(Task(), QStringLiteral("sqlite_master")), tables);
}

TEST_F(AutoCode, EntriesReadTheirDatabasesAlsoOfHiddenAccounts)
{
    // The order matters: a position in this list is the index that DataBase() takes.
    EXPECT_EQ(TAutoCode::DataBaseEntries(),
              (QStringList{"Local Task", "Local Knowledge", "Local Attachment", "Cloud Task", "Cloud Knowledge",
                           "Cloud Attachment", "Config"}));
    // Both accounts are hidden before any database is asked for, so the loop proves that hiding
    // does not remove an entry's database.
    FCenter->SetCloudAccountHide(true);
    FCenter->SetLocalAccountHide(true);
    // Parallel to the entries by index, each a table of that entry's database: entry 4, "Cloud
    // Knowledge", is read through Diary.
    const char* tables[] = {"Task", "Knowledge", "Attachment", "Task", "Diary", "HTMLAttachment", "TaskTemplate"};
    for (int entry = 0; entry < 7; ++entry) {
        TDMSQLite* db = TAutoCode::DataBase(*FCenter, entry);
        ASSERT_NE(db, nullptr);
        const QString text = TAutoCode().GenerateCode(*db, QLatin1String(tables[entry]));
        EXPECT_TRUE(text.contains(QStringLiteral(" FROM ") + QLatin1String(tables[entry]) + QStringLiteral("\r\n"))) << entry;
    }
    EXPECT_EQ(TAutoCode::DataBase(*FCenter, 6), FCenter->LocalConfig());
    EXPECT_EQ(TAutoCode::DataBase(*FCenter, 3), FCenter->GetDMSQLite(true));
    // Valid indexes are 0 to 6; one past the end and -1 answer null instead of throwing.
    EXPECT_EQ(TAutoCode::DataBase(*FCenter, 7), nullptr);
    EXPECT_EQ(TAutoCode::DataBase(*FCenter, -1), nullptr);
}
