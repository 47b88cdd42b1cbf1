// The program daymark: registers what each subsystem adds to the data centre
// and the main window, then runs the main block (core/forms/ProgramMain.h).
#include "core/DataMgr.Center.h"
#include "core/forms/ProgramMain.h"
#include "tasks/store/SQLite.Task.h"

#include <QApplication>

namespace {

// Every subsystem library hooks itself in here, before the data centre and
// the main window are made.
void RegisterSubsystems()
{
    TDataMgrCenterHooks& center = DataMgrCenterHooks();
    center.CorrectTaskOrderIndex = [](TDMSQLite& taskDatabase) { TSQLiteTask(&taskDatabase).CorrectOrderIndex(); };
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Daymark"));
    QApplication::setApplicationVersion(QStringLiteral(DAYMARK_VERSION));
    RegisterSubsystems();
    TProgramMain program(QApplication::arguments());
    return program.Run();
}
