/*
 * Keeps a dataset's cells in typed columns and orders rows by them. ConvertValue brings an
 * incoming variant to the field's type or throws; StoreCell writes such a converted value into the
 * column, and SlotValue builds a variant from it again. A row's cells share one slot number in all
 * columns, while FOrder holds the row positions. AllocateSlot reuses released slots before it
 * takes new ones and adds a block to every column when none is left. Sorting reduces each cell to
 * a 128-bit key, sorts by those keys, and reads the cells again only where keys leave the order
 * open.
 */
#include "platform/MemData.Internal.h"

#include <QLocale>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using namespace MemDataInternal;

namespace {

// Wording for the message that Fail builds; the field types that share a kind of value share a
// word.
const char* TypeName(TFieldType t)
{
    switch (t) {
    case ftString: case ftWideString: case ftMemo: case ftWideMemo: return "text";
    case ftSmallint: case ftInteger: case ftLargeint: return "integer";
    case ftBoolean: return "boolean";
    case ftFloat: case ftCurrency: return "float";
    case ftDateTime: return "date-time";
    case ftDate: return "date";
    case ftBlob: return "binary";
    }
    return "unknown";
}

const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString DateTimeMsFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

// Milliseconds are written only when there are some, so whole seconds keep the short form.
// ParseDateTime reads both forms back.
QString DateTimeText(const QDateTime& dt)
{
    return dt.toString(dt.time().msec() ? DateTimeMsFormat : DateTimeFormat);
}

// Bool is not among them: ConvertValue handles it apart, since it becomes "True" or "False" in a
// text field.
bool IsIntegralVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsFloatVariant(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// A byte array counts as text here. ConvertValue excludes blob fields itself, so that their bytes
// are not trimmed or parsed.
bool IsTextVariant(const QVariant& v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar
        || v.typeId() == QMetaType::QByteArray;
}

// Being noreturn, it may end a switch case in ConvertValue without a break or a return value.
[[noreturn]] void Fail(const QString& fieldName, const QVariant& value, TFieldType type)
{
    // A value with no text form, such as a custom type, is shown by its type name so that the
    // message still says what came in.
    const QString shown = value.canConvert<QString>() ? value.toString()
                                                      : QString::fromLatin1(value.typeName());
    throw std::invalid_argument(QStringLiteral("Field '%1': '%2' is not a valid %3 value")
                                    .arg(fieldName, shown, QString::fromLatin1(TypeName(type)))
                                    .toStdString());
}

QDateTime ParseDateTime(const QString& text)
{
    for (const QString& format : {DateTimeMsFormat, DateTimeFormat, DateFormat,
                                  QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"),
                                  QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
                                  QStringLiteral("yyyy-MM-dd HH:mm")}) {
        // The first format that fits wins. The digits are then relabelled as UTC, not converted,
        // so "2024-03-01 08:00" stays 08:00 in any time zone; a date alone becomes midnight. With
        // no match the result is an invalid date-time, which ConvertValue reports as an error.
        QDateTime dt = QDateTime::fromString(text, format);
        if (dt.isValid())
            return QDateTime(dt.date(), dt.time(), Qt::UTC);
    }
    return {};
}

bool SizedText(TFieldType type, int size)
{
    // A size of 0 or less means no limit, and memo fields are not cut whatever their size.
    return size > 0 && (type == ftString || type == ftWideString);
}

// A UTF-16 unit folded as QString::compare with Qt::CaseInsensitive folds
// it: the unit itself, the unit of the folded code point for the low half
// of a surrogate pair.
char16_t FoldedUnitSlow(const QChar* s, qsizetype i)
{
    const char16_t c = s[i].unicode();
    // The code point has to be put together before folding, as neither half has a case of its own.
    // U+10400 (D801 DC00) folds to U+10428 (D801 DC28), so its low half gives DC28.
    if (QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(s[i - 1].unicode()))
        return QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(s[i - 1].unicode(), c)));
    // A high half, or a low half without its partner, stands for itself.
    if (QChar::isSurrogate(c))
        return c;
    return QChar(c).toCaseFolded().unicode();
}

