#include "platform/MemData.h"

#include "platform/SqlCipher.h"

#include <QLocale>
#include <QtGlobal>

#include <atomic>
#include <optional>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Bookmark = serial << SlotBits | slot. The serial is unique in the process.
constexpr int SlotBits = 24;
constexpr int MaxSlots = 1 << SlotBits;
std::atomic<qint64> NextBookmarkSerial{1};

qint64 NewBookmark(int slot)
{
    return (NextBookmarkSerial.fetch_add(1, std::memory_order_relaxed) << SlotBits) | slot;
}

// Stored seconds that a date can hold: the years 1 to 9999, as SQLite's own
// date functions.
constexpr qint64 MinStoredSeconds = -62135596800LL;   // 0001-01-01 00:00:00
constexpr qint64 MaxStoredSeconds = 253402300799LL;   // 9999-12-31 23:59:59
constexpr qint64 MsPerDay = 86400000LL;

// Field names compare without regard to ASCII letter case only.
QString NameKey(const QString& name)
{
    QString key = name;
    for (QChar& c : key) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return key;
}

bool IsTextType(TFieldType t)
{
    return t == ftString || t == ftWideString || t == ftMemo || t == ftWideMemo;
}

bool IsIntegerType(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftLargeint;
}

bool IsDateType(TFieldType t)
{
    return t == ftDateTime || t == ftDate;
}

TMemColumn::TStorage StorageOf(TFieldType t)
{
    if (IsTextType(t))
        return TMemColumn::Text;
    if (t == ftFloat || t == ftCurrency)
        return TMemColumn::Real;
    if (t == ftBlob)
        return TMemColumn::Blob;
    return TMemColumn::Integer;
}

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
const QString DateFormat = QStringLiteral("yyyy-MM-dd");

QString DateTimeText(const QDateTime& dt)
{
    return dt.toString(dt.time().msec() ? DateTimeMsFormat : DateTimeFormat);
}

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

bool IsTextVariant(const QVariant& v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar
        || v.typeId() == QMetaType::QByteArray;
}

[[noreturn]] void Fail(const QString& fieldName, const QVariant& value, TFieldType type)
{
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
        QDateTime dt = QDateTime::fromString(text, format);
        if (dt.isValid())
            return QDateTime(dt.date(), dt.time(), Qt::UTC);
    }
    return {};
}

// A sized text keeps at most size UTF-16 units and never half of a
// surrogate pair.
void Truncate(QString& text, int size)
{
    if (size <= 0 || text.size() <= size)
        return;
    qsizetype keep = size;
    if (text.at(keep - 1).isHighSurrogate() && text.at(keep).isLowSurrogate())
        --keep;
    text.truncate(keep);
}

bool SizedText(TFieldType type, int size)
{
    return size > 0 && (type == ftString || type == ftWideString);
}

// The stored form of value for a field of type type (see MemData.h).
QVariant ConvertValue(const QString& fieldName, TFieldType type, int size, const QVariant& value)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return {};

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
            n = text.toLongLong(&ok);
        } else if (value.typeId() == QMetaType::Bool) {
            n = value.toBool() ? 1 : 0;
        } else if (IsFloatVariant(value)) {
            const double d = value.toDouble();
            ok = std::isfinite(d) && std::fabs(d) < 9.2e18;
            if (ok)
                n = std::llround(d);
        } else if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
            ok = value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
            n = qint64(value.toULongLong());
        } else if (IsIntegralVariant(value)) {
            n = value.toLongLong();
        } else {
            ok = false;
        }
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
        if (IsIntegralVariant(value) || IsFloatVariant(value))
            return value.toDouble() != 0;
        if (isText) {
            bool ok = false;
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
        if (!dt.isValid())
            Fail(fieldName, value, type);
        if (type == ftDate)
            dt.setTime(QTime(0, 0));
        return dt;
    }
    case ftBlob:
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        if (value.typeId() == QMetaType::QString)
            return value.toString().toUtf8();
        Fail(fieldName, value, type);
    default:
        Fail(fieldName, value, type);
    }
}

// The stored integer of a converted value in an Integer column.
qint64 IntOf(TFieldType type, const QVariant& converted)
{
    if (IsDateType(type))
        return converted.toDateTime().toMSecsSinceEpoch();
    if (type == ftBoolean)
        return converted.toBool() ? 1 : 0;
    return converted.toLongLong();
}

qint64 FloorToDay(qint64 ms)
{
    qint64 rest = ms % MsPerDay;
    if (rest < 0)
        rest += MsPerDay;
    return ms - rest;
}

// A UTF-16 unit folded as QString::compare with Qt::CaseInsensitive folds
// it: the unit itself, the unit of the folded code point for the low half
// of a surrogate pair.
char16_t FoldedUnitSlow(const QChar* s, qsizetype i)
{
    const char16_t c = s[i].unicode();
    if (QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(s[i - 1].unicode()))
        return QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(s[i - 1].unicode(), c)));
    if (QChar::isSurrogate(c))
        return c;
    return QChar(c).toCaseFolded().unicode();
}

inline char16_t FoldedUnit(const QChar* s, qsizetype i)
{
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
        if (pa[i] == pb[i])
            continue;
        const char16_t fa = FoldedUnit(pa, i);
        const char16_t fb = FoldedUnit(pb, i);
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int Compare3(qint64 a, qint64 b) { return a < b ? -1 : a > b ? 1 : 0; }
int Compare3(double a, double b)
{
    // NaN after every number and equal to itself, so that sorting has a
    // total order.
    const bool na = std::isnan(a);
    const bool nb = std::isnan(b);
    if (na || nb)
        return int(na) - int(nb);
    return a < b ? -1 : a > b ? 1 : 0;
}

// A 128-bit key per cell whose order agrees with CompareCells: the value
// itself for numbers, the first units (folded when letter case is ignored)
// or bytes for text and blobs, where equal keys leave the order open.
struct TSortKey {
    quint64 K0 = 0;
    quint64 K1 = 0;
};

TSortKey KeyOfCell(const TMemColumn& c, int slot, bool caseInsensitive)
{
    TSortKey key;
    switch (c.Storage) {
    case TMemColumn::Integer:
        key.K0 = quint64(c.Ints[slot]) ^ (quint64(1) << 63);
        break;
    case TMemColumn::Real: {
        double d = c.Reals[slot];
        if (std::isnan(d)) {
            key.K0 = ~quint64(0);
            break;
        }
        if (d == 0)
            d = 0;   // -0.0 equals 0.0
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        key.K0 = (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
        break;
    }
    case TMemColumn::Text: {
        const QString& t = c.Texts[slot];
        const QChar* p = t.constData();
        const qsizetype n = std::min<qsizetype>(t.size(), 8);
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
            const quint64 byte = i < b.size() ? quint8(b[i]) : 0;
            quint64& word = i < 8 ? key.K0 : key.K1;
            word = (word << 8) | byte;
        }
        break;
    }
    }
    return key;
}

// Order of two cells of one column; NULL first.
int CompareCells(const TMemColumn& c, int a, int b, bool caseInsensitive)
{
    const bool na = c.IsNull(a);
    const bool nb = c.IsNull(b);
    if (na || nb)
        return int(nb) - int(na);
    switch (c.Storage) {
    case TMemColumn::Integer: return Compare3(c.Ints[a], c.Ints[b]);
    case TMemColumn::Real: return Compare3(c.Reals[a], c.Reals[b]);
    case TMemColumn::Text: {
        if (caseInsensitive)
            return CompareIgnoringCase(c.Texts[a], c.Texts[b]);
        const int r = QString::compare(c.Texts[a], c.Texts[b], Qt::CaseSensitive);
        return (r > 0) - (r < 0);
    }
    case TMemColumn::Blob: {
        const int r = c.Blobs[a].compare(c.Blobs[b]);
        return (r > 0) - (r < 0);
    }
    }
    return 0;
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
void PutDecimal(qint64 v, Sink& sink)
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
void PutCell(const TMemColumn& c, int slot, Sink& sink)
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

} // namespace

// ---------------------------------------------------------------------------
// Scopes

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

// ---------------------------------------------------------------------------
// TMemField

TMemField::TMemField(TMemData* dataSet, const QString& name, TFieldType type, int size, int index)
    : FDataSet(dataSet), FName(name), FType(type), FSize(size), FIndex(index)
{
}

bool TMemField::IsTextField() const { return IsTextType(FType); }

QVariant TMemField::Value() const { return FDataSet->CurrentValue(FIndex); }

QVariant TMemField::OldValue() const { return FDataSet->StoredValue(FIndex); }

bool TMemField::IsNull() const
{
    const TMemData& d = *FDataSet;
    if (d.FState == dsBrowse && d.FCurrent != TRowOrder::Nil) {
        d.CheckThread();
        return d.FColumns[FIndex].IsNull(d.FCurrent);
    }
    return !Value().isValid();
}

void TMemField::SetValue(const QVariant& value)
{
    FDataSet->WriteValue(FIndex, Convert(value));
}

QVariant TMemField::Convert(const QVariant& value) const
{
    return ConvertValue(FName, FType, FSize, value);
}

QString TMemField::AsString() const
{
    const TMemData& d = *FDataSet;
    if (IsTextType(FType) && d.FState == dsBrowse && d.FCurrent != TRowOrder::Nil) {
        d.CheckThread();
        return d.FColumns[FIndex].Texts[d.FCurrent];
    }
    const QVariant v = Value();
    if (!v.isValid())
        return {};
    if (FType == ftDate)
        return v.toDateTime().toString(DateFormat);
    return ConvertValue(FName, ftMemo, 0, v).toString();
}

int TMemField::AsInteger() const
{
    return int(ConvertValue(FName, ftInteger, 0, Value()).toLongLong());
}

qint64 TMemField::AsLargeInt() const
{
    const TMemData& d = *FDataSet;
    if (IsIntegerType(FType) && d.FState == dsBrowse && d.FCurrent != TRowOrder::Nil) {
        d.CheckThread();
        return d.FColumns[FIndex].Ints[d.FCurrent];
    }
    return ConvertValue(FName, ftLargeint, 0, Value()).toLongLong();
}

double TMemField::AsFloat() const
{
    return ConvertValue(FName, ftFloat, 0, Value()).toDouble();
}

bool TMemField::AsBoolean() const
{
    const TMemData& d = *FDataSet;
    if (FType == ftBoolean && d.FState == dsBrowse && d.FCurrent != TRowOrder::Nil) {
        d.CheckThread();
        return d.FColumns[FIndex].Ints[d.FCurrent] != 0;
    }
    return ConvertValue(FName, ftBoolean, 0, Value()).toBool();
}

QDateTime TMemField::AsDateTime() const
{
    return ConvertValue(FName, ftDateTime, 0, Value()).toDateTime();
}

QByteArray TMemField::AsBytes() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return AsString().toUtf8();
}

