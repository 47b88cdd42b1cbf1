/*
 * Carries cloud protocol packets over one blocking TCP connection and turns failures into
 * interface texts. Connect must succeed before anything is sent or received. SendCommand encodes
 * the data, assembles one packet and hands it to WriteAll; both RecvCommand forms fill FLastPacket
 * through ReadPacket and then parse its command text. Reads and writes wait in WaitFor, which
 * looks at the stop test, the connection and the clock between short slices, while Connect has a
 * similar loop of its own. A failed wait drops the socket before it throws, so the next use needs
 * a new Connect.
 */
#include "sync/SocketBasic.h"

#include "core/texts/LanguageCtr_Protocol.h"
#include "core/texts/ResString.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <algorithm>

namespace {

// The longest a wait goes without looking at the stop test.
constexpr int StopPollMs = 100;

// The kind of a failure the socket reported.
ESocketError::TKind KindOf(QAbstractSocket::SocketError AError)
{
    switch (AError) {
    case QAbstractSocket::ConnectionRefusedError: return ESocketError::TKind::Refused;
    case QAbstractSocket::HostNotFoundError: return ESocketError::TKind::HostNotFound;
    case QAbstractSocket::RemoteHostClosedError: return ESocketError::TKind::Closed;
    case QAbstractSocket::SocketTimeoutError: return ESocketError::TKind::TimedOut;
    default: return ESocketError::TKind::Network;
    }
}

} // namespace

QString ShownErrorText(const std::exception& AError)
{
    if (const auto* socket = dynamic_cast<const ESocketError*>(&AError)) {
        switch (socket->Kind()) {
        case ESocketError::TKind::Refused: return LoadResString(LanguageCtr_Protocol::sdxProtocolConnectRefused);
        case ESocketError::TKind::HostNotFound: return LoadResString(LanguageCtr_Protocol::sdxProtocolHostNotFound);
        // The max lifts a value of 0 to 1, so the text names at least one second: (1 + 999) / 1000
        // is 1, while 60000 gives 60 and 60001 gives 61.
        case ESocketError::TKind::TimedOut:
            // Whole seconds, rounded up: a wait of 0.3 s says 1.
            return FormatResString(LanguageCtr_Protocol::sdxProtocolTimeOut,
                                   {QString::number((std::max(socket->Value(), 1) + 999) / 1000)});
        case ESocketError::TKind::Closed: return LoadResString(LanguageCtr_Protocol::sdxProtocolConnectionClosed);
        case ESocketError::TKind::NotConnected: return LoadResString(LanguageCtr_Protocol::sdxProtocolNotConnected);
        case ESocketError::TKind::InvalidPort:
            return FormatResString(LanguageCtr_Protocol::sdxProtocolInvalidPort, {QString::number(socket->Value())});
        case ESocketError::TKind::Stopped: return LoadResString(LanguageCtr_Protocol::sdxProtocolUserCancel);
        case ESocketError::TKind::Network: return LoadResString(LanguageCtr_Protocol::sdxProtocolConnectError);
        }
    }
    if (const auto* packet = dynamic_cast<const EProtocolError*>(&AError)) {
        switch (packet->Code()) {
        case ProtocolError::PacketLengthError: return LoadResString(LanguageCtr_Protocol::sdxProtocolPacketLengthError);
        case ProtocolError::ParameterError: return LoadResString(LanguageCtr_Protocol::sdxProtocolCommandParameterError);
        default: return LoadResString(LanguageCtr_Protocol::sdxProtocolPacketFormatError);
        }
    }
    if (dynamic_cast<const EZDecompressionError*>(&AError) || dynamic_cast<const EZCompressionError*>(&AError))
        return LoadResString(LanguageCtr_Protocol::sdxProtocolDataDamaged);
    return LoadResString(LanguageCtr_Protocol::sdxProtocolUnknowError);
}

TSyncSocketClient::TSyncSocketClient() = default;

TSyncSocketClient::~TSyncSocketClient()
{
    Disconnect();
}

void TSyncSocketClient::SetSocketTimeOut(int AMilliseconds)
{
    // With 0 or less, every wait would expire at its first look at the clock, before its step had
    // run once.
    FSocketTimeOut = std::max(1, AMilliseconds);
}

bool TSyncSocketClient::Connected() const
{
    return FTCPClient && FTCPClient->state() == QAbstractSocket::ConnectedState;
}

void TSyncSocketClient::Stopped()
{
    // Dropped first, since a stop can fall in the middle of a packet, after which the rest of the
    // stream no longer starts at a packet boundary.
    Disconnect();
    throw ESocketError(ESocketError::TKind::Stopped,
                       ResStringDefault(LanguageCtr_Protocol::sdxProtocolUserCancel).toStdString());
}

