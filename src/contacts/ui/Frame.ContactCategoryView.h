#pragma once
// TFamContactCategory: the user's contact categories of both accounts (or
// of one) as one tree under the account roots, where the user creates,
// renames, deletes, reorders and re-parents them; the first filter pane of
// the contact workspace and the tree of the category choosers.
//
// - The frame draws the rows of the category model its host assigns
//   (DataMgrContactCategory); every change goes through that model. A node
//   hangs under the row's TreeParentID, which the model keeps free of
//   cycles (a category whose parent chain loops, is missing or leaves its
//   account hangs under its account root). Siblings are ordered by
//   OrderIndex, then by key, so equal order indexes still give one order.
// - Nodes are found through an index keyed "1-" / "0-" + category key.
// - The build and every Sync... callback bring the tree to the model's
//   rows in place (Reconcile): nodes are added, refreshed, moved and
//   dropped, never cleared, so selection and expanded nodes stay. The
//   parents are placed before their children, so a move never hangs a
//   node under itself. Depth is walked without recursion.
// - GenerateTreeView does nothing while the model's ModifyToken equals the
//   one of the last build.
// - Expanded states: the user's expand and collapse are stored at once
//   through the data centre's TDataMgrContactCategoryTree; builds,
//   restructurings and callbacks store nothing.
// - The host's change handlers (SetOnFolderChange, SetOnFolderChanging)
//   are parked during every programmatic change and restored by a scope
//   guard, also when an error escapes.
// - Commands act on the selected node; their short cuts act only while
//   the tree has the keyboard focus, and only when the command is enabled.
// - A new category whose caption edit ends without a name (Esc, or Enter or
//   a click elsewhere on a blank caption) goes for good, as a blank new row
//   of a list does: not kept, not in the recycle bin.
// - Options goes through ContactCategoryHooks().ShowContactOptions; unset,
//   it does nothing.
// Main thread only; needs the data centre.
#include "contacts/store/ContactCategoryData.h"
#include "core/DataMgr.SyncReceiver.h"
#include "forms/Frame.BaseFrame.h"

#include <QHash>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <functional>
#include <optional>
#include <utility>

class QAction;
class QMenu;
class TDataMgrContactCategory;
class TFamContactCategory;

// The tick-box tree of the multiple chooser: the category tree with a tick
// box on every node, no drag and no Options command.
class TFamContactCategoryCheckView;

struct TContactCategoryHooks {
    // The contact options dialog, modal to owner.
    std::function<void(QWidget* owner)> ShowContactOptions;
};
TContactCategoryHooks& ContactCategoryHooks();

// A node with its record.
class TContactCategoryNode : public QTreeWidgetItem {
public:
    TContactCategoryData Data;
    bool operator<(const QTreeWidgetItem& other) const override;
};

class TContactCategoryTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit TContactCategoryTreeWidget(TFamContactCategory* frame);
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    using QTreeWidget::itemFromIndex;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Drags of the selected category, started as ViewDrag says.
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Every caption edit ends here, however it ends.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    TFamContactCategory* FFrame;
};

// Draws the default account's root bold, the other root regular, both in
// the window-text colour.
class TContactCategoryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TContactCategoryDelegate(TContactCategoryTreeWidget* tree);
    QStyleOptionViewItem StyleOf(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    TContactCategoryTreeWidget* FTree;
};

class TFamContactCategory : public TFamBase, public IContactCategorySyncReceiver {
    Q_OBJECT
public:
    using THandler = std::function<void()>;

    explicit TFamContactCategory(QWidget* AOwner = nullptr);
    // Unregisters itself when it is its model's receiver.
    ~TFamContactCategory() override;

    TDataMgrContactCategory* DataMgrContactCategory() const { return FDataMgrContactCategory; }
    void SetDataMgrContactCategory(TDataMgrContactCategory* value);
    // The host's handlers of a selection change and of the change about to
    // happen; parked during programmatic changes.
    void SetOnFolderChange(THandler handler) { FFolderChange = std::move(handler); }
    void SetOnFolderChanging(THandler handler) { FFolderChanging = std::move(handler); }

    // Both accounts (hidden ones left out), then the node remembered in the
    // general options is selected.
    void GenerateTreeView();
    // One account only; selects nothing.
    void GenerateTreeView(bool ACloudAccount);
    void SelectedContactCategory(bool ACloudAccount, const QString& AContactCategoryID);

    PContactCategoryData GetSelectedNodeData() const;
    QString GetSelectedContactCategoryID() const;
    QString GetSelectedSubject() const;
    bool GetSelectedCloudAccount() const;

    QTreeWidgetItem* CloudAccountNode() const { return FCloudAccountNode; }
    QTreeWidgetItem* LocalAccountNode() const { return FLocalAccountNode; }
    QTreeWidgetItem* NodeOf(bool ACloudAccount, const QString& AContactCategoryID) const;
    static PContactCategoryData NodeData(QTreeWidgetItem* node);
    // Every node in tree order (collapsed branches included), without
    // recursion.
    QList<QTreeWidgetItem*> NodesInOrder() const;
    // The default account (the data centre's; cloud without one).
    static bool DefaultCloudAccount();

