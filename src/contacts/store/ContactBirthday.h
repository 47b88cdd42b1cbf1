#pragma once
// The birthday rules of contacts, without database or clock: which day a
// contact's birthday reminder falls on, the zodiac animal and star sign of
// a birthday, and how a contact's name is written in texts.
//
// Due test (ContactBirthdayDue): a contact is due on every day from its
// lead time before its birthday through the birthday itself. The lead time
// is the reminder's day count when the reminder is set (read within
// 0 .. 365), else 0 (the birthday only). A birthday whose reminder day went
// by unseen (the program not running, the contact entered inside the lead)
// is still reminded on the days left; a window reaches into the next year.
// BirthdayDaysLeft answers how many days remain (0: the birthday is today).
// - Any valid date is a birthday (those before 1970 included); an invalid
//   date never is due.
// - Solar: month and day equal; 29 February falls on 28 February in a year
//   without it.
// - Lunar: the birthday's month and day numbers are a lunar month and day.
//   In a lunar year with a leap month of that number the leap month's day
//   counts and the plain month's does not; day 30 falls on the 29th of a
//   month of 29 days. So there is one day per lunar year. Outside the
//   years the lunar calendar serves, never due.
//
// TBirthdayDayPlan serves many contacts on one day: it makes one lunar
// conversion per distinct lead time instead of one per contact.
#include "contacts/store/ContactDisplayName.h"
#include "platform/LunarCalendar.h"

#include <QDate>
#include <QString>

#include <array>
#include <optional>

inline constexpr int MaxBirthdayLeadDays = 365;

// The lead time of a contact's reminder: preDays within 0 .. 365 when the
// reminder is set, else 0.
int BirthdayLeadDays(bool birthdayRemind, qint64 preDays);

bool ContactBirthdayDue(const QDate& birthday, bool birthdayLunar, bool birthdayRemind, qint64 preDays,
                        const QDate& day);
// Days from day to the birthday when the contact is due on day; none when
// it is not.
std::optional<int> BirthdayDaysLeft(const QDate& birthday, bool birthdayLunar, bool birthdayRemind, qint64 preDays,
                                    const QDate& day);

class TBirthdayDayPlan {
public:
    explicit TBirthdayDayPlan(const QDate& day) : FDay(day) {}
    QDate Day() const { return FDay; }
    bool Due(const QDate& birthday, bool birthdayLunar, bool birthdayRemind, qint64 preDays)
    {
        return DaysLeft(birthday, birthdayLunar, birthdayRemind, preDays).has_value();
    }
    std::optional<int> DaysLeft(const QDate& birthday, bool birthdayLunar, bool birthdayRemind, qint64 preDays);

private:
    // The day a birthday must fall on for one lead time, with its lunar
    // date (computed on first use).
    struct TTarget {
        QDate Date;
        bool LunarDone = false;
        std::optional<Platform::TLunarDate> Lunar;
        bool LeapOfYear = false; // the year has a leap month of Lunar's number
        int MonthDays = 0;       // length of Lunar's month
    };
    TTarget& Target(int leadDays, bool lunar);
    // Whether the birthday falls on the target's day.
    static bool FallsOn(const TTarget& target, const QDate& birthday, bool lunar);

    QDate FDay;
    std::array<std::optional<TTarget>, MaxBirthdayLeadDays + 1> FTargets;
};

// The solar date of a lunar birthday's month and day in a lunar year, by
// the due test's rule: the leap month when the year repeats that month,
// day 30 of a 29-day month on its 29th. None outside the calendar's years
// or for numbers that name no lunar day.
std::optional<QDate> LunarBirthdaySolarDate(int year, int month, int day);

// Zodiac animal and star sign of a birthday (indexes of
// Platform::LunarCalendar::ZodiacName and StarSignName). Solar: the animal of
// the lunar year the date falls in, the sign of the date. Lunar: the animal
// of the year number (the lunar year), the sign of the day the reminder
// reckons that year's birthday from (LunarBirthdaySolarDate). Outside the
// calendar's years: the plain year number and the stored month and day.
struct TBirthdaySigns {
    int Zodiac = -1;
    int StarSign = -1;
    friend bool operator==(const TBirthdaySigns&, const TBirthdaySigns&) = default;
};
TBirthdaySigns ContactBirthdaySigns(const QDate& birthday, bool birthdayLunar);

