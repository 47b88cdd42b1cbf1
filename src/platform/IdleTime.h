#pragma once
// Time since the user's last input (keyboard or mouse), behind an interface
// that tests replace.
#include <QtGlobal>

namespace Platform {

class IIdleTime {
public:
    virtual ~IIdleTime() = default;
    // Milliseconds since the last user input; 0 when the platform cannot tell.
    virtual quint32 IdleMilliseconds() const = 0;
};

// The idle-time source in use; the system's unless a test installed another.
IIdleTime& IdleTime();

// Installs a source (not owned); nullptr restores the system's.
void SetIdleTime(IIdleTime* idleTime);

// A source that reports a set value; for tests.
class TFixedIdleTime : public IIdleTime {
public:
    explicit TFixedIdleTime(quint32 milliseconds = 0) : FMilliseconds(milliseconds) {}
    quint32 IdleMilliseconds() const override { return FMilliseconds; }
    void Set(quint32 milliseconds) { FMilliseconds = milliseconds; }
private:
    quint32 FMilliseconds;
};

} // namespace Platform
