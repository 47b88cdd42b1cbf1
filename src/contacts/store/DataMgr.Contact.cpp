/*
 * Keeps an in-memory list of contacts from either account, writes rows edited in place back to the
 * database and follows changes made elsewhere. A load stores its selects in FLastSelects, and
 * these later decide whether a changed contact enters, stays in or leaves the list. A user's post
 * runs through the BeforePost hook into SaveChangedColumns, which writes the changed tables and
 * then notifies the other lists. Notifications arrive through the Sync methods, which apply them
 * at once or queue them while a row is being edited. Rows the list fills itself are posted inside
 * a TDetachScope, so they are not written back.
 */
#include "contacts/store/DataMgr.Contact.h"

#include "contacts/store/FormMgr.ContactEdit.h"
#include "core/DataMgr.Center.h"
#include "core/SQLite.Base.h"
#include "core/TextTools.h"

#include <QCoreApplication>

#include <stdexcept>

namespace {

// Null equals only null here, so clearing a column counts as a change even where the other value
// is an empty text or 0.
bool SameValue(const QVariant& a, const QVariant& b)
{
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    if (aNull || bNull)
        return aNull == bNull;
    return a == b;
}

// The order is the one DetailAddress expects: five parts from country to street address, then the
// zip code at index 5.
constexpr TContactField HomeParts[6] = {cfHomeCountry, cfHomeProvince, cfHomeCity,
                                        cfHomeCounty,  cfHomeAddress,  cfHomeZipCode};
constexpr TContactField CompanyParts[6] = {cfCompanyCountry, cfCompanyProvince, cfCompanyCity,
                                           cfCompanyCounty,  cfCompanyAddress,  cfCompanyZipCode};

} // namespace

// ---------------------------------------------------------------- set-up

TDataMgrContact::TDataMgrContact()
{
    // A contact is identified by account and ID together, since one list can hold rows of both
    // accounts (FindContact loads both). GetHashKey must build its text in this same field order.
    FMemData->SetKeyFields({QStringLiteral("CloudAccount"), QStringLiteral("ContactID")});
    FMemData->AddHook(TMemDataEvent::BeforePost, [this](TMemData&) {
        // Only a row posted from outside is saved. Before the first LoadSelects, or inside a
        // TDetachScope, a post changes memory alone; without this test each row copied from the
        // database would be written straight back.
        if (FLoaded && !Detached())
            DoBeforePost();
    });
}

// Callbacks still waiting in the event loop hold a copy of FAlive and check it before they touch
// this object.
TDataMgrContact::~TDataMgrContact()
{
    *FAlive = false;
}

std::unique_ptr<TDataMgrBase> TDataMgrContact::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrContact>();
}

// Field order is the column order of the table: each detail address directly follows its zip code
// and CloudAccount comes last. A column that CarriesField refuses leaves a null entry in FFields,
// so loops over the fields must ask CarriesField first.
void TDataMgrContact::CreateFields()
{
    for (int f = 0; f < cfCount; ++f) {
        const auto field = static_cast<TContactField>(f);
        const TContactColumn& column = ContactField(field);
        FFields[size_t(f)] =
            CarriesField(field) ? CreateField(column.Name, TFormMgrContactEdit::FieldTypeOf(column)) : nullptr;
        if (field == cfHomeZipCode)
            FHomeDetailAddress = CreateField(QStringLiteral("HomeDetailAddress"), ftWideMemo);
        else if (field == cfCompanyZipCode)
            FCompanyDetailAddress = CreateField(QStringLiteral("CompanyDetailAddress"), ftWideMemo);
    }
    FCloudAccount = CreateField(QStringLiteral("CloudAccount"), ftBoolean);
}

bool TDataMgrContact::CarriesField(TContactField) const
{
    return true;
}

// Marks the list's own changes to its rows. The depth is a counter, so scopes may nest, and the
// list counts as detached until the outermost one ends.
TDataMgrContact::TDetachScope::TDetachScope(TDataMgrContact& owner) : FOwner(owner)
{
    ++FOwner.FDetachDepth;
    FOwner.FMemData->DisableControls();
}

