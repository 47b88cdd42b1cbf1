// The id a client gives its upload: an upload of a device is merged at most
// once, and the device's next download session that asks about it is told
// whether it was; none is merged after that answer (a merge of it still
// waiting or running is dropped, one committing is waited for). A client
// and a question without the id are answered as before.
#include "ServerTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace ServerTest;

namespace {

QByteArray TaskFile(const QString& APath, const QString& AKey)
{
    MakeTransferFile(APath, {{QStringLiteral("Task"), {{{QStringLiteral("TaskID"), AKey}}}}});
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class UploadIDs : public ::testing::Test {
protected:
    UploadIDs()
    {
        TServerOptions options = TInProcessServer::Fast();
        options.ProgressHoldMs = 0;
        Server = std::make_unique<TInProcessServer>(options);
        Account = Server->AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
        Up = std::make_unique<TTestConnection>(*Server, 3, QStringLiteral("10.0.0.1"));
        Down = std::make_unique<TTestConnection>(*Server, 2, QStringLiteral("10.0.0.1"));
        EXPECT_TRUE(Up->Login(QStringLiteral("alice"), QStringLiteral("secret")));
        EXPECT_TRUE(Down->Login(QStringLiteral("alice"), QStringLiteral("secret")));
    }
    // Device's upload of one task; the "Eof"'s code.
    int Upload(TTestConnection& AConn, const QString& AKey, const QString& AUploadID, const QString& ATag = {})
    {
        return InProcessUpload(AConn, ATag.isEmpty() ? Device : ATag,
                               TaskFile(Server->Dir.filePath(AKey + QStringLiteral(".db")), AKey), AUploadID);
    }
    QString Progress(TTestConnection& AConn)
    {
        return AConn.Command({QStringLiteral("Command=Progress")}).Value(QStringLiteral("Progress"));
    }
    // A download session of the device, asking about AUploadID when given.
    QList<TReply> Ask(const QString& AUploadID)
    {
        QStringList lines{QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + NewSessionID(),
                          QStringLiteral("DeviceTag=") + Device, QStringLiteral("FullSync=0")};
        if (!AUploadID.isNull())
            lines << QStringLiteral("UploadID=") + AUploadID;
        return Down->Request(lines);
    }
    // Its "Uploaded", "-" when it has none.
    QString Answer(const QList<TReply>& AReplies)
    {
        EXPECT_EQ(AReplies.size(), 1);
        if (AReplies.isEmpty())
            return QStringLiteral("(no reply)");
        EXPECT_EQ(AReplies.first().Code, 0);
        return AReplies.first().Values.value(QStringLiteral("uploaded"), QStringLiteral("-"));
    }
    QStringList Keys()
    {
        QStringList keys;
        auto data = Server->Store->OpenAccount(Account);
        data->ForEachChange(NewDeviceTag(), 0, data->Revision(), false, [&](const QString&, const TTransferRow& row) {
            keys << row.KeyText(QStringLiteral("TaskID"));
        });
        keys.sort();
        return keys;
    }
    qint64 Revision() { return Server->Store->OpenAccount(Account)->Revision(); }

    std::unique_ptr<TInProcessServer> Server;
    QString Account;
    QString Device = NewDeviceTag();
    std::unique_ptr<TTestConnection> Up, Down;
};

} // namespace

// X merged, then sent again (its client did not hear the end): not merged
// again. An upload without an id is merged as always. The download session
// asking about X is told 1, about an id never merged 0, without asking
// nothing; an id that is none is refused. An "Eof" of an upload asked about
// (its connection held it while the client's next run asked) is not merged.
TEST_F(UploadIDs, AnUploadIsMergedOnceAndItsDeviceIsToldWhetherItWas)
{
    const QString x = NewSessionID(), never = NewSessionID();
    ASSERT_EQ(Upload(*Up, QStringLiteral("T1"), x), 0);
    ASSERT_EQ(Progress(*Up), QStringLiteral("100"));
    ASSERT_EQ(Revision(), 1);
    ASSERT_EQ(Upload(*Up, QStringLiteral("T2"), x), 0);
    EXPECT_EQ(Progress(*Up), QStringLiteral("100")) << "its client hears that it went up";
    EXPECT_EQ(Revision(), 1) << "merged once";
    ASSERT_EQ(Upload(*Up, QStringLiteral("T3"), {}), 0);
    EXPECT_EQ(Progress(*Up), QStringLiteral("100"));
    EXPECT_EQ(Keys().join(QLatin1Char(' ')).toStdString(), "T1 T3");

    EXPECT_EQ(Answer(Ask(QString())), QStringLiteral("-")) << "asked nothing, told nothing";
    EXPECT_EQ(Answer(Ask(x.toLower())), QStringLiteral("1"));
    EXPECT_EQ(Answer(Ask(never)), QStringLiteral("0"));
    const QList<TReply> bad = Ask(QStringLiteral("{not an id}"));
    ASSERT_EQ(bad.size(), 1);
    EXPECT_EQ(bad.first().Code, 6);

    // Another device asking about X is not answered about this one's.
    TTestConnection other(*Server, 2, QStringLiteral("10.0.0.2"));
    ASSERT_TRUE(other.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    const TReply elsewhere = other.Command({QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + NewSessionID(),
                                            QStringLiteral("DeviceTag=") + NewDeviceTag(), QStringLiteral("FullSync=0"),
                                            QStringLiteral("UploadID=") + x});
    EXPECT_EQ(elsewhere.Value(QStringLiteral("Uploaded")), QStringLiteral("0"));

    ASSERT_EQ(Upload(*Up, QStringLiteral("T4"), never), 0);
    EXPECT_EQ(Progress(*Up), QStringLiteral("-1"));
    EXPECT_EQ(Keys().join(QLatin1Char(' ')).toStdString(), "T1 T3");
    EXPECT_EQ(Answer(Ask(never)), QStringLiteral("0")) << "the same answer again";
}

// The merge of the upload asked about has not committed: waiting behind
// another device's merge, or running, it is dropped and the answer is 0;
// committing, the answer waits for its end and is 1.
TEST_F(UploadIDs, AMergeOfTheUploadAskedAboutIsDroppedOrItsCommitAwaited)
{
    Server->Runner.Defer = true;
    TTestConnection first(*Server, 3, QStringLiteral("10.0.0.3"));
    ASSERT_TRUE(first.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    ASSERT_EQ(Upload(first, QStringLiteral("O1"), NewSessionID(), NewDeviceTag()), 0);
    ASSERT_EQ(Server->Runner.Waiting(), 1) << "another device's merge runs";
    const QString waiting = NewSessionID();
    ASSERT_EQ(Upload(*Up, QStringLiteral("W"), waiting), 0);
    EXPECT_EQ(Progress(*Up), QStringLiteral("0"));
    EXPECT_EQ(Answer(Ask(waiting)), QStringLiteral("0"));
    EXPECT_EQ(Progress(*Up), QStringLiteral("-1"));
    while (Server->Runner.RunDeferred() > 0)
        Server->Core->PumpMerges();
    EXPECT_EQ(Keys().join(QLatin1Char(' ')).toStdString(), "O1");

    const QString running = NewSessionID();
    ASSERT_EQ(Upload(*Up, QStringLiteral("R"), running), 0);
    ASSERT_EQ(Server->Runner.Waiting(), 1) << "its merge runs";
    EXPECT_EQ(Answer(Ask(running)), QStringLiteral("0"));
    while (Server->Runner.RunDeferred() > 0)
        Server->Core->PumpMerges();
    EXPECT_EQ(Progress(*Up), QStringLiteral("-1")) << "rolled back";
    EXPECT_EQ(Keys().join(QLatin1Char(' ')).toStdString(), "O1");

    // A merge at its commit: the merge's thread has claimed it.
    const QString committing = NewSessionID();
    const QString session = Server->Core->OpenUploadSession(Account, Device, {});
    const QByteArray file = TaskFile(Server->Dir.filePath(QStringLiteral("C.db")), QStringLiteral("C"));
    Server->Store->AppendPart(Account, session, file.constData(), static_cast<int>(file.size()));
    const auto job = Server->Core->StartMerge(Account, Device, session, qint64(1) << 30, committing);
    ASSERT_EQ(Server->Runner.Waiting(), 1);
    ASSERT_TRUE(job->ClaimCommit());
    EXPECT_TRUE(Ask(committing).isEmpty()) << "answered once the commit has ended";
    EXPECT_TRUE(Down->Replies().isEmpty());
    Server->Runner.RunDeferred();
    EXPECT_EQ(job->Progress.load(), 100);
    EXPECT_EQ(Answer(Down->Replies()), QStringLiteral("1"));
    EXPECT_EQ(Keys().join(QLatin1Char(' ')).toStdString(), "C O1");
}
