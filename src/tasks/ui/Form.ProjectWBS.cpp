#include "tasks/ui/Form.ProjectWBS.h"

#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/UnvisibleOptions.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/DataMgr.ProjectWBS.h"
#include "tasks/ui/DreamPanel.h"
#include "tasks/ui/Form.FindForm.h"
#include "tasks/ui/Form.TimeRoundForm.h"
#include "tasks/ui/Frame.CalendarView.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/Frame.ProjectWBSFrame.h"
#include "tasks/ui/ToolBarActions.h"
#include "tasks/ui/WorkspaceSkeleton.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct TTimeRoundButton {
    const char* Name;
    const char* Caption;
    TTimeRoundKind Kind;
};

const TTimeRoundButton TimeRoundButtons[10] = {
    {"brbYesterday", "昨天", TTimeRoundKind::Yesterday},
    {"brbToday", "今天", TTimeRoundKind::Today},
    {"brbTomorrow", "明天", TTimeRoundKind::Tomorrow},
    {"brbAfter7Days", "随后7天", TTimeRoundKind::After7Days},
    {"brbWeek", "本周", TTimeRoundKind::Week},
    {"brbLastWeek", "上周", TTimeRoundKind::LastWeek},
    {"brbMonth", "本月", TTimeRoundKind::Month},
    {"brbLastMonth", "上一个月", TTimeRoundKind::LastMonth},
    {"brbYear", "今年", TTimeRoundKind::Year},
    {"brbCustomTimeRound", "自定义时间范围", TTimeRoundKind::Custom},
};

} // namespace

