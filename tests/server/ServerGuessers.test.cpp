// The real server against clients that guess passwords (from one address
// or spread over hundreds), register in bursts, never log in, or belong to
// an account the operator disables: each from its own loopback addresses
// (127.0.0.x, 127.1.x.y), at most 64 connections at a time.
#include "ServerTestSupport.h"

#include "CloudServerProcess.h"
#include "TestSupport.h"
#include "sync/ClientSocket.h"
#include "sync/ProtocolDefine.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <thread>

using namespace ServerTest;

namespace {

class ServerGuessers : public TServerProcessTest {};

void Pause(int AMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(AMs));
}

// Wrong logins from two addresses against eight accounts, all sent at once,
// while a bystander on a third address asks "Active" as soon as the server
// answers the first of them. Passwords are hashed at a sixth of the
// real cost (20,000 iterations, so that the sanitized build stays within
// its time) on the server's hash threads: the bystander is answered while
// logins still wait for their hashes. The latencies go to the output. Each
// round comes from addresses of its own, so that no failure of an earlier
// round throttles it.
TEST_F(ServerGuessers, WrongLoginsDoNotHoldUpAnotherClient)
{
    Start({QStringLiteral("--accounts-per-address"), QStringLiteral("100"), QStringLiteral("--hash-iterations"),
           QStringLiteral("20000")});
    for (int i = 0; i < 8; ++i)
        Register(QStringLiteral("victim%1").arg(i), QStringLiteral("right"));
    const struct {
        int Logins;
        const char* From[2];
        const char* Bystander;
    } rounds[] = {{32, {"127.0.0.2", "127.0.0.3"}, "127.0.0.4"}, {64, {"127.0.0.5", "127.0.0.6"}, "127.0.0.7"}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.Logins);
        // 16 connections, 8 per address, each with its share of the logins.
        std::vector<std::unique_ptr<TRawSocket>> guessers;
        for (int c = 0; c < 16; ++c)
            guessers.push_back(Connect(round.From[c % 2]));
        auto bystander = Connect(round.Bystander);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < round.Logins; ++i)
            guessers[size_t(i % 16)]->Send(
                LoginPacket(QStringLiteral("victim%1").arg(i % 8), QStringLiteral("wrong %1").arg(i)));
        // The server is at work once one of them is answered.
        int answered = 0;
        while (answered == 0 && clock.elapsed() < TestSupport::PatienceMs)
            for (auto& g : guessers)
                while (g->ReadReply(5) >= 0)
                    ++answered;
        ASSERT_GT(answered, 0) << FServer->Log().right(2000).toStdString();
        QElapsedTimer active;
        active.start();
        bystander->Send(ActivePacket());
        EXPECT_EQ(bystander->ReadReply(TestSupport::PatienceMs), 0);
        const qint64 latency = active.elapsed();
        for (auto& g : guessers)
            while (g->ReadReply(0) >= 0)
                ++answered;
        std::printf("[ figures  ] %d wrong logins: Active answered in %lld ms; %d logins answered by then, "
                    "%lld ms after they were sent\n",
                    round.Logins, static_cast<long long>(latency), answered, static_cast<long long>(clock.elapsed()));
        std::fflush(stdout);
        if (round.Logins == 64)
            continue; // beyond 20 failures an address is throttled: answers come late, on purpose
        EXPECT_LT(answered, round.Logins) << "the bystander waited for every hash";
        // Every login is answered in the end, each a failure.
        while (answered < round.Logins && clock.elapsed() < TestSupport::PatienceMs)
            for (auto& g : guessers)
                for (int code; (code = g->ReadReply(5)) >= 0; ++answered)
                    EXPECT_EQ(code, 7);
        EXPECT_EQ(answered, round.Logins);
    }
}

// Sixteen "Register" at once from one address, none waiting for its answer:
// the hour's five accounts are made, the other eleven are refused at once
// as too frequent and make nothing. Name checks before them were no
// registrations.
TEST_F(ServerGuessers, RegistrationsAtOnceFromOneAddressMakeTheHoursAccountsOnly)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    std::vector<std::unique_ptr<TRawSocket>> sockets;
    for (int i = 0; i < 16; ++i)
        sockets.push_back(Connect("127.0.0.2", 1));
    for (int i = 0; i < 10; ++i) {
        sockets[0]->Send(RequestPacket({QStringLiteral("UserName=free%1").arg(i), QStringLiteral("Command=CheckUserName")}));
        ASSERT_EQ(sockets[0]->ReadReply(TestSupport::PatienceMs), 0);
    }
    for (int i = 0; i < 16; ++i)
        sockets[size_t(i)]->Send(RequestPacket({QStringLiteral("UserName=burst%1").arg(i),
                                                QStringLiteral("Password=") + Digest(QStringLiteral("x")),
                                                QStringLiteral("Command=Register")}));
    std::map<int, int> codes;
    for (auto& s : sockets)
        ++codes[s->ReadReply(TestSupport::PatienceMs)];
    EXPECT_EQ(codes[0], 5);
    EXPECT_EQ(codes[ProtocolError::RegistrationTooFrequent], 11);
    EXPECT_EQ(codes.size(), 2u);
    const QByteArray list = Admin({QStringLiteral("user"), QStringLiteral("list")});
    EXPECT_EQ(list.count('\n'), 5) << list.toStdString();
    // Another address may register.
    Register(QStringLiteral("elsewhere"), QStringLiteral("x"));
}

