/*
 * Presents the reader's frames as a database that can be walked once, forwards. The constructor
 * takes in the header and the list of tables; rows are read one at a time when a cursor's Next
 * asks, into a buffer that the cursors share. Tables must therefore be opened in list order, and
 * opening one skips what is left of the one before. Finish reads the tables that remain and makes
 * sure that nothing follows the end frame. Lengths, counts, kinds and order are checked while
 * reading, and the first mismatch throws.
 */
#include "legacy/LegacyStreamDb.h"

#include "legacy/LegacyStream.h"

#include <QStringDecoder>

#include <algorithm>

#include <cstring>

using namespace LegacyStream;

namespace {

// Starts with the highest byte, which comes last in the stream: 2C 01 00 00 gives 0, 0, 1 and then
// 1 * 256 + 44 = 300. The caller makes sure that four bytes are there.
quint32 Get32(const QByteArray& ABytes, int APos)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uchar>(ABytes.at(APos + i));
    return v;
}


[[noreturn]] void Bad(const QString& AMessage)
{
    throw TLegacyStreamError(AMessage);
}

// The largest payload a frame of each tag may carry.
qint64 MaxPayload(char ATag)
{
    switch (ATag) {
    case TagHeader: return 64;
    // Four bytes are the most UTF-8 needs for a character, so a table frame ends at 4 + 256 = 260
    // bytes. This only bounds the memory; Name checks the length in characters.
    case TagTable: return 4 + 4 * MaxNameChars;
    case TagColumn: return 1 + 4 * MaxNameChars;
    case TagBegin:
    case TagEnd: return 4;
    // One byte for the kind and the largest binary value. The lower limit for text is checked in
    // ReadRow, once the kind is known.
    case TagValue: return 1 + static_cast<qint64>(MaxBinaryBytes);
    case TagSchemaEnd:
    case TagRow:
    case TagFinish: return 0;
    // Tells an unknown tag from a known one that carries no payload.
    default: return -1;
    }
}

} // namespace

// A view of the stream's current row. It holds no bytes of its own, only the values already asked
// for, and the row's serial number shows whether the stream still stands at the row it read.
class TLegacyStreamDb::TCursor : public ILegacyCursor {
public:
    TCursor(TLegacyStreamDb& ADb, int AIndex) : FDb(ADb), FIndex(AIndex) {}
    bool Next() override
    {
        if (FDone)
            return false;
        // FOpen changes when another table is opened or this one is skipped; reading on would then
        // take rows of a different table.
        if (FDb.FOpen != FIndex)
            Bad(QStringLiteral("The rows of a table were read past"));
        if (!FDb.ReadRow()) {
            FDone = true;
            return false;
        }
        FSerial = FDb.FRowSerial;
        FValues.resize(FDb.FRaw.size());
        // Clears the marks, so that Value does not hand out what it made for the row before.
        FMade.assign(FDb.FRaw.size(), 0);
        return true;
    }
    const TLegacyValue& Value(int AColumn) const override
    {
        const size_t i = Column(AColumn);
        // Made at the first request, so a caller content with KindOf and Utf8 does not pay for a
        // QString.
        if (!FMade[i]) {
            FValues[i] = FDb.MakeValue(i);
            FMade[i] = 1;
        }
        return FValues[i];
    }
    TLegacyKind KindOf(int AColumn) const override { return FDb.RowKind(Column(AColumn)); }
    std::optional<QByteArrayView> Utf8(int AColumn) const override
    {
        const size_t i = Column(AColumn);
        const TLegacyKind kind = FDb.RowKind(i);
        // Null ends here too, even in a text column, and the caller falls back to Value.
        if (kind != TLegacyKind::Text && kind != TLegacyKind::Guid)
            return std::nullopt;
        // Points into the row buffer, so it holds only until the stream reads its next row.
        return FDb.RowBytes(i);
    }

private:
    size_t Column(int AColumn) const
    {
        // A serial of 0 means that Next has not yet given a row.
        if (FDone || FSerial == 0 || AColumn < 0 || AColumn >= static_cast<int>(FValues.size()))
            throw TLegacyError(QStringLiteral("No value %1 in the current row").arg(AColumn));
        // The row lives in the stream, which moves on with another cursor.
        if (FSerial != FDb.FRowSerial)
            throw TLegacyError(QStringLiteral("The rows of a table were read past"));
        return static_cast<size_t>(AColumn);
    }
    TLegacyStreamDb& FDb;
    int FIndex;
    bool FDone = false;
    quint64 FSerial = 0;
    // The values asked for, made once per row.
    mutable std::vector<TLegacyValue> FValues;
    mutable std::vector<char> FMade;
};

