// The real server against what one stranger or one account could hold
// beyond its share: logins waiting for their password hash in every
// connection, everybody behind one tunnel, partial uploads that would fill
// the disk, merges queued by the hundred, logins by the thousand in the
// log, accounts made from ever new addresses, and connections that never
// read. Each from loopback addresses of its own (127.0.0.x; the addresses
// a tunnel names are only text), at most about 64 connections at a time
// but where 256 are the point, for a few seconds.
#include "ServerTestSupport.h"

#include "TestSupport.h"
#include "sync/ClientSocket.h"
#include "sync/ProtocolDefine.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace ServerTest;

namespace {

// The server's resident memory stays below this; the address sanitizer's
// shadow memory and quarantine take about as much again.
#if defined(DAYMARK_SANITIZED)
constexpr qint64 ResidentBoundKiB = 400 * 1024;
#else
constexpr qint64 ResidentBoundKiB = 200 * 1024;
#endif

void Pause(int AMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(AMs));
}

// The PROXY header a tunnel sends for a client at AFrom (an IPv4 address).
QByteArray ProxyLine(const char* AFrom)
{
    return QByteArray("PROXY TCP4 ") + AFrom + " 127.0.0.1 40000 9090\r\n";
}

QByteArray ProxyBinary(const char* AFrom)
{
    QByteArray header("\r\n\r\n\0\r\nQUIT\n", 12);
    header += char(0x21); // version 2, PROXY
    header += char(0x11); // TCP over IPv4
    header += char(0);
    header += char(12);
    const quint32 source = QHostAddress(QString::fromLatin1(AFrom)).toIPv4Address();
    for (const quint32 address : {source, quint32(0x7F000001)})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char((address >> shift) & 0xFF);
    header += QByteArray("\x9c\x40\x23\x82", 4); // ports 40000 and 9090
    return header;
}

class ServerShares : public TServerProcessTest {
protected:
    // Bytes of the partial uploads the data folder holds.
    qint64 PartBytesOnDisk()
    {
        qint64 bytes = 0;
        QDirIterator it(DataDir() + QStringLiteral("/uploads"), {QStringLiteral("*.part")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            bytes += it.fileInfo().size();
        }
        return bytes;
    }
    int AccountFiles() const
    {
        return static_cast<int>(QDir(DataDir() + QStringLiteral("/accounts")).entryList({QStringLiteral("*.db")}, QDir::Files).size());
    }
};

// 32 guessers on 32 addresses hold every connection of a server of 32,
// each sending wrong logins for the owner's name, whose hashes take long
// (so that no throttle is reached while the test runs); a guesser closed
// comes back at once. The owner, in the middle of a synchronisation on a
// connection of its own, opens another from its address: it gets in (a
// guesser's hash that has not begun gives way) and logs in within 5 s, and
// its working connection is never closed for a guesser.
TEST_F(ServerShares, LoginsWaitingForTheirHashDoNotKeepTheOwnerOut)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("300000"), QStringLiteral("--max-connections"),
           QStringLiteral("32")});
    Register(QStringLiteral("owner"), QStringLiteral("right"));
    auto working = LoggedIn("127.0.0.2", 2, QStringLiteral("owner"), QStringLiteral("right"));
    working->Send(SessionPacket(NewDeviceTag(), true));
    ASSERT_EQ(working->ReadReply(TestSupport::PatienceMs), 0);
    struct TGuesser {
        std::string From;
        std::unique_ptr<TRawSocket> Socket;
    };
    std::vector<TGuesser> guessers;
    for (int a = 0; a < 32; ++a)
        guessers.push_back({"127.0.0." + std::to_string(10 + a), nullptr});
    std::atomic<bool> stop{false};
    std::atomic<int> connects{0};
    const int port = FServer->Port();
    std::thread flood([&] {
        int guess = 0;
        while (!stop) {
            for (TGuesser& g : guessers) {
                if (g.Socket && g.Socket->ReadAvailable())
                    continue;
                g.Socket = std::make_unique<TRawSocket>(g.From.c_str(), port);
                QByteArray logins(1, 2);
                for (int i = 0; i < 4; ++i)
                    logins += LoginPacket(QStringLiteral("owner"), QStringLiteral("wrong %1").arg(++guess));
                g.Socket->Send(logins);
                ++connects;
            }
            Pause(10);
        }
    });
    // The guessers hold the server; the owner's synchronisation polls on.
    const auto poll = [&] {
        working->Send(RequestPacket({QStringLiteral("Command=Progress")}));
        return working->ReadReply(5000);
    };
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(poll(), 0);
        Pause(100);
    }
    QElapsedTimer clock;
    clock.start();
    int code = -1, tries = 0;
    while (code != 0 && clock.elapsed() < 5000) {
        ++tries;
        TRawSocket owner("127.0.0.2", port);
        owner.Send(QByteArray(1, 2) + LoginPacket(QStringLiteral("owner"), QStringLiteral("right")));
        code = owner.ReadReply(static_cast<int>(std::max<qint64>(0, 5000 - clock.elapsed())));
        EXPECT_EQ(poll(), 0) << "the working connection was closed";
        if (code != 0)
            Pause(200);
    }
    const qint64 loggedInAfter = clock.elapsed();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(poll(), 0) << "the working connection was closed";
        Pause(100);
    }
    stop = true;
    flood.join();
    std::printf("[ figures  ] the owner logged in after %lld ms and %d tries; %d guessers' connections made\n",
                static_cast<long long>(loggedInAfter), tries, connects.load());
    std::fflush(stdout);
    EXPECT_EQ(code, 0) << FServer->Log().right(3000).toStdString();
    EXPECT_LT(loggedInAfter, 5000);
}

