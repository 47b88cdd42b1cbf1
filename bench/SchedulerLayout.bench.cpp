// The calendar's layout against baselines measured in the same round,
// alternating which side goes first. Counters are medians over the rounds:
//
// month_vs_sort: laying out a month view (1,200 x 800 pixels) that holds
//   10,000 events, over sorting the same events by start (an index sort,
//   as a list view would).
// grid_growth: an hourly time grid showing one week, its 10,000 events
//   spread across ten years, over the same week with the events spread
//   across one month: only the visible window may cost.
#include "common/BenchClock.h"

#include "tasks/store/SchedulerLayout.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

using BenchSupport::Median;
using BenchSupport::Since;

constexpr int EventCount = 10000;

std::vector<TSchedulerEvent> Events(const QDate& from, int days, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<TSchedulerEvent> events;
    events.reserve(EventCount);
    const qint64 first = SchedulerDateToSeconds(from);
    for (int i = 0; i < EventCount; ++i) {
        TSchedulerEvent e;
        e.Key = QStringLiteral("E%1").arg(i);
        e.Caption = QStringLiteral("Task %1").arg(i);
        e.Start = first + static_cast<qint64>(random() % (static_cast<unsigned>(days) * 86400u)) / 300 * 300;
        e.Finish = e.Start + static_cast<qint64>(random() % 36) * 300;
        events.push_back(e);
    }
    return events;
}

void SchedulerLayout(benchmark::State& state)
{
    const QDate month(2026, 12, 1);
    const TSchedulerEvents monthEvents(Events(month, 31, 7));
    const TSchedulerEvents tenYears(Events(QDate(2020, 1, 1), 3653, 11));
    TSchedulerOptions options;
    options.TimeGridMajorUnit = 1;
    options.TimeGridMinorUnit = 0;

    TSchedulerView monthView;
    monthView.View = cdvMonth;
    monthView.Anchor = QDate(2026, 12, 14);
    TSchedulerView grid;
    grid.View = cdvTimeGrid;
    grid.Anchor = QDate(2026, 12, 14);
    grid.GridStart = SchedulerDateToSeconds(grid.Anchor);
    // A week of 30-minute columns at 50 pixels.
    const QSizeF gridViewport(7 * 48 * 50, 600);

    std::vector<double> monthRatios, gridRatios;
    int round = 0;
    for (auto _ : state) {
        double layoutTime = 0, sortTime = 0, wideTime = 0, narrowTime = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side + round) % 2 == 0) {
                const auto start = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(TSchedulerLayout::Layout(monthEvents, monthView, options, QSizeF(1200, 800)));
                layoutTime = Since(start);
                const auto wide = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(TSchedulerLayout::Layout(tenYears, grid, options, gridViewport));
                wideTime = Since(wide);
            } else {
                const auto start = std::chrono::steady_clock::now();
                std::vector<int> order(static_cast<size_t>(monthEvents.Count()));
                for (int i = 0; i < monthEvents.Count(); ++i)
                    order[static_cast<size_t>(i)] = monthEvents.Count() - 1 - i;
                std::sort(order.begin(), order.end(),
                          [&](int a, int b) { return monthEvents.At(a).Start < monthEvents.At(b).Start; });
                benchmark::DoNotOptimize(order.data());
                sortTime = Since(start);
                const auto narrow = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(TSchedulerLayout::Layout(monthEvents, grid, options, gridViewport));
                narrowTime = Since(narrow);
            }
        }
        state.SetIterationTime(layoutTime);
        monthRatios.push_back(layoutTime / sortTime);
        gridRatios.push_back(wideTime / narrowTime);
        ++round;
    }
    state.counters["month_vs_sort"] = Median(monthRatios);
    state.counters["grid_growth"] = Median(gridRatios);
}
BENCHMARK(SchedulerLayout)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace
