/*
 * Connects one toolbar, a stack of left panes and four tabbed pages. A selection on the left or a
 * toolbar command ends in a call on the list frame or on a quadrant page, and CurrentPage()
 * decides which of them gets it. The list frame exists from construction, whereas the other tabs
 * start empty and PageChanged fills them, so their pointers are tested before use. Two saved sets
 * of button states and one stale flag per page carry state across page switches. LoadInitData has
 * to follow construction to bring in the first selection.
 */
#include "tasks/ui/Form.NextActions.h"

#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/Utf8Text.h"
#include "forms/GuardedCommand.h"
#include "forms/SaveAsKind.h"
#include "forms/WaitCursor.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/ui/DreamPanel.h"
#include "tasks/ui/Form.FindForm.h"
#include "tasks/ui/Form.TimeRoundForm.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/Frame.NextActionView.h"
#include "tasks/ui/Frame.QuadrantGrid.h"
#include "tasks/ui/Frame.TimeRoundQuadrantView.h"
#include "tasks/ui/Frame.TodayView.h"
#include "tasks/ui/Frame.TomorrowView.h"
#include "tasks/ui/ToolBarActions.h"
#include "tasks/ui/WorkspaceSkeleton.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QMenu>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Auto-exclusive buttons exclude each other only among siblings, so the pane buttons must share
// one parent. A click on the checked one leaves it checked.
QToolButton* PaneButton(QWidget* AParent, const char* AName, const char* ACaption)
{
    auto* button = new QToolButton(AParent);
    button->setObjectName(QLatin1String(AName));
    button->setText(U(ACaption));
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

TFmNextAction::TFmNextAction(QWidget* AParent) : TFmWorkspace(AParent)
{
    setObjectName(QStringLiteral("FmNextAction"));
    TWorkspaceSkeleton skeleton(this, QStringLiteral("barNextActionsBar"));
    barNextActionsBar = skeleton.Bar();
    QToolBar* bar = barNextActionsBar;
    skeleton.AddFolderCommands(brbNewFolder, brbNewProject, brbNewMeeting);
    brbNewTask = skeleton.AddButton("brbNewTask", "新建工作任务", tiNew);
    brbNewDelegation = skeleton.AddButton("brbNewDelegation", "新建委托任务", tiNew);
    bar->addSeparator();
    brbDeleteTask = skeleton.AddButton("brbDeleteTask", "删除", tiDelete);
    brbRefresh = skeleton.AddButton("brbRefresh", "刷新", tiRefresh);
    brbSearch = skeleton.AddButton("brbSearch", "搜索", tiFind);
    FSearchSeparator = bar->addSeparator();

    auto* viewMenu = new QMenu(this);
    grpView = new QActionGroup(this);
    // With ExclusiveOptional a click on the checked entry clears its mark although the handler
    // sets the same type again; UpdateViewButtons restores the mark before the menu next opens.
    grpView->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // The builder may capture locals by reference because it runs only inside this constructor.
    // The click handler outlives it and therefore copies type; it reads FFamNextAction at click
    // time, which is why it can be wired before that frame is created.
    const auto viewButton = [&](const char* name, const char* caption, TViewType type) {
        QAction* action = viewMenu->addAction(U(caption));
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        action->setData(int(type));
        grpView->addAction(action);
        connect(action, &QAction::triggered, this, [this, type] { FFamNextAction->SetViewType(type); });
        return action;
    };
    brbViewGTDType = viewButton("brbViewGTDType", "分类", vtType);
    brbViewContext = viewButton("brbViewContext", "情景", vtContext);
    brbViewDeline = viewButton("brbViewDeline", "截止时间", vtDeline);
    brbViewQuadrant = viewButton("brbViewQuadrant", "轻重缓急", vtQuadrant);
    brbViewStatus = viewButton("brbViewStatus", "状态", vtStatus);
    brbViewTag = viewButton("brbViewTag", "标签", vtTag);
    btnViewProject = viewButton("btnViewProject", "项目", vtProject);
    bsiView = AddMenuButton(bar, QStringLiteral("bsiView"), U("视图"), viewMenu, &bsiViewAction);
    connect(viewMenu, &QMenu::aboutToShow, this, &TFmNextAction::UpdateViewButtons);
    FViewSeparator = bar->addSeparator();

    grpDataView = new QActionGroup(this);
    // Under Exclusive, a click on the checked button keeps it checked and still emits triggered,
    // so the same view can be reloaded and the custom range asked for again.
    grpDataView->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    // The index is both the slot in FDataViewButtons and the number DataViewCommand receives. All
    // 13 slots must be filled, since DataViewStates dereferences each one.
    const auto dataViewButton = [&](int index, const char* name, const char* caption) {
        auto* action = new QAction(U(caption), this);
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        grpDataView->addAction(action);
        connect(action, &QAction::triggered, this, [this, index] { DataViewCommand(index); });
        FDataViewButtons[size_t(index)] = action;
        return action;
    };
    brbActiveTask = dataViewButton(0, "brbActiveTask", "活动的");
    brbCompletedTask = dataViewButton(1, "brbCompletedTask", "已完成");
    brbAllTask = dataViewButton(2, "brbAllTask", "所有");
    bar->addAction(brbActiveTask);
    bar->addAction(brbCompletedTask);
    bar->addAction(brbAllTask);
    auto* timeMenu = new QMenu(this);
    // Row k becomes button 3 + k, and DataViewCommand casts it back to TTimeRoundKind(k), so the
    // rows must keep that enum's order. brbCustomTimeRound, for example, is row 9 and button 12.
    const char* ranges[][2] = {{"brbYesterday", "昨天"},   {"brbToday", "今天"},      {"brbTomorrow", "明天"},
                               {"brbAfter7Days", "随后七天"}, {"brbWeek", "本周"},        {"brbLastWeek", "上周"},
                               {"brbMonth", "本月"},        {"brbLastMonth", "上月"},   {"brbYear", "今年"},
                               {"brbCustomTimeRound", "自定义时间范围"}};
    // Separators go before rows 3, 6, 8 and 9, which groups the menu into single days, the week
    // rows, the months, the year and the custom range.
    for (int k = 0; k < 10; ++k) {
        if (k == 3 || k == 6 || k == 8 || k == 9)
            timeMenu->addSeparator();
        timeMenu->addAction(dataViewButton(3 + k, ranges[k][0], ranges[k][1]));
    }
    bsiTimeRound = AddMenuButton(bar, QStringLiteral("bsiTimeRound"), U("时间范围"), timeMenu, &bsiTimeRoundAction);
    FDataViewSeparator = bar->addSeparator();
    // Shared by the save and print commands; ExportCommand looks up the page when the command
    // runs, not here.
    const auto exportCommand = [this](TSaveAsKind AKind) { ExportCommand(AKind); };
    skeleton.AddSaveAs(bsiSaveAs, brbSaveAsExcel, brbSaveAsHTML, brbSaveAsText, {"brbSaveAsHTML", "brbSaveAsText"},
                       exportCommand, &bsiSaveAsAction);
    FSaveAsSeparator = bar->addSeparator();
    skeleton.AddPrint(brbPrint, brbPreview, exportCommand);

    // Sets splLeft and pnlLeft, which serve as parents below, so it must come before the pane
    // stack and the tabs.
    skeleton.BeginLeftPanel(splLeft, pnlLeft);
    skeleton.LeftLayout()->setSpacing(2);
    FLeftPanes = new QStackedWidget(pnlLeft);
    FFamFolderTreeView = skeleton.AddFolderTree(FLeftPanes);
    FLeftPanes->addWidget(FFamFolderTreeView);
    skeleton.LeftLayout()->addWidget(FLeftPanes, 1);
    auto* pnlLeftBottom = new QWidget(pnlLeft);
    pnlLeftBottom->setObjectName(QStringLiteral("pnlLeftBottom"));
    auto* bottomLayout = new QVBoxLayout(pnlLeftBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(1);
    btnFolderProjectView = PaneButton(pnlLeftBottom, "btnFolderProjectView", "项       目");
    btnContextView = PaneButton(pnlLeftBottom, "btnContextView", "情       景");
    btnQuadrantView = PaneButton(pnlLeftBottom, "btnQuadrantView", "轻重缓急");
    // The tree was added to the stack first and is therefore the widget in front; the checked
    // button has to agree with it.
    btnFolderProjectView->setChecked(true);
    bottomLayout->addWidget(btnFolderProjectView);
    bottomLayout->addWidget(btnContextView);
    bottomLayout->addWidget(btnQuadrantView);
    skeleton.LeftLayout()->addWidget(pnlLeftBottom);
    FFamDream = skeleton.AddDreamPanel();

    pgcClient = new QTabWidget(splLeft);
    pgcClient->setObjectName(QStringLiteral("pgcClient"));
    const char* pages[][2] = {{"tsNextAction", "行动清单"},
                              {"tsToday", "今天"},
                              {"tsTomorrow", "明天"},
                              {"tsTimeRoundQuadrant", "时间范围四象限"}};
    // The tab index doubles as the TPage value, so the rows above must follow that enum. Each page
    // gets an empty layout here, which later receives its frame.
    for (int p = 0; p < PageCount; ++p) {
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(pages[p][0]));
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pgcClient->addTab(page, U(pages[p][1]));
        FPages[size_t(p)] = page;
    }
    // Created at once, unlike the other frames: the context pane, the quadrant pane and the
    // time-range page all copy their data view and range from it.
    FFamNextAction = new TFamNextAction(FPages[pgNextAction]);
    FPages[pgNextAction]->layout()->addWidget(FFamNextAction);
    FFamNextAction->InitFrameState();
    skeleton.Finish(pgcClient);

    UpdateViewButtons();
    // setChecked emits toggled but not triggered, so no DataViewCommand runs and nothing loads
    // yet. Both saved states then start with only button 0 set.
    brbActiveTask->setChecked(true);
    FNextActionStates = DataViewStates();
    FTimeRoundStates = FNextActionStates;

    // The search's Ctrl+F acts on the list page only; the folder tree has
    // its own while it has the focus.
    auto* search = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), FPages[pgNextAction]);
    search->setContext(Qt::WidgetWithChildrenShortcut);
    connect(search, &QShortcut::activated, this, &TFmNextAction::brbSearchClick);

    connect(FFamFolderTreeView, &TFamFolderTreeView::SelectedNodeChanged, this, [this] { tvFolderChange(); });
    // Connected only after the tabs are filled: adding the first tab already emits currentChanged,
    // which would run PageChanged on a half-built window.
    connect(pgcClient, &QTabWidget::currentChanged, this, &TFmNextAction::PageChanged);
    connect(btnFolderProjectView, &QToolButton::clicked, this, &TFmNextAction::ShowFolderTree);
    connect(btnContextView, &QToolButton::clicked, this, &TFmNextAction::ShowContextPane);
    connect(btnQuadrantView, &QToolButton::clicked, this, &TFmNextAction::ShowQuadrantPane);
    connect(brbNewTask, &QAction::triggered, this, &TFmNextAction::brbNewTaskClick);
    connect(brbNewDelegation, &QAction::triggered, this, &TFmNextAction::brbNewDelegationClick);
    connect(brbDeleteTask, &QAction::triggered, this, &TFmNextAction::brbDeleteTaskClick);
    connect(brbRefresh, &QAction::triggered, this, &TFmNextAction::brbRefreshClick);
    connect(brbSearch, &QAction::triggered, this, &TFmNextAction::brbSearchClick);
    ShowPageCommands();
}

