// The repair of a damaged database killed in a child process at random
// moments: half of the rounds at one of the repair's own moments (each
// step, each report of its progress), half after a random time (the
// rebuild's reads and writes among them). After each kill the next start's
// completion (TDatabaseRepair::FinishInterrupted) leaves either the damaged
// file as it was, its damage record as it was and nothing beside it (the
// next start offers the same repair, which then succeeds), or the rebuilt
// file, the damaged one kept byte for byte and its record gone.
#include "core/recovery/DatabaseRepair.h"

#include "core/recovery/DamageRecord.h"
#include "core/FileTools.h"
#include "RepairFixture.h"
#include "StatementKill.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace RepairFixture;

namespace {

QByteArray FileBytes(const QString& APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

QStringList Listing(const QString& AFolder)
{
    return QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

TEST(DatabaseRepairKill, KilledAtAnyMomentTheFileIsTheDamagedOrTheRebuiltOne)
{
    QTemporaryDir root;
    const QString appDir = GetAppDir();
    const auto restore = qScopeGuard([appDir] { SetAppDir(appDir); });

    // The damaged folder as the run that met the damage left it.
    const QString made = root.filePath(QStringLiteral("made"));
    SetAppDir(made);
    QList<TLargeValue> values;
    MakeHome(made, values);
    const QString madeKnowledge = CloudFile(made, "Knowledge.db");
    qint64 page = 0;
    for (const TLargeValue& value : values)
        if (value.Table == QLatin1String("Knowledge") && value.Key == QLatin1String("K1-1"))
            page = value.Page;
    ASSERT_GT(page, 0);
    TestSupport::DamagePage(madeKnowledge, page);
    ASSERT_TRUE(DamageRecord::Add(DamageEntry(madeKnowledge, QStringLiteral("K1-1"))));
    ASSERT_TRUE(DamageRecord::Add(DamageEntry(AccountFixture::AccountFile(made, false, 0))));
    const QByteArray damaged = FileBytes(madeKnowledge);

    const QString home = root.filePath(QStringLiteral("home"));
    const QString folder = AccountFixture::AccountFolder(home, true);
    const QString knowledge = CloudFile(home, "Knowledge.db");
    const QString record = home + QStringLiteral("/Config/Damage.ini");
    const auto fresh = [&] {
        QDir(home).removeRecursively();
        ASSERT_TRUE(CopyFileOrFolder(made, home, false));
    };
    fresh();
    SetAppDir(home);
    const QByteArray recorded = FileBytes(record);
    // What the folder holds besides what was there before the repair.
    const QStringList there = Listing(folder);
    const auto beside = [&] {
        QStringList names = Listing(folder);
        names.removeIf([&](const QString& AName) { return there.contains(AName); });
        return names;
    };
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0));
    const QString kept = folder + QStringLiteral("/Damaged_2026_12_14_10_00_00/Knowledge.db");

    const TestSupport::TMomentWrite repairKnowledge = [&](const std::function<void()>& AMoment) {
        TDatabaseRepair repair;
        if (AMoment) {
            repair.SetStepHook([&](const QString&) { AMoment(); });
            repair.SetProgress([&](qint64, qint64) { AMoment(); });
        }
        repair.Repair(knowledge, now);
    };

    // The undisturbed repair: what it makes, its moments, its time.
    int moments = 0;
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_THROW(repairKnowledge([&] { ++moments; }));
    const qint64 repairNs = std::max<qint64>(timer.nsecsElapsed(), 1000);
    const QStringList rebuilt = Dump(knowledge);
    ASSERT_GE(moments, 6);
    ASSERT_EQ(beside(), QStringList{QStringLiteral("Damaged_2026_12_14_10_00_00")});

    std::mt19937 random(20261214);
    const int rounds = TestSupport::KillRounds(40, 4);
    int old = 0;
    int repaired = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool byMoment = round % 2 == 0;
        const qint64 at = byMoment ? std::uniform_int_distribution<qint64>(1, moments)(random)
                                   : std::uniform_int_distribution<qint64>(0, repairNs * 3 / 2)(random);
        SCOPED_TRACE(testing::Message() << (byMoment ? "killed at moment " : "killed after ns ") << at);
        fresh();
        if (TestSupport::RunKilledAtMomentOrAfter(byMoment, at, repairKnowledge) == TestSupport::NoChildStatus)
            return;

        // The next start.
        const std::optional<TRepairReport> completed = TDatabaseRepair::FinishInterrupted(folder);
        if (FileBytes(knowledge) == damaged) {
            ++old;
            EXPECT_EQ(completed, std::nullopt);
            EXPECT_EQ(beside(), QStringList{});
            EXPECT_EQ(FileBytes(record), recorded);
            if (old == 1) {
                // The repair offered again succeeds.
                ASSERT_NO_THROW(TDatabaseRepair().Repair(knowledge, now));
                EXPECT_EQ(Dump(knowledge), rebuilt);
            }
            continue;
        }
        ++repaired;
        EXPECT_EQ(Dump(knowledge), rebuilt);
        EXPECT_EQ(Integrity(knowledge), QStringLiteral("ok"));
        EXPECT_EQ(FileBytes(kept), damaged);
        EXPECT_EQ(beside(), QStringList{QStringLiteral("Damaged_2026_12_14_10_00_00")});
        ASSERT_EQ(DamageRecord::Entries().size(), 1);
        EXPECT_EQ(DamageRecord::Entries().at(0).File, AccountFixture::AccountFile(home, false, 0));
        if (completed) {
            EXPECT_EQ(completed->KeptFile, kept);
            ASSERT_EQ(completed->LeftOut.size(), 1);
            EXPECT_EQ(completed->LeftOut.at(0).Column, QStringLiteral("RemarkText"));
        }
    }
    if (rounds >= 10) {
        EXPECT_GT(old, 0);
        EXPECT_GT(repaired, 0);
    }
}
