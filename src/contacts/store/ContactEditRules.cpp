#include "contacts/store/ContactEditRules.h"

#include "core/TextTools.h"
#include "platform/LunarCalendar.h"

namespace {

bool StartsWithIdeograph(const QString& text)
{
    return !text.isEmpty() && text.at(0).unicode() >= 0x4E00 && text.at(0).unicode() <= 0x9FA5;
}

} // namespace

QStringList TContactEditRules::NameOrders(const QString& surname, const QString& givenName)
{
    const QString joined = surname + givenName;
    const QString spaced = givenName + QLatin1Char(' ') + surname;
    if (StartsWithIdeograph(surname))
        return {joined, spaced};
    return {spaced, joined};
}

QStringList TContactEditRules::DisplayNameItems(const QString& company, const QString& fullName)
{
    if (IsBlankStr(company) || IsBlankStr(fullName))
        return {};
    return {company + QLatin1Char(' ') + fullName};
}

QString TContactEditRules::WindowTitle(const QString& contactWord, const QString& displayName, const QString& fullName)
{
    if (!IsBlankStr(displayName))
        return contactWord + QLatin1Char(' ') + displayName;
    if (!IsBlankStr(fullName))
        return contactWord + QLatin1Char(' ') + fullName;
    return contactWord;
}

int TContactEditRules::PhotoHeight(int pictureWidth, int pictureHeight, int frameWidth, int frameHeight)
{
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return frameHeight;
    const qint64 h = qint64(pictureHeight) * frameWidth / pictureWidth;
    return h > 0 && h < frameHeight ? int(h) : frameHeight;
}

std::optional<TContactEditRules::TBirthdaySigns> TContactEditRules::BirthdaySigns(const QDate& birthday, bool lunar)
{
    using namespace Platform::LunarCalendar;
    if (!birthday.isValid())
        return std::nullopt;
    TBirthdaySigns signs;
    if (lunar) {
        // Month and day are the lunar ones; the year is the lunar year.
        const std::optional<QDate> solar = LunarToSolar(birthday.year(), birthday.month(), birthday.day());
        if (!solar)
            return std::nullopt;
        signs.Zodiac = ZodiacIndex(birthday.year());
        signs.StarSign = StarSignIndex(solar->month(), solar->day());
    } else {
        const std::optional<Platform::TLunarDate> lunarDate = SolarToLunar(birthday);
        if (!lunarDate)
            return std::nullopt;
        signs.Zodiac = ZodiacIndex(lunarDate->Year);
        signs.StarSign = StarSignIndex(birthday.month(), birthday.day());
    }
    return signs;
}
