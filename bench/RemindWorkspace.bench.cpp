// The reminder workspace showing an account of 10,000 reminders (every
// kind, one in ten a task's reminder): selecting the account's root in the
// workspace's tree (the shared reminder list loads the account, the grid
// binds to it the first time and regroups the rows by kind, every group
// opens and the first reminder is focused) against TDataMgrRemind::LoadRemind
// of a list that no view shows. Before each selection the other (empty)
// account is selected, outside the measured time, so that every round is a
// full change of account.
//
// Both sides run in the same process on the same database; rounds alternate
// which goes first. Counters are medians over the rounds:
//
// vs_load: the selection over the bare load (the goal is at most 1.3).
// show_ms, load_ms: milliseconds of each; rows: the rows shown.
#include "common/BenchSupport.h"

#include "core/DataMgr.Center.h"
#include "core/texts/TextGroups.h"
#include "forms/Frame.AccountTreeView.h"
#include "tasks/store/DataMgr.Remind.h"
#include "tasks/store/SQLite.Remind.h"
#include "tasks/ui/Form.Remind.h"
#include "tasks/ui/Frame.Remind.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace BenchSupport;

constexpr int RemindCount = 10000;
constexpr int TaskCount = 1000;
constexpr int Rounds = 9;

// The workspace needs a widget application. It is made before main, so
// that every benchmark of the program (some make a plain core application
// when there is none) shares it.
const bool ApplicationMade = (BenchSupport::EnsureWidgetApplication(), true);

using TAccount = BenchSupport::TBenchAccount;

std::unique_ptr<TAccount> MakeAccount()
{
    auto a = std::make_unique<TAccount>();
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmRemind] = TDataMgrRemind::Factory();
    a->Open(hooks);

    TDMSQLite& db = *a->Center->GetDMSQLite(true);
    TDMSQLiteTransaction transaction(db);
    Platform::TSqlStatement task = db.Prepare(QStringLiteral(
        "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, Remark, OrderIndex, "
        "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, 6, 2, 1, 0, ?3, ?4, 0, 1700000000, "
        "1700000000, 0)"));
    for (int i = 0; i < TaskCount; ++i) {
        task.BindText(1, QStringLiteral("TASK-%1").arg(i));
        task.BindText(2, QStringLiteral("Task %1 with a reminder").arg(i));
        task.BindText(3, QStringLiteral("The remark of task %1").arg(i));
        task.BindInt64(4, i + 1);
        task.Execute();
        task.Reset();
    }
    QStringList names;
    QStringList params;
    for (int c = 0; c < RemindColumnCount; ++c) {
        names << QLatin1String(RemindColumnInfo(c).Name);
        params << QStringLiteral("?%1").arg(c + 1);
    }
    Platform::TSqlStatement remind = db.Prepare(QStringLiteral("INSERT INTO Remind (") + names.join(QLatin1Char(',')) +
                                                QStringLiteral(") VALUES (") + params.join(QLatin1Char(',')) +
                                                QLatin1Char(')'));
    for (int i = 0; i < RemindCount; ++i) {
        const int kind = 1 + i % 5;
        const bool linked = i % 10 == 0;
        for (int c = 0; c < RemindColumnCount; ++c) {
            const int p = c + 1;
            switch (c) {
            case rcRemindID: remind.BindText(p, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()); break;
            case rcSubject: remind.BindText(p, QStringLiteral("Reminder %1").arg((i * 7919) % RemindCount)); break;
            case rcRemark: remind.BindText(p, QStringLiteral("What to remember, number %1").arg(i)); break;
            case rcMusicFile: remind.BindText(p, QStringLiteral("Remind.wav")); break;
            case rcRemindType: remind.BindInt64(p, kind); break;
            case rcRemindWithStart: remind.BindInt64(p, i % 3 == 0); break;
            case rcRemindHour: remind.BindInt64(p, i % 24); break;
            case rcRemindMinute: remind.BindInt64(p, i % 60); break;
            case rcRemindCount: case rcIsForm: case rcDay_DayInterval: case rcWeek_WeekInterval:
            case rcMonth_MonthInterval: remind.BindInt64(p, 1); break;
            case rcTime_RemindDT: remind.BindInt64(p, 1700000000 + qint64(i) * 86400); break;
            case rcWeek_Monday: case rcWeek_Thursday: remind.BindInt64(p, 1); break;
            case rcMonth_Day: case rcYear_Day: remind.BindInt64(p, 1 + i % 28); break;
            case rcYear_Month: remind.BindInt64(p, 1 + i % 12); break;
            case rcMonth_WeekNum: case rcYear_WeekNum: remind.BindInt64(p, 1 + i % 5); break;
            case rcMonth_WeekDay: case rcYear_WeekDay: remind.BindInt64(p, 1 + i % 7); break;
            case rcMonth_MonthCirType: case rcYear_MonthCirType: remind.BindInt64(p, i % 3); break;
            case rcRemindStartDate: case rcCreateDT: case rcUpdateDT: remind.BindInt64(p, 1700000000); break;
            case rcRemindEndDate: remind.BindNull(p); break;
            case rcForeignID:
                if (linked)
                    remind.BindText(p, QStringLiteral("TASK-%1").arg(i / 10 % TaskCount));
                else
                    remind.BindNull(p);
                break;
            case rcForeignType: remind.BindInt64(p, linked ? 1 : 0); break;
            default: remind.BindInt64(p, 0); break;
            }
        }
        remind.Execute();
        remind.Reset();
    }
    transaction.Commit();
    return a;
}

