/*
 * Plans today's reminders into a queue and hands out the ones that are due. ExecuteRemind reloads
 * the table, has TRemindRuleFunc plan each row that falls on today, and rebuilds FWaitRemind from
 * the carried-over runs and the new ones. HandOut then walks that queue, reports what is due,
 * notes the shown times in FShown and lets Advance move or end each run. The Sync methods bring
 * announced changes in through Replan and RemoveRuns, but touch the queue only once ExecuteRemind
 * has set FOpened. Several helpers work on the table's current row, so locating a row and using it
 * must stay together.
 */
#include "tasks/store/DataMgr.RemindEngine.h"

#include "core/GeneralOptions.h"
#include "core/ProjectTaskOptions.h"
#include "core/SQLite.Base.h"
#include "core/WallClockNow.h"
#include "platform/Clock.h"

#include <QSet>

#include <stdexcept>

namespace {

// A reminder's identity for the once-per-call rule: the account and the key
// with its ASCII letters folded, as the queue compares them.
QString FoldedRemindKey(bool cloudAccount, const QString& remindID)
{
    QString key = TDataMgrRemind::LookupKey(cloudAccount, remindID);
    for (QChar& ch : key) {
        // Only a to z move: 'a' (97) becomes 'A' (65). Letters outside ASCII stay as they are, so
        // keys that differ in the case of such a letter remain two reminders.
        if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'))
            ch = QChar(ch.unicode() - 32);
    }
    return key;
}

// True when one of the two hand-outs takes the row: a stand-alone reminder
// (blank ForeignID) or a task reminder (ForeignType 1).
bool SomeHandOutTakes(const TMemData& data)
{
    // The union of the two tests HandOut makes. If HandOut's tests change, this has to follow, or
    // ExecuteRemind drops carried runs that would still be shown, or keeps ones nobody takes.
    return data.FieldByName(QStringLiteral("ForeignType"))->AsInteger() == 1 ||
           data.FieldByName(QStringLiteral("ForeignID"))->AsString().trimmed().isEmpty();
}

} // namespace

TDataMgrFactory TDataMgrRemindEngine::Factory()
{
    return [](TDataMgrCenter&) { return std::make_unique<TDataMgrRemindEngine>(); };
}

bool TDataMgrRemindEngine::TimeOutRemindNotPopup()
{
    return HasGeneralOptions() && GeneralOptions().TimeOutRemindNotPopup();
}

bool TDataMgrRemindEngine::CompletedTaskNotRemind()
{
    // On by default, as the options start.
    return !HasProjectTaskOptions() || ProjectTaskOptions().CompletedTaskNotRemind();
}

// Searches the queue from the front and returns an index into FWaitRemind, which holds only until
// the queue is next changed.
int TDataMgrRemindEngine::FindRun(bool cloudAccount, const QString& remindID, const QDate& day) const
{
    for (size_t i = 0; i < FWaitRemind.size(); ++i) {
        const TRemindEngineRec& e = FWaitRemind[i];
        if (e.CloudAccount == cloudAccount && e.Day == day && SameKeyText(e.RemindID, remindID))
            return static_cast<int>(i);
    }
    return -1;
}

// The day is left out of the comparison on purpose: today's run and those carried over from
// earlier days go together.
void TDataMgrRemindEngine::RemoveRuns(bool cloudAccount, const QString& remindID)
{
    std::erase_if(FWaitRemind, [&](const TRemindEngineRec& e) {
        return e.CloudAccount == cloudAccount && SameKeyText(e.RemindID, remindID);
    });
}

const TRemindShown& TDataMgrRemindEngine::Shown(bool cloudAccount, const QString& remindID) const
{
    // The shared empty set gives an unknown reminder something to refer to without adding an entry
    // for it. A result that does point into FShown should be used before the next insert into that
    // hash.
    static const TRemindShown none;
    const auto it = FShown.constFind(FoldedRemindKey(cloudAccount, remindID));
    return it == FShown.constEnd() ? none : *it;
}

// Writes to whatever row is current, so the caller must have located the reminder's row first.
void TDataMgrRemindEngine::MirrorRun(const TRemindRun& run)
{
    FMemData->Edit();
    FMemData->FieldByName(QStringLiteral("NextRemindDT"))->SetAsDateTime(run.NextRemindDT);
    FMemData->FieldByName(QStringLiteral("RemindHaveCount"))->SetAsInteger(run.RemindHaveCount);
    FMemData->Post();
}