// Behind a tunnel that passes the client's address in a PROXY header
// (version 1 from some, version 2 from others), 16 idle strangers and the
// owner each have their own address, so the limit of 4 connections per
// address does not keep the owner out, and the log names their addresses.
// A header from an address not named by --proxy-from is refused, and so is
// a connection of the tunnel without a header or with a header too long.
TEST_F(ServerShares, ATunnelPassesEachClientsAddress)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--proxy-from"),
           QStringLiteral("127.0.0.9"), QStringLiteral("--max-per-address"), QStringLiteral("4"),
           QStringLiteral("--max-connections"), QStringLiteral("40")});
    Register(QStringLiteral("owner"), QStringLiteral("pw"));
    const int port = FServer->Port();
    std::vector<std::unique_ptr<TRawSocket>> strangers;
    for (int i = 0; i < 16; ++i) {
        const std::string from = "127.3.0." + std::to_string(i + 1);
        strangers.push_back(std::make_unique<TRawSocket>("127.0.0.9", port));
        strangers.back()->Send((i % 2 ? ProxyLine(from.c_str()) : ProxyBinary(from.c_str())) + QByteArray(1, 2));
    }
    for (const char* version : {"1", "2"}) {
        SCOPED_TRACE(version);
        TRawSocket owner("127.0.0.9", port);
        owner.Send((version[0] == '1' ? ProxyLine("127.3.1.1") : ProxyBinary("127.3.1.1")) + QByteArray(1, 2)
                   + LoginPacket(QStringLiteral("owner"), QStringLiteral("pw")));
        EXPECT_EQ(owner.ReadReply(TestSupport::PatienceMs), 0) << FServer->Log().right(2000).toStdString();
    }
    for (auto& stranger : strangers) {
        stranger->Send(ActivePacket());
        EXPECT_EQ(stranger->ReadReply(TestSupport::PatienceMs), 0) << "a stranger behind the tunnel was closed";
    }
    const QByteArray log = FServer->Log();
    EXPECT_TRUE(log.contains("127.3.1.1 user=\"owner\" command=Login code=0")) << log.right(2000).toStdString();
    EXPECT_TRUE(log.contains("127.3.0.16 user=\"\" command=Active code=0"));
    EXPECT_TRUE(log.contains("127.3.0.1 user=\"\" command=Active code=0"));
    QByteArray tooLong("PROXY TCP4 ");
    tooLong += QByteArray(120, '1');
    QByteArray tooLarge = ProxyBinary("127.3.2.1");
    tooLarge[14] = char(0x08); // 2,060 bytes of addresses
    const struct {
        const char* Name;
        const char* From;
        QByteArray Bytes;
    } refused[] = {
        {"a header from an address not named", "127.0.0.5", ProxyLine("127.3.2.1")},
        {"a binary header from an address not named", "127.0.0.5", ProxyBinary("127.3.2.1")},
        {"the tunnel without a header", "127.0.0.9", QByteArray(1, 2) + ActivePacket()},
        {"a header line too long", "127.0.0.9", tooLong},
        {"a binary header too large", "127.0.0.9", tooLarge},
        {"a header naming no address", "127.0.0.9", QByteArray("PROXY TCP4 here 127.0.0.1 1 2\r\n")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        TRawSocket socket(c.From, port);
        socket.Send(c.Bytes + QByteArray(1, 2) + ActivePacket());
        EXPECT_TRUE(socket.ClosedWithin(TestSupport::PatienceMs));
        EXPECT_TRUE(socket.Received.isEmpty()) << "answered";
    }
}

