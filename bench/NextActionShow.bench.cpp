// The next-action list over 100,000 next actions of one account, spread
// over 40 contexts and the six statuses. Rounds alternate which side goes
// first; counters are medians.
//
// vs_load: the list loading the account root with every status
// (TFamNextAction::tvFolderChange: the model's load, grouping by context,
// opening every group, focusing the first row) and laying out its rows,
// over the load alone of a model that no view watches, in the same round
// (the goal is at most 1.5).
// regroup_vs_sort: switching the view type (context <-> status, the groups
// opened and laid out) over sorting the same rows by a typed column (start
// date, ascending <-> descending, laid out), in the same round (the goal
// is at most 2).
#include "common/BenchSupport.h"

#include "core/DataMgr.Center.h"
#include "tasks/store/DataMgr.NextAction.h"
#include "tasks/ui/Frame.NextActionView.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Rows = 100000;
constexpr int Contexts = 40;
constexpr int Rounds = 5;

struct TNextAccount : BenchSupport::TBenchAccount {
    std::unique_ptr<TFamNextAction> Frame;
};

std::unique_ptr<TNextAccount> MakeAccount()
{
    auto a = std::make_unique<TNextAccount>();
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmNextAction] = &TDataMgrNextAction::Factory;
    a->Open(hooks);
    TDMSQLite& db = *a->Center->GetDMSQLite(true);
    {
        TDMSQLiteTransaction transaction(db);
        Platform::TSqlStatement st = db.Prepare(QStringLiteral(
            "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, Quadrant, Context, "
            "StartDT, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
            "VALUES (?1, ?2, 6, 2, ?3, 0, ?4, ?5, ?6, ?7, 0, 1700000000, 1700000000, 0)"));
        for (int k = 0; k < Rows; ++k) {
            const QString key = QStringLiteral("T%1").arg(k, 6, 10, QLatin1Char('0'));
            st.BindText(1, key);
            st.BindText(2, QStringLiteral("Subject ") + key);
            st.BindInt64(3, 1 + k % 6);
            st.BindInt64(4, k % 5);
            st.BindText(5, QStringLiteral("Context %1").arg(k % Contexts));
            st.BindInt64(6, 1700000000 + qint64(k) * 977 % 5000000);
            st.BindInt64(7, k + 1);
            st.Execute();
            st.Reset();
        }
        transaction.Commit();
    }
    a->Frame = std::make_unique<TFamNextAction>();
    a->Frame->InitFrameState();
    a->Frame->SetViewType(vtContext);
    a->Frame->SetDataViewType(dvtAll);
    a->Frame->resize(1200, 700);
    a->Frame->show();
    QCoreApplication::processEvents();
    return a;
}

using BenchSupport::Timed;

void NextActionShow(benchmark::State& state)
{
    BenchSupport::EnsureWidgetApplication();
    BenchSupport::TFixedMachine machine;
    std::unique_ptr<TNextAccount> account = MakeAccount();
    TFamNextAction& frame = *account->Frame;
    std::vector<double> show, load, regroup, sort;
    const auto measureShow = [&] {
        return Timed([&] {
            frame.tvFolderChange(BenchSupport::CloudRoot());
            frame.gtvTable->doItemsLayout();
        });
    };
    const auto measureLoad = [&] {
        TDataMgrNextAction model;
        const double seconds = Timed([&] { model.LoadTask(true); });
        if (model.MemData()->RecordCount() != Rows)
            throw std::runtime_error("the model did not load every row");
        return seconds;
    };
    int flip = 0;
    const auto measureRegroup = [&] {
        return Timed([&] {
            frame.SetViewType(frame.ViewType() == vtContext ? vtStatus : vtContext);
            frame.gtvTable->doItemsLayout();
        });
    };
    const auto measureSort = [&] {
        return Timed([&] {
            frame.SortByColumn(QStringLiteral("colStartDT"), (flip++ % 2) ? Qt::DescendingOrder : Qt::AscendingOrder);
            frame.gtvTable->doItemsLayout();
        });
    };
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            BenchSupport::InTurn(
                round, [&] { show.push_back(measureShow()); }, [&] { load.push_back(measureLoad()); });
            BenchSupport::InTurn(
                round, [&] { regroup.push_back(measureRegroup()); }, [&] { sort.push_back(measureSort()); });
        }
    }
    state.counters["vs_load"] = BenchSupport::Median(show) / BenchSupport::Median(load);
    state.counters["regroup_vs_sort"] = BenchSupport::Median(regroup) / BenchSupport::Median(sort);
    state.counters["show_ms"] = BenchSupport::Median(show) * 1000;
    state.counters["load_ms"] = BenchSupport::Median(load) * 1000;
    state.counters["regroup_ms"] = BenchSupport::Median(regroup) * 1000;
    state.counters["sort_ms"] = BenchSupport::Median(sort) * 1000;
    if (frame.MemData()->RecordCount() != Rows)
        state.SkipWithError("the list does not hold every row");
    account->Frame.reset();
    SetDataMgrCenter(nullptr);
    account.reset();
}

} // namespace

BENCHMARK(NextActionShow)->Iterations(1)->Unit(benchmark::kMillisecond);
