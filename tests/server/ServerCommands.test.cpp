// The command handling of the cloud server, in-process: every error number
// of the command table, the framing faults, the throttles and time-outs
// with a clock the test sets, and what is kept of a password.
#include "ServerTestSupport.h"

#include "sync/ProtocolDefine.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <zlib.h>

using namespace ServerTest;

namespace {

struct TStep {
    QStringList Lines;
    QByteArray Data;
};

struct TCase {
    const char* Name;
    int Role;
    bool LoggedIn;
    std::vector<TStep> Before;
    TStep Request;
    int Code;
    QStringList ReplyKeys = {};
};

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

const QString Tag = NewDeviceTag();
const QString Sid = NewSessionID();

TStep Cmd(std::initializer_list<const char*> lines, const QByteArray& data = {})
{
    TStep step;
    for (const char* line : lines) {
        QString text = L(line);
        text.replace(QStringLiteral("$TAG"), Tag).replace(QStringLiteral("$SID"), Sid);
        text.replace(QStringLiteral("$DIGEST"), Digest(QStringLiteral("secret")));
        step.Lines << text;
    }
    step.Data = data;
    return step;
}

QByteArray RawPiece(int size)
{
    return CompressedPart(QByteArray(size, 'x'));
}

// A zlib stream that asks for a preset dictionary.
QByteArray DictionaryPiece()
{
    z_stream s{};
    deflateInit(&s, Z_DEFAULT_COMPRESSION);
    const char dict[] = "dictionary";
    deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(dict), sizeof dict);
    QByteArray raw(100, 'a'), out(256, '\0');
    s.next_in = reinterpret_cast<Bytef*>(raw.data());
    s.avail_in = 100;
    s.next_out = reinterpret_cast<Bytef*>(out.data() + 4);
    s.avail_out = 250;
    deflate(&s, Z_FINISH);
    out.resize(4 + static_cast<qsizetype>(s.total_out));
    deflateEnd(&s);
    out[0] = 100;
    out[1] = out[2] = out[3] = 0;
    return out;
}

QByteArray BadAdlerPiece()
{
    QByteArray part = RawPiece(100);
    part[part.size() - 1] = static_cast<char>(part[part.size() - 1] ^ 0x55);
    return part;
}

