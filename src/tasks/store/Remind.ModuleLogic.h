#pragma once
// TRemindModuleLogic: what the reminder module (TDMRemind, tasks/ui/) does
// on each tick and each click, without a window, so that it is tested
// headless. The module binds it to its timers, pop-ups and sound player
// through IRemindView.
//
// Ticks. Three timers call RemindTimer, PreRemindMinuteTimer and
// ContactBirthdayRemindTimer every 30 seconds; each acts at most once per
// value of the clock's minute of the hour (the first call always acts) and
// marks the minute before it asks anything, so a report that fails is not
// asked again in the same minute.
// - RemindTimer: the break check, then one pop-up per due stand-alone
//   reminder and per due task reminder (the engine's order), each followed
//   by its sound, then the snoozed reminders whose time has come.
// - PreRemindMinuteTimer: the due pre-start reminder (at most one per
//   minute); ContactBirthdayRemindTimer: the day's birthdays. No sound.
//   PreRemindListChanged (a task change read the pre-start list again)
//   asks for the due pre-start reminder at once, outside the minute rule:
//   a task saved inside its lead time is reminded of with the minutes left
//   although the minute's tick has passed.
//   Every tick of PreRemindMinuteTimer (before the once-per-minute rule)
//   also brings the titles of the open pre-start pop-ups up to the time:
//   the minutes left, and from the task's start on "任务已经开始".
//
// Pop-ups. Each reminder pop-up gets an item number; the view answers
// with it:
// - Click (the window, its title or its close mark): the sound stops and
//   the item is done;
// - Snooze (stand-alone and task reminders only): the sound stops and the
//   item comes back with its sound at the first tick SnoozeMinutes clock
//   minutes later. A record has at most one snoozed item (a later snooze
//   replaces it), and a snoozed item is dropped when the engine hands out
//   the same record meanwhile or a snoozed stand-alone reminder was
//   deleted;
// - PopUpClosed: the window went by itself; nothing else changes;
// - URLClick: the record's open editor comes to the front, else its editor
//   opens through the hooks (nothing when the record is gone); until the
//   editors exist the hooks are empty and the click is logged.
//
// Sounds go through TRemindSound (only local regular files; the default
// sound in place of one that cannot be played).
//
// Main thread only.
#include "tasks/store/DataMgr.RemindEngine.h"
#include "tasks/store/FormMgr.RemindEdit.h"
#include "tasks/store/Remind.Health.h"
#include "tasks/store/Remind.Sound.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TGeneralOptions;

namespace Platform {
class IClock;
class IIdleTime;
} // namespace Platform

// What a pop-up shows, carried as its AType.
enum TRemindPopKind : int {
    rpkPreview = -1,   // a sample from the reminder editor
    rpkRemind = 0,     // a stand-alone reminder (key RemindID)
    rpkTaskRemind = 1, // a task's reminder (key TaskID)
    rpkPreRemind = 11, // a task's pre-start reminder (key TaskID)
    rpkBirthday = 21,  // a contact's birthday (key ContactID)
};

struct TRemindPopItem {
    int Kind = rpkRemind;
    bool CloudAccount = false;
    QString Key;
    QString Title;
    QString Text;
    QString MusicFile; // as the record holds it
    // A pre-start reminder: the task's start, which its title counts down to.
    QDateTime Start;
};

// A due-item report with sound files (the reminder engine's).
using TRemindReport = std::function<void(TBooleanDynArray& ADynAccount, QStringList& AKeys, QStringList& ASubjects,
                                         QStringList& ARemarks, QStringList& AMusicFiles)>;
// A due-item report without sound (birthdays).
using TSilentRemindReport =
    std::function<void(TBooleanDynArray& ADynAccount, QStringList& AKeys, QStringList& ASubjects, QStringList& ARemarks)>;
// The due pre-start reminders, with the starts of their tasks.
using TPreRemindReport = std::function<void(TBooleanDynArray& ADynAccount, QStringList& AKeys, QStringList& ASubjects,
                                            QStringList& ARemarks, QList<QDateTime>& AStarts)>;

// What other subsystems add to the reminder module; main() fills it. Each
// may be left empty.
struct TRemindModuleHooks {
    // The day's contact birthdays (the contact store).
    TSilentRemindReport GetShowBirthdayRemind;
    // Opens the reminder editor on the buffer (the window owns it).
    std::function<void(std::unique_ptr<TFormMgrRemindEdit> ARemindEdit)> ShowRemindEdit;
    // Opens the editor of the task by its kind; opens nothing when the task
    // is gone.
    std::function<void(bool ACloudAccount, const QString& ATaskID)> ShowTaskEdit;
    // Opens the contact's editor; nothing when the contact is gone.
    std::function<void(bool ACloudAccount, const QString& AContactID)> ShowContactEdit;
};
TRemindModuleHooks& RemindModuleHooks();