// Registrations from a few networks: 80 from 80 addresses of one IPv4
// /24, 80 through the tunnel from 80 /64s of one IPv6 /48, and 80 from
// another /24, each address within its own allowance. Each network makes
// its 20 accounts of the hour, whatever the others made; the rest are
// refused at once with 13. Nothing of theirs holds anyone else back:
// newcomers from ten other networks, IPv4 and IPv6, each register.
TEST_F(ServerGuessers, RegistrationsFromAFewNetworksLeaveTheHoursAccountsToOthers)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--proxy-from"),
           QStringLiteral("127.0.0.9")});
    int name = 0;
    // A "Register" on a connection of its own from AFrom (through the
    // tunnel with AHeader); its code.
    const auto registration = [&](const std::string& AFrom, const QByteArray& AHeader) {
        TRawSocket socket(AFrom.c_str(), FServer->Port());
        socket.Send(AHeader + QByteArray(1, 1) + RegisterPacket(QStringLiteral("n%1").arg(++name), QStringLiteral("x")));
        return socket.ReadReply(TestSupport::PatienceMs);
    };
    const struct {
        const char* Network;
        std::function<int(int)> Register;
        int Made;
    } networks[] = {
        {"127.1.0.0/24", [&](int i) { return registration(LoopbackAddress(i), {}); }, 20},
        {"2001:db8:1::/48",
         [&](int i) {
             return registration("127.0.0.9", ProxyHeader(QStringLiteral("2001:db8:1:%1::1").arg(i + 1, 0, 16), i % 2 == 1));
         },
         20},
        {"127.3.0.0/24", [&](int i) { return registration("127.3.0." + std::to_string(i + 1), {}); }, 20},
    };
    for (const auto& network : networks) {
        SCOPED_TRACE(network.Network);
        std::map<int, int> codes;
        for (int i = 0; i < 80; ++i)
            ++codes[network.Register(i)];
        EXPECT_EQ(codes[0], network.Made) << FServer->Log().right(2000).toStdString();
        EXPECT_EQ(codes[ProtocolError::RegistrationTooFrequent], 80 - network.Made);
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(registration("127.2." + std::to_string(i) + ".1", {}), 0) << "another IPv4 network " << i;
        EXPECT_EQ(registration("127.0.0.9", ProxyHeader(QStringLiteral("2001:db8:%1::1").arg(i + 2, 0, 16), true)), 0)
            << "another IPv6 network " << i;
    }
}

// Connections that never log in: with the server full, a new client still
// gets in (the oldest stranger makes room), and every stranger is closed
// at the login deadline however often it asks "Active", while the client
// that logged in stays.
TEST_F(ServerGuessers, ConnectionsThatNeverLogInCannotHoldTheServer)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--max-connections"),
           QStringLiteral("32"), QStringLiteral("--max-per-address"), QStringLiteral("8"),
           QStringLiteral("--login-timeout"), QStringLiteral("3")});
    Register(QStringLiteral("honest"), QStringLiteral("pw"));
    std::vector<std::unique_ptr<TRawSocket>> strangers;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        for (int i = 0; i < 8; ++i) {
            strangers.push_back(Connect(from));
            strangers.back()->Send(ActivePacket());
            ASSERT_EQ(strangers.back()->ReadReply(TestSupport::PatienceMs), 0);
        }
    // The server is full of strangers; an honest client comes.
    auto honest = Connect("127.0.0.6");
    honest->Send(LoginPacket(QStringLiteral("honest"), QStringLiteral("pw")));
    EXPECT_EQ(honest->ReadReply(TestSupport::PatienceMs), 0) << FServer->Log().right(2000).toStdString();
    EXPECT_TRUE(strangers.front()->ClosedWithin(TestSupport::PatienceMs)) << "the oldest stranger made room";
    // The rest keep asking, and are closed all the same.
    QElapsedTimer clock;
    clock.start();
    int open = int(strangers.size()) - 1;
    std::vector<bool> closed(strangers.size(), false);
    closed[0] = true;
    while (open > 0 && clock.elapsed() < TestSupport::PatienceMs) {
        for (size_t i = 1; i < strangers.size(); ++i) {
            if (closed[i])
                continue;
            strangers[i]->Send(ActivePacket());
            if (strangers[i]->ClosedWithin(10)) {
                closed[i] = true;
                --open;
            }
        }
    }
    EXPECT_EQ(open, 0);
    honest->Send(ActivePacket());
    EXPECT_EQ(honest->ReadReply(TestSupport::PatienceMs), 0) << "the client that logged in stays";
}

