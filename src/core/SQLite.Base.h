#pragma once
// Base of every table class, the stored-time conventions and the checks of
// enumerated values read from the databases.
//
// How a table class talks to its database module
// - Reading rows for a caller: Open() runs a SELECT into the class's own
//   query (FQuery); BindFields() then looks up the field handles by column
//   name. The caller reads the fields while it walks the query. Blob
//   columns are copied only when Open() is asked to (TSQLiteBlobs::Read).
// - Writing: Exec() runs an INSERT, UPDATE, DELETE or schema statement on a
//   statement of its own and returns the number of rows it changed. It never
//   touches FQuery, so a write never invalidates the rows and fields a caller
//   is reading (and a failed write leaves them as they were).
// - Writing many rows: Prepare() the statement once, then per row bind,
//   Execute() and Reset() it, all inside one TDMSQLiteTransaction.
// - Large loads into a data manager's in-memory table: Stream() (or
//   Prepare() and Step()) hands each row of the statement to the loader,
//   which reads the columns through the statement's typed accessors; the
//   rows are never copied into a query first.
// - Several writes that belong together (and every multi-row write) run
//   inside one TDMSQLiteTransaction on the module: all or nothing.
// - Values are always bound as parameters, never pasted into the SQL text;
//   a parameter left unbound, or a value of a type the store does not know,
//   raises.
//
// Stored date-time: whole seconds since 1970-01-01 00:00:00 of local
// wall-clock time, no time-zone conversion anywhere. NULL is the stored
// form of "no date". A value of 0 or below is a real date before 1970 only
// in the columns where such a date means something (contact dates, the
// times of day of templates, stored on the empty date 1899-12-30): those
// read through StoredSecondsToDateTime. Every other date column (rule,
// reminder and task dates, stamps) reads through
// StoredSecondsToDateTimeAfterEpoch, where a value not above 0 is no date.
// In memory a date-time is a QDateTime holding the wall-clock digits
// marked as UTC; an invalid QDateTime is the empty date. Stored seconds
// outside the years 1 to 9999 read as no date.
#include "core/DataMgr.DMSQLite.h"
#include "core/SQLite.Query.h"

#include <QDateTime>
#include <QVariant>

#include <functional>
#include <memory>

// Seconds of a wall-clock date-time: the distance to 1970-01-01 00:00:00 in
// whole milliseconds, divided by 1,000 with the remainder dropped, negative
// before that moment. Whether the date-time is marked local or UTC does not matter: only its digits
// count.
qint64 DateTimeToSeconds(const QDateTime& dateTime);
// The wall-clock date-time of stored seconds (marked UTC); invalid for
// seconds outside the years 1 to 9999.
QDateTime SecondsToDateTime(qint64 seconds);
// The wall-clock digits of any date-time, as a QDateTime marked UTC.
QDateTime WallClock(const QDateTime& dateTime);

// Reading a stored time of a column that keeps dates before 1970: NULL
// gives the empty date, anything else the date.
QDateTime StoredSecondsToDateTime(const QVariant& stored);
// Reading a stored time of any other column: NULL and values not above 0
// (1970-01-01 00:00:00 and before) give the empty date.
QDateTime StoredSecondsToDateTimeAfterEpoch(const QVariant& stored);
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
    static bool FieldAsBool(const TSQLiteFieldPtr& field);

    // The single-row writes of a table class, every value a named parameter
    // of its column's name: "INSERT INTO <table> (<columns>) VALUES
    // (:<column>, ...)" and "UPDATE <table> SET <column> = :<column>, ...
    // WHERE <key> = :<key>", the key being the first column.
    static QString InsertRowStatement(const QString& table, const QStringList& columns);
    static QString UpdateRowStatement(const QString& table, const QStringList& columns);

protected:
    // Looks up the table class's field handles after every open.
    virtual void BindFields() {}
    void Open(const QString& sql, const QVariantMap& params = {}, TSQLiteBlobs blobs = TSQLiteBlobs::Skip);
    // Returns the number of rows changed.
    int Exec(const QString& sql, const QVariantMap& params = {});
    Platform::TSqlStatement Prepare(const QString& sql);
    qint64 Stream(const QString& sql, const QVariantMap& params,
                  const std::function<void(Platform::TSqlStatement&)>& perRow);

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
