// The reminder engine over a connected data centre and a clock the test
// moves: the day's plan, the hand-outs minute by minute with their repeats,
// midnight, the option for expired reminders, announcements, tasks in the
// recycle bin, and a simulated week over 500 reminders checked against an
// independent count.
#include "RemindFixture.h"

#include "core/SQLite.Base.h"
#include "platform/LunarCalendar.h"
#include "tasks/store/FormMgr.TaskEdit.h"

#include <QHash>
#include <QSet>

#include <climits>
#include <functional>
#include <limits>
#include <optional>
#include <random>

using namespace RemindFixture;

namespace {

// What one minute's calls handed out.
struct TCall {
    // The lists run in step: entry i of each belongs to one reminder. The pre-start report has no
    // music parameter, so a TCall filled from it keeps MusicFiles empty.
    TBooleanDynArray Accounts;
    QStringList Keys, Subjects, Remarks, MusicFiles;
    // Tells the two reports apart. With it set, Keys holds task keys and not reminder keys, so the
    // week's count has to translate them back before it can compare.
    bool Task = false;
};

// Time moves only through Clock: the reports take no time argument, so a test sets the clock first
// and asks afterwards. Two drivers build on this. Minute and KeysNow ask about the present moment,
// while Run walks a whole span with its plans and edits. The edit helpers work on the local
// account only.
class RemindEngine : public TRemindCentre {
protected:
    // Task T1 of the local account with a daily reminder at 9:00 from
    // 2025-03-10, planned by the day's run at 8:00 that day.
    void SeedPlannedTaskReminder(const QString& subject);

    // Both reports of one minute, as the reminder module asks them.
    std::vector<TCall> Minute()
    {
        // The stand-alone report is asked first and the task report second, and tests rely on that
        // order: calls[0] is stand-alone, calls[1] is for tasks.
        TCall standAlone;
        Engine().GetShowRemind(standAlone.Accounts, standAlone.Keys, standAlone.Subjects, standAlone.Remarks,
                               standAlone.MusicFiles);
        TCall task;
        task.Task = true;
        Engine().GetShowTaskRemind(task.Accounts, task.Keys, task.Subjects, task.Remarks, task.MusicFiles);
        return {standAlone, task};
    }
    QStringList KeysNow()
    {
        // Asking uses up what is due: a second call in the same minute gives an empty list. A test
        // that needs the texts as well as the keys must therefore keep the result of one Minute
        // call and not call KeysNow first.
        QStringList keys;
        for (const TCall& call : Minute())
            keys << call.Keys;
        return keys;
    }
    // The program running from `from` to `to`: the reminders planned and
    // the pre-start list read at the start, the reminders planned again at
    // each midnight, the three reports at `from` and every minute after it.
    // Returns "MM-dd HH:mm key" per reminder handed out, with the title
    // after the key for a pre-start one.
    // Something done while the program runs (an edit, a deletion), at its
    // time, before the reports of the minute that follows it.
    struct TEvent {
        // Events are taken from the front of the list while they are due, so the list must be in
        // ascending order of At. An early event placed behind a late one waits for the late one,
        // and an event after the last minute of the run does not happen.
        QDateTime At;
        std::function<void()> Do;
    };
    // The same with events, and each new day planned midnightDelayMs
    // milliseconds after midnight (its reports then come at that offset).
    QStringList Run(const QDateTime& from, const QDateTime& to, QList<TEvent> events = {}, int midnightDelayMs = 0)
    {
        QStringList out;
        // Starts invalid, which marks the first pass: that pass plans at `from` itself, seconds
        // included, and is the only one that reads the pre-start list.
        QDate planned;
        for (QDateTime now = from; now <= to; now = now.addSecs(60)) {
            if (now.date() != planned) {
                // The first minute of a new day is pulled back to midnight plus the delay, and
                // later minutes count on from there. Started at 14:07:30, the walk reaches
                // 00:00:30, which becomes 00:00:00; with a delay of 400 it becomes 00:00:00.400.
                // The first day keeps the offset it was started with.
                if (planned.isValid())
                    now = QDateTime(now.date(), QTime(0, 0), Qt::UTC).addMSecs(midnightDelayMs);
                Clock.Set(now);
                // The plan comes before the events and the reports of its minute, so an event at
                // the very start meets a queue that is already filled.
                Engine().ExecuteRemind();
                if (!planned.isValid())
                    PreRemind().LoadTask();
                planned = now.date();
            }
            while (!events.isEmpty() && events.first().At <= now) {
                // The event runs at its own time, because a save or a restore plans from the
                // current clock. An event at 9:30:20 in a run started at 8:00 is done in the pass
                // for 9:31:00, but with the clock showing 9:30:20.
                Clock.Set(events.first().At);
                events.takeFirst().Do();
            }
            // An event may have set the clock back to its own time; the reports must be asked at
            // the minute of the pass.
            Clock.Set(now);
            // Seconds are left out of the text, so a run with the offset 9:30:20 reports "09:30"
            // and the expected lists can be written in whole minutes.
            const QString minute = now.toString(QStringLiteral("MM-dd HH:mm "));
            for (const TCall& call : Minute())
                for (const QString& key : call.Keys)
                    out << minute + key;
            TCall preStart;
            PreRemind().GetShowPreRemindMinute(preStart.Accounts, preStart.Keys, preStart.Subjects,
                                               preStart.Remarks);
            for (int i = 0; i < preStart.Keys.size(); ++i)
                out << minute + preStart.Keys[i] + QLatin1Char(' ') + preStart.Subjects[i];
        }
        return out;
    }
    // Edits as the editors make them, on the local account.
    void SaveReminder(const QString& key, const std::function<void(TFormMgrRemindEdit&)>& change = {})
    {
        // A failed ASSERT leaves this helper only; the calling test goes on with the failure
        // recorded. The same holds for the other helpers here that assert.
        TFormMgrRemindEdit edit;
        ASSERT_TRUE(edit.LoadRemindEdit(false, key));
        edit.EditCache();
        // Without a change the row is still opened, posted and saved. The tests use this to have a
        // reminder planned again although nothing in it differs.
        if (change)
            change(edit);
        edit.PostCache();
        edit.SaveRemindEdit(nullptr);
    }
    void DeleteReminder(const QString& key)
    {
        TFormMgrRemindEdit edit;
        ASSERT_TRUE(edit.LoadRemindEdit(false, key));
        edit.DeleteRemindEdit(nullptr);
    }
    void RestoreReminder(const QString& key) { TFormMgrRemindEdit().RestoreRemindEdit(false, key); }
    void BinTask(const QString& taskID)
    {
        QStringList deleted;
        TFormMgrTaskEdit::DeleteTaskEdit(false, taskID, deleted, nullptr);
    }
    void RestoreTask(const QString& taskID) { TFormMgrTaskEdit::RestoreTaskEdit(false, taskID); }
    void SaveTask(const QString& taskID)
    {
        TFormMgrTaskEdit edit;
        ASSERT_TRUE(edit.GetTaskEdit(false, taskID));
        edit.EditCache();
        // The added "!" makes the save a real change of the task while its reminder row stays as
        // it was. The test can then tell whether a task's save alone brings a past showing back.
        edit.FSubject->SetAsString(edit.FSubject->AsString() + QStringLiteral("!"));
        edit.PostCache();
        edit.SaveTaskEdit(nullptr);
    }

