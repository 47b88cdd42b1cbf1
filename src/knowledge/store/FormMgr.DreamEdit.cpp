/*
 * Holds one dream in a memory row and carries it to and from the account's database. GetDreamEdit
 * or NewDreamEdit fills the buffer, the caller changes fields, and SaveDreamEdit stamps, writes
 * and then announces. Every save writes the dream as a whole, so no baseline of filled values is
 * kept. Restore and purge run the same load and write on a temporary buffer with only the flag
 * changed, and announce by key afterwards.
 */
#include "knowledge/store/FormMgr.DreamEdit.h"

#include "core/DataMgr.Center.h"
#include "core/VariantInt.h"
#include "knowledge/store/KnowledgeStoreShared.h"
#include "core/TextTools.h"
#include "documents/SQLite.HTMLAttachment.h"
#include "knowledge/store/SQLite.Dream.h"

#include <memory>
#include <stdexcept>

namespace {

using KnowledgeStore::Center;

} // namespace

TFormMgrDreamEdit::TFormMgrDreamEdit()
{
    // Called from this constructor because a virtual call made in a base constructor would not
    // reach this class's version.
    CreateFields();
}

void TFormMgrDreamEdit::CreateFields()
{
    FDreamID = CreateSizedField(QStringLiteral("DreamID"), ftString, 36);
    FSubject = CreateField(QStringLiteral("Subject"), ftWideMemo);
    FPicture = CreateField(QStringLiteral("Picture"), ftBlob);
    FPictureFile = CreateField(QStringLiteral("PictureFile"), ftWideMemo);
    FStatus = CreateField(QStringLiteral("Status"), ftInteger);
    FParentID = CreateSizedField(QStringLiteral("ParentID"), ftString, 36);
    FOrderIndex = CreateField(QStringLiteral("OrderIndex"), ftInteger);
    CreateRecordFields();
}

bool TFormMgrDreamEdit::GetDreamEdit(bool cloudAccount, const QString& dreamID)
{
    TSQLiteDream dream(Center().GetDMSQLite(cloudAccount));
    dream.Load(dreamID);
    // Emptied after the load but before the row test: a failing load keeps the previous dream,
    // while an unknown key leaves no row that could be saved by mistake.
    BeginFill(efsEdit, true);
    if (dream.Query().IsEmpty())
        return false;
    const TSQLiteDreamRow row = dream.CurrentRow();
    FMemData->Append();
    FDreamID->SetValue(row.DreamID);
    FSubject->SetValue(row.Subject);
    // A dream without a picture keeps a null field, which WriteDreamEdit passes on as null and not
    // as an empty picture.
    if (!StoredIsNull(row.Picture))
        FPicture->SetAsBytes(row.Picture.toByteArray());
    FPictureFile->SetValue(row.PictureFile);
    FStatus->SetAsInteger(int(StoredAsLargeInt(row.Status)));
    // ParentID and OrderIndex get fixed values here and are not copied into the row that
    // WriteDreamEdit stores.
    FParentID->SetAsString(QString(QLatin1String("")));
    FOrderIndex->SetAsInteger(0);
    FillStoredRecordFields(row.DeleteFlag, row.CreateDT, row.UpdateDT, row.ClientModify, cloudAccount);
    FMemData->Post();
    return true;
}

void TFormMgrDreamEdit::NewDreamEdit(bool cloudAccount)
{
    // The clock is read once, so that CreateDT and UpdateDT of a new dream are equal.
    const QDateTime now = SecondsToDateTime(TSQLiteBase::GetNowSeconds());
    BeginFill(efsNew, true);
    FMemData->Append();
    FDreamID->SetAsString(GetGUIDKey());
    FSubject->SetAsString(QString(QLatin1String("")));
    FPictureFile->SetAsString(QString(QLatin1String("")));
    FStatus->SetAsInteger(0);
    FParentID->SetAsString(QString(QLatin1String("")));
    FOrderIndex->SetAsInteger(0);
    FillNewRecordFields(cloudAccount, now);
    FMemData->Post();
}

