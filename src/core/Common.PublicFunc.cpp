/*
 * Serves three separate jobs: matching typed letters against pinyin initials, turning a duration
 * in minutes into text and back, and turning a contact list node into a time range. Display and
 * parser both take their unit words from the language resources and count a day as 1440 minutes,
 * but the parser accepts more words than the display writes. The ranges start from the platform
 * clock's date and are built as UTC date-times, with the zero date left in a bound that a node
 * does not set.
 */
#include "core/Common.PublicFunc.h"

#include "core/FirstOfMonth.h"
#include "core/PinyinInitials.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Public.h"
#include "platform/Clock.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <iterator>

namespace {

// Folds a to z only, so the result does not depend on a locale and other characters stay as they
// are.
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

// The last millisecond of the day, so that a range ending here includes the whole day.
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
    // Needed because contains would find an empty text in every name.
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
    // Units that come to zero are left out: 1505 minutes show as 1 day, 1 hour and 5 minutes, 1445
    // as 1 day and 5 minutes.
    QString text = QString::number(AValue / 1440) + day;
    const int rest = AValue % 1440;
    if (rest / 60 > 0)
        text += QString::number(rest / 60) + hour;
    if (rest % 60 > 0)
        text += QString::number(rest % 60) + minute;
    return text;
}

namespace {

// The value of a digit the user may type (ASCII or full width); -1 for
// any other character.
int DigitValue(QChar ch)
{
    if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
        return ch.unicode() - '0';
    if (ch.unicode() >= 0xFF10 && ch.unicode() <= 0xFF19)
        return ch.unicode() - 0xFF10;
    return -1;
}

bool IsBlank(QChar ch)
{
    return ch.isSpace() || ch.unicode() == 0x3000; // the ideographic space
}

} // namespace

