// The in-memory dataset and its sorted view at the sizes of a full task
// list. Every ratio is a user counter measured against its baseline in the
// same run:
// - LoadTasks: 100,000 tasks from an encrypted database into the dataset
//   with a view sorted by subject. vs_raw: its time over a plain
//   sqlite3_step loop into reserved structs (the best of several runs of
//   each, alternating, both with a warm heap); mem_vs_raw: the resident
//   memory it adds over what those structs add.
// - SortedViewEdit/Append/Delete: one edit of the sorted column, append or
//   delete with the sorted view attached, at 10,000 and 100,000 rows.
//   growth: the 100,000-row figure over the 10,000-row one; worst_us: the
//   slowest single delete at 100,000 rows.
// - FilterSwitch: a filter switched on and off over 100,000 rows. vs_pass:
//   its time over one plain pass over the rows (in storage order) that
//   evaluates the same filter.
#include "core/DataMgr.DMSQLite.h"
#include "platform/MemDataModel.h"
#include "platform/SqlCipher.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>

namespace {

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start)
{
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// Resident memory after giving freed heap pages back, in bytes.
double Resident()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

constexpr const char* TaskColumns =
    "TaskID, Subject, GTDType, ProjectType, Context, Flagging, Status, CompletedPercent, EstimatedTime,"
    " StartDT, ScheduleDT, EndDT, Quadrant, Tag, Remark, RemindCheck, RemindDT, InMoney, OutMoney, Energy,"
    " ParentID, OrderIndex, ContactID, ContactName, DeleteFlag, CreateDT, UpdateDT, ClientModify";

// The fields of a task view, in the order of TaskColumns.
void DefineTaskFields(TMemData& data)
{
    const struct {
        const char* Name;
        TFieldType Type;
        int Size;
    } fields[] = {
        {"TaskID", ftString, 36}, {"Subject", ftWideMemo, 0}, {"GTDType", ftInteger, 0},
        {"ProjectType", ftInteger, 0}, {"Context", ftWideString, 200}, {"Flagging", ftBoolean, 0},
        {"Status", ftInteger, 0}, {"CompletedPercent", ftInteger, 0}, {"EstimatedTime", ftInteger, 0},
        {"StartDT", ftDateTime, 0}, {"ScheduleDT", ftDateTime, 0}, {"EndDT", ftDateTime, 0},
        {"Quadrant", ftInteger, 0}, {"Tag", ftWideString, 200}, {"Remark", ftWideMemo, 0},
        {"RemindCheck", ftBoolean, 0}, {"RemindDT", ftDateTime, 0}, {"InMoney", ftFloat, 0},
        {"OutMoney", ftFloat, 0}, {"Energy", ftWideString, 200}, {"ParentID", ftString, 36},
        {"OrderIndex", ftInteger, 0}, {"ContactID", ftWideMemo, 0}, {"ContactName", ftWideMemo, 0},
        {"DeleteFlag", ftInteger, 0}, {"CreateDT", ftDateTime, 0}, {"UpdateDT", ftDateTime, 0},
        {"ClientModify", ftBoolean, 0},
    };
    for (const auto& f : fields)
        data.AddField(QString::fromLatin1(f.Name), f.Type, f.Size);
    data.SetKeyFields({"TaskID"});
    data.Open();
}

const char* const Words[] = {"会议", "报告", "项目", "计划", "客户", "整理", "提交", "审核", "准备", "讨论",
                             "设计", "测试", "发布", "文档", "预算", "采购", "培训", "总结", "跟进", "安排",
                             "合同", "需求", "检查", "联系", "年度", "季度", "市场", "财务", "人事", "系统"};

QString Subject(QRandomGenerator& rng)
{
    QString s;
    const int words = 2 + rng.bounded(5);
    for (int i = 0; i < words; ++i)
        s += QString::fromUtf8(Words[rng.bounded(int(std::size(Words)))]);
    if (rng.bounded(3) == 0)
        s += QString::number(rng.bounded(1000));
    return s;
}

QString Note(QRandomGenerator& rng)
{
    QString s;
    const int words = 30 + rng.bounded(60);
    for (int i = 0; i < words; ++i) {
        s += QString::fromUtf8(Words[rng.bounded(int(std::size(Words)))]);
        if (i % 9 == 8)
            s += QString::fromUtf8("，");
    }
    return s + QString::fromUtf8("。");
}

// One generated task: values in the order of TaskColumns.
QVariantList Task(QRandomGenerator& rng, const QString& key, const QString& parent, int level, int order)
{
    const QVariant null;
    auto seconds = [&rng]() -> QVariant {
        return rng.bounded(4) == 0 ? QVariant() : QVariant(qint64(1600000000) + rng.bounded(200000000));
    };
    const int kind = level == 0 ? 1 : level == 1 ? 2 : 7;
    return {key, Subject(rng), kind, 2, rng.bounded(4) ? QVariant(QString::fromUtf8("办公室")) : null,
            rng.bounded(2), rng.bounded(7), rng.bounded(101), rng.bounded(240), seconds(), seconds(), seconds(),
            rng.bounded(5), rng.bounded(3) ? QVariant() : QVariant(QString::fromUtf8("重要")),
            rng.bounded(5) == 0 ? QVariant(Note(rng)) : null, rng.bounded(2), seconds(),
            rng.bounded(10) ? 0.0 : 99.5, 0.0, null, parent.isEmpty() ? null : QVariant(parent), order,
            null, null, 0, qint64(1600000000) + rng.bounded(100000000), qint64(1700000000), 1};
}

constexpr int TaskCount = 100000;

// The encrypted database of 100,000 tasks in five levels, made once per run.
const QString& TaskDatabase()
{
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty())
        return path;
    path = dir.filePath("Task.db");
    Platform::TSqlDatabase db;
    db.Open(path, TDMSQLite::DefaultDatabaseKey(), true);
    db.ExecScript(
        "CREATE TABLE Task (TaskID NVARCHAR(36) NOT NULL, Subject NTEXT, GTDType INT, ProjectType INT,"
        " Context NTEXT, Flagging INT, Status INT, CompletedPercent INT, EstimatedTime INT, StartDT BIGINT,"
        " ScheduleDT BIGINT, EndDT BIGINT, Quadrant INT, Tag NTEXT, Remark NTEXT, RemindCheck INT,"
        " RemindDT BIGINT, InMoney FLOAT, OutMoney FLOAT, Energy NTEXT, ParentID NVARCHAR(36),"
        " OrderIndex INT, ContactID NTEXT, ContactName NTEXT, DeleteFlag INT, CreateDT BIGINT,"
        " UpdateDT BIGINT, ClientModify INT, CONSTRAINT sqlite_autoindex_Task PRIMARY KEY (TaskID));"
        "BEGIN;");
    Platform::TSqlStatement insert(db, QStringLiteral("INSERT INTO Task (%1) VALUES (%2)")
                                           .arg(QString::fromLatin1(TaskColumns),
                                                QStringList(28, QStringLiteral("?")).join(',')));
    QRandomGenerator rng(2024);
    const int levelSize[] = {20, 200, 2000, 20000, TaskCount - 22220};
    std::vector<QString> previous;
    for (int level = 0; level < 5; ++level) {
        std::vector<QString> keys;
        for (int i = 0; i < levelSize[level]; ++i) {
            const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            const QString parent = previous.empty() ? QString() : previous[size_t(rng.bounded(int(previous.size())))];
            insert.Reset();
            insert.BindAll(Task(rng, key, parent, level, i));
            insert.Execute();
            keys.push_back(key);
        }
        previous.swap(keys);
    }
    db.ExecScript("COMMIT;");
    return path;
}

