/*
 * Turns a file's bytes into lines: read whole, pick the encoding from the first bytes, decode,
 * split. The caller's list is replaced in the last step, so a failure on the way leaves it alone.
 */
#include "contacts/store/TextFileByBOM.h"

#include "core/CodePage.h"
#include "core/ReadRegularFile.h"

#include <QStringDecoder>

namespace {

// Stateless decoding also reports a sequence cut off at the end as an error; text is set only on
// success.
bool DecodeUtf8(QByteArrayView bytes, QString& text)
{
    // The byte-order mark is taken off before this; a second one is text
    // (U+FEFF), as it stays in UTF-16.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString result = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    text = std::move(result);
    return true;
}

QString DecodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    // Code units after the mark; an odd last byte is dropped.
    const qsizetype units = bytes.size() / 2;
    QString text;
    // The mark is one of the units: 7 bytes make 3 units and 2 characters.
    text.resize(units > 0 ? units - 1 : 0);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 1; i < units; ++i) {
        // Assembled low byte first, then swapped for big-endian: bytes 00 41 give 0x4100, then
        // 0x0041.
        const char16_t unit = char16_t(in[2 * i] | (in[2 * i + 1] << 8));
        out[i - 1] = bigEndian ? SwapByteOrder16(unit) : unit;
    }
    return text;
}

} // namespace

TTextEncoding DetectTextEncoding(QByteArrayView AHead)
{
    if (AHead.size() < 2)
        return teNoMark;
    const auto b0 = uchar(AHead[0]), b1 = uchar(AHead[1]);
    if (b0 == 0xEF && b1 == 0xBB)
        return AHead.size() >= 3 && uchar(AHead[2]) == 0xBF ? teUtf8 : teNoMark;
    if (b0 == 0xFF && b1 == 0xFE)
        return teUtf16LE;
    if (b0 == 0xFE && b1 == 0xFF)
        return teUtf16BE;
    return teNoMark;
}

QStringList SplitTextLines(QStringView AText)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = AText.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = AText[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines << AText.mid(start, i - start).toString();
        // Skips the LF of a CR LF pair, which would otherwise add an empty line.
        if (c == u'\r' && i + 1 < size && AText[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines << AText.mid(start).toString();
    return lines;
}

bool LoadTextFileByBOM(const QString& AFileName, QStringList& AList, TTextEncoding& AEncoding)
{
    QByteArray bytes;
    if (ReadRegularFile(AFileName, MaxTextFileSize, bytes) != TReadFileResult::Ok)
        return false;
    // The qMin is needed because first() must not ask for more bytes than there are.
    const TTextEncoding encoding = DetectTextEncoding(QByteArrayView(bytes).first(qMin<qsizetype>(bytes.size(), 3)));
    // Set before decoding, so it holds even when decoding fails.
    AEncoding = encoding;
    QString text;
    switch (encoding) {
    case teUtf8:
        if (!DecodeUtf8(QByteArrayView(bytes).sliced(3), text))
            return false;
        break;
    case teUtf16LE:
    case teUtf16BE:
        text = DecodeUtf16(bytes, encoding == teUtf16BE);
        break;
    default:
        // UTF-8 goes first because its bytes can often be read as GB18030 too, giving wrong
        // characters.
        if (!DecodeUtf8(bytes, text) && !FromGB18030(bytes, text))
            return false;
        break;
    }
    AList = SplitTextLines(text);
    return true;
}
