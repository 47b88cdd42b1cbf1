#pragma once
// TDataMgrContactCategoryTree: the expanded nodes of the contact category
// tree, mirrored in memory (see core/DataMgr.TreeState.h). A node's key is
// the account ("-1" or "0"), "-" and the category key, so a cloud and a
// local node with the same key keep separate states. The data centre owns
// one (slot dmContactCategoryTree) on the configuration database.
#include "core/DataMgr.TreeState.h"
#include "core/TreeStateBinding.h"

class TDataMgrCenter;
class TMemDataModel;

class TDataMgrContactCategoryTree : public TDataMgrTreeState {
public:
    explicit TDataMgrContactCategoryTree(TDMSQLite* dmSQLite);
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);

    static QString KeyOf(bool cloudAccount, const QString& contactCategoryID);
    void SetExpanded(bool cloudAccount, const QString& contactCategoryID, bool expanded);
    bool GetExpanded(bool cloudAccount, const QString& contactCategoryID) const;

    // The state key of a node of a tree model over category rows (a
    // dataset with CloudAccount and ContactCategoryID columns).
    static TTreeStateBinding::TKeyFunc NodeKeys(const TMemDataModel* model);
};
