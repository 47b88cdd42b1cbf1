// What the client makes of replies, through the scripted server: results,
// out values and error texts; hostile replies that must fail by name,
// quickly and within the size caps; the data packets after "Download"; the
// status poll.
#include "TestSupport.h"
#include "ScriptedServer.h"

#include "core/AsyncThread.h"
#include "core/texts/TextGroups.h"
#include "sync/ClientSocket.h"
#include "sync/CloudServer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <pthread.h>
#include <thread>

namespace {

using TAct = TScriptedServer::TAction;

constexpr auto LE32 = &TScriptedServer::LE32;

QByteArray Reply(const QStringList& lines)
{
    return TScriptedServer::ReplyPacket(lines);
}

constexpr auto Deflate = &TScriptedServer::Deflate;

// A successful reply whose data part follows the command text, as the server sends them after
// "Download".
QByteArray DataPacket(const QByteArray& dataPart)
{
    return TScriptedServer::Packet("Response\r\nCode=0\r\n", dataPart);
}

} // namespace

// Each case gets a server and a socket of its own, so error texts and codes cannot leak from one
// to the next. The script holds one reply per command that Run sends.
TEST(ProtocolReplies, ResultsOutValuesAndErrorTexts)
{
    struct Case {
        const char* Name;
        QList<TScriptedServer::TStep> Script;
        // Picks the language of the error texts the socket makes from reply codes.
        bool English;
        // Runs the commands; answers the last result.
        std::function<bool(TClientSyncDownloadSocket&)> Run;
        bool Result;
        // "previous" is the text set before the commands; finding it afterwards means the client
        // left the text alone.
        QString Error;           // after the commands
        std::uint32_t Code;
        std::function<void(TClientSyncDownloadSocket&)> Check;
    };
    // A command can fail without a new text: a missing or unreadable out value returns false, yet
    // the text stays "previous" and the code 0. An error code from the server does replace the
    // text. For code 14 the seconds become minutes, rounded up: 540 gives 9 and 1 gives 1. When
    // RetryAfter does not parse, the code is still 14 but the text names no time.
    const std::vector<Case> cases = {
        {"UserID u=1", {{TAct::Send, Reply({"Code=0", "UserID=u=1"})}}, true,
         [](auto& s) { return s.DoCmdLoginMD5("n", "D"); }, true, "previous", 0,
         [](auto& s) { EXPECT_EQ(s.UserID(), "u=1"); }},
        {"code in lower case", {{TAct::Send, Reply({"code=0", "userid=x"})}}, true,
         [](auto& s) { return s.DoCmdLoginMD5("n", "D"); }, true, "previous", 0, {}},
        {"the single line Code=0", {{TAct::Send, TScriptedServer::Packet("Code=0\r\n")}}, true,
         [](auto& s) { return s.DoCmdCompleted(); }, false, "previous", 0, {}},
        {"no UserID keeps the text", {{TAct::Send, Reply({"Code=0"})}}, true,
         [](auto& s) { return s.DoCmdLoginMD5("n", "D"); }, false, "previous", 0,
         [](auto& s) { EXPECT_EQ(s.UserID(), ""); }},
        {"error 12", {{TAct::Send, Reply({"Code=12"})}}, true, [](auto& s) { return s.DoCmdCompleted(); }, false,
         "Error Code: 12", 12, {}},
        {"error 12 in Chinese", {{TAct::Send, Reply({"Code=12"})}}, false, [](auto& s) { return s.DoCmdCompleted(); },
         false, "错误码: 12", 12, {}},
        {"code 7 in Chinese", {{TAct::Send, Reply({"Code=7"})}}, false,
         [](auto& s) { return s.DoCmdLoginMD5("n", "D"); }, false, "用户不存在或密码错误", 7, {}},
        {"code 14: the minutes to wait, rounded up", {{TAct::Send, Reply({"Code=14", "RetryAfter=540"})}}, false,
         [](auto& s) { return s.DoCmdLoginMD5("n", "D"); }, false, "登录失败次数过多，请9分钟后再试", 14, {}},
        {"code 14 in English", {{TAct::Send, Reply({"Code=14", "RetryAfter=1"})}}, true,
         [](auto& s) { return s.DoCmdLoginMD5("n", "D"); }, false,
         "Too Many Failed Logins, Please Try Again In 1 Minutes", 14, {}},
        {"code 14 without the seconds: no time promised", {{TAct::Send, Reply({"Code=14", "RetryAfter=soon"})}}, false,
         [](auto& s) { return s.DoCmdLoginMD5("n", "D"); }, false,
         "此帐户在别处的登录尝试过多，本次登录未被检查，暂时无法告知何时可以再试；请稍后再试，从近30天登录过的网络登录会优先检查",
         14, {}},
        {"code 13", {{TAct::Send, Reply({"Code=13"})}}, false, [](auto& s) { return s.DoCmdCompleted(); }, false,
         "注册太频繁，请稍后再试", 13, {}},
        {"no Code line", {{TAct::Send, Reply({"UserID=1", "Other=2"})}}, false,
         [](auto& s) { return s.DoCmdCompleted(); }, false, "Packet Format Error", 0, {}},
        {"Code that does not parse", {{TAct::Send, Reply({"Code=x"})}}, true,
         [](auto& s) { return s.DoCmdCompleted(); }, false, "previous", 0, {}},
        {"a later success keeps the text",
         {{TAct::Send, Reply({"Code=6"})}, {TAct::Send, Reply({"Code=0"})}}, true,
         [](auto& s) {
             // The first command fails with code 6 and sets the text; the second succeeds. The
             // code goes back to 0 while the text stays, so a text alone does not show that the
             // last command failed.
             int progress = 0;
             EXPECT_FALSE(s.DoCmdProgress(progress));
             return s.DoCmdCompleted();
         },
         true, "Parameter Error", 0, {}},
        {"out values", {{TAct::Send, Reply({"Code=0", "Progress=-1"})}, {TAct::Send, Reply({"Code=0", "FileSize=5000000000"})},
                        {TAct::Send, Reply({"Code=0", "DataStatus=2"})}}, true,
         [](auto& s) {
             // Three commands use up the three scripted replies in order. The values test a
             // negative progress, a size beyond 32 bits and a status of 2, which reads as true.
             int progress = 0;
             std::int64_t size = 0;
             bool status = false;
             EXPECT_TRUE(s.DoCmdProgress(progress));
             EXPECT_EQ(progress, -1);
             EXPECT_TRUE(s.DoCmdDownload(0, size));
             EXPECT_EQ(size, 5000000000LL);
             const bool ok = s.DoCmdDataStatus("tag", status);
             EXPECT_TRUE(status);
             return ok;
         },
         true, "previous", 0, {}},
        {"a download that replaces the copy, and one without the key",
         {{TAct::Send, Reply({"Code=0", "FileSize=10", "Replace=1"})}, {TAct::Send, Reply({"Code=0", "FileSize=10"})},
          {TAct::Send, Reply({"Code=0", "FileSize=10", "Replace=yes"})}}, true,
         [](auto& s) {
             std::int64_t size = 0;
             // The three downloads reuse this variable on purpose: the second must reset the true
             // left by the first.
             bool replace = false;
             EXPECT_TRUE(s.DoCmdDownload(0, size, &replace));
             EXPECT_TRUE(replace);
             EXPECT_TRUE(s.DoCmdDownload(0, size, &replace));
             EXPECT_FALSE(replace) << "an older server's reply";
             // Set by hand so that the next call can show it leaves the value alone. "Replace=yes"
             // does not parse, which fails the command, whereas a missing key gives false and
             // success.
             replace = true;
             const bool ok = s.DoCmdDownload(0, size, &replace);
             EXPECT_TRUE(replace) << "left as it was";
             return ok;
         },
         false, "previous", 0, {}},
        {"a download from an account put back, its revision, and values that do not read",
         {{TAct::Send, Reply({"Code=0", "FileSize=10", "Restored=1", "Revision=42"})},
          {TAct::Send, Reply({"Code=0", "FileSize=10"})},
          {TAct::Send, Reply({"Code=0", "FileSize=10", "Revision=-1"})}},
         true,
         [](auto& s) {
             std::int64_t size = 0;
             // Reused over the three downloads, so values from the first reply must not survive
             // into the second.
             TDownloadAnswer answer;
             EXPECT_TRUE(s.DoCmdDownload(0, size, answer));
             EXPECT_TRUE(answer.Restored);
             EXPECT_EQ(answer.Revision, 42);
             EXPECT_TRUE(s.DoCmdDownload(0, size, answer));
             EXPECT_FALSE(answer.Restored) << "an older server's reply";
             // -1 stands for a reply without a revision. It is also why "Revision=-1" in the third
             // reply is no valid value and fails the command.
             EXPECT_EQ(answer.Revision, -1);
             // A value that neither the default nor the reply contains, so a write by the failing
             // call would show.
             answer.Revision = 7;
             const bool ok = s.DoCmdDownload(0, size, answer);
             EXPECT_EQ(answer.Revision, 7) << "left as it was";
             return ok;
         },
         false, "previous", 0, {}},
        {"what became of an upload: told, not told, or told nothing that reads",
         {{TAct::Send, Reply({"Code=0", "SessionID=s", "Uploaded=1"})},
          {TAct::Send, Reply({"Code=0", "SessionID=s", "Uploaded=0"})},
          {TAct::Send, Reply({"Code=0", "SessionID=s"})},
          {TAct::Send, Reply({"Code=0", "SessionID=s", "Uploaded=yes"})},
          {TAct::Send, Reply({"Code=0", "SessionID=s", "Uploaded=1"})}},
         true,
         [](auto& s) {
             QString session;
             bool ok = true;
             // One pair per scripted reply, in the same order. The last reply says "Uploaded=1"
             // too, but nothing was asked, so the answer must still be Unknown.
             for (const auto& [asked, told] : {std::pair{true, TUploadAnswer::Merged},
                                               std::pair{true, TUploadAnswer::NotMerged},
                                               std::pair{true, TUploadAnswer::Unknown},
                                               std::pair{true, TUploadAnswer::Unknown},
                                               std::pair{false, TUploadAnswer::Unknown}}) {
                 // Starts as something other than Unknown, so that Unknown afterwards proves the
                 // call wrote it.
                 TUploadAnswer answer = TUploadAnswer::NotMerged;
                 // The call stands before "&& ok" so that it is made even after a failure;
                 // otherwise the remaining replies would no longer match their pairs. An
                 // unreadable "Uploaded" does not fail the command, unlike "Replace" or
                 // "Revision".
                 ok = s.DoCmdSession("{S}", "tag", session, false, asked ? QStringLiteral("{U}") : QString(), &answer) && ok;
                 EXPECT_EQ(answer, told);
             }
             return ok;
         },
         true, "previous", 0, {}},
        {"a required value that does not parse", {{TAct::Send, Reply({"Code=0", "FileSize=big"})}}, true,
         [](auto& s) {
             // A start value the reply cannot produce: the failed parse must leave it.
             std::int64_t size = 3;
             const bool ok = s.DoCmdDownload(0, size);
             EXPECT_EQ(size, 3);
             return ok;
         },
         false, "previous", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server;
        for (const auto& step : c.Script)
            server.Push(step);
        TClientSyncDownloadSocket socket;
        socket.SetErrorStringEn(c.English);
        // Has to come before the commands, since the expected texts rely on it.
        socket.SetErrorString("previous");
        socket.Connect("127.0.0.1", server.Port());
        EXPECT_EQ(c.Run(socket), c.Result);
        EXPECT_EQ(socket.ErrorString(), c.Error);
        EXPECT_EQ(socket.ErrorCode(), c.Code);
        // Cases without further checks leave this function empty, and calling an empty
        // std::function would throw.
        if (c.Check)
            c.Check(socket);
    }
}

TEST(ProtocolReplies, ConnectionCheckBeforeRegistering)
{
    {
        // A fresh connection: "Active", then "Register"; no login.
        TScriptedServer server;
        // Replies are used in order: the first answers "Active", the second "Register".
        server.Reply(Reply({"Code=0"}));
        server.Reply(Reply({"Code=0"}));
        TClientUserRegisterSocket socket;
        socket.Connect("127.0.0.1", server.Port());
        EXPECT_TRUE(socket.DoCmdRegister("张三", "D"));
        const QStringList commands = server.Commands();
        ASSERT_EQ(commands.size(), 2);
        EXPECT_TRUE(commands[0].contains("Command=Active"));
        EXPECT_TRUE(commands[1].contains("Command=Register"));
    }
    {
        // The server closed the connection after a login with a digest: a
        // new connection repeats that login, digest unchanged.
        TScriptedServer server;
        // The reply still arrives, so the login succeeds; the closed connection is first noticed
        // at the next command.
        server.Push({TAct::SendAndClose, Reply({"Code=0", "UserID=7"})});
        // For the login repeated on the second connection; the reply after it answers
        // "CheckUserName".
        server.Reply(Reply({"Code=0", "UserID=7"}));
        server.Reply(Reply({"Code=0"}));
        TClientUserRegisterSocket socket;
        socket.Connect("127.0.0.1", server.Port());
        ASSERT_TRUE(socket.DoCmdLoginMD5("user", "ABCDEF"));
        ASSERT_TRUE(server.WaitForPackets(1));
        EXPECT_TRUE(socket.DoCmdCheckUserName("other")) << socket.ErrorString().toStdString();
        const auto connections = server.Connections();
        ASSERT_EQ(connections.size(), 2);
        const QStringList commands = server.Commands();
        ASSERT_EQ(commands.size(), 3);
        // The whole request is compared, so the repeated login must match in its other lines as
        // well.
        EXPECT_EQ(commands[1], commands[0]);
        // The digest goes out as it was given. Hashing it a second time on the repeat would change
        // this line.
        EXPECT_TRUE(commands[1].contains("Password=ABCDEF\r\n"));
        EXPECT_TRUE(commands[2].contains("Command=CheckUserName"));
    }
}

TEST(ProtocolReplies, DataIsSentWithoutReadingAndDataPacketsArrive)
{
    TScriptedServer server;
    // An empty step takes the request without answering. If the client waited for a reply here,
    // DoCmdData would not succeed.
    server.Push({TAct::Send, QByteArray()}); // "Data": nothing comes back
    server.Reply(Reply({"Code=0"}));         // "Eof"
    TClientSyncUploadSocket upload;
    upload.Connect("127.0.0.1", server.Port());
    // 32768 bytes is the largest piece accepted; one more is refused below.
    const QByteArray piece(32768, 'x');
    EXPECT_TRUE(upload.DoCmdData(piece.constData(), static_cast<int>(piece.size())));
    EXPECT_FALSE(upload.DoCmdData(piece.constData(), 32769)); // beyond a piece
    EXPECT_TRUE(upload.DoCmdEof(32768));

    // After "Download": data packets, compressed, then one refused.
    TScriptedServer source;
    // 12 characters times 1000 make the 12000 bytes announced as FileSize.
    const QByteArray bytes = QByteArray("change file ").repeated(1000);
    // Three packets go out in one step, because the client asks once and then just reads. The data
    // part is the unpacked size as four bytes, then the zlib stream.
    source.Reply(Reply({"Code=0", "FileSize=12000"}) + DataPacket(LE32(static_cast<quint32>(bytes.size())) + Deflate(bytes))
                 + Reply({"Code=9"}));
    TClientSyncDownloadSocket download;
    download.Connect("127.0.0.1", source.Port());
    std::int64_t size = 0;
    ASSERT_TRUE(download.DoCmdDownload(0, size));
    const char* data = nullptr;
    int count = 0;
    ASSERT_TRUE(download.RecvCommand(data, count));
    EXPECT_EQ(QByteArray(data, count), bytes);
    // Switched between two packets of one download, so the refusal that follows is worded in
    // Chinese.
    download.SetErrorStringEn(false);
    // A well-formed packet with an error code returns false and sets text and code. A damaged
    // packet throws instead, as the next test shows.
    EXPECT_FALSE(download.RecvCommand(data, count));
    EXPECT_EQ(download.ErrorString(), "用户已存在");
    EXPECT_EQ(download.ErrorCode(), 9u);
}

// Each fails by its English name (the log file's) and shows a Chinese text
// of its kind (the windows').
TEST(ProtocolReplies, HostileRepliesFailByName)
{
    // The shown texts compared below are Chinese, so the language has to be set before the first
    // error is made.
    SetChineseTexts();
    const QByteArray header = QByteArray::fromHex("789c");
    const QByteArray good = Deflate("abcdef");
    QByteArray wrongAdler = good;
    // A zlib stream ends with its Adler-32, so flipping one bit of the last byte spoils the
    // checksum and leaves the packed data whole.
    wrongAdler[wrongAdler.size() - 1] = static_cast<char>(wrongAdler[wrongAdler.size() - 1] ^ 1);
    QByteArray fdict = good;
    fdict[1] = static_cast<char>(0xBB); // FDICT set, check bits still valid: 0x78BB % 31 == 0
    struct Case {
        const char* Name;
        QByteArray Bytes;
        TAct Action;
        bool DataPacket; // read as a data packet after "Download"
        const char* Error;
        // The text for damaged data, used by the cases that give none of their own.
        const char* Shown = "服务器发来的数据已损坏";
    };
    // A packet is N, L, L bytes of text, then the data part; N counts all that follows it, L
    // included. N = 2 therefore cannot hold L, and with N = 10 only 6 bytes are left for a text of
    // 7. The cases with huge sizes send few bytes, so they must be refused from the announced
    // number, not after reading or unpacking that much.
    const std::vector<Case> cases = {
        {"3 bytes then close", QByteArray("\x10\x00\x00", 3), TAct::SendAndClose, false, "Connection Closed Gracefully.",
         "服务器断开了连接"},
        {"N = 2", LE32(2) + "ab", TAct::Send, false, "Packet Length Error", "协议长度错误"},
        {"N = 4 GiB", LE32(0xFFFFFFFF), TAct::Send, false, "Packet Length Error", "协议长度错误"},
        {"L > N - 4", LE32(10) + LE32(7) + "abcdef", TAct::Send, false, "Packet Length Error", "协议长度错误"},
        {"a 2 MiB reply", LE32(2u << 20) + LE32(100), TAct::Send, false, "Packet Length Error", "协议长度错误"},
        {"not UTF-8", TScriptedServer::Packet("Response\r\nCode=0\r\nUserID=\xff\xfe\r\n"), TAct::Send, false,
         "Packet Format Error", "协议格式错误"},
        {"a data part of 4 bytes", DataPacket(LE32(6)), TAct::Send, true,
         "Zip Compress Data Length Must More Than SizeOf(Integer) = 4", "协议格式错误"},
        {"6 announced, 5 produced", DataPacket(LE32(6) + Deflate("abcde")), TAct::Send, true,
         "Decompress Size <> Client Report Decompress Size"},
        {"5 announced, 6 produced", DataPacket(LE32(5) + good), TAct::Send, true,
         "Decompress Size <> Client Report Decompress Size"},
        {"64 MiB + 1 announced", DataPacket(LE32((64u << 20) + 1) + Deflate(QByteArray(1000, 'a'))), TAct::Send, true,
         "Packet Length Error", "协议长度错误"},
        {"1 GiB announced in 30 bytes", DataPacket(LE32(1u << 30) + QByteArray(8, 'a')), TAct::Send, true,
         "Packet Length Error", "协议长度错误"},
        {"zlib header 78 9D", DataPacket(LE32(6) + QByteArray::fromHex("789d") + good.mid(2)), TAct::Send, true,
         "incorrect header check"},
        {"wrong Adler-32", DataPacket(LE32(6) + wrongAdler), TAct::Send, true, "incorrect data check"},
        {"preset dictionary", DataPacket(LE32(6) + fdict), TAct::Send, true, "need dictionary"},
        {"a byte after the stream", DataPacket(LE32(6) + good + "z"), TAct::Send, true,
         "Decompress Size <> Client Report Decompress Size"},
        {"a truncated stream", DataPacket(LE32(6) + good.left(good.size() - 3)), TAct::Send, true, "buffer error"},
        {"a silent server", QByteArray(), TAct::Stall, false, "Read timed out.", "服务器在1秒内没有响应"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server;
        // The damaged packet is sent along with a good "Download" reply, so the command succeeds
        // and the fault is met in RecvCommand.
        if (c.DataPacket)
            server.Reply(Reply({"Code=0", "FileSize=6"}) + c.Bytes);
        else
            server.Push({c.Action, c.Bytes});
        TClientSyncDownloadSocket socket;
        // Short, so the silent server fails well within the limit of 1000 ms checked below. The
        // shown text gives the 200 ms as 1 second.
        socket.SetSocketTimeOut(200);
        socket.Connect("127.0.0.1", server.Port());
        QElapsedTimer clock;
        clock.start();
        if (c.DataPacket) {
            std::int64_t size = 0;
            ASSERT_TRUE(socket.DoCmdDownload(0, size));
            const char* data = nullptr;
            int count = 0;
            // Damage in a data packet comes out as an exception, while DoCmdCompleted in the other
            // branch catches its own and returns false.
            try {
                socket.RecvCommand(data, count);
                // Reached when RecvCommand returns at all, with true or false: both count as a
                // failure here.
                ADD_FAILURE() << "accepted";
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), c.Error);
                EXPECT_EQ(ShownErrorText(e).toStdString(), c.Shown);
            }
        } else {
            EXPECT_FALSE(socket.DoCmdCompleted());
            // ErrorString holds the English name, ErrorText the wording for the user.
            EXPECT_EQ(socket.ErrorString().toStdString(), c.Error);
            EXPECT_EQ(socket.ErrorText().toStdString(), c.Shown);
        }
        // Guards against a client that waits for announced bytes that will not come.
        EXPECT_LT(clock.elapsed(), 1000);
    }
}

