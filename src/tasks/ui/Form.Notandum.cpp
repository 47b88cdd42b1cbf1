/*
 * Joins a folder tree and a memo list under one toolbar. Selecting a node runs tvFolderChange,
 * which stores the selection in the general options and passes the node to the list frame; refresh
 * passes the current node again without storing it. The list frame carries out creating, deleting,
 * view changes and export, so the window itself keeps no row data. LoadInitData must run after
 * construction to open the tree at the stored node.
 */
#include "tasks/ui/Form.Notandum.h"

#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/Utf8Text.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/Frame.NotandumView.h"
#include "tasks/ui/ToolBarActions.h"
#include "tasks/ui/WorkspaceSkeleton.h"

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
    TWorkspaceSkeleton skeleton(this, QStringLiteral("barNotandumBar"), QStringLiteral("Notandum"));
    barNotandumBar = skeleton.Bar();
    skeleton.AddFolderCommands(brbNewFolder, brbNewProject, brbNewMeeting);
    barNotandumBar->addSeparator();
    brbNewNotandum = skeleton.AddButton("brbNewNotandum", "新建备忘", tiNew);
    brbDeleteNotandum = skeleton.AddButton("brbDeleteNotandum", "删除", tiDelete);
    brbRefresh = skeleton.AddButton("brbRefresh", "刷新", tiRefresh);
    barNotandumBar->addSeparator();
    pmView = new QMenu(this);
    pmView->setObjectName(QStringLiteral("pmView"));
    grpView = new QActionGroup(this);
    grpView->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // Sets no handler, unlike a complete command: the handlers are connected at the end of the
    // constructor, once the list frame exists.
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
    // Reads FFamNotandumView through this when a command runs, so it may be defined before the
    // frame is created further down.
    const auto listCommand = [this](TSaveAsKind AKind) { RunListCommand(*FFamNotandumView, AKind); };
    skeleton.AddSaveAs(bsiSaveAs, brbSaveAsExcel, brbSaveAsHtml, brbSaveAsTxt, {"brbSaveAsHtml", "brbSaveAsTxt"},
                       listCommand);
    barNotandumBar->addSeparator();
    skeleton.AddPrint(brbPrint, brbPreview, listCommand);

    skeleton.BeginLeftPanel(splLeft, pnlLeft);
    FFamFolderTreeView = skeleton.AddFolderTree();
    FFamNotandumView = new TFamNotandum(splLeft);
    FFamNotandumView->FFamFolderTreeView = FFamFolderTreeView;
    FFamNotandumView->InitFrameState();
    skeleton.Finish(FFamNotandumView);

    connect(FFamFolderTreeView, &TFamFolderTreeView::SelectedNodeChanged, this, [this] { tvFolderChange(); });
    // The list frame is the receiver itself here, so it must have been created before this line.
    connect(brbNewNotandum, &QAction::triggered, FFamNotandumView, &TFamNotandum::brbNewNotandumClick);
    connect(brbDeleteNotandum, &QAction::triggered, FFamNotandumView, &TFamNotandum::brbDeleteClick);
    connect(brbRefresh, &QAction::triggered, this, [this] { brbRefreshClick(); });
    connect(pmView, &QMenu::aboutToShow, this, &TFmNotandum::UpdateViewButtons);
    connect(brbViewContext, &QAction::triggered, this, [this] { FFamNotandumView->SetViewType(vtContext); });
    connect(brbViewQuadrant, &QAction::triggered, this, [this] { FFamNotandumView->SetViewType(vtQuadrant); });
    connect(brbViewTag, &QAction::triggered, this, [this] { FFamNotandumView->SetViewType(vtTag); });
}

// Saved in the destructor body because the list frame, a child widget, is destroyed only after it.
TFmNotandum::~TFmNotandum()
{
    FFamNotandumView->SaveFrameState();
}

void TFmNotandum::LoadInitData()
{
    // Without general options the cloud account and an empty task id are used. If the tree does
    // not open, no list is loaded.
    const bool cloudAccount = HasGeneralOptions() ? GeneralOptions().SelectedNotandumCloudAccount() : true;
    const QString taskID = HasGeneralOptions() ? GeneralOptions().SelectedNotandumTaskID() : QString();
    if (FFamFolderTreeView->OpenForWorkspace(cloudAccount, taskID))
        tvFolderChange();
}

void TFmNotandum::LeftShow()
{
    ApplyLeftBarWidth(splLeft);
}

// Reloads the list only; the folder tree is not refreshed.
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
    // Evaluated before the early return, so with no selection the command is enabled; a selected
    // project or meeting disables it.
    brbNewFolder->setEnabled(!node || (node->FolderProjectType != fptProject && node->FolderProjectType != fptMeeting));
    if (!node)
        return;
    // LoadInitData reads these two values back the next time.
    if (HasGeneralOptions()) {
        GeneralOptions().SetSelectedNotandumCloudAccount(node->CloudAccount);
        GeneralOptions().SetSelectedNotandumTaskID(node->TaskID);
    }
    FFamNotandumView->tvFolderChange(node);
}

// Hands on an empty optional when nothing is selected, whereas tvFolderChange returns early in
// that case.
void TFmNotandum::brbRefreshClick()
{
    FFamNotandumView->tvFolderChange(FFamFolderTreeView->GetSelectedNodeData());
}

// Runs each time the menu is about to open, taking the marks from the list frame. With vtTag only
// brbViewTag is checked; a type outside these three clears them all, which ExclusiveOptional
// permits.
void TFmNotandum::UpdateViewButtons()
{
    const TViewType viewType = FFamNotandumView->ViewType();
    brbViewContext->setChecked(viewType == vtContext);
    brbViewQuadrant->setChecked(viewType == vtQuadrant);
    brbViewTag->setChecked(viewType == vtTag);
}