// ---------------------------------------------------------------------------
// TMemData: fields, open and close

template <class F>
void TMemData::Notify(F&& f)
{
    TScope busy(FNotifying);
    const auto observers = FObservers;
    for (IMemDataObserver* o : observers) {
        // An observer removed by an earlier one is not told.
        if (std::find(FObservers.begin(), FObservers.end(), o) != FObservers.end())
            f(o);
    }
}

TMemData::TMemData() : FOwner(std::this_thread::get_id())
{
}

TMemData::~TMemData()
{
    CheckThread();
    const auto observers = FObservers;
    for (IMemDataObserver* o : observers)
        o->MemDataDestroyed(this);
}

void TMemData::CheckThread() const
{
#ifndef NDEBUG
    if (std::this_thread::get_id() != FOwner)
        qFatal("TMemData used from a thread other than the one that created it");
#endif
}

void TMemData::CheckActive() const
{
    if (!Active())
        throw EMemDataError("Dataset is not open");
}

void TMemData::CheckMayChange(const char* what) const
{
    CheckThread();
    if (FHookDepth > 0)
        throw EMemDataError(std::string("Cannot ") + what + " inside a post or delete hook");
    if (FNotifying > 0)
        throw EMemDataError(std::string("Cannot ") + what + " while views are being told of a change");
}

TMemField* TMemData::AddField(const QString& name, TFieldType type, int size)
{
    CheckThread();
    if (Active())
        throw EMemDataError("Cannot add field '" + name.toStdString() + "' to an open dataset");
    if (name.isEmpty())
        throw EMemDataError("A field needs a name");
    const QString key = NameKey(name);
    if (FFieldIndex.contains(key))
        throw EMemDataError("Duplicate field name '" + name.toStdString() + "'");
    const int index = FieldCount();
    std::unique_ptr<TMemField> field;
    if (index < int(FRetiredFields.size()) && FRetiredFields[index]) {
        const TMemField& old = *FRetiredFields[index];
        if (old.FName == name && old.FType == type && old.FSize == size)
            field = std::move(FRetiredFields[index]);
    }
    if (!field)
        field.reset(new TMemField(this, name, type, size, index));
    FFields.push_back(std::move(field));
    FFieldList.push_back(FFields.back().get());
    FFieldIndex.insert(key, index);
    TMemColumn column;
    column.Type = type;
    column.Storage = StorageOf(type);
    // Fields 0..63 keep their NULL flags in the slot's record; more fields
    // (not used by the program) in masks of their own.
    column.Records = &FRecords;
    if (index >= 64) {
        while (FExtraMasks.size() < size_t(index / 64))
            FExtraMasks.push_back(std::make_unique<TMemBlocks<quint64>>());
        column.ExtraMasks = FExtraMasks[size_t(index / 64) - 1].get();
    }
    column.NullBit = quint64(1) << (index % 64);
    FColumns.push_back(std::move(column));
    return FFieldList.back();
}

TMemField* TMemData::FindField(const QString& name) const
{
    CheckThread();
    const auto it = FFieldIndex.constFind(NameKey(name));
    return it == FFieldIndex.cend() ? nullptr : FFieldList[*it];
}

TMemField* TMemData::FieldByName(const QString& name) const
{
    TMemField* field = FindField(name);
    if (!field)
        throw std::invalid_argument("Field '" + name.toStdString() + "' not found");
    return field;
}

void TMemData::ClearFields()
{
    CheckThread();
    if (Active())
        throw EMemDataError("Cannot clear the fields of an open dataset");
    FRetiredFields.resize(std::max(FRetiredFields.size(), FFields.size()));
    for (size_t i = 0; i < FFields.size(); ++i)
        FRetiredFields[i] = std::move(FFields[i]);
    FFields.clear();
    FFieldList.clear();
    FFieldIndex.clear();
    FColumns.clear();
    FExtraMasks.clear();
    FKeyFields.clear();
    UpdateKeyText();
}

void TMemData::ResolveKey()
{
    FKeyFields.clear();
    for (const QString& name : std::as_const(FKeyFieldNames)) {
        const TMemField* field = FindField(name);
        if (!field)
            throw std::invalid_argument("Key field '" + name.toStdString() + "' not found");
        FKeyFields.push_back(field->Index());
    }
    UpdateKeyText();
}

void TMemData::Open()
{
    CheckThread();
    if (Active())
        return;
    CheckMayChange("open");
    if (FLoadDepth > 0)
        throw EMemDataError("Cannot open a dataset while it is being loaded");
    FRetiredFields.clear();
    Notify([](IMemDataObserver* o) { o->BeginReset(); });
    FState = dsBrowse;
    FCurrent = TRowOrder::Nil;
    FEof = FBof = true;
    bool keyOk = true;
    try {
        ResolveKey();
    } catch (const std::invalid_argument&) {
        keyOk = false;
        FKeyFields.clear();
        UpdateKeyText();
    }
    Notify([](IMemDataObserver* o) { o->EndReset(); });
    if (!keyOk)
        ResolveKey();   // raises, naming the missing field; the dataset is open
}

