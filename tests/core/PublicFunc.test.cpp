/*
 * Checks the static helpers of TPublicFunc through tables of inputs and expected results: writing
 * and reading durations, matching Chinese text by its pinyin initials, and computing the time
 * windows of contact list nodes. Durations depend on replaceable unit texts and windows depend on
 * the current day, both of which are global state. Small guard objects therefore install the
 * Chinese units or a fixed clock and undo that on destruction, so each must stay alive while the
 * helper under test is called.
 */
#include "core/Common.PublicFunc.h"

#include "platform/Clock.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Public.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Enters the Chinese unit words for the lifetime of the object and puts the
// previous texts back afterwards.
class TChineseUnits {
public:
    TChineseUnits()
    {
        for (Entry& e : FEntries) {
            // The old text must be read before it is overwritten, since the destructor has no
            // other source for it.
            e.Old = LoadResString(*e.Text);
            cxSetResourceString(*e.Text, QString::fromUtf8(e.Chinese));
        }
    }
    ~TChineseUnits()
    {
        for (const Entry& e : FEntries)
            cxSetResourceString(*e.Text, e.Old);
    }

private:
    // Text points at the resource record and does not own it; Old stays empty until the
    // constructor fills it.
    struct Entry {
        const TResStringRec* Text;
        const char* Chinese;
        QString Old;
    };
    // Minutes differ between the two groups: the display writes the short form from
    // LanguageCtr_Form, while the parser must accept the long form from LanguageCtr_Public as
    // well.
    Entry FEntries[6] = {{&LanguageCtr_Form::Minute, "分", {}},     {&LanguageCtr_Form::Hour, "小时", {}},
                         {&LanguageCtr_Form::Day, "天", {}},        {&LanguageCtr_Public::sdxMinute, "分钟", {}},
                         {&LanguageCtr_Public::sdxHour, "小时", {}}, {&LanguageCtr_Public::sdxDay, "天", {}}};
};

TEST(PublicFunc, EstimatedTimeDisplay)
{
    // Parts that are zero are left out, and zero or negative input gives an empty text. 1441 is
    // one day and one minute, so the hours vanish; 4380 is 3 * 1440 + 60, giving three days and
    // one hour.
    struct Case {
        int Minutes;
        const char* Text;
    } const cases[] = {
        {-5, ""},       {0, ""},          {1, "1分"},          {45, "45分"},
        {59, "59分"},   {60, "1小时"},    {90, "1小时30分"},   {1439, "23小时59分"},
        {1440, "1天"},  {1441, "1天1分"}, {1500, "1天1小时"},  {1501, "1天1小时1分"},
        {4380, "3天1小时"},
    };
    TChineseUnits chinese;
    for (const Case& c : cases)
        EXPECT_EQ(TPublicFunc::GetEstimatedTimeDisplay(c.Minutes).toStdString(), c.Text) << c.Minutes;
}

