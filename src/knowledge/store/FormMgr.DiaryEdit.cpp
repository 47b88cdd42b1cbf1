#include "knowledge/store/FormMgr.DiaryEdit.h"

#include "core/DataMgr.Center.h"
#include "core/VariantInt.h"
#include "knowledge/store/KnowledgeStoreShared.h"
#include "documents/HTMLDocument.Storage.h"
#include "documents/SQLite.HTMLAttachment.h"
#include "knowledge/store/DataMgr.Diary.h"

#include <sqlcipher/sqlite3.h>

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
    FDeleteFlag = CreateField(QStringLiteral("DeleteFlag"), ftInteger);
    FCreateDT = CreateField(QStringLiteral("CreateDT"), ftDateTime);
    FUpdateDT = CreateField(QStringLiteral("UpdateDT"), ftDateTime);
    FClientModify = CreateField(QStringLiteral("ClientModify"), ftBoolean);
    FCloudAccount = CreateField(QStringLiteral("CloudAccount"), ftBoolean);
}

TSQLiteDiaryRow TFormMgrDiaryEdit::BufferRow() const
{
    TSQLiteDiaryRow row;
    row.DiaryID = FDiaryID->AsString();
    row.DiaryDT = DateTimeToStoredSeconds(FDiaryDT->AsDateTime());
    row.Subject = FSubject->AsString();
    row.RemarkText = FRemarkText->IsNull() ? QVariant() : QVariant(FRemarkText->AsString());
    row.Encrypt = Int(FEncrypt->AsBoolean() ? 1 : 0);
    row.DeleteFlag = Int(FDeleteFlag->AsInteger());
    row.CreateDT = DateTimeToStoredSeconds(FCreateDT->AsDateTime());
    return row;
}

