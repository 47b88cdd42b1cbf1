/*
 * Builds a Jet 4 database file page by page. BeginTable reserves a table's definition and map
 * pages, AddRow encodes values into a row and gathers rows in one shared buffer, and a full buffer
 * goes out as a data page. The row count and the list of data pages are complete only when a table
 * ends, so EndTable fills the reserved pages then. Finish takes the catalogue through the same
 * steps on its fixed pages and writes the header page last. Page numbers come from one growing
 * counter, and failures are raised as std::runtime_error.
 */
#include "support/JetWriter.h"

#include <QDate>
#include <QUuid>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int DataHeader = 14; // type, flag, free space, owner page, 4 unknown, row count
// The largest row an empty page takes: 4096 - 14 for the header - 2 for the row's offset = 4080
// bytes.
constexpr int MaxRow = TJetWriter::PageSize - DataHeader - 2;
constexpr int MemoHeader = 12;
constexpr int SinglePageValue = TJetWriter::PageSize - DataHeader - 2;
// Each row of a chain spends 4 bytes on the pointer to the next, which leaves 4076 for data.
constexpr int ChainChunk = SinglePageValue - 4;
// Spans 32,000 pages. With its 5-byte head, the 6-byte free map, the page header and two row
// offsets, such a map takes 4029 of the page's 4096 bytes.
constexpr int Type0MapBytes = 4000;
constexpr int MapPageBits = (TJetWriter::PageSize - 4) * 8;
constexpr quint32 TablesContainer = 0x0F000001;

// Little-endian, over bytes that must already exist: unlike Append16 it does not lengthen the
// array, so callers size it first.
void Put16(QByteArray& AOut, int APos, quint16 AValue)
{
    AOut[APos] = static_cast<char>(AValue & 0xFF);
    AOut[APos + 1] = static_cast<char>(AValue >> 8);
}

void Put32(QByteArray& AOut, int APos, quint32 AValue)
{
    for (int i = 0; i < 4; ++i)
        AOut[APos + i] = static_cast<char>((AValue >> (8 * i)) & 0xFF);
}

void Append16(QByteArray& AOut, quint16 AValue)
{
    AOut.append(static_cast<char>(AValue & 0xFF));
    AOut.append(static_cast<char>(AValue >> 8));
}

void Append32(QByteArray& AOut, quint32 AValue)
{
    for (int i = 0; i < 4; ++i)
        AOut.append(static_cast<char>((AValue >> (8 * i)) & 0xFF));
}

void Append64(QByteArray& AOut, quint64 AValue)
{
    for (int i = 0; i < 8; ++i)
        AOut.append(static_cast<char>((AValue >> (8 * i)) & 0xFF));
}

void AppendDouble(QByteArray& AOut, double AValue)
{
    quint64 bits = 0;
    // Copies the bit pattern; reading a double through an integer pointer would be undefined
    // behaviour.
    std::memcpy(&bits, &AValue, sizeof bits);
    Append64(AOut, bits);
}

QByteArray Ucs2(const QString& AText)
{
    QByteArray out;
    out.reserve(AText.size() * 2);
    for (const QChar ch : AText)
        Append16(out, ch.unicode());
    return out;
}

// Jet 4's text form: "compressed" (FF FE, then one byte per character)
// when every character fits a byte and none is NUL, else UCS-2.
QByteArray JetText(const QString& AText)
{
    // An empty text gives no bytes at all, not a bare FF FE mark.
    if (AText.isEmpty())
        return {};
    // "ab" becomes FF FE 61 62. A single character above 0xFF puts the whole text into two bytes
    // per character.
    bool narrow = true;
    for (const QChar ch : AText)
        if (ch.unicode() == 0 || ch.unicode() > 0xFF) {
            narrow = false;
            break;
        }
    if (!narrow)
        return Ucs2(AText);
    QByteArray out("\xFF\xFE", 2);
    for (const QChar ch : AText)
        out.append(static_cast<char>(ch.unicode()));
    return out;
}

// RC4 in place: the key shuffles the table, then each data byte is XORed with the next keystream
// byte, so a second run with the same key restores the data. The key must not be empty, as its
// size is a divisor.
void Rc4(const QByteArray& AKey, char* AData, int ALength)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(AKey[i % AKey.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < ALength; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        AData[n] = static_cast<char>(AData[n] ^ s[(s[i] + s[j]) & 0xFF]);
    }
}