TLegacyStreamDb::TLegacyStreamDb(ILegacyByteSource& ASource) : FSource(ASource)
{
    // The payload must equal the 16 characters exactly; the constant's closing zero is not sent.
    TFrame f = ReadFrame();
    if (f.Tag != TagHeader || f.Payload != QByteArray(Magic))
        Bad(QStringLiteral("The stream does not begin with its header"));
    for (;;) {
        f = ReadFrame();
        if (f.Tag == TagSchemaEnd)
            break;
        if (f.Tag == TagColumn) {
            if (FTables.empty())
                Bad(QStringLiteral("A column comes before any table"));
            // A column frame does not name its table: it belongs to the one listed last.
            TTable& t = FTables.back();
            if (t.Columns.size() >= static_cast<size_t>(MaxColumns))
                Bad(QStringLiteral("Table \"%1\" has more than %2 columns").arg(t.Name).arg(MaxColumns));
            if (f.Payload.isEmpty())
                Bad(QStringLiteral("A column frame is empty"));
            const int kind = static_cast<uchar>(f.Payload.at(0));
            // This needs Integer to be the lowest and Guid the highest number of the kinds a
            // column may have. ReadRow relies on the check when it compares a value's kind with
            // its column's.
            if (kind < static_cast<int>(TLegacyKind::Integer) || kind > static_cast<int>(TLegacyKind::Guid))
                Bad(QStringLiteral("A column of table \"%1\" has the unknown kind %2").arg(t.Name).arg(kind));
            const QString name = Name(f.Payload.mid(1), "column name");
            if (LegacyColumnIndex(t.Columns, name) >= 0)
                Bad(QStringLiteral("Table \"%1\" has the column \"%2\" twice").arg(t.Name, name));
            t.Columns.push_back({name, static_cast<TLegacyKind>(kind)});
            continue;
        }
        if (f.Tag != TagTable)
            Bad(QStringLiteral("Unexpected frame '%1' in the tables' list").arg(QLatin1Char(f.Tag)));
        // A table is known to be complete only when the next one begins. The last has no
        // successor, which is why the test stands again after the loop.
        if (!FTables.empty() && FTables.back().Columns.empty())
            Bad(QStringLiteral("Table \"%1\" has no column").arg(FTables.back().Name));
        if (FTables.size() >= static_cast<size_t>(MaxTables))
            Bad(QStringLiteral("More than %1 tables").arg(MaxTables));
        if (f.Payload.size() < 4)
            Bad(QStringLiteral("A table frame is cut short"));
        TTable t;
        t.DeclaredRows = Get32(f.Payload, 0);
        t.Name = Name(f.Payload.mid(4), "table name");
        // Compared without regard to case, as lookups are: of "Tasks" and "TASKS" only the first
        // could ever be found.
        if (IndexOf(t.Name) >= 0)
            Bad(QStringLiteral("Table \"%1\" is listed twice").arg(t.Name));
        FTables.push_back(t);
    }
    if (!FTables.empty() && FTables.back().Columns.empty())
        Bad(QStringLiteral("Table \"%1\" has no column").arg(FTables.back().Name));
}

TLegacyStreamDb::~TLegacyStreamDb() = default;

