// The contacts workspace over 100,000 contacts of the cloud account, in
// the same run on the same databases:
// - show_vs_load: selecting the cloud root in the workspace (load, bind,
//   group by star, open every group, one offscreen paint) ÷
//   TDataMgrContact::LoadContact(true) alone (medians of alternating
//   rounds; goal at most 1.5). show_ms, load_ms: the two medians.
// - delete_growth: deleting 10,000 selected contacts, time per contact ÷
//   deleting 1,000 (goal at most 1.2). delete_1000_ms, delete_10000_ms.
#include "common/ContactAccount.h"

#include "contacts/store/ContactStoreRegistration.h"
#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/ui/ContactOpener.h"
#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Frame.ContactView.h"
#include "core/DataMgr.Center.h"
#include "core/UnvisibleOptions.h"

#include <benchmark/benchmark.h>


#include <chrono>
#include <memory>

namespace {

constexpr int Contacts = 100000;
constexpr int Rounds = 5;

// Holds the options object for as long as the store lives, because SetUnvisibleOptions is given
// only a raw pointer to it.
struct TStore : BenchSupport::TBenchAccount {
    std::unique_ptr<TUnvisibleOptions> Unvisible;
};

std::unique_ptr<TStore> MakeStore()
{
    auto store = std::make_unique<TStore>();
    store->Unvisible = std::make_unique<TUnvisibleOptions>(store->Home.path());
    // The star view is what makes the timed selection group its rows by star. It is set before any
    // workspace form exists.
    store->Unvisible->SetContactView(cntStar);
    SetUnvisibleOptions(store->Unvisible.get());
    BenchSupport::OpenContactAccount(*store);
    // Contacts go into the cloud database alone; the local root serves in the rounds only as
    // something to switch away from.
    BenchSupport::FillContacts(*store->Center->GetDMSQLite(true), Contacts);
    store->Center->DataMgr<TDataMgrContactCategory>(dmContactCategory)->Load();
    return store;
}

void ContactGridShow(benchmark::State& state)
{
    BenchSupport::EnsureWidgetApplication();
    static std::unique_ptr<TStore> store = MakeStore();
    TDataMgrCenter& center = *store->Center;
    TFmContact form;
    form.resize(1200, 800);
    form.show();
    const TContactCategoryData cloudRoot = TContactCategoryData::Root(true, QDateTime::currentDateTime());
    const TContactCategoryData localRoot = TContactCategoryData::Root(false, QDateTime::currentDateTime());
    TFamContact& grid = *form.FamContact();
    std::vector<double> shows, loads;
    double delete1000 = 0;
    double delete10000 = 0;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            // Moves off the cloud root before the clock starts, so that each timed call is a real
            // change of category and not a second selection of the current one.
            grid.tvContactCategoryChange(&localRoot);
            auto start = std::chrono::steady_clock::now();
            grid.tvContactCategoryChange(&cloudRoot);
            // repaint() paints at once, so the paint falls inside the measured time; update()
            // would only queue it for an event loop that does not run here.
            form.repaint();
            shows.push_back(BenchSupport::Since(start));
            if (grid.MemData()->RecordCount() != Contacts)
                state.SkipWithError("the list is not complete");
            // A new list each round, made before the clock starts, so the time covers LoadContact
            // alone and no rows are left from an earlier round.
            TDataMgrContact list;
            start = std::chrono::steady_clock::now();
            list.LoadContact(true);
            loads.push_back(BenchSupport::Since(start));
        }
        TDataMgrContact& shared = *center.DataMgr<TDataMgrContact>(dmContact);
        for (const int count : {1000, 10000}) {
            // Selects the root again because the SQL at the end of the previous pass changes the
            // table behind the model's back.
            grid.tvContactCategoryChange(&cloudRoot);
            QList<TContactRef> contacts;
            // The step Contacts / count spreads both sizes over the whole key range: 1,000
            // contacts take every 100th key (K000000, K000100 up to K099900), 10,000 take every
            // 10th (up to K099990).
            for (int i = 0; i < count; ++i)
                contacts << TContactRef{true, QStringLiteral("K%1").arg(i * (Contacts / count), 6, 10, QLatin1Char('0'))};
            const auto start = std::chrono::steady_clock::now();
            ContactOpener().DeleteContacts(&grid, shared, contacts);
            (count == 1000 ? delete1000 : delete10000) = BenchSupport::Since(start);
            // Clears the flag on every row, so the pass of 10,000 starts from the same full table
            // as the pass of 1,000.
            center.GetDMSQLite(true)->SQLExce(QStringLiteral("UPDATE ContactMain SET DeleteFlag = 0"));
        }
    }
    const double show = BenchSupport::Median(shows);
    const double load = BenchSupport::Median(loads);
    state.counters["show_vs_load"] = show / load;
    state.counters["show_ms"] = show * 1000;
    state.counters["load_ms"] = load * 1000;
    // Compares seconds per contact, so 1.0 means the cost grows in step with the count. With 20 ms
    // for 1,000 and 240 ms for 10,000 it is 0.024 / 0.020 = 1.2.
    state.counters["delete_growth"] = (delete10000 / 10000) / (delete1000 / 1000);
    state.counters["delete_1000_ms"] = delete1000 * 1000;
    state.counters["delete_10000_ms"] = delete10000 * 1000;
}
// One iteration is enough because the rounds inside supply the samples. With more, the delete
// times would keep only the last iteration's values.
BENCHMARK(ContactGridShow)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
