/*
 * Moves a task between the fields of a TFormMgrTaskEdit buffer and the plain values an editor page
 * shows, and holds the rules the page follows in between. Load fills a TTaskEditValues,
 * ChooseStatus and EnterPercent then change it in place so that status, percent and dates agree,
 * and Write puts it back into the buffer. Write does not call CheckInput, so a caller that wants
 * bad input refused has to check first. Traits decides per editor kind which fields are checked
 * and written. Nothing is remembered here between calls: the dates filled automatically are
 * tracked in the TAutoDates the caller passes along.
 */
#include "tasks/store/TaskEditForm.h"

#include "core/Common.PublicFunc.h"
#include "core/MemFieldDate.h"
#include "core/SQLite.Base.h"
#include "core/TextTools.h"
#include "core/texts/FormatText.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Menu.h"
#include "core/texts/ResString.h"
#include "tasks/store/FormMgr.TaskEdit.h"

#include <climits>

namespace {

// Dates not after 1970 are stored as seconds that read back as no date.
bool Kept(const QDateTime& AValue)
{
    // The comparison is strict, so second 0 itself counts as no date.
    return AValue.isValid() && AValue.toSecsSinceEpoch() > 0;
}

QDateTime DateOf(const TMemField* AField)
{
    if (AField->IsNull())
        return {};
    const QDateTime value = AField->AsDateTime();
    // Dates that are not kept count as none, as the pickers show them.
    return Kept(value) ? value : QDateTime();
}

// A cancelled task counts as ended just like a completed one: it gets an end date and takes an
// inbox item out of the inbox. Its percent is treated differently, as StatusToPercent leaves the
// rate of a cancelled task alone.
bool Completing(int AStatus)
{
    return AStatus == tstCompleted || AStatus == tstCancel;
}

// An amount without a value (NULL) keeps none where the page only showed
// 0 for it.
void KeepNullMoney(TMemField* AField, double AValue)
{
    // NULL with 0 stays NULL and NULL with 5 becomes 5, while a stored 5 cleared to 0 is written
    // as 0, not as NULL.
    if (!(AField->IsNull() && AValue == 0))
        AField->SetAsFloat(AValue);
}

} // namespace

// Each case sets just what differs from the defaults of TTaskEditorTraits; Meeting and Project
// take those as they are. FullFields and TimesOfDay also steer CheckInput and Write, so a change
// here changes what is saved, not just what is shown.
TTaskEditorTraits TTaskEditForm::Traits(TTaskEditorKind AKind)
{
    TTaskEditorTraits t;
    switch (AKind) {
    case TTaskEditorKind::Task:
        t.DelegateActs = true;
        t.ContactsMarkChange = true;
        t.FocusSummary = true;
        break;
    case TTaskEditorKind::Meeting:
    case TTaskEditorKind::Project:
        break;
    case TTaskEditorKind::Inbox:
        t.ShowDelegate = false;
        t.ShowRemind = false;
        break;
    case TTaskEditorKind::Notandum:
        t.ShowCompleted = false;
        t.ShowDelegate = false;
        t.FullFields = false;
        break;
    // TimesOfDay goes with FullFields off, because both make Write fill the same start and end
    // fields, once with full dates and once with bare times.
    case TTaskEditorKind::InboxCirculate:
        t.ShowCompleted = false;
        t.ShowDelegate = false;
        t.ShowRemind = false;
        t.FullFields = false;
        t.TimesOfDay = true;
        break;
    case TTaskEditorKind::ConnectList:
        t.ShowDelegate = false;
        break;
    }
    return t;
}

