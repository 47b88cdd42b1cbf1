#pragma once
// FirstOfMonth: the first day of the day's month, where the monthly and
// yearly recurrence rules count from.
#include <QDate>

inline QDate FirstOfMonth(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}