void TMemData::Close()
{
    CheckThread();
    if (!Active())
        return;
    CheckMayChange("close");
    if (FLoadDepth > 0)
        throw EMemDataError("Cannot close a dataset while it is being loaded");
    if (FReloadPending)
        FinishReload();
    Cancel();
    DiscardBatch();
    Notify([](IMemDataObserver* o) { o->BeginReset(); });
    ResetStorage();
    FState = dsInactive;
    Notify([](IMemDataObserver* o) { o->EndReset(); });
}

void TMemData::ResetStorage()
{
    for (TMemColumn& c : FColumns) {
        c.Ints.Clear();
        c.Reals.Clear();
        c.Texts.Clear();
        c.Blobs.Clear();
    }
    for (auto& masks : FExtraMasks)
        masks->Clear();
    FSlotCount = 0;
    FBlockCapacity = 0;
    FRecords.Clear();
    std::vector<int>().swap(FFreeSlots);
    std::vector<int>().swap(FPendingFree);
    FOrder = TRowOrder();
    FRoot = TRowOrder::Nil;
    std::vector<TKeyEntry>().swap(FKeyTable);
    FKeyCount = 0;
    FBatch = TMemDataBatch();
    FCurrent = TRowOrder::Nil;
    FEof = FBof = true;
}

// ---------------------------------------------------------------------------
// Reload

void TMemData::BeginLoad(bool redefineFields)
{
    CheckMayChange("start a load");
    if (FLoadDepth > 0)
        throw EMemDataError("A load is already running");
    if (!redefineFields)
        CheckActive();
    Cancel();
    ++FLoadDepth;
    StartReload();
    FDefsBeforeLoad.clear();
    if (Active()) {
        for (const TMemField* f : FFieldList)
            FDefsBeforeLoad.push_back({f->FName, f->FType, f->FSize});
    } else {
        FFieldsChanged = true;   // the views had no columns
    }
    ResetStorage();
    if (redefineFields) {
        FRedefining = true;
        FState = dsInactive;
        ClearFields();
    }
}

void TMemData::EndLoad()
{
    CheckThread();
    if (FLoadDepth == 0)
        return;
    --FLoadDepth;
    bool keyOk = true;
    if (FRedefining) {
        FRedefining = false;
        FRetiredFields.clear();
        std::vector<TFieldDef> defs;
        for (const TMemField* f : FFieldList)
            defs.push_back({f->FName, f->FType, f->FSize});
        if (defs != FDefsBeforeLoad)
            FFieldsChanged = true;
        FState = dsBrowse;
        FCurrent = TRowOrder::Nil;
        FEof = FBof = true;
        try {
            ResolveKey();
        } catch (const std::invalid_argument&) {
            keyOk = false;
            FKeyFields.clear();
        }
    }
    if (FUpdateCount == 0)
        FinishReload();
    if (!keyOk)
        ResolveKey();   // raises, naming the missing field; the dataset is open
}

void TMemData::StartReload()
{
    if (!FReloadPending) {
        // Views read the keys of the rows they show, rows removed in an open
        // bracket included, before any of them goes.
        Notify([](IMemDataObserver* o) { o->ReloadStarting(); });
        FReloadPending = true;
        FFieldsChanged = false;
    }
    DiscardBatch();
}

void TMemData::FinishReload()
{
    FReloadPending = false;
    const bool fieldsChanged = FFieldsChanged;
    FFieldsChanged = false;
    Notify([fieldsChanged](IMemDataObserver* o) { o->ReloadFinished(fieldsChanged); });
}

// ---------------------------------------------------------------------------
// Slots

// A block of slots for every column, all NULL.
void TMemData::AddBlock()
{
    constexpr int size = TMemBlocks<int>::BlockSize;
    if (FBlockCapacity + size > MaxSlots)
        throw EMemDataError("Too many rows for one dataset");
    for (TMemColumn& c : FColumns) {
        switch (c.Storage) {
        case TMemColumn::Integer: c.Ints.AddBlock(); break;
        case TMemColumn::Real: c.Reals.AddBlock(); break;
        case TMemColumn::Text: c.Texts.AddBlock(); break;
        case TMemColumn::Blob: c.Blobs.AddBlock(); break;
        }
    }
    for (auto& masks : FExtraMasks)
        masks->AddBlock(~quint64(0));
    FBlockCapacity += size;
    FRecords.AddBlock();
    FOrder.Grow(FBlockCapacity);
}

int TMemData::AllocateSlot()
{
    if (!FFreeSlots.empty()) {
        const int slot = FFreeSlots.back();
        FFreeSlots.pop_back();
        return slot;
    }
    if (FSlotCount == FBlockCapacity)
        AddBlock();
    return FSlotCount++;
}

inline void TMemData::SetNull(int slot, int fieldIndex, bool null)
{
    quint64& mask = fieldIndex < 64 ? FRecords[slot].NullMask : (*FExtraMasks[size_t(fieldIndex) / 64 - 1])[slot];
    const quint64 bit = quint64(1) << (fieldIndex % 64);
    mask = null ? mask | bit : mask & ~bit;
}

// Gives a removed row's slot back. Only its NULL mask is set (one word);
// the values, a text's memory included, are cleared when the slot is
// filled again (Post, LoadFromStatement) or the rows are replaced, so that
// a delete touches no column block.
void TMemData::ReleaseSlot(int slot)
{
    FRecords[slot].NullMask = ~quint64(0);
    for (auto& masks : FExtraMasks)
        (*masks)[slot] = ~quint64(0);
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
    SetNull(slot, fieldIndex, true);
}

bool TMemData::StoreCell(int slot, int fieldIndex, const QVariant& converted, bool tellChange)
{
    TMemColumn& c = FColumns[fieldIndex];
    const bool wasNull = c.IsNull(slot);
    if (!converted.isValid()) {
        ClearCell(slot, fieldIndex);
        return !wasNull;
    }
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
    if (c.IsNull(slot))
        return {};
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
    return slot >= 0 && slot < FSlotCount && FRecords[slot].Bookmark != 0;
}

int TMemData::SlotAt(int row) const
{
    CheckThread();
    return FOrder.At(FRoot, row);
}

int TMemData::RowOfSlot(int slot) const
{
    return IsLiveSlot(slot) ? FOrder.PositionOf(slot) : -1;
}

int TMemData::SlotOfBookmark(const TBookmark& bookmark) const
{
    CheckThread();
    if (bookmark.Id <= 0)
        return TRowOrder::Nil;
    const int slot = int(bookmark.Id & (MaxSlots - 1));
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
    if (c.IsNull(slot))
        return {0, 0, -1, true};
    const TSortKey key = KeyOfCell(c, slot, cs == Qt::CaseInsensitive);
    TMemSortKey result{key.K0, key.K1, 0, true};
    if (c.Storage == TMemColumn::Text || c.Storage == TMemColumn::Blob) {
        const qsizetype inKey = c.Storage == TMemColumn::Text ? 8 : 16;
        const qsizetype size = c.Storage == TMemColumn::Text ? c.Texts[slot].size() : c.Blobs[slot].size();
        result.Length = int(std::min(size, inKey + 1));
        result.Complete = size <= inKey;
    }
    return result;
}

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
    return a.Complete && b.Complete && a.Length == b.Length ? 0 : 2;
}

