// The folder tree over the folder/project model, at 10,000 and at 100,000
// folders and projects. Each size is its own account (program folder,
// databases, data centre with the real folder/project model and tree
// states): 100 top folders, each with 10 sub-folders, each holding the
// account's share of projects. The stored expanded states open every top
// folder and every tenth sub-folder (about a tenth of the rows visible).
// Rounds alternate which side goes first; counters are medians.
//
// show_vs_load: binding a new tree to the loaded model (GenerateTreeView:
// the tree model, the sort, the stored expanded states, the selection) and
// laying out its visible rows, over LoadFolderProject of a model that no
// view watches, both at 100,000 rows in the same round (the goal is at
// most 1).
// sync_growth: a project renamed through its edit buffer and announced
// while a registered tree is shown (the database write, the fan-out, the
// model's reaction, the tree's), at 100,000 rows over at 10,000 (the goal
// is at most 1.5).
// show_ms_100k, load_ms_100k, rename_us_10k, rename_us_100k: the raw times.
#include "common/BenchSupport.h"

#include "core/DataMgr.Center.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/DataMgr.TaskTreeState.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/ui/Frame.FolderTreeView.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using BenchSupport::Median;
using BenchSupport::Since;

constexpr int SmallCount = 10000;
constexpr int LargeCount = 100000;
constexpr int TopFolders = 100;
constexpr int SubFolders = 10;
constexpr int RenamesPerRound = 40;
constexpr int Rounds = 7;

struct TAccount : BenchSupport::TBenchAccount {
    TDataMgrFolderProject* Folders = nullptr;
    std::unique_ptr<TFamFolderTreeView> Shown;
    QStringList Projects;
    int Serial = 0;
};

std::unique_ptr<TAccount> MakeAccount(int rows)
{
    auto a = std::make_unique<TAccount>();
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmFolderProject] = &TDataMgrFolderProject::Factory;
    hooks.Factories[dmFolderProjectTree] = &TDataMgrFolderProjectTree::Factory;
    a->Open(hooks);
    a->Folders = a->Center->DataMgr<TDataMgrFolderProject>(dmFolderProject);
    auto* states = a->Center->DataMgr<TDataMgrFolderProjectTree>(dmFolderProjectTree);

    TDMSQLite& db = *a->Center->GetDMSQLite(true);
    const int folders = TopFolders * (1 + SubFolders);
    const int perSubFolder = (rows - folders) / (TopFolders * SubFolders);
    {
        TDMSQLiteTransaction transaction(db);
        Platform::TSqlStatement st = db.Prepare(QStringLiteral(
            "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, Quadrant, ParentID, "
            "OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
            "VALUES (?1, ?2, ?3, 2, ?4, 0, 0, ?5, ?6, 0, 1700000000, 1700000000, 0)"));
        const auto insert = [&st](const QString& key, int kind, int status, const QString& parent, int order) {
            st.BindText(1, key);
            st.BindText(2, QStringLiteral("Subject ") + key);
            st.BindInt64(3, kind);
            st.BindInt64(4, status);
            if (parent.isEmpty())
                st.BindNull(5);
            else
                st.BindText(5, parent);
            st.BindInt64(6, order);
            st.Execute();
            st.Reset();
        };
        for (int t = 0; t < TopFolders; ++t) {
            const QString top = QStringLiteral("T%1").arg(t, 3, 10, QLatin1Char('0'));
            insert(top, gtdFolder, 1, QString(), t + 1);
            for (int s = 0; s < SubFolders; ++s) {
                const QString sub = top + QStringLiteral("S%1").arg(s);
                insert(sub, gtdFolder, 1, top, s + 1);
                for (int p = 0; p < perSubFolder; ++p) {
                    const QString project = sub + QStringLiteral("P%1").arg(p, 4, 10, QLatin1Char('0'));
                    insert(project, p % 7 ? gtdProject : gtdMeeting, 1 + p % 4, sub, perSubFolder - p);
                    a->Projects << project;
                }
            }
        }
        transaction.Commit();
    }
    states->SetExpanded(true, CloudRootID, true);
    for (int t = 0; t < TopFolders; ++t) {
        const QString top = QStringLiteral("T%1").arg(t, 3, 10, QLatin1Char('0'));
        states->SetExpanded(true, top, true);
        states->SetExpanded(true, top + QStringLiteral("S%1").arg(t % SubFolders), true);
    }
    a->Folders->LoadFolderProject(true);
    if (a->Folders->MemData()->RecordCount() != folders + perSubFolder * TopFolders * SubFolders + 2)
        throw std::runtime_error("the model did not load every row");

    a->Shown = std::make_unique<TFamFolderTreeView>();
    a->Shown->SetDataMgrFolderProject(a->Folders);
    a->Shown->GenerateTreeView(true, QStringLiteral("T000S0"));
    a->Shown->RegisterActive();
    a->Shown->resize(300, 600);
    a->Shown->show();
    QCoreApplication::processEvents();
    return a;
}