void TDataMgrRemindEngine::ExecuteRemind()
{
    const QDateTime now = Now();
    const QDate today = now.date();
    // Only due times around today can meet a plan of today's (a run of
    // yesterday's may still be going; a clock set back leaves the rest
    // behind).
    const QDateTime from = TRemindRuleFunc::StartShowing(today.addDays(-1));
    // The upper bound is exclusive. With today the 10th, remembered times from the 12th at 00:00
    // on are forgotten, as are those before the start showing of the 9th.
    const QDateTime to(today.addDays(2), QTime(0, 0), Qt::UTC);
    for (auto it = FShown.begin(); it != FShown.end();) {
        it->removeIf([&](const QDateTime& due) { return due < from || due >= to; });
        // erase already returns the following entry, so the iterator advances by itself only when
        // the entry is kept.
        it = it->isEmpty() ? FShown.erase(it) : std::next(it);
    }
    // Runs of earlier days with showings left go on; today's are planned
    // afresh below.
    std::vector<TRemindEngineRec> carried;
    // The test is strictly earlier: a run made for today is planned anew, and one dated after
    // today, as a clock set back leaves behind, is discarded.
    for (const TRemindEngineRec& e : FWaitRemind) {
        if (e.Day < today)
            carried.push_back(e);
    }
    FWaitRemind.clear();
    {
        TQuietUpdate quiet(*this);
        // Cleared for the length of the load, so announcements arriving meanwhile plan nothing. If
        // a load throws it stays false, and planning rests until a later call succeeds.
        FOpened = false;
        ClearRows();
        AppendStoredRows(true);
        AppendStoredRows(false);
        FOpened = true;
        const bool timeOut = TimeOutRemindNotPopup();
        // Record numbers start at 1 here, unlike the row indexes of ValueAt.
        for (int row = 1; row <= FMemData->RecordCount(); ++row) {
            FMemData->SetRecNo(row);
            const TRemindRule rule = RuleOfCurrentRow(*FMemData);
            if (!TRemindRuleFunc::DueOn(rule, today) || !TRemindRuleFunc::InDateRange(rule, today))
                continue;
            const bool cloudAccount = FMemData->FieldByName(QStringLiteral("CloudAccount"))->AsBoolean();
            const QString remindID = FMemData->FieldByName(QStringLiteral("RemindID"))->AsString();
            const TRemindPlan plan = TRemindRuleFunc::PlanDay(rule, now, timeOut, Shown(cloudAccount, remindID));
            // The row shows the planned run even when it is not queued, for example because its
            // times have passed.
            MirrorRun(plan.Run);
            if (plan.Queued)
                FWaitRemind.push_back({cloudAccount, remindID, today, plan.Run});
        }
    }
    // Runs only after the reload, since it looks each reminder up among the fresh rows.
    // LocateRemind must come first in the condition: it makes the row current that
    // SomeHandOutTakes then reads.
    std::erase_if(carried, [this](const TRemindEngineRec& e) {
        return !LocateRemind(e.CloudAccount, e.RemindID) || !SomeHandOutTakes(*FMemData);
    });
    // Carried runs go in front. HandOut starts from the back, so when two runs of one reminder are
    // due together, today's supplies the item and the older one only advances.
    FWaitRemind.insert(FWaitRemind.begin(), carried.begin(), carried.end());
    FMemData->First();
}

