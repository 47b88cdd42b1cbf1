/*
 * Builds the inbox workspace and keeps two list pages in step with one folder tree. A change of
 * the tree's selection goes to tvFolderChange, which loads the page on show and flags the other;
 * PageChanged settles that flag when the user switches. The inbox frame exists from construction
 * on, whereas the template page is a set of callbacks held in an optional, so calls to it check
 * both the optional and the callback. Toolbar commands, the flow picture and drops on the tree end
 * in calls on one of these two pages.
 */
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
#include "tasks/ui/WorkspaceSkeleton.h"

#include <QAction>
#include <QDragMoveEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

// One instance, made on the first call and returned by reference, so what a caller registers is
// what PageChanged reads. A page maker must be set before the template page is first entered: the
// result of that visit is kept for the life of the workspace.
TInboxWorkspaceHooks& InboxWorkspaceHooks()
{
    static TInboxWorkspaceHooks hooks;
    return hooks;
}

TFmInbox::TFmInbox(QWidget* AParent) : TFmWorkspace(AParent)
{
    setObjectName(QStringLiteral("FmInbox"));
    TWorkspaceSkeleton skeleton(this, QStringLiteral("barInboxBar"), QStringLiteral("Inbox"));
    barInboxBar = skeleton.Bar();
    skeleton.AddFolderCommands(brbNewFolder, brbNewProject, brbNewMeeting);
    brbNewInbox = skeleton.AddButton("brbNewInbox", "新建工作篮", tiNew);
    brbNewInboxCirculate = skeleton.AddButton("brbNewInboxCirculate", "新建自动工作篮", tiNew);
    brbDelete = skeleton.AddButton("brbDelete", "删除", tiDelete);
    brbRefresh = skeleton.AddButton("brbRefresh", "刷新", tiRefresh);
    // Shared by the export and print buttons. The page is chosen in ListCommand when a command
    // runs, not here.
    const auto listCommand = [this](TSaveAsKind AKind) { ListCommand(AKind); };
    skeleton.AddSaveAs(bsiSaveAs, brbSaveAsExcel, brbSaveAsHtml, brbSaveAsText, {"brbSaveAsHtml", "brbSaveAsText"},
                       listCommand);
    skeleton.AddPrint(brbPrint, brbPreview, listCommand);

    // This call sets splLeft, which is the parent of the client area below, so it has to come
    // first.
    skeleton.BeginLeftPanel(splLeft, pnlLeft);
    FFamFolderTreeView = skeleton.AddFolderTree();
    FFamDream = skeleton.AddDreamPanel();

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
    // The layout installs itself on the page, which is otherwise left empty. PageChanged relies on
    // it when it adds the placeholder through page->layout().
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
    // Of the 6 extra pixels, 4 are the layout's left and right margins of 2 each.
    gbGtdFlow->setFixedWidth(imgGtdFlow->width() + 6);
    clientLayout->addWidget(gbGtdFlow);
    skeleton.Finish(client);

    connect(FFamFolderTreeView, &TFamFolderTreeView::SelectedNodeChanged, this, [this] { tvFolderChange(); });
    FFamFolderTreeView->SetOnFolderDragOver(
        [this](QDragMoveEvent* event, bool& accept) { FolderDragOver(event, accept); });
    FFamFolderTreeView->SetOnFolderDragDrop([this](QDropEvent* event) { FolderDragDrop(event); });
    // Connected only after both tabs were added: adding the first tab makes it current and emits
    // currentChanged, and PageChanged uses imgGtdFlow, which did not exist then.
    connect(pgcClient, &QTabWidget::currentChanged, this, &TFmInbox::PageChanged);
    connect(imgGtdFlow, &TGtdFlowPicture::BoxPressed, this, &TFmInbox::RunFlowBox);
    connect(brbNewInbox, &QAction::triggered, this, [this] { brbNewInboxClick(); });
    connect(brbNewInboxCirculate, &QAction::triggered, this, [this] { brbNewInboxCirculateClick(); });
    connect(brbDelete, &QAction::triggered, this, [this] { brbDeleteClick(); });
    connect(brbRefresh, &QAction::triggered, this, [this] { brbRefreshClick(); });
    // No page change has been handled yet, so the starting visibility of the two new-item buttons
    // is set by hand.
    ShowPageCommands();
}

// The frames can still be used here, because Qt deletes the child widgets later, in the base class
// destructor. The template page has a state to save only if it was visited and supplied the
// callback; calling an empty std::function would throw.
TFmInbox::~TFmInbox()
{
    FFamInbox->SaveFrameState();
    if (FInboxCirculate && FInboxCirculate->SaveFrameState)
        FInboxCirculate->SaveFrameState();
}

