#pragma once
// TDataMgrContactCategory: the live contact categories of both accounts in
// memory, for the category trees. The data centre owns the shared instance
// (slot dmContactCategory), loaded while the program starts and kept
// current by the change fan-out; each category picker keeps a private one
// filled with one account's rows (Clone); a restore from the recycle bin
// fills a temporary one to announce the restored rows.
//
// Rows
// - The dataset's key is {"CloudAccount", "ContactCategoryID"} ("1-" + key
//   for a cloud row, "0-" + key for a local one), so look-ups need no scan.
// - ParentID holds the account's root key (CloudRootID, LocalRootID) for
//   every top-level row, whichever way it came in (loaded, created, moved or
//   applied from a buffer); the database keeps NULL or the empty text.
// - TreeParentID is where the row hangs in a tree: its ParentID when the
//   model holds that row of the same account and the row is not on a
//   ParentID cycle, else the account root. A tree built over
//   {"CloudAccount", "TreeParentID"} therefore always ends, also over the
//   cycles and missing parents that synchronised data may bring. Every
//   change keeps it current.
//
// Changes
// - The operations (NewContactCategory, SaveSubject, ...) write through a
//   TFormMgrContactCategoryEdit with this model as the announcer, then
//   change the model's own rows; an operation on a category the model does
//   not hold writes nothing. Buffers are filled from the stored row, so an
//   operation never writes back a column the model holds an older value of.
// - SetParentIDOrderIndex refuses, writing nothing, a move under the
//   category itself or a category of its sub-tree, under a category of the
//   other account and under a key that is not a live category of the
//   account. A model operation therefore never closes a ParentID cycle.
// - IncOrderIndex of a picker's model announces every shifted sibling as
//   an edited category, so that the shared model keeps the order the
//   database has.
// - From the fan-out (the Sync... operations), while the dataset is open: a
//   buffer whose DeleteFlag is not 0, or of a hidden account, is ignored; an
//   edited one (efsEdit) updates a held row and is otherwise ignored; a new
//   one is appended (held once when announced twice). Every accepted change
//   is passed on to the registered frame after the rows changed; see each
//   operation for what reaches it.
// - ModifyToken rises at the start of every operation of the model's own
//   (Load, NewContactCategory, SaveSubject, DeleteContactCategory,
//   ExchageOrderIndex, SetParentIDOrderIndex, Clone), also one that finds
//   nothing to do, and with a merge of restored rows. The other fan-out
//   reactions and IncOrderIndex leave it alone: the frame hears them.
//
// Main thread only; needs the data centre.
#include "contacts/store/DragContactCategoryList.h"
#include "core/DataMgr.Base.h"
#include "core/DataMgr.SyncReceiver.h"

#include <QString>
#include <QStringList>

#include <memory>

class TDataMgrCenter;
class TSQLiteContactCategory;

class TDataMgrContactCategory : public TDataMgrBase, public IContactCategorySyncReceiver {
public:
    TDataMgrContactCategory();

