// Speed of the in-memory dataset at the sizes the data managers reach.
#include "platform/MemData.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

// Fill looks these fields up by name, so a renamed field must change in both places; call this
// before Fill, which expects an open dataset.
void Define(TMemData& data)
{
    data.AddField("TaskID", ftString, 36);
    data.AddField("Subject", ftWideMemo);
    data.AddField("OrderIndex", ftInteger);
    data.AddField("StartDT", ftDateTime);
    data.Open();
}

// Appends rows with keys "0" to rows - 1. When bookmarks is given, one is pushed after each Post,
// so in a vector passed in empty, entry i belongs to row i.
void Fill(TMemData& data, int rows, std::vector<TBookmark>* bookmarks = nullptr)
{
    // Looked up once, so the timed loop in BM_Append doesn't pay for a search by name per value.
    TMemField* key = data.FieldByName("TaskID");
    TMemField* subject = data.FieldByName("Subject");
    TMemField* order = data.FieldByName("OrderIndex");
    TMemField* start = data.FieldByName("StartDT");
    const QDateTime when(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    TMemDataUpdateGuard guard(data);
    for (int i = 0; i < rows; ++i) {
        data.Append();
        key->SetAsString(QString::number(i));
        subject->SetAsString(QStringLiteral("Task"));
        order->SetAsInteger(i);
        start->SetAsDateTime(when);
        data.Post();
        if (bookmarks)
            bookmarks->push_back(data.GetBookmark());
    }
}

// Each iteration builds a new dataset, so its creation and destruction count in the time along
// with the appends.
void BM_Append(benchmark::State& state)
{
    for (auto _ : state) {
        TMemData data;
        Define(data);
        Fill(data, int(state.range(0)));
        benchmark::DoNotOptimize(data.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Append)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GotoBookmark(benchmark::State& state)
{
    TMemData data;
    Define(data);
    std::vector<TBookmark> bookmarks;
    Fill(data, int(state.range(0)), &bookmarks);
    // The fixed seed gives every run the same sequence of rows.
    QRandomGenerator rng(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(data.GotoBookmark(bookmarks[rng.bounded(int(bookmarks.size()))]));
}
BENCHMARK(BM_GotoBookmark)->Arg(100000);

// Deleting rows spread over the table, each found by bookmark first: the
// pattern of a manager applying announced deletions.
void BM_DeleteByBookmark(benchmark::State& state)
{
    for (auto _ : state) {
        // Deleting uses up rows, so each iteration needs a full table again; building it stays out
        // of the measured time.
        state.PauseTiming();
        TMemData data;
        Define(data);
        std::vector<TBookmark> bookmarks;
        Fill(data, int(state.range(0)), &bookmarks);
        state.ResumeTiming();
        // At 100,000 rows this deletes rows 0, 100, up to 99,900: 1,000 deletions per iteration.
        for (size_t i = 0; i < bookmarks.size(); i += 100) {
            data.GotoBookmark(bookmarks[i]);
            data.Delete();
        }
    }
}
BENCHMARK(BM_DeleteByBookmark)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
