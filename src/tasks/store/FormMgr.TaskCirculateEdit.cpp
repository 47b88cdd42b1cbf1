/*
 * Buffers one recurrence rule as a row of typed fields and writes it to the account's task
 * database, alone or together with its Task row. The filling methods rebuild the table, which
 * renews the field pointers, and remember the last recurrence date they loaded. EditData turns the
 * row into the structure that the table class saves, marking whether that date has changed since,
 * and Rule takes its values from the same structure. Saves stamp and post the row, write it, move
 * the remembered date forward and then notify the centre. SaveInboxCirculate wraps both writes in
 * a transaction and announces after the commit.
 */
#include "tasks/store/FormMgr.TaskCirculateEdit.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DataDefine.h"
#include "core/MemFieldDate.h"
#include "core/WallClockNow.h"
#include "platform/Clock.h"
#include "tasks/store/DataMgr.InboxCirculate.h"
#include "tasks/store/FormMgr.TaskEdit.h"

#include <exception>
#include <stdexcept>

namespace {

// Monday comes first. The index is shared by FWeekDays and by the WeekDays arrays of the stored
// row, the edit data and the rule, so reordering the names would move the marks to other days.
const char* const WeekDayNames[] = {"Week_Monday", "Week_Tuesday", "Week_Wednesday", "Week_Thursday",
                                    "Week_Friday", "Week_Saturday", "Week_Sunday"};

// A date of the stored kind: after 1970-01-01 00:00:00, else empty.
QDateTime AboveZero(const QDateTime& value)
{
    const QDateTime wall = WallClock(value);
    return wall.isValid() && DateTimeToSeconds(wall) > 0 ? wall : QDateTime();
}

// Raises when there is no centre. Loading and saving call it before they change the buffer, so
// this failure leaves the row as it was.
TDMSQLite& AccountDatabase(bool cloudAccount)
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

// Keeps the pointer of each field it creates, so the other methods need no lookup by name. The
// names still matter: GetTaskCirculateEdit finds the list's fields by them.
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
    // Rebuilds the table instead of emptying it, so a TMemField pointer that a caller took earlier
    // must be fetched again from the members.
    CreateMemData(true);
    FEditFormState = efsNew;
    // Read once, so start date, last recurrence date and both stamps are equal in a new rule.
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
    // There is no stored date to compare with yet; while the state is efsNew, EditData reports the
    // date as changed without looking at this.
    FLoadedLastCirculateDate = QDateTime();
}

bool TFormMgrTaskCirculateEdit::LoadTaskCirculateEdit(bool cloudAccount, const QString& taskID)
{
    TSQLiteTaskCirculate table(&AccountDatabase(cloudAccount));
    if (!table.LoadTaskCirculate(taskID))
        return false;
    const TSQLiteTaskCirculateRow r = table.CurrentRow();
    // A rule in the recycle bin counts as absent. Both early returns come before CreateMemData, so
    // the buffer and its field pointers survive a failed load.
    if (StoredAsLargeInt(r.DeleteFlag) != 0)
        return false;
    CreateMemData(true);
    FEditFormState = efsEdit;
    FMemData->Append();
    const auto integer = [](TMemField* target, const QVariant& value) {
        target->SetAsInteger(int(StoredAsLargeInt(value)));
    };
    const auto flag = [](TMemField* target, const QVariant& value) {
        target->SetAsBoolean(StoredAsLargeInt(value) != 0);
    };
    FTaskID->SetAsString(GetGUIDKey(r.TaskID.toString()));
    integer(FCirculateType, r.CirculateType);
    integer(FDay_DayInterval, r.Day_DayInterval);
    integer(FWeek_WeekInterval, r.Week_WeekInterval);
    for (int i = 0; i < 7; ++i)
        flag(FWeekDays[i], r.WeekDays[i]);
    integer(FMonth_MonthInterval, r.Month_MonthInterval);
    integer(FMonth_MonthCirType, r.Month_MonthCirType);
    integer(FMonth_Day, r.Month_Day);
    flag(FMonth_DayLunar, r.Month_DayLunar);
    integer(FMonth_WeekNum, r.Month_WeekNum);
    integer(FMonth_WeekDay, r.Month_WeekDay);
    integer(FYear_MonthCirType, r.Year_MonthCirType);
    integer(FYear_Month, r.Year_Month);
    integer(FYear_Day, r.Year_Day);
    flag(FYear_MonthDayLunar, r.Year_MonthDayLunar);
    integer(FYear_WeekNum, r.Year_WeekNum);
    integer(FYear_WeekDay, r.Year_WeekDay);
    SetDate(FCirculateStartDate, StoredSecondsToDateTimeAfterEpoch(r.CirculateStartDate));
    SetDate(FCirculateEndDate, StoredSecondsToDateTimeAfterEpoch(r.CirculateEndDate));
    SetDate(FLastCirculateDate, StoredSecondsToDateTimeAfterEpoch(r.LastCirculateDate));
    // An empty kind is kept apart from 0. The integer helper would turn NULL into 0, and the next
    // save would then store a kind that was never chosen.
    if (StoredIsNull(r.CirculateGTDType))
        FCirculateGTDType->Clear();
    else
        integer(FCirculateGTDType, r.CirculateGTDType);
    integer(FDeleteFlag, r.DeleteFlag);
    SetDate(FCreateDT, StoredSecondsToDateTimeAfterEpoch(r.CreateDT));
    SetDate(FUpdateDT, StoredSecondsToDateTimeAfterEpoch(r.UpdateDT));
    flag(FClientModify, r.ClientModify);
    FCloudAccount->SetAsBoolean(cloudAccount);
    FMemData->Post();
    // Taken back from the field, not from the stored seconds, so that EditData later compares two
    // values that went through the same conversion.
    FLoadedLastCirculateDate = FLastCirculateDate->AsDateTime();
    return true;
}

