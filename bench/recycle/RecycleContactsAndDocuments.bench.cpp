// The recycle bin's batches of contacts and knowledge documents, run as
// the recycle-bin window runs them (TDataMgrRecycle::RunRecycleBatch in
// chunks, window events processed between chunks), with the contacts
// workspace loaded on the cloud account's contacts and the knowledge
// workspace on its tree of documents (shown once, then out of sight, as
// the main window keeps them while the recycle bin is in front). Medians
// over the rounds, microseconds per row (goal at most 1,000 each):
//
// restore_contact_per_row_us, purge_contact_per_row_us: 2,000 recycled
// contacts, each with two phone numbers, an address, a company, a
// category link and a remark, beside 2,000 live ones, restored ("还原所有内容"),
// and purged ("清空回收站").
// restore_document_per_row_us, purge_document_per_row_us: 2,000 recycled
// knowledge documents with bodies of 10 KB, beside 2,000 live ones,
// restored and purged.
//
// Between the rounds the rows go back into the bin by plain SQL and the
// workspaces load again, outside the measured time.
#include "common/BenchSupport.h"

#include "contacts/store/ContactCategoryData.h"
#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Frame.ContactView.h"
#include "core/DataMgr.Center.h"
#include "core/UnvisibleOptions.h"
#include "knowledge/store/DataMgr.Knowledge.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "recycle/DataMgr.Recycle.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

// Recycled rows take the numbers 0 to 1,999 and live ones start at 100,000. This count has to stay
// below 100,000: the statements that refill the bin flag every key under that bound, and a higher
// number would collide with the live keys.
constexpr int Recycled = 2000;
constexpr int Live = 2000;
// Each round adds one sample to each of the four result lists, so with 3 rounds the reported
// median is the middle sample and a single slow round does not move it.
constexpr int Rounds = 3;
constexpr int BodyBytes = 10 * 1024;

// Owns the account and the options object used beside it. The destructor clears the global center
// pointer before the center goes, so nothing can reach a half-destroyed center through it.
// Unvisible is a member, so it outlives the center's teardown in the destructor body.
struct TStore : BenchSupport::TBenchAccount {
    ~TStore()
    {
        SetDataMgrCenter(nullptr);
        Center.reset();
    }
    std::unique_ptr<TUnvisibleOptions> Unvisible;
};

// Keys that the recycle bin takes (GUID texts): kind 4 contacts, kind 5
// documents; live ones from 100000 on.
QString Key(int kind, int n)
{
    // The number is padded to 12 digits, so Key(4, 100000) ends in 000000100000. The fixed width
    // makes text order equal number order, which the "< :live" conditions of the refill statements
    // need. The printf formats in the two fill functions must give the same text.
    return QStringLiteral("0000000%1-0000-0000-0000-%2").arg(kind).arg(n, 12, 10, QLatin1Char('0'));
}

