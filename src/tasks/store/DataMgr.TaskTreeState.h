#pragma once
// The expanded nodes of the two task trees, each a table of the
// configuration database mirrored in memory (see core/DataMgr.TreeState.h):
//
// - the folder tree of the inbox, project, next-action and calendar
//   workspaces (FolderProjectTree): a node's key is the account ("-1" or
//   "0"), "-" and the node's task key, so a cloud node and a local node
//   with the same key keep separate states; the account roots are nodes
//   like any other ("-1-" + CloudRootID);
// - the work-breakdown tree list of the project workspace
//   (ProjectWBSTree): the account, "-", the key of the folder-tree node
//   whose work breakdown is shown, "-" and the node's task key, so the same
//   task keeps one state per folder-tree node it is shown under.
//
// The data centre owns one manager of each (slots dmFolderProjectTree and
// dmProjectWBSTree) on the configuration database; the loading window
// reads both tables once (Load).
#include "core/DataMgr.TreeState.h"
#include "core/SQLite.TreeState.h"
#include "core/TreeStateBinding.h"

class TDataMgrCenter;
class TMemDataModel;

class TSQLiteFolderProjectTree : public TSQLiteTreeState {
public:
    explicit TSQLiteFolderProjectTree(TDMSQLite* dmSQLite);
};

class TSQLiteProjectWBSTree : public TSQLiteTreeState {
public:
    explicit TSQLiteProjectWBSTree(TDMSQLite* dmSQLite);
};

class TDataMgrFolderProjectTree : public TDataMgrTreeState {
public:
    explicit TDataMgrFolderProjectTree(TDMSQLite* dmSQLite);
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);

    static QString KeyOf(bool cloudAccount, const QString& taskID);
    void SetExpanded(bool cloudAccount, const QString& taskID, bool expanded);
    bool GetExpanded(bool cloudAccount, const QString& taskID) const;

    // The state key of a node of a tree model over task rows
    // (TMemDataModel over a dataset with CloudAccount and TaskID columns).
    static TTreeStateBinding::TKeyFunc NodeKeys(const TMemDataModel* model);
};

class TDataMgrProjectWBSTree : public TDataMgrTreeState {
public:
    explicit TDataMgrProjectWBSTree(TDMSQLite* dmSQLite);
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);

    // parentID: the folder-tree node whose work breakdown is shown.
    static QString KeyOf(bool cloudAccount, const QString& parentID, const QString& taskID);
    void SetExpanded(bool cloudAccount, const QString& parentID, const QString& taskID, bool expanded);
    bool GetExpanded(bool cloudAccount, const QString& parentID, const QString& taskID) const;

    // As TDataMgrFolderProjectTree::NodeKeys, under the folder-tree node
    // parentID.
    static TTreeStateBinding::TKeyFunc NodeKeys(const TMemDataModel* model, const QString& parentID);
    // The account and task key of a state key held under the folder-tree
    // node parentID; false for a key of another node or without a task key.
    // Keys whose parts hold "-" can be read more than one way; this reads
    // each the way NodeKeys would have made it for a row under parentID.
    static bool SplitKey(const QString& key, const QString& parentID, bool& cloudAccount, QString& taskID);
};
