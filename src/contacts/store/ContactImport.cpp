/*
 * Turns a character-separated text file into contacts in the database. TContactTextSource reads
 * the file in pieces and decodes them to UTF-16 with a byte offset for each unit;
 * TContactCsvReader cuts that text into records; TContactImportRun puts each record's values into
 * a contact through Mapping and writes the contacts in batches. TContactImportFields supplies the
 * targets a column can go to, and its AutoMap proposes a mapping from a header line. Source and
 * reader only move forward, so a second pass over the same source needs Rewind first. A file that
 * cannot be imported raises EContactImportError, which Run turns into text for its report.
 */
#include "contacts/store/ContactImport.h"

#include "contacts/store/ContactDefine.h"
#include "contacts/store/ContactOptions.h"
#include "contacts/store/DataMgr.ContactBirthdayRemind.h"
#include "contacts/store/SQLite.Contact.h"
#include "contacts/store/SQLite.ContactCategoryLink.h"
#include "contacts/store/SQLite.ContactRemark.h"
#include "core/BaseFuncUnit.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/ImportPageCache.h"
#include "documents/Form.RichViewToHTML.h"
#include "core/CodePage.h"
#include "core/UserErrorText.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The most bytes one read takes. Up to three bytes carried over from the piece before come on top
// when Decode is called.
constexpr qint64 PieceSize = 256 * 1024;
// Stands in the text where bytes could not be decoded, so that the import goes on. The bytes
// themselves are counted by TContactTextSource::Invalid.
constexpr char16_t Replacement = 0xFFFD;

// Decides what is trimmed from the ends of a value. It is wider than IsDroppedControl: tab, CR, LF
// and Unicode spaces such as U+3000 go at the ends but stay in the middle.
bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20 || c.unicode() == 0x7F || c.isSpace();
}

// Decides what is removed anywhere in a value. Tab, CR and LF are spared because a quoted field
// may hold several lines.
bool IsDroppedControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n') || u == 0x7F;
}

// The length of the GB18030 sequence at bytes[i] (1, 2 or 4), 0 when it is
// cut by the end of the bytes, -1 when the byte starts no sequence.
int GbSequence(const char* bytes, qsizetype size, qsizetype i)
{
    // The cast matters where char is signed: a byte such as 0x81 would otherwise be negative and
    // fail the range comparisons.
    const auto b = [&](qsizetype k) { return uchar(bytes[k]); };
    const uchar lead = b(i);
    if (lead < 0x80)
        return 1;
    if (lead == 0x80 || lead == 0xFF)
        return -1;
    // Bytes are judged as far as they are present, so a wrong second byte gives -1 at once and
    // only a sequence that may still become whole gives 0.
    if (i + 1 >= size)
        return 0;
    const uchar second = b(i + 1);
    if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE))
        return 2;
    // A digit as second byte announces the four-byte form, in which the third byte has the range
    // of a lead and the fourth is a digit again: 81 30 81 30 gives 4, 81 30 41 gives -1.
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
    // These bounds hold for the second byte only; later bytes use 0x80..0xBF. Four leads narrow
    // them: E0 and F0 to refuse overlong forms, ED to refuse surrogates, F4 to refuse code points
    // above U+10FFFF.
    uchar low = 0x80, high = 0xBF;
    // The leads C0 and C1 could only begin overlong forms, so they fall through to -1, as do
    // continuation bytes and F5..FF.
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
        // Each continuation byte adds six bits. For E4 B8 AD the code goes from 0x4 to 0x138 to
        // 0x4E2D.
        code = (code << 6) | (c & 0x3F);
    }
    return length;
}

} // namespace

// Detect has no name because it is only a request: the constructor of TContactTextSource replaces
// it with one of the other encodings.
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

// Works in two passes: control characters are dropped first, then blanks are cut from both ends.
// ADropped may be null; it is added to, not reset, and counts the dropped controls but not the
// trimmed blanks. The bytes 01 20 41 09 leave "A" and add 1.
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
    // A value of blanks alone ends with first equal to last and becomes empty, which the import
    // treats as no value.
    return first == 0 && last == value.size() ? value : value.mid(first, last - first);
}

// Builds the English text that what() returns and ImportErrorText logs. The base class needs it
// before the fields exist, so the lambda may use only the parameters, not FFault and the others.
EContactImportError::EContactImportError(TImportFault AFault, const QString& AFileName, qint64 ALine,
                                         qint64 AByteOffset, int ASystemError, const QString& ADetail)
    : std::runtime_error([&] {
          const QString where = QStringLiteral("%1, line %2, byte %3: ").arg(AFileName).arg(ALine).arg(AByteOffset);
          switch (AFault) {
          case TImportFault::Missing:
              return QStringLiteral("The file %1 cannot be found").arg(AFileName);
          case TImportFault::NotAFile:
              return QStringLiteral("%1 is not a file").arg(AFileName);
          case TImportFault::TooLarge:
              // The shift turns bytes into whole megabytes: 10485760 would be shown as 10.
              return QStringLiteral("The file %1 is larger than %2 MB").arg(AFileName).arg(MaxImportFileSize >> 20);
          case TImportFault::Empty:
              return QStringLiteral("The file %1 holds nothing to import").arg(AFileName);
          case TImportFault::Unreadable:
              return QStringLiteral("The file %1 cannot be read: %2").arg(AFileName, ADetail);
          case TImportFault::QuoteNotClosed:
              return where + QStringLiteral("a quoted field is not closed");
          case TImportFault::FieldTooLong:
              return where + QStringLiteral("a field longer than %1 characters").arg(MaxImportFieldLength);
          case TImportFault::TooManyFields:
              return where + QStringLiteral("more than %1 fields in one line").arg(MaxImportFields);
          }
          return QString();
      }().toStdString()),
      FFault(AFault), FFileName(AFileName), FLine(ALine), FByteOffset(AByteOffset), FSystemError(ASystemError)
{
}

