/*
 * Keeps a list of tasks in a memory table, in step with the databases and with changes announced
 * elsewhere. Bulk loads write statement rows straight into the table, while announced rows travel
 * as TTaskRowValues copies into FillRow. Changes from outside go through React, which applies them
 * at once with the cursor restored, or defers them while the table is being edited or is inside a
 * hook. When FScope is set, the database is asked which rows belong; otherwise the kind and the
 * delete flag decide. An edit in the view itself passes DoBeforePost, which leaves FFilled and
 * FTickWrite behind for WriteThrough to save.
 */
#include "tasks/store/DataMgr.TaskBase.h"

#include "core/DataMgr.Center.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"
#include "platform/Clock.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/store/SQLite.Task.h"
#include "tasks/store/TaskTableWalk.h"
#include "tasks/store/TaskTickRecord.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

using enum TaskRules::TColumn;
using enum TaskRules::TKind;
using enum TaskRules::TProjectSubjectColumn;
using TaskRules::Column;
using TaskRules::DateValue;
using TaskRules::RegisterFunctions;
using TaskRules::SecondsOf;
using TaskRules::StoredColumnsStatement;
using TaskRules::TaskDateSet;
using TaskRules::TColumnDef;
using TaskRules::TodayDay;
using TaskRules::TRuleInput;
using TaskRules::TRuleOutput;
using TaskRules::TStoredRowWriter;

namespace {

// A value for a field: integers beyond a 32-bit field's range are no value
// (as a streamed load reads them), never an error in the middle of a fill.
void WriteField(TMemField* field, const QVariant& value)
{
    // For a 32-bit field 2147483647 is stored and 3000000000 clears the field. A value that does
    // not convert to a number leaves ok false and goes on to SetValue.
    if (field->DataType() == ftInteger && value.isValid() && !value.isNull()) {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (ok && (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())) {
            field->Clear();
            return;
        }
    }
    field->SetValue(value);
}

int CheckedKind(const QVariant& value)
{
    // An unknown kind counts as a plain task. The check sees the full value before it is narrowed
    // to int, so a huge number cannot wrap round into a valid kind.
    return TDataValidCheck::CheckGTDTypeValid(value) ? int(value.toLongLong()) : gtdTask;
}

// The key lists of the scope tests (see TSQLiteKeyList): one for the keys
// asked about, one for the roots of the sub-trees followed.
const QString ScopeKeyList = QStringLiteral("TaskScopeKeys");
const QString ScopeRootList = QStringLiteral("TaskScopeRoots");

// The task models alive, for the project-subject refresh (main thread
// only, like the models).
std::vector<TDataMgrTaskBase*>& LiveTaskModels()
{
    // Created on first use, so it exists before the first model registers. Callers that may create
    // or free models while walking the list take a copy first.
    static std::vector<TDataMgrTaskBase*> models;
    return models;
}

} // namespace

// ---------------------------------------------------------------- row values

int TTaskRowValues::GTDType() const
{
    return CheckedKind(Values[colGTDType]);
}

int TTaskRowValues::DeleteFlag() const
{
    return int(PlainValue(kInt, Values[colDeleteFlag]).toLongLong());
}

TRuleInput TTaskRowValues::RuleInput() const
{
    TRuleInput in;
    in.GTDType = Values[colGTDType];
    in.ProjectType = Values[colProjectType];
    in.Status = Values[colStatus];
    in.CompletedPercent = Values[colCompletedPercent];
    in.Quadrant = Values[colQuadrant];
    in.StartDT = SecondsOf(Values[colStartDT]);
    in.ScheduleDT = SecondsOf(Values[colScheduleDT]);
    in.EndDT = SecondsOf(Values[colEndDT]);
    in.RemindDT = SecondsOf(Values[colRemindDT]);
    in.CreateDT = SecondsOf(Values[colCreateDT]);
    in.UpdateDT = SecondsOf(Values[colUpdateDT]);
    return in;
}

// A column the dataset has no field for is not set in the result. FillRow sees this by Has and
// leaves its own field alone instead of blanking it.
TTaskRowValues TTaskRowValues::FromCurrent(const TMemData& data)
{
    TTaskRowValues row;
    for (int c = 0; c < ColumnCount; ++c) {
        if (const TMemField* field = data.FindField(QLatin1String(Column(c).Name)))
            row.Set(c, field->Value());
    }
    return row;
}

// Looks the field names up once for a whole dataset, with -1 for a missing column. The map fits
// only the dataset it was made from, or one with the same field order.
TTaskRowValues::TFieldMap TTaskRowValues::FieldMap(const TMemData& data)
{
    TFieldMap map;
    for (int c = 0; c < ColumnCount; ++c) {
        const TMemField* field = data.FindField(QLatin1String(Column(c).Name));
        map[size_t(c)] = field ? field->Index() : -1;
    }
    return map;
}

// Reads by slot, so the cursor of the dataset stays where it is and rows can be copied while a
// view is showing it.
TTaskRowValues TTaskRowValues::FromSlot(const TMemData& data, int slot, const TFieldMap& map)
{
    TTaskRowValues row;
    for (int c = 0; c < ColumnCount; ++c) {
        if (map[size_t(c)] >= 0)
            row.Set(c, data.SlotValue(slot, map[size_t(c)]));
    }
    return row;
}

TTaskRowValues TTaskRowValues::FromSlot(const TMemData& data, int slot)
{
    return FromSlot(data, slot, FieldMap(data));
}

// Copies the query's current record. View-only columns are not in the query and stay unset, for
// FillRow to work out; the account is no stored column either, so the caller has to name it.
TTaskRowValues TTaskRowValues::FromQuery(TSQLiteTask& task, bool cloudAccount)
{
    TTaskRowValues row;
    for (int c = 0; c < ColumnCount; ++c) {
        if (!Column(c).Stored)
            continue;
        if (const TSQLiteFieldPtr field = task.Query().FindField(QLatin1String(Column(c).Name)))
            row.Set(c, field->Value());
    }
    row.Set(colCloudAccount, cloudAccount);
    return row;
}

// Turns an announced edit buffer into a copy that outlives it, which a deferred reaction needs.
// EditFormState is carried along because UpdateFrom appends an unheld row only when it is new.
// Another kind of buffer, or an empty one, is an error of the announcer and throws.
TTaskRowValues TTaskRowValues::FromTaskEdit(const TDataMgrBase* taskEdit)
{
    const auto* edit = dynamic_cast<const TFormMgrTaskEdit*>(taskEdit);
    if (!edit)
        throw std::invalid_argument("A task change was announced without a task edit buffer");
    if (!edit->HasRecord())
        throw std::invalid_argument("The announced task edit buffer holds no record");
    TTaskRowValues row = FromCurrent(*edit->MemData());
    row.EditFormState = edit->EditFormState();
    return row;
}

// ---------------------------------------------------------------- helpers

TDMSQLite& TaskDatabase(bool cloudAccount)
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("The task views need the data centre");
    return *center->GetDMSQLite(cloudAccount);
}

// ---------------------------------------------------------------- the model

TDataMgrTaskBase::TDataMgrTaskBase()
{
    // Fields exist from the start so that views can bind before the first
    // load opens the dataset.
    CreateFields();
    // The order must match GetHashKey, which puts the account before the task key; SlotOfTask and
    // LocateTask look rows up by that joined text.
    FMemData->SetKeyFields({QStringLiteral("CloudAccount"), QStringLiteral("TaskID")});
    // The hook is installed once and asks on each post whether it is switched on, because loads
    // switch it off: their rows are stored values and must not be filled or ticked again.
    FMemData->AddHook(TMemDataEvent::BeforePost, [this](TMemData&) {
        if (BeforePostAttached())
            DoBeforePost();
    });
    LiveTaskModels().push_back(this);
}

// Clearing the shared flag comes first: a call queued by Defer holds its own reference to it and
// then returns without touching this model. Leaving the list keeps the refreshes that walk all
// models from reaching it.
TDataMgrTaskBase::~TDataMgrTaskBase()
{
    *FAlive = false;
    auto& models = LiveTaskModels();
    models.erase(std::remove(models.begin(), models.end(), this), models.end());
}

