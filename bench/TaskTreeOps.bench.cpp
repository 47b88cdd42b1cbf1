// The task table class on a 100,000-task account of five levels (10 top
// rows, then 9, 10, 10 and 10 children per row: each top row heads a
// sub-tree of 10,000 rows), each side against a raw SQLCipher C-API loop
// doing the same work, both measured in the same round, alternating which
// goes first. Counters are medians over the rounds.
//
// load_vs_raw: the whole-table load, LoadAllTask in its streaming form,
// each row read through the class's cursor into typed rows (QString texts,
// 64-bit integers, doubles), over a raw sqlite3_step loop reading every
// column of every row into the same typed rows.
// query_load_vs_raw: LoadAllTask into the class's query (a QVariant per
// value, the form the data managers' ordinary loads use) over the same raw
// loop; for information.
// subtree_vs_raw: SetStatus(completed) on a top row (select its 10,000-row
// sub-tree, complete it, hand the written rows back with every column) over
// one raw transaction: one UPDATE whose WHERE holds the recursive sub-tree
// query, then the recursive query again reading the written rows' columns.
#include "common/BenchClock.h"
#include "common/RawSqlite.h"

#include "core/AppPaths.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "tasks/store/SQLite.Task.h"

#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using BenchSupport::Check;
using BenchSupport::Median;
using BenchSupport::OpenRaw;
using BenchSupport::ShippedTaskDb;
using BenchSupport::Since;

constexpr int TopRows = 10;
// Children per row at each depth, so the levels hold 10, 90, 900, 9,000 and 90,000 rows, 100,000
// together, and a top row with its descendants makes 1 + 9 + 90 + 900 + 9,000 = 10,000. TaskCount
// and SubTreeRows restate these sums and are checked at run time, so a change here needs both
// changed too.
constexpr int Fanout[] = {9, 10, 10, 10};
constexpr int TaskCount = 100000;
constexpr int SubTreeRows = 10000;

QString NewKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The generated account, made once per run; rounds work on copies.
struct TAccount {
    // Owns the folder that Path lies in and removes it when destroyed, so Path is good only as
    // long as this object lives.
    QTemporaryDir Dir;
    QString Path;
    // One key per top row, in the order inserted; the benchmark takes the key at its round number.
    QStringList TopKeys;
};

