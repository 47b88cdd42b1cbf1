// Platform::TTerminationSignals: the first of SIGTERM, SIGINT and SIGHUP is
// known at once and delivered once through the event loop; a SIGINT after
// it ends the process at once with 130, a SIGTERM or SIGHUP changes
// nothing at once and ends it some seconds later; after a signal the
// handler outlives the object; a forked child dies of the signal as
// without the handler; an ignored signal stays ignored, and without a
// signal the actions found before come back.
#include "platform/TerminationSignals.h"

#include "TestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Platform::TTerminationSignals;

int WaitStatus(pid_t APid)
{
    int status = 0;
    EXPECT_EQ(::waitpid(APid, &status, 0), APid);
    return status;
}

TEST(TerminationSignals, TheFirstSignalIsKnownAtOnceAndDeliveredOnceByTheEventLoop)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(TTerminationSignals::Name(signal).toStdString());
        {
            TTerminationSignals handler;
            QList<int> requested;
            QObject::connect(&handler, &TTerminationSignals::Requested, [&requested](int s) { requested << s; });
            EXPECT_EQ(TTerminationSignals::Received(), 0);
            ASSERT_EQ(::raise(signal), 0);
            // The process goes on; the handler only took note.
            EXPECT_EQ(TTerminationSignals::Received(), signal);
            EXPECT_TRUE(requested.isEmpty());
            EXPECT_TRUE(QTest::qWaitFor([&requested] { return !requested.isEmpty(); }, TestSupport::PatienceMs));
            QTest::qWait(20);
            EXPECT_EQ(requested, QList<int>{signal});
        }
        EXPECT_EQ(TTerminationSignals::Received(), 0);
    }
    EXPECT_EQ(TTerminationSignals::Name(SIGUSR1), QStringLiteral("signal %1").arg(SIGUSR1));
}

// Ctrl+C pressed again, whatever the first signal was.
TEST(TerminationSignals, ASecondSIGINTEndsTheProcessAtOnceWith130)
{
    const struct {
        int First;
        int Second;
    } cases[] = {{SIGTERM, SIGINT}, {SIGINT, SIGINT}, {SIGHUP, SIGINT}};
    for (const auto& c : cases) {
        SCOPED_TRACE((TTerminationSignals::Name(c.First) + QStringLiteral(", ") + TTerminationSignals::Name(c.Second))
                         .toStdString());
        const pid_t pid = TestSupport::ForkChild([&c] {
            TTerminationSignals handler;
            ::raise(c.First);
            if (TTerminationSignals::Received() != c.First)
                ::_exit(3);
            ::raise(c.Second);
            ::_exit(4);
        });
        ASSERT_GT(pid, 0);
        const int status = WaitStatus(pid);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.Second);
    }
}

