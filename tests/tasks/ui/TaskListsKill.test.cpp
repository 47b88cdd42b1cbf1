// The work-breakdown list's bulk completion over a search of both accounts
// writes many rows in each: a child process runs it through the list and
// is killed at a random statement. After a restart each account holds its
// rows either all completed or all as they were, and the command run
// again completes them all.
#include "TaskListsFixture.h"
#include "TestSupport.h"

#include "StatementKill.h"

#include <QRandomGenerator>

using namespace TaskListsFixture;
using TestSupport::TStatementCounter;

namespace {

// Each account holds one project, this many tasks and one subtask under each task: 1 + 2 * 40 = 81
// rows.
constexpr int Children = 40;

class TaskListsKill : public TTaskListsTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        TTaskListsTest::Configure(hooks);
        // Counter is read when the hook runs, so it must be set before StartCenter for a run to be
        // counted, and null for one that is not. Synchronous writes can be off because a killed
        // process, unlike a power cut, loses nothing already handed to the system.
        hooks.FinishInterruptedWrites.push_back([this](TDataMgrCenter& center, bool cloudAccount) {
            center.GetDMSQLite(cloudAccount)->SQLiteConnection().ExecScript(QStringLiteral("PRAGMA synchronous = OFF;"));
            if (Counter)
                TestSupport::TraceStatements(*center.GetDMSQLite(cloudAccount), Counter);
        });
    }

    // Keys start with C or L by account: project CP, tasks C0 to C39, subtasks C0-g to C39-g. Task
    // statuses cycle through 1 to 4, so a partial completion shows against the mixed old values.
    void SeedAccounts()
    {
        for (bool cloud : {true, false}) {
            const QString a = cloud ? "C" : "L";
            TDMSQLiteTransaction transaction(Db(cloud));
            SeedKind(a + "P", gtdProject, {}, {{"Subject", "plan XX"}}, cloud);
            for (int i = 0; i < Children; ++i) {
                const QString child = a + QString::number(i);
                SeedKind(child, gtdTask, a + "P", {{"OrderIndex", i + 1}, {"Status", 1 + i % 4}}, cloud);
                SeedKind(child + "-g", gtdTask, child, {{"Status", tstDoing}}, cloud);
            }
            transaction.Commit();
        }
    }

    // The command as the user runs it.
    void CompleteBoth()
    {
        // The search puts both accounts' projects in one list, so a single SetStatus covers both
        // trees through their selected roots.
        auto frame = Shown<TFamProjectWBS>();
        frame->Find("XX");
        SelectRows(*frame, {{true, "CP"}, {false, "LP"}});
        frame->SetStatus(tstCompleted);
    }

    // "done", "untouched" or what is wrong, for one account.
    QString AccountState(bool cloud)
    {
        QMap<QString, int> statuses;
        Db(cloud).SQLStream(QStringLiteral("SELECT TaskID, Status FROM Task"), {},
                            [&](Platform::TSqlStatement& st) { statuses.insert(st.ColumnText(0), int(st.ColumnInt64(1))); });
        const QString a = cloud ? "C" : "L";
        bool allDone = statuses.value(a + "P") == tstCompleted;
        bool allOld = statuses.value(a + "P") == tstNoBegin;
        for (int i = 0; i < Children; ++i) {
            const QString child = a + QString::number(i);
            allDone = allDone && statuses.value(child) == tstCompleted && statuses.value(child + "-g") == tstCompleted;
            // Repeats the status formula of SeedAccounts; the two must change together.
            allOld = allOld && statuses.value(child) == 1 + i % 4 && statuses.value(child + "-g") == tstDoing;
        }
        // A missing key reads as status 0 above, so the row count is checked before the flags are
        // trusted.
        if (statuses.size() != 1 + 2 * Children)
            return QStringLiteral("rows lost");
        return allDone ? QStringLiteral("done") : allOld ? QStringLiteral("untouched") : QStringLiteral("mixed");
    }

    // True when the child was killed, false when it ended in another way. The parent's center is
    // stopped meanwhile, so the child opens its own.
    bool RunChild(qint64 killAt)
    {
        Flush();
        StopCenter();
        const int status = TestSupport::RunChild([&] {
            TStatementCounter counter{0, killAt};
            Counter = &counter;
            StartCenter();
            CompleteBoth();
        });
        // Cleared before the restart, so that the parent's recovery runs uncounted.
        Counter = nullptr;
        StartCenter();
        return TestSupport::EndedByKill(status);
    }

    TStatementCounter* Counter = nullptr;
};

TEST_F(TaskListsKill, EachAccountIsCompletedWholeOrNotAtAllAfterAKill)
{
    SeedAccounts();
    const QString base = Snapshot(true) + Snapshot(false);
    // How many statements a whole run takes.
    TStatementCounter probe{0, 0};
    // The center is restarted because statements are only traced from its start. The total thus
    // includes startup statements that follow the hook, as a child's count does.
    Flush();
    StopCenter();
    Counter = &probe;
    StartCenter();
    CompleteBoth();
    const qint64 total = probe.Count;
    Counter = nullptr;
    Flush();
    StopCenter();
    StartCenter();
    ASSERT_EQ(AccountState(true), "done");
    ASSERT_EQ(AccountState(false), "done");
    ASSERT_GT(total, 4);

    // A fixed seed repeats the same kill points for the same total and number of rounds.
    QRandomGenerator random(7);
    const int rounds = TestSupport::KillRounds(12, 3);
    int kills = 0;
    for (int round = 0; round < rounds; ++round) {
        // Back to the seeded rows.
        Db(true).SQLExce(QStringLiteral("DELETE FROM Task"));
        Db(false).SQLExce(QStringLiteral("DELETE FROM Task"));
        SeedAccounts();
        ASSERT_EQ(Snapshot(true) + Snapshot(false), base);
        // bounded gives 0 to total - 1, so the kill falls on statement 1 to total.
        const qint64 killAt = 1 + qint64(random.bounded(quint32(total)));
        SCOPED_TRACE(testing::Message() << "killed at statement " << killAt << " of " << total);
        kills += RunChild(killAt);
        const QString cloud = AccountState(true);
        const QString local = AccountState(false);
        EXPECT_TRUE(cloud == "done" || cloud == "untouched") << cloud.toStdString();
        EXPECT_TRUE(local == "done" || local == "untouched") << local.toStdString();
        CompleteBoth();
        Flush();
        EXPECT_EQ(AccountState(true), "done");
        EXPECT_EQ(AccountState(false), "done");
    }
    // At least half the rounds, rounded up, must really end in a kill: 6 of 12, or 2 of 3.
    // Otherwise the checks above would prove little.
    EXPECT_GE(kills, (rounds + 1) / 2);
}

} // namespace
