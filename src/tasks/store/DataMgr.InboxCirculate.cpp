/*
 * Keeps an in-memory table of recurring templates, one row per template with its rule columns
 * beside the task columns. A load rebuilds the table from a database query. Later changes come in
 * from a pair of edit buffers or as a delete, and touch one row at a time. FHash maps account and
 * TaskID to a bookmark; LocateTask is the way from a key to a row, so an appended row has to be
 * hashed after its Post and a deleted one unhashed. Writes run with the before-post handler
 * detached and notifications off, and guard objects restore both on the way out.
 */
#include "tasks/store/DataMgr.InboxCirculate.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DataDefine.h"
#include "core/MemFieldDate.h"
#include "core/SQLite.Base.h"
#include "tasks/store/FormMgr.TaskCirculateEdit.h"
#include "tasks/store/SQLite.InboxCirculate.h"

#include <stdexcept>

namespace {

// One column of the table. Size is given for the ftWideString columns alone; the other types carry
// 0. The two arrays below drive both the creation of the columns and the copying into them, so a
// column added there is created and filled without further code, provided the query and the edit
// buffers use the same name.
struct TFieldDef {
    const char* Name;
    TFieldType Type;
    int Size;
};

// The template's task columns, in the list's order.
const TFieldDef TaskFields[] = {
    {"TaskID", ftWideString, 36},     {"Subject", ftWideMemo, 0},     {"GTDType", ftInteger, 0},
    {"ProjectType", ftInteger, 0},    {"Context", ftWideString, 200}, {"Flagging", ftBoolean, 0},
    {"Status", ftInteger, 0},         {"Completed", ftBoolean, 0},    {"CompletedPercent", ftInteger, 0},
    {"EstimatedTime", ftInteger, 0},  {"StartDT", ftDateTime, 0},     {"ScheduleDT", ftDateTime, 0},
    {"EndDT", ftDateTime, 0},         {"Quadrant", ftInteger, 0},     {"Tag", ftWideString, 200},
    {"Remark", ftWideMemo, 0},        {"RemindCheck", ftBoolean, 0},  {"RemindDT", ftDateTime, 0},
    {"InMoney", ftFloat, 0},          {"OutMoney", ftFloat, 0},       {"Energy", ftWideString, 200},
    {"ParentID", ftWideString, 36},   {"OrderIndex", ftInteger, 0},   {"ContactID", ftWideMemo, 0},
    {"ContactName", ftWideMemo, 0},   {"DeleteFlag", ftInteger, 0},   {"CreateDT", ftDateTime, 0},
    {"UpdateDT", ftDateTime, 0},      {"ClientModify", ftBoolean, 0},
};

// The rule's columns, in the list's order.
const TFieldDef RuleFields[] = {
    {"CirculateType", ftInteger, 0},      {"Day_DayInterval", ftInteger, 0},    {"Week_WeekInterval", ftInteger, 0},
    {"Week_Monday", ftBoolean, 0},        {"Week_Tuesday", ftBoolean, 0},       {"Week_Wednesday", ftBoolean, 0},
    {"Week_Thursday", ftBoolean, 0},      {"Week_Friday", ftBoolean, 0},        {"Week_Saturday", ftBoolean, 0},
    {"Week_Sunday", ftBoolean, 0},        {"Month_MonthInterval", ftInteger, 0}, {"Month_MonthCirType", ftInteger, 0},
    {"Month_Day", ftInteger, 0},          {"Month_DayLunar", ftBoolean, 0},     {"Month_WeekNum", ftInteger, 0},
    {"Month_WeekDay", ftInteger, 0},      {"Year_MonthCirType", ftInteger, 0},  {"Year_Month", ftInteger, 0},
    {"Year_Day", ftInteger, 0},           {"Year_MonthDayLunar", ftBoolean, 0}, {"Year_WeekNum", ftInteger, 0},
    {"Year_WeekDay", ftInteger, 0},       {"CirculateStartDate", ftDateTime, 0}, {"CirculateEndDate", ftDateTime, 0},
    {"LastCirculateDate", ftDateTime, 0}, {"CirculateGTDType", ftInteger, 0},
};

// Holder of the one factory shared by all lists. As a static inside the function it is built on
// the first call, so a unit may set it during its own static initialisation whatever the order of
// the units.
TDataMgrInboxCirculate::TTaskEditFactory& TaskEditFactory()
{
    static TDataMgrInboxCirculate::TTaskEditFactory factory;
    return factory;
}

// The template's times of day (StartDT, EndDT) lie on the empty date
// 1899-12-30: they are kept whatever their date, NULL alone is no time.
bool IsTimeOfDay(const char* name)
{
    return qstrcmp(name, "StartDT") == 0 || qstrcmp(name, "EndDT") == 0;
}

// Seconds to the list's date: empty for NULL, and for 1970-01-01 00:00:00
// and before unless it is a time of day.
void SetStoredDate(TMemField* target, const QVariant& seconds, bool timeOfDay)
{
    // An item time such as 09:00 on 1899-12-30 is stored as a large negative number of seconds;
    // the after-epoch conversion would drop it, hence the separate branch for times of day.
    SetDate(target, timeOfDay ? StoredSecondsToDateTime(seconds) : StoredSecondsToDateTimeAfterEpoch(seconds));
}

// A buffer's date to the list's date, with the same rule.
void SetBufferDate(TMemField* target, const QVariant& value, bool timeOfDay)
{
    // A NULL becomes an invalid QDateTime here, so the validity test below covers both NULL and a
    // value that is no date.
    const QDateTime wall = StoredIsNull(value) ? QDateTime() : WallClock(value.toDateTime());
    // For an ordinary date, 0 seconds (1970-01-01 00:00:00) gives an empty field and 1 second is
    // kept; a time of day skips that test and needs only to be valid.
    SetDate(target, wall.isValid() && (timeOfDay || DateTimeToSeconds(wall) > 0) ? wall : QDateTime());
}

QVariant CodeOrFallback(bool valid, const QVariant& value, int fallback)
{
    // Both branches yield a 64-bit integer, so the field receives the same variant type whether
    // the value was accepted or replaced.
    return valid ? QVariant(value.toLongLong()) : QVariant(qlonglong(fallback));
}

// The coded task values of a row, with their checks.
void SetCodedValues(TMemData& data, const std::function<QVariant(const char*)>& source)
{
    // The source returns a null value for a column it lacks; the checks below then decide between
    // value and fallback, so neither caller has to test for missing columns.
    const QVariant gtdType = source("GTDType");
    const QVariant projectType = source("ProjectType");
    const QVariant status = source("Status");
    const QVariant percent = source("CompletedPercent");
    const QVariant quadrant = source("Quadrant");
    data.FieldByName(QStringLiteral("GTDType"))
        ->SetValue(CodeOrFallback(TDataValidCheck::CheckGTDTypeValid(gtdType), gtdType, gtdInboxCirculate));
    data.FieldByName(QStringLiteral("ProjectType"))
        ->SetValue(CodeOrFallback(TDataValidCheck::CheckProjectTypeValid(projectType), projectType,
                                  TDataValidCheck::DefaultProjectTypeValue()));
    // The checked status is kept because Completed is derived from it. A source with Status equal
    // to tstCompleted and Completed at 0 still gives a completed row, and a status that fails its
    // check makes Completed follow the default status.
    const QVariant checkedStatus =
        CodeOrFallback(TDataValidCheck::CheckStatusValid(status), status, TDataValidCheck::DefaultStatusValue());
    data.FieldByName(QStringLiteral("Status"))->SetValue(checkedStatus);
    data.FieldByName(QStringLiteral("Completed"))->SetAsBoolean(checkedStatus.toInt() == tstCompleted);
    data.FieldByName(QStringLiteral("CompletedPercent"))
        ->SetValue(CodeOrFallback(TDataValidCheck::CheckCompletedPercentValid(percent), percent,
                                  TDataValidCheck::DefaultCompletedPercentValue()));
    data.FieldByName(QStringLiteral("Quadrant"))
        ->SetValue(CodeOrFallback(TDataValidCheck::CheckQuadrantValid(quadrant), quadrant,
                                  TDataValidCheck::DefaultQuadrantValue()));
}

bool IsCodedField(const char* name)
{
    // These have to match the fields SetCodedValues writes. Completed belongs here although it is
    // never read from the source: without it the plain copy would overwrite the value derived from
    // Status.
    for (const char* coded : {"GTDType", "ProjectType", "Status", "Completed", "CompletedPercent", "Quadrant"})
        if (qstrcmp(name, coded) == 0)
            return true;
    return false;
}

// Keeps the current row across a write that has to move the cursor.
class TCursorKeeper {
public:
    // The bookmark is taken on construction, so the keeper must be created before the cursor is
    // moved.
    explicit TCursorKeeper(TMemData& data) : FData(data), FBookmark(data.GetBookmark()) {}
    ~TCursorKeeper()
    {
        // If the write failed and left the row in edit, the cursor stays where it is: jumping away
        // is done in browse state only. The bookmark is checked as well, since its row may be gone
        // or the table may have had no row.
        if (FData.Active() && FData.State() == dsBrowse && FData.BookmarkValid(FBookmark))
            FData.GotoBookmark(FBookmark);
    }
    TCursorKeeper(const TCursorKeeper&) = delete;
    TCursorKeeper& operator=(const TCursorKeeper&) = delete;

private:
    TMemData& FData;
    TBookmark FBookmark;
};

// Detaches the before-post handler and brackets the table's notifications
// for one change; both are restored however the change ends.
class TInboxCirculateChange {
public:
    TInboxCirculateChange(TDataMgrInboxCirculate& list, std::function<void()> detach, std::function<void()> attach)
        : FAttach(std::move(attach)), FData(list.MemData())
    {
        // Notifications go off before the handler is detached, so views see the change as a whole
        // once the destructor turns them on again.
        FData->DisableControls();
        detach();
    }
    ~TInboxCirculateChange()
    {
        FData->EnableControls();
        FAttach();
    }
    TInboxCirculateChange(const TInboxCirculateChange&) = delete;
    TInboxCirculateChange& operator=(const TInboxCirculateChange&) = delete;

private:
    std::function<void()> FAttach;
    TMemData* FData;
};

} // namespace

