#pragma once
// Int: a whole number as the QVariant the table classes bind and compare
// with (always a qlonglong, whatever integer type the caller holds).
#include <QVariant>

inline QVariant Int(qint64 value)
{
    return QVariant(qlonglong(value));
}
