/*
 * Keeps four quadrant models on one date range and fills them from a single select, so that a day
 * is shown whole or not at all. Load records each request as a closure before running it; the day
 * closures read the begin date when they run, so a new day needs only a moved range and a reload.
 * Announcements go through Tell, which also retries a reload put off while a model was busy.
 * MoveToToday drives the change of date: the rows' deadline state first, then the NewDay of each
 * view.
 */
#include "tasks/store/DataMgr.Day.h"

#include "core/DataMgr.Center.h"
#include "platform/Clock.h"
#include "tasks/store/SQLite.NextAction.h"
#include "tasks/store/SQLite.Today.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

// The wall-clock date is labelled UTC, so no daylight-saving shift applies: each day has 24 hours,
// and adding one day to 00:00 gives 00:00 again.
QDateTime StartOfDay(const QDate& date)
{
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

// The last moment of the day.
QDateTime EndOfDay(const QDate& date)
{
    return QDateTime(date, QTime(23, 59, 59, 999), Qt::UTC);
}

// The setters and the windowed loads call this before they change anything, so a refused date
// leaves the range and the last load as they were.
void CheckDate(const QDateTime& value)
{
    if (!value.isValid())
        throw std::invalid_argument("A day view needs a valid date");
}

// Runs every call, raising the first error once all ran.
class TFirstError {
public:
    template <class TCall>
    void Run(TCall&& call)
    {
        // Catches whatever is thrown, so the next call still gets its turn. Later errors are
        // dropped once one is held, and the held one is lost unless Finish is called.
        try {
            call();
        } catch (...) {
            if (!FError)
                FError = std::current_exception();
        }
    }
    void Finish()
    {
        if (FError)
            std::rethrow_exception(FError);
    }

private:
    std::exception_ptr FError;
};

} // namespace

// ---------------------------------------------------------------- the day

TDataMgrDay::TDataMgrDay(const QDateTime& beginDate, const QDateTime& endDate)
    : FBeginDate(beginDate), FEndDate(endDate)
{
    CheckDate(beginDate);
    CheckDate(endDate);
    // The array counts from 0 and the quadrants from 1: index 2 holds quadrant 3.
    for (int q = 0; q < 4; ++q)
        FQuadrants[size_t(q)] = std::make_unique<TDataMgrQuadrant>(q + 1, beginDate, endDate);
}

// A queued reload may still sit in the event loop with its own share of this flag; setting it to
// false is how that call learns the view is gone.
TDataMgrDay::~TDataMgrDay()
{
    *FAlive = false;
}

QDateTime TDataMgrDay::ClockToday()
{
    return StartOfDay(WallClock(Platform::Clock().Now()).date());
}

TDataMgrQuadrant& TDataMgrDay::DataMgrQuadrant(int quadrant) const
{
    if (quadrant < 1 || quadrant > 4)
        throw std::out_of_range("A day view has quadrants 1 to 4");
    return *FQuadrants[size_t(quadrant - 1)];
}

void TDataMgrDay::SetBeginDate(const QDateTime& value)
{
    CheckDate(value);
    SetRange(value, FEndDate);
}

void TDataMgrDay::SetEndDate(const QDateTime& value)
{
    CheckDate(value);
    SetRange(FBeginDate, value);
}

// Neither checks the dates nor reloads. NewDay moves the range through here and not through the
// virtual setters, which in the time-range view would mark the range as chosen by the user and
// stop it following the clock.
void TDataMgrDay::SetRange(const QDateTime& beginDate, const QDateTime& endDate)
{
    FBeginDate = beginDate;
    FEndDate = endDate;
    for (const auto& q : FQuadrants) {
        q->SetBeginDate(beginDate);
        q->SetEndDate(endDate);
    }
}

// ---------------------------------------------------------------- loads

void TDataMgrDay::Load(std::function<void()> load)
{
    // Recorded before it runs, so a failed load can be repeated. The pending mark goes as well,
    // since this load already does what the waiting reload would have done.
    FLastLoad = std::move(load);
    FReloadPending = false;
    const std::function<void()> run = FLastLoad;
    run();
}

