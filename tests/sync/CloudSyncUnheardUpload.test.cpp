// Three installations of one account on the real server. A's run ends
// after the server has committed its upload and before it reads so: the
// run killed once it heard (before it reset its rows' marks), or its
// connection going silent after its "Eof" (a forwarder that stops
// forwarding: the server merges and commits, A's poll times out). B then
// fetches A's row, edits it and synchronises; A and C synchronise. A's next
// run learns that its upload was merged before it merges B's edit: it
// sends none of its rows again but the one A changed again since (a change
// of its own, which goes up), reports no conflict and takes B's edit, and C
// and the server hold B's edit and A's later change. (Without that, A's row, still marked, was
// kept over B's edit as a local change, B's edit went to A's conflict file
// and A's older text to every installation.) A third case kills A's next
// run once it has reset those marks, before it removed its upload mark: the
// run after it is told the same and ends the same way. A server of before,
// which answers nothing about the upload, gets the row again, as before.
#include "CuttingProxy.h"
#include "ScriptedServer.h"
#include "SyncServerFixture.h"
#include "TestSupport.h"

#include "sync/CloudSync.UploadMark.h"
#include "sync/ProtocolDefine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace SyncTest;

namespace {

QString SubjectOf(Platform::TSqlDatabase& ADb, const QString& AKey)
{
    Platform::TSqlStatement st(ADb, "SELECT Subject FROM Task WHERE TaskID = ?");
    st.Bind(1, AKey);
    return st.Step() ? st.ColumnText(0) : QStringLiteral("<none>");
}

enum class THow { KilledOnceHeard, SilentAfterEof, NextRunKilledOnceSettled };

class TUnheardUploadTest : public TSyncServerTest {
protected:
    // A's run whose poll of its merge goes unanswered: the server commits
    // the upload, A does not hear so.
    void RunUnheard(TSyncFolder& AFolder)
    {
        if (!FSilent) {
            FSilent = std::make_unique<TCuttingProxy>("127.0.0.1", FServer->Port());
            FSilent->AddRule({sfSyncUpload, -1, /*FromServer=*/false, 0, TCuttingProxy::Stall, "Command=Progress"});
        }
        TCloudSyncRunSettings silent = Settings(AFolder, FSilent->Port());
        silent.SocketTimeOutMs = 1500;
        const TCloudSyncResult r = RunIn(AFolder, silent);
        EXPECT_FALSE(r.Completed);
    }
    std::unique_ptr<TCuttingProxy> FSilent;
};

class CloudSyncUnheardUpload : public TUnheardUploadTest, public testing::WithParamInterface<THow> {};
class CloudSyncServerOfBefore : public TUnheardUploadTest {};

} // namespace

