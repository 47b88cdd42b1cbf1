/*
 * Holds the user's contact captions and option lists in one in-memory object, reached through
 * gContactOptions, and moves them to and from the configuration database. Tables of pointers to
 * members turn the individually named QString fields into indexed ones, so that loading, saving
 * and lookup are loops over a position. On the way in, a caption goes from a database record to a
 * TContactDisplay or TMK66Caption and from there into TContactOptions; saving takes the same path
 * backwards. ConnectContactOptions has to run before gContactOptions is usable, and
 * DisconnectContactOptions ends its life.
 */
#include "contacts/store/ContactOptions.h"

#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"

#include <array>
#include <memory>

// Borrowed pointer to the object gOwned holds; null before ConnectContactOptions and after
// DisconnectContactOptions, so readers have to allow for null.
TContactOptions* gContactOptions = nullptr;

using namespace LanguageCtr_Form;

namespace {

// The owner behind gContactOptions. The two are changed together, in ConnectContactOptions and
// DisconnectContactOptions.
std::unique_ptr<TContactOptions> gOwned;

// Picks a field by position and returns a reference into the object, so the caller can read or
// assign it while the object lives. T and N follow from the table passed in.
template <typename T, size_t N>
QString& Member(T& object, const std::array<QString T::*, N>& members, int index)
{
    // The index is not checked: callers keep it in 0 to N - 1. A negative one would turn into a
    // huge size_t.
    return object.*members[size_t(index)];
}

// The position is the link between this table, OptionDisplayMembers, DisplayTexts and
// TContactDisplay::Columns: index 3 is the business phone in all four. Insert or move an entry in
// all of them at once, or captions land under the wrong column. An initializer shorter than the
// array size still compiles and leaves null member pointers at the end.
const std::array<QString TContactDisplay::*, 24> DisplayMembers{&TContactDisplay::PersonEmail, &TContactDisplay::CompanyEmail, &TContactDisplay::OtherEmail, &TContactDisplay::BusinessPhone, &TContactDisplay::BusinessPhone2, &TContactDisplay::CompanyFax, &TContactDisplay::CarPhone, &TContactDisplay::CompanyPhone, &TContactDisplay::HomePhone, &TContactDisplay::HomePhone2, &TContactDisplay::HomeFax, &TContactDisplay::MobilePhone, &TContactDisplay::OtherPhone, &TContactDisplay::OtherFax, &TContactDisplay::MainPhone, &TContactDisplay::RadioPhone, &TContactDisplay::Telex, &TContactDisplay::PagerNumber, &TContactDisplay::User1, &TContactDisplay::User2, &TContactDisplay::User3, &TContactDisplay::User4, &TContactDisplay::User5, &TContactDisplay::User6};
// Entry k - 1 is MKk, the same order MK66Columns gives the column names.
const std::array<QString TMK66Caption::*, 66> MK66Members{&TMK66Caption::MK1, &TMK66Caption::MK2, &TMK66Caption::MK3, &TMK66Caption::MK4, &TMK66Caption::MK5, &TMK66Caption::MK6, &TMK66Caption::MK7, &TMK66Caption::MK8, &TMK66Caption::MK9, &TMK66Caption::MK10, &TMK66Caption::MK11, &TMK66Caption::MK12, &TMK66Caption::MK13, &TMK66Caption::MK14, &TMK66Caption::MK15, &TMK66Caption::MK16, &TMK66Caption::MK17, &TMK66Caption::MK18, &TMK66Caption::MK19, &TMK66Caption::MK20, &TMK66Caption::MK21, &TMK66Caption::MK22, &TMK66Caption::MK23, &TMK66Caption::MK24, &TMK66Caption::MK25, &TMK66Caption::MK26, &TMK66Caption::MK27, &TMK66Caption::MK28, &TMK66Caption::MK29, &TMK66Caption::MK30, &TMK66Caption::MK31, &TMK66Caption::MK32, &TMK66Caption::MK33, &TMK66Caption::MK34, &TMK66Caption::MK35, &TMK66Caption::MK36, &TMK66Caption::MK37, &TMK66Caption::MK38, &TMK66Caption::MK39, &TMK66Caption::MK40, &TMK66Caption::MK41, &TMK66Caption::MK42, &TMK66Caption::MK43, &TMK66Caption::MK44, &TMK66Caption::MK45, &TMK66Caption::MK46, &TMK66Caption::MK47, &TMK66Caption::MK48, &TMK66Caption::MK49, &TMK66Caption::MK50, &TMK66Caption::MK51, &TMK66Caption::MK52, &TMK66Caption::MK53, &TMK66Caption::MK54, &TMK66Caption::MK55, &TMK66Caption::MK56, &TMK66Caption::MK57, &TMK66Caption::MK58, &TMK66Caption::MK59, &TMK66Caption::MK60, &TMK66Caption::MK61, &TMK66Caption::MK62, &TMK66Caption::MK63, &TMK66Caption::MK64, &TMK66Caption::MK65, &TMK66Caption::MK66};
const std::array<QString TContactOptions::*, 24> OptionDisplayMembers{&TContactOptions::PersonEmailCaption, &TContactOptions::CompanyEmailCaption, &TContactOptions::OtherEmailCaption, &TContactOptions::BusinessPhoneCaption, &TContactOptions::BusinessPhone2Caption, &TContactOptions::CompanyFaxCaption, &TContactOptions::CarPhoneCaption, &TContactOptions::CompanyPhoneCaption, &TContactOptions::HomePhoneCaption, &TContactOptions::HomePhone2Caption, &TContactOptions::HomeFaxCaption, &TContactOptions::MobilePhoneCaption, &TContactOptions::OtherPhoneCaption, &TContactOptions::OtherFaxCaption, &TContactOptions::MainPhoneCaption, &TContactOptions::RadioPhoneCaption, &TContactOptions::TelexCaption, &TContactOptions::PagerNumberCaption, &TContactOptions::User1Caption, &TContactOptions::User2Caption, &TContactOptions::User3Caption, &TContactOptions::User4Caption, &TContactOptions::User5Caption, &TContactOptions::User6Caption};
const std::array<QString TContactOptions::*, 66> OptionMK66Members{&TContactOptions::MK1, &TContactOptions::MK2, &TContactOptions::MK3, &TContactOptions::MK4, &TContactOptions::MK5, &TContactOptions::MK6, &TContactOptions::MK7, &TContactOptions::MK8, &TContactOptions::MK9, &TContactOptions::MK10, &TContactOptions::MK11, &TContactOptions::MK12, &TContactOptions::MK13, &TContactOptions::MK14, &TContactOptions::MK15, &TContactOptions::MK16, &TContactOptions::MK17, &TContactOptions::MK18, &TContactOptions::MK19, &TContactOptions::MK20, &TContactOptions::MK21, &TContactOptions::MK22, &TContactOptions::MK23, &TContactOptions::MK24, &TContactOptions::MK25, &TContactOptions::MK26, &TContactOptions::MK27, &TContactOptions::MK28, &TContactOptions::MK29, &TContactOptions::MK30, &TContactOptions::MK31, &TContactOptions::MK32, &TContactOptions::MK33, &TContactOptions::MK34, &TContactOptions::MK35, &TContactOptions::MK36, &TContactOptions::MK37, &TContactOptions::MK38, &TContactOptions::MK39, &TContactOptions::MK40, &TContactOptions::MK41, &TContactOptions::MK42, &TContactOptions::MK43, &TContactOptions::MK44, &TContactOptions::MK45, &TContactOptions::MK46, &TContactOptions::MK47, &TContactOptions::MK48, &TContactOptions::MK49, &TContactOptions::MK50, &TContactOptions::MK51, &TContactOptions::MK52, &TContactOptions::MK53, &TContactOptions::MK54, &TContactOptions::MK55, &TContactOptions::MK56, &TContactOptions::MK57, &TContactOptions::MK58, &TContactOptions::MK59, &TContactOptions::MK60, &TContactOptions::MK61, &TContactOptions::MK62, &TContactOptions::MK63, &TContactOptions::MK64, &TContactOptions::MK65, &TContactOptions::MK66};
// Holds pointers to the text records, not texts, so the wording is looked up at each call and not
// while static objects are being built.
const std::array<const TResStringRec*, 24> DisplayTexts{&sdxFormPersonEmail, &sdxFormCompanyEmail, &sdxFormOtherEmail, &sdxFormBusinessPhone, &sdxFormBusinessPhone2, &sdxFormCompanyFax, &sdxFormCarPhone, &sdxFormCompanyPhone, &sdxFormHomePhone, &sdxFormHomePhone2, &sdxFormHomeFax, &sdxFormMobilePhone, &sdxFormOtherPhone, &sdxFormOtherFax, &sdxFormMainPhone, &sdxFormRadioPhone, &sdxFormTelex, &sdxFormPagerNumber, &sdxFormUser1, &sdxFormUser2, &sdxFormUser3, &sdxFormUser4, &sdxFormUser5, &sdxFormUser6};

QStringList MK66Columns()
{
    QStringList columns;
    for (int k = 1; k <= 66; ++k)
        columns << QStringLiteral("MK%1").arg(k);
    return columns;
}

} // namespace