TFmProjectWBS::TFmProjectWBS(QWidget* AParent) : TFmWorkspace(AParent)
{
    setObjectName(QStringLiteral("FmProjectWBS"));
    TWorkspaceSkeleton skeleton(this, QStringLiteral("barProjectWBSBar"), QStringLiteral("ProjectWBS"));
    barProjectWBSBar = skeleton.Bar();
    QToolBar* bar = barProjectWBSBar;
    skeleton.AddFolderCommands(brbNewFolder, brbNewProject, brbNewMeeting, true);
    brbNewTask = skeleton.AddButton("brbNewTask", "新建工作任务", tiNew);
    brbNewDelegation = skeleton.AddButton("brbNewDelegation", "新建委托任务", tiNew);
    brbDelete = skeleton.AddButton("brbDelete", "删除", tiDelete);
    brbRefresh = skeleton.AddButton("brbRefresh", "刷新", tiRefresh);
    brbSearch = skeleton.AddButton("brbSearch", "搜索", tiFind);
    bar->addSeparator();
    FDataViewGroup = new QActionGroup(this);
    FDataViewGroup->setExclusive(true);
    auto toggle = [this, bar](const char* name, const QString& caption) {
        QAction* action = bar->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        FDataViewGroup->addAction(action);
        return action;
    };
    brbActiveTask = toggle("brbActiveTask", QStringLiteral("活动的"));
    brbCompletedTask = toggle("brbCompletedTask", QStringLiteral("已完成"));
    brbAllTask = toggle("brbAllTask", QStringLiteral("所有"));
    brbActiveTask->setChecked(true);
    FDataViewAction = brbActiveTask;
    bsiTimeRound = skeleton.AddMenu("bsiTimeRound", "时间范围", tiFind);
    for (int i = 0; i < 10; ++i) {
        const TTimeRoundButton& b = TimeRoundButtons[i];
        QAction* action = bsiTimeRound->menu()->addAction(QString::fromUtf8(b.Caption));
        action->setObjectName(QLatin1String(b.Name));
        action->setCheckable(true);
        FDataViewGroup->addAction(action);
        brbTimeRound[i] = action;
        const TTimeRoundKind kind = b.Kind;
        connect(action, &QAction::triggered, this, [this, kind] { SetTimeRound(kind); });
    }
    skeleton.AddSaveAs(
        bsiSaveAs, brbSaveAsExcel, brbSaveAsHtml, brbSaveAsTxt, {"brbSaveAsHtml", "brbSaveAsTxt"},
        [this](TSaveAsKind AKind) { RunListCommand(*FFamProjectWBS, AKind); }, &bsiSaveAsItem);
    FViews = skeleton.AddCalendarViews({&brbCalendarViewDay, &brbCalendarViewWorkWeek, &brbCalendarViewWeek,
                                        &brbCalendarViewMonth, &brbCalendarViewTimeGrid},
                                       [this](TCalendarView AView) {
                                           // The schedule is made on the page's first visit.
                                           if (FFamCalendar)
                                               FFamCalendar->SetCalendarView(AView);
                                       });
    FViewGroup = FViews.Group;
    bar->addSeparator();
    skeleton.AddPrint(brbPrint, brbPreview, [this](TSaveAsKind AKind) { PrintPage(AKind == sakPreview); });

    skeleton.BeginLeftPanel(splLeft, pnlLeft);
    FFamFolderTreeView = skeleton.AddFolderTree();
    FFamDream = skeleton.AddDreamPanel();

    pgcClient = new QTabWidget(splLeft);
    pgcClient->setObjectName(QStringLiteral("pgcClient"));
    tsWBS = new QWidget;
    tsWBS->setObjectName(QStringLiteral("tsWBS"));
    tsCalendar = new QWidget;
    tsCalendar->setObjectName(QStringLiteral("tsCalendar"));
    pgcClient->addTab(tsWBS, QStringLiteral("任务分解"));
    pgcClient->addTab(tsCalendar, QStringLiteral("进度"));
    auto* wbsLayout = new QVBoxLayout(tsWBS);
    wbsLayout->setContentsMargins(0, 0, 0, 0);
    FFamProjectWBS = new TFamProjectWBS(tsWBS);
    wbsLayout->addWidget(FFamProjectWBS);
    FFamProjectWBS->InitFrameState();
    (new QVBoxLayout(tsCalendar))->setContentsMargins(0, 0, 0, 0);
    skeleton.Finish(pgcClient);

    connect(FFamFolderTreeView, &TFamFolderTreeView::SelectedNodeChanged, this, [this] { tvFolderChange(); });
    connect(pgcClient, &QTabWidget::currentChanged, this, &TFmProjectWBS::PageChanged);
    connect(brbNewProject, &QAction::triggered, this, [this] { brbNewProjectClick(); });
    connect(brbNewMeeting, &QAction::triggered, this, [this] { brbNewMeetingClick(); });
    connect(brbNewTask, &QAction::triggered, this, [this] { brbNewTaskClick(); });
    connect(brbNewDelegation, &QAction::triggered, this, [this] { brbNewDelegationClick(); });
    connect(brbDelete, &QAction::triggered, this, [this] { brbDeleteClick(); });
    connect(brbRefresh, &QAction::triggered, this, [this] { brbRefreshClick(); });
    connect(brbSearch, &QAction::triggered, this, [this] { brbSearchClick(); });
    connect(brbActiveTask, &QAction::triggered, this, [this] { SetDataView(dvtActive); });
    connect(brbCompletedTask, &QAction::triggered, this, [this] { SetDataView(dvtCompleted); });
    connect(brbAllTask, &QAction::triggered, this, [this] { SetDataView(dvtAll); });
    ShowPageCommands();
}

TFmProjectWBS::~TFmProjectWBS()
{
    if (FFmFind)
        delete FFmFind.data();
    FFamProjectWBS->SaveFrameState();
    if (FFamCalendar && HasUnvisibleOptions())
        UnvisibleOptions().SetProjectCalendarView(FFamCalendar->CalendarView());
}

QAction* TFmProjectWBS::ViewButton(TCalendarView AView) const
{
    return FViews.Button(AView);
}

void TFmProjectWBS::LoadInitData()
{
    const bool cloudAccount = HasGeneralOptions() ? GeneralOptions().SelectedProjectWBSCloudAccount() : true;
    const QString taskID = HasGeneralOptions() ? GeneralOptions().SelectedProjectWBSTaskID() : QString();
    if (!FFamFolderTreeView->OpenForWorkspace(cloudAccount, taskID))
        return;
    RunGuarded(this, [this] { FFamDream->LoadInitDream(); });
    tvFolderChange();
}

