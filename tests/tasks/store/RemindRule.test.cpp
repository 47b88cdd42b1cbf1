// The reminder rules without a database: the due-day tests of every kind,
// the day's plan, the repeats and the rule texts.
#include "core/DataMgr.DataDefine.h"
#include "core/texts/TextGroups.h"
#include "tasks/store/RemindRule.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace {

// QDate built from plain numbers. It carries no time, which is how DueOn and InDateRange take
// their day.
QDate D(int y, int m, int d)
{
    return QDate(y, m, d);
}

// UTC gives every date-time in the tables the same meaning on any machine, and adding minutes
// never crosses a daylight-saving jump. An hour left out means midnight.
QDateTime T(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC);
}

// Builds a rule with only its kind set, then lets setUp change the fields that matter to the case,
// so the rest keeps the defaults of TRemindRule. The kind is a plain int so that values outside
// the known kinds can be tried too.
TRemindRule Rule(int type, const std::function<void(TRemindRule&)>& setUp = {})
{
    TRemindRule rule;
    rule.RemindType = type;
    // With no setUp given the std::function is empty, and calling an empty one throws, so it is
    // tested first.
    if (setUp)
        setUp(rule);
    return rule;
}

// A daily reminder at hour:minute shown count times, interval minutes apart.
TRemindRule Timed(int hour, int minute, int count, int interval, bool withStart = false)
{
    // Rule calls the lambda before Timed returns. No start date is set, so the rule is of the
    // every-day sort with no lower bound.
    return Rule(rdtDay, [=](TRemindRule& r) {
        r.RemindHour = hour;
        r.RemindMinute = minute;
        r.RemindCount = count;
        r.RemindInterval = interval;
        r.RemindWithStart = withStart;
    });
}

// The comparisons go through UTF-8 std::string so that a failed one prints readable text.
std::string S(const QString& text)
{
    return text.toStdString();
}

