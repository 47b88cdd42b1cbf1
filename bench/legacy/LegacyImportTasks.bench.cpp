// The whole import of the Task table of an old "GTD.mdb" of 100,000 tasks
// (reader process, stage, conversion, rows and summary documents in the
// account's task database, in one transaction), against libmdb in this
// process reading the table alone, measured in the same run on the same
// file; once with the tasks spread under 50 projects, once all under one.
// - vs_floor = import_ms / floor_ms (goal: at most 1.5), where the floor is
//   the rows the import wrote inserted again through plain SQLite into a
//   fresh account of the same schema and settings (LegacyBenchAccount.h);
// - vs_libmdb = import_ms / libmdb_ms, for information;
// - one_parent_growth = time per row under one project / time per row
//   under 50 (goal: at most 1.2; reported by the one-project case, which
//   runs second);
// - rows_per_s of the import; libmdb_ms, import_ms (means), and the parts
//   of the import: stage_ms (reader and stage), rows_ms (conversion and
//   writes), commit_ms (the commits).
// The account is opened as the program opens it (upgraded, with its
// indexes).
// DAYMARK_BENCH_LEGACY_ROWS changes the row count.
#include "core/AppPaths.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "legacy/Access.DMAccess.h"
#include "legacy/Access.TaskSide.h"
#include "legacy/LegacySource.h"
#include "legacy/LegacyStage.h"
#include "support/JetWriter.h"
#include "support/OldSchema.h"

#include <benchmark/benchmark.h>

#include "LegacyBenchAccount.h"
#include "LibmdbLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

// Live tasks, each under project (row % AProjects).
QString TaskFile(int AProjects)
{
    const QString path = Folder().filePath(QStringLiteral("p%1/GTD.mdb").arg(AProjects));
    if (QFile::exists(path))
        return path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const std::vector<TJetColumn> columns = OldSchema::Columns(QStringLiteral("Task"), true);
    TJetWriter w(path);
    w.BeginTable(QStringLiteral("Task"), columns);
    for (int r = 0; r < RowCount(); ++r) {
        QVariantList row;
        for (const TJetColumn& c : columns) {
            if (c.Type == TJetType::Ole)
                row << QVariant();
            else if (c.Name == QStringLiteral("DeleteFlag"))
                row << false;
            else if (c.Name == QStringLiteral("ProjectID"))
                row << QStringLiteral("{P%1}").arg(r % AProjects);
            else if (c.Name == QStringLiteral("ParentID"))
                row << QString();
            else if (c.Name == QStringLiteral("Content"))
                row << OldSchema::Sample(c, r, 500);
            else if (c.Name == QStringLiteral("Summary"))
                row << OldSchema::Sample(c, r, 200);
            else
                row << OldSchema::Sample(c, r);
        }
        w.AddRow(row);
    }
    w.Finish();
    return path;
}

double PerRow50 = 0;

void Run(benchmark::State& state, int AProjects)
{
    const QString file = TaskFile(AProjects);
    TLegacySource::SetReaderProgram(QStringLiteral(DAYMARK_LEGACY_READER));
    double libmdbMs = 0;
    double importMs = 0;
    double stageMs = 0;
    double rowsMs = 0;
    double commitMs = 0;
    double floorMs = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TBenchAccount account(Folder().filePath(QStringLiteral("account%1-%2/").arg(AProjects).arg(runs)));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (LibmdbLoop(file, {QStringLiteral("Task")}) != RowCount())
            state.SkipWithError("libmdb gave a wrong row count");
        const auto t1 = std::chrono::steady_clock::now();
        {
            auto stage = std::make_unique<TLegacyStage>(Folder().filePath(QStringLiteral("stage%1-%2").arg(AProjects).arg(runs)),
                                                        QByteArrayLiteral("bench-stage-key"));
            TLegacySource::StageFile(file, *stage, {QStringLiteral("Task")});
            const auto staged = std::chrono::steady_clock::now();
            TDMAccess access;
            TDMSQLiteTransaction transaction(account.Task);
            TDMSQLiteTransaction attachments(account.Attachment);
            TAccessTask(access, *stage, {&account.Task, &account.Knowledge, &account.Attachment}).LoadAccessTask();
            const auto written = std::chrono::steady_clock::now();
            transaction.Commit();
            attachments.Commit();
            const auto committed = std::chrono::steady_clock::now();
            stageMs += std::chrono::duration<double, std::milli>(staged - t1).count();
            rowsMs += std::chrono::duration<double, std::milli>(written - staged).count();
            commitMs += std::chrono::duration<double, std::milli>(committed - written).count();
        }
        const auto t2 = std::chrono::steady_clock::now();
        libmdbMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        importMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        floorMs += 1000 * LegacyBench::InsertFloorSeconds(
                              account, Folder().filePath(QStringLiteral("floor%1-%2/").arg(AProjects).arg(runs)));
        ++runs;
    }
    const double perRow = importMs / runs / RowCount();
    state.counters["libmdb_ms"] = libmdbMs / runs;
    state.counters["import_ms"] = importMs / runs;
    state.counters["vs_libmdb"] = importMs / libmdbMs;
    state.counters["floor_ms"] = floorMs / runs;
    state.counters["vs_floor"] = importMs / floorMs;
    state.counters["rows_per_s"] = RowCount() * runs / (importMs / 1000.0);
    state.counters["stage_ms"] = stageMs / runs;
    state.counters["rows_ms"] = rowsMs / runs;
    state.counters["commit_ms"] = commitMs / runs;
    if (AProjects == 50)
        PerRow50 = perRow;
    else if (PerRow50 > 0)
        state.counters["one_parent_growth"] = perRow / PerRow50;
}

void BM_LegacyImportTasks50(benchmark::State& state)
{
    Run(state, 50);
}
BENCHMARK(BM_LegacyImportTasks50)->Name("LegacyImportTasks/50_projects")->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LegacyImportTasks1(benchmark::State& state)
{
    Run(state, 1);
}
BENCHMARK(BM_LegacyImportTasks1)->Name("LegacyImportTasks/1_project")->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The summary documents take the template from the program folder.
    QDir().mkpath(Folder().filePath(QStringLiteral("home/Config")));
    QFile::copy(QStringLiteral(DAYMARK_SHIPPED_DIR "/Config/HTMLTemplate.html"),
                Folder().filePath(QStringLiteral("home/Config/HTMLTemplate.html")));
    SetAppDir(Folder().filePath(QStringLiteral("home")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
