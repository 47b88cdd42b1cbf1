// The run against a scripted server that misbehaves: change files of a
// size that cannot be taken, data beyond the announced size, a damaged
// change file, a failing or stalled poll, and an upload position off the
// file. Each fails the run without a merge, leaves no transfer file and
// the local rows marked. A download cut off resumes from what it holds.
#include "ScriptedServer.h"
#include "SyncTestSupport.h"
#include "TestSupport.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/texts/TextGroups.h"
#include "sync/CloudSync.Run.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace SyncTest;

namespace {

using TAct = TScriptedServer::TAction;

constexpr auto LE32 = &TScriptedServer::LE32;

QByteArray Reply(const QStringList& lines)
{
    return TScriptedServer::ReplyPacket(lines);
}

QByteArray DataPacket(const QByteArray& bytes)
{
    return TScriptedServer::Packet("Response\r\nCode=0\r\n",
                                   LE32(quint32(bytes.size())) + TScriptedServer::Deflate(bytes));
}

const QString Session = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

// Login, session and a poll that is done at once.
void ScriptUpToDownload(TScriptedServer& s)
{
    s.Reply(Reply({"Code=0", "UserID=1"}));
    s.Reply(Reply({"Code=0", "SessionID=" + Session}));
    s.Reply(Reply({"Code=0", "Progress=100"}));
}

// The template's bytes as a change file, in pieces.
QByteArray EmptyChangeFile()
{
    QFile f(TestSupport::ShippedDir() + "/Config/CloudSync.db");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

QByteArray Pieces(const QByteArray& bytes)
{
    QByteArray out;
    for (qsizetype at = 0; at < bytes.size(); at += 32768)
        out += DataPacket(bytes.mid(at, 32768));
    return out;
}

class CloudSyncHostile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program's texts, as every start enters them.
        SetChineseTexts();
        FFolder = std::make_unique<TSyncFolder>(FDir.filePath("A"));
        ASSERT_TRUE(FFolder->Prepare());
        Platform::TSqlDatabase db;
        db.Open(FFolder->DatabaseFile(TCloudSyncDatabase::CloudTask), DatabaseKey());
        StampWrite(db, CloudSyncTable("Task"), {{"TaskID", "T"}, {"Subject", "mine"}});
    }
    TCloudSyncResult RunAgainst(TScriptedServer& server, const std::function<void(TCloudSyncRunSettings&)>& adjust = {})
    {
        TCloudSyncRunSettings s;
        s.AppDir = FFolder->Path() + "/";
        s.UserName = "u";
        s.Password = QString(32, QChar('A'));
        s.Server.Port = server.Port();
        s.SocketTimeOutMs = 3000;
        if (adjust)
            adjust(s);
        TCloudSyncRun run(s);
        return run.Run();
    }
    qint64 Marked()
    {
        Platform::TSqlDatabase db;
        db.Open(FFolder->DatabaseFile(TCloudSyncDatabase::CloudTask), DatabaseKey());
        return CountRows(db, "SELECT COUNT(*) FROM Task WHERE ClientModify = 1");
    }
    qint64 TaskRows()
    {
        Platform::TSqlDatabase db;
        db.Open(FFolder->DatabaseFile(TCloudSyncDatabase::CloudTask), DatabaseKey());
        return CountRows(db, "SELECT COUNT(*) FROM Task");
    }
    int TransferFilesLeft()
    {
        int n = 0;
        QDirIterator it(FFolder->Path() + "/Template", {"CloudSync.db"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    }
    QTemporaryDir FDir;
    std::unique_ptr<TSyncFolder> FFolder;
};

} // namespace

namespace {

// A change file of rows (long texts over many pages) with one byte of a
// page far into the file turned: only a read of that page finds it.
QByteArray DamagedChangeFileOfRows(const QString& path)
{
    NewTransferFile(path);
    {
        Platform::TSqlDatabase db;
        db.Open(path, DatabaseKey());
        for (int n = 0; n < 200; ++n)
            StampWrite(db, CloudSyncTable("Task"),
                       {{"TaskID", QStringLiteral("K%1").arg(n)}, {"Subject", QString(400, QChar(0x4E2D + n))}});
    }
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    const qsizetype at = bytes.size() * 3 / 4;
    bytes[at] = char(bytes[at] ^ 0x01);
    return bytes;
}

} // namespace

TEST_F(CloudSyncHostile, ChangeFilesThatCannotBeTakenFailEveryAttempt)
{
    const QByteArray file = EmptyChangeFile();
    QByteArray damaged = file;
    for (qsizetype i = 4096; i < damaged.size(); i += 997)
        damaged[i] = char(damaged[i] ^ 0x5A);
    const QByteArray damagedRows = DamagedChangeFileOfRows(FDir.filePath("rows.db"));
    struct TCase {
        const char* Name;
        QByteArray Download; // the "Download" reply and what follows it
        qint64 Cap;
        QString Error; // the message, up to a size
    };
    const QString badFile = QStringLiteral("云同步出错：服务器的变更文件已损坏");
    const QString tooLarge = QStringLiteral("云同步出错：服务器的变更数据有");
    const TCase cases[] = {
        {"negative size", Reply({"Code=0", "FileSize=-1"}), qint64(4) << 30, badFile},
        {"above the cap", Reply({"Code=0", "FileSize=5000000000"}), qint64(4) << 30, tooLarge + "4.7 GB"},
        {"above a small cap", Reply({"Code=0", QStringLiteral("FileSize=%1").arg(file.size())}) + Pieces(file), 1000,
         tooLarge},
        {"more than announced", Reply({"Code=0", "FileSize=10"}) + DataPacket(QByteArray(20, 'x')), qint64(4) << 30,
         badFile},
        {"not a database", Reply({"Code=0", "FileSize=5000"}) + DataPacket(QByteArray(5000, 'x')), qint64(4) << 30,
         badFile},
        {"damaged", Reply({"Code=0", QStringLiteral("FileSize=%1").arg(file.size())}) + Pieces(damaged),
         qint64(4) << 30, badFile},
        {"rows with one damaged page",
         Reply({"Code=0", QStringLiteral("FileSize=%1").arg(damagedRows.size())}) + Pieces(damagedRows),
         qint64(4) << 30, badFile},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server;
        for (int attempt = 0; attempt < 3; ++attempt) {
            ScriptUpToDownload(server);
            server.Push({TAct::Send, c.Download});
        }
        const TCloudSyncResult r = RunAgainst(server, [&](TCloudSyncRunSettings& s) { s.DownloadCap = c.Cap; });
        EXPECT_FALSE(r.Completed);
        EXPECT_TRUE(r.Error.startsWith(c.Error)) << r.Error.toStdString();
        EXPECT_EQ(r.MergedRows, 0);
        EXPECT_EQ(server.Connections().size(), 3);
        EXPECT_EQ(Marked(), 1);
        EXPECT_EQ(TaskRows(), 1) << "nothing of the file is merged";
        EXPECT_EQ(TransferFilesLeft(), 0);
        EXPECT_FALSE(server.Commands().contains("Completed"));
    }
}

TEST_F(CloudSyncHostile, AFailedOrStalledPollFailsThePhase)
{
    {
        TScriptedServer server;
        server.Reply(Reply({"Code=0", "UserID=1"}));
        server.Reply(Reply({"Code=0", "SessionID=" + Session}));
        server.Reply(Reply({"Code=0", "Progress=-1"}));
        const TCloudSyncResult r = RunAgainst(server);
        EXPECT_FALSE(r.Completed);
        EXPECT_EQ(r.Error, "云同步出错：服务器处理同步数据失败");
    }
    {
        TScriptedServer server;
        server.Reply(Reply({"Code=0", "UserID=1"}));
        server.Reply(Reply({"Code=0", "SessionID=" + Session}));
        for (int i = 0; i < 40; ++i)
            server.Reply(Reply({"Code=0", "Progress=5"}));
        const TCloudSyncResult r = RunAgainst(server, [](TCloudSyncRunSettings& s) { s.StallMs = 400; });
        EXPECT_FALSE(r.Completed);
        EXPECT_EQ(r.Error, "云同步出错：服务器已经1分钟没有进展");
        // Polled at once, then after 50, 100, 200 ... ms: a handful of polls.
        EXPECT_LE(server.Commands().count("Progress"), 8);
    }
}

TEST_F(CloudSyncHostile, AnUploadPositionOffTheFileStartsANewUploadSession)
{
    const QByteArray file = EmptyChangeFile();
    TScriptedServer server;
    ScriptUpToDownload(server);
    server.Reply(Reply({"Code=0", QStringLiteral("FileSize=%1").arg(file.size())}) + Pieces(file));
    server.Reply(Reply({"Code=0"})); // Completed
    const QString uploadSession = QStringLiteral("{AAAAAAAA-2222-3333-4444-555555555555}");
    server.Reply(Reply({"Code=0", "UserID=1"}));
    server.Reply(Reply({"Code=0", "SessionID=" + uploadSession, "FullSync=0"}));
    server.Push({TAct::SendAndClose, Reply({"Code=0", "Position=999999999"})});
    for (int attempt = 0; attempt < 2; ++attempt) {
        server.Reply(Reply({"Code=0", "UserID=1"}));
        server.Push({TAct::SendAndClose, Reply({"Code=0", "SessionID=" + uploadSession, "FullSync=0"})});
    }
    const TCloudSyncResult r = RunAgainst(server);
    EXPECT_FALSE(r.Completed);
    EXPECT_EQ(Marked(), 1);
    // The second upload connection opened a new session; the third, after
    // a failure on its own session, quoted the server's.
    QStringList sessions;
    for (const TScriptedServer::TConnection& c : server.Connections())
        for (const QByteArray& p : c.Packets)
            if (p.contains("Command=Session") && c.Role == 3) {
                const qsizetype at = p.indexOf("SessionID=") + 10;
                sessions << QString::fromLatin1(p.mid(at, 38));
            }
    ASSERT_EQ(sessions.size(), 3);
    EXPECT_NE(sessions[1], uploadSession);
    EXPECT_NE(sessions[1], sessions[0]);
    EXPECT_EQ(sessions[2], uploadSession);
}

// The connection drops after the first piece of the change file: the next
// attempt quotes the server's session and, named the same session again,
// asks from the bytes it holds and takes the rest only; the file is whole
// and merged (the server is told "Completed").
TEST_F(CloudSyncHostile, ADownloadCutOffResumesFromTheBytesItHolds)
{
    const QByteArray file = EmptyChangeFile();
    ASSERT_GT(file.size(), 2 * 32768);
    const QString size = QStringLiteral("FileSize=%1").arg(file.size());
    TScriptedServer server;
    ScriptUpToDownload(server);
    server.Push({TAct::SendAndClose, Reply({"Code=0", size}) + DataPacket(file.left(32768))});
    ScriptUpToDownload(server);
    server.Reply(Reply({"Code=0", size}) + Pieces(file.mid(32768)));
    server.Reply(Reply({"Code=0"})); // Completed
    RunAgainst(server);

    QStringList downloads, sessions;
    for (const TScriptedServer::TConnection& c : server.Connections())
        for (const QByteArray& p : c.Packets) {
            if (p.contains("Command=Download"))
                downloads << QString::fromLatin1(p.mid(p.indexOf("Position=")).split('\r').first());
            if (p.contains("Command=Session") && c.Role != 3)
                sessions << QString::fromLatin1(p.mid(p.indexOf("SessionID=") + 10, 38));
        }
    EXPECT_EQ(downloads, (QStringList{"Position=0", "Position=32768"}));
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions[1], Session) << "the second connection quotes the server's session";
    EXPECT_TRUE(server.Commands().join(u'\n').contains(QStringLiteral("Command=Completed")));
}