void TDataMgrTaskBase::CreateFields()
{
    for (int c = 0; c < ColumnCount; ++c)
        FFields[size_t(c)] = CreateField(QLatin1String(Column(c).Name), Column(c).Type);
    // The names must stand in the order of the columns. The assertion below checks only how many
    // there are, so two swapped entries would compile and bind each member to the other's field.
    TMemField** named[] = {&FTaskID, &FSubject, &FGTDType, &FProjectType, &FContext, &FFlagging, &FStatus,
                           &FCompleted, &FCompletedPercent, &FEstimatedTime, &FStartDT, &FScheduleDT, &FEndDT,
                           &FQuadrant, &FTag, &FRemark, &FRemindCheck, &FRemindDT, &FPreRemindMinute, &FInMoney,
                           &FOutMoney, &FEnergy, &FParentID, &FOrderIndex, &FContactID, &FContactName,
                           &FDeleteFlag, &FCreateDT, &FUpdateDT, &FClientModify, &FRemindID, &FConnectContactID,
                           &FCloudAccount, &FImageIndex, &FDeline, &FEventType, &FOptions, &FCalendarStartDT,
                           &FCalendarFinishDT, &FProjectSubject};
    static_assert(std::size(named) == ColumnCount);
    for (int c = 0; c < ColumnCount; ++c)
        *named[c] = FFields[size_t(c)];
}

QString TDataMgrTaskBase::GetHashKey(bool cloudAccount, const QString& taskID)
{
    // Task abc is "1-abc" in the cloud account and "0-abc" in the local one, so the same key held
    // from both accounts stays two rows.
    return (cloudAccount ? QStringLiteral("1-") : QStringLiteral("0-")) + taskID;
}

// Finds a row without moving the cursor, unlike LocateTask. A closed dataset answers NoSlot, the
// same as an unknown key, so callers need only one test.
int TDataMgrTaskBase::SlotOfTask(bool cloudAccount, const QString& taskID) const
{
    if (!FMemData->Active())
        return TMemData::NoSlot;
    return FMemData->SlotOfKey(GetHashKey(cloudAccount, taskID));
}

TBookmark TDataMgrTaskBase::BookmarkOfTask(bool cloudAccount, const QString& taskID) const
{
    const int slot = SlotOfTask(cloudAccount, taskID);
    return slot == TMemData::NoSlot ? TBookmark() : FMemData->SlotBookmark(slot);
}

bool TDataMgrTaskBase::LocateTask(bool cloudAccount, const QString& taskID)
{
    if (!FMemData->Active())
        return false;
    return FMemData->LocateKey(GetHashKey(cloudAccount, taskID));
}

QString TDataMgrTaskBase::GetProjectSubjectFor(bool cloudAccount, const QString& parentID) const
{
    return ProjectSubjectOf(cloudAccount, parentID);
}

QString TDataMgrTaskBase::ProjectSubjectOf(bool cloudAccount, const QString& parentID) const
{
    const IProjectSubjectSource* source = ProjectSubjectSource();
    return source ? source->GetProjectSubject(cloudAccount, parentID) : QString();
}

// Null without a data centre or a project cache; ProjectSubjectOf then answers a null text.
const IProjectSubjectSource* TDataMgrTaskBase::ProjectSubjectSource()
{
    TDataMgrCenter* center = DataMgrCenter();
    return center ? dynamic_cast<const IProjectSubjectSource*>(center->DataMgr(dmProjectCache)) : nullptr;
}

// ---------------------------------------------------------------- project subjects

void TDataMgrTaskBase::RefreshProjectSubjectModels(
    const std::function<std::vector<int>(const TDataMgrTaskBase& model)>& slotsOf)
{
    // A model freed by another's refresh is not reached.
    const std::vector<TDataMgrTaskBase*> models = LiveTaskModels();
    // Holds the first failure until the loop is done, so one broken model does not leave the later
    // ones with old subjects.
    std::exception_ptr first;
    for (TDataMgrTaskBase* model : models) {
        const auto& live = LiveTaskModels();
        // The pointer is only compared with the list here, not followed, since the model may have
        // been freed earlier in this loop.
        if (std::find(live.begin(), live.end(), model) == live.end())
            continue;
        if (!model->FHashProjectSubject || !model->FProjectSubject || !model->FMemData->Active())
            continue;
        try {
            model->RefreshProjectSubjectSlots(slotsOf(*model));
        } catch (...) {
            // Every model follows; the first failure is raised afterwards.
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void TDataMgrTaskBase::RefreshProjectSubjects(bool cloudAccount, const QStringList& taskIDs)
{
    if (taskIDs.isEmpty())
        return;
    RefreshProjectSubjectModels([&](const TDataMgrTaskBase& model) {
        std::vector<int> heldSlots;
        const TMemData& data = *model.FMemData;
        // With 500 keys and 200 rows, this visits 200 rows instead of making 500 look-ups. It may
        // include rows nobody asked about, even of the other account, but
        // RefreshProjectSubjectSlots writes only where the text differs.
        if (taskIDs.size() >= data.RecordCount()) {
            // Cheaper to look at every row than to look every key up.
            for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot))
                heldSlots.push_back(slot);
        } else {
            for (const QString& key : taskIDs) {
                const int slot = model.SlotOfTask(cloudAccount, key);
                if (slot != TMemData::NoSlot)
                    heldSlots.push_back(slot);
            }
        }
        return heldSlots;
    });
}

void TDataMgrTaskBase::RefreshAllProjectSubjects()
{
    RefreshProjectSubjectModels([](const TDataMgrTaskBase& model) {
        std::vector<int> heldSlots;
        const TMemData& data = *model.FMemData;
        for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot))
            heldSlots.push_back(slot);
        return heldSlots;
    });
}

void TDataMgrTaskBase::RefreshProjectSubjectSlots(const std::vector<int>& heldSlots)
{
    if (heldSlots.empty())
        return;
    // Slots are stable and never reused while the dataset stays open; a
    // deferred refresh finds the rows gone since then by their bookmarks.
    std::vector<TBookmark> rows;
    // Bookmarks are taken now, because React may run the body later, when some of these rows are
    // gone.
    rows.reserve(heldSlots.size());
    for (int slot : heldSlots)
        rows.push_back(FMemData->SlotBookmark(slot));
    React([this, rows = std::move(rows)] {
        const int account = FCloudAccount->Index();
        const int parent = FParentID->Index();
        const int subject = FProjectSubject->Index();
        for (const TBookmark& row : rows) {
            const int slot = FMemData->SlotOfBookmark(row);
            if (slot == TMemData::NoSlot)
                continue;
            // Typed reads of the stored cells (a NULL cell holds 0 and the
            // null text): no values are built for the rows that stay.
            const QString wanted =
                ProjectSubjectOf(FMemData->SlotInt64(slot, account) != 0, FMemData->SlotText(slot, parent));
            // An unchanged row is not edited, so it raises no post. Qt compares a null and an
            // empty text as equal, so a project without a subject does not cause one either.
            if (FMemData->SlotText(slot, subject) == wanted)
                continue;
            FMemData->GotoBookmark(row);
            FMemData->Edit();
            WriteField(FProjectSubject, wanted);
            PostOrCancel();
        }
    });
}

// ---------------------------------------------------------------- filling

