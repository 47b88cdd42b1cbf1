/*
 * Edits the project and task options in a modal tabbed dialog and supplies the colour combo box
 * its status colours use. A static entry point builds the dialog, LoadOptions copies the options
 * object into the controls, and the user's edits stay in the controls until OK is accepted.
 * CanClose then hands over to btnOkClick, which checks the working hours, snapshots the old
 * values, writes the controls back and saves; a failed save restores the snapshot. FLoading is
 * shared by loading and the change handlers, so that filling the controls does not count as an
 * edit and OK stays disabled until something changes.
 */
#include "tasks/ui/Form.ProjectTaskOptions.h"

#include "core/BaseFuncUnit.h"
#include "core/DataMgr.Center.h"
#include "core/DisplayFormat.h"
#include "core/IniFile.h"
#include "core/ProjectTaskOptions.h"
#include "core/UserErrorText.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "forms/FileDialogs.h"
#include "forms/Frame.DateTimeFrame.h"
#include "forms/Frame.StringsEditFrame.h"
#include "forms/TypedComboBox.h"
#include "forms/WaitCursor.h"
#include "tasks/ui/Frame.CalendarView.h"
#include "tasks/ui/OptionsDialogLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

using namespace OptionsDialogLayout;

namespace {

// One entry of the fixed palette. Name is UTF-8 text, decoded with fromUtf8 when the combo box is
// filled; Value becomes the item's data, by which colours are looked up.
struct TNamedColor {
    int Value;
    const char* Name;
};

// Windows colour values, red in the lowest byte.
const TNamedColor NamedColors[] = {
    {0, "黑色"},           {128, "栗色"},          {32768, "绿色"},        {32896, "橄榄色"},
    {8388608, "海军蓝"},   {8388736, "紫色"},      {8421376, "青色"},      {8421504, "灰色"},
    {10789024, "中灰色"},  {12632256, "银色"},     {255, "红色"},          {65280, "酸橙色"},
    {65535, "黄色"},       {16711680, "蓝色"},     {16711935, "紫红色"},   {16776960, "浅绿色"},
    {16777215, "白色"},
};

// Paints the swatch shown beside a colour's name. AValue is in the same red-lowest form as the
// palette, so it goes through ToQColor before the fill.
QIcon ColorIcon(int AValue)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(TColorComboBox::ToQColor(AValue));
    QPainter painter(&pixmap);
    painter.setPen(Qt::darkGray);
    // The one-pixel outline is drawn one less than the pixmap's 16 by 12, because drawRect puts
    // its right and bottom edges at x + width and y + height: 15 and 11 are the last column and
    // row.
    painter.drawRect(0, 0, 15, 11);
    return QIcon(pixmap);
}

// Every value of the options the dialog edits, to put them back after a
// failed save.
struct TTaskOptionValues {
    // The order of these fields is part of the contract: Of fills them by position. Many
    // neighbours share a type, so swapping two colours or two flags here alone would still compile
    // and restore values into the wrong options. A new option needs a field here, a value at the
    // same place in Of and a setter in ApplyTo.
    bool HideCompleteProject, TrackingAttachPathAsProject, StrikeOutCompleteTask, CompletedTaskNotRemind;
    int NoBegin, Doing, Paus, WaitFor, Complete, Cancel, OutTime;
    TCalendarTimeScale TimeScale;
    bool RulerMinutes, WorkTimeOnly;
    QTime WorkBegin, WorkEnd;
    bool Week[7];
    int MajorUnit, MinorUnit, MinorUnitWidth, StartOfWeek;
    bool ShowLunar;
    int TomatoDuration;
    bool TomatoDefaultMusic;
    QString TomatoStartFile, TomatoEndFile;
    TProjectTaskStatus Status;
    int Rate;
    QString Environment, Energy, LabelTag;
    TQuadrant Quadrant;
    QStringList Contexts, Tags, Energys;

    // Reads the current values into an independent copy by aggregate initialisation. It has to run
    // before WriteControls, or the copy would hold the new values and restoring it would undo
    // nothing.
    static TTaskOptionValues Of(TProjectTaskOptions& o)
    {
        return {o.HideCompleteProject(), o.TrackingAttachPathAsProject(), o.StrikeOutCompleteTask(),
                o.CompletedTaskNotRemind(), o.NoBeginColor(), o.DoingColor(), o.PausColor(), o.WaitForColor(),
                o.CompleteColor(), o.CancelColor(), o.OutTimeIntendDTColor(), o.DayViewTimeScale(),
                o.DayViewTimeRulerMinutes(), o.DayViewWorkTimeOnly(), o.DayViewWorkTimeBeginTime(),
                o.DayViewWorkTimeEndTime(),
                {o.WorkWeekMon(), o.WorkWeekTues(), o.WorkWeekWed(), o.WorkWeekThurs(), o.WorkWeekFriday(),
                 o.WorkWeekSat(), o.WorkWeekSun()},
                o.TimeGridMajorUnit(), o.TimeGridMinorUnit(), o.TimeGridMinorUnitWidth(), o.StartOfWeek(),
                o.CalendarShowLunar(), o.TomatoDuration(), o.TomatoDefaultMusic(), o.TomatoStartFile(),
                o.TomatoEndFile(), o.TemplateStatus(), o.TemplateComplationRate(), o.TemplateEnvironment(),
                o.TemplateEnergy(), o.TemplateLabelTag(), o.TemplateQuadrant(), o.OptionsContexts(),
                o.OptionsTags(), o.OptionsEnergys()};
    }

