// The birthday rules without database or clock: the due test (by hand and
// against a scan of the lunar calendar), zodiac and star sign, display name.
#include "contacts/store/ContactBirthday.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QRandomGenerator>
#include <QSet>

#include <map>
#include <optional>
#include <vector>

namespace LC = Platform::LunarCalendar;

namespace {

QDate D(const char* text)
{
    return QDate::fromString(QLatin1String(text), Qt::ISODate);
}

// One birthday tested on one day: the days left, -1 when not due.
struct TDueCase {
    const char* Birthday; // empty: no birthday
    bool Lunar;
    bool Remind;
    qint64 PreDays;
    const char* Day;
    int Left;
};

} // namespace

// Due from the lead time before the birthday through the birthday: the
// window's edges (the day before it opens, its first day, inside, the
// birthday, the day after), without a reminder, across the year's end, on
// 29 February and for lunar birthdays.
TEST(ContactBirthdayDue, DaysLeftAtTheWindowsEdges)
{
    const TDueCase cases[] = {
        {"1965-03-10", false, false, 0, "2026-03-10", 0},
        {"1965-03-10", false, false, 0, "2026-03-09", -1},
        {"1965-03-10", false, false, 0, "2026-03-11", -1},
        {"1980-03-10", false, true, 3, "2026-03-06", -1},
        {"1980-03-10", false, true, 3, "2026-03-07", 3},
        {"1980-03-10", false, true, 3, "2026-03-08", 2},
        {"1980-03-10", false, true, 3, "2026-03-10", 0},
        {"1980-03-10", false, true, 3, "2026-03-11", -1},
        {"1980-03-10", false, true, 0, "2026-03-10", 0},
        {"1980-03-10", false, true, 0, "2026-03-09", -1},
        // The day count without the reminder, or below 0, is no lead.
        {"1980-03-10", false, false, 3, "2026-03-07", -1},
        {"1980-03-10", false, false, 3, "2026-03-10", 0},
        {"1980-03-10", false, true, -5, "2026-03-10", 0},
        {"1980-03-10", false, true, -5, "2026-03-09", -1},
        // Read as a year at most: every day is inside.
        {"1980-03-10", false, true, 400, "2025-03-11", 364},
        {"1980-03-10", false, true, 400, "2023-03-11", 365},
        {"1980-03-10", false, true, 400, "2025-03-10", 0},
        // The year's end.
        {"1990-01-02", false, true, 3, "2026-12-29", -1},
        {"1990-01-02", false, true, 3, "2026-12-30", 3},
        {"1990-01-02", false, true, 3, "2026-12-31", 2},
        {"1990-01-02", false, true, 3, "2027-01-02", 0},
        {"1990-01-02", false, true, 3, "2027-01-03", -1},
        {"1990-12-31", false, true, 1, "2026-12-31", 0},
        {"1990-12-31", false, true, 1, "2027-01-01", -1},
        // 29 February: on the 28th in a year without it.
        {"1988-02-29", false, false, 0, "2026-02-28", 0},
        {"1988-02-29", false, false, 0, "2026-03-01", -1},
        {"1988-02-29", false, false, 0, "2028-02-28", -1},
        {"1988-02-29", false, false, 0, "2028-02-29", 0},
        {"1988-02-29", false, true, 2, "2026-02-26", 2},
        {"1988-02-29", false, true, 2, "2026-02-25", -1},
        {"1988-02-29", false, true, 2, "2028-02-27", 2},
        {"1988-02-29", false, true, 2, "2028-02-28", 1},
        {"1970-01-01", false, false, 0, "2026-01-01", 0},
        {"1901-06-01", false, false, 0, "2026-06-01", 0},
        {"", false, false, 0, "2026-01-01", -1},
        {"", false, true, 10, "1970-01-01", -1},
        // Lunar: the 15th of the eighth month.
        {"1980-08-15", true, false, 0, "2025-10-06", 0},
        {"1980-08-15", true, false, 0, "2026-09-25", 0},
        {"1980-08-15", true, false, 0, "2026-08-15", -1},
        {"1980-08-15", true, true, 3, "2026-09-21", -1},
        {"1980-08-15", true, true, 3, "2026-09-22", 3},
        {"1980-08-15", true, true, 3, "2026-09-25", 0},
        {"1980-08-15", true, true, 3, "2026-09-26", -1},
        {"1990-12-20", true, false, 0, "2026-02-07", 0},
        {"1990-12-20", true, false, 0, "2027-01-27", 0},
        {"1990-12-20", true, false, 0, "2026-12-20", -1},
        {"1990-11-20", true, false, 0, "2026-01-08", 0},
        {"1990-11-20", true, false, 0, "2026-12-28", 0},
        // A lunar window across the solar year's end.
        {"1990-12-20", true, true, 10, "2026-01-27", -1},
        {"1990-12-20", true, true, 10, "2026-01-28", 10},
        {"1990-12-20", true, true, 10, "2026-02-07", 0},
        {"1990-12-20", true, true, 10, "2026-02-08", -1},
        {"2000-12-30", true, false, 0, "2026-02-16", 0},
        {"2000-12-30", true, false, 0, "2026-12-30", -1},
        {"2000-12-30", true, false, 0, "2026-02-17", -1},
        {"1975-06-10", true, false, 0, "2025-08-03", 0},
        {"1975-06-10", true, false, 0, "2025-07-04", -1},
        {"1980-08-15", true, false, 0, "2101-01-01", -1},
        {"1980-08-15", true, false, 0, "2100-12-31", -1},
        {"1980-08-15", true, false, 0, "1899-12-31", -1},
    };
    for (const TDueCase& c : cases) {
        const QDate birthday = *c.Birthday ? D(c.Birthday) : QDate();
        const std::optional<int> left = BirthdayDaysLeft(birthday, c.Lunar, c.Remind, c.PreDays, D(c.Day));
        EXPECT_EQ(left.value_or(-1), c.Left)
            << c.Birthday << " lunar " << c.Lunar << " remind " << c.Remind << " N " << c.PreDays << " on " << c.Day;
        EXPECT_EQ(ContactBirthdayDue(birthday, c.Lunar, c.Remind, c.PreDays, D(c.Day)), c.Left >= 0) << c.Day;
    }
}