void TFormMgrTaskCirculateEdit::GetTaskCirculateEdit(const TDataMgrInboxCirculate& value,
                                                     TEditFormState editFormState)
{
    const TMemData& source = *value.MemData();
    // Checked before the table is rebuilt, so the call can fail without losing the present row.
    if (source.CurrentRow() < 0)
        throw std::logic_error("The recurring-template list has no current row");
    const auto field = [&source](const char* name) { return source.FieldByName(QLatin1String(name)); };

    CreateMemData(true);
    FEditFormState = editFormState;
    FMemData->Append();
    FTaskID->SetAsString(GetGUIDKey(field("TaskID")->AsString()));
    for (TMemField* target : FMemData->Fields()) {
        // The key and the dates need a conversion of their own and are set outside this loop; the
        // rest are copied as they are.
        if (target == FTaskID || target->DataType() == ftDateTime)
            continue;
        // A field that the list does not carry is skipped and keeps its value from Append.
        if (const TMemField* from = source.FindField(target->FieldName()))
            target->SetValue(from->Value());
    }
    // AboveZero empties dates at or before the epoch: 1970-01-01 00:00:00 becomes empty, while one
    // second later is kept.
    for (TMemField* date : {FCirculateStartDate, FCirculateEndDate, FLastCirculateDate, FCreateDT, FUpdateDT})
        SetDate(date, AboveZero(source.FieldByName(date->FieldName())->AsDateTime()));
    FMemData->Post();
    // Remembers the date after AboveZero, so a date emptied there does not look like a change made
    // by the user.
    FLoadedLastCirculateDate = FLastCirculateDate->AsDateTime();
}

// Passes straight to the table with no test of its state, unlike the save methods, which open the
// row only when it is in browse state.
void TFormMgrTaskCirculateEdit::EditCache()
{
    FMemData->Edit();
}

void TFormMgrTaskCirculateEdit::PostCache()
{
    FMemData->Post();
}

// Reads the fields as they stand and changes nothing. UpdateDT, ClientModify and CloudAccount are
// not copied into the result.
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
    // Example: a rule loaded with 1 March and saved untouched gives false, so the stored date
    // stays even if it has moved on to 8 March meanwhile. Set to 5 March in the editor it gives
    // true and is written. A new rule gives true because no stored date exists yet.
    e.LastCirculateDateChanged =
        FEditFormState == efsNew || FLastCirculateDate->AsDateTime() != FLoadedLastCirculateDate;
    // Passed on as a variant, not as an integer, so that an empty kind remains empty.
    e.CirculateGTDType = FCirculateGTDType->Value();
    e.DeleteFlag = FDeleteFlag->AsInteger();
    e.CreateDT = FCreateDT->AsDateTime();
    return e;
}

// Goes through EditData, so a description built from the rule shows the same values that a save
// would write, including changes not yet stored.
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
    SaveTaskCirculateEdit(ownerDataMgr, taskEdit, AccountDatabase(FCloudAccount->AsBoolean()));
}

// The edit state is left as it is: a caller that saves a new rule this way calls MarkStored itself
// before saving again. If the write raises, the remembered date is not moved, so a repeated save
// still sees the user's change.
void TFormMgrTaskCirculateEdit::SaveTaskCirculateEdit(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit,
                                                      TDMSQLite& taskDatabase)
{
    // An edit already open is kept, and the Post below takes its pending changes along.
    if (FMemData->State() == dsBrowse)
        FMemData->Edit();
    FUpdateDT->SetAsDateTime(Now());
    FClientModify->SetAsBoolean(true);
    FMemData->Post();
    TSQLiteTaskCirculate(&taskDatabase).SaveTaskCirculateEdit(EditData());
    // What is stored now is what the buffer holds: a second save writes the
    // date again only when it was changed again.
    FLoadedLastCirculateDate = FLastCirculateDate->AsDateTime();
    // With the database handed in, a missing centre is no error: the rule is stored and nobody is
    // told.
    if (TDataMgrCenter* center = DataMgrCenter())
        center->NotifySyncUpdateInboxCirculate(ownerDataMgr, taskEdit, this);
}

