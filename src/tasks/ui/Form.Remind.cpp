#include "tasks/ui/Form.Remind.h"

#include "core/UnvisibleOptions.h"
#include "forms/Frame.AccountTreeView.h"
#include "forms/GuardedCommand.h"
#include "tasks/store/FormMgr.RemindEdit.h"
#include "tasks/ui/Frame.Remind.h"
#include "tasks/ui/RecordEditors.h"
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

TFmRemind::TFmRemind(QWidget* AParent) : TFmWorkspace(AParent)
{
    setObjectName(QStringLiteral("FmRemind"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    barRemind = NewToolBar(QStringLiteral("barRemind"), this);
    barRemind->setWindowTitle(QStringLiteral("Remind"));
    brbNewRemind = AddToolAction(barRemind, QStringLiteral("brbNewRemind"), QString::fromUtf8("新建提醒"), tiNew);
    brbDeleteRemind =
        AddToolAction(barRemind, QStringLiteral("brbDeleteRemind"), QString::fromUtf8("删除提醒"), tiDelete);
    brbRefresh = AddToolAction(barRemind, QStringLiteral("brbRefresh"), QString::fromUtf8("刷新"), tiRefresh);
    layout->addWidget(barRemind);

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
    FFamRemind = new TFamRemind(splLeft);
    FFamRemind->FFamAccountTree = FFamAccountTree;
    splLeft->addWidget(pnlLeft);
    splLeft->addWidget(FFamRemind);
    splLeft->setStretchFactor(0, 0);
    splLeft->setStretchFactor(1, 1);
    layout->addWidget(splLeft, 1);

    connect(FFamAccountTree->tvAccount, &QTreeWidget::currentItemChanged, FFamRemind,
            [this](QTreeWidgetItem* current) { FFamRemind->tvRemindChange(current); });
    connect(splLeft, &QSplitter::splitterMoved, this, [this] { splLeftMoved(); });
    connect(brbNewRemind, &QAction::triggered, this, [this] { brbNewRemindClick(); });
    connect(brbDeleteRemind, &QAction::triggered, this, [this] { brbDeleteRemindClick(); });
    connect(brbRefresh, &QAction::triggered, this, [this] { brbRefreshClick(); });

    splLeft->setSizes({LeftBarWidth(), 800});
}

void TFmRemind::LoadInitData()
{
    FFamAccountTree->GenerateTreeView();
    if (QTreeWidgetItem* first = FFamAccountTree->tvAccount->topLevelItem(0))
        FFamAccountTree->tvAccount->setCurrentItem(first);
}

void TFmRemind::LeftShow()
{
    ApplyLeftBarWidth(splLeft);
}

void TFmRemind::Refresh()
{
    brbRefreshClick();
}

bool TFmRemind::GetNewItemParent(QString& AParentID, bool& ACloudAccount)
{
    AParentID.clear();
    ACloudAccount = FFamAccountTree->GetSelectedCloudAccount();
    return true;
}

void TFmRemind::splLeftMoved()
{
    SaveLeftBarWidth(pnlLeft);
}

void TFmRemind::brbNewRemindClick()
{
    RunGuarded(this, [this] {
        auto edit = std::make_unique<TFormMgrRemindEdit>();
        edit->NewRemindEdit(FFamAccountTree->GetSelectedCloudAccount(), rdtTime);
        RecordEditors().OpenRemindEdit(std::move(edit));
    });
}

void TFmRemind::brbRefreshClick()
{
    const QList<QTreeWidgetItem*> selected = FFamAccountTree->tvAccount->selectedItems();
    FFamRemind->tvRemindChange(selected.isEmpty() ? nullptr : selected.first());
}

void TFmRemind::brbDeleteRemindClick()
{
    FFamRemind->DeleteRemind();
}
