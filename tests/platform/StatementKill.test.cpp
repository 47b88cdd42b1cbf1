// The kill tests' fork: a child never starts beside Qt's pool threads, and
// a kill test that forks beside another thread fails.
#include "StatementKill.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

TEST(StatementKill, AChildIsForkedOnlyOnceQtsPoolThreadsHaveEnded)
{
    // Work on the pool leaves its threads idle, alive for half a minute.
    std::atomic<int> ran{0};
    for (int i = 0; i < 4; ++i)
        QThreadPool::globalInstance()->start([&ran] { ++ran; });
    while (ran < 4)
        QThread::msleep(1);
    const int status = TestSupport::RunChild([] {
        // The parent's threads as the child started beside them.
        const QString tasks = QStringLiteral("/proc/%1/task").arg(::getppid());
        for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks + QLatin1Char('/') + tid + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Thread (pooled)")
                throw std::runtime_error("a pool thread beside the fork");
        }
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A thread of the test's own (a data centre's daemon, say) is no pool
// thread that ends by itself: the fork beside it fails the kill test, by
// whatever call it forks, and its child ends before it runs anything.
TEST(StatementKill, AForkBesideAnotherThreadFailsTheKillTest)
{
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread beside([&] {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return stop; });
    });
    const struct {
        const char* Name;
        pid_t (*Fork)();
    } forks[] = {
        {"ForkChild", [] { return TestSupport::ForkChild([] {}); }},
        {"fork()", [] {
             const pid_t pid = ::fork();
             if (pid == 0)
                 ::_exit(0);
             return pid;
         }},
    };
    for (const auto& f : forks) {
        SCOPED_TRACE(f.Name);
        pid_t child = -1;
        EXPECT_NONFATAL_FAILURE(child = f.Fork(), "a kill test forks while other threads");
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), TestSupport::RefusedForkCode);
    }
    {
        const std::lock_guard<std::mutex> guard(mutex);
        stop = true;
    }
    wake.notify_all();
    beside.join();
    // Alone again, the same fork runs its child.
    const int status = TestSupport::RunChild([] {});
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
