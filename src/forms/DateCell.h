#pragma once
// DateCell: a list cell holding a date (a date-time field of its model),
// edited as text, one rule for every list.
// - The editor shows the date as the lists write it ("2026-12-22", with its
//   time of day unless midnight: "2026-12-22 09:30").
// - What is typed or pasted is read as the date box reads it
//   (TDateEdit::ReadText, its words for a refusal): a whole date from
//   1970-01-01 (the stored dates count seconds from it) with its time of
//   day if one follows, or the emptied text (no date).
// - A date alone keeps the time of day the cell held, as the date box
//   keeps the time box's (0:00 when it held none); on 1970-01-01 the time
//   is 0:01 at least, 0:00 of that day being no date.
// - A cell of days (TKind::Day: a contact's 生日, 纪念日) holds any date the
//   contact editor's date box holds (from 1752-09-15, before 1970 too), and
//   keeps no time typed after it, as that editor keeps none: a date keeps
//   the time of day the cell held, 1970-01-01 0:00 being a date there.
#include "forms/Frame.DateTimeFrame.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace DateCell {

enum class TKind {
    Moment, // a date and time stored as seconds after 1970-01-01 (tasks)
    Day,    // a day (contacts)
};

QString Text(const QVariant& AHeld);
TDateEdit::TRead Read(const QString& AText, TKind AKind = TKind::Moment);
// The value a text read (Whole or Empty) stores over the held one;
// nullopt when it changes nothing (or the text was refused). A null
// QVariant is no date.
std::optional<QVariant> Value(const TDateEdit::TRead& ARead, const QVariant& AHeld, TKind AKind = TKind::Moment);

} // namespace DateCell
