#include "sync/SocketBasic.h"

#include "core/texts/LanguageCtr_Protocol.h"
#include "core/texts/ResString.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <algorithm>

namespace {

// The longest a wait goes without looking at the stop test.
constexpr int StopPollMs = 100;

} // namespace

TSyncSocketClient::TSyncSocketClient() = default;

TSyncSocketClient::~TSyncSocketClient()
{
    Disconnect();
}

void TSyncSocketClient::SetSocketTimeOut(int AMilliseconds)
{
    FSocketTimeOut = std::max(1, AMilliseconds);
}

bool TSyncSocketClient::Connected() const
{
    return FTCPClient && FTCPClient->state() == QAbstractSocket::ConnectedState;
}

void TSyncSocketClient::Stopped()
{
    Disconnect();
    throw ESocketError(LoadResString(LanguageCtr_Protocol::sdxProtocolUserCancel).toStdString());
}

void TSyncSocketClient::Connect(const QString& AHost, int APort)
{
    Disconnect();
    if (APort <= 0 || APort > 65535)
        throw ESocketError(QStringLiteral("Invalid port %1").arg(APort).toStdString());
    FTCPClient = std::make_unique<QTcpSocket>();
    FTCPClient->connectToHost(AHost, static_cast<quint16>(APort));
    QElapsedTimer clock;
    clock.start();
    while (FTCPClient->state() != QAbstractSocket::ConnectedState) {
        if (FStopRequested && FStopRequested())
            Stopped();
        const qint64 left = FSocketTimeOut - clock.elapsed();
        if (left <= 0) {
            Disconnect();
            throw ESocketError("Connect timed out.");
        }
        if (!FTCPClient->waitForConnected(static_cast<int>(std::min<qint64>(StopPollMs, left)))
            && FTCPClient->state() == QAbstractSocket::UnconnectedState
            && FTCPClient->error() != QAbstractSocket::SocketTimeoutError) {
            const std::string message = FTCPClient->errorString().toStdString();
            Disconnect();
            throw ESocketError(message);
        }
    }
    const char role = static_cast<char>(FSocketFlag);
    WriteAll(&role, 1);
    FHost = AHost;
    FPort = APort;
}

void TSyncSocketClient::Disconnect()
{
    if (FTCPClient) {
        FTCPClient->abort();
        FTCPClient.reset();
    }
}

void TSyncSocketClient::WaitFor(const std::function<bool(int)>& AStep, const char* AWhat)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (FStopRequested && FStopRequested())
            Stopped();
        if (!FTCPClient || FTCPClient->state() != QAbstractSocket::ConnectedState) {
            const bool closedByPeer = !FTCPClient || FTCPClient->error() == QAbstractSocket::UnknownSocketError
                                      || FTCPClient->error() == QAbstractSocket::RemoteHostClosedError;
            const std::string message = closedByPeer ? std::string("Connection Closed Gracefully.")
                                                     : FTCPClient->errorString().toStdString();
            Disconnect();
            throw ESocketError(message);
        }
        const qint64 left = FSocketTimeOut - clock.elapsed();
        if (left <= 0) {
            Disconnect();
            throw ESocketError(std::string(AWhat) + " timed out.");
        }
        if (AStep(static_cast<int>(std::min<qint64>(StopPollMs, left))))
            return;
    }
}

void TSyncSocketClient::WriteAll(const char* AData, qint64 ACount)
{
    if (!Connected())
        throw ESocketError("Not Connected");
    qint64 written = 0;
    while (written < ACount) {
        const qint64 n = FTCPClient->write(AData + written, ACount - written);
        if (n < 0) {
            const std::string message = FTCPClient->errorString().toStdString();
            Disconnect();
            throw ESocketError(message);
        }
        written += n;
    }
    WaitFor([this](int ms) { return FTCPClient->bytesToWrite() == 0 || (FTCPClient->waitForBytesWritten(ms) && FTCPClient->bytesToWrite() == 0); },
            "Write");
}

void TSyncSocketClient::ReadPacket(TPacketKind AKind, TPacket& APacket)
{
    if (!Connected())
        throw ESocketError("Not Connected");
    TPacketReader reader(AKind);
    std::uint32_t needed;
    while ((needed = reader.Needed()) != 0) {
        if (FTCPClient->bytesAvailable() == 0)
            WaitFor([this](int ms) { return FTCPClient->bytesAvailable() > 0 || FTCPClient->waitForReadyRead(ms); }, "Read");
        const QByteArray chunk = FTCPClient->read(std::min<qint64>(needed, FTCPClient->bytesAvailable()));
        reader.Append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
    }
    reader.Next(APacket);
}

void TSyncSocketClient::SendCommand()
{
    SendCommand(nullptr, 0);
}

void TSyncSocketClient::SendCommand(const char* ABuffer, int ACount)
{
    const char* data = nullptr;
    int count = 0;
    EncodeDataPart(ABuffer, ACount, FZipCompress, FCompressBuffer, data, count);
    AssemblePacket(FOutgoingDataAssembler.GetCommandText(), data, count, FOutgoingBuffer);
    WriteAll(FOutgoingBuffer.Data(), FOutgoingBuffer.Count());
}

bool TSyncSocketClient::RecvCommand()
{
    ReadPacket(TPacketKind::Reply, FLastPacket);
    const bool lines = FIncomingDataParser.DecodeCommandText(FLastPacket.CommandText);
    if (!FIncomingDataParser.CheckKeyWord(QStringLiteral("Code")))
        RaisePacketFormatError();
    return lines;
}

bool TSyncSocketClient::RecvCommand(const char*& AData, int& ACount)
{
    AData = nullptr;
    ACount = 0;
    ReadPacket(TPacketKind::DataPacket, FLastPacket);
    if (!FIncomingDataParser.DecodeCommandText(FLastPacket.CommandText))
        return false;
    std::uint32_t code = 0;
    if (!FIncomingDataParser.GetValue(QStringLiteral("Code"), code))
        return false;
    if (code != 0) {
        DataPacketRefused(code);
        return false;
    }
    DecodeDataPart(FLastPacket.DataPart, FZipCompress, ProtocolLimits::MaxRawData, FDecompressBuffer, AData, ACount);
    return true;
}