void TMemData::SortSlots(std::vector<int>& rows, int fieldIndex, bool ascending, Qt::CaseSensitivity cs,
                         bool stable, std::vector<TMemSortKey>* keys, std::vector<TMemSortKey>* sortedKeys) const
{
    CheckThread();
    const TMemColumn& c = FColumns[size_t(fieldIndex)];
    const bool ci = cs == Qt::CaseInsensitive;
    struct TEntry {
        TMemSortKey Key;
        qint64 Tie;
        int Slot;
    };
    std::vector<TEntry> values;
    std::vector<TEntry> nulls;
    values.reserve(rows.size());
    if (keys && keys->size() < size_t(FSlotCount))
        keys->resize(size_t(FSlotCount));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int slot = rows[i];
        const TEntry e{SortKeyOf(slot, fieldIndex, cs), stable ? qint64(i) : FRecords[slot].Bookmark, slot};
        if (keys)
            (*keys)[size_t(slot)] = e.Key;
        (e.Key.Length < 0 ? nulls : values).push_back(e);
    }
    // Order within equal first key words.
    auto after = [&](const TEntry& a, const TEntry& b) {
        int r = CompareSortKeys(a.Key, b.Key);
        if (r == 2)
            r = CompareCells(c, a.Slot, b.Slot, ci);
        if (r != 0)
            return ascending ? r < 0 : r > 0;
        return a.Tie < b.Tie;
    };
    auto first = [ascending](const TEntry& e) { return ascending ? e.Key.K0 : ~e.Key.K0; };
    if (values.size() < 4096) {
        std::sort(values.begin(), values.end(), [&](const TEntry& a, const TEntry& b) {
            return first(a) != first(b) ? first(a) < first(b) : after(a, b);
        });
    } else {
        // Radix sort on the first key word, 16 bits a pass (a pass whose
        // digit is the same everywhere is skipped), then each run of equal
        // first words sorted on the rest: far fewer comparisons of cells
        // scattered over the heap than one comparison sort.
        std::vector<TEntry> buffer(values.size());
        std::vector<quint32> counts(65536);
        for (int shift = 0; shift < 64; shift += 16) {
            std::fill(counts.begin(), counts.end(), 0);
            for (const TEntry& e : values)
                ++counts[(first(e) >> shift) & 0xFFFF];
            if (counts[(first(values.front()) >> shift) & 0xFFFF] == values.size())
                continue;
            quint32 sum = 0;
            for (quint32& n : counts) {
                const quint32 here = n;
                n = sum;
                sum += here;
            }
            for (const TEntry& e : values)
                buffer[counts[(first(e) >> shift) & 0xFFFF]++] = e;
            values.swap(buffer);
        }
        for (size_t begin = 0; begin < values.size();) {
            size_t end = begin + 1;
            while (end < values.size() && values[end].Key.K0 == values[begin].Key.K0)
                ++end;
            if (end - begin > 1)
                std::sort(values.begin() + qsizetype(begin), values.begin() + qsizetype(end), after);
            begin = end;
        }
    }
    std::sort(nulls.begin(), nulls.end(), [](const TEntry& a, const TEntry& b) { return a.Tie < b.Tie; });
    if (sortedKeys)
        sortedKeys->clear();
    size_t i = 0;
    auto take = [&](const std::vector<TEntry>& entries) {
        for (const TEntry& e : entries) {
            rows[i++] = e.Slot;
            if (sortedKeys)
                sortedKeys->push_back(e.Key);
        }
    };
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
    return {FRecords[slot].Bookmark};
}

// ---------------------------------------------------------------------------
// Key hash

template <class Sink>
void TMemData::WriteFieldsKey(int slot, const std::vector<int>& fields, Sink& sink) const
{
    bool first = true;
    for (const int f : fields) {
        if (!first)
            sink.Put(u'-');
        first = false;
        PutCell(FColumns[f], slot, sink);
    }
}

template <class Sink>
void TMemData::WriteKey(int slot, Sink& sink) const
{
    if (FKeyFunc) {
        const QString text = FKeyFunc(*this, slot);
        sink.Put(QStringView(text));
    } else {
        WriteFieldsKey(slot, FKeyFields, sink);
    }
}

std::uint32_t TMemData::HashOfSlotKey(int slot) const
{
    // A key of one text field is that text: hashed whole, without
    // streaming it unit by unit.
    if (FKeyText >= 0)
        return HashOfKeyText(QStringView(FColumns[FKeyText].Texts[slot]));
    if (FKeyFunc)
        return HashOfKeyText(QStringView(FKeyFunc(*this, slot)));
    THashSink sink;
    WriteFieldsKey(slot, FKeyFields, sink);
    return sink.Result();
}

std::uint32_t TMemData::HashOfKeyText(QStringView key) const
{
    if (FKeyText >= 0 || FKeyFunc) {
        // Any fixed non-zero seed: Qt hashes with AES instructions then.
        const size_t h = qHash(key, size_t(0x9e3779b97f4a7c15ULL));
        return std::uint32_t(h ^ (quint64(h) >> 32));
    }
    THashSink sink;
    sink.Put(key);
    return sink.Result();
}

bool TMemData::SlotKeyEquals(int slot, QStringView key) const
{
    TMatchSink sink{key};
    WriteKey(slot, sink);
    return sink.Matched();
}

QString TMemData::SlotKey(int slot) const
{
    CheckThread();
    if (!HasKey() || slot < 0 || slot >= FSlotCount)
        return {};
    TTextSink sink;
    WriteKey(slot, sink);
    return sink.Text;
}

QString TMemData::FieldsKeyText(int slot, const std::vector<int>& fieldIndexes) const
{
    CheckThread();
    TTextSink sink;
    WriteFieldsKey(slot, fieldIndexes, sink);
    return sink.Text;
}

void TMemData::KeyGrow(int more)
{
    size_t size = std::max<size_t>(16, FKeyTable.size() * 2);
    while (size_t(FKeyCount + more) * 2 > size)
        size *= 2;
    std::vector<TKeyEntry> old(size);
    old.swap(FKeyTable);
    const size_t mask = size - 1;
    for (const TKeyEntry& e : old) {
        if (e.Slot < 0)
            continue;
        size_t i = e.Hash & mask;
        while (FKeyTable[i].Slot != -1)
            i = (i + 1) & mask;
        FKeyTable[i] = e;
    }
}

void TMemData::KeyInsert(int slot)
{
    if (size_t(FKeyCount + 1) * 2 > FKeyTable.size())
        KeyGrow(1);
    const std::uint32_t h = HashOfSlotKey(slot);
    FRecords[slot].KeyHash = h;
    const size_t mask = FKeyTable.size() - 1;
    size_t i = h & mask;
    while (FKeyTable[i].Slot != -1)
        i = (i + 1) & mask;
    FKeyTable[i] = {slot, h};
    ++FKeyCount;
}

void TMemData::KeyRemove(int slot)
{
    if (FKeyTable.empty())
        return;
    const size_t mask = FKeyTable.size() - 1;
    size_t i = FRecords[slot].KeyHash & mask;
    while (FKeyTable[i].Slot != slot) {
        if (FKeyTable[i].Slot == -1)
            return;
        i = (i + 1) & mask;
    }
    // Backward-shift deletion: no tombstones, so the table never needs a
    // clean-up pass; the hashes beside the slots spare reading the rows.
    size_t j = i;
    for (;;) {
        j = (j + 1) & mask;
        const TKeyEntry other = FKeyTable[j];
        if (other.Slot == -1)
            break;
        const size_t home = other.Hash & mask;
        if (((j - home) & mask) >= ((j - i) & mask)) {
            FKeyTable[i] = other;
            i = j;
        }
    }
    FKeyTable[i] = TKeyEntry();
    --FKeyCount;
}

void TMemData::UpdateKeyText()
{
    FKeyText = !FKeyFunc && FKeyFields.size() == 1 && FColumns[size_t(FKeyFields.front())].Storage == TMemColumn::Text
        ? FKeyFields.front()
        : -1;
}

void TMemData::KeyRebuild()
{
    UpdateKeyText();
    std::vector<TKeyEntry>().swap(FKeyTable);
    FKeyCount = 0;
    if (!HasKey())
        return;
    for (int slot = FOrder.First(FRoot); slot != TRowOrder::Nil; slot = FOrder.Next(slot))
        KeyInsert(slot);
}

template <class F>
void TMemData::ForEachSlotOfKey(QStringView key, F&& f) const
{
    if (FKeyTable.empty() || !HasKey())
        return;
    const std::uint32_t h = HashOfKeyText(key);
    const size_t mask = FKeyTable.size() - 1;
    for (size_t i = h & mask; FKeyTable[i].Slot != -1; i = (i + 1) & mask) {
        const TKeyEntry& e = FKeyTable[i];
        if (e.Hash == h && SlotKeyEquals(e.Slot, key))
            f(e.Slot);
    }
}

