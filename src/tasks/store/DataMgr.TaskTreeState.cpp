/*
 * Builds the text keys under which the two task trees keep their expanded nodes, and reads them
 * back. SetExpanded, GetExpanded and the functions made by NodeKeys share one KeyOf per tree, so a
 * state stored through one route is found through the other. NodeKeys gets from a model index to
 * the task row by way of NodeTask, and SplitKey undoes the work-breakdown key.
 */
#include "tasks/store/DataMgr.TaskTreeState.h"

#include "core/DataMgr.Center.h"
#include "platform/MemDataModel.h"

namespace {

// Each name goes to both the table class and the manager of its tree, which must work on the same
// table.
const QString FolderProjectTable = QStringLiteral("FolderProjectTree");
const QString ProjectWBSTable = QStringLiteral("ProjectWBSTree");

// The account flag and key of the task row behind a node; false when the
// node shows no such row.
bool NodeTask(const TMemDataModel* model, const QModelIndex& index, bool& cloudAccount, QString& taskID)
{
    const TMemData* data = model->MemData();
    if (!data || !index.isValid())
        return false;
    // The row is read by its slot, so the dataset's current row plays no part in the result.
    const int slot = data->SlotOfBookmark(model->BookmarkOfIndex(index));
    const TMemField* account = data->FindField(QStringLiteral("CloudAccount"));
    const TMemField* key = data->FindField(QStringLiteral("TaskID"));
    if (slot == TMemData::NoSlot || !account || !key)
        return false;
    cloudAccount = data->SlotValue(slot, account->Index()).toBool();
    taskID = data->SlotValue(slot, key->Index()).toString();
    // By now both output parameters have been written, even when the key is empty; callers may use
    // them only after a true result.
    return !taskID.isEmpty();
}

} // namespace

TSQLiteFolderProjectTree::TSQLiteFolderProjectTree(TDMSQLite* dmSQLite)
    : TSQLiteTreeState(dmSQLite, FolderProjectTable)
{
}

TSQLiteProjectWBSTree::TSQLiteProjectWBSTree(TDMSQLite* dmSQLite) : TSQLiteTreeState(dmSQLite, ProjectWBSTable) {}

// ---------------------------------------------------------------- folder tree

TDataMgrFolderProjectTree::TDataMgrFolderProjectTree(TDMSQLite* dmSQLite)
    : TDataMgrTreeState(dmSQLite, FolderProjectTable)
{
}

std::unique_ptr<TDataMgrBase> TDataMgrFolderProjectTree::Factory(TDataMgrCenter& center)
{
    return std::make_unique<TDataMgrFolderProjectTree>(center.LocalConfig());
}

QString TDataMgrFolderProjectTree::KeyOf(bool cloudAccount, const QString& taskID)
{
    return AccountKey(cloudAccount) + QLatin1Char('-') + taskID;
}

void TDataMgrFolderProjectTree::SetExpanded(bool cloudAccount, const QString& taskID, bool expanded)
{
    SetExpandedKey(KeyOf(cloudAccount, taskID), expanded);
}

bool TDataMgrFolderProjectTree::GetExpanded(bool cloudAccount, const QString& taskID) const
{
    return GetExpandedKey(KeyOf(cloudAccount, taskID));
}

TTreeStateBinding::TKeyFunc TDataMgrFolderProjectTree::NodeKeys(const TMemDataModel* model)
{
    // Holds the bare model pointer, so the model must outlive the returned function. A node
    // without a task row gives an empty key.
    return [model](const QModelIndex& index) {
        bool cloudAccount = false;
        QString taskID;
        return NodeTask(model, index, cloudAccount, taskID) ? KeyOf(cloudAccount, taskID) : QString();
    };
}

// ---------------------------------------------------------------- work breakdown

TDataMgrProjectWBSTree::TDataMgrProjectWBSTree(TDMSQLite* dmSQLite) : TDataMgrTreeState(dmSQLite, ProjectWBSTable) {}

std::unique_ptr<TDataMgrBase> TDataMgrProjectWBSTree::Factory(TDataMgrCenter& center)
{
    return std::make_unique<TDataMgrProjectWBSTree>(center.LocalConfig());
}

QString TDataMgrProjectWBSTree::KeyOf(bool cloudAccount, const QString& parentID, const QString& taskID)
{
    // For a cloud task T7 shown under P1 this gives "-1-P1-T7". With the parent ahead of the task,
    // all keys of one account and parent share a prefix, which SplitKey relies on.
    return AccountKey(cloudAccount) + QLatin1Char('-') + parentID + QLatin1Char('-') + taskID;
}

void TDataMgrProjectWBSTree::SetExpanded(bool cloudAccount, const QString& parentID, const QString& taskID,
                                         bool expanded)
{
    SetExpandedKey(KeyOf(cloudAccount, parentID, taskID), expanded);
}

bool TDataMgrProjectWBSTree::GetExpanded(bool cloudAccount, const QString& parentID, const QString& taskID) const
{
    return GetExpandedKey(KeyOf(cloudAccount, parentID, taskID));
}

TTreeStateBinding::TKeyFunc TDataMgrProjectWBSTree::NodeKeys(const TMemDataModel* model, const QString& parentID)
{
    // parentID is copied into the function and stays fixed; showing another folder-tree node's
    // work breakdown needs a new function.
    return [model, parentID](const QModelIndex& index) {
        bool cloudAccount = false;
        QString taskID;
        return NodeTask(model, index, cloudAccount, taskID) ? KeyOf(cloudAccount, parentID, taskID) : QString();
    };
}

bool TDataMgrProjectWBSTree::SplitKey(const QString& key, const QString& parentID, bool& cloudAccount,
                                      QString& taskID)
{
    // Compares whole prefixes instead of cutting at "-", since the cloud account's key starts with
    // that character and other parts may hold it. For "0-A-B-T" under parent "A-B", the cloud
    // prefix fails, the local prefix "0-A-B-" matches and the task key is "T"; under parent "A"
    // the same text gives "B-T".
    for (const bool cloud : {true, false}) {
        const QString prefix = AccountKey(cloud) + QLatin1Char('-') + parentID + QLatin1Char('-');
        // The strict size test turns down a key that ends right after the prefix and so has no
        // task key.
        if (key.size() > prefix.size() && key.startsWith(prefix)) {
            cloudAccount = cloud;
            taskID = key.mid(prefix.size());
            return true;
        }
    }
    // On this path cloudAccount and taskID keep the values the caller passed in.
    return false;
}