// Bytes a type takes in the fixed part of a row. YesNo takes 0 because its value lives in the
// row's bit mask; -1 marks a type of variable length.
int FixedSize(TJetType AType)
{
    switch (AType) {
    case TJetType::YesNo: return 0;
    case TJetType::Byte: return 1;
    case TJetType::Integer: return 2;
    case TJetType::Long:
    case TJetType::Single: return 4;
    case TJetType::Currency:
    case TJetType::Double:
    case TJetType::DateTime: return 8;
    case TJetType::Guid: return 16;
    default: return -1;
    }
}

[[noreturn]] void Fail(const QString& AMessage)
{
    throw std::runtime_error(AMessage.toStdString());
}

} // namespace

TJetWriter::TJetWriter(const QString& AFileName) : FFile(AFileName)
{
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Fail(QStringLiteral("Cannot write \"%1\"").arg(AFileName));
}

TJetWriter::~TJetWriter() = default;

// Hands out ACount consecutive page numbers and writes nothing. Chains and definitions rely on the
// run being unbroken, since they compute the next page as first + k + 1.
quint32 TJetWriter::Allocate(int ACount)
{
    const quint32 first = FNextPage;
    FNextPage += static_cast<quint32>(ACount);
    return first;
}

// Pads the bytes with zeros to a full page and writes it at its own position, so pages may be
// written in an order other than that of their numbers.
void TJetWriter::WritePage(quint32 APage, const QByteArray& ABytes)
{
    QByteArray page = ABytes;
    page.resize(PageSize, '\0');
    if (!FFile.seek(static_cast<qint64>(APage) * PageSize) || FFile.write(page) != PageSize)
        Fail(QStringLiteral("Cannot write page %1 of \"%2\"").arg(APage).arg(FFile.fileName()));
}

// Gives each column its place in a row: a byte offset for fixed types, a running index for
// variable ones. Long, Text, YesNo, DateTime get offset 0, index 0, offset 4 and offset 4, with
// FixedSize 12; the YesNo shares its offset with the next column because it takes no bytes.
void TJetWriter::Layout(TTableInfo& ATable, const std::vector<TJetColumn>& AColumns)
{
    if (AColumns.empty() || AColumns.size() > 255)
        Fail(QStringLiteral("A table has 1 to 255 columns"));
    int fixedOffset = 0;
    int varIndex = 0;
    for (const TJetColumn& c : AColumns) {
        TColumnLayout l;
        l.Column = c;
        const int size = FixedSize(c.Type);
        if (size >= 0) {
            l.Fixed = true;
            l.FixedOffset = fixedOffset;
            l.FixedSize = size;
            fixedOffset += size;
        } else {
            if (c.Type == TJetType::Text && (c.Length < 1 || c.Length > 255))
                Fail(QStringLiteral("Text column \"%1\" must take 1 to 255 characters").arg(c.Name));
            l.VarIndex = varIndex++;
        }
        ATable.Layout.push_back(l);
    }
    ATable.VarCount = varIndex;
    ATable.FixedSize = fixedOffset;
}

