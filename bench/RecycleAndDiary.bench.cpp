// The recycle bin and the diary tree at size. Each counter is a median over
// the rounds, both sides measured in the same round:
//
// list_vs_raw: TDataMgrRecycle::LoadRecycleData of an account with 100,000
// recycled rows over the eight kinds (12,500 each) over the eight raw
// recycle-bin SELECT loops (sqlite3_step) into reserved structs (goal at
// most 1.3).
// diary_tree_vs_raw: TDataMgrDiary::LoadDiary of 36,500 entries and the
// diary tree model's full build over a raw loop over the same columns
// (goal at most 1.5).
// diary_cache_vs_raw: the cache's load alone over the same raw loop (for
// information).
// restore_per_row_us, purge_per_row_us: restoring 10,000 listed tasks, and
// purging them, as the recycle bin's batch does (RunRecycleBatch, in
// chunks), microseconds per row (goal at most 1,000 each).
// diary_raw_ms, diary_tree_ms: the two sides of diary_tree_vs_raw;
// diary_cache_ms: the cache's load alone (for information).
#include "common/BenchSupport.h"

#include "core/DataMgr.Center.h"
#include "knowledge/store/DataMgr.Diary.h"
#include "knowledge/store/DiaryTreeModel.h"
#include "recycle/DataMgr.Recycle.h"

#include <benchmark/benchmark.h>


#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <memory>

namespace {

// Builds one large account and times the program's own list and tree loads against plain SQLite
// loops over the same rows. The account is made once and kept; a round reads the recycle bin both
// ways, then the diary both ways, and keeps the ratios of the times. After the rounds a batch of
// recycled tasks is restored and then purged, and the tasks go back into the bin after each
// action. A kind number from 0 to 7 ties the steps together: it picks the table, the database and
// the SELECT.
constexpr int RowsPerKind = 12500;
constexpr int DiaryRows = 36500;
// Kept below RowsPerKind, so that the tasks alone (12,500) can fill the batch.
constexpr int RestoreRows = 10000;
constexpr int Rounds = 5;

// The members stand in the order of the SELECT's columns 0 to 7, which RawRecycle reads by number.
struct TRawRecycleRow {
    QString GtdID, Subject;
    qint64 Kind = 0, GTDType = 0, DeleteFlag = 0, CreateDT = 0, UpdateDT = 0, ClientModify = 0;
};
// CloudAccount is no column of the SELECT: RawDiary sets it from the database it is reading.
struct TRawDiaryRow {
    QString DiaryID, Subject;
    qint64 DiaryDT = 0, Encrypt = 0, DeleteFlag = 0, CreateDT = 0, UpdateDT = 0, ClientModify = 0, CloudAccount = 0;
};

using TStore = BenchSupport::TBenchAccount;

// The three arrays run in parallel and are indexed by kind: 4 gives ContactMain, ContactID and
// FullName. Their order must match TRecycleDataType, because RawRecycle casts the same number to
// it; a swapped entry would fill one table and select from another.
const char* const Tables[] = {"Task", "Dream", "Remind", "ContactCategory", "ContactMain", "Knowledge", "Diary",
                              "Attachment"};
const char* const Keys[] = {"TaskID", "DreamID", "RemindID", "ContactCategoryID", "ContactID", "KnowledgeID",
                            "DiaryID", "AttachmentID"};
const char* const Subjects[] = {"Subject", "Subject", "Subject", "Subject", "FullName", "Subject", "Subject",
                                "FileName"};

// FillRecycle and RawRecycle both come through here, so a kind is read from the database it was
// written to. Knowledge and diary rows share one database, attachments have their own, and the
// other five kinds lie in the main one. The pointer is dereferenced unchecked, so the account must
// be open.
TDMSQLite& Database(TDataMgrCenter& center, int kind, bool cloud)
{
    if (kind == cdtKnowledge || kind == cdtDiary)
        return *center.GetDMSQLiteKnowledge(cloud);
    if (kind == cdtAttachment)
        return *center.GetDMSQLiteAttachment(cloud);
    return *center.GetDMSQLite(cloud);
}

// Gives a key of GUID shape that is unique over kinds and rows: kind 3, row 42 becomes
// 00000003-0000-0000-0000-000000000042.
QString Key(int kind, int n)
{
    return QStringLiteral("0000000%1-0000-0000-0000-%2").arg(kind).arg(n, 12, 10, QLatin1Char('0'));
}

void FillRecycle(TDataMgrCenter& center)
{
    for (int kind = 0; kind < 8; ++kind) {
        TDMSQLite& db = Database(center, kind, true);
        // One transaction for a kind's 12,500 rows spares SQLite a commit per row.
        TDMSQLiteTransaction transaction(db);
        // Table and column names cannot be bound as parameters, so they are put into the text; the
        // key and the subject are bound for each row.
        Platform::TSqlStatement st = db.Prepare(QStringLiteral("INSERT INTO %1 (%2, %3, DeleteFlag, CreateDT, UpdateDT, "
                                                               "ClientModify) VALUES (?1, ?2, 1, 1700000000, "
                                                               "1700000100, 0)")
                                                    .arg(QLatin1String(Tables[kind]), QLatin1String(Keys[kind]),
                                                         QLatin1String(Subjects[kind])));
        for (int n = 0; n < RowsPerKind; ++n) {
            st.BindText(1, Key(kind, n));
            st.BindText(2, QStringLiteral("Recycled record number %1").arg(n));
            st.Execute();
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            st.Reset();
        }
        transaction.Commit();
    }
    // The INSERT above is shared by eight tables, so the values for Task and Remind alone are set
    // here, once their rows exist.
    center.GetDMSQLite(true)->SQLExce(QStringLiteral("UPDATE Task SET GTDType = 3, OrderIndex = 1"));
    center.GetDMSQLite(true)->SQLExce(QStringLiteral("UPDATE Remind SET ForeignType = 0"));
}

// Adds live entries (DeleteFlag 0) beside the recycled diary rows that FillRecycle put into the
// cloud database. Keys such as D00000042 cannot clash with those of Key().
void FillDiary(TDataMgrCenter& center)
{
    for (bool cloud : {true, false}) {
        TDMSQLite& db = *center.GetDMSQLiteKnowledge(cloud);
        TDMSQLiteTransaction transaction(db);
        Platform::TSqlStatement st = db.Prepare(QStringLiteral(
            "INSERT INTO Diary (DiaryID, DiaryDT, Subject, RemarkText, Encrypt, DeleteFlag, CreateDT, UpdateDT, "
            "ClientModify) VALUES (?1, ?2, ?3, '<p>body</p>', 0, 0, ?2, ?2, 0)"));
        // Two thirds go to the cloud database: 73,000 / 3 gives 24,333, and the other 12,167 go to
        // the local one. Subtracting, rather than taking a third, keeps the sum at exactly 36,500
        // despite the rounding.
        const int rows = cloud ? DiaryRows * 2 / 3 : DiaryRows - DiaryRows * 2 / 3;
        for (int n = 0; n < rows; ++n) {
            st.BindText(1, QStringLiteral("D%1").arg(n, 8, 10, QLatin1Char('0')));
            // One a day over a hundred years, in a mixed order.
            st.BindInt64(2, 946684800 + qint64((n * 7919) % DiaryRows) * 86400);
            st.BindText(3, QStringLiteral("日记 %1").arg(n));
            st.Execute();
            st.Reset();
        }
        transaction.Commit();
    }
}

// The fills write through the store's Center, so they come after Open.
std::unique_ptr<TStore> MakeStore()
{
    BenchSupport::UseFixedAdapters();
    BenchSupport::RegisterStores();
    auto store = std::make_unique<TStore>();
    store->Open();
    FillRecycle(*store->Center);
    FillDiary(*store->Center);
    return store;
}

// Copies the text, since SQLite's pointer is good only until the next step. A NULL column has no
// pointer and zero bytes and gives an empty string.
QString Text(sqlite3_stmt* st, int i)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
}

