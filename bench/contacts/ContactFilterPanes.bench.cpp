// The contact category tree against the model load it draws, in the same
// run on the same databases: 20,000 categories of both accounts (half
// listed before their parents, chains up to 50 deep, every tenth node
// stored expanded).
// - category_build_vs_load: GenerateTreeView of the tree frame over the
//   loaded model ÷ TDataMgrContactCategory::Load of the same rows (medians
//   of alternating rounds). build_ms, load_ms: the two medians.
#include "BenchSupport.h"

#include "contacts/store/ContactStoreRegistration.h"
#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/store/DataMgr.ContactCategoryTree.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "core/DataMgr.Center.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

constexpr int PerAccount = 10000;
constexpr int Rounds = 5;

struct TStore {
    QTemporaryDir Home;
    std::unique_ptr<TDataMgrCenter> Center;
};

void Fill(TDMSQLite& db)
{
    TDMSQLiteTransaction transaction(db);
    // Row i lies under i - 1 unless i is a multiple of 50 (a new chain at
    // the top); keys are written so that the later half of the key order
    // holds the parents of the earlier half's rows.
    db.SQLExce(QStringLiteral(
                   "WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i < :last) INSERT INTO "
                   "ContactCategory (ContactCategoryID, Subject, ParentID, OrderIndex, DeleteFlag, CreateDT, "
                   "UpdateDT, ClientModify) SELECT printf('K%06d', (i * 7919) % :n), '分类 ' || i, CASE WHEN i % 50 = 0 "
                   "THEN NULL ELSE printf('K%06d', ((i - 1) * 7919) % :n) END, i % 50 + 1, 0, 1000, 1000, 0 FROM N"),
               {{QStringLiteral("last"), PerAccount - 1}, {QStringLiteral("n"), PerAccount}});
    transaction.Commit();
}

std::unique_ptr<TStore> MakeStore()
{
    static BenchSupport::TAdapters adapters;
    Platform::SetNetworkAdapters(&adapters);
    static const bool registered = [] {
        RegisterContactStore();
        return true;
    }();
    (void)registered;
    auto store = std::make_unique<TStore>();
    BenchSupport::MakeProgramFolder(store->Home.path());
    store->Center = std::make_unique<TDataMgrCenter>();
    SetDataMgrCenter(store->Center.get());
    store->Center->Connect();
    Fill(*store->Center->GetDMSQLite(true));
    Fill(*store->Center->GetDMSQLite(false));
    auto* states = store->Center->DataMgr<TDataMgrContactCategoryTree>(dmContactCategoryTree);
    for (int i = 0; i < PerAccount; i += 10)
        states->SetExpanded(i % 20 == 0, QStringLiteral("K%1").arg(i, 6, 10, QLatin1Char('0')), true);
    return store;
}

void ContactFilterPanes(benchmark::State& state)
{
    BenchSupport::EnsureWidgetApplication();
    static std::unique_ptr<TStore> store = MakeStore();
    auto& model = *store->Center->DataMgr<TDataMgrContactCategory>(dmContactCategory);
    std::vector<double> builds, loads;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            auto start = std::chrono::steady_clock::now();
            model.Load();
            loads.push_back(BenchSupport::Since(start));
            TFamContactCategory frame;
            frame.SetDataMgrContactCategory(&model);
            start = std::chrono::steady_clock::now();
            frame.GenerateTreeView();
            builds.push_back(BenchSupport::Since(start));
            if (frame.NodesInOrder().size() != 2 * PerAccount + 2)
                state.SkipWithError("the tree is not complete");
        }
    }
    const double build = BenchSupport::Median(builds);
    const double load = BenchSupport::Median(loads);
    state.counters["category_build_vs_load"] = build / load;
    state.counters["build_ms"] = build * 1000;
    state.counters["load_ms"] = load * 1000;
}
BENCHMARK(ContactFilterPanes)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
