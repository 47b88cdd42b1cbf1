#include "knowledge/store/DataMgr.Dream.h"

#include "core/DataMgr.Center.h"
#include "knowledge/store/KnowledgeStoreShared.h"
#include "knowledge/store/FormMgr.DreamEdit.h"
#include "knowledge/store/SQLite.Dream.h"

#include <stdexcept>

using KnowledgeStore::Center;

TDataMgrDream::TDataMgrDream()
{
    CreateFields();
    FMemData->SetKeyFields({QStringLiteral("CloudAccount"), QStringLiteral("DreamID")});
}

std::unique_ptr<TDataMgrBase> TDataMgrDream::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrDream>();
}

QString TDataMgrDream::KeyOf(bool cloudAccount, const QString& dreamID)
{
    return KnowledgeStore::CacheKey(cloudAccount, dreamID);
}

void TDataMgrDream::CreateFields()
{
    FDreamID = CreateSizedField(QStringLiteral("DreamID"), ftString, 36);
    FSubject = CreateField(QStringLiteral("Subject"), ftWideMemo);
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

void TDataMgrDream::Load(bool cloud, bool local)
{
    FMemData->BeginUpdate();
    try {
        CreateMemData(false);
        for (bool cloudAccount : {true, false}) {
            if (cloudAccount ? !cloud : !local)
                continue;
            TSQLiteDream dream(Center().GetDMSQLite(cloudAccount));
            Platform::TSqlStatement statement = dream.PrepareCacheLoad(cloudAccount);
            FMemData->LoadFromStatement(statement);
        }
    } catch (...) {
        FMemData->EmptyTable();
        FMemData->EndUpdate();
        throw;
    }
    FMemData->EndUpdate();
    FMemData->First();
}

void TDataMgrDream::LoadDream()
{
    TDataMgrCenter& center = Center();
    Load(!center.CloudAccountHide(), !center.LocalAccountHide());
}

void TDataMgrDream::LoadDream(bool cloudAccount)
{
    Load(cloudAccount, !cloudAccount);
}

bool TDataMgrDream::LocateDream(bool cloudAccount, const QString& dreamID)
{
    return FMemData->Active() && !dreamID.isEmpty() && FMemData->LocateKey(KeyOf(cloudAccount, dreamID));
}

void TDataMgrDream::SyncUpdateDream(TDataMgrBase* dreamEdit)
{
    auto& edit = dynamic_cast<TFormMgrDreamEdit&>(*dreamEdit);
    if (!FMemData->Active() || edit.FDeleteFlag->AsInteger() != 0)
        return;
    const bool cloudAccount = edit.FCloudAccount->AsBoolean();
    const QString key = edit.FDreamID->AsString();
    if (LocateDream(cloudAccount, key))
        FMemData->Edit();
    else if (edit.EditFormState() == efsNew)
        FMemData->Append();
    else
        return;
    if (FDreamID->AsString().isEmpty())
        FDreamID->SetAsString(key);
    FSubject->SetAsString(edit.FSubject->AsString());
    FPictureFile->SetAsString(edit.FPictureFile->AsString());
    FStatus->SetAsInteger(edit.FStatus->AsInteger());
    FParentID->SetAsString(edit.FParentID->AsString());
    FOrderIndex->SetAsInteger(edit.FOrderIndex->AsInteger());
    FDeleteFlag->SetAsInteger(0);
    for (auto [target, source] : {std::pair{FCreateDT, edit.FCreateDT}, std::pair{FUpdateDT, edit.FUpdateDT}}) {
        if (source->AsDateTime().isValid() && DateTimeToSeconds(source->AsDateTime()) > 0)
            target->SetAsDateTime(source->AsDateTime());
    }
    FClientModify->SetAsBoolean(edit.FClientModify->AsBoolean());
    FCloudAccount->SetAsBoolean(cloudAccount);
    FMemData->Post();
}

void TDataMgrDream::SyncDeleteDream(bool cloudAccount, const QString& dreamID)
{
    if (LocateDream(cloudAccount, dreamID))
        FMemData->Delete();
}
