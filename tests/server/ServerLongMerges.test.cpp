// One account's long merge against its other devices: the store opens and
// reads an account's file while a merge holds its write lock; an "Eof"
// behind the account's merge is answered at once and its merge goes with
// its connection when that closes before it ends; and, on the tests' build
// of the server with a merge held before its commit
// (DAYMARK_SERVER_TEST_HOLD_MERGE), another device logs in, asks, fetches,
// completes and uploads, each answered within a second.
#include "ServerTestSupport.h"

#include "TestSupport.h"
#include "sync/ClientSocket.h"

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

using namespace ServerTest;

namespace {

TTransferRow TaskRow(const QString& AKey, const QString& ASubject)
{
    TTransferRow row;
    row.Columns = QStringList{QStringLiteral("TaskID"), QStringLiteral("Subject")};
    for (const QString& value : {AKey, ASubject}) {
        TTransferCell cell;
        cell.Type = TTransferCell::Text;
        cell.Bytes = value.toUtf8();
        row.Cells.push_back(cell);
    }
    return row;
}

// The keys of the rows a device would fetch above ARevision.
QStringList Keys(IAccountData& AData, const QString& ATag, qint64 AAbove)
{
    QStringList keys;
    AData.ForEachChange(ATag, AAbove, AData.Revision(), false, [&](const QString&, const TTransferRow& row) {
        keys << row.KeyText(QStringLiteral("TaskID"));
    });
    keys.sort();
    return keys;
}

QByteArray TaskFile(const QString& APath, const QString& AKey)
{
    MakeTransferFile(APath, {{QStringLiteral("Task"), {{{QStringLiteral("TaskID"), AKey}}}}});
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int PartFiles(const QString& ADataDir)
{
    int count = 0;
    QDirIterator it(ADataDir + QStringLiteral("/uploads"), {QStringLiteral("*.part")}, QDir::Files,
                    QDirIterator::Subdirectories);
    for (; it.hasNext(); it.next())
        ++count;
    return count;
}

} // namespace

// A merge of 3,000 rows of 2 KiB (more than the page cache holds: its pages
// spill into the log) holds the account's write lock, uncommitted. Another
// connection opens the file at once and reads the last committed revision;
// a fetched mark is refused at once rather than waited for; after the
// commit both read the merge.
TEST(LongMergeStore, AnAccountOpensAndReadsAtOnceWhileAMergeHoldsItsFile)
{
    QTemporaryDir dir;
    TSqliteServerStore store(dir.filePath(QStringLiteral("data")), TransferKey());
    const QString id = store.CreateAccount(QStringLiteral("owner"), QStringLiteral("h"), 0, 1 << 30).AccountID;
    const QString a = NewDeviceTag(), b = NewDeviceTag();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    {
        auto data = store.OpenAccount(id);
        auto merge = data->BeginMerge(a);
        merge->MergeRow(QStringLiteral("Task"), QStringLiteral("T0"), TaskRow(QStringLiteral("T0"), QStringLiteral("zero")));
        ASSERT_EQ(merge->Commit({}, now), 1);
        ASSERT_TRUE(data->SetFetched(b, 1, now));
    }
    auto writer = store.OpenAccount(id);
    auto merge = writer->BeginMerge(a);
    const QString big(2048, QLatin1Char('x'));
    for (int i = 0; i < 3000; ++i)
        merge->MergeRow(QStringLiteral("Task"), QStringLiteral("T1-%1").arg(i), TaskRow(QStringLiteral("T1-%1").arg(i), big));

    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<IAccountData> reader;
    ASSERT_NO_THROW(reader = store.OpenAccount(id));
    EXPECT_EQ(reader->Revision(), 1);
    ASSERT_TRUE(reader->Device(b).has_value());
    EXPECT_EQ(reader->Device(b)->FetchedRevision, 1);
    EXPECT_FALSE(reader->HasChangesFromOthers(b, 1));
    EXPECT_EQ(Keys(*reader, b, 0).join(QLatin1Char(' ')).toStdString(), "T0");
    EXPECT_FALSE(reader->SetFetched(b, 1, now)) << "the merge holds the file";
    EXPECT_LT(clock.elapsed(), 1000);

    ASSERT_EQ(merge->Commit({}, now), 2);
    merge.reset();
    EXPECT_EQ(reader->Revision(), 2);
    EXPECT_TRUE(reader->HasChangesFromOthers(b, 1));
    EXPECT_EQ(Keys(*reader, b, 1).size(), 3000);
    EXPECT_TRUE(reader->SetFetched(b, 2, now));
}

// A file of the schema before its version was kept (user_version 0, the
// old index by revision alone, no sum of what its rows take in a change
// file) is brought up to date at its first opening;
// from then on an opening writes nothing: it opens at once while another
// connection holds the write lock. One opened while another connection
// brings it up to date, which then begins a merge at once, does not wait
// for that merge.
TEST(LongMergeStore, AnOldAccountFileIsBroughtUpToDateOnceAndThenOpensWithoutWriting)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    QString id, file;
    {
        TSqliteServerStore store(data, TransferKey());
        id = store.CreateAccount(QStringLiteral("old"), QStringLiteral("h"), 0, 1 << 30).AccountID;
        file = store.AccountFile(id);
    }
    QDir().mkpath(data + QStringLiteral("/accounts"));
    const QString copy = dir.filePath(QStringLiteral("old.db"));
    {
        Platform::TSqlDatabase old;
        OpenServerFile(old, copy, TransferKey(), true);
        old.ExecScript(QStringLiteral(
            "CREATE TABLE AccountState (Revision INTEGER NOT NULL); INSERT INTO AccountState VALUES (4);"
            "CREATE TABLE Device (DeviceTag TEXT PRIMARY KEY, FetchedRevision INTEGER NOT NULL,"
            " UploadRevision INTEGER NOT NULL, UploadColumns TEXT NOT NULL, LastSeen INTEGER NOT NULL);"
            "CREATE TABLE RowVersion (TableName TEXT NOT NULL, RowKey TEXT NOT NULL, Revision INTEGER NOT NULL,"
            " DeviceTag TEXT NOT NULL, Removed INTEGER NOT NULL, ChangedAt INTEGER NOT NULL, RowValues BLOB NOT NULL);"
            "CREATE UNIQUE INDEX RowVersionKey ON RowVersion (TableName, RowKey);"
            "CREATE INDEX RowVersionRevision ON RowVersion (Revision);"));
        Platform::TSqlStatement row(old, QStringLiteral("INSERT INTO RowVersion VALUES ('Task', 'T0', 4, 'D', 0, 0, ?)"));
        row.BindBlob(1, TaskRow(QStringLiteral("T0"), QStringLiteral("zero")).Encode());
        row.Execute();
    }
    ASSERT_TRUE(QFile::copy(copy, file));
    TSqliteServerStore store(data, TransferKey());
    EXPECT_EQ(store.OpenAccount(id)->Revision(), 4);
    EXPECT_EQ(store.OpenAccount(id)->TransferBytes(), TaskRow(QStringLiteral("T0"), QStringLiteral("zero")).TransferBytes(2))
        << "what a change file of its rows takes, summed once";
    {
        // Its devices gained the id of their last upload merged.
        const QString tag = NewDeviceTag(), upload = NewSessionID();
        auto data = store.OpenAccount(id);
        EXPECT_EQ(data->BeginMerge(tag)->Commit({}, 5, upload), 4);
        EXPECT_EQ(data->Device(tag)->UploadID, upload);
    }
    {
        Platform::TSqlDatabase check;
        OpenServerFile(check, file, TransferKey(), false);
        Platform::TSqlStatement version(check, QStringLiteral("PRAGMA user_version"));
        ASSERT_TRUE(version.Step());
        EXPECT_GT(version.ColumnInt64(0), 0);
        Platform::TSqlStatement indexes(check, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"
                                                              " AND name LIKE 'RowVersion%' ORDER BY name"));
        QStringList names;
        while (indexes.Step())
            names << indexes.ColumnText(0);
        EXPECT_EQ(names.join(QLatin1Char(' ')).toStdString(), "RowVersionKey RowVersionRevisionDevice");
    }
    Platform::TSqlDatabase holder;
    OpenServerFile(holder, file, TransferKey(), false);
    Platform::TSqlTransaction held(holder);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<IAccountData> reader;
    ASSERT_NO_THROW(reader = store.OpenAccount(id));
    EXPECT_EQ(reader->Revision(), 4);
    EXPECT_LT(clock.elapsed(), 1000);
    held.Rollback();
    reader.reset();
    holder.Close();

    // The old file again: another connection is bringing it up to date.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    ASSERT_TRUE(QFile::copy(copy, file));
    OpenServerFile(holder, file, TransferKey(), false);
    auto upgrade = std::make_unique<Platform::TSqlTransaction>(holder);
    holder.ExecScript(QStringLiteral("CREATE INDEX RowVersionRevisionDevice ON RowVersion (Revision, DeviceTag);"
                                     "DROP INDEX RowVersionRevision;"
                                     "ALTER TABLE AccountState ADD COLUMN TransferBytes INTEGER NOT NULL DEFAULT 0;"
                                     "ALTER TABLE Device ADD COLUMN MissedRevision INTEGER NOT NULL DEFAULT 0;"
                                     "ALTER TABLE Device ADD COLUMN UploadID TEXT NOT NULL DEFAULT '';"
                                     "CREATE TABLE DroppedRemoval (TableName TEXT NOT NULL, RowKey TEXT NOT NULL,"
                                     " Revision INTEGER NOT NULL, PRIMARY KEY (TableName, RowKey));"
                                     "CREATE INDEX DroppedRemovalRevision ON DroppedRemoval (Revision);"
                                     "PRAGMA user_version = 4;"));
    std::atomic<qint64> openedAfter{-1};
    clock.restart();
    std::thread opener([&] {
        try {
            if (store.OpenAccount(id)->Revision() == 4)
                openedAfter = clock.elapsed();
        } catch (const std::exception&) {
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    upgrade->Commit();
    upgrade.reset();
    Platform::TSqlTransaction merge(holder);
    opener.join();
    EXPECT_GE(openedAfter.load(), 0) << "opened without waiting for the merge";
    EXPECT_LT(openedAfter.load(), 1000);
}

// Device A's merge runs; device B's "Eof" is answered at once and its
// "Progress" says 0 while its merge waits. With a queue of one, a third
// device's "Eof" is held until the queue moves. B's client gives up and
// closes before its merge's turn: the merge leaves the queue with its part,
// never merged (the client keeps those rows as not uploaded and sends them
// again), and C's "Eof" takes its place. A merge that runs when its
// connection closes rolls back at its commit. A queued merge of an account
// deleted meanwhile ends with -1 and leaves no part.
TEST(LongMergeQueue, AMergeWhoseConnectionClosesBeforeItEndsIsNotMerged)
{
    TServerOptions options = TInProcessServer::Fast();
    options.ProgressHoldMs = 0;
    options.MaxPartsPerAccount = 1;
    TInProcessServer server(options);
    const QString id = server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    const QString dataDir = server.Dir.filePath(QStringLiteral("data"));
    const QByteArray fileA = TaskFile(server.Dir.filePath(QStringLiteral("a.db")), QStringLiteral("TA"));
    const QByteArray fileB = TaskFile(server.Dir.filePath(QStringLiteral("b.db")), QStringLiteral("TB"));
    const QByteArray fileC = TaskFile(server.Dir.filePath(QStringLiteral("c.db")), QStringLiteral("TC"));
    const QByteArray fileD = TaskFile(server.Dir.filePath(QStringLiteral("d.db")), QStringLiteral("TD"));
    server.Runner.Defer = true;
    TTestConnection a(server, 3, QStringLiteral("10.0.0.1")), c(server, 3, QStringLiteral("10.0.0.3"));
    auto b = std::make_unique<TTestConnection>(server, 3, QStringLiteral("10.0.0.2"));
    auto d = std::make_unique<TTestConnection>(server, 3, QStringLiteral("10.0.0.4"));
    for (TTestConnection* conn : {&a, b.get(), &c, d.get()})
        ASSERT_TRUE(conn->Login(QStringLiteral("alice"), QStringLiteral("secret")));

    ASSERT_EQ(InProcessUpload(a, NewDeviceTag(), fileA), 0);
    ASSERT_EQ(server.Runner.Waiting(), 1) << "A's merge runs";
    EXPECT_EQ(InProcessUpload(*b, NewDeviceTag(), fileB), 0) << "answered at once";
    EXPECT_EQ(b->Command({QStringLiteral("Command=Progress")}).Value(QStringLiteral("Progress")), QStringLiteral("0"));
    EXPECT_EQ(InProcessUpload(c, NewDeviceTag(), fileC), -1) << "beyond the queue: held";
    EXPECT_EQ(PartFiles(dataDir), 3);
    b.reset();
    EXPECT_EQ(PartFiles(dataDir), 2) << "B's part goes with its connection";
    QList<TReply> replies = c.Replies();
    ASSERT_EQ(replies.size(), 1) << "C's Eof takes B's place";
    EXPECT_EQ(replies.first().Code, 0);
    EXPECT_EQ(server.Runner.Waiting(), 1);
    EXPECT_TRUE(server.LogLines.filter(QStringLiteral("10.0.0.2 user=\"alice\" command=closed before its merge ended")).size() == 1)
        << server.LogLines.join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(server.Runner.RunDeferred(), 1);
    server.Core->PumpMerges();
    ASSERT_EQ(server.Runner.Waiting(), 1) << "C's merge begins";
    // D uploads behind C's running merge, and its client leaves: D's merge
    // is not merged, C's, whose client waits, is.
    const auto cProgress = [&] { return c.Command({QStringLiteral("Command=Progress")}).Value(QStringLiteral("Progress")); };
    EXPECT_EQ(InProcessUpload(*d, NewDeviceTag(), fileD), 0);
    d.reset();
    EXPECT_EQ(PartFiles(dataDir), 1) << "D's part goes with its connection; C's merge holds its own";
    EXPECT_EQ(cProgress(), QStringLiteral("0"));
    EXPECT_EQ(server.Runner.RunDeferred(), 1);
    EXPECT_EQ(cProgress(), QStringLiteral("100")) << "C's client waited for its merge";
    EXPECT_EQ(PartFiles(dataDir), 0);
    EXPECT_EQ(Keys(*server.Store->OpenAccount(id), NewDeviceTag(), 0).join(QLatin1Char(' ')).toStdString(), "TA TC");

    // A running merge whose connection closes before its commit.
    auto e = std::make_unique<TTestConnection>(server, 3, QStringLiteral("10.0.0.5"));
    ASSERT_TRUE(e->Login(QStringLiteral("alice"), QStringLiteral("secret")));
    const qint64 revision = server.Store->OpenAccount(id)->Revision();
    ASSERT_EQ(InProcessUpload(*e, NewDeviceTag(), fileB), 0);
    ASSERT_EQ(server.Runner.Waiting(), 1) << "E's merge begins";
    e.reset();
    EXPECT_EQ(server.Runner.RunDeferred(), 1);
    EXPECT_EQ(server.Store->OpenAccount(id)->Revision(), revision) << "rolled back";
    EXPECT_EQ(PartFiles(dataDir), 0);
    EXPECT_TRUE(server.LogLines.filter(QStringLiteral("Its connection closed before the commit")).size() == 1)
        << server.LogLines.join(QLatin1Char('\n')).toStdString();

    ASSERT_EQ(InProcessUpload(a, NewDeviceTag(), fileA), 0);
    ASSERT_EQ(InProcessUpload(c, NewDeviceTag(), fileC), 0);
    server.Store->DeleteAccount(id);
    server.Runner.RunDeferred();
    server.Core->PumpMerges();
    EXPECT_EQ(c.Command({QStringLiteral("Command=Progress")}).Value(QStringLiteral("Progress")), QStringLiteral("-1"));
    EXPECT_EQ(server.Runner.Waiting(), 0) << "nothing begun for a deleted account";
    EXPECT_EQ(PartFiles(dataDir), 0);
}

// B's network is lost while its merge waits behind A's: the server hears
// nothing more of B, whose connection stays open as far as it knows. A
// minute beyond the hold of a poll without a "Progress" it takes B for gone
// and closes it, and B's merge is not merged; C, which polls every second
// meanwhile, keeps its place, and its merge runs after A's.
TEST(LongMergeQueue, AMergeWhoseClientFallsSilentIsNotMerged)
{
    TServerOptions options = TInProcessServer::Fast();
    options.ProgressHoldMs = 0;
    TInProcessServer server(options);
    const QString id = server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    const QString dataDir = server.Dir.filePath(QStringLiteral("data"));
    server.Runner.Defer = true;
    TTestConnection a(server, 3, QStringLiteral("10.0.0.1")), b(server, 3, QStringLiteral("10.0.0.2")),
        c(server, 3, QStringLiteral("10.0.0.3"));
    for (TTestConnection* conn : {&a, &b, &c})
        ASSERT_TRUE(conn->Login(QStringLiteral("alice"), QStringLiteral("secret")));
    ASSERT_EQ(InProcessUpload(a, NewDeviceTag(), TaskFile(server.Dir.filePath(QStringLiteral("a.db")), QStringLiteral("TA"))), 0);
    ASSERT_EQ(InProcessUpload(b, NewDeviceTag(), TaskFile(server.Dir.filePath(QStringLiteral("b.db")), QStringLiteral("TB"))), 0);
    ASSERT_EQ(InProcessUpload(c, NewDeviceTag(), TaskFile(server.Dir.filePath(QStringLiteral("c.db")), QStringLiteral("TC"))), 0);
    ASSERT_EQ(PartFiles(dataDir), 3);
    for (int second = 1; second <= 61; ++second) {
        server.Clock.Ms += 1000;
        ASSERT_EQ(c.Command({QStringLiteral("Command=Progress")}).Value(QStringLiteral("Progress")), QStringLiteral("0"));
        b.Replies();
        ASSERT_EQ(b.Closing(), second >= 60) << second;
    }
    EXPECT_EQ(PartFiles(dataDir), 2) << "B's part goes with it";
    EXPECT_EQ(server.LogLines.filter(QStringLiteral("10.0.0.2 user=\"alice\" command=time-out: no poll of its merge")).size(), 1)
        << server.LogLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(server.Runner.RunDeferred(), 1);
    server.Core->PumpMerges();
    EXPECT_EQ(server.Runner.RunDeferred(), 1) << "C's merge, not B's";
    EXPECT_EQ(c.Command({QStringLiteral("Command=Progress")}).Value(QStringLiteral("Progress")), QStringLiteral("100"));
    EXPECT_EQ(PartFiles(dataDir), 0);
    EXPECT_EQ(Keys(*server.Store->OpenAccount(id), NewDeviceTag(), 0).join(QLatin1Char(' ')).toStdString(), "TA TC");
}

namespace {

class ServerLongMerges : public TServerProcessTest {
protected:
    // The tests' build of the server, whose merges wait before their
    // commit while the hold file exists; a poll of a running job is held
    // 300 ms at most.
    void StartHolding()
    {
        const auto environment = FHold.Environment();
        StartTestBuild({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--progress-hold"),
                        QStringLiteral("300")});
    }
    void Hold() { ASSERT_TRUE(FHold.Hold()); }
    void Release() { FHold.Release(); }
    bool Held() { return TestSupport::MergeHold::Held(*FServer); }
    TestSupport::MergeHold FHold{FDir.filePath(QStringLiteral("hold"))};
};

QStringList FileKeys(const QString& APath, const QByteArray& ABytes)
{
    QFile file(APath);
    if (!file.open(QIODevice::WriteOnly) || file.write(ABytes) != ABytes.size())
        return {QStringLiteral("<not written>")};
    file.close();
    QStringList keys;
    for (const TTransferRow& row : ReadTransferRows(APath).value(QStringLiteral("Task")))
        keys << row.KeyText(QStringLiteral("TaskID"));
    keys.sort();
    return keys;
}

} // namespace

// Device A's upload of 3,000 rows of 2 KiB is held in its merge, before
// its commit (its pages spilled into the log). Meanwhile device C, new to
// the account, logs in, asks "DataStatus", opens a download session, has
// its change file built, fetches it and completes, asks again, and uploads
// rows of its own, and asks again once the merge has lasted over 10 s:
// each answered 0 within a second (a merge holding the lock made every one
// of them wait 5 s and fail). Once the hold ends both
// merges are in, and C's mark written meanwhile counted: its next download
// holds A's held rows only.
TEST_F(ServerLongMerges, AnotherDeviceIsAnsweredAtOnceWhileAMergeHoldsTheAccount)
{
    StartHolding();
    Register(QStringLiteral("owner"), QStringLiteral("pw"));
    const QString digest = Digest(QStringLiteral("pw"));
    const TInstallation a{QStringLiteral("owner"), digest, NewDeviceTag()}, c{QStringLiteral("owner"), digest, NewDeviceTag()};
    const QString first = FDir.filePath(QStringLiteral("first.db")), held = FDir.filePath(QStringLiteral("held.db")),
                  own = FDir.filePath(QStringLiteral("own.db"));
    QList<TRowSpec> rows;
    for (int i = 0; i < 20; ++i)
        rows << TRowSpec{{QStringLiteral("TaskID"), QStringLiteral("T0-%1").arg(i)}};
    MakeTransferFile(first, {{QStringLiteral("Task"), rows}});
    rows.clear();
    const QString big(2048, QLatin1Char('x'));
    for (int i = 0; i < 3000; ++i)
        rows << TRowSpec{{QStringLiteral("TaskID"), QStringLiteral("T1-%1").arg(i)}, {QStringLiteral("Subject"), big}};
    MakeTransferFile(held, {{QStringLiteral("Task"), rows}});
    MakeTransferFile(own, {{QStringLiteral("Task"), {{{QStringLiteral("TaskID"), QStringLiteral("T2")}}}}});
    ASSERT_EQ(ClientUpload(Address(), a, first), 100);
    Hold();
    std::unique_ptr<TClientSyncUploadSocket> aWaits;
    ASSERT_EQ(ClientUpload(Address(), a, held, nullptr, &aWaits), 0);
    ASSERT_TRUE(Held()) << FServer->Log().right(2000).toStdString();
    QElapsedTimer heldFor;
    heldFor.start();

    qint64 worst = 0;
    QString slowest;
    const auto timed = [&](const char* AWhat, const std::function<bool()>& AStep) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(AStep()) << AWhat;
        if (clock.elapsed() > worst) {
            worst = clock.elapsed();
            slowest = QString::fromLatin1(AWhat);
        }
    };
    TClientSyncDownloadSocket down;
    down.Connect(FServer->Host(), FServer->Port());
    bool status = false;
    QString session;
    std::int64_t size = 0;
    QByteArray bytes;
    timed("login", [&] { return down.DoCmdLoginMD5(c.User, c.Digest); });
    timed("DataStatus", [&] { return down.DoCmdDataStatus(c.Tag, status) && status; });
    timed("Session", [&] { return down.DoCmdSession(NewSessionID(), c.Tag, session, false); });
    timed("build", [&] { return WaitProgress(down) == 100; });
    timed("Download", [&] {
        bytes.clear();
        return down.DoCmdDownload(0, size) && (bytes = ReceiveData(down, size)).size() == size;
    });
    EXPECT_EQ(FileKeys(FDir.filePath(QStringLiteral("got1.db")), bytes).size(), 20) << "the last committed rows";
    timed("Completed", [&] { return down.DoCmdCompleted(); });
    timed("DataStatus after", [&] { return down.DoCmdDataStatus(c.Tag, status) && !status; });

    TClientSyncUploadSocket up;
    up.Connect(FServer->Host(), FServer->Port());
    QFile in(own);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray upload = in.readAll();
    bool full = true;
    std::int64_t position = -1;
    int progress = -1;
    timed("upload login", [&] { return up.DoCmdLoginMD5(c.User, c.Digest); });
    timed("upload Session", [&] { return up.DoCmdSession(NewSessionID(), c.Tag, session, full) && !full; });
    timed("Upload", [&] { return up.DoCmdUpload(position) && position == 0; });
    for (qsizetype at = 0; at < upload.size(); at += 32768)
        ASSERT_TRUE(up.DoCmdData(upload.constData() + at, static_cast<int>(std::min<qsizetype>(32768, upload.size() - at))));
    timed("Eof", [&] { return up.DoCmdEof(upload.size()); });
    timed("Progress", [&] { return up.DoCmdProgress(progress) && progress == 0; });
    // The merge lasts over 10 s, twice what an opening once waited for its
    // lock: the other device is still answered at once.
    while (heldFor.elapsed() < 10500)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    timed("DataStatus past 10 s", [&] { return down.DoCmdDataStatus(c.Tag, status) && !status; });
    std::printf("[ figures  ] another device's slowest answer during the held merge: %lld ms (%s)\n",
                static_cast<long long>(worst), qPrintable(slowest));
    std::fflush(stdout);
    EXPECT_LT(worst, 1000) << slowest.toStdString();
    EXPECT_TRUE(FServer->Log().contains("merge held while")) << "the merge was held throughout";
    EXPECT_FALSE(FServer->Log().contains("database is locked")) << FServer->Log().right(3000).toStdString();

    Release();
    EXPECT_EQ(WaitProgress(*aWaits), 100);
    EXPECT_EQ(WaitProgress(up), 100);
    QStringList expected;
    for (int i = 0; i < 3000; ++i)
        expected << QStringLiteral("T1-%1").arg(i);
    expected.sort();
    const QStringList next = FileKeys(FDir.filePath(QStringLiteral("got2.db")), ClientDownload(Address(), c));
    EXPECT_TRUE(next == expected) << next.size() << " rows, the first " << next.value(0).toStdString();
    const QStringList all = FileKeys(FDir.filePath(QStringLiteral("got3.db")),
                                     ClientDownload(Address(), {c.User, c.Digest, NewDeviceTag()}));
    EXPECT_EQ(all.size(), 20 + 3000 + 1);
    EXPECT_TRUE(all.contains(QStringLiteral("T2")));
}

// The server is killed (SIGKILL) while device A's merge of 3,000 rows of
// 2 KiB is held before its commit (its pages spilled into the log) and
// device B's upload, its "Eof" answered, waits in the account's queue with
// its part. After the restart the account holds what it held before both,
// whole: neither a part of A's rows nor of B's, and no part file is left.
// Both devices then upload again and every row is there once.
TEST_F(ServerLongMerges, AKillDuringAQueuedMergeLeavesEachUploadMergedOrDroppedWhole)
{
    StartHolding();
    Register(QStringLiteral("owner"), QStringLiteral("pw"));
    const QString digest = Digest(QStringLiteral("pw"));
    const TInstallation a{QStringLiteral("owner"), digest, NewDeviceTag()}, b{QStringLiteral("owner"), digest, NewDeviceTag()};
    const QString first = FDir.filePath(QStringLiteral("first.db")), held = FDir.filePath(QStringLiteral("held.db")),
                  queued = FDir.filePath(QStringLiteral("queued.db"));
    QList<TRowSpec> rows;
    QStringList before, all;
    for (int i = 0; i < 20; ++i) {
        rows << TRowSpec{{QStringLiteral("TaskID"), QStringLiteral("T0-%1").arg(i)}};
        before << QStringLiteral("T0-%1").arg(i);
    }
    MakeTransferFile(first, {{QStringLiteral("Task"), rows}});
    rows.clear();
    const QString big(2048, QLatin1Char('x'));
    for (int i = 0; i < 3000; ++i) {
        rows << TRowSpec{{QStringLiteral("TaskID"), QStringLiteral("T1-%1").arg(i)}, {QStringLiteral("Subject"), big}};
        all << QStringLiteral("T1-%1").arg(i);
    }
    MakeTransferFile(held, {{QStringLiteral("Task"), rows}});
    rows.clear();
    for (int i = 0; i < 50; ++i) {
        rows << TRowSpec{{QStringLiteral("TaskID"), QStringLiteral("T2-%1").arg(i)}, {QStringLiteral("Subject"), big}};
        all << QStringLiteral("T2-%1").arg(i);
    }
    MakeTransferFile(queued, {{QStringLiteral("Task"), rows}});
    all << before;
    before.sort();
    all.sort();
    ASSERT_EQ(ClientUpload(Address(), a, first), 100);
    Hold();
    std::unique_ptr<TClientSyncUploadSocket> aWaits, bWaits;
    ASSERT_EQ(ClientUpload(Address(), a, held, nullptr, &aWaits), 0);
    ASSERT_TRUE(Held()) << FServer->Log().right(2000).toStdString();
    ASSERT_EQ(ClientUpload(Address(), b, queued, nullptr, &bWaits), 0);
    EXPECT_EQ(PartFiles(DataDir()), 2) << "the held merge's part and the queued one's";

    FServer->Kill();
    Release();
    ASSERT_TRUE(FServer->Start()) << FServer->Log().right(2000).toStdString();
    EXPECT_EQ(PartFiles(DataDir()), 0);
    const QStringList after = FileKeys(FDir.filePath(QStringLiteral("got1.db")),
                                       ClientDownload(Address(), {a.User, a.Digest, NewDeviceTag()}));
    EXPECT_TRUE(after == before) << after.size() << " rows, the last " << after.value(after.size() - 1).toStdString();

    ASSERT_EQ(ClientUpload(Address(), a, held), 100);
    ASSERT_EQ(ClientUpload(Address(), b, queued), 100);
    const QStringList again = FileKeys(FDir.filePath(QStringLiteral("got2.db")),
                                       ClientDownload(Address(), {a.User, a.Digest, NewDeviceTag()}));
    EXPECT_TRUE(again == all) << again.size() << " rows";
}
