/*
 * Builds and runs the form for a reminder rule: time, music, one of five kinds with its own panel,
 * dates, count and interval. LoadValues fills the controls from a value record and Values() reads
 * them back. User changes reach Changed(), which sets FModified and emits Modified, while a TQuiet
 * guard mutes it when the frame sets controls itself. SetEnabledStates derives the shown panel and
 * the enabled boxes from the checked buttons. UseAsRecurrence cuts the form down to a recurrence
 * rule, exchanged through LoadPanels and PanelValues.
 */
#include "tasks/ui/Frame.RemindRule.h"

#include "core/MainFormLogic.h"
#include "core/Utf8Text.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "forms/FileDialogs.h"
#include "forms/Frame.DateTimeFrame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using namespace LanguageCtr_Form;

// Keeps the change handlers quiet while the frame sets its own controls.
class TQuiet {
public:
    // A counter lets guards nest where a flag would not: with FQuiet at 1 an inner guard raises it
    // to 2 and leaves it at 1, so the outer one still mutes. The destructor counts down on every
    // way out, an exception included.
    explicit TQuiet(int& counter) : FCounter(counter) { ++FCounter; }
    ~TQuiet() { --FCounter; }
    TQuiet(const TQuiet&) = delete;
    TQuiet& operator=(const TQuiet&) = delete;

private:
    int& FCounter;
};

QSpinBox* Spin(int minimum, int maximum, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    // QSpinBox keeps its value within this range, so a loaded value outside it is shown, and read
    // back, as the nearest bound.
    spin->setRange(minimum, maximum);
    spin->setMinimumWidth(60);
    return spin;
}

QComboBox* NumberList(int count, QWidget* parent)
{
    auto* list = new QComboBox(parent);
    // The text counts from 1 but the index from 0: day 15 stands at index 14. The rule values hold
    // the index, not the number.
    for (int n = 1; n <= count; ++n)
        list->addItem(QString::number(n));
    list->setMaxVisibleItems(12);
    return list;
}

QDate DateOf(const TDateEdit* edit)
{
    // A QDateEdit holds a date at all times, so emptiness has to be asked for separately. An empty
    // box gives an invalid QDate, which SetDate turns back into an empty box.
    return edit->IsEmpty() ? QDate() : edit->date();
}

void SetDate(TDateEdit* edit, const QDate& date)
{
    if (date.isValid())
        edit->setDate(date);
    else
        edit->Clear();
}

// Checks the button whose id is the mode: 1 checks the second mode and clears the other two, -1
// clears all three. An exclusive QButtonGroup does not let its checked button be unchecked, so
// exclusivity is off while the buttons are set.
void CheckMode(QButtonGroup* group, int mode)
{
    // A group whose value is none of its buttons shows none checked.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(group->id(button) == mode);
    group->setExclusive(true);
}

} // namespace

