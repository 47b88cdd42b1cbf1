#pragma once
// U: a UTF-8 literal of the sources (the Chinese captions and messages of
// the windows) as a QString.
#include <QString>

inline QString U(const char* text)
{
    return QString::fromUtf8(text);
}