void TDataMgrDay::Reload()
{
    // Load takes its argument by value, so it works on a copy while it assigns FLastLoad.
    if (FLastLoad)
        Load(FLastLoad);
}

void TDataMgrDay::LoadSplit(bool cloudAccount, const TTaskSelect& select)
{
    try {
        TDataMgrQuadrant::LoadSelectSplit(cloudAccount, select,
                                          {FQuadrants[0].get(), FQuadrants[1].get(), FQuadrants[2].get(),
                                           FQuadrants[3].get()});
    } catch (...) {
        // Three quadrants of a day would pass for the whole day.
        for (const auto& q : FQuadrants) {
            // An error while clearing is swallowed, so the remaining models are still cleared and
            // the caller gets the error of the load itself.
            try {
                q->Clear();
            } catch (...) {
            }
        }
        throw;
    }
}

void TDataMgrDay::LoadTaskAndActiveTask(bool cloudAccount)
{
    Load([this, cloudAccount] {
        // Read when the closure runs, not when it is recorded: a view loaded on 5 March and moved
        // to 6 March reloads 00:00 to 23:59:59.999 of 6 March. The end date plays no part here.
        const QDate day = FBeginDate.date();
        LoadSplit(cloudAccount, TSQLiteToday::SelectTaskAndActiveTask(StartOfDay(day), EndOfDay(day)));
    });
}

void TDataMgrDay::LoadTaskAndActiveTask(bool cloudAccount, const QString& taskID)
{
    Load([this, cloudAccount, taskID] {
        const QDate day = FBeginDate.date();
        LoadSplit(cloudAccount, TSQLiteToday::SelectTaskAndActiveTask(taskID, StartOfDay(day), EndOfDay(day)));
    });
}

void TDataMgrDay::RequestReload()
{
    // A view that was never loaded has nothing to refresh; its first load will use the moved
    // range.
    if (!Loaded())
        return;
    const bool busy = std::any_of(FQuadrants.begin(), FQuadrants.end(), [](const auto& q) { return q->Busy(); });
    if (!busy) {
        Reload();
        return;
    }
    // Pending says a reload is owed, queued says an event is already posted. Further requests
    // meanwhile only keep the mark, so at most one event of this view waits in the loop.
    FReloadPending = true;
    if (FReloadQueued)
        return;
    // Without an application object nothing is posted, and the mark waits for the next
    // announcement to reach Tell.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        FReloadQueued = true;
        QMetaObject::invokeMethod(
            app,
            [this, alive = FAlive] {
                // Must come before any use of a member, as the view may have been destroyed since
                // the event was posted.
                if (!*alive)
                    return;
                // Cleared before the retry: if a model is still busy, RequestReload must be able
                // to post the next event.
                FReloadQueued = false;
                // Caught and logged here because Qt does not support exceptions thrown through its
                // event loop.
                try {
                    RunPendingReload();
                } catch (const std::exception& e) {
                    TDataMgrCenter::WriteLog(QStringLiteral("Day view, a reload for the new day failed: ") +
                                             QString::fromUtf8(e.what()));
                }
            },
            Qt::QueuedConnection);
    }
}

void TDataMgrDay::RunPendingReload()
{
    // An announcement or another load may have settled the matter before the queued event arrives;
    // the mark is then down and nothing is loaded twice.
    if (FReloadPending)
        RequestReload();
}

void TDataMgrDay::MoveToToday(TDataMgrCenter& center)
{
    // Read once, so the three views agree on the date even if midnight passes while they reload.
    const QDate today = ClockToday().date();
    TFirstError run;
    // The deadline state of every loaded row follows the date, as a load
    // on the new day shows it; the day views then move (and reload).
    run.Run([] { TDataMgrTaskBase::RecomputeForNewDay(); });
    for (TDataMgrSlot slot : {dmToday, dmTomorrow, dmTimeRoundQuadrant}) {
        if (auto* day = center.DataMgr<TDataMgrDay>(slot))
            run.Run([&] { day->NewDay(today); });
    }
    run.Finish();
}

// ---------------------------------------------------------------- fan-out

