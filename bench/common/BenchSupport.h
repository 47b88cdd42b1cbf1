#pragma once
// Helpers of the benchmark programs: a fixed network adapter (the data
// centre's device tag reads one), the folder of the shipped files, a
// program folder made from them, an account (a program folder and a data
// centre over it), the stores registered, and the widget application.
// Every benchmark that opens databases starts from here, so that a change
// in how the program opens an account is made once for all of them; each
// benchmark file keeps only its data and what it measures.
#include "common/BenchClock.h"

#include "contacts/store/ContactStoreRegistration.h"
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/FolderProjectData.h"
#include "core/ProgramFolder.h"
#include "knowledge/store/KnowledgeStoreRegistration.h"
#include "platform/Clock.h"
#include "platform/NetworkAdapter.h"
#include "tasks/store/TaskStoreRegistration.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <exception>
#include <memory>
#include <stdexcept>

namespace BenchSupport {

class TAdapters : public Platform::INetworkAdapters {
public:
    QByteArray HardwareAddress(int adapterNumber) const override
    {
        return adapterNumber == 0 ? QByteArray::fromHex("0a1b2c3d4e5f") : QByteArray();
    }
};

// Makes a fixed adapter, alive for the rest of the process, the current one.
void UseFixedAdapters();

// The fixed adapter, and a fixed clock where one is given, current for one
// benchmark run and taken back at its end (declare it before the account,
// so that the account goes first).
class TFixedMachine {
public:
    explicit TFixedMachine(Platform::IClock* clock = nullptr);
    ~TFixedMachine();
    TFixedMachine(const TFixedMachine&) = delete;
    TFixedMachine& operator=(const TFixedMachine&) = delete;

private:
    TAdapters FAdapters;
    bool FClock = false;
};

// DAYMARK_SHIPPED_DIR of the environment, else the build's folder.
QString ShippedDir();

// Copies the shipped files into home and makes it the program folder.
void MakeProgramFolder(const QString& home);

// One account of a benchmark: a program folder of its own, with the data
// centre over it. A benchmark's account derives from it and adds its models
// and windows (destroyed before the centre, as they use it).
struct TBenchAccount {
    QTemporaryDir Home;
    std::unique_ptr<TDataMgrCenter> Center;

    // The program folder made in Home, and a data centre with these hooks
    // made, current and connected.
    void Open(const TDataMgrCenterHooks& hooks);
    // The same with the hooks the registered stores filled.
    void Open() { Open(DataMgrCenterHooks()); }
    void Activate() { SetDataMgrCenter(Center.get()); }
};

// What make() returns, or an empty one with the benchmark skipped for the
// error make() threw: an account that cannot be made gives no figure.
template <class F>
auto MadeOrSkipped(benchmark::State& state, F&& make) -> decltype(make())
{
    try {
        return make();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return {};
    }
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

// The contact store alone registered (once per process), for the programs
// that link no other store.
inline void RegisterContactStoreOnce()
{
    static const bool registered = [] {
        RegisterContactStore();
        return true;
    }();
    (void)registered;
}

// The node of the cloud account's root, as the folder tree hands it to
// the task views when the user picks the account.
inline TFolderProjectData CloudRoot()
{
    TFolderProjectData node;
    node.TaskID = CloudRootID;
    node.FolderProjectType = fptCloudAccount;
    node.CloudAccount = true;
    return node;
}

// Widgets need an application; the benchmarks run without a screen.
void EnsureWidgetApplication();

// A child the benchmark starts (a server) gets SIGTERM from the system when
// the benchmark's process dies, so that a crashed run leaves none behind.
void EndWithThisProcess(QProcess& process);

} // namespace BenchSupport
