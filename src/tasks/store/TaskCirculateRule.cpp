/*
 * Works out which dates a repeating task is due on up to a given day, and words the rule as text.
 * Plan picks a pass by CirculateType; the pass starts at LastCirculateDate, or in today's period
 * without one, and collects dates until it meets one after today or after the end date.
 * LastCirculateDate therefore marks where the next pass resumes, not the last date done. The
 * passes are const and only fill a TTaskCirculatePlan, so repeating one before its new position is
 * stored yields the same dates again. Month and year passes share MonthlyCandidate and Due.
 */
#include "tasks/store/TaskCirculateRule.h"

#include "core/BaseFuncUnit.h"
#include "core/DataMgr.DataDefine.h"
#include "core/FirstOfMonth.h"
#include "core/LunarFunc.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Public.h"

#include <algorithm>

namespace {

// Caps that keep a step inside the calendar: about ten thousand years.
constexpr qint64 MaxDayInterval = 3650000;
// Multiplied by 7 in PlanWeek this gives 3,649,996 days, just within the day cap.
constexpr qint64 MaxWeekInterval = 521428;
constexpr int MaxMonthInterval = 120000;

// A stored interval of 0 or below counts as 1; a step of 0 would keep the planning loops on one
// date forever.
qint64 Interval(int stored, qint64 cap)
{
    return std::clamp<qint64>(stored, 1, cap);
}

// Positions past LastDate are pulled back to it, so a long interval cannot store a date beyond the
// range.
QDateTime AtMidnight(const QDate& day)
{
    return QDateTime(std::min(day, TTaskCirculateRule::LastDate()), QTime(0, 0), Qt::UTC);
}

// An unset time becomes a null date, which the passes read as "no limit" through isValid.
QDate DatePart(const QDateTime& value)
{
    return value.isValid() ? value.date() : QDate();
}

QDate LastOfMonth(const QDate& day)
{
    return QDate(day.year(), day.month(), day.daysInMonth());
}

QDate MondayOf(const QDate& day)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Sunday goes back six days and stays
    // in the week that began before it.
    return day.addDays(1 - day.dayOfWeek());
}

// The smallest multiple of step that is at least distance (distance > 0).
qint64 StepsToReach(qint64 distance, qint64 step)
{
    // Rounds up: a distance of 7 with a step of 3 gives (7 + 2) / 3 = 3 steps, landing on 9.
    return (distance + step - 1) / step;
}

// c plus months, or an invalid date past the last date a rule may stand on.
QDate AddMonths(const QDate& c, int months)
{
    // Months are counted from year 0 with January as 0, so year ends need no special case:
    // November 2024 plus 3 is 24298 + 3 = 24301, which divides into year 2025, remainder 1,
    // February. The sum is 64-bit, and the limit is tested before it is narrowed to int.
    const qint64 index = qint64(c.year()) * 12 + (c.month() - 1) + months;
    if (index > qint64(TTaskCirculateRule::LastDate().year()) * 12 + 11)
        return {};
    // The day of c is dropped; callers step from one first of a month to another.
    return QDate(static_cast<int>(index / 12), static_cast<int>(index % 12) + 1, 1);
}

struct TCandidate {
    // False when the month has no such day; the passes then step over the month without making an
    // item.
    bool Exists = false;
    QDate Due;  // compared with today and the start and end dates
    QDate Item; // the date the item is made for
};

// Finds the one date a rule names in the month starting on first, which must be the first of a
// month. lunarDecides is false for monthly rules, where a lunar day changes only the item's date
// and the solar day still decides when it is due; yearly rules pass true and compare the converted
// date itself.
TCandidate MonthlyCandidate(const QDate& first, int cirType, int day, bool lunar, int weekNum, int weekDay,
                            bool lunarDecides)
{
    TCandidate c;
    switch (cirType) {
    case 0:
        // Day 31 in April, or 29 in February of a common year, gives no candidate; it is not moved
        // to the month's last day.
        if (day < 1 || day > first.daysInMonth())
            return c;
        c.Due = first.addDays(day - 1);
        c.Item = lunar ? FindLunarDaySolarDate(c.Due) : c.Due;
        if (lunarDecides)
            c.Due = c.Item;
        break;
    case 1:
        c.Due = c.Item = TBaseFunc::GetMonthWeekNo(weekNum, weekDay, first);
        break;
    case 2:
        c.Due = c.Item = LastOfMonth(first);
        break;
    default:
        return c;
    }
    c.Exists = true;
    return c;
}

