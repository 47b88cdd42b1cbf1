#pragma once
// How the program writes dates, times and flags for a person to read: one
// rule for every list, tree, print, export, pop-up, status bar, default
// title and date box, whatever the system's locale says.
//
// - A date reads "2026-12-14", a date and time "2026-12-14 09:05" (24-hour
//   clock, no seconds); the few texts that show seconds (the log, a
//   reminder rule's time, a date-time pasted into a document) use
//   DateTimeSecondsText. Invalid values read as the empty text.
// - A lunar month and day read as the lunar calendar names them
//   ("十一月初六"), never with a solar month's name.
// - A set flag reads as a check mark, an unset one as nothing; never
//   "true" or "false".
// The locale the program's other texts follow (Qt's dialogs, calendar
// pop-ups, file type names) is set at start (Language_DevChinese).
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace DisplayFormat {

// Patterns for QDateTimeEdit::setDisplayFormat and the texts below.
inline QString DatePattern() { return QStringLiteral("yyyy-MM-dd"); }
inline QString DateTimePattern() { return QStringLiteral("yyyy-MM-dd HH:mm"); }

QString DateText(const QDate& ADate);
QString DateTimeText(const QDateTime& AValue);
// The date alone when the time is exactly midnight (a value without a time
// of day), else DateTimeText.
QString DateOrDateTimeText(const QDateTime& AValue);
QString DateTimeSecondsText(const QDateTime& AValue);
// "9:05": hour without a leading zero, as the time boxes write it.
QString TimeText(const QTime& ATime);

// "十一月初六" for lunar month 11, day 6; empty outside 1..12 / 1..30.
QString LunarMonthDayText(int ALunarMonth, int ALunarDay);

// A check mark for a set flag, nothing for an unset one.
QString FlagText(bool AValue);

} // namespace DisplayFormat