// Seconds to bind a new tree with its stored states and lay it out.
double MeasureShow(TAccount& a)
{
    a.Activate();
    const auto start = std::chrono::steady_clock::now();
    TFamFolderTreeView frame;
    frame.SetDataMgrFolderProject(a.Folders);
    frame.GenerateTreeView(true, QStringLiteral("T050S5"));
    frame.tvFolder->doItemsLayout();
    const double seconds = Since(start);
    benchmark::DoNotOptimize(frame.tvFolder->isExpanded(frame.NodeOf(true, QStringLiteral("T050"))));
    return seconds;
}

// A model of its own: the shared one would also carry its shown tree
// through the reload.
double MeasureLoad(TAccount& a)
{
    a.Activate();
    TDataMgrFolderProject model;
    const auto start = std::chrono::steady_clock::now();
    model.LoadFolderProject(true);
    return Since(start);
}

// Seconds per announced rename of a project while the tree is shown.
double MeasureRename(TAccount& a)
{
    a.Activate();
    double total = 0;
    for (int n = 0; n < RenamesPerRound; ++n) {
        const QString key = a.Projects.at((a.Serial++ * 104729) % a.Projects.size());
        TFormMgrTaskEdit edit;
        if (!edit.GetTaskEdit(true, key))
            throw std::runtime_error("a project is gone");
        edit.EditCache();
        edit.FSubject->SetAsString(QStringLiteral("Renamed %1").arg(a.Serial));
        edit.PostCache();
        const auto start = std::chrono::steady_clock::now();
        edit.SaveTaskEdit(nullptr);
        QCoreApplication::processEvents();
        total += Since(start);
    }
    return total / RenamesPerRound;
}

void FolderTree(benchmark::State& state)
{
    BenchSupport::EnsureWidgetApplication();
    BenchSupport::TFixedMachine machine;
    std::unique_ptr<TAccount> small;
    std::unique_ptr<TAccount> large;
    try {
        small = MakeAccount(SmallCount);
        large = MakeAccount(LargeCount);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    MeasureRename(*small);
    MeasureRename(*large);

    std::vector<double> showVsLoad, syncGrowth, shows, loads, smallRenames, largeRenames;
    int round = 0;
    for (auto _ : state) {
        double show = 0;
        double load = 0;
        double s = 0;
        double l = 0;
        BenchSupport::InTurn(
            round,
            [&] {
                show = MeasureShow(*large);
                s = MeasureRename(*small);
            },
            [&] {
                load = MeasureLoad(*large);
                l = MeasureRename(*large);
            });
        showVsLoad.push_back(show / load);
        syncGrowth.push_back(l / s);
        shows.push_back(show);
        loads.push_back(load);
        smallRenames.push_back(s);
        largeRenames.push_back(l);
        state.SetIterationTime(show + load);
        ++round;
    }
    state.counters["show_vs_load"] = Median(showVsLoad);
    state.counters["sync_growth"] = Median(syncGrowth);
    state.counters["show_ms_100k"] = Median(shows) * 1e3;
    state.counters["load_ms_100k"] = Median(loads) * 1e3;
    state.counters["rename_us_10k"] = Median(smallRenames) * 1e6;
    state.counters["rename_us_100k"] = Median(largeRenames) * 1e6;

    large->Activate();
    large->Shown.reset();
    small->Activate();
    small->Shown.reset();
    SetDataMgrCenter(nullptr);
    large.reset();
    small.reset();
}
BENCHMARK(FolderTree)->UseManualTime()->Iterations(Rounds)->Unit(benchmark::kMillisecond);

} // namespace
