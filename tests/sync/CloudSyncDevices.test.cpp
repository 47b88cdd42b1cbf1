// The account's devices as the server keeps them, with the program's own
// synchronisation and the real daymark-server and its administration
// commands: a device away longer than compact's cut-off holds no removal
// back and, when it comes back, its copy is replaced by the account's rows
// (its own changes made meanwhile kept and sent); a download's "Completed"
// answered while a merge holds the account outlives a kill of the server.
// The server's "100 days" are its files' times set back while it is
// stopped, as the operator's commands run.
#include "SyncServerFixture.h"
#include "TestSupport.h"

#include "sync/ClientSocket.h"
#include "sync/CloudSync.Table.h"

#include <QDir>
#include <QElapsedTimer>

#include <atomic>
#include <thread>

using namespace SyncTest;

namespace {

constexpr qint64 Day = 86400;

class CloudSyncDevices : public TSyncServerTest {
protected:
    // The server (AProgram, the fixture's by default) on the same data.
    void StartServer(const QString& AProgram = ServerProgram())
    {
        FServer = std::make_unique<TestSupport::CloudServerProcess>(
            AProgram, FDir.filePath("server"),
            QStringList{QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--progress-hold"),
                        QStringLiteral("200")});
        ASSERT_TRUE(FServer->Start()) << FServer->Log().toStdString();
    }
    void StopServer() { ASSERT_EQ(FServer->Stop(), 0) << FServer->Log().right(2000).toStdString(); }
    // An administration command on the server's data (the server stopped).
    QString Admin(const QStringList& AArgs, int AExpected = 0)
    {
        int code = -1;
        QByteArray err;
        const QByteArray out = TestSupport::RunProcess(
            ServerProgram(), QStringList{QStringLiteral("--data"), FDir.filePath("server")} + AArgs, {}, &code, &err);
        EXPECT_EQ(code, AExpected) << AArgs.join(' ').toStdString() << ": " << err.toStdString();
        return QString::fromUtf8(out);
    }
    // The line of "device list" that names the device, empty when none.
    QString DeviceLine(const QString& ATag)
    {
        for (const QString& line : Admin({QStringLiteral("device"), QStringLiteral("list"), FUser}).split('\n'))
            if (line.startsWith(ATag + QLatin1Char('\t')))
                return line;
        return {};
    }
    // Runs SQL in the account's file on the server (the server stopped):
    // there is one account.
    void InAccountFile(const QString& ASql)
    {
        const QStringList files = QDir(FDir.filePath("server/accounts")).entryList({QStringLiteral("*.db")}, QDir::Files);
        ASSERT_EQ(files.size(), 1);
        Platform::TSqlDatabase file;
        file.Open(FDir.filePath("server/accounts/") + files[0], DatabaseKey(), false, {16384, 1024});
        file.ExecScript(ASql);
    }
    // The removals on the server made 100 days ago, as if they were.
    void AgeRemovals() { InAccountFile(QStringLiteral("UPDATE RowVersion SET ChangedAt = ChangedAt - %1;").arg(100 * Day)); }
    QString DeviceTag(TSyncFolder& AFolder)
    {
        auto task = Open(AFolder, TCloudSyncDatabase::CloudTask);
        Platform::TSqlStatement st(*task, QStringLiteral("SELECT DeviceTag FROM GlobalConfig"));
        return st.Step() ? st.ColumnText(0) : QString();
    }
    void Write(Platform::TSqlDatabase& ADb, const QString& AKey, const QString& ASubject, qlonglong ADeleteFlag = 0)
    {
        StampWrite(ADb, CloudSyncTable("Task"), {{"TaskID", AKey}, {"Subject", ASubject}, {"DeleteFlag", ADeleteFlag}});
    }
    // The status poll's answer for the device: whether the server holds
    // something it has not fetched.
    bool Status(const QString& ATag)
    {
        TClientSyncDownloadSocket s;
        s.Connect(FServer->Host(), FServer->Port());
        bool status = false;
        EXPECT_TRUE(s.DoCmdLoginMD5(FUser, FDigest) && s.DoCmdDataStatus(ATag, status)) << s.ErrorString().toStdString();
        return status;
    }
    TCloudSyncResult Run(TSyncFolder& AFolder)
    {
        const TCloudSyncResult result = RunIn(AFolder, Settings(AFolder));
        EXPECT_TRUE(result.Completed) << AFolder.Path().toStdString() << ": " << result.ErrorLog.toStdString();
        return result;
    }
};

// "subject/DeleteFlag" of the task; "<removed>" when the installation has
// no row of it or has it removed for good (the program's purge of tasks
// joins the run where the task store is registered, not here).
std::string Task(Platform::TSqlDatabase& ADb, const QString& AKey)
{
    Platform::TSqlStatement st(ADb, "SELECT Subject, DeleteFlag FROM Task WHERE TaskID = ?");
    st.Bind(1, AKey);
    if (!st.Step() || st.ColumnInt64(1) == 2)
        return "<removed>";
    return (st.ColumnText(0) + QLatin1Char('/') + QString::number(st.ColumnInt64(1))).toStdString();
}

} // namespace

