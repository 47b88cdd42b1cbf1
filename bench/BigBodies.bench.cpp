// The knowledge and diary caches when the documents have real bodies: the
// cloud account holds 100,000 knowledge documents with bodies of 10 KB (1 GB)
// and 30,000 diary entries of 10 KB, the local account the same rows with
// bodies of 11 bytes. Each load reads one account (the other one hidden);
// rounds alternate which account goes first. Counters are medians:
//
// body_growth: the knowledge cache's load (TDataMgrKnowledge::LoadKnowledge)
// of the 10 KB account over that of the 11-byte account (goal at most 1.5).
// diary_body_growth: the same for the diary cache (TDataMgrDiary::LoadDiary).
// search_ms, search_small_ms: the knowledge search (TDataMgrKnowledge::Find,
// which must read every body) in each account, with search_growth their
// ratio, for information; load_ms, load_small_ms and the diary's likewise.
// unindexed_ms: once, after the rounds, the 10 KB account's knowledge load
// without the cache index (the load as it was), for information.
#include "common/BenchSupport.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.Upgrade.h"
#include "knowledge/store/DataMgr.Diary.h"
#include "knowledge/store/DataMgr.Knowledge.h"

#include <benchmark/benchmark.h>


#include <chrono>
#include <memory>

namespace {

constexpr int Documents = 100000;
constexpr int DiaryEntries = 30000;
constexpr int BigBody = 10 * 1024;
constexpr int Rounds = 5;

using TBodies = BenchSupport::TBenchAccount;

// The body of a document: an HTML document of the given length.
QString Body(int bytes, int i)
{
    if (bytes <= 11)
        return QStringLiteral("<p>%1</p>").arg(i % 10000, 4, 10, QLatin1Char('0')).left(bytes);
    QString text = QStringLiteral("<html><body><p>Document %1 ").arg(i);
    while (text.size() < bytes - 19)
        text += QStringLiteral("lorem ipsum dolor sit amet ");
    text.truncate(bytes - 18);
    return text + QStringLiteral("</p></body></html>");
}

// Documents in a tree 40 wide (each under the one 40 rows before it), the
// diary one entry an hour.
void Fill(TDMSQLite& db, int bodyBytes)
{
    TDMSQLiteTransaction transaction(db);
    Platform::TSqlStatement knowledge = db.Prepare(QStringLiteral(
        "INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, DocType, "
        "Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, ?3, ?4, ?5, 25, 0, 0, 0, "
        "1700000000, 1700000000, 0)"));
    const auto key = [](int i) { return QStringLiteral("K%1").arg(i, 8, 10, QLatin1Char('0')); };
    for (int i = 0; i < Documents; ++i) {
        knowledge.BindText(1, key(i));
        knowledge.BindText(2, QStringLiteral("Document ") + key(i));
        knowledge.BindText(3, Body(bodyBytes, i));
        if (i < 40)
            knowledge.BindNull(4);
        else
            knowledge.BindText(4, key(i - 40));
        knowledge.BindInt64(5, i / 40 + 1);
        knowledge.Execute();
        knowledge.Reset();
    }
    Platform::TSqlStatement diary = db.Prepare(QStringLiteral(
        "INSERT INTO Diary (DiaryID, DiaryDT, Subject, RemarkText, Encrypt, DeleteFlag, CreateDT, UpdateDT, "
        "ClientModify) VALUES (?1, ?2, ?3, ?4, 0, 0, 1700000000, 1700000000, 0)"));
    for (int i = 0; i < DiaryEntries; ++i) {
        diary.BindText(1, QStringLiteral("D%1").arg(i, 8, 10, QLatin1Char('0')));
        diary.BindInt64(2, 1600000000 + qint64(i) * 3600);
        diary.BindText(3, QStringLiteral("日记 %1").arg(i));
        diary.BindText(4, Body(bodyBytes, i));
        diary.Execute();
        diary.Reset();
    }
    transaction.Commit();
}

std::unique_ptr<TBodies> MakeBodies()
{
    BenchSupport::UseFixedAdapters();
    auto store = std::make_unique<TBodies>();
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmKnowledge] = &TDataMgrKnowledge::Factory;
    store->Open(hooks);
    Fill(*store->Center->GetDMSQLiteKnowledge(true), BigBody);
    Fill(*store->Center->GetDMSQLiteKnowledge(false), 11);
    return store;
}

