/*
 * Holds one knowledge document in a memory row and decides how much of it a save may write.
 * Filling ends by recording FFilled, the baseline; WriteKnowledgeEdit then stamps the row and
 * writes either all of it or just the columns that ColumnsToWrite finds against that baseline.
 * SaveKnowledgeEdit announces after a successful write, and the two steps can be called apart when
 * the write belongs to a larger transaction. The static operations on whole documents go straight
 * to TSQLiteKnowledge, and those that restore can announce the result as a cache of rows.
 */
#include "knowledge/store/FormMgr.KnowledgeEdit.h"

#include "core/DataMgr.Center.h"
#include "core/VariantInt.h"
#include "knowledge/store/KnowledgeStoreShared.h"
#include "core/FolderProjectData.h"
#include "documents/SQLite.HTMLAttachment.h"
#include "knowledge/store/DataMgr.Knowledge.h"

#include <memory>
#include <stdexcept>
#include <typeinfo>

namespace {

using KnowledgeStore::Center;

} // namespace

TFormMgrKnowledgeEdit::TFormMgrKnowledgeEdit()
{
    // CreateFields is virtual, and only from this constructor on does the call reach the version
    // below.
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
    CreateRecordFields();
}

// The centre's pointer is dereferenced unchecked, so the account's database must be there before
// the call; the same holds for AttachmentDatabase.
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
    BeginFill(efsNew, true);
    FMemData->Append();
    FKnowledgeID->SetAsString(GetGUIDKey());
    FSubject->SetAsString(QString(QLatin1String("")));
    FRemarkText->SetAsString(QString(QLatin1String("")));
    FParentID->SetAsString(parentID);
    FOrderIndex->SetAsInteger(orderIndex);
    FImageIndex->SetAsInteger(DefaultImageIndex);
    FDocType->SetAsInteger(0);
    FEncrypte->SetAsBoolean(false);
    FillNewRecordFields(cloudAccount, now);
    FMemData->Post();
    // Taken after the post, when the fields have their final values.
    FFilled = BufferRow().Params();
}

void TFormMgrKnowledgeEdit::GetKnowledgeEdit(const TDataMgrBase* value, TEditFormState state)
{
    const auto& cache = dynamic_cast<const TDataMgrKnowledge&>(*value);
    FillFromCacheRow(*cache.MemData(), state, FRemarkText, "The knowledge cache has no current row to edit");
    // The baseline goes through BufferRow just as the values of a later save do, so both sides of
    // the comparison are converted the same way.
    FFilled = BufferRow().Params();
}

bool TFormMgrKnowledgeEdit::GetKnowledgeEdit(bool cloudAccount, const QString& knowledgeID)
{
    TSQLiteKnowledge knowledge(&KnowledgeDatabase(cloudAccount));
    knowledge.Load(knowledgeID);
    // The old document is dropped before the row test, so a missing key cannot leave it behind to
    // be saved under a false assumption.
    BeginFill(efsEdit, true);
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
    FillStoredRecordFields(row.DeleteFlag, row.CreateDT, row.UpdateDT, row.ClientModify, cloudAccount);
    FMemData->Post();
    FFilled = BufferRow().Params();
    return true;
}

