// Grouping 100,000 rows of a list by one column (20 contexts in random
// order) and opening one group, as a grid does when the user groups by a
// column, against a typed sort of the same rows by the same column through
// the dataset's model, both in the same round, alternating which goes
// first. Counters are medians over the rounds:
//
// vs_sort: grouping (with one group opened: its rows counted and its first
//   screenful read) over the typed sort.
// edit_vs_recount: an edit that moves one row to another group, as the
//   dataset tells it to both models, over counting the rows of its old
//   group one by one (what re-counting one group costs).
#include "common/BenchClock.h"

#include "platform/GroupingModel.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <chrono>
#include <vector>

namespace {

using BenchSupport::Median;
using BenchSupport::Since;

constexpr int RowCount = 100000;
constexpr int ContextCount = 20;

struct TList {
    TMemData Data;
    TMemField* Id;
    TMemField* Subject;
    TMemField* Context;
    TList()
    {
        Id = Data.AddField("TaskID", ftInteger);
        Subject = Data.AddField("Subject", ftWideMemo);
        Context = Data.AddField("Context", ftString, 50);
        Data.AddField("Status", ftInteger);
        Data.SetKeyFields({"TaskID"});
        Data.Open();
        QRandomGenerator rng(7);
        TMemDataUpdateGuard guard(Data);
        for (int i = 0; i < RowCount; ++i) {
            Data.Append();
            Id->SetAsInteger(i);
            Subject->SetAsString(QStringLiteral("Task %1").arg(rng.bounded(RowCount)));
            Context->SetAsString(QStringLiteral("Context %1").arg(rng.bounded(ContextCount)));
            Data.FieldByName("Status")->SetAsInteger(1 + rng.bounded(6));
            Data.Post();
        }
    }
};

void GroupRows(benchmark::State& state)
{
    TList list;
    TMemDataModel sorted(&list.Data);
    TMemDataModel source(&list.Data);
    TGroupingModel grouped(&source);
    const int context = list.Context->Index();
    std::vector<double> ratios;
    std::vector<double> editRatios;
    int round = 0;
    for (auto _ : state) {
        sorted.sort(-1);
        grouped.SetGroupColumns({});
        double groupTime = 0;
        double sortTime = 0;
        for (int side = 0; side < 2; ++side) {
            const auto start = std::chrono::steady_clock::now();
            if ((side + round) % 2 == 0) {
                grouped.SetGroupColumns({context});
                const QModelIndex group = grouped.index(0, 0);
                const int rows = grouped.rowCount(group);
                for (int r = 0; r < std::min(rows, 50); ++r)
                    benchmark::DoNotOptimize(grouped.index(r, 1, group).data());
                groupTime = Since(start);
            } else {
                sorted.sort(context, Qt::AscendingOrder);
                benchmark::DoNotOptimize(sorted.index(0, 1).data());
                sortTime = Since(start);
            }
        }
        state.SetIterationTime(groupTime);
        ratios.push_back(groupTime / sortTime);

        // One row to another group, and back (so every round starts alike).
        const QModelIndex first = grouped.index(0, 0, grouped.index(0, 0));
        const int slot = grouped.SlotOfIndex(first);
        const QString oldContext = list.Data.SlotText(slot, context);
        list.Data.GotoBookmark(list.Data.SlotBookmark(slot));
        auto start = std::chrono::steady_clock::now();
        list.Data.Edit();
        list.Context->SetAsString(QStringLiteral("Context %1").arg(ContextCount - 1));
        list.Data.Post();
        const double editTime = Since(start);
        list.Data.Edit();
        list.Context->SetAsString(oldContext);
        list.Data.Post();

        start = std::chrono::steady_clock::now();
        const QModelIndex group = grouped.index(0, 0);
        int count = 0;
        for (int r = 0; r < grouped.rowCount(group); ++r)
            count += grouped.index(r, 0, group).isValid();
        benchmark::DoNotOptimize(count);
        const double recountTime = Since(start);
        editRatios.push_back(editTime / recountTime);
        ++round;
    }
    state.counters["vs_sort"] = Median(ratios);
    state.counters["edit_vs_recount"] = Median(editRatios);
    state.SetItemsProcessed(state.iterations() * RowCount);
}
BENCHMARK(GroupRows)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace
