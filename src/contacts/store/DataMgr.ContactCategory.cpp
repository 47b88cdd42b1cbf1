/*
 * Keeps an in-memory table of contact categories in step with the two account databases, and works
 * out for each row where it can hang in a tree. Rows come in from SQLite queries, from another
 * model or from edit buffers announced elsewhere. The model's own operations first write through
 * an edit buffer and only then change the held rows. Most paths share one pattern: locate the row
 * by its composite key, edit, append or delete it, post, then repair the tree positions. The
 * fan-out methods change the rows first and afterwards pass the call on to the registered frame,
 * if there is one.
 */
#include "contacts/store/DataMgr.ContactCategory.h"

#include "contacts/store/FormMgr.ContactCategoryEdit.h"
#include "contacts/store/SQLite.ContactCategory.h"
#include "core/DataMgr.Center.h"
#include "core/FolderProjectData.h"
#include "core/TextTools.h"

#include <utility>
#include <vector>

namespace {

// The parent a model row holds: the account root for the top level.
QString ModelParent(bool cloudAccount, const QString& parentID)
{
    return TSQLiteContactCategory::IsTopLevelParent(parentID) ? AccountRootID(cloudAccount) : parentID;
}

using CategoryEdit = TFormMgrContactCategoryEdit;

} // namespace

TDataMgrContactCategory::TDataMgrContactCategory()
{
    // A virtual call inside a constructor runs this class's own CreateFields. It has to come
    // first, because the key fields named next must already exist.
    CreateFields();
    // The order, account and then category, has to match the text KeyOf builds, since that text is
    // what the key look-ups receive.
    FMemData->SetKeyFields({QStringLiteral("CloudAccount"), QStringLiteral("ContactCategoryID")});
}

std::unique_ptr<TDataMgrBase> TDataMgrContactCategory::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrContactCategory>();
}

QString TDataMgrContactCategory::KeyOf(bool cloudAccount, const QString& contactCategoryID)
{
    // The prefix lets the same category ID exist in both accounts as two separate rows: "A1"
    // becomes "1-A1" in the cloud account and "0-A1" in the local one.
    return (cloudAccount ? QStringLiteral("1-") : QStringLiteral("0-")) + contactCategoryID;
}

QStringList TDataMgrContactCategory::TreeParentKeyFields()
{
    return {QStringLiteral("CloudAccount"), QStringLiteral("TreeParentID")};
}

void TDataMgrContactCategory::CreateFields()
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
    // Derived, unlike the other fields: neither the SQLite load nor CopyFromBuffer sets it, so a
    // row added or moved through them has no valid tree position until RepairTree has run.
    FTreeParentID = CreateSizedField(QStringLiteral("TreeParentID"), ftString, 36);
}

void TDataMgrContactCategory::MakeDataSet()
{
    CreateMemData(false);
}

bool TDataMgrContactCategory::AccountHidden(bool cloudAccount)
{
    // The settings are read from the centre on each call and not cached, so a changed setting
    // takes effect with the next load or announced change.
    const TDataMgrCenter& center = CategoryEdit::Center();
    return cloudAccount ? center.CloudAccountHide() : center.LocalAccountHide();
}

// ---------------------------------------------------------------- tree

