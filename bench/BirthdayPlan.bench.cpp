// The day's birthdays of 100,000 live contacts across both accounts (a
// birthday from 1930 to 2010 on four in five, a third of those lunar, a
// fifth of those with the reminder set and 1-30 days):
// TDataMgrContactBirthdayRemind::LoadContactBirthday for a fixed day
// against a raw sqlite3_step loop of the live-contact statement of
// ContactMain that reads every column into typed memory, measured in the
// same run. Rounds alternate which side goes first; counters are medians.
// - vs_raw: load / raw loop (goal at most 1.3)
// - plan_ns_per_contact: what planning adds per contact, (load - step
//   loop) / contacts, where the step loop runs the load's own statement and
//   reads the four columns the due test needs, and nothing else. The load
//   reads fewer columns than the raw loop, so subtracting the raw loop
//   would credit the plan with columns it never reads. Each side is the
//   fastest of three runs back to back inside the round, which keeps a
//   scheduler hiccup of a busy machine out of a difference of a few
//   milliseconds. (goal at most 300)
// - due: the contacts found for the day
#include "contacts/store/ContactDefine.h"
#include "contacts/store/DataMgr.ContactBirthdayRemind.h"
#include "contacts/store/SQLite.ContactMain.h"
#include "core/DataMgr.Center.h"
#include "core/SQLite.Base.h"
#include "platform/Clock.h"

#include "common/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <vector>

namespace {

constexpr int Contacts = 100000;

void Fill(TDMSQLite& db, int first, int count)
{
    const std::vector<TContactColumn> columns = ContactTableColumns(ctMain);
    QStringList names, params;
    for (const TContactColumn& c : columns) {
        names << c.Name;
        params << QStringLiteral("?");
    }
    TDMSQLiteTransaction transaction(db);
    Platform::TSqlStatement st =
        db.Prepare(QStringLiteral("INSERT INTO ContactMain (") + names.join(QStringLiteral(", ")) +
                   QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) + QLatin1Char(')'));
    QRandomGenerator random(quint32(first + 1));
    const QDate from(1930, 1, 1);
    const int span = int(from.daysTo(QDate(2010, 12, 31)));
    for (int i = first; i < first + count; ++i) {
        const bool hasBirthday = random.bounded(5) != 0;
        const bool lunar = hasBirthday && random.bounded(3) == 0;
        const bool remind = hasBirthday && random.bounded(5) == 0;
        const QDate birthday = from.addDays(random.bounded(span));
        int index = 1;
        for (const TContactColumn& c : columns) {
            const QString& n = c.Name;
            if (c.Kind == cckKey)
                st.Bind(index, QStringLiteral("%1-0000-0000-0000-000000000000").arg(i, 8, 10, QLatin1Char('0')));
            else if (n == QLatin1String("Birthday"))
                hasBirthday ? st.Bind(index, DateTimeToSeconds(QDateTime(birthday, QTime(0, 0), Qt::UTC)))
                            : st.BindNull(index);
            else if (n == QLatin1String("BirthdayLunar"))
                st.Bind(index, lunar ? 1 : 0);
            else if (n == QLatin1String("BirthdayRemind"))
                st.Bind(index, remind ? 1 : 0);
            else if (n == QLatin1String("PreDaysBirthdayRemind"))
                st.Bind(index, remind ? 1 + random.bounded(30) : 0);
            else if (n == QLatin1String("DeleteFlag"))
                st.Bind(index, 0);
            else if (c.Kind == cckText)
                st.Bind(index, QStringLiteral("王小明%1").arg(i));
            else
                st.Bind(index, qlonglong(1000 + i));
            ++index;
        }
        st.Execute();
        st.Reset();
    }
    transaction.Commit();
}