// The find box is deleted while the list frame its callbacks use still exists; FFmFind is a
// QPointer, so a box destroyed earlier reads as null. The frame state must be saved in this body
// because child widgets are destroyed after it ends.
TFmNextAction::~TFmNextAction()
{
    if (FFmFind)
        delete FFmFind.data();
    FFamNextAction->SaveFrameState();
}

// ---------------------------------------------------------------- protocol

void TFmNextAction::LoadInitData()
{
    // Without general options the tree is asked for the cloud account and an empty task id.
    const bool cloudAccount = HasGeneralOptions() ? GeneralOptions().SelectedNextActionCloudAccount() : true;
    const QString taskID = HasGeneralOptions() ? GeneralOptions().SelectedNextActionTaskID() : QString();
    // If the tree does not open, the dream panel and the page stay unloaded. Otherwise the closing
    // tvFolderChange call loads the page in front for the restored selection.
    if (!FFamFolderTreeView->OpenForWorkspace(cloudAccount, taskID))
        return;
    RunGuarded(this, [this] { FFamDream->LoadInitDream(); });
    tvFolderChange();
}

// Makes this tree the one that the static ActiveTreeNewItemParent, and so GetNewItemParent,
// consults for the parent of a new item.
void TFmNextAction::ActivatePage()
{
    FFamFolderTreeView->RegisterActive();
}

