// The program daymark: registers what each subsystem adds to the data centre
// and the main window, then runs the main block (forms/ProgramMain.h). The
// tests build it a second time as daymark-typing-test, with their typing
// seam (tests/program/support/TestTyping.h).
#include "forms/ProgramMain.h"
#include "program/ProgramRegistration.h"
#ifdef DAYMARK_TYPING_TEST
#include "support/TestTyping.h"
#endif

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Daymark"));
    QApplication::setApplicationVersion(QStringLiteral(DAYMARK_VERSION));
    RegisterSubsystems();
#ifdef DAYMARK_TYPING_TEST
    // The tests' build of the program only (daymark-typing-test): it types
    // when DAYMARK_TEST_TYPING asks for it.
    TestTyping::Register();
#endif
    TProgramMain program(QApplication::arguments());
    return program.Run();
}
