// The pre-start reminders over a connected data centre: which tasks the
// day's query lists, one hand-out per call, a new day and task changes
// read the list again without repeating a reminder.
#include "RemindFixture.h"

#include "tasks/store/SQLite.PreRemindMinute.h"

#include <functional>

using namespace RemindFixture;

namespace {

struct TShown {
    TBooleanDynArray Accounts;
    QStringList TaskIDs, Titles, Subjects;
};

class PreRemindMinute : public TRemindCentre {
protected:
    void SeedStarting(bool cloud, const QString& id, const QDateTime& start, int lead, int gtdType = 6,
                      int status = 1, int deleteFlag = 0)
    {
        TSeedTask t = Task(id, QStringLiteral("subject ") + id);
        t.StartDT = Seconds(start);
        t.PreRemindMinute = lead;
        t.GTDType = gtdType;
        t.Status = status;
        t.DeleteFlag = deleteFlag;
        SeedTask(Db(cloud), t);
    }
    // One call at the time: "key title" or "-".
    QString CallAt(const QDateTime& now)
    {
        Clock.Set(now);
        TShown shown;
        PreRemind().GetShowPreRemindMinute(shown.Accounts, shown.TaskIDs, shown.Titles, shown.Subjects);
        EXPECT_LE(shown.TaskIDs.size(), 1);
        return shown.TaskIDs.isEmpty() ? QStringLiteral("-") : shown.TaskIDs[0] + QLatin1Char(' ') + shown.Titles[0];
    }
    QString Prefix;
    QStringList Calls(const QList<QDateTime>& times)
    {
        QStringList out;
        for (const QDateTime& t : times)
            out << CallAt(t);
        return out;
    }
    // A task change as the editors announce it.
    void AnnounceSave()
    {
        TDataMgrBase taskEdit;
        Center->NotifySyncUpdateTask(nullptr, &taskEdit);
    }
};

TEST_F(PreRemindMinute, TheDaysQuerySelectsOpenTasksWhoseReminderFallsOnTheDay)
{
    const QDateTime ten = At(2025, 3, 10, 10);
    for (int kind = 1; kind <= 10; ++kind)
        SeedStarting(false, QStringLiteral("K%1").arg(kind), ten, 30, kind);
    for (int status = 0; status <= 6; ++status)
        SeedStarting(false, QStringLiteral("S%1").arg(status), ten, 30, 6, status);
    SeedStarting(false, QStringLiteral("BIN"), ten, 30, 6, 1, 1);
    SeedStarting(false, QStringLiteral("NOLEAD"), ten, 0);
    SeedStarting(false, QStringLiteral("NEGLEAD"), ten, -30);
    SeedStarting(false, QStringLiteral("NOSTART"), QDateTime(), 30);
    SeedStarting(false, QStringLiteral("MIDNIGHT"), At(2025, 3, 10), 30);
    SeedStarting(false, QStringLiteral("YESTERDAY"), At(2025, 3, 9, 23, 50), 30);
    SeedStarting(false, QStringLiteral("JUSTAFTER"), At(2025, 3, 11, 0, 10), 30); // reminder 23:40 today
    SeedStarting(false, QStringLiteral("TOMORROW"), At(2025, 3, 11, 0, 40), 30);
    SeedStarting(false, QStringLiteral("DAYAHEAD"), At(2025, 3, 12, 9), 2 * 1440);

    TSQLitePreRemindMinute query(Center->LocalTask());
    QStringList keys;
    for (const TPreRemindTask& t : query.LoadPreRemindTasks(QDate(2025, 3, 10))) {
        keys << t.TaskID;
        EXPECT_FALSE(t.CloudAccount);
    }
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"DAYAHEAD", "JUSTAFTER", "K2", "K3", "K4", "K5", "K6", "K7", "MIDNIGHT", "S1", "S2",
                                 "S3", "S4"}));
}

