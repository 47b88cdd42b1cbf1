#pragma once
// An ILegacyDb over the stream the reader process writes for one old data
// file (legacy/LegacyStream.h), read as it arrives.
//
// - Everything is checked before it is believed: the framing and the order
//   of frames, frame sizes before any allocation, UTF-8 of every name and
//   text, names (no NUL, 1 to 64 characters), 1 to 255 columns, value
//   kinds against their column, value sizes (text 64 MiB, binary
//   256 MiB), the rows against the count the table's definition gives,
//   and the end of the stream. Any fault raises TLegacyStreamError.
// - The stream moves forward only: tables are opened in the order the
//   reader sends them (a table passed over is skipped unread); opening a
//   table left behind, or one the reader was not asked for, raises.
#include "legacy/LegacyDb.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <vector>

// Bytes from the reader; Read returns 0 at the end and raises
// TLegacyError when the source fails (a crash, a time-out).
class ILegacyByteSource {
public:
    virtual ~ILegacyByteSource() = default;
    virtual qint64 Read(char* AData, qint64 AMax) = 0;
};

class TLegacyStreamError : public TLegacyError {
public:
    using TLegacyError::TLegacyError;
};

class TLegacyStreamDb : public ILegacyDb {
public:
    // Reads the header and the tables' list at once.
    explicit TLegacyStreamDb(ILegacyByteSource& ASource);
    ~TLegacyStreamDb() override;

    QStringList TableNames() override;
    TLegacyColumns Columns(const QString& ATable) override;
    std::unique_ptr<ILegacyCursor> OpenTable(const QString& ATable) override;
    // The row count the table's definition gives.
    quint32 DeclaredRows(const QString& ATable) const;

    // Reads to the end of the stream (the remaining tables are checked and
    // dropped) and checks that it ends where it should.
    void Finish();

private:
    class TCursor;
    struct TTable {
        QString Name;
        quint32 DeclaredRows = 0;
        TLegacyColumns Columns;
    };
    struct TFrame {
        char Tag = 0;
        QByteArray Payload;
    };
    TFrame ReadFrame();
    void ReadFrame(TFrame& AFrame);
    void ReadExact(char* AData, qint64 ASize);
    static QString Utf8(QByteArrayView ABytes, const char* AWhat);
    static QString Name(const QByteArray& ABytes, const char* AWhat);
    int IndexOf(const QString& ATable) const;
    // Reads the next table's 'B' or the end; returns the table's index or -1.
    int NextTable();
    // Reads and checks one row of the open table; false at its 'E'. The
    // row's payloads stay in FRowData; values are made when asked for.
    bool ReadRow();
    void SkipTable();
    // Room for ASize bytes of the row's payloads (kept from row to row).
    void ReserveRow(qint64 ASize);
    // The current row's value of column AColumn.
    TLegacyKind RowKind(size_t AColumn) const { return FRaw[AColumn].Kind; }
    QByteArrayView RowBytes(size_t AColumn) const
    {
        return QByteArrayView(FRowData.get() + FRaw[AColumn].Offset, FRaw[AColumn].Size);
    }
    TLegacyValue MakeValue(size_t AColumn) const;

    static constexpr qint64 BufferSize = 64 * 1024;
    ILegacyByteSource& FSource;
    QByteArray FBuffer;
    qint64 FBufferPos = 0;
    // The frame rows are read into, its payload's room kept between frames.
    TFrame FFrame;
    // The values of the current row: kind and bytes (UTF-8 without its
    // byte-order mark for Text and Guid; the value's bytes for the others).
    struct TRawValue {
        TLegacyKind Kind = TLegacyKind::Null;
        qint64 Offset = 0;
        qint64 Size = 0;
    };
    std::vector<TRawValue> FRaw;
    std::unique_ptr<char[]> FRowData;
    qint64 FRowCapacity = 0;
    // Counts the rows read, so that a cursor knows its row is gone.
    quint64 FRowSerial = 0;
    std::vector<TTable> FTables;
    int FOpen = -1;          // table whose rows are being read
    quint32 FRowsRead = 0;
    int FLastIndex = -1;     // the last table begun
    bool FPendingBegin = false;
    int FPendingIndex = -1;
    bool FFinished = false;
};
