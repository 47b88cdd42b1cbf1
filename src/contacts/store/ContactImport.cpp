#include "contacts/store/ContactImport.h"

#include "core/CodePage.h"

#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace {

constexpr qint64 PieceSize = 256 * 1024;
constexpr char16_t Replacement = 0xFFFD;

bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20 || c.unicode() == 0x7F || c.isSpace();
}

bool IsDroppedControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n') || u == 0x7F;
}

// The length of the GB18030 sequence at bytes[i] (1, 2 or 4), 0 when it is
// cut by the end of the bytes, -1 when the byte starts no sequence.
int GbSequence(const char* bytes, qsizetype size, qsizetype i)
{
    const auto b = [&](qsizetype k) { return uchar(bytes[k]); };
    const uchar lead = b(i);
    if (lead < 0x80)
        return 1;
    if (lead == 0x80 || lead == 0xFF)
        return -1;
    if (i + 1 >= size)
        return 0;
    const uchar second = b(i + 1);
    if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE))
        return 2;
    if (second < 0x30 || second > 0x39)
        return -1;
    if (i + 2 >= size)
        return 0;
    if (b(i + 2) < 0x81 || b(i + 2) > 0xFE)
        return -1;
    if (i + 3 >= size)
        return 0;
    return b(i + 3) >= 0x30 && b(i + 3) <= 0x39 ? 4 : -1;
}

// The length of the UTF-8 sequence at bytes[i] and its code point; 0 when
// cut by the end of the bytes, -1 when invalid.
int Utf8Sequence(const char* bytes, qsizetype size, qsizetype i, char32_t& code)
{
    const auto b = [&](qsizetype k) { return uchar(bytes[k]); };
    const uchar lead = b(i);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    int length = 0;
    uchar low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        if (i + k >= size)
            return 0;
        const uchar c = b(i + k);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
            return -1;
        code = (code << 6) | (c & 0x3F);
    }
    return length;
}

} // namespace

QString ImportEncodingName(TImportEncoding AEncoding)
{
    switch (AEncoding) {
    case TImportEncoding::Detect:
        return QString();
    case TImportEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TImportEncoding::GB18030:
        return QStringLiteral("GB18030");
    case TImportEncoding::Utf16LE:
        return QStringLiteral("UTF-16LE");
    case TImportEncoding::Utf16BE:
        return QStringLiteral("UTF-16BE");
    }
    return QString();
}

QString CleanImportValue(QStringView AValue, qint64* ADropped)
{
    QString value;
    value.reserve(AValue.size());
    for (QChar c : AValue) {
        if (IsDroppedControl(c)) {
            if (ADropped)
                ++*ADropped;
            continue;
        }
        value.append(c);
    }
    qsizetype first = 0, last = value.size();
    while (first < last && IsBlankOrControl(value.at(first)))
        ++first;
    while (last > first && IsBlankOrControl(value.at(last - 1)))
        --last;
    return first == 0 && last == value.size() ? value : value.mid(first, last - first);
}

TContactTextSource::TContactTextSource(const QString& AFileName, TImportEncoding AEncoding)
    : FFileName(AFileName), FEncoding(AEncoding)
{
    struct stat info {};
    if (::stat(QFile::encodeName(AFileName).constData(), &info) != 0)
        throw EContactImportError(QStringLiteral("The file %1 cannot be found").arg(AFileName));
    if (!S_ISREG(info.st_mode))
        throw EContactImportError(QStringLiteral("%1 is not a file").arg(AFileName));
    FSize = qint64(info.st_size);
    if (FSize > MaxImportFileSize)
        throw EContactImportError(QStringLiteral("The file %1 is larger than %2 MB")
                                      .arg(AFileName)
                                      .arg(MaxImportFileSize / (1024 * 1024)));
    if (FSize == 0)
        throw EContactImportError(QStringLiteral("File size is 0"));
    FFile = std::make_unique<QFile>(AFileName);
    if (!FFile->open(QIODevice::ReadOnly))
        throw EContactImportError(QStringLiteral("The file %1 cannot be read: %2").arg(AFileName, FFile->errorString()));
    const QByteArray head = FFile->read(3);
    const bool utf8Mark = head.startsWith("\xEF\xBB\xBF");
    const bool leMark = head.startsWith("\xFF\xFE"), beMark = head.startsWith("\xFE\xFF");
    if (FEncoding == TImportEncoding::Detect) {
        if (utf8Mark)
            FEncoding = TImportEncoding::Utf8;
        else if (leMark)
            FEncoding = TImportEncoding::Utf16LE;
        else if (beMark)
            FEncoding = TImportEncoding::Utf16BE;
    }
    if ((FEncoding == TImportEncoding::Utf8 && utf8Mark))
        FTextStart = 3;
    else if ((FEncoding == TImportEncoding::Utf16LE && leMark) || (FEncoding == TImportEncoding::Utf16BE && beMark))
        FTextStart = 2;
    if (FEncoding == TImportEncoding::Detect) {
        // Valid UTF-8 throughout, or else the Chinese code page.
        FEncoding = TImportEncoding::Utf8;
        Rewind();
        QString text;
        std::vector<qint64> offsets;
        while (FInvalidBytes == 0 && Next(text, offsets)) {
        }
        if (FInvalidBytes > 0)
            FEncoding = TImportEncoding::GB18030;
    }
    Rewind();
}

