/*
 * Keeps the row of task defaults: reads it into a TTaskTemplate, writes it back and copies a
 * received row over it. Reads open the query with the columns of FieldList and use the bound
 * fields; writes go through Exec with named parameters. LoadTaskTemplate takes the first row by
 * rowid and SaveTaskTemplate updates the row with the smallest rowid, so both mean the same row.
 * SaveTaskTemplate and AssignedValue try an UPDATE and insert when it changed no row, both steps
 * inside one transaction.
 */
#include "core/SQLite.TaskTemplate.h"

#include "core/ClientDataChange.h"
#include "core/SQLite.FieldValue.h"

namespace {

// The value is converted only after check has accepted it; a refused value becomes fallback. The
// casts to enums in LoadTaskTemplate therefore see either a checked number or the default.
int Checked(const QVariant& value, bool (*check)(const QVariant&), int fallback)
{
    return check(value) ? static_cast<int>(value.toLongLong()) : fallback;
}

} // namespace

// The INSERT statements of this class pair their values with these columns by position, so a
// column added or moved here must change in each of them as well, and a new one needs its line in
// BindFields.
const QString& TSQLiteTaskTemplate::FieldList()
{
    static const QString list = QStringLiteral(
        "TaskTemplateID, Status, CompletedPercent, Context, Energy, Tag, Quadrant, CreateDT, UpdateDT, ClientModify");
    return list;
}

// Field objects are made anew at every open, so the handles of the previous open are stale and
// have to be looked up again.
void TSQLiteTaskTemplate::BindFields()
{
    FTaskTemplateID = FQuery->FindField(QStringLiteral("TaskTemplateID"));
    FStatus = FQuery->FindField(QStringLiteral("Status"));
    FCompletedPercent = FQuery->FindField(QStringLiteral("CompletedPercent"));
    FContext = FQuery->FindField(QStringLiteral("Context"));
    FEnergy = FQuery->FindField(QStringLiteral("Energy"));
    FTag = FQuery->FindField(QStringLiteral("Tag"));
    FQuadrant = FQuery->FindField(QStringLiteral("Quadrant"));
    FCreateDT = FQuery->FindField(QStringLiteral("CreateDT"));
    FUpdateDT = FQuery->FindField(QStringLiteral("UpdateDT"));
    FClientModify = FQuery->FindField(QStringLiteral("ClientModify"));
}

void TSQLiteTaskTemplate::LoadAllTaskTemplate()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM TaskTemplate ORDER BY rowid"));
}

void TSQLiteTaskTemplate::LoadEmptyTaskTemplate()
{
    // The condition holds for no row, yet the result still has its columns: the fields can be
    // bound, and the query stands at its end, so AssignedValue on it adds a new row.
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM TaskTemplate WHERE 1 = 2"));
}

void TSQLiteTaskTemplate::LoadSyncTaskTemplate()
{
    Open(QStringLiteral("SELECT ") + FieldList() +
         QStringLiteral(" FROM TaskTemplate WHERE ClientModify = 1 ORDER BY rowid"));
}

TTaskTemplate TSQLiteTaskTemplate::LoadTaskTemplate()
{
    // One statement, so that the row is made exactly when the table is empty.
    const qint64 now = GetNowSeconds();
    // The count is 1 when the row was made and 0 when the table already had one. The parameter now
    // is used twice, so CreateDT and UpdateDT start equal.
    const int made = Exec(QStringLiteral("INSERT INTO TaskTemplate (") + FieldList() +
                              QStringLiteral(") SELECT :id, 1, 0, '', '', '', 0, :now, :now, 1 "
                                             "WHERE NOT EXISTS (SELECT 1 FROM TaskTemplate)"),
                          {{QStringLiteral("id"), NewGUIDKey()}, {QStringLiteral("now"), now}});
    // Only a row made here is a local change; a plain read must not set the mark.
    if (made > 0)
        MarkClientDataChange();
    LoadAllTaskTemplate();
    FQuery->First();
    TTaskTemplate value;
    value.TaskTemplateID = FTaskTemplateID->AsString();
    value.Status = static_cast<TProjectTaskStatus>(
        Checked(FStatus->Value(), TDataValidCheck::CheckStatusValid, TDataValidCheck::DefaultStatusValue()));
    value.CompletedPercent = Checked(FCompletedPercent->Value(), TDataValidCheck::CheckCompletedPercentValid,
                                     TDataValidCheck::DefaultCompletedPercentValue());
    value.Context = FContext->AsString();
    value.Energy = FEnergy->AsString();
    value.Tag = FTag->AsString();
    value.Quadrant = static_cast<TQuadrant>(
        Checked(FQuadrant->Value(), TDataValidCheck::CheckQuadrantValid, TDataValidCheck::DefaultQuadrantValue()));
    return value;
}

