// The synchronisation run against the real server on loopback: the edge
// cases of a run, retries and failures through the cutting proxy, full
// synchronisation, stops at every kind of moment, an edit during a run,
// the progress it reports and the purge mark.
#include "CuttingProxy.h"
#include "SyncServerFixture.h"
#include "TestSupport.h"

#include "core/ClientDataChange.h"
#include "core/CloudSyncState.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "sync/ProtocolDefine.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>

#include <functional>
#include <thread>

using namespace SyncTest;

namespace {

void StampTask(Platform::TSqlDatabase& db, const QString& key, const QString& subject, qlonglong deleted = 0)
{
    // As a task's own write leaves it: a creation time is always stored.
    StampWrite(db, CloudSyncTable("Task"),
               {{"TaskID", key}, {"Subject", subject}, {"DeleteFlag", deleted}, {"CreateDT", qlonglong(1700000000)}});
}

qint64 Marked(Platform::TSqlDatabase& db, const QString& table = QStringLiteral("Task"))
{
    return CountRows(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ClientModify = 1").arg(table));
}

// Transfer files left in the folder's temporary folders.
int TransferFilesLeft(TSyncFolder& folder)
{
    int n = 0;
    QDirIterator it(folder.Path() + "/Template", {"CloudSync.db"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// Every file of a folder with the hash of its bytes, by its path in the
// folder.
QMap<QString, QByteArray> FileHashes(TSyncFolder& folder)
{
    QMap<QString, QByteArray> hashes;
    QDirIterator it(folder.Path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            hashes.insert(QDir(folder.Path()).relativeFilePath(file.fileName()),
                          QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    return hashes;
}

QString SubjectOf(Platform::TSqlDatabase& db, const QString& key)
{
    Platform::TSqlStatement st(db, "SELECT Subject FROM Task WHERE TaskID = ?");
    st.Bind(1, key);
    return st.Step() ? st.ColumnText(0) : QStringLiteral("<none>");
}

} // namespace

TEST_F(TSyncServerTest, AnEmptyRunLogsEveryGroupWithZeroAndCompletes)
{
    TSyncFolder& a = Folder("A");
    TRecord record;
    const TCloudSyncResult r = RunIn(a, Settings(a), &record);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    EXPECT_EQ(r.Counts, (std::array<int, sgGroupCount>{}));
    EXPECT_EQ(record.Log.count("    事务：同步0条记录"), 2);
    EXPECT_EQ(record.Log.count("    附件：同步0条记录"), 2);
    EXPECT_EQ(record.Log.first(), "开始同步");
    EXPECT_EQ(record.Log.last(), "同步完成");
    EXPECT_EQ(TransferFilesLeft(a), 0);
    EXPECT_TRUE(r.ClearsClientDataChange());
}

// The transfer template is read by a run alone (the upload file and the
// conflict files are its copies): a damaged one fails the run before it
// writes anything, the server's rows unmerged and every file of the folder
// as it was, with the program's text for a damaged database.
TEST_F(TSyncServerTest, ADamagedTransferTemplateFailsTheRunBeforeItWritesAnything)
{
    TSyncFolder& a = Folder("A");
    StampTask(*Open(a, TCloudSyncDatabase::CloudTask), "T", "from A");
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);

    TSyncFolder& b = Folder("B");
    const QString transfer = b.Path() + QStringLiteral("/Config/CloudSync.db");
    TestSupport::DamagePage(transfer, QFileInfo(transfer).size() / 1024);
    const QMap<QString, QByteArray> before = FileHashes(b);
    const TCloudSyncResult r = RunIn(b, Settings(b));
    EXPECT_FALSE(r.Completed);
    EXPECT_EQ(r.Error, QStringLiteral("数据库“%1”已损坏，请用备份数据文件还原数据"
                                      "（“数据”菜单的“还原数据”）")
                           .arg(transfer));
    EXPECT_EQ(FileHashes(b), before);
    EXPECT_EQ(SubjectOf(*Open(b, TCloudSyncDatabase::CloudTask), "T"), QStringLiteral("<none>"));
}

TEST_F(TSyncServerTest, CountersHoldTheLargestUploadedCountOfEachGroup)
{
    TSyncFolder& a = Folder("A");
    auto task = Open(a, TCloudSyncDatabase::CloudTask);
    auto knowledge = Open(a, TCloudSyncDatabase::CloudKnowledge);
    for (int i = 0; i < 3; ++i)
        StampTask(*task, QStringLiteral("T%1").arg(i), "t");
    for (int i = 0; i < 2; ++i)
        StampWrite(*task, CloudSyncTable("TaskContact"), {{"TaskContactID", QStringLiteral("C%1").arg(i)}});
    StampWrite(*knowledge, CloudSyncTable("Diary"), {{"DiaryID", "D"}});
    const TCloudSyncResult r = RunIn(a, Settings(a));
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    EXPECT_EQ(r.Counts[sgTask], 3);
    EXPECT_EQ(r.Counts[sgDiary], 1);
    EXPECT_EQ(r.Counts[sgContact], 0);
    EXPECT_EQ(Marked(*task), 0);
    EXPECT_EQ(Marked(*knowledge, "Diary"), 0);

    // B receives them; a further run on each transfers nothing.
    // B receives them (with A's option rows); once both sent their own, a
    // further run on each transfers nothing.
    TSyncFolder& b = Folder("B");
    const TCloudSyncResult rb = RunIn(b, Settings(b));
    ASSERT_TRUE(rb.Completed);
    EXPECT_GE(rb.MergedRows, 6);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    EXPECT_EQ(CountRows(*bTask, "SELECT COUNT(*) FROM Task"), 3);
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    EXPECT_EQ(RunIn(b, Settings(b)).MergedRows, 0);
    EXPECT_EQ(RunIn(a, Settings(a)).MergedRows, 0);
}

TEST_F(TSyncServerTest, AnUploadSucceedsAtTheThirdAttemptAndThreeFailuresStopTheRun)
{
    TSyncFolder& a = Folder("A");
    auto task = Open(a, TCloudSyncDatabase::CloudTask);
    StampTask(*task, "T", "first");
    for (const int failures : {2, 3}) {
        SCOPED_TRACE(failures);
        TCuttingProxy proxy("127.0.0.1", FServer->Port());
        for (int i = 0; i < failures; ++i)
            proxy.AddRule({sfSyncUpload, i, /*FromServer=*/false, 20000, TCuttingProxy::Cut});
        TRecord record;
        const TCloudSyncResult r = RunIn(a, Settings(a, proxy.Port()), &record);
        EXPECT_EQ(proxy.Connections(sfSyncUpload), 3);
        EXPECT_EQ(r.Completed, failures == 2) << r.Error.toStdString();
        EXPECT_EQ(Marked(*task), failures == 2 ? 0 : 1);
        if (failures == 3) {
            EXPECT_FALSE(r.Error.isEmpty());
            EXPECT_FALSE(r.ClearsClientDataChange());
        }
        EXPECT_EQ(TransferFilesLeft(a), 0);
        StampTask(*task, "T", "again");
    }
}

TEST_F(TSyncServerTest, ThreeFailedDownloadsStopTheRunBeforeAnyUpload)
{
    TSyncFolder& a = Folder("A");
    auto task = Open(a, TCloudSyncDatabase::CloudTask);
    StampTask(*task, "T", "kept for later");
    TCuttingProxy proxy("127.0.0.1", FServer->Port());
    for (int i = 0; i < 3; ++i)
        proxy.AddRule({sfSyncDownload, i, /*FromServer=*/true, 3000, TCuttingProxy::Cut});
    const TCloudSyncResult r = RunIn(a, Settings(a, proxy.Port()));
    EXPECT_FALSE(r.Completed);
    EXPECT_FALSE(r.Error.isEmpty());
    EXPECT_EQ(proxy.Connections(sfSyncDownload), 3);
    EXPECT_EQ(proxy.Connections(sfSyncUpload), 0);
    EXPECT_EQ(Marked(*task), 1);
    // A download cut once is taken at the next attempt.
    TCuttingProxy once("127.0.0.1", FServer->Port());
    once.AddRule({sfSyncDownload, 0, true, 3000, TCuttingProxy::Cut});
    EXPECT_TRUE(RunIn(a, Settings(a, once.Port())).Completed);
}

TEST_F(TSyncServerTest, FullSynchronisationUploadsEveryRowAndTheServerMayDemandIt)
{
    TSyncFolder& a = Folder("A");
    auto task = Open(a, TCloudSyncDatabase::CloudTask);
    // The account is empty: the server demands a full upload, so rows not
    // marked as changed go up too.
    StampTask(*task, "OLD", "unmarked");
    task->ExecScript("UPDATE Task SET ClientModify = 0");
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    TSyncFolder& b = Folder("B");
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    EXPECT_EQ(SubjectOf(*bTask, "OLD"), "unmarked");

    // Now the account holds rows: unmarked rows stay home unless the box is
    // ticked; then every row goes, removed ones included.
    StampTask(*task, "BIN", "recycle bin", 1);
    StampTask(*task, "GONE", "removed", 2);
    task->ExecScript("UPDATE Task SET ClientModify = 0");
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    EXPECT_EQ(SubjectOf(*bTask, "BIN"), "<none>");
    TCloudSyncRunSettings full = Settings(a);
    full.FullSync = true;
    const TCloudSyncResult r = RunIn(a, full);
    ASSERT_TRUE(r.Completed);
    EXPECT_EQ(r.Counts[sgTask], 3);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    EXPECT_EQ(CountRows(*bTask, "SELECT COUNT(*) FROM Task WHERE TaskID IN ('BIN', 'GONE') AND DeleteFlag > 0"), 2);
}

TEST_F(TSyncServerTest, ASilentRunWithNothingListeningFailsAndLeavesTheMark)
{
    TSyncFolder& a = Folder("A");
    TCuttingProxy closed("127.0.0.1", 1);
    const int port = closed.Port();
    TCloudSyncRunSettings s = Settings(a, port);
    s.Server.Port = FServer->Port() + 1 == port ? port + 1 : FServer->Port() + 1; // nobody listens there
    const TCloudSyncResult r = RunIn(a, s);
    EXPECT_FALSE(r.Completed);
    const QString failed = LoadResString(LanguageCtr_Form::sdxFormConnectSvrFailed).section("%s", 0, 0);
    EXPECT_TRUE(r.Error.startsWith(failed)) << r.Error.toStdString();
    EXPECT_FALSE(r.ClearsClientDataChange());
}

TEST_F(TSyncServerTest, AnEditDuringTheRunStaysMarkedAndGoesUpNextTime)
{
    TSyncFolder& a = Folder("A");
    auto task = Open(a, TCloudSyncDatabase::CloudTask);
    StampTask(*task, "T", "before");
    const TCloudSyncResult r = RunIn(a, Settings(a), nullptr, [&](TCloudSyncRun& run) {
        run.SetObserver([&](const char* point, qint64) {
            if (QByteArray(point) == "server-done") {
                Platform::TSqlDatabase user;
                user.Open(a.DatabaseFile(TCloudSyncDatabase::CloudTask), DatabaseKey());
                StampTask(user, "T", "during");
                MarkClientDataChange();
            }
        });
    });
    ASSERT_TRUE(r.Completed);
    EXPECT_FALSE(r.ClearsClientDataChange());
    EXPECT_EQ(Marked(*task), 1);
    const TCloudSyncResult next = RunIn(a, Settings(a));
    ASSERT_TRUE(next.Completed);
    EXPECT_EQ(next.Counts[sgTask], 1);
    EXPECT_EQ(Marked(*task), 0);
    TSyncFolder& b = Folder("B");
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    EXPECT_EQ(SubjectOf(*bTask, "T"), "during");
}

TEST_F(TSyncServerTest, AStopEndsTheRunWithinASecondWhereverItIs)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    // B uploads enough for a download and a merge of several pieces.
    {
        auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
        for (int i = 0; i < 400; ++i)
            StampTask(*bTask, QStringLiteral("B%1").arg(i), QString(300, QChar(0x4E00 + i)));
        ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    }
    auto task = Open(a, TCloudSyncDatabase::CloudTask);
    for (int i = 0; i < 300; ++i)
        StampTask(*task, QStringLiteral("A%1").arg(i), QString(300, QChar(0x5E00 + i)));

    enum TWhere { Connecting, StalledPoll, MidDownload, MidMerge, MidUpload, PollAfterEof };
    struct TCase {
        const char* Name;
        TWhere Where;
    };
    for (const TCase c : {TCase{"connecting", Connecting}, TCase{"stalled poll", StalledPoll},
                          TCase{"mid-download", MidDownload}, TCase{"mid-merge", MidMerge},
                          TCase{"mid-upload", MidUpload}, TCase{"poll after Eof", PollAfterEof}}) {
        SCOPED_TRACE(c.Name);
        TCuttingProxy proxy("127.0.0.1", FServer->Port());
        if (c.Where == Connecting)
            proxy.SetBlackHole(true);
        if (c.Where == StalledPoll)
            proxy.AddRule({sfSyncDownload, 0, true, 200, TCuttingProxy::Stall});
        const bool afterTimer = c.Where == Connecting || c.Where == StalledPoll;
        TCloudSyncRun run(Settings(a, proxy.Port()));
        QElapsedTimer stopped;
        std::atomic<bool> asked{false};
        const auto stop = [&] {
            if (!asked.exchange(true)) {
                stopped.start();
                run.Stop();
            }
        };
        run.SetObserver([&](const char* point, qint64 n) {
            if ((c.Where == MidMerge && QByteArray(point) == "merge-row" && n == 50) ||
                (c.Where == MidUpload && QByteArray(point) == "upload-piece" && n == 1))
                stop();
        });
        QObject::connect(&run, &TCloudSyncRun::BytesChanged, &run, [&](qint64 done, qint64 total) {
            if (c.Where == MidDownload && done > 0 && done < total && !run.StopRequested())
                stop();
        }, Qt::DirectConnection);
        QObject::connect(&run, &TCloudSyncRun::ProgressChanged, &run, [&](int overall, int step) {
            if (c.Where == PollAfterEof && overall == 90 && step == 0)
                stop();
        }, Qt::DirectConnection);
        run.Start();
        if (afterTimer) {
            QThread::msleep(700);
            stop();
        }
        ASSERT_TRUE(run.Wait(30000));
        ASSERT_TRUE(asked.load()) << "the stop point was not reached";
        EXPECT_LE(stopped.elapsed(), 1000);
        const TCloudSyncResult r = run.Result();
        EXPECT_TRUE(r.Stopped);
        EXPECT_FALSE(r.Completed);
        EXPECT_FALSE(r.ClearsClientDataChange());
        EXPECT_EQ(TransferFilesLeft(a), 0);
        EXPECT_EQ(Marked(*task), 300);
    }
    // The next run converges.
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    const auto mine = Snapshot(*task, "Task", "TaskID");
    const auto theirs = Snapshot(*bTask, "Task", "TaskID");
    EXPECT_EQ(QStringList(mine.keys()), QStringList(theirs.keys()));
    for (auto it = mine.begin(); it != mine.end(); ++it)
        EXPECT_EQ(it.value().join(" | "), theirs.value(it.key()).join(" | "));
    EXPECT_EQ(CountRows(*bTask, "SELECT COUNT(*) FROM Task"), 700);
}

TEST_F(TSyncServerTest, ProgressRisesPassesTheTableStepsAndEndsAtOneHundred)
{
    TSyncFolder& a = Folder("A");
    auto task = Open(a, TCloudSyncDatabase::CloudTask);
    StampTask(*task, "T", "t");
    TRecord record;
    ASSERT_TRUE(RunIn(a, Settings(a), &record).Completed);
    const auto& p = record.Progress;
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back(), std::make_pair(100, 100));
    std::map<int, std::set<int>> steps;
    for (size_t i = 1; i < p.size(); ++i)
        EXPECT_GE(p[i].first, p[i - 1].first);
    for (const auto& [overall, step] : p)
        steps[overall].insert(step);
    for (const TCloudSyncTable& t : CloudSyncTables()) {
        EXPECT_TRUE(steps[40].count(t.MergeStep)) << t.Table.toStdString();
        EXPECT_TRUE(steps[70].count(t.UploadStep)) << t.Table.toStdString();
    }
    for (int overall : {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100})
        EXPECT_TRUE(steps.count(overall)) << overall;
}

TEST_F(TSyncServerTest, AfterARestoreTheNextRunDownloadsInFullOnce)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    auto task = Open(a, TCloudSyncDatabase::CloudTask);
    StampTask(*task, "T", "fetched before");
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    // B goes back to a backup made before it fetched the row.
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    bTask->ExecScript("DELETE FROM Task");
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    EXPECT_EQ(SubjectOf(*bTask, "T"), "<none>"); // the server counts it as fetched
    ASSERT_TRUE(SetCloudFullDownloadMark(b.Path() + "/"));
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    EXPECT_EQ(SubjectOf(*bTask, "T"), "fetched before");
    EXPECT_FALSE(QFile::exists(CloudFullDownloadMark(b.Path() + "/")));
}

TEST_F(TSyncServerTest, ConflictFilesKeepTheServersRowAndOnlyTheNewestHundredStay)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    auto task = Open(a, TCloudSyncDatabase::CloudTask);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    StampTask(*task, "T", "start");
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    const QString folder = b.Path() + "/Data/Cloud/Conflicts/";
    QDir().mkpath(folder);
    for (int i = 0; i < TCloudSyncRun::ConflictFilesKept; ++i)
        QFile(folder + QStringLiteral("20000101-000000-%1.db").arg(i, 3, 10, QChar('0'))).open(QIODevice::WriteOnly);
    StampTask(*task, "T", "A's");
    StampTask(*bTask, "T", "B's");
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    TRecord record;
    const TCloudSyncResult r = RunIn(b, Settings(b), &record);
    ASSERT_TRUE(r.Completed);
    EXPECT_EQ(r.Conflicts, 1);
    EXPECT_TRUE(record.Log.contains("    1条记录的同一内容在本机和另一台设备上都有修改：保留了本机的修改，另一台设备的内容可在“同步冲突”中查看（服务器上的版本另存在" +
                                    r.ConflictFile + "）"));
    const QStringList files = QDir(folder).entryList({"*.db"}, QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), TCloudSyncRun::ConflictFilesKept);
    EXPECT_FALSE(files.contains("20000101-000000-000.db"));
    Platform::TSqlDatabase kept;
    kept.Open(r.ConflictFile, DatabaseKey());
    EXPECT_EQ(SubjectOf(kept, "T"), "A's");
    EXPECT_EQ(SubjectOf(*bTask, "T"), "B's");
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    EXPECT_EQ(SubjectOf(*task, "T"), "B's");
}

