// The repair of a damaged database of the cloud account as 继续 makes it
// (RepairedCloudRows::Repair) killed in a child process at random moments:
// at each of the repair's own moments (its steps, the reports of its
// progress; the last of them after the damaged file is replaced, before
// the record is told) and after a random time. After each kill the next
// start's completion (FinishInterruptedRestores) leaves the record of what the
// repair gave (in the repaired file) exactly as an undisturbed repair
// leaves it whenever the file was replaced, and the damaged file as it was
// when it was not: the next synchronisation never sends an emptied value
// because a kill lost the report.
#include "core/recovery/RepairedCloudRows.h"

#include "core/recovery/DatabaseRepair.h"
#include "core/StartUp.h"
#include "core/FileTools.h"
#include "core/texts/TextGroups.h"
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

// The record in the file as lines: "table|key|columns|record|value names",
// then the tables that lost rows.
QStringList RecordLines(const QString& AFile)
{
    const RepairedCloudRows::TRecord record = RepairedCloudRows::Read(AFile);
    QStringList lines;
    for (const RepairedCloudRows::TRow& row : record.Rows) {
        QStringList names;
        for (const RepairedCloudRows::TGiven& v : row.Values)
            names << v.ValueName;
        lines << row.Table + QLatin1Char('|') + row.Key + QLatin1Char('|') + row.Columns().join(QLatin1Char(',')) +
                     QLatin1Char('|') + row.Record + QLatin1Char('|') + names.join(QLatin1Char(','));
    }
    for (const QString& table : record.LostTables)
        lines << QStringLiteral("lost|") + table;
    return lines;
}

// What the next start does before anything opens the databases; the
// texts of the boxes it shows.
QStringList NextStart()
{
    QStringList shown;
    EXPECT_TRUE(FinishInterruptedRestores([&](const TStartUpFailure& AFailure) { shown << AFailure.Text; }));
    return shown;
}

} // namespace

TEST(RepairedCloudRowsKill, KilledAtAnyMomentTheRecordHoldsWhatTheReplacedFileLeftEmpty)
{
    QTemporaryDir root;
    const QString appDir = GetAppDir();
    const auto restore = qScopeGuard([appDir] {
        cxClearResourceStrings();
        SetAppDir(appDir);
    });
    SetChineseTexts();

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
    const QByteArray damaged = FileBytes(madeKnowledge);

    const QString home = root.filePath(QStringLiteral("home"));
    const QString knowledge = CloudFile(home, "Knowledge.db");
    const auto fresh = [&] {
        QDir(home).removeRecursively();
        ASSERT_TRUE(CopyFileOrFolder(made, home, false));
    };
    fresh();
    SetAppDir(home);
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0));

    TRepairReport report;
    const TestSupport::TMomentWrite repairKnowledge = [&](const std::function<void()>& AMoment) {
        TDatabaseRepair repair;
        if (AMoment) {
            repair.SetStepHook([&](const QString&) { AMoment(); });
            repair.SetProgress([&](qint64, qint64) { AMoment(); });
        }
        report = RepairedCloudRows::Repair(repair, knowledge, now);
    };

    // The undisturbed repair: its record, its moments, its time.
    int moments = 0;
    QElapsedTimer timer;
    timer.start();
    repairKnowledge([&] { ++moments; });
    ASSERT_EQ(report.LeftOut.size(), 1);
    const qint64 repairNs = std::max<qint64>(timer.nsecsElapsed(), 1000);
    const QStringList noted = RecordLines(knowledge);
    ASSERT_EQ(noted, QStringList{QStringLiteral("Knowledge|K1-1|RemarkText|知识“文档K1-1”|正文")});
    ASSERT_GE(moments, 6);

    std::mt19937 random(20261215);
    const int rounds = TestSupport::KillRounds(24, 4);
    int old = 0;
    int repaired = 0;
    int told = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool byMoment = round % 2 == 0;
        // By moment: every one in turn from the last (after the
        // replacement, before the record is told) back.
        const qint64 at = byMoment ? moments - (round / 2) % moments
                                   : std::uniform_int_distribution<qint64>(0, repairNs * 3 / 2)(random);
        SCOPED_TRACE(testing::Message() << (byMoment ? "killed at moment " : "killed after ns ") << at);
        fresh();
        if (TestSupport::RunKilledAtMomentOrAfter(byMoment, at, repairKnowledge) == TestSupport::NoChildStatus)
            return;

        const QStringList shown = NextStart();
        if (FileBytes(knowledge) == damaged) {
            ++old;
            EXPECT_EQ(shown, QStringList{});
            continue;
        }
        ++repaired;
        EXPECT_EQ(RecordLines(knowledge), noted);
        // A repair completed now is told with what comes back from the
        // server.
        told += int(shown.size());
        for (const QString& text : shown)
            EXPECT_TRUE(text.endsWith(QStringLiteral("下次云同步时会自动从服务器取回，本机还没有同步的修改照样保留；"
                                                     "从未同步到服务器的，已无法找回。")))
                << text.toStdString();
    }
    if (rounds >= 10) {
        EXPECT_GT(old, 0);
        EXPECT_GT(repaired, 0);
        EXPECT_GT(told, 0);
    }
}
