#pragma once
// Small helpers shared by the test binaries.
#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>

#include <functional>

class QWidget;

namespace TestSupport {

// How long a test waits for something that must come (a process starting,
// answering or ending, a signal, a model filling): generous, since only a
// hang meets it and a busy two-core machine under the sanitizers takes many
// times the usual time. A test never waits for a fixed time to pass.
constexpr int PatienceMs = 120000;

// Runs the application's event loop until the program under test ends it;
// a program that has not ended within PatienceMs fails the test and is
// ended with exit code 99.
int ExecUntilTheProgramEnds();

// Folder of the shipped files made by the build (Data/, Config/).
QString ShippedDir();

// Root of the source tree (for test fixtures kept beside the tests).
QString SourceDir();

// Copies a file; fails the calling test when it cannot.
void CopyFile(const QString& from, const QString& to);

// Damages one page of an encrypted database file as a failing disk does:
// 16 bytes in the middle of the page (1-based, of pageSize bytes) are
// inverted, so that the page no longer decrypts (its HMAC fails) while the
// rest of the file, the header among it, stays as it was. Fails the calling
// test when the file is shorter.
void DamagePage(const QString& file, qint64 page, int pageSize = 1024);

// Runs a command with an argument list and standard input; returns its
// standard output, sets exitCode.
QByteArray RunProcess(const QString& program, const QStringList& args,
                      const QByteArray& input, int* exitCode, QByteArray* errorOutput = nullptr);

// Runs attempt in a forked child that, when this process runs as root,
// first becomes the unprivileged user "nobody": root may write any file,
// so write protection shows only to a user. Returns what attempt returned;
// exitStatus, when given, receives the child's wait status. The test
// process has a single thread, so the child may use the heap.
QString RunAsUser(const std::function<QString()>& attempt, int* exitStatus = nullptr);

// Screenshots of windows for review, taken when DAYMARK_SCREENS_DIR names a
// folder (made when missing); run under Xvfb (QT_QPA_PLATFORM=xcb) for real
// pictures. Empty when not set: the tests that take pictures skip.
QString ScreensDir();
// The window as the screen shows it, once it is exposed and painted.
QPixmap GrabWindow(QWidget* window);
// Shows the window when hidden, grabs it and saves it as ScreensDir()/name;
// false when it could not be saved.
bool SaveScreenshot(QWidget* window, const QString& name);

// The rounds of a kill test (a test named *Kill* that kills child
// processes at random moments of a write and checks what a restart finds).
// Kill tests run in both builds: most of their rounds in the normal build,
// where they are CTest parts of their own (label kill), and a few in the
// sanitizer build, where each round costs several times more. Returns the
// number the environment variable sets (DAYMARK_KILL_ROUNDS unless the test
// names another), else rounds in the normal build and sanitized in the
// sanitizer build.
int KillRounds(int rounds, int sanitized, const char* variable = "DAYMARK_KILL_ROUNDS");

// The statements a test that kills a write at each of its total statements
// dies at: every one, 1 … total, in the normal build; in the sanitizer build
// (or when DAYMARK_KILL_ROUNDS is set, that many) spread over the write, the
// first and the last among them.
QList<qint64> KillStatements(qint64 total, int sanitized);

// Sets an environment variable for the lifetime of the object and restores
// the previous value afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
private:
    QByteArray FName;
    QByteArray FOld;
    bool FHadOld;
};

} // namespace TestSupport