void TMemData::SetKeyFields(const QStringList& fieldNames)
{
    CheckMayChange("change the key");
    std::vector<int> fields;
    if (Active()) {
        for (const QString& name : fieldNames) {
            const TMemField* field = FindField(name);
            if (!field)
                throw std::invalid_argument("Key field '" + name.toStdString() + "' not found");
            fields.push_back(field->Index());
        }
    }
    FKeyFieldNames = fieldNames;
    FKeyFields = std::move(fields);
    FKeyFunc = nullptr;
    KeyRebuild();
}

void TMemData::SetKeyFunction(TMemDataKeyFunc keyFunction)
{
    CheckMayChange("change the key");
    FKeyFieldNames.clear();
    FKeyFields.clear();
    FKeyFunc = std::move(keyFunction);
    KeyRebuild();
}

void TMemData::ClearKey()
{
    SetKeyFunction(nullptr);
}

int TMemData::SlotOfKey(const QString& key) const
{
    CheckThread();
    int best = TRowOrder::Nil;
    int bestRow = -1;
    ForEachSlotOfKey(key, [&](int slot) {
        if (best == TRowOrder::Nil) {
            best = slot;
            return;
        }
        // Duplicate keys: the first in the dataset's order wins.
        if (bestRow < 0)
            bestRow = FOrder.PositionOf(best);
        const int row = FOrder.PositionOf(slot);
        if (row < bestRow) {
            best = slot;
            bestRow = row;
        }
    });
    return best;
}

int TMemData::CountOfKey(const QString& key) const
{
    CheckThread();
    int count = 0;
    ForEachSlotOfKey(key, [&count](int) { ++count; });
    return count;
}

TBookmark TMemData::BookmarkOfKey(const QString& key) const
{
    const int slot = SlotOfKey(key);
    return slot == TRowOrder::Nil ? TBookmark{} : TBookmark{FRecords[slot].Bookmark};
}

bool TMemData::LocateKey(const QString& key)
{
    CheckMayChange("move");
    CheckBrowseMode();
    const int slot = SlotOfKey(key);
    if (slot == TRowOrder::Nil)
        return false;
    FBof = FEof = false;
    SetCurrent(slot, true);
    return true;
}

// ---------------------------------------------------------------------------
// Cursor

int TMemData::RecordCount() const
{
    CheckThread();
    return FOrder.Count(FRoot);
}

int TMemData::CurrentRow() const
{
    CheckThread();
    return FCurrent == TRowOrder::Nil ? -1 : FOrder.PositionOf(FCurrent);
}

int TMemData::RecNo() const
{
    return CurrentRow() + 1;
}

void TMemData::CheckBrowseMode()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        Post();
}

void TMemData::RunScrollHooks()
{
    // A move made by an after-scroll hook runs no nested after-scroll hooks,
    // so a hook that moves cannot recurse.
    if (FInScrollHooks)
        return;
    FInScrollHooks = true;
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FInScrollHooks};
    RunHooks(TMemDataEvent::AfterScroll);
}

void TMemData::SetCurrent(int slot, bool scrolled)
{
    const int old = FCurrent;
    FCurrent = slot;
    if (scrolled && old != slot)
        RunScrollHooks();
}

bool TMemData::SetRecNo(int recNo)
{
    CheckMayChange("move");
    CheckBrowseMode();
    if (recNo < 1 || recNo > RecordCount())
        return false;
    FEof = FBof = false;
    SetCurrent(FOrder.At(FRoot, recNo - 1), true);
    return true;
}

void TMemData::First()
{
    CheckMayChange("move");
    CheckBrowseMode();
    const int first = FOrder.First(FRoot);
    FBof = true;
    FEof = first == TRowOrder::Nil;
    SetCurrent(first, true);
}

void TMemData::Last()
{
    CheckMayChange("move");
    CheckBrowseMode();
    const int last = FOrder.Last(FRoot);
    FEof = true;
    FBof = last == TRowOrder::Nil;
    SetCurrent(last, true);
}

void TMemData::Next()
{
    CheckMayChange("move");
    CheckBrowseMode();
    const int next = FCurrent == TRowOrder::Nil ? TRowOrder::Nil : FOrder.Next(FCurrent);
    if (next != TRowOrder::Nil) {
        FBof = FEof = false;
        SetCurrent(next, true);
    } else {
        FEof = true;
    }
}

void TMemData::Prior()
{
    CheckMayChange("move");
    CheckBrowseMode();
    const int prior = FCurrent == TRowOrder::Nil ? TRowOrder::Nil : FOrder.Prev(FCurrent);
    if (prior != TRowOrder::Nil) {
        FBof = FEof = false;
        SetCurrent(prior, true);
    } else {
        FBof = true;
    }
}

TBookmark TMemData::GetBookmark() const
{
    CheckThread();
    if (FState == dsInsert || FCurrent == TRowOrder::Nil)
        return {};
    return {FRecords[FCurrent].Bookmark};
}

bool TMemData::BookmarkValid(const TBookmark& bookmark) const
{
    return SlotOfBookmark(bookmark) != TRowOrder::Nil;
}

bool TMemData::GotoBookmark(const TBookmark& bookmark)
{
    CheckMayChange("move");
    CheckBrowseMode();
    const int slot = SlotOfBookmark(bookmark);
    if (slot == TRowOrder::Nil)
        return false;
    // A row found by bookmark is usually about to be edited or deleted.
    PrefetchRow(slot);
    FBof = FEof = false;
    SetCurrent(slot, true);
    return true;
}