// A and B hold four tasks. B goes away and edits two of them and adds one;
// A removes two for good, one of them among B's edits. 100 days later the
// operator's "compact --older-than 90" drops both removals, B, unseen since,
// holding nothing back, and lists B as due to download in full; B's status
// poll says there is something to fetch. B comes
// back: the server's rows replace its copy, so the task removed elsewhere
// goes from B too (merged, B would keep it, and bring it back with its next
// edit), while B's own changes, the edit of the removed task among them,
// are kept and sent (its edit of a task A did not change counts as a
// conflict, as a full download's does), and so is its configuration; A then
// holds them, and no device has the removed task. (B's unfetched removals were kept for good.)
TEST_F(CloudSyncDevices, ADeviceAwayPastTheCutOffHoldsNoRemovalBackAndComesBackToTheAccountsRows)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    for (const char* key : {"gone", "edited", "removed-edited", "kept"})
        Write(*aTask, key, "from A");
    Run(a);
    Run(b);
    const QString bTag = DeviceTag(b);
    ASSERT_EQ(Task(*bTask, "gone"), "from A/0");

    Write(*bTask, "edited", "B's edit");
    Write(*bTask, "removed-edited", "B's edit");
    Write(*bTask, "new", "B's new task");
    Write(*aTask, "gone", "from A", 2);
    Write(*aTask, "removed-edited", "from A", 2);
    Run(a);
    ASSERT_EQ(Task(*aTask, "gone"), "<removed>") << "removed on A";

    StopServer();
    AgeRemovals();
    InAccountFile(QStringLiteral("UPDATE Device SET LastSeen = LastSeen - %1 WHERE DeviceTag = '%2';").arg(100 * Day).arg(bTag));
    const QString compacted = Admin({QStringLiteral("compact"), QStringLiteral("--older-than"), QStringLiteral("90")});
    EXPECT_TRUE(compacted.contains("Dropped 2 removals\n1 devices unseen for longer than that missed"))
        << compacted.toStdString();
    EXPECT_TRUE(DeviceLine(bTag).endsWith("\tdownloads in full when it comes back")) << DeviceLine(bTag).toStdString();
    StartServer();
    EXPECT_TRUE(Status(bTag)) << "B has removals to catch up with, dropped as they are";
    // A list entry of B's configuration the server never had: the
    // configuration loses nothing to a replacing download.
    auto bConfig = Open(b, TCloudSyncDatabase::Config);
    bConfig->ExecScript("INSERT INTO TaskConfig (TaskConfigID, ConfigType, ConfigValue, OrderIndex, DeleteFlag,"
                        " CreateDT, UpdateDT, ClientModify) VALUES ('local-only', 1, '@家', 99, 0, 0, 0, 0);");

    const TCloudSyncResult back = Run(b);
    EXPECT_EQ(Task(*bTask, "gone"), "<removed>") << "removed elsewhere, and gone from B";
    EXPECT_EQ(Task(*bTask, "removed-edited"), "B's edit/0");
    EXPECT_EQ(Task(*bTask, "edited"), "B's edit/0");
    EXPECT_EQ(Task(*bTask, "new"), "B's new task/0");
    EXPECT_EQ(Task(*bTask, "kept"), "from A/0");
    EXPECT_EQ(CountRows(*bTask, "SELECT COUNT(*) FROM Task WHERE ClientModify = 1"), 0) << "B's changes went up";
    EXPECT_EQ(back.Conflicts, 0) << "B's edit of a task the server holds as they last agreed is no conflict";
    EXPECT_EQ(CountRows(*bConfig, "SELECT COUNT(*) FROM TaskConfig WHERE TaskConfigID = 'local-only' AND DeleteFlag = 0"), 1);
    Run(a);
    EXPECT_EQ(Task(*aTask, "gone"), "<removed>");
    EXPECT_EQ(Task(*aTask, "removed-edited"), "B's edit/0");
    EXPECT_EQ(Task(*aTask, "edited"), "B's edit/0");
    EXPECT_EQ(Task(*aTask, "new"), "B's new task/0");
    Run(b);
    EXPECT_EQ(Task(*bTask, "gone"), "<removed>");
    EXPECT_EQ(Task(*bTask, "new"), "B's new task/0");

    EXPECT_FALSE(Status(bTag));
    StopServer();
    const QString line = DeviceLine(bTag);
    EXPECT_FALSE(line.isEmpty());
    EXPECT_FALSE(line.contains("downloads in full")) << line.toStdString();
}