void TDataMgrInboxCirculate::SetTaskEditFactory(TTaskEditFactory factory)
{
    // Replaces any factory set before; an empty function puts GetTaskEdit back to giving the rule
    // buffer alone.
    TaskEditFactory() = std::move(factory);
}

void TDataMgrInboxCirculate::Register()
{
    // The lambda does not use the centre it is given: the list looks the centre up when a load
    // needs a database.
    TDataMgrCenter::RegisterManagerFactory(dmInboxCirculate, [](TDataMgrCenter&) -> std::unique_ptr<TDataMgrBase> {
        return std::make_unique<TDataMgrInboxCirculate>();
    });
}

TDataMgrInboxCirculate::TDataMgrInboxCirculate() = default;

TDataMgrInboxCirculate::~TDataMgrInboxCirculate()
{
    // Drops the bookmarks while the base class and its table still exist.
    FHash.Clear();
}

void TDataMgrInboxCirculate::CreateFields()
{
    // The names in both arrays share one table, so no name may occur twice across them.
    for (const TFieldDef& def : TaskFields)
        CreateSizedField(QLatin1String(def.Name), def.Type, def.Size);
    for (const TFieldDef& def : RuleFields)
        CreateSizedField(QLatin1String(def.Name), def.Type, def.Size);
    // These two are outside the arrays because they are not plain copies: Description is computed
    // from the rule columns and CloudAccount comes from the caller or the task buffer.
    CreateField(QStringLiteral("Description"), ftWideMemo);
    CreateField(QStringLiteral("CloudAccount"), ftBoolean);
}