// Appends to the five lists in step, so one index describes one item in each of them. Items
// already in the lists are kept. The two public hand-outs differ only in the taskReminders flag,
// which picks the rows and decides whose key is reported.
void TDataMgrRemindEngine::HandOut(bool taskReminders, TBooleanDynArray& dynAccount, QStringList& keys,
                                   QStringList& subjects, QStringList& remarks, QStringList& musicFiles)
{
    const QDateTime now = Now();
    const QDate today = now.date();
    QSet<QString> shown;
    // Going backwards lets a finished run be erased without shifting the indexes still to be
    // visited.
    for (int i = static_cast<int>(FWaitRemind.size()) - 1; i >= 0; --i) {
        TRemindEngineRec& e = FWaitRemind[static_cast<size_t>(i)];
        if (now < e.Run.NextRemindDT)
            continue;
        if (!LocateRemind(e.CloudAccount, e.RemindID))
            continue;
        const QString foreignID = FMemData->FieldByName(QStringLiteral("ForeignID"))->AsString();
        const int foreignType = FMemData->FieldByName(QStringLiteral("ForeignType"))->AsInteger();
        // Rows meant for the other hand-out are passed over without advancing, so they are still
        // due when that one is called.
        if (taskReminders ? foreignType != 1 : !foreignID.trimmed().isEmpty())
            continue;
        QString subject = FMemData->FieldByName(QStringLiteral("Subject"))->AsString();
        QString remark = FMemData->FieldByName(QStringLiteral("Remark"))->AsString();
        bool show = true;
        if (taskReminders) {
            QString taskSubject;
            QString taskRemark;
            int deleteFlag = 0;
            int status = tstNone;
            // When ReadTask returns false, show stays true and the reminder's own subject and
            // remark are used.
            if (ReadTask(e.CloudAccount, foreignID, taskSubject, taskRemark, deleteFlag, &status)) {
                show = deleteFlag == 0 && !(status == tstCompleted && CompletedTaskNotRemind());
                subject = taskSubject;
                remark = taskRemark;
            }
        }
        // Only a showing that was let through is remembered. One hidden because of its task is
        // not, which is what allows Replan to bring it back late once the task is live again.
        const QString key = FoldedRemindKey(e.CloudAccount, e.RemindID);
        if (show)
            FShown[key].insert(e.Run.ShowDT);
        if (show && !shown.contains(key)) {
            shown.insert(key);
            dynAccount.append(e.CloudAccount);
            keys << (taskReminders ? foreignID : e.RemindID);
            subjects << subject;
            remarks << remark;
            musicFiles << FMemData->FieldByName(QStringLiteral("MusicFile"))->AsString();
        }
        // Advances hidden and doubled showings too; otherwise the same run would be due again at
        // the next call.
        const bool stays = TRemindRuleFunc::Advance(RuleOfCurrentRow(*FMemData), e.Run);
        // The row mirrors today's run only, so a carried run must not overwrite its fields. This
        // also has to happen before the erase below, after which e no longer refers to this run.
        if (e.Day == today)
            MirrorRun(e.Run);
        if (!stays)
            FWaitRemind.erase(FWaitRemind.begin() + i);
    }
}

void TDataMgrRemindEngine::GetShowRemind(TBooleanDynArray& dynAccount, QStringList& remindIDs, QStringList& subjects,
                                         QStringList& remarks, QStringList& musicFiles)
{
    HandOut(false, dynAccount, remindIDs, subjects, remarks, musicFiles);
}

void TDataMgrRemindEngine::GetShowTaskRemind(TBooleanDynArray& dynAccount, QStringList& taskIDs,
                                             QStringList& subjects, QStringList& remarks, QStringList& musicFiles)
{
    HandOut(true, dynAccount, taskIDs, subjects, remarks, musicFiles);
}

// Plans the current row again, so the caller must have made it current. It touches today's run
// only; runs carried over from earlier days go on by their old times.
void TDataMgrRemindEngine::Replan()
{
    const QDateTime now = Now();
    const QDate today = now.date();
    const TRemindRule rule = RuleOfCurrentRow(*FMemData);
    const bool cloudAccount = FMemData->FieldByName(QStringLiteral("CloudAccount"))->AsBoolean();
    const QString remindID = FMemData->FieldByName(QStringLiteral("RemindID"))->AsString();
    const int queued = FindRun(cloudAccount, remindID, today);
    // A reminder that no longer falls on today loses its run, while its row keeps the next time
    // and count last mirrored.
    if (!TRemindRuleFunc::DueOn(rule, today) || !TRemindRuleFunc::InDateRange(rule, today)) {
        if (queued >= 0)
            FWaitRemind.erase(FWaitRemind.begin() + queued);
        return;
    }
    // A run of a reminder shown at start goes on as it is.
    if (rule.RemindWithStart && queued >= 0)
        return;
    TRemindPlan plan = TRemindRuleFunc::PlanDay(rule, now, TimeOutRemindNotPopup(), Shown(cloudAccount, remindID));
    if (queued >= 0) {
        if (!plan.Queued) {
            // Every time has passed and expired reminders do not pop up, or
            // the last one was shown already.
            FWaitRemind.erase(FWaitRemind.begin() + queued);
        } else {
            // With every time of today behind it, the run stays queued for one late showing.
            // Setting the used count to ShowCount keeps the repeats from being counted afresh: of
            // three showings, three are now marked used.
            if (plan.AllPassed)
                plan.Run.RemindHaveCount = rule.ShowCount();
            FWaitRemind[static_cast<size_t>(queued)].Run = plan.Run;
        }
    } else if (plan.Queued) {
        FWaitRemind.push_back({cloudAccount, remindID, today, plan.Run});
    }
    // Comes after the queue is settled, so the row also receives the raised count.
    MirrorRun(plan.Run);
}

