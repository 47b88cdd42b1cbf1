#include "core/PebbleCore.DateFunc.h"

#include <QLocale>

QString LongDayName(const QDate& ADate)
{
    if (!ADate.isValid())
        return {};
    return QLocale(QLocale::Chinese, QLocale::China).dayName(ADate.dayOfWeek(), QLocale::LongFormat);
}

QString LongTimeFormat(const QLocale& ALocale)
{
    const QString format = ALocale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar ch : format) {
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && ch == QLatin1Char('t'))
            continue;
        result += ch;
    }
    return result.simplified();
}