// Shows one account only, as the loads read the visible accounts.
void ShowAccount(TDataMgrCenter& center, bool cloud)
{
    center.SetCloudAccountHide(!cloud);
    center.SetLocalAccountHide(cloud);
}

double KnowledgeLoad(TDataMgrCenter& center, bool cloud)
{
    ShowAccount(center, cloud);
    TDataMgrKnowledge cache;
    const auto start = std::chrono::steady_clock::now();
    cache.LoadKnowledge();
    const double seconds = BenchSupport::Since(start);
    if (cache.MemData()->RecordCount() != Documents)
        throw std::runtime_error("the knowledge load missed documents");
    return seconds;
}

double DiaryLoad(TDataMgrCenter& center, bool cloud)
{
    ShowAccount(center, cloud);
    TDataMgrDiary cache;
    const auto start = std::chrono::steady_clock::now();
    cache.LoadDiary();
    const double seconds = BenchSupport::Since(start);
    if (cache.MemData()->RecordCount() != DiaryEntries)
        throw std::runtime_error("the diary load missed entries");
    return seconds;
}

double Search(TDataMgrCenter& center, bool cloud)
{
    ShowAccount(center, cloud);
    TDataMgrKnowledge cache;
    const auto start = std::chrono::steady_clock::now();
    // In one title in a hundred; in no body.
    cache.Find(QStringLiteral("Document K000001"));
    const double seconds = BenchSupport::Since(start);
    if (cache.MemData()->RecordCount() != 100)
        throw std::runtime_error("the search found another number of documents");
    return seconds;
}

void BigBodies(benchmark::State& state)
{
    static std::unique_ptr<TBodies> store = MakeBodies();
    TDataMgrCenter& center = *store->Center;
    std::vector<double> big, small, diaryBig, diarySmall, searchBig, searchSmall;
    std::vector<double> growth, diaryGrowth, searchGrowth;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            const bool bigFirst = round % 2 == 0;
            for (bool cloud : {bigFirst, !bigFirst}) {
                (cloud ? big : small).push_back(KnowledgeLoad(center, cloud));
                (cloud ? diaryBig : diarySmall).push_back(DiaryLoad(center, cloud));
                (cloud ? searchBig : searchSmall).push_back(Search(center, cloud));
            }
            growth.push_back(big.back() / small.back());
            diaryGrowth.push_back(diaryBig.back() / diarySmall.back());
            searchGrowth.push_back(searchBig.back() / searchSmall.back());
        }
    }
    state.counters["body_growth"] = BenchSupport::Median(growth);
    state.counters["diary_body_growth"] = BenchSupport::Median(diaryGrowth);
    state.counters["search_growth"] = BenchSupport::Median(searchGrowth);
    state.counters["load_ms"] = BenchSupport::Median(big) * 1000;
    state.counters["load_small_ms"] = BenchSupport::Median(small) * 1000;
    state.counters["diary_ms"] = BenchSupport::Median(diaryBig) * 1000;
    state.counters["diary_small_ms"] = BenchSupport::Median(diarySmall) * 1000;
    state.counters["search_ms"] = BenchSupport::Median(searchBig) * 1000;
    state.counters["search_small_ms"] = BenchSupport::Median(searchSmall) * 1000;

    // The load as it was, without the index, then the index back.
    TDMSQLite& cloud = *center.GetDMSQLiteKnowledge(true);
    cloud.SQLExce(QStringLiteral("DROP INDEX IX_Knowledge_Cache"));
    state.counters["unindexed_ms"] = KnowledgeLoad(center, true) * 1000;
    UpgradeKnowledgeDatabase(cloud);
    ShowAccount(center, true);
    center.SetLocalAccountHide(false);
}

} // namespace

BENCHMARK(BigBodies)->Iterations(1)->Unit(benchmark::kMillisecond);
