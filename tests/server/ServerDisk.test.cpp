// The real server on a small disk: change files built side by side keep
// half the reserve free, a failed build's file goes at once, and a store
// that meets a full disk says so (0x20009, "服务器的存储空间已满，请稍后再同步")
// whatever the command, never 4 ("未知错误"). The small disk is a seam of
// the tests' build of the server (daymark-server-test --test-disk-size: the
// data folder taken to be alone on a disk of that size) or, where the test
// may make one, a tmpfs of its own in a mount namespace; the command table
// also runs in-process over a store whose writes find the disk full.
#include "ServerTestSupport.h"

#include "TestSupport.h"
#include "sync/ClientSocket.h"
#include "platform/SqlCipher.h"
#include "sync/ProtocolDefine.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include <sys/statvfs.h>

using namespace ServerTest;

namespace {

constexpr qint64 MiB = qint64(1) << 20;

// A transfer file of ARows tasks of about 4 KiB each that do not compress.
void MakeRows(const QString& APath, int ARows)
{
    QList<TRowSpec> rows;
    for (int i = 0; i < ARows; ++i) {
        QByteArray noise(3072, Qt::Uninitialized);
        QRandomGenerator(quint32(i + 1)).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        rows << TRowSpec{{QStringLiteral("TaskID"), QStringLiteral("T%1").arg(i)},
                         {QStringLiteral("Subject"), QString::fromLatin1(noise.toBase64())}};
    }
    MakeTransferFile(APath, {{QStringLiteral("Task"), rows}});
}

// Bytes of every file under ADir, as the server's seam counts them.
qint64 DirBytes(const QString& ADir)
{
    qint64 bytes = 0;
    QDirIterator it(ADir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

QStringList FilesIn(const QString& ADir)
{
    return QDir(ADir).entryList(QDir::Files | QDir::Hidden);
}

class ServerDisk : public TServerProcessTest {
protected:
    // After its answer a merge moves its rows from the log (the -wal file)
    // into the account's file, then drops the part: waits for that (in the
    // data folder as the server sees it).
    void WaitForTheMergeToSettle(const QString& ADataDir = {})
    {
        const QString data = ADataDir.isEmpty() ? DataDir() : ADataDir;
        const auto settled = [&] {
            const QString accounts = data + QStringLiteral("/accounts/");
            const QStringList files = QDir(accounts).entryList({QStringLiteral("*.db")}, QDir::Files);
            if (files.size() != 1 || DirBytes(data + QStringLiteral("/uploads")) != 0)
                return false;
            return QFileInfo(accounts + files.front()).size() * 10
                   >= QFileInfo(accounts + files.front() + QStringLiteral("-wal")).size() * 9;
        };
        QElapsedTimer clock;
        clock.start();
        while (!settled() && clock.elapsed() < TestSupport::PatienceMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(settled());
    }
    qint64 AccountFileBytes()
    {
        qint64 bytes = 0;
        for (const QFileInfo& file : QDir(DataDir() + QStringLiteral("/accounts")).entryInfoList({QStringLiteral("*.db")}, QDir::Files))
            bytes += file.size();
        return bytes;
    }
};

// A data folder alone on a disk of 32 MiB with a reserve of 8 MiB, and an
// account of about 6 MiB of rows: its eight devices each ask for all rows
// at the same moment. The builds admitted count for their files from the
// start, so the free space never falls below half the reserve; the others
// are refused as the server being out of space. Meanwhile another
// account's upload session and a new registration are answered as usual.
TEST_F(ServerDisk, BuildsStartedTogetherKeepHalfTheReserve)
{
    constexpr qint64 Disk = 32 * MiB, Reserve = 8 * MiB;
    StartTestBuild({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--test-disk-size"),
                    QString::number(Disk), QStringLiteral("--reserve-space"), QString::number(Reserve)});
    Register(QStringLiteral("big"), QStringLiteral("pw"));
    Register(QStringLiteral("other"), QStringLiteral("pw"));
    const QString rows = FDir.path() + QStringLiteral("/rows.db");
    MakeRows(rows, 1200);
    ASSERT_EQ(ClientUpload(Address(), {QStringLiteral("big"), Digest(QStringLiteral("pw")), NewDeviceTag()}, rows), 100)
        << FServer->Log().right(2000).toStdString();
    // A merge may take the disk below half the reserve; the builds may not.
    WaitForTheMergeToSettle();
    const qint64 account = AccountFileBytes();
    std::vector<std::unique_ptr<TRawSocket>> devices;
    for (int i = 0; i < 8; ++i)
        devices.push_back(LoggedIn(("127.0.0." + std::to_string(10 + i)).c_str(), 2, QStringLiteral("big")));
    auto upload = LoggedIn("127.0.0.3", 3, QStringLiteral("other"));
    auto registration = Connect("127.0.0.4", 1);
    const qint64 before = Disk - DirBytes(DataDir());

    std::atomic<bool> stop{false};
    std::atomic<qint64> leastFree{before};
    std::thread watch([&] {
        while (!stop) {
            leastFree = std::min(leastFree.load(), Disk - DirBytes(DataDir()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (auto& device : devices)
        device->Send(SessionPacket(NewDeviceTag(), true));
    upload->Send(SessionPacket(NewDeviceTag(), false));
    registration->Send(RegisterPacket(QStringLiteral("newcomer"), QStringLiteral("pw")));
    int admitted = 0;
    for (auto& device : devices) {
        const int code = device->ReadReply(TestSupport::PatienceMs);
        if (code == 0) {
            ++admitted;
            device->Send(RequestPacket({QStringLiteral("Command=Download"), QStringLiteral("Position=0")}));
        } else {
            EXPECT_EQ(code, ProtocolError::ServerOutOfSpace);
            device.reset();
        }
    }
    EXPECT_EQ(upload->ReadReply(TestSupport::PatienceMs), 0);
    EXPECT_EQ(registration->ReadReply(TestSupport::PatienceMs), 0);
    // The download of a build is answered once it is built.
    for (auto& device : devices) {
        if (device) {
            EXPECT_EQ(device->ReadReply(TestSupport::PatienceMs), 0) << FServer->Log().right(2000).toStdString();
        }
    }
    stop = true;
    watch.join();
    leastFree = std::min(leastFree.load(), Disk - DirBytes(DataDir()));
    qint64 largest = 0;
    for (const QFileInfo& file : QDir(DataDir() + QStringLiteral("/builds")).entryInfoList(QDir::Files))
        largest = std::max(largest, file.size());
    std::printf("[ figures  ] %d of 8 builds admitted; free %lld MiB before, %.1f MiB at least (the reserve's half: "
                "%lld MiB); account file %.1f MiB, largest change file %.1f MiB\n",
                admitted, static_cast<long long>(before / MiB), double(leastFree.load()) / MiB,
                static_cast<long long>(Reserve / 2 / MiB), double(account) / MiB, double(largest) / MiB);
    std::fflush(stdout);
    EXPECT_GE(admitted, 1);
    EXPECT_LT(admitted, 8);
    EXPECT_GE(leastFree.load(), Reserve / 2);
}

// A new change file counts for what its build will write: the rows as the
// change file's tables hold them, in a copy of the template. The account's
// file holds each column's name in every row and indexes of its own, about
// twice as much for tasks as the program writes them; counted so, builds
// that had room were refused as the server being out of space. Each kind
// of account: the size expected is at least the file built, and at most a
// quarter more.
TEST(ServerDiskReserve, ABuildCountsForWhatItWillWrite)
{
    const auto file = [](const QString& APath, const QString& ATable, const QList<TRowSpec>& ARows) {
        MakeTransferFile(APath, {{ATable, ARows}});
        QFile in(APath);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    const auto noise = [](int ABytes, int ASeed) {
        QByteArray bytes(ABytes, Qt::Uninitialized);
        QRandomGenerator(quint32(ASeed)).fillRange(reinterpret_cast<quint32*>(bytes.data()), ABytes / 4);
        return bytes;
    };
    // Every column of a row filled as the program fills it: short texts,
    // keys, small numbers, times.
    Platform::TSqlDatabase shipped;
    shipped.Open(TemplateFile(), TransferKey());
    const auto filled = [&](const QString& ATable, int ACount) {
        QList<QPair<QString, QString>> columns;
        Platform::TSqlStatement info(shipped, QStringLiteral("PRAGMA table_info(%1)").arg(ATable));
        while (info.Step())
            columns << qMakePair(info.ColumnText(1), info.ColumnText(2).toUpper());
        QList<TRowSpec> rows;
        for (int i = 0; i < ACount; ++i) {
            TRowSpec row;
            for (const auto& [name, type] : columns) {
                if (name == TransferKeyColumn(ATable))
                    row.insert(name, QStringLiteral("5F0C2A1E-7B3D-4C8E-9A61-%1").arg(i, 12, 10, QLatin1Char('0')));
                else if (type.startsWith(QLatin1String("NVARCHAR")))
                    row.insert(name, QStringLiteral("9D2B7E44-1A0F-4B6C-8E3D-%1").arg(i % 7, 12, 10, QLatin1Char('0')));
                else if (type == QLatin1String("NTEXT"))
                    row.insert(name, QStringLiteral("整理第%1季度的报告").arg(i % 4 + 1));
                else if (type == QLatin1String("BIGINT"))
                    row.insert(name, qlonglong(1700000000 + i * 3600));
                else if (type == QLatin1String("FLOAT"))
                    row.insert(name, 12.5);
                else if (type == QLatin1String("INT"))
                    row.insert(name, qlonglong(i % 5));
            }
            rows << row;
        }
        return rows;
    };
    QList<TRowSpec> notes, attachments;
    for (int i = 0; i < 600; ++i) {
        notes << TRowSpec{{QStringLiteral("TaskID"), QStringLiteral("N%1").arg(i)},
                          {QStringLiteral("Subject"), QString::fromLatin1(noise(3072, i + 1).toBase64())}};
        if (i < 100)
            attachments << TRowSpec{{QStringLiteral("AttachmentID"), QStringLiteral("A%1").arg(i)},
                                    {QStringLiteral("FileName"), QStringLiteral("扫描件 %1.pdf").arg(i)},
                                    {QStringLiteral("FileBlob"), noise(20000, i + 1000)}};
    }
    const struct {
        const char* Name;
        QString Table;
        QList<TRowSpec> Rows;
    } cases[] = {
        {"600 tasks as the program writes them", QStringLiteral("Task"), filled(QStringLiteral("Task"), 600)},
        {"2,000 links of tasks and contacts", QStringLiteral("TaskContact"), filled(QStringLiteral("TaskContact"), 2000)},
        {"300 contacts", QStringLiteral("ContactMain"), filled(QStringLiteral("ContactMain"), 300)},
        {"300 documents", QStringLiteral("Knowledge"), filled(QStringLiteral("Knowledge"), 300)},
        {"600 tasks with notes of 4 KiB", QStringLiteral("Task"), notes},
        {"100 attachments of 20 KB", QStringLiteral("Attachment"), attachments},
    };
    for (const auto& c : cases) {
        TInProcessServer server;
        const QString id = server.AddAccount(QStringLiteral("owner"), QStringLiteral("pw"));
        TTestConnection upload(server, 3);
        ASSERT_TRUE(upload.Login(QStringLiteral("owner"), QStringLiteral("pw")));
        ASSERT_EQ(InProcessUpload(upload, NewDeviceTag(), file(server.Dir.filePath(QStringLiteral("up.db")), c.Table, c.Rows)), 0)
            << c.Name;
        const qint64 expected = server.Core->ExpectedChangeFileBytes(id);
        QString session;
        const auto job = server.Core->OpenDownloadSession(id, NewDeviceTag(), NewSessionID(), true, qint64(1) << 30, session);
        ASSERT_TRUE(job && job->Progress == 100) << c.Name;
        const qint64 built = QFileInfo(job->File).size();
        std::printf("[ figures  ] %s: change file %lld bytes, %lld expected, the account's file %lld\n", c.Name,
                    static_cast<long long>(built), static_cast<long long>(expected),
                    static_cast<long long>(server.Store->AccountBytes(id)));
        std::fflush(stdout);
        EXPECT_GE(expected, built) << c.Name;
        EXPECT_LE(expected, built + built / 4) << c.Name;
    }
}

// An account whose rows leave too little of its quota for a change file of
// them all: its build fails, and the file it had written is gone at once,
// not when its session expires.
TEST_F(ServerDisk, AFailedBuildsFileGoesAtOnce)
{
    // 300 rows take about 1.6 MiB in the account's file and 1.3 MiB in a
    // change file: the quota takes the upload and the rows, not a change
    // file beside them.
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--quota"),
           QString::number(qint64(2.2 * double(MiB)))});
    Register(QStringLiteral("owner"), QStringLiteral("pw"));
    const QString rows = FDir.path() + QStringLiteral("/rows.db");
    MakeRows(rows, 300);
    const TInstallation owner{QStringLiteral("owner"), Digest(QStringLiteral("pw")), NewDeviceTag()};
    ASSERT_EQ(ClientUpload(Address(), owner, rows), 100) << FServer->Log().right(2000).toStdString();
    WaitForTheMergeToSettle();
    const QString builds = DataDir() + QStringLiteral("/builds");
    TClientSyncDownloadSocket download;
    download.Connect(FServer->Host(), FServer->Port());
    ASSERT_TRUE(download.DoCmdLoginMD5(owner.User, owner.Digest));
    QString session;
    ASSERT_TRUE(download.DoCmdSession(NewSessionID(), NewDeviceTag(), session, true)) << download.ErrorString().toStdString();
    EXPECT_EQ(WaitProgress(download), -1) << FServer->Log().right(2000).toStdString();
    EXPECT_EQ(FilesIn(builds), QStringList());
    EXPECT_TRUE(FServer->Log().contains("Building a change file failed: The account's quota is used up"));
}

// The store on a full disk (every write refused by SQLite as "database or
// disk is full", or by the file system): each command that needs a write
// is answered 0x20009, a login all the same (its time waits for the next
// login, however soon), the rest as usual; none is answered 4.
TEST(ServerDiskFull, EveryCommandTellsAFullDisk)
{
    TInProcessServer server;
    class TFullDiskStore : public IServerStore {
    public:
        explicit TFullDiskStore(IServerStore& AStore) : S(AStore) {}
        bool Full = false;
        std::optional<TServerAccount> FindAccount(const QString& AName) override { return S.FindAccount(AName); }
        std::optional<TServerAccount> AccountByID(const QString& AID) override { return S.AccountByID(AID); }
        TServerAccount CreateAccount(const QString& AName, const QString& AHash, qint64 ANow, qint64 AQuota) override
        {
            Write();
            return S.CreateAccount(AName, AHash, ANow, AQuota);
        }
        void SetPasswordHash(const QString& AID, const QString& AHash) override
        {
            Write();
            S.SetPasswordHash(AID, AHash);
        }
        void SetLastLogin(const QString& AID, qint64 ANow) override
        {
            Write();
            S.SetLastLogin(AID, ANow);
        }
        void SetDisabled(const QString& AID, bool ADisabled) override { S.SetDisabled(AID, ADisabled); }
        void DeleteAccount(const QString& AID) override { S.DeleteAccount(AID); }
        bool DeleteUnusedAccount(const QString& AID) override { return S.DeleteUnusedAccount(AID); }
        QList<TServerAccount> Accounts() override { return S.Accounts(); }
        int AccountCount() override { return S.AccountCount(); }
        void SetKnownAddress(const QString& AID, const QString& AAddress, qint64 ANow, int AKeep, qint64 ABefore) override
        {
            Write();
            S.SetKnownAddress(AID, AAddress, ANow, AKeep, ABefore);
        }
        QList<TServerKnownAddress> KnownAddresses(qint64 ASince) override { return S.KnownAddresses(ASince); }
        void KeepFetchMark(const TServerFetchMark& AMark) override
        {
            Write();
            S.KeepFetchMark(AMark);
        }
        QList<TServerFetchMark> FetchMarks(const QString& AID) override { return S.FetchMarks(AID); }
        void DropFetchMark(const TServerFetchMark& AMark) override { S.DropFetchMark(AMark); }
        std::unique_ptr<IAccountData> OpenAccount(const QString& AID) override
        {
            if (Full)
                throw TServerStoreError("Cannot open the data of the account: database or disk is full", true);
            return S.OpenAccount(AID);
        }
        qint64 AccountBytes(const QString& AID) override { return S.AccountBytes(AID); }
        bool HasAccountData(const QString& AID) override { return S.HasAccountData(AID); }
        qint64 PartSize(const QString& AID, const QString& ASession) override { return S.PartSize(AID, ASession); }
        qint64 PartBytes(const QString& AID) override { return S.PartBytes(AID); }
        void AppendPart(const QString& AID, const QString& ASession, const char* AData, int ACount) override
        {
            if (Full)
                throw TServerStoreError("Cannot write the part: No space left on device", true);
            S.AppendPart(AID, ASession, AData, ACount);
        }
        void DropPart(const QString& AID, const QString& ASession) override { S.DropPart(AID, ASession); }
        QString PartFile(const QString& AID, const QString& ASession) override { return S.PartFile(AID, ASession); }
        int DropPartsOlderThan(qint64 ABefore) override { return S.DropPartsOlderThan(ABefore); }

    private:
        void Write()
        {
            if (Full)
                throw Platform::TSqlError(SQLITE_FULL, QStringLiteral("database or disk is full"));
        }
        IServerStore& S;
    } store(*server.Store);
    server.Core = std::make_unique<TServerCore>(store, Schema(), TransferKey(), *server.Reader, server.Runner, server.Clock,
                                                TInProcessServer::Fast(), server.Dir.path() + QStringLiteral("/data/builds"),
                                                &server.HashRunner);
    server.Core->SetLogSink([&](const QString& line) { server.LogLines << line; });
    const QString owner = server.AddAccount(QStringLiteral("owner"), QStringLiteral("pw"));
    server.AddAccount(QStringLiteral("other"), QStringLiteral("pw"));
    server.Store->OpenAccount(owner); // the account has its file
    TTestConnection download(server, 2), upload(server, 3), login(server, 2), registration(server, 1);
    ASSERT_TRUE(download.Login(QStringLiteral("owner"), QStringLiteral("pw")));
    ASSERT_TRUE(upload.Login(QStringLiteral("owner"), QStringLiteral("pw")));
    const QString tag = NewDeviceTag();
    ASSERT_EQ(upload.Command({QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + NewSessionID(),
                              QStringLiteral("DeviceTag=") + tag}).Code, 0);
    ASSERT_EQ(upload.Command({QStringLiteral("Command=Upload")}).Code, 0);
    store.Full = true;
    const int Full = ProtocolError::ServerOutOfSpace;
    EXPECT_EQ(registration.Command({QStringLiteral("UserName=newcomer"), QStringLiteral("Password=") + Digest(QStringLiteral("pw")),
                                    QStringLiteral("Command=Register")}).Code, Full);
    EXPECT_EQ(login.Command({QStringLiteral("Command=Login"), QStringLiteral("UserName=other"),
                             QStringLiteral("Password=") + Digest(QStringLiteral("pw")), QStringLiteral("ZipCompress=1")}).Code, 0);
    EXPECT_EQ(download.Command({QStringLiteral("Command=EditPassword"), QStringLiteral("Password=") + Digest(QStringLiteral("pw")),
                                QStringLiteral("NewPassword=") + Digest(QStringLiteral("new"))}).Code, Full);
    EXPECT_EQ(download.Command({QStringLiteral("Command=DataStatus"), QStringLiteral("DeviceTag=") + tag}).Code, Full);
    EXPECT_EQ(upload.Request({QStringLiteral("Command=Data")}, CompressedPart(QByteArray(1000, 'x'))).size(), 0);
    EXPECT_EQ(upload.Command({QStringLiteral("Command=Eof"), QStringLiteral("FileSize=1000")}).Code, Full);
    TTestConnection another(server, 3);
    ASSERT_TRUE(another.Login(QStringLiteral("owner"), QStringLiteral("pw")));
    EXPECT_EQ(another.Command({QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + NewSessionID(),
                               QStringLiteral("DeviceTag=") + tag}).Code, Full);
    for (const QString& line : server.LogLines)
        EXPECT_FALSE(line.contains(QLatin1String(" code=4"))) << line.toStdString();
    // The address the login made known to "other" is not written either:
    // a login again gets in, and the store is not asked again within the
    // minute (nor the log told).
    const auto logInOther = [&] {
        return login.Command({QStringLiteral("Command=Login"), QStringLiteral("UserName=other"),
                              QStringLiteral("Password=") + Digest(QStringLiteral("pw")), QStringLiteral("ZipCompress=1")}).Code;
    };
    EXPECT_EQ(logInOther(), 0);
    EXPECT_EQ(server.LogLines.filter(QStringLiteral("Known address not written")).size(), 1)
        << server.LogLines.join(QLatin1Char('\n')).toStdString();
    const auto otherKnown = [&] {
        const QList<TServerKnownAddress> known = server.Store->KnownAddresses(0);
        return std::any_of(known.begin(), known.end(),
                           [](const TServerKnownAddress& a) { return a.UserName == QLatin1String("other"); });
    };
    // Room again: the same commands go through. The logins on the full
    // disk wrote no time: the next one, within the same minute, does.
    store.Full = false;
    EXPECT_EQ(server.Store->FindAccount(QStringLiteral("other"))->LastLogin, 0);
    TTestConnection again(server, 2);
    ASSERT_TRUE(again.Login(QStringLiteral("other"), QStringLiteral("pw")));
    EXPECT_EQ(server.Store->FindAccount(QStringLiteral("other"))->LastLogin, server.Clock.WallSecs());
    EXPECT_EQ(registration.Command({QStringLiteral("UserName=newcomer"), QStringLiteral("Password=") + Digest(QStringLiteral("pw")),
                                    QStringLiteral("Command=Register")}).Code, 0);
    EXPECT_EQ(download.Command({QStringLiteral("Command=DataStatus"), QStringLiteral("DeviceTag=") + tag}).Code, 0);
    EXPECT_EQ(logInOther(), 0);
    EXPECT_FALSE(otherKnown());
    server.Clock.Ms += 60000;
    EXPECT_EQ(logInOther(), 0);
    EXPECT_TRUE(otherKnown()) << "written at a login a minute later";
}

// Where the test may mount a tmpfs of its own (in new user and mount
// namespaces, which the server then runs in), the same on a real disk of
// 64 MiB filled to its last byte: registrations and password changes are
// told the disk is full, a login gets in, a question is answered or told
// the same (SQLite may not open the account's file without room for its
// log); once there is room again everything goes through.
TEST_F(ServerDisk, ARealFullDiskIsToldAsFull)
{
    ASSERT_TRUE(QDir().mkpath(DataDir()));
    int probe = -1;
    TestSupport::RunProcess(QStringLiteral("unshare"),
                            {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                             QStringLiteral("sh"), QStringLiteral("-c"),
                             QStringLiteral("mount -t tmpfs -o size=1m daymark \"$0\""), DataDir()},
                            {}, &probe);
    if (probe != 0)
        GTEST_SKIP() << "no tmpfs of the test's own here (unshare --user --mount)";
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--reserve-space"),
           QStringLiteral("0")},
          {QStringLiteral("unshare"), QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
           QStringLiteral("sh"), QStringLiteral("-c"),
           QStringLiteral("mount -t tmpfs -o size=%1 daymark \"$0\" && exec \"$@\"").arg(64 * MiB), DataDir()});
    // The tmpfs as the server sees it.
    const QString disk = QStringLiteral("/proc/%1/root%2").arg(FServer->Pid()).arg(DataDir());
    const auto freeBytes = [&] {
        struct statvfs info {};
        return ::statvfs(QFile::encodeName(disk).constData(), &info) == 0
                   ? qint64(info.f_bavail) * qint64(info.f_frsize) : qint64(-1);
    };
    ASSERT_GT(freeBytes(), 60 * MiB);
    ASSERT_LE(freeBytes(), 64 * MiB);
    Register(QStringLiteral("owner"), QStringLiteral("pw"));
    Register(QStringLiteral("other"), QStringLiteral("pw"));
    const QString rows = FDir.path() + QStringLiteral("/rows.db");
    MakeRows(rows, 50);
    const TInstallation owner{QStringLiteral("owner"), Digest(QStringLiteral("pw")), NewDeviceTag()};
    ASSERT_EQ(ClientUpload(Address(), owner, rows), 100) << FServer->Log().right(2000).toStdString();
    WaitForTheMergeToSettle(disk);
    auto download = LoggedIn("127.0.0.2", 2, QStringLiteral("owner"));
    auto upload = LoggedIn("127.0.0.3", 3, QStringLiteral("owner"));
    QFile filler(disk + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    for (const qint64 chunk : {MiB, qint64(4096), qint64(1)}) {
        const QByteArray bytes(static_cast<qsizetype>(chunk), 'f');
        while (filler.write(bytes) == chunk && filler.flush()) {
        }
        filler.unsetError();
    }
    EXPECT_EQ(freeBytes(), 0);

    const int Full = ProtocolError::ServerOutOfSpace;
    auto registration = Connect("127.0.0.4", 1);
    registration->Send(RegisterPacket(QStringLiteral("newcomer"), QStringLiteral("pw")));
    EXPECT_EQ(registration->ReadReply(TestSupport::PatienceMs), Full);
    auto other = Connect("127.0.0.5", 2);
    other->Send(LoginPacket(QStringLiteral("other"), QStringLiteral("pw")));
    EXPECT_EQ(other->ReadReply(TestSupport::PatienceMs), 0);
    download->Send(RequestPacket({QStringLiteral("Command=EditPassword"), QStringLiteral("Password=") + Digest(QStringLiteral("pw")),
                                  QStringLiteral("NewPassword=") + Digest(QStringLiteral("new"))}));
    EXPECT_EQ(download->ReadReply(TestSupport::PatienceMs), Full);
    download->Send(RequestPacket({QStringLiteral("Command=DataStatus"), QStringLiteral("DeviceTag=") + owner.Tag}));
    const int status = download->ReadReply(TestSupport::PatienceMs);
    EXPECT_TRUE(status == 0 || status == Full) << status;
    download->Send(SessionPacket(NewDeviceTag(), true));
    EXPECT_EQ(download->ReadReply(TestSupport::PatienceMs), Full);
    upload->Send(SessionPacket(owner.Tag, false));
    const int session = upload->ReadReply(TestSupport::PatienceMs);
    EXPECT_TRUE(session == 0 || session == Full) << session;
    EXPECT_FALSE(FServer->Log().contains(" code=4")) << FServer->Log().right(3000).toStdString();

    filler.close();
    ASSERT_TRUE(filler.remove());
    registration->Send(RegisterPacket(QStringLiteral("newcomer"), QStringLiteral("pw")));
    EXPECT_EQ(registration->ReadReply(TestSupport::PatienceMs), 0) << FServer->Log().right(2000).toStdString();
    download->Send(RequestPacket({QStringLiteral("Command=DataStatus"), QStringLiteral("DeviceTag=") + owner.Tag}));
    EXPECT_EQ(download->ReadReply(TestSupport::PatienceMs), 0);
}

} // namespace
