#pragma once
// TTaskEditForm: the values and rules of the properties page of the record
// editors (task, meeting, project, inbox item, note), without a window.
//
// - Load reads a buffer into page values: a value outside its range shows
//   as its default (quadrant 0, status 1, rate 0, no date), so a save
//   writes it corrected.
// - The status and the completion rate are coupled (ChooseStatus,
//   EnterPercent): completing or cancelling fills an empty completion date
//   (and an empty start) with the current time; starting fills the start.
//   A date filled so (TAutoDates) goes again once the value that filled it
//   is taken back (a rate below 100 after 100, 未开始 after 进行中), unless
//   the user has changed it since.
// - Write puts the page values into the buffer (between EditCache and
//   PostCache) as the editor's kind saves them: the note writes only its
//   reduced set; the inbox item becomes a task when it is saved completed
//   or cancelled. ContactName is written only when names are given (the
//   contacts page was loaded for this record). 收入 and 支出 without a value
//   (NULL), shown as 0, stay without one unless a value is entered.
// - CheckInput answers the first failed check with its message and the
//   control to focus.
// - The recurring template (kind InboxCirculate) edits no dates but two
//   times of day, the start and the end of every item it makes, stored on
//   the empty date 1899-12-30 (0:00 is no time and stores NULL), and its
//   reminder (RemindCheck, RemindDT); its duration is the distance between
//   the two times.
#include "core/DataMgr.DataDefine.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

class TFormMgrTaskEdit;

// The editor windows over task buffers.
// ConnectList: the contact record (kind 10) of the contact workspace, whose
// save and new starts another record of the same contact.
enum class TTaskEditorKind : int { Task, Meeting, Project, Inbox, Notandum, InboxCirculate, ConnectList };

// What differs between the editor kinds.
struct TTaskEditorTraits {
    bool ShowCompleted = true;  // "标记完成"
    bool ShowDelegate = true;   // "委托" (acts only in the task editor)
    bool DelegateActs = false;
    bool ShowRemind = true;     // "循环提醒", the fifth modification flag
    bool FullFields = true;     // dates, status, rate, duration, pre-remind
    bool ContactsMarkChange = false; // opening the contacts page compares names
    bool FocusSummary = false;  // returning to the summary focuses the document
    bool TimesOfDay = false;    // the recurring template: two times of day, the reminder, the rule
};

struct TTaskEditValues {
    QString Subject;
    int Quadrant = 0;
    QString Context;
    QDateTime StartDT, ScheduleDT, EndDT; // invalid: no date
    int Status = 0;                        // 0: none selected
    QString Percent = QStringLiteral("0");
    int EstimatedTime = 0;
    int PreRemindMinute = 0;
    QString Tag, Energy;
    double InMoney = 0, OutMoney = 0;
    QString Remark;
    // The recurring template's times of day (invalid: no time) and reminder.
    QTime StartTime, EndTime;
    bool RemindCheck = false;
    QDateTime RemindDT;

    bool operator==(const TTaskEditValues&) const = default;
};

struct TMinutePreset {
    QString Text;
    int Minutes;
};

class TTaskEditForm {
public:
    enum TInputControl { icNone, icSubject, icEndDT, icScheduleDT };
    struct TInputCheck {
        QString Message;
        TInputControl Control = icNone;
        bool Passed() const { return Control == icNone; }
    };

    static TTaskEditorTraits Traits(TTaskEditorKind AKind);
    // The window caption of a record.
    static QString Caption(TTaskEditorKind AKind, int AGTDType, const QString& ASubject);
    // The kind of record that save and new starts after a save.
    static TGTDType NewKindAfter(TTaskEditorKind AKind, int ASavedGTDType);

    static int StatusToPercent(int AStatus, int ARate);
    static int PercentToStatus(int ARate, int AStatus);
    // The text as an integer; 0 when it is not a number.
    static int ToInt(const QString& AText);
    // A completion rate as the user types it into 完成率 (the editors' box,
    // the lists' cell): a whole number from 0 to 100, digits ASCII or full
    // width, blanks and a percent sign after it allowed ("50", " 50 %",
    // "５０％"); empty is 0. Anything else ("150", "-5", "abc", "5.5") is
    // none (nullopt).
    static std::optional<int> ReadPercent(const QString& AText);
    // The message that refuses a typed text that is no completion rate.
    static QString PercentRefusalText(const QString& ATyped);

    // The dates the coupling filled by itself, as the editor shows them
    // (invalid: none filled, or the user's own since).
    struct TAutoDates {
        QDateTime StartDT, EndDT;
    };
    static void ChooseStatus(TTaskEditValues& AValues, int AStatus, const QDateTime& ANow,
                             TAutoDates* AAuto = nullptr);
    static void EnterPercent(TTaskEditValues& AValues, const QString& AText, const QDateTime& ANow,
                             TAutoDates* AAuto = nullptr);
    // Minutes from start to completion, else start to expected completion;
    // 0 when neither pair holds dates a save keeps (after 1970-01-01 0:00).
    static int CalcDuration(const TTaskEditValues& AValues);

    // The template's duration: the whole minutes between its two times
    // (either order); 0 unless both are set.
    static int CalcTimeOfDayDuration(const QTime& AStart, const QTime& AEnd);
    // A template's time of day as stored: the empty date at the time;
    // invalid (NULL) for no time and for 0:00.
    static QDateTime TimeOfDayValue(const QTime& ATime);
    // The time of day of a stored value; invalid for none and for 0:00.
    static QTime TimeOfDay(const QVariant& AValue);

    // The presets of 时长 and 提前提醒: one entry per number of minutes, its
    // text the display of those minutes (MinutesDisplay).
    static QVector<TMinutePreset> DurationPresets();
    static QVector<TMinutePreset> PreRemindPresets();
    // Minutes as the program shows them everywhere ("1天21小时").
    static QString MinutesDisplay(int AMinutes);

    static TInputCheck CheckInput(const TTaskEditValues& AValues, TTaskEditorKind AKind);

    static TTaskEditValues Load(const TFormMgrTaskEdit& ABuffer);
    // AContactNames: null when the contacts page was not loaded.
    static void Write(TFormMgrTaskEdit& ABuffer, const TTaskEditValues& AValues, TTaskEditorKind AKind,
                      const QString* AContactNames);
};
