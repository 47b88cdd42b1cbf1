/*
 * Edits the attachments of one record in a memory table and tracks what differs from the database.
 * LoadAttachment must come first: it picks the database, fills the rows and takes a snapshot of
 * each in FStored. Edits then go through GotoLive, which makes a row current for the checks and
 * field accesses that follow. PrepareSave compares rows and extracted files with their snapshots
 * to build a plan without changing the buffer, and FinishSave takes the same plan back to renew
 * the snapshots. Names are checked when loaded and again before use.
 */
#include "documents/FormMgr.AttachmentEdit.h"

#include "core/DataMgr.Center.h"
#include "core/PrintableText.h"
#include "core/SQLite.Base.h"
#include "core/AppPaths.h"
#include "core/FileTools.h"
#include "core/TextTools.h"
#include "documents/HTMLDocument.Codec.h"
#include "documents/SQLite.HTMLAttachment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>

namespace {

constexpr int IndexBuckets = 256;
// Linux refuses longer paths.
constexpr int MaxPathBytes = 4095;

// Turns a missing data centre into a logic_error, so callers can use the reference without a test
// of their own.
TDataMgrCenter& Center()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("Attachment edit buffers need the data centre");
    return *center;
}

// Why a part of a path cannot name a file or folder; empty when it can.
QString PartRefusal(const QString& part)
{
    // Empty parts come from a doubled or trailing slash: "/a//b" and "/a/b/" are both refused.
    if (part.isEmpty())
        return QStringLiteral("it has an empty part");
    if (part == u"." || part == u"..")
        return QStringLiteral("it has a \".\" or \"..\" part");
    if (!part.isValidUtf16())
        return QStringLiteral("it is not valid text");
    for (const QChar c : part) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("it holds a control character");
    }
    // The limit counts UTF-8 bytes, not characters: 127 letters of two bytes each make 254 and
    // pass, 128 make 256 and are refused.
    if (part.toUtf8().size() > THTMLDocumentCodec::MaxImageNameBytes)
        return QStringLiteral("a part is longer than 255 bytes");
    return {};
}

// Why a text is no plain absolute path (no "." or ".." parts, no empty
// ones, no control characters); empty when it is one.
QString AbsolutePathRefusal(const QString& path)
{
    if (!path.startsWith(u'/'))
        return QStringLiteral("it is not an absolute path");
    if (path.toUtf8().size() > MaxPathBytes)
        return QStringLiteral("it is longer than %1 bytes").arg(MaxPathBytes);
    // mid(1) drops the leading slash, which would otherwise give an empty first part. The path "/"
    // alone leaves one empty part and is refused.
    for (const QString& part : path.mid(1).split(u'/')) {
        if (const QString why = PartRefusal(part); !why.isEmpty())
            return why;
    }
    return {};
}

// QFileInfo::exists follows links, so a dangling link would look missing. RelativeInside would
// then append its name as a plain new part and accept it, although the link may point outside the
// directory.
bool Exists(const QFileInfo& info)
{
    // A link counts whether or not it leads anywhere.
    return info.exists() || info.isSymLink();
}

// The path relative to the directory when the path, its links followed,
// lies inside it; empty with the reason otherwise. A part that does not
// exist yet cannot lead anywhere else.
QString RelativeInside(const QString& directory, const QString& path, QString* why)
{
    if (*why = AbsolutePathRefusal(path); !why->isEmpty())
        return {};
    // Both sides are compared in canonical form, because the directory itself may be reached
    // through a link.
    const QString root = QFileInfo(directory).canonicalFilePath();
    if (root.isEmpty()) {
        *why = QStringLiteral("the attachment directory does not exist");
        return {};
    }
    QString existing = path;
    QStringList missing;
    // Climbs to the nearest ancestor that exists and collects the missing names in order, since
    // canonicalFilePath gives an empty result for a path that does not exist. With the directory
    // "/data/att" and the path "/data/att/new/a.txt", where "new" is missing, the loop stops at
    // "/data/att" with "new" and "a.txt" collected, and the function returns "new/a.txt".
    while (existing.size() > 1 && !Exists(QFileInfo(existing))) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        missing.prepend(existing.mid(slash + 1));
        existing = slash > 0 ? existing.left(slash) : QStringLiteral("/");
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty()) {
        *why = QStringLiteral("it goes through a link that leads nowhere");
        return {};
    }
    for (const QString& part : missing)
        resolved += (resolved.endsWith(u'/') ? QString() : QStringLiteral("/")) + part;
    // The slash after the root matters: without it "/data/att2/x" would pass as lying inside
    // "/data/att". The directory itself is refused too, as it has nothing after the root.
    if (!resolved.startsWith(root + u'/')) {
        *why = QStringLiteral("it lies outside the attachment directory");
        return {};
    }
    return resolved.mid(root.size() + 1);
}

