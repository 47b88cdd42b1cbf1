// The commit that puts new database files in the place of live ones, killed
// in a child process at random moments: half of the rounds at one of its
// own steps, half after a random time. Then a start (FinishInterruptedRestores,
// as the program's start calls it, twice): the files are all old, byte for
// byte, with nothing beside them and their damage record as it was, or all
// new with the old ones kept byte for byte in the folder the commit named
// and their record gone; the report of a repair, or of a damaged file set
// aside, is told by the first start alone, a restore's commit tells
// nothing. A repair whose report is larger than 16 MiB is killed at each of
// its steps in turn: its report is told whole, and the full list it leaves
// for the user is there.
#include "core/AppPaths.h"
#include "core/recovery/DamageRecord.h"
#include "core/recovery/RepairReport.h"
#include "core/recovery/RestoreCommit.h"
#include "core/StartUp.h"
#include "core/texts/FormatText.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "StatementKill.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

QStringList Listing(const QString& AFolder)
{
    QStringList names = QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Bytes of a file, different for each name and version, large enough that
// writing them takes a moment.
QByteArray Content(const QString& AName, const char* AVersion)
{
    return (QByteArray(AVersion) + ' ' + AName.toUtf8() + '\n').repeated(4096);
}

// A repair's report of count values left out, each of a task named at
// length: its bytes pass 16 MiB.
TRepairReport LargeReport(const QString& AFile, qsizetype ACount)
{
    TRepairReport report;
    report.File = AFile;
    const QString padding(1000, QChar(u'长'));
    for (qsizetype i = 0; i < ACount; ++i)
        report.LeftOut.append({QStringLiteral("Task"), i + 1, QStringLiteral("Remark"),
                               QStringLiteral("任务“主题%1%2”").arg(i).arg(padding), QStringLiteral("备注"), false});
    return report;
}

} // namespace

TEST(RestoreCommitKill, KilledAtAnyMomentTheFilesAreAllOldOrAllNewAndTheReportIsToldOnce)
{
    QTemporaryDir root;
    const QString appDir = GetAppDir();
    const auto restore = qScopeGuard([appDir] { SetAppDir(appDir); });
    const QString home = root.filePath(QStringLiteral("home"));
    const QString folder = home + QStringLiteral("/Data/Local");
    const QString keep = QStringLiteral("Damaged_2026_12_14_10_00_00");

    constexpr qsizetype LargeCount = 5600;
    const TRepairReport large = LargeReport(folder + QStringLiteral("/Task.db"), LargeCount);
    const QByteArray largeReport = Repair::ReportContent(QStringLiteral("Task.db"), keep, large);
    const QByteArray largeList = Repair::List(large, QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    ASSERT_GT(largeReport.size(), qsizetype(16) * 1024 * 1024);
    const struct {
        const char* Name;
        RestoreCommit::TKind Kind;
        QStringList Files;
        QByteArray Report;
        // The full list the repair leaves for the user.
        QByteArray List;
        // Killed at each of its steps in turn (else at random ones).
        bool EveryStep;
    } cases[] = {
        {"a repair", RestoreCommit::TKind::Repair, {QStringLiteral("Knowledge.db")},
         R"({"file":"Knowledge.db","keep":"Damaged_2026_12_14_10_00_00","leftOut":[],"lostRows":{},"uncounted":[]})", {}, false},
        {"a restore", RestoreCommit::TKind::Restore,
         {QStringLiteral("Task.db"), QStringLiteral("Knowledge.db"), QStringLiteral("Attachment.db")}, {}, {}, false},
        {"a setting aside", RestoreCommit::TKind::SetAside, {QStringLiteral("Knowledge.db")},
         QStringLiteral("已把数据库“Knowledge.db”放到一边，换上了空的数据库。").toUtf8(), {}, false},
        {"a repair whose report passes 16 MiB", RestoreCommit::TKind::Repair, {QStringLiteral("Task.db")}, largeReport,
         largeList, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RestoreCommit::TReplacement replacement;
        replacement.Kind = c.Kind;
        replacement.Names = c.Files;
        replacement.KeepName = keep;
        replacement.Report = c.Report;
        if (!c.List.isEmpty()) {
            replacement.ListName = Repair::ListName();
            replacement.List = c.List;
        }
        const QString keptList = folder + QLatin1Char('/') + keep + QLatin1Char('/') + Repair::ListName();
        QStringList names = c.Files;
        names.sort();
        // The folder as the commit finds it: the live files, the new ones
        // staged beside them, the damage record naming the live ones.
        const auto fresh = [&] {
            QDir(home).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Config")));
            SetAppDir(home);
            for (const QString& name : c.Files) {
                const QString live = folder + QLatin1Char('/') + name;
                for (const auto& [path, version] : {std::pair{live, "old"}, std::pair{RestoreCommit::StagedName(live, c.Kind), "new"}}) {
                    QFile file(path);
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                    file.write(Content(name, version));
                }
                TDamageEntry entry;
                entry.File = live;
                ASSERT_TRUE(DamageRecord::Add(entry));
            }
        };
        const auto replace = [&](const std::function<void(const QString&)>& AStep) {
            QString reason;
            return RestoreCommit::Replace(folder, replacement, AStep, reason) == rrSuccess;
        };
        const TestSupport::TMomentWrite replaceInChild = [&](const std::function<void()>& AMoment) {
            if (!replace([&](const QString&) {
                    if (AMoment)
                        AMoment();
                }))
                ::_exit(4);
        };
        // The undisturbed commit: its moments and its time.
        fresh();
        int moments = 0;
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(replace([&](const QString&) { ++moments; }));
        const qint64 commitNs = std::max<qint64>(timer.nsecsElapsed(), 1000);
        ASSERT_GE(moments, 5);

        std::mt19937 random(20261214);
        const int rounds = c.EveryStep ? moments : TestSupport::KillRounds(30, 4);
        int old = 0;
        int replaced = 0;
        for (int round = 0; round < rounds; ++round) {
            const bool byMoment = c.EveryStep || round % 2 == 0;
            const qint64 at = c.EveryStep ? round + 1
                              : byMoment  ? std::uniform_int_distribution<qint64>(1, moments)(random)
                                          : std::uniform_int_distribution<qint64>(0, commitNs * 3 / 2)(random);
            SCOPED_TRACE(testing::Message() << (byMoment ? "killed at moment " : "killed after ns ") << at);
            fresh();
            if (TestSupport::RunKilledAtMomentOrAfter(byMoment, at, replaceInChild) == TestSupport::NoChildStatus)
                return;

            // The next start, and the one after it.
            QStringList told;
            const TShowStartUpFailure show = [&](const TStartUpFailure& AFailure) { told << AFailure.Text; };
            ASSERT_TRUE(FinishInterruptedRestores(show));
            const bool isNew = ReadAll(folder + QLatin1Char('/') + c.Files.first()) == Content(c.Files.first(), "new");
            for (const QString& name : c.Files) {
                ASSERT_EQ(ReadAll(folder + QLatin1Char('/') + name), Content(name, isNew ? "new" : "old")) << name.toStdString();
                if (isNew) {
                    ASSERT_EQ(ReadAll(folder + QLatin1Char('/') + keep + QLatin1Char('/') + name), Content(name, "old"));
                }
            }
            if (isNew) {
                ++replaced;
                QStringList expected = c.Files;
                expected << keep;
                expected.sort();
                EXPECT_EQ(Listing(folder), expected);
                EXPECT_TRUE(DamageRecord::Entries().isEmpty());
                EXPECT_EQ(told.size(), c.Report.isEmpty() ? 0 : 1);
                if (c.Kind == RestoreCommit::TKind::SetAside) {
                    EXPECT_EQ(told, QStringList{QString::fromUtf8(c.Report)});
                }
                if (!c.List.isEmpty()) {
                    // Told whole: every value counted, the list named.
                    EXPECT_EQ(ReadAll(keptList), c.List);
                    ASSERT_EQ(told.size(), 1);
                    EXPECT_TRUE(told.first().contains(
                        FormatText(LanguageCtr_DataMgr::sdxRepairLeftOutMore, QString::number(LargeCount))))
                        << told.first().left(2000).toStdString();
                    EXPECT_TRUE(told.first().contains(FormatText(LanguageCtr_DataMgr::sdxRepairListKept, keptList)));
                    EXPECT_LT(told.first().size(), 20000);
                }
            } else {
                ++old;
                EXPECT_EQ(Listing(folder), names);
                EXPECT_EQ(DamageRecord::Entries().size(), c.Files.size());
                EXPECT_TRUE(told.isEmpty());
            }
            told.clear();
            ASSERT_TRUE(FinishInterruptedRestores(show));
            EXPECT_TRUE(told.isEmpty());
        }
        if (rounds >= 10 || c.EveryStep) {
            EXPECT_GT(old, 0);
            EXPECT_GT(replaced, 0);
        }
    }
}
