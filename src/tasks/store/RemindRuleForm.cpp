/*
 * Moves reminder and recurrence rules between the buffer fields of an edit and the plain values
 * the editors work on, and checks those values. Both forms follow one path: Load brings stored
 * values into range, Validate names the first control to correct, and Write puts the values back
 * between EditCache and PostCache. The panels both kinds share go through TPanelFields, so one set
 * of load, write and check functions serves both. Day, month and weekday choices are held as list
 * positions from 0, with -1 for none, while the fields hold the position plus 1. Write checks
 * nothing for the user, so Validate must pass first.
 */
#include "tasks/store/RemindRuleForm.h"

#include "core/DisplayFormat.h"
#include "core/SQLite.Base.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "platform/Clock.h"

#include <algorithm>

namespace {

using namespace LanguageCtr_Form;

// The buffer fields behind the panels both kinds of rule have.
struct TPanelFields {
    TMemField* DayInterval;
    TMemField* WeekInterval;
    std::array<TMemField*, 7> WeekDays;
    TMemField* MonthInterval;
    TMemField* MonthMode;
    TMemField* MonthDay;
    TMemField* MonthDayLunar;
    TMemField* MonthWeekNum;
    TMemField* MonthWeekDay;
    TMemField* YearMode;
    TMemField* YearMonth;
    TMemField* YearDay;
    TMemField* YearMonthDayLunar;
    TMemField* YearWeekNum;
    TMemField* YearWeekDay;
    TMemField* StartDate;
    TMemField* EndDate;
};

// The pointers are borrowed from the edit. LoadPanels and WritePanels use them without a null
// test, so a member added to TPanelFields must be filled in both FieldsOf overloads.
TPanelFields FieldsOf(const TFormMgrRemindEdit& edit)
{
    TPanelFields f{};
    f.DayInterval = edit.Field(rcDay_DayInterval);
    f.WeekInterval = edit.Field(rcWeek_WeekInterval);
    // Relies on the seven weekday columns following rcWeek_Monday without a gap, in the order of
    // WeekDays; a column put between them would shift the days.
    for (int d = 0; d < 7; ++d)
        f.WeekDays[size_t(d)] = edit.Field(TRemindColumn(rcWeek_Monday + d));
    f.MonthInterval = edit.Field(rcMonth_MonthInterval);
    f.MonthMode = edit.Field(rcMonth_MonthCirType);
    f.MonthDay = edit.Field(rcMonth_Day);
    f.MonthDayLunar = edit.Field(rcMonth_DayLunar);
    f.MonthWeekNum = edit.Field(rcMonth_WeekNum);
    f.MonthWeekDay = edit.Field(rcMonth_WeekDay);
    f.YearMode = edit.Field(rcYear_MonthCirType);
    f.YearMonth = edit.Field(rcYear_Month);
    f.YearDay = edit.Field(rcYear_Day);
    f.YearMonthDayLunar = edit.Field(rcYear_MonthDayLunar);
    f.YearWeekNum = edit.Field(rcYear_WeekNum);
    f.YearWeekDay = edit.Field(rcYear_WeekDay);
    f.StartDate = edit.Field(rcRemindStartDate);
    f.EndDate = edit.Field(rcRemindEndDate);
    return f;
}

TPanelFields FieldsOf(const TFormMgrTaskCirculateEdit& edit)
{
    TPanelFields f{};
    f.DayInterval = edit.FDay_DayInterval;
    f.WeekInterval = edit.FWeek_WeekInterval;
    f.WeekDays = edit.FWeekDays;
    f.MonthInterval = edit.FMonth_MonthInterval;
    f.MonthMode = edit.FMonth_MonthCirType;
    f.MonthDay = edit.FMonth_Day;
    f.MonthDayLunar = edit.FMonth_DayLunar;
    f.MonthWeekNum = edit.FMonth_WeekNum;
    f.MonthWeekDay = edit.FMonth_WeekDay;
    f.YearMode = edit.FYear_MonthCirType;
    f.YearMonth = edit.FYear_Month;
    f.YearDay = edit.FYear_Day;
    f.YearMonthDayLunar = edit.FYear_MonthDayLunar;
    f.YearWeekNum = edit.FYear_WeekNum;
    f.YearWeekDay = edit.FYear_WeekDay;
    f.StartDate = edit.FCirculateStartDate;
    f.EndDate = edit.FCirculateEndDate;
    return f;
}

// A stored date the editors show: after 1970-01-01 00:00, else none.
QDate DayOf(const TMemField* field)
{
    if (field->IsNull())
        return {};
    const QDateTime value = WallClock(field->AsDateTime());
    return value.isValid() && DateTimeToSeconds(value) > 0 ? value.date() : QDate();
}

// Dates are stored as midnight. An invalid date clears the field to null, which DayOf reads back
// as none.
void SetDay(TMemField* field, const QDate& date)
{
    if (date.isValid())
        field->SetAsDateTime(QDateTime(date, QTime(0, 0), Qt::UTC));
    else
        field->Clear();
}

// Taken from the platform clock, so a replaced clock also decides the default dates.
QDate Today()
{
    return WallClock(Platform::Clock().Now()).date();
}

// The entry whose text is the stored number ("1" .. "count"); -1 for none.
int NumberEntry(int stored, int count)
{
    return stored >= 1 && stored <= count ? stored - 1 : -1;
}

// A week number or weekday: below 1 the first entry, else the entry at the
// value minus 1 (none past the list).
int OrdinalEntry(int stored, int count)
{
    if (stored < 1)
        return 0;
    return stored <= count ? stored - 1 : -1;
}

// Any other stored number gives -1, no mode chosen, which ValidatePanels lets through.
int ModeOf(int stored)
{
    return stored >= 0 && stored <= 2 ? stored : -1;
}

// What a list writes: its position + 1, 0 for nothing chosen.
int Written(int position)
{
    // Undoes NumberEntry: a stored 15 is position 14 and is written as 15, while a stored 40 in a
    // list of 31 is -1 and is written as 0. After OrdinalEntry a stored 0 comes back as 1, since
    // it was shown as the first entry.
    return position < 0 ? 0 : position + 1;
}

// Everything but 0 and 1 is written as 2, the last day, including the -1 that ModeOf gives for an
// unknown mode.
int WrittenMode(int mode)
{
    return mode == 0 || mode == 1 ? mode : 2;
}

// Reads the panels of all kinds, not just the chosen one, so the user can switch kind and find the
// stored values there. Kind itself is set by the caller. Numbers outside the editor's range are
// pulled to its nearest end, while list values outside their list become no choice.
void LoadPanels(TRulePanelValues& v, const TPanelFields& f)
{
    v.DayInterval = std::clamp(f.DayInterval->AsInteger(), TRuleRanges::IntervalMin, TRuleRanges::DayIntervalMax);
    v.WeekInterval = std::clamp(f.WeekInterval->AsInteger(), TRuleRanges::IntervalMin, TRuleRanges::WeekIntervalMax);
    for (size_t d = 0; d < 7; ++d)
        v.WeekDays[d] = f.WeekDays[d]->AsBoolean();
    v.MonthInterval =
        std::clamp(f.MonthInterval->AsInteger(), TRuleRanges::IntervalMin, TRuleRanges::MonthIntervalMax);
    v.MonthMode = ModeOf(f.MonthMode->AsInteger());
    v.MonthDay = NumberEntry(f.MonthDay->AsInteger(), 31);
    v.MonthDayLunar = f.MonthDayLunar->AsBoolean();
    v.MonthWeekNum = OrdinalEntry(f.MonthWeekNum->AsInteger(), TRuleRanges::WeekNumCount);
    v.MonthWeekDay = OrdinalEntry(f.MonthWeekDay->AsInteger(), TRuleRanges::WeekDayCount);
    v.YearMode = ModeOf(f.YearMode->AsInteger());
    v.YearMonth = NumberEntry(f.YearMonth->AsInteger(), 12);
    v.YearDay = NumberEntry(f.YearDay->AsInteger(), 31);
    v.YearMonthDayLunar = f.YearMonthDayLunar->AsBoolean();
    v.YearWeekNum = OrdinalEntry(f.YearWeekNum->AsInteger(), TRuleRanges::WeekNumCount);
    v.YearWeekDay = OrdinalEntry(f.YearWeekDay->AsInteger(), TRuleRanges::WeekDayCount);
    v.StartDate = DayOf(f.StartDate);
    v.EndDate = DayOf(f.EndDate);
}

// Writes the panels of all kinds as well, so the settings of kinds not chosen are stored too,
// unchecked by ValidatePanels.
void WritePanels(const TRulePanelValues& v, const TPanelFields& f)
{
    f.DayInterval->SetAsInteger(v.DayInterval);
    f.WeekInterval->SetAsInteger(v.WeekInterval);
    for (size_t d = 0; d < 7; ++d)
        f.WeekDays[d]->SetAsBoolean(v.WeekDays[d]);
    f.MonthInterval->SetAsInteger(v.MonthInterval);
    f.MonthMode->SetAsInteger(WrittenMode(v.MonthMode));
    f.MonthDay->SetAsInteger(Written(v.MonthDay));
    f.MonthDayLunar->SetAsBoolean(v.MonthDayLunar);
    f.MonthWeekNum->SetAsInteger(Written(v.MonthWeekNum));
    f.MonthWeekDay->SetAsInteger(Written(v.MonthWeekDay));
    f.YearMonth->SetAsInteger(Written(v.YearMonth));
    f.YearMode->SetAsInteger(WrittenMode(v.YearMode));
    f.YearDay->SetAsInteger(Written(v.YearDay));
    f.YearMonthDayLunar->SetAsBoolean(v.YearMonthDayLunar);
    f.YearWeekNum->SetAsInteger(Written(v.YearWeekNum));
    f.YearWeekDay->SetAsInteger(Written(v.YearWeekDay));
    // The two dates differ when missing: the start becomes today, so a written rule has a start to
    // count its intervals from, while a missing end is cleared and leaves the rule open.
    SetDay(f.StartDate, v.StartDate.isValid() ? v.StartDate : Today());
    SetDay(f.EndDate, v.EndDate);
}

TRuleCheck Failed(TRuleControl control, const TResStringRec& text)
{
    return {control, LoadResString(text)};
}

// The checks of the panels of the weekly, monthly and yearly kinds, then
// the date range.
TRuleCheck ValidatePanels(TRulePanelValues& v)
{
    // Stops at the first failure and looks only at the panel of the chosen kind; once-only and
    // daily rules go straight to the date range. The values are passed by reference because the
    // range check may change the end date.
    switch (v.Kind) {
    case rdtWeek:
        if (std::none_of(v.WeekDays.begin(), v.WeekDays.end(), [](bool d) { return d; }))
            return Failed(TRuleControl::WeekMonday, sdxFormSelWeekNum);
        break;
    case rdtMonth:
        // The day is not held against a month's length here, since a monthly rule meets months of
        // different lengths.
        if (v.MonthMode == 0 && v.MonthDay < 0)
            return Failed(TRuleControl::MonthDay, sdxFormSelDay);
        if (v.MonthMode == 1 && v.MonthWeekNum < 0)
            return Failed(TRuleControl::MonthWeekNum, sdxFormSelWeekNum);
        if (v.MonthMode == 1 && v.MonthWeekDay < 0)
            return Failed(TRuleControl::MonthWeekDay, sdxFormSelWeekNum);
        break;
    case rdtYear:
        // Must come before the day check: without a month, the longest day would be that of month
        // 0, which is 0, and the day would be blamed instead.
        if (v.YearMonth < 0)
            return Failed(TRuleControl::YearMonth, sdxFormSelMonth);
        // Positions are turned into numbers by adding 1. For February, position 28 is day 29 and
        // passes, position 29 is day 30 and fails; in a lunar month day 30 passes and 31 fails.
        if (v.YearMode == 0 &&
            (v.YearDay < 0 || v.YearDay + 1 > TRulePanelValues::LongestDayOfMonth(v.YearMonth + 1, v.YearMonthDayLunar)))
            return Failed(TRuleControl::YearDay, sdxFormSelDay);
        if (v.YearMode == 1 && v.YearWeekNum < 0)
            return Failed(TRuleControl::YearWeekNum, sdxFormSelWeekNum);
        if (v.YearMode == 1 && v.YearWeekDay < 0)
            return Failed(TRuleControl::YearWeekDay, sdxFormSelWeekNum);
        break;
    default:
        break;
    }
    // Repairs and still fails: with a start on 10 March and an end on 5 March, the end becomes 10
    // March and the message is returned, so the user sees the change and the next Validate passes
    // this check.
    if (v.StartDate.isValid() && v.EndDate.isValid() && v.StartDate > v.EndDate) {
        v.EndDate = v.StartDate;
        return Failed(TRuleControl::EndDate, sdxFormEndDateBeforeStartDate);
    }
    return {};
}

// A stamp that is invalid or not after 1970-01-01 00:00 is shown as the current time, read anew at
// each call.
QString StampText(const TResStringRec& caption, const QDateTime& stamp)
{
    const QDateTime shown = stamp.isValid() && DateTimeToSeconds(stamp) > 0 ? stamp : WallClock(Platform::Clock().Now());
    return LoadResString(caption) + QStringLiteral(": ") + DisplayFormat::DateTimeText(shown);
}

} // namespace

