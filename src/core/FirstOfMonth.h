#pragma once
// FirstOfMonth: the first day of a day's month, where month ranges and the
// monthly and yearly recurrence rules start.
#include <QDate>

inline QDate FirstOfMonth(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}