// Where the due items come from.
struct TRemindSources {
    TRemindReport GetShowRemind;
    TRemindReport GetShowTaskRemind;
    TPreRemindReport GetShowPreRemindMinute;
    TSilentRemindReport GetShowBirthdayRemind;
    // A new buffer of the stand-alone reminder; false when it is gone.
    std::function<bool(bool ACloudAccount, const QString& ARemindID, std::unique_ptr<TFormMgrRemindEdit>& ARemindEdit)>
        GetRemindEdit;
    // Whether the stand-alone reminder still exists.
    std::function<bool(bool ACloudAccount, const QString& ARemindID)> RemindExists;

    // The reminder engine and the pre-start list of the program's data
    // centre, looked up at each call (nothing is due while there is none),
    // and the birthdays of the hooks.
    static TRemindSources FromDataCentre(TRemindModuleHooks& AHooks);
};

// What the logic asks of the screen and the speaker.
class IRemindView {
public:
    virtual ~IRemindView() = default;
    // Opens one reminder pop-up; the item number comes back with its
    // clicks. AClickHide: it stays until clicked, else it slides out after
    // 30 seconds. ACanSnooze: it offers to remind again later.
    virtual void ShowRemindPopUp(int AItemId, const TRemindPopItem& AItem, bool AClickHide, bool ACanSnooze) = 0;
    // Gives the open pop-up of the item a new title (nothing when it is gone).
    virtual void SetRemindPopUpTitle(int AItemId, const QString& ATitle) = 0;
    // Opens the break pop-up (slides out after 30 seconds).
    virtual void ShowHealthPopUp(const QString& ATitle, const QString& AText) = 0;
    // Plays a local file that TRemindSound chose, closing what played.
    virtual void PlayMusic(const QString& AFileName) = 0;
    virtual void StopMusic() = 0;
    // The system's beep, when not even the default sound can be played.
    virtual void Beep() = 0;
    // Brings the open editor of the record to the front; false when none.
    virtual bool ExistsShow(const QString& AKey) = 0;
};

struct TRemindModuleDeps {
    // Unset reports have nothing due.
    TRemindSources Sources;
    // Null: RemindModuleHooks().
    TRemindModuleHooks* Hooks = nullptr;
    // Null: Platform::Clock(), Platform::IdleTime().
    Platform::IClock* Clock = nullptr;
    Platform::IIdleTime* IdleTime = nullptr;
    // Null: GeneralOptions() while installed, else the defaults.
    TGeneralOptions* Options = nullptr;
    // Empty: TRemindSound::ShippedDefaultFile().
    QString DefaultSoundFile;
    // The folder of relative sound names; empty: the program folder.
    QString SoundFolder;
    // Null: the program's log.
    std::function<void(const QString&)> Log;
};

class TRemindModuleLogic {
public:
    enum class TItemState { Done, Open, Snoozed };

    explicit TRemindModuleLogic(IRemindView& AView, TRemindModuleDeps ADeps = {});

    // The timers' ticks; true when the tick acted.
    bool RemindTimer();
    bool PreRemindMinuteTimer();
    bool ContactBirthdayRemindTimer();
    void PreRemindListChanged();

    // One minute of the break reminder.
    void CheckHealthRemind();

    // One reminder pop-up (no sound); answers its item number.
    int ShowRemind(bool ACloudAccount, const QString& AKey, const QString& ATitle, const QString& AContent, int AType);
    // A sample pop-up and sound for the reminder editor.
    int PreviewRemind(const QString& ATitle, const QString& AContent, const QString& AMusicFile);
    void ShowHealthRemind(const QString& ATitle, const QString& AContent);
    // Plays the record's sound file, or what stands in for it.
    void PlayMusic(const QString& AFileName);

    // Answers of the pop-ups.
    void Click(int AItemId);
    void Snooze(int AItemId);
    void PopUpClosed(int AItemId);
    void URLClick(int AUserTag, const QString& AKey, int AType);

    TItemState State(int AItemId) const;
    // The snoozed items in the order they come back.
    struct TSnoozed {
        int ItemId = 0;
        TRemindPopItem Item;
        QDateTime Due;
    };
    const std::vector<TSnoozed>& Snoozed() const { return FSnoozed; }
    const THealthRemind& Health() const { return FHealth; }

    static bool CanSnooze(int AKind) { return AKind == rpkRemind || AKind == rpkTaskRemind; }
    static constexpr int SnoozeMinutes = 5;

private:
    QDateTime Now() const;
    bool TakeMinute(int& AMinute) const;
    void ShowReport(const TRemindReport& AReport, int AKind);
    void ShowSilentReport(const TSilentRemindReport& AReport, int AKind);
    void ShowPreRemindReport();
    void RetitlePreReminds();
    int Open(const TRemindPopItem& AItem);
    void ShowDueSnoozed();
    void DropSnoozed(const TRemindPopItem& AItem);
    void Log(const QString& ALine) const;
    TRemindModuleHooks& Hooks() const;

    IRemindView& FView;
    TRemindModuleDeps FDeps;
    TRemindSound FSound;
    THealthRemind FHealth;
    int FRemindMinute = -1;
    int FPreRemindMinute = -1;
    int FBirthdayRemindMinute = -1;
    int FLastItemId = 0;
    QHash<int, TRemindPopItem> FOpen;
    std::vector<TSnoozed> FSnoozed;
};
