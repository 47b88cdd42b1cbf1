#pragma once
// ReceivedDate: a date of a row as the table classes write it: its stored
// seconds when above 0, else no date (NULL).
#include "core/SQLite.Query.h"

inline QVariant ReceivedDate(const QVariant& v)
{
    return StoredAsLargeInt(v) > 0 ? QVariant(StoredAsLargeInt(v)) : QVariant();
}
