#pragma once
// The current local wall-clock time, behind an interface that tests replace.
#include <QDateTime>

namespace Platform {

class IClock {
public:
    virtual ~IClock() = default;
    // Local date and time of now.
    virtual QDateTime Now() const = 0;
};

// The clock in use; the system clock unless a test installed another.
IClock& Clock();

// Installs a clock (not owned); nullptr restores the system clock.
void SetClock(IClock* clock);

// A clock that stays where it is set; for tests.
class TFixedClock : public IClock {
public:
    explicit TFixedClock(const QDateTime& now) : FNow(now) {}
    QDateTime Now() const override { return FNow; }
    void Set(const QDateTime& now) { FNow = now; }
private:
    QDateTime FNow;
};

} // namespace Platform
