#include "platform/MemData.h"

#include "platform/SqlCipher.h"

#include <QLocale>
#include <QtGlobal>

#include <atomic>
#include <optional>
#include <cmath>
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

int Compare3(qint64 a, qint64 b) { return a < b ? -1 : a > b ? 1 : 0; }
int Compare3(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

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
        const int r = QString::compare(c.Texts[a], c.Texts[b],
                                       caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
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
    FKeyFields.clear();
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
        std::vector<qint64>().swap(c.Ints);
        std::vector<double>().swap(c.Reals);
        std::vector<QString>().swap(c.Texts);
        std::vector<QByteArray>().swap(c.Blobs);
        std::vector<quint64>().swap(c.Nulls);
    }
    FSlotCount = 0;
    std::vector<qint64>().swap(FBookmarkOf);
    std::vector<int>().swap(FFreeSlots);
    std::vector<int>().swap(FPendingFree);
    FOrder = TRowOrder();
    FRoot = TRowOrder::Nil;
    std::vector<std::uint32_t>().swap(FKeyHash);
    std::vector<int>().swap(FKeyTable);
    FKeyCount = 0;
    std::vector<std::uint8_t>().swap(FBatchMark);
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

int TMemData::AllocateSlot()
{
    if (!FFreeSlots.empty()) {
        const int slot = FFreeSlots.back();
        FFreeSlots.pop_back();
        return slot;
    }
    if (FSlotCount >= MaxSlots - 1)
        throw EMemDataError("Too many rows for one dataset");
    const int slot = FSlotCount++;
    const size_t words = (size_t(FSlotCount) + 63) / 64;
    for (TMemColumn& c : FColumns) {
        switch (c.Storage) {
        case TMemColumn::Integer: c.Ints.push_back(0); break;
        case TMemColumn::Real: c.Reals.push_back(0.0); break;
        case TMemColumn::Text: c.Texts.emplace_back(); break;
        case TMemColumn::Blob: c.Blobs.emplace_back(); break;
        }
        if (c.Nulls.size() < words)
            c.Nulls.push_back(0);
        c.Nulls[size_t(slot) >> 6] |= quint64(1) << (slot & 63);
    }
    FBookmarkOf.push_back(0);
    FKeyHash.push_back(0);
    FBatchMark.push_back(bmNone);
    if (FOrder.Capacity() < FSlotCount)
        FOrder.Grow(std::max(FSlotCount, FOrder.Capacity() * 2));
    return slot;
}

// Gives a removed row's slot back: its cells become NULL and free their
// memory.
void TMemData::ReleaseSlot(int slot)
{
    for (TMemColumn& c : FColumns) {
        switch (c.Storage) {
        case TMemColumn::Integer: c.Ints[slot] = 0; break;
        case TMemColumn::Real: c.Reals[slot] = 0.0; break;
        case TMemColumn::Text: c.Texts[slot] = QString(); break;
        case TMemColumn::Blob: c.Blobs[slot] = QByteArray(); break;
        }
        c.Nulls[size_t(slot) >> 6] |= quint64(1) << (slot & 63);
    }
    FFreeSlots.push_back(slot);
}

void TMemData::SetNull(int slot, int fieldIndex, bool null)
{
    quint64& word = FColumns[fieldIndex].Nulls[size_t(slot) >> 6];
    const quint64 bit = quint64(1) << (slot & 63);
    word = null ? word | bit : word & ~bit;
}

bool TMemData::StoreCell(int slot, int fieldIndex, const QVariant& converted)
{
    TMemColumn& c = FColumns[fieldIndex];
    const bool wasNull = c.IsNull(slot);
    if (!converted.isValid()) {
        if (wasNull)
            return false;
        SetNull(slot, fieldIndex, true);
        switch (c.Storage) {
        case TMemColumn::Integer: c.Ints[slot] = 0; break;
        case TMemColumn::Real: c.Reals[slot] = 0.0; break;
        case TMemColumn::Text: c.Texts[slot] = QString(); break;
        case TMemColumn::Blob: c.Blobs[slot] = QByteArray(); break;
        }
        return true;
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
        QString v = converted.toString();
        changed = changed || c.Texts[slot] != v;
        c.Texts[slot] = std::move(v);
        break;
    }
    case TMemColumn::Blob: {
        QByteArray v = converted.toByteArray();
        changed = changed || c.Blobs[slot] != v;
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
    return slot >= 0 && slot < FSlotCount && FBookmarkOf[slot] != 0;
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
    if (slot >= FSlotCount || FBookmarkOf[slot] != bookmark.Id)
        return TRowOrder::Nil;
    return slot;
}

int TMemData::CompareSlots(int fieldIndex, int slotA, int slotB, Qt::CaseSensitivity cs) const
{
    return CompareCells(FColumns[fieldIndex], slotA, slotB, cs == Qt::CaseInsensitive);
}

TBookmark TMemData::SlotBookmark(int slot) const
{
    CheckThread();
    if (slot < 0 || slot >= FSlotCount)
        return {};
    return {FBookmarkOf[slot]};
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
    THashSink sink;
    WriteKey(slot, sink);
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

void TMemData::KeyGrow()
{
    const size_t size = std::max<size_t>(16, FKeyTable.size() * 2);
    std::vector<int> old(size, -1);
    old.swap(FKeyTable);
    const size_t mask = size - 1;
    for (const int slot : old) {
        if (slot < 0)
            continue;
        size_t i = FKeyHash[slot] & mask;
        while (FKeyTable[i] != -1)
            i = (i + 1) & mask;
        FKeyTable[i] = slot;
    }
}

void TMemData::KeyInsert(int slot)
{
    if (size_t(FKeyCount + 1) * 2 > FKeyTable.size())
        KeyGrow();
    const std::uint32_t h = HashOfSlotKey(slot);
    FKeyHash[slot] = h;
    const size_t mask = FKeyTable.size() - 1;
    size_t i = h & mask;
    while (FKeyTable[i] != -1)
        i = (i + 1) & mask;
    FKeyTable[i] = slot;
    ++FKeyCount;
}

void TMemData::KeyRemove(int slot)
{
    if (FKeyTable.empty())
        return;
    const size_t mask = FKeyTable.size() - 1;
    size_t i = FKeyHash[slot] & mask;
    while (FKeyTable[i] != slot) {
        if (FKeyTable[i] == -1)
            return;
        i = (i + 1) & mask;
    }
    // Backward-shift deletion: no tombstones, so the table never needs a
    // clean-up pass.
    size_t j = i;
    for (;;) {
        j = (j + 1) & mask;
        const int other = FKeyTable[j];
        if (other == -1)
            break;
        const size_t home = FKeyHash[other] & mask;
        if (((j - home) & mask) >= ((j - i) & mask)) {
            FKeyTable[i] = other;
            i = j;
        }
    }
    FKeyTable[i] = -1;
    --FKeyCount;
}

void TMemData::KeyRebuild()
{
    std::vector<int>().swap(FKeyTable);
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
    THashSink hash;
    hash.Put(key);
    const std::uint32_t h = hash.Result();
    const size_t mask = FKeyTable.size() - 1;
    for (size_t i = h & mask; FKeyTable[i] != -1; i = (i + 1) & mask) {
        const int slot = FKeyTable[i];
        if (FKeyHash[slot] == h && SlotKeyEquals(slot, key))
            f(slot);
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
    return slot == TRowOrder::Nil ? TBookmark{} : TBookmark{FBookmarkOf[slot]};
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
    return {FBookmarkOf[FCurrent]};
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
    if (FState == dsEdit || FState == dsInsert) {
        CheckThread();
        return FBuffer[fieldIndex];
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
    FBuffer[fieldIndex] = converted;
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
    FBuffer.resize(size_t(FieldCount()));
    for (int f = 0; f < FieldCount(); ++f)
        FBuffer[size_t(f)] = SlotValue(FCurrent, f);
    FState = dsEdit;
}

void TMemData::Append()
{
    CheckMayChange("append");
    CheckBrowseMode();
    FBuffer.assign(size_t(FieldCount()), QVariant());
    FInsertAtEnd = true;
    FInsertBefore = TRowOrder::Nil;
    FState = dsInsert;
}

void TMemData::Insert()
{
    CheckMayChange("insert");
    CheckBrowseMode();
    FBuffer.assign(size_t(FieldCount()), QVariant());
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
        bool keyChanged = bool(FKeyFunc);
        for (int f = 0; f < FieldCount(); ++f) {
            const bool changed = StoreCell(slot, f, FBuffer[size_t(f)]);
            if (changed && !keyChanged
                && std::find(FKeyFields.begin(), FKeyFields.end(), f) != FKeyFields.end())
                keyChanged = true;
        }
        FBuffer.clear();
        FState = dsBrowse;
        if (keyChanged && HasKey()) {
            KeyRemove(slot);
            KeyInsert(slot);
        }
        NotifyChanged(slot);
    } else {
        const int slot = AllocateSlot();
        for (int f = 0; f < FieldCount(); ++f)
            StoreCell(slot, f, FBuffer[size_t(f)]);
        FBuffer.clear();
        FBookmarkOf[slot] = NewBookmark(slot);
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
    FBuffer.clear();
    FInsertBefore = TRowOrder::Nil;
    FState = dsBrowse;
}

void TMemData::RemoveRow(int slot)
{
    FOrder.Erase(FRoot, slot);
    if (HasKey())
        KeyRemove(slot);
    FBookmarkOf[slot] = 0;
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
    const TMemColumn& c = FColumns[f];
    std::vector<int> rows;
    rows.reserve(size_t(RecordCount()));
    FOrder.Collect(FRoot, rows);
    std::stable_sort(rows.begin(), rows.end(), [&c, ascending](int a, int b) {
        const int r = CompareCells(c, a, b, true);
        return ascending ? r < 0 : r > 0;
    });
    FOrder.Clear();
    FRoot = FOrder.Build(rows.data(), int(rows.size()));
    NotifyReordered();
}

// ---------------------------------------------------------------------------
// Bulk load

int TMemData::LoadFromStatement(Platform::TSqlStatement& statement)
{
    using Platform::TSqlStatement;
    CheckMayChange("load");
    CheckActive();
    Cancel();
    struct TMap {
        int Column;
        int Field;
    };
    std::vector<TMap> map;
    for (int i = 0; i < statement.ColumnCount(); ++i) {
        if (const TMemField* field = FindField(statement.ColumnName(i)))
            map.push_back({i, field->Index()});
    }

    TMemDataUpdateGuard bracket(*this);
    std::vector<int> loaded;
    const bool wasEmpty = FRoot == TRowOrder::Nil;
    auto link = [&]() {
        if (wasEmpty && FRoot == TRowOrder::Nil) {
            FRoot = FOrder.Build(loaded.data(), int(loaded.size()));
        } else {
            for (const int slot : loaded)
                FOrder.InsertBefore(FRoot, TRowOrder::Nil, slot, true);
        }
        if (FCurrent == TRowOrder::Nil && FRoot != TRowOrder::Nil) {
            FCurrent = FOrder.First(FRoot);
            FBof = true;
            FEof = false;
        }
    };
    try {
        while (statement.Step()) {
            const int slot = AllocateSlot();
            loaded.push_back(slot);
            for (const TMap& m : map) {
                const int kind = statement.ColumnType(m.Column);
                if (kind == TSqlStatement::SqlNull)
                    continue;
                TMemColumn& c = FColumns[m.Field];
                const TMemField& field = *FFieldList[m.Field];
                bool stored = true;
                switch (c.Storage) {
                case TMemColumn::Text:
                    if (kind == TSqlStatement::SqlText || kind == TSqlStatement::SqlInteger) {
                        c.Texts[slot] = statement.ColumnText(m.Column);
                        if (SizedText(c.Type, field.FSize))
                            Truncate(c.Texts[slot], field.FSize);
                    } else {
                        stored = false;
                    }
                    break;
                case TMemColumn::Integer:
                    if (kind == TSqlStatement::SqlInteger) {
                        qint64 v = statement.ColumnInt64(m.Column);
                        if (IsDateType(c.Type)) {
                            // Stored seconds of wall-clock time.
                            if (v < MinStoredSeconds || v > MaxStoredSeconds)
                                continue;
                            v *= 1000;
                            if (c.Type == ftDate)
                                v = FloorToDay(v);
                        } else if (c.Type == ftBoolean) {
                            v = v != 0;
                        } else if ((c.Type == ftSmallint && (v < -32768 || v > 32767))
                                   || (c.Type == ftInteger
                                       && (v < std::numeric_limits<qint32>::min()
                                           || v > std::numeric_limits<qint32>::max()))) {
                            continue;
                        }
                        c.Ints[slot] = v;
                    } else {
                        stored = false;
                    }
                    break;
                case TMemColumn::Real:
                    if (kind == TSqlStatement::SqlFloat || kind == TSqlStatement::SqlInteger)
                        c.Reals[slot] = statement.ColumnDouble(m.Column);
                    else
                        stored = false;
                    break;
                case TMemColumn::Blob:
                    c.Blobs[slot] = statement.ColumnBlob(m.Column);
                    break;
                }
                if (!stored) {
                    // An unusual storage class: convert as SetValue would;
                    // what does not convert stays NULL.
                    QVariant converted;
                    QVariant raw = statement.ColumnValue(m.Column);
                    if (IsDateType(c.Type) && kind != TSqlStatement::SqlBlob) {
                        bool isNumber = false;
                        const double seconds = raw.toString().trimmed().toDouble(&isNumber);
                        if (isNumber) {
                            if (!(seconds >= double(MinStoredSeconds) && seconds <= double(MaxStoredSeconds)))
                                continue;
                            qint64 v = qint64(std::trunc(seconds)) * 1000;
                            if (c.Type == ftDate)
                                v = FloorToDay(v);
                            c.Ints[slot] = v;
                            SetNull(slot, m.Field, false);
                            continue;
                        }
                    }
                    try {
                        converted = field.Convert(raw);
                    } catch (const std::invalid_argument&) {
                        continue;
                    }
                    StoreCell(slot, m.Field, converted);
                    continue;
                }
                SetNull(slot, m.Field, false);
            }
            FBookmarkOf[slot] = NewBookmark(slot);
            if (HasKey())
                KeyInsert(slot);
            NotifyInserted(slot);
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
    return {FBookmarkOf[slot]};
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
        FBatchMark[slot] = bmInserted;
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
        if (FBatchMark[slot] == bmNone) {
            FBatchMark[slot] = bmChanged;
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
        if (FBatchMark[slot] == bmInserted) {
            // Views never saw this row.
            FBatchMark[slot] = bmNone;
            ReleaseSlot(slot);
        } else {
            // Views still show it until the bracket ends: keep its values
            // and do not reuse the slot before then.
            FBatchMark[slot] = bmRemoved;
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

void TMemData::DiscardBatch()
{
    for (const auto* list : {&FBatch.Inserted, &FBatch.Changed, &FBatch.Removed}) {
        for (const int slot : *list)
            FBatchMark[slot] = bmNone;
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
            if (FBatchMark[slot] == mark) {
                to.push_back(slot);
                FBatchMark[slot] = bmNone;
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
            FBatchMark[slot] = bmNone;
    }
    FBatch = TMemDataBatch();
    if (batch.Size() > 0 || batch.Reordered)
        Notify([&batch](IMemDataObserver* o) { o->BatchChanged(batch); });
    for (const int slot : pending)
        ReleaseSlot(slot);
}