void TDataMgrContactCategory::RepairTree()
{
    if (!FMemData->Active())
        return;
    TMemData& data = *FMemData;
    // The working arrays below are indexed by slot number, not by position in the live list, so
    // they are sized by slot capacity.
    const int capacity = data.SlotCapacity();
    const int keyField = FContactCategoryID->Index();
    const int parentField = FParentID->Index();
    const int accountField = FCloudAccount->Index();
    const int treeField = FTreeParentID->Index();

    std::vector<int> live;
    data.CollectSlots(live);
    // The held parent row of every row, NoSlot at the top or for a parent
    // the model does not hold.
    std::vector<int> up(size_t(capacity), TMemData::NoSlot);
    // The look-up uses the row's own account flag, so a parent is only found within the same
    // account. A local row with ParentID "P" looks for "0-P" and stays without a parent even when
    // "1-P" is held.
    for (const int slot : live) {
        const QString& parent = data.SlotText(slot, parentField);
        if (!TSQLiteContactCategory::IsTopLevelParent(parent))
            up[size_t(slot)] = data.SlotOfKey(KeyOf(data.SlotInt64(slot, accountField) != 0, parent));
    }
    // A row hangs at the root when it lies on a cycle: each row has one
    // parent, so following parents from any row ends at the top or runs
    // into a row seen on the same walk, which closes a cycle.
    std::vector<int> walk(size_t(capacity), -1); // the walk that first met the slot
    // Only the rows on the cycle itself are marked, not those hanging below it. With A under B, B
    // under A and C under A, both A and B go to the root while C stays under A.
    std::vector<char> onCycle(size_t(capacity), 0);
    // Each slot is stamped by the first walk that reaches it and later walks stop there, so the
    // whole search takes time proportional to the number of rows.
    for (int start = 0; start < int(live.size()); ++start) {
        int x = live[size_t(start)];
        while (x != TMemData::NoSlot && walk[size_t(x)] < 0) {
            walk[size_t(x)] = start;
            x = up[size_t(x)];
        }
        // Stopping at a slot stamped by this same walk means the walk has closed a loop; an older
        // stamp means it merely joined a path already examined. With C under A, A under B and B
        // under A, the walk from C stamps all three and returns to A, which marks A and B. The
        // later walks from A and B stop at once on the older stamp.
        if (x != TMemData::NoSlot && walk[size_t(x)] == start && !onCycle[size_t(x)]) {
            int y = x;
            // The body runs before the test so that a row which is its own parent, a cycle of one,
            // is marked too.
            do {
                onCycle[size_t(y)] = 1;
                y = up[size_t(y)];
            } while (y != x);
        }
    }

    // New positions are gathered here and written after the loop, so every slot is read before the
    // first row is changed.
    std::vector<std::pair<TBookmark, QString>> changes;
    for (const int slot : live) {
        const int parent = up[size_t(slot)];
        // The parent's own stored key is used, not the row's ParentID text, so TreeParentID equals
        // the ContactCategoryID of the row it points to.
        const QString tree = parent == TMemData::NoSlot || onCycle[size_t(slot)]
                                 ? AccountRootID(data.SlotInt64(slot, accountField) != 0)
                                 : data.SlotText(parent, keyField);
        // Rows already in place are left out, so a repair after a change that moved nothing posts
        // nothing. The null test catches rows that have not been given a position yet.
        if (data.SlotIsNull(slot, treeField) || data.SlotText(slot, treeField) != tree)
            changes.emplace_back(data.SlotBookmark(slot), tree);
    }
    for (const auto& [bookmark, tree] : changes)
        data.PostValue(bookmark, treeField, tree);
}

// ---------------------------------------------------------------- loads

void TDataMgrContactCategory::Load()
{
    // Raised before any work, so a load that ends in an exception still counts as a change.
    ++FModifyToken;
    const bool cloudHidden = AccountHidden(true);
    const bool localHidden = AccountHidden(false);
    // The update is opened and closed by hand because the failure path must empty the table while
    // the update is still open, and then close it before the exception goes on to the caller.
    FMemData->BeginUpdate();
    try {
        MakeDataSet();
        for (const bool cloudAccount : {true, false}) {
            if (cloudAccount ? cloudHidden : localHidden)
                continue;
            TSQLiteContactCategory table(&CategoryEdit::TaskDatabase(cloudAccount));
            table.Load();
            // The account's root key is handed over as the replacement for blank parents, which is
            // how top-level rows get their parent.
            AppendSQLite(table, AccountRootID(cloudAccount), cloudAccount);
        }
        RepairTree();
    } catch (...) {
        FMemData->EmptyTable();
        FMemData->EndUpdate();
        throw;
    }
    FMemData->EndUpdate();
    FMemData->First();
}

