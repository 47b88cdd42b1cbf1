/*
 * Holds a task's contacts as an editable in-memory list and stores the links on request. Loading
 * either replaces the rows or appends missing contacts, with a fresh link key for each appended
 * row. SaveTaskContact reads the links back from the rows, stores them, takes over changed keys
 * and then passes the gained and lost contacts to the registered contact-task models. Posting a
 * row is a separate path: the base class writes the contact and the after-post hook reports it
 * through OnChange.
 */
#include "contacts/store/DataMgr.TaskContact.h"

#include "contacts/store/DataMgr.ContactTask.h"
#include "contacts/store/FormMgr.ContactEdit.h"
#include "core/DataMgr.Center.h"

#include <algorithm>
#include <stdexcept>

TDataMgrTaskContact::TDataMgrTaskContact()
{
    // DoBeforePost raises FRowWritten as its last step, so a post whose contact write threw
    // reports nothing. The flag is lowered before OnChange runs, so one write gives one call.
    FMemData->AddHook(TMemDataEvent::AfterPost, [this](TMemData& data) {
        if (!FRowWritten)
            return;
        FRowWritten = false;
        if (OnChange)
            OnChange(data);
    });
}

bool TDataMgrTaskContact::CarriesField(TContactField field) const
{
    return ContactField(field).Table != ctMK66;
}

void TDataMgrTaskContact::CreateFields()
{
    TDataMgrContact::CreateFields();
    FTaskContactID = CreateField(QStringLiteral("TaskContactID"), ftWideMemo);
    FTaskID = CreateField(QStringLiteral("TaskID"), ftWideMemo);
    FRoleSubject = CreateField(QStringLiteral("RoleSubject"), ftWideMemo);
}

void TDataMgrTaskContact::LoadTaskContact(bool cloudAccount, const QString& taskID)
{
    MarkLoaded();
    TDetachScope detach(*this);
    CreateMemData(false);
    try {
        // Index 0 makes the address computation start at the first row, as the table was just
        // created anew.
        if (TSQLiteTaskContactLink(ContactDataCenter().GetDMSQLite(cloudAccount)).LoadInto(taskID, *FMemData) > 0)
            ComputeLoadedDetailAddresses(0);
    } catch (...) {
        // A failed load must not leave half a list behind. An error while emptying is swallowed so
        // that the rethrow below carries the error that stopped the load.
        try {
            FMemData->EmptyTable();
        } catch (...) {
        }
        throw;
    }
}

void TDataMgrTaskContact::LoadTaskContact(bool cloudAccount, const QString& taskID, QStringList& contactIDs)
{
    if (!FMemData->Active())
        CreateMemData(false);
    // Runs from the end because removeAt shifts the later entries down; going forward would skip
    // the entry after each removal.
    for (qsizetype i = contactIDs.size() - 1; i >= 0; --i)
        if (ExistsContact(cloudAccount, contactIDs.at(i)))
            contactIDs.removeAt(i);
    if (contactIDs.isEmpty())
        return;
    MarkLoaded();
    TDetachScope detach(*this);
    // Marks where the new rows begin. With 3 rows held and 2 loaded, before is 3 and the loop
    // below fills positions 3 and 4, leaving the older rows' link keys and roles alone.
    const int before = FMemData->RecordCount();
    TSQLiteContact contact(ContactDataCenter().GetDMSQLite(cloudAccount));
    if (contact.LoadInto(TSQLiteContact::SelectByContactIDs(contactIDs), *FMemData) <= 0)
        return;
    ComputeLoadedDetailAddresses(before);
    std::vector<int> rowSlots;
    FMemData->CollectSlots(rowSlots);
    for (size_t i = size_t(before); i < rowSlots.size(); ++i) {
        FMemData->SetLoadedText(rowSlots[i], FTaskContactID->Index(), GetGUIDKey());
        FMemData->SetLoadedText(rowSlots[i], FTaskID->Index(), taskID);
        FMemData->SetLoadedText(rowSlots[i], FRoleSubject->Index(), QString(QLatin1String("")));
    }
}

void TDataMgrTaskContact::GetContactIDs(QStringList& contactIDs) const
{
    if (!FMemData->Active())
        return;
    std::vector<int> rowSlots;
    FMemData->CollectSlots(rowSlots);
    const int key = Field(cfContactID)->Index();
    for (int slot : rowSlots)
        contactIDs << FMemData->SlotText(slot, key);
}

void TDataMgrTaskContact::GetTaskContact(TDynTaskContact& taskContacts) const
{
    taskContacts.clear();
    if (!FMemData->Active())
        return;
    std::vector<int> rowSlots;
    FMemData->CollectSlots(rowSlots);
    taskContacts.reserve(rowSlots.size());
    for (int slot : rowSlots)
        taskContacts.push_back({FMemData->SlotText(slot, FTaskContactID->Index()),
                                FMemData->SlotText(slot, Field(cfContactID)->Index()),
                                FMemData->SlotText(slot, FRoleSubject->Index())});
}

void TDataMgrTaskContact::SaveTaskContact(bool cloudAccount, const QString& taskID)
{
    TDynTaskContact links;
    GetTaskContact(links);
    TDataMgrCenter& center = ContactDataCenter();
    const TTaskContactChange change =
        TSQLiteTaskContact(center.GetDMSQLite(cloudAccount)).SaveTaskContact(taskID, links);
    // A row that took a stored link row carries that row's key from now on.
    if (!change.Rekeyed.isEmpty()) {
        // Rekeyed is looked up by the key the row has now and gives the key in the database.
        // Without this step the next save would send a link key the database does not hold.
        std::vector<int> rowSlots;
        FMemData->CollectSlots(rowSlots);
        const int key = FTaskContactID->Index();
        for (int slot : rowSlots) {
            const auto stored = change.Rekeyed.constFind(FMemData->SlotText(slot, key));
            if (stored != change.Rekeyed.cend())
                FMemData->SetLoadedText(slot, key, stored.value());
        }
    }
    // Contacts on either side of the change matter: one that gained the task may need a row, one
    // that lost it may have to drop it.
    const QSet<QString> changed = change.Gained + change.Lost;
    if (changed.isEmpty())
        return;
    // Every registered model is told, also when one fails; a model
    // released meanwhile is not.
    std::exception_ptr firstError;
    for (TDataMgrBase* model : center.ContactTaskList()) {
        // The list is fetched again for each model because telling one may release another. The
        // pointer is compared before the cast, so a released model is not touched.
        const std::vector<TDataMgrBase*> now = center.ContactTaskList();
        if (std::find(now.begin(), now.end(), model) == now.end())
            continue;
        auto* contactTask = dynamic_cast<TDataMgrContactTask*>(model);
        if (!contactTask)
            continue;
        try {
            contactTask->SyncTaskContacts(cloudAccount, taskID, changed);
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

void TDataMgrTaskContact::DeleteTaskContact(bool cloudAccount, const QStringList& contactIDs)
{
    if (!FMemData->Active())
        return;
    TDetachScope detach(*this);
    // Repeats until the contact is no longer found, so several rows of the same contact go too.
    for (const QString& contactID : contactIDs)
        while (LocateContact(cloudAccount, contactID))
            FMemData->Delete();
}

void TDataMgrTaskContact::DoBeforePost()
{
    // Lowered first so that a throw in the base class cannot leave the flag of an earlier post
    // standing.
    FRowWritten = false;
    TDataMgrContact::DoBeforePost();
    FRowWritten = true;
}
