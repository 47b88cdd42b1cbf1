/*
 * Converts between date-times and stored whole seconds, checks integers and dates held in
 * variants, builds single-row SQL and passes statements on to the database module. Conversions in
 * both directions go through Epoch(), and writing also through WallClock(), so both ends of the
 * arithmetic are marked UTC and no zone offset enters. The stored-time readers and writers rest on
 * that pair plus the checks of TDataValidCheck. In TSQLiteBase, Open() fills the object's own
 * query and rebinds its fields, while the other statement calls go straight to the module, held as
 * a plain pointer that must stay alive while they are used.
 */
#include "core/SQLite.Base.h"

#include "core/GuidText.h"
#include "platform/Clock.h"

namespace {

const QDateTime& Epoch()
{
    static const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    return epoch;
}

// The earliest date-time the checks accept (the platform's date zero).
const QDateTime& DateZero()
{
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return zero;
}

// Both bounds are included. Null is refused before the conversion, because 0 lies inside ranges
// such as 0..4 and a null must not pass for it.
bool IntegerIn(const QVariant& value, qint64 low, qint64 high)
{
    if (!value.isValid() || value.isNull())
        return false;
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok && n >= low && n <= high;
}

} // namespace

QDateTime WallClock(const QDateTime& dateTime)
{
    // A local date-time that a daylight-saving switch skips is invalid as a
    // moment but still carries its digits, which are all that counts here.
    if (!dateTime.date().isValid() || !dateTime.time().isValid())
        return {};
    return QDateTime(dateTime.date(), dateTime.time(), Qt::UTC);
}

// An invalid date-time gives 0, the same as 1970-01-01 00:00:00, so a caller that must tell them
// apart checks first, as DateTimeToStoredSeconds() does. Half a second past 23:59:58 on 1969-12-31
// is -1500 ms and gives -1.
qint64 DateTimeToSeconds(const QDateTime& dateTime)
{
    // Integer division truncates toward zero: the remainder is dropped on
    // both sides of 1970.
    return Epoch().msecsTo(WallClock(dateTime)) / 1000;
}

QDateTime SecondsToDateTime(qint64 seconds)
{
    // A damaged or foreign value (INT64_MAX, say) would overflow the
    // millisecond arithmetic and come back as a date in 1969.
    static const qint64 first = DateTimeToSeconds(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    static const qint64 last = DateTimeToSeconds(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    // Both limits are accepted: 253402300799, the last second of 9999, still converts, and one
    // more gives the empty date. Within them the multiplication by 1000 below cannot overflow.
    if (seconds < first || seconds > last)
        return {};
    return Epoch().addMSecs(seconds * 1000);
}

QDateTime StoredSecondsToDateTime(const QVariant& stored)
{
    if (!stored.isValid() || stored.isNull())
        return {};
    bool ok = false;
    const qint64 seconds = stored.toLongLong(&ok);
    // Text that is no number gives the empty date; without the flag it would convert to 0 and read
    // as 1970-01-01.
    return ok ? SecondsToDateTime(seconds) : QDateTime();
}

QDateTime StoredSecondsToDateTimeAfterEpoch(const QVariant& stored)
{
    const qint64 seconds = StoredAsLargeInt(stored);
    return seconds > 0 ? SecondsToDateTime(seconds) : QDateTime();
}

QVariant DateTimeToStoredSeconds(const QDateTime& dateTime)
{
    // Midnight of 1899-12-30 itself fails the check and is stored as NULL, while 00:00:01 on that
    // day passes and is stored as -2209161599.
    if (!TDataValidCheck::CheckDateTimeValid(dateTime))
        return {};
    return QVariant(DateTimeToSeconds(dateTime));
}

TSQLiteBase::TSQLiteBase(TDMSQLite* dmSQLite)
    : FQuery(std::make_unique<TSQLiteQuery>()), FDMSQLite(dmSQLite)
{
}

TSQLiteBase::~TSQLiteBase() = default;

QString TSQLiteBase::NewGUIDKey()
{
    QString key = NewGuidStr();
    key.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    return key;
}

// For table T and columns A, B the result is "INSERT INTO T (A, B) VALUES (:A, :B)". The names go
// into the text unquoted, so they must be plain identifiers.
QString TSQLiteBase::InsertRowStatement(const QString& table, const QStringList& columns)
{
    QStringList params;
    for (const QString& column : columns)
        params << QLatin1Char(':') + column;
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString TSQLiteBase::UpdateRowStatement(const QString& table, const QStringList& columns)
{
    QStringList sets;
    // Starts at 1 because column 0 is the key and belongs in the WHERE part only. ID, Name gives
    // "SET Name = :Name WHERE ID = :ID"; at least one column besides the key is needed for a valid
    // statement.
    for (qsizetype i = 1; i < columns.size(); ++i)
        sets << columns.at(i) + QStringLiteral(" = :") + columns.at(i);
    const QString key = columns.value(0);
    return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
           QStringLiteral(" WHERE ") + key + QStringLiteral(" = :") + key;
}

qint64 TSQLiteBase::GetNowSeconds()
{
    return DateTimeToSeconds(Platform::Clock().Now());
}

QVariant TSQLiteBase::SetSecondsField(const QVariant& source)
{
    return DateTimeToStoredSeconds(source.toDateTime());
}

bool TSQLiteBase::FieldAsBool(const TSQLiteFieldPtr& field)
{
    return field && field->AsBoolean();
}

void TSQLiteBase::Open(const QString& sql, const QVariantMap& params, TSQLiteBlobs blobs)
{
    FDMSQLite->SQLOpen(*FQuery, sql, params, blobs);
    // Has to follow the open, since the handles are looked up in the result just opened.
    BindFields();
}

int TSQLiteBase::Exec(const QString& sql, const QVariantMap& params)
{
    return FDMSQLite->SQLExce(sql, params);
}

Platform::TSqlStatement TSQLiteBase::Prepare(const QString& sql)
{
    return FDMSQLite->Prepare(sql);
}

qint64 TSQLiteBase::Stream(const QString& sql, const QVariantMap& params,
                           const std::function<void(Platform::TSqlStatement&)>& perRow)
{
    return FDMSQLite->SQLStream(sql, params, perRow);
}

bool TDataValidCheck::CheckGTDTypeValid(const QVariant& value) { return IntegerIn(value, 1, 10); }
bool TDataValidCheck::CheckProjectTypeValid(const QVariant& value) { return IntegerIn(value, 1, 3); }
bool TDataValidCheck::CheckQuadrantValid(const QVariant& value) { return IntegerIn(value, 0, 4); }
bool TDataValidCheck::CheckStatusValid(const QVariant& value) { return IntegerIn(value, 0, 6); }
bool TDataValidCheck::CheckCompletedPercentValid(const QVariant& value) { return IntegerIn(value, 0, 100); }

bool TDataValidCheck::CheckDateTimeValid(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return false;
    const QDateTime dt = WallClock(value.toDateTime());
    return dt.isValid() && dt > DateZero();
}

bool TDataValidCheck::CheckSQLiteDateTimeValid(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return false;
    bool ok = false;
    // Only the flag matters, not the size: INT64_MAX passes here, and SecondsToDateTime() later
    // reads it as no date.
    value.toLongLong(&ok);
    return ok;
}

bool TDataValidCheck::CheckFolderStatusValid(const QVariant& value)
{
    // Two ranges of one value each, so 2 to 4 fail.
    return IntegerIn(value, 1, 1) || IntegerIn(value, 5, 5);
}