bool TMemData::Locate(const QString& fieldName, const QVariant& value, bool caseInsensitive)
{
    CheckMayChange("move");
    CheckBrowseMode();
    const TMemField* field = FieldByName(fieldName);
    const QVariant wanted = field->Convert(value);
    const int f = field->Index();
    const TMemColumn& c = FColumns[f];
    const bool text = c.Storage == TMemColumn::Text;
    const qint64 wantedInt = c.Storage == TMemColumn::Integer && wanted.isValid() ? IntOf(c.Type, wanted) : 0;
    const QString wantedText = text ? wanted.toString() : QString();
    auto equal = [&](int slot) {
        if (!wanted.isValid())
            return c.IsNull(slot);
        if (c.IsNull(slot))
            return false;
        switch (c.Storage) {
        case TMemColumn::Integer: return c.Ints[slot] == wantedInt;
        case TMemColumn::Real: return c.Reals[slot] == wanted.toDouble();
        case TMemColumn::Text:
            return QString::compare(c.Texts[slot], wantedText,
                                    caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
        case TMemColumn::Blob: return c.Blobs[slot] == wanted.toByteArray();
        }
        return false;
    };

    int found = TRowOrder::Nil;
    const bool byKey = !FKeyFunc && FKeyFields.size() == 1 && FKeyFields.front() == f
        && wanted.isValid() && (c.Storage == TMemColumn::Integer || (text && !caseInsensitive));
    if (byKey) {
        TTextSink key;
        if (text)
            key.Put(QStringView(wantedText));
        else
            PutDecimal(wantedInt, key);
        int foundRow = -1;
        ForEachSlotOfKey(key.Text, [&](int slot) {
            if (!equal(slot))
                return;
            const int row = FOrder.PositionOf(slot);
            if (found == TRowOrder::Nil || row < foundRow) {
                found = slot;
                foundRow = row;
            }
        });
    } else {
        for (int slot = FOrder.First(FRoot); slot != TRowOrder::Nil; slot = FOrder.Next(slot)) {
            if (equal(slot)) {
                found = slot;
                break;
            }
        }
    }
    if (found == TRowOrder::Nil)
        return false;
    FBof = FEof = false;
    SetCurrent(found, true);
    return true;
}

// ---------------------------------------------------------------------------
// Editing

QVariant TMemData::CurrentValue(int fieldIndex) const
{
    if ((FState == dsEdit || FState == dsInsert) && FBufferSet[size_t(fieldIndex)]) {
        CheckThread();
        return FBuffer[size_t(fieldIndex)];
    }
    return StoredValue(fieldIndex);
}

QVariant TMemData::StoredValue(int fieldIndex) const
{
    CheckThread();
    if (FState == dsInsert || FCurrent == TRowOrder::Nil || FState == dsInactive)
        return {};
    return SlotValue(FCurrent, fieldIndex);
}

void TMemData::WriteValue(int fieldIndex, const QVariant& converted)
{
    CheckThread();
    if (FState != dsEdit && FState != dsInsert)
        throw EMemDataError("Field '" + FFieldList[fieldIndex]->FieldName().toStdString()
                            + "' cannot be modified: the dataset is not in edit or insert state");
    FBuffer[size_t(fieldIndex)] = converted;
    FBufferSet[size_t(fieldIndex)] = 1;
    // Post will replace this cell (and free an old text): fetch it now.
    if (FState == dsEdit && FCurrent != TRowOrder::Nil) {
        const TMemColumn& c = FColumns[size_t(fieldIndex)];
        if (c.Storage == TMemColumn::Text) {
            __builtin_prefetch(&c.Texts[FCurrent]);
        } else if (c.Storage == TMemColumn::Integer) {
            __builtin_prefetch(&c.Ints[FCurrent]);
        }
    }
}

// The edit buffer holds only the fields written since Edit/Append/Insert;
// the others read from the stored row (NULL for a new one).
void TMemData::ResetBuffer()
{
    const size_t count = size_t(FieldCount());
    if (FBuffer.size() != count) {
        FBuffer.assign(count, QVariant());
        FBufferSet.assign(count, 0);
        return;
    }
    for (size_t f = 0; f < count; ++f) {
        if (FBufferSet[f]) {
            FBuffer[f] = QVariant();
            FBufferSet[f] = 0;
        }
    }
}

void TMemData::Edit()
{
    CheckThread();
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        return;
    CheckMayChange("edit");
    if (FCurrent == TRowOrder::Nil)
        throw EMemDataError("Cannot edit: the dataset has no current row");
    ResetBuffer();
    FState = dsEdit;
}

void TMemData::Append()
{
    CheckMayChange("append");
    CheckBrowseMode();
    ResetBuffer();
    FInsertAtEnd = true;
    FInsertBefore = TRowOrder::Nil;
    FState = dsInsert;
}

void TMemData::Insert()
{
    CheckMayChange("insert");
    CheckBrowseMode();
    ResetBuffer();
    FInsertAtEnd = false;
    FInsertBefore = FCurrent;
    FState = dsInsert;
}

void TMemData::Post()
{
    CheckThread();
    CheckActive();
    CheckMayChange("post");
    if (FState == dsBrowse) {
        if (FCurrent == TRowOrder::Nil)
            throw EMemDataError("Cannot post: the dataset has no current row");
        return;
    }
    FPostStored = false;
    RunHooks(TMemDataEvent::BeforePost);
    if (FState == dsBrowse)
        return;   // a before-post hook cancelled: nothing to store
    FPostStored = true;
    if (FState == dsEdit) {
        const int slot = FCurrent;
        PrefetchRow(slot);
        for (int f = 0; f < FieldCount(); ++f) {
            // The old text that the post frees.
            if (FBufferSet[size_t(f)] && FColumns[size_t(f)].Storage == TMemColumn::Text)
                __builtin_prefetch(FColumns[size_t(f)].Texts[slot].constData());
        }
        bool keyChanged = bool(FKeyFunc);
        for (int f = 0; f < FieldCount(); ++f) {
            if (!FBufferSet[size_t(f)])
                continue;
            const bool keyField = std::find(FKeyFields.begin(), FKeyFields.end(), f) != FKeyFields.end();
            if (StoreCell(slot, f, FBuffer[size_t(f)], keyField) && keyField)
                keyChanged = true;
        }
        ResetBuffer();
        FState = dsBrowse;
        if (keyChanged && HasKey()) {
            KeyRemove(slot);
            KeyInsert(slot);
        }
        NotifyChanged(slot);
    } else {
        const int slot = AllocateSlot();
        for (int f = 0; f < FieldCount(); ++f) {
            if (FBufferSet[size_t(f)])
                StoreCell(slot, f, FBuffer[size_t(f)]);
            else
                ClearCell(slot, f);
        }
        ResetBuffer();
        FRecords[slot].Bookmark = NewBookmark(slot);
        if (FInsertAtEnd)
            FOrder.InsertBefore(FRoot, TRowOrder::Nil, slot, true);
        else if (FInsertBefore != TRowOrder::Nil)
            FOrder.InsertBefore(FRoot, FInsertBefore, slot, true);
        else
            FOrder.InsertAfter(FRoot, TRowOrder::Nil, slot, true);
        if (HasKey())
            KeyInsert(slot);
        FState = dsBrowse;
        FCurrent = slot;
        FBof = FEof = false;
        NotifyInserted(slot);
    }
    RunHooks(TMemDataEvent::AfterPost);
}

void TMemData::Cancel()
{
    CheckThread();
    if (FState != dsEdit && FState != dsInsert)
        return;
    ResetBuffer();
    FInsertBefore = TRowOrder::Nil;
    FState = dsBrowse;
}

void TMemData::RemoveRow(int slot)
{
    FOrder.Erase(FRoot, slot);
    if (HasKey())
        KeyRemove(slot);
    FRecords[slot].Bookmark = 0;
    NotifyRemoved(slot);
}

void TMemData::Delete()
{
    CheckThread();
    CheckActive();
    CheckMayChange("delete");
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FCurrent == TRowOrder::Nil)
        throw EMemDataError("Cannot delete: the dataset has no current row");
    Cancel();
    PrefetchRow(FCurrent);
    RunHooks(TMemDataEvent::BeforeDelete);
    const int slot = FCurrent;
    // The next row becomes current, or the new last one after the last row.
    const int next = FOrder.Next(slot);
    const int prior = FOrder.Prev(slot);
    FCurrent = next != TRowOrder::Nil ? next : prior;
    FEof = next == TRowOrder::Nil;
    RemoveRow(slot);
    FBof = RecordCount() == 0;
    RunHooks(TMemDataEvent::AfterDelete);
    if (FCurrent != TRowOrder::Nil)
        RunScrollHooks();
}

void TMemData::EmptyTable()
{
    CheckMayChange("empty the table");
    CheckActive();
    Cancel();
    TMemDataUpdateGuard bracket(*this);
    while (FRoot != TRowOrder::Nil)
        RemoveRow(FOrder.First(FRoot));
    FCurrent = TRowOrder::Nil;
    FEof = FBof = true;
}

void TMemData::AssignRowFrom(const TMemData& source, int sourceRow)
{
    CheckThread();
    if (FState != dsEdit && FState != dsInsert)
        throw EMemDataError("Cannot assign a row: the dataset is not in edit or insert state");
    if (sourceRow < 0 || sourceRow >= source.RecordCount())
        throw EMemDataError("Cannot assign a row: no such row in the source");
    const int sourceSlot = source.SlotAt(sourceRow);
    for (const TMemField* from : source.Fields()) {
        if (TMemField* to = FindField(from->FieldName()))
            to->SetValue(source.SlotValue(sourceSlot, from->Index()));
    }
}

bool TMemData::PostValue(const TBookmark& row, int fieldIndex, const QVariant& value)
{
    CheckMayChange("edit");
    CheckActive();
    if (FState != dsBrowse)
        throw EMemDataError("Cannot edit another row while the dataset has a pending edit");
    const int slot = SlotOfBookmark(row);
    if (slot == TRowOrder::Nil)
        return false;
    if (fieldIndex < 0 || fieldIndex >= FieldCount())
        throw std::invalid_argument("No field at index " + std::to_string(fieldIndex));
    const QVariant converted = FFieldList[size_t(fieldIndex)]->Convert(value);
    const int savedCurrent = FCurrent;
    const bool savedEof = FEof;
    const bool savedBof = FBof;
    struct TRestore {
        TMemData& D;
        int Current;
        bool Eof, Bof;
        ~TRestore()
        {
            D.Cancel();
            if (Current == TRowOrder::Nil || D.IsLiveSlot(Current))
                D.FCurrent = Current;
            D.FEof = Eof;
            D.FBof = Bof;
        }
    } restore{*this, savedCurrent, savedEof, savedBof};
    FCurrent = slot;
    Edit();
    WriteValue(fieldIndex, converted);
    Post();
    // False when a before-post hook cancelled: the row is as it was.
    return FPostStored;
}

