/*
 * Turns commands and data into protocol packets and back. A packet is a length N, a length L, L
 * bytes of UTF-8 command text and then the data part; both lengths are 32-bit little-endian, and N
 * counts everything after itself. For sending, TOutgoingDataAssembler makes the text,
 * EncodeDataPart the data, and AssemblePacket joins them. For receiving, TPacketReader collects
 * bytes until a packet is whole, then TIncomingDataParser reads its text and DecodeDataPart its
 * data. Malformed lengths, text or compressed data are reported by exceptions, while a missing key
 * is only a false result.
 */
#include "sync/ProtocolBasic.h"

#include "core/TextTools.h"
#include "sync/ProtocolDefine.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

const char* const DecompressSizeErrorText = "Decompress Size <> Client Report Decompress Size";
const char* const ZipDataTooShortErrorText = "Zip Compress Data Length Must More Than SizeOf(Integer) = 4";

namespace {

// Goes byte by byte, so neither the alignment of p nor the byte order of the machine matters. The
// unsigned view keeps bytes from 0x80 up from being sign-extended. The bytes 10 27 00 00 (hex)
// give 0x2710, which is 10000.
std::uint32_t ReadLE32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(u[0]) | static_cast<std::uint32_t>(u[1]) << 8
           | static_cast<std::uint32_t>(u[2]) << 16 | static_cast<std::uint32_t>(u[3]) << 24;
}

void WriteLE32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// zlib sets msg only for some errors; for the others the general text of the result code is used.
QString ZlibText(const z_stream& stream, int result)
{
    if (stream.msg)
        return QString::fromLatin1(stream.msg);
    return QString::fromLatin1(zError(result));
}

// inflateEnd / deflateEnd on every way out.
struct TInflateGuard {
    z_stream* Stream;
    ~TInflateGuard() { inflateEnd(Stream); }
};
struct TDeflateGuard {
    z_stream* Stream;
    ~TDeflateGuard() { deflateEnd(Stream); }
};

} // namespace

EProtocolError::EProtocolError(int ACode, const QString& AMessage)
    : std::runtime_error(AMessage.toStdString()), FCode(ACode)
{
}

void RaisePacketLengthError()
{
    throw EProtocolError(ProtocolError::PacketLengthError, ErrorCodeText(ProtocolError::PacketLengthError, true));
}

void RaisePacketFormatError()
{
    throw EProtocolError(ProtocolError::PacketFormatError, ErrorCodeText(ProtocolError::PacketFormatError, true));
}

// ---------------------------------------------------------------- command text

void TOutgoingDataAssembler::AddFailure(int AErrorCode, const QString& AMessage)
{
    AddValue(QStringLiteral("Code"), AErrorCode);
    AddValue(QStringLiteral("Message"), AMessage);
}

// All other overloads end here. Nothing is escaped: an "=" inside the value is harmless, because
// the parser splits at the first one, but the key must hold no "=" and neither part a line break.
void TOutgoingDataAssembler::AddValue(const QString& AProtocolKey, const QString& AValue)
{
    FLines << AProtocolKey + QLatin1Char('=') + AValue;
}

void TOutgoingDataAssembler::AddValue(const QString& AProtocolKey, int AValue)
{
    AddValue(AProtocolKey, QString::number(AValue));
}

void TOutgoingDataAssembler::AddValue(const QString& AProtocolKey, std::uint32_t AValue)
{
    AddValue(AProtocolKey, QString::number(AValue));
}

void TOutgoingDataAssembler::AddValue(const QString& AProtocolKey, std::int64_t AValue)
{
    AddValue(AProtocolKey, QString::number(static_cast<qlonglong>(AValue)));
}

void TOutgoingDataAssembler::AddValue(const QString& AProtocolKey, double AValue)
{
    // The C locale always writes "." as the decimal separator, and the shortest form still reads
    // back as the same double: 0.1 goes out as "0.1".
    AddValue(AProtocolKey, QLocale::c().toString(AValue, 'g', QLocale::FloatingPointShortest));
}

