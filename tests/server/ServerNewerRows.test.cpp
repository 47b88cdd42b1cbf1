// What a device held before the operator put back an older copy of the
// server's data: every revision the server tells a device comes with the
// server's time (ServerTime), no later than the last change of any row the
// device lacks once it holds that revision; the device sends it back with
// the revision it fetched (Fetched, FetchedAt), and when the account went
// back (Restored), the file of every row names the rows changed at or after
// that time (CloudSyncNewer): those the device cannot hold. Every other row
// of the file it held as it is, or newer.
#include "ServerTestSupport.h"

#include "sync/ProtocolDefine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <thread>

using namespace ServerTest;

namespace {

QByteArray TaskFile(const QString& APath, const QStringList& ATasks)
{
    QList<TRowSpec> rows;
    for (const QString& task : ATasks)
        rows << TRowSpec{{QStringLiteral("TaskID"), task.section(QLatin1Char(':'), 0, 0)},
                         {QStringLiteral("Subject"), task.section(QLatin1Char(':'), 1)}};
    MakeTransferFile(APath, {{QStringLiteral("Task"), rows}});
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 Now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Past the second: a row changed before is older than a time read after.
void NextSecond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
}

// A download's "Download" reply, and the file it brought.
struct TDownload {
    TReply Reply;
    QString File;
};

class NewerRows : public ::testing::Test {
protected:
    NewerRows()
    {
        TServerOptions options = TInProcessServer::Fast();
        options.ProgressHoldMs = 0;
        Server = std::make_unique<TInProcessServer>(options);
        Account = Server->AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
        Connect();
    }
    void Connect()
    {
        Up = std::make_unique<TTestConnection>(*Server, 3, QStringLiteral("10.0.0.1"));
        Down = std::make_unique<TTestConnection>(*Server, 2, QStringLiteral("10.0.0.2"));
        EXPECT_TRUE(Up->Login(QStringLiteral("alice"), QStringLiteral("secret")));
        EXPECT_TRUE(Down->Login(QStringLiteral("alice"), QStringLiteral("secret")));
    }
    // The device's upload of the tasks ("key:subject"): the "Progress"
    // reply once merged.
    TReply Upload(const QString& ATag, const QStringList& ATasks)
    {
        const QByteArray file = TaskFile(Server->Dir.filePath(QStringLiteral("up%1.db").arg(++FFiles)), ATasks);
        EXPECT_EQ(InProcessUpload(*Up, ATag, file), 0);
        const TReply reply = Up->Command({QStringLiteral("Command=Progress")});
        EXPECT_EQ(reply.Value(QStringLiteral("Progress")), QStringLiteral("100"));
        return reply;
    }
    // A download session of the device with the lines AExtra, its file
    // fetched; "Completed" when AComplete.
    TDownload Download(const QString& ATag, const QStringList& AExtra, bool AComplete)
    {
        TDownload result;
        EXPECT_EQ(Down->Command(QStringList{QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + NewSessionID(),
                                            QStringLiteral("DeviceTag=") + ATag, QStringLiteral("FullSync=0")}
                                + AExtra)
                      .Code,
                  0);
        EXPECT_EQ(Down->Command({QStringLiteral("Command=Progress")}).Value(QStringLiteral("Progress")),
                  QStringLiteral("100"));
        QList<TReply> replies = Down->Request({QStringLiteral("Command=Download"), QStringLiteral("Position=0")});
        result.Reply = replies.isEmpty() ? TReply{} : replies.takeFirst();
        EXPECT_EQ(result.Reply.Code, 0);
        const qint64 size = result.Reply.Value(QStringLiteral("FileSize")).toLongLong();
        QByteArray bytes;
        for (int polls = 0; polls < 1000 && bytes.size() < size; ++polls, replies = Down->Replies())
            for (const TReply& data : replies)
                bytes += data.Data;
        EXPECT_EQ(bytes.size(), size);
        if (AComplete) {
            EXPECT_EQ(Down->Command({QStringLiteral("Command=Completed")}).Code, 0);
        }
        result.File = Server->Dir.filePath(QStringLiteral("down%1.db").arg(++FFiles));
        QFile out(result.File);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return result;
    }
    // The files of the account's data, closed: no connection holds them.
    QStringList AccountFiles()
    {
        Up.reset();
        Down.reset();
        const QDir accounts(Server->Dir.filePath(QStringLiteral("data/accounts")));
        QStringList files;
        for (const QString& name : accounts.entryList({Account + QStringLiteral(".db*")}, QDir::Files))
            files << accounts.filePath(name);
        return files;
    }

