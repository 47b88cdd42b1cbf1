/*
 * Keeps the task tree of one account's database: it loads rows, saves single ones and changes
 * whole branches or parent chains. Most branch changes go one way: a select fills the temporary
 * changed list, one UPDATE works on that list, and OpenChanged opens the shared query on those
 * rows and returns their keys. WriteChanged puts this in a transaction, raises the change flag
 * when keys come back and closes the query on a throw. DeleteFlag 0 is a live row, 1 one in the
 * recycle bin, 2 one removed for good, which stays until CleanTask deletes it.
 */
#include "tasks/store/SQLite.Task.h"

#include "core/CloudSyncClean.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DataDefine.h"
#include "core/FieldChanges.h"
#include "core/SQLite.KeyList.h"
#include "core/SQLite.ReceivedDate.h"
#include "core/TextTools.h"
#include "core/recovery/RepairedCloudRows.h"
#include "tasks/store/TaskTableWalk.h"

#include <sqlcipher/sqlite3.h>

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <optional>
#include <stdexcept>

namespace {

// The order is shared by position with the arrays in Params and BindFields, and TaskID must stay
// first because the row update skips entry 0. The asserts compare counts only: two names swapped
// would compile and store one column's value in another.
const char* const ColumnNames[] = {
    "TaskID", "Subject", "GTDType", "ProjectType", "Context", "Flagging", "Status", "CompletedPercent",
    "EstimatedTime", "StartDT", "ScheduleDT", "EndDT", "Quadrant", "Tag", "Remark", "RemindCheck", "RemindDT",
    "PreRemindMinute", "InMoney", "OutMoney", "Energy", "ParentID", "OrderIndex", "ContactID", "ContactName",
    "DeleteFlag", "CreateDT", "UpdateDT", "ClientModify", "RemindID", "ConnectContactID"};
constexpr int ColumnTotal = static_cast<int>(std::size(ColumnNames));
static_assert(ColumnTotal == TSQLiteTaskCursor::ColumnCount);

// The two key lists of this class: the keys a caller passed, and the keys of
// the rows an operation writes (the rows the query is then opened on).
const QString ArgumentList = QStringLiteral("TaskArgumentKeys");
const QString ChangedList = QStringLiteral("TaskChangedKeys");
// Holds just the key of the row SaveTaskEdit saves, apart from the other two lists so that filling
// it disturbs neither.
const QString FilledList = QStringLiteral("TaskFilledKeys");

// Rows without a parent. A stored root key (written by older versions'
// order-index shift) counts as none as well.
const QString TopLevelCondition = QStringLiteral(
    "(ParentID IS NULL OR ParentID = '' OR ParentID = :CloudRootID COLLATE NOCASE "
    "OR ParentID = :LocalRootID COLLATE NOCASE)");

// The local stamp of every written row.
const QString LocalStamp = QStringLiteral(", UpdateDT = :UpdateDT, ClientModify = 1");

// One test for the ways a row can be at the top: a blank parent or a root key.
bool IsTopLevelParent(const QString& parentID)
{
    return IsBlankStr(parentID) || IsAccountRootID(parentID);
}

// How the order-index operations store a parent: the top level of the
// tree as an empty text (NULL for a root key, as the row save stores it),
// any other parent as given.
QVariant StoredParent(const QString& parentID)
{
    if (IsAccountRootID(parentID))
        return {};
    if (IsBlankStr(parentID))
        return QString(QLatin1String(""));
    return parentID;
}

// NULL stays NULL, so an amount never entered is told apart from 0. Anything else is stored as a
// double, and a text that is no number becomes 0.
QVariant AsAmount(const QVariant& v)
{
    return StoredIsNull(v) ? QVariant() : QVariant(v.toDouble());
}

// Gives a qlonglong in both cases. StoresAs compares types as well as values, so another integer
// type here would make an unchanged row look changed.
QVariant Checked(bool valid, const QVariant& v, int fallback)
{
    return QVariant(static_cast<qlonglong>(valid ? StoredAsLargeInt(v) : fallback));
}

// 6 is the kind ProjectMeetingToTask writes; a kind that is not accepted is stored as that instead
// of being refused.
QVariant CheckedGTDType(const QVariant& v)
{
    return Checked(TDataValidCheck::CheckGTDTypeValid(v), v, 6);
}
QVariant CheckedProjectType(const QVariant& v)
{
    return Checked(TDataValidCheck::CheckProjectTypeValid(v), v, TDataValidCheck::DefaultProjectTypeValue());
}
QVariant CheckedStatus(const QVariant& v)
{
    return Checked(TDataValidCheck::CheckStatusValid(v), v, TDataValidCheck::DefaultStatusValue());
}
QVariant CheckedCompletedPercent(const QVariant& v)
{
    return Checked(TDataValidCheck::CheckCompletedPercentValid(v), v,
                   TDataValidCheck::DefaultCompletedPercentValue());
}
QVariant CheckedQuadrant(const QVariant& v)
{
    return Checked(TDataValidCheck::CheckQuadrantValid(v), v, TDataValidCheck::DefaultQuadrantValue());
}

// Goes with TopLevelCondition: a statement containing that text needs both values bound.
QVariantMap RootParams()
{
    return {{QStringLiteral("CloudRootID"), CloudRootID}, {QStringLiteral("LocalRootID"), LocalRootID}};
}

// The condition that picks the children of parentID (blank or a root key:
// the top level), its values added to params.
QString ChildrenCondition(const QString& parentID, QVariantMap& params)
{
    // The top-level text has brackets of its own, so a caller can add AND behind either result.
    // Each branch adds only the values its text names, to a map that may already hold others.
    if (IsTopLevelParent(parentID)) {
        params.insert(RootParams());
        return TopLevelCondition;
    }
    params.insert(QStringLiteral("ParentID"), parentID);
    return QStringLiteral("ParentID = :ParentID");
}

// The columns assignments ("GTDType = 2, Status = :Status") set to a value
// of the user's choosing, whatever was there: not those that adjust what
// is there (an expression over the column itself: a date filled where it
// is empty), which go to adjusted: derived from what was there, they are
// the user's only where that was.
QStringList SetColumns(const QString& assignments, QStringList* adjusted = nullptr)
{
    // Example: "ParentID = :NewParentID, OrderIndex = OrderIndex + :Count" returns ParentID, while
    // OrderIndex goes to adjusted because its value names the column itself.
    QStringList parts;
    int depth = 0;
    qsizetype from = 0;
    // Runs one step past the end, where a pretended comma closes the last part. A comma within
    // brackets, as in IFNULL(StartDT, 0), has depth 1 and does not split.
    for (qsizetype i = 0; i <= assignments.size(); ++i) {
        const QChar c = i < assignments.size() ? assignments.at(i) : QLatin1Char(',');
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            parts << assignments.mid(from, i - from);
            from = i + 1;
        }
    }
    QStringList columns;
    for (const QString& part : parts) {
        // The first equals sign ends the column name; later ones belong to the value, as in CASE
        // WHEN CompletedPercent = 100.
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString column = part.left(eq).trimmed();
        // (A parameter is no column, whatever its name.)
        const QString value = part.mid(eq + 1).remove(QRegularExpression(QStringLiteral(":\\w+")));
        if (column.isEmpty())
            continue;
        // With the parameters taken out, "Status = :Status" leaves an empty value and Status
        // counts as set. Left in, the name after the colon would match as a whole word and put
        // Status among the adjusted columns.
        if (!value.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(column))))
            columns << column;
        else if (adjusted)
            *adjusted << column;
    }
    return columns;
}

QString UpdateRowSQL()
{
    QStringList sets;
    // TaskID, entry 0, only picks the row and is not assigned; its value must still be in the map
    // for the WHERE clause.
    for (int i = 1; i < ColumnTotal; ++i)
        sets << QStringLiteral("%1 = :%1").arg(QLatin1String(ColumnNames[i]));
    return QStringLiteral("UPDATE Task SET ") + sets.join(QStringLiteral(", ")) +
           QStringLiteral(" WHERE TaskID = :TaskID");
}

