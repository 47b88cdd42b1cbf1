#pragma once
// The cloud protocol's packets, for both ends of a connection.
//
// A packet is N (4 bytes, little-endian: the bytes that follow), L (4
// bytes: the command text's length), the command text (UTF-8 lines, each
// ending in CR LF) and, when N > 4 + L, a data part. On a compressed
// connection a data part is the raw size (4 bytes) and a zlib stream of
// the raw bytes; otherwise it is the raw bytes.
//
// - TOutgoingDataAssembler writes a command text; TIncomingDataParser
//   reads one (keys compared without regard to ASCII case, the first line
//   of a key wins, a value runs from the first "=" to the line's end, lines
//   split at CR LF, CR or LF).
// - TPacketReader turns received bytes into packets. It checks N and L
//   against the limits of ProtocolDefine.h before it keeps any byte of a
//   packet, refuses a command text that is not valid UTF-8, and inflates a
//   compressed data part into exactly its announced size, refusing a size
//   above the limits or beyond what deflate can produce from the bytes
//   given.
// - ZCompressBuffer and ZDecompressBuffer work in buffers the caller sized;
//   neither allocates nor loops without progress.
//
// Errors are exceptions: EProtocolError for the packet's form (its text is
// the English error text of its number), EZCompressionError and
// EZDecompressionError for zlib (zlib's own text, or "Decompress Size <>
// Client Report Decompress Size").
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>
#include <vector>

class EProtocolError : public std::runtime_error {
public:
    EProtocolError(int ACode, const QString& AMessage);
    int Code() const { return FCode; }
private:
    int FCode;
};
// "Packet Length Error" and "Packet Format Error".
[[noreturn]] void RaisePacketLengthError();
[[noreturn]] void RaisePacketFormatError();

class EZCompressionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EZDecompressionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

extern const char* const DecompressSizeErrorText;   // "Decompress Size <> Client Report Decompress Size"
extern const char* const ZipDataTooShortErrorText;  // "Zip Compress Data Length Must More Than SizeOf(Integer) = 4"

class TOutgoingDataAssembler {
public:
    void Clear() { FLines.clear(); }
    void AddRequest() { FLines << QStringLiteral("Request"); }
    void AddResponse() { FLines << QStringLiteral("Response"); }
    void AddCommand(const QString& ACommandKey) { AddValue(QStringLiteral("Command"), ACommandKey); }
    void AddSuccess() { AddValue(QStringLiteral("Code"), 0); }
    void AddFailure(int AErrorCode, const QString& AMessage);

    void AddValue(const QString& AProtocolKey, const QString& AValue);
    void AddValue(const QString& AProtocolKey, const char* AValue) { AddValue(AProtocolKey, QString::fromUtf8(AValue)); }
    void AddValue(const QString& AProtocolKey, int AValue);
    void AddValue(const QString& AProtocolKey, std::uint32_t AValue);
    void AddValue(const QString& AProtocolKey, std::int64_t AValue);
    void AddValue(const QString& AProtocolKey, double AValue);
    void AddValue(const QString& AProtocolKey, bool AValue);
    void AddValue(const QString& AProtocolKey, const QStringList& AValues);

    // Every line followed by CR LF.
    QString GetCommandText() const;
    const QStringList& Lines() const { return FLines; }

private:
    QStringList FLines;
};

class TIncomingDataParser {
public:
    // Replaces the lines; true when there are at least two.
    bool DecodeCommandText(const QString& ACommandText);

    bool GetValue(const QString& AProtocolKey, QString& AValue) const;
    bool GetValue(const QString& AProtocolKey, std::int32_t& AValue) const;
    bool GetValue(const QString& AProtocolKey, std::uint32_t& AValue) const;
    bool GetValue(const QString& AProtocolKey, std::int64_t& AValue) const;
    bool GetValue(const QString& AProtocolKey, double& AValue) const;
    bool GetValue(const QString& AProtocolKey, float& AValue) const;
    bool GetValue(const QString& AProtocolKey, bool& AValue) const;
    // "YYYY-MM-DD hh:nn:ss"; raises EProtocolError when the text does not
    // parse (false only when the key is missing).
    bool GetValue(const QString& AProtocolKey, QDateTime& AValue) const;
    // Appends every value of the key, in order.
    void GetValue(const QString& AProtocolKey, QStringList& AValues) const;

    bool CheckKeyWord(const QString& AProtocolKey) const;
    QString GetCommandText() const;
    int LineCount() const { return static_cast<int>(FLines.size()); }

private:
    // Index of the first line with the key; -1 when none.
    int Find(const QString& AProtocolKey) const;
    QString ValueAt(int ALine) const;

