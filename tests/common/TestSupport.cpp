/*
 * Backs the test programs with process, file, screen and environment helpers, most of the care
 * going into forks. ForkChild and RunAsUser first drain Qt's thread pools and then fork. Once
 * GuardKillTestForks has run, BeforeFork judges the fork in the parent, and the RefuseChild flag
 * it may set is copied into the child, where InRefusedChild reads it. ThreadsLivingOn supplies
 * that verdict by polling OtherThreads for as long as the shared ForkPatience allows, a value
 * ScopedForkPatience swaps and restores.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <grp.h>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

namespace {

// Lets Qt's pools go: the global one at once, the others' idle threads when
// they expire. False (the calling test failed) when one is still alive.
bool LetPoolThreadsEnd()
{
    QThreadPool::globalInstance()->waitForDone();
    // The name is exactly 15 characters, the longest the kernel keeps in comm, so it arrives uncut
    // and a whole-string match works.
    const QString pooled = QStringLiteral("Thread (pooled)");
    // Up to 900 looks of 50 ms, 45 s in all, which leaves a margin over the 30 s after which idle
    // pool threads expire.
    for (int waited = 0; OtherThreads().contains(pooled) && waited < 45000; waited += 50)
        ::usleep(50000);
    if (OtherThreads().contains(pooled)) {
        ADD_FAILURE() << "Qt's pool threads did not end; a child forked beside them may hang";
        return false;
    }
    return true;
}

// Set by the fork guard in the parent while it forks a child it refuses.
std::atomic<bool> RefuseChild{false};

std::atomic<int> ForkPatience{ForkPatienceMs};

bool InKillTest()
{
    // Null while no test is running, so a fork made then passes unjudged.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return false;
    const std::string name = std::string(test->test_suite_name()) + '.' + test->name();
    return name.find("Kill") != std::string::npos;
}

void BeforeFork()
{
    if (!InKillTest())
        return;
    const QStringList others = ThreadsLivingOn();
    if (others.isEmpty())
        return;
    // Must be set before the fork happens, since the child sees just the memory as it stood at
    // that moment. The failure is likewise recorded here in the parent, because one added in the
    // child would be lost with it.
    RefuseChild = true;
    ADD_FAILURE() << "a kill test forks while other threads of the test process are alive (still there "
                  << ForkPatience.load() << " ms after the fork was asked for): "
                  << others.join(QStringLiteral(", ")).toStdString()
                  << "; the child may hang on a lock one of them held, so it ends at once";
}

void InRefusedChild()
{
    // _exit skips the atexit handlers and the flushing of stdio buffers inherited from the parent,
    // which would otherwise print the parent's pending output twice.
    if (RefuseChild)
        ::_exit(RefusedForkCode);
}

void AfterForkInParent()
{
    // The child already has its own copy of the flag; clearing the parent's lets the next fork be
    // judged afresh.
    RefuseChild = false;
}

} // namespace

QStringList OtherThreads()
{
    QStringList names;
    const QString self = QString::number(::gettid());
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (tid == self)
            continue;
        // A thread may end between the listing and this open or read; its name then comes back
        // empty and it is left out.
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        const QByteArray name = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
        if (!name.isEmpty()) // else gone since the listing
            names << QString::fromUtf8(name);
    }
    return names;
}

QStringList ThreadsLivingOn()
{
    QDeadlineTimer patience(ForkPatience.load());
    QStringList others = OtherThreads();
    // A thread that is ending is gone within microseconds on a quiet
    // machine: look again soon, then less often.
    for (int pauseMs = 1; !others.isEmpty() && !patience.hasExpired(); pauseMs = std::min(2 * pauseMs, 50)) {
        ::usleep(useconds_t(pauseMs) * 1000);
        others = OtherThreads();
    }
    return others;
}

// exchange stores the new patience and hands back the old one in one step, so nested scopes unwind
// to the outer value.
ScopedForkPatience::ScopedForkPatience(int ms) : FOld(ForkPatience.exchange(ms))
{
}

ScopedForkPatience::~ScopedForkPatience()
{
    ForkPatience = FOld;
}

pid_t ForkChild(const std::function<void()>& body)
{
    if (!LetPoolThreadsEnd())
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 0;
        // An exception must not leave this block: it would unwind into the child's copy of the
        // test runner, which would then carry on with the tests in a second process.
        try {
            body();
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    if (pid < 0)
        ADD_FAILURE() << "fork failed";
    return pid;
}

void GuardKillTestForks()
{
    ::pthread_atfork(&BeforeFork, &AfterForkInParent, &InRefusedChild);
}

int ExecUntilTheProgramEnds()
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        ADD_FAILURE() << "the program did not end";
        QCoreApplication::exit(99);
    });
    watchdog.start(PatienceMs);
    return QCoreApplication::exec();
}

QString ShippedDir()
{
    return qEnvironmentVariable("DAYMARK_SHIPPED_DIR");
}

QString SourceDir()
{
    return qEnvironmentVariable("DAYMARK_SOURCE_DIR");
}

void CopyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString() << " -> " << to.toStdString();
    QFile(to).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void DamagePage(const QString& file, qint64 page, int pageSize)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << file.toStdString();
    // Page 3 of 1024 bytes gives 2 * 1024 + 512 = 2560, and the file must hold at least 3072
    // bytes.
    const qint64 at = (page - 1) * pageSize + pageSize / 2;
    ASSERT_GE(f.size(), page * pageSize) << file.toStdString() << " has no page " << page;
    ASSERT_TRUE(f.seek(at));
    QByteArray bytes = f.read(16);
    // Inverting changes every byte whatever it held, and damaging the same page a second time
    // restores it.
    for (char& b : bytes)
        b = char(~b);
    ASSERT_TRUE(f.seek(at));
    ASSERT_EQ(f.write(bytes), 16);
}

QByteArray RunProcess(const QString& program, const QStringList& args,
                      const QByteArray& input, int* exitCode, QByteArray* errorOutput)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(PatienceMs)) {
        if (exitCode) *exitCode = -1;
        return {};
    }
    p.write(input);
    // Gives the program end of file on its input; one that reads until then would otherwise not
    // finish.
    p.closeWriteChannel();
    p.waitForFinished(PatienceMs);
    // A crash is reported as -1, the same as a program that did not start.
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (errorOutput) *errorOutput = p.readAllStandardError();
    return p.readAllStandardOutput();
}

QString RunAsUser(const std::function<QString()>& attempt, int* exitStatus)
{
    // When the pools did not drain, the patience is not spent on top of that wait; the threads are
    // listed as they are.
    const QStringList others = LetPoolThreadsEnd() ? ThreadsLivingOn() : OtherThreads();
    if (!others.isEmpty()) {
        ADD_FAILURE() << "RunAsUser forks only with no other thread alive: "
                      << others.join(QStringLiteral(", ")).toStdString();
        if (exitStatus)
            *exitStatus = -1;
        return {};
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The order matters: groups and group id go first, because after setuid the process no
        // longer has the right to change them. Exit code 3 tells a failed change apart from a
        // finished attempt.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        QByteArray out;
        try {
            out = attempt().toUtf8();
        } catch (...) {
            out = "unexpected exception";
        }
        // write may take fewer bytes than offered, so the loop goes on from where the last one
        // stopped.
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.constData() + done, size_t(out.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray result;
    char buffer[4096];
    ssize_t n = 0;
    // Read to the end before waiting: a child with more output than the pipe holds blocks until
    // someone reads, and waiting first would leave both stuck. The end comes once the write end is
    // closed here as well as in the child.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (exitStatus)
        *exitStatus = status;
    return QString::fromUtf8(result);
}

QString ScreensDir()
{
    const QString folder = qEnvironmentVariable("DAYMARK_SCREENS_DIR");
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

QPixmap GrabWindow(QWidget* window)
{
    if (!window->isVisible())
        window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    // Let the first paint and any slide or fade settle.
    QTest::qWait(200);
    const QRect frame = window->frameGeometry();
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // Window id 0 means the screen itself, so the picture includes the window's frame and whatever
    // lies over it.
    return screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
}

bool SaveScreenshot(QWidget* window, const QString& name)
{
    const QString folder = ScreensDir();
    if (folder.isEmpty())
        return false;
    return GrabWindow(window).save(QDir(folder).filePath(name));
}

int KillRounds(int rounds, int sanitized, const char* variable)
{
    // Unset, zero and text that is not a number all read as 0 and fall through to the build's own
    // count.
    if (qEnvironmentVariableIntValue(variable) > 0)
        return qEnvironmentVariableIntValue(variable);
#if defined(DAYMARK_SANITIZED)
    Q_UNUSED(rounds);
    return sanitized;
#else
    Q_UNUSED(sanitized);
    return rounds;
#endif
}

QList<qint64> KillStatements(qint64 total, int sanitized)
{
    qint64 count = total;
#if defined(DAYMARK_SANITIZED)
    count = sanitized;
#endif
    if (qEnvironmentVariableIntValue("DAYMARK_KILL_ROUNDS") > 0)
        count = qEnvironmentVariableIntValue("DAYMARK_KILL_ROUNDS");
    // With total 0 both bounds are 0 and the list stays empty; otherwise the count is held between
    // 1 and total.
    count = std::clamp<qint64>(count, std::min<qint64>(total, 1), total);
    QList<qint64> at;
    at.reserve(count);
    // For total 10 and count 3 the picks are 1, 1 + 9 / 2 = 5 and 1 + 18 / 2 = 10. Multiplying
    // before dividing makes the last pick land on total; count 1 is handled apart because it would
    // divide by zero.
    for (qint64 i = 0; i < count; ++i) {
        // Evenly from the first statement to the last.
        at.append(count == 1 ? 1 : 1 + i * (total - 1) / (count - 1));
    }
    return at;
}

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : FName(name), FOld(qgetenv(name)), FHadOld(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
    // The C library keeps the time zone it worked out from TZ; this makes it read the variable
    // again, as the destructor does after restoring.
    tzset();
}

ScopedEnv::~ScopedEnv()
{
    if (FHadOld)
        qputenv(FName.constData(), FOld);
    else
        qunsetenv(FName.constData());
    tzset();
}

} // namespace TestSupport
