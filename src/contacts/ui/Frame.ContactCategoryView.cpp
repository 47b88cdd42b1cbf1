/*
 * Shows contact categories as a tree under a cloud and a local account root, and turns keys, menu
 * commands and drops into changes of the data manager. Commands that alter the structure write to
 * the manager first and then call Reconcile, which makes the nodes match its rows, so the tree
 * holds no structure of its own. FHashTreeNode finds a node by account and ID. TParkHandlers and
 * FQuiet keep changes made by code from being taken for user actions. FTag holds the manager's
 * last seen modify token, which lets GenerateTreeView skip a rebuild. One of the GenerateTreeView
 * overloads has to run first, since the sync callbacks do nothing before that.
 */
#include "contacts/ui/Frame.ContactCategoryView.h"

#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/store/DataMgr.ContactCategoryTree.h"
#include "contacts/store/DragContactCategoryList.h"
#include "contacts/store/FormMgr.ContactCategoryEdit.h"
#include "contacts/store/TreeFind.h"
#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/TextTools.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/ResString.h"
#include "forms/DMIcon.h"
#include "forms/GuardedCommand.h"
#include "forms/MessageBoxes.h"
#include "forms/ViewDrag.h"
#include "forms/WaitCursor.h"
#include "platform/Clock.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include <deque>
#include <functional>
#include <algorithm>

TContactCategoryHooks& ContactCategoryHooks()
{
    // Created on the first call and shared from then on. Callers get a reference, so a hook
    // assigned through it is seen by later callers.
    static TContactCategoryHooks hooks;
    return hooks;
}

// Sort order of siblings, used by sortItems and by the stable_sort in Reconcile. Equal order
// indices fall back to the ID, so the result does not depend on the order of the rows: (2, "B")
// and (2, "A") come out as A, B.
bool TContactCategoryNode::operator<(const QTreeWidgetItem& other) const
{
    // Every node of the category tree is a TContactCategoryNode.
    const auto* node = static_cast<const TContactCategoryNode*>(&other);
    if (Data.OrderIndex != node->Data.OrderIndex)
        return Data.OrderIndex < node->Data.OrderIndex;
    return Data.ContactCategoryID < node->Data.ContactCategoryID;
}

// ------------------------------------------------------------------ parking

// Parks the host's handlers and silences the frame's own reactions for its
// lifetime; restores them also when an error escapes.
class TFamContactCategory::TParkHandlers {
public:
    // Moves the handlers out and then sets the frame's own to nullptr, because a moved-from
    // callable need not be empty. Parking may nest: an inner instance finds empty handlers and
    // puts empty ones back, and the outermost returns the real ones.
    explicit TParkHandlers(TFamContactCategory& frame)
        : FFrame(frame), FChange(std::move(frame.FFolderChange)), FChanging(std::move(frame.FFolderChanging))
    {
        frame.FFolderChange = nullptr;
        frame.FFolderChanging = nullptr;
        // A count and not a flag, so that the end of a nested parking does not wake the frame
        // while an outer one still runs.
        ++frame.FQuiet;
    }
    ~TParkHandlers()
    {
        --FFrame.FQuiet;
        // Overwrites whatever the frame holds by now, so a handler assigned while parked is lost.
        FFrame.FFolderChange = std::move(FChange);
        FFrame.FFolderChanging = std::move(FChanging);
    }
    // A copy would lower FQuiet a second time and hand back handlers already moved away.
    TParkHandlers(const TParkHandlers&) = delete;
    TParkHandlers& operator=(const TParkHandlers&) = delete;

private:
    TFamContactCategory& FFrame;
    THandler FChange;
    THandler FChanging;
};

// ------------------------------------------------------------------ widgets

TContactCategoryTreeWidget::TContactCategoryTreeWidget(TFamContactCategory* frame) : QTreeWidget(frame), FFrame(frame)
{
}

void TContactCategoryTreeWidget::keyPressEvent(QKeyEvent* event)
{
    // While a caption is being edited, Enter belongs to the editor and goes on to the base class.
    if (!Editing() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Enter on the number pad carries KeypadModifier. It is removed because EnterKey compares
        // the modifiers for equality, and would otherwise not see that key as a plain Enter.
        FFrame->EnterKey(event->modifiers() & ~Qt::KeypadModifier);
        event->accept();
        return;
    }
    // The menu's short cuts act only here, and only when enabled.
    FFrame->UpdateCommands();
    const QKeySequence pressed(event->keyCombination());
    for (QAction* action : FFrame->pmContactCategory->actions()) {
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed) {
            // A short cut whose action is disabled is swallowed as well: Delete on an account root
            // does nothing and does not travel on to the tree or its parents.
            if (action->isEnabled())
                action->trigger();
            event->accept();
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

// Reached at the end of a caption edit, confirmed or cancelled alike, since the hint is only
// passed on. The base class closes the editor before the frame hears of it.
void TContactCategoryTreeWidget::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTreeWidget::closeEditor(editor, hint);
    if (FFrame)
        FFrame->CaptionEditClosed();
}

void TContactCategoryTreeWidget::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    // The right button makes the node under the pointer current, so the context menu acts on what
    // was clicked. On empty space the current node stays.
    if (event->button() == Qt::RightButton) {
        if (QTreeWidgetItem* item = itemAt(event->position().toPoint()))
            setCurrentItem(item);
    }
}

void TContactCategoryTreeWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // The actions are not kept up to date between uses, so their enabled state is worked out right
    // before the menu shows.
    FFrame->UpdateCommands();
    FFrame->pmContactCategory->popup(event->globalPos());
}

void TContactCategoryTreeWidget::startDrag(Qt::DropActions)
{
    // Called by the view's own move handling (ViewDrag): the selected
    // category.
    const PContactCategoryData data = TFamContactCategory::NodeData(currentItem());
    // Account roots are fixed, and without a current node there is nothing to drag.
    if (!data || data->IsRoot())
        return;
    const TDMIcon* icons = DMIcon();
    ViewDrag::Run(this, icons ? icons->imgProject.Pixmap(piFolder) : QPixmap());
}

void TContactCategoryTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Taken in so that each move is judged.
    if (ViewDrag::IsFrom(event, this))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TContactCategoryTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // The dragged node is taken to be the current item, the same one startDrag began with, so the
    // current item must not change while a drag is under way.
    if (ViewDrag::IsFrom(event, this) && FFrame->CanDropNode(currentItem(), target))
        event->acceptProposedAction();
    else
        ViewDrag::Refuse(event);
}

void TContactCategoryTreeWidget::dropEvent(QDropEvent* event)
{
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (ViewDrag::IsFrom(event, this))
        FFrame->DropNode(currentItem(), target);
    // The tree never moves items itself: the frame placed the node.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

TContactCategoryDelegate::TContactCategoryDelegate(TContactCategoryTreeWidget* tree)
    : QStyledItemDelegate(tree), FTree(tree)
{
}

// Gives the style a node is painted with, without painting it. initFrom does not fill the item
// option's font, so the tree's font is set before initStyleOption builds on it.
QStyleOptionViewItem TContactCategoryDelegate::StyleOf(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    option.initFrom(FTree);
    option.font = FTree->font();
    initStyleOption(&option, index);
    return option;
}

void TContactCategoryDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const TContactCategoryData* data = TFamContactCategory::NodeData(FTree->itemFromIndex(index));
    // Categories keep the standard look. Only account roots get the window text colour, and of
    // these only the default account's root is bold.
    if (!data || !data->IsRoot())
        return;
    option->palette.setColor(QPalette::Text, FTree->palette().color(QPalette::WindowText));
    option->font.setBold(data->CloudAccount == TFamContactCategory::DefaultCloudAccount());
}

// ------------------------------------------------------------------ frame

TFamContactCategory::TFamContactCategory(QWidget* AOwner) : TFamBase(AOwner)
{
    tvContactCategory = new TContactCategoryTreeWidget(this);
    tvContactCategory->setObjectName(QStringLiteral("tvContactCategory"));
    tvContactCategory->setHeaderHidden(true);
    tvContactCategory->setColumnCount(1);
    tvContactCategory->setItemDelegate(new TContactCategoryDelegate(tvContactCategory));
    tvContactCategory->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    tvContactCategory->setDragEnabled(true);
    ViewDrag::HoldDoubleClick(tvContactCategory);
    tvContactCategory->setAcceptDrops(true);
    tvContactCategory->setDragDropMode(QAbstractItemView::InternalMove);
    tvContactCategory->setContextMenuPolicy(Qt::DefaultContextMenu);
    // The selection keeps its active colours while the focus is elsewhere, so the chosen category
    // stays clearly visible when the user works in another pane.
    QPalette palette = tvContactCategory->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    tvContactCategory->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tvContactCategory);

    pmContactCategory = new QMenu(this);
    const auto add = [this](const QString& caption, const QKeySequence& key, void (TFamContactCategory::*slot)(),
                            bool groupBefore = false) {
        if (groupBefore)
            pmContactCategory->addSeparator();
        QAction* action = pmContactCategory->addAction(caption);
        action->setShortcut(key);
        // Keeps the key from acting across the whole window. The tree's keyPressEvent compares the
        // short cuts itself, so Delete or F2 pressed in another control does not touch a category.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    brbNewContactCategory = add(QStringLiteral("新建人脉分类"), QKeySequence(Qt::CTRL | Qt::Key_N),
                                &TFamContactCategory::brbNewContactCategoryClick);
    brbRename = add(QStringLiteral("重命名"), QKeySequence(Qt::Key_F2), &TFamContactCategory::brbRenameClick, true);
    brbDelete = add(QStringLiteral("删除"), QKeySequence(Qt::Key_Delete), &TFamContactCategory::brbDeleteClick);
    brbMoveUp = add(QStringLiteral("往上移"), QKeySequence(Qt::CTRL | Qt::Key_U), &TFamContactCategory::brbMoveUpClick,
                    true);
    brbMoveDown = add(QStringLiteral("往下移"), QKeySequence(Qt::CTRL | Qt::Key_D),
                      &TFamContactCategory::brbMoveDownClick);
    brbRefresh = add(QStringLiteral("刷新"), QKeySequence(Qt::Key_F5), &TFamContactCategory::brbRefreshClick, true);
    brbFullCollapse = add(QStringLiteral("全部折叠"), QKeySequence(), &TFamContactCategory::brbFullCollapseClick, true);
    brbFullExpand = add(QStringLiteral("全部展开"), QKeySequence(), &TFamContactCategory::brbFullExpandClick);
    brbOptions = add(QStringLiteral("选项"), QKeySequence(), &TFamContactCategory::brbOptionsClick, true);

    // itemChanged also comes for icons and ticks, not just captions; ItemChanged sorts this out by
    // comparing the subject.
    connect(tvContactCategory, &QTreeWidget::itemChanged, this, &TFamContactCategory::ItemChanged);
    connect(tvContactCategory, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { ExpandedChanged(item, true); });
    connect(tvContactCategory, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { ExpandedChanged(item, false); });
    // A click moves the current node before the selection, and the selected
    // node is the one both current and selected: the owner hears the change
    // once the selection follows.
    connect(tvContactCategory, &QTreeWidget::itemSelectionChanged, this, &TFamContactCategory::CurrentChanged);
}

TFamContactCategory::~TFamContactCategory()
{
    // Withdraws only this frame's own registration; when another view has become the active one
    // since, it is left in place.
    if (FDataMgrContactCategory && FDataMgrContactCategory->ActiveContactCategory() == this)
        FDataMgrContactCategory->SetActiveContactCategory(nullptr);
    FQuiet = 1;
}

void TFamContactCategory::ApplyLanguage()
{
}

void TFamContactCategory::SetDataMgrContactCategory(TDataMgrContactCategory* value)
{
    FDataMgrContactCategory = value;
    // A token remembered from the previous manager could equal the new one's by chance and make
    // GenerateTreeView skip the build. The nodes themselves stay until the next build or patch.
    FTag = -1;
}

// Key of a node in FHashTreeNode: cloud account and "ab7" give "1-AB7". The prefix lets both
// accounts hold the same ID, and the upper case makes lookups ignore case. Reconcile takes the key
// apart again and relies on the prefix being two characters long.
QString TFamContactCategory::NodeKey(bool cloudAccount, const QString& id)
{
    return (cloudAccount ? QStringLiteral("1-") : QStringLiteral("0-")) + id.toUpper();
}

