#include "platform/MemData.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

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
        if (size > 0 && (type == ftString || type == ftWideString) && text.size() > size)
            text.truncate(size);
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

// Order of two stored values of one field; NULL sorts first.
int CompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive)
{
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    switch (a.typeId()) {
    case QMetaType::QString:
        return QString::compare(a.toString(), b.toString(),
                                caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    case QMetaType::LongLong: {
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case QMetaType::Bool:
        return int(a.toBool()) - int(b.toBool());
    case QMetaType::QDateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case QMetaType::QByteArray:
        return a.toByteArray().compare(b.toByteArray());
    default:
        return 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// TMemField

TMemField::TMemField(TMemData* dataSet, const QString& name, TFieldType type, int size, int index)
    : FDataSet(dataSet), FName(name), FType(type), FSize(size), FIndex(index)
{
}

bool TMemField::IsTextField() const { return IsTextType(FType); }

QVariant TMemField::Value() const { return FDataSet->CurrentValue(FIndex); }

QVariant TMemField::OldValue() const { return FDataSet->StoredValue(FIndex); }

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
    return ConvertValue(FName, ftLargeint, 0, Value()).toLongLong();
}

double TMemField::AsFloat() const
{
    return ConvertValue(FName, ftFloat, 0, Value()).toDouble();
}

bool TMemField::AsBoolean() const
{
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
// TMemData

template <class F>
void TMemData::Notify(F&& f)
{
    const auto observers = FObservers;
    for (IMemDataObserver* o : observers)
        f(o);
}

TMemData::TMemData() = default;

TMemData::~TMemData()
{
    const auto observers = FObservers;
    if (FResetPending) {
        FResetPending = false;
        for (IMemDataObserver* o : observers)
            o->EndReset();
    }
    for (IMemDataObserver* o : observers)
        o->MemDataDestroyed(this);
}

TMemField* TMemData::AddField(const QString& name, TFieldType type, int size)
{
    if (Active())
        throw EMemDataError("Cannot add field '" + name.toStdString() + "' to an open dataset");
    if (name.isEmpty())
        throw EMemDataError("A field needs a name");
    const QString key = NameKey(name);
    if (FFieldIndex.contains(key))
        throw EMemDataError("Duplicate field name '" + name.toStdString() + "'");
    const int index = FieldCount();
    FFields.emplace_back(new TMemField(this, name, type, size, index));
    FFieldList.push_back(FFields.back().get());
    FFieldIndex.insert(key, index);
    return FFieldList.back();
}

TMemField* TMemData::FindField(const QString& name) const
{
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

void TMemData::Open()
{
    if (Active())
        return;
    const bool detail = BeginChange();
    if (detail)
        Notify([](IMemDataObserver* o) { o->BeginReset(); });
    FState = dsBrowse;
    FCurrent = -1;
    FEof = FBof = true;
    if (detail)
        Notify([](IMemDataObserver* o) { o->EndReset(); });
}

void TMemData::Close()
{
    if (!Active())
        return;
    DropRows(dsInactive);
}

void TMemData::CheckActive() const
{
    if (!Active())
        throw EMemDataError("Dataset is not open");
}

void TMemData::CheckBrowseMode()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        Post();
}

void TMemData::SetCurrent(int row, bool scrolled)
{
    const qint64 oldId = FCurrent >= 0 ? FRows[FCurrent].Id : 0;
    FCurrent = row;
    const qint64 newId = row >= 0 ? FRows[row].Id : 0;
    if (scrolled && oldId != newId)
        RunHooks(TMemDataEvent::AfterScroll);
}

bool TMemData::SetRecNo(int recNo)
{
    CheckBrowseMode();
    if (recNo < 1 || recNo > RecordCount())
        return false;
    FEof = FBof = false;
    SetCurrent(recNo - 1, true);
    return true;
}

void TMemData::First()
{
    CheckBrowseMode();
    FBof = true;
    FEof = FRows.empty();
    SetCurrent(FRows.empty() ? -1 : 0, true);
}

void TMemData::Last()
{
    CheckBrowseMode();
    FEof = true;
    FBof = FRows.empty();
    SetCurrent(RecordCount() - 1, true);
}

void TMemData::Next()
{
    CheckBrowseMode();
    if (FCurrent + 1 < RecordCount()) {
        FBof = FEof = false;
        SetCurrent(FCurrent + 1, true);
    } else {
        FEof = true;
    }
}

void TMemData::Prior()
{
    CheckBrowseMode();
    if (FCurrent > 0) {
        FBof = FEof = false;
        SetCurrent(FCurrent - 1, true);
    } else {
        FBof = true;
    }
}

TBookmark TMemData::GetBookmark() const
{
    if (FState == dsInsert || FCurrent < 0)
        return {};
    return {FRows[FCurrent].Id};
}

int TMemData::FindRow(qint64 id) const
{
    const auto it = FRowOfId.constFind(id);
    if (it == FRowOfId.cend())
        return -1;
    for (int row = std::min(*it, RecordCount() - 1); row >= 0 && row >= *it - FDeleteSlack; --row) {
        if (FRows[row].Id == id)
            return row;
    }
    return -1;
}

void TMemData::Reindex(int from) const
{
    if (from == 0)
        FDeleteSlack = 0;
    for (int row = from; row < RecordCount(); ++row)
        FRowOfId.insert(FRows[row].Id, row);
    FCleanUpTo = RecordCount();
}

int TMemData::RowOfBookmark(const TBookmark& bookmark) const
{
    if (bookmark.Id <= 0)
        return -1;
    if (FDeleteSlack > MaxDeleteSlack)
        Reindex(0);
    int row = FindRow(bookmark.Id);
    if (row < 0 && FCleanUpTo < RecordCount()) {
        Reindex(FCleanUpTo);
        row = FindRow(bookmark.Id);
    }
    if (row < 0 && FRowOfId.contains(bookmark.Id)) {
        Reindex(0);   // not expected; the full re-index is always right
        row = FindRow(bookmark.Id);
    }
    return row;
}

void TMemData::ForgetRow(qint64 id, int row)
{
    FRowOfId.remove(id);
    if (row < FCleanUpTo)
        --FCleanUpTo;   // the rows not yet indexed moved down with the rest
    ++FDeleteSlack;
}

bool TMemData::BookmarkValid(const TBookmark& bookmark) const
{
    return RowOfBookmark(bookmark) >= 0;
}

bool TMemData::GotoBookmark(const TBookmark& bookmark)
{
    CheckBrowseMode();
    const int row = RowOfBookmark(bookmark);
    if (row < 0)
        return false;
    FBof = FEof = false;
    SetCurrent(row, true);
    return true;
}

bool TMemData::Locate(const QString& fieldName, const QVariant& value, bool caseInsensitive)
{
    CheckBrowseMode();
    const TMemField* field = FieldByName(fieldName);
    const QVariant wanted = field->Convert(value);
    const int index = field->Index();
    const bool text = field->IsTextField();
    for (int row = 0; row < RecordCount(); ++row) {
        const QVariant& v = FRows[row].Values[index];
        if (v.isValid() != wanted.isValid())
            continue;
        const bool equal = !v.isValid()
            || (text ? CompareValues(v, wanted, caseInsensitive) == 0 : v == wanted);
        if (equal) {
            FBof = FEof = false;
            SetCurrent(row, true);
            return true;
        }
    }
    return false;
}

QVariant TMemData::CurrentValue(int fieldIndex) const
{
    if (FState == dsEdit || FState == dsInsert)
        return FBuffer[fieldIndex];
    return StoredValue(fieldIndex);
}

QVariant TMemData::StoredValue(int fieldIndex) const
{
    if (FState == dsInsert || FCurrent < 0 || FState == dsInactive)
        return {};
    return FRows[FCurrent].Values[fieldIndex];
}

void TMemData::WriteValue(int fieldIndex, const QVariant& converted)
{
    if (FState != dsEdit && FState != dsInsert)
        throw EMemDataError("Field '" + FFieldList[fieldIndex]->FieldName().toStdString()
                            + "' cannot be modified: the dataset is not in edit or insert state");
    FBuffer[fieldIndex] = converted;
}

void TMemData::Edit()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        return;
    if (FCurrent < 0)
        throw EMemDataError("Cannot edit: the dataset has no current row");
    FBuffer = FRows[FCurrent].Values;
    FState = dsEdit;
}

void TMemData::Append()
{
    CheckBrowseMode();
    FBuffer = QList<QVariant>(FieldCount());
    FInsertAt = -1;
    FState = dsInsert;
}

void TMemData::Insert()
{
    CheckBrowseMode();
    FBuffer = QList<QVariant>(FieldCount());
    FInsertAt = FCurrent < 0 ? 0 : FCurrent;
    FState = dsInsert;
}

void TMemData::Post()
{
    CheckActive();
    if (FState == dsBrowse) {
        if (FCurrent < 0)
            throw EMemDataError("Cannot post: the dataset has no current row");
        return;
    }
    RunHooks(TMemDataEvent::BeforePost);
    if (FState == dsEdit) {
        const int row = FCurrent;
        const bool detail = BeginChange();
        FRows[row].Values = std::move(FBuffer);
        FBuffer.clear();
        FState = dsBrowse;
        if (detail)
            Notify([row](IMemDataObserver* o) { o->RowChanged(row); });
    } else {
        const int row = FInsertAt < 0 || FInsertAt > RecordCount() ? RecordCount() : FInsertAt;
        const bool detail = BeginChange();
        if (detail)
            Notify([row](IMemDataObserver* o) { o->BeginInsertRow(row); });
        FRows.insert(FRows.begin() + row, TRow{FNextId++, std::move(FBuffer)});
        FBuffer.clear();
        ReindexFrom(row);
        FState = dsBrowse;
        FCurrent = row;
        FBof = FEof = false;
        if (detail)
            Notify([](IMemDataObserver* o) { o->EndInsertRow(); });
    }
    RunHooks(TMemDataEvent::AfterPost);
}

void TMemData::Cancel()
{
    if (FState != dsEdit && FState != dsInsert)
        return;
    FBuffer.clear();
    FInsertAt = -1;
    FState = dsBrowse;
}

void TMemData::Delete()
{
    CheckActive();
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FCurrent < 0)
        throw EMemDataError("Cannot delete: the dataset has no current row");
    Cancel();
    RunHooks(TMemDataEvent::BeforeDelete);
    const int row = FCurrent;
    const qint64 id = FRows[row].Id;
    const bool detail = BeginChange();
    if (detail)
        Notify([row](IMemDataObserver* o) { o->BeginRemoveRow(row); });
    FRows.erase(FRows.begin() + row);
    ForgetRow(id, row);
    // The next row becomes current, or the new last one after the last row.
    const int count = RecordCount();
    FEof = row >= count;
    FBof = count == 0;
    FCurrent = std::min(row, count - 1);
    if (detail)
        Notify([](IMemDataObserver* o) { o->EndRemoveRow(); });
    RunHooks(TMemDataEvent::AfterDelete);
    if (FCurrent >= 0)
        RunHooks(TMemDataEvent::AfterScroll);
}

void TMemData::EmptyTable()
{
    CheckActive();
    DropRows(dsBrowse);
}

void TMemData::DropRows(TDataSetState stateAfter)
{
    Cancel();
    const bool detail = BeginChange();
    if (detail)
        Notify([](IMemDataObserver* o) { o->BeginReset(); });
    FRows.clear();
    FRowOfId.clear();
    FCleanUpTo = 0;
    FState = stateAfter;
    FCurrent = -1;
    FEof = FBof = true;
    if (detail)
        Notify([](IMemDataObserver* o) { o->EndReset(); });
}

void TMemData::AssignRowFrom(const TMemData& source, int sourceRow)
{
    if (FState != dsEdit && FState != dsInsert)
        throw EMemDataError("Cannot assign a row: the dataset is not in edit or insert state");
    if (sourceRow < 0 || sourceRow >= source.RecordCount())
        throw EMemDataError("Cannot assign a row: no such row in the source");
    for (const TMemField* from : source.Fields()) {
        if (TMemField* to = FindField(from->FieldName()))
            to->SetValue(source.ValueAt(sourceRow, from->Index()));
    }
}

void TMemData::SortOn(const QString& fieldName, bool ascending)
{
    CheckBrowseMode();
    const int index = FieldByName(fieldName)->Index();
    const TBookmark current = GetBookmark();
    const bool detail = BeginChange();
    if (detail)
        Notify([](IMemDataObserver* o) { o->BeginReorder(); });
    std::stable_sort(FRows.begin(), FRows.end(), [index, ascending](const TRow& a, const TRow& b) {
        const int c = CompareValues(a.Values[index], b.Values[index], true);
        return ascending ? c < 0 : c > 0;
    });
    FCleanUpTo = 0;
    FCurrent = RowOfBookmark(current);
    if (detail)
        Notify([](IMemDataObserver* o) { o->EndReorder(); });
}

QVariant TMemData::ValueAt(int row, int fieldIndex) const
{
    if (row < 0 || row >= RecordCount() || fieldIndex < 0 || fieldIndex >= FieldCount())
        return {};
    return FRows[row].Values[fieldIndex];
}

TBookmark TMemData::BookmarkAt(int row) const
{
    if (row < 0 || row >= RecordCount())
        return {};
    return {FRows[row].Id};
}

THookId TMemData::AddHook(TMemDataEvent event, TMemDataHook hook)
{
    const THookId id = FNextHookId++;
    FHooks.push_back({id, event, std::move(hook)});
    return id;
}

void TMemData::RemoveHook(THookId id)
{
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
    for (THookId id : ids) {
        const auto it = std::find_if(FHooks.begin(), FHooks.end(),
                                     [id](const THook& h) { return h.Id == id; });
        if (it != FHooks.end()) {
            const TMemDataHook fn = it->Fn;
            fn(*this);
        }
    }
}

void TMemData::AddObserver(IMemDataObserver* observer)
{
    if (observer && std::find(FObservers.begin(), FObservers.end(), observer) == FObservers.end())
        FObservers.push_back(observer);
}

void TMemData::RemoveObserver(IMemDataObserver* observer)
{
    FObservers.erase(std::remove(FObservers.begin(), FObservers.end(), observer), FObservers.end());
}

bool TMemData::BeginChange()
{
    if (FUpdateCount == 0)
        return true;
    if (!FResetPending) {
        FResetPending = true;
        Notify([](IMemDataObserver* o) { o->BeginReset(); });
    }
    return false;
}

void TMemData::BeginUpdate()
{
    ++FUpdateCount;
}

void TMemData::EndUpdate()
{
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0 && FResetPending) {
        FResetPending = false;
        Notify([](IMemDataObserver* o) { o->EndReset(); });
    }
}