    std::unique_ptr<TInProcessServer> Server;
    QString Account;
    std::unique_ptr<TTestConnection> Up, Down;
    int FFiles = 0;
};

// "Table:key" of every row of NewerRowsTable in a change file, sorted;
// "(none)" when the file has no such table.
QString NewerNamed(const QString& AFile)
{
    Platform::TSqlDatabase db;
    db.Open(AFile, TransferKey());
    Platform::TSqlStatement exists(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?"));
    exists.BindText(1, QLatin1String(NewerRowsTable));
    if (!exists.Step())
        return QStringLiteral("(none)");
    exists.Reset();
    QStringList rows;
    Platform::TSqlStatement st(db, QStringLiteral("SELECT TableName || ':' || RowKey FROM %1 ORDER BY 1")
                                       .arg(QLatin1String(NewerRowsTable)));
    while (st.Step())
        rows << st.ColumnText(0);
    return rows.join(QLatin1Char(' '));
}

// The tasks of a change file as "key:subject", by key.
QString FileTasks(const QString& AFile)
{
    Platform::TSqlDatabase db;
    db.Open(AFile, TransferKey());
    QStringList rows;
    Platform::TSqlStatement st(db, QStringLiteral("SELECT TaskID || ':' || Subject FROM Task ORDER BY TaskID"));
    while (st.Step())
        rows << st.ColumnText(0);
    return rows.join(QLatin1Char(' '));
}

} // namespace

// The time told with a download's revision is when it was read; the time
// told with an upload's is no later than the change of another device's
// row that the uploading device has not fetched; the time of a build made
// while a merge runs is no later than the merge's rows.
TEST_F(NewerRows, ARevisionComesWithATimeNoLaterThanAnyChangeTheDeviceLacks)
{
    const QString a = NewDeviceTag(), b = NewDeviceTag(), c = NewDeviceTag();
    Upload(a, {QStringLiteral("T1:first")});
    const qint64 beforeDownload = Now();
    const TDownload down = Download(b, {QStringLiteral("Fetched=0"), QStringLiteral("FetchedAt=0")}, true);
    const qint64 downloadTime = down.Reply.Value(QLatin1String(ServerTimeKey)).toLongLong();
    EXPECT_GE(downloadTime, beforeDownload);
    EXPECT_LE(downloadTime, Now());

    // A's change, which B has not fetched when it uploads a second later.
    Upload(a, {QStringLiteral("T2:A's")});
    const qint64 afterOthers = Now();
    NextSecond();
    const TReply bUpload = Upload(b, {QStringLiteral("T3:B's")});
    EXPECT_EQ(bUpload.Value(QLatin1String(RevisionKey)), QStringLiteral("3"));
    const qint64 uploadTime = bUpload.Value(QLatin1String(ServerTimeKey)).toLongLong();
    EXPECT_GT(uploadTime, 0);
    EXPECT_LE(uploadTime, afterOthers) << "B's copy lacks A's T2";
    // Fetched since: the time is the merge's own.
    Download(b, {QStringLiteral("Fetched=3")}, true);
    NextSecond();
    const qint64 beforeUpload = Now();
    const TReply again = Upload(b, {QStringLiteral("T4:B's")});
    EXPECT_GE(again.Value(QLatin1String(ServerTimeKey)).toLongLong(), beforeUpload);

    // A build of C's while A's merge runs (its rows in, its commit to come).
    std::shared_ptr<TServerJob> build;
    Server->Core->SetMergeHold([&](const QString&) {
        NextSecond();
        build = Server->Core->StartBuild(Account, c, true);
    });
    Upload(a, {QStringLiteral("T1:A's second"), QStringLiteral("T5:A's")});
    Server->Core->SetMergeHold({});
    ASSERT_TRUE(build);
    ASSERT_EQ(build->Progress.load(), 100);
    EXPECT_EQ(build->Revision, 4) << "the merge's rows are not in it";
    auto data = Server->Store->OpenAccount(Account);
    int later = 0;
    data->ForEachChangeAt(c, build->Revision, data->Revision(), true,
                          [&](const QString&, const QString& key, qint64 changedAt, const TTransferRow&) {
                              ++later;
                              EXPECT_GE(changedAt, build->ServerTime) << key.toStdString();
                          });
    EXPECT_EQ(later, 2);
}

// B fetched revision 2 at T2; the operator put back the copy of revision 1,
// taken before; A uploads Z. B's download names Z alone: B held X1 as it
// is, and X2 newer than the copy's. Without FetchedAt the file names
// nothing; with 0 it names every row; a download that is no restore, and
// a client that does not tell what it fetched, get no table.
TEST_F(NewerRows, AfterARestoreTheFileNamesTheRowsChangedSinceTheDevicesFetch)
{
    const QString a = NewDeviceTag(), b = NewDeviceTag();
    Upload(a, {QStringLiteral("X1:first"), QStringLiteral("X2:first")});
    const TDownload first = Download(b, {QStringLiteral("Fetched=0"), QStringLiteral("FetchedAt=0")}, true);
    ASSERT_EQ(first.Reply.Value(QLatin1String(RevisionKey)), QStringLiteral("1"));
    const QString backup = Server->Dir.filePath(QStringLiteral("backup"));
    ASSERT_TRUE(QDir().mkpath(backup));
    for (const QString& file : AccountFiles())
        ASSERT_TRUE(QFile::copy(file, backup + QLatin1Char('/') + QFileInfo(file).fileName()));
    Connect();

    NextSecond();
    Upload(a, {QStringLiteral("X2:after the backup"), QStringLiteral("Y:after the backup")});
    const TDownload second =
        Download(b, {QStringLiteral("Fetched=1"), QStringLiteral("FetchedAt=") + first.Reply.Value(QLatin1String(ServerTimeKey))},
                 true);
    ASSERT_EQ(second.Reply.Value(QLatin1String(RevisionKey)), QStringLiteral("2"));
    const QString fetchedAt = second.Reply.Value(QLatin1String(ServerTimeKey));

    for (const QString& file : AccountFiles())
        ASSERT_TRUE(QFile::remove(file));
    for (const QString& name : QDir(backup).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(backup + QLatin1Char('/') + name,
                                Server->Dir.filePath(QStringLiteral("data/accounts/")) + name));
    Connect();
    Upload(a, {QStringLiteral("Z:after the restore")});

    const struct {
        const char* Name;
        QStringList Lines;
        bool Restored;
        const char* Newer;
    } cases[] = {
        {"B tells when it fetched", {QStringLiteral("Fetched=2"), QStringLiteral("FetchedAt=") + fetchedAt}, true,
         "Task:Z"},
        {"B tells 0", {QStringLiteral("Fetched=2"), QStringLiteral("FetchedAt=0")}, true, "Task:X1 Task:X2 Task:Z"},
        {"B tells no time", {QStringLiteral("Fetched=2")}, true, "(none)"},
        {"a device the copy holds all of", {QStringLiteral("Fetched=1"), QStringLiteral("FetchedAt=") + fetchedAt},
         false, "(none)"},
        {"a client of before", {QStringLiteral("FetchedAt=") + fetchedAt}, false, "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDownload down = Download(b, c.Lines, false);
        EXPECT_EQ(down.Reply.Values.contains(QStringLiteral("restored")), c.Restored);
        EXPECT_EQ(NewerNamed(down.File).toStdString(), c.Newer);
        if (c.Restored) {
            EXPECT_EQ(FileTasks(down.File).toStdString(), "X1:first X2:first Z:after the restore");
        }
        EXPECT_FALSE(down.Reply.Value(QLatin1String(ServerTimeKey)).isEmpty());
    }

    // An account put back from before its first upload: no rows, none
    // newer.
    Server->AddAccount(QStringLiteral("bob"), QStringLiteral("secret"));
    Down = std::make_unique<TTestConnection>(*Server, 2, QStringLiteral("10.0.0.3"));
    ASSERT_TRUE(Down->Login(QStringLiteral("bob"), QStringLiteral("secret")));
    const TDownload empty = Download(NewDeviceTag(), {QStringLiteral("Fetched=5"), QStringLiteral("FetchedAt=") + fetchedAt}, false);
    EXPECT_TRUE(empty.Reply.Values.contains(QStringLiteral("restored")));
    EXPECT_EQ(NewerNamed(empty.File).toStdString(), "");
}

// A value of FetchedAt that is no time is refused as a wrong parameter.
TEST_F(NewerRows, AFetchedAtThatIsNoTimeIsRefused)
{
    for (const char* value : {"-1", "x", "1e9"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(Down->Command({QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + NewSessionID(),
                                 QStringLiteral("DeviceTag=") + NewDeviceTag(), QStringLiteral("FullSync=0"),
                                 QStringLiteral("Fetched=1"), QStringLiteral("FetchedAt=") + QLatin1String(value)})
                      .Code,
                  ProtocolError::ParameterError);
    }
}