// Null for a null node or one of another type, so callers can pass SelectedNode() unchecked. The
// result points into the node and dies with it: copy what is needed before a Reconcile that may
// delete the node.
PContactCategoryData TFamContactCategory::NodeData(QTreeWidgetItem* node)
{
    auto* item = dynamic_cast<TContactCategoryNode*>(node);
    return item ? &item->Data : nullptr;
}

bool TFamContactCategory::DefaultCloudAccount()
{
    const TDataMgrCenter* center = DataMgrCenter();
    // Without a data centre the cloud account counts as the default.
    return center ? center->CloudAccountDefault() : true;
}

bool TFamContactCategory::AccountShown(bool cloudAccount) const
{
    // A tree built for one account ignores the options that hide accounts, so that account shows
    // even when it is hidden elsewhere.
    if (FOnlyAccount)
        return *FOnlyAccount == cloudAccount;
    const TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        return true;
    return cloudAccount ? !center->CloudAccountHide() : !center->LocalAccountHide();
}

QTreeWidgetItem* TFamContactCategory::NodeOf(bool ACloudAccount, const QString& AContactCategoryID) const
{
    // Roots are not in FHashTreeNode; they are held in their own two pointers, which are null
    // while the account is not shown.
    if (IsAccountRootID(AContactCategoryID))
        return ACloudAccount ? FCloudAccountNode : FLocalAccountNode;
    return FHashTreeNode.value(NodeKey(ACloudAccount, AContactCategoryID), nullptr);
}

// Lists the nodes from top to bottom, parents before their children and collapsed branches
// included. Children are pushed in reverse so that the first is popped first: with A (child A1)
// and B, the stack holds B, A and yields A, A1, B. The list is a snapshot, so callers may expand
// nodes while walking it.
QList<QTreeWidgetItem*> TFamContactCategory::NodesInOrder() const
{
    QList<QTreeWidgetItem*> nodes;
    std::vector<QTreeWidgetItem*> stack;
    for (int i = tvContactCategory->topLevelItemCount() - 1; i >= 0; --i)
        stack.push_back(tvContactCategory->topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* node = stack.back();
        stack.pop_back();
        nodes << node;
        for (int i = node->childCount() - 1; i >= 0; --i)
            stack.push_back(node->child(i));
    }
    return nodes;
}

QTreeWidgetItem* TFamContactCategory::AddRoot(bool cloudAccount)
{
    auto* node = new TContactCategoryNode;
    node->Data = TContactCategoryData::Root(cloudAccount, Platform::Clock().Now());
    node->setText(0, LoadResString(cloudAccount ? LanguageCtr_DataMgr::sdxCloudAccount
                                                : LanguageCtr_DataMgr::sdxLocalAccount));
    // Neither editable nor draggable, but open to drops: dropping a category on a root moves it to
    // the top level of that account.
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
    if (const TDMIcon* icons = DMIcon())
        node->setIcon(0, icons->imgProject.Icon(cloudAccount ? piCloudRoot : piLocalRoot));
    if (FCheckable) {
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        node->setCheckState(0, Qt::Unchecked);
    }
    tvContactCategory->addTopLevelItem(node);
    return node;
}