// A lunar birthday in a year that repeats its month: due on the leap
// month's day, and its star sign is that day's, as the reminder reckons it.
TEST(ContactBirthdayDue, ALeapMonthCountsForTheReminderAndTheStarSign)
{
    // 1952 repeats the fifth month: lunar 1952-05-28 falls in July in the
    // leap month (Cancer) and in June in the plain one (Gemini).
    ASSERT_EQ(LC::LeapMonth(1952), 5);
    const QDate leapDay = *LC::LunarToSolar(1952, 5, 28, true);
    const QDate plainDay = *LC::LunarToSolar(1952, 5, 28, false);
    ASSERT_EQ(leapDay.month(), 7);
    ASSERT_EQ(plainDay.month(), 6);
    EXPECT_EQ(BirthdayDaysLeft(D("1952-05-28"), true, false, 0, leapDay), 0);
    EXPECT_FALSE(ContactBirthdayDue(D("1952-05-28"), true, false, 0, plainDay));
    EXPECT_EQ(LunarBirthdaySolarDate(1952, 5, 28), leapDay);
    EXPECT_EQ(LC::StarSignName(ContactBirthdaySigns(D("1952-05-28"), true).StarSign), QStringLiteral("巨蟹座"));
    // Day 30 of a 29-day month: its 29th for both.
    int shortMonths = 0;
    for (int year = 1950; year < 2050; ++year)
        for (int month = 1; month <= 12; ++month) {
            const bool leap = LC::LeapMonth(year).value_or(0) == month;
            if (month == 2 || LC::MonthDays(year, month, leap) != 29)
                continue;
            ++shortMonths;
            const QDate last = *LC::LunarToSolar(year, month, 29, leap);
            ASSERT_EQ(LunarBirthdaySolarDate(year, month, 30), last) << year << "-" << month;
            ASSERT_EQ(BirthdayDaysLeft(QDate(1940, month, 30), true, false, 0, last), std::optional<int>(0))
                << year << "-" << month;
        }
    EXPECT_GT(shortMonths, 100);
}

