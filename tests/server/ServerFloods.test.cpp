// The real server under floods that cost it memory, disk, time or its
// connections: guessers whose logins wait in the throttle, a client that
// never reads its replies, failed logins from ever new addresses, a
// "Register" flood and a plain request flood. Each runs for seconds from
// loopback addresses of its own (127.0.0.x, 127.1.x.y), with no more than
// about 64 connections at a time, while the server's resident memory, its
// log and another client's round trip are watched. The figures go to the
// output.
#include "ServerTestSupport.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <pthread.h>
#include <thread>

using namespace ServerTest;

namespace {

// The server's resident memory stays below this. The address sanitizer's
// shadow memory and quarantine take about twice as much again.
// What it may grow by once its tables are full: the sanitizer's allocator
// keeps freed blocks for a while, and more of them.
#if defined(DAYMARK_SANITIZED)
constexpr qint64 ResidentBoundKiB = 400 * 1024;
constexpr qint64 SteadyGrowthKiB = 24 * 1024;
#else
constexpr qint64 ResidentBoundKiB = 200 * 1024;
constexpr qint64 SteadyGrowthKiB = 8 * 1024;
#endif
// Another client's round trip while a flood runs.
constexpr qint64 RoundTripBoundMs = 500;
// The same while connections come as fast as the server takes them, each
// making room: the sanitizers make every accept cost several times as much
// on the server's one network thread.
#if defined(DAYMARK_SANITIZED)
constexpr qint64 AcceptFloodRoundTripBoundMs = 2000;
#else
constexpr qint64 AcceptFloodRoundTripBoundMs = RoundTripBoundMs;
#endif
// What a flood may add to the log.
constexpr qint64 LogBoundBytes = 300 * 1024;
// How long a flood runs.
constexpr int FloodMs = 10000;

// Runs ABody again and again on a thread of its own until stopped.
class TFlood {
public:
    explicit TFlood(std::function<void()> ABody)
        : FThread([this, body = std::move(ABody)] {
              while (!FStop)
                  body();
          })
    {
        ::pthread_setname_np(FThread.native_handle(), "Flood");
    }
    ~TFlood() { Stop(); }
    // The processor time the flood's own thread has had, in microseconds:
    // what the test client spends, apart from the server's.
    qint64 ProcessorUs()
    {
        clockid_t clock{};
        timespec now{};
        if (::pthread_getcpuclockid(FThread.native_handle(), &clock) != 0 || ::clock_gettime(clock, &now) != 0)
            return -1;
        return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    }
    void Stop()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }

private:
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

struct TWatch {
    qint64 WorstRoundTripMs = 0;
    qint64 PeakKiB = 0;
    int Unanswered = 0;
};

void Pause(int AMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(AMs));
}

class ServerFloods : public TServerProcessTest {
protected:
#if defined(DAYMARK_SANITIZED)
    // The address sanitizer keeps what is freed for a while, counted as
    // the server's resident memory: the bounds allow for the suite's 32 MB
    // (tools/test.sh), not for the 256 MB a run without its options keeps.
    void SetUp() override
    {
        FSanitizer = qgetenv("ASAN_OPTIONS");
        if (!FSanitizer.contains("quarantine_size_mb"))
            qputenv("ASAN_OPTIONS", FSanitizer + (FSanitizer.isEmpty() ? "" : ":") + "quarantine_size_mb=32");
    }
    void TearDown() override
    {
        if (FSanitizer.isEmpty())
            qunsetenv("ASAN_OPTIONS");
        else
            qputenv("ASAN_OPTIONS", FSanitizer);
    }
    QByteArray FSanitizer;
#endif
    // A connection from AFrom logged in as AName (password "pw").
    std::unique_ptr<TRawSocket> LoggedIn(const char* AFrom, const QString& AName)
    {
        auto socket = Connect(AFrom);
        socket->Send(LoginPacket(AName, QStringLiteral("pw")));
        EXPECT_EQ(socket->ReadReply(TestSupport::PatienceMs), 0) << FServer->Log().right(2000).toStdString();
        return socket;
    }
    // Watches the server for AMs while a flood runs: every 100 ms the
    // bystander asks "Active" (its worst round trip) and the server's
    // resident memory is read (its peak); AEach is called then with the
    // time passed.
    TWatch Watch(TRawSocket& ABystander, int AMs, const std::function<void(qint64)>& AEach = {})
    {
        TWatch watch;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < AMs) {
            QElapsedTimer trip;
            trip.start();
            ABystander.Send(ActivePacket());
            if (ABystander.ReadReply(TestSupport::PatienceMs) != 0)
                ++watch.Unanswered;
            watch.WorstRoundTripMs = std::max(watch.WorstRoundTripMs, trip.elapsed());
            watch.PeakKiB = std::max(watch.PeakKiB, ResidentKiB(FServer->Pid()));
            if (AEach)
                AEach(clock.elapsed());
            Pause(100);
        }
        return watch;
    }
};

