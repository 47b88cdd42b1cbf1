#pragma once
// TFamKnowledgeTreeView: the knowledge documents as a tree under the two
// account roots (or one, in the picker), with every structural command on
// them: new document as child, before or after a node, rename in place,
// icon, lock mark, the two labels, delete, move up and down, drag and drop,
// refresh, collapse and expand all.
//
// - The tree is a view over a TKnowledgeTreeModel of the cache the owner
//   sets; the model does the work and keeps its nodes current, node by
//   node. The frame adds the questions (delete, password), the keys, the
//   pop-up menu and the drawing: node pictures from DMIcon's imgKnowledge,
//   the default account's root bold in the window-text colour.
// - Expanded nodes are kept by TTreeStateBinding against the knowledge
//   tree states: restored at every build, for every node that arrives
//   later, and recorded whenever a node is expanded or collapsed by hand
//   or by collapse / expand all (roots included).
// - The owner hears a change of the selected node through
//   SelectedNodeChanged, except while a build, a refresh or a new-node
//   command runs, or a quiet selection is made. Before the user moves the
//   selection and before each new-node command the owner's changing
//   handler may refuse (the workspace asks to save its document there).
// - "加密" is a mark: the lock changes nothing of the document. Setting it
//   without a local login password asks for one first and stores its hash;
//   taking it off asks for the password, and wrong entries only leave the
//   mark on.
// - A new document whose caption edit ends without a name (Esc, or Enter
//   or a click elsewhere on a blank caption) goes for good, as a blank new
//   row of a list does: not kept, not in the recycle bin.
//
// Main thread only; needs the data centre.
#include "forms/Frame.BaseFrame.h"

#include <QItemSelection>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <optional>
#include <utility>

class QAction;
class QMenu;
class TDataMgrKnowledge;
class TFamKnowledgeTreeView;
class TKnowledgeTreeModel;
class TTreeStateBinding;

// Called with the node selected now; clearing allow stops the change.
using TKnowledgeFolderChanging = std::function<void(const QModelIndex& node, bool& allow)>;

// What the knowledge trees (the tree frame, the search results) answer
// about a node; an invalid index stands for no selection.
namespace KnowledgeNode {
// The node's account; without a node the data centre's default account.
bool CloudAccount(const QModelIndex& index);
// The node's key (a root's ID for a root) and account; without a node an
// empty key and true.
QString KnowledgeID(const QModelIndex& index, bool& ACloudAccount);
QString Subject(const QModelIndex& index);
// The view's selected row; invalid when none.
QModelIndex Selected(const QAbstractItemView* view);
// The first row of a selection change's part; invalid when empty. A click
// moves the current index before the selection, so the trees follow the
// selection change, when the selection already names the node clicked.
QModelIndex FirstRow(const QItemSelection& part);
// Asks the owner's changing handler about a move of the selection the user
// made; a refused move is put back (with reverting set meanwhile) and
// answers false.
bool AllowUserChange(QAbstractItemView* view, const TKnowledgeFolderChanging& changing, const QModelIndex& current,
                     const QModelIndex& previous, bool& reverting);
} // namespace KnowledgeNode

// tvKnowledge: hands its keys, menu and drag events to the frame.
class TKnowledgeTreeWidget : public QTreeView {
    Q_OBJECT
public:
    explicit TKnowledgeTreeWidget(TFamKnowledgeTreeView* frame);
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // Stores the open caption edit and closes it.
    void EndEdit();
    void setModel(QAbstractItemModel* model) override;

protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Drags of the selected document, started as ViewDrag says.
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Every caption edit ends here, however it ends.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    // The width the names in view need (indentation and picture included),
    // measured again at the next layout once rows came, went or opened,
    // and widened as rows scroll into view or grow.
    int NamesWidth();
    void FitNames();
    int RowNeed(const QModelIndex& ARow) const;
    int RowsInViewNeed() const;
    void WidenTo(int ANeed);
    void WidenToRowsInView();

    TFamKnowledgeTreeView* FFrame;
    int FNamesWidth = 0;
    bool FNamesMeasured = false;
    bool FMeasurePending = false;
};

// Draws a node's picture and the roots' font (in the owner's window-text
// colour); a finished caption edit is stored through the frame (none: the
// tree is not edited, as the search results).
class TKnowledgeTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TKnowledgeTreeDelegate(QWidget* owner, TFamKnowledgeTreeView* frame);
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void Detach() { FFrame = nullptr; FOwner = nullptr; }
    // One picture for every document (-1: each node's own).
    void SetDocumentImage(int image) { FDocumentImage = image; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QWidget* FOwner;
    TFamKnowledgeTreeView* FFrame;
    int FDocumentImage = -1;
};

class TFamKnowledgeTreeView : public TFamBase {
    Q_OBJECT
public:
    using TFolderChanging = TKnowledgeFolderChanging;