void TDataMgrContactCategory::AppendSQLite(TSQLiteContactCategory& sqliteContactCategory, const QString& accountID,
                                           bool cloudAccount)
{
    if (!FMemData->Active())
        MakeDataSet();
    TSQLiteQuery& query = sqliteContactCategory.Query();
    TMemDataUpdateGuard update(*FMemData);
    // The field objects of the passed table follow the query's current record, so each step of the
    // loop reads one stored row.
    for (query.First(); !query.Eof(); query.Next()) {
        FMemData->Append();
        FContactCategoryID->SetAsString(sqliteContactCategory.FContactCategoryID->AsString());
        FSubject->SetAsString(sqliteContactCategory.FSubject->AsString());
        const QString parent = sqliteContactCategory.FParentID->AsString();
        // Only a blank parent is replaced; any other text is taken as stored, even when no such
        // category is held. RepairTree deals with those rows.
        FParentID->SetAsString(IsBlankStr(parent) ? accountID : parent);
        FOrderIndex->SetAsInteger(sqliteContactCategory.FOrderIndex->AsInteger());
        FDeleteFlag->SetAsInteger(sqliteContactCategory.FDeleteFlag->AsInteger());
        SecondsToDateField(FCreateDT, sqliteContactCategory.FCreateDT);
        SecondsToDateField(FUpdateDT, sqliteContactCategory.FUpdateDT);
        // The stored column is an integer, and any value other than 0 counts as true.
        FClientModify->SetAsBoolean(sqliteContactCategory.FClientModify->AsInteger() != 0);
        FCloudAccount->SetAsBoolean(cloudAccount);
        FMemData->Post();
    }
    // Repaired once after the last row and not row by row, because a child may be read before its
    // parent.
    RepairTree();
}

void TDataMgrContactCategory::Clone(const TDataMgrContactCategory& dataMgrContactCategory, bool cloudAccount)
{
    ++FModifyToken;
    // An open dataset is not cleared: rows held here that the source lacks remain.
    if (!FMemData->Active())
        MakeDataSet();
    const TMemData& source = *dataMgrContactCategory.MemData();
    // The column positions are taken from the source model, because ValueAt below addresses the
    // source's rows and not this model's.
    const int account = dataMgrContactCategory.FCloudAccount->Index();
    const int key = dataMgrContactCategory.FContactCategoryID->Index();
    {
        TMemDataUpdateGuard update(*FMemData);
        for (int row = 0; row < source.RecordCount(); ++row) {
            if (source.ValueAt(row, account).toBool() != cloudAccount)
                continue;
            // A key already held is edited in place, so cloning the same account again refreshes
            // the rows and adds no duplicates.
            if (LocateContactCategory(cloudAccount, source.ValueAt(row, key).toString()))
                FMemData->Edit();
            else
                FMemData->Append();
            FMemData->AssignRowFrom(source, row);
            FMemData->Post();
        }
        // Positions are worked out from the rows held here, since a row just added may be the
        // missing parent of one that was held before.
        RepairTree();
    }
    FMemData->First();
}

bool TDataMgrContactCategory::LocateContactCategory(bool cloudAccount, const QString& contactCategoryID)
{
    // The closed dataset and the empty ID are ruled out before the look-up. A hit also makes the
    // row current, and the Edit and Delete calls that follow in the other methods act on that
    // current row.
    return FMemData->Active() && !contactCategoryID.isEmpty() &&
           FMemData->LocateKey(KeyOf(cloudAccount, contactCategoryID));
}

QString TDataMgrContactCategory::GetSubject(bool cloudAccount, const QString& contactCategoryID) const
{
    if (!FMemData->Active() || contactCategoryID.isEmpty())
        return QString();
    // Reads through the slot instead of locating the row, so the current row does not move and the
    // method can be const.
    const int slot = FMemData->SlotOfKey(KeyOf(cloudAccount, contactCategoryID));
    return slot == TMemData::NoSlot ? QString() : FMemData->SlotText(slot, FSubject->Index());
}

int TDataMgrContactCategory::GetMaxOrderIndex(bool cloudAccount, const QString& parentID)
{
    // Asks the database, not the held rows, so the answer does not depend on what this model has
    // loaded.
    return TSQLiteContactCategory(&CategoryEdit::TaskDatabase(cloudAccount)).GetMaxOrderIndex(parentID);
}

// ------------------------------------------------------------- operations