QString TTaskEditForm::Caption(TTaskEditorKind AKind, int AGTDType, const QString& ASubject)
{
    QString word;
    switch (AKind) {
    case TTaskEditorKind::InboxCirculate: word = LoadResString(LanguageCtr_Menu::sdxAutoInBox); break;
    case TTaskEditorKind::Meeting: word = TLanguageCtrDataDefine::GetGTDTypeStr(gtdMeeting); break;
    case TTaskEditorKind::Project: word = TLanguageCtrDataDefine::GetGTDTypeStr(gtdProject); break;
    case TTaskEditorKind::ConnectList: word = TLanguageCtrDataDefine::GetGTDTypeStr(gtdConnectList); break;
    case TTaskEditorKind::Notandum:
        // The range is tested before the cast, so a number outside the enum's span leaves the word
        // empty instead of naming a wrong type.
        if (AGTDType >= gtdInbox && AGTDType <= gtdNotandum)
            word = TLanguageCtrDataDefine::GetGTDTypeStr(TGTDType(AGTDType));
        break;
    default:
        if (AGTDType >= gtdInbox && AGTDType <= gtdDelegation)
            word = TLanguageCtrDataDefine::GetGTDTypeStr(TGTDType(AGTDType));
        break;
    }
    if (IsBlankStr(ASubject))
        return word;
    // The caption is one line of plain text, however long the subject.
    QString subject = ASubject;
    subject.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    constexpr int MaxCaption = 200;
    // A subject of 201 characters is cut to 200 and gets three dots; one of exactly 200 stays
    // whole.
    if (subject.size() > MaxCaption)
        subject = subject.left(MaxCaption) + QStringLiteral("...");
    return word + QStringLiteral(": ") + subject;
}

// The kind offered for the next new item. Editors bound to one type repeat it; the others give an
// inbox item after an inbox item and a task after any other saved type, a delegation included.
TGTDType TTaskEditForm::NewKindAfter(TTaskEditorKind AKind, int ASavedGTDType)
{
    switch (AKind) {
    case TTaskEditorKind::Meeting: return gtdMeeting;
    case TTaskEditorKind::Project: return gtdProject;
    case TTaskEditorKind::Notandum: return gtdNotandum;
    case TTaskEditorKind::InboxCirculate: return gtdInboxCirculate;
    case TTaskEditorKind::ConnectList: return gtdConnectList;
    default: return ASavedGTDType == gtdInbox ? gtdInbox : gtdTask;
    }
}

// A running status must not carry 0 or 100, since PercentToStatus would read these as not begun
// and completed. Reopening a completed task thus gives 99, and starting a fresh one gives 1.
// Statuses without a case of their own keep the rate.
int TTaskEditForm::StatusToPercent(int AStatus, int ARate)
{
    switch (AStatus) {
    case tstNoBegin: return 0;
    case tstDoing:
    case tstPaus:
    case tstWaitForOther:
        if (ARate == 100)
            return 99;
        if (ARate == 0)
            return 1;
        return ARate;
    case tstCompleted: return 100;
    default: return ARate;
    }
}

// Between 1 and 99 a status that contradicts the rate becomes doing, while paused, waiting or
// cancelled stays. A rate outside 0..100 leaves the status as it is.
int TTaskEditForm::PercentToStatus(int ARate, int AStatus)
{
    if (ARate == 0)
        return tstNoBegin;
    if (ARate >= 1 && ARate <= 99)
        return AStatus == tstNoBegin || AStatus == tstCompleted ? int(tstDoing) : AStatus;
    if (ARate == 100)
        return tstCompleted;
    return AStatus;
}

