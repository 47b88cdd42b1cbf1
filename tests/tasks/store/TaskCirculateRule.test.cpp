// The date arithmetic of recurrence rules, without a database: which dates
// fall due, where the rule stands afterwards, the item times and the rule
// descriptions. Today is Wednesday 12 March 2025 unless a case says else.
#include "core/texts/TextGroups.h"
#include "tasks/store/TaskCirculateRule.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

#include <functional>
#include <set>

namespace {

// Text that is no valid ISO date gives an invalid QDate and no error, so a typo in a literal shows
// up only through the comparisons that use it.
QDate D(const char* iso)
{
    return QDate::fromString(QLatin1String(iso), Qt::ISODate);
}

// "YYYY-MM-DD" or "YYYY-MM-DDThh:mm", wall-clock.
QDateTime DT(const char* iso)
{
    // The date part is ten characters long and the T stands at index 10, so the time begins at
    // index 11: "2025-03-12T14:35" gives "14:35". Shorter text means midnight. UTC keeps the
    // wall-clock value free of daylight-saving gaps, so equal texts give equal times on every
    // machine.
    const QString text = QLatin1String(iso);
    const QTime time = text.size() > 10 ? QTime::fromString(text.mid(11), QStringLiteral("hh:mm")) : QTime(0, 0);
    return QDateTime(QDate::fromString(text.left(10), Qt::ISODate), time, Qt::UTC);
}

// The weekday, month and year expectations below are worked out by hand from this date. Moving it
// means recalculating nearly all the tables, not just the rows that spell the date out.
const QDate Today = D("2025-03-12");

// Kind 2 is the daily rule. A null last leaves LastCirculateDate invalid, which stands for a rule
// without a date; the makers below pass last straight to DT instead, so a weekly case without a
// date has to clear the field afterwards.
TTaskCirculateRule Daily(int interval, const char* last)
{
    TTaskCirculateRule r;
    r.CirculateType = 2;
    r.Day_DayInterval = interval;
    r.LastCirculateDate = last ? DT(last) : QDateTime();
    return r;
}

// days: "MTWtFSs" letters of the selected weekdays; marks: those an earlier
// version marked (for the week of last).
TTaskCirculateRule Weekly(int interval, const char* days, const char* last, const char* marks = "")
{
    TTaskCirculateRule r;
    r.CirculateType = 3;
    r.Week_WeekInterval = interval;
    // The position of a letter is the array index, 0 for Monday to 6 for Sunday, and case matters:
    // T is Tuesday and t Thursday, S is Saturday and s Sunday. "MWF" therefore selects indexes 0,
    // 2 and 4.
    const QString letters = QStringLiteral("MTWtFSs");
    for (int i = 0; i < 7; ++i) {
        r.WeekDays[i] = QString::fromLatin1(days).contains(letters.at(i));
        // A slot holds 0 for no mark, this constant for a mark that names no day, or the Julian
        // day number of the date it was made for. The maker sets only the first two; cases with
        // pinned marks write the number themselves.
        r.WeekCreated[i] =
            QString::fromLatin1(marks).contains(letters.at(i)) ? TTaskCirculateRule::EarlierVersionWeekMark : 0;
    }
    r.LastCirculateDate = DT(last);
    return r;
}

// The cases use cirType 0 for a fixed day of the month, 1 for the n-th weekday and 2 for the last
// day. Kinds 1 and 2 do not depend on day; for kind 1 the case has to set Month_WeekNum and
// Month_WeekDay as well.
TTaskCirculateRule Monthly(int interval, int cirType, int day, const char* last)
{
    TTaskCirculateRule r;
    r.CirculateType = 4;
    r.Month_MonthInterval = interval;
    r.Month_MonthCirType = cirType;
    r.Month_Day = day;
    r.LastCirculateDate = DT(last);
    return r;
}

// The first argument is the month, where Monthly takes its interval; a yearly rule has no interval
// here. The cirType values mean the same as for Monthly, with Year_WeekNum and Year_WeekDay behind
// kind 1.
TTaskCirculateRule Yearly(int month, int cirType, int day, const char* last)
{
    TTaskCirculateRule r;
    r.CirculateType = 5;
    r.Year_Month = month;
    r.Year_MonthCirType = cirType;
    r.Year_Day = day;
    r.LastCirculateDate = DT(last);
    return r;
}

// The rule comes in by value, so change works on a copy and the result can stand directly in a
// case row. This is how rows set the fields that the makers have no parameter for.
TTaskCirculateRule With(TTaskCirculateRule r, const std::function<void(TTaskCirculateRule&)>& change)
{
    change(r);
    return r;
}

// Turning the dates into text lets the rows list plain strings. The lists are compared element by
// element, so a wrong order, a repeated date or a missing one fails just as a wrong date does.
QStringList Dates(const std::vector<QDate>& dates)
{
    QStringList list;
    for (const QDate& d : dates)
        list << d.toString(Qt::ISODate);
    return list;
}

// Any value other than 0 yields its letter, so a pinned mark and an unpinned one look alike here.
// What a row checks is which weekdays remain marked, not the stored numbers.
QString Marks(const std::array<qint64, 7>& marks)
{
    QString text;
    const QString letters = QStringLiteral("MTWtFSs");
    for (int i = 0; i < 7; ++i)
        if (marks[size_t(i)] != 0)
            text += letters.at(i);
    return text;
}

// One row of a table: the rule before the pass, the day of the pass and the expected plan. Items
// are expected in the order in which the plan lists them.
struct TCase {
    const char* Name;
    TTaskCirculateRule Rule;
    QDate Today;
    QStringList Items;
    const char* Last;  // nullptr: LastCirculateDate stays
    // An empty string is not the same as nullptr: it demands that the plan reports a change and
    // that no mark is left afterwards.
    const char* Marks; // nullptr: the marks stay
};

// Plan leaves the rule alone and returns the new state with a flag for each part, so a row can be
// checked without storing anything. The flags are tested in both directions: a plan that announces
// a write the row does not expect fails, too. EXPECT rather than ASSERT lets the remaining
// comparisons of the row run after a mismatch.
void Check(const TCase& c)
{
    // Every row fails on the same few lines below, so the case name in the trace is what tells the
    // rows apart.
    SCOPED_TRACE(c.Name);
    const TTaskCirculatePlan plan = c.Rule.Plan(c.Today);
    EXPECT_EQ(Dates(plan.ItemDates), c.Items);
    if (c.Last) {
        EXPECT_TRUE(plan.LastCirculateDateChanged);
        EXPECT_EQ(plan.LastCirculateDate, DT(c.Last));
    } else {
        EXPECT_FALSE(plan.LastCirculateDateChanged) << plan.LastCirculateDate.toString(Qt::ISODate).toStdString();
    }
    if (c.Marks) {
        EXPECT_TRUE(plan.WeekCreatedChanged);
        EXPECT_EQ(Marks(plan.WeekCreated), QLatin1String(c.Marks));
    } else {
        EXPECT_FALSE(plan.WeekCreatedChanged);
    }
}

TEST(TaskCirculateRule, TodayIsAWednesday)
{
    // Qt counts weekdays from 1 for Monday, so 3 is Wednesday. If this fails, the weekly
    // expectations have lost their footing and their failures say nothing about the rule.
    ASSERT_EQ(Today.dayOfWeek(), 3);
}

// LastCirculateDate is the next candidate still to be handled, not the date of the last item. With
// interval 2 from the 7th, the 7th, 9th and 11th are due by the 12th and the rule then stands on
// the 13th. Times of day play no part: an end at 17:00 on the 10th still includes the 10th, and
// the date written back is at midnight.
TEST(TaskCirculateRule, DailyRules)
{
    // Candidates before the start date are stepped over without items, and the steps are counted
    // from the last date, not from the start. Interval 3 from the 1st gives the 1st, 4th, 7th,
    // 10th and 13th; with a start on the 5th the first two are dropped, the 7th and 10th are made
    // and the 13th is written.
    const TCase cases[] = {
        {"interval 2 from five days ago", Daily(2, "2025-03-07"), Today, {"2025-03-07", "2025-03-09", "2025-03-11"},
         "2025-03-13", nullptr},
        {"interval 1, last date today with a time", Daily(1, "2025-03-12T14:35"), Today, {"2025-03-12"},
         "2025-03-13", nullptr},
        {"no last date counts as today", Daily(3, nullptr), Today, {"2025-03-12"}, "2025-03-15", nullptr},
        {"last date ahead", Daily(1, "2025-03-13"), Today, {}, nullptr, nullptr},
        {"end date two days ago, last date four days ago",
         With(Daily(1, "2025-03-08"), [](auto& r) { r.CirculateEndDate = DT("2025-03-10T17:00"); }), Today,
         {"2025-03-08", "2025-03-09", "2025-03-10"}, "2025-03-11", nullptr},
        {"after its end date", With(Daily(1, "2025-03-11"), [](auto& r) { r.CirculateEndDate = DT("2025-03-10"); }),
         Today, {}, nullptr, nullptr},
        {"starts next week: passed over to the start",
         With(Daily(1, "2025-03-12T09:00"), [](auto& r) { r.CirculateStartDate = DT("2025-03-19T09:00"); }), Today,
         {}, "2025-03-19", nullptr},
        // The candidates before the start are passed only on a pass where
        // the first of them is due.
        {"last date ahead, start later: nothing yet",
         With(Daily(1, "2025-03-13"), [](auto& r) { r.CirculateStartDate = DT("2025-03-19"); }), Today, {}, nullptr,
         nullptr},
        {"after its end, start later: nothing",
         With(Daily(1, "2025-03-11"),
              [](auto& r) {
                  // The last date, the 11th, lies before today and before the start, which alone
                  // would move the rule forward to the 19th. It is also past the end on the 10th,
                  // and that decides: nothing is made and nothing is written.
                  r.CirculateStartDate = DT("2025-03-19");
                  r.CirculateEndDate = DT("2025-03-10");
              }),
         Today, {}, nullptr, nullptr},
        {"start reached", With(Daily(1, "2025-03-19"), [](auto& r) { r.CirculateStartDate = DT("2025-03-19"); }),
         D("2025-03-20"), {"2025-03-19", "2025-03-20"}, "2025-03-21", nullptr},
        {"start between two candidates keeps the rhythm",
         With(Daily(3, "2025-03-01"), [](auto& r) { r.CirculateStartDate = DT("2025-03-05"); }), Today,
         {"2025-03-07", "2025-03-10"}, "2025-03-13", nullptr},
        {"interval 0 counts as 1", Daily(0, "2025-03-10"), Today, {"2025-03-10", "2025-03-11", "2025-03-12"},
         "2025-03-13", nullptr},
        {"negative interval counts as 1", Daily(-7, "2025-03-11"), Today, {"2025-03-11", "2025-03-12"},
         "2025-03-13", nullptr},
        {"leap day and year end", Daily(1, "2024-02-28"), D("2024-03-01"),
         {"2024-02-28", "2024-02-29", "2024-03-01"}, "2024-03-02", nullptr},
    };
    for (const TCase& c : cases)
        Check(c);
}

// While selected days of the week are still open, the rule stands on the day after the pass; once
// none is left, it jumps to a Monday, counted in intervals from the Monday of the current week.
// Friday the 14th with interval 2 belongs to the week of the 10th, so the rule goes to the 24th.
TEST(TaskCirculateRule, WeeklyRules)
{
    // A week is stepped over while its Monday plus seven days is still before the start. For a
    // start on Wednesday 2 April, the week of 24 March goes (31 March is earlier) and 31 March
    // stays. For a start on Monday 31 March the rule already stops on 24 March, since seven days
    // later is the start itself. With interval 2 the Mondays are 10 and 24 March and 7 April, so
    // the rule lands on the last of these.
    const TCase cases[] = {
        {"Mon/Wed/Fri on Wednesday: Monday and Wednesday, week stays open on Thursday",
         Weekly(1, "MWF", "2025-03-10"), Today, {"2025-03-10", "2025-03-12"}, "2025-03-13", nullptr},
        {"the same rule on Friday closes the week", Weekly(1, "MWF", "2025-03-13"), D("2025-03-14"),
         {"2025-03-14"}, "2025-03-17", nullptr},
        {"interval 2 closes onto the Monday two weeks on", Weekly(2, "MWF", "2025-03-13"), D("2025-03-14"),
         {"2025-03-14"}, "2025-03-24", nullptr},
        {"a second pass the same day makes nothing", Weekly(1, "MWF", "2025-03-13"), Today, {}, nullptr, nullptr},
        {"nothing due on Thursday", Weekly(1, "MWF", "2025-03-13"), D("2025-03-13"), {}, nullptr, nullptr},
        {"across week ends from two weeks back", Weekly(1, "MWF", "2025-02-24T08:00"), Today,
         {"2025-02-24", "2025-02-26", "2025-02-28", "2025-03-03", "2025-03-05", "2025-03-07", "2025-03-10",
          "2025-03-12"},
         "2025-03-13", nullptr},
        {"Sunday belongs to the week of its Monday", Weekly(1, "s", "2025-03-16"), D("2025-03-16"),
         {"2025-03-16"}, "2025-03-17", nullptr},
        {"no weekday: the date jumps past this week", Weekly(1, "", "2025-02-17"), Today, {}, "2025-03-17",
         nullptr},
        {"no date stands on this Monday", With(Weekly(1, "MWF", "2025-03-10"), [](auto& r) {
             // Weekly has already set a date, so it is cleared here. Without one the rule begins
             // on the Monday of today's week, and Monday the 10th is still made up for. A daily
             // rule without a date begins today instead.
             r.LastCirculateDate = QDateTime();
         }),
         Today, {"2025-03-10", "2025-03-12"}, "2025-03-13", nullptr},
        {"a date inside the week: its days before it are done", Weekly(1, "MWF", "2025-03-11T16:00"), Today,
         {"2025-03-12"}, "2025-03-13", nullptr},
        {"start more than a week ahead: passed over to its week",
         With(Weekly(1, "MWF", "2025-03-10"), [](auto& r) { r.CirculateStartDate = DT("2025-04-02"); }), Today, {},
         "2025-03-31", nullptr},
        {"start more than a week ahead, interval 2 keeps the rhythm",
         With(Weekly(2, "MWF", "2025-03-10"), [](auto& r) { r.CirculateStartDate = DT("2025-04-02"); }), Today, {},
         "2025-04-07", nullptr},
        {"next week ahead of a later start: nothing yet",
         With(Weekly(1, "MWF", "2025-03-17"), [](auto& r) { r.CirculateStartDate = DT("2025-04-09"); }), Today, {},
         nullptr, nullptr},
        {"start inside the week: earlier days are not due",
         With(Weekly(1, "MWF", "2025-03-10"), [](auto& r) { r.CirculateStartDate = DT("2025-03-12"); }), Today,
         {"2025-03-12"}, "2025-03-13", nullptr},
        {"end inside the week closes it",
         With(Weekly(1, "MWF", "2025-03-10"), [](auto& r) { r.CirculateEndDate = DT("2025-03-11"); }), Today,
         {"2025-03-10"}, "2025-03-17", nullptr},
        {"after the end date", With(Weekly(1, "MWF", "2025-03-17"), [](auto& r) { r.CirculateEndDate = DT("2025-03-11"); }),
         D("2025-03-20"), {}, nullptr, nullptr},
        {"interval 0 counts as 1", Weekly(0, "F", "2025-03-03"), Today, {"2025-03-07"}, "2025-03-10", nullptr},
        // What an earlier version left: it stood on the week's Monday and
        // marked the days made.
        {"an earlier version's marks are days done; the rule moves past them and they go",
         Weekly(1, "MWF", "2025-03-10", "M"), Today, {"2025-03-12"}, "2025-03-13", ""},
        {"with every day due so far marked nothing is made, the rule still moves",
         Weekly(1, "MWF", "2025-03-10", "MW"), Today, {}, "2025-03-13", ""},
        {"marked up to Wednesday, Friday closes the week", Weekly(1, "MWF", "2025-03-10", "MW"), D("2025-03-14"),
         {"2025-03-14"}, "2025-03-17", ""},
        {"marks of a week passed over are dropped",
         With(Weekly(1, "MWF", "2025-03-10", "M"), [](auto& r) { r.CirculateStartDate = DT("2025-03-31"); }), Today,
         {}, "2025-03-24", ""},
        {"marks of the week the rule stood in do not count for the next week",
         Weekly(1, "MWF", "2025-03-03", "MWF"), Today, {"2025-03-10", "2025-03-12"}, "2025-03-13", ""},
        // Marks pinned to their days by the upgrade.
        {"a mark pinned to this Monday counts",
         With(Weekly(1, "MWF", "2025-03-10"), [](auto& r) { r.WeekCreated[0] = D("2025-03-10").toJulianDay(); }),
         Today, {"2025-03-12"}, "2025-03-13", ""},
        {"marks pinned to last week do not count this week (the rule came from elsewhere)",
         With(Weekly(1, "MWF", "2025-03-10"),
              [](auto& r) {
                  // Index and date must agree: 3 March is a Monday and belongs in slot 0, 5 March
                  // a Wednesday in slot 2. Because the numbers name days of another week, the 10th
                  // and 12th are still made and the marks are cleared. Unpinned marks in the same
                  // slots would count for the week of the last date and suppress both items.
                  r.WeekCreated[0] = D("2025-03-03").toJulianDay();
                  r.WeekCreated[2] = D("2025-03-05").toJulianDay();
              }),
         Today, {"2025-03-10", "2025-03-12"}, "2025-03-13", ""},
        {"a mark pinned ahead of today is a day done: the week closes",
         With(Weekly(1, "MWF", "2025-03-13"), [](auto& r) { r.WeekCreated[4] = D("2025-03-14").toJulianDay(); }),
         Today, {}, "2025-03-17", ""},
    };
    for (const TCase& c : cases)
        Check(c);
}

// Only the month of the last date counts, and after a pass that moves it the rule stands on the
// first of a month. Day 31 from November 2024: November has none, December and January give items,
// February has none, and 31 March is still ahead on the 12th, so the rule waits on 1 March.
TEST(TaskCirculateRule, MonthlyRules)
{
    // Monthly has no parameter for the lunar flag. The rule is taken by value, so the maker's
    // result can be wrapped in place.
    const auto lunar = [](TTaskCirculateRule r) {
        r.Month_DayLunar = true;
        return r;
    };
    // A month whose day is still ahead holds the rule back, while a month without any candidate is
    // passed at once, even the current one: day 32 from February ends on 1 April. Months dropped
    // because of the start date are not written back, unlike with daily rules. Interval 2 from
    // January with a start on 1 June drops 20 January, March and May, keeps January as its date,
    // and makes 20 July on the day.
    const TCase cases[] = {
        {"day 31 skips short months but moves on", Monthly(1, 0, 31, "2024-11-01"), Today,
         {"2024-12-31", "2025-01-31"}, "2025-03-01", nullptr},
        {"day 15 on the 12th waits for its day", Monthly(1, 0, 15, "2025-03-01"), Today, {}, nullptr, nullptr},
        {"day 15 on its day", Monthly(1, 0, 15, "2025-03-01"), D("2025-03-15"), {"2025-03-15"}, "2025-04-01",
         nullptr},
        {"last Friday, every month",
         With(Monthly(1, 1, 1, "2025-01-01"), [](auto& r) { r.Month_WeekNum = 5, r.Month_WeekDay = 5; }), Today,
         {"2025-01-31", "2025-02-28"}, "2025-03-01", nullptr},
        {"first Monday every two months",
         With(Monthly(2, 1, 1, "2024-12-01"), [](auto& r) { r.Month_WeekNum = 1, r.Month_WeekDay = 1; }), Today,
         {"2024-12-02", "2025-02-03"}, "2025-04-01", nullptr},
        {"last day, leap February", Monthly(1, 2, 0, "2024-01-15"), D("2024-03-30"), {"2024-01-31", "2024-02-29"},
         "2024-03-01", nullptr},
        {"created on the 10th for the 5th: nothing this month, the last date stays",
         With(Monthly(1, 0, 5, "2025-03-10T10:00"), [](auto& r) { r.CirculateStartDate = DT("2025-03-10T10:00"); }),
         D("2025-03-10"), {}, nullptr, nullptr},
        {"... and the next month's 5th falls due",
         With(Monthly(1, 0, 5, "2025-03-10T10:00"), [](auto& r) { r.CirculateStartDate = DT("2025-03-10T10:00"); }),
         D("2025-04-05"), {"2025-04-05"}, "2025-05-01", nullptr},
        {"... which then falls due",
         With(Monthly(1, 0, 5, "2025-04-01"), [](auto& r) { r.CirculateStartDate = DT("2025-03-10T10:00"); }),
         D("2025-04-05"), {"2025-04-05"}, "2025-05-01", nullptr},
        {"start date months ahead: passed over in the rhythm, nothing written",
         With(Monthly(2, 0, 20, "2025-01-01"), [](auto& r) { r.CirculateStartDate = DT("2025-06-01"); }), Today, {},
         nullptr, nullptr},
        {"... and the first month of the rhythm from the start on falls due",
         With(Monthly(2, 0, 20, "2025-01-01"), [](auto& r) { r.CirculateStartDate = DT("2025-06-01"); }),
         D("2025-07-20"), {"2025-07-20"}, "2025-09-01", nullptr},
        {"this month's day not reached, start later: nothing yet",
         With(Monthly(1, 0, 20, "2025-03-01"), [](auto& r) { r.CirculateStartDate = DT("2025-06-01"); }), Today, {},
         nullptr, nullptr},
        {"a month ahead of a later start: nothing yet",
         With(Monthly(1, 0, 5, "2025-04-01"), [](auto& r) { r.CirculateStartDate = DT("2025-08-01"); }), Today, {},
         nullptr, nullptr},
        {"end date stops it", With(Monthly(1, 0, 15, "2025-01-01"), [](auto& r) { r.CirculateEndDate = DT("2025-02-10"); }),
         Today, {"2025-01-15"}, "2025-02-01", nullptr},
        {"day 0 has no candidate", Monthly(1, 0, 0, "2025-01-01"), Today, {}, "2025-04-01", nullptr},
        {"negative day has no candidate", Monthly(1, 0, -3, "2025-01-01"), Today, {}, "2025-04-01", nullptr},
        {"day 32 has no candidate", Monthly(1, 0, 32, "2025-02-01"), Today, {}, "2025-04-01", nullptr},
        {"unknown kind of month rule", Monthly(1, 7, 1, "2025-02-01"), Today, {}, "2025-04-01", nullptr},
        {"interval 0 counts as 1", Monthly(0, 0, 1, "2025-02-01"), Today, {"2025-02-01", "2025-03-01"},
         "2025-04-01", nullptr},
        // Lunar 1/15 and 2/15 of 2025 fall on 12 February and 14 March; the
        // solar 15th decides when each is due.
        {"lunar day 15", lunar(Monthly(1, 0, 15, "2025-01-01")), Today, {"2025-02-12", "2025-03-14"}, "2025-03-01",
         nullptr},
    };
    for (const TCase& c : cases)
        Check(c);
}

// The year of the last date is what counts: a rule for 10 February that stands on 1 June 2022
// still makes the item of February 2022. Afterwards the rule stands on the first of its month, in
// the first year whose day is not yet reached.
TEST(TaskCirculateRule, YearlyRules)
{
    // A year without the date is passed, so 29 February goes on to 2026 although 2025 has no such
    // day, and day 0 does the same. A month outside 1 to 12 is treated differently: the rule makes
    // nothing and does not move at all.
    const TCase cases[] = {
        {"29 February only in leap years", Yearly(2, 0, 29, "2019-01-01"), Today, {"2020-02-29", "2024-02-29"},
         "2026-02-01", nullptr},
        {"three years back, day passed this year: four items", Yearly(2, 0, 10, "2022-06-01"), Today,
         {"2022-02-10", "2023-02-10", "2024-02-10", "2025-02-10"}, "2026-02-01", nullptr},
        {"day not yet reached this year", Yearly(5, 0, 1, "2025-01-01"), Today, {}, nullptr, nullptr},
        {"created after its day this year: nothing this year, the last date stays",
         With(Yearly(1, 0, 1, "2025-03-12T16:20"), [](auto& r) { r.CirculateStartDate = DT("2025-03-12T16:20"); }),
         Today, {}, nullptr, nullptr},
        {"... and next year's falls due",
         With(Yearly(1, 0, 1, "2025-03-12T16:20"), [](auto& r) { r.CirculateStartDate = DT("2025-03-12T16:20"); }),
         D("2026-01-01"), {"2026-01-01"}, "2027-01-01", nullptr},
        {"... which then falls due",
         With(Yearly(1, 0, 1, "2026-01-01"), [](auto& r) { r.CirculateStartDate = DT("2025-03-12T16:20"); }),
         D("2026-01-01"), {"2026-01-01"}, "2027-01-01", nullptr},
        {"this year's day ahead, start next year: nothing yet",
         With(Yearly(12, 0, 31, "2025-01-01"), [](auto& r) { r.CirculateStartDate = DT("2026-06-01"); }), Today, {},
         nullptr, nullptr},
        {"last day of February", Yearly(2, 2, 0, "2023-01-01"), Today, {"2023-02-28", "2024-02-29", "2025-02-28"},
         "2026-02-01", nullptr},
        {"second Sunday of May",
         With(Yearly(5, 1, 0, "2024-01-01"), [](auto& r) { r.Year_WeekNum = 2, r.Year_WeekDay = 7; }), Today,
         {"2024-05-12"}, "2025-05-01", nullptr},
        // Lunar 8/15 fell on 17 September 2024 and falls on 6 October 2025.
        {"lunar 8/15", With(Yearly(8, 0, 15, "2024-01-01"), [](auto& r) { r.Year_MonthDayLunar = true; }), Today,
         {"2024-09-17"}, "2025-08-01", nullptr},
        {"end date between years", With(Yearly(3, 0, 1, "2022-01-01"), [](auto& r) { r.CirculateEndDate = DT("2023-06-01"); }),
         Today, {"2022-03-01", "2023-03-01"}, "2024-03-01", nullptr},
        {"day 0 has no candidate", Yearly(1, 0, 0, "2024-01-01"), Today, {}, "2026-01-01", nullptr},
        {"month 13 makes nothing", Yearly(13, 0, 1, "2020-01-01"), Today, {}, nullptr, nullptr},
        {"month 0 makes nothing", Yearly(0, 2, 1, "2020-01-01"), Today, {}, nullptr, nullptr},
    };
    for (const TCase& c : cases)
        Check(c);
}

TEST(TaskCirculateRule, OtherKindsMakeNothing)
{
    // Kinds 2 to 5 are the ones that make items. 1 and 6 are the neighbours of that range, 0 and
    // -1 stand for unset or odd values.
    for (int kind : {0, 1, 6, -1}) {
        // The last date lies five years back, so a kind that were wrongly handled as daily would
        // produce a long list of items instead of an unchanged plan.
        TTaskCirculateRule r = Daily(1, "2020-01-01");
        r.CirculateType = kind;
        EXPECT_FALSE(r.Plan(Today).Changed()) << kind;
    }
}

// Values a damaged or foreign row may hold: every plan ends, and the rule
// never stands past the last date a stored time can hold.
TEST(TaskCirculateRule, ExtremeValuesEnd)
{
    // 2147483647 is the largest signed 32-bit number, so adding to it or multiplying it by seven
    // in that width would overflow. Dates beyond the calendar's end are held at 9999-12-31. The
    // daily start row gets there by the same limit: steps of seven days from 12 March 2025 hit
    // only Wednesdays, and 31 December 9999 is a Friday, so the step over the start would leave
    // the year 9999.
    const TCase cases[] = {
        {"huge daily interval", Daily(2147483647, "2025-03-12"), Today, {"2025-03-12"}, "9999-12-31", nullptr},
        {"huge monthly interval", Monthly(2147483647, 0, 1, "2025-03-01"), Today, {"2025-03-01"}, "9999-12-31",
         nullptr},
        {"huge weekly interval", Weekly(2147483647, "W", "2025-03-10"), Today, {"2025-03-12"}, "9999-12-31",
         nullptr},
        {"start date at the end of time: nothing written",
         With(Monthly(1, 0, 31, "2025-01-01"), [](auto& r) { r.CirculateStartDate = DT("9999-12-31"); }), Today, {},
         nullptr, nullptr},
        {"yearly start at the end of time: nothing written",
         With(Yearly(1, 0, 31, "2025-01-01"), [](auto& r) { r.CirculateStartDate = DT("9999-12-31"); }), Today, {},
         nullptr, nullptr},
        {"yearly start at the end of time, this year's day ahead",
         With(Yearly(12, 0, 31, "2025-01-01"), [](auto& r) { r.CirculateStartDate = DT("9999-12-31"); }), Today, {},
         nullptr, nullptr},
        {"daily start at the end of time",
         With(Daily(7, "2025-03-12"), [](auto& r) { r.CirculateStartDate = DT("9999-12-31"); }), Today, {},
         "9999-12-31", nullptr},
    };
    for (const TCase& c : cases)
        Check(c);
    // A rule standing in year 1 catches up without end-less loops.
    const TTaskCirculatePlan plan = Yearly(6, 0, 1, "0001-01-01").Plan(Today);
    // One item for 1 June of each year from 1 to 2024 makes 2024. June 2025 is still ahead on 12
    // March, so the rule stands there.
    EXPECT_EQ(plan.ItemDates.size(), 2024u);
    EXPECT_EQ(plan.LastCirculateDate, DT("2025-06-01"));
}

// The plan is the same whether a rule is brought up to date once, after a
// long time, or every day on the way: the same items, the same end state.
// Random rules of every kind, with start and end dates, times and marks.
TEST(TaskCirculateRule, DailyPassesEqualOneCatchUp)
{
    // The fixed seed gives the same rules on every run of a build, so a failure named by its
    // number n can be repeated. Adding, removing or reordering a draw below changes all the rules
    // that follow.
    QRandomGenerator random(20250312);
    const QDate first = D("2024-01-01");
    const QDate last = D("2025-03-31");
    // bounded excludes its upper limit, so a spread of 300 reaches 299 days past 1 January 2024,
    // which is 26 October 2024. The last date thus lies inside the tested span, while an end drawn
    // with spread 500 may lie beyond it.
    const auto someDate = [&](int spread) {
        return QDateTime(first.addDays(random.bounded(spread)), QTime(random.bounded(24), random.bounded(60)),
                         Qt::UTC);
    };
    for (int n = 0; n < 300; ++n) {
        TTaskCirculateRule r;
        // Gives 2 to 5, the four kinds that make items. The fields of all kinds are filled
        // whichever kind is drawn, so a plan that read a field belonging to another kind could
        // show up as a difference.
        r.CirculateType = 2 + random.bounded(4);
        // Yields -1 to 9. The values below 1 are wanted, since such an interval has to count as 1
        // in both ways of running the rule.
        r.Day_DayInterval = random.bounded(-1, 10);
        r.Week_WeekInterval = random.bounded(0, 4);
        for (int i = 0; i < 7; ++i)
            r.WeekDays[i] = random.bounded(3) == 0;
        r.Month_MonthInterval = random.bounded(0, 4);
        // 0 to 3, where 3 is no known kind of month rule. The ranges below reach past the valid
        // values in the same way, such as day 0 and 32 or month 0 and 13, so rules without
        // candidates are covered as well.
        r.Month_MonthCirType = random.bounded(4);
        r.Month_Day = random.bounded(0, 33);
        r.Month_DayLunar = random.bounded(5) == 0;
        r.Month_WeekNum = random.bounded(0, 7);
        r.Month_WeekDay = random.bounded(0, 8);
        r.Year_MonthCirType = random.bounded(4);
        r.Year_Month = random.bounded(0, 14);
        r.Year_Day = random.bounded(0, 32);
        r.Year_MonthDayLunar = random.bounded(5) == 0;
        r.Year_WeekNum = random.bounded(1, 6);
        r.Year_WeekDay = random.bounded(1, 8);
        // Start and end are drawn independently, each for about a third of the rules. An end
        // before the start can occur and must give the same result both ways, too.
        if (random.bounded(3) == 0)
            r.CirculateStartDate = someDate(400);
        if (random.bounded(3) == 0)
            r.CirculateEndDate = someDate(500);
        r.LastCirculateDate = someDate(300);
        SCOPED_TRACE(testing::Message() << "rule " << n << " kind " << r.CirculateType);

        // Stands in for saving a plan. Only the parts that are flagged as changed are taken over;
        // the rest of the rule keeps its value, including the time of day of a last date that was
        // not moved.
        const auto apply = [](TTaskCirculateRule& rule, const TTaskCirculatePlan& plan) {
            if (plan.LastCirculateDateChanged)
                rule.LastCirculateDate = plan.LastCirculateDate;
            if (plan.WeekCreatedChanged)
                rule.WeekCreated = plan.WeekCreated;
        };
        TTaskCirculateRule daily = r;
        std::vector<QDate> everyDay;
        // Both ends are included, which makes 456 passes for each rule: 366 days in 2024 and 90 in
        // 2025. The last pass is on the same day as the single catch-up below, without which the
        // end states could not be compared.
        for (QDate today = first; today <= last; today = today.addDays(1)) {
            const TTaskCirculatePlan plan = daily.Plan(today);
            everyDay.insert(everyDay.end(), plan.ItemDates.begin(), plan.ItemDates.end());
            // The plan has to be taken over before the rule is asked again. Otherwise the second
            // pass would find the same items due and the check below would fail for every rule
            // with something to do.
            apply(daily, plan);
            // A second pass on the same day makes nothing and moves nothing.
            ASSERT_FALSE(daily.Plan(today).Changed()) << today.toString(Qt::ISODate).toStdString();
        }
        // Starts again from the drawn rule, not from daily, which has already been moved through
        // the whole span.
        TTaskCirculateRule once = r;
        const TTaskCirculatePlan plan = once.Plan(last);
        apply(once, plan);
        EXPECT_EQ(Dates(everyDay), Dates(plan.ItemDates));
        // The times are compared in full. If neither way moved the rule, both still hold the drawn
        // time; if both moved it, both must have written the same value.
        EXPECT_EQ(daily.LastCirculateDate, once.LastCirculateDate);
        EXPECT_EQ(daily.WeekCreated, once.WeekCreated);
        // Nothing before the start date, nothing after the end date.
        for (const QDate& d : plan.ItemDates) {
            // (A monthly lunar item lies up to three months after the
            // solar day that decides when it is due.)
            const bool lunarMonth = r.CirculateType == 4 && r.Month_DayLunar;
            // The lunar flag is drawn for every kind, so the exemption also tests for kind 4. A
            // yearly lunar rule remains bound to its start and end dates. An invalid date means no
            // limit, and only the calendar days are compared because the limits carry random
            // times.
            if (r.CirculateStartDate.isValid() && !lunarMonth) {
                EXPECT_GE(d, r.CirculateStartDate.date());
            }
            if (r.CirculateEndDate.isValid() && !lunarMonth) {
                EXPECT_LE(d, r.CirculateEndDate.date());
            }
        }
        // No date twice.
        EXPECT_EQ(std::set<QDate>(plan.ItemDates.begin(), plan.ItemDates.end()).size(), plan.ItemDates.size());
    }
}

// The item takes its date from day and its hour and minute from the template, whose own date is
// ignored: the rows use templates from 1899, 2020 and 2031 and all expect 12 March 2025. An
// invalid template gives midnight.
TEST(TaskCirculateRule, InstanceTimes)
{
    const QDate day = D("2025-03-12");
    const struct {
        const char* Name;
        // Moments before 1970 are negative counts from the epoch, where a plain remainder would
        // give a wrong time of day. The row from 1899 holds 23:59 against that.
        QDateTime Template;
        QDateTime Expected;
    } cases[] = {
        {"no time", QDateTime(), QDateTime(day, QTime(0, 0), Qt::UTC)},
        {"09:30:45 drops its seconds", QDateTime(D("2020-07-01"), QTime(9, 30, 45), Qt::UTC),
         QDateTime(day, QTime(9, 30), Qt::UTC)},
        {"18:00", QDateTime(D("2031-01-01"), QTime(18, 0), Qt::UTC), QDateTime(day, QTime(18, 0), Qt::UTC)},
        {"a time stored before 1970", QDateTime(D("1899-12-30"), QTime(23, 59), Qt::UTC),
         QDateTime(day, QTime(23, 59), Qt::UTC)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TaskCirculateInstanceTime(day, c.Template), c.Expected) << c.Name;
}

// The expected descriptions are Chinese, so the texts are set before each test that uses this
// fixture. The plan tests above compare dates and flags and do without it.
class TaskCirculateDescription : public ::testing::Test {
protected:
    void SetUp() override { SetChineseTexts(); }
};

TEST_F(TaskCirculateDescription, ChineseTexts)
{
    // Days are numbered 1 for Monday to 7 for Sunday and the array starts at 0, hence d - 1. {2,
    // 7} sets slots 1 and 6 and must read as Tuesday and Sunday.
    const auto weekly = [](int interval, std::initializer_list<int> days) {
        TTaskCirculateRule r;
        r.CirculateType = 3;
        r.Week_WeekInterval = interval;
        for (int d : days)
            r.WeekDays[d - 1] = true;
        return r;
    };
    // The date handed to Monthly is a filler; the expected texts contain nothing of it.
    const auto monthly = [](int interval, int type, int day, bool lunar, int weekNum, int weekDay) {
        TTaskCirculateRule r = Monthly(interval, type, day, "2025-01-01");
        r.Month_DayLunar = lunar;
        r.Month_WeekNum = weekNum;
        r.Month_WeekDay = weekDay;
        return r;
    };
    // Type comes before month here, while Yearly expects the month first, so the two are swapped
    // in the call.
    const auto yearly = [](int type, int month, int day, bool lunar, int weekNum, int weekDay) {
        TTaskCirculateRule r = Yearly(month, type, day, "2025-01-01");
        r.Year_MonthDayLunar = lunar;
        r.Year_WeekNum = weekNum;
        r.Year_WeekDay = weekDay;
        return r;
    };
    TTaskCirculateRule none;
    // Monthly text leaves out an interval of 1, whereas daily and weekly text writes it. Week
    // numbers 5 and 0 both read as the last one, and weekday 9 adds no name. An unknown kind
    // leaves the prefix with its trailing space for monthly rules but an empty text for yearly
    // ones, so the blank at the end of that row matters.
    const struct {
        TTaskCirculateRule Rule;
        const char* Text;
    } cases[] = {
        {Daily(3, nullptr), "每3天"},
        {Daily(1, nullptr), "每1天"},
        {Daily(0, nullptr), "每1天"},
        {weekly(2, {2, 7}), "每2周 星期二 星期天"},
        {weekly(1, {1, 3}), "每1周 星期一 星期三"},
        {weekly(1, {}), "每1周"},
        {monthly(1, 0, 15, false, 1, 1), "每月 15"},
        {monthly(1, 0, 15, true, 1, 1), "每月 农历15"},
        {monthly(2, 1, 1, false, 1, 1), "每2月 第一个星期一"},
        {monthly(1, 1, 1, false, 5, 5), "每月 最后一个星期五"},
        {monthly(3, 1, 1, false, 4, 1), "每3月 第四个星期一"},
        {monthly(1, 1, 1, false, 0, 9), "每月 最后一个"},
        {monthly(1, 2, 1, false, 1, 1), "每月 最后一天"},
        {monthly(1, 5, 1, false, 1, 1), "每月 "},
        {yearly(0, 3, 15, false, 1, 1), "3月15天"},
        {yearly(0, 8, 15, true, 1, 1), "农历8月15天"},
        {yearly(0, 1, 1, true, 1, 1), "农历1月1天"},
        {yearly(1, 5, 0, false, 2, 7), "5月第二个星期天"},
        {yearly(2, 2, 0, false, 1, 1), "2月最后一天"},
        {yearly(3, 2, 0, false, 1, 1), ""},
        {none, ""},
    };
    // The literals are narrow strings with Chinese characters, so they have to be decoded as
    // UTF-8; a Latin-1 conversion as in the helpers above would turn each byte into a character of
    // its own.
    for (const auto& c : cases)
        EXPECT_EQ(c.Rule.Description(), QString::fromUtf8(c.Text)) << c.Text;
}

} // namespace
