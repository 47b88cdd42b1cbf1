// Synchronisation runs behind another installation's long merge on the
// tests' build of the server, which holds that merge before its commit for
// as long as the test wants (DAYMARK_SERVER_TEST_HOLD_MERGE): an upload
// queued behind it completes and goes up once, and one whose run ends while
// it waits is not merged; the run's response time-out is shortened to a
// second, so that a merge several times longer than the time-out costs the
// test seconds, not minutes.
#include "SyncServerFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <thread>

using namespace SyncTest;

namespace {

void Pause(int AMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(AMs));
}

QString SubjectOf(Platform::TSqlDatabase& ADb, const QString& AKey)
{
    Platform::TSqlStatement st(ADb, "SELECT Subject FROM Task WHERE TaskID = ?");
    st.Bind(1, AKey);
    return st.Step() ? st.ColumnText(0) : QStringLiteral("<none>");
}

class CloudSyncLongMerge : public TSyncServerTest {
protected:
    // The tests' build of the server in place of the fixture's, on the same
    // data: a merge waits before its commit while the hold file exists.
    void StartHolding()
    {
        const auto environment = FHold.Environment();
        FServer = std::make_unique<TestSupport::CloudServerProcess>(
            ServerTestProgram(), FDir.filePath("server"),
            QStringList{QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--progress-hold"),
                        QStringLiteral("200")});
        ASSERT_TRUE(FServer->Start()) << FServer->Log().toStdString();
    }
    void Hold() { ASSERT_TRUE(FHold.Hold()); }
    void Release() { FHold.Release(); }
    bool Held() { return TestSupport::MergeHold::Held(*FServer); }
    // Partial uploads the server holds.
    int Parts()
    {
        int count = 0;
        QDirIterator it(FDir.filePath("server/uploads"), {"*.part"}, QDir::Files, QDirIterator::Subdirectories);
        for (; it.hasNext(); it.next())
            ++count;
        return count;
    }
    // Starts a run and waits until it polls the server for its upload's
    // merge (its "Eof" answered).
    void StartUntilPolling(TCloudSyncRun& ARun, std::atomic<int>& AOverall)
    {
        QObject::connect(&ARun, &TCloudSyncRun::ProgressChanged, &ARun, [&](int AValue, int) { AOverall = AValue; },
                         Qt::DirectConnection);
        ARun.Start();
        QElapsedTimer clock;
        clock.start();
        while (AOverall < 90 && ARun.Running() && clock.elapsed() < TestSupport::PatienceMs)
            Pause(20);
    }
    TestSupport::MergeHold FHold{FDir.filePath("hold")};
};

} // namespace

// A's run uploads 200 tasks, whose merge the server holds. B's run, with a
// response time-out of 1 s standing for the program's 60 s, downloads,
// uploads and sends its "Eof" behind that merge: the "Eof" is answered at
// once (the run reaches its poll of the server), the merge before it stays
// held four time-outs more while B polls "Progress", and once the hold ends
// both runs complete, B having sent its file once; a third installation
// then receives both uploads. (A held "Eof" made B time out, send its file
// again on a new connection, whose close dropped the part, and fail.)
TEST_F(CloudSyncLongMerge, AnUploadBehindAnotherInstallationsLongMergeCompletesAndGoesUpOnce)
{
    StartHolding();
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    {
        auto task = Open(a, TCloudSyncDatabase::CloudTask);
        Platform::TSqlTransaction tx(*task);
        for (int i = 0; i < 200; ++i)
            StampWrite(*task, CloudSyncTable("Task"), {{"TaskID", QStringLiteral("A%1").arg(i)}, {"Subject", "from A"}});
        tx.Commit();
    }
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    StampWrite(*bTask, CloudSyncTable("Task"), {{"TaskID", "B1"}, {"Subject", "from B"}});
    Hold();
    TCloudSyncRun runA(Settings(a));
    runA.Start();
    ASSERT_TRUE(Held()) << FServer->Log().right(2000).toStdString();
    QElapsedTimer clock;

    TCloudSyncRunSettings settings = Settings(b);
    settings.SocketTimeOutMs = 1000;
    TCloudSyncRun runB(settings);
    std::atomic<int> uploads{0}, overall{0};
    runB.SetObserver([&](const char* point, qint64 n) {
        if (QByteArray(point) == "upload-piece" && n == 1)
            ++uploads;
    });
    StartUntilPolling(runB, overall);
    EXPECT_GE(overall.load(), 90) << "the Eof answered while the merge before it is held: "
                                  << runB.Result().ErrorLog.toStdString();
    clock.restart();
    while (runB.Running() && clock.elapsed() < 4 * settings.SocketTimeOutMs)
        Pause(20);
    EXPECT_TRUE(runB.Running()) << "B polls while the merge before its own is held";
    EXPECT_TRUE(runA.Running());
    Release();

    ASSERT_TRUE(runA.Wait(TestSupport::PatienceMs));
    ASSERT_TRUE(runB.Wait(TestSupport::PatienceMs));
    EXPECT_TRUE(runA.Result().Completed) << runA.Result().ErrorLog.toStdString();
    const TCloudSyncResult r = runB.Result();
    EXPECT_TRUE(r.Completed) << r.ErrorLog.toStdString();
    EXPECT_EQ(uploads.load(), 1) << "the file went up once";
    EXPECT_EQ(CountRows(*bTask, "SELECT COUNT(*) FROM Task WHERE ClientModify = 1"), 0);
    TSyncFolder& c = Folder("C");
    ASSERT_TRUE(RunIn(c, Settings(c)).Completed);
    auto cTask = Open(c, TCloudSyncDatabase::CloudTask);
    EXPECT_EQ(CountRows(*cTask, "SELECT COUNT(*) FROM Task WHERE Subject = 'from A'"), 200);
    EXPECT_EQ(CountRows(*cTask, "SELECT COUNT(*) FROM Task WHERE TaskID = 'B1' AND Subject = 'from B'"), 1);
}