void TDataMgrRemindEngine::ReplanTaskReminders(const QSet<QString>& taskKeys)
{
    if (!FOpened || taskKeys.isEmpty())
        return;
    // The reminders are collected first and planned afterwards, because Replan posts the row and
    // LocateRemind moves the cursor, which would disturb a walk by record number.
    std::vector<std::pair<bool, QString>> reminders;
    for (int row = 1; row <= FMemData->RecordCount(); ++row) {
        FMemData->SetRecNo(row);
        if (FMemData->FieldByName(QStringLiteral("ForeignType"))->AsInteger() != 1)
            continue;
        const bool cloudAccount = FMemData->FieldByName(QStringLiteral("CloudAccount"))->AsBoolean();
        if (taskKeys.contains(FoldedRemindKey(cloudAccount, FMemData->FieldByName(QStringLiteral("ForeignID"))->AsString())))
            reminders.emplace_back(cloudAccount, FMemData->FieldByName(QStringLiteral("RemindID"))->AsString());
    }
    for (const auto& [cloudAccount, remindID] : reminders) {
        if (LocateRemind(cloudAccount, remindID))
            Replan();
    }
}

// Reads the announced table through ValueAt, which leaves the announcer's cursor where it is. Rows
// in the recycle bin are left out, so their reminders keep their runs and HandOut lets those pass
// unseen.
void TDataMgrRemindEngine::SyncUpdateTaskBase(TDataMgrBase* taskBase)
{
    const TMemData* data = taskBase ? taskBase->MemData() : nullptr;
    if (!FOpened || !data || !data->Active())
        return;
    const TMemField* taskID = data->FindField(QStringLiteral("TaskID"));
    const TMemField* deleteFlag = data->FindField(QStringLiteral("DeleteFlag"));
    const TMemField* cloudAccount = data->FindField(QStringLiteral("CloudAccount"));
    if (!taskID || !deleteFlag || !cloudAccount)
        return;
    QSet<QString> live;
    for (int row = 0; row < data->RecordCount(); ++row) {
        if (StoredAsLargeInt(data->ValueAt(row, deleteFlag->Index())) == 0)
            live.insert(FoldedRemindKey(data->ValueAt(row, cloudAccount->Index()).toBool(),
                                        StoredAsString(data->ValueAt(row, taskID->Index()))));
    }
    ReplanTaskReminders(live);
}

void TDataMgrRemindEngine::SyncUpdateTask(TDataMgrBase* taskEdit)
{
    // An edit buffer holds its one record as its only row.
    SyncUpdateTaskBase(taskEdit);
}

void TDataMgrRemindEngine::SyncUpdateRemind(TDataMgrBase* remindEdit)
{
    const auto* edit = dynamic_cast<const TFormMgrRemindEdit*>(remindEdit);
    if (!edit)
        throw std::invalid_argument("A reminder announcement needs a reminder edit buffer");
    // The row is updated even before the first planning; only the queue waits for FOpened. Replan
    // reads the current row, so nothing may move the cursor between this call and it.
    const TSyncResult result = ApplyUpdate(*edit);
    if (!FOpened)
        return;
    if (edit->Field(rcDeleteFlag)->AsInteger() != 0)
        RemoveRuns(edit->CloudAccount(), edit->RemindID());
    else if (result == TSyncResult::Updated || result == TSyncResult::Appended)
        Replan();
}

void TDataMgrRemindEngine::SyncDeleteRemind(bool cloudAccount, const QString& remindID)
{
    if (!FOpened)
        return;
    ApplyDelete(cloudAccount, remindID);
    // FShown keeps the deleted reminder's times, so restoring it does not show them a second time.
    RemoveRuns(cloudAccount, remindID);
}