// Guessers on 16 addresses hold all 64 connections of the server, 4 each,
// every one with logins for made-up names waiting in the throttle and more
// behind them. The owner, from an address of its own, tries every half
// second: a throttled login makes room like a connection that has not
// logged in, and the right password logs in within 10 s.
TEST_F(ServerFloods, ThrottledGuessersDoNotKeepTheOwnerOut)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--max-connections"),
           QStringLiteral("64"), QStringLiteral("--max-per-address"), QStringLiteral("4")});
    Register(QStringLiteral("owner"), QStringLiteral("right"));
    const qint64 logBefore = LogBytes();
    struct TGuesser {
        std::string From;
        std::unique_ptr<TRawSocket> Socket;
    };
    std::vector<TGuesser> guessers;
    for (int a = 0; a < 16; ++a)
        for (int c = 0; c < 4; ++c)
            guessers.push_back({"127.0.0." + std::to_string(10 + a), nullptr});
    std::atomic<int> answered{0}, connects{0};
    int guess = 0;
    const auto login = [&guess] { return LoginPacket(QStringLiteral("made-up %1").arg(++guess), QStringLiteral("x")); };
    const int port = FServer->Port();
    TFlood flood([&] {
        for (TGuesser& g : guessers) {
            if (!g.Socket) {
                g.Socket = std::make_unique<TRawSocket>(g.From.c_str(), port);
                g.Socket->Send(QByteArray(1, 2) + login() + login());
                ++connects;
                continue;
            }
            if (!g.Socket->ReadAvailable()) {
                g.Socket.reset();
                continue;
            }
            while (g.Socket->TakeReply() >= 0) {
                ++answered;
                g.Socket->Send(login());
            }
        }
        Pause(10);
    });
    // Every address has used its failures: the logins wait in the throttle.
    QElapsedTimer clock;
    clock.start();
    while (answered < 16 * 20 && clock.elapsed() < TestSupport::PatienceMs)
        Pause(50);
    Pause(1000);
    clock.restart();
    int code = -1, tries = 0;
    while (code != 0 && clock.elapsed() < 10000) {
        ++tries;
        TRawSocket owner("127.0.0.2", port);
        owner.Send(QByteArray(1, 2) + LoginPacket(QStringLiteral("owner"), QStringLiteral("right")));
        code = owner.ReadReply(static_cast<int>(std::max<qint64>(0, 10000 - clock.elapsed())));
        if (code != 0)
            Pause(500);
    }
    const qint64 loggedInAfter = clock.elapsed();
    flood.Stop();
    std::printf("[ figures  ] the owner logged in after %lld ms and %d tries; %d guesses answered, %d "
                "connections made; log +%lld bytes\n",
                static_cast<long long>(loggedInAfter), tries, answered.load(), connects.load(),
                static_cast<long long>(LogBytes() - logBefore));
    std::fflush(stdout);
    EXPECT_EQ(code, 0) << FServer->Log().right(3000).toStdString();
    EXPECT_LT(loggedInAfter, 10000);
    EXPECT_LE(LogBytes() - logBefore, LogBoundBytes);
}

