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

constexpr qint64 DefaultMaxAttachmentBytes = qint64(256) * 1024 * 1024;
std::atomic<qint64> MaxAttachment{DefaultMaxAttachmentBytes};

QString S(const char* AName)
{
    return QString::fromLatin1(AName);
}

// The CreateDT of a row: the old one when valid; otherwise the time of the
// first import (a new row only).
void CreateDT(TAccessRow& ARow, const TAccessTarget& ATarget, QVariantMap& ANamed, QVariantMap& ANewRow)
{
    if (const auto created = ARow.Date(S("CreateDT")))
        ANamed[S("CreateDT")] = *created;
    else
        ANewRow[S("CreateDT")] = ATarget.Now();
}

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
    OpenSQL(KnowledgeSql);
    TAccessTarget target(*FAccount.Knowledge, S("Knowledge"), S("KnowledgeID"));
    const TAccessSummary document(FAccount);
    while (Next()) {
        ReportRowProgress();
        TAccessRow& row = Row();
        const QString key = StripBraces(row.Text(S("KnowledgeID")));
        QVariantMap named;
        QVariantMap newRow;
        named[S("Subject")] = row.Text(S("Title"));
        named[S("ParentID")] = StripBraces(row.Text(S("ParentID")));
        named[S("OrderIndex")] = row.Int(S("OrderIndex"));
        named[S("ImageIndex")] = ImageIndex(row.Int(S("ImageIndex")));
        named[S("DocType")] = row.Int(S("IsPutup"));
        named[S("Encrypte")] = row.Bool(S("Encrypt"));
        named[S("DeleteFlag")] = 0;
        named[S("RemarkText")] = document.Html(row.Text(S("Content")));
        CreateDT(row, target, named, newRow);
        target.Write(key, named, newRow);
    }
}

// -------------------------------------------------------------- TAccessDiary

TAccessDiary::TAccessDiary(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount)
    : TAccessBase(ADMAccess, AStage), FAccount(AAccount)
{
}

void TAccessDiary::LoadAccessDiary()
{
    OpenSQL(DiarySql);
    TAccessTarget target(*FAccount.Knowledge, S("Diary"), S("DiaryID"));
    const TAccessSummary document(FAccount);
    while (Next()) {
        ReportRowProgress();
        TAccessRow& row = Row();
        const QString key = StripBraces(row.Text(S("DiaryID")));
        QVariantMap named;
        QVariantMap newRow;
        // An entry without a valid date is dated at its first import; a
        // later import does not move it.
        if (const auto date = row.Date(S("DiaryDT")))
            named[S("DiaryDT")] = *date;
        else
            newRow[S("DiaryDT")] = target.Now();
        named[S("Subject")] = row.Text(S("Title"));
        named[S("Encrypt")] = row.Bool(S("Encrypt"));
        named[S("DeleteFlag")] = 0;
        named[S("RemarkText")] = document.Html(row.Text(S("Content")));
        CreateDT(row, target, named, newRow);
        target.Write(key, named, newRow);
    }
}

// ------------------------------------------------------------- TAccessAttach

TAccessAttach::TAccessAttach(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount)
    : TAccessBase(ADMAccess, AStage), FAccount(AAccount)
{
}

int TAccessAttach::GetAttachmentLink(qint64 AOld)
{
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
    MaxAttachment.store(ABytes > 0 ? ABytes : DefaultMaxAttachmentBytes);
}

void TAccessAttach::CheckAttachmentSizes(TLegacyStage& AStage)
{
    const QString table = AStage.StoredTableName(S("Attach"));
    if (table.isEmpty())
        return;
    // length() of a blob reads its size, not its bytes.
    Platform::TSqlStatement st(
        AStage.Db(), S("SELECT AttachID, FileName, size FROM (SELECT AttachID, FileName, CASE typeof(FileFormat) "
                       "WHEN 'blob' THEN length(FileFormat) ELSE length(CAST(FileFormat AS BLOB)) END AS size FROM ") +
                         TLegacyStage::QuoteName(table) + S(") WHERE size > ? LIMIT 1"));
    st.BindAll({MaxAttachmentBytes()});
    if (st.Step())
        throw TLegacyError(QStringLiteral("The attachment %1 (\"%2\") holds %3 bytes, more than the %4 an import takes")
                               .arg(st.ColumnIsNull(0) ? QString() : st.ColumnText(0),
                                    st.ColumnIsNull(1) ? QString() : st.ColumnText(1))
                               .arg(st.ColumnInt64(2))
                               .arg(MaxAttachmentBytes()));
}

void TAccessAttach::LoadAccessAttach()
{
    CheckAttachmentSizes(FStage);
    OpenSQL(AttachSql);
    TAccessTarget target(*FAccount.Attachment, S("Attachment"), S("AttachmentID"));
    while (Next()) {
        ReportRowProgress();
        TAccessRow& row = Row();
        const QString key = StripBraces(row.Text(S("AttachID")));
        QVariantMap named;
        QVariantMap newRow;
        named[S("ForeignID")] = StripBraces(row.Text(S("ForeignID")));
        named[S("ForeignType")] = 0;
        named[S("FileName")] = row.Text(S("FileName"));
        if (!row.IsNull(S("FileFormat")))
            named[S("FileBlob")] = row.Value(S("FileFormat")).toByteArray();
        named[S("AttachmentLink")] = GetAttachmentLink(row.Int(S("AttachLink")));
        named[S("DeleteFlag")] = 0;
        CreateDT(row, target, named, newRow);
        target.Write(key, named, newRow);
    }
}
