#pragma once
// TFamFolderTreeView: the folder tree of the task workspaces and of the
// project picker: the folders, projects and meetings of both accounts (or
// of one) under their account roots, which the user creates, renames,
// deletes, reorders, moves and opens here.
//
// The tree is a view of the folder/project model's own dataset
// (TDataMgrFolderProject), through a TMemDataModel in tree mode on the
// model's TreeParentKeyFields, sorted by OrderIndex (the cloud root's row
// comes before the local root's). It is bound once, at the first
// GenerateTreeView, and from then on follows every row the model adds,
// changes, moves or drops, by the model's own signals: nothing is ever
// rebuilt, so a tree is never stale, whether it is registered or not
// (the notes workspace's tree and the picker's tree included). The model
// keeps TreeParentID cycle-free and every row reachable, so the tree
// always ends. The seven Sync operations only keep the selected node
// selected.
//
// - Captions are the rows' Subject (the roots' rows carry the account
//   names); pictures from DMIcon's imgProject; colours and fonts by
//   TTaskRowStyle's folder-tree rules.
// - Expanded nodes are kept by TTreeStateBinding against the data centre's
//   folder-tree states: restored when the tree is bound, for every node
//   that arrives later, and recorded whenever the user expands or collapses
//   one (roots included).
// - Hidden accounts (the data centre's hide flags, read at each
//   GenerateTreeView) are filtered out; the one-account form (the picker)
//   shows only its account and keeps its root expanded.
// - Commands act on the selected node and check it themselves: with no
//   node, or a node whose row is gone, they do nothing. Their keys act only
//   while the tree has the keyboard focus (Ctrl+F here is a new folder, the
//   next-action workspace's own Ctrl+F its search). Errors of the model
//   are shown in an error box; the tree stays usable.
// - A new node (a command's or Enter's) whose caption edit ends without a
//   name (Esc, or Enter or a click elsewhere on a blank caption) goes for
//   good, as a blank new row of a list does: not kept, not in the recycle
//   bin. A node renamed later keeps what is typed.
// - Delete asks TEditFormMgrCenter::ExistsShow for the node and every row
//   below it first: an open editor comes to the front and nothing is
//   deleted (an editor left open would write its row back alive later).
// - Drags that start in this tree (ViewDrag: the node pressed is the one
//   carried, and the tree takes the next click however the drag ended)
//   move nodes (CanDropNode decides); every other drag, another tree's
//   included, goes to the owner's handlers.
// - Opening a record goes through FolderTreeHooks().OpenRecord, which the
//   record editors fill; until then the frame writes a log line.
//
// The owner hears a change of the selected node through SelectedNodeChanged,
// except while a build or a toolbar's new-node command selects.
// Main thread only; needs the data centre.
#include "core/DataMgr.SyncReceiver.h"
#include "core/FolderProjectData.h"
#include "forms/Frame.BaseFrame.h"
#include "tasks/store/TaskRowStyle.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class TDataMgrFolderProject;
class TDataMgrFolderProjectTree;
class TFamFolderTreeView;
class TFormMgrTaskEdit;
class TMemDataModel;
class TTreeStateBinding;

// What the frame asks of other parts of the program; empty members are
// skipped (OpenRecord writes a log line instead).
struct TFolderTreeHooks {
    // Shows a folder's, project's or meeting's editor window for the
    // buffer (the window takes it over).
    std::function<void(std::unique_ptr<TFormMgrTaskEdit> taskEdit)> OpenRecord;
    // The task options dialog.
    std::function<void(QWidget* owner)> ShowTaskOptions;
};
TFolderTreeHooks& FolderTreeHooks();

// tvFolder: hands its keys, mouse, menu and drag events to the frame.
class TFolderTreeWidget : public QTreeView {
    Q_OBJECT
public:
    explicit TFolderTreeWidget(TFamFolderTreeView* frame);
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // The node under the last drag position; invalid outside a drag.
    QModelIndex DropTargetIndex() const { return FDropTarget; }
    // The format of a drag of a node of a folder tree.
    static const QString NodeMimeType;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Drags of the selected node, started as ViewDrag says.
    void startDrag(Qt::DropActions supportedActions) override;
    // ViewDrag::ShownSelection (the tree shows the caption column only).
    QModelIndexList selectedIndexes() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Every caption edit ends here, however it ends (Enter, Esc, a click
    // elsewhere, the focus leaving).
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class TFamFolderTreeView;
    TFamFolderTreeView* FFrame;
    QPersistentModelIndex FDropTarget;
    // The tree itself for a drag it started (its mark), else the source the
    // platform tells.
    QObject* DragSource(const QDropEvent* event);
};

// Draws a node (picture, font, colour) and edits its caption; a finished
// edit is stored through the frame, never into the view's model.
class TFolderTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TFolderTreeDelegate(TFamFolderTreeView* frame);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // The open caption editor; null when none.
    QWidget* Editor() const { return FEditor; }
    // The options a node is drawn with.
    QStyleOptionViewItem StyleOf(const QModelIndex& index) const;
    // The frame is going: nothing more reaches it.
    void Detach() { FFrame = nullptr; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    TFamFolderTreeView* FFrame;
    mutable QPointer<QWidget> FEditor;
};

class TFamFolderTreeView : public TFamBase, public ITaskSyncReceiver {
    Q_OBJECT
public:
    // The owner's handlers of drags that did not start in this tree.
    using TFolderDragOver = std::function<void(QDragMoveEvent* event, bool& accept)>;
    using TFolderDragDrop = std::function<void(QDropEvent* event)>;

    explicit TFamFolderTreeView(QWidget* AOwner = nullptr);
    // Unregisters itself when it is the model's active tree.
    ~TFamFolderTreeView() override;

    // The model shown; set before the first build, never changed after it.
    void SetDataMgrFolderProject(TDataMgrFolderProject* value);
    TDataMgrFolderProject* DataMgrFolderProject() const { return FDataMgrFolderProject; }
    void SetOnFolderDragOver(TFolderDragOver handler) { FOnFolderDragOver = std::move(handler); }
    void SetOnFolderDragDrop(TFolderDragDrop handler) { FOnFolderDragDrop = std::move(handler); }

    // Both accounts (hidden ones left out). The first call binds the tree
    // and selects the node asked for; later calls keep the selection (the
    // tree is never stale) and select the node asked for only when none is
    // selected. The owner's handler does not hear this selection.
    void GenerateTreeView(bool ASelectedCloudAccount, const QString& ASelectedTaskID);
    // One account only, whatever the hide flags say, its root expanded.
    void GenerateTreeView(bool ACloudAccount);
    // A workspace's first load: binds the data centre's folder/project
    // model, builds both accounts with the remembered node selected, else
    // the default account's root. False without a data centre.
    bool OpenForWorkspace(bool ASelectedCloudAccount, const QString& ASelectedTaskID);
    // Makes this frame (bound first) the tree that hears the model's
    // changes (the model's ActiveFolderTreeView).
    void RegisterActive();
    // The frame registered last with the data centre's folder/project
    // model; null when none is (or the model is no frame).
    static TFamFolderTreeView* ActiveFolderTreeView();
    // Where a hot key's new record goes while a task workspace is shown:
    // under the folder, project or meeting selected in the active tree
    // (empty for a root), in that node's account; false (the default
    // account decides) without an active tree or a selected node.
    static bool ActiveTreeNewItemParent(QString& AParentID, bool& ACloudAccount);

    // ---- the selected node
    std::optional<TFolderProjectData> GetSelectedNodeData() const;
    // Empty for a root or without selection.
    QString GetSelectedTaskID() const;
    // The caption (a root's included); empty without selection.
    QString GetSelectedSubject() const;
    // Without selection the data centre's default account.
    bool GetSelectedCloudAccount() const;
    std::optional<TFolderProjectData> GetDropTargetNodeData() const;
    // Selects the node (ASCII case of the key ignored); false when there is
    // none. AQuiet: the owner's handler does not hear it.
    bool SelectNode(bool ACloudAccount, const QString& ATaskID, bool AQuiet = false);
    // Ends a caption edit, keeping its text; false when none was open.
    bool EndEdit();
    bool Editing() const;

    // ---- nodes
    QModelIndex CloudAccountNode() const;
    QModelIndex LocalAccountNode() const;
    QModelIndex NodeOf(bool ACloudAccount, const QString& ATaskID) const;
    // The record of a node; nullopt for none (or a row that is gone).
    std::optional<TFolderProjectData> NodeData(const QModelIndex& index) const;
    QString NodeCaption(const QModelIndex& index) const;
    // The first node of the tree (in display order); invalid when empty.
    QModelIndex FirstNode() const;
    // The node after index in display order as if every node were
    // expanded; invalid after the last.
    QModelIndex NextNode(const QModelIndex& index) const;
    TMemDataModel* DataModel() const { return FModel; }
    // Whether a node may be dropped onto another: both exist, in one
    // account; the dragged one is no root, not the target, not the
    // target's parent nor above it; no folder goes into a project or
    // meeting.
    bool CanDropNode(const QModelIndex& ADragged, const QModelIndex& ATarget) const;
    // A drag over (a drop onto) a node, from source: this frame's tree
    // view moves the selected node; any other source goes to the owner's
    // handlers (nothing without them). The event may be null for a drag
    // of the tree's own.
    bool DragOverNode(QObject* ASource, const QModelIndex& ATarget, QDragMoveEvent* AEvent);
    bool DropOnNode(QObject* ASource, const QModelIndex& ATarget, QDropEvent* AEvent);

