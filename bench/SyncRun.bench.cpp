// SyncRun: installation A holds 100,000 changed rows (60,000 Task, 20,000
// TaskSummary, 10,000 ContactMain, 10,000 Knowledge, texts of 1 KiB) and
// runs a complete synchronisation against daymark-server on loopback; then
// installation B downloads them. Both runs are whole, the purge of the
// stores included. Against it, in the same round: the bytes of A's upload
// file and of B's change file (a file of the same rows) deflated at level -1
// in pieces of 32 KiB, sent over a loopback TCP connection and inflated.
// Counters:
//   vs_zlib_loopback  synchronisation time / transfer time (goal <= 4)
//   rows_per_s        rows of A's upload and B's download per second
//   poll_wait_ms      time both runs spent waiting between polls
// and the sides of the cycle, milliseconds, both runs together (medians):
//   upload_ms         the upload file made and sent
//   server_merge_ms   from the last piece sent to the server's answer that
//                     its merge is done
//   flag_reset_ms     the uploaded rows' change flags reset
//   build_ms          the server building the change file (the poll)
//   download_ms       the change file received and checked
//   check_ms          of download_ms: from its last byte to the end
//   client_merge_ms   the change file's rows merged and committed
//
// SyncRunFieldRecord: the cost of the record of what changed here, field
// by field, against a copy of the same folders without it (today's
// before it), both measured in each round. A and B hold the same 10,000
// tasks; A's user changes every subject (edit_ms: the statement, with the
// triggers that record it; growth_kb: what A's task database grew by) and
// A runs (a_ms: the upload of 10,000 rows and the record let go); then B's
// user changes every remark and B runs (b_ms: the download of A's 10,000
// rows merged into B's changed ones field by field, and B's upload). The
// same counters prefixed plain_ are those of the folders without the
// record, and upload_vs_plain and download_vs_plain the ratios of a_ms and
// b_ms.
//
// SyncRunFewChanges: A and B each hold the same 100,000 rows, all
// uploaded, and have synchronised once; A changes 100 of them (6 of the
// tasks removed for good) and runs, then B runs and takes them. Counters: a_ms and b_ms, the time of
// each run (the work that grows with the account, not with the changes,
// shows here).
#include "common/BenchSupport.h"

#include "core/CloudSyncState.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/FieldChanges.h"
#include "core/SettingsScope.h"
#include "core/texts/LanguageCtr_Form.h"
#include "sync/ClientSocket.h"
#include "sync/CloudSync.Engine.h"
#include "sync/CloudSync.Run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

const QByteArray Key = TDMSQLite::DefaultDatabaseKey();

struct TPart {
    const char* Table;
    TCloudSyncDatabase Database;
    const char* KeyColumns;
    const char* TextColumn;
    int Count;
};
const TPart Parts[] = {{"Task", TCloudSyncDatabase::CloudTask, "TaskID", "Subject", 60000},
                       {"TaskSummary", TCloudSyncDatabase::CloudTask, "TaskID, TaskSummaryID", "SummaryText", 20000},
                       {"ContactMain", TCloudSyncDatabase::CloudTask, "ContactID", "FullName", 10000},
                       {"Knowledge", TCloudSyncDatabase::CloudKnowledge, "KnowledgeID", "Subject", 10000}};
constexpr int RowCount = 100000;

// An installed and upgraded program folder.
void MakeFolder(const QString& home)
{
    BenchSupport::MakeProgramFolder(home);
    TSettingsScope settings(home + QLatin1Char('/'), QSize(1920, 1080));
    TDataMgrCenter center(TDataMgrCenterHooks{});
    center.Connect();
    center.Disconnect();
}