// Each birthday's days from a walk over every day of 2023-2028: a solar
// birthday on its month and day (29 February on the 28th without it); a
// lunar one in each lunar year on the leap month of its number when the
// year has one, else the plain month, on its day or, for day 30 of a month
// without it, the month's last day.
TEST(ContactBirthdayDue, AgreesWithAScanOfTheCalendar)
{
    struct TDay {
        QDate Date;
        Platform::TLunarDate Lunar;
    };
    std::vector<TDay> days;
    for (QDate d(2023, 1, 1); d <= QDate(2028, 12, 31); d = d.addDays(1))
        days.push_back({d, *LC::SolarToLunar(d)});

    QRandomGenerator random(20260310);
    for (int i = 0; i < 300; ++i) {
        const QDate birthday = QDate(1930, 1, 1).addDays(random.bounded(QDate(1930, 1, 1).daysTo(QDate(2010, 12, 31))));
        const bool lunar = random.bounded(2) == 1;
        const bool remind = random.bounded(2) == 1;
        const int preDays = random.bounded(31);
        const int m = birthday.month(), d = birthday.day();

        QSet<QDate> occurrences;
        if (!lunar) {
            for (const TDay& day : days)
                if (day.Date.month() == m &&
                    (day.Date.day() == d ||
                     (m == 2 && d == 29 && day.Date.day() == 28 && !QDate::isLeapYear(day.Date.year()))))
                    occurrences.insert(day.Date);
        } else {
            // lunar year -> (leap?) -> the days of month m in order
            std::map<int, std::map<bool, std::vector<TDay>>> months;
            for (const TDay& day : days)
                if (day.Lunar.Month == m)
                    months[day.Lunar.Year][day.Lunar.IsLeapMonth].push_back(day);
            for (auto& [year, kinds] : months) {
                const std::vector<TDay>& month = kinds.count(true) ? kinds[true] : kinds[false];
                bool found = false;
                for (const TDay& day : month)
                    if (day.Lunar.Day == d) {
                        occurrences.insert(day.Date);
                        found = true;
                    }
                if (!found && d == 30 && month.back().Lunar.Day == 29 && month.front().Lunar.Day == 1)
                    occurrences.insert(month.back().Date);
            }
        }
        const int lead = remind ? preDays : 0;
        int birthdays = 0;
        for (QDate day(2024, 1, 1); day <= QDate(2027, 12, 31); day = day.addDays(1)) {
            std::optional<int> expected;
            for (int left = 0; left <= lead && !expected; ++left)
                if (occurrences.contains(day.addDays(left)))
                    expected = left;
            birthdays += expected == 0;
            ASSERT_EQ(BirthdayDaysLeft(birthday, lunar, remind, preDays, day), expected)
                << birthday.toString(Qt::ISODate).toStdString() << " lunar " << lunar << " remind " << remind
                << " N " << preDays << " on " << day.toString(Qt::ISODate).toStdString();
        }
        // Once a year, give or take the lunar years that fall twice or not
        // at all in a solar span; a lunar 31st never comes.
        if (lunar && d == 31) {
            EXPECT_EQ(birthdays, 0);
        } else {
            EXPECT_GE(birthdays, 3);
            EXPECT_LE(birthdays, 5);
        }
    }
}

TEST(ContactBirthdayDue, OnePlanAnswersAsTheSingleTest)
{
    QRandomGenerator random(7);
    for (const QDate day : {QDate(2026, 1, 28), QDate(2026, 2, 28), QDate(2025, 12, 31)}) {
        TBirthdayDayPlan plan(day);
        for (int i = 0; i < 2000; ++i) {
            const QDate birthday = QDate(1930, 1, 1).addDays(random.bounded(30000));
            const bool lunar = random.bounded(3) == 0, remind = random.bounded(2) == 1;
            const int preDays = random.bounded(-3, 40);
            EXPECT_EQ(plan.Due(birthday, lunar, remind, preDays),
                      ContactBirthdayDue(birthday, lunar, remind, preDays, day));
        }
    }
}

TEST(ContactBirthdaySigns, Table)
{
    const struct {
        const char* Birthday;
        bool Lunar;
        const char* Animal;
        const char* Sign;
    } cases[] = {
        {"1991-02-04", false, "马", "水瓶座"}, {"1991-02-15", false, "羊", "水瓶座"},
        {"1990-12-20", true, "马", "水瓶座"},  {"1965-03-10", false, "蛇", "双鱼座"},
        {"1850-08-15", true, "狗", "狮子座"},
    };
    for (const auto& c : cases) {
        const TBirthdaySigns signs = ContactBirthdaySigns(D(c.Birthday), c.Lunar);
        EXPECT_EQ(LC::ZodiacName(signs.Zodiac), QString::fromUtf8(c.Animal)) << c.Birthday;
        EXPECT_EQ(LC::StarSignName(signs.StarSign), QString::fromUtf8(c.Sign)) << c.Birthday;
    }
    EXPECT_EQ(ContactBirthdaySigns(QDate(), false), TBirthdaySigns{});
}
