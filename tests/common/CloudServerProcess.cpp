/*
 * Runs the server as a child process and ties the environment variable to it: Start sets it once
 * the port is known, Stop and Kill drop it before they signal the server. The log file beside the
 * data folder outlives each run, and MergeHold::Held reads it to see whether a merge is waiting.
 */
#include "CloudServerProcess.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <thread>

#include <sys/prctl.h>
#include <unistd.h>

namespace TestSupport {

CloudServerProcess::CloudServerProcess(const QString& AProgram, const QString& ADataDir, const QStringList& AExtraArgs,
                                       const QStringList& ALauncher)
    : FProgram(AProgram), FDataDir(ADataDir), FExtraArgs(AExtraArgs), FLauncher(ALauncher)
{
}

CloudServerProcess::~CloudServerProcess()
{
    Stop();
}

bool CloudServerProcess::Start()
{
    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessChannelMode(QProcess::SeparateChannels);
    FProcess->setStandardErrorFile(FDataDir + QStringLiteral(".log"), QIODevice::Append);
    // The server ends with the test: when this process dies, crashed or
    // killed, the system sends it SIGTERM.
    const pid_t parent = ::getpid();
    // This runs in the child between fork and exec, and the death signal it sets survives the
    // exec.
    FProcess->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would come; the changed parent id
        // shows this and the child exits.
        if (::getppid() != parent)
            ::_exit(1);
    });
    // Port 0 lets the system choose a free port, which the server's output then names.
    QStringList args{QStringLiteral("--data"), FDataDir, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
    args << FExtraArgs;
    if (FLauncher.isEmpty())
        FProcess->start(FProgram, args);
    else
        FProcess->start(FLauncher.front(), FLauncher.mid(1) + QStringList{FProgram} + args);
    if (!FProcess->waitForStarted(PatienceMs))
        return false;
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (timer.elapsed() < PatienceMs) {
        FProcess->waitForReadyRead(100);
        // The line may arrive in pieces, so output is gathered until a newline follows it: for
        // "LISTENING 4711" at is 0 and end is 14, and mid(10, 4) gives 4711.
        out += FProcess->readAllStandardOutput();
        const qsizetype at = out.indexOf("LISTENING ");
        const qsizetype end = out.indexOf('\n', at);
        if (at >= 0 && end > at) {
            FPort = out.mid(at + 10, end - at - 10).trimmed().toInt();
            FEnv = std::make_unique<ScopedEnv>("DAYMARK_CLOUD_SERVER", QStringLiteral("127.0.0.1:%1").arg(FPort).toUtf8());
            return FPort > 0;
        }
        // A server that has exited will print no port, so the wait ends early.
        if (FProcess->state() == QProcess::NotRunning)
            break;
    }
    return false;
}

bool CloudServerProcess::Running() const
{
    return FProcess && FProcess->state() != QProcess::NotRunning;
}

qint64 CloudServerProcess::Pid() const
{
    return FProcess ? FProcess->processId() : 0;
}

QByteArray CloudServerProcess::Log()
{
    QFile file(FDataDir + QStringLiteral(".log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int CloudServerProcess::Stop()
{
    FEnv.reset();
    if (!FProcess)
        return -1;
    int code = -1;
    if (FProcess->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(FProcess->processId()), SIGTERM);
        if (!FProcess->waitForFinished(PatienceMs)) {
            FProcess->kill();
            FProcess->waitForFinished(PatienceMs);
        }
    }
    // A server ended by a signal it did not handle has no exit code, so -1 stays.
    if (FProcess->exitStatus() == QProcess::NormalExit)
        code = FProcess->exitCode();
    Log();
    FProcess.reset();
    return code;
}

void CloudServerProcess::Kill()
{
    FEnv.reset();
    // FProcess is kept, so a later Stop finds it ended and sends no signal.
    if (FProcess && FProcess->state() != QProcess::NotRunning) {
        FProcess->kill();
        FProcess->waitForFinished(PatienceMs);
    }
    Log();
}

std::unique_ptr<ScopedEnv> MergeHold::Environment() const
{
    return std::make_unique<ScopedEnv>("DAYMARK_SERVER_TEST_HOLD_MERGE", FFile.toUtf8());
}

bool MergeHold::Hold() const
{
    QFile file(FFile);
    return file.open(QIODevice::WriteOnly);
}

void MergeHold::Release() const
{
    QFile::remove(FFile);
}

bool MergeHold::Held(CloudServerProcess& AServer)
{
    QElapsedTimer clock;
    clock.start();
    while (!AServer.Log().contains("merge held while") && clock.elapsed() < PatienceMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The last read decides, so a line written as the time runs out still counts.
    return AServer.Log().contains("merge held while");
}

} // namespace TestSupport
