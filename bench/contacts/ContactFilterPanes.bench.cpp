// The contact category tree against the model load it draws, in the same
// run on the same databases: 20,000 categories of both accounts (half
// listed before their parents, chains up to 50 deep, every tenth node
// stored expanded).
// - category_build_vs_load: GenerateTreeView of the tree frame over the
//   loaded model ÷ TDataMgrContactCategory::Load of the same rows (medians
//   of alternating rounds). build_ms, load_ms: the two medians.
// - connectlist_vs_scan: building the contact-record tree of both accounts
//   over 100,000 contact records of 20,000 contacts ÷ one read of those
//   records' ConnectContactID, StartDT, EndDT and ScheduleDT in both
//   accounts (medians). tree_ms, scan_ms: the two medians.
#include "common/ContactAccount.h"

#include "contacts/store/ContactStoreRegistration.h"
#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/store/DataMgr.ContactCategoryTree.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "contacts/ui/Frame.ContactConnectListCategory.h"
#include "core/DataMgr.Center.h"
#include "core/SQLite.Base.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>


#include <chrono>
#include <memory>

namespace {

constexpr int PerAccount = 10000;
constexpr int Rounds = 5;

using TStore = BenchSupport::TBenchAccount;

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
    auto store = std::make_unique<TStore>();
    BenchSupport::OpenContactAccount(*store);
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

constexpr int ContactsPerAccount = 10000;
constexpr int RecordsPerAccount = 50000;
const QDateTime RecordClock(QDate(2026, 12, 11), QTime(10, 0), Qt::UTC);

// 10,000 contacts (one in fifty recycled) and 50,000 contact records over
// the two years before and the two months after the clock, one in twenty
// recycled, one in ten scheduled, one in a hundred without a contact.
void FillRecords(TDMSQLite& db)
{
    TDMSQLiteTransaction transaction(db);
    db.SQLExce(QStringLiteral(
                   "WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i < :last) INSERT INTO "
                   "ContactMain (ContactID, FullName, Star, BirthdayLunar, BirthdayRemind, DeleteFlag, CreateDT, "
                   "UpdateDT, ClientModify) SELECT printf('C%06d', i), '联系人 ' || i, 3, 0, 0, CASE WHEN i % 50 = 0 "
                   "THEN 1 ELSE 0 END, 1000, 1000, 0 FROM N"),
               {{QStringLiteral("last"), ContactsPerAccount - 1}});
    const qint64 now = DateTimeToSeconds(RecordClock);
    db.SQLExce(QStringLiteral(
                   "WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i < :last) INSERT INTO "
                   "Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, Quadrant, OrderIndex, "
                   "DeleteFlag, CreateDT, UpdateDT, ClientModify, ConnectContactID, StartDT, EndDT, ScheduleDT) "
                   "SELECT printf('R%06d', i), '记录 ' || i, 10, 2, 1, 0, 0, 1, CASE WHEN i % 20 = 0 THEN 1 ELSE 0 "
                   "END, 1000, 1000, 0, CASE WHEN i % 100 = 1 THEN NULL ELSE printf('C%06d', (i * 7) % :contacts) "
                   "END, :now - 63072000 + (i * 1300) % 68256000, :now - 63072000 + (i * 1300) % 68256000 + 3600, "
                   "CASE WHEN i % 10 = 3 THEN :now + (i % 60) * 86400 END FROM N"),
               {{QStringLiteral("last"), RecordsPerAccount - 1},
                {QStringLiteral("contacts"), ContactsPerAccount},
                {QStringLiteral("now"), now}});
    transaction.Commit();
}

std::unique_ptr<TStore> MakeRecordStore()
{
    BenchSupport::UseFixedAdapters();
    auto store = std::make_unique<TStore>();
    store->Open();
    FillRecords(*store->Center->GetDMSQLite(true));
    FillRecords(*store->Center->GetDMSQLite(false));
    return store;
}

void ContactConnectListPane(benchmark::State& state)
{
    BenchSupport::EnsureWidgetApplication();
    Platform::TFixedClock clock(RecordClock);
    Platform::SetClock(&clock);
    static std::unique_ptr<TStore> store = MakeRecordStore();
    SetDataMgrCenter(store->Center.get());
    std::vector<double> trees, scans;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            auto start = std::chrono::steady_clock::now();
            qint64 read = 0;
            for (const bool cloud : {true, false})
                store->Center->GetDMSQLite(cloud)->SQLStream(
                    QStringLiteral("SELECT ConnectContactID, StartDT, EndDT, ScheduleDT FROM Task WHERE "
                                   "GTDType = 10"),
                    {}, [&read](Platform::TSqlStatement& st) {
                        read += st.ColumnText(0).size() + st.ColumnInt64(1) + st.ColumnInt64(2) +
                                st.ColumnInt64(3);
                    });
            benchmark::DoNotOptimize(read);
            scans.push_back(BenchSupport::Since(start));
            TFamContactConnectListCategory frame;
            start = std::chrono::steady_clock::now();
            frame.GenerateTreeView();
            trees.push_back(BenchSupport::Since(start));
            if (!frame.CloudAccountNode() || !frame.LocalAccountNode())
                state.SkipWithError("the tree is not complete");
        }
    }
    const double tree = BenchSupport::Median(trees);
    const double scan = BenchSupport::Median(scans);
    state.counters["connectlist_vs_scan"] = tree / scan;
    state.counters["tree_ms"] = tree * 1000;
    state.counters["scan_ms"] = scan * 1000;
    Platform::SetClock(nullptr);
}
BENCHMARK(ContactConnectListPane)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