void TFmNextAction::LeftShow()
{
    ApplyLeftBarWidth(splLeft);
    if (FFmFind)
        FFmFind->show();
}

// Hiding keeps the box, its callbacks and FFindExecuted, so a search made before leaving still
// leads to a list reload when the box is finally closed. The result is true in every case.
bool TFmNextAction::CloseFindForm()
{
    if (FFmFind)
        FFmFind->hide();
    return true;
}

// The tree goes first because the page reload that follows reads the tree's selected node.
void TFmNextAction::Refresh()
{
    FFamFolderTreeView->brbRefreshClick();
    brbRefreshClick();
}

bool TFmNextAction::GetNewItemParent(QString& AParentID, bool& ACloudAccount)
{
    return TFamFolderTreeView::ActiveTreeNewItemParent(AParentID, ACloudAccount);
}

// ---------------------------------------------------------------- pages

TFmNextAction::TPage TFmNextAction::CurrentPage() const
{
    // currentIndex() is -1 when there is no current tab; clamping it to 0 keeps the result usable
    // as an array index.
    return TPage(std::max(0, pgcClient->currentIndex()));
}

// Goes through the tab widget so that currentChanged runs PageChanged, which creates or reloads
// the frame. Setting the page already in front emits nothing and so reloads nothing.
void TFmNextAction::SetPage(TPage APage)
{
    pgcClient->setCurrentIndex(int(APage));
}

