/*
 * Turns a time-range command and a day into a window of dates, and a view type into a status set.
 * WindowOn does the calculation from the day it is given; Window and CustomDefaults only supply
 * today's date from the clock.
 */
#include "tasks/store/TimeRound.h"

#include "platform/Clock.h"

std::optional<TProjectTaskStatusSet> DataViewStatusSet(TDataViewType type)
{
    switch (type) {
    case dvtActive:
        return StatusSetActive;
    case dvtCompleted:
        return StatusSetClosed;
    default:
        return std::nullopt;
    }
}

TTimeRound::TTimeRound(const Platform::IClock& clock) : FClock(&clock) {}

TTimeRound::TTimeRound() = default;

QDate TTimeRound::Today() const
{
    const Platform::IClock& clock = FClock ? *FClock : Platform::Clock();
    return clock.Now().date();
}

QDateTime TTimeRound::StartOfDay(const QDate& date)
{
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

QDateTime TTimeRound::EndOfDay(const QDate& date)
{
    return QDateTime(date, QTime(23, 59, 59, 999), Qt::UTC);
}

TTimeWindow TTimeRound::WindowOn(TTimeRoundKind kind, const QDate& today)
{
    const auto days = [](const QDate& first, const QDate& last) {
        return TTimeWindow{StartOfDay(first), EndOfDay(last)};
    };
    // dayOfWeek runs from 1 for Monday to 7 for Sunday: a Wednesday moves by 1 - 3 = -2 days, a
    // Sunday by -6, so Sunday closes its week.
    const auto mondayOf = [](const QDate& date) { return date.addDays(1 - date.dayOfWeek()); };
    const auto monthOf = [&](const QDate& date) {
        const QDate first(date.year(), date.month(), 1);
        return days(first, QDate(date.year(), date.month(), first.daysInMonth()));
    };
    switch (kind) {
    case TTimeRoundKind::Yesterday:
        return days(today.addDays(-1), today.addDays(-1));
    case TTimeRoundKind::Today:
        return days(today, today);
    case TTimeRoundKind::Tomorrow:
        return days(today.addDays(1), today.addDays(1));
    case TTimeRoundKind::After7Days:
        return days(today, today.addDays(6));
    case TTimeRoundKind::Week:
        return days(mondayOf(today), mondayOf(today).addDays(6));
    case TTimeRoundKind::LastWeek: {
        // From Wednesday 15 May 2024 seven days back is 8 May, whose Monday is 6 May; the window
        // ends on Sunday 12 May.
        const QDate monday = mondayOf(today.addDays(-7));
        return days(monday, monday.addDays(6));
    }
    case TTimeRoundKind::Month:
        return monthOf(today);
    case TTimeRoundKind::LastMonth:
        // addMonths keeps the day where the month has it and takes the
        // month's last day otherwise (31 March gives 28 or 29 February).
        return monthOf(today.addMonths(-1));
    case TTimeRoundKind::Year:
        return days(QDate(today.year(), 1, 1), QDate(today.year(), 12, 31));
    case TTimeRoundKind::Custom:
        break;
    }
    // Reached by Custom. The end is 00:00 of today, not its last millisecond as in the other
    // windows, because these are starting dates for the dialog; FromDates extends the chosen last
    // day to its end.
    return {StartOfDay(QDate(today.year(), 1, 1)), StartOfDay(today)};
}

TTimeWindow TTimeRound::Window(TTimeRoundKind kind) const
{
    return WindowOn(kind, Today());
}

TTimeWindow TTimeRound::CustomDefaults() const
{
    return WindowOn(TTimeRoundKind::Custom, Today());
}

std::optional<TTimeWindow> TTimeRound::FromDates(const QDate& first, const QDate& last)
{
    // Equal dates pass and give a window of one day.
    if (!first.isValid() || !last.isValid() || last < first)
        return std::nullopt;
    return TTimeWindow{StartOfDay(first), EndOfDay(last)};
}
