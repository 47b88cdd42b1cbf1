// The kill tests' fork: a child never starts beside Qt's pool threads, a
// kill test that forks beside another thread fails, and one that forks while
// another thread is ending waits for it.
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
#include <pthread.h>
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
// whatever call it forks, naming the thread, and its child ends before it
// runs anything.
TEST(StatementKill, AForkBesideAnotherThreadFailsTheKillTest)
{
    // The thread lives on past any patience; a short one keeps this quick.
    const TestSupport::ScopedForkPatience patience(300);
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread beside([&] {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return stop; });
    });
    ::pthread_setname_np(beside.native_handle(), "BesideTheFork");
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
        ::testing::TestPartResultArray failures;
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            child = f.Fork();
        }
        ASSERT_EQ(failures.size(), 1);
        const std::string message = failures.GetTestPartResult(0).message();
        EXPECT_NE(message.find("a kill test forks while other threads"), std::string::npos) << message;
        EXPECT_NE(message.find("BesideTheFork"), std::string::npos) << message;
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

// A thread that is ending (joined a moment ago, or about to return) is no
// thread that lives on: the fork waits for it to be gone, then runs its
// child, whichever call forks.
TEST(StatementKill, AForkWaitsForAThreadThatIsEnding)
{
    const struct {
        const char* Name;
        int (*Fork)(); // the child's wait status
    } forks[] = {
        {"ForkChild", [] { return TestSupport::RunChild([] {}); }},
        {"fork()", [] {
             const pid_t pid = ::fork();
             if (pid == 0)
                 ::_exit(0);
             int status = -1;
             ::waitpid(pid, &status, 0);
             return status;
         }},
        {"RunAsUser", [] {
             int status = -1;
             EXPECT_EQ(TestSupport::RunAsUser([] { return QStringLiteral("ran"); }, &status), QStringLiteral("ran"));
             return status;
         }},
    };
    for (const auto& f : forks) {
        SCOPED_TRACE(f.Name);
        // The thread ends by itself a moment after the fork is asked for.
        std::mutex mutex;
        std::condition_variable wake;
        bool go = false;
        std::thread ending([&] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return go; });
            }
            QThread::msleep(300);
        });
        ::pthread_setname_np(ending.native_handle(), "EndingSoon");
        EXPECT_TRUE(TestSupport::OtherThreads().contains(QStringLiteral("EndingSoon")));
        {
            const std::lock_guard<std::mutex> guard(mutex);
            go = true;
        }
        wake.notify_all();
        const int status = f.Fork();
        EXPECT_TRUE(TestSupport::OtherThreads().isEmpty());
        ending.join();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

} // namespace
