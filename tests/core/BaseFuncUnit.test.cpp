#include "core/BaseFuncUnit.h"

#include <gtest/gtest.h>

TEST(BaseFuncUnit, GetMonthWeekNo)
{
    struct Case {
        int WeekNo, WeekDay;
        QDate Month, Expected;
    };
    const Case cases[] = {
        {1, 1, QDate(2024, 1, 17), QDate(2024, 1, 1)},   // month starting on a Monday: its 1st
        {2, 1, QDate(2024, 1, 1), QDate(2024, 1, 8)},
        {4, 1, QDate(2024, 1, 31), QDate(2024, 1, 22)},
        {1, 0, QDate(2024, 1, 5), QDate(2024, 1, 7)},    // first Sunday
        {1, 7, QDate(2024, 1, 5), QDate(2024, 1, 7)},    // 7 is Sunday too
        {3, 6, QDate(2024, 2, 1), QDate(2024, 2, 17)},   // third Saturday
        {5, 0, QDate(2015, 2, 10), QDate(2015, 2, 22)},  // last Sunday of February 2015
        {5, 7, QDate(2015, 2, 28), QDate(2015, 2, 22)},
        {5, 5, QDate(2024, 3, 1), QDate(2024, 3, 29)},   // last Friday, a fifth one
        {5, 4, QDate(2024, 2, 1), QDate(2024, 2, 29)},   // last Thursday on a leap day
        {5, 3, QDate(2024, 2, 1), QDate(2024, 2, 28)},   // only four Wednesdays: the fourth
        {0, 3, QDate(2024, 5, 20), QDate(2024, 5, 1)},   // other week numbers: the 1st
        {6, 3, QDate(2024, 5, 20), QDate(2024, 5, 1)},
        {-1, 3, QDate(2024, 5, 20), QDate(2024, 5, 1)},
        {2, -6, QDate(2024, 5, 20), QDate(2024, 5, 13)}, // -6 counts round to Monday
        {4, 2, QDate(1900, 1, 1), QDate(1900, 1, 23)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TBaseFunc::GetMonthWeekNo(c.WeekNo, c.WeekDay, c.Month), c.Expected)
            << c.WeekNo << "/" << c.WeekDay << " in " << c.Month.toString(Qt::ISODate).toStdString();
    EXPECT_FALSE(TBaseFunc::GetMonthWeekNo(1, 1, QDate()).isValid());
}
