// The program daymark as the user starts it, on the offscreen platform with a
// home of its own: the fresh install, the second start, the close request
// of another program, the self-check, the loading work that main() wires in
// from the task store, and the end on SIGTERM, SIGINT and SIGHUP while it
// types (the tests' build of it, daymark-typing-test, with the test seam
// DAYMARK_TEST_TYPING, support/TestTyping.h), also in the terminal it was
// started from when that terminal is closed.
#include "core/DataMgr.DMSQLite.h"
#include "core/FileTools.h"
#include "core/ProgramFolder.h"
#include "platform/SingleInstance.h"
#include "platform/SqlCipher.h"
#include "platform/TerminationSignals.h"
#include "support/TestTyping.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using TestSupport::PatienceMs;

std::string S(const QString& text)
{
    return text.toStdString();
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray FileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Waits until the condition holds, the process ends or the patience runs out.
bool WaitFor(const std::function<bool()>& condition, QProcess* process = nullptr)
{
    QDeadlineTimer deadline(PatienceMs);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        if (process && process->state() == QProcess::NotRunning)
            return condition();
        // Also moves what the process wrote into its read buffers.
        if (!process || !process->waitForReadyRead(20))
            QThread::msleep(20);
    }
    return false;
}

class DaymarkProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(TestSupport::ShippedDir().isEmpty());
        Home = GetResolvedPath(Root.filePath(QStringLiteral("home")));
    }
    void TearDown() override
    {
        for (QProcess* process : {&First, &Second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    void Start(QProcess& process, const QString& AProgram = QStringLiteral(DAYMARK_PROGRAM))
    {
        process.setProgram(AProgram);
        process.setArguments({QStringLiteral("--home"), Home});
        process.start();
        ASSERT_TRUE(process.waitForStarted(PatienceMs));
    }

    // waitForFinished answers false for a process that has ended already.
    bool Finished(QProcess& process)
    {
        return process.state() == QProcess::NotRunning || process.waitForFinished(PatienceMs);
    }

    QString Log() const { return ReadText(Path(QStringLiteral("Config/Daymark.log"))); }
    QString Path(const QString& relative) const { return Home + QLatin1Char('/') + relative; }

    // What another program sends through the single-instance socket.
    bool Send(const QByteArray& request)
    {
        TSingleInstance other(Home);
        return other.Start(request, PatienceMs) == TSingleInstance::siAlreadyRunning && other.Acknowledged();
    }

    void Install()
    {
        QString error;
        ASSERT_TRUE(InstallProgramFolder(Home, TestSupport::ShippedDir(), &error)) << S(error);
    }

    // Starts the tests' build of the program typing into a new diary entry
    // and a new task editor (DAYMARK_TEST_TYPING=ATyping).
    void StartTyping(QProcess& process, const QString& ATyping)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DAYMARK_TEST_TYPING"), ATyping);
        process.setProcessEnvironment(environment);
        Start(process, QStringLiteral(DAYMARK_TYPING_PROGRAM));
    }
    // Standard error so far.
    QString Errors(QProcess& process)
    {
        FErrors += QString::fromUtf8(process.readAllStandardError());
        return FErrors;
    }
    // The last "typing: diary=N task=M" on standard error: {N, M}, or
    // {-1, -1} before the typing began.
    std::pair<int, int> Typed(QProcess& process)
    {
        static const QRegularExpression line(QStringLiteral("typing: diary=(\\d+) task=(\\d+)"));
        std::pair<int, int> typed{-1, -1};
        auto it = line.globalMatch(Errors(process));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            typed = {m.captured(1).toInt(), m.captured(2).toInt()};
        }
        return typed;
    }
    // The first column of a query on a database of both accounts.
    QStringList BothAccounts(const char* ADatabase, const QString& ASql) const
    {
        QStringList values;
        for (const char* account : {"Data/Cloud/", "Data/Local/"}) {
            Platform::TSqlDatabase db;
            db.Open(Path(QLatin1String(account) + QLatin1String(ADatabase)), TDMSQLite::DatabaseKey());
            Platform::TSqlStatement st(db, ASql);
            while (st.Step())
                values << st.ColumnText(0);
        }
        return values;
    }
    // The plain text of every live diary entry.
    QStringList DiaryTexts() const
    {
        QStringList texts;
        for (const QString& html :
             BothAccounts("Knowledge.db", QStringLiteral("SELECT COALESCE(RemarkText, '') FROM Diary WHERE DeleteFlag = 0"))) {
            QTextDocument document;
            document.setHtml(html);
            texts << document.toPlainText().trimmed();
        }
        return texts;
    }
    QStringList TaskSubjects() const
    {
        return BothAccounts("Task.db", QStringLiteral("SELECT Subject FROM Task WHERE GTDType = 6 AND DeleteFlag = 0"));
    }
    // The answers of PRAGMA integrity_check other than "ok", of every
    // database of the program folder's accounts.
    QStringList Unsound() const
    {
        QStringList found;
        QDirIterator it(Path(QStringLiteral("Data")), {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            Platform::TSqlDatabase db;
            db.Open(path, TDMSQLite::DatabaseKey());
            Platform::TSqlStatement st(db, QStringLiteral("PRAGMA integrity_check"));
            while (st.Step())
                if (st.ColumnText(0) != QStringLiteral("ok"))
                    found << path + QStringLiteral(": ") + st.ColumnText(0);
        }
        return found;
    }
    void NewHome(const QString& AName)
    {
        Home = GetResolvedPath(Root.filePath(AName));
        FErrors.clear();
    }

    // Runs the same statements on the task database of both accounts.
    void ExecOnBothTaskDatabases(const QString& script)
    {
        for (const char* account : {"Data/Local/Task.db", "Data/Cloud/Task.db"}) {
            Platform::TSqlDatabase db;
            db.Open(Path(QLatin1String(account)), TDMSQLite::DatabaseKey());
            db.ExecScript(script);
        }
    }

    // Starts the program, waits until it runs, asks it to close and checks
    // that it ended well.
    void StartAndClose()
    {
        Start(First);
        ASSERT_TRUE(WaitFor([&] { return Log().contains(QStringLiteral("Daymark started")); }, &First))
            << S(QString::fromUtf8(First.readAllStandardError()));
        ASSERT_TRUE(Send("close"));
        ASSERT_TRUE(Finished(First));
        EXPECT_EQ(First.exitCode(), 0);
    }

    QTemporaryDir Root;
    QString Home;
    QProcess First;
    QProcess Second;
    QString FErrors;
};

} // namespace

TEST_F(DaymarkProgram, AFreshHomeIsInstalledASecondStartEndsAtOnceAndACloseRequestEndsTheFirst)
{
    ASSERT_FALSE(QFileInfo::exists(Home));
    Start(First);
    ASSERT_TRUE(WaitFor([&] { return Log().contains(QStringLiteral("Daymark started")); }, &First))
        << S(QString::fromUtf8(First.readAllStandardError()));
    for (const QString& file : RequiredFiles())
        EXPECT_GT(QFileInfo(Path(file)).size(), 0) << S(file);

    Start(Second);
    ASSERT_TRUE(Finished(Second));
    EXPECT_EQ(Second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Second.exitCode(), 0);
    EXPECT_TRUE(Log().contains(QStringLiteral("Another start asked to show the main window"))) << S(Log());
    EXPECT_EQ(First.state(), QProcess::Running);

    ASSERT_TRUE(Send("close"));
    ASSERT_TRUE(Finished(First));
    EXPECT_EQ(First.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(First.exitCode(), 0) << S(QString::fromUtf8(First.readAllStandardError()));
    EXPECT_TRUE(Log().contains(QStringLiteral("Daymark ended")));
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("Config/UnvisibleOptions.ini"))).isFile());
}

TEST_F(DaymarkProgram, AnEmptiedRequiredFileStopsTheStartWithoutTouchingTheDatabases)
{
    Install();
    {
        QFile emptied(Path(QStringLiteral("Data/Cloud/Knowledge.db")));
        ASSERT_TRUE(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    QList<QByteArray> before;
    for (const QString& file : RequiredFiles())
        before << FileHash(Path(file));

    Start(First);
    QString errors;
    ASSERT_TRUE(WaitFor(
        [&] {
            errors += QString::fromUtf8(First.readAllStandardError());
            return errors.contains(QStringLiteral("程序缺少文件，无法启动！"));
        },
        &First))
        << S(errors);
    EXPECT_TRUE(errors.contains(Path(QStringLiteral("Data/Cloud/Knowledge.db")))) << S(errors);
    // The box waits for the user; a close request answers it.
    if (First.state() == QProcess::Running) {
        EXPECT_TRUE(Send("close"));
    }
    ASSERT_TRUE(Finished(First));
    EXPECT_EQ(First.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(First.exitCode(), 0);

    QList<QByteArray> after;
    for (const QString& file : RequiredFiles())
        after << FileHash(Path(file));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Config/UnvisibleOptions.ini"))));
}

// The task store's order-index repair runs in the loading window: two
// children of one parent with one order index are numbered 1 and 2.
TEST_F(DaymarkProgram, TheLoadingRenumbersTheOrderIndexesOfBothAccounts)
{
    Install();
    ExecOnBothTaskDatabases(QStringLiteral(
        "INSERT INTO Task (TaskID, Subject, GTDType, OrderIndex, ParentID, CreateDT, UpdateDT, ClientModify, "
        "DeleteFlag) VALUES ('P', 'folder', 1, 1, NULL, 0, 0, 0, 0), ('A', 'a', 6, 5, 'P', 0, 0, 0, 0), "
        "('B', 'b', 6, 5, 'P', 0, 0, 0, 0);"));
    StartAndClose();
    if (HasFatalFailure())
        return;
    for (const char* account : {"Data/Local/Task.db", "Data/Cloud/Task.db"}) {
        Platform::TSqlDatabase db;
        db.Open(Path(QLatin1String(account)), TDMSQLite::DatabaseKey());
        Platform::TSqlStatement st(db, QStringLiteral("SELECT TaskID || ':' || OrderIndex FROM Task ORDER BY TaskID"));
        QStringList rows;
        while (st.Step())
            rows << st.ColumnText(0);
        EXPECT_EQ(rows.join(' ').toStdString(), "A:1 B:2 P:1") << account;
    }
}

// The project cache is filled while loading, also from databases whose
// parents run in a ring (synchronised data may hold one): the start goes
// through and no loading step fails.
TEST_F(DaymarkProgram, TheLoadingFillsTheProjectCacheAlsoOverARingOfParents)
{
    Install();
    ExecOnBothTaskDatabases(QStringLiteral(
        "INSERT INTO Task (TaskID, Subject, GTDType, OrderIndex, ParentID, CreateDT, UpdateDT, ClientModify, "
        "DeleteFlag) VALUES ('A', 'a', 6, 1, 'B', 0, 0, 0, 0), ('B', 'b', 6, 1, 'A', 0, 0, 0, 0), "
        "('S', 's', 2, 1, 'S', 0, 0, 0, 0), ('T', 't', 6, 1, 'A', 0, 0, 0, 0);"));
    StartAndClose();
    if (HasFatalFailure())
        return;
    const QString output = Log() + QString::fromUtf8(First.readAllStandardError());
    EXPECT_FALSE(output.contains(QStringLiteral("Loading step"))) << S(output);
}

// A task table whose page no longer decrypts (the file's header intact) is
// refused as the other start-up failures are: the reason on standard error
// and in the log, exit code 1, the file byte for byte as it was.
TEST_F(DaymarkProgram, ADamagedDatabaseEndsTheStartWithCode1AndStaysAsItWas)
{
    Install();
    StartAndClose();
    if (HasFatalFailure())
        return;
    const QString damaged = Path(QStringLiteral("Data/Local/Task.db"));
    qint64 root = 0;
    {
        Platform::TSqlDatabase db;
        db.Open(damaged, TDMSQLite::DatabaseKey());
        Platform::TSqlStatement st(db, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Task'"));
        ASSERT_TRUE(st.Step());
        root = st.ColumnInt64(0);
    }
    TestSupport::DamagePage(damaged, root);
    const QByteArray before = FileHash(damaged);
    const qsizetype logged = Log().size();

    Start(First);
    QString errors;
    ASSERT_TRUE(WaitFor(
        [&] {
            errors += QString::fromUtf8(First.readAllStandardError());
            return errors.contains(QStringLiteral("程序无法启动"));
        },
        &First))
        << S(errors);
    EXPECT_TRUE(errors.contains(QStringLiteral("daymark: 数据库“%1”已损坏，程序无法启动！  没有找到")
                                    .arg(damaged)))
        << S(errors);
    EXPECT_FALSE(errors.contains(QStringLiteral("SELECT"))) << S(errors);
    // The box waits for the user; a close request answers it.
    if (First.state() == QProcess::Running) {
        EXPECT_TRUE(Send("close"));
    }
    ASSERT_TRUE(Finished(First));
    EXPECT_EQ(First.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(First.exitCode(), 1);
    EXPECT_EQ(FileHash(damaged), before);
    const QString log = Log().mid(logged);
    EXPECT_TRUE(log.contains(QStringLiteral("Start-up refused: database disk image is malformed"))) << S(log);
    EXPECT_FALSE(log.contains(QStringLiteral("Daymark started"))) << S(log);
}

// The program typing into a new diary entry and the editor of a new task,
// none of it saved, gets a signal: SIGTERM, SIGINT and SIGHUP each end it
// with 0 as the desktop session's end does, both stored (and still there
// after the next start), the signal and the end in the log. A SIGINT
// while it ends (Ctrl+C again) ends it at once with 130; a SIGTERM or
// SIGHUP changes nothing. (Two are sent while the program is stopped, so
// that the second comes before the first is dealt with; either may be
// taken first, by whichever thread the system hands it to: the log names
// the one taken. Two SIGHUPs:
// ClosingTheTerminalItWasStartedFromStoresWhatWasTyped.)
TEST_F(DaymarkProgram, ASignalEndsTheProgramWithWhatWasTypedStored)
{
    const QList<int> cases[] = {{SIGTERM}, {SIGINT}, {SIGHUP}, {SIGHUP, SIGINT}, {SIGTERM, SIGINT}, {SIGTERM, SIGHUP}};
    const auto named = [](const QList<int>& ASignals) {
        QStringList names;
        for (int signal : ASignals)
            names << Platform::TTerminationSignals::Name(signal);
        return names;
    };
    constexpr int Count = 12;
    const QString typed = TestTyping::TypedText(Count);
    int index = 0;
    for (const QList<int>& c : cases) {
        SCOPED_TRACE(S(named(c).join(QLatin1Char(' '))));
        NewHome(QStringLiteral("home-%1").arg(index++));
        StartTyping(First, QStringLiteral("1,%1").arg(Count));
        ASSERT_TRUE(WaitFor([&] { return Typed(First) == std::pair(Count, Count); }, &First)) << S(Errors(First));
        const pid_t pid = pid_t(First.processId());
        if (c.size() == 1) {
            ASSERT_EQ(::kill(pid, c.first()), 0);
        } else {
            ASSERT_EQ(::kill(pid, SIGSTOP), 0);
            for (int signal : c)
                ASSERT_EQ(::kill(pid, signal), 0);
            ASSERT_EQ(::kill(pid, SIGCONT), 0);
        }
        ASSERT_TRUE(Finished(First));
        EXPECT_EQ(First.exitStatus(), QProcess::NormalExit);
        const QString log = Log();
        // The one taken first, as the log names it.
        int taken = 0;
        for (int signal : c)
            if (log.contains(Platform::TTerminationSignals::Name(signal) +
                             QStringLiteral(": the program ends; unsaved documents and editors are stored")))
                taken = signal;
        if (First.exitCode() == 128 + SIGINT && c.size() > 1) {
            // Ctrl+C again, after another signal.
            EXPECT_TRUE(c.contains(SIGINT));
            EXPECT_NE(taken, SIGINT);
            EXPECT_FALSE(log.contains(QStringLiteral("Daymark ended"))) << S(log);
            continue;
        }
        EXPECT_EQ(First.exitCode(), 0) << S(Errors(First));
        ASSERT_NE(taken, 0) << S(log);
        // A SIGINT after the first would have ended it at once.
        if (c.contains(SIGINT)) {
            EXPECT_EQ(taken, SIGINT);
        }
        EXPECT_TRUE(log.contains(QStringLiteral("Daymark ended"))) << S(log);
        EXPECT_EQ(DiaryTexts(), QStringList{typed});
        EXPECT_EQ(TaskSubjects(), QStringList{typed});
        if (c != QList<int>{SIGTERM})
            continue;
        // The next start finds them; it ends on a close request.
        First.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        Start(First);
        ASSERT_TRUE(WaitFor([&] { return Log().count(QStringLiteral("Daymark started")) == 2; }, &First))
            << S(Errors(First));
        ASSERT_TRUE(Send("close"));
        ASSERT_TRUE(Finished(First));
        EXPECT_EQ(First.exitCode(), 0);
        EXPECT_EQ(Log().count(QStringLiteral("Daymark ended")), 2);
        EXPECT_EQ(DiaryTexts(), QStringList{typed});
        EXPECT_EQ(TaskSubjects(), QStringList{typed});
    }
}

// Closing the terminal the program was started from. The shell there (a
// session of its own, the terminal its controlling terminal, the program
// its foreground job in a process group of its own) gets the hang-up,
// sends SIGHUP to its job and ends; the kernel then sends SIGHUP to the
// foreground process group of the terminal its session leader left: two
// SIGHUPs a moment apart. The program stores what was typed and ends with
// 0, as on one `kill -HUP`.
TEST_F(DaymarkProgram, ClosingTheTerminalItWasStartedFromStoresWhatWasTyped)
{
    constexpr int Count = 12;
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    const auto closeMaster = qScopeGuard([&master] {
        if (master >= 0)
            ::close(master);
    });
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // What the children need is made before the fork: after it only what
    // is safe in the child of a process with threads runs.
    const QByteArray terminal(::ptsname(master));
    QByteArray program(DAYMARK_TYPING_PROGRAM), option("--home"), home = QFile::encodeName(Home);
    char* const arguments[] = {program.data(), option.data(), home.data(), nullptr};
    QList<QByteArray> variables;
    for (char** variable = environ; *variable; ++variable)
        if (!QByteArray(*variable).startsWith("DAYMARK_TEST_TYPING="))
            variables << QByteArray(*variable);
    variables << QByteArray("DAYMARK_TEST_TYPING=1,") + QByteArray::number(Count);
    std::vector<char*> environment;
    for (QByteArray& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    int jobPipe[2];
    ASSERT_EQ(::pipe2(jobPipe, O_CLOEXEC), 0);
    // The program, orphaned when the shell ends, comes to this process,
    // which learns how it ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const auto noReaper = qScopeGuard([] { ::prctl(PR_SET_CHILD_SUBREAPER, 0); });

    const pid_t shell = ::fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        ::close(master);
        ::close(jobPipe[0]);
        if (::setsid() < 0)
            ::_exit(20);
        // Opened by a session leader without one: its controlling terminal.
        const int slave = ::open(terminal.constData(), O_RDWR);
        if (slave < 0)
            ::_exit(21);
        sigset_t hangUp, before;
        sigemptyset(&hangUp);
        sigaddset(&hangUp, SIGHUP);
        ::sigprocmask(SIG_BLOCK, &hangUp, &before);
        const pid_t job = ::fork();
        if (job == 0) {
            ::setpgid(0, 0);
            for (int fd : {0, 1, 2})
                ::dup2(slave, fd);
            ::close(slave);
            ::sigprocmask(SIG_SETMASK, &before, nullptr);
            ::execve(arguments[0], arguments, environment.data());
            ::_exit(127);
        }
        if (job < 0)
            ::_exit(22);
        ::setpgid(job, job);
        ::tcsetpgrp(slave, job);
        if (::write(jobPipe[1], &job, sizeof job) != ssize_t(sizeof job))
            ::_exit(23);
        int signal = 0;
        ::sigwait(&hangUp, &signal);
        ::kill(-job, SIGHUP);
        ::_exit(0);
    }
    ::close(jobPipe[1]);
    pid_t job = -1;
    const bool jobKnown = ::read(jobPipe[0], &job, sizeof job) == ssize_t(sizeof job);
    ::close(jobPipe[0]);
    // Whatever fails below, no process is left behind.
    const auto reap = qScopeGuard([&] {
        if (master >= 0) {
            ::close(master);
            master = -1;
        }
        ::waitpid(shell, nullptr, 0);
        if (jobKnown && ::waitpid(job, nullptr, WNOHANG) == 0) {
            ::kill(job, SIGKILL);
            ::waitpid(job, nullptr, 0);
        }
    });
    ASSERT_TRUE(jobKnown);

    // What the program writes to its terminal, until all is typed.
    QByteArray output;
    const QByteArray done = "typing: diary=" + QByteArray::number(Count) + " task=" + QByteArray::number(Count);
    QDeadlineTimer deadline(PatienceMs);
    while (!output.contains(done) && !deadline.hasExpired()) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0)
            continue;
        char bytes[4096];
        const ssize_t got = ::read(master, bytes, sizeof bytes);
        if (got <= 0)
            break;
        output.append(bytes, got);
    }
    ASSERT_TRUE(output.contains(done)) << output.constData();

    ::close(master);
    master = -1;
    int shellStatus = 0;
    ASSERT_EQ(::waitpid(shell, &shellStatus, 0), shell);
    EXPECT_TRUE(WIFEXITED(shellStatus) && WEXITSTATUS(shellStatus) == 0) << shellStatus;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(job, &status, WNOHANG)) == 0 && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_EQ(ended, job) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("SIGHUP: the program ends; unsaved documents and editors are stored")))
        << S(log);
    EXPECT_TRUE(log.contains(QStringLiteral("Daymark ended"))) << S(log);
    const QString typed = TestTyping::TypedText(Count);
    EXPECT_EQ(DiaryTexts(), QStringList{typed});
    EXPECT_EQ(TaskSubjects(), QStringList{typed});
}

