#pragma once
// TFamCalendar: the calendar frame of the calendar and project workspaces.
// It shows the rows of one task model (DataMgrTask, set by the owner) as
// events of the scheduler (TSchedulerWidget) with the three-month date
// navigator beside it, in five views, and lets the user open, create,
// move, resize and delete them.
//
// - The owner sets DataMgrTask and calls SetDataSet after every load; the
//   scheduler then reads the model's table, and every change the model
//   hears is on screen at the next paint. The view-change handler is
//   connected once, however often SetDataSet runs.
// - A move or resize writes the row's dates through the model (which
//   stores the row): StartDT takes the new start; EndDT the new finish
//   when it was set or when ScheduleDT was not, else ScheduleDT does.
//   A caption typed into an empty slot appends a new top-level task of the
//   registered folder tree's account with the new-task defaults; one typed
//   over an event renames it.
// - An event whose record has an editor open is neither moved, resized nor
//   renamed here: that editor comes to the front instead (its later save
//   would undo the change).
// - Delete ("删除") moves the first selected event's record and its
//   sub-tree to the recycle bin, unless an editor of any of those records
//   is open (it comes to the front and nothing is deleted). Nothing else
//   deletes an event; the Delete key does nothing.
// - Opening (double-click, Enter, "编辑") goes through RecordEditors().
// - A new day (FollowToday): a view that stands where 今天 put it on the
//   day before (the user has not moved away from today) moves to the new
//   date as 今天 moves it; one the user moved elsewhere stays, with the
//   mark of today on the new date.
// - Errors of the model are shown in an error box; the frame stays usable.
//
// Main thread only; needs the data centre.
#include "core/UnvisibleOptions.h"
#include "forms/Frame.BaseFrame.h"
#include "tasks/store/SchedulerLayout.h"

#include <QHash>

#include <functional>

class QAction;
class QMenu;
class QPrinter;
class TDataMgrTaskBase;
class TMemData;
class TMemField;
class TSchedulerDateNavigator;
class TSchedulerWidget;

class TFamCalendar : public TFamBase {
    Q_OBJECT
public:
    explicit TFamCalendar(QWidget* AOwner = nullptr);

    TDataMgrTaskBase* DataMgrTask() const { return FDataMgrTask; }
    void SetDataMgrTask(TDataMgrTaskBase* AValue) { FDataMgrTask = AValue; }
    void SetDataSet();

    TCalendarView CalendarView() const { return FCalendarView; }
    void SetCalendarView(TCalendarView AValue);
    // Applies the calendar options of the task options.
    void SetOptionsShow();

    void Print();
    void Preview();
    // Paints the current view on the printer's pages (the page set up,
    // no dialog).
    void PrintTo(QPrinter& APrinter);

    // The custom field of the model's table with that name; null when the
    // table has none.
    TMemField* CustomField(const QString& AName) const { return FFields.value(AName.toLower()); }

    // ---- commands (also run by the owners' tool bars)
    void brbNewTaskClick();
    void brbNewDelegationClick();
    void brbDeleteEventClick();
    void brbOpenEventClick();
    void brbTodayClick();
    // The date changed to AToday (see above).
    void FollowToday(const QDate& AToday);

    TSchedulerWidget* shdView;
    TSchedulerDateNavigator* dnNavigator;
    QAction* brbOpenEvent;
    QAction* brbNewTask;
    QAction* brbNewDelegation;
    QAction* brbToday;
    QAction* brbDeleteEvent;
    QMenu* pmEvent;
    QMenu* pmCalendar;

signals:
    // The frame switched itself to the day view (a day opened from the
    // month view).
    void CalendarViewChange();

private:
    void shdViewViewTypeChanged(TCalendarView AView);
    void shdViewEventModified(int AEvent, TSchedulerTimes ATimes);
    void shdViewCaptionEdited(int AEvent, const QString& ACaption);
    void shdViewNewEventTyped(qint64 AStart, qint64 AFinish, const QString& ACaption);
    void shdViewDoubleClicked(int AEvent);
    void shdViewContextMenu(int AEvent, const QPoint& AGlobalPos);
    void dnNavigatorDateSelected(const QDate& ADate);
    void ViewShown();
    // No editor of the event's record is open; an open one comes forward.
    bool CanModify(int AEvent);
    void OpenEvent(int AEvent);
    void NewTask(int AGTDType);
    // The account of new records: the registered folder tree's selection.
    static bool NewRecordAccount();
    // Edits the event's row of the model's table and posts it.
    void EditRow(int AEvent, const std::function<void(TMemData&)>& AChange);

    TDataMgrTaskBase* FDataMgrTask = nullptr;
    TCalendarView FCalendarView = cdvNone;
    TCalendarView FNewCalendarView = cdvNone;
    QHash<QString, TMemField*> FFields;
    // The day the frame takes for today: the clock's at its creation, then
    // the new-day's.
    QDate FToday;
};