// The counterpart of the constructor's text in the interface language. It names the line but not
// the byte offset, which only the log gets. A new fault needs a case in both switches, or the user
// sees the text of what().
QString EContactImportError::UserText() const
{
    using namespace LanguageCtr_Form;
    const QString line = QString::number(FLine);
    switch (FFault) {
    case TImportFault::Missing:
        return FormatResString(sdxFormImportFileMissing, {FFileName});
    case TImportFault::NotAFile:
        return FormatResString(sdxFormImportNotAFile, {FFileName});
    case TImportFault::TooLarge:
        return FormatResString(sdxFormImportFileTooLarge, {FFileName, QString::number(MaxImportFileSize >> 20)});
    case TImportFault::Empty:
        return FormatResString(sdxFormImportFileEmpty, {FFileName});
    case TImportFault::Unreadable:
        return FormatResString(LanguageCtr_DataMgr::sdxFileReadError, {FFileName, FileReadFailureReason(FSystemError)});
    case TImportFault::QuoteNotClosed:
        return FormatResString(sdxFormImportQuoteNotClosed, {FFileName, line});
    case TImportFault::FieldTooLong:
        return FormatResString(sdxFormImportFieldTooLong, {FFileName, line, QString::number(MaxImportFieldLength)});
    case TImportFault::TooManyFields:
        return FormatResString(sdxFormImportTooManyFields, {FFileName, line, QString::number(MaxImportFields)});
    }
    return QString::fromUtf8(what());
}

// A refusal of the file is logged in English and shown in the interface language. Other exceptions
// take the general path of LoggedErrorText.
QString ImportErrorText(const std::exception& AError)
{
    if (const auto* refused = dynamic_cast<const EContactImportError*>(&AError)) {
        TDataMgrCenter::WriteLog(QStringLiteral("Contact import refused: ") + QString::fromUtf8(refused->what()));
        return refused->UserText();
    }
    return LoggedErrorText(AError);
}

// Checks the file, opens it, settles FEncoding and FTextStart, and leaves the source at the first
// character of the text. Without a mark, detection decodes the file once as UTF-8, so constructing
// with Detect can cost a whole pass over the file.
TContactTextSource::TContactTextSource(const QString& AFileName, TImportEncoding AEncoding)
    : FFileName(AFileName), FEncoding(AEncoding)
{
    struct stat info {};
    if (::stat(QFile::encodeName(AFileName).constData(), &info) != 0) {
        // Taken at once, because the calls that follow may overwrite errno.
        const int error = errno;
        // ENOTDIR means that a part of the path is no directory, so the file cannot exist there
        // either.
        if (error == ENOENT || error == ENOTDIR)
            throw EContactImportError(TImportFault::Missing, AFileName);
        throw EContactImportError(TImportFault::Unreadable, AFileName, 0, 0, error,
                                  QString::fromLocal8Bit(std::strerror(error)));
    }
    // Tested before the file is opened, since opening a named pipe for reading would wait for a
    // writer.
    if (!S_ISREG(info.st_mode))
        throw EContactImportError(TImportFault::NotAFile, AFileName);
    // Reading stops at this size, so text appended to the file later is not imported. Next lowers
    // it when the file turns out to be shorter.
    FSize = qint64(info.st_size);
    if (FSize > MaxImportFileSize)
        throw EContactImportError(TImportFault::TooLarge, AFileName);
    if (FSize == 0)
        throw EContactImportError(TImportFault::Empty, AFileName);
    // Opened here to learn the system's reason of a refusal; QFile then
    // owns the handle.
    const int handle = ::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        const int error = errno;
        throw EContactImportError(TImportFault::Unreadable, AFileName, 0, 0, error,
                                  QString::fromLocal8Bit(std::strerror(error)));
    }
    FFile = std::make_unique<QFile>();
    if (!FFile->open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        throw EContactImportError(TImportFault::Unreadable, AFileName, 0, 0, 0, FFile->errorString());
    const QByteArray head = FFile->read(3);
    const bool utf8Mark = head.startsWith("\xEF\xBB\xBF");
    const bool leMark = head.startsWith("\xFF\xFE"), beMark = head.startsWith("\xFE\xFF");
    // A byte order mark decides only when the caller left the choice open; an encoding given by
    // the caller stands against a different mark.
    if (FEncoding == TImportEncoding::Detect) {
        if (utf8Mark)
            FEncoding = TImportEncoding::Utf8;
        else if (leMark)
            FEncoding = TImportEncoding::Utf16LE;
        else if (beMark)
            FEncoding = TImportEncoding::Utf16BE;
    }
    // The mark is skipped only when it belongs to the encoding in use. Otherwise FTextStart keeps
    // its value and the mark's bytes are decoded like text.
    if ((FEncoding == TImportEncoding::Utf8 && utf8Mark))
        FTextStart = 3;
    else if ((FEncoding == TImportEncoding::Utf16LE && leMark) || (FEncoding == TImportEncoding::Utf16BE && beMark))
        FTextStart = 2;
    // No mark was found. UTF-16 is not considered here, so a UTF-16 file without a mark has to be
    // opened with its encoding named.
    if (FEncoding == TImportEncoding::Detect) {
        // Valid UTF-8 throughout, or else the Chinese code page.
        FEncoding = TImportEncoding::Utf8;
        Rewind();
        QString text;
        std::vector<qint64> offsets;
        // The text is thrown away; only the count of invalid bytes matters. The loop reads no
        // further than the piece that holds the first invalid byte.
        while (FInvalidBytes == 0 && Next(text, offsets)) {
        }
        if (FInvalidBytes > 0)
            FEncoding = TImportEncoding::GB18030;
    }
    // Takes back what detection left behind: the file position, the line number and the invalid
    // bytes counted under UTF-8.
    Rewind();
}

TContactTextSource::~TContactTextSource() = default;

// Resets the decoding state together with the position. A carry left over would be put in front of
// the first bytes, and a remembered CR would keep a leading LF from being counted as a line. The
// encoding, the size and the text start stay.
void TContactTextSource::Rewind()
{
    if (!FFile->seek(FTextStart))
        throw EContactImportError(TImportFault::Unreadable, FFileName, 0, 0, EIO, FFile->errorString());
    FPosition = FTextStart;
    FCarry.clear();
    FInvalidBytes = 0;
    FFirstInvalidLine = 0;
    FLine = 1;
    FLastCR = false;
}

