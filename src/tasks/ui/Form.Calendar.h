#pragma once
// TFmCalendar: the workspace of the navigation item "calendar": the folder
// tree on the left and the calendar frame (TFamCalendar) filling the rest,
// under the tool bar "Calendar" with the tree's new-node commands, new
// task, delete, refresh, the five view buttons (one of them down: the
// frame's view) and print and preview.
//
// - Selecting a node loads the calendar model (the data centre's
//   dmCalendar) with that account's, or that folder's, project's or
//   meeting's sub-tree's, calendar rows, and remembers the node in the
//   general options at once. The model follows every announced change, so
//   events appear, move and vanish without a reload.
// - The view chosen last is the hidden option CalendarView (default the
//   work week), read at creation and written when the workspace goes.
// - A new day moves the calendar that stands on today to the new date
//   (TFamCalendar::FollowToday).
// - The main window drives it through the workspace protocol; on every
//   switch to it the folder tree becomes the data centre's active tree,
//   whose account new calendar records take.
// - Moving the splitter stores the left panel's width at once as the
//   left-bar width that every workspace shares.
//
// Main thread only; needs the data centre.
#include "forms/Form.Workspace.h"
#include "tasks/ui/WorkspaceSkeleton.h"

class QAction;
class QActionGroup;
class QSplitter;
class QToolBar;
class TDataMgrCalendar;
class TFamCalendar;
class TFamFolderTreeView;

class TFmCalendar : public TFmWorkspace {
    Q_OBJECT
public:
    explicit TFmCalendar(QWidget* AParent = nullptr);
    ~TFmCalendar() override;

    void LoadInitData() override;
    void ActivatePage() override;
    void LeftShow() override;
    void Refresh() override;
    void NewDay(const QDate& AToday) override;
    bool GetNewItemParent(QString& AParentID, bool& ACloudAccount) override;

    // The view button of a view; null outside 1 to 5.
    QAction* ViewButton(TCalendarView AView) const;

    TFamFolderTreeView* FFamFolderTreeView;
    TFamCalendar* FFamCalendarView;
    QToolBar* barCalendarBar;
    QAction* brbNewFolder;
    QAction* brbNewProject;
    QAction* brbNewMeeting;
    QAction* brbNewTask;
    QAction* brbDeleteTask;
    QAction* brbRefresh;
    QAction* brbCalendarViewDay;
    QAction* brbCalendarViewWorkWeek;
    QAction* brbCalendarViewWeek;
    QAction* brbCalendarViewMonth;
    QAction* brbCalendarViewTimeGrid;
    QAction* brbPrint;
    QAction* brbPreview;
    QActionGroup* FViewGroup;
    QSplitter* splLeft;
    QWidget* pnlLeft;

private:
    void tvFolderChange();
    void brbRefreshClick();
    void CalendarViewChange();
    TDataMgrCalendar* DataMgrCalendar() const;

    TCalendarViewButtons FViews;
};
