#include "core/DataMgr.DMSQLite.h"
#include "DatabaseFixture.h"
#include "core/texts/TextGroups.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using DatabaseFixture::CreateDatabase;

namespace {
const QString Ddl = QStringLiteral(
    "CREATE TABLE Task (TaskID NVARCHAR(36) NOT NULL, ParentID NVARCHAR(36), Subject NTEXT, "
    "CONSTRAINT sqlite_autoindex_Task PRIMARY KEY (TaskID));");
} // namespace

TEST(DMSQLite, ConnectRecordsFileAccountAndAttachmentFolder)
{
    QTemporaryDir dir;
    const QString cloud = dir.filePath(QStringLiteral("Cloud/Task.db"));
    const QString local = dir.filePath(QStringLiteral("Local/Task.db"));
    CreateDatabase(cloud, Ddl);
    CreateDatabase(local, Ddl);
    QDir().mkpath(dir.filePath(QStringLiteral("Local/Files")));

    // The folder names are names on disk: the Chinese interface texts do not
    // change them.
    ::SetChineseTexts();
    TDMSQLite module;
    module.Connect(cloud, true);
    cxClearResourceStrings();
    EXPECT_TRUE(module.Connected());
    EXPECT_EQ(module.DataBaseFileName(), cloud);
    EXPECT_TRUE(module.CloudAccount());
    // Neither "Files" nor "文件": the folder "文件" is made.
    EXPECT_EQ(module.AttachmentDirName(), QStringLiteral("文件"));
    EXPECT_EQ(module.AttachmentFilePath(), dir.filePath(QStringLiteral("Cloud/文件/")));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Cloud/文件"))).isDir());

    // Connecting again replaces the file and the key parameter cleanly.
    module.Connect(local, false);
    EXPECT_EQ(module.DataBaseFileName(), local);
    EXPECT_FALSE(module.CloudAccount());
    EXPECT_EQ(module.AttachmentDirName(), QStringLiteral("Files"));
    EXPECT_EQ(module.AttachmentFilePath(), dir.filePath(QStringLiteral("Local/Files/")));
    TSQLiteQuery q;
    module.SQLOpen(q, QStringLiteral("SELECT count(*) FROM Task"));
    EXPECT_EQ(q.Field(0)->AsInteger(), 0);

    module.Disconnect();
    EXPECT_FALSE(module.Connected());
    EXPECT_TRUE(module.DataBaseFileName().isEmpty());
    EXPECT_THROW(module.SQLOpen(q, QStringLiteral("SELECT 1")), Platform::TSqlError);
}

TEST(DMSQLite, ConnectFailures)
{
    QTemporaryDir dir;
    const QString wrongKey = dir.filePath(QStringLiteral("wrongkey.db"));
    CreateDatabase(wrongKey, Ddl, "another key");
    const QString plain = dir.filePath(QStringLiteral("plain.db"));
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a database, it is just a text file long enough to look like one");
    }
    const struct {
        const char* Name;
        QString File;
    } cases[] = {
        {"missing file", dir.filePath(QStringLiteral("missing.db"))},
        {"other key", wrongKey},
        {"not a database", plain},
    };
    for (const auto& c : cases) {
        TDMSQLite module;
        EXPECT_THROW(module.Connect(c.File, false), Platform::TSqlError) << c.Name;
        EXPECT_FALSE(module.Connected()) << c.Name;
        EXPECT_TRUE(module.DataBaseFileName().isEmpty()) << c.Name;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing.db")))) << "Connect never creates a database";
}

TEST(DMSQLite, DatabaseKeySetting)
{
    EXPECT_EQ(TDMSQLite::DatabaseKey(), TDMSQLite::DefaultDatabaseKey());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("k.db"));
    CreateDatabase(path, Ddl, "site key");
    TDMSQLite module;
    TDMSQLite::SetDatabaseKey("site key");
    EXPECT_NO_THROW(module.Connect(path, false));
    TDMSQLite::SetDatabaseKey({}); // empty restores the default
    EXPECT_EQ(TDMSQLite::DatabaseKey(), TDMSQLite::DefaultDatabaseKey());
    EXPECT_THROW(module.Connect(path, false), Platform::TSqlError);
}

TEST(DMSQLite, ValuesAreBoundNeverPasted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    CreateDatabase(path, Ddl);
    TDMSQLite module;
    module.Connect(path, true);
    TSQLiteQuery q;
    const QString hostile = QStringLiteral("x'); DROP TABLE Task; --");
    module.SQLExce(QStringLiteral("INSERT INTO Task (TaskID, Subject) VALUES (:id, :subject)"),
                   {{QStringLiteral("id"), QStringLiteral("A")}, {QStringLiteral("subject"), hostile}});
    module.SQLOpen(q, QStringLiteral("SELECT TaskID, Subject, ParentID FROM Task WHERE Subject = :s"),
                   {{QStringLiteral("s"), hostile}});
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("subject"))->AsString(), hostile) << "field look-up ignores case";
    EXPECT_TRUE(q.FieldByName(QStringLiteral("ParentID"))->IsNull());
    EXPECT_EQ(q.FieldByName(QStringLiteral("ParentID"))->AsString(), QString());
    EXPECT_EQ(q.FieldByName(QStringLiteral("ParentID"))->AsInteger(), 0);
    EXPECT_EQ(q.FindField(QStringLiteral("Missing")), nullptr);
    EXPECT_THROW(q.FieldByName(QStringLiteral("Missing")), std::out_of_range);

    // Errors raise with the statement; a missing parameter is an error too.
    EXPECT_THROW(module.SQLOpen(q, QStringLiteral("SELECT * FROM NoSuchTable")), Platform::TSqlError);
    EXPECT_THROW(module.SQLExce(QStringLiteral("INSERT INTO Task (TaskID) VALUES ('A')")), Platform::TSqlError);
    EXPECT_THROW(module.SQLOpen(q, QStringLiteral("SELECT :a"), {{QStringLiteral("b"), 1}}), Platform::TSqlError);
    EXPECT_THROW(module.SQLExce(QStringLiteral("DELETE FROM Task; DELETE FROM Task")), Platform::TSqlError)
        << "one statement at a time";
}

// Hierarchy statements are recursive WITH statements that repeat a bound key.
TEST(DMSQLite, RecursiveStatementsWithRepeatedParameters)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    CreateDatabase(path, Ddl + QStringLiteral(
        "INSERT INTO Task (TaskID, ParentID) VALUES ('R', NULL), ('A', 'R'), ('B', 'A'), ('C', 'B'), ('D', 'R'), ('X', '');"));
    TDMSQLite module;
    module.Connect(path, false);
    TSQLiteQuery q;
    module.SQLOpen(q, QStringLiteral(
        "WITH RECURSIVE sub(id) AS (SELECT :root UNION SELECT t.TaskID FROM Task t JOIN sub ON t.ParentID = sub.id) "
        "SELECT TaskID FROM Task WHERE TaskID IN (SELECT id FROM sub) AND TaskID <> :root ORDER BY TaskID"),
        {{QStringLiteral("root"), QStringLiteral("A")}});
    QStringList ids;
    for (q.First(); !q.Eof(); q.Next())
        ids << q.Field(0)->AsString();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
    // A run of the query is read in full: the cursor can go round again.
    q.First();
    EXPECT_EQ(q.Field(0)->AsString(), QStringLiteral("B"));
}
