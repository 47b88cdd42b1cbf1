#include "core/DisplayFormat.h"

#include "platform/LunarCalendar.h"

namespace DisplayFormat {

// QDate::toString and QDateTime::toString with a pattern use the C locale's
// names, never the system's: with only numbers in the patterns the texts are
// the same under every locale.

QString DateText(const QDate& ADate)
{
    return ADate.isValid() ? ADate.toString(DatePattern()) : QString();
}

QString DateTimeText(const QDateTime& AValue)
{
    return AValue.isValid() ? AValue.toString(DateTimePattern()) : QString();
}

QString DateOrDateTimeText(const QDateTime& AValue)
{
    if (!AValue.isValid())
        return {};
    return AValue.time() == QTime(0, 0) ? DateText(AValue.date()) : DateTimeText(AValue);
}

QString DateTimeSecondsText(const QDateTime& AValue)
{
    return AValue.isValid() ? AValue.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString TimeText(const QTime& ATime)
{
    return ATime.isValid() ? ATime.toString(QStringLiteral("H:mm")) : QString();
}

QString LunarMonthDayText(int ALunarMonth, int ALunarDay)
{
    const QString month = Platform::LunarCalendar::MonthName(ALunarMonth);
    const QString day = Platform::LunarCalendar::DayName(ALunarDay);
    return month.isEmpty() || day.isEmpty() ? QString() : month + day;
}

QString FlagText(bool AValue)
{
    return AValue ? QStringLiteral("\u221A") : QString();
}

} // namespace DisplayFormat
