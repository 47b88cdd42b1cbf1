#pragma once
// SetDate: writes a date-time into a dataset field; an invalid one (no
// date) leaves the field empty.
#include "platform/MemData.h"

inline void SetDate(TMemField* target, const QDateTime& value)
{
    if (value.isValid())
        target->SetAsDateTime(value);
    else
        target->Clear();
}
