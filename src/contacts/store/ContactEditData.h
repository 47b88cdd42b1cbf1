#pragma once
// TContactEditData: what a whole-contact save reads (TSQLiteContact::
// SaveContactEdit and the eight table classes' SaveContactEdit): the edit
// state, the account and one value per field of the joined view
// (contacts/store/ContactDefine.h) in the buffer's form:
// - key and texts: a QString, an invalid QVariant for NULL (NULL and the
//   empty text are two values);
// - integers: a qlonglong, an invalid QVariant for NULL;
// - 0/1 flags (BirthdayLunar, BirthdayRemind, ClientModify): a bool;
// - dates (Birthday, RememberDate, CreateDT, UpdateDT): a wall-clock
//   QDateTime, invalid for no date. Any date after 1899-12-30 is a date,
//   those before 1970 included.
// The contact edit buffer hands its row over as one of these; the joined
// loads give one for their current row.
#include "contacts/store/ContactDefine.h"
#include "core/DataMgr.DataDefine.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <array>

struct TContactEditData {
    TEditFormState EditFormState = efsNew;
    bool CloudAccount = false;
    std::array<QVariant, cfCount> Values;

    const QVariant& Value(TContactField field) const { return Values[size_t(field)]; }
    void SetValue(TContactField field, const QVariant& value) { Values[size_t(field)] = value; }

    QString ContactID() const { return Values[cfContactID].toString(); }
    QString Text(TContactField field) const { return Value(field).toString(); }
    QDateTime Date(TContactField field) const { return Value(field).toDateTime(); }
    bool Flag(TContactField field) const { return Value(field).toBool(); }
    void SetText(TContactField field, const QString& text) { SetValue(field, text); }
    void SetDate(TContactField field, const QDateTime& date) { SetValue(field, date); }
    void SetFlag(TContactField field, bool flag) { SetValue(field, flag); }
    void SetInteger(TContactField field, qint64 value) { SetValue(field, QVariant(qlonglong(value))); }

    // A stored value of the field in the buffer's form, and back. Stored
    // dates outside the years 1 to 9999 read as no date; a flag stored as
    // NULL reads false.
    static QVariant FromStored(TContactField field, const QVariant& stored);
    static QVariant ToStored(TContactField field, const QVariant& value);
};
