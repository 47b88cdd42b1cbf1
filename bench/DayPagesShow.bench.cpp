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

#include "core/DataMgr.Center.h"
#include "core/SQLite.Base.h"
#include "platform/Clock.h"
#include "tasks/store/DataMgr.Day.h"
#include "tasks/ui/Frame.QuadrantGrid.h"
#include "tasks/ui/Frame.TodayView.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int TaskCount = 100000;
constexpr int Rounds = 5;
const QDateTime Noon(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);

struct TDayPageAccount {
    QTemporaryDir Home;
    std::unique_ptr<TDataMgrCenter> Center;
    std::unique_ptr<TFamTodayView> Page;
};

std::unique_ptr<TDayPageAccount> MakeAccount()
{
    auto a = std::make_unique<TDayPageAccount>();
    BenchSupport::MakeProgramFolder(a->Home.path());
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmToday] = &TDataMgrToday::Factory;
    a->Center = std::make_unique<TDataMgrCenter>(hooks);
    SetDataMgrCenter(a->Center.get());
    a->Center->Connect();
    // Dates spread over three weeks around the day, a third without a
    // start, kinds, statuses and quadrants mixed.
    a->Center->GetDMSQLite(true)->SQLExce(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < :count) "
            "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, StartDT, "
            "ScheduleDT, EndDT, Quadrant, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
            "SELECT hex(randomblob(16)), 'Task ' || i, CASE i % 7 WHEN 0 THEN 3 WHEN 1 THEN 5 WHEN 2 THEN 7 "
            "WHEN 3 THEN 10 WHEN 4 THEN 2 ELSE 6 END, 2, 1 + i % 6, 0, "
            "CASE WHEN i % 3 = 0 THEN NULL ELSE :day + (i % 21 - 10) * 86400 + i % 86400 END, "
            "CASE WHEN i % 5 = 0 THEN :day + (i % 13 - 6) * 86400 END, "
            "CASE WHEN i % 4 = 0 THEN :day + (i % 9 - 4) * 86400 END, i % 5, i, 0, :day, :day, 0 FROM n"),
        {{QStringLiteral("count"), TaskCount}, {QStringLiteral("day"), DateTimeToSeconds(Noon)}});
    a->Page = std::make_unique<TFamTodayView>();
    a->Page->resize(1200, 700);
    a->Page->show();
    QCoreApplication::processEvents();
    return a;
}

TFolderProjectData CloudRoot()
{
    TFolderProjectData node;
    node.TaskID = CloudRootID;
    node.FolderProjectType = fptCloudAccount;
    node.CloudAccount = true;
    return node;
}

void DayPagesShow(benchmark::State& state)
{
    BenchSupport::EnsureWidgetApplication();
    BenchSupport::TAdapters adapters;
    Platform::TFixedClock clock(Noon);
    Platform::SetNetworkAdapters(&adapters);
    Platform::SetClock(&clock);
    std::unique_ptr<TDayPageAccount> account = MakeAccount();
    TFamTodayView& page = *account->Page;
    std::vector<double> show, load;
    int shown = 0;
    const auto measureShow = [&] {
        const auto start = std::chrono::steady_clock::now();
        page.tvFolderChange(CloudRoot());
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
            if (round % 2) {
                load.push_back(measureLoad());
                show.push_back(measureShow());
            } else {
                show.push_back(measureShow());
                load.push_back(measureLoad());
            }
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
    Platform::SetClock(nullptr);
    Platform::SetNetworkAdapters(nullptr);
}

} // namespace

BENCHMARK(DayPagesShow)->Iterations(1)->Unit(benchmark::kMillisecond);