// The first call generates the account and later calls return the same one. If generation throws,
// the static stays uninitialised and the next call starts over.
const TAccount& Account()
{
    // Destroyed at exit, which removes the folder.
    static const std::unique_ptr<TAccount> account = [] {
        auto a = std::make_unique<TAccount>();
        SetAppDir(a->Dir.path());
        a->Path = a->Dir.filePath(QStringLiteral("Task.db"));
        if (!QFile::copy(ShippedTaskDb(), a->Path))
            throw std::runtime_error("cannot copy " + ShippedTaskDb().toStdString());
        // QFile::copy carries the source's permissions over, and both the upgrade and the inserts
        // below need to write.
        QFile::setPermissions(a->Path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        {
            // The block ends the module's life before the raw connection opens the same file.
            // Upgrading here, once, means that the copies made for the rounds already have the
            // upgraded schema.
            TDMSQLite module;
            module.Connect(a->Path, false);
            UpgradeTaskDatabase(module);
        }
        sqlite3* db = OpenRaw(a->Path);
        sqlite3_stmt* st = nullptr;
        // ?6 fills StartDT, CreateDT and UpdateDT alike. Every row gets DeleteFlag 0 and Status 1,
        // which lets the sub-tree update further down match all rows below a top row.
        Check(db, sqlite3_prepare_v2(db,
                                     "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Context, Flagging, Status, "
                                     "CompletedPercent, EstimatedTime, StartDT, ScheduleDT, EndDT, Quadrant, Tag, Remark, "
                                     "RemindCheck, RemindDT, PreRemindMinute, InMoney, OutMoney, Energy, ParentID, "
                                     "OrderIndex, ContactID, ContactName, DeleteFlag, CreateDT, UpdateDT, ClientModify, "
                                     "RemindID, ConnectContactID) VALUES (?1, ?2, ?3, 2, ?4, 0, 1, ?5, -1, ?6, NULL, ?7, "
                                     "?8, ?9, ?10, 0, NULL, 0, NULL, NULL, '', ?11, ?12, '', '', 0, ?6, ?6, 0, '', '')",
                                     -1, &st, nullptr));
        // One transaction around all inserts; otherwise each of the 100,000 would be a commit of
        // its own.
        Check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
        const QStringList subjects = {QStringLiteral("整理本周的会议纪要并发给项目组"), QStringLiteral("给客户打电话确认交货日期"),
                                      QStringLiteral("阅读《时间管理》第三章"), QStringLiteral("准备季度预算报告")};
        // Counts the rows and also varies their contents, so apart from the random keys each run
        // generates the same data.
        int n = 0;
        // Binds and runs the shared statement for one row. A reset keeps the old bindings, so each
        // call binds all twelve parameters again, the nulls included; a skipped one would carry
        // over the previous row's value.
        const auto insert = [&](const QString& key, const QString& parent, int level, int order) {
            const auto text = [&](int i, const QString& s) {
                const QByteArray u = s.toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, since u is gone when this lambda
                // returns, before the statement is stepped.
                Check(db, sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT));
            };
            const qint64 start = 1704067200 + qint64(n) * 600;
            text(1, key);
            text(2, subjects.at(n % subjects.size()) + QString::number(n));
            // The top level gets 1, the two levels below it 2, and the two deepest 6.
            Check(db, sqlite3_bind_int(st, 3, level == 0 ? 1 : level < 3 ? 2 : 6));
            text(4, n % 3 ? QStringLiteral("办公室") : QString());
            // The remainder keeps the percentage within 0 to 100: row 20 gives 140 % 101 = 39.
            Check(db, sqlite3_bind_int(st, 5, (n * 7) % 101));
            Check(db, sqlite3_bind_int64(st, 6, start));
            // Odd rows have an end date and even rows none, so completing a sub-tree meets both
            // cases of the EndDT rule.
            Check(db, n % 2 ? sqlite3_bind_int64(st, 7, start + 3600) : sqlite3_bind_null(st, 7));
            Check(db, sqlite3_bind_int(st, 8, n % 5));
            text(9, n % 4 ? QString() : QStringLiteral("重要"));
            text(10, n % 10 ? QString() : QStringLiteral("备注：请在周五之前完成"));
            // A top row stores NULL as its parent; going through text() would store an empty
            // string instead.
            if (parent.isEmpty())
                Check(db, sqlite3_bind_null(st, 11));
            else
                text(11, parent);
            Check(db, sqlite3_bind_int(st, 12, order));
            Check(db, sqlite3_step(st), SQLITE_DONE);
            Check(db, sqlite3_reset(st));
            ++n;
        };
        std::vector<QString> level;
        for (int i = 0; i < TopRows; ++i) {
            level.push_back(NewKey());
            a->TopKeys << level.back();
            insert(level.back(), QString(), 0, i + 1);
        }
        // Builds the tree breadth first: level holds the keys of the rows just inserted, and next
        // collects their children, so a parent is in the table before its children. OrderIndex
        // starts again at 1 under each parent.
        for (int depth = 0; depth < 4; ++depth) {
            std::vector<QString> next;
            for (const QString& parent : level)
                for (int i = 0; i < Fanout[depth]; ++i) {
                    next.push_back(NewKey());
                    insert(next.back(), parent, depth + 1, i + 1);
                }
            level = std::move(next);
        }
        Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
        sqlite3_finalize(st);
        sqlite3_close(db);
        if (n != TaskCount)
            throw std::runtime_error("generated the wrong number of tasks");
        return a;
    }();
    return *account;
}

// The first call also generates the account. The name must be new within dir, because QFile::copy
// does not overwrite an existing file.
QString CopyAccount(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name + QStringLiteral(".db"));
    if (!QFile::copy(Account().Path, path))
        throw std::runtime_error("cannot copy the generated account");
    return path;
}

// One row as a raw reader keeps it.
struct TRawRow {
    QString TaskID, Subject, Context, Tag, Remark, Energy, ParentID, ContactID, ContactName, RemindID,
        ConnectContactID;
    qint64 GTDType, ProjectType, Flagging, Status, CompletedPercent, EstimatedTime, Quadrant, RemindCheck,
        PreRemindMinute, OrderIndex, DeleteFlag, ClientModify;
    // Dates and amounts keep NULL apart from 0. The plain integers above don't: SQLite reads a
    // NULL integer column as 0.
    std::optional<qint64> StartDT, ScheduleDT, EndDT, RemindDT, CreateDT, UpdateDT;
    std::optional<double> InMoney, OutMoney;
};

// Column reads shared by the raw loop and the streaming consumer, so both
// keep exactly the same row.
template <typename Text, typename Int, typename Float, typename Null>
TRawRow ReadRow(Text text, Int integer, Float real, Null isNull)
{
    using C = TSQLiteTaskCursor;
    // The null test comes first, and the value is read only when there is one.
    const auto date = [&](int c) { return isNull(c) ? std::optional<qint64>() : std::optional<qint64>(integer(c)); };
    const auto money = [&](int c) { return isNull(c) ? std::optional<double>() : std::optional<double>(real(c)); };
    TRawRow r;
    // The column constants serve as positions in the result, so a raw query read through here must
    // select exactly TSQLiteTask::FieldList(), in its order.
    r.TaskID = text(C::colTaskID);
    r.Subject = text(C::colSubject);
    r.GTDType = integer(C::colGTDType);
    r.ProjectType = integer(C::colProjectType);
    r.Context = text(C::colContext);
    r.Flagging = integer(C::colFlagging);
    r.Status = integer(C::colStatus);
    r.CompletedPercent = integer(C::colCompletedPercent);
    r.EstimatedTime = integer(C::colEstimatedTime);
    r.StartDT = date(C::colStartDT);
    r.ScheduleDT = date(C::colScheduleDT);
    r.EndDT = date(C::colEndDT);
    r.Quadrant = integer(C::colQuadrant);
    r.Tag = text(C::colTag);
    r.Remark = text(C::colRemark);
    r.RemindCheck = integer(C::colRemindCheck);
    r.RemindDT = date(C::colRemindDT);
    r.PreRemindMinute = integer(C::colPreRemindMinute);
    r.InMoney = money(C::colInMoney);
    r.OutMoney = money(C::colOutMoney);
    r.Energy = text(C::colEnergy);
    r.ParentID = text(C::colParentID);
    r.OrderIndex = integer(C::colOrderIndex);
    r.ContactID = text(C::colContactID);
    r.ContactName = text(C::colContactName);
    r.DeleteFlag = integer(C::colDeleteFlag);
    r.CreateDT = date(C::colCreateDT);
    r.UpdateDT = date(C::colUpdateDT);
    r.ClientModify = integer(C::colClientModify);
    r.RemindID = text(C::colRemindID);
    r.ConnectContactID = text(C::colConnectContactID);
    return r;
}

