#pragma once
// Base of every table class, the stored-time conventions and the checks of
// enumerated values read from the databases.
//
// Stored date-time: whole seconds since 1970-01-01 00:00:00 of local
// wall-clock time, no time-zone conversion anywhere. NULL is the only
// stored form of "no date"; 0 and negative values are real dates before
// 1970. In memory a date-time is a QDateTime holding the wall-clock digits
// marked as UTC; an invalid QDateTime is the empty date.
#include "core/DataMgr.DMSQLite.h"
#include "core/SQLite.Query.h"

#include <QDateTime>
#include <QVariant>

#include <memory>

// Seconds of a wall-clock date-time: the distance to 1970-01-01 00:00:00 in
// whole milliseconds, divided by 1,000 with the remainder dropped, negative
// before that moment. Whether the date-time is marked local or UTC does not matter: only its digits
// count.
qint64 DateTimeToSeconds(const QDateTime& dateTime);
// The wall-clock date-time of stored seconds (marked UTC).
QDateTime SecondsToDateTime(qint64 seconds);
// The wall-clock digits of any date-time, as a QDateTime marked UTC.
QDateTime WallClock(const QDateTime& dateTime);

// Reading a stored time: NULL gives the empty date, anything else the date.
QDateTime StoredSecondsToDateTime(const QVariant& stored);
// Writing a stored time: NULL for a date the checks reject (the empty date
// among them), else the seconds.
QVariant DateTimeToStoredSeconds(const QDateTime& dateTime);

class TSQLiteBase {
public:
    explicit TSQLiteBase(TDMSQLite* dmSQLite);
    virtual ~TSQLiteBase();
    TSQLiteBase(const TSQLiteBase&) = delete;
    TSQLiteBase& operator=(const TSQLiteBase&) = delete;

    TSQLiteQuery& Query() { return *FQuery; }
    TDMSQLite* DMSQLite() const { return FDMSQLite; }

    // A new record key: a GUID without braces, 36 upper-case characters.
    static QString NewGUIDKey();
    // Now as stored seconds (from the program's clock).
    static qint64 GetNowSeconds();
    // The parameter value that stores a date-time: NULL when not valid.
    static QVariant SetSecondsField(const QVariant& source);
    static bool FieldAsBool(const TSQLiteField* field);

protected:
    // Looks up the table class's field objects after every open.
    virtual void BindFields() {}
    void Open(const QString& sql, const QVariantMap& params = {});
    void Exec(const QString& sql, const QVariantMap& params = {});

    std::unique_ptr<TSQLiteQuery> FQuery;
    TDMSQLite* FDMSQLite;
};

// Checks of enumerated values read from the databases; a value that fails
// its check is replaced by the matching default.
class TDataValidCheck {
public:
    static bool CheckGTDTypeValid(const QVariant& value);          // 1..10
    static bool CheckProjectTypeValid(const QVariant& value);      // 1..3
    static bool CheckQuadrantValid(const QVariant& value);         // 0..4
    static bool CheckStatusValid(const QVariant& value);           // 0..6
    static bool CheckCompletedPercentValid(const QVariant& value); // 0..100
    // A date-time value: valid and after 1899-12-30 00:00.
    static bool CheckDateTimeValid(const QVariant& value);
    // A stored-seconds value: any integer (NULL is the only empty date).
    static bool CheckSQLiteDateTimeValid(const QVariant& value);
    static bool CheckFolderStatusValid(const QVariant& value);     // 1 or 5

    static int DefaultProjectTypeValue() { return 2; }
    static int DefaultQuadrantValue() { return 0; }
    static int DefaultStatusValue() { return 1; }
    static int DefaultCompletedPercentValue() { return 0; }
};