    QStringList FLines;
};

// A growable byte buffer: FCount bytes in use out of its capacity.
class TDynamicBufferManager {
public:
    explicit TDynamicBufferManager(int ABufferSize = 0);

    void Clear() { FCount = 0; }
    // Removes the first ACount bytes.
    void Clear(int ACount);
    // Grows the capacity to ASize; never shrinks.
    void SetBufferSize(int ASize);

    void WriteBuffer(const void* ABuffer, int ACount);
    void WriteBuffer(const QByteArray& ABuffer, int AOffset, int ACount);
    void WriteInt8(std::int8_t AValue) { WriteBuffer(&AValue, 1); }
    void WriteInt16(std::int16_t AValue);
    void WriteInt32(std::int32_t AValue);
    void WriteUInt32(std::uint32_t AValue);
    void WriteInt64(std::int64_t AValue);

    int Count() const { return FCount; }
    int Capacity() const { return static_cast<int>(FBuffer.size()); }
    const char* Data() const { return FBuffer.data(); }
    char* Data() { return FBuffer.data(); }

private:
    std::vector<char> FBuffer;
    int FCount = 0;
};

// zlib levels by the protocol's index: none 0, fastest 1, default -1, best 9.
enum TZCompressionLevel : int { zcNone = 0, zcFastest = 1, zcDefault = -1, zcMax = 9 };

// Deflates into AOutput, which holds at least ZCompressBound(AInputSize)
// bytes; AOutputSize is what was written.
std::size_t ZCompressBound(std::size_t AInputSize);
void ZCompressBuffer(const char* AInput, std::size_t AInputSize, char* AOutput, std::size_t AOutputCapacity,
                     TZCompressionLevel ALevel, std::size_t& AOutputSize);
// Inflates a whole zlib stream into AOutput (AOutputCapacity bytes). The
// stream must end exactly at AExpectedSize bytes of output with every input
// byte used; AOutputCapacity should be AExpectedSize + 1, so an overrun is
// seen rather than cut off.
void ZDecompressBuffer(const char* AInput, std::size_t AInputSize, char* AOutput, std::size_t AOutputCapacity,
                       std::size_t AExpectedSize, std::size_t& AOutputSize);

// One packet as received.
struct TPacket {
    QString CommandText;
    // The data part as it came (compressed or not); empty when D = 0.
    QByteArray DataPart;
};

enum class TPacketKind {
    Reply,      // a reply to a command; no data part expected
    DataPacket, // a data packet after "Download"
    Request,    // what a server reads
};

// The most N a packet of the kind may announce.
std::uint32_t MaxPacketSize(TPacketKind AKind);

// Reads packets from bytes as they arrive. Feed bytes with Append; Next
// gives a whole packet when one is there. Lengths are checked as soon as
// the four bytes of N (and then of L) are there, before the packet's bytes
// are kept.
class TPacketReader {
public:
    explicit TPacketReader(TPacketKind AKind) : FKind(AKind) {}

    // The bytes still needed before Next can answer; 0 when a packet is
    // complete. Raises EProtocolError for lengths out of bounds.
    std::uint32_t Needed() const;
    // Takes up to ACount bytes and answers how many were taken (never
    // beyond the current packet).
    std::size_t Append(const char* ABytes, std::size_t ACount);
    // The next whole packet; false when more bytes are needed. Raises
    // EProtocolError for a command text that is not valid UTF-8.
    bool Next(TPacket& APacket);
    void Reset();

private:
    void CheckHeader() const;

    TPacketKind FKind;
    QByteArray FBytes; // N, then the N bytes
};

// The raw bytes of a data part: on a compressed connection the 4-byte raw
// size and the stream, inflated into AWork (which only grows) with every
// limit checked; otherwise the bytes themselves. AOffset/ACount locate them.
void DecodeDataPart(const QByteArray& ADataPart, bool ACompressed, std::uint32_t AMaxRaw, QByteArray& AWork,
                    const char*& AData, int& ACount);
// A data part of the raw bytes: compressed as "raw size + zlib stream", or
// the bytes themselves.
void EncodeDataPart(const char* ABytes, int ACount, bool ACompressed, QByteArray& AWork, const char*& AData,
                    int& ACountOut);
// A whole packet: N, L, the text and the data part.
void AssemblePacket(const QString& ACommandText, const char* AData, int ADataCount, TDynamicBufferManager& AOut);
