/*
 * Buffers one category row in a memory dataset and carries it between models, database and
 * announcements. A fill method recreates the dataset and posts one row; the caller edits it, and
 * SaveContactCategoryEdit stamps it, writes it through the table class and then notifies the data
 * centre. The static operations skip the buffer, except ExchageOrderIndex, which updates two of
 * them. In all of them the database work comes before the announcement, so an exception there
 * leaves the models untold.
 */
#include "contacts/store/FormMgr.ContactCategoryEdit.h"

#include "contacts/store/DataMgr.ContactCategory.h"
#include "core/DataMgr.Center.h"
#include "core/FolderProjectData.h"

#include <memory>
#include <stdexcept>
#include <utility>
#include <typeinfo>

TFormMgrContactCategoryEdit::TFormMgrContactCategoryEdit()
{
    // A virtual call in a constructor resolves to this class's own version, so fields added by a
    // derived override would not be created here.
    CreateFields();
}

void TFormMgrContactCategoryEdit::CreateFields()
{
    FContactCategoryID = CreateSizedField(QStringLiteral("ContactCategoryID"), ftString, 36);
    FSubject = CreateField(QStringLiteral("Subject"), ftWideMemo);
    FParentID = CreateSizedField(QStringLiteral("ParentID"), ftString, 36);
    FOrderIndex = CreateField(QStringLiteral("OrderIndex"), ftInteger);
    FDeleteFlag = CreateField(QStringLiteral("DeleteFlag"), ftInteger);
    FCreateDT = CreateField(QStringLiteral("CreateDT"), ftDateTime);
    FUpdateDT = CreateField(QStringLiteral("UpdateDT"), ftDateTime);
    FClientModify = CreateField(QStringLiteral("ClientModify"), ftBoolean);
    FCloudAccount = CreateField(QStringLiteral("CloudAccount"), ftBoolean);
}

TDataMgrCenter& TFormMgrContactCategoryEdit::Center()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("Contact categories need the data centre");
    return *center;
}

TDMSQLite& TFormMgrContactCategoryEdit::TaskDatabase(bool cloudAccount)
{
    return *Center().GetDMSQLite(cloudAccount);
}

void TFormMgrContactCategoryEdit::GetContactCategoryEdit(const TDataMgrBase* value, TEditFormState editFormState)
{
    // Null raises the same exception as a model of the wrong type; without the test the cast below
    // would dereference a null pointer.
    if (!value)
        throw std::bad_cast();
    const auto& model = dynamic_cast<const TDataMgrContactCategory&>(*value);
    const TMemData& source = *model.MemData();
    // Tested before CreateMemData, so a refused call leaves the earlier contents of the buffer in
    // place.
    if (source.CurrentRow() < 0)
        throw std::logic_error("The category model has no current row to edit");
    CreateMemData(false);
    FEditFormState = editFormState;
    FMemData->Append();
    FMemData->AssignRowFrom(source, source.CurrentRow());
    CopyDateField(FCreateDT, FCreateDT);
    CopyDateField(FUpdateDT, FUpdateDT);
    FMemData->Post();
}

bool TFormMgrContactCategoryEdit::GetContactCategoryEdit(bool cloudAccount, const QString& contactCategoryID)
{
    TSQLiteContactCategory table(&TaskDatabase(cloudAccount));
    table.LoadContactCategory(contactCategoryID);
    // Recreated before the query is tested, so that a missing key leaves an empty buffer and not
    // the previous category. The save then refuses it, as RecordCount is 0.
    CreateMemData(false);
    FEditFormState = efsEdit;
    TSQLiteQuery& query = table.Query();
    query.First();
    if (query.Eof())
        return false;
    FMemData->Append();
    FContactCategoryID->SetAsString(table.FContactCategoryID->AsString());
    FSubject->SetAsString(table.FSubject->AsString());
    const QString parent = table.FParentID->AsString();
    // Top-level rows may be stored with a blank parent, while this buffer names the account's root
    // key, so that callers find one form of parent.
    FParentID->SetAsString(IsBlankStr(parent) ? AccountRootID(cloudAccount) : parent);
    FOrderIndex->SetAsInteger(table.FOrderIndex->AsInteger());
    FDeleteFlag->SetAsInteger(table.FDeleteFlag->AsInteger());
    SecondsToDateField(FCreateDT, table.FCreateDT);
    SecondsToDateField(FUpdateDT, table.FUpdateDT);
    FClientModify->SetAsBoolean(table.FClientModify->AsInteger() != 0);
    FCloudAccount->SetAsBoolean(cloudAccount);
    FMemData->Post();
    return true;
}