// Five wrong passwords, then the right one: it waits out the throttle
// (about 2 s) and then logs in, the wait being no refusal.
TEST_F(ServerGuessers, TheRightPasswordLogsInAfterTheThrottlesWait)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    Register(QStringLiteral("alice"), QStringLiteral("right"));
    auto wrong = Connect("127.0.0.2");
    for (int i = 0; i < 5; ++i) {
        wrong->Send(LoginPacket(QStringLiteral("alice"), QStringLiteral("wrong %1").arg(i)));
        ASSERT_EQ(wrong->ReadReply(TestSupport::PatienceMs), 7);
    }
    auto right = Connect("127.0.0.2");
    QElapsedTimer clock;
    clock.start();
    right->Send(LoginPacket(QStringLiteral("alice"), QStringLiteral("right")));
    EXPECT_EQ(right->ReadReply(TestSupport::PatienceMs), 0) << FServer->Log().right(2000).toStdString();
    EXPECT_GE(clock.elapsed(), 1900) << "answered only after the throttle's wait";
}

// A guesser spread over 300 addresses, one wrong login each (within every
// allowance), keeps a server of 40 connections full of logins waiting for
// their hashes, on one hash thread. The right login, sent after the first
// 39, is answered (its hash has its turn among the addresses') and its
// connection stays, however many guessers come after it; the test holds
// at most 60 connections.
TEST_F(ServerGuessers, ASpreadGuesserDoesNotCostTheRightLoginItsConnection)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("20000"), QStringLiteral("--hash-threads"),
           QStringLiteral("1"), QStringLiteral("--max-connections"), QStringLiteral("40"),
           QStringLiteral("--max-per-address"), QStringLiteral("4")});
    Register(QStringLiteral("victim"), QStringLiteral("right"));
    const auto guess = [&](int i) {
        auto socket = Connect(LoopbackAddress(i).c_str());
        socket->Send(LoginPacket(QStringLiteral("victim"), QStringLiteral("guess %1").arg(i)));
        return socket;
    };
    std::vector<std::unique_ptr<TRawSocket>> first;
    int sent = 0;
    for (; sent < 39; ++sent)
        first.push_back(guess(sent));
    auto right = Connect("127.0.0.2");
    QElapsedTimer clock;
    clock.start();
    right->Send(LoginPacket(QStringLiteral("victim"), QStringLiteral("right")));
    std::deque<std::unique_ptr<TRawSocket>> more;
    for (; sent < 300; ++sent) {
        more.push_back(guess(sent));
        if (more.size() > 20)
            more.pop_front();
    }
    EXPECT_EQ(right->ReadReply(TestSupport::PatienceMs), 0) << FServer->Log().right(3000).toStdString();
    std::printf("[ figures  ] the right login answered %lld ms after it was sent, behind 299 guesses\n",
                static_cast<long long>(clock.elapsed()));
    right->Send(ActivePacket());
    EXPECT_EQ(right->ReadReply(TestSupport::PatienceMs), 0) << "its connection stayed";
}

// The server's resident memory stays below this; the address sanitizer's
// shadow memory and quarantine take about as much again.
#if defined(DAYMARK_SANITIZED)
constexpr qint64 GuessResidentBoundKiB = 400 * 1024;
#else
constexpr qint64 GuessResidentBoundKiB = 200 * 1024;
#endif

