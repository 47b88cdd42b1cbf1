// The contacts of a category's sub-tree through the recursive statement,
// against the same joined statement over the sub-tree's keys put into a key
// list beforehand, in the same run on the same database: 2,000 categories
// of the cloud account in a tree 40 levels deep (a top category, 50 chains
// of 39 below it and 49 leaves), 100,000 contacts each linked to one
// category.
// - top: the top category, every contact; deep: a category 20 levels down,
//   whose 21 categories hold about 1 % of the contacts. Both sides stream
//   every row (TSQLiteContact::Stream).
// - vs_keylist: the larger of the two ratios ours / key list; top_ms,
//   deep_ms: ours.
// - model_load_ms: the shared category model's Load of the 2,000
//   categories.
// Rounds alternate which side goes first; the counters are medians.
#include "common/BenchSupport.h"

#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/store/SQLite.Contact.h"
#include "contacts/store/SQLite.ContactCategory.h"
#include "core/DataMgr.Center.h"
#include "core/SQLite.KeyList.h"

#include <benchmark/benchmark.h>


#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

constexpr int Rounds = 9;
constexpr int DeepRepeats = 25;
constexpr int Contacts = 100000;
const QString TopKey = QStringLiteral("00000000-0000-0000-0000-000000000000");
// Chain 0, 19 below the top category: level 20.
const QString DeepKey = QStringLiteral("00000000-0000-0000-0000-000000000019");

using TStore = BenchSupport::TBenchAccount;

void Fill(TDMSQLite& db)
{
    TDMSQLiteTransaction transaction(db);
    // Category i: 0 the top; 1 .. 1950 fifty chains of 39 (the first of
    // each under the top, the others under the one before); 1951 .. 1999
    // leaves under the top.
    db.SQLExce(QStringLiteral(
        "WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i < 1999) INSERT INTO ContactCategory "
        "(ContactCategoryID, Subject, ParentID, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) SELECT "
        "printf('00000000-0000-0000-0000-%012d', i), 'Category ' || i, CASE WHEN i = 0 THEN NULL WHEN i > 1950 OR "
        "(i - 1) % 39 = 0 THEN printf('00000000-0000-0000-0000-%012d', 0) ELSE "
        "printf('00000000-0000-0000-0000-%012d', i - 1) END, i, 0, 1000, 1000, 0 FROM N"));
    db.SQLExce(QStringLiteral("WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i < :last) "
                              "INSERT INTO ContactMain (ContactID, FullName, DeleteFlag, CreateDT, UpdateDT, "
                              "ClientModify) SELECT printf('10000000-0000-0000-0000-%012d', i), '联系人' || i, 0, "
                              "1000, 1000, 0 FROM N"),
               {{QStringLiteral("last"), Contacts - 1}});
    db.SQLExce(QStringLiteral("WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i < :last) "
                              "INSERT INTO ContactCategoryLink (ContactCategoryLinkID, ContactID, ContactCategoryID, "
                              "DeleteFlag, CreateDT, UpdateDT, ClientModify) SELECT "
                              "printf('20000000-0000-0000-0000-%012d', i), printf('10000000-0000-0000-0000-%012d', "
                              "i), printf('00000000-0000-0000-0000-%012d', i % 2000), 0, 1000, 1000, 0 FROM N"),
               {{QStringLiteral("last"), Contacts - 1}});
    transaction.Commit();
}

std::unique_ptr<TStore> MakeStore()
{
    BenchSupport::UseFixedAdapters();
    auto store = std::make_unique<TStore>();
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmContactCategory] = &TDataMgrContactCategory::Factory;
    store->Open(hooks);
    Fill(*store->Center->GetDMSQLite(true));
    return store;
}

// The same joined statement with the category keys read from a key list.
TContactSelect KeyListSelect(const TSQLiteKeyList& keys)
{
    TContactSelect select;
    select.Condition = QStringLiteral(" WHERE T1.DeleteFlag = 0 AND T1.ContactID IN (SELECT ContactID FROM "
                                      "ContactCategoryLink WHERE DeleteFlag = 0 AND ContactCategoryID IN (") +
                       keys.SelectSQL() + QStringLiteral("))");
    return select;
}

