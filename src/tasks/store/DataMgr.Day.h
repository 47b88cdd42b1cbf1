#pragma once
// The today, tomorrow and time-range views of the next-action workspace:
// TDataMgrDay holds four quadrant models (TDataMgrQuadrant, quadrants 1 to
// 4; the fourth also takes every task without a quadrant) and the date range
// they cover, loads them from one account in one go and hands every task
// announcement of the data centre on to them.
//
// - Range: BeginDate and EndDate; setting either sets it in the four models
//   at once and takes effect with the next load (changed tasks are placed
//   by the statement of the last load, as a reload would place them). An
//   invalid date is refused.
// - Loads replace the rows of all four models in one pass over the view's
//   statement, each row going to its quadrant's model
//   (bench/DayQuadrants.bench.cpp weighs this against one plain read); when
//   one fails all four are left empty
//   and the error propagates. Reload runs the last load again
//   (after a restore, at a new day); nothing before the first load.
// - Announcements (IDayTaskSyncReceiver) reach models 1 to 4 in that order,
//   skipping the model that announced the change. One model's failure does
//   not keep the others from hearing it; the first error is raised after.
// - New day (NewDay, driven by the main window's new-day timer through
//   MoveToToday): today and tomorrow move to the clock's date and the day
//   after, the time range to the clock's date while the user never chose a
//   range for it; a moved view that was loaded loads again. While one of
//   its models is posting or holds a row in edit the load waits: it runs at
//   the view's next announcement or from the event loop, so no edit is
//   lost.
//
// TDataMgrToday, TDataMgrTomorrow: LoadTaskAndActiveTask reads the day of
// BeginDate (00:00 to its last second) plus the active tasks carried over
// from earlier days (tasks/store/SQLite.Today.h).
// TDataMgrTimeRoundQuadrant: besides the day load, the loads of the
// next-action list (all, a status set or a window, each also for a node's
// sub-tree); a window becomes the range (a begin after the end is taken
// the other way round). Changed tasks are placed by the statement of the
// last load, as a reload would place them.
//
// Main thread only; needs the data centre.
#include "core/DataMgr.Base.h"
#include "core/DataMgr.SyncReceiver.h"
#include "tasks/store/DataMgr.Quadrant.h"

#include <QDate>
#include <QDateTime>

#include <array>
#include <functional>
#include <memory>

class TDataMgrCenter;

class TDataMgrDay : public TDataMgrBase, public IDayTaskSyncReceiver {
public:
    TDataMgrDay(const QDateTime& beginDate, const QDateTime& endDate);
    ~TDataMgrDay() override;

    TDataMgrQuadrant* DataMgrQuadrant1() const { return FQuadrants[0].get(); }
    TDataMgrQuadrant* DataMgrQuadrant2() const { return FQuadrants[1].get(); }
    TDataMgrQuadrant* DataMgrQuadrant3() const { return FQuadrants[2].get(); }
    TDataMgrQuadrant* DataMgrQuadrant4() const { return FQuadrants[3].get(); }
    // quadrant: 1 to 4.
    TDataMgrQuadrant& DataMgrQuadrant(int quadrant) const;

    QDateTime BeginDate() const { return FBeginDate; }
    QDateTime EndDate() const { return FEndDate; }
    virtual void SetBeginDate(const QDateTime& value);
    virtual void SetEndDate(const QDateTime& value);

    // One account's tasks of the day of BeginDate and its carried-over
    // active tasks; the second form within a folder's, project's or
    // meeting's sub-tree.
    void LoadTaskAndActiveTask(bool cloudAccount);
    void LoadTaskAndActiveTask(bool cloudAccount, const QString& taskID);
    void Reload();
    bool Loaded() const { return bool(FLastLoad); }
    // A reload that waits for a model to finish its edit.
    bool ReloadPending() const { return FReloadPending; }

    // The date is now today: see the design note.
    virtual void NewDay(const QDate& today) = 0;
    // Moves the three views of the data centre to the clock's date. Each is
    // moved even when another fails; the first error is raised after.
    static void MoveToToday(TDataMgrCenter& center);

    // ---- change fan-out
    void SyncUpdateTask(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit) override;
    void SyncUpdateTaskBase(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskBase) override;
    void SyncUpdateOrderIndex(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit1,
                              TDataMgrBase* taskEdit2) override;
    void SyncUpdateMoveToAddChild(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QString& parentID,
                                  const TDragTaskList& dragTaskList) override;
    void SyncUpdateMoveToInsertBefore(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                      const QString& destParentID, const TDragTaskList& dragTaskList,
                                      const TDragTaskList& effectTaskList) override;
    void SyncUpdateNewToInsertBefore(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                     const QString& destParentID, TDataMgrBase* taskEdit,
                                     const TDragTaskList& effectTaskList) override;
    void SyncDeleteTask(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QString& taskID,
                        const QStringList& taskIDs) override;

    // 00:00 of the clock's date (wall-clock, marked UTC).
    static QDateTime ClockToday();

protected:
    // Runs load now and remembers it as the last load.
    void Load(std::function<void()> load);
    // Replaces the rows of the four models by the select's rows, split by
    // quadrant; each model then places changed tasks by that select.
    void LoadSplit(bool cloudAccount, const TTaskSelect& select);
    // Sets the range without further ado (no hook of a subclass).
    void SetRange(const QDateTime& beginDate, const QDateTime& endDate);
    // Reloads now, or once no model is busy.
    void RequestReload();

private:
    void Tell(const TDataMgrBase* ownerDataMgr, const std::function<void(TDataMgrQuadrant&)>& call);
    void RunPendingReload();

    std::array<std::unique_ptr<TDataMgrQuadrant>, 4> FQuadrants;
    QDateTime FBeginDate;
    QDateTime FEndDate;
    std::function<void()> FLastLoad;
    bool FReloadPending = false;
    bool FReloadQueued = false;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

class TDataMgrToday : public TDataMgrDay {
public:
    // Today 00:00 by the clock.
    TDataMgrToday();
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);
    void NewDay(const QDate& today) override;
};

class TDataMgrTomorrow : public TDataMgrDay {
public:
    // Today 00:00 plus 24 hours.
    TDataMgrTomorrow();
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);
    void NewDay(const QDate& today) override;
};

class TDataMgrTimeRoundQuadrant : public TDataMgrDay {
public:
    // Today 00:00 by the clock.
    TDataMgrTimeRoundQuadrant();
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);

    // Setting either date is the user's choice: the range no longer follows
    // the new day.
    void SetBeginDate(const QDateTime& value) override;
    void SetEndDate(const QDateTime& value) override;
    bool RangeChosen() const { return FRangeChosen; }
    void NewDay(const QDate& today) override;

    // ---- loads of one account through the next-action queries
    void LoadTask(bool cloudAccount);
    void LoadTask(bool cloudAccount, const QString& taskID);
    void LoadTask(bool cloudAccount, TProjectTaskStatusSet statusSet);
    void LoadTask(bool cloudAccount, const QString& taskID, TProjectTaskStatusSet statusSet);
    void LoadTask(bool cloudAccount, const QDateTime& beginDT, const QDateTime& endDT);
    void LoadTask(bool cloudAccount, const QString& taskID, const QDateTime& beginDT, const QDateTime& endDT);

private:
    // Takes the window as the chosen range (ordered); raises for an
    // invalid date.
    void ChooseWindow(const QDateTime& beginDT, const QDateTime& endDT);

    bool FRangeChosen = false;
};
