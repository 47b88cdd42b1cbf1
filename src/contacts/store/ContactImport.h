#pragma once
// ContactImport: reading the delimited text files that contacts are
// imported from (exports of address books and spreadsheets).
//
// TContactTextSource: the file's text, decoded a piece at a time; the file
// is never held whole.
// - Only a regular file of at most MaxImportFileSize bytes is opened (a
//   FIFO, a device or a folder is refused at once); an empty file is
//   refused too (TImportFault::Empty).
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
//   unclosed quote ends there instead of swallowing the file; the line is
//   the one the field starts on), a record of more than MaxImportFields
//   fields (the line the record starts on).
//
// Refusals raise EContactImportError: the user reads it in the interface
// language naming the file and, for what lies inside it, the line
// (UserText, ImportErrorText); the log gets the English text with the byte
// offset (what()).
// - A record whose fields are all blank is reported as blank.
//
// Single-threaded objects; free of widgets and of the database.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

inline constexpr qint64 MaxImportFileSize = qint64(256) * 1024 * 1024;
inline constexpr qsizetype MaxImportFieldLength = 1024 * 1024;
inline constexpr int MaxImportFields = 16384;

enum class TImportEncoding { Detect, Utf8, GB18030, Utf16LE, Utf16BE };

// The encoding's name as the wizard shows it ("UTF-8", "GB18030", ...).
QString ImportEncodingName(TImportEncoding AEncoding);

// What the reader refuses.
enum class TImportFault {
    Missing,        // no file of that name
    NotAFile,       // a folder, a FIFO, a device
    TooLarge,       // larger than MaxImportFileSize
    Empty,          // no byte, or no line naming the columns
    Unreadable,     // cannot be opened or read (the system's reason)
    QuoteNotClosed, // a quoted field with no closing quote up to the end
    FieldTooLong,   // a field longer than MaxImportFieldLength characters
    TooManyFields,  // a record of more than MaxImportFields fields
};

class EContactImportError : public std::runtime_error {
public:
    // ALine and AByteOffset: where in the file (0 for the whole file);
    // ASystemError: the errno of Unreadable (0 when the system gave none);
    // ADetail: the system's text, for the log.
    EContactImportError(TImportFault AFault, const QString& AFileName, qint64 ALine = 0, qint64 AByteOffset = 0,
                        int ASystemError = 0, const QString& ADetail = {});
    TImportFault Fault() const { return FFault; }
    const QString& FileName() const { return FFileName; }
    qint64 Line() const { return FLine; }
    qint64 ByteOffset() const { return FByteOffset; }
    int SystemError() const { return FSystemError; }
    // In the interface language: the file, the line when the fault lies
    // inside the file, and what is wrong.
    QString UserText() const;

private:
    TImportFault FFault;
    QString FFileName;
    qint64 FLine;
    qint64 FByteOffset;
    int FSystemError;
};

// The text of an error box for a failure of the import: a refusal of the
// reader as UserText (its English text with the byte offset goes to the
// program's log), any other as LoggedErrorText.
QString ImportErrorText(const std::exception& AError);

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

    // The next record; false at the end. A cap exceeded or a quote left
    // open throws EContactImportError with the line and byte offset.
    bool Next(TContactCsvRecord& ARecord);
    // The header: the first record that is not blank (blank lines before
    // it are skipped); false when there is none. Throws as Next.
    bool NextHeader(TContactCsvRecord& ARecord);

    // Control characters dropped from values so far.
    qint64 DroppedControls() const { return FDroppedControls; }
    // The line the reader stands on (1-based).
    qint64 Line() const { return FLine; }

private:
    bool Fill();
    [[noreturn]] void Fail(TImportFault fault, qint64 line, qint64 offset) const;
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

// How a target's value goes into the contact.
enum class TImportConversion {
    Text,    // written when not blank
    Date,    // written when it reads as a date (ParseImportDate)
    Boolean, // 0 / other numbers, True / False in any letter case
    Sex,     // TBaseFunc::GetSex, written when it gives 1 or 2
    Star,    // TBaseFunc::GetStar, written when it gives 1 to 5
    Remark   // the contact's remark, not a column
};

