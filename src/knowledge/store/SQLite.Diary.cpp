/*
 * Reads and writes the rows of table Diary through the query held by TSQLiteBase. The loaders
 * differ in their condition alone: each ends in OpenWhere, BindFields ties the field members to
 * the result's columns, and CurrentRow copies the row the query stands on into a TSQLiteDiaryRow.
 * Writes go the other way, from a row through Params to a map of bound values. Local edits mark
 * the row with ClientModify 1, by which LoadSyncDiary finds it, while AssignedValue and
 * UpdateClientModifyFalse set it to 0.
 */
#include "knowledge/store/SQLite.Diary.h"

#include "core/ClientDataChange.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"
#include "core/VariantInt.h"
#include "knowledge/store/KnowledgeStoreShared.h"

#include <sqlcipher/sqlite3.h>

#include <stdexcept>

namespace {

// The order is a contract: Params and BindFields pair these names by index with arrays of their
// own, so a new column must take the same place in all three.
const QStringList Columns = {"DiaryID",    "DiaryDT",  "Subject",  "RemarkText",  "Encrypt",
                             "DeleteFlag", "CreateDT", "UpdateDT", "ClientModify"};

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
    // The bound is the number of names, so an array with fewer values than names would be read
    // past its end.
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
    // The condition follows the table name directly, so it must be empty or start with a space.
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
    // No keys still opens a query, one without rows, so that the rows of an earlier load do not
    // stay current.
    if (diaryIDs.isEmpty()) {
        LoadEmptyDiary();
        return;
    }
    // The query is opened inside the callback because its condition reads the key list that With
    // hands over.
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
    // There is no test of DeleteFlag: an entry moved to the recycle bin is found here too, since
    // DeleteDiary marks it.
    OpenWhere(QStringLiteral(" WHERE ClientModify = 1"));
}

void TSQLiteDiary::LoadRecycleDiary()
{
    OpenWhere(QStringLiteral(" WHERE DeleteFlag = 1"));
}

namespace {

// A CASE without ELSE gives NULL, so a stored date of 0 or -5 comes out as NULL and 1700000000 as
// itself.
const char* const CacheColumns =
    "SELECT DiaryID, CASE WHEN DiaryDT > 0 THEN DiaryDT END AS DiaryDT, Subject, Encrypt, DeleteFlag, "
    "CASE WHEN CreateDT > 0 THEN CreateDT END AS CreateDT, CASE WHEN UpdateDT > 0 THEN UpdateDT END AS "
    "UpdateDT, ClientModify, :CloudAccount AS CloudAccount FROM Diary";

// The live rows by their stored dates (the tree's order; the key breaks
// ties), read from the cache index alone.
const char* const CacheOrder = " WHERE DeleteFlag = 0 ORDER BY Diary.DiaryDT, Diary.DiaryID";

} // namespace

Platform::TSqlStatement TSQLiteDiary::PrepareCacheLoad(bool cloudAccount)
{
    // CacheOrder names Diary.DiaryDT with its table because a bare DiaryDT in ORDER BY would mean
    // the CASE result of that name, not the stored date.
    Platform::TSqlStatement statement = Prepare(QLatin1String(CacheColumns) + QLatin1String(CacheOrder));
    statement.Bind(QStringLiteral(":CloudAccount"), Int(cloudAccount ? 1 : 0));
    return statement;
}

Platform::TSqlStatement TSQLiteDiary::PrepareCacheLoadRow()
{
    return Prepare(QLatin1String(CacheColumns) + QStringLiteral(" WHERE rowid = :RowID"));
}

Platform::TSqlStatement TSQLiteDiary::PrepareCacheRows()
{
    // A reader takes these columns by number, so their order must stay that of TCacheRowColumn:
    // rowid is 0, DiaryID 1, ClientModify 8.
    return Prepare(QStringLiteral("SELECT rowid, DiaryID, DiaryDT, Subject, Encrypt, DeleteFlag, CreateDT, UpdateDT, "
                                  "ClientModify FROM Diary") + QLatin1String(CacheOrder));
}

void TSQLiteDiary::PostSQLite(TSQLiteDiaryRow& row)
{
    CheckKey(row.DiaryID, FDMSQLite);
    row.UpdateDT = Int(GetNowSeconds());
    row.ClientModify = Int(1);
    KnowledgeStore::WriteDocumentRow(*FDMSQLite, QStringLiteral("Diary"), Columns, row.Params());
    MarkClientDataChange();
}

