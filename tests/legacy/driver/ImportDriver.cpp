// legacy_import_driver: one import of old data into the local account of a
// program folder with the program's own import code and the real reader
// process, for the tests that kill it.
//
//   legacy_import_driver --home DIR [--file FILE] [--now SECONDS]
//
// Every run starts as the program does: it finishes what a killed run left
// (the databases' commit marker before they open, the imported attachment
// files after), connects the databases and renews the device tags of a
// moved folder. With --file it then imports the
// old data FILE names (a ".mdb" of the old folder or a backup archive),
// every kind of data, replacing attachment files of the same name. --now
// fixes the clock (stored seconds) so that two runs write the same rows.
// Exit: 0 when done, 3 when the import failed (the reason on standard
// error), 2 on a bad command line or a folder that cannot be used.
#include "contacts/store/ContactStoreRegistration.h"
#include "core/AppPaths.h"
#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/DataMgr.Center.h"
#include "core/ProgramFolder.h"
#include "core/SettingsScope.h"
#include "core/SQLite.Base.h"
#include "knowledge/store/KnowledgeStoreRegistration.h"
#include "legacy/Access.DMAccess.h"
#include "legacy/LegacySource.h"
#include "legacy/LegacyStoreRegistration.h"
#include "platform/Clock.h"
#include "tasks/store/TaskStoreRegistration.h"

#include "DriverHome.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <memory>

namespace {

constexpr auto Err = &TestSupport::DriverError;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString home, file;
    qint64 now = -1;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QStringLiteral("--home") && hasValue)
            home = args[++i];
        else if (a == QStringLiteral("--file") && hasValue)
            file = args[++i];
        else if (a == QStringLiteral("--now") && hasValue)
            now = args[++i].toLongLong();
        else {
            Err(QStringLiteral("usage: legacy_import_driver --home DIR [--file FILE] [--now SECONDS]"));
            return 2;
        }
    }
    if (!TestSupport::InstallDriverHome(home))
        return 2;
    std::unique_ptr<Platform::TFixedClock> clock;
    if (now >= 0) {
        clock = std::make_unique<Platform::TFixedClock>(SecondsToDateTime(now));
        Platform::SetClock(clock.get());
    }
    RegisterTaskStore();
    RegisterContactStore();
    RegisterKnowledgeStore();
    RegisterLegacyStore();
    TSettingsScope settings(home, QSize(1920, 1080));
    for (const char* account : {"Data/Cloud", "Data/Local"})
        if (!TDateMgrBackupRestore::FinishInterruptedRestore(home + QLatin1String(account))) {
            Err(QStringLiteral("Cannot finish the commit in %1").arg(account));
            return 2;
        }
    int code = 0;
    {
        TDataMgrCenter center;
        SetDataMgrCenter(&center);
        center.Connect();
        // What a start writes once it has read the account: a moved
        // folder's new device tags.
        center.RenewMovedFolderDeviceTags();
        if (!file.isEmpty()) {
            TLegacySource::SetReaderProgram(QStringLiteral(DAYMARK_LEGACY_READER));
            try {
                TDMAccess access;
                access.SetConfirmOverwrite([](const QString&) { return true; });
                access.LoadAccess(false, file, true, true, true, true);
            } catch (const std::exception& e) {
                Err(QString::fromUtf8(e.what()));
                code = 3;
            }
        }
        center.Disconnect();
        SetDataMgrCenter(nullptr);
    }
    Platform::SetClock(nullptr);
    return code;
}