// Serialises the definition as one run of bytes: a 63-byte head, 25 bytes per column, the names
// with their lengths in bytes, and a closing FFFF. WriteTdef cuts it into pages. The total must
// agree with TdefPageCount, which computes it in advance.
QByteArray TJetWriter::BuildTdef(const TTableInfo& ATable) const
{
    const int cols = static_cast<int>(ATable.Layout.size());
    QByteArray t(63, '\0');
    t[0] = 0x02;
    t[1] = 0x01;
    Put32(t, 16, ATable.Rows);
    t[40] = ATable.System ? 0x53 : 0x4E;
    Put16(t, 41, static_cast<quint16>(cols));
    Put16(t, 43, static_cast<quint16>(ATable.VarCount));
    Put16(t, 45, static_cast<quint16>(cols));
    // A row pointer holds the page number in its upper 24 bits and the row number in the lowest
    // byte. The rows named here are the two WriteMaps puts on the map page.
    Put32(t, 55, ATable.MapPage << 8);        // used pages: row 0 of the map page
    Put32(t, 59, (ATable.MapPage << 8) | 1);  // free pages: row 1
    for (int i = 0; i < cols; ++i) {
        const TColumnLayout& l = ATable.Layout[static_cast<size_t>(i)];
        QByteArray c(25, '\0');
        c[0] = static_cast<char>(l.Column.Type);
        Put16(c, 5, static_cast<quint16>(i));
        Put16(c, 7, static_cast<quint16>(l.Fixed ? 0 : l.VarIndex));
        Put16(c, 9, static_cast<quint16>(i));
        const bool text = l.Column.Type == TJetType::Text || l.Column.Type == TJetType::Memo;
        if (text)
            Put16(c, 11, 0x0409);
        c[15] = static_cast<char>((l.Fixed ? 0x01 : 0x00) | 0x02);
        c[16] = text ? 0x01 : 0x00;
        Put16(c, 21, static_cast<quint16>(l.Fixed ? l.FixedOffset : 0));
        // A Text length is stored in bytes at two per character, so 255 characters give 510. Memo
        // and OLE columns store 0.
        int length = l.FixedSize;
        if (l.Column.Type == TJetType::Text)
            length = l.Column.Length * 2;
        else if (!l.Fixed)
            length = 0;
        Put16(c, 23, static_cast<quint16>(length));
        t.append(c);
    }
    for (const TColumnLayout& l : ATable.Layout) {
        const QByteArray name = Ucs2(l.Column.Name);
        Append16(t, static_cast<quint16>(name.size()));
        t.append(name);
    }
    Append16(t, 0xFFFF);
    // The total size can be filled in only once all columns and names are appended.
    Put32(t, 8, static_cast<quint32>(t.size()));
    return t;
}

// Mirrors the sizes in BuildTdef: 65 bytes for head and end mark, and 27 plus two per name
// character for each column. BeginTable needs the count before any data page is allocated, so that
// the definition's pages lie in one run. A change to BuildTdef's layout has to be made here too.
int TJetWriter::TdefPageCount(const TTableInfo& ATable)
{
    int size = 63 + 2;
    for (const TColumnLayout& l : ATable.Layout)
        size += 25 + 2 + 2 * static_cast<int>(l.Column.Name.size());
    if (size <= PageSize)
        return 1;
    // The first page holds 4096 bytes and each further one 4088 after its 8-byte head, rounded up:
    // 4097 bytes need 1 + (1 + 4087) / 4088 = 2 pages.
    return 1 + (size - PageSize + (PageSize - 8) - 1) / (PageSize - 8);
}

void TJetWriter::WriteTdef(const TTableInfo& ATable)
{
    const QByteArray t = BuildTdef(ATable);
    int pos = 0;
    for (int k = 0; k < ATable.TdefPages; ++k) {
        QByteArray page;
        // Each page names its successor in the reserved run; 0 ends the chain.
        const quint32 next = k + 1 < ATable.TdefPages ? ATable.TdefPage + static_cast<quint32>(k) + 1 : 0;
        if (k == 0) {
            // The first page needs no added head, as BuildTdef's own bytes begin with one and
            // leave bytes 2 to 7 for the free space and the next page set below.
            page = t.left(PageSize);
            pos = static_cast<int>(page.size());
        } else {
            page = QByteArray(8, '\0');
            page[0] = 0x02;
            page[1] = 0x01;
            page.append(t.mid(pos, PageSize - 8));
            pos += PageSize - 8;
        }
        Put16(page, 2, static_cast<quint16>(PageSize - page.size()));
        Put32(page, 4, next);
        WritePage(ATable.TdefPage + static_cast<quint32>(k), page);
    }
}

