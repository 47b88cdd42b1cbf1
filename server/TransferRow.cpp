/*
 * Compares and merges rows, turns them into bytes and back, and estimates the room they take in a
 * transfer database. A row is two parallel lists, where Columns[i] names Cells[i], so both must
 * have the same length. Encoding goes through the Append functions and decoding through
 * TByteReader, which take the same layout field by field, so a change to one side needs its match
 * on the other. Decode builds its result aside and changes the caller's row only after the last
 * check.
 */
#include "server/TransferRow.h"

#include <algorithm>
#include <cstring>

namespace {

const QString UpdateDTColumn = QStringLiteral("UpdateDT");
const QString ClientModifyColumn = QStringLiteral("ClientModify");
constexpr qint64 MaxColumnName = 256;

// Bytes of a value in SQLite's variable-length integer form.
qint64 VarintBytes(std::uint64_t AValue)
{
    // Seven bits go in each byte: 127 takes one byte, 128 two, 16384 three. A ninth byte holds
    // eight bits, so no 64-bit value needs a tenth.
    qint64 bytes = 1;
    for (; AValue >= 0x80 && bytes < 9; AValue >>= 7)
        ++bytes;
    return bytes;
}

// Bytes of an integer in SQLite's record (0 and 1 take none).
qint64 IntegerBytes(qint64 AValue)
{
    if (AValue == 0 || AValue == 1)
        return 0;
    // The record has no widths of five or seven bytes. The ranges are signed: 127 fits one byte,
    // 128 needs two, and 3000000000 needs six.
    for (const qint64 bytes : {1, 2, 3, 4, 6}) {
        const qint64 limit = qint64(1) << (8 * bytes - 1);
        if (AValue >= -limit && AValue < limit)
            return bytes;
    }
    return 8;
}

} // namespace

// Values of different storage classes differ even when they look alike: integer 1, real 1.0 and
// text "1" are three values here.
bool TTransferCell::operator==(const TTransferCell& AOther) const
{
    if (Type != AOther.Type)
        return false;
    switch (Type) {
    case Null:
        return true;
    case Integer:
        return Int == AOther.Int;
    case Real:
        // Bit for bit: a NaN equals itself, 0.0 and -0.0 differ.
        return std::memcmp(&Double, &AOther.Double, sizeof Double) == 0;
    default:
        return Bytes == AOther.Bytes;
    }
}

int TTransferRow::IndexOf(const QString& AColumn) const
{
    return static_cast<int>(Columns.indexOf(AColumn));
}

const TTransferCell* TTransferRow::Cell(const QString& AColumn) const
{
    const int i = IndexOf(AColumn);
    return i < 0 ? nullptr : &Cells[static_cast<size_t>(i)];
}

QString TTransferRow::KeyText(const TTransferCell* cell)
{
    if (!cell)
        return {};
    switch (cell->Type) {
    case TTransferCell::Integer:
        return QString::number(cell->Int);
    case TTransferCell::Real:
        // Seventeen significant digits keep different finite doubles apart. A whole number gets no
        // decimal point, so real 2.0 and integer 2 give the same key.
        return QString::number(cell->Double, 'g', 17);
    case TTransferCell::Text:
    case TTransferCell::Blob:
        return QString::fromUtf8(cell->Bytes);
    default:
        return {};
    }
}