TFamRemindRule::TFamRemindRule(bool AWithSubject, QWidget* AOwner) : TFamBase(AOwner)
{
    setObjectName(QStringLiteral("FamRemindRule"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    if (AWithSubject)
        BuildSubject(layout);

    auto* top = new QGridLayout;
    top->setHorizontalSpacing(8);
    chbRemindWithStart = new QCheckBox(U("打开软件提醒"), this);
    chbRemindWithStart->setObjectName(QStringLiteral("chbRemindWithStart"));
    auto* lblTime = new QLabel(U("提醒时间"), this);
    // Typed as every time of the program is ("0825", "8:25"), or chosen
    // from its half hours.
    teRemindTime = new TTimeComboBox(this);
    teRemindTime->setObjectName(QStringLiteral("teRemindTime"));
    chbIsMusic = new QCheckBox(U("播放音乐"), this);
    chbIsMusic->setObjectName(QStringLiteral("chbIsMusic"));
    btnMusicFile = new QLineEdit(this);
    btnMusicFile->setObjectName(QStringLiteral("btnMusicFile"));
    btnMusicFileButton = new QToolButton(this);
    btnMusicFileButton->setObjectName(QStringLiteral("btnMusicFileButton"));
    btnMusicFileButton->setText(QStringLiteral("..."));
    auto* music = new QHBoxLayout;
    music->setSpacing(2);
    music->addWidget(btnMusicFile, 1);
    music->addWidget(btnMusicFileButton);
    // The widgets that UseAsRecurrence hides. Count and interval join them further down, once they
    // exist.
    FReminderOnly = {chbRemindWithStart, lblTime, teRemindTime, chbIsMusic, btnMusicFile, btnMusicFileButton};
    top->addWidget(chbRemindWithStart, 0, 0);
    auto* time = new QHBoxLayout;
    time->addWidget(lblTime);
    time->addWidget(teRemindTime);
    time->addStretch(1);
    top->addLayout(time, 0, 1);
    top->addWidget(chbIsMusic, 1, 0);
    top->addLayout(music, 1, 1);
    top->setColumnStretch(1, 1);
    layout->addLayout(top);

    // The panels must exist before the group box below takes in pnlRemind and before Connect
    // reaches their button groups.
    BuildPanels();
    auto* kinds = new QGroupBox(U("提醒方式"), this);
    grpKinds = kinds;
    auto* kindLayout = new QHBoxLayout(kinds);
    auto* buttons = new QVBoxLayout;
    FKinds = new QButtonGroup(this);
    // Kind is both the button's id in FKinds and the value in the rule, and KindPanel maps the
    // same numbers to panels. Button points at the frame's own member, so the loop fills
    // rbTimeRemind and its siblings.
    const struct {
        QRadioButton** Button;
        const char* Name;
        const char* Caption;
        int Kind;
    } kindButtons[] = {
        {&rbTimeRemind, "rbTimeRemind", "定时提醒", 1}, {&rbDayRemind, "rbDayRemind", "每天提醒", 2},
        {&rbWeekRemind, "rbWeekRemind", "每周提醒", 3}, {&rbMonthRemind, "rbMonthRemind", "每月提醒", 4},
        {&rbYearRemind, "rbYearRemind", "每年提醒", 5},
    };
    for (const auto& k : kindButtons) {
        *k.Button = new QRadioButton(U(k.Caption), kinds);
        (*k.Button)->setObjectName(QLatin1String(k.Name));
        FKinds->addButton(*k.Button, k.Kind);
        buttons->addWidget(*k.Button);
    }
    buttons->addStretch(1);
    kindLayout->addLayout(buttons);
    auto* line = new QFrame(kinds);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    kindLayout->addWidget(line);
    pnlRemind->setParent(kinds);
    kindLayout->addWidget(pnlRemind, 1);
    layout->addWidget(kinds, 1);

    auto* bottom = new QGridLayout;
    bottom->setHorizontalSpacing(8);
    deRemindStartDate = new TDateEdit(this);
    deRemindStartDate->setObjectName(QStringLiteral("deRemindStartDate"));
    deRemindEndDate = new TDateEdit(this);
    deRemindEndDate->setObjectName(QStringLiteral("deRemindEndDate"));
    seRemindCount = Spin(TRuleRanges::CountMin, TRuleRanges::CountMax, this);
    seRemindCount->setObjectName(QStringLiteral("seRemindCount"));
    seRemindInterval = Spin(TRuleRanges::RepeatMin, TRuleRanges::RepeatMax, this);
    seRemindInterval->setObjectName(QStringLiteral("seRemindInterval"));
    lblRemindStartDate = new QLabel(U("提醒开始日期"), this);
    lblRemindEndDate = new QLabel(U("提醒结束日期"), this);
    auto* lblCount = new QLabel(U("提醒次数"), this);
    auto* lblInterval = new QLabel(U("提醒间隔(分)"), this);
    FReminderOnly << lblCount << seRemindCount << lblInterval << seRemindInterval;
    bottom->addWidget(lblRemindStartDate, 0, 0);
    bottom->addWidget(deRemindStartDate, 0, 1);
    bottom->addWidget(lblRemindEndDate, 0, 2);
    bottom->addWidget(deRemindEndDate, 0, 3);
    bottom->addWidget(lblCount, 1, 0);
    bottom->addWidget(seRemindCount, 1, 1);
    bottom->addWidget(lblInterval, 1, 2);
    bottom->addWidget(seRemindInterval, 1, 3);
    bottom->setColumnStretch(1, 1);
    bottom->setColumnStretch(3, 1);
    layout->addLayout(bottom);

    // Connect dereferences the controls, so it runs only after all of them have been made.
    Connect();
    {
        // The handlers are connected by now, so the starting state is set under a guard and does
        // not count as a change: the one-time kind, and the day mode for both month and year.
        TQuiet quiet(FQuiet);
        rbTimeRemind->setChecked(true);
        CheckMode(FMonthModes, 0);
        CheckMode(FYearModes, 0);
        SetEnabledStates();
    }
}

// Turns the reminder form into one for a recurrence by hiding what belongs only to a reminder, the
// one-time kind included. The widgets are hidden and not destroyed, because LoadValues and
// Values() go on using them.
void TFamRemindRule::UseAsRecurrence()
{
    FRecurrence = true;
    FReminderOnly << rbTimeRemind;
    for (QWidget* widget : FReminderOnly)
        widget->setVisible(false);
    grpKinds->setTitle(QString());
    lblRemindStartDate->setText(U("循环开始日期"));
    lblRemindEndDate->setText(U("循环结束日期"));
    TQuiet quiet(FQuiet);
    // A hidden button must not stay the checked one, or the one-time panel would remain in view
    // with no button to match it. Daily takes its place.
    if (rbTimeRemind->isChecked())
        rbDayRemind->setChecked(true);
    SetEnabledStates();
}

// Starts from a default record, replaces its base part with AValues and loads the whole, so the
// controls that only a reminder uses are set to their defaults as well.
void TFamRemindRule::LoadPanels(const TRulePanelValues& AValues)
{
    TRemindRuleValues values;
    static_cast<TRulePanelValues&>(values) = AValues;
    LoadValues(values);
}

TRulePanelValues TFamRemindRule::PanelValues() const
{
    // The return type cuts the full record down to its base part; the reminder-only fields are
    // dropped.
    return Values();
}

// Runs only when the constructor is given AWithSubject. Both boxes are made here together, which
// is why other methods test edtSubject alone before they use mmRemark too.
void TFamRemindRule::BuildSubject(QVBoxLayout* ALayout)
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    edtSubject = new QLineEdit(this);
    edtSubject->setObjectName(QStringLiteral("edtSubject"));
    mmRemark = new QPlainTextEdit(this);
    mmRemark->setObjectName(QStringLiteral("mmRemark"));
    mmRemark->setFixedHeight(64);
    mmRemark->setTabChangesFocus(true);
    auto* lblSubject = new QLabel(U("主题"), this);
    auto* lblRemark = new QLabel(U("备注"), this);
    lblRemark->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(lblSubject, 0, 0);
    grid->addWidget(edtSubject, 0, 1);
    grid->addWidget(lblRemark, 1, 0);
    grid->addWidget(mmRemark, 1, 1);
    ALayout->addLayout(grid);
}

void TFamRemindRule::BuildPanels()
{
    pnlRemind = new QStackedWidget(this);
    pnlRemind->setObjectName(QStringLiteral("pnlRemind"));
    const auto panel = [this](const char* name) {
        auto* p = new QWidget(pnlRemind);
        p->setObjectName(QLatin1String(name));
        pnlRemind->addWidget(p);
        return p;
    };
    const auto every = [](QWidget* parent, QSpinBox* spin, const char* unit) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(U("每"), parent));
        row->addWidget(spin);
        row->addWidget(new QLabel(U(unit), parent));
        row->addStretch(1);
        return row;
    };

    // One time: a date.
    pnlTime = panel("pnlTime");
    {
        auto* l = new QVBoxLayout(pnlTime);
        auto* row = new QHBoxLayout;
        deTime_RemindDT = new TDateEdit(pnlTime);
        deTime_RemindDT->setObjectName(QStringLiteral("deTime_RemindDT"));
        chbTime_RemindDTLunar = new QCheckBox(U("农历"), pnlTime);
        chbTime_RemindDTLunar->setObjectName(QStringLiteral("chbTime_RemindDTLunar"));
        row->addWidget(new QLabel(U("提醒日期"), pnlTime));
        row->addWidget(deTime_RemindDT);
        row->addWidget(chbTime_RemindDTLunar);
        row->addStretch(1);
        l->addLayout(row);
        l->addStretch(1);
    }

    // Daily: every n days.
    pnlDay = panel("pnlDay");
    {
        auto* l = new QVBoxLayout(pnlDay);
        seDay_DayInterval = Spin(TRuleRanges::IntervalMin, TRuleRanges::DayIntervalMax, pnlDay);
        seDay_DayInterval->setObjectName(QStringLiteral("seDay_DayInterval"));
        l->addLayout(every(pnlDay, seDay_DayInterval, "天"));
        l->addStretch(1);
    }

    // Weekly: every n weeks on the checked weekdays.
    pnlWeek = panel("pnlWeek");
    {
        auto* l = new QVBoxLayout(pnlWeek);
        seWeek_WeekInterval = Spin(TRuleRanges::IntervalMin, TRuleRanges::WeekIntervalMax, pnlWeek);
        seWeek_WeekInterval->setObjectName(QStringLiteral("seWeek_WeekInterval"));
        l->addLayout(every(pnlWeek, seWeek_WeekInterval, "周"));
        auto* days = new QGridLayout;
        const char* const names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
        const char* const captions[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期天"};
        // Index 0 is Monday and 6 is Sunday, in chbWeek as in WeekDays. Four boxes fit a row:
        // Friday, d = 4, opens the second row, and Sunday lands in row 1, column 2.
        for (int d = 0; d < 7; ++d) {
            auto* box = new QCheckBox(U(captions[d]), pnlWeek);
            box->setObjectName(QStringLiteral("chbWeek_") + QLatin1String(names[d]));
            chbWeek[size_t(d)] = box;
            days->addWidget(box, d / 4, d % 4);
        }
        l->addLayout(days);
        l->addStretch(1);
    }

    // The three modes of a month or of a year's month: a day, the n-th
    // weekday, the last day. The controls are named "<prefix>..."
    // ("rbMonthCirDay", "cbbMonth_Day" ...); the lunar box is named apart.
    struct TModeControls {
        // These are references to the frame's own pointers, so what the lambda below assigns lands
        // in rbMonthCirDay and its like. Passing the struct as const does not prevent that.
        QRadioButton*& Day;
        QRadioButton*& Week;
        QRadioButton*& LastDay;
        QComboBox*& DayList;
        QCheckBox*& Lunar;
        QComboBox*& WeekNum;
        QComboBox*& WeekDay;
        QButtonGroup*& Group;
    };
    const auto modes = [this](QWidget* parent, QVBoxLayout* l, const QString& prefix, const char* lunarName,
                              const TModeControls& c) {
        const auto named = [](auto* widget, const QString& name) {
            widget->setObjectName(name);
            return widget;
        };
        c.Day = named(new QRadioButton(U("天"), parent), QStringLiteral("rb") + prefix + QStringLiteral("CirDay"));
        c.Week = named(new QRadioButton(U("星期"), parent), QStringLiteral("rb") + prefix + QStringLiteral("CirWeek"));
        c.LastDay = named(new QRadioButton(U("最后一天"), parent),
                          QStringLiteral("rb") + prefix + QStringLiteral("CirLastDay"));
        c.DayList = named(NumberList(31, parent), QStringLiteral("cbb") + prefix + QStringLiteral("_Day"));
        c.Lunar = named(new QCheckBox(U("农历"), parent), QLatin1String(lunarName));
        // The two week lists stay empty here and get their items in ApplyLanguage.
        c.WeekNum = named(new QComboBox(parent), QStringLiteral("cbb") + prefix + QStringLiteral("_WeekNum"));
        c.WeekDay = named(new QComboBox(parent), QStringLiteral("cbb") + prefix + QStringLiteral("_WeekDay"));
        const auto row = [l](QRadioButton* button, std::initializer_list<QWidget*> widgets) {
            auto* r = new QHBoxLayout;
            r->addWidget(button);
            for (QWidget* w : widgets)
                r->addWidget(w);
            r->addStretch(1);
            l->addLayout(r);
        };
        row(c.Day, {c.DayList, c.Lunar});
        row(c.Week, {c.WeekNum, c.WeekDay});
        row(c.LastDay, {});
        l->addStretch(1);
        c.Group = new QButtonGroup(this);
        // The ids 0, 1 and 2 are the values of MonthMode and YearMode, so they must stay as the
        // rule values have them.
        c.Group->addButton(c.Day, 0);
        c.Group->addButton(c.Week, 1);
        c.Group->addButton(c.LastDay, 2);
    };

    // Monthly: every n months on a day, the n-th weekday or the last day.
    pnlMonth = panel("pnlMonth");
    {
        auto* l = new QVBoxLayout(pnlMonth);
        seMonth_MonthInterval = Spin(TRuleRanges::IntervalMin, TRuleRanges::MonthIntervalMax, pnlMonth);
        seMonth_MonthInterval->setObjectName(QStringLiteral("seMonth_MonthInterval"));
        l->addLayout(every(pnlMonth, seMonth_MonthInterval, "月"));
        modes(pnlMonth, l, QStringLiteral("Month"), "chbMonth_DayLunar",
              {rbMonthCirDay, rbMonthCirWeek, rbMonthCirLastDay, cbbMonth_Day, chbMonth_DayLunar, cbbMonth_WeekNum,
               cbbMonth_WeekDay, FMonthModes});
    }

    // Yearly: a month, then as for the month.
    pnlYear = panel("pnlYear");
    {
        auto* l = new QVBoxLayout(pnlYear);
        cbbYear_Month = NumberList(12, pnlYear);
        cbbYear_Month->setObjectName(QStringLiteral("cbbYear_Month"));
        auto* monthRow = new QHBoxLayout;
        monthRow->addWidget(cbbYear_Month);
        monthRow->addWidget(new QLabel(U("月"), pnlYear));
        monthRow->addStretch(1);
        l->addLayout(monthRow);
        modes(pnlYear, l, QStringLiteral("Year"), "chbYear_MonthDayLunar",
              {rbYearCirDay, rbYearCirWeek, rbYearCirLastDay, cbbYear_Day, chbYear_MonthDayLunar, cbbYear_WeekNum,
               cbbYear_WeekDay, FYearModes});
    }
}

