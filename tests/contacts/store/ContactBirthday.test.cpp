// The birthday rules without database or clock: the due test (by hand and
// against a scan of the lunar calendar), zodiac and star sign, display name.
#include "contacts/store/ContactBirthday.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QRandomGenerator>
#include <QSet>

#include <map>
#include <vector>

namespace LC = Platform::LunarCalendar;

namespace {

QDate D(const char* text)
{
    return QDate::fromString(QLatin1String(text), Qt::ISODate);
}

struct TDueCase {
    const char* Birthday; // empty: no birthday
    bool Lunar;
    bool Remind;
    qint64 PreDays;
    std::vector<const char*> DueOn, NotDueOn;
};

} // namespace

TEST(ContactBirthdayDue, Table)
{
    const TDueCase cases[] = {
        {"1965-03-10", false, false, 0, {"2026-03-10"}, {"2026-03-09", "2026-03-11"}},
        {"1980-03-10", false, true, 3, {"2026-03-07"}, {"2026-03-10", "2026-03-13"}},
        {"1980-03-10", false, true, 0, {"2026-03-10"}, {}},
        {"1980-03-10", false, false, 3, {"2026-03-10"}, {"2026-03-07"}},
        {"1980-03-10", false, true, -5, {"2026-03-10"}, {}},
        {"1980-03-10", false, true, 400, {"2025-03-10", "2023-03-11"}, {"2023-03-10"}},
        {"1990-01-02", false, true, 3, {"2026-12-30"}, {"2027-01-02"}},
        {"1988-02-29", false, false, 0, {"2026-02-28", "2028-02-29"}, {"2028-02-28", "2026-03-01"}},
        {"1970-01-01", false, false, 0, {"2026-01-01"}, {}},
        {"1901-06-01", false, false, 0, {"2026-06-01"}, {}},
        {"", false, false, 0, {}, {"2026-01-01", "1970-01-01"}},
        {"1980-08-15", true, false, 0, {"2025-10-06", "2026-09-25"}, {"2026-08-15"}},
        {"1990-12-20", true, false, 0, {"2026-02-07", "2027-01-27"}, {"2026-12-20"}},
        {"1990-11-20", true, false, 0, {"2026-01-08", "2026-12-28"}, {}},
        {"1990-12-20", true, true, 10, {"2026-01-28"}, {"2026-02-07"}},
        {"2000-12-30", true, false, 0, {"2026-02-16"}, {"2026-12-30", "2026-02-17"}},
        {"1975-06-10", true, false, 0, {"2025-08-03"}, {"2025-07-04"}},
        {"1980-08-15", true, false, 0, {}, {"2101-01-01", "2100-12-31", "1899-12-31"}},
    };
    for (const TDueCase& c : cases) {
        const QDate birthday = *c.Birthday ? D(c.Birthday) : QDate();
        for (const char* day : c.DueOn)
            EXPECT_TRUE(ContactBirthdayDue(birthday, c.Lunar, c.Remind, c.PreDays, D(day)))
                << c.Birthday << " lunar " << c.Lunar << " N " << c.PreDays << " on " << day;
        for (const char* day : c.NotDueOn)
            EXPECT_FALSE(ContactBirthdayDue(birthday, c.Lunar, c.Remind, c.PreDays, D(day)))
                << c.Birthday << " lunar " << c.Lunar << " N " << c.PreDays << " on " << day;
    }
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
        int due = 0;
        for (QDate day(2024, 1, 1); day <= QDate(2027, 12, 31); day = day.addDays(1)) {
            const bool expected = occurrences.contains(day.addDays(lead));
            due += expected;
            ASSERT_EQ(ContactBirthdayDue(birthday, lunar, remind, preDays, day), expected)
                << birthday.toString(Qt::ISODate).toStdString() << " lunar " << lunar << " remind " << remind
                << " N " << preDays << " on " << day.toString(Qt::ISODate).toStdString();
        }
        // Once a year, give or take the lunar years that fall twice or not
        // at all in a solar span; a lunar 31st never comes.
        if (lunar && d == 31) {
            EXPECT_EQ(due, 0);
        } else {
            EXPECT_GE(due, 3);
            EXPECT_LE(due, 5);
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

TEST(ContactDisplayName, Table)
{
    const struct {
        const char *FullName, *DisplayName, *FirstName, *LastName, *Expected;
    } cases[] = {
        {"", "", "王", "小明", "王小明"},
        {"", "", "Doe", "Jane", "Jane Doe"},
        {"", "", "", "Jane", "Jane "},
        {"", "", "Doe", "", " Doe"},
        {"  ", "Shown", "Doe", "Jane", "Shown"},
        {"Full Name", "Shown", "Doe", "Jane", "Full Name"},
        {" ", " ", " ", "", ""},
        {"", "", "", "小明", "小明"},
        {"", "", "龥x", "y", "龥xy"},  // U+9FA5, the last ideograph counted
        {"", "", "\u9FA6", "y", "y \u9FA6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContactDisplayName(QString::fromUtf8(c.FullName), QString::fromUtf8(c.DisplayName),
                                     QString::fromUtf8(c.FirstName), QString::fromUtf8(c.LastName)),
                  QString::fromUtf8(c.Expected))
            << c.FirstName << "/" << c.LastName;
}
