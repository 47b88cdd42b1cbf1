// The loads of the task views of a 100,000-task account, each against a raw
// loop over its own query on the same connection: the statement the view's
// table class builds (every column of Task, its conditions and order, its
// values bound), stepped with every column read into typed memory (texts as
// QString, numbers as 64-bit integers and doubles), nothing else.
//
// - cache: the project cache (both accounts) against its query stepped over
//   both task databases;
// - wbs, calendar, nextactions: the whole account's work breakdown,
//   calendar and next-action list;
// - today: the four quadrants of the day view (TDataMgrToday) against one
//   raw loop over the day query;
// - inbox: the account's inbox.
//
// The account: 500 projects under 20 folders, the tasks below them, every
// kind in the proportions of a working account, dates spread around the
// clock's day. Both sides run in the same process; rounds alternate which
// goes first. Counters are medians over the rounds.
//
// <view>_vs_raw: the view's load over its raw loop (the goal is at most 1.5).
// <view>_ms: milliseconds per load of the view; <view>_raw_ms: per raw loop.
#include "common/BenchSupport.h"
#include "common/TaskRawRows.h"

#include "core/DataMgr.Center.h"
#include "platform/Clock.h"
#include "tasks/store/DataMgr.Calendar.h"
#include "tasks/store/DataMgr.Day.h"
#include "tasks/store/DataMgr.Inbox.h"
#include "tasks/store/DataMgr.NextAction.h"
#include "tasks/store/DataMgr.ProjectCache.h"
#include "tasks/store/DataMgr.ProjectWBS.h"
#include "tasks/store/SQLite.Calendar.h"
#include "tasks/store/SQLite.Inbox.h"
#include "tasks/store/SQLite.NextAction.h"
#include "tasks/store/SQLite.ProjectWBS.h"
#include "tasks/store/SQLite.Today.h"

#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace BenchSupport;

constexpr int TaskCount = 100000;
constexpr int Rounds = 7;
const QDateTime Noon(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);

struct TCacheRow {
    QString TaskID, Subject;
    qint64 GTDType = 0;
    QString ParentID;
};

struct TAccount : BenchSupport::TBenchAccount {
    std::vector<TaskRawRows::TRawRow> RawRows;
    std::vector<TCacheRow> CacheRows;
};

std::unique_ptr<TAccount> MakeAccount()
{
    auto a = std::make_unique<TAccount>();
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmProjectCache] = &TDataMgrProjectCache::Factory;
    hooks.Factories[dmProjectWBS] = &TDataMgrProjectWBS::Factory;
    hooks.Factories[dmCalendar] = &TDataMgrCalendar::Factory;
    hooks.Factories[dmToday] = &TDataMgrToday::Factory;
    hooks.Factories[dmNextAction] = &TDataMgrNextAction::Factory;
    hooks.Factories[dmInbox] = &TDataMgrInbox::Factory;
    a->Open(hooks);
    TDMSQLite& db = *a->Center->GetDMSQLite(true);
    const QVariantMap values{{QStringLiteral("count"), TaskCount}, {QStringLiteral("day"), DateTimeToSeconds(Noon)}};
    // 20 folders, 480 projects below them, then the rest below the
    // projects: tasks mostly, every other kind some.
    db.SQLExce(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < :count) "
                   "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Context, Status, CompletedPercent, "
                   "StartDT, ScheduleDT, EndDT, Quadrant, Tag, Remark, ParentID, OrderIndex, DeleteFlag, CreateDT, "
                   "UpdateDT, ClientModify) "
                   "SELECT printf('K%06d', i), 'Task ' || (i * 7919 % :count) || ' of the plan', "
                   "CASE WHEN i < 20 THEN 1 WHEN i < 500 THEN 2 ELSE "
                   "CASE i % 20 WHEN 8 THEN 3 WHEN 9 THEN 3 WHEN 10 THEN 5 WHEN 11 THEN 7 WHEN 12 THEN 10 "
                   "WHEN 13 THEN 8 WHEN 14 THEN 4 WHEN 15 THEN 4 WHEN 16 THEN 2 ELSE 6 END END, 2, "
                   "CASE WHEN i % 4 THEN 'context ' || (i % 7) END, 1 + i % 6, 0, "
                   "CASE WHEN i % 3 = 0 THEN NULL ELSE :day + (i % 21 - 10) * 86400 + i % 86400 END, "
                   "CASE WHEN i % 5 = 0 THEN :day + (i % 13 - 6) * 86400 END, "
                   "CASE WHEN i % 4 = 0 THEN :day + (i % 9 - 4) * 86400 END, i % 5, 'tag ' || (i % 11), "
                   "CASE WHEN i % 3 = 0 THEN 'A remark of some length about task ' || i END, "
                   "CASE WHEN i < 20 THEN NULL WHEN i < 500 THEN printf('K%06d', i % 20) "
                   "ELSE printf('K%06d', 20 + i % 480) END, i, CASE WHEN i % 50 = 7 THEN 1 ELSE 0 END, "
                   ":day, :day, 0 FROM n"),
               values);
    return a;
}

// The raw loop over a view's statement; returns the rows read.
int RawRead(TAccount& a, const TTaskSelect& select)
{
    TDMSQLite& db = *a.Center->GetDMSQLite(true);
    std::vector<TaskRawRows::TRawRow>& kept = a.RawRows;
    kept.clear();
    Platform::TSqlStatement st = db.Prepare(QStringLiteral("SELECT ") + TSQLiteTask::FieldList() + select.From());
    st.BindAll(select.Params());
    kept.reserve(TaskCount);
    TaskRawRows::ReadRows(st, kept);
    return int(kept.size());
}

