// The day's birthdays of 100,000 live contacts across both accounts (a
// birthday from 1930 to 2010 on four in five, a third of those lunar, a
// fifth of those with the reminder set and 1-30 days):
// TDataMgrContactBirthdayRemind::LoadContactBirthday for a fixed day
// against a raw sqlite3_step loop of the live-contact statement of
// ContactMain that reads every column into typed memory, measured in the
// same run. Rounds alternate which side goes first; counters are medians.
// - vs_raw: load / raw loop (goal at most 1.3)
// - plan_ns_per_contact: (load - raw loop) / contacts (goal at most 300)
// - due: the contacts found for the day
#include "contacts/store/ContactDefine.h"
#include "contacts/store/DataMgr.ContactBirthdayRemind.h"
#include "core/DataMgr.Center.h"
#include "core/SQLite.Base.h"
#include "platform/Clock.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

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

void BM_BirthdayPlan(benchmark::State& state)
{
    QTemporaryDir home;
    BenchSupport::MakeProgramFolder(home.path());
    BenchSupport::TAdapters adapters;
    Platform::SetNetworkAdapters(&adapters);
    Platform::TFixedClock clock(QDateTime(QDate(2026, 3, 10), QTime(10, 0), Qt::UTC));
    Platform::SetClock(&clock);
    TDataMgrCenter center{TDataMgrCenterHooks()};
    SetDataMgrCenter(&center);
    center.Connect();
    Fill(*center.GetDMSQLite(true), 0, Contacts / 2);
    Fill(*center.GetDMSQLite(false), Contacts / 2, Contacts / 2);
    TDataMgrContactBirthdayRemind model;
    std::vector<double> loads, raws, ratios, perContact;
    double due = 0;
    int round = 0;
    for (auto _ : state) {
        double loadNs = 0, rawNs = 0;
        for (int side = 0; side < 2; ++side) {
            QElapsedTimer timer;
            if ((side == 0) == (round % 2 == 0)) {
                timer.start();
                model.LoadContactBirthday();
                loadNs = double(timer.nsecsElapsed());
                due = double(model.Rows().size());
            } else {
                timer.start();
                RawLoad(*center.GetDMSQLite(true));
                RawLoad(*center.GetDMSQLite(false));
                rawNs = double(timer.nsecsElapsed());
            }
        }
        ++round;
        loads.push_back(loadNs);
        raws.push_back(rawNs);
        ratios.push_back(loadNs / rawNs);
        perContact.push_back((loadNs - rawNs) / Contacts);
    }
    state.counters["vs_raw"] = BenchSupport::Median(ratios);
    state.counters["plan_ns_per_contact"] = BenchSupport::Median(perContact);
    state.counters["load_ms"] = BenchSupport::Median(loads) / 1e6;
    state.counters["raw_ms"] = BenchSupport::Median(raws) / 1e6;
    state.counters["due"] = due;
    SetDataMgrCenter(nullptr);
    Platform::SetClock(nullptr);
    Platform::SetNetworkAdapters(nullptr);
}

} // namespace

BENCHMARK(BM_BirthdayPlan)->Iterations(5)->Unit(benchmark::kMillisecond);
