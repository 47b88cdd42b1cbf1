#pragma once
// Text helpers of the program: blank tests, the program's one
// case-insensitive comparison, splitting and cutting texts at separators,
// file-name parts, URL decoding. Nothing here keeps state between calls.
//
// Comparisons called case-insensitive below fold the ASCII letters only.
// Wherever a routine takes "the file-name part" of a name, both "/" and "\"
// count as separators.
#include <QString>
#include <QStringList>

// True for "/" and "\", the separators of the paths the program reads.
bool IsPathSeparator(QChar ch);

// True when the text is empty once characters of code 32 and below are
// trimmed from both ends.
bool IsBlankStr(const QString& text);

// Text comparison of the program: equal when equal after folding the ASCII
// letters a-z to upper case, nothing else (record keys, file extensions,
// column names, pick-list entries).
bool SameText(const QString& a, const QString& b);

// Adds the pieces of the text cut at every (case-sensitive) occurrence of
// the separator to the list, which is not cleared. Empty pieces are kept and
// the rest after the last separator is always added. Does nothing for an
// empty text or separator.
void SplitToStrings(const QString& text, const QString& separator, QStringList& list);

// The same pieces as a new list; empty for an empty text, the whole text for
// an empty separator.
QStringList SplitToArray(const QString& text, const QString& separator);

// Replaces the list's contents by the items of the comma text
// "<text with every separator replaced by ",">", parsed as a string list
// parses its comma text (quoted items, "" inside quotes for one quote,
// unquoted items end at a comma or a blank).
void SplitToCommaText(const QString& text, const QString& separator, QStringList& list);

// The text before the first case-insensitive occurrence of the separator;
// the whole text when there is none.
QString LeftOfText(const QString& text, const QString& separator);

// The text before the last case-insensitive occurrence of the separator;
// empty when there is none or when it starts at the first character.
QString LeftOfLastText(const QString& text, const QString& separator);

// The text after the first case-insensitive occurrence of the separator;
// the whole text when there is none.
QString RightOfText(const QString& text, const QString& separator);

// The text after the last case-insensitive occurrence of the character; the
// whole text when there is none; at most 65,535 characters. With "\" or "/"
// as separator both path separators count, so this gives the file-name part
// of a path of either form.
QString RightOfLastText(const QString& text, QChar separator);

// The file-name part of a path ("/" and "\" both separate).
QString GetFileNamePart(const QString& path);

// Removes the characters that a file name cannot hold: < > ? / \ : * | ".
QString CleanFileName(const QString& text);

// Decodes URL text: "+" becomes a blank, "%uXXXX" a UTF-16 code unit and
// "%XX" the character of that code (one per escaped byte). Escapes of 0 and
// escapes whose digits do not form a hexadecimal number (among them a "%" at
// the very end) are dropped.
QString URLDecodeText(const QString& text);
