// The project workspace's schedule page over a project of 20,000 rows: 20
// folders, each with 10 projects of 99 tasks, every row dated in the
// current week. Rounds alternate which side goes first; counters are
// medians.
//
// vs_load: the workspace on its schedule page taking the tree's node (the
// work-breakdown model's load by the data view, the calendar frame's
// SetDataSet, and the layout and paint of the visible week) over the load
// alone of a model that no view watches, in the same round (the goal is
// at most 1.5).
// switch_ms, load_ms: the raw times.
#include "common/BenchSupport.h"
#include "common/TaskViews.h"

#include "core/DataMgr.Center.h"
#include "platform/MemData.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/DataMgr.ProjectWBS.h"
#include "tasks/store/DataMgr.TaskTreeState.h"
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Frame.CalendarView.h"
#include "tasks/ui/SchedulerWidget.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QTabWidget>
#include <memory>
#include <stdexcept>

namespace {

// Fills an account with a tree of folders, projects and tasks, opens the project workspace on its
// calendar page, and times a refresh with repaint against a bare model load. MakeAccount does all
// the preparation, so that the timed calls meet a window already shown. The two measurements swap
// order from round to round, and their medians become the counters. At the end the row count is
// checked and the window is taken down before the account it reads from.
constexpr int Folders = 20;
constexpr int Projects = 10;
constexpr int Tasks = 99;
// Folders and projects count as rows too: a folder holds 1 + 10 * (1 + 99) = 1,001, and twenty of
// them 20,020.
constexpr int Rows = Folders * (1 + Projects * (1 + Tasks));
constexpr int Rounds = 5;

struct TScheduleAccount : BenchSupport::TBenchAccount {
    std::unique_ptr<TFmProjectWBS> Workspace;
};

// The hooks are filled before Open, which receives them. The rows are committed before anything
// loads them, and the window is built last.
std::unique_ptr<TScheduleAccount> MakeAccount()
{
    auto a = std::make_unique<TScheduleAccount>();
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmFolderProject] = &TDataMgrFolderProject::Factory;
    hooks.Factories[dmFolderProjectTree] = &TDataMgrFolderProjectTree::Factory;
    hooks.Factories[dmProjectWBS] = &TDataMgrProjectWBS::Factory;
    hooks.Factories[dmProjectWBSTree] = &TDataMgrProjectWBSTree::Factory;
    a->Open(hooks);
    TDMSQLite& db = *a->Center->GetDMSQLite(true);
    // Wall-clock seconds of this week's Monday, 9:00.
    const QDate today = QDate::currentDate();
    // Qt counts Monday as 1 and Sunday as 7, so a Wednesday goes back two days and a Sunday six.
    // Using UTC turns the wall-clock time into seconds without a time zone or daylight-saving
    // shift.
    const QDateTime monday(today.addDays(1 - today.dayOfWeek()), QTime(9, 0), Qt::UTC);
    const qint64 base = monday.toSecsSinceEpoch();
    {
        TDMSQLiteTransaction transaction(db);
        Platform::TSqlStatement st = db.Prepare(QStringLiteral(
            "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, Quadrant, ParentID, "
            "OrderIndex, StartDT, EndDT, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
            "VALUES (?1, ?2, ?3, 2, 1, 0, 0, ?4, ?5, ?6, ?7, 0, 1700000000, 1700000000, 0)"));
        int n = 0;
        const auto insert = [&](const QString& key, int kind, const QString& parent, int order) {
            const int i = n++;
            // Spreads the rows over Monday to Friday with starts from 9:00 to 16:30. Row 37 gets
            // day 2 and half-hour 5: Wednesday, 11:30 to 12:30. As 5 and 16 have no common factor
            // there are 80 different starts, with about 250 rows on each.
            const qint64 start = base + (i % 5) * 86400 + (i % 16) * 1800;
            st.BindText(1, key);
            st.BindText(2, QStringLiteral("Subject ") + key);
            st.BindInt64(3, kind);
            // SQLite keeps bindings over a reset, so without the NULL a folder after the first
            // would take the parent of the task inserted before it.
            if (parent.isEmpty())
                st.BindNull(4);
            else
                st.BindText(4, parent);
            st.BindInt64(5, order);
            st.BindInt64(6, start);
            st.BindInt64(7, start + 3600);
            st.Execute();
            st.Reset();
        };
        // Parents go in before their children. The keys grow by level, as in F07, F07P3, F07P3T05.
        for (int f = 0; f < Folders; ++f) {
            const QString folder = QStringLiteral("F%1").arg(f, 2, 10, QLatin1Char('0'));
            insert(folder, gtdFolder, QString(), f + 1);
            for (int p = 0; p < Projects; ++p) {
                const QString project = folder + QStringLiteral("P%1").arg(p);
                insert(project, gtdProject, folder, p + 1);
                for (int t = 0; t < Tasks; ++t)
                    insert(project + QStringLiteral("T%1").arg(t, 2, 10, QLatin1Char('0')), gtdTask, project, t + 1);
            }
        }
        transaction.Commit();
    }
    a->Center->DataMgr<TDataMgrFolderProject>(dmFolderProject)->LoadFolderProject(true);
    a->Workspace = std::make_unique<TFmProjectWBS>();
    a->Workspace->resize(1400, 800);
    a->Workspace->LoadInitData();
    a->Workspace->ActivatePage();
    a->Workspace->show();
    // The calendar must be the visible page, because Qt does not paint a hidden widget and
    // MeasureSwitch would then miss the painting. Handling the pending events here keeps the first
    // show out of the measurement.
    a->Workspace->pgcClient->setCurrentWidget(a->Workspace->tsCalendar);
    a->Workspace->FFamCalendar->SetCalendarView(cdvWeek);
    QCoreApplication::processEvents();
    return a;
}