void TDataMgrTaskBase::FillRow(const TTaskRowValues& source, const QString& accountRoot)
{
    // Fills the row being appended or edited; the caller opens and posts it. Apply settles the
    // columns that depend on each other, the loop copies the plain ones, and the settled values
    // are written after it. A non-empty accountRoot replaces a blank parent; without one,
    // ShownParent decides.
    const TRuleOutput r = Apply(source.RuleInput(), TodayDay());

    const auto write = [this](int column, const QVariant& value) {
        if (TMemField* field = FFields[size_t(column)])
            WriteField(field, value);
    };
    for (int c = 0; c < ColumnCount; ++c) {
        const TColumnDef& def = Column(c);
        TMemField* field = FFields[size_t(c)];
        if (!field)
            continue;
        switch (def.Kind) {
        case kText:
        case kInt:
        case kBool:
        case kFloat:
            // A folder gets the neutral value in columns that mean nothing for it, whatever its
            // record holds.
            if (r.Folder && def.FolderNeutral)
                write(c, NeutralValue(def.Kind));
            else if (c == colTaskID) {
                // The key is written only into a row that has none, so refilling a held row does
                // not rewrite the key it is found by.
                if (field->AsString().isEmpty())
                    write(c, PlainValue(kText, source[c]));
            } else if (source.Has[size_t(c)])
                write(c, PlainValue(def.Kind, source[c]));
            break;
        case kParent: {
            QString parent = PlainValue(kText, source[c]).toString();
            // Two ways of treating a blank parent: callers passing a root get that root, the
            // others get the form this model shows. Both must end in the value PlaceRows compares
            // later, or an unmoved row looks moved.
            if (!accountRoot.isEmpty()) {
                if (IsBlankStr(parent))
                    parent = accountRoot;
            } else {
                parent = ShownParent(source.CloudAccount(), parent);
            }
            write(c, parent);
            break;
        }
        case kAccount: write(c, PlainValue(kBool, source[c])); break;
        default: break;
        }
    }
    write(colGTDType, r.GTDType);
    write(colProjectType, r.ProjectType);
    write(colStatus, r.Status);
    write(colCompleted, r.Completed);
    write(colCompletedPercent, r.CompletedPercent);
    write(colQuadrant, r.Quadrant);
    write(colStartDT, DateValue(r.StartDT));
    write(colScheduleDT, DateValue(r.ScheduleDT));
    write(colEndDT, DateValue(r.EndDT));
    write(colRemindDT, DateValue(r.RemindDT));
    write(colCreateDT, DateValue(r.CreateDT));
    write(colUpdateDT, DateValue(r.UpdateDT));
    write(colImageIndex, r.ImageIndex);
    write(colDeline, r.Deline);
    write(colEventType, r.EventType);
    write(colOptions, r.Options);
    write(colCalendarStartDT, DateValue(r.CalendarStartDT));
    write(colCalendarFinishDT, DateValue(r.CalendarFinishDT));
    // Has to stay last: it reads the account and parent from the fields the loop has just written.
    if (FHashProjectSubject && FProjectSubject)
        write(colProjectSubject, ProjectSubjectOf(FCloudAccount->AsBoolean(), FParentID->AsString()));
}

// Works the view columns out again from the fields as they now stand. Unlike FillRow it does not
// run Apply, so kind, status and dates are taken as they are. The row must be in edit or append
// state, and the caller posts it.
void TDataMgrTaskBase::ComputeDerived()
{
    TRuleOutput r;
    r.GTDType = FGTDType->AsInteger();
    r.ProjectType = FProjectType->AsInteger();
    r.Status = FStatus->AsInteger();
    r.StartDT = SecondsOf(FStartDT->Value());
    r.ScheduleDT = SecondsOf(FScheduleDT->Value());
    r.EndDT = SecondsOf(FEndDT->Value());
    Derive(r, TodayDay());
    WriteField(FImageIndex, r.ImageIndex);
    WriteField(FDeline, r.Deline);
    WriteField(FEventType, r.EventType);
    WriteField(FOptions, r.Options);
    WriteField(FCalendarStartDT, DateValue(r.CalendarStartDT));
    WriteField(FCalendarFinishDT, DateValue(r.CalendarFinishDT));
    if (FHashProjectSubject)
        WriteField(FProjectSubject, ProjectSubjectOf(FCloudAccount->AsBoolean(), FParentID->AsString()));
}

// A failed post must not leave the row open: React defers everything while the table is not in
// browse state.
void TDataMgrTaskBase::PostOrCancel()
{
    try {
        FMemData->Post();
    } catch (...) {
        FMemData->Cancel();
        throw;
    }
}

void TDataMgrTaskBase::AppendSQLiteTask(TSQLiteTask& task, const QString& accountID, bool cloudAccount)
{
    AppendSQLiteTask(task, QString(), cloudAccount, accountID);
}

void TDataMgrTaskBase::AppendSQLiteTask(TSQLiteTask& task, const QString& exceptTaskID, bool cloudAccount,
                                        const QString& accountID)
{
    if (!FMemData->Active())
        CreateMemData(false);
    TSQLiteQuery& query = task.Query();
    if (!query.Active())
        return;
    TDetachScope detach(*this);
    // Walks the whole query and rewinds it at the end, so the caller can read the same rows again.
    // A row with the excepted key is skipped, compared with SameKeyText.
    for (query.First(); !query.Eof(); query.Next()) {
        const TTaskRowValues row = TTaskRowValues::FromQuery(task, cloudAccount);
        if (!exceptTaskID.isEmpty() && SameKeyText(row.TaskID(), exceptTaskID))
            continue;
        FMemData->Append();
        FillRow(row, accountID);
        PostOrCancel();
    }
    query.First();
}

int TDataMgrTaskBase::AppendTaskStatement(bool cloudAccount, const QString& fromClause, const QVariantMap& params,
                                          const QString& alias)
{
    TDMSQLite& db = TaskDatabase(cloudAccount);
    // Each loaded row is stamped with the account of its database, so a mismatch would file tasks
    // under the wrong account and give them the wrong key.
    if (db.CloudAccount() != cloudAccount)
        throw std::logic_error("The task database of the account says it belongs to the other account");
    return AppendTaskStatement(db, fromClause, params, alias);
}

int TDataMgrTaskBase::AppendTaskStatement(TDMSQLite& db, const QString& fromClause, const QVariantMap& params,
                                          const QString& alias)
{
    if (!FMemData->Active())
        CreateMemData(false);
    // SQLite resolves function names when a statement is prepared, so the functions have to be
    // registered on this connection before Prepare.
    RegisterFunctions(db);
    const bool cloudAccount = db.CloudAccount();
    // The statement reads the stored columns; the view columns are made
    // in memory as the rows are read. Every row gets the empty project
    // text, as the row-by-row fill writes it without a project cache; with
    // one, the loaded rows then take the cache's text itself (shared, not
    // copied once per row).
    Platform::TSqlStatement statement = db.Prepare(StoredColumnsStatement(alias, fromClause));
    statement.BindAll(params);
    TStoredRowWriter writer(db, *FMemData, cloudAccount, LoadRoot(cloudAccount), TodayDay(),
                            FHashProjectSubject && FProjectSubject ? pscEmpty : pscNull);
    TDetachScope detach(*this);
    // The number of rows already there marks where the loaded ones begin, which
    // SetLoadedProjectSubjects relies on.
    const int before = FMemData->RecordCount();
    const int loaded = FMemData->LoadFromStatement(
        statement, [&writer](Platform::TSqlStatement& st, TMemData::TLoadRow& row) { writer.Write(st, row); });
    if (loaded > 0)
        SetLoadedProjectSubjects(cloudAccount, before);
    return loaded;
}

int TDataMgrTaskBase::AppendSelect(bool cloudAccount, const TTaskSelect& select)
{
    // Only the copy is narrowed. The caller's select, which may also be the stored scope, keeps
    // its full condition for later membership questions.
    TTaskSelect narrowed = select;
    TaskTableWalk::Narrow(TaskDatabase(cloudAccount), narrowed);
    return AppendTaskStatement(cloudAccount, narrowed.Where(), narrowed.Params());
}

QString TDataMgrTaskBase::LoadRoot(bool cloudAccount) const
{
    return FBlankParentIsRoot ? AccountRootID(cloudAccount) : QString();
}

// Gives the cache's text to the rows from position before on: with 40 rows held and 3 loaded,
// positions 40, 41 and 42. This needs the new rows to stand at the end, so it must run before the
// table is sorted.
void TDataMgrTaskBase::SetLoadedProjectSubjects(bool cloudAccount, int before)
{
    const IProjectSubjectSource* source =
        FHashProjectSubject && FProjectSubject ? ProjectSubjectSource() : nullptr;
    if (!source)
        return;
    static const QString empty = QStringLiteral("");
    std::vector<int> rows;
    FMemData->CollectSlots(rows);
    const int parent = FParentID->Index();
    const int subject = FProjectSubject->Index();
    for (size_t i = size_t(before); i < rows.size(); ++i) {
        const int slot = rows[i];
        const QString found = source->GetProjectSubject(
            cloudAccount, FMemData->SlotIsNull(slot, parent) ? QString() : FMemData->SlotText(slot, parent));
        // A missing subject becomes the empty text rather than NULL, matching what the load wrote,
        // and the one static string is used for it.
        FMemData->SetLoadedText(slot, subject, found.isNull() ? empty : found);
    }
}