inline char16_t FoldedUnit(const QChar* s, qsizetype i)
{
    // The quick ways out must give what FoldedUnitSlow would give. Both sort keys and comparisons
    // fold through here, and a difference between them would make the order inconsistent.
    const char16_t c = s[i].unicode();
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    // CJK ideographs and Hangul syllables have no case.
    if ((c >= 0x3400 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7A4))
        return c;
    return FoldedUnitSlow(s, i);
}

// QString::compare(a, b, Qt::CaseInsensitive), but equal units (all of a
// Chinese prefix, say) are passed over without folding them.
int CompareIgnoringCase(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        // Skipping equal units is sound for surrogates too: had the high halves before them
        // differed, the loop would have returned there.
        if (pa[i] == pb[i])
            continue;
        const char16_t fa = FoldedUnit(pa, i);
        const char16_t fb = FoldedUnit(pb, i);
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    // Folding works unit by unit and leaves lengths alone, so if one text is the start of the
    // other the shorter comes first.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Compares instead of subtracting, because a difference of two 64-bit values can overflow.
int CompareNumbers(qint64 a, qint64 b) { return a < b ? -1 : a > b ? 1 : 0; }
int CompareNumbers(double a, double b)
{
    // NaN after every number and equal to itself, so that sorting has a
    // total order.
    const bool na = std::isnan(a);
    const bool nb = std::isnan(b);
    // One NaN gives 1 or -1, two give 0. With plain < a NaN would seem equal to every number,
    // which breaks the ordering std::sort requires.
    if (na || nb)
        return int(na) - int(nb);
    return a < b ? -1 : a > b ? 1 : 0;
}

// A 128-bit key per cell whose order agrees with CompareCells: the value
// itself for numbers, the first units (folded when letter case is ignored)
// or bytes for text and blobs, where equal keys leave the order open.
struct TSortKey {
    // K0 is the more significant word; numbers use it alone and leave K1 at 0.
    quint64 K0 = 0;
    quint64 K1 = 0;
};

// For cells that are not NULL: a NULL cell's stored 0 would get the same key as a real 0.
// SortKeyOf tests for NULL first.
TSortKey KeyOfCell(const TMemColumn& c, int slot, bool caseInsensitive)
{
    TSortKey key;
    switch (c.Storage) {
    case TMemColumn::Integer:
        // Flipping the sign bit turns signed order into unsigned order: -1 becomes
        // 0x7FFFFFFFFFFFFFFF, 0 becomes 0x8000000000000000.
        key.K0 = quint64(c.Ints[slot]) ^ (quint64(1) << 63);
        break;
    case TMemColumn::Real: {
        double d = c.Reals[slot];
        // All ones lies above the key of positive infinity (0xFFF0000000000000), and every NaN
        // gets the same key whatever its bits, as CompareNumbers treats them.
        if (std::isnan(d)) {
            key.K0 = ~quint64(0);
            break;
        }
        // Without this -0.0 would get a key one below that of 0.0, though CompareNumbers calls
        // them equal.
        if (d == 0)
            d = 0;   // -0.0 equals 0.0
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        // For positive numbers the bit pattern already grows with the value, so setting the top
        // bit lifts them above the negatives. Negative patterns grow as the value falls, so all
        // bits are inverted: -2.0 gives 0x3FFFFFFFFFFFFFFF and -1.0 gives 0x400FFFFFFFFFFFFF.
        key.K0 = (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
        break;
    }
    case TMemColumn::Text: {
        const QString& t = c.Texts[slot];
        const QChar* p = t.constData();
        const qsizetype n = std::min<qsizetype>(t.size(), 8);
        // Packs eight UTF-16 units, the first in the highest bits, and fills up with 0 so that a
        // shorter text sorts before its continuations. "ab" gives K0 = 0x0061006200000000 and K1 =
        // 0.
        for (qsizetype i = 0; i < 8; ++i) {
            const quint64 unit = i < n ? (caseInsensitive ? FoldedUnit(p, i) : p[i].unicode()) : 0;
            quint64& word = i < 4 ? key.K0 : key.K1;
            word = (word << 16) | unit;
        }
        break;
    }
    case TMemColumn::Blob: {
        const QByteArray& b = c.Blobs[slot];
        for (qsizetype i = 0; i < 16; ++i) {
            // The cast to quint8 matters where char is signed: a byte of 0x80 or more would
            // otherwise be sign-extended and overwrite the bytes packed before it.
            const quint64 byte = i < b.size() ? quint8(b[i]) : 0;
            quint64& word = i < 8 ? key.K0 : key.K1;
            word = (word << 8) | byte;
        }
        break;
    }
    }
    return key;
}

// Sorts entries with 128-bit keys (K0, K1) by before, which orders by the
// keys first: an American flag sort (radix sort in place, most significant
// byte first) down to small buckets, which before sorts. Digit d is byte d
// of the key from the top.
template <class TEntry, class Before>
void RadixSort(TEntry* first, TEntry* last, int digit, const Before& before)
{
    constexpr std::ptrdiff_t SmallBucket = 48;
    // Entries in this range agree in all bytes before digit. After 16 digits the keys are used up,
    // and before settles what is left, however many entries there are.
    while (last - first > SmallBucket && digit < 16) {
        const auto byteOf = [digit](const TEntry& e) {
            const quint64 word = digit < 8 ? e.K0 : e.K1;
            // Digit 0 is the top byte of K0 (shift 56), digit 7 its lowest, digit 8 the top byte
            // of K1.
            return size_t((word >> (56 - 8 * (digit & 7))) & 0xFF);
        };
        // Counts are kept one place up, so that after the running sum head[b] is where bucket b
        // starts. With three entries of byte 5 and two of byte 9, bucket 5 starts at 0 and bucket
        // 9 at 3.
        std::array<std::ptrdiff_t, 257> head{};
        for (const TEntry* e = first; e != last; ++e)
            ++head[byteOf(*e) + 1];
        // Tested on the raw counts, before they are summed. Staying in the loop spares a pass of
        // moves and a recursion for each shared byte, as with texts that have a common beginning.
        if (head[byteOf(*first) + 1] == last - first) {
            ++digit;   // one byte everywhere: on to the next
            continue;
        }
        for (size_t b = 1; b <= 256; ++b)
            head[b] += head[b - 1];
        // The bucket ends are copied because head moves forward as entries are placed.
        std::array<std::ptrdiff_t, 256> end;
        std::copy(head.begin() + 1, head.end(), end.begin());
        for (size_t b = 0; b < 256; ++b) {
            // Follows a cycle: the entry taken out is swapped into the next free place of its own
            // bucket, which yields another, until one comes up that belongs to b and fills the
            // gap. Each swap puts one entry in its final bucket, but equal entries may change
            // order, so before has to settle ties itself.
            while (head[b] < end[b]) {
                TEntry e = first[head[b]];
                size_t to = byteOf(e);
                while (to != b) {
                    std::swap(e, first[head[to]++]);
                    to = byteOf(e);
                }
                first[head[b]++] = e;
            }
        }
        std::ptrdiff_t begin = 0;
        for (size_t b = 0; b < 256; ++b) {
            // Entries of a bucket now agree in this byte too, so the recursion goes on with the
            // next one; it is at most 16 calls deep.
            if (end[b] - begin > 1)
                RadixSort(first + begin, first + end[b], digit + 1, before);
            begin = end[b];
        }
        return;
    }
    std::sort(first, last, before);
}

// Order of two cells of one column; NULL first.
int CompareCells(const TMemColumn& c, int a, int b, bool caseInsensitive)
{
    const bool na = c.IsNull(a);
    const bool nb = c.IsNull(b);
    if (na || nb)
        return int(nb) - int(na);
    switch (c.Storage) {
    case TMemColumn::Integer: return CompareNumbers(c.Ints[a], c.Ints[b]);
    case TMemColumn::Real: return CompareNumbers(c.Reals[a], c.Reals[b]);
    case TMemColumn::Text: {
        if (caseInsensitive)
            return CompareIgnoringCase(c.Texts[a], c.Texts[b]);
        const int r = QString::compare(c.Texts[a], c.Texts[b], Qt::CaseSensitive);
        // Brought down to -1, 0 or 1, so that callers can rely on the number as well as the sign.
        return (r > 0) - (r < 0);
    }
    case TMemColumn::Blob: {
        const int r = c.Blobs[a].compare(c.Blobs[b]);
        return (r > 0) - (r < 0);
    }
    }
    return 0;
}

} // namespace

// An invalid variant as the result means NULL. Otherwise the three integer types give a qlonglong,
// the date types a UTC date-time, and the rest a bool, double, text or byte array. Throws
// std::invalid_argument for a value that does not fit the type.
QVariant MemDataInternal::ConvertValue(const QString& fieldName, TFieldType type, int size, const QVariant& value)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return {};

    // Text fields keep an empty text as a value, apart from NULL, and do not trim. Floats are
    // written with 15 digits, which hides binary rounding: 0.1 + 0.2 becomes "0.3".
    if (IsTextType(type)) {
        QString text;
        if (value.typeId() == QMetaType::QDateTime)
            text = DateTimeText(value.toDateTime());
        else if (value.typeId() == QMetaType::QDate)
            text = value.toDate().toString(DateFormat);
        else if (value.typeId() == QMetaType::Bool)
            text = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else if (IsFloatVariant(value))
            text = QString::number(value.toDouble(), 'g', 15);
        else if (value.typeId() == QMetaType::QByteArray)
            text = QString::fromUtf8(value.toByteArray());
        else if (IsTextVariant(value) || IsIntegralVariant(value))
            text = value.toString();
        else
            Fail(fieldName, value, type);
        // A text that is too long goes to Truncate and is not an error, unlike a number out of
        // range.
        if (SizedText(type, size))
            Truncate(text, size);
        return text;
    }

    // Other types: an empty text means NULL.
    QString text;
    const bool isText = IsTextVariant(value) && type != ftBlob;
    if (isText) {
        text = value.toString().trimmed();
        if (text.isEmpty())
            return {};
    }

    if (IsIntegerType(type)) {
        qint64 n = 0;
        bool ok = true;
        if (isText) {
            // The whole text must be a whole number: "12" passes, "12.5" fails although the double
            // 12.5 would be rounded.
            n = text.toLongLong(&ok);
        } else if (value.typeId() == QMetaType::Bool) {
            n = value.toBool() ? 1 : 0;
        } else if (IsFloatVariant(value)) {
            const double d = value.toDouble();
            // The bound lies just under 2^63 (about 9.223e18), so std::llround cannot overflow. It
            // rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
            ok = std::isfinite(d) && std::fabs(d) < 9.2e18;
            if (ok)
                n = std::llround(d);
        } else if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
            // Values above the signed maximum would turn negative in the cast, so they are
            // refused.
            ok = value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
            n = qint64(value.toULongLong());
        } else if (IsIntegralVariant(value)) {
            n = value.toLongLong();
        } else {
            ok = false;
        }
        // Range checks come last so that they hold for every kind of input; ftLargeint needs none
        // beyond the 64 bits themselves.
        if (ok && type == ftSmallint)
            ok = n >= std::numeric_limits<qint16>::min() && n <= std::numeric_limits<qint16>::max();
        if (ok && type == ftInteger)
            ok = n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
        if (!ok)
            Fail(fieldName, value, type);
        return QVariant(qlonglong(n));
    }

    switch (type) {
    case ftBoolean: {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        // Any number but zero is true, 0.5 included.
        if (IsIntegralVariant(value) || IsFloatVariant(value))
            return value.toDouble() != 0;
        if (isText) {
            bool ok = false;
            // Numbers are tried before words, so "2" is true and "0" false; a text that is neither
            // a number nor one of the words below is an error.
            const qint64 n = text.toLongLong(&ok);
            if (ok)
                return n != 0;
            const QString lower = text.toLower();
            if (lower == u"true" || lower == u"t" || lower == u"yes" || lower == u"y")
                return true;
            if (lower == u"false" || lower == u"f" || lower == u"no" || lower == u"n")
                return false;
        }
        Fail(fieldName, value, type);
    }
    case ftFloat:
    case ftCurrency: {
        if (IsIntegralVariant(value) || IsFloatVariant(value) || value.typeId() == QMetaType::Bool)
            return value.toDouble();
        if (isText) {
            bool ok = false;
            // The C locale takes a point as the decimal sign, so the result does not depend on the
            // user's settings.
            const double d = QLocale::c().toDouble(text, &ok);
            if (ok)
                return d;
        }
        Fail(fieldName, value, type);
    }
    case ftDateTime:
    case ftDate: {
        QDateTime dt;
        if (value.typeId() == QMetaType::QDateTime) {
            // Only the digits count: a local time that a daylight-saving
            // switch skips is an invalid moment but a valid wall-clock time.
            const QDateTime in = value.toDateTime();
            // A date-time variant without a valid date or time becomes NULL, whereas a text that
            // cannot be parsed is an error.
            if (!in.date().isValid() || !in.time().isValid())
                return {};
            dt = QDateTime(in.date(), in.time(), Qt::UTC);
        } else if (value.typeId() == QMetaType::QDate) {
            if (!value.toDate().isValid())
                return {};
            dt = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
        } else if (isText) {
            dt = ParseDateTime(text);
        }
        // Also catches the kinds of value that no branch above takes, such as plain numbers, as dt
        // is still invalid then.
        if (!dt.isValid())
            Fail(fieldName, value, type);
        // With the time set to midnight, two values of the same day are equal and sort together.
        if (type == ftDate)
            dt.setTime(QTime(0, 0));
        return dt;
    }
    case ftBlob:
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        // Text given for a blob is stored as its UTF-8 bytes, untrimmed; an empty one stays an
        // empty blob and does not become NULL.
        if (value.typeId() == QMetaType::QString)
            return value.toString().toUtf8();
        Fail(fieldName, value, type);
    default:
        Fail(fieldName, value, type);
    }
}