    // Puts the copied values back through the setters. It does not call Save, so it corrects the
    // options in memory only.
    void ApplyTo(TProjectTaskOptions& o) const
    {
        o.SetHideCompleteProject(HideCompleteProject);
        o.SetTrackingAttachPathAsProject(TrackingAttachPathAsProject);
        o.SetStrikeOutCompleteTask(StrikeOutCompleteTask);
        o.SetCompletedTaskNotRemind(CompletedTaskNotRemind);
        o.SetNoBeginColor(NoBegin);
        o.SetDoingColor(Doing);
        o.SetPausColor(Paus);
        o.SetWaitForColor(WaitFor);
        o.SetCompleteColor(Complete);
        o.SetCancelColor(Cancel);
        o.SetOutTimeIntendDTColor(OutTime);
        o.SetDayViewTimeScale(TimeScale);
        o.SetDayViewTimeRulerMinutes(RulerMinutes);
        o.SetDayViewWorkTimeOnly(WorkTimeOnly);
        o.SetDayViewWorkTimeBeginTime(WorkBegin);
        o.SetDayViewWorkTimeEndTime(WorkEnd);
        // Week runs from Monday at 0 to Sunday at 6, the order in which Of fills it.
        o.SetWorkWeekMon(Week[0]);
        o.SetWorkWeekTues(Week[1]);
        o.SetWorkWeekWed(Week[2]);
        o.SetWorkWeekThurs(Week[3]);
        o.SetWorkWeekFriday(Week[4]);
        o.SetWorkWeekSat(Week[5]);
        o.SetWorkWeekSun(Week[6]);
        o.SetTimeGridMajorUnit(MajorUnit);
        o.SetTimeGridMinorUnit(MinorUnit);
        o.SetTimeGridMinorUnitWidth(MinorUnitWidth);
        o.SetStartOfWeek(StartOfWeek);
        o.SetCalendarShowLunar(ShowLunar);
        o.SetTomatoDuration(TomatoDuration);
        o.SetTomatoDefaultMusic(TomatoDefaultMusic);
        o.SetTomatoStartFile(TomatoStartFile);
        o.SetTomatoEndFile(TomatoEndFile);
        o.SetTemplateStatus(Status);
        o.SetTemplateComplationRate(Rate);
        o.SetTemplateEnvironment(Environment);
        o.SetTemplateEnergy(Energy);
        o.SetTemplateLabelTag(LabelTag);
        o.SetTemplateQuadrant(Quadrant);
        // The three lists have no setter here; their accessors return references, and assigning
        // through them replaces the whole list.
        o.OptionsContexts() = Contexts;
        o.OptionsTags() = Tags;
        o.OptionsEnergys() = Energys;
    }
};

// Makes a named combo box with optional starting items. The object belongs to AParent by Qt's
// parent ownership, so the returned pointer must not be deleted separately while the parent lives.
QComboBox* NewList(QWidget* AParent, const char* AName, const QStringList& AItems = {}, bool AEditable = false)
{
    // An editable default keeps what is typed (TTypedComboBox).
    QComboBox* box = Named(AEditable ? new TTypedComboBox(AParent) : new QComboBox(AParent), AName);
    box->addItems(AItems);
    return box;
}

} // namespace

// ---- TColorComboBox

TColorComboBox::TColorComboBox(QWidget* AParent) : QComboBox(AParent)
{
    // The colour value is stored as item data, so ColorValue and SetColorValue work without regard
    // to the caption or the row number.
    for (const TNamedColor& color : NamedColors)
        addItem(ColorIcon(color.Value), QString::fromUtf8(color.Name), color.Value);
    // The custom entry is the last row and carries no data. With the 17 palette colours it starts
    // at row 17; SetColorValue moves the index on whenever it inserts a colour before it.
    FCustomIndex = count();
    addItem(QStringLiteral("自定义..."));
    // activated comes from the user's choice only, so setting the index in code cannot open the
    // colour dialog. currentIndexChanged comes from both, which lets FColorIndex follow the last
    // real colour whoever set it.
    connect(this, &QComboBox::activated, this, &TColorComboBox::Activated);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (AIndex >= 0 && AIndex != FCustomIndex)
            FColorIndex = AIndex;
    });
}

// Unpacks red from the lowest byte, then green, then blue. For example 16711680 is 0xFF0000, which
// gives red 0, green 0, blue 255: the palette's 蓝色.
QColor TColorComboBox::ToQColor(int AValue)
{
    return QColor(AValue & 0xFF, (AValue >> 8) & 0xFF, (AValue >> 16) & 0xFF);
}

// The inverse of ToQColor. Alpha is dropped, so two colours that differ only in transparency give
// the same value.
int TColorComboBox::FromQColor(const QColor& AColor)
{
    return AColor.red() | (AColor.green() << 8) | (AColor.blue() << 16);
}

// The custom entry and an empty selection have no data, and both read as 0, which is also the
// value of black.
int TColorComboBox::ColorValue() const
{
    const QVariant value = currentData();
    return value.isValid() ? value.toInt() : 0;
}

