/*
 * Compares, searches, splits and decodes text by fixed rules that do not depend on the locale. The
 * comparison and the left-of and right-of searches fold only the letters a to z, so accented
 * letters must match exactly; the split functions match their separator exactly, case included.
 * The helpers at the top do the searching and the parsing for the public functions below.
 * SplitToStrings adds to the caller's list, while SplitToCommaText replaces it.
 */
#include "core/TextTools.h"

#include <algorithm>

namespace {

char16_t FoldAscii(char16_t ch)
{
    return (ch >= u'a' && ch <= u'z') ? char16_t(ch - (u'a' - u'A')) : ch;
}

// Has no bounds test: at + part.size() must not pass the end of text, which the limits of both
// search loops ensure.
bool SameAt(const QString& text, qsizetype at, const QString& part)
{
    for (qsizetype i = 0; i < part.size(); ++i)
        if (FoldAscii(text[at + i].unicode()) != FoldAscii(part[i].unicode()))
            return false;
    return true;
}

// Index of the first (last) occurrence of part in text, ASCII letters
// folded; -1 when none or when part is empty.
qsizetype IndexOfText(const QString& text, const QString& part)
{
    if (part.isEmpty())
        return -1;
    for (qsizetype i = 0; i + part.size() <= text.size(); ++i)
        if (SameAt(text, i, part))
            return i;
    return -1;
}

qsizetype LastIndexOfText(const QString& text, const QString& part)
{
    if (part.isEmpty())
        return -1;
    // A part longer than the text makes the start negative, so the loop does not run and the
    // answer is -1.
    for (qsizetype i = text.size() - part.size(); i >= 0; --i)
        if (SameAt(text, i, part))
            return i;
    return -1;
}

int HexValue(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The hexadecimal number of the characters; -1 when empty or not all digits.
int HexNumber(QStringView digits)
{
    if (digits.isEmpty())
        return -1;
    int value = 0;
    for (const QChar ch : digits) {
        const int digit = HexValue(ch);
        if (digit < 0)
            return -1;
        // Cannot overflow for its caller, which passes four digits at most (65535).
        value = value * 16 + digit;
    }
    return value;
}

// Parses a comma text the way a string list does and returns its items.
QStringList ParseCommaText(const QString& value)
{
    QStringList items;
    const qsizetype n = value.size();
    // False past the end, so the loops that skip blanks need no bounds test of their own.
    auto blank = [&](qsizetype i) { return i < n && value[i].unicode() >= 1 && value[i].unicode() <= 32; };
    qsizetype p = 0;
    while (blank(p))
        ++p;
    while (p < n) {
        QString item;
        if (value[p] == QLatin1Char('"')) {
            ++p;
            while (p < n) {
                if (value[p] == QLatin1Char('"')) {
                    // Inside quotes a doubled quote stands for one and a single quote ends the
                    // item. Without a closing quote the item runs to the end of the text.
                    if (p + 1 < n && value[p + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += value[p++];
            }
        } else {
            const qsizetype start = p;
            // A blank ends an unquoted item just as a comma does, so "a b" gives two items.
            while (p < n && value[p].unicode() > 32 && value[p] != QLatin1Char(','))
                ++p;
            item = value.mid(start, p - start);
        }
        items << item;
        while (blank(p))
            ++p;
        if (p < n && value[p] == QLatin1Char(',')) {
            // A comma at the very end still opens an item: "a," gives "a" and an empty one.
            if (p + 1 == n)
                items << QString();
            do
                ++p;
            while (blank(p));
        }
    }
    return items;
}

} // namespace

bool IsPathSeparator(QChar ch)
{
    return ch == QLatin1Char('/') || ch == QLatin1Char('\\');
}

bool SameText(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i].unicode()) != FoldAscii(b[i].unicode()))
            return false;
    return true;
}

bool IsBlankStr(const QString& text)
{
    // An empty text counts as blank, and so do control characters.
    return std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() <= 32; });
}

