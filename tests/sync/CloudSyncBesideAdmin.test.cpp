// Synchronisation runs while the server's operator works beside it during
// another installation's long merge, on the tests' build of the server,
// which holds that merge before its commit for as long as the test wants
// (DAYMARK_SERVER_TEST_HOLD_MERGE): the administration commands that change
// the accounts' files refuse while the server runs, a program that opens
// and closes the account's file takes nothing from the merge, and the
// account's file stays whole for every installation.
#include "SyncServerFixture.h"
#include "TestSupport.h"

#include "sync/ClientSocket.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>

#include <atomic>
#include <thread>

using namespace SyncTest;

namespace {

struct TAdminRun {
    int Code = -1;
    QByteArray Out, Err;
};

class CloudSyncBesideAdmin : public TSyncServerTest {
protected:
    void StartHolding()
    {
        const auto environment = FHold.Environment();
        FServer = std::make_unique<TestSupport::CloudServerProcess>(
            ServerTestProgram(), DataDir(),
            QStringList{QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--progress-hold"),
                        QStringLiteral("200")});
        ASSERT_TRUE(FServer->Start()) << FServer->Log().toStdString();
    }
    QString DataDir() const { return FDir.filePath("server"); }
    // "daymark-server --data DIR ARGS", as the operator runs it.
    TAdminRun Admin(const QStringList& AArgs)
    {
        TAdminRun run;
        run.Out = TestSupport::RunProcess(ServerProgram(), QStringList{QStringLiteral("--data"), DataDir()} + AArgs, {},
                                          &run.Code, &run.Err);
        return run;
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
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The files of the accounts that hold data.
    QStringList AccountFiles() const
    {
        const QDir accounts(DataDir() + QStringLiteral("/accounts"));
        QStringList files;
        for (const QString& name : accounts.entryList({QStringLiteral("*.db")}, QDir::Files))
            files << accounts.filePath(name);
        return files;
    }
    // Another SQLite program (an operator's sqlcipher, compact as it ran
    // beside the server) opens the file and reads it; with AWrite it then
    // tries to commit a write at once, without waiting for a lock
    // (AWritten says whether it did). Answers the rows it read, -1 when it
    // could not.
    qint64 Visit(const QString& AFile, bool* AWritten = nullptr)
    {
        try {
            Platform::TSqlDatabase db;
            db.Open(AFile, DatabaseKey(), false, {16384, 1024});
            Platform::TSqlStatement count(db, QStringLiteral("SELECT count(*) FROM RowVersion"));
            const qint64 rows = count.Step() ? count.ColumnInt64(0) : -1;
            count.Reset();
            if (AWritten) {
                db.SetBusyTimeout(0);
                try {
                    db.ExecScript(QStringLiteral("BEGIN IMMEDIATE; UPDATE AccountState SET Revision = Revision; COMMIT;"));
                    *AWritten = true;
                } catch (const Platform::TSqlError& e) {
                    if (!e.ReportsBusy())
                        throw;
                    *AWritten = false;
                }
            }
            return rows;
        } catch (const Platform::TSqlError& e) {
            ADD_FAILURE() << e.what();
            return -1;
        }
    }
    TestSupport::MergeHold FHold{FDir.filePath("hold")};
};

qint64 TasksFromA(Platform::TSqlDatabase& ADb)
{
    return CountRows(ADb, "SELECT COUNT(*) FROM Task WHERE Subject = 'from A'");
}

} // namespace

// A's run uploads 200 tasks, whose merge the server holds. Meanwhile, twice,
// another installation's run (B's, then C's) downloads and queues its
// upload behind the merge (the server opens the account's file again for
// it), a program of the operator opens the account's file, reads it, finds
// it in use when it tries to write and closes it, leaving the merge's log,
// and the operator runs compact and deletes another account: both refuse
// while the server runs, say why, and change nothing. Once the hold ends the
// three runs complete; A, B and C synchronise again, each holds A's tasks
// and B's, and the account's file reads whole, also after a restart. Stopped, the server
// lets both commands work. (The server's own opening of the file, during
// the merge, dropped the merge's lock on it: the next program to close the
// file removed the merge's log and its index, and a write of another
// program went in beside the merge: with compact run so twice the file was
// left unreadable, every installation failing.)
TEST_F(CloudSyncBesideAdmin, AnAccountsFileStaysWholeWhileTheOperatorWorksDuringALongMerge)
{
    {
        TClientUserRegisterSocket other;
        other.Connect(FServer->Host(), FServer->Port());
        ASSERT_TRUE(other.DoCmdRegister(QStringLiteral("other"), FDigest)) << other.ErrorString().toStdString();
    }
    StartHolding();
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    TSyncFolder& c = Folder("C");
    auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    auto cTask = Open(c, TCloudSyncDatabase::CloudTask);
    StampWrite(*bTask, CloudSyncTable("Task"), {{"TaskID", "B1"}, {"Subject", "from B"}});
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    const QStringList files = AccountFiles();
    ASSERT_EQ(files.size(), 1);
    const qint64 before = Visit(files.first());
    ASSERT_GT(before, 0);
    {
        Platform::TSqlTransaction tx(*aTask);
        for (int i = 0; i < 200; ++i)
            StampWrite(*aTask, CloudSyncTable("Task"), {{"TaskID", QStringLiteral("A%1").arg(i)}, {"Subject", "from A"}});
        tx.Commit();
    }
    ASSERT_TRUE(FHold.Hold());
    TCloudSyncRun runA(Settings(a));
    runA.Start();
    ASSERT_TRUE(TestSupport::MergeHold::Held(*FServer)) << FServer->Log().right(2000).toStdString();

    const QByteArray server = QStringLiteral("daymark-server (process %1)").arg(FServer->Pid()).toUtf8();
    TCloudSyncRun runB(Settings(b)), runC(Settings(c));
    std::atomic<int> overallB{0}, overallC{0};
    const struct {
        TCloudSyncRun& Run;
        std::atomic<int>& Overall;
    } rounds[] = {{runB, overallB}, {runC, overallC}};
    for (const auto& round : rounds) {
        // Another installation downloads and sends its upload, which waits
        // behind the merge.
        StartUntilPolling(round.Run, round.Overall);
        EXPECT_GE(round.Overall.load(), 90) << round.Run.Result().ErrorLog.toStdString();
        bool written = true;
        EXPECT_EQ(Visit(files.first(), &written), before) << "the last committed rows";
        EXPECT_FALSE(written) << "the merge holds the file";
        EXPECT_TRUE(QFileInfo::exists(files.first() + QStringLiteral("-wal"))) << "the merge's log stays";
        for (const QStringList& args : {QStringList{QStringLiteral("compact"), QStringLiteral("--older-than"), QStringLiteral("0")},
                                        QStringList{QStringLiteral("user"), QStringLiteral("delete"), QStringLiteral("other")}}) {
            const TAdminRun run = Admin(args);
            EXPECT_EQ(run.Code, 1) << args.join(QLatin1Char(' ')).toStdString() << ": " << run.Out.toStdString();
            EXPECT_TRUE(run.Err.contains("which " + server + " holds now; nothing was changed"))
                << run.Err.toStdString();
        }
    }
    EXPECT_TRUE(runA.Running()) << "the merge was held throughout";
    FHold.Release();
    for (TCloudSyncRun* run : {&runA, &runB, &runC}) {
        ASSERT_TRUE(run->Wait(TestSupport::PatienceMs));
        EXPECT_TRUE(run->Result().Completed) << run->Result().ErrorLog.toStdString();
    }

    for (TSyncFolder* folder : {&a, &b, &c}) {
        const TCloudSyncResult r = RunIn(*folder, Settings(*folder));
        EXPECT_TRUE(r.Completed) << folder->Path().toStdString() << ": " << r.ErrorLog.toStdString();
    }
    for (Platform::TSqlDatabase* db : {aTask.get(), bTask.get(), cTask.get()}) {
        EXPECT_EQ(TasksFromA(*db), 200);
        EXPECT_EQ(CountRows(*db, "SELECT COUNT(*) FROM Task WHERE TaskID = 'B1' AND Subject = 'from B'"), 1);
    }
    EXPECT_GE(Visit(files.first()), before + 200);

    ASSERT_EQ(FServer->Stop(), 0);
    {
        Platform::TSqlDatabase check;
        check.Open(files.first(), DatabaseKey(), false, {16384, 1024});
        EXPECT_NO_THROW(check.QuickCheck());
    }
    const TAdminRun compact = Admin({QStringLiteral("compact"), QStringLiteral("--older-than"), QStringLiteral("0")});
    EXPECT_EQ(compact.Code, 0) << compact.Err.toStdString();
    const TAdminRun deleted = Admin({QStringLiteral("user"), QStringLiteral("delete"), QStringLiteral("other")});
    EXPECT_EQ(deleted.Code, 0) << deleted.Err.toStdString();
    EXPECT_TRUE(Admin({QStringLiteral("user"), QStringLiteral("list")}).Out.startsWith(FUser.toUtf8() + '\t'));

    FServer = std::make_unique<TestSupport::CloudServerProcess>(ServerProgram(), DataDir(),
                                                                QStringList{QStringLiteral("--hash-iterations"),
                                                                            QStringLiteral("1000")});
    ASSERT_TRUE(FServer->Start()) << FServer->Log().toStdString();
    TSyncFolder& d = Folder("D");
    const TCloudSyncResult r = RunIn(d, Settings(d));
    EXPECT_TRUE(r.Completed) << r.ErrorLog.toStdString();
    EXPECT_EQ(TasksFromA(*Open(d, TCloudSyncDatabase::CloudTask)), 200);
}
