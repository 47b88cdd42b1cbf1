// The today page of the next-actions workspace over a 100,000-task account,
// about a fifth of whose next actions fall on the day or are carried over
// into it. Rounds alternate which side goes first; counters are medians.
//
// vs_split_load: the page loading the account root (TFamTodayView::
// tvFolderChange: the day model's split load, then each of the four grids
// bound, its first row focused, and laid out) over
// TDataMgrDay::LoadTaskAndActiveTask alone on a day model that no view
// watches, in the same round (the goal is at most 1.3).
#include "common/BenchSupport.h"
#include "common/TaskViews.h"

#include "core/DataMgr.Center.h"
#include "core/SQLite.Base.h"
#include "platform/Clock.h"
#include "tasks/store/DataMgr.Day.h"
#include "tasks/ui/Frame.QuadrantGrid.h"
#include "tasks/ui/Frame.TodayView.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int TaskCount = 100000;
constexpr int Rounds = 5;
const QDateTime Noon(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);

struct TDayPageAccount : BenchSupport::TBenchAccount {
    std::unique_ptr<TFamTodayView> Page;
};

std::unique_ptr<TDayPageAccount> MakeAccount()
{
    auto a = std::make_unique<TDayPageAccount>();
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmToday] = &TDataMgrToday::Factory;
    a->Open(hooks);
    BenchSupport::InsertDayTasks(*a->Center->GetDMSQLite(true), TaskCount, Noon);
    a->Page = std::make_unique<TFamTodayView>();
    a->Page->resize(1200, 700);
    a->Page->show();
    QCoreApplication::processEvents();
    return a;
}

void DayPagesShow(benchmark::State& state)
{
    BenchSupport::EnsureWidgetApplication();
    Platform::TFixedClock clock(Noon);
    BenchSupport::TFixedMachine machine(&clock);
    std::unique_ptr<TDayPageAccount> account = MakeAccount();
    TFamTodayView& page = *account->Page;
    std::vector<double> show, load;
    int shown = 0;
    const auto measureShow = [&] {
        const auto start = std::chrono::steady_clock::now();
        page.tvFolderChange(BenchSupport::CloudRoot());
        for (int q = 1; q <= 4; ++q)
            page.Grid(q)->gtvTable->doItemsLayout();
        const double seconds = BenchSupport::Since(start);
        shown = 0;
        for (int q = 1; q <= 4; ++q)
            shown += page.Grid(q)->MemData()->RecordCount();
        return seconds;
    };
    TDataMgrToday day;
    const auto measureLoad = [&] {
        const auto start = std::chrono::steady_clock::now();
        day.LoadTaskAndActiveTask(true);
        return BenchSupport::Since(start);
    };
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            BenchSupport::InTurn(round, [&] { show.push_back(measureShow()); }, [&] { load.push_back(measureLoad()); });
        }
    }
    state.counters["vs_split_load"] = BenchSupport::Median(show) / BenchSupport::Median(load);
    state.counters["show_ms"] = BenchSupport::Median(show) * 1000;
    state.counters["load_ms"] = BenchSupport::Median(load) * 1000;
    state.counters["rows"] = shown;
    if (shown == 0)
        state.SkipWithError("the page shows no rows");
    account->Page.reset();
    SetDataMgrCenter(nullptr);
    account.reset();
}

} // namespace

BENCHMARK(DayPagesShow)->Iterations(1)->Unit(benchmark::kMillisecond);