// ---------------------------------------------------------------------------
// Slots

// A block of slots for every column, all NULL.
void TMemData::AddBlock()
{
    constexpr int size = TMemBlocks<int>::BlockSize;
    // Checked before any column grows, so hitting the limit leaves the dataset as it was.
    if (FBlockCapacity + size > MaxSlots)
        throw EMemDataError("Too many rows for one dataset");
    // All columns, masks, records and the row order grow by the same step, since one slot number
    // indexes them all. Within a column only the store that its Storage names is used.
    for (TMemColumn& c : FColumns) {
        switch (c.Storage) {
        case TMemColumn::Integer: c.Ints.AddBlock(); break;
        case TMemColumn::Real: c.Reals.AddBlock(); break;
        case TMemColumn::Text: c.Texts.AddBlock(); break;
        case TMemColumn::Blob: c.Blobs.AddBlock(); break;
        }
    }
    // All bits set marks every cell of the new slots as NULL.
    for (auto& masks : FExtraMasks)
        masks->AddBlock(~quint64(0));
    FBlockCapacity += size;
    FRecords.AddBlock();
    FOrder.Grow(FBlockCapacity);
}

int TMemData::AllocateSlot()
{
    // The slot released last is reused first. Its mask says NULL, but its cells still hold the
    // removed row's values, so whoever fills it must set or clear each of them.
    if (!FFreeSlots.empty()) {
        const int slot = FFreeSlots.back();
        FFreeSlots.pop_back();
        return slot;
    }
    if (FSlotCount == FBlockCapacity)
        AddBlock();
    // Slots below FRetainedSlots still hold cells of an earlier load. They are wiped one by one as
    // they are taken, so that replacing the rows need not clear them all at once.
    if (FSlotCount < FRetainedSlots)
        WipeSlot(FSlotCount);
    return FSlotCount++;
}