    explicit TFamKnowledgeTreeView(QWidget* AOwner = nullptr);
    ~TFamKnowledgeTreeView() override;

    // The cache shown; set once, before the first build.
    void SetDataMgrKnowledge(TDataMgrKnowledge* value);
    TDataMgrKnowledge* DataMgrKnowledge() const { return FDataMgrKnowledge; }
    TKnowledgeTreeModel* Model() const { return FModel; }
    // Makes the model the cache's tree, which hears changes saved
    // elsewhere (or takes it back).
    void SetRegistered(bool registered);
    void SetOnFolderChanging(TFolderChanging handler) { FFolderChanging = std::move(handler); }

    // Both accounts; selects the remembered selection of the general
    // options, unless its reading ended a run on a damaged database
    // (DamageRecord). Nothing when the cache's token is the one built from.
    void GenerateTreeView();
    // One account only; nothing is selected.
    void GenerateTreeView(bool ACloudAccount);

    // ---- the selected node
    // Without selection the data centre's default account.
    bool GetSelectCloudAccount() const;
    // A root's id for a root; an empty id and true without selection.
    QString GetSelectKnowledgeID(bool& ACloudAccount) const;
    QString GetSelectKnowledgeSubject() const;
    QModelIndex SelectedIndex() const;
    // Selects quietly (the owner does not hear it).
    void SelectedKnowledge(bool ACloudAccount, const QString& AKnowledgeID);
    // Selects with the owner's handler running; nothing for an empty key or
    // one without node.
    void SelectedNode(bool ACloudAccount, const QString& AKnowledgeID);
    bool Editing() const;
    // Ends an open caption edit, storing the typed text.
    void EndEdit();

    // ---- commands (also called by the owners' own buttons)
    void brbNewKnowledgeClick();
    void btnNewKnowledgeBeforeClick();
    void btnNewKnowledgeAfterClick();
    void brbRenameClick();
    void brbDeleteClick();
    void brbSetIconClick();
    void brbEncryptClick();
    void brbMaximClick();
    void brbSuccKnowledgeClick();
    void brbMoveUpClick();
    void brbMoveDownClick();
    void brbRefreshClick();
    void brbFullCollapseClick();
    void brbFullExpandClick();
    // Enables and presses the menu's items for the selected node.
    void pmKnowledgePopup();
    // The Enter key (see the table in NewByEnter).
    void EnterKey(Qt::KeyboardModifiers AModifiers);
    // Whether the selected node may be dropped on the target, and the drop.
    bool DragOverNode(const QModelIndex& ATarget) const;
    bool DropOnNode(const QModelIndex& ATarget);

    TKnowledgeTreeWidget* tvKnowledge;
    QMenu* pmKnowledge;
    QAction* btnNewKnowledgeBefore;
    QAction* btnNewKnowledgeAfter;
    QAction* brbNewKnowledge;
    QAction* brbRename;
    QAction* brbDelete;
    QAction* brbSetIcon;
    QAction* brbEncrypt;
    QMenu* bsiRecommend;
    QAction* brbMaxim;
    QAction* brbSuccKnowledge;
    QAction* brbMoveUp;
    QAction* brbMoveDown;
    QAction* brbRefresh;
    QAction* brbFullCollapse;
    QAction* brbFullExpand;

signals:
    // The selected node changed (not while events are suspended).
    void SelectedNodeChanged();

private:
    friend class TKnowledgeTreeWidget;
    friend class TKnowledgeTreeDelegate;
    class TSuspendEvents;

    void Bind();
    void SelectIndex(const QModelIndex& index, bool quiet);
    // The owner's changing handler for the selected node; false: refused.
    bool AllowChange();
    // Selects a new node, hands the owner the selection and opens its
    // caption for editing.
    void StartEditNew(const QModelIndex& index);
    // A new document whose caption edit ended without a name goes, as a
    // blank new row of a list does (on a later turn: the view may be inside
    // a change of its current node).
    void CaptionEditClosed();
    void DiscardUnnamed(bool ACloudAccount, const QString& AKnowledgeID);
    void SaveCaption(const QModelIndex& index, const QString& text);
    void SetAllExpanded(const QModelIndex& parent, bool expanded);
    void SelectionChanged(const QModelIndex& current, const QModelIndex& previous);
    void Guarded(const std::function<void()>& command);

    TDataMgrKnowledge* FDataMgrKnowledge = nullptr;
    TKnowledgeTreeModel* FModel = nullptr;
    TKnowledgeTreeDelegate* FDelegate = nullptr;
    TTreeStateBinding* FBinding = nullptr;
    TFolderChanging FFolderChanging;
    int FEventsSuspended = 0;
    bool FReverting = false;
    bool FChangeAllowed = false;
    // The new document whose caption is open for its first name.
    std::optional<std::pair<bool, QString>> FUnnamedKey;
};