void TFamRemindRule::ApplyLanguage()
{
    // The week-number and weekday lists come from the interface texts.
    TQuiet quiet(FQuiet);
    // The position is the value in the rule: 0 to 3 are the first to the fourth and 4 is the last.
    // In the weekday lists 0 is Monday and 6 is Sunday.
    const TResStringRec* const weekNums[] = {&sdxFormFirst, &sdxFormSecond, &sdxFormThird, &sdxFormFourth,
                                             &sdxFormLast};
    const TResStringRec* const weekDays[] = {&sdxFormMon,    &sdxFormTues, &sdxFormWed, &sdxFormThurs,
                                             &sdxFormFriday, &sdxFormSat,  &sdxFormSun};
    for (QComboBox* list : {cbbMonth_WeekNum, cbbYear_WeekNum}) {
        // Clearing loses the choice, so the index is kept and set again. A list still empty gives
        // -1; the first item added would make itself current, and setting -1 again leaves the
        // choice open.
        const int current = list->currentIndex();
        list->clear();
        for (const TResStringRec* text : weekNums)
            list->addItem(LoadResString(*text));
        list->setCurrentIndex(current);
    }
    for (QComboBox* list : {cbbMonth_WeekDay, cbbYear_WeekDay}) {
        const int current = list->currentIndex();
        list->clear();
        for (const TResStringRec* text : weekDays)
            list->addItem(LoadResString(*text));
        list->setCurrentIndex(current);
    }
}

