#include "documents/SQLite.HTMLAttachment.h"

#include "core/DataMgr.Center.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"
#include "documents/HTMLDocument.Codec.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

const QString ArgumentList = QStringLiteral("HTMLAttachmentArgumentKeys");

const char* const Columns[] = {"HTMLAttachmentID", "ForeignID", "ForeignType", "FileName",    "FileBlob",
                               "DeleteFlag",       "CreateDT",  "UpdateDT",    "ClientModify"};

bool IsNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

QVariant Int(qint64 n)
{
    return QVariant(static_cast<qlonglong>(n));
}

QString UpdateRowSQL()
{
    QStringList sets;
    for (const char* column : Columns)
        sets << QStringLiteral("%1 = :%1").arg(QLatin1String(column));
    sets.removeFirst();
    return QStringLiteral("UPDATE HTMLAttachment SET ") + sets.join(QStringLiteral(", ")) +
           QStringLiteral(" WHERE HTMLAttachmentID = :HTMLAttachmentID");
}

QString InsertRowSQL()
{
    QStringList names;
    QStringList params;
    for (const char* column : Columns) {
        names << QLatin1String(column);
        params << QLatin1Char(':') + QLatin1String(column);
    }
    return QStringLiteral("INSERT INTO HTMLAttachment (") + names.join(QStringLiteral(", ")) +
           QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void CheckKey(const QVariant& key, const TDMSQLite* db)
{
    if (IsNull(key) || IsBlankStr(key.toString()))
        throw Platform::TSqlError(SQLITE_CONSTRAINT,
                                  QStringLiteral("An image row needs a key (database \"%1\")")
                                      .arg(db ? db->DataBaseFileName() : QString()));
}

// The name under which a document refers to the image file.
QString ImageNameOf(const QString& fileName)
{
    const QString name = GetFileNamePart(fileName);
    if (!THTMLDocumentCodec::IsSafeImageName(name))
        throw std::invalid_argument(
            QStringLiteral("\"%1\" has no file name a document can refer to").arg(fileName).toStdString());
    return name;
}

// The rows of one document without their bytes, in table order.
struct TNamedRow {
    qint64 RowID;
    QString FileName;
};

} // namespace

QVariantMap TSQLiteHTMLAttachmentRow::Params() const
{
    const QVariant* values[] = {&HTMLAttachmentID, &ForeignID, &ForeignType, &FileName,    &FileBlob,
                                &DeleteFlag,       &CreateDT,  &UpdateDT,    &ClientModify};
    QVariantMap params;
    for (size_t i = 0; i < std::size(Columns); ++i)
        params.insert(QLatin1String(Columns[i]), *values[i]);
    return params;
}

TSQLiteHTMLAttachment::TSQLiteHTMLAttachment(TDMSQLite* dmSQLite) : TSQLiteBase(dmSQLite)
{
}

QString TSQLiteHTMLAttachment::FieldList()
{
    static const QString list = [] {
        QStringList names;
        for (const char* column : Columns)
            names << QLatin1String(column);
        return names.join(QStringLiteral(", "));
    }();
    return list;
}

void TSQLiteHTMLAttachment::BindFields()
{
    TSQLiteFieldPtr* fields[] = {&FHTMLAttachmentID, &FForeignID, &FForeignType, &FFileName,    &FFileBlob,
                                 &FDeleteFlag,       &FCreateDT,  &FUpdateDT,    &FClientModify};
    for (size_t i = 0; i < std::size(Columns); ++i)
        *fields[i] = FQuery->FindField(QLatin1String(Columns[i]));
}

TSQLiteHTMLAttachmentRow TSQLiteHTMLAttachment::CurrentRow() const
{
    const auto value = [](const TSQLiteFieldPtr& field) { return field ? field->Value() : QVariant(); };
    TSQLiteHTMLAttachmentRow row;
    row.HTMLAttachmentID = value(FHTMLAttachmentID);
    row.ForeignID = value(FForeignID);
    row.ForeignType = value(FForeignType);
    row.FileName = value(FFileName);
    row.FileBlob = value(FFileBlob);
    row.DeleteFlag = value(FDeleteFlag);
    row.CreateDT = value(FCreateDT);
    row.UpdateDT = value(FUpdateDT);
    row.ClientModify = value(FClientModify);
    return row;
}

