#pragma once
// TDataMgrPreRemindMinute: the pre-start reminders of tasks for the pop-ups
// (one per call, TDMRemind's second timer). It keeps the list of both
// accounts' tasks whose pre-start reminder falls on the day
// (tasks/store/SQLite.PreRemindMinute.h) and leaves the decision of what is
// due to TPreRemindPlanner (tasks/store/PreRemindPlanner.h).
//
// - LoadTask reads the list (cloud account first). After the first load
//   the list follows the database by itself: it is read again when a call
//   finds the date changed and whenever a task change is announced (any
//   save, batch, new insert or delete), so a task saved with a new start
//   or lead time is reminded of at its new time. Reading again never
//   repeats a reminder already handed out (see the planner), and a reminder
//   that fell due and was not handed out yet stays listed across midnight
//   until it is ("0分" left).
// - Before the first LoadTask the announcements do nothing and nothing is
//   handed out.
// - SetOnReread: told after an announcement read the list again, so that
//   a reminder the change made due (a task saved inside its lead time) is
//   shown at once, not at the next minute's tick, when its task may have
//   started.
// - Announcements of moves and order changes leave the list alone: they
//   change nothing the list depends on.
//
// Seam: this manager reads the database instead of keeping the task view
// table of the task data-manager base, so it needs neither that base nor
// the shape of the task edit buffer. Nothing shows its table.
//
// Database errors propagate. Main thread only.
#include "core/DataMgr.Base.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.SyncReceiver.h"
#include "tasks/store/DataMgr.RemindEngine.h"
#include "tasks/store/PreRemindPlanner.h"

#include <QDate>
#include <QStringList>

#include <functional>

class TDataMgrPreRemindMinute : public TDataMgrBase, public ITaskSyncReceiver {
public:
    TDataMgrPreRemindMinute() = default;

    // What the data centre registers for the slot dmPreRemindMinute.
    static TDataMgrFactory Factory();

    // Reads today's list from both accounts.
    void LoadTask();
    bool Loaded() const { return FLoaded; }

    // Appends at most one due pre-start reminder: its account, the task's
    // key, the title ("There are %s away from the Task" with the time left)
    // and the task's subject; starts, when given, the task's start (the
    // title counts down to it).
    void GetShowPreRemindMinute(TBooleanDynArray& dynAccount, QStringList& taskIDs, QStringList& subjects,
                                QStringList& remarks, QList<QDateTime>* starts = nullptr);

    void SyncUpdateTask(TDataMgrBase* taskEdit) override;
    void SyncUpdateTaskBase(TDataMgrBase* taskBase) override;
    void SyncUpdateOrderIndex(TDataMgrBase* taskEdit1, TDataMgrBase* taskEdit2) override;
    void SyncUpdateMoveToAddChild(bool cloudAccount, const QString& parentID,
                                  const TDragTaskList& dragTaskList) override;
    void SyncUpdateMoveToInsertBefore(bool cloudAccount, const QString& destParentID,
                                      const TDragTaskList& dragTaskList,
                                      const TDragTaskList& effectTaskList) override;
    void SyncUpdateNewToInsertBefore(bool cloudAccount, const QString& destParentID, TDataMgrBase* taskEdit,
                                     const TDragTaskList& effectTaskList) override;
    void SyncDeleteTask(bool cloudAccount, const QString& taskID, const QStringList& taskIDs) override;

    const TPreRemindPlanner& Planner() const { return FPlanner; }

    void SetOnReread(std::function<void()> onReread) { FOnReread = std::move(onReread); }

private:
    void Reload();

    std::function<void()> FOnReread;

    TPreRemindPlanner FPlanner;
    bool FLoaded = false;
    QDate FLoadedDay;
};
