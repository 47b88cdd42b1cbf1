#pragma once
// TDataMgrFolderProject: the shared model behind every folder tree: the
// folders, projects and meetings of both accounts under the two account
// roots. The folder tree of the workspace shown last is registered with it
// and hears every change the model accepts from the fan-out.
//
// Rows and tree
// - Besides the task rows the dataset holds one row per account root (key
//   CloudRootID or LocalRootID, kind gtdNone, the account's name as
//   Subject, no parent), the first rows of each account, so that a tree
//   view has the two roots as nodes of their own.
// - ParentID is what the database says (the account root at the top
//   level). TreeParentID is where the row hangs in the tree: its ParentID
//   when that row is held, else the account root: a folder whose parent is
//   not loaded (a completed project, a task) shows under its account's
//   root, and so does every row of a ParentID cycle that synchronised data
//   may bring, so a tree built from these rows always ends. A tree view
//   takes {"CloudAccount", "TreeParentID"} as its parent-key fields
//   (TreeParentKeyFields) over the dataset's key {"CloudAccount",
//   "TaskID"}; the roots' TreeParentID is empty.
// - Every change the model writes or applies keeps TreeParentID current
//   inside the same update bracket, so views hear each change once.
//
// Changes
// - The operations (NewFolderProject, SaveSubject, ...) write through a
//   task edit buffer or the drag classes with this model as the announcer,
//   then change the model's own rows; the registered folder tree, which
//   called them, is not told. Operations on an account root write nothing.
// - A move that would put a node under itself or one of its descendants is
//   refused before anything is written.
// - A held row that a saved buffer or a batch makes another kind (or
//   deletes) leaves the model; its descendants stay and show under the
//   account root until the next load. The registered folder tree is told
//   to drop the node with its sub-tree.
//
// ModifyToken counts the changes: it rises by one at the start of every
// operation (also one that finds nothing to do) and with every accepted
// reaction, except a saved buffer that is deleted or not a folder, project
// or meeting. A folder tree that was not shown compares it to the value it
// stored and rebuilds itself from these rows when it differs.
//
// Main thread only; needs the data centre.
#include "tasks/store/DataMgr.TaskBase.h"

#include <QStringList>

class TDataMgrCenter;

class TDataMgrFolderProject : public TDataMgrTaskBase {
public:
    TDataMgrFolderProject();

