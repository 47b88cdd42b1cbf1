#pragma once
// TFamContactAuxiliaryEdit: the details tab of the contact editor: sex,
// native place, education, ethnic group, blood type, star sign, zodiac
// animal, identity document, memo and memorial day, user fields 3 and 4,
// the other phone, e-mail and fax, and the contact's categories.
//
// - Filling shows the live category links of the contact (and the
//   category a new contact was made under) and, when the buffer holds a
//   birthday inside the lunar tables, the zodiac animal of its lunar year
//   and the star sign of its solar day (TContactEditRules), written back
//   with the tab; outside the tables the stored values stay.
// - Sex is a fixed list; a stored value outside it shows as no item and is
//   written back unchanged unless the user picks one.
// - The category button runs the chooser (a seam for tests); OK replaces
//   the lists and raises the change, Cancel changes nothing.
#include "contacts/ui/ContactEditPage.h"

class QComboBox;
class QLineEdit;
class TDateEdit;

class TFamContactAuxiliaryEdit : public TContactFieldsPage {
    Q_OBJECT
public:
    explicit TFamContactAuxiliaryEdit(QWidget* AOwner = nullptr);

    void ShowContact() override;
    void SaveContact() override;
    bool HasContactCategories() const override { return true; }
    QStringList ContactCategoryIDs() const override { return FContactCategoryID; }
    void ShowContactAuxiliary() { ShowContact(); }
    void SaveContactAuxiliary() { SaveContact(); }

    // The category chooser: true on OK with the chosen keys and subjects.
    using TChooseCategories = std::function<bool(const QStringList& AContactCategoryIDs, bool ACloudAccount,
                                                 QWidget* AOwner, QStringList& AIDs, QStringList& ASubjects)>;
    static void SetCategoryChooser(TChooseCategories AChooser);
    void btnCategoryPropertiesButtonClick();

    QComboBox *cbbSex, *cbbBloodType, *cbbConstellation, *cbbShengXiao;
    TDateEdit* deRememberDate;
    QLineEdit* btnCategory;
    QStringList FContactCategoryID, FContactCategorySubject;
};
