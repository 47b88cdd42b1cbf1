// The knowledge store at 100,000 documents: 60,000 in the cloud account and
// 40,000 in the local one, trees up to 12 levels deep, 1 % of the rows with
// a parent that does not exist and one ring of three; bodies are never
// read. Both sides of a counter are measured in every round, the side that
// goes first alternating from round to round (the one that runs second
// finds the heap and the page cache as the first left them); the load and
// tree counters compare each side's best round, so that a round slowed
// by the machine's other work counts for neither side:
//
// load_vs_raw: TDataMgrKnowledge::LoadKnowledge of both databases over a
// raw sqlite3_step loop reading the same short column list into reserved
// structs (goal at most 1.3).
// tree_vs_raw: LoadKnowledge and the tree model's full build over the same
// raw loop (goal at most 1.6).
// delete_vs_update: DeleteKnowledge of a 10,000-document sub-tree (keys
// listed, rows stamped) over one recursive UPDATE of the same rows (goal at
// most 1.5); each side on its own copy of the rows, put back afterwards.
// delete_vs_update is the median of the rounds' ratios.
// rows, load_ms, raw_ms, build_ms (the tree model's build alone), each a
// best round, and load_vs_raw_median, tree_vs_raw_median (the medians of
// the rounds' ratios): for information.
#include "common/BenchSupport.h"

#include "core/DataMgr.Center.h"
#include "core/FolderProjectData.h"
#include "knowledge/store/DataMgr.Knowledge.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/store/SQLite.Knowledge.h"

#include <benchmark/benchmark.h>


#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

constexpr int CloudRows = 60000;
constexpr int LocalRows = 40000;
constexpr int SubTreeRows = 10000;
constexpr int Rounds = 10;

struct TRawRow {
    QString KnowledgeID, Subject, ParentID;
    qint64 OrderIndex = 0, ImageIndex = 0, DocType = 0, Encrypte = 0, DeleteFlag = 0, CreateDT = 0, UpdateDT = 0,
           ClientModify = 0;
};

using TStore = BenchSupport::TBenchAccount;

// Rows in breadth order: level 0 has rows / 40 documents, every other row
// hangs under a row of the level above, 12 levels at most.
void Fill(TDMSQLite& db, int rows, const QString& prefix, bool withRing)
{
    TDMSQLiteTransaction transaction(db);
    Platform::TSqlStatement st = db.Prepare(QStringLiteral(
        "INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, DocType, "
        "Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, '<p>body</p>', ?3, ?4, 25, 0, 0, "
        "0, 1700000000, 1700000000, 0)"));
    const int top = rows / 40;
    const int perLevel = (rows - top) / 11;
    for (int i = 0; i < rows; ++i) {
        const QString key = prefix + QString::number(i).rightJustified(8, '0');
        QString parent;
        if (i >= top) {
            const int level = std::min(11, (i - top) / perLevel + 1);
            const int levelStart = level == 1 ? 0 : top + (level - 2) * perLevel;
            const int levelSize = level == 1 ? top : perLevel;
            parent = prefix + QString::number(levelStart + i % levelSize).rightJustified(8, '0');
        }
        if (i % 100 == 7)
            parent = prefix + QStringLiteral("MISSING");
        st.BindText(1, key);
        st.BindText(2, QStringLiteral("Document ") + key);
        if (parent.isEmpty())
            st.BindNull(3);
        else
            st.BindText(3, parent);
        st.BindInt64(4, i);
        st.Execute();
        st.Reset();
    }
    if (withRing) {
        db.SQLExce(QStringLiteral("UPDATE Knowledge SET ParentID = :p WHERE KnowledgeID = :k"),
                   {{QStringLiteral("p"), prefix + QStringLiteral("00000003")}, {QStringLiteral("k"), prefix + QStringLiteral("00000001")}});
        db.SQLExce(QStringLiteral("UPDATE Knowledge SET ParentID = :p WHERE KnowledgeID = :k"),
                   {{QStringLiteral("p"), prefix + QStringLiteral("00000001")}, {QStringLiteral("k"), prefix + QStringLiteral("00000002")}});
        db.SQLExce(QStringLiteral("UPDATE Knowledge SET ParentID = :p WHERE KnowledgeID = :k"),
                   {{QStringLiteral("p"), prefix + QStringLiteral("00000002")}, {QStringLiteral("k"), prefix + QStringLiteral("00000003")}});
    }
    transaction.Commit();
}

// A separate sub-tree of exactly SubTreeRows documents under "S".
void FillSubTree(TDMSQLite& db)
{
    TDMSQLiteTransaction transaction(db);
    Platform::TSqlStatement st = db.Prepare(QStringLiteral(
        "INSERT INTO Knowledge (KnowledgeID, Subject, ParentID, OrderIndex, ImageIndex, DocType, Encrypte, "
        "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (?1, ?1, ?2, 1, 25, 0, 0, 0, 1, 1, 0)"));
    for (int i = 0; i < SubTreeRows; ++i) {
        st.BindText(1, i == 0 ? QStringLiteral("S") : QStringLiteral("S%1").arg(i));
        if (i == 0)
            st.BindNull(2);
        else
            st.BindText(2, i < 10 ? QStringLiteral("S") : QStringLiteral("S%1").arg(i / 10));
        st.Execute();
        st.Reset();
    }
    transaction.Commit();
}

