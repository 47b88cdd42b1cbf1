#pragma once
// ContactImport: reading the delimited text files that contacts are
// imported from (exports of address books and spreadsheets).
//
// TContactTextSource: the file's text, decoded a piece at a time; the file
// is never held whole.
// - Only a regular file of at most MaxImportFileSize bytes is opened (a
//   FIFO, a device or a folder is refused at once); an empty file gives
//   "File size is 0". Errors name the file.
// - Encoding: the one the caller chose, or by the text reader's rule
//   (TextFileByBOM.h): a byte-order mark; else UTF-8 when every byte of the
//   file is valid UTF-8; else GB18030. A mark is not part of the text.
// - Bytes that do not decode become U+FFFD; they are counted, with the line
//   of the first. UTF-16 of odd length loses its last byte (counted).
// - Each piece carries the byte offset of every UTF-16 unit, so an error
//   can name where in the file it lies.
//
// TContactCsvReader: records after RFC 4180 with the chosen separator.
// - A field opened by a quote runs to its closing quote; "" in it is one
//   quote; separators and line breaks in it belong to the value. Outside
//   quotes CR LF, LF and CR each end the record. A quote inside an unquoted
//   field is kept, as are the characters between a closing quote and the
//   next separator.
// - Values are trimmed of surrounding blanks and control characters; NUL
//   and the other control characters but TAB, CR and LF are dropped from
//   values and counted.
// - Caps (an error naming the line and byte offset, after which the reader
//   stops): a field longer than MaxImportFieldLength characters (so an
//   unclosed quote ends there instead of swallowing the file), a record of
//   more than MaxImportFields fields.
// - A record whose fields are all blank is reported as blank.
//
// Single-threaded objects; free of widgets and of the database.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

inline constexpr qint64 MaxImportFileSize = qint64(256) * 1024 * 1024;
inline constexpr qsizetype MaxImportFieldLength = 1024 * 1024;
inline constexpr int MaxImportFields = 16384;

enum class TImportEncoding { Detect, Utf8, GB18030, Utf16LE, Utf16BE };

// The encoding's name as the wizard shows it ("UTF-8", "GB18030", ...).
QString ImportEncodingName(TImportEncoding AEncoding);

class EContactImportError : public std::runtime_error {
public:
    explicit EContactImportError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class TContactTextSource {
public:
    // Opens and checks the file and settles the encoding (a detection
    // reads the file once); throws EContactImportError.
    TContactTextSource(const QString& AFileName, TImportEncoding AEncoding = TImportEncoding::Detect);
    ~TContactTextSource();

    const QString& FileName() const { return FFileName; }
    // The encoding in use (never Detect).
    TImportEncoding Encoding() const { return FEncoding; }
    qint64 Size() const { return FSize; }

    // The next piece of text and the byte offset of each of its UTF-16
    // units; false at the end of the file. A read error throws.
    bool Next(QString& AText, std::vector<qint64>& AOffsets);
    // Starts again at the beginning (the counts too).
    void Rewind();
    // Bytes consumed so far.
    qint64 Position() const { return FPosition; }

    // Undecodable bytes so far, and the line (1-based) of the first; 0
    // while there is none.
    qint64 InvalidBytes() const { return FInvalidBytes; }
    qint64 FirstInvalidLine() const { return FFirstInvalidLine; }

private:
    void Decode(const QByteArray& bytes, qint64 base, bool last, QString& text, std::vector<qint64>& offsets);
    void Invalid(qint64 count);
    void CountLines(QStringView text);

    QString FFileName;
    TImportEncoding FEncoding;
    qint64 FSize = 0;
    qint64 FTextStart = 0; // after the mark
    std::unique_ptr<QFile> FFile;
    qint64 FPosition = 0;
    QByteArray FCarry; // an incomplete sequence at the end of the last piece
    qint64 FInvalidBytes = 0;
    qint64 FFirstInvalidLine = 0;
    qint64 FLine = 1;
    bool FLastCR = false;
};

// A record as the reader hands it out.
struct TContactCsvRecord {
    QStringList Fields;
    qint64 Line = 0;       // the line (1-based) the record starts on
    qint64 ByteOffset = 0; // where it starts in the file
    bool Blank = false;    // every field blank
};

class TContactCsvReader {
public:
    // ASeparator: ',', '\t' or ' '. The source is not owned.
    TContactCsvReader(TContactTextSource& ASource, QChar ASeparator);

    // The next record; false at the end. A cap exceeded throws
    // EContactImportError naming the file, line and byte offset.
    bool Next(TContactCsvRecord& ARecord);

    // Control characters dropped from values so far.
    qint64 DroppedControls() const { return FDroppedControls; }
    // The line the reader stands on (1-based).
    qint64 Line() const { return FLine; }

private:
    bool Fill();
    [[noreturn]] void Fail(const QString& what, qint64 offset) const;
    void EndField(TContactCsvRecord& record);

    TContactTextSource& FSource;
    QChar FSeparator;
    QString FText;
    std::vector<qint64> FOffsets;
    qsizetype FAt = 0;
    bool FEnd = false;
    qint64 FLine = 1;
    qint64 FDroppedControls = 0;
    QString FField;
    bool FFieldQuoted = false;
};

// A value cleaned as the import stores it: control characters but TAB, CR
// and LF dropped (their number added to ADropped), surrounding blanks and
// control characters trimmed.
QString CleanImportValue(QStringView AValue, qint64* ADropped = nullptr);
