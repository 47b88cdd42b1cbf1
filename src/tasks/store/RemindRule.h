#pragma once
// The rule of a reminder and the pure arithmetic over it: whether it falls
// on a day, when its showings of a day are, how a showing advances to the
// next, and its readable rule text. No database, no clock: the caller passes
// the day and the time, so every case is tested with plain values.
//
// Stored values
// - Week numbers and weekdays are the stored 0-based ones (0..3 first to
//   fourth, 4 last; 0 Monday .. 6 Sunday); the n-th-weekday test hands them
//   to TBaseFunc::GetMonthWeekNo as 1-based.
// - Values the editors never write are read leniently and can never hang or
//   overflow the arithmetic: an every-N interval below 1 counts as 1, a
//   showing count below 1 as 1, a negative repeat interval as 0, and every
//   walk over days, weeks and months is a division, not a loop.
// - A rule without a start date counts its every-N days, weeks and months
//   from the zero date 1899-12-30.
#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>

struct TRemindRule {
    int RemindType = 0; // TRemindType: 1 once, 2 daily, 3 weekly, 4 monthly, 5 yearly
    bool RemindWithStart = false;
    int RemindHour = 0;
    int RemindMinute = 0;
    int RemindCount = 1;
    int RemindInterval = 0; // minutes between the showings of a day
    QDateTime Time_RemindDT; // once: only its date counts for the due test
    int Day_DayInterval = 1;
    int Week_WeekInterval = 1;
    std::array<bool, 7> WeekDays{}; // Monday first
    int Month_MonthInterval = 1;
    int Month_MonthCirType = 0; // 0 day of month, 1 n-th weekday, 2 last day
    int Month_Day = 1;
    bool Month_DayLunar = false;
    int Month_WeekNum = 0;
    int Month_WeekDay = 0;
    int Year_MonthCirType = 0; // 0 month and day, 1 n-th weekday of a month, 2 last day of a month
    int Year_Month = 1;
    int Year_Day = 1;
    bool Year_MonthDayLunar = false;
    int Year_WeekNum = 0;
    int Year_WeekDay = 0;
    QDateTime RemindStartDate; // invalid: none
    QDateTime RemindEndDate;   // invalid: none

    // The count and interval as the arithmetic uses them (see above).
    int ShowCount() const { return RemindCount < 1 ? 1 : RemindCount; }
    int ShowInterval() const { return RemindInterval < 0 ? 0 : RemindInterval; }
};

// One run of showings of a reminder: when it is next due and how many of
// its showings are used up.
struct TRemindRun {
    QDateTime NextRemindDT;
    int RemindHaveCount = 0;
};

// The plan of a day for a reminder that falls on it.
struct TRemindPlan {
    bool Queued = false;      // still to be shown
    bool AllPassed = false;   // every showing time of the day lay behind now
    TRemindRun Run;
};

class TRemindRuleFunc {
public:
    // True when the rule's kind falls on the day (kinds outside 1..5 never
    // do). The start and end dates are not consulted here.
    static bool DueOn(const TRemindRule& rule, const QDate& day);
    // False when the day lies before the start date or after the end date.
    static bool InDateRange(const TRemindRule& rule, const QDate& day);

    // The day's showings as planned at now (a due day): a reminder shown
    // at start gets one run from now; a timed one starts at its hour and
    // minute of now's date, and showings already behind now are skipped.
    // When all are behind: with timeOutRemindNotPopup nothing is queued,
    // otherwise the reminder is shown once, late, at the time after the
    // last one (RemindHaveCount one below the count).
    static TRemindPlan PlanDay(const TRemindRule& rule, const QDateTime& now, bool timeOutRemindNotPopup);

    // A showing was handed out: the run moves on by the interval (at least
    // a minute) while showings are left. False when it is used up.
    static bool Advance(const TRemindRule& rule, TRemindRun& run);

    // The readable rule text ("每天提醒 9:30").
    static QString Description(const TRemindRule& rule);
};