TEST_F(PreRemindMinute, HandsOutOnePerCallAndEachOnce)
{
    SeedStarting(false, QStringLiteral("A"), At(2025, 3, 10, 10), 30);
    SeedStarting(true, QStringLiteral("B"), At(2025, 3, 10, 10), 30);
    EXPECT_EQ(CallAt(At(2025, 3, 10, 9, 45)), QStringLiteral("-")) << "not loaded yet";
    AnnounceSave();
    EXPECT_FALSE(PreRemind().Loaded()) << "announcements before the load do nothing";

    Clock.Set(At(2025, 3, 10, 8));
    PreRemind().LoadTask();
    Clock.Set(At(2025, 3, 10, 9, 30, 20));
    TShown shown;
    PreRemind().GetShowPreRemindMinute(shown.Accounts, shown.TaskIDs, shown.Titles, shown.Subjects);
    EXPECT_EQ(shown.Accounts, TBooleanDynArray{true}) << "the cloud account's tasks come first";
    EXPECT_EQ(shown.TaskIDs, QStringList{"B"});
    EXPECT_EQ(shown.Titles, QStringList{"距离任务开始还有30分"}) << "29 minutes 40 seconds";
    EXPECT_EQ(shown.Subjects, QStringList{"subject B"});
    // The second of the same minute comes at the next call; then nothing.
    EXPECT_EQ(Calls({At(2025, 3, 10, 9, 31, 20), At(2025, 3, 10, 9, 32, 20), At(2025, 3, 10, 10, 30)}),
              (QStringList{"A 距离任务开始还有29分", "-", "-"}));
}

TEST_F(PreRemindMinute, SeveralStartingAtMidnightAreAllHandedOut)
{
    for (const char* key : {"A", "B", "C"})
        SeedStarting(false, QLatin1String(key), At(2025, 3, 11), 30);
    Clock.Set(At(2025, 3, 10, 23, 45));
    PreRemind().LoadTask();
    // The calls come late (the computer slept); the day changes between
    // them and the list is read again.
    EXPECT_EQ(Calls({At(2025, 3, 10, 23, 59, 30), At(2025, 3, 11, 0, 0, 30), At(2025, 3, 11, 0, 1, 30),
                     At(2025, 3, 11, 0, 2, 30)}),
              (QStringList{"A 距离任务开始还有1分", "B 任务已经开始", "C 任务已经开始", "-"}));
}

