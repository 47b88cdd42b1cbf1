#pragma once
// Helpers of the benchmark programs: a fixed network adapter (the data
// centre's device tag reads one), the folder of the shipped files, a
// program folder made from them, the stores registered, and the clock and
// median of the rounds.
#include "contacts/store/ContactStoreRegistration.h"
#include "core/ProgramFolder.h"
#include "core/AppPaths.h"
#include "knowledge/store/KnowledgeStoreRegistration.h"
#include "tasks/store/TaskStoreRegistration.h"
#include "platform/NetworkAdapter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace BenchSupport {

class TAdapters : public Platform::INetworkAdapters {
public:
    QByteArray HardwareAddress(int adapterNumber) const override
    {
        return adapterNumber == 0 ? QByteArray::fromHex("0a1b2c3d4e5f") : QByteArray();
    }
};

// DAYMARK_SHIPPED_DIR of the environment, else the build's folder.
inline QString ShippedDir()
{
    QString dir = qEnvironmentVariable("DAYMARK_SHIPPED_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(DAYMARK_SHIPPED_DIR);
    return dir;
}

// Copies the shipped files into home and makes it the program folder.
inline void MakeProgramFolder(const QString& home)
{
    for (const QString& file : RequiredFiles()) {
        const QString target = QDir(home).filePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(ShippedDir() + QLatin1Char('/') + file, target))
            throw std::runtime_error("cannot copy the shipped file " + file.toStdString());
    }
    SetAppDir(home);
}

// The task, contact and knowledge stores registered (once per process):
// their data managers, reload hooks and purge steps.
inline void RegisterStores()
{
    static const bool registered = [] {
        RegisterTaskStore();
        RegisterContactStore();
        RegisterKnowledgeStore();
        return true;
    }();
    (void)registered;
}

inline double Since(const std::chrono::steady_clock::time_point& from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Widgets need an application; the benchmarks run without a screen.
inline void EnsureWidgetApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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

} // namespace BenchSupport
