// What a synchronisation deletes, against the real server: only the
// removals the server knows of. The operator's backup of the server's data
// folder put back while devices were due for a replacing download loses no
// row any device made, and a row the server will not take (no key) is
// refused and told.
#include "SyncServerFixture.h"
#include "TestSupport.h"

#include "core/AsyncThread.h"
#include "core/CloudSyncState.h"
#include "sync/CloudServer.h"
#include "sync/ProtocolDefine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <thread>

using namespace SyncTest;

namespace {

void StampTask(Platform::TSqlDatabase& db, const QString& key, const QString& subject, qlonglong deleted = 0)
{
    // As a task's own write leaves it: a creation time is always stored.
    StampWrite(db, CloudSyncTable("Task"),
               {{"TaskID", key}, {"Subject", subject}, {"DeleteFlag", deleted}, {"CreateDT", qlonglong(1700000000)}});
}

// The task's subject when it is there and not removed, else "-".
QString LiveSubject(Platform::TSqlDatabase& db, const QString& key)
{
    QString subject = QStringLiteral("-");
    Platform::TSqlStatement st(db, QStringLiteral("SELECT Subject FROM Task WHERE TaskID = ? AND DeleteFlag <> 2"));
    st.BindText(1, key);
    if (st.Step())
        subject = st.ColumnText(0);
    return subject;
}

// Copies a folder whole (the server stopped).
void CopyFolder(const QString& from, const QString& to)
{
    QDir(to).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(to));
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir())
            ASSERT_TRUE(QDir().mkpath(target));
        else
            ASSERT_TRUE(QFile::copy(path, target)) << target.toStdString();
    }
}

} // namespace

// A removes task R for good while B and C are away; "compact" drops the
// removal, so B and C are due for a replacing download; the operator backs
// up the server's data folder. B and C come back: each makes a task and
// uploads it, B edits the shared task S, and both drop R as the server
// told them. The operator then puts the backup back. After each
// installation synchronises twice, every task any of them made is on all
// three, B's edit too, and R stays gone. (Before, B's replacing download
// after the restore deleted the task B had made and uploaded, C's the one
// C made, and C's copy of B's edit went back to the old one.)
TEST_F(TSyncServerTest, AnOperatorsBackupPutBackLosesNoRowAndAKnownRemovalStillGoes)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    TSyncFolder& c = Folder("C");
    auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    auto cTask = Open(c, TCloudSyncDatabase::CloudTask);
    StampTask(*aTask, "R", "to be removed");
    StampTask(*aTask, "S", "shared");
    for (TSyncFolder* f : {&a, &b, &c})
        ASSERT_TRUE(RunIn(*f, Settings(*f)).Completed);
    ASSERT_EQ(LiveSubject(*cTask, "R"), "to be removed");
    StampTask(*aTask, "R", "to be removed", 2);
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);

    const QString data = FDir.filePath("server");
    const auto stopped = [&](const std::function<void()>& AWhile) {
        ASSERT_EQ(FServer->Stop(), 0) << FServer->Log().right(2000).toStdString();
        AWhile();
        ASSERT_TRUE(FServer->Start()) << FServer->Log().right(2000).toStdString();
    };
    // B and C unseen for longer than the removal is old.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    stopped([&] {
        int code = -1;
        QByteArray err;
        const QByteArray out = TestSupport::RunProcess(
            ServerProgram(), {"--data", data, "compact", "--older-than", "0"}, {}, &code, &err);
        EXPECT_EQ(code, 0) << err.toStdString();
        EXPECT_TRUE(out.contains("Dropped 1 removals\n2 devices unseen")) << out.toStdString();
        CopyFolder(data, FDir.filePath("backup"));
    });

    StampTask(*bTask, "B1", "made on B");
    StampTask(*bTask, "S", "edited on B");
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    StampTask(*cTask, "C1", "made on C");
    ASSERT_TRUE(RunIn(c, Settings(c)).Completed);
    EXPECT_EQ(LiveSubject(*bTask, "R"), "-");
    EXPECT_EQ(LiveSubject(*cTask, "R"), "-");
    EXPECT_EQ(LiveSubject(*cTask, "S"), "edited on B");

    stopped([&] { CopyFolder(FDir.filePath("backup"), data); });

    for (int round = 0; round < 2; ++round)
        for (TSyncFolder* f : {&a, &b, &c})
            ASSERT_TRUE(RunIn(*f, Settings(*f)).Completed) << "round " << round;
    const struct {
        const char* Name;
        Platform::TSqlDatabase& Db;
    } devices[] = {{"A", *aTask}, {"B", *bTask}, {"C", *cTask}};
    for (const auto& d : devices) {
        SCOPED_TRACE(d.Name);
        EXPECT_EQ(LiveSubject(d.Db, "B1"), "made on B");
        EXPECT_EQ(LiveSubject(d.Db, "C1"), "made on C");
        EXPECT_EQ(LiveSubject(d.Db, "S"), "edited on B");
        EXPECT_EQ(LiveSubject(d.Db, "R"), "-") << "removed for good, as the server knows";
    }
}

