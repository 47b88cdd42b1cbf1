#pragma once
// FormatText: a named text (LoadResString) with every "%s" in it replaced by
// the one value, for the messages that name a single file, key or error.
#include "core/texts/ResString.h"

#include <initializer_list>

inline QString FormatText(const TResStringRec& AText, const QString& AValue)
{
    return LoadResString(AText).replace(QStringLiteral("%s"), AValue);
}

// The same for a message that names what the user typed: at most a line of
// it (its blanks simplified, 40 characters, then "…").
inline QString FormatTyped(const TResStringRec& AText, const QString& ATyped)
{
    constexpr int MaxShown = 40;
    QString typed = ATyped.simplified();
    if (typed.size() > MaxShown)
        typed = typed.left(MaxShown) + QStringLiteral("…");
    return FormatText(AText, typed);
}

// A named text whose "%s" are replaced by the values in turn (a value that
// itself holds "%s" is not read again).
inline QString FormatTexts(const TResStringRec& AText, std::initializer_list<QString> AValues)
{
    const QString text = LoadResString(AText);
    QString result;
    qsizetype from = 0;
    for (const QString& value : AValues) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"), from);
        if (at < 0)
            break;
        result += text.mid(from, at - from) + value;
        from = at + 2;
    }
    return result + text.mid(from);
}