void FillContacts(TDMSQLite& db)
{
    TDMSQLiteTransaction transaction(db);
    // Counts i from 0 to rows - 1, so each INSERT below writes a whole batch in one statement. The
    // SELECT 0 seed is unconditional: a count of 0 would still give one row.
    const QString numbers = QStringLiteral(
        "WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i + 1 < :rows) ");
    const QString key = QStringLiteral("printf('00000004-0000-0000-0000-%012d', i + :first)");
    // The first pass writes keys 0 to 1,999 with DeleteFlag 1, the second 100,000 to 101,999 with
    // DeleteFlag 0. Only ContactMain carries the flag; the link and remark rows keep DeleteFlag 0
    // in both passes.
    for (const auto& [first, rows, flag] : {std::tuple{0, Recycled, 1}, std::tuple{100000, Live, 0}}) {
        const QVariantMap params{{QStringLiteral("rows"), rows}, {QStringLiteral("first"), first}};
        // The flag is written into the text instead of bound, because the same parameter map
        // serves all the statements of the pass and holds just rows and first. Company names
        // repeat every 50 contacts, so 2,000 contacts share 50 names, 40 contacts to each.
        db.SQLExce(numbers +
                       QStringLiteral("INSERT INTO ContactMain (ContactID, FirstName, LastName, FullName, Company, "
                                      "Department, JobTitle, Star, BirthdayLunar, BirthdayRemind, DeleteFlag, "
                                      "CreateDT, UpdateDT, ClientModify) SELECT ") +
                       key +
                       QStringLiteral(", '王', '小明' || i, '王小明' || i, '北京科技有限公司' || (i % 50), '销售部', "
                                      "'经理', i % 6, 0, 0, ") +
                       QString::number(flag) + QStringLiteral(", 1700000000, 1700000000, 0 FROM N"),
                   params);
        // One row holds both phone numbers: i = 7 gives 13800130007 and 010-60000007.
        db.SQLExce(numbers + QStringLiteral("INSERT INTO ContactPhone (ContactID, MobilePhone, HomePhone, CreateDT, "
                                            "UpdateDT, ClientModify) SELECT ") +
                       key + QStringLiteral(", '1380013' || printf('%04d', i), '010-6' || printf('%07d', i), 1700000000, "
                                            "1700000000, 0 FROM N"),
                   params);
        db.SQLExce(numbers + QStringLiteral("INSERT INTO ContactAddress (ContactID, HomeCountry, HomeProvince, "
                                            "HomeCity, HomeAddress, HomeZipCode, CreateDT, UpdateDT, ClientModify) "
                                            "SELECT ") +
                       key + QStringLiteral(", '中国', '北京', '北京', '朝阳区建国路' || i || '号', '100000', 1700000000, 1700000000, "
                                            "0 FROM N"),
                   params);
        db.SQLExce(numbers + QStringLiteral("INSERT INTO ContactCompany (ContactID, CompanyWEB, CompanyIndustry, "
                                            "CreateDT, UpdateDT, ClientModify) SELECT ") +
                       key + QStringLiteral(", 'www.example' || (i % 50) || '.cn', '软件', 1700000000, 1700000000, 0 FROM N"),
                   params);
        // The link number includes :first, so the passes do not clash: L00000000 onwards for the
        // recycled contacts, L00100000 onwards for the live ones. Each link names the single
        // category inserted after the loop.
        db.SQLExce(numbers + QStringLiteral("INSERT INTO ContactCategoryLink (ContactCategoryLinkID, ContactID, "
                                            "ContactCategoryID, DeleteFlag, CreateDT, UpdateDT, ClientModify) SELECT "
                                            "printf('L%08d', i + :first), ") +
                       key + QStringLiteral(", 'CATEGORY', 0, 1700000000, 1700000000, 0 FROM N"),
                   params);
        db.SQLExce(numbers + QStringLiteral("INSERT INTO ContactRemark (ContactRemarkID, ContactID, RemarkText, "
                                            "DeleteFlag, CreateDT, UpdateDT, ClientModify) SELECT "
                                            "printf('R%08d', i + :first), ") +
                       key + QStringLiteral(", '<p>备注 ' || i || '</p>', 0, 1700000000, 1700000000, 0 FROM N"),
                   params);
    }
    db.SQLExce(QStringLiteral("INSERT INTO ContactCategory (ContactCategoryID, Subject, OrderIndex, DeleteFlag, "
                              "CreateDT, UpdateDT, ClientModify) VALUES ('CATEGORY', '客户', 1, 0, 1700000000, 1700000000, 0)"));
    transaction.Commit();
}

void FillDocuments(TDMSQLite& db)
{
    TDMSQLiteTransaction transaction(db);
    // The two tags take 7 characters, so 10,233 letters bring the body to 10,240. All of it is
    // ASCII, which makes characters and UTF-8 bytes the same count.
    const QString body = QStringLiteral("<p>") + QString(BodyBytes - 7, QLatin1Char('x')) + QStringLiteral("</p>");
    // ParentID is NULL for all the documents, which puts them directly under the root; the row
    // count checked after each batch relies on that flat shape.
    for (const auto& [first, rows, flag] : {std::tuple{0, Recycled, 1}, std::tuple{100000, Live, 0}})
        db.SQLExce(QStringLiteral(
                       "WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i + 1 < :rows) "
                       "INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, "
                       "DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
                       "SELECT printf('00000005-0000-0000-0000-%012d', i + :first), '文档 ' || i, :body, NULL, "
                       "i + :first, 25, 0, 0, :flag, 1700000000, 1700000000, 0 FROM N"),
                   {{QStringLiteral("rows"), rows},
                    {QStringLiteral("first"), first},
                    {QStringLiteral("body"), body},
                    {QStringLiteral("flag"), flag}});
    transaction.Commit();
}

std::unique_ptr<TStore> MakeStore()
{
    BenchSupport::UseFixedAdapters();
    BenchSupport::RegisterStores();
    auto store = std::make_unique<TStore>();
    store->Open();
    store->Unvisible = std::make_unique<TUnvisibleOptions>(store->Home.path());
    SetUnvisibleOptions(store->Unvisible.get());
    FillContacts(*store->Center->GetDMSQLite(true));
    FillDocuments(*store->Center->GetDMSQLiteKnowledge(true));
    // Loaded after the fill, because the category row is written by plain SQL and has to be in the
    // table before the manager reads it.
    store->Center->DataMgr<TDataMgrContactCategory>(dmContactCategory)->Load();
    return store;
}

// Reads the bin anew on each call and returns the rows by value, so they outlive the local list.
// The bin holds contacts and documents together, hence the filter by kind. Demanding exactly 2,000
// rows also proves that the refill after the previous batch worked.
QList<TRecycleRow> Listed(TRecycleDataType kind)
{
    TDataMgrRecycle list;
    list.LoadRecycleData(true);
    QList<TRecycleRow> rows;
    for (int row = 0; row < list.MemData()->RecordCount(); ++row) {
        const TRecycleRow listed = list.RowAt(list.MemData()->SlotAt(row));
        if (listed.Kind == kind)
            rows << listed;
    }
    if (rows.size() != Recycled)
        throw std::runtime_error("the recycle bin does not list every recycled row");
    return rows;
}

