// The real server under hostile connections from one address (127.0.0.2)
// while an honest installation on another (127.0.0.1) completes its runs;
// and a kill -9 in the middle of a merge.
#include "ServerTestSupport.h"

#include "CloudServerProcess.h"
#include "TestSupport.h"
#include "sync/ClientSocket.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace ServerTest;


// The server's resident memory stays below this. The address sanitizer's
// shadow memory and quarantine take about twice as much again.
#if defined(DAYMARK_SANITIZED)
constexpr qint64 ResidentBoundKiB = 600 * 1024;
// The instrumented server merges and builds a change file several times
// slower; a busy machine then outlasts the client's read timeout while it
// builds a download of the full size. The kill still lands mid-merge.
constexpr int DefaultMergeRows = 20000;
#else
constexpr qint64 ResidentBoundKiB = 200 * 1024;
constexpr int DefaultMergeRows = 100000;
#endif

namespace {

class ServerHostile : public ::testing::Test {
protected:
    void Start(const QStringList& extra = {})
    {
        Server = std::make_unique<TestSupport::CloudServerProcess>(
            QStringLiteral(DAYMARK_SERVER_BIN), Dir.path() + QStringLiteral("/server"),
            QStringList{QStringLiteral("--hash-iterations"), QStringLiteral("1000")} + extra);
        ASSERT_TRUE(Server->Start()) << Server->Log().toStdString();
    }
    void Register(const QString& name)
    {
        TClientUserRegisterSocket reg;
        reg.Connect(Server->Host(), Server->Port());
        ASSERT_TRUE(reg.DoCmdRegister(name, Digest(QStringLiteral("pw")))) << reg.ErrorString().toStdString();
    }
    TServerAddress Address() const { return {Server->Host(), Server->Port()}; }
    // With waiting, answers once the "Eof" is answered, the connection
    // handed over (see ClientUpload).
    int Upload(const QString& name, const QString& tag, const QString& file,
               std::unique_ptr<TClientSyncUploadSocket>* waiting = nullptr)
    {
        return ClientUpload(Address(), {name, Digest(QStringLiteral("pw")), tag}, file, nullptr, waiting);
    }
    // Rows a new installation receives.
    int Rows(const QString& name)
    {
        const QString file = Dir.path() + QStringLiteral("/rows-%1.db").arg(++FFiles);
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(ClientDownload(Address(), {name, Digest(QStringLiteral("pw")), NewDeviceTag()}, true));
        out.close();
        return RowCount(ReadTransferRows(file));
    }

    QTemporaryDir Dir;
    std::unique_ptr<TestSupport::CloudServerProcess> Server;
    int FFiles = 0;
};

TEST_F(ServerHostile, HostileConnectionsDoNotStopAnHonestRun)
{
    Start();
    Register(QStringLiteral("honest"));
    const QByteArray active = RequestPacket({QStringLiteral("Command=Active")});
    QByteArray wrongLogins;
    for (int i = 0; i < 1000; ++i)
        wrongLogins += RequestPacket({QStringLiteral("Command=Login"), QStringLiteral("UserName=honest"),
                                      QStringLiteral("Password=00000000000000000000000000000000"),
                                      QStringLiteral("ZipCompress=1")});
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        bool Closes;
    };
    const TCase cases[] = {
        {"N = 0", QByteArray(1, 2) + PacketHeader(0, 0), true},
        {"N = 4 GiB", QByteArray(1, 2) + PacketHeader(0xFFFFFFFFu, 0), true},
        {"L > N - 4", QByteArray(1, 2) + PacketHeader(10, 9) + QByteArray(6, 'x'), true},
        {"2 MiB request", QByteArray(1, 2) + PacketHeader(2u << 20, 4) + QByteArray(1 << 20, 'r'), true},
        {"role 0", QByteArray(1, 0), true},
        {"role 4", QByteArray(1, 4), true},
        {"role 255", QByteArray(1, '\xff'), true},
        {"not UTF-8", QByteArray(1, 2) + PacketHeader(4 + 10, 10) + QByteArray("Req\xff\xfe\r\nC=1", 10), false},
        {"1,000 wrong logins", QByteArray(1, 2) + wrongLogins, false},
        {"half a packet", QByteArray(1, 2) + active.left(7), false},
    };
    std::vector<std::unique_ptr<TRawSocket>> open;
    for (const TCase& c : cases) {
        auto socket = std::make_unique<TRawSocket>("127.0.0.2", Server->Port());
        ASSERT_TRUE(socket->Connected()) << c.Name;
        socket->Send(c.Bytes);
        EXPECT_EQ(socket->ClosedWithin(c.Closes ? 3000 : 300), c.Closes) << c.Name;
        if (!c.Closes)
            open.push_back(std::move(socket));
    }
    // 300 connections from the same address: 16 in all are kept.
    std::vector<std::unique_ptr<TRawSocket>> flood;
    for (int i = 0; i < 300; ++i)
        flood.push_back(std::make_unique<TRawSocket>("127.0.0.2", Server->Port()));
    int kept = 0;
    for (auto& socket : flood)
        kept += !socket->ClosedWithin(20);
    EXPECT_EQ(kept + static_cast<int>(open.size()), 16);