QString InsertRowSQL()
{
    QStringList names;
    QStringList params;
    for (const char* name : ColumnNames) {
        names << QLatin1String(name);
        params << QLatin1Char(':') + QLatin1String(name);
    }
    return QStringLiteral("INSERT INTO Task (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
           params.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The recursive parts of the sub-tree and ancestor statements. UNION (not
// UNION ALL) drops a key met a second time, so a ParentID cycle ends the
// walk instead of running it forever.
QString SubTreeCTE(const QString& keySelect)
{
    // The keys of keySelect are part of the result without being looked up in Task: a key that has
    // no row still starts the walk, and rows naming it as their parent are found.
    return QStringLiteral("WITH RECURSIVE TaskSubTree(TaskID) AS (") + keySelect +
           QStringLiteral(" UNION SELECT T.TaskID FROM Task T JOIN TaskSubTree S ON T.ParentID = S.TaskID)");
}

QString AncestorCTE(const QString& keySelect)
{
    // Each step adds the parent of a row already reached. The test on NULL and empty ends the
    // chain at a top-level row; a parent key that names no row is added but leads no further.
    return QStringLiteral("WITH RECURSIVE TaskAncestors(TaskID) AS (") + keySelect +
           QStringLiteral(" UNION SELECT T.ParentID FROM Task T JOIN TaskAncestors A ON T.TaskID = A.TaskID "
                          "WHERE T.ParentID IS NOT NULL AND T.ParentID <> '')");
}

// The keys of the existing rows of a sub-tree (or chain) that pass the
// condition on T, in walking order: the starting rows first, then level by
// level. CROSS JOIN keeps the walk as the outer loop.
QString SubTreeRows(const QString& keySelect, const QString& condition)
{
    // The join drops walked keys that have no row. The condition is applied after the walk, so a
    // row that fails it still leads to its children: a live task below a deleted one is found.
    return SubTreeCTE(keySelect) +
           QStringLiteral(" SELECT T.TaskID FROM TaskSubTree S CROSS JOIN Task T ON T.TaskID = S.TaskID WHERE ") +
           condition;
}

QString AncestorRows(const QString& keySelect, const QString& condition)
{
    // The same join for the chain: a parent key that names no row falls out here.
    return AncestorCTE(keySelect) +
           QStringLiteral(" SELECT T.TaskID FROM TaskAncestors A CROSS JOIN Task T ON T.TaskID = A.TaskID WHERE ") +
           condition;
}

const QString KeyParam = QStringLiteral(":TaskID");

QString SelectKey()
{
    return QStringLiteral("SELECT ") + KeyParam;
}

void CheckKey(const QString& taskID, const TDMSQLite* db)
{
    // Asked before a write, since WriteRow's insert would otherwise turn a blank key into a row of
    // its own.
    if (IsBlankStr(taskID))
        throw Platform::TSqlError(SQLITE_CONSTRAINT,
                                  QStringLiteral("A task row needs a key (database \"%1\")")
                                      .arg(db ? db->DataBaseFileName() : QString()));
}

} // namespace

QVariantMap TSQLiteTaskRow::Params() const
{
    // Pointers in the order of ColumnNames: values[i] is stored under ColumnNames[i]. A new column
    // needs its place here, in the names and in BindFields alike.
    const QVariant* values[] = {&TaskID, &Subject, &GTDType, &ProjectType, &Context, &Flagging, &Status,
                                &CompletedPercent, &EstimatedTime, &StartDT, &ScheduleDT, &EndDT, &Quadrant, &Tag,
                                &Remark, &RemindCheck, &RemindDT, &PreRemindMinute, &InMoney, &OutMoney, &Energy,
                                &ParentID, &OrderIndex, &ContactID, &ContactName, &DeleteFlag, &CreateDT, &UpdateDT,
                                &ClientModify, &RemindID, &ConnectContactID};
    static_assert(std::size(values) == ColumnTotal);
    QVariantMap params;
    for (int i = 0; i < ColumnTotal; ++i)
        params.insert(QLatin1String(ColumnNames[i]), *values[i]);
    return params;
}

TSQLiteTask::TSQLiteTask(TDMSQLite* dmSQLite)
    : TSQLiteBase(dmSQLite)
{
}

QString TSQLiteTask::FieldList()
{
    // Also the select list of the streamed LoadAllTask, so TSQLiteTaskCursor gets its columns in
    // this order.
    static const QString list = [] {
        QStringList names;
        for (const char* name : ColumnNames)
            names << QLatin1String(name);
        return names.join(QStringLiteral(", "));
    }();
    return list;
}

void TSQLiteTask::BindFields()
{
    TSQLiteFieldPtr* handles[] = {&FTaskID, &FSubject, &FGTDType, &FProjectType, &FContext, &FFlagging, &FStatus,
                                  &FCompletedPercent, &FEstimatedTime, &FStartDT, &FScheduleDT, &FEndDT, &FQuadrant,
                                  &FTag, &FRemark, &FRemindCheck, &FRemindDT, &FPreRemindMinute, &FInMoney,
                                  &FOutMoney, &FEnergy, &FParentID, &FOrderIndex, &FContactID, &FContactName,
                                  &FDeleteFlag, &FCreateDT, &FUpdateDT, &FClientModify, &FRemindID,
                                  &FConnectContactID};
    static_assert(std::size(handles) == ColumnTotal);
    // Handles are looked up by name, so the array has to match ColumnNames but not the column
    // order of the open statement.
    for (int i = 0; i < ColumnTotal; ++i)
        *handles[i] = FQuery->FindField(QLatin1String(ColumnNames[i]));
}

TSQLiteTaskRow TSQLiteTask::CurrentRow() const
{
    // A handle that is not set reads as NULL instead of being dereferenced.
    const auto value = [](const TSQLiteFieldPtr& f) { return f ? f->Value() : QVariant(); };
    TSQLiteTaskRow r;
    r.TaskID = value(FTaskID);
    r.Subject = value(FSubject);
    r.GTDType = value(FGTDType);
    r.ProjectType = value(FProjectType);
    r.Context = value(FContext);
    r.Flagging = value(FFlagging);
    r.Status = value(FStatus);
    r.CompletedPercent = value(FCompletedPercent);
    r.EstimatedTime = value(FEstimatedTime);
    r.StartDT = value(FStartDT);
    r.ScheduleDT = value(FScheduleDT);
    r.EndDT = value(FEndDT);
    r.Quadrant = value(FQuadrant);
    r.Tag = value(FTag);
    r.Remark = value(FRemark);
    r.RemindCheck = value(FRemindCheck);
    r.RemindDT = value(FRemindDT);
    r.PreRemindMinute = value(FPreRemindMinute);
    r.InMoney = value(FInMoney);
    r.OutMoney = value(FOutMoney);
    r.Energy = value(FEnergy);
    r.ParentID = value(FParentID);
    r.OrderIndex = value(FOrderIndex);
    r.ContactID = value(FContactID);
    r.ContactName = value(FContactName);
    r.DeleteFlag = value(FDeleteFlag);
    r.CreateDT = value(FCreateDT);
    r.UpdateDT = value(FUpdateDT);
    r.ClientModify = value(FClientModify);
    r.RemindID = value(FRemindID);
    r.ConnectContactID = value(FConnectContactID);
    return r;
}

// ---------------------------------------------------------------- loaders

bool TSQLiteTask::LoadTask(const QString& taskID)
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM Task WHERE TaskID = :TaskID"),
         {{QStringLiteral("TaskID"), taskID}});
    // For an unknown key the result is false and the query is open without rows.
    return FQuery->RecordCount() == 1;
}

void TSQLiteTask::LoadTask(const QStringList& taskIDs)
{
    // Opened inside the callback, while the temporary list holds the keys; the statement text does
    // not contain the keys themselves.
    TSQLiteKeyList::With(*FDMSQLite, ArgumentList, taskIDs, [this](const QString& keys) {
        Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM Task WHERE TaskID IN (") + keys +
             QLatin1Char(')'));
    });
}

void TSQLiteTask::LoadAllTask()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM Task"));
}

qint64 TSQLiteTask::LoadAllTask(const std::function<void(const TSQLiteTaskCursor&)>& perRow)
{
    // The cursor is a temporary around the running statement, made anew for each row, so perRow
    // must copy what it wants to keep.
    return Stream(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM Task"), {},
                  [&perRow](Platform::TSqlStatement& st) { perRow(TSQLiteTaskCursor(st)); });
}

void TSQLiteTask::LoadRecycleTask()
{
    // Only 1: rows with DeleteFlag 2 have left the recycle bin as well and wait for CleanTask.
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM Task WHERE DeleteFlag = 1"));
}

void TSQLiteTask::LoadSyncTask()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM Task WHERE ClientModify = 1"));
}

void TSQLiteTask::LoadEmptyTask()
{
    // A condition no row can meet gives the full set of columns and no data.
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM Task WHERE 1 = 2"));
}

namespace {
// Four columns instead of the full list: after LoadHashTask the others are not in the query, so
// CurrentRow cannot give a complete row to write back.
const char HashTaskSQL[] = "SELECT TaskID, Subject, GTDType, ParentID FROM Task";
} // namespace

void TSQLiteTask::LoadHashTask()
{
    Open(QLatin1String(HashTaskSQL));
}

qint64 TSQLiteTask::LoadHashTask(
    const std::function<void(const QString& taskID, const QString& subject, int gtdType, const QString& parentID)>&
        perRow,
    TGTDTypeSet subjectKinds)
{
    // Remembered, so that the loads of a few kinds after it read only
    // their rows while the table stays as it was.
    return TaskTableWalk::Walk(*FDMSQLite, perRow, subjectKinds);
}

// ------------------------------------------------------- single-row writes

bool TSQLiteTask::WriteRow(const TSQLiteTaskRow& row)
{
    static const QString update = UpdateRowSQL();
    static const QString insert = InsertRowSQL();
    const QVariantMap params = row.Params();
    // SQLite counts a row that the WHERE clause matched even when no value differs, so 0 means the
    // key has no row and the insert follows. The update names every column, so a member left unset
    // overwrites the stored value with NULL.
    if (Exec(update, params) > 0)
        return false;
    Exec(insert, params);
    return true;
}

