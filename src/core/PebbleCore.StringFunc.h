#pragma once
// Two substring helpers: split a text at the first case-insensitive
// occurrence of a separator (ASCII letters folded), e.g. "H:MM" at ":".
#include <QString>

// The text before the first occurrence; the whole text when there is none.
QString LeftText(const QString& text, const QString& separator);

// The text after the first occurrence; the whole text when there is none.
QString RightText(const QString& text, const QString& separator);