void TFormMgrContactCategoryEdit::NewContactCategoryEdit(bool cloudAccount, const QString& parentID, int orderIndex)
{
    // Taken once so that the creation and update times of the new row are identical.
    const QDateTime now = SecondsToDateTime(TSQLiteBase::GetNowSeconds());
    CreateMemData(false);
    FEditFormState = efsNew;
    FMemData->Append();
    FContactCategoryID->SetAsString(GetGUIDKey());
    FSubject->SetAsString(QString(QLatin1String("")));
    FParentID->SetAsString(parentID);
    FOrderIndex->SetAsInteger(orderIndex);
    FDeleteFlag->SetAsInteger(0);
    FCreateDT->SetAsDateTime(now);
    FUpdateDT->SetAsDateTime(now);
    FClientModify->SetAsBoolean(true);
    FCloudAccount->SetAsBoolean(cloudAccount);
    FMemData->Post();
}

void TFormMgrContactCategoryEdit::EditCache()
{
    // A row already being edited or inserted is left alone, so a repeated call keeps the pending
    // changes. PostCache likewise does nothing in browse state.
    if (FMemData->State() == dsBrowse)
        FMemData->Edit();
}

void TFormMgrContactCategoryEdit::PostCache()
{
    if (FMemData->State() == dsEdit || FMemData->State() == dsInsert)
        FMemData->Post();
}

TContactCategoryRow TFormMgrContactCategoryEdit::Data() const
{
    TContactCategoryRow data;
    data.EditFormState = FEditFormState;
    data.ContactCategoryID = FContactCategoryID->AsString();
    data.Subject = FSubject->AsString();
    data.ParentID = FParentID->AsString();
    data.OrderIndex = FOrderIndex->AsInteger();
    data.DeleteFlag = FDeleteFlag->AsInteger();
    // A null creation time becomes an invalid QDateTime, so the reader can tell it from a real
    // date.
    data.CreateDT = FCreateDT->IsNull() ? QDateTime() : FCreateDT->AsDateTime();
    return data;
}

void TFormMgrContactCategoryEdit::SaveContactCategoryEdit(const TDataMgrBase* ownerDataMgr)
{
    if (FMemData->RecordCount() == 0)
        throw std::logic_error("An empty category buffer cannot be saved");
    // The stamps need edit state, and the caller may or may not have posted its changes. The post
    // then completes the row before Data() reads it and before the models are handed this buffer.
    EditCache();
    FUpdateDT->SetAsDateTime(SecondsToDateTime(TSQLiteBase::GetNowSeconds()));
    FClientModify->SetAsBoolean(true);
    FMemData->Post();
    TSQLiteContactCategory(&TaskDatabase(CloudAccount())).SaveContactCategoryEdit(Data(), FWriteColumns);
    Center().NotifySyncUpdateContactCategory(ownerDataMgr, this);
}

void TFormMgrContactCategoryEdit::DeleteContactCategoryEdit(bool cloudAccount, const QString& contactCategoryID,
                                                            const TDataMgrBase* ownerDataMgr,
                                                            QStringList& deleteContactCategoryIDs)
{
    // Has to run before the announcement, which carries the keys the table class adds to the list.
    TSQLiteContactCategory(&TaskDatabase(cloudAccount))
        .DeleteContactCategory(contactCategoryID, deleteContactCategoryIDs);
    Center().NotifySyncDeleteContactCategory(ownerDataMgr, cloudAccount, contactCategoryID,
                                                     deleteContactCategoryIDs);
}