// ---------------------------------------------------------------- panels

bool TRulePanelValues::EndDateChanged()
{
    // The same repair as in ValidatePanels, but reported as true instead of a failure. An open
    // start or end, or two equal dates, is left alone.
    if (!StartDate.isValid() || !EndDate.isValid() || StartDate <= EndDate)
        return false;
    EndDate = StartDate;
    return true;
}

int TRulePanelValues::LongestDayOfMonth(int month, bool lunar)
{
    // With 0 for a month outside 1 to 12, no day number can fit.
    if (month < 1 || month > 12)
        return 0;
    // A lunar month has 29 or 30 days, whichever its number.
    if (lunar)
        return 30;
    // A leap year: 29 February comes round every four years.
    return QDate(2024, month, 1).daysInMonth();
}

// ---------------------------------------------------------------- reminders

void TRemindRuleForm::Load(const TFormMgrRemindEdit& remindEdit)
{
    // Filled apart and assigned to Values in one go, so nothing from an earlier Load remains.
    TRemindRuleValues v;
    v.Subject = remindEdit.Field(rcSubject)->AsString();
    v.Remark = remindEdit.Field(rcRemark)->AsString();
    v.RemindWithStart = remindEdit.Field(rcRemindWithStart)->AsBoolean();
    const QTime time(remindEdit.Field(rcRemindHour)->AsInteger(), remindEdit.Field(rcRemindMinute)->AsInteger());
    // A stored hour of 25 or minute of 60 makes the time invalid, and the editor then starts from
    // 00:00.
    v.RemindTime = time.isValid() ? time : QTime(0, 0);
    v.IsMusic = remindEdit.Field(rcIsMusic)->AsBoolean();
    v.MusicFile = remindEdit.Field(rcMusicFile)->AsString();
    const int kind = remindEdit.Field(rcRemindType)->AsInteger();
    // A kind outside once to yearly is edited as a once-only reminder.
    v.Kind = kind >= rdtTime && kind <= rdtYear ? kind : int(rdtTime);
    v.RemindDate = DayOf(remindEdit.Field(rcTime_RemindDT));
    v.RemindDateLunar = remindEdit.Field(rcTime_RemindDTLunar)->AsBoolean();
    v.RemindCount =
        std::clamp(remindEdit.Field(rcRemindCount)->AsInteger(), TRuleRanges::CountMin, TRuleRanges::CountMax);
    v.RemindInterval =
        std::clamp(remindEdit.Field(rcRemindInterval)->AsInteger(), TRuleRanges::RepeatMin, TRuleRanges::RepeatMax);
    LoadPanels(v, FieldsOf(remindEdit));
    Values = v;
    FCreateDT = remindEdit.Field(rcCreateDT)->AsDateTime();
    FUpdateDT = remindEdit.Field(rcUpdateDT)->AsDateTime();
}