void TLegacyStreamDb::ReadExact(char* AData, qint64 ASize)
{
    // Small reads come from the buffer, which is refilled in large steps;
    // what the buffer cannot hold goes straight to the caller.
    while (ASize > 0) {
        // A source may give fewer bytes than asked for, so both kinds of read go round the loop
        // until ASize is down to 0.
        if (FBufferPos < FBuffer.size()) {
            const qint64 n = std::min<qint64>(ASize, FBuffer.size() - FBufferPos);
            std::memcpy(AData, FBuffer.constData() + FBufferPos, static_cast<size_t>(n));
            FBufferPos += n;
            AData += n;
            ASize -= n;
            continue;
        }
        // Reached only when the buffer is used up, so a direct read cannot overtake bytes that
        // came earlier.
        if (ASize >= BufferSize) {
            const qint64 n = FSource.Read(AData, ASize);
            if (n <= 0)
                Bad(QStringLiteral("The stream ends early"));
            AData += n;
            ASize -= n;
            continue;
        }
        FBuffer.resize(BufferSize);
        const qint64 n = FSource.Read(FBuffer.data(), BufferSize);
        if (n <= 0) {
            // The buffer was stretched to full size for the read and holds no stream bytes now;
            // cleared, it cannot be taken for data.
            FBuffer.clear();
            FBufferPos = 0;
            Bad(QStringLiteral("The stream ends early"));
        }
        // Cut to what came, since FBuffer.size() marks the end of the valid bytes.
        FBuffer.resize(n);
        FBufferPos = 0;
    }
}

void TLegacyStreamDb::ReadFrame(TFrame& AFrame)
{
    char head[5];
    ReadExact(head, 5);
    AFrame.Tag = head[0];
    quint32 length = 0;
    for (int i = 4; i >= 1; --i)
        length = (length << 8) | static_cast<uchar>(head[i]);
    // The limit is checked before memory is taken for the payload.
    const qint64 max = MaxPayload(AFrame.Tag);
    if (max < 0)
        Bad(QStringLiteral("Unknown frame '%1'").arg(QLatin1Char(AFrame.Tag)));
    if (length > max)
        Bad(QStringLiteral("A frame '%1' of %2 bytes is larger than allowed").arg(QLatin1Char(AFrame.Tag)).arg(length));
    // Grow in steps, so that a length the stream does not back costs no
    // more memory than the bytes that actually came.
    constexpr qint64 Step = 1 << 20;
    // A payload of 2.5 MiB is read as 1, 1 and 0.5 MiB, and the array grows to 1, 2 and 2.5 MiB.
    // For a length of 0 the loop does not run, and the resize has emptied a reused frame.
    qint64 done = 0;
    AFrame.Payload.resize(std::min<qint64>(length, Step));
    while (done < length) {
        const qint64 part = std::min<qint64>(Step, length - done);
        if (AFrame.Payload.size() < done + part)
            AFrame.Payload.resize(done + part);
        ReadExact(AFrame.Payload.data() + done, part);
        done += part;
    }
}

TLegacyStreamDb::TFrame TLegacyStreamDb::ReadFrame()
{
    TFrame f;
    ReadFrame(f);
    return f;
}

QString TLegacyStreamDb::Utf8(QByteArrayView ABytes, const char* AWhat)
{
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would wait for
    // its remaining bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(ABytes);
    if (decoder.hasError())
        Bad(QStringLiteral("A %1 is not valid UTF-8").arg(QLatin1String(AWhat)));
    return text;
}

QString TLegacyStreamDb::Name(const QByteArray& ABytes, const char* AWhat)
{
    const QString name = Utf8(ABytes, AWhat);
    // The size counts UTF-16 units, so a character beyond the basic plane counts as two. NUL is
    // refused because names become part of SQL text, which would end there.
    if (name.isEmpty() || name.size() > MaxNameChars || name.contains(QChar(0)))
        Bad(QStringLiteral("A %1 is empty, longer than %2 characters or holds NUL").arg(QLatin1String(AWhat)).arg(MaxNameChars));
    return name;
}

int TLegacyStreamDb::IndexOf(const QString& ATable) const
{
    for (size_t i = 0; i < FTables.size(); ++i)
        if (LegacyNameEquals(FTables[i].Name, ATable))
            return static_cast<int>(i);
    return -1;
}