// The batch as the window runs it; microseconds per row.
double Run(TRecycleAction action, const QList<TRecycleRow>& rows)
{
    const auto start = std::chrono::steady_clock::now();
    // The callback ignores its argument and only lets the windows handle pending events; user
    // input is held back so that it cannot disturb the batch.
    TDataMgrRecycle::RunRecycleBatch(true, action, rows, [](int) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    // Events still queued after the batch are handled before the clock is read, so the window
    // updates they cause count towards the figure.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Since gives seconds: 0.5 s for 2,000 rows comes out as 250 microseconds per row.
    return BenchSupport::Since(start) * 1e6 / double(rows.size());
}

void RecycleContactsAndDocuments(benchmark::State& state)
{
    BenchSupport::EnsureWidgetApplication();
    // Static, so the account is made once and outlives both forms below, which are locals of this
    // function. A null store ends the benchmark here.
    static std::unique_ptr<TStore> store = BenchSupport::MadeOrSkipped(state, MakeStore);
    if (!store)
        return;
    TDataMgrCenter& center = *store->Center;
    TFmContact contacts;
    contacts.resize(1200, 800);
    contacts.show();
    contacts.LoadInitData();
    contacts.ActivatePage();
    TFmKnowledge knowledge;
    knowledge.resize(1200, 800);
    knowledge.show();
    knowledge.LoadInitData();
    knowledge.ActivatePage();
    // Lets the show and layout events run while both forms are still visible; hiding them first
    // would leave that work undone.
    QCoreApplication::processEvents();
    // Out of sight, as the main window keeps them while the recycle bin is
    // in front.
    contacts.hide();
    knowledge.hide();
    // The lambda below passes this object by address, so it must live as long as the rounds do.
    const TContactCategoryData cloudRoot = TContactCategoryData::Root(true, QDateTime::currentDateTime());
    auto showContacts = [&] {
        contacts.FamContact()->tvContactCategoryChange(&cloudRoot);
        QCoreApplication::processEvents();
    };
    auto showDocuments = [&] {
        knowledge.LoadInitData();
        knowledge.ActivatePage();
        QCoreApplication::processEvents();
    };
    std::vector<double> restoreContact, purgeContact, restoreDocument, purgeDocument;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            // Restore and purge each start from the same 2,000 recycled rows, because the refill
            // at the end of the body undoes the batch before. The pair carries a pointer to the
            // list that takes the sample.
            for (const auto& [action, perRow] : {std::pair{TRecycleAction::Restore, &restoreContact},
                                                 std::pair{TRecycleAction::Purge, &purgeContact}}) {
                // Selecting the root again brings the grid back to the stored state after the
                // plain SQL refill, which goes past the workspace. It happens before the clock
                // starts in Run.
                showContacts();
                const QList<TRecycleRow> rows = Listed(cdtContact);
                perRow->push_back(Run(action, rows));
                // After a restore the hidden grid must hold 2,000 + 2,000 = 4,000 contacts, so a
                // batch that skips updating the workspace cannot pass as a fast one.
                if (action == TRecycleAction::Restore &&
                    contacts.FamContact()->MemData()->RecordCount() != Live + Recycled)
                    throw std::runtime_error("the contact grid does not show the restored contacts");
                // Flags every contact below the first live key as recycled again. This relies on
                // the ContactMain rows still being there after a purge; if they were gone, Listed
                // would throw in the next round.
                center.GetDMSQLite(true)->SQLExce(
                    QStringLiteral("UPDATE ContactMain SET DeleteFlag = 1 WHERE ContactID < :live"),
                    {{QStringLiteral("live"), Key(4, 100000)}});
            }
            for (const auto& [action, perRow] : {std::pair{TRecycleAction::Restore, &restoreDocument},
                                                 std::pair{TRecycleAction::Purge, &purgeDocument}}) {
                showDocuments();
                const QList<TRecycleRow> rows = Listed(cdtKnowledge);
                perRow->push_back(Run(action, rows));
                const TKnowledgeTreeModel& tree = *knowledge.FFamKnowledgeTreeView->Model();
                // Checked after both actions: 4,000 documents under the root after a restore,
                // 2,000 after a purge.
                if (tree.rowCount(tree.RootIndex(true)) != (action == TRecycleAction::Restore ? Live + Recycled : Live))
                    throw std::runtime_error("the knowledge tree does not show the documents as stored");
                center.GetDMSQLiteKnowledge(true)->SQLExce(
                    QStringLiteral("UPDATE Knowledge SET DeleteFlag = 1 WHERE KnowledgeID < :live"),
                    {{QStringLiteral("live"), Key(5, 100000)}});
            }
        }
    }
    state.counters["restore_contact_per_row_us"] = BenchSupport::Median(restoreContact);
    state.counters["purge_contact_per_row_us"] = BenchSupport::Median(purgeContact);
    state.counters["restore_document_per_row_us"] = BenchSupport::Median(restoreDocument);
    state.counters["purge_document_per_row_us"] = BenchSupport::Median(purgeDocument);
}
// One iteration is enough, since the body runs its own rounds. The time the framework prints also
// covers loading, checks and refills; the per-row counters are the figures to read.
BENCHMARK(RecycleContactsAndDocuments)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