// The pgNextAction slot is never filled, so the result is null for the list page. The task
// commands below rely on that to fall back to the list frame.
TFamQuadrantPage* TFmNextAction::QuadrantPage(TPage APage) const
{
    return FQuadrantPages[size_t(APage)];
}

// The cast holds because PageChanged stores nothing but a TFamTimeRoundQuadrant in this slot; a
// null entry stays null.
TFamTimeRoundQuadrant* TFmNextAction::TimeRoundPage() const
{
    return static_cast<TFamTimeRoundQuadrant*>(FQuadrantPages[pgTimeRound]);
}

// The two optional panes are null until first shown, hence the extra pointer tests. With the tree
// in front, an empty selection is passed on as an empty optional instead of being filtered out.
void TFmNextAction::ReloadList()
{
    // The left pane in front decides.
    if (FLeftPanes->currentWidget() == FFamNextActionContext && FFamNextActionContext)
        FFamNextAction->ContextTreeViewChange(
            TFamNextActionContext::NodeData(FFamNextActionContext->tvContext->currentItem()));
    else if (FLeftPanes->currentWidget() == FFamNextActionQuadrant && FFamNextActionQuadrant)
        FFamNextAction->QuadrantTreeViewChange(
            TFamNextActionQuadrant::NodeData(FFamNextActionQuadrant->tvQuadrant->currentItem()));
    else
        FFamNextAction->tvFolderChange(FFamFolderTreeView->GetSelectedNodeData());
}

// A quadrant page whose frame has not been created is skipped. The stale flag is not touched here;
// PageChanged clears it after the call.
void TFmNextAction::ReloadPage(TPage APage)
{
    if (APage == pgNextAction)
        ReloadList();
    else if (TFamQuadrantPage* page = QuadrantPage(APage))
        page->tvFolderChange(FFamFolderTreeView->GetSelectedNodeData());
}

