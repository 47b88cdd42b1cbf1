#include "core/LunarFunc.h"

#include <gtest/gtest.h>

namespace {
std::string Str(const QDate& date) { return date.toString(Qt::ISODate).toStdString(); }
} // namespace

TEST(LunarFunc, GetLunarMonthDay)
{
    struct Case {
        QDate Date;
        bool Ok;
        int Month, Day;
    };
    const Case cases[] = {
        {QDate(2024, 9, 17), true, 8, 15},
        {QDate(2023, 3, 22), true, 2, 1},   // first day of the leap second month: reported as 2
        {QDate(2024, 2, 9), true, 12, 30},
        {QDate(1900, 1, 31), true, 1, 1},
        {QDate(1899, 12, 31), false, 0, 0},
        {QDate(2101, 1, 1), false, 0, 0},
    };
    for (const Case& c : cases) {
        int month = -1;
        int day = -1;
        EXPECT_EQ(GetLunarMonthDay(month, day, c.Date), c.Ok) << Str(c.Date);
        EXPECT_EQ(month, c.Month) << Str(c.Date);
        EXPECT_EQ(day, c.Day) << Str(c.Date);
    }
}

TEST(LunarFunc, FindLunarDaySolarDate)
{
    struct Case {
        QDate Given; // month and day stand for the lunar month and day
        QDate Expected;
        const char* Why;
    };
    const Case cases[] = {
        {QDate(2024, 8, 15), QDate(2024, 9, 17), "Mid-Autumn 2024"},
        {QDate(2025, 1, 1), QDate(2025, 1, 29), "Spring Festival 2025"},
        // 2025 has a leap sixth month: lunar 6-10 falls on 07-04 (plain) and
        // 08-03 (leap); the later day, the one of the leap month, wins.
        {QDate(2025, 6, 10), QDate(2025, 8, 3), "leap month wins"},
        {QDate(2024, 8, 30), QDate(2024, 10, 2), "day 30 of a 30-day month"},
        {QDate(2000, 3, 30), QDate(2000, 3, 30), "day 30 missing in a 29-day month"},
        {QDate(2000, 12, 30), QDate(2000, 12, 30), "day 30 missing, window across the year end"},
        {QDate(2100, 11, 15), QDate(2100, 12, 15), "window leaves the served range"},
        {QDate(2100, 12, 31), QDate(2100, 12, 31), "nothing served after the range"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindLunarDaySolarDate(c.Given), c.Expected) << c.Why;

    // The time of day passes through.
    const QDateTime given(QDate(2024, 8, 15), QTime(13, 45, 10));
    EXPECT_EQ(FindLunarDaySolarDate(given), QDateTime(QDate(2024, 9, 17), QTime(13, 45, 10)));
    const QDateTime none(QDate(2000, 3, 30), QTime(8, 0));
    EXPECT_EQ(FindLunarDaySolarDate(none), none);
    EXPECT_FALSE(FindLunarDaySolarDate(QDate()).isValid());
}

TEST(LunarFunc, Texts)
{
    struct Case {
        QDate Date;
        QString DayText, DateText, TermText;
    };
    const Case cases[] = {
        {QDate(2024, 9, 17), "十五", "八月十五", ""},
        {QDate(2024, 2, 10), "一月", "一月初一", ""},     // first of a lunar month
        {QDate(2023, 3, 22), "二月", "二月初一", ""},     // first of the leap second month: plain name
        {QDate(2025, 8, 3), "初十", "六月初十", ""},      // a day of the leap sixth month
        {QDate(2024, 2, 4), "立春", "十二月廿五", "立春"},
        {QDate(2001, 6, 21), "夏至", "五月初一", "夏至"}, // a term on the first of a month shows the term
        {QDate(2024, 2, 9), "三十", "十二月三十", ""},
        {QDate(1899, 12, 31), "", "", ""},                // outside the served range
        {QDate(2101, 1, 1), "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetLunarDayText(c.Date), c.DayText) << Str(c.Date);
        EXPECT_EQ(GetLunarDateText(c.Date), c.DateText) << Str(c.Date);
        EXPECT_EQ(GetSolarTermText(c.Date), c.TermText) << Str(c.Date);
    }
}
