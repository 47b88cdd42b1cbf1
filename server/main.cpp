// daymark-server: wires the command line, the store, the core and the TCP
// host together; the upload-reading child and the administration commands
// are modes of the same program.
#include "server/DataFolderLock.h"
#include "server/ServerAdmin.h"
#include "server/ServerHost.h"
#include "server/ServerOptions.h"
#include "server/SqliteServerStore.h"

#include "core/DataMgr.DMSQLite.h"
#include "platform/SqlCipher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSocketNotifier>
#include <QStorageInfo>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int SignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(SignalPipe[1], &byte, 1);
}

class TThreadPoolRunner : public IJobRunner {
public:
    // AName names the pool's threads (at most 15 characters show).
    explicit TThreadPoolRunner(const char* AName, int AThreads = QThread::idealThreadCount())
    {
        FPool.setObjectName(QLatin1String(AName));
        FPool.setMaxThreadCount(std::max(1, AThreads));
    }
    // A job's thread keeps no state of the encryption after it: the pool
    // ends its threads when it is destroyed, but their system threads free
    // such state only on their way out, which can race the exit.
    void Start(std::function<void()> AJob) override
    {
        FPool.start([job = std::move(AJob)] {
            job();
            Platform::ReleaseThreadCrypto();
        });
    }
    bool WaitForDone(int AMs) { return FPool.waitForDone(AMs); }
    // Drops the jobs that have not started.
    void Clear() { FPool.clear(); }
private:
    QThreadPool FPool;
};

void LogLine(const QString& ALine)
{
    static QMutex lock;
    QMutexLocker guard(&lock);
    std::fprintf(stderr, "%s\n", ALine.toUtf8().constData());
    std::fflush(stderr);
}

bool ReadKey(const QString& file, const char* what, QByteArray& key)
{
    if (file.isEmpty()) {
        key = TDMSQLite::DefaultDatabaseKey();
        return true;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        LogLine(QStringLiteral("Cannot read the %1 key file %2").arg(QLatin1String(what), file));
        return false;
    }
    key = f.read(4096).trimmed();
    if (key.isEmpty()) {
        LogLine(QStringLiteral("The %1 key file %2 is empty").arg(QLatin1String(what), file));
        return false;
    }
    return true;
}

bool IsLoopback(const QHostAddress& address)
{
    return address.isLoopback();
}

#if defined(DAYMARK_SERVER_TEST_HOOKS)
// The options of the tests alone, which only their build of the server
// (daymark-server-test) reads: they are taken out of the arguments before
// the rest is parsed, and daymark-server, which knows none of them,
// refuses them as unknown.
struct TTestOptions {
    // Ends the server after this many seconds.
    qint64 MaxSeconds = 0;
    // The data folder is taken to be alone on a disk of this many bytes
    // (TSqliteServerStore::SetTestDiskSize; every upload piece then walks
    // the folder); 0: the real disk.
    qint64 DiskSize = 0;
};

const char* const TestUsage =
    "Options of the tests' build of the server (daymark-server-test) alone:\n"
    "  --max-seconds N           end after N seconds\n"
    "  --test-disk-size BYTES    take the data folder to be alone on a disk of this size\n";

