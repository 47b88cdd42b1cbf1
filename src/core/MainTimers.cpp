/*
 * Decides at each timer tick whether backup, synchronisation, update or new-day work is due, and
 * runs it through the hooks. Start must come first: it sets the day, the last synchronisation and
 * the last backup that later ticks measure against. A busy program makes a tick return before its
 * work is marked as done, so a later tick tries again. CloudSyncTick and CloudDataChanged differ
 * in their entry tests and both end in AutoCloudSync.
 */
#include "core/MainTimers.h"

#include "core/GeneralOptions.h"
#include "core/recovery/AutoBackupRecord.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "platform/Clock.h"
#include "platform/IdleTime.h"

#include <algorithm>
#include <optional>

namespace {

// A synchronisation within this many minutes of the last one waits until
// the user has been idle for IdleBeforeSyncMs.
constexpr qint64 SyncQuietMinutes = 60;
constexpr quint32 IdleBeforeSyncMs = 60000;

// Whole minutes from one time to another (negative when the clock went back).
qint64 WholeMinutesBetween(const QDateTime& AFrom, const QDateTime& ATo)
{
    // Rounds down on both sides of zero: 59 seconds give 0, -1 gives -1 and -61 gives -2. After a
    // clock set back, the last synchronisation therefore counts as recent.
    const qint64 seconds = AFrom.secsTo(ATo);
    return seconds >= 0 ? seconds / 60 : -((-seconds + 59) / 60);
}

} // namespace

int TMainTimers::CloudSyncMinutes(int AMinutes)
{
    return std::max(AMinutes, 1);
}

int TMainTimers::CloudSyncIntervalMs(int AMinutes)
{
    // Far beyond any sensible interval the timer's int would overflow.
    return std::min(CloudSyncMinutes(AMinutes), 24 * 60 * 7) * 60000;
}

TMainTimers::TMainTimers(TGeneralOptions& AOptions, TMainTimerHooks AHooks, Platform::IClock& AClock,
                         Platform::IIdleTime& AIdleTime)
    : FOptions(AOptions), FHooks(std::move(AHooks)), FClock(AClock), FIdleTime(AIdleTime)
{
}

QDateTime TMainTimers::Now() const
{
    return FClock.Now();
}

void TMainTimers::Start(const QDate& ADataDay)
{
    const QDateTime now = Now();
    // An earlier data day is kept so that the first NewDayTick sees a change; a day ahead of the
    // clock is replaced by today.
    FTodayDT = ADataDay.isValid() && ADataDay < now.date() ? ADataDay : now.date();
    FLastSyncDT = now;
    if (const std::optional<AutoBackupRecord::TEntry> last = AutoBackupRecord::Read(FOptions.ProgramFolder())) {
        // A record ahead of the clock becomes an invalid time, which AutoBackupTick treats as due.
        FLastAutoBackupDT = last->Last <= now ? last->Last : QDateTime();
        FLastAutoBackupFolder = last->Folder;
    } else {
        FLastAutoBackupDT = now;
        FLastAutoBackupFolder = FOptions.AutoBakDirectory();
        RecordAutoBackup();
    }
}

void TMainTimers::RecordAutoBackup() const
{
    AutoBackupRecord::Write(FOptions.ProgramFolder(), {FLastAutoBackupDT, FLastAutoBackupFolder});
}

bool TMainTimers::NewDayTick()
{
    const QDate today = Now().date();
    if (today == FTodayDT)
        return false;
    if (TBusyGuard::OperationRunning())
        return false;
    // Set after the busy test, so a postponed tick is repeated, and before the hooks, so one that
    // throws is not run again every second.
    FTodayDT = today;
    if (FHooks.GenerateRecurring) {
        FHooks.GenerateRecurring(true);
        FHooks.GenerateRecurring(false);
    }
    if (FHooks.RunRemindEngine)
        FHooks.RunRemindEngine();
    if (FHooks.MoveDayViews)
        FHooks.MoveDayViews();
    if (FHooks.RefreshDatePanel)
        FHooks.RefreshDatePanel();
    return true;
}