TContactTextSource::~TContactTextSource() = default;

void TContactTextSource::Rewind()
{
    if (!FFile->seek(FTextStart))
        throw EContactImportError(QStringLiteral("The file %1 cannot be read: %2").arg(FFileName, FFile->errorString()));
    FPosition = FTextStart;
    FCarry.clear();
    FInvalidBytes = 0;
    FFirstInvalidLine = 0;
    FLine = 1;
    FLastCR = false;
}

bool TContactTextSource::Next(QString& AText, std::vector<qint64>& AOffsets)
{
    AText.clear();
    AOffsets.clear();
    while (AText.isEmpty()) {
        if (FPosition >= FSize && FCarry.isEmpty())
            return false;
        const qint64 want = std::min<qint64>(PieceSize, FSize - FPosition);
        QByteArray bytes = FCarry;
        const qint64 base = FPosition - FCarry.size();
        FCarry.clear();
        if (want > 0) {
            const QByteArray read = FFile->read(want);
            if (read.isEmpty() && FFile->error() != QFileDevice::NoError)
                throw EContactImportError(QStringLiteral("The file %1 cannot be read: %2").arg(FFileName, FFile->errorString()));
            if (read.isEmpty()) // the file shrank: what is left is all there is
                FSize = FPosition;
            FPosition += read.size();
            bytes += read;
        }
        Decode(bytes, base, FPosition >= FSize, AText, AOffsets);
    }
    return true;
}

void TContactTextSource::Invalid(qint64 count)
{
    if (FInvalidBytes == 0)
        FFirstInvalidLine = FLine;
    FInvalidBytes += count;
}

void TContactTextSource::Decode(const QByteArray& bytes, qint64 base, bool last, QString& text,
                                std::vector<qint64>& offsets)
{
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    text.reserve(size);
    offsets.reserve(size_t(size));
    const auto put = [&](char32_t code, qint64 offset) {
        if (code == U'\n') {
            if (!FLastCR)
                ++FLine;
            FLastCR = false;
        } else {
            if (code == U'\r')
                ++FLine;
            FLastCR = code == U'\r';
        }
        if (code > 0xFFFF) {
            text.append(QChar::highSurrogate(code));
            text.append(QChar::lowSurrogate(code));
            offsets.push_back(offset);
            offsets.push_back(offset);
        } else {
            text.append(QChar(char16_t(code)));
            offsets.push_back(offset);
        }
    };
    qsizetype i = 0;
    switch (FEncoding) {
    case TImportEncoding::Utf16LE:
    case TImportEncoding::Utf16BE: {
        const bool big = FEncoding == TImportEncoding::Utf16BE;
        for (; i + 1 < size; i += 2) {
            const char16_t u = big ? char16_t((uchar(data[i]) << 8) | uchar(data[i + 1]))
                                   : char16_t((uchar(data[i + 1]) << 8) | uchar(data[i]));
            // Surrogates pass unit by unit: a pair stays a pair.
            put(u, base + i);
        }
        break;
    }
    case TImportEncoding::Utf8:
    case TImportEncoding::Detect:
        while (i < size) {
            char32_t code = 0;
            const int n = Utf8Sequence(data, size, i, code);
            if (n == 0 && !last)
                break;
            if (n <= 0) {
                Invalid(1);
                put(Replacement, base + i);
                ++i;
                continue;
            }
            put(code, base + i);
            i += n;
        }
        break;
    case TImportEncoding::GB18030:
        while (i < size) {
            // A run of whole sequences, decoded at once.
            const qsizetype start = i;
            std::vector<qsizetype> starts;
            int n = 0;
            while (i < size && (n = GbSequence(data, size, i)) > 0) {
                starts.push_back(i);
                i += n;
            }
            if (!starts.empty()) {
                QString run;
                if (FromGB18030(QByteArrayView(data + start, i - start), run) &&
                    qsizetype(starts.size()) == run.toUcs4().size()) {
                    size_t k = 0;
                    for (qsizetype u = 0; u < run.size(); ++u, ++k) {
                        char32_t code = run.at(u).unicode();
                        if (run.at(u).isHighSurrogate() && u + 1 < run.size()) {
                            code = QChar::surrogateToUcs4(run.at(u), run.at(u + 1));
                            ++u;
                        }
                        put(code, base + starts[k]);
                    }
                } else {
                    for (size_t k = 0; k < starts.size(); ++k) {
                        const qsizetype end = k + 1 < starts.size() ? starts[k + 1] : i;
                        QString one;
                        if (FromGB18030(QByteArrayView(data + starts[k], end - starts[k]), one) && !one.isEmpty()) {
                            const char32_t code = one.size() > 1 ? QChar::surrogateToUcs4(one.at(0), one.at(1))
                                                                 : char32_t(one.at(0).unicode());
                            put(code, base + starts[k]);
                        } else {
                            Invalid(end - starts[k]);
                            put(Replacement, base + starts[k]);
                        }
                    }
                }
            }
            if (i >= size)
                break;
            if (n == 0 && !last)
                break;
            Invalid(1);
            put(Replacement, base + i);
            ++i;
        }
        break;
    }
    if (i < size) {
        if (last) {
            Invalid(size - i); // the odd byte of UTF-16
        } else {
            FCarry = bytes.mid(i);
        }
    }
}

