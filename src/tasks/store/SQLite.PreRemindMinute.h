#pragma once
// TSQLitePreRemindMinute: the query of the tasks whose pre-start reminder
// falls on a day. A task qualifies when it is live, of a kind that can
// start (project, meeting, inbox item, awaited item, task, delegation),
// open (status 1 to 4), has a lead time (PreRemindMinute above 0), starts
// at or after the day's 00:00 and its reminder time (start minus the lead
// time) is no later than the next day's 00:00. So a task starting just
// after midnight is listed on the day its reminder falls on. Given an
// earlier start (owedSince: where the pre-start reminders still owed
// begin), the list also takes the tasks starting from there on, so a
// reminder due before midnight and not handed out yet stays listed.
#include "tasks/store/PreRemindPlanner.h"
#include "tasks/store/SQLite.Task.h"

#include <QDate>

#include <vector>

class TSQLitePreRemindMinute : public TSQLiteTask {
public:
    using TSQLiteTask::TSQLiteTask;

    // Opens the query on the day's tasks (every task column), in table
    // order.
    void LoadTask(const QDate& day, const QDateTime& owedSince = {});
    // The same rows as the planner takes them.
    std::vector<TPreRemindTask> LoadPreRemindTasks(const QDate& day, const QDateTime& owedSince = {});
};