void TDataMgrContactCategory::CopyFromBuffer(const TFormMgrContactCategoryEdit& edit)
{
    const bool cloudAccount = edit.CloudAccount();
    // The key is filled in only for a row that has none yet, which is a freshly appended one; a
    // located row keeps the key it was found by.
    if (FContactCategoryID->IsNull() || FContactCategoryID->AsString().isEmpty())
        FContactCategoryID->SetAsString(edit.ContactCategoryID());
    FSubject->SetAsString(edit.FSubject->AsString());
    // The buffer may carry the parent in its database form, so it is brought to the model's form
    // here. The tree position is not touched, and callers run RepairTree after Post.
    FParentID->SetAsString(ModelParent(cloudAccount, edit.FParentID->AsString()));
    FOrderIndex->SetAsInteger(edit.FOrderIndex->AsInteger());
    FDeleteFlag->SetAsInteger(edit.FDeleteFlag->AsInteger());
    CopyDateField(FCreateDT, edit.FCreateDT);
    CopyDateField(FUpdateDT, edit.FUpdateDT);
    FClientModify->SetAsBoolean(edit.FClientModify->AsBoolean());
    FCloudAccount->SetAsBoolean(cloudAccount);
}

QString TDataMgrContactCategory::NewContactCategory(bool cloudAccount, const QString& parentID, int orderIndex)
{
    ++FModifyToken;
    TFormMgrContactCategoryEdit edit;
    edit.NewContactCategoryEdit(cloudAccount, parentID, orderIndex);
    // The save comes before any change to the dataset, so an exception thrown here leaves the held
    // rows as they were.
    edit.SaveContactCategoryEdit(this);
    if (!FMemData->Active())
        MakeDataSet();
    const QString key = edit.ContactCategoryID();
    {
        TMemDataUpdateGuard update(*FMemData);
        FMemData->Append();
        CopyFromBuffer(edit);
        FMemData->Post();
        RepairTree();
    }
    // Located once more after the update has closed, so that the caller finds the new row as the
    // current one.
    LocateContactCategory(cloudAccount, key);
    return key;
}

bool TDataMgrContactCategory::SaveSubject(bool cloudAccount, const QString& contactCategoryID,
                                          const QString& subject)
{
    ++FModifyToken;
    if (!LocateContactCategory(cloudAccount, contactCategoryID))
        return false;
    // The stored row, so that a column the model holds an older value of
    // is not written back.
    TFormMgrContactCategoryEdit edit;
    // The model can hold a category whose stored row is gone. The stale row is then dropped, and
    // the Delete relies on the row located above still being current.
    if (!edit.GetContactCategoryEdit(cloudAccount, contactCategoryID)) {
        FMemData->Delete();
        RepairTree();
        return false;
    }
    edit.EditCache();
    edit.FSubject->SetAsString(subject);
    edit.PostCache();
    // Limits the write to the one column, so other stored columns changed elsewhere since the
    // buffer was read are not overwritten.
    edit.SetWriteColumns({QStringLiteral("Subject")});
    edit.SaveContactCategoryEdit(this);
    // Looked up again because the save announces the change, and what runs in response may have
    // moved the current row or removed this one.
    if (LocateContactCategory(cloudAccount, contactCategoryID)) {
        TMemDataUpdateGuard update(*FMemData);
        // The stored row may have been deleted while the model still held it. The new name has
        // been written all the same, the row leaves the model, and the result is still true.
        if (edit.FDeleteFlag->AsInteger() != 0) {
            FMemData->Delete();
        } else {
            FMemData->Edit();
            CopyFromBuffer(edit);
            FMemData->Post();
        }
        RepairTree();
    }
    return true;
}

QStringList TDataMgrContactCategory::DeleteContactCategory(bool cloudAccount, const QString& contactCategoryID)
{
    ++FModifyToken;
    QStringList deleted;
    // The call fills the list with the affected keys, and that list, not the model's own tree,
    // decides which rows are dropped below.
    TFormMgrContactCategoryEdit::DeleteContactCategoryEdit(cloudAccount, contactCategoryID, this, deleted);
    if (FMemData->Active()) {
        TMemDataUpdateGuard update(*FMemData);
        for (const QString& key : deleted) {
            if (LocateContactCategory(cloudAccount, key))
                FMemData->Delete();
        }
        // One repair after all the deletions is enough; a held row whose parent went but which was
        // not in the list itself moves to the root.
        RepairTree();
    }
    return deleted;
}

