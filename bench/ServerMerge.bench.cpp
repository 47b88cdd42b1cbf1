// ServerMerge: the cloud server merges an upload of 100,000 rows (60,000
// Task, 20,000 TaskSummary, 10,000 ContactMain, 10,000 Knowledge, texts of
// 1 KiB) into an account that already holds 100,000 rows, half of the
// upload's keys new, and then builds another installation's change file.
// The other side copies the same rows twice between two SQLCipher files
// with plain prepared statements (see SqliteCopy). Rounds alternate which side goes
// first; counters are medians:
//   vs_sqlite_copy  server time / copy time (goal <= 2)
//   rows_per_s      upload rows merged and sent per second of server time
//   merge_vs_insert the merge alone (its commit, which records the upload's
//                   id, included; the upload based on the revision the
//                   account held, which every row is checked against) / the
//                   upload's rows inserted into an empty file by the copy's
//                   first half
#include "common/BenchSupport.h"

#include "core/DataMgr.DMSQLite.h"
#include "server/ServerCore.h"
#include "server/SqliteServerStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <cstdio>

#include <sqlcipher/sqlite3.h>

namespace {

const QByteArray Key = TDMSQLite::DefaultDatabaseKey();

QString Template()
{
    return BenchSupport::ShippedDir() + QStringLiteral("/Config/CloudSync.db");
}

// An upload of the four tables; keys from firstKey on.
void MakeUpload(const QString& path, int firstKey, const QString& flavour)
{
    QFile::remove(path);
    QFile::copy(Template(), path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Platform::TSqlDatabase db;
    db.Open(path, Key);
    Platform::TSqlTransaction tx(db);
    const QString text = QString(1024 - flavour.size(), QLatin1Char('t')) + flavour;
    const struct {
        const char* Table;
        const char* KeyColumns; // every column that takes the key
        const char* TextColumn;
        int Count;
    } parts[] = {{"Task", "TaskID", "Subject", 60000},
                 {"TaskSummary", "TaskID, TaskSummaryID", "SummaryText", 20000},
                 {"ContactMain", "ContactID", "FullName", 10000},
                 {"Knowledge", "KnowledgeID", "Subject", 10000}};
    for (const auto& part : parts) {
        const int keys = static_cast<int>(QString::fromLatin1(part.KeyColumns).count(QLatin1Char(','))) + 1;
        QStringList marks;
        for (int k = 0; k < keys; ++k)
            marks << QStringLiteral("?");
        Platform::TSqlStatement st(db, QStringLiteral("INSERT INTO %1 (%2, %3, UpdateDT, ClientModify) VALUES (%4, ?, ?, 1)")
                                           .arg(QLatin1String(part.Table), QLatin1String(part.KeyColumns),
                                                QLatin1String(part.TextColumn), marks.join(QLatin1Char(','))));
        for (int i = 0; i < part.Count; ++i) {
            const QString key = QStringLiteral("%1-%2").arg(QLatin1String(part.Table)).arg(firstKey + i, 8, 10, QLatin1Char('0'));
            st.Reset();
            for (int k = 1; k <= keys; ++k)
                st.BindText(k, key);
            st.BindText(keys + 1, text);
            st.BindInt64(keys + 2, 1700000000 + i);
            st.Execute();
        }
    }
    tx.Commit();
}

class TClock : public IServerClock {
public:
    qint64 NowMs() override { return 0; }
    qint64 WallSecs() override { return 1700000000; }
};

struct TServerSide {
    TServerSide(const QString& dataDir, const TTransferSchema& schema)
        : Store(dataDir, Key), Reader(schema, Key),
          Core(Store, schema, Key, Reader, Runner, Clock, TServerOptions(), dataDir + QStringLiteral("/builds"))
    {
        Core.SetLogSink([](const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); });
    }
    TSqliteServerStore Store;
    TDirectUploadReader Reader;
    TInlineJobRunner Runner;
    TClock Clock;
    TServerCore Core;
};

// Hands the file to the store as a partial upload of the session.
void PutPart(IServerStore& store, const QString& account, const QString& session, const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the upload");
    while (!in.atEnd()) {
        const QByteArray piece = in.read(1 << 20);
        store.AppendPart(account, session, piece.constData(), static_cast<int>(piece.size()));
    }
}

void Exec(sqlite3* db, const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "sqlite error";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

sqlite3* OpenCipher(const QString& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open a copy file");
    sqlite3_key(db, Key.constData(), static_cast<int>(Key.size()));
    Exec(db, QStringLiteral("PRAGMA cipher = 'aes-128-cbc';"));
    return db;
}

// The four tables of one SQLCipher file copied into another, one prepared
// SELECT and one prepared INSERT per table, values handed over as SQLite
// holds them. (SQLCipher 3.4 cannot ATTACH a file of this cipher: an
// attached file takes the default cipher, and no pragma sets it.)
void SqliteCopy(const QString& from, const QString& to)
{
    sqlite3* source = OpenCipher(from);
    sqlite3* target = OpenCipher(to);
    Exec(target, QStringLiteral("BEGIN IMMEDIATE;"));
    for (const char* table : {"Task", "TaskSummary", "ContactMain", "Knowledge"}) {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(source, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)).toUtf8().constData(), -1,
                           &select, nullptr);
        const int columns = sqlite3_column_count(select);
        QStringList marks;
        for (int i = 0; i < columns; ++i)
            marks << QStringLiteral("?");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(target,
                           QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(QLatin1String(table), marks.join(QLatin1Char(',')))
                               .toUtf8().constData(),
                           -1, &insert, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i)
                sqlite3_bind_value(insert, i + 1, sqlite3_column_value(select, i));
            if (sqlite3_step(insert) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(target));
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_finalize(select);
    }
    Exec(target, QStringLiteral("COMMIT;"));
    sqlite3_close(target);
    sqlite3_close(source);
}