qint64 TTransferRow::TransferBytes(qint64 AKeyBytes) const
{
    // The record: a serial type per column, then the values.
    qint64 header = 0, body = 0;
    for (const TTransferCell& cell : Cells) {
        switch (cell.Type) {
        case TTransferCell::Integer:
            ++header;
            body += IntegerBytes(cell.Int);
            break;
        case TTransferCell::Real:
            ++header;
            body += 8;
            break;
        case TTransferCell::Text:
        case TTransferCell::Blob:
            // The serial type of a text of n bytes is 2n + 13: 57 bytes give 127, a one-byte
            // varint, and 58 give 129, which takes two. A blob's is 2n + 12, which grows longer at
            // the same n, so one formula serves both.
            header += VarintBytes(static_cast<std::uint64_t>(cell.Bytes.size()) * 2 + 13);
            body += cell.Bytes.size();
            break;
        default:
            ++header;
            break;
        }
    }
    // The header's size field counts itself; the 1 added is that field's own byte.
    header += VarintBytes(static_cast<std::uint64_t>(header) + 1);
    const qint64 record = header + body;
    // Its cell in the table's leaf pages, which the rows fill in the order
    // of their rowids: as many whole cells as a page holds. A record beyond
    // what a page keeps of it goes on overflow pages of its own.
    constexpr qint64 maxLocal = TransferPageUsable - 35, minLocal = (TransferPageUsable - 12) * 32 / 255 - 23;
    qint64 local = record, overflow = 0;
    // With 976 usable bytes, maxLocal is 941 and minLocal 97. A record of 2000 bytes gives 97 +
    // 1903 % 972 = 1028, which is over maxLocal, so 97 bytes stay in the cell and 1903 fill two
    // overflow pages of 972. The 4 added to local is the number of the first overflow page.
    if (record > maxLocal) {
        local = minLocal + (record - minLocal) % (TransferPageUsable - 4);
        if (local > maxLocal)
            local = minLocal;
        overflow = (record - local + TransferPageUsable - 5) / (TransferPageUsable - 4);
        local += 4;
    }
    // Besides the payload a cell takes its length as a varint, a rowid counted as four bytes, and
    // two bytes in the page's pointer array. A record of 100 bytes makes 107, nine of which fit
    // after the page's 8-byte header, so its share of the page is 114 bytes.
    const qint64 cell = local + VarintBytes(static_cast<std::uint64_t>(record)) + 4 + 2;
    const qint64 perPage = std::max<qint64>(1, (TransferPageUsable - 8) / cell);
    qint64 bytes = (TransferPageBytes + perPage - 1) / perPage + overflow * TransferPageBytes;
    // The key's entry in the table's index, and room for one more like it
    // (the tables of trees are indexed by their parent's key too), in
    // pages that keys in no order leave about a third empty.
    bytes += 2 * (AKeyBytes + 8) * TransferPageBytes / TransferPageUsable * 3 / 2;
    // For a key of 36 bytes the index part is 2 * 44 * 1024 / 976 = 92, then 92 * 3 / 2 = 138.
    return bytes;
}

// The flag counts as integer 2, real 2.0 or text "2" with blanks around it. Text "2.0", a blob,
// NULL or a missing column do not.
bool TTransferRow::IsRemoval() const
{
    const TTransferCell* cell = Cell(QStringLiteral("DeleteFlag"));
    if (!cell)
        return false;
    if (cell->Type == TTransferCell::Integer)
        return cell->Int == 2;
    if (cell->Type == TTransferCell::Real)
        return cell->Double == 2.0;
    if (cell->Type == TTransferCell::Text)
        return cell->Bytes.trimmed() == "2";
    return false;
}

TTransferRow TTransferRow::Overlaid(const TTransferRow& AUpdate) const
{
    // The common case: the upload has every column the stored row has.
    if (Columns == AUpdate.Columns)
        return AUpdate;
    // New columns go to the end, so the stored order holds: (Name, Color) laid over (Id, Name,
    // Note) gives Id, Name, Note, Color. A NULL in the update is a value too and replaces the
    // stored one.
    TTransferRow result = *this;
    for (qsizetype i = 0; i < AUpdate.Columns.size(); ++i) {
        const int at = result.IndexOf(AUpdate.Columns[i]);
        if (at < 0) {
            result.Columns << AUpdate.Columns[i];
            result.Cells.push_back(AUpdate.Cells[static_cast<size_t>(i)]);
        } else {
            result.Cells[static_cast<size_t>(at)] = AUpdate.Cells[static_cast<size_t>(i)];
        }
    }
    return result;
}