TDataMgrContact::TDetachScope::~TDetachScope()
{
    // Controls are enabled while the depth still counts, so whatever this sets off in the table
    // still finds the list detached.
    FOwner.FMemData->EnableControls();
    --FOwner.FDetachDepth;
}

// ---------------------------------------------------------------- loads

void TDataMgrContact::LoadSelects(std::vector<std::pair<bool, TContactSelect>> selects)
{
    // The selects are taken by value because Reload passes FLastSelects itself. They are stored
    // before reading, so a Reload after a failed load tries the same selects again.
    FLastSelects = std::move(selects);
    FLoaded = true;
    FScoped = true;
    // Changes still waiting were meant for the old rows; the rows read below already come from the
    // current database.
    FDeferred.clear();
    TDetachScope detach(*this);
    CreateMemData(false);
    try {
        for (const auto& [cloudAccount, select] : FLastSelects)
            AppendSelect(cloudAccount, select);
    } catch (...) {
        // Half a list would pass for the whole one.
        try {
            FMemData->EmptyTable();
        } catch (...) {
        }
        // The inner catch swallows a failure of the clean-up, so the caller receives the error
        // that stopped the load.
        throw;
    }
}

int TDataMgrContact::AppendSelect(bool cloudAccount, const TContactSelect& select)
{
    // The row count before the load marks where the new rows begin, so a second select does not
    // compute the addresses of the first one's rows again.
    const int before = FMemData->RecordCount();
    TSQLiteContact contact(ContactDataCenter().GetDMSQLite(cloudAccount));
    const int loaded = contact.LoadInto(select, *FMemData);
    if (loaded > 0)
        ComputeLoadedDetailAddresses(before);
    return loaded;
}

// Works on the slots directly, without moving the current row or going through Edit and Post for
// each row. With 200 rows present before and 50 loaded, indexes 200 to 249 are filled. It relies
// on loaded rows following the existing ones in CollectSlots.
void TDataMgrContact::ComputeLoadedDetailAddresses(int before)
{
    std::vector<int> rowSlots;
    FMemData->CollectSlots(rowSlots);
    std::array<QString, 6> parts;
    for (size_t i = size_t(before); i < rowSlots.size(); ++i) {
        const int slot = rowSlots[i];
        for (size_t p = 0; p < 6; ++p)
            parts[p] = FMemData->SlotText(slot, Field(HomeParts[p])->Index());
        FMemData->SetLoadedText(slot, FHomeDetailAddress->Index(), DetailAddress(parts));
        for (size_t p = 0; p < 6; ++p)
            parts[p] = FMemData->SlotText(slot, Field(CompanyParts[p])->Index());
        FMemData->SetLoadedText(slot, FCompanyDetailAddress->Index(), DetailAddress(parts));
    }
}

void TDataMgrContact::LoadContact(bool cloudAccount)
{
    LoadSelects({{cloudAccount, TSQLiteContact::SelectLive()}});
}

void TDataMgrContact::LoadContact(bool cloudAccount, const QStringList& contactIDs)
{
    // No IDs gives an empty list that still counts as loaded and scoped: with no select to match,
    // ListsNow refuses each contact reported later.
    if (contactIDs.isEmpty()) {
        LoadSelects({});
        return;
    }
    LoadSelects({{cloudAccount, TSQLiteContact::SelectByContactIDs(contactIDs)}});
}

void TDataMgrContact::LoadContact(bool cloudAccount, const QString& contactCategoryID)
{
    LoadSelects({{cloudAccount, TSQLiteContact::SelectByContactCategory(contactCategoryID)}});
}

void TDataMgrContact::LoadContactByTag(bool cloudAccount, const QString& tag)
{
    LoadSelects({{cloudAccount, TSQLiteContact::SelectByTag(tag)}});
}

void TDataMgrContact::LoadContactByCompany(bool cloudAccount, const QString& company)
{
    LoadSelects({{cloudAccount, TSQLiteContact::SelectByCompany(company)}});
}

void TDataMgrContact::LoadContactByJobTitle(bool cloudAccount, const QString& jobTitle)
{
    LoadSelects({{cloudAccount, TSQLiteContact::SelectByJobTitle(jobTitle)}});
}

