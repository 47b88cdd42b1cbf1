/*
 * Reads and writes the rows of table Dream. Loaders open the query, BindFields ties the fields to
 * its columns and CurrentRow copies the current row out; the Load without a key does not go
 * through OpenWhere, which asks for the picture bytes. Both ways of writing a whole row,
 * SaveDreamEdit for local edits and AssignedValue for copies from another query, first bring it
 * into its stored form and then meet in WriteRow, which checks it and updates or inserts. They
 * differ in ClientModify, the mark LoadSyncDream selects by, and only the local one reports a data
 * change.
 */
#include "knowledge/store/SQLite.Dream.h"

#include "core/ClientDataChange.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"
#include "core/VariantInt.h"
#include "documents/SQLite.HTMLAttachment.h"

#include <sqlcipher/sqlite3.h>

#include <stdexcept>

namespace {

// Params and BindFields walk this list by index beside their own arrays; all three must keep one
// order, or values land under the wrong column names.
const QStringList DreamColumns = {"DreamID",    "Subject",  "Picture",    "PictureFile", "Status",      "ParentID",
                                  "OrderIndex", "DeleteFlag", "CreateDT", "UpdateDT",    "ClientModify"};

} // namespace

QVariantMap TSQLiteDreamRow::Params() const
{
    const QVariant* values[] = {&DreamID,    &Subject,    &Picture,  &PictureFile, &Status,      &ParentID,
                                &OrderIndex, &DeleteFlag, &CreateDT, &UpdateDT,    &ClientModify};
    QVariantMap params;
    for (qsizetype i = 0; i < DreamColumns.size(); ++i)
        params.insert(DreamColumns.at(i), *values[i]);
    return params;
}

TSQLiteDream::TSQLiteDream(TDMSQLite* dmSQLite) : TSQLiteBase(dmSQLite) {}

QString TSQLiteDream::FieldList()
{
    static const QString list = DreamColumns.join(QStringLiteral(", "));
    return list;
}

const QStringList& TSQLiteDream::ColumnNames()
{
    return DreamColumns;
}

qint64 TSQLiteDream::MaxPictureSize()
{
    return TSQLiteHTMLAttachment::MaxImageFileSize;
}

void TSQLiteDream::BindFields()
{
    TSQLiteFieldPtr* fields[] = {&FDreamID,    &FSubject,    &FPicture,  &FPictureFile, &FStatus,      &FParentID,
                                 &FOrderIndex, &FDeleteFlag, &FCreateDT, &FUpdateDT,    &FClientModify};
    for (qsizetype i = 0; i < DreamColumns.size(); ++i)
        *fields[i] = FQuery->FindField(DreamColumns.at(i));
}

TSQLiteDreamRow TSQLiteDream::CurrentRow() const
{
    const auto value = [](const TSQLiteFieldPtr& field) { return field ? field->Value() : QVariant(); };
    TSQLiteDreamRow row;
    row.DreamID = value(FDreamID);
    row.Subject = value(FSubject);
    row.Picture = value(FPicture);
    row.PictureFile = value(FPictureFile);
    row.Status = value(FStatus);
    row.ParentID = value(FParentID);
    row.OrderIndex = value(FOrderIndex);
    row.DeleteFlag = value(FDeleteFlag);
    row.CreateDT = value(FCreateDT);
    row.UpdateDT = value(FUpdateDT);
    row.ClientModify = value(FClientModify);
    return row;
}

void TSQLiteDream::OpenWhere(const QString& condition, const QVariantMap& params)
{
    // TSQLiteBlobs::Read makes the picture bytes come with the row, which AssignedValue needs when
    // it copies the current row of such a query.
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM Dream") + condition, params,
         TSQLiteBlobs::Read);
}

void TSQLiteDream::Load()
{
    Open(QStringLiteral("SELECT ") + FieldList() +
         QStringLiteral(" FROM Dream WHERE DeleteFlag = 0 ORDER BY CreateDT DESC"));
}

void TSQLiteDream::Load(const QString& dreamID)
{
    OpenWhere(QStringLiteral(" WHERE DreamID = :DreamID"), {{QStringLiteral("DreamID"), dreamID}});
}

void TSQLiteDream::LoadAllDream()
{
    OpenWhere({});
}

void TSQLiteDream::LoadDream(const QStringList& dreamIDs)
{
    // Opening an empty result replaces what an earlier load left in the query.
    if (dreamIDs.isEmpty()) {
        LoadEmptyDream();
        return;
    }
    TSQLiteKeyList::With(*FDMSQLite, QStringLiteral("DreamLoadKeys"), dreamIDs, [&](const QString& keys) {
        OpenWhere(QStringLiteral(" WHERE DreamID IN (") + keys + QLatin1Char(')'));
    });
}

void TSQLiteDream::LoadEmptyDream()
{
    OpenWhere(QStringLiteral(" WHERE 1 = 2"));
}