namespace {

// The row SaveTaskEdit stores for a buffer, unstamped.
TSQLiteTaskRow RowOfEdit(const TTaskEditData& e)
{
    // UpdateDT and ClientModify stay unset here: SaveTaskEdit stamps them, and StoresAs leaves
    // them out of its comparison.
    TSQLiteTaskRow r;
    r.TaskID = e.TaskID;
    r.Subject = e.Subject;
    // The checked columns take a default in place of a value the checks reject, so the stored row
    // can differ from the buffer.
    r.GTDType = CheckedGTDType(e.GTDType);
    r.ProjectType = CheckedProjectType(e.ProjectType);
    r.Context = e.Context;
    r.Flagging = QVariant(qint64(e.Flagging ? 1 : 0));
    r.Status = CheckedStatus(e.Status);
    r.CompletedPercent = CheckedCompletedPercent(e.CompletedPercent);
    r.EstimatedTime = QVariant(qint64(e.EstimatedTime));
    r.StartDT = DateTimeToStoredSeconds(e.StartDT);
    r.ScheduleDT = DateTimeToStoredSeconds(e.ScheduleDT);
    r.EndDT = DateTimeToStoredSeconds(e.EndDT);
    r.Quadrant = CheckedQuadrant(e.Quadrant);
    r.Tag = e.Tag;
    r.Remark = e.Remark;
    r.RemindCheck = QVariant(qint64(e.RemindCheck ? 1 : 0));
    r.RemindDT = DateTimeToStoredSeconds(e.RemindDT);
    r.PreRemindMinute = QVariant(qint64(e.PreRemindMinute));
    r.InMoney = AsAmount(e.InMoney);
    r.OutMoney = AsAmount(e.OutMoney);
    r.Energy = e.Energy;
    // A root key becomes NULL, while a blank parent is passed on as it is; TopLevelCondition
    // accepts both.
    r.ParentID = IsAccountRootID(e.ParentID) ? QVariant() : QVariant(e.ParentID);
    r.OrderIndex = QVariant(qint64(e.OrderIndex));
    r.ContactID = e.ContactID;
    r.ContactName = e.ContactName;
    r.DeleteFlag = QVariant(qint64(e.DeleteFlag));
    r.CreateDT = DateTimeToStoredSeconds(e.CreateDT);
    r.RemindID = e.RemindID;
    r.ConnectContactID = e.ConnectContactID;
    return r;
}

} // namespace

bool TSQLiteTask::StoresAs(const TSQLiteTaskRow& stored, const TTaskEditData& taskEdit)
{
    // Tells whether saving the buffer would leave the stored row as it is. It builds the row
    // SaveTaskEdit would write and evens out, in a copy of the stored one, the differences that do
    // not matter; the rest must agree in type and value.
    TSQLiteTaskRow written = RowOfEdit(taskEdit);
    TSQLiteTaskRow kept = stored;
    // The top level however it is written; the stamp is not compared.
    const auto topLevel = [](const QVariant& AParent) {
        return StoredIsNull(AParent) || IsTopLevelParent(AParent.toString());
    };
    if (topLevel(kept.ParentID) && topLevel(written.ParentID))
        kept.ParentID = written.ParentID;
    kept.UpdateDT = written.UpdateDT;
    kept.ClientModify = written.ClientModify;
    // A text column shows no text for NULL as for an empty text.
    for (QVariant TSQLiteTaskRow::*text : {&TSQLiteTaskRow::Subject, &TSQLiteTaskRow::Context, &TSQLiteTaskRow::Tag,
                                           &TSQLiteTaskRow::Remark, &TSQLiteTaskRow::Energy,
                                           &TSQLiteTaskRow::ContactID, &TSQLiteTaskRow::ContactName,
                                           &TSQLiteTaskRow::RemindID, &TSQLiteTaskRow::ConnectContactID}) {
        const QVariant& a = kept.*text;
        const QVariant& b = written.*text;
        // The written form is copied over because the comparison at the end does tell NULL from an
        // empty text.
        if ((StoredIsNull(a) || (a.typeId() == QMetaType::QString && a.toString().isEmpty())) &&
            (StoredIsNull(b) || (b.typeId() == QMetaType::QString && b.toString().isEmpty())))
            kept.*text = written.*text;
    }
    // A flag or a number of minutes shows nothing for NULL as for 0.
    for (QVariant TSQLiteTaskRow::*number : {&TSQLiteTaskRow::Flagging, &TSQLiteTaskRow::RemindCheck,
                                             &TSQLiteTaskRow::EstimatedTime, &TSQLiteTaskRow::PreRemindMinute}) {
        // Works one way only, as RowOfEdit writes an integer in these four columns and never NULL.
        // A stored NULL against a written 0 counts as alike; against a written 15 it is a change.
        if (StoredIsNull(kept.*number) && !StoredIsNull(written.*number) && (written.*number).toLongLong() == 0)
            kept.*number = written.*number;
    }
    const QVariantMap a = kept.Params();
    const QVariantMap b = written.Params();
    // Both maps come from Params and hold the same sorted keys, so the two iterators stand on the
    // same column at each step.
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend() && j != b.cend(); ++i, ++j) {
        const bool nullA = StoredIsNull(i.value());
        // The type counts too: an integer 1 and a double 1.0 are taken as different. Two NULLs are
        // equal whatever their type.
        if (nullA != StoredIsNull(j.value()) || (!nullA && (i.value().typeId() != j.value().typeId() ||
                                                            i.value() != j.value())))
            return false;
    }
    return true;
}

int TSQLiteTask::SaveTaskEdit(const TTaskEditData& e)
{
    // A row stored with an empty or blank key is still edited under it; no
    // row is ever written under such a key anew.
    bool stored = false;
    QVariant storedParent;
    if (e.EditFormState == efsEdit)
        Stream(QStringLiteral("SELECT ParentID FROM Task WHERE TaskID = :TaskID"), {{QStringLiteral("TaskID"), e.TaskID}},
               [&](Platform::TSqlStatement& st) {
                   stored = true;
                   storedParent = st.ColumnValue(0);
               });
    // stored is true only for an edit whose row exists, so new rows and edits of a row that has
    // gone must bring a key that is not blank.
    if (!stored)
        CheckKey(e.TaskID, FDMSQLite);
    // A parent the row had already is kept whatever it is; a new one must
    // keep the tree sound.
    const auto sameParent = [&] {
        const QString before = StoredIsNull(storedParent) ? QString() : storedParent.toString();
        // Two spellings of the top level, such as NULL and a root key, are no move; one side at
        // the top and the other not is always one. Only two real parents are compared as keys.
        if (IsTopLevelParent(before) || IsTopLevelParent(e.ParentID))
            return IsTopLevelParent(before) && IsTopLevelParent(e.ParentID);
        return SameKeyText(before, e.ParentID);
    };
    // Leaving an unchanged parent unchecked lets the other fields of a row be saved even when that
    // parent would not pass.
    if (!stored || !sameParent())
        CheckParent({e.TaskID}, e.ParentID);
    TSQLiteTaskRow r = RowOfEdit(e);
    r.UpdateDT = QVariant(GetNowSeconds());
    r.ClientModify = QVariant(qint64(1));

    // Stays 0 for a new row and for an edit whose row has gone; otherwise the caller gets the
    // status from before the save.
    int prevStatus = 0;
    TDMSQLiteTransaction transaction(*FDMSQLite);
    if (e.EditFormState == efsEdit) {
        // Must be read before WriteRow replaces it; both run in the same transaction.
        Stream(QStringLiteral("SELECT Status FROM Task WHERE TaskID = :TaskID"), {{QStringLiteral("TaskID"), e.TaskID}},
               [&prevStatus](Platform::TSqlStatement& st) { prevStatus = static_cast<int>(st.ColumnInt64(0)); });
        // A value the program filled from what was there (a date where it
        // was empty) stays the repair's where that was the repair's.
        std::optional<TSQLiteKeyList> filledRow;
        std::optional<RepairedCloudRows::TDerivedFill> derived;
        // Set up before the write, while the old values are still in the row; Keep follows once
        // the new ones are in. Both optionals stay empty when the buffer names no filled column.
        if (!e.Filled.isEmpty()) {
            filledRow.emplace(*FDMSQLite, FilledList);
            filledRow->Fill({e.TaskID});
            derived.emplace(FDMSQLite->SQLiteConnection(), QStringLiteral("Task"), filledRow->SelectSQL(), e.Filled);
        }
        WriteRow(r);
        if (derived) {
            derived->Keep();
            filledRow->Clear();
        }
    } else {
        static const QString insert = InsertRowSQL();
        // A plain insert without a try at updating, so a new row never overwrites one that is
        // there.
        Exec(insert, r.Params());
    }
    transaction.Commit();
    // Reached only after the commit: a save that throws leaves the local-change flag alone.
    MarkClientDataChange();
    return prevStatus;
}

void TSQLiteTask::PostSQLite(TSQLiteTaskRow& row)
{
    // The stamp and a root parent are changed in the caller's row itself, so the buffer matches
    // what the table holds afterwards.
    CheckKey(StoredAsString(row.TaskID), FDMSQLite);
    row.UpdateDT = QVariant(GetNowSeconds());
    row.ClientModify = QVariant(qint64(1));
    if (!StoredIsNull(row.ParentID) && IsAccountRootID(StoredAsString(row.ParentID)))
        row.ParentID = QVariant();
    TDMSQLiteTransaction transaction(*FDMSQLite);
    WriteRow(row);
    transaction.Commit();
    MarkClientDataChange();
}

