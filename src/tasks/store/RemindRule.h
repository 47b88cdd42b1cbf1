#pragma once
// The rule of a reminder and the pure arithmetic over it: whether it falls
// on a day, when its showings of a day are, how a showing advances to the
// next, and its readable rule text. No database, no clock: the caller passes
// the day and the time, so every case is tested with plain values.
//
// Stored values
// - Week numbers and weekdays are stored as the dialogs write them and as
//   recurring templates keep them: 1..4 first to fourth, 5 last; 1 Monday
//   .. 7 Sunday; 0 nothing chosen (a week number outside 1..5 names the 1st
//   of the month, as TBaseFunc::GetMonthWeekNo does).
// - Values the editors never write are read leniently and can never hang or
//   overflow the arithmetic: an every-N interval below 1 counts as 1, a
//   showing count below 1 as 1, a repeat interval below 1 as one minute
//   (in the day's plan as in the repeats), and every walk over days, weeks,
//   months and showings is a division, not a loop.
//
// Showings and their due times
// - A timed reminder's showings of a day are due at its hour and minute and
//   then every interval, count times. A reminder shown at start has one
//   due time per day, StartShowing(day), whatever its repeats.
// - A showing is behind only once its minute is over: the pop-ups are asked
//   once per clock minute, so a plan made during a showing's minute (at
//   00:00:00.4, at 09:00:30) still shows it.
// - The caller passes the due times already handed out; a plan never
//   offers one of them again, so no due time is shown twice, whatever edits
//   or restores make the reminder planned again.
// - A rule without a start date counts its every-N days, weeks and months
//   from the zero date 1899-12-30.
#include <QDate>
#include <QDateTime>
#include <QSet>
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
    int ShowInterval() const { return RemindInterval < 1 ? 1 : RemindInterval; }
};

// One run of showings of a reminder: when it is next due and how many of
// its showings are used up.
struct TRemindRun {
    QDateTime NextRemindDT;
    int RemindHaveCount = 0;
    // The due time the next showing stands for (for a late showing the
    // day's last one); what a hand-out records as shown.
    QDateTime ShowDT;
};

// The due times of a day already handed out (wall-clock, whole seconds).
using TRemindShown = QSet<QDateTime>;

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
    // at start gets one run from now unless its showing of the day was
    // handed out; a timed one starts at its hour and minute of now's date,
    // and showings behind now or handed out are skipped. When all are:
    // with timeOutRemindNotPopup nothing is queued, otherwise the reminder
    // is shown once, late, at the time after the last one (RemindHaveCount
    // one below the count) - unless the last one was handed out.
    static TRemindPlan PlanDay(const TRemindRule& rule, const QDateTime& now, bool timeOutRemindNotPopup,
                               const TRemindShown& shown = {});

    // A showing was handed out: the run moves on by the interval while
    // showings are left. False when it is used up.
    static bool Advance(const TRemindRule& rule, TRemindRun& run);

    // The due time of the showing of a reminder shown at start: one second
    // before the day, so that it meets no timed showing (those fall on
    // whole minutes).
    static QDateTime StartShowing(const QDate& day);

    // The readable rule text ("每天提醒 9:30"); a once-only reminder reads
    // its day and its time of day as it is due, as every date and time is
    // written ("定时提醒 2026-12-16 09:30", DisplayFormat::DateTimeText), or
    // the day and "打开软件提醒".
    static QString Description(const TRemindRule& rule);
};
