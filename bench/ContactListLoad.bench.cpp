// The contact list's load of an account of 100,000 contacts (all detail
// tables filled for nine in ten, Chinese names and addresses, the 66
// answers filled for one in twenty): TDataMgrContact::LoadContact(cloud)
// against a raw sqlite3_step loop of the same joined statement that reads
// every column into typed memory (texts as QString, integers as 64-bit),
// measured in the same run. Rounds alternate which side goes first; the
// counters are medians.
// - vs_raw: ours / raw (goal at most 1.3)
// - load_ms, raw_ms: the two times
// - rows: contacts loaded
// - data_MB: the texts read, in UTF-16 megabytes
#include "contacts/store/ContactDefine.h"
#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/SQLite.Contact.h"
#include "core/DataMgr.Center.h"

#include "common/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <vector>

namespace {

constexpr int Contacts = 100000;

// Keeps one prepared INSERT per table beside that table's column list; both vectors are filled in
// table order, so index t picks a matching pair. Values come from the contact's number and the
// column's position, so each run stores the same rows.
void Fill(TDMSQLite& db)
{
    const QStringList surnames{QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"), QStringLiteral("刘")};
    const QStringList words{QStringLiteral("广东省"), QStringLiteral("广州市天河区"), QStringLiteral("中山路1号"),
                            QStringLiteral("北京科技有限公司"), QStringLiteral("销售经理"), QStringLiteral("13800138000")};
    // One transaction spans the whole fill; otherwise each of the several hundred thousand inserts
    // would be committed on its own.
    TDMSQLiteTransaction transaction(db);
    std::vector<Platform::TSqlStatement> inserts;
    std::vector<std::vector<TContactColumn>> columns;
    for (int t = 0; t < ctCount; ++t) {
        const auto table = static_cast<TContactTable>(t);
        columns.push_back(ContactTableColumns(table));
        QStringList names;
        QStringList params;
        for (const TContactColumn& c : columns.back()) {
            names << c.Name;
            params << QStringLiteral("?");
        }
        inserts.push_back(db.Prepare(QStringLiteral("INSERT INTO ") + ContactTableName(table) + QStringLiteral(" (") +
                                     names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                     params.join(QStringLiteral(", ")) + QLatin1Char(')')));
    }
    for (int i = 0; i < Contacts; ++i) {
        // Contact 42 gets the key 00000042-0000-0000-0000-000000000000: the padded number keeps
        // the keys unique and rising in insert order.
        const QString key = QStringLiteral("%1-0000-0000-0000-000000000000").arg(i, 8, 10, QLatin1Char('0'));
        for (int t = 0; t < ctCount; ++t) {
            // Every contact has its ctMain row. Those with i ending in 9 get nothing else, which
            // leaves 90,000 with detail rows. ctMK66 also needs i divisible by 20, which a number
            // ending in 9 never is, so exactly 5,000 contacts get that row.
            if (t != ctMain && (i % 10 == 9 || (t == ctMK66 && i % 20 != 0)))
                continue;
            Platform::TSqlStatement& st = inserts[size_t(t)];
            int index = 1;
            for (const TContactColumn& c : columns[size_t(t)]) {
                switch (c.Kind) {
                case cckKey:
                    st.Bind(index, key);
                    break;
                case cckText:
                    // Contact 7 is named 刘小明7 (7 % 4 = 3), and another text column at position 3
                    // would hold 销售经理7 ((7 + 3) % 6 = 4). The number at the end makes the texts
                    // differ from contact to contact.
                    st.Bind(index, (c.Name == QLatin1String("FullName") ? surnames.at(i % 4) + QStringLiteral("小明")
                                                                         : words.at((i + index) % words.size())) +
                                       QString::number(i));
                    break;
                case cckInteger:
                    st.Bind(index, c.Name == QLatin1String("DeleteFlag") ? 0 : (i + index) % 5);
                    // DeleteFlag has to stay 0, since RawLoad's WHERE keeps only such rows; other
                    // integers run from 0 to 4.
                    break;
                case cckFlag:
                    st.Bind(index, i % 2);
                    break;
                case cckSeconds:
                case cckSync:
                    st.Bind(index, qlonglong(-100000000) + qlonglong(i) * 1000);
                    break;
                }
                ++index;
            }
            st.Execute();
            st.Reset();
        }
    }
    transaction.Commit();
}

// The raw side: every column of the statement into typed columns.
struct TRawColumns {
    // Indexed by field, then by row. A field fills either Texts or Integers according to its kind
    // and leaves its entry in the other empty; Nulls is filled for both.
    std::vector<std::vector<QString>> Texts;
    std::vector<std::vector<qint64>> Integers;
    std::vector<std::vector<bool>> Nulls;
};

// Reads result column f as field f, so it depends on JoinSQL() selecting the columns in
// TContactField order. Reserving the columns counts as raw time too, as the caller starts its
// clock before the call.
int RawLoad(TDMSQLite& db, TRawColumns& out, double& textBytes)
{
    Platform::TSqlStatement st = db.Prepare(TSQLiteContact::JoinSQL() + QStringLiteral(" WHERE T1.DeleteFlag = 0"));
    std::vector<bool> textColumn(static_cast<size_t>(cfCount));
    for (int f = 0; f < cfCount; ++f) {
        const TContactColumnKind kind = ContactField(static_cast<TContactField>(f)).Kind;
        // Worked out once per field, so the row loop needs no kind lookup. Integers, flags,
        // seconds and sync values all go to Integers.
        textColumn[size_t(f)] = kind == cckKey || kind == cckText;
    }
    out.Texts.assign(size_t(cfCount), {});
    out.Integers.assign(size_t(cfCount), {});
    out.Nulls.assign(size_t(cfCount), {});
    for (int f = 0; f < cfCount; ++f) {
        out.Nulls[size_t(f)].reserve(Contacts);
        if (textColumn[size_t(f)])
            out.Texts[size_t(f)].reserve(Contacts);
        else
            out.Integers[size_t(f)].reserve(Contacts);
    }
    int rows = 0;
    textBytes = 0;
    while (st.Step()) {
        for (int f = 0; f < cfCount; ++f) {
            // NULL is stored as an empty QString or 0; the flag in Nulls is what tells it from a
            // real empty text or zero.
            const bool null = st.ColumnIsNull(f);
            out.Nulls[size_t(f)].push_back(null);
            if (textColumn[size_t(f)]) {
                out.Texts[size_t(f)].push_back(null ? QString() : st.ColumnText(f));
                // size() counts UTF-16 units of two bytes each: 刘小明7 has 4 and adds 8.
                textBytes += double(out.Texts[size_t(f)].back().size()) * 2;
            } else {
                out.Integers[size_t(f)].push_back(null ? 0 : st.ColumnInt64(f));
            }
        }
        ++rows;
    }
    return rows;
}

void BM_ContactListLoad(benchmark::State& state)
{
    BenchSupport::TFixedMachine machine;
    BenchSupport::TBenchAccount account;
    account.Open(TDataMgrCenterHooks());
    TDataMgrCenter& center = *account.Center;
    Fill(*center.GetDMSQLite(true));
    TDataMgrContact list;
    std::vector<double> ours, raws, ratios;
    double rows = 0;
    double textBytes = 0;
    int round = 0;
    for (auto _ : state) {
        double ourMs = 0;
        double rawMs = 0;
        for (int side = 0; side < 2; ++side) {
            // In round 0 side 0 is ours (true == true) and side 1 raw; in round 1 side 0 gives
            // true == false, so raw goes first.
            const bool oursNow = (side == 0) == (round % 2 == 0);
            QElapsedTimer timer;
            if (oursNow) {
                timer.start();
                list.LoadContact(true);
                ourMs = double(timer.nsecsElapsed()) / 1e6;
                rows = list.MemData()->RecordCount();
            } else {
                // Declared before the clock starts and destroyed after rawMs is taken, so freeing
                // the columns is not timed.
                TRawColumns raw;
                timer.start();
                RawLoad(*center.GetDMSQLite(true), raw, textBytes);
                rawMs = double(timer.nsecsElapsed()) / 1e6;
            }
        }
        ++round;
        ours.push_back(ourMs);
        raws.push_back(rawMs);
        // Each ratio pairs two loads of the same round; vs_raw is the median of these and can
        // differ from load_ms / raw_ms.
        ratios.push_back(ourMs / rawMs);
    }
    state.counters["vs_raw"] = BenchSupport::Median(ratios);
    state.counters["load_ms"] = BenchSupport::Median(ours);
    state.counters["raw_ms"] = BenchSupport::Median(raws);
    state.counters["rows"] = rows;
    state.counters["data_MB"] = textBytes / 1e6;
    SetDataMgrCenter(nullptr);
}

} // namespace

BENCHMARK(BM_ContactListLoad)->Iterations(5)->Unit(benchmark::kMillisecond);