// Selects a colour by value, adding it when the list lacks it. Looking it up first means that a
// colour chosen twice gets one row.
void TColorComboBox::SetColorValue(int AValue)
{
    int index = findData(AValue);
    if (index < 0) {
        const QColor color = ToQColor(AValue);
        // The new row goes in just before the custom entry and is captioned with its hex code.
        // Value 1193046 (0x123456) has red 0x56, green 0x34 and blue 0x12, so it shows as #563412.
        insertItem(FCustomIndex, ColorIcon(AValue), color.name().toUpper(), AValue);
        // The postfix increment gives the new colour's row and moves the custom entry down by one:
        // the first insertion takes row 17 and leaves the custom entry at 18.
        index = FCustomIndex++;
    }
    // Needed after an insertion too. If the custom entry was current, inserting shifts the current
    // row and the index handler may record that shifted row; selecting the new colour here sets
    // FColorIndex right again.
    setCurrentIndex(index);
}

// Ordinary colours need no work here, since the index handler has already recorded them. Only the
// custom entry opens the colour dialog.
void TColorComboBox::Activated(int AIndex)
{
    if (AIndex != FCustomIndex)
        return;
    // A cancelled choice keeps the colour that was current before.
    const int previous = FColorIndex;
    const QColor chosen = QColorDialog::getColor(ToQColor(itemData(previous).toInt()), this);
    // getColor returns an invalid colour when it is cancelled. Both branches move the selection
    // off the custom entry, which would otherwise read as black in ColorValue.
    if (chosen.isValid())
        SetColorValue(FromQColor(chosen));
    else
        setCurrentIndex(previous);
}

// ---- TFmProjectTaskOptions

TFmProjectTaskOptions::TFmProjectTaskOptions(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmProjectTaskOptions"));
    setWindowTitle(QStringLiteral("选项"));
    resize(580, 600);
    // AttachChanges finds the controls by searching the dialog's children, so it must come after
    // BuildPages; a control created later would not enable OK.
    BuildPages();
    LayOut(this, pgcOptions, btnOk, btnCancel);
    AttachChanges();
}