// The data folder's disk has 512 MiB free above the reserve: one account's
// partial uploads (sessions of 96 MiB each that never end) stop at its
// share of that room, the half (the room is kept for one account more than
// those holding parts), and the upload beyond is refused as the server
// being out of space; another account's upload then still merges. The
// disk is a seam of the tests' build of the server (the data folder taken
// to be alone on a disk of its size), so that other programs writing to the real disk or
// freeing it meanwhile (a second test run beside this one) do not move
// the room; the parts themselves are written to the real disk.
TEST_F(ServerShares, PartsStopAtTheReserveAndAnotherAccountStillMerges)
{
    constexpr qint64 Room = qint64(512) << 20, Session = qint64(96) << 20, Reserve = qint64(64) << 20;
    ASSERT_TRUE(FDir.isValid());
    ASSERT_GT(QStorageInfo(FDir.path()).bytesAvailable(), 4 * Room);
    StartTestBuild({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--test-disk-size"),
                    QString::number(Reserve + Room), QStringLiteral("--reserve-space"), QString::number(Reserve)});
    Register(QStringLiteral("filler"), QStringLiteral("pw"));
    Register(QStringLiteral("other"), QStringLiteral("pw"));
    auto upload = LoggedIn("127.0.0.2", 3, QStringLiteral("filler"));
    const QByteArray piece = RequestPacket({QStringLiteral("Command=Data")}, CompressedPart(QByteArray(32768, '\0')));
    const QString tag = NewDeviceTag();
    for (int s = 0; s < 4; ++s) {
        upload->Send(SessionPacket(tag, false));
        ASSERT_EQ(upload->ReadReply(TestSupport::PatienceMs), 0);
        upload->Send(RequestPacket({QStringLiteral("Command=Upload")}));
        ASSERT_EQ(upload->ReadReply(TestSupport::PatienceMs), 0);
        ASSERT_TRUE(upload->SendAll(piece.repeated(int(Session / 32768)), TestSupport::PatienceMs));
        // Its answer comes after the pieces are stored.
        upload->Send(ActivePacket());
        ASSERT_EQ(upload->ReadReply(TestSupport::PatienceMs), 0);
    }
    const qint64 held = PartBytesOnDisk();
    upload->Send(RequestPacket({QStringLiteral("Command=Eof"), QStringLiteral("FileSize=%1").arg(Session)}));
    EXPECT_EQ(upload->ReadReply(TestSupport::PatienceMs), ProtocolError::ServerOutOfSpace);
    std::printf("[ figures  ] the account's parts stopped at %lld MiB of 384 MiB sent\n",
                static_cast<long long>(held >> 20));
    std::fflush(stdout);
    EXPECT_GE(held, 2 * Session);
    // Its share, with the slack of a session under way.
    EXPECT_LE(held, Room / 2 + Session * 2 / 3);
    const QString file = FDir.path() + QStringLiteral("/other.db");
    MakeTransferFile(file, {{QStringLiteral("Task"), {{{QStringLiteral("TaskID"), QStringLiteral("T1")},
                                                      {QStringLiteral("Subject"), QStringLiteral("kept")}}}}});
    EXPECT_EQ(ClientUpload(Address(), {QStringLiteral("other"), Digest(QStringLiteral("pw")), NewDeviceTag()}, file), 100)
        << FServer->Log().right(3000).toStdString();
}

