// The program daymark: registers what each subsystem adds to the data centre
// and the main window, then runs the main block (forms/ProgramMain.h).
#include "forms/ProgramMain.h"
#include "program/ProgramRegistration.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Daymark"));
    QApplication::setApplicationVersion(QStringLiteral(DAYMARK_VERSION));
    RegisterSubsystems();
    TProgramMain program(QApplication::arguments());
    return program.Run();
}
