// Writing many task rows through the store's bulk path (one prepared
// statement bound and run per row, inside one transaction of the module)
// against a raw SQLCipher C-API loop writing the same rows the same way.
// Both write into their own copy of the shipped empty task database in the
// same run, one right after the other in each round; the user counter vs_raw
// is the bulk path's time over the raw loop's, the median over the rounds
// (the machine's disk and neighbours make single rounds vary by several per
// cent, both sides alike).
#include "common/BenchClock.h"
#include "common/RawSqlite.h"

#include "core/DataMgr.DMSQLite.h"

#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

using BenchSupport::Check;
using BenchSupport::OpenRaw;
using BenchSupport::ShippedTaskDb;
using BenchSupport::Since;

// Rows() builds one data set that both sides share, and BulkInsert hands it each round to
// InsertBulk and InsertRaw, each working on a database copied fresh for that round. Copying and
// opening happen before the clock starts, so a measured span covers preparing the statement,
// binding, stepping and committing. The two writers agree only through InsertSql and the row
// struct: one finds its parameters by name, the other by fixed position. A change to the columns
// therefore has to reach the statement, the struct, the generator and both writers.
constexpr int RowCount = 100000;

// SQLite numbers named parameters by first appearance, so :TaskID is 1 and :ClientModify is 16.
// InsertRaw binds by these numbers, so reordering the VALUES list without changing it would put
// values into the wrong columns.
const char* const InsertSql =
    "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Context, Status, CompletedPercent, StartDT, EndDT, "
    "Quadrant, ParentID, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:TaskID, :Subject, "
    ":GTDType, :ProjectType, :Context, :Status, :CompletedPercent, :StartDT, :EndDT, :Quadrant, :ParentID, "
    ":OrderIndex, :DeleteFlag, :CreateDT, :UpdateDT, :ClientModify)";

// Rows() fills this by position, so the order of the members matters: swapping two of the
// neighbouring ints would still compile and silently exchange their values.
struct TTaskRow {
    QString TaskID, Subject, Context, ParentID;
    int GTDType, ProjectType, Status, CompletedPercent, Quadrant, OrderIndex, DeleteFlag, ClientModify;
    qint64 StartDT;
    qint64 EndDT; // 0: no end date (NULL)
    qint64 CreateDT, UpdateDT;
};

QString NewKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The rows are made on the first call and kept for the whole process, so the returned reference
// stays valid. Every round writes the same keys again, which works because each round starts from
// new database copies.
const std::vector<TTaskRow>& Rows()
{
    static const std::vector<TTaskRow> rows = [] {
        const QStringList subjects = {QStringLiteral("整理本周的会议纪要并发给项目组"), QStringLiteral("给客户打电话确认交货日期"),
                                      QStringLiteral("阅读《时间管理》第三章"), QStringLiteral("准备季度预算报告"),
                                      QStringLiteral("预订下周去上海的机票")};
        const QStringList contexts = {QStringLiteral("办公室"), QStringLiteral("电话"), QStringLiteral("电脑"), QString()};
        std::vector<TTaskRow> r;
        r.reserve(RowCount);
        QString parent = NewKey();
        const qint64 base = 1704067200; // 2024-01-01 00:00:00
        for (int i = 0; i < RowCount; ++i) {
            // Fifty consecutive rows share a parent key, giving 2,000 groups, and OrderIndex (i %
            // 50) runs from 0 to 49 within each.
            if (i % 50 == 0)
                parent = NewKey();
            const qint64 start = base + qint64(i) * 600;
            // For i = 7: the third subject with "7" appended, a null context, Status 2, 49 per
            // cent, Quadrant 2, OrderIndex 7, a start 4,200 seconds after base and, as i is odd,
            // an end one hour later. Even rows get 0 as their end.
            r.push_back({NewKey(), subjects.at(i % subjects.size()) + QString::number(i), contexts.at(i % contexts.size()),
                         parent, 6, 2, 1 + i % 6, (i * 7) % 101, i % 5, i % 50, 0, 1, start, i % 2 ? start + 3600 : 0,
                         start, start + 60});
        }
        return r;
    }();
    return rows;
}

// QFile::copy refuses to overwrite, so each name may be used only once per directory.
QString CopyShipped(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name + QStringLiteral("/Task.db"));
    QDir().mkpath(dir.filePath(name));
    if (!QFile::copy(ShippedTaskDb(), path))
        throw std::runtime_error("cannot copy " + ShippedTaskDb().toStdString());
    // The copy takes over the permissions of its source, which may be read-only, while both sides
    // need to write to it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

void InsertBulk(TDMSQLite& module)
{
    TDMSQLiteTransaction transaction(module);
    Platform::TSqlStatement st = module.Prepare(QString::fromLatin1(InsertSql));
    const auto at = [&](const char* name) { return st.ParameterIndex(QLatin1String(name)); };
    // The names are resolved once, before the loop, so the lookup cost is not paid again for each
    // of the 100,000 rows.
    const int taskId = at("TaskID"), subject = at("Subject"), gtdType = at("GTDType"), projectType = at("ProjectType"),
              context = at("Context"), status = at("Status"), percent = at("CompletedPercent"), startDT = at("StartDT"),
              endDT = at("EndDT"), quadrant = at("Quadrant"), parentId = at("ParentID"), orderIndex = at("OrderIndex"),
              deleteFlag = at("DeleteFlag"), createDT = at("CreateDT"), updateDT = at("UpdateDT"),
              clientModify = at("ClientModify");
    for (const TTaskRow& row : Rows()) {
        st.BindText(taskId, row.TaskID);
        st.BindText(subject, row.Subject);
        st.BindInt64(gtdType, row.GTDType);
        st.BindInt64(projectType, row.ProjectType);
        st.BindText(context, row.Context);
        st.BindInt64(status, row.Status);
        st.BindInt64(percent, row.CompletedPercent);
        st.BindInt64(startDT, row.StartDT);
        if (row.EndDT)
            st.BindInt64(endDT, row.EndDT);
        else
            st.BindNull(endDT);
        st.BindInt64(quadrant, row.Quadrant);
        st.BindText(parentId, row.ParentID);
        st.BindInt64(orderIndex, row.OrderIndex);
        st.BindInt64(deleteFlag, row.DeleteFlag);
        st.BindInt64(createDT, row.CreateDT);
        st.BindInt64(updateDT, row.UpdateDT);
        st.BindInt64(clientModify, row.ClientModify);
        // Each run has to report exactly one row; any other count ends the benchmark rather than
        // giving a time for incomplete work.
        if (st.Execute() != 1)
            throw std::runtime_error("row not inserted");
        st.Reset();
    }
    transaction.Commit();
}

void BindText(sqlite3* db, sqlite3_stmt* st, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // The UTF-8 buffer dies when this function returns, before the statement is stepped, so
    // SQLITE_TRANSIENT makes SQLite take its own copy. A null string is bound as empty text, not
    // as NULL.
    Check(db, sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
}

void InsertRaw(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    Check(db, sqlite3_prepare_v2(db, InsertSql, -1, &st, nullptr));
    // IMMEDIATE takes the write lock at once instead of at the first insert, and the single
    // transaction means one commit for all rows.
    Check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    for (const TTaskRow& row : Rows()) {
        BindText(db, st, 1, row.TaskID);
        BindText(db, st, 2, row.Subject);
        Check(db, sqlite3_bind_int64(st, 3, row.GTDType));
        Check(db, sqlite3_bind_int64(st, 4, row.ProjectType));
        BindText(db, st, 5, row.Context);
        Check(db, sqlite3_bind_int64(st, 6, row.Status));
        Check(db, sqlite3_bind_int64(st, 7, row.CompletedPercent));
        Check(db, sqlite3_bind_int64(st, 8, row.StartDT));
        // NULL has to be bound explicitly: sqlite3_reset keeps old bindings, so an even row would
        // otherwise inherit the end date of the odd row before it.
        Check(db, row.EndDT ? sqlite3_bind_int64(st, 9, row.EndDT) : sqlite3_bind_null(st, 9));
        Check(db, sqlite3_bind_int64(st, 10, row.Quadrant));
        BindText(db, st, 11, row.ParentID);
        Check(db, sqlite3_bind_int64(st, 12, row.OrderIndex));
        Check(db, sqlite3_bind_int64(st, 13, row.DeleteFlag));
        Check(db, sqlite3_bind_int64(st, 14, row.CreateDT));
        Check(db, sqlite3_bind_int64(st, 15, row.UpdateDT));
        Check(db, sqlite3_bind_int64(st, 16, row.ClientModify));
        // An INSERT returns no rows, so success is SQLITE_DONE here and not SQLITE_OK.
        Check(db, sqlite3_step(st), SQLITE_DONE);
        sqlite3_reset(st);
    }
    Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_finalize(st);
}

void BulkInsert(benchmark::State& state)
{
    // Builds the rows before any timing; otherwise the side that runs first in round 0 would pay
    // for generating them.
    Rows();
    std::vector<double> ratios;
    double rawTotal = 0;
    int round = 0;
    for (auto _ : state) {
        // Declared before the module so that it is destroyed after it, and the files are removed
        // only once the module is gone.
        QTemporaryDir dir;
        TDMSQLite module;
        module.Connect(CopyShipped(dir, QStringLiteral("Bulk")), false);
        sqlite3* raw = OpenRaw(CopyShipped(dir, QStringLiteral("Raw")));

        // Alternate which side goes first, so that neither always meets a
        // warmer cache.
        double bulk = 0;
        double rawTime = 0;
        for (int side = 0; side < 2; ++side) {
            const auto start = std::chrono::steady_clock::now();
            // Round 0 runs bulk then raw; in round 1 side 0 gives an odd sum, so raw goes first.
            if ((side + round) % 2 == 0) {
                InsertBulk(module);
                bulk = Since(start);
            } else {
                InsertRaw(raw);
                rawTime = Since(start);
            }
        }
        sqlite3_close(raw);
        state.SetIterationTime(bulk);
        ratios.push_back(bulk / rawTime);
        rawTotal += rawTime;
        ++round;
    }
    std::sort(ratios.begin(), ratios.end());
    const size_t mid = ratios.size() / 2;
    // With ten rounds mid is 5, so the median is the mean of the sorted ratios 4 and 5.
    state.counters["vs_raw"] = ratios.size() % 2 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
    // Unlike vs_raw this is a mean over the rounds, so one slow round does shift it.
    state.counters["raw_ms"] = benchmark::Counter(rawTotal * 1000 / round);
    state.SetItemsProcessed(state.iterations() * RowCount);
}
BENCHMARK(BulkInsert)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
