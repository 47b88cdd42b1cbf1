// ServerFlood: daymark-server on loopback, at its defaults (but quick
// password hashes, 300 connections and 300 per account, so that 256
// connections of one account fit beside the others, and accounts made
// freely from one address), under floods one after the other while a
// bystander on an address of its own asks "Active" every 100 ms on a
// logged-in connection:
//  - a logged-in client that sends "Active" after "Active" for 10 s and
//    never reads a reply;
//  - 200,000 failed logins for made-up names, 20 from each of 10,000 new
//    addresses (127.1.x.y), 64 connections at a time;
//  - 256 connections that each ask for the same change file of about
//    3 MiB and never read (held 5 s);
//  - 200 connections that have not logged in (16 from each address,
//    127.2.x.y) pipelining "Active" for 10 s, reading their replies, while
//    a logged-in user asks "DataStatus" every 100 ms;
//  - one account pipelining uploads (Session, Upload, a 1 KiB piece, Eof)
//    for 10 s while another account downloads its change file (20 rows)
//    again and again;
//  - one account logging in again and again for 10 s with its remembered
//    password;
//  - 200 addresses (127.4.x.y) guessing one account's password for 10 s,
//    each with two wrong logins on the way at any time;
// and, on a second server with passwords hashed at the real cost and 256
// connections, 256 guessers on 256 addresses pipelining wrong logins for
// the owner's name for 10 s while the owner logs in anew every half second
// from its own address; and the same on a server restarted since the
// owner's last login, with 1,000 guessers on 1,000 addresses; and, on a
// server with a login window of 2 s, 60 guessers of one /24 queuing again
// for the owner's name while the owner logs in from another network; and,
// on a server at its defaults, 100 /24s registering accounts as fast as
// they are let while a newcomer of another network registers; and, on a
// third server whose data folder is taken
// to be alone on a disk of 64 MiB (its test seam) with a reserve of 16 MiB,
// an account of about 10 MiB of rows whose eight devices ask for all rows
// at the same moment.
// Counters:
//   rss_mb            the server's peak resident memory under the floods
//                     (goal <= 200)
//   victim_ms         the bystander's worst round trip during the first two
//                     floods, the client that never reads and the failed
//                     logins (goal <= 500)
//   victim_ms_hash_waiters    the owner's worst login (connect and log in)
//                     among the guessers (goal <= 500)
//   owner_known_after_restart_ms  the owner's worst login (connect and log
//                     in) from the address it logged in from before the
//                     server restarted, among 1,000 guessers, once they
//                     have used the name's checks (goal <= 500)
//   owner_new_network_windows  the windows (of 2 s, on a server of its
//                     own) until the owner on a new network is checked and
//                     logs in, coming back when told, while 60 guessers of
//                     one /24 log in again as soon as they are answered
//                     (goal <= 2)
//   registration_wait_ms  on a server of its own at its defaults, while
//                     100 networks (/24s) register accounts as fast as
//                     they are let, the wait of a registration from
//                     another network, from its first "Register" to the
//                     one that made its account, asking again a second
//                     after each refusal (goal <= 60,000)
//   victim_ms_merges  the other account's worst download (session to the
//                     whole file) among the merges (goal <= 500)
//   victim_ms_small_requests  the user's worst "DataStatus" among the
//                     strangers' requests (goal <= 500)
//   log_kb_per_min    what the repeated logins add to the log a minute
//                     (goal <= 1,024)
//   other_device_ms_during_merge  while one device's upload of 300,000
//                     rows of about 600 bytes merges (long_merge_ms, from
//                     its "Eof" to its end), the worst round trip of
//                     another device of the account fetching what is new
//                     for it again and again: login, "DataStatus",
//                     session, build, download, "Completed" (goal <= 1,000)
//   checked_guesses_per_name  the wrong passwords checked (answered 7) for
//                     the guessed name, all within one window of the
//                     throttle (goal <= 50, the checks a name has in a
//                     window from addresses unknown to it)
//   free_space_min_fraction_of_reserve  the least free space on the small
//                     disk while the eight builds run, over the reserve
//                     (goal >= 0.5)
// and each flood's own: rss_mute_mb, victim_mute_ms, rss_logins_mb,
// victim_logins_ms, logins_per_s, rss_nonreaders_mb, the bystander's worst
// round trip during the later floods (victim_nonreaders_ms,
// victim_bystander_small_requests_ms, victim_bystander_merges_ms,
// victim_logins_of_one_ms, victim_guesses_ms), logins_of_one_per_s,
// guesses_answered_per_s (the guessers' answers, checked or held),
// merges_cycles (uploads the merger got answered), and log_kb, what the
// first two floods added to the log.
// DAYMARK_BENCH_SERVER_BIN runs another build of the server;
// DAYMARK_BENCH_FLOOD_MS sets how long the timed floods run (10,000 ms;
// the login flood is a count, not a time); DAYMARK_BENCH_MERGE_ROWS the
// rows of the long merge (300,000).
#include "common/BenchSupport.h"
#include "core/DataMgr.DMSQLite.h"
#include "platform/SqlCipher.h"
#include "sync/ClientSocket.h"
#include "sync/ProtocolBasic.h"
#include "sync/ProtocolDefine.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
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