// Writes the table's map page with two rows, used pages and free pages. It needs the complete
// DataPages list, so the last data page must be flushed before. The free map stays all zeros.
void TJetWriter::WriteMaps(const TTableInfo& ATable)
{
    QByteArray used;
    if (ATable.DataPages.empty()) {
        used = QByteArray(6, '\0');
    } else {
        // Page numbers only grow and are appended as pages are flushed, so the front is the lowest
        // and the back the highest.
        const quint32 first = ATable.DataPages.front();
        const quint32 last = ATable.DataPages.back();
        const quint32 bytes = (last - first) / 8 + 1;
        if (bytes <= Type0MapBytes) {
            // Direct map: type byte 0, the first page number, then one bit per page counted from
            // that page. Data pages 10, 12 and 19 need 9 / 8 + 1 = 2 bytes: bits 0 and 2 of the
            // first, bit 1 of the second.
            used = QByteArray(5 + static_cast<int>(bytes), '\0');
            Put32(used, 1, first);
            for (quint32 p : ATable.DataPages)
                used[5 + static_cast<int>((p - first) / 8)] = static_cast<char>(used[5 + static_cast<int>((p - first) / 8)] | (1 << ((p - first) % 8)));
        } else {
            // Indirect map: one bitmap page per 32,736 pages of the file.
            const quint32 count = last / MapPageBits + 1;
            // Type byte 1, followed by one 4-byte page number per bitmap.
            used = QByteArray(1, 0x01);
            std::vector<QByteArray> bitmaps(count);
            for (quint32 k = 0; k < count; ++k) {
                bool any = false;
                for (quint32 p : ATable.DataPages)
                    any = any || p / MapPageBits == k;
                // A stretch without data pages of this table gets a 0 entry instead of a bitmap
                // page; the entry must still be there, since its position tells which stretch it
                // stands for.
                if (!any) {
                    Append32(used, 0);
                    continue;
                }
                const quint32 page = Allocate();
                QByteArray bitmap(PageSize, '\0');
                bitmap[0] = 0x05;
                bitmap[1] = 0x01;
                for (quint32 p : ATable.DataPages)
                    if (p / MapPageBits == k) {
                        // Bits count from the start of the stretch here, not from the first data
                        // page. Page 40000 falls in stretch 1 as bit 40000 - 32736 = 7264, which
                        // is bit 0 of byte 4 + 908.
                        const quint32 bit = p % MapPageBits;
                        bitmap[4 + static_cast<int>(bit / 8)] = static_cast<char>(bitmap[4 + static_cast<int>(bit / 8)] | (1 << (bit % 8)));
                    }
                WritePage(page, bitmap);
                Append32(used, page);
            }
        }
    }
    const QByteArray free(6, '\0');
    QByteArray page(PageSize, '\0');
    page[0] = 0x01;
    page[1] = 0x01;
    Put16(page, 12, 2);
    // Rows fill a page from its end downwards, so row 0, the used map, lies last and the free map
    // just before it.
    const int usedAt = PageSize - static_cast<int>(used.size());
    const int freeAt = usedAt - static_cast<int>(free.size());
    page.replace(usedAt, used.size(), used);
    page.replace(freeAt, free.size(), free);
    Put16(page, 14, static_cast<quint16>(usedAt));
    Put16(page, 16, static_cast<quint16>(freeAt));
    Put16(page, 2, static_cast<quint16>(freeAt - DataHeader - 4));
    WritePage(ATable.MapPage, page);
}

// Ends the table still open, then checks name and columns before it reserves pages, so a refused
// table leaves no pages or list entry behind.
void TJetWriter::BeginTable(const QString& AName, const std::vector<TJetColumn>& AColumns)
{
    if (FFinished)
        Fail(QStringLiteral("The file is finished"));
    if (FInTable)
        EndTable();
    if (AName.isEmpty() || AName.size() > 64)
        Fail(QStringLiteral("A table name has 1 to 64 characters"));
    TTableInfo table;
    table.Name = AName;
    Layout(table, AColumns);
    table.TdefPages = TdefPageCount(table);
    table.TdefPage = Allocate(table.TdefPages);
    table.MapPage = Allocate();
    FTables.push_back(std::move(table));
    FInTable = true;
}

