// ServerFlood: daymark-server on loopback, at its defaults, under two
// floods one after the other while a bystander on an address of its own
// asks "Active" every 100 ms on a logged-in connection:
//  - a logged-in client that sends "Active" after "Active" for 10 s and
//    never reads a reply;
//  - 200,000 failed logins for made-up names, 20 from each of 10,000 new
//    addresses (127.1.x.y), 64 connections at a time.
// Counters:
//   rss_mb            the server's peak resident memory under both floods
//                     (goal <= 200)
//   victim_ms         the bystander's worst round trip (goal <= 500)
// and each flood's own: rss_mute_mb, victim_mute_ms, rss_logins_mb,
// victim_logins_ms, logins_per_s, and log_kb, what both added to the log.
// DAYMARK_BENCH_SERVER_BIN runs another build of the server.
#include "sync/ClientSocket.h"
#include "sync/ProtocolBasic.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>

namespace {

QByteArray Request(const QStringList& lines)
{
    TOutgoingDataAssembler assembler;
    assembler.AddRequest();
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        assembler.AddValue(line.left(eq), line.mid(eq + 1));
    }
    TDynamicBufferManager packet;
    AssemblePacket(assembler.GetCommandText(), nullptr, 0, packet);
    return QByteArray(packet.Data(), packet.Count());
}

QByteArray Login(const QString& name, const QString& password)
{
    return Request({QStringLiteral("Command=Login"), QStringLiteral("UserName=") + name,
                    QStringLiteral("Password=") + TClientBaseSocket::MD5String(password),
                    QStringLiteral("ZipCompress=1")});
}

