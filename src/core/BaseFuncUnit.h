#pragma once
// Shared helper functions of the calendar settings and recurrence rules.
#include <QDate>

class TBaseFunc {
public:
    // The AWeekNo-th (1..4) weekday AWeekDay of AMonth's month, or with
    // AWeekNo 5 its last such weekday; the 1st of the month for any other
    // AWeekNo. AWeekDay is taken modulo 7 with 0 = Sunday, so 1 = Monday and
    // both 0 and 7 mean Sunday. AMonth may be any day of the month; an
    // invalid AMonth gives an invalid date.
    static QDate GetMonthWeekNo(int AWeekNo, int AWeekDay, const QDate& AMonth);
};
