/*
 * Converts one field's value between its database form and the edit buffer's form. Both directions
 * choose the conversion by the kind that ContactField reports, so a new column needs no change
 * here, but a new kind needs a case in both switches.
 */
#include "contacts/store/ContactEditData.h"

#include "core/SQLite.Base.h"
#include "core/SQLite.Query.h"

QVariant TContactEditData::FromStored(TContactField field, const QVariant& stored)
{
    const TContactColumn& column = ContactField(field);
    const bool isNull = StoredIsNull(stored);
    switch (column.Kind) {
    case cckKey:
    case cckText:
        return isNull ? QVariant() : QVariant(StoredAsString(stored));
    case cckInteger:
        return isNull ? QVariant() : QVariant(qlonglong(StoredAsLargeInt(stored)));
    case cckFlag:
        return QVariant(StoredAsLargeInt(stored) != 0);
    case cckSeconds:
        return QVariant(StoredSecondsToDateTime(stored));
    case cckSync:
        // The sync kind covers two forms, a 0/1 mark and time stamps, so the field itself has to
        // tell them apart.
        if (field == cfClientModify)
            return QVariant(StoredAsLargeInt(stored) != 0);
        return QVariant(StoredSecondsToDateTime(stored));
    }
    return {};
}

QVariant TContactEditData::ToStored(TContactField field, const QVariant& value)
{
    const TContactColumn& column = ContactField(field);
    const bool isNull = !value.isValid() || value.isNull();
    switch (column.Kind) {
    case cckKey:
    case cckText:
        return isNull ? QVariant() : QVariant(value.toString());
    case cckInteger:
        // A contact without a DeleteFlag would be in no list at all.
        if (isNull)
            return field == cfDeleteFlag ? QVariant(qlonglong(0)) : QVariant();
        return QVariant(qlonglong(value.toLongLong()));
    case cckFlag:
        // A flag is not written as NULL: an invalid value converts to false and is stored as 0. A
        // NULL flag that is loaded and saved therefore becomes 0.
        return QVariant(qlonglong(value.toBool() ? 1 : 0));
    case cckSeconds:
        return DateTimeToStoredSeconds(value.toDateTime());
    case cckSync:
        if (field == cfClientModify)
            return QVariant(qlonglong(value.toBool() ? 1 : 0));
        return DateTimeToStoredSeconds(value.toDateTime());
    }
    return {};
}
