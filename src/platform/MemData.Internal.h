#pragma once
// What the parts of TMemData share: bookmark serials, field type classes,
// value conversion, the sinks that hash, match and write key texts, and
// the scope counters. Included by MemData*.cpp only.
#include "platform/MemData.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace MemDataInternal {

// Bookmark = serial << SlotBits | slot. The serial is unique in the process.
constexpr int SlotBits = 24;
constexpr int MaxSlots = 1 << SlotBits;
inline std::atomic<qint64> NextBookmarkSerial{1};

inline qint64 NewBookmark(int slot)
{
    return (NextBookmarkSerial.fetch_add(1, std::memory_order_relaxed) << SlotBits) | slot;
}

inline bool IsTextType(TFieldType t)
{
    return t == ftString || t == ftWideString || t == ftMemo || t == ftWideMemo;
}

inline bool IsIntegerType(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftLargeint;
}

inline bool IsDateType(TFieldType t)
{
    return t == ftDateTime || t == ftDate;
}

inline TMemColumn::TStorage StorageOf(TFieldType t)
{
    if (IsTextType(t))
        return TMemColumn::Text;
    if (t == ftFloat || t == ftCurrency)
        return TMemColumn::Real;
    if (t == ftBlob)
        return TMemColumn::Blob;
    return TMemColumn::Integer;
}

inline const QString DateFormat = QStringLiteral("yyyy-MM-dd");

// A sized text keeps at most size UTF-16 units and never half of a
// surrogate pair.
inline void Truncate(QString& text, int size)
{
    if (size <= 0 || text.size() <= size)
        return;
    qsizetype keep = size;
    if (text.at(keep - 1).isHighSurrogate() && text.at(keep).isLowSurrogate())
        --keep;
    text.truncate(keep);
}

// The stored form of value for a field of type type (see MemData.h).
QVariant ConvertValue(const QString& fieldName, TFieldType type, int size, const QVariant& value);

// The stored integer of a converted value in an Integer column.
inline qint64 IntOf(TFieldType type, const QVariant& converted)
{
    if (IsDateType(type))
        return converted.toDateTime().toMSecsSinceEpoch();
    if (type == ftBoolean)
        return converted.toBool() ? 1 : 0;
    return converted.toLongLong();
}

// Sinks of key text: one hashes it, one compares it with a given key, one
// builds it.
struct THashSink {
    quint64 H = 1469598103934665603ULL;   // FNV-1a over UTF-16 units
    void Put(char16_t c)
    {
        H ^= c;
        H *= 1099511628211ULL;
    }
    void Put(QStringView s)
    {
        for (const QChar c : s)
            Put(char16_t(c.unicode()));
    }
    std::uint32_t Result() const { return std::uint32_t(H ^ (H >> 32)); }
};

struct TMatchSink {
    QStringView Target;
    qsizetype Pos = 0;
    bool Ok = true;
    void Put(char16_t c)
    {
        if (Ok && Pos < Target.size() && Target[Pos].unicode() == c)
            ++Pos;
        else
            Ok = false;
    }
    void Put(QStringView s)
    {
        if (Ok && Pos + s.size() <= Target.size() && Target.mid(Pos, s.size()) == s)
            Pos += s.size();
        else
            Ok = false;
    }
    bool Matched() const { return Ok && Pos == Target.size(); }
};

struct TTextSink {
    QString Text;
    void Put(char16_t c) { Text.append(QChar(c)); }
    void Put(QStringView s) { Text.append(s); }
};

template <class Sink>
inline void PutDecimal(qint64 v, Sink& sink)
{
    char16_t buf[24];
    int n = 0;
    quint64 u = v < 0 ? 0 - quint64(v) : quint64(v);
    do {
        buf[n++] = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0)
        sink.Put(u'-');
    while (n > 0)
        sink.Put(buf[--n]);
}

template <class Sink>
inline void PutCell(const TMemColumn& c, int slot, Sink& sink)
{
    if (c.IsNull(slot))
        return;
    switch (c.Storage) {
    case TMemColumn::Text: sink.Put(QStringView(c.Texts[slot])); break;
    case TMemColumn::Integer: PutDecimal(c.Ints[slot], sink); break;
    case TMemColumn::Real: sink.Put(QStringView(QString::number(c.Reals[slot], 'g', 15))); break;
    case TMemColumn::Blob: sink.Put(QStringView(QString::fromLatin1(c.Blobs[slot].toHex()))); break;
    }
}

} // namespace MemDataInternal

// Counts a running post or delete hook (the dataset refuses changes while
// one runs) or a notification of views (the same), and undoes it on any exit.
class TMemData::TScope {
public:
    explicit TScope(int& counter) : FCounter(counter) { ++FCounter; }
    ~TScope() { --FCounter; }
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;
private:
    int& FCounter;
};

inline void TMemData::SetNull(int slot, int fieldIndex, bool null)
{
    quint64& mask = fieldIndex < 64 ? FRecords[slot].NullMask : (*FExtraMasks[size_t(fieldIndex) / 64 - 1])[slot];
    const quint64 bit = quint64(1) << (fieldIndex % 64);
    mask = null ? mask | bit : mask & ~bit;
}
