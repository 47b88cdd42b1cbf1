// The administration commands of daymark-server, run as the program.
#include "ServerTestSupport.h"

#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <gtest/gtest.h>

using namespace ServerTest;

namespace {

QByteArray Admin(const QString& data, const QStringList& args, const QByteArray& input, int* code)
{
    return TestSupport::RunProcess(QStringLiteral(DAYMARK_SERVER_BIN),
                                   QStringList{QStringLiteral("--data"), data, QStringLiteral("--hash-iterations"),
                                               QStringLiteral("1000")} + args,
                                   input, code);
}

TEST(ServerAdmin, UsersAreAddedListedDisabledAndDeleted)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/server");
    int code = -1;
    Admin(data, {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("erin")}, "pw1\npw2\n", &code);
    EXPECT_EQ(code, 1) << "the two passwords differ";
    Admin(data, {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("erin")}, "pw1\npw1\n", &code);
    EXPECT_EQ(code, 0);
    Admin(data, {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("ERIN")}, "x\nx\n", &code);
    EXPECT_EQ(code, 1) << "taken in another case";
    QByteArray list = Admin(data, {QStringLiteral("user"), QStringLiteral("list")}, {}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(list.startsWith("erin\t")) << list.toStdString();
    EXPECT_TRUE(list.contains("\tenabled"));

    {
        TInProcessServer probe;
        TSqliteServerStore store(data, TransferKey());
        const auto account = store.FindAccount(QStringLiteral("erin"));
        ASSERT_TRUE(account.has_value());
        TServerCore core(store, Schema(), TransferKey(), *probe.Reader, probe.Runner, probe.Clock,
                         TInProcessServer::Fast(), dir.path() + QStringLiteral("/builds"));
        EXPECT_TRUE(core.CheckPassword(*account, Digest(QStringLiteral("pw1"))));
        EXPECT_FALSE(core.CheckPassword(*account, Digest(QStringLiteral("pw2"))));
    }

    Admin(data, {QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("erin")}, "new\nnew\n", &code);
    EXPECT_EQ(code, 0);
    Admin(data, {QStringLiteral("user"), QStringLiteral("disable"), QStringLiteral("erin")}, {}, &code);
    EXPECT_EQ(code, 0);
    list = Admin(data, {QStringLiteral("user"), QStringLiteral("list")}, {}, &code);
    EXPECT_TRUE(list.contains("\tdisabled"));
    {
        TSqliteServerStore store(data, TransferKey());
        const QString id = store.FindAccount(QStringLiteral("erin"))->AccountID;
        store.OpenAccount(id); // makes its file
        EXPECT_TRUE(QFile::exists(data + QStringLiteral("/accounts/") + id + QStringLiteral(".db")));
        Admin(data, {QStringLiteral("user"), QStringLiteral("delete"), QStringLiteral("erin")}, {}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(QFile::exists(data + QStringLiteral("/accounts/") + id + QStringLiteral(".db")));
    }
    list = Admin(data, {QStringLiteral("user"), QStringLiteral("list")}, {}, &code);
    EXPECT_TRUE(list.isEmpty());
    Admin(data, {QStringLiteral("compact"), QStringLiteral("--older-than"), QStringLiteral("30")}, {}, &code);
    EXPECT_EQ(code, 0);
    Admin(data, {QStringLiteral("user"), QStringLiteral("delete"), QStringLiteral("nobody")}, {}, &code);
    EXPECT_EQ(code, 1);
}

// Accounts registered and never used (a flood of registrations, say):
// "user list" shows them never logged in to, and "compact --unused-days 30"
// removes those made 30 days ago or more; an account logged in to, however
// long ago, and one made lately stay.
TEST(ServerAdmin, AccountsNeverLoggedInToAreListedAndRemovedAfterDays)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/server");
    const qint64 now = QDateTime::currentSecsSinceEpoch(), day = 86400;
    {
        TSqliteServerStore store(data, TransferKey());
        store.CreateAccount(QStringLiteral("flood1"), QStringLiteral("h"), now - 40 * day, 1 << 20);
        store.CreateAccount(QStringLiteral("flood2"), QStringLiteral("h"), now - 30 * day - 60, 1 << 20);
        const QString used = store.CreateAccount(QStringLiteral("used"), QStringLiteral("h"), now - 400 * day, 1 << 20).AccountID;
        store.SetLastLogin(used, now - 200 * day);
        store.CreateAccount(QStringLiteral("lately"), QStringLiteral("h"), now - 29 * day, 1 << 20);
    }
    int code = -1;
    const auto lines = [&] {
        QMap<QString, QByteArray> byName;
        for (const QByteArray& line : Admin(data, {QStringLiteral("user"), QStringLiteral("list")}, {}, &code).split('\n'))
            if (!line.isEmpty())
                byName.insert(QString::fromUtf8(line.left(line.indexOf('\t'))), line);
        return byName;
    };
    const QMap<QString, QByteArray> before = lines();
    EXPECT_EQ(code, 0);
    ASSERT_EQ(before.size(), 4);
    EXPECT_TRUE(before[QStringLiteral("flood1")].contains("\tnever\t")) << before[QStringLiteral("flood1")].toStdString();
    EXPECT_TRUE(before[QStringLiteral("lately")].contains("\tnever\t"));
    EXPECT_FALSE(before[QStringLiteral("used")].contains("never"));
    const QByteArray out = Admin(data, {QStringLiteral("compact"), QStringLiteral("--unused-days"), QStringLiteral("30")}, {}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(out.contains("Removed 2 accounts never logged in to")) << out.toStdString();
    EXPECT_EQ(lines().keys(), (QStringList{QStringLiteral("lately"), QStringLiteral("used")}));
    Admin(data, {QStringLiteral("compact")}, {}, &code);
    EXPECT_EQ(code, 2) << "compact names what it drops";
}

} // namespace
