// sync_driver: one silent synchronisation of a program folder with the
// program's own synchronisation code, for the tests (the program has no
// window-less run).
//
//   sync_driver --home DIR [--full] [--prepare] [--kill-at POINT:N] [--stop-at POINT:N]
//
// --prepare installs the folder and upgrades its databases, then ends.
// --kill-at ends the process with SIGKILL when the run reaches POINT for
// the N-th time ("merge-row", "repair-row", "upload-piece", "server-done",
// "reset-row", "purge"); --stop-at asks the run to stop there instead.
// Standard output: one line per progress step ("progress O S") and per log
// line ("log TEXT"); at the end "conflicts N", "merged N" and
// "clears-data-change 0|1".
// Exit: 0 after a complete run, 3 after a failed or stopped one (the
// reason on standard error), 4 when an instance runs on the folder, 2 on a
// bad command line or a folder that cannot be used.
#include "contacts/store/ContactStoreRegistration.h"
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/ProgramFolder.h"
#include "core/SettingsScope.h"
#include "knowledge/store/KnowledgeStoreRegistration.h"
#include "platform/SingleInstance.h"
#include "sync/CloudSync.Run.h"
#include "tasks/store/TaskStoreRegistration.h"

#include "DriverHome.h"

#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

void Out(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

constexpr auto Err = &TestSupport::DriverError;

bool ParsePoint(const QString& text, QString& point, qint64& n)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    bool ok = false;
    if (parts.size() == 2) {
        point = parts[0];
        n = parts[1].toLongLong(&ok);
    }
    return ok && n > 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString home, killPoint, stopPoint;
    qint64 killAt = 0, stopAt = 0;
    bool full = false, prepare = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QStringLiteral("--home") && hasValue)
            home = args[++i];
        else if (a == QStringLiteral("--full"))
            full = true;
        else if (a == QStringLiteral("--prepare"))
            prepare = true;
        else if (a == QStringLiteral("--kill-at") && hasValue && ParsePoint(args[++i], killPoint, killAt))
            continue;
        else if (a == QStringLiteral("--stop-at") && hasValue && ParsePoint(args[++i], stopPoint, stopAt))
            continue;
        else {
            Err(QStringLiteral("usage: sync_driver --home DIR [--full] [--prepare] [--kill-at POINT:N] [--stop-at POINT:N]"));
            return 2;
        }
    }
    if (!TestSupport::InstallDriverHome(home))
        return 2;
    TSingleInstance instance(home);
    switch (instance.Start(QByteArrayLiteral("show"), 1000)) {
    case TSingleInstance::siFirst: break;
    case TSingleInstance::siAlreadyRunning: Err(QStringLiteral("An instance runs on %1").arg(home)); return 4;
    case TSingleInstance::siFailed: Err(instance.ErrorString()); return 2;
    }

    RegisterTaskStore();
    RegisterContactStore();
    RegisterKnowledgeStore();
    TSettingsScope settings(home, QSize(1920, 1080));
    TCloudSyncRunSettings s;
    {
        // The schema upgrades, the completion of interrupted writes and a
        // moved folder's new device tags run as at a start of the program.
        TDataMgrCenter center;
        center.Connect();
        center.RenewMovedFolderDeviceTags();
        center.Disconnect();
    }
    if (prepare)
        return 0;
    s.AppDir = home;
    s.UserName = GeneralOptions().CloudUserName();
    s.Password = GeneralOptions().CloudUserPassword();
    s.English = GeneralOptions().Language() != lgGB2312;
    s.FullSync = full;
    s.Server = CloudServerAddress(GeneralOptions().CloudServer());
    TCloudSyncRun run(s);
    QObject::connect(&run, &TCloudSyncRun::ProgressChanged, [](int overall, int step) {
        Out(QStringLiteral("progress %1 %2").arg(overall).arg(step));
    });
    QObject::connect(&run, &TCloudSyncRun::LogLine, [](const QString& line) { Out(QStringLiteral("log ") + line); });
    run.SetObserver([&](const char* point, qint64 n) {
        const QString name = QLatin1String(point);
        if (name == killPoint && n >= killAt)
            ::kill(::getpid(), SIGKILL);
        if (name == stopPoint && n >= stopAt)
            run.Stop();
    });
    const TCloudSyncResult result = run.Run();
    Out(QStringLiteral("conflicts %1").arg(result.Conflicts));
    Out(QStringLiteral("merged %1").arg(result.MergedRows));
    Out(QStringLiteral("clears-data-change %1").arg(result.ClearsClientDataChange() ? 1 : 0));
    if (result.Completed)
        return 0;
    Err(result.Stopped ? QStringLiteral("Synchronization stopped") : result.Error);
    return 3;
}
