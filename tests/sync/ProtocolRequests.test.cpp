// What the client writes: every request against its bytes, written by hand
// as hexadecimal from the protocol's tables; the password digest; the
// command-text reader's leniency; the server address.
#include "ScriptedServer.h"

#include "core/AppPaths.h"
#include "sync/ClientSocket.h"
#include "sync/CloudServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The device tag is written without braces, the two ids below with them, and the expected bytes
// contain them in just that form.
const QString Tag = QStringLiteral("0F2A6C1E-9D3B-4C5A-8E7F-1B2C3D4E5F60");
const QString Session = QStringLiteral("{5A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
const QString Upload = QStringLiteral("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F0}");

// A reply that satisfies every command.
QByteArray AnyReply()
{
    // One reply with the out values of the different commands together. A command takes the keys
    // it needs and ignores the others, so the table below needs no reply per case.
    return TScriptedServer::ReplyPacket({"Code=0", "UserID=1", "DataStatus=0", "SessionID=" + Session, "FullSync=0",
                                         "Progress=100", "FileSize=0", "Position=0"});
}

// An upload socket whose data parts travel uncompressed.
class TPlainUploadSocket : public TClientSyncUploadSocket {
public:
    // The flag also decides the login's ZipCompress line, but this class is used here just for
    // "Data".
    TPlainUploadSocket() { FZipCompress = false; }
};

} // namespace