// The typing seam is the tests' own: the daymark users run (the one
// daymark_programs builds and tools/run.sh starts) does not hold its
// variable's name; the tests' build of the program does.
TEST_F(DaymarkProgram, TheProgramUsersRunHasNoTypingSeam)
{
    const auto holds = [](const QString& AProgram) {
        QFile file(AProgram);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << S(AProgram);
        return file.readAll().contains("DAYMARK_TEST_TYPING");
    };
    EXPECT_FALSE(holds(QStringLiteral(DAYMARK_PROGRAM)));
    EXPECT_TRUE(holds(QStringLiteral(DAYMARK_TYPING_PROGRAM)));
}

// The tests' doubles are the tests' own too: neither program holds the
// scripted message boxes nor the installer of a backup checker (names its
// symbols would carry), which this test program holds.
TEST_F(DaymarkProgram, TheProgramsHoldNoTestDoubles)
{
    const auto bytes = [](const QString& AProgram) {
        QFile file(AProgram);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << S(AProgram);
        return file.readAll();
    };
    const QByteArray self = bytes(QCoreApplication::applicationFilePath());
    for (const QString& program : {QStringLiteral(DAYMARK_PROGRAM), QStringLiteral(DAYMARK_TYPING_PROGRAM)}) {
        SCOPED_TRACE(S(program));
        const QByteArray held = bytes(program);
        for (const char* name : {"TScriptedMessageBoxes", "SetBackupChecker"}) {
            EXPECT_TRUE(self.contains(name)) << name;
            EXPECT_FALSE(held.contains(name)) << name;
        }
    }
}