void TSQLiteDream::LoadSyncDream()
{
    OpenWhere(QStringLiteral(" WHERE ClientModify = 1"));
}

void TSQLiteDream::LoadRecycleDream()
{
    OpenWhere(QStringLiteral(" WHERE DeleteFlag = 1"));
}

Platform::TSqlStatement TSQLiteDream::PrepareCacheLoad(bool cloudAccount)
{
    // The bare CreateDT in ORDER BY means the result column, so dates not above 0 sort as NULL,
    // which SQLite puts last when descending: 300, 0, 100 come out as 300, 100, NULL.
    Platform::TSqlStatement statement = Prepare(QStringLiteral(
        "SELECT DreamID, Subject, PictureFile, Status, ParentID, OrderIndex, DeleteFlag, "
        "CASE WHEN CreateDT > 0 THEN CreateDT END AS CreateDT, CASE WHEN UpdateDT > 0 THEN UpdateDT END AS "
        "UpdateDT, ClientModify, :CloudAccount AS CloudAccount FROM Dream WHERE DeleteFlag = 0 "
        "ORDER BY CreateDT DESC, Dream.DreamID"));
    statement.Bind(QStringLiteral(":CloudAccount"), Int(cloudAccount ? 1 : 0));
    return statement;
}

void TSQLiteDream::WriteRow(const TSQLiteDreamRow& row)
{
    // Both checks come before the transaction, so a refused row costs no write.
    if (IsBlankStr(StoredAsString(row.DreamID)))
        throw Platform::TSqlError(SQLITE_CONSTRAINT, QStringLiteral("A dream needs a key (database \"%1\")")
                                                         .arg(FDMSQLite->DataBaseFileName()));
    // A picture of exactly MaxPictureSize passes; a NULL one counts as 0 bytes.
    if (row.Picture.toByteArray().size() > MaxPictureSize())
        throw std::runtime_error("The dream's picture is larger than a picture may be");
    static const QString update = UpdateRowStatement(QStringLiteral("Dream"), DreamColumns);
    static const QString insert = InsertRowStatement(QStringLiteral("Dream"), DreamColumns);
    const QVariantMap params = row.Params();
    TDMSQLiteTransaction transaction(*FDMSQLite);
    // An update that matches no row shows that the key is new, and the row is inserted instead; a
    // match with equal values still counts as 1.
    if (Exec(update, params) == 0)
        Exec(insert, params);
    transaction.Commit();
}

void TSQLiteDream::SaveDreamEdit(TSQLiteDreamRow& row)
{
    // A picture that is set but has no bytes is turned into NULL, so that having no picture takes
    // one form.
    if (row.Picture.isValid() && row.Picture.toByteArray().isEmpty())
        row.Picture = QVariant();
    // D:\Photos\sea.png and /home/sea.png both become sea.png.
    row.PictureFile = GetFileNamePart(StoredAsString(row.PictureFile));
    row.ParentID = QString(QLatin1String(""));
    row.OrderIndex = Int(0);
    row.UpdateDT = Int(GetNowSeconds());
    row.ClientModify = Int(1);
    WriteRow(row);
    // Reached only when WriteRow did not throw, so a refused dream reports no change.
    MarkClientDataChange();
}

bool TSQLiteDream::DeleteDream(const QString& dreamID)
{
    // A dream already in the bin (1) or purged (2) does not match and keeps its UpdateDT; a NULL
    // flag counts as live.
    const int changed = Exec(QStringLiteral("UPDATE Dream SET DeleteFlag = 1, UpdateDT = :UpdateDT, ClientModify = 1 "
                                            "WHERE DreamID = :DreamID AND IFNULL(DeleteFlag, 0) = 0"),
                             {{QStringLiteral("UpdateDT"), Int(GetNowSeconds())}, {QStringLiteral("DreamID"), dreamID}});
    if (changed > 0)
        MarkClientDataChange();
    return changed > 0;
}

int TSQLiteDream::CountLive(const QStringList& dreamIDs)
{
    return TSQLiteKeyList::CountLive(*FDMSQLite, QStringLiteral("DreamLiveKeys"), QStringLiteral("Dream"),
                                     QStringLiteral("DreamID"), dreamIDs);
}

void TSQLiteDream::AssignedValue(const TSQLiteDream& value)
{
    TSQLiteDreamRow row = value.CurrentRow();
    row.PictureFile = GetFileNamePart(StoredAsString(row.PictureFile));
    row.ParentID = QString(QLatin1String(""));
    row.OrderIndex = Int(0);
    row.UpdateDT = Int(GetNowSeconds());
    // The copy is left out of LoadSyncDream, and no data change is reported for it.
    row.ClientModify = Int(0);
    WriteRow(row);
}

int TSQLiteDream::UpdateClientModifyFalse()
{
    // Deleted dreams are cleared too, as the condition looks at ClientModify alone.
    return Exec(QStringLiteral("UPDATE Dream SET UpdateDT = :UpdateDT, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("UpdateDT"), Int(GetNowSeconds())}});
}