// Turns the memory row into the form the store takes: booleans as 1 or 0, CreateDT as stored
// seconds. It serves both as the row to write and, through Params, as the baseline for finding
// changes. UpdateDT and ClientModify are not set here.
TSQLiteKnowledgeRow TFormMgrKnowledgeEdit::BufferRow() const
{
    TSQLiteKnowledgeRow row;
    row.KnowledgeID = FKnowledgeID->AsString();
    row.Subject = FSubject->AsString();
    // Null and empty text are kept apart: empty text is a blank body to store, null means the
    // buffer holds no body.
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
    // A row still being inserted may have no slot yet; it is accepted because StampWrite posts it
    // before it is read.
    if (!FMemData->Active() || (FMemData->CurrentSlot() == TMemData::NoSlot && FMemData->State() != dsInsert))
        throw std::logic_error("The knowledge edit buffer holds no record to save");
    TDMSQLite& db = KnowledgeDatabase(FCloudAccount->AsBoolean());
    // Has to precede BufferRow, so that changes from an edit left open are posted and included.
    StampWrite();

    TSQLiteKnowledgeRow row = BufferRow();
    TSQLiteKnowledge knowledge(&db);
    // FFilled is not renewed on this path, because a whole-row write does not consult it. A cache
    // copy filled with efsNew also comes this way, with its null body.
    if (HoldsWholeRow()) {
        knowledge.PostSQLite(row);
        return true;
    }
    // A buffer made from a cache: the columns its operation set.
    static const QStringList writable = {QStringLiteral("Subject"),    QStringLiteral("ParentID"),
                                         QStringLiteral("OrderIndex"), QStringLiteral("ImageIndex"),
                                         QStringLiteral("DocType"),    QStringLiteral("Encrypte"),
                                         QStringLiteral("CreateDT")};
    // Example: the buffer was filled with OrderIndex 4 and now has 5, and SetWriteColumns named
    // ParentID, which is unchanged. The list is ParentID, OrderIndex, and the other columns keep
    // what the database has. RemarkText and DeleteFlag are not in writable, so even naming them
    // has no effect.
    const bool written =
        knowledge.PostColumns(row, ColumnsToWrite(writable, row.Params()));
    // The next save of this buffer compares with the values just handled, not with the first fill.
    // Columns named with SetWriteColumns stay named and are written again until the names are
    // replaced or the buffer is refilled.
    FFilled = BufferRow().Params();
    return written;
}

void TFormMgrKnowledgeEdit::AnnounceKnowledgeEdit(const TDataMgrBase* ownerDataMgr)
{
    // The buffer itself is passed on, so it must still hold the written document; announce before
    // filling it with another.
    Center().NotifySyncUpdateKnowledge(ownerDataMgr, this);
}

void TFormMgrKnowledgeEdit::SaveKnowledgeEdit(const TDataMgrBase* ownerDataMgr)
{
    // No row written means the document is gone, and announcing it would show the caches a
    // document that the database does not have.
    if (WriteKnowledgeEdit())
        AnnounceKnowledgeEdit(ownerDataMgr);
}

// ------------------------------------------------ document-level operations

int TFormMgrKnowledgeEdit::DeleteKnowledgeEdit(bool cloudAccount, const QString& knowledgeID,
                                               QStringList& deleteKnowledgeIDs, const TDataMgrBase*)
{
    return TSQLiteKnowledge(&KnowledgeDatabase(cloudAccount)).DeleteKnowledge(knowledgeID, deleteKnowledgeIDs);
}

int TFormMgrKnowledgeEdit::RestoreKnowledgeEdit(bool cloudAccount, const QString& knowledgeID, TAnnouncement* later)
{
    TSQLiteKnowledge knowledge(&KnowledgeDatabase(cloudAccount));
    const int restored = knowledge.RestoreKnowledge(knowledgeID);
    if (restored == 0)
        return 0;
    // Shared ownership keeps the rows alive for the lambda, which with later can run after this
    // method has returned. The cache is filled from the same knowledge object straight after the
    // restore, so load nothing else through that object in between.
    auto restoredRows = std::make_shared<TDataMgrKnowledge>();
    restoredRows->CreateMemData(false);
    restoredRows->AppendSQLite(knowledge, AccountRootID(cloudAccount), cloudAccount);
    Announce(later, [restoredRows] { Center().NotifySyncUpdateKnowledgeMgr(nullptr, restoredRows.get()); });
    return restored;
}