void TFmNextAction::tvFolderChange()
{
    // With no node selected nothing changes: the command state, the saved selection, the page
    // contents and the stale flags all stay as they were.
    const std::optional<TFolderProjectData> node = FFamFolderTreeView->GetSelectedNodeData();
    if (!node)
        return;
    brbNewFolder->setEnabled(node->FolderProjectType != fptProject && node->FolderProjectType != fptMeeting);
    // LoadInitData reads this pair back to reopen the tree at the same node.
    if (HasGeneralOptions()) {
        GeneralOptions().SetSelectedNextActionCloudAccount(node->CloudAccount);
        GeneralOptions().SetSelectedNextActionTaskID(node->TaskID);
    }
    const TPage shown = CurrentPage();
    if (shown == pgNextAction)
        FFamNextAction->tvFolderChange(node);
    else if (TFamQuadrantPage* page = QuadrantPage(shown))
        page->tvFolderChange(node);
    // Each page but the one just loaded becomes stale. With the list in front, page 0, the flags
    // become false, true, true, true.
    for (int p = 0; p < PageCount; ++p)
        FFolderChange[size_t(p)] = p != shown;
}

void TFmNextAction::PageChanged(int AIndex)
{
    // The signal carries only the new index, so FShownPage is what remembers the page being left.
    // It must be read before it is overwritten.
    const TPage left = FShownPage;
    const TPage entered = TPage(AIndex);
    FShownPage = entered;
    FFolderChange[size_t(left)] = false;
    TWaitCursor wait;
    if (entered != pgNextAction && !QuadrantPage(entered)) {
        TFamQuadrantPage* page = nullptr;
        if (entered == pgToday) {
            page = new TFamTodayView(FPages[entered]);
        } else if (entered == pgTomorrow) {
            page = new TFamTomorrowView(FPages[entered]);
        } else {
            auto* range = new TFamTimeRoundQuadrant(FPages[entered]);
            // The data view and range are copied before ReloadPage runs below, so the first load
            // already uses them.
            range->FDataViewType = FFamNextAction->DataViewType();
            range->FTimeRoundBegin = FFamNextAction->TimeRoundBegin();
            range->FTimeRoundEnd = FFamNextAction->TimeRoundEnd();
            // Its buttons show the data view it took from the list.
            FTimeRoundStates = FNextActionStates;
            page = range;
        }
        FPages[entered]->layout()->addWidget(page);
        FQuadrantPages[size_t(entered)] = page;
        // A new frame holds no rows yet, so it is marked stale to make the block below load it
        // even if the tree selection never changed.
        FFolderChange[size_t(entered)] = true;
    }
    // Continuing from flags false, true, true, true: entering pgTomorrow, page 2, reloads that
    // page and leaves false, true, false, true. Coming back later without a new selection loads
    // nothing.
    if (FFolderChange[size_t(entered)]) {
        ReloadPage(entered);
        FFolderChange[size_t(entered)] = false;
    }
    ShowPageCommands();
    // The buttons still show the state of the page being left, so it must be saved before
    // SetDataViewStates changes them. A day page has no state of its own, so leaving one saves
    // nothing.
    if (left == pgNextAction)
        FNextActionStates = DataViewStates();
    else if (left == pgTimeRound)
        FTimeRoundStates = DataViewStates();
    SetDataViewStates(entered == pgNextAction ? FNextActionStates : FTimeRoundStates);
}

// Switches only the commands that depend on the page. On a day page list and range are both false,
// which leaves the folder, new, delete and refresh commands.
void TFmNextAction::ShowPageCommands()
{
    const TPage page = CurrentPage();
    const bool list = page == pgNextAction;
    const bool range = list || page == pgTimeRound;
    // Repainting is held back so that the changes appear together; the matching call at the end
    // must be reached or the bar would stop painting.
    barNextActionsBar->setUpdatesEnabled(false);
    // The action is switched, not the bsiView button, because a QToolBar controls the visibility
    // of a widget it holds through that widget's action.
    bsiViewAction->setVisible(list);
    brbActiveTask->setVisible(range);
    brbCompletedTask->setVisible(range);
    brbAllTask->setVisible(range);
    bsiTimeRoundAction->setVisible(range);
    bsiSaveAsAction->setVisible(range);
    brbPrint->setVisible(range);
    brbPreview->setVisible(range);
    brbSearch->setVisible(list);
    FViewSeparator->setVisible(list);
    // Follows range rather than list: on the time-range page the search is hidden, but the
    // data-view buttons still need a divider from the refresh command.
    FSearchSeparator->setVisible(range);
    FDataViewSeparator->setVisible(range);
    FSaveAsSeparator->setVisible(range);
    barNextActionsBar->setUpdatesEnabled(true);
}