TEST_F(TSyncServerTest, ThePurgeLooksAtTheRowsARunHandledOnlyWhileThePurgeMarkHolds)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    const QString aDir = a.Path() + "/";
    auto attachment = Open(a, TCloudSyncDatabase::CloudAttachment);
    auto bAttachment = Open(b, TCloudSyncDatabase::CloudAttachment);
    const TCloudSyncTable& table = CloudSyncTable("Attachment");
    const auto present = [](Platform::TSqlDatabase& db, const QString& key) {
        return CountRows(db, QStringLiteral("SELECT COUNT(*) FROM Attachment WHERE AttachmentID = '%1'").arg(key)) == 1;
    };
    // Removed for good and uploaded, but not purged (a run cut short in
    // its purge, or an older program): only a purge over every row sees it.
    const auto leftOver = [&](const QString& key) {
        StampWrite(*attachment, table, {{"AttachmentID", key}, {"DeleteFlag", qlonglong(2)}});
        attachment->ExecScript(QStringLiteral("UPDATE Attachment SET ClientModify = 0 WHERE AttachmentID = '%1'").arg(key));
    };
    leftOver("first");
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    EXPECT_FALSE(present(*attachment, "first"));
    TCloudPurgeMark written;
    ASSERT_TRUE(ReadCloudPurgeMark(aDir, written));

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    struct TCase {
        const char* Name;
        std::function<void()> Prepare;
        bool PurgesEveryRow;
    };
    const TCase cases[] = {
        {"the mark of the last run", [] {}, false},
        {"no mark", [&] { QFile::remove(CloudPurgeMark(aDir)); }, true},
        {"other purge steps", [&] { WriteCloudPurgeMark(aDir, {written.Steps ^ 1u, now}); }, true},
        {"a day old", [&] { WriteCloudPurgeMark(aDir, {written.Steps, now - 24 * 60 * 60}); }, true},
        {"from the future", [&] { WriteCloudPurgeMark(aDir, {written.Steps, now + 600}); }, true},
        {"unreadable", [&] {
             QFile f(CloudPurgeMark(aDir));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("x");
         }, true},
        {"a full download due", [&] { ASSERT_TRUE(SetCloudFullDownloadMark(aDir)); }, true},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString old = QStringLiteral("old%1").arg(n), sent = QStringLiteral("sent%1").arg(n);
        ++n;
        leftOver(old);
        // Removed for good here in the run's time: uploaded, reset, purged.
        StampWrite(*attachment, table, {{"AttachmentID", sent}, {"DeleteFlag", qlonglong(0)}});
        ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
        ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
        EXPECT_TRUE(present(*bAttachment, sent));
        StampWrite(*attachment, table, {{"AttachmentID", sent}, {"DeleteFlag", qlonglong(2)}});
        c.Prepare();
        ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
        EXPECT_FALSE(present(*attachment, sent));
        EXPECT_EQ(present(*attachment, old), !c.PurgesEveryRow);
        // B merges the removal and purges it under its own mark.
        ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
        EXPECT_FALSE(present(*bAttachment, sent));
        // The mark is written again; the next purge over every row takes
        // what a purge among candidates left.
        ASSERT_TRUE(ReadCloudPurgeMark(aDir, written));
        QFile::remove(CloudPurgeMark(aDir));
        ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
        EXPECT_FALSE(present(*attachment, old));
    }
}