// Replaces the content with the rows of the selects, one account each, and makes the same selects
// the scope for later changes. The before-post hook is off for the load and is switched on again
// on both ways out.
void TDataMgrTaskBase::LoadSelects(const std::vector<std::pair<bool, TTaskSelect>>& selects)
{
    SetScope(selects);
    SetBeforePostAttached(false);
    {
        TDetachScope detach(*this);
        CreateMemData(false);
        try {
            for (const auto& [cloudAccount, select] : selects)
                AppendSelect(cloudAccount, select);
            // The first select's sort serves the whole list. The sort by account follows it, so
            // the order within an account holds only if rows of equal account keep their places.
            if (!selects.empty() && !selects.front().second.SortField().isEmpty())
                FMemData->SortOn(selects.front().second.SortField(), selects.front().second.SortAscending());
            // The selects' accounts in turn: cloud first sorts descending.
            if (selects.size() > 1 && selects.front().first != selects.back().first)
                FMemData->SortOn(QStringLiteral("CloudAccount"), !selects.front().first);
        } catch (...) {
            // Half a list would pass for the whole one. An empty model that
            // no load stands for follows its kinds.
            FScope.reset();
            // A failure while emptying is swallowed so that the error of the load itself reaches
            // the caller.
            try {
                FMemData->EmptyTable();
            } catch (...) {
            }
            SetBeforePostAttached(true);
            throw;
        }
    }
    SetBeforePostAttached(true);
}

// Runs one statement and spreads its rows over several models; route names the target of each row
// by its index in models. On success it leaves the models' scopes as they were, and on failure it
// resets them and empties the tables. An empty list of models does nothing.
void TDataMgrTaskBase::LoadSplitSelect(bool cloudAccount, const TTaskSelect& select,
                                       const std::vector<TDataMgrTaskBase*>& models, const QString& extraColumn,
                                       const std::function<int(Platform::TSqlStatement&)>& route)
{
    if (models.empty())
        return;
    // One writer serves all targets, so they must agree on how a blank parent reads and whether
    // project subjects are shown.
    const TDataMgrTaskBase& first = *models.front();
    for (const TDataMgrTaskBase* m : models) {
        if (m->FBlankParentIsRoot != first.FBlankParentIsRoot || m->FHashProjectSubject != first.FHashProjectSubject)
            throw std::logic_error("One load fills models that read their rows alike");
    }
    TDMSQLite& db = TaskDatabase(cloudAccount);
    if (db.CloudAccount() != cloudAccount)
        throw std::logic_error("The task database of the account says it belongs to the other account");
    for (TDataMgrTaskBase* m : models)
        m->SetBeforePostAttached(false);
    const auto attach = [&models] {
        for (TDataMgrTaskBase* m : models)
            m->SetBeforePostAttached(true);
    };
    {
        // Declared outside the try, so the tables are still detached while the handler empties
        // them. On success the scopes end with the block, before the hooks are attached again.
        std::vector<std::unique_ptr<TDetachScope>> detached;
        try {
            std::vector<TMemData*> targets;
            for (TDataMgrTaskBase* m : models) {
                detached.push_back(std::make_unique<TDetachScope>(*m));
                m->CreateMemData(false);
                targets.push_back(m->FMemData.get());
            }
            RegisterFunctions(db);
            Platform::TSqlStatement statement =
                db.Prepare(StoredColumnsStatement(QStringLiteral("Task"), select.Where(), extraColumn));
            statement.BindAll(select.Params());
            TStoredRowWriter writer(db, *first.FMemData, cloudAccount, first.LoadRoot(cloudAccount), TodayDay(),
                                    first.FHashProjectSubject && first.FProjectSubject ? pscEmpty : pscNull);
            // The writer was built from the first model's table, so each other table is checked
            // against it before a row is written.
            for (const TMemData* target : targets) {
                if (!writer.Fits(*target))
                    throw std::logic_error("One load fills models that read their rows alike");
            }
            const std::vector<int> loaded = TMemData::LoadFromStatement(
                statement, targets, route,
                [&writer](Platform::TSqlStatement& st, TMemData::TLoadRow& row) { writer.Write(st, row); });
            // The tables were created anew above, so their loaded rows start at position 0. Models
            // that received no row are still sorted, so rows added later meet the same order.
            for (size_t i = 0; i < models.size(); ++i) {
                if (loaded[i] > 0)
                    models[i]->SetLoadedProjectSubjects(cloudAccount, 0);
                if (!select.SortField().isEmpty())
                    models[i]->FMemData->SortOn(select.SortField(), select.SortAscending());
            }
        } catch (...) {
            // Half a view would pass for the whole one; an empty model that
            // no load stands for follows its kinds.
            for (TDataMgrTaskBase* m : models) {
                m->FScope.reset();
                try {
                    m->FMemData->EmptyTable();
                } catch (...) {
                }
            }
            attach();
            throw;
        }
    }
    attach();
}

void TDataMgrTaskBase::LoadRemembered(std::vector<std::pair<bool, TTaskSelect>> selects)
{
    // Stored before the load, so Reload can repeat a load that failed.
    FLastSelects = std::move(selects);
    LoadSelects(*FLastSelects);
}

void TDataMgrTaskBase::Reload()
{
    if (FLastSelects) {
        // Works on a copy, so a new LoadRemembered during the load cannot change the list being
        // walked. A model that was never loaded this way has nothing to repeat.
        const std::vector<std::pair<bool, TTaskSelect>> selects = *FLastSelects;
        LoadSelects(selects);
    }
}

// ---------------------------------------------------------------- edit buffers

bool TDataMgrTaskBase::GetTaskEdit(bool cloudAccount, const QString& taskID,
                                   std::unique_ptr<TFormMgrTaskEdit>& taskEdit) const
{
    // Builds the buffer from the row held here, not from the database. When the task is not held,
    // taskEdit stays untouched.
    const int slot = SlotOfTask(cloudAccount, taskID);
    if (slot == TMemData::NoSlot)
        return false;
    auto edit = std::make_unique<TFormMgrTaskEdit>();
    edit->GetTaskEdit(TTaskRowValues::FromSlot(*FMemData, slot), efsEdit, true);
    taskEdit = std::move(edit);
    return true;
}

void TDataMgrTaskBase::UpdateTask(TDataMgrBase* taskEdit)
{
    if (!FMemData->Active() || !taskEdit)
        return;
    // The row is copied at once, because React may run the body after the announcer's buffer is
    // gone.
    React([this, row = TTaskRowValues::FromTaskEdit(taskEdit)] { UpdateFrom(row); });
}

// Tells beforehand whether UpdateTask may change anything here. It has to follow the conditions of
// UpdateFrom: a yes too many costs only time, a no too many makes the model miss a change.
bool TDataMgrTaskBase::AppliesSavedTask(TDataMgrBase* taskEdit) const
{
    if (!FMemData->Active() || !taskEdit)
        return false;
    // In a view of a sub-tree a row of any kind matters: a folder moved
    // elsewhere takes the held rows below it along.
    if (ScopeHasSubTree())
        return true;
    const TTaskRowValues row = TTaskRowValues::FromTaskEdit(taskEdit);
    // With a scope, a row now deleted or of another kind still matters if it is held, since
    // PlaceRows then removes it. Whether a matching row really belongs is left to the query there.
    if (HasScope())
        return (InGTDTypeSet(FGTDTypeSet, row.GTDType()) && row.DeleteFlag() == 0) ||
               HoldsTask(row.CloudAccount(), row.TaskID());
    if (InGTDTypeSet(FGTDTypeSet, row.GTDType()) && row.DeleteFlag() == 0)
        return true;
    return FLeavingRowsDropped && HoldsTask(row.CloudAccount(), row.TaskID());
}

