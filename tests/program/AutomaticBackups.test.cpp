// The automatic backups of the program as a person runs it, start after
// start: the interval counts from the last backup, whatever the ends and
// starts between.
#include "ProgramFixture.h"

#include "core/GeneralOptions.h"

#include <QDir>

namespace {

using namespace ProgramFixture;

using AutomaticBackups = TProgramTest;

// Runs of a few minutes each with the interval at 10 minutes (the minute
// timer's ticks by the program's clock): the first one makes none, a start
// an interval after the first start makes a backup of both accounts at its
// first tick, a run shorter than the interval after it makes none, and the
// next start an interval after that backup makes one at its first tick.
TEST_F(AutomaticBackups, ShortRunsAreBackedUpOnceAnIntervalPassedSinceTheLastBackup)
{
    const QDateTime first(QDate(2026, 12, 14), QTime(10, 0));
    const auto backups = [this] {
        QStringList names;
        for (const QString& account : {QStringLiteral("云同步帐户"), QStringLiteral("本地帐户")}) {
            const QDir folder(Home() + QStringLiteral("/AutoBakDirectory/") + account);
            for (const QString& name : folder.entryList({QStringLiteral("*.bak")}, QDir::Files, QDir::Name))
                names << account + QLatin1Char('/') + name;
        }
        return names;
    };
    const struct {
        const char* Name;
        QDateTime Start;
        int Ticks;
        QStringList Made;
    } runs[] = {
        {"the first start", first, 5, {}},
        {"an interval after the first start", first.addSecs(30 * 60), 5,
         {QStringLiteral("云同步帐户/Bak_2026_12_14_10_31_00.bak"), QStringLiteral("本地帐户/Bak_2026_12_14_10_31_00.bak")}},
        {"shorter than the interval after the backup", first.addSecs(36 * 60), 4, {}},
        {"an interval after the backup", first.addSecs(45 * 60), 5,
         {QStringLiteral("云同步帐户/Bak_2026_12_14_10_46_00.bak"), QStringLiteral("本地帐户/Bak_2026_12_14_10_46_00.bak")}},
    };
    QStringList before;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.Name);
        Clock.Set(run.Start);
        RunProgram([&](TFmDaymarkMain& AMain) {
            if (run.Start == first) {
                GeneralOptions().SetAutoBakInterval(10);
                GeneralOptions().Save();
            }
            for (int tick = 1; tick <= run.Ticks; ++tick) {
                Clock.Set(run.Start.addSecs(tick * 60));
                EXPECT_TRUE(QMetaObject::invokeMethod(AMain.tmrAutoBackup, "timeout"));
                QCoreApplication::processEvents();
            }
        });
        QStringList made = backups();
        for (const QString& name : std::as_const(before))
            made.removeOne(name);
        EXPECT_EQ(made, run.Made);
        before = backups();
    }
}

} // namespace