struct TRawTask {
    QString TaskID, Subject;
    int GTDType, ProjectType;
    QString Context;
    bool Flagging;
    int Status, CompletedPercent, EstimatedTime;
    std::optional<qint64> StartDT, ScheduleDT, EndDT;
    int Quadrant;
    QString Tag, Remark;
    bool RemindCheck;
    std::optional<qint64> RemindDT;
    double InMoney, OutMoney;
    QString Energy, ParentID;
    int OrderIndex;
    QString ContactID, ContactName;
    int DeleteFlag;
    std::optional<qint64> CreateDT, UpdateDT;
    bool ClientModify;
};

// A stored time: NULL is the only empty date (0 is 1970-01-01).
std::optional<qint64> Seconds(sqlite3_stmt* st, int i)
{
    if (sqlite3_column_type(st, i) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(st, i);
}

QString Text(sqlite3_stmt* st, int i)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(st, i)) : QString();
}

// The baseline: every task read with the C API into reserved structs that
// hold what the program reads of a task: numbers and texts (NULL read as 0
// and empty text, as the program reads them) and stored times that may be
// NULL, since NULL is the only empty date.
void LoadRaw(Platform::TSqlDatabase& db, std::vector<TRawTask>& out)
{
    out.reserve(TaskCount);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QStringLiteral("SELECT %1 FROM Task").arg(QString::fromLatin1(TaskColumns)).toUtf8();
    sqlite3_prepare_v2(db.Handle(), sql.constData(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        TRawTask t;
        t.TaskID = Text(st, 0);
        t.Subject = Text(st, 1);
        t.GTDType = sqlite3_column_int(st, 2);
        t.ProjectType = sqlite3_column_int(st, 3);
        t.Context = Text(st, 4);
        t.Flagging = sqlite3_column_int(st, 5) != 0;
        t.Status = sqlite3_column_int(st, 6);
        t.CompletedPercent = sqlite3_column_int(st, 7);
        t.EstimatedTime = sqlite3_column_int(st, 8);
        t.StartDT = Seconds(st, 9);
        t.ScheduleDT = Seconds(st, 10);
        t.EndDT = Seconds(st, 11);
        t.Quadrant = sqlite3_column_int(st, 12);
        t.Tag = Text(st, 13);
        t.Remark = Text(st, 14);
        t.RemindCheck = sqlite3_column_int(st, 15) != 0;
        t.RemindDT = Seconds(st, 16);
        t.InMoney = sqlite3_column_double(st, 17);
        t.OutMoney = sqlite3_column_double(st, 18);
        t.Energy = Text(st, 19);
        t.ParentID = Text(st, 20);
        t.OrderIndex = sqlite3_column_int(st, 21);
        t.ContactID = Text(st, 22);
        t.ContactName = Text(st, 23);
        t.DeleteFlag = sqlite3_column_int(st, 24);
        t.CreateDT = Seconds(st, 25);
        t.UpdateDT = Seconds(st, 26);
        t.ClientModify = sqlite3_column_int(st, 27) != 0;
        out.push_back(std::move(t));
    }
    sqlite3_finalize(st);
}

// One load into the dataset with its sorted view; the dataset is returned
// through keep when given, so that its memory can be measured.
double LoadIntoDataset(Platform::TSqlDatabase& db, std::unique_ptr<TMemData>* keep = nullptr,
                       std::unique_ptr<TMemDataModel>* keepView = nullptr)
{
    auto data = std::make_unique<TMemData>();
    DefineTaskFields(*data);
    auto view = std::make_unique<TMemDataModel>(data.get());
    view->sort(1);   // by subject
    const auto start = TClock::now();
    Platform::TSqlStatement st(db, QStringLiteral("SELECT %1 FROM Task").arg(QString::fromLatin1(TaskColumns)));
    data->LoadFromStatement(st);
    const double seconds = SecondsSince(start);
    if (data->RecordCount() != TaskCount || view->rowCount() != TaskCount)
        std::fprintf(stderr, "LoadTasks: wrong row count\n");
    if (keep) {
        *keepView = std::move(view);
        *keep = std::move(data);
    }
    return seconds;
}

double LoadIntoStructs(Platform::TSqlDatabase& db, std::vector<TRawTask>* keep = nullptr)
{
    const auto start = TClock::now();
    std::vector<TRawTask> raw;
    LoadRaw(db, raw);
    const double seconds = SecondsSince(start);
    if (keep)
        keep->swap(raw);
    return seconds;
}

void LoadTasks(benchmark::State& state)
{
    Platform::TSqlDatabase db;
    db.Open(TaskDatabase(), TDMSQLite::DefaultDatabaseKey());
    // Warm the page cache of the connection and the heap for both sides.
    LoadIntoStructs(db);
    LoadIntoDataset(db);
    double bestRaw = 1e9;
    double bestData = 1e9;
    for (auto _ : state) {
        bestRaw = std::min(bestRaw, LoadIntoStructs(db));
        const double seconds = LoadIntoDataset(db);
        bestData = std::min(bestData, seconds);
        state.SetIterationTime(seconds);
    }
    // Memory: what each side adds to the resident set while it holds the
    // 100,000 rows, freed heap pages given back before each measurement.
    double rawMemory = 0;
    double dataMemory = 0;
    {
        const double before = Resident();
        std::vector<TRawTask> raw;
        LoadIntoStructs(db, &raw);
        rawMemory = Resident() - before;
    }
    {
        const double before = Resident();
        std::unique_ptr<TMemData> data;
        std::unique_ptr<TMemDataModel> view;
        LoadIntoDataset(db, &data, &view);
        dataMemory = Resident() - before;
        view.reset();
    }
    state.counters["raw_ms"] = bestRaw * 1000;
    state.counters["load_ms"] = bestData * 1000;
    state.counters["vs_raw"] = bestData / bestRaw;
    state.counters["raw_MB"] = rawMemory / 1e6;
    state.counters["data_MB"] = dataMemory / 1e6;
    state.counters["mem_vs_raw"] = dataMemory / rawMemory;
}
BENCHMARK(LoadTasks)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// A dataset of generated tasks, with its view sorted by subject.
struct TSortedTasks {
    TMemData Data;
    TMemDataModel View;
    std::vector<TBookmark> Marks;
    QRandomGenerator Rng{7};
    explicit TSortedTasks(int rows) : View(nullptr)
    {
        DefineTaskFields(Data);
        View.SetMemData(&Data);
        View.sort(1);
        TMemDataUpdateGuard bracket(Data);
        for (int i = 0; i < rows; ++i)
            Append(i);
    }
    void Append(int i)
    {
        Data.Append();
        Data.Fields()[0]->SetAsString(QStringLiteral("%1").arg(i, 36, 10, QLatin1Char('0')));
        Data.Fields()[1]->SetAsString(Subject(Rng));
        Data.Fields()[6]->SetAsInteger(Rng.bounded(7));
        Data.Fields()[21]->SetAsInteger(i);
        Data.Post();
        Marks.push_back(Data.GetBookmark());
    }
    TBookmark RandomRow() { return Marks[size_t(Rng.bounded(int(Marks.size())))]; }
};

// One operation on a dataset with its sorted view; what it changed is put
// back after each round (untimed) so that the sizes stay.
struct TOperation {
    std::function<void(TSortedTasks&, int)> Run;
    std::function<void(TSortedTasks&, int count)> Restore;
};

constexpr int RoundOps = 300;
constexpr int Rounds = 40;

// Mean time of one operation at 10,000 and at 100,000 rows: rounds
// alternating between the sizes, the best round of each, so that a busy
// machine slows both alike. Also the slowest single operation at 100,000.
void Growth(benchmark::State& state, const TOperation& op, bool reportWorst)
{
    TSortedTasks small(10000);
    TSortedTasks large(100000);
    double bestSmall = 1e9;
    double bestLarge = 1e9;
    double worst = 0;
    int serial = 0;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            for (TSortedTasks* tasks : {&small, &large}) {
                double total = 0;
                for (int i = 0; i < RoundOps; ++i) {
                    const auto start = TClock::now();
                    op.Run(*tasks, serial++);
                    const double seconds = SecondsSince(start);
                    total += seconds;
                    if (tasks == &large)
                        worst = std::max(worst, seconds);
                }
                if (op.Restore)
                    op.Restore(*tasks, RoundOps);
                double& best = tasks == &small ? bestSmall : bestLarge;
                best = std::min(best, total / RoundOps);
            }
        }
        state.SetIterationTime(bestLarge * RoundOps);
        if (small.View.rowCount() != small.Data.RecordCount() || large.View.rowCount() != large.Data.RecordCount())
            state.SkipWithError("view out of step");
    }
    state.counters["us_10k"] = bestSmall * 1e6;
    state.counters["us_100k"] = bestLarge * 1e6;
    state.counters["growth"] = bestLarge / bestSmall;
    if (reportWorst)
        state.counters["worst_us"] = worst * 1e6;
}

