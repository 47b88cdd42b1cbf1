/*
 * Buffers one contact, whose columns come from several tables, as a single row and saves it with
 * its photo and category links. The fill methods go through StartRecord, which resets the photo
 * and marking state. Save takes a snapshot, lets WriteContact write everything in one transaction
 * and, on an exception, puts the buffer back as it was; announcements follow the commit. The photo
 * is fetched separately on first demand and written to a file. WriteDeleteFlag and
 * DeleteContactEdits work on stored contacts without filling the buffer.
 */
#include "contacts/store/FormMgr.ContactEdit.h"

#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/SQLite.Contact.h"
#include "contacts/store/SQLite.ContactCategoryLink.h"
#include "contacts/store/SQLite.ContactImage.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/FieldChanges.h"
#include "core/SQLite.Base.h"
#include "core/TextTools.h"
#include "documents/HTMLDocument.Codec.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

// Picks the database by account; callers must not mix contacts of both accounts on one reference.
TDMSQLite& ContactDatabase(bool cloudAccount)
{
    return *ContactDataCenter().GetDMSQLite(cloudAccount);
}

QDateTime NowDateTime()
{
    return SecondsToDateTime(TSQLiteBase::GetNowSeconds());
}

// The buffer's column order: the tables in this order.
constexpr TContactTable BufferTables[] = {ctMain,      ctPhone,   ctInternet, ctCompany,
                                          ctAuxiliary, ctAddress, ctUser,     ctMK66};

} // namespace

TDataMgrCenter& ContactDataCenter()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("The contact models need the data centre");
    return *center;
}

// Maps a column's kind to the field type of the buffer. The sync kind covers two types, told apart
// by name: ClientModify is a flag, the other sync columns are times. The last return serves a kind
// outside the listed ones.
TFieldType TFormMgrContactEdit::FieldTypeOf(const TContactColumn& column)
{
    switch (column.Kind) {
    case cckKey:
    case cckText:
        return ftWideMemo;
    case cckInteger:
        return ftInteger;
    case cckFlag:
        return ftBoolean;
    case cckSeconds:
        return ftDateTime;
    case cckSync:
        return column.Name == QLatin1String("ClientModify") ? ftBoolean : ftDateTime;
    }
    return ftWideMemo;
}

TFormMgrContactEdit::TFormMgrContactEdit() = default;

TFormMgrContactEdit::~TFormMgrContactEdit() = default;

void TFormMgrContactEdit::CreateFields()
{
    // The outer loop fixes the order of the tables, the inner one keeps the field order within a
    // table. A table left out of BufferTables would leave its entries in FFields null, and the
    // fill methods would then fail on them.
    for (TContactTable table : BufferTables)
        for (int f = 0; f < cfCount; ++f) {
            const TContactColumn& column = ContactField(static_cast<TContactField>(f));
            if (column.Table == table)
                FFields[size_t(f)] = CreateField(column.Name, FieldTypeOf(column));
        }
    FCloudAccount = CreateField(QStringLiteral("CloudAccount"), ftBoolean);
}

bool TFormMgrContactEdit::HasRecord() const
{
    // The active test comes first, so the rows are counted only once the dataset is open.
    return FMemData->Active() && FMemData->RecordCount() > 0;
}

bool TFormMgrContactEdit::CloudAccount() const
{
    // The constructor creates no fields, so the pointer can still be null; the account then reads
    // as false, and ContactID likewise as an empty text.
    return FCloudAccount && FCloudAccount->AsBoolean();
}

QString TFormMgrContactEdit::ContactID() const
{
    return FFields[cfContactID] ? FFields[cfContactID]->AsString() : QString();
}

// Leaves the new row in insert state: the caller must fill it and post it. Photo names, the loaded
// mark and the marked fields are cleared so that nothing of the previous contact is saved under
// the next one.
void TFormMgrContactEdit::StartRecord(TEditFormState editFormState)
{
    CreateMemData(false);
    FEditFormState = editFormState;
    FImageFileName.clear();
    FNewImageFileName.clear();
    FLoadImageFile = false;
    FSet.clear();
    FMemData->Append();
}