void TDataMgrContact::LoadContactByStar(bool cloudAccount, TStarType starType)
{
    LoadSelects({{cloudAccount, TSQLiteContact::SelectByStar(starType)}});
}

void TDataMgrContact::LoadContactByAddress(bool cloudAccount, const QString& province, const QString& city)
{
    LoadSelects({{cloudAccount, TSQLiteContact::SelectByAddress(province, city)}});
}

void TDataMgrContact::LoadContactByConnectList(bool cloudAccount, TContactConnectListNodeType nodeType)
{
    LoadSelects({{cloudAccount, TSQLiteContact::SelectByConnectList(nodeType)}});
}

// Searches both accounts, the cloud account's hits first; the key keeps equal IDs of the two
// accounts apart.
void TDataMgrContact::FindContact(const QString& text)
{
    LoadSelects({{true, TSQLiteContact::SelectFindContact(text)}, {false, TSQLiteContact::SelectFindContact(text)}});
}

// Repeats the last load with its selects. A list that was never loaded, for example one filled
// only by Clone, is left as it is.
void TDataMgrContact::Reload()
{
    if (FLoaded)
        LoadSelects(FLastSelects);
}

// ---------------------------------------------------------------- rows

QString TDataMgrContact::GetHashKey(bool cloudAccount, const QString& contactID)
{
    // Contact "A" of the cloud account gives "1-A", the local one "0-A".
    return (cloudAccount ? QStringLiteral("1-") : QStringLiteral("0-")) + contactID;
}

// Moves the current row to the contact when it is found; ExistsContact answers the same question
// without moving it.
bool TDataMgrContact::LocateContact(bool cloudAccount, const QString& contactID)
{
    if (!FMemData->Active())
        return false;
    return FMemData->LocateKey(GetHashKey(cloudAccount, contactID));
}

bool TDataMgrContact::ExistsContact(bool cloudAccount, const QString& contactID) const
{
    if (!FMemData->Active())
        return false;
    return FMemData->SlotOfKey(GetHashKey(cloudAccount, contactID)) != TMemData::NoSlot;
}

bool TDataMgrContact::GetContactEdit(bool cloudAccount, const QString& contactID,
                                     std::unique_ptr<TFormMgrContactEdit>& contactEdit)
{
    if (!LocateContact(cloudAccount, contactID))
        return false;
    // The caller's pointer is replaced only after the edit has been filled, so it keeps its old
    // content when the contact is not found or the fill throws.
    auto edit = std::make_unique<TFormMgrContactEdit>();
    edit->GetContactEdit(this, efsEdit);
    contactEdit = std::move(edit);
    return true;
}

// Fills the current row, which must already be in insert or edit state. One time value serves both
// stamps, so a new contact starts with equal creation and update times.
void TDataMgrContact::AssignedInitialValue(bool cloudAccount)
{
    const QDateTime now = SecondsToDateTime(TSQLiteBase::GetNowSeconds());
    Field(cfContactID)->SetAsString(GetGUIDKey());
    Field(cfStar)->SetAsInteger(3);
    Field(cfBirthday)->Clear();
    Field(cfBirthdayLunar)->SetAsBoolean(false);
    Field(cfBirthdayRemind)->SetAsBoolean(false);
    Field(cfRememberDate)->Clear();
    Field(cfDeleteFlag)->SetAsInteger(0);
    Field(cfCreateDT)->SetAsDateTime(now);
    Field(cfUpdateDT)->SetAsDateTime(now);
    Field(cfClientModify)->SetAsBoolean(true);
    FCloudAccount->SetAsBoolean(cloudAccount);
}