// Runs sql and keeps every row. A non-empty key is bound to ?1, an empty one binds nothing;
// expected only reserves space and does not limit the result.
std::vector<TRawRow> RawRows(sqlite3* db, const QByteArray& sql, const QString& key = {}, size_t expected = 0)
{
    sqlite3_stmt* st = nullptr;
    Check(db, sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr));
    const QByteArray k = key.toUtf8();
    if (!key.isEmpty())
        Check(db, sqlite3_bind_text(st, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT));
    std::vector<TRawRow> rows;
    rows.reserve(expected);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        rows.push_back(ReadRow(
            [st](int c) {
                // The text is fetched before its byte count, so the count is that of the UTF-8
                // form. The pointer holds only until the next step, hence the copy into a QString;
                // NULL becomes a null QString.
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                return t ? QString::fromUtf8(t, sqlite3_column_bytes(st, c)) : QString();
            },
            [st](int c) { return qint64(sqlite3_column_int64(st, c)); },
            [st](int c) { return sqlite3_column_double(st, c); },
            [st](int c) { return sqlite3_column_type(st, c) == SQLITE_NULL; }));
    // The loop ends on an error as well as at the end of the rows; only SQLITE_DONE means that all
    // were read.
    Check(db, rc, SQLITE_DONE);
    sqlite3_finalize(st);
    return rows;
}

// Runs the two sides in the given order and returns their times.
template <typename A, typename B>
std::pair<double, double> Race(int round, A store, B raw)
{
    double storeTime = 0;
    double rawTime = 0;
    for (int side = 0; side < 2; ++side) {
        const auto start = std::chrono::steady_clock::now();
        // Even rounds run the store first, odd rounds the raw loop: in round 1, side 0 gives 1 and
        // goes to raw, side 1 gives 2 and goes to store.
        if ((side + round) % 2 == 0) {
            store();
            storeTime = Since(start);
        } else {
            raw();
            rawTime = Since(start);
        }
    }
    return {storeTime, rawTime};
}

