#pragma once
// TFormMgrContactEdit: the edit buffer of one contact: a one-row in-memory
// table with the 150 fields of the joined view (ContactDefine.h; texts
// without size limit, dates where NULL is the only empty date) and
// CloudAccount, its save state, the category a new contact was made under
// and the photo.
//
// Saving
// - SaveContactEdit writes the eight tables, a newly chosen photo and,
//   when the caller passes them, the contact's category links in one
//   transaction of the account's task database, and announces after the
//   commit (unless told not to). A save that fails changes nothing: not
//   the database, no model, and not the buffer (its stamps go back, edits
//   not yet saved stay, the photo choice stays pending).
// - Delete, restore, removal and the category links are single units
//   too, announced after they are written.
//
// Photo
// - The stored photo is extracted once (LoadContactImage) into a new
//   folder under "Template/", under the file-name part of its stored name
//   when THTMLDocumentCodec::IsSafeImageName accepts it, else "photo"; a
//   blank stored name means no photo (and no folder).
// - SetContactImage takes a regular file only (anything else is ignored,
//   the previous choice kept). A save stores the choice when it differs
//   from the extracted file's path, compared exactly (file names differ by
//   letter case here); afterwards it is the stored photo.
//
// Main thread only; needs the data centre connected.
#include "contacts/store/ContactDefine.h"
#include "contacts/store/ContactEditData.h"
#include "core/DataMgr.Announcement.h"
#include "core/DataMgr.Base.h"
#include "core/DataMgr.DataDefine.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class TDMSQLite;
class TDataMgrCenter;
class TSQLiteContact;

// The data centre the contact models write through; raises
// std::logic_error when there is none.
TDataMgrCenter& ContactDataCenter();

class TFormMgrContactEdit : public TDataMgrBase {
public:
    TFormMgrContactEdit();
    ~TFormMgrContactEdit() override;

    TEditFormState EditFormState() const { return FEditFormState; }
    bool HasRecord() const;
    QString NewContactCategoryID() const { return FNewContactCategoryID; }
    void SetNewContactCategoryID(const QString& value) { FNewContactCategoryID = value; }
    // After the first successful write of a new contact: the buffer counts
    // as stored from then on, so the next save updates the row instead of
    // inserting it again.
    void MarkStored();

    // ---- filling (replaces whatever the buffer held)
    // A new contact: new key, Star 3, no birthday or remembered date, the
    // flags off, DeleteFlag 0, created and updated now, ClientModify, the
    // account; every other column empty.
    void NewContactEdit(bool cloudAccount, const QString& newContactCategoryID);
    // From the current row of a contact list (TDataMgrContact or a
    // descendant; std::invalid_argument for any other model or without a
    // current row). Columns the list does not carry come from the stored
    // contact, never blanks.
    void GetContactEdit(const TDataMgrBase* value, TEditFormState editFormState);
    // From the database, whatever its DeleteFlag (state efsEdit); false
    // and the buffer unchanged when no contact has the key.
    bool GetContactEdit(bool cloudAccount, const QString& contactID);
    // From a whole contact.
    void SetEditData(const TContactEditData& data);
    // The record as the table classes write it.
    TContactEditData EditData() const;

    void EditCache();
    void PostCache();
    // The user set the field in a window (a value chosen or typed, whatever
    // the field held, the very value it held among them): the next save
    // records it as set by the user (FieldChanges::Record), not only where
    // its value changed.
    void MarkSet(TContactField field);