// Gives the next piece of text with one offset for each UTF-16 unit, and never an empty piece
// together with true. It returns false once both the bytes and the carry are used up. The
// arguments are replaced, not appended to.
bool TContactTextSource::Next(QString& AText, std::vector<qint64>& AOffsets)
{
    AText.clear();
    AOffsets.clear();
    // A piece can decode to nothing, for instance when it holds only the beginning of a sequence;
    // the loop then reads on instead of reporting an empty text.
    while (AText.isEmpty()) {
        if (FPosition >= FSize && FCarry.isEmpty())
            return false;
        const qint64 want = std::min<qint64>(PieceSize, FSize - FPosition);
        QByteArray bytes = FCarry;
        // The file offset of bytes[0]. The carry was read before FPosition, so with FPosition at
        // 262144 and two carried bytes the base is 262142.
        const qint64 base = FPosition - FCarry.size();
        FCarry.clear();
        if (want > 0) {
            const QByteArray read = FFile->read(want);
            // A read that fails once the file is open is the disk's.
            if (read.isEmpty() && FFile->error() != QFileDevice::NoError)
                throw EContactImportError(TImportFault::Unreadable, FFileName, 0, 0, EIO, FFile->errorString());
            if (read.isEmpty()) // the file shrank: what is left is all there is
                FSize = FPosition;
            FPosition += read.size();
            bytes += read;
        }
        // Whether this is the end is worked out after the read and after a correction of FSize, so
        // Decode knows when no more bytes can complete a cut sequence.
        Decode(bytes, base, FPosition >= FSize, AText, AOffsets);
    }
    return true;
}

// Counts bytes, not characters, and remembers the line of the first one. FLine must still be the
// line of the bad bytes when this is called.
void TContactTextSource::Invalid(qint64 count)
{
    if (FInvalidBytes == 0)
        FFirstInvalidLine = FLine;
    FInvalidBytes += count;
}

// Appends the decoded text and its offsets. Whole sequences are consumed; the beginning of one at
// the end of the piece goes to FCarry, unless last says that nothing follows.
void TContactTextSource::Decode(const QByteArray& bytes, qint64 base, bool last, QString& text,
                                std::vector<qint64>& offsets)
{
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    text.reserve(size);
    offsets.reserve(size_t(size));
    // The one way into the text, so that line count, text and offsets stay in step. A code point
    // above U+FFFF takes two units and stores its offset twice, which lets the reader index text
    // and offsets alike.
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
        // Stops before an odd last byte: of five bytes the units at 0 and 2 are taken and the byte
        // at 4 is left for the code at the end.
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
            // The sequence may be completed by the next piece, so its bytes are left for the
            // carry.
            if (n == 0 && !last)
                break;
            // Only one byte is skipped, so decoding resumes at the earliest possible place. A file
            // ending in the cut sequence E4 B8 gives two replacement characters and two invalid
            // bytes.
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
            // The start of each sequence in the run. The converter returns only text, and these
            // starts give the characters their byte offsets back.
            std::vector<qsizetype> starts;
            int n = 0;
            while (i < size && (n = GbSequence(data, size, i)) > 0) {
                starts.push_back(i);
                i += n;
            }
            if (!starts.empty()) {
                QString run;
                // The offsets can be handed out only when each sequence became exactly one code
                // point. toUcs4 counts a surrogate pair as one, as a four-byte sequence does. If
                // the counts differ or the run fails, the sequences are converted one at a time.
                if (FromGB18030(QByteArrayView(data + start, i - start), run) &&
                    qsizetype(starts.size()) == run.toUcs4().size()) {
                    size_t k = 0;
                    for (qsizetype u = 0; u < run.size(); ++u, ++k) {
                        char32_t code = run.at(u).unicode();
                        // Joins the pair so that put sees one code point and k moves on once for
                        // both units.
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
                            // The sequence has a valid form but gives no character. All its bytes
                            // count as invalid while one replacement stands for them, so a
                            // four-byte sequence adds 4 to the count.
                            Invalid(end - starts[k]);
                            put(Replacement, base + starts[k]);
                        }
                    }
                }
            }
            if (i >= size)
                break;
            // The run ended because of the sequence at i, and n still holds its verdict: 0 for
            // cut, -1 for no sequence.
            if (n == 0 && !last)
                break;
            // Only one byte is given up, so the next may start a sequence of its own: FF 41
            // becomes a replacement character and "A".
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
            // At most three bytes: a UTF-8 or GB18030 sequence lacking its end, or one byte of a
            // UTF-16 unit. Next puts them in front of the following piece.
            FCarry = bytes.mid(i);
        }
    }
}

// The reader keeps a reference, so the source must outlive it. Moving or rewinding the source
// while a reader uses it would break the match between the reader's text and the file.
TContactCsvReader::TContactCsvReader(TContactTextSource& ASource, QChar ASeparator)
    : FSource(ASource), FSeparator(ASeparator)
{
}

// Makes sure that FText.at(FAt) exists, fetching the next piece when the current one is used up.
// FEnd keeps the end final. The text is cleared with it, because FAt goes back to 0 and would
// otherwise point at old text again.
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

// Does not return: callers rely on the exception to leave the record unfinished.
void TContactCsvReader::Fail(TImportFault fault, qint64 line, qint64 offset) const
{
    throw EContactImportError(fault, FSource.FileName(), line, offset);
}

// Closes the current field and empties FField for the next one. The limit is tested before
// appending, so MaxImportFields fields are accepted and one more is refused. Cleaning applies to
// quoted values too, so blanks just inside the quotes are lost.
void TContactCsvReader::EndField(TContactCsvRecord& record)
{
    if (record.Fields.size() >= MaxImportFields)
        Fail(TImportFault::TooManyFields, record.Line,
             FAt < qsizetype(FOffsets.size()) ? FOffsets[size_t(FAt)] : FSource.Position());
    record.Fields.append(CleanImportValue(FField, &FDroppedControls));
    FField.clear();
    FFieldQuoted = false;
}

// Passes over blank records in front of the header. Run uses it once and does not count those
// records as lines.
bool TContactCsvReader::NextHeader(TContactCsvRecord& ARecord)
{
    while (Next(ARecord))
        if (!ARecord.Blank)
            return true;
    return false;
}