void TDataMgrContactCategory::DiscardContactCategory(bool cloudAccount, const QString& contactCategoryID)
{
    ++FModifyToken;
    // The keys are collected even when the dataset is closed, because the stored categories have
    // to go in either case; only the clean-up of held rows depends on an open dataset.
    const QStringList removed =
        TFormMgrContactCategoryEdit::PhysicsDeleteContactCategoryEdit(cloudAccount, contactCategoryID, this);
    if (!FMemData->Active())
        return;
    TMemDataUpdateGuard update(*FMemData);
    for (const QString& key : removed) {
        if (LocateContactCategory(cloudAccount, key))
            FMemData->Delete();
    }
    RepairTree();
}

bool TDataMgrContactCategory::ExchageOrderIndex(bool cloudAccount, const QString& contactCategoryID1,
                                                const QString& contactCategoryID2)
{
    ++FModifyToken;
    // Both look-ups serve only as a test that the rows are held; the current row they leave is not
    // used, and each row is located again before it is edited.
    if (!LocateContactCategory(cloudAccount, contactCategoryID1) ||
        !LocateContactCategory(cloudAccount, contactCategoryID2))
        return false;
    TFormMgrContactCategoryEdit edit1;
    TFormMgrContactCategoryEdit edit2;
    if (!edit1.GetContactCategoryEdit(cloudAccount, contactCategoryID1) ||
        !edit2.GetContactCategoryEdit(cloudAccount, contactCategoryID2))
        return false;
    // A category removed for good meanwhile (a model that still holds it) is
    // in no tree: nothing is swapped with it.
    if (edit1.FDeleteFlag->AsInteger() == 2 || edit2.FDeleteFlag->AsInteger() == 2)
        return false;
    if (!TFormMgrContactCategoryEdit::ExchageOrderIndex(edit1, edit2, this))
        return false;
    // Reached only after the stored swap succeeded, so a refusal leaves the held indexes as they
    // were. No tree repair follows, because an order change alters no parent.
    TMemDataUpdateGuard update(*FMemData);
    for (const TFormMgrContactCategoryEdit* edit : {&edit1, &edit2}) {
        if (LocateContactCategory(cloudAccount, edit->ContactCategoryID())) {
            FMemData->Edit();
            FOrderIndex->SetAsInteger(edit->FOrderIndex->AsInteger());
            FUpdateDT->SetAsDateTime(edit->FUpdateDT->AsDateTime());
            // Set to true outright instead of being copied from the buffer, unlike the two fields
            // above.
            FClientModify->SetAsBoolean(true);
            FMemData->Post();
        }
    }
    return true;
}

bool TDataMgrContactCategory::SetParentIDOrderIndex(bool cloudAccount, const QString& contactCategoryID,
                                                    int orderIndex, const QString& parentID)
{
    ++FModifyToken;
    if (!LocateContactCategory(cloudAccount, contactCategoryID))
        return false;
    // The account's own root key is recognised here, so a root key that reaches the next test can
    // only belong to the other account.
    const bool topLevel = IsBlankStr(parentID) || SameText(parentID, AccountRootID(cloudAccount));
    if (!topLevel) {
        // The other account's root, a key without a live row here (a
        // category of the other account among them) or the category's own
        // sub-tree would break the tree.
        if (IsAccountRootID(parentID))
            return false;
        // The target is checked against the database, not the held rows. A live parent that this
        // model does not hold is therefore accepted, and RepairTree then shows the moved row at
        // the root.
        TSQLiteContactCategory table(&CategoryEdit::TaskDatabase(cloudAccount));
        table.LoadContactCategory(parentID);
        table.Query().First();
        // An empty result means this account has no such category; a flag other than 0 means it
        // exists but is not live.
        if (table.Query().Eof() || table.FDeleteFlag->AsInteger() != 0)
            return false;
        // The keys run downwards from the moved category. With A above B above C, moving A under C
        // is refused because C is in A's list, while moving C under A passes because A is not in
        // C's.
        for (const QString& key : table.RecurseContactCategoryIDs(contactCategoryID)) {
            if (SameText(key, parentID))
                return false;
        }
    }
    TFormMgrContactCategoryEdit edit;
    // A category removed for good meanwhile (a model that still holds it) is
    // in no tree: it is not moved.
    if (!edit.GetContactCategoryEdit(cloudAccount, contactCategoryID) || edit.FDeleteFlag->AsInteger() == 2)
        return false;
    edit.EditCache();
    edit.FParentID->SetAsString(topLevel ? AccountRootID(cloudAccount) : parentID);
    // The index is stored as given and no sibling is shifted here; a caller that needs room opens
    // the gap with IncOrderIndex first.
    edit.FOrderIndex->SetAsInteger(orderIndex);
    edit.PostCache();
    // Only these two columns are written, so a move cannot carry an older name or flag back into
    // the database.
    edit.SetWriteColumns({QStringLiteral("ParentID"), QStringLiteral("OrderIndex")});
    edit.SaveContactCategoryEdit(this);
    if (LocateContactCategory(cloudAccount, contactCategoryID)) {
        TMemDataUpdateGuard update(*FMemData);
        FMemData->Edit();
        CopyFromBuffer(edit);
        FMemData->Post();
        // The rows below the moved one need no edit of their own: they still point at its key and
        // so move along with it.
        RepairTree();
    }
    return true;
}