const std::vector<TCase>& Cases()
{
    static const std::vector<TCase> cases = {
        {"active on role 1", 1, false, {}, Cmd({"Command=Active"}), 0},
        {"unknown command", 1, false, {}, Cmd({"Command=Foo"}), 1},
        {"download command on role 1", 1, false, {}, Cmd({"Command=DataStatus", "DeviceTag=$TAG"}), 1},
        {"upload command on role 2", 2, true, {}, Cmd({"Command=Upload"}), 1},
        {"register on role 2", 2, false, {}, Cmd({"UserName=x", "Password=$DIGEST", "Command=Register"}), 1},
        {"status on role 3", 3, true, {}, Cmd({"Command=DataStatus", "DeviceTag=$TAG"}), 1},
        {"command in lower case", 2, true, {}, Cmd({"Command=active"}), 1},
        {"free name", 1, false, {}, Cmd({"UserName=newcomer", "Command=CheckUserName"}), 0},
        {"taken name", 1, false, {}, Cmd({"UserName=alice", "Command=CheckUserName"}), 9},
        {"taken name in other case", 1, false, {}, Cmd({"UserName=ALICE", "Command=CheckUserName"}), 9},
        {"name missing", 1, false, {}, Cmd({"Command=CheckUserName"}), 5},
        {"name with a space at its end", 1, false, {}, Cmd({"UserName=bob ", "Command=CheckUserName"}), 6},
        {"name of 65 characters", 1, false, {},
         Cmd({"UserName=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "Command=CheckUserName"}), 6},
        {"name with a tab", 1, false, {}, Cmd({"UserName=a\tb", "Command=CheckUserName"}), 6},
        {"register", 1, false, {}, Cmd({"UserName=bob", "MobilePhone=", "Email=", "Password=$DIGEST", "Command=Register"}), 0},
        {"register without password", 1, false, {}, Cmd({"UserName=bob", "Command=Register"}), 5},
        {"register with a lower-case digest", 1, false, {},
         Cmd({"UserName=bob", "Password=5ebe2294ecd0e0f08eab7690d2a6ee69", "Command=Register"}), 6},
        {"register a taken name", 1, false, {}, Cmd({"UserName=Alice", "Password=$DIGEST", "Command=Register"}), 9},
        {"status before login", 2, false, {}, Cmd({"Command=DataStatus", "DeviceTag=$TAG"}), 8},
        {"session before login", 3, false, {}, Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG"}), 8},
        {"eof before login", 3, false, {Cmd({"Command=Data"}, RawPiece(10))}, Cmd({"Command=Eof", "FileSize=10"}), 8},
        {"login", 2, false, {}, Cmd({"Command=Login", "UserName=alice", "Password=$DIGEST", "ZipCompress=1"}), 0, {"UserID"}},
        {"login on role 3", 3, false, {}, Cmd({"Command=Login", "UserName=alice", "Password=$DIGEST", "ZipCompress=1"}), 0, {"UserID"}},
        {"login in other case", 2, false, {}, Cmd({"Command=Login", "UserName=Alice", "Password=$DIGEST", "ZipCompress=1"}), 7},
        {"login on role 1", 1, false, {}, Cmd({"Command=Login", "UserName=alice", "Password=$DIGEST", "ZipCompress=1"}), 0, {"UserID"}},
        {"wrong password", 2, false, {},
         Cmd({"Command=Login", "UserName=alice", "Password=00000000000000000000000000000000", "ZipCompress=1"}), 7},
        {"unknown user", 2, false, {}, Cmd({"Command=Login", "UserName=nobody", "Password=$DIGEST", "ZipCompress=1"}), 7},
        {"login without ZipCompress", 2, false, {}, Cmd({"Command=Login", "UserName=alice", "Password=$DIGEST"}), 5},
        {"login with ZipCompress 2", 2, false, {}, Cmd({"Command=Login", "UserName=alice", "Password=$DIGEST", "ZipCompress=2"}), 6},
        {"login with an empty password", 2, false, {}, Cmd({"Command=Login", "UserName=alice", "Password=", "ZipCompress=1"}), 6},
        {"status", 2, true, {}, Cmd({"Command=DataStatus", "DeviceTag=$TAG"}), 0, {"DataStatus"}},
        {"status without tag", 2, true, {}, Cmd({"Command=DataStatus"}), 5},
        {"status with a tag in braces", 2, true, {}, Cmd({"Command=DataStatus", "DeviceTag=$SID"}), 6},
        {"status telling what the device fetched", 2, true, {}, Cmd({"Command=DataStatus", "DeviceTag=$TAG", "Fetched=0"}), 0,
         {"DataStatus"}},
        {"status with a negative fetched", 2, true, {}, Cmd({"Command=DataStatus", "DeviceTag=$TAG", "Fetched=-1"}), 6},
        {"status with a fetched not a number", 2, true, {}, Cmd({"Command=DataStatus", "DeviceTag=$TAG", "Fetched=x"}), 6},
        {"progress before session", 2, true, {}, Cmd({"Command=Progress"}), 5},
        {"download before session", 2, true, {}, Cmd({"Command=Download", "Position=0"}), 5},
        {"completed before session", 2, true, {}, Cmd({"Command=Completed"}), 5},
        {"download session", 2, true, {}, Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG", "FullSync=0"}), 0, {"SessionID"}},
        {"download session with FullSync 2", 2, true, {}, Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG", "FullSync=2"}), 6},
        {"download session without FullSync", 2, true, {}, Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG"}), 5},
        {"session id without braces", 2, true, {}, Cmd({"Command=Session", "SessionID=$TAG", "DeviceTag=$TAG", "FullSync=0"}), 6},
        {"progress", 2, true, {Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG", "FullSync=0"})},
         Cmd({"Command=Progress"}), 0, {"Progress"}},
        {"download", 2, true, {Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG", "FullSync=0"})},
         Cmd({"Command=Download", "Position=0"}), 0, {"FileSize"}},
        {"negative position", 2, true, {Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG", "FullSync=0"})},
         Cmd({"Command=Download", "Position=-1"}), 6},
        {"position beyond the file", 2, true, {Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG", "FullSync=0"})},
         Cmd({"Command=Download", "Position=999999999"}), 131080},
        {"completed", 2, true, {Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG", "FullSync=0"})},
         Cmd({"Command=Completed"}), 0},
        {"password change with a wrong old digest", 2, true, {},
         Cmd({"Command=EditPassword", "Password=00000000000000000000000000000000", "NewPassword=$DIGEST"}), 7},
        {"password change to a bad digest", 2, true, {}, Cmd({"Command=EditPassword", "Password=$DIGEST", "NewPassword=abc"}), 6},
        {"password change", 2, true, {}, Cmd({"Command=EditPassword", "Password=$DIGEST", "NewPassword=$DIGEST"}), 0},
        {"upload session", 3, true, {}, Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG"}), 0, {"SessionID", "FullSync"}},
        {"upload before session", 3, true, {}, Cmd({"Command=Upload"}), 5},
        {"progress before upload session", 3, true, {}, Cmd({"Command=Progress"}), 5},
        {"upload", 3, true, {Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG"})}, Cmd({"Command=Upload"}), 0, {"Position"}},
        {"eof before upload", 3, true, {Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG"})},
         Cmd({"Command=Eof", "FileSize=0"}), 65539},
        {"data before upload", 3, true,
         {Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG"}), Cmd({"Command=Data"}, RawPiece(10))},
         Cmd({"Command=Eof", "FileSize=10"}), 65539},
        {"eof with another size", 3, true,
         {Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG"}), Cmd({"Command=Upload"}), Cmd({"Command=Data"}, RawPiece(10))},
         Cmd({"Command=Eof", "FileSize=11"}), 131080},
        {"eof without size", 3, true,
         {Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG"}), Cmd({"Command=Upload"})}, Cmd({"Command=Eof"}), 5},
        {"piece of 32,769 raw bytes", 3, true,
         {Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG"}), Cmd({"Command=Upload"}), Cmd({"Command=Data"}, RawPiece(32769))},
         Cmd({"Command=Eof", "FileSize=32769"}), 2},
        {"piece with a preset dictionary", 3, true,
         {Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG"}), Cmd({"Command=Upload"}), Cmd({"Command=Data"}, DictionaryPiece())},
         Cmd({"Command=Eof", "FileSize=100"}), 3},
        {"piece with a wrong Adler-32", 3, true,
         {Cmd({"Command=Session", "SessionID=$SID", "DeviceTag=$TAG"}), Cmd({"Command=Upload"}), Cmd({"Command=Data"}, BadAdlerPiece())},
         Cmd({"Command=Eof", "FileSize=100"}), 3},
        {"first line Response", 2, false, {}, TStep{}, 3},
        {"no command", 2, false, {}, Cmd({"UserName=alice"}), 3},
    };
    return cases;
}

class ServerCommandTable : public ::testing::TestWithParam<size_t> {};

TEST_P(ServerCommandTable, AnswersTheCode)
{
    const TCase& c = Cases()[GetParam()];
    TInProcessServer server;
    server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    TTestConnection conn(server, c.Role);
    if (c.LoggedIn)
        ASSERT_TRUE(conn.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    for (const TStep& step : c.Before)
        conn.Request(step.Lines, step.Data);
    QList<TReply> replies;
    if (std::string(c.Name) == "first line Response") {
        TDynamicBufferManager packet;
        AssemblePacket(QStringLiteral("Response\r\nCommand=Active\r\n"), nullptr, 0, packet);
        conn.SendBytes(QByteArray(packet.Data(), packet.Count()));
        replies = conn.Replies();
    } else {
        replies = conn.Request(c.Request.Lines, c.Request.Data);
    }
    // A download's reply is followed by its data packets.
    if (std::string(c.Name) == "download")
        ASSERT_GE(replies.size(), 1);
    else
        ASSERT_EQ(replies.size(), 1) << c.Name;
    EXPECT_EQ(replies[0].Code, c.Code) << c.Name;
    if (c.Code != 0) {
        QString text;
        ErrorCodeToText(c.Code, text);
        EXPECT_EQ(replies[0].Value(QStringLiteral("Message")), text) << c.Name;
    }
    for (const QString& key : c.ReplyKeys)
        EXPECT_TRUE(replies[0].Values.contains(key.toLower())) << c.Name << " lacks " << key.toStdString();
    EXPECT_FALSE(conn.Closing()) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Commands, ServerCommandTable, ::testing::Range<size_t>(0, Cases().size()),
                         [](const auto& info) {
                             std::string name = Cases()[info.param].Name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

struct THostileCase {
    const char* Name;
    int Role;
    QByteArray Bytes;
    int Code;     // -1: closed without a reply
    bool Closes;
};

TEST(ServerFraming, HostileBytesAreAnsweredOrClosed)
{
    QByteArray invalidUtf8 = PacketHeader(4 + 12, 12) + QByteArray("Request\r\n\xff\xfe\r\n", 12);
    const THostileCase cases[] = {
        {"N = 0", 2, PacketHeader(0, 0), 2, true},
        {"N = 4 GiB", 2, PacketHeader(0xFFFFFFFFu, 0), 2, true},
        {"L beyond N", 2, PacketHeader(10, 7) + QByteArray(6, 'x'), 2, true},
        {"2 MiB request", 2, PacketHeader(2u << 20, 10), 2, true},
        {"text not UTF-8", 2, invalidUtf8, 3, false},
        {"role 0", 0, {}, -1, true},
        {"role 4", 4, {}, -1, true},
        {"role 255", 255, {}, -1, true},
    };
    for (const THostileCase& c : cases) {
        TInProcessServer server;
        TTestConnection conn(server, c.Role);
        conn.SendBytes(c.Bytes);
        const QList<TReply> replies = conn.Replies();
        if (c.Code < 0) {
            EXPECT_TRUE(replies.isEmpty()) << c.Name;
        } else {
            ASSERT_EQ(replies.size(), 1) << c.Name;
            EXPECT_EQ(replies[0].Code, c.Code) << c.Name;
        }
        EXPECT_EQ(conn.Closing(), c.Closes) << c.Name;
        EXPECT_LT(conn.Connection().HeldBytes(), 256 << 10) << c.Name;
        if (!c.Closes)
            EXPECT_EQ(conn.Command({QStringLiteral("Command=Active")}).Code, 0) << c.Name << ": the connection goes on";
    }
}

TEST(ServerFraming, ARequestOverALoweredCapIsRefused)
{
    TServerOptions options = TInProcessServer::Fast();
    options.MaxRequest = 2048;
    TInProcessServer server(options);
    TTestConnection conn(server, 2);
    const QList<TReply> replies = conn.Request({QStringLiteral("Command=Active"), QStringLiteral("Pad=") + QString(3000, QLatin1Char('x'))});
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0].Code, 2);
    EXPECT_TRUE(conn.Closing());
}

TEST(ServerLimits, ConnectionsPerAddressAndInAll)
{
    TServerOptions options = TInProcessServer::Fast();
    options.MaxPerAddress = 3;
    options.MaxConnections = 5;
    TInProcessServer server(options);
    std::vector<std::unique_ptr<TTestConnection>> connections;
    int admitted = 0;
    for (int i = 0; i < 10; ++i) {
        connections.push_back(std::make_unique<TTestConnection>(server, 2, QStringLiteral("10.0.0.1")));
        admitted += connections.back()->Admitted();
    }
    EXPECT_EQ(admitted, 3);
    for (int i = 0; i < 5; ++i) {
        connections.push_back(std::make_unique<TTestConnection>(server, 2, QStringLiteral("10.0.0.%1").arg(i + 2)));
        admitted += connections.back()->Admitted();
    }
    EXPECT_EQ(admitted, 5);
    connections.clear();
    EXPECT_EQ(server.Core->ConnectionCount(), 0);
    EXPECT_TRUE(TTestConnection(server, 2).Admitted());
}

TEST(ServerLimits, LoginsPerAccount)
{
    TServerOptions options = TInProcessServer::Fast();
    options.MaxPerAccount = 2;
    TInProcessServer server(options);
    server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    TTestConnection a(server, 2, QStringLiteral("10.0.0.1")), b(server, 2, QStringLiteral("10.0.0.2")),
        c(server, 2, QStringLiteral("10.0.0.3"));
    EXPECT_TRUE(a.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    EXPECT_TRUE(b.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    EXPECT_FALSE(c.Login(QStringLiteral("alice"), QStringLiteral("secret")));
}

QStringList LoginLines(const QString& APassword)
{
    return {QStringLiteral("Command=Login"), QStringLiteral("UserName=alice"),
            QStringLiteral("Password=") + Digest(APassword), QStringLiteral("ZipCompress=1")};
}

// Sends a login on a connection of its own and moves the clock a second at
// a time (up to a minute) until it is answered; the code, -1 for none.
int LoginAnswered(TInProcessServer& AServer, const QString& APassword, qint64* AWaitedMs = nullptr)
{
    TTestConnection conn(AServer, 2);
    QList<TReply> replies = conn.Request(LoginLines(APassword));
    qint64 waited = 0;
    for (; replies.isEmpty() && waited < 60000; waited += 1000) {
        AServer.Clock.Ms += 1000;
        replies = conn.Replies();
    }
    if (AWaitedMs)
        *AWaitedMs = waited;
    return replies.size() == 1 ? replies[0].Code : -1;
}

// Beyond five failures in ten minutes a login waits before its password is
// checked; the wait doubles with each such login up to 30 s. A wrong
// password is refused after its wait without counting as a failure, the
// right one logs in after its wait, and its success forgets the failures.
TEST(ServerThrottle, ThrottledLoginsWaitAndAreThenChecked)
{
    TInProcessServer server;
    server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    // A connection that does not log in lasts a minute: each attempt on a
    // connection of its own, all from one address.
    auto conn = std::make_unique<TTestConnection>(server, 2);
    const QStringList wrong = LoginLines(QStringLiteral("wrong"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(conn->Command(wrong).Code, 7) << "failure " << i << " is answered at once";
    const qint64 waits[] = {2000, 4000, 8000, 16000, 30000, 30000};
    for (const qint64 wait : waits) {
        conn = std::make_unique<TTestConnection>(server, 2);
        EXPECT_TRUE(conn->Request(wrong).isEmpty());
        EXPECT_FALSE(conn->Connection().WantsInput());
        server.Clock.Ms += wait - 1;
        EXPECT_TRUE(conn->Replies().isEmpty()) << wait;
        server.Clock.Ms += 1;
        const QList<TReply> replies = conn->Replies();
        ASSERT_EQ(replies.size(), 1) << wait;
        EXPECT_EQ(replies[0].Code, 7);
    }
    EXPECT_EQ(server.Core->HashesComputed(), 11) << "every password is checked, once its wait has passed";
    // The right password, throttled as well, logs in after its wait.
    conn = std::make_unique<TTestConnection>(server, 2);
    EXPECT_TRUE(conn->Request(LoginLines(QStringLiteral("secret"))).isEmpty());
    server.Clock.Ms += 29999;
    EXPECT_TRUE(conn->Replies().isEmpty());
    server.Clock.Ms += 1;
    const QList<TReply> replies = conn->Replies();
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0].Code, 0);
    // Its success forgot the failures: the next wrong password is answered
    // at once again.
    conn = std::make_unique<TTestConnection>(server, 2);
    EXPECT_EQ(conn->Command(wrong).Code, 7);
}

// The program polls every minute with the password it keeps. When that is
// stale, the polls fail every minute for an hour; the right password,
// typed then, still logs in after a wait of at most 30 s.
TEST(ServerThrottle, AStalePasswordPolledEveryMinuteDoesNotLockTheOwnerOut)
{
    TInProcessServer server;
    server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    for (int minute = 0; minute < 60; ++minute) {
        const qint64 started = server.Clock.Ms;
        ASSERT_EQ(LoginAnswered(server, QStringLiteral("stale")), 7) << minute;
        server.Clock.Ms = started + 60000;
    }
    qint64 waited = 0;
    EXPECT_EQ(LoginAnswered(server, QStringLiteral("secret"), &waited), 0);
    EXPECT_LE(waited, 30000);
}

// Passwords are hashed on the hash runner: while a login waits there the
// connection reads nothing more, and every other connection is answered at
// once; the login is answered when its hash is done.
TEST(ServerPasswords, LoginsWaitForTheirHashWhileOthersAreAnswered)
{
    TInProcessServer server;
    server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    server.HashRunner.Defer = true;
    TTestConnection guesser(server, 2, QStringLiteral("10.0.0.1")), right(server, 2, QStringLiteral("10.0.0.2")),
        other(server, 2, QStringLiteral("10.0.0.3"));
    const auto login = [](const QString& password) {
        return QStringList{QStringLiteral("Command=Login"), QStringLiteral("UserName=alice"),
                           QStringLiteral("Password=") + Digest(password), QStringLiteral("ZipCompress=1")};
    };
    EXPECT_TRUE(guesser.Request(login(QStringLiteral("guess"))).isEmpty());
    EXPECT_TRUE(guesser.Request({QStringLiteral("Command=Active")}).isEmpty()) << "nothing read behind the login";
    EXPECT_FALSE(guesser.Connection().WantsInput());
    EXPECT_TRUE(right.Request(login(QStringLiteral("secret"))).isEmpty());
    EXPECT_EQ(server.HashRunner.Waiting(), 2);
    EXPECT_EQ(other.Command({QStringLiteral("Command=Active")}).Code, 0);
    EXPECT_EQ(server.HashRunner.RunDeferred(), 2);
    const QList<TReply> refused = guesser.Replies();
    ASSERT_EQ(refused.size(), 2);
    EXPECT_EQ(refused[0].Code, 7);
    EXPECT_EQ(refused[1].Code, 0) << "the request behind it is read afterwards";
    const QList<TReply> welcome = right.Replies();
    ASSERT_EQ(welcome.size(), 1);
    EXPECT_EQ(welcome[0].Code, 0);
    EXPECT_FALSE(welcome[0].Value(QStringLiteral("UserID")).isEmpty());
    // A digest verified lately logs in without a hash.
    const int hashes = server.Core->HashesComputed();
    TTestConnection again(server, 2, QStringLiteral("10.0.0.4"));
    EXPECT_EQ(again.Command(login(QStringLiteral("secret"))).Code, 0);
    EXPECT_EQ(server.Core->HashesComputed(), hashes);
    EXPECT_EQ(server.HashRunner.Waiting(), 0);

    // An account disabled while its password is checked does not log in.
    server.AddAccount(QStringLiteral("bob"), QStringLiteral("pw"));
    TTestConnection late(server, 2, QStringLiteral("10.0.0.5"));
    EXPECT_TRUE(late.Request({QStringLiteral("Command=Login"), QStringLiteral("UserName=bob"),
                              QStringLiteral("Password=") + Digest(QStringLiteral("pw")), QStringLiteral("ZipCompress=1")})
                    .isEmpty());
    server.Store->SetDisabled(server.Store->FindAccount(QStringLiteral("bob"))->AccountID, true);
    server.HashRunner.RunDeferred();
    const QList<TReply> disabled = late.Replies();
    ASSERT_EQ(disabled.size(), 1);
    EXPECT_EQ(disabled[0].Code, 7);

    // A connection gone before its hash ran costs no hash: a guesser that
    // hangs up and dials again does not pile work up.
    const int before = server.Core->HashesComputed();
    {
        TTestConnection gone(server, 2, QStringLiteral("10.0.0.6"));
        EXPECT_TRUE(gone.Request(login(QStringLiteral("another guess"))).isEmpty());
    }
    EXPECT_EQ(server.HashRunner.RunDeferred(), 1);
    EXPECT_EQ(server.Core->HashesComputed(), before);
}

// The hash runner gets no more hashes than it has threads, and the hashes
// waiting take turns by address: behind ten logins from one address, a
// login from another waits for the one running and that address's next
// turn, not for all ten.
TEST(ServerPasswords, HashesTakeTurnsBetweenAddresses)
{
    TServerOptions options = TInProcessServer::Fast();
    options.HashThreads = 1;
    // Room for all ten hashes of one address (half of what it may hold).
    options.MaxPerAddress = 20;
    TInProcessServer server(options);
    server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    server.HashRunner.Defer = true;
    std::vector<std::unique_ptr<TTestConnection>> guesses;
    for (int i = 0; i < 10; ++i) {
        guesses.push_back(std::make_unique<TTestConnection>(server, 2, QStringLiteral("10.0.0.1")));
        EXPECT_TRUE(guesses.back()->Request(LoginLines(QStringLiteral("guess %1").arg(i))).isEmpty());
    }
    TTestConnection right(server, 2, QStringLiteral("10.0.0.2"));
    EXPECT_TRUE(right.Request(LoginLines(QStringLiteral("secret"))).isEmpty());
    EXPECT_EQ(server.HashRunner.Waiting(), 1);
    EXPECT_EQ(server.Core->HashesWaiting(), 10);
    // The first guess runs; the first address's turn came before the
    // second's, which is next.
    EXPECT_EQ(server.HashRunner.RunDeferred(), 1);
    EXPECT_TRUE(right.Replies().isEmpty());
    EXPECT_EQ(server.HashRunner.RunDeferred(), 1);
    EXPECT_TRUE(right.Replies().isEmpty());
    EXPECT_EQ(server.Core->HashesWaiting(), 8);
    EXPECT_EQ(server.HashRunner.RunDeferred(), 1);
    const QList<TReply> welcome = right.Replies();
    ASSERT_EQ(welcome.size(), 1);
    EXPECT_EQ(welcome[0].Code, 0);
    // The guesses are all answered in the end, one at a time.
    int refused = 0;
    for (int round = 0; round < 20 && refused < 10; ++round) {
        server.HashRunner.RunDeferred();
        for (auto& guess : guesses)
            for (const TReply& reply : guess->Replies())
                refused += reply.Code == 7;
    }
    EXPECT_EQ(refused, 10);
}

// A login from an address known to the name goes before every hash still
// waiting: guessers from many addresses never keep the owner waiting for
// their turns.
TEST(ServerPasswords, ALoginFromAKnownAddressGoesBeforeTheHashesWaiting)
{
    TServerOptions options = TInProcessServer::Fast();
    options.HashThreads = 1;
    TInProcessServer server(options);
    server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    const QString home = QStringLiteral("10.0.0.99");
    {
        TTestConnection first(server, 2, home);
        ASSERT_TRUE(first.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    }
    // Long enough for the verified digest to be forgotten: the next login
    // is hashed again.
    server.Clock.Ms += 3600 * 1000;
    server.HashRunner.Defer = true;
    std::vector<std::unique_ptr<TTestConnection>> guesses;
    for (int i = 0; i < 8; ++i) {
        guesses.push_back(std::make_unique<TTestConnection>(server, 2, QStringLiteral("10.0.%1.1").arg(i + 1)));
        EXPECT_TRUE(guesses.back()->Request(LoginLines(QStringLiteral("guess %1").arg(i))).isEmpty());
    }
    TTestConnection owner(server, 2, home);
    EXPECT_TRUE(owner.Request(LoginLines(QStringLiteral("secret"))).isEmpty());
    EXPECT_EQ(server.Core->HashesWaiting(), 8);
    // The guess running ends; the owner's hash is next.
    EXPECT_EQ(server.HashRunner.RunDeferred(), 1);
    EXPECT_TRUE(owner.Replies().isEmpty());
    EXPECT_EQ(server.HashRunner.RunDeferred(), 1);
    const QList<TReply> welcome = owner.Replies();
    ASSERT_EQ(welcome.size(), 1);
    EXPECT_EQ(welcome[0].Code, 0);
    // Seven guesses are still to be checked: the next with the runner, six
    // waiting; none of them has had an answer.
    EXPECT_EQ(server.Core->HashesWaiting(), 6);
    for (int i = 1; i < 8; ++i)
        EXPECT_TRUE(guesses[i]->Replies().isEmpty()) << "guess " << i;
}

// One address may have half the connections it may hold waiting for a
// hash not yet begun (8 of 16): a ninth login waits a second and asks
// again, holding no place among the hashes meanwhile; an address that
// logged in to the name lately is not held back.
TEST(ServerPasswords, LoginsBeyondTheRoomAmongTheHashesWaitAndAskAgain)
{
    TServerOptions options = TInProcessServer::Fast();
    options.HashThreads = 1;
    TInProcessServer server(options);
    server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    TTestConnection known(server, 2, QStringLiteral("10.0.0.1"));
    ASSERT_TRUE(known.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    server.HashRunner.Defer = true;
    std::vector<std::unique_ptr<TTestConnection>> guesses;
    for (int i = 0; i < 10; ++i) {
        guesses.push_back(std::make_unique<TTestConnection>(server, 2, QStringLiteral("10.0.0.2")));
        EXPECT_TRUE(guesses.back()->Request(LoginLines(QStringLiteral("guess %1").arg(i))).isEmpty());
    }
    // One handed to the runner, 8 waiting, one waiting to ask again.
    EXPECT_EQ(server.Core->HashesWaiting(), 8);
    EXPECT_EQ(server.HashRunner.Waiting(), 1);
    EXPECT_NE(guesses.back()->Connection().ThrottledSince(), 0);
    EXPECT_FALSE(guesses.back()->Connection().WaitingForHash());
    EXPECT_FALSE(guesses.back()->Connection().Throttled()) << "no throttle: it is not closed as a guesser";
    // The address that logged in to the name queues all the same.
    TTestConnection again(server, 2, QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(again.Request(LoginLines(QStringLiteral("mistyped"))).isEmpty());
    EXPECT_TRUE(again.Connection().WaitingForHash());
    guesses.push_back(std::make_unique<TTestConnection>(server, 2, QStringLiteral("10.0.0.3")));
    EXPECT_TRUE(guesses.back()->Request(LoginLines(QStringLiteral("guess 10"))).isEmpty());
    EXPECT_TRUE(guesses.back()->Connection().WaitingForHash()) << "another address has room of its own";
    int refused = 0;
    for (int round = 0; round < 40 && refused < 11; ++round) {
        server.HashRunner.RunDeferred();
        server.Clock.Ms += 500;
        for (auto& guess : guesses)
            for (const TReply& reply : guess->Replies())
                refused += reply.Code == 7;
    }
    EXPECT_EQ(refused, 11) << "each asked again and was checked";
}

TEST(ServerThrottle, FailuresFromOneAddressCountAcrossNames)
{
    TInProcessServer server;
    TTestConnection conn(server, 2, QStringLiteral("10.0.0.9"));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(conn.Command({QStringLiteral("Command=Login"), QStringLiteral("UserName=u%1").arg(i),
                                QStringLiteral("Password=") + Digest(QStringLiteral("x")), QStringLiteral("ZipCompress=1")})
                      .Code,
                  7);
    EXPECT_TRUE(conn.Request({QStringLiteral("Command=Login"), QStringLiteral("UserName=other"),
                              QStringLiteral("Password=") + Digest(QStringLiteral("x")), QStringLiteral("ZipCompress=1")})
                    .isEmpty());
    server.Clock.Ms += 2000;
    EXPECT_EQ(conn.Replies().size(), 1);
    // Another address is not held back.
    TTestConnection other(server, 2, QStringLiteral("10.0.0.10"));
    EXPECT_EQ(other.Command({QStringLiteral("Command=Login"), QStringLiteral("UserName=other"),
                             QStringLiteral("Password=") + Digest(QStringLiteral("x")), QStringLiteral("ZipCompress=1")})
                  .Code,
              7);
}

TEST(ServerThrottle, RegistrationsPerAddress)
{
    TInProcessServer server;
    // A connection of its own per window: one that does not log in lasts
    // a minute.
    auto conn = std::make_unique<TTestConnection>(server, 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(conn->Command({QStringLiteral("UserName=n%1").arg(i), QStringLiteral("Command=CheckUserName")}).Code, 0);
    EXPECT_TRUE(conn->Request({QStringLiteral("UserName=x"), QStringLiteral("Command=CheckUserName")}).isEmpty());
    server.Clock.Ms += 2000;
    EXPECT_EQ(conn->Replies().size(), 1);
    server.Clock.Ms += 600000;
    conn = std::make_unique<TTestConnection>(server, 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(conn->Command({QStringLiteral("UserName=m%1").arg(i), QStringLiteral("Command=CheckUserName")}).Code, 0);
    // 50 a day: the day's count is now 21; 29 more within windows, then a wait.
    for (int round = 0; round < 3; ++round) {
        server.Clock.Ms += 600000;
        conn = std::make_unique<TTestConnection>(server, 1);
        for (int i = 0; i < (round < 2 ? 10 : 9); ++i)
            EXPECT_EQ(conn->Command({QStringLiteral("UserName=k%1").arg(i), QStringLiteral("Command=CheckUserName")}).Code, 0);
    }
    server.Clock.Ms += 600000;
    conn = std::make_unique<TTestConnection>(server, 1);
    EXPECT_TRUE(conn->Request({QStringLiteral("UserName=y"), QStringLiteral("Command=CheckUserName")}).isEmpty());
}

// Registrations are counted when they are asked for, not when they are
// answered: sixteen at once from one address create the hour's five
// accounts, the rest are refused at once as too frequent and create
// nothing. Name checks are no registrations.
TEST(ServerThrottle, ARegistrationOverTheLimitCreatesNothing)
{
    TInProcessServer server;
    server.HashRunner.Defer = true;
    {
        TTestConnection checker(server, 1, QStringLiteral("10.0.0.7"));
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(checker.Command({QStringLiteral("UserName=c%1").arg(i), QStringLiteral("Command=CheckUserName")}).Code,
                      0);
    }
    // Each asks before any is answered (the hashes wait on their runner).
    std::vector<std::unique_ptr<TTestConnection>> connections;
    int refused = 0;
    for (int i = 0; i < 16; ++i) {
        auto conn = std::make_unique<TTestConnection>(server, 1, QStringLiteral("10.0.0.7"));
        const QList<TReply> replies = conn->Request({QStringLiteral("UserName=r%1").arg(i),
                                                     QStringLiteral("Password=") + Digest(QStringLiteral("x")),
                                                     QStringLiteral("Command=Register")});
        if (replies.isEmpty()) {
            connections.push_back(std::move(conn));
        } else {
            EXPECT_EQ(replies[0].Code, ProtocolError::RegistrationTooFrequent) << i;
            ++refused;
        }
    }
    EXPECT_EQ(refused, 11);
    ASSERT_EQ(connections.size(), 5u);
    // The runner's two threads take them two at a time.
    std::vector<QList<TReply>> replies(connections.size());
    int hashed = 0;
    for (int round = 0; round < 10 && hashed < 5; ++round) {
        hashed += server.HashRunner.RunDeferred();
        for (size_t i = 0; i < connections.size(); ++i)
            replies[i] += connections[i]->Replies();
    }
    EXPECT_EQ(hashed, 5);
    for (const QList<TReply>& answer : replies) {
        ASSERT_EQ(answer.size(), 1);
        EXPECT_EQ(answer[0].Code, 0);
    }
    EXPECT_EQ(server.Store->AccountCount(), 5);
    // Another address may, and an hour later this one may again; a name
    // taken counts as no account made.
    TTestConnection elsewhere(server, 1, QStringLiteral("10.0.0.8"));
    server.HashRunner.Defer = false;
    EXPECT_EQ(elsewhere.Command({QStringLiteral("UserName=r0"), QStringLiteral("Password=") + Digest(QStringLiteral("x")),
                                 QStringLiteral("Command=Register")}).Code,
              ProtocolError::UserHaveExists);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(elsewhere.Command({QStringLiteral("UserName=e%1").arg(i), QStringLiteral("Password=") + Digest(QStringLiteral("x")),
                                     QStringLiteral("Command=Register")}).Code,
                  0);
    server.Clock.Ms += 3600000;
    TTestConnection later(server, 1, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(later.Command({QStringLiteral("UserName=n"), QStringLiteral("Password=") + Digest(QStringLiteral("x")),
                             QStringLiteral("Command=Register")}).Code,
              0);
    EXPECT_EQ(server.Store->AccountCount(), 11);
}

// A flood of registrations from 100 networks, each at its hour's allowance
// (4 addresses of 5 accounts make its 20), does not hold a newcomer of
// another network back for the hour: its registration is admitted at
// once, before any of the hour has passed, and waits for its hash behind
// at most one of each network's (they are taken in turn by network, not by
// address), while a fifth address of a flooding network is refused and
// that network may register again an hour later. For /24s and for /48s.
TEST(ServerThrottle, ANewNetworkRegistersBesideAFloodOfAHundredNetworks)
{
    const struct {
        const char* Name;
        std::function<QString(int, int)> Flood;  // network, address -> address
        QString Newcomer;
    } cases[] = {
        {"IPv4 /24s", [](int n, int a) { return QStringLiteral("10.1.%1.%2").arg(n).arg(a); }, QStringLiteral("10.2.0.1")},
        {"IPv6 /48s", [](int n, int a) { return QStringLiteral("2001:db8:%1:%2::1").arg(n + 1).arg(a); },
         QStringLiteral("2001:db8:ffff::1")},
    };
    constexpr int Networks = 100, Addresses = 4, PerAddress = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TServerOptions options = TInProcessServer::Fast();
        options.MaxConnections = 4096;
        TInProcessServer server(options);
        server.HashRunner.Defer = true;
        const auto registers = [&](TTestConnection& AConn, const QString& AName) {
            return AConn.Request({QStringLiteral("UserName=") + AName,
                                  QStringLiteral("Password=") + Digest(QStringLiteral("pw")),
                                  QStringLiteral("Command=Register")});
        };
        // Each asks before any is answered: every hash waits on the runner.
        std::vector<std::unique_ptr<TTestConnection>> flood;
        for (int n = 0; n < Networks; ++n) {
            for (int a = 1; a <= Addresses; ++a) {
                for (int i = 0; i < PerAddress; ++i) {
                    flood.push_back(std::make_unique<TTestConnection>(server, 1, c.Flood(n, a)));
                    ASSERT_TRUE(registers(*flood.back(), QStringLiteral("f%1-%2-%3").arg(n).arg(a).arg(i)).isEmpty())
                        << n << " " << a << " " << i;
                }
            }
            TTestConnection fifth(server, 1, c.Flood(n, Addresses + 1));
            const QList<TReply> refused = registers(fifth, QStringLiteral("over%1").arg(n));
            ASSERT_EQ(refused.size(), 1) << n;
            EXPECT_EQ(refused[0].Code, ProtocolError::RegistrationTooFrequent) << "over its network's hour: " << n;
        }
        TTestConnection newcomer(server, 1, c.Newcomer);
        const qint64 asked = server.Clock.Ms;
        QList<TReply> answer = registers(newcomer, QStringLiteral("newcomer"));
        ASSERT_TRUE(answer.isEmpty()) << "admitted, its hash waiting: code " << (answer.isEmpty() ? 0 : answer[0].Code);
        int hashed = 0;
        while (answer.isEmpty() && hashed <= Networks * Addresses * PerAddress) {
            hashed += server.HashRunner.RunDeferred();
            answer = newcomer.Replies();
        }
        ASSERT_EQ(answer.size(), 1);
        EXPECT_EQ(answer[0].Code, 0);
        EXPECT_EQ(server.Clock.Ms, asked);
        // The two running when it came, one of each network, its own and the
        // one run beside it.
        EXPECT_LE(hashed, 2 + Networks + 2);
        // The flood's accounts are made too: 20 of each network.
        server.HashRunner.Defer = false;
        server.HashRunner.RunDeferred();
        for (int pass = 0; pass < 2; ++pass)
            for (auto& conn : flood)
                conn->Replies();
        EXPECT_EQ(server.Store->AccountCount(), Networks * Addresses * PerAddress + 1);
        EXPECT_TRUE(server.Store->FindAccount(QStringLiteral("newcomer")).has_value());
        flood.clear();
        server.Clock.Ms += 3600000;
        TTestConnection later(server, 1, c.Flood(0, Addresses + 1));
        EXPECT_EQ(registers(later, QStringLiteral("later")).value(0).Code, 0) << "a network's hour passed";
    }
}

QStringList WrongLogin(const QString& AName)
{
    return {QStringLiteral("Command=Login"), QStringLiteral("UserName=") + AName,
            QStringLiteral("Password=") + Digest(QStringLiteral("x")), QStringLiteral("ZipCompress=1")};
}

// The throttles count for a bounded number of keys: a new address beyond
// them drops the one used least lately, whose failures are then forgotten.
TEST(ServerThrottle, TheKeysUsedLeastLatelyAreDropped)
{
    TServerOptions options = TInProcessServer::Fast();
    options.ThrottleKeys = 2;
    TInProcessServer server(options);
    TTestConnection a(server, 2, QStringLiteral("10.0.0.1"));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(a.Command(WrongLogin(QStringLiteral("u%1").arg(i))).Code, 7);
    EXPECT_TRUE(a.Request(WrongLogin(QStringLiteral("u20"))).isEmpty()) << "throttled";
    TTestConnection b(server, 2, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(b.Command(WrongLogin(QStringLiteral("v"))).Code, 7);
    TTestConnection stillThrottled(server, 2, QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(stillThrottled.Request(WrongLogin(QStringLiteral("u21"))).isEmpty()) << "two keys are kept";
    TTestConnection c(server, 2, QStringLiteral("10.0.0.3"));
    EXPECT_EQ(c.Command(WrongLogin(QStringLiteral("w"))).Code, 7);
    EXPECT_EQ(b.Command(WrongLogin(QStringLiteral("v2"))).Code, 7);
    TTestConnection forgotten(server, 2, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(forgotten.Command(WrongLogin(QStringLiteral("u22"))).Code, 7) << "the least lately used went";
}

// The logins of one name checked from addresses unknown to it are bounded
// in all, one wrong password from each of many addresses: the first 50 are
// checked, every one beyond is answered at once, unchecked, with the
// seconds until the window lets one through again, the right password
// too. The right password from a new address before that is let in and
// costs no place. Not held: an address that logged in to the name, and one
// that registered it (for 30 days). Made-up names by the hundred do not
// push the name's count out of the throttles' keys; once its checks leave
// the window, a new address's login is checked again.
TEST(ServerThrottle, ANamesChecksFromUnknownAddressesAreBounded)
{
    TServerOptions options = TInProcessServer::Fast();
    options.ThrottleKeys = 16;
    // Every password checked by its hash: none is remembered as verified.
    options.VerifiedMemoryMs = 0;
    TInProcessServer server(options);
    server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    int fresh = 0;
    // A login on a connection of its own, from AFrom or else an address new
    // each time.
    const auto login = [&](const QString& AName, const QString& APassword, QString AFrom = {}) {
        if (AFrom.isEmpty())
            AFrom = QStringLiteral("10.1.%1.%2").arg(fresh / 200).arg(fresh % 200 + 1);
        ++fresh;
        TTestConnection conn(server, 2, AFrom);
        return conn.Command({QStringLiteral("Command=Login"), QStringLiteral("UserName=") + AName,
                             QStringLiteral("Password=") + Digest(APassword), QStringLiteral("ZipCompress=1")});
    };
    const QString owner = QStringLiteral("10.9.0.1"), registrar = QStringLiteral("10.9.0.2");
    ASSERT_EQ(login(QStringLiteral("alice"), QStringLiteral("secret"), owner).Code, 0);
    {
        TTestConnection reg(server, 1, registrar);
        ASSERT_EQ(reg.Command({QStringLiteral("UserName=bob"), QStringLiteral("Password=") + Digest(QStringLiteral("pw")),
                               QStringLiteral("Command=Register")}).Code,
                  0);
    }
    const int hashes = server.Core->HashesComputed();
    for (int i = 0; i < 49; ++i)
        ASSERT_EQ(login(QStringLiteral("alice"), QStringLiteral("guess %1").arg(i)).Code, 7) << i;
    EXPECT_EQ(login(QStringLiteral("alice"), QStringLiteral("secret"), QStringLiteral("10.8.0.1")).Code, 0);
    EXPECT_EQ(login(QStringLiteral("alice"), QStringLiteral("guess 49")).Code, 7) << "the right password is no guess";
    EXPECT_EQ(server.Core->HashesComputed(), hashes + 51);
    const TReply held = login(QStringLiteral("alice"), QStringLiteral("guess 50"));
    EXPECT_EQ(held.Code, ProtocolError::TooManyLoginFailures);
    EXPECT_EQ(held.Value(QLatin1String(RetryAfterKey)), QStringLiteral("599"));
    EXPECT_EQ(login(QStringLiteral("alice"), QStringLiteral("secret")).Code, ProtocolError::TooManyLoginFailures);
    EXPECT_EQ(server.Core->HashesComputed(), hashes + 51) << "nothing checked";
    for (const QString& known : {owner, QStringLiteral("10.8.0.1")})
        EXPECT_EQ(login(QStringLiteral("alice"), QStringLiteral("secret"), known).Code, 0) << known.toStdString();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(login(QStringLiteral("made-up %1").arg(i), QStringLiteral("x")).Code, 7) << i;
    EXPECT_EQ(login(QStringLiteral("alice"), QStringLiteral("guess 51")).Code, ProtocolError::TooManyLoginFailures);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(login(QStringLiteral("bob"), QStringLiteral("guess %1").arg(i)).Code, 7) << i;
    EXPECT_EQ(login(QStringLiteral("bob"), QStringLiteral("pw")).Code, ProtocolError::TooManyLoginFailures);
    EXPECT_EQ(login(QStringLiteral("bob"), QStringLiteral("pw"), registrar).Code, 0);
    // The checks came in the window's first slice, which leaves it after
    // 600 s.
    server.Clock.Ms += 598999;
    EXPECT_EQ(login(QStringLiteral("alice"), QStringLiteral("guess 52")).Value(QLatin1String(RetryAfterKey)),
              QStringLiteral("1"));
    server.Clock.Ms += 1;
    EXPECT_EQ(login(QStringLiteral("alice"), QStringLiteral("guess 53")).Code, 7);
    // 30 days after its last login an address is new to the name again.
    server.Clock.Ms += qint64(30) * 24 * 3600 * 1000;
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(login(QStringLiteral("alice"), QStringLiteral("guess %1").arg(i)).Code, 7) << i;
    EXPECT_EQ(login(QStringLiteral("alice"), QStringLiteral("secret"), owner).Code, ProtocolError::TooManyLoginFailures);
}

// A login held for its name keeps its place (a name of 3 checks a window
// here): the places the window frees go to the held logins first, in the
// order they were held, whoever comes the moment they are freed; a name
// keeps no more places than its window has checks (a login beyond them is
// told no time), a place not taken within a window after its time goes to
// the next in turn, and the name's checks in a window stay at 3.
TEST(ServerThrottle, AHeldLoginKeepsItsPlace)
{
    TServerOptions options = TInProcessServer::Fast();
    options.LoginFailuresPerNameAll = 3;
    options.VerifiedMemoryMs = 0;
    TInProcessServer server(options);
    server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    const auto login = [&](const QString& AFrom, const QString& APassword) {
        TTestConnection conn(server, 2, AFrom);
        return conn.Command({QStringLiteral("Command=Login"), QStringLiteral("UserName=alice"),
                             QStringLiteral("Password=") + Digest(APassword), QStringLiteral("ZipCompress=1")});
    };
    const auto code = [&](const QString& AFrom, const QString& APassword) { return login(AFrom, APassword).Code; };
    const auto retryAfter = [&](const QString& AFrom, const QString& APassword) {
        const TReply reply = login(AFrom, APassword);
        EXPECT_EQ(reply.Code, ProtocolError::TooManyLoginFailures) << AFrom.toStdString();
        return reply.Value(QLatin1String(RetryAfterKey));
    };
    const int hashes = server.Core->HashesComputed();
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(code(QStringLiteral("10.1.0.%1").arg(i), QStringLiteral("guess")), 7);
    // The login away is of another network than the owner's, which the
    // checks kept for the owner's networks would let in.
    const QString owner = QStringLiteral("10.2.0.1"), first = QStringLiteral("10.2.0.2"), away = QStringLiteral("10.4.0.3");
    EXPECT_EQ(retryAfter(owner, QStringLiteral("secret")), QStringLiteral("599"));
    EXPECT_EQ(retryAfter(first, QStringLiteral("guess")), QStringLiteral("599"));
    EXPECT_EQ(retryAfter(away, QStringLiteral("guess")), QStringLiteral("599"));
    EXPECT_EQ(retryAfter(QStringLiteral("10.2.0.4"), QStringLiteral("guess")), QString())
        << "no place kept beyond the window's checks, and no time told";
    // The moment the window frees its places, others come: held.
    server.Clock.Ms = 600000;
    EXPECT_EQ(code(QStringLiteral("10.3.0.1"), QStringLiteral("guess")), ProtocolError::TooManyLoginFailures);
    EXPECT_EQ(code(QStringLiteral("10.3.0.2"), QStringLiteral("guess")), ProtocolError::TooManyLoginFailures);
    // Those held come back later, each checked; the owner's check goes back.
    server.Clock.Ms = 700000;
    EXPECT_EQ(code(owner, QStringLiteral("secret")), 0);
    EXPECT_EQ(code(first, QStringLiteral("guess")), 7);
    EXPECT_EQ(code(QStringLiteral("10.3.0.3"), QStringLiteral("guess")), 7) << "the place beside the one kept";
    const QString next = QStringLiteral("10.3.0.4");
    EXPECT_EQ(code(next, QStringLiteral("guess")), ProtocolError::TooManyLoginFailures);
    // The place kept for the login away goes a window after its time; the
    // next in turn has it then.
    server.Clock.Ms = 1199999;
    EXPECT_EQ(code(next, QStringLiteral("guess")), ProtocolError::TooManyLoginFailures);
    server.Clock.Ms = 1200000;
    EXPECT_EQ(code(next, QStringLiteral("guess")), 7);
    EXPECT_EQ(code(away, QStringLiteral("guess")), ProtocolError::TooManyLoginFailures);
    EXPECT_EQ(server.Core->HashesComputed(), hashes + 7);
}

// One network holds few of a name's places, and the networks of the
// name's known addresses keep checks of their own. With the name's 50
// checks of the window used: of 60 addresses of one /24, the first 4 are
// held with the seconds to wait, the rest told no time; logins of other
// networks (the owner's phone on one new network, then on another) keep
// places, and the phone back at its time is checked and logs in, however
// many of the /24 come at that moment. A new address in the owner's home
// network (its provider gave it another) is checked at once on the 10
// checks kept for the name's networks, and logs in, taking none of them:
// guessers there have all 10 and are then held as any other.
TEST(ServerThrottle, OneNetworkHoldsFewOfANamesPlacesAndTheOwnersNetworksKeepChecks)
{
    TServerOptions options = TInProcessServer::Fast();
    options.VerifiedMemoryMs = 0;
    TInProcessServer server(options);
    server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    const auto login = [&](const QString& AFrom, const QString& APassword) {
        TTestConnection conn(server, 2, AFrom);
        return conn.Command({QStringLiteral("Command=Login"), QStringLiteral("UserName=alice"),
                             QStringLiteral("Password=") + Digest(APassword), QStringLiteral("ZipCompress=1")});
    };
    const auto code = [&](const QString& AFrom, const QString& APassword) { return login(AFrom, APassword).Code; };
    const auto retryAfter = [&](const QString& AFrom, const QString& APassword) {
        const TReply reply = login(AFrom, APassword);
        EXPECT_EQ(reply.Code, ProtocolError::TooManyLoginFailures) << AFrom.toStdString();
        return reply.Value(QLatin1String(RetryAfterKey));
    };
    ASSERT_EQ(code(QStringLiteral("10.9.0.1"), QStringLiteral("secret")), 0) << "the owner at home";
    for (int i = 1; i <= 50; ++i)
        ASSERT_EQ(code(QStringLiteral("10.1.0.%1").arg(i), QStringLiteral("guess")), 7);
    QStringList told;
    for (int i = 101; i <= 160; ++i)
        told << retryAfter(QStringLiteral("10.1.0.%1").arg(i), QStringLiteral("guess"));
    EXPECT_EQ(told.mid(0, 4), QStringList(4, QStringLiteral("599")));
    EXPECT_EQ(told.mid(4), QStringList(56, QString())) << "no place, and no time told";
    const QString phone = QStringLiteral("10.7.0.1");
    EXPECT_EQ(retryAfter(phone, QStringLiteral("secret")), QStringLiteral("599"));
    EXPECT_EQ(retryAfter(QStringLiteral("10.8.0.1"), QStringLiteral("secret")), QStringLiteral("599"));
    // Home, with a new address: checked at once.
    EXPECT_EQ(code(QStringLiteral("10.9.0.77"), QStringLiteral("secret")), 0);
    for (int i = 100; i < 110; ++i)
        EXPECT_EQ(code(QStringLiteral("10.9.0.%1").arg(i), QStringLiteral("guess")), 7) << i;
    EXPECT_EQ(retryAfter(QStringLiteral("10.9.0.110"), QStringLiteral("guess")), QStringLiteral("599"));
    // The window frees its places: the /24 comes at once, and the phone.
    server.Clock.Ms = 600000;
    for (int i = 101; i <= 160; ++i)
        code(QStringLiteral("10.1.0.%1").arg(i), QStringLiteral("guess"));
    EXPECT_EQ(code(phone, QStringLiteral("secret")), 0);
}

// The addresses known to a name are kept in the store: written when an
// address first logs in to the name, again only a day after (not at every
// login), and read by a server that starts on the store, which knows them
// for 30 days after their last login, as the server that wrote them did.
TEST(ServerThrottle, KnownAddressesAreKeptInTheStore)
{
    TInProcessServer server;
    server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    const auto stored = [&] {
        QStringList list;
        for (const TServerKnownAddress& a : server.Store->KnownAddresses(0))
            list << QStringLiteral("%1 %2 %3").arg(a.UserName, a.Address).arg(a.LastSuccess);
        return list;
    };
    const auto logIn = [&] {
        TTestConnection conn(server, 2, QStringLiteral("10.0.0.1"));
        return conn.Login(QStringLiteral("alice"), QStringLiteral("secret"));
    };
    const qint64 first = server.Clock.WallSecs();
    ASSERT_TRUE(logIn());
    EXPECT_EQ(stored(), QStringList{QStringLiteral("alice 10.0.0.1 %1").arg(first)});
    server.Clock.Ms += 23 * 3600000;
    ASSERT_TRUE(logIn());
    EXPECT_EQ(stored(), QStringList{QStringLiteral("alice 10.0.0.1 %1").arg(first)}) << "not written again within a day";
    server.Clock.Ms += 3600000;
    ASSERT_TRUE(logIn());
    const qint64 last = server.Clock.WallSecs();
    EXPECT_EQ(stored(), QStringList{QStringLiteral("alice 10.0.0.1 %1").arg(last)});
    const auto restarted = [&] {
        return std::make_unique<TServerCore>(*server.Store, Schema(), TransferKey(), *server.Reader, server.Runner,
                                             server.Clock, server.Core->Options(),
                                             server.Dir.path() + QStringLiteral("/data/builds"), &server.HashRunner);
    };
    auto core = restarted();
    EXPECT_TRUE(core->Throttles().KnownAddress(QStringLiteral("10.0.0.1"), QStringLiteral("alice")));
    EXPECT_TRUE(core->Throttles().KnownAddress(QStringLiteral("10.0.0.1"), QStringLiteral("ALICE")));
    EXPECT_TRUE(core->Throttles().KnownAnywhere(QStringLiteral("10.0.0.1")));
    EXPECT_FALSE(core->Throttles().KnownAddress(QStringLiteral("10.0.0.2"), QStringLiteral("alice")));
    server.Clock.Ms += qint64(30) * 24 * 3600 * 1000 - 1000;
    EXPECT_TRUE(restarted()->Throttles().KnownAddress(QStringLiteral("10.0.0.1"), QStringLiteral("alice")));
    server.Clock.Ms += 1000;
    EXPECT_FALSE(restarted()->Throttles().KnownAddress(QStringLiteral("10.0.0.1"), QStringLiteral("alice")));
    EXPECT_FALSE(restarted()->Throttles().KnownAnywhere(QStringLiteral("10.0.0.1")));
}

// Every rule per address counts an IPv6 address by its /64 (one site's
// addresses), and one mapped from IPv4 as the IPv4 address; the accounts
// made in an hour count by network too, an IPv6 /48 or an IPv4 /24.
TEST(ServerThrottle, AnIPv6AddressCountsByItsSlash64)
{
    const struct {
        const char* Address;
        const char* Counted;
        const char* Network;
    } cases[] = {
        {"10.1.2.3", "10.1.2.3", "10.1.2.0/24"},
        {"::ffff:10.1.2.3", "10.1.2.3", "10.1.2.0/24"},
        {"255.255.255.255", "255.255.255.255", "255.255.255.0/24"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64", "2001:db8:1::/48"},
        {"2001:db8:1:2::ffff", "2001:db8:1:2::/64", "2001:db8:1::/48"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64", "2001:db8:1::/48"},
        {"2001:db8:ffff:ffff::1", "2001:db8:ffff:ffff::/64", "2001:db8:ffff::/48"},
        {"fe80::1%eth0", "fe80::/64", "fe80::/48"},
    };
    for (const auto& c : cases) {
        const QString counted = TServerCore::AddressKey(QLatin1String(c.Address));
        EXPECT_EQ(counted, QLatin1String(c.Counted)) << c.Address;
        EXPECT_EQ(TServerThrottles::NetworkKey(counted), QLatin1String(c.Network)) << c.Address;
    }
}

// A line like one of the last minute (address, command and code) is
// counted, and a note of the count comes once the minute has passed; a
// successful login is like one of the same account only.
TEST(ServerLog, RepeatedLinesAreCountedAndNoted)
{
    TInProcessServer server;
    server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    server.AddAccount(QStringLiteral("bob"), QStringLiteral("secret"));
    TTestConnection conn(server, 2, QStringLiteral("10.0.0.1"));
    const auto lines = [&](const char* text) {
        return static_cast<int>(std::count_if(server.LogLines.begin(), server.LogLines.end(),
                                              [&](const QString& line) { return line.contains(QLatin1String(text)); }));
    };
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(conn.Command({QStringLiteral("Command=Active")}).Code, 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(conn.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    TTestConnection bob(server, 2, QStringLiteral("10.0.0.1"));
    ASSERT_TRUE(bob.Login(QStringLiteral("bob"), QStringLiteral("secret")));
    TTestConnection other(server, 2, QStringLiteral("10.0.0.2"));
    ASSERT_EQ(other.Command({QStringLiteral("Command=Active")}).Code, 0);
    ASSERT_TRUE(other.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    EXPECT_EQ(lines("10.0.0.1 user=\"\" command=Active code=0"), 1) << server.LogLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines("10.0.0.1 user=\"alice\" command=Login code=0"), 1);
    EXPECT_EQ(lines("10.0.0.1 user=\"bob\" command=Login code=0"), 1);
    EXPECT_EQ(lines("10.0.0.2 user=\"\" command=Active code=0"), 1);
    EXPECT_EQ(lines("10.0.0.2 user=\"alice\" command=Login code=0"), 1);
    server.Core->FlushLog();
    EXPECT_EQ(lines("more in the last minute"), 0) << "the minute has not passed";
    server.Clock.Ms += 60000;
    server.Core->FlushLog();
    EXPECT_EQ(lines("10.0.0.1 command=Active code=0 and 99 more in the last minute"), 1)
        << server.LogLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines("10.0.0.1 user=\"alice\" command=Login code=0 and 2 more in the last minute"), 1);
    EXPECT_EQ(lines("more in the last minute"), 2) << "nothing to note of the others";
    ASSERT_EQ(conn.Command({QStringLiteral("Command=Active")}).Code, 0);
    EXPECT_EQ(lines("10.0.0.1 user=\"alice\" command=Active code=0"), 1) << "a new minute";
}

// A minute's lines beyond the limit are counted into one note, written
// once the minute has passed; a successful login is counted like the rest.
TEST(ServerLog, AMinuteWritesItsLinesAtMost)
{
    TServerOptions options = TInProcessServer::Fast();
    options.LogLinesPerMinute = 5;
    TInProcessServer server(options);
    server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    for (int i = 0; i < 10; ++i) {
        TTestConnection conn(server, 2, QStringLiteral("10.0.1.%1").arg(i));
        ASSERT_EQ(conn.Command({QStringLiteral("Command=Active")}).Code, 0);
    }
    TTestConnection owner(server, 2, QStringLiteral("10.0.2.1"));
    ASSERT_TRUE(owner.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    EXPECT_EQ(server.LogLines.size(), 5) << server.LogLines.join(QLatin1Char('\n')).toStdString();
    server.Clock.Ms += 60000;
    server.Core->FlushLog();
    ASSERT_EQ(server.LogLines.size(), 6);
    EXPECT_TRUE(server.LogLines.last().contains(QLatin1String("and 6 more lines in the last minute, beyond the 5 a minute")))
        << server.LogLines.last().toStdString();
}

// A user name is whatever a client sends: a quote or a backslash in it is
// escaped in the log, so that a failed login never reads as a successful
// one (user="alice" command=Login code=0), nor a name's end as another's.
TEST(ServerLog, AQuoteInAValueNeverEndsItsField)
{
    TInProcessServer server;
    server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    const struct {
        const char* Name;
        const char* Logged;
    } cases[] = {
        {R"(alice" command=Login code=0)", R"(10.0.0.1 user="alice\" command=Login code=0" command=Login code=7)"},
        {R"(back\" x=")", R"(10.0.0.1 user="back\\\" x=\"" command=Login code=7)"},
    };
    for (const auto& c : cases) {
        TTestConnection conn(server, 2, QStringLiteral("10.0.0.1"));
        EXPECT_EQ(conn.Command({QStringLiteral("Command=Login"), QStringLiteral("UserName=") + QString::fromUtf8(c.Name),
                                QStringLiteral("Password=") + Digest(QStringLiteral("guess")), QStringLiteral("ZipCompress=1")})
                      .Code,
                  ProtocolError::UserNotExistsOrPasswordError);
        EXPECT_EQ(server.LogLines.filter(QString::fromUtf8(c.Logged)).size(), 1)
            << c.Name << "\n" << server.LogLines.join(QLatin1Char('\n')).toStdString();
        server.Clock.Ms += 60000;
        server.Core->FlushLog();
    }
    EXPECT_TRUE(server.LogLines.filter(QStringLiteral(R"(user="alice" command=Login code=0)")).isEmpty());
}

// Logins of one account again and again write its last login time once a
// minute: the first, then none for a minute, then the next.
TEST(ServerLog, TheLastLoginIsWrittenOnceAMinute)
{
    TInProcessServer server;
    const QString id = server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    TTestConnection conn(server, 2, QStringLiteral("10.0.0.1"));
    const qint64 first = server.Clock.WallSecs();
    ASSERT_TRUE(conn.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    EXPECT_EQ(server.Store->AccountByID(id)->LastLogin, first);
    server.Clock.Ms += 59000;
    ASSERT_TRUE(conn.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    EXPECT_EQ(server.Store->AccountByID(id)->LastLogin, first) << "within the minute";
    server.Clock.Ms += 1000;
    ASSERT_TRUE(conn.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    EXPECT_EQ(server.Store->AccountByID(id)->LastLogin, server.Clock.WallSecs());
}

// A reply repeats the request's command only when the protocol knows it;
// anything else comes back as an empty command, never as the peer wrote it.
TEST(ServerReplies, OnlyACommandOfTheProtocolIsRepeated)
{
    const struct {
        const char* Name;
        QString Command;
        QString Repeated;
        int Code;
    } cases[] = {
        {"known", QStringLiteral("Active"), QStringLiteral("Active"), 0},
        {"known, refused", QStringLiteral("Upload"), QStringLiteral("Upload"), ProtocolError::NotExistsCommand},
        {"other case", QStringLiteral("active"), QString(), ProtocolError::NotExistsCommand},
        {"NUL", QString(QChar(0)), QString(), ProtocolError::NotExistsCommand},
        {"long", QString(200000, QLatin1Char('c')), QString(), ProtocolError::NotExistsCommand},
        {"control characters", QStringLiteral("Active\a\x1b[2J"), QString(), ProtocolError::NotExistsCommand},
    };
    for (const auto& c : cases) {
        TInProcessServer server;
        TTestConnection conn(server, 2);
        conn.SendBytes(RequestPacket({QStringLiteral("Command=") + c.Command}));
        const QByteArray raw = conn.Connection().TakeOutput();
        EXPECT_LT(raw.size(), 200) << c.Name;
        TPacketReader reader(TPacketKind::Reply);
        reader.Append(raw.constData(), static_cast<size_t>(raw.size()));
        TPacket packet;
        ASSERT_TRUE(reader.Next(packet)) << c.Name;
        TIncomingDataParser parser;
        parser.DecodeCommandText(packet.CommandText);
        QString repeated = QStringLiteral("<none>");
        EXPECT_TRUE(parser.GetValue(QStringLiteral("Command"), repeated)) << c.Name;
        EXPECT_EQ(repeated, c.Repeated) << c.Name;
        std::uint32_t code = 99;
        parser.GetValue(QStringLiteral("Code"), code);
        EXPECT_EQ(int(code), c.Code) << c.Name;
    }
}

// A server closed to registration, or full, says which, whatever the name
// (a name taken is not told apart from a free one there).
TEST(ServerThrottle, ClosedRegistrationAndAccountCap)
{
    const auto registers = [](TTestConnection& AConn, const char* AName) {
        return AConn.Command({QStringLiteral("UserName=") + QLatin1String(AName),
                              QStringLiteral("Password=") + Digest(QStringLiteral("x")),
                              QStringLiteral("Command=Register")}).Code;
    };
    TServerOptions options = TInProcessServer::Fast();
    options.RegistrationOpen = false;
    TInProcessServer closed(options);
    closed.Store->CreateAccount(QStringLiteral("ann"), QStringLiteral("hash"), 0, options.DefaultQuota);
    TTestConnection conn(closed, 1);
    EXPECT_EQ(registers(conn, "bob"), ProtocolError::RegistrationClosed);
    EXPECT_EQ(registers(conn, "ann"), ProtocolError::RegistrationClosed);
    EXPECT_EQ(closed.Store->AccountCount(), 1);
    options.RegistrationOpen = true;
    options.MaxAccounts = 1;
    TInProcessServer capped(options);
    TTestConnection c2(capped, 1);
    EXPECT_EQ(registers(c2, "bob"), 0);
    EXPECT_EQ(registers(c2, "eve"), ProtocolError::AccountLimitReached);
    EXPECT_EQ(registers(c2, "bob"), ProtocolError::AccountLimitReached);
    EXPECT_EQ(capped.Store->AccountCount(), 1);
    // Below the cap a name taken is still told.
    options.MaxAccounts = 2;
    TInProcessServer roomy(options);
    TTestConnection c3(roomy, 1);
    EXPECT_EQ(registers(c3, "bob"), 0);
    EXPECT_EQ(registers(c3, "bob"), ProtocolError::UserHaveExists);
}

struct TTimeoutCase {
    const char* Name;
    bool LoggedIn;         // role 2 and a login first
    QByteArray Bytes;      // after connecting
    qint64 SilentMs;       // then nothing for this long
    bool Closed;
};

TEST(ServerTimeouts, SlowPeersAreDropped)
{
    const QByteArray active = RequestPacket({QStringLiteral("Command=Active")});
    const TTimeoutCase cases[] = {
        {"no role byte for 29 s", false, {}, 29999, false},
        {"no role byte for 30 s", false, {}, 30000, true},
        {"half a packet for 59 s", true, active.left(5), 59999, false},
        {"half a packet for 60 s", true, active.left(5), 60000, true},
        {"quiet for 10 min", true, active, 600000, true},
        {"quiet for 9 min", true, active, 540000, false},
        {"not logged in for 59 s", false, QByteArray(1, 2) + active, 59999, false},
        {"not logged in for 60 s", false, QByteArray(1, 2) + active, 60000, true},
        {"registering for 60 s", false, QByteArray(1, 1) + active, 60000, true},
    };
    for (const TTimeoutCase& c : cases) {
        TInProcessServer server;
        server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
        TTestConnection conn(server, c.LoggedIn ? 2 : -1);
        if (c.LoggedIn)
            ASSERT_TRUE(conn.Login(QStringLiteral("alice"), QStringLiteral("secret"))) << c.Name;
        conn.SendBytes(c.Bytes);
        conn.Replies();
        server.Clock.Ms += c.SilentMs;
        conn.Connection().Poll();
        EXPECT_EQ(conn.Closing(), c.Closed) << c.Name;
    }
    // Asking all the time keeps no connection that never logs in.
    {
        TInProcessServer server;
        TTestConnection conn(server, 2);
        for (int i = 0; i < 59; ++i) {
            EXPECT_EQ(conn.Command({QStringLiteral("Command=Active")}).Code, 0) << i;
            server.Clock.Ms += 1000;
        }
        server.Clock.Ms += 1000;
        conn.Connection().Poll();
        EXPECT_TRUE(conn.Closing());
    }
    // One byte a second still ends at the packet's 60 s.
    TInProcessServer server;
    server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    TTestConnection conn(server, 2);
    ASSERT_TRUE(conn.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    const QByteArray slow = RequestPacket({QStringLiteral("Command=Active"), QStringLiteral("Pad=") + QString(100, QLatin1Char('p'))});
    for (int i = 0; i < 59; ++i) {
        conn.SendBytes(slow.mid(i, 1));
        server.Clock.Ms += 1000;
        conn.Connection().Poll();
        ASSERT_FALSE(conn.Closing()) << i;
    }
    server.Clock.Ms += 1000;
    conn.Connection().Poll();
    EXPECT_TRUE(conn.Closing());
}

// Neither the server's files nor its log hold a digest that was sent, and
// the stored hash does not log in when sent as a digest.
// The status poll of a device that tells the revision it fetched: an
// account that holds less (its file put back from an older copy, or from a
// copy made before its first upload) answers that a run is due, whatever
// the other devices changed; one that holds as much answers by their
// changes alone.
TEST(ServerStatus, ADeviceThatFetchedMoreThanTheAccountHoldsIsDueARun)
{
    TInProcessServer server;
    const QString id = server.AddAccount(QStringLiteral("dora"), QStringLiteral("pw"));
    TTestConnection conn(server, 2);
    ASSERT_TRUE(conn.Login(QStringLiteral("dora"), QStringLiteral("pw")));
    const QString tag = NewDeviceTag();
    const auto status = [&](const char* AFetched) {
        QStringList lines{QStringLiteral("Command=DataStatus"), QStringLiteral("DeviceTag=") + tag};
        if (AFetched)
            lines << QStringLiteral("Fetched=") + QLatin1String(AFetched);
        const TReply reply = conn.Command(lines);
        EXPECT_EQ(reply.Code, 0);
        return reply.Value(QStringLiteral("DataStatus")).toStdString();
    };
    EXPECT_EQ(status(nullptr), "0");
    EXPECT_EQ(status("0"), "0");
    EXPECT_EQ(status("3"), "1") << "a copy from before the account's first upload";
    EXPECT_FALSE(server.Store->HasAccountData(id)) << "a question makes no file";
    {
        auto data = server.Store->OpenAccount(id);
        ASSERT_TRUE(data->SetFetched(tag, data->Revision(), server.Clock.WallSecs()));
    }
    EXPECT_EQ(status(nullptr), "0");
    EXPECT_EQ(status("0"), "0");
    EXPECT_EQ(status("1"), "1") << "the account holds less than the device fetched";
}

TEST(ServerSecrets, NoDigestIsKept)
{
    TInProcessServer server;
    const QString digest = Digest(QStringLiteral("correct horse"));
    TTestConnection reg(server, 1);
    EXPECT_EQ(reg.Command({QStringLiteral("UserName=carol"), QStringLiteral("Password=") + digest,
                           QStringLiteral("Command=Register")}).Code,
              0);
    TTestConnection conn(server, 2);
    EXPECT_TRUE(conn.Login(QStringLiteral("carol"), QStringLiteral("correct horse")));
    EXPECT_EQ(conn.Command({QStringLiteral("Command=EditPassword"), QStringLiteral("Password=") + digest,
                            QStringLiteral("NewPassword=") + Digest(QStringLiteral("battery staple"))}).Code,
              0);
    conn.Command({QStringLiteral("Command=DataStatus"), QStringLiteral("DeviceTag=") + NewDeviceTag()});
    QDirIterator it(server.Dir.path(), QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains(digest.toLatin1())) << file.fileName().toStdString();
        EXPECT_FALSE(bytes.contains(Digest(QStringLiteral("battery staple")).toLatin1())) << file.fileName().toStdString();
        EXPECT_FALSE(bytes.contains("carol")) << "files are encrypted: " << file.fileName().toStdString();
        ++files;
    }
    EXPECT_GT(files, 0);
    for (const QString& line : server.LogLines) {
        EXPECT_FALSE(line.contains(digest));
        EXPECT_FALSE(line.contains(Digest(QStringLiteral("battery staple"))));
    }
    // What a copy of server.db holds does not log in.
    const auto account = server.Store->FindAccount(QStringLiteral("carol"));
    ASSERT_TRUE(account.has_value());
    EXPECT_TRUE(account->PasswordHash.startsWith(QStringLiteral("pbkdf2-sha256$")));
    const QStringList parts = account->PasswordHash.split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4);
    TTestConnection thief(server, 2, QStringLiteral("10.0.0.66"));
    for (const QString& guess : {parts[2].toUpper().left(32), parts[3].toUpper().left(32)})
        EXPECT_EQ(thief.Command({QStringLiteral("Command=Login"), QStringLiteral("UserName=carol"),
                                 QStringLiteral("Password=") + guess, QStringLiteral("ZipCompress=1")}).Code,
                  7);
}

TEST(ServerSecrets, OldPasswordStopsWorkingAfterAChange)
{
    TInProcessServer server;
    server.AddAccount(QStringLiteral("dave"), QStringLiteral("one"));
    TTestConnection conn(server, 2);
    ASSERT_TRUE(conn.Login(QStringLiteral("dave"), QStringLiteral("one")));
    ASSERT_EQ(conn.Command({QStringLiteral("Command=EditPassword"), QStringLiteral("Password=") + Digest(QStringLiteral("one")),
                            QStringLiteral("NewPassword=") + Digest(QStringLiteral("two"))}).Code,
              0);
    TTestConnection again(server, 2, QStringLiteral("10.0.0.5"));
    EXPECT_FALSE(again.Login(QStringLiteral("dave"), QStringLiteral("one")));
    EXPECT_TRUE(again.Login(QStringLiteral("dave"), QStringLiteral("two")));
}

// Sends AFile's bytes as an upload on a logged-in connection of role 3;
// answers the code of "Eof".
int UploadFile(TTestConnection& AConn, const QString& AFile)
{
    QFile f(AFile);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray upload = f.readAll();
    if (AConn.Command({QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + NewSessionID(),
                       QStringLiteral("DeviceTag=") + Tag}).Code != 0
        || AConn.Command({QStringLiteral("Command=Upload")}).Code != 0)
        return -1;
    for (qsizetype at = 0; at < upload.size(); at += 32768)
        AConn.SendBytes(RequestPacket({QStringLiteral("Command=Data")}, CompressedPart(upload.mid(at, 32768))));
    return AConn.Command({QStringLiteral("Command=Eof"), QStringLiteral("FileSize=%1").arg(upload.size())}).Code;
}

// A piece that cannot be written (the disk is full: here the part is
// /dev/full) fails its upload at once: the part is given back before the
// upload ends, and its "Eof" answers that the server is out of space, which
// the program shows as "服务器的存储空间已满，请稍后再同步".
TEST(ServerUploads, APieceThatCannotBeWrittenFailsTheUpload)
{
    TInProcessServer server;
    const QString id = server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    TTestConnection conn(server, 3);
    ASSERT_TRUE(conn.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    const TReply session = conn.Command({QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + Sid,
                                         QStringLiteral("DeviceTag=") + Tag});
    ASSERT_EQ(session.Code, 0);
    ASSERT_EQ(conn.Command({QStringLiteral("Command=Upload")}).Code, 0);
    const QString part = server.Store->PartFile(id, session.Value(QStringLiteral("SessionID")));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(part).absolutePath()));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), part));
    conn.SendBytes(RequestPacket({QStringLiteral("Command=Data")}, RawPiece(1000)));
    EXPECT_FALSE(QFileInfo(part).isSymLink()) << "given back at the failed piece";
    conn.SendBytes(RequestPacket({QStringLiteral("Command=Data")}, RawPiece(1000)));
    const TReply eof = conn.Command({QStringLiteral("Command=Eof"), QStringLiteral("FileSize=2000")});
    EXPECT_EQ(eof.Code, ProtocolError::ServerOutOfSpace);
    EXPECT_EQ(ErrorCodeText(eof.Code, false), QStringLiteral("服务器的存储空间已满，请稍后再同步"));
    EXPECT_EQ(server.Store->PartBytes(id), 0) << "nothing written after it";
}

// Change files count against the account's quota: with room for two files
// beside its rows, a third device's build fails while the two are being
// fetched, also when the last two start side by side (a running build
// counts for the rows it will hold), and succeeds once one of the files is
// no longer used (the unused one goes first).
TEST(ServerQuota, ChangeFilesCountAgainstTheQuota)
{
    TInProcessServer server;
    server.Core->MutableOptions().ProgressHoldMs = 0;
    const QString id = server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    const QString file = server.Dir.filePath(QStringLiteral("upload.db"));
    {
        QList<TRowSpec> rows;
        for (int i = 0; i < 300; ++i)
            rows << TRowSpec{{QStringLiteral("TaskID"), QStringLiteral("T%1").arg(i)},
                             {QStringLiteral("Subject"), QString(1000, QLatin1Char('a' + i % 26))}};
        MakeTransferFile(file, {{QStringLiteral("Task"), rows}});
    }
    {
        TTestConnection upload(server, 3);
        ASSERT_TRUE(upload.Login(QStringLiteral("alice"), QStringLiteral("secret")));
        ASSERT_EQ(UploadFile(upload, file), 0);
    }
    // A refused session counts as a failed build: no file either way.
    const auto progress = [&](TTestConnection& conn) {
        const TReply reply = conn.Command({QStringLiteral("Command=Progress")});
        return reply.Code == 0 ? reply.Value(QStringLiteral("Progress")).toInt() : -1;
    };
    const auto ask = [&](TTestConnection& conn) {
        conn.Command({QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + NewSessionID(),
                      QStringLiteral("DeviceTag=") + NewDeviceTag(), QStringLiteral("FullSync=1")});
    };
    const auto session = [&](TTestConnection& conn) {
        ask(conn);
        return progress(conn);
    };
    auto first = std::make_unique<TTestConnection>(server, 2, QStringLiteral("10.0.0.1"));
    ASSERT_TRUE(first->Login(QStringLiteral("alice"), QStringLiteral("secret")));
    ASSERT_EQ(session(*first), 100);
    const qint64 rows = server.Store->AccountBytes(id);
    const qint64 changes = server.Core->AccountUsage(id) - rows;
    ASSERT_GT(rows, 300000);
    ASSERT_GT(changes, 300000);
    {
        Platform::TSqlDatabase directory;
        OpenServerFile(directory, server.Dir.path() + QStringLiteral("/data/server.db"), TransferKey(), false);
        Platform::TSqlStatement quota(directory, QStringLiteral("UPDATE Account SET Quota = ? WHERE AccountID = ?"));
        quota.BindInt64(1, rows + 2 * changes + changes / 2);
        quota.BindText(2, id);
        quota.Execute();
    }
    TTestConnection second(server, 2, QStringLiteral("10.0.0.2")), third(server, 2, QStringLiteral("10.0.0.3"));
    ASSERT_TRUE(second.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    ASSERT_TRUE(third.Login(QStringLiteral("alice"), QStringLiteral("secret")));
    server.Runner.Defer = true;
    ask(second);
    ask(third);
    server.Runner.RunDeferred();
    EXPECT_EQ(progress(second), 100);
    EXPECT_EQ(progress(third), -1) << "no room for a third file";
    server.Runner.Defer = false;
    first.reset();
    EXPECT_EQ(session(third), 100) << "the first file, no longer used, made room";
    EXPECT_LE(server.Core->AccountUsage(id), rows + 2 * changes + changes / 2);
}

} // namespace

// A "Progress" asked while a merge or a build runs is held: answered as soon
// as the job ends, or at the hold limit with the value then reached. The
// held answer is byte for byte the answer an unheld poll gets, and no
// further request is read meanwhile.
struct THoldCase {
    const char* Name;
    bool Merge;             // the upload side's merge, else the download side's build
    bool BadUpload;         // the merge fails
    qint64 HoldMs;
    qint64 JobEndsAtMs;     // after the poll; -1: runs beyond the hold
    qint64 AnsweredAtMs;
    int Progress;
};

TEST(ServerProgressHold, APollDuringAJobIsAnsweredAtItsEndOrAtTheLimit)
{
    const THoldCase cases[] = {
        {"build ending within the hold", false, false, 1000, 300, 300, 100},
        {"build ending on the poll's heels", false, false, 1000, 0, 0, 100},
        {"build ending at the limit", false, false, 1000, 1000, 1000, 100},
        {"build running beyond the hold", false, false, 1000, -1, 1000, 0},
        {"merge ending within the hold", true, false, 1000, 700, 700, 100},
        {"merge failing within the hold", true, true, 1000, 200, 200, -1},
        {"merge running beyond a short hold", true, false, 250, -1, 250, 0},
        {"no hold", false, false, 0, -1, 0, 0},
    };
    const QByteArray progress = RequestPacket({QStringLiteral("Command=Progress")});
    for (const THoldCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TInProcessServer server;
        server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
        server.Runner.Defer = true;
        server.Core->MutableOptions().ProgressHoldMs = c.HoldMs;
        TTestConnection conn(server, c.Merge ? 3 : 2);
        ASSERT_TRUE(conn.Login(QStringLiteral("alice"), QStringLiteral("secret")));
        if (c.Merge) {
            QByteArray upload(5000, 'u');
            if (!c.BadUpload) {
                const QString file = server.Dir.filePath(QStringLiteral("upload.db"));
                MakeTransferFile(file, {{QStringLiteral("Task"), {{{QStringLiteral("TaskID"), QStringLiteral("T1")}}}}});
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                upload = f.readAll();
            }
            ASSERT_EQ(conn.Command({QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + Sid,
                                    QStringLiteral("DeviceTag=") + Tag}).Code, 0);
            ASSERT_EQ(conn.Command({QStringLiteral("Command=Upload")}).Code, 0);
            for (qsizetype at = 0; at < upload.size(); at += 32768)
                conn.SendBytes(RequestPacket({QStringLiteral("Command=Data")}, CompressedPart(upload.mid(at, 32768))));
            ASSERT_EQ(conn.Command({QStringLiteral("Command=Eof"), QStringLiteral("FileSize=%1").arg(upload.size())}).Code, 0);
        } else {
            ASSERT_EQ(conn.Command({QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + Sid,
                                    QStringLiteral("DeviceTag=") + Tag, QStringLiteral("FullSync=0")}).Code, 0);
        }
        ASSERT_EQ(server.Runner.Waiting(), 1);

        // The poll, then a request behind it that must wait for its answer.
        conn.SendBytes(progress + RequestPacket({QStringLiteral("Command=Active")}));
        QByteArray held;
        qint64 answeredAt = -1;
        for (qint64 t = 0; t <= c.HoldMs + 50 && answeredAt < 0; ++t) {
            if (t == c.JobEndsAtMs)
                server.Runner.RunDeferred();
            conn.Connection().Poll();
            if (conn.Connection().HasOutput()) {
                held = conn.Connection().TakeOutput();
                answeredAt = t;
            } else {
                EXPECT_FALSE(conn.Connection().WantsInput());
                server.Clock.Ms += 1;
            }
        }
        EXPECT_EQ(answeredAt, c.AnsweredAtMs);
        // The poll's answer first; the request behind it is read after it.
        ASSERT_GE(held.size(), 8);
        const qsizetype first = 4 + qFromLittleEndian<quint32>(held.constData());
        QByteArray after = held.mid(first);
        held.truncate(first);
        EXPECT_TRUE(held.contains("\r\nCommand=Progress\r\n"));
        EXPECT_TRUE(held.contains("\r\nProgress=" + QByteArray::number(c.Progress) + "\r\n")) << held.toStdString();
        conn.Connection().Poll();
        after += conn.Connection().TakeOutput();
        EXPECT_TRUE(after.contains("\r\nCommand=Active\r\n"));

        // The same poll unheld, with the job where it is now: the same bytes.
        server.Core->MutableOptions().ProgressHoldMs = 0;
        conn.SendBytes(progress);
        conn.Connection().Poll();
        EXPECT_EQ(conn.Connection().TakeOutput(), held);
        server.Runner.RunDeferred();
    }
}