// Creates the pages and their controls without option values; LoadOptions sets those. Where an
// option is stored as a list index, the order in which items are added here is the meaning of the
// stored number and must not change on its own.
void TFmProjectTaskOptions::BuildPages()
{
    pgcOptions = NewPages(this);
    auto page = [this](const char* name, const QString& caption) { return AddPage(pgcOptions, name, caption); };
    // Adds the new box to the parent's existing layout, so a page must be given its layout before
    // group is called for it.
    auto group = [](QWidget* parent, const QString& caption) {
        auto* box = new QGroupBox(caption, parent);
        parent->layout()->addWidget(box);
        return box;
    };

    // Project
    tsProject = page("tsProject", QStringLiteral("项目"));
    new QVBoxLayout(tsProject);
    QGroupBox* box = group(tsProject, QStringLiteral("项目选项"));
    auto* v = new QVBoxLayout(box);
    chbHideClosedProject = NewCheck(box, "chbHideClosedProject", QStringLiteral("隐藏已关闭的项目"));
    chbTrackingAttachPathAsProject =
        NewCheck(box, "chbTrackingAttachPathAsProject", QStringLiteral("附件路径按项目路径建立"));
    v->addWidget(chbHideClosedProject);
    v->addWidget(chbTrackingAttachPathAsProject);
    // layout() returns a plain QLayout, which has no addStretch. The cast holds because this page
    // was given a QVBoxLayout above. The stretch keeps the controls at the top of the page.
    static_cast<QVBoxLayout*>(tsProject->layout())->addStretch();

    // Task
    tsTask = page("tsTask", QStringLiteral("任务"));
    new QVBoxLayout(tsTask);
    chbCompletedTaskStrikeOut =
        NewCheck(tsTask, "chbCompletedTaskStrikeOut", QStringLiteral("已完成的任务显示删除线"));
    chbCompletedTaskNotRemind =
        NewCheck(tsTask, "chbCompletedTaskNotRemind", QStringLiteral("已完成的事件不再提醒"));
    tsTask->layout()->addWidget(chbCompletedTaskStrikeOut);
    tsTask->layout()->addWidget(chbCompletedTaskNotRemind);
    box = group(tsTask, QStringLiteral("任务状态颜色"));
    auto* form = new QFormLayout(box);
    // form and box are captured by reference, so reassigning them redirects later calls. That is
    // how the overdue colour below lands in its own group while using the same helper.
    auto color = [&form, &box](const char* name, const QString& caption) {
        auto* combo = Named(new TColorComboBox(box), name);
        form->addRow(caption, combo);
        return combo;
    };
    cbbNoBegin = color("cbbNoBegin", QStringLiteral("未开始"));
    cbbDoing = color("cbbDoing", QStringLiteral("进行中"));
    cbbPaus = color("cbbPaus", QStringLiteral("暂停"));
    cbbWaitFor = color("cbbWaitFor", QStringLiteral("等待他人"));
    cbbComplete = color("cbbComplete", QStringLiteral("已完成"));
    cbbGiveUp = color("cbbGiveUp", QStringLiteral("已取消"));
    box = group(tsTask, QStringLiteral("过期任务颜色"));
    form = new QFormLayout(box);
    cbbTaskTimeOutColor = color("cbbTaskTimeOutColor", QStringLiteral("过期"));
    static_cast<QVBoxLayout*>(tsTask->layout())->addStretch();

    // Calendar
    tsCalendar = page("tsCalendar", QStringLiteral("日历"));
    auto* grid = new QGridLayout(tsCalendar);
    box = new QGroupBox(QStringLiteral("日"), tsCalendar);
    grid->addWidget(box, 0, 0);
    form = new QFormLayout(box);
    QStringList items;
    // The captions must come in the order of TCalendarTimeScale, because the row number is
    // converted straight to and from that type.
    TBaseFunc::InitializeCalendarTimeScaleCaption(items);
    cbbDayViewTimeScale = NewList(box, "cbbDayViewTimeScale", items);
    form->addRow(QStringLiteral("时间刻度"), cbbDayViewTimeScale);
    chbDayViewTimeRulerMinutes = NewCheck(box, "chbDayViewTimeRulerMinutes", QStringLiteral("时间标尺显示分钟"));
    form->addRow(chbDayViewTimeRulerMinutes);
    chbDayViewWorkTimeOnly = NewCheck(box, "chbDayViewWorkTimeOnly", QStringLiteral("只显示工作时间"));
    form->addRow(chbDayViewWorkTimeOnly);
    // The program's time boxes: "0830" or "8:30" typed, or a half hour.
    teDayViewWorkTimeBegin = Named(new TTimeComboBox(box), "teDayViewWorkTimeBegin");
    teDayViewWorkTimeEnd = Named(new TTimeComboBox(box), "teDayViewWorkTimeEnd");
    auto* times = new QHBoxLayout;
    times->addWidget(teDayViewWorkTimeBegin);
    times->addWidget(teDayViewWorkTimeEnd);
    form->addRow(QStringLiteral("工作时间"), times);

    box = new QGroupBox(QStringLiteral("工作周"), tsCalendar);
    grid->addWidget(box, 0, 1);
    auto* week = new QGridLayout(box);
    chbWorkWeekMon = NewCheck(box, "chbWorkWeekMon", QStringLiteral("星期一"));
    chbWorkWeekTues = NewCheck(box, "chbWorkWeekTues", QStringLiteral("星期二"));
    chbWorkWeekWed = NewCheck(box, "chbWorkWeekWed", QStringLiteral("星期三"));
    chbWorkWeekThurs = NewCheck(box, "chbWorkWeekThurs", QStringLiteral("星期四"));
    chbWorkWeekFriday = NewCheck(box, "chbWorkWeekFriday", QStringLiteral("星期五"));
    chbWorkWeekSat = NewCheck(box, "chbWorkWeekSat", QStringLiteral("星期六"));
    chbWorkWeekSun = NewCheck(box, "chbWorkWeekSun", QStringLiteral("星期日"));
    const QCheckBox* days[] = {chbWorkWeekMon, chbWorkWeekTues, chbWorkWeekWed, chbWorkWeekThurs,
                               chbWorkWeekFriday, chbWorkWeekSat, chbWorkWeekSun};
    // Lays the days out in two columns, row by row: Monday (0) is at row 0, column 0, Tuesday (1)
    // beside it, and Sunday (6) alone at row 3, column 0.
    for (int i = 0; i < 7; ++i)
        week->addWidget(const_cast<QCheckBox*>(days[i]), i / 2, i % 2);

    box = new QGroupBox(QStringLiteral("时间线"), tsCalendar);
    grid->addWidget(box, 1, 0);
    form = new QFormLayout(box);
    // items is reused for several lists; it is emptied so that captions of the list before cannot
    // remain.
    items.clear();
    TBaseFunc::InitializeTimeGridMajorUnitCaption(items);
    cbbTimeGridMajorUnit = NewList(box, "cbbTimeGridMajorUnit", items);
    form->addRow(QStringLiteral("主单位"), cbbTimeGridMajorUnit);
    // Left empty, because its captions depend on the chosen major unit. FillMinorUnits supplies
    // them.
    cbbTimeGridMinorUnit = NewList(box, "cbbTimeGridMinorUnit");
    form->addRow(QStringLiteral("次单位"), cbbTimeGridMinorUnit);
    // A spin box clamps setValue to its range, so a stored width below 10 would load as 10 and be
    // written back as 10 on OK.
    seTimeGridMinorUnitWidth = NewSpin(box, "seTimeGridMinorUnitWidth", 10, 10000);
    seTimeGridMinorUnitWidth->setSingleStep(5);
    form->addRow(QStringLiteral("次单位宽度"), seTimeGridMinorUnitWidth);

    box = new QGroupBox(QStringLiteral("日历"), tsCalendar);
    grid->addWidget(box, 1, 1);
    form = new QFormLayout(box);
    chbCalendarShowLunar = NewCheck(box, "chbCalendarShowLunar", QStringLiteral("日历显示农历"));
    form->addRow(chbCalendarShowLunar);
    items.clear();
    // Eight entries, 0 to 7, not seven: the row number itself is stored as StartOfWeek.
    for (int day = 0; day <= 7; ++day)
        items << GetWeekStartCaption(day);
    cbbCalendarStartOfWeek = NewList(box, "cbbCalendarStartOfWeek", items);
    form->addRow(QStringLiteral("一周开始于"), cbbCalendarStartOfWeek);
    // Row 2 holds nothing and takes the spare height, so the four groups above keep their natural
    // size.
    grid->setRowStretch(2, 1);

    // Tomato clock
    tsTomato = page("tsTomato", QStringLiteral("番茄钟"));
    form = new QFormLayout(tsTomato);
    seTomatoDuration = NewSpin(tsTomato, "seTomatoDuration", 1, 60);
    form->addRow(QStringLiteral("番茄钟时长（分）"), seTomatoDuration);
    chbTomatoDefaultMusic = NewCheck(tsTomato, "chbTomatoDefaultMusic", QStringLiteral("使用默认配置的音乐"));
    form->addRow(chbTomatoDefaultMusic);
    // Makes a file box with a folder button inside its right end. The click handler captures edit
    // by value, because it runs long after this helper's local variable is gone.
    auto fileBox = [this, &form](const char* name, const QString& caption) {
        auto* edit = Named(new QLineEdit(tsTomato), name);
        QAction* browse = edit->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
        connect(browse, &QAction::triggered, this, [this, edit] { BrowseMusic(edit); });
        form->addRow(caption, edit);
        return edit;
    };
    btnTomatoStartFile = fileBox("btnTomatoStartFile", QStringLiteral("开始音乐"));
    btnTomatoEndFile = fileBox("btnTomatoEndFile", QStringLiteral("结束音乐"));

    // Template
    tsTemplate = page("tsTemplate", QStringLiteral("模板"));
    new QVBoxLayout(tsTemplate);
    box = group(tsTemplate, QStringLiteral("新建默认属性"));
    form = new QFormLayout(box);
    items.clear();
    // The row is the status less one: LoadOptions subtracts 1 and WriteControls adds it. The list
    // therefore depends on the statuses being consecutive and starting at 1.
    for (int status = tstNoBegin; status <= tstCancel; ++status)
        items << TLanguageCtrDataDefine::GetStatusStr(TProjectTaskStatus(status));
    cbbStatus = NewList(box, "cbbStatus", items);
    form->addRow(QStringLiteral("状态"), cbbStatus);
    seCompletionRate = NewSpin(box, "seCompletionRate", 0, 100);
    seCompletionRate->setSingleStep(5);
    seCompletionRate->setSuffix(QStringLiteral("%"));
    form->addRow(QStringLiteral("完成率"), seCompletionRate);
    // Without a data centre the environment, energy and tag lists are empty, but being editable
    // they still accept typed text.
    const TDataMgrCenter* center = DataMgrCenter();
    cbbEnvironment = NewList(box, "cbbEnvironment", center ? center->GetContexts() : QStringList(), true);
    form->addRow(QStringLiteral("环境"), cbbEnvironment);
    cbbEnergy = NewList(box, "cbbEnergy", center ? center->GetEnergys() : QStringList(), true);
    form->addRow(QStringLiteral("精力"), cbbEnergy);
    ibbDegreeLevel = NewList(box, "ibbDegreeLevel");
    // The row number is the quadrant's value, so qudNone must stay first. A quadrant with an empty
    // caption is shown as 无 instead of a blank row.
    for (int quadrant = qudNone; quadrant <= qudNotImportNotPressing; ++quadrant)
    {
        const QString text = TLanguageCtrDataDefine::GetQuadrantStr(TQuadrant(quadrant));
        ibbDegreeLevel->addItem(text.isEmpty() ? QStringLiteral("无") : text);
    }
    form->addRow(QStringLiteral("优先级"), ibbDegreeLevel);
    cbbLabelTag = NewList(box, "cbbLabelTag", center ? center->GetTags() : QStringList(), true);
    form->addRow(QStringLiteral("标签"), cbbLabelTag);
    static_cast<QVBoxLayout*>(tsTemplate->layout())->addStretch();

    // The three lists
    auto listPage = [&](const char* pageName, const QString& caption, const QString& title, const char* frameName,
                        QWidget*& pageOut) {
        // pageOut refers to the caller's member, so the page pointer is stored in tsContext, tsTag
        // or tsEnergy while the frame is what the helper returns.
        pageOut = page(pageName, caption);
        auto* layout = new QVBoxLayout(pageOut);
        auto* frameBox = new QGroupBox(title, pageOut);
        layout->addWidget(frameBox);
        auto* inner = new QVBoxLayout(frameBox);
        auto* frame = Named(new TFamStringEdit(frameBox), frameName);
        inner->addWidget(frame);
        return frame;
    };
    FamContext = listPage("tsContext", QStringLiteral("环境"), QStringLiteral("自定义环境"), "FamContext", tsContext);
    FamTag = listPage("tsTag", QStringLiteral("标签"), QStringLiteral("自定义标签"), "FamTag", tsTag);
    FamEnergy = listPage("tsEnergy", QStringLiteral("精力"), QStringLiteral("自定义精力"), "FamEnergy", tsEnergy);
}