// Makes the tree match the manager's rows. With fromEmpty it starts from nothing and takes the
// expanded state from the saved tree states; otherwise it patches, reusing the nodes whose key
// still exists so that ticks, expansion and selection survive. The order matters: roots, then row
// data, then placing under the final parents, and only then deletion, because deleting a node
// takes its remaining children along.
void TFamContactCategory::Reconcile(bool fromEmpty)
{
    TDataMgrContactCategory* model = FDataMgrContactCategory;
    TParkHandlers park(*this);
    tvContactCategory->setUpdatesEnabled(false);
    // Turns painting back on however the function is left. Declared after park, it is destroyed
    // before it, so the tree paints again before the handlers return.
    const struct TUpdates {
        QWidget* Tree;
        ~TUpdates() { Tree->setUpdatesEnabled(true); }
    } updates{tvContactCategory};
    // Kept as a key and not as a pointer, since the selected node may be deleted below.
    const QString selectedKey = [&] {
        const PContactCategoryData data = GetSelectedNodeData();
        return data ? NodeKey(data->CloudAccount, data->ContactCategoryID) : QString();
    }();
    // Expanded nodes by key: a move takes a node out of the view, which
    // forgets its state.
    QSet<QString> expanded;
    if (!fromEmpty)
        for (QTreeWidgetItem* node : NodesInOrder())
            if (node->isExpanded())
                if (const PContactCategoryData data = NodeData(node))
                    expanded.insert(NodeKey(data->CloudAccount, data->ContactCategoryID));

    if (fromEmpty) {
        tvContactCategory->clear();
        // clear() frees the nodes, so the hash and the root pointers must be emptied with it or
        // they would point at freed memory.
        FHashTreeNode.clear();
        FCloudAccountNode = FLocalAccountNode = nullptr;
        ++FBuildCount;
    }
    // The roots.
    for (const bool cloud : {true, false}) {
        QTreeWidgetItem*& root = cloud ? FCloudAccountNode : FLocalAccountNode;
        if (AccountShown(cloud) && !root)
            root = AddRoot(cloud);
        else if (!AccountShown(cloud) && root) {
            // The account's keys leave the hash before the root is deleted, as that frees the
            // whole branch. Left in, they would be found without a live row further down and their
            // freed nodes would be used.
            for (QTreeWidgetItem* node : NodesInOrder())
                if (const PContactCategoryData data = NodeData(node); data && data->CloudAccount == cloud)
                    FHashTreeNode.remove(NodeKey(cloud, data->ContactCategoryID));
            delete root;
            root = nullptr;
        }
    }

    // The rows: node data and the final parent of each.
    struct TRowPlace {
        QString Key;
        QString ParentKey; // empty: the account root
        bool Cloud;
        TContactCategoryNode* Node;
    };
    std::vector<TRowPlace> rows;
    // Holds positions in rows and not pointers, because rows still grows while this is filled.
    // Children of an account root are listed under "#1" or "#0", which cannot clash with node keys
    // such as "1-AB7".
    QHash<QString, std::vector<int>> childrenOf; // parent key -> rows
    QSet<QString> live;
    // Without active data no key becomes live, so a patch removes all the categories and leaves
    // the roots.
    if (model && model->MemData()->Active()) {
        const TMemData& data = *model->MemData();
        const int count = data.RecordCount();
        rows.reserve(count);
        for (int row = 0; row < count; ++row) {
            const bool cloud = data.ValueAt(row, model->FCloudAccount->Index()).toBool();
            if (!AccountShown(cloud))
                continue;
            const QString id = data.ValueAt(row, model->FContactCategoryID->Index()).toString();
            const QString key = NodeKey(cloud, id);
            // When an ID comes twice within one account, the first row wins. IDs that differ only
            // in case count as the same.
            if (live.contains(key))
                continue;
            live.insert(key);
            // Placement follows the tree parent, while the node data below keeps the stored
            // ParentID; the two fields are read separately. A blank tree parent or a root ID puts
            // the category directly under its account.
            const QString treeParent = data.ValueAt(row, model->FTreeParentID->Index()).toString();
            const QString parentKey =
                IsBlankStr(treeParent) || IsAccountRootID(treeParent) ? QString() : NodeKey(cloud, treeParent);
            // operator[] adds a null entry for a new key, which is filled at once through the
            // reference. An existing node is reused, so its tick and its place in the view are
            // kept.
            QTreeWidgetItem*& node = FHashTreeNode[key];
            if (!node)
                node = new TContactCategoryNode;
            auto* item = static_cast<TContactCategoryNode*>(node);
            const QString subject = data.ValueAt(row, model->FSubject->Index()).toString();
            if (item->text(0) != subject)
                item->setText(0, subject);
            TContactCategoryData& d = item->Data;
            d.ContactCategoryID = id;
            d.ContactCategoryType = cctCategory;
            d.ParentID = data.ValueAt(row, model->FParentID->Index()).toString();
            // The new order index must be in the node before the sorting below, which compares
            // this field.
            d.OrderIndex = data.ValueAt(row, model->FOrderIndex->Index()).toInt();
            d.CloudAccount = cloud;
            d.CreateDT = data.ValueAt(row, model->FCreateDT->Index()).toDateTime();
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                           Qt::ItemIsDropEnabled);
            if (item->icon(0).isNull())
                if (const TDMIcon* icons = DMIcon())
                    item->setIcon(0, icons->imgProject.Icon(piFolder));
            if (FCheckable) {
                // The setFlags above replaces the whole set, so the tick box flag has to be added
                // again on each pass. The state is set only when the node has none yet, which
                // keeps the user's ticks through a patch.
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                if (item->data(0, Qt::CheckStateRole).isNull())
                    item->setCheckState(0, Qt::Unchecked);
            }
            // The position is taken before the row is appended: with two rows present, 2 is noted
            // and the push_back below fills exactly that place.
            childrenOf[parentKey.isEmpty() ? (cloud ? QStringLiteral("#1") : QStringLiteral("#0")) : parentKey]
                .push_back(int(rows.size()));
            rows.push_back({key, parentKey, cloud, item});
        }
    }
    // Nodes whose row is gone: their surviving children are placed below
    // first, then the rest goes.
    QList<QTreeWidgetItem*> gone;
    for (auto it = FHashTreeNode.begin(); it != FHashTreeNode.end();) {
        if (!live.contains(it.key())) {
            gone << it.value();
            // erase returns the following entry, so the loop steps on by itself only in the other
            // branch.
            it = FHashTreeNode.erase(it);
        } else {
            ++it;
        }
    }
    // A fresh tree is assembled out of the view, each list of children
    // placed in its sorted order, and shown at once: items outside a view
    // send no model signals, and nothing is left to sort.
    QList<QTreeWidgetItem*> detachedRoots;
    if (fromEmpty) {
        while (tvContactCategory->topLevelItemCount() > 0)
            detachedRoots << tvContactCategory->takeTopLevelItem(0);
    }
    // Place parents before children: a breadth-first walk of the final
    // tree from the roots (the model's tree parents end at a root).
    std::deque<std::pair<QString, QTreeWidgetItem*>> queue;
    if (FCloudAccountNode)
        queue.emplace_back(QStringLiteral("#1"), FCloudAccountNode);
    if (FLocalAccountNode)
        queue.emplace_back(QStringLiteral("#0"), FLocalAccountNode);
    while (!queue.empty()) {
        // A copy on purpose: pop_front destroys the front element, and a reference to it would be
        // left dangling.
        const auto [parentKey, parentNode] = queue.front();
        queue.pop_front();
        const auto it = childrenOf.find(parentKey);
        if (it == childrenOf.end())
            continue;
        // Only a fresh tree is sorted here, before its nodes are added; a patched one is sorted in
        // the view at the end.
        if (fromEmpty)
            std::stable_sort(it->begin(), it->end(), [&rows](int a, int b) { return *rows[a].Node < *rows[b].Node; });
        QList<QTreeWidgetItem*> arriving;
        for (const int index : *it) {
            QTreeWidgetItem* node = rows[index].Node;
            // A node that already has the right parent is not touched. One that has moved is taken
            // from its old place first, because Qt does not add an item that still belongs to a
            // parent or a tree.
            if (node->parent() != parentNode) {
                if (QTreeWidgetItem* old = node->parent())
                    old->removeChild(node);
                else if (const int top = tvContactCategory->indexOfTopLevelItem(node); top >= 0)
                    tvContactCategory->takeTopLevelItem(top);
                arriving << node;
            }
            queue.emplace_back(rows[index].Key, node);
        }
        // Added together, so that a parent already in the view announces one insertion and not one
        // for each child.
        if (!arriving.isEmpty())
            parentNode->addChildren(arriving);
    }
    // The gone nodes: only the topmost of each gone branch is deleted (it
    // takes the rest with it), decided before anything is freed.
    const QSet<QTreeWidgetItem*> goneSet(gone.begin(), gone.end());
    QList<QTreeWidgetItem*> topmost;
    for (QTreeWidgetItem* node : gone) {
        bool insideGone = false;
        // If A and its child A1 both lost their rows, A1 finds A above it and is skipped, since
        // deleting A frees A1 too. Deleting both from the list could free A1 twice. A child that
        // is still live has been moved away by now.
        for (QTreeWidgetItem* up = node->parent(); up && !insideGone; up = up->parent())
            insideGone = goneSet.contains(up);
        if (!insideGone)
            topmost << node;
    }
    qDeleteAll(topmost);
    // The roots go back in the order they were taken out. A patch sorts at every level instead,
    // which also puts right an order index that changed while the parent stayed the same.
    if (fromEmpty)
        tvContactCategory->addTopLevelItems(detachedRoots);
    else
        tvContactCategory->sortItems(0, Qt::AscendingOrder);
    for (QTreeWidgetItem* node : NodesInOrder()) {
        const PContactCategoryData data = NodeData(node);
        if (!data)
            continue;
        bool open;
        if (fromEmpty) {
            TDataMgrCenter* center = DataMgrCenter();
            auto* states = center ? center->DataMgr<TDataMgrContactCategoryTree>(dmContactCategoryTree) : nullptr;
            // A fresh tree opens the nodes saved as expanded; without saved states everything
            // starts collapsed.
            open = states && states->GetExpanded(data->CloudAccount, data->ContactCategoryID);
        } else {
            // A node that is new in this patch is not in the set and so starts collapsed.
            open = expanded.contains(NodeKey(data->CloudAccount, data->ContactCategoryID));
        }
        // Expansion belongs to the view, so it can be set only now that the nodes are in it. The
        // frame is quiet meanwhile, so ExpandedChanged does not write these states back.
        if (node->isExpanded() != open)
            node->setExpanded(open);
    }
    if (!fromEmpty && !selectedKey.isEmpty()) {
        // Takes the key apart: "0-AB7" gives the local account and the ID "AB7". If that node is
        // gone, no other is chosen here.
        const bool cloud = selectedKey.startsWith(QLatin1Char('1'));
        const QString id = selectedKey.mid(2);
        QTreeWidgetItem* again =
            IsAccountRootID(id) ? (cloud ? FCloudAccountNode : FLocalAccountNode) : FHashTreeNode.value(selectedKey);
        if (again && tvContactCategory->currentItem() != again)
            SelectNode(again);
    }
}