std::unique_ptr<TStore> MakeStore()
{
    BenchSupport::UseFixedAdapters();
    auto store = std::make_unique<TStore>();
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmKnowledge] = &TDataMgrKnowledge::Factory;
    store->Open(hooks);
    Fill(*store->Center->GetDMSQLiteKnowledge(true), CloudRows, QStringLiteral("C"), true);
    Fill(*store->Center->GetDMSQLiteKnowledge(false), LocalRows - SubTreeRows, QStringLiteral("L"), false);
    FillSubTree(*store->Center->GetDMSQLiteKnowledge(false));
    return store;
}

double RawLoad(TDataMgrCenter& center, std::vector<TRawRow>& rows)
{
    rows.clear();
    rows.reserve(CloudRows + LocalRows);
    const auto start = std::chrono::steady_clock::now();
    for (bool cloud : {true, false}) {
        sqlite3* handle = center.GetDMSQLiteKnowledge(cloud)->SQLiteConnection().Handle();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(handle,
                           ("SELECT " + TSQLiteKnowledge::ShortFieldList() + " FROM Knowledge WHERE DeleteFlag = 0")
                               .toUtf8()
                               .constData(),
                           -1, &st, nullptr);
        const auto text = [st](int i) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                     sqlite3_column_bytes(st, i));
        };
        while (sqlite3_step(st) == SQLITE_ROW) {
            TRawRow& row = rows.emplace_back();
            row.KnowledgeID = text(0);
            row.Subject = text(1);
            row.ParentID = text(2);
            row.OrderIndex = sqlite3_column_int64(st, 3);
            row.ImageIndex = sqlite3_column_int64(st, 4);
            row.DocType = sqlite3_column_int64(st, 5);
            row.Encrypte = sqlite3_column_int64(st, 6);
            row.DeleteFlag = sqlite3_column_int64(st, 7);
            row.CreateDT = sqlite3_column_int64(st, 8);
            row.UpdateDT = sqlite3_column_int64(st, 9);
            row.ClientModify = sqlite3_column_int64(st, 10);
        }
        sqlite3_finalize(st);
    }
    return BenchSupport::Since(start);
}

void KnowledgeStore(benchmark::State& state)
{
    static std::unique_ptr<TStore> store = MakeStore();
    TDataMgrCenter& center = *store->Center;
    TDMSQLite& local = *center.GetDMSQLiteKnowledge(false);
    std::vector<double> loadRatios, treeRatios, deleteRatios, loads, raws, builds, trees;
    double rows = 0;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            std::vector<TRawRow> raw;
            double rawSeconds = 0;
            const bool rawFirst = round % 2 == 0;
            if (rawFirst)
                rawSeconds = RawLoad(center, raw);
            TDataMgrKnowledge cache;
            auto start = std::chrono::steady_clock::now();
            cache.LoadKnowledge();
            const double loadSeconds = BenchSupport::Since(start);
            start = std::chrono::steady_clock::now();
            TKnowledgeTreeModel model(&cache, nullptr);
            model.GenerateTreeView();
            const double buildSeconds = BenchSupport::Since(start);
            if (!rawFirst)
                rawSeconds = RawLoad(center, raw);
            const double treeSeconds = loadSeconds + buildSeconds;
            rows = cache.MemData()->RecordCount();
            if (raw.size() != size_t(rows))
                throw std::runtime_error("the raw loop read another number of rows");
            benchmark::DoNotOptimize(model.rowCount(model.RootIndex(true)));
            loadRatios.push_back(loadSeconds / rawSeconds);
            treeRatios.push_back(treeSeconds / rawSeconds);
            loads.push_back(loadSeconds);
            raws.push_back(rawSeconds);
            builds.push_back(buildSeconds);
            trees.push_back(treeSeconds);

            // The sub-tree to the bin, then back; the same rows by one
            // recursive UPDATE, then back.
            TSQLiteKnowledge table(&local);
            QStringList listed;
            start = std::chrono::steady_clock::now();
            table.DeleteKnowledge(QStringLiteral("S"), listed);
            const double deleteSeconds = BenchSupport::Since(start);
            if (listed.size() != SubTreeRows)
                throw std::runtime_error("the sub-tree was not listed whole");
            local.SQLExce(QStringLiteral("UPDATE Knowledge SET DeleteFlag = 0"));
            start = std::chrono::steady_clock::now();
            {
                TDMSQLiteTransaction transaction(local);
                local.SQLExce(QStringLiteral(
                    "WITH RECURSIVE T(K) AS (SELECT 'S' UNION SELECT Knowledge.KnowledgeID FROM Knowledge JOIN T ON "
                    "Knowledge.ParentID = T.K) UPDATE Knowledge SET DeleteFlag = 1, UpdateDT = 2, ClientModify = 1 "
                    "WHERE KnowledgeID IN (SELECT K FROM T)"));
                transaction.Commit();
            }
            const double updateSeconds = BenchSupport::Since(start);
            local.SQLExce(QStringLiteral("UPDATE Knowledge SET DeleteFlag = 0"));
            deleteRatios.push_back(deleteSeconds / updateSeconds);
        }
    }
    const auto best = [](const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); };
    state.counters["load_vs_raw"] = best(loads) / best(raws);
    state.counters["tree_vs_raw"] = best(trees) / best(raws);
    state.counters["delete_vs_update"] = BenchSupport::Median(deleteRatios);
    state.counters["load_vs_raw_median"] = BenchSupport::Median(loadRatios);
    state.counters["tree_vs_raw_median"] = BenchSupport::Median(treeRatios);
    state.counters["rows"] = rows;
    state.counters["load_ms"] = best(loads) * 1000;
    state.counters["raw_ms"] = best(raws) * 1000;
    state.counters["build_ms"] = best(builds) * 1000;
}

} // namespace

BENCHMARK(KnowledgeStore)->Iterations(1)->Unit(benchmark::kMillisecond);
