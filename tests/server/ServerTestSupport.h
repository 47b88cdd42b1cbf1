#pragma once
// Shared pieces of the server tests: a clock the test sets, an in-process
// server (store in a temporary folder, jobs run at once or when the test
// says, uploads read in this process) with connections fed packet by
// packet, the real server in a process with raw connections to it from
// chosen loopback addresses, and transfer databases made from the shipped
// template.
#include "CloudServerProcess.h"
#include "server/ServerConnection.h"
#include "sync/ClientSocket.h"
#include "server/SqliteServerStore.h"

#include <QMap>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace ServerTest {

class TTestClock : public IServerClock {
public:
    qint64 NowMs() override { return Ms; }
    qint64 WallSecs() override { return 1700000000 + Ms / 1000; }
    qint64 Ms = 1000;
};

QString TemplateFile();
QByteArray TransferKey();
const TTransferSchema& Schema();

// A digest as clients send it.
QString Digest(const QString& APassword);
// A device tag (GUID without braces) and a client session id (with braces).
QString NewDeviceTag();
QString NewSessionID();

// Request bytes: "Request", the lines, the data part as given.
QByteArray RequestPacket(const QStringList& ALines, const QByteArray& ADataPart = {});
// A data part as a compressed connection sends it.
QByteArray CompressedPart(const QByteArray& ARaw);

struct TReply {
    int Code = -1;               // -1: no reply
    QMap<QString, QString> Values;
    QByteArray Data;             // the raw data of a data packet
    QString Value(const QString& AKey) const { return Values.value(AKey.toLower()); }
};

// Runs a job at once, or, while Defer is set, keeps it until RunDeferred:
// a job kept is one the server sees running.
class TTestJobRunner : public IJobRunner {
public:
    bool Defer = false;
    void Start(std::function<void()> AJob) override
    {
        if (Defer)
            FDeferred.push_back(std::move(AJob));
        else
            AJob();
    }
    // Runs the kept jobs in order; answers how many.
    int RunDeferred()
    {
        int count = 0;
        for (; !FDeferred.empty(); ++count) {
            auto job = std::move(FDeferred.front());
            FDeferred.pop_front();
            job();
        }
        return count;
    }
    int Waiting() const { return static_cast<int>(FDeferred.size()); }
private:
    std::deque<std::function<void()>> FDeferred;
};

class TInProcessServer {
public:
    explicit TInProcessServer(const TServerOptions& AOptions = Fast());
    static TServerOptions Fast(); // few hash iterations

    TTestClock Clock;
    QTemporaryDir Dir;
    std::unique_ptr<TSqliteServerStore> Store;
    std::unique_ptr<TDirectUploadReader> Reader;
    TTestJobRunner Runner;
    // Password hashes: at once, or kept while Defer is set.
    TTestJobRunner HashRunner;
    std::unique_ptr<TServerCore> Core;
    QStringList LogLines;

    // Registers an account directly; answers its id.
    QString AddAccount(const QString& AName, const QString& APassword);
};

// One connection to a TInProcessServer.
class TTestConnection {
public:
    TTestConnection(TInProcessServer& AServer, int ARole, const QString& AAddress = QStringLiteral("10.0.0.1"));
    bool Admitted() const { return FConnection != nullptr; }
    void SendBytes(const QByteArray& ABytes);
    // Sends a request and answers every packet that came back.
    QList<TReply> Request(const QStringList& ALines, const QByteArray& ADataPart = {});
    // Exactly one reply expected.
    TReply Command(const QStringList& ALines, const QByteArray& ADataPart = {});
    QList<TReply> Replies();
    bool Closing() const { return FConnection && FConnection->Closing(); }
    TServerConnection& Connection() { return *FConnection; }
    bool Login(const QString& AName, const QString& APassword, bool AZip = true);
private:
    TInProcessServer& FServer;
    std::unique_ptr<TServerConnection> FConnection;
    QByteArray FPending;
};

// The upload side of a device on an in-process connection logged in:
// session, upload, the file's pieces, "Eof" (naming the upload AUploadID
// when one is given, with the lines AEofExtra); answers the reply to "Eof"
// (-1: none yet).
int InProcessUpload(TTestConnection& AConn, const QString& ATag, const QByteArray& AFile,
                    const QString& AUploadID = {}, const QStringList& AEofExtra = {});

struct TServerAddress {
    QString Host;
    int Port = 0;
};

// The 8-byte header of a packet: N and L.
QByteArray PacketHeader(std::uint32_t AN, std::uint32_t AL);

// A blocking TCP connection to the loopback server from a chosen loopback
// address (127.0.0.x): the server tells clients apart by address.
class TRawSocket {
public:
    // AReceiveBuffer: the socket's receive buffer in bytes (0: the
    // system's).
    TRawSocket(const char* AFrom, int APort, int AReceiveBuffer = 0);
    ~TRawSocket();
    TRawSocket(const TRawSocket&) = delete;
    TRawSocket& operator=(const TRawSocket&) = delete;