// Whether a pass reaches the month starting on first, whose candidate is
// cand: the month has begun, and its candidate, when it has one, lies
// neither after today nor after the end date.
bool Due(const TCandidate& cand, const QDate& first, const QDate& today, const QDate& end)
{
    if (first > today)
        return false;
    // Without a candidate the month counts as reached once it has begun, and the end date is not
    // asked.
    return !cand.Exists || (cand.Due <= today && (!end.isValid() || cand.Due <= end));
}

} // namespace

QDateTime TaskCirculateInstanceTime(const QDate& day, const QDateTime& templateTime)
{
    if (!templateTime.isValid())
        return QDateTime(day, QTime(0, 0), Qt::UTC);
    // Only hour and minute are taken over: a template at 09:30:45 gives 09:30:00. UTC keeps the
    // wall-clock value free of daylight-saving gaps.
    return QDateTime(day, QTime(templateTime.time().hour(), templateTime.time().minute()), Qt::UTC);
}

TTaskCirculatePlan TTaskCirculateRule::Plan(const QDate& today) const
{
    switch (CirculateType) {
    case rdtDay:
        return PlanDay(today);
    case rdtWeek:
        return PlanWeek(today);
    case rdtMonth:
        return PlanMonth(today);
    case rdtYear:
        return PlanYear(today);
    default:
        // An unknown type yields an empty plan, so nothing is made.
        return {};
    }
}

TTaskCirculatePlan TTaskCirculateRule::PlanDay(const QDate& today) const
{
    TTaskCirculatePlan plan;
    const QDate start = DatePart(CirculateStartDate);
    const QDate end = DatePart(CirculateEndDate);
    const qint64 step = Interval(Day_DayInterval, MaxDayInterval);
    const QDate from = LastCirculateDate.isValid() ? LastCirculateDate.date() : today;
    QDate d = from;
    // Jumps to the first date on or after the start that keeps the rhythm: standing on 1 January
    // with a step of 3 and a start of 8 January, the distance 7 takes 3 steps to 10 January. The
    // jump may pass today; the loop then makes nothing, but the new position is still reported.
    if (start.isValid() && d < start && d <= today && (!end.isValid() || d <= end))
        d = d.addDays(StepsToReach(d.daysTo(start), step) * step);
    while (d <= today && (!end.isValid() || d <= end)) {
        plan.ItemDates.push_back(d);
        d = d.addDays(step);
    }
    // d is now the first date not handled, so a second pass on the same day finds nothing due.
    if (d != from) {
        plan.LastCirculateDateChanged = true;
        plan.LastCirculateDate = AtMidnight(d);
    }
    return plan;
}

// Goes through the weeks, Monday first, that the interval selects. A week with a ticked day still
// ahead is left open part-way; otherwise the rule moves on by the interval, even in the middle of
// the current week.
TTaskCirculatePlan TTaskCirculateRule::PlanWeek(const QDate& today) const
{
    TTaskCirculatePlan plan;
    const QDate start = DatePart(CirculateStartDate);
    const QDate end = DatePart(CirculateEndDate);
    const qint64 step = 7 * Interval(Week_WeekInterval, MaxWeekInterval);
    const auto inRange = [&](const QDate& day) {
        return (!start.isValid() || day >= start) && (!end.isValid() || day <= end);
    };

    // from: the first day of week w not done yet.
    const QDate stands = LastCirculateDate.isValid() ? LastCirculateDate.date() : MondayOf(today);
    // Days of the first week before this date are done, which lets a rule stand in mid-week; later
    // weeks begin on their Monday.
    QDate from = stands;
    QDate w = MondayOf(from);
    // An earlier version's marks belong to the week the rule stands in.
    bool firstWeek = true;
    const auto marked = [&](int i, const QDate& day) {
        // A mark holds the Julian day it was set for, so one left over from a different week
        // matches nothing.
        const qint64 mark = WeekCreated[size_t(i)];
        return mark == day.toJulianDay() || (firstWeek && mark == EarlierVersionWeekMark);
    };

    const QDate thisMonday = MondayOf(today);
    // Whole weeks before the start date belong to no one, on a pass where
    // the week the rule stands in is due.
    if (start.isValid() && w.addDays(7) < start && w <= thisMonday && (!end.isValid() || w <= end)) {
        // The 7 taken off lets the week holding the start date be reached: from Monday 1 January
        // 2024 with a start on 24 January and a weekly step, 23 - 7 = 16 days take 3 steps to 22
        // January. Days of that week before the start are dropped by inRange.
        w = w.addDays(StepsToReach(w.daysTo(start) - 7, step) * step);
        from = w;
        firstWeek = false;
    }
    while (w <= thisMonday) {
        if (end.isValid() && w > end)
            break;
        bool ahead = false;
        QDate lastDue;
        for (int i = 0; i < 7; ++i) {
            const QDate day = w.addDays(i);
            // Days after the end date are dropped here, before the test for days ahead, so they
            // cannot hold a week open.
            if (!WeekDays[size_t(i)] || day < from || !inRange(day))
                continue;
            if (day > today) {
                // A day an earlier version marked ahead of today is done.
                ahead = ahead || !marked(i, day);
                continue;
            }
            if (!marked(i, day))
                plan.ItemDates.push_back(day);
            // A marked day makes no item but still counts as due, so the position moves past it
            // too.
            lastDue = day;
        }
        if (ahead) {
            // The week stays open, on the day after its last day due.
            if (lastDue.isValid())
                from = lastDue.addDays(1);
            break;
        }
        w = w.addDays(step);
        from = w;
        firstWeek = false;
    }
    if (from != stands) {
        plan.LastCirculateDateChanged = true;
        plan.LastCirculateDate = AtMidnight(from);
        // The days marked lie behind the rule now.
        if (WeekCreated != std::array<qint64, 7>{})
            plan.WeekCreatedChanged = true;
    } else {
        // No item was made on this path, since each due day moves from beyond it; the marks are
        // handed back because the rule still stands in their week.
        plan.WeekCreated = WeekCreated;
    }
    return plan;
}

