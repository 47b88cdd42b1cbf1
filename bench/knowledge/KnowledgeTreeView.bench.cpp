// The knowledge tree frame at 100,000 documents (60,000 in the cloud
// account, 40,000 in the local one, each document under the one 40 rows
// before it in its account, so that the trees are wide and deep), with
// 5,000 expanded nodes stored. Medians over the rounds, both sides measured
// in the same round:
//
// show_vs_build: showing the frame (model build, the view's first layout,
// the expanded states restored through the binding) over the model build
// alone (goal at most 2).
// sync_growth: applying one saved rename and one saved move to the shown
// tree at 100,000 documents over the same at 10,000 (goal at most 1.5);
// the rows are written before the clock starts, so SQLite's write (and
// the disk) is not part of it.
#include "common/BenchSupport.h"

#include "core/DataMgr.Center.h"
#include "core/FolderProjectData.h"
#include "knowledge/store/DataMgr.Knowledge.h"
#include "knowledge/store/DataMgr.KnowledgeTree.h"
#include "knowledge/store/FormMgr.KnowledgeEdit.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <memory>

namespace {

constexpr int Rounds = 5;
constexpr int ExpandedNodes = 5000;

double Ms(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct TStore : BenchSupport::TBenchAccount {
    ~TStore()
    {
        SetDataMgrCenter(nullptr);
        Center.reset();
    }
    TDataMgrKnowledge& Cache() { return *Center->DataMgr<TDataMgrKnowledge>(dmKnowledge); }
    TDataMgrKnowledgeTree& States() { return *Center->DataMgr<TDataMgrKnowledgeTree>(dmKnowledgeTree); }
};

void Fill(TDMSQLite& db, int rows, const QString& prefix)
{
    db.SQLExce(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < :rows) "
                   "INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, "
                   "DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
                   "SELECT :p || printf('%08d', i), 'Document ' || i, '<p>body</p>', "
                   "CASE WHEN i < 40 THEN NULL ELSE :p || printf('%08d', i - 40) END, i, 25, 0, 0, 0, "
                   "1700000000, 1700000000, 0 FROM n"),
               {{QStringLiteral("rows"), rows}, {QStringLiteral("p"), prefix}});
}

std::unique_ptr<TStore> MakeStore(int documents)
{
    BenchSupport::UseFixedAdapters();
    auto store = std::make_unique<TStore>();
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmKnowledge] = &TDataMgrKnowledge::Factory;
    hooks.Factories[dmKnowledgeTree] = &TDataMgrKnowledgeTree::Factory;
    store->Open(hooks);
    const int cloud = documents * 3 / 5;
    Fill(*store->Center->GetDMSQLiteKnowledge(true), cloud, QStringLiteral("C"));
    Fill(*store->Center->GetDMSQLiteKnowledge(false), documents - cloud, QStringLiteral("L"));
    // Expanded: the first documents of each account, which have children.
    for (int i = 0; i < ExpandedNodes; ++i)
        store->States().SetExpanded(i % 2 == 0, (i % 2 == 0 ? QStringLiteral("C") : QStringLiteral("L")) +
                                                    QString::number(i / 2).rightJustified(8, '0'),
                                    true);
    store->States().SetExpanded(true, CloudRootID, true);
    store->States().SetExpanded(false, LocalRootID, true);
    store->Cache().LoadKnowledge();
    return store;
}

// One saved rename and one saved move of a document: the rows are
// written first; the time is that of applying both to the shown tree (the
// announcement through the data centre, the cache, the model and the
// view's next layout).
double SyncOnce(int round)
{
    TFormMgrKnowledgeEdit rename;
    rename.GetKnowledgeEdit(true, QStringLiteral("C00000100"));
    rename.EditCache();
    rename.FSubject->SetAsString(QStringLiteral("Renamed %1").arg(round));
    rename.PostCache();
    rename.WriteKnowledgeEdit();
    TFormMgrKnowledgeEdit move;
    move.GetKnowledgeEdit(true, QStringLiteral("C00000200"));
    move.EditCache();
    move.FParentID->SetAsString(round % 2 ? QStringLiteral("C00000003") : QStringLiteral("C00000005"));
    move.PostCache();
    move.WriteKnowledgeEdit();
    QCoreApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    rename.AnnounceKnowledgeEdit(nullptr);
    move.AnnounceKnowledgeEdit(nullptr);
    QCoreApplication::processEvents();
    return Ms(start);
}

double SyncMedian(int documents)
{
    auto store = MakeStore(documents);
    TFamKnowledgeTreeView frame;
    frame.SetDataMgrKnowledge(&store->Cache());
    frame.resize(300, 800);
    frame.SetRegistered(true);
    frame.GenerateTreeView();
    frame.show();
    QCoreApplication::processEvents();
    std::vector<double> times;
    for (int round = 0; round < 15; ++round)
        times.push_back(SyncOnce(round));
    frame.SetRegistered(false);
    return BenchSupport::Median(times);
}

void KnowledgeTreeView(benchmark::State& state)
{
    BenchSupport::EnsureWidgetApplication();
    double ratio = 0, syncGrowth = 0, buildMs = 0, showMs = 0, large = 0, small = 0;
    for (auto _ : state) {
        std::vector<double> builds, shows;
        {
            auto store = MakeStore(100000);
            for (int round = 0; round < Rounds; ++round) {
                auto start = std::chrono::steady_clock::now();
                {
                    TKnowledgeTreeModel model(&store->Cache(), nullptr);
                    model.GenerateTreeView();
                    builds.push_back(Ms(start));
                }
                start = std::chrono::steady_clock::now();
                {
                    TFamKnowledgeTreeView frame;
                    frame.SetDataMgrKnowledge(&store->Cache());
                    frame.resize(300, 800);
                    frame.GenerateTreeView();
                    frame.show();
                    frame.tvKnowledge->doItemsLayout();
                    QCoreApplication::processEvents();
                    shows.push_back(Ms(start));
                }
            }
        }
        buildMs = BenchSupport::Median(builds);
        showMs = BenchSupport::Median(shows);
        ratio = showMs / buildMs;
        large = SyncMedian(100000);
        small = SyncMedian(10000);
        syncGrowth = large / small;
    }
    state.counters["show_vs_build"] = ratio;
    state.counters["sync_growth"] = syncGrowth;
    state.counters["build_ms"] = buildMs;
    state.counters["show_ms"] = showMs;
    state.counters["sync_ms_100k"] = large;
    state.counters["sync_ms_10k"] = small;
}
BENCHMARK(KnowledgeTreeView)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