TContactCsvReader::TContactCsvReader(TContactTextSource& ASource, QChar ASeparator)
    : FSource(ASource), FSeparator(ASeparator)
{
}

bool TContactCsvReader::Fill()
{
    while (FAt >= FText.size()) {
        if (FEnd || !FSource.Next(FText, FOffsets)) {
            FEnd = true;
            FText.clear();
            FOffsets.clear();
            FAt = 0;
            return false;
        }
        FAt = 0;
    }
    return true;
}

void TContactCsvReader::Fail(const QString& what, qint64 offset) const
{
    throw EContactImportError(
        QStringLiteral("%1, line %2, byte %3: %4").arg(FSource.FileName()).arg(FLine).arg(offset).arg(what));
}

void TContactCsvReader::EndField(TContactCsvRecord& record)
{
    if (record.Fields.size() >= MaxImportFields)
        Fail(QStringLiteral("more than %1 fields in one line").arg(MaxImportFields),
             FAt < qsizetype(FOffsets.size()) ? FOffsets[size_t(FAt)] : FSource.Position());
    record.Fields.append(CleanImportValue(FField, &FDroppedControls));
    FField.clear();
    FFieldQuoted = false;
}

bool TContactCsvReader::Next(TContactCsvRecord& ARecord)
{
    ARecord = TContactCsvRecord();
    FField.clear();
    FFieldQuoted = false;
    if (!Fill())
        return false;
    ARecord.Line = FLine;
    ARecord.ByteOffset = FOffsets[size_t(FAt)];
    enum { Start, Unquoted, Quoted, QuoteInQuoted } state = Start;
    qint64 fieldOffset = ARecord.ByteOffset, quoteLine = FLine;
    bool quotedCR = false;
    const auto lineBreak = [this](QChar c) {
        // CR LF is one break.
        ++FLine;
        if (c == u'\r' && Fill() && FText.at(FAt) == u'\n')
            ++FAt;
    };
    while (Fill()) {
        const QChar c = FText.at(FAt);
        const qint64 offset = FOffsets[size_t(FAt)];
        ++FAt;
        if (FField.size() >= MaxImportFieldLength)
            Fail(QStringLiteral("a field longer than %1 characters").arg(MaxImportFieldLength), fieldOffset);
        switch (state) {
        case Start:
        case Unquoted:
            if (c == FSeparator) {
                EndField(ARecord);
                state = Start;
                fieldOffset = offset + 1;
            } else if (c == u'\r' || c == u'\n') {
                lineBreak(c);
                EndField(ARecord);
                goto done;
            } else if (state == Start && c == u'"') {
                state = Quoted;
                FFieldQuoted = true;
                quoteLine = FLine;
                fieldOffset = offset;
            } else {
                FField.append(c);
                state = Unquoted;
            }
            break;
        case Quoted:
            if (c == u'"') {
                quotedCR = false;
                state = QuoteInQuoted;
            } else {
                // A line break in the value: CR LF counts once.
                if (c == u'\r' || (c == u'\n' && !quotedCR))
                    ++FLine;
                quotedCR = c == u'\r';
                FField.append(c);
            }
            break;
        case QuoteInQuoted:
            if (c == u'"') {
                FField.append(c);
                state = Quoted;
            } else if (c == FSeparator) {
                EndField(ARecord);
                state = Start;
                fieldOffset = offset + 1;
            } else if (c == u'\r' || c == u'\n') {
                lineBreak(c);
                EndField(ARecord);
                goto done;
            } else {
                FField.append(c);
                state = Unquoted;
            }
            break;
        }
    }
    if (state == Quoted) {
        FLine = quoteLine;
        Fail(QStringLiteral("a quoted field is not closed"), fieldOffset);
    }
    EndField(ARecord);
done:
    ARecord.Blank = std::all_of(ARecord.Fields.cbegin(), ARecord.Fields.cend(),
                                [](const QString& f) { return f.isEmpty(); });
    return true;
}
