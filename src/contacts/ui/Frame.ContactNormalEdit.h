#pragma once
// TFamContactNormalEdit: the common tab of the contact editor: names, star,
// company, department, job title, display name, tag, four phones, two
// e-mail addresses, two messenger numbers, the birthday, the assistant, one
// address (home or company, switchable) over the region directory, two
// user fields and the photo.
//
// - ShowContactNormal fills the controls from the buffer with the change
//   signal detached (attached again on every exit, also when filling
//   raises) and sets the option captions each time, so option changes show
//   at the next filling. SaveContactNormal writes the controls into the
//   buffer's row (the caller brackets it with EditCache/PostCache); a text
//   column is written only when its control differs from it, so a NULL
//   column the user left alone stays NULL.
// - The star box shows a stored value outside 0..5 as no item and writes
//   it back unchanged unless the user picks one. The days in advance run
//   from 0 to 365.
// - The address kind switch writes the six controls into the address being
//   left and shows the other, so both stay in the buffer.
// - Drop-downs are filled each time they open: name orders, the display
//   item, the data centre's pick lists and the region cascade (a value the
//   directory lacks leaves the lower lists empty).
// - Photo: a chosen file is taken only when it is a regular file of at
//   most MaxPhotoFileSize bytes that decodes as a picture within the
//   reader's allocation limit; otherwise an information box and nothing
//   changes. A stored photo that does not decode shows the default
//   picture.
//
// Main thread only.
#include "forms/Frame.BaseFrame.h"
#include "forms/TypedComboBox.h"

#include <QComboBox>
#include <QSet>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class TDateEdit;
class TFormMgrContactEdit;
class TGlobalCity;

// An editable drop-down that asks for its items each time it opens; what
// is typed stays as typed (TTypedComboBox).
class TPopupComboBox : public TTypedComboBox {
    Q_OBJECT
public:
    explicit TPopupComboBox(QWidget* parent = nullptr);
    std::function<void()> OnInitPopup;
    void showPopup() override;
};

// The address drop-downs over the region directory: country (filled once,
// the box's "Tag" property 1), province, city, county and post code, each
// from the levels above it when those are all given; otherwise the list
// stays as it was.
struct TRegionCascade {
    std::array<QComboBox*, 5> Boxes{};
    void InitPopup(TGlobalCity& ACity, int ALevel);
};

// Fills a drop-down's items, keeping its text.
void ReplaceComboItems(QComboBox* ABox, const QStringList& AItems);

class TFamContactNormalEdit : public TFamBase {
    Q_OBJECT
public:
    static constexpr qint64 MaxPhotoFileSize = 10 * 1024 * 1024;

    explicit TFamContactNormalEdit(QWidget* AOwner = nullptr);
    ~TFamContactNormalEdit() override;

    // Not owned; set before filling.
    TFormMgrContactEdit* FContactEdit = nullptr;
    std::function<void()> FOnChange;

    void ShowContactNormal();
    void SaveContactNormal();

    // Why a photo file is refused; empty when it can be taken.
    static QString CheckPhotoFile(const QString& AFileName);
    // Asks for a photo (the file-dialog seam) and takes it.
    void mniSelectHeadImageClick();
    // Takes a photo file; false (with the box) when it is refused.
    bool SelectHeadImage(const QString& AFileName);

    void cbbFullNamePropertiesInitPopup();
    void cbbDisplayAsPropertiesInitPopup();
    void cbbCountryPropertiesInitPopup();
    void cbbProvincePropertiesInitPopup();
    void cbbCityPropertiesInitPopup();
    void cbbCountyPropertiesInitPopup();
    void cbbPostCodePropertiesInitPopup();
    void cbbAddressTypePropertiesChange();

    QLineEdit *edtFirstName, *edtLastName, *edtNickName;
    TPopupComboBox* cbbFullName;
    QLabel* lblFullNameCheck;
    QComboBox* ibbStar;
    TPopupComboBox *cbbCompany, *cbbDepartment, *cbbJobTitle, *cbbDisplayAs, *cbbTag;
    QLabel *lblMobilePhone, *lblMainPhone, *lblCompanyPhone, *lblHomePhone, *lblCompanyEmail, *lblPersonEmail,
        *lblUser1, *lblUser2;
    QLineEdit *edtMobilePhone, *edtMainPhone, *edtCompanyPhone, *edtHomePhone, *edtCompanyEmail, *edtPersonEmail;
    QLineEdit *edtQQ, *edtWeChat;
    TDateEdit* deBirthday;
    QCheckBox *chbCnCalendar, *chbBirthdayRemind;
    QSpinBox* sePreDaysBirthdayRemind;
    QLineEdit *edtAssistantName, *edtAssistantPhone;
    QComboBox* cbbAddressType;
    TPopupComboBox *cbbCountry, *cbbProvince, *cbbCity, *cbbCounty, *cbbPostCode;
    QLineEdit* edtAddress;
    QLineEdit *edtUser1, *edtUser2;
    QLabel* imgPicture;

    // The address kind shown: 0 home, 1 company.
    int AddressKind() const;

private:
    void AttachChange(bool AAttach);
    void Changed();
    // The user typed into or chose in the control (not a fill of the
    // program's): its field is the user's at the next save, whatever it
    // then holds.
    void Touch(const QObject* AControl);
    void ShowAddress(int AKind);
    void SaveAddress(int AKind);
    void ShowPhoto();
    void ShowPicture(const QImage& AImage);
    TGlobalCity& GlobalCity();

    std::unique_ptr<TGlobalCity> FGlobalCity;
    bool FFilling = false;
    int FShownAddress = 0;
    // The controls the user typed into or chose in since the page was last
    // written into the buffer.
    QSet<const QObject*> FTouched;
};
