#include "tasks/store/FormMgr.TaskCirculateEdit.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DataDefine.h"
#include "platform/Clock.h"
#include "tasks/store/DataMgr.InboxCirculate.h"

#include <stdexcept>

namespace {

const char* const WeekDayNames[] = {"Week_Monday", "Week_Tuesday", "Week_Wednesday", "Week_Thursday",
                                    "Week_Friday", "Week_Saturday", "Week_Sunday"};

QDateTime Now()
{
    return WallClock(Platform::Clock().Now());
}

// A date of the stored kind: after 1970-01-01 00:00:00, else empty.
QDateTime AboveZero(const QDateTime& value)
{
    const QDateTime wall = WallClock(value);
    return wall.isValid() && DateTimeToSeconds(wall) > 0 ? wall : QDateTime();
}

void SetDate(TMemField* target, const QDateTime& value)
{
    if (value.isValid())
        target->SetAsDateTime(value);
    else
        target->Clear();
}

TDMSQLite& TaskDatabase(bool cloudAccount)
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("No data centre to reach the account's task database");
    return *center->GetDMSQLite(cloudAccount);
}

} // namespace

TFormMgrTaskCirculateEdit::TFormMgrTaskCirculateEdit()
{
    CreateMemData(true);
}

void TFormMgrTaskCirculateEdit::CreateFields()
{
    FTaskID = CreateSizedField(QStringLiteral("TaskID"), ftWideString, 36);
    FCirculateType = CreateField(QStringLiteral("CirculateType"), ftInteger);
    FDay_DayInterval = CreateField(QStringLiteral("Day_DayInterval"), ftInteger);
    FWeek_WeekInterval = CreateField(QStringLiteral("Week_WeekInterval"), ftInteger);
    for (int i = 0; i < 7; ++i)
        FWeekDays[i] = CreateField(QLatin1String(WeekDayNames[i]), ftBoolean);
    FMonth_MonthInterval = CreateField(QStringLiteral("Month_MonthInterval"), ftInteger);
    FMonth_MonthCirType = CreateField(QStringLiteral("Month_MonthCirType"), ftInteger);
    FMonth_Day = CreateField(QStringLiteral("Month_Day"), ftInteger);
    FMonth_DayLunar = CreateField(QStringLiteral("Month_DayLunar"), ftBoolean);
    FMonth_WeekNum = CreateField(QStringLiteral("Month_WeekNum"), ftInteger);
    FMonth_WeekDay = CreateField(QStringLiteral("Month_WeekDay"), ftInteger);
    FYear_MonthCirType = CreateField(QStringLiteral("Year_MonthCirType"), ftInteger);
    FYear_Month = CreateField(QStringLiteral("Year_Month"), ftInteger);
    FYear_Day = CreateField(QStringLiteral("Year_Day"), ftInteger);
    FYear_MonthDayLunar = CreateField(QStringLiteral("Year_MonthDayLunar"), ftBoolean);
    FYear_WeekNum = CreateField(QStringLiteral("Year_WeekNum"), ftInteger);
    FYear_WeekDay = CreateField(QStringLiteral("Year_WeekDay"), ftInteger);
    FCirculateStartDate = CreateField(QStringLiteral("CirculateStartDate"), ftDateTime);
    FCirculateEndDate = CreateField(QStringLiteral("CirculateEndDate"), ftDateTime);
    FLastCirculateDate = CreateField(QStringLiteral("LastCirculateDate"), ftDateTime);
    FCirculateGTDType = CreateField(QStringLiteral("CirculateGTDType"), ftInteger);
    FDeleteFlag = CreateField(QStringLiteral("DeleteFlag"), ftInteger);
    FCreateDT = CreateField(QStringLiteral("CreateDT"), ftDateTime);
    FUpdateDT = CreateField(QStringLiteral("UpdateDT"), ftDateTime);
    FClientModify = CreateField(QStringLiteral("ClientModify"), ftBoolean);
    FCloudAccount = CreateField(QStringLiteral("CloudAccount"), ftBoolean);
}