bool TakeTestOptions(QStringList& AArguments, TTestOptions& AOptions, QString& AError)
{
    const struct {
        const char* Name;
        qint64 High;
        qint64 TTestOptions::*Value;
    } options[] = {
        {"--max-seconds", qint64(1) << 31, &TTestOptions::MaxSeconds},
        {"--test-disk-size", qint64(1) << 50, &TTestOptions::DiskSize},
    };
    for (qsizetype i = 0; i < AArguments.size();) {
        const auto option = std::find_if(std::begin(options), std::end(options),
                                         [&](const auto& o) { return AArguments[i] == QLatin1String(o.Name); });
        if (option == std::end(options)) {
            ++i;
            continue;
        }
        bool ok = false;
        const qint64 value = i + 1 < AArguments.size() ? AArguments[i + 1].toLongLong(&ok) : 0;
        if (!ok || value < 1 || value > option->High) {
            AError = QStringLiteral("%1 wants a number from 1 to %2").arg(QLatin1String(option->Name)).arg(option->High);
            return false;
        }
        AOptions.*(option->Value) = value;
        AArguments.remove(i, 2);
    }
    return true;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    // Everything the server writes is for its own user only.
    ::umask(077);
    QCoreApplication app(argc, argv);
    TServerCommandLine line;
    QString error;
    QStringList arguments = app.arguments().mid(1);
    QString usage = ServerUsage();
    qint64 maxSeconds = 0, testDiskSize = 0;
#if defined(DAYMARK_SERVER_TEST_HOOKS)
    usage += QLatin1String(TestUsage);
    TTestOptions test;
    if (!TakeTestOptions(arguments, test, error)) {
        std::fprintf(stderr, "%s\n%s", error.toUtf8().constData(), usage.toUtf8().constData());
        return 2;
    }
    maxSeconds = test.MaxSeconds;
    testDiskSize = test.DiskSize;
#endif
    if (!ParseServerCommandLine(arguments, line, error)) {
        std::fprintf(stderr, "%s\n%s", error.toUtf8().constData(), usage.toUtf8().constData());
        return 2;
    }
#if defined(DAYMARK_SANITIZED)
    line.ChildLimits.AddressSpace = 0; // the sanitizer's shadow memory needs more than any sane limit
#endif
    const QString templateFile = line.TemplateFile.isEmpty() ? QStringLiteral(DAYMARK_SERVER_TEMPLATE) : line.TemplateFile;
    if (!line.ReadUpload.isEmpty())
        return RunReadUploadMode(line.ReadUpload, templateFile, line.ChildLimits);

    QByteArray dbKey, transferKey;
    if (!ReadKey(line.DbKeyFile, "database", dbKey) || !ReadKey(line.TransferKeyFile, "transfer", transferKey))
        return 2;
    // A server holds its data folder for its life: no second server, and no
    // administration command that changes the accounts' files, runs on it
    // meanwhile (they take the same lock, see ServerAdmin).
    TDataFolderLock folderLock;
    if (line.Action.isEmpty()) {
        QString holding;
        if (!folderLock.Take(line.DataDir, QStringLiteral("daymark-server"), holding, error)) {
            LogLine(error.isEmpty() ? QStringLiteral("The data folder %1 is in use by %2: a server starts on it only "
                                                     "once that has ended")
                                          .arg(line.DataDir, holding)
                                    : error);
            return 1;
        }
    }
    try {
        TSqliteServerStore store(line.DataDir, dbKey);
        if (!line.Action.isEmpty())
            return RunServerAdmin(store, line, LogLine);
        // What a server killed while it made an account's file left of it.
        if (const int left = store.RemoveUnfinishedAccountFiles())
            LogLine(QStringLiteral("Removed %1 unfinished account files an earlier run left").arg(left));

        for (const QString& notice : ServerStartNotices(line))
            LogLine(notice);
        if (line.DbKeyFile.isEmpty())
            LogLine(QStringLiteral("The server's files are encrypted with the program's published default key; "
                                   "give --db-key-file to use a key of your own"));
        const TTransferSchema schema = TTransferSchema::Load(templateFile, transferKey);
        const QString workDir = store.DataDir() + QStringLiteral("/builds");
        QDir(workDir).removeRecursively();
        TChildUploadReader reader(QCoreApplication::applicationFilePath(), schema, transferKey, line.ChildLimits);
        store.SetTestDiskSize(testDiskSize);
        if (!line.ReserveGiven) {
            const QStorageInfo disk(store.DataDir());
            const qint64 total = testDiskSize > 0 ? testDiskSize : disk.bytesTotal();
            line.Options.ReserveSpace = std::min<qint64>(qint64(1) << 30, std::max<qint64>(0, total / 20));
        }
        LogLine(QStringLiteral("Upload pieces stop where the disk's free space would fall below %1 MiB (%2 MiB free now)")
                    .arg(line.Options.ReserveSpace >> 20)
                    .arg(store.FreeBytes() >> 20));
        // Merges and builds on pools of their own: one account's merges
        // never hold another's download up.
        TThreadPoolRunner runner("ServerJobs");
        TThreadPoolRunner buildRunner("ServerBuilds");
        // Password hashes on a few threads of their own: a burst of logins
        // neither blocks the network thread nor waits behind merges.
        TThreadPoolRunner hashRunner("ServerHashes", line.Options.HashThreads);
        TSystemServerClock clock;
        TServerCore core(store, schema, transferKey, reader, runner, clock, line.Options, workDir, &hashRunner,
                         &buildRunner);
        core.SetLogSink(LogLine);
#if defined(DAYMARK_SERVER_TEST_HOOKS)
        // A seam of the tests, compiled only into their build of the server
        // (daymark-server-test), never into daymark-server: while the file
        // it names exists, a merge that has read its rows waits before it
        // commits, the account's write lock held, so that a test holds a
        // merge as long as it needs without uploading for minutes.
        const QString mergeHold = qEnvironmentVariable("DAYMARK_SERVER_TEST_HOLD_MERGE");
        if (!mergeHold.isEmpty()) {
            LogLine(QStringLiteral("DAYMARK_SERVER_TEST_HOLD_MERGE: merges wait before their commit while %1 exists")
                        .arg(mergeHold));
            core.SetMergeHold([mergeHold](const QString& AAccountID) {
                if (!QFileInfo::exists(mergeHold))
                    return;
                LogLine(QStringLiteral("account=%1 merge held while %2 exists").arg(AAccountID, mergeHold));
                while (QFileInfo::exists(mergeHold))
                    QThread::msleep(20);
            });
        }
#endif
        core.Tick();

        const QHostAddress address(line.ListenHost == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : line.ListenHost);
        if (address.isNull()) {
            LogLine(QStringLiteral("--listen wants a numeric address, not %1").arg(line.ListenHost));
            return 2;
        }
        if (!IsLoopback(address))
            LogLine(QStringLiteral("Listening on %1, which is not loopback: logins (the password digest is the "
                                   "credential) and data travel readable, and the transfer key is the program's "
                                   "published default. Put the server behind TLS before it leaves one machine.")
                        .arg(address.toString()));
        TServerHost host(core);
        if (!host.Listen(address, static_cast<quint16>(line.ListenPort), error)) {
            LogLine(QStringLiteral("Cannot listen on %1:%2: %3").arg(address.toString()).arg(line.ListenPort).arg(error));
            return 1;
        }
        // A stop asked for the moment the server says it listens (a script,
        // a test) ends it as any other: the signals are taken first.
        if (::pipe(SignalPipe) != 0)
            return 1;
        std::signal(SIGTERM, OnSignal);
        std::signal(SIGINT, OnSignal);
        std::signal(SIGPIPE, SIG_IGN);
        QSocketNotifier notifier(SignalPipe[0], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
            LogLine(QStringLiteral("Stopping"));
            app.quit();
        });
        std::printf("LISTENING %u\n", static_cast<unsigned>(host.Port()));
        std::fflush(stdout);
        if (maxSeconds > 0)
            QTimer::singleShot(std::chrono::seconds(maxSeconds), &app, [&] {
                LogLine(QStringLiteral("--max-seconds reached; stopping"));
                app.quit();
            });
        app.exec();
        host.Stop();
        // The connections are closed: the hashes still queued for them are
        // of no use. One that runs takes a moment; the core must outlive it.
        hashRunner.Clear();
        hashRunner.WaitForDone(-1);
        // A build not begun is of no use once its connection is gone.
        buildRunner.Clear();
        const bool built = buildRunner.WaitForDone(30000);
        if (!runner.WaitForDone(30000) || !built)
            LogLine(QStringLiteral("Jobs still running after 30 s; leaving them to the transactions' rollback"));
        else
            QDir(workDir).removeRecursively();
        if (!runner.WaitForDone(0) || !buildRunner.WaitForDone(0))
            ::_exit(0);
        return 0;
    } catch (const std::exception& e) {
        LogLine(QString::fromUtf8(e.what()));
        return 1;
    }
}
