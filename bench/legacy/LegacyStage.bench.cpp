// Reading an old "GTD.mdb" of 100,000 tasks (the 28 columns the task
// importer reads, a 500-character Content and a 200-character Summary)
// through the reader process into a stage, against libmdb in this process
// fetching every row and converting every value, measured in the same run
// on the same file:
// - vs_libmdb = stage_ms / libmdb_ms (goal: at most 1.5);
// - rows_per_s through the stage; libmdb_ms, stage_ms (means);
//   child_peak_mb, the reader's largest resident size.
// DAYMARK_BENCH_LEGACY_ROWS changes the row count.
#include "legacy/LegacySource.h"
#include "legacy/LegacyStage.h"
#include "support/OldSchema.h"

#include <benchmark/benchmark.h>

#include "LibmdbLoop.h"

#include <iconv.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

int RowCount()
{
    const int rows = qEnvironmentVariableIntValue("DAYMARK_BENCH_LEGACY_ROWS");
    return rows > 0 ? rows : 100000;
}

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString TaskFile()
{
    static const QString file = [] {
        const QString path = Folder().filePath(QStringLiteral("GTD.mdb"));
        OldSchema::WriteTasks(path, RowCount());
        return path;
    }();
    return file;
}

void BM_LegacyStage(benchmark::State& state)
{
    const QString file = TaskFile();
    TLegacySource::SetReaderProgram(QStringLiteral(DAYMARK_LEGACY_READER));
    double libmdbMs = 0;
    double stageMs = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (LibmdbLoop(file, {QStringLiteral("Task")}) != RowCount())
            state.SkipWithError("libmdb gave a wrong row count");
        const auto t1 = std::chrono::steady_clock::now();
        {
            TLegacyStage stage(Folder().filePath(QStringLiteral("stage%1").arg(runs)), QByteArrayLiteral("bench-stage-key"));
            TLegacySource::StageFile(file, stage, {QStringLiteral("Task")});
        }
        const auto t2 = std::chrono::steady_clock::now();
        libmdbMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        stageMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        ++runs;
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["libmdb_ms"] = libmdbMs / runs;
    state.counters["stage_ms"] = stageMs / runs;
    state.counters["vs_libmdb"] = stageMs / libmdbMs;
    state.counters["rows_per_s"] = RowCount() * runs / (stageMs / 1000.0);
    state.counters["child_peak_mb"] = usage.ru_maxrss / 1024.0;
}
BENCHMARK(BM_LegacyStage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
