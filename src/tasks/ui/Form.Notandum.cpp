#include "tasks/ui/Form.Notandum.h"

#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/Utf8Text.h"
#include "forms/DMIcon.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/Frame.NotandumView.h"
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TFmNotandum::TFmNotandum(QWidget* AParent) : TFmWorkspace(AParent)
{
    setObjectName(QStringLiteral("FmNotandum"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    barNotandumBar = NewToolBar(QStringLiteral("barNotandumBar"), this);
    barNotandumBar->setWindowTitle(QStringLiteral("Notandum"));
    brbNewFolder = AddToolAction(barNotandumBar, QStringLiteral("brbNewFolder"), U("新建文件夹"), tiNew);
    brbNewProject = AddToolAction(barNotandumBar, QStringLiteral("brbNewProject"), U("新建项目"), tiNew);
    brbNewMeeting = AddToolAction(barNotandumBar, QStringLiteral("brbNewMeeting"), U("新建会议"), tiNew);
    barNotandumBar->addSeparator();
    brbNewNotandum = AddToolAction(barNotandumBar, QStringLiteral("brbNewNotandum"), U("新建备忘"), tiNew);
    brbDeleteNotandum = AddToolAction(barNotandumBar, QStringLiteral("brbDeleteNotandum"), U("删除"), tiDelete);
    brbRefresh = AddToolAction(barNotandumBar, QStringLiteral("brbRefresh"), U("刷新"), tiRefresh);
    barNotandumBar->addSeparator();
    pmView = new QMenu(this);
    pmView->setObjectName(QStringLiteral("pmView"));
    grpView = new QActionGroup(this);
    grpView->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const auto viewButton = [this](const char* name, const char* caption) {
        QAction* action = pmView->addAction(U(caption));
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        grpView->addAction(action);
        return action;
    };
    brbViewContext = viewButton("brbViewContext", "情景");
    brbViewQuadrant = viewButton("brbViewQuadrant", "轻重缓急");
    brbViewTag = viewButton("brbViewTag", "标签");
    bsiView = AddMenuButton(barNotandumBar, QStringLiteral("bsiView"), U("视图"), pmView);
    barNotandumBar->addSeparator();
    auto* saveAsMenu = new QMenu(this);
    brbSaveAsExcel = saveAsMenu->addAction(U("Excel文件"));
    brbSaveAsExcel->setObjectName(QStringLiteral("brbSaveAsExcel"));
    brbSaveAsHtml = saveAsMenu->addAction(U("网页文件"));
    brbSaveAsHtml->setObjectName(QStringLiteral("brbSaveAsHtml"));
    brbSaveAsTxt = saveAsMenu->addAction(U("文本文件"));
    brbSaveAsTxt->setObjectName(QStringLiteral("brbSaveAsTxt"));
    bsiSaveAs = AddMenuButton(barNotandumBar, QStringLiteral("bsiSaveAs"), U("导出"), saveAsMenu);
    if (const TDMIcon* icons = DMIcon())
        bsiSaveAs->setIcon(icons->imgIlRibbonSmall.Icon(tiExport));
    barNotandumBar->addSeparator();
    brbPrint = AddToolAction(barNotandumBar, QStringLiteral("brbPrint"), U("打印"), tiPrint);
    brbPreview = AddToolAction(barNotandumBar, QStringLiteral("brbPreview"), U("预览"), tiPrint);
    layout->addWidget(barNotandumBar);

    splLeft = new QSplitter(Qt::Horizontal, this);
    splLeft->setObjectName(QStringLiteral("splLeft"));
    splLeft->setHandleWidth(4);
    splLeft->setChildrenCollapsible(false);
    pnlLeft = new QWidget(splLeft);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    pnlLeft->setMinimumWidth(100);
    auto* leftLayout = new QVBoxLayout(pnlLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    FFamFolderTreeView = new TFamFolderTreeView(pnlLeft);
    leftLayout->addWidget(FFamFolderTreeView);
    FFamNotandumView = new TFamNotandum(splLeft);
    FFamNotandumView->FFamFolderTreeView = FFamFolderTreeView;
    FFamNotandumView->InitFrameState();
    splLeft->addWidget(pnlLeft);
    splLeft->addWidget(FFamNotandumView);
    splLeft->setStretchFactor(0, 0);
    splLeft->setStretchFactor(1, 1);
    layout->addWidget(splLeft, 1);
    splLeft->setSizes({LeftBarWidth(), 1000});

    connect(FFamFolderTreeView, &TFamFolderTreeView::SelectedNodeChanged, this, [this] { tvFolderChange(); });
    connect(splLeft, &QSplitter::splitterMoved, this, [this] { SaveLeftBarWidth(pnlLeft); });
    connect(brbNewFolder, &QAction::triggered, FFamFolderTreeView, &TFamFolderTreeView::brbNewFolderClick);
    connect(brbNewProject, &QAction::triggered, FFamFolderTreeView, &TFamFolderTreeView::brbNewProjectClick);
    connect(brbNewMeeting, &QAction::triggered, FFamFolderTreeView, &TFamFolderTreeView::brbNewMeetingClick);
    connect(brbNewNotandum, &QAction::triggered, FFamNotandumView, &TFamNotandum::brbNewNotandumClick);
    connect(brbDeleteNotandum, &QAction::triggered, FFamNotandumView, &TFamNotandum::brbDeleteClick);
    connect(brbRefresh, &QAction::triggered, this, [this] { brbRefreshClick(); });
    connect(pmView, &QMenu::aboutToShow, this, &TFmNotandum::UpdateViewButtons);
    connect(brbViewContext, &QAction::triggered, this, [this] { FFamNotandumView->SetViewType(vtContext); });
    connect(brbViewQuadrant, &QAction::triggered, this, [this] { FFamNotandumView->SetViewType(vtQuadrant); });
    connect(brbViewTag, &QAction::triggered, this, [this] { FFamNotandumView->SetViewType(vtTag); });
    connect(brbSaveAsExcel, &QAction::triggered, FFamNotandumView, &TFamGrid::SaveAsExcel);
    connect(brbSaveAsHtml, &QAction::triggered, FFamNotandumView, &TFamGrid::SaveAsHtml);
    connect(brbSaveAsTxt, &QAction::triggered, FFamNotandumView, &TFamGrid::SaveAsTxt);
    connect(brbPrint, &QAction::triggered, this, [this] { FFamNotandumView->Print(); });
    connect(brbPreview, &QAction::triggered, this, [this] { FFamNotandumView->Preview(); });
}

TFmNotandum::~TFmNotandum()
{
    FFamNotandumView->SaveFrameState();
}

void TFmNotandum::LoadInitData()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        return;
    FFamFolderTreeView->SetDataMgrFolderProject(center->DataMgr<TDataMgrFolderProject>(dmFolderProject));
    const bool cloudAccount = HasGeneralOptions() ? GeneralOptions().SelectedNotandumCloudAccount() : true;
    const QString taskID = HasGeneralOptions() ? GeneralOptions().SelectedNotandumTaskID() : QString();
    FFamFolderTreeView->GenerateTreeView(cloudAccount, taskID);
    if (!FFamFolderTreeView->GetSelectedNodeData()) {
        const bool cloudDefault = center->CloudAccountDefault();
        FFamFolderTreeView->SelectNode(cloudDefault, AccountRootID(cloudDefault), true);
    }
    tvFolderChange();
}

void TFmNotandum::LeftShow()
{
    ApplyLeftBarWidth(splLeft);
}

void TFmNotandum::Refresh()
{
    brbRefreshClick();
}

bool TFmNotandum::GetNewItemParent(QString& AParentID, bool& ACloudAccount)
{
    // The tree shown last among the inbox, project, next-action and
    // calendar workspaces, not this workspace's own (never registered).
    return TFamFolderTreeView::ActiveTreeNewItemParent(AParentID, ACloudAccount);
}

void TFmNotandum::tvFolderChange()
{
    const std::optional<TFolderProjectData> node = FFamFolderTreeView->GetSelectedNodeData();
    brbNewFolder->setEnabled(!node || (node->FolderProjectType != fptProject && node->FolderProjectType != fptMeeting));
    if (!node)
        return;
    if (HasGeneralOptions()) {
        GeneralOptions().SetSelectedNotandumCloudAccount(node->CloudAccount);
        GeneralOptions().SetSelectedNotandumTaskID(node->TaskID);
    }
    FFamNotandumView->tvFolderChange(node);
}

void TFmNotandum::brbRefreshClick()
{
    FFamNotandumView->tvFolderChange(FFamFolderTreeView->GetSelectedNodeData());
}

void TFmNotandum::UpdateViewButtons()
{
    const TViewType viewType = FFamNotandumView->ViewType();
    brbViewContext->setChecked(viewType == vtContext);
    brbViewQuadrant->setChecked(viewType == vtQuadrant);
    brbViewTag->setChecked(viewType == vtTag);
}
