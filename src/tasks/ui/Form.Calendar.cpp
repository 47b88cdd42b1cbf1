#include "tasks/ui/Form.Calendar.h"

#include "core/DataMgr.Center.h"
#include "core/FolderProjectData.h"
#include "core/GeneralOptions.h"
#include "core/UnvisibleOptions.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"
#include "tasks/store/DataMgr.Calendar.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/ui/Frame.CalendarView.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QActionGroup>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

TFmCalendar::TFmCalendar(QWidget* AParent) : TFmWorkspace(AParent)
{
    setObjectName(QStringLiteral("FmCalendar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    barCalendarBar = NewToolBar(QStringLiteral("barCalendarBar"), this);
    barCalendarBar->setWindowTitle(QStringLiteral("Calendar"));
    brbNewFolder = AddToolAction(barCalendarBar, QStringLiteral("brbNewFolder"), QStringLiteral("新建文件夹"), tiNew);
    brbNewProject = AddToolAction(barCalendarBar, QStringLiteral("brbNewProject"), QStringLiteral("新建项目"), tiNew);
    brbNewMeeting = AddToolAction(barCalendarBar, QStringLiteral("brbNewMeeting"), QStringLiteral("新建会议"), tiNew);
    barCalendarBar->addSeparator();
    brbNewTask = AddToolAction(barCalendarBar, QStringLiteral("brbNewTask"), QStringLiteral("新建任务"), tiNew);
    brbDeleteTask = AddToolAction(barCalendarBar, QStringLiteral("brbDeleteTask"), QStringLiteral("删除"), tiDelete);
    brbRefresh = AddToolAction(barCalendarBar, QStringLiteral("brbRefresh"), QStringLiteral("刷新"), tiRefresh);
    barCalendarBar->addSeparator();
    FViewGroup = new QActionGroup(this);
    FViewGroup->setExclusive(true);
    auto view = [this](const char* name, const QString& caption) {
        QAction* a = barCalendarBar->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        FViewGroup->addAction(a);
        return a;
    };
    brbCalendarViewDay = view("brbCalendarViewDay", QStringLiteral("天"));
    brbCalendarViewWorkWeek = view("brbCalendarViewWorkWeek", QStringLiteral("工作周"));
    brbCalendarViewWeek = view("brbCalendarViewWeek", QStringLiteral("周"));
    brbCalendarViewMonth = view("brbCalendarViewMonth", QStringLiteral("月"));
    brbCalendarViewTimeGrid = view("brbCalendarViewTimeGrid", QStringLiteral("时间线"));
    barCalendarBar->addSeparator();
    brbPrint = AddToolAction(barCalendarBar, QStringLiteral("brbPrint"), QStringLiteral("打印"), tiPrint);
    brbPreview = AddToolAction(barCalendarBar, QStringLiteral("brbPreview"), QStringLiteral("预览"), tiPrint);
    layout->addWidget(barCalendarBar);

    splLeft = new QSplitter(Qt::Horizontal, this);
    splLeft->setObjectName(QStringLiteral("splLeft"));
    splLeft->setHandleWidth(4);
    splLeft->setChildrenCollapsible(false);
    pnlLeft = new QWidget(splLeft);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    auto* leftLayout = new QVBoxLayout(pnlLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    FFamFolderTreeView = new TFamFolderTreeView(pnlLeft);
    leftLayout->addWidget(FFamFolderTreeView);
    FFamCalendarView = new TFamCalendar(splLeft);
    splLeft->addWidget(pnlLeft);
    splLeft->addWidget(FFamCalendarView);
    splLeft->setStretchFactor(0, 0);
    splLeft->setStretchFactor(1, 1);
    layout->addWidget(splLeft, 1);

    FFamCalendarView->SetOptionsShow();
    FFamCalendarView->SetCalendarView(HasUnvisibleOptions() ? UnvisibleOptions().CalendarView() : cdvWorkWeek);
    CalendarViewChange();

    connect(FFamFolderTreeView, &TFamFolderTreeView::SelectedNodeChanged, this, &TFmCalendar::tvFolderChange);
    connect(FFamCalendarView, &TFamCalendar::CalendarViewChange, this, &TFmCalendar::CalendarViewChange);
    connect(splLeft, &QSplitter::splitterMoved, this, &TFmCalendar::splLeftMoved);
    connect(brbNewFolder, &QAction::triggered, FFamFolderTreeView, &TFamFolderTreeView::brbNewFolderClick);
    connect(brbNewProject, &QAction::triggered, FFamFolderTreeView, &TFamFolderTreeView::brbNewProjectClick);
    connect(brbNewMeeting, &QAction::triggered, FFamFolderTreeView, &TFamFolderTreeView::brbNewMeetingClick);
    connect(brbNewTask, &QAction::triggered, FFamCalendarView, &TFamCalendar::brbNewTaskClick);
    connect(brbDeleteTask, &QAction::triggered, FFamCalendarView, &TFamCalendar::brbDeleteEventClick);
    connect(brbRefresh, &QAction::triggered, this, &TFmCalendar::brbRefreshClick);
    for (int v = cdvDay; v <= cdvTimeGrid; ++v) {
        const auto calendarView = static_cast<TCalendarView>(v);
        connect(ViewButton(calendarView), &QAction::triggered, this,
                [this, calendarView] { FFamCalendarView->SetCalendarView(calendarView); });
    }
    connect(brbPrint, &QAction::triggered, FFamCalendarView, &TFamCalendar::Print);
    connect(brbPreview, &QAction::triggered, FFamCalendarView, &TFamCalendar::Preview);

    splLeft->setSizes({LeftBarWidth(), 800});
}

TFmCalendar::~TFmCalendar()
{
    if (HasUnvisibleOptions())
        UnvisibleOptions().SetCalendarView(FFamCalendarView->CalendarView());
}

QAction* TFmCalendar::ViewButton(TCalendarView AView) const
{
    switch (AView) {
    case cdvDay: return brbCalendarViewDay;
    case cdvWorkWeek: return brbCalendarViewWorkWeek;
    case cdvWeek: return brbCalendarViewWeek;
    case cdvMonth: return brbCalendarViewMonth;
    case cdvTimeGrid: return brbCalendarViewTimeGrid;
    default: return nullptr;
    }
}

void TFmCalendar::CalendarViewChange()
{
    if (QAction* button = ViewButton(FFamCalendarView->CalendarView()))
        button->setChecked(true);
}

TDataMgrCalendar* TFmCalendar::DataMgrCalendar() const
{
    TDataMgrCenter* center = DataMgrCenter();
    return center ? center->DataMgr<TDataMgrCalendar>(dmCalendar) : nullptr;
}

void TFmCalendar::LoadInitData()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        return;
    FFamFolderTreeView->SetDataMgrFolderProject(center->DataMgr<TDataMgrFolderProject>(dmFolderProject));
    const bool account = HasGeneralOptions() ? GeneralOptions().SelectedCalendarCloudAccount()
                                             : center->CloudAccountDefault();
    const QString taskID = HasGeneralOptions() ? GeneralOptions().SelectedCalendarTaskID() : QString();
    FFamFolderTreeView->GenerateTreeView(account, taskID);
    if (FFamFolderTreeView->GetSelectedNodeData()) {
        // The build selects without telling: load for its node here.
        tvFolderChange();
        return;
    }
    const bool defaultAccount = center->CloudAccountDefault();
    FFamFolderTreeView->SelectNode(defaultAccount, AccountRootID(defaultAccount));
}

void TFmCalendar::ActivatePage()
{
    FFamFolderTreeView->RegisterActive();
}

void TFmCalendar::LeftShow()
{
    ApplyLeftBarWidth(splLeft);
}

void TFmCalendar::Refresh()
{
    FFamFolderTreeView->brbRefreshClick();
    brbRefreshClick();
}

bool TFmCalendar::GetNewItemParent(QString& AParentID, bool& ACloudAccount)
{
    return TFamFolderTreeView::ActiveTreeNewItemParent(AParentID, ACloudAccount);
}

void TFmCalendar::tvFolderChange()
{
    const std::optional<TFolderProjectData> node = FFamFolderTreeView->GetSelectedNodeData();
    TDataMgrCalendar* calendar = DataMgrCalendar();
    if (!node || !calendar)
        return;
    if (HasGeneralOptions()) {
        GeneralOptions().SetSelectedCalendarCloudAccount(node->CloudAccount);
        GeneralOptions().SetSelectedCalendarTaskID(node->TaskID);
    }
    RunGuarded(this, [&] {
        TWaitCursor wait;
        if (IsAccountRootID(node->TaskID))
            calendar->LoadTask(node->CloudAccount);
        else
            calendar->LoadTask(node->CloudAccount, node->TaskID);
    });
    FFamCalendarView->SetDataMgrTask(calendar);
    FFamCalendarView->SetDataSet();
}

void TFmCalendar::brbRefreshClick()
{
    if (FFamFolderTreeView->GetSelectedNodeData())
        tvFolderChange();
}

void TFmCalendar::splLeftMoved()
{
    SaveLeftBarWidth(pnlLeft);
}
