#include "ResString.h"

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
    return it != entered.constEnd() ? it.value() : ResStringDefault(text);
}

void cxSetResourceString(const TResStringRec& text, const QString& value)
{
    EnteredTexts().insert(&text, value);
}