// Reads one record with a small state machine. It returns false only when no character is left, so
// a final line break adds no record, while an empty line gives a record with one empty field. With
// a comma as separator, a,"b ""x""", gives three fields: a, then b "x", then an empty one.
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
    qint64 fieldOffset = ARecord.ByteOffset, fieldLine = FLine;
    bool quotedCR = false;
    // Looking for the LF may fetch a new piece and replace FText and FOffsets, so the caller must
    // have copied its character and offset before.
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
        // Also limits the harm of a quote that is never closed: the field stops here instead of
        // gathering the rest of a large file. The position reported is where the field began.
        if (FField.size() >= MaxImportFieldLength)
            Fail(TImportFault::FieldTooLong, fieldLine, fieldOffset);
        switch (state) {
        case Start:
        case Unquoted:
            if (c == FSeparator) {
                EndField(ARecord);
                state = Start;
                fieldOffset = offset + 1;
                fieldLine = FLine;
            } else if (c == u'\r' || c == u'\n') {
                lineBreak(c);
                EndField(ARecord);
                // Jumps over the check for an open quote and over the EndField after the loop,
                // which would add an empty field to the record.
                goto done;
            } else if (state == Start && c == u'"') {
                // A quote opens a quoted field only as its very first character. In 5" or after a
                // leading blank it is ordinary text.
                state = Quoted;
                FFieldQuoted = true;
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
            // The quote just seen was either the first half of a doubled one or the closing one;
            // this character decides.
            if (c == u'"') {
                FField.append(c);
                state = Quoted;
            } else if (c == FSeparator) {
                EndField(ARecord);
                state = Start;
                fieldOffset = offset + 1;
                fieldLine = FLine;
            } else if (c == u'\r' || c == u'\n') {
                lineBreak(c);
                EndField(ARecord);
                goto done;
            } else {
                // Text after a closing quote is tolerated and joined to the value: "ab"c becomes
                // abc. From here on the field counts as unquoted, so a further quote is plain
                // text.
                FField.append(c);
                state = Unquoted;
            }
            break;
        }
    }
    // The text ended inside quotes. The record is refused rather than stored, since the value may
    // have swallowed the lines that follow. A quote that was the last character leaves
    // QuoteInQuoted and is accepted.
    if (state == Quoted) {
        FLine = fieldLine;
        Fail(TImportFault::QuoteNotClosed, fieldLine, fieldOffset);
    }
    // Reached only when the text ends without a line break, so that a last line lacking one still
    // counts.
    EndField(ARecord);
done:
    // Judged on the cleaned values, so a line of separators and spaces is blank as well.
    ARecord.Blank = std::all_of(ARecord.Fields.cbegin(), ARecord.Fields.cend(),
                                [](const QString& f) { return f.isEmpty(); });
    return true;
}

