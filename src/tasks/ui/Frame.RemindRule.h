#pragma once
// TFamRemindRule: the controls of a reminder's rule, shared by the linked
// reminder dialog (TFmRemindEditLink) and the reminder editor
// (TFmRemindEdit), which adds the subject and the remark above the rule.
// The frame shows and reads back the values of a TRemindRuleForm
// (tasks/store/RemindRuleForm.h); the checks and the buffer are the form's.
//
// - Five kind buttons, each with a panel; the panels lie on one spot and
//   the chosen kind's panel is in front.
// - The reminder time (提醒时间) is the program's time box (TTimeComboBox):
//   typed as people write times ("0825", "8:25") or chosen from the half
//   hours; a text that is no time is refused in sight and changes nothing.
// - Enabled states: the time editor only while "打开软件提醒" is clear, the
//   music file box only while "播放音乐" is checked, the day list of a
//   month or year only in mode "天", its week-number and weekday lists only
//   in mode "星期".
// - Changes: LoadValues sets every control with the change handlers quiet
//   (loading is no change; the owner clears IsModified once it loaded a
//   record). Afterwards every change of an editing control sets IsModified
//   and emits Modified; a change that is undone still counted. Only a
//   time typed and refused takes back what its typing counted (Modified
//   then tells the state that stands again).
// - The end date: after the user changed it, an end date before the start
//   date takes the start date and gets the focus.
// - The music file box's button opens the file dialog (forms/FileDialogs.h)
//   with the music filter; the chosen name replaces the text. Nothing
//   checks that the file exists: the reminder module plays only local
//   regular files and falls back to its default sound.
//
// - UseAsRecurrence turns the frame into the rule of a recurring template
//   (the recurrence dialog): the one-time kind, the reminder time, the
//   music and the count and interval go, the dates are the recurrence's.
//   LoadPanels/PanelValues then carry the values.
//
// Main thread only.
#include "forms/Frame.BaseFrame.h"
#include "tasks/store/RemindRuleForm.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TDateEdit;
class TTimeComboBox;

class TFamRemindRule : public TFamBase {
    Q_OBJECT
public:
    // AWithSubject: the subject box and the remark memo above the rule.
    explicit TFamRemindRule(bool AWithSubject, QWidget* AOwner = nullptr);

    void LoadValues(const TRemindRuleValues& AValues);
    TRemindRuleValues Values() const;
    void UseAsRecurrence();
    bool Recurrence() const { return FRecurrence; }
    // The kinds' panels and the dates alone (the recurrence rule's values).
    void LoadPanels(const TRulePanelValues& AValues);
    TRulePanelValues PanelValues() const;
    // Focuses the control a failed check names (the subject: caret at the
    // end).
    void FocusControl(TRuleControl AControl);
    QWidget* ControlOf(TRuleControl AControl) const;
    // Reads a time or a date still being typed; false (after its message)
    // when the box refused it.
    bool EndTypedValues();
    // Whether a control changed since the owner cleared it (after loading
    // a record, after a save).
    bool IsModified() const { return FModified; }
    void ClearModified() { FModified = false; }
    // The panel of a kind (1..5).
    QWidget* KindPanel(int AKind) const;

    // Subject and remark (null without AWithSubject).
    QLineEdit* edtSubject = nullptr;
    QPlainTextEdit* mmRemark = nullptr;

    QCheckBox* chbRemindWithStart;
    TTimeComboBox* teRemindTime;
    QCheckBox* chbIsMusic;
    QLineEdit* btnMusicFile;
    QToolButton* btnMusicFileButton;

    QRadioButton* rbTimeRemind;
    QRadioButton* rbDayRemind;
    QRadioButton* rbWeekRemind;
    QRadioButton* rbMonthRemind;
    QRadioButton* rbYearRemind;
    QStackedWidget* pnlRemind;
    QWidget* pnlTime;
    QWidget* pnlDay;
    QWidget* pnlWeek;
    QWidget* pnlMonth;
    QWidget* pnlYear;

    TDateEdit* deTime_RemindDT;
    QCheckBox* chbTime_RemindDTLunar;
    QSpinBox* seDay_DayInterval;
    QSpinBox* seWeek_WeekInterval;
    std::array<QCheckBox*, 7> chbWeek{}; // chbWeek_Monday .. chbWeek_Sunday
    QSpinBox* seMonth_MonthInterval;
    QRadioButton* rbMonthCirDay;
    QRadioButton* rbMonthCirWeek;
    QRadioButton* rbMonthCirLastDay;
    QComboBox* cbbMonth_Day;
    QCheckBox* chbMonth_DayLunar;
    QComboBox* cbbMonth_WeekNum;
    QComboBox* cbbMonth_WeekDay;
    QComboBox* cbbYear_Month;
    QRadioButton* rbYearCirDay;
    QRadioButton* rbYearCirWeek;
    QRadioButton* rbYearCirLastDay;
    QComboBox* cbbYear_Day;
    QCheckBox* chbYear_MonthDayLunar;
    QComboBox* cbbYear_WeekNum;
    QComboBox* cbbYear_WeekDay;

    QGroupBox* grpKinds;
    QLabel* lblRemindStartDate;
    QLabel* lblRemindEndDate;
    TDateEdit* deRemindStartDate;
    TDateEdit* deRemindEndDate;
    QSpinBox* seRemindCount;
    QSpinBox* seRemindInterval;

signals:
    void Modified();

protected:
    void ApplyLanguage() override;

private:
    void BuildSubject(QVBoxLayout* ALayout);
    void BuildPanels();
    void Connect();
    void Changed();
    void rbTimeRemindClick();
    void rbMonthCirDayClick();
    void rbYearCirDayClick();
    void chbIsMusicPropertiesChange();
    void chbRemindWithStartPropertiesChange();
    void deRemindEndDatePropertiesChange();
    void btnMusicFilePropertiesButtonClick();
    void SetEnabledStates();
    int CheckedKind() const;

    QButtonGroup* FKinds;
    QButtonGroup* FMonthModes;
    QButtonGroup* FYearModes;
    QList<QWidget*> FReminderOnly;
    int FQuiet = 0;
    bool FRecurrence = false;
    bool FModified = false;
    bool FTimeTyping = false;           // 提醒时间 is being typed
    bool FModifiedBeforeTyping = false; // and what counted before
    QTime FRemindTime;                  // the time 提醒时间 last held
};