// One address runs out its failures, then sends eight logins on eight
// connections, one after the other: four wait in the throttle, and each
// login beyond them closes the address's oldest waiting connection.
TEST_F(ServerFloods, AnAddressHoldsFewThrottledLogins)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    auto first = Connect("127.0.0.2");
    for (int i = 0; i < 20; ++i)
        first->Send(LoginPacket(QStringLiteral("made-up %1").arg(i), QStringLiteral("x")));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(first->ReadReply(TestSupport::PatienceMs), 7);
    std::vector<std::unique_ptr<TRawSocket>> waiting;
    for (int i = 0; i < 8; ++i) {
        waiting.push_back(Connect("127.0.0.2"));
        waiting.back()->Send(LoginPacket(QStringLiteral("more %1").arg(i), QStringLiteral("x")));
        Pause(50);
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(waiting[size_t(i)]->ClosedWithin(i < 4 ? 1000 : 100), i < 4) << i;
}

// A logged-in client sends "Active" after "Active" and never reads a reply
// (with a small receive buffer, so that the system holds few of them): the
// server stops reading from it once its replies wait, so the client can
// send no more, the server's memory stays flat, and another client is
// answered at once meanwhile.
TEST_F(ServerFloods, AClientThatDoesNotReadIsHeldBack)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    Register(QStringLiteral("mute"), QStringLiteral("pw"));
    Register(QStringLiteral("bystander"), QStringLiteral("pw"));
    TRawSocket mute("127.0.0.2", FServer->Port(), 4096);
    mute.Send(QByteArray(1, 2) + LoginPacket(QStringLiteral("mute"), QStringLiteral("pw")));
    ASSERT_EQ(mute.ReadReply(TestSupport::PatienceMs), 0);
    auto bystander = LoggedIn("127.0.0.3", QStringLiteral("bystander"));
    const qint64 before = ResidentKiB(FServer->Pid()), logBefore = LogBytes();
    const QByteArray burst = ActivePacket().repeated(2000);
    QByteArray queue;
    // Bytes sent, and those sent in the flood's last quarter.
    std::atomic<qint64> sent{0}, sentLate{0};
    QElapsedTimer clock;
    clock.start();
    TFlood flood([&] {
        if (queue.size() < burst.size())
            queue += burst;
        const qsizetype left = queue.size();
        mute.SendSome(queue);
        sent += left - queue.size();
        if (clock.elapsed() >= FloodMs * 3 / 4)
            sentLate += left - queue.size();
        if (queue.size() == left)
            Pause(5);
    });
    const TWatch watch = Watch(*bystander, FloodMs);
    flood.Stop();
    std::printf("[ figures  ] a client that does not read sent %lld bytes in %d ms, %lld of them in the last "
                "quarter: resident %lld KiB before, %lld KiB at the peak; the bystander's worst round trip %lld ms; "
                "log +%lld bytes\n",
                static_cast<long long>(sent.load()), FloodMs, static_cast<long long>(sentLate.load()),
                static_cast<long long>(before), static_cast<long long>(watch.PeakKiB),
                static_cast<long long>(watch.WorstRoundTripMs), static_cast<long long>(LogBytes() - logBefore));
    std::fflush(stdout);
    EXPECT_EQ(sentLate, 0) << "the server went on reading";
    EXPECT_EQ(watch.Unanswered, 0);
    EXPECT_LT(watch.PeakKiB, ResidentBoundKiB);
    EXPECT_LT(watch.WorstRoundTripMs, RoundTripBoundMs);
    EXPECT_LE(LogBytes() - logBefore, LogBoundBytes);
}

