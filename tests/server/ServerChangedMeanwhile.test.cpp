// An upload that names the revision it is based on (BasedOn, the revision
// of the download its device merged in the same run) is refused whole when
// another device changed one of its rows on the server above that revision:
// the device's copy of that row is older than the server's, and merged it
// would go over the other device's change. The refusal is told to
// "Progress" with its own code, stores nothing, and leaves the upload never
// merged. An upload without BasedOn is merged as always.
#include "ServerTestSupport.h"

#include "sync/ProtocolDefine.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace ServerTest;

namespace {

// Tasks as "key:subject", a removal as "key:-".
QByteArray TaskFile(const QString& APath, const QStringList& ATasks)
{
    QList<TRowSpec> rows;
    for (const QString& task : ATasks) {
        const QString key = task.section(QLatin1Char(':'), 0, 0), subject = task.section(QLatin1Char(':'), 1);
        if (subject == QLatin1String("-"))
            rows << TRowSpec{{QStringLiteral("TaskID"), key}, {QStringLiteral("DeleteFlag"), qlonglong(2)}};
        else
            rows << TRowSpec{{QStringLiteral("TaskID"), key}, {QStringLiteral("Subject"), subject}};
    }
    MakeTransferFile(APath, {{QStringLiteral("Task"), rows}});
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An account on an in-process server, with an upload and a download
// connection of its own.
class TAccountOnServer {
public:
    TAccountOnServer()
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
    // The device's upload of the tasks, with the "Eof"'s extra lines: the
    // "Progress" reply once the merge has ended.
    TReply Upload(const QString& ATag, const QStringList& ATasks, const QStringList& AEofExtra = {},
                  const QString& AUploadID = NewSessionID())
    {
        const QByteArray file = TaskFile(Server->Dir.filePath(QStringLiteral("up%1.db").arg(++FFiles)), ATasks);
        const int eof = InProcessUpload(*Up, ATag, file, AUploadID, AEofExtra);
        EXPECT_EQ(eof, 0);
        if (eof != 0) {
            TReply failed;
            failed.Code = eof;
            return failed;
        }
        return Up->Command({QStringLiteral("Command=Progress")});
    }
    // The account's tasks as "key:subject" ("key:-" removed), by key.
    QString Tasks()
    {
        QStringList tasks;
        auto data = Server->Store->OpenAccount(Account);
        data->ForEachChange(NewDeviceTag(), 0, data->Revision(), false, [&](const QString&, const TTransferRow& row) {
            const TTransferCell* subject = row.Cell(QStringLiteral("Subject"));
            tasks << row.KeyText(QStringLiteral("TaskID")) + QLatin1Char(':')
                         + (row.IsRemoval() || !subject ? QStringLiteral("-") : QString::fromUtf8(subject->Bytes));
        });
        tasks.sort();
        return tasks.join(QLatin1Char(' '));
    }
    qint64 Revision() { return Server->Store->OpenAccount(Account)->Revision(); }
    // "Uploaded" of the device's next download session asking about the
    // upload.
    QString Uploaded(const QString& ATag, const QString& AUploadID)
    {
        return Down->Command({QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + NewSessionID(),
                              QStringLiteral("DeviceTag=") + ATag, QStringLiteral("FullSync=0"),
                              QStringLiteral("UploadID=") + AUploadID})
            .Value(QLatin1String(UploadedKey));
    }

    std::unique_ptr<TInProcessServer> Server;
    QString Account;
    std::unique_ptr<TTestConnection> Up, Down;

private:
    int FFiles = 0;
};

} // namespace

// A and B hold T1 and T2 at revision 1; then one of them changes a task
// (revision 2), and B uploads a new task T3 and its own T1, based on a
// revision.
TEST(ChangedMeanwhile, AnUploadOverAnotherDevicesChangeItHadNotMergedStoresNothing)
{
    const struct {
        const char* Name;
        bool ByA;             // the change between is A's (else B's own)
        const char* Between;  // "key:subject"
        const char* BasedOn;  // null: the "Eof" names none
        bool Refused;
    } cases[] = {
        {"A changed T1 after B's copy", true, "T1:A's edit", "1", true},
        {"A removed T1 after B's copy", true, "T1:-", "1", true},
        {"A changed T2, which B does not send", true, "T2:A's edit", "1", false},
        {"B merged A's change of T1 before", true, "T1:A's edit", "2", false},
        {"B changed T1 itself", false, "T1:B's first edit", "1", false},
        {"a client that names no revision", true, "T1:A's edit", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TAccountOnServer s;
        const QString a = NewDeviceTag(), b = NewDeviceTag();
        ASSERT_EQ(s.Upload(a, {QStringLiteral("T1:first"), QStringLiteral("T2:first")}).Value(QStringLiteral("Progress")),
                  QStringLiteral("100"));
        ASSERT_EQ(s.Upload(c.ByA ? a : b, {QLatin1String(c.Between)}).Value(QStringLiteral("Progress")),
                  QStringLiteral("100"));
        ASSERT_EQ(s.Revision(), 2);
        const QString before = s.Tasks();

        const QString upload = NewSessionID();
        const TReply reply =
            s.Upload(b, {QStringLiteral("T3:new on B"), QStringLiteral("T1:B's edit")},
                   c.BasedOn ? QStringList{QLatin1String(BasedOnKey) + QLatin1Char('=') + QLatin1String(c.BasedOn)}
                             : QStringList(),
                   upload);
        if (c.Refused) {
            EXPECT_EQ(reply.Code, ProtocolError::ChangedMeanwhile);
            EXPECT_EQ(reply.Code, 0x2000B);
            EXPECT_EQ(reply.Value(QStringLiteral("Progress")), QStringLiteral("-1"));
            EXPECT_EQ(reply.Value(QStringLiteral("Message")), ErrorCodeText(ProtocolError::ChangedMeanwhile, true));
            EXPECT_EQ(s.Tasks(), before) << "nothing of it, T3 neither";
            EXPECT_EQ(s.Revision(), 2);
            EXPECT_EQ(s.Uploaded(b, upload), QStringLiteral("0")) << "never merged";
        } else {
            EXPECT_EQ(reply.Code, 0);
            EXPECT_EQ(reply.Value(QStringLiteral("Progress")), QStringLiteral("100"));
            EXPECT_EQ(reply.Value(QLatin1String(RevisionKey)), QStringLiteral("3"));
            EXPECT_TRUE(s.Tasks().contains(QStringLiteral("T1:B's edit"))) << s.Tasks().toStdString();
            EXPECT_TRUE(s.Tasks().contains(QStringLiteral("T3:new on B"))) << s.Tasks().toStdString();
            EXPECT_EQ(s.Uploaded(b, upload), QStringLiteral("1"));
        }
    }
}

// BasedOn is a revision: anything else is refused as a wrong parameter, and
// nothing is merged.
TEST(ChangedMeanwhile, ABasedOnThatIsNoRevisionIsRefused)
{
    TAccountOnServer s;
    const QString a = NewDeviceTag();
    for (const char* value : {"-1", "x", "", "1.5", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        const QByteArray file = TaskFile(s.Server->Dir.filePath(QStringLiteral("bad.db")), {QStringLiteral("T1:x")});
        EXPECT_EQ(InProcessUpload(*s.Up, a, file, {}, {QLatin1String(BasedOnKey) + QLatin1Char('=') + QLatin1String(value)}),
                  ProtocolError::ParameterError);
    }
    EXPECT_EQ(s.Revision(), 0);
    EXPECT_EQ(s.Upload(a, {QStringLiteral("T1:x")}, {QLatin1String(BasedOnKey) + QStringLiteral("=0")})
                  .Value(QStringLiteral("Progress")),
              QStringLiteral("100"))
        << "0: the device holds nothing of the others, and nobody else wrote";
}