// The poll between synchronisations (the program's question whether a run
// is due) learns of an account put back from an older copy too: each
// installation holds more of the account than the copy does, so the poll
// answers that a run is due although no other device changed anything;
// the run sends back what the copy lacks, and the poll after it has nothing
// to tell. (Before, the poll asked only about other devices' changes: the
// installations heard nothing, and the copy lacked their rows until each
// made a change of its own.)
TEST_F(TSyncServerTest, ThePollNoticesAnAccountPutBackFromAnOlderCopy)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    StampTask(*aTask, "S", "shared");
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    const QString data = FDir.filePath("server");
    const auto stopped = [&](const std::function<void()>& AWhile) {
        ASSERT_EQ(FServer->Stop(), 0) << FServer->Log().right(2000).toStdString();
        AWhile();
        ASSERT_TRUE(FServer->Start()) << FServer->Log().right(2000).toStdString();
    };
    stopped([&] { CopyFolder(data, FDir.filePath("backup")); });
    StampTask(*aTask, "A1", "made on A after the backup");
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    ASSERT_EQ(LiveSubject(*bTask, "A1"), "made on A after the backup");

    const auto poll = [&](TSyncFolder& AFolder, Platform::TSqlDatabase& ADb) {
        TAsyncSettings settings;
        settings.CloudUserName = FUser;
        settings.CloudUserPassword = FDigest;
        Platform::TSqlStatement tag(ADb, "SELECT DeviceTag FROM GlobalConfig ORDER BY rowid LIMIT 1");
        EXPECT_TRUE(tag.Step());
        settings.DeviceTag = tag.ColumnText(0);
        settings.CloudServer = QStringLiteral("127.0.0.1:%1").arg(FServer->Port());
        settings.AppDir = AFolder.Path();
        return CloudStatusPoll(settings, {});
    };
    EXPECT_FALSE(poll(a, *aTask)) << "nothing new";
    EXPECT_FALSE(poll(b, *bTask)) << "nothing new";

    stopped([&] { CopyFolder(FDir.filePath("backup"), data); });
    EXPECT_TRUE(poll(a, *aTask)) << "the server holds less than A fetched";
    EXPECT_TRUE(poll(b, *bTask)) << "the server holds less than B fetched";
    // The runs the poll starts: A sends its task back, B fetches.
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    EXPECT_FALSE(poll(a, *aTask));
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    EXPECT_FALSE(poll(b, *bTask));
    EXPECT_FALSE(poll(a, *aTask));
    TSyncFolder& c = Folder("C");
    ASSERT_TRUE(RunIn(c, Settings(c)).Completed);
    auto cTask = Open(c, TCloudSyncDatabase::CloudTask);
    EXPECT_EQ(LiveSubject(*cTask, "A1"), "made on A after the backup");
    EXPECT_EQ(LiveSubject(*bTask, "A1"), "made on A after the backup");
}

// A replacing download removes only the rows the server names: a row the
// installation uploaded that the server lacks for any other reason (here:
// its account's file put back from before that upload, with the
// installation's own mark of what it fetched lost too, so nothing tells it
// that the server went back) goes up again rather than away.
TEST_F(TSyncServerTest, AReplacingDownloadSendsUpARowTheServerLacksThatNobodyRemoved)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    StampTask(*aTask, "R", "to be removed");
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    StampTask(*aTask, "R", "to be removed", 2);
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    const QString data = FDir.filePath("server");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(FServer->Stop(), 0) << FServer->Log().right(3000).toStdString();
    int code = -1;
    TestSupport::RunProcess(ServerProgram(), {"--data", data, "compact", "--older-than", "0"}, {}, &code);
    ASSERT_EQ(code, 0);
    CopyFolder(data, FDir.filePath("backup"));
    ASSERT_TRUE(FServer->Start());
    // B uploads a task without downloading first: its download is the
    // replacing one, then its upload.
    StampTask(*bTask, "B1", "made on B");
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    ASSERT_EQ(LiveSubject(*bTask, "R"), "-");
    ASSERT_EQ(FServer->Stop(), 0) << FServer->Log().right(3000).toStdString();
    CopyFolder(FDir.filePath("backup"), data);
    ASSERT_TRUE(FServer->Start());
    ASSERT_TRUE(QFile::remove(CloudFetchedMark(Settings(b).AppDir)));
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    EXPECT_EQ(LiveSubject(*bTask, "B1"), "made on B");
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    EXPECT_EQ(LiveSubject(*aTask, "B1"), "made on B");
}