// For a link both names are the same path. For kind 1 FileName is the part below the attachment
// directory, and FullFileName is the directory with FileName appended.
struct TLinkedName {
    QString FileName;     // as stored
    QString FullFileName;
};

// The names of a file attached by link (kind 0) or in the attachment
// directory (kind 1); what the rules refuse raises refuse's error.
TLinkedName LinkedName(int attachmentLink, const QString& directory, const QString& path,
                       const std::function<std::invalid_argument(const QString& why)>& refuse)
{
    // A link may point anywhere, so its path is checked for form alone and stored exactly as
    // given. It is not cleaned first, which means "/a/../b" is refused here, while kind 1 reduces
    // it to "/b" before its checks.
    if (attachmentLink == alFileLink) {
        if (const QString why = AbsolutePathRefusal(path); !why.isEmpty())
            throw refuse(why);
        return {path, path};
    }
    const QString cleaned = QDir::cleanPath(path);
    QString why;
    QString fileName = RelativeInside(directory, cleaned, &why);
    if (fileName.isEmpty())
        throw refuse(why);
    // RelativeInside returns the resolved location, in which folder links are replaced by their
    // targets. When the given path starts with the directory as spelled, the part after it is
    // stored instead; otherwise the resolved relative path is kept.
    if (cleaned.startsWith(directory))
        fileName = cleaned.mid(directory.size()); // as the user spelled the folders
    return {fileName, directory + fileName};
}

// A stored kind-1 name as a path below the attachment directory: without
// the leading "\" older versions wrote, "\" separating folders.
QString StoredRelativePath(const QString& fileName)
{
    // Only the separators are changed here; LoadAttachment has already taken one leading "\" off.
    // A further one would become an empty first part, which CheckCurrentRow refuses.
    QString relative = fileName;
    relative.replace(u'\\', u'/');
    return relative;
}

// The defaults stand for "no regular file", so Size and ModifiedNs mean something only when
// Regular is true. Together the two numbers tell whether an extracted file has changed since they
// were last recorded.
struct TFileStat {
    bool Regular = false;
    qint64 Size = 0;
    qint64 ModifiedNs = 0;
};

// The file itself, a link not followed: only a regular file counts.
TFileStat StatOf(const QString& path)
{
    struct stat st {};
    TFileStat result;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return result;
    result.Regular = true;
    result.Size = qint64(st.st_size);
    // Whole seconds would miss a second write within the same second that keeps the size. As an
    // example, 2 s and 5 ns give 2000000005.
    result.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    return result;
}

} // namespace

TFormMgrAttachmentEdit::TFormMgrAttachmentEdit()
    : FHashBookmark(std::make_unique<THashBookmark>(IndexBuckets)),
      FHashFileNameBookmark(std::make_unique<THashBookmark>(IndexBuckets))
{
    CreateMemData(false);
}

TFormMgrAttachmentEdit::~TFormMgrAttachmentEdit() = default;

// FullFileName, UpdateDT and ClientModify live in the buffer alone as far as saving goes:
// SaveRowAt does not copy them, so a change to one of these does not mark a row as changed.
void TFormMgrAttachmentEdit::CreateFields()
{
    // Keys are not cut to 36 characters: a longer key from another
    // installation must still name its own row.
    FAttachmentID = CreateField(QStringLiteral("AttachmentID"), ftWideMemo);
    FForeignID = CreateField(QStringLiteral("ForeignID"), ftWideMemo);
    FForeignType = CreateField(QStringLiteral("ForeignType"), ftInteger);
    FFileName = CreateField(QStringLiteral("FileName"), ftWideMemo);
    FFullFileName = CreateField(QStringLiteral("FullFileName"), ftWideMemo);
    FAttachmentLink = CreateField(QStringLiteral("AttachmentLink"), ftInteger);
    FDeleteFlag = CreateField(QStringLiteral("DeleteFlag"), ftInteger);
    FCreateDT = CreateField(QStringLiteral("CreateDT"), ftDateTime);
    FUpdateDT = CreateField(QStringLiteral("UpdateDT"), ftDateTime);
    FClientModify = CreateField(QStringLiteral("ClientModify"), ftBoolean);
}

