#include "ServerTestSupport.h"

#include "TestSupport.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/GuidText.h"
#include "core/PasswordHash.h"
#include "sync/ClientSocket.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QUuid>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ServerTest {

QString TemplateFile()
{
    return TestSupport::ShippedDir() + QStringLiteral("/Config/CloudSync.db");
}

QByteArray TransferKey()
{
    return TDMSQLite::DefaultDatabaseKey();
}

const TTransferSchema& Schema()
{
    static const TTransferSchema schema = TTransferSchema::Load(TemplateFile(), TransferKey());
    return schema;
}

QString Digest(const QString& APassword)
{
    return TClientBaseSocket::MD5String(APassword);
}

QString NewDeviceTag()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString NewSessionID()
{
    return NewGuidStr();
}

QByteArray RequestPacket(const QStringList& ALines, const QByteArray& ADataPart)
{
    TOutgoingDataAssembler assembler;
    assembler.AddRequest();
    for (const QString& line : ALines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        assembler.AddValue(line.left(eq), line.mid(eq + 1));
    }
    TDynamicBufferManager packet;
    AssemblePacket(assembler.GetCommandText(), ADataPart.constData(), static_cast<int>(ADataPart.size()), packet);
    return QByteArray(packet.Data(), packet.Count());
}

QByteArray CompressedPart(const QByteArray& ARaw)
{
    QByteArray work;
    const char* data = nullptr;
    int count = 0;
    EncodeDataPart(ARaw.constData(), static_cast<int>(ARaw.size()), true, work, data, count);
    return QByteArray(data, count);
}

TServerOptions TInProcessServer::Fast()
{
    TServerOptions options;
    options.HashIterations = 10;
    return options;
}

TInProcessServer::TInProcessServer(const TServerOptions& AOptions)
{
    Store = std::make_unique<TSqliteServerStore>(Dir.path() + QStringLiteral("/data"), TransferKey());
    Reader = std::make_unique<TDirectUploadReader>(Schema(), TransferKey());
    Core = std::make_unique<TServerCore>(*Store, Schema(), TransferKey(), *Reader, Runner, Clock, AOptions,
                                         Dir.path() + QStringLiteral("/data/builds"), &HashRunner);
    Core->SetLogSink([this](const QString& line) { LogLines << line; });
}

QString TInProcessServer::AddAccount(const QString& AName, const QString& APassword)
{
    return Store->CreateAccount(AName, PasswordHash::Hash(Digest(APassword), 10), Clock.WallSecs(),
                                Core->Options().DefaultQuota).AccountID;
}

TTestConnection::TTestConnection(TInProcessServer& AServer, int ARole, const QString& AAddress) : FServer(AServer)
{
    if (!FServer.Core->AdmitConnection(TServerCore::AddressKey(AAddress)))
        return;
    FConnection = std::make_unique<TServerConnection>(*FServer.Core, AAddress);
    if (ARole >= 0) {
        const char role = static_cast<char>(ARole);
        FConnection->Receive(&role, 1);
    }
}

void TTestConnection::SendBytes(const QByteArray& ABytes)
{
    FConnection->Receive(ABytes.constData(), ABytes.size());
}

QList<TReply> TTestConnection::Replies()
{
    QList<TReply> replies;
    // As the host does before it polls its connections.
    FServer.Core->PumpMerges();
    FConnection->Poll();
    FPending += FConnection->TakeOutput(qint64(1) << 30);
    TPacketReader reader(TPacketKind::DataPacket);
    for (;;) {
        const size_t taken = reader.Append(FPending.constData(), static_cast<size_t>(FPending.size()));
        FPending.remove(0, static_cast<qsizetype>(taken));
        TPacket packet;
        if (!reader.Next(packet))
            break;
        TIncomingDataParser parser;
        parser.DecodeCommandText(packet.CommandText);
        TReply reply;
        std::uint32_t code = 0;
        reply.Code = parser.GetValue(QStringLiteral("Code"), code) ? static_cast<int>(code) : -2;
        for (const QString& line : packet.CommandText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && !reply.Values.contains(line.left(eq).toLower()))
                reply.Values.insert(line.left(eq).toLower(), line.mid(eq + 1));
        }
        if (!packet.DataPart.isEmpty()) {
            QByteArray work;
            const char* data = nullptr;
            int count = 0;
            // Compressed unless the login said otherwise: the tests know.
            try {
                DecodeDataPart(packet.DataPart, true, 1 << 20, work, data, count);
                reply.Data = QByteArray(data, count);
            } catch (...) {
                reply.Data = packet.DataPart;
            }
        }
        replies << reply;
        if (FPending.isEmpty())
            break;
    }
    return replies;
}