// Space for 100,000 rows is reserved before the clock starts, so growth of the vector is not
// counted, while preparing the statements is. Should a prepare fail, st stays null, the loop ends
// at once and the caller's row count shows it.
double RawRecycle(TDataMgrCenter& center, std::vector<TRawRecycleRow>& rows)
{
    rows.clear();
    rows.reserve(8 * RowsPerKind);
    const auto start = std::chrono::steady_clock::now();
    for (int kind = 0; kind < 8; ++kind) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(Database(center, kind, true).SQLiteConnection().Handle(),
                           RecycleSelectStatement(TRecycleDataType(kind)).toUtf8().constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            TRawRecycleRow& row = rows.emplace_back();
            row.GtdID = Text(st, 0);
            row.Subject = Text(st, 1);
            row.Kind = sqlite3_column_int64(st, 2);
            row.GTDType = sqlite3_column_int64(st, 3);
            row.DeleteFlag = sqlite3_column_int64(st, 4);
            row.CreateDT = sqlite3_column_int64(st, 5);
            row.UpdateDT = sqlite3_column_int64(st, 6);
            row.ClientModify = sqlite3_column_int64(st, 7);
        }
        sqlite3_finalize(st);
    }
    return BenchSupport::Since(start);
}

// The filter on DeleteFlag leaves out the 12,500 recycled diary rows of the cloud database, so the
// loop sees the entries of FillDiary alone.
double RawDiary(TDataMgrCenter& center, std::vector<TRawDiaryRow>& rows)
{
    rows.clear();
    rows.reserve(DiaryRows);
    const auto start = std::chrono::steady_clock::now();
    for (bool cloud : {true, false}) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(center.GetDMSQLiteKnowledge(cloud)->SQLiteConnection().Handle(),
                           "SELECT DiaryID, DiaryDT, Subject, Encrypt, DeleteFlag, CreateDT, UpdateDT, ClientModify "
                           "FROM Diary WHERE DeleteFlag = 0",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            TRawDiaryRow& row = rows.emplace_back();
            row.DiaryID = Text(st, 0);
            row.DiaryDT = sqlite3_column_int64(st, 1);
            row.Subject = Text(st, 2);
            row.Encrypt = sqlite3_column_int64(st, 3);
            row.DeleteFlag = sqlite3_column_int64(st, 4);
            row.CreateDT = sqlite3_column_int64(st, 5);
            row.UpdateDT = sqlite3_column_int64(st, 6);
            row.ClientModify = sqlite3_column_int64(st, 7);
            row.CloudAccount = cloud ? 1 : 0;
        }
        sqlite3_finalize(st);
    }
    return BenchSupport::Since(start);
}

