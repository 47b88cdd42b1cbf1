/*
 * Checks conversion between solar and lunar dates, solar terms, and the names and indexes of
 * months, days, zodiac animals, star signs and week days. Two fixture tables, read through
 * ReadFixture, are walked day by day over the served range, which ends up comparing every single
 * day; cases written by hand add known dates, times close to midnight and the edges of the range.
 * Input outside the range is expected to give an empty optional, an empty string or -1, not an
 * exception. The tests share no state and may run in any order.
 */
#include "platform/LunarCalendar.h"

#include "TestSupport.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <vector>

using namespace Platform;
namespace LC = Platform::LunarCalendar;

namespace {

// Non-comment lines of a fixture in tests/platform/data, split at blanks.
std::vector<QStringList> ReadFixture(const QString& name)
{
    std::vector<QStringList> rows;
    QFile file(TestSupport::SourceDir() + "/tests/platform/data/" + name);
    // A fixture that cannot be opened fails the test and gives no rows; the row counts asserted by
    // the callers then stop them before their loops pass by running zero times.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "cannot open fixture " << file.fileName().toStdString();
        return rows;
    }
    while (!file.atEnd()) {
        // readLine keeps the line end; without trimming, the last column would read "1\n" and the
        // leap flag would never equal "1".
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            rows.push_back(line.split(' ', Qt::SkipEmptyParts));
    }
    return rows;
}

std::string Str(const QDate& date) { return date.toString(Qt::ISODate).toStdString(); }

} // namespace

// Every day of the served range against the almanac's list of lunar months:
// the month of a day is the last month begun on or before it.
TEST(LunarCalendar, AgreesWithAlmanacOnEveryDay)
{
    // A row holds the first solar day of a month, the lunar year, the month number and the leap
    // flag, so "2023-03-22 2023 2 1" begins the leap second month of 2023.
    const std::vector<QStringList> months = ReadFixture("lunar_months.txt");
    ASSERT_GT(months.size(), 2400u);
    int checked = 0;
    // A month's length is the distance to the next row's first day, so the last row serves only as
    // an end and the loop stops one short.
    for (std::size_t i = 0; i + 1 < months.size(); ++i) {
        const QStringList& row = months[i];
        ASSERT_EQ(row.size(), 4);
        const QDate first = QDate::fromString(row[0], Qt::ISODate);
        const QDate next = QDate::fromString(months[i + 1][0], Qt::ISODate);
        const int year = row[1].toInt();
        const int month = row[2].toInt();
        const bool leap = row[3] == "1";
        const int length = static_cast<int>(first.daysTo(next));
        // The table may run past the served range; a month that begins after the last day is not
        // asked for at all.
        if (first > LC::LastDate())
            break;
        EXPECT_EQ(LC::MonthDays(year, month, leap), length) << Str(first);
        for (int day = 1; day <= length; ++day) {
            const QDate date = first.addDays(day - 1);
            // This leaves only the day loop. The last month begins on 2100-12-31, so one of its
            // days is compared, but its full length was still checked above.
            if (date > LC::LastDate())
                break;
            const TLunarDate expected{year, month, day, leap};
            const std::optional<TLunarDate> lunar = LC::SolarToLunar(date);
            ASSERT_TRUE(lunar.has_value()) << Str(date);
            ASSERT_EQ(*lunar, expected) << Str(date);
            ASSERT_EQ(LC::LunarToSolar(year, month, day, leap), date) << Str(date);
            ++checked;
        }
        // A day one past the end of the month must be refused and not carried over into the next
        // month.
        EXPECT_FALSE(LC::LunarToSolar(year, month, length + 1, leap).has_value()) << Str(first);
    }
    // Counts the days compared, since a table that began too late or stopped too early would fail
    // no check inside the loop. The 1 is for the last day, which daysTo leaves out.
    EXPECT_EQ(checked, LC::FirstDate().daysTo(LC::LastDate()) + 1);
}

