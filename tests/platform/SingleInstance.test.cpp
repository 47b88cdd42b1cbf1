#include "platform/SingleInstance.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sockets.isValid());
        QFile::setPermissions(Sockets.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        Home = Homes.filePath(QStringLiteral("home"));
        QDir().mkpath(Home);
    }

    std::unique_ptr<TSingleInstance> Instance(const QString& home = {})
    {
        auto instance = std::make_unique<TSingleInstance>(home.isEmpty() ? Home : home);
        instance->SetSocketFolder(Sockets.path());
        return instance;
    }

    // A program instance in a process of its own; returns its first line.
    QString StartChild(QProcess& child, const QStringList& extra = {})
    {
        child.start(QStringLiteral(DAYMARK_SINGLE_INSTANCE_CHILD), QStringList{Home, Sockets.path()} + extra);
        if (!child.waitForStarted(TestSupport::PatienceMs))
            return QStringLiteral("not started");
        return ReadLine(child);
    }

    static QString ReadLine(QProcess& child)
    {
        while (!child.canReadLine())
            if (!child.waitForReadyRead(TestSupport::PatienceMs))
                return QStringLiteral("no answer");
        return QString::fromUtf8(child.readLine()).trimmed();
    }

    QTemporaryDir Sockets;
    QTemporaryDir Homes;
    QString Home;
};

} // namespace

TEST_F(SingleInstanceTest, SecondInstanceAsksTheFirstAndEnds)
{
    auto first = Instance();
    int shows = 0;
    int closes = 0;
    QObject::connect(first.get(), &TSingleInstance::ShowRequested, [&] { ++shows; });
    QObject::connect(first.get(), &TSingleInstance::CloseRequested, [&] { ++closes; });
    ASSERT_EQ(first->Start(), TSingleInstance::siFirst) << first->ErrorString().toStdString();

    const struct {
        const char* Request;
        bool Answered;
        int Shows;
        int Closes;
    } cases[] = {
        {"show", true, 1, 0},
        {"close", true, 1, 1},
        {"format the disk", false, 1, 1},
        {"", false, 1, 1},
        {"show", true, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Request);
        auto second = Instance();
        EXPECT_EQ(second->Start(c.Request), TSingleInstance::siAlreadyRunning);
        EXPECT_EQ(second->Acknowledged(), c.Answered);
        EXPECT_EQ(shows, c.Shows);
        EXPECT_EQ(closes, c.Closes);
    }

    // Another program folder is another program.
    const QString other = Homes.filePath(QStringLiteral("other"));
    QDir().mkpath(other);
    EXPECT_EQ(Instance(other)->Start(), TSingleInstance::siFirst);
    // The same folder reached through a link is the same program.
    const QString link = Homes.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(Home, link));
    EXPECT_EQ(Instance(link)->Start(), TSingleInstance::siAlreadyRunning);
    EXPECT_EQ(shows, 3);

    // The socket is the user's alone.
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(first->ServerName()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(SingleInstanceTest, ProgramInstancesInTheirOwnProcesses)
{
    // Started together, exactly one becomes the first.
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < 4; ++i) {
        children.push_back(std::make_unique<QProcess>());
        children.back()->start(QStringLiteral(DAYMARK_SINGLE_INSTANCE_CHILD), QStringList{Home, Sockets.path()});
    }
    QStringList lines;
    QProcess* firstChild = nullptr;
    for (auto& child : children) {
        ASSERT_TRUE(child->waitForStarted(TestSupport::PatienceMs));
        lines << ReadLine(*child);
        if (lines.last() == QLatin1String("first"))
            firstChild = child.get();
    }
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("first"), QStringLiteral("running answered"),
                                  QStringLiteral("running answered"), QStringLiteral("running answered")}));
    ASSERT_NE(firstChild, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadLine(*firstChild), QStringLiteral("show"));

    // This process is a later instance too; "close" ends the first.
    auto later = Instance();
    EXPECT_EQ(later->Start("close"), TSingleInstance::siAlreadyRunning);
    EXPECT_TRUE(later->Acknowledged());
    EXPECT_EQ(ReadLine(*firstChild), QStringLiteral("close"));
    // waitForFinished answers false for a process that has already ended.
    EXPECT_TRUE(firstChild->state() == QProcess::NotRunning || firstChild->waitForFinished(TestSupport::PatienceMs));
    EXPECT_EQ(firstChild->exitCode(), 0);
    for (auto& child : children)
        child->waitForFinished(TestSupport::PatienceMs);
}

TEST_F(SingleInstanceTest, KilledFirstInstanceDoesNotBlockTheNextStart)
{
    QProcess child;
    ASSERT_EQ(StartChild(child), QStringLiteral("first"));
    child.kill();
    ASSERT_TRUE(child.waitForFinished(TestSupport::PatienceMs));
    auto instance = Instance();
    ASSERT_TRUE(QFileInfo::exists(instance->ServerName()));
    EXPECT_EQ(instance->Start(), TSingleInstance::siFirst) << instance->ErrorString().toStdString();
    EXPECT_EQ(Instance()->Start(), TSingleInstance::siAlreadyRunning);

    // A socket file bound by a process that is gone, made by hand.
    instance.reset();
    const QByteArray path = QFile::encodeName(Instance()->ServerName());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(QFile::decodeName(path)));
    auto next = Instance();
    EXPECT_EQ(next->Start(), TSingleInstance::siFirst) << next->ErrorString().toStdString();
    EXPECT_EQ(Instance()->Start(), TSingleInstance::siAlreadyRunning);
}

