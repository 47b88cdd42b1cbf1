#include "core/LunarFunc.h"

#include "platform/LunarCalendar.h"

namespace LC = Platform::LunarCalendar;

bool GetLunarMonthDay(int& ALunarMonth, int& ALunarDay, const QDate& ADate)
{
    const std::optional<Platform::TLunarDate> lunar = LC::SolarToLunar(ADate);
    ALunarMonth = lunar ? lunar->Month : 0;
    ALunarDay = lunar ? lunar->Day : 0;
    return lunar.has_value();
}

QDate FindLunarDaySolarDate(const QDate& ADate)
{
    if (!ADate.isValid())
        return ADate;
    const int month = ADate.month();
    const int day = ADate.day();
    // Walk back from three months later (the month step keeps the day where
    // the month has it, else takes the month's last day) to ADate itself.
    for (QDate candidate = ADate.addMonths(3); candidate > ADate; candidate = candidate.addDays(-1)) {
        int lunarMonth = 0;
        int lunarDay = 0;
        if (GetLunarMonthDay(lunarMonth, lunarDay, candidate) && lunarMonth == month && lunarDay == day)
            return candidate;
    }
    // ADate itself: whether or not it matches, it is the answer now.
    return ADate;
}

QDateTime FindLunarDaySolarDate(const QDateTime& ADate)
{
    QDateTime result = ADate;
    result.setDate(FindLunarDaySolarDate(ADate.date()));
    return result;
}

QString GetLunarDayText(const QDate& ADate)
{
    if (const std::optional<int> term = LC::SolarTermOfDay(ADate))
        return LC::SolarTermName(*term);
    const std::optional<Platform::TLunarDate> lunar = LC::SolarToLunar(ADate);
    if (!lunar)
        return {};
    return lunar->Day == 1 ? LC::MonthName(lunar->Month) : LC::DayName(lunar->Day);
}

QString GetLunarDateText(const QDate& ADate)
{
    const std::optional<Platform::TLunarDate> lunar = LC::SolarToLunar(ADate);
    if (!lunar)
        return {};
    return LC::MonthName(lunar->Month) + LC::DayName(lunar->Day);
}

QString GetSolarTermText(const QDate& ADate)
{
    const std::optional<int> term = LC::SolarTermOfDay(ADate);
    return term ? LC::SolarTermName(*term) : QString();
}