void TSQLiteTask::AssignedValue(const TSQLiteTask& value)
{
    // The row comes from value's own query and is written through this object's connection; the
    // query of this object is neither read nor moved.
    const TSQLiteTaskRow s = value.CurrentRow();
    CheckKey(StoredAsString(s.TaskID), FDMSQLite);
    TSQLiteTaskRow r;
    r.TaskID = StoredAsString(s.TaskID);
    r.Subject = StoredAsString(s.Subject);
    r.Context = StoredAsString(s.Context);
    r.Tag = StoredAsString(s.Tag);
    r.Remark = StoredAsString(s.Remark);
    r.Energy = StoredAsString(s.Energy);
    r.ContactID = StoredAsString(s.ContactID);
    r.ContactName = StoredAsString(s.ContactName);
    r.RemindID = StoredAsString(s.RemindID);
    r.ConnectContactID = StoredAsString(s.ConnectContactID);
    // A received kind, project type, status, percentage or quadrant that the checks reject is
    // stored as its default; the copy goes on.
    r.GTDType = CheckedGTDType(s.GTDType);
    r.ProjectType = CheckedProjectType(s.ProjectType);
    r.Status = CheckedStatus(s.Status);
    r.CompletedPercent = CheckedCompletedPercent(s.CompletedPercent);
    r.Quadrant = CheckedQuadrant(s.Quadrant);
    r.Flagging = QVariant(StoredAsLargeInt(s.Flagging));
    r.RemindCheck = QVariant(StoredAsLargeInt(s.RemindCheck));
    r.EstimatedTime = QVariant(StoredAsLargeInt(s.EstimatedTime));
    r.PreRemindMinute = QVariant(StoredAsLargeInt(s.PreRemindMinute));
    r.OrderIndex = QVariant(StoredAsLargeInt(s.OrderIndex));
    r.DeleteFlag = QVariant(StoredAsLargeInt(s.DeleteFlag));
    r.InMoney = AsAmount(s.InMoney);
    r.OutMoney = AsAmount(s.OutMoney);
    r.StartDT = ReceivedDate(s.StartDT);
    r.ScheduleDT = ReceivedDate(s.ScheduleDT);
    r.EndDT = ReceivedDate(s.EndDT);
    r.RemindDT = ReceivedDate(s.RemindDT);
    // Not passed through ReceivedDate like the four dates above, but stored as the number
    // received.
    r.CreateDT = QVariant(StoredAsLargeInt(s.CreateDT));
    // Unlike the text columns, the parent keeps its NULL, and a root key is turned into NULL.
    r.ParentID = StoredIsNull(s.ParentID) || IsAccountRootID(StoredAsString(s.ParentID))
                     ? QVariant()
                     : QVariant(StoredAsString(s.ParentID));
    r.UpdateDT = QVariant(GetNowSeconds());
    // With 0 the row is not among those LoadSyncTask opens, and no change flag is raised below:
    // what the synchronisation brought is not marked for sending back.
    r.ClientModify = QVariant(qint64(0));
    TDMSQLiteTransaction transaction(*FDMSQLite);
    WriteRow(r);
    transaction.Commit();
}