    bool Connected() const { return FConnected; }
    bool Send(const QByteArray& ABytes);
    // Sends every byte, waiting while the server does not read (up to AMs);
    // false when the connection ended or the time passed first.
    bool SendAll(const QByteArray& ABytes, int AMs);
    // True when the server closed the connection within AMs; what came
    // meanwhile is added to Received.
    bool ClosedWithin(int AMs);
    // Reads until a whole reply packet is in Received (its Code, -1 when
    // the connection ended first or AMs passed) and takes it from there.
    int ReadReply(int AMs);
    // Adds what has come to Received without waiting; false once the
    // connection ended.
    bool ReadAvailable();
    // The code of a whole reply in Received, taken from there; -1 when none
    // is whole yet.
    int TakeReply();
    // Sends what the socket takes now from the front of AQueue, which keeps
    // the rest; false once the connection ended.
    bool SendSome(QByteArray& AQueue);
    // The connection is still established as far as this end knows (a
    // reset from the server ends it without a byte read here).
    bool StillOpen() const;
    QByteArray Received;
    // The command text of the reply ReadReply or TakeReply took last.
    QString LastReply;

private:
    int FFd = -1;
    bool FConnected = false;
};

// The resident memory of a process in KiB; -1 when it cannot be read.
qint64 ResidentKiB(qint64 APid);
// The processor time a process has used (user and system), in ms.
qint64 ProcessorMs(qint64 APid);

// The loopback address 127.1.x.y numbered AIndex (0 and up), for a client
// that needs addresses of its own by the hundred.
std::string LoopbackAddress(int AIndex);

// Request packets the raw tests send.
QByteArray LoginPacket(const QString& AName, const QString& APassword);
QByteArray ActivePacket();
// A session under the device tag ATag: an upload, or a full download.
QByteArray SessionPacket(const QString& ATag, bool ADownload);
QByteArray RegisterPacket(const QString& AName, const QString& APassword);
// The PROXY header a tunnel sends for a client at AFrom (IPv4 or IPv6), a
// version 1 line or a version 2 header.
QByteArray ProxyHeader(const QString& AFrom, bool ABinary);

// A test against the real daymark-server, its data in a folder of the test.
class TServerProcessTest : public ::testing::Test {
protected:
    // Starts it with these options after the defaults (through ALauncher,
    // see CloudServerProcess).
    void Start(const QStringList& AExtra, const QStringList& ALauncher = {});
    // Starts the tests' build of the server instead (daymark-server-test,
    // with the seams of the tests compiled in: a merge held before its
    // commit while the file DAYMARK_SERVER_TEST_HOLD_MERGE names exists).
    void StartTestBuild(const QStringList& AExtra);
    QString DataDir() const { return FDir.path() + QStringLiteral("/server"); }
    TServerAddress Address() const { return {FServer->Host(), FServer->Port()}; }
    // Registers from 127.0.0.1 with the program's own client.
    void Register(const QString& AName, const QString& APassword);
    // A connection from AFrom that has sent its role byte.
    std::unique_ptr<TRawSocket> Connect(const char* AFrom, int ARole = 2);
    // A connection from AFrom logged in as AName.
    std::unique_ptr<TRawSocket> LoggedIn(const char* AFrom, int ARole, const QString& AName,
                                         const QString& APassword = QStringLiteral("pw"));
    // Runs "daymark-server --data DIR ARGS" beside the running server.
    QByteArray Admin(const QStringList& AArgs);
    // Bytes the server has written to its log (its standard error) so far.
    qint64 LogBytes() const;

    QTemporaryDir FDir;
    std::unique_ptr<TestSupport::CloudServerProcess> FServer;
};

// Runs of the program's client classes against a server.
struct TInstallation {
    QString User, Digest, Tag;
};
// The upload side of a run: login, session, the file in pieces of 32,768
// bytes, "Eof", then "Progress" until the merge ends. Answers 100, -1 for
// a refused upload, -2 for a failed poll, -3 for a failed command.
// AServerFull receives the session's "FullSync". Given AWaiting, it answers
// 0 once the "Eof" is answered and hands over the connection, open, as a
// client that waits for its merge holds it (its merge is not merged once
// the connection closes before it ends).
int ClientUpload(const TServerAddress& AServer, const TInstallation& AWho, const QString& AFile,
                 bool* AServerFull = nullptr, std::unique_ptr<TClientSyncUploadSocket>* AWaiting = nullptr);
// The download side of a run; the change file's bytes. Completed unless
// AComplete is false.
QByteArray ClientDownload(const TServerAddress& AServer, const TInstallation& AWho, bool AFull = false,
                          bool AComplete = true);
// Polls "Progress" every 50 ms until it is 100 or more, or -1; -2 when a
// poll fails.
template <typename TSocket>
int WaitProgress(TSocket& ASocket)
{
    int progress = 0;
    for (int i = 0; i < 2400 && progress >= 0 && progress < 100; ++i) {
        if (!ASocket.DoCmdProgress(progress))
            return -2;
        if (progress >= 0 && progress < 100)
            QThread::msleep(50);
    }
    return progress;
}
// The bytes of AData packets received after a "Download" reply.
template <typename TSocket>
QByteArray ReceiveData(TSocket& ASocket, qint64 ACount)
{
    QByteArray bytes;
    while (bytes.size() < ACount) {
        const char* data = nullptr;
        int count = 0;
        if (!ASocket.RecvCommand(data, count))
            break;
        bytes.append(data, count);
    }
    return bytes;
}
int RowCount(const QMap<QString, QList<TTransferRow>>& ARows);

// A transfer database made from the template with the given rows; answers
// the path. Each row is column -> value (QVariant: null, qlonglong, double,
// QString, QByteArray).
using TRowSpec = QMap<QString, QVariant>;
void MakeTransferFile(const QString& APath, const QMap<QString, QList<TRowSpec>>& ARows);
// Columns of a template table that refuse NULL.
QStringList NotNullColumns(const QString& ATable);
// Every row of a transfer database, per table, sorted by key.
QMap<QString, QList<TTransferRow>> ReadTransferRows(const QString& APath);

} // namespace ServerTest