void TFamRemindRule::Connect()
{
    const auto changed = [this] { Changed(); };
    if (edtSubject) {
        connect(edtSubject, &QLineEdit::textChanged, this, changed);
        connect(mmRemark, &QPlainTextEdit::textChanged, this, changed);
    }
    connect(chbRemindWithStart, &QCheckBox::toggled, this, [this] { chbRemindWithStartPropertiesChange(); });
    // Typing counts at once (a save reads what is typed first), as in the
    // subject box; a time refused takes back what its typing counted.
    connect(teRemindTime->lineEdit(), &QLineEdit::textEdited, this, [this] {
        // Only the first keystroke saves the flag. With FModified false, typing "08" saves false
        // and then sets true; a refusal puts false back, while a form changed earlier keeps its
        // true.
        if (!FTimeTyping) {
            FTimeTyping = true;
            FModifiedBeforeTyping = FModified;
        }
        Changed();
    });
    // A time read or chosen; the same time again (Enter over the time
    // held, which the list also holds) is no change.
    connect(teRemindTime, &TTimeComboBox::TimeEdited, this, [this](const QTime& ATime) {
        FTimeTyping = false;
        if (ATime == FRemindTime)
            return;
        FRemindTime = ATime;
        Changed();
    });
    connect(teRemindTime, &TTimeComboBox::TypingRefused, this, [this] {
        if (FTimeTyping)
            FModified = FModifiedBeforeTyping;
        FTimeTyping = false;
        // Modified also announces that the flag may have gone back, so the signal alone does not
        // mean that there is something to save.
        if (FQuiet == 0)
            emit Modified();
    });
    connect(chbIsMusic, &QCheckBox::toggled, this, [this] { chbIsMusicPropertiesChange(); });
    connect(btnMusicFile, &QLineEdit::textChanged, this, changed);
    connect(btnMusicFileButton, &QToolButton::clicked, this, [this] { btnMusicFilePropertiesButtonClick(); });
    // Switching the kind toggles two buttons, the one released and the one checked. Acting on the
    // checked one alone makes a single change of it.
    connect(FKinds, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            rbTimeRemindClick();
    });
    connect(FMonthModes, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            rbMonthCirDayClick();
    });
    connect(FYearModes, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            rbYearCirDayClick();
    });
    for (TDateEdit* date : {deTime_RemindDT, deRemindStartDate})
        connect(date, &QDateEdit::dateChanged, this, changed);
    connect(deRemindEndDate, &QDateEdit::dateChanged, this, [this] { deRemindEndDatePropertiesChange(); });
    for (QCheckBox* box : {chbTime_RemindDTLunar, chbMonth_DayLunar, chbYear_MonthDayLunar})
        connect(box, &QCheckBox::toggled, this, changed);
    for (QCheckBox* box : chbWeek)
        connect(box, &QCheckBox::toggled, this, changed);
    for (QSpinBox* spin : {seDay_DayInterval, seWeek_WeekInterval, seMonth_MonthInterval, seRemindCount,
                           seRemindInterval})
        connect(spin, &QSpinBox::valueChanged, this, changed);
    for (QComboBox* list : {cbbMonth_Day, cbbMonth_WeekNum, cbbMonth_WeekDay, cbbYear_Month, cbbYear_Day,
                            cbbYear_WeekNum, cbbYear_WeekDay})
        connect(list, &QComboBox::currentIndexChanged, this, changed);
}