// Guards the calls that need a loaded record. AddAttachment asks for the directory before anything
// else, so it raises here before the first load, even for a plain link.
TDMSQLite& TFormMgrAttachmentEdit::Database() const
{
    if (!FDMSQLiteAttachment)
        throw std::logic_error("The attachment edit buffer holds no record's attachments yet");
    return *FDMSQLiteAttachment;
}

QString TFormMgrAttachmentEdit::GetAttachmentFilePath() const
{
    return Database().AttachmentFilePath();
}

QString TFormMgrAttachmentEdit::GetAttachmentDirName() const
{
    return Database().AttachmentDirName();
}

// ---------------------------------------------------------------- loading

void TFormMgrAttachmentEdit::LoadAttachment(bool cloudAccount, const QString& foreignID, int foreignType)
{
    TDMSQLite& db = *Center().GetDMSQLiteAttachment(cloudAccount);
    TSQLiteAttachment table(&db);
    // The query runs before any member is replaced, so when it throws, the buffer still holds the
    // previous record's attachments.
    table.LoadAttachment(foreignID);

    FDMSQLiteAttachment = &db;
    FCloudAccount = cloudAccount;
    FAttachmentForeignID = foreignID;
    FAttachmentForeignType = foreignType;
    // Bookmarks, snapshots, contents and refusals belong to the rows about to be dropped.
    // FExtracted must be empty before the rows are read, because CheckCurrentRow would otherwise
    // take a path from the previous load.
    FHashBookmark->Clear();
    FHashFileNameBookmark->Clear();
    FStored.clear();
    FAddedContent.clear();
    FExtracted.clear();
    FRefused.clear();
    FLogged.clear();

    CreateMemData(false);
    TMemDataUpdateGuard controls(*FMemData);
    TSQLiteQuery& query = table.Query();
    for (query.First(); !query.Eof(); query.Next()) {
        // A NULL link becomes -1, which CheckCurrentRow refuses as an unknown kind.
        const int link = table.FAttachmentLink->IsNull() ? -1 : table.FAttachmentLink->AsInteger();
        QString fileName = table.FFileName->AsString();
        if (link == alUserPath && fileName.startsWith(u'\\'))
            fileName.remove(0, 1);
        FMemData->Append();
        FAttachmentID->SetAsString(table.FAttachmentID->AsString());
        FForeignID->SetAsString(table.FForeignID->AsString());
        // Values are copied as they are rather than through AsInteger, so a NULL stays NULL and
        // SaveRowAt can later hand it back unchanged.
        FForeignType->SetValue(table.FForeignType->Value());
        FFileName->SetAsString(fileName);
        FAttachmentLink->SetValue(table.FAttachmentLink->Value());
        FDeleteFlag->SetValue(table.FDeleteFlag->Value());
        SecondsToDateField(FCreateDT, table.FCreateDT);
        SecondsToDateField(FUpdateDT, table.FUpdateDT);
        FClientModify->SetAsBoolean(table.FClientModify->AsBoolean());
        QString full;
        const QString why = CheckCurrentRow(&full);
        // CheckCurrentRow may fill the path even when it refuses the name, so the path is used
        // only when no reason came back.
        FFullFileName->SetAsString(why.isEmpty() ? full : QString());
        FMemData->Post();

        const QString key = FAttachmentID->AsString();
        // The snapshot is taken after the leading "\" was removed, so that clean-up alone does not
        // make the row count as changed. Deleted and refused rows get a snapshot as well, since
        // PrepareSave walks them too.
        FStored.insert(key, SaveRowAt(FMemData->CurrentSlot()));
        if (!why.isEmpty())
            Refuse(key, why);
        // Rows already marked deleted stay in the table but out of the index, so GotoLive does not
        // find them.
        if (FDeleteFlag->AsInteger() == 0) {
            FHashBookmark->Add(key, FMemData->GetBookmark());
            if (link == alUserPath && why.isEmpty())
                FHashFileNameBookmark->Add(full, FMemData->GetBookmark());
        }
    }
    FMemData->First();
    RebuildFilePaths();
}

