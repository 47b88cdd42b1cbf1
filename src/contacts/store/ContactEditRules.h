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
// No widget is involved; pure functions.
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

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
};