void TFamContactCategory::GenerateTreeView()
{
    // Nothing to do when the tree already shows the accounts by option and the manager has not
    // changed since. A tree built for a single account does not qualify, hence the test of
    // FOnlyAccount.
    if (FBuilt && !FOnlyAccount && FDataMgrContactCategory && FTag == FDataMgrContactCategory->ModifyToken())
        return;
    TParkHandlers park(*this);
    // Must be cleared before Reconcile, which asks AccountShown which roots to make.
    FOnlyAccount.reset();
    Reconcile(true);
    FBuilt = true;
    if (HasGeneralOptions()) {
        const TGeneralOptions& options = GeneralOptions();
        // Goes back to the category kept in the options. The handlers are parked, so the host is
        // not told and reads the selection itself after the call.
        SelectedContactCategory(options.SelectedContactCategoryCloudAccount(), options.SelectedContactCategoryID());
    }
    FTag = FDataMgrContactCategory ? FDataMgrContactCategory->ModifyToken() : -1;
}

void TFamContactCategory::GenerateTreeView(bool ACloudAccount)
{
    // An empty FOnlyAccount equals neither true nor false, so a tree that showed the accounts by
    // option is always rebuilt here. Unlike the other overload, this one does not restore the
    // selection from the options.
    if (FBuilt && FOnlyAccount == ACloudAccount && FDataMgrContactCategory &&
        FTag == FDataMgrContactCategory->ModifyToken())
        return;
    TParkHandlers park(*this);
    FOnlyAccount = ACloudAccount;
    Reconcile(true);
    FBuilt = true;
    FTag = FDataMgrContactCategory ? FDataMgrContactCategory->ModifyToken() : -1;
}

// Selects by ID without telling the host. A blank ID, or one that has no node, leaves the
// selection as it is.
void TFamContactCategory::SelectedContactCategory(bool ACloudAccount, const QString& AContactCategoryID)
{
    if (IsBlankStr(AContactCategoryID))
        return;
    QTreeWidgetItem* node = NodeOf(ACloudAccount, AContactCategoryID);
    if (!node)
        return;
    TParkHandlers park(*this);
    SelectNode(node);
}

void TFamContactCategory::SelectNode(QTreeWidgetItem* node)
{
    tvContactCategory->setCurrentItem(node);
    if (node)
        tvContactCategory->scrollToItem(node);
}

QTreeWidgetItem* TFamContactCategory::SelectedNode() const
{
    QTreeWidgetItem* node = tvContactCategory->currentItem();
    // The current node may be deselected, and then counts as none; the commands and getters rely
    // on this one test.
    return node && node->isSelected() ? node : nullptr;
}

QTreeWidgetItem* TFamContactCategory::FirstNode() const
{
    return tvContactCategory->topLevelItemCount() > 0 ? tvContactCategory->topLevelItem(0) : nullptr;
}

PContactCategoryData TFamContactCategory::GetSelectedNodeData() const
{
    return NodeData(SelectedNode());
}

QString TFamContactCategory::GetSelectedContactCategoryID() const
{
    const PContactCategoryData data = GetSelectedNodeData();
    return data ? data->ContactCategoryID : QString();
}

QString TFamContactCategory::GetSelectedSubject() const
{
    QTreeWidgetItem* node = SelectedNode();
    return node ? node->text(0) : QString();
}

bool TFamContactCategory::GetSelectedCloudAccount() const
{
    const PContactCategoryData data = GetSelectedNodeData();
    // With nothing selected the default account is answered, so callers always have an account to
    // work with.
    return data ? data->CloudAccount : DefaultCloudAccount();
}

// ------------------------------------------------------------------ commands

void TFamContactCategory::UpdateCommands()
{
    QTreeWidgetItem* node = SelectedNode();
    const PContactCategoryData data = NodeData(node);
    const bool category = data && !data->IsRoot();
    QTreeWidgetItem* parent = node ? node->parent() : nullptr;
    // Position among the siblings; -1 for a root or when nothing is selected.
    const int at = parent ? parent->indexOfChild(node) : -1;
    brbRename->setEnabled(category);
    brbDelete->setEnabled(category);
    // With three siblings, the last one has at = 2: it can move up because 2 > 0, but not down
    // because 3 < 3 fails.
    brbMoveUp->setEnabled(category && parent && at > 0);
    brbMoveDown->setEnabled(category && parent && at + 1 < parent->childCount());
}

