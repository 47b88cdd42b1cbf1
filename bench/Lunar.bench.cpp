// Speed of the lunar calendar layer: one solar year of days converted.
#include "platform/LunarCalendar.h"
#include "core/LunarFunc.h"

#include <benchmark/benchmark.h>

namespace LC = Platform::LunarCalendar;

static void BM_SolarToLunarYear(benchmark::State& state)
{
    const QDate first(2024, 1, 1);
    for (auto _ : state) {
        for (QDate date = first; date.year() == 2024; date = date.addDays(1))
            benchmark::DoNotOptimize(LC::SolarToLunar(date));
    }
    state.SetItemsProcessed(state.iterations() * 366);
}
BENCHMARK(BM_SolarToLunarYear);

static void BM_SolarTermOfDayYear(benchmark::State& state)
{
    const QDate first(2024, 1, 1);
    for (auto _ : state) {
        for (QDate date = first; date.year() == 2024; date = date.addDays(1))
            benchmark::DoNotOptimize(LC::SolarTermOfDay(date));
    }
    state.SetItemsProcessed(state.iterations() * 366);
}
BENCHMARK(BM_SolarTermOfDayYear);

// The calendar view's day texts for a year of day cells.
static void BM_LunarDayTextYear(benchmark::State& state)
{
    const QDate first(2024, 1, 1);
    for (auto _ : state) {
        for (QDate date = first; date.year() == 2024; date = date.addDays(1))
            benchmark::DoNotOptimize(GetLunarDayText(date));
    }
    state.SetItemsProcessed(state.iterations() * 366);
}
BENCHMARK(BM_LunarDayTextYear);

// Lunar birthdays: one search per day of the year.
static void BM_FindLunarDaySolarDateYear(benchmark::State& state)
{
    const QDate first(2024, 1, 1);
    for (auto _ : state) {
        for (QDate date = first; date.year() == 2024; date = date.addDays(1))
            benchmark::DoNotOptimize(FindLunarDaySolarDate(date));
    }
    state.SetItemsProcessed(state.iterations() * 366);
}
BENCHMARK(BM_FindLunarDaySolarDateYear);