// A slot of a replaced load, made as a new block's: every cell NULL and
// empty, no row.
void TMemData::WipeSlot(int slot)
{
    for (TMemColumn& c : FColumns) {
        switch (c.Storage) {
        case TMemColumn::Integer: c.Ints[slot] = 0; break;
        case TMemColumn::Real: c.Reals[slot] = 0.0; break;
        case TMemColumn::Text: c.Texts[slot] = QString(); break;
        case TMemColumn::Blob: c.Blobs[slot] = QByteArray(); break;
        }
    }
    for (auto& masks : FExtraMasks)
        (*masks)[slot] = ~quint64(0);
    // A fresh record has no bookmark either, so bookmarks of the former row no longer find this
    // slot.
    FRecords[slot] = TMemSlotRecord();
}


// Gives a removed row's slot back. Only its NULL mask is set (one word);
// the values, a text's memory included, are cleared when the slot is
// filled again (Post, LoadFromStatement) or the rows are replaced, so that
// a delete touches no column block.
void TMemData::ReleaseSlot(int slot)
{
    // The record's Bookmark is left as it is, and that is what IsLiveSlot and SlotOfBookmark go
    // by.
    FRecords[slot].NullMask = ~quint64(0);
    for (auto& masks : FExtraMasks)
        (*masks)[slot] = ~quint64(0);
    // A slot may be given back only once per use; a second entry in the list would hand it to two
    // rows.
    FFreeSlots.push_back(slot);
}