// Returns what the row stores for a memo or OLE value: a 12-byte head, followed by the data itself
// if it is short enough. The top bits of the length tell the form: 0x80000000 inline, 0x40000000
// one page, neither for a chain. Longer values are written to their pages at once, before the row
// that refers to them.
QByteArray TJetWriter::LongValue(const QByteArray& AData)
{
    QByteArray head(MemoHeader, '\0');
    const quint32 length = static_cast<quint32>(AData.size());
    if (AData.size() <= FInlineLimit) {
        Put32(head, 0, length | 0x80000000u);
        return head + AData;
    }
    // Builds a page with a single row at its end. "LVAL" stands where a data page has its table's
    // definition page, and these pages do not enter DataPages.
    auto lvalPage = [](const QByteArray& ARow) {
        QByteArray page(PageSize, '\0');
        page[0] = 0x01;
        page[1] = 0x01;
        std::memcpy(page.data() + 4, "LVAL", 4);
        Put16(page, 12, 1);
        const int at = PageSize - static_cast<int>(ARow.size());
        Put16(page, 14, static_cast<quint16>(at));
        Put16(page, 2, static_cast<quint16>(at - DataHeader - 2));
        page.replace(at, ARow.size(), ARow);
        return page;
    };
    if (AData.size() <= SinglePageValue) {
        const quint32 page = Allocate();
        WritePage(page, lvalPage(AData));
        Put32(head, 0, length | 0x40000000u);
        // Points at row 0 of the page, the only row there.
        Put32(head, 4, page << 8);
        return head;
    }
    // Rounded up: 10,000 bytes need 3 pages holding 4076, 4076 and 1848.
    const int chunks = static_cast<int>((AData.size() + ChainChunk - 1) / ChainChunk);
    const quint32 first = Allocate(chunks);
    for (int k = 0; k < chunks; ++k) {
        QByteArray row;
        // Each row begins with the pointer to the next row of the chain, 0 in the last.
        Append32(row, k + 1 < chunks ? (first + static_cast<quint32>(k) + 1) << 8 : 0);
        row.append(AData.mid(static_cast<qsizetype>(k) * ChainChunk, ChainChunk));
        WritePage(first + static_cast<quint32>(k), lvalPage(row));
    }
    Put32(head, 0, length);
    Put32(head, 4, first << 8);
    return head;
}

// Encodes one row as column count, fixed part, variable values, their offsets, the number of
// variable columns and the mask. The mask has one bit per column, set when it holds a value; for
// YesNo the bit is the value itself. For a Long 7 and a Text "ab" the row is 02 00, 07 00 00 00,
// FF FE 61 62, 0A 00, 06 00, 01 00, 03.
QByteArray TJetWriter::BuildRow(TTableInfo& ATable, const QVariantList& AValues)
{
    const int cols = static_cast<int>(ATable.Layout.size());
    if (AValues.size() != cols)
        Fail(QStringLiteral("Table \"%1\" has %2 columns, the row %3 values").arg(ATable.Name).arg(cols).arg(AValues.size()));
    QByteArray fixed(ATable.FixedSize, '\0');
    std::vector<QByteArray> vars(static_cast<size_t>(ATable.VarCount));
    QByteArray mask((cols + 7) / 8, '\0');
    for (int i = 0; i < cols; ++i) {
        const TColumnLayout& l = ATable.Layout[static_cast<size_t>(i)];
        const QVariant& v = AValues.at(i);
        const bool isNull = !v.isValid() || v.isNull();
        // An empty text still sets its bit, which is what tells it from NULL, as both store no
        // bytes.
        bool set = !isNull;
        QByteArray bytes;
        bool ok = true;
        if (!isNull) {
            switch (l.Column.Type) {
            case TJetType::YesNo: set = v.toBool(); break;
            case TJetType::Byte: bytes.append(static_cast<char>(v.toUInt(&ok) & 0xFF)); break;
            case TJetType::Integer: Append16(bytes, static_cast<quint16>(v.toInt(&ok))); break;
            // Read as 64 bits so that values above the signed 32-bit range, such as the
            // catalogue's 0x80000002 flags, keep their bits.
            case TJetType::Long: Append32(bytes, static_cast<quint32>(v.toLongLong(&ok))); break;
            case TJetType::Single: {
                const float f = v.toFloat(&ok);
                quint32 bits = 0;
                std::memcpy(&bits, &f, sizeof bits);
                Append32(bytes, bits);
                break;
            }
            case TJetType::Double:
            case TJetType::DateTime: AppendDouble(bytes, v.toDouble(&ok)); break;
            case TJetType::Currency: {
                // A TJetCurrency passes its count through exactly; other values are scaled and
                // rounded, so 12.5 becomes 125000.
                const qint64 units = v.canConvert<TJetCurrency>() && v.metaType() == QMetaType::fromType<TJetCurrency>()
                                         ? v.value<TJetCurrency>().Units
                                         : std::llround(v.toDouble(&ok) * 10000.0);
                Append64(bytes, static_cast<quint64>(units));
                break;
            }
            case TJetType::Guid: {
                const QUuid id(v.toString());
                // A text that does not parse gives a null id and is refused; so is the all-zero
                // GUID.
                ok = !id.isNull();
                const QByteArray raw = id.toRfc4122();
                // Stored with its first three groups little-endian.
                for (int k : {3, 2, 1, 0, 5, 4, 7, 6})
                    bytes.append(raw[k]);
                bytes.append(raw.mid(8));
                break;
            }
            case TJetType::Text: {
                const QString s = v.toString();
                if (s.size() > l.Column.Length)
                    Fail(QStringLiteral("\"%1\" is longer than column \"%2\" takes").arg(s.left(20), l.Column.Name));
                bytes = JetText(s);
                break;
            }
            case TJetType::Memo: bytes = LongValue(JetText(v.toString())); break;
            case TJetType::Ole: bytes = LongValue(v.toByteArray()); break;
            }
        }
        if (!ok)
            Fail(QStringLiteral("\"%1\" does not fit column \"%2\"").arg(v.toString(), l.Column.Name));
        if (set)
            mask[i / 8] = static_cast<char>(mask[i / 8] | (1 << (i % 8)));
        // A NULL in a fixed column has no bytes to copy, so its place stays zero and later columns
        // keep their offsets.
        if (l.Fixed)
            fixed.replace(l.FixedOffset, bytes.size(), bytes);
        else
            vars[static_cast<size_t>(l.VarIndex)] = bytes;
    }
    QByteArray row;
    Append16(row, static_cast<quint16>(cols));
    row.append(fixed);
    std::vector<int> offsets;
    for (const QByteArray& v : vars) {
        // Offsets count from the start of the row, including the column count. A NULL or empty
        // value has the same offset as what follows it.
        offsets.push_back(static_cast<int>(row.size()));
        row.append(v);
    }
    if (ATable.VarCount > 0) {
        Append16(row, static_cast<quint16>(row.size())); // end of the data
        // The offsets go in reverse, last column first, after the end of the data, so each value
        // ends where the entry before its own points.
        for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
            Append16(row, static_cast<quint16>(*it));
        Append16(row, static_cast<quint16>(ATable.VarCount));
    }
    row.append(mask);
    return row;
}

