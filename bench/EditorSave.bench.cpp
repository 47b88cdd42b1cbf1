// The task editor window against its edit buffer, in an account of 100,000
// tasks whose next-action view (every task, streamed in) is registered
// with the data centre, so that every save is announced to a loaded view;
// the tasks belong to a hundred projects and the project cache is loaded,
// as at start.
// The editors come from their pools (offscreen); a first round warms the
// pool and is not counted. Each change gives a task a new subject.
//
// vs_buffer_save: save and close of the change through a pooled
// TFmTaskEdit (the input check, the properties write and the save, the
// announcement, closing the window back into its pool) over
// TFormMgrTaskEdit::SaveTaskEdit of the same kind of change on a buffer
// read from the database, same run (the goal is at most 1.2: no page that
// was not opened is loaded or saved).
// open_vs_fill: ShowForm of a buffer on a pooled window over
// TFormMgrTaskEdit::GetTaskEdit from the database (the goal is at most 3).
// save_us, window_save_us, fill_us, open_us: the raw times, medians of the
// rounds' means.
#include "common/BenchSupport.h"

#include "core/DataMgr.Center.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "tasks/store/DataMgr.ProjectCache.h"
#include "tasks/store/DataMgr.TaskBase.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/TaskWindowsRegistration.h"

#include <benchmark/benchmark.h>

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace BenchSupport;

constexpr int TaskCount = 100000;
constexpr int ChangesPerRound = 30;
constexpr int Rounds = 7;

class TView : public TDataMgrTaskBase {
public:
    TView() { FGTDTypeSet = GTDTypesNextAction; }
};

struct TAccount {
    QTemporaryDir Home;
    std::unique_ptr<TDataMgrCenter> Center;
    TView* View = nullptr;
    QStringList Keys;
    int Serial = 0;

    QString NextKey() { return Keys.at((Serial++ * 104729) % Keys.size()); }
    QString NextSubject() { return QStringLiteral("Task %1 changed").arg(Serial); }
};

std::unique_ptr<TAccount> MakeAccount()
{
    auto a = std::make_unique<TAccount>();
    MakeProgramFolder(a->Home.path());
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmNextAction] = [](TDataMgrCenter&) { return std::make_unique<TView>(); };
    hooks.Factories[dmProjectCache] = &TDataMgrProjectCache::Factory;
    a->Center = std::make_unique<TDataMgrCenter>(hooks);
    SetDataMgrCenter(a->Center.get());
    a->Center->Connect();
    a->View = a->Center->DataMgr<TView>(dmNextAction);

    TDMSQLite& db = *a->Center->GetDMSQLite(true);
    {
        TDMSQLiteTransaction transaction(db);
        Platform::TSqlStatement st = db.Prepare(QStringLiteral(
            "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, StartDT, Quadrant, "
            "ParentID, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
            "VALUES (?1, ?2, 6, 2, ?3, 0, ?4, ?5, ?6, ?7, 0, 1700000000, 1700000000, 0)"));
        for (int i = 0; i < TaskCount; ++i) {
            const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            a->Keys << key;
            st.BindText(1, key);
            st.BindText(2, QStringLiteral("Task %1").arg(i));
            st.BindInt64(3, 1 + i % 4);
            st.BindInt64(4, 1700000000 + i * 60);
            st.BindInt64(5, i % 5);
            st.BindText(6, QStringLiteral("PARENT-%1").arg(i % 100));
            st.BindInt64(7, i / 100 + 1);
            st.Execute();
            st.Reset();
        }
        // The hundred projects the tasks belong to.
        Platform::TSqlStatement project = db.Prepare(QStringLiteral(
            "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, Quadrant, "
            "OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
            "VALUES (?1, ?2, 2, 2, 1, 0, 0, ?3, 0, 1700000000, 1700000000, 0)"));
        for (int i = 0; i < 100; ++i) {
            project.BindText(1, QStringLiteral("PARENT-%1").arg(i));
            project.BindText(2, QStringLiteral("Project %1").arg(i));
            project.BindInt64(3, i + 1);
            project.Execute();
            project.Reset();
        }
        transaction.Commit();
    }
    // As at start: the project cache is read before the views.
    a->Center->DataMgr<TDataMgrProjectCache>(dmProjectCache)->Load();
    a->View->CreateMemData(false);
    a->View->AppendTaskStatement(true, QStringLiteral(" FROM Task WHERE DeleteFlag = 0 AND GTDType = 6"));
    if (a->View->MemData()->RecordCount() != TaskCount)
        throw std::runtime_error("the view did not load every task");
    return a;
}

struct TRound {
    double Save = 0, WindowSave = 0, Fill = 0, Open = 0;
};

TRound Measure(TAccount& a)
{
    TRound r;
    for (int n = 0; n < ChangesPerRound; ++n) {
        // The buffer alone: read, change, save.
        {
            auto edit = std::make_unique<TFormMgrTaskEdit>();
            auto start = std::chrono::steady_clock::now();
            if (!edit->GetTaskEdit(true, a.NextKey()))
                throw std::runtime_error("a task is missing");
            r.Fill += Since(start);
            edit->EditCache();
            edit->FSubject->SetAsString(a.NextSubject());
            edit->PostCache();
            start = std::chrono::steady_clock::now();
            edit->SaveTaskEdit(nullptr);
            r.Save += Since(start);
        }
        // The window: the same read, shown on a pooled window, the subject
        // typed, save and close.
        {
            auto edit = std::make_unique<TFormMgrTaskEdit>();
            if (!edit->GetTaskEdit(true, a.NextKey()))
                throw std::runtime_error("a task is missing");
            auto start = std::chrono::steady_clock::now();
            TFmTaskEdit* editor = TFmTaskEdit::ShowForm(std::move(edit));
            r.Open += Since(start);
            editor->mmSubject->setPlainText(a.NextSubject());
            start = std::chrono::steady_clock::now();
            if (!editor->brbSaveAndCloseClick())
                throw std::runtime_error("the editor did not save");
            r.WindowSave += Since(start);
        }
    }
    r.Save /= ChangesPerRound;
    r.WindowSave /= ChangesPerRound;
    r.Fill /= ChangesPerRound;
    r.Open /= ChangesPerRound;
    return r;
}

void EditorSave(benchmark::State& state)
{
    EnsureWidgetApplication();
    TAdapters adapters;
    Platform::SetNetworkAdapters(&adapters);
    std::unique_ptr<TAccount> account;
    try {
        account = MakeAccount();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        Platform::SetNetworkAdapters(nullptr);
        return;
    }
    RegisterRecordEditors();
    CreateEditFormMgrCenter();
    std::vector<double> save, windowSave, fill, open;
    for (auto _ : state) {
        Measure(*account); // the pool's first window, caches
        for (int round = 0; round < Rounds; ++round) {
            const TRound r = Measure(*account);
            save.push_back(r.Save);
            windowSave.push_back(r.WindowSave);
            fill.push_back(r.Fill);
            open.push_back(r.Open);
        }
    }
    FreeEditFormMgrCenter();
    SetDataMgrCenter(nullptr);
    account.reset();
    Platform::SetNetworkAdapters(nullptr);
    state.counters["vs_buffer_save"] = Median(windowSave) / Median(save);
    state.counters["open_vs_fill"] = Median(open) / Median(fill);
    state.counters["save_us"] = Median(save) * 1e6;
    state.counters["window_save_us"] = Median(windowSave) * 1e6;
    state.counters["fill_us"] = Median(fill) * 1e6;
    state.counters["open_us"] = Median(open) * 1e6;
}
BENCHMARK(EditorSave)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
