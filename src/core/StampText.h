#pragma once
// StampText: a record's time stamp as an edit window shows it, "<caption>:
// yyyy-MM-dd HH:mm" (DisplayFormat); a stamp not yet set (no date, or none
// after 1970) shows the current time.
#include "core/DisplayFormat.h"
#include "core/SQLite.Base.h"
#include "core/texts/ResString.h"
#include "platform/MemData.h"

inline QString StampText(const TResStringRec& ACaption, const TMemField* AField)
{
    QDateTime when = AField->IsNull() ? QDateTime() : AField->AsDateTime();
    if (!when.isValid() || when.toSecsSinceEpoch() <= 0)
        when = SecondsToDateTime(TSQLiteBase::GetNowSeconds());
    return LoadResString(ACaption) + QStringLiteral(": ") + DisplayFormat::DateTimeText(when);
}
