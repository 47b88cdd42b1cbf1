// The rules of the main window's timers and the program's busy token, with
// a clock and an idle time the tests set.
#include "core/BusyGuard.h"
#include "core/GeneralOptions.h"
#include "core/MainTimers.h"
#include "core/recovery/AutoBackupRecord.h"
#include "core/texts/TextGroups.h"
#include "platform/Clock.h"
#include "platform/IdleTime.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace {

const QDateTime Start(QDate(2024, 5, 1), QTime(9, 0, 0));

class MainTimersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetChineseTexts();
        TBusyGuard::SetModalCheck([this] { return ModalOpen; });
        TMainTimerHooks hooks;
        hooks.GenerateRecurring = [this](bool cloud) { Calls << (cloud ? "recurring cloud" : "recurring local"); };
        hooks.RunRemindEngine = [this] { Calls << "remind"; };
        hooks.MoveDayViews = [this] { Calls << "days"; };
        hooks.RefreshDatePanel = [this] { Calls << "date"; };
        hooks.AutoBackup = [this](bool cloud, const QString& name, int count) {
            Calls << QStringLiteral("backup %1 %2 %3").arg(cloud ? "cloud" : "local", name).arg(count);
        };
        hooks.RunAutoUpdate = [this] { Calls << "update"; };
        hooks.ClientDataChanged = [this] { return LocalChange; };
        hooks.ProbeServer = [this] {
            Calls << "probe";
            return ServerUp;
        };
        hooks.StartSilentSync = [this] {
            Calls << "sync";
            if (DuringSync)
                DuringSync();
        };
        hooks.ShowFirstShowWindow = [this] { Calls << "first show"; };
        hooks.UnsavedDocuments = [this] { return UnsavedDocument; };
        Hooks = hooks;
        Timers = std::make_unique<TMainTimers>(Options, hooks, Clock, Idle);
        Timers->Start();
    }
    void TearDown() override { TBusyGuard::SetModalCheck({}); }

    void At(int minutes, int seconds = 0) { Clock.Set(Start.addSecs(minutes * 60 + seconds)); }
    QStringList TakeCalls() { return std::exchange(Calls, {}); }
    // The program ends and starts again at the time, on the same program
    // folder: the next run's timers.
    void Restart(const QDateTime& AAt)
    {
        Clock.Set(AAt);
        Timers = std::make_unique<TMainTimers>(Options, Hooks, Clock, Idle);
        Timers->Start();
    }
    // The minute timer's ticks of a run from its start: the ticks (1 for a
    // minute after the start) that made a backup.
    QList<int> BackupTicks(const QDateTime& AStart, int ATicks)
    {
        QList<int> done;
        for (int tick = 1; tick <= ATicks; ++tick) {
            Clock.Set(AStart.addSecs(tick * 60));
            if (Timers->AutoBackupTick() == TBackupDecision::Done)
                done << tick;
        }
        return done;
    }

    QTemporaryDir Dir;
    TGeneralOptions Options{Dir.path()};
    Platform::TFixedClock Clock{Start};
    Platform::TFixedIdleTime Idle{0};
    TMainTimerHooks Hooks;
    std::unique_ptr<TMainTimers> Timers;
    QStringList Calls;
    bool ModalOpen = false;
    bool LocalChange = true;
    bool ServerUp = true;
    bool UnsavedDocument = false;
    std::function<void()> DuringSync;
};

// ---------------------------------------------------------------- busy token

TEST(BusyGuard, OneOperationAtATimeAndNoneWhileAModalWindowIsOpen)
{
    bool modal = false;
    TBusyGuard::SetModalCheck([&] { return modal; });
    {
        TBusyGuard backup(TBusyKind::Backup);
        ASSERT_TRUE(backup);
        EXPECT_EQ(TBusyGuard::Running(), TBusyKind::Backup);
        TBusyGuard sync(TBusyKind::Sync);
        EXPECT_FALSE(sync);
        EXPECT_EQ(TBusyGuard::Running(), TBusyKind::Backup); // the refused guard released nothing
    }
    EXPECT_FALSE(TBusyGuard::OperationRunning());
    modal = true;
    EXPECT_FALSE(TBusyGuard(TBusyKind::Restore));
    modal = false;
    // Released when its scope is left by an exception.
    EXPECT_THROW(
        {
            TBusyGuard import(TBusyKind::Import);
            ASSERT_TRUE(import);
            throw std::runtime_error("import failed");
        },
        std::runtime_error);
    EXPECT_TRUE(TBusyGuard(TBusyKind::Import));
    TBusyGuard::SetModalCheck({});
}

// ---------------------------------------------------------------- new day

TEST_F(MainTimersTest, NewDayActsOncePerChangeOfDate)
{
    struct Case {
        const char* Name;
        QDateTime Now;
        QStringList Calls;
    } const cases[] = {
        {"same day", Start.addSecs(3600), {}},
        {"last second of the day", QDateTime(QDate(2024, 5, 1), QTime(23, 59, 59)), {}},
        {"midnight", QDateTime(QDate(2024, 5, 2), QTime(0, 0, 0)),
         {"recurring cloud", "recurring local", "remind", "days", "date"}},
        {"next tick of that day", QDateTime(QDate(2024, 5, 2), QTime(0, 0, 1)), {}},
        {"clock put back a day", QDateTime(QDate(2024, 5, 1), QTime(23, 0)),
         {"recurring cloud", "recurring local", "remind", "days", "date"}},
        {"a year later", QDateTime(QDate(2025, 5, 1), QTime(8, 0)),
         {"recurring cloud", "recurring local", "remind", "days", "date"}},
    };
    for (const Case& c : cases) {
        Clock.Set(c.Now);
        EXPECT_EQ(Timers->NewDayTick(), !c.Calls.isEmpty()) << c.Name;
        EXPECT_EQ(TakeCalls(), c.Calls) << c.Name;
        EXPECT_EQ(Timers->TodayDT(), c.Now.date()) << c.Name;
    }
}

TEST_F(MainTimersTest, NewDayWaitsWhileAnOperationRuns)
{
    Clock.Set(Start.addDays(1));
    {
        TBusyGuard restore(TBusyKind::Restore);
        EXPECT_FALSE(Timers->NewDayTick());
        EXPECT_TRUE(TakeCalls().isEmpty());
        EXPECT_EQ(Timers->TodayDT(), Start.date());
    }
    ModalOpen = true; // a dialog does not hold the new day back
    EXPECT_TRUE(Timers->NewDayTick());
    EXPECT_EQ(TakeCalls().size(), 5);
}

// ---------------------------------------------------------------- automatic backup

TEST_F(MainTimersTest, AutomaticBackupComesEveryIntervalForBothAccounts)
{
    Options.SetAutoBakInterval(60);
    Options.SetAutoBakFileCount(7);
    const QStringList both{"backup cloud 云同步帐户 7", "backup local 本地帐户 7"};
    struct Case {
        int Minutes;
        int Seconds;
        TBackupDecision Decision;
    } const cases[] = {
        {1, 0, TBackupDecision::NotDue},
        {59, 29, TBackupDecision::NotDue}, // nearer 59 minutes than 60
        {60, 0, TBackupDecision::Done},    // one interval after start
        {61, 0, TBackupDecision::NotDue},
        {119, 29, TBackupDecision::NotDue},
        {120, 0, TBackupDecision::Done},
    };
    for (const Case& c : cases) {
        At(c.Minutes, c.Seconds);
        EXPECT_EQ(Timers->AutoBackupTick(), c.Decision) << c.Minutes << ":" << c.Seconds;
        EXPECT_EQ(TakeCalls(), c.Decision == TBackupDecision::Done ? both : QStringList()) << c.Minutes;
    }
    EXPECT_EQ(Timers->LastAutoBackupDT(), Start.addSecs(120 * 60));
}

