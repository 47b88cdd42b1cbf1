#include "core/GuidText.h"

#include <QUuid>

QString NewGuidStr()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

bool IsGuidStr(const QString& text)
{
    static const int guidLength = 38;
    if (text.size() != guidLength || !text.startsWith(QLatin1Char('{')) || !text.endsWith(QLatin1Char('}')))
        return false;
    return !QUuid::fromString(text).isNull() || text == QUuid().toString(QUuid::WithBraces);
}