// The rows of Parts, marked as changed or as uploaded.
void FillRows(const QString& home, bool changed)
{
    const QString text = QString(1024, QChar(0x4E2D));
    for (const TPart& part : Parts) {
        Platform::TSqlDatabase db;
        db.Open(CloudSyncDatabaseFile(home + QLatin1Char('/'), part.Database), Key);
        Platform::TSqlTransaction tx(db);
        const int keys = int(QString::fromLatin1(part.KeyColumns).count(QLatin1Char(','))) + 1;
        QStringList marks;
        for (int k = 0; k < keys; ++k)
            marks << QStringLiteral("?");
        Platform::TSqlStatement st(db, QStringLiteral("INSERT INTO %1 (%2, %3, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
                                                      "VALUES (%4, ?, 0, 1700000000, 1700000000, %5)")
                                           .arg(QLatin1String(part.Table), QLatin1String(part.KeyColumns),
                                                QLatin1String(part.TextColumn), marks.join(QLatin1Char(',')))
                                           .arg(changed ? 1 : 0));
        for (int i = 0; i < part.Count; ++i) {
            const QString key = QStringLiteral("%1-%2").arg(QLatin1String(part.Table)).arg(i, 8, 10, QLatin1Char('0'));
            for (int k = 1; k <= keys; ++k)
                st.BindText(k, key);
            st.BindText(keys + 1, text);
            st.Execute();
            st.Reset();
        }
        tx.Commit();
    }
}

void FillChangedRows(const QString& home)
{
    FillRows(home, true);
}

// FewChanges rows of A edited as the program does, spread over Parts in
// their shares; the first tenth of the tasks among them removed for good.
constexpr int FewChanges = 100;
void ChangeFewRows(const QString& home)
{
    for (const TPart& part : Parts) {
        Platform::TSqlDatabase db;
        db.Open(CloudSyncDatabaseFile(home + QLatin1Char('/'), part.Database), Key);
        Platform::TSqlTransaction tx(db);
        const QString firstKey = QString::fromLatin1(part.KeyColumns).section(QLatin1Char(','), 0, 0).trimmed();
        Platform::TSqlStatement st(db, QStringLiteral("UPDATE %1 SET %2 = ?, DeleteFlag = ?, UpdateDT = 1700000100, "
                                                      "ClientModify = 1 WHERE %3 = ?")
                                           .arg(QLatin1String(part.Table), QLatin1String(part.TextColumn), firstKey));
        const int changes = int(qint64(FewChanges) * part.Count / RowCount);
        const int step = part.Count / changes;
        for (int n = 0; n < changes; ++n) {
            st.BindText(1, QStringLiteral("changed %1").arg(n));
            st.BindInt64(2, part.Table == QLatin1String("Task") && n < changes / 10 ? 2 : 0);
            st.BindText(3, QStringLiteral("%1-%2").arg(QLatin1String(part.Table)).arg(n * step, 8, 10, QLatin1Char('0')));
            st.Execute();
            st.Reset();
        }
        tx.Commit();
    }
}

// The upload file of the folder's changed rows, as the run makes it.
QString MakeUploadFile(const QString& home, const QString& path)
{
    QFile::copy(BenchSupport::ShippedDir() + QStringLiteral("/Config/CloudSync.db"), path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    TDMSQLite upload;
    upload.Connect(path, false);
    TCloudSyncContext context;
    for (const TPart& part : Parts) {
        TDMSQLite local;
        local.Connect(CloudSyncDatabaseFile(home + QLatin1Char('/'), part.Database), true);
        TCloudSyncEngine(CloudSyncTable(QLatin1String(part.Table)), context).LoadUploadData(local, upload, false);
    }
    return path;
}

// The bytes deflated at level -1 in 32 KiB pieces, sent over loopback TCP
// and inflated on the other side; answers seconds.
double ZlibLoopback(const QByteArray& bytes)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const auto start = std::chrono::steady_clock::now();
    std::thread sender([&] {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        QByteArray out(int(compressBound(32768)) + 8, '\0');
        for (qsizetype at = 0; at < bytes.size(); at += 32768) {
            const qsizetype n = std::min<qsizetype>(32768, bytes.size() - at);
            uLongf size = compressBound(uLong(n));
            compress2(reinterpret_cast<Bytef*>(out.data() + 8), &size,
                      reinterpret_cast<const Bytef*>(bytes.constData() + at), uLong(n), Z_DEFAULT_COMPRESSION);
            const quint32 header[2] = {quint32(n), quint32(size)};
            std::memcpy(out.data(), header, 8);
            for (qsizetype sent = 0; sent < qsizetype(size) + 8;)
                sent += ::send(s, out.constData() + sent, size_t(qsizetype(size) + 8 - sent), MSG_NOSIGNAL);
        }
        ::close(s);
    });
    const int r = ::accept(listener, nullptr, nullptr);
    const auto readAll = [r](char* to, size_t n) {
        for (size_t got = 0; got < n;) {
            const ssize_t k = ::recv(r, to + got, n - got, 0);
            if (k <= 0)
                return false;
            got += size_t(k);
        }
        return true;
    };
    QByteArray piece, plain(32768, '\0');
    quint32 header[2];
    while (readAll(reinterpret_cast<char*>(header), 8)) {
        piece.resize(header[1]);
        readAll(piece.data(), header[1]);
        uLongf size = uLongf(plain.size());
        uncompress(reinterpret_cast<Bytef*>(plain.data()), &size, reinterpret_cast<const Bytef*>(piece.constData()),
                   uLong(piece.size()));
        benchmark::DoNotOptimize(plain.data());
    }
    sender.join();
    ::close(r);
    ::close(listener);
    return BenchSupport::Since(start);
}

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "daymark_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    // The stores' purge steps belong to a whole run.
    BenchSupport::RegisterStores();
}

