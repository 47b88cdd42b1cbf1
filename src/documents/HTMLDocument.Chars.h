#pragma once
// The character tests of the HTML reader and codec: ASCII letters, the
// blanks HTML skips between tokens, and ASCII words compared without case.
#include <QStringView>

inline bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

inline bool IsSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// lower: a lower-case ASCII word.
inline bool SameAscii(QStringView text, QStringView lower)
{
    if (text.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t u = text[i].unicode();
        if (u >= u'A' && u <= u'Z')
            u = char16_t(u + 32);
        if (u != lower[i].unicode())
            return false;
    }
    return true;
}