// The day of every solar term of every year, and no term on any other day.
TEST(LunarCalendar, AgreesWithAlmanacOnSolarTerms)
{
    const std::vector<QStringList> years = ReadFixture("solar_terms.txt");
    // One row for each year from 1900 to 2100, both included.
    ASSERT_EQ(years.size(), 201u);
    for (const QStringList& row : years) {
        ASSERT_EQ(row.size(), 25);
        const int year = row[0].toInt();
        QDate termDays[LC::SolarTermCount];
        for (int index = 0; index < LC::SolarTermCount; ++index) {
            // The columns are four digits without a separator: "0204" gives month 2 and day 4.
            const QString mmdd = row[index + 1];
            termDays[index] = QDate(year, mmdd.left(2).toInt(), mmdd.mid(2).toInt());
            // This is asked for all terms of the year, including the January terms of 1900. They
            // lie before the first served day, so SolarTermDate answers for them while the day
            // loop below has to skip them.
            EXPECT_EQ(LC::SolarTermDate(year, index), termDays[index]) << year << " term " << index;
        }
        for (QDate date(year, 1, 1); date.year() == year; date = date.addDays(1)) {
            if (date < LC::FirstDate())
                continue;
            std::optional<int> expected;
            for (int index = 0; index < LC::SolarTermCount; ++index) {
                if (termDays[index] == date)
                    expected = index;
            }
            ASSERT_EQ(LC::SolarTermOfDay(date), expected) << Str(date);
        }
    }
}

// Well-known almanac dates, written down by hand.
TEST(LunarCalendar, KnownAlmanacDates)
{
    struct Case {
        QDate Solar;
        TLunarDate Lunar;
    };
    const Case cases[] = {
        {QDate(1900, 1, 31), {1900, 1, 1, false}},   // first day served
        {QDate(1901, 2, 19), {1901, 1, 1, false}},   // Spring Festival
        {QDate(1949, 1, 29), {1949, 1, 1, false}},
        {QDate(2000, 2, 5), {2000, 1, 1, false}},
        {QDate(2007, 4, 17), {2007, 3, 1, false}},   // new moon at 19:36 Beijing time
        {QDate(2020, 1, 25), {2020, 1, 1, false}},
        {QDate(2020, 5, 23), {2020, 4, 1, true}},    // leap fourth month
        {QDate(2023, 1, 22), {2023, 1, 1, false}},
        {QDate(2023, 3, 21), {2023, 2, 30, false}},  // last day before the leap month
        {QDate(2023, 3, 22), {2023, 2, 1, true}},    // leap second month
        {QDate(2023, 4, 20), {2023, 3, 1, false}},
        {QDate(2023, 9, 29), {2023, 8, 15, false}},  // Mid-Autumn
        {QDate(2024, 2, 9), {2023, 12, 30, false}},  // New Year's Eve
        {QDate(2024, 2, 10), {2024, 1, 1, false}},
        {QDate(2024, 9, 17), {2024, 8, 15, false}},
        {QDate(2025, 1, 29), {2025, 1, 1, false}},
        {QDate(2025, 7, 25), {2025, 6, 1, true}},    // leap sixth month
        {QDate(2025, 8, 23), {2025, 7, 1, false}},
        {QDate(2033, 12, 22), {2033, 11, 1, true}},  // leap eleventh month, not a leap seventh
        {QDate(2100, 12, 31), {2100, 12, 1, false}}, // last day served
    };
    // Each case is checked in both directions, so a wrong leap flag or lunar year shows even if
    // one conversion happens to be right.
    for (const Case& c : cases) {
        EXPECT_EQ(LC::SolarToLunar(c.Solar), c.Lunar) << Str(c.Solar);
        EXPECT_EQ(LC::LunarToSolar(c.Lunar.Year, c.Lunar.Month, c.Lunar.Day, c.Lunar.IsLeapMonth), c.Solar)
            << Str(c.Solar);
    }
    // Zero is an answer: a served year without a leap month. A year outside the range gives an
    // empty optional instead.
    EXPECT_EQ(LC::LeapMonth(2023), 2);
    EXPECT_EQ(LC::LeapMonth(2024), 0);
    EXPECT_EQ(LC::LeapMonth(2025), 6);
    EXPECT_EQ(LC::LeapMonth(2033), 11);

    struct Term {
        QDate Date;
        int Index;
    };
    // Index 0 is 立春 in February, so a calendar year runs through 22, 23, 0, 1 and on to 21;
    // 2024-01-06 is term 22 of 2024, not of 2023.
    const Term terms[] = {
        {QDate(2023, 12, 22), 21}, // 冬至
        {QDate(2024, 1, 6), 22},   // 小寒
        {QDate(2024, 2, 4), 0},    // 立春
        {QDate(2024, 4, 4), 4},    // 清明
        {QDate(2024, 6, 21), 9},   // 夏至
        {QDate(2024, 12, 21), 21}, // 冬至
        {QDate(2025, 2, 3), 0},    // 立春
        // Terms close to midnight in Beijing, where rough formulas slip a day.
        {QDate(2013, 12, 22), 21}, // 冬至 at 01:11
        {QDate(2018, 3, 21), 3},   // 春分 at 00:15
        {QDate(2023, 6, 21), 9},   // 夏至 at 22:57
    };
    for (const Term& t : terms) {
        EXPECT_EQ(LC::SolarTermOfDay(t.Date), t.Index) << Str(t.Date);
        EXPECT_EQ(LC::SolarTermDate(t.Date.year(), t.Index), t.Date) << Str(t.Date);
    }
    EXPECT_FALSE(LC::SolarTermOfDay(QDate(2024, 2, 5)).has_value());
}