bool TTransferRow::SameContent(const TTransferRow& AOther) const
{
    if (Columns == AOther.Columns) {
        for (qsizetype i = 0; i < Columns.size(); ++i)
            if (!(Cells[static_cast<size_t>(i)] == AOther.Cells[static_cast<size_t>(i)]) && Columns[i] != UpdateDTColumn
                && Columns[i] != ClientModifyColumn)
                return false;
        return true;
    }
    const auto covers = [](const TTransferRow& a, const TTransferRow& b) {
        for (qsizetype i = 0; i < a.Columns.size(); ++i) {
            const QString& name = a.Columns[i];
            if (name == UpdateDTColumn || name == ClientModifyColumn)
                continue;
            const TTransferCell* other = b.Cell(name);
            if (!other || !(*other == a.Cells[static_cast<size_t>(i)]))
                return false;
        }
        return true;
    };
    // Both directions are needed: (Id, Name) may be covered by (Id, Name, Note), but not the other
    // way round. A missing column and one holding NULL therefore count as different.
    return covers(*this, AOther) && covers(AOther, *this);
}

// A column name's UTF-8 length and bytes; names are ASCII but for rare
// exceptions, which need no temporary.
void AppendName(QByteArray& AOut, const QString& AName)
{
    const qsizetype size = AName.size();
    const QChar* chars = AName.constData();
    for (qsizetype i = 0; i < size; ++i)
        if (chars[i].unicode() >= 0x80) {
            const QByteArray utf8 = AName.toUtf8();
            AppendU32(AOut, static_cast<std::uint32_t>(utf8.size()));
            AOut.append(utf8);
            return;
        }
    // In an ASCII name each character is one byte, so the length is known before anything is
    // converted and the characters are narrowed straight into AOut.
    AppendU32(AOut, static_cast<std::uint32_t>(size));
    const qsizetype at = AOut.size();
    AOut.resize(at + size);
    char* out = AOut.data() + at;
    for (qsizetype i = 0; i < size; ++i)
        out[i] = static_cast<char>(chars[i].unicode());
}

void AppendU8(QByteArray& AOut, std::uint8_t AValue)
{
    AOut.append(static_cast<char>(AValue));
}

// The lowest byte goes first whatever the machine's own order: 258 becomes 02 01 00 00.
void AppendU32(QByteArray& AOut, std::uint32_t AValue)
{
    char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((AValue >> (8 * i)) & 0xFF);
    AOut.append(bytes, 4);
}

void AppendI64(QByteArray& AOut, qint64 AValue)
{
    char bytes[8];
    const auto v = static_cast<std::uint64_t>(AValue);
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    AOut.append(bytes, 8);
}

// As in the other readers below, the bytes left are checked first; on false neither the position
// nor AValue has changed.
bool TByteReader::U8(std::uint8_t& AValue)
{
    if (Left() < 1)
        return false;
    AValue = static_cast<std::uint8_t>(FData[FPos++]);
    return true;
}

bool TByteReader::U32(std::uint32_t& AValue)
{
    if (Left() < 4)
        return false;
    AValue = 0;
    // Without the cast to unsigned char, a byte from 0x80 up would be negative where char is
    // signed and would set all the bits above it.
    for (int i = 0; i < 4; ++i)
        AValue |= static_cast<std::uint32_t>(static_cast<unsigned char>(FData[FPos + i])) << (8 * i);
    FPos += 4;
    return true;
}

bool TByteReader::I64(qint64& AValue)
{
    if (Left() < 8)
        return false;
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(FData[FPos + i])) << (8 * i);
    FPos += 8;
    AValue = static_cast<qint64>(v);
    return true;
}

// Nothing is copied, so the pointer is good only as long as the reader's input. A negative count
// needs its own test, as it would pass the comparison with Left() and move the position back.
bool TByteReader::View(qint64 ACount, const char*& AValue)
{
    if (ACount < 0 || Left() < ACount)
        return false;
    AValue = FData + FPos;
    FPos += ACount;
    return true;
}

bool TByteReader::Bytes(qint64 ACount, QByteArray& AValue)
{
    if (ACount < 0 || Left() < ACount)
        return false;
    AValue = QByteArray(FData + FPos, static_cast<qsizetype>(ACount));
    FPos += ACount;
    return true;
}