void TFormMgrContactEdit::NewContactEdit(bool cloudAccount, const QString& newContactCategoryID)
{
    StartRecord(efsNew);
    // One reading of the clock gives the new contact equal creation and update times.
    const QDateTime now = NowDateTime();
    Field(cfContactID)->SetAsString(GetGUIDKey());
    Field(cfStar)->SetAsInteger(3);
    Field(cfBirthdayLunar)->SetAsBoolean(false);
    Field(cfBirthdayRemind)->SetAsBoolean(false);
    Field(cfDeleteFlag)->SetAsInteger(0);
    Field(cfCreateDT)->SetAsDateTime(now);
    Field(cfUpdateDT)->SetAsDateTime(now);
    Field(cfClientModify)->SetAsBoolean(true);
    FCloudAccount->SetAsBoolean(cloudAccount);
    FNewContactCategoryID = newContactCategoryID;
    FMemData->Post();
}

void TFormMgrContactEdit::GetContactEdit(const TDataMgrBase* value, TEditFormState editFormState)
{
    // The pointer form of the cast yields null for a null argument as well as for another model
    // type, so one test covers both.
    const auto* list = dynamic_cast<const TDataMgrContact*>(value);
    if (!list)
        throw std::invalid_argument("A contact buffer is filled from a contact list only");
    const TMemData& source = *list->MemData();
    if (!source.Active() || source.CurrentSlot() == TMemData::NoSlot)
        throw std::invalid_argument("The contact list has no current row");
    const bool cloudAccount = list->FCloudAccount->AsBoolean();
    const QString contactID = list->Field(cfContactID)->AsString();
    // Columns the list does not carry come from the stored contact.
    std::optional<TContactEditData> stored;
    // Looks for the first column the list lacks and loads the stored contact once, which serves
    // the other missing columns too. A list that carries every column needs no query.
    for (int f = 0; f < cfCount; ++f) {
        if (list->CarriesField(static_cast<TContactField>(f)))
            continue;
        TSQLiteContact contact(&ContactDatabase(cloudAccount));
        contact.LoadByContactID(contactID);
        if (!contact.Query().IsEmpty())
            stored = contact.CurrentEditData();
        break;
    }
    // Comes after the checks and the database read, so an exception from those leaves the buffer
    // unchanged.
    StartRecord(editFormState);
    for (int f = 0; f < cfCount; ++f) {
        const auto field = static_cast<TContactField>(f);
        if (!list->CarriesField(field)) {
            // Without a stored contact the column keeps what the freshly appended row has.
            if (stored)
                Field(field)->SetValue(stored->Value(field));
            continue;
        }
        const TMemField* from = list->Field(field);
        if (FieldTypeOf(ContactField(field)) == ftDateTime)
            CopyDateField(Field(field), from);
        else
            Field(field)->SetValue(from->Value());
    }
    FCloudAccount->SetAsBoolean(cloudAccount);
    FMemData->Post();
}

bool TFormMgrContactEdit::GetContactEdit(bool cloudAccount, const QString& contactID)
{
    TSQLiteContact contact(&ContactDatabase(cloudAccount));
    contact.LoadByContactID(contactID);
    // Returns before SetEditData, so an unknown key leaves the buffer with its former contact.
    if (contact.Query().IsEmpty())
        return false;
    TContactEditData data = contact.CurrentEditData();
    data.CloudAccount = cloudAccount;
    data.EditFormState = efsEdit;
    SetEditData(data);
    return true;
}

void TFormMgrContactEdit::SetEditData(const TContactEditData& data)
{
    StartRecord(data.EditFormState);
    // Values are matched by field number, so Values and the TContactField order must stay in step.
    for (int f = 0; f < cfCount; ++f)
        Field(static_cast<TContactField>(f))->SetValue(data.Values[size_t(f)]);
    FCloudAccount->SetAsBoolean(data.CloudAccount);
    FMemData->Post();
}

TContactEditData TFormMgrContactEdit::EditData() const
{
    TContactEditData data;
    data.EditFormState = FEditFormState;
    data.CloudAccount = CloudAccount();
    for (int f = 0; f < cfCount; ++f) {
        const TMemField* field = FFields[size_t(f)];
        // A field that was not created gives an empty value, so this also works before the first
        // fill.
        data.Values[size_t(f)] = field ? field->Value() : QVariant();
    }
    return data;
}

void TFormMgrContactEdit::EditCache()
{
    FMemData->Edit();
}

void TFormMgrContactEdit::PostCache()
{
    FMemData->Post();
}

// ---------------------------------------------------------------- saving

TFormMgrContactEdit::TSavedState TFormMgrContactEdit::SaveState() const
{
    // The marked fields are not part of the snapshot: WriteContact only reads them and Save clears
    // them after the commit, so a failed save still has them for the next try.
    TSavedState state;
    state.Data = EditData();
    state.State = FMemData->State();
    state.ImageFileName = FImageFileName;
    state.NewImageFileName = FNewImageFileName;
    return state;
}

