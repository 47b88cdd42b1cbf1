/*
 * Maps the old knowledge documents, diary entries and attachments to the columns of the account's
 * tables. Each importer opens a TAccessTarget for its table and gives ImportRows a SELECT and a
 * callback that fills in the values of one row. Values the callback puts in its last map count
 * only for a row that is new, the others for a re-import too. Attachments are also held to a
 * process-wide size limit, checked by a query before their rows are read.
 */
#include "legacy/Access.Documents.h"

#include "core/DataMgr.DMSQLite.h"
#include "legacy/Access.DMAccess.h"
#include "legacy/LegacyStage.h"

#include <atomic>

namespace {

const QString KnowledgeSql = QStringLiteral(
    "SELECT KnowledgeID, ParentID, Title, ImageIndex, OrderIndex, Content, FormatContent, DocType, IsPutup, Encrypt, "
    "CreateDT, UpdateDT FROM Knowledge");
const QString DiarySql =
    QStringLiteral("SELECT DiaryID, DiaryDT, Title, Content, FormatContent, Encrypt, CreateDT, UpdateDT FROM Diary");
const QString AttachSql =
    QStringLiteral("SELECT AttachID, ForeignID, FileName, FileFormat, AttachLink, CreateDT, UpdateDT FROM Attach");

// 268,435,456 bytes; SetMaxAttachmentBytes falls back to it.
constexpr qint64 DefaultMaxAttachmentBytes = qint64(256) * 1024 * 1024;
// Atomic, so that a change made on one thread is read whole on another.
std::atomic<qint64> MaxAttachment{DefaultMaxAttachmentBytes};

// Column names: literals, no text built per use.
#define S(AName) QStringLiteral(AName)

} // namespace

// ---------------------------------------------------------- TAccessKnowledge

TAccessKnowledge::TAccessKnowledge(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount)
    : TAccessBase(ADMAccess, AStage), FAccount(AAccount)
{
}

qint64 TAccessKnowledge::ImageIndex(qint64 AOld)
{
    return AOld >= 1 && AOld <= 73 ? 27 : AOld;
}

void TAccessKnowledge::LoadAccessKnowledge()
{
    TAccessTarget target(*FAccount.Knowledge, S("Knowledge"), S("KnowledgeID"));
    // Built once for all rows and captured by reference, so it has to outlive the ImportRows call.
    const TAccessSummary document(FAccount);
    ImportRows(KnowledgeSql, target, S("KnowledgeID"), [&document](TAccessRow& row, const QString&, TAccessValues& c, TAccessValues&) {
        c[S("Subject")] = row.Text(S("Title"));
        // Goes through StripBraces like the ForeignID of the attachments, so that ids are stored
        // in one form.
        c[S("ParentID")] = StripBraces(row.Text(S("ParentID")));
        c[S("OrderIndex")] = row.Int(S("OrderIndex"));
        c[S("ImageIndex")] = ImageIndex(row.Int(S("ImageIndex")));
        // The new DocType is taken from the old IsPutup, not from the old column of the same name.
        c[S("DocType")] = row.Int(S("IsPutup"));
        // This table spells the column Encrypte, whereas Diary has Encrypt.
        c[S("Encrypte")] = row.Bool(S("Encrypt"));
        c[S("DeleteFlag")] = 0;
        c[S("RemarkText")] = document.Html(row.Text(S("Content")));
    });
}

// -------------------------------------------------------------- TAccessDiary

TAccessDiary::TAccessDiary(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount)
    : TAccessBase(ADMAccess, AStage), FAccount(AAccount)
{
}