TEST_P(CloudSyncUnheardUpload, KilledOrSilentAfterTheCommitItsUploadIsNotSentAgainOverANewerEdit)
{
    const THow how = GetParam();
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    TSyncFolder& cc = Folder("C");
    auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    const TCloudSyncTable& task = CloudSyncTable("Task");
    const auto run = [&](TSyncFolder& AFolder) {
        const TCloudSyncResult r = RunIn(AFolder, Settings(AFolder));
        EXPECT_TRUE(r.Completed) << r.ErrorLog.toStdString();
        return r;
    };
    StampWrite(*aTask, task, {{"TaskID", "R"}, {"Subject", "first"}});
    StampWrite(*aTask, task, {{"TaskID", "S"}, {"Subject", "A's other task"}});
    run(a);
    run(b);
    ASSERT_EQ(SubjectOf(*bTask, "R").toStdString(), "first");

    // A's edits go up; A does not hear that they did.
    StampWrite(*aTask, task, {{"TaskID", "R"}, {"Subject", "A's edit"}});
    StampWrite(*aTask, task, {{"TaskID", "S"}, {"Subject", "A's other edit"}});
    if (how == THow::SilentAfterEof) {
        ASSERT_NO_FATAL_FAILURE(RunUnheard(a));
    } else {
        QByteArray out, err;
        ASSERT_EQ(a.Sync({"--kill-at", "server-done:1"}, &out, &err), -1) << out.toStdString() << err.toStdString();
    }
    EXPECT_EQ(CountRows(*aTask, "SELECT COUNT(*) FROM Task WHERE ClientModify = 1"), 2);
    EXPECT_TRUE(QFileInfo::exists(CloudUploadMark(a.Path())));

    // B fetches A's edit, edits the row after it and sends that.
    run(b);
    ASSERT_EQ(SubjectOf(*bTask, "R").toStdString(), "A's edit") << "the server committed A's upload";
    StampWrite(*bTask, task, {{"TaskID", "R"}, {"Subject", "B's edit"}});
    run(b);
    // A changes its other row again meanwhile: a new change, which goes up.
    StampWrite(*aTask, task, {{"TaskID", "S"}, {"Subject", "A's other edit, again"}});

    if (how == THow::NextRunKilledOnceSettled) {
        QByteArray out, err;
        ASSERT_EQ(a.Sync({"--kill-at", "upload-settled:1"}, &out, &err), -1) << out.toStdString() << err.toStdString();
        EXPECT_EQ(CountRows(*aTask, "SELECT COUNT(*) FROM Task WHERE TaskID = 'R' AND ClientModify = 1"), 0);
        EXPECT_EQ(CountRows(*aTask, "SELECT COUNT(*) FROM Task WHERE TaskID = 'S' AND ClientModify = 1"), 1);
        EXPECT_TRUE(QFileInfo::exists(CloudUploadMark(a.Path())));
    }
    const TCloudSyncResult ra = run(a);
    EXPECT_EQ(ra.Conflicts, 0) << ra.ConflictFile.toStdString();
    EXPECT_TRUE(QDir(a.Path() + "/Data/Cloud/Conflicts").entryList({"*.db"}, QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(CloudUploadMark(a.Path())));
    EXPECT_EQ(SubjectOf(*aTask, "R").toStdString(), "B's edit");
    EXPECT_EQ(CountRows(*aTask, "SELECT COUNT(*) FROM Task WHERE ClientModify = 1"), 0);

    // C, new, receives what the server holds.
    run(cc);
    auto cTask = Open(cc, TCloudSyncDatabase::CloudTask);
    EXPECT_EQ(SubjectOf(*cTask, "R").toStdString(), "B's edit");
    EXPECT_EQ(SubjectOf(*cTask, "S").toStdString(), "A's other edit, again");
    run(b);
    EXPECT_EQ(SubjectOf(*bTask, "R").toStdString(), "B's edit");
    EXPECT_EQ(SubjectOf(*bTask, "S").toStdString(), "A's other edit, again");
}

INSTANTIATE_TEST_SUITE_P(Ways, CloudSyncUnheardUpload,
                         testing::Values(THow::KilledOnceHeard, THow::SilentAfterEof, THow::NextRunKilledOnceSettled),
                         [](const testing::TestParamInfo<THow>& AInfo) {
                             switch (AInfo.param) {
                             case THow::KilledOnceHeard: return std::string("KilledOnceHeard");
                             case THow::SilentAfterEof: return std::string("SilentAfterEof");
                             case THow::NextRunKilledOnceSettled: return std::string("NextRunKilledOnceSettled");
                             }
                             return std::string();
                         });

namespace {

QString DeviceTagOf(Platform::TSqlDatabase& ADb)
{
    Platform::TSqlStatement st(ADb, "SELECT DeviceTag FROM GlobalConfig ORDER BY rowid LIMIT 1");
    return st.Step() ? st.ColumnText(0) : QString();
}

// What becomes of A's upload mark before its next run.
enum class TAfter { FolderMoved, MarkCut, MarkZeroed, MarkUnreadable };

struct TDoubtCase {
    TAfter After;
    // A changes the row again after the unheard upload, before that run.
    bool EditedSince;
};

class CloudSyncDoubtedUpload : public TUnheardUploadTest, public testing::WithParamInterface<TDoubtCase> {};
class CloudSyncChangedSinceUpload : public TUnheardUploadTest {};

// The rows a run sends, by table and key ("Task:R"), read from the mark it
// writes before its upload goes (no mark: none).
QStringList SentRows(const QString& AAppDir)
{
    QStringList rows;
    TCloudUploadMark mark;
    if (!ReadCloudUploadMark(AAppDir, mark))
        return rows;
    for (qsizetype t = 0; t < mark.Tables.size(); ++t)
        for (const TCloudSyncUploadedRow& row : mark.Rows[size_t(t)].Rows)
            rows << mark.Tables[t] + QLatin1Char(':') + QString::fromUtf8(row.Key);
    return rows;
}

} // namespace

// A's upload went up unheard (A killed once it heard the server's end);
// B fetched A's edit and made a newer one. Then A's program folder is moved
// (its device tag renewed), or A's upload mark is cut short, zeroed past
// its head or overwritten whole; in some cases A changes the row again
// first. A's next run asks under the tag the upload went under and is told
// it was merged (moved), or cannot tell (damaged):
// - moved, A's row unchanged since: B's edit is kept everywhere, and
//   nothing of A's goes up again (A's value reached the server; B's was
//   made over it);
// - moved, A's row changed since: A's later edit and B's truly collide:
//   both are kept as any conflict is (A's goes up, B's in A's conflict
//   file), the run says where, and nothing else of A's goes up again;
// - damaged: every row that went up may be older than the server's: B's
//   edit is kept everywhere and A's own row (its later edit too) in its
//   conflict file, and the run says so; A's other row, which no device
//   changed since, may go up again as it is.
// (Before, A asked under its new tag, heard "not merged", or read no mark,
// and sent its older edit over B's on every device.)
TEST_P(CloudSyncDoubtedUpload, NoOlderValueGoesOverBsEditAndBothAreKeptWhereInDoubt)
{
    const TAfter after = GetParam().After;
    const bool editedSince = GetParam().EditedSince;
    const bool moved = after == TAfter::FolderMoved;
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    TSyncFolder& cc = Folder("C");
    auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    const TCloudSyncTable& task = CloudSyncTable("Task");
    const auto run = [&](TSyncFolder& AFolder) {
        const TCloudSyncResult r = RunIn(AFolder, Settings(AFolder));
        EXPECT_TRUE(r.Completed) << r.ErrorLog.toStdString();
        return r;
    };
    StampWrite(*aTask, task, {{"TaskID", "R"}, {"Subject", "first"}});
    StampWrite(*aTask, task, {{"TaskID", "S"}, {"Subject", "A's other task"}});
    run(a);
    run(b);
    StampWrite(*aTask, task, {{"TaskID", "R"}, {"Subject", "A's edit"}});
    StampWrite(*aTask, task, {{"TaskID", "S"}, {"Subject", "A's other edit"}});
    QByteArray out, err;
    ASSERT_EQ(a.Sync({"--kill-at", "server-done:1"}, &out, &err), -1) << out.toStdString() << err.toStdString();
    TCloudUploadMark unheard;
    ASSERT_TRUE(ReadCloudUploadMark(a.Path(), unheard));
    const QString tagBefore = DeviceTagOf(*aTask);
    EXPECT_EQ(unheard.DeviceTag, tagBefore) << "the mark names the tag it went under";

    run(b);
    ASSERT_EQ(SubjectOf(*bTask, "R").toStdString(), "A's edit") << "the server committed A's upload";
    StampWrite(*bTask, task, {{"TaskID", "R"}, {"Subject", "B's edit"}});
    run(b);
    if (editedSince)
        StampWrite(*aTask, task, {{"TaskID", "R"}, {"Subject", "A's later edit"}});

    TSyncFolder movedFolder(a.Path() + "-moved");
    TSyncFolder* aNow = &a;
    aTask.reset();
    if (moved) {
        ASSERT_TRUE(QDir().rename(a.Path(), movedFolder.Path()));
        ASSERT_TRUE(movedFolder.Prepare());
        aNow = &movedFolder;
    } else {
        QFile mark(CloudUploadMark(a.Path()));
        ASSERT_TRUE(mark.open(QIODevice::ReadWrite));
        const qint64 size = mark.size();
        ASSERT_GT(size, 32);
        if (after == TAfter::MarkCut) {
            ASSERT_TRUE(mark.resize(size / 2));
        } else {
            const qint64 from = after == TAfter::MarkZeroed ? 16 : 0;
            mark.seek(from);
            mark.write(QByteArray(size - from, after == TAfter::MarkZeroed ? '\0' : '\xA5'));
        }
        mark.close();
        TCloudUploadMark damaged;
        ASSERT_FALSE(ReadCloudUploadMark(a.Path(), damaged));
    }
    aTask = Open(*aNow, TCloudSyncDatabase::CloudTask);
    if (moved) {
        ASSERT_NE(DeviceTagOf(*aTask), tagBefore) << "a moved folder has a new tag";
    }

    // What A's run sends up.
    QStringList sent;
    const TCloudSyncResult ra = RunIn(*aNow, Settings(*aNow), nullptr, [&](TCloudSyncRun& ARun) {
        ARun.SetObserver([&](const char* APoint, qint64) {
            if (QByteArray(APoint) == "upload-mark")
                sent = SentRows(aNow->Path());
        });
    });
    EXPECT_TRUE(ra.Completed) << ra.ErrorLog.toStdString();
    EXPECT_FALSE(QFileInfo::exists(CloudUploadMark(aNow->Path())));
    EXPECT_EQ(CountRows(*aTask, "SELECT COUNT(*) FROM Task WHERE ClientModify = 1"), 0);
    // Where both values are kept: the one every device holds, the one in
    // A's conflict file, and what the run tells.
    const bool aWins = moved && editedSince;
    const std::string everywhere = aWins ? "A's later edit" : "B's edit";
    EXPECT_EQ(SubjectOf(*aTask, "R").toStdString(), everywhere);
    if (moved) {
        EXPECT_EQ(sent, aWins ? QStringList{QStringLiteral("Task:R")} : QStringList()) << "nothing of A's goes up again";
    } else {
        // A's row that no other device changed since may go up again (the
        // server holds it as A sent it, or older); the one the server
        // holds otherwise does not.
        EXPECT_FALSE(sent.contains(QStringLiteral("Task:R"))) << sent.join(u' ').toStdString();
    }
    EXPECT_EQ(ra.Conflicts, aWins ? 1 : 0);
    EXPECT_EQ(ra.KeptApart, moved ? 0 : 1) << "told that it was merged: nothing in doubt";
    if (moved && !editedSince) {
        EXPECT_TRUE(ra.ConflictFile.isEmpty());
    } else {
        ASSERT_FALSE(ra.ConflictFile.isEmpty());
        Platform::TSqlDatabase conflicts;
        conflicts.Open(ra.ConflictFile, DatabaseKey());
        EXPECT_EQ(SubjectOf(conflicts, "R").toStdString(),
                  aWins ? "B's edit" : editedSince ? "A's later edit" : "A's edit");
        EXPECT_EQ(CountRows(conflicts, "SELECT COUNT(*) FROM Task"), 1);
        EXPECT_TRUE(ra.CompletedText().contains(QDir::toNativeSeparators(ra.ConflictFile)))
            << ra.CompletedText().toStdString();
    }

    run(cc);
    run(b);
    auto cTask = Open(cc, TCloudSyncDatabase::CloudTask);
    for (Platform::TSqlDatabase* db : {aTask.get(), bTask.get(), cTask.get()}) {
        EXPECT_EQ(SubjectOf(*db, "R").toStdString(), everywhere);
        EXPECT_EQ(SubjectOf(*db, "S").toStdString(), "A's other edit");
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, CloudSyncDoubtedUpload,
                         testing::Values(TDoubtCase{TAfter::FolderMoved, false}, TDoubtCase{TAfter::FolderMoved, true},
                                         TDoubtCase{TAfter::MarkCut, false}, TDoubtCase{TAfter::MarkZeroed, false},
                                         TDoubtCase{TAfter::MarkUnreadable, false},
                                         TDoubtCase{TAfter::MarkZeroed, true}),
                         [](const testing::TestParamInfo<TDoubtCase>& AInfo) {
                             std::string name;
                             switch (AInfo.param.After) {
                             case TAfter::FolderMoved: name = "FolderMoved"; break;
                             case TAfter::MarkCut: name = "MarkCut"; break;
                             case TAfter::MarkZeroed: name = "MarkZeroed"; break;
                             case TAfter::MarkUnreadable: name = "MarkUnreadable"; break;
                             }
                             return name + (AInfo.param.EditedSince ? "_EditedSince" : "");
                         });

// A's upload of X went up unheard; B set Z over it; A then changed its row
// X -> Y -> X. A's row holds what it sent, but A changed it since: the run
// told that the upload was merged keeps it marked, and the merge meets B's
// Z as a conflict: A's later edit is kept and goes up, B's is kept in A's
// conflict file and told. (Before, the row's content alone was compared:
// A's edit was taken for the one already sent and silently lost.)
TEST_F(CloudSyncChangedSinceUpload, AnEditBackToTheSentValueAfterAnotherDevicesEditIsAConflict)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    TSyncFolder& cc = Folder("C");
    auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    const TCloudSyncTable& task = CloudSyncTable("Task");
    const auto run = [&](TSyncFolder& AFolder) {
        const TCloudSyncResult r = RunIn(AFolder, Settings(AFolder));
        EXPECT_TRUE(r.Completed) << r.ErrorLog.toStdString();
        return r;
    };
    StampWrite(*aTask, task, {{"TaskID", "R"}, {"Subject", "first"}});
    run(a);
    run(b);
    StampWrite(*aTask, task, {{"TaskID", "R"}, {"Subject", "X"}});
    QByteArray out, err;
    ASSERT_EQ(a.Sync({"--kill-at", "server-done:1"}, &out, &err), -1) << out.toStdString() << err.toStdString();
    run(b);
    ASSERT_EQ(SubjectOf(*bTask, "R").toStdString(), "X");
    StampWrite(*bTask, task, {{"TaskID", "R"}, {"Subject", "Z"}});
    run(b);
    StampWrite(*aTask, task, {{"TaskID", "R"}, {"Subject", "Y"}});
    StampWrite(*aTask, task, {{"TaskID", "R"}, {"Subject", "X"}});

    const TCloudSyncResult ra = run(a);
    EXPECT_EQ(ra.Conflicts, 1);
    EXPECT_EQ(ra.KeptApart, 0);
    ASSERT_FALSE(ra.ConflictFile.isEmpty());
    Platform::TSqlDatabase conflicts;
    conflicts.Open(ra.ConflictFile, DatabaseKey());
    EXPECT_EQ(SubjectOf(conflicts, "R").toStdString(), "Z");
    EXPECT_EQ(SubjectOf(*aTask, "R").toStdString(), "X");
    run(b);
    run(cc);
    auto cTask = Open(cc, TCloudSyncDatabase::CloudTask);
    EXPECT_EQ(SubjectOf(*bTask, "R").toStdString(), "X");
    EXPECT_EQ(SubjectOf(*cTask, "R").toStdString(), "X");
}

// A's upload went up unheard; its next run meets a server of before, which
// reads no UploadID and answers none: the row stays marked and goes up
// again with that run's upload, under a new id.
TEST_F(CloudSyncServerOfBefore, AServerThatDoesNotAnswerGetsTheRowAgain)
{
    TSyncFolder& a = Folder("A");
    auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
    StampWrite(*aTask, CloudSyncTable("Task"), {{"TaskID", "R"}, {"Subject", "A's edit"}});
    ASSERT_NO_FATAL_FAILURE(RunUnheard(a));
    TCloudUploadMark unheard;
    ASSERT_TRUE(ReadCloudUploadMark(a.Path(), unheard));
    ASSERT_TRUE(unheard.Table("Task"));
    ASSERT_EQ(unheard.Table("Task")->Rows.size(), 1u);

    QFile change(TestSupport::ShippedDir() + "/Config/CloudSync.db");
    ASSERT_TRUE(change.open(QIODevice::ReadOnly));
    const QByteArray file = change.readAll();
    QByteArray pieces;
    for (qsizetype at = 0; at < file.size(); at += 32768)
        pieces += TScriptedServer::Packet("Response\r\nCode=0\r\n", TScriptedServer::LE32(quint32(file.mid(at, 32768).size()))
                                                                           + TScriptedServer::Deflate(file.mid(at, 32768)));
    const QString session = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    TScriptedServer old;
    old.Reply(TScriptedServer::ReplyPacket({"Code=0", "UserID=1"}));
    old.Reply(TScriptedServer::ReplyPacket({"Code=0", "SessionID=" + session}));
    old.Reply(TScriptedServer::ReplyPacket({"Code=0", "Progress=100"}));
    old.Reply(TScriptedServer::ReplyPacket({"Code=0", QStringLiteral("FileSize=%1").arg(file.size())}) + pieces);
    old.Reply(TScriptedServer::ReplyPacket({"Code=0"})); // Completed
    old.Reply(TScriptedServer::ReplyPacket({"Code=0", "UserID=1"}));
    old.Reply(TScriptedServer::ReplyPacket({"Code=0", "SessionID=" + session, "FullSync=0"}));
    // The upload itself is not the point: the script ends here.
    TCloudUploadMark again;
    TCloudSyncRunSettings settings = Settings(a, old.Port());
    settings.SocketTimeOutMs = 1500;
    RunIn(a, settings, nullptr, [&](TCloudSyncRun& ARun) {
        ARun.SetObserver([&](const char* APoint, qint64) {
            if (QByteArray(APoint) == "upload-mark")
                ReadCloudUploadMark(a.Path(), again);
        });
    });
    EXPECT_TRUE(old.Commands().join(u'\n').contains(QStringLiteral("UploadID=") + unheard.UploadID))
        << "asked, and told nothing";
    ASSERT_TRUE(again.Table("Task")) << "the row goes up again";
    ASSERT_EQ(again.Table("Task")->Rows.size(), 1u);
    EXPECT_EQ(again.Table("Task")->Rows.front().Key, QByteArray("R"));
    EXPECT_NE(again.UploadID, unheard.UploadID);
    EXPECT_EQ(CountRows(*aTask, "SELECT COUNT(*) FROM Task WHERE TaskID = 'R' AND ClientModify = 1"), 1);
}