// Empty here; as a virtual method it lets a subclass act on rows posted outside loads and
// synchronised changes.
void TDataMgrInboxCirculate::DoBeforePost(TMemData&)
{
}

void TDataMgrInboxCirculate::DetachBeforePost()
{
    // A hook id of 0 means nothing is attached, which makes a second detach harmless.
    if (FBeforePostHook) {
        FMemData->RemoveHook(FBeforePostHook);
        FBeforePostHook = 0;
    }
}

void TDataMgrInboxCirculate::AttachBeforePost()
{
    // Detaching first keeps the handler single when attach is called twice; otherwise it would run
    // twice for one post, and the first id would be lost.
    DetachBeforePost();
    FBeforePostHook = FMemData->AddHook(TMemDataEvent::BeforePost, [this](TMemData& data) { DoBeforePost(data); });
}

QString TDataMgrInboxCirculate::GetHashKey(bool cloudAccount, const QString& taskID)
{
    // For a TaskID of X the cloud key is 1-X and the local key 0-X, so the same ID in both
    // accounts gives two entries. The ID goes in as spelled by the caller.
    return (cloudAccount ? QStringLiteral("1-") : QStringLiteral("0-")) + taskID;
}

void TDataMgrInboxCirculate::AddHash()
{
    // Reads key and bookmark from the current row, so it must run right after that row's Post,
    // before the cursor moves.
    FHash.Add(GetHashKey(FMemData->FieldByName(QStringLiteral("CloudAccount"))->AsBoolean(),
                         FMemData->FieldByName(QStringLiteral("TaskID"))->AsString()),
              FMemData->GetBookmark());
}

