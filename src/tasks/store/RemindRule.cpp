/*
 * Answers whether a reminder falls on a day, plans the showings of that day and puts the rule into
 * words. DueOn picks the test by kind and leaves weeks, months, n-th weekdays and lunar days to
 * the small helpers; InDateRange is a separate question, so a day is settled only when both are
 * asked. PlanDay turns a due day into a TRemindRun, and Advance moves that run on after a
 * hand-out. Nothing is kept between calls: the run and the set of due times already shown belong
 * to the caller, who must pass them in again.
 */
#include "tasks/store/RemindRule.h"

#include "core/BaseFuncUnit.h"
#include "core/DataMgr.DataDefine.h"
#include "core/DisplayFormat.h"
#include "core/FirstOfMonth.h"
#include "core/LunarFunc.h"
#include "core/SQLite.Base.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Public.h"


#include <algorithm>

namespace {

// Where the every-N walks of a rule without a start date begin.
const QDate ZeroDate(1899, 12, 30);

// Only the date of the start counts, so a start at 18:00 still makes that whole day distance 0.
QDate BaseDate(const TRemindRule& rule)
{
    return rule.RemindStartDate.isValid() ? rule.RemindStartDate.date() : ZeroDate;
}

// Keeps the modulo in OnStep from dividing by zero when the stored interval is 0.
int AtLeastOne(int n)
{
    return n < 1 ? 1 : n;
}

// Whether the distance from the base to the value is a whole number of
// every-N steps; nothing before the base is due.
bool OnStep(qint64 distance, int interval)
{
    return distance >= 0 && distance % AtLeastOne(interval) == 0;
}

bool IsLastDayOfMonth(const QDate& day)
{
    return day.day() == day.daysInMonth();
}

// The stored week number (1..4 first to fourth, 5 last) and weekday (1
// Monday .. 7 Sunday), as every dialog writes them. A week number outside
// 1..5 becomes 0, which GetMonthWeekNo answers with the 1st of the month;
// the weekday goes round modulo 7 (no overflow either way).
bool IsNthWeekDay(const QDate& day, int storedWeekNum, int storedWeekDay)
{
    const int weekNo = storedWeekNum >= 1 && storedWeekNum <= 5 ? storedWeekNum : 0;
    // Weekday 7 (Sunday) becomes 0, while 1 to 6 stay as they are.
    return TBaseFunc::GetMonthWeekNo(weekNo, storedWeekDay % 7, FirstOfMonth(day)) == day;
}

// The month is compared only with checkMonth, which the yearly rule sets; the monthly rule passes
// false, so its lunar day may fall in any lunar month. A day that cannot be converted is not due.
bool LunarMonthDayIs(const QDate& day, int month, int dayOfMonth, bool checkMonth)
{
    int lunarMonth = 0;
    int lunarDay = 0;
    if (!GetLunarMonthDay(lunarMonth, lunarDay, day))
        return false;
    return lunarDay == dayOfMonth && (!checkMonth || lunarMonth == month);
}

// Counts calendar weeks, not spans of seven days from the start. With a start on Wednesday
// 2026-01-07 and an interval of 2, Friday 2026-01-23 compares the Mondays 5 and 19 January: 14
// days, 2 weeks, due.
bool WeekIsDue(const TRemindRule& rule, const QDate& day)
{
    // At interval 1 even a week before the start date passes; cutting those off is left to
    // InDateRange.
    if (AtLeastOne(rule.Week_WeekInterval) == 1)
        return true;
    const QDate base = BaseDate(rule);
    const QDate baseMonday = base.addDays(1 - base.dayOfWeek());
    const QDate thisMonday = day.addDays(1 - day.dayOfWeek());
    const qint64 days = baseMonday.daysTo(thisMonday);
    // Two Mondays are a multiple of 7 days apart, so the division is exact and a negative distance
    // keeps its sign for OnStep.
    return OnStep(days / 7, rule.Week_WeekInterval);
}

bool MonthIsDue(const TRemindRule& rule, const QDate& day)
{
    if (AtLeastOne(rule.Month_MonthInterval) == 1)
        return true;
    const QDate base = BaseDate(rule);
    // Year times 12 plus month numbers the months in one row, so the turn of a year needs no
    // special case: November 2025 to February 2026 is 24314 - 24311 = 3 months, due at an interval
    // of 3. The day of the month plays no part.
    const qint64 months = (qint64(day.year()) * 12 + day.month()) - (qint64(base.year()) * 12 + base.month());
    return OnStep(months, rule.Month_MonthInterval);
}

QString OrdinalText(int weekNum)
{
    switch (weekNum) {
    case 1: return LoadResString(LanguageCtr_Form::sdxFormFirst);
    case 2: return LoadResString(LanguageCtr_Form::sdxFormSecond);
    case 3: return LoadResString(LanguageCtr_Form::sdxFormThird);
    case 4: return LoadResString(LanguageCtr_Form::sdxFormFourth);
    default: return LoadResString(LanguageCtr_Form::sdxFormLast);
    }
}

// 1 Monday .. 7 Sunday; any other value has no word.
QString WeekDayText(int weekDay)
{
    switch (weekDay) {
    case 1: return LoadResString(LanguageCtr_Form::sdxFormMon);
    case 2: return LoadResString(LanguageCtr_Form::sdxFormTues);
    case 3: return LoadResString(LanguageCtr_Form::sdxFormWed);
    case 4: return LoadResString(LanguageCtr_Form::sdxFormThurs);
    case 5: return LoadResString(LanguageCtr_Form::sdxFormFriday);
    case 6: return LoadResString(LanguageCtr_Form::sdxFormSat);
    case 7: return LoadResString(LanguageCtr_Form::sdxFormSun);
    default: return {};
    }
}

// Empty for a date that is not lunar, so Description can join it in front of a number without a
// test.
QString LunarText(bool lunar)
{
    return lunar ? LoadResString(LanguageCtr_Form::sdxFormLunarCalendar) : QString();
}

} // namespace

