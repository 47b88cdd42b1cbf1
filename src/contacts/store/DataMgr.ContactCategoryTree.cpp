/*
 * Turns a category node into an account-qualified text key and hands that key to the base class,
 * which reads or writes the expanded state under it. Direct callers pass account and category
 * themselves; a tree view goes through the function NodeKeys returns, which reads both from the
 * row behind a model index. Both paths end in KeyOf, so a state set one way is found the other
 * way.
 */
#include "contacts/store/DataMgr.ContactCategoryTree.h"

#include "core/DataMgr.Center.h"
#include "platform/MemDataModel.h"

namespace {

const QString TreeTable = QStringLiteral("ContactCategoryTree");

} // namespace

TDataMgrContactCategoryTree::TDataMgrContactCategoryTree(TDMSQLite* dmSQLite) : TDataMgrTreeState(dmSQLite, TreeTable)
{
}

std::unique_ptr<TDataMgrBase> TDataMgrContactCategoryTree::Factory(TDataMgrCenter& center)
{
    return std::make_unique<TDataMgrContactCategoryTree>(center.LocalConfig());
}

QString TDataMgrContactCategoryTree::KeyOf(bool cloudAccount, const QString& contactCategoryID)
{
    return AccountKey(cloudAccount) + QLatin1Char('-') + contactCategoryID;
}

void TDataMgrContactCategoryTree::SetExpanded(bool cloudAccount, const QString& contactCategoryID, bool expanded)
{
    SetExpandedKey(KeyOf(cloudAccount, contactCategoryID), expanded);
}

bool TDataMgrContactCategoryTree::GetExpanded(bool cloudAccount, const QString& contactCategoryID) const
{
    return GetExpandedKey(KeyOf(cloudAccount, contactCategoryID));
}

TTreeStateBinding::TKeyFunc TDataMgrContactCategoryTree::NodeKeys(const TMemDataModel* model)
{
    // The function keeps the bare model pointer, so the model must outlive it. An invalid index, a
    // missing column or a row without a slot gives an empty key.
    return [model](const QModelIndex& index) -> QString {
        const TMemData* data = model->MemData();
        if (!data || !index.isValid())
            return {};
        const int slot = data->SlotOfBookmark(model->BookmarkOfIndex(index));
        const TMemField* account = data->FindField(QStringLiteral("CloudAccount"));
        const TMemField* key = data->FindField(QStringLiteral("ContactCategoryID"));
        if (slot == TMemData::NoSlot || !account || !key)
            return {};
        const QString contactCategoryID = data->SlotValue(slot, key->Index()).toString();
        // A blank category would otherwise yield a key of the account part alone, shared by such
        // rows.
        if (contactCategoryID.isEmpty())
            return {};
        return KeyOf(data->SlotValue(slot, account->Index()).toBool(), contactCategoryID);
    };
}