void SplitToStrings(const QString& text, const QString& separator, QStringList& list)
{
    if (text.isEmpty() || separator.isEmpty())
        return;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, from)) {
        list << text.mid(from, at - from);
        from = at + separator.size();
    }
    // The rest is added even when empty, so "a;b;" split at ";" gives "a", "b" and an empty piece.
    list << text.mid(from);
}

QStringList SplitToArray(const QString& text, const QString& separator)
{
    if (text.isEmpty())
        return {};
    // Differs from SplitToStrings, which adds nothing for an empty separator.
    if (separator.isEmpty())
        return {text};
    QStringList pieces;
    SplitToStrings(text, separator, pieces);
    return pieces;
}

void SplitToCommaText(const QString& text, const QString& separator, QStringList& list)
{
    QString commaText = text;
    if (!separator.isEmpty())
        commaText.replace(separator, QStringLiteral("\",\""));
    // The outer quotes close the first and last items: "a;b" at ";" becomes "a","b" in quotes and
    // parses to two items, blanks inside them kept. An empty text gives one empty item.
    list = ParseCommaText(QLatin1Char('"') + commaText + QLatin1Char('"'));
}

QString LeftOfText(const QString& text, const QString& separator)
{
    const qsizetype at = IndexOfText(text, separator);
    return at < 0 ? text : text.left(at);
}

QString LeftOfLastText(const QString& text, const QString& separator)
{
    const qsizetype at = LastIndexOfText(text, separator);
    // Unlike LeftOfText, a missing separator gives the empty text, the same as a separator at the
    // very start.
    return at <= 0 ? QString() : text.left(at);
}

QString RightOfText(const QString& text, const QString& separator)
{
    const qsizetype at = IndexOfText(text, separator);
    return at < 0 ? text : text.mid(at + separator.size());
}

QString RightOfLastText(const QString& text, QChar separator)
{
    static const qsizetype maxLength = 65535;
    const bool pathSeparator = IsPathSeparator(separator);
    const char16_t folded = FoldAscii(separator.unicode());
    qsizetype at = text.size() - 1;
    for (; at >= 0; --at) {
        const QChar ch = text[at];
        // Either slash matches when the separator asked for is a slash, so both path styles work.
        if (pathSeparator ? IsPathSeparator(ch) : FoldAscii(ch.unicode()) == folded)
            break;
    }
    // With no separator found, at is -1 and the text is taken from its start. A separator at the
    // end gives the empty text.
    return text.mid(at + 1, maxLength);
}

QString GetFileNamePart(const QString& path)
{
    return RightOfLastText(path, QLatin1Char('/'));
}

QString CleanFileName(const QString& text)
{
    static const QString invalid = QStringLiteral("<>?/\\:*|\"");
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text)
        if (!invalid.contains(ch))
            result += ch;
    // Characters are dropped, not replaced: "a/b" gives "ab", and a text of nothing else gives an
    // empty name.
    return result;
}

QString URLDecodeText(const QString& text)
{
    QString source = text;
    // Has to come before the decoding, so that a plus written as "%2B" stays a plus.
    source.replace(QLatin1Char('+'), QLatin1Char(' '));
    QString result;
    result.reserve(source.size());
    qsizetype i = 0;
    while (i < source.size()) {
        if (source[i] != QLatin1Char('%')) {
            result += source[i++];
            continue;
        }
        ++i;
        qsizetype digits = 2;
        int limit = 256;
        if (i < source.size() && source[i] == QLatin1Char('u')) {
            ++i;
            digits = 4;
            limit = 65536;
        }
        // The view is cut short at the end of the text, so fewer digits than asked for may be
        // read.
        const QStringView number = QStringView(source).mid(i, digits);
        const int code = HexNumber(number);
        if (code > 0 && code < limit)
            result += QChar(static_cast<char16_t>(code));
        // The characters read are skipped even when they gave nothing: "%41" gives "A", while
        // "%zz" and "%00" vanish.
        i += number.size();
    }
    return result;
}
