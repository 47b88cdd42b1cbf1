#pragma once
// Date and time texts: the status bar's weekday, the time format of the
// log and of reminder texts.
#include <QDate>
#include <QLocale>
#include <QString>

// The long name of the date's weekday ("星期一"); the empty text for an
// invalid date. The interface is Chinese whatever the system's locale says
// (as every other text), so the name is the Chinese one.
QString LongDayName(const QDate& ADate);

// The locale's long time format without its time-zone part: stored times
// are wall-clock times, so a zone would be wrong.
QString LongTimeFormat(const QLocale& ALocale);