void TSQLiteTaskTemplate::SaveTaskTemplate(const TTaskTemplate& value)
{
    const qint64 now = GetNowSeconds();
    QVariantMap params{
        {QStringLiteral("status"), static_cast<int>(value.Status)},
        {QStringLiteral("percent"), value.CompletedPercent},
        {QStringLiteral("context"), value.Context},
        {QStringLiteral("energy"), value.Energy},
        {QStringLiteral("tag"), value.Tag},
        {QStringLiteral("quadrant"), static_cast<int>(value.Quadrant)},
        {QStringLiteral("now"), now},
    };
    TDMSQLiteTransaction transaction(*FDMSQLite);
    // In an empty table min(rowid) is NULL, which equals no rowid, so the UPDATE changes nothing
    // and its count of 0 leads to the INSERT.
    const int updated = Exec(
        QStringLiteral("UPDATE TaskTemplate SET Status = :status, CompletedPercent = :percent, Context = :context, "
                       "Energy = :energy, Tag = :tag, Quadrant = :quadrant, UpdateDT = :now, ClientModify = 1 "
                       "WHERE rowid = (SELECT min(rowid) FROM TaskTemplate)"),
        params);
    if (updated == 0) {
        // Only the INSERT names an id; a row that exists keeps its key.
        params.insert(QStringLiteral("id"), NewGUIDKey());
        Exec(QStringLiteral("INSERT INTO TaskTemplate (") + FieldList() +
                 QStringLiteral(") VALUES (:id, :status, :percent, :context, :energy, :tag, :quadrant, :now, :now, 1)"),
             params);
    }
    transaction.Commit();
    // Comes after the commit, so a write that raised does not mark the data as changed.
    MarkClientDataChange();
}

// Collects the values of source first, with the three checked columns brought into range, then
// writes them over this query's current row or as a new row. Both statements share these
// parameters, so either way the stored values are the same.
void TSQLiteTaskTemplate::AssignedValue(const TSQLiteTaskTemplate& source)
{
    const QVariantMap params{
        {QStringLiteral("id"), FieldValue(source.FTaskTemplateID).toString()},
        {QStringLiteral("status"), Checked(FieldValue(source.FStatus), TDataValidCheck::CheckStatusValid,
                                           TDataValidCheck::DefaultStatusValue())},
        {QStringLiteral("percent"), Checked(FieldValue(source.FCompletedPercent),
                                            TDataValidCheck::CheckCompletedPercentValid,
                                            TDataValidCheck::DefaultCompletedPercentValue())},
        {QStringLiteral("context"), FieldValue(source.FContext).toString()},
        {QStringLiteral("energy"), FieldValue(source.FEnergy).toString()},
        {QStringLiteral("tag"), FieldValue(source.FTag).toString()},
        {QStringLiteral("quadrant"), Checked(FieldValue(source.FQuadrant), TDataValidCheck::CheckQuadrantValid,
                                             TDataValidCheck::DefaultQuadrantValue())},
        {QStringLiteral("created"), source.FCreateDT ? source.FCreateDT->AsLargeInt() : qint64(0)},
        {QStringLiteral("now"), GetNowSeconds()},
    };
    // Active and Eof rule out a closed query and one without a current row; FTaskTemplateID is
    // null until an open has bound it. Without these tests the key could not be read below.
    const bool onRow = FQuery->Active() && !FQuery->Eof() && FTaskTemplateID;
    TDMSQLiteTransaction transaction(*FDMSQLite);
    int written = 0;
    if (onRow) {
        QVariantMap update = params;
        // The old key travels as target because the UPDATE overwrites the key column: with current
        // key A and received key B, the row found by A ends up named B.
        update.insert(QStringLiteral("target"), FTaskTemplateID->AsString());
        written = Exec(QStringLiteral("UPDATE TaskTemplate SET TaskTemplateID = :id, Status = :status, "
                                      "CompletedPercent = :percent, Context = :context, Energy = :energy, Tag = :tag, "
                                      "Quadrant = :quadrant, CreateDT = :created, UpdateDT = :now, ClientModify = 0 "
                                      "WHERE TaskTemplateID = :target"),
                       update);
    }
    // Reached without a current row, and also when the row was loaded but has since gone from the
    // table.
    if (written == 0)
        Exec(QStringLiteral("INSERT INTO TaskTemplate (") + FieldList() +
                 QStringLiteral(") VALUES (:id, :status, :percent, :context, :energy, :tag, :quadrant, :created, :now, 0)"),
             params);
    transaction.Commit();
}

int TSQLiteTaskTemplate::UpdateClientModifyFalse()
{
    // UpdateDT is stamped too, but only on rows still flagged, so a second call straight after the
    // first changes nothing and returns 0.
    return Exec(QStringLiteral("UPDATE TaskTemplate SET UpdateDT = :now, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("now"), GetNowSeconds()}});
}
