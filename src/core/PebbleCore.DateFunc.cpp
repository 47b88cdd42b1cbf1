/*
 * Looks the weekday up in Qt's Chinese locale by number, Monday 1 to Sunday 7.
 */
#include "core/PebbleCore.DateFunc.h"

#include <QLocale>

QString LongDayName(const QDate& ADate)
{
    if (!ADate.isValid())
        return {};
    return QLocale(QLocale::Chinese, QLocale::China).dayName(ADate.dayOfWeek(), QLocale::LongFormat);
}