// The order of this list decides which caption belongs to which column. It is built once, on the
// first call, and the returned reference stays valid afterwards.
const QStringList& TContactDisplay::Columns()
{
    static const QStringList columns{QStringLiteral("PersonEmail"), QStringLiteral("CompanyEmail"), QStringLiteral("OtherEmail"), QStringLiteral("BusinessPhone"), QStringLiteral("BusinessPhone2"), QStringLiteral("CompanyFax"), QStringLiteral("CarPhone"), QStringLiteral("CompanyPhone"), QStringLiteral("HomePhone"), QStringLiteral("HomePhone2"), QStringLiteral("HomeFax"), QStringLiteral("MobilePhone"), QStringLiteral("OtherPhone"), QStringLiteral("OtherFax"), QStringLiteral("MainPhone"), QStringLiteral("RadioPhone"), QStringLiteral("Telex"), QStringLiteral("PagerNumber"), QStringLiteral("User1"), QStringLiteral("User2"), QStringLiteral("User3"), QStringLiteral("User4"), QStringLiteral("User5"), QStringLiteral("User6")};
    return columns;
}

// The index is 0-based, 0 to 23, unlike the number TMK66Caption::Caption takes.
QString& TContactDisplay::Caption(int index)
{
    return Member(*this, DisplayMembers, index);
}