// Each case makes a socket, sends one command to a fresh server and compares the bytes that
// arrived. The first two numbers are little-endian lengths: "Active" starts with 1d000000 and
// 19000000, that is 29 and 25, where 25 is the text and 29 adds the four bytes of the second
// number.
TEST(ProtocolRequests, EveryRequestByteForByte)
{
    // Out parameters the calls need; their values are not checked here. The lambdas hold
    // references to them, so they must outlive the table.
    QString newSession;
    bool flag = false;
    int progress = 0;
    std::int64_t size = 0;
    // 16 bytes, which is the 10000000 in front of the compressed stream below.
    const QByteArray piece("0123456789abcdef");
    struct Case {
        const char* Name;
        std::function<std::unique_ptr<TClientBaseSocket>()> Make;
        // The first byte sent on a connection, ahead of its packets: 0 for the base class, 1
        // registering, 2 download, 3 upload.
        int Role;
        std::function<bool(TClientBaseSocket&)> Call;
        const char* Hex; // the last packet the server received
    };
    const auto base = [] { return std::make_unique<TClientBaseSocket>(); };
    const auto download = [] { return std::make_unique<TClientSyncDownloadSocket>(); };
    const auto upload = [] { return std::make_unique<TClientSyncUploadSocket>(); };
    const auto registering = [] { return std::make_unique<TClientUserRegisterSocket>(); };
    // The casts are unchecked, so a case that uses d or u must make the matching socket class.
    auto d = [](TClientBaseSocket& s) -> TClientSyncDownloadSocket& { return static_cast<TClientSyncDownloadSocket&>(s); };
    auto u = [](TClientBaseSocket& s) -> TClientSyncUploadSocket& { return static_cast<TClientSyncUploadSocket&>(s); };
    // Some lines depend on the arguments. "DataStatus" has a "Fetched" line only when a number is
    // given, while the download "Session" sends "Fetched=0" without one. An upload id adds an
    // "UploadID" line to "Session" and "Eof". An empty password stays empty and is not hashed.
    // Registering puts "Command" last and writes the user name in UTF-8. Compressed data is 28
    // bytes here, a size of 4 and a stream of 24; uncompressed data is the bare 16 bytes, without
    // a size.
    const std::vector<Case> cases = {
        {"Active", base, 0, [](TClientBaseSocket& s) { return s.DoCmdActive(); },
         "1d00000019000000526571756573740d0a436f6d6d616e643d4163746976650d0a"},
        {"Login without a password", base, 0, [](TClientBaseSocket& s) { return s.DoCmdLogin("user", ""); },
         "4500000041000000526571756573740d0a436f6d6d616e643d4c6f67696e0d0a557365724e616d653d757365720d0a50617373"
         "776f72643d0d0a5a6970436f6d70726573733d300d0a"},
        {"Login with a password", download, 2, [](TClientBaseSocket& s) { return s.DoCmdLogin("user", "abc"); },
         "6500000061000000526571756573740d0a436f6d6d616e643d4c6f67696e0d0a557365724e616d653d757365720d0a50617373"
         "776f72643d39303031353039383343443234464230443639363346374432384531374637320d0a5a6970436f6d70726573733d"
         "310d0a"},
        {"Login with a digest", download, 2,
         [](TClientBaseSocket& s) { return s.DoCmdLoginMD5("user", "0123456789ABCDEF0123456789ABCDEF"); },
         "6500000061000000526571756573740d0a436f6d6d616e643d4c6f67696e0d0a557365724e616d653d757365720d0a50617373"
         "776f72643d30313233343536373839414243444546303132333435363738394142434445460d0a5a6970436f6d70726573733d"
         "310d0a"},
        {"DataStatus", download, 2, [&](TClientBaseSocket& s) { return s.DoCmdDataStatus(Tag, flag); },
         "510000004d000000526571756573740d0a436f6d6d616e643d446174615374617475730d0a4465766963655461673d30463241"
         "364331452d394433422d344335412d384537462d3142324333443445354636300d0a"},
        {"DataStatus telling what it fetched", download, 2,
         [&](TClientBaseSocket& s) { return s.DoCmdDataStatus(Tag, flag, 42); },
         "5d00000059000000526571756573740d0a436f6d6d616e643d446174615374617475730d0a4465766963655461673d3046324136"
         "4331452d394433422d344335412d384537462d3142324333443445354636300d0a466574636865643d34320d0a"},
        {"EditPassword", download, 2,
         [](TClientBaseSocket& s) { return s.DoCmdEditPassword(QString(32, 'A'), QString(32, 'B')); },
         "7c00000078000000526571756573740d0a436f6d6d616e643d4564697450617373776f72640d0a50617373776f72643d414141"
         "41414141414141414141414141414141414141414141414141414141410d0a4e657750617373776f72643d4242424242424242"
         "4242424242424242424242424242424242424242424242420d0a"},
        {"Session (download)", download, 2,
         [&](TClientBaseSocket& s) { return d(s).DoCmdSession(Session, Tag, newSession, true); },
         "9700000093000000526571756573740d0a436f6d6d616e643d53657373696f6e0d0a53657373696f6e49443d7b354131423243"
         "33442d344535462d363037312d383239332d4134423543364437453846397d0d0a4465766963655461673d3046324136433145"
         "2d394433422d344335412d384537462d3142324333443445354636300d0a46756c6c53796e633d310d0a466574636865643d30"
         "0d0a"},
        {"Session (download) asking about an upload", download, 2,
         [&](TClientBaseSocket& s) { return d(s).DoCmdSession(Session, Tag, newSession, false, Upload); },
         "c8000000c4000000526571756573740d0a436f6d6d616e643d53657373696f6e0d0a53657373696f6e49443d7b35413142324333"
         "442d344535462d363037312d383239332d4134423543364437453846397d0d0a4465766963655461673d30463241364331452d39"
         "4433422d344335412d384537462d3142324333443445354636300d0a46756c6c53796e633d300d0a55706c6f616449443d7b3041"
         "3142324333442d344535462d363037312d383239332d4134423543364437453846307d0d0a466574636865643d300d0a"},
        {"Progress (download)", download, 2, [&](TClientBaseSocket& s) { return d(s).DoCmdProgress(progress); },
         "1f0000001b000000526571756573740d0a436f6d6d616e643d50726f67726573730d0a"},
        {"Download above 2^32", download, 2, [&](TClientBaseSocket& s) { return d(s).DoCmdDownload(5000000000LL, size); },
         "3400000030000000526571756573740d0a436f6d6d616e643d446f776e6c6f61640d0a506f736974696f6e3d35303030303030"
         "3030300d0a"},
        {"Completed", download, 2, [&](TClientBaseSocket& s) { return d(s).DoCmdCompleted(); },
         "200000001c000000526571756573740d0a436f6d6d616e643d436f6d706c657465640d0a"},
        {"Session (upload)", upload, 3, [&](TClientBaseSocket& s) { return u(s).DoCmdSession(Session, Tag, newSession, flag); },
         "800000007c000000526571756573740d0a436f6d6d616e643d53657373696f6e0d0a53657373696f6e49443d7b354131423243"
         "33442d344535462d363037312d383239332d4134423543364437453846397d0d0a4465766963655461673d3046324136433145"
         "2d394433422d344335412d384537462d3142324333443445354636300d0a"},
        {"Upload", upload, 3, [&](TClientBaseSocket& s) { return u(s).DoCmdUpload(size); },
         "1d00000019000000526571756573740d0a436f6d6d616e643d55706c6f61640d0a"},
        {"Progress (upload)", upload, 3, [&](TClientBaseSocket& s) { return u(s).DoCmdProgress(progress); },
         "1f0000001b000000526571756573740d0a436f6d6d616e643d50726f67726573730d0a"},
        {"Data, compressed", upload, 3,
         [&](TClientBaseSocket& s) { return u(s).DoCmdData(piece.constData(), static_cast<int>(piece.size())); },
         "3700000017000000526571756573740d0a436f6d6d616e643d446174610d0a10000000789c3330343236313533b7b04c4c4a4e"
         "494d03001f6b0463"},
        {"Data, uncompressed", [] { return std::make_unique<TPlainUploadSocket>(); }, 3,
         [&](TClientBaseSocket& s) { return u(s).DoCmdData(piece.constData(), static_cast<int>(piece.size())); },
         "2b00000017000000526571756573740d0a436f6d6d616e643d446174610d0a30313233343536373839616263646566"},
        {"Eof above 2^32", upload, 3, [&](TClientBaseSocket& s) { return u(s).DoCmdEof(5000000000LL); },
         "2f0000002b000000526571756573740d0a436f6d6d616e643d456f660d0a46696c6553697a653d353030303030303030300d0a"},
        {"Eof naming its upload", upload, 3, [&](TClientBaseSocket& s) { return u(s).DoCmdEof(5000000000LL, Upload); },
         "600000005c000000526571756573740d0a436f6d6d616e643d456f660d0a46696c6553697a653d353030303030303030300d0a55"
         "706c6f616449443d7b30413142324333442d344535462d363037312d383239332d4134423543364437453846307d0d0a"},
        {"CheckUserName 张三", registering, 1,
         [](TClientBaseSocket& s) { return static_cast<TClientUserRegisterSocket&>(s).DoCmdCheckUserName("张三"); },
         "3500000031000000526571756573740d0a557365724e616d653de5bca0e4b8890d0a436f6d6d616e643d436865636b55736572"
         "4e616d650d0a"},
        {"Register 张三", registering, 1,
         [](TClientBaseSocket& s) {
             // DoCmdRegister expects the finished digest, so the password is hashed first.
             return static_cast<TClientUserRegisterSocket&>(s).DoCmdRegister("张三", TClientBaseSocket::MD5String("密码"));
         },
         "710000006d000000526571756573740d0a557365724e616d653de5bca0e4b8890d0a4d6f62696c6550686f6e653d0d0a456d61"
         "696c3d0d0a50617373776f72643d44323239334533304630433936344335463632343234383641413841343833430d0a436f6d"
         "6d616e643d52656769737465720d0a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server;
        // Goes by the case's name, so a new data case has to begin with "Data," or the server
        // would answer it.
        const bool isData = QByteArray(c.Name).startsWith("Data,");
        const bool registers = c.Role == 1;
        // Has to be queued first: a registering socket sends "Active" before its command, and
        // replies are used in order.
        if (registers)
            server.Reply(AnyReply()); // the connection check's "Active"
        server.Push({TScriptedServer::TAction::Send, isData ? QByteArray() : AnyReply()});
        auto socket = c.Make();
        socket->SetSocketTimeOut(2000);
        socket->Connect(QStringLiteral("127.0.0.1"), server.Port());
        ASSERT_TRUE(c.Call(*socket)) << socket->ErrorString().toStdString();
        if (isData) { // no reply: wait until the packet is there
            // Without a reply to wait for, DoCmdData can return before the server has read the
            // packet, and the check below would find nothing.
            ASSERT_TRUE(server.WaitForPackets(1));
        }
        // Ends the client's side before the server's record is read.
        socket.reset();
        const auto connections = server.Connections();
        // A second connection would mean the client had lost the first and repeated itself.
        ASSERT_EQ(connections.size(), 1);
        EXPECT_EQ(connections[0].Role, c.Role);
        ASSERT_FALSE(connections[0].Packets.isEmpty());
        // For registering, packet 0 is the connection check and packet 1 the command under test.
        const QByteArray sent = connections[0].Packets[registers ? 1 : 0];
        // Compared as text so that a failure prints readable hexadecimal. toHex writes lower case,
        // so the table has to as well.
        EXPECT_EQ(sent.toHex().toStdString(), std::string(c.Hex));
        if (registers) {
            EXPECT_EQ(server.Commands().front(), QStringLiteral("Request\r\nCommand=Active\r\n"));
        }
    }
}

TEST(ProtocolRequests, PasswordDigest)
{
    // MD5 of the GB18030 bytes, computed outside the code under test.
    const std::vector<std::pair<QString, const char*>> cases = {
        {QString(), "D41D8CD98F00B204E9800998ECF8427E"},
        {QStringLiteral("abc"), "900150983CD24FB0D6963F7D28E17F72"},
        {QStringLiteral("密码"), "D2293E30F0C964C5F6242486AA8A483C"},
        {QString::fromUcs4(U"\U00010400"), "CC47F7DC6F3BA2A50CEF9400E1BCE719"},
        {QStringLiteral("  x  "), "9006DCE4C86F76FFCA99574FD954871F"},
    };
    for (const auto& [password, digest] : cases)
        EXPECT_EQ(TClientBaseSocket::MD5String(password), QString::fromLatin1(digest)) << password.toStdString();
}

TEST(ProtocolRequests, CommandTextReader)
{
    TIncomingDataParser p;
    // Text that does not begin with a "Response" or "Request" line is refused, even when the rest
    // reads well.
    EXPECT_FALSE(p.DecodeCommandText("Code=0\r\n"));
    // Lines may end in CR, LF or both. A value starts after the first "=", so "UserID=u=1" gives
    // "u=1".
    EXPECT_TRUE(p.DecodeCommandText("Response\rcode=0\nUserID=u=1\r\nEmpty=\r\nNumber=1,5\r\nCode=9\r\nTag=a\r\nTag=b\r\n"));
    QString text;
    // Starts at 7 so that the 0 read must have been written by the call.
    std::uint32_t code = 7;
    // Keys are found whatever their case; the text has "code", the call asks for "CODE".
    EXPECT_TRUE(p.GetValue("CODE", code));
    EXPECT_EQ(code, 0u); // the first line of a key wins
    EXPECT_TRUE(p.GetValue("userid", text));
    EXPECT_EQ(text, "u=1");
    EXPECT_TRUE(p.GetValue("Empty", text));
    EXPECT_EQ(text, "");
    std::int32_t number = 0;
    // The same empty value that reads as text just above is no number: the call returns false and
    // does not throw.
    EXPECT_FALSE(p.GetValue("Empty", number));
    double value = 0;
    // A comma is accepted as the decimal sign, so "1,5" reads as 1.5.
    EXPECT_TRUE(p.GetValue("Number", value));
    EXPECT_DOUBLE_EQ(value, 1.5);
    EXPECT_FALSE(p.GetValue("Missing", text));
    QStringList tags;
    // Reading into a list collects the lines with this key in their order, where a single value
    // takes the first.
    p.GetValue("tag", tags);
    EXPECT_EQ(tags, (QStringList{"a", "b"}));
    QDateTime when;
    EXPECT_FALSE(p.GetValue("Missing", when));
    // For dates the two failures differ: a missing key returns false, a value that is no date
    // throws. A caller reading dates has to expect both.
    EXPECT_THROW(p.GetValue("UserID", when), EProtocolError);
    // The parser is used again for a new text without being reset by hand.
    EXPECT_TRUE(p.DecodeCommandText("Response\r\nWhen=2026-12-12 23:59:59\r\n"));
    EXPECT_TRUE(p.GetValue("When", when));
    EXPECT_EQ(when, QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59)));

    // The opposite direction: true is written as 1, a list as one line per item, which is the form
    // the list reader above takes back, and a failure as "Code" followed by "Message".
    TOutgoingDataAssembler a;
    a.AddRequest();
    a.AddValue("Flag", true);
    a.AddValue("Big", static_cast<std::int64_t>(5000000000LL));
    a.AddValue("List", QStringList{"x", "y"});
    a.AddFailure(7, "no");
    EXPECT_EQ(a.GetCommandText(), "Request\r\nFlag=1\r\nBig=5000000000\r\nList=x\r\nList=y\r\nCode=7\r\nMessage=no\r\n");
}