// Connects the controls to DoChange by type, so an ordinary check box, combo box or spin box added
// in BuildPages is covered without a line here. Line edits and list frames are named one by one
// and need adding by hand.
void TFmProjectTaskOptions::AttachChanges()
{
    const auto change = [this] { DoChange(); };
    for (QCheckBox* box : findChildren<QCheckBox*>())
        connect(box, &QCheckBox::toggled, this, change);
    for (QComboBox* box : findChildren<QComboBox*>()) {
        // The major unit is left out because its own handler, connected at the end, calls DoChange
        // and also rebuilds the minor units.
        if (box == cbbTimeGridMajorUnit)
            continue;
        connect(box, &QComboBox::currentIndexChanged, this, change);
        // Typing in an editable box can change its text without changing the index, so the text
        // signal is needed as well.
        if (box->isEditable())
            connect(box, &QComboBox::editTextChanged, this, change);
    }
    for (QSpinBox* box : findChildren<QSpinBox*>())
        connect(box, &QSpinBox::valueChanged, this, change);
    // Named instead of searched for: spin boxes and editable combo boxes contain line edits of
    // their own, which a search by type would also return.
    for (QLineEdit* edit : {btnTomatoStartFile, btnTomatoEndFile})
        connect(edit, &QLineEdit::textChanged, this, change);
    for (TFamStringEdit* frame : {FamContext, FamTag, FamEnergy})
        connect(frame, &TFamStringEdit::OnChange, this, change);
    connect(cbbTimeGridMajorUnit, &QComboBox::currentIndexChanged, this,
            &TFmProjectTaskOptions::cbbTimeGridMajorUnitPropertiesChange);
}