TEST_F(SingleInstanceTest, FirstInstanceThatNeverAnswersOrGoesAwayDoesNotHangTheNext)
{
    // Something listens under the name but never answers.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(Instance()->ServerName()));
    auto second = Instance();
    EXPECT_EQ(second->Start("show", 100), TSingleInstance::siAlreadyRunning);
    EXPECT_FALSE(second->Acknowledged());
    silent.close();

    // A handler that asks again while it handles a request (a dialog's
    // event loop, say), then lets the instance go.
    auto* first = Instance().release();
    ASSERT_EQ(first->Start(), TSingleInstance::siFirst);
    int shows = 0;
    bool innerAnswered = false;
    QObject::connect(first, &TSingleInstance::ShowRequested, [&] {
        if (++shows > 1)
            return;
        auto inner = Instance();
        innerAnswered = inner->Start() == TSingleInstance::siAlreadyRunning && inner->Acknowledged();
        first->deleteLater();
    });
    auto third = Instance();
    EXPECT_EQ(third->Start(), TSingleInstance::siAlreadyRunning);
    EXPECT_TRUE(third->Acknowledged());
    EXPECT_TRUE(innerAnswered);
    EXPECT_EQ(shows, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Its socket went with it.
    EXPECT_EQ(Instance()->Start(), TSingleInstance::siFirst);
}

TEST(SingleInstance, DefaultSocketFolderIsPrivate)
{
    TSingleInstance instance(QDir::tempPath());
    const QString name = instance.ServerName();
    ASSERT_FALSE(name.isEmpty());
    const QFileInfo folder(QFileInfo(name).absolutePath());
    EXPECT_EQ(folder.ownerId(), ::getuid());
    EXPECT_EQ(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                      | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_NE(TSingleInstance(QDir::homePath()).ServerName(), name);
}

// Another local user can make "daymark-<uid>" in the shared temporary folder
// before this user does (here: a folder open to everybody). That folder is
// never used, and the program folder's lock still keeps a second instance
// from running: through a socket in the program folder, or, where no socket
// can be had at all, unanswered.
TEST(SingleInstance, ASocketFolderOfSomebodyElseNeverLetsASecondInstanceRun)
{
    QTemporaryDir temporary;
    QTemporaryDir homes;
    TestSupport::ScopedEnv tmp("TMPDIR", QFile::encodeName(temporary.path()));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] {
        if (!runtime.isEmpty())
            qputenv("XDG_RUNTIME_DIR", runtime);
    });
    const QString squatted = temporary.filePath(QStringLiteral("daymark-%1").arg(::getuid()));
    ASSERT_TRUE(QDir().mkpath(squatted));
    ::chmod(QFile::encodeName(squatted).constData(), 0777);
    // Program folders are the user's alone (the installer sees to it).
    const QString home = homes.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    ::chmod(QFile::encodeName(home).constData(), 0700);

    TSingleInstance first(home);
    int shows = 0;
    QObject::connect(&first, &TSingleInstance::ShowRequested, [&] { ++shows; });
    ASSERT_EQ(first.Start(), TSingleInstance::siFirst) << first.ErrorString().toStdString();
    EXPECT_TRUE(first.ServerName().startsWith(QFileInfo(home).canonicalFilePath())) << first.ServerName().toStdString();
    EXPECT_TRUE(QDir(squatted).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    TSingleInstance second(home);
    EXPECT_EQ(second.Start("show", 5000), TSingleInstance::siAlreadyRunning);
    EXPECT_TRUE(second.Acknowledged());
    EXPECT_EQ(shows, 1);

    // A program folder whose socket name would not fit a socket address.
    const QString deep = homes.filePath(QString(120, QLatin1Char('d')));
    ASSERT_TRUE(QDir().mkpath(deep));
    ::chmod(QFile::encodeName(deep).constData(), 0700);
    TSingleInstance alone(deep);
    ASSERT_EQ(alone.Start(), TSingleInstance::siFirst);
    EXPECT_TRUE(alone.ServerName().isEmpty());
    EXPECT_FALSE(alone.ErrorString().isEmpty());
    TSingleInstance unanswered(deep);
    EXPECT_EQ(unanswered.Start("show", 200), TSingleInstance::siAlreadyRunning);
    EXPECT_FALSE(unanswered.Acknowledged());
}

// The lock is taken in the program folder; where it cannot be, nothing runs.
TEST(SingleInstance, AProgramFolderWithoutItsLockIsAFailure)
{
    QTemporaryDir homes;
    TSingleInstance missing(homes.filePath(QStringLiteral("not there")));
    EXPECT_EQ(missing.Start(), TSingleInstance::siFailed);
    EXPECT_TRUE(missing.ErrorString().contains(QStringLiteral("Daymark.lock"))) << missing.ErrorString().toStdString();
}