void TaskTreeOps(benchmark::State& state)
{
    const TAccount& account = Account();
    // Declared before module, so it is destroyed after it and the folder is removed once the
    // module is gone.
    QTemporaryDir dir;
    TDMSQLite module;
    module.Connect(CopyAccount(dir, QStringLiteral("Store")), false);
    // Each side works on its own copy, so the rows one side completes don't change what the other
    // finds.
    sqlite3* raw = OpenRaw(CopyAccount(dir, QStringLiteral("Raw")));
    const QByteArray selectAll = ("SELECT " + TSQLiteTask::FieldList() + " FROM Task").toUtf8();

    // One store-to-raw time ratio per round; the totals below are in seconds.
    std::vector<double> queryLoad, load, subtree;
    double storeLoadTotal = 0;
    double rawLoadTotal = 0;
    double rawSubtreeTotal = 0;
    int round = 0;
    for (auto _ : state) {
        // Each round uses up one top row, so more than ten rounds would run past TopKeys.
        if (round >= TopRows)
            throw std::runtime_error("more rounds than sub-trees");
        // Loading every task.
        {
            TSQLiteTask task(&module);
            // Kept outside the timed lambdas here and in the blocks below, so that freeing the
            // rows isn't part of either time.
            std::vector<TRawRow> rawRows;
            const auto [s, r] = Race(round, [&] { task.LoadAllTask(); }, [&] { rawRows = RawRows(raw, selectAll, {}, TaskCount); });
            if (task.Query().RecordCount() != TaskCount || rawRows.size() != size_t(TaskCount))
                throw std::runtime_error("load: wrong row count");
            queryLoad.push_back(s / r);
        }
        {
            TSQLiteTask task(&module);
            std::vector<TRawRow> streamed;
            std::vector<TRawRow> rawRows;
            const auto [s, r] = Race(
                round,
                [&] {
                    // Reserved inside the timed part because RawRows does the same on its side.
                    streamed.reserve(TaskCount);
                    task.LoadAllTask([&streamed](const TSQLiteTaskCursor& c) {
                        using C = TSQLiteTaskCursor;
                        // The cursor's getters take its column type while ReadRow passes plain
                        // integers, hence the casts.
                        streamed.push_back(ReadRow([&c](int i) { return c.Text(C::TColumn(i)); },
                                                   [&c](int i) { return c.Integer(C::TColumn(i)); },
                                                   [&c](int i) { return c.Float(C::TColumn(i)); },
                                                   [&c](int i) { return c.IsNull(C::TColumn(i)); }));
                    });
                },
                [&] { rawRows = RawRows(raw, selectAll, {}, TaskCount); });
            if (streamed.size() != size_t(TaskCount) || rawRows.size() != size_t(TaskCount))
                throw std::runtime_error("stream: wrong row count");
            load.push_back(s / r);
            storeLoadTotal += s;
            rawLoadTotal += r;
            // Manual timing needs one time per iteration. The streaming load supplies it, so the
            // query load and the sub-tree work show only in the counters.
            state.SetIterationTime(s);
        }
        // Completing a 10,000-row sub-tree: a new top row every round, so
        // every round changes all of its rows.
        {
            const QString top = account.TopKeys.at(round);
            TSQLiteTask task(&module);
            QStringList changed;
            std::vector<TRawRow> rawRows;
            // Passing the parameter itself instead of a key lets one bound value serve both the
            // recursive query and the update's own TaskID = ?1.
            const QByteArray subTree = TSQLiteTask::GetRecurseSQLTaskID(QStringLiteral("?1")).toUtf8();
            const auto [s, r] = Race(
                round, [&] { changed = task.SetStatus({top}, 5); },
                [&] {
                    Check(raw, sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
                    sqlite3_stmt* st = nullptr;
                    // Dates already set are kept: row 5 keeps its end date, while row 4, which has
                    // none, takes ?2. The top row is updated whatever its status, rows below it
                    // only when their status is neither 5 nor 6.
                    const QByteArray update =
                        "UPDATE Task SET StartDT = CASE WHEN IFNULL(StartDT, 0) <= 0 THEN ?2 ELSE StartDT END, "
                        "EndDT = CASE WHEN IFNULL(EndDT, 0) <= 0 THEN ?2 ELSE EndDT END, CompletedPercent = 100, "
                        "Status = 5, UpdateDT = ?2, ClientModify = 1 WHERE DeleteFlag = 0 AND (TaskID = ?1 OR "
                        "IFNULL(Status, 0) NOT IN (5, 6)) AND TaskID IN (" +
                        subTree + ")";
                    Check(raw, sqlite3_prepare_v2(raw, update.constData(), -1, &st, nullptr));
                    const QByteArray k = top.toUtf8();
                    Check(raw, sqlite3_bind_text(st, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT));
                    Check(raw, sqlite3_bind_int64(st, 2, 1735689600));
                    Check(raw, sqlite3_step(st), SQLITE_DONE);
                    sqlite3_finalize(st);
                    // Read back on the same connection before the commit, so it sees the rows just
                    // written.
                    rawRows = RawRows(raw, "SELECT " + TSQLiteTask::FieldList().toUtf8() +
                                               " FROM Task WHERE TaskID IN (" + subTree + ")",
                                      top, SubTreeRows);
                    // The commit falls within the raw side's time.
                    Check(raw, sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr));
                });
            if (changed.size() != SubTreeRows || rawRows.size() != size_t(SubTreeRows))
                throw std::runtime_error("sub-tree: wrong row count");
            subtree.push_back(s / r);
            rawSubtreeTotal += r;
        }
        ++round;
    }
    sqlite3_close(raw);
    state.counters["load_vs_raw"] = Median(load);
    state.counters["query_load_vs_raw"] = Median(queryLoad);
    state.counters["subtree_vs_raw"] = Median(subtree);
    // These three are means over the rounds in milliseconds, whereas the ratios above are medians.
    state.counters["load_ms"] = storeLoadTotal * 1000 / round;
    state.counters["raw_load_ms"] = rawLoadTotal * 1000 / round;
    state.counters["raw_subtree_ms"] = rawSubtreeTotal * 1000 / round;
}
// The iteration count must not exceed TopRows. Nine rounds leave one top row unused and, being
// odd, let the store go first five times and the raw loop four.
BENCHMARK(TaskTreeOps)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace
