// One saved task edit announced to a task view, at 10,000 and at 100,000
// tasks. Each size is its own account (program folder, databases, data
// centre) whose next-action view holds every task of the cloud account,
// loaded by the streaming load, with a TMemDataModel attached and sorted by
// Subject, the column the edit changes, so that the row moves in the model.
//
// A save is TFormMgrTaskEdit::SaveTaskEdit(nullptr) on a buffer taken from
// the view: the row is written in one transaction, then announced through
// the data centre to the view, whose reaction finds the row by key, fills
// it and posts it, and the model moves it. Rounds alternate which size goes
// first; counters are medians over the rounds.
//
// growth: the cost of a save at 100,000 tasks over its cost at 10,000 (the
// goal is at most 1.5).
// write_growth, react_growth: the same ratio for the two halves measured on
// their own: the plain row save (SaveTaskEdit(int&), no announcement) and
// the view's reaction to a saved buffer (UpdateTask, no database).
// save_us_10k, save_us_100k, react_us_10k, react_us_100k: microseconds
// per save and per reaction; load_ms_100k: the streaming load of the
// 100,000-task view.
#include "common/BenchSupport.h"

#include "core/DataMgr.Center.h"
#include "platform/MemDataModel.h"
#include "tasks/store/DataMgr.TaskBase.h"
#include "tasks/store/FormMgr.TaskEdit.h"

#include <benchmark/benchmark.h>

#include <QUuid>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using BenchSupport::Median;
using BenchSupport::Since;

constexpr int SmallCount = 10000;
constexpr int LargeCount = 100000;
constexpr int SavesPerRound = 40;
constexpr int Rounds = 9;

class TBenchView : public TDataMgrTaskBase {
public:
    TBenchView() { FGTDTypeSet = GTDTypesNextAction; }
};

struct TAccount : BenchSupport::TBenchAccount {
    TBenchView* View = nullptr;
    std::unique_ptr<TMemDataModel> Model;
    QStringList Keys;
    double LoadSeconds = 0;
    int Serial = 0;
};

std::unique_ptr<TAccount> MakeAccount(int tasks)
{
    auto a = std::make_unique<TAccount>();
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmNextAction] = [](TDataMgrCenter&) { return std::make_unique<TBenchView>(); };
    a->Open(hooks);
    a->View = a->Center->DataMgr<TBenchView>(dmNextAction);

    // Tasks under 100 projects' keys, subjects in scattered order.
    TDMSQLite& db = *a->Center->GetDMSQLite(true);
    {
        TDMSQLiteTransaction transaction(db);
        Platform::TSqlStatement st = db.Prepare(QStringLiteral(
            "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, StartDT, EndDT, "
            "Quadrant, ParentID, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
            "VALUES (?1, ?2, 6, 2, ?3, 0, ?4, ?5, ?6, ?7, ?8, 0, 1700000000, 1700000000, 0)"));
        for (int i = 0; i < tasks; ++i) {
            const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            a->Keys << key;
            st.BindText(1, key);
            st.BindText(2, QStringLiteral("Task %1").arg((i * 7919) % tasks, 6, 10, QLatin1Char('0')));
            st.BindInt64(3, 1 + i % 4);
            st.BindInt64(4, 1700000000 + i * 60);
            if (i % 3)
                st.BindInt64(5, 1700000000 + i * 90);
            else
                st.BindNull(5);
            st.BindInt64(6, i % 5);
            st.BindText(7, QStringLiteral("PARENT-%1").arg(i % 100));
            st.BindInt64(8, i / 100 + 1);
            st.Execute();
            st.Reset();
        }
        transaction.Commit();
    }

    a->View->CreateMemData(false);
    const auto start = std::chrono::steady_clock::now();
    a->View->AppendTaskStatement(true, QStringLiteral(" FROM Task WHERE DeleteFlag = 0"));
    a->LoadSeconds = Since(start);
    if (a->View->MemData()->RecordCount() != tasks)
        throw std::runtime_error("the view did not load every task");
    a->Model = std::make_unique<TMemDataModel>(a->View->MemData());
    a->Model->sort(a->Model->ColumnOfField(QStringLiteral("Subject")));
    return a;
}

// A buffer of a task of the view with a new subject that moves it in the
// sorted model.
std::unique_ptr<TFormMgrTaskEdit> NextEdit(TAccount& a)
{
    const int i = (a.Serial++ * 104729) % a.Keys.size();
    std::unique_ptr<TFormMgrTaskEdit> edit;
    if (!a.View->GetTaskEdit(true, a.Keys.at(i), edit))
        throw std::runtime_error("the view lost a task");
    edit->EditCache();
    edit->FSubject->SetAsString(QStringLiteral("Task %1 edited").arg((a.Serial * 31337) % a.Keys.size(), 6, 10,
                                                                     QLatin1Char('0')));
    edit->PostCache();
    return edit;
}

enum TPart { WholeSave, WriteOnly, ReactOnly };

// Seconds per save over one batch of saves.
double Measure(TAccount& a, TPart part)
{
    a.Activate();
    double total = 0;
    for (int n = 0; n < SavesPerRound; ++n) {
        const auto edit = NextEdit(a);
        int prevStatus = 0;
        const auto start = std::chrono::steady_clock::now();
        switch (part) {
        case WholeSave: edit->SaveTaskEdit(nullptr); break;
        case WriteOnly: edit->SaveTaskEdit(prevStatus); break;
        case ReactOnly: a.View->UpdateTask(edit.get()); break;
        }
        total += Since(start);
    }
    return total / SavesPerRound;
}

void TaskViewUpdate(benchmark::State& state)
{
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
    // Warm both: the first saves pay for statement preparation and caches.
    Measure(*small, WholeSave);
    Measure(*large, WholeSave);

    std::vector<double> whole, write, react, smallSave, largeSave, smallReact, largeReact;
    int round = 0;
    for (auto _ : state) {
        double roundTime = 0;
        for (TPart part : {WholeSave, WriteOnly, ReactOnly}) {
            double s = 0;
            double l = 0;
            BenchSupport::InTurn(
                round, [&] { s = Measure(*small, part); }, [&] { l = Measure(*large, part); });
            (part == WholeSave ? whole : part == WriteOnly ? write : react).push_back(l / s);
            if (part == ReactOnly) {
                smallReact.push_back(s);
                largeReact.push_back(l);
            }
            if (part == WholeSave) {
                smallSave.push_back(s);
                largeSave.push_back(l);
                roundTime = l;
            }
        }
        state.SetIterationTime(roundTime);
        ++round;
    }
    state.counters["growth"] = Median(whole);
    state.counters["write_growth"] = Median(write);
    state.counters["react_growth"] = Median(react);
    state.counters["save_us_10k"] = Median(smallSave) * 1e6;
    state.counters["save_us_100k"] = Median(largeSave) * 1e6;
    state.counters["react_us_10k"] = Median(smallReact) * 1e6;
    state.counters["react_us_100k"] = Median(largeReact) * 1e6;
    state.counters["load_ms_100k"] = large->LoadSeconds * 1e3;

    SetDataMgrCenter(nullptr);
    large.reset();
    small.reset();
}
BENCHMARK(TaskViewUpdate)->UseManualTime()->Iterations(Rounds)->Unit(benchmark::kMicrosecond);

} // namespace