void TDataMgrDay::Tell(const TDataMgrBase* ownerDataMgr, const std::function<void(TDataMgrQuadrant&)>& call)
{
    // With quadrant 2 as the owner, models 1, 3 and 4 are called; an owner outside this view
    // matches none, so all four hear it. The waiting reload uses the same collector, so it is
    // tried even after a model failed and cannot replace the first error.
    TFirstError run;
    for (const auto& q : FQuadrants) {
        if (q.get() != ownerDataMgr)
            run.Run([&] { call(*q); });
    }
    // A reload that waited for an edit: the edit has been announced.
    if (FReloadPending)
        run.Run([this] { RunPendingReload(); });
    run.Finish();
}

void TDataMgrDay::SyncUpdateTask(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit)
{
    Tell(ownerDataMgr, [&](TDataMgrQuadrant& q) { q.SyncUpdateTask(taskEdit); });
}

void TDataMgrDay::SyncUpdateTaskBase(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskBase)
{
    Tell(ownerDataMgr, [&](TDataMgrQuadrant& q) { q.SyncUpdateTaskBase(taskBase); });
}

void TDataMgrDay::SyncUpdateOrderIndex(const TDataMgrBase* ownerDataMgr, TDataMgrBase* taskEdit1,
                                       TDataMgrBase* taskEdit2)
{
    Tell(ownerDataMgr, [&](TDataMgrQuadrant& q) { q.SyncUpdateOrderIndex(taskEdit1, taskEdit2); });
}

void TDataMgrDay::SyncUpdateMoveToAddChild(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                           const QString& parentID, const TDragTaskList& dragTaskList)
{
    Tell(ownerDataMgr, [&](TDataMgrQuadrant& q) { q.SyncUpdateMoveToAddChild(cloudAccount, parentID, dragTaskList); });
}

void TDataMgrDay::SyncUpdateMoveToInsertBefore(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                               const QString& destParentID, const TDragTaskList& dragTaskList,
                                               const TDragTaskList& effectTaskList)
{
    Tell(ownerDataMgr, [&](TDataMgrQuadrant& q) {
        q.SyncUpdateMoveToInsertBefore(cloudAccount, destParentID, dragTaskList, effectTaskList);
    });
}

void TDataMgrDay::SyncUpdateNewToInsertBefore(const TDataMgrBase* ownerDataMgr, bool cloudAccount,
                                              const QString& destParentID, TDataMgrBase* taskEdit,
                                              const TDragTaskList& effectTaskList)
{
    Tell(ownerDataMgr, [&](TDataMgrQuadrant& q) {
        q.SyncUpdateNewToInsertBefore(cloudAccount, destParentID, taskEdit, effectTaskList);
    });
}

void TDataMgrDay::SyncDeleteTask(const TDataMgrBase* ownerDataMgr, bool cloudAccount, const QString& taskID,
                                 const QStringList& taskIDs)
{
    Tell(ownerDataMgr, [&](TDataMgrQuadrant& q) { q.SyncDeleteTask(cloudAccount, taskID, taskIDs); });
}

// ---------------------------------------------------------------- today and tomorrow

TDataMgrToday::TDataMgrToday() : TDataMgrDay(ClockToday(), ClockToday()) {}

std::unique_ptr<TDataMgrBase> TDataMgrToday::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrToday>();
}

void TDataMgrToday::NewDay(const QDate& today)
{
    // Both ends must match before the move is skipped, so a repeated call on the same date costs
    // no reload.
    if (BeginDate().date() == today && EndDate().date() == today)
        return;
    SetRange(StartOfDay(today), StartOfDay(today));
    RequestReload();
}

TDataMgrTomorrow::TDataMgrTomorrow() : TDataMgrDay(ClockToday().addDays(1), ClockToday().addDays(1)) {}

std::unique_ptr<TDataMgrBase> TDataMgrTomorrow::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrTomorrow>();
}

void TDataMgrTomorrow::NewDay(const QDate& today)
{
    // On 31 March the range becomes 1 April at both ends.
    const QDate tomorrow = today.addDays(1);
    if (BeginDate().date() == tomorrow && EndDate().date() == tomorrow)
        return;
    SetRange(StartOfDay(tomorrow), StartOfDay(tomorrow));
    RequestReload();
}

