// The real server's TCP host: the system's queue of connections not yet
// accepted, PROXY lines over the wire, the tunnel's connections that never
// send their header, and what the log says of the connections it closes.
#include "ServerTestSupport.h"

#include "TestSupport.h"
#include "sync/ProtocolDefine.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ServerTest;

namespace {

void Pause(int AMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(AMs));
}

class ServerHost : public TServerProcessTest {};

// While the server is stopped (busy, as far as the system can tell),
// 300 connections arrive at once: the system completes them all and
// queues them for the server, instead of dropping those beyond a queue of
// 50 for a second or more (a connection's lone role byte waits that long).
TEST_F(ServerHost, AFloodOfConnectionsWaitsInTheSystemsQueue)
{
    constexpr int Flood = 300;
    Start({});
    int queue = Flood;
    QFile limit(QStringLiteral("/proc/sys/net/core/somaxconn"));
    if (limit.open(QIODevice::ReadOnly))
        queue = std::min(queue, limit.readAll().trimmed().toInt());
    const pid_t server = static_cast<pid_t>(FServer->Pid());
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    struct TResume {
        pid_t Pid;
        ~TResume() { ::kill(Pid, SIGCONT); }
    } resume{server};
    std::vector<int> sockets;
    for (int i = 0; i < Flood; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(FServer->Port()));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        sockets.push_back(fd);
    }
    // A SYN dropped is sent again after a second: well within it, every
    // connection the queue takes is made.
    int made = 0;
    QElapsedTimer clock;
    clock.start();
    for (int& fd : sockets) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(std::max<qint64>(0, 500 - clock.elapsed())));
        int error = -1;
        socklen_t size = sizeof error;
        if ((p.revents & POLLOUT) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            ++made;
    }
    for (const int fd : sockets)
        ::close(fd);
    EXPECT_GE(made, queue);
}