    bool Queued(bool cloudAccount, const QString& key)
    {
        // Key and account are compared together, since the two accounts are separate databases and
        // a key says nothing about which one a row is in.
        for (const TRemindEngineRec& e : Engine().WaitRemind())
            if (e.CloudAccount == cloudAccount && e.RemindID == key)
                return true;
        return false;
    }
};

// Builds a reminder with the key "R" for the given time; what is not a parameter keeps the default
// of TSeedRemind. Count 3 with interval 10 at 9:00 means showings at 9:00, 9:10 and 9:20. A test
// with several reminders in one account must give the others keys of their own.
TSeedRemind Daily(int hour, int minute, int count = 1, int interval = 0)
{
    TSeedRemind r;
    r.RemindID = QStringLiteral("R");
    r.RemindHour = hour;
    r.RemindMinute = minute;
    r.RemindCount = count;
    r.RemindInterval = interval;
    return r;
}

void RemindEngine::SeedPlannedTaskReminder(const QString& subject)
{
    // Task and reminder are both stored before ExecuteRemind, which builds the day's queue from
    // the rows it finds. The three showings fall at 9:00, 9:10 and 9:20, and the tests that use
    // this helper step through those minutes.
    SeedTask(Db(false), Task(QStringLiteral("T1"), subject));
    TSeedRemind r = Daily(9, 0, 3, 10);
    // Type 1 with a task's key ties the reminder to that task: it then comes through the task
    // report, under the key T1 and not R.
    r.ForeignType = 1;
    r.ForeignID = QStringLiteral("T1");
    SeedRemind(Db(false), r);
    Clock.Set(At(2025, 3, 10, 8));
    Engine().ExecuteRemind();
}

// Takes the reminder by value, so a shared base such as at9 stays unchanged and one case cannot
// leak its settings into the next.
TSeedRemind With(TSeedRemind r, const std::function<void(TSeedRemind&)>& change)
{
    change(r);
    return r;
}

// Each row of the table gives a reminder or some tasks, one or more spans in which the program
// runs, and the exact list of hand-outs. The spans often take in a neighbouring day on which
// nothing may show, so a rule that fires too often fails as surely as one that misses its day.
TEST_F(RemindEngine, EdgeCasesOfTheDay)
{
    const auto at9 = Daily(9, 0);
    const auto startingAt10 = [](const QString& key, int lead) {
        TSeedTask t = Task(key, QStringLiteral("meeting"));
        // The start is fixed at 10:00, so a lead of 30 minutes falls due at 9:30. Two such tasks
        // are handed out a minute apart, and the second then says 29 minutes because its text is
        // made at the time it is shown.
        t.StartDT = Seconds(At(2025, 3, 10, 10));
        t.PreRemindMinute = lead;
        return t;
    };
    const struct {
        const char* Name;
        TSeedRemind Remind; // none without a key
        // Runs of the program, all with one engine.
        QList<std::pair<QDateTime, QDateTime>> Runs;
        // False lets a reminder whose showings have all passed appear once more. With showings at
        // 9:00, 9:10 and 9:20 and a start at 9:25, the late one comes one interval after the last,
        // at 9:30. A single showing at 9:00 would be late from 9:01 on, so it appears at once, at
        // 9:25. True drops both.
        bool TimeOut;
        QStringList Shown;
        QList<TSeedTask> PreStart = {}; // tasks with a pre-start reminder
    } cases[] = {
        {"monthly every 3 months from January",
         With(at9, [](TSeedRemind& r) {
             // The months are counted from that of the start date: January, then April, July and
             // October. The run visits the 10th of all twelve months, so the eight months between
             // must stay silent.
             r.RemindType = rdtMonth;
             r.Month_MonthInterval = 3;
             r.Month_Day = 10;
             r.RemindStartDate = Seconds(At(2025, 1, 5));
         }),
         [] {
             QList<std::pair<QDateTime, QDateTime>> days;
             for (int month = 1; month <= 12; ++month)
                 days.append({At(2025, month, 10), At(2025, month, 10, 9, 30)});
             return days;
         }(),
         false, {"01-10 09:00 R", "04-10 09:00 R", "07-10 09:00 R", "10-10 09:00 R"}},
        {"monthly, every month", With(at9, [](TSeedRemind& r) {
             // The start date of 15 January lies after that month's 10th, so the first showing is
             // on 10 February although January is the month the count begins with.
             r.RemindType = rdtMonth;
             r.Month_Day = 10;
             r.RemindStartDate = Seconds(At(2025, 1, 15));
         }),
         {{At(2025, 1, 10), At(2025, 1, 10, 10)}, {At(2025, 2, 10), At(2025, 2, 10, 10)},
          {At(2025, 3, 10), At(2025, 3, 10, 10)}},
         false, {"02-10 09:00 R", "03-10 09:00 R"}},
        {"first Monday", With(at9, [](TSeedRemind& r) {
             // Circulation type 1 picks a weekday by its number in the month. The run covers 3 and
             // 10 March 2025, both Mondays, and only the first may show.
             r.RemindType = rdtMonth;
             r.Month_MonthCirType = 1;
             r.Month_WeekNum = 1;
             r.Month_WeekDay = 1;
         }),
         {{At(2025, 3, 1), At(2025, 3, 10, 23, 59)}}, false, {"03-03 09:00 R"}},
        {"last Sunday", With(at9, [](TSeedRemind& r) {
             // Week number 5 stands for the last such weekday. The run covers the Sundays 23 and
             // 30 March, and only the 30th has no further Sunday after it in March.
             r.RemindType = rdtMonth;
             r.Month_MonthCirType = 1;
             r.Month_WeekNum = 5;
             r.Month_WeekDay = 7;
         }),
         {{At(2025, 3, 22), At(2025, 4, 1, 23, 59)}}, false, {"03-30 09:00 R"}},
        {"yearly 15 March", With(at9, [](TSeedRemind& r) {
             r.RemindType = rdtYear;
             r.Year_Month = 3;
             r.Year_Day = 15;
         }),
         {{At(2025, 2, 15), At(2025, 2, 15, 10)}, {At(2025, 3, 15), At(2025, 3, 15, 10)},
          {At(2025, 4, 15), At(2025, 4, 15, 10)}},
         false, {"03-15 09:00 R"}},
        {"lunar yearly 8/15", With(at9, [](TSeedRemind& r) {
             // Month and day are read in the lunar calendar: the 15th of the 8th month falls on 6
             // October 2025. The runs on 15 August and 6 September would show something if the
             // solar month or the wrong lunar month were taken.
             r.RemindType = rdtYear;
             r.Year_Month = 8;
             r.Year_Day = 15;
             r.Year_MonthDayLunar = true;
         }),
         {{At(2025, 8, 15), At(2025, 8, 15, 10)}, {At(2025, 9, 6), At(2025, 9, 6, 10)},
          {At(2025, 10, 6), At(2025, 10, 6, 10)}},
         false, {"10-06 09:00 R"}},
        {"three, ten apart", Daily(9, 0, 3, 10), {{At(2025, 3, 10, 8), At(2025, 3, 10, 12)}}, false,
         {"03-10 09:00 R", "03-10 09:10 R", "03-10 09:20 R"}},
        {"three, ten apart, started at 9:25", Daily(9, 0, 3, 10), {{At(2025, 3, 10, 9, 25), At(2025, 3, 10, 12)}},
         false, {"03-10 09:30 R"}},
        {"started at 9:25, expired reminders do not pop up", Daily(9, 0, 3, 10),
         {{At(2025, 3, 10, 9, 25), At(2025, 3, 10, 12)}}, true, {}},
        {"started after a single showing: at once", Daily(9, 0), {{At(2025, 3, 10, 9, 25), At(2025, 3, 10, 12)}},
         false, {"03-10 09:25 R"}},
        {"three, interval 0: a minute apart", Daily(9, 0, 3, 0), {{At(2025, 3, 10, 8), At(2025, 3, 10, 12)}}, false,
         {"03-10 09:00 R", "03-10 09:01 R", "03-10 09:02 R"}},
        {"at start, and again after midnight", With(Daily(9, 0), [](TSeedRemind& r) { r.RemindWithStart = true; }),
         {{At(2025, 3, 10, 14, 7, 30), At(2025, 3, 11, 12)}}, true, {"03-10 14:07 R", "03-11 00:00 R"}},
        {"repeats past midnight are kept", Daily(23, 50, 3, 10), {{At(2025, 3, 10, 8), At(2025, 3, 12, 0, 5)}},
         false,
         {"03-10 23:50 R", "03-11 00:00 R", "03-11 00:10 R", "03-11 23:50 R", "03-12 00:00 R"}},
        {"once", With(Daily(14, 30), [](TSeedRemind& r) {
             // A one-time reminder takes its day from Time_RemindDT and its time of day from
             // RemindHour and RemindMinute: 8:00 is stored with the date, yet it shows at 14:30.
             r.RemindType = rdtTime;
             r.Time_RemindDT = Seconds(At(2025, 3, 11, 8));
         }),
         {{At(2025, 3, 10), At(2025, 3, 12, 23)}}, false, {"03-11 14:30 R"}},
        {"start and end dates", With(Daily(9, 0), [](TSeedRemind& r) {
             // The two limits count as whole days. A start at 18:00 on the 11th does not hide that
             // day's 9:00 showing, and an end at 6:00 on the 12th still lets the 9:00 showing of
             // the 12th through.
             r.RemindStartDate = Seconds(At(2025, 3, 11, 18));
             r.RemindEndDate = Seconds(At(2025, 3, 12, 6));
         }),
         {{At(2025, 3, 10), At(2025, 3, 13, 23)}}, false, {"03-11 09:00 R", "03-12 09:00 R"}},
        {"every 2 days", With(Daily(9, 0), [](TSeedRemind& r) {
             // Counted from the start date in steps of two: 9, 11, 13 March. The run begins on the
             // 10th, so the 9th itself is not seen.
             r.Day_DayInterval = 2;
             r.RemindStartDate = Seconds(At(2025, 3, 9));
         }),
         {{At(2025, 3, 10), At(2025, 3, 13, 23)}}, false, {"03-11 09:00 R", "03-13 09:00 R"}},
        {"pre-start 30 minutes, first call at 9:30:20", {}, {{At(2025, 3, 10, 9, 30, 20), At(2025, 3, 10, 10, 30)}},
         false, {"03-10 09:30 PRE 距离任务开始还有30分"}, {startingAt10(QStringLiteral("PRE"), 30)}},
        {"two pre-start reminders of one minute", {}, {{At(2025, 3, 10, 8), At(2025, 3, 10, 10, 30)}}, false,
         {"03-10 09:30 P1 距离任务开始还有30分", "03-10 09:31 P2 距离任务开始还有29分"},
         {startingAt10(QStringLiteral("P1"), 30), startingAt10(QStringLiteral("P2"), 30)}},
        {"pre-start: after the start no longer", {}, {{At(2025, 3, 10, 10, 0, 1), At(2025, 3, 10, 10, 30)}}, false,
         {}, {startingAt10(QStringLiteral("LATE"), 30)}},
        {"every 0 days counts as every day", With(Daily(9, 0), [](TSeedRemind& r) { r.Day_DayInterval = 0; }),
         {{At(2025, 3, 10), At(2025, 3, 11, 23)}}, false, {"03-10 09:00 R", "03-11 09:00 R"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A plan on an empty table first: no run of an earlier case goes on.
        Db(false).SQLExce(QStringLiteral("DELETE FROM Remind"));
        // This date lies before all the runs of the table, so the plan on the empty table belongs
        // to a different day from the one the case plans next.
        Clock.Set(At(2000, 1, 1));
        Engine().ExecuteRemind();
        // The pre-start cases leave the reminder empty; their hand-outs come from the tasks alone.
        if (!c.Remind.RemindID.isEmpty())
            SeedRemind(Db(false), c.Remind);
        Options.SetTimeOutRemindNotPopup(c.TimeOut);
        QStringList shown;
        Db(false).SQLExce(QStringLiteral("DELETE FROM Task"));
        for (const TSeedTask& task : c.PreStart)
            SeedTask(Db(false), task);
        // All spans of a case go through the same engine without a reset between them, as when the
        // program sleeps through the days between. Their hand-outs form one list in time order.
        for (const auto& [from, to] : c.Runs)
            shown << Run(from, to);
        EXPECT_EQ(shown.join(QStringLiteral(", ")).toStdString(), c.Shown.join(QStringLiteral(", ")).toStdString());
    }
}

// Faults of the day's plan and of plans made again: intervals below 1 in
// the plan, a due time shown twice across an edit, a task restored from
// the recycle bin, a plan made a fraction of a second into a showing's
// minute. Rows marked "as before" keep what the program did already
// (around the mends); every other row fails without its mend.
TEST_F(RemindEngine, PlansMadeAgainShowEachDueTimeOnce)
{
    const QDateTime day = At(2025, 3, 10);
    // Hours above 23 run into the next day: at(24, 5) is 00:05 on 11 March. The midnight cases use
    // this for the end of their run.
    const auto at = [&](int hour, int minute, int second = 0) {
        return day.addSecs((hour * 60 + minute) * 60 + second);
    };
    // With a reminder at 9:00 these move it to 10:00 and to 9:15. Saved at 9:30, the first lies
    // ahead and shows at its time; the second has passed already and shows once, late, at 9:30.
    const auto setHour = [](TFormMgrRemindEdit& e) { e.Field(rcRemindHour)->SetAsInteger(10); };
    const auto setMinute = [](TFormMgrRemindEdit& e) { e.Field(rcRemindMinute)->SetAsInteger(15); };
    const auto taskReminder = [](TSeedRemind r) {
        r.ForeignType = 1;
        r.ForeignID = QStringLiteral("T1");
        return r;
    };
    const struct {
        const char* Name;
        TSeedRemind Remind;
        QDateTime From, To;
        bool TimeOut;
        // The lambdas run inside Run, with the clock at the event's time. They must be listed in
        // ascending order, as Run looks only at the first one left.
        QList<TEvent> Events;
        QStringList Shown; // handed out; a task reminder hands out its task's key T1
        int MidnightDelayMs = 0;
    } cases[] = {
        // Intervals below 1 count as a minute in the plan too.
        {"three, interval 0, planned at 9:00:30", Daily(9, 0, 3, 0), at(9, 0, 30), at(9, 10), true, {},
         {"03-10 09:00 R", "03-10 09:01 R", "03-10 09:02 R"}},
        {"three, interval -5, planned at 9:00:30", Daily(9, 0, 3, -5), at(9, 0, 30), at(9, 10), true, {},
         {"03-10 09:00 R", "03-10 09:01 R", "03-10 09:02 R"}},
        {"three, interval 0, planned at 9:01:30", Daily(9, 0, 3, 0), at(9, 1, 30), at(9, 10), true, {},
         {"03-10 09:01 R", "03-10 09:02 R"}},
        // Never twice for one due time.
        {"saved unchanged after its showing", Daily(9, 0), at(8, 0), at(10, 0), false,
         {{at(9, 30, 10), [this] { SaveReminder(QStringLiteral("R")); }}}, {"03-10 09:00 R"}},
        {"saved unchanged in the minute of its showing", Daily(9, 0), at(8, 0, 10), at(10, 0), false,
         {{at(9, 0, 40), [this] { SaveReminder(QStringLiteral("R")); }}}, {"03-10 09:00 R"}},
        {"saved unchanged after all its repeats", Daily(9, 0, 3, 10), at(8, 0), at(10, 0), false,
         {{at(9, 45), [this] { SaveReminder(QStringLiteral("R")); }}},
         {"03-10 09:00 R", "03-10 09:10 R", "03-10 09:20 R"}},
        {"as before: saved unchanged between its repeats", Daily(9, 0, 3, 10), at(8, 0), at(10, 0), false,
         {{at(9, 5), [this] { SaveReminder(QStringLiteral("R")); }}},
         {"03-10 09:00 R", "03-10 09:10 R", "03-10 09:20 R"}},
        {"as before: moved to a later time after its showing, shown at the new one", Daily(9, 0), at(8, 0),
         at(11, 0), false, {{at(9, 30), [&] { SaveReminder(QStringLiteral("R"), setHour); }}},
         {"03-10 09:00 R", "03-10 10:00 R"}},
        {"as before: moved to an earlier time after its showing, once late", Daily(9, 0), at(8, 0), at(11, 0), false,
         {{at(9, 30), [&] { SaveReminder(QStringLiteral("R"), setMinute); }}},
         {"03-10 09:00 R", "03-10 09:30 R"}},
        {"deleted after its showing and restored", Daily(9, 0), at(8, 0), at(10, 0), false,
         {{at(9, 30), [this] { DeleteReminder(QStringLiteral("R")); }},
          {at(9, 40), [this] { RestoreReminder(QStringLiteral("R")); }}},
         {"03-10 09:00 R"}},
        {"as before: deleted before its time, restored after it, once late", Daily(9, 0), at(8, 0), at(10, 0), false,
         {{at(8, 30), [this] { DeleteReminder(QStringLiteral("R")); }},
          {at(9, 40), [this] { RestoreReminder(QStringLiteral("R")); }}},
         {"03-10 09:40 R"}},
        {"at start, saved unchanged after its showing", With(Daily(9, 0), [](auto& r) { r.RemindWithStart = true; }),
         at(8, 0), at(10, 0), false, {{at(8, 30), [this] { SaveReminder(QStringLiteral("R")); }}}, {"03-10 08:00 R"}},
        // A task restored from the recycle bin plans its reminders again.
        {"task in the bin at the time, restored: once late", taskReminder(Daily(9, 0)), at(8, 0), at(10, 0), false,
         {{at(8, 50), [this] { BinTask(QStringLiteral("T1")); }},
          {at(9, 30, 20), [this] { RestoreTask(QStringLiteral("T1")); }}},
         {"03-10 09:31 T1"}},
        {"as before: task in the bin at the first of three, restored between", taskReminder(Daily(9, 0, 3, 10)),
         at(8, 0),
         at(10, 0), false,
         {{at(8, 50), [this] { BinTask(QStringLiteral("T1")); }},
          {at(9, 5), [this] { RestoreTask(QStringLiteral("T1")); }}},
         {"03-10 09:10 T1", "03-10 09:20 T1"}},
        {"as before: task restored, expired reminders do not pop up", taskReminder(Daily(9, 0)), at(8, 0),
         at(10, 0), true,
         {{at(8, 50), [this] { BinTask(QStringLiteral("T1")); }},
          {at(9, 30), [this] { RestoreTask(QStringLiteral("T1")); }}},
         {}},
        {"task saved after the showing: not again", taskReminder(Daily(9, 0)), at(8, 0), at(10, 0), false,
         {{at(9, 30), [this] { SaveTask(QStringLiteral("T1")); }}}, {"03-10 09:00 T1"}},
        {"as before: task in the bin all the time, never", taskReminder(Daily(9, 0)), at(8, 0), at(10, 0), false,
         {{at(8, 50), [this] { BinTask(QStringLiteral("T1")); }},
          {at(9, 30), [this] { SaveTask(QStringLiteral("T1")); }}},
         {}},
        // The new day planned a moment after midnight.
        {"00:00, the day planned at 00:00:00.400, expired not shown", Daily(0, 0), at(23, 0), at(24, 5), true, {},
         {"03-11 00:00 R"}, 400},
        {"00:00, the day planned at 00:00:59, expired not shown", Daily(0, 0), at(23, 0), at(24, 5), true, {},
         {"03-11 00:00 R"}, 59000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Db(false).SQLExce(QStringLiteral("DELETE FROM Remind"));
        Db(false).SQLExce(QStringLiteral("DELETE FROM Task"));
        Clock.Set(At(2000, 1, 1));
        Engine().ExecuteRemind();
        SeedRemind(Db(false), c.Remind);
        // T1 is stored in every case, also where the reminder stands alone, so the events that
        // bin, restore or save the task find their row.
        SeedTask(Db(false), Task(QStringLiteral("T1"), QStringLiteral("task")));
        Options.SetTimeOutRemindNotPopup(c.TimeOut);
        // The comparison is over the whole list as one text, so a showing too many, too few or in
        // the wrong minute fails alike, and the message shows the complete run.
        EXPECT_EQ(Run(c.From, c.To, c.Events, c.MidnightDelayMs).join(QStringLiteral(", ")).toStdString(),
                  c.Shown.join(QStringLiteral(", ")).toStdString());
    }
}

// ------------------------------------------------------------ a model

// One task reminder's day written out as a simulation of the rules, apart
// from the engine's arithmetic: the showings are walked one by one, the
// plan is made again at every save and restore, and each showing is handed
// out at most once. Events: save the reminder unchanged, move its task to
// the recycle bin, restore the task, delete the reminder, restore it.
enum TModelEventKind { meSave, meBinTask, meRestoreTask, meDelete, meRestore };

struct TModelEvent {
    QDateTime At;
    TModelEventKind Kind;
};

// Holds at most one run, which is the next showing to come, and the set of showings already seen.
// Plan chooses the run, Call uses it up minute by minute, and Apply turns an edit into a new plan
// or a change of state. It covers one day and a reminder whose times do not change, because
// showings are remembered by index and not by time.
class TReminderModel {
public:
    TReminderModel(const TSeedRemind& r, bool timeOut) : FRule(r), FTimeOut(timeOut) {}

    // Chooses the next showing as of `at`. The flag is false only for the plan made when the
    // program starts, and it matters only to reminders shown at start: for those a later plan must
    // not begin the series anew.
    void Plan(const QDateTime& at, bool again)
    {
        const int count = std::max(FRule.RemindCount, 1);
        // An interval below 1 counts as one minute, so 0 and -3 both give a step of 60 seconds.
        // Without the lower bound the showings would fall together or run backwards.
        const qint64 step = qint64(std::max(FRule.RemindInterval, 1)) * 60;
        if (FRule.RemindWithStart) {
            // A series at start that is still going is left alone by a save or a restore of the
            // task. Planned anew it would begin at showing 0 again, at the time of the save.
            if (again && FRun)
                return;
            FRun.reset();
            // With no run left, the series may begin only if its first showing was not seen.
            // Deleted before that showing and restored, it starts from the time of the restore;
            // deleted or saved after it, it stays silent.
            if (!FShown.contains(0))
                FRun = TRun{0, QDateTime(at.date(), at.time().addMSecs(-at.time().msec()), Qt::UTC), step};
            return;
        }
        const QDateTime first = QDateTime(at.date(), QTime(0, 0), Qt::UTC)
                                    .addSecs(qint64(FRule.RemindHour * 60 + FRule.RemindMinute) * 60);
        // Cut to the minute, so a showing counts as passed only once its minute is over. Planned
        // at 9:00:30, a showing at 9:00 is still ahead; planned at 9:01:30, it is gone and 9:01 is
        // the next.
        const QDateTime minute(at.date(), QTime(at.time().hour(), at.time().minute()), Qt::UTC);
        int k = 0;
        // Skips the showings whose minute has passed. For 9:00, 9:10 and 9:20 planned at 9:05 this
        // stops at k = 1; planned at 9:45 it runs to k = 3, which means none is left.
        while (k < count && first.addSecs(k * step) < minute)
            ++k;
        // Skips what was already seen, so a save at 9:00:40 after the 9:00 showing does not bring
        // it again within its own minute.
        while (k < count && FShown.contains(k))
            ++k;
        FRun.reset();
        // When none is left, the last showing may still be made up for, one step after its time.
        // With 9:00, 9:10 and 9:20 planned at 9:45 the run is showing 2 at 9:30, which the next
        // call hands out. If showing 2 was seen, or expired reminders are kept quiet, there is no
        // run.
        if (k < count)
            FRun = TRun{k, first.addSecs(k * step), step};
        else if (!FTimeOut && !FShown.contains(count - 1))
            FRun = TRun{count - 1, first.addSecs(count * step), step};
    }
    // A call of the reminder module: true when the reminder is shown.
    bool Call(const QDateTime& now)
    {
        if (!FRun || now < FRun->Time)
            return false;
        // With the task in the bin the showing passes: the run moves on, but the index is not
        // recorded as seen. This is what lets a later restore still bring the last showing late.
        const bool shown = FTaskLive;
        if (shown)
            FShown.insert(FRun->Index);
        // After the last showing the run ends, seen or not; only a new plan can start another.
        if (FRun->Index + 1 >= std::max(FRule.RemindCount, 1)) {
            FRun.reset();
        } else {
            ++FRun->Index;
            // Moves on by one step from the planned time and not from `now`, so a late call does
            // not shift the rest of the series. One call hands out one showing at most; another
            // that is also overdue waits for the next call.
            FRun->Time = FRun->Time.addSecs(FRun->Step);
        }
        return shown;
    }
    void Apply(const TModelEvent& e)
    {
        // The cases assume a sequence that makes sense: a save or a delete only while the reminder
        // is live, a restore only after a delete. The test that generates the events sees to this.
        switch (e.Kind) {
        case meSave: Plan(e.At, true); break;
        case meBinTask: FTaskLive = false; break;
        case meRestoreTask:
            FTaskLive = true;
            // Restoring the task must not revive a reminder that is itself deleted; its own
            // restore plans it later.
            if (FLive)
                Plan(e.At, true);
            break;
        case meDelete:
            FLive = false;
            // Only the run is dropped. The set of seen showings stays, so a delete followed by a
            // restore does not repeat a showing.
            FRun.reset();
            break;
        case meRestore:
            FLive = true;
            Plan(e.At, true);
            break;
        }
    }

private:
    struct TRun {
        // Counted from 0. The late showing carries the index of the last one, count - 1, so once
        // it is seen no further plan can bring it again.
        int Index; // the showing it stands for
        QDateTime Time;
        qint64 Step;
    };
    TSeedRemind FRule;
    bool FTimeOut;
    bool FLive = true;
    bool FTaskLive = true;
    // Indexes of the showings handed out so far, and not those that passed unseen. Saves,
    // deletions and restores leave it untouched, as one model lives for one case of one day.
    QSet<int> FShown;
    std::optional<TRun> FRun;
};

// Random cases run through the engine and the model side by side, with the same events at the same
// times, and the two lists of hand-outs must agree. Both number and seed can be set from the
// environment, to run longer or to try other sequences.
TEST_F(RemindEngine, ADayOfSavesAndRestoresAgainstAModel)
{
    // A variable that is set but is no number reads as 0, and then no case runs at all.
    const int cases = qEnvironmentVariableIsSet("DAYMARK_REMIND_MODEL_CASES")
                          ? qEnvironmentVariableIntValue("DAYMARK_REMIND_MODEL_CASES")
                          : 100;
    // The fixed default seed gives the same cases on each run with one standard library. The
    // distributions may differ between libraries, so a case number from one platform need not mean
    // the same case on another. A pick added or removed below changes all the cases after it.
    std::mt19937 random(qEnvironmentVariableIsSet("DAYMARK_REMIND_MODEL_SEED")
                            ? qEnvironmentVariableIntValue("DAYMARK_REMIND_MODEL_SEED")
                            : 20250310);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const QDateTime day = At(2025, 3, 10);
    // 12:30 leaves room for the longest timed series: started at 10:59 with five showings 15
    // minutes apart, the last is at 11:59 and a late one would be at 12:14.
    const QDateTime end = day.addSecs(12 * 3600 + 30 * 60);
    // Thousands of small commits; what a crash would keep plays no part here.
    Db(false).SQLExce(QStringLiteral("PRAGMA synchronous = OFF"));
    for (int n = 0; n < cases; ++n) {
        TSeedRemind r = Daily(pick(8, 10), pick(0, 59));
        // Values below 1 are included on purpose, here and in the intervals, to hold the engine to
        // the rule that they count as 1.
        const int counts[] = {-1, 0, 1, 2, 3, 5};
        const int intervals[] = {-3, 0, 1, 2, 7, 15};
        r.RemindCount = counts[pick(0, 5)];
        r.RemindInterval = intervals[pick(0, 5)];
        r.RemindWithStart = pick(1, 100) <= 15;
        r.ForeignType = 1;
        r.ForeignID = QStringLiteral("T1");
        const bool timeOut = pick(0, 1) == 1;
        // Started some time in the morning, at any second and millisecond.
        const QDateTime start =
            day.addMSecs(qint64(pick(7 * 3600 + 55 * 60, 10 * 3600 + 30 * 60)) * 1000 + pick(0, 999));
        std::vector<TModelEvent> events;
        bool live = true;
        bool taskLive = true;
        QDateTime at = start;
        for (int e = pick(0, 5); e > 0; --e) {
            // Adding to the previous time keeps the events in ascending order, at least a second
            // apart. Some may fall after the end of the walk; those are applied to neither side.
            at = at.addMSecs(qint64(pick(1, 3600)) * 1000 + pick(0, 999));
            std::vector<TModelEventKind> possible;
            if (live)
                possible.insert(possible.end(), {meSave, meDelete});
            else
                possible.push_back(meRestore);
            // One task event is possible in either state, so the list is never empty and the pick
            // below has a valid range.
            possible.push_back(taskLive ? meBinTask : meRestoreTask);
            const TModelEventKind kind = possible[size_t(pick(0, int(possible.size()) - 1))];
            // The two flags follow the event just chosen, so that the next choice is again one
            // that can happen: no second delete without a restore between.
            if (kind == meDelete || kind == meRestore)
                live = kind == meRestore;
            if (kind == meBinTask || kind == meRestoreTask)
                taskLive = kind == meRestoreTask;
            events.push_back({at, kind});
        }
        // Holds everything needed to read a failing case without running it again: the rule, the
        // option, the start and the events.
        QString trace = QStringLiteral("case %1: %2:%3 count %4 interval %5%6%7, started %8;")
                            .arg(n)
                            .arg(r.RemindHour)
                            .arg(r.RemindMinute)
                            .arg(r.RemindCount)
                            .arg(r.RemindInterval)
                            .arg(r.RemindWithStart ? QStringLiteral(" at start") : QString())
                            .arg(timeOut ? QStringLiteral(" expired not shown") : QString())
                            .arg(start.toString(QStringLiteral("HH:mm:ss.zzz")));
        // The kinds are printed as their numbers: 0 save, 1 task to the bin, 2 task restored, 3
        // reminder deleted, 4 reminder restored.
        for (const TModelEvent& e : events)
            trace += QStringLiteral(" %1@%2").arg(int(e.Kind)).arg(e.At.toString(QStringLiteral("HH:mm:ss.zzz")));
        SCOPED_TRACE(trace.toStdString());

        // The engine.
        Db(false).SQLExce(QStringLiteral("DELETE FROM Remind"));
        Clock.Set(At(2000, 1, 1));
        Engine().ExecuteRemind(); // no run or due time of the case before goes on
        {
            TDMSQLiteTransaction transaction(Db(false));
            Db(false).SQLExce(QStringLiteral("DELETE FROM Task"));
            SeedRemind(Db(false), r);
            SeedTask(Db(false), Task(QStringLiteral("T1"), QStringLiteral("task")));
            transaction.Commit();
        }
        // Set before the first plan, and given to the model as well: the option decides whether a
        // series that has fully passed is still queued.
        Options.SetTimeOutRemindNotPopup(timeOut);
        QStringList engine;
        QStringList model;
        TReminderModel expected(r, timeOut);
        Clock.Set(start);
        // Both sides are planned at the same instant, with its milliseconds, before any event is
        // applied.
        Engine().ExecuteRemind();
        expected.Plan(start, false);
        size_t next = 0;
        for (QDateTime now = start; now <= end; now = now.addSecs(60)) {
            for (; next < events.size() && events[next].At <= now; ++next) {
                const TModelEvent& e = events[next];
                // As in Run, the edit happens at its own second and not at the minute of the pass,
                // since the plan it causes starts from the clock. The model gets the same time
                // through the event.
                Clock.Set(e.At);
                switch (e.Kind) {
                case meSave: SaveReminder(QStringLiteral("R")); break;
                case meBinTask: BinTask(QStringLiteral("T1")); break;
                case meRestoreTask: RestoreTask(QStringLiteral("T1")); break;
                case meDelete: DeleteReminder(QStringLiteral("R")); break;
                case meRestore: RestoreReminder(QStringLiteral("R")); break;
                }
                expected.Apply(e);
            }
            Clock.Set(now);
            const QString minute = now.toString(QStringLiteral("HH:mm"));
            for (const QString& key : KeysNow())
                engine << minute + QLatin1Char(' ') + key;
            if (expected.Call(now))
                model << minute + QStringLiteral(" T1");
        }
        // Stops at the first case that differs, as the trace of that one case is what is needed;
        // the remaining cases are then not run.
        ASSERT_EQ(engine.join(QStringLiteral(", ")).toStdString(), model.join(QStringLiteral(", ")).toStdString());
    }
}

// Rows of the older version that no hand-out takes (kind 2 or 3 with an
// owner) are queued for their day only: the queue does not grow from day
// to day.
TEST_F(RemindEngine, RowsNoHandOutTakesAreNotCarriedToTheNextDay)
{
    {
        TDMSQLiteTransaction transaction(Db(false));
        for (int i = 0; i < 50; ++i) {
            TSeedRemind r = Daily(23, 59);
            r.RemindID = QStringLiteral("OLD%1").arg(i);
            // Alternates between kinds 2 and 3, 25 rows of each, all with an owner that is neither
            // blank nor a task reminder's.
            r.ForeignType = 2 + i % 2;
            r.ForeignID = QStringLiteral("X");
            SeedRemind(Db(false), r);
        }
        transaction.Commit();
    }
    TSeedRemind taken = Daily(23, 59);
    taken.RemindID = QStringLiteral("TAKEN");
    SeedRemind(Db(false), taken);
    for (int day = 1; day <= 10; ++day) {
        // The walk touches only two moments of a day, the minute of the showing and the midnight
        // after it. The first plan is made at 23:59 itself, which still counts that minute's
        // showings.
        Clock.Set(At(2025, 3, day, 23, 59));
        if (day == 1)
            Engine().ExecuteRemind();
        EXPECT_EQ(KeysNow(), QStringList{"TAKEN"});
        Clock.Set(At(2025, 3, day + 1));
        Engine().ExecuteRemind();
        // The 50 old rows and TAKEN, planned for the new day. If yesterday's untaken entries were
        // kept, the second plan would already give 101.
        ASSERT_EQ(Engine().WaitRemind().size(), 51u) << "today's entries only, day " << day;
    }
}

TEST_F(RemindEngine, HandsOutWithTheRowsTextsInReverseQueueOrder)
{
    SeedTask(Db(true), Task(QStringLiteral("T1"), QStringLiteral("task subject")));
    // Subject and music file are derived from the key, so a text that arrives with the wrong
    // reminder shows up in the comparison.
    const auto seed = [&](bool cloud, const QString& key, const QVariant& foreignType, const QVariant& foreignID) {
        TSeedRemind r = Daily(9, 0);
        r.RemindID = key;
        r.Subject = key + QStringLiteral(" subject");
        r.MusicFile = key + QStringLiteral(".wav");
        r.ForeignType = foreignType;
        r.ForeignID = foreignID;
        SeedRemind(Db(cloud), r);
    };
    seed(true, QStringLiteral("C1"), 0, QVariant());
    seed(true, QStringLiteral("CT"), 1, QStringLiteral("T1"));
    seed(false, QStringLiteral("L1"), QVariant(), QVariant()); // older than ForeignType: stand-alone
    seed(false, QStringLiteral("L2"), 0, QStringLiteral("   "));
    seed(false, QStringLiteral("OLD"), 2, QStringLiteral("X")); // kind 2 with an owner: never shown
    Clock.Set(At(2025, 3, 10, 8));
    Engine().ExecuteRemind();
    EXPECT_EQ(Engine().WaitRemind().size(), 5u);
    EXPECT_TRUE(KeysNow().isEmpty());

    // 15 seconds into the minute: the hand-out is for what has fallen due by now and need not be
    // asked at the exact second.
    Clock.Set(At(2025, 3, 10, 9, 0, 15));
    const std::vector<TCall> calls = Minute();
    // The cloud rows are queued before the local ones, in the order they were stored: C1, CT, L1,
    // L2, OLD. Read from the end, and without the task reminder and OLD, this gives L2, L1, C1.
    EXPECT_EQ(calls[0].Keys, (QStringList{"L2", "L1", "C1"}));
    EXPECT_EQ(calls[0].Accounts, (TBooleanDynArray{false, false, true}));
    EXPECT_EQ(calls[0].Subjects, (QStringList{"L2 subject", "L1 subject", "C1 subject"}));
    EXPECT_EQ(calls[0].Remarks, (QStringList{"remark", "remark", "remark"}));
    EXPECT_EQ(calls[0].MusicFiles, (QStringList{"L2.wav", "L1.wav", "C1.wav"}));
    EXPECT_EQ(calls[1].Keys, QStringList{"T1"}) << "a task reminder hands out the task's key";
    EXPECT_EQ(calls[1].Subjects, QStringList{"task subject"});
    EXPECT_EQ(calls[1].Remarks, QStringList{"task remark"});
    // Subject and remark come from the task, but the music file from the reminder's own row.
    EXPECT_EQ(calls[1].MusicFiles, QStringList{"CT.wav"});
    ASSERT_EQ(Engine().WaitRemind().size(), 1u) << "the kind-2 row stays queued, unseen";
    EXPECT_EQ(Engine().WaitRemind()[0].RemindID, QStringLiteral("OLD"));
    EXPECT_TRUE(KeysNow().isEmpty());

    // The engine's working columns follow today's run.
    ASSERT_TRUE(Engine().LocateRemind(true, QStringLiteral("C1")));
    // Handing out the single showing takes the entry off the queue and leaves the working columns
    // as the plan set them: 9:00 and a count of 0.
    EXPECT_EQ(Engine().MemData()->FieldByName(QStringLiteral("NextRemindDT"))->AsDateTime(), At(2025, 3, 10, 9));
    EXPECT_EQ(Engine().MemData()->FieldByName(QStringLiteral("RemindHaveCount"))->AsInteger(), 0);
}

TEST_F(RemindEngine, ATaskReminderFollowsItsTask)
{
    SeedPlannedTaskReminder(QStringLiteral("before"));

    // Written straight into the database, so no editor announces the change. The new subject can
    // appear only if the task is read when the reminder is handed out.
    Db(false).SQLExce(QStringLiteral("UPDATE Task SET Subject = 'after' WHERE TaskID = 'T1'"));
    Clock.Set(At(2025, 3, 10, 9));
    std::vector<TCall> calls = Minute();
    EXPECT_EQ(calls[1].Subjects, QStringList{"after"}) << "the task's current subject";

    // In the recycle bin its showings pass unseen; restored, the rest show.
    Db(false).SQLExce(QStringLiteral("UPDATE Task SET DeleteFlag = 1 WHERE TaskID = 'T1'"));
    // The second of the three showings passes here while the task is deleted. It is not made up
    // for: the call at 9:20 gives T1 once, and that was the last, so the queue is empty.
    Clock.Set(At(2025, 3, 10, 9, 10));
    EXPECT_TRUE(KeysNow().isEmpty());
    Db(false).SQLExce(QStringLiteral("UPDATE Task SET DeleteFlag = 0 WHERE TaskID = 'T1'"));
    Clock.Set(At(2025, 3, 10, 9, 20));
    EXPECT_EQ(KeysNow(), QStringList{"T1"});
    EXPECT_TRUE(Engine().WaitRemind().empty());

    // Deleted before the day's plan: nothing that day; restored: the next
    // showing (the next day) shows.
    Db(false).SQLExce(QStringLiteral("UPDATE Task SET DeleteFlag = 1 WHERE TaskID = 'T1'"));
    EXPECT_TRUE(Run(At(2025, 3, 11), At(2025, 3, 11, 23, 59)).isEmpty());
    Db(false).SQLExce(QStringLiteral("UPDATE Task SET DeleteFlag = 0 WHERE TaskID = 'T1'"));
    // The run ends at 9:05 and leaves the showings of 9:10 and 9:20 queued. The check that follows
    // needs one of them to be handed out after the task's row is gone.
    EXPECT_EQ(Run(At(2025, 3, 12), At(2025, 3, 12, 9, 5)), QStringList{"03-12 09:00 T1"});

    // A task purged meanwhile: the texts the row was planned with.
    Db(false).SQLExce(QStringLiteral("DELETE FROM Task"));
    Clock.Set(At(2025, 3, 12, 9, 10));
    calls = Minute();
    EXPECT_EQ(calls[1].Subjects, QStringList{"after"});
}

TEST_F(RemindEngine, ACompletedTaskGivesNoReminderUntilReopened)
{
    SeedPlannedTaskReminder(QStringLiteral("rent"));

    // Completed (the task option is on while none are installed): its
    // showings pass unseen; reopened, the rest show.
    Db(false).SQLExce(QStringLiteral("UPDATE Task SET Status = 5 WHERE TaskID = 'T1'"));
    // The 9:00 showing is used up while the task is completed; once it is reopened, the 9:10 one
    // is the next to appear. The status is changed by SQL, so it takes effect without a new plan.
    Clock.Set(At(2025, 3, 10, 9));
    EXPECT_TRUE(KeysNow().isEmpty());
    Db(false).SQLExce(QStringLiteral("UPDATE Task SET Status = 2 WHERE TaskID = 'T1'"));
    Clock.Set(At(2025, 3, 10, 9, 10));
    EXPECT_EQ(KeysNow(), QStringList{"T1"});
}

TEST_F(RemindEngine, AnnouncedChangesArePlannedAgainForToday)
{
    TSeedRemind weekly = Daily(10, 0);
    weekly.RemindType = rdtWeek;
    // 10 March 2025 is a Monday, so with this single day chosen the reminder is due on the test's
    // day, and dropping Monday makes it not due.
    weekly.WeekDays = {true, false, false, false, false, false, false}; // Monday
    SeedRemind(Db(true), weekly);
    // Not touched by any step. It shows that planning one reminder again leaves the others queued,
    // and it is the second entry in the count after the loop.
    TSeedRemind other = Daily(11, 0);
    other.RemindID = QStringLiteral("OTHER");
    SeedRemind(Db(true), other);
    Clock.Set(At(2025, 3, 10, 8)); // a Monday
    Engine().ExecuteRemind();
    ASSERT_TRUE(Queued(true, QStringLiteral("R")));

    // One editor is kept through all the steps, so the changes add up: the minute set in the first
    // step still holds in the later ones. The steps cannot be reordered or run alone.
    TFormMgrRemindEdit edit;
    ASSERT_TRUE(edit.LoadRemindEdit(true, QStringLiteral("R")));
    const struct {
        const char* Name;
        std::function<void()> Change;
        bool Queued;
        // Read only for a step that leaves the reminder queued. An at-start flag set while it is
        // queued keeps the planned 10:30; once it has been off the queue, the next plan starts
        // from the clock, 8:00.
        QDateTime Next;
    } steps[] = {
        {"moved to 8:30 on a chosen day", [&] { edit.Field(rcRemindMinute)->SetAsInteger(30); }, true,
         At(2025, 3, 10, 10, 30)},
        {"Monday dropped: off the queue", [&] { edit.Field(rcWeek_Monday)->SetAsBoolean(false); }, false, {}},
        {"Monday again", [&] { edit.Field(rcWeek_Monday)->SetAsBoolean(true); }, true, At(2025, 3, 10, 10, 30)},
        {"start date tomorrow", [&] { edit.Field(rcRemindStartDate)->SetAsDateTime(At(2025, 3, 11)); }, false, {}},
        {"start date today", [&] { edit.Field(rcRemindStartDate)->SetAsDateTime(At(2025, 3, 10)); }, true,
         At(2025, 3, 10, 10, 30)},
        {"at start while queued: left alone", [&] { edit.Field(rcRemindWithStart)->SetAsBoolean(true); }, true,
         At(2025, 3, 10, 10, 30)},
        {"Monday dropped again", [&] { edit.Field(rcWeek_Monday)->SetAsBoolean(false); }, false, {}},
        {"Monday again, at start: queued from now", [&] { edit.Field(rcWeek_Monday)->SetAsBoolean(true); }, true,
         At(2025, 3, 10, 8)},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Name);
        edit.EditCache();
        s.Change();
        edit.SaveRemindEdit(nullptr);
        EXPECT_EQ(Queued(true, QStringLiteral("R")), s.Queued);
        if (s.Queued) {
            ASSERT_TRUE(Engine().LocateRemind(true, QStringLiteral("R")));
            EXPECT_EQ(Engine().MemData()->FieldByName(QStringLiteral("NextRemindDT"))->AsDateTime(), s.Next);
        }
    }
    // OTHER and R. The repeated saves replaced R's entry and did not add to it.
    EXPECT_EQ(Engine().WaitRemind().size(), 2u) << "queued once";

    // A new reminder due today joins the queue at once.
    TFormMgrRemindEdit added;
    added.NewRemindEdit(false, rdtDay);
    added.EditCache();
    // Switched off so that the reminder is planned for 12:00 and is still waiting when the
    // following checks look for it.
    added.Field(rcRemindWithStart)->SetAsBoolean(false);
    added.Field(rcRemindHour)->SetAsInteger(12);
    added.SaveRemindEdit(nullptr);
    EXPECT_TRUE(Queued(false, added.RemindID()));

    // Deleting a queued reminder takes it off the queue at once, and so does
    // saving it into the recycle bin (the task editors' way).
    edit.DeleteRemindEdit(nullptr);
    EXPECT_FALSE(Queued(true, QStringLiteral("R")));
    // The row leaves the engine's own table as well as the queue, so nothing remains that a later
    // lookup could find.
    EXPECT_FALSE(Engine().LocateRemind(true, QStringLiteral("R")));
    TFormMgrRemindEdit binned;
    ASSERT_TRUE(binned.LoadRemindEdit(false, added.RemindID()));
    binned.EditCache();
    binned.Field(rcDeleteFlag)->SetAsInteger(1);
    binned.SaveRemindEdit(nullptr);
    EXPECT_FALSE(Queued(false, added.RemindID()));

    // Restored: planned again for today.
    edit.RestoreRemindEdit(true, QStringLiteral("R"));
    EXPECT_TRUE(Queued(true, QStringLiteral("R")));
    // R still has the at-start flag from the last step and was restored with the clock at 8:00, so
    // it has been due since then and comes at the first call. OTHER waits for 11:00.
    Clock.Set(At(2025, 3, 10, 8, 31));
    EXPECT_EQ(KeysNow(), QStringList{"R"});
}

TEST_F(RemindEngine, AlreadyQueuedWithEveryTimePassed)
{
    SeedRemind(Db(false), Daily(9, 0, 3, 10));
    Clock.Set(At(2025, 3, 10, 8));
    Engine().ExecuteRemind();
    TFormMgrRemindEdit edit;
    ASSERT_TRUE(edit.LoadRemindEdit(false, QStringLiteral("R")));
    // Nothing was asked between 8:00 and 9:45, so none of the three showings was seen. The save
    // plans again, finds 9:00, 9:10 and 9:20 all passed and queues one late showing, due since
    // 9:30.
    Clock.Set(At(2025, 3, 10, 9, 45));
    edit.SaveRemindEdit(nullptr);
    // Shown once more, then off the queue.
    EXPECT_EQ(KeysNow(), QStringList{"R"});
    EXPECT_TRUE(Engine().WaitRemind().empty());

    // With expired reminders kept quiet it leaves the queue unseen.
    Options.SetTimeOutRemindNotPopup(true);
    Clock.Set(At(2025, 3, 11, 8));
    Engine().ExecuteRemind();
    Clock.Set(At(2025, 3, 11, 9, 45));
    edit.SaveRemindEdit(nullptr);
    EXPECT_TRUE(Engine().WaitRemind().empty());
    EXPECT_TRUE(KeysNow().isEmpty());
}

// ExecuteRemind is not called here. Until it has run, a saved or deleted reminder must leave both
// the table and the queue empty and not start a partial plan.
TEST_F(RemindEngine, AnnouncementsBeforeThePlanDoNothing)
{
    TFormMgrRemindEdit edit;
    edit.NewRemindEdit(false, rdtDay);
    edit.SaveRemindEdit(nullptr);
    edit.DeleteRemindEdit(nullptr);
    EXPECT_EQ(Engine().MemData()->RecordCount(), 0);
    EXPECT_TRUE(Engine().WaitRemind().empty());
    EXPECT_TRUE(KeysNow().isEmpty());
}

TEST_F(RemindEngine, ValuesNoEditorWritesNeitherHangNorBreakThePlan)
{
    // Rows from elsewhere (an old version, a damaged or hostile file): every
    // number at its extreme, texts where numbers belong.
    const QVariant extremes[] = {qlonglong(INT_MAX), qlonglong(INT_MIN), qlonglong(-1), qlonglong(0),
                                 std::numeric_limits<qlonglong>::max(), std::numeric_limits<qlonglong>::min(),
                                 QStringLiteral("x"), QVariant()};
    int n = 0;
    // Kinds 1 to 5 are the ones with a rule in BruteDue; 0 and 6 lie just outside. Seven kinds
    // with eight values give 56 rows.
    for (int type = 0; type <= 6; ++type) {
        for (const QVariant& v : extremes) {
            TSeedRemind r = Daily(9, 0);
            // The counter goes up before the account is chosen, so X0 goes to the local account
            // and X1 to the cloud one. The insert and the update below see the same value of n and
            // reach the same row.
            r.RemindID = QStringLiteral("X%1").arg(n++);
            r.RemindType = type;
            SeedRemind(Db(n % 2 == 0), r);
            // Plain SQL, because the fields of TSeedRemind are typed and could not carry a text or
            // a null into these columns.
            Db(n % 2 == 0).SQLExce(
                QStringLiteral("UPDATE Remind SET RemindHour = :v, RemindMinute = :v, RemindCount = :v, "
                               "RemindInterval = :v, Day_DayInterval = :v, Week_WeekInterval = :v, "
                               "Month_MonthInterval = :v, Month_MonthCirType = 1, Month_WeekNum = :v, "
                               "Month_WeekDay = :v, Year_MonthCirType = 1, Year_Month = 3, Year_WeekNum = :v, "
                               "Year_WeekDay = :v, Time_RemindDT = :v, RemindStartDate = :v, "
                               "RemindEndDate = NULL, RemindWithStart = :v WHERE RemindID = :k"),
                {{QStringLiteral("v"), v}, {QStringLiteral("k"), r.RemindID}});
        }
    }
    // Forty minutes across midnight, so the plan is made twice, once late in the day and once at
    // its very start.
    EXPECT_NO_THROW(Run(At(2025, 3, 3, 23, 50), At(2025, 3, 4, 0, 30)));
    List().LoadRemind(true);
    // The rows alternate between the accounts and their number is even, so the cloud account holds
    // exactly half: 28.
    EXPECT_EQ(List().MemData()->RecordCount(), n / 2);
    for (int row = 1; row <= List().MemData()->RecordCount(); ++row) {
        List().MemData()->SetRecNo(row);
        // The description worked out for the current row must equal the one the load put into its
        // column, also for these values.
        EXPECT_EQ(List().GetRemindDescription(),
                  List().MemData()->FieldByName(QStringLiteral("Description"))->AsString());
    }
}

// ------------------------------------------------------------ a week of 500

// The due test written out plainly, walking day by day and month by month,
// to check the engine against something that does not share its code.
bool BruteDue(const TSeedRemind& r, const QDate& day)
{
    // Without a start date the intervals still need a day to count from, and this one takes its
    // place. Only the date part of a stored start is used, so its hour has no effect.
    const QDate start = r.RemindStartDate.isNull() ? QDate(1899, 12, 30)
                                                   : SecondsToDateTime(r.RemindStartDate.toLongLong()).date();
    if (!r.RemindStartDate.isNull() && day < start)
        return false;
    if (!r.RemindEndDate.isNull() && day > SecondsToDateTime(r.RemindEndDate.toLongLong()).date())
        return false;
    // Stored as the dialogs write them: 1..4 first to fourth, 5 last; 1
    // Monday .. 7 Sunday.
    const auto nthWeekDay = [&](int weekNum, int weekDay) {
        if (day.dayOfWeek() != weekDay)
            return false;
        // The last such weekday is the one with none a week later in the same month: 30 March plus
        // 7 is 6 April, so it is the last; 23 March plus 7 is the 30th, so it is not.
        if (weekNum == 5)
            return day.addDays(7).month() != day.month();
        // Counts the same weekdays from the 1st up to the day itself. For Monday 10 March 2025 it
        // meets the 3rd and the 10th, which makes it the second.
        int seen = 0;
        for (QDate d(day.year(), day.month(), 1); d <= day; d = d.addDays(1))
            if (d.dayOfWeek() == day.dayOfWeek())
                ++seen;
        return seen == weekNum;
    };
    const auto lunar = Platform::LunarCalendar::SolarToLunar(day);
    switch (r.RemindType) {
    case 1:
        return SecondsToDateTime(r.Time_RemindDT.toLongLong()).date() == day;
    case 2: {
        const int n = std::max(r.Day_DayInterval, 1);
        QDate d = start;
        // Steps past or onto the day; only an exact hit is due. From 9 March by 2 it reaches 11
        // March, so the 11th is due, while for the 10th it also ends on the 11th and is not.
        while (d < day)
            d = d.addDays(n);
        return d == day;
    }
    case 3: {
        const int n = std::max(r.Week_WeekInterval, 1);
        // Weeks are counted from the Monday of the week the start date lies in. Starting on
        // Wednesday 5 March 2025 with interval 2, the weeks of 3 and 17 March count and that of 10
        // March does not.
        QDate w = start.addDays(1 - start.dayOfWeek());
        const QDate monday = day.addDays(1 - day.dayOfWeek());
        while (w < monday)
            w = w.addDays(7 * n);
        return w == monday && r.WeekDays[size_t(day.dayOfWeek() - 1)];
    }
    case 4: {
        const int n = std::max(r.Month_MonthInterval, 1);
        // Works with the first of the month, since adding months to a 31st would be cut to shorter
        // months. The day of the start date plays no part in which months count.
        QDate m(start.year(), start.month(), 1);
        const QDate first(day.year(), day.month(), 1);
        while (m < first)
            m = m.addMonths(n);
        if (m != first)
            return false;
        switch (r.Month_MonthCirType) {
        // A day the month does not have simply never matches: day 31 is not moved to the 30th in
        // April. The lunar variant compares the day only, in whichever lunar month it falls.
        case 0: return r.Month_DayLunar ? lunar && lunar->Day == r.Month_Day : day.day() == r.Month_Day;
        case 1: return nthWeekDay(r.Month_WeekNum, r.Month_WeekDay);
        // The last day of a month is the one followed by a 1st.
        case 2: return day.addDays(1).day() == 1;
        default: return false;
        }
    }
    case 5:
        switch (r.Year_MonthCirType) {
        case 0:
            if (r.Year_MonthDayLunar)
                return lunar && lunar->Month == r.Year_Month && lunar->Day == r.Year_Day;
            return day.month() == r.Year_Month && day.day() == r.Year_Day;
        case 1: return day.month() == r.Year_Month && nthWeekDay(r.Year_WeekNum, r.Year_WeekDay);
        case 2: return day.month() == r.Year_Month && day.addDays(1).day() == 1;
        default: return false;
        }
    default:
        return false;
    }
}

// Eight days across the end of March, minute by minute, over both accounts. What the engine hands
// out is only counted per reminder; the expected number comes from BruteDue and a plain walk
// through the showings.
TEST_F(RemindEngine, AWeekOfMinuteCallsOver500Reminders)
{
    const QDateTime from = At(2025, 3, 26);
    const QDateTime to = At(2025, 4, 2, 23, 59);
    std::mt19937 random(20250326);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto chance = [&](int percent) { return pick(1, 100) <= percent; };
    // Stored seconds of a random hour of a random day from first to last.
    const auto someHour = [&](const QDate& first, const QDate& last) {
        // The last day is included. The random hour checks that only the date part of a stored
        // limit or one-time date matters.
        return Seconds(QDateTime(first.addDays(pick(0, int(first.daysTo(last)))), QTime(pick(0, 23), 0), Qt::UTC));
    };

    struct TItem {
        TSeedRemind Remind;
        bool Cloud = false;
        QString TaskID;          // a task reminder's task
        bool TaskDeleted = false;
    };
    std::vector<TItem> items;
    for (int i = 0; i < 500; ++i) {
        TItem item;
        TSeedRemind& r = item.Remind;
        r.RemindID = QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0'));
        r.RemindType = pick(1, 5);
        r.RemindWithStart = chance(10);
        r.RemindHour = pick(0, 23);
        r.RemindMinute = chance(10) ? 0 : pick(0, 59);
        r.RemindCount = chance(10) ? 0 : pick(1, 4);
        // A tenth of them repeat after 10 to 25 hours, so their showings run past midnight and mix
        // with those of the following days.
        r.RemindInterval = chance(10) ? pick(600, 1500) : pick(0, 30);
        r.Time_RemindDT = someHour(QDate(2025, 3, 24), QDate(2025, 4, 4));
        // A tenth have an interval of -2 to 0, which must act as every day.
        r.Day_DayInterval = chance(10) ? pick(-2, 0) : pick(1, 4);
        r.Week_WeekInterval = pick(1, 3);
        for (bool& day : r.WeekDays)
            day = chance(40);
        r.Month_MonthInterval = pick(1, 3);
        // Type 3 has no rule: such a monthly reminder is due on no day, and the engine must agree.
        r.Month_MonthCirType = chance(5) ? 3 : pick(0, 2);
        // Days near a turn of the month, because the week crosses from March into April; other
        // days would hardly come up.
        r.Month_Day = chance(50) ? pick(26, 31) : pick(1, 3);
        r.Month_DayLunar = chance(20);
        r.Month_WeekNum = pick(1, 5);
        r.Month_WeekDay = pick(1, 7);
        r.Year_MonthCirType = pick(0, 2);
        r.Year_MonthDayLunar = chance(20);
        // The days of this week lie in the second and third lunar months, so lunar reminders get
        // those and solar ones March and April.
        r.Year_Month = r.Year_MonthDayLunar ? pick(2, 3) : pick(3, 4);
        r.Year_Day = chance(50) ? pick(26, 30) : pick(1, 4);
        r.Year_WeekNum = pick(1, 5);
        r.Year_WeekDay = pick(1, 7);
        if (!chance(20))
            r.RemindStartDate = someHour(QDate(2024, 11, 1), QDate(2025, 4, 2));
        if (chance(20))
            r.RemindEndDate = someHour(QDate(2025, 3, 26), QDate(2025, 4, 2));
        item.Cloud = chance(50);
        if (chance(20)) {
            // One task for one reminder, which makes the way back from a task's key to its
            // reminder unambiguous.
            item.TaskID = QStringLiteral("T%1").arg(i);
            item.TaskDeleted = chance(25);
            r.ForeignType = 1;
            r.ForeignID = item.TaskID;
        }
        items.push_back(item);
    }
    for (bool cloud : {true, false}) {
        TDMSQLiteTransaction transaction(Db(cloud));
        for (const TItem& item : items) {
            if (item.Cloud != cloud)
                continue;
            SeedRemind(Db(cloud), item.Remind);
            if (!item.TaskID.isEmpty()) {
                TSeedTask task = Task(item.TaskID, QStringLiteral("task"));
                task.DeleteFlag = item.TaskDeleted ? 1 : 0;
                SeedTask(Db(cloud), task);
            }
        }
        transaction.Commit();
    }

    // The engine: every minute of the week.
    QHash<QString, int> handedOut;
    QHash<QString, QString> reminderOfTask;
    for (const TItem& item : items)
        if (!item.TaskID.isEmpty())
            reminderOfTask.insert(item.TaskID, item.Remind.RemindID);
    QDate planned;
    for (QDateTime now = from; now <= to; now = now.addSecs(60)) {
        // The clock is set before the plan, so each day is planned at 00:00 exactly and its first
        // minute is asked right after.
        Clock.Set(now);
        if (now.date() != planned) {
            Engine().ExecuteRemind();
            planned = now.date();
        }
        for (const TCall& call : Minute())
            for (const QString& key : call.Keys)
                ++handedOut[call.Task ? reminderOfTask.value(key) : key];
    }

    // The count: every showing moment of every due day, a minute apart at
    // least, each minute once, inside the week; none for a task in the bin.
    int total = 0;
    for (const TItem& item : items) {
        const TSeedRemind& r = item.Remind;
        // A set, because two due days can lead to the same minute: a repeat after 1440 minutes
        // lands on the next day's first showing, and the engine hands that out once.
        QSet<QDateTime> moments;
        if (!item.TaskDeleted) {
            // Begins with the first planned day. Repeats of earlier days are not expected, as the
            // engine was not running then.
            for (QDate day = from.date(); day <= to.date(); day = day.addDays(1)) {
                if (!BruteDue(r, day))
                    continue;
                QDateTime moment(day, QTime(0, 0), Qt::UTC);
                // A reminder shown at start is due when the day is planned, here midnight, so its
                // hour and minute are left aside.
                if (!r.RemindWithStart)
                    moment = moment.addSecs((r.RemindHour * 60 + r.RemindMinute) * 60);
                for (int k = 0; k < std::max(r.RemindCount, 1); ++k) {
                    // A late repeat on the last day may fall after the final call and could not be
                    // handed out.
                    if (moment <= to)
                        moments.insert(moment);
                    moment = moment.addSecs(std::max(r.RemindInterval, 1) * 60);
                }
            }
        }
        total += int(moments.size());
        // A reminder the engine never handed out has no entry and reads as 0, so one that should
        // have been shown fails here, as does one shown too often.
        EXPECT_EQ(handedOut.value(r.RemindID), int(moments.size())) << r.RemindID.toStdString();
    }
    // Guards the comparison itself: if the random rules gave hardly any showings, all counts could
    // agree at 0 and prove nothing.
    EXPECT_GT(total, 500) << "the week exercises the rules";
}

} // namespace
