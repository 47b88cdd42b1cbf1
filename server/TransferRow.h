#pragma once
// One row of a synchronised table as the server keeps it: column names with
// their values, each value with its SQLite storage class (NULL, integer,
// real, text, blob), so that a row comes back down exactly as it went up.
//
// Encode/Decode give the stored form (also the form rows travel in from
// the upload reader): a count, then per column its name and its value.
// Decode refuses anything that does not parse or breaks the bounds given.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The pages of a transfer database (the shipped template's): 1 KiB, of
// which SQLCipher keeps 48 bytes (its IV and HMAC) for itself.
inline constexpr qint64 TransferPageBytes = 1024;
inline constexpr qint64 TransferPageUsable = 1024 - 48;

struct TTransferCell {
    enum TType : std::uint8_t { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4 };
    TType Type = Null;
    qint64 Int = 0;
    double Double = 0;
    QByteArray Bytes; // text as UTF-8, or the blob

    bool operator==(const TTransferCell& AOther) const;
};

struct TTransferRow {
    QStringList Columns;
    std::vector<TTransferCell> Cells;

    int IndexOf(const QString& AColumn) const; // exact, -1 when absent
    const TTransferCell* Cell(const QString& AColumn) const;
    // The key as text; empty when the column is missing or NULL.
    QString KeyText(const QString& AKeyColumn) const { return KeyText(Cell(AKeyColumn)); }
    static QString KeyText(const TTransferCell* ACell);
    // DeleteFlag 2: a row removed for good, kept so that others learn of it.
    bool IsRemoval() const;
    // This row with AUpdate's columns laid over it; columns AUpdate lacks
    // keep their values.
    TTransferRow Overlaid(const TTransferRow& AUpdate) const;
    // Equal in every column but UpdateDT and ClientModify.
    bool SameContent(const TTransferRow& AOther) const;

    // About the bytes the row takes in a transfer database (a change
    // file) of the shipped template's pages, whose key takes AKeyBytes: its
    // values in SQLite's record (not the column names the stored form
    // repeats in every row) and its share of the pages that hold them, and
    // its key's index entries. What a change file's rows will take, told
    // before it is built.
    qint64 TransferBytes(qint64 AKeyBytes) const;

    QByteArray Encode() const;
    void EncodeTo(QByteArray& AOut) const;
    // False for bytes that are not a row within the bounds (ARow is then
    // left as it was). Decoding rows of one shape into the same ARow keeps
    // its column list rather than making one per row.
    static bool Decode(const char* AData, qint64 ASize, TTransferRow& ARow, int AMaxColumns = 4096,
                       qint64 AMaxValue = qint64(64) << 20);
};

// Bytes of the stored form, checked as the reader goes.
class TByteReader {
public:
    TByteReader(const char* AData, qint64 ASize) : FData(AData), FSize(ASize) {}
    bool U8(std::uint8_t& AValue);
    bool U32(std::uint32_t& AValue);
    bool I64(qint64& AValue);
    bool Bytes(qint64 ACount, QByteArray& AValue);
    // The next ACount bytes where they are.
    bool View(qint64 ACount, const char*& AValue);
    qint64 Left() const { return FSize - FPos; }
    qint64 Pos() const { return FPos; }
private:
    const char* FData;
    qint64 FSize;
    qint64 FPos = 0;
};
void AppendU8(QByteArray& AOut, std::uint8_t AValue);
void AppendU32(QByteArray& AOut, std::uint32_t AValue);
void AppendI64(QByteArray& AOut, qint64 AValue);
void AppendName(QByteArray& AOut, const QString& AName);
