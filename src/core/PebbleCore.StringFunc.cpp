#include "core/PebbleCore.StringFunc.h"

#include "core/qmxTools.h"

QString LeftText(const QString& text, const QString& separator)
{
    return LeftOfText(text, separator);
}

QString RightText(const QString& text, const QString& separator)
{
    return RightOfText(text, separator);
}