void TFormMgrContactEdit::RestoreState(const TSavedState& state)
{
    // A failure can come before or after WriteContact's post. Cancelling drops a pending edit;
    // writing the snapshot's values back below also undoes stamps that were already posted.
    if (FMemData->State() == dsEdit || FMemData->State() == dsInsert)
        FMemData->Cancel();
    if (HasRecord()) {
        FMemData->First();
        FMemData->Edit();
        for (int f = 0; f < cfCount; ++f)
            Field(static_cast<TContactField>(f))->SetValue(state.Data.Values[size_t(f)]);
        FCloudAccount->SetAsBoolean(state.Data.CloudAccount);
        // Edits the caller had not posted stay pending, as they were.
        if (state.State == dsBrowse)
            FMemData->Post();
    }
    FImageFileName = state.ImageFileName;
    FNewImageFileName = state.NewImageFileName;
}

bool TFormMgrContactEdit::PhotoPending() const
{
    // Choosing the file that is already the current photo counts as no change. With both names
    // "a.png" nothing is pending; with "b.png" as the new one the photo is written.
    return !IsBlankStr(FNewImageFileName) && FNewImageFileName != FImageFileName;
}

void TFormMgrContactEdit::PhotoStored()
{
    // Making both names equal ends the pending state, so a further save does not write the same
    // photo again.
    if (PhotoPending())
        FImageFileName = FNewImageFileName;
}

void TFormMgrContactEdit::MarkSet(TContactField field)
{
    // Keeps one entry per field, so WriteContact records a field once however often it was marked.
    if (!FSet.contains(field))
        FSet << field;
}

// Opens no transaction itself; Save wraps it in one so that contact, change records, photo and
// links are stored together. The tables argument is a bit mask that limits which contact tables
// are written. The buffer must hold a contact, or std::logic_error is raised.
void TFormMgrContactEdit::WriteContact(TDMSQLite& db, const QStringList* contactCategoryIDs, unsigned tables)
{
    if (!HasRecord())
        throw std::logic_error("The contact buffer holds no contact");
    // A row already in edit or insert state is taken as it is, so changes the caller has not
    // posted are saved too.
    if (FMemData->State() == dsBrowse)
        FMemData->Edit();
    // The stamps are set only when the main table is among those written; a write limited to other
    // tables leaves them as they are.
    if (tables & ContactTableBit(ctMain)) {
        Field(cfUpdateDT)->SetAsDateTime(NowDateTime());
        Field(cfClientModify)->SetAsBoolean(true);
    }
    // Posted before EditData reads the row, so that the data written and the buffer agree.
    FMemData->Post();
    const TContactEditData data = EditData();
    TSQLiteContact(&db).SaveContactEdit(data, tables);
    // Marked columns are recorded as changed even where their value is the same as before. Those
    // of a table outside the mask are skipped, since nothing of that table was written.
    for (const TContactField field : FSet) {
        const TContactColumn& column = ContactField(field);
        if (tables & ContactTableBit(column.Table))
            FieldChanges::RecordKeyed(db.SQLiteConnection(), ContactTableName(column.Table), QStringLiteral("ContactID"),
                                      data.ContactID(), {column.Name});
    }
    // Does not depend on the mask: a pending photo is written with whatever tables were asked for.
    if (PhotoPending())
        TSQLiteContactImage(&db).SaveContactEdit(data.ContactID(), FNewImageFileName);
    // A null pointer leaves the category links alone. An empty list is different: it is passed on
    // as the contact's new set of links.
    if (contactCategoryIDs)
        TSQLiteContactCategoryLink(&db).Save(data.ContactID(), *contactCategoryIDs);
}