// Appends to what AOut already holds. One column Id with integer 7 takes 19 bytes: 4 for the
// count, 4 + 2 for the name, 1 for the type and 8 for the value. A NULL ends after its type byte.
void TTransferRow::EncodeTo(QByteArray& AOut) const
{
    AppendU32(AOut, static_cast<std::uint32_t>(Columns.size()));
    for (qsizetype i = 0; i < Columns.size(); ++i) {
        AppendName(AOut, Columns[i]);
        const TTransferCell& cell = Cells[static_cast<size_t>(i)];
        AppendU8(AOut, cell.Type);
        switch (cell.Type) {
        case TTransferCell::Integer:
            AppendI64(AOut, cell.Int);
            break;
        case TTransferCell::Real: {
            // The bits travel as an integer, so a NaN or -0.0 comes back as it was and still
            // equals the original under operator==.
            qint64 bits;
            std::memcpy(&bits, &cell.Double, sizeof bits);
            AppendI64(AOut, bits);
            break;
        }
        case TTransferCell::Text:
        case TTransferCell::Blob:
            AppendU32(AOut, static_cast<std::uint32_t>(cell.Bytes.size()));
            AOut.append(cell.Bytes);
            break;
        default:
            break;
        }
    }
}

QByteArray TTransferRow::Encode() const
{
    QByteArray out;
    EncodeTo(out);
    return out;
}

bool TTransferRow::Decode(const char* AData, qint64 ASize, TTransferRow& ARow, int AMaxColumns, qint64 AMaxValue)
{
    TByteReader reader(AData, ASize);
    std::uint32_t count = 0;
    // The count is bounded before reserve uses it; otherwise four bytes of input could ask for
    // room for billions of cells.
    if (!reader.U32(count) || count > static_cast<std::uint32_t>(AMaxColumns))
        return false;
    // Rows of a table come in one shape: while the names are those of
    // ARow's columns, in order, its column list is kept (and was checked
    // for duplicates when it was made).
    const bool sameCount = ARow.Columns.size() == static_cast<qsizetype>(count);
    bool same = sameCount;
    QStringList columns;
    std::vector<TTransferCell> cells;
    cells.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t nameSize = 0;
        const char* name = nullptr;
        if (!reader.U32(nameSize) || nameSize == 0 || nameSize > MaxColumnName || !reader.View(nameSize, name))
            return false;
        const QUtf8StringView nameView(name, static_cast<qsizetype>(nameSize));
        // While same holds, columns stays empty and no name is allocated. At the first name that
        // differs, the i names matched so far are copied, so that columns then holds every name
        // read.
        if (same && !QAnyStringView::equal(nameView, ARow.Columns[static_cast<qsizetype>(i)])) {
            same = false;
            columns.reserve(count);
            for (std::uint32_t k = 0; k < i; ++k)
                columns << ARow.Columns[static_cast<qsizetype>(k)];
        }
        if (!same) {
            const QString column = QString::fromUtf8(name, static_cast<qsizetype>(nameSize));
            if (columns.contains(column))
                return false;
            columns << column;
        }
        TTransferCell& cell = cells.emplace_back();
        std::uint8_t type = 0;
        if (!reader.U8(type) || type > TTransferCell::Blob)
            return false;
        cell.Type = static_cast<TTransferCell::TType>(type);
        if (cell.Type == TTransferCell::Integer) {
            if (!reader.I64(cell.Int))
                return false;
        } else if (cell.Type == TTransferCell::Real) {
            qint64 bits;
            if (!reader.I64(bits))
                return false;
            std::memcpy(&cell.Double, &bits, sizeof bits);
        } else if (cell.Type == TTransferCell::Text || cell.Type == TTransferCell::Blob) {
            std::uint32_t size = 0;
            if (!reader.U32(size) || size > AMaxValue || !reader.Bytes(size, cell.Bytes))
                return false;
        }
    }
    if (reader.Left() != 0)
        return false;
    // Nothing can be refused from here on, so this is the first place where ARow may change.
    if (!same)
        ARow.Columns = std::move(columns);
    ARow.Cells = std::move(cells);
    return true;
}