// The raw side: every column of the live-contact statement into typed
// columns (texts as QString, integers as 64-bit).
int RawLoad(TDMSQLite& db)
{
    const std::vector<TContactColumn> columns = ContactTableColumns(ctMain);
    Platform::TSqlStatement st = db.Prepare(QStringLiteral("SELECT ") + ContactFieldList(ctMain) +
                                            QStringLiteral(" FROM ContactMain WHERE DeleteFlag = 0"));
    std::vector<QString> texts;
    std::vector<qint64> integers;
    texts.reserve(size_t(Contacts) * 8);
    integers.reserve(size_t(Contacts) * 10);
    int rows = 0;
    while (st.Step()) {
        for (int f = 0; f < int(columns.size()); ++f) {
            const TContactColumnKind kind = columns[size_t(f)].Kind;
            if (kind == cckKey || kind == cckText)
                texts.push_back(st.ColumnIsNull(f) ? QString() : st.ColumnText(f));
            else
                integers.push_back(st.ColumnIsNull(f) ? 0 : st.ColumnInt64(f));
        }
        ++rows;
    }
    benchmark::DoNotOptimize(texts.data());
    benchmark::DoNotOptimize(integers.data());
    return rows;
}

// The load's statement stepped, with the due test's four columns read.
qint64 StepLoad(TDMSQLite& db)
{
    TSQLiteContactMain main(&db);
    const int birthday = main.ColumnIndex(QStringLiteral("Birthday")),
              lunar = main.ColumnIndex(QStringLiteral("BirthdayLunar")),
              remind = main.ColumnIndex(QStringLiteral("BirthdayRemind")),
              preDays = main.ColumnIndex(QStringLiteral("PreDaysBirthdayRemind"));
    qint64 sum = 0;
    main.LoadContactMain([&](const Platform::TSqlStatement& st) {
        if (st.ColumnIsNull(birthday))
            return;
        sum += st.ColumnInt64(birthday) + st.ColumnInt64(lunar) + st.ColumnInt64(remind) + st.ColumnInt64(preDays);
    });
    benchmark::DoNotOptimize(sum);
    return sum;
}

// The fastest of three runs of f, in nanoseconds.
template <typename F>
double Fastest(F&& f)
{
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        const double ns = double(timer.nsecsElapsed());
        if (i == 0 || ns < best)
            best = ns;
    }
    return best;
}

void BM_BirthdayPlan(benchmark::State& state)
{
    Platform::TFixedClock clock(QDateTime(QDate(2026, 3, 10), QTime(10, 0), Qt::UTC));
    BenchSupport::TFixedMachine machine(&clock);
    BenchSupport::TBenchAccount account;
    account.Open(TDataMgrCenterHooks());
    TDataMgrCenter& center = *account.Center;
    Fill(*center.GetDMSQLite(true), 0, Contacts / 2);
    Fill(*center.GetDMSQLite(false), Contacts / 2, Contacts / 2);
    TDataMgrContactBirthdayRemind model;
    std::vector<double> loads, raws, steps, ratios, perContact;
    double due = 0;
    int round = 0;
    for (auto _ : state) {
        double loadNs = 0, rawNs = 0, stepNs = 0;
        const auto load = [&] {
            loadNs = Fastest([&] { model.LoadContactBirthday(); });
            due = double(model.Rows().size());
        };
        const auto raw = [&] {
            rawNs = Fastest([&] {
                RawLoad(*center.GetDMSQLite(true));
                RawLoad(*center.GetDMSQLite(false));
            });
        };
        const auto step = [&] {
            stepNs = Fastest([&] {
                StepLoad(*center.GetDMSQLite(true));
                StepLoad(*center.GetDMSQLite(false));
            });
        };
        if (round % 2 == 0) {
            load();
            step();
            raw();
        } else {
            raw();
            step();
            load();
        }
        ++round;
        loads.push_back(loadNs);
        raws.push_back(rawNs);
        steps.push_back(stepNs);
        ratios.push_back(loadNs / rawNs);
        perContact.push_back((loadNs - stepNs) / Contacts);
    }
    state.counters["vs_raw"] = BenchSupport::Median(ratios);
    state.counters["plan_ns_per_contact"] = BenchSupport::Median(perContact);
    state.counters["load_ms"] = BenchSupport::Median(loads) / 1e6;
    state.counters["raw_ms"] = BenchSupport::Median(raws) / 1e6;
    state.counters["step_ms"] = BenchSupport::Median(steps) / 1e6;
    state.counters["due"] = due;
    SetDataMgrCenter(nullptr);
}

} // namespace

BENCHMARK(BM_BirthdayPlan)->Iterations(5)->Unit(benchmark::kMillisecond);