void TDataMgrInboxCirculate::RemoveHash(bool cloudAccount, const QString& taskID)
{
    // The key is passed in, not read from the row, because the row has already been deleted when
    // this is called.
    FHash.Remove(GetHashKey(cloudAccount, taskID));
}

void TDataMgrInboxCirculate::LoadInboxCirculate(bool cloudAccount)
{
    TDataMgrCenter* center = DataMgrCenter();
    // Throws before anything is touched, so the rows of the last load survive when there is no
    // data centre.
    if (!center)
        throw std::logic_error("No data centre to reach the account's task database");
    LoadInboxCirculate(cloudAccount, *center->GetDMSQLite(cloudAccount));
}

void TDataMgrInboxCirculate::LoadInboxCirculate(bool cloudAccount, TDMSQLite& taskDatabase)
{
    DetachBeforePost();
    // The old bookmarks point at rows that the next step discards, so the map is emptied first.
    FHash.Clear();
    CreateMemData(true);
    // From here on every exit, a failing query included, turns notifications on and attaches the
    // handler again.
    struct TFinally {
        TDataMgrInboxCirculate& List;
        ~TFinally()
        {
            List.FMemData->EnableControls();
            List.AttachBeforePost();
        }
    } finally{*this};
    // SyncUpdateInboxCirculate compares a new template's account with this to decide whether it
    // belongs in the list.
    FLoadedCloudAccount = cloudAccount;
    TSQLiteInboxCirculate query(&taskDatabase);
    query.LoadInboxCirculate();
    AppendSQLite(query, cloudAccount ? CloudRootID : LocalRootID, cloudAccount);
}

void TDataMgrInboxCirculate::AppendSQLite(TSQLiteInboxCirculate& query, const QString& rootID, bool cloudAccount)
{
    TMemField* parent = FMemData->FieldByName(QStringLiteral("ParentID"));
    for (query.Query().First(); !query.Query().Eof(); query.Query().Next()) {
        FMemData->Append();
        AssignFromSQLite(query, cloudAccount);
        // Tested after the assignment, which would otherwise overwrite the root, and before the
        // Post. A parent made of spaces counts as none.
        if (parent->AsString().trimmed().isEmpty())
            parent->SetAsString(rootID);
        FMemData->Post();
        AddHash();
    }
    // Appending leaves the cursor on the last row; a fresh list starts on its first.
    FMemData->First();
}