// Works on the current row and returns the reason for a refusal, or an empty string. The path
// behind the pointer may be set even on a refusal, and on some refusals it is left untouched, so
// callers must look at the reason first.
QString TFormMgrAttachmentEdit::CheckCurrentRow(QString* fullFileName) const
{
    const QString fileName = FFileName->AsString();
    switch (FAttachmentLink->IsNull() ? -1 : FAttachmentLink->AsInteger()) {
    case alFileLink:
        *fullFileName = fileName;
        return AbsolutePathRefusal(fileName);
    case alUserPath: {
        const QString relative = StoredRelativePath(fileName);
        for (const QString& part : relative.split(u'/')) {
            if (const QString why = PartRefusal(part); !why.isEmpty())
                return why;
        }
        const QString directory = GetAttachmentFilePath();
        *fullFileName = directory + relative;
        QString why;
        // Repeats the link check against the file system as it is now: a folder below the
        // attachment directory may have been replaced by a link since the row was loaded. A file
        // that does not exist is accepted.
        RelativeInside(directory, *fullFileName, &why);
        return why;
    }
    case alUserDB: {
        if (!THTMLDocumentCodec::IsSafeImageName(fileName))
            return QStringLiteral("it is not a plain file name");
        // A kind 2 row has no path until OpenAttachment extracts it; up to then its bare name
        // stands in as the full name.
        const auto extracted = FExtracted.constFind(FAttachmentID->AsString());
        *fullFileName = extracted != FExtracted.cend() ? extracted->Path : fileName;
        return {};
    }
    default:
        return QStringLiteral("its link kind is unknown");
    }
}

// Takes the name for the log from the current row, so the caller must already stand on the row of
// this ID. Repeated refusals of one attachment are logged once per load.
void TFormMgrAttachmentEdit::Refuse(const QString& attachmentID, const QString& why)
{
    FRefused.insert(attachmentID);
    if (FLogged.contains(attachmentID))
        return;
    FLogged.insert(attachmentID);
    TDataMgrCenter::WriteLog(QStringLiteral("Attachment %1 of %2 refused: its name \"%3\" cannot be used (%4)")
                                 .arg(Printable(attachmentID), Printable(FAttachmentForeignID),
                                      Printable(FFileName->AsString()), why));
}

void TFormMgrAttachmentEdit::RequireUsable(const char* operation)
{
    const QString key = FAttachmentID->AsString();
    QString full;
    // A refusal lasts until the next LoadAttachment, even if the cause has gone in the meantime.
    // Other rows are checked afresh, and one that fails now joins the refused ones.
    QString why = FRefused.contains(key) ? QStringLiteral("refused when it was loaded") : CheckCurrentRow(&full);
    if (why.isEmpty())
        return;
    Refuse(key, why);
    throw std::runtime_error(QStringLiteral("Cannot %1 the attachment \"%2\": %3")
                                 .arg(QLatin1String(operation), Printable(FFileName->AsString()), why)
                                 .toStdString());
}

// Builds the file-name index and the folder list anew from the live, usable kind 1 rows. Deleting
// or renaming may take the last file out of a folder, which could not be told from the list alone;
// adding can only extend it, so AddAttachment appends directly. The walk goes by slot and leaves
// the current row where it is.
void TFormMgrAttachmentEdit::RebuildFilePaths()
{
    FFilePaths.clear();
    FHashFileNameBookmark->Clear();
    const int link = FAttachmentLink->Index();
    const int deleteFlag = FDeleteFlag->Index();
    const int full = FFullFileName->Index();
    const int key = FAttachmentID->Index();
    for (int slot = FMemData->FirstSlot(); slot != TMemData::NoSlot; slot = FMemData->NextSlot(slot)) {
        if (FMemData->SlotIsNull(slot, link) || FMemData->SlotInt64(slot, link) != alUserPath ||
            FMemData->SlotInt64(slot, deleteFlag) != 0 || FRefused.contains(FMemData->SlotText(slot, key)))
            continue;
        const QString& fullFileName = FMemData->SlotText(slot, full);
        FHashFileNameBookmark->Add(fullFileName, FMemData->SlotBookmark(slot));
        // Keeps the trailing slash: "/data/att/docs/a.txt" gives "/data/att/docs/".
        const QString folder = fullFileName.left(fullFileName.lastIndexOf(u'/') + 1);
        const bool known = std::any_of(FFilePaths.cbegin(), FFilePaths.cend(),
                                       [&folder](const QString& path) { return SameText(path, folder); });
        if (!known)
            FFilePaths << folder;
    }
}

// ---------------------------------------------------------------- editing

QString TFormMgrAttachmentEdit::AddAttachment(const QString& fullFileName, int attachmentLink)
{
    const QString directory = GetAttachmentFilePath();
    const auto refuse = [&fullFileName](const QString& why) {
        return std::invalid_argument(
            QStringLiteral("Cannot attach \"%1\": %2").arg(Printable(fullFileName), why).toStdString());
    };
    // Names and content are settled before Append, so a refused path or an unreadable file leaves
    // no partial row behind.
    QString fileName;
    QString full;
    QByteArray content;
    switch (attachmentLink) {
    case alFileLink:
    case alUserPath: {
        const TLinkedName names = LinkedName(attachmentLink, directory, fullFileName, refuse);
        fileName = names.FileName;
        full = names.FullFileName;
        break;
    }
    case alUserDB: {
        if (const QString why = AbsolutePathRefusal(fullFileName); !why.isEmpty())
            throw refuse(why);
        fileName = full = GetFileNamePart(fullFileName);
        if (!THTMLDocumentCodec::IsSafeImageName(fileName))
            throw refuse(QStringLiteral("it has no plain file name"));
        // The bytes are read at once and kept in FAddedContent, so the source file may change or
        // vanish before the save. Links and directory files keep just their names; the file is not
        // copied here.
        content = TSQLiteHTMLAttachment::ReadImageFile(fullFileName, MaxAttachmentFileSize);
        break;
    }
    default:
        throw refuse(QStringLiteral("the link kind %1 is unknown").arg(attachmentLink));
    }

    const QString key = GetGUIDKey();
    const QDateTime now = SecondsToDateTime(TSQLiteBase::GetNowSeconds());
    FMemData->Append();
    FAttachmentID->SetAsString(key);
    FForeignID->SetAsString(FAttachmentForeignID);
    FForeignType->SetAsInteger(FAttachmentForeignType);
    FFileName->SetAsString(fileName);
    FFullFileName->SetAsString(full);
    FAttachmentLink->SetAsInteger(attachmentLink);
    FDeleteFlag->SetAsInteger(0);
    FCreateDT->SetAsDateTime(now);
    FUpdateDT->SetAsDateTime(now);
    FClientModify->SetAsBoolean(true);
    FMemData->Post();
    FHashBookmark->Add(key, FMemData->GetBookmark());
    if (attachmentLink == alUserDB)
        FAddedContent.insert(key, content);
    if (attachmentLink == alUserPath) {
        FHashFileNameBookmark->Add(full, FMemData->GetBookmark());
        const QString folder = full.left(full.lastIndexOf(u'/') + 1);
        if (std::none_of(FFilePaths.cbegin(), FFilePaths.cend(),
                         [&folder](const QString& path) { return SameText(path, folder); }))
            FFilePaths << folder;
    }
    return key;
}

// Finds undeleted rows only, and makes the row current. The F... fields that callers read or set
// afterwards refer to that row, so a caller must stop when this returns false.
bool TFormMgrAttachmentEdit::GotoLive(const QString& attachmentID)
{
    const TBookmark bookmark = FHashBookmark->ValueOf(attachmentID);
    return !bookmark.IsEmpty() && FMemData->GotoBookmark(bookmark);
}

void TFormMgrAttachmentEdit::DeleteAttachment(const QString& attachmentID)
{
    if (!GotoLive(attachmentID))
        return;
    FMemData->Edit();
    // The row is marked and not removed, because PrepareSave has to carry the flag into the plan.
    // Taking the ID out of the index hides the row from later edits.
    FDeleteFlag->SetAsInteger(1);
    FMemData->Post();
    FHashBookmark->Remove(attachmentID);
    RebuildFilePaths();
}

// Changes the names in the buffer; no file on disk is renamed here. An unknown or deleted ID gives
// false, while a name the rules refuse raises before the row is touched.
bool TFormMgrAttachmentEdit::RenameAttachment(const QString& attachmentID, const QString& fullFileName)
{
    if (!GotoLive(attachmentID))
        return false;
    RequireUsable("rename");
    const auto refuse = [&fullFileName](const QString& why) {
        return std::invalid_argument(
            QStringLiteral("Cannot rename the attachment to \"%1\": %2").arg(Printable(fullFileName), why).toStdString());
    };
    QString fileName;
    QString full;
    switch (FAttachmentLink->AsInteger()) {
    case alFileLink:
    case alUserPath: {
        const TLinkedName names =
            LinkedName(FAttachmentLink->AsInteger(), GetAttachmentFilePath(), fullFileName, refuse);
        fileName = names.FileName;
        full = names.FullFileName;
        break;
    }
    // RequireUsable has already refused unknown link kinds, so kind 2 is what remains.
    default: { // kind 2
        const auto extracted = FExtracted.find(attachmentID);
        // A bare "b.txt" changes just the name to be stored. An extracted file keeps its old path,
        // and OpenAttachment goes on returning that path.
        const bool bare = !fullFileName.contains(u'/') && !fullFileName.contains(u'\\');
        fileName = bare ? fullFileName : GetFileNamePart(fullFileName);
        if (!THTMLDocumentCodec::IsSafeImageName(fileName))
            throw refuse(QStringLiteral("it has no plain file name"));
        if (bare) {
            full = extracted != FExtracted.end() ? extracted->Path : fileName;
        } else {
            // Only the extracted file may be renamed where it lies: a save
            // reads no other file.
            if (extracted == FExtracted.end() ||
                QFileInfo(fullFileName).absolutePath() != QFileInfo(extracted->Path).absolutePath())
                throw refuse(QStringLiteral("it is not in the folder the attachment was extracted to"));
            full = fullFileName;
            // From here on the new path is the one compared with the recorded size and time. If no
            // regular file lies there, PrepareSave reads nothing from it and OpenAttachment
            // extracts the content again.
            extracted->Path = full;
        }
        break;
    }
    }
    FMemData->Edit();
    FFileName->SetAsString(fileName);
    FFullFileName->SetAsString(full);
    FMemData->Post();
    if (FAttachmentLink->AsInteger() == alUserPath)
        RebuildFilePaths();
    return true;
}

int TFormMgrAttachmentEdit::SaveAttachment()
{
    return TSQLiteAttachment(&Database()).SaveAttachment(FAttachmentForeignID, *this);
}

TAttachmentSaveRow TFormMgrAttachmentEdit::SaveRowAt(int slot) const
{
    const auto value = [&](const TMemField* field) { return FMemData->SlotValue(slot, field->Index()); };
    TAttachmentSaveRow row;
    row.AttachmentID = value(FAttachmentID).toString();
    row.ForeignID = value(FForeignID).toString();
    row.ForeignType = value(FForeignType);
    row.FileName = value(FFileName).toString();
    const QVariant link = value(FAttachmentLink);
    // A NULL link is turned into alNone, while the type and the delete flag keep their NULL.
    row.AttachmentLink = StoredIsNull(link) ? int(alNone) : int(StoredAsLargeInt(link));
    row.DeleteFlag = value(FDeleteFlag);
    const QDateTime created = value(FCreateDT).toDateTime();
    // A missing or invalid date becomes NULL rather than a number of seconds that would look like
    // a real date.
    row.CreateDT = created.isValid() ? QVariant(qlonglong(DateTimeToSeconds(created))) : QVariant();
    return row;
}

namespace {

// Equal as stored numbers: NULL equals only NULL.
bool SameNumber(const QVariant& a, const QVariant& b)
{
    // NULL against 0 therefore counts as a change, and NULL against NULL does not.
    if (StoredIsNull(a) || StoredIsNull(b))
        return StoredIsNull(a) == StoredIsNull(b);
    return StoredAsLargeInt(a) == StoredAsLargeInt(b);
}

// Content is not compared. A row whose extracted file was edited can thus have Changed false and
// still carry Content, so both must be looked at.
bool SameStoredValues(const TAttachmentSaveRow& a, const TAttachmentSaveRow& b)
{
    return a.ForeignID == b.ForeignID && SameNumber(a.ForeignType, b.ForeignType) && a.FileName == b.FileName &&
           a.AttachmentLink == b.AttachmentLink && SameNumber(a.DeleteFlag, b.DeleteFlag) &&
           SameNumber(a.CreateDT, b.CreateDT);
}

} // namespace

TAttachmentSavePlan TFormMgrAttachmentEdit::PrepareSave() const
{
    TAttachmentSavePlan plan;
    for (int slot = FMemData->FirstSlot(); slot != TMemData::NoSlot; slot = FMemData->NextSlot(slot)) {
        TAttachmentSaveRow row = SaveRowAt(slot);
        const auto stored = FStored.constFind(row.AttachmentID);
        // A row without a snapshot was added since the load and counts as changed. Unchanged and
        // deleted rows go into the plan as well.
        row.Changed = stored == FStored.cend() || !SameStoredValues(*stored, row);
        if (row.AttachmentLink == alUserDB) {
            const auto extracted = FExtracted.constFind(row.AttachmentID);
            const TFileStat now = extracted != FExtracted.cend() ? StatOf(extracted->Path) : TFileStat();
            // Either difference is enough: a file still 120 bytes long but with another time is
            // read again. An edited extracted file takes precedence over the bytes kept by
            // AddAttachment.
            if (now.Regular && (now.Size != extracted->Size || now.ModifiedNs != extracted->ModifiedNs)) {
                row.Content = TSQLiteHTMLAttachment::ReadImageFile(extracted->Path, MaxAttachmentFileSize);
                // The size and time recorded are those taken before the read. If the file is
                // written to during or after the read, its new state differs from them and the
                // next save reads it again.
                plan.ReadFiles.push_back({row.AttachmentID, now.Size, now.ModifiedNs});
            } else if (const auto added = FAddedContent.constFind(row.AttachmentID); added != FAddedContent.cend()) {
                row.Content = *added;
            }
        }
        plan.Rows.push_back(std::move(row));
    }
    return plan;
}

// To be called with the saved plan, and only once the save has succeeded. Snapshots come from the
// plan and not from the current rows, so an edit made in between still shows as a change.
void TFormMgrAttachmentEdit::FinishSave(const TAttachmentSavePlan& plan)
{
    for (const TAttachmentSaveRow& row : plan.Rows) {
        // Once stored, the bytes are dropped from memory, and StoredContent reads them from the
        // database from then on.
        if (row.Content)
            FAddedContent.remove(row.AttachmentID);
        TAttachmentSaveRow stored = row;
        // A snapshot needs no content, and keeping it would hold every saved file in memory until
        // the next load.
        stored.Content.reset();
        FStored.insert(row.AttachmentID, stored);
    }
    for (const TAttachmentSavePlan::TReadFile& read : plan.ReadFiles) {
        const auto extracted = FExtracted.find(read.AttachmentID);
        if (extracted != FExtracted.end()) {
            extracted->Size = read.Size;
            extracted->ModifiedNs = read.ModifiedNs;
        }
    }
}

// ---------------------------------------------------------------- lookups

bool TFormMgrAttachmentEdit::LocateAttachment(const QString& attachmentID)
{
    return GotoLive(attachmentID);
}

// Expects the full path, as the index is keyed by FullFileName. It covers kind 1 rows that are
// neither deleted nor refused; links and database attachments are not found this way.
bool TFormMgrAttachmentEdit::LocateAttachmentFile(const QString& fileName)
{
    const TBookmark bookmark = FHashFileNameBookmark->ValueOf(fileName);
    return !bookmark.IsEmpty() && FMemData->GotoBookmark(bookmark);
}

// ---------------------------------------------------------------- files

QByteArray TFormMgrAttachmentEdit::StoredContent(const QString& attachmentID) const
{
    // An attachment added but not yet saved has no stored content, so the kept bytes come first.
    // The error texts below name the current row, which the callers have set through GotoLive.
    if (const auto added = FAddedContent.constFind(attachmentID); added != FAddedContent.cend())
        return *added;
    TSQLiteAttachment table(&Database());
    table.LoadSingleAttachment(attachmentID);
    if (table.Query().IsEmpty())
        throw std::runtime_error(QStringLiteral("The attachment \"%1\" is no longer stored")
                                     .arg(Printable(FFileName->AsString()))
                                     .toStdString());
    if (!table.FFileBlob || table.FFileBlob->IsNull())
        throw std::runtime_error(QStringLiteral("The attachment \"%1\" holds no stored content")
                                     .arg(Printable(FFileName->AsString()))
                                     .toStdString());
    return table.FFileBlob->AsBytes();
}