// A client that stops reading while its replies wait is closed once they
// have not moved for the time given (--send-timeout), whatever it sends.
TEST_F(ServerFloods, AClientWhoseRepliesDoNotMoveIsClosed)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--send-timeout"),
           QStringLiteral("2")});
    Register(QStringLiteral("mute"), QStringLiteral("pw"));
    auto mute = LoggedIn("127.0.0.2", QStringLiteral("mute"));
    // Far more replies than the buffers on the way hold.
    QByteArray queue = ActivePacket().repeated(200000);
    QElapsedTimer clock;
    clock.start();
    while (!queue.isEmpty() && mute->StillOpen() && clock.elapsed() < TestSupport::PatienceMs) {
        mute->SendSome(queue);
        Pause(5);
    }
    while (mute->StillOpen() && clock.elapsed() < TestSupport::PatienceMs)
        Pause(50);
    std::printf("[ figures  ] closed %lld ms after the client began to send, %lld bytes unsent\n",
                static_cast<long long>(clock.elapsed()), static_cast<long long>(queue.size()));
    std::fflush(stdout);
    EXPECT_FALSE(mute->StillOpen());
    EXPECT_LT(clock.elapsed(), 30000);
}

// Failed logins for made-up names, 20 from each new address (within every
// allowance, so none waits): 60,000 of them from 3,000 addresses against
// throttles that count for 1,000 keys each (--throttle-keys). Once the
// throttles hold as many keys as they may, the server's memory no longer
// grows with the logins, and the log stays small.
TEST_F(ServerFloods, FailedLoginsFromNewAddressesTakeBoundedMemory)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--throttle-keys"),
           QStringLiteral("1000")});
    const qint64 before = ResidentKiB(FServer->Pid()), logBefore = LogBytes();
    constexpr int PerAddress = 20, AtOnce = 64;
    struct TGuesser {
        std::unique_ptr<TRawSocket> Socket;
        int Answered = 0;
    };
    // Each login's name is made up of nine digits, written into one packet.
    const QByteArray loginTemplate = LoginPacket(QStringLiteral("made-up 000000000"), QStringLiteral("x"));
    const qsizetype nameAt = loginTemplate.indexOf("000000000");
    int failures = 0, other = 0;
    qint64 peak = 0;
    // Sends the logins of the addresses numbered AFrom to ATo, AtOnce at a
    // time; answers the resident memory then.
    const auto flood = [&](int AFrom, int ATo) {
        std::vector<TGuesser> open(AtOnce);
        int next = AFrom, done = AFrom;
        QElapsedTimer clock;
        clock.start();
        while (done < ATo && clock.elapsed() < TestSupport::PatienceMs) {
            bool idle = true;
            for (TGuesser& g : open) {
                if (!g.Socket) {
                    if (next >= ATo)
                        continue;
                    const int index = next++;
                    g.Socket = std::make_unique<TRawSocket>(LoopbackAddress(index).c_str(), FServer->Port());
                    QByteArray logins(1, 2);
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
                const bool live = g.Socket->ReadAvailable();
                for (int code; (code = g.Socket->TakeReply()) >= 0; ++g.Answered) {
                    failures += code == 7;
                    other += code != 7;
                    idle = false;
                }
                if (g.Answered >= PerAddress || !live) {
                    other += PerAddress - g.Answered;
                    g.Socket.reset();
                    ++done;
                }
            }
            if (idle)
                Pause(1);
        }
        const qint64 resident = ResidentKiB(FServer->Pid());
        peak = std::max(peak, resident);
        return resident;
    };
    QElapsedTimer clock;
    clock.start();
    const qint64 full = flood(0, 1000);
    const qint64 after = flood(1000, 3000);
    std::printf("[ figures  ] %d failed logins in %lld ms: resident %lld KiB before, %lld KiB after the first "
                "20,000, %lld KiB after the rest; log +%lld bytes\n",
                failures, static_cast<long long>(clock.elapsed()), static_cast<long long>(before),
                static_cast<long long>(full), static_cast<long long>(after),
                static_cast<long long>(LogBytes() - logBefore));
    std::fflush(stdout);
    EXPECT_EQ(failures, 3000 * PerAddress);
    EXPECT_EQ(other, 0);
    EXPECT_LT(after - full, SteadyGrowthKiB) << "grew with the logins";
    EXPECT_LT(peak, ResidentBoundKiB);
    EXPECT_LE(LogBytes() - logBefore, LogBoundBytes);
}