void TDataMgrInboxCirculate::AssignFromSQLite(TSQLiteInboxCirculate& query, bool cloudAccount)
{
    TSQLiteQuery& q = query.Query();
    // A column the query does not have reads as a null value instead of raising an error.
    const auto source = [&q](const char* name) {
        const TSQLiteFieldPtr f = q.FindField(QLatin1String(name));
        return f ? f->Value() : QVariant();
    };
    TMemField* taskID = FMemData->FieldByName(QStringLiteral("TaskID"));
    if (taskID->IsNull())
        taskID->SetValue(source("TaskID"));
    SetCodedValues(*FMemData, source);
    const auto copy = [&](const TFieldDef& def) {
        if (qstrcmp(def.Name, "TaskID") == 0 || IsCodedField(def.Name))
            return;
        TMemField* target = FMemData->FieldByName(QLatin1String(def.Name));
        const QVariant value = source(def.Name);
        // Stored dates are seconds and need converting. Stored booleans are numbers: NULL and 0
        // give false, any other number true, so the column is never NULL after a load.
        if (def.Type == ftDateTime)
            SetStoredDate(target, value, IsTimeOfDay(def.Name));
        else if (def.Type == ftBoolean)
            target->SetAsBoolean(!StoredIsNull(value) && value.toLongLong() != 0);
        else
            target->SetValue(value);
    };
    for (const TFieldDef& def : TaskFields)
        copy(def);
    for (const TFieldDef& def : RuleFields)
        copy(def);
    // Has to follow the copy loops: CurrentRule reads the rule back from this row, which is still
    // being edited.
    FMemData->FieldByName(QStringLiteral("Description"))->SetAsString(CurrentRule().Description());
    FMemData->FieldByName(QStringLiteral("CloudAccount"))->SetAsBoolean(cloudAccount);
}

void TDataMgrInboxCirculate::AssignFromEdit(TDataMgrBase& taskEdit, TFormMgrTaskCirculateEdit& taskCirculateEdit)
{
    const TMemData& task = *taskEdit.MemData();
    const TMemData& rule = *taskCirculateEdit.MemData();
    const auto from = [](const TMemData& data, const char* name) {
        const TMemField* f = data.FindField(QLatin1String(name));
        return f ? f->Value() : QVariant();
    };
    TMemField* taskID = FMemData->FieldByName(QStringLiteral("TaskID"));
    // An existing row keeps its TaskID, and with it the key under which it is hashed; a newly
    // appended one takes the buffer's ID in GetGUIDKey form.
    if (taskID->IsNull())
        taskID->SetAsString(GetGUIDKey(from(task, "TaskID").toString()));
    SetCodedValues(*FMemData, [&](const char* name) { return from(task, name); });
    const auto copy = [&](const TMemData& data, const TFieldDef& def) {
        TMemField* target = FMemData->FieldByName(QLatin1String(def.Name));
        const QVariant value = from(data, def.Name);
        // Buffer dates are already date values, so they need the wall clock and epoch rule but no
        // conversion from seconds. Unlike in a load, booleans are copied as they are.
        if (def.Type == ftDateTime)
            SetBufferDate(target, value, IsTimeOfDay(def.Name));
        else
            target->SetValue(value);
    };
    for (const TFieldDef& def : TaskFields)
        if (qstrcmp(def.Name, "TaskID") != 0 && !IsCodedField(def.Name))
            copy(task, def);
    // No filter is needed here: the rule's columns contain neither TaskID nor a coded field.
    for (const TFieldDef& def : RuleFields)
        copy(rule, def);
    FMemData->FieldByName(QStringLiteral("CloudAccount"))->SetValue(from(task, "CloudAccount"));
    // As a load shows it: a template without a parent under its root.
    TMemField* parent = FMemData->FieldByName(QStringLiteral("ParentID"));
    if (parent->AsString().trimmed().isEmpty())
        parent->SetAsString(AccountRootID(from(task, "CloudAccount").toBool()));
    FMemData->FieldByName(QStringLiteral("Description"))->SetAsString(CurrentRule().Description());
}