// The minute timer's ticks as they come (a little before or after the
// whole minute, the timer started a moment after Start), and a backup
// that takes 40 s: every backup comes at the tick of its interval, 60 and
// 120 minutes on, not a tick later.
TEST_F(MainTimersTest, AutomaticBackupComesAtTheTickOfItsIntervalWhateverTheBackupTakes)
{
    Options.SetAutoBakInterval(60);
    Timers->Hooks().AutoBackup = [this](bool cloud, const QString&, int) {
        Calls << (cloud ? "backup cloud" : "backup local");
        Clock.Set(Clock.Now().addSecs(20));
    };
    QList<int> done;
    for (int tick = 1; tick <= 180; ++tick) {
        // The timer started 0.3 s after Start; its ticks wander by a second.
        const qint64 ms = qint64(tick) * 60000 + 300 + (tick % 3 - 1) * 900;
        Clock.Set(Start.addMSecs(ms));
        if (Timers->AutoBackupTick() == TBackupDecision::Done)
            done << tick;
    }
    EXPECT_EQ(done, (QList<int>{60, 120, 180}));
    EXPECT_EQ(TakeCalls().size(), 6);
}

TEST_F(MainTimersTest, AutomaticBackupIntervalsOfZeroAndAClockPutBack)
{
    Options.SetAutoBakInterval(0);
    At(0, 30);
    EXPECT_EQ(Timers->AutoBackupTick(), TBackupDecision::Done);
    Options.SetAutoBakInterval(60);
    At(0, 30);
    TakeCalls();
    // Put back two hours: the interval starts again from there, instead of
    // waiting for the clock to catch up with the last backup.
    Clock.Set(Start.addSecs(-2 * 3600));
    EXPECT_EQ(Timers->AutoBackupTick(), TBackupDecision::NotDue);
    Clock.Set(Start.addSecs(-3600));
    EXPECT_EQ(Timers->AutoBackupTick(), TBackupDecision::Done);
}

TEST_F(MainTimersTest, ABusyProgramPostponesTheBackupToTheNextTick)
{
    Options.SetAutoBakInterval(60);
    At(60);
    ModalOpen = true;
    EXPECT_EQ(Timers->AutoBackupTick(), TBackupDecision::Busy);
    ModalOpen = false;
    {
        TBusyGuard sync(TBusyKind::Sync);
        At(61);
        EXPECT_EQ(Timers->AutoBackupTick(), TBackupDecision::Busy);
    }
    EXPECT_TRUE(TakeCalls().isEmpty());
    At(62);
    EXPECT_EQ(Timers->AutoBackupTick(), TBackupDecision::Done);
    EXPECT_EQ(TakeCalls().size(), 2);
}

TEST_F(MainTimersTest, AFailedBackupReleasesTheTokenAndWaitsAnInterval)
{
    Options.SetAutoBakInterval(60);
    Timers->Hooks().AutoBackup = [](bool, const QString&, int) { throw std::runtime_error("disk full"); };
    At(60);
    EXPECT_THROW(Timers->AutoBackupTick(), std::runtime_error);
    EXPECT_FALSE(TBusyGuard::OperationRunning());
    At(61);
    EXPECT_EQ(Timers->AutoBackupTick(), TBackupDecision::NotDue);
}

// ---------------------------------------------------------------- the backup interval across runs