// A TCP connection to the server from a chosen loopback address, the role
// byte sent.
class TFloodSocket {
public:
    TFloodSocket(const std::string& from, int port, int receiveBuffer = 0)
    {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(FFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        ::bind(FFd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        if (::connect(FFd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0)
            Send(QByteArray(1, 2));
    }
    ~TFloodSocket() { ::close(FFd); }
    TFloodSocket(const TFloodSocket&) = delete;
    TFloodSocket& operator=(const TFloodSocket&) = delete;

    // Sends what the socket takes now from the front of queue.
    void Send(QByteArray& queue)
    {
        const ssize_t n = ::send(FFd, queue.constData(), size_t(queue.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            queue.remove(0, n);
    }
    void Send(const QByteArray& bytes)
    {
        QByteArray queue = bytes;
        Send(queue);
    }
    // Reads what has come; false once the connection ended.
    bool Read()
    {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(FFd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                FReceived.append(buffer, int(n));
                continue;
            }
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    // A whole reply's code taken from what came; -1 for none.
    int TakeReply()
    {
        TPacketReader reader(TPacketKind::Reply);
        const size_t taken = reader.Append(FReceived.constData(), size_t(FReceived.size()));
        TPacket packet;
        if (!reader.Next(packet))
            return -1;
        FReceived.remove(0, qsizetype(taken));
        TIncomingDataParser parser;
        parser.DecodeCommandText(packet.CommandText);
        std::uint32_t code = 0;
        return parser.GetValue(QStringLiteral("Code"), code) ? int(code) : -2;
    }
    // Waits up to ms for a reply; its code, -1 for none.
    int WaitReply(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const int code = TakeReply();
            if (code >= 0 || !Read())
                return code;
            if (timer.elapsed() >= ms)
                return -1;
            pollfd p{FFd, POLLIN, 0};
            ::poll(&p, 1, 10);
        }
    }
    void WaitWritable(int ms)
    {
        pollfd p{FFd, POLLOUT, 0};
        ::poll(&p, 1, ms);
    }

private:
    int FFd = -1;
    QByteArray FReceived;
};

qint64 ResidentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// daymark-server at its defaults (but quick password hashes) with the
// accounts "mute" and "bystander"; its log in a file beside its data.
class TFloodServer {
public:
    explicit TFloodServer(const QString& dir) : FLog(dir + QStringLiteral("/server.log"))
    {
        FProcess.setStandardErrorFile(FLog);
        // DAYMARK_BENCH_SERVER_BIN names another build of the server, to
        // compare two in the same machine state.
        FProcess.start(qEnvironmentVariableIsSet("DAYMARK_BENCH_SERVER_BIN")
                           ? qEnvironmentVariable("DAYMARK_BENCH_SERVER_BIN")
                           : QStringLiteral(DAYMARK_SERVER_BIN),
                       {QStringLiteral("--data"), dir + QStringLiteral("/data"), QStringLiteral("--listen"),
                        QStringLiteral("127.0.0.1:0"), QStringLiteral("--max-seconds"), QStringLiteral("600"),
                        QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
        QByteArray out;
        for (int i = 0; i < 100 && FPort == 0; ++i) {
            FProcess.waitForReadyRead(100);
            out += FProcess.readAllStandardOutput();
            const qsizetype at = out.indexOf("LISTENING ");
            if (at >= 0 && out.indexOf('\n', at) > at)
                FPort = out.mid(at + 10, out.indexOf('\n', at) - at - 10).trimmed().toInt();
        }
        for (const char* name : {"mute", "bystander"}) {
            TClientUserRegisterSocket s;
            s.Connect(QStringLiteral("127.0.0.1"), FPort);
            s.DoCmdRegister(QLatin1String(name), TClientBaseSocket::MD5String(QStringLiteral("pw")));
        }
    }
    ~TFloodServer()
    {
        FProcess.terminate();
        FProcess.waitForFinished(5000);
    }
    int Port() const { return FPort; }
    qint64 Pid() const { return FProcess.processId(); }
    qint64 LogBytes() const { return QFileInfo(FLog).size(); }

private:
    QString FLog;
    QProcess FProcess;
    int FPort = 0;
};

// The bystander: asks "Active" every 100 ms on a thread of its own and
// keeps its worst round trip and the server's peak memory until taken.
class TBystander {
public:
    explicit TBystander(const TFloodServer& server) : FServer(server), FSocket("127.0.0.3", server.Port())
    {
        FSocket.Send(Login(QStringLiteral("bystander"), QStringLiteral("pw")));
        FLoggedIn = FSocket.WaitReply(60000) == 0;
        FThread = std::thread([this] {
            const QByteArray active = Request({QStringLiteral("Command=Active")});
            while (!FStop) {
                QElapsedTimer trip;
                trip.start();
                FSocket.Send(active);
                if (FSocket.WaitReply(60000) != 0)
                    FUnanswered = true;
                FWorstMs = std::max<qint64>(FWorstMs.load(), trip.elapsed());
                FPeakKiB = std::max(FPeakKiB.load(), ResidentKiB(FServer.Pid()));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~TBystander()
    {
        FStop = true;
        FThread.join();
    }
    bool Ok() const { return FLoggedIn && !FUnanswered; }
    // The worst round trip and the peak since the last call.
    std::pair<qint64, qint64> Take() { return {FWorstMs.exchange(0), FPeakKiB.exchange(0)}; }

private:
    const TFloodServer& FServer;
    TFloodSocket FSocket;
    bool FLoggedIn = false;
    std::atomic<bool> FStop{false}, FUnanswered{false};
    std::atomic<qint64> FWorstMs{0}, FPeakKiB{0};
    std::thread FThread;
};

// The client that never reads, for ms.
void MuteFlood(const TFloodServer& server, int ms)
{
    TFloodSocket mute("127.0.0.2", server.Port(), 4096);
    mute.Send(Login(QStringLiteral("mute"), QStringLiteral("pw")));
    mute.WaitReply(60000);
    const QByteArray burst = Request({QStringLiteral("Command=Active")}).repeated(2000);
    QByteArray queue;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (queue.size() < burst.size())
            queue += burst;
        mute.Send(queue);
        mute.WaitWritable(10);
    }
}

// Failed logins, 20 from each of that many new addresses; answers how
// many were answered.
int LoginFlood(const TFloodServer& server, int addresses)
{
    constexpr int PerAddress = 20, AtOnce = 64;
    const QByteArray loginTemplate = Login(QStringLiteral("made-up 000000000"), QStringLiteral("x"));
    const qsizetype nameAt = loginTemplate.indexOf("000000000");
    struct TGuesser {
        std::unique_ptr<TFloodSocket> Socket;
        int Answered = 0;
    };
    std::vector<TGuesser> open(AtOnce);
    int next = 0, done = 0, answered = 0;
    QElapsedTimer clock;
    clock.start();
    while (done < addresses && clock.elapsed() < 600000) {
        bool idle = true;
        for (TGuesser& g : open) {
            if (!g.Socket) {
                if (next >= addresses)
                    continue;
                const int index = next++;
                const std::string from = "127.1." + std::to_string(index / 200) + "." + std::to_string(index % 200 + 1);
                g.Socket = std::make_unique<TFloodSocket>(from, server.Port());
                QByteArray logins;
                for (int k = 0; k < PerAddress; ++k) {
                    QByteArray login = loginTemplate;
                    const QByteArray name = QByteArray::number(index * PerAddress + k).rightJustified(9, '0');
                    login.replace(nameAt, name.size(), name);
                    logins += login;
                }
                g.Socket->Send(logins);
                g.Answered = 0;
                idle = false;
                continue;
            }
            const bool live = g.Socket->Read();
            while (g.Socket->TakeReply() >= 0) {
                ++g.Answered;
                idle = false;
            }
            if (g.Answered >= PerAddress || !live) {
                answered += g.Answered;
                g.Socket.reset();
                ++done;
            }
        }
        if (idle)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return answered;
}

void BM_ServerFlood(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "daymark_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    for (auto _ : state) {
        QTemporaryDir dir;
        TFloodServer server(dir.path());
        if (server.Port() == 0) {
            state.SkipWithError("the server did not start");
            return;
        }
        const qint64 logBefore = server.LogBytes();
        TBystander bystander(server);
        MuteFlood(server, 10000);
        const auto [muteMs, muteKiB] = bystander.Take();
        QElapsedTimer clock;
        clock.start();
        const int logins = LoginFlood(server, 10000);
        const double seconds = double(clock.elapsed()) / 1000;
        const auto [loginsMs, loginsKiB] = bystander.Take();
        if (!bystander.Ok() || logins < 200000) {
            state.SkipWithError("a flood or the bystander was not answered");
            return;
        }
        state.counters["rss_mb"] = double(std::max(muteKiB, loginsKiB)) / 1024;
        state.counters["victim_ms"] = double(std::max(muteMs, loginsMs));
        state.counters["rss_mute_mb"] = double(muteKiB) / 1024;
        state.counters["victim_mute_ms"] = double(muteMs);
        state.counters["rss_logins_mb"] = double(loginsKiB) / 1024;
        state.counters["victim_logins_ms"] = double(loginsMs);
        state.counters["logins_per_s"] = logins / seconds;
        state.counters["log_kb"] = double(server.LogBytes() - logBefore) / 1024;
    }
}

} // namespace

BENCHMARK(BM_ServerFlood)->Name("ServerFlood")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