QStringList TLegacyStreamDb::TableNames()
{
    QStringList names;
    for (const TTable& t : FTables)
        names << t.Name;
    return names;
}

TLegacyColumns TLegacyStreamDb::Columns(const QString& ATable)
{
    const int i = IndexOf(ATable);
    if (i < 0)
        throw TLegacyError(QStringLiteral("Table \"%1\" does not exist").arg(ATable));
    return FTables[static_cast<size_t>(i)].Columns;
}

quint32 TLegacyStreamDb::DeclaredRows(const QString& ATable) const
{
    const int i = IndexOf(ATable);
    if (i < 0)
        throw TLegacyError(QStringLiteral("Table \"%1\" does not exist").arg(ATable));
    return FTables[static_cast<size_t>(i)].DeclaredRows;
}

int TLegacyStreamDb::NextTable()
{
    // OpenTable has put back a begin frame it read too early; its index was checked then.
    if (FPendingBegin) {
        FPendingBegin = false;
        return FPendingIndex;
    }
    if (FFinished)
        return -1;
    const TFrame f = ReadFrame();
    if (f.Tag == TagFinish) {
        FFinished = true;
        return -1;
    }
    if (f.Tag != TagBegin || f.Payload.size() != 4)
        Bad(QStringLiteral("Unexpected frame '%1' between tables").arg(QLatin1Char(f.Tag)));
    const quint32 index = Get32(f.Payload, 0);
    // Indexes must rise but may leave gaps, as only the tables asked for are sent: after 2, a 5 is
    // fine, a 2 or 1 is not. The first test also keeps the cast to int in range.
    if (index >= FTables.size() || static_cast<int>(index) <= FLastIndex)
        Bad(QStringLiteral("The rows of table %1 come out of order").arg(index));
    FLastIndex = static_cast<int>(index);
    return static_cast<int>(index);
}

void TLegacyStreamDb::ReserveRow(qint64 ASize)
{
    if (ASize <= FRowCapacity)
        return;
    // Doubles the room, but adds no more than 64 MiB beyond the need. With 1 MiB held and a little
    // more needed it becomes 2 MiB; with 200 MiB held and 201 needed it becomes 265, not 400.
    const qint64 capacity = std::max(ASize, std::min(2 * FRowCapacity, ASize + (qint64(64) << 20)));
    std::unique_ptr<char[]> data(new char[static_cast<size_t>(capacity)]);
    // The values of this row read so far must survive the move. They are noted as offsets, not
    // pointers, so they stay valid.
    if (FRowCapacity > 0)
        std::memcpy(data.get(), FRowData.get(), static_cast<size_t>(FRowCapacity));
    FRowData = std::move(data);
    FRowCapacity = capacity;
}