void TFmInbox::LoadInitData()
{
    // Both values are read before the tree opens, since tvFolderChange overwrites them with the
    // current node. Without general options the start is the cloud account with an empty task ID.
    const bool cloudAccount = HasGeneralOptions() ? GeneralOptions().SelectedInboxCloudAccount() : true;
    const QString taskID = HasGeneralOptions() ? GeneralOptions().SelectedInboxTaskID() : QString();
    if (!FFamFolderTreeView->OpenForWorkspace(cloudAccount, taskID))
        return;
    RunGuarded(this, [this] { FFamDream->LoadInitDream(); });
    tvFolderChange();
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
    // The tree goes first, so that a template list is reloaded for the node selected after the
    // tree's refresh.
    FFamFolderTreeView->brbRefreshClick();
    brbRefreshClick();
}

bool TFmInbox::RunNewItemCommand(TGTDType AKind)
{
    // Other kinds are answered with false and left undone. The inbox kind works from either page,
    // as FFamInbox always exists.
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
    // Compares the widget, not an index, so the order of the tabs does not matter.
    return pgcClient->currentWidget() == tsInbox;
}

void TFmInbox::tvFolderChange()
{
    const std::optional<TFolderProjectData> node = FFamFolderTreeView->GetSelectedNodeData();
    // A new folder is allowed with no selection, but not under a project or a meeting. With no
    // node the method then stops: lists, remembered selection and flags stay as they are.
    brbNewFolder->setEnabled(!node || (node->FolderProjectType != fptProject && node->FolderProjectType != fptMeeting));
    if (!node)
        return;
    if (HasGeneralOptions()) {
        GeneralOptions().SetSelectedInboxCloudAccount(node->CloudAccount);
        GeneralOptions().SetSelectedInboxTaskID(node->TaskID);
    }
    // Only the visible list loads. Selecting A and then B on the inbox page loads the inbox twice
    // and only flags the templates; entering their page later loads them once, for B.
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
            // Reads the selection as it is now. An empty one is passed on to the inbox frame,
            // whereas LoadCirculatePage skips it.
            FFamInbox->tvFolderChange(FFamFolderTreeView->GetSelectedNodeData());
            FInboxFolderChange = false;
        }
    } else {
        // The inbox page, left, was current.
        FInboxFolderChange = false;
        // Taken before the optional is filled below. The first visit must load even if the tree
        // has not changed and the flag is false.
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
                // Empty callbacks, but the optional now holds a value, so the placeholder is added
                // once and CirculatePageMade answers true for it too.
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
    // Painting is held back while the two buttons swap, so the bar does not show a half-changed
    // state.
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

void TFmInbox::ListCommand(TSaveAsKind AKind)
{
    if (InboxPageShown()) {
        RunListCommand(*FFamInbox, AKind);
        return;
    }
    // Reaching into an empty optional is undefined behaviour, so this comes before any callback is
    // picked.
    if (!FInboxCirculate)
        return;
    // Points at the callback instead of copying it. Preview is the preset, so its case only
    // breaks; sakHtml moves the pointer to SaveAsHtml, and a callback that is empty is skipped at
    // the end.
    const std::function<void()>* command = &FInboxCirculate->Preview;
    switch (AKind) {
    case sakExcel: command = &FInboxCirculate->SaveAsExcel; break;
    case sakHtml: command = &FInboxCirculate->SaveAsHtml; break;
    case sakText: command = &FInboxCirculate->SaveAsTxt; break;
    case sakPrint: command = &FInboxCirculate->Print; break;
    case sakPreview: break;
    }
    if (*command)
        (*command)();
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
    // Boxes of the picture that have no command here are ignored.
    default: break;
    }
}

void TFmInbox::FolderDragOver(QDragMoveEvent* AEvent, bool& AAccept)
{
    AAccept = CanDropOnTree(AEvent);
}

// Serves both the drag-over and the drop, as QDragMoveEvent derives from QDropEvent. The target is
// the node under the drag, not the selected one, and the rows come from the inbox's selection; the
// mime data only shows where the drag began.
bool TFmInbox::CanDropOnTree(const QDropEvent* AEvent) const
{
    if (!AEvent || !FFamInbox->DraggedFromHere(AEvent->mimeData()))
        return false;
    const std::optional<TFolderProjectData> target = FFamFolderTreeView->GetDropTargetNodeData();
    const QList<TTaskRowRef> rows = FFamInbox->SelectedRows();
    if (!target || rows.isEmpty())
        return false;
    // One row of another account refuses the whole drag: with two cloud rows and one local row
    // over a cloud node, nothing is moved.
    for (const TTaskRowRef& row : rows) {
        if (row.CloudAccount != target->CloudAccount)
            return false;
    }
    return true;
}

void TFmInbox::FolderDragDrop(QDropEvent* AEvent)
{
    const std::optional<TFolderProjectData> target = FFamFolderTreeView->GetDropTargetNodeData();
    // The full check runs again at the drop and does not rely on the last drag-over answer.
    // Testing target here guards the dereference below.
    if (CanDropOnTree(AEvent) && target)
        FFamInbox->InboxToTask(*target);
}

int TFmInbox::DreamHeight(int ALeftWidth, int ABottomHeight)
{
    // The bottom height is added on top: if the panel needs 200 for the given width and the bottom
    // is 30, the result is 230.
    return ABottomHeight + TWorkspaceSkeleton::DreamPanelHeight(ALeftWidth);
}