void TFmProjectWBS::ActivatePage()
{
    FFamFolderTreeView->RegisterActive();
}

void TFmProjectWBS::LeftShow()
{
    ApplyLeftBarWidth(splLeft);
    if (FFmFind)
        FFmFind->show();
}

void TFmProjectWBS::NewDay(const QDate& AToday)
{
    if (FFamCalendar)
        FFamCalendar->FollowToday(AToday);
}

void TFmProjectWBS::Refresh()
{
    FFamFolderTreeView->brbRefreshClick();
    brbRefreshClick();
}

bool TFmProjectWBS::CloseFindForm()
{
    if (FFmFind)
        FFmFind->hide();
    return true;
}

bool TFmProjectWBS::RunNewItemCommand(TGTDType AKind)
{
    switch (AKind) {
    case gtdProject: brbNewProjectClick(); return true;
    case gtdMeeting: brbNewMeetingClick(); return true;
    case gtdTask: brbNewTaskClick(); return true;
    case gtdDelegation: brbNewDelegationClick(); return true;
    default: return false;
    }
}

bool TFmProjectWBS::GetNewItemParent(QString& AParentID, bool& ACloudAccount)
{
    return TFamFolderTreeView::ActiveTreeNewItemParent(AParentID, ACloudAccount);
}

bool TFmProjectWBS::ListPageShown() const
{
    return pgcClient->currentWidget() == tsWBS;
}

void TFmProjectWBS::tvFolderChange()
{
    const std::optional<TFolderProjectData> node = FFamFolderTreeView->GetSelectedNodeData();
    brbNewFolder->setEnabled(!node || (node->FolderProjectType != fptProject && node->FolderProjectType != fptMeeting));
    if (!node)
        return;
    if (HasGeneralOptions()) {
        GeneralOptions().SetSelectedProjectWBSCloudAccount(node->CloudAccount);
        GeneralOptions().SetSelectedProjectWBSTaskID(node->TaskID);
    }
    if (ListPageShown()) {
        FFamProjectWBS->tvFolderChange(node);
        return;
    }
    RunGuarded(this, [&] {
        TWaitCursor wait;
        FFamProjectWBS->LoadModel(*node);
    });
    if (FFamCalendar) {
        FFamCalendar->SetDataMgrTask(FFamProjectWBS->ProjectWBS());
        FFamCalendar->SetDataSet();
    }
}

void TFmProjectWBS::brbRefreshClick()
{
    if (FFamFolderTreeView->GetSelectedNodeData())
        tvFolderChange();
}

void TFmProjectWBS::SetDataView(TDataViewType AView)
{
    FFamProjectWBS->FDataViewType = AView;
    FDataViewAction = AView == dvtCompleted ? brbCompletedTask : AView == dvtAll ? brbAllTask : brbActiveTask;
    FDataViewAction->setChecked(true);
    brbRefreshClick();
}

void TFmProjectWBS::SetTimeRound(TTimeRoundKind AKind)
{
    TTimeWindow range;
    if (AKind == TTimeRoundKind::Custom) {
        const TTimeWindow defaults = TTimeRound().CustomDefaults();
        QDateTime begin = defaults.Begin;
        QDateTime end = defaults.End;
        if (!TFmTimeRound::ShowForm(begin, end, window())) {
            // Nothing changes: the toggle of the view in force comes back.
            if (FDataViewAction)
                FDataViewAction->setChecked(true);
            return;
        }
        range = {begin, end};
    } else {
        range = TTimeRound().Window(AKind);
    }
    FDataViewAction = brbTimeRound[static_cast<int>(AKind)];
    FDataViewAction->setChecked(true);
    FFamProjectWBS->FDataViewType = dvtTimeRound;
    FFamProjectWBS->FTimeRoundBegin = range.Begin;
    FFamProjectWBS->FTimeRoundEnd = range.End;
    brbRefreshClick();
}

void TFmProjectWBS::brbNewProjectClick()
{
    if (ListPageShown() && FFamProjectWBS->isAncestorOf(QApplication::focusWidget()))
        FFamProjectWBS->brbNewProjectClick();
    else
        FFamFolderTreeView->brbNewProjectClick();
}