// One address sends "Register" after "Register" on four connections: the
// hour's five accounts are made, every other one is refused at once, an
// answer at the flood's end costs the server no more work than one at its
// start, the answers a second do not fall while the client waits for them,
// and another client's round trip stays short.
TEST_F(ServerFloods, ARegisterFloodDoesNotSlowTheServer)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    Register(QStringLiteral("bystander"), QStringLiteral("pw"));
    auto bystander = LoggedIn("127.0.0.3", QStringLiteral("bystander"));
    const qint64 logBefore = LogBytes();
    std::vector<std::unique_ptr<TRawSocket>> flooders;
    int name = 0;
    const QString digest = Digest(QStringLiteral("x"));
    const auto registration = [&] {
        return RequestPacket({QStringLiteral("UserName=flood%1").arg(++name), QStringLiteral("Password=") + digest,
                              QStringLiteral("Command=Register")});
    };
    for (int c = 0; c < 4; ++c) {
        flooders.push_back(Connect("127.0.0.2", 1));
        for (int i = 0; i < 64; ++i)
            flooders.back()->Send(registration());
    }
    std::atomic<qint64> answers{0}, waitedUs{0};
    std::atomic<int> made{0};
    TFlood flood([&] {
        bool any = false;
        for (auto& f : flooders) {
            f->ReadAvailable();
            QByteArray more;
            for (int code; (code = f->TakeReply()) >= 0;) {
                made += code == 0;
                ++answers;
                more += registration();
                any = true;
            }
            f->Send(more);
        }
        if (!any) {
            // Nothing to read: the client waits for the server.
            QElapsedTimer wait;
            wait.start();
            Pause(1);
            waitedUs += wait.nsecsElapsed() / 1000;
        }
    });
    // The answers so far and the server's processor time, as time passes.
    struct TSample {
        qint64 At, Answers, ProcessorMs, ClientUs, WaitedUs;
    };
    std::vector<TSample> samples;
    const TWatch watch = Watch(*bystander, FloodMs, [&](qint64 at) {
        samples.push_back({at, answers.load(), ProcessorMs(FServer->Pid()), flood.ProcessorUs(), waitedUs.load()});
    });
    flood.Stop();
    // The best answers a second, the least processor time per answer (the
    // server's, and the test client's own) and the least share of the time
    // the client waited for answers, of the half seconds between two
    // moments: a busy machine slows some of them, not all.
    struct TBest {
        double Rate = 0, Cost = 1e9, ClientCost = 1e9, Waiting = 1;
    };
    const auto best = [&](qint64 from, qint64 to) {
        TBest b;
        for (size_t i = 0; i < samples.size(); ++i) {
            size_t j = i;
            while (j < samples.size() && samples[j].At - samples[i].At < 500)
                ++j;
            if (samples[i].At < from || j >= samples.size() || samples[j].At > to)
                continue;
            const double ms = double(samples[j].At - samples[i].At), n = double(samples[j].Answers - samples[i].Answers);
            b.Rate = std::max(b.Rate, n * 1000 / ms);
            b.Waiting = std::min(b.Waiting, double(samples[j].WaitedUs - samples[i].WaitedUs) / (ms * 1000));
            if (n > 0) {
                b.Cost = std::min(b.Cost, double(samples[j].ProcessorMs - samples[i].ProcessorMs) * 1000 / n);
                b.ClientCost = std::min(b.ClientCost, double(samples[j].ClientUs - samples[i].ClientUs) / n);
            }
        }
        return b;
    };
    const TBest early = best(500, 3000), late = best(FloodMs - 3000, FloodMs);
    std::printf("[ figures  ] a Register flood: at best %.0f answers a second in its first 3 s (%.1f us of the "
                "server's processor each, %.1f us of the test client's; the client waiting for answers %.0f%% of "
                "the time), %.0f in its last 3 s (%.1f us, %.1f us; %.0f%%); the bystander's worst round trip %lld "
                "ms; log +%lld bytes\n",
                early.Rate, early.Cost, early.ClientCost, early.Waiting * 100, late.Rate, late.Cost, late.ClientCost,
                late.Waiting * 100,
                static_cast<long long>(watch.WorstRoundTripMs),
                static_cast<long long>(LogBytes() - logBefore));
    std::fflush(stdout);
    EXPECT_EQ(made, 5);
    EXPECT_GT(early.Rate, 0);
    // The server's processor per answer grows neither on its own nor
    // against the client's: the client does the same work for every
    // answer, so a machine slowed by other work, or by the sanitizer's
    // memory filling, raises both alike; a cost the server gathers with
    // the flood raises its own.
    EXPECT_TRUE(late.Cost < early.Cost * 1.5 || late.Cost / late.ClientCost < early.Cost / early.ClientCost * 1.5)
        << "an answer costs more as the flood goes on";
    // Fewer answers a second count against the server where the client
    // waited for them: a client slowed itself, or starved of the
    // processor, finds its answers waiting when it looks.
    EXPECT_TRUE(late.Rate > early.Rate / 1.5 || late.Waiting < 0.5) << "answers a second fell";
    EXPECT_EQ(watch.Unanswered, 0);
    EXPECT_LT(watch.WorstRoundTripMs, RoundTripBoundMs);
    EXPECT_LE(LogBytes() - logBefore, LogBoundBytes);
}