bool TRemindRuleFunc::DueOn(const TRemindRule& rule, const QDate& day)
{
    // An invalid day has dayOfWeek() 0, which would index WeekDays at -1 below.
    if (!day.isValid())
        return false;
    switch (rule.RemindType) {
    case rdtTime:
        return rule.Time_RemindDT.isValid() && rule.Time_RemindDT.date() == day;
    case rdtDay:
        // With an interval of 3 and a start on 1 March, 1, 4 and 7 March are due.
        return AtLeastOne(rule.Day_DayInterval) == 1 || OnStep(BaseDate(rule).daysTo(day), rule.Day_DayInterval);
    case rdtWeek:
        return WeekIsDue(rule, day) && rule.WeekDays[static_cast<size_t>(day.dayOfWeek() - 1)];
    case rdtMonth:
        if (!MonthIsDue(rule, day))
            return false;
        switch (rule.Month_MonthCirType) {
        case 0:
            // A day the month does not have is not moved to the month's end: day 31 passes over
            // April and June.
            return rule.Month_DayLunar ? LunarMonthDayIs(day, 0, rule.Month_Day, false) : day.day() == rule.Month_Day;
        case 1: return IsNthWeekDay(day, rule.Month_WeekNum, rule.Month_WeekDay);
        case 2: return IsLastDayOfMonth(day);
        default: return false;
        }
    case rdtYear:
        switch (rule.Year_MonthCirType) {
        case 0:
            if (rule.Year_MonthDayLunar)
                return LunarMonthDayIs(day, rule.Year_Month, rule.Year_Day, true);
            return day.month() == rule.Year_Month && day.day() == rule.Year_Day;
        case 1: return day.month() == rule.Year_Month && IsNthWeekDay(day, rule.Year_WeekNum, rule.Year_WeekDay);
        case 2: return day.month() == rule.Year_Month && IsLastDayOfMonth(day);
        default: return false;
        }
    default:
        return false;
    }
}

// Both end dates lie inside the range, and only dates are compared, so an end stored as midnight
// still includes its whole day.
bool TRemindRuleFunc::InDateRange(const TRemindRule& rule, const QDate& day)
{
    if (rule.RemindStartDate.isValid() && day < rule.RemindStartDate.date())
        return false;
    if (rule.RemindEndDate.isValid() && day > rule.RemindEndDate.date())
        return false;
    return true;
}

// For 2026-03-10 this is 2026-03-09 23:59:59. PlanDay uses it as the mark to look up in shown; the
// run itself is due at now.
QDateTime TRemindRuleFunc::StartShowing(const QDate& day)
{
    return QDateTime(day, QTime(0, 0), Qt::UTC).addSecs(-1);
}

TRemindPlan TRemindRuleFunc::PlanDay(const TRemindRule& rule, const QDateTime& nowTime, bool timeOutRemindNotPopup,
                                     const TRemindShown& shown)
{
    const QDateTime now = SecondsToDateTime(DateTimeToSeconds(WallClock(nowTime)));
    TRemindPlan plan;
    if (rule.RemindWithStart) {
        plan.Run = {now, 0, StartShowing(now.date())};
        // Run is filled in either way, so only Queued tells whether there is something to show.
        plan.Queued = !shown.contains(plan.Run.ShowDT);
        return plan;
    }
    const int count = rule.ShowCount();
    const qint64 step = qint64(rule.ShowInterval()) * 60;
    const QDateTime first = QDateTime(now.date(), QTime(0, 0), Qt::UTC)
                                .addSecs((qint64(rule.RemindHour) * 60 + rule.RemindMinute) * 60);
    const auto showing = [&](qint64 k) { return first.addSecs(k * step); };
    // The showings at first, first + step, ... whose minute is over are
    // behind; so are those handed out already.
    const QDateTime minute(now.date(), QTime(now.time().hour(), now.time().minute()), Qt::UTC);
    // Rounds up to the first showing not yet behind. For 09:00, every 10 minutes, 3 times: at
    // 09:10:30 behind is 600 s and (600 + 599) / 600 = 1, so 09:10 is still on; at 09:11 it is 660
    // s, giving 2, which is 09:20. At 09:25, 1500 s gives 3, the count, so none is left. Later in
    // the day the cap holds next at the count.
    const qint64 behind = first.secsTo(minute);
    qint64 next = behind > 0 ? std::min<qint64>((behind + step - 1) / step, count) : 0;
    while (next < count && shown.contains(showing(next)))
        ++next;
    if (next < count) {
        plan.Queued = true;
        // The index doubles as the number of showings used up, so a plan made at 09:11 starts at 2
        // and has one showing left.
        plan.Run = {showing(next), static_cast<int>(next), showing(next)};
        return plan;
    }
    // Also reached when the showings not yet behind were handed out. In the example the run is due
    // at 09:30, one interval past the last, but ShowDT is 09:20, the last real showing, so nothing
    // comes late once 09:20 was handed out.
    plan.AllPassed = true;
    plan.Run = {showing(count), count, showing(count - 1)};
    plan.Queued = !timeOutRemindNotPopup && !shown.contains(plan.Run.ShowDT);
    // One below the count leaves exactly one showing in the run; unqueued, it stays at the full
    // count and Advance refuses it.
    if (plan.Queued)
        plan.Run.RemindHaveCount = count - 1;
    return plan;
}

