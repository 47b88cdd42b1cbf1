// The today view of a 100,000-task account, about a fifth of whose next
// actions fall on the day or are carried over into it: the load of the four
// quadrant models (TDataMgrDay::LoadTaskAndActiveTask, one statement whose
// rows are streamed each into its quadrant's model, then put in order)
// against the same day query streamed once into a single model, with no
// split.
//
// Both sides run in the same process on the same database; rounds alternate
// which goes first. Counters are medians over the rounds.
//
// vs_single: the split load over the single one.
// split_ms, single_ms: milliseconds per load; rows: the rows each side read.
#include "common/BenchSupport.h"
#include "common/TaskViews.h"

#include "core/DataMgr.Center.h"
#include "core/SQLite.Base.h"
#include "platform/Clock.h"
#include "tasks/store/DataMgr.Day.h"
#include "tasks/store/SQLite.Today.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using BenchSupport::Median;
using BenchSupport::Since;

constexpr int TaskCount = 100000;
const QDateTime Noon(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);

// The day query in one model.
class TSingleDay : public TDataMgrTaskBase {
public:
    TSingleDay()
    {
        FGTDTypeSet = GTDTypesNextAction;
        FBlankParentIsRoot = false;
    }
    void Load(const TTaskSelect& select) { LoadSelects({{true, select}}); }
};

struct TDayAccount : BenchSupport::TBenchAccount {
    TDataMgrToday* Today = nullptr;
    TSingleDay Single;
};

std::unique_ptr<TDayAccount> MakeDayAccount()
{
    auto a = std::make_unique<TDayAccount>();
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmToday] = &TDataMgrToday::Factory;
    a->Open(hooks);
    a->Today = a->Center->DataMgr<TDataMgrToday>(dmToday);
    BenchSupport::InsertDayTasks(*a->Center->GetDMSQLite(true), TaskCount, Noon);
    return a;
}

double SplitLoad(TDayAccount& a, int& rows)
{
    const auto start = std::chrono::steady_clock::now();
    a.Today->LoadTaskAndActiveTask(true);
    const double seconds = Since(start);
    rows = 0;
    for (int q = 1; q <= 4; ++q)
        rows += a.Today->DataMgrQuadrant(q).MemData()->RecordCount();
    return seconds;
}

double SingleLoad(TDayAccount& a, int& rows)
{
    const QDate day = Noon.date();
    const auto start = std::chrono::steady_clock::now();
    a.Single.Load(TSQLiteToday::SelectTaskAndActiveTask(QDateTime(day, QTime(0, 0), Qt::UTC),
                                                        QDateTime(day, QTime(23, 59, 59, 999), Qt::UTC)));
    const double seconds = Since(start);
    rows = a.Single.MemData()->RecordCount();
    return seconds;
}

void DayQuadrants(benchmark::State& state)
{
    Platform::TFixedClock clock(Noon);
    BenchSupport::TFixedMachine machine(&clock);
    std::unique_ptr<TDayAccount> account = BenchSupport::MadeOrSkipped(state, [&] { return MakeDayAccount(); });
    if (!account)
        return;
    int splitRows = 0;
    int singleRows = 0;
    SplitLoad(*account, splitRows);
    SingleLoad(*account, singleRows);
    if (splitRows != singleRows || splitRows == 0) {
        state.SkipWithError("the split and the single load read different rows");
        account.reset();
        return;
    }
    std::vector<double> ratios, split, single;
    int round = 0;
    for (auto _ : state) {
        double s = 0;
        double o = 0;
        BenchSupport::InTurn(
            round, [&] { s = SplitLoad(*account, splitRows); }, [&] { o = SingleLoad(*account, singleRows); });
        ratios.push_back(s / o);
        split.push_back(s);
        single.push_back(o);
        state.SetIterationTime(s);
        ++round;
    }
    state.counters["vs_single"] = Median(ratios);
    state.counters["split_ms"] = Median(split) * 1e3;
    state.counters["single_ms"] = Median(single) * 1e3;
    state.counters["rows"] = splitRows;
    account.reset();
}
BENCHMARK(DayQuadrants)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace
