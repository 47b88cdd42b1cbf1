#include "core/Common.PublicFunc.h"

#include "core/FirstOfMonth.h"
#include "core/PinyinInitials.h"
#include "core/texts/LanguageCtr_Form.h"
#include "platform/Clock.h"

namespace {

QString FoldAsciiUpper(const QString& text)
{
    QString result = text;
    for (QChar& ch : result)
        if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'))
            ch = QChar(ch.unicode() - ('a' - 'A'));
    return result;
}

QDateTime StartOfDay(const QDate& date)
{
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

QDateTime EndOfDay(const QDate& date)
{
    return QDateTime(date, QTime(23, 59, 59, 999), Qt::UTC);
}

QDate LastOfMonth(const QDate& date)
{
    return QDate(date.year(), date.month(), date.daysInMonth());
}

} // namespace

QDateTime ZeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

bool TPublicFunc::MatchPY(const QString& ASubText, const QString& AText)
{
    if (ASubText.isEmpty())
        return false;
    return FoldAsciiUpper(GetPYInitials(AText)).contains(FoldAsciiUpper(ASubText));
}

QString TPublicFunc::GetEstimatedTimeDisplay(int AValue)
{
    const QString minute = LoadResString(LanguageCtr_Form::Minute);
    const QString hour = LoadResString(LanguageCtr_Form::Hour);
    const QString day = LoadResString(LanguageCtr_Form::Day);
    if (AValue <= 0)
        return {};
    if (AValue < 60)
        return QString::number(AValue) + minute;
    if (AValue < 1440) {
        QString text = QString::number(AValue / 60) + hour;
        if (AValue % 60 > 0)
            text += QString::number(AValue % 60) + minute;
        return text;
    }
    QString text = QString::number(AValue / 1440) + day;
    const int rest = AValue % 1440;
    if (rest / 60 > 0)
        text += QString::number(rest / 60) + hour;
    if (rest % 60 > 0)
        text += QString::number(rest % 60) + minute;
    return text;
}

void TPublicFunc::GetConnectListNodeTypeTimeRound(TContactConnectListNodeType AValue,
                                                  QDateTime& ABeginDT, QDateTime& AEndDT)
{
    const QDate today = Platform::Clock().Now().date();
    const QDate previousMonth = FirstOfMonth(today).addMonths(-1);
    ABeginDT = ZeroDateTime();
    AEndDT = ZeroDateTime();
    switch (AValue) {
    case lctNCToday:
        ABeginDT = StartOfDay(today);
        AEndDT = EndOfDay(today);
        break;
    case lctNCTomrrow:
        ABeginDT = StartOfDay(today.addDays(1));
        AEndDT = EndOfDay(today.addDays(1));
        break;
    case lctNCNextThreeDays:
        ABeginDT = StartOfDay(today.addDays(1));
        AEndDT = StartOfDay(today.addDays(3));
        break;
    case lctNCNextSevenDays:
        ABeginDT = StartOfDay(today.addDays(1));
        AEndDT = StartOfDay(today.addDays(7));
        break;
    case lctNCThisMonth:
        ABeginDT = StartOfDay(today);
        AEndDT = EndOfDay(LastOfMonth(today));
        break;
    case lctNCNextMonth: {
        const QDate next = FirstOfMonth(today).addMonths(1);
        ABeginDT = StartOfDay(next);
        AEndDT = EndOfDay(LastOfMonth(next));
        break;
    }
    case lctLCLastSevenDays:
        ABeginDT = StartOfDay(today.addDays(-6));
        AEndDT = EndOfDay(today.addDays(1));
        break;
    case lctLCAWeekAgo:
        ABeginDT = EndOfDay(today.addDays(-15));
        AEndDT = EndOfDay(today.addDays(-7));
        break;
    case lctLCHalfMonthAgo:
        ABeginDT = EndOfDay(today.addMonths(-1));
        AEndDT = EndOfDay(today.addDays(-15));
        break;
    case lctLCAMonthAgo:
        ABeginDT = EndOfDay(today.addMonths(-2));
        AEndDT = EndOfDay(today.addMonths(-1));
        break;
    case lctLCTwoMonthAgo:
        ABeginDT = EndOfDay(today.addMonths(-3));
        AEndDT = EndOfDay(today.addMonths(-2));
        break;
    case lctLCThreeMonthAgo:
        ABeginDT = EndOfDay(today.addMonths(-6));
        AEndDT = EndOfDay(today.addMonths(-3));
        break;
    case lctLCSixMonthAgo:
        ABeginDT = EndOfDay(today.addMonths(-12));
        AEndDT = EndOfDay(today.addMonths(-6));
        break;
    case lctLCOneYearAgo:
        AEndDT = EndOfDay(today.addMonths(-12));
        break;
    case lctOCPastWeek: {
        const QDate weekAgo = today.addDays(-7);
        const QDate monday = weekAgo.addDays(1 - weekAgo.dayOfWeek());
        ABeginDT = StartOfDay(monday);
        AEndDT = EndOfDay(monday.addDays(6));
        break;
    }
    case lctOCPastMonth:
        ABeginDT = StartOfDay(previousMonth);
        AEndDT = EndOfDay(LastOfMonth(previousMonth));
        break;
    case lctOCPastThreeMonth:
        ABeginDT = StartOfDay(previousMonth.addMonths(-2));
        AEndDT = EndOfDay(LastOfMonth(previousMonth));
        break;
    case lctOCPastSixMonth:
        ABeginDT = StartOfDay(previousMonth.addMonths(-5));
        AEndDT = EndOfDay(LastOfMonth(previousMonth));
        break;
    case lctOCPastYear:
        ABeginDT = StartOfDay(QDate(today.year() - 1, 1, 1));
        AEndDT = EndOfDay(QDate(today.year() - 1, 12, 31));
        break;
    default: // group heads, lctLCNoRecord
        break;
    }
}
