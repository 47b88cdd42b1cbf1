#include "documents/SQLite.HTMLAttachment.h"

#include "core/DataMgr.Center.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"
#include "core/VariantInt.h"
#include "documents/HTMLDocument.Codec.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

const QString ImageKeyList = QStringLiteral("HTMLAttachmentArgumentKeys");

const char* const ImageColumns[] = {"HTMLAttachmentID", "ForeignID", "ForeignType", "FileName",    "FileBlob",
                                    "DeleteFlag",       "CreateDT",  "UpdateDT",    "ClientModify"};

QString UpdateRowSQL()
{
    QStringList sets;
    for (const char* column : ImageColumns)
        sets << QStringLiteral("%1 = :%1").arg(QLatin1String(column));
    sets.removeFirst();
    return QStringLiteral("UPDATE HTMLAttachment SET ") + sets.join(QStringLiteral(", ")) +
           QStringLiteral(" WHERE HTMLAttachmentID = :HTMLAttachmentID");
}

QString InsertRowSQL()
{
    QStringList names;
    QStringList params;
    for (const char* column : ImageColumns) {
        names << QLatin1String(column);
        params << QLatin1Char(':') + QLatin1String(column);
    }
    return QStringLiteral("INSERT INTO HTMLAttachment (") + names.join(QStringLiteral(", ")) +
           QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void CheckImageKey(const QVariant& key, const TDMSQLite* db)
{
    if (StoredIsNull(key) || IsBlankStr(StoredAsString(key)))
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

// A row of one document as the reconciliation sees it. Everything here is
// read from the row's header and the columns before its bytes, except a
// DeleteFlag other than 0 or 1 (SQLite keeps those two in the header too).
struct TNamedRow {
    qint64 RowID = 0;
    QString Key;
    QString FileName;
    bool Live = true;          // DeleteFlag 0 (or NULL)
    bool StoredAsBlob = true;  // a peer may have stored the bytes as text
    qint64 Length = 0;
    // The bytes the row holds, once this reconciliation wrote them.
    std::optional<QByteArray> Written;
};

// The bytes this session knows image rows to hold, by database file and
// key: what it streamed out for a document's load, compared or wrote (a
// write only once committed). Reading a stored image back through the
// cipher costs many times reading its file, so a document stored again
// compares each file with what its row held when the document was loaded;
// the stored bytes are read only for a row not known so. A row changed
// through this connection by other code meanwhile, the user having left
// that image alone, keeps the newer bytes.
//
// What the session knows holds only while no other connection writes the
// file: a synchronisation run writes through a connection of its own, and
// a process that saved earlier (one killed in the middle of its saves, then
// started again) through another. SQLite's data version of the connection
// changes with every commit of another connection; the session then knows
// nothing of the file any more, so a row rewritten elsewhere is never taken
// for the bytes this session once saw in it (a stored text would show
// bytes it was not saved with). Main thread only, like the table class.
struct TKnownImage {
    qint64 Length = 0;
    std::array<size_t, 2> Digest{};
};

using TKnownImages = QHash<QString, TKnownImage>; // by key

struct TKnownDatabase {
    const sqlite3* Connection = nullptr;
    qint64 Version = -1;
    TKnownImages Images;
};

// Bounded: a session that opens very many documents starts afresh.
constexpr int MaxKnownImages = 16384;

// What the session knows of the database's rows, dropped first when the
// file was written through another connection since the last look.
TKnownImages& KnownImages(TDMSQLite* db)
{
    // Node-based: a caller keeps the reference while it works.
    static std::map<QString, TKnownDatabase> databases;
    TKnownDatabase& known = databases[db->DataBaseFileName()];
    Platform::TSqlStatement version(db->SQLiteConnection(), QStringLiteral("PRAGMA data_version"));
    const qint64 now = version.Step() ? version.ColumnInt64(0) : -1;
    const sqlite3* connection = db->SQLiteConnection().Handle();
    if (now < 0 || now != known.Version || connection != known.Connection) {
        known.Images.clear();
        known.Version = now;
        known.Connection = connection;
    }
    return known.Images;
}

// Two independent 64-bit hashes: a chance collision between an image and
// its edited version is out of reach.
std::array<size_t, 2> DigestOf(const QByteArray& bytes)
{
    return {qHashBits(bytes.constData(), size_t(bytes.size()), size_t(0x9E3779B97F4A7C15ULL)),
            qHashBits(bytes.constData(), size_t(bytes.size()), size_t(0xC2B2AE3D27D4EB4FULL))};
}

void RememberImage(TKnownImages& known, const QString& key, const QByteArray& bytes)
{
    if (known.size() >= MaxKnownImages)
        known.clear();
    known.insert(key, {qint64(bytes.size()), DigestOf(bytes)});
}

// Whether the row holds these bytes: what this reconciliation wrote, what
// the session knows it to hold, else its stored bytes (read by rowid with
// stored, a statement "SELECT FileBlob ... WHERE rowid = ?1").
bool RowHoldsBytes(TKnownImages& known, Platform::TSqlStatement& stored, const TNamedRow& row, const QByteArray& bytes)
{
    if (row.Written)
        return *row.Written == bytes;
    if (!row.StoredAsBlob || row.Length != bytes.size())
        return false;
    if (const auto it = known.constFind(row.Key); it != known.cend() && it->Length == row.Length)
        return it->Digest == DigestOf(bytes);
    stored.BindInt64(1, row.RowID);
    const bool equal = stored.Step() && stored.ColumnBlob(0) == bytes;
    stored.Reset();
    if (equal)
        RememberImage(known, row.Key, bytes); // the row holds it whatever happens next
    return equal;
}

const QString NamedRowsSQL = QStringLiteral(
    "SELECT rowid, HTMLAttachmentID, FileName, IFNULL(DeleteFlag, 0) = 0, typeof(FileBlob) = 'blob', "
    "length(FileBlob) FROM HTMLAttachment WHERE ForeignID = :ForeignID ORDER BY rowid");

TNamedRow ReadNamedRow(const Platform::TSqlStatement& st)
{
    TNamedRow row;
    row.RowID = st.ColumnInt64(0);
    row.Key = st.ColumnText(1);
    row.FileName = st.ColumnText(2);
    row.Live = st.ColumnInt64(3) != 0;
    row.StoredAsBlob = st.ColumnInt64(4) != 0;
    row.Length = st.ColumnInt64(5);
    return row;
}

} // namespace

QVariantMap TSQLiteHTMLAttachmentRow::Params() const
{
    const QVariant* values[] = {&HTMLAttachmentID, &ForeignID, &ForeignType, &FileName,    &FileBlob,
                                &DeleteFlag,       &CreateDT,  &UpdateDT,    &ClientModify};
    QVariantMap params;
    for (size_t i = 0; i < std::size(ImageColumns); ++i)
        params.insert(QLatin1String(ImageColumns[i]), *values[i]);
    return params;
}

TSQLiteHTMLAttachment::TSQLiteHTMLAttachment(TDMSQLite* dmSQLite) : TSQLiteBase(dmSQLite)
{
}

QString TSQLiteHTMLAttachment::FieldList()
{
    static const QString list = [] {
        QStringList names;
        for (const char* column : ImageColumns)
            names << QLatin1String(column);
        return names.join(QStringLiteral(", "));
    }();
    return list;
}

void TSQLiteHTMLAttachment::BindFields()
{
    TSQLiteFieldPtr* fields[] = {&FHTMLAttachmentID, &FForeignID, &FForeignType, &FFileName,    &FFileBlob,
                                 &FDeleteFlag,       &FCreateDT,  &FUpdateDT,    &FClientModify};
    for (size_t i = 0; i < std::size(ImageColumns); ++i)
        *fields[i] = FQuery->FindField(QLatin1String(ImageColumns[i]));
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
    if (htmlAttachmentIDs.isEmpty()) {
        LoadEmptyHTMLAttachment();
        return;
    }
    TSQLiteKeyList::With(*FDMSQLite, ImageKeyList, htmlAttachmentIDs, [this](const QString& keys) {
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
                  {{QStringLiteral("ForeignID"), foreignID}},
                  [&known = KnownImages(FDMSQLite), &perRow](Platform::TSqlStatement& st) {
                      TSQLiteHTMLAttachmentRow row;
                      QVariant* values[] = {&row.HTMLAttachmentID, &row.ForeignID, &row.ForeignType,
                                            &row.FileName,         &row.FileBlob,  &row.DeleteFlag,
                                            &row.CreateDT,         &row.UpdateDT,  &row.ClientModify};
                      for (int i = 0; i < int(std::size(values)); ++i)
                          *values[i] = st.ColumnValue(i);
                      if (row.FileBlob.typeId() == QMetaType::QByteArray)
                          RememberImage(known, StoredAsString(row.HTMLAttachmentID), row.FileBlob.toByteArray());
                      perRow(row);
                  });
}

// ------------------------------------------------------- single-row writes

QByteArray TSQLiteHTMLAttachment::ReadImageFile(const QString& fileName, qint64 maxSize)
{
    const auto refuse = [&fileName](const QString& why) {
        return std::runtime_error(QStringLiteral("Cannot read the file \"%1\": %2").arg(fileName, why).toStdString());
    };
    const QFileInfo info(fileName);
    if (!info.isFile())
        throw refuse(info.exists() ? QStringLiteral("not a regular file") : QStringLiteral("no such file"));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw refuse(file.errorString());
    const qint64 expected = file.size();
    if (expected > maxSize)
        throw refuse(QStringLiteral("larger than %1 bytes").arg(maxSize));
    // The size may change while the file is read: what comes after the
    // expected end is read in pieces, never past the bound. (Asking for
    // the bound at once would allocate it for every file.)
    QByteArray bytes(qsizetype(expected), Qt::Uninitialized);
    qint64 got = expected > 0 ? file.read(bytes.data(), expected) : 0;
    if (got < 0)
        throw refuse(file.errorString());
    bytes.resize(qsizetype(got));
    char piece[65536];
    for (qint64 n; (n = file.read(piece, sizeof piece)) != 0;) {
        if (n < 0)
            throw refuse(file.errorString());
        if (bytes.size() + n > maxSize)
            throw refuse(QStringLiteral("larger than %1 bytes").arg(maxSize));
        bytes.append(piece, qsizetype(n));
    }
    // An empty file is empty content, not none.
    if (bytes.isNull())
        bytes = QByteArray("", 0);
    return bytes;
}

void TSQLiteHTMLAttachment::WriteRow(const TSQLiteHTMLAttachmentRow& row)
{
    KnownImages(FDMSQLite).remove(StoredAsString(row.HTMLAttachmentID));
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
    KnownImages(FDMSQLite).remove(key);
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
    CheckImageKey(row.HTMLAttachmentID, FDMSQLite);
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
    CheckImageKey(row.HTMLAttachmentID, FDMSQLite);
    // The bytes stay a blob even when a peer stored them as text.
    if (!StoredIsNull(row.FileBlob) && row.FileBlob.typeId() != QMetaType::QByteArray)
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
    FWrittenImages.clear();
    TDMSQLiteTransaction transaction(*FDMSQLite);
    StoreHTMLAttachmentFiles(foreignID, imageFiles, foreignType);
    RemoveUnusedHTMLAttachment(foreignID, imageFiles);
    transaction.Commit();
    RememberWrittenImages();
}

void TSQLiteHTMLAttachment::RememberWrittenImages()
{
    // Inside a caller's transaction the writes may still be rolled back:
    // they wait for the caller's commit (SaveHTMLAttachment) or are never
    // taken note of.
    if (FDMSQLite->SQLiteConnection().InTransaction())
        return;
    TKnownImages& known = KnownImages(FDMSQLite);
    for (const auto& [key, bytes] : FWrittenImages)
        RememberImage(known, key, bytes);
    FWrittenImages.clear();
}

void TSQLiteHTMLAttachment::StoreHTMLAttachmentFiles(const QString& foreignID, const QStringList& imageFiles,
                                                     int foreignType)
{
    if (imageFiles.isEmpty())
        return;
    if (!FDMSQLite->SQLiteConnection().InTransaction())
        FWrittenImages.clear();
    TDMSQLiteTransaction transaction(*FDMSQLite);
    TKnownImages& known = KnownImages(FDMSQLite);
    std::vector<TNamedRow> rows;
    Stream(NamedRowsSQL, {{QStringLiteral("ForeignID"), foreignID}},
           [&rows](Platform::TSqlStatement& st) { rows.push_back(ReadNamedRow(st)); });

    Platform::TSqlStatement stored =
        Prepare(QStringLiteral("SELECT FileBlob FROM HTMLAttachment WHERE rowid = ?1"));
    const auto sameBytes = [&](const TNamedRow& row, const QByteArray& bytes) {
        return RowHoldsBytes(known, stored, row, bytes);
    };
    // A row used again is live again: left at 2 it would be purged with the
    // removed ones while the document still shows it.
    Platform::TSqlStatement update = Prepare(QStringLiteral(
        "UPDATE HTMLAttachment SET FileName = ?1, FileBlob = ?2, DeleteFlag = 0, UpdateDT = ?3, ClientModify = 1 "
        "WHERE rowid = ?4"));
    Platform::TSqlStatement insert = Prepare(QStringLiteral(
        "INSERT INTO HTMLAttachment (HTMLAttachmentID, ForeignID, ForeignType, FileName, FileBlob, DeleteFlag, "
        "CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?6, 1)"));
    const qint64 now = GetNowSeconds();
    int written = 0;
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
            // An unchanged row keeps its stamp: a stamped row is uploaded
            // again by the next synchronisation.
            if (row->Live && row->FileName == name && sameBytes(*row, bytes))
                continue;
            update.BindText(1, name);
            update.BindBlob(2, bytes);
            update.BindInt64(3, now);
            update.BindInt64(4, row->RowID);
            update.Execute();
            update.Reset();
            row->FileName = name;
            row->Live = true;
            row->Written = bytes;
        } else {
            TNamedRow added;
            added.Key = NewGUIDKey();
            insert.BindText(1, added.Key);
            insert.BindText(2, foreignID);
            insert.BindInt64(3, foreignType);
            insert.BindText(4, name);
            insert.BindBlob(5, bytes);
            insert.BindInt64(6, now);
            insert.Execute();
            insert.Reset();
            added.RowID = FDMSQLite->SQLiteConnection().LastInsertRowId();
            added.FileName = name;
            added.Written = bytes;
            rows.push_back(std::move(added));
        }
        ++written;
    }
    transaction.Commit();
    for (const TNamedRow& row : rows) {
        if (row.Written)
            FWrittenImages.emplace_back(row.Key, *row.Written);
    }
    RememberWrittenImages();
    if (written > 0)
        MarkClientDataChange();
}