void TDataMgrTaskBase::UpdateFrom(const TTaskRowValues& row)
{
    if (HasScope()) {
        PlaceRows({row});
        return;
    }
    // A model that does not drop leaving rows keeps the held row exactly as it was, without taking
    // over the new values.
    if (!InGTDTypeSet(FGTDTypeSet, row.GTDType()) || row.DeleteFlag() != 0) {
        if (FLeavingRowsDropped)
            DeleteHeld(row.CloudAccount(), {row.TaskID()});
        return;
    }
    // A held row is updated, a new one is appended, and an edit of a task this model does not hold
    // is ignored. Only the scoped path or ApplyBatch adds an existing task.
    const int slot = SlotOfTask(row.CloudAccount(), row.TaskID());
    if (slot != TMemData::NoSlot) {
        FMemData->GotoBookmark(FMemData->SlotBookmark(slot));
        FMemData->Edit();
    } else if (row.EditFormState == efsNew) {
        // A new record the model already holds (its announcer added it
        // first) is updated, never held twice.
        FMemData->Append();
    } else {
        return;
    }
    FillRow(row);
    PostOrCancel();
}

// ---------------------------------------------------------------- reactions

TDataMgrTaskBase::TDetachScope::TDetachScope(TDataMgrTaskBase& owner) : FOwner(owner)
{
    // Counted rather than set, because scopes nest: a reaction may call React again or load rows,
    // and the model must stay detached until the outermost scope ends.
    ++FOwner.FDetachDepth;
    FOwner.FMemData->BeginUpdate();
}

TDataMgrTaskBase::TDetachScope::~TDetachScope()
{
    // EndUpdate comes first, so whatever it sets off still finds the model detached.
    FOwner.FMemData->EndUpdate();
    --FOwner.FDetachDepth;
}

// The one way in for changes from outside. The body may move the cursor, edit and post freely; it
// must leave no row open. Anything it needs has to be captured by value, because it may run after
// the caller has returned.
void TDataMgrTaskBase::React(const std::function<void()>& body)
{
    if (!FMemData->Active())
        return;
    // Moving the cursor now would disturb the row being edited or the hook being run, so the whole
    // body waits.
    if (FMemData->InHook() || FMemData->State() != dsBrowse) {
        Defer(body);
        return;
    }
    // Older waiting changes go first; otherwise a stale row could overwrite the newer one about to
    // be applied.
    FlushDeferred();
    TDetachScope detach(*this);
    const TBookmark saved = FMemData->GetBookmark();
    // Goes back only if the cursor has moved and the old row still exists. When the body deleted
    // that row, the cursor stays where the table left it.
    const auto restoreCursor = [&] {
        if (!saved.IsEmpty() && FMemData->State() == dsBrowse && FMemData->GetBookmark() != saved &&
            FMemData->BookmarkValid(saved))
            FMemData->GotoBookmark(saved);
    };
    try {
        body();
    } catch (...) {
        // Closes a row the body may have left open. A failure while restoring the cursor is
        // swallowed so that the body's own error is the one raised.
        FMemData->Cancel();
        try {
            restoreCursor();
        } catch (...) {
        }
        throw;
    }
    restoreCursor();
}

void TDataMgrTaskBase::Defer(std::function<void()> reaction)
{
    FDeferred.push_back(std::move(reaction));
    // Without an application object there is no event loop to call back, and the change waits in
    // FDeferred for the next flush.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [this, alive = FAlive] {
                if (!*alive)
                    return;
                // An exception must not escape into Qt's event loop, so a failure here is logged;
                // there is no caller left to tell.
                try {
                    FlushDeferred();
                } catch (const std::exception& e) {
                    TDataMgrCenter::WriteLog(QStringLiteral("Task view, a delayed change failed: ") +
                                             QString::fromUtf8(e.what()));
                }
            },
            Qt::QueuedConnection);
    }
}

void TDataMgrTaskBase::FlushDeferred()
{
    // If the table is still busy, the changes simply stay in the list for a later flush.
    if (FDeferred.empty() || !FMemData->Active() || FMemData->InHook() || FMemData->State() != dsBrowse)
        return;
    std::vector<std::function<void()>> pending;
    // The list is emptied before anything runs, because React calls FlushDeferred itself and would
    // otherwise start the same reactions again without end.
    pending.swap(FDeferred);
    for (auto& reaction : pending)
        React(reaction);
}

void TDataMgrTaskBase::SyncUpdateTask(TDataMgrBase* taskEdit)
{
    UpdateTask(taskEdit);
}

// Copies the announced rows by slot, leaving the announcer's cursor alone. The copies are needed
// because the batch may be gone when a deferred reaction runs. A missing or closed batch gives no
// rows.
std::vector<TTaskRowValues> TDataMgrTaskBase::BatchRows(TDataMgrBase* taskBase)
{
    std::vector<TTaskRowValues> rows;
    if (!taskBase)
        return rows;
    const TMemData& data = *taskBase->MemData();
    if (data.Active()) {
        rows.reserve(size_t(data.RecordCount()));
        const TTaskRowValues::TFieldMap map = TTaskRowValues::FieldMap(data);
        for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot))
            rows.push_back(TTaskRowValues::FromSlot(data, slot, map));
    }
    return rows;
}

void TDataMgrTaskBase::SyncUpdateTaskBase(TDataMgrBase* taskBase)
{
    if (!FMemData->Active() || !taskBase)
        return;
    React([this, rows = BatchRows(taskBase)] { ApplyBatch(rows); });
}

void TDataMgrTaskBase::ApplyBatch(const std::vector<TTaskRowValues>& rows)
{
    if (HasScope()) {
        PlaceRows(rows);
        return;
    }
    for (const TTaskRowValues& row : rows) {
        // Take a deleted task of a kind this model holds. If FLeavingRowsDropped is set, it is
        // removed when held and ignored when not; if it is not set, it is refilled when held and
        // appended when not. Unlike UpdateFrom, this also adds live tasks that are not marked as
        // new.
        const bool leaving = !InGTDTypeSet(FGTDTypeSet, row.GTDType()) || row.DeleteFlag() != 0;
        const int slot = SlotOfTask(row.CloudAccount(), row.TaskID());
        if (slot != TMemData::NoSlot && leaving && FLeavingRowsDropped) {
            FMemData->GotoBookmark(FMemData->SlotBookmark(slot));
            FMemData->Delete();
            continue;
        }
        if (slot != TMemData::NoSlot) {
            FMemData->GotoBookmark(FMemData->SlotBookmark(slot));
            FMemData->Edit();
        } else if (InGTDTypeSet(FGTDTypeSet, row.GTDType()) && !(leaving && FLeavingRowsDropped)) {
            FMemData->Append();
        } else {
            continue;
        }
        FillRow(row);
        PostOrCancel();
    }
}

void TDataMgrTaskBase::SyncUpdateOrderIndex(TDataMgrBase* taskEdit1, TDataMgrBase* taskEdit2)
{
    UpdateTask(taskEdit1);
    UpdateTask(taskEdit2);
}

void TDataMgrTaskBase::ApplyDragList(bool cloudAccount, const TDragTaskList& list)
{
    QStringList moved;
    for (const TDragTask& entry : list) {
        // Noted before the kind is tested, so a view of a sub-tree also follows the children of
        // moved rows whose own kind it does not hold.
        moved << entry.TaskID;
        // The list is in the views' order; a kind this model does not hold
        // ends it here.
        if (!InGTDTypeSet(FGTDTypeSet, entry.GTDType)) {
            // Leaving the loop early relies on the order of the list. A model with a scope, or one
            // set to read whole lists, passes over the foreign kind and goes on.
            if (FDragListsWhole || HasScope())
                continue;
            break;
        }
        // One move runs on one account's database: the announced account
        // is the entries' account.
        const int slot = SlotOfTask(cloudAccount, entry.TaskID);
        if (slot == TMemData::NoSlot)
            continue;
        FMemData->GotoBookmark(FMemData->SlotBookmark(slot));
        FMemData->Edit();
        FParentID->SetAsString(ShownParent(cloudAccount, entry.ParentID));
        WriteField(FOrderIndex, entry.OrderIndex);
        // The project subject depends on the parent just written, so the derived columns are
        // worked out again before the post.
        ComputeDerived();
        PostOrCancel();
    }
    // A view of a sub-tree: the moved rows and those below them join or
    // leave it.
    if (ScopeHasSubTree()) {
        // The moved rows are settled first. FollowSubTrees then handles only what lies below them
        // and leaves the given keys out.
        Reconcile(cloudAccount, moved);
        FollowSubTrees(cloudAccount, moved);
    }
}