TTaskCirculatePlan TTaskCirculateRule::PlanMonth(const QDate& today) const
{
    TTaskCirculatePlan plan;
    const QDate start = DatePart(CirculateStartDate);
    const QDate end = DatePart(CirculateEndDate);
    const int step = static_cast<int>(Interval(Month_MonthInterval, MaxMonthInterval));
    const auto candidate = [&](const QDate& first) {
        return MonthlyCandidate(first, Month_MonthCirType, Month_Day, Month_DayLunar, Month_WeekNum, Month_WeekDay,
                                false);
    };

    // Only the month of the stored date matters; its day is dropped. Without a stored date the
    // current month is examined in full, so an earlier day of it can still be made.
    QDate c = FirstOfMonth(LastCirculateDate.isValid() ? LastCirculateDate.date() : today);
    bool moved = false;
    // Months whose candidate (or, without one, whose last day) lies before
    // the start date are passed in the rule's rhythm, on a pass where the
    // first of them is due; passing them alone writes nothing.
    if (start.isValid() && Due(candidate(c), c, today, end)) {
        for (;;) {
            const TCandidate cand = candidate(c);
            // A month without a candidate is judged by its last day, so the month holding the
            // start date is not passed over here.
            if (cand.Exists ? cand.Due >= start : LastOfMonth(c) >= start)
                break;
            const QDate next = AddMonths(c, step);
            if (!next.isValid())
                break;
            c = next;
        }
    }
    while (c <= today) {
        const TCandidate cand = candidate(c);
        if (cand.Exists) {
            // The month stays open until its candidate is due: for day 20, standing in January
            // with today 15 March, the pass makes 20 January and 20 February and stops at 1 March.
            if (cand.Due > today || (end.isValid() && cand.Due > end))
                break;
            if (!start.isValid() || cand.Due >= start)
                plan.ItemDates.push_back(cand.Item);
        }
        const QDate next = AddMonths(c, step);
        // Set even when the month made no item, so that a month without the wanted day is not
        // examined again.
        moved = true;
        if (!next.isValid()) {
            // No further month is in range; the rule is parked on the last date, and the break is
            // needed because c can no longer advance.
            c = LastDate();
            break;
        }
        c = next;
    }
    if (moved) {
        plan.LastCirculateDateChanged = true;
        plan.LastCirculateDate = AtMidnight(c);
    }
    return plan;
}

