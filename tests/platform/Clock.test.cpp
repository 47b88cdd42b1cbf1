#include "platform/Clock.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>
#include <pthread.h>
#include <thread>

// The system clock keeps a reading for the rest of its millisecond: every
// reading still lies between the time before and after it, in local time,
// on every thread, and a later millisecond reads later.
TEST(SystemClock, EveryReadingIsTheLocalTimeOfItsMoment)
{
    const auto check = [] {
        QDateTime previous;
        for (int i = 0; i < 200; ++i) {
            const qint64 before = QDateTime::currentMSecsSinceEpoch();
            const QDateTime now = Platform::Clock().Now();
            const qint64 after = QDateTime::currentMSecsSinceEpoch();
            EXPECT_EQ(now.timeSpec(), Qt::LocalTime);
            EXPECT_GE(now.toMSecsSinceEpoch(), before);
            EXPECT_LE(now.toMSecsSinceEpoch(), after);
            if (previous.isValid())
                EXPECT_GE(now, previous);
            previous = now;
            if (i % 50 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                EXPECT_GE(Platform::Clock().Now().toMSecsSinceEpoch(), now.toMSecsSinceEpoch() + 3);
            }
        }
    };
    check();
    std::thread other(check);
    ::pthread_setname_np(other.native_handle(), "ClockCheck");
    other.join();
    check();
}
