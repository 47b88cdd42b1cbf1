// The next-action list of a 100,000-task account (73,000 of them next
// actions): the account-wide query (kinds 3, 5, 6, 7, 10, live rows, latest
// start first) and the fill of the next-action model,
// TDataMgrNextAction::LoadTask (the checked and derived columns computed in
// the statement, the rows streamed into the dataset, then put in order),
// against the same rows read by a raw loop: the table class's statement
// with its ORDER BY and values, stepped with every column read into typed
// memory (texts as QString, numbers as 64-bit integers and doubles), nothing
// else. The tasks hang below 500 projects. Run twice: without a project
// cache (the project-subject column is the empty text) and with the data
// centre's project cache loaded (each row shows its project's subject, as
// in the program).
//
// Both sides run in the same process on the same database; rounds alternate
// which goes first. Counters are medians over the rounds.
//
// vs_raw: the model's load over the raw loop (the goal is at most 1.3).
// model_ms, raw_ms: milliseconds per load; rows: the rows each side read.
#include "common/BenchSupport.h"
#include "common/TaskRawRows.h"

#include "core/DataMgr.Center.h"
#include "tasks/store/DataMgr.NextAction.h"
#include "tasks/store/DataMgr.ProjectCache.h"
#include "tasks/store/SQLite.NextAction.h"

#include <benchmark/benchmark.h>

#include <QUuid>

#include <array>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using BenchSupport::Median;
using BenchSupport::Since;

constexpr int TaskCount = 100000;
constexpr int Rounds = 9;

struct TAccount : BenchSupport::TBenchAccount {
    TDataMgrNextAction* Model = nullptr;
    // What the raw loop read last; like the model's rows, dropped by the
    // next read.
    std::vector<TaskRawRows::TRawRow> RawRows;
};

// Kinds in the proportions of a working account: mostly tasks, some of
// every other kind, a few the list leaves out.
TGTDType KindOf(int i)
{
    static const TGTDType kinds[] = {gtdTask, gtdTask, gtdTask, gtdTask, gtdTask, gtdTask, gtdTask, gtdTask,
                                     gtdMeeting, gtdMeeting, gtdAwait, gtdDelegation, gtdConnectList, gtdFolder,
                                     gtdProject, gtdProject, gtdNotandum, gtdInbox, gtdTask, gtdTask};
    return kinds[i % std::size(kinds)];
}

std::unique_ptr<TAccount> MakeAccount(bool projectCache)
{
    auto a = std::make_unique<TAccount>();
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmNextAction] = &TDataMgrNextAction::Factory;
    if (projectCache)
        hooks.Factories[dmProjectCache] = &TDataMgrProjectCache::Factory;
    a->Open(hooks);
    a->Model = a->Center->DataMgr<TDataMgrNextAction>(dmNextAction);

    TDMSQLite& db = *a->Center->GetDMSQLite(true);
    TDMSQLiteTransaction transaction(db);
    Platform::TSqlStatement st = db.Prepare(QStringLiteral(
        "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Context, Status, CompletedPercent, StartDT, "
        "ScheduleDT, EndDT, Quadrant, Tag, Remark, ParentID, OrderIndex, DeleteFlag, CreateDT, UpdateDT, "
        "ClientModify) VALUES (?1, ?2, ?3, 2, ?4, ?5, 0, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, 1700000000, "
        "1700000000, 0)"));
    for (int i = 0; i < TaskCount; ++i) {
        st.BindText(1, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        st.BindText(2, QStringLiteral("Task %1 of the plan").arg((i * 7919) % TaskCount));
        st.BindInt64(3, KindOf(i));
        if (i % 4)
            st.BindText(4, QStringLiteral("context %1").arg(i % 7));
        else
            st.BindNull(4);
        st.BindInt64(5, 1 + i % 6);
        const auto date = [&st](int index, bool set, qint64 seconds) {
            if (set)
                st.BindInt64(index, seconds);
            else
                st.BindNull(index);
        };
        date(6, i % 3 != 0, 1700000000 + qint64(i) * 60);
        date(7, i % 5 == 0, 1700000000 + qint64(i) * 90);
        date(8, i % 2 == 0, 1700000000 + qint64(i) * 120);
        st.BindInt64(9, i % 5);
        st.BindText(10, QStringLiteral("tag %1").arg(i % 11));
        if (i % 3 == 0)
            st.BindText(11, QStringLiteral("A remark of some length about task %1").arg(i));
        else
            st.BindNull(11);
        st.BindText(12, QStringLiteral("PARENT-%1").arg(i % 500));
        st.BindInt64(13, i / 500 + 1);
        st.BindInt64(14, i % 50 == 0 ? 1 : 0);
        st.Execute();
        st.Reset();
    }
    // The parents: projects, out of the list's kinds.
    Platform::TSqlStatement parent = db.Prepare(QStringLiteral(
        "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, OrderIndex, DeleteFlag, "
        "CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, 2, 2, 1, 0, ?3, 0, 1700000000, 1700000000, 0)"));
    for (int i = 0; i < 500; ++i) {
        parent.BindText(1, QStringLiteral("PARENT-%1").arg(i));
        parent.BindText(2, QStringLiteral("Project %1").arg(i));
        parent.BindInt64(3, i + 1);
        parent.Execute();
        parent.Reset();
    }
    transaction.Commit();
    if (auto* cache = a->Center->DataMgr<TDataMgrProjectCache>(dmProjectCache))
        cache->Load();
    return a;
}