// Behind a tunnel at 127.0.0.9: PROXY lines that name no port or address
// the server can take as such are refused, a plain IPv6 one is the client's
// address.
TEST_F(ServerHost, TheTunnelsLinesAreReadStrictly)
{
    Start({QStringLiteral("--proxy-from"), QStringLiteral("127.0.0.9"), QStringLiteral("--hash-iterations"),
           QStringLiteral("1000")});
    Register(QStringLiteral("owner"), QStringLiteral("pw"));
    const struct {
        const char* Name;
        QByteArray Line;
    } refused[] = {
        {"a port with a sign", "PROXY TCP4 192.0.2.7 127.0.0.1 +1 9090\r\n"},
        {"three numbers for an address", "PROXY TCP4 9.9.9 127.0.0.1 1 2\r\n"},
        {"a NUL inside an address", QByteArray("PROXY TCP4 192.0.2\0.7 127.0.0.1 1 2\r\n", 37)},
        {"a scoped IPv6 address", "PROXY TCP6 fe80::1%lo ::1 1 2\r\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        TRawSocket socket("127.0.0.9", FServer->Port());
        socket.Send(c.Line + QByteArray(1, 2) + ActivePacket());
        EXPECT_TRUE(socket.ClosedWithin(TestSupport::PatienceMs));
        EXPECT_TRUE(socket.Received.isEmpty()) << "answered";
    }
    TRawSocket owner("127.0.0.9", FServer->Port());
    owner.Send(QByteArray("PROXY TCP6 2001:db8::7 ::1 40000 9090\r\n") + QByteArray(1, 2)
               + LoginPacket(QStringLiteral("owner"), QStringLiteral("pw")));
    EXPECT_EQ(owner.ReadReply(TestSupport::PatienceMs), 0);
    const QByteArray log = FServer->Log();
    EXPECT_TRUE(log.contains("2001:db8::7 user=\"owner\" command=Login code=0")) << log.right(2000).toStdString();
    EXPECT_TRUE(log.contains("127.0.0.9 user=\"\" command=refused: a wrong PROXY line code=-1")) << log.right(2000).toStdString();
}

// The tunnel's own address holds as many connections waiting for their
// header as the server has connections, none of them sending a byte: a
// real client of the tunnel still gets in at once, the connection waiting
// longest closed to make room.
TEST_F(ServerHost, SilentConnectionsOfTheTunnelMakeRoom)
{
    constexpr int Capacity = 32;
    Start({QStringLiteral("--proxy-from"), QStringLiteral("127.0.0.9"), QStringLiteral("--max-connections"),
           QString::number(Capacity), QStringLiteral("--max-per-address"), QStringLiteral("8")});
    std::vector<std::unique_ptr<TRawSocket>> silent;
    for (int i = 0; i < Capacity; ++i)
        silent.push_back(std::make_unique<TRawSocket>("127.0.0.9", FServer->Port()));
    // Accepted by now, as the server's answer to another connection shows.
    TRawSocket probe("127.0.0.2", FServer->Port());
    probe.Send(QByteArray(1, 2) + ActivePacket());
    ASSERT_EQ(probe.ReadReply(TestSupport::PatienceMs), 0);
    QElapsedTimer clock;
    clock.start();
    TRawSocket client("127.0.0.9", FServer->Port());
    client.Send(QByteArray("PROXY TCP4 192.0.2.7 127.0.0.1 40000 9090\r\n") + QByteArray(1, 2) + ActivePacket());
    EXPECT_EQ(client.ReadReply(TestSupport::PatienceMs), 0) << FServer->Log().right(2000).toStdString();
    // Well before the header's time-out would have made room.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(silent.front()->ClosedWithin(TestSupport::PatienceMs));
    EXPECT_TRUE(FServer->Log().contains("127.0.0.9 user=\"\" command=closed: room for a new connection code=-1"));
}

// A connection closed while its login waits is logged with the name it
// tried, and a reason is logged whole: five failures for "bob" from one
// address make its next logins wait, the fifth waiting closes the one that
// waited longest; a full server closes a connection for a new one.
TEST_F(ServerHost, TheLogNamesClosedLoginsAndGivesWholeReasons)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--max-connections"),
           QStringLiteral("6"), QStringLiteral("--max-per-address"), QStringLiteral("5")});
    const QByteArray guess = LoginPacket(QStringLiteral("bob"), QStringLiteral("guess"));
    auto first = Connect("127.0.0.2");
    for (int i = 0; i < 5; ++i) {
        first->Send(guess);
        ASSERT_EQ(first->ReadReply(TestSupport::PatienceMs), ProtocolError::UserNotExistsOrPasswordError);
    }
    // These wait out the throttle, the first longest.
    first->Send(guess);
    Pause(100);
    std::vector<std::unique_ptr<TRawSocket>> waiting;
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(Connect("127.0.0.2"));
        waiting.back()->Send(guess);
    }
    EXPECT_TRUE(first->ClosedWithin(TestSupport::PatienceMs));
    // Full: two more from other addresses, then one beyond.
    auto second = Connect("127.0.0.3");
    auto third = Connect("127.0.0.4");
    second->Send(ActivePacket());
    ASSERT_EQ(second->ReadReply(TestSupport::PatienceMs), 0);
    third->Send(ActivePacket());
    ASSERT_EQ(third->ReadReply(TestSupport::PatienceMs), 0);
    auto beyond = Connect("127.0.0.5");
    beyond->Send(ActivePacket());
    EXPECT_EQ(beyond->ReadReply(TestSupport::PatienceMs), 0);
    Pause(100);
    const QByteArray log = FServer->Log();
    EXPECT_TRUE(log.contains("127.0.0.2 user=\"bob\" command=closed: too many logins waiting code=-1"))
        << log.right(3000).toStdString();
    EXPECT_TRUE(log.contains(" command=closed: room for a new connection code=-1")) << log.right(3000).toStdString();
    EXPECT_FALSE(log.contains("127.0.0.2 user=\"\" command=closed:")) << log.right(3000).toStdString();
}

} // namespace
