/*
 * Hands a step to a std::thread and keeps the caller waiting on an atomic flag that tells the step
 * has returned or thrown. The flag is polled, either between short sleeps or by a timer inside a
 * nested event loop. Exceptions of the step and of the tick are carried as exception_ptr, and
 * raised again only after the worker is joined.
 */
#include "core/recovery/WorkerWait.h"

#include "core/BusyGuard.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

#include <pthread.h>

namespace {

constexpr int TickMs = 20;

void SleepUntil(const std::function<bool()>& finished, const std::function<void()>& tick)
{
    while (!finished()) {
        if (tick)
            tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(TickMs / 4));
    }
}

} // namespace

void TBlockingWait::Wait(const std::function<bool()>& finished, const std::function<void()>& tick)
{
    SleepUntil(finished, tick);
    if (tick)
        tick();
}

void TEventLoopWait::Wait(const std::function<bool()>& finished, const std::function<void()>& tick)
{
    if (!finished() && QCoreApplication::instance()) {
        QEventLoop loop;
        QTimer timer;
        timer.setInterval(TickMs);
        std::exception_ptr failure;
        // No exception may leave a slot: it is raised once the loop ended.
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            try {
                // The end of the program cuts the operation that waits.
                if (TBusyGuard::CutAsked())
                    throw TOperationCut();
                if (tick)
                    tick();
            } catch (...) {
                failure = std::current_exception();
                loop.quit();
                return;
            }
            // Checked after the tick, so the loop ends up to one timer interval after the step
            // does.
            if (finished())
                loop.quit();
        });
        timer.start();
        loop.exec();
        timer.stop();
        if (failure)
            std::rethrow_exception(failure);
    }
    // After a normal end of the loop finished() holds and this returns at once; it sleeps only
    // where there is no application object or the loop ended early.
    SleepUntil(finished, tick);
    if (tick)
        tick();
}

IWorkerWait& BlockingWait()
{
    static TBlockingWait wait;
    return wait;
}

void RunOnWorker(IWorkerWait& wait, const char* threadName, const std::function<void()>& step,
                 const std::function<void()>& tick, const std::function<void()>& cancel)
{
    std::atomic<bool> done{false};
    std::exception_ptr stepFailure;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                step();
            } catch (...) {
                stepFailure = std::current_exception();
            }
            // Set after the catch, so that a step that throws ends the wait as well.
            done.store(true, std::memory_order_release);
        });
        ::pthread_setname_np(worker.native_handle(), threadName);
    } catch (const std::system_error&) {
        step();
        if (tick)
            tick();
        return;
    }
    std::exception_ptr tickFailure;
    try {
        wait.Wait([&] { return done.load(std::memory_order_acquire); }, tick);
    } catch (...) {
        tickFailure = std::current_exception();
        if (cancel)
            cancel();
    }
    // The join also makes stepFailure readable here without a lock.
    worker.join();
    // Where both failed, the tick's exception is raised and the step's is dropped.
    if (tickFailure)
        std::rethrow_exception(tickFailure);
    if (stepFailure)
        std::rethrow_exception(stepFailure);
}
