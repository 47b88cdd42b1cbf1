#include "knowledge/store/SQLite.Diary.h"

#include "core/ClientDataChange.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"

#include <sqlcipher/sqlite3.h>

#include <stdexcept>

namespace {

const QStringList Columns = {"DiaryID",    "DiaryDT",  "Subject",  "RemarkText",  "Encrypt",
                             "DeleteFlag", "CreateDT", "UpdateDT", "ClientModify"};

QVariant Int(qint64 value)
{
    return QVariant(qlonglong(value));
}

void CheckKey(const QVariant& key, const TDMSQLite* db)
{
    if (IsBlankStr(StoredAsString(key)))
        throw Platform::TSqlError(SQLITE_CONSTRAINT,
                                  QStringLiteral("A diary entry needs a key (database \"%1\")")
                                      .arg(db->DataBaseFileName()));
}

} // namespace

QVariantMap TSQLiteDiaryRow::Params() const
{
    const QVariant* values[] = {&DiaryID,    &DiaryDT,  &Subject,  &RemarkText,  &Encrypt,
                                &DeleteFlag, &CreateDT, &UpdateDT, &ClientModify};
    QVariantMap params;
    for (qsizetype i = 0; i < Columns.size(); ++i)
        params.insert(Columns.at(i), *values[i]);
    return params;
}

TSQLiteDiary::TSQLiteDiary(TDMSQLite* dmSQLite) : TSQLiteBase(dmSQLite) {}

const QStringList& TSQLiteDiary::ColumnNames()
{
    return Columns;
}

QString TSQLiteDiary::FieldList()
{
    static const QString list = Columns.join(QStringLiteral(", "));
    return list;
}

void TSQLiteDiary::BindFields()
{
    TSQLiteFieldPtr* fields[] = {&FDiaryID,    &FDiaryDT,  &FSubject,  &FRemarkText,  &FEncrypt,
                                 &FDeleteFlag, &FCreateDT, &FUpdateDT, &FClientModify};
    for (qsizetype i = 0; i < Columns.size(); ++i)
        *fields[i] = FQuery->FindField(Columns.at(i));
}

TSQLiteDiaryRow TSQLiteDiary::CurrentRow() const
{
    const auto value = [](const TSQLiteFieldPtr& field) { return field ? field->Value() : QVariant(); };
    TSQLiteDiaryRow row;
    row.DiaryID = value(FDiaryID);
    row.DiaryDT = value(FDiaryDT);
    row.Subject = value(FSubject);
    row.RemarkText = value(FRemarkText);
    row.Encrypt = value(FEncrypt);
    row.DeleteFlag = value(FDeleteFlag);
    row.CreateDT = value(FCreateDT);
    row.UpdateDT = value(FUpdateDT);
    row.ClientModify = value(FClientModify);
    return row;
}

void TSQLiteDiary::OpenWhere(const QString& condition, const QVariantMap& params)
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM Diary") + condition, params);
}

void TSQLiteDiary::Load()
{
    OpenWhere(QStringLiteral(" WHERE DeleteFlag = 0"));
}

void TSQLiteDiary::Load(const QString& diaryID)
{
    OpenWhere(QStringLiteral(" WHERE DiaryID = :DiaryID"), {{QStringLiteral("DiaryID"), diaryID}});
}

void TSQLiteDiary::LoadAllDiary()
{
    OpenWhere({});
}

void TSQLiteDiary::LoadDiary(const QStringList& diaryIDs)
{
    if (diaryIDs.isEmpty()) {
        LoadEmptyDiary();
        return;
    }
    TSQLiteKeyList::With(*FDMSQLite, QStringLiteral("DiaryLoadKeys"), diaryIDs, [&](const QString& keys) {
        OpenWhere(QStringLiteral(" WHERE DiaryID IN (") + keys + QLatin1Char(')'));
    });
}

void TSQLiteDiary::LoadEmptyDiary()
{
    OpenWhere(QStringLiteral(" WHERE 1 = 2"));
}

void TSQLiteDiary::LoadSyncDiary()
{
    OpenWhere(QStringLiteral(" WHERE ClientModify = 1"));
}

void TSQLiteDiary::LoadRecycleDiary()
{
    OpenWhere(QStringLiteral(" WHERE DeleteFlag = 1"));
}

Platform::TSqlStatement TSQLiteDiary::PrepareCacheLoad(bool cloudAccount)
{
    Platform::TSqlStatement statement = Prepare(QStringLiteral(
        "SELECT DiaryID, CASE WHEN DiaryDT > 0 THEN DiaryDT END AS DiaryDT, Subject, Encrypt, DeleteFlag, "
        "CASE WHEN CreateDT > 0 THEN CreateDT END AS CreateDT, CASE WHEN UpdateDT > 0 THEN UpdateDT END AS "
        "UpdateDT, ClientModify, :CloudAccount AS CloudAccount FROM Diary WHERE DeleteFlag = 0"));
    statement.Bind(QStringLiteral(":CloudAccount"), Int(cloudAccount ? 1 : 0));
    return statement;
}