// Works like PlanMonth with a fixed step of one year and Year_Month as the only month looked at.
TTaskCirculatePlan TTaskCirculateRule::PlanYear(const QDate& today) const
{
    TTaskCirculatePlan plan;
    // Such a month would make c an invalid date; the empty plan leaves the stored position alone.
    if (Year_Month < 1 || Year_Month > 12)
        return plan;
    const QDate start = DatePart(CirculateStartDate);
    const QDate end = DatePart(CirculateEndDate);
    const auto candidate = [&](const QDate& first) {
        return MonthlyCandidate(first, Year_MonthCirType, Year_Day, Year_MonthDayLunar, Year_WeekNum, Year_WeekDay,
                                true);
    };
    const int lastYear = LastDate().year();

    // Only the year of the stored date counts. Without one the current year is used, so with today
    // in September a rule for 5 March still makes this year's 5 March, unless the start date is
    // later.
    int y = (LastCirculateDate.isValid() ? LastCirculateDate.date() : today).year();
    QDate c(y, Year_Month, 1);
    bool moved = false;
    if (start.isValid() && Due(candidate(c), c, today, end)) {
        for (;;) {
            const TCandidate cand = candidate(c);
            if (cand.Exists ? cand.Due >= start : LastOfMonth(c) >= start)
                break;
            if (y >= lastYear)
                break;
            c = QDate(++y, Year_Month, 1);
        }
    }
    while (c <= today) {
        const TCandidate cand = candidate(c);
        if (cand.Exists) {
            if (cand.Due > today || (end.isValid() && cand.Due > end))
                break;
            if (!start.isValid() || cand.Due >= start)
                plan.ItemDates.push_back(cand.Item);
        }
        // The year is finished even without a candidate: 29 February in a common year makes no
        // item, and the rule goes on to the next year.
        moved = true;
        if (y >= lastYear) {
            c = LastDate();
            break;
        }
        c = QDate(++y, Year_Month, 1);
    }
    if (moved) {
        plan.LastCirculateDateChanged = true;
        plan.LastCirculateDate = AtMidnight(c);
    }
    return plan;
}

// ------------------------------------------------------------ description

QString TTaskCirculateRule::GetWeekNumDayText(int weekNum)
{
    using namespace LanguageCtr_Form;
    // Numbers outside 1 to 4 all read as the last week.
    switch (weekNum) {
    case 1:
        return LoadResString(sdxFormFirst);
    case 2:
        return LoadResString(sdxFormSecond);
    case 3:
        return LoadResString(sdxFormThird);
    case 4:
        return LoadResString(sdxFormFourth);
    default:
        return LoadResString(sdxFormLast);
    }
}

QString TTaskCirculateRule::GetWeekDayText(int weekDay)
{
    using namespace LanguageCtr_Form;
    static const TResStringRec* const names[] = {&sdxFormMon,    &sdxFormTues, &sdxFormWed, &sdxFormThurs,
                                                 &sdxFormFriday, &sdxFormSat,  &sdxFormSun};
    // Days count from 1 for Monday to 7 for Sunday, one more than the index into WeekDays;
    // anything else gives an empty text rather than reading outside the table.
    if (weekDay < 1 || weekDay > 7)
        return {};
    return LoadResString(*names[weekDay - 1]);
}

// Words the repeat pattern alone; start and end dates do not appear in the text.
QString TTaskCirculateRule::Description() const
{
    using namespace LanguageCtr_Form;
    const QString every = LoadResString(sdxFormEvery);
    const QString month = LoadResString(Month);
    const QString blank = QStringLiteral(" ");
    // The generator counts an interval below 1 as 1, and so does the text.
    const auto interval = [](int stored) { return QString::number(std::max(stored, 1)); };
    const auto lunar = [](bool isLunar) { return isLunar ? LoadResString(sdxFormLunarCalendar) : QString(); };

    switch (CirculateType) {
    case rdtDay:
        return every + interval(Day_DayInterval) + LoadResString(Day);
    case rdtWeek: {
        QString text = every + interval(Week_WeekInterval) + LoadResString(LanguageCtr_Public::sdxWeek) + blank;
        for (int i = 0; i < 7; ++i)
            if (WeekDays[i])
                text += GetWeekDayText(i + 1) + blank;
        // Removes the blank after the last day name, or the one after the week word when no day is
        // ticked.
        text.chop(1);
        return text;
    }
    case rdtMonth: {
        // An interval of 1 or less leaves the number out here, while the day and week texts always
        // show it.
        QString text = Month_MonthInterval <= 1 ? every + month + blank
                                                : every + interval(Month_MonthInterval) + month + blank;
        switch (Month_MonthCirType) {
        case 0:
            return text + lunar(Month_DayLunar) + QString::number(Month_Day);
        case 1:
            return text + GetWeekNumDayText(Month_WeekNum) + GetWeekDayText(Month_WeekDay);
        case 2:
            return text + LoadResString(sdxFormLastDay);
        default:
            return text;
        }
    }
    case rdtYear: {
        // The lunar word stands before the month and is added for each of the three yearly kinds,
        // not only for a fixed day.
        const QString head = lunar(Year_MonthDayLunar) + QString::number(Year_Month) + month;
        switch (Year_MonthCirType) {
        case 0:
            return head + QString::number(Year_Day) + LoadResString(Day);
        case 1:
            return head + GetWeekNumDayText(Year_WeekNum) + GetWeekDayText(Year_WeekDay);
        case 2:
            return head + LoadResString(sdxFormLastDay);
        default:
            return {};
        }
    }
    default:
        return {};
    }
}
