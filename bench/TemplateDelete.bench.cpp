// Deleting selected recurring templates from the template grid: every row
// of the grid selected and deleted at once (the open-editor check, the
// progress window, each template moved to the recycle bin in its account
// and announced, the grid following), with 100 and with 1,000 templates
// in an account that also holds 5,000 other task rows. Each round starts
// from a new program folder per size, outside the measured time; rounds
// alternate which size goes first. Counters are medians:
//
// per_row_growth: the time per template at 1,000 over the time per
// template at 100, both measured in the same run (the goal is at most 1.2).
// us_per_row_100, us_per_row_1000: the times per template.
#include "common/BenchSupport.h"

#include "core/DataMgr.Center.h"
#include "core/texts/TextGroups.h"
#include "tasks/store/DataMgr.InboxCirculate.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/ui/Frame.InboxCirculate.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QItemSelectionModel>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace BenchSupport;

constexpr int SmallCount = 100;
constexpr int LargeCount = 1000;
constexpr int OtherRows = 5000;
constexpr int Rounds = 7;

using TAccount = BenchSupport::TBenchAccount;

std::unique_ptr<TAccount> MakeAccount(int templates)
{
    auto a = std::make_unique<TAccount>();
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmInboxCirculate] = [](TDataMgrCenter&) -> std::unique_ptr<TDataMgrBase> {
        return std::make_unique<TDataMgrInboxCirculate>();
    };
    a->Open(hooks);

    TDMSQLite& db = *a->Center->GetDMSQLite(false);
    TDMSQLiteTransaction transaction(db);
    Platform::TSqlStatement task = db.Prepare(QStringLiteral(
        "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, Quadrant, StartDT, "
        "ParentID, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, ?3, 2, 1, 0, 0, ?4, "
        "?5, ?6, 0, 1700000000, 1700000000, 0)"));
    Platform::TSqlStatement rule = db.Prepare(QStringLiteral(
        "INSERT INTO TaskCirculate (TaskID, CirculateType, Day_DayInterval, Week_WeekInterval, Month_MonthInterval, "
        "Month_MonthCirType, Month_Day, Year_MonthCirType, Year_Month, Year_Day, CirculateGTDType, "
        "LastCirculateDate, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, 1, 1, 1, 0, 1, 0, 1, 1, 4, "
        "1900000000, 0, 1700000000, 1700000000, 0)"));
    for (int i = 0; i < OtherRows; ++i) {
        task.BindText(1, QStringLiteral("TASK-%1").arg(i));
        task.BindText(2, QStringLiteral("Task %1").arg(i));
        task.BindInt64(3, i % 50 == 0 ? 1 : 6);
        task.BindInt64(4, 1700000000 + i);
        if (i % 50 == 0)
            task.BindNull(5);
        else
            task.BindText(5, QStringLiteral("TASK-%1").arg(i / 50 * 50));
        task.BindInt64(6, i + 1);
        task.Execute();
        task.Reset();
    }
    for (int i = 0; i < templates; ++i) {
        const QString key = QStringLiteral("TEMPLATE-%1").arg(i, 5, 10, QLatin1Char('0'));
        task.BindText(1, key);
        task.BindText(2, QStringLiteral("Template %1").arg(i));
        task.BindInt64(3, 9);
        task.BindInt64(4, -2209161600LL + 9 * 3600);
        if (i % 3 == 0)
            task.BindText(5, QStringLiteral("TASK-%1").arg(i % 100 * 50));
        else
            task.BindNull(5);
        task.BindInt64(6, i + 1);
        task.Execute();
        task.Reset();
        rule.BindText(1, key);
        rule.BindInt64(2, 2 + i % 4);
        rule.Execute();
        rule.Reset();
    }
    transaction.Commit();
    return a;
}

// Seconds to delete every template of a new account through the grid.
double DeleteAll(int templates)
{
    auto account = MakeAccount(templates);
    double seconds = 0;
    {
        TFamInboxCirculate frame;
        frame.resize(900, 500);
        frame.show();
        frame.LoadInboxCirculate(false);
        if (frame.MemData()->RecordCount() != templates)
            throw std::runtime_error("the grid does not hold every template");
        // Every row selected, as Ctrl+A selects them.
        const QAbstractItemModel* model = frame.gtvTable->model();
        frame.gtvTable->selectionModel()->select(
            QItemSelection(model->index(0, 0), model->index(model->rowCount() - 1, 0)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const auto start = std::chrono::steady_clock::now();
        frame.brbDeleteClick();
        seconds = Since(start);
        if (frame.MemData()->RecordCount() != 0)
            throw std::runtime_error("templates were left in the grid");
    }
    SetDataMgrCenter(nullptr);
    return seconds;
}

void TemplateDelete(benchmark::State& state)
{
    EnsureWidgetApplication();
    SetChineseTexts();
    BenchSupport::TFixedMachine machine;
    std::vector<double> small, large;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            InTurn(
                round, [&] { small.push_back(DeleteAll(SmallCount) / SmallCount); },
                [&] { large.push_back(DeleteAll(LargeCount) / LargeCount); });
        }
    }
    const double perSmall = Median(small);
    const double perLarge = Median(large);
    state.counters["per_row_growth"] = perLarge / perSmall;
    state.counters["us_per_row_100"] = perSmall * 1e6;
    state.counters["us_per_row_1000"] = perLarge * 1e6;
}
BENCHMARK(TemplateDelete)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
