#pragma once
// TContactEditRules: the rules of the contact editor that need no window,
// so that the editor's tabs only bind them.
//
// - NameOrders: the two ways the full-name drop-down offers to join the
//   surname (FirstName) and the given name (LastName): a surname beginning
//   with a CJK ideograph (U+4E00..U+9FA5) first without a space, otherwise
//   given name, one space, surname first.
// - DisplayNameItems: "company full name" when both are not blank, else
//   nothing.
// - WindowTitle: the word for a contact, then the display name, else the
//   full name, when not blank; the word alone otherwise. Names are plain
//   text (the caller never shows them as markup).
// - PhotoHeight: the photo's height scaled to the frame's width, kept
//   when it lies strictly between 0 and the frame's height, else the
//   frame's height (also for a picture without width).
// - Zodiac and star sign of a birthday: the zodiac animal follows the
//   lunar year of the birthday (a lunar birthday's stored year is that
//   lunar year), the star sign the solar month and day (a lunar birthday's
//   solar date in that year). Outside the lunar tables (before 1900-01-31,
//   after 2100) neither is known and the stored values stay.
// - SavePlan / FlagsAfter: the save of the editor window. The full name
//   must not be blank, or nothing runs. Then up to three steps in this
//   order, each only when it has something to store: the contact (the
//   common tab, then the company, details and profile tabs filled for the
//   contact, in that order, so a filled company tab wins over the common
//   tab's copy of the shared columns; with the category links), the remark,
//   the attachments. A contact not yet stored is written before its remark
//   or attachments, so they never belong to a missing contact. Each step
//   that succeeded clears its own flag, and after the contact step the
//   contact counts as stored; a failed step and the steps after it leave
//   their flags set, so a retry runs them again and only them. When every
//   step ran all three flags are clear.
// No widget is involved; pure functions.
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TContactEditRules {
public:
    // The photo frame of the common tab.
    static constexpr int PhotoFrameWidth = 179;
    static constexpr int PhotoFrameHeight = 220;

    static QStringList NameOrders(const QString& surname, const QString& givenName);
    static QStringList DisplayNameItems(const QString& company, const QString& fullName);
    static QString WindowTitle(const QString& contactWord, const QString& displayName, const QString& fullName);
    static int PhotoHeight(int pictureWidth, int pictureHeight, int frameWidth = PhotoFrameWidth,
                           int frameHeight = PhotoFrameHeight);

    struct TBirthdaySigns {
        int Zodiac = -1;   // 0 = rat (mouse) .. 11 = pig
        int StarSign = -1; // 0 = Aries .. 11 = Pisces
    };
    // Empty when the birthday lies outside the lunar tables or names no
    // lunar day.
    static std::optional<TBirthdaySigns> BirthdaySigns(const QDate& birthday, bool lunar);

    // What the editor window holds when a save command runs.
    struct TSaveState {
        bool FullNameBlank = false;
        bool ModifyContact = false, ModifyRemark = false, ModifyAttachment = false;
        // The tab was filled for the contact shown (company, details,
        // profile), the remark or the attachment list is loaded for it.
        bool LoadCompany = false, LoadAuxiliary = false, LoadMK66 = false;
        bool LoadRemark = false, LoadAttachment = false;
        // The filled details tab keeps the list of categories chosen.
        bool ChosenCategories = false;
        // The contact is in the database (edit state efsEdit).
        bool Stored = false;
        // The category given when the new contact was made is not blank.
        bool NewContactCategory = false;
    };
    enum class TSaveStep { Contact, Remark, Attachments };
    enum class TPageWrite { Normal, Company, Auxiliary, MK66 };
    // The category links written with the contact: none, the details
    // tab's list, or the one category a new contact was made under.
    enum class TCategoryLinks { None, Chosen, NewContactCategory };
    struct TSavePlan {
        bool Refused = false; // blank full name: nothing runs
        std::vector<TSaveStep> Steps;
        // Written into the buffer by the contact step, in this order.
        std::vector<TPageWrite> Pages;
        TCategoryLinks Links = TCategoryLinks::None;
    };
    struct TSaveFlags {
        bool ModifyContact = false, ModifyRemark = false, ModifyAttachment = false;
        bool Stored = false;
        friend bool operator==(const TSaveFlags&, const TSaveFlags&) = default;
    };
    static TSavePlan SavePlan(const TSaveState& state);
    // The flags once the first stepsDone steps of the plan ran through
    // (the next one, if any, failed).
    static TSaveFlags FlagsAfter(const TSaveState& state, const TSavePlan& plan, int stepsDone);
};
