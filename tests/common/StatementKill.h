#pragma once
// The kill tests' kit. A kill test counts the statements of one undisturbed
// write, then forks children that run the write again and die at a chosen
// statement as a power cut would, and checks what a restart finds on the
// files. Each of them used to carry its own counter, trace hook and fork
// loop; they share these.
//
// Header only: it needs SQLite, which only the test programs of the
// database layers link, so tests/common's library itself stays free of it.
#include "TestSupport.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

// Statements counted so far, and the one to die at (0: never).
struct TStatementCounter {
    qint64 Count = 0;
    qint64 KillAt = 0;
};

// The trace hook behind TraceStatements.
inline int CountStatementOrKill(unsigned, void* context, void*, void*)
{
    auto* counter = static_cast<TStatementCounter*>(context);
    if (++counter->Count == counter->KillAt)
        ::raise(SIGKILL);
    return 0;
}

// Counts the statements of a connection's SQLite handle on counter; nullptr
// stops counting.
inline void TraceStatements(sqlite3* handle, TStatementCounter* counter)
{
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, counter ? CountStatementOrKill : nullptr, counter);
}

// The same for a database object (one with SQLiteConnection().Handle()),
// which this header cannot name without pulling in its layer.
template <class TDatabase>
void TraceStatements(TDatabase& db, TStatementCounter* counter)
{
    TraceStatements(db.SQLiteConnection().Handle(), counter);
}

// The wait status RunChild returns when no child ran.
constexpr int NoChildStatus = -1;

// Runs body in a forked child (TestSupport::ForkChild: with no other
// thread alive) that leaves with 0, or 2 when body throws, unless a kill
// ends it first; returns the child's wait status once it has ended.
// Nothing body does reaches this process but through the files.
inline int RunChild(const std::function<void()>& body)
{
    const pid_t pid = ForkChild(body);
    if (pid <= 0)
        return NoChildStatus;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        ADD_FAILURE() << "waitpid failed";
        return NoChildStatus;
    }
    return status;
}

// Runs body in a forked child as RunChild does, after what setUp does there
// first (an open, say), and kills it (SIGKILL) the given nanoseconds after
// body started, unless it ended before; returns the child's wait status.
inline int RunChildKilledAfter(qint64 nanoseconds, const std::function<void()>& body,
                               const std::function<void()>& setUp = {})
{
    int ready[2];
    if (::pipe(ready) != 0) {
        ADD_FAILURE() << "pipe failed";
        return NoChildStatus;
    }
    const pid_t pid = ForkChild([&] {
        ::close(ready[0]);
        if (setUp)
            setUp();
        const char go = 'g';
        if (::write(ready[1], &go, 1) != 1)
            ::_exit(3);
        body();
    });
    ::close(ready[1]);
    if (pid <= 0) {
        ::close(ready[0]);
        return NoChildStatus;
    }
    char go = 0;
    const bool started = ::read(ready[0], &go, 1) == 1;
    ::close(ready[0]);
    EXPECT_TRUE(started) << "the child did not start";
    ::usleep(useconds_t(nanoseconds / 1000));
    ::kill(pid, SIGKILL);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        ADD_FAILURE() << "waitpid failed";
        return NoChildStatus;
    }
    return status;
}

// A write a kill test runs in a child: it calls moment at each of its own
// moments (a step, a report of progress); moment may be empty.
using TMomentWrite = std::function<void(const std::function<void()>& moment)>;

// One round of a kill test that kills write either at its at-th moment
// (byMoment) or at nanoseconds after it started, as a power cut would at a
// moment the write does not choose. Returns the child's wait status; a
// child killed at a moment must have died of it, one killed after a time
// may have ended normally before.
inline int RunKilledAtMomentOrAfter(bool byMoment, qint64 at, const TMomentWrite& write)
{
    if (byMoment) {
        const int status = RunChild([&] {
            qint64 moment = 0;
            write([&] {
                if (++moment == at)
                    ::raise(SIGKILL);
            });
        });
        EXPECT_TRUE(status != NoChildStatus && WIFSIGNALED(status)) << "child status " << status;
        return status;
    }
    const int status = RunChildKilledAfter(at, [&] { write({}); });
    EXPECT_TRUE(status != NoChildStatus && (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)))
        << "child status " << status;
    return status;
}

// True when the child died of the kill; a child that was not killed must
// have ended normally.
inline bool EndedByKill(int status)
{
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return false;
}

} // namespace TestSupport