double MeasureSwitch(TScheduleAccount& a)
{
    const auto start = std::chrono::steady_clock::now();
    a.Workspace->brbRefreshClick();
    // repaint() paints before it returns, whereas update() would leave the painting to the event
    // loop, after the clock has stopped.
    a.Workspace->FFamCalendar->shdView->repaint();
    return BenchSupport::Since(start);
}

double MeasureLoad()
{
    return BenchSupport::WbsModelLoad(Rows);
}

// The widget application has to exist before MakeAccount creates the window.
void ScheduleSwitch(benchmark::State& state)
{
    BenchSupport::EnsureWidgetApplication();
    BenchSupport::TFixedMachine machine;
    std::unique_ptr<TScheduleAccount> account = MakeAccount();
    std::vector<double> switched;
    std::vector<double> load;
    for (auto _ : state) {
        switched.clear();
        load.clear();
        for (int round = 0; round < Rounds; ++round) {
            BenchSupport::InTurn(
                round, [&] { switched.push_back(MeasureSwitch(*account)); }, [&] { load.push_back(MeasureLoad()); });
        }
    }
    const double switchMedian = BenchSupport::Median(switched);
    const double loadMedian = BenchSupport::Median(load);
    // A ratio of two medians, each over five rounds, so a single slow round on either side hardly
    // moves it.
    state.counters["vs_load"] = switchMedian / loadMedian;
    state.counters["switch_ms"] = switchMedian * 1000;
    state.counters["load_ms"] = loadMedian * 1000;
    // Compared with all 20,020 rows, since a calendar that dropped some would paint faster. The
    // check needs the window, so it comes before the reset below.
    if (account->Workspace->FFamCalendar->DataMgrTask()->MemData()->RecordCount() != Rows)
        state.SkipWithError("the schedule does not hold every row");
    // The window goes while its data still exists; then the global center is cleared, so that it
    // does not point at the one destroyed with the account.
    account->Workspace.reset();
    SetDataMgrCenter(nullptr);
    account.reset();
}

} // namespace

BENCHMARK(ScheduleSwitch)->Iterations(1)->Unit(benchmark::kMillisecond);
