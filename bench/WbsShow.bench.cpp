// The work-breakdown list over 100,000 rows of one account: 100 top
// folders, each with 10 projects of 99 tasks. The stored expanded states
// of the account root's view open every folder and every tenth project.
// Rounds alternate which side goes first; counters are medians.
//
// vs_load: the list loading the account root (TFamProjectWBS::
// tvFolderChange: the model's load, then SetDataSet: binding, sorting,
// collapsing, restoring the stored states, focusing) and laying out its
// rows, over the load alone of a model that no view watches, in the same
// round (the goal is at most 1.5).
// show_ms, load_ms: the raw times.
// first_show_ms: the first of the shows, which binds the list to the
// model and sorts it (in the medians once at most).
#include "common/BenchSupport.h"
#include "common/TaskViews.h"

#include "core/DataMgr.Center.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/DataMgr.ProjectWBS.h"
#include "tasks/store/DataMgr.TaskTreeState.h"
#include "tasks/ui/Frame.ProjectWBSFrame.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int TopFolders = 100;
constexpr int Projects = 10;
constexpr int Tasks = 99;
constexpr int Rounds = 5;

struct TWbsAccount : BenchSupport::TBenchAccount {
    std::unique_ptr<TFamProjectWBS> Frame;
};

std::unique_ptr<TWbsAccount> MakeAccount()
{
    auto a = std::make_unique<TWbsAccount>();
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmFolderProject] = &TDataMgrFolderProject::Factory;
    hooks.Factories[dmProjectWBS] = &TDataMgrProjectWBS::Factory;
    hooks.Factories[dmProjectWBSTree] = &TDataMgrProjectWBSTree::Factory;
    a->Open(hooks);
    auto* states = a->Center->DataMgr<TDataMgrProjectWBSTree>(dmProjectWBSTree);
    TDMSQLite& db = *a->Center->GetDMSQLite(true);
    {
        TDMSQLiteTransaction transaction(db);
        Platform::TSqlStatement st = db.Prepare(QStringLiteral(
            "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, Quadrant, ParentID, "
            "OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
            "VALUES (?1, ?2, ?3, 2, 1, 0, 0, ?4, ?5, 0, 1700000000, 1700000000, 0)"));
        const auto insert = [&st](const QString& key, int kind, const QString& parent, int order) {
            st.BindText(1, key);
            st.BindText(2, QStringLiteral("Subject ") + key);
            st.BindInt64(3, kind);
            if (parent.isEmpty())
                st.BindNull(4);
            else
                st.BindText(4, parent);
            st.BindInt64(5, order);
            st.Execute();
            st.Reset();
        };
        for (int f = 0; f < TopFolders; ++f) {
            const QString folder = QStringLiteral("F%1").arg(f, 3, 10, QLatin1Char('0'));
            insert(folder, gtdFolder, QString(), f + 1);
            states->SetExpanded(true, QString(), folder, true);
            for (int p = 0; p < Projects; ++p) {
                const QString project = folder + QStringLiteral("P%1").arg(p);
                insert(project, gtdProject, folder, p + 1);
                if ((f * Projects + p) % 10 == 0)
                    states->SetExpanded(true, QString(), project, true);
                for (int t = 0; t < Tasks; ++t)
                    insert(project + QStringLiteral("T%1").arg(t, 2, 10, QLatin1Char('0')), gtdTask, project,
                           Tasks - t);
            }
        }
        transaction.Commit();
    }
    a->Frame = std::make_unique<TFamProjectWBS>();
    a->Frame->resize(900, 600);
    a->Frame->show();
    QCoreApplication::processEvents();
    return a;
}

double MeasureShow(TWbsAccount& a)
{
    const auto start = std::chrono::steady_clock::now();
    a.Frame->tvFolderChange(BenchSupport::CloudRoot());
    a.Frame->lstGrid->doItemsLayout();
    const double seconds = BenchSupport::Since(start);
    benchmark::DoNotOptimize(a.Frame->lstGrid->isExpanded(a.Frame->IndexOfTask(true, QStringLiteral("F050"))));
    return seconds;
}

double MeasureLoad()
{
    return BenchSupport::WbsModelLoad(TopFolders * (1 + Projects * (1 + Tasks)));
}

void WbsShow(benchmark::State& state)
{
    BenchSupport::EnsureWidgetApplication();
    BenchSupport::TFixedMachine machine;
    std::unique_ptr<TWbsAccount> account = MakeAccount();
    std::vector<double> show;
    std::vector<double> load;
    for (auto _ : state) {
        show.clear();
        load.clear();
        for (int round = 0; round < Rounds; ++round) {
            BenchSupport::InTurn(
                round, [&] { show.push_back(MeasureShow(*account)); }, [&] { load.push_back(MeasureLoad()); });
        }
    }
    const double firstShow = show.empty() ? 0 : show.front();
    const double showMedian = BenchSupport::Median(show);
    const double loadMedian = BenchSupport::Median(load);
    state.counters["vs_load"] = showMedian / loadMedian;
    state.counters["show_ms"] = showMedian * 1000;
    state.counters["load_ms"] = loadMedian * 1000;
    state.counters["first_show_ms"] = firstShow * 1000;
    TFamProjectWBS& frame = *account->Frame;
    if (!frame.IndexOfTask(true, QStringLiteral("F000P0T00")).isValid())
        state.SkipWithError("the list does not show the rows");
    const auto expanded = [&frame](const char* key) {
        return frame.lstGrid->isExpanded(frame.IndexOfTask(true, QLatin1String(key)).siblingAtColumn(0));
    };
    if (!expanded("F050") || !expanded("F050P0") || expanded("F050P1"))
        state.SkipWithError("the stored expanded states are not shown");
    account->Frame.reset();
    SetDataMgrCenter(nullptr);
    account.reset();
}

} // namespace

BENCHMARK(WbsShow)->Iterations(1)->Unit(benchmark::kMillisecond);
