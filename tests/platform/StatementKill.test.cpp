// The kill tests' fork: a child never starts beside Qt's pool threads.
#include "StatementKill.h"

#include <QFile>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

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

} // namespace
