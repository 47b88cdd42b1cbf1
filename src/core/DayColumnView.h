#pragma once
// IsDayColumnView: whether a calendar view lays out one column per day
// (day, work week and week), unlike the month and the time grid.
#include "core/UnvisibleOptions.h"

inline bool IsDayColumnView(TCalendarView view)
{
    return view == cdvDay || view == cdvWorkWeek || view == cdvWeek;
}