void TFamRemindRule::Changed()
{
    // The flag is set before the signal goes out, so a receiver finds FModified already true.
    // While a guard is alive neither happens.
    if (FQuiet > 0)
        return;
    FModified = true;
    emit Modified();
}

// ---------------------------------------------------------------- handlers

void TFamRemindRule::rbTimeRemindClick()
{
    // Runs for all five kinds, not just the one-time kind. Under a guard the states are still
    // updated; only Changed() holds back.
    SetEnabledStates();
    Changed();
}

void TFamRemindRule::rbMonthCirDayClick()
{
    SetEnabledStates();
    Changed();
}

void TFamRemindRule::rbYearCirDayClick()
{
    SetEnabledStates();
    Changed();
}

void TFamRemindRule::chbIsMusicPropertiesChange()
{
    SetEnabledStates();
    Changed();
}

void TFamRemindRule::chbRemindWithStartPropertiesChange()
{
    SetEnabledStates();
    Changed();
}

// Lets the rule judge the end date: both dates go into a TRulePanelValues, and when
// EndDateChanged() returns true, the end date left in it is written to the box and the focus goes
// there. The change counts in either case.
void TFamRemindRule::deRemindEndDatePropertiesChange()
{
    // Needed here as well as in Changed(): a date set by the frame itself, as in LoadValues, is
    // taken as given and must not move the focus.
    if (FQuiet > 0)
        return;
    TRulePanelValues dates;
    dates.StartDate = DateOf(deRemindStartDate);
    dates.EndDate = DateOf(deRemindEndDate);
    if (dates.EndDateChanged()) {
        {
            // Writing the date can emit dateChanged and enter this handler again. The inner block
            // ends the guard before Changed() is called, which would otherwise do nothing.
            TQuiet quiet(FQuiet);
            SetDate(deRemindEndDate, dates.EndDate);
        }
        deRemindEndDate->setFocus();
    }
    Changed();
}