// The sides of a synchronisation, seconds, added up over runs.
struct TSides {
    double Upload = 0, ServerMerge = 0, FlagReset = 0, Build = 0, Download = 0, Check = 0, ClientMerge = 0;
};

// Watches a run's log lines, progress and named points and adds the time
// of each side to sides.
void WatchSides(TCloudSyncRun& run, TSides& sides)
{
    struct TMarks {
        std::chrono::steady_clock::time_point UploadStart, UploadEnd, ServerDone, BuildStart, DownloadStart, LastByte,
            MergeStart;
        int Overall = -1;
    };
    auto marks = std::make_shared<TMarks>();
    const auto now = [] { return std::chrono::steady_clock::now(); };
    const auto seconds = [](std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    QObject::connect(&run, &TCloudSyncRun::LogLine, [marks, now](const QString& line) {
        if (line == LoadResString(LanguageCtr_Form::sdxFormGenerateUploadData))
            marks->UploadStart = now();
        else if (line == LoadResString(LanguageCtr_Form::sdxFormGetSync))
            marks->BuildStart = now();
        else if (line == LoadResString(LanguageCtr_Form::sdxFormSaveSync))
            marks->MergeStart = now();
    });
    QObject::connect(&run, &TCloudSyncRun::BytesChanged, [marks, now](qint64 done, qint64 total) {
        if (done == total)
            marks->LastByte = now();
    });
    QObject::connect(&run, &TCloudSyncRun::ProgressChanged, [marks, now, seconds, &sides](int overall, int) {
        if (overall == marks->Overall)
            return;
        marks->Overall = overall;
        const auto t = now();
        switch (overall) {
        case 30:
            sides.Build += seconds(marks->BuildStart, t);
            marks->DownloadStart = t;
            break;
        case 40:
            sides.Download += seconds(marks->DownloadStart, t);
            if (marks->LastByte > marks->DownloadStart)
                sides.Check += seconds(marks->LastByte, t);
            break;
        case 90:
            sides.Upload += seconds(marks->UploadStart, t);
            marks->UploadEnd = t;
            break;
        case 100:
            sides.FlagReset += seconds(marks->ServerDone, t);
            break;
        default: break;
        }
    });
    run.SetObserver([marks, now, seconds, &sides](const char* point, qint64) {
        if (std::strcmp(point, "server-done") == 0) {
            marks->ServerDone = now();
            sides.ServerMerge += seconds(marks->UploadEnd, marks->ServerDone);
        } else if (std::strcmp(point, "merge-committed") == 0) {
            sides.ClientMerge += seconds(marks->MergeStart, now());
        }
    });
}

// daymark-server on loopback with the account "bench" registered.
class TBenchServer {
public:
    explicit TBenchServer(const QString& data)
    {
        // DAYMARK_BENCH_SERVER_BIN names another build of the server, to
        // compare two in the same machine state.
        const QString serverBin = qEnvironmentVariableIsSet("DAYMARK_BENCH_SERVER_BIN")
                                      ? qEnvironmentVariable("DAYMARK_BENCH_SERVER_BIN")
                                      : QStringLiteral(DAYMARK_SERVER_BIN);
        BenchSupport::EndWithThisProcess(FProcess);
        FProcess.start(serverBin,
                       QStringList{"--data", data, "--listen", "127.0.0.1:0", "--hash-iterations", "1000"}
                           // e.g. "--progress-hold 0" to compare with a server answering polls at once
                           + qEnvironmentVariable("DAYMARK_BENCH_SERVER_ARGS").split(QLatin1Char(' '), Qt::SkipEmptyParts));
        QByteArray out;
        for (int i = 0; i < 100 && FPort == 0; ++i) {
            FProcess.waitForReadyRead(100);
            out += FProcess.readAllStandardOutput();
            const qsizetype at = out.indexOf("LISTENING ");
            if (at >= 0 && out.indexOf('\n', at) > at)
                FPort = out.mid(at + 10, out.indexOf('\n', at) - at - 10).trimmed().toInt();
        }
        if (FPort == 0)
            return;
        TClientUserRegisterSocket s;
        s.Connect(QStringLiteral("127.0.0.1"), FPort);
        s.DoCmdRegister(QStringLiteral("bench"), Digest());
    }
    ~TBenchServer()
    {
        FProcess.terminate();
        FProcess.waitForFinished(5000);
    }
    int Port() const { return FPort; }
    static QString Digest() { return TClientBaseSocket::MD5String(QStringLiteral("bench")); }

    // One whole run of the folder; DAYMARK_BENCH_TRACE prints its log
    // lines and progress with the time since syncStart. sides, when given,
    // receives the time of each side of the run.
    TCloudSyncResult Run(const QString& home, std::chrono::steady_clock::time_point syncStart,
                         TSides* sides = nullptr) const
    {
        TCloudSyncRunSettings s;
        s.AppDir = home + QLatin1Char('/');
        s.UserName = QStringLiteral("bench");
        s.Password = Digest();
        s.Server.Port = FPort;
        TCloudSyncRun run(s);
        if (sides)
            WatchSides(run, *sides);
        if (qEnvironmentVariableIsSet("DAYMARK_BENCH_TRACE")) {
            QObject::connect(&run, &TCloudSyncRun::LogLine, [syncStart](const QString& line) {
                std::fprintf(stderr, "%8.3f %s\n", BenchSupport::Since(syncStart), line.toUtf8().constData());
            });
            QObject::connect(&run, &TCloudSyncRun::ProgressChanged,
                             [syncStart, last = -1, lastStep = 0](int overall, int step) mutable {
                                 if (overall != last || step < lastStep)
                                     std::fprintf(stderr, "%8.3f   progress %d %d\n", BenchSupport::Since(syncStart),
                                                  overall, step);
                                 last = overall;
                                 lastStep = step;
                             });
        }
        return run.Run();
    }

private:
    QProcess FProcess;
    int FPort = 0;
};

void BM_SyncRun(benchmark::State& state)
{
    EnsureApplication();
    std::vector<double> ratios, rates;
    std::vector<TSides> sides;
    double pollWait = 0;
    for (auto _ : state) {
        QTemporaryDir root;
        TBenchServer server(root.filePath("server"));
        if (server.Port() == 0) {
            state.SkipWithError("the server did not start");
            return;
        }
        state.PauseTiming();
        const QString a = root.filePath("A"), b = root.filePath("B");
        MakeFolder(a);
        MakeFolder(b);
        FillChangedRows(a);
        const QByteArray upload = [&] {
            QFile f(MakeUploadFile(a, root.filePath("upload.db")));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        // The filled files reach the disk before the clock runs: the run's
        // commits do not wait for the write-back of the fill.
        ::sync();
        state.ResumeTiming();

        const auto syncStart = std::chrono::steady_clock::now();
        if (qEnvironmentVariableIsSet("DAYMARK_BENCH_TRACE"))
            std::fprintf(stderr, "start at %.3f s of the monotonic clock\n",
                         std::chrono::duration<double>(syncStart.time_since_epoch()).count());
        TSides cycle;
        const TCloudSyncResult ra = server.Run(a, syncStart, &cycle);
        const TCloudSyncResult rb = server.Run(b, syncStart, &cycle);
        const double sync = BenchSupport::Since(syncStart);
        sides.push_back(cycle);
        if (!ra.Completed || !rb.Completed || rb.MergedRows < RowCount) {
            state.SkipWithError(("the synchronisation failed: " + ra.Error + rb.Error).toUtf8().constData());
            return;
        }
        const double zlib = ZlibLoopback(upload) + ZlibLoopback(upload);
        ratios.push_back(sync / zlib);
        rates.push_back(2.0 * RowCount / sync);
        pollWait += double(ra.PollWaitMs + rb.PollWaitMs);
    }
    state.counters["vs_zlib_loopback"] = BenchSupport::Median(ratios);
    state.counters["rows_per_s"] = BenchSupport::Median(rates);
    state.counters["poll_wait_ms"] = pollWait / double(ratios.size());
    const auto side = [&sides](double TSides::*member) {
        std::vector<double> values;
        for (const TSides& cycle : sides)
            values.push_back(cycle.*member * 1000);
        return BenchSupport::Median(values);
    };
    state.counters["upload_ms"] = side(&TSides::Upload);
    state.counters["server_merge_ms"] = side(&TSides::ServerMerge);
    state.counters["flag_reset_ms"] = side(&TSides::FlagReset);
    state.counters["build_ms"] = side(&TSides::Build);
    state.counters["download_ms"] = side(&TSides::Download);
    state.counters["check_ms"] = side(&TSides::Check);
    state.counters["client_merge_ms"] = side(&TSides::ClientMerge);
}

void BM_SyncRunFewChanges(benchmark::State& state)
{
    EnsureApplication();
    std::vector<double> aTimes, bTimes;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir root;
        TBenchServer server(root.filePath("server"));
        if (server.Port() == 0) {
            state.SkipWithError("the server did not start");
            return;
        }
        const QString a = root.filePath("A"), b = root.filePath("B");
        MakeFolder(a);
        MakeFolder(b);
        FillRows(a, false);
        FillRows(b, false);
        // Each has synchronised before (its purge mark is written).
        if (!server.Run(a, std::chrono::steady_clock::now()).Completed ||
            !server.Run(b, std::chrono::steady_clock::now()).Completed) {
            state.SkipWithError("the first synchronisation failed");
            return;
        }
        ChangeFewRows(a);
        // DAYMARK_BENCH_NO_PURGE_MARK: the runs purge looking at every row,
        // as without the purge mark.
        if (qEnvironmentVariableIsSet("DAYMARK_BENCH_NO_PURGE_MARK"))
            for (const QString& home : {a, b})
                QFile::remove(CloudPurgeMark(home + QLatin1Char('/')));
        ::sync();
        state.ResumeTiming();

        const auto syncStart = std::chrono::steady_clock::now();
        const TCloudSyncResult ra = server.Run(a, syncStart);
        const double aTime = BenchSupport::Since(syncStart);
        const TCloudSyncResult rb = server.Run(b, syncStart);
        const double bTime = BenchSupport::Since(syncStart) - aTime;
        if (!ra.Completed || !rb.Completed || rb.MergedRows != FewChanges) {
            state.SkipWithError(("the synchronisation failed: " + ra.Error + rb.Error).toUtf8().constData());
            return;
        }
        aTimes.push_back(aTime * 1000);
        bTimes.push_back(bTime * 1000);
    }
    state.counters["a_ms"] = BenchSupport::Median(aTimes);
    state.counters["b_ms"] = BenchSupport::Median(bTimes);
}

// 10,000 tasks, each with a subject and a remark, marked as changed.
constexpr int RecordRows = 10000;
void FillTasks(const QString& home)
{
    Platform::TSqlDatabase db;
    db.Open(CloudSyncDatabaseFile(home + QLatin1Char('/'), TCloudSyncDatabase::CloudTask), Key);
    Platform::TSqlTransaction tx(db);
    Platform::TSqlStatement st(db, QStringLiteral("INSERT INTO Task (TaskID, Subject, Remark, GTDType, DeleteFlag, CreateDT, "
                                                  "UpdateDT, ClientModify) VALUES (?, ?, ?, 6, 0, 1700000000, 1700000000, 1)"));
    for (int i = 0; i < RecordRows; ++i) {
        st.BindText(1, QStringLiteral("T-%1").arg(i, 8, 10, QLatin1Char('0')));
        st.BindText(2, QStringLiteral("任务 %1").arg(i));
        st.BindText(3, QString(200, QChar(0x4E2D)));
        st.Execute();
        st.Reset();
    }
    tx.Commit();
}

// Takes the record out of a folder's databases: the folder as it was
// before the record.
void DropRecord(const QString& home)
{
    for (const TCloudSyncDatabase d : {TCloudSyncDatabase::CloudTask, TCloudSyncDatabase::CloudKnowledge,
                                       TCloudSyncDatabase::CloudAttachment, TCloudSyncDatabase::Config}) {
        Platform::TSqlDatabase db;
        db.Open(CloudSyncDatabaseFile(home + QLatin1Char('/'), d), Key);
        QStringList triggers;
        Platform::TSqlStatement st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"));
        while (st.Step())
            if (FieldChanges::IsRecordTrigger(st.ColumnText(0)))
                triggers << st.ColumnText(0);
        st.Reset();
        for (const QString& t : triggers)
            db.ExecScript(QStringLiteral("DROP TRIGGER \"%1\";").arg(t));
        db.ExecScript(QStringLiteral("DROP TABLE IF EXISTS CloudSyncField; DROP TABLE IF EXISTS CloudSyncWriter;"));
    }
}

// Every task's column changed as a user's edit stores it; answers seconds.
double EditAll(const QString& home, const char* column, const QString& value)
{
    Platform::TSqlDatabase db;
    db.Open(CloudSyncDatabaseFile(home + QLatin1Char('/'), TCloudSyncDatabase::CloudTask), Key);
    const auto start = std::chrono::steady_clock::now();
    Platform::TSqlTransaction tx(db);
    db.ExecScript(QStringLiteral("UPDATE Task SET %1 = '%2' || TaskID, UpdateDT = 1700000200, ClientModify = 1;")
                      .arg(QLatin1String(column), value));
    tx.Commit();
    return BenchSupport::Since(start);
}

void BM_SyncRunFieldRecord(benchmark::State& state)
{
    EnsureApplication();
    struct TSide {
        std::vector<double> Edit, A, B, Growth;
    } recorded, plain;
    for (auto _ : state) {
        state.PauseTiming();
        // Both sides in each round, in turns first.
        const bool recordFirst = recorded.A.size() % 2 == 0;
        for (const bool withRecord : {recordFirst, !recordFirst}) {
            TSide& side = withRecord ? recorded : plain;
            QTemporaryDir root;
            TBenchServer server(root.filePath("server"));
            if (server.Port() == 0) {
                state.SkipWithError("the server did not start");
                return;
            }
            const QString a = root.filePath("A"), b = root.filePath("B");
            MakeFolder(a);
            MakeFolder(b);
            if (!withRecord) {
                DropRecord(a);
                DropRecord(b);
            }
            FillTasks(a);
            if (!server.Run(a, std::chrono::steady_clock::now()).Completed ||
                !server.Run(b, std::chrono::steady_clock::now()).Completed) {
                state.SkipWithError("the first synchronisation failed");
                return;
            }
            const QString taskFile = CloudSyncDatabaseFile(a + QLatin1Char('/'), TCloudSyncDatabase::CloudTask);
            const qint64 before = QFileInfo(taskFile).size();
            ::sync();
            side.Edit.push_back(EditAll(a, "Subject", QStringLiteral("A 改的 ")) * 1000);
            side.Growth.push_back(double(QFileInfo(taskFile).size() - before) / 1024);
            auto start = std::chrono::steady_clock::now();
            const TCloudSyncResult ra = server.Run(a, start);
            side.A.push_back(BenchSupport::Since(start) * 1000);
            EditAll(b, "Remark", QStringLiteral("B 改的 "));
            ::sync();
            start = std::chrono::steady_clock::now();
            const TCloudSyncResult rb = server.Run(b, start);
            side.B.push_back(BenchSupport::Since(start) * 1000);
            if (!ra.Completed || !rb.Completed) {
                state.SkipWithError(("the synchronisation failed: " + ra.Error + rb.Error).toUtf8().constData());
                return;
            }
        }
        state.ResumeTiming();
    }
    const auto put = [&state](const char* prefix, TSide& side) {
        const std::string p(prefix);
        state.counters[p + "edit_ms"] = BenchSupport::Median(side.Edit);
        state.counters[p + "a_ms"] = BenchSupport::Median(side.A);
        state.counters[p + "b_ms"] = BenchSupport::Median(side.B);
        state.counters[p + "growth_kb"] = BenchSupport::Median(side.Growth);
    };
    put("", recorded);
    put("plain_", plain);
    state.counters["upload_vs_plain"] = BenchSupport::Median(recorded.A) / BenchSupport::Median(plain.A);
    state.counters["download_vs_plain"] = BenchSupport::Median(recorded.B) / BenchSupport::Median(plain.B);
}

} // namespace

BENCHMARK(BM_SyncRun)->Name("SyncRun")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SyncRunFewChanges)->Name("SyncRunFewChanges")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SyncRunFieldRecord)->Name("SyncRunFieldRecord")->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
