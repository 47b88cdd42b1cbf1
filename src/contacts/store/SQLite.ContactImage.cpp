/*
 * Keeps one photo per contact in ContactImage. The loaders differ only in the condition they hand
 * to OpenWhere, and CurrentRow then copies the open query's row into a plain struct. Writes try an
 * UPDATE by ContactID first and INSERT when it changed no row. SaveContactEdit and PostSQLite
 * count as local changes and mark them, while AssignedValue and UpdateClientModifyFalse leave
 * ClientModify at 0 and mark nothing.
 */
#include "contacts/store/SQLite.ContactImage.h"

#include "core/ClientDataChange.h"
#include "core/ReadRegularFile.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"

#include <sqlcipher/sqlite3.h>

#include <stdexcept>

namespace {

// This order is shared: FieldList builds the SELECT list from it and BindFields pairs it by index
// with the field members, so a column added here needs its member at the same place there, and an
// entry in Params.
const char* const ImageColumns[] = {"ContactID", "ImageFileName", "ImageFileBlob", "CreateDT", "UpdateDT", "ClientModify"};
const QString ImageKeyList = QStringLiteral("ContactImageArgumentKeys");

// Called ahead of the writes that take a single key, so a blank key raises a constraint error
// before any statement runs.
void CheckImageKey(const QString& contactID, const TDMSQLite* db)
{
    if (IsBlankStr(contactID))
        throw Platform::TSqlError(SQLITE_CONSTRAINT, QStringLiteral("A contact photo needs a contact key (database \"%1\")")
                                                         .arg(db->DataBaseFileName()));
}

} // namespace

QVariantMap TSQLiteContactImageRow::Params() const
{
    return {{QStringLiteral("ContactID"), ContactID},         {QStringLiteral("ImageFileName"), ImageFileName},
            {QStringLiteral("ImageFileBlob"), ImageFileBlob}, {QStringLiteral("CreateDT"), CreateDT},
            {QStringLiteral("UpdateDT"), UpdateDT},           {QStringLiteral("ClientModify"), ClientModify}};
}

TSQLiteContactImage::TSQLiteContactImage(TDMSQLite* dmSQLite) : TSQLiteBase(dmSQLite)
{
}

// Built once and kept. WriteRow splits the text again at a comma and a space, so the separator
// must stay the same in both places.
QString TSQLiteContactImage::FieldList()
{
    static const QString list = [] {
        QStringList names;
        for (const char* c : ImageColumns)
            names << QLatin1String(c);
        return names.join(QStringLiteral(", "));
    }();
    return list;
}

// Member i takes the column named at position i of ImageColumns; the two arrays must keep the same
// length and order.
void TSQLiteContactImage::BindFields()
{
    TSQLiteFieldPtr* fields[] = {&FContactID, &FImageFileName, &FImageFileBlob, &FCreateDT, &FUpdateDT, &FClientModify};
    for (size_t i = 0; i < std::size(ImageColumns); ++i)
        *fields[i] = FQuery->FindField(QLatin1String(ImageColumns[i]));
}

// Any result but Ok becomes an exception carrying the reader's message, so a caller that gets
// bytes back has the result of a successful read.
QByteArray TSQLiteContactImage::ReadImageFile(const QString& path)
{
    QByteArray bytes;
    QString error;
    if (ReadRegularFile(path, MaxImageSize, bytes, &error) != TReadFileResult::Ok)
        throw std::runtime_error(QStringLiteral("Cannot use the photo: %1").arg(error).toStdString());
    return bytes;
}

// The key check and the file read come before the first statement, so a bad key or an unreadable
// file leaves the stored photo as it was.
void TSQLiteContactImage::SaveContactEdit(const QString& contactID, const QString& imageFileName)
{
    CheckImageKey(contactID, FDMSQLite);
    const QByteArray bytes = ReadImageFile(imageFileName);
    const qint64 now = GetNowSeconds();
    // Both statements below use just these four names, so one map serves them. Now is taken once,
    // which gives a new row equal CreateDT and UpdateDT.
    const QVariantMap params{{QStringLiteral("ContactID"), contactID},
                             {QStringLiteral("ImageFileName"), GetFileNamePart(imageFileName)},
                             {QStringLiteral("ImageFileBlob"), bytes},
                             {QStringLiteral("Now"), QVariant(now)}};
    // A row created at 1000 and saved again at 5000 keeps CreateDT 1000 and gets UpdateDT 5000;
    // with a NULL CreateDT both become 5000. A count of 0 means the contact has no row yet, and
    // the INSERT adds it.
    if (Exec(QStringLiteral("UPDATE ContactImage SET ImageFileName = :ImageFileName, ImageFileBlob = :ImageFileBlob, "
                            "CreateDT = IFNULL(CreateDT, :Now), UpdateDT = :Now, ClientModify = 1 "
                            "WHERE ContactID = :ContactID"),
             params) == 0)
        Exec(QStringLiteral("INSERT INTO ContactImage (ContactID, ImageFileName, ImageFileBlob, CreateDT, UpdateDT, "
                            "ClientModify) VALUES (:ContactID, :ImageFileName, :ImageFileBlob, :Now, :Now, 1)"),
             params);
    // Reached only when the write did not raise, so a failed save marks no change.
    MarkClientDataChange();
}

