#pragma once
// Now: the time of the program's clock (Platform::Clock, which tests set) as
// the wall-clock time the stores compare and keep (WallClock).
#include "core/SQLite.Base.h"
#include "platform/Clock.h"

inline QDateTime Now()
{
    return WallClock(Platform::Clock().Now());
}