// One account pipelines 50 uploads (Session, Upload, the pieces of a file
// of rows, Eof) on one connection; meanwhile another account's download is
// ready within a second: its build does not wait behind the merges, and
// the account's merges run one after the other.
TEST_F(ServerShares, OneAccountsMergesDoNotHoldUpAnothersBuild)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    Register(QStringLiteral("merger"), QStringLiteral("pw"));
    Register(QStringLiteral("other"), QStringLiteral("pw"));
    const QString file = FDir.path() + QStringLiteral("/rows.db");
    QList<TRowSpec> rows;
    for (int i = 0; i < 400; ++i)
        rows << TRowSpec{{QStringLiteral("TaskID"), QStringLiteral("T%1").arg(i)},
                         {QStringLiteral("Subject"), QStringLiteral("row %1").arg(i)}};
    MakeTransferFile(file, {{QStringLiteral("Task"), rows}});
    const TInstallation other{QStringLiteral("other"), Digest(QStringLiteral("pw")), NewDeviceTag()};
    ASSERT_EQ(ClientUpload(Address(), other, file), 100);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QByteArray cycle;
    const QString tag = NewDeviceTag();
    cycle += SessionPacket(tag, false) + RequestPacket({QStringLiteral("Command=Upload")});
    for (qsizetype at = 0; at < bytes.size(); at += 32768)
        cycle += RequestPacket({QStringLiteral("Command=Data")}, CompressedPart(bytes.mid(at, 32768)));
    cycle += RequestPacket({QStringLiteral("Command=Eof"), QStringLiteral("FileSize=%1").arg(bytes.size())});
    auto merger = LoggedIn("127.0.0.2", 3, QStringLiteral("merger"));
    QByteArray queue = cycle.repeated(50);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        while (!stop && merger->SendSome(queue) && !queue.isEmpty())
            Pause(5);
    });
    // The first merge runs, and the requests behind it have come.
    QElapsedTimer begun;
    begun.start();
    while (!FServer->Log().contains("command=Eof code=0") && begun.elapsed() < TestSupport::PatienceMs)
        Pause(20);
    Pause(300);
    TClientSyncDownloadSocket download;
    download.Connect(FServer->Host(), FServer->Port());
    ASSERT_TRUE(download.DoCmdLoginMD5(other.User, other.Digest));
    QString session;
    bool full = true;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(download.DoCmdSession(NewSessionID(), NewDeviceTag(), session, full));
    EXPECT_EQ(WaitProgress(download), 100);
    const qint64 readyAfter = clock.elapsed();
    stop = true;
    sender.join();
    std::printf("[ figures  ] another account's change file ready after %lld ms\n", static_cast<long long>(readyAfter));
    std::fflush(stdout);
    EXPECT_LT(readyAfter, 1000);
}

// One account logs in 10,000 times on one connection with its remembered
// password: the log gets one line of them (the rest are counted for the
// note at the minute's end), not a line each.
TEST_F(ServerShares, LoginsOfOneAccountWriteLittleToTheLog)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    Register(QStringLiteral("busy"), QStringLiteral("pw"));
    auto socket = Connect("127.0.0.2");
    const qint64 before = LogBytes();
    const QByteArray burst = LoginPacket(QStringLiteral("busy"), QStringLiteral("pw")).repeated(500);
    for (int b = 0; b < 20; ++b) {
        ASSERT_TRUE(socket->SendAll(burst, TestSupport::PatienceMs));
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ(socket->ReadReply(TestSupport::PatienceMs), 0);
    }
    const QByteArray log = FServer->Log();
    const qint64 lines = log.count("command=Login code=0");
    std::printf("[ figures  ] 10,000 logins: %lld lines of them, log +%lld bytes\n", static_cast<long long>(lines),
                static_cast<long long>(LogBytes() - before));
    std::fflush(stdout);
    EXPECT_EQ(lines, 1);
    EXPECT_LE(LogBytes() - before, 4096);
}

// Registrations from 3 networks, 6 addresses of each, against a rate of 5
// new accounts an hour per network: each network's first 5 are made, its
// sixth refused as too frequent, whatever the others made. A new
// account is given its file at its first upload, not at its first status
// question or download.
TEST_F(ServerShares, NewAccountsHaveARatePerNetworkAndTheirFileAtTheFirstUpload)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--accounts-per-network"),
           QStringLiteral("5")});
    std::vector<int> codes;
    for (int i = 0; i < 18; ++i) {
        const std::string from = "127.0." + std::to_string(20 + i % 3) + "." + std::to_string(1 + i / 3);
        auto socket = Connect(from.c_str(), 1);
        socket->Send(RegisterPacket(QStringLiteral("new%1").arg(i), QStringLiteral("pw")));
        codes.push_back(socket->ReadReply(TestSupport::PatienceMs));
    }
    std::vector<int> expected(15, 0);
    expected.insert(expected.end(), 3, ProtocolError::RegistrationTooFrequent);
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(Admin({QStringLiteral("user"), QStringLiteral("list")}).count('\n'), 15);
    const TInstallation first{QStringLiteral("new0"), Digest(QStringLiteral("pw")), NewDeviceTag()};
    auto status = LoggedIn("127.0.0.3", 2, first.User);
    status->Send(RequestPacket({QStringLiteral("Command=DataStatus"), QStringLiteral("DeviceTag=") + first.Tag}));
    EXPECT_EQ(status->ReadReply(TestSupport::PatienceMs), 0);
    EXPECT_FALSE(ClientDownload(Address(), first, true).isEmpty()) << "an empty change file";
    EXPECT_EQ(AccountFiles(), 0);
    const QString file = FDir.path() + QStringLiteral("/first.db");
    MakeTransferFile(file, {{QStringLiteral("Task"), {{{QStringLiteral("TaskID"), QStringLiteral("T1")},
                                                      {QStringLiteral("Subject"), QStringLiteral("first")}}}}});
    EXPECT_EQ(ClientUpload(Address(), first, file), 100);
    EXPECT_EQ(AccountFiles(), 1);
    const auto downloaded = ReadTransferRows([&] {
        const QString path = FDir.path() + QStringLiteral("/back.db");
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(ClientDownload(Address(), {first.User, first.Digest, NewDeviceTag()}, true));
        return path;
    }());
    EXPECT_EQ(RowCount(downloaded), 1);
}

} // namespace