bool TDataMgrInboxCirculate::LocateTask(bool cloudAccount, const QString& taskID)
{
    if (!FMemData->Active())
        return false;
    // A key that is not in the map yields a bookmark that the next test rejects, so an unknown
    // template and a vanished row both end in false with the cursor unmoved.
    const TBookmark bookmark = FHash.ValueOf(GetHashKey(cloudAccount, taskID));
    if (!FMemData->BookmarkValid(bookmark))
        return false;
    return FMemData->GotoBookmark(bookmark);
}

bool TDataMgrInboxCirculate::GetTaskEdit(bool cloudAccount, const QString& taskID,
                                         std::unique_ptr<TDataMgrBase>& taskEdit,
                                         std::unique_ptr<TFormMgrTaskCirculateEdit>& taskCirculateEdit)
{
    // Both buffers are filled from the current row, so the cursor has to be on the template first;
    // it stays there afterwards.
    if (!LocateTask(cloudAccount, taskID))
        return false;
    // The buffers are built in locals and handed over together at the end, so an exception while
    // making either leaves the caller's pointers as they were.
    std::unique_ptr<TDataMgrBase> task;
    if (TaskEditFactory())
        task = TaskEditFactory()(*this, efsEdit);
    auto rule = std::make_unique<TFormMgrTaskCirculateEdit>();
    rule->GetTaskCirculateEdit(*this, efsEdit);
    taskEdit = std::move(task);
    taskCirculateEdit = std::move(rule);
    return true;
}

void TDataMgrInboxCirculate::SyncUpdateInboxCirculate(TDataMgrBase* taskEdit, TDataMgrBase* taskCirculateEdit)
{
    // An unloaded list or a missing task buffer is skipped quietly, whereas a missing or wrongly
    // typed rule buffer throws below.
    if (!FMemData->Active() || !taskEdit || !taskEdit->MemData()->Active())
        return;
    auto* rule = dynamic_cast<TFormMgrTaskCirculateEdit*>(taskCirculateEdit);
    if (!rule)
        throw std::invalid_argument("SyncUpdateInboxCirculate needs the rule's edit buffer");
    const TMemData& task = *taskEdit->MemData();
    // A task marked deleted is neither added nor updated here; rows are removed through
    // SyncDeleteInboxCirculate.
    const TMemField* deleteFlag = task.FindField(QStringLiteral("DeleteFlag"));
    if (deleteFlag && deleteFlag->AsLargeInt() != 0)
        return;
    // A buffer without a CloudAccount column counts as local.
    const TMemField* account = task.FindField(QStringLiteral("CloudAccount"));
    const bool cloudAccount = account && account->AsBoolean();
    // The same GetGUIDKey form that AssignFromEdit gives a new row, so a template added here is
    // found again on its next edit.
    const QString taskID = GetGUIDKey(task.FieldByName(QStringLiteral("TaskID"))->AsString());

    TInboxCirculateChange change(*this, [this] { DetachBeforePost(); }, [this] { AttachBeforePost(); });
    // An edited template is looked up by its own account and ignored if not held. It needs no new
    // hash entry, since its TaskID and bookmark stay the same.
    if (rule->EditFormState() == efsEdit) {
        if (!LocateTask(cloudAccount, taskID))
            return;
        FMemData->Edit();
        AssignFromEdit(*taskEdit, *rule);
        FMemData->Post();
    } else {
        if (cloudAccount != FLoadedCloudAccount)
            return;
        FMemData->Append();
        AssignFromEdit(*taskEdit, *rule);
        FMemData->Post();
        AddHash();
    }
}

