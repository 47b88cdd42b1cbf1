#pragma once
// The status bar's weekday.
#include <QDate>
#include <QString>

// The long name of the date's weekday ("星期一"); the empty text for an
// invalid date. The interface is Chinese whatever the system's locale says
// (as every other text), so the name is the Chinese one.
QString LongDayName(const QDate& ADate);