// A reminder due before midnight and not handed out yet stays owed when
// the new day reads the list again; one whose task changed meanwhile goes
// as the list says.
TEST_F(PreRemindMinute, OwedRemindersStayListedAcrossMidnight)
{
    const QDateTime late = At(2025, 3, 10, 23, 59);
    const struct {
        const char* Name;
        std::function<void()> AfterMidnight; // before the first call of the new day
        QStringList Calls;                                     // 23:58, 23:59, 00:00, 00:01, 00:02
    } cases[] = {
        {"three starting at 23:59, a minute ahead: three pop-ups", {},
         {"A 距离任务开始还有1分", "B 任务已经开始", "C 任务已经开始", "-", "-"}},
        {"as before: the third one's task completed after midnight", [this] {
             Db(false).SQLExce(QStringLiteral("UPDATE Task SET Status = 5 WHERE TaskID = :k"),
                              {{QStringLiteral("k"), Prefix + QStringLiteral("C")}});
             AnnounceSave();
         },
         {"A 距离任务开始还有1分", "B 任务已经开始", "-", "-", "-"}},
        {"as before: the third one's start moved past midnight", [this] {
             Db(false).SQLExce(QStringLiteral("UPDATE Task SET StartDT = :s WHERE TaskID = :k"),
                               {{QStringLiteral("s"), Seconds(At(2025, 3, 11, 0, 2))},
                                {QStringLiteral("k"), Prefix + QStringLiteral("C")}});
             AnnounceSave();
         },
         {"A 距离任务开始还有1分", "B 任务已经开始", "-", "C 距离任务开始还有1分", "-"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Keys of their own per case: the list remembers what it handed out.
        Prefix = QString::number(++n);
        Db(false).SQLExce(QStringLiteral("DELETE FROM Task"));
        for (const char* key : {"A", "B", "C"})
            SeedStarting(false, Prefix + QLatin1String(key), late, 1);
        Clock.Set(At(2025, 3, 10, 23));
        PreRemind().LoadTask();
        QStringList calls = Calls({At(2025, 3, 10, 23, 58), At(2025, 3, 10, 23, 59)});
        Clock.Set(At(2025, 3, 11, 0, 0, 0));
        if (c.AfterMidnight)
            c.AfterMidnight();
        calls << Calls({At(2025, 3, 11, 0, 0, 0), At(2025, 3, 11, 0, 1), At(2025, 3, 11, 0, 2)});
        QStringList expected;
        for (const QString& call : c.Calls)
            expected << (call == QLatin1String("-") ? call : Prefix + call);
        EXPECT_EQ(calls, expected);
    }
}

TEST_F(PreRemindMinute, ANewDayAndTaskChangesReadTheListAgain)
{
    SeedStarting(false, QStringLiteral("TODAY"), At(2025, 3, 10, 10), 30);
    SeedStarting(false, QStringLiteral("NEXTDAY"), At(2025, 3, 11, 10), 30);
    Clock.Set(At(2025, 3, 10, 8));
    PreRemind().LoadTask();
    EXPECT_EQ(CallAt(At(2025, 3, 10, 9, 30)), QStringLiteral("TODAY 距离任务开始还有30分"));

    // A task saved after the load, and one whose start moved.
    SeedStarting(false, QStringLiteral("NEW"), At(2025, 3, 10, 12), 60);
    Db(false).SQLExce(QStringLiteral("UPDATE Task SET StartDT = :s WHERE TaskID = 'TODAY'"),
                      {{QStringLiteral("s"), Seconds(At(2025, 3, 10, 15))}});
    EXPECT_EQ(CallAt(At(2025, 3, 10, 11, 0)), QStringLiteral("-")) << "not seen before it is announced";
    AnnounceSave();
    EXPECT_EQ(Calls({At(2025, 3, 10, 11, 1), At(2025, 3, 10, 11, 2), At(2025, 3, 10, 14, 30)}),
              (QStringList{"NEW 距离任务开始还有59分", "-", "TODAY 距离任务开始还有30分"}));

    // A task deleted before its reminder is dropped...
    SeedStarting(false, QStringLiteral("GOING"), At(2025, 3, 10, 18), 30);
    AnnounceSave();
    Db(false).SQLExce(QStringLiteral("UPDATE Task SET DeleteFlag = 1 WHERE TaskID = 'GOING'"));
    Center->NotifySyncDeleteTask(nullptr, false, QStringLiteral("GOING"), {QStringLiteral("GOING")});
    EXPECT_EQ(CallAt(At(2025, 3, 10, 17, 45)), QStringLiteral("-"));
    // ... and so is one completed.
    SeedStarting(false, QStringLiteral("DONE"), At(2025, 3, 10, 20), 30);
    AnnounceSave();
    Db(false).SQLExce(QStringLiteral("UPDATE Task SET Status = 5 WHERE TaskID = 'DONE'"));
    AnnounceSave();
    EXPECT_EQ(CallAt(At(2025, 3, 10, 19, 45)), QStringLiteral("-"));
    // An edit of a task already reminded of does not repeat it.
    Db(false).SQLExce(QStringLiteral("UPDATE Task SET Subject = 'renamed' WHERE TaskID = 'NEW'"));
    AnnounceSave();
    EXPECT_EQ(CallAt(At(2025, 3, 10, 19, 46)), QStringLiteral("-"));

    // The next day is read on the first call of that day.
    EXPECT_EQ(CallAt(At(2025, 3, 11, 9, 31)), QStringLiteral("NEXTDAY 距离任务开始还有29分"));
}

} // namespace
