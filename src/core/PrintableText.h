#pragma once
// Printable: a name as a log line or a message may show it, cut to 300
// characters, control characters (which would start lines of their own) as "?".
#include <QString>

inline QString Printable(const QString& text)
{
    QString shown = text.left(300);
    for (QChar& c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    }
    return shown;
}