    // ---- commands
    void brbNewContactCategoryClick();
    void brbRenameClick();
    void brbDeleteClick();
    void brbMoveUpClick();
    void brbMoveDownClick();
    void brbRefreshClick();
    void brbFullCollapseClick();
    void brbFullExpandClick();
    void brbOptionsClick();
    // The Enter key with its modifiers.
    void EnterKey(Qt::KeyboardModifiers AModifiers);
    void UpdateCommands();
    // Whether a node may be dropped onto another, and the drop itself.
    bool CanDropNode(QTreeWidgetItem* ADragged, QTreeWidgetItem* ATarget) const;
    bool DropNode(QTreeWidgetItem* ADragged, QTreeWidgetItem* ATarget);

    // ---- IContactCategorySyncReceiver
    void SyncUpdateContactCategory(TDataMgrBase* contactCategoryEdit) override;
    void SyncUpdateContactCategoryMgr(TDataMgrBase* dataMgrContactCategory) override;
    void SyncUpdateOrderIndex(TDataMgrBase* contactCategoryEdit1, TDataMgrBase* contactCategoryEdit2) override;
    void SyncUpdateMoveToAddChild(bool cloudAccount, const QString& parentID,
                                  TDataMgrBase* contactCategoryEdit) override;
    void SyncDeleteContactCategory(bool cloudAccount, const QString& contactCategoryID,
                                   const QStringList& contactCategoryIDs) override;

    // ---- choosers
    // A tick box on every node (the check tree).
    void SetCheckable(bool value);
    bool Checkable() const { return FCheckable; }
    // Ticks the nodes of the keys (keys without a node are skipped).
    void SetCheckState(bool ACloudAccount, const QStringList& AContactCategoryIDs);
    // The ticked categories in tree order (ticked roots left out).
    void GetCheckState(QStringList& AContactCategoryIDs, QStringList& AContactCategorySubjects) const;
    // The frame shows a private copy of one account of this shared model:
    // Refresh reloads the shared model and copies the account again,
    // keeping the ticks and the selection of keys that still exist.
    void SetSharedSource(TDataMgrContactCategory* shared) { FSharedSource = shared; }
    bool Editing() const { return tvContactCategory->Editing(); }
    // Ends a caption edit, keeping (and storing) its text; false when none
    // was open.
    bool EndEdit();
    // The find box: searches the captions after the selected node.
    void FindText(const QString& AText);

    // How many times the tree was built from empty (tests).
    int BuildCount() const { return FBuildCount; }
    // The model's token the tree was last built for.
    qint32 Tag() const { return FTag; }

    TContactCategoryTreeWidget* tvContactCategory;
    QMenu* pmContactCategory;
    QAction* brbNewContactCategory;
    QAction* brbRename;
    QAction* brbDelete;
    QAction* brbMoveUp;
    QAction* brbMoveDown;
    QAction* brbRefresh;
    QAction* brbFullCollapse;
    QAction* brbFullExpand;
    QAction* brbOptions;

protected:
    void ApplyLanguage() override;

private:
    friend class TContactCategoryTreeWidget;
    class TParkHandlers;

    static QString NodeKey(bool cloudAccount, const QString& id);
    // Brings the nodes to the model's rows in place; fromEmpty clears first.
    void Reconcile(bool fromEmpty);
    QTreeWidgetItem* AddRoot(bool cloudAccount);
    bool AccountShown(bool cloudAccount) const;
    QTreeWidgetItem* SelectedNode() const;
    QTreeWidgetItem* FirstNode() const;
    void SelectNode(QTreeWidgetItem* node);
    void NewChild(QTreeWidgetItem* node);
    void NewSibling(QTreeWidgetItem* node, bool before);
    void StartEditNew(const QString& key, bool cloudAccount);
    // A new category whose caption edit ended without a name goes, as a
    // blank new row of a list does (on a later turn: the view may be inside
    // a change of its current node).
    void CaptionEditClosed();
    void DiscardUnnamed(bool cloudAccount, const QString& key);
    void MoveBy(int step);
    void ItemChanged(QTreeWidgetItem* item);
    void ExpandedChanged(QTreeWidgetItem* item, bool expanded);
    void CurrentChanged();

    TDataMgrContactCategory* FDataMgrContactCategory = nullptr;
    QHash<QString, QTreeWidgetItem*> FHashTreeNode;
    QTreeWidgetItem* FCloudAccountNode = nullptr;
    QTreeWidgetItem* FLocalAccountNode = nullptr;
    THandler FFolderChange;
    THandler FFolderChanging;
    std::optional<bool> FOnlyAccount;
    qint32 FTag = -1;
    bool FBuilt = false;
    bool FCheckable = false;
    TDataMgrContactCategory* FSharedSource = nullptr;
    int FQuiet = 0;
    int FBuildCount = 0;
    // The new category whose caption is open for its first name.
    std::optional<std::pair<bool, QString>> FUnnamedKey;
};

class TFamContactCategoryCheckView : public TFamContactCategory {
    Q_OBJECT
public:
    explicit TFamContactCategoryCheckView(QWidget* AOwner = nullptr);
};