void TFormMgrTaskCirculateEdit::NewTaskCirculateEdit(bool cloudAccount, const QString& taskID, int remindType)
{
    CreateMemData(true);
    FEditFormState = efsNew;
    const QDateTime now = Now();
    FMemData->Append();
    FTaskID->SetAsString(taskID);
    FCirculateType->SetAsInteger(remindType);
    for (TMemField* interval : {FDay_DayInterval, FWeek_WeekInterval, FMonth_MonthInterval})
        interval->SetAsInteger(1);
    for (TMemField* day : FWeekDays)
        day->SetAsBoolean(false);
    FMonth_DayLunar->SetAsBoolean(false);
    FYear_MonthDayLunar->SetAsBoolean(false);
    FMonth_MonthCirType->SetAsInteger(0);
    FYear_MonthCirType->SetAsInteger(0);
    for (TMemField* one :
         {FMonth_Day, FMonth_WeekNum, FMonth_WeekDay, FYear_Month, FYear_Day, FYear_WeekNum, FYear_WeekDay})
        one->SetAsInteger(1);
    for (TMemField* date : {FCirculateStartDate, FLastCirculateDate, FCreateDT, FUpdateDT})
        date->SetAsDateTime(now);
    FCirculateEndDate->Clear();
    FCirculateGTDType->SetAsInteger(gtdInbox);
    FDeleteFlag->SetAsInteger(0);
    FClientModify->SetAsBoolean(true);
    FCloudAccount->SetAsBoolean(cloudAccount);
    FMemData->Post();
    FLoadedLastCirculateDate = QDateTime();
}

void TFormMgrTaskCirculateEdit::GetTaskCirculateEdit(const TDataMgrInboxCirculate& value,
                                                     TEditFormState editFormState)
{
    const TMemData& source = *value.MemData();
    if (source.CurrentRow() < 0)
        throw std::logic_error("The recurring-template list has no current row");
    const auto field = [&source](const char* name) { return source.FieldByName(QLatin1String(name)); };

    CreateMemData(true);
    FEditFormState = editFormState;
    FMemData->Append();
    FTaskID->SetAsString(GetGUIDKey(field("TaskID")->AsString()));
    for (TMemField* target : FMemData->Fields()) {
        if (target == FTaskID || target->DataType() == ftDateTime)
            continue;
        if (const TMemField* from = source.FindField(target->FieldName()))
            target->SetValue(from->Value());
    }
    for (TMemField* date : {FCirculateStartDate, FCirculateEndDate, FLastCirculateDate, FCreateDT, FUpdateDT})
        SetDate(date, AboveZero(source.FieldByName(date->FieldName())->AsDateTime()));
    FMemData->Post();
    FLoadedLastCirculateDate = FLastCirculateDate->AsDateTime();
}

void TFormMgrTaskCirculateEdit::EditCache()
{
    FMemData->Edit();
}

void TFormMgrTaskCirculateEdit::PostCache()
{
    FMemData->Post();
}

TTaskCirculateEditData TFormMgrTaskCirculateEdit::EditData() const
{
    TTaskCirculateEditData e;
    e.EditFormState = FEditFormState;
    e.TaskID = FTaskID->AsString();
    e.CirculateType = FCirculateType->AsInteger();
    e.Day_DayInterval = FDay_DayInterval->AsInteger();
    e.Week_WeekInterval = FWeek_WeekInterval->AsInteger();
    for (int i = 0; i < 7; ++i)
        e.WeekDays[i] = FWeekDays[i]->AsBoolean();
    e.Month_MonthInterval = FMonth_MonthInterval->AsInteger();
    e.Month_MonthCirType = FMonth_MonthCirType->AsInteger();
    e.Month_Day = FMonth_Day->AsInteger();
    e.Month_DayLunar = FMonth_DayLunar->AsBoolean();
    e.Month_WeekNum = FMonth_WeekNum->AsInteger();
    e.Month_WeekDay = FMonth_WeekDay->AsInteger();
    e.Year_MonthCirType = FYear_MonthCirType->AsInteger();
    e.Year_Month = FYear_Month->AsInteger();
    e.Year_Day = FYear_Day->AsInteger();
    e.Year_MonthDayLunar = FYear_MonthDayLunar->AsBoolean();
    e.Year_WeekNum = FYear_WeekNum->AsInteger();
    e.Year_WeekDay = FYear_WeekDay->AsInteger();
    e.CirculateStartDate = FCirculateStartDate->AsDateTime();
    e.CirculateEndDate = FCirculateEndDate->AsDateTime();
    e.LastCirculateDate = FLastCirculateDate->AsDateTime();
    e.LastCirculateDateChanged =
        FEditFormState == efsNew || FLastCirculateDate->AsDateTime() != FLoadedLastCirculateDate;
    e.CirculateGTDType = FCirculateGTDType->Value();
    e.DeleteFlag = FDeleteFlag->AsInteger();
    e.CreateDT = FCreateDT->AsDateTime();
    return e;
}

