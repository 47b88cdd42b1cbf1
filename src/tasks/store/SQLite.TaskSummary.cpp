/*
 * Gives the shared one-text-per-owner store the names and row type of task summaries. A table
 * description built once supplies the column names, and rows travel to and from the base class as
 * a list of seven values in a fixed order. The loaders and writers pass their work to the base
 * class, adding only conversions such as text to UTF-8.
 */
#include "tasks/store/SQLite.TaskSummary.h"

#include "core/ClientDataChange.h"

namespace {

const TOwnerTextTable& TaskSummaryTable()
{
    static const TOwnerTextTable table(QStringLiteral("TaskSummary"), {"TaskSummaryID", "TaskID", "SummaryText"},
                                       QStringLiteral("TaskSummaryArgumentKeys"), QStringLiteral("A task summary"),
                                       "a task key");
    return table;
}

// The order here is a contract: CurrentRow reads the same positions back, and PostSQLite relies on
// 5 being UpdateDT and 6 ClientModify.
TOwnerTextValues TaskSummaryValues(const TSQLiteTaskSummaryRow& row)
{
    return {row.TaskSummaryID, row.TaskID, row.SummaryText, row.DeleteFlag, row.CreateDT, row.UpdateDT, row.ClientModify};
}

} // namespace

QVariantMap TSQLiteTaskSummaryRow::Params() const
{
    return TaskSummaryTable().Params(TaskSummaryValues(*this));
}

// The base class receives the handles' addresses in column order, before the handles themselves
// are constructed, so its constructor may keep the pointers but must not use what they point to.
TSQLiteTaskSummary::TSQLiteTaskSummary(TDMSQLite* dmSQLite)
    : TSQLiteOwnerText(dmSQLite, TaskSummaryTable(),
                       {&FTaskSummaryID, &FTaskID, &FSummaryText, &FDeleteFlag, &FCreateDT, &FUpdateDT, &FClientModify})
{
}

QString TSQLiteTaskSummary::FieldList()
{
    return TaskSummaryTable().FieldList();
}

TSQLiteTaskSummaryRow TSQLiteTaskSummary::CurrentRow() const
{
    const TOwnerTextValues v = CurrentValues();
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
}

bool TSQLiteTaskSummary::LoadTaskSummary(const QString& taskID)
{
    return LoadOwner(taskID);
}

void TSQLiteTaskSummary::LoadTaskSummary(const QStringList& taskIDs)
{
    LoadOwners(taskIDs);
}

void TSQLiteTaskSummary::LoadAllTaskSummary()
{
    LoadAll();
}

void TSQLiteTaskSummary::LoadSyncTaskSummary()
{
    LoadSync();
}

void TSQLiteTaskSummary::LoadEmptyTaskSummary()
{
    LoadEmpty();
}

void TSQLiteTaskSummary::SaveTaskSummary(const QString& taskID, const QString& summaryText)
{
    SaveOwnerText(taskID, summaryText.toUtf8());
}

void TSQLiteTaskSummary::SaveTaskSummaryInTransaction(const QString& taskID, const QString& summaryText, qint64 now,
                                                      bool knownNew)
{
    SaveTaskSummaryUtf8InTransaction(taskID, summaryText.toUtf8(), now, knownNew);
}

void TSQLiteTaskSummary::SaveTaskSummaryUtf8InTransaction(const QString& taskID, const QByteArray& summaryText,
                                                          qint64 now, bool knownNew)
{
    WriteOwnerText(taskID, summaryText, now, knownNew);
    // Raised for each save, while the caller's transaction is still open.
    MarkClientDataChange();
}

void TSQLiteTaskSummary::PostSQLite(TSQLiteTaskSummaryRow& row)
{
    // PostValues works on a copy, so the new stamps have to be carried back into the caller's row
    // afterwards.
    TOwnerTextValues values = TaskSummaryValues(row);
    PostValues(values);
    row.UpdateDT = values[5];
    row.ClientModify = values[6];
}

void TSQLiteTaskSummary::AssignedValue(const TSQLiteTaskSummary& value)
{
    AssignValues(value.CurrentValues());
}

int TSQLiteTaskSummary::UpdateClientModifyFalse()
{
    return ClearClientModify();
}
