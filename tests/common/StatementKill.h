#pragma once
// The kill tests' kit. A kill test counts the statements of one undisturbed
// write, then forks children that run the write again and die at a chosen
// statement as a power cut would, and checks what a restart finds on the
// files. Each of them used to carry its own counter, trace hook and fork
// loop; they share these.
//
// Header only: it needs SQLite, which only the test programs of the
// database layers link, so tests/common's library itself stays free of it.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QThreadPool>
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

// The names of this process's threads other than the calling one.
inline QStringList OtherThreads()
{
    QStringList names;
    const QString self = QString::number(::gettid());
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (tid == self)
            continue;
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        names << (comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : tid);
    }
    return names;
}

// Runs body in a forked child that leaves with 0, or 2 when body throws,
// unless a kill ends it first; returns the child's wait status once it has
// ended. Nothing body does reaches this process but through the files.
// A child starts with every lock that another thread held at the fork held
// for good, and the sanitizers' allocator has no fork handlers: a child
// forked while one of Qt's pool threads (left idle by an earlier test's
// pictures) ended and freed its memory hung on the allocator's lock. So
// Qt's pools are let go first: the global one at once, the others' idle
// threads when they expire (30 s).
inline int RunChild(const std::function<void()>& body)
{
    QThreadPool::globalInstance()->waitForDone();
    const QString pooled = QStringLiteral("Thread (pooled)");
    for (int waited = 0; OtherThreads().contains(pooled) && waited < 45000; waited += 50)
        ::usleep(50000);
    if (OtherThreads().contains(pooled)) {
        ADD_FAILURE() << "Qt's pool threads did not end; a child forked beside them may hang";
        return NoChildStatus;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 0;
        try {
            body();
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    if (pid <= 0) {
        ADD_FAILURE() << "fork failed";
        return NoChildStatus;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        ADD_FAILURE() << "waitpid failed";
        return NoChildStatus;
    }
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