TRuleCheck TRemindRuleForm::Validate()
{
    // A subject of blanks alone counts as empty. Without FWithSubject it is not checked, just as
    // Write then does not store it.
    if (FWithSubject && Values.Subject.trimmed().isEmpty())
        return Failed(TRuleControl::Subject, sdxFormInputSubject);
    if (Values.Kind == rdtTime && !Values.RemindDate.isValid())
        return Failed(TRuleControl::RemindDate, sdxFormSelDay);
    return ValidatePanels(Values);
}

void TRemindRuleForm::Write(TFormMgrRemindEdit& remindEdit) const
{
    const TRemindRuleValues& v = Values;
    remindEdit.EditCache();
    // Without the subject controls, the stored subject and remark stay as they were.
    if (FWithSubject) {
        remindEdit.Field(rcSubject)->SetAsString(v.Subject);
        remindEdit.Field(rcRemark)->SetAsString(v.Remark);
    }
    remindEdit.Field(rcRemindWithStart)->SetAsBoolean(v.RemindWithStart);
    remindEdit.Field(rcRemindHour)->SetAsInteger(v.RemindTime.hour());
    remindEdit.Field(rcRemindMinute)->SetAsInteger(v.RemindTime.minute());
    remindEdit.Field(rcIsMusic)->SetAsBoolean(v.IsMusic);
    remindEdit.Field(rcMusicFile)->SetAsString(v.MusicFile);
    remindEdit.Field(rcRemindType)->SetAsInteger(v.Kind);
    // Written for every kind, so a reminder without a date has its field cleared.
    SetDay(remindEdit.Field(rcTime_RemindDT), v.RemindDate);
    remindEdit.Field(rcTime_RemindDTLunar)->SetAsBoolean(v.RemindDateLunar);
    WritePanels(v, FieldsOf(remindEdit));
    remindEdit.Field(rcRemindCount)->SetAsInteger(v.RemindCount);
    remindEdit.Field(rcRemindInterval)->SetAsInteger(v.RemindInterval);
    remindEdit.PostCache();
}