// A row nobody could match (no key) stays here, marked, and is told by the
// name the windows give it; every other change goes up all the same.
TEST_F(TSyncServerTest, ARowWithoutItsKeyStaysHereAndEveryOtherChangeGoesUp)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
    StampTask(*aTask, "", "without a key");
    for (const bool english : {true, false}) {
        SCOPED_TRACE(english);
        StampTask(*aTask, english ? "T" : "U", "with a key");
        TCloudSyncRunSettings settings = Settings(a);
        settings.English = english;
        const TCloudSyncResult r = RunIn(a, settings);
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        EXPECT_EQ(r.KeylessCount, 1);
        EXPECT_TRUE(r.CompletedText().contains("1条记录缺少主键，无法同步，仍保留在本机：任务“without a key”"))
            << r.CompletedText().toStdString();
        EXPECT_EQ(CountRows(*aTask, "SELECT COUNT(*) FROM Task WHERE ClientModify = 1"), 1);
        EXPECT_EQ(CountRows(*aTask, "SELECT COUNT(*) FROM Task WHERE ClientModify = 1 AND TaskID = ''"), 1);
    }
    EXPECT_FALSE(FServer->Log().contains("code=131082")) << FServer->Log().right(2000).toStdString();
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    EXPECT_EQ(LiveSubject(*bTask, "T"), "with a key");
    EXPECT_EQ(LiveSubject(*bTask, "U"), "with a key");
    EXPECT_EQ(CountRows(*bTask, "SELECT COUNT(*) FROM Task WHERE TaskID = '' OR TaskID IS NULL"), 0);
}

// The operator puts back a backup of the server's data taken before B
// edited S (which every installation then fetched). The installations come
// back in every order of three; the first to come back has its user edit T
// first, a change the account's copy gets after the restore. After each
// installation has synchronised twice, all three hold B's edit of S (the
// copy held S older, and the installations send back what it lacks) and
// the edit of T made after the restore (newer than anything an
// installation held before); none of the installations whose user changed
// nothing is told of a conflict. (Before, an installation that came back
// after the edit of T sent its older T over it, and the one after it its
// older S, telling "the changes made here were kept".)
class CloudSyncRestoreOrder : public TSyncServerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CloudSyncRestoreOrder, EveryInstallationSendsBackWhatTheCopyLacksAndTakesWhatWasWrittenSince)
{
    std::map<char, TSyncFolder*> folders{{'A', &Folder("A")}, {'B', &Folder("B")}, {'C', &Folder("C")}};
    std::map<char, std::unique_ptr<Platform::TSqlDatabase>> tasks;
    for (auto& [name, folder] : folders)
        tasks[name] = Open(*folder, TCloudSyncDatabase::CloudTask);
    StampTask(*tasks['A'], "S", "S as it was");
    StampTask(*tasks['A'], "T", "T as it was");
    for (const char name : {'A', 'B', 'C'})
        ASSERT_TRUE(RunIn(*folders[name], Settings(*folders[name])).Completed);

    const QString data = FDir.filePath("server");
    ASSERT_EQ(FServer->Stop(), 0);
    CopyFolder(data, FDir.filePath("backup"));
    ASSERT_TRUE(FServer->Start());
    // Made after the backup, and held by every installation.
    StampTask(*tasks['B'], "S", "S edited on B");
    for (const char name : {'B', 'A', 'C'})
        ASSERT_TRUE(RunIn(*folders[name], Settings(*folders[name])).Completed);
    ASSERT_EQ(FServer->Stop(), 0);
    CopyFolder(FDir.filePath("backup"), data);
    ASSERT_TRUE(FServer->Start());

    const QByteArray order(GetParam());
    StampTask(*tasks[order[0]], "T", "T edited after the restore");
    for (int round = 0; round < 2; ++round)
        for (const char name : order) {
            const TCloudSyncResult r = RunIn(*folders[name], Settings(*folders[name]));
            ASSERT_TRUE(r.Completed) << name << " " << r.Error.toStdString();
            EXPECT_EQ(r.Conflicts, 0) << name << " round " << round << ": " << r.CompletedText().toStdString();
        }
    for (const char name : {'A', 'B', 'C'}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LiveSubject(*tasks[name], "S"), "S edited on B");
        EXPECT_EQ(LiveSubject(*tasks[name], "T"), "T edited after the restore");
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, CloudSyncRestoreOrder, ::testing::Values("ABC", "ACB", "BAC", "BCA", "CAB", "CBA"));