std::vector<TSQLiteHTMLAttachment::TChangedImage>
TSQLiteHTMLAttachment::ChangedLiveImages(const QString& foreignID, const QStringList& imageFiles, QStringList* rowNames)
{
    TKnownImages& known = KnownImages(FDMSQLite);
    std::vector<TNamedRow> rows;
    Stream(NamedRowsSQL, {{QStringLiteral("ForeignID"), foreignID}},
           [&rows](Platform::TSqlStatement& st) { rows.push_back(ReadNamedRow(st)); });
    if (rowNames)
        for (const TNamedRow& row : rows)
            *rowNames << row.FileName;
    Platform::TSqlStatement stored =
        Prepare(QStringLiteral("SELECT FileBlob FROM HTMLAttachment WHERE rowid = ?1"));
    QStringList names;
    for (const QString& path : imageFiles)
        names << ImageNameOf(path);
    std::vector<TChangedImage> changed;
    QStringList done;
    for (const QString& path : imageFiles) {
        if (done.contains(path))
            continue;
        done << path;
        const QString name = ImageNameOf(path);
        const auto row = std::find_if(rows.begin(), rows.end(), [&name](const TNamedRow& r) {
            return r.Live && THTMLDocumentCodec::SameImageName(r.FileName, name);
        });
        if (row == rows.end())
            continue;
        const QByteArray bytes = ReadImageFile(path);
        if (RowHoldsBytes(known, stored, *row, bytes))
            continue;
        TChangedImage image{path, {}};
        for (const TNamedRow& other : rows) {
            if (!other.Live || &other == &*row || !THTMLDocumentCodec::IsSafeImageName(other.FileName) ||
                std::any_of(names.cbegin(), names.cend(), [&other](const QString& n) {
                    return THTMLDocumentCodec::SameImageName(n, other.FileName);
                }))
                continue;
            if (RowHoldsBytes(known, stored, other, bytes)) {
                image.SameBytesName = other.FileName;
                break;
            }
        }
        changed.push_back(image);
        // Two files of the list never take one row's name.
        names << image.SameBytesName;
    }
    return changed;
}

