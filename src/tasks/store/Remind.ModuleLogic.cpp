/*
 * Turns timer ticks and the answers of pop-ups into calls on the view. A tick fetches parallel
 * lists from a source and opens one pop-up per index; Open numbers the item and files it in FOpen.
 * An answer comes back with that number and takes the item out of FOpen, and Snooze moves it on to
 * FSnoozed, from where a later tick opens it again. Clock, idle time, options, hooks and log come
 * from FDeps, each with a program-wide fallback looked up at the time of use.
 */
#include "tasks/store/Remind.ModuleLogic.h"

#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/TextTools.h"
#include "core/texts/LanguageCtr_Form.h"
#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "tasks/store/DataMgr.PreRemindMinute.h"

#include <algorithm>

namespace {

// The kind belongs to the identity because a task's own reminder and its pre-start reminder share
// the task's key. Title and text are not compared, so a record still matches its snoozed item
// after they were edited.
bool SameRecord(const TRemindPopItem& A, const TRemindPopItem& B)
{
    return A.Kind == B.Kind && A.CloudAccount == B.CloudAccount && SameText(A.Key, B.Key);
}

TDataMgrRemindEngine* Engine()
{
    // Looked up anew at each call and kept nowhere, so the callers test for null each time and
    // then leave their lists empty or answer false.
    TDataMgrCenter* center = DataMgrCenter();
    return center ? center->DataMgr<TDataMgrRemindEngine>(dmRemindEngine) : nullptr;
}

TDataMgrPreRemindMinute* PreRemind()
{
    TDataMgrCenter* center = DataMgrCenter();
    return center ? center->DataMgr<TDataMgrPreRemindMinute>(dmPreRemindMinute) : nullptr;
}

// Reports may hand out lists of different lengths; only the indexes all
// of them hold make an item.
qsizetype CommonSize(const TBooleanDynArray& AAccounts, std::initializer_list<const QStringList*> ALists)
{
    qsizetype n = AAccounts.size();
    for (const QStringList* list : ALists)
        n = std::min(n, list->size());
    return n;
}

} // namespace

TRemindModuleHooks& RemindModuleHooks()
{
    // Built at the first call and shared by the whole program: a hook set through this reference
    // reaches each logic whose FDeps names no hooks of its own.
    static TRemindModuleHooks hooks;
    return hooks;
}

TRemindSources TRemindSources::FromDataCentre(TRemindModuleHooks& AHooks)
{
    TRemindSources sources;
    sources.GetShowRemind = [](TBooleanDynArray& a, QStringList& k, QStringList& s, QStringList& r, QStringList& m) {
        if (TDataMgrRemindEngine* engine = Engine())
            engine->GetShowRemind(a, k, s, r, m);
    };
    sources.GetShowTaskRemind = [](TBooleanDynArray& a, QStringList& k, QStringList& s, QStringList& r,
                                   QStringList& m) {
        if (TDataMgrRemindEngine* engine = Engine())
            engine->GetShowTaskRemind(a, k, s, r, m);
    };
    sources.GetShowPreRemindMinute = [](TBooleanDynArray& a, QStringList& k, QStringList& s, QStringList& r,
                                        QList<QDateTime>& starts) {
        if (TDataMgrPreRemindMinute* preRemind = PreRemind())
            preRemind->GetShowPreRemindMinute(a, k, s, r, &starts);
    };
    // The hooks are captured by reference and read at each call, so a hook filled in later is
    // picked up, and AHooks must outlive the sources.
    sources.GetShowBirthdayRemind = [&AHooks](TBooleanDynArray& a, QStringList& k, QStringList& s, QStringList& r) {
        if (AHooks.GetShowBirthdayRemind)
            AHooks.GetShowBirthdayRemind(a, k, s, r);
    };
    sources.GetRemindEdit = [](bool cloud, const QString& key, std::unique_ptr<TFormMgrRemindEdit>& edit) {
        TDataMgrRemindEngine* engine = Engine();
        return engine && engine->GetRemindEdit(cloud, key, edit);
    };
    sources.RemindExists = [](bool cloud, const QString& key) {
        TDataMgrRemindEngine* engine = Engine();
        return engine && engine->LocateRemind(cloud, key);
    };
    return sources;
}