TEST(ProtocolReplies, StatusPoll)
{
    // Shared by the blocks below, which change just the server address.
    TAsyncSettings settings;
    settings.CloudUserName = "user";
    // Sent as the digest without hashing: the login further down carries "Password=D".
    settings.CloudUserPassword = "D";
    settings.DeviceTag = "tag";
    {
        TScriptedServer server;
        server.Reply(Reply({"Code=0", "UserID=1"}));
        server.Reply(Reply({"Code=0", "DataStatus=1"}));
        settings.CloudServer = server.Address();
        // The thread gets the poll as a function, together with a stop test that it has to pass
        // on.
        TAsyncThread thread([](const TAsyncSettings& s, const std::function<bool()>& stop) { return CloudStatusPoll(s, stop); });
        // Made before the thread starts, or an early signal could be missed.
        QSignalSpy changed(&thread, &TAsyncThread::CloudDataChanged);
        thread.SetSettings(settings);
        thread.start();
        thread.PollNow();
        ASSERT_TRUE(changed.wait(TestSupport::PatienceMs));
        // Stop and wait come before the count is read, so no further pass can add a signal or a
        // request meanwhile.
        thread.Stop();
        thread.wait();
        EXPECT_EQ(changed.count(), 1);
        const QStringList commands = server.Commands();
        ASSERT_EQ(commands.size(), 2);
        EXPECT_TRUE(commands[0].contains("Password=D\r\n"));
        EXPECT_TRUE(commands[1].contains("DeviceTag=tag\r\n"));
    }
    {
        // A wrong digest: nothing raised, no second question.
        TScriptedServer server;
        server.Reply(Reply({"Code=7"}));
        settings.CloudServer = server.Address();
        // An empty stop function is allowed and means the poll is not interrupted.
        EXPECT_FALSE(CloudStatusPoll(settings, {}));
        // Just the login was sent; the status question must not follow a refused login.
        EXPECT_EQ(server.Commands().size(), 1);
    }
    {
        // A stop while the server stalls ends the pass within 200 ms.
        TScriptedServer server;
        server.Push({TAct::Stall, {}});
        settings.CloudServer = server.Address();
        std::atomic<bool> stop{false};
        std::atomic<std::int64_t> stoppedAt{0};
        const auto now = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
        // Waits for the first request, so the stop falls while the client is waiting for the reply
        // and not before it has connected.
        std::thread stopper([&] {
            server.WaitForPackets(1);
            // Noted before the flag is set, so the measured time covers the whole reaction.
            stoppedAt = now();
            stop = true;
        });
        ::pthread_setname_np(stopper.native_handle(), "Stopper");
        EXPECT_FALSE(CloudStatusPoll(settings, [&] { return stop.load(); }));
        // Taken before the join, which must not count towards the 200 ms.
        const std::int64_t ended = now();
        stopper.join();
        EXPECT_LT(ended - stoppedAt.load(), 200);
    }
    {
        // Nothing listening: false, quietly.
        TScriptedServer server;
        settings.CloudServer = QStringLiteral("127.0.0.1:1");
        EXPECT_FALSE(CloudProbeServer(settings));
        settings.CloudServer = server.Address();
        // No reply is scripted for this server, so the probe has to succeed on the connection
        // alone.
        EXPECT_TRUE(CloudProbeServer(settings));
    }
}