    // The factory of the data centre's slot dmContactCategory.
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);
    // The row key: "1-" + key for a cloud row, "0-" + key for a local one.
    static QString KeyOf(bool cloudAccount, const QString& contactCategoryID);
    // The parent-key fields of a tree view over the dataset.
    static QStringList TreeParentKeyFields();

    qint32 ModifyToken() const { return FModifyToken; }
    bool Loaded() const { return FMemData->Active(); }

    // The category tree frame told of the changes the model accepts from
    // the fan-out; not owned. A frame that goes away unregisters itself
    // (sets null) first.
    IContactCategorySyncReceiver* ActiveContactCategory() const { return FActiveContactCategory; }
    void SetActiveContactCategory(IContactCategorySyncReceiver* value) { FActiveContactCategory = value; }

    // ---- loads
    // The live rows of the cloud, then of the local account (a hidden
    // account left out). On an error the dataset is left open and empty.
    void Load();
    // Appends every row of the open query: a blank parent becomes
    // accountID; the account flag as given. Opens the dataset when closed.
    void AppendSQLite(TSQLiteContactCategory& sqliteContactCategory, const QString& accountID, bool cloudAccount);
    // Copies of the other model's rows of one account; a row held already
    // takes the other's values. Opens the dataset when closed.
    void Clone(const TDataMgrContactCategory& dataMgrContactCategory, bool cloudAccount);

    bool LocateContactCategory(bool cloudAccount, const QString& contactCategoryID);
    // The held row's Subject; empty when the model does not hold it.
    QString GetSubject(bool cloudAccount, const QString& contactCategoryID) const;
    // The next order index under the parent in the account's database
    // (blank or a root key: the top level).
    static int GetMaxOrderIndex(bool cloudAccount, const QString& parentID);

    // ---- operations of a tree (each raises the token first)
    // Writes a new category with an empty name and appends it; the new row
    // is the current row afterwards. Answers its key.
    QString NewContactCategory(bool cloudAccount, const QString& parentID, int orderIndex);
    // False when the model does not hold the category.
    bool SaveSubject(bool cloudAccount, const QString& contactCategoryID, const QString& subject);
    // Moves the category and its sub-tree to the recycle bin (also when the
    // model does not hold it) and drops the held rows among them; answers
    // the keys moved, the category first.
    QStringList DeleteContactCategory(bool cloudAccount, const QString& contactCategoryID);
    // A new category left without a name: it and its sub-tree go for good
    // (not to the recycle bin) and leave the model; the other models hear
    // of it as a deletion.
    void DiscardContactCategory(bool cloudAccount, const QString& contactCategoryID);
    // Swaps the order indexes of two held categories; false, nothing
    // written, when either is not held, not stored or removed for good.
    bool ExchageOrderIndex(bool cloudAccount, const QString& contactCategoryID1,
                           const QString& contactCategoryID2);
    // Moves a held category under parentID (blank or the account's root
    // key: the top level) at orderIndex. False, nothing written, when the
    // category is not held or removed for good, or the move is refused
    // (see above).
    bool SetParentIDOrderIndex(bool cloudAccount, const QString& contactCategoryID, int orderIndex,
                               const QString& parentID);
    // Opens a gap of count order indexes at orderIndex among the children
    // of parentID; effectList receives the shifted rows. No token change.
    void IncOrderIndex(bool cloudAccount, const QString& parentID, TDragContactCategoryList& effectList, int count,
                       int orderIndex);

    // ---- change fan-out
    // The frame hears an applied buffer (SyncUpdateContactCategory), the
    // merged model (SyncUpdateContactCategoryMgr), each applied buffer and
    // then the pair (SyncUpdateOrderIndex), every move and every deletion
    // (SyncUpdateMoveToAddChild, SyncDeleteContactCategory) while open.
    void SyncUpdateContactCategory(TDataMgrBase* contactCategoryEdit) override;
    void SyncUpdateContactCategoryMgr(TDataMgrBase* dataMgrContactCategory) override;
    void SyncUpdateOrderIndex(TDataMgrBase* contactCategoryEdit1, TDataMgrBase* contactCategoryEdit2) override;
    void SyncUpdateMoveToAddChild(bool cloudAccount, const QString& parentID,
                                  TDataMgrBase* contactCategoryEdit) override;
    void SyncDeleteContactCategory(bool cloudAccount, const QString& contactCategoryID,
                                   const QStringList& contactCategoryIDs) override;

    TMemField *FContactCategoryID = nullptr, *FSubject = nullptr, *FParentID = nullptr, *FOrderIndex = nullptr,
              *FDeleteFlag = nullptr, *FCreateDT = nullptr, *FUpdateDT = nullptr, *FClientModify = nullptr,
              *FCloudAccount = nullptr, *FTreeParentID = nullptr;

protected:
    void CreateFields() override;

private:
    void MakeDataSet();
    // Applies an edit buffer to the current row (edit or append state).
    void CopyFromBuffer(const class TFormMgrContactCategoryEdit& edit);
    // Applies a buffer; false when ignored.
    bool ApplyBuffer(TDataMgrBase* contactCategoryEdit);
    // Sets TreeParentID wherever it differs from where the row belongs;
    // the current row stays.
    void RepairTree();
    // True when the account's rows are left out of the shared loads.
    static bool AccountHidden(bool cloudAccount);

    qint32 FModifyToken = 0;
    IContactCategorySyncReceiver* FActiveContactCategory = nullptr;
};
