/*
 * Finds a given weekday in a month by stepping through day offsets from the 1st, forwards for a
 * counted week and backwards for the last one.
 */
#include "core/BaseFuncUnit.h"

#include "platform/LunarCalendar.h"

QDate TBaseFunc::GetMonthWeekNo(int AWeekNo, int AWeekDay, const QDate& AMonth)
{
    if (!AMonth.isValid())
        return {};
    const QDate first(AMonth.year(), AMonth.month(), 1);
    const int days = first.daysInMonth();
    const int firstWeekDay = Platform::LunarCalendar::WeekDay(first);
    const int wanted = (AWeekDay % 7 + 7) % 7; // a negative weekday counts round too
    // Only the 1st needs a calendar call: with a 1st on weekday 3, offset 4 gives (3 + 4) % 7 = 0.
    auto weekDayOf = [&](int offset) { return (firstWeekDay + offset) % 7; };

    if (AWeekNo >= 1 && AWeekNo <= 4) {
        int count = 0;
        for (int offset = 0; offset < days; ++offset) {
            if (weekDayOf(offset) == wanted && ++count == AWeekNo)
                return first.addDays(offset);
        }
    } else if (AWeekNo == 5) {
        // Going backwards, the first hit is the last such weekday, whether the month has four or
        // five.
        for (int offset = days - 1; offset >= 0; --offset) {
            if (weekDayOf(offset) == wanted)
                return first.addDays(offset);
        }
    }
    return first;
}