void TFamContactCategory::brbNewContactCategoryClick()
{
    QTreeWidgetItem* node = SelectedNode();
    // Without a selection the new category goes under the first root; in an empty tree NewChild
    // gets null and does nothing.
    NewChild(node ? node : FirstNode());
}

// On a category, Enter adds a sibling below, Shift+Enter one above and Ctrl+Enter a child; other
// combinations do nothing. On a root, or with no selection, a child is added whatever the
// modifiers, since a root can have no sibling categories.
void TFamContactCategory::EnterKey(Qt::KeyboardModifiers AModifiers)
{
    QTreeWidgetItem* node = SelectedNode();
    const PContactCategoryData data = NodeData(node);
    if (!data || data->IsRoot()) {
        NewChild(node ? node : FirstNode());
        return;
    }
    if (AModifiers == Qt::NoModifier)
        NewSibling(node, false);
    else if (AModifiers == Qt::ShiftModifier)
        NewSibling(node, true);
    else if (AModifiers == Qt::ControlModifier)
        NewChild(node);
}

void TFamContactCategory::NewChild(QTreeWidgetItem* node)
{
    const PContactCategoryData data = NodeData(node);
    if (!data || !FDataMgrContactCategory)
        return;
    // A category at the top level has an empty parent ID; the root's own ID is not passed to the
    // manager.
    const QString parentID = data->IsRoot() ? QString() : data->ContactCategoryID;
    const bool cloud = data->CloudAccount;
    const int orderIndex = TDataMgrContactCategory::GetMaxOrderIndex(cloud, parentID);
    const QString key = FDataMgrContactCategory->NewContactCategory(cloud, parentID, orderIndex);
    StartEditNew(key, cloud);
}

// Puts a new category right above or below the node. The place is settled first, the siblings'
// indices are raised from there, and only then is the row created with the freed index.
void TFamContactCategory::NewSibling(QTreeWidgetItem* node, bool before)
{
    const PContactCategoryData data = NodeData(node);
    if (!data || data->IsRoot() || !FDataMgrContactCategory)
        return;
    const bool cloud = data->CloudAccount;
    QString parentID = data->ParentID;
    if (IsAccountRootID(parentID))
        parentID.clear();
    int insertAt = data->OrderIndex;
    if (!before) {
        QTreeWidgetItem* parent = node->parent();
        const int at = parent ? parent->indexOfChild(node) : -1;
        const PContactCategoryData next = parent && at + 1 < parent->childCount() ? NodeData(parent->child(at + 1))
                                                                                  : nullptr;
        // Takes the index of the next sibling and not simply the node's own plus one, since
        // indices may have gaps: with 4 and 7, a sibling below the first gets 7. After the last
        // node, with index 4, it gets 5.
        insertAt = next ? next->OrderIndex : data->OrderIndex + 1;
    }
    TDragContactCategoryList effect;
    FDataMgrContactCategory->IncOrderIndex(cloud, parentID, effect, 1, insertAt);
    const QString key = FDataMgrContactCategory->NewContactCategory(cloud, parentID, insertAt);
    StartEditNew(key, cloud);
}

void TFamContactCategory::StartEditNew(const QString& key, bool cloudAccount)
{
    {
        TParkHandlers park(*this);
        // The new row has no node until this patch; only then can it be looked up, selected and
        // edited.
        Reconcile(false);
        if (FDataMgrContactCategory)
            FTag = FDataMgrContactCategory->ModifyToken();
        QTreeWidgetItem* node = NodeOf(cloudAccount, key);
        if (!node)
            return;
        // Opened while parked, so branches that unfold only to show the new node are not saved as
        // expanded by the user.
        for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
            if (!up->isExpanded())
                up->setExpanded(true);
        SelectNode(node);
    }
    // Outside the block above, because the handler is empty while parked. The same pattern recurs
    // in the other commands that notify the host.
    if (FFolderChange)
        FFolderChange();
    tvContactCategory->setFocus();
    tvContactCategory->editItem(tvContactCategory->currentItem(), 0);
    // Noted only when an editor has really opened, since it is the closing of that editor that
    // leads to CaptionEditClosed and uses the key up.
    if (tvContactCategory->Editing())
        FUnnamedKey = std::pair{cloudAccount, key};
}

void TFamContactCategory::CaptionEditClosed()
{
    // Taken and cleared in one step, so each new category is checked once. Ordinary renaming
    // leaves no key and ends here.
    const std::optional<std::pair<bool, QString>> made = std::exchange(FUnnamedKey, std::nullopt);
    if (!made)
        return;
    // Queued because this runs inside the view's closeEditor, where deleting the node would pull
    // it from under the view. The key is captured by value, and with this as context the call is
    // dropped if the frame is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, made] { DiscardUnnamed(made->first, made->second); }, Qt::QueuedConnection);
}

void TFamContactCategory::DiscardUnnamed(bool cloudAccount, const QString& key)
{
    // Looked up again by key, since the node may have gone between queueing and now.
    QTreeWidgetItem* node = NodeOf(cloudAccount, key);
    const PContactCategoryData data = NodeData(node);
    // Named after all, open for typing again, or given a child meanwhile:
    // it stays.
    if (!data || data->IsRoot() || !FDataMgrContactCategory || !IsBlankStr(node->text(0)) ||
        node->childCount() > 0 || (Editing() && tvContactCategory->currentItem() == node))
        return;
    RunGuarded(this, [&] {
        // Parked inside the guarded call, so the handlers are back before FFolderChange is tested
        // below, even when the discard fails with an error.
        TParkHandlers park(*this);
        FDataMgrContactCategory->DiscardContactCategory(cloudAccount, key);
        Reconcile(false);
        FTag = FDataMgrContactCategory->ModifyToken();
    });
    if (FFolderChange)
        FFolderChange();
}

void TFamContactCategory::brbRenameClick()
{
    QTreeWidgetItem* node = SelectedNode();
    const PContactCategoryData data = NodeData(node);
    // Only opens the editor; the new caption is stored by ItemChanged once it is committed.
    if (data && !data->IsRoot())
        tvContactCategory->editItem(node, 0);
}

