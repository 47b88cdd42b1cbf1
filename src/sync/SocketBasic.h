#pragma once
// TSyncSocketClient: the blocking transport of the cloud protocol. Connect
// opens a TCP connection and writes the role byte; SendCommand writes one
// packet; RecvCommand reads one reply (or one data packet after
// "Download").
//
// - Time-outs: connect and every read wait up to SocketTimeOut (60 s). Every
//   wait also looks at the stop test at least every 100 ms: a stop ends the
//   wait with an error and drops the connection, so the object must connect
//   again.
// - Limits: a reply above 1 MiB, a data packet above 64 MiB + 64 KiB or
//   lengths that do not add up fail with "Packet Length Error" before the
//   packet's bytes are read (ProtocolDefine.h).
// - Threads: an object is used on the thread that made it; it keeps no tie
//   to the main thread (the status poll makes its own on its own thread).
// - Errors are exceptions (ESocketError for the transport, the protocol's
//   for the packet); the command layer (ClientSocket.h) turns them into
//   failed commands. Their messages are the English originals, for the log
//   file; ShownErrorText gives what a window shows for one (the interface
//   texts, LanguageCtr_Protocol).
#include "sync/ProtocolBasic.h"
#include "sync/ProtocolDefine.h"

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class QTcpSocket;

class ESocketError : public std::runtime_error {
public:
    enum class TKind { Refused, HostNotFound, TimedOut, Closed, NotConnected, InvalidPort, Stopped, Network };
    ESocketError(TKind AKind, const std::string& AMessage, int AValue = 0)
        : std::runtime_error(AMessage), FKind(AKind), FValue(AValue)
    {
    }
    TKind Kind() const { return FKind; }
    // The number the failure names: the time-out that ran out in
    // milliseconds (TimedOut), the port (InvalidPort).
    int Value() const { return FValue; }

private:
    TKind FKind;
    int FValue;
};

// What a window shows for a failure of the connection or of a packet: the
// interface text of its kind ("服务器在60秒内没有响应"), never the English
// original. Any other exception shows as an unknown error.
QString ShownErrorText(const std::exception& AError);

class TSyncSocketClient {
public:
    TSyncSocketClient();
    virtual ~TSyncSocketClient();
    TSyncSocketClient(const TSyncSocketClient&) = delete;
    TSyncSocketClient& operator=(const TSyncSocketClient&) = delete;

    // Raises ESocketError when the host cannot be reached in time.
    void Connect(const QString& AHost, int APort);
    void Disconnect();
    bool Connected() const;

    void SetSocketTimeOut(int AMilliseconds);
    int SocketTimeOut() const { return FSocketTimeOut; }
    // Asked at least every 100 ms while a call waits; true ends the wait.
    void SetStopTest(std::function<bool()> AStopRequested) { FStopRequested = std::move(AStopRequested); }

    TSocketFlag SocketFlag() const { return FSocketFlag; }
    bool ZipCompress() const { return FZipCompress; }
    const QString& Host() const { return FHost; }
    int Port() const { return FPort; }

    // The assembler's command text, with the bytes as the data part.
    void SendCommand();
    void SendCommand(const char* ABuffer, int ACount);
    // One reply into the parser: true with two or more lines; raises
    // "Packet Format Error" when the reply has no "Code".
    bool RecvCommand();
    // One data packet: false when its "Code" is not 0 (FErrorCode and the
    // error text are then set by the caller's CheckResponseCode rule) or
    // the text has fewer than two lines; on success AData/ACount locate
    // its raw bytes (valid until the next receive).
    bool RecvCommand(const char*& AData, int& ACount);

protected:
    TOutgoingDataAssembler FOutgoingDataAssembler;
    TIncomingDataParser FIncomingDataParser;
    TSocketFlag FSocketFlag = sfNone;
    bool FZipCompress = false;
    // Set by the data-packet receive when its "Code" is not 0.
    virtual void DataPacketRefused(std::uint32_t ACode) { (void)ACode; }

private:
    void ReadPacket(TPacketKind AKind, TPacket& APacket);
    void WriteAll(const char* AData, qint64 ACount);
    // Waits until ACondition holds; raises on time-out, stop or a closed
    // connection.
    void WaitFor(const std::function<bool(int)>& AStep, const char* AWhat);
    [[noreturn]] void Stopped();

    std::unique_ptr<QTcpSocket> FTCPClient;
    TDynamicBufferManager FOutgoingBuffer{65536};
    QByteArray FCompressBuffer, FDecompressBuffer;
    TPacket FLastPacket;
    QString FHost;
    int FPort = 0;
    int FSocketTimeOut = 60000;
    std::function<bool()> FStopRequested;
};