// Both times move by the same step, so ShowDT keeps marking the showing to come. With a count of
// 3, a run at 0 gives true, true, false, and the third call still changes the run. A count of 1 or
// a used-up run is left untouched.
bool TRemindRuleFunc::Advance(const TRemindRule& rule, TRemindRun& run)
{
    const int count = rule.ShowCount();
    if (count <= 1 || run.RemindHaveCount >= count)
        return false;
    const qint64 step = qint64(rule.ShowInterval()) * 60;
    run.NextRemindDT = run.NextRemindDT.addSecs(step);
    run.ShowDT = run.ShowDT.addSecs(step);
    ++run.RemindHaveCount;
    return run.RemindHaveCount < count;
}

QString TRemindRuleFunc::Description(const TRemindRule& rule)
{
    const QString space = QStringLiteral(" ");
    const QString time = rule.RemindWithStart
                             ? LoadResString(LanguageCtr_Form::sdxFormRemindWithSoftStart)
                             : QString::number(rule.RemindHour) + QLatin1Char(':') + QString::number(rule.RemindMinute);
    const QString every = LoadResString(LanguageCtr_Form::sdxFormEvery);
    const QString month = LoadResString(LanguageCtr_Form::Month);
    const QString lastDay = LoadResString(LanguageCtr_Form::sdxFormLastDay);
    switch (rule.RemindType) {
    case rdtTime: {
        // The day of Time_RemindDT at the reminder's own time of day, as it
        // is due.
        QString text = LoadResString(LanguageCtr_Public::sdxTimeRemind) + space;
        if (!rule.Time_RemindDT.isValid())
            return text;
        const QDate day = rule.Time_RemindDT.date();
        if (rule.RemindWithStart)
            return text + DisplayFormat::DateText(day) + space + time;
        return text + DisplayFormat::DateTimeText(QDateTime(day, QTime(0, 0), Qt::UTC)
                                                      .addSecs((qint64(rule.RemindHour) * 60 + rule.RemindMinute) * 60));
    }
    case rdtDay:
        return LoadResString(LanguageCtr_Public::sdxDayRemind) + space + time;
    case rdtWeek: {
        QStringList days;
        for (int i = 0; i < 7; ++i) {
            if (rule.WeekDays[static_cast<size_t>(i)])
                days << WeekDayText(i + 1);
        }
        return LoadResString(LanguageCtr_Public::sdxWeekRemind) + space + days.join(space) + space + time;
    }
    case rdtMonth: {
        QString text = LoadResString(LanguageCtr_Public::sdxMonthRemind) + every;
        // An interval of 1 has no number, so the text reads "every month".
        if (rule.Month_MonthInterval != 1)
            text += QString::number(rule.Month_MonthInterval);
        text += month;
        switch (rule.Month_MonthCirType) {
        case 0: return text + LunarText(rule.Month_DayLunar) + QString::number(rule.Month_Day) + space + time;
        case 1: return text + OrdinalText(rule.Month_WeekNum) + WeekDayText(rule.Month_WeekDay) + space + time;
        case 2: return text + lastDay + space + time;
        default: return text;
        }
    }
    case rdtYear: {
        const QString text = LoadResString(LanguageCtr_Public::sdxYearRemind);
        const QString head = LunarText(rule.Year_MonthDayLunar) + QString::number(rule.Year_Month) + month;
        switch (rule.Year_MonthCirType) {
        case 0:
            return text + head + QString::number(rule.Year_Day) + LoadResString(LanguageCtr_Form::Day) + space + time;
        case 1: return text + head + OrdinalText(rule.Year_WeekNum) + WeekDayText(rule.Year_WeekDay) + space + time;
        case 2: return text + head + lastDay + space + time;
        default: return text;
        }
    }
    default:
        return {};
    }
}
