#include "tasks/store/SQLite.TaskSummary.h"

#include "core/DataMgr.Center.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"

#include <sqlcipher/sqlite3.h>

namespace {

const char* const Columns[] = {"TaskSummaryID", "TaskID", "SummaryText", "DeleteFlag",
                               "CreateDT",      "UpdateDT", "ClientModify"};

const QString SummaryKeyList = QStringLiteral("TaskSummaryArgumentKeys");

void CheckSummaryKey(const QVariant& key, const char* what, const TDMSQLite* db)
{
    if (!key.isValid() || key.isNull() || IsBlankStr(key.toString()))
        throw Platform::TSqlError(SQLITE_CONSTRAINT, QStringLiteral("A task summary needs %1 (database \"%2\")")
                                                         .arg(QLatin1String(what),
                                                              db ? db->DataBaseFileName() : QString()));
}

QString Assignments()
{
    QStringList sets;
    for (const char* column : Columns)
        sets << QStringLiteral("%1 = :%1").arg(QLatin1String(column));
    return sets.join(QStringLiteral(", "));
}

QString InsertSummarySQL(const QString& verb)
{
    QStringList names;
    QStringList params;
    for (const char* column : Columns) {
        names << QLatin1String(column);
        params << QLatin1Char(':') + QLatin1String(column);
    }
    return verb + QStringLiteral(" INTO TaskSummary (") + names.join(QStringLiteral(", ")) +
           QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

QVariantMap TSQLiteTaskSummaryRow::Params() const
{
    const QVariant* values[] = {&TaskSummaryID, &TaskID, &SummaryText, &DeleteFlag, &CreateDT, &UpdateDT, &ClientModify};
    QVariantMap params;
    for (size_t i = 0; i < std::size(Columns); ++i)
        params.insert(QLatin1String(Columns[i]), *values[i]);
    return params;
}

TSQLiteTaskSummary::TSQLiteTaskSummary(TDMSQLite* dmSQLite) : TSQLiteBase(dmSQLite)
{
}

QString TSQLiteTaskSummary::FieldList()
{
    static const QString list = [] {
        QStringList names;
        for (const char* column : Columns)
            names << QLatin1String(column);
        return names.join(QStringLiteral(", "));
    }();
    return list;
}

void TSQLiteTaskSummary::BindFields()
{
    TSQLiteFieldPtr* fields[] = {&FTaskSummaryID, &FTaskID,   &FSummaryText, &FDeleteFlag,
                                 &FCreateDT,      &FUpdateDT, &FClientModify};
    for (size_t i = 0; i < std::size(Columns); ++i)
        *fields[i] = FQuery->FindField(QLatin1String(Columns[i]));
}

TSQLiteTaskSummaryRow TSQLiteTaskSummary::CurrentRow() const
{
    const auto value = [](const TSQLiteFieldPtr& field) { return field ? field->Value() : QVariant(); };
    TSQLiteTaskSummaryRow row;
    row.TaskSummaryID = value(FTaskSummaryID);
    row.TaskID = value(FTaskID);
    row.SummaryText = value(FSummaryText);
    row.DeleteFlag = value(FDeleteFlag);
    row.CreateDT = value(FCreateDT);
    row.UpdateDT = value(FUpdateDT);
    row.ClientModify = value(FClientModify);
    return row;
}

// ---------------------------------------------------------------- loaders

void TSQLiteTaskSummary::OpenWhere(const QString& condition, const QVariantMap& params)
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM TaskSummary") + condition, params);
}

bool TSQLiteTaskSummary::LoadTaskSummary(const QString& taskID)
{
    OpenWhere(QStringLiteral(" WHERE TaskID = :TaskID ORDER BY rowid"), {{QStringLiteral("TaskID"), taskID}});
    return !FQuery->IsEmpty();
}

void TSQLiteTaskSummary::LoadTaskSummary(const QStringList& taskIDs)
{
    TSQLiteKeyList::With(*FDMSQLite, SummaryKeyList, taskIDs, [this](const QString& keys) {
        OpenWhere(QStringLiteral(" WHERE TaskID IN (") + keys + QStringLiteral(") ORDER BY rowid"));
    });
}

void TSQLiteTaskSummary::LoadAllTaskSummary()
{
    OpenWhere({});
}

void TSQLiteTaskSummary::LoadSyncTaskSummary()
{
    OpenWhere(QStringLiteral(" WHERE ClientModify = 1"));
}

void TSQLiteTaskSummary::LoadEmptyTaskSummary()
{
    OpenWhere(QStringLiteral(" WHERE 1 = 2"));
}

// ------------------------------------------------------- single-row writes

namespace {

const QString SaveUpdateSql = QStringLiteral(
    "UPDATE TaskSummary SET SummaryText = :SummaryText, UpdateDT = :Now, ClientModify = 1 "
    "WHERE rowid = (SELECT rowid FROM TaskSummary WHERE TaskID = :TaskID ORDER BY rowid LIMIT 1)");

} // namespace

void TSQLiteTaskSummary::WriteTaskSummary(Platform::TSqlStatement& AUpdate, Platform::TSqlStatement& AInsert,
                                          const QString& taskID, const QByteArray& summaryText, qint64 now, bool knownNew)
{
    CheckSummaryKey(taskID, "a task key", FDMSQLite);
    if (!knownNew) {
        // The parameters in the order of the statement: :SummaryText, :Now, :TaskID.
        AUpdate.Reset();
        AUpdate.BindTextBytes(1, summaryText);
        AUpdate.BindInt64(2, now);
        AUpdate.BindText(3, taskID);
        const int changed = AUpdate.Execute();
        AUpdate.Reset();
        if (changed != 0)
            return;
    }
    // The parameters in the order of Columns.
    AInsert.Reset();
    AInsert.BindText(1, NewGUIDKey());
    AInsert.BindText(2, taskID);
    AInsert.BindTextBytes(3, summaryText);
    AInsert.BindInt64(4, 0);
    AInsert.BindInt64(5, now);
    AInsert.BindInt64(6, now);
    AInsert.BindInt64(7, 1);
    AInsert.Execute();
    AInsert.Reset();
}

void TSQLiteTaskSummary::SaveTaskSummary(const QString& taskID, const QString& summaryText)
{
    CheckSummaryKey(taskID, "a task key", FDMSQLite);
    TDMSQLiteTransaction transaction(*FDMSQLite);
    Platform::TSqlStatement update = Prepare(SaveUpdateSql);
    Platform::TSqlStatement insert = Prepare(InsertSummarySQL(QStringLiteral("INSERT")));
    WriteTaskSummary(update, insert, taskID, summaryText.toUtf8(), GetNowSeconds());
    transaction.Commit();
    MarkClientDataChange();
}

void TSQLiteTaskSummary::SaveTaskSummaryInTransaction(const QString& taskID, const QString& summaryText, qint64 now,
                                                      bool knownNew)
{
    SaveTaskSummaryUtf8InTransaction(taskID, summaryText.toUtf8(), now, knownNew);
}

void TSQLiteTaskSummary::SaveTaskSummaryUtf8InTransaction(const QString& taskID, const QByteArray& summaryText,
                                                          qint64 now, bool knownNew)
{
    if (!FSaveUpdate) {
        FSaveUpdate = std::make_unique<Platform::TSqlStatement>(Prepare(SaveUpdateSql));
        FSaveInsert = std::make_unique<Platform::TSqlStatement>(Prepare(InsertSummarySQL(QStringLiteral("INSERT"))));
    }
    WriteTaskSummary(*FSaveUpdate, *FSaveInsert, taskID, summaryText, now, knownNew);
    MarkClientDataChange();
}

void TSQLiteTaskSummary::PostSQLite(TSQLiteTaskSummaryRow& row)
{
    CheckSummaryKey(row.TaskSummaryID, "a key", FDMSQLite);
    row.UpdateDT = QVariant(GetNowSeconds());
    row.ClientModify = QVariant(qint64(1));
    static const QString update =
        QStringLiteral("UPDATE TaskSummary SET ") + Assignments() + QStringLiteral(" WHERE TaskSummaryID = :TaskSummaryID");
    static const QString insert = InsertSummarySQL(QStringLiteral("INSERT"));
    TDMSQLiteTransaction transaction(*FDMSQLite);
    const QVariantMap params = row.Params();
    if (Exec(update, params) == 0)
        Exec(insert, params);
    transaction.Commit();
    MarkClientDataChange();
}

void TSQLiteTaskSummary::AssignedValue(const TSQLiteTaskSummary& value)
{
    TSQLiteTaskSummaryRow row = value.CurrentRow();
    CheckSummaryKey(row.TaskSummaryID, "a key", FDMSQLite);
    row.UpdateDT = QVariant(GetNowSeconds());
    row.ClientModify = QVariant(qint64(0));
    // OR REPLACE: the received key is the summary's key from now on, and a
    // row of another task that held it is the stale copy.
    static const QString update = QStringLiteral("UPDATE OR REPLACE TaskSummary SET ") + Assignments() +
                                  QStringLiteral(" WHERE rowid = (SELECT rowid FROM TaskSummary WHERE TaskID = "
                                                 ":TaskID ORDER BY rowid LIMIT 1)");
    static const QString insert = InsertSummarySQL(QStringLiteral("INSERT OR REPLACE"));
    TDMSQLiteTransaction transaction(*FDMSQLite);
    const QVariantMap params = row.Params();
    if (Exec(update, params) == 0)
        Exec(insert, params);
    transaction.Commit();
}

int TSQLiteTaskSummary::UpdateClientModifyFalse()
{
    return Exec(QStringLiteral("UPDATE TaskSummary SET UpdateDT = :UpdateDT, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("UpdateDT"), QVariant(GetNowSeconds())}});
}
