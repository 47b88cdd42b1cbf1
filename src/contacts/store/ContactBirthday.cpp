/*
 * Works out whether and in how many days a birthday is reached from a given day, and derives its
 * zodiac animal and star sign. DaysLeft walks the days of the lead time, Target builds and caches
 * one record per day ahead, and FallsOn compares that record with the birthday. The cache belongs
 * to one plan and its day, so a plan kept for many contacts saves conversions, while the free
 * functions build a new plan for each call.
 */
#include "contacts/store/ContactBirthday.h"

#include "core/TextTools.h"

#include <algorithm>

namespace LC = Platform::LunarCalendar;

int BirthdayLeadDays(bool birthdayRemind, qint64 preDays)
{
    if (!birthdayRemind)
        return 0;
    // Clamping in 64 bits before narrowing keeps a huge count from wrapping in int. The result
    // also bounds the index into FTargets.
    return int(std::clamp<qint64>(preDays, 0, MaxBirthdayLeadDays));
}

TBirthdayDayPlan::TTarget& TBirthdayDayPlan::Target(int leadDays, bool lunar)
{
    // No range check here: leadDays must be 0 to 365, which DaysLeft ensures by taking its limit
    // from BirthdayLeadDays.
    std::optional<TTarget>& slot = FTargets[size_t(leadDays)];
    if (!slot) {
        slot = TTarget{};
        slot->Date = FDay.addDays(leadDays);
    }
    TTarget& target = *slot;
    // A slot first made for a solar birthday gets its lunar part later, on the first lunar
    // request. LunarDone records the attempt, so a failed conversion is not repeated.
    if (lunar && !target.LunarDone) {
        target.LunarDone = true;
        target.Lunar = LC::SolarToLunar(target.Date);
        if (target.Lunar) {
            const Platform::TLunarDate& l = *target.Lunar;
            target.LeapOfYear = LC::LeapMonth(l.Year).value_or(0) == l.Month;
            target.MonthDays = LC::MonthDays(l.Year, l.Month, l.IsLeapMonth).value_or(0);
        }
    }
    return target;
}

bool TBirthdayDayPlan::FallsOn(const TTarget& target, const QDate& birthday, bool lunar)
{
    const int month = birthday.month(), day = birthday.day();
    if (!target.Date.isValid())
        return false;
    if (!lunar) {
        if (target.Date.month() != month)
            return false;
        if (target.Date.day() == day)
            return true;
        // 29 February matches 28 February 2023; in 2024 the 28th is refused here and the 29th
        // matches above.
        return month == 2 && day == 29 && target.Date.day() == 28 && !QDate::isLeapYear(target.Date.year());
    }
    if (!target.Lunar)
        return false;
    const Platform::TLunarDate& l = *target.Lunar;
    // The plain month of a year that repeats it does not count.
    if (l.Month != month || (target.LeapOfYear && !l.IsLeapMonth))
        return false;
    if (l.Day == day)
        return true;
    return day == 30 && l.Day == 29 && target.MonthDays == 29;
}

std::optional<int> TBirthdayDayPlan::DaysLeft(const QDate& birthday, bool birthdayLunar, bool birthdayRemind,
                                              qint64 preDays)
{
    if (!birthday.isValid() || !FDay.isValid())
        return std::nullopt;
    const int lead = BirthdayLeadDays(birthdayRemind, preDays);
    // Counting up from 0 returns the nearest match. From 30 December with a lead of 5, a solar
    // birthday on 2 January gives 3.
    for (int left = 0; left <= lead; ++left)
        if (FallsOn(Target(left, birthdayLunar), birthday, birthdayLunar))
            return left;
    return std::nullopt;
}

bool ContactBirthdayDue(const QDate& birthday, bool birthdayLunar, bool birthdayRemind, qint64 preDays,
                        const QDate& day)
{
    return TBirthdayDayPlan(day).Due(birthday, birthdayLunar, birthdayRemind, preDays);
}

std::optional<int> BirthdayDaysLeft(const QDate& birthday, bool birthdayLunar, bool birthdayRemind, qint64 preDays,
                                    const QDate& day)
{
    return TBirthdayDayPlan(day).DaysLeft(birthday, birthdayLunar, birthdayRemind, preDays);
}

std::optional<QDate> LunarBirthdaySolarDate(int year, int month, int day)
{
    const bool leap = LC::LeapMonth(year).value_or(0) == month;
    const std::optional<int> days = LC::MonthDays(year, month, leap);
    if (!days || day < 1 || day > 30)
        return std::nullopt;
    // Day 30 in a month of 29 days becomes 29, the same day FallsOn accepts.
    return LC::LunarToSolar(year, month, std::min(day, *days), leap);
}

TBirthdaySigns ContactBirthdaySigns(const QDate& birthday, bool birthdayLunar)
{
    if (!birthday.isValid())
        return {};
    const int year = birthday.year(), month = birthday.month(), day = birthday.day();
    if (!birthdayLunar) {
        // The lunar year starts after 1 January, so 15 January 2000 still takes the animal of
        // 1999.
        const std::optional<Platform::TLunarDate> lunar = LC::SolarToLunar(birthday);
        return {LC::ZodiacIndex(lunar ? lunar->Year : year), LC::StarSignIndex(month, day)};
    }
    if (const std::optional<QDate> solar = LunarBirthdaySolarDate(year, month, day))
        return {LC::ZodiacIndex(year), LC::StarSignIndex(solar->month(), solar->day())};
    return {LC::ZodiacIndex(year), LC::StarSignIndex(month, day)};
}
