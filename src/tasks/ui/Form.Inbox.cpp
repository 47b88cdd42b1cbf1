#include "tasks/ui/Form.Inbox.h"

#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/UnvisibleOptions.h"
#include "core/Utf8Text.h"
#include "forms/GuardedCommand.h"
#include "forms/SaveAsKind.h"
#include "forms/WaitCursor.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/ui/DreamPanel.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/Frame.InboxView.h"
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QDragMoveEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TInboxWorkspaceHooks& InboxWorkspaceHooks()
{
    static TInboxWorkspaceHooks hooks;
    return hooks;
}

TFmInbox::TFmInbox(QWidget* AParent) : TFmWorkspace(AParent)
{
    setObjectName(QStringLiteral("FmInbox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    barInboxBar = NewToolBar(QStringLiteral("barInboxBar"), this);
    barInboxBar->setWindowTitle(QStringLiteral("Inbox"));
    brbNewFolder = AddToolAction(barInboxBar, QStringLiteral("brbNewFolder"), U("新建文件夹"), tiNew);
    brbNewProject = AddToolAction(barInboxBar, QStringLiteral("brbNewProject"), U("新建项目"), tiNew);
    brbNewMeeting = AddToolAction(barInboxBar, QStringLiteral("brbNewMeeting"), U("新建会议"), tiNew);
    brbNewInbox = AddToolAction(barInboxBar, QStringLiteral("brbNewInbox"), U("新建工作篮"), tiNew);
    brbNewInboxCirculate =
        AddToolAction(barInboxBar, QStringLiteral("brbNewInboxCirculate"), U("新建自动工作篮"), tiNew);
    brbDelete = AddToolAction(barInboxBar, QStringLiteral("brbDelete"), U("删除"), tiDelete);
    brbRefresh = AddToolAction(barInboxBar, QStringLiteral("brbRefresh"), U("刷新"), tiRefresh);
    bsiSaveAs = new QToolButton(barInboxBar);
    bsiSaveAs->setObjectName(QStringLiteral("bsiSaveAs"));
    bsiSaveAs->setText(U("导出"));
    bsiSaveAs->setPopupMode(QToolButton::InstantPopup);
    bsiSaveAs->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (const TDMIcon* icons = DMIcon())
        bsiSaveAs->setIcon(icons->imgIlRibbonSmall.Icon(tiExport));
    auto* saveAsMenu = new QMenu(bsiSaveAs);
    brbSaveAsExcel = saveAsMenu->addAction(U("Excel文件"));
    brbSaveAsExcel->setObjectName(QStringLiteral("brbSaveAsExcel"));
    brbSaveAsHtml = saveAsMenu->addAction(U("网页文件"));
    brbSaveAsHtml->setObjectName(QStringLiteral("brbSaveAsHtml"));
    brbSaveAsText = saveAsMenu->addAction(U("文本文件"));
    brbSaveAsText->setObjectName(QStringLiteral("brbSaveAsText"));
    bsiSaveAs->setMenu(saveAsMenu);
    barInboxBar->addWidget(bsiSaveAs);
    brbPrint = AddToolAction(barInboxBar, QStringLiteral("brbPrint"), U("打印"), tiPrint);
    brbPreview = AddToolAction(barInboxBar, QStringLiteral("brbPreview"), U("预览"), tiPrint);
    layout->addWidget(barInboxBar);

    splLeft = new QSplitter(Qt::Horizontal, this);
    splLeft->setObjectName(QStringLiteral("splLeft"));
    splLeft->setHandleWidth(4);
    splLeft->setChildrenCollapsible(false);
    pnlLeft = new QWidget(splLeft);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    pnlLeft->setMinimumWidth(100);
    pnlLeft->installEventFilter(this);
    auto* leftLayout = new QVBoxLayout(pnlLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    FFamFolderTreeView = new TFamFolderTreeView(pnlLeft);
    leftLayout->addWidget(FFamFolderTreeView, 1);
    // The dream board's panel (hidden with the option HideDreamImage).
    FFamDream = NewDreamPanel(pnlLeft);
    leftLayout->addWidget(FFamDream);

    auto* client = new QWidget(splLeft);
    auto* clientLayout = new QHBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(4);
    pgcClient = new QTabWidget(client);
    pgcClient->setObjectName(QStringLiteral("pgcClient"));
    tsInbox = new QWidget;
    tsInbox->setObjectName(QStringLiteral("tsInbox"));
    tsInboxCirculate = new QWidget;
    tsInboxCirculate->setObjectName(QStringLiteral("tsInboxCirculate"));
    pgcClient->addTab(tsInbox, U("工作篮"));
    pgcClient->addTab(tsInboxCirculate, U("自动工作篮"));
    auto* inboxLayout = new QVBoxLayout(tsInbox);
    inboxLayout->setContentsMargins(0, 0, 0, 0);
    FFamInbox = new TFamInbox(tsInbox);
    inboxLayout->addWidget(FFamInbox);
    FFamInbox->InitFrameState();
    new QVBoxLayout(tsInboxCirculate);
    tsInboxCirculate->layout()->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(pgcClient, 1);

    gbGtdFlow = new QGroupBox(client);
    gbGtdFlow->setObjectName(QStringLiteral("gbGtdFlow"));
    auto* flowLayout = new QVBoxLayout(gbGtdFlow);
    flowLayout->setContentsMargins(2, 2, 2, 2);
    imgGtdFlow = new TGtdFlowPicture(gbGtdFlow);
    flowLayout->addWidget(imgGtdFlow);
    mmGtdFlow = new QPlainTextEdit(gbGtdFlow);
    mmGtdFlow->setObjectName(QStringLiteral("mmGtdFlow"));
    flowLayout->addWidget(mmGtdFlow, 1);
    gbGtdFlow->setFixedWidth(imgGtdFlow->width() + 6);
    clientLayout->addWidget(gbGtdFlow);

    splLeft->addWidget(pnlLeft);
    splLeft->addWidget(client);
    splLeft->setStretchFactor(0, 0);
    splLeft->setStretchFactor(1, 1);
    layout->addWidget(splLeft, 1);
    splLeft->setSizes({LeftBarWidth(), 1000});

    connect(FFamFolderTreeView, &TFamFolderTreeView::SelectedNodeChanged, this, [this] { tvFolderChange(); });
    FFamFolderTreeView->SetOnFolderDragOver(
        [this](QDragMoveEvent* event, bool& accept) { FolderDragOver(event, accept); });
    FFamFolderTreeView->SetOnFolderDragDrop([this](QDropEvent* event) { FolderDragDrop(event); });
    connect(pgcClient, &QTabWidget::currentChanged, this, &TFmInbox::PageChanged);
    connect(imgGtdFlow, &TGtdFlowPicture::BoxPressed, this, &TFmInbox::RunFlowBox);
    connect(splLeft, &QSplitter::splitterMoved, this, [this] { splLeftMoved(); });
    connect(brbNewFolder, &QAction::triggered, FFamFolderTreeView, &TFamFolderTreeView::brbNewFolderClick);
    connect(brbNewProject, &QAction::triggered, FFamFolderTreeView, &TFamFolderTreeView::brbNewProjectClick);
    connect(brbNewMeeting, &QAction::triggered, FFamFolderTreeView, &TFamFolderTreeView::brbNewMeetingClick);
    connect(brbNewInbox, &QAction::triggered, this, [this] { brbNewInboxClick(); });
    connect(brbNewInboxCirculate, &QAction::triggered, this, [this] { brbNewInboxCirculateClick(); });
    connect(brbDelete, &QAction::triggered, this, [this] { brbDeleteClick(); });
    connect(brbRefresh, &QAction::triggered, this, [this] { brbRefreshClick(); });
    connect(brbSaveAsExcel, &QAction::triggered, this, [this] { SaveAs(sakExcel); });
    connect(brbSaveAsHtml, &QAction::triggered, this, [this] { SaveAs(sakHtml); });
    connect(brbSaveAsText, &QAction::triggered, this, [this] { SaveAs(sakText); });
    connect(brbPrint, &QAction::triggered, this, [this] { PrintList(false); });
    connect(brbPreview, &QAction::triggered, this, [this] { PrintList(true); });
    ShowPageCommands();
}

TFmInbox::~TFmInbox()
{
    FFamInbox->SaveFrameState();
    if (FInboxCirculate && FInboxCirculate->SaveFrameState)
        FInboxCirculate->SaveFrameState();
}

void TFmInbox::LoadInitData()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        return;
    FFamFolderTreeView->SetDataMgrFolderProject(center->DataMgr<TDataMgrFolderProject>(dmFolderProject));
    RunGuarded(this, [this] { FFamDream->LoadInitDream(); });
    const bool cloudAccount = HasGeneralOptions() ? GeneralOptions().SelectedInboxCloudAccount() : true;
    const QString taskID = HasGeneralOptions() ? GeneralOptions().SelectedInboxTaskID() : QString();
    FFamFolderTreeView->GenerateTreeView(cloudAccount, taskID);
    if (FFamFolderTreeView->GetSelectedNodeData()) {
        tvFolderChange();
    } else {
        const bool cloudDefault = center->CloudAccountDefault();
        FFamFolderTreeView->SelectNode(cloudDefault, AccountRootID(cloudDefault), true);
        tvFolderChange();
    }
}

void TFmInbox::ActivatePage()
{
    FFamFolderTreeView->RegisterActive();
}

void TFmInbox::LeftShow()
{
    ApplyLeftBarWidth(splLeft);
}

void TFmInbox::Refresh()
{
    FFamFolderTreeView->brbRefreshClick();
    brbRefreshClick();
}

bool TFmInbox::RunNewItemCommand(TGTDType AKind)
{
    if (AKind != gtdInbox)
        return false;
    brbNewInboxClick();
    return true;
}

bool TFmInbox::GetNewItemParent(QString& AParentID, bool& ACloudAccount)
{
    return TFamFolderTreeView::ActiveTreeNewItemParent(AParentID, ACloudAccount);
}

bool TFmInbox::InboxPageShown() const
{
    return pgcClient->currentWidget() == tsInbox;
}

void TFmInbox::tvFolderChange()
{
    const std::optional<TFolderProjectData> node = FFamFolderTreeView->GetSelectedNodeData();
    brbNewFolder->setEnabled(!node || (node->FolderProjectType != fptProject && node->FolderProjectType != fptMeeting));
    if (!node)
        return;
    if (HasGeneralOptions()) {
        GeneralOptions().SetSelectedInboxCloudAccount(node->CloudAccount);
        GeneralOptions().SetSelectedInboxTaskID(node->TaskID);
    }
    if (InboxPageShown()) {
        FFamInbox->tvFolderChange(node);
        FInboxCirculateFolderChange = true;
    } else {
        if (FInboxCirculate && FInboxCirculate->LoadForNode)
            FInboxCirculate->LoadForNode(*node);
        FInboxFolderChange = true;
    }
}

void TFmInbox::PageChanged(int)
{
    TWaitCursor wait;
    const bool inbox = InboxPageShown();
    if (inbox) {
        // The template page, left, was current.
        FInboxCirculateFolderChange = false;
        if (FInboxFolderChange) {
            FFamInbox->tvFolderChange(FFamFolderTreeView->GetSelectedNodeData());
            FInboxFolderChange = false;
        }
    } else {
        // The inbox page, left, was current.
        FInboxFolderChange = false;
        const bool first = !FInboxCirculate;
        if (first) {
            QWidget* page = tsInboxCirculate;
            if (InboxWorkspaceHooks().NewCirculatePage) {
                FInboxCirculate = InboxWorkspaceHooks().NewCirculatePage(page);
            } else {
                auto* placeholder = new QLabel(page);
                placeholder->setObjectName(QStringLiteral("lblInboxCirculate"));
                placeholder->setAlignment(Qt::AlignCenter);
                page->layout()->addWidget(placeholder);
                FInboxCirculate = TInboxCirculatePage{};
            }
        }
        if (first || FInboxCirculateFolderChange) {
            LoadCirculatePage();
            FInboxCirculateFolderChange = false;
        }
    }
    imgGtdFlow->SetActive(inbox);
    ShowPageCommands();
}

void TFmInbox::LoadCirculatePage()
{
    const std::optional<TFolderProjectData> node = FFamFolderTreeView->GetSelectedNodeData();
    if (node && FInboxCirculate && FInboxCirculate->LoadForNode)
        FInboxCirculate->LoadForNode(*node);
}

void TFmInbox::ShowPageCommands()
{
    const bool inbox = InboxPageShown();
    barInboxBar->setUpdatesEnabled(false);
    brbNewInbox->setVisible(inbox);
    brbNewInboxCirculate->setVisible(!inbox);
    barInboxBar->setUpdatesEnabled(true);
}

void TFmInbox::brbNewInboxClick()
{
    FFamInbox->brbNewInboxClick();
}

void TFmInbox::brbNewInboxCirculateClick()
{
    if (FInboxCirculate && FInboxCirculate->NewTemplate)
        FInboxCirculate->NewTemplate();
}

void TFmInbox::brbDeleteClick()
{
    if (InboxPageShown())
        FFamInbox->brbDeleteClick();
    else if (FInboxCirculate && FInboxCirculate->Delete)
        FInboxCirculate->Delete();
}

void TFmInbox::brbRefreshClick()
{
    if (InboxPageShown())
        FFamInbox->Refresh();
    else
        LoadCirculatePage();
}

void TFmInbox::SaveAs(int AKind)
{
    if (InboxPageShown()) {
        if (AKind == sakExcel)
            FFamInbox->SaveAsExcel();
        else if (AKind == sakHtml)
            FFamInbox->SaveAsHtml();
        else
            FFamInbox->SaveAsTxt();
        return;
    }
    if (!FInboxCirculate)
        return;
    const std::function<void()>& command = AKind == sakExcel  ? FInboxCirculate->SaveAsExcel
                                           : AKind == sakHtml ? FInboxCirculate->SaveAsHtml
                                                              : FInboxCirculate->SaveAsTxt;
    if (command)
        command();
}

void TFmInbox::PrintList(bool APreview)
{
    if (InboxPageShown()) {
        if (APreview)
            FFamInbox->Preview();
        else
            FFamInbox->Print();
        return;
    }
    if (!FInboxCirculate)
        return;
    const std::function<void()>& command = APreview ? FInboxCirculate->Preview : FInboxCirculate->Print;
    if (command)
        command();
}

void TFmInbox::RunFlowBox(TGtdFlowPicture::TBox ABox)
{
    // On the template page the inbox list's selection is out of sight.
    if (!InboxPageShown())
        return;
    switch (ABox) {
    case TGtdFlowPicture::fbProject: FFamInbox->brbInboxToProjectClick(); break;
    case TGtdFlowPicture::fbMeeting: FFamInbox->brbInboxToMeetingClick(); break;
    case TGtdFlowPicture::fbTask: FFamInbox->brbInboxToTaskClick(); break;
    case TGtdFlowPicture::fbDelegation: FFamInbox->brbInboxToDelegationClick(); break;
    case TGtdFlowPicture::fbNotandum: FFamInbox->brbInboxToNotandumClick(); break;
    case TGtdFlowPicture::fbKnowledge: FFamInbox->brbInboxToKnowledgeClick(); break;
    case TGtdFlowPicture::fbDelete: FFamInbox->brbDeleteClick(); break;
    default: break;
    }
}

void TFmInbox::FolderDragOver(QDragMoveEvent* AEvent, bool& AAccept)
{
    AAccept = CanDropOnTree(AEvent);
}

bool TFmInbox::CanDropOnTree(const QDropEvent* AEvent) const
{
    if (!AEvent || AEvent->source() != FFamInbox->lstGrid ||
        !AEvent->mimeData()->hasFormat(TFamTaskTreeList::RowsMimeType))
        return false;
    const std::optional<TFolderProjectData> target = FFamFolderTreeView->GetDropTargetNodeData();
    const QList<TTaskRowRef> rows = FFamInbox->SelectedRows();
    if (!target || rows.isEmpty())
        return false;
    for (const TTaskRowRef& row : rows) {
        if (row.CloudAccount != target->CloudAccount)
            return false;
    }
    return true;
}

void TFmInbox::FolderDragDrop(QDropEvent* AEvent)
{
    const std::optional<TFolderProjectData> target = FFamFolderTreeView->GetDropTargetNodeData();
    if (CanDropOnTree(AEvent) && target)
        FFamInbox->InboxToTask(*target);
}

int TFmInbox::DreamHeight(int ALeftWidth, int ABottomHeight)
{
    return ABottomHeight + ALeftWidth * 3 / 4 + 24;
}

void TFmInbox::LayoutDream()
{
    const int width = pnlLeft->width();
    if (width > 0)
        FFamDream->setFixedHeight(DreamHeight(width, 0));
}

void TFmInbox::resizeEvent(QResizeEvent* AEvent)
{
    TFmWorkspace::resizeEvent(AEvent);
    LayoutDream();
}

bool TFmInbox::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == pnlLeft && AEvent->type() == QEvent::Resize)
        LayoutDream();
    return TFmWorkspace::eventFilter(AWatched, AEvent);
}

void TFmInbox::splLeftMoved()
{
    SaveLeftBarWidth(pnlLeft);
}