// Only sets the flag; the record stays in the buffer with its other fields unchanged.
void TRemindRuleForm::MarkDeleted(TFormMgrRemindEdit& remindEdit)
{
    remindEdit.EditCache();
    remindEdit.Field(rcDeleteFlag)->SetAsInteger(1);
    remindEdit.PostCache();
}

QString TRemindRuleForm::CreateText() const
{
    return StampText(sdxFormCreateDateTime, FCreateDT);
}

QString TRemindRuleForm::UpdateText() const
{
    return StampText(sdxFormLastUpdateDateTime, FUpdateDT);
}

// ---------------------------------------------------------------- recurrence rules

int TTaskCirculateRuleValues::IndexOfGTDType(int gtdType)
{
    // An unknown type shows as the first entry, so saving it again stores the first type.
    const auto it = std::find(GTDTypes.begin(), GTDTypes.end(), gtdType);
    return it == GTDTypes.end() ? 0 : int(it - GTDTypes.begin());
}

int TTaskCirculateRuleValues::GTDTypeOfIndex(int index)
{
    return index >= 0 && index < int(GTDTypes.size()) ? GTDTypes[size_t(index)] : GTDTypes[0];
}

void TTaskCirculateRuleForm::Load(const TFormMgrTaskCirculateEdit& circulateEdit)
{
    TTaskCirculateRuleValues v;
    const int kind = circulateEdit.FCirculateType->AsInteger();
    // Recurrence has no once-only kind, so that one and unknown kinds become daily.
    v.Kind = kind >= rdtDay && kind <= rdtYear ? kind : int(rdtDay);
    LoadPanels(v, FieldsOf(circulateEdit));
    v.GTDTypeIndex = TTaskCirculateRuleValues::IndexOfGTDType(circulateEdit.FCirculateGTDType->AsInteger());
    v.LastCirculateDate = DayOf(circulateEdit.FLastCirculateDate);
    // A rule that has never recurred starts from today rather than with an empty date.
    if (!v.LastCirculateDate.isValid())
        v.LastCirculateDate = Today();
    Values = v;
}

TRuleCheck TTaskCirculateRuleForm::Validate()
{
    return ValidatePanels(Values);
}

void TTaskCirculateRuleForm::Write(TFormMgrTaskCirculateEdit& circulateEdit) const
{
    const TTaskCirculateRuleValues& v = Values;
    circulateEdit.EditCache();
    // Tests the kind again because Values may have been changed since Load.
    circulateEdit.FCirculateType->SetAsInteger(v.Kind >= rdtDay && v.Kind <= rdtYear ? v.Kind : int(rdtDay));
    WritePanels(v, FieldsOf(circulateEdit));
    circulateEdit.FCirculateGTDType->SetAsInteger(TTaskCirculateRuleValues::GTDTypeOfIndex(v.GTDTypeIndex));
    // Falls back to today as Load does, for a date emptied in between, so this field is never
    // cleared here.
    SetDay(circulateEdit.FLastCirculateDate, v.LastCirculateDate.isValid() ? v.LastCirculateDate : Today());
    circulateEdit.PostCache();
}