// A duration read back as the program writes durations; anything else is
// none.
TEST(PublicFunc, EstimatedTimeRead)
{
    // A bare number counts as minutes and blank text as 0. Units must run from days down to
    // minutes, each at most once, and a number after a unit needs its own. An amount may exceed
    // the next larger unit, so 36 hours is 2160. Full-width digits and spaces are accepted.
    // 1491308 days are 2147483520 minutes, 127 below the int limit, so adding 3 hours (180) is
    // refused.
    struct Case {
        const char* Text;
        int Minutes; // -1: not a duration
    } const cases[] = {
        {"", 0},
        {"   ", 0},
        {"0", 0},
        {"5", 5},
        {" 7 ", 7},
        {"0090", 90},
        {"25分", 25},
        {"2小时", 120},
        {"1天21小时", 2700},
        {"1天1分", 1441},
        {"1小时30分", 90},
        {"1天1小时1分", 1501},
        {"90分", 90},
        {"36小时", 2160},
        {"1小时30分钟", 90},
        {"25分钟", 25},
        {"2 小时 30 分", 150},
        {"\u3000" "3天", 4320},
        {"\uFF12\uFF15分", 25},
        {"2147483647", 2147483647},
        {"2147483648", -1},
        {"1491308天", 1491308 * 1440},
        {"1491309天", -1},
        {"1491308天3小时", -1},
        {"abc", -1},
        {"2h", -1},
        {"2H", -1},
        {"1.5小时", -1},
        {"-5", -1},
        {"+5", -1},
        {"分", -1},
        {"小时2", -1},
        {"2小时1天", -1},
        {"2分3分", -1},
        {"1天21", -1},
        {"5 6", -1},
        {"一小时", -1},
        {"2小时半", -1},
    };
    TChineseUnits chinese;
    for (const Case& c : cases) {
        const std::optional<int> read = TPublicFunc::ParseEstimatedTime(QString::fromUtf8(c.Text));
        // No valid duration is negative, so -1 can stand for an empty result without hiding a real
        // one.
        EXPECT_EQ(read.value_or(-1), c.Minutes) << c.Text;
    }

    // A duration written as one but longer than the longest is told apart
    // from a text that is none.
    const struct {
        // The long run of nines exceeds even 64 bits and must still be reported as too long. Size
        // counts only when the whole text has the form of a duration: trailing letters or a minus
        // sign make it false.
        const char* Text;
        bool TooLong;
    } refused[] = {
        {"2147483648", true},      {"99999999999", true},    {"1491309天", true},
        {"1491308天3小时", true},  {"999999999999999999999999999分", true},
        {"99999999999abc", false}, {"-99999999999", false},  {"abc", false},
        {"2h", false},             {"25分abc", false},        {"-5", false},
    };
    for (const auto& r : refused) {
        // Starts at the opposite of the expected value, so a call that never sets the flag fails.
        bool tooLong = !r.TooLong;
        EXPECT_FALSE(TPublicFunc::ParseEstimatedTime(QString::fromUtf8(r.Text), &tooLong).has_value()) << r.Text;
        EXPECT_EQ(tooLong, r.TooLong) << r.Text;
    }
    // Starts as true because a successful read has to clear the flag too.
    bool tooLong = true;
    EXPECT_EQ(TPublicFunc::ParseEstimatedTime(QStringLiteral("2147483647"), &tooLong), TPublicFunc::MaxEstimatedTime);
    EXPECT_FALSE(tooLong);
}

// Whatever the program writes reads back as the minutes it was written
// from, in the Chinese texts and in the built-in English ones.
TEST(PublicFunc, EstimatedTimeRoundTrip)
{
    // Covers each minute from slightly below zero to just over three days, where all combinations
    // of units occur, then sparse values up to the int limit.
    std::vector<int> values;
    for (int m = -3; m <= 3 * 1440 + 5; ++m)
        values.push_back(m);
    // The counter is 64 bits wide because the step past INT_MAX would overflow an int before the
    // loop condition could stop it.
    for (qint64 m = 1; m < INT_MAX; m = m * 7 + 13)
        values.push_back(int(m));
    values.push_back(INT_MAX);
    values.push_back(INT_MAX - 1439);
    const auto roundTrip = [&values] {
        for (const int m : values) {
            const QString text = TPublicFunc::GetEstimatedTimeDisplay(m);
            const std::optional<int> read = TPublicFunc::ParseEstimatedTime(text);
            // ASSERT rather than EXPECT, since dereferencing an empty optional below would be
            // undefined. It leaves only the lambda, so the second pass still runs after a failure
            // in the first.
            ASSERT_TRUE(read.has_value()) << m << " " << text.toStdString();
            // Negative minutes are written as an empty text, which reads back as 0.
            ASSERT_EQ(*read, std::max(m, 0)) << text.toStdString();
        }
    };
    roundTrip();
    // Must come after the first pass, which needs the built-in texts still in place.
    TChineseUnits chinese;
    roundTrip();
}