void TSyncSocketClient::Connect(const QString& AHost, int APort)
{
    Disconnect();
    // Checked before the cast to quint16, which would turn 70000 into 4464. An earlier connection
    // is already gone by now.
    if (APort <= 0 || APort > 65535)
        throw ESocketError(ESocketError::TKind::InvalidPort, QStringLiteral("Invalid port %1").arg(APort).toStdString(),
                           APort);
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
            throw ESocketError(ESocketError::TKind::TimedOut, "Connect timed out.", FSocketTimeOut);
        }
        if (!FTCPClient->waitForConnected(static_cast<int>(std::min<qint64>(StopPollMs, left)))
            && FTCPClient->state() == QAbstractSocket::UnconnectedState
            && FTCPClient->error() != QAbstractSocket::SocketTimeoutError) {
            const std::string message = FTCPClient->errorString().toStdString();
            const ESocketError::TKind kind = KindOf(FTCPClient->error());
            Disconnect();
            throw ESocketError(kind, message);
        }
    }
    // The role byte goes out before any command. FHost and FPort are stored after it, so a failed
    // Connect leaves them as they were.
    const char role = static_cast<char>(FSocketFlag);
    WriteAll(&role, 1);
    FHost = AHost;
    FPort = APort;
}

void TSyncSocketClient::Disconnect()
{
    if (FTCPClient) {
        // abort closes at once and discards unsent bytes. Without a socket the method does
        // nothing, so error paths and the destructor can call it in any state.
        FTCPClient->abort();
        FTCPClient.reset();
    }
}

// AStep waits up to the milliseconds it is given and returns true once its condition holds; false
// leads to another round. The time-out covers the whole call: with 250 ms set and 200 gone, the
// next slice is 50 ms instead of 100.
void TSyncSocketClient::WaitFor(const std::function<bool(int)>& AStep, const char* AWhat)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (FStopRequested && FStopRequested())
            Stopped();
        if (!FTCPClient || FTCPClient->state() != QAbstractSocket::ConnectedState) {
            // UnknownSocketError is what a socket reports while no error is recorded, so it counts
            // as a close by the peer; KindOf would make it Network. The null test comes first to
            // keep error() from being called without a socket.
            const bool closedByPeer = !FTCPClient || FTCPClient->error() == QAbstractSocket::UnknownSocketError
                                      || FTCPClient->error() == QAbstractSocket::RemoteHostClosedError;
            const std::string message = closedByPeer ? std::string("Connection Closed Gracefully.")
                                                     : FTCPClient->errorString().toStdString();
            const ESocketError::TKind kind = closedByPeer ? ESocketError::TKind::Closed : KindOf(FTCPClient->error());
            Disconnect();
            throw ESocketError(kind, message);
        }
        const qint64 left = FSocketTimeOut - clock.elapsed();
        if (left <= 0) {
            Disconnect();
            throw ESocketError(ESocketError::TKind::TimedOut, std::string(AWhat) + " timed out.", FSocketTimeOut);
        }
        if (AStep(static_cast<int>(std::min<qint64>(StopPollMs, left))))
            return;
    }
}

void TSyncSocketClient::WriteAll(const char* AData, qint64 ACount)
{
    if (!Connected())
        throw ESocketError(ESocketError::TKind::NotConnected, "Not Connected");
    qint64 written = 0;
    while (written < ACount) {
        const qint64 n = FTCPClient->write(AData + written, ACount - written);
        if (n < 0) {
            const std::string message = FTCPClient->errorString().toStdString();
            const ESocketError::TKind kind = KindOf(FTCPClient->error());
            Disconnect();
            throw ESocketError(kind, message);
        }
        written += n;
    }
    // write may only have queued the bytes. bytesToWrite is tested first because
    // waitForBytesWritten returns false with nothing pending, and again afterwards because it
    // returns true as soon as a part has gone.
    WaitFor([this](int ms) { return FTCPClient->bytesToWrite() == 0 || (FTCPClient->waitForBytesWritten(ms) && FTCPClient->bytesToWrite() == 0); },
            "Write");
}

void TSyncSocketClient::ReadPacket(TPacketKind AKind, TPacket& APacket)
{
    if (!Connected())
        throw ESocketError(ESocketError::TKind::NotConnected, "Not Connected");
    TPacketReader reader(AKind);
    std::uint32_t needed;
    while ((needed = reader.Needed()) != 0) {
        // Buffered bytes are taken without WaitFor, which checks the connection first and would
        // throw although data had arrived before the close. Each wait starts a new clock, so the
        // time-out limits the gap between arrivals, not the time for a whole packet.
        if (FTCPClient->bytesAvailable() == 0)
            WaitFor([this](int ms) { return FTCPClient->bytesAvailable() > 0 || FTCPClient->waitForReadyRead(ms); }, "Read");
        // Reads no more than the reader asks for, so bytes of a following packet stay in the
        // socket for the next call.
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
    // Cleared first, so every false return hands back null and 0.
    AData = nullptr;
    ACount = 0;
    ReadPacket(TPacketKind::DataPacket, FLastPacket);
    if (!FIncomingDataParser.DecodeCommandText(FLastPacket.CommandText))
        return false;
    std::uint32_t code = 0;
    // Without a usable code the result is false and DataPacketRefused is not called; a code of 7
    // calls it with 7 and then returns false.
    if (!FIncomingDataParser.GetValue(QStringLiteral("Code"), code))
        return false;
    if (code != 0) {
        DataPacketRefused(code);
        return false;
    }
    DecodeDataPart(FLastPacket.DataPart, FZipCompress, ProtocolLimits::MaxRawData, FDecompressBuffer, AData, ACount);
    return true;
}