void CopyDir(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& info : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (info.isDir())
            CopyDir(info.filePath(), to + QLatin1Char('/') + info.fileName());
        else
            QFile::copy(info.filePath(), to + QLatin1Char('/') + info.fileName());
    }
}

void BM_ServerMerge(benchmark::State& state)
{
    QTemporaryDir dir;
    const TTransferSchema schema = TTransferSchema::Load(Template(), Key);
    const QString first = dir.path() + QStringLiteral("/first.db");
    const QString second = dir.path() + QStringLiteral("/second.db");
    MakeUpload(first, 0, QStringLiteral("one"));
    // Half of the keys are already held (changed texts), half are new.
    MakeUpload(second, 50000, QStringLiteral("two"));
    const QString seeded = dir.path() + QStringLiteral("/seeded");
    QString accountID;
    const QString deviceA = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString deviceB = QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        TServerSide server(seeded, schema);
        accountID = server.Store.CreateAccount(QStringLiteral("bench"), QStringLiteral("x"), 0, qint64(1) << 40).AccountID;
        const QString session = server.Core.OpenUploadSession(accountID, deviceA, {});
        PutPart(server.Store, accountID, session, first);
        if (server.Core.StartMerge(accountID, deviceA, session, qint64(1) << 40)->Progress != 100)
            throw std::runtime_error("seeding merge failed");
        auto build = server.Core.StartBuild(accountID, deviceB, false);
        server.Store.OpenAccount(accountID)->SetFetched(deviceB, build->Revision, 0);
    }
    std::vector<double> serverTimes, copyTimes, mergeTimes, insertTimes;
    int round = 0;
    for (auto _ : state) {
        const QString work = dir.path() + QStringLiteral("/round%1").arg(round);
        CopyDir(seeded, work + QStringLiteral("/server"));
        const auto runServer = [&] {
            TServerSide server(work + QStringLiteral("/server"), schema);
            const QString session = server.Core.OpenUploadSession(accountID, deviceA, {});
            PutPart(server.Store, accountID, session, second);
            // Named as the program names its uploads: the merge records the
            // id in its commit, and checks every row against the revision
            // the upload is based on (the one the device last merged).
            const QString uploadID = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
            const auto start = std::chrono::steady_clock::now();
            if (server.Core.StartMerge(accountID, deviceA, session, qint64(1) << 40, uploadID, 1)->Progress != 100)
                throw std::runtime_error("merge failed");
            mergeTimes.push_back(BenchSupport::Since(start));
            auto build = server.Core.StartBuild(accountID, deviceB, false);
            if (build->Progress != 100)
                throw std::runtime_error("build failed");
            serverTimes.push_back(BenchSupport::Since(start));
        };
        const auto runCopy = [&] {
            const QString a = work + QStringLiteral("/copy-a.db"), b = work + QStringLiteral("/copy-b.db");
            QFile::copy(Template(), a);
            QFile::copy(Template(), b);
            QFile::setPermissions(a, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile::setPermissions(b, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            const auto start = std::chrono::steady_clock::now();
            SqliteCopy(second, a);
            insertTimes.push_back(BenchSupport::Since(start));
            SqliteCopy(a, b);
            copyTimes.push_back(BenchSupport::Since(start));
        };
        if (round % 2 == 0) {
            runServer();
            runCopy();
        } else {
            runCopy();
            runServer();
        }
        QDir(work).removeRecursively();
        ++round;
    }
    const double serverTime = BenchSupport::Median(serverTimes);
    const double copyTime = BenchSupport::Median(copyTimes);
    state.counters["server_ms"] = serverTime * 1000;
    state.counters["copy_ms"] = copyTime * 1000;
    state.counters["vs_sqlite_copy"] = serverTime / copyTime;
    state.counters["rows_per_s"] = 100000 / serverTime;
    state.counters["merge_ms"] = BenchSupport::Median(mergeTimes) * 1000;
    state.counters["insert_ms"] = BenchSupport::Median(insertTimes) * 1000;
    state.counters["merge_vs_insert"] = BenchSupport::Median(mergeTimes) / BenchSupport::Median(insertTimes);
}

BENCHMARK(BM_ServerMerge)->Name("ServerMerge")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