void TAccessDiary::LoadAccessDiary()
{
    // The diary changes databases: its rows are read from the task stage but written to the
    // knowledge database.
    TAccessTarget target(*FAccount.Knowledge, S("Diary"), S("DiaryID"));
    const TAccessSummary document(FAccount);
    // Read once, so all undated entries of one import get the same time.
    const qint64 now = target.Now();
    ImportRows(DiarySql, target, S("DiaryID"), [&document, now](TAccessRow& row, const QString&, TAccessValues& c, TAccessValues& newRow) {
        // An entry without a valid date is dated at its first import; a
        // later import does not move it.
        if (const auto date = row.Date(S("DiaryDT")))
            c[S("DiaryDT")] = *date;
        else
            newRow[S("DiaryDT")] = now;
        c[S("Subject")] = row.Text(S("Title"));
        c[S("Encrypt")] = row.Bool(S("Encrypt"));
        c[S("DeleteFlag")] = 0;
        c[S("RemarkText")] = document.Html(row.Text(S("Content")));
    });
}

// ------------------------------------------------------------- TAccessAttach

TAccessAttach::TAccessAttach(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount)
    : TAccessBase(ADMAccess, AStage), FAccount(AAccount)
{
}

int TAccessAttach::GetAttachmentLink(qint64 AOld)
{
    // Only the low byte decides: 257 is 0x101 and gives 1, 259 ends in 3 and gives 1, while -1
    // ends in 255 and gives -1.
    switch (AOld & 0xFF) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 1;
    default: return -1;
    }
}

qint64 TAccessAttach::MaxAttachmentBytes()
{
    return MaxAttachment.load();
}

void TAccessAttach::SetMaxAttachmentBytes(qint64 ABytes)
{
    // A negative value restores the default just as 0 does.
    MaxAttachment.store(ABytes > 0 ? ABytes : DefaultMaxAttachmentBytes);
}

void TAccessAttach::CheckAttachmentSizes(TLegacyStage& AStage)
{
    const QString table = AStage.StoredTableName(S("Attach"));
    // A stage without this table has nothing to measure.
    if (table.isEmpty())
        return;
    // length() of a blob reads its size, not its bytes.
    Platform::TSqlStatement st(
        AStage.Db(), S("SELECT AttachID, FileName, size FROM (SELECT AttachID, FileName, CASE typeof(FileFormat) "
                       "WHEN 'blob' THEN length(FileFormat) ELSE length(CAST(FileFormat AS BLOB)) END AS size FROM ") +
                         TLegacyStage::QuoteName(table) + S(") WHERE size > ? LIMIT 1"));
    // The comparison is strict, so a value of exactly the limit passes. A NULL content has a NULL
    // length, which no comparison selects. Text is cast to a blob first because length() counts
    // characters there, not bytes.
    st.BindAll({MaxAttachmentBytes()});
    // One row is enough to refuse the import, hence the LIMIT 1; the query sets no order, so with
    // several such rows any of them may be named.
    if (st.Step())
        throw TLegacyError(QStringLiteral("The attachment %1 (\"%2\") holds %3 bytes, more than the %4 an import takes")
                               .arg(st.ColumnIsNull(0) ? QString() : st.ColumnText(0),
                                    st.ColumnIsNull(1) ? QString() : st.ColumnText(1))
                               .arg(st.ColumnInt64(2))
                               .arg(MaxAttachmentBytes()));
}

void TAccessAttach::LoadAccessAttach()
{
    // ImportTables has asked this before its transactions; asking again covers a caller that uses
    // the importer directly.
    CheckAttachmentSizes(FStage);
    TAccessTarget target(*FAccount.Attachment, S("Attachment"), S("AttachmentID"));
    ImportRows(AttachSql, target, S("AttachID"), [](TAccessRow& row, const QString&, TAccessValues& c, TAccessValues&) {
        c[S("ForeignID")] = StripBraces(row.Text(S("ForeignID")));
        // The old table is read without any owner type, so every row gets 0 and is tied to its
        // owner by ForeignID alone.
        c[S("ForeignType")] = 0;
        c[S("FileName")] = row.Text(S("FileName"));
        // No old content: the stored one stays.
        if (!row.IsNull(S("FileFormat")))
            c[S("FileBlob")] = row.Value(S("FileFormat")).toByteArray();
        c[S("AttachmentLink")] = GetAttachmentLink(row.Int(S("AttachLink")));
        c[S("DeleteFlag")] = 0;
    });
}

// S is this file's own shorthand.
#undef S
