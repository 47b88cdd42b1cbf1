/*
 * A worker thread that alternates a timed wait with one call of the poll routine. One lock guards
 * the settings copy; the other guards the stop flag and the count of early wake-ups, which the
 * condition variable tests. Nothing clears the stop flag, so once stopped the object runs no
 * further passes.
 */
#include "core/AsyncThread.h"

#include "core/TextTools.h"

#include <algorithm>

TAsyncThread::TAsyncThread(TPoll APoll, QObject* parent) : QThread(parent), FPoll(std::move(APoll))
{
    setObjectName(QStringLiteral("TAsyncThread"));
}

TAsyncThread::~TAsyncThread()
{
    Stop();
    wait();
}

void TAsyncThread::SetSettings(const TAsyncSettings& ASettings)
{
    const std::lock_guard<std::mutex> lock(FSettingsLock);
    FSettings = ASettings;
}

TAsyncSettings TAsyncThread::Settings() const
{
    const std::lock_guard<std::mutex> lock(FSettingsLock);
    return FSettings;
}

void TAsyncThread::Stop()
{
    {
        // Set under the lock the waiter holds while testing its condition; otherwise the wake-up
        // could fall between that test and the sleep and be lost.
        const std::lock_guard<std::mutex> lock(FWaitLock);
        FStop = true;
    }
    FWake.notify_all();
}

bool TAsyncThread::StopRequested() const
{
    const std::lock_guard<std::mutex> lock(FWaitLock);
    return FStop;
}

void TAsyncThread::PollNow()
{
    {
        const std::lock_guard<std::mutex> lock(FWaitLock);
        ++FPollNow;
    }
    FWake.notify_all();
}

std::chrono::milliseconds TAsyncThread::IntervalOf(int AMinutes)
{
    // The interval in minutes and one step of 10 ms, as many 10 ms sleeps
    // (6000 a minute, plus one) would take.
    const int minutes = std::clamp(AMinutes, 1, 24 * 60 * 7);
    return std::chrono::minutes(minutes) + std::chrono::milliseconds(10);
}

bool TAsyncThread::WaitInterval(std::chrono::milliseconds AInterval)
{
    std::unique_lock<std::mutex> lock(FWaitLock);
    FWake.wait_for(lock, AInterval, [this] { return FStop || FPollNow > 0; });
    // Each pass uses up one request, so three PollNow calls made during a pass still give three
    // more passes.
    if (FPollNow > 0)
        --FPollNow;
    return !FStop;
}

void TAsyncThread::RunPass()
{
    const TAsyncSettings settings = Settings();
    if (IsBlankStr(settings.CloudUserName) || !FPoll)
        return;
    // The second stop test drops a positive answer that arrives after Stop.
    if (FPoll(settings, [this] { return StopRequested(); }) && !StopRequested())
        emit CloudDataChanged();
}

void TAsyncThread::run()
{
    while (WaitInterval(IntervalOf(Settings().CloudSyncInterval))) {
        try {
            RunPass();
        } catch (...) {
            // A failed pass (network, server) changes nothing; the next one tries again.
        }
        emit PassDone();
    }
}