// Enables OK for an edit made by the user. There is no comparison with the stored values, so
// changing something and changing it back leaves OK enabled.
void TFmProjectTaskOptions::DoChange()
{
    if (!FLoading)
        btnOk->setEnabled(true);
}

// Replaces the minor unit captions with those for AMajorUnit. Clearing loses the selection, so
// both callers set the index afterwards.
void TFmProjectTaskOptions::FillMinorUnits(int AMajorUnit)
{
    QStringList items;
    TBaseFunc::InitializeTimeGridMinorUnitCaption(items, AMajorUnit);
    cbbTimeGridMinorUnit->clear();
    cbbTimeGridMinorUnit->addItems(items);
}

void TFmProjectTaskOptions::cbbTimeGridMajorUnitPropertiesChange()
{
    // While loading, LoadOptions fills the minor units itself and selects the stored one; going on
    // here would put the default in its place.
    if (FLoading)
        return;
    DoChange();
    // No selection (-1) is treated as the first major unit.
    const int major = qMax(0, cbbTimeGridMajorUnit->currentIndex());
    FillMinorUnits(major);
    // Preselects the minor unit one row before the major's number: major 3 gives row 2, while
    // major 0 and 1 both give row 0.
    cbbTimeGridMinorUnit->setCurrentIndex(qMax(0, major - 1));
}

// Fills the controls from o and keeps its address for btnOkClick, so o must outlive the dialog's
// use. Nothing is written to o here.
void TFmProjectTaskOptions::LoadOptions(TProjectTaskOptions& o)
{
    FOptions = &o;
    FLoading = true;
    // Goes back to the first page, so a caller that wants another page must select it after this
    // call.
    pgcOptions->setCurrentIndex(0);
    chbHideClosedProject->setChecked(o.HideCompleteProject());
    chbTrackingAttachPathAsProject->setChecked(o.TrackingAttachPathAsProject());
    chbCompletedTaskStrikeOut->setChecked(o.StrikeOutCompleteTask());
    chbCompletedTaskNotRemind->setChecked(o.CompletedTaskNotRemind());
    cbbNoBegin->SetColorValue(o.NoBeginColor());
    cbbDoing->SetColorValue(o.DoingColor());
    cbbPaus->SetColorValue(o.PausColor());
    cbbWaitFor->SetColorValue(o.WaitForColor());
    cbbComplete->SetColorValue(o.CompleteColor());
    cbbGiveUp->SetColorValue(o.CancelColor());
    cbbTaskTimeOutColor->SetColorValue(o.OutTimeIntendDTColor());
    cbbDayViewTimeScale->setCurrentIndex(o.DayViewTimeScale());
    chbDayViewTimeRulerMinutes->setChecked(o.DayViewTimeRulerMinutes());
    chbDayViewWorkTimeOnly->setChecked(o.DayViewWorkTimeOnly());
    teDayViewWorkTimeBegin->SetTime(o.DayViewWorkTimeBeginTime());
    teDayViewWorkTimeEnd->SetTime(o.DayViewWorkTimeEndTime());
    chbWorkWeekMon->setChecked(o.WorkWeekMon());
    chbWorkWeekTues->setChecked(o.WorkWeekTues());
    chbWorkWeekWed->setChecked(o.WorkWeekWed());
    chbWorkWeekThurs->setChecked(o.WorkWeekThurs());
    chbWorkWeekFriday->setChecked(o.WorkWeekFriday());
    chbWorkWeekSat->setChecked(o.WorkWeekSat());
    chbWorkWeekSun->setChecked(o.WorkWeekSun());
    cbbTimeGridMajorUnit->setCurrentIndex(o.TimeGridMajorUnit());
    // The order matters: the captions for the stored major unit must be in place before the minor
    // index is set, since an index set earlier would be lost when the list is cleared.
    FillMinorUnits(o.TimeGridMajorUnit());
    cbbTimeGridMinorUnit->setCurrentIndex(o.TimeGridMinorUnit());
    seTimeGridMinorUnitWidth->setValue(o.TimeGridMinorUnitWidth());
    chbCalendarShowLunar->setChecked(o.CalendarShowLunar());
    cbbCalendarStartOfWeek->setCurrentIndex(o.StartOfWeek());
    seTomatoDuration->setValue(o.TomatoDuration());
    chbTomatoDefaultMusic->setChecked(o.TomatoDefaultMusic());
    btnTomatoStartFile->setText(o.TomatoStartFile());
    btnTomatoEndFile->setText(o.TomatoEndFile());
    // The file boxes follow the check box only when the dialog opens.
    btnTomatoStartFile->setEnabled(!o.TomatoDefaultMusic());
    btnTomatoEndFile->setEnabled(!o.TomatoDefaultMusic());
    cbbStatus->setCurrentIndex(o.TemplateStatus() - 1);
    seCompletionRate->setValue(o.TemplateComplationRate());
    // On an editable box setCurrentText puts in the text even if the list has no such item, so a
    // default since removed from the lists is still shown and kept.
    cbbEnvironment->setCurrentText(o.TemplateEnvironment());
    cbbEnergy->setCurrentText(o.TemplateEnergy());
    ibbDegreeLevel->setCurrentIndex(o.TemplateQuadrant());
    cbbLabelTag->setCurrentText(o.TemplateLabelTag());
    FamContext->SetStrings(o.OptionsContexts());
    FamTag->SetStrings(o.OptionsTags());
    FamEnergy->SetStrings(o.OptionsEnergys());
    // Loading ends only after the last control is set. OK is then disabled, and the next change
    // signal enables it through DoChange.
    FLoading = false;
    btnOk->setEnabled(false);
}

