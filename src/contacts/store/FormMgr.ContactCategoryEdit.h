#pragma once
// TFormMgrContactCategoryEdit: the edit buffer of one contact category (a
// ContactCategory row of one account). A caller fills it (a new category,
// a stored one, or the current row of a category model), changes its
// fields between EditCache and PostCache and saves it: the row is written
// to the account's task database through TSQLiteContactCategory and the
// shared category model is told through the data centre.
//
// - A save writes the whole row under its key (updated, or inserted when
//   no row has it) and stamps UpdateDT now and ClientModify true, in the
//   database and in the buffer. A parent that is blank or an account root
//   key is the top level: stored NULL (root key) or as the empty text.
// - The save state (efsNew for a category the buffer started) does not
//   change when the buffer is saved; the models read it.
// - The static operations act on the database of the account given (or of
//   buffer 1's account) and announce as each says; errors propagate before
//   anything is announced.
//
// Main thread only; needs the data centre.
#include "contacts/store/DragContactCategoryList.h"
#include "contacts/store/SQLite.ContactCategory.h"
#include "core/DataMgr.Announcement.h"
#include "core/DataMgr.Base.h"
#include "core/DataMgr.DataDefine.h"

#include <QString>
#include <QStringList>

class TDataMgrCenter;
class TDMSQLite;

class TFormMgrContactCategoryEdit : public TDataMgrBase {
public:
    TFormMgrContactCategoryEdit();

    TEditFormState EditFormState() const { return FEditFormState; }

    // The current row of a category model (a TDataMgrContactCategory;
    // anything else raises std::bad_cast) in the given state.
    void GetContactCategoryEdit(const TDataMgrBase* value, TEditFormState editFormState);
    // The stored row (any DeleteFlag), efsEdit; a blank parent reads as the
    // account's root key. False, the buffer empty, when no row has the key.
    bool GetContactCategoryEdit(bool cloudAccount, const QString& contactCategoryID);
    // A new category (efsNew): new key, empty name, created now.
    void NewContactCategoryEdit(bool cloudAccount, const QString& parentID, int orderIndex);

    // Writes the row and announces it (ownerDataMgr, the announcer, is not
    // told).
    void SaveContactCategoryEdit(const TDataMgrBase* ownerDataMgr);
    // The columns the operation sets, whatever they held (a name typed
    // again as it was): written as the user's even where unchanged.
    void SetWriteColumns(const QStringList& columns) { FWriteColumns = columns; }

    // The row into edit mode / posted; nothing reaches the database.
    void EditCache();
    void PostCache();

    // The row as the table class writes it.
    TContactCategoryRow Data() const;
    QString ContactCategoryID() const { return FContactCategoryID->AsString(); }
    bool CloudAccount() const { return FCloudAccount->AsBoolean(); }

    // ---- category operations
    // Moves the category and its sub-tree to the recycle bin (their keys
    // appended to the list, the category first) and announces the deletion.
    static void DeleteContactCategoryEdit(bool cloudAccount, const QString& contactCategoryID,
                                          const TDataMgrBase* ownerDataMgr, QStringList& deleteContactCategoryIDs);
    // Brings the category back with its ancestors in the recycle bin and
    // announces the restored rows as one model (no announcer). Answers
    // their keys. With later, the announcement goes there
    // (core/DataMgr.Announcement.h); so for the purge.
    static QStringList RestoreContactCategoryEdit(bool cloudAccount, const QString& contactCategoryID,
                                                  TAnnouncement* later = nullptr);
    // Marks the category and its sub-tree removed (2) and announces them as
    // deleted (to every model but the announcer), so that a live row caught
    // in the sub-tree leaves the models too. Answers their keys.
    static QStringList PhysicsDeleteContactCategoryEdit(bool cloudAccount, const QString& contactCategoryID,
                                                        const TDataMgrBase* ownerDataMgr = nullptr,
                                                        TAnnouncement* later = nullptr);
    // Swaps the stored order indexes of the two buffers' categories in the
    // database of buffer 1's account, then in the buffers, and announces
    // the pair. False, nothing written or announced, unless both rows exist.
    static bool ExchageOrderIndex(TFormMgrContactCategoryEdit& edit1, TFormMgrContactCategoryEdit& edit2,
                                  const TDataMgrBase* ownerDataMgr);
    // Shifts the siblings under parentID from orderIndex on by count (see
    // TSQLiteContactCategory::IncOrderIndex). No announcement.
    static void IncOrderIndex(bool cloudAccount, const QString& parentID, TDragContactCategoryList& effectList,
                              int count, int orderIndex);

    // The data centre (raises std::logic_error when there is none) and
    // the account's task database.
    static TDataMgrCenter& Center();
    static TDMSQLite& TaskDatabase(bool cloudAccount);

    TMemField *FContactCategoryID = nullptr, *FSubject = nullptr, *FParentID = nullptr, *FOrderIndex = nullptr,
              *FDeleteFlag = nullptr, *FCreateDT = nullptr, *FUpdateDT = nullptr, *FClientModify = nullptr,
              *FCloudAccount = nullptr;

protected:
    void CreateFields() override;

private:
    TEditFormState FEditFormState = efsNew;
    QStringList FWriteColumns;
};