// A NULL cell holding 0, 0.0 or an empty value.
void TMemData::ClearCell(int slot, int fieldIndex)
{
    TMemColumn& c = FColumns[size_t(fieldIndex)];
    switch (c.Storage) {
    case TMemColumn::Integer: c.Ints[slot] = 0; break;
    case TMemColumn::Real: c.Reals[slot] = 0.0; break;
    case TMemColumn::Text: c.Texts[slot] = QString(); break;
    case TMemColumn::Blob: c.Blobs[slot] = QByteArray(); break;
    }
    // Value and mask are set together: the value gives up the memory of the old text or blob, the
    // mask is what readers test.
    SetNull(slot, fieldIndex, true);
}

// Expects a value as ConvertValue returns it. The result tells whether the cell changed; for a
// text or blob that was not NULL this needs tellChange, without which it is false even if the
// value differs.
bool TMemData::StoreCell(int slot, int fieldIndex, const QVariant& converted, bool tellChange)
{
    TMemColumn& c = FColumns[fieldIndex];
    const bool wasNull = c.IsNull(slot);
    if (!converted.isValid()) {
        ClearCell(slot, fieldIndex);
        return !wasNull;
    }
    // Going from NULL to a value is a change even if the cell already held the same 0 or empty
    // text underneath.
    bool changed = wasNull;
    switch (c.Storage) {
    case TMemColumn::Integer: {
        const qint64 v = IntOf(c.Type, converted);
        changed = changed || c.Ints[slot] != v;
        c.Ints[slot] = v;
        break;
    }
    case TMemColumn::Real: {
        const double v = converted.toDouble();
        // Written as a negated equality so that NaN counts as different, even from a stored NaN.
        changed = changed || !(c.Reals[slot] == v);
        c.Reals[slot] = v;
        break;
    }
    case TMemColumn::Text: {
        // Comparing reads the old text, likely out of the cache by now.
        QString v = converted.toString();
        changed = changed || (tellChange && c.Texts[slot] != v);
        c.Texts[slot] = std::move(v);
        break;
    }
    case TMemColumn::Blob: {
        QByteArray v = converted.toByteArray();
        changed = changed || (tellChange && c.Blobs[slot] != v);
        c.Blobs[slot] = std::move(v);
        break;
    }
    }
    SetNull(slot, fieldIndex, false);
    return changed;
}