void TFormMgrDreamEdit::LoadPictureFile(const QString& fileName)
{
    // Reading comes before the row enters edit mode, so an exception leaves the old picture and
    // its name together. The new picture stays in memory until the next save.
    const QByteArray bytes = TSQLiteHTMLAttachment::ReadImageFile(fileName, TSQLiteDream::MaxPictureSize());
    EditCache();
    FPicture->SetAsBytes(bytes);
    FPictureFile->SetAsString(GetFileNamePart(fileName));
    PostCache();
}

void TFormMgrDreamEdit::SaveDreamEdit(const TDataMgrBase* ownerDataMgr)
{
    // An exception from the write skips the announcement, so the caches do not hear of a dream
    // that was not stored.
    WriteDreamEdit();
    Center().NotifySyncUpdateDream(ownerDataMgr, this);
}

void TFormMgrDreamEdit::WriteDreamEdit()
{
    // This is the state after GetDreamEdit answered false, or before any fill.
    if (!FMemData->Active() || FMemData->CurrentRow() < 0)
        throw std::logic_error("The dream edit buffer holds no record to save");
    // Must come before the fields are read into row, since it also posts an edit still open.
    StampWrite();
    TSQLiteDreamRow row;
    row.DreamID = FDreamID->AsString();
    row.Subject = FSubject->AsString();
    row.Picture = FPicture->IsNull() ? QVariant() : QVariant(FPicture->AsBytes());
    row.PictureFile = FPictureFile->AsString();
    row.Status = Int(FStatus->AsInteger());
    row.DeleteFlag = Int(FDeleteFlag->AsInteger());
    row.CreateDT = DateTimeToStoredSeconds(FCreateDT->AsDateTime());
    // The account field of the buffer picks the database, so a dream goes back to the account it
    // was read from or made for.
    TSQLiteDream(Center().GetDMSQLite(FCloudAccount->AsBoolean())).SaveDreamEdit(row);
    // The buffer shows what was stored.
    EditCache();
    FPictureFile->SetAsString(row.PictureFile.toString());
    PostCache();
}

bool TFormMgrDreamEdit::DeleteDreamEdit(bool cloudAccount, const QString& dreamID, const TDataMgrBase* ownerDataMgr)
{
    const bool deleted = TSQLiteDream(Center().GetDMSQLite(cloudAccount)).DeleteDream(dreamID);
    // Sent whatever DeleteDream answered; only an exception stops it.
    Center().NotifySyncDeleteDream(ownerDataMgr, cloudAccount, dreamID);
    return deleted;
}

bool TFormMgrDreamEdit::WriteDeleteFlag(bool cloudAccount, const QString& dreamID, int deleteFlag)
{
    // The whole stored row is read and written back, so the other columns keep the values just
    // read and only the flag and the stamp differ.
    TFormMgrDreamEdit edit;
    if (!edit.GetDreamEdit(cloudAccount, dreamID))
        return false;
    edit.SetDeleteFlagValue(deleteFlag);
    edit.WriteDreamEdit();
    return true;
}

void TFormMgrDreamEdit::AnnounceDreams(bool cloudAccount, const QStringList& dreamIDs)
{
    if (!dreamIDs.isEmpty())
        Center().NotifySyncUpdateDreams(nullptr, cloudAccount, dreamIDs);
}

bool TFormMgrDreamEdit::SetDeleteFlag(bool cloudAccount, const QString& dreamID, int deleteFlag,
                                      TAnnouncement* later)
{
    if (!WriteDeleteFlag(cloudAccount, dreamID, deleteFlag))
        return false;
    // The key and account are captured by value because, with later, the announcement can run
    // after this method has returned.
    Announce(later, [cloudAccount, dreamID] { AnnounceDreams(cloudAccount, {dreamID}); });
    return true;
}

bool TFormMgrDreamEdit::RestoreDreamEdit(bool cloudAccount, const QString& dreamID, TAnnouncement* later)
{
    return SetDeleteFlag(cloudAccount, dreamID, 0, later);
}

bool TFormMgrDreamEdit::PhysicsDeleteDreamEdit(bool cloudAccount, const QString& dreamID, TAnnouncement* later)
{
    return SetDeleteFlag(cloudAccount, dreamID, 2, later);
}
