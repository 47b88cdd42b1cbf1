#include "knowledge/store/FormMgr.DreamEdit.h"

#include "core/DataMgr.Center.h"
#include "core/VariantInt.h"
#include "knowledge/store/KnowledgeStoreShared.h"
#include "core/TextTools.h"
#include "documents/SQLite.HTMLAttachment.h"
#include "knowledge/store/SQLite.Dream.h"

#include <stdexcept>

namespace {

using KnowledgeStore::Center;

} // namespace

TFormMgrDreamEdit::TFormMgrDreamEdit()
{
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
    FDeleteFlag = CreateField(QStringLiteral("DeleteFlag"), ftInteger);
    FCreateDT = CreateField(QStringLiteral("CreateDT"), ftDateTime);
    FUpdateDT = CreateField(QStringLiteral("UpdateDT"), ftDateTime);
    FClientModify = CreateField(QStringLiteral("ClientModify"), ftBoolean);
    FCloudAccount = CreateField(QStringLiteral("CloudAccount"), ftBoolean);
}

bool TFormMgrDreamEdit::GetDreamEdit(bool cloudAccount, const QString& dreamID)
{
    TSQLiteDream dream(Center().GetDMSQLite(cloudAccount));
    dream.Load(dreamID);
    CreateMemData(false);
    FEditFormState = efsEdit;
    if (dream.Query().IsEmpty())
        return false;
    const TSQLiteDreamRow row = dream.CurrentRow();
    FMemData->Append();
    FDreamID->SetValue(row.DreamID);
    FSubject->SetValue(row.Subject);
    if (!StoredIsNull(row.Picture))
        FPicture->SetAsBytes(row.Picture.toByteArray());
    FPictureFile->SetValue(row.PictureFile);
    FStatus->SetAsInteger(int(StoredAsLargeInt(row.Status)));
    FParentID->SetAsString(QString(QLatin1String("")));
    FOrderIndex->SetAsInteger(0);
    FDeleteFlag->SetAsInteger(int(StoredAsLargeInt(row.DeleteFlag)));
    SecondsToDateField(FCreateDT, row.CreateDT);
    SecondsToDateField(FUpdateDT, row.UpdateDT);
    FClientModify->SetAsBoolean(StoredAsLargeInt(row.ClientModify) != 0);
    FCloudAccount->SetAsBoolean(cloudAccount);
    FMemData->Post();
    return true;
}

void TFormMgrDreamEdit::NewDreamEdit(bool cloudAccount)
{
    const QDateTime now = SecondsToDateTime(TSQLiteBase::GetNowSeconds());
    CreateMemData(false);
    FEditFormState = efsNew;
    FMemData->Append();
    FDreamID->SetAsString(GetGUIDKey());
    FSubject->SetAsString(QString(QLatin1String("")));
    FPictureFile->SetAsString(QString(QLatin1String("")));
    FStatus->SetAsInteger(0);
    FParentID->SetAsString(QString(QLatin1String("")));
    FOrderIndex->SetAsInteger(0);
    FDeleteFlag->SetAsInteger(0);
    FCreateDT->SetAsDateTime(now);
    FUpdateDT->SetAsDateTime(now);
    FClientModify->SetAsBoolean(true);
    FCloudAccount->SetAsBoolean(cloudAccount);
    FMemData->Post();
}

void TFormMgrDreamEdit::EditCache()
{
    if (FMemData->State() == dsBrowse)
        FMemData->Edit();
}

void TFormMgrDreamEdit::PostCache()
{
    if (FMemData->State() == dsEdit || FMemData->State() == dsInsert)
        FMemData->Post();
}

void TFormMgrDreamEdit::LoadPictureFile(const QString& fileName)
{
    const QByteArray bytes = TSQLiteHTMLAttachment::ReadImageFile(fileName, TSQLiteDream::MaxPictureSize());
    EditCache();
    FPicture->SetAsBytes(bytes);
    FPictureFile->SetAsString(GetFileNamePart(fileName));
    PostCache();
}

void TFormMgrDreamEdit::SaveDreamEdit(const TDataMgrBase* ownerDataMgr)
{
    if (!FMemData->Active() || FMemData->CurrentRow() < 0)
        throw std::logic_error("The dream edit buffer holds no record to save");
    EditCache();
    FUpdateDT->SetAsDateTime(SecondsToDateTime(TSQLiteBase::GetNowSeconds()));
    FClientModify->SetAsBoolean(true);
    PostCache();
    TSQLiteDreamRow row;
    row.DreamID = FDreamID->AsString();
    row.Subject = FSubject->AsString();
    row.Picture = FPicture->IsNull() ? QVariant() : QVariant(FPicture->AsBytes());
    row.PictureFile = FPictureFile->AsString();
    row.Status = Int(FStatus->AsInteger());
    row.DeleteFlag = Int(FDeleteFlag->AsInteger());
    row.CreateDT = DateTimeToStoredSeconds(FCreateDT->AsDateTime());
    TSQLiteDream(Center().GetDMSQLite(FCloudAccount->AsBoolean())).SaveDreamEdit(row);
    // The buffer shows what was stored.
    EditCache();
    FPictureFile->SetAsString(row.PictureFile.toString());
    PostCache();
    Center().NotifySyncUpdateDream(ownerDataMgr, this);
}

bool TFormMgrDreamEdit::DeleteDreamEdit(bool cloudAccount, const QString& dreamID, const TDataMgrBase* ownerDataMgr)
{
    const bool deleted = TSQLiteDream(Center().GetDMSQLite(cloudAccount)).DeleteDream(dreamID);
    Center().NotifySyncDeleteDream(ownerDataMgr, cloudAccount, dreamID);
    return deleted;
}

bool TFormMgrDreamEdit::SetDeleteFlag(bool cloudAccount, const QString& dreamID, int deleteFlag)
{
    TFormMgrDreamEdit edit;
    if (!edit.GetDreamEdit(cloudAccount, dreamID))
        return false;
    edit.EditCache();
    edit.FDeleteFlag->SetAsInteger(deleteFlag);
    edit.PostCache();
    edit.SaveDreamEdit(nullptr);
    return true;
}

bool TFormMgrDreamEdit::RestoreDreamEdit(bool cloudAccount, const QString& dreamID)
{
    return SetDeleteFlag(cloudAccount, dreamID, 0);
}

bool TFormMgrDreamEdit::PhysicsDeleteDreamEdit(bool cloudAccount, const QString& dreamID)
{
    return SetDeleteFlag(cloudAccount, dreamID, 2);
}