void TOutgoingDataAssembler::AddValue(const QString& AProtocolKey, bool AValue)
{
    AddValue(AProtocolKey, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

void TOutgoingDataAssembler::AddValue(const QString& AProtocolKey, const QStringList& AValues)
{
    // Writes one line per item under the same key, which the QStringList overload of GetValue
    // collects again. An empty list writes no line, so the receiver cannot tell it from a missing
    // key.
    for (const QString& value : AValues)
        AddValue(AProtocolKey, value);
}

QString TOutgoingDataAssembler::GetCommandText() const
{
    QString text;
    for (const QString& line : FLines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Takes any of the three line breaks; "\r\n" stands first in the pattern so that it counts as one
// break, not two. "Code=0\r\nMessage=x\r\n" splits into three parts, the empty last one is
// dropped, and two lines remain, the least that gives true. The lines are kept even when the
// result is false.
bool TIncomingDataParser::DecodeCommandText(const QString& ACommandText)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    FLines = ACommandText.split(breaks);
    // A break at the end closes the last line; it starts no new one.
    if (!FLines.isEmpty() && FLines.back().isEmpty())
        FLines.removeLast();
    return FLines.size() >= 2;
}

// Returns the first line with the key, so of repeated keys the single-value GetValue overloads see
// only the first. Lines without "=" are passed over.
int TIncomingDataParser::Find(const QString& AProtocolKey) const
{
    for (int i = 0; i < FLines.size(); ++i) {
        const qsizetype separator = FLines[i].indexOf(QLatin1Char('='));
        if (separator >= 0 && SameText(FLines[i].left(separator), AProtocolKey))
            return i;
    }
    return -1;
}

QString TIncomingDataParser::ValueAt(int ALine) const
{
    const QString& line = FLines[ALine];
    // Cuts after the first "=" only, so "a=b=c" has the value "b=c".
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

bool TIncomingDataParser::CheckKeyWord(const QString& AProtocolKey) const
{
    return Find(AProtocolKey) >= 0;
}

// A missing key leaves AValue untouched, which lets a caller preset a default. The typed overloads
// build on this one.
bool TIncomingDataParser::GetValue(const QString& AProtocolKey, QString& AValue) const
{
    const int line = Find(AProtocolKey);
    if (line < 0)
        return false;
    AValue = ValueAt(line);
    return true;
}

// False means either a missing key or a text that is no number in range. In the second case toInt
// has already set AValue to 0, so a preset default survives only a missing key. The other two
// integer overloads behave alike.
bool TIncomingDataParser::GetValue(const QString& AProtocolKey, std::int32_t& AValue) const
{
    QString text;
    bool ok = false;
    if (GetValue(AProtocolKey, text))
        AValue = text.toInt(&ok, 10);
    return ok;
}

bool TIncomingDataParser::GetValue(const QString& AProtocolKey, std::uint32_t& AValue) const
{
    QString text;
    bool ok = false;
    if (GetValue(AProtocolKey, text))
        AValue = text.toUInt(&ok, 10);
    return ok;
}

bool TIncomingDataParser::GetValue(const QString& AProtocolKey, std::int64_t& AValue) const
{
    QString text;
    bool ok = false;
    if (GetValue(AProtocolKey, text))
        AValue = text.toLongLong(&ok, 10);
    return ok;
}

bool TIncomingDataParser::GetValue(const QString& AProtocolKey, double& AValue) const
{
    QString text;
    if (!GetValue(AProtocolKey, text))
        return false;
    QLocale locale = QLocale::c();
    // Without this, "1,500" would pass as 1500 with a group separator. Rejected here, it has its
    // separators swapped below and is read as "1.500", that is 1.5. A text with both signs, such
    // as "1,234.5", fails in both attempts.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    AValue = locale.toDouble(text, &ok);
    if (ok)
        return true;
    // Written where the decimal separator is the other one of "." and ",".
    for (QChar& ch : text) {
        if (ch == QLatin1Char('.'))
            ch = QLatin1Char(',');
        else if (ch == QLatin1Char(','))
            ch = QLatin1Char('.');
    }
    AValue = locale.toDouble(text, &ok);
    return ok;
}

bool TIncomingDataParser::GetValue(const QString& AProtocolKey, float& AValue) const
{
    double value = 0;
    if (!GetValue(AProtocolKey, value))
        return false;
    AValue = static_cast<float>(value);
    return true;
}

bool TIncomingDataParser::GetValue(const QString& AProtocolKey, bool& AValue) const
{
    // Any integer but 0 is true. A word such as "true" is no integer, so the result is false and
    // AValue stays as it was.
    std::int32_t value = 0;
    if (!GetValue(AProtocolKey, value))
        return false;
    AValue = value != 0;
    return true;
}

// Unlike the number overloads, this one throws on a text it cannot read and returns false only for
// a missing key. AValue changes only on success.
bool TIncomingDataParser::GetValue(const QString& AProtocolKey, QDateTime& AValue) const
{
    QString text;
    if (!GetValue(AProtocolKey, text))
        return false;
    QDateTime value = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A date alone is taken as midnight of that day. If the date does not parse either, the result
    // is still invalid and the check below throws.
    if (!value.isValid())
        value = QDateTime(QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (!value.isValid())
        throw EProtocolError(ProtocolError::ParameterError,
                             QStringLiteral("'%1' is not a valid date and time").arg(text));
    AValue = value;
    return true;
}

void TIncomingDataParser::GetValue(const QString& AProtocolKey, QStringList& AValues) const
{
    // Appends every match in line order and does not clear AValues first.
    for (int i = 0; i < FLines.size(); ++i) {
        const qsizetype separator = FLines[i].indexOf(QLatin1Char('='));
        if (separator >= 0 && SameText(FLines[i].left(separator), AProtocolKey))
            AValues << ValueAt(i);
    }
}

// Every line ends in "\r\n" again, whichever break it arrived with.
QString TIncomingDataParser::GetCommandText() const
{
    QString text;
    for (const QString& line : FLines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// ---------------------------------------------------------------- buffers

TDynamicBufferManager::TDynamicBufferManager(int ABufferSize) : FBuffer(static_cast<size_t>(std::max(0, ABufferSize)))
{
}

// Drops the first ACount bytes and moves the rest to the front: with 10 bytes held, Clear(4)
// leaves the last 6 at offset 0. The capacity stays, so a reused buffer need not allocate again.
void TDynamicBufferManager::Clear(int ACount)
{
    if (ACount >= FCount) {
        FCount = 0;
        return;
    }
    if (ACount <= 0)
        return;
    std::memmove(FBuffer.data(), FBuffer.data() + ACount, static_cast<size_t>(FCount - ACount));
    FCount -= ACount;
}

void TDynamicBufferManager::SetBufferSize(int ASize)
{
    // Only grows, so the bytes already held are never cut off.
    if (ASize > Capacity())
        FBuffer.resize(static_cast<size_t>(ASize));
}

void TDynamicBufferManager::WriteBuffer(const void* ABuffer, int ACount)
{
    if (ACount <= 0)
        return;
    // Grows by the whole ACount and not just by what is lacking: with capacity 10 and 8 bytes
    // held, writing 5 makes it 15. ABuffer must not point into this buffer, as the resize may move
    // it.
    if (Capacity() - FCount < ACount)
        FBuffer.resize(FBuffer.size() + static_cast<size_t>(ACount));
    std::memcpy(FBuffer.data() + FCount, ABuffer, static_cast<size_t>(ACount));
    FCount += ACount;
}

void TDynamicBufferManager::WriteBuffer(const QByteArray& ABuffer, int AOffset, int ACount)
{
    // Subtracts instead of adding AOffset and ACount, whose sum could overflow an int.
    if (AOffset < 0 || ACount < 0 || AOffset > ABuffer.size() - ACount)
        throw std::out_of_range("TDynamicBufferManager::WriteBuffer: range outside the buffer");
    WriteBuffer(ABuffer.constData() + AOffset, ACount);
}

void TDynamicBufferManager::WriteInt16(std::int16_t AValue)
{
    const char bytes[2] = {static_cast<char>(AValue & 0xFF), static_cast<char>((AValue >> 8) & 0xFF)};
    WriteBuffer(bytes, 2);
}

void TDynamicBufferManager::WriteInt32(std::int32_t AValue)
{
    WriteUInt32(static_cast<std::uint32_t>(AValue));
}

void TDynamicBufferManager::WriteUInt32(std::uint32_t AValue)
{
    char bytes[4];
    WriteLE32(bytes, AValue);
    WriteBuffer(bytes, 4);
}

void TDynamicBufferManager::WriteInt64(std::int64_t AValue)
{
    char bytes[8];
    const auto v = static_cast<std::uint64_t>(AValue);
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    WriteBuffer(bytes, 8);
}

// ---------------------------------------------------------------- zlib

std::size_t ZCompressBound(std::size_t AInputSize)
{
    return compressBound(static_cast<uLong>(AInputSize));
}

// The output must have room for ZCompressBound(AInputSize), or nothing is compressed and the call
// throws. AOutputSize stays 0 unless the whole stream was written.
void ZCompressBuffer(const char* AInput, std::size_t AInputSize, char* AOutput, std::size_t AOutputCapacity,
                     TZCompressionLevel ALevel, std::size_t& AOutputSize)
{
    AOutputSize = 0;
    if (AInputSize > std::numeric_limits<uInt>::max() || AOutputCapacity < ZCompressBound(AInputSize))
        throw EZCompressionError("compression buffer too small");
    z_stream stream{};
    int result = deflateInit(&stream, static_cast<int>(ALevel));
    if (result != Z_OK)
        throw EZCompressionError(ZlibText(stream, result).toStdString());
    // Created only once deflateInit has succeeded, so deflateEnd runs exactly for an initialised
    // stream, also when an exception leaves the function.
    TDeflateGuard guard{&stream};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AInput));
    stream.avail_in = static_cast<uInt>(AInputSize);
    stream.next_out = reinterpret_cast<Bytef*>(AOutput);
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(AOutputCapacity, std::numeric_limits<uInt>::max()));
    // With room for the bound, one call finishes the stream.
    result = deflate(&stream, Z_FINISH);
    // Z_OK after Z_FINISH means that output is still pending for want of room, so it is reported
    // as Z_BUF_ERROR and not with the text for success.
    if (result != Z_STREAM_END)
        throw EZCompressionError(ZlibText(stream, result == Z_OK ? Z_BUF_ERROR : result).toStdString());
    AOutputSize = stream.total_out;
}

// Succeeds only if the stream yields exactly AExpectedSize bytes and uses up all the input. The
// caller gives a capacity above the expected size, so that a stream that is too long shows itself
// by the surplus.
void ZDecompressBuffer(const char* AInput, std::size_t AInputSize, char* AOutput, std::size_t AOutputCapacity,
                       std::size_t AExpectedSize, std::size_t& AOutputSize)
{
    AOutputSize = 0;
    if (AInputSize > std::numeric_limits<uInt>::max() || AOutputCapacity > std::numeric_limits<uInt>::max())
        throw EZDecompressionError(DecompressSizeErrorText);
    z_stream stream{};
    int result = inflateInit(&stream);
    if (result != Z_OK)
        throw EZDecompressionError(ZlibText(stream, result).toStdString());
    TInflateGuard guard{&stream};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AInput));
    stream.avail_in = static_cast<uInt>(AInputSize);
    stream.next_out = reinterpret_cast<Bytef*>(AOutput);
    stream.avail_out = static_cast<uInt>(AOutputCapacity);
    for (;;) {
        const uInt inBefore = stream.avail_in, outBefore = stream.avail_out;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            break;
        if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR)
            throw EZDecompressionError(ZlibText(stream, result == Z_NEED_DICT ? Z_NEED_DICT : result).toStdString());
        // With 100 bytes announced and room for 101, a longer stream fills all 101, and 101 > 100
        // ends it here. This must come before the next check, which would report the full buffer
        // as a stream cut short.
        if (stream.avail_out == 0 && stream.total_out > AExpectedSize)
            throw EZDecompressionError(DecompressSizeErrorText); // more than announced
        // A round that neither reads nor writes would repeat for ever, so it ends the loop too.
        if (result == Z_BUF_ERROR || (stream.avail_in == inBefore && stream.avail_out == outBefore))
            throw EZDecompressionError(zError(Z_BUF_ERROR)); // the stream stops short
    }
    AOutputSize = stream.total_out;
    // Catches a stream that ends too early and also bytes left over behind its end.
    if (stream.total_out != AExpectedSize || stream.avail_in != 0)
        throw EZDecompressionError(DecompressSizeErrorText);
}

// ---------------------------------------------------------------- packets

std::uint32_t MaxPacketSize(TPacketKind AKind)
{
    switch (AKind) {
    case TPacketKind::Reply:
        return ProtocolLimits::MaxReplyPacket;
    case TPacketKind::DataPacket:
        return ProtocolLimits::MaxDataPacket;
    // Every kind not named above falls under the request limit.
    default:
        return ProtocolLimits::MaxRequestPacket;
    }
}

// Checks each length as soon as its four bytes are there. N covers the field L itself, the text
// and the data, so L can be N - 4 at most: with N = 30 the text has 26 bytes or fewer.
void TPacketReader::CheckHeader() const
{
    if (FBytes.size() >= 4) {
        const std::uint32_t n = ReadLE32(FBytes.constData());
        if (n < ProtocolLimits::MinPacket || n > MaxPacketSize(FKind))
            RaisePacketLengthError();
        if (FBytes.size() >= 8 && ReadLE32(FBytes.constData() + 4) > n - 4)
            RaisePacketLengthError();
    }
}

// Asks for the packet in three stages: up to 4 bytes for N, up to 8 for L, then the rest. With N =
// 30 the whole packet is 34 bytes, so 26 are wanted after the first 8. Zero means that the packet
// is complete.
std::uint32_t TPacketReader::Needed() const
{
    CheckHeader();
    const auto have = static_cast<std::uint32_t>(FBytes.size());
    if (have < 4)
        return 4 - have;
    if (have < 8)
        return 8 - have;
    return 4 + ReadLE32(FBytes.constData()) - have;
}

// Never takes bytes beyond the current packet and returns how many it took. Offered 50 bytes that
// begin with a 34-byte packet, it takes 34; the caller fetches the packet with Next and then
// offers the other 16 again.
std::size_t TPacketReader::Append(const char* ABytes, std::size_t ACount)
{
    std::size_t taken = 0;
    while (taken < ACount) {
        // Checks N and L as far as they are there, before any more is kept.
        const std::uint32_t needed = Needed();
        if (needed == 0)
            break;
        // The stages of Needed stop at exactly 8 bytes, when both lengths have been checked, so
        // memory is reserved only for an accepted size.
        if (FBytes.size() == 8)
            FBytes.reserve(4 + static_cast<qsizetype>(ReadLE32(FBytes.constData())));
        const std::size_t take = std::min<std::size_t>(needed, ACount - taken);
        FBytes.append(ABytes + taken, static_cast<qsizetype>(take));
        taken += take;
    }
    // The loop checks before it takes bytes, so a length completed by the last bytes is checked
    // here and not only at the next call.
    CheckHeader();
    return taken;
}

bool TPacketReader::Next(TPacket& APacket)
{
    if (Needed() != 0)
        return false;
    const std::uint32_t l = ReadLE32(FBytes.constData() + 4);
    // Stateless makes a character cut off at the end of the text an error instead of a state kept
    // for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArrayView(FBytes.constData() + 8, l));
    const bool invalid = decoder.hasError();
    QByteArray data = FBytes.mid(8 + static_cast<qsizetype>(l));
    // Text and data are copied out by now. Resetting before the error is raised lets the reader go
    // on with the next packet, since the lengths of this one were valid.
    Reset();
    if (invalid)
        RaisePacketFormatError();
    APacket.CommandText = std::move(text);
    APacket.DataPart = std::move(data);
    return true;
}

void TPacketReader::Reset()
{
    FBytes.clear();
}

// AData is a view, not a copy: into ADataPart when uncompressed, into AWork otherwise. That buffer
// must stay alive and unchanged while AData is in use.
void DecodeDataPart(const QByteArray& ADataPart, bool ACompressed, std::uint32_t AMaxRaw, QByteArray& AWork,
                    const char*& AData, int& ACount)
{
    if (!ACompressed) {
        AData = ADataPart.constData();
        ACount = static_cast<int>(ADataPart.size());
        return;
    }
    // The first four bytes are the raw size, so a part this short has no compressed stream behind
    // it.
    if (ADataPart.size() <= 4)
        throw EProtocolError(ProtocolError::PacketFormatError, QString::fromLatin1(ZipDataTooShortErrorText));
    const std::uint32_t raw = ReadLE32(ADataPart.constData());
    const auto packed = static_cast<std::uint64_t>(ADataPart.size() - 4);
    // The announced size is held against the caller's limit and against what the packed bytes
    // could plausibly expand to, before AWork grows to it.
    if (raw > AMaxRaw || raw > ProtocolLimits::MaxInflateRatio * packed + ProtocolLimits::InflateSlack)
        RaisePacketLengthError();
    // The extra byte is the surplus room by which ZDecompressBuffer notices a stream longer than
    // announced. AWork never shrinks, so it can serve many packets.
    if (AWork.size() < static_cast<qsizetype>(raw) + 1)
        AWork.resize(static_cast<qsizetype>(raw) + 1);
    std::size_t produced = 0;
    ZDecompressBuffer(ADataPart.constData() + 4, static_cast<std::size_t>(packed), AWork.data(), raw + 1u, raw, produced);
    AData = AWork.constData();
    ACount = static_cast<int>(raw);
}

// Counterpart of DecodeDataPart: compressed data goes behind its raw size in four bytes.
// Uncompressed or empty data is passed through without that size, and AData then points to the
// caller's own bytes; otherwise it points into AWork.
void EncodeDataPart(const char* ABytes, int ACount, bool ACompressed, QByteArray& AWork, const char*& AData,
                    int& ACountOut)
{
    if (!ACompressed || ACount <= 0) {
        AData = ABytes;
        ACountOut = std::max(0, ACount);
        return;
    }
    // Four bytes for the raw size plus zlib's worst case, so the bound - 4 passed on below just
    // meets what ZCompressBuffer demands.
    const std::size_t bound = 4 + ZCompressBound(static_cast<std::size_t>(ACount));
    if (AWork.size() < static_cast<qsizetype>(bound))
        AWork.resize(static_cast<qsizetype>(bound));
    WriteLE32(AWork.data(), static_cast<std::uint32_t>(ACount));
    std::size_t written = 0;
    ZCompressBuffer(ABytes, static_cast<std::size_t>(ACount), AWork.data() + 4, bound - 4, zcDefault, written);
    AData = AWork.constData();
    ACountOut = static_cast<int>(4 + written);
}

void AssemblePacket(const QString& ACommandText, const char* AData, int ADataCount, TDynamicBufferManager& AOut)
{
    const QByteArray text = ACommandText.toUtf8();
    // The 4 is the field L; N does not count itself. A text of 20 bytes with 6 bytes of data gives
    // N = 30, L = 20 and 34 bytes in all, as TPacketReader expects.
    const std::uint64_t n = 4 + static_cast<std::uint64_t>(text.size()) + static_cast<std::uint64_t>(std::max(0, ADataCount));
    if (n > std::numeric_limits<std::uint32_t>::max())
        RaisePacketLengthError();
    // AOut is overwritten from its start, so AData must not point into it. Sizing it once for the
    // whole packet spares the writes below from enlarging it step by step.
    AOut.Clear();
    AOut.SetBufferSize(static_cast<int>(std::min<std::uint64_t>(n + 4, std::numeric_limits<int>::max())));
    AOut.WriteUInt32(static_cast<std::uint32_t>(n));
    AOut.WriteUInt32(static_cast<std::uint32_t>(text.size()));
    AOut.WriteBuffer(text.constData(), static_cast<int>(text.size()));
    if (ADataCount > 0)
        AOut.WriteBuffer(AData, ADataCount);
}