// A closed terminal sends SIGHUP twice (the shell to its jobs, the kernel
// to the foreground process group), a session's end may send it after
// SIGTERM, and a session or a script may send SIGTERM again: neither after
// the first signal hurries the end.
TEST(TerminationSignals, ASecondSIGTERMOrSIGHUPChangesNothing)
{
    for (int first : {SIGHUP, SIGTERM, SIGINT}) {
        SCOPED_TRACE(TTerminationSignals::Name(first).toStdString());
        const pid_t pid = TestSupport::ForkChild([first] {
            TTerminationSignals handler;
            ::raise(first);
            ::raise(SIGHUP);
            ::raise(SIGTERM);
            ::raise(SIGHUP);
            ::raise(SIGTERM);
            ::_exit(TTerminationSignals::Received() == first ? 0 : 3);
        });
        ASSERT_GT(pid, 0);
        const int status = WaitStatus(pid);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// A SIGTERM or SIGHUP that comes some seconds after the first signal is
// somebody asking again because the end takes too long: it ends the
// process at once, as Ctrl+C pressed again does, also where SIGINT was
// ignored from the start (a script's background job, where Ctrl+C cannot
// reach the program).
TEST(TerminationSignals, ASIGTERMOrSIGHUPSomeSecondsLaterEndsTheProcessAtOnce)
{
    const struct {
        int First;
        int Again;
        bool InterruptIgnored;
    } cases[] = {{SIGTERM, SIGTERM, false}, {SIGHUP, SIGTERM, true}, {SIGTERM, SIGHUP, true}};
    // Side by side: each waits the same seconds.
    QList<pid_t> children;
    for (const auto& c : cases) {
        children << TestSupport::ForkChild([c] {
            if (c.InterruptIgnored)
                ::signal(SIGINT, SIG_IGN);
            TTerminationSignals handler;
            ::raise(c.First);
            // At once: the end under way is what it asks for.
            ::raise(c.Again);
            if (TTerminationSignals::Received() != c.First)
                ::_exit(3);
            ::usleep(useconds_t(TTerminationSignals::RepeatAfterMs + 300) * 1000);
            // Ignored from the start, Ctrl+C stays without effect.
            if (c.InterruptIgnored)
                ::raise(SIGINT);
            ::raise(c.Again);
            ::_exit(4);
        });
        ASSERT_GT(children.last(), 0);
    }
    for (int i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(i);
        const int status = WaitStatus(children.at(i));
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + cases[i].Again);
    }
}

// The object goes before the process ends (the program's end stored
// everything, then tears down): a signal that comes then must not end the
// process by the default action. Once one signal has come, the handler
// stays: a SIGHUP or SIGTERM changes nothing, a SIGINT ends the process
// with 130. A
// later object takes the kept handler over and, having taken no signal,
// puts back the actions found before the first.
TEST(TerminationSignals, AfterASignalTheHandlerOutlivesTheObject)
{
    const pid_t pid = TestSupport::ForkChild([] {
        {
            TTerminationSignals handler;
            ::raise(SIGINT);
        }
        if (TTerminationSignals::Received() != 0)
            ::_exit(3);
        ::raise(SIGHUP);
        {
            TTerminationSignals again;
            ::raise(SIGHUP);
            if (TTerminationSignals::Received() != SIGHUP)
                ::_exit(4);
        }
        ::raise(SIGHUP);
        ::raise(SIGTERM);
        ::raise(SIGINT);
        ::_exit(5);
    });
    ASSERT_GT(pid, 0);
    const int status = WaitStatus(pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);

    const pid_t unsignalled = TestSupport::ForkChild([] {
        {
            TTerminationSignals handler;
            ::raise(SIGINT);
        }
        {
            TTerminationSignals taken;
        }
        ::raise(SIGTERM);
        ::_exit(5);
    });
    ASSERT_GT(unsignalled, 0);
    const int after = WaitStatus(unsignalled);
    ASSERT_TRUE(WIFSIGNALED(after)) << after;
    EXPECT_EQ(WTERMSIG(after), SIGTERM);
}

TEST(TerminationSignals, AForkedChildDiesOfTheSignalAsWithoutTheHandler)
{
    TTerminationSignals handler;
    bool requested = false;
    QObject::connect(&handler, &TTerminationSignals::Requested, [&requested] { requested = true; });
    const pid_t pid = TestSupport::ForkChild([] {
        ::raise(SIGTERM);
        ::_exit(5);
    });
    ASSERT_GT(pid, 0);
    const int status = WaitStatus(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // The child's signal is none of the parent's.
    QTest::qWait(20);
    EXPECT_FALSE(requested);
    EXPECT_EQ(TTerminationSignals::Received(), 0);
}

int OwnHandlerCalls = 0;
void OwnHandler(int)
{
    ++OwnHandlerCalls;
}

TEST(TerminationSignals, AnIgnoredSignalStaysIgnoredAndTheActionsFoundBeforeComeBack)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction own = {};
    own.sa_handler = &OwnHandler;
    struct sigaction savedHup = {}, savedInt = {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &savedHup), 0);
    ASSERT_EQ(::sigaction(SIGINT, &own, &savedInt), 0);
    {
        TTerminationSignals handler;
        EXPECT_THROW(TTerminationSignals(), std::logic_error);
        ASSERT_EQ(::raise(SIGHUP), 0);
        EXPECT_EQ(TTerminationSignals::Received(), 0);
        struct sigaction now = {};
        ASSERT_EQ(::sigaction(SIGINT, nullptr, &now), 0);
        EXPECT_NE(now.sa_handler, &OwnHandler);
    }
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_EQ(OwnHandlerCalls, 1);
    struct sigaction now = {};
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::sigaction(SIGHUP, &savedHup, nullptr);
    ::sigaction(SIGINT, &savedInt, nullptr);
}

} // namespace