int TFormMgrKnowledgeEdit::RestoreKnowledgeEdit(bool cloudAccount, const QString& knowledgeID,
                                                QStringList& restoredKnowledgeIDs)
{
    return TSQLiteKnowledge(&KnowledgeDatabase(cloudAccount)).RestoreKnowledge(knowledgeID, restoredKnowledgeIDs);
}

void TFormMgrKnowledgeEdit::AnnounceRestoredKnowledge(bool cloudAccount, const QStringList& knowledgeIDs)
{
    if (knowledgeIDs.isEmpty())
        return;
    // The rows are read afresh by key, so the announcement shows them as they stand now and not as
    // they were when each was restored.
    TSQLiteKnowledge knowledge(&KnowledgeDatabase(cloudAccount));
    knowledge.LoadLiveKnowledge(knowledgeIDs);
    TDataMgrKnowledge restoredRows;
    restoredRows.CreateMemData(false);
    restoredRows.AppendSQLite(knowledge, AccountRootID(cloudAccount), cloudAccount);
    // Documents that are no longer live by now are not loaded; if that leaves no row, there is
    // nothing to announce.
    if (restoredRows.MemData()->RecordCount() > 0)
        Center().NotifySyncUpdateKnowledgeMgr(nullptr, &restoredRows);
}

int TFormMgrKnowledgeEdit::PhysicsDeleteKnowledgeEdit(bool cloudAccount, const QString& knowledgeID)
{
    return TSQLiteKnowledge(&KnowledgeDatabase(cloudAccount)).PhysicsDeleteKnowledge(knowledgeID);
}

bool TFormMgrKnowledgeEdit::ExchageOrderIndex(TFormMgrKnowledgeEdit& edit1, TFormMgrKnowledgeEdit& edit2,
                                              const TDataMgrBase*)
{
    // The account of edit2 is not looked at, so both buffers must belong to the same one.
    TSQLiteKnowledge knowledge(&KnowledgeDatabase(edit1.FCloudAccount->AsBoolean()));
    if (!knowledge.ExchageOrderIndex(edit1.FKnowledgeID->AsString(), edit2.FKnowledgeID->AsString()))
        return false;
    // Both positions are read before either is set: 3 and 7 become 7 and 3, whereas setting edit1
    // first and then reading it would leave 7 in both. The buffers change only after the database
    // swap succeeded. FFilled keeps the old positions, so a later column-wise save of either
    // buffer includes OrderIndex again with its swapped value.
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
    // This refills the buffer, so unsaved changes in it are lost.
    const bool found = GetKnowledgeEdit(cloudAccount, knowledgeID);
    // With no row found, the body field has no record to read from, so an empty string stands in;
    // LoadDocumentFile raises before using it.
    return LoadDocumentFile(found, cloudAccount, knowledgeID, found ? FRemarkText->AsString() : QString(),
                            QStringLiteral("The knowledge document %1 does not exist").arg(knowledgeID));
}

QString TFormMgrKnowledgeEdit::SaveKnowledgeEdit(bool cloudAccount, const QString& knowledgeID,
                                                 const QString& remarkText, const QStringList& imageFiles)
{
    TSQLiteKnowledge knowledge(&KnowledgeDatabase(cloudAccount));
    knowledge.Load(knowledgeID);
    // The flag is read only if a row was found. Any flag other than 2 counts as live, so a
    // document that is deleted but not purged can still be stored.
    const bool live = !knowledge.Query().IsEmpty() && StoredAsLargeInt(knowledge.CurrentRow().DeleteFlag) != 2;
    // The lambda refers to knowledge and knowledgeID by reference, so it may be called only while
    // this method is running and must not be kept for later.
    return SaveDocumentFile(live, cloudAccount, knowledgeID, htfKnowledge, imageFiles, remarkText,
                            [&](const QString& text) { knowledge.SaveKnowledgeEdit(knowledgeID, text); },
                            QStringLiteral("The knowledge document %1 no longer exists").arg(knowledgeID));
}