void TDataMgrContactCategory::IncOrderIndex(bool cloudAccount, const QString& parentID,
                                            TDragContactCategoryList& effectList, int count, int orderIndex)
{
    // The list may already hold entries from earlier calls, so both loops start at the old count.
    // With 3 entries before the call and 2 added by it, they handle positions 3 and 4 only.
    const int first = effectList.Count();
    TFormMgrContactCategoryEdit::IncOrderIndex(cloudAccount, parentID, effectList, count, orderIndex);
    if (FMemData->Active()) {
        TMemDataUpdateGuard update(*FMemData);
        for (int i = first; i < effectList.Count(); ++i) {
            const TDragContactCategory& item = effectList.GetItem(i);
            // A shifted sibling this model does not hold is skipped here, but it is still
            // announced by the loop at the end.
            if (LocateContactCategory(cloudAccount, item.ContactCategoryID)) {
                FMemData->Edit();
                FOrderIndex->SetAsInteger(item.OrderIndex);
                FMemData->Post();
            }
        }
    }
    // The shared model hears each shifted sibling as an edited category
    // (it is the only one told, so it need not hear its own shifts).
    if (CategoryEdit::Center().DataMgr(dmContactCategory) == this)
        return;
    // Each buffer is read back from the database, so the announcement carries the stored row and
    // not this model's copy; an entry that can no longer be read is passed over.
    for (int i = first; i < effectList.Count(); ++i) {
        TFormMgrContactCategoryEdit edit;
        if (edit.GetContactCategoryEdit(cloudAccount, effectList.GetItem(i).ContactCategoryID))
            CategoryEdit::Center().NotifySyncUpdateContactCategory(this, &edit);
    }
}

// ------------------------------------------------------------ change fan-out

bool TDataMgrContactCategory::ApplyBuffer(TDataMgrBase* contactCategoryEdit)
{
    // The cast is to a reference, so a buffer of another type throws std::bad_cast instead of
    // being ignored.
    const auto& edit = dynamic_cast<const TFormMgrContactCategoryEdit&>(*contactCategoryEdit);
    const bool cloudAccount = edit.CloudAccount();
    if (!FMemData->Active() || edit.FDeleteFlag->AsInteger() != 0 || AccountHidden(cloudAccount))
        return false;
    const QString key = edit.ContactCategoryID();
    TMemDataUpdateGuard update(*FMemData);
    // The look-up comes before the state test, so a buffer marked new whose key is already held
    // updates that row instead of adding a second one.
    if (LocateContactCategory(cloudAccount, key))
        FMemData->Edit();
    else if (edit.EditFormState() == efsNew)
        FMemData->Append();
    else
        return false;
    CopyFromBuffer(edit);
    FMemData->Post();
    RepairTree();
    return true;
}

void TDataMgrContactCategory::SyncUpdateContactCategory(TDataMgrBase* contactCategoryEdit)
{
    // ApplyBuffer has to stand first in the condition: with the frame tested first, a model
    // without a frame would never update its rows.
    if (ApplyBuffer(contactCategoryEdit) && FActiveContactCategory)
        FActiveContactCategory->SyncUpdateContactCategory(contactCategoryEdit);
}

