/*
 * Decides which task reminders are due and gives each out once. SetTasks replaces the task list
 * and carries over what is known of each reminder; TakeDue then hands out one due reminder per
 * call, so a caller repeats it until it gets nothing. The two are joined by Key, under which the
 * state of a reminder is stored, so a task must be keyed from the same normalised start time
 * throughout.
 */
#include "tasks/store/PreRemindPlanner.h"

#include "core/Common.PublicFunc.h"
#include "core/SQLite.Base.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Form.h"

#include <algorithm>
#include <limits>

namespace {

bool Listable(const TPreRemindTask& task)
{
    return task.PreRemindMinute > 0 && task.StartDT.isValid();
}

QDateTime RemindTime(const TPreRemindTask& task)
{
    // Widened before multiplying, so that a large number of minutes cannot overflow an int.
    return task.StartDT.addSecs(-qint64(task.PreRemindMinute) * 60);
}

} // namespace

// Start and lead time are part of the key, so moving a task or changing its lead from 15 to 30
// minutes makes a new reminder that can be handed out again, while a new subject does not.
QString TPreRemindPlanner::Key(const TPreRemindTask& task)
{
    return (task.CloudAccount ? QStringLiteral("1|") : QStringLiteral("0|")) + task.TaskID + QLatin1Char('|') +
           QString::number(DateTimeToSeconds(task.StartDT)) + QLatin1Char('|') +
           QString::number(task.PreRemindMinute);
}

void TPreRemindPlanner::SetTasks(std::vector<TPreRemindTask> tasks, const QDateTime& nowTime)
{
    const QDateTime now = WallClock(nowTime);
    const QDateTime dayStart(now.date(), QTime(0, 0), Qt::UTC);
    std::erase_if(tasks, [](const TPreRemindTask& t) { return !Listable(t); });
    // Must come before the keys are built, as they contain the start time.
    for (TPreRemindTask& task : tasks)
        task.StartDT = WallClock(task.StartDT);

    QHash<QString, TState> states;
    for (const TPreRemindTask& task : tasks) {
        const QString key = Key(task);
        const auto known = FStates.constFind(key);
        // A known reminder keeps the time it was first seen and whether it was handed out, so
        // reloading the list does not repeat it. A new one is armed now.
        states.insert(key, known != FStates.constEnd() ? *known : TState{now, task.StartDT, false});
    }
    // A reminder that left the list (its task deleted, completed, moved)
    // stays known until its day is over, so that bringing the task back
    // neither repeats nor loses it.
    for (auto it = FStates.constBegin(); it != FStates.constEnd(); ++it) {
        if (!states.contains(it.key()) && it->StartDT >= dayStart)
            states.insert(it.key(), *it);
    }
    FStates = std::move(states);
    FTasks = std::move(tasks);
}

std::optional<TPreRemindDue> TPreRemindPlanner::TakeDue(const QDateTime& nowTime)
{
    const QDateTime now = WallClock(nowTime);
    for (const TPreRemindTask& task : FTasks) {
        TState& state = FStates[Key(task)];
        // For a start at 10:00 with 15 minutes' lead, a reminder armed at 9:50 is due at once. One
        // armed at 10:05 is skipped, as the task had begun before it was known; one armed at 9:00
        // but first checked at 10:05 is still handed out.
        if (state.HandedOut || RemindTime(task) > now || state.ArmedAt > task.StartDT)
            continue;
        state.HandedOut = true;
        return TPreRemindDue{task.CloudAccount, task.TaskID, TitleText(now, task.StartDT), task.Subject, task.StartDT};
    }
    return std::nullopt;
}

QDateTime TPreRemindPlanner::OwedSince() const
{
    QDateTime since;
    for (const TPreRemindTask& task : FTasks) {
        const TState state = FStates.value(Key(task));
        // Finds the earliest start among reminders not handed out, leaving out those armed after
        // their start, as TakeDue does. The result is an invalid time when there are none.
        if (!state.HandedOut && state.ArmedAt <= task.StartDT && (!since.isValid() || task.StartDT < since))
            since = task.StartDT;
    }
    return since;
}

int TPreRemindPlanner::PendingCount() const
{
    int count = 0;
    for (const TPreRemindTask& task : FTasks) {
        if (!FStates.value(Key(task)).HandedOut)
            ++count;
    }
    return count;
}

QString TPreRemindPlanner::TitleText(const QDateTime& nowTime, const QDateTime& startTime)
{
    const QDateTime now = WallClock(nowTime);
    const QDateTime start = WallClock(startTime);
    if (now >= start)
        return LoadResString(LanguageCtr_DataMgr::sdxPreRemindStarted);
    // Begun minutes count: the last minute before the start reads 1分, not
    // 0分.
    const qint64 msLeft = now.msecsTo(start);
    // Rounds up to whole minutes: 840000 ms gives 14, 840001 ms gives 15. The cap keeps the cast
    // to int in range for a very distant start.
    const qint64 minutesLeft = std::min<qint64>((msLeft + 59999) / 60000, std::numeric_limits<int>::max());
    return TitleText(static_cast<int>(minutesLeft));
}

QString TPreRemindPlanner::TitleText(int minutesLeft)
{
    const QString left = minutesLeft > 0 ? TPublicFunc::GetEstimatedTimeDisplay(minutesLeft)
                                         : QStringLiteral("0") + LoadResString(LanguageCtr_Form::Minute);
    return LoadResString(LanguageCtr_DataMgr::sdxPreRemindMinute).replace(QStringLiteral("%s"), left);
}
