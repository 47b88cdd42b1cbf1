/*
 * Keeps the entered texts in one table keyed by record address and answers reads from it, falling
 * back to the record's English default. The list and format functions take their text from one of
 * these two sources and then split it or fill its places. The table has no lock of its own.
 */
#include "core/texts/ResString.h"

#include <QHash>

namespace {
QHash<const TResStringRec*, QString>& EnteredTexts()
{
    static QHash<const TResStringRec*, QString> texts;
    return texts;
}
} // namespace

QString LoadResString(const TResStringRec& text)
{
    const auto& entered = EnteredTexts();
    const auto it = entered.constFind(&text);
    // An entered empty text counts as entered and comes back empty, without the fallback.
    return it != entered.constEnd() ? it.value() : ResStringDefault(text);
}

void cxSetResourceString(const TResStringRec& text, const QString& value)
{
    EnteredTexts().insert(&text, value);
}

bool cxHasResourceString(const TResStringRec& text)
{
    return EnteredTexts().contains(&text);
}

void cxClearResourceStrings()
{
    EnteredTexts().clear();
}

namespace {
QStringList SplitLines(const QString& value)
{
    // Splitting an empty string would give one empty entry instead of none.
    return value.isEmpty() ? QStringList() : value.split(QStringLiteral("\r\n"));
}
} // namespace

QStringList LoadResStringList(const TResStringRec& text)
{
    return SplitLines(LoadResString(text));
}

QStringList ResStringDefaultList(const TResStringRec& text)
{
    return SplitLines(ResStringDefault(text));
}

void EnterChineseTexts(std::span<const TChineseText> texts)
{
    for (const TChineseText& c : texts)
        cxSetResourceString(*c.Text, QString::fromUtf8(c.Chinese));
}

namespace {

QString FillPlaces(QString result, const QStringList& values)
{
    qsizetype from = 0;
    for (const QString& value : values) {
        const qsizetype at = result.indexOf(QStringLiteral("%s"), from);
        // Surplus values are dropped, and surplus places stay in the text as "%s".
        if (at < 0)
            break;
        result.replace(at, 2, value);
        // With the values "%s" and "B", "%s of %s" becomes "%s of B".
        from = at + value.size();
    }
    return result;
}

} // namespace

QString FormatResString(const TResStringRec& text, const QStringList& values)
{
    return FillPlaces(LoadResString(text), values);
}

QString FormatResStringDefault(const TResStringRec& text, const QStringList& values)
{
    return FillPlaces(ResStringDefault(text), values);
}