QVariant TMemData::SlotValue(int slot, int fieldIndex) const
{
    const TMemColumn& c = FColumns[fieldIndex];
    // The mask is asked first, because a NULL cell may still hold the value of a removed row.
    if (c.IsNull(slot))
        return {};
    // Goes by field type and not by storage: booleans, dates and integers all lie in Ints and need
    // the type to become the right variant. Dates are read in UTC, matching how ConvertValue
    // labels them, so the digits come back unchanged.
    switch (c.Type) {
    case ftBoolean: return c.Ints[slot] != 0;
    case ftDateTime:
    case ftDate: return QDateTime::fromMSecsSinceEpoch(c.Ints[slot], Qt::UTC);
    case ftSmallint:
    case ftInteger:
    case ftLargeint: return QVariant(qlonglong(c.Ints[slot]));
    case ftFloat:
    case ftCurrency: return c.Reals[slot];
    case ftBlob: return c.Blobs[slot];
    default: return c.Texts[slot];
    }
}

bool TMemData::IsLiveSlot(int slot) const
{
    CheckThread();
    // The bounds are tested before the record is read. A Bookmark of 0 marks a slot that holds no
    // row.
    return slot >= 0 && slot < FSlotCount && FRecords[slot].Bookmark != 0;
}

int TMemData::SlotAt(int row) const
{
    CheckThread();
    return FOrder.At(FRoot, row);
}

