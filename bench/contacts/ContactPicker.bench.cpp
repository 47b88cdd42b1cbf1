// The contact picker over 100,000 contacts of the cloud account, in the
// same run:
// - open_vs_load: the picker until shown (the category copy, the tree, the
//   root's 100,000 candidates, 50 chosen contacts) ÷
//   TDataMgrContact::LoadContact of the account (medians of alternating
//   rounds; goal at most 1.5).
// - add_growth: Add of 10,000 selected candidates, time per contact ÷ Add
//   of 1,000, per contact (goal at most 1.2).
// open_ms, load_ms, add_1000_ms, add_10000_ms: the medians.
#include "common/ContactAccount.h"

#include "contacts/store/ContactStoreRegistration.h"
#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/ui/Form.SelectContact.h"
#include "contacts/ui/Frame.SingleContactView.h"
#include "core/DataMgr.Center.h"

#include <benchmark/benchmark.h>

#include <QItemSelection>

#include <chrono>
#include <memory>

namespace {

constexpr int Contacts = 100000;
constexpr int Chosen = 50;
constexpr int Rounds = 5;

using TStore = BenchSupport::TBenchAccount;

// Pads the number to six digits with zeros: 7 gives K000007 and 97958 gives K097958.
QString Key(int i)
{
    return QStringLiteral("K%1").arg(i, 6, 10, QLatin1Char('0'));
}

void Fill(TDMSQLite& db)
{
    // One transaction spans the contacts and the categories, so the category inserts do not each
    // pay for a commit of their own.
    TDMSQLiteTransaction transaction(db);
    BenchSupport::InsertContacts(db, Contacts);
    // A few categories for the tree.
    for (int c = 0; c < 20; ++c)
        db.SQLExce(QStringLiteral("INSERT INTO ContactCategory (ContactCategoryID, Subject, ParentID, OrderIndex, "
                                  "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, NULL, :o, 0, 1000, "
                                  "1000, 0)"),
                   {{QStringLiteral("k"), QStringLiteral("G%1").arg(c)},
                    {QStringLiteral("s"), QStringLiteral("分类%1").arg(c)},
                    {QStringLiteral("o"), c}});
    transaction.Commit();
}

std::unique_ptr<TStore> MakeStore()
{
    auto store = std::make_unique<TStore>();
    BenchSupport::OpenContactAccount(*store);
    Fill(*store->Center->GetDMSQLite(true));
    // Loaded after the fill, so that the center's category model already holds the new rows when a
    // picker is built.
    store->Center->DataMgr<TDataMgrContactCategory>(dmContactCategory)->Load();
    return store;
}

// Selects the first `count` data rows of the candidate grid (whole groups'
// row ranges, one selection call).
void SelectCandidates(TFamSingleContact& grid, int count)
{
    // Indexes are taken from the view's own model, since both IsGroupRow and the selection model
    // work on indexes of that model.
    QAbstractItemModel* model = grid.gtvTable->model();
    QItemSelection selection;
    const int lastColumn = model->columnCount() - 1;
    // Walks the rows depth first and gathers neighbouring data rows into ranges. It is a
    // std::function so that it can call itself by name. It captures count by reference, so the
    // limit holds across all groups together and not for each one.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        int first = -1;
        const int rows = model->rowCount(parent);
        for (int r = 0; r < rows && count > 0; ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            // Group rows are entered but neither counted nor selected. The ranges rely on a parent
            // holding either group rows or data rows, not a mixture, because a group row does not
            // close an open range.
            if (grid.gtvTable->IsGroupRow(index)) {
                walk(index);
                continue;
            }
            if (first < 0)
                first = r;
            // Closes the range at the limit or at the parent's last row. For count 1,000 and
            // groups of 600 and 700 contacts, the first group gives rows 0 to 599 and leaves 400,
            // and the second gives rows 0 to 399.
            if (--count == 0 || r == rows - 1) {
                selection.select(model->index(first, 0, parent), model->index(r, lastColumn, parent));
                first = -1;
            }
        }
    };
    walk(QModelIndex());
    // One call replaces any earlier selection and lets the view react once instead of once per
    // row.
    grid.gtvTable->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Uses a new picker with nothing chosen for every measurement, so Add always starts from an empty
// list and the result must hold exactly count contacts. Building the picker and selecting the
// candidates stay outside the clock.
double AddTime(int count)
{
    TFmSelectContact picker;
    picker.Prepare(true, {});
    SelectCandidates(*picker.FFamContact, count);
    const auto start = std::chrono::steady_clock::now();
    picker.btnAddContactClick();
    const double seconds = BenchSupport::Since(start);
    // A selection or an Add that falls short would make the time look better than it is, so the
    // run is aborted instead.
    if (picker.ChosenIDs().size() != count)
        throw std::runtime_error("Add took another number of contacts");
    return seconds;
}

void ContactPicker(benchmark::State& state)
{
    BenchSupport::EnsureWidgetApplication();
    static std::unique_ptr<TStore> store = MakeStore();
    QStringList chosen;
    // The keys run from 7 to 49 * 1999 + 7 = 97958, all different and below Contacts. Chosen can
    // grow to 51 at most before a key passes the last contact.
    for (int i = 0; i < Chosen; ++i)
        chosen << Key(i * 1999 + 7);
    std::vector<double> opens, loads, adds1000, adds10000;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            auto start = std::chrono::steady_clock::now();
            {
                // The block frees the 100,000 loaded contacts before the picker is timed; the time
                // is taken before that release.
                TDataMgrContact list;
                list.LoadContact(true);
                loads.push_back(BenchSupport::Since(start));
            }

            start = std::chrono::steady_clock::now();
            {
                // Construction, Prepare, show and the first paint all count. The time is taken
                // inside the block, so destroying the picker does not.
                TFmSelectContact picker;
                picker.Prepare(true, chosen);
                picker.show();
                picker.repaint();
                opens.push_back(BenchSupport::Since(start));
            }

            adds1000.push_back(AddTime(1000));
            adds10000.push_back(AddTime(10000));
        }
    }
    const double open = BenchSupport::Median(opens), load = BenchSupport::Median(loads);
    const double add1000 = BenchSupport::Median(adds1000), add10000 = BenchSupport::Median(adds10000);
    state.counters["open_vs_load"] = open / load;
    // Each time is divided by its own count first: 5 ms for 1,000 and 60 ms for 10,000 give 0.006
    // / 0.005 = 1.2.
    state.counters["add_growth"] = (add10000 / 10000) / (add1000 / 1000);
    state.counters["open_ms"] = open * 1000;
    state.counters["load_ms"] = load * 1000;
    state.counters["add_1000_ms"] = add1000 * 1000;
    state.counters["add_10000_ms"] = add10000 * 1000;
}
BENCHMARK(ContactPicker)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
