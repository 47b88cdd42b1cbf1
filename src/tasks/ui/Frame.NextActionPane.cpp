/*
 * Builds and rebuilds a two-level tree, account roots with value nodes beneath them, and wires its
 * pop-up menu. GenerateTreeView stores the view and range, clears the tree and calls AddRoot for
 * each account that is not hidden; AddRoot takes the content from the virtual methods of the
 * derived class. Because those methods are pure virtual here, the constructor creates only empty
 * widgets, and the tree stays empty until GenerateTreeView is called.
 */
#include "tasks/ui/Frame.NextActionPane.h"

#include "core/DataMgr.Center.h"
#include "core/Utf8Text.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Recursive: a leaf gives its caption alone, a parent adds its children in brackets, so a root A
// with nodes B and C gives "A(B C)".
QString ItemText(const QTreeWidgetItem* AItem)
{
    QString text = AItem->text(0);
    if (AItem->childCount() == 0)
        return text;
    QStringList children;
    for (int k = 0; k < AItem->childCount(); ++k)
        children << ItemText(AItem->child(k));
    return text + QLatin1Char('(') + children.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace

TFamNextActionPane::TFamNextActionPane(QWidget* AOwner) : TFamBase(AOwner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FTree = new QTreeWidget(this);
    FTree->setHeaderHidden(true);
    FTree->setColumnCount(1);
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(FTree);

    pmTree = new QMenu(this);
    pmTree->setObjectName(QStringLiteral("pmTree"));
    brbRefresh = pmTree->addAction(U("刷新"));
    brbRefresh->setObjectName(QStringLiteral("brbRefresh"));
    pmTree->addSeparator();
    brbFullCollapse = pmTree->addAction(U("全部折叠"));
    brbFullCollapse->setObjectName(QStringLiteral("brbFullCollapse"));
    brbFullExpand = pmTree->addAction(U("全部展开"));
    brbFullExpand->setObjectName(QStringLiteral("brbFullExpand"));
    connect(brbRefresh, &QAction::triggered, this, [this] { brbRefreshClick(); });
    connect(brbFullCollapse, &QAction::triggered, this, [this] { brbFullCollapseClick(); });
    connect(brbFullExpand, &QAction::triggered, this, [this] { brbFullExpandClick(); });
    connect(FTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmTree->exec(FTree->viewport()->mapToGlobal(pos)); });
}

QTreeWidgetItem* TFamNextActionPane::AddRoot(bool ACloudAccount)
{
    auto* root = new QTreeWidgetItem(FTree);
    FillRootNode(root, ACloudAccount);
    // An item constructed with a parent is appended as its last child, so the nodes keep the order
    // of the list.
    for (const QString& value : ValuesInUse(ACloudAccount)) {
        auto* node = new QTreeWidgetItem(root);
        FillValueNode(node, value, ACloudAccount);
    }
    return root;
}

void TFamNextActionPane::GenerateTreeView(TDataViewType ADataViewType, const QDateTime& ABeginDT,
                                          const QDateTime& AEndDT)
{
    FDataViewType = ADataViewType;
    FBeginDT = ABeginDT;
    FEndDT = AEndDT;
    const TDataMgrCenter* center = DataMgrCenter();
    // The build selects nothing, so the owner hears no change of node.
    const QSignalBlocker blocker(FTree);
    FTree->setUpdatesEnabled(false);
    FTree->clear();
    // clear() has deleted the old items, so both pointers are dropped at once. An account that is
    // hidden this time keeps a null pointer.
    FCloudAccountNode = nullptr;
    FLocalAccountNode = nullptr;
    // Turns painting back on however the method ends, also when a query throws. It is declared
    // after the signal blocker and so is destroyed first, while signals are still blocked.
    struct TRestore {
        QTreeWidget* Tree;
        ~TRestore() { Tree->setUpdatesEnabled(true); }
    } restore{FTree};
    if (center && !center->CloudAccountHide())
        FCloudAccountNode = AddRoot(true);
    if (center && !center->LocalAccountHide())
        FLocalAccountNode = AddRoot(false);
    FTree->expandAll();
}

QString TFamNextActionPane::TreeText() const
{
    QStringList roots;
    for (int k = 0; k < FTree->topLevelItemCount(); ++k)
        roots << ItemText(FTree->topLevelItem(k));
    return roots.join(QLatin1Char(' '));
}

void TFamNextActionPane::brbRefreshClick()
{
    // The members are passed by reference to the method that assigns them, which is a harmless
    // self-assignment.
    GenerateTreeView(FDataViewType, FBeginDT, FEndDT);
}

void TFamNextActionPane::brbFullCollapseClick()
{
    FTree->collapseAll();
}

void TFamNextActionPane::brbFullExpandClick()
{
    FTree->expandAll();
}