// An attachment A removes for good (purged on A once its removal is
// uploaded) while B is away: "compact --older-than 0" (B away longer than
// that) drops the removal, which B has not fetched, and says that B will
// download in full; B's next run replaces its copy with the account's rows,
// so the attachment B would have edited is gone there and does not come
// back to A. (Kept for as long as B stayed away, the removal held the
// account's space for good; dropped with B then merging what it fetched,
// B kept the attachment, and its edit brought it back to A.)
TEST_F(TSyncServerTest, CompactDropsARemovalADeviceAwayLongerHasNotFetchedAndThatDeviceIsReplacedWhole)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    auto attachment = Open(a, TCloudSyncDatabase::CloudAttachment);
    auto bAttachment = Open(b, TCloudSyncDatabase::CloudAttachment);
    const TCloudSyncTable& table = CloudSyncTable("Attachment");
    const auto live = [](Platform::TSqlDatabase& db) {
        return CountRows(db, "SELECT COUNT(*) FROM Attachment WHERE AttachmentID = 'R1' AND DeleteFlag = 0");
    };
    StampWrite(*attachment, table, {{"AttachmentID", "R1"}, {"FileName", "plan.doc"}, {"DeleteFlag", qlonglong(0)}});
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    ASSERT_EQ(live(*bAttachment), 1);
    StampWrite(*attachment, table, {{"AttachmentID", "R1"}, {"DeleteFlag", qlonglong(2)}});
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_EQ(CountRows(*attachment, "SELECT COUNT(*) FROM Attachment WHERE AttachmentID = 'R1'"), 0) << "purged";

    // The removal is older than 0 days, and B unseen for longer, a second
    // later.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // compact runs while the server is stopped.
    const auto compact = [&](const QStringList& AArgs) {
        EXPECT_EQ(FServer->Stop(), 0) << FServer->Log().right(2000).toStdString();
        int code = -1;
        QByteArray err;
        const QByteArray out = TestSupport::RunProcess(
            ServerProgram(), QStringList{"--data", FDir.filePath("server"), "compact", "--older-than", "0"} + AArgs,
            {}, &code, &err);
        EXPECT_EQ(code, 0) << err.toStdString();
        EXPECT_TRUE(FServer->Start()) << FServer->Log().right(2000).toStdString();
        return out;
    };
    QByteArray out = compact({"--dry-run"});
    EXPECT_TRUE(out.contains("Would drop 1 removals\n1 devices unseen for longer than that would miss"))
        << out.toStdString();
    out = compact({});
    EXPECT_TRUE(out.contains("Dropped 1 removals\n1 devices unseen for longer than that missed")) << out.toStdString();

    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    EXPECT_EQ(CountRows(*bAttachment, "SELECT COUNT(*) FROM Attachment WHERE AttachmentID = 'R1'"), 0)
        << "gone from B, as on the server";
    // What B's user would have edited, were it still there.
    bAttachment->ExecScript("UPDATE Attachment SET FileName = 'plan, edited.doc', ClientModify = 1 "
                            "WHERE AttachmentID = 'R1' AND DeleteFlag = 0");
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    EXPECT_EQ(CountRows(*attachment, "SELECT COUNT(*) FROM Attachment WHERE AttachmentID = 'R1'"), 0) << "not back";

    out = compact({});
    EXPECT_TRUE(out.contains("Dropped 0 removals")) << out.toStdString();
    EXPECT_FALSE(out.contains("devices")) << "B downloaded in full: " << out.toStdString();
    TSyncFolder& c = Folder("C");
    ASSERT_TRUE(RunIn(c, Settings(c)).Completed);
    auto cAttachment = Open(c, TCloudSyncDatabase::CloudAttachment);
    EXPECT_EQ(CountRows(*cAttachment, "SELECT COUNT(*) FROM Attachment WHERE AttachmentID = 'R1'"), 0);
}