// Writes the gathered rows as one data page, filled from the end while the offset table grows from
// the front. Rows of 100 and 50 bytes land at 3996 and 3946, leaving 3946 - 14 - 4 = 3928 bytes
// free. The page gets its number only now, after any long-value pages of its rows. With no rows
// nothing is written, so an empty table has no data page.
void TJetWriter::FlushDataPage(TTableInfo& ATable)
{
    if (FPageRows.empty())
        return;
    QByteArray page(PageSize, '\0');
    page[0] = 0x01;
    page[1] = 0x01;
    Put32(page, 4, ATable.TdefPage);
    Put16(page, 12, static_cast<quint16>(FPageRows.size()));
    int at = PageSize;
    for (size_t i = 0; i < FPageRows.size(); ++i) {
        at -= static_cast<int>(FPageRows[i].size());
        page.replace(at, FPageRows[i].size(), FPageRows[i]);
        Put16(page, DataHeader + 2 * static_cast<int>(i), static_cast<quint16>(at));
    }
    Put16(page, 2, static_cast<quint16>(at - DataHeader - 2 * static_cast<int>(FPageRows.size())));
    const quint32 number = Allocate();
    WritePage(number, page);
    ATable.DataPages.push_back(number);
    FPageRows.clear();
    FPageUsed = 0;
}

void TJetWriter::AppendRow(TTableInfo& ATable, const QByteArray& ARow)
{
    if (ARow.size() > MaxRow)
        Fail(QStringLiteral("A row of table \"%1\" takes %2 bytes, more than a page").arg(ATable.Name).arg(ARow.size()));
    // Counts the header, the rows so far, one offset per row including the new one, and the new
    // row. The MaxRow check above guarantees that it fits once the page is flushed. The limit of
    // 255 keeps a row number within the single byte a row pointer has for it.
    if (DataHeader + FPageUsed + 2 * static_cast<int>(FPageRows.size() + 1) + ARow.size() > PageSize || FPageRows.size() >= 255)
        FlushDataPage(ATable);
    FPageRows.push_back(ARow);
    FPageUsed += static_cast<int>(ARow.size());
    ++ATable.Rows;
}