void TMemData::SortOn(const QString& fieldName, bool ascending)
{
    CheckMayChange("sort");
    CheckBrowseMode();
    const int f = FieldByName(fieldName)->Index();
    std::vector<int> rows;
    rows.reserve(size_t(RecordCount()));
    FOrder.Collect(FRoot, rows);
    SortSlots(rows, f, ascending, Qt::CaseInsensitive, true);
    FOrder.Clear();
    FRoot = FOrder.Build(rows.data(), int(rows.size()));
    NotifyReordered();
}

// ---------------------------------------------------------------------------
// Bulk load

void TMemData::SetLoadedText(int slot, int fieldIndex, const QString& text)
{
    CheckMayChange("set a loaded value");
    CheckActive();
    if (!IsLiveSlot(slot))
        throw EMemDataError("No row at that slot");
    const TMemField* field = Fields().at(size_t(fieldIndex));
    TMemColumn& column = FColumns[size_t(fieldIndex)];
    if (column.Storage != TMemColumn::Text || field->FSize > 0)
        throw EMemDataError("A loaded value can be set in unsized text fields only");
    if (FKeyFunc || std::find(FKeyFields.begin(), FKeyFields.end(), fieldIndex) != FKeyFields.end())
        throw EMemDataError("A field of the key cannot be set in place");
    column.Texts[slot] = text;
    SetNull(slot, fieldIndex, text.isNull());
}

int TMemData::LoadFromStatement(Platform::TSqlStatement& statement)
{
    using Platform::TSqlStatement;
    CheckMayChange("load");
    CheckActive();
    Cancel();
    // What to do with each column that has a field, decided once.
    enum TKind { Text, SizedText, Integer, Int32, Int16, Boolean, DateTime, Date, Real, Blob };
    struct TPlan {
        int Column;
        int Field;
        TKind Kind;
        int Size;
        TMemColumn* Col;
    };
    std::vector<TPlan> plan;
    for (int i = 0; i < statement.ColumnCount(); ++i) {
        const TMemField* field = FindField(statement.ColumnName(i));
        if (!field)
            continue;
        TKind kind = Integer;
        switch (field->FType) {
        case ftString:
        case ftWideString: kind = field->FSize > 0 ? SizedText : Text; break;
        case ftMemo:
        case ftWideMemo: kind = Text; break;
        case ftSmallint: kind = Int16; break;
        case ftInteger: kind = Int32; break;
        case ftLargeint: kind = Integer; break;
        case ftBoolean: kind = Boolean; break;
        case ftDateTime: kind = DateTime; break;
        case ftDate: kind = Date; break;
        case ftFloat:
        case ftCurrency: kind = Real; break;
        case ftBlob: kind = Blob; break;
        }
        plan.push_back({i, field->Index(), kind, field->FSize, &FColumns[size_t(field->Index())]});
    }

    // A value of an unusual storage class: converted as SetValue would, a
    // number into a date-time field as stored seconds; what does not
    // convert stays NULL.
    auto convert = [&](const TPlan& p, int slot, int storage) {
        const QVariant raw = statement.ColumnValue(p.Column);
        if ((p.Kind == DateTime || p.Kind == Date) && storage != TSqlStatement::SqlBlob) {
            bool isNumber = false;
            const double seconds = raw.toString().trimmed().toDouble(&isNumber);
            if (isNumber) {
                if (!(seconds >= double(MinStoredSeconds) && seconds <= double(MaxStoredSeconds)))
                    return;
                const qint64 ms = qint64(std::trunc(seconds)) * 1000;
                p.Col->Ints[slot] = p.Kind == Date ? FloorToDay(ms) : ms;
                SetNull(slot, p.Field, false);
                return;
            }
        }
        try {
            StoreCell(slot, p.Field, FFieldList[size_t(p.Field)]->Convert(raw));
        } catch (const std::invalid_argument&) {
        }
    };

    TMemDataUpdateGuard bracket(*this);
    std::vector<int> loaded;
    const bool wasEmpty = FRoot == TRowOrder::Nil;
    auto link = [&]() {
        if (HasKey()) {
            // One pass in storage order over rows still hot, into a table
            // sized once.
            if (size_t(FKeyCount + int(loaded.size())) * 2 > FKeyTable.size())
                KeyGrow(int(loaded.size()));
            for (const int slot : loaded)
                KeyInsert(slot);
        }
        if (wasEmpty && FRoot == TRowOrder::Nil) {
            FRoot = FOrder.Build(loaded.data(), int(loaded.size()));
        } else {
            for (const int slot : loaded)
                FOrder.InsertBefore(FRoot, TRowOrder::Nil, slot, true);
        }
        for (const int slot : loaded)
            NotifyInserted(slot);
        if (FCurrent == TRowOrder::Nil && FRoot != TRowOrder::Nil) {
            FCurrent = FOrder.First(FRoot);
            FBof = true;
            FEof = false;
        }
    };
    try {
        while (statement.Step()) {
            const bool reuse = !FFreeSlots.empty();
            const int slot = AllocateSlot();
            if (reuse) {
                for (int f = 0; f < FieldCount(); ++f)
                    ClearCell(slot, f);
            }
            loaded.push_back(slot);
            FRecords[slot].Bookmark = NewBookmark(slot);
            // The row's NULL mask is written once at the end; fields of a
            // second group of 64 (rare) through SetNull.
            quint64 mask = ~quint64(0);
            for (const TPlan& p : plan) {
                const quint64 bit = p.Field < 64 ? p.Col->NullBit : 0;
                TMemColumn& c = *p.Col;
                if (p.Kind == Text || p.Kind == SizedText) {
                    // SQLite's text of the value; a null QString only for
                    // NULL, so no separate look at the storage class.
                    QString text = statement.ColumnText(p.Column);
                    if (text.isNull())
                        continue;
                    if (p.Kind == SizedText)
                        Truncate(text, p.Size);
                    c.Texts[slot] = std::move(text);
                    mask &= ~bit;
                    if (!bit)
                        SetNull(slot, p.Field, false);
                    continue;
                }
                if (p.Kind == Integer || p.Kind == Int32 || p.Kind == Int16 || p.Kind == Boolean) {
                    // SQLite's integer of the value. NULL reads as 0 too, so
                    // only a 0 needs the storage class (one call per cell
                    // less, on a connection that locks at every call).
                    qint64 v = statement.ColumnInt64(p.Column);
                    if (v != 0) {
                        if (p.Kind == Boolean)
                            v = 1;
                        else if ((p.Kind == Int16 && (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max()))
                                 || (p.Kind == Int32 && (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())))
                            continue;
                        c.Ints[slot] = v;
                        mask &= ~bit;
                        if (!bit)
                            SetNull(slot, p.Field, false);
                        continue;
                    }
                }
                const int storage = statement.ColumnType(p.Column);
                if (storage == TSqlStatement::SqlNull)
                    continue;
                if (p.Kind == Blob) {
                    c.Blobs[slot] = statement.ColumnBlob(p.Column);
                    mask &= ~bit;
                    if (!bit)
                        SetNull(slot, p.Field, false);
                    continue;
                }
                if (p.Kind == Real && (storage == TSqlStatement::SqlFloat || storage == TSqlStatement::SqlInteger)) {
                    c.Reals[slot] = statement.ColumnDouble(p.Column);
                    mask &= ~bit;
                    if (!bit)
                        SetNull(slot, p.Field, false);
                    continue;
                }
                if (storage != TSqlStatement::SqlInteger || p.Kind == Real) {
                    convert(p, slot, storage);
                    continue;
                }
                qint64 v = statement.ColumnInt64(p.Column);
                switch (p.Kind) {
                case DateTime:
                case Date:
                    // Stored seconds of wall-clock time.
                    if (v < MinStoredSeconds || v > MaxStoredSeconds)
                        continue;
                    v *= 1000;
                    if (p.Kind == Date)
                        v = FloorToDay(v);
                    break;
                case Boolean: v = v != 0; break;
                case Int16:
                    if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
                        continue;
                    break;
                case Int32:
                    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
                        continue;
                    break;
                default: break;
                }
                c.Ints[slot] = v;
                mask &= ~bit;
                if (!bit)
                    SetNull(slot, p.Field, false);
            }
            // convert() may have stored a value through StoreCell, which
            // keeps the mask itself: keep its cleared bits.
            FRecords[slot].NullMask &= mask;
        }
    } catch (...) {
        link();
        throw;
    }
    link();
    return int(loaded.size());
}