// DueOn answers only whether the pattern of the rule falls on a day. The start date serves it as
// the point from which every N days, weeks or months are counted; the limits of the date range are
// tested apart, in DateRange.
TEST(RemindRule, DueDaysOfEveryKind)
{
    // The start is 20 January, after the 10th, yet 10 January is due: months are counted from the
    // start month, not from the start day. April is 3 months on and October 9, both multiples of
    // 3, while February is 1 on. October 2024 lies 3 months before the start and must fail
    // although 3 divides the distance.
    const TRemindRule every3MonthsFromJanuary = Rule(rdtMonth, [](TRemindRule& r) {
        r.Month_MonthInterval = 3;
        r.Month_Day = 10;
        r.RemindStartDate = T(2025, 1, 20);
    });
    // The interval keeps its default. February 2025 comes before the June start and is still due,
    // since with every month chosen there is nothing to count from the start.
    const TRemindRule everyMonth = Rule(rdtMonth, [](TRemindRule& r) {
        r.Month_Day = 10;
        r.RemindStartDate = T(2025, 6, 1);
    });
    // Weekdays are numbered from 1 for Monday. 3 March 2025 is the first Monday and 10 March the
    // second, so only the former is due.
    const TRemindRule firstMonday = Rule(rdtMonth, [](TRemindRule& r) {
        r.Month_MonthCirType = 1;
        r.Month_WeekNum = 1;
        r.Month_WeekDay = 1;
    });
    // Week number 5 means the last such weekday, not the fifth. 30 March 2025 is the fifth Sunday
    // of its month, but 27 April is only the fourth of its own, and both must be due.
    const TRemindRule lastSunday = Rule(rdtMonth, [](TRemindRule& r) {
        r.Month_MonthCirType = 1;
        r.Month_WeekNum = 5;
        r.Month_WeekDay = 7;
    });
    // Kind 2 needs no day number. The table tries 29 February 2024 to see that the length of a
    // leap month is respected.
    const TRemindRule lastDayOfMonth = Rule(rdtMonth, [](TRemindRule& r) { r.Month_MonthCirType = 2; });
    // The day is compared in the lunar calendar: 12 February 2025 is the 15th of the first lunar
    // month and is due, while the solar 15th is not.
    const TRemindRule lunarDay15 = Rule(rdtMonth, [](TRemindRule& r) {
        r.Month_Day = 15;
        r.Month_DayLunar = true;
    });
    const TRemindRule march15 = Rule(rdtYear, [](TRemindRule& r) {
        r.Year_Month = 3;
        r.Year_Day = 15;
    });
    // Both month and day must match in the lunar calendar. 6 September 2025 is lunar 7/15, so the
    // day alone matches there and the rule must stay silent.
    const TRemindRule lunarAugust15 = Rule(rdtYear, [](TRemindRule& r) {
        r.Year_Month = 8;
        r.Year_Day = 15;
        r.Year_MonthDayLunar = true;
    });
    // 11 May 2025 is also the second Sunday of its month, so that case fails only through the
    // month.
    const TRemindRule secondSundayOfApril = Rule(rdtYear, [](TRemindRule& r) {
        r.Year_MonthCirType = 1;
        r.Year_Month = 4;
        r.Year_WeekNum = 2;
        r.Year_WeekDay = 7;
    });
    const TRemindRule lastDayOfJune = Rule(rdtYear, [](TRemindRule& r) {
        r.Year_MonthCirType = 2;
        r.Year_Month = 6;
    });
    // Days are counted between dates, so the 18:30 of the start must not shift the result: 4 March
    // is 3 days on and due. 26 February is 3 days before the start, a multiple of 3 as well, and
    // must still fail.
    const TRemindRule every3Days = Rule(rdtDay, [](TRemindRule& r) {
        r.Day_DayInterval = 3;
        r.RemindStartDate = T(2025, 3, 1, 18, 30);
    });
    // Weeks are counted from the Monday of the start week, here 3 March. 10 March is 1 week on and
    // skipped, 17 March is 2 weeks on and due. Monday 3 March is due although it comes before the
    // start date itself.
    const TRemindRule mondayAndFridayEvery2Weeks = Rule(rdtWeek, [](TRemindRule& r) {
        r.Week_WeekInterval = 2;
        // Index 0 is Monday and index 4 is Friday.
        r.WeekDays = {true, false, false, false, true, false, false};
        r.RemindStartDate = T(2025, 3, 5); // a Wednesday: its week starts on 3 March
    });
    const TRemindRule once = Rule(rdtTime, [](TRemindRule& r) { r.Time_RemindDT = T(2025, 3, 10, 14, 30); });

    const struct {
        const char* Name;
        // The member shares its name with the helper function, but only inside the struct. The
        // initialisers below stand outside that scope, so Rule(...) there still calls the helper.
        TRemindRule Rule;
        QDate Day;
        bool Due;
    } cases[] = {
        {"every 3 months from January: January", every3MonthsFromJanuary, D(2025, 1, 10), true},
        {"every 3 months: February", every3MonthsFromJanuary, D(2025, 2, 10), false},
        {"every 3 months: March", every3MonthsFromJanuary, D(2025, 3, 10), false},
        {"every 3 months: April", every3MonthsFromJanuary, D(2025, 4, 10), true},
        {"every 3 months: July", every3MonthsFromJanuary, D(2025, 7, 10), true},
        {"every 3 months: October", every3MonthsFromJanuary, D(2025, 10, 10), true},
        {"every 3 months: next January", every3MonthsFromJanuary, D(2026, 1, 10), true},
        {"every 3 months: other day of April", every3MonthsFromJanuary, D(2025, 4, 11), false},
        {"every 3 months: before the start month", every3MonthsFromJanuary, D(2024, 10, 10), false},
        {"every month ignores the start month", everyMonth, D(2025, 2, 10), true},
        {"first Monday", firstMonday, D(2025, 3, 3), true},
        {"first Monday: the second", firstMonday, D(2025, 3, 10), false},
        {"first Monday: April", firstMonday, D(2025, 4, 7), true},
        {"last Sunday", lastSunday, D(2025, 3, 30), true},
        {"last Sunday: the one before", lastSunday, D(2025, 3, 23), false},
        {"last Sunday: April", lastSunday, D(2025, 4, 27), true},
        {"last day of the month", lastDayOfMonth, D(2024, 2, 29), true},
        {"last day of the month: the day before", lastDayOfMonth, D(2025, 2, 27), false},
        {"lunar day 15 (lantern festival)", lunarDay15, D(2025, 2, 12), true},
        {"lunar day 15: solar 15th", lunarDay15, D(2025, 2, 15), false},
        {"15 March", march15, D(2025, 3, 15), true},
        {"15 March: another year", march15, D(2024, 3, 15), true},
        {"15 March: 15 April", march15, D(2025, 4, 15), false},
        {"15 March: 14 March", march15, D(2025, 3, 14), false},
        {"lunar 8/15 (mid-autumn)", lunarAugust15, D(2025, 10, 6), true},
        {"lunar 8/15: lunar 7/15 has the day only", lunarAugust15, D(2025, 9, 6), false},
        {"lunar 8/15: solar 15 August", lunarAugust15, D(2025, 8, 15), false},
        {"second Sunday of April", secondSundayOfApril, D(2025, 4, 13), true},
        {"second Sunday: of May", secondSundayOfApril, D(2025, 5, 11), false},
        {"last day of June", lastDayOfJune, D(2025, 6, 30), true},
        {"last day of June: of July", lastDayOfJune, D(2025, 7, 31), false},
        {"every 3 days: the start day (its time ignored)", every3Days, D(2025, 3, 1), true},
        {"every 3 days: the day after", every3Days, D(2025, 3, 2), false},
        {"every 3 days: three on", every3Days, D(2025, 3, 4), true},
        {"every 3 days: before the start", every3Days, D(2025, 2, 26), false},
        {"every 2 weeks: Monday of the start week", mondayAndFridayEvery2Weeks, D(2025, 3, 3), true},
        {"every 2 weeks: Friday of the start week", mondayAndFridayEvery2Weeks, D(2025, 3, 7), true},
        {"every 2 weeks: Wednesday (not chosen)", mondayAndFridayEvery2Weeks, D(2025, 3, 5), false},
        {"every 2 weeks: Monday of the next week", mondayAndFridayEvery2Weeks, D(2025, 3, 10), false},
        {"every 2 weeks: Monday two weeks on", mondayAndFridayEvery2Weeks, D(2025, 3, 17), true},
        {"once: its day", once, D(2025, 3, 10), true},
        {"once: the next day", once, D(2025, 3, 11), false},
        {"once without a date", Rule(rdtTime), D(2025, 3, 10), false},
        {"kind 0", Rule(rdtNone), D(2025, 3, 10), false},
        {"kind 6", Rule(6), D(2025, 3, 10), false},
        {"monthly kind 3", Rule(rdtMonth, [](TRemindRule& r) { r.Month_MonthCirType = 3; }), D(2025, 3, 1), false},
        {"yearly kind 3", Rule(rdtYear, [](TRemindRule& r) { r.Year_MonthCirType = 3; }), D(2025, 1, 1), false},
        // A week number outside 1..5 names the 1st of the month (as
        // GetMonthWeekNo does), without
        // overflowing when it is the largest integer.
        {"week number INT_MAX", Rule(rdtMonth, [](TRemindRule& r) {
             r.Month_MonthCirType = 1;
             r.Month_WeekNum = INT_MAX;
             r.Month_WeekDay = INT_MAX;
         }), D(2025, 3, 1), true},
        // Outside the lunar calendar's years the lunar tests fail, even for
        // a rule asking for the conversion's failure value 0.
        {"lunar day 0 outside the lunar years", Rule(rdtMonth, [](TRemindRule& r) {
             r.Month_Day = 0;
             r.Month_DayLunar = true;
         }), D(2200, 1, 1), false},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong case, each by
    // its name.
    for (const auto& c : cases)
        EXPECT_EQ(TRemindRuleFunc::DueOn(c.Rule, c.Day), c.Due) << c.Name;
}

TEST(RemindRule, EveryNBelowOneCountsAsOneAndNeverHangs)
{
    // The walks of every N days, weeks and months must end whatever N the
    // row holds; a long way from the start is one division, not a loop.
    for (int n : {0, -1, INT_MIN}) {
        // Adds the tried N to the message of any failure in this turn of the loop.
        SCOPED_TRACE(n);
        // INT_MIN is among the values because its negative does not fit an int, so merely flipping
        // the sign of N would overflow.
        EXPECT_TRUE(TRemindRuleFunc::DueOn(Rule(rdtDay, [n](TRemindRule& r) { r.Day_DayInterval = n; }),
                                           D(2025, 3, 10)));
        EXPECT_TRUE(TRemindRuleFunc::DueOn(Rule(rdtWeek,
                                                [n](TRemindRule& r) {
                                                    r.Week_WeekInterval = n;
                                                    // With all seven days chosen, only the week interval
                                                    // could keep 10 March from being due.
                                                    r.WeekDays.fill(true);
                                                }),
                                           D(2025, 3, 10)));
        EXPECT_TRUE(TRemindRuleFunc::DueOn(Rule(rdtMonth,
                                                [n](TRemindRule& r) {
                                                    r.Month_MonthInterval = n;
                                                    // The day matches the tested 10 March, so the result
                                                    // depends on the month interval alone.
                                                    r.Month_Day = 10;
                                                }),
                                           D(2025, 3, 10)));
    }
    // Without a start date the walk counts from 1899-12-30 (a Saturday).
    const TRemindRule everyOther = Rule(rdtDay, [](TRemindRule& r) { r.Day_DayInterval = INT_MAX; });
    // Despite the name of the rule its step is INT_MAX days. The counting origin itself is 0 days
    // on, and 0 is a multiple of any step.
    EXPECT_TRUE(TRemindRuleFunc::DueOn(everyOther, D(1899, 12, 30)));
    // The last day of year 9999 is 2958465 days from the origin, far less than one step of
    // 2147483647, so it is not due.
    EXPECT_FALSE(TRemindRuleFunc::DueOn(everyOther, D(9999, 12, 31)));
    // 1 January 1900 is 2 days after 30 December 1899, a multiple of 2. An origin one day earlier
    // or later would give an odd distance and fail here.
    EXPECT_TRUE(TRemindRuleFunc::DueOn(Rule(rdtDay, [](TRemindRule& r) { r.Day_DayInterval = 2; }), D(1900, 1, 1)));
}

TEST(RemindRule, DateRange)
{
    // The times are chosen to matter if they were compared: midnight of 10 March is before 18:00
    // of that day. Both end dates belong to the range.
    const TRemindRule rule = Rule(rdtDay, [](TRemindRule& r) {
        r.RemindStartDate = T(2025, 3, 10, 18);
        r.RemindEndDate = T(2025, 3, 12, 6);
    });
    EXPECT_FALSE(TRemindRuleFunc::InDateRange(rule, D(2025, 3, 9)));
    EXPECT_TRUE(TRemindRuleFunc::InDateRange(rule, D(2025, 3, 10))) << "only the date of the start counts";
    EXPECT_TRUE(TRemindRuleFunc::InDateRange(rule, D(2025, 3, 12)));
    EXPECT_FALSE(TRemindRuleFunc::InDateRange(rule, D(2025, 3, 13)));
    EXPECT_TRUE(TRemindRuleFunc::InDateRange(Rule(rdtDay), D(1, 1, 1))) << "no start, no end";
}

// Showings fall at first + k * interval. The plan takes the first one whose minute has not passed
// and counts those before it: 9:00, three times, 10 minutes apart, planned at 9:05 gives 9:10 with
// 1 behind. When all have passed, the next time is first + count * interval, here 9:30.
TEST(RemindRule, PlanOfTheDay)
{
    const struct {
        const char* Name;
        TRemindRule Rule;
        QDateTime Now;
        // Matters once every showing of the day has passed. False queues one late showing, with
        // the count at one below the total so that it is the last; true queues nothing and the
        // count equals the total. A start showing is queued either way.
        bool TimeOut;
        bool Queued;
        // Checked even when nothing is queued, unlike in the test after this one.
        QDateTime Next;
        // Showings already behind the planned one. With a huge count at one-minute steps from
        // 0:00, noon gives 12 * 60 = 720.
        int HaveCount;
    } cases[] = {
        {"before the time", Timed(9, 0, 3, 10), T(2025, 3, 10, 8, 0), false, true, T(2025, 3, 10, 9, 0), 0},
        {"at the time", Timed(9, 0, 3, 10), T(2025, 3, 10, 9, 0), false, true, T(2025, 3, 10, 9, 0), 0},
        {"between the first two", Timed(9, 0, 3, 10), T(2025, 3, 10, 9, 5), false, true, T(2025, 3, 10, 9, 10), 1},
        {"started at 9:25: once late at 9:30", Timed(9, 0, 3, 10), T(2025, 3, 10, 9, 25), false, true,
         T(2025, 3, 10, 9, 30), 2},
        {"started at 9:25, expired not shown", Timed(9, 0, 3, 10), T(2025, 3, 10, 9, 25), true, false,
         T(2025, 3, 10, 9, 30), 3},
        // An interval below 1 counts as a minute in the plan as in the
        // repeats: all showings passed, the late one is due at once.
        {"interval 0, passed: due at once", Timed(9, 0, 1, 0), T(2025, 3, 10, 9, 25), false, true,
         T(2025, 3, 10, 9, 1), 0},
        {"interval 0, three showings, passed", Timed(9, 0, 3, 0), T(2025, 3, 10, 9, 25), false, true,
         T(2025, 3, 10, 9, 3), 2},
        {"interval 0, three showings, planned at 9:00:30", Timed(9, 0, 3, 0), T(2025, 3, 10, 9, 0, 30), true, true,
         T(2025, 3, 10, 9, 0), 0},
        {"interval 0, three showings, planned at 9:01:59", Timed(9, 0, 3, 0), T(2025, 3, 10, 9, 1, 59), true, true,
         T(2025, 3, 10, 9, 1), 1},
        {"at start", Timed(9, 0, 3, 10, true), T(2025, 3, 10, 23, 59, 30), true, true, T(2025, 3, 10, 23, 59, 30), 0},
        {"count 0 counts as 1", Timed(9, 0, 0, 10), T(2025, 3, 10, 8, 0), true, true, T(2025, 3, 10, 9, 0), 0},
        {"count 0, passed, expired", Timed(9, 0, 0, 10), T(2025, 3, 10, 10, 0), true, false,
         T(2025, 3, 10, 9, 10), 1},
        {"negative interval counts as a minute", Timed(9, 0, 2, -5), T(2025, 3, 10, 10, 0), false, true,
         T(2025, 3, 10, 9, 2), 1},
        {"negative interval, planned inside the showings", Timed(9, 0, 3, INT_MIN), T(2025, 3, 10, 9, 1, 30), true,
         true, T(2025, 3, 10, 9, 1), 1},
        // The largest count is one division, not two billion steps.
        {"huge count, interval 0", Timed(0, 0, INT_MAX, 0), T(2025, 3, 10, 12, 0), false, true, T(2025, 3, 10, 12, 0),
         720},
        {"huge interval", Timed(0, 0, 3, INT_MAX), T(2025, 3, 10, 12, 0), false, true,
         T(2025, 3, 10).addSecs(qint64(INT_MAX) * 60), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRemindPlan plan = TRemindRuleFunc::PlanDay(c.Rule, c.Now, c.TimeOut);
        EXPECT_EQ(plan.Queued, c.Queued);
        // Qt::ISODate prints whole seconds, enough for these times.
        EXPECT_EQ(S(plan.Run.NextRemindDT.toString(Qt::ISODate)), S(c.Next.toString(Qt::ISODate)));
        EXPECT_EQ(plan.Run.RemindHaveCount, c.HaveCount);
    }
    // A local date-time is read by its digits.
    const TRemindPlan local =
        TRemindRuleFunc::PlanDay(Timed(9, 0, 1, 0), QDateTime(D(2025, 3, 10), QTime(8, 0), Qt::LocalTime), false);
    // The 8:00 must not be converted to UTC. On a machine five hours behind UTC it would become
    // 13:00, and the single showing would come out as a late one at 9:01 instead of 9:00.
    EXPECT_EQ(local.Run.NextRemindDT, T(2025, 3, 10, 9, 0));
}

// A plan never offers a due time that was handed out, and a showing
// whose minute is still running is not behind.
TEST(RemindRule, PlanSkipsWhatWasShownAndOnlyWholeMinutesBehind)
{
    const struct {
        const char* Name;
        TRemindRule Rule;
        QDateTime Now;
        bool TimeOut;
        // The due times already handed out, matched by value. A rule moved from 9:00 to 10:00
        // therefore finds no match for its new time and is shown again.
        TRemindShown Shown;
        bool Queued;
        QDateTime Next; // checked when queued
        int HaveCount;
        // The showing that the run stands for, which can differ from the moment it comes up. When
        // 9:10 and 9:20 were both missed, the late run comes at 9:30 but stands for 9:20. A start
        // run comes at the time of planning and stands for the StartShowing of its day, so it is
        // found again whatever the hour.
        QDateTime ShowDT;
    } cases[] = {
        {"single, shown, saved again later", Timed(9, 0, 1, 0), T(2025, 3, 10, 9, 45), false, {T(2025, 3, 10, 9, 0)},
         false, {}, 0, {}},
        {"single, shown, saved again in its minute", Timed(9, 0, 1, 0), T(2025, 3, 10, 9, 0, 40), false,
         {T(2025, 3, 10, 9, 0)}, false, {}, 0, {}},
        {"two of three shown: the third", Timed(9, 0, 3, 10), T(2025, 3, 10, 9, 12), false,
         {T(2025, 3, 10, 9, 0), T(2025, 3, 10, 9, 10)}, true, T(2025, 3, 10, 9, 20), 2, T(2025, 3, 10, 9, 20)},
        {"all three shown", Timed(9, 0, 3, 10), T(2025, 3, 10, 9, 45), false,
         {T(2025, 3, 10, 9, 0), T(2025, 3, 10, 9, 10), T(2025, 3, 10, 9, 20)}, false, {}, 0, {}},
        {"the first shown, the rest passed unseen: once late", Timed(9, 0, 3, 10), T(2025, 3, 10, 9, 45), false,
         {T(2025, 3, 10, 9, 0)}, true, T(2025, 3, 10, 9, 30), 2, T(2025, 3, 10, 9, 20)},
        {"the same, expired not shown", Timed(9, 0, 3, 10), T(2025, 3, 10, 9, 45), true, {T(2025, 3, 10, 9, 0)},
         false, {}, 0, {}},
        {"moved after its showing: the new time", Timed(10, 0, 1, 0), T(2025, 3, 10, 9, 45), false,
         {T(2025, 3, 10, 9, 0)}, true, T(2025, 3, 10, 10, 0), 0, T(2025, 3, 10, 10, 0)},
        {"at start, shown today", Timed(9, 0, 1, 0, true), T(2025, 3, 10, 12, 0), false,
         {TRemindRuleFunc::StartShowing(D(2025, 3, 10))}, false, {}, 0, {}},
        {"at start, shown yesterday", Timed(9, 0, 1, 0, true), T(2025, 3, 10, 12, 0), false,
         {TRemindRuleFunc::StartShowing(D(2025, 3, 9))}, true, T(2025, 3, 10, 12, 0), 0,
         TRemindRuleFunc::StartShowing(D(2025, 3, 10))},
        {"at start, the time drops its milliseconds", Timed(9, 0, 1, 0, true), T(2025, 3, 10, 12, 0).addMSecs(999),
         false, {}, true, T(2025, 3, 10, 12, 0), 0, TRemindRuleFunc::StartShowing(D(2025, 3, 10))},
        {"00:00 planned at 00:00:00.400, expired not shown", Timed(0, 0, 1, 0), T(2025, 3, 10).addMSecs(400), true,
         {}, true, T(2025, 3, 10), 0, T(2025, 3, 10)},
        {"00:00 planned at 00:00:59.999, expired not shown", Timed(0, 0, 1, 0), T(2025, 3, 10, 0, 0, 59).addMSecs(999),
         true, {}, true, T(2025, 3, 10), 0, T(2025, 3, 10)},
        {"00:00 planned at 00:01, expired not shown", Timed(0, 0, 1, 0), T(2025, 3, 10, 0, 1), true, {}, false, {},
         0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRemindPlan plan = TRemindRuleFunc::PlanDay(c.Rule, c.Now, c.TimeOut, c.Shown);
        EXPECT_EQ(plan.Queued, c.Queued);
        // An unqueued plan is judged by its flag alone; the other expected fields of such cases
        // are only fillers.
        if (c.Queued) {
            // The form with milliseconds is needed here: for a start at 12:00:00.999 the plan must
            // give exactly 12:00:00.000, which the shorter form could not tell apart.
            EXPECT_EQ(S(plan.Run.NextRemindDT.toString(Qt::ISODateWithMs)), S(c.Next.toString(Qt::ISODateWithMs)));
            EXPECT_EQ(plan.Run.RemindHaveCount, c.HaveCount);
            EXPECT_EQ(plan.Run.ShowDT, c.ShowDT);
        }
    }
    // The start showing meets no timed one.
    EXPECT_NE(TRemindRuleFunc::StartShowing(D(2025, 3, 10)).time().second(), 0);
}

// Plays a run to its end: show, then Advance, which moves the run in place and returns whether
// another showing follows. For three showings from 9:00, ten apart, two calls return true and the
// third false. Midnight does not stop the series: 23:50 is followed by 0:00 of the next day.
TEST(RemindRule, RepeatsAdvanceByTheIntervalOfAtLeastAMinute)
{
    const struct {
        const char* Name;
        int Count;
        int Interval;
        // Given in the order next time, showings behind, due time. A count of 2 out of 3 leaves
        // one showing, and a count already at 3 still yields the one in hand, because it is shown
        // before Advance is asked.
        TRemindRun Start;
        QList<QDateTime> Shown;
    } cases[] = {
        {"three, ten apart", 3, 10, {T(2025, 3, 10, 9, 0), 0, T(2025, 3, 10, 9, 0)},
         {T(2025, 3, 10, 9, 0), T(2025, 3, 10, 9, 10), T(2025, 3, 10, 9, 20)}},
        {"three, interval 0: a minute apart", 3, 0, {T(2025, 3, 10, 9, 0), 0, T(2025, 3, 10, 9, 0)},
         {T(2025, 3, 10, 9, 0), T(2025, 3, 10, 9, 1), T(2025, 3, 10, 9, 2)}},
        {"late after 9:25: once", 3, 10, {T(2025, 3, 10, 9, 30), 2, T(2025, 3, 10, 9, 20)}, {T(2025, 3, 10, 9, 30)}},
        {"single", 1, 10, {T(2025, 3, 10, 9, 0), 0, T(2025, 3, 10, 9, 0)}, {T(2025, 3, 10, 9, 0)}},
        {"used up by a re-plan", 3, 10, {T(2025, 3, 10, 9, 30), 3, T(2025, 3, 10, 9, 20)}, {T(2025, 3, 10, 9, 30)}},
        {"past midnight", 3, 10, {T(2025, 3, 10, 23, 50), 0, T(2025, 3, 10, 23, 50)},
         {T(2025, 3, 10, 23, 50), T(2025, 3, 11, 0, 0), T(2025, 3, 11, 0, 10)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRemindRule rule = Rule(rdtDay, [&](TRemindRule& r) {
            r.RemindCount = c.Count;
            r.RemindInterval = c.Interval;
        });
        TRemindRun run = c.Start;
        QList<QDateTime> shown;
        bool stays = true;
        // The cap is above the longest expected list of three, so an Advance that never returned
        // false would end in a failed comparison instead of an endless loop.
        while (stays && shown.size() < 10) {
            // Must come before Advance, which overwrites the time in the run.
            shown << run.NextRemindDT;
            // A copy of the old due time, kept to measure the step that Advance makes.
            const QDateTime due = run.ShowDT;
            stays = TRemindRuleFunc::Advance(rule, run);
            if (stays) {
                // An interval of 10 moves the due time by 600 seconds, and an interval of 0 by 60.
                EXPECT_EQ(run.ShowDT, due.addSecs(60 * std::max(c.Interval, 1))) << "the due time moves with the run";
            }
        }
        EXPECT_EQ(shown, c.Shown);
    }
}

TEST(RemindRule, RuleTexts)
{
    // The expected strings are Chinese, so the language must be chosen before the first call of
    // Description.
    SetChineseTexts();
    // Days run from Monday to Sunday. An empty {} leaves all seven off, and the text then keeps
    // two spaces in a row where the day names would stand.
    const auto week = [](std::array<bool, 7> days, int hour, int minute) {
        return Rule(rdtWeek, [=](TRemindRule& r) {
            r.WeekDays = days;
            r.RemindHour = hour;
            r.RemindMinute = minute;
        });
    };
    // Used only in the last check, where its 14:30:05 has to differ from the hour and minute of
    // the rule.
    const QDateTime onceAt = T(2025, 3, 10, 14, 30, 5);
    const struct {
        const char* Name;
        TRemindRule Rule;
        QString Text;
    } cases[] = {
        {"daily", Rule(rdtDay, [](TRemindRule& r) {
             r.RemindHour = 9;
             r.RemindMinute = 30;
         }), QStringLiteral("每天提醒 9:30")},
        {"no leading zeros", Rule(rdtDay, [](TRemindRule& r) {
             // Hour and minute are written as plain numbers, so five past nine reads 9:5. Only the
             // once-only kind pads them, as 09:05.
             r.RemindHour = 9;
             r.RemindMinute = 5;
         }), QStringLiteral("每天提醒 9:5")},
        {"at start", Rule(rdtDay, [](TRemindRule& r) { r.RemindWithStart = true; }),
         QStringLiteral("每天提醒 打开软件提醒")},
        {"weekly", week({true, false, true, false, false, false, true}, 8, 0),
         QStringLiteral("每周提醒 星期一 星期三 星期天 8:0")},
        {"weekly without a day", week({}, 9, 30), QStringLiteral("每周提醒  9:30")},
        {"first Monday at start", Rule(rdtMonth, [](TRemindRule& r) {
             r.Month_MonthCirType = 1;
             r.Month_WeekNum = 1;
             r.Month_WeekDay = 1;
             // The phrase for showing at program start takes the place of the time of day.
             r.RemindWithStart = true;
         }), QStringLiteral("每月提醒每月第一个星期一 打开软件提醒")},
        {"every 3 months, lunar 15", Rule(rdtMonth, [](TRemindRule& r) {
             // An interval of 3 puts the number into the month phrase; the default interval leaves
             // it out.
             r.Month_MonthInterval = 3;
             r.Month_Day = 15;
             r.Month_DayLunar = true;
             r.RemindHour = 7;
         }), QStringLiteral("每月提醒每3月农历15 7:0")},
        {"last Sunday", Rule(rdtMonth, [](TRemindRule& r) {
             r.Month_MonthCirType = 1;
             r.Month_WeekNum = 5;
             r.Month_WeekDay = 7;
         }), QStringLiteral("每月提醒每月最后一个星期天 0:0")},
        {"monthly weekday out of range", Rule(rdtMonth, [](TRemindRule& r) {
             r.Month_MonthCirType = 1;
             // In the text any such number reads as the last week, and weekday 8 has no name and
             // adds nothing, so the time follows directly.
             r.Month_WeekNum = 9;
             r.Month_WeekDay = 8;
         }), QStringLiteral("每月提醒每月最后一个 0:0")},
        {"last day", Rule(rdtMonth, [](TRemindRule& r) { r.Month_MonthCirType = 2; }),
         QStringLiteral("每月提醒每月最后一天 0:0")},
        {"monthly kind 3", Rule(rdtMonth, [](TRemindRule& r) { r.Month_MonthCirType = 3; }),
         QStringLiteral("每月提醒每月")},
        {"15 March", Rule(rdtYear, [](TRemindRule& r) {
             r.Year_Month = 3;
             r.Year_Day = 15;
             r.RemindHour = 8;
         }), QStringLiteral("每年提醒3月15天 8:0")},
        {"lunar 8/15", Rule(rdtYear, [](TRemindRule& r) {
             r.Year_Month = 8;
             r.Year_Day = 15;
             r.Year_MonthDayLunar = true;
         }), QStringLiteral("每年提醒农历8月15天 0:0")},
        {"second Tuesday of May", Rule(rdtYear, [](TRemindRule& r) {
             r.Year_MonthCirType = 1;
             r.Year_Month = 5;
             r.Year_WeekNum = 2;
             r.Year_WeekDay = 2;
         }), QStringLiteral("每年提醒5月第二个星期二 0:0")},
        {"last day of lunar 12", Rule(rdtYear, [](TRemindRule& r) {
             r.Year_MonthCirType = 2;
             r.Year_Month = 12;
             r.Year_MonthDayLunar = true;
         }), QStringLiteral("每年提醒农历12月最后一天 0:0")},
        {"yearly kind 3", Rule(rdtYear, [](TRemindRule& r) { r.Year_MonthCirType = 3; }), QStringLiteral("每年提醒")},
        {"once at its time of day", Rule(rdtTime, [](TRemindRule& r) {
             // The date comes from Time_RemindDT, the time of day from RemindHour and
             // RemindMinute.
             r.Time_RemindDT = T(2025, 3, 10);
             r.RemindHour = 9;
             r.RemindMinute = 5;
         }), QStringLiteral("定时提醒 2025-03-10 09:05")},
        {"once at midnight", Rule(rdtTime, [](TRemindRule& r) { r.Time_RemindDT = T(2025, 3, 10); }),
         QStringLiteral("定时提醒 2025-03-10 00:00")},
        {"once at start", Rule(rdtTime, [](TRemindRule& r) {
             r.Time_RemindDT = T(2025, 3, 10);
             // The hour is set but must not show up, because the start phrase replaces it.
             r.RemindHour = 9;
             r.RemindWithStart = true;
         }), QStringLiteral("定时提醒 2025-03-10 打开软件提醒")},
        {"once without a day", Rule(rdtTime, [](TRemindRule& r) { r.RemindHour = 9; }),
         QStringLiteral("定时提醒 ")},
        {"kind 7", Rule(7), QString()},
    };
    // A monthly or yearly rule of an unknown sub-kind stops after its opening words, without a
    // time; a once-only rule without a day does the same even with an hour set; an unknown kind
    // gives an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(S(TRemindRuleFunc::Description(c.Rule)), S(c.Text)) << c.Name;

    // A once-only reminder is due on its day at its own time of day: a time
    // kept in its date column is not when it comes.
    EXPECT_EQ(S(TRemindRuleFunc::Description(Rule(rdtTime, [&](TRemindRule& r) {
                  // Only the date of this value may reach the text. Were its time used, the result
                  // would end in 14:30 instead of 16:45.
                  r.Time_RemindDT = onceAt;
                  r.RemindHour = 16;
                  r.RemindMinute = 45;
              }))),
              S(QStringLiteral("定时提醒 2025-03-10 16:45")));
}

} // namespace
