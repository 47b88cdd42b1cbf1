/*
 * Holds one knowledge document as an in-memory row and moves it to the database. Starting a
 * document fills and posts the row; later changes go through edit mode and back, and a save then
 * copies the cells into a TSQLiteKnowledgeRow for PostSQLite. The row's own CloudAccount cell
 * picks the database, so the buffer must hold a record before it is written. Announcing is a
 * separate step that hands the buffer itself to the data centre.
 */
#include "knowledge/FormMgr.KnowledgeEdit.h"

#include "core/DataMgr.Center.h"
#include "knowledge/SQLite.Knowledge.h"

#include <stdexcept>

namespace {

TDataMgrCenter& Center()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("Knowledge edit buffers need the data centre");
    return *center;
}

} // namespace

TFormMgrKnowledgeEdit::TFormMgrKnowledgeEdit()
{
    // In a constructor this call runs this class's own CreateFields, which the base constructor
    // could not reach.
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
    // Not a column of the Knowledge table: it tells WriteKnowledgeEdit which account's database
    // takes the row.
    FCloudAccount = CreateField(QStringLiteral("CloudAccount"), ftBoolean);
}

TDMSQLite& TFormMgrKnowledgeEdit::KnowledgeDatabase(bool cloudAccount)
{
    return *Center().GetDMSQLiteKnowledge(cloudAccount);
}

void TFormMgrKnowledgeEdit::NewKnowledgeEdit(bool cloudAccount, const QString& parentID, int orderIndex)
{
    // One clock reading, so CreateDT and UpdateDT of a new document are equal.
    const QDateTime now = SecondsToDateTime(TSQLiteBase::GetNowSeconds());
    CreateMemData(false);
    FEditFormState = efsNew;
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
}

void TFormMgrKnowledgeEdit::EditCache()
{
    // A row already being edited or inserted is left alone, so its unposted changes are kept and
    // the call may be repeated.
    if (FMemData->State() == dsBrowse)
        FMemData->Edit();
}

void TFormMgrKnowledgeEdit::PostCache()
{
    if (FMemData->State() == dsEdit || FMemData->State() == dsInsert)
        FMemData->Post();
}

void TFormMgrKnowledgeEdit::WriteKnowledgeEdit()
{
    // A row still being inserted may have no slot yet and is accepted; PostCache below posts it.
    if (!FMemData->Active() || (FMemData->CurrentSlot() == TMemData::NoSlot && FMemData->State() != dsInsert))
        throw std::logic_error("The knowledge edit buffer holds no record to save");
    // Fetched before the row changes: without a data centre this throws and the stamps stay as
    // they were.
    TDMSQLite& db = KnowledgeDatabase(FCloudAccount->AsBoolean());
    EditCache();
    FUpdateDT->SetAsDateTime(SecondsToDateTime(TSQLiteBase::GetNowSeconds()));
    FClientModify->SetAsBoolean(true);
    PostCache();

    // UpdateDT and ClientModify are not copied, because PostSQLite sets both in the row itself.
    TSQLiteKnowledgeRow row;
    row.KnowledgeID = FKnowledgeID->AsString();
    row.Subject = FSubject->AsString();
    row.RemarkText = FRemarkText->AsString();
    row.ParentID = FParentID->AsString();
    row.OrderIndex = qlonglong(FOrderIndex->AsInteger());
    row.ImageIndex = qlonglong(FImageIndex->AsInteger());
    row.DocType = qlonglong(FDocType->AsInteger());
    row.Encrypte = qlonglong(FEncrypte->AsBoolean() ? 1 : 0);
    row.DeleteFlag = qlonglong(FDeleteFlag->AsInteger());
    row.CreateDT = DateTimeToStoredSeconds(FCreateDT->AsDateTime());
    TSQLiteKnowledge(&db).PostSQLite(row);
}

void TFormMgrKnowledgeEdit::AnnounceKnowledgeEdit(const TDataMgrBase* ownerDataMgr)
{
    Center().NotifySyncUpdateKnowledge(ownerDataMgr, this);
}

void TFormMgrKnowledgeEdit::SaveKnowledgeEdit(const TDataMgrBase* ownerDataMgr)
{
    WriteKnowledgeEdit();
    AnnounceKnowledgeEdit(ownerDataMgr);
}