QList<TReply> TTestConnection::Request(const QStringList& ALines, const QByteArray& ADataPart)
{
    SendBytes(RequestPacket(ALines, ADataPart));
    return Replies();
}

TReply TTestConnection::Command(const QStringList& ALines, const QByteArray& ADataPart)
{
    const QList<TReply> replies = Request(ALines, ADataPart);
    EXPECT_LE(replies.size(), 1) << ALines.join(QLatin1Char(' ')).toStdString();
    return replies.isEmpty() ? TReply{} : replies.first();
}

bool TTestConnection::Login(const QString& AName, const QString& APassword, bool AZip)
{
    return Command({QStringLiteral("Command=Login"), QStringLiteral("UserName=") + AName,
                    QStringLiteral("Password=") + Digest(APassword),
                    QStringLiteral("ZipCompress=") + (AZip ? QStringLiteral("1") : QStringLiteral("0"))})
               .Code == 0;
}

int InProcessUpload(TTestConnection& AConn, const QString& ATag, const QByteArray& AFile, const QString& AUploadID,
                    const QStringList& AEofExtra)
{
    EXPECT_EQ(AConn.Command({QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + NewSessionID(),
                             QStringLiteral("DeviceTag=") + ATag}).Code, 0);
    EXPECT_EQ(AConn.Command({QStringLiteral("Command=Upload")}).Code, 0);
    for (qsizetype at = 0; at < AFile.size(); at += 32768)
        AConn.SendBytes(RequestPacket({QStringLiteral("Command=Data")}, CompressedPart(AFile.mid(at, 32768))));
    QStringList eof{QStringLiteral("Command=Eof"), QStringLiteral("FileSize=%1").arg(AFile.size())};
    if (!AUploadID.isEmpty())
        eof << QStringLiteral("UploadID=") + AUploadID;
    return AConn.Command(eof + AEofExtra).Code;
}

void MakeTransferFile(const QString& APath, const QMap<QString, QList<TRowSpec>>& ARows)
{
    QFile::remove(APath);
    ASSERT_TRUE(QFile::copy(TemplateFile(), APath));
    QFile::setPermissions(APath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Platform::TSqlDatabase db;
    db.Open(APath, TransferKey());
    Platform::TSqlTransaction tx(db);
    for (auto it = ARows.begin(); it != ARows.end(); ++it)
        for (const TRowSpec& row : it.value()) {
            QStringList columns, marks;
            for (auto c = row.begin(); c != row.end(); ++c) {
                columns << QLatin1Char('"') + c.key() + QLatin1Char('"');
                marks << QStringLiteral("?");
            }
            Platform::TSqlStatement st(db, QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                               .arg(it.key(), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
            int i = 1;
            for (auto c = row.begin(); c != row.end(); ++c)
                st.Bind(i++, c.value());
            st.Execute();
        }
    tx.Commit();
}

QByteArray PacketHeader(std::uint32_t AN, std::uint32_t AL)
{
    QByteArray bytes(8, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((AN >> (8 * i)) & 0xFF);
        bytes[4 + i] = static_cast<char>((AL >> (8 * i)) & 0xFF);
    }
    return bytes;
}

TRawSocket::TRawSocket(const char* AFrom, int APort, int AReceiveBuffer)
{
    FFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (AReceiveBuffer > 0)
        ::setsockopt(FFd, SOL_SOCKET, SO_RCVBUF, &AReceiveBuffer, sizeof AReceiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, AFrom, &local.sin_addr);
    ::bind(FFd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(APort));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    FConnected = ::connect(FFd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
}

TRawSocket::~TRawSocket()
{
    ::close(FFd);
}

bool TRawSocket::Send(const QByteArray& ABytes)
{
    return ::send(FFd, ABytes.constData(), static_cast<size_t>(ABytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0;
}

bool TRawSocket::SendAll(const QByteArray& ABytes, int AMs)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype sent = 0;
    while (sent < ABytes.size() && timer.elapsed() < AMs) {
        pollfd p{FFd, POLLOUT, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::send(FFd, ABytes.constData() + sent, static_cast<size_t>(ABytes.size() - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (n > 0)
            sent += n;
    }
    return sent == ABytes.size();
}

bool TRawSocket::ClosedWithin(int AMs)
{
    QElapsedTimer timer;
    timer.start();
    char buffer[4096];
    while (timer.elapsed() < AMs) {
        pollfd p{FFd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
            Received.append(buffer, static_cast<int>(n));
        }
    }
    return false;
}

int TRawSocket::ReadReply(int AMs)
{
    QElapsedTimer timer;
    timer.start();
    char buffer[4096];
    for (;;) {
        TPacketReader reader(TPacketKind::Reply);
        const size_t taken = reader.Append(Received.constData(), static_cast<size_t>(Received.size()));
        TPacket packet;
        if (reader.Next(packet)) {
            Received.remove(0, static_cast<qsizetype>(taken));
            LastReply = packet.CommandText;
            TIncomingDataParser parser;
            parser.DecodeCommandText(packet.CommandText);
            std::uint32_t code = 0;
            return parser.GetValue(QStringLiteral("Code"), code) ? static_cast<int>(code) : -2;
        }
        // What has come is read even when no time is left.
        const qint64 left = AMs - timer.elapsed();
        pollfd p{FFd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::clamp<qint64>(left, 0, 50))) > 0) {
            const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return -1;
            Received.append(buffer, static_cast<int>(n));
            continue;
        }
        if (left <= 0)
            return -1;
    }
}

bool TRawSocket::ReadAvailable()
{
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(FFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            Received.append(buffer, static_cast<int>(n));
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

int TRawSocket::TakeReply()
{
    TPacketReader reader(TPacketKind::Reply);
    const size_t taken = reader.Append(Received.constData(), static_cast<size_t>(Received.size()));
    TPacket packet;
    if (!reader.Next(packet))
        return -1;
    Received.remove(0, static_cast<qsizetype>(taken));
    LastReply = packet.CommandText;
    TIncomingDataParser parser;
    parser.DecodeCommandText(packet.CommandText);
    std::uint32_t code = 0;
    return parser.GetValue(QStringLiteral("Code"), code) ? static_cast<int>(code) : -2;
}

bool TRawSocket::SendSome(QByteArray& AQueue)
{
    if (AQueue.isEmpty())
        return true;
    const ssize_t n = ::send(FFd, AQueue.constData(), static_cast<size_t>(AQueue.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK;
    AQueue.remove(0, static_cast<qsizetype>(n));
    return true;
}

bool TRawSocket::StillOpen() const
{
    tcp_info info{};
    socklen_t size = sizeof info;
    return ::getsockopt(FFd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_ESTABLISHED;
}

qint64 ResidentKiB(qint64 APid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(APid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

qint64 ProcessorMs(qint64 APid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(APid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command's name in parentheses, from the state on.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / ::sysconf(_SC_CLK_TCK);
}

std::string LoopbackAddress(int AIndex)
{
    return "127.1." + std::to_string(AIndex / 200) + "." + std::to_string(AIndex % 200 + 1);
}

QByteArray LoginPacket(const QString& AName, const QString& APassword)
{
    return RequestPacket({QStringLiteral("Command=Login"), QStringLiteral("UserName=") + AName,
                          QStringLiteral("Password=") + Digest(APassword), QStringLiteral("ZipCompress=1")});
}

QByteArray SessionPacket(const QString& ATag, bool ADownload)
{
    QStringList lines{QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + NewSessionID(),
                      QStringLiteral("DeviceTag=") + ATag};
    if (ADownload)
        lines << QStringLiteral("FullSync=1");
    return RequestPacket(lines);
}

QByteArray RegisterPacket(const QString& AName, const QString& APassword)
{
    return RequestPacket({QStringLiteral("UserName=") + AName, QStringLiteral("Password=") + Digest(APassword),
                          QStringLiteral("Command=Register")});
}

QByteArray ActivePacket()
{
    return RequestPacket({QStringLiteral("Command=Active")});
}

QByteArray ProxyHeader(const QString& AFrom, bool ABinary)
{
    const QHostAddress from(AFrom);
    const bool v4 = from.protocol() == QAbstractSocket::IPv4Protocol;
    const QHostAddress to(v4 ? QStringLiteral("127.0.0.1") : QStringLiteral("::1"));
    if (!ABinary)
        return (v4 ? QByteArray("PROXY TCP4 ") : QByteArray("PROXY TCP6 ")) + from.toString().toLatin1() + ' '
               + to.toString().toLatin1() + " 40000 9090\r\n";
    QByteArray header("\r\n\r\n\0\r\nQUIT\n", 12);
    header += char(0x21);              // version 2, PROXY
    header += char(v4 ? 0x11 : 0x21);  // TCP over IPv4 or IPv6
    header += char(0);
    header += char(v4 ? 12 : 36);
    for (const QHostAddress& address : {from, to}) {
        if (v4) {
            const quint32 ip = address.toIPv4Address();
            for (int shift = 24; shift >= 0; shift -= 8)
                header += char((ip >> shift) & 0xFF);
        } else {
            const Q_IPV6ADDR ip = address.toIPv6Address();
            header += QByteArray(reinterpret_cast<const char*>(ip.c), 16);
        }
    }
    header += QByteArray("\x9c\x40\x23\x82", 4); // ports 40000 and 9090
    return header;
}

void TServerProcessTest::Start(const QStringList& AExtra, const QStringList& ALauncher)
{
    FServer = std::make_unique<TestSupport::CloudServerProcess>(QStringLiteral(DAYMARK_SERVER_BIN), DataDir(), AExtra,
                                                                ALauncher);
    ASSERT_TRUE(FServer->Start()) << FServer->Log().toStdString();
}

void TServerProcessTest::StartTestBuild(const QStringList& AExtra)
{
    FServer = std::make_unique<TestSupport::CloudServerProcess>(QStringLiteral(DAYMARK_SERVER_TEST_BIN), DataDir(), AExtra);
    ASSERT_TRUE(FServer->Start()) << FServer->Log().toStdString();
}

void TServerProcessTest::Register(const QString& AName, const QString& APassword)
{
    TClientUserRegisterSocket reg;
    reg.Connect(FServer->Host(), FServer->Port());
    ASSERT_TRUE(reg.DoCmdRegister(AName, Digest(APassword))) << reg.ErrorString().toStdString();
}

std::unique_ptr<TRawSocket> TServerProcessTest::Connect(const char* AFrom, int ARole)
{
    auto socket = std::make_unique<TRawSocket>(AFrom, FServer->Port());
    EXPECT_TRUE(socket->Connected()) << AFrom;
    socket->Send(QByteArray(1, char(ARole)));
    return socket;
}

std::unique_ptr<TRawSocket> TServerProcessTest::LoggedIn(const char* AFrom, int ARole, const QString& AName,
                                                         const QString& APassword)
{
    auto socket = Connect(AFrom, ARole);
    socket->Send(LoginPacket(AName, APassword));
    EXPECT_EQ(socket->ReadReply(TestSupport::PatienceMs), 0) << FServer->Log().right(2000).toStdString();
    return socket;
}

QByteArray TServerProcessTest::Admin(const QStringList& AArgs)
{
    int code = -1;
    QByteArray err;
    const QByteArray out = TestSupport::RunProcess(QStringLiteral(DAYMARK_SERVER_BIN),
                                                   QStringList{QStringLiteral("--data"), DataDir()} + AArgs, {}, &code,
                                                   &err);
    EXPECT_EQ(code, 0) << err.toStdString();
    return out;
}

qint64 TServerProcessTest::LogBytes() const
{
    return QFileInfo(DataDir() + QStringLiteral(".log")).size();
}

int ClientUpload(const TServerAddress& AServer, const TInstallation& AWho, const QString& AFile, bool* AServerFull,
                 std::unique_ptr<TClientSyncUploadSocket>* AWaiting)
{
    auto socket = std::make_unique<TClientSyncUploadSocket>();
    TClientSyncUploadSocket& s = *socket;
    s.Connect(AServer.Host, AServer.Port);
    QString session;
    bool full = false;
    if (!s.DoCmdLoginMD5(AWho.User, AWho.Digest) || !s.DoCmdSession(NewSessionID(), AWho.Tag, session, full))
        return -3;
    if (AServerFull)
        *AServerFull = full;
    QFile in(AFile);
    std::int64_t position = 0;
    if (!in.open(QIODevice::ReadOnly) || !s.DoCmdUpload(position) || !in.seek(position))
        return -3;
    while (!in.atEnd()) {
        const QByteArray piece = in.read(32768);
        if (!s.DoCmdData(piece.constData(), static_cast<int>(piece.size())))
            return -3;
    }
    if (!s.DoCmdEof(in.size()))
        return -3;
    if (!AWaiting)
        return WaitProgress(s);
    *AWaiting = std::move(socket);
    return 0;
}

QByteArray ClientDownload(const TServerAddress& AServer, const TInstallation& AWho, bool AFull, bool AComplete)
{
    TClientSyncDownloadSocket s;
    s.Connect(AServer.Host, AServer.Port);
    QString session;
    EXPECT_TRUE(s.DoCmdLoginMD5(AWho.User, AWho.Digest)) << s.ErrorString().toStdString();
    EXPECT_TRUE(s.DoCmdSession(NewSessionID(), AWho.Tag, session, AFull));
    EXPECT_EQ(WaitProgress(s), 100);
    std::int64_t size = 0;
    EXPECT_TRUE(s.DoCmdDownload(0, size)) << s.ErrorString().toStdString();
    const QByteArray bytes = ReceiveData(s, size);
    EXPECT_EQ(bytes.size(), size);
    if (AComplete)
        EXPECT_TRUE(s.DoCmdCompleted());
    return bytes;
}

int RowCount(const QMap<QString, QList<TTransferRow>>& ARows)
{
    int n = 0;
    for (const auto& list : ARows)
        n += static_cast<int>(list.size());
    return n;
}

QStringList NotNullColumns(const QString& ATable)
{
    Platform::TSqlDatabase db;
    db.Open(TemplateFile(), TransferKey());
    Platform::TSqlStatement st(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(ATable));
    QStringList columns;
    while (st.Step())
        if (st.ColumnInt64(3) != 0)
            columns << st.ColumnText(1);
    return columns;
}

namespace {
class TCollect : public ITransferRowSink {
public:
    void Table(const QString& ATable, const QStringList&) override { FTable = ATable; Rows[ATable]; }
    void Row(const TTransferRow& ARow) override { Rows[FTable] << ARow; }
    QMap<QString, QList<TTransferRow>> Rows;
private:
    QString FTable;
};
} // namespace

QMap<QString, QList<TTransferRow>> ReadTransferRows(const QString& APath)
{
    TCollect collect;
    ReadUploadFile(APath, TransferKey(), Schema(), collect);
    for (auto it = collect.Rows.begin(); it != collect.Rows.end(); ++it) {
        const QString key = Schema().Table(it.key())->KeyColumn;
        std::sort(it.value().begin(), it.value().end(),
                  [&](const TTransferRow& a, const TTransferRow& b) { return a.KeyText(key) < b.KeyText(key); });
    }
    return collect.Rows;
}

} // namespace ServerTest
