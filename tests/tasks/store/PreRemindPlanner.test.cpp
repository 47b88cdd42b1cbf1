// Which pre-start reminder is due, without a database: one per call, none
// dropped, none repeated, the time left as text.
#include "core/texts/TextGroups.h"
#include "tasks/store/PreRemindPlanner.h"

#include <gtest/gtest.h>

namespace {

QDateTime T(int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute, second), Qt::UTC);
}

TPreRemindTask Task(const QString& id, const QDateTime& start, int lead, bool cloudAccount = false)
{
    return {cloudAccount, id, QStringLiteral("subject of ") + id, start, lead};
}

// What successive calls at the given times hand out: "key title" or "-".
QStringList Calls(TPreRemindPlanner& planner, const QList<QDateTime>& times)
{
    QStringList out;
    for (const QDateTime& now : times) {
        const auto due = planner.TakeDue(now);
        out << (due ? due->TaskID + QLatin1Char(' ') + due->Title : QStringLiteral("-"));
    }
    return out;
}

class PreRemindPlanner : public ::testing::Test {
protected:
    void SetUp() override { SetChineseTexts(); }
};

TEST_F(PreRemindPlanner, HandsOutEachDueReminderOncePerCall)
{
    const struct {
        const char* Name;
        std::vector<TPreRemindTask> Tasks;
        QDateTime ListedAt;
        QList<QDateTime> Calls;
        QStringList Expected;
    } cases[] = {
        {"30 minutes before 10:00, first call at 9:30:20",
         {Task("A", T(10, 10), 30)}, T(10, 8), {T(10, 9, 29, 50), T(10, 9, 30, 20), T(10, 9, 31, 20)},
         {"-", "A 距离任务开始还有30分", "-"}},
        {"at the reminder time exactly", {Task("A", T(10, 10), 30)}, T(10, 8), {T(10, 9, 30)},
         {"A 距离任务开始还有30分"}},
        {"a day ahead", {Task("A", T(11, 10), 1500)}, T(10, 8), {T(10, 9)}, {"A 距离任务开始还有1天1小时"}},
        // Several starting at once come out one per call, the late ones
        // saying that their task has started rather than not at all.
        {"three starting at 00:00",
         {Task("A", T(11, 0), 30), Task("B", T(11, 0), 30), Task("C", T(11, 0), 30)}, T(10, 22),
         {T(10, 23, 59, 30), T(11, 0, 0, 30), T(11, 0, 1, 30), T(11, 0, 2, 30)},
         {"A 距离任务开始还有1分", "B 任务已经开始", "C 任务已经开始", "-"}},
        {"list order, not start order",
         {Task("LATE", T(10, 11), 120, true), Task("EARLY", T(10, 10), 60)}, T(10, 8),
         {T(10, 9, 30), T(10, 9, 31)}, {"LATE 距离任务开始还有1小时30分", "EARLY 距离任务开始还有29分"}},
        {"owed one after a gap (machine asleep)", {Task("A", T(10, 10), 30)}, T(10, 9),
         {T(10, 10, 20)}, {"A 任务已经开始"}},
        {"learnt of after its start: not owed", {Task("A", T(10, 10), 30)}, T(10, 10, 0, 1), {T(10, 10, 0, 1)},
         {"-"}},
        {"learnt of at its start: owed", {Task("A", T(10, 10), 30)}, T(10, 10), {T(10, 10)},
         {"A 任务已经开始"}},
        {"no lead time or no start is never listed",
         {Task("ZERO", T(10, 10), 0), Task("NEG", T(10, 10), -5), Task("NOSTART", QDateTime(), 30)}, T(10, 8),
         {T(10, 10)}, {"-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPreRemindPlanner planner;
        planner.SetTasks(c.Tasks, c.ListedAt);
        EXPECT_EQ(Calls(planner, c.Calls), c.Expected);
    }
}

TEST_F(PreRemindPlanner, ReadingTheListAgainNeitherRepeatsNorLosesAReminder)
{
    TPreRemindPlanner planner;
    const auto a = Task("A", T(10, 10), 30, true);
    const auto b = Task("B", T(10, 11), 30);
    planner.SetTasks({a, b}, T(10, 8));
    EXPECT_EQ(Calls(planner, {T(10, 9, 31)}), QStringList{"A 距离任务开始还有29分"});
    EXPECT_EQ(planner.PendingCount(), 1);

    // A task save reads the list again: A is not repeated, even with a new
    // subject.
    auto renamed = a;
    renamed.Subject = QStringLiteral("renamed");
    planner.SetTasks({renamed, b}, T(10, 9, 40));
    EXPECT_EQ(Calls(planner, {T(10, 9, 41)}), QStringList{"-"});

    // B is deleted before its time and restored after it: it was owed
    // before its start and is still handed out.
    planner.SetTasks({renamed}, T(10, 10));
    planner.SetTasks({renamed, b}, T(10, 11, 5));
    const auto due = planner.TakeDue(T(10, 11, 5));
    ASSERT_TRUE(due.has_value());
    EXPECT_EQ(due->TaskID, QStringLiteral("B"));
    EXPECT_EQ(due->Subject, QStringLiteral("subject of B"));
    EXPECT_FALSE(due->CloudAccount);

    // Moving A's start later makes a new reminder.
    auto moved = renamed;
    moved.StartDT = T(10, 15);
    planner.SetTasks({moved, b}, T(10, 12));
    EXPECT_EQ(Calls(planner, {T(10, 14, 29), T(10, 14, 30)}),
              (QStringList{"-", "A 距离任务开始还有30分"}));
    // So does a new lead time.
    moved.PreRemindMinute = 45;
    planner.SetTasks({moved}, T(10, 14, 31));
    EXPECT_EQ(Calls(planner, {T(10, 14, 31)}), QStringList{"A 距离任务开始还有29分"});
}

TEST_F(PreRemindPlanner, TheNewDayKeepsWhatWasHandedOutBeforeMidnight)
{
    TPreRemindPlanner planner;
    const auto midnight = Task("M", T(11, 0), 30);
    planner.SetTasks({midnight}, T(10, 8));
    EXPECT_EQ(Calls(planner, {T(10, 23, 30)}), QStringList{"M 距离任务开始还有30分"});
    planner.SetTasks({midnight}, T(11, 0, 0, 1));
    EXPECT_EQ(Calls(planner, {T(11, 0, 1)}), QStringList{"-"});
    // A task of an earlier day is forgotten once its day is over.
    planner.SetTasks({Task("OLD", T(10, 10), 30)}, T(10, 8));
    planner.SetTasks({}, T(12, 0));
    planner.SetTasks({Task("OLD", T(10, 10), 30)}, T(12, 0));
    EXPECT_EQ(Calls(planner, {T(12, 0)}), QStringList{"-"}) << "learnt of again after its start";
}

// Where the owed reminders begin: what the list must still hold when the
// new day reads it again.
TEST_F(PreRemindPlanner, OwedSinceIsTheEarliestStartNotHandedOut)
{
    TPreRemindPlanner planner;
    EXPECT_FALSE(planner.OwedSince().isValid());
    const auto a = Task("A", T(10, 23, 59), 1);
    const auto b = Task("B", T(10, 23, 59), 1);
    const auto tomorrow = Task("N", T(11, 9), 30);
    planner.SetTasks({a, b, tomorrow}, T(10, 22));
    EXPECT_EQ(planner.OwedSince(), T(10, 23, 59));
    EXPECT_EQ(Calls(planner, {T(10, 23, 58), T(10, 23, 59)}),
              (QStringList{"A 距离任务开始还有1分", "B 任务已经开始"}));
    EXPECT_EQ(planner.OwedSince(), T(11, 9)) << "only tomorrow's is owed now";
    // One learnt of after its start is not owed.
    planner.SetTasks({a, b, tomorrow, Task("LATE", T(11, 0, 5), 30)}, T(11, 0, 10));
    EXPECT_EQ(planner.OwedSince(), T(11, 9));
    EXPECT_EQ(Calls(planner, {T(11, 8, 30)}), QStringList{"N 距离任务开始还有30分"});
    EXPECT_FALSE(planner.OwedSince().isValid());
}

TEST_F(PreRemindPlanner, TitleTexts)
{
    const struct {
        int Minutes;
        const char* Text;
    } cases[] = {
        {-3, "距离任务开始还有0分"},      {0, "距离任务开始还有0分"},
        {29, "距离任务开始还有29分"},     {60, "距离任务开始还有1小时"},
        {61, "距离任务开始还有1小时1分"}, {1440 * 3 + 5, "距离任务开始还有3天5分"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPreRemindPlanner::TitleText(c.Minutes).toStdString(), c.Text) << c.Minutes;
    // At a time: a begun minute counts whole, down to the last one; from
    // the start on, the task has started.
    const struct {
        QDateTime Now;
        const char* Text;
    } times[] = {
        {T(10, 9, 55, 0), "距离任务开始还有5分"},
        {T(10, 9, 55, 59), "距离任务开始还有5分"},
        {T(10, 9, 56, 0), "距离任务开始还有4分"},
        {T(10, 9, 59, 0), "距离任务开始还有1分"},
        {T(10, 9, 59, 59), "距离任务开始还有1分"},
        {T(10, 9, 59, 59).addMSecs(999), "距离任务开始还有1分"},
        {T(10, 10, 0), "任务已经开始"},
        {T(10, 10, 4), "任务已经开始"},
    };
    for (const auto& t : times)
        EXPECT_EQ(TPreRemindPlanner::TitleText(t.Now, T(10, 10, 0)).toStdString(), t.Text);
}

} // namespace