void TFamRemindRule::btnMusicFilePropertiesButtonClick()
{
    const QString file = GetOpenFileName(this, QString(), QString(),
                                         MainFormLogic::FileFilterToQt(LoadResString(sdxFormMusicFile)));
    // An empty name leaves the box as it is. A new text emits textChanged, which is connected to
    // Changed(), so no call is needed here.
    if (!file.isEmpty())
        btnMusicFile->setText(file);
}

// ---------------------------------------------------------------- values

int TFamRemindRule::CheckedKind() const
{
    // checkedId() is -1 when no button is checked; that counts as kind 1, the one-time kind.
    const int kind = FKinds->checkedId();
    return kind >= 1 ? kind : 1;
}

QWidget* TFamRemindRule::KindPanel(int AKind) const
{
    switch (AKind) {
    case 2: return pnlDay;
    case 3: return pnlWeek;
    case 4: return pnlMonth;
    case 5: return pnlYear;
    default: return pnlTime;
    }
}

// Works only from the checked buttons and boxes, so it can be repeated freely once all controls
// are made.
void TFamRemindRule::SetEnabledStates()
{
    teRemindTime->setEnabled(!chbRemindWithStart->isChecked());
    btnMusicFile->setEnabled(chbIsMusic->isChecked());
    btnMusicFileButton->setEnabled(chbIsMusic->isChecked());
    pnlRemind->setCurrentWidget(KindPanel(CheckedKind()));
    // A mode enables its own lists only: the day mode the day list, the weekday mode the two week
    // lists, the last day none. A disabled list keeps its index, so going back to a mode finds the
    // earlier choice.
    cbbMonth_Day->setEnabled(rbMonthCirDay->isChecked());
    cbbMonth_WeekNum->setEnabled(rbMonthCirWeek->isChecked());
    cbbMonth_WeekDay->setEnabled(rbMonthCirWeek->isChecked());
    cbbYear_Day->setEnabled(rbYearCirDay->isChecked());
    cbbYear_WeekNum->setEnabled(rbYearCirWeek->isChecked());
    cbbYear_WeekDay->setEnabled(rbYearCirWeek->isChecked());
}