// Text that is no plain integer gives 0, "50%" included; ReadPercent is the reader that accepts
// the sign.
int TTaskEditForm::ToInt(const QString& AText)
{
    bool ok = false;
    const int value = AText.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Strips blanks at both ends and one percent sign, then takes ASCII or full-width digits up to
// 100, so " 75 % " gives 75. Blank text gives 0; a lone sign, a minus, a decimal point or a blank
// between digits gives no value.
std::optional<int> TTaskEditForm::ReadPercent(const QString& AText)
{
    const auto blank = [](QChar ch) { return ch.isSpace() || ch.unicode() == 0x3000; };
    qsizetype pos = 0;
    qsizetype end = AText.size();
    while (pos < end && blank(AText.at(pos)))
        ++pos;
    while (end > pos && blank(AText.at(end - 1)))
        --end;
    if (end > pos && (AText.at(end - 1) == QLatin1Char('%') || AText.at(end - 1).unicode() == 0xFF05)) {
        --end;
        while (end > pos && blank(AText.at(end - 1)))
            --end;
        if (end == pos)
            return std::nullopt; // a sign without its number
    }
    int rate = 0;
    for (; pos < end; ++pos) {
        const QChar ch = AText.at(pos);
        int digit = -1;
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            digit = ch.unicode() - '0';
        else if (ch.unicode() >= 0xFF10 && ch.unicode() <= 0xFF19)
            digit = ch.unicode() - 0xFF10;
        if (digit < 0)
            return std::nullopt;
        rate = rate * 10 + digit;
        // Tested after each digit, so rate cannot pass 1009 and a long row of digits cannot
        // overflow it.
        if (rate > 100)
            return std::nullopt;
    }
    return rate;
}

QString TTaskEditForm::PercentRefusalText(const QString& ATyped)
{
    return FormatTyped(LanguageCtr_Form::sdxFormInvalidPercent, ATyped);
}

namespace {

// A date the coupling filled goes when what filled it no longer holds,
// unless the user has changed it since: it is then theirs.
void TakeBackAutoDate(QDateTime& AValue, QDateTime& AAuto, bool AStillWanted)
{
    if (!AAuto.isValid())
        return;
    // A date that differs from the remembered one was edited. Dropping the memory makes it the
    // user's for good, even if a later edit happens to restore the filled value.
    if (AValue != AAuto) {
        AAuto = QDateTime();
        return;
    }
    if (!AStillWanted) {
        AValue = QDateTime();
        AAuto = QDateTime();
    }
}

// Fills an empty date only. Without AAuto the fill leaves no trace, so later changes of status
// cannot take it back.
void FillAutoStart(TTaskEditValues& AValues, const QDateTime& ANow, TTaskEditForm::TAutoDates* AAuto)
{
    if (AValues.StartDT.isValid())
        return;
    AValues.StartDT = ANow;
    if (AAuto)
        AAuto->StartDT = ANow;
}

void FillAutoEnd(TTaskEditValues& AValues, const QDateTime& ANow, TTaskEditForm::TAutoDates* AAuto)
{
    if (AValues.EndDT.isValid())
        return;
    // Start and end get the same moment when both were empty, so the filled pair passes the order
    // check of CheckInput.
    FillAutoStart(AValues, ANow, AAuto);
    AValues.EndDT = ANow;
    if (AAuto)
        AAuto->EndDT = AValues.EndDT;
}

} // namespace

// Dates are taken back before new ones are filled. Example without dates: doing at 10:00 sets the
// start and turns 0 into 1 percent; completed at 12:00 sets the end and 100; paused then removes
// the end, keeps the start and gives 99.
void TTaskEditForm::ChooseStatus(TTaskEditValues& AValues, int AStatus, const QDateTime& ANow, TAutoDates* AAuto)
{
    AValues.Status = AStatus;
    if (AAuto) {
        TakeBackAutoDate(AValues.EndDT, AAuto->EndDT, Completing(AStatus));
        TakeBackAutoDate(AValues.StartDT, AAuto->StartDT, AStatus != tstNoBegin);
    }
    if (Completing(AStatus))
        FillAutoEnd(AValues, ANow, AAuto);
    if (AStatus == tstDoing)
        FillAutoStart(AValues, ANow, AAuto);
    AValues.Percent = QString::number(StatusToPercent(AStatus, ToInt(AValues.Percent)));
}

void TTaskEditForm::EnterPercent(TTaskEditValues& AValues, const QString& AText, const QDateTime& ANow,
                                 TAutoDates* AAuto)
{
    // The text is kept as typed while the rules below use its ToInt value, so unreadable text acts
    // as 0 and sets the status to not begun.
    AValues.Percent = AText;
    const int rate = ToInt(AText);
    const int status = PercentToStatus(rate, AValues.Status);
    if (AAuto) {
        // The second condition keeps the end date of a cancelled task whose percent is set to,
        // say, 50, as PercentToStatus leaves it cancelled.
        TakeBackAutoDate(AValues.EndDT, AAuto->EndDT, rate == 100 || Completing(status));
        TakeBackAutoDate(AValues.StartDT, AAuto->StartDT, rate > 0 || status != tstNoBegin);
    }
    // Needed even for 100: FillAutoEnd returns early when an end date exists and would then leave
    // an empty start empty.
    if (rate > 0)
        FillAutoStart(AValues, ANow, AAuto);
    if (rate == 100)
        FillAutoEnd(AValues, ANow, AAuto);
    AValues.Status = status;
}

int TTaskEditForm::CalcDuration(const TTaskEditValues& AValues)
{
    // Only from dates that a save keeps: a duration beside no date would
    // tell of a span nobody can see.
    const QDateTime& start = AValues.StartDT;
    if (!Kept(start))
        return 0;
    // The schedule date stands in when there is no end date to keep.
    const QDateTime& end = Kept(AValues.EndDT) ? AValues.EndDT : AValues.ScheduleDT;
    if (!Kept(end))
        return 0;
    // Whole minutes, rounded down: 09:00:00 to 10:30:59 gives 90. A reversed span, or one too long
    // for an int, gives 0.
    const qint64 minutes = start.secsTo(end) / 60;
    return minutes > 0 && minutes < qint64(INT_MAX) ? int(minutes) : 0;
}

int TTaskEditForm::CalcTimeOfDayDuration(const QTime& AStart, const QTime& AEnd)
{
    if (!AStart.isValid() || !AEnd.isValid())
        return 0;
    // The absolute value ignores the order and does not wrap at midnight: 22:00 and 02:00 give
    // 1200 minutes, not 240.
    return qAbs(AStart.secsTo(AEnd)) / 60;
}

QDateTime TTaskEditForm::TimeOfDayValue(const QTime& ATime)
{
    // Midnight means no time, here and in TimeOfDay, so an item cannot be given 00:00 as its time.
    if (!ATime.isValid() || ATime == QTime(0, 0))
        return {};
    return QDateTime(QDate(1899, 12, 30), QTime(ATime.hour(), ATime.minute()), Qt::UTC);
}

QTime TTaskEditForm::TimeOfDay(const QVariant& AValue)
{
    if (StoredIsNull(AValue))
        return {};
    const QDateTime value = WallClock(AValue.toDateTime());
    if (!value.isValid())
        return {};
    // Seconds go before the midnight test, so a stored 00:00:45 reads as no time too.
    const QTime time(value.time().hour(), value.time().minute());
    return time == QTime(0, 0) ? QTime() : time;
}

QVector<TMinutePreset> TTaskEditForm::DurationPresets()
{
    // Each text written by the one display rule of minutes.
    QVector<TMinutePreset> presets;
    for (int minutes : {4 * 60, 8 * 60, 12 * 60})
        presets.append({MinutesDisplay(minutes), minutes});
    for (int d = 1; d <= 7; ++d)
        presets.append({MinutesDisplay(d * 1440), d * 1440});
    return presets;
}

QVector<TMinutePreset> TTaskEditForm::PreRemindPresets()
{
    // One entry per number of minutes (an hour is offered once, as 1小时).
    QVector<TMinutePreset> presets;
    for (int minutes : {5, 10, 15, 20, 30, 60, 2 * 60, 3 * 60, 4 * 60})
        presets.append({MinutesDisplay(minutes), minutes});
    return presets;
}

QString TTaskEditForm::MinutesDisplay(int AMinutes)
{
    return TPublicFunc::GetEstimatedTimeDisplay(AMinutes);
}

// Returns the first failure as its text and the input it concerns; an empty result means the
// values pass. Equal start and end are accepted.
TTaskEditForm::TInputCheck TTaskEditForm::CheckInput(const TTaskEditValues& AValues, TTaskEditorKind AKind)
{
    if (IsBlankStr(AValues.Subject))
        return {LoadResString(LanguageCtr_Form::sdxFormInputSubject), icSubject};
    // Has to come before the FullFields test, which would return early for recurring templates and
    // leave their times unchecked.
    if (Traits(AKind).TimesOfDay) {
        if (AValues.StartTime.isValid() && AValues.EndTime.isValid() && AValues.StartTime > AValues.EndTime)
            return {LoadResString(LanguageCtr_Form::sdxFormEndDTBigBeginDT), icEndDT};
        return {};
    }
    if (!Traits(AKind).FullFields)
        return {};
    if (AValues.StartDT.isValid() && AValues.EndDT.isValid() && AValues.StartDT > AValues.EndDT)
        return {LoadResString(LanguageCtr_Form::sdxFormEndDTBigBeginDT), icEndDT};
    if (AValues.StartDT.isValid() && AValues.ScheduleDT.isValid() && AValues.StartDT > AValues.ScheduleDT)
        return {LoadResString(LanguageCtr_Form::sdxFormIntendDTBigBeginDT), icScheduleDT};
    return {};
}

TTaskEditValues TTaskEditForm::Load(const TFormMgrTaskEdit& ABuffer)
{
    TTaskEditValues v;
    v.Subject = ABuffer.FSubject->AsString();
    const QVariant quadrant = ABuffer.FQuadrant->Value();
    // Stored values that fail their check are replaced by a default, here and for status and
    // percent, so the page starts from values it can show.
    v.Quadrant = TDataValidCheck::CheckQuadrantValid(quadrant) ? quadrant.toInt() : 0;
    v.Context = ABuffer.FContext->AsString();
    v.StartDT = DateOf(ABuffer.FStartDT);
    v.ScheduleDT = DateOf(ABuffer.FScheduleDT);
    v.EndDT = DateOf(ABuffer.FEndDT);
    const QVariant status = ABuffer.FStatus->Value();
    v.Status = TDataValidCheck::CheckStatusValid(status) ? status.toInt() : int(tstNoBegin);
    const QVariant percent = ABuffer.FCompletedPercent->Value();
    v.Percent = TDataValidCheck::CheckCompletedPercentValid(percent) ? QString::number(percent.toInt())
                                                                     : QStringLiteral("0");
    v.EstimatedTime = ABuffer.FEstimatedTime->AsInteger();
    v.PreRemindMinute = ABuffer.FPreRemindMinute->AsInteger();
    v.Tag = ABuffer.FTag->AsString();
    v.Energy = ABuffer.FEnergy->AsString();
    v.InMoney = ABuffer.FInMoney->IsNull() ? 0 : ABuffer.FInMoney->AsFloat();
    v.OutMoney = ABuffer.FOutMoney->IsNull() ? 0 : ABuffer.FOutMoney->AsFloat();
    v.Remark = ABuffer.FRemark->AsString();
    // Read from the raw value and not through DateOf: TimeOfDayValue puts times on a day in 1899,
    // which Kept would reject as no date.
    v.StartTime = TimeOfDay(ABuffer.FStartDT->Value());
    v.EndTime = TimeOfDay(ABuffer.FEndDT->Value());
    v.RemindCheck = ABuffer.FRemindCheck->AsBoolean();
    v.RemindDT = DateOf(ABuffer.FRemindDT);
    return v;
}

void TTaskEditForm::Write(TFormMgrTaskEdit& ABuffer, const TTaskEditValues& AValues, TTaskEditorKind AKind,
                          const QString* AContactNames)
{
    const bool full = Traits(AKind).FullFields;
    ABuffer.EditCache();
    ABuffer.FSubject->SetAsString(AValues.Subject);
    ABuffer.FQuadrant->SetAsInteger(AValues.Quadrant >= 0 && AValues.Quadrant <= 4 ? AValues.Quadrant : 0);
    ABuffer.FContext->SetAsString(AValues.Context);
    // Fields that the kind does not edit are left untouched in the buffer, so saving a note does
    // not wipe its dates or status.
    if (full) {
        SetDate(ABuffer.FStartDT, AValues.StartDT);
        SetDate(ABuffer.FScheduleDT, AValues.ScheduleDT);
        SetDate(ABuffer.FEndDT, AValues.EndDT);
        ABuffer.FStatus->SetAsInteger(AValues.Status >= 0 && AValues.Status <= 6 ? AValues.Status : 0);
        const int rate = ToInt(AValues.Percent);
        ABuffer.FCompletedPercent->SetAsInteger(rate >= 0 && rate <= 100 ? rate : 0);
        ABuffer.FEstimatedTime->SetAsInteger(AValues.EstimatedTime);
        ABuffer.FPreRemindMinute->SetAsInteger(AValues.PreRemindMinute);
    }
    if (Traits(AKind).TimesOfDay) {
        SetDate(ABuffer.FStartDT, TimeOfDayValue(AValues.StartTime));
        SetDate(ABuffer.FEndDT, TimeOfDayValue(AValues.EndTime));
        ABuffer.FEstimatedTime->SetAsInteger(AValues.EstimatedTime);
        ABuffer.FRemindCheck->SetAsBoolean(AValues.RemindCheck);
        SetDate(ABuffer.FRemindDT, AValues.RemindDT);
    }
    ABuffer.FTag->SetAsString(AValues.Tag);
    ABuffer.FEnergy->SetAsString(AValues.Energy);
    KeepNullMoney(ABuffer.FInMoney, AValues.InMoney);
    KeepNullMoney(ABuffer.FOutMoney, AValues.OutMoney);
    ABuffer.FRemark->SetAsString(AValues.Remark);
    // An inbox item that is completed or cancelled becomes a task with this save.
    if (AKind == TTaskEditorKind::Inbox && Completing(AValues.Status))
        ABuffer.FGTDType->SetAsInteger(gtdTask);
    // A null pointer leaves the stored contact names alone; an empty string clears them.
    if (AContactNames)
        ABuffer.FContactName->SetAsString(*AContactNames);
    ABuffer.PostCache();
}