// Copies the controls into o, in memory only; saving is left to btnOkClick. A combo box without a
// selection reports -1, which qMax turns into row 0 so that no negative number reaches the
// options.
void TFmProjectTaskOptions::WriteControls(TProjectTaskOptions& o) const
{
    o.SetHideCompleteProject(chbHideClosedProject->isChecked());
    o.SetTrackingAttachPathAsProject(chbTrackingAttachPathAsProject->isChecked());
    o.SetStrikeOutCompleteTask(chbCompletedTaskStrikeOut->isChecked());
    o.SetCompletedTaskNotRemind(chbCompletedTaskNotRemind->isChecked());
    o.SetNoBeginColor(cbbNoBegin->ColorValue());
    o.SetDoingColor(cbbDoing->ColorValue());
    o.SetPausColor(cbbPaus->ColorValue());
    o.SetWaitForColor(cbbWaitFor->ColorValue());
    o.SetCompleteColor(cbbComplete->ColorValue());
    o.SetCancelColor(cbbGiveUp->ColorValue());
    o.SetOutTimeIntendDTColor(cbbTaskTimeOutColor->ColorValue());
    o.SetDayViewTimeScale(TCalendarTimeScale(qMax(0, cbbDayViewTimeScale->currentIndex())));
    o.SetDayViewTimeRulerMinutes(chbDayViewTimeRulerMinutes->isChecked());
    o.SetDayViewWorkTimeOnly(chbDayViewWorkTimeOnly->isChecked());
    o.SetDayViewWorkTimeBeginTime(teDayViewWorkTimeBegin->Time());
    o.SetDayViewWorkTimeEndTime(teDayViewWorkTimeEnd->Time());
    o.SetWorkWeekMon(chbWorkWeekMon->isChecked());
    o.SetWorkWeekTues(chbWorkWeekTues->isChecked());
    o.SetWorkWeekWed(chbWorkWeekWed->isChecked());
    o.SetWorkWeekThurs(chbWorkWeekThurs->isChecked());
    o.SetWorkWeekFriday(chbWorkWeekFriday->isChecked());
    o.SetWorkWeekSat(chbWorkWeekSat->isChecked());
    o.SetWorkWeekSun(chbWorkWeekSun->isChecked());
    o.SetTimeGridMajorUnit(qMax(0, cbbTimeGridMajorUnit->currentIndex()));
    o.SetTimeGridMinorUnit(qMax(0, cbbTimeGridMinorUnit->currentIndex()));
    o.SetTimeGridMinorUnitWidth(seTimeGridMinorUnitWidth->value());
    o.SetCalendarShowLunar(chbCalendarShowLunar->isChecked());
    o.SetStartOfWeek(qMax(0, cbbCalendarStartOfWeek->currentIndex()));
    o.SetTomatoDuration(seTomatoDuration->value());
    o.SetTomatoDefaultMusic(chbTomatoDefaultMusic->isChecked());
    o.SetTomatoStartFile(btnTomatoStartFile->text());
    o.SetTomatoEndFile(btnTomatoEndFile->text());
    // Reverses the shift made on loading: row 0 is stored as status 1, and a missing selection
    // (-1) also becomes 1.
    o.SetTemplateStatus(TProjectTaskStatus(qMax(0, cbbStatus->currentIndex()) + 1));
    o.SetTemplateComplationRate(seCompletionRate->value());
    o.SetTemplateEnvironment(cbbEnvironment->currentText());
    o.SetTemplateEnergy(cbbEnergy->currentText());
    o.SetTemplateQuadrant(TQuadrant(qMax(0, ibbDegreeLevel->currentIndex())));
    o.SetTemplateLabelTag(cbbLabelTag->currentText());
    o.OptionsContexts() = FamContext->Strings();
    o.OptionsTags() = FamTag->Strings();
    o.OptionsEnergys() = FamEnergy->Strings();
}