int TSQLiteTask::UpdateClientModifyFalse()
{
    // Clears the mark on every row that carries it, not on a list of keys, so a caller has to be
    // done with all marked rows before this runs.
    return Exec(QStringLiteral("UPDATE Task SET UpdateDT = :UpdateDT, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("UpdateDT"), QVariant(GetNowSeconds())}});
}

QStringList TSQLiteTask::CleanTask()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw Platform::TSqlError(SQLITE_MISUSE, QStringLiteral("No data centre to reach the attachment database"));
    // Attachments live in a database of their own; the one of the same account, cloud or local, is
    // passed to the other overload.
    return CleanTask(center->GetDMSQLiteAttachment(FDMSQLite->CloudAccount()));
}

QStringList TSQLiteTask::CleanTask(TDMSQLite* attachment, bool uploadedOnly, const QStringList* candidates)
{
    // The two databases must differ: each gets its own transaction and its own key list below.
    if (!attachment || attachment == FDMSQLite)
        throw Platform::TSqlError(SQLITE_MISUSE, QStringLiteral("CleanTask needs the account's attachment database"));
    QStringList removed;
    // uploadedOnly leaves the choice to CloudSyncPurgeableKeys, the only place where candidates is
    // used. Otherwise each row with DeleteFlag 2 goes.
    if (uploadedOnly)
        removed = CloudSyncPurgeableKeys(*FDMSQLite, QStringLiteral("Task"), QStringLiteral("TaskID"), candidates);
    else
        Stream(QStringLiteral("SELECT TaskID FROM Task WHERE DeleteFlag = 2"), {},
               [&removed](Platform::TSqlStatement& st) { removed << st.ColumnText(0); });
    if (removed.isEmpty())
        return removed;
    {
        // The attachments go first, in a transaction of their own. Should the second transaction
        // fail, the Task rows still carry DeleteFlag 2, so a later plain run lists them again and
        // these deletes then find nothing to do.
        TDMSQLiteTransaction transaction(*attachment);
        // A temporary list belongs to one connection, so the keys are filled in a second time for
        // the task database.
        TSQLiteKeyList keys(*attachment, ArgumentList);
        keys.Fill(removed);
        const QString in = QStringLiteral(" WHERE ForeignID IN (") + keys.SelectSQL() + QLatin1Char(')');
        attachment->SQLExce(QStringLiteral("DELETE FROM Attachment") + in);
        attachment->SQLExce(QStringLiteral("DELETE FROM HTMLAttachment") + in);
        keys.Clear();
        transaction.Commit();
    }
    TDMSQLiteTransaction transaction(*FDMSQLite);
    TSQLiteKeyList keys(*FDMSQLite, ArgumentList);
    keys.Fill(removed);
    const QString byTask = QStringLiteral(" WHERE TaskID IN (") + keys.SelectSQL() + QLatin1Char(')');
    // The rows that refer to the tasks go in the same transaction as the tasks, so neither
    // disappears without the other.
    Exec(QStringLiteral("DELETE FROM TaskCirculate") + byTask);
    Exec(QStringLiteral("DELETE FROM TaskContact") + byTask);
    Exec(QStringLiteral("DELETE FROM TaskSummary") + byTask);
    Exec(QStringLiteral("DELETE FROM Task") + byTask);
    // Reminders name their task in ForeignID, hence the separate condition. It reads the key list
    // and not the Task table, so it can run after the tasks are deleted.
    Exec(QStringLiteral("DELETE FROM Remind WHERE ForeignID IN (") + keys.SelectSQL() + QLatin1Char(')'));
    keys.Clear();
    transaction.Commit();
    return removed;
}

// -------------------------------------------------- sub-trees and chains

QString TSQLiteTask::GetRecurseSQLFrom(const QString& keySelect)
{
    // Has no join with Task, so the starting keys are in the result even when they have no row.
    // The text can stand inside IN (...), as CheckParent uses it.
    return SubTreeCTE(keySelect) + QStringLiteral(" SELECT TaskID FROM TaskSubTree");
}

QString TSQLiteTask::GetUpRecurseSQLFrom(const QString& keySelect)
{
    return AncestorCTE(keySelect) + QStringLiteral(" SELECT TaskID FROM TaskAncestors");
}

QString TSQLiteTask::GetRecurseSQLTaskID(const QString& keyParameter)
{
    // keyParameter is the parameter's name with its colon, such as ":CheckRoot"; the caller binds
    // the value.
    return GetRecurseSQLFrom(QStringLiteral("SELECT ") + keyParameter);
}

QString TSQLiteTask::GetUpRecurseSQLTaskID(const QString& keyParameter)
{
    return GetUpRecurseSQLFrom(QStringLiteral("SELECT ") + keyParameter);
}

void TSQLiteTask::GetRecurseTaskID(const QString& taskID, QStringList& taskIDs)
{
    // Appends to taskIDs without clearing it: the row itself first, then the rows below it level
    // by level, deleted ones among them.
    Stream(SubTreeRows(SelectKey(), QStringLiteral("1 = 1")), {{QStringLiteral("TaskID"), taskID}},
           [&taskIDs](Platform::TSqlStatement& st) { taskIDs << st.ColumnText(0); });
}

void TSQLiteTask::GetLiveRecurseTaskID(const QString& taskID, QStringList& taskIDs)
{
    // A NULL DeleteFlag counts as live here.
    Stream(SubTreeRows(SelectKey(), QStringLiteral("IFNULL(T.DeleteFlag, 0) = 0")), {{QStringLiteral("TaskID"), taskID}},
           [&taskIDs](Platform::TSqlStatement& st) { taskIDs << st.ColumnText(0); });
}

// ------------------------------------------------------ changed-row helpers

QStringList TSQLiteTask::OpenChanged(bool reversed)
{
    // A key listed twice (a drag list may repeat an entry) gives its row
    // once, at its first position.
    Open(QStringLiteral("SELECT ") + FieldList() +
         QStringLiteral(" FROM (SELECT KeyID, MIN(Seq) AS Seq FROM temp.") + ChangedList +
         QStringLiteral(" GROUP BY KeyID) C CROSS JOIN Task T ON T.TaskID = C.KeyID ORDER BY C.Seq") +
         (reversed ? QStringLiteral(" DESC") : QString()));
    // Collecting the keys runs the query to its end, so it is put back on the first row for the
    // caller. Seq is the place in the changed list: A, B, A gives A then B, and reversed gives B
    // then A.
    QStringList keys;
    keys.reserve(FQuery->RecordCount());
    for (FQuery->First(); !FQuery->Eof(); FQuery->Next())
        keys << FTaskID->AsString();
    FQuery->First();
    return keys;
}

QStringList TSQLiteTask::WriteChanged(const std::function<QStringList()>& write)
{
    QStringList keys;
    try {
        // write makes the changes and returns the keys; where it also opens the query on the
        // changed rows, that happens before the commit.
        TDMSQLiteTransaction transaction(*FDMSQLite);
        keys = write();
        transaction.Commit();
    } catch (...) {
        // The query may already be open on rows whose changes did not go through, so it is closed
        // before the error is passed on.
        FQuery->Close();
        throw;
    }
    // No keys means nothing was changed, and the local-change flag stays as it was.
    if (!keys.isEmpty())
        MarkClientDataChange();
    return keys;
}

QStringList TSQLiteTask::OpenRows(const QStringList& taskIDs)
{
    // Writes and stamps no task: the changed list serves only to open the rows in the given order.
    TSQLiteKeyList(*FDMSQLite, ChangedList).Fill(taskIDs);
    return OpenChanged(false);
}

QStringList TSQLiteTask::UpdateSelected(const QString& select, const QVariantMap& selectParams,
                                        const QString& assignments, QVariantMap assignParams,
                                        const QStringList* arguments, bool topDown)
{
    return WriteChanged([&] {
        // Filled first because the select may read this list, as the ones of SetStatus and
        // SetQuadrant do.
        if (arguments)
            TSQLiteKeyList(*FDMSQLite, ArgumentList).Fill(*arguments);
        TSQLiteKeyList changed(*FDMSQLite, ChangedList);
        // The rows are fixed in the list before the update. Selecting them again afterwards would
        // lose them: CompletedTask asks for Status <> 5, and its update sets 5.
        if (changed.FillFromSelect(select, selectParams) > 0) {
            assignParams.insert(QStringLiteral("UpdateDT"), QVariant(GetNowSeconds()));
            // A value filled from what is there (a date where it is empty)
            // stays the repair's where that was the repair's.
            QStringList adjusted;
            // For Doing, StartDT and CompletedPercent occur in their own values and go to
            // adjusted, while Status lands in set.
            const QStringList set = SetColumns(assignments, &adjusted);
            RepairedCloudRows::TDerivedFill derived(FDMSQLite->SQLiteConnection(), QStringLiteral("Task"),
                                                    changed.SelectSQL(), adjusted);
            // LocalStamp begins with a comma, so assignments must hold at least one column and
            // must not end in a comma.
            Exec(QStringLiteral("UPDATE Task SET ") + assignments + LocalStamp + QStringLiteral(" WHERE TaskID IN (") +
                     changed.SelectSQL() + QLatin1Char(')'),
                 assignParams);
            // What the user set is theirs, even where it was there already
            // (a repair's record of the rows: the triggers see only what
            // changes).
            RepairedCloudRows::SettleWritten(FDMSQLite->SQLiteConnection(), QStringLiteral("Task"), changed.SelectSQL(),
                                             set);
            derived.Keep();
        }
        // Also reached when the select found no row, so the caller gets an open query in that case
        // too.
        return OpenChanged(topDown);
    });
}

// ------------------------------------------------------------ order index

void TSQLiteTask::CheckParent(const QStringList& taskIDs, const QString& parentID)
{
    // A blank parent is the top level and suits any row; without rows there is nothing to check.
    if (IsBlankStr(parentID) || taskIDs.isEmpty())
        return;
    const bool cloudAccount = FDMSQLite->CloudAccount();
    // refuse always throws, so nothing after a call to it runs.
    const auto refuse = [&](const QString& taskID, const char* why) {
        throw Platform::TSqlError(SQLITE_CONSTRAINT, QStringLiteral("The task \"%1\" cannot be placed below \"%2\": %3")
                                                         .arg(taskID, parentID, QLatin1String(why)));
    };
    // Either root is the top level, stored as no parent.
    if (IsAccountRootID(parentID))
        return;
    // The sub-tree test below starts from the key itself and would catch equal keys too; coming
    // first, this one gives the plainer message.
    for (const QString& key : taskIDs) {
        if (SameKeyText(key, parentID))
            refuse(key, "a task cannot be its own parent");
    }
    // The first of the rows whose sub-tree holds the parent.
    QString below;
    // Example: A holds B and B holds C. To place A below C, the walk from A gives A, B, C; the
    // parent C is among them, so below becomes A and the move is refused.
    for (const QString& key : taskIDs) {
        Stream(QStringLiteral("SELECT 1 WHERE :ParentID IN (") + GetRecurseSQLTaskID(QStringLiteral(":CheckRoot")) +
                   QLatin1Char(')'),
               {{QStringLiteral("ParentID"), parentID}, {QStringLiteral("CheckRoot"), key}},
               [&](Platform::TSqlStatement&) { below = key; });
        if (!below.isEmpty())
            break;
    }
    if (!below.isEmpty())
        refuse(below, "it lies in the task's own sub-tree");
    // A row of the other account: this account has no such row, the other
    // one has.
    bool here = false;
    Stream(QStringLiteral("SELECT 1 FROM Task WHERE TaskID = :ParentID"), {{QStringLiteral("ParentID"), parentID}},
           [&here](Platform::TSqlStatement&) { here = true; });
    // A parent found here settles it; the other database is asked only when this one has no such
    // row.
    if (here)
        return;
    TDataMgrCenter* center = DataMgrCenter();
    TDMSQLite* other = center ? center->GetDMSQLite(!cloudAccount) : nullptr;
    // Without a second open database nothing can be said about the key, and it passes. A key that
    // neither database holds passes as well.
    if (!other || other == FDMSQLite || !other->Connected())
        return;
    bool there = false;
    other->SQLStream(QStringLiteral("SELECT 1 FROM Task WHERE TaskID = :ParentID"),
                     {{QStringLiteral("ParentID"), parentID}}, [&there](Platform::TSqlStatement&) { there = true; });
    // This refusal is about the parent and holds for all the rows, so the message simply names the
    // first.
    if (there)
        refuse(taskIDs.first(), "it belongs to the other account");
}

int TSQLiteTask::GetMaxOrderIndex(const QString& parentID)
{
    QVariantMap params;
    QString sql = QStringLiteral("SELECT MAX(OrderIndex) FROM Task WHERE ") + ChildrenCondition(parentID, params);
    // The result is the next place, not the highest in use: children at 1, 2 and 5 give 6, and a
    // parent without children gives 1. Deleted children count too, so a new row does not take a
    // place one of them still holds.
    int next = 1;
    Stream(sql, params, [&next](Platform::TSqlStatement& st) {
        // MAX over no rows, or over NULLs alone, is one row holding NULL; next then keeps its 1.
        if (!st.ColumnIsNull(0))
            next = static_cast<int>(st.ColumnInt64(0)) + 1;
    });
    return next;
}

bool TSQLiteTask::InPlace(const QString& parentID, const QString& beforeTaskID, const QStringList& taskIDs)
{
    // The question is whether the rows already stand, in this order, directly before beforeTaskID,
    // or at the end of the list when that is empty. If so, placing them there would change
    // nothing.
    if (taskIDs.isEmpty())
        return false;
    QVariantMap params;
    QString sql = QStringLiteral("SELECT TaskID, OrderIndex FROM Task WHERE ") + ChildrenCondition(parentID, params);
    sql += QStringLiteral(" AND IFNULL(DeleteFlag, 0) = 0 ORDER BY OrderIndex, rowid");
    QStringList shown;
    bool ordered = true;
    qint64 last = 0;
    Stream(sql, params, [&](Platform::TSqlStatement& st) {
        const bool integer = st.ColumnType(1) == Platform::TSqlStatement::SqlInteger;
        // Each index must be an integer and larger than the one before. For the first row only the
        // type is tested, as last holds no row's value yet.
        if (!integer || (!shown.isEmpty() && st.ColumnInt64(1) <= last))
            ordered = false;
        last = st.ColumnInt64(1);
        shown << st.ColumnText(0);
    });
    // Rows of one place in an order the view may show either way are
    // moved, so that they get one.
    if (!ordered)
        return false;
    qsizetype end = shown.size();
    if (!beforeTaskID.isEmpty()) {
        // -1 stands for not found and keeps the search running; a beforeTaskID that is not among
        // the live children ends in false.
        end = -1;
        for (qsizetype i = 0; i < shown.size() && end < 0; ++i)
            if (SameKeyText(shown[i], beforeTaskID))
                end = i;
        if (end < 0)
            return false;
    }
    // Fewer rows stand before that point than are listed. Leaving here also keeps the index below
    // from going negative.
    if (end < taskIDs.size())
        return false;
    // Example: A, B, C, D are shown, beforeTaskID is D and taskIDs is B, C. end is 3, so places 1
    // and 2 are compared with B and C, and the answer is true.
    for (qsizetype i = 0; i < taskIDs.size(); ++i)
        if (!SameKeyText(shown[end - taskIDs.size() + i], taskIDs[i]))
            return false;
    return true;
}

QStringList TSQLiteTask::ExchageOrderIndex(const QString& taskID1, const QString& taskID2)
{
    return WriteChanged([&] {
        QVariant index1;
        QVariant index2;
        // Reaches 2 only when both keys have a row; one key given twice gives 1, and nothing is
        // swapped.
        int rows = 0;
        Stream(QStringLiteral("SELECT TaskID, OrderIndex FROM Task WHERE TaskID = :TaskID1 OR TaskID = :TaskID2"),
               {{QStringLiteral("TaskID1"), taskID1}, {QStringLiteral("TaskID2"), taskID2}},
               [&](Platform::TSqlStatement& st) {
                   ++rows;
                   (st.ColumnText(0) == taskID1 ? index1 : index2) = st.ColumnValue(1);
               });
        TSQLiteKeyList changed(*FDMSQLite, ChangedList);
        // Empties what an earlier operation left, so OpenChanged shows no rows when nothing is
        // swapped.
        changed.Clear();
        // Two rows of one index would be written as they are.
        if (rows == 2 && index1 != index2) {
            const QString sql = QStringLiteral("UPDATE Task SET OrderIndex = :OrderIndex") + LocalStamp +
                                QStringLiteral(" WHERE TaskID = :TaskID");
            const QVariant now(GetNowSeconds());
            Exec(sql, {{QStringLiteral("OrderIndex"), index2}, {QStringLiteral("UpdateDT"), now},
                       {QStringLiteral("TaskID"), taskID1}});
            Exec(sql, {{QStringLiteral("OrderIndex"), index1}, {QStringLiteral("UpdateDT"), now},
                       {QStringLiteral("TaskID"), taskID2}});
            changed.Fill({taskID1, taskID2});
        }
        return OpenChanged(false);
    });
}

QStringList TSQLiteTask::IncOrderIndex(const QString& parentID, int orderIndex, int count,
                                       TDragTaskList& effectTaskList, TStoredTaskRows* before)
{
    // Makes room among the children: with orderIndex 3 and count 2, children at 1, 2, 3, 4 end at
    // 1, 2, 5, 6, and places 3 and 4 are free.
    QVariantMap selectParams{{QStringLiteral("OrderIndex"), orderIndex}};
    QString select = QStringLiteral("SELECT TaskID FROM Task WHERE ") + ChildrenCondition(parentID, selectParams);
    // Rows removed for good (DeleteFlag 2) are in no list and never come
    // back: they are left as they are.
    select += QStringLiteral(" AND OrderIndex >= :OrderIndex AND IFNULL(DeleteFlag, 0) <> 2 ORDER BY OrderIndex, rowid");
    std::optional<TDMSQLiteTransaction> read;
    if (before) {
        // Read and moved under one write lock.
        read.emplace(*FDMSQLite);
        // The copies must show the rows before the shift, hence this first run of the select that
        // UpdateSelected repeats.
        QStringList moving;
        Stream(select, selectParams, [&moving](Platform::TSqlStatement& st) { moving << st.ColumnText(0); });
        *before = ReadStored(moving);
    }
    const QStringList keys =
        UpdateSelected(select, selectParams, QStringLiteral("ParentID = :NewParentID, OrderIndex = OrderIndex + :Count"),
                       {{QStringLiteral("NewParentID"), StoredParent(parentID)}, {QStringLiteral("Count"), count}});
    // The query now stands on the shifted rows, so each entry gets the index after the shift. Its
    // ParentID is the one passed in, not the form stored in the table.
    for (FQuery->First(); !FQuery->Eof(); FQuery->Next()) {
        TDragTask& entry = effectTaskList.Add();
        entry.CloudAccount = FDMSQLite->CloudAccount();
        entry.TaskID = FTaskID->AsString();
        entry.Subject = FSubject->AsString();
        entry.OrderIndex = FOrderIndex->AsInteger();
        entry.GTDType = static_cast<TGTDType>(FGTDType->AsInteger());
        entry.ParentID = parentID;
    }
    FQuery->First();
    // The outer transaction is committed only here: a throw in the shift or while the list is
    // filled leaves it uncommitted.
    if (read)
        read->Commit();
    return keys;
}

QStringList TSQLiteTask::SetParentIDOrderIndex(const QString& parentID, int orderIndex, TDragTaskList& dragTaskList)
{
    // An empty drag list leaves the query and the table as they were.
    if (dragTaskList.Count() == 0)
        return {};
    QStringList dragged;
    for (int i = 0; i < dragTaskList.Count(); ++i)
        dragged << dragTaskList.GetItem(i).TaskID;

    QList<int> moved; // indexes of the entries whose row was found
    const QStringList keys = WriteChanged([&] {
        // A row moved below itself would leave the tree: it and its
        // sub-tree would hang on a cycle that no root reaches.
        CheckParent(dragged, parentID);
        TSQLiteKeyList arguments(*FDMSQLite, ArgumentList);
        arguments.Fill(dragged);
        // Prepared once and run for each entry; Reset makes the statement ready for the next set
        // of values.
        Platform::TSqlStatement st = Prepare(QStringLiteral("UPDATE Task SET ParentID = :ParentID, OrderIndex = "
                                                            ":OrderIndex") +
                                             LocalStamp + QStringLiteral(" WHERE TaskID = :TaskID"));
        const QVariant stored = StoredParent(parentID);
        const qint64 now = GetNowSeconds();
        QStringList written;
        for (int i = 0; i < dragTaskList.Count(); ++i) {
            st.Bind(QStringLiteral("ParentID"), stored);
            // The place follows the position in the drag list, also past an entry whose row has
            // gone: from orderIndex 4, three entries with the second one gone give 4 and 6.
            st.Bind(QStringLiteral("OrderIndex"), orderIndex + i);
            st.Bind(QStringLiteral("UpdateDT"), QVariant(now));
            st.Bind(QStringLiteral("TaskID"), dragged.at(i));
            // 0 means the key has no row; such an entry also keeps its old values in the caller's
            // list.
            if (st.Execute() > 0) {
                moved << i;
                written << dragged.at(i);
            }
            st.Reset();
        }
        TSQLiteKeyList(*FDMSQLite, ChangedList).Fill(written);
        return OpenChanged(false);
    });
    // The caller's entries change only once the rows did. They then carry
    // the moved rows' subject and kind as stored, whatever the view filled
    // in: the fan-out hands both on to the project cache.
    QHash<QString, std::pair<QString, int>> stored;
    // Looked up by key, not by position, because a key dragged twice gives one row in the query
    // but two entries in the list.
    for (FQuery->First(); !FQuery->Eof(); FQuery->Next())
        stored.insert(FTaskID->AsString(), {FSubject->AsString(), FGTDType->AsInteger()});
    FQuery->First();
    for (int i : moved) {
        TDragTask& entry = dragTaskList.GetItem(i);
        entry.ParentID = parentID;
        entry.OrderIndex = orderIndex + i;
        const auto row = stored.constFind(entry.TaskID);
        if (row != stored.cend()) {
            entry.Subject = row->first;
            entry.GTDType = static_cast<TGTDType>(row->second);
        }
    }
    return keys;
}

QStringList TSQLiteTask::CorrectOrderIndex()
{
    // The start's walk of the table has seen every row's parent and order
    // index: when it holds and found no two alike, there is nothing to
    // look for.
    if (TaskTableWalk::OrderIndexesUnique(*FDMSQLite))
        return {};
    // A row and its new place, collected while the select runs and written afterwards, so the
    // table does not change under its reader.
    struct TRenumber {
        QString TaskID;
        int OrderIndex;
    };
    // One sibling as stored. Integer tells whether the index was an integer at all: SQLite reads a
    // NULL as 0, which would hide the difference.
    struct TChild {
        QString TaskID;
        bool Integer;
        qint64 OrderIndex;
        bool Removed;
    };
    // The repair changes order indexes only, nothing a walk keeps: a walk
    // that held before it holds after it, and the loads that follow need
    // not read the table again.
    const quint64 walk = TaskTableWalk::Holding(*FDMSQLite);
    const QStringList keys = WriteChanged([&] {
        // NULL parents never match the IN list: top-level rows stored with
        // NULL are left as they are.
        std::vector<TRenumber> rows;
        // The children of one parent, in order. Rows removed for good
        // (DeleteFlag 2) are in no list: they neither count as alike nor
        // are renumbered. A row whose place stays the same is not written.
        std::vector<TChild> children;
        const auto repair = [&] {
            // Example: siblings at 1, 2, 2, 5 count as alike. They get the places 1, 2, 3, 4, and
            // only the last two rows are written, as the first two keep theirs.
            bool alike = false;
            const TChild* last = nullptr;
            for (const TChild& child : children) {
                if (child.Removed)
                    continue;
                // The rows come sorted by index, so equal ones are neighbours and one look back is
                // enough. An index that is not an integer also sends the whole group to
                // renumbering.
                if (!child.Integer || (last && last->OrderIndex == child.OrderIndex)) {
                    alike = true;
                    break;
                }
                last = &child;
            }
            // Moves on only for rows that take part, so a removed row leaves no gap in the
            // numbers.
            int counter = 1;
            for (const TChild& child : children) {
                if (!alike || child.Removed)
                    continue;
                const int place = counter++;
                if (!child.Integer || child.OrderIndex != place)
                    rows.push_back({child.TaskID, place});
            }
            children.clear();
        };
        // The text itself does not matter: first makes the first row start a group whatever its
        // parent is.
        QString previous = QStringLiteral("AAA");
        bool first = true;
        // The parents are found on the index alone (removed rows among
        // them): the table's rows are read only for those parents.
        Stream(QStringLiteral("SELECT TaskID, ParentID, OrderIndex, IFNULL(DeleteFlag, 0) FROM Task WHERE ParentID IN "
                              "(SELECT ParentID FROM (SELECT ParentID, COUNT(*) AS RepeatCount FROM Task GROUP BY "
                              "ParentID, OrderIndex) T1 WHERE T1.RepeatCount > 1) ORDER BY ParentID, OrderIndex, TaskID"),
               {}, [&](Platform::TSqlStatement& st) {
                   const QString parent = st.ColumnText(1);
                   if (first || !SameKeyText(parent, previous)) {
                       // A new parent closes the group before it. At the very first row children
                       // is still empty, and repair does nothing.
                       repair();
                       previous = parent;
                       first = false;
                   }
                   children.push_back({st.ColumnText(0), st.ColumnType(2) == Platform::TSqlStatement::SqlInteger,
                                       st.ColumnInt64(2), st.ColumnInt64(3) == 2});
               });
        // No row follows the last group to close it.
        repair();
        // Every installation that holds the same siblings places them
        // alike (siblings that share a place in the order of their keys):
        // upkeep of this copy, not a change of the user's to send.
        // Nothing to place writes nothing: a start leaves the file as it was.
        QStringList written;
        if (!rows.empty()) {
            FieldChanges::TWriteOrigin quiet(*FDMSQLite, FieldChanges::TOrigin::Quiet);
            // UpdateDT is set but ClientModify is not, so a row keeps whatever upload mark it had.
            Platform::TSqlStatement st = Prepare(QStringLiteral("UPDATE Task SET OrderIndex = ?1, UpdateDT = ?2 "
                                                                "WHERE TaskID = ?3"));
            const qint64 now = GetNowSeconds();
            for (const TRenumber& row : rows) {
                st.BindInt64(1, row.OrderIndex);
                st.BindInt64(2, now);
                st.BindText(3, row.TaskID);
                st.Execute();
                st.Reset();
                written << row.TaskID;
            }
            quiet.Commit();
        }
        TSQLiteKeyList(*FDMSQLite, ChangedList).Fill(written);
        return OpenChanged(false);
    });
    // Called only after the write has committed, with the value taken before it; a throw above
    // skips it.
    TaskTableWalk::KeepAcross(*FDMSQLite, walk, true);
    return keys;
}

// ---------------------------------------------------------- status, kinds

namespace {

// Keeps a date that is there; NULL, 0 and negative values count as empty. 0 becomes now, 86400
// stays. The column occurs in its own value, so SetColumns takes it as adjusted.
const QString FillStart = QStringLiteral("StartDT = CASE WHEN IFNULL(StartDT, 0) <= 0 THEN :Now ELSE StartDT END");
const QString FillEnd = QStringLiteral("EndDT = CASE WHEN IFNULL(EndDT, 0) <= 0 THEN :Now ELSE EndDT END");
// :Now occurs twice but is one named parameter, so a task completed without dates gets the same
// start and end.
const QString Complete = FillStart + QStringLiteral(", ") + FillEnd +
                         QStringLiteral(", CompletedPercent = 100, Status = 5");
const QString Cancel = QStringLiteral("Status = 6");
// Keeps the percentage between the two ends: 100 becomes 99, 0 or NULL becomes 1, and 40 stays 40.
const QString Doing = FillStart + QStringLiteral(", CompletedPercent = CASE WHEN CompletedPercent = 100 THEN 99 "
                                                 "WHEN IFNULL(CompletedPercent, 0) = 0 THEN 1 "
                                                 "ELSE CompletedPercent END, Status = 2");

} // namespace

QStringList TSQLiteTask::CompletedTask(const QString& taskID)
{
    // Completes the open rows below the task and leaves the task itself out; NOCASE makes that
    // hold for a key written in another case. Rows already completed (5) or cancelled (6) keep
    // their status and dates.
    return UpdateSelected(SubTreeRows(SelectKey(), QStringLiteral("T.DeleteFlag = 0 AND T.Status <> 5 AND T.Status <> 6 "
                                                                  "AND T.TaskID <> :TaskID COLLATE NOCASE")),
                          {{QStringLiteral("TaskID"), taskID}}, Complete,
                          {{QStringLiteral("Now"), QVariant(GetNowSeconds())}});
}

QStringList TSQLiteTask::CancelTask(const QString& taskID)
{
    // The same choice of rows as in CompletedTask, but only the status and the stamp change: dates
    // and percentage stay.
    return UpdateSelected(SubTreeRows(SelectKey(), QStringLiteral("T.DeleteFlag = 0 AND T.Status <> 5 AND T.Status <> 6 "
                                                                  "AND T.TaskID <> :TaskID COLLATE NOCASE")),
                          {{QStringLiteral("TaskID"), taskID}}, Cancel, {});
}

QStringList TSQLiteTask::SetStatus(const QStringList& taskIDs, int status)
{
    // Refused before the table is touched, whereas RowOfEdit and AssignedValue replace a rejected
    // status by a default.
    if (status < tstNone || status > tstCancel)
        throw std::invalid_argument("SetStatus: status outside 0..6");
    if (taskIDs.isEmpty())
        return {};
    // Only the text of a select: UpdateSelected fills the list it reads just before running it.
    const QString listed = QStringLiteral("SELECT KeyID FROM temp.") + ArgumentList;
    const QVariantMap now{{QStringLiteral("Now"), QVariant(GetNowSeconds())}};
    if (status == tstCompleted || status == tstCancel) {
        // Listed rows always; below them every live row that is still open.
        const QString condition = QStringLiteral("T.DeleteFlag = 0 AND (T.TaskID COLLATE NOCASE IN (") + listed +
                                  QStringLiteral(") OR IFNULL(T.Status, 0) NOT IN (5, 6))");
        // Example: P is listed, its child C1 is completed and C2 is open. Cancelling writes 6 to P
        // and C2, and C1 stays at 5. Had P been completed, it would still be written, as listed
        // rows skip the test on status. :Now is passed only with Complete, because Cancel has no
        // such parameter.
        return UpdateSelected(SubTreeRows(listed, condition), {}, status == tstCompleted ? Complete : Cancel,
                              status == tstCompleted ? now : QVariantMap(), &taskIDs);
    }
    // The other statuses do not reach down the tree: only the listed live rows change, each once,
    // in the order of the list.
    const QString select = QStringLiteral("SELECT T.TaskID FROM (SELECT KeyID, MIN(Seq) AS Seq FROM temp.") +
                           ArgumentList +
                           QStringLiteral(" GROUP BY KeyID) A CROSS JOIN Task T ON T.TaskID = A.KeyID "
                                          "WHERE T.DeleteFlag = 0 ORDER BY A.Seq");
    // This one also fills an empty start date and adjusts the percentage; the remaining statuses
    // change nothing else but the stamp.
    if (status == tstDoing)
        return UpdateSelected(select, {}, Doing, now, &taskIDs);
    return UpdateSelected(select, {}, QStringLiteral("Status = :Status"), {{QStringLiteral("Status"), status}},
                          &taskIDs);
}

QStringList TSQLiteTask::SetQuadrant(const QStringList& taskIDs, int quadrant)
{
    if (quadrant < qudNone || quadrant > qudNotImportNotPressing)
        throw std::invalid_argument("SetQuadrant: quadrant outside 0..4");
    if (taskIDs.isEmpty())
        return {};
    // Has no test on DeleteFlag, so a listed row in the recycle bin gets the quadrant too.
    const QString select = QStringLiteral("SELECT T.TaskID FROM (SELECT KeyID, MIN(Seq) AS Seq FROM temp.") +
                           ArgumentList +
                           QStringLiteral(" GROUP BY KeyID) A CROSS JOIN Task T ON T.TaskID = A.KeyID ORDER BY A.Seq");
    return UpdateSelected(select, {}, QStringLiteral("Quadrant = :Quadrant"), {{QStringLiteral("Quadrant"), quadrant}},
                          &taskIDs);
}

namespace {

QString AncestorItems()
{
    // The chain begins with the task itself. Rows of kinds 1, 2 and 3 are passed over but do not
    // stop the walk, so an item above a project is still included.
    return AncestorRows(SelectKey(), QStringLiteral("T.DeleteFlag = 0 AND T.GTDType IN (4, 5, 6, 7, 8)"));
}

} // namespace

void TSQLiteTask::GetRetypedTaskID(const QString& taskID, QStringList& taskIDs)
{
    // Runs the select of TaskToProject and TaskToMeeting without writing, so it names beforehand
    // the rows they would change. The order here is from the task upward; theirs is the reverse.
    Stream(AncestorItems(), {{QStringLiteral("TaskID"), taskID}},
           [&taskIDs](Platform::TSqlStatement& st) { taskIDs << st.ColumnText(0); });
}

QStringList TSQLiteTask::TaskToProject(const QString& taskID)
{
    // The walk goes from the task upward, and topDown turns the opened rows round, so a parent
    // comes before its child.
    return UpdateSelected(AncestorItems(), {{QStringLiteral("TaskID"), taskID}}, QStringLiteral("GTDType = 2"), {},
                          nullptr, true);
}

QStringList TSQLiteTask::TaskToMeeting(const QString& taskID)
{
    return UpdateSelected(AncestorItems(), {{QStringLiteral("TaskID"), taskID}}, QStringLiteral("GTDType = 3"), {},
                          nullptr, true);
}

QStringList TSQLiteTask::ProjectMeetingToTask(const QString& taskID)
{
    // Goes down instead of up and takes every live row of the branch, the task itself included,
    // whatever its kind was.
    return UpdateSelected(SubTreeRows(SelectKey(), QStringLiteral("T.DeleteFlag = 0")),
                          {{QStringLiteral("TaskID"), taskID}}, QStringLiteral("GTDType = 6"), {});
}

QStringList TSQLiteTask::ProjectMeetingToDelegation(const QString& taskID)
{
    return UpdateSelected(SubTreeRows(SelectKey(), QStringLiteral("T.DeleteFlag = 0")),
                          {{QStringLiteral("TaskID"), taskID}}, QStringLiteral("GTDType = 7"), {});
}

// --------------------------------------------------------------- deletion

QStringList TSQLiteTask::DeleteTask(const QString& taskID, QStringList& deleteTaskIDs)
{
    // A row the user removed from the recycle bin stays removed.
    const QStringList keys =
        UpdateSelected(SubTreeRows(SelectKey(), QStringLiteral("IFNULL(T.DeleteFlag, 0) <> 2")),
                       {{QStringLiteral("TaskID"), taskID}}, QStringLiteral("DeleteFlag = 1"), {});
    // Adds to what the caller's list already holds, so several deletions can share one list.
    deleteTaskIDs << keys;
    // Raised even when no row changed; WriteChanged does so only when keys came back.
    MarkClientDataChange();
    return keys;
}

QStringList TSQLiteTask::RestoreTask(const QString& taskID)
{
    return WriteChanged([&] {
        TSQLiteKeyList changed(*FDMSQLite, ChangedList);
        // Goes up, not down: the parents come back with the row so that it has its place in the
        // tree again, while rows below it stay in the recycle bin. Rows with DeleteFlag 2 are not
        // brought back.
        if (changed.FillFromSelect(AncestorRows(SelectKey(), QStringLiteral("T.DeleteFlag = 1")),
                                   {{QStringLiteral("TaskID"), taskID}}) > 0) {
            const qint64 now = GetNowSeconds();
            Exec(QStringLiteral("UPDATE Task SET DeleteFlag = 0") + LocalStamp + QStringLiteral(" WHERE TaskID IN (") +
                     changed.SelectSQL() + QLatin1Char(')'),
                 {{QStringLiteral("UpdateDT"), QVariant(now)}});
            // Rows whose parent is removed for good or gone, topmost first
            // (the changed list is in walking order: the row, then up).
            QStringList orphans;
            Stream(QStringLiteral("SELECT T.TaskID FROM ") + changed.Table() +
                       QStringLiteral(" K CROSS JOIN Task T ON T.TaskID = K.KeyID WHERE NOT (") + TopLevelCondition +
                       QStringLiteral(") AND NOT EXISTS (SELECT 1 FROM Task P WHERE P.TaskID = T.ParentID AND "
                                      "P.DeleteFlag <> 2) ORDER BY K.Seq DESC"),
                   RootParams(), [&orphans](Platform::TSqlStatement& st) { orphans << st.ColumnText(0); });
            // Asked once and then counted on: if the next place at the top level is 8, two orphans
            // get 8 and 9, the topmost first.
            int orderIndex = GetMaxOrderIndex(QString());
            for (const QString& key : orphans) {
                Exec(QStringLiteral("UPDATE Task SET ParentID = NULL, OrderIndex = :OrderIndex") + LocalStamp +
                         QStringLiteral(" WHERE TaskID = :TaskID"),
                     {{QStringLiteral("OrderIndex"), orderIndex++},
                      {QStringLiteral("UpdateDT"), QVariant(now)},
                      {QStringLiteral("TaskID"), key}});
            }
        }
        // The list runs from the restored row upward, so it is reversed to give parents before
        // their children.
        return OpenChanged(true);
    });
}

QStringList TSQLiteTask::PhysicsDeleteTask(const QString& taskID)
{
    // Marks the branch and deletes no row: the mark is stamped for upload, and CleanTask removes
    // the rows later. Rows with any DeleteFlag are taken, so a second call stamps them again.
    return UpdateSelected(SubTreeRows(SelectKey(), QStringLiteral("1 = 1")), {{QStringLiteral("TaskID"), taskID}},
                          QStringLiteral("DeleteFlag = 2"), {});
}

// ------------------------------------------------------ rows taken back whole

TStoredTaskRows TSQLiteTask::ReadStored(const QStringList& taskIDs)
{
    // Copies rows whole, so that they can be written back as they were. SELECT * takes in columns
    // this class does not name, and rowid stands in front at position 0, which is why the cells
    // start at 1.
    TStoredTaskRows rows;
    Platform::TSqlStatement st = Prepare(QStringLiteral("SELECT rowid, * FROM Task WHERE TaskID = ?1"));
    for (const QString& key : taskIDs) {
        st.BindText(1, key);
        while (st.Step()) {
            // The names are the same for all rows, so they are taken once, from the first row
            // found. When no key has a row, Columns stays empty.
            if (rows.Columns.isEmpty())
                for (int i = 1; i < st.ColumnCount(); ++i)
                    rows.Columns << st.ColumnName(i);
            TStoredTaskRows::TRow row;
            row.TaskID = key;
            row.RowID = st.ColumnInt64(0);
            for (int i = 1; i < st.ColumnCount(); ++i) {
                TStoredCell cell;
                cell.Class = st.ColumnType(i);
                // Goes by the class of the value in this row and not by the column's declared
                // type, since SQLite lets the two differ. Text is kept as bytes, which avoids a
                // conversion, and a NULL needs nothing beyond its class.
                switch (cell.Class) {
                case Platform::TSqlStatement::SqlInteger: cell.Integer = st.ColumnInt64(i); break;
                case Platform::TSqlStatement::SqlFloat: cell.Real = st.ColumnDouble(i); break;
                case Platform::TSqlStatement::SqlText: cell.Bytes = st.ColumnTextBytes(i); break;
                case Platform::TSqlStatement::SqlBlob: cell.Bytes = st.ColumnBlob(i); break;
                default: break;
                }
                row.Cells.push_back(std::move(cell));
            }
            rows.Rows.push_back(std::move(row));
        }
        st.Reset();
    }
    return rows;
}

void TSQLiteTask::WriteStored(const QStringList& columns, const TStoredTaskRows::TRow& row, bool insert)
{
    QStringList names;
    QStringList places;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // Names come from the table and are quoted, with an inner quote doubled, so a name that is
        // a keyword or holds a blank still works.
        const QString name = QLatin1Char('"') + QString(columns[i]).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                             QLatin1Char('"');
        // ?1 is the rowid, so column i takes parameter i + 2: the first column is ?2, the second
        // ?3. The binding loop below counts the same way.
        const QString place = QLatin1Char('?') + QString::number(i + 2);
        names << name;
        places << (insert ? place : name + QStringLiteral(" = ") + place);
    }
    // An insert writes the rowid too, so the row returns under its old one; an update finds its
    // row by it.
    Platform::TSqlStatement st = Prepare(
        insert ? QStringLiteral("INSERT INTO Task (rowid, ") + names.join(QStringLiteral(", ")) +
                     QStringLiteral(") VALUES (?1, ") + places.join(QStringLiteral(", ")) + QLatin1Char(')')
               : QStringLiteral("UPDATE Task SET ") + places.join(QStringLiteral(", ")) +
                     QStringLiteral(" WHERE rowid = ?1"));
    st.BindInt64(1, row.RowID);
    // Cells and columns are matched by position alone, so both must come from the same ReadStored
    // result.
    for (size_t i = 0; i < row.Cells.size(); ++i) {
        const TStoredCell& cell = row.Cells[i];
        const int at = int(i) + 2;
        switch (cell.Class) {
        case Platform::TSqlStatement::SqlInteger: st.BindInt64(at, cell.Integer); break;
        case Platform::TSqlStatement::SqlFloat: st.BindDouble(at, cell.Real); break;
        case Platform::TSqlStatement::SqlText: st.BindTextBytes(at, cell.Bytes); break;
        case Platform::TSqlStatement::SqlBlob: st.BindBlob(at, cell.Bytes); break;
        default: st.BindNull(at); break;
        }
    }
    st.Execute();
}