TFmNextAction::TDataViewStates TFmNextAction::DataViewStates() const
{
    TDataViewStates states{};
    for (int k = 0; k < DataViewButtonCount; ++k)
        states[size_t(k)] = FDataViewButtons[size_t(k)]->isChecked();
    return states;
}

// Only true entries are applied, since the exclusive group clears the previous button by itself.
// An array with no true entry changes nothing. No DataViewCommand runs, because setChecked does
// not emit triggered.
void TFmNextAction::SetDataViewStates(const TDataViewStates& AStates)
{
    for (int k = 0; k < DataViewButtonCount; ++k) {
        if (AStates[size_t(k)])
            FDataViewButtons[size_t(k)]->setChecked(true);
    }
}

// The list frame holds the real view type and the menu merely mirrors it. If no entry carries that
// type, all marks are cleared.
void TFmNextAction::UpdateViewButtons()
{
    const TViewType viewType = FFamNextAction->ViewType();
    for (QAction* action : grpView->actions())
        action->setChecked(action->data().toInt() == int(viewType));
}

// ---------------------------------------------------------------- commands

void TFmNextAction::DataViewCommand(int AButton)
{
    // This start value serves buttons 3 and up; the first three replace it and leave begin and end
    // invalid, which are passed on only for dvtTimeRound.
    TDataViewType view = dvtTimeRound;
    QDateTime begin;
    QDateTime end;
    if (AButton == 0) {
        view = dvtActive;
    } else if (AButton == 1) {
        view = dvtCompleted;
    } else if (AButton == 2) {
        view = dvtAll;
    } else {
        // Undoes the offset from the constructor: button 5 gives kind 2, the row of brbTomorrow.
        // The window is computed for Custom too, so the dialog receives its bounds as starting
        // values.
        const auto kind = TTimeRoundKind(AButton - 3);
        const TTimeWindow window = FTimeRound.Window(kind);
        begin = window.Begin;
        end = window.End;
        if (kind == TTimeRoundKind::Custom) {
            // The click has already checked the custom button at this point. A refusal can put the
            // former one back because the saved states are not overwritten until further down.
            const bool ok = FAskCustomRange ? FAskCustomRange(begin, end) : TFmTimeRound::ShowForm(begin, end, this);
            if (!ok) {
                // A cancelled range changes nothing, the buttons included.
                SetDataViewStates(CurrentPage() == pgNextAction ? FNextActionStates : FTimeRoundStates);
                return;
            }
        }
    }
    // The data view and range are set before the reload. Saving the states here, and not only on
    // leaving the page, gives a later cancelled range the right state to return to.
    if (CurrentPage() == pgNextAction) {
        FFamNextAction->SetDataViewType(view);
        if (view == dvtTimeRound) {
            FFamNextAction->SetTimeRoundBegin(begin);
            FFamNextAction->SetTimeRoundEnd(end);
        }
        FNextActionStates = DataViewStates();
        ReloadList();
        return;
    }
    // On a day page the command also lands here. If the time-range frame has not been created,
    // only the button states are kept; otherwise that frame reloads even while it is not in front.
    TFamTimeRoundQuadrant* range = TimeRoundPage();
    FTimeRoundStates = DataViewStates();
    if (!range)
        return;
    range->FDataViewType = view;
    if (view == dvtTimeRound) {
        range->FTimeRoundBegin = begin;
        range->FTimeRoundEnd = end;
    }
    range->tvFolderChange(FFamFolderTreeView->GetSelectedNodeData());
}

// Reloads the page in front alone; the stale flags of the others keep their values.
void TFmNextAction::brbRefreshClick()
{
    ReloadPage(CurrentPage());
}

void TFmNextAction::brbNewTaskClick()
{
    if (TFamQuadrantPage* page = QuadrantPage(CurrentPage()))
        page->NewTask();
    else
        FFamNextAction->brbNewTaskClick();
}

void TFmNextAction::brbNewDelegationClick()
{
    if (TFamQuadrantPage* page = QuadrantPage(CurrentPage()))
        page->NewDelegation();
    else
        FFamNextAction->brbNewDelegationClick();
}

