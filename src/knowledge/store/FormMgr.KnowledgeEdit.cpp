#include "knowledge/store/FormMgr.KnowledgeEdit.h"

#include "core/DataMgr.Center.h"
#include "core/VariantInt.h"
#include "knowledge/store/KnowledgeStoreShared.h"
#include "core/FolderProjectData.h"
#include "documents/HTMLDocument.Storage.h"
#include "documents/SQLite.HTMLAttachment.h"
#include "knowledge/store/DataMgr.Knowledge.h"

#include <sqlcipher/sqlite3.h>

#include <stdexcept>
#include <typeinfo>

namespace {

using KnowledgeStore::Center;

} // namespace

TFormMgrKnowledgeEdit::TFormMgrKnowledgeEdit()
{
    CreateFields();
}

void TFormMgrKnowledgeEdit::CreateFields()
{
    FKnowledgeID = CreateSizedField(QStringLiteral("KnowledgeID"), ftString, 36);
    FSubject = CreateField(QStringLiteral("Subject"), ftWideMemo);
    FRemarkText = CreateField(QStringLiteral("RemarkText"), ftWideMemo);
    FParentID = CreateSizedField(QStringLiteral("ParentID"), ftString, 36);
    FOrderIndex = CreateField(QStringLiteral("OrderIndex"), ftInteger);
    FImageIndex = CreateField(QStringLiteral("ImageIndex"), ftInteger);
    FDocType = CreateField(QStringLiteral("DocType"), ftInteger);
    FEncrypte = CreateField(QStringLiteral("Encrypte"), ftBoolean);
    FDeleteFlag = CreateField(QStringLiteral("DeleteFlag"), ftInteger);
    FCreateDT = CreateField(QStringLiteral("CreateDT"), ftDateTime);
    FUpdateDT = CreateField(QStringLiteral("UpdateDT"), ftDateTime);
    FClientModify = CreateField(QStringLiteral("ClientModify"), ftBoolean);
    FCloudAccount = CreateField(QStringLiteral("CloudAccount"), ftBoolean);
}

TDMSQLite& TFormMgrKnowledgeEdit::KnowledgeDatabase(bool cloudAccount)
{
    return *Center().GetDMSQLiteKnowledge(cloudAccount);
}

TDMSQLite& TFormMgrKnowledgeEdit::AttachmentDatabase(bool cloudAccount)
{
    return *Center().GetDMSQLiteAttachment(cloudAccount);
}

void TFormMgrKnowledgeEdit::NewKnowledgeEdit(bool cloudAccount, const QString& parentID, int orderIndex)
{
    const QDateTime now = SecondsToDateTime(TSQLiteBase::GetNowSeconds());
    CreateMemData(false);
    FEditFormState = efsNew;
    FWholeRow = true;
    FWriteColumns.clear();
    FMemData->Append();
    FKnowledgeID->SetAsString(GetGUIDKey());
    FSubject->SetAsString(QString(QLatin1String("")));
    FRemarkText->SetAsString(QString(QLatin1String("")));
    FParentID->SetAsString(parentID);
    FOrderIndex->SetAsInteger(orderIndex);
    FImageIndex->SetAsInteger(DefaultImageIndex);
    FDocType->SetAsInteger(0);
    FEncrypte->SetAsBoolean(false);
    FDeleteFlag->SetAsInteger(0);
    FCreateDT->SetAsDateTime(now);
    FUpdateDT->SetAsDateTime(now);
    FClientModify->SetAsBoolean(true);
    FCloudAccount->SetAsBoolean(cloudAccount);
    FMemData->Post();
    FFilled = BufferRow();
}

void TFormMgrKnowledgeEdit::GetKnowledgeEdit(const TDataMgrBase* value, TEditFormState state)
{
    const auto& cache = dynamic_cast<const TDataMgrKnowledge&>(*value);
    const TMemData& source = *cache.MemData();
    if (source.CurrentRow() < 0)
        throw std::logic_error("The knowledge cache has no current row to edit");
    CreateMemData(false);
    FEditFormState = state;
    FWholeRow = false;
    FWriteColumns.clear();
    FMemData->Append();
    FMemData->AssignRowFrom(source, source.CurrentRow());
    FRemarkText->Clear();
    FMemData->Post();
    FFilled = BufferRow();
}