TEST(PublicFunc, MatchPY)
{
    // The search has to be an unbroken run within the initials, ignoring case: the three
    // characters give ZGR, so "gr" matches and "rg" does not. Latin letters stand for themselves,
    // which lets "gA" span both scripts. An empty search matches nothing.
    struct Case {
        const char* Search;
        const char* Text;
        bool Match;
    } const cases[] = {
        {"zg", "中国人", true}, {"ZGR", "中国人", true}, {"gr", "中国人", true}, {"rg", "中国人", false},
        {"", "中国人", false},  {"", "", false},         {"ABC", "中国abc", true}, {"gA", "中国abc", true},
        {"中", "中国", false}, // the initials hold letters, not the characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(TPublicFunc::MatchPY(QString::fromUtf8(c.Search), QString::fromUtf8(c.Text)), c.Match)
            << c.Search << " in " << c.Text;
}

// QDateTime equality compares moments, so a result with the same clock reading in a zone with
// another offset would not be equal.
QDateTime Start(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}

// The last millisecond of the day, for windows whose final day is included in full.
QDateTime End(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(23, 59, 59, 999), Qt::UTC);
}

// Installs a fixed clock for the lifetime of the object.
class TFixedToday {
public:
    // The time of day is deliberately not midnight, so a window that carried it along instead of
    // using day boundaries would fail.
    explicit TFixedToday(const QDate& today) : FClock(QDateTime(today, QTime(15, 42, 7))) { Platform::SetClock(&FClock); }
    // Unregisters the clock before the member it points to is destroyed. It does not bring back an
    // earlier clock, so these objects must not be nested.
    ~TFixedToday() { Platform::SetClock(nullptr); }

private:
    Platform::TFixedClock FClock;
};

struct TWindowCase {
    QDate Today;
    TContactConnectListNodeType Node;
    QDateTime Begin;
    QDateTime End;
};

void CheckWindows(const std::vector<TWindowCase>& cases)
{
    for (const TWindowCase& c : cases) {
        TFixedToday today(c.Today);
        // Both start out invalid, so a node for which the helper left either one unset would fail
        // the comparison.
        QDateTime begin;
        QDateTime end;
        TPublicFunc::GetConnectListNodeTypeTimeRound(c.Node, begin, end);
        EXPECT_EQ(begin, c.Begin) << "node " << int(c.Node) << " on " << c.Today.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(end, c.End) << "node " << int(c.Node) << " on " << c.Today.toString(Qt::ISODate).toStdString();
    }
}