// Runs of a few minutes each, with the interval at 10 minutes: the
// interval counts from the last backup across the ends and starts between,
// so a start an interval after it makes one at its first tick, and a run
// shorter than the interval after one that made a backup makes none; so
// are five runs of five minutes each, spread over a year.
TEST_F(MainTimersTest, ShortRunsAreBackedUpOnceAnIntervalPassedSinceTheLastBackup)
{
    Options.SetAutoBakInterval(10);
    const struct {
        const char* Name;
        QDateTime Start;
        int Ticks;
        QList<int> Backups;
    } runs[] = {
        {"the first start counts from itself", Start, 5, {}},
        {"an interval after the first start", Start.addSecs(30 * 60), 5, {1}},
        {"shorter than the interval after the backup", Start.addSecs(36 * 60), 4, {}},
        {"an interval after the backup", Start.addSecs(45 * 60), 5, {1}},
        {"a day later", Start.addDays(1), 5, {1}},
        {"a month later", Start.addDays(1).addMonths(1), 5, {1}},
        {"half a year later", Start.addDays(1).addMonths(7), 5, {1}},
        {"a year later", Start.addDays(1).addYears(1), 5, {1}},
        {"the same day again", Start.addDays(1).addYears(1).addSecs(3 * 60), 5, {}},
    };
    for (const auto& run : runs) {
        if (run.Start != Start)
            Restart(run.Start);
        EXPECT_EQ(BackupTicks(run.Start, run.Ticks), run.Backups) << run.Name;
        EXPECT_EQ(TakeCalls().size(), 2 * run.Backups.size()) << run.Name;
    }
}

// What the record of the last backup tells a start a day after the first
// one (interval 60 minutes): the tick of the first backup of that run.
TEST_F(MainTimersTest, WhatTheRecordOfTheLastBackupTellsAStart)
{
    Options.SetAutoBakInterval(60);
    const QDateTime restart = Start.addDays(1);
    const QString folder = Options.AutoBakDirectory();
    const QString record = AutoBackupRecord::FileName(Options.ProgramFolder());
    const auto write = [&](const QDateTime& ALast, const QString& AFolder) {
        return [this, ALast, AFolder] {
            ASSERT_TRUE(AutoBackupRecord::Write(Options.ProgramFolder(), {ALast, AFolder}));
        };
    };
    const struct {
        const char* Name;
        std::function<void()> Prepare;
        int FirstBackup;
    } cases[] = {
        {"made 30 minutes before the start", write(restart.addSecs(-30 * 60), folder), 30},
        {"made an interval before the start", write(restart.addSecs(-60 * 60), folder), 1},
        {"in a time zone of its own", write(restart.addSecs(-50 * 60).toOffsetFromUtc(9 * 3600), folder), 10},
        {"the folder spelt with its separator", write(restart.addSecs(-5 * 60), folder + QStringLiteral("/")), 55},
        // The folder set holds none of the backups yet.
        {"made into another folder", write(restart.addSecs(-5 * 60), Dir.filePath(QStringLiteral("Elsewhere"))), 1},
        // The clock was set back since: how long ago it was is unknown.
        {"made after the start's time", write(restart.addSecs(2 * 3600), folder), 1},
        {"none (the first start)", [&] { ASSERT_TRUE(QFile::remove(record)); }, 60},
        {"unreadable",
         [&] {
             QFile file(record);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("[AutoBackup]\nLast=yesterday\n");
         },
         60},
    };
    for (const auto& c : cases) {
        c.Prepare();
        Restart(restart);
        const QList<int> done = BackupTicks(restart, 61);
        ASSERT_FALSE(done.isEmpty()) << c.Name;
        EXPECT_EQ(done.first(), c.FirstBackup) << c.Name;
        TakeCalls();
        // From then on the record holds that backup.
        const std::optional<AutoBackupRecord::TEntry> kept = AutoBackupRecord::Read(Options.ProgramFolder());
        ASSERT_TRUE(kept) << c.Name;
        EXPECT_EQ(kept->Last, restart.addSecs(done.last() * 60)) << c.Name;
        EXPECT_EQ(kept->Folder, folder) << c.Name;
    }
}

// The record is written once the backups of the tick ended, whether they
// were made or failed (a failed one waits an interval in the next run as
// in this one); a run killed during the backups leaves the record of the
// backup before, so the next start makes it.
TEST_F(MainTimersTest, TheBackupIsRecordedWhenItsTickEnded)
{
    Options.SetAutoBakInterval(60);
    const QString program = Options.ProgramFolder();
    QList<QDateTime> seenDuring;
    Timers->Hooks().AutoBackup = [&](bool, const QString&, int) {
        const std::optional<AutoBackupRecord::TEntry> during = AutoBackupRecord::Read(program);
        seenDuring << (during ? during->Last : QDateTime());
        throw std::runtime_error("disk full");
    };
    At(60);
    EXPECT_THROW(Timers->AutoBackupTick(), std::runtime_error);
    EXPECT_EQ(seenDuring, QList<QDateTime>{Start});
    const std::optional<AutoBackupRecord::TEntry> after = AutoBackupRecord::Read(program);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Last, Start.addSecs(60 * 60));
    Restart(Start.addSecs(90 * 60));
    EXPECT_EQ(BackupTicks(Start.addSecs(90 * 60), 30), QList<int>{30});
}

// A folder set for the backups during a run gets one at the next tick:
// it holds none of them yet.
TEST_F(MainTimersTest, ANewBackupFolderGetsABackupAtTheNextTick)
{
    Options.SetAutoBakInterval(60);
    At(60);
    EXPECT_EQ(Timers->AutoBackupTick(), TBackupDecision::Done);
    At(61);
    EXPECT_EQ(Timers->AutoBackupTick(), TBackupDecision::NotDue);
    Options.SetAutoBakDirectory(Options.AutoBakDirectory() + QStringLiteral("/"));
    At(62);
    EXPECT_EQ(Timers->AutoBackupTick(), TBackupDecision::NotDue) << "the same folder";
    Options.SetAutoBakDirectory(Dir.filePath(QStringLiteral("Elsewhere")));
    At(63);
    EXPECT_EQ(Timers->AutoBackupTick(), TBackupDecision::Done);
    At(64);
    EXPECT_EQ(Timers->AutoBackupTick(), TBackupDecision::NotDue);
}

// ---------------------------------------------------------------- synchronisation

TEST_F(MainTimersTest, CloudSyncRules)
{
    struct Case {
        const char* Name;
        int Minutes; // since the last synchronisation
        int Seconds;
        quint32 IdleMs;
        bool LocalChange;
        bool ServerUp;
        bool Modal;
        TSyncDecision Decision;
        QStringList Calls;
        bool Unsaved = false;
    } const cases[] = {
        {"no local change", 90, 0, 120000, false, true, false, TSyncDecision::NoLocalChange, {}},
        {"recent, user at work", 10, 0, 0, true, true, false, TSyncDecision::RecentAndActive, {}},
        {"recent, idle just under a minute", 10, 0, 59999, true, true, false, TSyncDecision::RecentAndActive, {}},
        {"recent, idle a minute", 10, 0, 60000, true, true, false, TSyncDecision::Started, {"probe", "sync"}},
        {"59 whole minutes, at work", 59, 59, 0, true, true, false, TSyncDecision::RecentAndActive, {}},
        {"60 minutes, at work", 60, 0, 0, true, true, false, TSyncDecision::Started, {"probe", "sync"}},
        {"no server", 90, 0, 0, true, false, false, TSyncDecision::NoServer, {"probe"}},
        {"modal window open", 90, 0, 120000, true, true, true, TSyncDecision::Busy, {}},
        {"a document unsaved", 90, 0, 120000, true, true, false, TSyncDecision::UnsavedDocument, {}, true},
    };
    for (const Case& c : cases) {
        Clock.Set(Start);
        Timers->Start();
        At(c.Minutes, c.Seconds);
        Idle.Set(c.IdleMs);
        LocalChange = c.LocalChange;
        ServerUp = c.ServerUp;
        ModalOpen = c.Modal;
        UnsavedDocument = c.Unsaved;
        EXPECT_EQ(Timers->CloudSyncTick(), c.Decision) << c.Name;
        EXPECT_EQ(TakeCalls(), c.Calls) << c.Name;
        EXPECT_EQ(Timers->LastSyncDT(), c.Decision == TSyncDecision::Started ? Clock.Now() : Start) << c.Name;
    }
}