void RecycleAndDiary(benchmark::State& state)
{
    // Static, and made ahead of the timed loop: filling the databases is not measured, and a
    // repeated run uses the same store.
    static std::unique_ptr<TStore> store = MakeStore();
    TDataMgrCenter& center = *store->Center;
    std::vector<double> listRatios, treeRatios, cacheRatios, restorePerRow, purgePerRow, diaryRaws, diaryCaches,
        diaryTrees;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            std::vector<TRawRecycleRow> rawRecycle;
            const double rawListSeconds = RawRecycle(center, rawRecycle);
            TDataMgrRecycle list;
            auto start = std::chrono::steady_clock::now();
            list.LoadRecycleData(true);
            const double listSeconds = BenchSupport::Since(start);
            // A load that stopped early would look fast, so both sides must hold all 100,000 rows
            // before the ratio counts.
            if (list.MemData()->RecordCount() != 8 * RowsPerKind || int(rawRecycle.size()) != 8 * RowsPerKind)
                throw std::runtime_error("the recycle list is not whole");
            listRatios.push_back(listSeconds / rawListSeconds);

            std::vector<TRawDiaryRow> rawDiary;
            const double rawDiarySeconds = RawDiary(center, rawDiary);
            TDataMgrDiary cache;
            // Both diary times run from this one start: cacheSeconds stops after LoadDiary,
            // treeSeconds goes on to include the model's construction and build.
            start = std::chrono::steady_clock::now();
            cache.LoadDiary();
            const double cacheSeconds = BenchSupport::Since(start);
            // The model is given the address of cache, which is declared first and so outlives it.
            TDiaryTreeModel model(&cache);
            model.GenerateTreeView();
            const double treeSeconds = BenchSupport::Since(start);
            cacheRatios.push_back(cacheSeconds / rawDiarySeconds);
            benchmark::DoNotOptimize(model.rowCount(model.RootIndex(true)));
            treeRatios.push_back(treeSeconds / rawDiarySeconds);
            diaryRaws.push_back(rawDiarySeconds);
            diaryCaches.push_back(cacheSeconds);
            diaryTrees.push_back(treeSeconds);
        }
        // The first 10,000 tasks of the list back, then into the bin again;
        // then purged, and into the bin again.
        TDataMgrRecycle list;
        list.LoadRecycleData(true);
        QList<TRecycleRow> rows;
        // Takes rows in list order up to RestoreRows. They have to be tasks, since the UPDATE
        // after each action puts back the Task table alone.
        for (int row = 0; row < list.MemData()->RecordCount() && rows.size() < RestoreRows; ++row)
            rows << list.RowAt(list.MemData()->SlotAt(row));
        // Each action carries a pointer to the vector that takes its result. Restore comes first,
        // and the purge relies on the UPDATE that follows it.
        for (auto [action, perRow] : {std::pair{TRecycleAction::Restore, &restorePerRow},
                                      std::pair{TRecycleAction::Purge, &purgePerRow}}) {
            const auto start = std::chrono::steady_clock::now();
            TDataMgrRecycle::RunRecycleBatch(true, action, rows);
            // Seconds to microseconds, shared among the rows: 2.5 s for 10,000 rows is 250. The
            // UPDATE below falls outside this time.
            perRow->push_back(BenchSupport::Since(start) * 1e6 / double(rows.size()));
            center.GetDMSQLite(true)->SQLExce(QStringLiteral("UPDATE Task SET DeleteFlag = 1"));
        }
    }
    // The ratios and the diary times hold five values per iteration, the restore and purge vectors
    // one.
    state.counters["list_vs_raw"] = BenchSupport::Median(listRatios);
    state.counters["diary_tree_vs_raw"] = BenchSupport::Median(treeRatios);
    state.counters["diary_cache_vs_raw"] = BenchSupport::Median(cacheRatios);
    state.counters["restore_per_row_us"] = BenchSupport::Median(restorePerRow);
    state.counters["purge_per_row_us"] = BenchSupport::Median(purgePerRow);
    state.counters["diary_raw_ms"] = BenchSupport::Median(diaryRaws) * 1000;
    state.counters["diary_cache_ms"] = BenchSupport::Median(diaryCaches) * 1000;
    state.counters["diary_tree_ms"] = BenchSupport::Median(diaryTrees) * 1000;
}

} // namespace

// The rounds are inside the function, so one iteration is enough. Its reported time also covers
// the raw loops and the resets; the counters carry the results.
BENCHMARK(RecycleAndDiary)->Iterations(1)->Unit(benchmark::kMillisecond);