// Reads pairs of number and unit from left to right, with blanks allowed around each part. Blank
// text is 0 and a lone number is minutes. Text that is no duration and a duration above
// MaxEstimatedTime both give nullopt, but only the latter sets ATooLong, when it is passed. With
// the words "day" and "hour", "1 day 2 hour" adds up to 1440 + 120 = 1560.
std::optional<int> TPublicFunc::ParseEstimatedTime(const QString& AText, bool* ATooLong)
{
    if (ATooLong)
        *ATooLong = false;
    // Each unit with its words, longest first where one word starts
    // another ("分钟" before "分").
    struct TUnit {
        int Minutes;
        QStringList Words;
    };
    const auto words = [](std::initializer_list<const TResStringRec*> texts) {
        QStringList list;
        for (const TResStringRec* text : texts) {
            // Trimmed because the parser has already skipped blanks when it compares a word. Empty
            // words must stay out, since one would match at any position.
            const QString word = LoadResString(*text).trimmed();
            if (!word.isEmpty() && !list.contains(word, Qt::CaseInsensitive))
                list << word;
        }
        std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        return list;
    };
    const TUnit units[] = {
        {1440, words({&LanguageCtr_Form::Day, &LanguageCtr_Public::sdxDay})},
        {60, words({&LanguageCtr_Form::Hour, &LanguageCtr_Public::sdxHour})},
        {1, words({&LanguageCtr_Form::Minute, &LanguageCtr_Public::sdxMinute})},
    };
    // Numbers and sums stop growing past the largest duration: a text
    // written as a duration but longer than it is told apart from one that
    // is no duration at all.
    constexpr qint64 Beyond = qint64(MaxEstimatedTime) + 1;
    const qsizetype end = AText.size();
    qsizetype pos = 0;
    const auto skipBlanks = [&] {
        while (pos < end && IsBlank(AText.at(pos)))
            ++pos;
    };
    const auto result = [ATooLong](qint64 AMinutes) -> std::optional<int> {
        // Beyond is one above the limit, so a capped value ends in the too-long branch.
        if (AMinutes <= MaxEstimatedTime)
            return int(AMinutes);
        if (ATooLong)
            *ATooLong = true;
        return std::nullopt;
    };
    skipBlanks();
    if (pos == end)
        return 0;
    qint64 total = 0;
    size_t nextUnit = 0; // units come largest first, each once
    bool withUnits = false;
    while (pos < end) {
        qint64 number = 0;
        const qsizetype digits = pos;
        // The cap is applied after each digit, so a long run of digits settles at Beyond instead
        // of overflowing.
        for (int d; pos < end && (d = DigitValue(AText.at(pos))) >= 0; ++pos)
            number = std::min(number * 10 + d, Beyond);
        // No digit where a number has to start, as with a minus sign or a unit without its number.
        if (pos == digits)
            return std::nullopt;
        skipBlanks();
        if (pos == end) {
            // A number alone is minutes; after a unit it needs its own.
            if (withUnits)
                return std::nullopt;
            return result(number);
        }
        bool matched = false;
        for (size_t u = nextUnit; u < std::size(units) && !matched; ++u) {
            for (const QString& word : units[u].Words) {
                // mid stops at the end of the text, so a word longer than the rest does not
                // compare equal.
                if (QStringView(AText).mid(pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
                    continue;
                pos += word.size();
                total = std::min(total + number * units[u].Minutes, Beyond);
                // The next search begins after this unit: hours may follow days, but a repeated or
                // larger unit finds no match.
                nextUnit = u + 1;
                matched = true;
                break;
            }
        }
        // Also refuses decimals: in "1.5" the point is no unit word.
        if (!matched)
            return std::nullopt;
        withUnits = true;
        skipBlanks();
    }
    return result(total);
}

// Both bounds start as the zero date and the node's case overwrites them, so a node without a
// range gives back two zero dates.
void TPublicFunc::GetConnectListNodeTypeTimeRound(TContactConnectListNodeType AValue,
                                                  QDateTime& ABeginDT, QDateTime& AEndDT)
{
    // Read once, so both bounds rest on the same day even if midnight passes during the call.
    const QDate today = Platform::Clock().Now().date();
    // Starting from the 1st keeps month steps exact, since each month has one.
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
        // Begins today, not on the 1st, so the days already past are left out.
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
        // Begins at the last millisecond of a day, so in effect on the next one: on 20 June the
        // range covers 6 to 13 June. The following nodes work the same way, each ending at the
        // instant where the one before it begins, which leaves no gap between them.
        ABeginDT = EndOfDay(today.addDays(-15));
        AEndDT = EndOfDay(today.addDays(-7));
        break;
    case lctLCHalfMonthAgo:
        // addMonths falls back to the last day of a shorter month: from 31 March it gives 28 or 29
        // February.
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
        // The begin keeps the zero date, which leaves the range open towards the past.
        AEndDT = EndOfDay(today.addMonths(-12));
        break;
    case lctOCPastWeek: {
        // Seven days back is always in the previous week, and dayOfWeek counts from Monday as 1.
        // On Wednesday the 12th this gives the 5th, then 1 - 3 = -2 days to Monday the 3rd, and
        // the range ends on Sunday the 9th.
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
        // Three whole months ending with the previous one: in June, 1 March to 31 May.
        ABeginDT = StartOfDay(previousMonth.addMonths(-2));
        AEndDT = EndOfDay(LastOfMonth(previousMonth));
        break;
    case lctOCPastSixMonth:
        ABeginDT = StartOfDay(previousMonth.addMonths(-5));
        AEndDT = EndOfDay(LastOfMonth(previousMonth));
        break;
    case lctOCPastYear:
        // The whole previous calendar year, not the last twelve months.
        ABeginDT = StartOfDay(QDate(today.year() - 1, 1, 1));
        AEndDT = EndOfDay(QDate(today.year() - 1, 12, 31));
        break;
    default: // group heads, lctLCNoRecord
        break;
    }
}
