#pragma once
// TPreRemindPlanner: which pre-start reminder of a task is due, headless.
// A task with PreRemindMinute m and start s is due from s - m minutes on;
// the planner hands out one due reminder per call, in list order, with the
// minutes left until the start as text (a begun minute counts whole: 29
// minutes and 40 seconds read 30分, the last minute 1分).
//
// - What counts as one reminder is the task's account, key, start and
//   lead time: it is handed out once. Moving the start or changing the lead
//   time makes a new reminder; any other edit does not bring it back.
// - A reminder is owed when the planner knew of it before its task started
//   (it was in a list given at or before the start). An owed reminder is
//   handed out even when its task has started meanwhile (several falling
//   due together come out one per call), then saying "任务已经开始". One that
//   the planner first learns of after the start (the program started late,
//   the task was made or moved afterwards) is not handed out.
// - SetTasks replaces the list (at start-up, each new day, each task
//   change) and keeps what it knew of the reminders that stay listed or
//   have not started before today; the rest is forgotten. An owed reminder
//   not handed out yet stays owed across midnight: the reader of the list
//   asks OwedSince and lists the tasks from that start on as well.
//
// No database and no clock: the caller passes the tasks and the time.
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

struct TPreRemindTask {
    bool CloudAccount = false;
    QString TaskID;
    QString Subject;
    QDateTime StartDT;
    int PreRemindMinute = 0;
};

struct TPreRemindDue {
    bool CloudAccount = false;
    QString TaskID;
    QString Title;   // "距离任务开始还有29分"
    QString Subject; // the task's subject
    QDateTime StartDT; // the start the title counts down to
};

class TPreRemindPlanner {
public:
    void SetTasks(std::vector<TPreRemindTask> tasks, const QDateTime& now);
    // The first due reminder not handed out yet, now marked as handed out.
    std::optional<TPreRemindDue> TakeDue(const QDateTime& now);

    // The earliest start of a listed task whose reminder is owed and not
    // handed out yet; invalid when there is none.
    QDateTime OwedSince() const;

    const std::vector<TPreRemindTask>& Tasks() const { return FTasks; }
    // Listed reminders not handed out yet.
    int PendingCount() const;

    // The pop-up title for the whole minutes left (0 and below: "0分").
    static QString TitleText(int minutesLeft);
    // The pop-up title at a time: the minutes left until the start, a
    // begun minute counted whole, or, from the start on, "任务已经开始".
    static QString TitleText(const QDateTime& now, const QDateTime& start);

private:
    struct TState {
        QDateTime ArmedAt; // when the planner first saw the reminder
        QDateTime StartDT;
        bool HandedOut = false;
    };
    static QString Key(const TPreRemindTask& task);

    std::vector<TPreRemindTask> FTasks;
    QHash<QString, TState> FStates;
};