    // ---- writes
    void SaveContactEdit(const TDataMgrBase* ownerDataMgr, bool syncUpdate);
    // The same, the contact's live category links made those of the list
    // in the same transaction.
    void SaveContactEdit(const TDataMgrBase* ownerDataMgr, bool syncUpdate, const QStringList& contactCategoryIDs);
    // Makes the contact's live category links those of the list (account
    // roots not linked); nothing announced. Returns the keys skipped.
    static QStringList SaveContactCategoryLink(bool cloudAccount, const QString& contactID,
                                               const QStringList& contactCategoryIDs);
    static QStringList SaveContactCategoryLink(bool cloudAccount, const QString& contactID,
                                               const QString& contactCategoryID);
    // Sends the buffer's contact to the recycle bin and announces it; the
    // buffer's own row is not changed.
    void DeleteContactEdit(const TDataMgrBase* ownerDataMgr);
    // The same for many contacts of an account by key, without a buffer:
    // every row is written in one transaction (step runs before each; an
    // error leaves them all as they were and announces nothing), then each
    // is announced.
    static void DeleteContactEdits(bool cloudAccount, const QStringList& contactIDs, const TDataMgrBase* ownerDataMgr,
                                   const std::function<void()>& step = {});
    // Reads the contact, sets DeleteFlag 0 (restore) or 2 (removed by the
    // user), saves and announces it as an update. Raises when no contact
    // has the key (nothing written). With later, the announcement (of this
    // buffer) goes there (core/DataMgr.Announcement.h).
    void RestoreContactEdit(bool cloudAccount, const QString& contactID, TAnnouncement* later = nullptr);
    void PhysicsDeleteContactEdit(bool cloudAccount, const QString& contactID, TAnnouncement* later = nullptr);
    // The same writes for one of many contacts (the recycle bin's batches),
    // without a buffer and without an announcement: the stored contact with
    // DeleteFlag 0 or 2, all eight rows saved in one transaction (UpdateDT
    // now, ClientModify 1). Raises as they do when no contact has the key.
    // The caller announces the contacts together (AnnounceContacts) once
    // their writes are committed.
    static void WriteDeleteFlag(bool cloudAccount, const QString& contactID, int deleteFlag);
    // The same through a table object of the account's task database that
    // the caller keeps over many contacts (its statements prepared once).
    static void WriteDeleteFlag(TSQLiteContact& contact, const QString& contactID, int deleteFlag);
    // Tells the contact list and the birthday model of contacts written
    // without a buffer, in one announcement (NotifySyncUpdateContacts);
    // ownerDataMgr is not told.
    static void AnnounceContacts(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QStringList& contactIDs);

    // ---- photo
    void LoadContactImage();
    void SetContactImage(const QString& fileName);
    // Stores a pending choice in a transaction of its own (SaveContactEdit
    // stores it inside its own).
    void SaveContactImage();
    // The chosen file when there is one, else the extracted photo; empty
    // when the contact has none.
    QString GetContactImageFile();
    QString ImageFileName() { return GetContactImageFile(); }

    // ---- for the models
    // Writes the record (stamped), the pending photo and the category links
    // when given, inside the caller's transaction on db; nothing announced,
    // the buffer's stamps stay changed (the caller restores them on
    // failure). Only the rows of `tables` are written; the buffer's stamps
    // (those of ContactMain) change only when ContactMain is one of them.
    void WriteContact(TDMSQLite& db, const QStringList* contactCategoryIDs, unsigned tables = AllContactTables);
    // What a failed save puts back.
    struct TSavedState {
        TContactEditData Data;
        TDataSetState State = dsInactive;
        QString ImageFileName;
        QString NewImageFileName;
    };
    TSavedState SaveState() const;
    void RestoreState(const TSavedState& state);
    // Marks the photo choice stored, after a commit.
    void PhotoStored();

    TMemField* Field(TContactField field) const { return FFields[size_t(field)]; }
    TMemField* FCloudAccount = nullptr;

    // The in-memory type of a contact column (texts without size limit).
    static TFieldType FieldTypeOf(const TContactColumn& column);

protected:
    void CreateFields() override;

private:
    void StartRecord(TEditFormState editFormState);
    bool CloudAccount() const;
    QString ContactID() const;
    void Save(const TDataMgrBase* ownerDataMgr, bool syncUpdate, const QStringList* contactCategoryIDs,
              TAnnouncement* later = nullptr);
    void SetDeleteFlag(bool cloudAccount, const QString& contactID, int deleteFlag, TAnnouncement* later);
    bool PhotoPending() const;

    std::array<TMemField*, cfCount> FFields{};
    TEditFormState FEditFormState = efsNew;
    QString FNewContactCategoryID;
    QString FImageFileName;
    QString FNewImageFileName;
    bool FLoadImageFile = false;
    // The fields MarkSet named since the last save.
    QList<TContactField> FSet;
};
