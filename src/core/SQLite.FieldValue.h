#pragma once
// FieldValue: the value of a query field at the cursor, or a null value for
// a field the query does not have (a column an older database lacks).
#include "core/SQLite.Query.h"

inline QVariant FieldValue(const TSQLiteFieldPtr& field)
{
    return field ? field->Value() : QVariant();
}