void TDataMgrInboxCirculate::SyncDeleteInboxCirculate(bool cloudAccount, const QString& taskID)
{
    if (!FMemData->Active())
        return;
    TInboxCirculateChange change(*this, [this] { DetachBeforePost(); }, [this] { AttachBeforePost(); });
    // Locating moves the cursor onto the row that Delete then removes; for an unknown key neither
    // table nor map changes.
    if (LocateTask(cloudAccount, taskID)) {
        FMemData->Delete();
        RemoveHash(cloudAccount, taskID);
    }
}

void TDataMgrInboxCirculate::UpdateLastCirculateDate(bool cloudAccount, const QString& taskID,
                                                     const QDateTime& lastCirculateDate)
{
    // While a row is being edited or inserted the date is not taken over, because moving the
    // cursor to another row would disturb that edit.
    if (!FMemData->Active() || FMemData->State() != dsBrowse)
        return;
    TInboxCirculateChange change(*this, [this] { DetachBeforePost(); }, [this] { AttachBeforePost(); });
    // Declared after the change guard and therefore destroyed before it: the cursor is back on its
    // old row before notifications resume, so views do not see it jump.
    TCursorKeeper keeper(*FMemData);
    if (!LocateTask(cloudAccount, taskID))
        return;
    FMemData->Edit();
    // This is a date, not a time of day, so an invalid value or one at or before 1970-01-01
    // 00:00:00 empties the field.
    SetBufferDate(FMemData->FieldByName(QStringLiteral("LastCirculateDate")), lastCirculateDate, false);
    FMemData->Post();
}

TTaskCirculateRule TDataMgrInboxCirculate::CurrentRule() const
{
    // The lambdas read the current row in whatever state it is, posted or still in edit; the
    // assign methods rely on this to build the description before the Post.
    const auto i = [this](const char* name) { return FMemData->FieldByName(QLatin1String(name))->AsInteger(); };
    const auto b = [this](const char* name) { return FMemData->FieldByName(QLatin1String(name))->AsBoolean(); };
    const auto d = [this](const char* name) { return FMemData->FieldByName(QLatin1String(name))->AsDateTime(); };
    // The order fixes the index in WeekDays: 0 is Monday and 6 is Sunday. Reordering the names
    // would shift the rule's days without any error.
    static const char* const weekDays[] = {"Week_Monday", "Week_Tuesday", "Week_Wednesday", "Week_Thursday",
                                           "Week_Friday", "Week_Saturday", "Week_Sunday"};
    TTaskCirculateRule r;
    r.CirculateType = i("CirculateType");
    r.Day_DayInterval = i("Day_DayInterval");
    r.Week_WeekInterval = i("Week_WeekInterval");
    for (int k = 0; k < 7; ++k)
        r.WeekDays[k] = b(weekDays[k]);
    r.Month_MonthInterval = i("Month_MonthInterval");
    r.Month_MonthCirType = i("Month_MonthCirType");
    r.Month_Day = i("Month_Day");
    r.Month_DayLunar = b("Month_DayLunar");
    r.Month_WeekNum = i("Month_WeekNum");
    r.Month_WeekDay = i("Month_WeekDay");
    r.Year_MonthCirType = i("Year_MonthCirType");
    r.Year_Month = i("Year_Month");
    r.Year_Day = i("Year_Day");
    r.Year_MonthDayLunar = b("Year_MonthDayLunar");
    r.Year_WeekNum = i("Year_WeekNum");
    r.Year_WeekDay = i("Year_WeekDay");
    r.CirculateStartDate = d("CirculateStartDate");
    r.CirculateEndDate = d("CirculateEndDate");
    r.LastCirculateDate = d("LastCirculateDate");
    return r;
}