TTaskCirculateRule TFormMgrTaskCirculateEdit::Rule() const
{
    const TTaskCirculateEditData e = EditData();
    TTaskCirculateRule r;
    r.CirculateType = e.CirculateType;
    r.Day_DayInterval = e.Day_DayInterval;
    r.Week_WeekInterval = e.Week_WeekInterval;
    r.WeekDays = e.WeekDays;
    r.Month_MonthInterval = e.Month_MonthInterval;
    r.Month_MonthCirType = e.Month_MonthCirType;
    r.Month_Day = e.Month_Day;
    r.Month_DayLunar = e.Month_DayLunar;
    r.Month_WeekNum = e.Month_WeekNum;
    r.Month_WeekDay = e.Month_WeekDay;
    r.Year_MonthCirType = e.Year_MonthCirType;
    r.Year_Month = e.Year_Month;
    r.Year_Day = e.Year_Day;
    r.Year_MonthDayLunar = e.Year_MonthDayLunar;
    r.Year_WeekNum = e.Year_WeekNum;
    r.Year_WeekDay = e.Year_WeekDay;
    r.CirculateStartDate = e.CirculateStartDate;
    r.CirculateEndDate = e.CirculateEndDate;
    r.LastCirculateDate = e.LastCirculateDate;
    return r;
}

void TFormMgrTaskCirculateEdit::SaveTaskCirculateEdit(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit)
{
    SaveTaskCirculateEdit(ownerDataMgr, taskEdit, TaskDatabase(FCloudAccount->AsBoolean()));
}

void TFormMgrTaskCirculateEdit::SaveTaskCirculateEdit(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit,
                                                      TDMSQLite& taskDatabase)
{
    if (FMemData->State() == dsBrowse)
        FMemData->Edit();
    FUpdateDT->SetAsDateTime(Now());
    FClientModify->SetAsBoolean(true);
    FMemData->Post();
    TSQLiteTaskCirculate(&taskDatabase).SaveTaskCirculateEdit(EditData());
    // What is stored now is what the buffer holds: a second save writes the
    // date again only when it was changed again.
    FLoadedLastCirculateDate = FLastCirculateDate->AsDateTime();
    if (TDataMgrCenter* center = DataMgrCenter())
        center->NotifySyncUpdateInboxCirculate(ownerDataMgr, taskEdit, this);
}

void TFormMgrTaskCirculateEdit::DeleteTaskCirculateEdit(const TDataMgrBase* ownerDataMgr)
{
    DeleteTaskCirculateEdit(ownerDataMgr, TaskDatabase(FCloudAccount->AsBoolean()));
}

void TFormMgrTaskCirculateEdit::DeleteTaskCirculateEdit(const TDataMgrBase* ownerDataMgr, TDMSQLite& taskDatabase)
{
    const QString taskID = FTaskID->AsString();
    TSQLiteTaskCirculate(&taskDatabase).DeleteTaskCirculate(taskID);
    if (TDataMgrCenter* center = DataMgrCenter())
        center->NotifySyncDeleteInboxCirculate(ownerDataMgr, FCloudAccount->AsBoolean(), taskID);
}