TEST(LunarCalendar, FailsOutsideTheServedRange)
{
    for (const QDate& date : {QDate(1899, 12, 31), QDate(1900, 1, 30), QDate(2101, 1, 1), QDate()}) {
        EXPECT_FALSE(LC::SolarToLunar(date).has_value()) << Str(date);
        EXPECT_FALSE(LC::SolarTermOfDay(date).has_value()) << Str(date);
    }
    struct Bad {
        int Year, Month, Day;
        bool Leap;
    };
    const Bad bad[] = {
        {1899, 12, 1, false}, // before the table
        {2101, 1, 1, false},  // after the table
        {2100, 12, 2, false}, // lunar day that is already 2101-01-01
        {2023, 3, 1, true},   // 2023 has no leap third month
        {2023, 2, 30, true},  // the leap second month of 2023 has 29 days
        {2024, 13, 1, false},
        {2024, 0, 1, false},
        {2024, 1, 0, false},
        {2024, 1, 31, false},
    };
    for (const Bad& b : bad)
        EXPECT_FALSE(LC::LunarToSolar(b.Year, b.Month, b.Day, b.Leap).has_value())
            << b.Year << "-" << b.Month << "-" << b.Day << (b.Leap ? " leap" : "");
    EXPECT_FALSE(LC::LeapMonth(1899).has_value());
    EXPECT_FALSE(LC::LeapMonth(2101).has_value());
    EXPECT_FALSE(LC::SolarTermDate(1899, 0).has_value());
    EXPECT_FALSE(LC::SolarTermDate(2101, 0).has_value());
    // An index one past either end is refused and does not wrap into the neighbouring year.
    EXPECT_FALSE(LC::SolarTermDate(2024, 24).has_value());
    EXPECT_FALSE(LC::SolarTermDate(2024, -1).has_value());
}