void TFamContactCategory::ItemChanged(QTreeWidgetItem* item)
{
    // Captions set by Reconcile arrive here as well; being quiet keeps them from being written
    // back to the manager they came from.
    if (FQuiet || !FDataMgrContactCategory)
        return;
    const PContactCategoryData data = NodeData(item);
    if (!data || data->IsRoot())
        return;
    // Leaves out changes of icon or tick and edits that end with the old text, so nothing is saved
    // without need.
    if (FDataMgrContactCategory->GetSubject(data->CloudAccount, data->ContactCategoryID) == item->text(0))
        return;
    FDataMgrContactCategory->SaveSubject(data->CloudAccount, data->ContactCategoryID, item->text(0));
    // The caption already shows the new text, so the token is taken over and the next
    // GenerateTreeView does not rebuild for this change.
    FTag = FDataMgrContactCategory->ModifyToken();
}

void TFamContactCategory::brbDeleteClick()
{
    QTreeWidgetItem* node = SelectedNode();
    const PContactCategoryData data = NodeData(node);
    if (!data || data->IsRoot() || !FDataMgrContactCategory)
        return;
    // The question says how many categories go with it.
    const std::function<qsizetype(const QTreeWidgetItem*)> going = [&](const QTreeWidgetItem* AItem) {
        // Counts the node itself plus everything below it: with two children, one of which has a
        // child, 1 + 1 + 2 = 4.
        qsizetype count = 1;
        for (int i = 0; i < AItem->childCount(); ++i)
            count += going(AItem->child(i));
        return count;
    };
    if (!ComfirmBox(DeleteQuestion(1, going(node))))
        return;
    // Copied because data points into the node that Reconcile is about to delete.
    const bool cloud = data->CloudAccount;
    const QString id = data->ContactCategoryID;
    {
        TParkHandlers park(*this);
        FDataMgrContactCategory->DeleteContactCategory(cloud, id);
        Reconcile(false);
        FTag = FDataMgrContactCategory->ModifyToken();
    }
    if (FFolderChange)
        FFolderChange();
}

void TFamContactCategory::MoveBy(int step)
{
    QTreeWidgetItem* node = SelectedNode();
    const PContactCategoryData data = NodeData(node);
    QTreeWidgetItem* parent = node ? node->parent() : nullptr;
    if (!data || data->IsRoot() || !parent || !FDataMgrContactCategory)
        return;
    const int at = parent->indexOfChild(node);
    // Null at either end of the list: step -1 on the first child looks for position -1, and the
    // move ends without a change.
    const PContactCategoryData other = (at + step >= 0 && at + step < parent->childCount())
                                           ? NodeData(parent->child(at + step))
                                           : nullptr;
    if (!other)
        return;
    // The upper of the two is passed first in either direction: with A above B, moving B up and
    // moving A down both pass A, B.
    if (step < 0)
        FDataMgrContactCategory->ExchageOrderIndex(data->CloudAccount, other->ContactCategoryID,
                                                   data->ContactCategoryID);
    else
        FDataMgrContactCategory->ExchageOrderIndex(data->CloudAccount, data->ContactCategoryID,
                                                   other->ContactCategoryID);
    // The selected node is reused and stays selected, so the host is not notified of a move.
    Reconcile(false);
    FTag = FDataMgrContactCategory->ModifyToken();
}

void TFamContactCategory::brbMoveUpClick()
{
    MoveBy(-1);
}

void TFamContactCategory::brbMoveDownClick()
{
    MoveBy(1);
}

void TFamContactCategory::brbRefreshClick()
{
    if (!FDataMgrContactCategory)
        return;
    TWaitCursor wait;
    if (FSharedSource && FOnlyAccount) {
        // A private copy: the host's one account again, ticks and
        // selection of keys that still exist kept.
        TParkHandlers park(*this);
        // The shared source is loaded first, then the private copy is closed and filled again from
        // it; in another order the copy would get the old rows. Being a patch, this keeps the
        // ticks.
        FSharedSource->Load();
        FDataMgrContactCategory->MemData()->Close();
        FDataMgrContactCategory->Clone(*FSharedSource, *FOnlyAccount);
        Reconcile(false);
        FTag = FDataMgrContactCategory->ModifyToken();
        return;
    }
    {
        TParkHandlers park(*this);
        FDataMgrContactCategory->Load();
        // Forces a full build even when the token is unchanged. The parking around it covers the
        // nested one in GenerateTreeView, so the host hears nothing of the refresh.
        FBuilt = false;
        if (FOnlyAccount)
            GenerateTreeView(*FOnlyAccount);
        else
            GenerateTreeView();
    }
}

void TFamContactCategory::brbFullCollapseClick()
{
    tvContactCategory->collapseAll();
}

void TFamContactCategory::brbFullExpandClick()
{
    tvContactCategory->expandAll();
}

void TFamContactCategory::brbOptionsClick()
{
    // The options dialog comes from a hook; when none is set, the command does nothing.
    if (ContactCategoryHooks().ShowContactOptions)
        ContactCategoryHooks().ShowContactOptions(window());
}

bool TFamContactCategory::CanDropNode(QTreeWidgetItem* ADragged, QTreeWidgetItem* ATarget) const
{
    const PContactCategoryData dragged = NodeData(ADragged);
    const PContactCategoryData target = NodeData(ATarget);
    // Trees with tick boxes take no drops, roots do not move, and a category cannot change
    // accounts.
    if (FCheckable || !dragged || !target || dragged->IsRoot() || dragged->CloudAccount != target->CloudAccount)
        return false;
    // Dropping a node on itself or on its present parent would change nothing.
    if (ADragged == ATarget || ADragged->parent() == ATarget)
        return false;
    // Walks up from the target: dropping A on its own grandchild would cut the branch off from the
    // root and form a loop.
    for (QTreeWidgetItem* up = ATarget->parent(); up; up = up->parent())
        if (up == ADragged)
            return false;
    return true;
}