namespace {

using namespace LanguageCtr_Form;

// A target as the table gives it: its text (an interface text, an option
// caption of a ContactDisplay column, or a fixed text), its field and the
// other names a header may give it.
struct TTargetDef {
    // Exactly one of Text, DisplayColumn and Fixed is set in a row; the constructor of
    // TContactImportFields tests them in that order.
    const TResStringRec* Text;
    const char* DisplayColumn; // the caption of this ContactDisplay column
    const char* Fixed;
    // The contact field that receives the value, or -1 for the remark, which is no field of the
    // contact and is written separately.
    int Field;
    TImportConversion Conversion;
    const char* Aliases; // separated by '|'
};

// The position of a row is its index in Mapping, in Targets() and in the report's NotConverted.
// The first row must stay the full name, because Run takes the name from target 0. When two rows
// share a header name, AutoMap gives it to the earlier one.
const TTargetDef TargetDefs[] = {
    {&sdxFormName, nullptr, nullptr, cfFullName, TImportConversion::Text, "姓名|名字|全名|Full Name|联系人"},
    {&sdxFormDisplayName, nullptr, nullptr, cfDisplayName, TImportConversion::Text, "Display|显示名|显示名称"},
    {&sdxFormSex, nullptr, nullptr, cfSex, TImportConversion::Sex, "性别|Gender"},
    {&sdxFormNativePlace, nullptr, nullptr, cfNativePlace, TImportConversion::Text, "籍贯"},
    {&sdxFormStrongSuit, nullptr, nullptr, cfStrongSuit, TImportConversion::Text, "特长"},
    {&sdxFormInterestLove, nullptr, nullptr, cfInterestLove, TImportConversion::Text, "Interest Love|爱好|兴趣爱好"},
    {&sdxFormBirthday, nullptr, nullptr, cfBirthday, TImportConversion::Date, "生日|出生日期"},
    {&sdxFormLunarCalendar, nullptr, nullptr, cfBirthdayLunar, TImportConversion::Boolean, "农历|农历生日"},
    {&sdxFormImportDay, nullptr, nullptr, cfRememberDate, TImportConversion::Date, "Commemoration Day|纪念日"},
    {&sdxFormNickName, nullptr, nullptr, cfNickName, TImportConversion::Text, "昵称|Nickname"},
    {&sdxFormConstellation, nullptr, nullptr, cfConstellation, TImportConversion::Text, "星座"},
    {&sdxFormShengXiao, nullptr, nullptr, cfShengXiao, TImportConversion::Text, "Sheng Xiao|生肖|属相"},
    {&sdxFormFolk, nullptr, nullptr, cfFolk, TImportConversion::Text, "Folk|民族"},
    {&sdxFormBloodType, nullptr, nullptr, cfBloodType, TImportConversion::Text, "血型"},
    {&sdxFormHomeAddressProvince, nullptr, nullptr, cfHomeProvince, TImportConversion::Text, "Home Address-Province"},
    {&sdxFormHomeAddressCity, nullptr, nullptr, cfHomeCity, TImportConversion::Text, "Home Address-City"},
    {&sdxFormHomeAddressCounty, nullptr, nullptr, cfHomeCounty, TImportConversion::Text, "Home Address-County"},
    {&sdxFormHomeAddressPostCode, nullptr, nullptr, cfHomeZipCode, TImportConversion::Text, "Home Address-Post Code|Home Postal Code"},
    {&sdxFormHomeAddress, nullptr, nullptr, cfHomeAddress, TImportConversion::Text, "家庭地址|住址|Home Street"},
    {&sdxFormInternetName, nullptr, nullptr, cfInternetName, TImportConversion::Text, "Network Name|网名"},
    {nullptr, nullptr, "QQ", cfIM1Value, TImportConversion::Text, "QQ号|QQ号码"},
    {nullptr, nullptr, "微信", cfIM2Value, TImportConversion::Text, "WeChat|微信号"},
    {nullptr, nullptr, "Skype", cfIM3Value, TImportConversion::Text, ""},
    {&sdxFormTechnicalPost, nullptr, nullptr, cfTechnicalPost, TImportConversion::Text, "Title|职称"},
    {&sdxFormDegree, nullptr, nullptr, cfDegree, TImportConversion::Text, "学历|学位"},
    {&sdxFormSpeciality, nullptr, nullptr, cfSpeciality, TImportConversion::Text, "专业"},
    {&sdxFormGraduateSchool, nullptr, nullptr, cfGraduateSchool, TImportConversion::Text, "毕业院校|毕业学校"},
    {&sdxFormCertificateName, nullptr, nullptr, cfCertificateName, TImportConversion::Text, "证件名称"},
    {&sdxFormCertificateNumber, nullptr, nullptr, cfCertificateNumber, TImportConversion::Text, "证件号码|身份证号"},
    {&sdxFormRememberContent, nullptr, nullptr, cfRememberContent, TImportConversion::Text, "纪念日内容"},
    {nullptr, nullptr, "备注", -1, TImportConversion::Remark, "Comment|Comments|Notes|Remark|说明"},
    {&sdxFormCompanyName, nullptr, nullptr, cfCompany, TImportConversion::Text, "单位|公司|公司名称|Company Name|Organization"},
    {&sdxFormDepartName, nullptr, nullptr, cfDepartment, TImportConversion::Text, "部门"},
    {&sdxFormHeadShip, nullptr, nullptr, cfJobTitle, TImportConversion::Text, "职位|职务|Job Title"},
    {&sdxFormCompanyKind, nullptr, nullptr, cfCompanyKind, TImportConversion::Text, "公司性质|单位性质"},
    {&sdxFormCompanyIndustry, nullptr, nullptr, cfCompanyIndustry, TImportConversion::Text, "行业|所属行业"},
    {&sdxFormCompanyOperation, nullptr, nullptr, cfCompanyBusiness, TImportConversion::Text, "Main Business|主营业务|经营范围"},
    {&sdxFormCompanyBankName, nullptr, nullptr, cfCompanyBankName, TImportConversion::Text, "开户银行|开户行"},
    {&sdxFormCompanyBankNumber, nullptr, nullptr, cfCompanyBankNumber, TImportConversion::Text, "Bank Number|银行账号"},
    {&sdxFormCompanyScotNumber, nullptr, nullptr, cfCompanyScotNumber, TImportConversion::Text, "Scot Number|税号"},
    {&sdxFormCompanyAddressProvince, nullptr, nullptr, cfCompanyProvince, TImportConversion::Text, "Company Address-Province"},
    {&sdxFormCompanyAddressCity, nullptr, nullptr, cfCompanyCity, TImportConversion::Text, "Company Address-City"},
    {&sdxFormCompanyAddressCounty, nullptr, nullptr, cfCompanyCounty, TImportConversion::Text, "Company Address-County"},
    {&sdxFormCompanyAddressPostCode, nullptr, nullptr, cfCompanyZipCode, TImportConversion::Text, "Company Address-Post Code|Business Postal Code"},
    {&sdxFormCompanyAddress, nullptr, nullptr, cfCompanyAddress, TImportConversion::Text, "公司地址|单位地址|Business Street"},
    {&sdxFormCompanyWeb, nullptr, nullptr, cfCompanyWEB, TImportConversion::Text, "Company Website|网址|公司网址|Web Page"},
    {&sdxFormAssistantName, nullptr, nullptr, cfAssistantName, TImportConversion::Text, "助理|助理姓名"},
    {&sdxFormStar, nullptr, nullptr, cfStar, TImportConversion::Star, "星级"},
    {&sdxFormLabelTag, nullptr, nullptr, cfTag, TImportConversion::Text, "标签|Tag|Tags"},
    {&sdxFormAssistantPhone, nullptr, nullptr, cfAssistantPhone, TImportConversion::Text, "助理电话"},
    {nullptr, "BusinessPhone", nullptr, cfBusinessPhone, TImportConversion::Text, "办公电话|工作电话|Business Phone"},
    {nullptr, "BusinessPhone2", nullptr, cfBusinessPhone2, TImportConversion::Text, "Business Phone 2"},
    {nullptr, "CompanyFax", nullptr, cfCompanyFax, TImportConversion::Text, "传真|Business Fax"},
    {nullptr, "CompanyPhone", nullptr, cfCompanyPhone, TImportConversion::Text, "公司电话|Company Main Phone"},
    {nullptr, "HomePhone", nullptr, cfHomePhone, TImportConversion::Text, "家庭电话|住宅电话|Home Phone"},
    {nullptr, "HomePhone2", nullptr, cfHomePhone2, TImportConversion::Text, "Home Phone 2"},
    {nullptr, "HomeFax", nullptr, cfHomeFax, TImportConversion::Text, "家庭传真|Home Fax"},
    {nullptr, "MobilePhone", nullptr, cfMobilePhone, TImportConversion::Text, "手机|手机号|手机号码|移动电话|Mobile|Mobile Phone|Cell Phone"},
    {nullptr, "OtherPhone", nullptr, cfOtherPhone, TImportConversion::Text, "其他电话|Other Phone"},
    {nullptr, "OtherFax", nullptr, cfOtherFax, TImportConversion::Text, "其他传真|Other Fax"},
    {nullptr, "MainPhone", nullptr, cfMainPhone, TImportConversion::Text, "备用电话|Primary Phone"},
    {nullptr, "PersonEmail", nullptr, cfPersonEmail, TImportConversion::Text, "电子邮件|邮箱|E-mail|Email|E-mail Address"},
    {nullptr, "CompanyEmail", nullptr, cfCompanyEmail, TImportConversion::Text, "公司邮箱|E-mail 2 Address"},
    {nullptr, "OtherEmail", nullptr, cfOtherEmail, TImportConversion::Text, "其他邮箱|E-mail 3 Address"},
    {&sdxFormHomeAddressCountry, nullptr, nullptr, cfHomeCountry, TImportConversion::Text, "Home Address-Country|Home Country/Region"},
    {&sdxFormCompanyAddressCountry, nullptr, nullptr, cfCompanyCountry, TImportConversion::Text, "Company Address-Country|Business Country/Region"},
    {nullptr, "User1", nullptr, cfUser1, TImportConversion::Text, ""},
    {nullptr, "User2", nullptr, cfUser2, TImportConversion::Text, ""},
    {nullptr, "User3", nullptr, cfUser3, TImportConversion::Text, ""},
    {nullptr, "User4", nullptr, cfUser4, TImportConversion::Text, ""},
    {nullptr, "User5", nullptr, cfUser5, TImportConversion::Text, ""},
    {nullptr, "User6", nullptr, cfUser6, TImportConversion::Text, ""},
};
// AutoMap and Run loop up to Count, so a row added or removed without changing Count must not
// compile.
static_assert(std::size(TargetDefs) == TContactImportFields::Count);

// The form in which header names are compared: outer blanks and case do not matter, so " E-Mail "
// matches "e-mail".
QString NameKey(const QString& name)
{
    return name.trimmed().toCaseFolded();
}

} // namespace

