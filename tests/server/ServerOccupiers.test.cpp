// The real server against accounts that would take more than their share:
// one account that opens partial uploads and change files under ever new
// device tags, a few accounts that hold every connection idle, and parallel
// first downloads of a new account. Each from its own loopback addresses,
// at most 64 connections at a time, with a quota of a few MiB where the
// disk matters.
#include "ServerTestSupport.h"

#include "TestSupport.h"
#include "sync/ProtocolDefine.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

#include <pthread.h>
#include <thread>

using namespace ServerTest;

namespace {

class ServerOccupiers : public TServerProcessTest {
protected:
    // Bytes of the files in the data folder that hold an account's data,
    // partial uploads and change files (the account databases' log and
    // index files beside them are the store's, not the account's).
    qint64 AccountFilesOnDisk()
    {
        qint64 bytes = 0;
        for (const char* folder : {"/accounts", "/uploads", "/builds"}) {
            QDirIterator it(DataDir() + QLatin1String(folder), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                if (!file.endsWith(QLatin1String("-wal")) && !file.endsWith(QLatin1String("-shm")))
                    bytes += it.fileInfo().size();
            }
        }
        return bytes;
    }
    int ChangeFiles() const
    {
        return static_cast<int>(QDir(DataDir() + QStringLiteral("/builds")).entryList(QDir::Files).size());
    }
};

// One account opens upload sessions under 50 device tags and sends a MiB
// of incompressible data into each without ever ending one. What it holds
// on disk stays within its 4 MiB quota (its database, its parts and its
// change files together), and an upload beyond it is refused.
TEST_F(ServerOccupiers, PartsUnderManyDeviceTagsStayWithinTheQuota)
{
    constexpr qint64 Quota = 4 << 20;
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--quota"),
           QString::number(Quota)});
    Register(QStringLiteral("filler"), QStringLiteral("pw"));
    auto upload = LoggedIn("127.0.0.2", 3, QStringLiteral("filler"));
    QByteArray raw(32768, Qt::Uninitialized);
    QRandomGenerator(79).fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
    const QByteArray piece = RequestPacket({QStringLiteral("Command=Data")}, CompressedPart(raw));
    const auto send = [&](int pieces) {
        QByteArray burst;
        for (int i = 0; i < pieces; ++i)
            burst += piece;
        return upload->SendAll(burst, TestSupport::PatienceMs);
    };
    QStringList opened;
    qint64 most = 0;
    for (int t = 0; t < 50; ++t) {
        const QString tag = NewDeviceTag();
        upload->Send(SessionPacket(tag, false));
        if (upload->ReadReply(TestSupport::PatienceMs) != 0)
            continue; // beyond the device tags of a day
        opened << tag;
        upload->Send(RequestPacket({QStringLiteral("Command=Upload")}));
        ASSERT_EQ(upload->ReadReply(TestSupport::PatienceMs), 0);
        ASSERT_TRUE(send(32));
        // Its answer comes after the pieces are stored.
        upload->Send(ActivePacket());
        ASSERT_EQ(upload->ReadReply(TestSupport::PatienceMs), 0);
        most = std::max(most, AccountFilesOnDisk());
    }
    EXPECT_GT(opened.size(), 8) << "more sessions than the account keeps";
    EXPECT_LE(most, Quota);
    // One more upload, larger than the whole quota, is refused at its end.
    upload->Send(SessionPacket(opened.front(), false));
    ASSERT_EQ(upload->ReadReply(TestSupport::PatienceMs), 0);
    upload->Send(RequestPacket({QStringLiteral("Command=Upload")}));
    ASSERT_EQ(upload->ReadReply(TestSupport::PatienceMs), 0);
    ASSERT_TRUE(send(160));
    upload->Send(RequestPacket({QStringLiteral("Command=Eof"), QStringLiteral("FileSize=%1").arg(160 * 32768)}));
    EXPECT_EQ(upload->ReadReply(TestSupport::PatienceMs), ProtocolError::FileSizeError);
    EXPECT_LE(AccountFilesOnDisk(), Quota);
}

// One connection asks for 50 download sessions, each under a new device
// tag: the day's 20 tags are admitted, the rest refused, and no more than
// the account's 8 change files are kept; another user still downloads.
TEST_F(ServerOccupiers, SessionsUnderFreshTagsKeepFewChangeFiles)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    Register(QStringLiteral("builder"), QStringLiteral("pw"));
    Register(QStringLiteral("other"), QStringLiteral("pw"));
    auto download = LoggedIn("127.0.0.2", 2, QStringLiteral("builder"));
    int admitted = 0;
    for (int t = 0; t < 50; ++t) {
        download->Send(SessionPacket(NewDeviceTag(), true));
        const int code = download->ReadReply(TestSupport::PatienceMs);
        admitted += code == 0;
        EXPECT_TRUE(code == 0 || code == ProtocolError::ParameterError) << code;
    }
    EXPECT_EQ(admitted, 20);
    // The builds of dropped sessions end, and their files go with them.
    QElapsedTimer clock;
    clock.start();
    while (ChangeFiles() > 8 && clock.elapsed() < 10000)
        QThread::msleep(50);
    EXPECT_LE(ChangeFiles(), 8);
    const QByteArray file = ClientDownload(Address(), {QStringLiteral("other"), Digest(QStringLiteral("pw")), NewDeviceTag()}, true);
    EXPECT_FALSE(file.isEmpty());
}

// Five accounts hold all 40 connections, eight each, logged in and idle.
// New users from three other addresses still log in: each time the
// account and address holding the most beyond their share give up their
// connection idle longest; the newcomers' connections stay.
TEST_F(ServerOccupiers, IdleAccountsMakeRoomForNewUsers)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--max-connections"),
           QStringLiteral("40"), QStringLiteral("--max-per-address"), QStringLiteral("8"),
           QStringLiteral("--accounts-per-address"), QStringLiteral("100")});
    for (int a = 0; a < 5; ++a)
        Register(QStringLiteral("squatter%1").arg(a), QStringLiteral("pw"));
    for (int n = 0; n < 3; ++n)
        Register(QStringLiteral("newcomer%1").arg(n), QStringLiteral("pw"));
    std::vector<std::unique_ptr<TRawSocket>> held;
    for (int a = 0; a < 5; ++a) {
        const std::string from = "127.0.0." + std::to_string(a + 2);
        for (int c = 0; c < 8; ++c)
            held.push_back(LoggedIn(from.c_str(), 2, QStringLiteral("squatter%1").arg(a)));
    }
    std::vector<std::unique_ptr<TRawSocket>> newcomers;
    for (int n = 0; n < 3; ++n) {
        const std::string from = "127.0.0." + std::to_string(n + 10);
        newcomers.push_back(Connect(from.c_str()));
        newcomers.back()->Send(LoginPacket(QStringLiteral("newcomer%1").arg(n), QStringLiteral("pw")));
        EXPECT_EQ(newcomers.back()->ReadReply(TestSupport::PatienceMs), 0) << n << FServer->Log().right(2000).toStdString();
    }
    int closed = 0;
    for (auto& socket : held)
        closed += socket->ClosedWithin(20);
    EXPECT_EQ(closed, 3);
    for (auto& socket : newcomers) {
        socket->Send(ActivePacket());
        EXPECT_EQ(socket->ReadReply(TestSupport::PatienceMs), 0);
    }
}

// Six installations download a new account's rows at once, four accounts
// over: the account's database is made once, before any of them reads it,
// and every download gets the file.
TEST_F(ServerOccupiers, ParallelFirstDownloadsOfANewAccountAllSucceed)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--accounts-per-address"),
           QStringLiteral("100")});
    for (int a = 0; a < 4; ++a) {
        const QString name = QStringLiteral("fresh%1").arg(a);
        Register(name, QStringLiteral("pw"));
        std::vector<QByteArray> files(6);
        std::vector<std::thread> installations;
        for (size_t i = 0; i < files.size(); ++i) {
            installations.emplace_back([&, i] {
                files[i] = ClientDownload(Address(), {name, Digest(QStringLiteral("pw")), NewDeviceTag()}, true);
            });
            ::pthread_setname_np(installations.back().native_handle(), "Installation");
        }
        for (std::thread& installation : installations)
            installation.join();
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_FALSE(files[i].isEmpty()) << name.toStdString() << " download " << i;
    }
    EXPECT_FALSE(FServer->Log().contains("not a database")) << FServer->Log().right(3000).toStdString();
}

} // namespace