// The number is 1-based to match the field names: 1 reads table entry 0 and 66 reads entry 65.
// Nothing catches 0 or 67 here; TContactOptions::MKCaption is the lookup that checks.
QString& TMK66Caption::Caption(int number)
{
    return Member(*this, MK66Members, number - 1);
}

TSQLiteContactDisplay::TSQLiteContactDisplay(TDMSQLite* dmSQLite)
    : TSQLiteContactCaptionRow(dmSQLite, QStringLiteral("ContactDisplay"), TContactDisplay::Columns())
{
}

QStringList TSQLiteContactDisplay::DefaultCaptions()
{
    QStringList captions;
    for (const TResStringRec* text : DisplayTexts)
        captions << LoadResString(*text);
    return captions;
}

// Same order as DefaultCaptions, so position i in both lists stands for the same column.
QStringList TSQLiteContactDisplay::EnglishCaptions()
{
    QStringList captions;
    for (const TResStringRec* text : DisplayTexts)
        captions << ResStringDefault(*text);
    return captions;
}

void TSQLiteContactDisplay::LoadContactDisplay(TContactDisplay& value)
{
    const TContactCaptionRecord record = LoadRow(DefaultCaptions());
    // The row's key travels with the captions, and SaveContactDisplay puts it back into the record
    // it saves.
    value.ContactDisplayID = record.Key;
    // QStringList::value gives an empty string past the end, so a record with fewer than 24
    // captions leaves the remaining ones empty.
    for (int i = 0; i < 24; ++i)
        value.Caption(i) = record.Captions.value(i);
}

void TSQLiteContactDisplay::SaveContactDisplay(const TContactDisplay& value)
{
    TContactCaptionRecord record{value.ContactDisplayID, {}};
    // Caption returns a writable reference and cannot be called on a const object, hence the copy.
    // QString shares its data, so no text is duplicated.
    TContactDisplay copy = value;
    for (int i = 0; i < 24; ++i)
        record.Captions << copy.Caption(i);
    SaveRow(record);
}

TSQLiteContactMK66Caption::TSQLiteContactMK66Caption(TDMSQLite* dmSQLite)
    : TSQLiteContactCaptionRow(dmSQLite, QStringLiteral("ContactMK66Caption"), MK66Columns())
{
}

QStringList TSQLiteContactMK66Caption::DefaultCaptions()
{
    QStringList lines = LoadResString(sdxFormMk66DefaultTitle).split(QStringLiteral("\r\n"));
    // Surplus lines are cut: 70 lines become 66. A shorter text is not padded, so the list may
    // hold fewer than 66 entries.
    if (lines.size() > 66)
        lines.resize(66);
    return lines;
}

void TSQLiteContactMK66Caption::LoadContactMK66Caption(TMK66Caption& value)
{
    const TContactCaptionRecord record = LoadRow(DefaultCaptions());
    value.ContactMK66CaptionID = record.Key;
    // The fields count from 1 and the record from 0: MK1 takes entry 0, MK66 entry 65.
    for (int k = 1; k <= 66; ++k)
        value.Caption(k) = record.Captions.value(k - 1);
}

void TSQLiteContactMK66Caption::SaveContactMK66Caption(const TMK66Caption& value)
{
    TContactCaptionRecord record{value.ContactMK66CaptionID, {}};
    TMK66Caption copy = value;
    for (int k = 1; k <= 66; ++k)
        record.Captions << copy.Caption(k);
    SaveRow(record);
}

// Finds the caption by its column name, ignoring letter case: "mobilephone" matches column 11 and
// gives the address of MobilePhoneCaption. An unknown name gives null. The pointer leads into this
// object and must not outlive it.
QString* TContactOptions::DisplayCaption(const QString& column)
{
    const QStringList& columns = TContactDisplay::Columns();
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(column, Qt::CaseInsensitive) == 0)
            return &Member(*this, OptionDisplayMembers, i);
    return nullptr;
}

QString* TContactOptions::MKCaption(int number)
{
    // The range is tested before the subtraction, so 0 and 67 give null and never reach the
    // unchecked table access.
    return number < 1 || number > 66 ? nullptr : &Member(*this, OptionMK66Members, number - 1);
}

// Overwrites every option list and caption of this object. The display and mk66 objects are only
// carriers between the database records and the fields here.
void TContactOptions::Load(TDMSQLite* configDatabase)
{
    TSQLiteContactConfig config(configDatabase);
    OptionsTags = config.LoadContactConfig(cctTag);
    OptionsContactCircles = config.LoadContactConfig(cctContactCircle);
    OptionsTaskContacts = config.LoadContactConfig(cctTaskContact);
    TContactDisplay display;
    TSQLiteContactDisplay(configDatabase).LoadContactDisplay(display);
    for (int i = 0; i < 24; ++i)
        Member(*this, OptionDisplayMembers, i) = display.Caption(i);
    TMK66Caption mk66;
    TSQLiteContactMK66Caption(configDatabase).LoadContactMK66Caption(mk66);
    // Dereferenced without a test because k stays within 1 to 66, where MKCaption never returns
    // null.
    for (int k = 1; k <= 66; ++k)
        *MKCaption(k) = mk66.Caption(k);
}

// The mirror of Load: the same three option kinds, then the two caption sets, filled by the same
// positions. A field added to one of the two methods needs its counterpart in the other.
void TContactOptions::Save(TDMSQLite* configDatabase)
{
    TSQLiteContactConfig config(configDatabase);
    config.SaveContactConfig(cctTag, OptionsTags);
    config.SaveContactConfig(cctContactCircle, OptionsContactCircles);
    config.SaveContactConfig(cctTaskContact, OptionsTaskContacts);
    TContactDisplay display;
    for (int i = 0; i < 24; ++i)
        display.Caption(i) = Member(*this, OptionDisplayMembers, i);
    TSQLiteContactDisplay(configDatabase).SaveContactDisplay(display);
    TMK66Caption mk66;
    for (int k = 1; k <= 66; ++k)
        mk66.Caption(k) = *MKCaption(k);
    TSQLiteContactMK66Caption(configDatabase).SaveContactMK66Caption(mk66);
}

void ConnectContactOptions(TDMSQLite* configDatabase)
{
    auto options = std::make_unique<TContactOptions>();
    // Loading happens before anything is published: if it throws, the previous options stay in
    // place and gContactOptions still points to them.
    options->Load(configDatabase);
    // On a second connect this destroys the previous object, so pointers obtained earlier from
    // DisplayCaption or MKCaption become invalid. The next line must follow directly, since
    // gContactOptions refers to the old object until then.
    gOwned = std::move(options);
    gContactOptions = gOwned.get();
}

void DisconnectContactOptions()
{
    // Cleared before the object is destroyed, so that gContactOptions does not point to a dead
    // object. Calling this again, or without a connect, does nothing.
    gContactOptions = nullptr;
    gOwned.reset();
}