// A server whose room for partial uploads is used up refuses the upload's
// pieces with a code of its own: the run fails saying, in Chinese, that the
// server is out of space, and the row stays marked for the next run.
TEST_F(TSyncServerTest, AServerOutOfSpaceIsToldInChinese)
{
    FServer = std::make_unique<TestSupport::CloudServerProcess>(
        ServerProgram(), FDir.filePath("server"),
        QStringList{QStringLiteral("--hash-iterations"), QStringLiteral("1000"), QStringLiteral("--parts-space"),
                    QStringLiteral("0")});
    ASSERT_TRUE(FServer->Start()) << FServer->Log().toStdString();
    TSyncFolder& a = Folder("A");
    auto task = Open(a, TCloudSyncDatabase::CloudTask);
    StampTask(*task, "T", "waits for room");
    TCloudSyncRunSettings settings = Settings(a);
    settings.English = false;
    const TCloudSyncResult r = RunIn(a, settings);
    EXPECT_FALSE(r.Completed);
    EXPECT_EQ(r.Error, QStringLiteral("云同步出错：服务器的存储空间已满，请稍后再同步"));
    EXPECT_EQ(Marked(*task), 1);
    EXPECT_TRUE(FServer->Log().contains("command=Eof code=131081")) << FServer->Log().right(2000).toStdString();
}
