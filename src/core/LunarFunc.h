#pragma once
// Lunar helpers of the status bar, the calendar view, the reminder engine,
// recurring items and lunar birthdays, built on Platform::LunarCalendar.
// Lunar months are reported 1..12 whether or not they are leap months.
// Outside the years the lunar calendar serves (1900-01-31 .. 2100-12-31)
// the texts are empty and GetLunarMonthDay fails.
#include <QDate>
#include <QDateTime>
#include <QString>

// Lunar month (1..12) and day (1..30) of a date; false (and both set to 0)
// when the date cannot be converted.
bool GetLunarMonthDay(int& ALunarMonth, int& ALunarDay, const QDate& ADate);

// The solar date on which the lunar month and day given as ADate's month and
// day numbers fall (15 August stands for the 15th day of the 8th lunar
// month): the latest such day from ADate to ADate plus three months, so a
// day of a leap month wins over the plain month before it; ADate itself when
// no day in that span matches (day 30 of a 29-day month, for example).
QDate FindLunarDaySolarDate(const QDate& ADate);
// The same, keeping ADate's time of day.
QDateTime FindLunarDaySolarDate(const QDateTime& ADate);

// Text of a calendar day cell: the solar term on its day, else the lunar
// month's name on the first day of a lunar month, else the lunar day's name.
QString GetLunarDayText(const QDate& ADate);

// Status-bar text: lunar month name followed by the day name ("八月十五").
QString GetLunarDateText(const QDate& ADate);

// Name of the solar term falling on the date, or the empty text.
QString GetSolarTermText(const QDate& ADate);
