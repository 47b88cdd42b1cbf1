#include "platform/Clock.h"

namespace Platform {

namespace {
class TSystemClock : public IClock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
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
