#include "knowledge/store/DataMgr.Diary.h"

#include "core/DataMgr.Center.h"
#include "knowledge/store/KnowledgeStoreShared.h"
#include "knowledge/store/FormMgr.DiaryEdit.h"
#include "knowledge/store/SQLite.Diary.h"

#include <stdexcept>

using KnowledgeStore::Center;

TDataMgrDiary::TDataMgrDiary()
{
    CreateFields();
    FMemData->SetKeyFields({QStringLiteral("CloudAccount"), QStringLiteral("DiaryID")});
}

std::unique_ptr<TDataMgrBase> TDataMgrDiary::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrDiary>();
}

QString TDataMgrDiary::KeyOf(bool cloudAccount, const QString& diaryID)
{
    return KnowledgeStore::CacheKey(cloudAccount, diaryID);
}

void TDataMgrDiary::CreateFields()
{
    FDiaryID = CreateSizedField(QStringLiteral("DiaryID"), ftString, 36);
    FDiaryDT = CreateField(QStringLiteral("DiaryDT"), ftDateTime);
    FSubject = CreateField(QStringLiteral("Subject"), ftWideMemo);
    FEncrypt = CreateField(QStringLiteral("Encrypt"), ftBoolean);
    FDeleteFlag = CreateField(QStringLiteral("DeleteFlag"), ftInteger);
    FCreateDT = CreateField(QStringLiteral("CreateDT"), ftDateTime);
    FUpdateDT = CreateField(QStringLiteral("UpdateDT"), ftDateTime);
    FClientModify = CreateField(QStringLiteral("ClientModify"), ftBoolean);
    FCloudAccount = CreateField(QStringLiteral("CloudAccount"), ftBoolean);
}

void TDataMgrDiary::Load(bool cloud, bool local)
{
    ++FModifyToken;
    FMemData->BeginUpdate();
    try {
        CreateMemData(false);
        for (bool cloudAccount : {true, false}) {
            if (cloudAccount ? !cloud : !local)
                continue;
            TSQLiteDiary diary(Center().GetDMSQLiteKnowledge(cloudAccount));
            Platform::TSqlStatement statement = diary.PrepareCacheLoad(cloudAccount);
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

void TDataMgrDiary::LoadDiary()
{
    TDataMgrCenter& center = Center();
    Load(!center.CloudAccountHide(), !center.LocalAccountHide());
}

void TDataMgrDiary::LoadDiary(bool cloudAccount)
{
    Load(cloudAccount, !cloudAccount);
}

bool TDataMgrDiary::LocateDiary(bool cloudAccount, const QString& diaryID)
{
    return FMemData->Active() && !diaryID.isEmpty() && FMemData->LocateKey(KeyOf(cloudAccount, diaryID));
}

void TDataMgrDiary::CopyFromBuffer(const TFormMgrDiaryEdit& edit)
{
    if (FDiaryID->AsString().isEmpty())
        FDiaryID->SetAsString(edit.FDiaryID->AsString());
    if (edit.FDiaryDT->AsDateTime().isValid() && DateTimeToSeconds(edit.FDiaryDT->AsDateTime()) > 0)
        FDiaryDT->SetAsDateTime(edit.FDiaryDT->AsDateTime());
    FSubject->SetAsString(edit.FSubject->AsString());
    FEncrypt->SetAsBoolean(edit.FEncrypt->AsBoolean());
    FDeleteFlag->SetAsInteger(edit.FDeleteFlag->AsInteger());
    if (edit.FCreateDT->AsDateTime().isValid() && DateTimeToSeconds(edit.FCreateDT->AsDateTime()) > 0)
        FCreateDT->SetAsDateTime(edit.FCreateDT->AsDateTime());
    if (edit.FUpdateDT->AsDateTime().isValid() && DateTimeToSeconds(edit.FUpdateDT->AsDateTime()) > 0)
        FUpdateDT->SetAsDateTime(edit.FUpdateDT->AsDateTime());
    FClientModify->SetAsBoolean(edit.FClientModify->AsBoolean());
    FCloudAccount->SetAsBoolean(edit.FCloudAccount->AsBoolean());
}

QString TDataMgrDiary::NewDiary(bool cloudAccount, const QDateTime& diaryDT, const QString& subject)
{
    ++FModifyToken;
    TFormMgrDiaryEdit edit;
    edit.NewDiaryEdit(cloudAccount, diaryDT, subject);
    edit.SaveDiaryEdit(this);
    if (!FMemData->Active())
        CreateMemData(false);
    FMemData->Append();
    CopyFromBuffer(edit);
    FMemData->Post();
    return edit.FDiaryID->AsString();
}

void TDataMgrDiary::SaveSubject(bool cloudAccount, const QString& diaryID, const QString& subject)
{
    ++FModifyToken;
    if (!LocateDiary(cloudAccount, diaryID))
        return;
    TFormMgrDiaryEdit edit;
    edit.GetDiaryEdit(this, efsEdit);
    edit.EditCache();
    edit.FSubject->SetAsString(subject);
    edit.PostCache();
    edit.SetWriteColumns({QStringLiteral("Subject")});
    edit.SaveDiaryEdit(this);
    if (LocateDiary(cloudAccount, diaryID)) {
        FMemData->Edit();
        FSubject->SetAsString(subject);
        FMemData->Post();
    }
}

void TDataMgrDiary::DeleteDiary(bool cloudAccount, const QString& diaryID)
{
    ++FModifyToken;
    TFormMgrDiaryEdit::DeleteDiaryEdit(this, cloudAccount, diaryID);
    if (LocateDiary(cloudAccount, diaryID))
        FMemData->Delete();
}

void TDataMgrDiary::SyncUpdateDiary(TDataMgrBase* diaryEdit)
{
    auto& edit = dynamic_cast<TFormMgrDiaryEdit&>(*diaryEdit);
    if (!FMemData->Active() || edit.FDeleteFlag->AsInteger() != 0)
        return;
    const bool cloudAccount = edit.FCloudAccount->AsBoolean();
    const QString key = edit.FDiaryID->AsString();
    if (LocateDiary(cloudAccount, key))
        FMemData->Edit();
    else if (edit.EditFormState() == efsNew)
        FMemData->Append();
    else
        return;
    CopyFromBuffer(edit);
    FMemData->Post();
}

void TDataMgrDiary::SyncDeleteDiary(bool cloudAccount, const QString& diaryID)
{
    if (LocateDiary(cloudAccount, diaryID))
        FMemData->Delete();
}
