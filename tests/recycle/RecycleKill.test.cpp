// "清空回收站" and "还原所有内容" of the cloud account killed at random
// statements in a child process, then the program started again on the
// files: both accounts' files stay sound, every record is whole (a task or
// category with its subtree or ancestors, a contact with its tables), the
// local account is untouched, and running the batch again ends where an
// undisturbed run ends. The same for a batch of many chunks.
#include "RecycleFixture.h"
#include "TestSupport.h"

#include "StatementKill.h"

#include <QRandomGenerator>

using namespace RecycleTest;
using TestSupport::TStatementCounter;

namespace {

class RecycleKill : public RecycleFixture {
protected:
    void Trace(TStatementCounter* counter)
    {
        for (bool cloud : {true, false})
            for (TDMSQLite* db : {Center->GetDMSQLite(cloud), Center->GetDMSQLiteKnowledge(cloud),
                                  Center->GetDMSQLiteAttachment(cloud)})
                TestSupport::TraceStatements(*db, counter);
    }
    // Trees and plain rows of every kind in both accounts under the same
    // keys.
    void SeedBase()
    {
        for (bool cloud : {true, false}) {
            SeedEveryKind(cloud, 1);
            SeedEveryKind(cloud, 2);
            Seed(cdtTask, cloud, Key(0, 10), 1, QStringLiteral("folder"), {{QStringLiteral("GTDType"), 0}});
            Seed(cdtTask, cloud, Key(0, 11), 1, QStringLiteral("project"), {{QStringLiteral("ParentID"), Key(0, 10)}});
            Seed(cdtTask, cloud, Key(0, 12), 0, QStringLiteral("live child"), {{QStringLiteral("ParentID"), Key(0, 11)}});
            Seed(cdtTask, cloud, Key(0, 13), 1, QStringLiteral("child"), {{QStringLiteral("ParentID"), Key(0, 11)}});
            Seed(cdtContactCategory, cloud, Key(3, 10), 1, QStringLiteral("top"));
            Seed(cdtContactCategory, cloud, Key(3, 11), 1, QStringLiteral("sub"),
                 {{QStringLiteral("ParentID"), Key(3, 10)}});
            Seed(cdtKnowledge, cloud, Key(5, 10), 1, QStringLiteral("book"));
            Seed(cdtKnowledge, cloud, Key(5, 11), 1, QStringLiteral("chapter"),
                 {{QStringLiteral("ParentID"), Key(5, 10)}});
        }
    }
    // Every row's key and flag, of every kind, of one account.
    QString Flags(bool cloud)
    {
        QStringList lines;
        for (int k = cdtTask; k <= cdtAttachment; ++k) {
            const auto kind = TRecycleDataType(k);
            Db(kind, cloud).SQLStream(QStringLiteral("SELECT ") + KeyColumnOf(kind) +
                                          QStringLiteral(", DeleteFlag FROM ") +
                                          QLatin1String(TableOf(kind)) + QStringLiteral(" ORDER BY 1"),
                                      {}, [&](Platform::TSqlStatement& st) {
                                          lines << QLatin1String(TableOf(kind)) + QLatin1Char(' ') + st.ColumnText(0) +
                                                       QLatin1Char('=') + st.ColumnText(1);
                                      });
        }
        return lines.join(QLatin1Char('\n'));
    }
    QString Integrity(bool cloud)
    {
        QStringList results;
        for (TDMSQLite* db : {Center->GetDMSQLite(cloud), Center->GetDMSQLiteKnowledge(cloud),
                              Center->GetDMSQLiteAttachment(cloud)})
            db->SQLStream(QStringLiteral("PRAGMA integrity_check"), {},
                          [&](Platform::TSqlStatement& st) { results << st.ColumnText(0); });
        return results.join(QLatin1Char(','));
    }
    // The batch as the workspace runs it: the list fixed, in chunks.
    static void RunBatch(bool restore, int chunkRows = TDataMgrRecycle::ChunkRows)
    {
        TDataMgrRecycle::RunRecycleBatch(true, restore ? TRecycleAction::Restore : TRecycleAction::Purge,
                                         ListedRows(true), {}, chunkRows);
    }
    // Whole records: a purged task or category took its subtree, a
    // restored one its recycled ancestors.
    void ExpectWhole(bool restore)
    {
        for (const auto& [kind, parent, child] :
             {std::tuple{cdtTask, Key(0, 10), Key(0, 11)}, std::tuple{cdtTask, Key(0, 11), Key(0, 13)},
              std::tuple{cdtContactCategory, Key(3, 10), Key(3, 11)}, std::tuple{cdtKnowledge, Key(5, 10), Key(5, 11)}}) {
            const QString p = Flag(kind, true, parent), c = Flag(kind, true, child);
            if (restore && c == QStringLiteral("0")) {
                EXPECT_EQ(p, QStringLiteral("0")) << TableOf(kind) << " " << child.toStdString();
            }
            if (!restore && p == QStringLiteral("2")) {
                EXPECT_EQ(c, QStringLiteral("2")) << TableOf(kind) << " " << parent.toStdString();
            }
        }
        // A changed row carries the stamp of its change.
        for (int k = cdtTask; k <= cdtAttachment; ++k) {
            const auto kind = TRecycleDataType(k);
            for (int n : {1, 2}) {
                const bool changed = Flag(kind, true, Key(k, n)) != QStringLiteral("1");
                EXPECT_EQ(Value(kind, true, Key(k, n), QStringLiteral("UpdateDT")),
                          QString::number(changed ? NowSeconds() : OldStamp + 60))
                    << TableOf(kind) << " " << n;
            }
        }
    }
};

// The restore and the purge each a test of its own, so that each part of
// the test program stays short.
class RecycleBatchKill : public RecycleKill, public testing::WithParamInterface<bool> {};

TEST_P(RecycleBatchKill, ABatchKilledAnywhereLeavesWholeRecordsAndARerunFinishes)
{
    SeedBase();
    const QString localBefore = Flags(false);
    Stop();
    const QString base = Home.path();
    const bool restore = GetParam();
    QRandomGenerator random(restore ? 5111 : 5112);
    {
        // The undisturbed run, counted.
        Start(CopyOf(base, QStringLiteral("reference")));
        TStatementCounter total;
        Trace(&total);
        RunBatch(restore);
        Trace(nullptr);
        const QString finished = Flags(true);
        Stop();
        ASSERT_GT(total.Count, 20);
        std::vector<qint64> kills{1, total.Count};
        const int rounds = TestSupport::KillRounds(28, 3);
        for (int i = 0; i < rounds; ++i)
            kills.push_back(1 + random.bounded(total.Count));
        for (qint64 k : kills) {
            SCOPED_TRACE(testing::Message() << "killed at statement " << k << " of " << total.Count);
            const QString home = CopyOf(base, QStringLiteral("killed"));
            const int status = TestSupport::RunChild([&] {
                Start(home);
                TStatementCounter counter;
                counter.KillAt = k;
                Trace(&counter);
                RunBatch(restore);
            });
            ASSERT_NE(status, TestSupport::NoChildStatus);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
            // The program starts again on the files.
            Start(home);
            EXPECT_EQ(Integrity(true), QStringLiteral("ok,ok,ok"));
            EXPECT_EQ(Integrity(false), QStringLiteral("ok,ok,ok"));
            EXPECT_EQ(Flags(false), localBefore);
            ExpectWhole(restore);
            RunBatch(restore);
            EXPECT_EQ(Flags(true), finished);
            Stop();
        }
    }
    Start(base);
}

// A batch of several chunks (small ones): plain rows of every kind, and
// task families whose child comes first in the list and whose parent comes
// in a later chunk. Each row is left in the bin or done, a family whole,
// and the chunks committed before the kill stay.
TEST_P(RecycleBatchKill, ABatchOfManyChunksKilledAnywhereLeavesWholeRecords)
{
    constexpr int Families = 4;
    constexpr int PerKind = 5;
    constexpr int ChunkRows = 8;
    for (bool cloud : {true, false}) {
        for (int f = 0; f < Families; ++f)
            Seed(cdtTask, cloud, Key(0, 9100 + f), 1, QStringLiteral("child %1").arg(f),
                 {{QStringLiteral("ParentID"), Key(0, 9000 + f)}});
        for (int n = 1; n <= PerKind; ++n)
            SeedEveryKind(cloud, n);
        for (int f = 0; f < Families; ++f)
            Seed(cdtTask, cloud, Key(0, 9000 + f), 1, QStringLiteral("parent %1").arg(f),
                 {{QStringLiteral("GTDType"), 0}});
    }
    ASSERT_GT(ListedRows(true).size(), 4 * ChunkRows);
    const QString localBefore = Flags(false);
    Stop();
    const QString base = Home.path();
    const bool restore = GetParam();
    QRandomGenerator random(restore ? 8111 : 8112);
    const int rounds = TestSupport::KillRounds(12, 2);
    const QString target = restore ? QStringLiteral("0") : QStringLiteral("2");
    Start(CopyOf(base, QStringLiteral("reference")));
    TStatementCounter total;
    Trace(&total);
    RunBatch(restore, ChunkRows);
    Trace(nullptr);
    const QString finished = Flags(true);
    Stop();
    std::vector<qint64> kills{1, total.Count};
    for (int i = 0; i < rounds; ++i)
        kills.push_back(1 + random.bounded(total.Count));
    for (qint64 k : kills) {
        SCOPED_TRACE(testing::Message() << "killed at statement " << k << " of " << total.Count);
        const QString home = CopyOf(base, QStringLiteral("killed"));
        const int status = TestSupport::RunChild([&] {
            Start(home);
            TStatementCounter counter;
            counter.KillAt = k;
            Trace(&counter);
            RunBatch(restore, ChunkRows);
        });
        ASSERT_NE(status, TestSupport::NoChildStatus);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
        Start(home);
        EXPECT_EQ(Integrity(true), QStringLiteral("ok,ok,ok"));
        EXPECT_EQ(Flags(false), localBefore);
        int done = 0;
        for (int k2 = cdtTask; k2 <= cdtAttachment; ++k2) {
            const auto kind = TRecycleDataType(k2);
            for (int n = 1; n <= PerKind; ++n) {
                const QString flag = Flag(kind, true, Key(k2, n));
                ASSERT_TRUE(flag == QStringLiteral("1") || flag == target) << TableOf(kind) << " " << n;
                EXPECT_EQ(Value(kind, true, Key(k2, n), QStringLiteral("UpdateDT")),
                          QString::number(flag == target ? NowSeconds() : OldStamp + 60))
                    << TableOf(kind) << " " << n;
                done += flag == target ? 1 : 0;
            }
        }
        for (int f = 0; f < Families; ++f) {
            const QString parent = Flag(cdtTask, true, Key(0, 9000 + f));
            const QString child = Flag(cdtTask, true, Key(0, 9100 + f));
            if (restore && child == QStringLiteral("0")) {
                EXPECT_EQ(parent, QStringLiteral("0")) << "family " << f;
            }
            if (!restore && parent == QStringLiteral("2")) {
                EXPECT_EQ(child, QStringLiteral("2")) << "family " << f;
            }
        }
        if (k == total.Count) {
            EXPECT_GT(done, 0);
        }
        RunBatch(restore, ChunkRows);
        EXPECT_EQ(Flags(true), finished);
        Stop();
    }
    Start(base);
}

// Runs of contact batches, as a user restores some contacts and then
// purges others, killed at random statements: every contact is whole
// afterwards, its main row with all its detail rows either done (the
// eight rows stamped, DeleteFlag 0 or 2) or untouched, its remark and
// category link never touched; a batch starts only once the one before
// ended; and running them again ends where an undisturbed run ends.
TEST_F(RecycleKill, ContactBatchesKilledAnywhereLeaveWholeContacts)
{
    constexpr int Contacts = 16;
    constexpr int ChunkRows = 3;
    QStringList restored, purged;
    for (int n = 0; n < Contacts; ++n) {
        (n < Contacts / 2 ? restored : purged) << Key(cdtContact, n);
        for (bool cloud : {true, false})
            SeedContact(cloud, Key(cdtContact, n), 1, QStringLiteral("联系人 %1").arg(n));
    }
    // The contact tables of an account, row by row.
    const auto rows = [this](bool cloud, const QString& key) {
        QStringList lines;
        for (const char* table : {"ContactMain", "ContactPhone", "ContactInternet", "ContactCompany",
                                  "ContactAuxiliary", "ContactAddress", "ContactUser", "ContactMK66", "ContactRemark",
                                  "ContactCategoryLink"})
            Db(cdtContact, cloud).SQLStream(QStringLiteral("SELECT * FROM ") + QLatin1String(table) +
                                                QStringLiteral(" WHERE ContactID = :k"),
                                            {{QStringLiteral("k"), key}}, [&](Platform::TSqlStatement& st) {
                                                QStringList cells{QLatin1String(table)};
                                                for (int c = 0; c < st.ColumnCount(); ++c)
                                                    cells << (st.ColumnIsNull(c) ? QStringLiteral("<null>")
                                                                                 : st.ColumnText(c));
                                                lines << cells.join(QLatin1Char('|'));
                                            });
        return lines.join(QLatin1Char('\n'));
    };
    const auto all = [&](bool cloud) {
        QStringList contacts;
        for (int n = 0; n < Contacts; ++n)
            contacts << rows(cloud, Key(cdtContact, n));
        return contacts;
    };
    const auto runBatches = [&] {
        for (const auto& [keys, action] :
             {std::pair{restored, TRecycleAction::Restore}, std::pair{purged, TRecycleAction::Purge}}) {
            QList<TRecycleRow> batch;
            for (const QString& key : keys)
                batch << TRecycleRow{cdtContact, key};
            TDataMgrRecycle::RunRecycleBatch(true, action, batch, {}, ChunkRows);
        }
    };
    const QStringList seeded = all(true), localBefore = all(false);
    Stop();
    const QString base = Home.path();
    Start(CopyOf(base, QStringLiteral("reference")));
    TStatementCounter total;
    Trace(&total);
    runBatches();
    Trace(nullptr);
    const QStringList finished = all(true);
    Stop();
    QRandomGenerator random(9090);
    std::vector<qint64> kills{1, total.Count};
    for (int i = TestSupport::KillRounds(28, 3); i > 0; --i)
        kills.push_back(1 + random.bounded(total.Count));
    for (qint64 k : kills) {
        SCOPED_TRACE(testing::Message() << "killed at statement " << k << " of " << total.Count);
        const QString home = CopyOf(base, QStringLiteral("killed"));
        const int status = TestSupport::RunChild([&] {
            Start(home);
            TStatementCounter counter;
            counter.KillAt = k;
            Trace(&counter);
            runBatches();
        });
        ASSERT_NE(status, TestSupport::NoChildStatus);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
        Start(home);
        EXPECT_EQ(Integrity(true), QStringLiteral("ok,ok,ok"));
        EXPECT_EQ(Integrity(false), QStringLiteral("ok,ok,ok"));
        EXPECT_EQ(all(false), localBefore);
        const QStringList now = all(true);
        int restoredDone = 0, purgedDone = 0;
        for (int n = 0; n < Contacts; ++n) {
            SCOPED_TRACE(testing::Message() << "contact " << n);
            // Whole: as seeded, or as the undisturbed run left it.
            const bool done = now[n] == finished[n];
            EXPECT_TRUE(done || now[n] == seeded[n]) << now[n].toStdString();
            (n < Contacts / 2 ? restoredDone : purgedDone) += done ? 1 : 0;
        }
        if (purgedDone > 0) {
            EXPECT_EQ(restoredDone, Contacts / 2);
        }
        runBatches();
        EXPECT_EQ(all(true), finished);
        Stop();
    }
    Start(base);
}

INSTANTIATE_TEST_SUITE_P(Batches, RecycleBatchKill, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Restore" : "Purge"; });

} // namespace