bool TSQLiteDiary::PostColumns(TSQLiteDiaryRow& row, const QStringList& columns)
{
    static const QStringList writable = {QStringLiteral("DiaryDT"), QStringLiteral("Subject"),
                                         QStringLiteral("Encrypt"), QStringLiteral("CreateDT")};
    // The caller's row is stamped before it is known whether a row with its key exists, so it
    // carries the new stamps even when the answer is false.
    row.UpdateDT = Int(GetNowSeconds());
    row.ClientModify = Int(1);
    const bool written = KnowledgeStore::WriteDocumentColumns(*FDMSQLite, QStringLiteral("Diary"),
                                                              QStringLiteral("DiaryID"), writable, columns, row.Params());
    if (written)
        MarkClientDataChange();
    return written;
}

void TSQLiteDiary::SaveDiaryEdit(const QString& diaryID, const QString& remarkText)
{
    TDMSQLiteTransaction transaction(*FDMSQLite);
    const int changed = Exec(QStringLiteral("UPDATE Diary SET RemarkText = :RemarkText, UpdateDT = :UpdateDT, "
                                            "ClientModify = 1 WHERE DiaryID = :DiaryID"),
                             {{QStringLiteral("RemarkText"), remarkText},
                              {QStringLiteral("UpdateDT"), Int(GetNowSeconds())},
                              {QStringLiteral("DiaryID"), diaryID}});
    // SQLite counts the rows that matched, even where the new text equals the old, so 0 means that
    // no row has this key.
    if (changed == 0)
        throw Platform::TSqlError(SQLITE_NOTFOUND,
                                  QStringLiteral("The diary entry %1 no longer exists (database \"%2\")")
                                      .arg(diaryID, FDMSQLite->DataBaseFileName()));
    transaction.Commit();
    MarkClientDataChange();
}

bool TSQLiteDiary::DeleteDiary(const QString& diaryID)
{
    // IFNULL makes a NULL flag count as live. An entry whose flag is already 1 or 2 does not
    // match, so a second call keeps the first UpdateDT and answers false.
    const int changed = Exec(QStringLiteral("UPDATE Diary SET DeleteFlag = 1, UpdateDT = :UpdateDT, ClientModify = 1 "
                                            "WHERE DiaryID = :DiaryID AND IFNULL(DeleteFlag, 0) = 0"),
                             {{QStringLiteral("UpdateDT"), Int(GetNowSeconds())}, {QStringLiteral("DiaryID"), diaryID}});
    if (changed > 0)
        MarkClientDataChange();
    return changed > 0;
}

int TSQLiteDiary::CountLive(const QStringList& diaryIDs)
{
    return TSQLiteKeyList::CountLive(*FDMSQLite, QStringLiteral("DiaryLiveKeys"), QStringLiteral("Diary"),
                                     QStringLiteral("DiaryID"), diaryIDs);
}

void TSQLiteDiary::AssignedValue(const TSQLiteDiary& value)
{
    TSQLiteDiaryRow row = value.CurrentRow();
    CheckKey(row.DiaryID, FDMSQLite);
    if (StoredAsLargeInt(row.DiaryDT) <= 0)
        row.DiaryDT = QVariant();
    row.UpdateDT = Int(GetNowSeconds());
    // With 0 the copy is not picked up by LoadSyncDiary.
    row.ClientModify = Int(0);
    KnowledgeStore::WriteDocumentRow(*FDMSQLite, QStringLiteral("Diary"), Columns, row.Params());
}

int TSQLiteDiary::UpdateClientModifyFalse()
{
    // Every marked row is cleared at once, whatever its DeleteFlag; the answer is how many there
    // were.
    return Exec(QStringLiteral("UPDATE Diary SET UpdateDT = :UpdateDT, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("UpdateDT"), Int(GetNowSeconds())}});
}

int TSQLiteDiary::CleanDiary(TDMSQLite* attachment, bool uploadedOnly, const QStringList* candidates)
{
    return KnowledgeStore::CleanPurged(*FDMSQLite, attachment, QStringLiteral("Diary"), QStringLiteral("DiaryID"),
                                       uploadedOnly, candidates);
}