void TFmNextAction::brbDeleteTaskClick()
{
    if (TFamQuadrantPage* page = QuadrantPage(CurrentPage()))
        page->DeleteTask();
    else
        FFamNextAction->brbDeleteClick();
}

void TFmNextAction::brbSearchClick()
{
    // The toolbar action is hidden off the list page, but this method is public and can be called
    // from elsewhere.
    if (CurrentPage() != pgNextAction)
        return;
    // An open box is reused where it stands; a new one opens at the mouse position with the
    // executed flag cleared.
    if (!FFmFind) {
        const QPoint at = QCursor::pos();
        FFmFind = TFmFind::ShowForm(at.x(), at.y(), this);
        FFindExecuted = false;
    }
    FFmFind->SetOnExecuteFind([this](QObject*, const QString& AText, bool& AExecuted) {
        TWaitCursor wait;
        FFamNextAction->Find(AText);
        // Remembers that the list now shows search results; AExecuted reports the run back to the
        // caller.
        FFindExecuted = true;
        AExecuted = true;
    });
    FFmFind->SetOnCloseFind([this](QObject*, bool&) {
        // Dropping the pointer first makes the next search open a new box. FFindExecuted is
        // cleared before the reload, and a box closed without a search leaves the list alone.
        FFmFind = nullptr;
        if (FFindExecuted) {
            FFindExecuted = false;
            // The search replaced the list's rows: the list reloads, whichever
            // page is in front.
            TWaitCursor wait;
            ReloadList();
        }
    });
    FFmFind->show();
    FFmFind->raise();
}

// Checks the button itself because the call may come from code and not from a click. Only the pane
// changes; the list keeps its rows until a selection or a reload.
void TFmNextAction::ShowFolderTree()
{
    btnFolderProjectView->setChecked(true);
    FLeftPanes->setCurrentWidget(FFamFolderTreeView);
}

void TFmNextAction::ShowContextPane()
{
    if (!FFamNextActionContext) {
        FFamNextActionContext = new TFamNextActionContext(FLeftPanes);
        FLeftPanes->addWidget(FFamNextActionContext);
        // Fills the pane once, from the list's data view and range at its first showing. The
        // signal is connected afterwards, so items becoming current during the fill do not reload
        // the list.
        FFamNextActionContext->GenerateTreeView(FFamNextAction->DataViewType(), FFamNextAction->TimeRoundBegin(),
                                                FFamNextAction->TimeRoundEnd());
        connect(FFamNextActionContext->tvContext, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem* AItem) {
                    FFamNextAction->ContextTreeViewChange(TFamNextActionContext::NodeData(AItem));
                });
    }
    btnContextView->setChecked(true);
    FLeftPanes->setCurrentWidget(FFamNextActionContext);
}

void TFmNextAction::ShowQuadrantPane()
{
    if (!FFamNextActionQuadrant) {
        FFamNextActionQuadrant = new TFamNextActionQuadrant(FLeftPanes);
        FLeftPanes->addWidget(FFamNextActionQuadrant);
        FFamNextActionQuadrant->GenerateTreeView(FFamNextAction->DataViewType(), FFamNextAction->TimeRoundBegin(),
                                                 FFamNextAction->TimeRoundEnd());
        // As in ShowContextPane, connected after the fill, so that only later changes of the
        // current item reach the list.
        connect(FFamNextActionQuadrant->tvQuadrant, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem* AItem) {
                    FFamNextAction->QuadrantTreeViewChange(TFamNextActionQuadrant::NodeData(AItem));
                });
    }
    btnQuadrantView->setChecked(true);
    FLeftPanes->setCurrentWidget(FFamNextActionQuadrant);
}

// A day page would fall through to the list, but ShowPageCommands hides the save and print
// commands there.
void TFmNextAction::ExportCommand(TSaveAsKind AKind)
{
    // The time-range page writes its own four grids, never the list's rows.
    if (CurrentPage() == pgTimeRound && TimeRoundPage())
        RunListCommand(*TimeRoundPage(), AKind);
    else
        RunListCommand(*FFamNextAction, AKind);
}