void TDataMgrTaskBase::SyncUpdateMoveToAddChild(bool cloudAccount, const QString& parentID,
                                                const TDragTaskList& dragTaskList)
{
    if (!FMemData->Active())
        return;
    React([this, cloudAccount, list = dragTaskList] { ApplyDragList(cloudAccount, list); });
}

void TDataMgrTaskBase::SyncUpdateMoveToInsertBefore(bool cloudAccount, const QString& destParentID,
                                                    const TDragTaskList& dragTaskList,
                                                    const TDragTaskList& effectTaskList)
{
    if (!FMemData->Active())
        return;
    // Both steps sit in one reaction, so they keep their order even when deferred. The inner call
    // meets a table in browse state and therefore runs at once instead of being queued again.
    React([this, cloudAccount, destParentID, drag = dragTaskList, effect = effectTaskList] {
        ApplyDragList(cloudAccount, effect);
        // The dragged rows carry their final places: applied last.
        SyncUpdateMoveToAddChild(cloudAccount, destParentID, drag);
    });
}

void TDataMgrTaskBase::SyncUpdateNewToInsertBefore(bool cloudAccount, const QString& destParentID,
                                                   TDataMgrBase* taskEdit, const TDragTaskList& effectTaskList)
{
    if (!FMemData->Active())
        return;
    // Copied before React for the same reason as in UpdateTask; without an edit buffer only the
    // shifted rows are applied.
    std::optional<TTaskRowValues> row;
    if (taskEdit)
        row = TTaskRowValues::FromTaskEdit(taskEdit);
    React([this, cloudAccount, row, effect = effectTaskList] {
        // The neighbours make room first, then the new row comes in with its own place.
        ApplyDragList(cloudAccount, effect);
        if (row)
            UpdateFrom(*row);
    });
}

void TDataMgrTaskBase::SyncDeleteTask(bool cloudAccount, const QString& taskID, const QStringList& taskIDs)
{
    if (!FMemData->Active())
        return;
    React([this, cloudAccount, taskIDs] { DeleteHeld(cloudAccount, taskIDs); });
}

// Keys that are not held are passed over, so callers may hand in more than this model shows. Each
// slot is looked up freshly by key, so earlier deletions do not matter.
void TDataMgrTaskBase::DeleteHeld(bool cloudAccount, const QStringList& taskIDs)
{
    for (const QString& key : taskIDs) {
        const int slot = SlotOfTask(cloudAccount, key);
        if (slot == TMemData::NoSlot)
            continue;
        FMemData->GotoBookmark(FMemData->SlotBookmark(slot));
        FMemData->Delete();
    }
}

// ---------------------------------------------------------------- scope

void TDataMgrTaskBase::SetScope(std::vector<std::pair<bool, TTaskSelect>> selects)
{
    FScope = std::move(selects);
}

bool TDataMgrTaskBase::ScopeHasSubTree() const
{
    if (!FScope)
        return false;
    return std::any_of(FScope->begin(), FScope->end(), [](const auto& s) { return s.second.HasSubTree(); });
}

// Gives a parent key the form this model shows. With FBlankParentIsRoot a blank parent becomes the
// account's root key; without it a root key becomes the empty text, so either way a top-level task
// has just one form. Other keys pass unchanged.
QString TDataMgrTaskBase::ShownParent(bool cloudAccount, const QString& parentID) const
{
    if (IsBlankStr(parentID))
        return FBlankParentIsRoot ? AccountRootID(cloudAccount) : QString(QLatin1String(""));
    if (!FBlankParentIsRoot && IsAccountRootID(parentID))
        return QString(QLatin1String(""));
    return parentID;
}

// Returns those of the keys that at least one select of this account would load. It asks the
// database, so a change must be stored before it is placed. The select's text has to end in a
// condition, because the key test is added with AND.
QSet<QString> TDataMgrTaskBase::ScopeKeys(bool cloudAccount, const QStringList& keys) const
{
    QSet<QString> held;
    if (!FScope || keys.isEmpty())
        return held;
    for (const auto& entry : *FScope) {
        if (entry.first != cloudAccount)
            continue;
        const TTaskSelect& select = entry.second;
        TDMSQLite& db = TaskDatabase(cloudAccount);
        TSQLiteKeyList::With(db, ScopeKeyList, keys, [&](const QString& keySelect) {
            db.SQLStream(QStringLiteral("SELECT Task.TaskID") + select.Where() + QStringLiteral(" AND Task.TaskID IN (") +
                             keySelect + QLatin1Char(')'),
                         select.Params(), [&held](Platform::TSqlStatement& st) { held.insert(st.ColumnText(0)); });
        });
    }
    return held;
}

bool TDataMgrTaskBase::InScope(const TTaskRowValues& row) const
{
    // The cheap tests come first and spare the query for rows that cannot belong.
    if (!InGTDTypeSet(FGTDTypeSet, row.GTDType()) || row.DeleteFlag() != 0)
        return false;
    if (!FScope)
        return true;
    return ScopeKeys(row.CloudAccount(), {row.TaskID()}).contains(row.TaskID());
}

void TDataMgrTaskBase::PlaceRows(const std::vector<TTaskRowValues>& rows)
{
    // One question per account for the whole set.
    std::map<bool, QStringList> asked;
    // Rows of other kinds and deleted ones are not asked about. They are then missing from held,
    // so the loop below treats them as not belonging and removes them.
    for (const TTaskRowValues& row : rows) {
        if (InGTDTypeSet(FGTDTypeSet, row.GTDType()) && row.DeleteFlag() == 0)
            asked[row.CloudAccount()] << row.TaskID();
    }
    std::map<bool, QSet<QString>> held;
    for (const auto& [account, keys] : asked)
        held[account] = ScopeKeys(account, keys);
    const bool subTree = ScopeHasSubTree();
    std::map<bool, QStringList> follow;
    for (const TTaskRowValues& row : rows) {
        const bool account = row.CloudAccount();
        const QString key = row.TaskID();
        const bool belongs = held[account].contains(key);
        const int slot = SlotOfTask(account, key);
        // Has to be decided before FillRow, which overwrites the old parent that is compared here.
        if (subTree) {
            // Rows whose place in the tree may have changed: those this
            // view did not hold (their parent before is unknown here),
            // those leaving, and those with another parent.
            if (slot == TMemData::NoSlot || !belongs ||
                FMemData->SlotValue(slot, FParentID->Index()).toString() !=
                    ShownParent(account, PlainValue(kText, row[colParentID]).toString()))
                follow[account] << key;
        }
        // Removes the row if it is held and does nothing if it is not.
        if (!belongs) {
            DeleteHeld(account, {key});
            continue;
        }
        // The slot is looked up in each turn, so a task that appears twice in the set is appended
        // once and then edited.
        if (slot == TMemData::NoSlot)
            FMemData->Append();
        else if (LocateTask(account, key))
            FMemData->Edit();
        FillRow(row);
        PostOrCancel();
    }
    // Runs after the whole set is placed, so children that were announced themselves are already
    // in or out when their parents are followed.
    for (const auto& [account, roots] : follow)
        FollowSubTrees(account, roots);
}

// Makes the model agree with its scope for the given keys only. With keys A, B and C, of which the
// selects return A and C, a held A stays as it is, a missing C is appended, and B is deleted if
// held. The rows are read from the database, so this too needs the change to be stored first.
void TDataMgrTaskBase::Reconcile(bool cloudAccount, const QStringList& keys)
{
    if (!FScope || keys.isEmpty())
        return;
    QSet<QString> kept;
    for (const auto& entry : *FScope) {
        if (entry.first != cloudAccount)
            continue;
        const TTaskSelect& select = entry.second;
        TDMSQLite& db = TaskDatabase(cloudAccount);
        // The rows as a load reads them, through the same statement.
        TDataMgrTaskBase loaded;
        TSQLiteKeyList::With(db, ScopeKeyList, keys, [&](const QString& keySelect) {
            loaded.AppendTaskStatement(db, select.Where() + QStringLiteral(" AND Task.TaskID IN (") + keySelect +
                                               QLatin1Char(')'),
                                       select.Params());
        });
        const TMemData& data = *loaded.MemData();
        if (!data.Active())
            continue;
        const TTaskRowValues::TFieldMap map = TTaskRowValues::FieldMap(data);
        for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot)) {
            const TTaskRowValues row = TTaskRowValues::FromSlot(data, slot, map);
            kept.insert(row.TaskID());
            // A held row is not refilled: here only its membership is in question.
            if (HoldsTask(cloudAccount, row.TaskID()))
                continue;
            FMemData->Append();
            FillRow(row);
            PostOrCancel();
        }
    }
    // Waits until each select has been asked, since a key that one of them does not return may
    // still belong through another.
    QStringList leaving;
    for (const QString& key : keys) {
        if (!kept.contains(key))
            leaving << key;
    }
    DeleteHeld(cloudAccount, leaving);
}

