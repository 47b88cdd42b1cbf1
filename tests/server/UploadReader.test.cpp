// The upload reader as the server runs it: the program in its
// upload-reading mode, with its limits, on files made to hurt it.
#include "ServerTestSupport.h"

#include "TestSupport.h"
#include "server/MemoryServerStore.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace ServerTest;

namespace {

struct TCollect : ITransferRowSink {
    void Table(const QString&, const QStringList&) override { ++Tables; }
    void Row(const TTransferRow&) override { ++Rows; }
    int Tables = 0, Rows = 0;
};

QString MakeBlobFile(const QString& dir, const QString& name, qint64 blobBytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    MakeTransferFile(path, {});
    Platform::TSqlDatabase db;
    db.Open(path, TransferKey());
    Platform::TSqlStatement st(db, QStringLiteral("INSERT INTO Attachment (AttachmentID, FileBlob) VALUES ('A1', zeroblob(?))"));
    st.BindInt64(1, blobBytes);
    st.Execute();
    return path;
}

TEST(UploadReader, TheChildStreamsRowsAndKeepsItsLimits)
{
    QTemporaryDir dir;
    const QString good = dir.path() + QStringLiteral("/good.db");
    MakeTransferFile(good, {{QStringLiteral("Task"), {{{QStringLiteral("TaskID"), QStringLiteral("T1")}},
                                                       {{QStringLiteral("TaskID"), QStringLiteral("T2")}}}}});
    TChildLimits limits;
    TChildUploadReader reader(QStringLiteral(DAYMARK_SERVER_BIN), Schema(), TransferKey(), limits);
    TCollect collect;
    reader.Read(good, collect, [](int) {});
    EXPECT_EQ(collect.Rows, 2);
    EXPECT_EQ(collect.Tables, Schema().Tables().size());

    // A value above 64 MiB is refused by the child.
    const QString huge = MakeBlobFile(dir.path(), QStringLiteral("huge.db"), (qint64(64) << 20) + 1);
    TCollect none;
    EXPECT_THROW(reader.Read(huge, none, [](int) {}), ETransferFileError);
    EXPECT_EQ(none.Rows, 0);

#if !defined(DAYMARK_SANITIZED)
    // A child that needs more memory than it may have ends, the server's
    // side only sees a refusal.
    const QString big = MakeBlobFile(dir.path(), QStringLiteral("big.db"), qint64(48) << 20);
    TChildLimits tight;
    tight.AddressSpace = qint64(160) << 20;
    TChildUploadReader starved(QStringLiteral(DAYMARK_SERVER_BIN), Schema(), TransferKey(), tight);
    EXPECT_THROW(starved.Read(big, none, [](int) {}), ETransferFileError);
    TCollect fed;
    reader.Read(big, fed, [](int) {});
    EXPECT_EQ(fed.Rows, 1);
#endif
}

// Random bytes on every role, fed in random pieces with the clock running,
// over the in-memory store: the handler answers or closes, never holds
// more than its bounds, and never throws.
TEST(ServerConnectionNoise, RandomBytesNeverBreakTheHandler)
{
    TMemoryServerStore store;
    TDirectUploadReader reader(Schema(), TransferKey());
    TInlineJobRunner runner;
    TTestClock clock;
    TServerOptions options = TInProcessServer::Fast();
    options.MaxPerAddress = options.MaxConnections = 1 << 20;
    QTemporaryDir work;
    TServerCore core(store, Schema(), TransferKey(), reader, runner, clock, options, work.path());
    QRandomGenerator random(20261213);
    const QByteArray login = RequestPacket({QStringLiteral("Command=Login"), QStringLiteral("UserName=u"),
                                            QStringLiteral("Password=") + Digest(QStringLiteral("p")), QStringLiteral("ZipCompress=1")});
    store.CreateAccount(QStringLiteral("u"), core.HashDigest(Digest(QStringLiteral("p"))), 0, 1 << 20);
    for (int round = 0; round < 400; ++round) {
        ASSERT_TRUE(core.AdmitConnection(QStringLiteral("1.2.3.4")));
        TServerConnection connection(core, QStringLiteral("1.2.3.4"));
        QByteArray bytes(1, static_cast<char>(random.bounded(5)));
        if (round % 2)
            bytes += login;
        const int size = random.bounded(4000);
        for (int i = 0; i < size; ++i)
            bytes.append(static_cast<char>(random.bounded(256)));
        // Sometimes a plausible header in front of the noise.
        if (round % 3 == 0)
            bytes.insert(1 + (round % 2) * login.size(), RequestPacket({QStringLiteral("Command=Data")},
                                                                        CompressedPart(bytes.right(100))));
        qsizetype at = 0;
        while (at < bytes.size() && !connection.Closing()) {
            const qsizetype take = std::min<qsizetype>(1 + random.bounded(700), bytes.size() - at);
            ASSERT_NO_THROW(connection.Receive(bytes.constData() + at, take));
            at += take;
            clock.Ms += random.bounded(5000);
            ASSERT_NO_THROW(connection.Poll());
            connection.TakeOutput();
            ASSERT_LT(connection.HeldBytes(), 4 << 20);
        }
    }
    EXPECT_EQ(core.ConnectionCount(), 0);
}

} // namespace