// FSound is built from FDeps, so FDeps must stay declared before it in the class. The sound's log
// callback holds this, so the object must stay at its address.
TRemindModuleLogic::TRemindModuleLogic(IRemindView& AView, TRemindModuleDeps ADeps)
    : FView(AView),
      FDeps(std::move(ADeps)),
      FSound(FDeps.DefaultSoundFile.isEmpty() ? TRemindSound::ShippedDefaultFile() : FDeps.DefaultSoundFile,
             FDeps.SoundFolder.isEmpty() ? GetAppDir() : FDeps.SoundFolder, [this](const QString& line) { Log(line); })
{
}

// ---------------------------------------------------------------- settings and seams

QDateTime TRemindModuleLogic::Now() const
{
    return (FDeps.Clock ? *FDeps.Clock : Platform::Clock()).Now();
}

namespace {

const TGeneralOptions* OptionsOf(TGeneralOptions* AOptions)
{
    if (AOptions)
        return AOptions;
    // Null makes the callers use their own defaults: break check on, 60 minutes of work, 5 of
    // rest, and pop-ups that stay until clicked.
    return HasGeneralOptions() ? &GeneralOptions() : nullptr;
}

} // namespace

void TRemindModuleLogic::Log(const QString& ALine) const
{
    if (FDeps.Log)
        FDeps.Log(ALine);
    else
        TDataMgrCenter::WriteLog(ALine);
}

TRemindModuleHooks& TRemindModuleLogic::Hooks() const
{
    return FDeps.Hooks ? *FDeps.Hooks : RemindModuleHooks();
}

bool TRemindModuleLogic::TakeMinute(int& AMinute) const
{
    const int minute = Now().time().minute();
    // Tests for a change and not for order: ticks at 10:04:10 and 10:04:40 act once, and a clock
    // set back to 10:03 acts again. Each timer passes its own field, so none uses up the minute of
    // another.
    if (minute == AMinute)
        return false;
    AMinute = minute;
    return true;
}

// ---------------------------------------------------------------- ticks

bool TRemindModuleLogic::RemindTimer()
{
    if (!TakeMinute(FRemindMinute))
        return false;
    CheckHealthRemind();
    ShowReport(FDeps.Sources.GetShowRemind, rpkRemind);
    ShowReport(FDeps.Sources.GetShowTaskRemind, rpkTaskRemind);
    // Comes after the reports, since ShowReport drops the snoozed item of a record it has just
    // shown; the other way round, a record due in both would pop up twice in one tick.
    ShowDueSnoozed();
    return true;
}

bool TRemindModuleLogic::PreRemindMinuteTimer()
{
    RetitlePreReminds();
    if (!TakeMinute(FPreRemindMinute))
        return false;
    ShowPreRemindReport();
    return true;
}

void TRemindModuleLogic::PreRemindListChanged()
{
    // FPreRemindMinute is not marked here, so the ordinary tick of this minute still asks for a
    // reminder of its own.
    ShowPreRemindReport();
}

bool TRemindModuleLogic::ContactBirthdayRemindTimer()
{
    if (!TakeMinute(FBirthdayRemindMinute))
        return false;
    ShowSilentReport(FDeps.Sources.GetShowBirthdayRemind, rpkBirthday);
    return true;
}

void TRemindModuleLogic::ShowReport(const TRemindReport& AReport, int AKind)
{
    if (!AReport)
        return;
    TBooleanDynArray accounts;
    QStringList keys, subjects, remarks, musicFiles;
    AReport(accounts, keys, subjects, remarks, musicFiles);
    const qsizetype n = CommonSize(accounts, {&keys, &subjects, &remarks, &musicFiles});
    for (qsizetype i = 0; i < n; ++i) {
        TRemindPopItem item{AKind, accounts[i], keys[i], subjects[i], remarks[i], musicFiles[i], {}};
        DropSnoozed(item);
        Open(item);
        PlayMusic(item.MusicFile);
    }
}

void TRemindModuleLogic::ShowSilentReport(const TSilentRemindReport& AReport, int AKind)
{
    if (!AReport)
        return;
    TBooleanDynArray accounts;
    QStringList keys, subjects, remarks;
    AReport(accounts, keys, subjects, remarks);
    const qsizetype n = CommonSize(accounts, {&keys, &subjects, &remarks});
    for (qsizetype i = 0; i < n; ++i)
        Open({AKind, accounts[i], keys[i], subjects[i], remarks[i], {}, {}});
}

