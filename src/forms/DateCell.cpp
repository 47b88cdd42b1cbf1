/*
 * Turns a held date into cell text and typed text back into a value to store. Text read by Read
 * goes to Value with the held value, and both need the same kind, since it sets the earliest date
 * and the handling of a typed time. Dates are built and compared as UTC clock readings.
 */
#include "forms/DateCell.h"

#include "core/DisplayFormat.h"

namespace {

const QDate CellFirstDate(1970, 1, 1);
// The date box's own first date (TDateEdit), the contact editor's.
const QDate DayFirstDate(1752, 9, 15);
const QDate CellLastDate(9999, 12, 31);

// A held date-time; invalid for none.
QDateTime HeldCellDate(const QVariant& AValue)
{
    if (!AValue.isValid() || AValue.isNull())
        return {};
    const QDateTime value = AValue.toDateTime();
    // Restamps the clock reading without converting it: 09:30 in any zone becomes 09:30 UTC, so
    // the comparisons in Value see only date and time.
    return value.isValid() ? QDateTime(value.date(), value.time(), Qt::UTC) : QDateTime();
}

} // namespace

namespace DateCell {

QString Text(const QVariant& AHeld)
{
    return DisplayFormat::DateOrDateTimeText(HeldCellDate(AHeld));
}

TDateEdit::TRead Read(const QString& AText, TKind AKind)
{
    return TDateEdit::ReadText(AText, AKind == TKind::Day ? DayFirstDate : CellFirstDate, CellLastDate, false);
}

std::optional<QVariant> Value(const TDateEdit::TRead& ARead, const QVariant& AHeld, TKind AKind)
{
    const QDateTime held = HeldCellDate(AHeld);
    switch (ARead.Kind) {
    case TDateEdit::TRead::Wrong: return std::nullopt;
    case TDateEdit::TRead::Empty: return held.isValid() ? std::optional<QVariant>(QVariant()) : std::nullopt;
    case TDateEdit::TRead::Whole: break;
    }
    const bool typedTime = ARead.Time.isValid() && AKind == TKind::Moment;
    QTime time = typedTime        ? QTime(ARead.Time.hour(), ARead.Time.minute())
                 : held.isValid() ? held.time()
                                  : QTime(0, 0);
    if (AKind == TKind::Moment && ARead.Date == CellFirstDate && time < QTime(0, 1))
        time = QTime(0, 1);
    // With 09:30:45 held, the same date typed alone yields 09:30:45 and equals it directly; typed
    // 09:30 matches only once the held seconds are cut.
    const QDateTime value(ARead.Date, time, Qt::UTC);
    // The text shows the minute: the same minute typed keeps the seconds
    // held.
    if (held.isValid() &&
        (held == value || QDateTime(held.date(), QTime(held.time().hour(), held.time().minute()), Qt::UTC) == value))
        return std::nullopt;
    return QVariant(value);
}

} // namespace DateCell