// Seconds per read; rows receives the number of rows.
double RawRead(TAccount& a, int& rows)
{
    TDMSQLite& db = *a.Center->GetDMSQLite(true);
    const TTaskSelect select = TSQLiteNextAction::SelectTask();
    std::vector<TaskRawRows::TRawRow>& kept = a.RawRows;
    const auto start = std::chrono::steady_clock::now();
    kept.clear();
    Platform::TSqlStatement st = db.Prepare(QStringLiteral("SELECT ") + TSQLiteTask::FieldList() + select.From());
    st.BindAll(select.Params());
    kept.reserve(TaskCount);
    TaskRawRows::ReadRows(st, kept);
    const double seconds = Since(start);
    rows = int(kept.size());
    return seconds;
}

double ModelLoad(TAccount& a, int& rows)
{
    const auto start = std::chrono::steady_clock::now();
    a.Model->LoadTask(true);
    const double seconds = Since(start);
    rows = a.Model->MemData()->RecordCount();
    return seconds;
}

void NextActions(benchmark::State& state, bool projectCache)
{
    BenchSupport::TFixedMachine machine;
    std::unique_ptr<TAccount> account = BenchSupport::MadeOrSkipped(state, [&] { return MakeAccount(projectCache); });
    if (!account)
        return;
    int modelRows = 0;
    int rawRows = 0;
    // Warm both: statement caches, the page cache, the dataset's storage.
    ModelLoad(*account, modelRows);
    RawRead(*account, rawRows);
    const TDataMgrNextAction& m = *account->Model;
    const bool shown = !m.MemData()->SlotValue(m.MemData()->FirstSlot(), m.FProjectSubject->Index()).toString().isEmpty();
    if (shown != projectCache) {
        state.SkipWithError("the rows do not show the projects the account was made with");
        SetDataMgrCenter(nullptr);
        return;
    }
    if (modelRows != rawRows || modelRows == 0) {
        state.SkipWithError("the model and the raw loop read different rows");
        SetDataMgrCenter(nullptr);
        return;
    }

    std::vector<double> ratios, model, raw;
    int round = 0;
    for (auto _ : state) {
        double m = 0;
        double r = 0;
        BenchSupport::InTurn(
            round, [&] { m = ModelLoad(*account, modelRows); }, [&] { r = RawRead(*account, rawRows); });
        ratios.push_back(m / r);
        model.push_back(m);
        raw.push_back(r);
        state.SetIterationTime(m);
        ++round;
    }
    state.counters["vs_raw"] = Median(ratios);
    state.counters["model_ms"] = Median(model) * 1e3;
    state.counters["raw_ms"] = Median(raw) * 1e3;
    state.counters["rows"] = modelRows;

    SetDataMgrCenter(nullptr);
    account.reset();
}
BENCHMARK_CAPTURE(NextActions, without_project_cache, false)
    ->UseManualTime()
    ->Iterations(Rounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NextActions, with_project_cache, true)
    ->UseManualTime()
    ->Iterations(Rounds)
    ->Unit(benchmark::kMillisecond);

} // namespace
