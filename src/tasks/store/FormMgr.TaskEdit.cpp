/*
 * Holds one task's record in memory, fills it from defaults, a model's row or the account's
 * database, and writes it back in a transaction, with the change announced through the data centre
 * after the commit. Columns whose real value the source did not show are noted in FKept; WriteRow
 * reads them again from the stored row, so that a save does not overwrite them with fillers. Field
 * changes go between EditCache and PostCache, and SaveState with RestoreState undoes a failed
 * write. Deletions, restores and index lookups by key need no filled buffer.
 */
#include "tasks/store/FormMgr.TaskEdit.h"

#include "core/ClientDataChange.h"
#include "core/DataMgr.Center.h"
#include "tasks/store/DataMgr.ProjectCache.h"
#include "tasks/store/DataMgr.TaskBase.h"
#include "tasks/store/DataMgr.TaskDefaults.h"
#include "tasks/store/DataMgr.TaskRules.h"
#include "tasks/store/TaskEditForm.h"
#include "tasks/store/TaskTickRecord.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

using enum TaskRules::TColumn;
using enum TaskRules::TKind;
using TaskRules::Column;
using TaskRules::DateValue;
using TaskRules::KeepsTimeOfDay;
using TaskRules::SecondsOf;
using TaskRules::TColumnDef;
using TaskRules::TimeOfDaySecondsOf;

namespace {

// The columns a row of the recurring-template list does not carry.
bool TemplateLeavesOut(int column)
{
    return column == colRemindID || column == colConnectContactID || column == colPreRemindMinute;
}

// The buffer's value of a column given the source's value: texts, flags and
// numbers as the views read them, dates by the date rule (a template's
// times of day as they are), coded values as they are (the save checks
// them).
QVariant BufferValue(int column, const QVariant& value, int gtdType)
{
    const TColumnDef& def = Column(column);
    switch (def.Kind) {
    case kDate:
        // Both branches hand DateValue a number of seconds. Where the type and column keep a time
        // of day, the seconds come from TimeOfDaySecondsOf, so a template's time is not treated as
        // a full date.
        return DateValue(KeepsTimeOfDay(gtdType, column) ? TimeOfDaySecondsOf(value) : SecondsOf(value));
    case kCoded: {
        // Kept as given for the save to check, unless it does not even fit
        // the field: then it is no value, which the save checks alike.
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        // The range test comes before the value reaches an integer field. For example, 7 stays 7,
        // while 5000000000 is above INT32_MAX and becomes a null value instead of being cut down
        // to some other code.
        return ok && n >= INT32_MIN && n <= INT32_MAX ? QVariant(n) : QVariant();
    }
    case kAccount: return PlainValue(kBool, value);
    default: return PlainValue(def.Kind, value);
    }
}

// The value a column the source did not carry starts with.
QVariant EmptyValue(int column)
{
    switch (Column(column).Kind) {
    case kText:
    case kParent: return QString(QLatin1String(""));
    case kInt: return QVariant(qlonglong(0));
    case kBool: return false;
    // Dates, coded columns and the account flag start as null, not as zero, since zero could be
    // read as a real date or code.
    default: return {};
    }
}

QDateTime NowDateTime()
{
    return SecondsToDateTime(TSQLiteBase::GetNowSeconds());
}

int StatusOrDefault(const QVariant& value)
{
    // The validity check runs first, so the narrowing to int is applied to an accepted status and
    // anything else becomes the default.
    return TDataValidCheck::CheckStatusValid(value) ? int(value.toLongLong()) : TDataValidCheck::DefaultStatusValue();
}

TDataMgrCenter& Center()
{
    // Callers that write fetch the centre before they do so, which makes its absence an error
    // without a half-finished operation behind it. RestoreTaskEdit is different: it asks for the
    // centre when its announcement runs.
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("Task edit buffers need the data centre");
    return *center;
}

// A batch of the rows a tree operation left in the query, for the fan-out.
std::unique_ptr<TDataMgrTaskBase> BatchOf(TSQLiteTask& task, bool cloudAccount, const QString& exceptTaskID = {})
{
    // The rows are copied out of the task's query, so the call has to come before the same task
    // object loads something else. exceptTaskID leaves out a row that is announced separately.
    auto batch = std::make_unique<TDataMgrTaskBase>();
    batch->CreateMemData(false);
    batch->AppendSQLiteTask(task, exceptTaskID, cloudAccount, AccountRootID(cloudAccount));
    return batch;
}

} // namespace

TFormMgrTaskEdit::TFormMgrTaskEdit()
{
    CreateFields();
}

TFormMgrTaskEdit::~TFormMgrTaskEdit() = default;