// ---------------------------------------------------------------- time range

using NextActionSelect = TSQLiteNextAction;

TDataMgrTimeRoundQuadrant::TDataMgrTimeRoundQuadrant() : TDataMgrDay(ClockToday(), ClockToday()) {}

std::unique_ptr<TDataMgrBase> TDataMgrTimeRoundQuadrant::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrTimeRoundQuadrant>();
}

void TDataMgrTimeRoundQuadrant::SetBeginDate(const QDateTime& value)
{
    // The base class raises for an invalid date before the flag is set, so a refused value leaves
    // the range following the clock.
    TDataMgrDay::SetBeginDate(value);
    FRangeChosen = true;
}

void TDataMgrTimeRoundQuadrant::SetEndDate(const QDateTime& value)
{
    TDataMgrDay::SetEndDate(value);
    FRangeChosen = true;
}

void TDataMgrTimeRoundQuadrant::NewDay(const QDate& today)
{
    // A chosen range stays as it is and is not reloaded here.
    if (FRangeChosen || (BeginDate().date() == today && EndDate().date() == today))
        return;
    SetRange(StartOfDay(today), StartOfDay(today));
    RequestReload();
}

void TDataMgrTimeRoundQuadrant::ChooseWindow(const QDateTime& beginDT, const QDateTime& endDT)
{
    // Takes the dates as given: both windowed loads check and order them before they record the
    // closure that calls this.
    SetRange(beginDT, endDT);
    FRangeChosen = true;
}

void TDataMgrTimeRoundQuadrant::LoadTask(bool cloudAccount)
{
    // The loads without a window leave the date range and the chosen flag alone.
    Load([this, cloudAccount] { LoadSplit(cloudAccount, NextActionSelect::SelectTask()); });
}

void TDataMgrTimeRoundQuadrant::LoadTask(bool cloudAccount, const QString& taskID)
{
    Load([this, cloudAccount, taskID] {
        LoadSplit(cloudAccount, NextActionSelect::SelectRecurseTask(taskID));
    });
}

void TDataMgrTimeRoundQuadrant::LoadTask(bool cloudAccount, TProjectTaskStatusSet statusSet)
{
    Load([this, cloudAccount, statusSet] {
        LoadSplit(cloudAccount, NextActionSelect::SelectTask(statusSet));
    });
}

void TDataMgrTimeRoundQuadrant::LoadTask(bool cloudAccount, const QString& taskID, TProjectTaskStatusSet statusSet)
{
    Load([this, cloudAccount, taskID, statusSet] {
        LoadSplit(cloudAccount, NextActionSelect::SelectTask(taskID, statusSet));
    });
}

void TDataMgrTimeRoundQuadrant::LoadTask(bool cloudAccount, const QDateTime& beginDT, const QDateTime& endDT)
{
    CheckDate(beginDT);
    CheckDate(endDT);
    // Ordered before the closure captures them: a call with 9 May and then 3 May loads from 3 May
    // to 9 May.
    const QDateTime b = std::min(beginDT, endDT);
    const QDateTime e = std::max(beginDT, endDT);
    Load([this, cloudAccount, b, e] {
        // Done inside the closure, so Reload also puts the range back to this window if a setter
        // has moved it since, and the dates match the rows selected.
        ChooseWindow(b, e);
        LoadSplit(cloudAccount, NextActionSelect::SelectTask(b, e));
    });
}

void TDataMgrTimeRoundQuadrant::LoadTask(bool cloudAccount, const QString& taskID, const QDateTime& beginDT,
                                         const QDateTime& endDT)
{
    // Checked outside the closure, so an invalid window raises before the previous last load is
    // replaced.
    CheckDate(beginDT);
    CheckDate(endDT);
    const QDateTime b = std::min(beginDT, endDT);
    const QDateTime e = std::max(beginDT, endDT);
    Load([this, cloudAccount, taskID, b, e] {
        ChooseWindow(b, e);
        LoadSplit(cloudAccount, NextActionSelect::SelectTask(taskID, b, e));
    });
}