struct TContactImportTarget {
    int Number;                    // 1 .. 72
    QString Caption;               // as the wizard shows it
    int Field;                     // TContactField; -1 for the remark
    TImportConversion Conversion;
    QStringList Names;             // what a header may say (captions and aliases)
};

// The 72 targets of an import, in their fixed order, and the automatic
// mapping of a header onto them.
class TContactImportFields {
public:
    static constexpr int Count = 72;
    // Captions from the active texts and, for the phone, e-mail and custom
    // fields, from gContactOptions when it exists.
    TContactImportFields();

    const std::vector<TContactImportTarget>& Targets() const { return FTargets; }

    // For each target the header column (0-based) mapped to it, -1 for
    // none. A column maps to the target whose caption, English caption or
    // alias equals it (trimmed, letter case ignored); the first column that
    // names a target wins and later ones stay unmapped.
    std::vector<int> AutoMap(const QStringList& AHeader) const;

private:
    std::vector<TContactImportTarget> FTargets;
};

// A date of an imported value: yyyy-MM-dd, yyyy/M/d, yyyy.M.d or
// yyyy年M月d日, each optionally followed by H:mm or H:mm:ss, or the active
// locale's short date; years 1900 to 2100. Invalid when none matches.
QDateTime ParseImportDate(const QString& AValue);
// A Boolean of an imported value; false in AOk when it is none.
bool ParseImportBoolean(const QString& AValue, bool* AOk);

class TDMSQLite;

enum class TImportDuplicate { Update, Skip };

struct TContactImportReport {
    qint64 Lines = 0;            // data lines read (the header not counted)
    qint64 Created = 0;
    qint64 Updated = 0;
    qint64 SkippedExisting = 0;  // the name exists and existing ones are not imported
    qint64 SkippedBlank = 0;     // every field blank
    qint64 SkippedNoName = 0;    // the Name target blank
    std::vector<qint64> NotConverted = std::vector<qint64>(TContactImportFields::Count, 0); // per target
    qint64 InvalidBytes = 0;     // read as U+FFFD
    qint64 DroppedControls = 0;
    bool Stopped = false;        // stopped on request
    QString Error;               // the error that ended the run, empty when none
    qint64 Written() const { return Created + Updated; }
};

// TContactImportRun: the records of a file into the contacts of one
// account.
// - The first record that is not blank is the header (blank lines before
//   it are skipped, as a spreadsheet may write them). Each later record is
//   a line: a blank
//   one is skipped, one whose Name target is blank too (the editor could
//   never save such a contact); a name that exists (exact comparison, the
//   first live contact of the name, as it stood before the run) is updated
//   or skipped as Duplicate says; otherwise a contact is created. Two lines
//   with one new name create two contacts.
// - A value is written only when its target is mapped, the value is not
//   blank and it converts; otherwise the contact keeps what it had (a new
//   one the new-contact values). Values that do not convert are counted.
//   The Comment target becomes the contact's remark, as a document that
//   shows the text as typed.
// - With ContactCategoryID set the contact is linked to that category of
//   the account (an existing link is kept, a removed one revived).
// - Lines are written in transactions of at most LinesPerTransaction lines,
//   without a savepoint per line. A line's writes (the contact's tables,
//   its link, its remark) are stored whole or not at all: a failing line
//   takes its transaction back, the lines before it in that transaction
//   are written again, each in a savepoint, and the run ends with its
//   error; the lines before it stay, as they do when the reader refuses
//   what follows them (a file changed since it was read whole).
// - Progress is called at most every 100 ms; StopRequested is asked
//   between lines.
// - After a run that wrote contacts, the day's birthdays are read again
//   (when the data centre has them).
class TContactImportRun {
public:
    static constexpr int LinesPerTransaction = 1000;

    TContactImportRun(TDMSQLite& ATaskDatabase, bool ACloudAccount);

    TImportDuplicate Duplicate = TImportDuplicate::Update;
    QString ContactCategoryID;
    // Per target the 0-based column, -1 unmapped (TContactImportFields).
    std::vector<int> Mapping = std::vector<int>(TContactImportFields::Count, -1);
    std::function<void(qint64 lines, qint64 position, qint64 size)> Progress;
    std::function<bool()> StopRequested;

    TContactImportReport Run(TContactTextSource& ASource, QChar ASeparator);

private:
    TDMSQLite& FDatabase;
    bool FCloudAccount;
};