// All 23 nodes on Monday 31 March 2025 (one month back clamps to 28 February).
TEST(PublicFunc, ContactWindowsOnTheLastDayOfMarch)
{
    // The "next" day windows start tomorrow and end at midnight beginning their last day: three
    // days run from 1 April 0:00 to 3 April 0:00. This month starts today, not on the 1st.
    const QDate t(2025, 3, 31);
    // Marks an absent bound: nodes without a window have it at both ends, and the oldest "ago"
    // window has it as its beginning.
    const QDateTime zero = ZeroDateTime();
    EXPECT_EQ(zero, QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC));
    // From a week ago backwards, each "ago" window ends exactly where the next older one begins,
    // for example at the end of 16 March. The past week is the previous Monday to Sunday, and past
    // months are whole calendar months before the current one.
    CheckWindows({
        {t, lctNC, zero, zero},
        {t, lctNCToday, Start(2025, 3, 31), End(2025, 3, 31)},
        {t, lctNCTomrrow, Start(2025, 4, 1), End(2025, 4, 1)},
        {t, lctNCNextThreeDays, Start(2025, 4, 1), Start(2025, 4, 3)},
        {t, lctNCNextSevenDays, Start(2025, 4, 1), Start(2025, 4, 7)},
        {t, lctNCThisMonth, Start(2025, 3, 31), End(2025, 3, 31)},
        {t, lctNCNextMonth, Start(2025, 4, 1), End(2025, 4, 30)},
        {t, lctLC, zero, zero},
        {t, lctLCLastSevenDays, Start(2025, 3, 25), End(2025, 4, 1)},
        {t, lctLCAWeekAgo, End(2025, 3, 16), End(2025, 3, 24)},
        {t, lctLCHalfMonthAgo, End(2025, 2, 28), End(2025, 3, 16)},
        {t, lctLCAMonthAgo, End(2025, 1, 31), End(2025, 2, 28)},
        {t, lctLCTwoMonthAgo, End(2024, 12, 31), End(2025, 1, 31)},
        {t, lctLCThreeMonthAgo, End(2024, 9, 30), End(2024, 12, 31)},
        {t, lctLCSixMonthAgo, End(2024, 3, 31), End(2024, 9, 30)},
        {t, lctLCOneYearAgo, zero, End(2024, 3, 31)},
        {t, lctLCNoRecord, zero, zero},
        {t, lctOC, zero, zero},
        {t, lctOCPastWeek, Start(2025, 3, 24), End(2025, 3, 30)},
        {t, lctOCPastMonth, Start(2025, 2, 1), End(2025, 2, 28)},
        {t, lctOCPastThreeMonth, Start(2024, 12, 1), End(2025, 2, 28)},
        {t, lctOCPastSixMonth, Start(2024, 9, 1), End(2025, 2, 28)},
        {t, lctOCPastYear, Start(2024, 1, 1), End(2024, 12, 31)},
    });
}

// Year and week boundaries, the leap day and values outside the enumeration.
TEST(PublicFunc, ContactWindowsAtBoundaries)
{
    const QDateTime zero = ZeroDateTime();
    const QDate leap(2024, 3, 31);
    const QDate wednesday(2025, 1, 15);
    // Sunday closes its week, so it must give the same past week, 6 to 12 January, as the
    // Wednesday before it.
    const QDate sunday(2025, 1, 19);
    const QDate newYear(2025, 1, 1);
    // On 1 January 2025 the current week began on 30 December, so the past week is 23 to 29
    // December. In the leap year, one month back from 31 March clamps to 29 February. The numbers
    // 23 and 255 belong to no node and must give the zero date at both ends.
    CheckWindows({
        {leap, lctLCHalfMonthAgo, End(2024, 2, 29), End(2024, 3, 16)},
        {leap, lctLCOneYearAgo, zero, End(2023, 3, 31)},
        {wednesday, lctOCPastWeek, Start(2025, 1, 6), End(2025, 1, 12)},
        {sunday, lctOCPastWeek, Start(2025, 1, 6), End(2025, 1, 12)},
        {wednesday, lctOCPastMonth, Start(2024, 12, 1), End(2024, 12, 31)},
        {wednesday, lctNCNextMonth, Start(2025, 2, 1), End(2025, 2, 28)},
        {newYear, lctOCPastWeek, Start(2024, 12, 23), End(2024, 12, 29)},
        {newYear, lctOCPastSixMonth, Start(2024, 7, 1), End(2024, 12, 31)},
        {newYear, lctLCLastSevenDays, Start(2024, 12, 26), End(2025, 1, 2)},
        {QDate(2024, 12, 31), lctNCThisMonth, Start(2024, 12, 31), End(2024, 12, 31)},
        {QDate(2024, 12, 31), lctNCNextMonth, Start(2025, 1, 1), End(2025, 1, 31)},
        {QDate(2024, 12, 31), lctNCNextSevenDays, Start(2025, 1, 1), Start(2025, 1, 7)},
        {newYear, static_cast<TContactConnectListNodeType>(23), zero, zero},
        {newYear, static_cast<TContactConnectListNodeType>(255), zero, zero},
    });
}

} // namespace
