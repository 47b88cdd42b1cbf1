#include "platform/Clock.h"

#include <limits>

namespace Platform {

namespace {
class TSystemClock : public IClock {
public:
    // The local time asks the time zone at every reading, and a list that
    // colours its rows by the time reads the clock for every cell it
    // measures or paints: a reading is kept for the rest of its
    // millisecond, per thread (it is the same value).
    QDateTime Now() const override
    {
        thread_local qint64 lastMs = std::numeric_limits<qint64>::min();
        thread_local QDateTime last;
        const qint64 ms = QDateTime::currentMSecsSinceEpoch();
        if (ms != lastMs) {
            last = QDateTime::fromMSecsSinceEpoch(ms);
            lastMs = ms;
        }
        return last;
    }
};
TSystemClock SystemClock;
IClock* CurrentClock = nullptr;
} // namespace

IClock& Clock()
{
    return CurrentClock ? *CurrentClock : SystemClock;
}

void SetClock(IClock* clock)
{
    CurrentClock = clock;
}

} // namespace Platform
