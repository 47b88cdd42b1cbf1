/*
 * Shows the cloud and the local account as two root nodes, each carrying its own
 * TFolderProjectData. GenerateTreeView rebuilds both through AddRoot, and NodeData leads from a
 * tree item back to its record for the delegate and the selection queries. The records live inside
 * the nodes, so a rebuild invalidates every pointer obtained before it.
 */
#include "forms/Frame.AccountTreeView.h"

#include "core/DataMgr.Center.h"
#include "core/TextTools.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/ResString.h"
#include "forms/DMIcon.h"
#include "forms/ViewDrag.h"
#include "platform/Clock.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// A node with its record; the tree orders nodes by the record's order
// index.
class TAccountNode : public QTreeWidgetItem {
public:
    TFolderProjectData Data;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // An item of another class has no order index, so the comparison falls back to
        // QTreeWidgetItem's own.
        const auto* node = dynamic_cast<const TAccountNode*>(&other);
        return node ? Data.OrderIndex < node->Data.OrderIndex : QTreeWidgetItem::operator<(other);
    }
};

} // namespace

TAccountTreeDelegate::TAccountTreeDelegate(TAccountTreeWidget* tree) : QStyledItemDelegate(tree), FTree(tree)
{
}

// Builds the style outside painting by running the same initStyleOption the painter uses, so a
// caller reads the very font and colours a row is drawn with.
QStyleOptionViewItem TAccountTreeDelegate::StyleOf(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    option.initFrom(FTree);
    option.font = FTree->font();
    initStyleOption(&option, index);
    return option;
}

void TAccountTreeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base fills the option from the model first; run later, it could overwrite the changes
    // below.
    QStyledItemDelegate::initStyleOption(option, index);
    const TFolderProjectData* data = TFamAccountTree::NodeData(FTree->itemFromIndex(index));
    if (!data || (data->FolderProjectType != fptCloudAccount && data->FolderProjectType != fptLocalAccount))
        return;
    option->palette.setColor(QPalette::Text, FTree->palette().color(QPalette::WindowText));
    // Asked at every paint, so a change of the default account shows at once.
    option->font.setBold(data->CloudAccount == TFamAccountTree::DefaultCloudAccount());
}

TAccountTreeWidget::TAccountTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
}

void TAccountTreeWidget::mousePressEvent(QMouseEvent* event)
{
    // The base handles the press first. A right click then makes the node under the mouse current,
    // so that what follows acts on that node; over empty space nothing more is set.
    QTreeWidget::mousePressEvent(event);
    if (event->button() == Qt::RightButton) {
        if (QTreeWidgetItem* item = itemAt(event->position().toPoint()))
            setCurrentItem(item);
    }
}

TFamAccountTree::TFamAccountTree(QWidget* AOwner) : TFamBase(AOwner)
{
    tvAccount = new TAccountTreeWidget(this);
    tvAccount->setHeaderHidden(true);
    tvAccount->setColumnCount(1);
    tvAccount->setRootIsDecorated(false);
    tvAccount->setDragEnabled(true);
    ViewDrag::HoldDoubleClick(tvAccount);
    tvAccount->setDragDropMode(QAbstractItemView::DragOnly);
    tvAccount->setItemDelegate(new TAccountTreeDelegate(tvAccount));
    // The selection stays visible when the tree loses the focus.
    QPalette palette = tvAccount->palette();
    // Qt draws an unfocused window's selection with the Inactive colours, so these take over the
    // Active ones.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    tvAccount->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tvAccount);
}

// Null for a null node as well as for an item that is not an account node, so callers can pass the
// result of a lookup unchecked.
TFolderProjectData* TFamAccountTree::NodeData(QTreeWidgetItem* node)
{
    auto* account = dynamic_cast<TAccountNode*>(node);
    return account ? &account->Data : nullptr;
}

// Without a data centre the cloud account counts as the default.
bool TFamAccountTree::DefaultCloudAccount()
{
    const TDataMgrCenter* center = DataMgrCenter();
    return center ? center->CloudAccountDefault() : true;
}

// The key alone decides the account: CloudRootID gives the cloud type and icon, any other key the
// local ones. The tree owns the node once it is added.
QTreeWidgetItem* TFamAccountTree::AddRoot(const QString& caption, const QString& key, int orderIndex,
                                          const QDateTime& built)
{
    auto* node = new TAccountNode;
    node->setText(0, caption);
    TFolderProjectData& data = node->Data;
    data.TaskID = key;
    data.CloudAccount = SameText(key, CloudRootID);
    data.FolderProjectType = data.CloudAccount ? fptCloudAccount : fptLocalAccount;
    data.ProjectType = pjtNone;
    data.ParentID.clear();
    data.OrderIndex = orderIndex;
    data.Status = 0;
    data.CreateDT = built;
    if (const TDMIcon* icons = DMIcon())
        node->setIcon(0, icons->imgProject.Icon(data.CloudAccount ? piCloudRoot : piLocalRoot));
    tvAccount->addTopLevelItem(node);
    return node;
}

void TFamAccountTree::GenerateTreeView()
{
    tvAccount->setUpdatesEnabled(false);
    // Turns updates on again on every way out, also when a call below throws; otherwise the tree
    // would stay frozen.
    const struct TRestore {
        QWidget* Tree;
        ~TRestore() { Tree->setUpdatesEnabled(true); }
    } restore{tvAccount};
    // clear() deletes the nodes, so the pointers are dropped first; a handler running during the
    // clearing finds null instead of a deleted node.
    FCloudAccountNode = nullptr;
    FLocalAccountNode = nullptr;
    tvAccount->clear();
    // Read once, so that both roots carry the same creation time.
    const QDateTime built = Platform::Clock().Now();
    FCloudAccountNode = AddRoot(LoadResString(LanguageCtr_DataMgr::sdxCloudAccount), CloudRootID, 1, built);
    FLocalAccountNode = AddRoot(LoadResString(LanguageCtr_DataMgr::sdxLocalAccount), LocalRootID, 2, built);
    // Sorts through TAccountNode's operator<, so order index 1 puts the cloud account above the
    // local one with 2, whatever the captions are.
    tvAccount->sortItems(0, Qt::AscendingOrder);
}

// The pointer leads into the selected node and must not be kept across GenerateTreeView.
TFolderProjectData* TFamAccountTree::GetSelectedNodeData() const
{
    const QList<QTreeWidgetItem*> selected = tvAccount->selectedItems();
    return selected.isEmpty() ? nullptr : NodeData(selected.first());
}

// With nothing selected, the default account answers instead, so a caller gets a usable account in
// either case.
bool TFamAccountTree::GetSelectedCloudAccount() const
{
    const TFolderProjectData* data = GetSelectedNodeData();
    return data ? data->CloudAccount : DefaultCloudAccount();
}