int TMemData::RowOfSlot(int slot) const
{
    // A slot without a row has no place in the order, so FOrder is asked for live ones only.
    return IsLiveSlot(slot) ? FOrder.PositionOf(slot) : -1;
}

int TMemData::SlotOfBookmark(const TBookmark& bookmark) const
{
    CheckThread();
    if (bookmark.Id <= 0)
        return TRowOrder::Nil;
    // The low bits of a bookmark's Id carry its slot, which makes the lookup direct. The mask
    // works because MaxSlots is a power of two, and that must stay so.
    const int slot = int(bookmark.Id & (MaxSlots - 1));
    // The whole Id is compared, not just the slot part, so the bookmark of a removed row does not
    // match a later row that reuses the slot under another Id.
    if (slot >= FSlotCount || FRecords[slot].Bookmark != bookmark.Id)
        return TRowOrder::Nil;
    return slot;
}

int TMemData::CompareSlots(int fieldIndex, int slotA, int slotB, Qt::CaseSensitivity cs) const
{
    return CompareCells(FColumns[fieldIndex], slotA, slotB, cs == Qt::CaseInsensitive);
}

TMemSortKey TMemData::SortKeyOf(int slot, int fieldIndex, Qt::CaseSensitivity cs) const
{
    const TMemColumn& c = FColumns[size_t(fieldIndex)];
    // A Length of -1 stands for NULL, which CompareSortKeys puts first.
    if (c.IsNull(slot))
        return {0, 0, -1, true};
    const TSortKey key = KeyOfCell(c, slot, cs == Qt::CaseInsensitive);
    TMemSortKey result{key.K0, key.K1, 0, true};
    if (c.Storage == TMemColumn::Text || c.Storage == TMemColumn::Blob) {
        const qsizetype inKey = c.Storage == TMemColumn::Text ? 8 : 16;
        const qsizetype size = c.Storage == TMemColumn::Text ? c.Texts[slot].size() : c.Blobs[slot].size();
        // Capped at one more than the key holds (9 units or 17 bytes), which is enough to tell
        // that something is left over and small enough for the seven bits SortSlots has for it.
        // "abcdefgh" gives 8 and is complete, "abcdefghi" gives 9 and is not.
        result.Length = int(std::min(size, inKey + 1));
        result.Complete = size <= inKey;
    }
    return result;
}

// Returns -1, 0 or 1, or 2 when the keys cannot decide and the cells themselves must be compared.
int TMemData::CompareSortKeys(const TMemSortKey& a, const TMemSortKey& b)
{
    const bool na = a.Length < 0;
    const bool nb = b.Length < 0;
    if (na || nb)
        return int(nb) - int(na);
    if (a.K0 != b.K0)
        return a.K0 < b.K0 ? -1 : 1;
    if (a.K1 != b.K1)
        return a.K1 < b.K1 ? -1 : 1;
    // Equal words prove equality only if both values fit entirely and have the same length. The
    // length matters because padding looks like a real zero: "a" and "a" followed by U+0000 have
    // the same words.
    return a.Complete && b.Complete && a.Length == b.Length ? 0 : 2;
}

