/*
 * Drives TDMSQLite against real database files in temporary folders, from Connect through queries
 * and writes to Disconnect. A test builds its file with CreateDatabase, connects a module and
 * reads rows through TSQLiteQuery and its field handles, or walks a TSqlStatement directly.
 * Refused connections and failed statements are expected as Platform::TSqlError. The database key
 * and the interface texts belong to the whole process, so a test that changes them puts them back.
 * Cases that depend on missing write permission run in a child process and hand their result back
 * as text.
 */
#include "core/DataMgr.DMSQLite.h"
#include "DatabaseFixture.h"
#include "TestSupport.h"
#include "core/texts/TextGroups.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

using DatabaseFixture::CreateDatabase;

namespace {
// The primary key on TaskID is what makes a second 'A' fail in the tests below. The text ends with
// a semicolon so that INSERT statements can be appended to it.
const QString Ddl = QStringLiteral(
    "CREATE TABLE Task (TaskID NVARCHAR(36) NOT NULL, ParentID NVARCHAR(36), Subject NTEXT, "
    "CONSTRAINT sqlite_autoindex_Task PRIMARY KEY (TaskID));");

void WorldWritableFolder(const QString& path)
{
    // The child process that gave up root's rights is neither the owner nor root, so the bits for
    // others decide what it may do.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

// TestSupport::RunAsUser, and the child must have ended normally.
QString RunAsUser(const std::function<QString()>& attempt)
{
    int status = 0;
    const QString result = TestSupport::RunAsUser(attempt, &status);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a QString. Without this check a crashed child could pass for one that merely
    // gave an odd message.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return result;
}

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
    // The texts are set for the whole process; without this the later tests, which look for
    // English messages, would meet Chinese ones.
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
    // This time the folder "Files" was there before Connect, so it is taken as it is and no "文件"
    // is chosen. The name follows what lies beside each database and is not carried over from the
    // first connection.
    EXPECT_EQ(module.AttachmentDirName(), QStringLiteral("Files"));
    EXPECT_EQ(module.AttachmentFilePath(), dir.filePath(QStringLiteral("Local/Files/")));
    TSQLiteQuery q;
    module.SQLOpen(q, QStringLiteral("SELECT count(*) FROM Task"));
    EXPECT_EQ(q.Field(0)->AsInteger(), 0);

    module.Disconnect();
    EXPECT_FALSE(module.Connected());
    // The file name is cleared along with the connection; ConnectFailures uses the same two signs
    // to tell that nothing was left behind.
    EXPECT_TRUE(module.DataBaseFileName().isEmpty());
    EXPECT_THROW(module.SQLOpen(q, QStringLiteral("SELECT 1")), Platform::TSqlError);
}

// Each refusal names the file and says what is wrong with it. Write
// protection is checked as a user meets it: as root, in a child process that
// gave up root's rights.
TEST(DMSQLite, ConnectFailures)
{
    QTemporaryDir dir;
    // QTemporaryDir makes its folder for the owner alone. Another user needs read and execute
    // rights here to reach the databases inside, or the as-user cases would fail for the wrong
    // reason.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                      QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString wrongKey = dir.filePath(QStringLiteral("wrongkey.db"));
    // With a key other than the module's, the content cannot be read as a database, so the cause
    // expected below is the same as for the plain text file.
    CreateDatabase(wrongKey, Ddl, "another key");
    const QString plain = dir.filePath(QStringLiteral("plain.db"));
    {
        // The block closes the file, which writes out Qt's buffer, before Connect looks at it.
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a database, it is just a text file long enough to look like one");
    }
    const QString folder = dir.filePath(QStringLiteral("folder.db"));
    QDir().mkpath(folder);

    // A database that its user may not write, in a folder the user may.
    const QString open = dir.filePath(QStringLiteral("Open"));
    const QString readOnly = open + QStringLiteral("/readonly.db");
    CreateDatabase(readOnly, Ddl);
    WorldWritableFolder(open);
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadOther));

    // A writable database in a folder the user may not write: SQLite could
    // not make its journal there.
    const QString closed = dir.filePath(QStringLiteral("Closed"));
    const QString inClosedFolder = closed + QStringLiteral("/journal.db");
    CreateDatabase(inClosedFolder, Ddl);
    ASSERT_TRUE(QFile::setPermissions(inClosedFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ReadOther | QFileDevice::WriteOther));
    // Write permission is taken away only after the database was created, since making a file
    // needs a writable folder.
    ASSERT_TRUE(QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));

    // The attachment folder cannot be made: a file holds its name.
    const QString blocked = dir.filePath(QStringLiteral("Blocked/Task.db"));
    CreateDatabase(blocked, Ddl);
    {
        QFile f(dir.filePath(QStringLiteral("Blocked/文件")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    const struct {
        const char* Name;
        QString File;
        QString Cause; // in the message beside the file's name
        // True where the refusal rests on permission bits, which do not hold root back; the other
        // causes are the same for any user.
        bool AsUser;
    } cases[] = {
        {"missing file", dir.filePath(QStringLiteral("missing.db")), QStringLiteral("does not exist"), false},
        {"directory", folder, QStringLiteral("is a directory"), false},
        {"other key", wrongKey, QStringLiteral("not a database"), false},
        {"not a database", plain, QStringLiteral("not a database"), false},
        {"read-only file", readOnly, QStringLiteral("cannot be written"), true},
        {"read-only folder", inClosedFolder, QStringLiteral("folder of database file"), true},
        {"attachment folder", blocked, QStringLiteral("attachment folder"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The whole outcome is packed into one string because the attempt may run in a child
        // process, where changes to captured variables would not reach the test. The checks are
        // therefore made on the text afterwards, in the parent.
        const auto attempt = [&] {
            TDMSQLite module;
            // Stays as it is if Connect raises nothing. It holds neither a file name nor a cause,
            // so an unexpected success fails the checks below.
            QString message = QStringLiteral("connected");
            try {
                module.Connect(c.File, false);
            } catch (const Platform::TSqlError& e) {
                message = e.Message();
            }
            // A refused Connect must leave neither an open connection nor a file name; either one
            // adds the mark that the last check of the loop looks for.
            if (module.Connected() || !module.DataBaseFileName().isEmpty())
                message += QStringLiteral(" (left connected)");
            return message;
        };
        const QString message = c.AsUser ? RunAsUser(attempt) : attempt();
        EXPECT_TRUE(message.contains(QFileInfo(c.File).fileName())) << message.toStdString();
        EXPECT_TRUE(message.contains(c.Cause)) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("left connected"))) << message.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing.db")))) << "Connect never creates a database";
    // The same files are accepted where they may be written.
    if (geteuid() == 0) {
        // Root is not bound by the permission bits, so the two files refused to the ordinary user
        // must open here. This shows that the refusals came from the rights and not from the
        // files. One module takes both, the second Connect replacing the first.
        TDMSQLite module;
        EXPECT_NO_THROW(module.Connect(readOnly, false));
        EXPECT_NO_THROW(module.Connect(inClosedFolder, false));
    }
    // The folder had no write bit even for its owner. When the tests do not run as root,
    // QTemporaryDir could not delete the database inside without it.
    WorldWritableFolder(closed);
}

TEST(DMSQLite, DatabaseKeySetting)
{
    EXPECT_EQ(TDMSQLite::DatabaseKey(), TDMSQLite::DefaultDatabaseKey());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("k.db"));
    CreateDatabase(path, Ddl, "site key");
    TDMSQLite module;
    // The key is static and not part of the module: it is set after the module was made and still
    // applies to the next Connect.
    TDMSQLite::SetDatabaseKey("site key");
    EXPECT_NO_THROW(module.Connect(path, false));
    TDMSQLite::SetDatabaseKey({}); // empty restores the default
    EXPECT_EQ(TDMSQLite::DatabaseKey(), TDMSQLite::DefaultDatabaseKey());
    // The same file and module as before, now refused: the key is taken anew at each Connect, and
    // the one that worked last is not remembered.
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
    // Pasted into a quoted literal, this text would close the string and drop the table. Bound, it
    // is stored as plain characters and found again by an equal comparison.
    const QString hostile = QStringLiteral("x'); DROP TABLE Task; --");
    module.SQLExce(QStringLiteral("INSERT INTO Task (TaskID, Subject) VALUES (:id, :subject)"),
                   {{QStringLiteral("id"), QStringLiteral("A")}, {QStringLiteral("subject"), hostile}});
    module.SQLOpen(q, QStringLiteral("SELECT TaskID, Subject, ParentID FROM Task WHERE Subject = :s"),
                   {{QStringLiteral("s"), hostile}});
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("subject"))->AsString(), hostile) << "field look-up ignores case";
    // The INSERT left ParentID out, so it is NULL. AsString and AsInteger turn NULL into an empty
    // string and 0; only IsNull tells it from a real empty value or zero.
    EXPECT_TRUE(q.FieldByName(QStringLiteral("ParentID"))->IsNull());
    EXPECT_EQ(q.FieldByName(QStringLiteral("ParentID"))->AsString(), QString());
    EXPECT_EQ(q.FieldByName(QStringLiteral("ParentID"))->AsInteger(), 0);
    // Two ways to meet a column that is not there: FindField answers with a null pointer to be
    // tested, FieldByName throws std::out_of_range, which a handler for TSqlError does not catch.
    EXPECT_EQ(q.FindField(QStringLiteral("Missing")), nullptr);
    EXPECT_THROW(q.FieldByName(QStringLiteral("Missing")), std::out_of_range);

    // Errors raise with the statement; a missing parameter is an error too.
    EXPECT_THROW(module.SQLOpen(q, QStringLiteral("SELECT * FROM NoSuchTable")), Platform::TSqlError);
    // 'A' was inserted above, so this breaks the primary key.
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
    // Starting from 'A', the steps find B and then C; D hangs on R, and X has an empty parent, so
    // neither is reached. The outer SELECT takes the root out again, leaving B and C. UNION drops
    // rows already found, so the walk would end even if parents formed a circle. The name :root
    // stands twice but is bound once.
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

TEST(DMSQLite, WritesReportChangedRowsAndTransactionsAreAllOrNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    CreateDatabase(path, Ddl);
    TDMSQLite module;
    module.Connect(path, false);
    const QString insert = QStringLiteral("INSERT INTO Task (TaskID, ParentID) VALUES (:id, :parent)");
    // An empty QVariant binds NULL on purpose, which is not the same as leaving the parameter out:
    // the latter raises, as checked below.
    EXPECT_EQ(module.SQLExce(insert, {{QStringLiteral("id"), QStringLiteral("A")}, {QStringLiteral("parent"), QVariant()}}), 1);
    EXPECT_EQ(module.SQLExce(insert, {{QStringLiteral("id"), QStringLiteral("B")}, {QStringLiteral("parent"), QStringLiteral("A")}}), 1);
    // Without a WHERE both rows, A and B, are counted. A statement that matches nothing, as the
    // next one, reports 0 and is no error.
    EXPECT_EQ(module.SQLExce(QStringLiteral("UPDATE Task SET Subject = 's'")), 2);
    EXPECT_EQ(module.SQLExce(QStringLiteral("DELETE FROM Task WHERE TaskID = :id"), {{QStringLiteral("id"), QStringLiteral("none")}}), 0);
    // A parameter the caller forgot is an error, not a NULL that matches nothing.
    EXPECT_THROW(module.SQLExce(QStringLiteral("DELETE FROM Task WHERE TaskID = :id")), Platform::TSqlError);
    EXPECT_THROW(module.SQLExce(insert, {{QStringLiteral("id"), QStringLiteral("C")}}), Platform::TSqlError);

    const auto count = [&] {
        TSQLiteQuery q;
        module.SQLOpen(q, QStringLiteral("SELECT count(*) FROM Task"));
        return q.Field(0)->AsInteger();
    };
    // Left by an exception half-way: none of its rows stay.
    EXPECT_THROW(
        {
            TDMSQLiteTransaction transaction(module);
            module.SQLExce(insert, {{QStringLiteral("id"), QStringLiteral("C")}, {QStringLiteral("parent"), QVariant()}});
            module.SQLExce(insert, {{QStringLiteral("id"), QStringLiteral("A")}, {QStringLiteral("parent"), QVariant()}});
            transaction.Commit();
        },
        Platform::TSqlError);
    // C went in, then the second 'A' broke the primary key, so Commit was never reached and the
    // transaction's end took C back. Only A and B from before remain.
    EXPECT_EQ(count(), 2);

    // The bulk path: one statement, bound and run per row, one commit.
    {
        TDMSQLiteTransaction transaction(module);
        Platform::TSqlStatement st = module.Prepare(insert);
        // The indices are looked up once, before the loop, so that the 500 rows do not repeat a
        // search by name.
        const int id = st.ParameterIndex(QStringLiteral("id"));
        const int parent = st.ParameterIndex(QStringLiteral("parent"));
        int changed = 0;
        for (int i = 0; i < 500; ++i) {
            st.Bind(id, QStringLiteral("N%1").arg(i));
            st.Bind(parent, QStringLiteral("A"));
            changed += st.Execute();
            // SQLite refuses new bindings on a statement that has run and was not reset, so the
            // next round's Bind depends on this.
            st.Reset();
        }
        EXPECT_EQ(changed, 500);
        transaction.Commit();
    }
    // The 2 rows from before and the 500 committed ones.
    EXPECT_EQ(count(), 502);
    TDMSQLite disconnected;
    // The braces matter: with round brackets the line would declare a new variable called
    // disconnected instead of starting a transaction on the module.
    EXPECT_THROW(TDMSQLiteTransaction{disconnected}, Platform::TSqlError);
}

// A large load walks the statement's rows itself: nothing is copied into a
// query first.
TEST(DMSQLite, StreamHandsOutEachRow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    CreateDatabase(path, Ddl + QStringLiteral(
        "INSERT INTO Task (TaskID, ParentID, Subject) VALUES ('A', 'R', '甲'), ('B', 'R', NULL), ('C', 'X', 'c');"));
    TDMSQLite module;
    module.Connect(path, false);
    QStringList seen;
    const qint64 rows = module.SQLStream(
        QStringLiteral("SELECT TaskID, Subject FROM Task WHERE ParentID = :p ORDER BY TaskID"),
        {{QStringLiteral("p"), QStringLiteral("R")}}, [&](Platform::TSqlStatement& st) {
            // Columns are numbered from 0 in the order of the SELECT. The NULL test comes first so
            // that B's missing subject is told from an empty text.
            seen << st.ColumnText(0) + QLatin1Char('=') + (st.ColumnIsNull(1) ? QStringLiteral("<null>") : st.ColumnText(1));
        });
    // The return value counts the rows handed to the callback; C has the parent X and is filtered
    // out by the statement.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("A=甲"), QStringLiteral("B=<null>")}));
    EXPECT_THROW(module.SQLStream(QStringLiteral("SELECT * FROM Task WHERE ParentID = :p"), {}, [](Platform::TSqlStatement&) {}),
                 Platform::TSqlError);
}

// A field handle outlives the rows it was made for without dangling: once
// its query was closed, reopened or destroyed it refuses to read.
TEST(DMSQLite, StaleFieldHandlesRefuseToRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    CreateDatabase(path, Ddl + QStringLiteral("INSERT INTO Task (TaskID, Subject) VALUES ('A', 'first'), ('B', 'second');"));
    TDMSQLite module;
    module.Connect(path, false);
    const QString select = QStringLiteral("SELECT TaskID, Subject FROM Task ORDER BY TaskID");

    // Held by pointer so that a case can destroy the query while a field handle made from it lives
    // on.
    auto query = std::make_unique<TSQLiteQuery>();
    module.SQLOpen(*query, select);
    const TSQLiteFieldPtr subject = query->FieldByName(QStringLiteral("Subject"));
    EXPECT_EQ(subject->AsString(), QStringLiteral("first"));
    EXPECT_FALSE(subject->IsStale());

    const struct {
        const char* Name;
        // The functions capture by reference, so they act on whatever query the loop has at that
        // moment, not on the one that existed when the table was built.
        std::function<void()> Invalidate;
    } cases[] = {
        {"reopened", [&] { module.SQLOpen(*query, select); }},
        {"closed", [&] { query->Close(); }},
        {"destroyed", [&] { query.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The "destroyed" case leaves the pointer empty; making a new query here keeps the cases
        // independent of their order.
        if (!query)
            query = std::make_unique<TSQLiteQuery>();
        module.SQLOpen(*query, select);
        const TSQLiteFieldPtr held = query->FieldByName(QStringLiteral("Subject"));
        c.Invalidate();
        // Running the very same statement again also makes the handle stale, although the new rows
        // are equal to the old. IsStale itself stays callable and does not throw.
        EXPECT_TRUE(held->IsStale());
        // Written as try and catch because the message must name the field; EXPECT_THROW would
        // check the type alone.
        try {
            held->AsString();
            ADD_FAILURE() << "a stale field read";
        } catch (const Platform::TSqlError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("\"Subject\" is stale"))) << e.what();
        }
        EXPECT_THROW(held->IsNull(), Platform::TSqlError);
    }
}

// Blob bytes are copied only when asked for; a blob that was not read says
// so instead of passing for an empty value.
TEST(DMSQLite, BlobColumnsAreReadOnlyWhenAskedFor)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    CreateDatabase(path, QStringLiteral(
        "CREATE TABLE Attachment (AttachmentID NVARCHAR(36) NOT NULL PRIMARY KEY, FileName NTEXT, FileBlob BLOB);"
        "INSERT INTO Attachment VALUES ('A', 'a.png', x'00010203'), ('B', 'b.txt', NULL), ('C', 'c.txt', 'text');"));
    TDMSQLite module;
    module.Connect(path, false);
    // The database works out length(FileBlob) itself, so the size is known without copying the
    // bytes. ORDER BY 1 sorts by the first column and fixes the order A, B, C for the steps below.
    const QString select = QStringLiteral("SELECT AttachmentID, FileName, FileBlob, length(FileBlob) AS Size FROM Attachment ORDER BY 1");

    TSQLiteQuery q;
    module.SQLOpen(q, select);
    // This handle is fetched once and follows the cursor: after each Next it speaks for the new
    // row, first a blob of 4 bytes, then NULL, then a text.
    const TSQLiteFieldPtr blob = q.FieldByName(QStringLiteral("FileBlob"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("FileName"))->AsString(), QStringLiteral("a.png"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Size"))->AsInteger(), 4);
    EXPECT_FALSE(blob->IsNull()) << "there is a value, only its bytes were left";
    try {
        blob->AsBytes();
        ADD_FAILURE() << "an unread blob read as bytes";
    } catch (const Platform::TSqlError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"FileBlob\" was not read"))) << e.what();
    }
    q.Next();
    EXPECT_TRUE(blob->IsNull());
    EXPECT_EQ(blob->AsBytes(), QByteArray()) << "NULL reads as empty";
    q.Next();
    // SQLite keeps a type with each value and not just with the column, so 'text' stays text here
    // and is read even though blobs were not asked for.
    EXPECT_EQ(blob->AsString(), QStringLiteral("text")) << "text in a blob column is no blob";

    // The bytes are obtained by running the statement again with blobs asked for. That makes the
    // earlier handle stale, so the field is looked up afresh.
    module.SQLOpen(q, select, {}, TSQLiteBlobs::Read);
    EXPECT_EQ(q.FieldByName(QStringLiteral("FileBlob"))->AsBytes(), QByteArray::fromHex("00010203"));
}
