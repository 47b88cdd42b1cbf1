/*
 * Edits one diary entry in a memory buffer and writes it to the knowledge database of its account.
 * The buffer is filled from the cache's row, from the database or with the values of a new entry;
 * a save writes it and is announced through the data centre. Delete flags pass through a buffer of
 * their own and are announced by key instead. The document text can also be exchanged as a file,
 * and that save writes to the database without going through the buffer.
 */
#include "knowledge/store/FormMgr.DiaryEdit.h"

#include "core/DataMgr.Center.h"
#include "core/VariantInt.h"
#include "knowledge/store/KnowledgeStoreShared.h"
#include "documents/SQLite.HTMLAttachment.h"
#include "knowledge/store/DataMgr.Diary.h"

#include <memory>
#include <stdexcept>

namespace {

using KnowledgeStore::Center;

} // namespace

TFormMgrDiaryEdit::TFormMgrDiaryEdit()
{
    CreateFields();
}

void TFormMgrDiaryEdit::CreateFields()
{
    FDiaryID = CreateSizedField(QStringLiteral("DiaryID"), ftString, 36);
    FDiaryDT = CreateField(QStringLiteral("DiaryDT"), ftDateTime);
    FSubject = CreateField(QStringLiteral("Subject"), ftWideMemo);
    FRemarkText = CreateField(QStringLiteral("RemarkText"), ftWideMemo);
    FEncrypt = CreateField(QStringLiteral("Encrypt"), ftBoolean);
    CreateRecordFields();
}

TSQLiteDiaryRow TFormMgrDiaryEdit::BufferRow() const
{
    TSQLiteDiaryRow row;
    row.DiaryID = FDiaryID->AsString();
    row.DiaryDT = DateTimeToStoredSeconds(FDiaryDT->AsDateTime());
    row.Subject = FSubject->AsString();
    // A null text stays null in the row, so that it can be told apart from an empty one.
    row.RemarkText = FRemarkText->IsNull() ? QVariant() : QVariant(FRemarkText->AsString());
    row.Encrypt = Int(FEncrypt->AsBoolean() ? 1 : 0);
    row.DeleteFlag = Int(FDeleteFlag->AsInteger());
    row.CreateDT = DateTimeToStoredSeconds(FCreateDT->AsDateTime());
    return row;
}

void TFormMgrDiaryEdit::GetDiaryEdit(const TDataMgrBase* value, TEditFormState state)
{
    // The cast to a reference throws std::bad_cast when value is another kind of data manager. The
    // values come from the cache's current row, not from the database.
    const auto& cache = dynamic_cast<const TDataMgrDiary&>(*value);
    FillFromCacheRow(*cache.MemData(), state, FRemarkText, "The diary cache has no current row to edit");
    FFilled = BufferRow().Params();
}

bool TFormMgrDiaryEdit::GetDiaryEdit(bool cloudAccount, const QString& diaryID)
{
    TSQLiteDiary diary(Center().GetDMSQLiteKnowledge(cloudAccount));
    diary.Load(diaryID);
    BeginFill(efsEdit, true);
    // For an entry that does not exist the fill stops here, before a record is appended.
    if (diary.Query().IsEmpty())
        return false;
    const TSQLiteDiaryRow row = diary.CurrentRow();
    FMemData->Append();
    FDiaryID->SetValue(row.DiaryID);
    SecondsToDateField(FDiaryDT, row.DiaryDT);
    FSubject->SetValue(row.Subject);
    FRemarkText->SetValue(row.RemarkText);
    FEncrypt->SetAsBoolean(StoredAsLargeInt(row.Encrypt) != 0);
    FillStoredRecordFields(row.DeleteFlag, row.CreateDT, row.UpdateDT, row.ClientModify, cloudAccount);
    FMemData->Post();
    // BufferRow also reads the delete flag and the creation date, so the snapshot has to wait
    // until FillStoredRecordFields has set them.
    FFilled = BufferRow().Params();
    return true;
}

void TFormMgrDiaryEdit::NewDiaryEdit(bool cloudAccount, const QDateTime& diaryDT, const QString& subject)
{
    const QDateTime now = SecondsToDateTime(TSQLiteBase::GetNowSeconds());
    BeginFill(efsNew, true);
    FMemData->Append();
    // The key is made here, so the buffer knows it before the entry exists in the database; the
    // row is written only by a later save.
    FDiaryID->SetAsString(GetGUIDKey());
    FDiaryDT->SetAsDateTime(diaryDT);
    FSubject->SetAsString(subject);
    FRemarkText->SetAsString(QString(QLatin1String("")));
    FEncrypt->SetAsBoolean(false);
    FillNewRecordFields(cloudAccount, now);
    FMemData->Post();
    FFilled = BufferRow().Params();
}

bool TFormMgrDiaryEdit::SaveDiaryEdit(const TDataMgrBase* ownerDataMgr)
{
    return Save(ownerDataMgr, nullptr);
}