void TFamRemindRule::LoadValues(const TRemindRuleValues& AValues)
{
    ensurePolished(); // the week lists are filled with the texts
    // The setters below can fire handlers, and the guard stops these from counting as user
    // changes. States set on the way may be halfway; SetEnabledStates at the end puts them right,
    // also where no mode button is checked and so no handler ran.
    TQuiet quiet(FQuiet);
    const TRemindRuleValues& v = AValues;
    if (edtSubject) {
        edtSubject->setText(v.Subject);
        mmRemark->setPlainText(v.Remark);
    }
    chbRemindWithStart->setChecked(v.RemindWithStart);
    teRemindTime->SetTime(v.RemindTime);
    chbIsMusic->setChecked(v.IsMusic);
    btnMusicFile->setText(v.MusicFile);
    // button() returns null for a number that is no kind, say 0 or 9; the one-time kind is checked
    // instead.
    if (QAbstractButton* kind = FKinds->button(v.Kind))
        kind->setChecked(true);
    else
        rbTimeRemind->setChecked(true);
    SetDate(deTime_RemindDT, v.RemindDate);
    chbTime_RemindDTLunar->setChecked(v.RemindDateLunar);
    seDay_DayInterval->setValue(v.DayInterval);
    seWeek_WeekInterval->setValue(v.WeekInterval);
    for (size_t d = 0; d < 7; ++d)
        chbWeek[d]->setChecked(v.WeekDays[d]);
    seMonth_MonthInterval->setValue(v.MonthInterval);
    // A mode other than 0, 1 or 2 leaves the three buttons unchecked, and Values() then reads -1.
    CheckMode(FMonthModes, v.MonthMode);
    // The value is an index: 14 selects the 15th, and -1 selects nothing.
    cbbMonth_Day->setCurrentIndex(v.MonthDay);
    chbMonth_DayLunar->setChecked(v.MonthDayLunar);
    // This needs a filled list: in an empty one the index would end as -1 and the loaded choice
    // would be lost.
    cbbMonth_WeekNum->setCurrentIndex(v.MonthWeekNum);
    cbbMonth_WeekDay->setCurrentIndex(v.MonthWeekDay);
    cbbYear_Month->setCurrentIndex(v.YearMonth);
    CheckMode(FYearModes, v.YearMode);
    cbbYear_Day->setCurrentIndex(v.YearDay);
    chbYear_MonthDayLunar->setChecked(v.YearMonthDayLunar);
    cbbYear_WeekNum->setCurrentIndex(v.YearWeekNum);
    cbbYear_WeekDay->setCurrentIndex(v.YearWeekDay);
    SetDate(deRemindStartDate, v.StartDate);
    SetDate(deRemindEndDate, v.EndDate);
    seRemindCount->setValue(v.RemindCount);
    seRemindInterval->setValue(v.RemindInterval);
    SetEnabledStates();
    // A refusal after the load must not bring back a flag saved before it. FRemindTime is read
    // from the box, so a later TimeEdited is compared with the time held there.
    FTimeTyping = false;
    FRemindTime = teRemindTime->Time();
}