void TFormMgrDiaryEdit::GetDiaryEdit(const TDataMgrBase* value, TEditFormState state)
{
    const auto& cache = dynamic_cast<const TDataMgrDiary&>(*value);
    const TMemData& source = *cache.MemData();
    if (source.CurrentRow() < 0)
        throw std::logic_error("The diary cache has no current row to edit");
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

bool TFormMgrDiaryEdit::GetDiaryEdit(bool cloudAccount, const QString& diaryID)
{
    TSQLiteDiary diary(Center().GetDMSQLiteKnowledge(cloudAccount));
    diary.Load(diaryID);
    CreateMemData(false);
    FEditFormState = efsEdit;
    FWholeRow = true;
    FWriteColumns.clear();
    if (diary.Query().IsEmpty())
        return false;
    const TSQLiteDiaryRow row = diary.CurrentRow();
    FMemData->Append();
    FDiaryID->SetValue(row.DiaryID);
    SecondsToDateField(FDiaryDT, row.DiaryDT);
    FSubject->SetValue(row.Subject);
    FRemarkText->SetValue(row.RemarkText);
    FEncrypt->SetAsBoolean(StoredAsLargeInt(row.Encrypt) != 0);
    FDeleteFlag->SetAsInteger(int(StoredAsLargeInt(row.DeleteFlag)));
    SecondsToDateField(FCreateDT, row.CreateDT);
    SecondsToDateField(FUpdateDT, row.UpdateDT);
    FClientModify->SetAsBoolean(StoredAsLargeInt(row.ClientModify) != 0);
    FCloudAccount->SetAsBoolean(cloudAccount);
    FMemData->Post();
    FFilled = BufferRow();
    return true;
}

void TFormMgrDiaryEdit::NewDiaryEdit(bool cloudAccount, const QDateTime& diaryDT, const QString& subject)
{
    const QDateTime now = SecondsToDateTime(TSQLiteBase::GetNowSeconds());
    CreateMemData(false);
    FEditFormState = efsNew;
    FWholeRow = true;
    FWriteColumns.clear();
    FMemData->Append();
    FDiaryID->SetAsString(GetGUIDKey());
    FDiaryDT->SetAsDateTime(diaryDT);
    FSubject->SetAsString(subject);
    FRemarkText->SetAsString(QString(QLatin1String("")));
    FEncrypt->SetAsBoolean(false);
    FDeleteFlag->SetAsInteger(0);
    FCreateDT->SetAsDateTime(now);
    FUpdateDT->SetAsDateTime(now);
    FClientModify->SetAsBoolean(true);
    FCloudAccount->SetAsBoolean(cloudAccount);
    FMemData->Post();
    FFilled = BufferRow();
}

void TFormMgrDiaryEdit::EditCache()
{
    if (FMemData->State() == dsBrowse)
        FMemData->Edit();
}

void TFormMgrDiaryEdit::PostCache()
{
    if (FMemData->State() == dsEdit || FMemData->State() == dsInsert)
        FMemData->Post();
}

bool TFormMgrDiaryEdit::SaveDiaryEdit(const TDataMgrBase* ownerDataMgr)
{
    if (!FMemData->Active() || FMemData->CurrentRow() < 0)
        throw std::logic_error("The diary edit buffer holds no record to save");
    TSQLiteDiary diary(Center().GetDMSQLiteKnowledge(FCloudAccount->AsBoolean()));
    EditCache();
    FUpdateDT->SetAsDateTime(SecondsToDateTime(TSQLiteBase::GetNowSeconds()));
    FClientModify->SetAsBoolean(true);
    PostCache();
    TSQLiteDiaryRow row = BufferRow();
    if (FWholeRow || FEditFormState == efsNew) {
        diary.PostSQLite(row);
    } else {
        static const QStringList writable = {QStringLiteral("DiaryDT"), QStringLiteral("Subject"),
                                             QStringLiteral("Encrypt"), QStringLiteral("CreateDT")};
        const QVariantMap now = row.Params();
        const QVariantMap filled = FFilled.Params();
        QStringList columns;
        for (const QString& column : writable) {
            if (FWriteColumns.contains(column) || now.value(column) != filled.value(column))
                columns << column;
        }
        if (!diary.PostColumns(row, columns))
            return false;
    }
    FFilled = BufferRow();
    Center().NotifySyncUpdateDiary(ownerDataMgr, this);
    return true;
}

bool TFormMgrDiaryEdit::DeleteDiaryEdit(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QString& diaryID)
{
    const bool deleted = TSQLiteDiary(Center().GetDMSQLiteKnowledge(cloudAccount)).DeleteDiary(diaryID);
    Center().NotifySyncDeleteDiary(ownerDataMgr, cloudAccount, diaryID);
    return deleted;
}

bool TFormMgrDiaryEdit::SetDeleteFlag(bool cloudAccount, const QString& diaryID, int deleteFlag)
{
    TFormMgrDiaryEdit edit;
    if (!edit.GetDiaryEdit(cloudAccount, diaryID))
        return false;
    edit.EditCache();
    edit.FDeleteFlag->SetAsInteger(deleteFlag);
    edit.PostCache();
    return edit.SaveDiaryEdit(nullptr);
}

bool TFormMgrDiaryEdit::RestoreDiaryEdit(bool cloudAccount, const QString& diaryID)
{
    return SetDeleteFlag(cloudAccount, diaryID, 0);
}

bool TFormMgrDiaryEdit::PhysicsDeleteDiaryEdit(bool cloudAccount, const QString& diaryID)
{
    return SetDeleteFlag(cloudAccount, diaryID, 2);
}

QString TFormMgrDiaryEdit::LoadDiaryEdit(bool cloudAccount, const QString& diaryID)
{
    if (!GetDiaryEdit(cloudAccount, diaryID))
        throw Platform::TSqlError(SQLITE_NOTFOUND, QStringLiteral("The diary entry %1 does not exist").arg(diaryID));
    const QString body = FRemarkText->AsString();
    return THTMLDocumentStorage::LoadDocument(Center().GetDMSQLiteAttachment(cloudAccount), diaryID, body,
                                              THTMLDocumentStorage::IsBlankText(body));
}

void TFormMgrDiaryEdit::SaveDiaryEdit(bool cloudAccount, const QString& diaryID, const QStringList& imageFiles,
                                      const QString& remarkText)
{
    TSQLiteDiary diary(Center().GetDMSQLiteKnowledge(cloudAccount));
    diary.Load(diaryID);
    if (diary.Query().IsEmpty() || StoredAsLargeInt(diary.CurrentRow().DeleteFlag) == 2)
        throw Platform::TSqlError(SQLITE_NOTFOUND,
                                  QStringLiteral("The diary entry %1 no longer exists").arg(diaryID));
    THTMLDocumentStorage::SaveDocument(Center().GetDMSQLiteAttachment(cloudAccount), diaryID, htfDiary, imageFiles,
                                       remarkText, [&](const QString& text) { diary.SaveDiaryEdit(diaryID, text); });
}