bool TFormMgrKnowledgeEdit::GetKnowledgeEdit(bool cloudAccount, const QString& knowledgeID)
{
    TSQLiteKnowledge knowledge(&KnowledgeDatabase(cloudAccount));
    knowledge.Load(knowledgeID);
    CreateMemData(false);
    FEditFormState = efsEdit;
    FWholeRow = true;
    FWriteColumns.clear();
    if (knowledge.Query().IsEmpty())
        return false;
    const TSQLiteKnowledgeRow row = knowledge.CurrentRow();
    FMemData->Append();
    FKnowledgeID->SetValue(row.KnowledgeID);
    FSubject->SetValue(row.Subject);
    FRemarkText->SetValue(row.RemarkText);
    FParentID->SetValue(row.ParentID);
    FOrderIndex->SetAsInteger(int(StoredAsLargeInt(row.OrderIndex)));
    FImageIndex->SetAsInteger(int(StoredAsLargeInt(row.ImageIndex)));
    FDocType->SetAsInteger(int(StoredAsLargeInt(row.DocType)));
    FEncrypte->SetAsBoolean(StoredAsLargeInt(row.Encrypte) != 0);
    FDeleteFlag->SetAsInteger(int(StoredAsLargeInt(row.DeleteFlag)));
    SecondsToDateField(FCreateDT, row.CreateDT);
    SecondsToDateField(FUpdateDT, row.UpdateDT);
    FClientModify->SetAsBoolean(StoredAsLargeInt(row.ClientModify) != 0);
    FCloudAccount->SetAsBoolean(cloudAccount);
    FMemData->Post();
    FFilled = BufferRow();
    return true;
}

void TFormMgrKnowledgeEdit::EditCache()
{
    if (FMemData->State() == dsBrowse)
        FMemData->Edit();
}

void TFormMgrKnowledgeEdit::PostCache()
{
    if (FMemData->State() == dsEdit || FMemData->State() == dsInsert)
        FMemData->Post();
}

TSQLiteKnowledgeRow TFormMgrKnowledgeEdit::BufferRow() const
{
    TSQLiteKnowledgeRow row;
    row.KnowledgeID = FKnowledgeID->AsString();
    row.Subject = FSubject->AsString();
    row.RemarkText = FRemarkText->IsNull() ? QVariant() : QVariant(FRemarkText->AsString());
    row.ParentID = FParentID->AsString();
    row.OrderIndex = Int(FOrderIndex->AsInteger());
    row.ImageIndex = Int(FImageIndex->AsInteger());
    row.DocType = Int(FDocType->AsInteger());
    row.Encrypte = Int(FEncrypte->AsBoolean() ? 1 : 0);
    row.DeleteFlag = Int(FDeleteFlag->AsInteger());
    row.CreateDT = DateTimeToStoredSeconds(FCreateDT->AsDateTime());
    return row;
}

bool TFormMgrKnowledgeEdit::WriteKnowledgeEdit()
{
    if (!FMemData->Active() || (FMemData->CurrentSlot() == TMemData::NoSlot && FMemData->State() != dsInsert))
        throw std::logic_error("The knowledge edit buffer holds no record to save");
    TDMSQLite& db = KnowledgeDatabase(FCloudAccount->AsBoolean());
    EditCache();
    FUpdateDT->SetAsDateTime(SecondsToDateTime(TSQLiteBase::GetNowSeconds()));
    FClientModify->SetAsBoolean(true);
    PostCache();

    TSQLiteKnowledgeRow row = BufferRow();
    TSQLiteKnowledge knowledge(&db);
    if (HoldsWholeRow()) {
        knowledge.PostSQLite(row);
        return true;
    }
    // A buffer made from a cache: the columns its operation set.
    static const QStringList writable = {QStringLiteral("Subject"),    QStringLiteral("ParentID"),
                                         QStringLiteral("OrderIndex"), QStringLiteral("ImageIndex"),
                                         QStringLiteral("DocType"),    QStringLiteral("Encrypte"),
                                         QStringLiteral("CreateDT")};
    const QVariantMap now = row.Params();
    const QVariantMap filled = FFilled.Params();
    QStringList columns;
    for (const QString& column : writable) {
        if (FWriteColumns.contains(column) || now.value(column) != filled.value(column))
            columns << column;
    }
    const bool written = knowledge.PostColumns(row, columns);
    FFilled = BufferRow();
    return written;
}

void TFormMgrKnowledgeEdit::AnnounceKnowledgeEdit(const TDataMgrBase* ownerDataMgr)
{
    Center().NotifySyncUpdateKnowledge(ownerDataMgr, this);
}