// Builds the targets in table order, numbered from 1 while their index starts at 0. The captions
// are read at this moment, so an object made earlier keeps the old ones after a change of language
// or options.
TContactImportFields::TContactImportFields()
{
    const QStringList columns = TContactDisplay::Columns();
    const QStringList defaults = TSQLiteContactDisplay::DefaultCaptions();
    const QStringList english = TSQLiteContactDisplay::EnglishCaptions();
    int number = 0;
    for (const TTargetDef& def : TargetDefs) {
        TContactImportTarget target{++number, QString(), def.Field, def.Conversion, {}};
        if (def.Text) {
            target.Caption = LoadResString(*def.Text);
            // Both the caption in the current language and the default text are accepted, so a
            // header in either of them is recognised.
            target.Names << target.Caption << ResStringDefault(*def.Text);
        } else if (def.DisplayColumn) {
            const QString column = QLatin1String(def.DisplayColumn);
            // Null when the options are not loaded or hold no caption for the column. Then, or
            // when the caption is blank, the default caption is used.
            const QString* option = gContactOptions ? gContactOptions->DisplayCaption(column) : nullptr;
            const QString fallback = defaults.value(columns.indexOf(column));
            target.Caption = option && !option->trimmed().isEmpty() ? *option : fallback;
            // Renaming a column in the options does not make files with the default or English
            // heading unreadable. A column missing from the list yields empty names, which AutoMap
            // passes over.
            target.Names << target.Caption << fallback << english.value(columns.indexOf(column));
        } else {
            target.Caption = QString::fromUtf8(def.Fixed);
            target.Names << target.Caption;
        }
        const QString aliases = QString::fromUtf8(def.Aliases);
        if (!aliases.isEmpty())
            target.Names << aliases.split(u'|');
        FTargets.push_back(std::move(target));
    }
}

// Returns the column for each target, or -1 where no heading fits. One column serves at most one
// target, and a target keeps the first column that fits: if Mobile and 手机 head columns 1 and 2 and
// both lead to the same target, it keeps 1.
std::vector<int> TContactImportFields::AutoMap(const QStringList& AHeader) const
{
    QHash<QString, int> byName;
    // The first target to claim a name keeps it, so the order of the table settles names used
    // twice.
    for (int t = 0; t < Count; ++t)
        for (const QString& name : FTargets[size_t(t)].Names)
            if (!name.trimmed().isEmpty() && !byName.contains(NameKey(name)))
                byName.insert(NameKey(name), t);
    std::vector<int> mapping(Count, -1);
    for (qsizetype column = 0; column < AHeader.size(); ++column) {
        const auto it = byName.constFind(NameKey(AHeader.at(column)));
        if (it != byName.cend() && mapping[size_t(*it)] < 0)
            mapping[size_t(*it)] = int(column);
    }
    return mapping;
}

// Tries the fixed forms first and the short date format of the current locale after them. An
// invalid result means that the value could not be read. 1990年5月3日 8:05 gives 3 May 1990,
// 08:05:00.
QDateTime ParseImportDate(const QString& AValue)
{
    // Each separator has its own pair of groups for month and day (2 and 3, 4 and 5, 6 and 7, 8
    // and 9), so mixed separators such as 1990-5/3 do not match. Groups 10 to 12 hold the optional
    // time.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})(?:-(\d{1,2})-(\d{1,2})|/(\d{1,2})/(\d{1,2})|\.(\d{1,2})\.(\d{1,2})|年(\d{1,2})月(\d{1,2})日)(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    const QString value = AValue.trimmed();
    QDate date;
    QTime time(0, 0);
    const QRegularExpressionMatch m = pattern.match(value);
    if (m.hasMatch()) {
        int month = 0, day = 0;
        // Only the pair of the separator found has captured anything, so month and day are set
        // once.
        for (int group = 2; group <= 8; group += 2)
            if (m.capturedLength(group) > 0) {
                month = m.captured(group).toInt();
                day = m.captured(group + 1).toInt();
            }
        date = QDate(m.captured(1).toInt(), month, day);
        // Seconds left out are an empty capture, which toInt turns into 0.
        if (m.capturedLength(10) > 0)
            time = QTime(m.captured(10).toInt(), m.captured(11).toInt(), m.captured(12).toInt());
    } else {
        date = QLocale().toDate(value, QLocale::ShortFormat);
    }
    // QDate and QTime accept impossible numbers such as month 13 and only become invalid, so the
    // check comes here for both ways of reading. The years 1900 and 2100 are still allowed.
    if (!date.isValid() || !time.isValid() || date.year() < 1900 || date.year() > 2100)
        return QDateTime();
    // Marked as UTC without a shift, so the day and time stand as they were written in the file.
    return QDateTime(date, time, Qt::UTC);
}