// Runs in three stages: both writes in one transaction, then the announcements, then the change of
// state. An exception from the first stage means that nothing was stored. One from the
// announcements comes after the commit, when both rows are stored and both buffers already count
// as such, so a repeated save updates them.
void TFormMgrTaskCirculateEdit::SaveInboxCirculate(TFormMgrTaskEdit& taskEdit, bool withTask,
                                                   const TDataMgrBase* ownerDataMgr)
{
    if (!taskEdit.HasRecord())
        throw std::logic_error("A recurring template is saved with its task edit buffer");
    const bool cloudAccount = taskEdit.FCloudAccount->AsBoolean();
    TDMSQLite& db = AccountDatabase(cloudAccount);
    // A task buffer that is still new is written even without withTask, as the rule would
    // otherwise refer to a Task row that does not exist.
    const bool writeTask = withTask || taskEdit.EditFormState() == efsNew;
    // Taken before the try block, while the task buffer is still unchanged, to give the handler
    // something to go back to.
    const TFormMgrTaskEdit::TSavedState taskState = taskEdit.SaveState();
    try {
        // The list joins the template with its rule: a row without its rule
        // would never show nor generate, so both go in together.
        TDMSQLiteTransaction transaction(db);
        if (writeTask) {
            int prevStatus = 0;
            taskEdit.SaveTaskEdit(prevStatus);
        }
        if (FMemData->State() == dsBrowse)
            FMemData->Edit();
        // Key and account come from the task buffer, whatever this one held, so the rule belongs
        // to that template and goes into the same database.
        FTaskID->SetAsString(taskEdit.FTaskID->AsString());
        FCloudAccount->SetAsBoolean(cloudAccount);
        FUpdateDT->SetAsDateTime(Now());
        FClientModify->SetAsBoolean(true);
        FMemData->Post();
        TSQLiteTaskCirculate(&db).SaveTaskCirculateEdit(EditData());
        transaction.Commit();
    } catch (...) {
        // The transaction object is local to the try block, so it is already gone, uncommitted,
        // when this runs. Only the task buffer is put back, and only if it was written. The rule's
        // buffer keeps its posted fields, but its state and remembered date have not moved yet, so
        // the save can be repeated.
        if (writeTask)
            taskEdit.RestoreState(taskState);
        throw;
    }
    // Moved only after the commit; any earlier, a rolled-back save would make the next one skip
    // the user's changed date.
    FLoadedLastCirculateDate = FLastCirculateDate->AsDateTime();

    // The list tells a new template from an edited one by the rule's state:
    // both buffers count as stored only after the announcements.
    std::exception_ptr firstError;
    // The two announcements are caught separately, so a failure in the task views does not keep
    // the news from the template list.
    if (TDataMgrCenter* center = DataMgrCenter()) {
        if (writeTask) {
            try {
                center->NotifySyncUpdateTask(ownerDataMgr, &taskEdit);
            } catch (...) {
                firstError = std::current_exception();
            }
        }
        try {
            center->NotifySyncUpdateInboxCirculate(ownerDataMgr, &taskEdit, this);
        } catch (...) {
            // Only the first failure is kept, since one exception can leave the method and the
            // earlier one takes precedence.
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    taskEdit.MarkStored();
    MarkStored();
    // Rethrown last, so that both buffers are marked as stored even when a listener failed;
    // otherwise a repeated save would treat existing rows as new.
    if (firstError)
        std::rethrow_exception(firstError);
}

void TFormMgrTaskCirculateEdit::DeleteTaskCirculateEdit(const TDataMgrBase* ownerDataMgr)
{
    DeleteTaskCirculateEdit(ownerDataMgr, AccountDatabase(FCloudAccount->AsBoolean()));
}

void TFormMgrTaskCirculateEdit::DeleteTaskCirculateEdit(const TDataMgrBase* ownerDataMgr, TDMSQLite& taskDatabase)
{
    // One copy of the key serves both the delete and the announcement. If the delete raises, the
    // announcement is skipped and the list keeps showing the rule.
    const QString taskID = FTaskID->AsString();
    TSQLiteTaskCirculate(&taskDatabase).DeleteTaskCirculate(taskID);
    if (TDataMgrCenter* center = DataMgrCenter())
        center->NotifySyncDeleteInboxCirculate(ownerDataMgr, FCloudAccount->AsBoolean(), taskID);
}