// The project cache's query over both task databases.
int RawCache(TAccount& a)
{
    std::vector<TCacheRow>& kept = a.CacheRows;
    kept.clear();
    kept.reserve(TaskCount);
    for (const bool cloud : {true, false}) {
        Platform::TSqlStatement st = a.Center->GetDMSQLite(cloud)->Prepare(
            QStringLiteral("SELECT TaskID, Subject, GTDType, ParentID FROM Task"));
        while (st.Step()) {
            TCacheRow& row = kept.emplace_back();
            const auto text = [&st](int i) { return st.ColumnIsNull(i) ? QString() : st.ColumnText(i); };
            row.TaskID = text(0);
            row.Subject = text(1);
            row.GTDType = st.ColumnIsNull(2) ? 0 : st.ColumnInt64(2);
            row.ParentID = text(3);
        }
    }
    return int(kept.size());
}

QDateTime StartOfDay() { return QDateTime(Noon.date(), QTime(0, 0), Qt::UTC); }
QDateTime EndOfDay() { return QDateTime(Noon.date(), QTime(23, 59, 59, 999), Qt::UTC); }

int Rows(const TDataMgrTaskBase* m) { return m->MemData()->RecordCount(); }

struct TView {
    const char* Name;
    std::function<int(TAccount&)> Load;
    std::function<int(TAccount&)> Raw;
};

std::vector<TView> Views()
{
    const auto model = [](TAccount& a, TDataMgrSlot kind) { return a.Center->DataMgr<TDataMgrBase>(kind); };
    return {
        {"cache",
         [model](TAccount& a) {
             auto* cache = static_cast<TDataMgrProjectCache*>(model(a, dmProjectCache));
             cache->Load();
             return cache->Count();
         },
         RawCache},
        {"wbs",
         [model](TAccount& a) {
             auto* m = static_cast<TDataMgrProjectWBS*>(model(a, dmProjectWBS));
             m->LoadTask(true);
             return Rows(m);
         },
         [](TAccount& a) { return RawRead(a, TSQLiteProjectWBS::SelectTask()); }},
        {"calendar",
         [model](TAccount& a) {
             auto* m = static_cast<TDataMgrCalendar*>(model(a, dmCalendar));
             m->LoadTask(true);
             return Rows(m);
         },
         [](TAccount& a) { return RawRead(a, TSQLiteCalendar::SelectTask()); }},
        {"today",
         [model](TAccount& a) {
             auto* day = static_cast<TDataMgrToday*>(model(a, dmToday));
             day->LoadTaskAndActiveTask(true);
             int rows = 0;
             for (int q = 1; q <= 4; ++q)
                 rows += Rows(&day->DataMgrQuadrant(q));
             return rows;
         },
         [](TAccount& a) { return RawRead(a, TSQLiteToday::SelectTaskAndActiveTask(StartOfDay(), EndOfDay())); }},
        {"nextactions",
         [model](TAccount& a) {
             auto* m = static_cast<TDataMgrNextAction*>(model(a, dmNextAction));
             m->LoadTask(true);
             return Rows(m);
         },
         [](TAccount& a) { return RawRead(a, TSQLiteNextAction::SelectTask()); }},
        {"inbox",
         [model](TAccount& a) {
             auto* m = static_cast<TDataMgrInbox*>(model(a, dmInbox));
             m->LoadInbox(true);
             return Rows(m);
         },
         [](TAccount& a) { return RawRead(a, TSQLiteInbox::SelectInbox()); }},
    };
}

void ViewLoads(benchmark::State& state)
{
    Platform::TFixedClock clock(Noon);
    BenchSupport::TFixedMachine machine(&clock);
    std::unique_ptr<TAccount> account = BenchSupport::MadeOrSkipped(state, [&] { return MakeAccount(); });
    if (!account)
        return;
    const std::vector<TView> views = Views();
    // Warm both sides of each view; both must read the same rows.
    for (const TView& v : views) {
        const int loaded = v.Load(*account);
        const int raw = v.Raw(*account);
        if (loaded != raw || loaded == 0) {
            state.SkipWithError((std::string(v.Name) + ": the view and the raw loop read different rows").c_str());
            account.reset();
            return;
        }
    }
    std::vector<std::vector<double>> ratios(views.size()), loads(views.size()), raws(views.size());
    int round = 0;
    for (auto _ : state) {
        double total = 0;
        for (size_t i = 0; i < views.size(); ++i) {
            double load = 0;
            double raw = 0;
            InTurn(
                round, [&] { load = Timed([&] { views[i].Load(*account); }); },
                [&] { raw = Timed([&] { views[i].Raw(*account); }); });
            ratios[i].push_back(load / raw);
            loads[i].push_back(load);
            raws[i].push_back(raw);
            total += load;
        }
        state.SetIterationTime(total);
        ++round;
    }
    for (size_t i = 0; i < views.size(); ++i) {
        state.counters[std::string(views[i].Name) + "_vs_raw"] = Median(ratios[i]);
        state.counters[std::string(views[i].Name) + "_ms"] = Median(loads[i]) * 1e3;
        state.counters[std::string(views[i].Name) + "_raw_ms"] = Median(raws[i]) * 1e3;
    }
    account.reset();
}
BENCHMARK(ViewLoads)->UseManualTime()->Iterations(Rounds)->Unit(benchmark::kMillisecond);

} // namespace