// ---------------------------------------------------------------- loaders

void TSQLiteHTMLAttachment::OpenWhere(const QString& condition, const QVariantMap& params)
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM HTMLAttachment") + condition, params,
         TSQLiteBlobs::Read);
}

void TSQLiteHTMLAttachment::LoadHTMLAttachment(const QString& foreignID)
{
    OpenWhere(QStringLiteral(" WHERE ForeignID = :ForeignID ORDER BY rowid"),
              {{QStringLiteral("ForeignID"), foreignID}});
}

void TSQLiteHTMLAttachment::LoadHTMLAttachment(const QStringList& htmlAttachmentIDs)
{
    TSQLiteKeyList::With(*FDMSQLite, ArgumentList, htmlAttachmentIDs, [this](const QString& keys) {
        OpenWhere(QStringLiteral(" WHERE HTMLAttachmentID IN (") + keys + QLatin1Char(')'));
    });
}

void TSQLiteHTMLAttachment::LoadAllHTMLAttachment()
{
    OpenWhere({});
}

void TSQLiteHTMLAttachment::LoadEmptyHTMLAttachment()
{
    OpenWhere(QStringLiteral(" WHERE 1 = 2"));
}

void TSQLiteHTMLAttachment::LoadSyncHTMLAttachment()
{
    OpenWhere(QStringLiteral(" WHERE ClientModify = 1"));
}

qint64 TSQLiteHTMLAttachment::StreamHTMLAttachment(const QString& foreignID,
                                                   const std::function<void(const TSQLiteHTMLAttachmentRow&)>& perRow)
{
    return Stream(QStringLiteral("SELECT ") + FieldList() +
                      QStringLiteral(" FROM HTMLAttachment WHERE ForeignID = :ForeignID "
                                     "ORDER BY IFNULL(DeleteFlag, 0) = 0, rowid"),
                  {{QStringLiteral("ForeignID"), foreignID}}, [&perRow](Platform::TSqlStatement& st) {
                      TSQLiteHTMLAttachmentRow row;
                      QVariant* values[] = {&row.HTMLAttachmentID, &row.ForeignID, &row.ForeignType,
                                            &row.FileName,         &row.FileBlob,  &row.DeleteFlag,
                                            &row.CreateDT,         &row.UpdateDT,  &row.ClientModify};
                      for (int i = 0; i < int(std::size(values)); ++i)
                          *values[i] = st.ColumnValue(i);
                      perRow(row);
                  });
}

// ------------------------------------------------------- single-row writes