// Copies the named contacts from the source's rows, not from the database; IDs the source does not
// hold are skipped. The copies are posted detached, so nothing is written, and both lists return
// to the rows they stood on.
void TDataMgrContact::Clone(TDataMgrContact& source, bool cloudAccount, const QStringList& contactIDs)
{
    if (!FMemData->Active())
        CreateMemData(false);
    // Rows of the caller's choosing: no load stands for them any more.
    FScoped = false;
    const TBookmark here = FMemData->GetBookmark();
    const TBookmark there = source.FMemData->GetBookmark();
    {
        TDetachScope detach(*this);
        TMemDataUpdateGuard sourceUpdate(*source.FMemData);
        // Views hear of the copied rows once, not once per row.
        TMemDataUpdateGuard update(*FMemData);
        for (const QString& contactID : contactIDs) {
            if (!source.LocateContact(cloudAccount, contactID))
                continue;
            FMemData->Append();
            FillRowFrom(*source.FMemData);
            FMemData->Post();
        }
        // Positions are restored while the updates are still held back, so views of either list do
        // not follow the copying from row to row.
        if (!there.IsEmpty())
            source.FMemData->GotoBookmark(there);
        if (!here.IsEmpty())
            FMemData->GotoBookmark(here);
    }
}

// ---------------------------------------------------------------- fills

QString TDataMgrContact::DetailAddress(const std::array<QString, 6>& parts)
{
    // Blank parts are left out together with their space. Province "Ohio", address "5 Elm St" and
    // zip "44101" give "Ohio 5 Elm St 44101"; without the zip code the text keeps its trailing
    // space.
    QString text;
    for (size_t i = 0; i < 5; ++i)
        if (!IsBlankStr(parts[i]))
            text += parts[i] + QLatin1Char(' ');
    if (!IsBlankStr(parts[5]))
        text += parts[5];
    return text;
}

// The counterpart of ComputeLoadedDetailAddresses for the current row, which must be in edit or
// insert state.
void TDataMgrContact::ComputeDetailAddresses()
{
    std::array<QString, 6> parts;
    for (size_t p = 0; p < 6; ++p)
        parts[p] = Field(HomeParts[p])->AsString();
    FHomeDetailAddress->SetAsString(DetailAddress(parts));
    for (size_t p = 0; p < 6; ++p)
        parts[p] = Field(CompanyParts[p])->AsString();
    FCompanyDetailAddress->SetAsString(DetailAddress(parts));
}

// Copies the source's current row into this list's current row, matching columns by name, so the
// two tables may carry different columns. A column the source lacks keeps its value.
void TDataMgrContact::FillRowFrom(const TMemData& source)
{
    for (int f = 0; f < cfCount; ++f) {
        const auto field = static_cast<TContactField>(f);
        if (!CarriesField(field))
            continue;
        TMemField* target = Field(field);
        const TMemField* from = source.FindField(target->FieldName());
        if (!from)
            continue;
        // The ID is part of the row's key, so it is taken over only by a row that has none yet,
        // such as one just appended.
        if (field == cfContactID) {
            if (IsBlankStr(target->AsString()))
                target->SetValue(from->Value());
            continue;
        }
        if (target->DataType() == ftDateTime)
            CopyDateField(target, from);
        else
            target->SetValue(from->Value());
    }
    if (const TMemField* account = source.FindField(QStringLiteral("CloudAccount")))
        FCloudAccount->SetAsBoolean(account->AsBoolean());
    // The detail addresses are derived, so they are computed from the parts just copied and not
    // taken from the source.
    ComputeDetailAddresses();
}

// ---------------------------------------------------------------- in-place save

void TDataMgrContact::DoBeforePost()
{
    SaveChangedColumns();
}

