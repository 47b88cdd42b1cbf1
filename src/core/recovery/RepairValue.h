#pragma once
// What the units of the repair of a damaged database share (DatabaseRepair,
// RowSalvage, RepairReport): a table's column as the source declares it, a
// value read from the source (or made) until its row is written, and the
// small helpers around them. Internal to the repair; no other unit
// includes it.
#include "platform/SqlCipher.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <sqlcipher/sqlite3.h>

namespace Repair {

struct TColumn {
    QString Name;
    QString Type;
    bool NotNull = false;
    bool Key = false;
    // The default as declared (an SQL literal); empty: none.
    QString Default;
};

// A value read from the source (or made), kept until its row is written.
struct TValue {
    int Type = Platform::TSqlStatement::SqlNull;
    qint64 Integer = 0;
    double Real = 0;
    QByteArray Bytes;
};

inline QString Quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// A failure of a read of the source that says its pages are damaged (or
// could not be read from the disk): what the rebuild goes around.
inline bool UnreadablePage(const Platform::TSqlError& e)
{
    return e.ReportsDamage() || (e.Code() & 0xFF) == SQLITE_IOERR;
}

inline TValue IntegerValue(qint64 value)
{
    TValue v;
    v.Type = Platform::TSqlStatement::SqlInteger;
    v.Integer = value;
    return v;
}

inline TValue EmptyText()
{
    TValue v;
    v.Type = Platform::TSqlStatement::SqlText;
    v.Bytes = QByteArray("");
    return v;
}

// A value given as an integer or a text (NewRecordValues.h).
inline TValue VariantValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        TValue v;
        v.Type = Platform::TSqlStatement::SqlText;
        v.Bytes = value.toString().toUtf8();
        return v;
    }
    return IntegerValue(value.toLongLong());
}

inline TValue ReadValue(const Platform::TSqlStatement& from, int column)
{
    TValue v;
    v.Type = from.ColumnType(column);
    switch (v.Type) {
    case Platform::TSqlStatement::SqlInteger: v.Integer = from.ColumnInt64(column); break;
    case Platform::TSqlStatement::SqlFloat: v.Real = from.ColumnDouble(column); break;
    case Platform::TSqlStatement::SqlText: v.Bytes = from.ColumnTextBytes(column); break;
    case Platform::TSqlStatement::SqlBlob: v.Bytes = from.ColumnBlob(column); break;
    default: v.Type = Platform::TSqlStatement::SqlNull; break;
    }
    return v;
}

inline void BindValue(Platform::TSqlStatement& to, int index, const TValue& v)
{
    switch (v.Type) {
    case Platform::TSqlStatement::SqlInteger: to.BindInt64(index, v.Integer); break;
    case Platform::TSqlStatement::SqlFloat: to.BindDouble(index, v.Real); break;
    case Platform::TSqlStatement::SqlText: to.BindTextBytes(index, v.Bytes); break;
    case Platform::TSqlStatement::SqlBlob: to.BindBlob(index, v.Bytes); break;
    default: to.BindNull(index); break;
    }
}

// Copies column from of a row read into parameter to.
inline void BindRead(Platform::TSqlStatement& to, int index, const Platform::TSqlStatement& from, int column)
{
    switch (from.ColumnType(column)) {
    case Platform::TSqlStatement::SqlInteger: to.BindInt64(index, from.ColumnInt64(column)); break;
    case Platform::TSqlStatement::SqlFloat: to.BindDouble(index, from.ColumnDouble(column)); break;
    case Platform::TSqlStatement::SqlText: to.BindTextBytes(index, from.ColumnTextBytes(column)); break;
    case Platform::TSqlStatement::SqlBlob: to.BindBlob(index, from.ColumnBlob(column)); break;
    default: to.BindNull(index); break;
    }
}

// What a column holds when its value did not read and the program gives a
// new record nothing there: nothing, where the column allows it; else the
// empty value of its type.
inline TValue EmptyValue(const TColumn& column)
{
    if (!column.NotNull)
        return {};
    // SQLite's rules of type affinity, by the declared type, in their order.
    const QString type = column.Type.toUpper();
    const auto has = [&type](const char* word) { return type.contains(QLatin1String(word)); };
    if (has("INT"))
        return IntegerValue(0);
    if (has("CHAR") || has("CLOB") || has("TEXT"))
        return EmptyText();
    if (type.isEmpty() || has("BLOB")) {
        TValue v;
        v.Type = Platform::TSqlStatement::SqlBlob;
        v.Bytes = QByteArray("");
        return v;
    }
    return IntegerValue(0);
}

} // namespace Repair