TEST(LunarCalendar, Names)
{
    EXPECT_EQ(LC::MonthName(1), QStringLiteral("一月"));
    EXPECT_EQ(LC::MonthName(11), QStringLiteral("十一月"));
    EXPECT_EQ(LC::MonthName(12), QStringLiteral("十二月"));
    // The days are picked where the wording changes: 初 ends at 10, 二十 turns into 廿 from 20 to 21,
    // and 30 is written out.
    EXPECT_EQ(LC::DayName(1), QStringLiteral("初一"));
    EXPECT_EQ(LC::DayName(10), QStringLiteral("初十"));
    EXPECT_EQ(LC::DayName(11), QStringLiteral("十一"));
    EXPECT_EQ(LC::DayName(20), QStringLiteral("二十"));
    EXPECT_EQ(LC::DayName(21), QStringLiteral("廿一"));
    EXPECT_EQ(LC::DayName(30), QStringLiteral("三十"));
    EXPECT_EQ(LC::SolarTermName(0), QStringLiteral("立春"));
    EXPECT_EQ(LC::SolarTermName(21), QStringLiteral("冬至"));
    EXPECT_EQ(LC::SolarTermName(23), QStringLiteral("大寒"));
    EXPECT_TRUE(LC::MonthName(0).isEmpty());
    EXPECT_TRUE(LC::MonthName(13).isEmpty());
    EXPECT_TRUE(LC::DayName(0).isEmpty());
    EXPECT_TRUE(LC::DayName(31).isEmpty());
    EXPECT_TRUE(LC::SolarTermName(24).isEmpty());
    EXPECT_TRUE(LC::ZodiacName(12).isEmpty());
    EXPECT_TRUE(LC::StarSignName(-1).isEmpty());
}

TEST(LunarCalendar, ZodiacStarSignAndWeekDay)
{
    // The cycle has 12 animals and year 4 starts one. Year 3 is one step before it and must wrap
    // to the last animal, although 3 - 4 leaves a negative remainder in C++; -8 lies exactly 12
    // years before.
    const std::pair<int, QString> zodiac[] = {
        {1900, "鼠"}, {1984, "鼠"}, {2023, "兔"}, {2024, "龙"}, {2031, "猪"}, {3, "猪"}, {-8, "鼠"},
    };
    for (const auto& [year, name] : zodiac)
        EXPECT_EQ(LC::ZodiacName(LC::ZodiacIndex(year)), name) << year;

    struct Sign {
        int Month, Day, Index;
    };
    // The index counts from Aries at 0. Sign 9 spans the turn of the year, from December 22 to
    // January 19. February 29 is accepted, as no year is given, while days that exist in no year
    // give -1.
    const Sign signs[] = {
        {3, 20, 11}, {3, 21, 0},   // Pisces / Aries
        {4, 19, 0},  {4, 20, 1},   // Aries / Taurus
        {9, 23, 6},  {10, 23, 6},  {10, 24, 7},
        {12, 21, 8}, {12, 22, 9},  // Sagittarius / Capricorn
        {1, 19, 9},  {1, 20, 10},  // Capricorn / Aquarius
        {2, 18, 10}, {2, 19, 11}, {2, 29, 11},
        {2, 30, -1}, {13, 1, -1},  {0, 5, -1},
    };
    for (const Sign& s : signs)
        EXPECT_EQ(LC::StarSignIndex(s.Month, s.Day), s.Index) << s.Month << "-" << s.Day;
    EXPECT_EQ(LC::StarSignName(0), QStringLiteral("白羊座"));
    EXPECT_EQ(LC::StarSignName(6), QStringLiteral("天秤座"));
    EXPECT_EQ(LC::StarSignName(11), QStringLiteral("双鱼座"));

    // Sunday is 0 here, whereas QDate::dayOfWeek gives it 7 and uses 0 for an invalid date; that
    // date must give -1 so that it is not taken for a Sunday.
    EXPECT_EQ(LC::WeekDay(QDate(2024, 2, 4)), 0);  // Sunday
    EXPECT_EQ(LC::WeekDay(QDate(2024, 2, 5)), 1);  // Monday
    EXPECT_EQ(LC::WeekDay(QDate(2024, 2, 10)), 6); // Saturday
    EXPECT_EQ(LC::WeekDay(QDate()), -1);
}