// A's upload is merged, the tests' server holding its merge before its
// commit; B's first run downloads the account meanwhile and is answered
// "Completed"; the server is then killed (kill -9) with the merge held.
// B's fetch is there for the operator while the server is down, and for
// compact: A removes the task B fetched, and "compact --older-than 90" a
// hundred days later keeps the removal, which B has not fetched; B's next
// run removes the task. (Remembered in memory only, B's fetch died with the
// server: B, with no row on the server, held nothing back, the removal was
// dropped, and B, downloading in full as a new device, kept the task for
// good.)
TEST_F(CloudSyncDevices, ADownloadCompletedDuringAMergeOutlivesASuddenEndOfTheServer)
{
    TestSupport::MergeHold hold(FDir.filePath("hold"));
    {
        const auto environment = hold.Environment();
        StartServer(ServerTestProgram());
    }
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    Write(*aTask, "shared", "from A");
    Run(a);

    ASSERT_TRUE(hold.Hold());
    Write(*aTask, "more", "from A");
    TCloudSyncRun runA(Settings(a));
    runA.Start();
    ASSERT_TRUE(TestSupport::MergeHold::Held(*FServer)) << FServer->Log().right(2000).toStdString();
    TCloudSyncRun runB(Settings(b));
    std::atomic<int> overall{0};
    QObject::connect(&runB, &TCloudSyncRun::ProgressChanged, &runB, [&](int AValue, int) { overall = AValue; },
                     Qt::DirectConnection);
    runB.Start();
    QElapsedTimer clock;
    clock.start();
    // Past 50: its download is merged and "Completed" answered.
    while (overall < 60 && runB.Running() && clock.elapsed() < TestSupport::PatienceMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(overall.load(), 60) << runB.Result().ErrorLog.toStdString();
    ASSERT_EQ(Task(*bTask, "shared"), "from A/0");
    FServer->Kill();
    hold.Release();
    ASSERT_TRUE(runA.Wait(TestSupport::PatienceMs));
    ASSERT_TRUE(runB.Wait(TestSupport::PatienceMs));
    EXPECT_FALSE(runB.Result().Completed);

    const QString bTag = DeviceTag(b);
    EXPECT_TRUE(DeviceLine(bTag).contains("\tfetched 1 of 1")) << "B's fetch, while the server is down: "
                                                                << DeviceLine(bTag).toStdString();
    StartServer();
    Write(*aTask, "shared", "from A", 2);
    Run(a);
    StopServer();
    AgeRemovals();
    const QString compacted = Admin({QStringLiteral("compact"), QStringLiteral("--older-than"), QStringLiteral("90")});
    EXPECT_TRUE(compacted.contains("Dropped 0 removals\nKept 1 removals")) << compacted.toStdString();
    StartServer();
    Run(b);
    EXPECT_EQ(Task(*bTask, "shared"), "<removed>") << "B fetched the removal";
    EXPECT_EQ(Task(*bTask, "more"), "from A/0");
}