// Needs an open table: FOpen must be an index and FRowsRead must have been set to 0 for it.
bool TLegacyStreamDb::ReadRow()
{
    TTable& table = FTables[static_cast<size_t>(FOpen)];
    TFrame& f = FFrame;
    ReadFrame(f);
    if (f.Tag == TagEnd) {
        // The rows received are held against two numbers: the count sent at the end shows lost
        // frames, the declared count a table the reader could not read in full.
        if (f.Payload.size() != 4 || Get32(f.Payload, 0) != FRowsRead)
            Bad(QStringLiteral("Table \"%1\" ends with a wrong row count").arg(table.Name));
        if (FRowsRead != table.DeclaredRows)
            Bad(QStringLiteral("Table \"%1\" gave %2 rows of the %3 its definition counts").arg(table.Name).arg(FRowsRead).arg(table.DeclaredRows));
        // Marks the table as finished, so that OpenTable and Finish do not try to skip it again.
        FOpen = -1;
        return false;
    }
    if (f.Tag != TagRow)
        Bad(QStringLiteral("Unexpected frame '%1' in table \"%2\"").arg(QLatin1Char(f.Tag)).arg(table.Name));
    // Stops at the first row too many, without waiting for the end frame.
    if (FRowsRead >= table.DeclaredRows)
        Bad(QStringLiteral("Table \"%1\" gives more rows than its definition counts").arg(table.Name));
    // A new row: the cursor's values of the last one are gone from here on.
    ++FRowSerial;
    FRaw.resize(table.Columns.size());
    // The payloads lie one behind the other, kind bytes included. An Integer takes 9 bytes: Offset
    // 1, Size 8, used 9. A text "ab" after it takes 3: Offset 10, Size 2, used 12.
    qint64 used = 0;
    for (size_t i = 0; i < table.Columns.size(); ++i) {
        // The frame, read straight into the row's room.
        char head[5];
        ReadExact(head, 5);
        const char tag = head[0];
        quint32 length = 0;
        for (int k = 4; k >= 1; --k)
            length = (length << 8) | static_cast<uchar>(head[k]);
        const qint64 max = MaxPayload(tag);
        if (max < 0)
            Bad(QStringLiteral("Unknown frame '%1'").arg(QLatin1Char(tag)));
        if (length > max)
            Bad(QStringLiteral("A frame '%1' of %2 bytes is larger than allowed").arg(QLatin1Char(tag)).arg(length));
        // Room grows with the bytes that came, not with what a length claims.
        constexpr qint64 Step = 1 << 20;
        qint64 done = 0;
        while (done < length) {
            const qint64 part = std::min<qint64>(Step, length - done);
            // May move the buffer, so its address is taken again after each call and a pointer
            // from an earlier column must not be kept.
            ReserveRow(used + done + part);
            ReadExact(FRowData.get() + used + done, part);
            done += part;
        }
        // Must come before the kind byte is read, as an empty payload has none. A row with too few
        // values ends here as well, because the next frame is then no value.
        if (tag != TagValue || length == 0)
            Bad(QStringLiteral("A row of table \"%1\" is cut short").arg(table.Name));
        const char* payload = FRowData.get() + used;
        const auto kind = static_cast<TLegacyKind>(static_cast<uchar>(payload[0]));
        TRawValue& raw = FRaw[i];
        raw.Offset = used + 1;
        raw.Size = length - 1;
        used += length;
        const QByteArrayView data(payload + 1, raw.Size);
        // The column's kind was checked in the constructor, so a byte that is no known kind fails
        // here and the switch below need not expect one.
        if (kind != TLegacyKind::Null && kind != table.Columns[i].Kind)
            Bad(QStringLiteral("Column \"%1\" of table \"%2\" holds a value of another kind").arg(table.Columns[i].Name, table.Name));
        // MakeValue reads 8 bytes or 1 without looking at the size, and depends on this check.
        auto size = [&](qsizetype AExpected) {
            if (data.size() != AExpected)
                Bad(QStringLiteral("A value of column \"%1\" of table \"%2\" has a wrong size").arg(table.Columns[i].Name, table.Name));
        };
        switch (kind) {
        case TLegacyKind::Null: size(0); break;
        case TLegacyKind::Integer:
        case TLegacyKind::Currency:
        case TLegacyKind::Double:
        case TLegacyKind::DateTime: size(8); break;
        case TLegacyKind::Boolean:
            size(1);
            if (static_cast<uchar>(data[0]) > 1)
                Bad(QStringLiteral("A Yes/No value of table \"%1\" is neither").arg(table.Name));
            break;
        case TLegacyKind::Text:
        case TLegacyKind::Guid:
            if (data.size() > static_cast<qsizetype>(MaxTextBytes))
                Bad(QStringLiteral("A text of table \"%1\" is longer than %2 bytes").arg(table.Name).arg(MaxTextBytes));
            // Checked for the whole row up front, because Utf8 hands these bytes out undecoded and
            // they are stored as they are.
            if (!data.isValidUtf8())
                Bad(QStringLiteral("A %1 is not valid UTF-8").arg(QLatin1String(kind == TLegacyKind::Text ? "text" : "GUID")));
            // As a decoder reads it: a leading byte-order mark is no
            // character of the text.
            if (data.size() >= 3 && data.startsWith("\xEF\xBB\xBF")) {
                // Only the view is narrowed; the bytes stay in the buffer. EF BB BF 61 goes from
                // size 4 to 1 and reads as "a".
                raw.Offset += 3;
                raw.Size -= 3;
            }
            break;
        case TLegacyKind::Binary: break;
        }
        raw.Kind = kind;
    }
    ++FRowsRead;
    return true;
}