// Three installations of one account. B's run queues its upload (a new
// task) behind A's long merge and ends while it waits (stopped, as a lost
// network, the stall limit or a kill end it too): B keeps the task marked
// as not uploaded, and the server merges none of it, so that A and C fetch
// nothing of B's meanwhile. (Merged after B had gone, the task reached A;
// an edit A then made came back to B as a change on the server, where B's
// old copy, still marked, won as "local change kept": A's edit ended in a
// conflict file on every installation.) B's next run sends the task; A
// fetches it, edits it and sends its edit, and every installation ends with
// A's edit and no conflict.
TEST_F(CloudSyncLongMerge, ARunThatEndsWhileItsUploadWaitsHasNothingMergedAndAnEditAfterItIsKept)
{
    StartHolding();
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    TSyncFolder& c = Folder("C");
    auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    auto cTask = Open(c, TCloudSyncDatabase::CloudTask);
    {
        Platform::TSqlTransaction tx(*aTask);
        for (int i = 0; i < 200; ++i)
            StampWrite(*aTask, CloudSyncTable("Task"), {{"TaskID", QStringLiteral("A%1").arg(i)}, {"Subject", "from A"}});
        tx.Commit();
    }
    StampWrite(*bTask, CloudSyncTable("Task"), {{"TaskID", "B1"}, {"Subject", "from B"}});
    Hold();
    TCloudSyncRun runA(Settings(a));
    runA.Start();
    ASSERT_TRUE(Held()) << FServer->Log().right(2000).toStdString();
    {
        TCloudSyncRun runB(Settings(b));
        std::atomic<int> overall{0};
        StartUntilPolling(runB, overall);
        ASSERT_GE(overall.load(), 90) << runB.Result().ErrorLog.toStdString();
        ASSERT_EQ(Parts(), 2) << "A's held part and B's queued one";
        runB.Stop();
        ASSERT_TRUE(runB.Wait(TestSupport::PatienceMs));
        EXPECT_TRUE(runB.Result().Stopped);
    }
    EXPECT_EQ(CountRows(*bTask, "SELECT COUNT(*) FROM Task WHERE TaskID = 'B1' AND ClientModify = 1"), 1);
    // The server learns of the closed connection a moment later.
    QElapsedTimer clock;
    clock.start();
    while (Parts() > 1 && clock.elapsed() < 5000)
        Pause(20);
    EXPECT_EQ(Parts(), 1) << "B's part goes with its run";
    Release();
    ASSERT_TRUE(runA.Wait(TestSupport::PatienceMs));
    ASSERT_TRUE(runA.Result().Completed) << runA.Result().ErrorLog.toStdString();
    for (TSyncFolder* folder : {&a, &c})
        ASSERT_TRUE(RunIn(*folder, Settings(*folder)).Completed);
    EXPECT_EQ(SubjectOf(*aTask, "B1"), "<none>") << "B's upload was merged after its run had ended";
    EXPECT_EQ(SubjectOf(*cTask, "B1"), "<none>");
    EXPECT_EQ(CountRows(*cTask, "SELECT COUNT(*) FROM Task WHERE Subject = 'from A'"), 200);

    std::vector<TCloudSyncResult> results;
    const auto run = [&](TSyncFolder& AFolder) {
        results.push_back(RunIn(AFolder, Settings(AFolder)));
        return results.back().Completed;
    };
    ASSERT_TRUE(run(b));
    EXPECT_EQ(CountRows(*bTask, "SELECT COUNT(*) FROM Task WHERE ClientModify = 1"), 0);
    ASSERT_TRUE(run(a));
    ASSERT_EQ(SubjectOf(*aTask, "B1"), "from B");
    StampWrite(*aTask, CloudSyncTable("Task"), {{"TaskID", "B1"}, {"Subject", "A's edit"}});
    for (TSyncFolder* folder : {&a, &b, &c})
        ASSERT_TRUE(run(*folder));
    for (Platform::TSqlDatabase* db : {aTask.get(), bTask.get(), cTask.get()})
        EXPECT_EQ(SubjectOf(*db, "B1"), "A's edit");
    for (const TCloudSyncResult& r : results)
        EXPECT_EQ(r.Conflicts, 0) << r.ConflictFile.toStdString();
    for (TSyncFolder* folder : {&a, &b, &c})
        EXPECT_TRUE(QDir(folder->Path() + "/Data/Cloud/Conflicts").entryList({"*.db"}, QDir::Files).isEmpty());
}