// 200 addresses guess the owner's password side by side, each on a
// connection of its own with up to two wrong logins on the way and a new
// one every 200 ms at most (1,000 a second in all): 80
// connect from loopback addresses of their own, 60 come through a tunnel
// with IPv4 addresses and 60 through it with addresses of one IPv6 /64
// (PROXY headers of both versions); a closed one comes back after a second
// (the /64's beyond its 16 connections are refused again and again).
// For 6 s (DAYMARK_GUESS_MS; by hand for minutes): no more than the name's
// 50 checks from addresses unknown to it are made in all; beyond them every
// such login is answered at once and unchecked, the owner's own from a new
// address (direct or through the tunnel, each of a network the guessers
// are not in, so that it keeps its place) within a second, with the
// minutes to wait that the program shows; the owner from the address that
// logged in before, and from the one that registered the name, logs in
// within a second. Another client's round trip, the server's memory and
// its log stay small meanwhile. The figures go to the output.
TEST_F(ServerGuessers, GuessesOfOneNameFromEveryKindOfAddressAreBounded)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--proxy-from"),
           QStringLiteral("127.0.0.9")});
    Register(QStringLiteral("owner"), QStringLiteral("right"));   // from 127.0.0.1
    Register(QStringLiteral("bystander"), QStringLiteral("pw"));
    const auto logIn = [&](const char* AFrom, const QByteArray& AHeader, const QString& AName,
                           const QString& APassword, qint64* AMs = nullptr) {
        QElapsedTimer clock;
        clock.start();
        auto socket = std::make_unique<TRawSocket>(AFrom, FServer->Port());
        socket->Send(AHeader + QByteArray(1, 2) + LoginPacket(AName, APassword));
        const int code = socket->ReadReply(TestSupport::PatienceMs);
        if (AMs)
            *AMs = clock.elapsed();
        return std::make_pair(code, std::move(socket));
    };
    ASSERT_EQ(logIn("127.0.0.2", {}, QStringLiteral("owner"), QStringLiteral("right")).first, 0);
    auto bystander = logIn("127.0.0.3", {}, QStringLiteral("bystander"), QStringLiteral("pw")).second;
    const qint64 logBefore = LogBytes();
    const int guessMs = qEnvironmentVariableIsSet("DAYMARK_GUESS_MS") ? qEnvironmentVariableIntValue("DAYMARK_GUESS_MS")
                                                                      : 6000;
    struct TGuesser {
        std::string Connect;   // the address the connection comes from
        QByteArray Header;     // the tunnel's header naming the guesser's address
        std::unique_ptr<TRawSocket> Socket;
        qint64 ClosedAt = -1000, SentAt = 0;
        int OnTheWay = 0;
    };
    std::vector<TGuesser> guessers;
    for (int i = 0; i < 80; ++i)
        guessers.push_back({LoopbackAddress(i), {}, nullptr});
    for (int i = 0; i < 60; ++i)
        guessers.push_back({"127.0.0.9", ProxyHeader(QStringLiteral("127.4.0.%1").arg(i + 1), i % 2 == 1), nullptr});
    for (int i = 0; i < 60; ++i)
        guessers.push_back(
            {"127.0.0.9", ProxyHeader(QStringLiteral("2001:db8:1:2::%1").arg(i + 1, 0, 16), i % 2 == 1), nullptr});
    std::atomic<bool> stop{false};
    std::atomic<int> checked{0}, held{0}, other{0}, connects{0};
    QElapsedTimer flooding;
    flooding.start();
    std::thread flood([&] {
        int guess = 0;
        const auto wrong = [&] { return LoginPacket(QStringLiteral("owner"), QStringLiteral("wrong %1").arg(++guess)); };
        while (!stop) {
            for (TGuesser& g : guessers) {
                const qint64 now = flooding.elapsed();
                if (!g.Socket) {
                    if (now - g.ClosedAt < 1000)
                        continue;
                    g.Socket = std::make_unique<TRawSocket>(g.Connect.c_str(), FServer->Port());
                    g.Socket->Send(g.Header + QByteArray(1, 2) + wrong() + wrong());
                    g.OnTheWay = 2;
                    g.SentAt = now;
                    ++connects;
                    continue;
                }
                const bool live = g.Socket->ReadAvailable();
                for (int code; (code = g.Socket->TakeReply()) >= 0; --g.OnTheWay)
                    (code == 7 ? checked : code == ProtocolError::TooManyLoginFailures ? held : other)++;
                if (g.OnTheWay < 2 && now - g.SentAt >= 200) {
                    g.Socket->Send(wrong());
                    ++g.OnTheWay;
                    g.SentAt = now;
                }
                if (!live) {
                    g.Socket.reset();
                    g.ClosedAt = now;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Once the name is held, the owner tries every half second: from the
    // two addresses known to the name, and from a new one.
    while (held == 0 && flooding.elapsed() < guessMs)
        Pause(20);
    qint64 knownWorstMs = 0, newWorstMs = 0, worstRoundTripMs = 0, peakKiB = 0;
    int tries = 0, refused = 0;
    QString shown;
    while (flooding.elapsed() < guessMs) {
        for (const char* known : {"127.0.0.2", "127.0.0.1"}) {
            qint64 ms = 0;
            EXPECT_EQ(logIn(known, {}, QStringLiteral("owner"), QStringLiteral("right"), &ms).first, 0) << known;
            knownWorstMs = std::max(knownWorstMs, ms);
        }
        // A new address of its own, or a new IPv6 /64 through the tunnel.
        const std::string direct = "127.5.0.1";
        const QByteArray header = ProxyHeader(QStringLiteral("2001:db8:9:1::1"), tries % 4 == 1);
        qint64 ms = 0;
        auto [code, socket] = tries % 2 == 0 ? logIn(direct.c_str(), {}, QStringLiteral("owner"), QStringLiteral("right"), &ms)
                                             : logIn("127.0.0.9", header, QStringLiteral("owner"), QStringLiteral("right"), &ms);
        newWorstMs = std::max(newWorstMs, ms);
        refused += code == ProtocolError::TooManyLoginFailures;
        TIncomingDataParser reply;
        reply.DecodeCommandText(socket->LastReply);
        shown = TClientBaseSocket::ReplyErrorText(std::uint32_t(code), reply, false);
        ++tries;
        QElapsedTimer trip;
        trip.start();
        bystander->Send(ActivePacket());
        EXPECT_EQ(bystander->ReadReply(TestSupport::PatienceMs), 0);
        worstRoundTripMs = std::max(worstRoundTripMs, trip.elapsed());
        peakKiB = std::max(peakKiB, ResidentKiB(FServer->Pid()));
        Pause(500);
    }
    stop = true;
    flood.join();
    std::printf("[ figures  ] %d ms of guessing from 200 addresses: %d guesses checked, %d held, %d other answers, "
                "%d connections made; the owner logged in within %lld ms from known addresses, was held within %lld ms "
                "from new ones (%d of %d tries, shown as %s); another client's worst round trip %lld ms; resident %lld "
                "KiB at the peak; log +%lld bytes\n",
                guessMs, checked.load(), held.load(), other.load(), connects.load(),
                static_cast<long long>(knownWorstMs), static_cast<long long>(newWorstMs), refused, tries,
                shown.toStdString().c_str(), static_cast<long long>(worstRoundTripMs), static_cast<long long>(peakKiB),
                static_cast<long long>(LogBytes() - logBefore));
    std::fflush(stdout);
    EXPECT_LE(checked, 50) << FServer->Log().right(3000).toStdString();
    EXPECT_GT(held, 0);
    EXPECT_GT(tries, 0);
    EXPECT_EQ(refused, tries) << "the owner from a new address is held as a guesser is";
    // The name's first checks came in the window's first slice (the
    // server's first 30 s): within its first minute they leave it in 10.
    if (guessMs <= 30000)
        EXPECT_EQ(shown, QStringLiteral("登录失败次数过多，请10分钟后再试"));
    else
        EXPECT_TRUE(shown.startsWith(QStringLiteral("登录失败次数过多，请"))) << shown.toStdString();
    EXPECT_LT(knownWorstMs, 1000);
    EXPECT_LT(newWorstMs, 1000);
    EXPECT_LT(worstRoundTripMs, 500);
    EXPECT_LT(peakKiB, GuessResidentBoundKiB);
    EXPECT_LE(LogBytes() - logBefore, 300 * 1024);
}

// A login on a connection of its own from AFrom; its code, and the
// "RetryAfter" of a held one in ARetryAfter.
int LoginFrom(int APort, const std::string& AFrom, const QString& AName, const QString& APassword,
              int* ARetryAfter = nullptr)
{
    TRawSocket socket(AFrom.c_str(), APort);
    socket.Send(QByteArray(1, 2) + LoginPacket(AName, APassword));
    const int code = socket.ReadReply(TestSupport::PatienceMs);
    if (ARetryAfter) {
        TIncomingDataParser reply;
        reply.DecodeCommandText(socket.LastReply);
        *ARetryAfter = -1;
        reply.GetValue(QLatin1String(RetryAfterKey), *ARetryAfter);
    }
    return code;
}

// The addresses known to a name are kept in the server's data: after a
// restart, 55 guesses from new addresses use the name's 50 checks and are
// then held, while the owner logs in from the address it logged in from
// before the restart and from the one it registered from; a new address of
// the owner's is held as a guesser's is.
TEST_F(ServerGuessers, TheOwnersAddressesAreKnownAfterARestart)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    Register(QStringLiteral("owner"), QStringLiteral("right")); // from 127.0.0.1
    ASSERT_EQ(LoginFrom(FServer->Port(), "127.0.0.2", QStringLiteral("owner"), QStringLiteral("right")), 0);
    ASSERT_EQ(FServer->Stop(), 0);
    ASSERT_TRUE(FServer->Start()) << FServer->Log().right(2000).toStdString();
    std::map<int, int> codes;
    for (int i = 0; i < 55; ++i)
        ++codes[LoginFrom(FServer->Port(), LoopbackAddress(i), QStringLiteral("owner"), QStringLiteral("guess %1").arg(i))];
    EXPECT_EQ(codes[7], 50);
    EXPECT_EQ(codes[ProtocolError::TooManyLoginFailures], 5);
    for (const char* known : {"127.0.0.2", "127.0.0.1"})
        EXPECT_EQ(LoginFrom(FServer->Port(), known, QStringLiteral("owner"), QStringLiteral("right")), 0) << known;
    EXPECT_EQ(LoginFrom(FServer->Port(), "127.5.0.1", QStringLiteral("owner"), QStringLiteral("right")),
              ProtocolError::TooManyLoginFailures);
}

// A login for a name written in other letters than registered is refused
// before any hash: it is no check of the name. 60 for "ALICE" from new
// addresses are each refused as a wrong password, none held, and alice's
// own login from a new address is then checked and logs in.
TEST_F(ServerGuessers, LoginsForANameInOtherLettersAreNoChecksOfIt)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    Register(QStringLiteral("alice"), QStringLiteral("right"));
    std::map<int, int> codes;
    for (int i = 0; i < 60; ++i)
        ++codes[LoginFrom(FServer->Port(), LoopbackAddress(i), QStringLiteral("ALICE"), QStringLiteral("guess %1").arg(i))];
    EXPECT_EQ(codes[7], 60);
    EXPECT_EQ(LoginFrom(FServer->Port(), "127.5.0.1", QStringLiteral("alice"), QStringLiteral("right")), 0);
}

// A login held for its name keeps its place: with the name's 50 checks of
// the window (10 s here) used, the owner from a new address is held and
// told when to come back. From a second before that moment, guessers on
// 200 other addresses log in again as soon as they are answered, and take
// places as the window frees them, but not the owner's: back at its time,
// the owner is checked and logs in.
TEST_F(ServerGuessers, AHeldLoginBackAtItsTimeIsCheckedDuringATimedFlood)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--login-window"),
           QStringLiteral("10")});
    Register(QStringLiteral("owner"), QStringLiteral("right"));
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(LoginFrom(FServer->Port(), LoopbackAddress(i), QStringLiteral("owner"), QStringLiteral("guess %1").arg(i)),
                  7);
    int retryAfter = -1;
    ASSERT_EQ(LoginFrom(FServer->Port(), "127.5.0.1", QStringLiteral("owner"), QStringLiteral("right"), &retryAfter),
              ProtocolError::TooManyLoginFailures);
    QElapsedTimer held;
    held.start();
    ASSERT_GT(retryAfter, 0);
    ASSERT_LE(retryAfter, 10);
    std::atomic<bool> stop{false};
    std::atomic<int> checked{0}, refused{0};
    std::thread flood([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, retryAfter * 1000 - 1000)));
        std::vector<std::unique_ptr<TRawSocket>> guessers;
        for (int i = 0; i < 200; ++i) {
            guessers.push_back(std::make_unique<TRawSocket>(LoopbackAddress(100 + i).c_str(), FServer->Port()));
            guessers.back()->Send(QByteArray(1, 2) + LoginPacket(QStringLiteral("owner"), QStringLiteral("flood")));
        }
        while (!stop) {
            for (auto& g : guessers) {
                g->ReadAvailable();
                for (int code; (code = g->TakeReply()) >= 0;) {
                    (code == 7 ? checked : refused)++;
                    g->Send(LoginPacket(QStringLiteral("owner"), QStringLiteral("flood")));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(retryAfter * 1000 + 300 - held.elapsed()));
    const int code = LoginFrom(FServer->Port(), "127.5.0.1", QStringLiteral("owner"), QStringLiteral("right"));
    const qint64 back = held.elapsed();
    stop = true;
    flood.join();
    std::printf("[ figures  ] the owner held with RetryAfter %d, back after %lld ms: code %d; the flood's logins: %d "
                "checked, %d other answers\n",
                retryAfter, static_cast<long long>(back), code, checked.load(), refused.load());
    std::fflush(stdout);
    EXPECT_EQ(code, 0) << FServer->Log().right(3000).toStdString();
    EXPECT_GT(checked, 0) << "the flood took the places the window freed";
    EXPECT_GT(refused, 0);
}

// A "Register" on a connection of its own from AFrom; its code.
int RegisterFrom(int APort, const std::string& AFrom, const QString& AName, const QString& APassword)
{
    TRawSocket socket(AFrom.c_str(), APort);
    socket.Send(QByteArray(1, 1) + RegisterPacket(AName, APassword));
    return socket.ReadReply(TestSupport::PatienceMs);
}

// Sixty addresses of one /24 guess the owner's password, each logging in
// again at once when its login was checked and 20 ms after it was held, so
// that every place the window frees is theirs a moment later. One network
// holds few of a name's places: the owner from an address of another
// network is held with the seconds to wait, comes back then, and is
// checked and logs in within two windows (of 2 s here) of its first try,
// while the guessers' logins go on being checked as the window lets them.
TEST_F(ServerGuessers, OneNetworkQueuingAgainLeavesTheOwnerOfAnotherNetworkItsTurn)
{
    constexpr int WindowMs = 2000;
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--login-window"),
           QString::number(WindowMs / 1000)});
    Register(QStringLiteral("owner"), QStringLiteral("right")); // from 127.0.0.1
    std::atomic<bool> stop{false};
    std::atomic<int> checked{0}, held{0};
    std::thread flood([&] {
        struct TGuesser {
            std::unique_ptr<TRawSocket> Socket;
            QElapsedTimer HeldAt;
            bool Held = false;
        };
        std::vector<TGuesser> guessers(60);
        int guess = 0;
        const auto send = [&](TGuesser& AGuesser, int AIndex) {
            if (!AGuesser.Socket || !AGuesser.Socket->StillOpen()) {
                AGuesser.Socket = std::make_unique<TRawSocket>(LoopbackAddress(AIndex).c_str(), FServer->Port());
                AGuesser.Socket->Send(QByteArray(1, 2));
            }
            AGuesser.Socket->Send(LoginPacket(QStringLiteral("owner"), QStringLiteral("wrong %1").arg(++guess)));
            AGuesser.Held = false;
        };
        for (size_t i = 0; i < guessers.size(); ++i)
            send(guessers[i], int(i));
        while (!stop) {
            for (size_t i = 0; i < guessers.size(); ++i) {
                TGuesser& g = guessers[i];
                const bool live = g.Socket->ReadAvailable();
                for (int code; (code = g.Socket->TakeReply()) >= 0;) {
                    if (code == ProtocolError::TooManyLoginFailures) {
                        ++held;
                        g.Held = true;
                        g.HeldAt.start();
                    } else {
                        checked += code == 7;
                        send(g, int(i));
                    }
                }
                if (!live || (g.Held && g.HeldAt.elapsed() >= 20))
                    send(g, int(i));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The guessers have used the window's checks and queue for its places.
    QElapsedTimer clock;
    clock.start();
    while (held < 200 && clock.elapsed() < TestSupport::PatienceMs)
        Pause(10);
    // The owner comes back when told, or a window later when told no time.
    QElapsedTimer owner;
    owner.start();
    int code = -1;
    QStringList told;
    while (owner.elapsed() < 5 * WindowMs) {
        int retryAfter = -1;
        code = LoginFrom(FServer->Port(), "127.5.0.1", QStringLiteral("owner"), QStringLiteral("right"), &retryAfter);
        if (code != ProtocolError::TooManyLoginFailures)
            break;
        told << QString::number(retryAfter);
        Pause(retryAfter > 0 ? retryAfter * 1000 : WindowMs);
    }
    const qint64 ownerMs = owner.elapsed();
    const int checkedMeanwhile = checked;
    stop = true;
    flood.join();
    std::printf("[ figures  ] the owner on another network: code %d after %lld ms (windows of %d ms), told RetryAfter %s; "
                "the guessers' logins: %d checked, %d held\n",
                code, static_cast<long long>(ownerMs), WindowMs, qPrintable(told.join(QLatin1Char(','))),
                checkedMeanwhile, held.load());
    std::fflush(stdout);
    EXPECT_EQ(code, 0) << FServer->Log().right(3000).toStdString();
    EXPECT_LE(ownerMs, 2 * WindowMs);
    EXPECT_GT(checkedMeanwhile, 50) << "the guessers were checked as the windows went";
}

// The program's own login, held for a name that guessers hold: told the
// minutes to wait when the server keeps it a place, and, when it keeps none
// (the name's 50 places taken by logins of 13 networks, four each), that
// the login was not checked and that no time can be told yet, never a time
// that would not be its turn. The names were registered elsewhere, so the
// program's address is new to them.
TEST_F(ServerGuessers, TheProgramsHeldLoginSaysWhenItIsCheckedOrThatNoTimeIsKnown)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    const struct {
        const char* Name;
        int PlacesTaken;
        QString Shown;
    } cases[] = {
        {"kept", 0, QStringLiteral("登录失败次数过多，请10分钟后再试")},
        {"full", 52,
         QStringLiteral("此帐户在别处的登录尝试过多，本次登录未被检查，暂时无法告知何时可以再试；请稍后再试，"
                        "从近30天登录过的网络登录会优先检查")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QLatin1String(c.Name);
        ASSERT_EQ(RegisterFrom(FServer->Port(), "127.3.0.1", name, QStringLiteral("right")), 0);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(LoginFrom(FServer->Port(), LoopbackAddress(i), name, QStringLiteral("guess")), 7) << i;
        for (int i = 0; i < c.PlacesTaken; ++i) {
            const std::string from = "127.1." + std::to_string(10 + i / 4) + "." + std::to_string(i % 4 + 1);
            EXPECT_EQ(LoginFrom(FServer->Port(), from, name, QStringLiteral("guess")), ProtocolError::TooManyLoginFailures);
        }
        // The program's client as the Chinese interface sets it up.
        TClientSyncDownloadSocket program;
        program.SetErrorStringEn(false);
        program.Connect(FServer->Host(), FServer->Port());
        EXPECT_FALSE(program.DoCmdLoginMD5(name, Digest(QStringLiteral("right"))));
        EXPECT_EQ(program.ErrorCode(), std::uint32_t(ProtocolError::TooManyLoginFailures));
        EXPECT_EQ(program.ErrorString().toStdString(), c.Shown.toStdString());
    }
}

// Through the tunnel, clients of one IPv6 /64 count as one address: with 4
// connections an address, the fifth of the /64 is refused whatever its
// address, while another /64 gets in; the log names each client's own
// address.
TEST_F(ServerGuessers, AnIPv6SiteCountsAsOneAddress)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--proxy-from"),
           QStringLiteral("127.0.0.9"), QStringLiteral("--max-per-address"), QStringLiteral("4"),
           QStringLiteral("--max-connections"), QStringLiteral("40")});
    std::vector<std::unique_ptr<TRawSocket>> site;
    int answered = 0;
    for (int i = 0; i < 8; ++i) {
        site.push_back(std::make_unique<TRawSocket>("127.0.0.9", FServer->Port()));
        site.back()->Send(ProxyHeader(QStringLiteral("2001:db8:1:2::%1").arg(i + 1), i % 2 == 1) + QByteArray(1, 2)
                          + ActivePacket());
        answered += site.back()->ReadReply(TestSupport::PatienceMs) == 0;
    }
    EXPECT_EQ(answered, 4);
    TRawSocket elsewhere("127.0.0.9", FServer->Port());
    elsewhere.Send(ProxyHeader(QStringLiteral("2001:db8:1:3::1"), false) + QByteArray(1, 2) + ActivePacket());
    EXPECT_EQ(elsewhere.ReadReply(TestSupport::PatienceMs), 0);
    const QByteArray log = FServer->Log();
    EXPECT_TRUE(log.contains("2001:db8:1:2::1 user=\"\" command=Active code=0")) << log.right(2000).toStdString();
    EXPECT_TRUE(log.contains("2001:db8:1:2::5 user=\"\" command=refused: too many connections code=-1"))
        << log.right(2000).toStdString();
}