QStringList TFormMgrContactCategoryEdit::RestoreContactCategoryEdit(bool cloudAccount,
                                                                    const QString& contactCategoryID,
                                                                    TAnnouncement* later)
{
    TSQLiteContactCategory table(&TaskDatabase(cloudAccount));
    const QStringList restored = table.RestoreContactCategory(contactCategoryID);
    // An empty answer means no row was brought back, so there is nothing to load or announce.
    if (restored.isEmpty())
        return restored;
    // The rows are read again after the restore, so the model that is announced shows their stored
    // state.
    table.LoadContactCategory(restored);
    // Shared ownership keeps the model alive inside the announcement, which may run after this
    // method has returned.
    auto restoredRows = std::make_shared<TDataMgrContactCategory>();
    restoredRows->AppendSQLite(table, AccountRootID(cloudAccount), cloudAccount);
    Announce(later, [restoredRows] { Center().NotifySyncUpdateContactCategoryMgr(nullptr, restoredRows.get()); });
    return restored;
}

QStringList TFormMgrContactCategoryEdit::PhysicsDeleteContactCategoryEdit(bool cloudAccount,
                                                                          const QString& contactCategoryID,
                                                                          const TDataMgrBase* ownerDataMgr,
                                                                          TAnnouncement* later)
{
    const QStringList removed =
        TSQLiteContactCategory(&TaskDatabase(cloudAccount)).PhysicsDeleteContactCategory(contactCategoryID);
    // Keys and account are copied into the announcement, but ownerDataMgr stays a bare pointer and
    // must still be valid when a deferred announcement runs.
    if (!removed.isEmpty())
        Announce(later, [ownerDataMgr, cloudAccount, contactCategoryID, removed] {
            Center().NotifySyncDeleteContactCategory(ownerDataMgr, cloudAccount, contactCategoryID, removed);
        });
    return removed;
}

bool TFormMgrContactCategoryEdit::ExchageOrderIndex(TFormMgrContactCategoryEdit& edit1,
                                                    TFormMgrContactCategoryEdit& edit2,
                                                    const TDataMgrBase* ownerDataMgr)
{
    // One table object serves both keys, so the two categories are expected to belong to the same
    // account.
    TSQLiteContactCategory table(&TaskDatabase(edit1.CloudAccount()));
    if (!table.ExchageOrderIndex(edit1.ContactCategoryID(), edit2.ContactCategoryID()))
        return false;
    // Both values are read before either buffer changes. With 4 in the first and 7 in the second,
    // the loop gives the first 7 and the second 4; reading inside the loop would give both the
    // same number.
    const int order1 = edit1.FOrderIndex->AsInteger();
    const int order2 = edit2.FOrderIndex->AsInteger();
    const QDateTime now = SecondsToDateTime(TSQLiteBase::GetNowSeconds());
    for (auto [edit, order] : {std::pair{&edit1, order2}, std::pair{&edit2, order1}}) {
        // Edits the caller left pending in a buffer are posted together with the new order index.
        edit->EditCache();
        edit->FOrderIndex->SetAsInteger(order);
        edit->FUpdateDT->SetAsDateTime(now);
        edit->FClientModify->SetAsBoolean(true);
        edit->PostCache();
    }
    Center().NotifySyncUpdateContactCategoryOrderIndex(ownerDataMgr, &edit1, &edit2);
    return true;
}

void TFormMgrContactCategoryEdit::IncOrderIndex(bool cloudAccount, const QString& parentID,
                                                TDragContactCategoryList& effectList, int count, int orderIndex)
{
    // The argument order differs: here count comes before orderIndex, in the table class
    // orderIndex comes first. Both are int, so a mix-up would still compile.
    TSQLiteContactCategory(&TaskDatabase(cloudAccount)).IncOrderIndex(parentID, orderIndex, effectList, count);
}