    // The factory of the data centre's slot dmFolderProject.
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);
    // The parent-key fields of a tree view over the dataset.
    static QStringList TreeParentKeyFields();
    // True for the key of an account root's row.
    static bool IsRootKey(const QString& taskID) { return IsAccountRootID(taskID); }

    qint32 ModifyToken() const { return FModifyToken; }
    // The folder tree that hears the accepted changes; not owned. A tree
    // that goes away must unregister itself (set null) first.
    ITaskSyncReceiver* ActiveFolderTreeView() const { return FActiveFolderTreeView; }
    void SetActiveFolderTreeView(ITaskSyncReceiver* value) { FActiveFolderTreeView = value; }

    // ---- loads
    // Both accounts; loadCompleted false leaves out completed folders and
    // completed or cancelled projects and meetings.
    void LoadFolderProject(bool loadCompleted);
    // Loads again as last time; nothing before the first load.
    void Reload();
    // Whether the last load took completed rows too.
    bool LoadCompleted() const { return FLoadCompleted; }
    // Appends copies of the other model's rows of one account (its root
    // included); rows already held stay as they are.
    void Clone(const TDataMgrFolderProject& dataMgrTask, bool cloudAccount);

    // ---- operations of the folder tree (each raises the token first)
    // A new folder, project or meeting; answers its key.
    QString NewFolderProject(bool cloudAccount, TGTDType gtdType, TProjectType projectType, const QString& parentID,
                             int orderIndex);
    // Moves the node and its sub-tree to the recycle bin (also when the
    // node is not held); drops the held rows among them.
    void DeleteFolderProject(bool cloudAccount, const QString& taskID);
    // A node made to be named and left without a name: the row and its
    // sub-tree go for good (not to the recycle bin) and leave the model;
    // the other models hear of it as a deletion.
    void DiscardFolderProject(bool cloudAccount, const QString& taskID);
    // Nothing when the node is not held.
    void SaveSubject(bool cloudAccount, const QString& taskID, const QString& subject);
    // The next free order index under a parent (no token change).
    static int GetMaxOrderIndex(bool cloudAccount, const QString& parentID);
    // Swaps the order indexes of two held siblings; nothing when either is
    // not held.
    void ExchageOrderIndex(bool cloudAccount, const QString& taskID1, const QString& taskID2);
    // Moves one held node under another parent at that order index;
    // nothing when it is not held. Raises, writing nothing, when parentID
    // is the node or one of its descendants.
    void SetParentIDOrderIndex(bool cloudAccount, const QString& taskID, const QString& parentID, int orderIndex);
    // Opens a gap of count order indexes at orderIndex among the children
    // of the parent (effectTaskList receives the shifted rows), applies it
    // here and announces it to every other model.
    void IncOrderIndex(bool cloudAccount, const QString& parentID, int orderIndex, int count,
                       TDragTaskList& effectTaskList);
    // Drag moves through the drag classes (see TDataMgrTaskTree).
    void MoveToAddChild(bool cloudAccount, const QString& parentID, TDragTaskList& dragTaskList);
    void MoveToInsertBefore(bool cloudAccount, const QString& destTaskID, const QString& destParentID,
                            int destOrderIndex, TDragTaskList& dragTaskList);

    // The folder path of a task: the subjects of the live folders, projects
    // and meetings among the task and its ancestors, outermost first, each
    // cleaned of the characters file names cannot hold (CleanFileName), its
    // control characters and a name of dots only ("..") turned into "_",
    // cut to 255 bytes of UTF-8, and followed by "/"; blank ones are left
    // out, so the path always stays below the folder it is put after. The
    // walk goes from the task
    // up by ParentID through ancestors of every kind and ends at a row met
    // twice. Empty for a top-level task or a key with no row.
    QString GetProjectPath(bool cloudAccount, const QString& taskID) const;

    // ---- change fan-out
    void SyncUpdateTask(TDataMgrBase* taskEdit) override;
    void SyncUpdateTaskBase(TDataMgrBase* taskBase) override;
    void SyncUpdateOrderIndex(TDataMgrBase* taskEdit1, TDataMgrBase* taskEdit2) override;
    void SyncUpdateMoveToAddChild(bool cloudAccount, const QString& parentID,
                                  const TDragTaskList& dragTaskList) override;
    void SyncUpdateMoveToInsertBefore(bool cloudAccount, const QString& destParentID,
                                      const TDragTaskList& dragTaskList,
                                      const TDragTaskList& effectTaskList) override;
    void SyncUpdateNewToInsertBefore(bool cloudAccount, const QString& destParentID, TDataMgrBase* taskEdit,
                                     const TDragTaskList& effectTaskList) override;
    void SyncDeleteTask(bool cloudAccount, const QString& taskID, const QStringList& taskIDs) override;

    TMemField* FTreeParentID = nullptr;

protected:
    void CreateFields() override;

private:
    // The row of an account root, appended.
    void AppendRoot(bool cloudAccount);
    // A reaction whose body changes rows, with the tree kept current.
    void ReactKeepingTree(const std::function<void()>& body);
    // Sets TreeParentID wherever it differs from where the row belongs.
    // Runs inside the caller's detach scope.
    void RepairTree();
    bool IsRootSlot(int slot) const;
    // Raises when parentID is taskID or lies in its sub-tree.
    static void CheckNotBelowItself(bool cloudAccount, const QString& taskID, const QString& parentID);

    qint32 FModifyToken = 0;
    ITaskSyncReceiver* FActiveFolderTreeView = nullptr;
    bool FLoaded = false;
    bool FLoadCompleted = false;
    // A row was added or removed, or changed its parent or key, since the
    // tree was last repaired.
    bool FTreeDirty = false;
};
