/*
 * Holds the contact edit form's decisions as functions of their arguments: name suggestions,
 * window title, photo size, birthday signs and the save sequence. For a save, SavePlan turns the
 * form's state into ordered steps, and FlagsAfter takes the same state, that plan and the number
 * of steps done to tell what is still unsaved. Nothing is stored here; the caller carries out the
 * steps.
 */
#include "contacts/store/ContactEditRules.h"

#include "contacts/store/ContactBirthday.h"
#include "core/TextTools.h"
#include "platform/LunarCalendar.h"

#include <algorithm>

namespace {

bool StartsWithIdeograph(const QString& text)
{
    return !text.isEmpty() && text.at(0).unicode() >= 0x4E00 && text.at(0).unicode() <= 0x9FA5;
}

} // namespace

// The first item is the preferred order. Only the surname is examined, so an empty surname puts
// the spaced form first even when the given name is Chinese.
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
    // Scales the height to the frame's width, in 64 bits so the product cannot overflow. A 400x300
    // picture in a 200x200 frame gives 150; a 300x600 one would give 400 and is held to 200. A
    // very flat picture that rounds to 0 also takes the frame's height.
    const qint64 h = qint64(pictureHeight) * frameWidth / pictureWidth;
    return h > 0 && h < frameHeight ? int(h) : frameHeight;
}

// Unlike ContactBirthdaySigns, this gives no signs at all when the calendar cannot convert the
// date, instead of falling back to the plain numbers.
std::optional<TContactEditRules::TBirthdaySigns> TContactEditRules::BirthdaySigns(const QDate& birthday, bool lunar)
{
    using namespace Platform::LunarCalendar;
    if (!birthday.isValid())
        return std::nullopt;
    TBirthdaySigns signs;
    if (lunar) {
        // Month and day are the lunar ones; the year is the lunar year. The
        // sign is that of the day the birthday reminder reckons from.
        const std::optional<QDate> solar = LunarBirthdaySolarDate(birthday.year(), birthday.month(), birthday.day());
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

TContactEditRules::TSavePlan TContactEditRules::SavePlan(const TSaveState& state)
{
    TSavePlan plan;
    if (state.FullNameBlank) {
        plan.Refused = true;
        return plan;
    }
    const bool remark = state.ModifyRemark && state.LoadRemark;
    const bool attachments = state.ModifyAttachment && state.LoadAttachment;
    // A contact not yet stored gets its Contact step even when only the remark or attachments
    // changed, and that step comes first. With Stored and ModifyContact false and a loaded,
    // changed remark, the steps are Contact, then Remark.
    if (state.ModifyContact || (!state.Stored && (remark || attachments))) {
        plan.Steps.push_back(TSaveStep::Contact);
        plan.Pages.push_back(TPageWrite::Normal);
        if (state.LoadCompany)
            plan.Pages.push_back(TPageWrite::Company);
        if (state.LoadAuxiliary)
            plan.Pages.push_back(TPageWrite::Auxiliary);
        if (state.LoadMK66)
            plan.Pages.push_back(TPageWrite::MK66);
        // Chosen categories take precedence over the new contact's category. When neither branch
        // applies, Links keeps its default.
        if (state.LoadAuxiliary && state.ChosenCategories)
            plan.Links = TCategoryLinks::Chosen;
        else if (!state.Stored && state.NewContactCategory)
            plan.Links = TCategoryLinks::NewContactCategory;
    }
    if (remark)
        plan.Steps.push_back(TSaveStep::Remark);
    if (attachments)
        plan.Steps.push_back(TSaveStep::Attachments);
    return plan;
}

TContactEditRules::TSaveFlags TContactEditRules::FlagsAfter(const TSaveState& state, const TSavePlan& plan,
                                                            int stepsDone)
{
    TSaveFlags flags{state.ModifyContact, state.ModifyRemark, state.ModifyAttachment, state.Stored};
    // A refused plan has no steps, so without this return the final test would hold even for
    // stepsDone 0 and clear all pending changes.
    if (plan.Refused)
        return flags;
    const int steps = int(plan.Steps.size());
    // Only completed steps clear their flag. With steps Contact and Remark and stepsDone 1, the
    // contact counts as stored and the remark stays pending, so a later save need not repeat the
    // first step.
    for (int i = 0; i < std::min(stepsDone, steps); ++i) {
        switch (plan.Steps[size_t(i)]) {
        case TSaveStep::Contact:
            flags.ModifyContact = false;
            flags.Stored = true;
            break;
        case TSaveStep::Remark: flags.ModifyRemark = false; break;
        case TSaveStep::Attachments: flags.ModifyAttachment = false; break;
        }
    }
    // Every step ran: what had nothing to store is not pending either.
    if (stepsDone >= steps)
        flags.ModifyContact = flags.ModifyRemark = flags.ModifyAttachment = false;
    return flags;
}