// Runs before the row is posted. It lays the row's changed columns over the contact as stored now,
// writes that, and refills the row from the result. Columns the user did not touch thus keep their
// stored values, even if these changed after this list was loaded.
void TDataMgrContact::SaveChangedColumns()
{
    const bool inserting = FMemData->State() == dsInsert;
    const bool cloudAccount = FCloudAccount->AsBoolean();
    QString contactID = Field(cfContactID)->AsString();
    // True when the row came without an ID and one is made here; the catch below must then take it
    // back.
    const bool keyGiven = IsBlankStr(contactID);
    if (keyGiven) {
        contactID = GetGUIDKey();
        Field(cfContactID)->SetAsString(contactID);
    }
    TDMSQLite& db = *ContactDataCenter().GetDMSQLite(cloudAccount);
    TFormMgrContactEdit edit;
    try {
        // The stored contact is read inside the transaction that also writes it, so the merge and
        // the write belong together.
        TDMSQLiteTransaction transaction(db);
        TSQLiteContact contact(&db);
        contact.LoadByContactID(contactID);
        TContactEditData data;
        if (contact.Query().IsEmpty()) {
            // The contact is not in the database yet: these are the values it needs even when the
            // row leaves them empty.
            data.SetText(cfContactID, contactID);
            data.SetInteger(cfDeleteFlag, 0);
            data.SetFlag(cfBirthdayLunar, false);
            data.SetFlag(cfBirthdayRemind, false);
        } else {
            data = contact.CurrentEditData();
        }
        data.EditFormState = efsEdit;
        data.CloudAccount = cloudAccount;
        // Only the tables holding a changed column are written, with the
        // contact's head row (ContactMain), whose stamp is the contact's
        // last change: the rows of the others keep their stamps and do not
        // count as changed for the upload. A role edited in the task-contact
        // list changes no contact column and writes nothing here.
        unsigned tables = inserting || contact.Query().IsEmpty() ? AllContactTables : 0;
        for (int f = 0; f < cfCount; ++f) {
            const auto field = static_cast<TContactField>(f);
            if (field == cfContactID || !CarriesField(field))
                continue;
            const TMemField* column = Field(field);
            const QVariant value = column->Value();
            // An edited row is compared with the values it had before the edit, an inserted one
            // with null, so each column filled in on a new row counts as changed.
            if (!SameValue(value, inserting ? QVariant() : column->OldValue())) {
                data.SetValue(field, value);
                tables |= ContactTableBit(ContactField(field).Table);
            }
        }
        if (tables == 0) {
            // Nothing to write; the row still shows the contact as stored.
            transaction.Commit();
            edit.SetEditData(data);
            FillRowFrom(*edit.MemData());
            return;
        }
        // A change to a column of one other table therefore writes two tables: that one and
        // ContactMain.
        tables |= ContactTableBit(ctMain);
        edit.SetEditData(data);
        edit.WriteContact(db, nullptr, tables);
        transaction.Commit();
    } catch (...) {
        // The failed row goes back to having no ID, so a second post makes a new one.
        if (keyGiven)
            Field(cfContactID)->Clear();
        throw;
    }
    // The row now shows what was written, including values that WriteContact may have set.
    FillRowFrom(*edit.MemData());
    if (!FSyncUpdate)
        return;
    // The change is already committed here, so an exception from another list is logged and does
    // not make the finished save look failed.
    try {
        ContactDataCenter().NotifySyncUpdateContact(this, &edit);
    } catch (const std::exception& e) {
        TDataMgrCenter::WriteLog(QStringLiteral("Contact list, a change was written but not every list heard of it: ") +
                                 QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------- reactions

bool TDataMgrContact::Busy() const
{
    // While a hook runs or a row is being edited or inserted, moving the current row or posting
    // another one would disturb that work.
    return FMemData->InHook() || FMemData->State() != dsBrowse;
}

// Keeps the reaction and asks the event loop to flush once control returns to it. Without an
// application object it waits for the next FlushDeferred.
void TDataMgrContact::Defer(std::function<void()> reaction)
{
    FDeferred.push_back(std::move(reaction));
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [this, alive = FAlive] {
                // The copied FAlive outlives the list, so this test works even after the list has
                // been destroyed; only then may this be used.
                if (!*alive)
                    return;
                try {
                    FlushDeferred();
                } catch (const std::exception& e) {
                    TDataMgrCenter::WriteLog(QStringLiteral("Contact list, a delayed change failed: ") +
                                             QString::fromUtf8(e.what()));
                }
            },
            Qt::QueuedConnection);
    }
}

void TDataMgrContact::FlushDeferred()
{
    // If a row is still being edited when the queued call arrives, the reactions stay in FDeferred
    // for a later flush.
    if (FDeferred.empty() || !FMemData->Active() || Busy())
        return;
    std::vector<std::function<void()>> pending;
    // The queue is emptied before the reactions run, so one that defers again or flushes again
    // does not run the same reactions twice.
    pending.swap(FDeferred);
    for (auto& reaction : pending)
        reaction();
}

void TDataMgrContact::SyncUpdateContact(TDataMgrBase* contactEdit)
{
    auto* edit = dynamic_cast<TFormMgrContactEdit*>(contactEdit);
    if (!edit || !edit->HasRecord() || !FMemData->Active())
        return;
    // A contact marked as deleted is not taken in here; rows are removed through
    // SyncDeleteContact.
    if (edit->Field(cfDeleteFlag)->AsInteger() != 0)
        return;
    if (Busy()) {
        // The sender's edit may change or be gone by the time the reaction runs, so its data is
        // copied. The pointer is shared because std::function needs a copyable callable.
        auto copy = std::make_shared<TFormMgrContactEdit>();
        copy->SetEditData(edit->EditData());
        Defer([this, copy] { ApplyUpdate(*copy); });
        return;
    }
    // Older waiting changes go first; otherwise one of them could later overwrite this newer
    // state.
    FlushDeferred();
    ApplyUpdate(*edit);
}

// Asks the database whether one of the last load's selects for this account returns the contact
// now. A contact present in several selects needs only one match.
bool TDataMgrContact::ListsNow(bool cloudAccount, const QString& contactID) const
{
    for (const auto& [account, select] : FLastSelects) {
        if (account == cloudAccount &&
            TSQLiteContact(ContactDataCenter().GetDMSQLite(cloudAccount)).Lists(select, contactID))
            return true;
    }
    return false;
}

void TDataMgrContact::ApplyUpdate(const TFormMgrContactEdit& edit)
{
    // A deferred reaction may run after the table was closed, so this is checked again although
    // SyncUpdateContact checked it.
    if (!FMemData->Active())
        return;
    const bool cloudAccount = edit.FCloudAccount->AsBoolean();
    const QString contactID = edit.Field(cfContactID)->AsString();
    const bool held = ExistsContact(cloudAccount, contactID);
    // A loaded list follows its selects: in a list loaded by a tag, a contact that loses the tag
    // is removed and one that gains it is appended. A list filled by Clone has no selects to ask,
    // so it updates the rows it holds and appends a contact only if it is new and
    // AppendsNewContacts agrees.
    if (FScoped) {
        if (!ListsNow(cloudAccount, contactID)) {
            if (held)
                ApplyDelete(cloudAccount, contactID);
            return;
        }
    } else if (!held && (edit.EditFormState() == efsEdit || !AppendsNewContacts())) {
        return;
    }
    TDetachScope detach(*this);
    const TBookmark here = FMemData->GetBookmark();
    if (held) {
        LocateContact(cloudAccount, contactID);
        FMemData->Edit();
    } else {
        FMemData->Append();
    }
    try {
        FillRowFrom(*edit.MemData());
        FMemData->Post();
    } catch (...) {
        // Without Cancel the table would stay in edit or insert state, Busy would remain true and
        // later changes would only be queued.
        FMemData->Cancel();
        throw;
    }
    if (!here.IsEmpty())
        FMemData->GotoBookmark(here);
}

void TDataMgrContact::SyncDeleteContact(bool cloudAccount, const QString& contactID)
{
    if (!FMemData->Active())
        return;
    if (Busy()) {
        Defer([this, cloudAccount, contactID] { ApplyDelete(cloudAccount, contactID); });
        return;
    }
    FlushDeferred();
    ApplyDelete(cloudAccount, contactID);
}

void TDataMgrContact::ApplyDelete(bool cloudAccount, const QString& contactID)
{
    if (!FMemData->Active())
        return;
    TDetachScope detach(*this);
    const TBookmark here = FMemData->GetBookmark();
    if (!LocateContact(cloudAccount, contactID))
        return;
    // When the deleted row was the current one, its bookmark leads nowhere any more, so the
    // position Delete leaves is kept.
    const bool wasCurrent = FMemData->GetBookmark() == here;
    FMemData->Delete();
    if (!wasCurrent && !here.IsEmpty())
        FMemData->GotoBookmark(here);
}

// For several contacts changed in the database at once: only their IDs are passed and the rows are
// read again when the change is applied. Deferring therefore needs no copy of the data.
void TDataMgrContact::SyncUpdateContacts(bool cloudAccount, const QStringList& contactIDs)
{
    if (!FMemData->Active() || contactIDs.isEmpty())
        return;
    if (Busy()) {
        Defer([this, cloudAccount, contactIDs] { ApplyUpdates(cloudAccount, contactIDs); });
        return;
    }
    FlushDeferred();
    ApplyUpdates(cloudAccount, contactIDs);
}

void TDataMgrContact::ApplyUpdates(bool cloudAccount, const QStringList& contactIDs)
{
    if (!FMemData->Active())
        return;
    // The contacts as a fresh load of this list would give them now: its
    // own selects asked of these contacts alone.
    TDataMgrContact stored;
    stored.CreateMemData(false);
    TMemData& rows = *stored.MemData();
    TSQLiteContact contact(ContactDataCenter().GetDMSQLite(cloudAccount));
    if (FScoped) {
        for (const auto& [account, select] : FLastSelects)
            if (account == cloudAccount)
                contact.LoadInto(select, contactIDs, rows);
    } else {
        // Without selects of its own the list reads the named contacts as live contacts, which
        // serves only to refresh rows it already holds.
        contact.LoadInto(TSQLiteContact::SelectLive(), contactIDs, rows);
    }
    TDetachScope detach(*this);
    const TBookmark here = FMemData->GetBookmark();
    bool hereGone = false;
    for (const QString& contactID : contactIDs) {
        const QString key = GetHashKey(cloudAccount, contactID);
        const bool held = ExistsContact(cloudAccount, contactID);
        // The contact was not returned: a scoped list drops its row, a list filled by Clone keeps
        // it.
        if (!rows.LocateKey(key)) {
            if (held && FScoped) {
                LocateContact(cloudAccount, contactID);
                // Remembers over the whole loop whether the row the user stood on was deleted, so
                // that its bookmark is not used at the end.
                hereGone = hereGone || FMemData->GetBookmark() == here;
                FMemData->Delete();
            }
            continue;
        }
        if (held) {
            LocateContact(cloudAccount, contactID);
            FMemData->Edit();
        } else if (FScoped) {
            FMemData->Append();
        } else {
            continue;
        }
        try {
            FillRowFrom(rows);
            FMemData->Post();
        } catch (...) {
            FMemData->Cancel();
            throw;
        }
    }
    if (!here.IsEmpty() && !hereGone)
        FMemData->GotoBookmark(here);
}

// ---------------------------------------------------------------- names

void TDataMgrContactNameExists::LoadBookmark(const TDataMgrContact& dataMgrContact)
{
    // Built anew from all rows by reading the slots, so the list's current row does not move. An
    // inactive table leaves the index empty.
    FNameHashBookmark.clear();
    const TMemData& data = *dataMgrContact.MemData();
    if (!data.Active())
        return;
    const int name = dataMgrContact.Field(cfFullName)->Index();
    std::vector<int> rowSlots;
    data.CollectSlots(rowSlots);
    for (int slot : rowSlots)
        AddBookmark(data.SlotText(slot, name), data.SlotBookmark(slot));
}

void TDataMgrContactNameExists::AddBookmark(const QString& fullName, const TBookmark& bookmark)
{
    // The first row with a name wins and later ones do not replace it. Names are compared exactly,
    // so "Ann Lee" and "ann lee" are two entries.
    if (IsBlankStr(fullName) || bookmark.IsEmpty() || FNameHashBookmark.contains(fullName))
        return;
    FNameHashBookmark.insert(fullName, bookmark);
}

// Adds the list's current row, for example after an append, without building the whole index
// again.
void TDataMgrContactNameExists::AddBookmark(const TDataMgrContact& dataMgrContact)
{
    const TMemData& data = *dataMgrContact.MemData();
    if (data.CurrentSlot() == TMemData::NoSlot)
        return;
    AddBookmark(dataMgrContact.Field(cfFullName)->AsString(), data.GetBookmark());
}

TBookmark TDataMgrContactNameExists::GetBookmark(const QString& fullName) const
{
    // A name that is not in the index gives a default-constructed bookmark.
    return FNameHashBookmark.value(fullName);
}