void RemindWorkspaceShow(benchmark::State& state)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("a core application without widgets was made before this benchmark");
        return;
    }
    SetChineseTexts();
    BenchSupport::TFixedMachine machine;
    std::unique_ptr<TAccount> account = BenchSupport::MadeOrSkipped(state, [&] { return MakeAccount(); });
    if (!account)
        return;
    {
        TFmRemind workspace;
        workspace.resize(1200, 800);
        workspace.show();
        workspace.LoadInitData();
        TFamAccountTree& tree = *workspace.FFamAccountTree;
        TDataMgrRemind bare;

        const auto show = [&] {
            tree.tvAccount->setCurrentItem(tree.LocalAccountNode());
            QCoreApplication::processEvents();
            const auto start = std::chrono::steady_clock::now();
            tree.tvAccount->setCurrentItem(tree.CloudAccountNode());
            return Since(start);
        };
        const auto load = [&] {
            const auto start = std::chrono::steady_clock::now();
            bare.LoadRemind(true);
            return Since(start);
        };
        // Warm both: statement caches, the page cache, the dataset's storage.
        show();
        load();
        const int rows = workspace.FFamRemind->MemData()->RecordCount();
        if (rows != RemindCount || bare.MemData()->RecordCount() != RemindCount) {
            state.SkipWithError("the workspace and the list read different rows");
        } else {
            std::vector<double> ratios, shown, loaded;
            int round = 0;
            for (auto _ : state) {
                double s = 0;
                double l = 0;
                for (int side = 0; side < 2; ++side) {
                    if ((side + round) % 2 == 0)
                        s = show();
                    else
                        l = load();
                }
                ratios.push_back(s / l);
                shown.push_back(s);
                loaded.push_back(l);
                state.SetIterationTime(s);
                ++round;
            }
            state.counters["vs_load"] = Median(ratios);
            state.counters["show_ms"] = Median(shown) * 1e3;
            state.counters["load_ms"] = Median(loaded) * 1e3;
            state.counters["rows"] = rows;
        }
    }
    SetDataMgrCenter(nullptr);
    account.reset();
}
BENCHMARK(RemindWorkspaceShow)->UseManualTime()->Iterations(Rounds)->Unit(benchmark::kMillisecond);

} // namespace
