/*
 * Sets up sync runs against a server process: it starts the server, registers one account over a
 * socket and hands out program folders that carry the same account. A test takes a folder from
 * Folder, builds settings for it with Settings, runs them through RunIn and looks at the databases
 * with Open. SetUp has to come first, since it fills FDigest and starts the server whose port
 * Settings uses by default.
 */
#include "SyncServerFixture.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/texts/TextGroups.h"
#include "sync/ClientSocket.h"

namespace SyncTest {

void TSyncServerTest::SetUp()
{
    // The program's texts, as every start enters them: the run's log and
    // messages read them.
    SetChineseTexts();
    FServer = std::make_unique<TestSupport::CloudServerProcess>(
        ServerProgram(), FDir.filePath("server"),
        QStringList{QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    ASSERT_TRUE(FServer->Start()) << FServer->Log().toStdString();
    // Registration, the folders' ini files and the run settings all use this same digest as the
    // password.
    FDigest = TClientBaseSocket::MD5String(QStringLiteral("密码 1"));
    TClientUserRegisterSocket s;
    s.Connect(FServer->Host(), FServer->Port());
    ASSERT_TRUE(s.DoCmdRegister(FUser, FDigest)) << s.ErrorString().toStdString();
}

void TSyncServerTest::TearDown()
{
    FServer.reset();
}

TSyncFolder& TSyncServerTest::Folder(const QString& AName)
{
    // The first use of a name creates an empty slot, which is then filled and prepared; later
    // calls return the same folder. References stay valid as the map grows.
    auto& slot = FFolders[AName];
    if (!slot) {
        slot = std::make_unique<TSyncFolder>(FDir.filePath(AName));
        EXPECT_TRUE(slot->Prepare());
        slot->SetAccount(FUser, FDigest);
    }
    return *slot;
}

TCloudSyncRunSettings TSyncServerTest::Settings(TSyncFolder& AFolder, int APort) const
{
    TCloudSyncRunSettings s;
    s.AppDir = AFolder.Path() + QLatin1Char('/');
    s.UserName = FUser;
    s.Password = FDigest;
    s.Server.Host = QStringLiteral("127.0.0.1");
    // Port 0 selects the fixture's server; another value points the run at a different listener on
    // loopback.
    s.Server.Port = APort ? APort : FServer->Port();
    s.SocketTimeOutMs = 10000;
    return s;
}

std::unique_ptr<Platform::TSqlDatabase> TSyncServerTest::Open(TSyncFolder& AFolder, TCloudSyncDatabase ADatabase) const
{
    auto db = std::make_unique<Platform::TSqlDatabase>();
    db->Open(AFolder.DatabaseFile(ADatabase), DatabaseKey());
    return db;
}

TCloudSyncResult TSyncServerTest::RunIn(TSyncFolder&, const TCloudSyncRunSettings& ASettings, TRecord* ARecord,
                                        const std::function<void(TCloudSyncRun&)>& AWire)
{
    TCloudSyncRun run(ASettings);
    if (ARecord) {
        // A direct connection calls the lambda in the thread that emits, hence the lock.
        QObject::connect(&run, &TCloudSyncRun::LogLine, &run, [ARecord](const QString& line) {
            const std::lock_guard<std::mutex> guard(ARecord->Lock);
            ARecord->Log << line;
        }, Qt::DirectConnection);
        QObject::connect(&run, &TCloudSyncRun::ProgressChanged, &run, [ARecord](int overall, int step) {
            const std::lock_guard<std::mutex> guard(ARecord->Lock);
            ARecord->Progress.emplace_back(overall, step);
        }, Qt::DirectConnection);
    }
    // Wired before Start so that the caller's connections miss no early signal.
    if (AWire)
        AWire(run);
    run.Start();
    EXPECT_TRUE(run.Wait(120000));
    return run.Result();
}

} // namespace SyncTest