QByteArray Request(const QStringList& lines, const QByteArray& data)
{
    TOutgoingDataAssembler assembler;
    assembler.AddRequest();
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        assembler.AddValue(line.left(eq), line.mid(eq + 1));
    }
    QByteArray work;
    const char* part = nullptr;
    int count = 0;
    EncodeDataPart(data.constData(), int(data.size()), true, work, part, count);
    TDynamicBufferManager packet;
    AssemblePacket(assembler.GetCommandText(), part, count, packet);
    return QByteArray(packet.Data(), packet.Count());
}

QString Guid(bool braces)
{
    return QUuid::createUuid().toString(braces ? QUuid::WithBraces : QUuid::WithoutBraces).toUpper();
}

// A transfer file of rows rows of about 4 KiB each, made from the shipped
// template.
QString MakeRows(const QString& path, int rows)
{
    QFile::remove(path);
    QFile::copy(BenchSupport::ShippedDir() + QStringLiteral("/Config/CloudSync.db"), path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Platform::TSqlDatabase db;
    db.Open(path, TDMSQLite::DefaultDatabaseKey());
    Platform::TSqlTransaction tx(db);
    Platform::TSqlStatement st(db, QStringLiteral("INSERT INTO Task (TaskID, Subject, UpdateDT, ClientModify) VALUES (?, ?, ?, 1)"));
    for (int i = 0; i < rows; ++i) {
        // Text that does not compress, as the pieces of the change file go.
        QByteArray noise(3072, Qt::Uninitialized);
        QRandomGenerator(quint32(i)).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        st.Reset();
        st.BindText(1, QStringLiteral("T%1").arg(i));
        st.BindText(2, QString::fromLatin1(noise.toBase64()));
        st.BindText(3, QStringLiteral("2024-01-01 00:00:00"));
        st.Execute();
    }
    tx.Commit();
    return path;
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
    TFloodSocket(const std::string& from, int port, int receiveBuffer = 0, int role = 2)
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
            Send(QByteArray(1, char(role)));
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
    // A whole reply's code taken from what came; -1 for none. RetryAfter
    // keeps its "RetryAfter" (-1 for none).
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
        RetryAfter = -1;
        parser.GetValue(QLatin1String(RetryAfterKey), RetryAfter);
        std::uint32_t code = 0;
        return parser.GetValue(QStringLiteral("Code"), code) ? int(code) : -2;
    }
    int RetryAfter = -1;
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

// daymark-server with AArgs after its defaults and the accounts named
// (password "pw"); its log in a file beside its data.
class TFloodServer {
public:
    // ATestBuild: the tests' build of the server (daymark-server-test), for
    // the options of the tests alone (--test-disk-size).
    TFloodServer(const QString& dir, const QStringList& args, const QStringList& accounts, bool ATestBuild = false)
        : FLog(dir + QStringLiteral("/server.log"))
    {
        FProcess.setStandardErrorFile(FLog);
        BenchSupport::EndWithThisProcess(FProcess);
        // DAYMARK_BENCH_SERVER_BIN names another build of the server, to
        // compare two in the same machine state.
        QString program = QStringLiteral(DAYMARK_SERVER_BIN);
        if (ATestBuild)
            program = QStringLiteral(DAYMARK_SERVER_TEST_BIN);
        else if (qEnvironmentVariableIsSet("DAYMARK_BENCH_SERVER_BIN"))
            program = qEnvironmentVariable("DAYMARK_BENCH_SERVER_BIN");
        FProcess.start(program,
                       QStringList{QStringLiteral("--data"), dir + QStringLiteral("/data"), QStringLiteral("--listen"),
                                   QStringLiteral("127.0.0.1:0"), QStringLiteral("--accounts-per-address"),
                                   QStringLiteral("100")}
                           + args);
        QByteArray out;
        for (int i = 0; i < 100 && FPort == 0; ++i) {
            FProcess.waitForReadyRead(100);
            out += FProcess.readAllStandardOutput();
            const qsizetype at = out.indexOf("LISTENING ");
            if (at >= 0 && out.indexOf('\n', at) > at)
                FPort = out.mid(at + 10, out.indexOf('\n', at) - at - 10).trimmed().toInt();
        }
        for (const QString& name : accounts) {
            TClientUserRegisterSocket s;
            s.Connect(QStringLiteral("127.0.0.1"), FPort);
            s.DoCmdRegister(name, TClientBaseSocket::MD5String(QStringLiteral("pw")));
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

// A connection from `from` logged in as `name`; nullptr when refused.
std::unique_ptr<TFloodSocket> LoggedIn(const TFloodServer& server, const std::string& from, const QString& name,
                                       int role = 2)
{
    auto socket = std::make_unique<TFloodSocket>(from, server.Port(), 0, role);
    socket->Send(Login(name, QStringLiteral("pw")));
    return socket->WaitReply(60000) == 0 ? std::move(socket) : nullptr;
}

// An upload by the program's own client; true once merged.
bool Upload(const TFloodServer& server, const QString& name, const QString& file)
{
    TClientSyncUploadSocket s;
    s.Connect(QStringLiteral("127.0.0.1"), server.Port());
    QString session;
    bool full = false;
    QFile in(file);
    std::int64_t position = 0;
    if (!s.DoCmdLoginMD5(name, TClientBaseSocket::MD5String(QStringLiteral("pw")))
        || !s.DoCmdSession(Guid(true), Guid(false), session, full) || !in.open(QIODevice::ReadOnly)
        || !s.DoCmdUpload(position))
        return false;
    while (!in.atEnd()) {
        const QByteArray piece = in.read(32768);
        if (!s.DoCmdData(piece.constData(), int(piece.size())))
            return false;
    }
    int progress = 0;
    if (!s.DoCmdEof(in.size()))
        return false;
    for (int i = 0; i < 6000 && progress >= 0 && progress < 100; ++i)
        if (!s.DoCmdProgress(progress))
            return false;
    return progress == 100;
}

// A whole download by the program's own client: its milliseconds from the
// session to the last byte; -1 when it failed.
qint64 Download(const TFloodServer& server, const QString& name, const QString& tag)
{
    QElapsedTimer clock;
    TClientSyncDownloadSocket s;
    s.Connect(QStringLiteral("127.0.0.1"), server.Port());
    if (!s.DoCmdLoginMD5(name, TClientBaseSocket::MD5String(QStringLiteral("pw"))))
        return -1;
    clock.start();
    QString session;
    bool full = true;
    if (!s.DoCmdSession(Guid(true), tag, session, full))
        return -1;
    int progress = 0;
    for (int i = 0; i < 60000 && progress >= 0 && progress < 100; ++i)
        if (!s.DoCmdProgress(progress))
            return -1;
    std::int64_t size = 0;
    if (progress != 100 || !s.DoCmdDownload(0, size))
        return -1;
    for (qint64 got = 0; got < size;) {
        const char* data = nullptr;
        int count = 0;
        if (!s.RecvCommand(data, count))
            return -1;
        got += count;
    }
    return clock.elapsed();
}

// 256 connections of "mute" ask for the same change file and never read,
// for ms; answers the server's peak resident memory in KiB.
qint64 NonReaders(const TFloodServer& server, int ms)
{
    TClientSyncDownloadSocket first;
    first.Connect(QStringLiteral("127.0.0.1"), server.Port());
    const QString tag = Guid(false);
    QString session;
    bool full = true;
    int progress = 0;
    if (!first.DoCmdLoginMD5(QStringLiteral("mute"), TClientBaseSocket::MD5String(QStringLiteral("pw")))
        || !first.DoCmdSession(Guid(true), tag, session, full))
        return -1;
    for (int i = 0; i < 6000 && progress >= 0 && progress < 100; ++i)
        first.DoCmdProgress(progress);
    const QByteArray requests = Login(QStringLiteral("mute"), QStringLiteral("pw"))
                                + Request({QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + session,
                                           QStringLiteral("DeviceTag=") + tag, QStringLiteral("FullSync=1")})
                                + Request({QStringLiteral("Command=Download"), QStringLiteral("Position=0")});
    std::vector<std::unique_ptr<TFloodSocket>> mutes;
    for (int i = 0; i < 256; ++i) {
        mutes.push_back(std::make_unique<TFloodSocket>("127.0.1." + std::to_string(i / 16 + 1), server.Port(), 4096));
        mutes.back()->Send(requests);
    }
    qint64 peak = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        peak = std::max(peak, ResidentKiB(server.Pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return peak;
}

// 200 connections that have not logged in pipeline "Active" and read the
// replies, for ms, while "bystander" asks "DataStatus" every 100 ms;
// answers the worst of those.
qint64 SmallRequests(const TFloodServer& server, int ms)
{
    auto user = LoggedIn(server, "127.0.0.5", QStringLiteral("bystander"));
    if (!user)
        return -1;
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        std::vector<std::unique_ptr<TFloodSocket>> strangers;
        for (int i = 0; i < 200; ++i)
            strangers.push_back(std::make_unique<TFloodSocket>(
                "127.2." + std::to_string(i / 16) + "." + std::to_string(i % 16 + 1), server.Port()));
        const QByteArray burst = Request({QStringLiteral("Command=Active")}).repeated(256);
        std::vector<int> due(strangers.size(), 0);
        while (!stop) {
            for (size_t i = 0; i < strangers.size(); ++i) {
                strangers[i]->Read();
                while (strangers[i]->TakeReply() >= 0)
                    --due[i];
                if (due[i] < 256) {
                    strangers[i]->Send(burst);
                    due[i] += 256;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const QByteArray status = Request({QStringLiteral("Command=DataStatus"), QStringLiteral("DeviceTag=") + Guid(false)});
    qint64 worst = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QElapsedTimer trip;
        trip.start();
        user->Send(status);
        if (user->WaitReply(60000) != 0)
            worst = 60000;
        worst = std::max(worst, trip.elapsed());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop = true;
    flood.join();
    return worst;
}

// "merger" pipelines uploads of a 1 KiB piece for ms while "other"
// downloads its change file again and again; answers the worst download
// and the uploads answered.
std::pair<qint64, int> Merges(const TFloodServer& server, int ms)
{
    auto merger = LoggedIn(server, "127.0.0.6", QStringLiteral("merger"), 3);
    if (!merger)
        return {-1, 0};
    const QString tag = Guid(false);
    const QByteArray piece(1024, 'x');
    const QByteArray cycle = Request({QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + Guid(true),
                                      QStringLiteral("DeviceTag=") + tag})
                             + Request({QStringLiteral("Command=Upload")})
                             + Request({QStringLiteral("Command=Data")}, piece)
                             + Request({QStringLiteral("Command=Eof"), QStringLiteral("FileSize=1024")});
    std::atomic<bool> stop{false};
    std::atomic<int> eofs{0};
    std::thread flood([&] {
        QByteArray queue;
        int replies = 0;
        while (!stop) {
            if (queue.size() < cycle.size() * 64)
                queue += cycle.repeated(64);
            merger->Send(queue);
            merger->Read();
            while (merger->TakeReply() >= 0)
                if (++replies % 3 == 0)
                    ++eofs;
            merger->WaitWritable(5);
        }
    });
    qint64 worst = 0;
    QElapsedTimer clock;
    clock.start();
    const QString otherTag = Guid(false);
    while (clock.elapsed() < ms) {
        const qint64 took = Download(server, QStringLiteral("other"), otherTag);
        worst = std::max(worst, took < 0 ? qint64(600000) : took);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop = true;
    flood.join();
    return {worst, eofs.load()};
}

// A transfer file of rows rows of about 600 bytes each, as a user's tasks
// go; keys begin with prefix.
QString MakeTaskRows(const QString& path, int rows, const QString& prefix)
{
    QFile::remove(path);
    QFile::copy(BenchSupport::ShippedDir() + QStringLiteral("/Config/CloudSync.db"), path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Platform::TSqlDatabase db;
    db.Open(path, TDMSQLite::DefaultDatabaseKey());
    Platform::TSqlTransaction tx(db);
    Platform::TSqlStatement st(db, QStringLiteral("INSERT INTO Task (TaskID, Subject, UpdateDT, ClientModify) VALUES (?, ?, ?, 1)"));
    for (int i = 0; i < rows; ++i) {
        QByteArray noise(432, Qt::Uninitialized);
        QRandomGenerator(quint32(i)).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        st.Reset();
        st.BindText(1, prefix + QString::number(i));
        st.BindText(2, QString::fromLatin1(noise.toBase64()));
        st.BindText(3, QStringLiteral("2024-01-01 00:00:00"));
        st.Execute();
    }
    tx.Commit();
    return path;
}

// One device's whole download on a new connection: login, "DataStatus",
// session, the build, the file, "Completed"; answers the worst of those
// round trips (the build from the session's answer to its end), -1 when
// one failed.
qint64 DeviceRoundTrips(const TFloodServer& server, const QString& name, const QString& tag)
{
    qint64 worst = 0;
    QElapsedTimer trip;
    const auto took = [&] {
        worst = std::max(worst, trip.elapsed());
        trip.restart();
        return true;
    };
    trip.start();
    TClientSyncDownloadSocket s;
    s.Connect(QStringLiteral("127.0.0.1"), server.Port());
    bool status = false;
    QString session;
    int progress = 0;
    std::int64_t size = 0;
    if (!s.DoCmdLoginMD5(name, TClientBaseSocket::MD5String(QStringLiteral("pw"))) || !took()
        || !s.DoCmdDataStatus(tag, status) || !took() || !s.DoCmdSession(Guid(true), tag, session, false) || !took())
        return -1;
    for (int i = 0; i < 60000 && progress >= 0 && progress < 100; ++i)
        if (!s.DoCmdProgress(progress))
            return -1;
    if (progress != 100 || !took() || !s.DoCmdDownload(0, size))
        return -1;
    for (qint64 got = 0; got < size;) {
        const char* data = nullptr;
        int count = 0;
        if (!s.RecvCommand(data, count))
            return -1;
        got += count;
    }
    if (!took() || !s.DoCmdCompleted() || !took())
        return -1;
    return worst;
}

// "longmerge" uploads a file of rows (a real merge of seconds); meanwhile
// another device of the account, which fetched the account's rows before,
// fetches what is new for it again and again (DeviceRoundTrips); answers
// its worst round trip while the merge ran and the merge's milliseconds
// (from the "Eof" answered to the poll that saw it end).
std::pair<qint64, qint64> OtherDeviceDuringMerge(const TFloodServer& server, const QString& rows, const QString& few)
{
    const QString name = QStringLiteral("longmerge"), other = Guid(false);
    if (!Upload(server, name, few) || DeviceRoundTrips(server, name, other) < 0)
        return {-1, 0};
    // The upload and its polls on a thread of their own, with their socket.
    std::atomic<bool> merging{false};
    std::atomic<int> progress{0};
    std::atomic<qint64> mergeMs{0};
    std::thread uploader([&] {
        TClientSyncUploadSocket s;
        s.Connect(QStringLiteral("127.0.0.1"), server.Port());
        QString session;
        bool full = false;
        QFile in(rows);
        std::int64_t position = 0;
        bool sent = s.DoCmdLoginMD5(name, TClientBaseSocket::MD5String(QStringLiteral("pw")))
                    && s.DoCmdSession(Guid(true), Guid(false), session, full) && in.open(QIODevice::ReadOnly)
                    && s.DoCmdUpload(position);
        while (sent && !in.atEnd()) {
            const QByteArray piece = in.read(32768);
            sent = s.DoCmdData(piece.constData(), int(piece.size()));
        }
        if (!sent || !s.DoCmdEof(in.size())) {
            progress = -1;
            return;
        }
        QElapsedTimer merge;
        merge.start();
        merging = true;
        int p = 0;
        while (p >= 0 && p < 100)
            if (!s.DoCmdProgress(p))
                p = -1;
        mergeMs = merge.elapsed();
        progress = p;
    });
    while (!merging && progress == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    qint64 worst = 0;
    while (progress == 0) {
        const qint64 trip = DeviceRoundTrips(server, name, other);
        if (progress != 0)
            break;
        worst = std::max(worst, trip < 0 ? qint64(600000) : trip);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    uploader.join();
    return {progress == 100 ? worst : -1, mergeMs.load()};
}

// "busy" logs in again and again for ms, 64 logins at a time; answers the
// logins a second.
double LoginsOfOne(const TFloodServer& server, int ms)
{
    TFloodSocket socket("127.0.0.7", server.Port());
    const QByteArray burst = Login(QStringLiteral("busy"), QStringLiteral("pw")).repeated(64);
    qint64 logins = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        socket.Send(burst);
        for (int i = 0; i < 64; ++i)
            if (socket.WaitReply(60000) != 0)
                return -1;
        logins += 64;
    }
    return double(logins) * 1000 / double(clock.elapsed());
}

// 200 addresses guess "guessed"'s password for ms, each on a connection of
// its own with two wrong logins on the way, a closed one coming back after
// 200 ms; answers the guesses checked (answered 7) and all answered.
std::pair<int, int> Guesses(const TFloodServer& server, int ms)
{
    struct TGuesser {
        std::string From;
        std::unique_ptr<TFloodSocket> Socket;
        qint64 ClosedAt = -1000;
    };
    std::vector<TGuesser> guessers;
    for (int i = 0; i < 200; ++i)
        guessers.push_back({"127.4." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1), nullptr});
    int guess = 0, checked = 0, answered = 0;
    const auto wrong = [&] { return Login(QStringLiteral("guessed"), QStringLiteral("wrong %1").arg(++guess)); };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        for (TGuesser& g : guessers) {
            if (!g.Socket) {
                if (clock.elapsed() - g.ClosedAt < 200)
                    continue;
                g.Socket = std::make_unique<TFloodSocket>(g.From, server.Port());
                g.Socket->Send(wrong() + wrong());
                continue;
            }
            const bool live = g.Socket->Read();
            for (int code; (code = g.Socket->TakeReply()) >= 0;) {
                ++answered;
                checked += code == 7;
                g.Socket->Send(wrong());
            }
            if (!live) {
                g.Socket.reset();
                g.ClosedAt = clock.elapsed();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {checked, answered};
}

// "owner" logs in anew from 127.0.0.4 every half second for ms, trying
// again on a new connection while refused, up to a minute; answers the
// worst login (connect and log in).
qint64 OwnerLogins(const TFloodServer& server, int ms)
{
    qint64 worst = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QElapsedTimer login;
        login.start();
        // Tries again on a new connection while refused, up to a minute.
        while (!LoggedIn(server, "127.0.0.4", QStringLiteral("owner")) && login.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        worst = std::max(worst, login.elapsed());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return worst;
}

// On a server of its own with passwords hashed at the real cost: 256
// guessers on 256 addresses pipeline wrong logins for "owner" for ms, a
// closed one coming back at once, while the owner, logged in once before
// from its address, logs in anew every half second; answers the worst of
// those (connect and log in), 60,000 for one that never got in.
qint64 HashWaiters(const QString& dir, int ms)
{
    TFloodServer server(dir, {}, {QStringLiteral("owner")});
    if (server.Port() == 0 || !LoggedIn(server, "127.0.0.4", QStringLiteral("owner")))
        return -1;
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        std::vector<std::unique_ptr<TFloodSocket>> guessers(256);
        int guess = 0;
        while (!stop) {
            for (size_t i = 0; i < guessers.size(); ++i) {
                if (guessers[i] && guessers[i]->Read())
                    continue;
                guessers[i] = std::make_unique<TFloodSocket>(
                    "127.3." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1), server.Port());
                QByteArray logins;
                for (int k = 0; k < 4; ++k)
                    logins += Login(QStringLiteral("owner"), QStringLiteral("wrong %1").arg(++guess));
                guessers[i]->Send(logins);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const qint64 worst = OwnerLogins(server, ms);
    stop = true;
    flood.join();
    return worst;
}

// On a server of its own (quick password hashes, as the first server's:
// the hashes' cost is victim_ms_hash_waiters', and 1,100 connections: a
// flood of connections is NonReaders' and SmallRequests'), "owner" logs in
// from its address; the server restarts, and 1,000 guessers on 1,000
// addresses guess its password for ms, each on a connection of its own
// with two wrong logins on the way (a closed one coming back after 100
// ms). Once the name is held (the first guess answered so), the owner logs
// in anew every half second from the address it used before the restart;
// answers the worst of those (connect and log in), 60,000 for one that
// never got in.
qint64 KnownAfterRestart(const QString& dir, int ms)
{
    const QStringList options{QStringLiteral("--hash-iterations"), QStringLiteral("1000"),
                              QStringLiteral("--max-connections"), QStringLiteral("1100")};
    {
        TFloodServer before(dir, options, {QStringLiteral("owner")});
        if (before.Port() == 0 || !LoggedIn(before, "127.0.0.4", QStringLiteral("owner")))
            return -1;
    }
    TFloodServer server(dir, options, {});
    if (server.Port() == 0)
        return -1;
    std::atomic<bool> stop{false};
    std::atomic<int> held{0};
    std::thread flood([&] {
        struct TGuesser {
            std::unique_ptr<TFloodSocket> Socket;
            qint64 ClosedAt = -1000;
        };
        std::vector<TGuesser> guessers(1000);
        int guess = 0;
        const auto wrong = [&] { return Login(QStringLiteral("owner"), QStringLiteral("wrong %1").arg(++guess)); };
        QElapsedTimer clock;
        clock.start();
        while (!stop) {
            for (size_t i = 0; i < guessers.size(); ++i) {
                TGuesser& g = guessers[i];
                if (g.Socket) {
                    const bool live = g.Socket->Read();
                    for (int code; (code = g.Socket->TakeReply()) >= 0;) {
                        held += code == ProtocolError::TooManyLoginFailures;
                        g.Socket->Send(wrong());
                    }
                    if (live)
                        continue;
                    g.Socket.reset();
                    g.ClosedAt = clock.elapsed();
                }
                if (clock.elapsed() - g.ClosedAt < 100)
                    continue;
                g.Socket = std::make_unique<TFloodSocket>(
                    "127.6." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1), server.Port());
                g.Socket->Send(wrong() + wrong());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    QElapsedTimer clock;
    clock.start();
    while (held == 0 && clock.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const qint64 worst = held == 0 ? 60000 : OwnerLogins(server, ms);
    stop = true;
    flood.join();
    return worst;
}

// On a server of its own with a login window of 2 s, 60 guessers of one
// /24 (127.7.0.x) guess the owner's password, each logging in again at
// once when its login was checked and 20 ms after it was held, so that
// every place the window frees is theirs a moment later. Once they have
// been held a while, the owner logs in from another network (127.8.0.1),
// coming back when told (a window later when told no time). Answers the
// windows from its first try until it was checked and logged in (10 when
// it never was within 10), -1 when a step failed.
double OwnerNewNetworkWindows(const QString& dir)
{
    constexpr int WindowMs = 2000, Guessers = 60, MostWindows = 10;
    TFloodServer server(dir,
                        {QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--login-window"),
                         QString::number(WindowMs / 1000)},
                        {QStringLiteral("owner")});
    if (server.Port() == 0)
        return -1;
    std::atomic<bool> stop{false};
    std::atomic<int> held{0};
    std::thread flood([&] {
        struct TGuesser {
            std::unique_ptr<TFloodSocket> Socket;
            QElapsedTimer HeldAt;
            bool Held = false;
        };
        std::vector<TGuesser> guessers(Guessers);
        int guess = 0;
        const auto send = [&](TGuesser& g, size_t i) {
            if (!g.Socket)
                g.Socket = std::make_unique<TFloodSocket>("127.7.0." + std::to_string(i + 1), server.Port());
            g.Socket->Send(Login(QStringLiteral("owner"), QStringLiteral("wrong %1").arg(++guess)));
            g.Held = false;
        };
        for (size_t i = 0; i < guessers.size(); ++i)
            send(guessers[i], i);
        while (!stop) {
            for (size_t i = 0; i < guessers.size(); ++i) {
                TGuesser& g = guessers[i];
                const bool live = g.Socket->Read();
                for (int code; (code = g.Socket->TakeReply()) >= 0;) {
                    if (code == ProtocolError::TooManyLoginFailures) {
                        ++held;
                        g.Held = true;
                        g.HeldAt.start();
                    } else {
                        send(g, i);
                    }
                }
                if (!live) {
                    g.Socket.reset();
                    send(g, i);
                } else if (g.Held && g.HeldAt.elapsed() >= 20) {
                    send(g, i);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    QElapsedTimer clock;
    clock.start();
    while (held < 200 && clock.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    double windows = held < 200 ? -1 : MostWindows;
    QElapsedTimer owner;
    owner.start();
    while (windows >= 0 && owner.elapsed() < MostWindows * WindowMs) {
        TFloodSocket socket("127.8.0.1", server.Port());
        socket.Send(Login(QStringLiteral("owner"), QStringLiteral("pw")));
        const int code = socket.WaitReply(60000);
        if (code == 0) {
            windows = double(owner.elapsed()) / WindowMs;
            break;
        }
        if (code != ProtocolError::TooManyLoginFailures) {
            windows = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(socket.RetryAfter > 0 ? socket.RetryAfter * 1000 : WindowMs));
    }
    stop = true;
    flood.join();
    return windows;
}

QByteArray Register(const QString& name)
{
    return Request({QStringLiteral("UserName=") + name,
                    QStringLiteral("Password=") + TClientBaseSocket::MD5String(QStringLiteral("pw")),
                    QStringLiteral("Command=Register")});
}

// On a server of its own at its defaults (passwords hashed at the real
// cost, 5 accounts an hour from an address), 100 networks (127.9.n.0/24)
// register accounts as fast as they are let, two connections each, a
// refused one coming back at once from the next address of its network.
// Once the flood has made 60 accounts, a newcomer from another network
// (127.10.0.1) registers, asking again a second after each refusal, as a
// user told to try later would; answers the milliseconds from its first
// "Register" to the one that made its account (120,000 when none did
// within two minutes), -1 when a step failed.
qint64 RegistrationWait(const QString& dir)
{
    constexpr int Networks = 100, PerNetwork = 2, MostMs = 120000;
    TFloodServer server(dir, {QStringLiteral("--accounts-per-address"), QStringLiteral("5")}, {});
    if (server.Port() == 0)
        return -1;
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::thread flood([&] {
        struct TRegistrant {
            std::unique_ptr<TFloodSocket> Socket;
            int Address = 0;
        };
        std::vector<TRegistrant> registrants(Networks * PerNetwork);
        int name = 0;
        const auto next = [&](TRegistrant& r, size_t i) {
            // The addresses of one network taken in turn by its connections.
            r.Address = r.Address % 250 + 1;
            r.Socket = std::make_unique<TFloodSocket>(
                "127.9." + std::to_string(i / PerNetwork) + "." + std::to_string(r.Address), server.Port(), 0, 1);
            r.Socket->Send(Register(QStringLiteral("flood%1").arg(++name)));
        };
        for (size_t i = 0; i < registrants.size(); ++i) {
            registrants[i].Address = int(i % PerNetwork) * 125;
            next(registrants[i], i);
        }
        while (!stop) {
            for (size_t i = 0; i < registrants.size(); ++i) {
                TRegistrant& r = registrants[i];
                const bool live = r.Socket->Read();
                bool refused = !live;
                for (int code; (code = r.Socket->TakeReply()) >= 0;) {
                    if (code == 0) {
                        ++made;
                        r.Socket->Send(Register(QStringLiteral("flood%1").arg(++name)));
                    } else {
                        refused = true;
                    }
                }
                if (refused)
                    next(r, i);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    QElapsedTimer clock;
    clock.start();
    while (made < 60 && clock.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    qint64 wait = made < 60 ? -1 : MostMs;
    QElapsedTimer newcomer;
    newcomer.start();
    while (wait >= 0 && newcomer.elapsed() < MostMs) {
        TFloodSocket socket("127.10.0.1", server.Port(), 0, 1);
        socket.Send(Register(QStringLiteral("newcomer")));
        const int code = socket.WaitReply(MostMs);
        if (code == 0) {
            wait = newcomer.elapsed();
            break;
        }
        // Refused, or not let in at all (the server full of connections):
        // a second later again.
        if (code != ProtocolError::RegistrationTooFrequent && code != -1) {
            wait = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    stop = true;
    flood.join();
    return wait;
}

// Bytes of every file under dir.
qint64 DirBytes(const QString& dir)
{
    qint64 bytes = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

// On a server of its own whose data folder is taken to be alone on a disk
// of 64 MiB with a reserve of 16 MiB, "big" uploads about 10 MiB of rows,
// then its eight devices ask for all rows at once and fetch what is built;
// answers the least free space seen meanwhile over the reserve, -1 when a
// step failed.
double FreeSpaceUnderBuilds(const QString& dir)
{
    constexpr qint64 Disk = qint64(64) << 20, Reserve = qint64(16) << 20;
    TFloodServer server(dir,
                        {QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--test-disk-size"),
                         QString::number(Disk), QStringLiteral("--reserve-space"), QString::number(Reserve)},
                        {QStringLiteral("big")}, true);
    const QString rows = MakeRows(dir + QStringLiteral("/rows.db"), 2400);
    if (server.Port() == 0 || !Upload(server, QStringLiteral("big"), rows))
        return -1;
    const QString data = dir + QStringLiteral("/data");
    // After its answer the merge moves its rows from its log into the
    // account's file (which may take the disk below half the reserve; the
    // builds may not): the builds begin once it has.
    const auto settled = [&] {
        const QString accounts = data + QStringLiteral("/accounts/");
        const QStringList files = QDir(accounts).entryList({QStringLiteral("*.db")}, QDir::Files);
        return files.size() == 1 && DirBytes(data + QStringLiteral("/uploads")) == 0
               && QFileInfo(accounts + files.front()).size() * 10
                      >= QFileInfo(accounts + files.front() + QStringLiteral("-wal")).size() * 9;
    };
    for (int i = 0; i < 3000 && !settled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::unique_ptr<TFloodSocket>> devices;
    for (int i = 0; i < 8; ++i) {
        devices.push_back(LoggedIn(server, "127.0.4." + std::to_string(i + 1), QStringLiteral("big")));
        if (!devices.back())
            return -1;
    }
    std::atomic<bool> stop{false};
    std::atomic<qint64> mostUsed{DirBytes(data)};
    std::thread watch([&] {
        while (!stop) {
            mostUsed = std::max(mostUsed.load(), DirBytes(data));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (auto& device : devices)
        device->Send(Request({QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + Guid(true),
                              QStringLiteral("DeviceTag=") + Guid(false), QStringLiteral("FullSync=1")}));
    bool answered = true;
    for (auto& device : devices) {
        const int code = device->WaitReply(60000);
        if (code == 0)
            device->Send(Request({QStringLiteral("Command=Download"), QStringLiteral("Position=0")}));
        else if (code == ProtocolError::ServerOutOfSpace)
            device.reset();
        else
            answered = false;
    }
    // A download is answered once its file is built.
    for (auto& device : devices)
        if (device && device->WaitReply(60000) != 0)
            answered = false;
    stop = true;
    watch.join();
    mostUsed = std::max(mostUsed.load(), DirBytes(data));
    return answered ? double(Disk - mostUsed.load()) / double(Reserve) : -1;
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
        TFloodServer server(dir.path(),
                            {QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--max-connections"),
                             QStringLiteral("300"), QStringLiteral("--max-per-account"), QStringLiteral("300")},
                            {QStringLiteral("mute"), QStringLiteral("bystander"), QStringLiteral("merger"),
                             QStringLiteral("other"), QStringLiteral("busy"), QStringLiteral("longmerge"),
                             QStringLiteral("guessed")});
        if (server.Port() == 0) {
            state.SkipWithError("the server did not start");
            return;
        }
        const QString rows = MakeRows(dir.path() + QStringLiteral("/rows.db"), 700);
        const QString few = MakeRows(dir.path() + QStringLiteral("/few.db"), 20);
        if (!Upload(server, QStringLiteral("mute"), rows) || !Upload(server, QStringLiteral("other"), few)) {
            state.SkipWithError("the uploads of rows failed");
            return;
        }
        const int floodMs = qEnvironmentVariableIsSet("DAYMARK_BENCH_FLOOD_MS")
                                ? qEnvironmentVariableIntValue("DAYMARK_BENCH_FLOOD_MS") : 10000;
        const qint64 logBefore = server.LogBytes();
        TBystander bystander(server);
        MuteFlood(server, floodMs);
        const auto [muteMs, muteKiB] = bystander.Take();
        QElapsedTimer clock;
        clock.start();
        const int logins = LoginFlood(server, 10000);
        const double seconds = double(clock.elapsed()) / 1000;
        const auto [loginsMs, loginsKiB] = bystander.Take();
        const qint64 logAfterFloods = server.LogBytes();
        const qint64 nonReadersKiB = NonReaders(server, floodMs / 2);
        const auto [nonReadersMs, nonReadersPeakKiB] = bystander.Take();
        const qint64 smallMs = SmallRequests(server, floodMs);
        const auto [smallVictimMs, smallKiB] = bystander.Take();
        const auto [mergesMs, cycles] = Merges(server, floodMs);
        const auto [mergesVictimMs, mergesKiB] = bystander.Take();
        const int mergeRows = qEnvironmentVariableIsSet("DAYMARK_BENCH_MERGE_ROWS")
                                  ? qEnvironmentVariableIntValue("DAYMARK_BENCH_MERGE_ROWS") : 300000;
        const auto [otherDeviceMs, longMergeMs] = OtherDeviceDuringMerge(
            server, MakeTaskRows(dir.path() + QStringLiteral("/long.db"), mergeRows, QStringLiteral("L")), few);
        const qint64 logBeforeOne = server.LogBytes();
        clock.restart();
        const double loginsOfOne = LoginsOfOne(server, floodMs);
        const double minutes = double(clock.elapsed()) / 60000;
        const qint64 logOfOne = server.LogBytes() - logBeforeOne;
        const auto [oneMs, oneKiB] = bystander.Take();
        const auto [checkedGuesses, guessesAnswered] = Guesses(server, floodMs);
        const auto [guessesMs, guessesKiB] = bystander.Take();
        QTemporaryDir second;
        const qint64 hashMs = HashWaiters(second.path(), floodMs);
        QTemporaryDir restarted;
        const qint64 knownAfterRestartMs = KnownAfterRestart(restarted.path(), floodMs);
        QTemporaryDir oneNetwork;
        const double ownerWindows = OwnerNewNetworkWindows(oneNetwork.path());
        QTemporaryDir registrations;
        const qint64 registrationWaitMs = RegistrationWait(registrations.path());
        QTemporaryDir third;
        const double freeFraction = FreeSpaceUnderBuilds(third.path());
        if (!bystander.Ok() || logins < 200000 || nonReadersKiB < 0 || smallMs < 0 || mergesMs < 0
            || loginsOfOne < 0 || hashMs < 0 || knownAfterRestartMs < 0 || ownerWindows < 0 || registrationWaitMs < 0 || otherDeviceMs < 0
            || freeFraction == -1) {
            state.SkipWithError("a flood or the bystander was not answered");
            return;
        }
        const qint64 peakKiB =
            std::max({muteKiB, loginsKiB, nonReadersKiB, nonReadersPeakKiB, smallKiB, mergesKiB, oneKiB, guessesKiB});
        state.counters["rss_mb"] = double(peakKiB) / 1024;
        state.counters["victim_ms"] = double(std::max(muteMs, loginsMs));
        state.counters["victim_ms_hash_waiters"] = double(hashMs);
        state.counters["owner_known_after_restart_ms"] = double(knownAfterRestartMs);
        state.counters["owner_new_network_windows"] = ownerWindows;
        state.counters["registration_wait_ms"] = double(registrationWaitMs);
        state.counters["victim_ms_merges"] = double(mergesMs);
        state.counters["victim_ms_small_requests"] = double(smallMs);
        state.counters["log_kb_per_min"] = double(logOfOne) / 1024 / minutes;
        state.counters["free_space_min_fraction_of_reserve"] = freeFraction;
        state.counters["rss_mute_mb"] = double(muteKiB) / 1024;
        state.counters["victim_mute_ms"] = double(muteMs);
        state.counters["rss_logins_mb"] = double(loginsKiB) / 1024;
        state.counters["victim_logins_ms"] = double(loginsMs);
        state.counters["logins_per_s"] = logins / seconds;
        state.counters["victim_nonreaders_ms"] = double(nonReadersMs);
        state.counters["victim_bystander_small_requests_ms"] = double(smallVictimMs);
        state.counters["victim_bystander_merges_ms"] = double(mergesVictimMs);
        state.counters["victim_logins_of_one_ms"] = double(oneMs);
        state.counters["rss_nonreaders_mb"] = double(nonReadersKiB) / 1024;
        state.counters["logins_of_one_per_s"] = loginsOfOne;
        state.counters["merges_cycles"] = cycles;
        state.counters["other_device_ms_during_merge"] = double(otherDeviceMs);
        state.counters["long_merge_ms"] = double(longMergeMs);
        state.counters["log_kb"] = double(logAfterFloods - logBefore) / 1024;
        state.counters["checked_guesses_per_name"] = checkedGuesses;
        state.counters["victim_guesses_ms"] = double(guessesMs);
        state.counters["guesses_answered_per_s"] = guessesAnswered * 1000.0 / floodMs;
    }
}

} // namespace

BENCHMARK(BM_ServerFlood)->Name("ServerFlood")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