TEST_F(MainTimersTest, ServerChangesSynchroniseWithoutLocalChangeAndWithoutProbe)
{
    LocalChange = false;
    ServerUp = false;
    At(10);
    Idle.Set(0);
    EXPECT_EQ(Timers->CloudDataChanged(), TSyncDecision::RecentAndActive);
    Idle.Set(60000);
    EXPECT_EQ(Timers->CloudDataChanged(), TSyncDecision::Started);
    EXPECT_EQ(TakeCalls(), QStringList{"sync"});
    ModalOpen = true;
    At(200);
    EXPECT_EQ(Timers->CloudDataChanged(), TSyncDecision::Busy);
    ModalOpen = false;
    UnsavedDocument = true;
    EXPECT_EQ(Timers->CloudDataChanged(), TSyncDecision::UnsavedDocument);
    EXPECT_EQ(TakeCalls(), QStringList());
}

TEST_F(MainTimersTest, NoSynchronisationStartsInsideAnother)
{
    At(90);
    QList<TSyncDecision> nested;
    DuringSync = [&] {
        // The silent synchronisation pumps messages: the timer, the poll
        // and the backup timer come back in.
        nested << Timers->CloudSyncTick() << Timers->CloudDataChanged() << Timers->AutoCloudSync(false);
        Options.SetAutoBakInterval(0);
        EXPECT_EQ(Timers->AutoBackupTick(), TBackupDecision::Busy);
    };
    EXPECT_EQ(Timers->CloudSyncTick(), TSyncDecision::Started);
    EXPECT_EQ(nested, (QList<TSyncDecision>{TSyncDecision::Busy, TSyncDecision::Busy, TSyncDecision::Busy}));
    EXPECT_EQ(TakeCalls(), (QStringList{"probe", "sync"}));
    DuringSync = {};
    // The backup that found the program busy runs at its next tick.
    EXPECT_EQ(Timers->AutoBackupTick(), TBackupDecision::Done);
    // A synchronisation does not start while a backup runs either.
    TBusyGuard backup(TBusyKind::Backup);
    At(300);
    EXPECT_EQ(Timers->CloudSyncTick(), TSyncDecision::Busy);
}

TEST(MainTimers, CloudSyncIntervalIsAtLeastOneMinute)
{
    EXPECT_EQ(TMainTimers::CloudSyncIntervalMs(5), 300000);
    EXPECT_EQ(TMainTimers::CloudSyncIntervalMs(1), 60000);
    EXPECT_EQ(TMainTimers::CloudSyncIntervalMs(0), 60000);
    EXPECT_EQ(TMainTimers::CloudSyncIntervalMs(-7), 60000);
    EXPECT_GT(TMainTimers::CloudSyncIntervalMs(std::numeric_limits<int>::max()), 0);
}

// ---------------------------------------------------------------- once-only timers

TEST_F(MainTimersTest, UpdateAndFirstShowRunOnce)
{
    EXPECT_TRUE(Timers->AutoUpdateTick());
    EXPECT_FALSE(Timers->AutoUpdateTick());
    EXPECT_TRUE(Timers->FirstShowTick());
    EXPECT_FALSE(Timers->FirstShowTick());
    EXPECT_EQ(TakeCalls(), (QStringList{"update", "first show"}));

    Options.SetShowSuccKnowledgeWithStart(false);
    TMainTimers off(Options, Timers->Hooks(), Clock, Idle);
    EXPECT_FALSE(off.FirstShowTick());
    EXPECT_TRUE(TakeCalls().isEmpty());
}

} // namespace