TEST(ProtocolRequests, ServerAddress)
{
    QTemporaryDir home;
    // The log file looked for below lies in this folder.
    QDir(home.path()).mkpath("Config");
    SetAppDir(home.path());
    // A value set on the machine would win over the texts in the table and spoil the cases.
    qunsetenv("DAYMARK_CLOUD_SERVER");
    struct Case {
        QString Text;
        QString Host;
        int Port;
        // Whether a log file must appear: an address that cannot be used is logged and replaced.
        bool Logged;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", "127.0.0.1", 9090, false},
        {"example.test:1234", "example.test", 1234, false},
        {"[::1]:9090", "::1", 9090, false},
        {"", "127.0.0.1", 9090, true},
        {"host:0", "127.0.0.1", 9090, true},
        {"host:70000", "127.0.0.1", 9090, true},
        {"host:x", "127.0.0.1", 9090, true},
    };
    const QString logFile = home.path() + "/Config/Daymark.log";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        // Removed before each case, so that a file found afterwards was written by this one.
        QFile::remove(logFile);
        const TCloudServerAddress address = CloudServerAddress(c.Text);
        EXPECT_EQ(address.Host, c.Host);
        EXPECT_EQ(address.Port, c.Port);
        EXPECT_EQ(QFile::exists(logFile), c.Logged);
    }
    // The environment wins over the option.
    qputenv("DAYMARK_CLOUD_SERVER", "other.test:4000");
    EXPECT_EQ(CloudServerAddress("127.0.0.1").Host, "other.test");
    EXPECT_EQ(CloudServerAddress("127.0.0.1").Port, 4000);
    // The environment belongs to the whole process, so leaving it set would change the tests that
    // run later.
    qunsetenv("DAYMARK_CLOUD_SERVER");
}
