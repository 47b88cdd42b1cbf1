#pragma once
// The rule controls of the reminder windows and of the recurrence dialog,
// without widgets. TRemindRuleForm holds what the controls of the linked
// reminder dialog and of the reminder editor show, and takes the three
// steps those windows take with a reminder buffer: Load the controls from
// it, Validate them, Write them back. TTaskCirculateRuleForm does the same
// for the recurrence dialog over a recurring template's rule buffer. The
// windows copy the values to and from their controls and do nothing else
// with the buffer.
//
// Values
// - Lists are held as positions, -1 when nothing is chosen: days 0..30 for
//   "1".."31", months 0..11, week numbers 0..4 (First .. Fourth, Last),
//   weekdays 0..6 (Monday .. Sunday). They are written as position + 1, so
//   nothing chosen writes 0 - the encoding the reminder engine and the
//   recurrence generator read.
// - A monthly or yearly mode is 0 (by day), 1 (by weekday) or 2 (last
//   day); -1 when no mode button is checked, written as 2.
// - Dates are days without time; a null QDate is an empty date editor.
//   Spin values are held inside the ranges of their spin boxes.
//
// Load
// - A stored date counts only when it lies after 1970-01-01 00:00; other
//   values (0, before 1970, NULL) leave the editor empty.
// - Week numbers and weekdays below 1 choose the first entry; values past
//   the list choose nothing. A day or month chooses the entry of its number
//   (nothing for 0 or a number not in the list).
// - Reminders: the time shows the stored hour and minute, 00:00 when it is
//   not a time of day; a kind outside 1..5 shows the one-time kind.
//   Recurrence rules: a kind outside 2..5 shows daily; an unknown generated
//   kind shows the inbox; a missing last-recurrence date shows today.
//
// Validate: the first failing check, as its message and the control that
// gets the focus; a passed check when the values may be written.
// - By kind: the one-time date; a weekday of a weekly rule; the day, or the
//   week number then the weekday, of a monthly rule by its mode; the month,
//   then as for the month, of a yearly one.
// - A yearly rule by day refuses a day its month never has (30 or 31
//   February, 31 April, June, September or November; a lunar month never
//   has day 31): such a rule would never fire.
// - A start date after the end date is refused; the end date takes the
//   start date, as it does when the end date is changed.
// - The reminder editor checks the subject (blank after trimming) first.
//
// Write: between EditCache and PostCache of the buffer, every panel
// whatever the kind, so the values of the kinds not chosen are kept too. An
// empty start date (and a recurrence rule's empty last-recurrence date)
// becomes today, from the program's clock.
//
// Main thread only (the buffers are).
#include "tasks/store/FormMgr.RemindEdit.h"
#include "tasks/store/FormMgr.TaskCirculateEdit.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <array>

// The control a failed check puts the focus on.
enum class TRuleControl {
    None,
    Subject,
    RemindDate,
    WeekMonday,
    MonthDay,
    MonthWeekNum,
    MonthWeekDay,
    YearMonth,
    YearDay,
    YearWeekNum,
    YearWeekDay,
    EndDate,
};

struct TRuleCheck {
    TRuleControl Control = TRuleControl::None;
    QString Message;
    bool Passed() const { return Control == TRuleControl::None; }
};

// Ranges of the spin boxes.
struct TRuleRanges {
    static constexpr int IntervalMin = 1;
    static constexpr int DayIntervalMax = 100;
    static constexpr int WeekIntervalMax = 100;
    static constexpr int MonthIntervalMax = 12;
    static constexpr int CountMin = 1;
    static constexpr int CountMax = 100;
    static constexpr int RepeatMin = 0;
    static constexpr int RepeatMax = 1000;
    static constexpr int WeekNumCount = 5;
    static constexpr int WeekDayCount = 7;
};

// The day, week, month and year panels and the date range, which both
// kinds of rule have.
struct TRulePanelValues {
    int Kind = 2; // TRemindType
    int DayInterval = 1;
    int WeekInterval = 1;
    std::array<bool, 7> WeekDays{}; // Monday first
    int MonthInterval = 1;
    int MonthMode = 0;
    int MonthDay = -1;
    bool MonthDayLunar = false;
    int MonthWeekNum = 0;
    int MonthWeekDay = 0;
    int YearMonth = -1;
    int YearMode = 0;
    int YearDay = -1;
    bool YearMonthDayLunar = false;
    int YearWeekNum = 0;
    int YearWeekDay = 0;
    QDate StartDate;
    QDate EndDate;

    // The end date's own rule, run when it changed: an end date before the
    // start date takes the start date. True when it did (the window then
    // focuses the end date).
    bool EndDateChanged();

    // The largest day a yearly rule's month can have (29 for February);
    // 0 for a month outside 1..12.
    static int LongestDayOfMonth(int month, bool lunar);
};

struct TRemindRuleValues : TRulePanelValues {
    TRemindRuleValues() { Kind = 1; }
    QString Subject;
    QString Remark;
    bool RemindWithStart = true;
    QTime RemindTime{0, 0};
    bool IsMusic = false;
    QString MusicFile;
    QDate RemindDate; // the one-time date
    bool RemindDateLunar = false;
    int RemindCount = 1;
    int RemindInterval = 0;
};

class TRemindRuleForm {
public:
    // withSubject: the reminder editor's form, whose subject and remark are
    // controls too; the linked reminder dialog leaves both to its record.
    explicit TRemindRuleForm(bool withSubject = false) : FWithSubject(withSubject) {}

    bool WithSubject() const { return FWithSubject; }

    void Load(const TFormMgrRemindEdit& remindEdit);
    TRuleCheck Validate();
    void Write(TFormMgrRemindEdit& remindEdit) const;
    // The dialog's delete: DeleteFlag 1 in the buffer, nothing stored.
    static void MarkDeleted(TFormMgrRemindEdit& remindEdit);

    // The status bar: "Create DateTime: ..." and "Last Update DateTime:
    // ..." of the loaded buffer; now for a field without a date.
    QString CreateText() const;
    QString UpdateText() const;

    TRemindRuleValues Values;

private:
    bool FWithSubject;
    QDateTime FCreateDT;
    QDateTime FUpdateDT;
};

struct TTaskCirculateRuleValues : TRulePanelValues {
    int GTDTypeIndex = 0; // the generated-kind list: inbox, project, meeting, task, delegation
    QDate LastCirculateDate;

    // The kinds of the generated-kind list, in its order.
    static constexpr std::array<int, 5> GTDTypes{4, 2, 3, 6, 7};
    // The list position of a kind; 0 (inbox) for a kind not in the list.
    static int IndexOfGTDType(int gtdType);
    // The kind at a list position; the inbox for nothing chosen.
    static int GTDTypeOfIndex(int index);
};

class TTaskCirculateRuleForm {
public:
    void Load(const TFormMgrTaskCirculateEdit& circulateEdit);
    TRuleCheck Validate();
    void Write(TFormMgrTaskCirculateEdit& circulateEdit) const;

    TTaskCirculateRuleValues Values;
};
