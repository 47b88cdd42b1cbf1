#pragma once
// TFamAttachmentFolder: the left side of the attachments page: the tree of
// the account's attachment directory, with the all-attachments node beside
// it, and below it the list of the folders that hold the record's
// attachments in the directory.
//
// - Sub-folders are read when a node is expanded, located through, or
//   refreshed; names starting with "." are left out. A symbolic link to a
//   folder is shown as a leaf that is never entered: no walk of the tree
//   follows a link, so a link back to a parent cannot loop.
// - A folder node shows picture 1 when the buffer's FilePaths holds its
//   folder (letter case ignored), else 0; the all-attachments node 1.
// - Selecting a node reports its folder (or the all-attachments flag)
//   through OnLoadAttachmentEvent. LocateFolder and LocateAllAttach select
//   without the tree's own report and then report once.
// - The tree's menu: new folder, delete folder, expand all, collapse all,
//   refresh; all disabled without a selection or on the all-attachments
//   node, delete also on the top node. A new folder takes one name
//   (IsSingleFileName); a refused name is shown and changes nothing. Delete
//   removes only a tree of empty folders, deepest first, with rmdir: a file
//   found, also one that appears meanwhile, keeps its folders and the
//   failure is shown.
//
// Paths carry a trailing "/". Main thread only.
#include "forms/Frame.BaseFrame.h"

#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TFormMgrAttachmentEdit;

// What a tree node or a shortcut item stands for.
struct TFolderNodeTree {
    QString Name;
    QString Path; // trailing "/"; empty for the all-attachments node
    bool AllAttach = false;
};

using TLoadAttachmentEvent = std::function<void(QObject* Sender, const QString& AFilePath, bool AAllAttach)>;

class TFamAttachmentFolder : public TFamBase {
    Q_OBJECT
public:
    explicit TFamAttachmentFolder(QWidget* AOwner = nullptr);
    ~TFamAttachmentFolder() override;

    // Rebuilds the tree for the buffer (not owned): the directory's node
    // with its first level, the all-attachments node, the pictures and the
    // shortcut list. Reports nothing.
    void LoadAttachmentFolder(TFormMgrAttachmentEdit* AAttachmentEdit);
    // Selects the node of a folder under the attachment directory, reading
    // levels on the way, and reports it. A path outside the directory, or
    // one whose folders are not found (captions compare exactly), selects
    // the deepest node matched, the directory's node at least.
    void LocateFolder(const QString& AFolderPath);
    void LocateAllAttach();
    // The selected node's record; none without a selection.
    std::optional<TFolderNodeTree> GetSelectedData() const;
    // The pictures of every folder node and the shortcut list, after the
    // set of live kind-1 attachments changed.
    void UpdateFolderTreeState();
    // A child of the selected node whose path is AOldPath (letter case
    // ignored) takes ANewPath and its last name.
    void UpdateFolderTreeName(const QString& AOldPath, const QString& ANewPath);

    // Menu commands.
    void brbNewFolderClick();
    void brbDeleteFolderClick();
    void brbFullExpandClick();
    void brbFullCollapseClick();
    void brbRefreshClick();
    // Enables the menu's commands for the selection (run when it opens).
    void UpdateMenuState();

    TLoadAttachmentEvent OnLoadAttachmentEvent;
    // Called by delete folder between the emptiness check and the removal
    // (with the folder's path); tests plant files here.
    std::function<void(const QString& APath)> OnBeforeRemoveFolder;

    // The record of a node or shortcut item.
    static TFolderNodeTree NodeData(const QTreeWidgetItem* AItem);
    QTreeWidgetItem* RootNode() const { return FRootNode; }
    QTreeWidgetItem* AllAttachNode() const { return FAllAttachNode; }
    // The node whose path is this (letter case ignored) among the loaded
    // ones; null when none.
    QTreeWidgetItem* FindNode(const QString& APath) const;

    QTreeWidget* tvFolder;
    QSplitter* splitter;
    QTreeWidget* lvFolderShortCut;
    QMenu* pmAttachmentFolder;
    QAction* brbNewFolder;
    QAction* brbDeleteFolder;
    QAction* brbFullExpand;
    QAction* brbFullCollapse;
    QAction* brbRefresh;

protected:
    void ApplyLanguage() override;

private:
    QTreeWidgetItem* AddFolderNode(QTreeWidgetItem* AParent, const QString& ACaption, bool AProbe, bool AAllAttach,
                                   const QString& APath, bool ALink = false);
    // Reads the node's sub-folders once (again with AReload).
    void LoadSubFolders(QTreeWidgetItem* ANode, bool AReload = false);
    void LoadAllLevels(QTreeWidgetItem* ANode);
    void UpdateNodeIcon(QTreeWidgetItem* ANode);
    void FillShortCuts();
    void SelectSilently(QTreeWidgetItem* ANode);
    void Report(QTreeWidgetItem* ANode);
    void OnCurrentChanged(QTreeWidgetItem* ACurrent);

    TFormMgrAttachmentEdit* FAttachmentEdit = nullptr;
    QTreeWidgetItem* FRootNode = nullptr;
    QTreeWidgetItem* FAllAttachNode = nullptr;
    bool FSilent = false;
};