void SortedViewEdit(benchmark::State& state)
{
    Growth(state, {[](TSortedTasks& t, int) {
                       t.Data.GotoBookmark(t.RandomRow());
                       t.Data.Edit();
                       t.Data.Fields()[1]->SetAsString(Subject(t.Rng));
                       t.Data.Post();
                   },
                   nullptr},
           false);
}
BENCHMARK(SortedViewEdit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Removes the last count rows appended (they are the last bookmarks).
void RemoveAppended(TSortedTasks& t, int count)
{
    for (int i = 0; i < count; ++i) {
        t.Data.GotoBookmark(t.Marks.back());
        t.Data.Delete();
        t.Marks.pop_back();
    }
}

void SortedViewAppend(benchmark::State& state)
{
    Growth(state, {[](TSortedTasks& t, int serial) { t.Append(1000000 + serial); }, RemoveAppended}, false);
}
BENCHMARK(SortedViewAppend)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void SortedViewDelete(benchmark::State& state)
{
    Growth(state, {[](TSortedTasks& t, int) {
                       // A random row; its bookmark leaves the list.
                       const size_t i = size_t(t.Rng.bounded(int(t.Marks.size())));
                       t.Data.GotoBookmark(t.Marks[i]);
                       t.Data.Delete();
                       t.Marks[i] = t.Marks.back();
                       t.Marks.pop_back();
                   },
                   [](TSortedTasks& t, int count) {
                       for (int i = 0; i < count; ++i)
                           t.Append(2000000 + i);
                   }},
           true);
}
BENCHMARK(SortedViewDelete)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void FilterSwitch(benchmark::State& state)
{
    TSortedTasks tasks(TaskCount);
    const TMemDataModel::TFilter doing = [](const TMemData& d, int slot) { return d.SlotInt64(slot, 6) == 2; };
    double bestSwitch = 1e9;
    double bestPass = 1e9;
    for (auto _ : state) {
        auto start = TClock::now();
        int matches = 0;
        for (int slot = 0; slot < tasks.Data.SlotCapacity(); ++slot)
            matches += tasks.Data.IsLiveSlot(slot) && doing(tasks.Data, slot) ? 1 : 0;
        benchmark::DoNotOptimize(matches);
        bestPass = std::min(bestPass, SecondsSince(start));

        start = TClock::now();
        tasks.View.SetFilter(doing);
        const int shown = tasks.View.rowCount();
        tasks.View.SetFilter(nullptr);
        const double seconds = SecondsSince(start);
        bestSwitch = std::min(bestSwitch, seconds);
        state.SetIterationTime(seconds);
        if (shown != matches || tasks.View.rowCount() != TaskCount)
            state.SkipWithError("wrong row count");
    }
    state.counters["pass_ms"] = bestPass * 1000;
    state.counters["switch_ms"] = bestSwitch * 1000;
    state.counters["vs_pass"] = bestSwitch / bestPass;
}
BENCHMARK(FilterSwitch)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
