#pragma once
// Starts the real daymark-server for a test on a free loopback port and
// stops it afterwards: SIGTERM, then SIGKILL after 5 s. The server reads
// its data from a folder the caller names (kept across a restart) and gets
// SIGTERM from the system when the test's process dies (the thread that
// started it must live as long), so a crashed test leaves nothing running.
// While it runs, DAYMARK_CLOUD_SERVER points the program's cloud
// connections at it. Its standard error (a line per reply) goes to a file
// beside the data folder: a pipe that nobody reads while the test waits
// for something else would fill and stop the server in the middle of a
// test.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace TestSupport {

class ScopedEnv;

class CloudServerProcess {
public:
    // AProgram: the daymark-server binary; AExtraArgs go after the defaults.
    // ALauncher, when given, is started instead with its own arguments,
    // then the server and its arguments (a program that sets something up
    // and runs the rest as the server, in the same process).
    CloudServerProcess(const QString& AProgram, const QString& ADataDir, const QStringList& AExtraArgs = {},
                       const QStringList& ALauncher = {});
    ~CloudServerProcess();
    CloudServerProcess(const CloudServerProcess&) = delete;
    CloudServerProcess& operator=(const CloudServerProcess&) = delete;

    // False when the server did not say "LISTENING <port>" within 5 s.
    bool Start();
    // SIGTERM and wait (then SIGKILL); answers the exit code, -1 when killed.
    int Stop();
    // SIGKILL at once.
    void Kill();
    bool Running() const;

    int Port() const { return FPort; }
    QString Host() const { return QStringLiteral("127.0.0.1"); }
    qint64 Pid() const;
    // Everything the server wrote to standard error so far (all its runs).
    QByteArray Log();

private:
    QString FProgram, FDataDir;
    QStringList FExtraArgs, FLauncher;
    std::unique_ptr<QProcess> FProcess;
    std::unique_ptr<ScopedEnv> FEnv;
    int FPort = 0;
};

// The merge hold of the tests' build of the server (daymark-server-test):
// while its file exists, a merge that has read its rows waits before its
// commit, the account's write lock held, so that a test keeps a merge
// running as long as it needs.
class MergeHold {
public:
    explicit MergeHold(const QString& AFile) : FFile(AFile) {}
    // Names the file (DAYMARK_SERVER_TEST_HOLD_MERGE) to the servers started
    // while the answer lives.
    std::unique_ptr<ScopedEnv> Environment() const;
    // Makes the file: merges wait from now on.
    bool Hold() const;
    void Release() const;
    // Waits (up to PatienceMs) until a merge of AServer waits for the hold.
    static bool Held(CloudServerProcess& AServer);

private:
    QString FFile;
};

} // namespace TestSupport