TBackupDecision TMainTimers::AutoBackupTick()
{
    const QDateTime now = Now();
    if (FLastAutoBackupDT.isValid() && now < FLastAutoBackupDT)
        FLastAutoBackupDT = now;
    // Counted from the start of the last backup, to the nearest minute: the
    // minute timer's ticks fall a little either side of the whole minute.
    const bool due = !FLastAutoBackupDT.isValid() ||
                     !AutoBackupRecord::SameFolder(FLastAutoBackupFolder, FOptions.AutoBakDirectory()) ||
                     (FLastAutoBackupDT.secsTo(now) + 30) / 60 >= FOptions.AutoBakInterval();
    // With an interval of 30, a backup started at 14:00:00 is due again from 14:29:30: (1770 + 30)
    // / 60 is 30.
    if (!due)
        return TBackupDecision::NotDue;
    TBusyGuard guard(TBusyKind::AutoBackup);
    if (!guard)
        return TBackupDecision::Busy;
    // Moved only once the token is held, so a Busy answer leaves the backup due.
    FLastAutoBackupDT = now;
    FLastAutoBackupFolder = FOptions.AutoBakDirectory();
    // Recorded once the backups ended, also when one raised: a run killed
    // meanwhile leaves the record of the backup before, and the next start
    // makes this one.
    struct TRecordAtEnd {
        // The object is declared after guard and so destroyed before it: the record is written
        // while the token is still held.
        const TMainTimers* Timers;
        ~TRecordAtEnd() { Timers->RecordAutoBackup(); }
    } recordAtEnd{this};
    if (FHooks.AutoBackup) {
        const int count = FOptions.AutoBakFileCount();
        FHooks.AutoBackup(true, LoadResString(LanguageCtr_DataMgr::sdxCloudAccount), count);
        FHooks.AutoBackup(false, LoadResString(LanguageCtr_DataMgr::sdxLocalAccount), count);
    }
    return TBackupDecision::Done;
}

bool TMainTimers::AutoUpdateTick()
{
    if (FAutoUpdateDone)
        return false;
    // Marked before the hook, so an update that throws is not tried again.
    FAutoUpdateDone = true;
    if (FHooks.RunAutoUpdate)
        FHooks.RunAutoUpdate();
    return true;
}

TSyncDecision TMainTimers::CloudSyncTick()
{
    if (!FHooks.ClientDataChanged || !FHooks.ClientDataChanged())
        return TSyncDecision::NoLocalChange;
    if (TBusyGuard::ModalOpen())
        return TSyncDecision::Busy;
    return AutoCloudSync(true);
}

TSyncDecision TMainTimers::CloudDataChanged()
{
    if (TBusyGuard::ModalOpen())
        return TSyncDecision::Busy;
    return AutoCloudSync(false);
}

TSyncDecision TMainTimers::AutoCloudSync(bool AProbe)
{
    if (TBusyGuard::ProgramBusy())
        return TSyncDecision::Busy;
    const QDateTime now = Now();
    // Idle time matters only within the quiet hour: 59 min 59 s count as 59 minutes and need 60000
    // ms of idleness, 60 minutes need none.
    if (WholeMinutesBetween(FLastSyncDT, now) < SyncQuietMinutes && FIdleTime.IdleMilliseconds() < IdleBeforeSyncMs)
        return TSyncDecision::RecentAndActive;
    if (FHooks.UnsavedDocuments && FHooks.UnsavedDocuments())
        return TSyncDecision::UnsavedDocument;
    // Comes after the local tests, so the server is not contacted when one of them already says
    // no.
    if (AProbe && !(FHooks.ProbeServer && FHooks.ProbeServer()))
        return TSyncDecision::NoServer;
    {
        TBusyGuard guard(TBusyKind::Sync);
        if (!guard)
            return TSyncDecision::Busy;
        if (FHooks.StartSilentSync)
            FHooks.StartSilentSync();
    }
    // Read again after the run, so the quiet hour counts from its end; a hook that throws leaves
    // the old time.
    FLastSyncDT = Now();
    return TSyncDecision::Started;
}

bool TMainTimers::FirstShowTick()
{
    if (FFirstShowDone)
        return false;
    // The one chance is used up even when the option is off.
    FFirstShowDone = true;
    if (!FOptions.ShowSuccKnowledgeWithStart())
        return false;
    if (FHooks.ShowFirstShowWindow)
        FHooks.ShowFirstShowWindow();
    return true;
}