void TDataMgrContactCategory::SyncUpdateContactCategoryMgr(TDataMgrBase* dataMgrContactCategory)
{
    const auto& other = dynamic_cast<const TDataMgrContactCategory&>(*dataMgrContactCategory);
    if (!FMemData->Active())
        return;
    // Raised only once the dataset is known to be open, so a closed model keeps its token. It
    // rises even if the other model turns out to be closed or no row qualifies.
    ++FModifyToken;
    if (other.FMemData->Active()) {
        const TMemData& source = *other.MemData();
        TMemDataUpdateGuard update(*FMemData);
        for (int row = 0; row < source.RecordCount(); ++row) {
            const bool cloudAccount = source.ValueAt(row, other.FCloudAccount->Index()).toBool();
            // Each row is judged by its own flag and account, so one merge can take the rows of
            // one account and leave out those of a hidden one.
            if (source.ValueAt(row, other.FDeleteFlag->Index()).toInt() != 0 || AccountHidden(cloudAccount))
                continue;
            if (LocateContactCategory(cloudAccount, source.ValueAt(row, other.FContactCategoryID->Index()).toString()))
                FMemData->Edit();
            else
                FMemData->Append();
            FMemData->AssignRowFrom(source, row);
            // The copied row brings the parent text of the other model, so it is normalised for
            // this row's account before Post.
            FParentID->SetAsString(ModelParent(cloudAccount, FParentID->AsString()));
            FMemData->Post();
        }
        // Runs after the whole merge, because a restored child may come before its parent in the
        // source.
        RepairTree();
    }
    if (FActiveContactCategory)
        FActiveContactCategory->SyncUpdateContactCategoryMgr(dataMgrContactCategory);
}

void TDataMgrContactCategory::SyncUpdateOrderIndex(TDataMgrBase* contactCategoryEdit1,
                                                   TDataMgrBase* contactCategoryEdit2)
{
    if (!FMemData->Active())
        return;
    SyncUpdateContactCategory(contactCategoryEdit1);
    SyncUpdateContactCategory(contactCategoryEdit2);
    // The pair is passed on even when one or both buffers were ignored above, so the frame must
    // cope with a category this model does not hold.
    if (FActiveContactCategory)
        FActiveContactCategory->SyncUpdateOrderIndex(contactCategoryEdit1, contactCategoryEdit2);
}

void TDataMgrContactCategory::SyncUpdateMoveToAddChild(bool cloudAccount, const QString& parentID,
                                                       TDataMgrBase* contactCategoryEdit)
{
    const auto& edit = dynamic_cast<const TFormMgrContactCategoryEdit&>(*contactCategoryEdit);
    if (!FMemData->Active())
        return;
    // An unheld category is not appended here, and only its parent and order are taken over; a
    // changed name in the buffer is left aside.
    if (LocateContactCategory(cloudAccount, edit.ContactCategoryID())) {
        TMemDataUpdateGuard update(*FMemData);
        FMemData->Edit();
        // The row follows the buffer's parent; the parentID argument is only handed on to the
        // frame.
        FParentID->SetAsString(ModelParent(cloudAccount, edit.FParentID->AsString()));
        FOrderIndex->SetAsInteger(edit.FOrderIndex->AsInteger());
        FMemData->Post();
        RepairTree();
    }
    // The frame is told whether or not the row was held, and only after the update above has
    // closed.
    if (FActiveContactCategory)
        FActiveContactCategory->SyncUpdateMoveToAddChild(cloudAccount, parentID, contactCategoryEdit);
}

void TDataMgrContactCategory::SyncDeleteContactCategory(bool cloudAccount, const QString& contactCategoryID,
                                                        const QStringList& contactCategoryIDs)
{
    if (!FMemData->Active())
        return;
    {
        // The inner block closes the update before the frame is called, so the frame meets rows
        // that are already deleted and repaired.
        TMemDataUpdateGuard update(*FMemData);
        // The list alone decides what is dropped; contactCategoryID is not added to it and is only
        // passed on.
        for (const QString& key : contactCategoryIDs) {
            if (LocateContactCategory(cloudAccount, key))
                FMemData->Delete();
        }
        RepairTree();
    }
    if (FActiveContactCategory)
        FActiveContactCategory->SyncDeleteContactCategory(cloudAccount, contactCategoryID, contactCategoryIDs);
}