// Accepts whole numbers, where anything but 0 is true, and the words true and false in any case.
// For other text it returns false with *AOk false, so the caller must look at AOk, which must not
// be null.
bool ParseImportBoolean(const QString& AValue, bool* AOk)
{
    const QString value = AValue.trimmed();
    bool number = false;
    const qlonglong n = value.toLongLong(&number);
    *AOk = true;
    if (number)
        return n != 0;
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0)
        *AOk = false;
    return false;
}

namespace {

// One line ready to be written: the contact, its remark as a document, and
// whether the line creates the contact.
struct TImportLine {
    // Held as a complete copy, because the line may have to be written a second time when the
    // reader is already past it.
    TContactEditData Data;
    QString RemarkHtml;
    bool Created = false;
};

} // namespace

TContactImportRun::TContactImportRun(TDMSQLite& ATaskDatabase, bool ACloudAccount)
    : FDatabase(ATaskDatabase), FCloudAccount(ACloudAccount)
{
}

// Reads the source from where it stands and returns the report of what was stored. Mapping must
// have an entry for each target, since it is indexed without a check. Errors while reading or
// writing lines do not leave this method as standard exceptions: they end the run and go into
// report.Error, with the lines before them kept where possible.
TContactImportReport TContactImportRun::Run(TContactTextSource& ASource, QChar ASeparator)
{
    TContactImportReport report;
    const TContactImportFields fields;
    TSQLiteContact contacts(&FDatabase);
    TImportPageCache pageCache(FDatabase);
    // Who exists before the run: the first live contact of each name.
    QHash<QString, QString> names;
    // Filled once and not extended later, so two lines with the same new name create two contacts.
    // Names are compared exactly, with case.
    contacts.Stream(TSQLiteContact::SelectLive(), [&](const TSQLiteContactCursor& row) {
        if (row.IsNull(cfFullName))
            return;
        const QString name = row.Text(cfFullName);
        if (!name.trimmed().isEmpty() && !names.contains(name))
            names.insert(name, row.Text(cfContactID));
    });
    // A target without a column and a line too short for its column both give an empty value.
    const auto value = [this](const QStringList& record, int target) {
        const int column = Mapping[size_t(target)];
        return column >= 0 && column < record.size() ? record.at(column) : QString();
    };
    TContactCsvReader reader(ASource, ASeparator);
    TContactCsvRecord record;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    std::unique_ptr<TDMSQLiteTransaction> batch;
    // Only the SQL text is wanted here; the real ID is bound for each existing contact.
    const TContactSelect byKeySelect = TSQLiteContact::SelectByContactID(QString());
    std::unique_ptr<Platform::TSqlStatement> byKey;
    // Reports at most once in 100 ms unless forced, so that a caller updating its display does not
    // slow down the run.
    const auto progress = [&](bool force) {
        if (Progress && (force || sinceProgress.elapsed() >= 100)) {
            Progress(report.Lines, ASource.Position(), ASource.Size());
            sinceProgress.restart();
        }
    };
    // Set only after a commit; it decides at the end whether the birthdays must be loaded again.
    bool wrote = false;
    // The lines of the open batch, written without savepoints: a failing
    // line takes the whole batch back, and the lines before it are written
    // again one savepoint each, so that every line is stored whole or not
    // at all, as when each line had its savepoint from the start.
    std::vector<TImportLine> pending;
    // Up to three writes that belong together, so it must run inside a transaction. The contact
    // comes first because the category link and the remark refer to its ID.
    const auto writeLine = [&](const TImportLine& line) {
        contacts.WriteContactEdit(line.Data);
        if (!ContactCategoryID.isEmpty())
            TSQLiteContactCategoryLink(&FDatabase).Write(line.Data.ContactID(), ContactCategoryID);
        if (!line.RemarkHtml.isEmpty())
            TSQLiteContactRemark(&FDatabase).WriteContactRemark(line.Data.ContactID(), line.RemarkHtml);
    };
    const auto counted = [&](const TImportLine& line) {
        line.Created ? ++report.Created : ++report.Updated;
        wrote = true;
    };
    // Needs an open batch. The lines are counted after Commit has returned, so the report does not
    // claim lines that were not stored.
    const auto commit = [&] {
        batch->Commit();
        batch.reset();
        for (const TImportLine& line : pending)
            counted(line);
        pending.clear();
    };
    // Needs the failed batch to be gone already. With five lines pending it writes the five again
    // and commits them. If the third fails this time, done is 2, so two lines are kept and counted
    // and the new error goes on to the caller.
    const auto replay = [&] {
        std::vector<TImportLine> lines;
        lines.swap(pending);
        TDMSQLiteTransaction again(FDatabase);
        size_t done = 0;
        try {
            for (const TImportLine& line : lines) {
                TDMSQLiteTransaction one(FDatabase);
                writeLine(line);
                one.Commit();
                ++done;
            }
        } catch (...) {
            // The line that fails now ends the run in place of the first;
            // the lines before it stay.
            lines.resize(done);
            // The savepoint of the failing line was undone when the exception left the loop. The
            // outer transaction is declared before the try, so it is still open and can be
            // committed with the good lines.
            again.Commit();
            for (const TImportLine& line : lines)
                counted(line);
            throw;
        }
        again.Commit();
        for (const TImportLine& line : lines)
            counted(line);
    };
    try {
        // The header is read only to get past it; which column goes where was settled in Mapping
        // before the run. A file without any filled record ends here with an almost empty report.
        if (!reader.NextHeader(record)) {
            report.InvalidBytes = ASource.InvalidBytes();
            return report;
        }
        while (true) {
            // Asked between two lines, so no line is left half written. The lines already in the
            // batch are still committed after the loop.
            if (StopRequested && StopRequested()) {
                report.Stopped = true;
                break;
            }
            if (!reader.Next(record))
                break;
            ++report.Lines;
            progress(false);
            if (record.Blank) {
                ++report.SkippedBlank;
                continue;
            }
            // Target 0 is the full name, the first row of the table. A contact without a name is
            // not imported.
            const QString name = value(record.Fields, 0);
            if (name.isEmpty()) {
                ++report.SkippedNoName;
                continue;
            }
            // Empty for a name not known before the run, which from here on means that a new
            // contact is made.
            const QString existing = names.value(name);
            if (!existing.isEmpty() && Duplicate == TImportDuplicate::Skip) {
                ++report.SkippedExisting;
                continue;
            }
            TContactEditData data;
            const QDateTime now = SecondsToDateTime(TSQLiteBase::GetNowSeconds());
            // The stored contact is loaded first so that the values the line does not give stay as
            // they are.
            if (!existing.isEmpty()) {
                // The existing contact as the store reads it, through one
                // statement prepared for the whole run.
                if (!byKey)
                    byKey = std::make_unique<Platform::TSqlStatement>(FDatabase.Prepare(byKeySelect.SQL()));
                byKey->Bind(QStringLiteral(":ContactID"), existing);
                if (byKey->Step())
                    data = TSQLiteContactCursor(*byKey).EditData(FCloudAccount);
                // SQLite takes no new bindings on a statement that is still in the middle of its
                // result, so it must be reset before the next contact.
                byKey->Reset();
                // Set after the load, which replaces the whole of data, as is CloudAccount below.
                data.EditFormState = efsEdit;
            } else {
                // The defaults come before the values of the line, which may replace them: a
                // contact without a star column gets 3 stars, one with a valid 5 gets 5.
                data.EditFormState = efsNew;
                data.SetText(cfContactID, TDataMgrBase::GetGUIDKey());
                data.SetInteger(cfStar, 3);
                data.SetFlag(cfBirthdayLunar, false);
                data.SetFlag(cfBirthdayRemind, false);
                data.SetInteger(cfDeleteFlag, 0);
                data.SetDate(cfCreateDT, now);
            }
            data.CloudAccount = FCloudAccount;
            QString remark;
            for (int t = 0; t < TContactImportFields::Count; ++t) {
                const QString v = value(record.Fields, t);
                // An empty value means that the file says nothing about the field, so an import
                // cannot clear what a contact already holds.
                if (v.isEmpty())
                    continue;
                const TContactImportTarget& target = fields.Targets()[size_t(t)];
                const auto field = static_cast<TContactField>(target.Field);
                bool ok = true;
                switch (target.Conversion) {
                case TImportConversion::Text:
                    data.SetText(field, v);
                    break;
                case TImportConversion::Remark:
                    remark = v;
                    break;
                case TImportConversion::Date: {
                    const QDateTime date = ParseImportDate(v);
                    // A value that cannot be converted leaves the field as it was and is counted
                    // under its target; the line is stored all the same. The other conversions
                    // follow the same rule.
                    ok = date.isValid();
                    if (ok)
                        data.SetDate(field, date);
                    break;
                }
                case TImportConversion::Boolean: {
                    const bool flag = ParseImportBoolean(v, &ok);
                    if (ok)
                        data.SetFlag(field, flag);
                    break;
                }
                case TImportConversion::Sex: {
                    const int sex = TBaseFunc::GetSex(v);
                    ok = sex == 1 || sex == 2;
                    if (ok)
                        data.SetInteger(field, sex);
                    break;
                }
                case TImportConversion::Star: {
                    const int star = TBaseFunc::GetStar(v);
                    ok = star >= 1 && star <= 5;
                    if (ok)
                        data.SetInteger(field, star);
                    break;
                }
                }
                if (!ok)
                    ++report.NotConverted[size_t(t)];
            }
            // Set after the line's values for new and existing contacts alike. The same moment
            // serves for both dates, so a new contact starts with equal creation and update times.
            data.SetDate(cfUpdateDT, now);
            data.SetFlag(cfClientModify, true);
            // data is moved from here on; further changes have to go to line.Data.
            TImportLine line{std::move(data), QString(), existing.isEmpty()};
            // The remark is converted once and kept with the line, so writing the line again does
            // not repeat the conversion.
            if (!remark.isEmpty())
                TFmRichViewToHTML::ShowForm(TFmRichViewToHTML::PlainTextToHTML(remark), line.RemarkHtml);
            // Opened by the first line that has something to write, so a file of skipped lines
            // opens no transaction.
            if (!batch)
                batch = std::make_unique<TDMSQLiteTransaction>(FDatabase);
            try {
                writeLine(line);
            } catch (...) {
                // Nothing of the batch stays; its earlier lines are written
                // again, each in a savepoint, and the run ends with the
                // error of this line.
                batch.reset();
                // The failing line is not in pending yet, so it is not tried again. The batch must
                // be rolled back first, or the earlier lines would be written twice.
                replay();
                throw;
            }
            // Only after the write succeeded: pending holds exactly the lines that stand in the
            // open batch.
            pending.push_back(std::move(line));
            if (int(pending.size()) >= LinesPerTransaction)
                commit();
        }
        // Stores the last lines when they do not fill a batch, also after a requested stop.
        if (batch)
            commit();
    } catch (const std::exception& e) {
        report.Error = ImportErrorText(e);
        // A failure outside a line's writes (the reader refusing what
        // follows, the file changed since it was read whole) leaves the
        // lines before it stored, as a failing line does.
        try {
            // After a failed line the batch is already gone and its earlier lines are stored, so
            // nothing is done here.
            if (batch)
                commit();
        } catch (const std::exception&) {
            // The rest cannot be stored either. Its lines are dropped uncounted, and the report
            // keeps the first error.
            batch.reset();
            pending.clear();
        }
    }
    report.InvalidBytes = ASource.InvalidBytes();
    report.DroppedControls = reader.DroppedControls();
    // Forced, so the caller sees the final numbers even when the last report was less than 100 ms
    // ago.
    progress(true);
    // Imported lines may bring or change birthdays, so the loaded list is refreshed, but only when
    // something was stored. Without a data center or a birthday manager the step is left out.
    if (wrote)
        if (TDataMgrCenter* center = DataMgrCenter())
            if (auto* birthdays = center->DataMgr<TDataMgrContactBirthdayRemind>(dmContactBirthdayRemind))
                birthdays->Reload();
    return report;
}