void TJetWriter::AddRow(const QVariantList& AValues)
{
    if (!FInTable)
        Fail(QStringLiteral("No table begun"));
    // Looked up anew on each call, because a push_back in BeginTable may move the tables.
    TTableInfo& table = FTables.back();
    AppendRow(table, BuildRow(table, AValues));
}

void TJetWriter::EndTable()
{
    TTableInfo& table = FTables.back();
    // Must come first: it adds the last data page to the list WriteMaps reads.
    FlushDataPage(table);
    WriteTdef(table);
    WriteMaps(table);
    FInTable = false;
}

void TJetWriter::Finish()
{
    if (FFinished)
        return;
    // The catalogue below uses the same row buffer, so the last table's rows have to be out of it.
    if (FInTable)
        EndTable();
    TTableInfo catalog;
    catalog.Name = QStringLiteral("MSysObjects");
    catalog.System = true;
    Layout(catalog, {{QStringLiteral("Id"), TJetType::Long},
                     {QStringLiteral("ParentId"), TJetType::Long},
                     {QStringLiteral("Name"), TJetType::Text, 255},
                     {QStringLiteral("Type"), TJetType::Integer},
                     {QStringLiteral("Flags"), TJetType::Long},
                     {QStringLiteral("LvProp"), TJetType::Ole}});
    // Pages 1 and 2 are kept for this by FNextPage starting at 3. The six columns take 285 bytes,
    // so one definition page is enough.
    catalog.TdefPage = 2;
    catalog.TdefPages = 1;
    catalog.MapPage = 1;
    // A table's Id is the number of its first definition page, which is how the catalogue leads to
    // it. LvProp stays NULL.
    auto add = [&](quint32 AId, const QString& AName, quint32 AFlags) {
        AppendRow(catalog, BuildRow(catalog, {static_cast<qint64>(AId), static_cast<qint64>(TablesContainer), AName, 1,
                                              static_cast<qint64>(AFlags), QVariant()}));
    };
    // The catalogue is not in FTables, so it lists itself here.
    add(2, catalog.Name, 0x80000002u);
    for (const TTableInfo& t : FTables)
        add(t.TdefPage, t.Name, 0);
    FlushDataPage(catalog);
    WriteTdef(catalog);
    WriteMaps(catalog);

    QByteArray header(PageSize, '\0');
    header[1] = 0x01;
    std::memcpy(header.data() + 4, "Standard Jet DB", 15);
    header[0x14] = 0x01;
    const unsigned char plain[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                   0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    std::memcpy(header.data() + 0x18, plain, sizeof plain);
    Put16(header, 0x3C, 1252);
    Put32(header, 0x3E, 0); // database key 0: pages are not encrypted
    // A constant date, not the clock, so equal calls give an equal header. The half day makes it
    // noon; the floor below drops it again.
    const double created = static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(2012, 1, 1))) + 0.5;
    const quint32 mask = static_cast<quint32>(std::floor(created));
    // Cut to 20 characters and zero-filled to 40 bytes, then XORed with the four mask bytes in
    // turn. The mask is the whole-day part of the creation date, 40909 or CD 9F 00 00, so it has
    // to match the date stored at 0x72.
    QByteArray password = Ucs2(FPassword.left(20));
    password.resize(40, '\0');
    for (int i = 0; i < 40; ++i)
        header[0x42 + i] = static_cast<char>(password[i] ^ static_cast<char>((mask >> (8 * (i % 4))) & 0xFF));
    Put32(header, 0x6E, 0x0409);
    quint64 bits = 0;
    std::memcpy(&bits, &created, sizeof bits);
    for (int i = 0; i < 8; ++i)
        header[0x72 + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    // Covers 0x18 up to 0x98, so all fields in that range must be set before this and those from
    // 0x98 on stay plain.
    Rc4(QByteArray("\xC7\xDA\x39\x6B", 4), header.data() + 0x18, 128);
    Put32(header, 0x98, 0x0654);
    std::memcpy(header.data() + 0x9C, "4.0", 4);
    WritePage(0, header);
    // The file ends after its last page.
    if (!FFile.resize(static_cast<qint64>(FNextPage) * PageSize))
        Fail(QStringLiteral("Cannot size \"%1\"").arg(FFile.fileName()));
    FFile.close();
    // From here BeginTable refuses, and another Finish returns at once.
    FFinished = true;
}