const std::vector<int>& TFormMgrTaskEdit::BufferColumns()
{
    // Built once, on the first call. Its order is also the order in which the fields are created,
    // which SaveState and RestoreState depend on when they match values by position.
    static const std::vector<int> columns = [] {
        std::vector<int> list;
        for (int c = 0; c < ColumnCount; ++c) {
            if (Column(c).Stored)
                list.push_back(c);
        }
        // The account flag is added by hand after the stored columns. It tells which database the
        // row belongs to, and CloudAccount() reads it to choose that database.
        list.push_back(colCloudAccount);
        return list;
    }();
    return columns;
}

void TFormMgrTaskEdit::CreateFields()
{
    for (int c : BufferColumns())
        CreateField(QLatin1String(Column(c).Name), Column(c).Type);
    // The pointers are looked up once and used for the buffer's whole life, also after StartRecord
    // has called CreateMemData again. A change that recreates the field objects there would have
    // to refresh them.
    const auto field = [this](int c) { return FMemData->FieldByName(QLatin1String(Column(c).Name)); };
    FTaskID = field(colTaskID);
    FSubject = field(colSubject);
    FGTDType = field(colGTDType);
    FProjectType = field(colProjectType);
    FContext = field(colContext);
    FFlagging = field(colFlagging);
    FStatus = field(colStatus);
    FCompletedPercent = field(colCompletedPercent);
    FEstimatedTime = field(colEstimatedTime);
    FStartDT = field(colStartDT);
    FScheduleDT = field(colScheduleDT);
    FEndDT = field(colEndDT);
    FQuadrant = field(colQuadrant);
    FTag = field(colTag);
    FRemark = field(colRemark);
    FRemindCheck = field(colRemindCheck);
    FRemindDT = field(colRemindDT);
    FPreRemindMinute = field(colPreRemindMinute);
    FInMoney = field(colInMoney);
    FOutMoney = field(colOutMoney);
    FEnergy = field(colEnergy);
    FParentID = field(colParentID);
    FOrderIndex = field(colOrderIndex);
    FContactID = field(colContactID);
    FContactName = field(colContactName);
    FDeleteFlag = field(colDeleteFlag);
    FCreateDT = field(colCreateDT);
    FUpdateDT = field(colUpdateDT);
    FClientModify = field(colClientModify);
    FRemindID = field(colRemindID);
    FConnectContactID = field(colConnectContactID);
    FCloudAccount = field(colCloudAccount);
}

TMemField* TFormMgrTaskEdit::FieldOfColumn(int column) const
{
    return FMemData->FindField(QLatin1String(Column(column).Name));
}

bool TFormMgrTaskEdit::HasRecord() const
{
    // A row being appended counts as a record before it is posted, hence the test for dsInsert
    // beside the one for a current slot.
    return FMemData->Active() && (FMemData->CurrentSlot() != TMemData::NoSlot || FMemData->State() == dsInsert);
}

bool TFormMgrTaskEdit::CloudAccount() const
{
    return FCloudAccount->AsBoolean();
}

// Leaves the dataset in dsInsert, so the caller fills the fields and posts. The kept columns of
// the previous record are dropped here; a caller that still needs them has to copy them first.
void TFormMgrTaskEdit::StartRecord(TEditFormState editFormState)
{
    CreateMemData(false);
    FEditFormState = editFormState;
    FKept.clear();
    FLastSaveWritten = false;
    FMemData->Append();
}

// ---------------------------------------------------------------- new records

void TFormMgrTaskEdit::NewTaskEdit(bool cloudAccount, TGTDType gtdType, TProjectType projectType,
                                   const QString& parentID, int orderIndex)
{
    // The defaults are read before StartRecord, so an exception there leaves the buffer's current
    // record alone. The record is posted at the end, which is why the overloads that build on this
    // one call EditCache before they change a field.
    const TTaskTemplate defaults = NewTaskTemplate();
    const QDateTime now = NowDateTime();
    StartRecord(efsNew);
    FTaskID->SetAsString(GetGUIDKey());
    for (TMemField* text : {FSubject, FRemark, FContactID, FContactName, FRemindID, FConnectContactID})
        text->SetAsString(QString(QLatin1String("")));
    FGTDType->SetAsInteger(gtdType);
    FProjectType->SetAsInteger(projectType);
    FContext->SetAsString(defaults.Context);
    FStatus->SetAsInteger(defaults.Status);
    FCompletedPercent->SetAsInteger(defaults.CompletedPercent);
    FQuadrant->SetAsInteger(defaults.Quadrant);
    FTag->SetAsString(defaults.Tag);
    FEnergy->SetAsString(defaults.Energy);
    FFlagging->SetAsBoolean(false);
    FRemindCheck->SetAsBoolean(false);
    FEstimatedTime->SetAsInteger(-1);
    FPreRemindMinute->SetAsInteger(0);
    FParentID->SetAsString(parentID);
    FOrderIndex->SetAsInteger(orderIndex);
    FDeleteFlag->SetAsInteger(0);
    // One reading of the clock serves both stamps, so a new record has the same creation and
    // update time.
    FCreateDT->SetAsDateTime(now);
    FUpdateDT->SetAsDateTime(now);
    FClientModify->SetAsBoolean(true);
    FCloudAccount->SetAsBoolean(cloudAccount);
    FMemData->Post();
}

void TFormMgrTaskEdit::NewTaskEdit(bool cloudAccount, TGTDType gtdType, TProjectType projectType,
                                   const QString& parentID, int orderIndex, const QDateTime& startDT,
                                   const QDateTime& scheduleDT)
{
    NewTaskEdit(cloudAccount, gtdType, projectType, parentID, orderIndex);
    EditCache();
    // The dates go through the same conversion as dates from other sources, and the duration below
    // is worked out from what the fields then hold, not from the arguments.
    FStartDT->SetValue(DateValue(SecondsOf(startDT)));
    FScheduleDT->SetValue(DateValue(SecondsOf(scheduleDT)));
    TTaskEditValues dates;
    dates.StartDT = FStartDT->IsNull() ? QDateTime() : FStartDT->AsDateTime();
    dates.ScheduleDT = FScheduleDT->IsNull() ? QDateTime() : FScheduleDT->AsDateTime();
    // A duration of zero or less does not replace the -1 that the basic overload put into the
    // estimated time.
    if (const int minutes = TTaskEditForm::CalcDuration(dates); minutes > 0)
        FEstimatedTime->SetAsInteger(minutes);
    PostCache();
}

void TFormMgrTaskEdit::NewTaskEdit(bool cloudAccount, TGTDType gtdType, TProjectType projectType,
                                   const QString& parentID, int orderIndex, TQuadrant quadrant)
{
    // The basic overload has already set the template's quadrant and posted the record; the
    // caller's choice replaces it in a second edit.
    NewTaskEdit(cloudAccount, gtdType, projectType, parentID, orderIndex);
    EditCache();
    FQuadrant->SetAsInteger(quadrant);
    PostCache();
}

void TFormMgrTaskEdit::NewConnectListEdit(bool cloudAccount, const QString& parentID, int orderIndex,
                                          const QString& connectContactID)
{
    // The type and project type are fixed for this kind of record; the rest comes from the usual
    // defaults, and then the contact's key is added.
    NewTaskEdit(cloudAccount, gtdConnectList, pjtParallel, parentID, orderIndex);
    EditCache();
    FConnectContactID->SetAsString(connectContactID);
    PostCache();
}

// ---------------------------------------------------------------- filling

void TFormMgrTaskEdit::GetTaskEdit(const TDataMgrBase* value, TEditFormState editFormState)
{
    // A model without a current row is refused before the buffer is touched. A row still being
    // inserted has no slot yet and is accepted, by the same rule as HasRecord.
    if (!value || !value->MemData()->Active() ||
        (value->MemData()->CurrentSlot() == TMemData::NoSlot && value->MemData()->State() != dsInsert))
        throw std::invalid_argument("A task edit buffer is filled from a model without a current row");
    const auto* edit = dynamic_cast<const TFormMgrTaskEdit*>(value);
    // The source's class decides how its row is read. An edit buffer or a task model counts as a
    // task view row; any other model is taken as a template list, whose missing columns
    // TemplateLeavesOut names.
    const bool taskViewRow = edit || dynamic_cast<const TDataMgrTaskBase*>(value);
    // Copy first: the source may be this buffer.
    const TTaskRowValues row = TTaskRowValues::FromCurrent(*value->MemData());
    // Copied before the fill, because StartRecord clears FKept. A column the source buffer did not
    // really know stays unknown in this one, even though the source holds a filler for it, so the
    // two sets are united afterwards.
    const QSet<int> kept = edit ? edit->FKept : QSet<int>();
    GetTaskEdit(row, editFormState, taskViewRow);
    FKept.unite(kept);
}

void TFormMgrTaskEdit::GetTaskEdit(const TTaskRowValues& row, TEditFormState editFormState, bool taskViewRow)
{
    const bool folder = row.GTDType() == gtdFolder;
    StartRecord(editFormState);
    for (int c : BufferColumns()) {
        TMemField* field = FieldOfColumn(c);
        // A column is kept for one of three reasons: the row did not carry it, a template list
        // leaves it out, or the row is a folder's in a task view and the column is marked
        // FolderNeutral. In the third case the shown value is still copied below, but a save of an
        // existing row takes the stored one.
        const bool kept = !row.Has[size_t(c)] || (!taskViewRow && TemplateLeavesOut(c)) ||
                          (taskViewRow && folder && Column(c).FolderNeutral);
        // The key and the account flag are never kept: they say which row in which database is
        // meant, and WriteRow needs them before it can read any stored value.
        if (kept && c != colTaskID && c != colCloudAccount)
            FKept.insert(c);
        if (c == colTaskID)
            field->SetValue(GetGUIDKey(PlainValue(kText, row[c]).toString()));
        else if (!row.Has[size_t(c)] || (!taskViewRow && TemplateLeavesOut(c)))
            field->SetValue(EmptyValue(c));
        else
            field->SetValue(BufferValue(c, row[c], row.GTDType()));
    }
    FMemData->Post();
}

bool TFormMgrTaskEdit::GetTaskEdit(bool cloudAccount, const QString& taskID)
{
    TSQLiteTask task(&TaskDatabase(cloudAccount));
    // The row is loaded before StartRecord, so a task that is not found returns false and leaves
    // the buffer with the record it had.
    if (!task.LoadTask(taskID))
        return false;
    const TTaskRowValues row = TTaskRowValues::FromQuery(task, cloudAccount);
    StartRecord(efsEdit);
    for (int c : BufferColumns()) {
        TMemField* field = FieldOfColumn(c);
        switch (c) {
        case colGTDType:
            field->SetAsInteger(row.GTDType());
            break;
        case colProjectType:
            // Unlike the fill from a view's row, which passes odd codes on for the save to check,
            // a row read from the database has its invalid codes replaced with defaults at once.
            // An edit of such a row therefore starts from values the checks accept.
            field->SetAsInteger(TDataValidCheck::CheckProjectTypeValid(row[c])
                                    ? int(row[c].toLongLong())
                                    : TDataValidCheck::DefaultProjectTypeValue());
            break;
        case colStatus: field->SetAsInteger(StatusOrDefault(row[c])); break;
        case colCompletedPercent:
            field->SetAsInteger(TDataValidCheck::CheckCompletedPercentValid(row[c])
                                    ? int(row[c].toLongLong())
                                    : TDataValidCheck::DefaultCompletedPercentValue());
            break;
        case colQuadrant:
            field->SetAsInteger(TDataValidCheck::CheckQuadrantValid(row[c]) ? int(row[c].toLongLong())
                                                                          : TDataValidCheck::DefaultQuadrantValue());
            break;
        default: field->SetValue(row.Has[size_t(c)] ? BufferValue(c, row[c], row.GTDType()) : EmptyValue(c)); break;
        }
    }
    FMemData->Post();
    return true;
}

// Does nothing when the record is already in edit or insert state, so code that changes a field
// can call it without knowing who opened the record.
void TFormMgrTaskEdit::EditCache()
{
    if (FMemData->State() == dsBrowse)
        FMemData->Edit();
}

// The counterpart of EditCache: it posts an open edit or insert and does nothing in browse state.
// It also closes an edit that an earlier caller had opened.
void TFormMgrTaskEdit::PostCache()
{
    if (FMemData->State() == dsEdit || FMemData->State() == dsInsert)
        FMemData->Post();
}

// Coded columns and money are passed as raw values, so the code that saves them can still tell a
// null or an invalid code from a real one. UpdateDT and ClientModify are not part of the copy, so
// the comparison in WriteRow does not depend on them.
TTaskEditData TFormMgrTaskEdit::EditData() const
{
    TTaskEditData d;
    d.EditFormState = FEditFormState;
    d.TaskID = FTaskID->AsString();
    d.Filled = FFilled;
    d.Subject = FSubject->AsString();
    d.GTDType = FGTDType->Value();
    d.ProjectType = FProjectType->Value();
    d.Context = FContext->AsString();
    d.Flagging = FFlagging->AsBoolean();
    d.Status = FStatus->Value();
    d.CompletedPercent = FCompletedPercent->Value();
    d.EstimatedTime = FEstimatedTime->AsInteger();
    d.StartDT = FStartDT->Value().toDateTime();
    d.ScheduleDT = FScheduleDT->Value().toDateTime();
    d.EndDT = FEndDT->Value().toDateTime();
    d.Quadrant = FQuadrant->Value();
    d.Tag = FTag->AsString();
    d.Remark = FRemark->AsString();
    d.RemindCheck = FRemindCheck->AsBoolean();
    d.RemindDT = FRemindDT->Value().toDateTime();
    d.PreRemindMinute = FPreRemindMinute->AsInteger();
    d.InMoney = FInMoney->Value();
    d.OutMoney = FOutMoney->Value();
    d.Energy = FEnergy->AsString();
    d.ParentID = FParentID->AsString();
    d.OrderIndex = FOrderIndex->AsInteger();
    d.ContactID = FContactID->AsString();
    d.ContactName = FContactName->AsString();
    d.DeleteFlag = FDeleteFlag->AsInteger();
    d.CreateDT = FCreateDT->Value().toDateTime();
    d.RemindID = FRemindID->AsString();
    d.ConnectContactID = FConnectContactID->AsString();
    return d;
}

QStringList TFormMgrTaskEdit::KeptColumns() const
{
    QStringList names;
    // Walks the column list and not the set, because a QSet has no stable order and the names
    // should come out in the same order each time.
    for (int c : BufferColumns()) {
        if (FKept.contains(c))
            names << QLatin1String(Column(c).Name);
    }
    return names;
}

// Values are stored by field position, without names, so a saved state fits a buffer with the same
// field list. The dataset state is included so that RestoreState can reopen an edit that was under
// way.
TFormMgrTaskEdit::TSavedState TFormMgrTaskEdit::SaveState() const
{
    TSavedState state;
    state.State = FMemData->State();
    state.Kept = FKept;
    for (const TMemField* field : FMemData->Fields())
        state.Values.push_back(field->Value());
    return state;
}

void TFormMgrTaskEdit::RestoreState(const TSavedState& state)
{
    // Without a record there is no row to write into, and with another number of fields the
    // positions would no longer match, so in both cases nothing is changed.
    if (!HasRecord() || state.Values.size() != FMemData->Fields().size())
        return;
    // Cancel drops whatever the failed write left half edited. The saved values are then written
    // and posted as one edit, and the record is opened again if it was open when the state was
    // taken.
    FMemData->Cancel();
    FMemData->Edit();
    for (size_t i = 0; i < state.Values.size(); ++i)
        FMemData->Fields()[i]->SetValue(state.Values[i]);
    FMemData->Post();
    if (state.State == dsEdit || state.State == dsInsert)
        FMemData->Edit();
    FKept = state.Kept;
}

// ---------------------------------------------------------------- saving

void TFormMgrTaskEdit::MarkStored()
{
    // The save methods leave the form state alone, so after the first save of a new record this
    // call is what makes it an existing one. Until then WriteRow does not look for a stored row,
    // and DeleteTaskEdit on the buffer does nothing.
    if (HasRecord())
        FEditFormState = efsEdit;
}

// Expects the caller to have opened a transaction, since it reads the stored row and writes it
// back. Returns the status the task had before, which the caller compares with the new one, and
// tells through FLastSaveChanged whether anything was written.
int TFormMgrTaskEdit::WriteRow(TSQLiteTask& task)
{
    if (!HasRecord())
        throw std::logic_error("The task edit buffer holds no record to save");
    EditCache();
    FLastSaveChanged = true;
    // With a new record, or an existing one whose row is not found, this block is skipped: there
    // is nothing to take kept columns from, and the buffer is saved with the values it holds.
    if (FEditFormState == efsEdit && task.LoadTask(FTaskID->AsString())) {
        const TTaskRowValues stored = TTaskRowValues::FromQuery(task, CloudAccount());
        // Fills the columns the source did not show with what is stored now. This has to come
        // before the comparison below, or a filler would count as a change and be written over the
        // real value.
        for (int c : FKept) {
            if (stored.Has[size_t(c)])
                FieldOfColumn(c)->SetValue(BufferValue(c, stored[c], stored.GTDType()));
        }
        // A row that would be stored as it stands is left alone: no new
        // stamp, nothing for the next synchronisation to upload.
        if (TSQLiteTask::StoresAs(task.CurrentRow(), EditData())) {
            PostCache();
            FLastSaveChanged = false;
            // Returns the stored status although nothing was written, so that the caller sees no
            // change of status and starts no cascade.
            return StatusOrDefault(stored[colStatus]);
        }
    }
    // The stamps are set after the comparison has found a difference. ClientModify marks the row
    // as changed on this side.
    FUpdateDT->SetAsDateTime(NowDateTime());
    FClientModify->SetAsBoolean(true);
    PostCache();
    return task.SaveTaskEdit(EditData());
}

