/*
 * Gives a benchmark process its surroundings: a fixed network adapter, a program folder filled
 * from the shipped files, an open data centre and a screenless application. Opening an account
 * copies the files and points the program at them before the centre is constructed, made current
 * and connected. The adapter, program folder and current centre are set process-wide, so opening a
 * second account replaces the first one's.
 */
#include "common/BenchSupport.h"

#include "core/AppPaths.h"
#include "core/ProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <stdexcept>

#include <sys/prctl.h>
#include <unistd.h>

namespace BenchSupport {

void UseFixedAdapters()
{
    static TAdapters adapters;
    Platform::SetNetworkAdapters(&adapters);
}

TFixedMachine::TFixedMachine(Platform::IClock* clock) : FClock(clock != nullptr)
{
    Platform::SetNetworkAdapters(&FAdapters);
    if (clock)
        Platform::SetClock(clock);
}

TFixedMachine::~TFixedMachine()
{
    // With no clock given, whatever clock is current stays in place.
    if (FClock)
        Platform::SetClock(nullptr);
    Platform::SetNetworkAdapters(nullptr);
}

QString ShippedDir()
{
    QString dir = qEnvironmentVariable("DAYMARK_SHIPPED_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(DAYMARK_SHIPPED_DIR);
    return dir;
}

void MakeProgramFolder(const QString& home)
{
    for (const QString& file : RequiredFiles()) {
        const QString target = QDir(home).filePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy never overwrites, so a home that already holds one of these files ends in
        // the throw.
        if (!QFile::copy(ShippedDir() + QLatin1Char('/') + file, target))
            throw std::runtime_error("cannot copy the shipped file " + file.toStdString());
    }
    SetAppDir(home);
}

void TBenchAccount::Open(const TDataMgrCenterHooks& hooks)
{
    MakeProgramFolder(Home.path());
    Center = std::make_unique<TDataMgrCenter>(hooks);
    SetDataMgrCenter(Center.get());
    Center->Connect();
}

void EnsureWidgetApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so both must outlive this call.
    static int argc = 1;
    static char name[] = "daymark_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // The offscreen platform warns at every window raised; writing that to
    // the terminal is no part of what a benchmark measures.
    static QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support raise")))
                return;
            if (previous)
                previous(type, context, message);
        });
}

void EndWithThisProcess(QProcess& process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Had the parent died between the fork and the prctl call, no signal would ever come; the
        // changed parent id shows this and the child exits.
        if (::getppid() != parent)
            ::_exit(1);
    });
}

} // namespace BenchSupport