namespace {

// 256 connections of one account (allowed that many) each ask for the same
// change file of 2 MiB and never read: every one holds what the server
// lets wait for a client (the replies beyond the socket's share held back,
// the file read piece by piece as they go), and the server's resident
// memory stays within its bound.
TEST_F(ServerShares, ConnectionsThatDoNotReadStayWithinTheirBound)
{
#if defined(DAYMARK_SANITIZED)
    // The address sanitizer keeps what is freed for a while (256 MB by
    // default), which would be counted as held: this server keeps little.
    const QByteArray sanitizer = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", sanitizer + (sanitizer.isEmpty() ? "" : ":") + "quarantine_size_mb=16");
#endif
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--max-connections"),
           QStringLiteral("300"), QStringLiteral("--max-per-account"), QStringLiteral("300")});
#if defined(DAYMARK_SANITIZED)
    if (sanitizer.isEmpty())
        qunsetenv("ASAN_OPTIONS");
    else
        qputenv("ASAN_OPTIONS", sanitizer);
#endif
    Register(QStringLiteral("mute"), QStringLiteral("pw"));
    const QString file = FDir.path() + QStringLiteral("/rows.db");
    QList<TRowSpec> rows;
    QByteArray noise(3072, Qt::Uninitialized);
    for (int i = 0; i < 600; ++i) {
        QRandomGenerator(quint32(i)).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        rows << TRowSpec{{QStringLiteral("TaskID"), QStringLiteral("T%1").arg(i)},
                         {QStringLiteral("Subject"), QString::fromLatin1(noise.toBase64())}};
    }
    MakeTransferFile(file, {{QStringLiteral("Task"), rows}});
    const TInstallation mute{QStringLiteral("mute"), Digest(QStringLiteral("pw")), NewDeviceTag()};
    ASSERT_EQ(ClientUpload(Address(), mute, file), 100);
    // The change file, built once: every connection quotes its session.
    TClientSyncDownloadSocket first;
    first.Connect(FServer->Host(), FServer->Port());
    ASSERT_TRUE(first.DoCmdLoginMD5(mute.User, mute.Digest));
    QString session;
    bool full = true;
    ASSERT_TRUE(first.DoCmdSession(NewSessionID(), mute.Tag, session, full));
    ASSERT_EQ(WaitProgress(first), 100);
    std::int64_t size = 0;
    ASSERT_TRUE(first.DoCmdDownload(0, size));
    ASSERT_GT(size, qint64(2) << 20);
    const QByteArray requests = QByteArray(1, 2) + LoginPacket(mute.User, QStringLiteral("pw"))
                                + RequestPacket({QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + session,
                                                 QStringLiteral("DeviceTag=") + mute.Tag, QStringLiteral("FullSync=1")})
                                + RequestPacket({QStringLiteral("Command=Download"), QStringLiteral("Position=0")});
    const qint64 before = ResidentKiB(FServer->Pid());
    std::vector<std::unique_ptr<TRawSocket>> mutes;
    for (int i = 0; i < 256; ++i) {
        const std::string from = "127.0.1." + std::to_string(i / 16 + 1);
        mutes.push_back(std::make_unique<TRawSocket>(from.c_str(), FServer->Port(), 4096));
        ASSERT_TRUE(mutes.back()->Send(requests));
    }
    // Until the memory has not grown for a second.
    qint64 peak = 0, grewAt = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() - grewAt < 1000 && clock.elapsed() < 30000) {
        const qint64 resident = ResidentKiB(FServer->Pid());
        if (resident > peak) {
            peak = resident;
            grewAt = clock.elapsed();
        }
        Pause(50);
    }
    int open = 0;
    for (auto& socket : mutes)
        open += socket->StillOpen();
    std::printf("[ figures  ] 256 connections that do not read a change file of %lld KiB: resident %lld KiB before, "
                "%lld KiB at the peak (%lld ms)\n",
                static_cast<long long>(size >> 10), static_cast<long long>(before), static_cast<long long>(peak),
                static_cast<long long>(grewAt));
    std::fflush(stdout);
    EXPECT_EQ(open, 256);
    EXPECT_LT(peak, ResidentBoundKiB);
}

} // namespace