// Settles the descendants of the given roots after their place in the tree may have changed. The
// recursive query finds the rows below as they are stored now; the roots are left out because the
// callers have placed them already. Without a sub-tree in the scope nothing is done.
void TDataMgrTaskBase::FollowSubTrees(bool cloudAccount, const QStringList& roots)
{
    if (!ScopeHasSubTree() || roots.isEmpty())
        return;
    TDMSQLite& db = TaskDatabase(cloudAccount);
    const QSet<QString> given(roots.begin(), roots.end());
    QStringList below;
    TSQLiteKeyList::With(db, ScopeRootList, roots, [&](const QString& keySelect) {
        db.SQLStream(QStringLiteral("SELECT TaskID FROM Task WHERE TaskID IN (") +
                         TSQLiteTask::GetRecurseSQLFrom(keySelect) + QLatin1Char(')'),
                     {}, [&](Platform::TSqlStatement& st) {
                         const QString key = st.ColumnText(0);
                         if (!given.contains(key))
                             below << key;
                     });
    });
    Reconcile(cloudAccount, below);
}

// ---------------------------------------------------------------- a new day

void TDataMgrTaskBase::RecomputeForNewDay()
{
    const std::vector<TDataMgrTaskBase*> models = LiveTaskModels();
    std::exception_ptr first;
    for (TDataMgrTaskBase* model : models) {
        const auto& live = LiveTaskModels();
        if (std::find(live.begin(), live.end(), model) == live.end() || !model->FMemData->Active())
            continue;
        // As with the project subjects, the remaining models follow after a failure and the first
        // error is raised at the end. A model that is being edited takes the new day later,
        // through React.
        try {
            model->React([model] { model->RecomputeDeadlines(); });
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// Works in two passes: the first only reads and notes the rows whose Deline changes with the new
// day, the second edits them. Rows with an unchanged Deline are not posted, so a large list is not
// rewritten each midnight.
void TDataMgrTaskBase::RecomputeDeadlines()
{
    const qint64 today = TodayDay();
    std::vector<TBookmark> changed;
    const TMemData& data = *FMemData;
    const int kind = FGTDType->Index(), projectType = FProjectType->Index(), status = FStatus->Index(),
              start = FStartDT->Index(), schedule = FScheduleDT->Index(), end = FEndDT->Index(),
              deline = FDeline->Index();
    for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot)) {
        if (data.SlotValue(slot, kind).toInt() <= gtdNone)
            continue; // an account root's row
        TRuleOutput r;
        r.GTDType = data.SlotValue(slot, kind).toInt();
        r.ProjectType = data.SlotValue(slot, projectType).toInt();
        r.Status = data.SlotValue(slot, status).toInt();
        r.StartDT = SecondsOf(data.SlotValue(slot, start));
        r.ScheduleDT = SecondsOf(data.SlotValue(slot, schedule));
        r.EndDT = SecondsOf(data.SlotValue(slot, end));
        Derive(r, today);
        if (data.SlotValue(slot, deline).toInt() != r.Deline)
            changed.push_back(data.SlotBookmark(slot));
    }
    for (const TBookmark& row : changed) {
        FMemData->GotoBookmark(row);
        FMemData->Edit();
        ComputeDerived();
        PostOrCancel();
    }
}

bool TDataMgrTaskBase::GetSubject(bool cloudAccount, const QString& taskID, QString& subject) const
{
    // On a task that is not held, subject is emptied as well, so no text of an earlier call is
    // left in it.
    const int slot = SlotOfTask(cloudAccount, taskID);
    if (slot == TMemData::NoSlot) {
        subject.clear();
        return false;
    }
    subject = FMemData->SlotValue(slot, FSubject->Index()).toString();
    return true;
}

// ---------------------------------------------------------------- before post

void TDataMgrTaskBase::DoBeforePost()
{
    // The current minute, as every date box of the program holds a time:
    // an editor saved later shows and keeps what was filled here.
    QDateTime now = WallClock(Platform::Clock().Now());
    // 14:37:52 becomes 14:37:00.
    if (now.isValid())
        now.setTime(QTime(now.time().hour(), now.time().minute()));
    // Both describe the present post only and are read by WriteThrough. They are reset here so
    // that a post that failed earlier leaves nothing behind.
    FFilled.clear();
    FTickWrite = {};
    const auto byProgram = [this](TMemField* field) {
        if (!FFilled.contains(field->FieldName()))
            FFilled << field->FieldName();
    };
    // A date the user has entered is kept. Only an empty one gets the current minute, and the
    // field is then noted as filled by the program.
    const auto fillIfEmpty = [&now, &byProgram](TMemField* field) {
        if (!TaskDateSet(SecondsOf(field->Value()))) {
            field->SetAsDateTime(now);
            byProgram(field);
        }
    };
    // An open task shows neither 0 nor 100 percent: 100 becomes 99, 0 or NULL becomes 1, and 45
    // stays. The field is noted first, because afterwards the old value can no longer be
    // recognised.
    const auto keepOpenPercent = [this, &byProgram] {
        if (FCompletedPercent->AsInteger() == 100 || FCompletedPercent->AsInteger() == 0)
            byProgram(FCompletedPercent);
        if (FCompletedPercent->AsInteger() == 100)
            FCompletedPercent->SetAsInteger(99);
        if (FCompletedPercent->AsInteger() == 0)
            FCompletedPercent->SetAsInteger(1);
    };
    const auto fieldOf = [this](int column) { return FFields[size_t(column)]; };
    const bool cloudAccount = FCloudAccount && FCloudAccount->AsBoolean();
    const QString key = FTaskID->AsString();
    // A row typed in has no record yet.
    const bool keyed = !IsBlankStr(key) && !PostingNewRow();
    // An appended row's values before the edit are NULL: false and 0.
    const bool completed = FCompleted->AsBoolean();
    bool givenBack = false;
    if (completed != FCompleted->OldValue().toBool()) {
        if (completed) {
            // Taken before anything is filled, so the comparison below can tell what the tick
            // itself wrote from what was already in the row.
            std::map<int, QVariant> before;
            for (int column : TTaskTickRecord::Columns())
                before[column] = fieldOf(column)->Value();
            fillIfEmpty(FStartDT);
            fillIfEmpty(FEndDT);
            FCompletedPercent->SetAsInteger(100);
            FStatus->SetAsInteger(tstCompleted);
            // The tick's own: the fields it changed, recorded with its save.
            if (keyed) {
                FTickWrite.Kind = TTaskTickRecord::TWrite::Tick;
                FTickWrite.FilledAt = SecondsOf(QVariant(now));
                for (int column : TTaskTickRecord::Columns()) {
                    // The null test stands apart so that a change from NULL to a value that
                    // compares equal is recorded too.
                    const QVariant value = fieldOf(column)->Value();
                    if (value != before[column] || value.isNull() != before[column].isNull())
                        FTickWrite.Columns.push_back(column);
                }
            }
        } else if (FStatus->AsInteger() == tstCompleted) {
            // Reached only while the status still says completed. If the same edit already moved
            // the status, the status step further down does the work. A row without a record has
            // nothing to look up.
            const std::optional<TTaskTickRecord::TFields> held =
                keyed ? TTaskTickRecord::Held(TaskDatabase(cloudAccount), key) : std::nullopt;
            if (held) {
                // The tick taken back gives back what it wrote, each value
                // nobody has changed since.
                for (const auto& [column, value] : *held) {
                    TMemField* field = fieldOf(column);
                    field->SetValue(Column(column).Kind == TaskRules::kDate ? DateValue(SecondsOf(value)) : value);
                }
                // Counts as given back only if the recorded values really lead out of completed;
                // otherwise the fallback below opens the task.
                givenBack = FStatus->AsInteger() != tstCompleted;
            }
            // Without a usable record the task becomes one in progress: an empty start is filled
            // and 100 percent turns into 99.
            if (!givenBack) {
                fillIfEmpty(FStartDT);
                keepOpenPercent();
                FStatus->SetAsInteger(tstDoing);
            }
            // The untick is recorded in the fallback too, with GivenBack telling the two cases
            // apart.
            if (keyed) {
                FTickWrite.Kind = TTaskTickRecord::TWrite::Untick;
                FTickWrite.GivenBack = givenBack;
            }
        }
    }
    // What an untick gave back is what the tick filled from: the program's.
    if (givenBack) {
        // Only fields that differ from the stored row are noted, so a value that came back
        // unchanged is not reported as the program's.
        for (TMemField* field : {FStartDT, FEndDT, FCompletedPercent})
            if (field->Value() != field->OldValue() || field->Value().isNull() != field->OldValue().isNull())
                byProgram(field);
    }
    const int status = FStatus->AsInteger();
    // Values given back must not be adjusted again. Suppose a task in progress at 0 percent was
    // ticked to 100: the untick restores 0, and keepOpenPercent would turn that into 1. After a
    // tick this step runs as well but finds the dates filled and the percentage at 100.
    if (!givenBack && status != FStatus->OldValue().toInt()) {
        if (status == tstDoing) {
            fillIfEmpty(FStartDT);
            keepOpenPercent();
        } else if (status == tstCompleted) {
            fillIfEmpty(FStartDT);
            fillIfEmpty(FEndDT);
            FCompletedPercent->SetAsInteger(100);
        }
    }
    // The check box follows the status it was coupled with, as a reload
    // would show it.
    FCompleted->SetAsBoolean(FStatus->AsInteger() == tstCompleted);
    // Comes last because it reads the status and dates settled above.
    ComputeDerived();
}

// Saves the row being posted through an edit buffer. DoBeforePost has to have run for this post,
// since FFilled and FTickWrite are taken over from it and cleared here.
void TDataMgrTaskBase::WriteThrough()
{
    // A row typed in is new; a stored row is an edit whatever its key
    // looks like (one stored with an empty or blank key too).
    const bool isNew = PostingNewRow();
    // A new row without a key gets one now, before the buffer copies the fields.
    const bool keyGiven = isNew && IsBlankStr(FTaskID->AsString());
    if (keyGiven)
        FTaskID->SetAsString(GetGUIDKey());
    TFormMgrTaskEdit edit;
    edit.GetTaskEdit(TTaskRowValues::FromCurrent(*FMemData), isNew ? efsNew : efsEdit, true);
    edit.SetFilled(FFilled);
    FFilled.clear();
    edit.SetTickWrite(std::exchange(FTickWrite, {}));
    try {
        edit.SaveTaskEdit(this);
    } catch (const std::exception& e) {
        // If nothing was written, the key given above is taken back and the error is raised, so
        // the row is still a new one for the next try. If the record was written, raising would
        // show a stored change as failed, so the error is only logged.
        if (!edit.LastSaveWritten()) {
            if (keyGiven)
                FTaskID->Clear();
            throw;
        }
        TDataMgrCenter::WriteLog(QStringLiteral("Task view, a change was written but not every view heard of it: ") +
                                 QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------- commands

void TDataMgrTaskBase::BatchCommand(bool cloudAccount, const std::function<QStringList(TSQLiteTask&)>& operation)
{
    TDMSQLite& db = TaskDatabase(cloudAccount);
    TSQLiteTask task(&db);
    // An empty answer means no task was changed, so there is nothing to show or announce.
    if (operation(task).isEmpty())
        return;
    // The rows are copied out of the query, because React may apply them after task and its query
    // are gone.
    std::vector<TTaskRowValues> rows;
    TSQLiteQuery& query = task.Query();
    for (query.First(); !query.Eof(); query.Next())
        rows.push_back(TTaskRowValues::FromQuery(task, cloudAccount));
    query.First();
    // Only rows already held are refilled. A task whose new kind now fits this model is not
    // appended in this step.
    React([this, rows] {
        for (const TTaskRowValues& row : rows) {
            const int slot = SlotOfTask(row.CloudAccount(), row.TaskID());
            if (slot == TMemData::NoSlot)
                continue;
            FMemData->GotoBookmark(FMemData->SlotBookmark(slot));
            FMemData->Edit();
            FillRow(row);
            PostOrCancel();
        }
    });
    // A temporary model carries the changed rows to the receivers, with blank parents replaced by
    // the account's root. It lives only until the call below returns, so a receiver that defers
    // its work must copy the rows, as BatchRows does.
    TDataMgrTaskBase batch;
    batch.AppendSQLiteTask(task, AccountRootID(cloudAccount), cloudAccount);
    if (TDataMgrCenter* center = DataMgrCenter())
        center->NotifySyncUpdateTaskBase(nullptr, &batch);
}

void TDataMgrTaskBase::TaskToProject(bool cloudAccount, const QString& taskID)
{
    BatchCommand(cloudAccount, [&](TSQLiteTask& t) { return t.TaskToProject(taskID); });
}

void TDataMgrTaskBase::TaskToMeeting(bool cloudAccount, const QString& taskID)
{
    BatchCommand(cloudAccount, [&](TSQLiteTask& t) { return t.TaskToMeeting(taskID); });
}

void TDataMgrTaskBase::ProjectMeetingToTask(bool cloudAccount, const QString& taskID)
{
    BatchCommand(cloudAccount, [&](TSQLiteTask& t) { return t.ProjectMeetingToTask(taskID); });
}

void TDataMgrTaskBase::ProjectMeetingToDelegation(bool cloudAccount, const QString& taskID)
{
    BatchCommand(cloudAccount, [&](TSQLiteTask& t) { return t.ProjectMeetingToDelegation(taskID); });
}

void TDataMgrTaskBase::SetQuadrant(bool cloudAccount, const QStringList& taskIDs, TQuadrant quadrant)
{
    if (taskIDs.isEmpty())
        return;
    BatchCommand(cloudAccount, [&](TSQLiteTask& t) { return t.SetQuadrant(taskIDs, quadrant); });
}

void TDataMgrTaskBase::SetStatus(bool cloudAccount, const QStringList& taskIDs, TProjectTaskStatus status)
{
    if (taskIDs.isEmpty())
        return;
    // A completion the command makes or takes back is no tick's: the tick
    // record's triggers see the status it writes.
    BatchCommand(cloudAccount, [&](TSQLiteTask& t) { return t.SetStatus(taskIDs, status); });
}

// Changes the kind in the table itself instead of running a database command. Waiting changes are
// applied first, so the edit starts from the current row. It raises no FDetachDepth, unlike a
// reaction, and leaves the cursor on the row.
void TDataMgrTaskBase::SetKindOfRow(bool cloudAccount, const QString& taskID, TGTDType kind)
{
    FlushDeferred();
    if (!LocateTask(cloudAccount, taskID))
        return;
    TMemDataUpdateGuard bracket(*FMemData);
    FMemData->Edit();
    FGTDType->SetAsInteger(kind);
    ComputeDerived();
    PostOrCancel();
}

void TDataMgrTaskBase::MeetingToProject(bool cloudAccount, const QString& taskID)
{
    SetKindOfRow(cloudAccount, taskID, gtdProject);
}

void TDataMgrTaskBase::ProjectToMeeting(bool cloudAccount, const QString& taskID)
{
    SetKindOfRow(cloudAccount, taskID, gtdMeeting);
}

// ---------------------------------------------------------------- timing

TReactionTimer::TReactionTimer(const char* format) : FFormat(format)
{
    // The format has to take exactly one int. Only the pointer is kept, so the text must outlive
    // the timer; a string literal does.
    FTimer.start();
}

TReactionTimer::~TReactionTimer()
{
    // Logs when the scope ends, by whichever way it is left, with the elapsed time in
    // milliseconds.
    TDataMgrCenter::WriteLog(QString::asprintf(FFormat, int(FTimer.elapsed())));
}