QString TFormMgrAttachmentEdit::OpenAttachment(const QString& attachmentID)
{
    if (!GotoLive(attachmentID))
        return {};
    RequireUsable("open");
    QString full;
    CheckCurrentRow(&full);
    // For kinds 0 and 1 the path is returned without a look at whether the file exists.
    if (FAttachmentLink->AsInteger() != alUserDB)
        return full;
    // Reusing the extracted file keeps edits the user has made in it; a fresh extraction would
    // show the stored content instead. If the file is gone, the content is extracted again into a
    // new folder.
    if (const auto extracted = FExtracted.constFind(attachmentID);
        extracted != FExtracted.cend() && StatOf(extracted->Path).Regular)
        return extracted->Path;

    const QString name = FFileName->AsString();
    const QByteArray bytes = StoredContent(attachmentID);
    // A new folder for each extraction lets attachments with the same file name lie side by side
    // and lets each keep its own name.
    const QString folder = GetAppDir() + QStringLiteral("Template/") + GetGUIDKey() + QLatin1Char('/');
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw std::runtime_error(QStringLiteral("Cannot make the folder \"%1\"").arg(folder).toStdString());
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = folder + name;
    WriteFileAtomically(path, bytes, S_IRUSR | S_IWUSR, false);
    // Measured after the write, this is the baseline that PrepareSave and ChangedExtractedFiles
    // compare with.
    const TFileStat written = StatOf(path);
    FExtracted.insert(attachmentID, {path, written.Size, written.ModifiedNs});
    FMemData->Edit();
    FFullFileName->SetAsString(path);
    FMemData->Post();
    return path;
}

// Writes the stored or newly added bytes and not the extracted file, so edits made there show up
// only after a save has taken them in. Kinds 0 and 1 raise, and an unknown or deleted ID gives
// false.
bool TFormMgrAttachmentEdit::ExportAttachment(const QString& attachmentID, const QString& fileName, bool overwrite)
{
    if (!GotoLive(attachmentID))
        return false;
    RequireUsable("export");
    if (FAttachmentLink->AsInteger() != alUserDB)
        throw std::runtime_error(QStringLiteral("The attachment \"%1\" holds no stored content; its file is copied "
                                                "instead")
                                     .arg(Printable(FFileName->AsString()))
                                     .toStdString());
    if (const QString why = AbsolutePathRefusal(fileName); !why.isEmpty())
        throw std::invalid_argument(
            QStringLiteral("Cannot export to \"%1\": %2").arg(Printable(fileName), why).toStdString());
    // A file for the user to share, as the user's own new files are; the
    // store keeps no mode, so it is never executable.
    WriteFileAtomically(fileName, StoredContent(attachmentID), NewFileMode(false), overwrite);
    return true;
}

// Applies the same size and time test as PrepareSave, but leaves out deleted rows, and returns
// attachment IDs rather than paths. A file that has vanished does not count as changed, and
// FinishSave clears the difference for the files it was told about.
QStringList TFormMgrAttachmentEdit::ChangedExtractedFiles() const
{
    QStringList changed;
    for (int slot = FMemData->FirstSlot(); slot != TMemData::NoSlot; slot = FMemData->NextSlot(slot)) {
        const QString key = FMemData->SlotText(slot, FAttachmentID->Index());
        const auto extracted = FExtracted.constFind(key);
        if (extracted == FExtracted.cend() || FMemData->SlotInt64(slot, FDeleteFlag->Index()) != 0)
            continue;
        const TFileStat now = StatOf(extracted->Path);
        if (now.Regular && (now.Size != extracted->Size || now.ModifiedNs != extracted->ModifiedNs))
            changed << key;
    }
    return changed;
}

// ---------------------------------------------------------------- recycle bin

bool TFormMgrAttachmentEdit::RestoreAttachment(bool cloudAccount, const QString& attachmentID)
{
    // Works directly on the chosen account's database and needs no loaded record. The rows held in
    // this buffer are not touched, so they show the result only after another LoadAttachment.
    return TSQLiteAttachment(Center().GetDMSQLiteAttachment(cloudAccount)).RestoreAttachment(attachmentID);
}

bool TFormMgrAttachmentEdit::PhysicsDeleteAttachment(bool cloudAccount, const QString& attachmentID)
{
    return TSQLiteAttachment(Center().GetDMSQLiteAttachment(cloudAccount)).PhysicsDeleteAttachment(attachmentID);
}