// Reads the controls as they stand, disabled ones and panels out of view included, so the settings
// of the kinds not chosen are returned too. A list or mode without a choice reads as -1, an empty
// date as an invalid QDate.
TRemindRuleValues TFamRemindRule::Values() const
{
    TRemindRuleValues v;
    if (edtSubject) {
        v.Subject = edtSubject->text();
        v.Remark = mmRemark->toPlainText();
    }
    v.RemindWithStart = chbRemindWithStart->isChecked();
    v.RemindTime = teRemindTime->Time();
    v.IsMusic = chbIsMusic->isChecked();
    v.MusicFile = btnMusicFile->text();
    v.Kind = CheckedKind();
    v.RemindDate = DateOf(deTime_RemindDT);
    v.RemindDateLunar = chbTime_RemindDTLunar->isChecked();
    v.DayInterval = seDay_DayInterval->value();
    v.WeekInterval = seWeek_WeekInterval->value();
    for (size_t d = 0; d < 7; ++d)
        v.WeekDays[d] = chbWeek[d]->isChecked();
    v.MonthInterval = seMonth_MonthInterval->value();
    v.MonthMode = FMonthModes->checkedId();
    v.MonthDay = cbbMonth_Day->currentIndex();
    v.MonthDayLunar = chbMonth_DayLunar->isChecked();
    v.MonthWeekNum = cbbMonth_WeekNum->currentIndex();
    v.MonthWeekDay = cbbMonth_WeekDay->currentIndex();
    v.YearMonth = cbbYear_Month->currentIndex();
    v.YearMode = FYearModes->checkedId();
    v.YearDay = cbbYear_Day->currentIndex();
    v.YearMonthDayLunar = chbYear_MonthDayLunar->isChecked();
    v.YearWeekNum = cbbYear_WeekNum->currentIndex();
    v.YearWeekDay = cbbYear_WeekDay->currentIndex();
    v.StartDate = DateOf(deRemindStartDate);
    v.EndDate = DateOf(deRemindEndDate);
    v.RemindCount = seRemindCount->value();
    v.RemindInterval = seRemindInterval->value();
    return v;
}

// Returns false at the first box that refuses and leaves the later ones unread, so Values() is fit
// for a save only after true.
bool TFamRemindRule::EndTypedValues()
{
    // A time or a date still being typed (a tool button or Ctrl+Enter
    // leaves the focus in its box) is read first, a refused time told
    // again (so is a refusal whose message still waits for its turn); a
    // refused one stops the save with its message. A time box switched
    // off (随软件启动) holds no time of the reminder.
    if (teRemindTime->isEnabled() && !teRemindTime->EndTyping()) {
        // The refused text is selected, so that the next key typed replaces it.
        teRemindTime->setFocus();
        teRemindTime->lineEdit()->selectAll();
        return false;
    }
    for (TDateEdit* date : {deTime_RemindDT, deRemindStartDate, deRemindEndDate})
        if (!date->EndTyping())
            return false;
    return true;
}

// The result can be null, for None and also for Subject when the frame was made without a subject
// box, so a caller has to test it. The first weekday box stands for all seven.
QWidget* TFamRemindRule::ControlOf(TRuleControl AControl) const
{
    switch (AControl) {
    case TRuleControl::None: return nullptr;
    case TRuleControl::Subject: return edtSubject;
    case TRuleControl::RemindDate: return deTime_RemindDT;
    case TRuleControl::WeekMonday: return chbWeek[0];
    case TRuleControl::MonthDay: return cbbMonth_Day;
    case TRuleControl::MonthWeekNum: return cbbMonth_WeekNum;
    case TRuleControl::MonthWeekDay: return cbbMonth_WeekDay;
    case TRuleControl::YearMonth: return cbbYear_Month;
    case TRuleControl::YearDay: return cbbYear_Day;
    case TRuleControl::YearWeekNum: return cbbYear_WeekNum;
    case TRuleControl::YearWeekDay: return cbbYear_WeekDay;
    case TRuleControl::EndDate: return deRemindEndDate;
    }
    return nullptr;
}

void TFamRemindRule::FocusControl(TRuleControl AControl)
{
    QWidget* control = ControlOf(AControl);
    if (!control)
        return;
    control->setFocus();
    // The cursor goes behind the last character, so typing carries on from the text already there:
    // with three characters it stands at position 3.
    if (control == edtSubject)
        edtSubject->setCursorPosition(edtSubject->text().size());
}
