// The status poll thread: its settings copy, its passes and its end.
#include "core/AsyncThread.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace {

// Passes are stepped with PollNow and awaited through PassDone; the
// deadline only keeps a broken thread from hanging the test run.
constexpr int Deadline = TestSupport::PatienceMs;

class AsyncThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Thread = std::make_unique<TAsyncThread>([this](const TAsyncSettings& s, const std::function<bool()>&) {
            const std::lock_guard<std::mutex> lock(Lock);
            Seen.push_back(s);
            if (Throw)
                throw std::runtime_error("connection refused");
            return Changed.load();
        });
        QObject::connect(Thread.get(), &TAsyncThread::PassDone, [this] { Passes.release(); });
        Settings.CloudUserName = QStringLiteral("user");
        Settings.CloudUserPassword = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
        Settings.CloudSyncInterval = 30;
        Settings.DeviceTag = QStringLiteral("TAG");
        Thread->SetSettings(Settings);
        Thread->start();
    }

    // Runs one pass now and waits until it ended.
    void Pass()
    {
        Thread->PollNow();
        ASSERT_TRUE(Passes.tryAcquire(1, Deadline));
    }
    std::vector<TAsyncSettings> TakeSeen()
    {
        const std::lock_guard<std::mutex> lock(Lock);
        return std::exchange(Seen, {});
    }

    TAsyncSettings Settings;
    std::unique_ptr<TAsyncThread> Thread;
    QSemaphore Passes;
    std::mutex Lock;
    std::vector<TAsyncSettings> Seen;
    std::atomic<bool> Changed{false};
    std::atomic<bool> Throw{false};
};

TEST_F(AsyncThreadTest, EachPassPollsWithTheCurrentCopyOfTheSettings)
{
    Pass();
    auto seen = TakeSeen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], Settings);

    Settings.DeviceTag = QStringLiteral("NEW TAG");
    Thread->SetSettings(Settings);
    Pass();
    seen = TakeSeen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].DeviceTag, QStringLiteral("NEW TAG"));

    Settings.CloudUserName = QStringLiteral("  ");
    Thread->SetSettings(Settings);
    Pass(); // without a user name there is nobody to ask for
    EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(AsyncThreadTest, ServerChangesReachTheMainThreadAndFailedPassesAreForgotten)
{
    int reported = 0;
    QObject receiver;
    QObject::connect(Thread.get(), &TAsyncThread::CloudDataChanged, &receiver, [&] { ++reported; });
    Pass(); // nothing changed
    Throw = true;
    Pass();
    Throw = false;
    Changed = true;
    Pass();
    EXPECT_EQ(TakeSeen().size(), 3u); // the thread went on after the failure
    for (int turn = 0; turn < 1000 && reported == 0; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(reported, 1);
    EXPECT_TRUE(Thread->isRunning());
}

TEST_F(AsyncThreadTest, StopEndsTheWaitAtOnce)
{
    // The interval is half an hour; ending must not wait for it.
    QElapsedTimer elapsed;
    elapsed.start();
    Thread->Stop();
    ASSERT_TRUE(Thread->wait(Deadline));
    EXPECT_LT(elapsed.elapsed(), Deadline);
    EXPECT_TRUE(TakeSeen().empty());
}

TEST(AsyncThread, TheIntervalIsAtLeastAMinuteAndOneStep)
{
    using namespace std::chrono;
    EXPECT_EQ(TAsyncThread::IntervalOf(5), minutes(5) + milliseconds(10));
    EXPECT_EQ(TAsyncThread::IntervalOf(0), minutes(1) + milliseconds(10));
    EXPECT_EQ(TAsyncThread::IntervalOf(-3), minutes(1) + milliseconds(10));
}

TEST(AsyncThread, FreeingARunningThreadStopsIt)
{
    QSemaphore polling;
    auto thread = std::make_unique<TAsyncThread>([&](const TAsyncSettings&, const std::function<bool()>& stop) {
        polling.release();
        // A poll in progress gives up when asked to.
        while (!stop())
            QThread::yieldCurrentThread();
        return true;
    });
    int reported = 0;
    QObject receiver;
    QObject::connect(thread.get(), &TAsyncThread::CloudDataChanged, &receiver, [&] { ++reported; });
    thread->SetSettings({QStringLiteral("user"), {}, 5, 1, {}, {}});
    thread->start();
    thread->PollNow();
    ASSERT_TRUE(polling.tryAcquire(1, Deadline));
    thread.reset(); // stops and waits
    QCoreApplication::processEvents();
    EXPECT_EQ(reported, 0); // a stopped poll reports nothing
}

} // namespace