// Throws when there is no current record to build a row from. False is kept for a partial write
// that PostColumns did not carry out.
bool TFormMgrDiaryEdit::Save(const TDataMgrBase* ownerDataMgr, TAnnouncement* later)
{
    if (!FMemData->Active() || FMemData->CurrentRow() < 0)
        throw std::logic_error("The diary edit buffer holds no record to save");
    TSQLiteDiary diary(Center().GetDMSQLiteKnowledge(FCloudAccount->AsBoolean()));
    StampWrite();
    TSQLiteDiaryRow row = BufferRow();
    if (HoldsWholeRow()) {
        diary.PostSQLite(row);
    } else {
        // A buffer that does not hold the whole row offers only these columns for writing.
        // RemarkText and DeleteFlag are not among them.
        static const QStringList writable = {QStringLiteral("DiaryDT"), QStringLiteral("Subject"),
                                             QStringLiteral("Encrypt"), QStringLiteral("CreateDT")};
        if (!diary.PostColumns(row, ColumnsToWrite(writable, row.Params())))
            return false;
    }
    // The saved state becomes the new snapshot. After a failed partial write the old one stays,
    // and nothing is announced.
    FFilled = BufferRow().Params();
    // The call holds this, so an announcement put off through later must run while the buffer
    // still exists.
    Announce(later, [this, ownerDataMgr] { Center().NotifySyncUpdateDiary(ownerDataMgr, this); });
    return true;
}

bool TFormMgrDiaryEdit::DeleteDiaryEdit(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QString& diaryID)
{
    const bool deleted = TSQLiteDiary(Center().GetDMSQLiteKnowledge(cloudAccount)).DeleteDiary(diaryID);
    // The deletion is announced even when no row was deleted; only the return value tells the
    // difference.
    Center().NotifySyncDeleteDiary(ownerDataMgr, cloudAccount, diaryID);
    return deleted;
}

bool TFormMgrDiaryEdit::WriteDeleteFlag(bool cloudAccount, const QString& diaryID, int deleteFlag)
{
    TFormMgrDiaryEdit edit;
    if (!edit.GetDiaryEdit(cloudAccount, diaryID))
        return false;
    edit.SetDeleteFlagValue(deleteFlag);
    // The buffer's own announcement is not made: the entry is told by key.
    TAnnouncement untold;
    return edit.Save(nullptr, &untold);
}

void TFormMgrDiaryEdit::AnnounceDiaries(bool cloudAccount, const QStringList& diaryIDs)
{
    if (!diaryIDs.isEmpty())
        Center().NotifySyncUpdateDiaries(nullptr, cloudAccount, diaryIDs);
}

bool TFormMgrDiaryEdit::SetDeleteFlag(bool cloudAccount, const QString& diaryID, int deleteFlag,
                                      TAnnouncement* later)
{
    if (!WriteDeleteFlag(cloudAccount, diaryID, deleteFlag))
        return false;
    // Account and key are captured by value, so the announcement can run after the edit buffer and
    // the caller's strings are gone.
    Announce(later, [cloudAccount, diaryID] { AnnounceDiaries(cloudAccount, {diaryID}); });
    return true;
}

bool TFormMgrDiaryEdit::RestoreDiaryEdit(bool cloudAccount, const QString& diaryID, TAnnouncement* later)
{
    return SetDeleteFlag(cloudAccount, diaryID, 0, later);
}

bool TFormMgrDiaryEdit::PhysicsDeleteDiaryEdit(bool cloudAccount, const QString& diaryID, TAnnouncement* later)
{
    // The row is not removed but marked with 2, the flag by which the file save below takes an
    // entry as gone.
    return SetDeleteFlag(cloudAccount, diaryID, 2, later);
}

QString TFormMgrDiaryEdit::LoadDiaryEdit(bool cloudAccount, const QString& diaryID)
{
    // The look-up fills this object's own buffer, so whatever was being edited in it is replaced.
    const bool found = GetDiaryEdit(cloudAccount, diaryID);
    return LoadDocumentFile(found, cloudAccount, diaryID, found ? FRemarkText->AsString() : QString(),
                            QStringLiteral("The diary entry %1 does not exist").arg(diaryID));
}

QString TFormMgrDiaryEdit::SaveDiaryEdit(bool cloudAccount, const QString& diaryID, const QStringList& imageFiles,
                                         const QString& remarkText)
{
    TSQLiteDiary diary(Center().GetDMSQLiteKnowledge(cloudAccount));
    diary.Load(diaryID);
    // CurrentRow is asked only when a row was found. Only flag 2 counts as gone; an entry with
    // flag 1 can still be saved.
    const bool live = !diary.Query().IsEmpty() && StoredAsLargeInt(diary.CurrentRow().DeleteFlag) != 2;
    // The callback borrows diary and diaryID by reference, so it must run before this method
    // returns.
    return SaveDocumentFile(live, cloudAccount, diaryID, htfDiary, imageFiles, remarkText,
                            [&](const QString& text) { diary.SaveDiaryEdit(diaryID, text); },
                            QStringLiteral("The diary entry %1 no longer exists").arg(diaryID));
}