int TSQLiteHTMLAttachment::RemoveAllHTMLAttachment(const QString& foreignID, qint64 now)
{
    // Rows removed before keep their stamp.
    if (!FRemoveAll)
        FRemoveAll = std::make_unique<Platform::TSqlStatement>(Prepare(QStringLiteral(
            "UPDATE HTMLAttachment SET DeleteFlag = 2, UpdateDT = ?1, ClientModify = 1 WHERE ForeignID = ?2 "
            "AND IFNULL(DeleteFlag, 0) <> 2")));
    FRemoveAll->Reset();
    FRemoveAll->BindInt64(1, now);
    FRemoveAll->BindText(2, foreignID);
    const int removed = FRemoveAll->Execute();
    FRemoveAll->Reset();
    if (removed > 0)
        MarkClientDataChange();
    return removed;
}

int TSQLiteHTMLAttachment::RemoveUnusedHTMLAttachment(const QString& foreignID, const QStringList& imageFiles)
{
    QStringList names;
    for (const QString& path : imageFiles)
        names << GetFileNamePart(path);
    TDMSQLiteTransaction transaction(*FDMSQLite);
    // Names first (they come before the bytes in a row); DeleteFlag, which
    // comes after them, only for the rows no file uses.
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
    // Rows removed before keep their stamp.
    Platform::TSqlStatement remove = Prepare(QStringLiteral(
        "UPDATE HTMLAttachment SET DeleteFlag = 2, UpdateDT = ?1, ClientModify = 1 WHERE rowid = ?2 "
        "AND IFNULL(DeleteFlag, 0) <> 2"));
    const qint64 now = GetNowSeconds();
    int removed = 0;
    for (qint64 rowid : unused) {
        remove.BindInt64(1, now);
        remove.BindInt64(2, rowid);
        removed += remove.Execute();
        remove.Reset();
    }
    transaction.Commit();
    if (removed > 0)
        MarkClientDataChange();
    return removed;
}
