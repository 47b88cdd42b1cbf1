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
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/ProgramFolder.h"
#include "core/SQLite.Base.h"
#include "platform/Clock.h"
#include "platform/NetworkAdapter.h"
#include "tasks/store/DataMgr.Day.h"
#include "tasks/store/SQLite.Today.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int TaskCount = 100000;
const QDateTime Noon(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);

class TDayAdapters : public Platform::INetworkAdapters {
public:
    QByteArray HardwareAddress(int adapterNumber) const override
    {
        return adapterNumber == 0 ? QByteArray::fromHex("0a1b2c3d4e5f") : QByteArray();
    }
};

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

struct TDayAccount {
    QTemporaryDir Home;
    std::unique_ptr<TDataMgrCenter> Center;
    TDataMgrToday* Today = nullptr;
    TSingleDay Single;
};

std::unique_ptr<TDayAccount> MakeDayAccount()
{
    auto a = std::make_unique<TDayAccount>();
    QString shipped = qEnvironmentVariable("DAYMARK_SHIPPED_DIR");
    if (shipped.isEmpty())
        shipped = QStringLiteral(DAYMARK_SHIPPED_DIR);
    for (const QString& file : RequiredFiles()) {
        const QString target = a->Home.filePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(shipped + QLatin1Char('/') + file, target))
            throw std::runtime_error("cannot copy the shipped file " + file.toStdString());
    }
    SetAppDir(a->Home.path());
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmToday] = &TDataMgrToday::Factory;
    a->Center = std::make_unique<TDataMgrCenter>(hooks);
    SetDataMgrCenter(a->Center.get());
    a->Center->Connect();
    a->Today = a->Center->DataMgr<TDataMgrToday>(dmToday);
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
    return a;
}

double Seconds(const std::chrono::steady_clock::time_point& from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double MedianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double SplitLoad(TDayAccount& a, int& rows)
{
    const auto start = std::chrono::steady_clock::now();
    a.Today->LoadTaskAndActiveTask(true);
    const double seconds = Seconds(start);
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
    const double seconds = Seconds(start);
    rows = a.Single.MemData()->RecordCount();
    return seconds;
}

void DayQuadrants(benchmark::State& state)
{
    TDayAdapters adapters;
    Platform::TFixedClock clock(Noon);
    Platform::SetNetworkAdapters(&adapters);
    Platform::SetClock(&clock);
    const auto finish = [] {
        SetDataMgrCenter(nullptr);
        Platform::SetClock(nullptr);
        Platform::SetNetworkAdapters(nullptr);
    };
    std::unique_ptr<TDayAccount> account;
    try {
        account = MakeDayAccount();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        finish();
        return;
    }
    int splitRows = 0;
    int singleRows = 0;
    SplitLoad(*account, splitRows);
    SingleLoad(*account, singleRows);
    if (splitRows != singleRows || splitRows == 0) {
        state.SkipWithError("the split and the single load read different rows");
        account.reset();
        finish();
        return;
    }
    std::vector<double> ratios, split, single;
    int round = 0;
    for (auto _ : state) {
        double s = 0;
        double o = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side + round) % 2 == 0)
                s = SplitLoad(*account, splitRows);
            else
                o = SingleLoad(*account, singleRows);
        }
        ratios.push_back(s / o);
        split.push_back(s);
        single.push_back(o);
        state.SetIterationTime(s);
        ++round;
    }
    state.counters["vs_single"] = MedianOf(ratios);
    state.counters["split_ms"] = MedianOf(split) * 1e3;
    state.counters["single_ms"] = MedianOf(single) * 1e3;
    state.counters["rows"] = splitRows;
    account.reset();
    finish();
}
BENCHMARK(DayQuadrants)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace
