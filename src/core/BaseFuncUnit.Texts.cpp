// Calendar-setting captions and the word parsers of TBaseFunc.
#include "core/BaseFuncUnit.h"

#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Public.h"

#include <algorithm>
#include <array>

namespace {

// Valid units are 0 to 5. The caption table below must list them in this order, since the unit is
// used directly as its index.
constexpr int TimeGridUnitCount = 6; // hour .. year

// Equal texts, ASCII letters compared without regard to case.
bool SameTextAscii(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    const auto fold = [](QChar c) {
        const char16_t u = c.unicode();
        // Only A to Z are folded, by adding 32: "M" (77) becomes "m" (109). All other characters
        // must match exactly, so "É" and "é" differ.
        return u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
    };
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

// The text without leading and trailing blanks and control characters.
QStringView TrimBlanks(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    // Everything up to U+0020 counts as blank, including tabs and line breaks; the full-width
    // space U+3000 is kept. A text of blanks alone ends with begin equal to end and gives an empty
    // view.
    while (begin < end && s[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && s[end - 1].unicode() <= u' ')
        --end;
    // The result points into the caller's text, which must outlive it.
    return s.sliced(begin, end - begin);
}

} // namespace

QString GetTimeGridUnitCaption(int AUnit)
{
    // The table holds resource records and not finished texts, so the caption is looked up anew on
    // each call.
    static const std::array<const TResStringRec*, TimeGridUnitCount> units = {
        &LanguageCtr_Public::sdxHour,  &LanguageCtr_Public::sdxDay,     &LanguageCtr_Public::sdxWeek,
        &LanguageCtr_Public::sdxMonth, &LanguageCtr_Public::sdxQuarter, &LanguageCtr_Public::sdxYear,
    };
    return AUnit >= 0 && AUnit < TimeGridUnitCount ? LoadResString(*units[AUnit]) : QString();
}

QString GetCalendarTimeScaleCaption(TCalendarTimeScale AScale)
{
    // Stays null for a value outside the cases, which then gives an empty caption.
    const TResStringRec* text = nullptr;
    switch (AScale) {
    case cts60: text = &LanguageCtr_Form::sdxForm60Minutes; break;
    case cts30: text = &LanguageCtr_Form::sdxForm30Minutes; break;
    case cts15: text = &LanguageCtr_Form::sdxForm15Minutes; break;
    case cts10: text = &LanguageCtr_Form::sdxForm10Minutes; break;
    case cts6: text = &LanguageCtr_Form::sdxForm6Minutes; break;
    case cts5: text = &LanguageCtr_Form::sdxForm5Minutes; break;
    }
    return text ? LoadResString(*text) : QString();
}

QString GetWeekStartCaption(int AWeekStart)
{
    // Index 0 is the system setting and the weekdays follow from Sunday at 1 to Saturday at 7, so
    // the position must not change.
    static const std::array<const TResStringRec*, 8> days = {
        &LanguageCtr_Form::sdxFormSystemConfiguration,
        &LanguageCtr_Form::sdxFormSun,
        &LanguageCtr_Form::sdxFormMon,
        &LanguageCtr_Form::sdxFormTues,
        &LanguageCtr_Form::sdxFormWed,
        &LanguageCtr_Form::sdxFormThurs,
        &LanguageCtr_Form::sdxFormFriday,
        &LanguageCtr_Form::sdxFormSat,
    };
    return AWeekStart >= 0 && AWeekStart < int(days.size()) ? LoadResString(*days[AWeekStart]) : QString();
}

void TBaseFunc::InitializeCalendarTimeScaleCaption(QStringList& AProperties)
{
    // Counts through the enumeration, so its values must stay contiguous from cts60 to cts5. The
    // captions are added to whatever the list already holds; only an empty list gives positions
    // that match the scales.
    for (int scale = cts60; scale <= cts5; ++scale)
        AProperties.append(GetCalendarTimeScaleCaption(TCalendarTimeScale(scale)));
}

void TBaseFunc::InitializeTimeGridMajorUnitCaption(QStringList& AProperties)
{
    for (int unit = 0; unit < TimeGridUnitCount; ++unit)
        AProperties.append(GetTimeGridUnitCaption(unit));
}

void TBaseFunc::InitializeTimeGridMinorUnitCaption(QStringList& AProperties, int AMajorUnit)
{
    AProperties.clear();
    // A major unit beyond the last one offers every unit, never empty items.
    const int last = std::min(AMajorUnit, TimeGridUnitCount - 1);
    // The major unit itself is included: 2 gives hour, day and week. With 9 the limit becomes 5
    // and all six units appear; a negative unit leaves the list empty.
    for (int unit = 0; unit <= last; ++unit)
        AProperties.append(GetTimeGridUnitCaption(unit));
}

int TBaseFunc::GetSex(const QString& AValue)
{
    // The text is compared untrimmed, unlike in GetStar: "MAN" gives 1, but " man" gives 0.
    if (AValue == QStringLiteral("男") || SameTextAscii(AValue, u"man"))
        return 1;
    if (AValue == QStringLiteral("女") || SameTextAscii(AValue, u"woman"))
        return 2;
    return 0;
}

int TBaseFunc::GetStar(const QString& AValue)
{
    struct TStarWords {
        const char16_t* English;
        const char16_t* Digit;
        const char16_t* Chinese;
    };
    // The row's position plus one is the star count, so the rows must stay in ascending order.
    static const std::array<TStarWords, 5> levels = {{
        {u"One", u"1", u"一"},
        {u"Two", u"2", u"二"},
        {u"Three", u"3", u"三"},
        {u"Four", u"4", u"四"},
        {u"Five", u"5", u"五"},
    }};
    const QStringView value = TrimBlanks(AValue);
    for (int k = 0; k < int(levels.size()); ++k) {
        const QString english = QString::fromUtf16(levels[k].English);
        const QString chinese = QString::fromUtf16(levels[k].Chinese);
        // The whole text must equal one of these spellings. " three-STAR " is trimmed, matches the
        // first form of row 2 and gives 3, while "3 Star" matches none, as the digit is accepted
        // only alone.
        const QString forms[] = {
            english + QStringLiteral("-star"),
            english + QStringLiteral(" Star"),
            english,
            QString::fromUtf16(levels[k].Digit),
            chinese,
            chinese + QStringLiteral("星"),
            chinese + QStringLiteral("星级"),
        };
        for (const QString& form : forms) {
            if (SameTextAscii(value, form))
                return k + 1;
        }
    }
    // Zero stands for no recognised rating, which includes empty text, since no spelling is empty.
    return 0;
}