void TFormMgrKnowledgeEdit::SaveKnowledgeEdit(const TDataMgrBase* ownerDataMgr)
{
    if (WriteKnowledgeEdit())
        AnnounceKnowledgeEdit(ownerDataMgr);
}

// ------------------------------------------------ document-level operations

int TFormMgrKnowledgeEdit::DeleteKnowledgeEdit(bool cloudAccount, const QString& knowledgeID,
                                               QStringList& deleteKnowledgeIDs, const TDataMgrBase*)
{
    return TSQLiteKnowledge(&KnowledgeDatabase(cloudAccount)).DeleteKnowledge(knowledgeID, deleteKnowledgeIDs);
}

int TFormMgrKnowledgeEdit::RestoreKnowledgeEdit(bool cloudAccount, const QString& knowledgeID)
{
    TSQLiteKnowledge knowledge(&KnowledgeDatabase(cloudAccount));
    const int restored = knowledge.RestoreKnowledge(knowledgeID);
    if (restored == 0)
        return 0;
    TDataMgrKnowledge restoredRows;
    restoredRows.CreateMemData(false);
    restoredRows.AppendSQLite(knowledge, AccountRootID(cloudAccount), cloudAccount);
    Center().NotifySyncUpdateKnowledgeMgr(nullptr, &restoredRows);
    return restored;
}

int TFormMgrKnowledgeEdit::PhysicsDeleteKnowledgeEdit(bool cloudAccount, const QString& knowledgeID)
{
    return TSQLiteKnowledge(&KnowledgeDatabase(cloudAccount)).PhysicsDeleteKnowledge(knowledgeID);
}

bool TFormMgrKnowledgeEdit::ExchageOrderIndex(TFormMgrKnowledgeEdit& edit1, TFormMgrKnowledgeEdit& edit2,
                                              const TDataMgrBase*)
{
    TSQLiteKnowledge knowledge(&KnowledgeDatabase(edit1.FCloudAccount->AsBoolean()));
    if (!knowledge.ExchageOrderIndex(edit1.FKnowledgeID->AsString(), edit2.FKnowledgeID->AsString()))
        return false;
    const int order1 = edit1.FOrderIndex->AsInteger();
    const int order2 = edit2.FOrderIndex->AsInteger();
    edit1.EditCache();
    edit1.FOrderIndex->SetAsInteger(order2);
    edit1.PostCache();
    edit2.EditCache();
    edit2.FOrderIndex->SetAsInteger(order1);
    edit2.PostCache();
    return true;
}

int TFormMgrKnowledgeEdit::IncOrderIndex(bool cloudAccount, const QString& parentID, int orderIndex, int count,
                                         TDragKnowledgeList& effectKnowledgeList)
{
    return TSQLiteKnowledge(&KnowledgeDatabase(cloudAccount))
        .IncOrderIndex(parentID, orderIndex, count, &effectKnowledgeList);
}

QString TFormMgrKnowledgeEdit::LoadKnowledgeEdit(bool cloudAccount, const QString& knowledgeID)
{
    if (!GetKnowledgeEdit(cloudAccount, knowledgeID))
        throw Platform::TSqlError(SQLITE_NOTFOUND,
                                  QStringLiteral("The knowledge document %1 does not exist").arg(knowledgeID));
    const QString body = FRemarkText->AsString();
    return THTMLDocumentStorage::LoadDocument(&AttachmentDatabase(cloudAccount), knowledgeID, body,
                                              THTMLDocumentStorage::IsBlankText(body));
}

void TFormMgrKnowledgeEdit::SaveKnowledgeEdit(bool cloudAccount, const QString& knowledgeID,
                                              const QString& remarkText, const QStringList& imageFiles)
{
    TSQLiteKnowledge knowledge(&KnowledgeDatabase(cloudAccount));
    knowledge.Load(knowledgeID);
    if (knowledge.Query().IsEmpty() || StoredAsLargeInt(knowledge.CurrentRow().DeleteFlag) == 2)
        throw Platform::TSqlError(SQLITE_NOTFOUND,
                                  QStringLiteral("The knowledge document %1 no longer exists").arg(knowledgeID));
    THTMLDocumentStorage::SaveDocument(&AttachmentDatabase(cloudAccount), knowledgeID, htfKnowledge, imageFiles,
                                       remarkText,
                                       [&](const QString& text) { knowledge.SaveKnowledgeEdit(knowledgeID, text); });
}