void TSQLiteDiary::PostSQLite(TSQLiteDiaryRow& row)
{
    CheckKey(row.DiaryID, FDMSQLite);
    row.UpdateDT = Int(GetNowSeconds());
    row.ClientModify = Int(1);
    static const QString update = UpdateRowStatement(QStringLiteral("Diary"), Columns);
    static const QString insert = InsertRowStatement(QStringLiteral("Diary"), Columns);
    static const QString updateKeepingBody = [] {
        QStringList columns = Columns;
        columns.removeAll(QStringLiteral("RemarkText"));
        return UpdateRowStatement(QStringLiteral("Diary"), columns);
    }();
    const QVariantMap params = row.Params();
    TDMSQLiteTransaction transaction(*FDMSQLite);
    int changed = 0;
    if (StoredIsNull(row.RemarkText)) {
        QVariantMap without = params;
        without.remove(QStringLiteral("RemarkText"));
        changed = Exec(updateKeepingBody, without);
    } else {
        changed = Exec(update, params);
    }
    if (changed == 0)
        Exec(insert, params);
    transaction.Commit();
    MarkClientDataChange();
}

bool TSQLiteDiary::PostColumns(TSQLiteDiaryRow& row, const QStringList& columns)
{
    static const QStringList writable = {QStringLiteral("DiaryDT"), QStringLiteral("Subject"),
                                         QStringLiteral("Encrypt"), QStringLiteral("CreateDT")};
    row.UpdateDT = Int(GetNowSeconds());
    const QVariantMap all = row.Params();
    QString sql = QStringLiteral("UPDATE Diary SET ");
    QVariantMap params;
    for (const QString& column : columns) {
        if (!writable.contains(column))
            throw std::invalid_argument("A diary buffer cannot write the column " + column.toStdString());
        if (params.contains(column))
            continue;
        sql += column + QStringLiteral(" = :") + column + QStringLiteral(", ");
        params.insert(column, all.value(column));
    }
    sql += QStringLiteral("UpdateDT = :UpdateDT, ClientModify = 1 WHERE DiaryID = :DiaryID");
    params.insert(QStringLiteral("UpdateDT"), row.UpdateDT);
    params.insert(QStringLiteral("DiaryID"), row.DiaryID);
    TDMSQLiteTransaction transaction(*FDMSQLite);
    const int changed = Exec(sql, params);
    transaction.Commit();
    if (changed > 0)
        MarkClientDataChange();
    return changed > 0;
}

void TSQLiteDiary::SaveDiaryEdit(const QString& diaryID, const QString& remarkText)
{
    TDMSQLiteTransaction transaction(*FDMSQLite);
    const int changed = Exec(QStringLiteral("UPDATE Diary SET RemarkText = :RemarkText, UpdateDT = :UpdateDT, "
                                            "ClientModify = 1 WHERE DiaryID = :DiaryID"),
                             {{QStringLiteral("RemarkText"), remarkText},
                              {QStringLiteral("UpdateDT"), Int(GetNowSeconds())},
                              {QStringLiteral("DiaryID"), diaryID}});
    if (changed == 0)
        throw Platform::TSqlError(SQLITE_NOTFOUND,
                                  QStringLiteral("The diary entry %1 no longer exists (database \"%2\")")
                                      .arg(diaryID, FDMSQLite->DataBaseFileName()));
    transaction.Commit();
    MarkClientDataChange();
}

bool TSQLiteDiary::DeleteDiary(const QString& diaryID)
{
    const int changed = Exec(QStringLiteral("UPDATE Diary SET DeleteFlag = 1, UpdateDT = :UpdateDT, ClientModify = 1 "
                                            "WHERE DiaryID = :DiaryID AND IFNULL(DeleteFlag, 0) = 0"),
                             {{QStringLiteral("UpdateDT"), Int(GetNowSeconds())}, {QStringLiteral("DiaryID"), diaryID}});
    if (changed > 0)
        MarkClientDataChange();
    return changed > 0;
}

void TSQLiteDiary::AssignedValue(const TSQLiteDiary& value)
{
    TSQLiteDiaryRow row = value.CurrentRow();
    CheckKey(row.DiaryID, FDMSQLite);
    if (StoredAsLargeInt(row.DiaryDT) <= 0)
        row.DiaryDT = QVariant();
    row.UpdateDT = Int(GetNowSeconds());
    row.ClientModify = Int(0);
    static const QString update = UpdateRowStatement(QStringLiteral("Diary"), Columns);
    static const QString insert = InsertRowStatement(QStringLiteral("Diary"), Columns);
    const QVariantMap params = row.Params();
    TDMSQLiteTransaction transaction(*FDMSQLite);
    if (Exec(update, params) == 0)
        Exec(insert, params);
    transaction.Commit();
}

int TSQLiteDiary::UpdateClientModifyFalse()
{
    return Exec(QStringLiteral("UPDATE Diary SET UpdateDT = :UpdateDT, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("UpdateDT"), Int(GetNowSeconds())}});
}

int TSQLiteDiary::CleanDiary(TDMSQLite* attachment)
{
    QStringList purged;
    Stream(QStringLiteral("SELECT DiaryID FROM Diary WHERE DeleteFlag = 2"), {},
           [&purged](Platform::TSqlStatement& st) { purged << st.ColumnText(0); });
    if (purged.isEmpty())
        return 0;
    if (attachment) {
        TSQLiteKeyList::With(*attachment, QStringLiteral("DiaryCleanKeys"), purged, [&](const QString& keys) {
            attachment->SQLExce(QStringLiteral("DELETE FROM Attachment WHERE ForeignID IN (") + keys + QLatin1Char(')'));
            attachment->SQLExce(QStringLiteral("DELETE FROM HTMLAttachment WHERE ForeignID IN (") + keys +
                                QLatin1Char(')'));
        });
    }
    TSQLiteKeyList::With(*FDMSQLite, QStringLiteral("DiaryCleanKeys"), purged, [&](const QString& keys) {
        Exec(QStringLiteral("DELETE FROM Diary WHERE DiaryID IN (") + keys + QLatin1Char(')'));
    });
    return int(purged.size());
}