// "user disable" in another process closes the account's connections
// (within about half a second: the server looks twice a second); another
// account's connection stays. "user delete", which would remove the files
// the server holds, refuses while it runs and changes nothing: the
// account's connection stays too.
TEST_F(ServerGuessers, ADisabledAccountLosesItsConnectionsAndADeleteBesideTheServerChangesNothing)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    Register(QStringLiteral("alice"), QStringLiteral("a"));
    Register(QStringLiteral("bob"), QStringLiteral("b"));
    std::vector<std::unique_ptr<TRawSocket>> alice;
    for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
        alice.push_back(Connect(from));
        alice.back()->Send(LoginPacket(QStringLiteral("alice"), QStringLiteral("a")));
        ASSERT_EQ(alice.back()->ReadReply(TestSupport::PatienceMs), 0);
    }
    auto bob = Connect("127.0.0.4");
    bob->Send(LoginPacket(QStringLiteral("bob"), QStringLiteral("b")));
    ASSERT_EQ(bob->ReadReply(TestSupport::PatienceMs), 0);

    Admin({QStringLiteral("user"), QStringLiteral("disable"), QStringLiteral("alice")});
    QElapsedTimer clock;
    clock.start();
    for (auto& v : alice)
        EXPECT_TRUE(v->ClosedWithin(TestSupport::PatienceMs));
    std::printf("[ figures  ] user disable: the connections closed %lld ms after the command ended\n",
                static_cast<long long>(clock.elapsed()));
    bob->Send(ActivePacket());
    EXPECT_EQ(bob->ReadReply(TestSupport::PatienceMs), 0) << "another account's connection stays";
    auto again = Connect("127.0.0.5");
    again->Send(LoginPacket(QStringLiteral("alice"), QStringLiteral("a")));
    EXPECT_EQ(again->ReadReply(TestSupport::PatienceMs), 7);

    int code = -1;
    TestSupport::RunProcess(QStringLiteral(DAYMARK_SERVER_BIN),
                            {QStringLiteral("--data"), DataDir(), QStringLiteral("user"), QStringLiteral("delete"),
                             QStringLiteral("bob")},
                            {}, &code);
    EXPECT_EQ(code, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    bob->Send(ActivePacket());
    EXPECT_EQ(bob->ReadReply(TestSupport::PatienceMs), 0) << "bob's account stays, and his connection";
}

// One address never holds every connection: a command line that would let
// it is refused.
TEST(ServerOptionsLimits, PerAddressBelowTheTotal)
{
    int code = -1;
    QByteArray err;
    QTemporaryDir dir;
    TestSupport::RunProcess(QStringLiteral(DAYMARK_SERVER_BIN),
                            {QStringLiteral("--data"), dir.path(), QStringLiteral("--max-connections"), QStringLiteral("16"),
                             QStringLiteral("--max-per-address"), QStringLiteral("16")},
                            {}, &code, &err);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(err.contains("--max-per-address must be below --max-connections")) << err.toStdString();
}

} // namespace
