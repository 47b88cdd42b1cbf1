#pragma once
// TTaskCirculateRule: the date arithmetic of one recurrence rule, without a
// database. Given where the rule stands (LastCirculateDate, the weekly
// created marks) and today, Plan says for which dates items fall due and
// where the rule stands afterwards; Description gives the rule's readable
// text. The generator (tasks/store/SQLite.InboxCirculate.h) writes what the
// plan says; the recurring-template list shows the description.
//
// Rhythm of each kind (every candidate is a calendar day; times of day play
// no part in the rule, only in the items):
// - Daily: from the date of LastCirculateDate every Day_DayInterval days;
//   LastCirculateDate then holds the next due date.
// - Weekly: the selected weekdays of every Week_WeekInterval-th week,
//   starting with the week of LastCirculateDate, from its date on (the days
//   of that week before it are done). A week is closed (LastCirculateDate
//   on the Monday of the next week of the rhythm) once every selected day
//   of it inside the start and end dates was generated; a week with a
//   selected day still ahead stays open, LastCirculateDate on the day after
//   its last day due so far. Where the rule stands thus travels with the
//   rule to every installation. The created marks (Week_Create...) are
//   only read: those an earlier version left (see TTaskCirculateRule) count
//   as days done, and a pass that moves the rule clears them.
// - Monthly: one candidate per Month_MonthInterval-th month (day n, the n-th
//   or last weekday, or the last day); a lunar day-n rule makes its item on
//   the solar date of lunar month/day n of that month's number while the
//   solar day n decides when it is due. LastCirculateDate holds the first
//   day of the next month to consider.
// - Yearly: one candidate per year in month Year_Month, as for months; a
//   lunar rule's item date (the solar date of that lunar month and day) also
//   decides when it is due. LastCirculateDate holds day 1 of the rule's month
//   of the next year to consider.
//
// Edges
// - A candidate after the end date, or after today, ends the plan where it
//   is. Candidates before the start date are passed over in the rule's own
//   rhythm (no item), the rule then makes its items from its start date on;
//   they are passed on a pass where the first of them is due (not after
//   today, not after the end date), so a pass with nothing due writes
//   nothing. Daily and weekly rules move LastCirculateDate past them.
//   Monthly and yearly rules leave it where it stands until a month (year)
//   from the start date on is considered: a rule made after this month's
//   day keeps the last date the user gave it, and every pass passes over
//   the same months again until then.
// - A month without the candidate (day 31 of April, day 30 of February)
//   makes no item but is passed; day numbers below 1 and months outside
//   1..12 have no candidate at all.
// - Intervals below 1 count as 1; huge ones are capped so the arithmetic
//   stays inside the calendar. Dates never go past 9999-12-31 (the last
//   date a stored time can hold); every loop advances or stops, so a plan
//   always ends.
// - NULL LastCirculateDate counts as today (for a weekly rule: the Monday
//   of this week); NULL start and end dates as none (the reader takes stored
//   values not above 0 as NULL).
//
// Pure functions of their arguments; any thread.
#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <vector>

// What one pass does to one rule.
struct TTaskCirculatePlan {
    // Item dates in the order the items are made.
    std::vector<QDate> ItemDates;
    // The rule's new LastCirculateDate (00:00) when it moves.
    bool LastCirculateDateChanged = false;
    QDateTime LastCirculateDate;
    // Weekly rules: the new created marks (Monday first, stored form) when
    // they change.
    bool WeekCreatedChanged = false;
    std::array<qint64, 7> WeekCreated{};

    // True when the pass writes anything for the rule.
    bool Changed() const { return !ItemDates.empty() || LastCirculateDateChanged || WeekCreatedChanged; }
};

struct TTaskCirculateRule {
    // TRemindType: 2 daily, 3 weekly, 4 monthly, 5 yearly; any other makes
    // nothing.
    int CirculateType = 0;
    int Day_DayInterval = 1;
    int Week_WeekInterval = 1;
    // Week_Monday ... Week_Sunday.
    std::array<bool, 7> WeekDays{};
    // Week_CreateMonday ... Week_CreateSunday as stored (NULL read as 0): 0
    // no mark; EarlierVersionWeekMark the mark an earlier version set, for
    // that weekday of the week of LastCirculateDate; any other value the
    // Julian day number (QDate::toJulianDay) of the day it marks, as the
    // schema upgrade pins an earlier version's marks to their week (so that
    // a LastCirculateDate that comes from another installation in a later
    // week finds no mark of its own week there).
    std::array<qint64, 7> WeekCreated{};
    static constexpr qint64 EarlierVersionWeekMark = 1;
    int Month_MonthInterval = 1;
    int Month_MonthCirType = 0;
    int Month_Day = 1;
    bool Month_DayLunar = false;
    int Month_WeekNum = 1; // 1..4, 5 = last
    int Month_WeekDay = 1; // 1 = Monday ... 7 = Sunday
    int Year_MonthCirType = 0;
    int Year_Month = 1;
    int Year_Day = 1;
    bool Year_MonthDayLunar = false;
    int Year_WeekNum = 1;
    int Year_WeekDay = 1;
    // Wall-clock date-times; invalid = none.
    QDateTime CirculateStartDate;
    QDateTime CirculateEndDate;
    QDateTime LastCirculateDate;

    // The items due up to and including today and where the rule stands
    // afterwards.
    TTaskCirculatePlan Plan(const QDate& today) const;

    // The readable text of the rule ("每2周 星期二 星期天"); empty for an
    // unknown kind.
    QString Description() const;

    // Ordinal word of a week number (1 First ... 4 Fourth, any other Last).
    static QString GetWeekNumDayText(int weekNum);
    // Weekday word (1 Monday ... 7 Sunday); empty for any other value.
    static QString GetWeekDayText(int weekDay);

    // The last date a rule may stand on.
    static QDate LastDate() { return QDate(9999, 12, 31); }

private:
    TTaskCirculatePlan PlanDay(const QDate& today) const;
    TTaskCirculatePlan PlanWeek(const QDate& today) const;
    TTaskCirculatePlan PlanMonth(const QDate& today) const;
    TTaskCirculatePlan PlanYear(const QDate& today) const;
};

// Start or end time of an item on day: day at 00:00 when the template has
// no such time, else day at the hour and minute of the template's time (its
// seconds dropped).
QDateTime TaskCirculateInstanceTime(const QDate& day, const QDateTime& templateTime);
