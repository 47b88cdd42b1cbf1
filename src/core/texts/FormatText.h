#pragma once
// FormatText: a named text (LoadResString) with every "%s" in it replaced by
// the one value, for the messages that name a single file, key or error.
#include "core/texts/ResString.h"

inline QString FormatText(const TResStringRec& AText, const QString& AValue)
{
    return LoadResString(AText).replace(QStringLiteral("%s"), AValue);
}