TLegacyValue TLegacyStreamDb::MakeValue(size_t AColumn) const
{
    // Relies on the checks of ReadRow for size and encoding and makes none of its own.
    const QByteArrayView data = RowBytes(AColumn);
    auto get64 = [&] {
        quint64 bits = 0;
        for (int k = 7; k >= 0; --k)
            bits = (bits << 8) | static_cast<uchar>(data[k]);
        return bits;
    };
    auto real = [&] {
        const quint64 bits = get64();
        double d;
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&d, &bits, sizeof d);
        return d;
    };
    const TLegacyKind kind = RowKind(AColumn);
    switch (kind) {
    case TLegacyKind::Null: return TLegacyValue::MakeNull();
    case TLegacyKind::Integer: return TLegacyValue::MakeInteger(static_cast<qint64>(get64()));
    case TLegacyKind::Currency: return TLegacyValue::MakeCurrency(static_cast<qint64>(get64()));
    case TLegacyKind::Boolean: return TLegacyValue::MakeBoolean(data[0] == 1);
    case TLegacyKind::Double: return TLegacyValue::MakeDouble(real());
    case TLegacyKind::DateTime: return TLegacyValue::MakeDateTime(real());
    case TLegacyKind::Text:
    case TLegacyKind::Guid: {
        TLegacyValue v;
        v.Kind = kind;
        // The mark the row's check took off was the only one dropped.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        v.Str = decoder.decode(data);
        return v;
    }
    case TLegacyKind::Binary: return TLegacyValue::MakeBinary(data.toByteArray());
    }
    return {};
}

void TLegacyStreamDb::SkipTable()
{
    // The rows are read and checked in full, so damage in a table nobody asked for is still found.
    // Each one raises the row serial, which makes older cursors refuse their values.
    while (ReadRow()) {
    }
}

std::unique_ptr<ILegacyCursor> TLegacyStreamDb::OpenTable(const QString& ATable)
{
    const int wanted = IndexOf(ATable);
    if (wanted < 0)
        throw TLegacyError(QStringLiteral("Table \"%1\" does not exist").arg(ATable));
    // Also applies when the open table is the one wanted: its rows cannot be read a second time,
    // and the search below then fails.
    if (FOpen >= 0)
        SkipTable();
    for (;;) {
        const int index = NextTable();
        if (index < 0 || index > wanted) {
            if (index > wanted) {
                // The begin frame is already taken from the stream, so it is put back for the next
                // call. If 3 is wanted and 5 comes, this call throws, but opening 5 afterwards
                // still works.
                FPendingBegin = true;
                FPendingIndex = index;
            }
            throw TLegacyError(QStringLiteral("The rows of table \"%1\" are not in the stream here").arg(ATable));
        }
        // ReadRow works on these two, so they are set before a table is read or skipped.
        FOpen = index;
        FRowsRead = 0;
        if (index == wanted)
            return std::make_unique<TCursor>(*this, index);
        SkipTable();
    }
}

void TLegacyStreamDb::Finish()
{
    // The caller may have left the last table halfway; its remaining rows come before the next
    // begin frame.
    if (FOpen >= 0)
        SkipTable();
    for (;;) {
        const int index = NextTable();
        if (index < 0)
            break;
        FOpen = index;
        FRowsRead = 0;
        SkipTable();
    }
    char extra;
    // Bytes may be left in the buffer or still to come from the source, so both are asked. For a
    // process, the read that finds the end also checks how the reader exited.
    if (FBufferPos < FBuffer.size() || FSource.Read(&extra, 1) != 0)
        Bad(QStringLiteral("Bytes follow the end of the stream"));
}