// The condition is appended straight after the table name, so it must be empty or begin with a
// space. Values travel in params, not in the text.
void TSQLiteContactImage::OpenWhere(const QString& condition, const QVariantMap& params)
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ContactImage") + condition, params,
         TSQLiteBlobs::Read);
}

bool TSQLiteContactImage::LoadContactImage(const QString& contactID)
{
    OpenWhere(QStringLiteral(" WHERE ContactID = :ContactID"), {{QStringLiteral("ContactID"), contactID}});
    return !FQuery->IsEmpty();
}

void TSQLiteContactImage::LoadContactImage(const QStringList& contactIDs)
{
    TSQLiteKeyList::With(*FDMSQLite, ImageKeyList, contactIDs, [this](const QString& keys) {
        OpenWhere(QStringLiteral(" WHERE ContactID IN (") + keys + QLatin1Char(')'));
    });
}

void TSQLiteContactImage::LoadAllContactImage()
{
    OpenWhere({});
}

void TSQLiteContactImage::LoadEmptyContactImage()
{
    // The condition is never true, so the query opens with its columns and no rows.
    OpenWhere(QStringLiteral(" WHERE 1 = 2"));
}

void TSQLiteContactImage::LoadSyncContactImage()
{
    OpenWhere(QStringLiteral(" WHERE ClientModify = 1"));
}

TSQLiteContactImageRow TSQLiteContactImage::CurrentRow() const
{
    // A field that is not bound gives an invalid QVariant, which stands for NULL in the row.
    const auto value = [](const TSQLiteFieldPtr& f) { return f ? f->Value() : QVariant(); };
    TSQLiteContactImageRow row;
    row.ContactID = value(FContactID);
    row.ImageFileName = value(FImageFileName);
    row.ImageFileBlob = value(FImageFileBlob);
    row.CreateDT = value(FCreateDT);
    row.UpdateDT = value(FUpdateDT);
    row.ClientModify = value(FClientModify);
    return row;
}

// Writes the row's values as they are, a NULL CreateDT included, unlike SaveContactEdit. Stamping
// and the key check are the caller's part.
void TSQLiteContactImage::WriteRow(const TSQLiteContactImageRow& row)
{
    static const QString update = UpdateRowStatement(QStringLiteral("ContactImage"), FieldList().split(QStringLiteral(", ")));
    static const QString insert = InsertRowStatement(QStringLiteral("ContactImage"), FieldList().split(QStringLiteral(", ")));
    const QVariantMap params = row.Params();
    if (Exec(update, params) == 0)
        Exec(insert, params);
}

// The stamps are set in the caller's row, which therefore matches the stored one afterwards.
void TSQLiteContactImage::PostSQLite(TSQLiteContactImageRow& row)
{
    CheckImageKey(StoredAsString(row.ContactID), FDMSQLite);
    row.UpdateDT = QVariant(GetNowSeconds());
    row.ClientModify = QVariant(qlonglong(1));
    WriteRow(row);
    MarkClientDataChange();
}

void TSQLiteContactImage::AssignedValue(const TSQLiteContactImage& value)
{
    // The key comes from value's current row; without one it is blank and the overload raises.
    AssignedValue(value, StoredAsString(value.CurrentRow().ContactID));
}

void TSQLiteContactImage::AssignedValue(const TSQLiteContactImage& value, const QString& targetContactID)
{
    // Checked before anything is copied. The target key then replaces the one in the copied row,
    // so the photo can land on a contact that has another key here.
    CheckImageKey(targetContactID, FDMSQLite);
    TSQLiteContactImageRow row = value.CurrentRow();
    row.ContactID = targetContactID;
    row.UpdateDT = QVariant(GetNowSeconds());
    row.ClientModify = QVariant(qlonglong(0));
    WriteRow(row);
}

int TSQLiteContactImage::UpdateClientModifyFalse()
{
    return Exec(QStringLiteral("UPDATE ContactImage SET UpdateDT = :UpdateDT, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("UpdateDT"), QVariant(GetNowSeconds())}});
}