void TRemindModuleLogic::ShowPreRemindReport()
{
    if (!FDeps.Sources.GetShowPreRemindMinute)
        return;
    TBooleanDynArray accounts;
    QStringList keys, subjects, remarks;
    QList<QDateTime> starts;
    FDeps.Sources.GetShowPreRemindMinute(accounts, keys, subjects, remarks, starts);
    const qsizetype n = CommonSize(accounts, {&keys, &subjects, &remarks});
    // The starts do not count towards the common size: where that list is shorter, value(i) gives
    // an invalid time, the pop-up still opens and RetitlePreReminds leaves its title alone.
    for (qsizetype i = 0; i < n; ++i)
        Open({rpkPreRemind, accounts[i], keys[i], subjects[i], remarks[i], {}, starts.value(i)});
}

void TRemindModuleLogic::RetitlePreReminds()
{
    // A pop-up that stays until clicked would otherwise still count down
    // to a start that has passed.
    const QDateTime now = Now();
    // The numbers are copied out because a QHash has no order of its own; Open hands them out
    // rising, so sorting them sorts by age.
    QList<int> ids = FOpen.keys();
    std::sort(ids.begin(), ids.end()); // oldest first
    for (const int id : ids) {
        TRemindPopItem& item = FOpen[id];
        if (item.Kind != rpkPreRemind || !item.Start.isValid())
            continue;
        const QString title = TPreRemindPlanner::TitleText(now, item.Start);
        if (title == item.Title)
            continue;
        // The stored title changes along with the one on screen, so the next tick compares with
        // what the view was last given and calls it only for a new text.
        item.Title = title;
        FView.SetRemindPopUpTitle(id, title);
    }
}

void TRemindModuleLogic::ShowDueSnoozed()
{
    const QDateTime now = Now();
    // The due items leave FSnoozed before the first one is opened. Open calls the view, and a
    // Snooze answered during that call changes FSnoozed, which would invalidate an iterator still
    // walking it.
    std::vector<TSnoozed> due;
    for (auto it = FSnoozed.begin(); it != FSnoozed.end();) {
        if (it->Due <= now) {
            due.push_back(std::move(*it));
            it = FSnoozed.erase(it);
        } else {
            ++it;
        }
    }
    for (const TSnoozed& snoozed : due) {
        const TRemindPopItem& item = snoozed.Item;
        // An item skipped here is gone for good, as it has already left FSnoozed. With no
        // RemindExists source nothing is asked and the item opens.
        if (item.Kind == rpkRemind && FDeps.Sources.RemindExists &&
            !FDeps.Sources.RemindExists(item.CloudAccount, item.Key))
            continue;
        // The returning item gets a new number; the number it was snoozed under reads Done in
        // State from now on.
        Open(item);
        PlayMusic(item.MusicFile);
    }
}

void TRemindModuleLogic::DropSnoozed(const TRemindPopItem& AItem)
{
    std::erase_if(FSnoozed, [&AItem](const TSnoozed& s) { return SameRecord(s.Item, AItem); });
}

// ---------------------------------------------------------------- break reminder

void TRemindModuleLogic::CheckHealthRemind()
{
    const TGeneralOptions* options = OptionsOf(FDeps.Options);
    // While the option is off the minute is not counted at all: both counts stand still and go on
    // from there once it is on again.
    if (options && !options->HealthRemind())
        return;
    const int workTime = options ? options->WorkTime() : 60;
    const int restTime = options ? options->RestTime() : 5;
    const quint32 idle = (FDeps.IdleTime ? *FDeps.IdleTime : Platform::IdleTime()).IdleMilliseconds();
    if (const std::optional<QString> text = FHealth.Minute(workTime, restTime, idle))
        ShowHealthRemind(LoadResString(LanguageCtr_Form::sdxFormHearthCaption), *text);
}

// ---------------------------------------------------------------- pop-ups

int TRemindModuleLogic::Open(const TRemindPopItem& AItem)
{
    const int id = ++FLastItemId;
    // Filed before the view is called, so that an answer given during the call already finds the
    // item.
    FOpen.insert(id, AItem);
    const TGeneralOptions* options = OptionsOf(FDeps.Options);
    FView.ShowRemindPopUp(id, AItem, options ? options->RemindClickHide() : true, CanSnooze(AItem.Kind));
    return id;
}

int TRemindModuleLogic::ShowRemind(bool ACloudAccount, const QString& AKey, const QString& ATitle,
                                   const QString& AContent, int AType)
{
    // The item carries no start, so its title stays as given even for the pre-start kind.
    return Open({AType, ACloudAccount, AKey, ATitle, AContent, {}, {}});
}

int TRemindModuleLogic::PreviewRemind(const QString& ATitle, const QString& AContent, const QString& AMusicFile)
{
    // The preview kind has an empty key: CanSnooze refuses it and URLClick opens nothing for it.
    const int id = Open({rpkPreview, false, {}, ATitle, AContent, AMusicFile, {}});
    PlayMusic(AMusicFile);
    return id;
}

