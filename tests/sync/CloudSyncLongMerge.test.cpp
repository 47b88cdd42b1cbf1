// A synchronisation run whose upload comes behind another installation's
// long merge on the real server: the server holds that merge before its
// commit for as long as the test wants (DAYMARK_SERVER_TEST_HOLD_MERGE),
// and the run's response time-out is shortened to a second, so that a
// merge several times longer than the time-out costs the test seconds,
// not minutes.
#include "SyncServerFixture.h"
#include "TestSupport.h"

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

} // namespace

// A's run uploads 200 tasks, whose merge the server holds. B's run, with a
// response time-out of 1 s standing for the program's 60 s, downloads,
// uploads and sends its "Eof" behind that merge: the "Eof" is answered at
// once (the run reaches its poll of the server), the merge before it stays
// held four time-outs more while B polls "Progress", and once the hold ends
// both runs complete, B having sent its file once; a third installation
// then receives both uploads. (A held "Eof" made B time out, send its file
// again on a new connection, whose close dropped the part, and fail.)
TEST_F(TSyncServerTest, AnUploadBehindAnotherInstallationsLongMergeCompletesAndGoesUpOnce)
{
    const QString hold = FDir.filePath("hold");
    {
        TestSupport::ScopedEnv env("DAYMARK_SERVER_TEST_HOLD_MERGE", hold.toUtf8());
        FServer = std::make_unique<TestSupport::CloudServerProcess>(
            ServerProgram(), FDir.filePath("server"),
            QStringList{QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--progress-hold"),
                        QStringLiteral("200")});
        ASSERT_TRUE(FServer->Start()) << FServer->Log().toStdString();
    }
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
    {
        QFile file(hold);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TCloudSyncRun runA(Settings(a));
    runA.Start();
    QElapsedTimer clock;
    clock.start();
    while (!FServer->Log().contains("merge held while") && clock.elapsed() < TestSupport::PatienceMs)
        Pause(20);
    ASSERT_TRUE(FServer->Log().contains("merge held while")) << FServer->Log().right(2000).toStdString();

    TCloudSyncRunSettings settings = Settings(b);
    settings.SocketTimeOutMs = 1000;
    TCloudSyncRun runB(settings);
    std::atomic<int> uploads{0}, overall{0};
    runB.SetObserver([&](const char* point, qint64 n) {
        if (QByteArray(point) == "upload-piece" && n == 1)
            ++uploads;
    });
    QObject::connect(&runB, &TCloudSyncRun::ProgressChanged, &runB, [&](int AOverall, int) { overall = AOverall; },
                     Qt::DirectConnection);
    runB.Start();
    clock.restart();
    while (overall < 90 && runB.Running() && clock.elapsed() < TestSupport::PatienceMs)
        Pause(20);
    EXPECT_GE(overall.load(), 90) << "the Eof answered while the merge before it is held: "
                                  << runB.Result().ErrorLog.toStdString();
    clock.restart();
    while (runB.Running() && clock.elapsed() < 4 * settings.SocketTimeOutMs)
        Pause(20);
    EXPECT_TRUE(runB.Running()) << "B polls while the merge before its own is held";
    EXPECT_TRUE(runA.Running());
    QFile::remove(hold);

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
