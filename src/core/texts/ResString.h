#pragma once
// Named interface texts. Every text the program shows is a TResStringRec
// with an identifier and an English default; the record's address is the
// text's key. Code reads a text through LoadResString, which gives the
// Chinese text entered for it, or the English default when none was entered.
#include <QString>

#include <span>
#include <QStringList>

struct TResStringRec {
    const char* Identifier; // e.g. "sdxBackDataSuccess"
    const char* English;    // UTF-8 English default
};

// The text getter: the entered (Chinese) text, else the English default.
QString LoadResString(const TResStringRec& text);

// Enters a (Chinese) text for a text; the value entered last wins.
void cxSetResourceString(const TResStringRec& text, const QString& value);

// The English default, read directly (for the few texts read that way).
inline QString ResStringDefault(const TResStringRec& text)
{
    return QString::fromUtf8(text.English);
}

// The text (LoadResString) with each "%s" replaced by the next value, in
// order; values inserted are not searched again.
QString FormatResString(const TResStringRec& text, const QStringList& values);
// The same with the English default (ResStringDefault), for log files.
QString FormatResStringDefault(const TResStringRec& text, const QStringList& values);

// Whether a (Chinese) text was entered for the text.
bool cxHasResourceString(const TResStringRec& text);

// Forgets every entered text (the table is dropped when the program ends;
// tests use it to start again from the English defaults).
void cxClearResourceStrings();

// List texts keep their entries one per line, separated by CR LF.
QStringList LoadResStringList(const TResStringRec& text);
QStringList ResStringDefaultList(const TResStringRec& text);

// One Chinese text of a group's table.
struct TChineseText {
    const TResStringRec* Text;
    const char* Chinese; // UTF-8
};

// Enters every text of a table with cxSetResourceString, in table order.
void EnterChineseTexts(std::span<const TChineseText> texts);