// Returns true when the dialog may close and false to keep it open. All checks come before the
// first write, so a refused working time leaves the options untouched. Without loaded options
// there is nothing to save and it returns true.
bool TFmProjectTaskOptions::btnOkClick()
{
    if (!FOptions)
        return true;
    // A working time still being typed is read first, a refused one told
    // again; either keeps the dialog open on it.
    const auto showBox = [this](TTimeComboBox* ABox) {
        // The page is selected first, since a control on a hidden page cannot take the focus
        // visibly. Selecting the whole text lets the user type over it.
        pgcOptions->setCurrentWidget(tsCalendar);
        ABox->setFocus();
        ABox->lineEdit()->selectAll();
    };
    // A box that is neither being typed in nor refused already holds a settled time and is passed
    // over.
    for (TTimeComboBox* box : {teDayViewWorkTimeBegin, teDayViewWorkTimeEnd}) {
        if (!box->Typing() && !box->Refused())
            continue;
        // The calendar page is brought up before EndTyping, so the box is in view while its text
        // is being judged.
        pgcOptions->setCurrentWidget(tsCalendar);
        if (!box->EndTyping()) {
            showBox(box);
            return false;
        }
    }
    // Working hours end after they begin; an end of 0:00 is midnight, as
    // the calendar reads it.
    const QTime begin = teDayViewWorkTimeBegin->Time();
    const QTime end = teDayViewWorkTimeEnd->Time();
    // 9:00 to 18:00 passes and 22:00 to 0:00 passes as ending at midnight; 18:00 to 9:00 and 9:00
    // to 9:00 are refused.
    if (end != QTime(0, 0) && end <= begin) {
        pgcOptions->setCurrentWidget(tsCalendar);
        QString message = LoadResString(LanguageCtr_Form::sdxFormWorkTimeReversed);
        // Each pass replaces the first %s still left, two characters long, so the begin time goes
        // into the first and the end time into the second. A text with fewer placeholders is left
        // as it is.
        for (const QTime& time : {begin, end}) {
            if (const qsizetype at = message.indexOf(QStringLiteral("%s")); at >= 0)
                message.replace(at, 2, DisplayFormat::TimeText(time));
        }
        InfoBox(message);
        showBox(teDayViewWorkTimeEnd);
        return false;
    }
    const TTaskOptionValues before = TTaskOptionValues::Of(*FOptions);
    QString error;
    {
        // The inner block ends the wait cursor's lifetime before the error box can open.
        TWaitCursor wait;
        WriteControls(*FOptions);
        try {
            FOptions->Save();
        } catch (const std::exception& e) {
            error = LoggedErrorText(e);
        }
    }
    // A null string means that Save did not throw. isNull is used rather than isEmpty, so an error
    // whose text is empty but not null still counts as a failure.
    if (!error.isNull()) {
        // Only the options are put back; the controls keep what the user entered, so OK can be
        // tried again without typing it anew.
        before.ApplyTo(*FOptions);
        ErrorBox(error);
        return false;
    }
    // Every calendar frame shows the new calendar options at once.
    for (QWidget* widget : QApplication::allWidgets()) {
        // allWidgets covers hidden widgets and other windows too; the cast gives null for
        // everything that is not a calendar frame.
        if (auto* calendar = qobject_cast<TFamCalendar*>(widget))
            calendar->SetOptionsShow();
    }
    return true;
}

// Any result other than mrOk may close at once: edits live only in the controls until btnOkClick,
// so cancelling has nothing to undo.
bool TFmProjectTaskOptions::CanClose(int AResult)
{
    if (AResult != mrOk)
        return true;
    return btnOkClick();
}

// Starts from the path already in the box. An empty result leaves that path alone; a chosen file
// is set as text, whose change signal enables OK.
void TFmProjectTaskOptions::BrowseMusic(QLineEdit* AEdit)
{
    const QString file = GetOpenFileName(this, QString(), AEdit->text(), QStringLiteral("音乐文件 (*.wav *.mp3);;*.*"));
    if (!file.isEmpty())
        AEdit->setText(file);
}

// Returns true only when the dialog was closed with OK. False covers both a cancelled dialog and
// options that are not available, in which case no dialog appears.
bool TFmProjectTaskOptions::ShowForm(QWidget* AHandle)
{
    if (!HasProjectTaskOptions())
        return false;
    TFmProjectTaskOptions form(AHandle);
    form.LoadOptions(ProjectTaskOptions());
    return form.ShowModal() == mrOk;
}

bool TFmProjectTaskOptions::ShowFormTask(QWidget* AHandle)
{
    if (!HasProjectTaskOptions())
        return false;
    TFmProjectTaskOptions form(AHandle);
    form.LoadOptions(ProjectTaskOptions());
    // Opens the dialog on the task page. This must follow LoadOptions, which selects the first
    // page.
    form.pgcOptions->setCurrentWidget(form.tsTask);
    return form.ShowModal() == mrOk;
}