void TFmProjectWBS::brbNewMeetingClick()
{
    if (ListPageShown() && FFamProjectWBS->isAncestorOf(QApplication::focusWidget()))
        FFamProjectWBS->brbNewMeetingClick();
    else
        FFamFolderTreeView->brbNewMeetingClick();
}

void TFmProjectWBS::brbNewTaskClick()
{
    if (ListPageShown())
        FFamProjectWBS->brbNewTaskClick();
    else if (FFamCalendar)
        FFamCalendar->brbNewTaskClick();
}

void TFmProjectWBS::brbNewDelegationClick()
{
    if (ListPageShown())
        FFamProjectWBS->brbNewDelegationClick();
    else if (FFamCalendar)
        FFamCalendar->brbNewDelegationClick();
}

void TFmProjectWBS::brbDeleteClick()
{
    if (ListPageShown())
        FFamProjectWBS->brbDeleteClick();
    else if (FFamCalendar)
        FFamCalendar->brbDeleteEventClick();
}

void TFmProjectWBS::brbSearchClick()
{
    if (!FFmFind) {
        const QPoint at = QCursor::pos();
        FFmFind = TFmFind::ShowForm(at.x(), at.y(), window());
        FFindExecuted = false;
    }
    FFmFind->SetOnExecuteFind([this](QObject*, const QString& AText, bool&) {
        TWaitCursor wait;
        FFamProjectWBS->Find(AText);
        FFindExecuted = true;
    });
    FFmFind->SetOnCloseFind([this](QObject*, bool&) {
        FFmFind = nullptr;
        if (!FFindExecuted)
            return;
        FFindExecuted = false;
        TWaitCursor wait;
        brbRefreshClick();
    });
    FFmFind->show();
    FFmFind->raise();
}

void TFmProjectWBS::MakeCalendar()
{
    FFamCalendar = new TFamCalendar(tsCalendar);
    FFamCalendar->setObjectName(QStringLiteral("FamCalendar"));
    tsCalendar->layout()->addWidget(FFamCalendar);
    FFamCalendar->SetOptionsShow();
    FFamCalendar->SetCalendarView(HasUnvisibleOptions() ? UnvisibleOptions().ProjectCalendarView() : cdvTimeGrid);
    connect(FFamCalendar, &TFamCalendar::CalendarViewChange, this, &TFmProjectWBS::CalendarViewChange);
}

void TFmProjectWBS::CalendarViewChange()
{
    if (!FFamCalendar)
        return;
    if (QAction* button = ViewButton(FFamCalendar->CalendarView()))
        button->setChecked(true);
}

void TFmProjectWBS::PageChanged(int)
{
    {
        TWaitCursor wait;
        if (ListPageShown()) {
            const std::optional<TFolderProjectData> node = FFamFolderTreeView->GetSelectedNodeData();
            if (node) {
                RunGuarded(this, [&] {
                    FFamProjectWBS->SetDataSet(node->CloudAccount,
                                               IsAccountRootID(node->TaskID) ? QString() : node->TaskID);
                });
            }
        } else {
            if (!FFamCalendar)
                MakeCalendar();
            FFamCalendar->SetDataMgrTask(FFamProjectWBS->ProjectWBS());
            FFamCalendar->SetDataSet();
        }
    }
    ShowPageCommands();
}

void TFmProjectWBS::ShowPageCommands()
{
    const bool list = ListPageShown();
    barProjectWBSBar->setUpdatesEnabled(false);
    bsiSaveAsItem->setVisible(list);
    for (QAction* button : FViewGroup->actions())
        button->setVisible(!list);
    if (!list)
        CalendarViewChange();
    barProjectWBSBar->setUpdatesEnabled(true);
}

void TFmProjectWBS::PrintPage(bool APreview)
{
    if (ListPageShown()) {
        if (APreview)
            FFamProjectWBS->Preview();
        else
            FFamProjectWBS->Print();
    } else if (FFamCalendar) {
        if (APreview)
            FFamCalendar->Preview();
        else
            FFamCalendar->Print();
    }
}