QByteArray TSQLiteHTMLAttachment::ReadImageFile(const QString& fileName)
{
    const auto refuse = [&fileName](const QString& why) {
        return std::runtime_error(QStringLiteral("Cannot read the image file \"%1\": %2").arg(fileName, why).toStdString());
    };
    const QFileInfo info(fileName);
    if (!info.isFile())
        throw refuse(info.exists() ? QStringLiteral("not a regular file") : QStringLiteral("no such file"));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw refuse(file.errorString());
    if (file.size() > MaxImageFileSize)
        throw refuse(QStringLiteral("larger than %1 bytes").arg(MaxImageFileSize));
    // The size may change while the file is read: read at most one byte
    // past the bound.
    QByteArray bytes = file.read(MaxImageFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw refuse(file.errorString());
    if (bytes.size() > MaxImageFileSize)
        throw refuse(QStringLiteral("larger than %1 bytes").arg(MaxImageFileSize));
    return bytes;
}

void TSQLiteHTMLAttachment::WriteRow(const TSQLiteHTMLAttachmentRow& row)
{
    static const QString update = UpdateRowSQL();
    static const QString insert = InsertRowSQL();
    const QVariantMap params = row.Params();
    if (Exec(update, params) == 0)
        Exec(insert, params);
}

QString TSQLiteHTMLAttachment::CurrentKey(const char* operation) const
{
    if (!FHTMLAttachmentID || FQuery->Eof())
        throw std::logic_error(std::string(operation) + ": the image query has no current row");
    return FHTMLAttachmentID->AsString();
}

QString TSQLiteHTMLAttachment::AppendHTMLAttachment(const QString& foreignID, int foreignType, const QString& fileName)
{
    const QString name = ImageNameOf(fileName);
    TSQLiteHTMLAttachmentRow row;
    row.HTMLAttachmentID = NewGUIDKey();
    row.ForeignID = foreignID;
    row.ForeignType = Int(foreignType);
    row.FileName = name;
    row.FileBlob = ReadImageFile(fileName);
    row.DeleteFlag = Int(0);
    row.CreateDT = Int(GetNowSeconds());
    PostSQLite(row);
    return row.HTMLAttachmentID.toString();
}

void TSQLiteHTMLAttachment::EditHTMLAttachment(const QString& fileName)
{
    const QString key = CurrentKey("EditHTMLAttachment");
    const QString name = ImageNameOf(fileName);
    const QByteArray bytes = ReadImageFile(fileName);
    Exec(QStringLiteral("UPDATE HTMLAttachment SET FileName = :FileName, FileBlob = :FileBlob, UpdateDT = :UpdateDT, "
                        "ClientModify = 1 WHERE HTMLAttachmentID = :HTMLAttachmentID"),
         {{QStringLiteral("FileName"), name},
          {QStringLiteral("FileBlob"), bytes},
          {QStringLiteral("UpdateDT"), Int(GetNowSeconds())},
          {QStringLiteral("HTMLAttachmentID"), key}});
    MarkClientDataChange();
}

void TSQLiteHTMLAttachment::DeleteHTMLAttachment()
{
    const QString key = CurrentKey("DeleteHTMLAttachment");
    Exec(QStringLiteral("UPDATE HTMLAttachment SET DeleteFlag = 2, UpdateDT = :UpdateDT, ClientModify = 1 "
                        "WHERE HTMLAttachmentID = :HTMLAttachmentID"),
         {{QStringLiteral("UpdateDT"), Int(GetNowSeconds())}, {QStringLiteral("HTMLAttachmentID"), key}});
    MarkClientDataChange();
}

void TSQLiteHTMLAttachment::PostSQLite(TSQLiteHTMLAttachmentRow& row)
{
    CheckKey(row.HTMLAttachmentID, FDMSQLite);
    row.UpdateDT = Int(GetNowSeconds());
    row.ClientModify = Int(1);
    TDMSQLiteTransaction transaction(*FDMSQLite);
    WriteRow(row);
    transaction.Commit();
    MarkClientDataChange();
}

void TSQLiteHTMLAttachment::AssignedValue(const TSQLiteHTMLAttachment& value)
{
    TSQLiteHTMLAttachmentRow row = value.CurrentRow();
    CheckKey(row.HTMLAttachmentID, FDMSQLite);
    // The bytes stay a blob even when a peer stored them as text.
    if (!IsNull(row.FileBlob) && row.FileBlob.typeId() != QMetaType::QByteArray)
        row.FileBlob = value.FFileBlob->AsBytes();
    row.UpdateDT = Int(GetNowSeconds());
    row.ClientModify = Int(0);
    TDMSQLiteTransaction transaction(*FDMSQLite);
    WriteRow(row);
    transaction.Commit();
}

int TSQLiteHTMLAttachment::UpdateClientModifyFalse()
{
    return Exec(QStringLiteral("UPDATE HTMLAttachment SET UpdateDT = :UpdateDT, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("UpdateDT"), Int(GetNowSeconds())}});
}

int TSQLiteHTMLAttachment::CleanHTMLAttachment()
{
    return Exec(QStringLiteral("DELETE FROM HTMLAttachment WHERE DeleteFlag = 2"));
}

// ---------------------------------------------------------- reconciliation

void TSQLiteHTMLAttachment::SaveHTMLAttachment(const QString& foreignID, const QStringList& imageFiles,
                                               int foreignType)
{
    TDMSQLiteTransaction transaction(*FDMSQLite);
    StoreHTMLAttachmentFiles(foreignID, imageFiles, foreignType);
    RemoveUnusedHTMLAttachment(foreignID, imageFiles);
    transaction.Commit();
}

void TSQLiteHTMLAttachment::StoreHTMLAttachmentFiles(const QString& foreignID, const QStringList& imageFiles,
                                                     int foreignType)
{
    if (imageFiles.isEmpty())
        return;
    TDMSQLiteTransaction transaction(*FDMSQLite);
    std::vector<TNamedRow> rows;
    Stream(QStringLiteral("SELECT rowid, FileName FROM HTMLAttachment WHERE ForeignID = :ForeignID ORDER BY rowid"),
           {{QStringLiteral("ForeignID"), foreignID}},
           [&rows](Platform::TSqlStatement& st) { rows.push_back({st.ColumnInt64(0), st.ColumnText(1)}); });

    // A row used again is live again: left at 2 it would be purged with the
    // removed ones while the document still shows it.
    Platform::TSqlStatement update = Prepare(QStringLiteral(
        "UPDATE HTMLAttachment SET FileName = ?1, FileBlob = ?2, DeleteFlag = 0, UpdateDT = ?3, ClientModify = 1 "
        "WHERE rowid = ?4"));
    Platform::TSqlStatement insert = Prepare(QStringLiteral(
        "INSERT INTO HTMLAttachment (HTMLAttachmentID, ForeignID, ForeignType, FileName, FileBlob, DeleteFlag, "
        "CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?6, 1)"));
    const qint64 now = GetNowSeconds();
    QStringList done;
    for (const QString& path : imageFiles) {
        if (done.contains(path))
            continue;
        done << path;
        const QString name = ImageNameOf(path);
        const QByteArray bytes = ReadImageFile(path);
        const auto row = std::find_if(rows.begin(), rows.end(), [&name](const TNamedRow& r) {
            return THTMLDocumentCodec::SameImageName(r.FileName, name);
        });
        if (row != rows.end()) {
            update.BindText(1, name);
            update.BindBlob(2, bytes);
            update.BindInt64(3, now);
            update.BindInt64(4, row->RowID);
            update.Execute();
            update.Reset();
            row->FileName = name;
        } else {
            insert.BindText(1, NewGUIDKey());
            insert.BindText(2, foreignID);
            insert.BindInt64(3, foreignType);
            insert.BindText(4, name);
            insert.BindBlob(5, bytes);
            insert.BindInt64(6, now);
            insert.Execute();
            insert.Reset();
            rows.push_back({FDMSQLite->SQLiteConnection().LastInsertRowId(), name});
        }
    }
    transaction.Commit();
    MarkClientDataChange();
}

int TSQLiteHTMLAttachment::RemoveUnusedHTMLAttachment(const QString& foreignID, const QStringList& imageFiles)
{
    QStringList names;
    for (const QString& path : imageFiles)
        names << GetFileNamePart(path);
    TDMSQLiteTransaction transaction(*FDMSQLite);
    std::vector<qint64> unused;
    Stream(QStringLiteral("SELECT rowid, FileName FROM HTMLAttachment WHERE ForeignID = :ForeignID ORDER BY rowid"),
           {{QStringLiteral("ForeignID"), foreignID}}, [&](Platform::TSqlStatement& st) {
               const QString fileName = st.ColumnText(1);
               const bool used = std::any_of(names.cbegin(), names.cend(), [&fileName](const QString& name) {
                   return THTMLDocumentCodec::SameImageName(fileName, name);
               });
               if (!used)
                   unused.push_back(st.ColumnInt64(0));
           });
    if (unused.empty())
        return 0;
    Platform::TSqlStatement remove = Prepare(
        QStringLiteral("UPDATE HTMLAttachment SET DeleteFlag = 2, UpdateDT = ?1, ClientModify = 1 WHERE rowid = ?2"));
    const qint64 now = GetNowSeconds();
    for (qint64 rowid : unused) {
        remove.BindInt64(1, now);
        remove.BindInt64(2, rowid);
        remove.Execute();
        remove.Reset();
    }
    transaction.Commit();
    MarkClientDataChange();
    return static_cast<int>(unused.size());
}
