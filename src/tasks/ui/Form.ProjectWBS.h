#pragma once
// TFmProjectWBS: the workspace of the projects navigation item: the folder
// tree and the dream panel on the left, and two pages that show the one
// work-breakdown model (the data centre's dmProjectWBS) for the tree's
// selected node: "任务分解", the work-breakdown list (TFamProjectWBS), and
// "进度", the same rows as a schedule in a calendar frame (TFamCalendar,
// made on the page's first visit).
//
// - The tree's selection loads the model by the data view for the page
//   shown: the list loads and binds it; on the schedule page the model is
//   loaded and the calendar rebinds. The page not shown is not reloaded:
//   entering the list page rebinds the list (its stored expanded rows for
//   the node), entering the schedule page rebinds the calendar. The
//   selection is remembered in the general options at once.
// - Data views (active, completed, all) and the ten time ranges are one
//   group of toggles; each reloads for the selected node. The custom range
//   changes nothing when its dialog is cancelled.
// - The search box (TFmFind) replaces the list by the rows of both
//   accounts that match; closing it after a search reloads by the data
//   view, closing it without one does not. Leaving the workspace hides the
//   box and coming back shows it again.
// - New project and meeting: the list's own (an editor under the focused
//   row) while the list page shows and the list has the focus, else the
//   folder tree's (a new node). New task and delegation: the list's on the
//   first page, the calendar's on the schedule page. The main window's hot
//   keys reach them through RunNewItemCommand.
// - Export shows on the list page, the five view buttons on the schedule
//   page; the view is the hidden option ProjectCalendarView, read when the
//   calendar is made and written when the workspace goes. A new day moves
//   the calendar that stands on today to the new date
//   (TFamCalendar::FollowToday).
//
// Main thread only; needs the data centre.
#include "core/FolderProjectData.h"
#include "forms/Form.Workspace.h"
#include "tasks/store/TimeRound.h"
#include "tasks/ui/Form.FindForm.h"
#include "tasks/ui/WorkspaceSkeleton.h"

#include <QPointer>

class TDreamPanel;
class QAction;
class QActionGroup;
class QFrame;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TFamCalendar;
class TFamFolderTreeView;
class TFamProjectWBS;

class TFmProjectWBS : public TFmWorkspace {
    Q_OBJECT
public:
    explicit TFmProjectWBS(QWidget* AParent = nullptr);
    ~TFmProjectWBS() override;

    void LoadInitData() override;
    void ActivatePage() override;
    void LeftShow() override;
    void Refresh() override;
    void NewDay(const QDate& AToday) override;
    bool CloseFindForm() override;
    bool RunNewItemCommand(TGTDType AKind) override;
    bool GetNewItemParent(QString& AParentID, bool& ACloudAccount) override;

    void brbNewProjectClick();
    void brbNewMeetingClick();
    void brbNewTaskClick();
    void brbNewDelegationClick();
    void brbDeleteClick();
    void brbRefreshClick();
    void brbSearchClick();
    // The tree selection handler.
    void tvFolderChange();
    // Sets a data view (active, completed, all) and reloads.
    void SetDataView(TDataViewType AView);
    // Sets a time range (the custom one asks first) and reloads.
    void SetTimeRound(TTimeRoundKind AKind);
    bool ListPageShown() const;
    TFmFind* FindForm() const { return FFmFind; }
    // The view button of a schedule view; null outside 1 to 5.
    QAction* ViewButton(TCalendarView AView) const;

    TFamFolderTreeView* FFamFolderTreeView;
    TDreamPanel* FFamDream;
    TFamProjectWBS* FFamProjectWBS;
    TFamCalendar* FFamCalendar = nullptr;
    QToolBar* barProjectWBSBar;
    QAction* brbNewFolder;
    QAction* brbNewProject;
    QAction* brbNewMeeting;
    QAction* brbNewTask;
    QAction* brbNewDelegation;
    QAction* brbDelete;
    QAction* brbRefresh;
    QAction* brbSearch;
    QAction* brbActiveTask;
    QAction* brbCompletedTask;
    QAction* brbAllTask;
    QToolButton* bsiTimeRound;
    QAction* brbTimeRound[10];
    QToolButton* bsiSaveAs;
    QAction* bsiSaveAsItem;
    QAction* brbSaveAsExcel;
    QAction* brbSaveAsHtml;
    QAction* brbSaveAsTxt;
    QAction* brbCalendarViewDay;
    QAction* brbCalendarViewWorkWeek;
    QAction* brbCalendarViewWeek;
    QAction* brbCalendarViewMonth;
    QAction* brbCalendarViewTimeGrid;
    QAction* brbPrint;
    QAction* brbPreview;
    QActionGroup* FDataViewGroup;
    QActionGroup* FViewGroup;
    QSplitter* splLeft;
    QWidget* pnlLeft;
    QTabWidget* pgcClient;
    QWidget* tsWBS;
    QWidget* tsCalendar;

private:
    void PageChanged(int AIndex);
    void ShowPageCommands();
    void MakeCalendar();
    void CalendarViewChange();
    void PrintPage(bool APreview);

    TCalendarViewButtons FViews;
    QPointer<TFmFind> FFmFind;
    bool FFindExecuted = false;
    // The toggle of the data view in force.
    QAction* FDataViewAction = nullptr;
};
