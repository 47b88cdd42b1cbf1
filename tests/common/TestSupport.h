#pragma once
// Small helpers shared by the test binaries.
#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>

#include <functional>

#include <sys/types.h>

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
// exitStatus, when given, receives the child's wait status. The child is
// forked once Qt's pool threads have ended (see ForkChild), so that it may
// use the heap; with another thread living on (ThreadsLivingOn) the calling
// test fails and nothing runs.
QString RunAsUser(const std::function<QString()>& attempt, int* exitStatus = nullptr);

// A child forked while another thread of the process held a lock (the
// allocator's: the sanitizers' allocator has no fork handlers) starts with
// that lock held for good and hangs at its first use. The kill tests' children
// go on running the test's code, so a kill test forks with no other thread
// of its own alive.
//
// A thread that was just joined or waited for may still be listed a moment
// while it ends (the kernel lists it until it has left; QThread::wait
// returns once run() is over, before the thread has left), longer on a busy
// machine; so before a fork is judged, the other threads are given
// ForkPatienceMs to end. One that lives on past that is judged alive. The
// threads the program, the server and the tests start carry names (at most
// 15 characters), so that a failure names the one that lives on.

// The names (comm) of this process's threads other than the calling one.
QStringList OtherThreads();

// How long a fork that needs no other thread alive waits for the others to
// end before it judges them.
constexpr int ForkPatienceMs = 5000;

// The names of the other threads that are still there once all of them
// have ended or the fork patience (ForkPatienceMs unless a
// ScopedForkPatience sets another) has passed; empty at once when there is
// none.
QStringList ThreadsLivingOn();

// Sets the fork patience for its lifetime: for the tests of the guard
// itself, which fork beside a thread they keep alive on purpose.
class ScopedForkPatience {
public:
    explicit ScopedForkPatience(int ms);
    ~ScopedForkPatience();
    ScopedForkPatience(const ScopedForkPatience&) = delete;
    ScopedForkPatience& operator=(const ScopedForkPatience&) = delete;
private:
    int FOld;
};

// Forks a child that runs body and leaves with 0, or 2 when body throws,
// unless a kill ends it first; answers its pid, or -1 (the calling test
// failed) when none was forked. Qt's pools are let go first: the global one
// at once, the others' idle threads (left by an earlier test's pictures)
// when they expire, within 30 s.
pid_t ForkChild(const std::function<void()>& body);

// The exit code of a child whose fork GuardKillTestForks refused.
constexpr int RefusedForkCode = 97;

// Makes a kill test (one whose full name holds "Kill", as the kill tests'
// CTest parts select them) that forks while another thread of the process
// is alive fail, whatever forks (ForkChild, a plain fork(); not a process
// started through posix_spawn or clone, which runs no code of the test):
// the failure names the threads, and the child leaves at once with
// RefusedForkCode before it runs anything. Threads that end within the fork
// patience (ThreadsLivingOn) do not count. The test programs' main installs
// it.
void GuardKillTestForks();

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