// The same at random moments: of the start, and of typing into both (a
// character every 3 ms). Whatever was typed before the signal is stored,
// and nothing else; a start cut before the program could take the signal
// (it then dies of it) has written nothing, and once it has taken one no
// signal ends it by the default action, also after its end has let go of
// the handler. The signal is each of the three in turn. In every fourth
// round the same signal comes again 1-50 ms later, as from a user pressing
// Ctrl+C twice: a SIGINT ends the program at once with 130 wherever its end
// stood (unless it has ended already), and the databases are sound, holding
// what was typed or none of it; a SIGTERM or SIGHUP changes nothing.
TEST_F(DaymarkProgram, ASignalKillAtARandomMomentOfTypingLosesNothing)
{
    const int rounds = TestSupport::KillRounds(12, 2);
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    const int signalsInTurn[] = {SIGTERM, SIGINT, SIGHUP};
    qint64 startMs = 1500;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        NewHome(QStringLiteral("kill-%1").arg(round));
        QElapsedTimer clock;
        clock.start();
        StartTyping(First, QStringLiteral("3"));
        if (round % 3 == 0) {
            // Somewhere in the start, up to the typing.
            QThread::msleep(random.bounded(quint32(startMs)));
        } else {
            ASSERT_TRUE(WaitFor([&] { return Typed(First).first >= 0; }, &First)) << S(Errors(First));
            startMs = clock.elapsed();
            QThread::msleep(random.bounded(400u));
        }
        const int signal = signalsInTurn[round % 3];
        const pid_t pid = pid_t(First.processId());
        ASSERT_EQ(::kill(pid, signal), 0);
        const bool twice = round % 4 == 1;
        if (twice) {
            // Sent at once, the two would be one pending signal.
            QThread::usleep(random.bounded(1000u, 50000u));
            // The program may have ended and been reaped meanwhile.
            ASSERT_TRUE(::kill(pid, signal) == 0 || errno == ESRCH);
        }
        ASSERT_TRUE(Finished(First));
        if (twice && First.exitStatus() == QProcess::NormalExit && First.exitCode() == 128 + signal) {
            EXPECT_EQ(Unsound(), QStringList());
            // Ended inside the start, maybe before the folder was whole.
            bool whole = true;
            for (const char* file : {"Data/Cloud/Task.db", "Data/Cloud/Knowledge.db", "Data/Local/Task.db", "Data/Local/Knowledge.db"})
                whole = whole && QFileInfo::exists(Path(QLatin1String(file)));
            if (!whole)
                continue;
            const auto [diary, task] = Typed(First);
            for (const QString& text : DiaryTexts())
                EXPECT_TRUE(text.isEmpty() || TestTyping::TypedText(diary).startsWith(text)) << S(text);
            const QStringList subjects = TaskSubjects();
            EXPECT_LE(subjects.size(), 1);
            for (const QString& subject : subjects)
                EXPECT_EQ(subject, TestTyping::TypedText(task));
            continue;
        }
        if (First.exitStatus() == QProcess::CrashExit) {
            EXPECT_EQ(First.exitCode(), signal);
            EXPECT_FALSE(QFileInfo::exists(Home)) << "written before the signal could be taken";
            continue;
        }
        EXPECT_EQ(First.exitCode(), 0) << S(Errors(First));
        const QString log = Log();
        if (log.contains(QStringLiteral("Daymark started"))) {
            EXPECT_TRUE(log.contains(QStringLiteral("Daymark ended"))) << S(log);
        }
        const auto [diary, task] = Typed(First);
        if (diary < 0) {
            // The typing never began: at most the new entry, empty.
            for (const QString& text : DiaryTexts())
                EXPECT_EQ(text, QString());
        } else {
            EXPECT_EQ(DiaryTexts(), QStringList{TestTyping::TypedText(diary)});
        }
        EXPECT_EQ(TaskSubjects(), task > 0 ? QStringList{TestTyping::TypedText(task)} : QStringList());
    }
}
