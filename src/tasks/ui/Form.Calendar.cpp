/*
 * Builds the calendar workspace, a folder tree beside a calendar, and loads the tasks of the node
 * selected in the tree. Each selection goes through tvFolderChange, which remembers the node in
 * the general options, loads its tasks and hands the data manager to the calendar. LoadInitData
 * starts the same path from the remembered node, and a refresh repeats it for the current one.
 */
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
#include "tasks/ui/WorkspaceSkeleton.h"

#include <QAction>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

TFmCalendar::TFmCalendar(QWidget* AParent) : TFmWorkspace(AParent)
{
    setObjectName(QStringLiteral("FmCalendar"));
    TWorkspaceSkeleton skeleton(this, QStringLiteral("barCalendarBar"), QStringLiteral("Calendar"));
    barCalendarBar = skeleton.Bar();
    skeleton.AddFolderCommands(brbNewFolder, brbNewProject, brbNewMeeting);
    barCalendarBar->addSeparator();
    brbNewTask = skeleton.AddButton("brbNewTask", "新建任务", tiNew);
    brbDeleteTask = skeleton.AddButton("brbDeleteTask", "删除", tiDelete);
    brbRefresh = skeleton.AddButton("brbRefresh", "刷新", tiRefresh);
    barCalendarBar->addSeparator();
    // The handler reads FFamCalendarView when a button is used, not here, where the calendar does
    // not exist yet. The same holds for the print handler.
    FViews = skeleton.AddCalendarViews({&brbCalendarViewDay, &brbCalendarViewWorkWeek, &brbCalendarViewWeek,
                                        &brbCalendarViewMonth, &brbCalendarViewTimeGrid},
                                       [this](TCalendarView AView) { FFamCalendarView->SetCalendarView(AView); });
    FViewGroup = FViews.Group;
    barCalendarBar->addSeparator();
    skeleton.AddPrint(brbPrint, brbPreview, [this](TSaveAsKind AKind) {
        // The calendar prints and previews only.
        if (AKind == sakPreview)
            FFamCalendarView->Preview();
        else
            FFamCalendarView->Print();
    });

    skeleton.BeginLeftPanel(splLeft, pnlLeft, 0);
    FFamFolderTreeView = skeleton.AddFolderTree();
    // The calendar takes splLeft as its parent, so BeginLeftPanel, which is handed splLeft, has to
    // come first.
    FFamCalendarView = new TFamCalendar(splLeft);
    FFamCalendarView->SetOptionsShow();
    FFamCalendarView->SetCalendarView(HasUnvisibleOptions() ? UnvisibleOptions().CalendarView() : cdvWorkWeek);
    // Called by hand because the calendar's signal is connected only further down; otherwise no
    // button would be checked for the restored view.
    CalendarViewChange();

    connect(FFamFolderTreeView, &TFamFolderTreeView::SelectedNodeChanged, this, &TFmCalendar::tvFolderChange);
    connect(FFamCalendarView, &TFamCalendar::CalendarViewChange, this, &TFmCalendar::CalendarViewChange);
    connect(brbNewTask, &QAction::triggered, FFamCalendarView, &TFamCalendar::brbNewTaskClick);
    connect(brbDeleteTask, &QAction::triggered, FFamCalendarView, &TFamCalendar::brbDeleteEventClick);
    connect(brbRefresh, &QAction::triggered, this, &TFmCalendar::brbRefreshClick);
    skeleton.Finish(FFamCalendarView, 800);
}

TFmCalendar::~TFmCalendar()
{
    // The calendar can still be read here, since Qt deletes child widgets in the base class
    // destructor, after this body. The constructor reads the stored view back.
    if (HasUnvisibleOptions())
        UnvisibleOptions().SetCalendarView(FFamCalendarView->CalendarView());
}

QAction* TFmCalendar::ViewButton(TCalendarView AView) const
{
    return FViews.Button(AView);
}

void TFmCalendar::CalendarViewChange()
{
    // A view without a button gives null and leaves the buttons as they are.
    if (QAction* button = ViewButton(FFamCalendarView->CalendarView()))
        button->setChecked(true);
}

TDataMgrCalendar* TFmCalendar::DataMgrCalendar() const
{
    TDataMgrCenter* center = DataMgrCenter();
    // Null while there is no data center; tvFolderChange then does nothing.
    return center ? center->DataMgr<TDataMgrCalendar>(dmCalendar) : nullptr;
}

void TFmCalendar::LoadInitData()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        return;
    // The tree gets its data manager before GenerateTreeView, which builds from it.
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
    // The build left no node selected, so the root of the default account is chosen. Nothing is
    // loaded directly on this path: the load comes through the SelectedNodeChanged connection.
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

void TFmCalendar::NewDay(const QDate& AToday)
{
    FFamCalendarView->FollowToday(AToday);
}

void TFmCalendar::Refresh()
{
    // The tree goes first, so that the calendar is then loaded for the node selected after the
    // tree's refresh.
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
    // Stored before the load, so the choice is remembered even if loading fails. The account and
    // the task ID belong together, as LoadInitData passes both to find the node again.
    if (HasGeneralOptions()) {
        GeneralOptions().SetSelectedCalendarCloudAccount(node->CloudAccount);
        GeneralOptions().SetSelectedCalendarTaskID(node->TaskID);
    }
    RunGuarded(this, [&] {
        TWaitCursor wait;
        // The account root stands for the whole account, so it is loaded by account alone; any
        // other node also passes its task ID.
        if (IsAccountRootID(node->TaskID))
            calendar->LoadTask(node->CloudAccount);
        else
            calendar->LoadTask(node->CloudAccount, node->TaskID);
    });
    // The constructor gives the calendar no data manager, so it is set here on each change, before
    // SetDataSet shows what was loaded.
    FFamCalendarView->SetDataMgrTask(calendar);
    FFamCalendarView->SetDataSet();
}

void TFmCalendar::brbRefreshClick()
{
    // Goes through the selection handler, so a refresh reloads the tasks and also stores the
    // selection again.
    if (FFamFolderTreeView->GetSelectedNodeData())
        tvFolderChange();
}