    // ---- commands (also called by the workspaces' own buttons)
    void brbNewFolderClick();
    void brbNewProjectClick();
    void brbNewMeetingClick();
    void brbOpenClick();
    void brbRenameClick();
    void brbDeleteClick();
    void brbMoveUpClick();
    void brbMoveDownClick();
    void brbRefreshClick();
    void brbFullCollapseClick();
    void brbFullExpandClick();
    void brbShowCompletedClick();
    void brbOptionsClick();
    // The Enter key (plain, Shift, Ctrl; other modifiers do nothing).
    void EnterKey(Qt::KeyboardModifiers AModifiers);
    // Enables the commands for the selected node, as the pop-up menu shows
    // them.
    void UpdateCommands();

    // ---- ITaskSyncReceiver: the tree follows the dataset; these keep the
    // selection.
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

    TFolderTreeWidget* tvFolder;
    TFolderTreeDelegate* FDelegate;
    QMenu* pmFolderTreeView;
    QAction* brbNewFolder;
    QAction* brbNewProject;
    QAction* brbNewMeeting;
    QAction* brbOpen;
    QAction* brbRename;
    QAction* brbDelete;
    QAction* brbMoveUp;
    QAction* brbMoveDown;
    QAction* brbRefresh;
    QAction* brbFullCollapse;
    QAction* brbFullExpand;
    QAction* brbShowCompleted;
    QAction* brbOptions;

signals:
    // The selected node changed (not while a build or a toolbar's new-node
    // command selects).
    void SelectedNodeChanged();

private:
    friend class TFolderTreeWidget;
    friend class TFolderTreeDelegate;
    class TSuspendEvents;

    void Bind();
    void ApplyColumns();
    void ApplyFilter();
    void ExpandQuietly(const QModelIndex& index);
    // Expands the collapsed ancestors of a node, recording each.
    void RevealNode(const QModelIndex& index);
    void SelectIndex(const QModelIndex& index, bool quiet);
    void KeepSelection();
    QModelIndex CurrentNode() const;
    TGTDType KindOfFirstChild(const QModelIndex& index) const;
    TTaskRowState RowStateOf(const QModelIndex& index) const;
    // Whether the node's row is live in its database: a root always; a row
    // written away behind the model's back (a merge) is not, and a command
    // on it would write it back alive.
    static bool RowLive(const TFolderProjectData& data);
    int SlotOf(const QModelIndex& index) const;

    // New child of the selected (or first) node; quiet: the owner's
    // handler does not hear the new selection.
    void NewChild(TGTDType AKind, bool AQuiet);
    // New sibling after (or before) the selected node, of its kind.
    void NewSibling(bool ABefore);
    // Selects a new row's node and opens its caption for editing.
    void StartEditNew(bool ACloudAccount, const QString& ATaskID, bool AQuiet);
    void SaveCaption(const QModelIndex& index, const QString& text);
    // A new node whose caption edit ended without a name goes, as a blank
    // new row of a list does (on a later turn: the view may be inside a
    // change of its current node).
    void CaptionEditClosed();
    void DiscardUnnamed(bool ACloudAccount, const QString& ATaskID);
    void MoveBy(int AStep);
    void SetExpandedBelow(const QModelIndex& index, bool expanded);
    // Runs a command; an error is shown in an error box.
    void Guarded(const std::function<void()>& command);

    void DropNode(const QModelIndex& dragged, const QModelIndex& target);
    void NodeExpandedChanged(const QModelIndex& index, bool expanded);
    void CurrentChanged(const QModelIndex& current);

    TDataMgrFolderProject* FDataMgrFolderProject = nullptr;
    TMemDataModel* FModel = nullptr;
    TTreeStateBinding* FBinding = nullptr;
    TTaskRowStyle FRowStyle;
    std::optional<bool> FOnlyAccount;
    bool FRegistered = false;
    int FEventsSuspended = 0;
    int FRemoving = 0;
    // The node the user (or a command) selected last, by key; a node a
    // removal took the selection from is reselected when it comes back in
    // the same change.
    std::optional<std::pair<bool, QString>> FSelectedKey;
    // A node a toolbar command made and selected quietly while its caption
    // is typed; the owner hears of it once the caption editor closes.
    std::optional<std::pair<bool, QString>> FQuietNewKey;
    // The new node whose caption is open for its first name.
    std::optional<std::pair<bool, QString>> FUnnamedKey;
    TFolderDragOver FOnFolderDragOver;
    TFolderDragDrop FOnFolderDragDrop;
};