bool TSQLiteTask::TakeBackNewRow(const QString& taskID, const TStoredTaskRows& before, const TStoredTaskRows& after,
                                 TStoredTaskRows& removed)
{
    // Takes back a new row together with the shift of its siblings. False means the table no
    // longer looks as it did right after that step, and nothing was changed.
    QStringList putBack;
    for (const TStoredTaskRows::TRow& row : before.Rows)
        putBack << row.TaskID;
    QStringList moved;
    for (const TStoredTaskRows::TRow& row : after.Rows)
        moved << row.TaskID;
    // before and after must list the same rows in the same order, as copies of one shift from
    // either side of it.
    if (moved != putBack)
        return false;
    try {
        TDMSQLiteTransaction transaction(*FDMSQLite);
        QStringList subTree;
        GetRecurseTaskID(taskID, subTree);
        TStoredTaskRows row = ReadStored({taskID});
        // The new row must have nothing below it and still be there, and the shifted rows must
        // equal their copies from after the shift; otherwise a later change would be lost.
        // Returning here skips the commit.
        if (subTree.size() != 1 || row.Rows.size() != 1 || !(ReadStored(moved) == after))
            return false;
        Exec(QStringLiteral("DELETE FROM Task WHERE rowid = :RowID"), {{QStringLiteral("RowID"), row.Rows[0].RowID}});
        // Sets no stamp of its own: UpdateDT and ClientModify go back to their old values with the
        // other cells.
        for (const TStoredTaskRows::TRow& stored : before.Rows)
            WriteStored(before.Columns, stored, false);
        transaction.Commit();
        // Handed over only after the commit, so a false result or a failed write leaves the
        // caller's removed as it was.
        removed = std::move(row);
    } catch (...) {
        FQuery->Close();
        throw;
    }
    // Shows the put-back rows with their former places, in the order of before.
    OpenRows(putBack);
    return true;
}