// Streams every row; answers the seconds taken and the number of rows.
double Time(TDMSQLite& db, const TContactSelect& select, qint64& rows)
{
    TSQLiteContact contact(&db);
    qint64 names = 0;
    const auto start = std::chrono::steady_clock::now();
    rows = contact.Stream(select, [&names](const TSQLiteContactCursor& row) {
        names += row.Text(cfFullName).size();
    });
    const double seconds = BenchSupport::Since(start);
    benchmark::DoNotOptimize(names);
    return seconds;
}

void ContactCategorySubTree(benchmark::State& state)
{
    static std::unique_ptr<TStore> store = MakeStore();
    TDataMgrCenter& center = *store->Center;
    TDMSQLite& db = *center.GetDMSQLite(true);
    TSQLiteContactCategory categories(&db);
    TSQLiteKeyList topKeys(db, QStringLiteral("BenchTopKeys"));
    TSQLiteKeyList deepKeys(db, QStringLiteral("BenchDeepKeys"));
    if (topKeys.Fill(categories.RecurseContactCategoryIDs(TopKey)) != 2000 ||
        deepKeys.Fill(categories.RecurseContactCategoryIDs(DeepKey)) != 21)
        throw std::runtime_error("the category tree is not as built");
    const TContactSelect topOurs = TSQLiteContact::SelectByContactCategory(TopKey);
    const TContactSelect deepOurs = TSQLiteContact::SelectByContactCategory(DeepKey);
    const TContactSelect topList = KeyListSelect(topKeys);
    const TContactSelect deepList = KeyListSelect(deepKeys);
    auto& model = *center.DataMgr<TDataMgrContactCategory>(dmContactCategory);

    std::vector<double> topRatios, deepRatios, tops, deeps, loads;
    qint64 topRows = 0, deepRows = 0;
    int round = 0;
    // One pair: both sides once, the first side alternating; rows checked.
    const auto pair = [&db, &round](const TContactSelect& ours, const TContactSelect& list, double& oursSeconds,
                                    double& listSeconds, qint64& rows) {
        qint64 a = 0, b = 0;
        if (++round % 2 == 0) {
            oursSeconds += Time(db, ours, a);
            listSeconds += Time(db, list, b);
        } else {
            listSeconds += Time(db, list, b);
            oursSeconds += Time(db, ours, a);
        }
        if (a != b)
            throw std::runtime_error("the two statements read different rows");
        rows = a;
    };
    for (auto _ : state) {
        for (int r = 0; r < Rounds; ++r) {
            double top = 0, topKeyList = 0, deep = 0, deepKeyList = 0;
            pair(topOurs, topList, top, topKeyList, topRows);
            // The small load a few times over, so that a round is not
            // shorter than the machine's noise.
            for (int i = 0; i < DeepRepeats; ++i)
                pair(deepOurs, deepList, deep, deepKeyList, deepRows);
            if (topRows != Contacts)
                throw std::runtime_error("the top category did not list every contact");
            topRatios.push_back(top / topKeyList);
            deepRatios.push_back(deep / deepKeyList);
            tops.push_back(top);
            deeps.push_back(deep / DeepRepeats);

            const auto start = std::chrono::steady_clock::now();
            model.Load();
            loads.push_back(BenchSupport::Since(start));
            if (model.MemData()->RecordCount() != 2000)
                throw std::runtime_error("the model did not hold every category");
        }
    }
    state.counters["vs_keylist"] =
        std::max(BenchSupport::Median(topRatios), BenchSupport::Median(deepRatios));
    state.counters["top_vs_keylist"] = BenchSupport::Median(topRatios);
    state.counters["deep_vs_keylist"] = BenchSupport::Median(deepRatios);
    state.counters["top_ms"] = BenchSupport::Median(tops) * 1000;
    state.counters["deep_ms"] = BenchSupport::Median(deeps) * 1000;
    state.counters["model_load_ms"] = BenchSupport::Median(loads) * 1000;
    state.counters["top_rows"] = double(topRows);
    state.counters["deep_rows"] = double(deepRows);
}

} // namespace

BENCHMARK(ContactCategorySubTree)->Iterations(1)->Unit(benchmark::kMillisecond);
