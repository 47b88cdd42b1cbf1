/*
 * Holds the result of one statement in memory and hands out typed reads of it. Assign replaces the
 * rows and makes one field per column; a field keeps a pointer to the query and a column index, so
 * a typed read goes through Value and Cell to CurrentValue and the row under the cursor. Close
 * cuts that pointer in every field it made, which is how a held handle learns that it is stale.
 * The Stored functions do the conversions and also serve values that come from no field.
 */
#include "core/SQLite.Query.h"

#include "platform/SqlCipher.h"

#include <sqlcipher/sqlite3.h>

#include <cmath>
#include <limits>
#include <stdexcept>

QVariant TSQLiteField::Cell() const
{
    if (!FQuery)
        throw Platform::TSqlError(SQLITE_MISUSE,
                                  QStringLiteral("Field \"%1\" is stale: its query was closed or reopened").arg(FName),
                                  FSql);
    return FQuery->CurrentValue(FIndex);
}

QVariant TSQLiteField::Value() const
{
    QVariant v = Cell();
    if (v.metaType() == QMetaType::fromType<TSQLiteUnreadBlob>())
        throw Platform::TSqlError(SQLITE_MISUSE,
                                  QStringLiteral("Blob column \"%1\" was not read: open the query with its blobs")
                                      .arg(FName),
                                  FSql);
    return v;
}

bool TSQLiteField::IsNull() const
{
    // Asks Cell and not Value: Value raises for a blob that was not read, while here its
    // placeholder simply counts as not NULL.
    return !Cell().isValid();
}

bool StoredIsNull(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

namespace {

// A double as a 64-bit integer, its fraction dropped; NaN gives 0 and a
// value beyond the range its nearest end (a plain cast would be undefined).
qint64 DoubleAsLargeInt(double d)
{
    if (std::isnan(d))
        return 0;
    // As a double this literal rounds to 2^63, one past the largest qint64, so equality must
    // already give the maximum.
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

} // namespace

qint64 StoredAsLargeInt(const QVariant& value)
{
    if (StoredIsNull(value))
        return 0;
    // A double is taken out before toLongLong, which would round it: 2.7 has to give 2, not 3.
    if (value.typeId() == QMetaType::Double)
        return DoubleAsLargeInt(value.toDouble());
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    // Text such as "12.0" fails as an integer and goes through double to 12; text that is no
    // number ends as 0.
    return ok ? n : DoubleAsLargeInt(value.toDouble());
}

QString StoredAsString(const QVariant& value)
{
    if (StoredIsNull(value))
        return QString(QLatin1String(""));
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return value.toString();
}

QString TSQLiteField::AsString() const
{
    return StoredAsString(Value());
}

int TSQLiteField::AsInteger() const
{
    return static_cast<int>(AsLargeInt());
}

qint64 TSQLiteField::AsLargeInt() const
{
    return StoredAsLargeInt(Value());
}

double TSQLiteField::AsFloat() const
{
    return Value().toDouble();
}

bool TSQLiteField::AsBoolean() const
{
    return AsLargeInt() != 0;
}

QByteArray TSQLiteField::AsBytes() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

TSQLiteQuery::~TSQLiteQuery()
{
    Close();
}

void TSQLiteQuery::Close()
{
    // Handles held elsewhere outlive the clear below, so they must lose their pointer first.
    for (const TSQLiteFieldPtr& f : FFields)
        f->FQuery = nullptr;
    FActive = false;
    FFields.clear();
    FNames.clear();
    FRows.clear();
    FRecNo = 0;
}

TSQLiteFieldPtr TSQLiteQuery::FindField(const QString& name) const
{
    for (const auto& f : FFields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TSQLiteFieldPtr TSQLiteQuery::FieldByName(const QString& name) const
{
    TSQLiteFieldPtr f = FindField(name);
    if (!f)
        throw std::out_of_range(("Field '" + name + "' not found").toStdString());
    return f;
}

QVariant TSQLiteQuery::CurrentValue(int column) const
{
    if (FRecNo < 0 || FRecNo >= RecordCount())
        return {};
    const QVector<QVariant>& row = FRows[static_cast<size_t>(FRecNo)];
    return column >= 0 && column < row.size() ? row.at(column) : QVariant();
}

void TSQLiteQuery::Assign(const QString& sql, const QStringList& names, std::vector<QVector<QVariant>>&& rows)
{
    Close();
    FSql = sql;
    FNames = names;
    for (int i = 0; i < names.size(); ++i) {
        auto field = std::make_shared<TSQLiteField>(*this, i, names.at(i));
        // The field's own copy lets a stale handle still name its statement after the query has
        // moved on to another.
        field->FSql = sql;
        FFields.push_back(std::move(field));
    }
    FRows = std::move(rows);
    FActive = true;
}
