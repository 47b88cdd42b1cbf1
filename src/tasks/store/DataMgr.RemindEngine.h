#pragma once
// TDataMgrRemindEngine: decides which reminders the pop-ups show. It holds
// the live reminders of both accounts (cloud rows first) in the reminder
// list's table, plans once per day which of them fall on the day and when
// (ExecuteRemind, at start-up and when the date changes), keeps those in a
// queue, and hands out the ones whose time has come each time it is asked
// (once a minute), advancing their repeats. The arithmetic of the rules is
// tasks/store/RemindRule.h.
//
// The queue (WaitRemind)
// - An entry is one run of showings: the reminder (account and key,
//   compared without regard to ASCII case), the day it was planned for,
//   when it is next due and how many of its showings are used up. A
//   reminder has at most one run per day of origin. The row's NextRemindDT
//   and RemindHaveCount mirror its run of today.
// - A new day's planning starts today's runs afresh and keeps the runs of
//   earlier days that still have showings left (repeats that run past
//   midnight); a run whose reminder has gone, or that no hand-out takes (a
//   row of the older version, kind 2 or 3, with an owner), is dropped then,
//   so the queue never grows from day to day.
// - Handing out walks the queue from its last entry to its first. An entry
//   whose row is not found is skipped and stays queued. A reminder is
//   handed out at most once per call, even when two of its runs fall due
//   together (both advance).
// - No due time of a reminder is handed out twice: the engine remembers
//   what it handed out (since yesterday), and every planning skips it. So
//   saving a reminder unchanged after its showing, restoring it, or
//   restoring its task shows nothing again; a reminder moved to a new time
//   shows at the new one.
// - A task reminder whose task is in the recycle bin (or removed), or is
//   completed while the task option CompletedTaskNotRemind is on, uses up
//   its showings without being shown. Restoring or reopening the task (any
//   announced save of it as live) plans its reminders again as an edit
//   does, so a showing that passed meanwhile is shown once, late. Its
//   pop-up shows the task's current subject and remark.
//
// Announcements: a saved reminder is re-planned for today (or taken off the
// queue when it no longer falls on today); a deleted one, or one saved into
// the recycle bin, leaves the queue with all its runs. The engine also
// hears every task change (it is a task receiver of the fan-out) and
// re-plans the reminders of the tasks saved live.
//
// The table is never written back (no write-through); the clock is
// Platform::Clock(), the option TimeOutRemindNotPopup the general options'
// (off while none are installed). Main thread only.
#include "core/DataMgr.SyncReceiver.h"
#include "tasks/store/DataMgr.Remind.h"
#include "tasks/store/RemindRule.h"

#include <QHash>

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// The account flags of a due-item report (true: cloud), parallel to its
// text lists.
using TBooleanDynArray = QList<bool>;

struct TRemindEngineRec {
    bool CloudAccount = false;
    QString RemindID;
    QDate Day; // the day whose planning made the run
    TRemindRun Run;
};

class TDataMgrRemindEngine : public TDataMgrRemind, public ITaskSyncReceiver {
public:
    TDataMgrRemindEngine() = default;

    // What the data centre registers for the slot dmRemindEngine.
    static TDataMgrFactory Factory();

    // Reloads the reminders of both accounts and plans today. Database
    // errors propagate.
    void ExecuteRemind();

    // Append one item per due stand-alone reminder (blank ForeignID) or
    // task reminder (ForeignType 1): account, key (the task's key for a task
    // reminder), subject, remark, sound file.
    void GetShowRemind(TBooleanDynArray& dynAccount, QStringList& remindIDs, QStringList& subjects,
                       QStringList& remarks, QStringList& musicFiles);
    void GetShowTaskRemind(TBooleanDynArray& dynAccount, QStringList& taskIDs, QStringList& subjects,
                           QStringList& remarks, QStringList& musicFiles);

    void SyncUpdateRemind(TDataMgrBase* remindEdit) override;
    void SyncDeleteRemind(bool cloudAccount, const QString& remindID) override;

    // Task changes: the reminders of every task saved live are planned
    // again; moves, order changes and deletions change nothing here.
    void SyncUpdateTask(TDataMgrBase* taskEdit) override;
    void SyncUpdateTaskBase(TDataMgrBase* taskBase) override;
    void SyncUpdateOrderIndex(TDataMgrBase*, TDataMgrBase*) override {}
    void SyncUpdateMoveToAddChild(bool, const QString&, const TDragTaskList&) override {}
    void SyncUpdateMoveToInsertBefore(bool, const QString&, const TDragTaskList&, const TDragTaskList&) override {}
    void SyncUpdateNewToInsertBefore(bool, const QString&, TDataMgrBase*, const TDragTaskList&) override {}
    void SyncDeleteTask(bool, const QString&, const QStringList&) override {}

    const std::vector<TRemindEngineRec>& WaitRemind() const { return FWaitRemind; }

protected:
    bool WritesThrough() const override { return false; }
    bool HoldsAccount(bool) const override { return true; }

private:
    static bool TimeOutRemindNotPopup();
    // The task option CompletedTaskNotRemind (on while no options are
    // installed, its default).
    static bool CompletedTaskNotRemind();
    // The run of that day, or -1.
    int FindRun(bool cloudAccount, const QString& remindID, const QDate& day) const;
    void RemoveRuns(bool cloudAccount, const QString& remindID);
    // The current row's NextRemindDT and RemindHaveCount.
    void MirrorRun(const TRemindRun& run);
    // The current (edited) row planned again for today.
    void Replan();
    // The task reminders of the tasks (folded look-up keys) planned again.
    void ReplanTaskReminders(const QSet<QString>& taskKeys);
    // The due times of the reminder handed out so far.
    const TRemindShown& Shown(bool cloudAccount, const QString& remindID) const;
    void HandOut(bool taskReminders, TBooleanDynArray& dynAccount, QStringList& keys, QStringList& subjects,
                 QStringList& remarks, QStringList& musicFiles);

    std::vector<TRemindEngineRec> FWaitRemind;
    // Folded look-up key of a reminder -> the due times handed out.
    QHash<QString, TRemindShown> FShown;
};