bool TFamContactCategory::DropNode(QTreeWidgetItem* ADragged, QTreeWidgetItem* ATarget)
{
    if (!CanDropNode(ADragged, ATarget) || !FDataMgrContactCategory)
        return false;
    const PContactCategoryData dragged = NodeData(ADragged);
    const PContactCategoryData target = NodeData(ATarget);
    const bool cloud = dragged->CloudAccount;
    const QString id = dragged->ContactCategoryID;
    const QString parentID = target->IsRoot() ? QString() : target->ContactCategoryID;
    const int orderIndex = TDataMgrContactCategory::GetMaxOrderIndex(cloud, parentID);
    // The manager has the last word: if it declines, the tree has not been touched yet and needs
    // no undoing.
    if (!FDataMgrContactCategory->SetParentIDOrderIndex(cloud, id, orderIndex, parentID))
        return false;
    {
        TParkHandlers park(*this);
        Reconcile(false);
        FTag = FDataMgrContactCategory->ModifyToken();
    }
    // Other views are told after this tree is up to date, and only if the moved category can be
    // located for the edit object sent along. The move counts as done either way.
    if (FDataMgrContactCategory->LocateContactCategory(cloud, id)) {
        TFormMgrContactCategoryEdit edit;
        edit.GetContactCategoryEdit(FDataMgrContactCategory, efsEdit);
        if (TDataMgrCenter* center = DataMgrCenter())
            center->NotifySyncUpdateContactCategoryMoveToAddChild(FDataMgrContactCategory, cloud, parentID, &edit);
    }
    return true;
}

void TFamContactCategory::ExpandedChanged(QTreeWidgetItem* item, bool expanded)
{
    // Only expansion by the user is saved, not what the code does while building or patching.
    if (FQuiet)
        return;
    const PContactCategoryData data = NodeData(item);
    TDataMgrCenter* center = DataMgrCenter();
    auto* states = center ? center->DataMgr<TDataMgrContactCategoryTree>(dmContactCategoryTree) : nullptr;
    if (data && states)
        states->SetExpanded(data->CloudAccount, data->ContactCategoryID, expanded);
}

void TFamContactCategory::CurrentChanged()
{
    if (FQuiet)
        return;
    if (FFolderChange)
        FFolderChange();
}

// ------------------------------------------------------------------ choosers

void TFamContactCategory::SetCheckable(bool value)
{
    // Changes no existing node; boxes appear with the next build or patch, so it is best called
    // before the first.
    FCheckable = value;
}

// Only adds ticks: categories not listed keep theirs, and unknown IDs are skipped. The tree must
// be built already, as the nodes are looked up.
void TFamContactCategory::SetCheckState(bool ACloudAccount, const QStringList& AContactCategoryIDs)
{
    if (!FCheckable)
        return;
    TParkHandlers park(*this);
    for (const QString& id : AContactCategoryIDs)
        if (QTreeWidgetItem* node = FHashTreeNode.value(NodeKey(ACloudAccount, id)))
            node->setCheckState(0, Qt::Checked);
}

void TFamContactCategory::GetCheckState(QStringList& AContactCategoryIDs, QStringList& AContactCategorySubjects) const
{
    if (!FCheckable)
        return;
    // Appends in tree order without clearing the lists first. ID and subject are added in pairs,
    // so the same position in both lists means the same category, provided they came in with equal
    // lengths.
    for (QTreeWidgetItem* node : NodesInOrder()) {
        const PContactCategoryData data = NodeData(node);
        if (data && !data->IsRoot() && node->checkState(0) == Qt::Checked) {
            AContactCategoryIDs << data->ContactCategoryID;
            AContactCategorySubjects << node->text(0);
        }
    }
}

bool TFamContactCategory::EndEdit()
{
    if (!Editing())
        return false;
    QWidget* editor = tvContactCategory->viewport()->findChild<QLineEdit*>();
    QAbstractItemDelegate* delegate = tvContactCategory->itemDelegate();
    if (!editor)
        return false;
    // The text is committed before the editor closes, since closing discards the editor and what
    // was typed with it. Closing also runs CaptionEditClosed, which may queue the check of a new
    // category without a name.
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void TFamContactCategory::FindText(const QString& AText)
{
    const QList<QTreeWidgetItem*> nodes = NodesInOrder();
    if (nodes.isEmpty())
        return;
    QStringList captions;
    captions.reserve(nodes.size());
    for (QTreeWidgetItem* node : nodes)
        captions << node->text(0);
    // captions and nodes run in parallel, so the position found in one is valid in the other. With
    // no selection, indexOf gives -1 as the start. A negative result means nothing to select.
    const int found = TTreeFind::Find(
        captions, int(nodes.indexOf(SelectedNode())), AText, [this](const QString& m) { InfoBox(m); },
        [this](const QString& q) { return ComfirmBox(q, true); });
    if (found < 0)
        return;
    QTreeWidgetItem* node = nodes[found];
    for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
        if (!up->isExpanded())
            up->setExpanded(true);
    // Not parked, unlike selection by ID: the host hears of the new selection, and the branches
    // opened above are saved as expanded.
    SelectNode(node);
}

TFamContactCategoryCheckView::TFamContactCategoryCheckView(QWidget* AOwner) : TFamContactCategory(AOwner)
{
    // Set before the first build, so each node gets its box when it is made. The drag settings
    // below replace those of the base constructor, in line with CanDropNode refusing trees with
    // boxes.
    SetCheckable(true);
    tvContactCategory->setDragEnabled(false);
    tvContactCategory->setAcceptDrops(false);
    tvContactCategory->setDragDropMode(QAbstractItemView::NoDragDrop);
    brbOptions->setVisible(false);
}

// ------------------------------------------------------------------ callbacks

void TFamContactCategory::SyncUpdateContactCategory(TDataMgrBase*)
{
    // Before the first build there is nothing to patch; GenerateTreeView will read the current
    // rows then. The arguments of these callbacks are not needed, because Reconcile compares all
    // the rows with the nodes.
    if (FBuilt)
        Reconcile(false);
}

void TFamContactCategory::SyncUpdateContactCategoryMgr(TDataMgrBase*)
{
    if (FBuilt)
        Reconcile(false);
}

void TFamContactCategory::SyncUpdateOrderIndex(TDataMgrBase*, TDataMgrBase*)
{
    if (FBuilt)
        Reconcile(false);
}

void TFamContactCategory::SyncUpdateMoveToAddChild(bool, const QString&, TDataMgrBase*)
{
    if (FBuilt)
        Reconcile(false);
}

void TFamContactCategory::SyncDeleteContactCategory(bool, const QString&, const QStringList&)
{
    // The deleted branch is not removed by the IDs passed in: nodes whose rows are missing from
    // the manager go by themselves in the patch.
    if (FBuilt)
        Reconcile(false);
}
