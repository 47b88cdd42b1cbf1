#pragma once
// TMainTimers: what the main window's five timers decide, without the
// timers and without widgets. The window calls one tick operation per timer
// tick (and CloudDataChanged when the status poll reports changes on the
// server); the actions themselves are hooks that the window and the
// subsystems fill. Time comes from a clock seam and the user's idle time
// from an idle-time seam, so every rule is tested without waiting.
//
// - New day (every second): acts once per change of the date (recurring
//   items, reminder plan, day views, date text in that order), also when
//   the clock was put back. While a backup, restore, import or
//   synchronisation runs it waits for the next tick, since those close or
//   rewrite the databases the generation writes to.
// - Automatic backup (every minute): due when AutoBakInterval minutes, to
//   the nearest minute, passed since the last one started, so that neither
//   the backup's own time nor a tick a little before the whole minute puts
//   it off to the next tick. The interval counts across runs: the start of
//   the last backup is recorded in the program folder once its tick ended,
//   made or failed (AutoBackupRecord.h), and Start takes it up, so that a
//   start an interval after the last backup makes one at its first tick
//   and sessions shorter than the interval are backed up all the same. A
//   start that finds no record (the first one) counts from itself and
//   records that. Due at once when the folder set is not the one the last
//   backup went to (the folder set holds none of them), and at the first
//   tick after a start whose record lies ahead of the clock (the clock was
//   set back since: how long ago that backup was is unknown). Backs up the
//   cloud account, then the local one, holding the busy token; a busy
//   program postpones it to the next tick. When the clock is put back
//   behind the last backup during a run the interval starts again from
//   now.
// - Automatic update (after a minute, once).
// - Cloud sync (every CloudSyncInterval minutes, at least 1): only when
//   local data changed since the last synchronisation; AutoCloudSync then
//   applies the rules below, with a connection probe first.
// - First show (after a second, once): the start-up maxim window when
//   ShowSuccKnowledgeWithStart is on.
// - AutoCloudSync: nothing while the program is busy (a modal window, or
//   an operation holding the busy token; so a synchronisation never starts
//   inside another); nothing when fewer than 60 whole minutes passed since
//   the last synchronisation while the user gave input within the last
//   60 seconds; nothing while a workspace holds an unsaved document (a
//   later tick runs it once the user saved or dropped it: nobody is asked
//   and nothing the user did not save is written); with a probe, nothing
//   (silently) when the server does not accept a connection; otherwise a
//   silent synchronisation under the busy token, after which the time of
//   the last synchronisation is now.
//
// Hooks that are not set do nothing (a missing ClientDataChanged answers
// false, a missing ProbeServer "no server"). Exceptions of hooks propagate
// to the caller after the busy token is released.
//
// Main thread only.
#include "core/BusyGuard.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

class TGeneralOptions;

namespace Platform {
class IClock;
class IIdleTime;
} // namespace Platform

struct TMainTimerHooks {
    // Generates the due recurring inbox items of one account (true: cloud).
    std::function<void(bool ACloudAccount)> GenerateRecurring;
    std::function<void()> RunRemindEngine;
    // Moves the today and tomorrow views to the new date.
    std::function<void()> MoveDayViews;
    // Rewrites the date text of the status bar.
    std::function<void()> RefreshDatePanel;
    // Backs one account up into the automatic-backup folder under its
    // account name, keeping AFileCount files.
    std::function<void(bool ACloudAccount, const QString& AAccountName, int AFileCount)> AutoBackup;
    // Installs a waiting updater and starts it hidden.
    std::function<void()> RunAutoUpdate;
    // Local data changed since the last synchronisation.
    std::function<bool()> ClientDataChanged;
    // True when the cloud server accepts a connection.
    std::function<bool()> ProbeServer;
    // Runs a synchronisation without error boxes.
    std::function<void()> StartSilentSync;
    // A workspace holds a document with unsaved changes.
    std::function<bool()> UnsavedDocuments;
    std::function<void()> ShowFirstShowWindow;
};

enum class TBackupDecision {
    NotDue,
    Busy, // due, postponed to the next tick
    Done,
};

enum class TSyncDecision {
    NoLocalChange,
    Busy,
    RecentAndActive, // fewer than 60 minutes since the last one and the user is at work
    UnsavedDocument, // a workspace holds a document with unsaved changes
    NoServer,
    Started,
};

class TMainTimers {
public:
    // Interval of the timers that do not depend on an option, in milliseconds.
    static constexpr int NewDayInterval = 1000;
    static constexpr int AutoBackupInterval = 60000;
    static constexpr int AutoUpdateInterval = 60000;
    static constexpr int FormShowInterval = 1000;
    // Of the cloud-sync timer and the status poll: minutes, values below 1
    // counting as 1.
    static int CloudSyncIntervalMs(int AMinutes);
    static int CloudSyncMinutes(int AMinutes);

    // The options stay the caller's, and so do the seams; both must outlive
    // this object.
    TMainTimers(TGeneralOptions& AOptions, TMainTimerHooks AHooks, Platform::IClock& AClock,
                Platform::IIdleTime& AIdleTime);

    TMainTimerHooks& Hooks() { return FHooks; }

    // The last synchronisation is now; the last automatic backup is the
    // one recorded (see above). ADataDay is the day the data was loaded for
    // (read before the loading window ran); when midnight passed since, the
    // first new-day tick does the new-day work. Without one, today.
    void Start(const QDate& ADataDay = {});

    // True when the date changed and the new-day work ran.
    bool NewDayTick();
    TBackupDecision AutoBackupTick();
    // True the first time (the update step ran); false afterwards.
    bool AutoUpdateTick();
    TSyncDecision CloudSyncTick();
    // The status poll reported changes on the server: the rules of
    // AutoCloudSync without the probe, whether or not local data changed.
    TSyncDecision CloudDataChanged();
    TSyncDecision AutoCloudSync(bool AProbe);
    // True the first time when the window was shown.
    bool FirstShowTick();

    // The time of the clock the timers were given.
    QDateTime Now() const;
    QDate TodayDT() const { return FTodayDT; }
    // Where the backup interval counts from; invalid while a backup is due
    // at the next tick.
    QDateTime LastAutoBackupDT() const { return FLastAutoBackupDT; }
    QDateTime LastSyncDT() const { return FLastSyncDT; }
    bool AutoUpdateDone() const { return FAutoUpdateDone; }
    bool FirstShowDone() const { return FFirstShowDone; }

private:
    // Keeps where the backup interval counts from for the next runs.
    void RecordAutoBackup() const;

    TGeneralOptions& FOptions;
    TMainTimerHooks FHooks;
    Platform::IClock& FClock;
    Platform::IIdleTime& FIdleTime;
    QDate FTodayDT;
    QDateTime FLastAutoBackupDT;
    // The folder the last automatic backup went to, as the option named it.
    QString FLastAutoBackupFolder;
    QDateTime FLastSyncDT;
    bool FAutoUpdateDone = false;
    bool FFirstShowDone = false;
};