// With the server full of connections that never log in, every new one
// closes the oldest of them; a registration's connection, answered the
// moment its account is made, is then the oldest. Registrations from
// networks of their own, one after the other beside that flood: every
// account made is told to the client that asked for it (before, about one
// in twelve was answered with the connection's end, its reply dropped
// with it, and the retry found the name taken). The flood runs
// DAYMARK_IDLE_FLOOD_SECONDS (10 by default) while the server's memory, its
// log and another client's round trip are watched.
TEST_F(ServerFloods, ARegistrationBesideAFloodOfIdleConnectionsIsToldOfItsAccount)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--max-connections"),
           QStringLiteral("64"), QStringLiteral("--max-per-address"), QStringLiteral("16")});
    Register(QStringLiteral("bystander"), QStringLiteral("pw"));
    auto bystander = LoggedIn("127.0.0.3", QStringLiteral("bystander"));
    const qint64 logBefore = LogBytes();
    const int floodMs = qEnvironmentVariableIntValue("DAYMARK_IDLE_FLOOD_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("DAYMARK_IDLE_FLOOD_SECONDS") * 1000
                            : FloodMs;
    // Idle connections from 100 addresses, as fast as the server closes
    // the oldest of them to take them: 16 more than it holds at a time.
    std::atomic<qint64> idle{0};
    std::deque<std::unique_ptr<TRawSocket>> open;
    int next = 0;
    TFlood flood([&] {
        // The server closes the oldest: the first closed one is near the
        // front.
        if (open.size() >= 64 + 16) {
            const auto closed = std::find_if(open.begin(), open.end(),
                                             [](const std::unique_ptr<TRawSocket>& socket) { return !socket->StillOpen(); });
            if (closed == open.end())
                return Pause(1);
            open.erase(closed);
        }
        const std::string from = "127.3.0." + std::to_string(next++ % 100 + 1);
        auto socket = std::make_unique<TRawSocket>(from.c_str(), FServer->Port());
        if (!socket->Connected())
            return Pause(1);
        socket->Send(QByteArray(1, char(2)));
        ++idle;
        open.push_back(std::move(socket));
    });
    // Registrations, each from an address and network of its own, one
    // every 5 ms or so.
    struct TAsked {
        QString Name;
        int Code = -1; // -1: the connection ended without a reply
    };
    std::vector<TAsked> asked;
    std::atomic<bool> stop{false};
    std::thread registrations([&] {
        for (int i = 0; !stop; ++i) {
            TAsked a{QStringLiteral("newcomer%1").arg(i, 4, 10, QLatin1Char('0'))};
            const std::string from = "127.5." + std::to_string(i % 250) + "." + std::to_string(i / 250 + 1);
            TRawSocket socket(from.c_str(), FServer->Port());
            if (socket.Connected()) {
                socket.Send(QByteArray(1, char(1)));
                socket.Send(RegisterPacket(a.Name, QStringLiteral("pw")));
                a.Code = socket.ReadReply(TestSupport::PatienceMs);
            }
            asked.push_back(a);
            Pause(5);
        }
    });
    const TWatch watch = Watch(*bystander, floodMs);
    stop = true;
    registrations.join();
    flood.Stop();
    const qint64 logGrowth = LogBytes() - logBefore;

    const QByteArray accounts = Admin({QStringLiteral("user"), QStringLiteral("list")});
    int made = 0, told = 0, untold = 0;
    QStringList lost;
    for (const TAsked& a : asked) {
        const bool exists = accounts.contains(a.Name.toUtf8() + '\t');
        made += exists;
        told += exists && a.Code == 0;
        if (exists && a.Code != 0) {
            ++untold;
            lost << QStringLiteral("%1 (%2)").arg(a.Name).arg(a.Code);
        }
    }
    std::printf("[ figures  ] %d registrations beside %lld idle connections in %d s: %d accounts made, %d told, %d "
                "untold; the server's peak memory %lld MiB; the bystander's worst round trip %lld ms; log +%lld bytes "
                "(%lld bytes a minute)\n",
                int(asked.size()), static_cast<long long>(idle.load()), floodMs / 1000, made, told, untold,
                static_cast<long long>(watch.PeakKiB / 1024), static_cast<long long>(watch.WorstRoundTripMs),
                static_cast<long long>(logGrowth), static_cast<long long>(logGrowth * 60000 / floodMs));
    std::fflush(stdout);
    EXPECT_EQ(untold, 0) << lost.join(QStringLiteral(", ")).toStdString();
    EXPECT_GT(made, 20) << "the registrations got through";
    EXPECT_GT(idle.load(), 1000) << "the flood ran";
    EXPECT_EQ(watch.Unanswered, 0);
    EXPECT_LT(watch.WorstRoundTripMs, AcceptFloodRoundTripBoundMs);
    EXPECT_LT(watch.PeakKiB, ResidentBoundKiB);
    EXPECT_LE(logGrowth, LogBoundBytes * ((floodMs + 59999) / 60000)) << "at most the flood's bound a minute";
}

// One client asks "Active" as fast as it is answered, reading every reply:
// a line per reply would fill the disk; what it repeats is counted
// instead, and the log stays small.
TEST_F(ServerFloods, ARequestFloodWritesLittleToTheLog)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    auto client = Connect("127.0.0.2");
    const qint64 logBefore = LogBytes();
    const QByteArray burst = ActivePacket().repeated(256);
    qint64 answers = 0;
    QElapsedTimer clock;
    clock.start();
    // A line per reply shows within seconds.
    constexpr int RequestFloodMs = 3000;
    while (clock.elapsed() < RequestFloodMs) {
        client->Send(burst);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(client->ReadReply(TestSupport::PatienceMs), 0);
        answers += 256;
    }
    const QByteArray log = FServer->Log();
    std::printf("[ figures  ] %lld answers in %d ms; log +%lld bytes\n", static_cast<long long>(answers), RequestFloodMs,
                static_cast<long long>(LogBytes() - logBefore));
    std::fflush(stdout);
    EXPECT_LE(LogBytes() - logBefore, LogBoundBytes);
    EXPECT_TRUE(log.contains("command=Active code=0")) << "the first is written";
}

} // namespace
