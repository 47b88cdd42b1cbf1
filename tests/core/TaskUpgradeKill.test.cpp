// The upgrade that builds the start's indexes on a large task table of an
// older program, killed in a child process at random moments: half of the
// rounds inside SQLite's work (every thousand virtual-machine steps of the
// upgrade is a moment, the index builds among them), half after a random
// time (the commit and its journal among them). After each kill the file
// opens sound with the rows it had, the next start's upgrade runs whole,
// and the schema is the one an undisturbed upgrade leaves.
#include "core/AppPaths.h"
#include "core/DataMgr.Upgrade.h"
#include "DatabaseFixture.h"
#include "StatementKill.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using DatabaseFixture::TFakeAdapters;

namespace {

// Steps of SQLite's virtual machine between two calls of the counter.
constexpr int StepsPerCall = 1000;

struct TCallCounter {
    qint64 Calls = 0;
    qint64 KillAt = 0;
};

int CountOrKill(void* context)
{
    auto* counter = static_cast<TCallCounter*>(context);
    if (++counter->Calls == counter->KillAt)
        ::raise(SIGKILL);
    return 0;
}

QString Schema(TDMSQLite& db)
{
    QStringList lines;
    db.SQLStream(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"), {},
                 [&lines](Platform::TSqlStatement& st) {
                     lines << st.ColumnText(0) + QLatin1Char('|') + st.ColumnText(1) + QLatin1Char('|') +
                                  st.ColumnText(2);
                 });
    return lines.join(QLatin1Char('\n'));
}

// The task rows, condensed: their count and a digest of every value.
QString TaskRows(TDMSQLite& db)
{
    QString rows;
    db.SQLStream(QStringLiteral("SELECT count(*), sum(length(TaskID) + OrderIndex), group_concat(ParentID, ','), "
                                "total(StartDT) FROM (SELECT * FROM Task ORDER BY rowid)"),
                 {}, [&rows](Platform::TSqlStatement& st) {
                     rows = st.ColumnText(0) + QLatin1Char('|') + st.ColumnText(1) + QLatin1Char('|') +
                            QString::number(qHash(st.ColumnText(2))) + QLatin1Char('|') + st.ColumnText(3);
                 });
    return rows;
}

QString IntegrityCheck(TDMSQLite& db)
{
    QString result;
    db.SQLStream(QStringLiteral("PRAGMA integrity_check"), {},
                 [&result](Platform::TSqlStatement& st) { result += st.ColumnText(0); });
    return result;
}

} // namespace

TEST(TaskUpgradeKill, StartIndexesOfALargeOlderTable)
{
    ASSERT_FALSE(TestSupport::ShippedDir().isEmpty());
    QTemporaryDir home;
    SetAppDir(home.path());
    TFakeAdapters adapters;

    // An account's task database as an older program left it: upgraded
    // then, without the start's indexes, with 20,000 tasks.
    const QString before = home.filePath(QStringLiteral("before.db"));
    TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Cloud/Task.db"), before);
    {
        TDMSQLite db;
        db.Connect(before, true);
        UpgradeTaskDatabase(db);
        db.SQLiteConnection().ExecScript(QStringLiteral(
            "DROP INDEX IX_Task_OrderIndex_ParentID; DROP INDEX IX_Task_PreRemind;"));
        db.SQLExce(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 20000) "
            "INSERT INTO Task (TaskID, Subject, GTDType, Status, StartDT, ParentID, OrderIndex, DeleteFlag, CreateDT, "
            "UpdateDT, ClientModify, PreRemindMinute) SELECT printf('K%08d', i), 'Task ' || i, 6, 1, "
            "1800000000 + i * 600, CASE WHEN i < 100 THEN NULL ELSE printf('K%08d', i % 100) END, i / 100, 0, 1, 1, "
            "0, CASE WHEN i % 7 = 0 THEN 15 END FROM n"));
    }
    TDMSQLite probe;
    probe.Connect(before, true);
    const QString oldSchema = Schema(probe);
    const QString rows = TaskRows(probe);
    probe.Disconnect();

    // The undisturbed upgrade: its schema, its moments and its time.
    const QString reference = home.filePath(QStringLiteral("reference.db"));
    TestSupport::CopyFile(before, reference);
    TCallCounter total;
    QElapsedTimer timer;
    {
        TDMSQLite db;
        db.Connect(reference, true);
        sqlite3_progress_handler(db.SQLiteConnection().Handle(), StepsPerCall, &CountOrKill, &total);
        timer.start();
        UpgradeTaskDatabase(db);
        sqlite3_progress_handler(db.SQLiteConnection().Handle(), 0, nullptr, nullptr);
    }
    const qint64 upgradeNs = std::max<qint64>(timer.nsecsElapsed(), 1000);
    probe.Connect(reference, true);
    const QString newSchema = Schema(probe);
    EXPECT_EQ(TaskRows(probe), rows);
    probe.Disconnect();
    ASSERT_NE(newSchema, oldSchema);
    ASSERT_TRUE(newSchema.contains(QStringLiteral("IX_Task_OrderIndex_ParentID|")));
    ASSERT_GT(total.Calls, 20) << "the index builds take many moments";

    std::mt19937 random(20261214);
    const int rounds = TestSupport::KillRounds(40, 4);
    int killedInside = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool byMoment = round % 2 == 0;
        const qint64 at = byMoment ? std::uniform_int_distribution<qint64>(1, total.Calls)(random)
                                   : std::uniform_int_distribution<qint64>(0, upgradeNs * 3 / 2)(random);
        SCOPED_TRACE(testing::Message() << (byMoment ? "killed at moment " : "killed after ns ") << at);
        const QString killed = home.filePath(QStringLiteral("killed.db"));
        QFile::remove(killed);
        QFile::remove(killed + QStringLiteral("-journal"));
        TestSupport::CopyFile(before, killed);
        int status = 0;
        if (byMoment) {
            status = TestSupport::RunChild([&] {
                TDMSQLite child;
                child.Connect(killed, true);
                TCallCounter counter;
                counter.KillAt = at;
                sqlite3_progress_handler(child.SQLiteConnection().Handle(), StepsPerCall, &CountOrKill, &counter);
                UpgradeTaskDatabase(child);
            });
            ASSERT_TRUE(WIFSIGNALED(status)) << "child status " << status;
        } else {
            // The child connects first, then tells it starts; the kill
            // falls a random time into the upgrade (or after it).
            TDMSQLite child;
            status = TestSupport::RunChildKilledAfter(
                at, [&] { UpgradeTaskDatabase(child); }, [&] { child.Connect(killed, true); });
            ASSERT_NE(status, TestSupport::NoChildStatus);
            ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
                << "child status " << status;
        }
        if (WIFSIGNALED(status))
            ++killedInside;

        // The next start: the file opens and is sound, holds its rows, and
        // is upgraded whole.
        TDMSQLite next;
        ASSERT_NO_THROW(next.Connect(killed, true));
        EXPECT_EQ(IntegrityCheck(next), QStringLiteral("ok"));
        const QString found = Schema(next);
        EXPECT_TRUE(found == oldSchema || found == newSchema);
        EXPECT_EQ(TaskRows(next), rows);
        ASSERT_NO_THROW(UpgradeTaskDatabase(next));
        EXPECT_EQ(Schema(next), newSchema);
        EXPECT_EQ(TaskRows(next), rows);
        EXPECT_EQ(IntegrityCheck(next), QStringLiteral("ok"));
        next.Disconnect();
    }
    EXPECT_GT(killedInside, 0);
}