void TRemindModuleLogic::ShowHealthRemind(const QString& ATitle, const QString& AContent)
{
    // The break pop-up gets no item number and no place in FOpen, so Click, Snooze and State know
    // nothing of it.
    FView.ShowHealthPopUp(ATitle, AContent);
}

void TRemindModuleLogic::PlayMusic(const QString& AFileName)
{
    const TRemindSound::TChoice choice = FSound.Choose(AFileName);
    switch (choice.Kind) {
    // Leaves a sound that is already playing alone; Click and Snooze are what stop it.
    case TRemindSound::TKind::Silent:
        break;
    case TRemindSound::TKind::File:
        FView.PlayMusic(choice.FileName);
        break;
    case TRemindSound::TKind::Beep:
        FView.Beep();
        break;
    }
}

void TRemindModuleLogic::Click(int AItemId)
{
    // Removing an unknown number does nothing, so a repeated click is harmless, though the sound
    // is stopped each time.
    FOpen.remove(AItemId);
    FView.StopMusic();
}

void TRemindModuleLogic::Snooze(int AItemId)
{
    // An unknown number, such as a second snooze of the same pop-up, ends here without touching
    // the sound or the item already waiting.
    const auto it = FOpen.constFind(AItemId);
    if (it == FOpen.constEnd())
        return;
    // A copy, because the erase below destroys the entry the iterator points at.
    const TRemindPopItem item = *it;
    FOpen.erase(it);
    FView.StopMusic();
    // By now the item is out of FOpen and the sound has stopped, so for a kind that cannot be
    // snoozed this amounts to a click.
    if (!CanSnooze(item.Kind))
        return;
    DropSnoozed(item);
    // Due at the start of the minute, so that the tick of that minute,
    // whenever in the minute it comes, shows it.
    const QDateTime now = Now();
    // Snoozed at 10:02:40, the seconds are cut to 10:02:00 and 300 seconds added: due at 10:07:00,
    // so a tick at 10:07:05 shows it instead of one in 10:08.
    const QDateTime due = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()), now.timeSpec())
                              .addSecs(qint64(SnoozeMinutes) * 60);
    FSnoozed.push_back({AItemId, item, due});
}

void TRemindModuleLogic::PopUpClosed(int AItemId)
{
    // Without this, RetitlePreReminds would go on sending titles for a window that has gone.
    FOpen.remove(AItemId);
}

TRemindModuleLogic::TItemState TRemindModuleLogic::State(int AItemId) const
{
    if (FOpen.contains(AItemId))
        return TItemState::Open;
    for (const TSnoozed& s : FSnoozed)
        if (s.ItemId == AItemId)
            return TItemState::Snoozed;
    // Nothing is kept of finished items, so a number that was never handed out reads Done as well.
    return TItemState::Done;
}

void TRemindModuleLogic::URLClick(int AUserTag, const QString& AKey, int AType)
{
    const bool cloud = AUserTag != 0;
    TRemindModuleHooks& hooks = Hooks();
    switch (AType) {
    case rpkRemind: {
        // Asked before a buffer is fetched, so that a record already being edited does not get a
        // second editor with a buffer of its own.
        if (FView.ExistsShow(AKey))
            return;
        if (!hooks.ShowRemindEdit) {
            Log(QStringLiteral("The reminder editor is not available yet"));
            return;
        }
        std::unique_ptr<TFormMgrRemindEdit> edit;
        // The buffer is tested besides the answer, so the hook is not handed a null one; the move
        // passes ownership on.
        if (FDeps.Sources.GetRemindEdit && FDeps.Sources.GetRemindEdit(cloud, AKey, edit) && edit)
            hooks.ShowRemindEdit(std::move(edit));
        return;
    }
    case rpkTaskRemind:
    case rpkPreRemind:
        if (FView.ExistsShow(AKey))
            return;
        if (hooks.ShowTaskEdit)
            hooks.ShowTaskEdit(cloud, AKey);
        else
            Log(QStringLiteral("The task editor is not available yet"));
        return;
    case rpkBirthday:
        if (FView.ExistsShow(AKey))
            return;
        if (hooks.ShowContactEdit)
            hooks.ShowContactEdit(cloud, AKey);
        else
            Log(QStringLiteral("The contact editor is not available yet"));
        return;
    // Previews and unlisted kinds have no record to open.
    default:
        return;
    }
}
