#pragma once
// TFmProjectTaskOptions: the dialog "选项" of the task side. It edits the
// task options (TProjectTaskOptions): how projects and tasks show, the
// status colours, the calendars' day view, work week and time grid, the
// tomato clock, the defaults of new records and the context, tag and
// energy lists.
//
// - ShowForm opens on the first page, ShowFormTask on the "任务" page.
// - OK is enabled from the first change. OK writes every control into the
//   options and saves them (the file, then the template row and the three
//   lists in one transaction of the configuration database); then every
//   calendar frame that exists takes the calendar options at once.
// - A working time typed and not read yet is read first; one that is no
//   time (told by its box), and working hours that do not end after they
//   begin (an end of 0:00 is midnight), are told and keep the dialog open
//   on them, nothing saved.
// - A save that fails shows the error and keeps the dialog open; the
//   options object gets its values back, so nothing of the failed attempt
//   stays in memory.
// - The minor time-grid unit is never coarser than the major one: choosing
//   a major unit refills the minor list up to it and selects the unit one
//   before it ("小时" for "小时").
// - The template page offers the lists as they stood when the dialog
//   opened, not the lists being edited on the last three pages.
// - Cancel writes nothing.
//
// Main thread only; needs the task options (the data centre connected).
#include "core/DataMgr.DataDefine.h"
#include "forms/Form.ModalForm.h"

#include <QComboBox>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TTimeComboBox;
class TFamStringEdit;
class TProjectTaskOptions;

// A colour list: the usual named colours and one entry per other colour
// set; values are Windows colour integers (red in the lowest byte).
class TColorComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TColorComboBox(QWidget* AParent = nullptr);
    int ColorValue() const;
    // Selects the colour, adding an entry when it is not listed.
    void SetColorValue(int AValue);
    static QColor ToQColor(int AValue);
    static int FromQColor(const QColor& AColor);

private:
    void Activated(int AIndex);
    int FCustomIndex = -1;
    // The last colour entry selected (the custom entry never counts).
    int FColorIndex = 0;
};

class TFmProjectTaskOptions : public TFmModal {
    Q_OBJECT
public:
    explicit TFmProjectTaskOptions(QWidget* AHandle = nullptr);

    static bool ShowForm(QWidget* AHandle = nullptr);
    static bool ShowFormTask(QWidget* AHandle = nullptr);

    // Fills every control from the options; OK disabled.
    void LoadOptions(TProjectTaskOptions& AOptions);

    QTabWidget* pgcOptions;
    QWidget* tsProject;
    QWidget* tsTask;
    QWidget* tsCalendar;
    QWidget* tsTomato;
    QWidget* tsTemplate;
    QWidget* tsContext;
    QWidget* tsTag;
    QWidget* tsEnergy;
    QCheckBox* chbHideClosedProject;
    QCheckBox* chbTrackingAttachPathAsProject;
    QCheckBox* chbCompletedTaskStrikeOut;
    QCheckBox* chbCompletedTaskNotRemind;
    TColorComboBox* cbbNoBegin;
    TColorComboBox* cbbDoing;
    TColorComboBox* cbbPaus;
    TColorComboBox* cbbWaitFor;
    TColorComboBox* cbbComplete;
    TColorComboBox* cbbGiveUp;
    TColorComboBox* cbbTaskTimeOutColor;
    QComboBox* cbbDayViewTimeScale;
    QCheckBox* chbDayViewTimeRulerMinutes;
    QCheckBox* chbDayViewWorkTimeOnly;
    TTimeComboBox* teDayViewWorkTimeBegin;
    TTimeComboBox* teDayViewWorkTimeEnd;
    QCheckBox* chbWorkWeekMon;
    QCheckBox* chbWorkWeekTues;
    QCheckBox* chbWorkWeekWed;
    QCheckBox* chbWorkWeekThurs;
    QCheckBox* chbWorkWeekFriday;
    QCheckBox* chbWorkWeekSat;
    QCheckBox* chbWorkWeekSun;
    QComboBox* cbbTimeGridMajorUnit;
    QComboBox* cbbTimeGridMinorUnit;
    QSpinBox* seTimeGridMinorUnitWidth;
    QCheckBox* chbCalendarShowLunar;
    QComboBox* cbbCalendarStartOfWeek;
    QSpinBox* seTomatoDuration;
    QCheckBox* chbTomatoDefaultMusic;
    QLineEdit* btnTomatoStartFile;
    QLineEdit* btnTomatoEndFile;
    QComboBox* cbbStatus;
    QSpinBox* seCompletionRate;
    QComboBox* cbbEnvironment;
    QComboBox* cbbEnergy;
    QComboBox* ibbDegreeLevel;
    QComboBox* cbbLabelTag;
    TFamStringEdit* FamContext;
    TFamStringEdit* FamTag;
    TFamStringEdit* FamEnergy;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    bool CanClose(int AResult) override;

private:
    void BuildPages();
    void AttachChanges();
    void DoChange();
    void cbbTimeGridMajorUnitPropertiesChange();
    void FillMinorUnits(int AMajorUnit);
    void WriteControls(TProjectTaskOptions& AOptions) const;
    // Writes back and saves; false (after the error box) when the save
    // failed.
    bool btnOkClick();
    void BrowseMusic(QLineEdit* AEdit);

    TProjectTaskOptions* FOptions = nullptr;
    bool FLoading = false;
};