void TFormMgrContactEdit::Save(const TDataMgrBase* ownerDataMgr, bool syncUpdate,
                               const QStringList* contactCategoryIDs, TAnnouncement* later)
{
    TDMSQLite& db = ContactDatabase(CloudAccount());
    // Must be taken before WriteContact, which changes the stamps and posts the row.
    const TSavedState saved = SaveState();
    try {
        TDMSQLiteTransaction transaction(db);
        WriteContact(db, contactCategoryIDs);
        transaction.Commit();
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    // Reached only after the commit. Clearing the marks or accepting the photo earlier would lose
    // them if the save failed.
    FSet.clear();
    PhotoStored();
    // The announcement refers to this buffer and does not copy it. When it is deferred through
    // later, the buffer and ownerDataMgr must live until it runs, and the models then read what
    // the buffer holds at that time.
    if (syncUpdate)
        Announce(later, [this, ownerDataMgr] { ContactDataCenter().NotifySyncUpdateContact(ownerDataMgr, this); });
}

void TFormMgrContactEdit::SaveContactEdit(const TDataMgrBase* ownerDataMgr, bool syncUpdate)
{
    Save(ownerDataMgr, syncUpdate, nullptr);
}

void TFormMgrContactEdit::SaveContactEdit(const TDataMgrBase* ownerDataMgr, bool syncUpdate,
                                          const QStringList& contactCategoryIDs)
{
    // Passes the address of the list even when it is empty, which is how Save tells this call from
    // the one without links.
    Save(ownerDataMgr, syncUpdate, &contactCategoryIDs);
}

QStringList TFormMgrContactEdit::SaveContactCategoryLink(bool cloudAccount, const QString& contactID,
                                                         const QStringList& contactCategoryIDs)
{
    return TSQLiteContactCategoryLink(&ContactDatabase(cloudAccount)).Save(contactID, contactCategoryIDs);
}

QStringList TFormMgrContactEdit::SaveContactCategoryLink(bool cloudAccount, const QString& contactID,
                                                         const QString& contactCategoryID)
{
    return SaveContactCategoryLink(cloudAccount, contactID, QStringList{contactCategoryID});
}

void TFormMgrContactEdit::DeleteContactEdit(const TDataMgrBase* ownerDataMgr)
{
    if (!HasRecord())
        return;
    // Account and key are copied before the delete and the announcement, so a listener that
    // changes this buffer cannot alter what is announced.
    const bool cloudAccount = CloudAccount();
    const QString contactID = ContactID();
    TSQLiteContact(&ContactDatabase(cloudAccount)).DeleteContact(contactID);
    ContactDataCenter().NotifySyncDeleteContact(ownerDataMgr, cloudAccount, contactID);
}

void TFormMgrContactEdit::DeleteContactEdits(bool cloudAccount, const QStringList& contactIDs,
                                             const TDataMgrBase* ownerDataMgr, const std::function<void()>& step)
{
    if (contactIDs.isEmpty())
        return;
    // The deletions share one transaction and are announced in a second loop after it has ended.
    // An exception from a delete or from step leaves before the commit and before any model is
    // told.
    TDMSQLite& database = ContactDatabase(cloudAccount);
    {
        TDMSQLiteTransaction transaction(database);
        TSQLiteContact contact(&database);
        for (const QString& contactID : contactIDs) {
            // Called before each delete, inside the open transaction, so it should be quick; it
            // may be empty.
            if (step)
                step();
            contact.DeleteContact(contactID);
        }
        transaction.Commit();
    }
    for (const QString& contactID : contactIDs)
        ContactDataCenter().NotifySyncDeleteContact(ownerDataMgr, cloudAccount, contactID);
}

void TFormMgrContactEdit::SetDeleteFlag(bool cloudAccount, const QString& contactID, int deleteFlag,
                                        TAnnouncement* later)
{
    // Fills this buffer with the stored contact, replacing what it held. An unknown key is an
    // error, and the flag decides its wording: 0 restores, other values remove.
    if (!GetContactEdit(cloudAccount, contactID))
        throw std::invalid_argument(deleteFlag == 0 ? "No contact to restore" : "No contact to remove");
    FMemData->Edit();
    Field(cfDeleteFlag)->SetAsInteger(deleteFlag);
    FMemData->Post();
    // Has to follow GetContactEdit, because StartRecord clears the marks. It makes the save record
    // DeleteFlag even if the stored flag already had this value.
    MarkSet(cfDeleteFlag);
    Save(nullptr, true, nullptr, later);
}

void TFormMgrContactEdit::RestoreContactEdit(bool cloudAccount, const QString& contactID, TAnnouncement* later)
{
    SetDeleteFlag(cloudAccount, contactID, 0, later);
}

void TFormMgrContactEdit::PhysicsDeleteContactEdit(bool cloudAccount, const QString& contactID,
                                                   TAnnouncement* later)
{
    // Flag 2 is saved like an ordinary edit, so the contact's row is updated and not erased.
    SetDeleteFlag(cloudAccount, contactID, 2, later);
}

void TFormMgrContactEdit::WriteDeleteFlag(bool cloudAccount, const QString& contactID, int deleteFlag)
{
    TSQLiteContact contact(&ContactDatabase(cloudAccount));
    // The other overload takes an open table object, so a caller with many contacts can use one
    // for them all. Neither fills the buffer nor announces anything; AnnounceContacts can do that
    // for a whole batch.
    WriteDeleteFlag(contact, contactID, deleteFlag);
}

void TFormMgrContactEdit::WriteDeleteFlag(TSQLiteContact& contact, const QString& contactID, int deleteFlag)
{
    // Read before the transaction opens, so an unknown key raises the error with nothing begun.
    std::optional<TContactEditData> data = contact.ReadContact(contactID);
    if (!data)
        throw std::invalid_argument(deleteFlag == 0 ? "No contact to restore" : "No contact to remove");
    data->SetInteger(cfDeleteFlag, deleteFlag);
    data->SetDate(cfUpdateDT, NowDateTime());
    data->SetFlag(cfClientModify, true);
    // Covers the contact and its change record, so that the new flag is not stored without the
    // record that the user set it.
    TDMSQLiteTransaction transaction(*contact.DMSQLite());
    contact.SaveContactEdit(*data);
    // The user's, whatever the flag held.
    FieldChanges::RecordKeyed(contact.DMSQLite()->SQLiteConnection(), QStringLiteral("ContactMain"),
                              QStringLiteral("ContactID"), contactID, {QStringLiteral("DeleteFlag")});
    transaction.Commit();
}

void TFormMgrContactEdit::AnnounceContacts(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                           const QStringList& contactIDs)
{
    if (!contactIDs.isEmpty())
        ContactDataCenter().NotifySyncUpdateContacts(ownerDataMgr, cloudAccount, contactIDs);
}

// ---------------------------------------------------------------- photo

void TFormMgrContactEdit::LoadContactImage()
{
    // One attempt per filled buffer: the mark is set before the work, so an early return or an
    // error is not tried again until StartRecord resets it.
    if (FLoadImageFile || !HasRecord())
        return;
    FLoadImageFile = true;
    FImageFileName.clear();
    // A contact not saved yet has no stored photo to fetch.
    if (FEditFormState == efsNew)
        return;
    TSQLiteContactImage image(&ContactDatabase(CloudAccount()));
    if (!image.LoadContactImage(ContactID()))
        return;
    const QString stored = image.FImageFileName ? image.FImageFileName->AsString() : QString();
    if (IsBlankStr(stored))
        return;
    // The name comes from synchronised data: only a bare name that can
    // mean nothing but a file inside the new folder is used.
    QString name = GetFileNamePart(stored);
    // A rejected name does not lose the photo: its content is written under a fixed name, without
    // the original extension.
    if (!THTMLDocumentCodec::IsSafeImageName(name))
        name = QStringLiteral("photo");
    const QString path = GetTemplateFile(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("Cannot write the photo file " + path).toStdString());
    // A row with a name but no content field gives an empty file.
    const QByteArray bytes = image.FImageFileBlob ? image.FImageFileBlob->AsBytes() : QByteArray();
    // A short write, as on a full disk, is raised as an error. FImageFileName is assigned after
    // this test, so it does not point to a file whose write came up short.
    if (file.write(bytes) != bytes.size())
        throw std::runtime_error(("Cannot write the photo file " + path).toStdString());
    file.close();
    FImageFileName = path;
}

void TFormMgrContactEdit::SetContactImage(const QString& fileName)
{
    // A FIFO, a device or a folder would block or fail the save: ignored
    // like a missing file.
    const QFileInfo info(fileName);
    if (IsBlankStr(fileName) || !info.exists() || !info.isFile())
        return;
    // Keeps the path, not the content; the save hands that path to the table class. A refused name
    // returned above, so an earlier choice stays.
    FNewImageFileName = fileName;
}

void TFormMgrContactEdit::SaveContactImage()
{
    // Writes the photo alone: the contact's stamps are not changed and no model is told. With
    // nothing pending or no contact it does nothing.
    if (!PhotoPending() || !HasRecord())
        return;
    TDMSQLite& db = ContactDatabase(CloudAccount());
    TSQLiteContactImage(&db).SaveContactEdit(ContactID(), FNewImageFileName);
    PhotoStored();
}

QString TFormMgrContactEdit::GetContactImageFile()
{
    // Loads the stored photo on first use, even when a new one is chosen, so FImageFileName is
    // known; the new choice still wins in the answer.
    LoadContactImage();
    return IsBlankStr(FNewImageFileName) ? FImageFileName : FNewImageFileName;
}

void TFormMgrContactEdit::MarkStored()
{
    // Save does not change the state by itself. Until this is called a new contact stays efsNew,
    // and LoadContactImage does not look for its photo in the database.
    if (HasRecord())
        FEditFormState = efsEdit;
}
