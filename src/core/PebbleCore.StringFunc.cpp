/*
 * Both helpers forward unchanged to TextTools, which does the actual search and split.
 */
#include "core/PebbleCore.StringFunc.h"

#include "core/TextTools.h"

QString LeftText(const QString& text, const QString& separator)
{
    return LeftOfText(text, separator);
}

QString RightText(const QString& text, const QString& separator)
{
    return RightOfText(text, separator);
}