// Writes the buffer's row and nothing else: rows below are not completed or cancelled, and no view
// is told. The caller gets the earlier status and has to do both itself where they are needed.
void TFormMgrTaskEdit::SaveTaskEdit(int& prevStatus)
{
    TDMSQLite& db = TaskDatabase(CloudAccount());
    const TSavedState saved = SaveState();
    FLastSaveWritten = false;
    // No tick is saved here (what the write changes, the record's triggers
    // see).
    FTickWrite = {};
    try {
        TDMSQLiteTransaction transaction(db);
        TSQLiteTask task(&db);
        prevStatus = WriteRow(task);
        transaction.Commit();
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    FLastSaveWritten = true;
    // The buffer now agrees with the stored row, so no column counts as unknown any more. The sets
    // are cleared after the commit, which leaves them as they were when the write fails.
    FKept.clear();
    FFilled.clear();
}

// Saves the row together with what follows from it: the completion or cancellation of the rows
// below, the record of a tick, and the return of rows that a tick had carried down. All of this is
// one transaction. The views are told after it, so an exception from a view cannot undo the save.
void TFormMgrTaskEdit::SaveTaskEdit(const TDataMgrBase* ownerDataMgr)
{
    const bool cloudAccount = CloudAccount();
    TDMSQLite& db = TaskDatabase(cloudAccount);
    TDataMgrCenter& center = Center();
    const TSavedState saved = SaveState();
    FLastSaveWritten = false;
    std::unique_ptr<TDataMgrTaskBase> batch;
    // What the record of a tick of ✓ is told, once.
    const TTaskTickRecord::TWrite tick = std::exchange(FTickWrite, {});
    try {
        TDMSQLiteTransaction transaction(db);
        TSQLiteTask task(&db);
        const QString key = FTaskID->AsString();
        if (tick.Kind == TTaskTickRecord::TWrite::Tick)
            TTaskTickRecord::BeforeTick(db, key);
        // The untick gives back the rows below that its tick carried down,
        // before the row's own status no longer names them.
        const bool givingBack = tick.Kind == TTaskTickRecord::TWrite::Untick && tick.GivenBack;
        const QStringList givenBack = givingBack ? TTaskTickRecord::GiveBackCarried(db, key) : QStringList();
        const int prevStatus = WriteRow(task);
        // An untick can give rows back even if the row itself would be stored unchanged, so both
        // conditions have to hold before the method may leave early.
        if (!FLastSaveChanged && givenBack.isEmpty()) {
            // Nothing to cascade, nothing to announce.
            transaction.Commit();
            FLastSaveWritten = true;
            FKept.clear();
            FFilled.clear();
            return;
        }
        const int status = StatusOrDefault(FStatus->Value());
        // A tick's completion fills below what it fills on the row; a status
        // an untick gives back (a cancellation among them) carries nothing
        // down: the rows below get back what they held themselves.
        QStringList changed;
        // The cascade hangs on the change of status, not on the status. A row that goes from
        // tstCancel to tstCompleted completes the rows below it; one that was tstCompleted already
        // and gets a new subject leaves them alone.
        if (!givingBack && prevStatus != tstCompleted && status == tstCompleted)
            changed = tick.Kind == TTaskTickRecord::TWrite::Tick && TaskRules::TaskDateSet(tick.FilledAt)
                          ? task.CompletedTask(key, tick.FilledAt)
                          : task.CompletedTask(key);
        else if (!givingBack && prevStatus != tstCancel && status == tstCancel)
            changed = task.CancelTask(key);
        // Taken right away, while the query still holds the changed rows. The row itself is left
        // out, because the buffer announces it at the end.
        if (!changed.isEmpty())
            batch = BatchOf(task, cloudAccount, key);
        // A tick that changed nothing is not recorded. The rows below are listed just when this
        // save completed the row; after a cancellation the list is passed empty, although changed
        // may hold keys.
        if (tick.Kind == TTaskTickRecord::TWrite::Tick && FLastSaveChanged)
            TTaskTickRecord::Ticked(db, key, tick.Columns,
                                    prevStatus != tstCompleted && status == tstCompleted ? changed : QStringList());
        if (tick.Kind == TTaskTickRecord::TWrite::Untick)
            TTaskTickRecord::Ended(db, key);
        if (!givenBack.isEmpty()) {
            // The rows given back are loaded again after all writes, so the batch shows them as
            // they now stand. No cascade ran on this path, so there is no earlier batch to lose.
            task.LoadTask(givenBack);
            batch = BatchOf(task, cloudAccount, key);
        }
        transaction.Commit();
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    // Set before the announcements: when one of them throws, this flag lets the caller tell a
    // stored row with a failed view from a write that failed.
    FLastSaveWritten = true;
    FKept.clear();
    FFilled.clear();

    // The sub-tree first, so that every view has it when the row arrives.
    std::exception_ptr firstError;
    if (batch) {
        try {
            center.NotifySyncUpdateTaskBase(nullptr, batch.get());
        } catch (...) {
            // The error is held back so that the row itself is still announced. If both calls
            // fail, the first exception is the one rethrown.
            firstError = std::current_exception();
        }
    }
    try {
        center.NotifySyncUpdateTask(ownerDataMgr, this);
    } catch (...) {
        if (!firstError)
            firstError = std::current_exception();
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

// ---------------------------------------------------------------- deletion

void TFormMgrTaskEdit::DeleteTaskEdit(const TDataMgrBase* ownerDataMgr)
{
    // A record that is still new has no stored row to delete, so this does nothing for it. The
    // buffer keeps its record after the deletion.
    if (FEditFormState != efsEdit || !HasRecord())
        return;
    QStringList deleted;
    DeleteTaskEdit(CloudAccount(), FTaskID->AsString(), deleted, ownerDataMgr);
}

void TFormMgrTaskEdit::DeleteTaskEdit(bool cloudAccount, const QString& taskID, QStringList& deleteTaskIDs,
                                      const TDataMgrBase* ownerDataMgr)
{
    TSQLiteTask task(&TaskDatabase(cloudAccount));
    // Fetched before DeleteTask, so a missing centre throws while the row is still there.
    TDataMgrCenter& center = Center();
    task.DeleteTask(taskID, deleteTaskIDs);
    center.NotifySyncDeleteTask(ownerDataMgr, cloudAccount, taskID, deleteTaskIDs);
}

void TFormMgrTaskEdit::DeleteTaskEdits(bool cloudAccount, const QStringList& taskIDs,
                                       const TDataMgrBase* ownerDataMgr, const std::function<void()>& perRow)
{
    TDMSQLite& db = TaskDatabase(cloudAccount);
    TDataMgrCenter& center = Center();
    // One list for each requested task, at the same position, so that each announcement after the
    // commit names the rows that went with its own task.
    std::vector<QStringList> deleted(size_t(taskIDs.size()));
    {
        TDMSQLiteTransaction transaction(db);
        TSQLiteTask task(&db);
        for (qsizetype i = 0; i < taskIDs.size(); ++i) {
            // Called before each deletion and inside the transaction. If it throws, Commit is not
            // reached and no deletion is announced: with three tasks and an exception at the third
            // call, that covers the first two as well.
            if (perRow)
                perRow();
            task.DeleteTask(taskIDs[i], deleted[size_t(i)]);
        }
        transaction.Commit();
    }
    // The announcements wait until the block above has ended the transaction, so views that read
    // the database again do so after the commit.
    for (qsizetype i = 0; i < taskIDs.size(); ++i)
        center.NotifySyncDeleteTask(ownerDataMgr, cloudAccount, taskIDs[i], deleted[size_t(i)]);
}

void TFormMgrTaskEdit::RestoreTaskEdit(bool cloudAccount, const QString& taskID, TAnnouncement* later)
{
    TSQLiteTask task(&TaskDatabase(cloudAccount));
    // An empty result means that no row was restored, so there is nothing to announce.
    if (task.RestoreTask(taskID).isEmpty())
        return;
    // Shared and not unique, because the announcement below captures it: the rows then live as
    // long as the function object, also when that runs after this method has returned.
    std::shared_ptr<TDataMgrTaskBase> batch = BatchOf(task, cloudAccount);
    Announce(later, [batch] { Center().NotifySyncUpdateTaskBase(nullptr, batch.get()); });
}

void TFormMgrTaskEdit::PhysicsDeleteTaskEdit(bool cloudAccount, const QString& taskID)
{
    // Removes the rows without telling any view. DiscardTaskEdit is the variant that announces the
    // removal.
    TSQLiteTask(&TaskDatabase(cloudAccount)).PhysicsDeleteTask(taskID);
}

QStringList TFormMgrTaskEdit::DiscardTaskEdit(bool cloudAccount, const QString& taskID,
                                              const TDataMgrBase* ownerDataMgr)
{
    TSQLiteTask task(&TaskDatabase(cloudAccount));
    TDataMgrCenter& center = Center();
    QStringList removed = task.PhysicsDeleteTask(taskID);
    // The row first, as a deletion lists it.
    removed.removeIf([&taskID](const QString& key) { return SameKeyText(key, taskID); });
    removed.prepend(taskID);
    center.NotifySyncDeleteTask(ownerDataMgr, cloudAccount, taskID, removed);
    return removed;
}

void TFormMgrTaskEdit::DiscardTypedRow(const TTypedRowMade* made, bool cloudAccount, const QString& taskID,
                                       const TDataMgrBase* ownerDataMgr)
{
    // A row that a synchronisation may have read may be on the server: it
    // goes as a removal, which the next synchronisation sends.
    const bool known = made && made->CloudAccount == cloudAccount && SameKeyText(made->TaskID, taskID) &&
                       (!cloudAccount || UploadsBegun() == made->UploadsBegun);
    TSQLiteTask task(&TaskDatabase(cloudAccount));
    TStoredTaskRows removed;
    // TakeBackNewRow can still refuse after the first test, and then the ordinary discard takes
    // over. Its use of made is reached just when known is true.
    if (!known || !task.TakeBackNewRow(taskID, made->Before, made->After, removed)) {
        DiscardTaskEdit(cloudAccount, taskID, ownerDataMgr);
        return;
    }
    std::unique_ptr<TDataMgrTaskBase> batch;
    // Before lists the sibling rows to put back. They are copied from the query here, ahead of
    // StampTakenBack, which works through the same task object.
    if (!made->Before.Rows.empty())
        batch = BatchOf(task, cloudAccount);
    // The counter is compared a second time, because an upload may have started between the first
    // test and the removal. In that case the removed row and the siblings put back are handed on
    // to be stamped.
    if (cloudAccount && UploadsBegun() != made->UploadsBegun) {
        // A synchronisation began while the row went: it may have read it.
        QStringList putBack;
        for (const TStoredTaskRows::TRow& row : made->Before.Rows)
            putBack << row.TaskID;
        task.StampTakenBack(removed, putBack);
    }
    TDataMgrCenter& center = Center();
    // The views lose the typed row first and then receive the siblings with the indexes they had
    // before it.
    center.NotifySyncDeleteTask(ownerDataMgr, cloudAccount, taskID, {taskID});
    if (batch)
        center.NotifySyncUpdateTaskBase(nullptr, batch.get());
}

// ---------------------------------------------------------------- order

void TFormMgrTaskEdit::ExchageOrderIndex(TFormMgrTaskEdit& taskEdit1, TFormMgrTaskEdit& taskEdit2,
                                         const TDataMgrBase* ownerDataMgr)
{
    if (!taskEdit1.HasRecord() || !taskEdit2.HasRecord())
        throw std::logic_error("Exchanging order indexes needs two task edit buffers with records");
    // The account comes from the first buffer and both rows are looked up in its database, so the
    // two buffers have to belong to the same account.
    const bool cloudAccount = taskEdit1.CloudAccount();
    TSQLiteTask task(&TaskDatabase(cloudAccount));
    TDataMgrCenter& center = Center();
    // An empty result means that no index was exchanged; both buffers then stay as they are and no
    // view is told.
    if (task.ExchageOrderIndex(taskEdit1.FTaskID->AsString(), taskEdit2.FTaskID->AsString()).isEmpty())
        return;
    // Each buffer takes its row's index as now stored.
    TSQLiteQuery& query = task.Query();
    for (query.First(); !query.Eof(); query.Next()) {
        const QString key = task.FTaskID->AsString();
        // The rows may come in either order, so each is matched to the buffers by key. The index
        // is taken from the query and not swapped between the buffers, whose own values may be out
        // of date.
        for (TFormMgrTaskEdit* edit : {&taskEdit1, &taskEdit2}) {
            if (edit->FTaskID->AsString() == key) {
                edit->EditCache();
                edit->FOrderIndex->SetAsInteger(task.FOrderIndex->AsInteger());
                edit->PostCache();
            }
        }
    }
    center.NotifySyncUpdateOrderIndex(ownerDataMgr, &taskEdit1, &taskEdit2);
}

// Shifts the siblings without an announcement and without opening a transaction here. The caller
// receives the shifted rows in effectTaskList and has to tell the views.
QStringList TFormMgrTaskEdit::IncOrderIndex(bool cloudAccount, const QString& parentID, int orderIndex, int count,
                                            TDragTaskList& effectTaskList)
{
    return TSQLiteTask(&TaskDatabase(cloudAccount)).IncOrderIndex(parentID, orderIndex, count, effectTaskList);
}

// The drag code uses this result directly as the index of the first row it adds below parentID,
// without adding one.
int TFormMgrTaskEdit::GetMaxOrderIndex(bool cloudAccount, const QString& parentID)
{
    return TSQLiteTask(&TaskDatabase(cloudAccount)).GetMaxOrderIndex(parentID);
}

// Asks the cheapest source first: the loaded models, then the project cache, and the database
// last. Account roots and tasks found nowhere give an empty subject.
QString TFormMgrTaskEdit::GetSubject(bool cloudAccount, const QString& taskID)
{
    if (IsAccountRootID(taskID))
        return {};
    TDataMgrCenter& center = Center();
    // The order of the slots decides which model answers when several hold the task. A model that
    // is missing or not active is passed over.
    for (TDataMgrSlot slot : {dmFolderProject, dmNextAction, dmProjectWBS, dmInbox}) {
        const auto* model = center.DataMgr<TDataMgrTaskBase>(slot);
        QString subject;
        if (model && model->MemData()->Active() && model->GetSubject(cloudAccount, taskID, subject))
            return subject;
    }
    // The project cache holds the subjects of folders, projects and
    // meetings as the fan-out keeps them (read again after a restore or a
    // synchronisation); any other task's comes from its row.
    if (const auto* cache = center.DataMgr<TDataMgrProjectCache>(dmProjectCache)) {
        TTaskCacheEntry entry;
        // An entry of a type outside the folder and project set is not used, and the search goes
        // on to the stored row.
        if (cache->GetTask(cloudAccount, taskID, entry) && InGTDTypeSet(GTDTypesFolderProject, entry.GTDType))
            return entry.Subject;
    }
    TSQLiteTask task(&TaskDatabase(cloudAccount));
    return task.LoadTask(taskID) ? task.FSubject->AsString() : QString();
}