// Reorders rows, a list of slots, in place. If keys is given, it receives each row's key at the
// index of its slot, in ascending form whatever the direction asked for.
void TMemData::SortSlots(std::vector<int>& rows, int fieldIndex, bool ascending, Qt::CaseSensitivity cs,
                         bool stable, std::vector<TMemSortKey>* keys) const
{
    CheckThread();
    const size_t n = rows.size();
    const TMemColumn& c = FColumns[size_t(fieldIndex)];
    const bool ci = cs == Qt::CaseInsensitive;
    // What is sorted: a row's key words (in the order asked for), its slot,
    // and its position in rows with the rest of its key (length and
    // whether complete), 24 bytes, so that comparisons read the entries
    // alone until keys tie and the array is small.
    struct TEntry {
        quint64 K0;
        quint64 K1;
        int Slot;
        quint32 Meta;   // position << 8 | complete << 7 | length
        TMemSortKey Key(bool ascending) const
        {
            // Undoes the inversion made for a descending sort, so that CompareSortKeys sees the
            // key as SortKeyOf made it.
            return {ascending ? K0 : ~K0, ascending ? K1 : ~K1, int(Meta & 0x7F), (Meta & 0x80) != 0};
        }
    };
    static_assert(sizeof(TEntry) == 24);
    // Position and the 8 bits for length and completeness share one 32-bit word.
    static_assert(MaxSlots <= (1 << 24), "positions must fit in 24 bits");
    std::vector<TEntry> values;
    std::vector<TEntry> nulls;
    values.reserve(n);
    // Enlarged but not cleared: entries for slots that are not in rows keep what they held.
    if (keys && keys->size() < size_t(FSlotCount))
        keys->resize(size_t(FSlotCount));
    constexpr size_t Ahead = 8;
    for (size_t i = 0; i < n; ++i) {
        // The text of a row a few ahead is fetched meanwhile: texts lie
        // scattered over the heap.
        if (c.Storage == TMemColumn::Text && i + Ahead < n)
            __builtin_prefetch(c.Texts[rows[i + Ahead]].constData());
        const int slot = rows[i];
        const TMemSortKey key = SortKeyOf(slot, fieldIndex, cs);
        if (keys)
            (*keys)[size_t(slot)] = key;
        // Row 3 holding the text "ab" gives 3 << 8 | 0x80 | 2 = 0x382. The -1 of a NULL is raised
        // to 0, since it would otherwise set every bit of the word.
        const quint32 meta = quint32(i) << 8 | (key.Complete ? 0x80u : 0u) | quint32(std::max(key.Length, 0));
        // NULLs are set apart because their zero words would mix with real keys. For a descending
        // order the words are inverted, so the radix sort can run upwards in both directions.
        if (key.Length < 0)
            nulls.push_back({0, 0, slot, meta});
        else if (ascending)
            values.push_back({key.K0, key.K1, slot, meta});
        else
            values.push_back({~key.K0, ~key.K1, slot, meta});
    }
    // Rows with equal values keep their order in rows when stable, else go
    // by bookmark (creation order).
    const auto tieBefore = [&](const TEntry& a, const TEntry& b) {
        // The position fills the high bits of Meta and differs between entries, so the low bits
        // have no say. RadixSort does not keep equal entries in order, so the position has to do
        // it.
        return stable ? a.Meta < b.Meta : FRecords[a.Slot].Bookmark < FRecords[b.Slot].Bookmark;
    };
    const auto before = [&](const TEntry& a, const TEntry& b) {
        if (a.K0 != b.K0)
            return a.K0 < b.K0;
        if (a.K1 != b.K1)
            return a.K1 < b.K1;
        // The words are equal here, so the answer is 0 or 2; only 2 costs a look at the cells.
        int r = CompareSortKeys(a.Key(ascending), b.Key(ascending));
        if (r == 2)
            r = CompareCells(c, a.Slot, b.Slot, ci);
        // CompareCells knows nothing of the direction, so its result is turned round here. Ties
        // are not: equal rows keep the same order among themselves in a descending sort.
        if (r != 0)
            return ascending ? r < 0 : r > 0;
        return tieBefore(a, b);
    };
    RadixSort(values.data(), values.data() + values.size(), 0, before);
    std::sort(nulls.begin(), nulls.end(), tieBefore);
    size_t i = 0;
    // rows is overwritten only now, when each slot has been copied into an entry.
    auto take = [&](const std::vector<TEntry>& entries) {
        for (const TEntry& e : entries)
            rows[i++] = e.Slot;
    };
    // NULLs come first when ascending and last when descending, so one direction mirrors the
    // other.
    if (ascending)
        take(nulls);
    take(values);
    if (!ascending)
        take(nulls);
}

TBookmark TMemData::SlotBookmark(int slot) const
{
    CheckThread();
    if (slot < 0 || slot >= FSlotCount)
        return {};
    // For a slot without a row this is Id 0, which SlotOfBookmark turns down.
    return {FRecords[slot].Bookmark};
}