    // Meanwhile another address runs a whole synchronisation.
    const QString file = Dir.path() + QStringLiteral("/honest.db");
    MakeTransferFile(file, {{QStringLiteral("Task"), {{{QStringLiteral("TaskID"), QStringLiteral("T1")}}}}});
    EXPECT_EQ(Upload(QStringLiteral("honest"), NewDeviceTag(), file), 100);
    EXPECT_EQ(Rows(QStringLiteral("honest")), 1);
    const qint64 rss = ResidentKiB(Server->Pid());
    EXPECT_GT(rss, 0);
    EXPECT_LT(rss, ResidentBoundKiB) << "the server's resident memory in KiB";
}

// kill -9 while the server merges a large upload: every file is sound
// afterwards, no part of the upload is left, the account holds all of the
// upload or none of it, and the repeated run converges.
TEST_F(ServerHostile, KilledDuringAMergeLosesNothingHalfWay)
{
    const int rowCount = qEnvironmentVariableIntValue("DAYMARK_MERGE_ROWS") > 0
                             ? qEnvironmentVariableIntValue("DAYMARK_MERGE_ROWS") : DefaultMergeRows;
    const QString file = Dir.path() + QStringLiteral("/big.db");
    {
        QList<TRowSpec> rows;
        rows.reserve(rowCount);
        for (int i = 0; i < rowCount; ++i)
            rows << TRowSpec{{QStringLiteral("TaskID"), QStringLiteral("T%1").arg(i)},
                             {QStringLiteral("Subject"), QStringLiteral("task %1").arg(i)}};
        MakeTransferFile(file, {{QStringLiteral("Task"), rows}});
    }
    Start();
    Register(QStringLiteral("big"));
    const QString tag = NewDeviceTag();
    std::unique_ptr<TClientSyncUploadSocket> waits;
    ASSERT_EQ(Upload(QStringLiteral("big"), tag, file, &waits), 0) << Server->Log().toStdString();
    QThread::msleep(QRandomGenerator::global()->bounded(50, 1500));
    Server->Kill();

    Start();
    const QString dataDir = Dir.path() + QStringLiteral("/server");
    QDirIterator it(dataDir, {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
    int checked = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/builds/")))
            continue;
        Platform::TSqlDatabase db;
        OpenServerFile(db, path, TransferKey(), false);
        Platform::TSqlStatement st(db, QStringLiteral("PRAGMA integrity_check"));
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.ColumnText(0), QStringLiteral("ok")) << path.toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 1);
    // The part the merge was reading is gone with the restart: no session
    // of the killed server can resume it, and it would hold the account's
    // space.
    QDirIterator parts(dataDir + QStringLiteral("/uploads"), {QStringLiteral("*.part")}, QDir::Files,
                       QDirIterator::Subdirectories);
    EXPECT_FALSE(parts.hasNext()) << parts.next().toStdString();
    const int held = Rows(QStringLiteral("big"));
    EXPECT_TRUE(held == 0 || held == rowCount) << held << Server->Log().toStdString();
    ASSERT_EQ(Upload(QStringLiteral("big"), tag, file), 100) << Server->Log().toStdString();
    EXPECT_EQ(Rows(QStringLiteral("big")), rowCount) << Server->Log().toStdString();
}

} // namespace