// ---------------------------------------------------------------------------
// Cursor-free access

QVariant TMemData::ValueAt(int row, int fieldIndex) const
{
    CheckThread();
    if (fieldIndex < 0 || fieldIndex >= FieldCount())
        return {};
    const int slot = FOrder.At(FRoot, row);
    if (slot == TRowOrder::Nil)
        return {};
    return SlotValue(slot, fieldIndex);
}

TBookmark TMemData::BookmarkAt(int row) const
{
    CheckThread();
    const int slot = FOrder.At(FRoot, row);
    if (slot == TRowOrder::Nil)
        return {};
    return {FRecords[slot].Bookmark};
}

int TMemData::RowOfBookmark(const TBookmark& bookmark) const
{
    const int slot = SlotOfBookmark(bookmark);
    return slot == TRowOrder::Nil ? -1 : FOrder.PositionOf(slot);
}

// ---------------------------------------------------------------------------
// Hooks

THookId TMemData::AddHook(TMemDataEvent event, TMemDataHook hook)
{
    CheckThread();
    const THookId id = FNextHookId++;
    FHooks.push_back({id, event, std::move(hook)});
    return id;
}

void TMemData::RemoveHook(THookId id)
{
    CheckThread();
    FHooks.erase(std::remove_if(FHooks.begin(), FHooks.end(),
                                [id](const THook& h) { return h.Id == id; }),
                 FHooks.end());
}

void TMemData::RunHooks(TMemDataEvent event)
{
    // A hook may attach or detach hooks; those detached meanwhile do not run.
    std::vector<THookId> ids;
    for (const THook& h : FHooks) {
        if (h.Event == event)
            ids.push_back(h.Id);
    }
    if (ids.empty())
        return;
    const bool guarded = event != TMemDataEvent::AfterScroll;
    std::optional<TScope> scope;
    if (guarded)
        scope.emplace(FHookDepth);
    const TDataSetState state = FState;
    for (THookId id : ids) {
        if (event == TMemDataEvent::BeforePost && FState != state)
            break;   // cancelled by an earlier hook
        const auto it = std::find_if(FHooks.begin(), FHooks.end(),
                                     [id](const THook& h) { return h.Id == id; });
        if (it != FHooks.end()) {
            const TMemDataHook fn = it->Fn;
            fn(*this);
        }
    }
}

// ---------------------------------------------------------------------------
// Observers and brackets

void TMemData::AddObserver(IMemDataObserver* observer)
{
    CheckThread();
    if (observer && std::find(FObservers.begin(), FObservers.end(), observer) == FObservers.end())
        FObservers.push_back(observer);
}

void TMemData::RemoveObserver(IMemDataObserver* observer)
{
    CheckThread();
    FObservers.erase(std::remove(FObservers.begin(), FObservers.end(), observer), FObservers.end());
}

void TMemData::NotifyInserted(int slot)
{
    if (FReloadPending)
        return;
    if (FUpdateCount > 0) {
        FRecords[slot].BatchMark = bmInserted;
        FBatch.Inserted.push_back(slot);
        return;
    }
    Notify([slot](IMemDataObserver* o) { o->RowInserted(slot); });
}

void TMemData::NotifyChanged(int slot)
{
    if (FReloadPending)
        return;
    if (FUpdateCount > 0) {
        if (FRecords[slot].BatchMark == bmNone) {
            FRecords[slot].BatchMark = bmChanged;
            FBatch.Changed.push_back(slot);
        }
        return;
    }
    Notify([slot](IMemDataObserver* o) { o->RowChanged(slot); });
}

void TMemData::NotifyRemoved(int slot)
{
    if (FReloadPending) {
        ReleaseSlot(slot);
        return;
    }
    if (FUpdateCount > 0) {
        if (FRecords[slot].BatchMark == bmInserted) {
            // Views never saw this row.
            FRecords[slot].BatchMark = bmNone;
            ReleaseSlot(slot);
        } else {
            // Views still show it until the bracket ends: keep its values
            // and do not reuse the slot before then.
            FRecords[slot].BatchMark = bmRemoved;
            FBatch.Removed.push_back(slot);
            FPendingFree.push_back(slot);
        }
        return;
    }
    Notify([slot](IMemDataObserver* o) { o->RowRemoved(slot); });
    ReleaseSlot(slot);
}

void TMemData::NotifyReordered()
{
    if (FReloadPending)
        return;
    if (FUpdateCount > 0) {
        FBatch.Reordered = true;
        return;
    }
    Notify([](IMemDataObserver* o) { o->Reordered(); });
}

void TMemData::PrefetchRow(int slot)
{
    if (slot == TRowOrder::Nil)
        return;
    FOrder.Prefetch(slot);
    if (HasKey() && !FKeyTable.empty())
        __builtin_prefetch(&FKeyTable[FRecords[slot].KeyHash & (FKeyTable.size() - 1)]);
    if (FUpdateCount == 0 && !FReloadPending) {
        for (IMemDataObserver* o : FObservers)
            o->RowWillChange(slot);
    }
    FOrder.PrefetchBlock(slot);
}

void TMemData::DiscardBatch()
{
    for (const auto* list : {&FBatch.Inserted, &FBatch.Changed, &FBatch.Removed}) {
        for (const int slot : *list)
            FRecords[slot].BatchMark = bmNone;
    }
    FBatch = TMemDataBatch();
    for (const int slot : FPendingFree)
        ReleaseSlot(slot);
    FPendingFree.clear();
}

void TMemData::BeginUpdate()
{
    CheckThread();
    ++FUpdateCount;
}

void TMemData::EndUpdate()
{
    CheckThread();
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0)
        FinishUpdate();
}

void TMemData::FinishUpdate()
{
    if (FReloadPending) {
        if (FLoadDepth == 0)
            FinishReload();
        return;
    }
    if (FBatch.Size() == 0 && !FBatch.Reordered)
        return;
    TMemDataBatch batch;
    batch.Reordered = FBatch.Reordered;
    auto take = [this](const std::vector<int>& from, std::vector<int>& to, TBatchMark mark) {
        for (const int slot : from) {
            // A slot can be listed twice (a row inserted, removed and its
            // slot reused inside the bracket): take it once.
            if (FRecords[slot].BatchMark == mark) {
                to.push_back(slot);
                FRecords[slot].BatchMark = bmNone;
            }
        }
    };
    take(FBatch.Inserted, batch.Inserted, bmInserted);
    take(FBatch.Changed, batch.Changed, bmChanged);
    take(FBatch.Removed, batch.Removed, bmRemoved);
    std::vector<int> pending;
    pending.swap(FPendingFree);
    for (const auto* list : {&FBatch.Inserted, &FBatch.Changed, &FBatch.Removed}) {
        for (const int slot : *list)
            FRecords[slot].BatchMark = bmNone;
    }
    FBatch = TMemDataBatch();
    if (batch.Size() > 0 || batch.Reordered)
        Notify([&batch](IMemDataObserver* o) { o->BatchChanged(batch); });
    for (const int slot : pending)
        ReleaseSlot(slot);
}
