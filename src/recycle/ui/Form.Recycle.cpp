/*
 * Builds the recycle-bin workspace and wires its parts together. A change of the tree's current
 * item loads that account's list into the view, and the tool bar starts the view's batches over
 * all listed rows. LoadInitData only selects a node and lets the tree's signal do the loading,
 * while LoadCurrentData loads again without a change of selection. The view gets the tree and the
 * three actions so that it can disable them while a batch runs.
 */
#include "recycle/ui/Form.Recycle.h"

#include "forms/Frame.AccountTreeView.h"
#include "recycle/ui/Frame.RecycleView.h"
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

TFmRecycle::TFmRecycle(QWidget* AParent) : TFmWorkspace(AParent)
{
    setObjectName(QStringLiteral("FmRecycle"));
    setWindowTitle(QStringLiteral("回收站"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    barRecycle = NewToolBar(QStringLiteral("barRecycle"), this);
    brbClearRecycle =
        AddToolAction(barRecycle, QStringLiteral("brbClearRecycle"), QStringLiteral("清空回收站"), tiDelete);
    brbRetoreAll = AddToolAction(barRecycle, QStringLiteral("brbRetoreAll"), QStringLiteral("还原所有内容"), tiOpen);
    brbRefresh = AddToolAction(barRecycle, QStringLiteral("brbRefresh"), QStringLiteral("刷新"), tiRefresh);
    layout->addWidget(barRecycle);

    splLeft = new QSplitter(Qt::Horizontal, this);
    splLeft->setObjectName(QStringLiteral("splLeft"));
    splLeft->setHandleWidth(4);
    splLeft->setChildrenCollapsible(false);
    pnlLeft = new QWidget(splLeft);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    auto* leftLayout = new QVBoxLayout(pnlLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    FFamAccountTree = new TFamAccountTree(pnlLeft);
    leftLayout->addWidget(FFamAccountTree);
    FFamRecycleView = new TFamRecycleView(splLeft);
    // The view's Reload takes its account from this tree's current item; without the tree it would
    // load nothing.
    FFamRecycleView->FFamAccountTree = FFamAccountTree;
    FFamRecycleView->AddBusyControl(brbClearRecycle);
    FFamRecycleView->AddBusyControl(brbRetoreAll);
    FFamRecycleView->AddBusyControl(brbRefresh);
    splLeft->addWidget(pnlLeft);
    splLeft->addWidget(FFamRecycleView);
    // With factors 0 and 1 a wider window gives its extra room to the list, and the left panel
    // keeps its width.
    splLeft->setStretchFactor(0, 0);
    splLeft->setStretchFactor(1, 1);
    layout->addWidget(splLeft, 1);

    connect(FFamAccountTree->tvAccount, &QTreeWidget::currentItemChanged, FFamRecycleView,
            [this](QTreeWidgetItem* current) { FFamRecycleView->tvRecycleChange(current); });
    connect(splLeft, &QSplitter::splitterMoved, this, [this] { splLeftMoved(); });
    connect(brbClearRecycle, &QAction::triggered, this, [this] { FFamRecycleView->PhysicsDeleteAllRecycle(); });
    connect(brbRetoreAll, &QAction::triggered, this, [this] { FFamRecycleView->RestoreAllRecycle(); });
    connect(brbRefresh, &QAction::triggered, this, [this] { LoadCurrentData(); });

    splLeft->setSizes({LeftBarWidth(), 800});
}

void TFmRecycle::LoadInitData()
{
    FFamAccountTree->GenerateTreeView();
    QTreeWidgetItem* node = TFamAccountTree::DefaultCloudAccount() ? FFamAccountTree->CloudAccountNode()
                                                                   : FFamAccountTree->LocalAccountNode();
    // Falls back to the first root; an empty tree has none, so nothing is selected and nothing
    // loads.
    if (!node)
        node = FFamAccountTree->tvAccount->topLevelItem(0);
    if (node)
        FFamAccountTree->tvAccount->setCurrentItem(node);
}

void TFmRecycle::LeftShow()
{
    ApplyLeftBarWidth(splLeft);
}

void TFmRecycle::LoadCurrentData()
{
    // The view would refuse the load during a batch anyway, but the last branch could still move
    // the tree's selection.
    if (FFamRecycleView->Busy())
        return;
    QTreeWidget* tree = FFamAccountTree->tvAccount;
    // Selecting the item that is already current raises no signal, so the load is called directly
    // here; in the other branch the change of selection does it.
    if (QTreeWidgetItem* current = tree->currentItem())
        FFamRecycleView->tvRecycleChange(current);
    else if (QTreeWidgetItem* first = tree->topLevelItem(0))
        tree->setCurrentItem(first);
}

bool TFmRecycle::GetNewItemParent(QString& AParentID, bool& ACloudAccount)
{
    AParentID.clear();
    ACloudAccount = FFamAccountTree->GetSelectedCloudAccount();
    return true;
}

void TFmRecycle::splLeftMoved()
{
    SaveLeftBarWidth(pnlLeft);
}