void TSQLiteTask::StampTakenBack(const TStoredTaskRows& removed, const QStringList& putBack)
{
    // Makes the taking back known to the synchronisation: TakeBackNewRow sets no stamp, and here
    // both the removed rows and the put-back ones get ClientModify 1 and raise the flag.
    WriteChanged([&] {
        const QVariant now(GetNowSeconds());
        QStringList keys;
        for (const TStoredTaskRows::TRow& row : removed.Rows) {
            // A row that is no longer in the table is inserted again from its saved cells, so that
            // there is a row to carry DeleteFlag 2 and the upload mark.
            if (ReadStored({row.TaskID}).Rows.empty())
                WriteStored(removed.Columns, row, true);
            // Found by rowid, which the insert above takes over from the saved row.
            Exec(QStringLiteral("UPDATE Task SET DeleteFlag = 2") + LocalStamp + QStringLiteral(" WHERE rowid = :RowID"),
                 {{QStringLiteral("RowID"), row.RowID}, {QStringLiteral("UpdateDT"), now}});
            keys << row.TaskID;
        }
        for (const QString& key : putBack) {
            Exec(QStringLiteral("UPDATE Task SET ClientModify = 1, UpdateDT = :UpdateDT WHERE TaskID = :TaskID"),
                 {{QStringLiteral("TaskID"), key}, {QStringLiteral("UpdateDT"), now}});
            keys << key;
        }
        // The rows are not opened; the keys only tell WriteChanged whether to raise the change
        // flag.
        return keys;
    });
    // Nothing above reopened the query, so whatever it still shows dates from before the stamps.
    FQuery->Close();
}
