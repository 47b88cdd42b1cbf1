/*
 * Fills a form with one contact's fields and carries the user's edits back to the editor's buffer.
 * ShowContactNormal copies the buffer row into the controls; edits raise Changed, typed or chosen
 * controls are noted in FTouched, and SaveContactNormal writes the controls back and marks the
 * fields of noted controls. While the shared flag FFilling is true, neither Changed nor Touch does
 * anything, so the program's own filling does not count as an edit. One set of address controls
 * serves the home and the company address, and FShownAddress tells which one they hold. A photo
 * must pass CheckPhotoFile before it is taken or shown.
 */
#include "contacts/ui/Frame.ContactNormalEdit.h"

#include "contacts/store/ContactEditRules.h"
#include "contacts/store/ContactOptions.h"
#include "contacts/store/FormMgr.ContactEdit.h"
#include "contacts/store/GlobalCityOptions.h"
#include "core/DataMgr.Center.h"
#include "core/TextTools.h"
#include "core/Utf8Text.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "forms/DMIcon.h"
#include "forms/FileDialogs.h"
#include "forms/Frame.DateTimeFrame.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// Raises the frame's change signal again when it goes out of scope, also
// when filling raises.
class TFillingScope {
public:
    // Remembers the flag's earlier value instead of assuming false. ShowContactNormal opens a
    // scope and calls ShowAddress, which opens another; the inner one puts back true, so the rest
    // of the outer filling stays silent.
    explicit TFillingScope(bool& AFilling) : FFilling(AFilling), FWas(AFilling) { FFilling = true; }
    ~TFillingScope() { FFilling = FWas; }

private:
    bool& FFilling;
    bool FWas;
};

// Puts text into a text column unless it already reads so (a NULL column
// the control shows as empty stays NULL).
void PutText(TMemField* AField, const QString& AText)
{
    if (AField->AsString() != AText || (AField->IsNull() && !AText.isEmpty()))
        AField->SetAsString(AText);
}

// Sets the edit text and not an index, so a stored value that is missing from the box's items can
// still be shown. The box emits editTextChanged here, which FFilling must hold back while a record
// is being filled in.
void SetComboText(QComboBox* ABox, const QString& AText)
{
    ABox->setEditText(AText);
}

} // namespace

void ReplaceComboItems(QComboBox* ABox, const QStringList& AItems)
{
    const QString text = ABox->currentText();
    // Clearing an editable box empties its text, and adding items to an empty one selects the
    // first of them. The text is therefore saved beforehand and put back at the end, with signals
    // blocked so that opening a list does not look like an edit.
    ABox->blockSignals(true);
    ABox->clear();
    ABox->addItems(AItems);
    ABox->setEditText(text);
    ABox->blockSignals(false);
}

namespace {

void ReplaceItems(QComboBox* ABox, const QStringList& AItems)
{
    ReplaceComboItems(ABox, AItems);
}

// Entries 0 to 4 stand in the order of the boxes array in ShowAddress and SaveAddress, and entry 5
// belongs to edtAddress. Both tables are read by position, so reordering one of them would put
// values into the wrong column.
constexpr TContactField HomeFields[] = {cfHomeCountry, cfHomeProvince, cfHomeCity,
                                        cfHomeCounty,  cfHomeZipCode,  cfHomeAddress};
constexpr TContactField CompanyFields[] = {cfCompanyCountry, cfCompanyProvince, cfCompanyCity,
                                           cfCompanyCounty,  cfCompanyZipCode,  cfCompanyAddress};

} // namespace

TPopupComboBox::TPopupComboBox(QWidget* parent) : TTypedComboBox(parent) {}

void TPopupComboBox::showPopup()
{
    // The hook has to run before the base call, because the base opens the list with the items the
    // box holds at that moment.
    if (OnInitPopup)
        OnInitPopup();
    QComboBox::showPopup();
}

TFamContactNormalEdit::TFamContactNormalEdit(QWidget* AOwner) : TFamBase(AOwner)
{
    setObjectName(QStringLiteral("FamContactNormalEdit"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);

    auto line = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto combo = [this](const char* name) {
        auto* c = new TPopupComboBox(this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    auto label = [this](const QString& text, const char* name = nullptr) {
        auto* l = new QLabel(text, this);
        if (name)
            l->setObjectName(QLatin1String(name));
        return l;
    };

    edtFirstName = line("edtFirstName");
    edtLastName = line("edtLastName");
    cbbFullName = combo("cbbFullName");
    lblFullNameCheck = label(QStringLiteral("*"), "lblFullNameCheck");
    edtNickName = line("edtNickName");
    ibbStar = new QComboBox(this);
    ibbStar->setObjectName(QStringLiteral("ibbStar"));
    {
        // Item 0 is blank and item n stands for n stars, so the index is the star value itself:
        // the pass with i = 2 adds item 3. Without the icon module the items show star characters
        // as text instead.
        TDMIcon* icons = DMIcon();
        ibbStar->addItem(QString());
        for (int i = 0; i < 5; ++i)
            ibbStar->addItem(icons ? icons->imgStar.Icon(i) : QIcon(), icons ? QString() : QString(i + 1, QChar(0x2605)));
        if (icons)
            ibbStar->setIconSize(icons->imgStar.Size());
    }
    cbbCompany = combo("cbbCompany");
    cbbDepartment = combo("cbbDepartment");
    cbbJobTitle = combo("cbbJobTitle");
    cbbDisplayAs = combo("cbbDisplayAs");
    cbbTag = combo("cbbTag");
    lblMobilePhone = label({}, "lblMobilePhone");
    lblMainPhone = label({}, "lblMainPhone");
    lblCompanyPhone = label({}, "lblCompanyPhone");
    lblHomePhone = label({}, "lblHomePhone");
    lblCompanyEmail = label({}, "lblCompanyEmail");
    lblPersonEmail = label({}, "lblPersonEmail");
    lblUser1 = label({}, "lblUser1");
    lblUser2 = label({}, "lblUser2");
    edtMobilePhone = line("edtMobilePhone");
    edtMainPhone = line("edtMainPhone");
    edtCompanyPhone = line("edtCompanyPhone");
    edtHomePhone = line("edtHomePhone");
    edtCompanyEmail = line("edtCompanyEmail");
    edtPersonEmail = line("edtPersonEmail");
    edtQQ = line("edtQQ");
    edtWeChat = line("edtWeChat");
    deBirthday = new TDateEdit(this);
    deBirthday->setObjectName(QStringLiteral("deBirthday"));
    chbCnCalendar = new QCheckBox(U("农历"), this);
    chbCnCalendar->setObjectName(QStringLiteral("chbCnCalendar"));
    chbBirthdayRemind = new QCheckBox(U("生日提醒"), this);
    chbBirthdayRemind->setObjectName(QStringLiteral("chbBirthdayRemind"));
    sePreDaysBirthdayRemind = new QSpinBox(this);
    sePreDaysBirthdayRemind->setObjectName(QStringLiteral("sePreDaysBirthdayRemind"));
    sePreDaysBirthdayRemind->setRange(0, 365);
    edtAssistantName = line("edtAssistantName");
    edtAssistantPhone = line("edtAssistantPhone");
    cbbAddressType = new QComboBox(this);
    cbbAddressType->setObjectName(QStringLiteral("cbbAddressType"));
    // The order matters: AddressKind takes index 1 as the company address and any other index as
    // home.
    cbbAddressType->addItems({U("住宅地址"), U("公司地址")});
    cbbCountry = combo("cbbCountry");
    cbbProvince = combo("cbbProvince");
    cbbCity = combo("cbbCity");
    cbbCounty = combo("cbbCounty");
    cbbPostCode = combo("cbbPostCode");
    edtAddress = line("edtAddress");
    edtUser1 = line("edtUser1");
    edtUser2 = line("edtUser2");
    imgPicture = new QLabel(this);
    imgPicture->setObjectName(QStringLiteral("imgPicture"));
    imgPicture->setFixedSize(TContactEditRules::PhotoFrameWidth, TContactEditRules::PhotoFrameHeight);
    imgPicture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    imgPicture->setFrameShape(QFrame::StyledPanel);
    // With this policy Qt builds the context menu from the actions added to the label, so no menu
    // object is needed.
    imgPicture->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* pick = new QAction(U("选择头像"), imgPicture);
    pick->setObjectName(QStringLiteral("mniSelectHeadImage"));
    imgPicture->addAction(pick);
    connect(pick, &QAction::triggered, this, &TFamContactNormalEdit::mniSelectHeadImageClick);

    // Layout: photo at the left, two columns of label and control.
    int r = 0;
    // Takes r by reference, so a call uses the row reached so far. The label goes into the given
    // column and the control into the next: pair(3, ...) fills columns 3 and 4.
    auto pair = [&](int col, QWidget* l, QWidget* c) {
        grid->addWidget(l, r, col);
        grid->addWidget(c, r, col + 1);
    };
    // The photo occupies column 0 of rows 0 to 7, which is why the pairs in those rows start at
    // column 1.
    grid->addWidget(imgPicture, 0, 0, 8, 1, Qt::AlignTop);
    auto* fullName = new QWidget(this);
    auto* fullNameRow = new QHBoxLayout(fullName);
    fullNameRow->setContentsMargins(0, 0, 0, 0);
    fullNameRow->addWidget(cbbFullName, 1);
    fullNameRow->addWidget(lblFullNameCheck);
    pair(1, label(U("姓")), edtFirstName);
    pair(3, label(U("名")), edtLastName);
    ++r;
    pair(1, label(U("姓名")), fullName);
    pair(3, label(U("昵称")), edtNickName);
    ++r;
    pair(1, label(U("星级")), ibbStar);
    pair(3, label(U("标签")), cbbTag);
    ++r;
    pair(1, label(U("公司")), cbbCompany);
    pair(3, label(U("部门")), cbbDepartment);
    ++r;
    pair(1, label(U("职务")), cbbJobTitle);
    pair(3, label(U("显示为")), cbbDisplayAs);
    ++r;
    pair(1, lblMobilePhone, edtMobilePhone);
    pair(3, lblMainPhone, edtMainPhone);
    ++r;
    pair(1, lblCompanyPhone, edtCompanyPhone);
    pair(3, lblHomePhone, edtHomePhone);
    ++r;
    pair(1, lblCompanyEmail, edtCompanyEmail);
    pair(3, lblPersonEmail, edtPersonEmail);
    ++r;
    // This is row 8, the first one below the photo. Column 0 is free again, so the label moves
    // there and the edit spans columns 1 and 2 to keep the right-hand pair aligned.
    grid->addWidget(label(U("QQ")), r, 0, Qt::AlignRight);
    grid->addWidget(edtQQ, r, 1, 1, 2);
    pair(3, label(U("微信")), edtWeChat);
    ++r;
    auto* birthday = new QWidget(this);
    auto* birthdayRow = new QHBoxLayout(birthday);
    birthdayRow->setContentsMargins(0, 0, 0, 0);
    birthdayRow->addWidget(deBirthday, 1);
    birthdayRow->addWidget(chbCnCalendar);
    auto* remind = new QWidget(this);
    auto* remindRow = new QHBoxLayout(remind);
    remindRow->setContentsMargins(0, 0, 0, 0);
    remindRow->addWidget(chbBirthdayRemind);
    remindRow->addWidget(label(U("提前几天提醒")));
    remindRow->addWidget(sePreDaysBirthdayRemind);
    grid->addWidget(label(U("生日")), r, 0, Qt::AlignRight);
    grid->addWidget(birthday, r, 1, 1, 2);
    grid->addWidget(remind, r, 3, 1, 2);
    ++r;
    grid->addWidget(label(U("助理")), r, 0, Qt::AlignRight);
    grid->addWidget(edtAssistantName, r, 1, 1, 2);
    pair(3, label(U("助理电话")), edtAssistantPhone);
    ++r;
    grid->addWidget(cbbAddressType, r, 0);
    auto* region = new QWidget(this);
    auto* regionRow = new QHBoxLayout(region);
    regionRow->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : {static_cast<QWidget*>(cbbCountry), static_cast<QWidget*>(cbbProvince),
                       static_cast<QWidget*>(cbbCity), static_cast<QWidget*>(cbbCounty),
                       static_cast<QWidget*>(cbbPostCode)})
        regionRow->addWidget(w, 1);
    grid->addWidget(region, r, 1, 1, 4);
    ++r;
    grid->addWidget(edtAddress, r, 1, 1, 4);
    ++r;
    grid->addWidget(lblUser1, r, 0, Qt::AlignRight);
    grid->addWidget(edtUser1, r, 1, 1, 2);
    pair(3, lblUser2, edtUser2);
    ++r;
    // r now points past the last used row; giving this empty row the stretch collects spare height
    // at the bottom instead of spreading the rows apart.
    grid->setRowStretch(r, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 1);

    // Drop-downs filled at every opening.
    cbbFullName->OnInitPopup = [this] { cbbFullNamePropertiesInitPopup(); };
    cbbDisplayAs->OnInitPopup = [this] { cbbDisplayAsPropertiesInitPopup(); };
    cbbCompany->OnInitPopup = [this] {
        if (TDataMgrCenter* c = DataMgrCenter())
            ReplaceItems(cbbCompany, c->GetCompanys());
    };
    cbbDepartment->OnInitPopup = [this] {
        if (TDataMgrCenter* c = DataMgrCenter())
            ReplaceItems(cbbDepartment, c->GetDepartments());
    };
    cbbJobTitle->OnInitPopup = [this] {
        if (TDataMgrCenter* c = DataMgrCenter())
            ReplaceItems(cbbJobTitle, c->GetJobTitles());
    };
    cbbTag->OnInitPopup = [this] {
        if (TDataMgrCenter* c = DataMgrCenter())
            ReplaceItems(cbbTag, c->GetContactTags());
    };
    cbbCountry->OnInitPopup = [this] { cbbCountryPropertiesInitPopup(); };
    cbbProvince->OnInitPopup = [this] { cbbProvincePropertiesInitPopup(); };
    cbbCity->OnInitPopup = [this] { cbbCityPropertiesInitPopup(); };
    cbbCounty->OnInitPopup = [this] { cbbCountyPropertiesInitPopup(); };
    cbbPostCode->OnInitPopup = [this] { cbbPostCodePropertiesInitPopup(); };

    // Every user change raises the frame's change signal, and notes the
    // control the user typed into or chose in (the user's own signals, not
    // those a fill raises too).
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(e->parentWidget()) && e->parent() == this) {
            // The parent test leaves out the line edits that combo boxes, the spin box and the
            // date control create inside themselves. Qt emits textEdited for typing but not for
            // setText, so filling never reaches Touch this way.
            connect(e, &QLineEdit::textEdited, this, &TFamContactNormalEdit::Changed);
            connect(e, &QLineEdit::textEdited, this, [this, e] { Touch(e); });
        }
    for (TPopupComboBox* c : findChildren<TPopupComboBox*>()) {
        // The search also finds boxes that were moved into the inner row widgets. Editing emits
        // editTextChanged for program changes as well, so for this signal it is FFilling that
        // separates a fill from an edit.
        connect(c, &QComboBox::editTextChanged, this, &TFamContactNormalEdit::Changed);
        connect(c, qOverload<int>(&QComboBox::activated), this, [this, c] { Touch(c); });
        if (c->lineEdit())
            connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, c] { Touch(c); });
    }
    // ibbStar is a plain QComboBox and so is not found by the loop above; it is connected by hand.
    connect(ibbStar, qOverload<int>(&QComboBox::activated), this, &TFamContactNormalEdit::Changed);
    connect(ibbStar, qOverload<int>(&QComboBox::activated), this, [this] { Touch(ibbStar); });
    // The date, the check boxes and the day count raise the change signal but are not noted in
    // FTouched; saving compares their values with the stored ones instead.
    connect(deBirthday, &QDateEdit::dateChanged, this, &TFamContactNormalEdit::Changed);
    connect(chbCnCalendar, &QCheckBox::toggled, this, &TFamContactNormalEdit::Changed);
    connect(chbBirthdayRemind, &QCheckBox::toggled, this, &TFamContactNormalEdit::Changed);
    connect(sePreDaysBirthdayRemind, qOverload<int>(&QSpinBox::valueChanged), this, &TFamContactNormalEdit::Changed);
    // The address kind does not go straight to Changed: its handler must first store the address
    // being left and show the other one.
    connect(cbbAddressType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TFamContactNormalEdit::cbbAddressTypePropertiesChange);
}

// Defined here because the header only declares TGlobalCity, while the unique_ptr needs the
// complete type to delete it.
TFamContactNormalEdit::~TFamContactNormalEdit() = default;

void TFamContactNormalEdit::AttachChange(bool AAttach)
{
    FFilling = !AAttach;
}

// FOnChange may be unset, in which case edits are still noted and saved but nobody is told.
void TFamContactNormalEdit::Changed()
{
    if (!FFilling && FOnChange)
        FOnChange();
}

// Stores the control's address purely as a key. SaveContactNormal and SaveAddress look it up to
// decide which fields to mark.
void TFamContactNormalEdit::Touch(const QObject* AControl)
{
    if (!FFilling)
        FTouched.insert(AControl);
}

// Reads what the box says now, which during a switch is already the new kind; FShownAddress still
// names the old one until ShowAddress has run.
int TFamContactNormalEdit::AddressKind() const
{
    return cbbAddressType->currentIndex() == 1 ? 1 : 0;
}

// Builds the region directory at the first opening of a region list and keeps it for the life of
// the frame, so a form whose lists stay closed does not construct it.
TGlobalCity& TFamContactNormalEdit::GlobalCity()
{
    if (!FGlobalCity)
        FGlobalCity = std::make_unique<TGlobalCity>();
    return *FGlobalCity;
}

// Sets the captions even when there is no record, then leaves the controls as they are if nothing
// can be loaded. Filling happens under one scope, so FOnChange is not called for any of it.
void TFamContactNormalEdit::ShowContactNormal()
{
    if (TContactOptions* o = gContactOptions) {
        lblMobilePhone->setText(o->MobilePhoneCaption);
        lblMainPhone->setText(o->MainPhoneCaption);
        lblCompanyPhone->setText(o->CompanyPhoneCaption);
        lblHomePhone->setText(o->HomePhoneCaption);
        lblCompanyEmail->setText(o->CompanyEmailCaption);
        lblPersonEmail->setText(o->PersonEmailCaption);
        lblUser1->setText(o->User1Caption);
        lblUser2->setText(o->User2Caption);
    }
    // Cleared before the record check, so notes about an earlier record cannot mark fields of the
    // next one.
    FTouched.clear();
    if (!FContactEdit || !FContactEdit->HasRecord())
        return;
    TFillingScope filling(FFilling);
    TFormMgrContactEdit& e = *FContactEdit;
    auto text = [&e](TContactField f) { return e.Field(f)->AsString(); };
    edtFirstName->setText(text(cfFirstName));
    edtLastName->setText(text(cfLastName));
    SetComboText(cbbFullName, text(cfFullName));
    edtNickName->setText(text(cfNickName));
    const QVariant star = e.Field(cfStar)->Value();
    // A value outside 0 to 5, such as 7, becomes index -1 and shows no item. SaveContactNormal
    // treats -1 as "leave the column alone", so the 7 survives a save.
    const int starValue = star.isValid() ? star.toInt() : -1;
    ibbStar->setCurrentIndex(starValue >= 0 && starValue <= 5 ? starValue : -1);
    SetComboText(cbbCompany, text(cfCompany));
    SetComboText(cbbDepartment, text(cfDepartment));
    SetComboText(cbbJobTitle, text(cfJobTitle));
    SetComboText(cbbDisplayAs, text(cfDisplayName));
    SetComboText(cbbTag, text(cfTag));
    edtMobilePhone->setText(text(cfMobilePhone));
    edtMainPhone->setText(text(cfMainPhone));
    edtCompanyPhone->setText(text(cfCompanyPhone));
    edtHomePhone->setText(text(cfHomePhone));
    edtCompanyEmail->setText(text(cfCompanyEmail));
    edtPersonEmail->setText(text(cfPersonEmail));
    edtQQ->setText(text(cfIM1Value));
    edtWeChat->setText(text(cfIM2Value));
    const QDateTime birthday = e.Field(cfBirthday)->AsDateTime();
    // The date must lie after the control's minimum to be shown; an invalid date, or one on or
    // before the minimum, leaves the control empty.
    if (birthday.isValid() && birthday.date() > deBirthday->minimumDate())
        deBirthday->setDate(birthday.date());
    else
        deBirthday->Clear();
    chbCnCalendar->setChecked(e.Field(cfBirthdayLunar)->AsBoolean());
    chbBirthdayRemind->setChecked(e.Field(cfBirthdayRemind)->AsBoolean());
    // Clamps to the range of the spin box: a stored 400 shows as 365 and a stored -3 as 0.
    sePreDaysBirthdayRemind->setValue(qBound(0, e.Field(cfPreDaysBirthdayRemind)->AsInteger(), 365));
    edtAssistantName->setText(text(cfAssistantName));
    edtAssistantPhone->setText(text(cfAssistantPhone));
    // Opens on the company address only when the home street is blank and the company street is
    // not. If both are filled or both are blank, home is shown.
    FShownAddress = IsBlankStr(text(cfHomeAddress)) && !IsBlankStr(text(cfCompanyAddress)) ? 1 : 0;
    cbbAddressType->setCurrentIndex(FShownAddress);
    // Called directly because the index change above has no effect here: the handler returns while
    // FFilling is true, and no signal comes at all when the index was already right.
    ShowAddress(FShownAddress);
    edtUser1->setText(text(cfUser1));
    edtUser2->setText(text(cfUser2));
    edtFirstName->setCursorPosition(edtFirstName->text().size());
    ShowPhoto();
    QPalette p = lblFullNameCheck->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    lblFullNameCheck->setPalette(p);
    QFont f = lblFullNameCheck->font();
    f.setBold(true);
    lblFullNameCheck->setFont(f);
}

// Needs FContactEdit with a record; both callers check that first. Besides filling the controls it
// records the kind in FShownAddress, which later tells the save which columns the controls belong
// to.
void TFamContactNormalEdit::ShowAddress(int AKind)
{
    const TContactField* fields = AKind == 1 ? CompanyFields : HomeFields;
    TFillingScope filling(FFilling);
    QComboBox* boxes[] = {cbbCountry, cbbProvince, cbbCity, cbbCounty, cbbPostCode};
    for (int i = 0; i < 5; ++i)
        SetComboText(boxes[i], FContactEdit->Field(fields[i])->AsString());
    edtAddress->setText(FContactEdit->Field(fields[5])->AsString());
    FShownAddress = AKind;
}

// Writes the controls into the columns of AKind, which must be the address they currently show and
// not the one about to be shown. Needs a record, and the caller must have the buffer row open for
// editing.
void TFamContactNormalEdit::SaveAddress(int AKind)
{
    const TContactField* fields = AKind == 1 ? CompanyFields : HomeFields;
    QComboBox* boxes[] = {cbbCountry, cbbProvince, cbbCity, cbbCounty, cbbPostCode};
    const auto set = [this, fields](int AIndex, const QObject* AControl) {
        // Removes the note instead of just testing it, because the same control will next stand
        // for the other address. If the user types a home city and then switches, a note left
        // behind would also mark the company city as typed.
        if (FTouched.remove(AControl))
            FContactEdit->MarkSet(fields[AIndex]);
    };
    for (int i = 0; i < 5; ++i) {
        PutText(FContactEdit->Field(fields[i]), boxes[i]->currentText());
        set(i, boxes[i]);
    }
    PutText(FContactEdit->Field(fields[5]), edtAddress->text());
    set(5, edtAddress);
}

// Does nothing without a record. For text fields two things happen separately: the text is stored
// if it differs, and the field is marked if the user touched its control.
void TFamContactNormalEdit::SaveContactNormal()
{
    if (!FContactEdit || !FContactEdit->HasRecord())
        return;
    TFormMgrContactEdit& e = *FContactEdit;
    // A value the user typed or chose is theirs, whatever the field held.
    const auto set = [this, &e](TContactField AField, const QObject* AControl) {
        // The mark does not depend on a difference: typing a letter and deleting it again leaves
        // the text equal to the stored one, yet the field is still marked as the user's.
        if (FTouched.contains(AControl))
            e.MarkSet(AField);
    };
    const auto put = [&](TContactField AField, QLineEdit* AEdit) {
        PutText(e.Field(AField), AEdit->text());
        set(AField, AEdit);
    };
    const auto putBox = [&](TContactField AField, QComboBox* ABox) {
        PutText(e.Field(AField), ABox->currentText());
        set(AField, ABox);
    };
    put(cfFirstName, edtFirstName);
    put(cfLastName, edtLastName);
    putBox(cfFullName, cbbFullName);
    put(cfNickName, edtNickName);
    // A stored value outside the list shows as no item and stays.
    const int star = ibbStar->currentIndex();
    // A NULL column is tested on its own, so choosing the blank item 0 stores 0 even if the NULL
    // would also read as 0.
    if (star >= 0 && (e.Field(cfStar)->IsNull() || e.Field(cfStar)->AsInteger() != star))
        e.Field(cfStar)->SetAsInteger(star);
    if (star >= 0)
        set(cfStar, ibbStar);
    putBox(cfCompany, cbbCompany);
    putBox(cfDepartment, cbbDepartment);
    putBox(cfJobTitle, cbbJobTitle);
    putBox(cfDisplayName, cbbDisplayAs);
    putBox(cfTag, cbbTag);
    put(cfMobilePhone, edtMobilePhone);
    put(cfMainPhone, edtMainPhone);
    put(cfCompanyPhone, edtCompanyPhone);
    put(cfHomePhone, edtHomePhone);
    put(cfCompanyEmail, edtCompanyEmail);
    put(cfPersonEmail, edtPersonEmail);
    put(cfIM1Value, edtQQ);
    put(cfIM2Value, edtWeChat);
    const QDateTime stored = e.Field(cfBirthday)->AsDateTime();
    // An empty control turns a stored date into NULL. Otherwise only the days are compared, so a
    // stored 1990-05-01 08:30 is left as it is while the control shows 1990-05-01; a changed date
    // is stored with midnight as its time.
    if (deBirthday->IsEmpty()) {
        if (!e.Field(cfBirthday)->IsNull())
            e.Field(cfBirthday)->Clear();
    } else if (!stored.isValid() || stored.date() != deBirthday->date()) {
        e.Field(cfBirthday)->SetAsDateTime(QDateTime(deBirthday->date(), QTime(0, 0)));
    }
    // Compared before writing, so a column that already reads like the check box, including a NULL
    // that reads as false, is not touched.
    if (e.Field(cfBirthdayLunar)->AsBoolean() != chbCnCalendar->isChecked())
        e.Field(cfBirthdayLunar)->SetAsBoolean(chbCnCalendar->isChecked());
    if (e.Field(cfBirthdayRemind)->AsBoolean() != chbBirthdayRemind->isChecked())
        e.Field(cfBirthdayRemind)->SetAsBoolean(chbBirthdayRemind->isChecked());
    const int days = sePreDaysBirthdayRemind->value();
    // For a NULL column, 0 days counts as unchanged and the NULL stays, while 3 days is written.
    // For a column with a value, any difference is written, so going from 3 to 0 stores 0.
    if (e.Field(cfPreDaysBirthdayRemind)->IsNull() ? days != 0 : e.Field(cfPreDaysBirthdayRemind)->AsInteger() != days)
        e.Field(cfPreDaysBirthdayRemind)->SetAsInteger(days);
    put(cfAssistantName, edtAssistantName);
    put(cfAssistantPhone, edtAssistantPhone);
    // Only the address on show is in the controls; an edit to the other one was already written to
    // the buffer when the user switched away from it.
    SaveAddress(FShownAddress);
    put(cfUser1, edtUser1);
    put(cfUser2, edtUser2);
    // Noted in the buffer: the page starts afresh.
    FTouched.clear();
    // Hands the names in use to the data centre, which also supplies the drop-down lists. Blank
    // texts are skipped so that no empty entry is passed on.
    if (TDataMgrCenter* c = DataMgrCenter()) {
        if (!IsBlankStr(cbbCompany->currentText()))
            c->AddCompany(cbbCompany->currentText());
        if (!IsBlankStr(cbbDepartment->currentText()))
            c->AddDepartment(cbbDepartment->currentText());
        if (!IsBlankStr(cbbJobTitle->currentText()))
            c->AddJobTitle(cbbJobTitle->currentText());
    }
}

// Swaps the two addresses in the shared controls. A change of index made by a fill is ignored,
// since ShowContactNormal shows the right address itself.
void TFamContactNormalEdit::cbbAddressTypePropertiesChange()
{
    if (FFilling || !FContactEdit || !FContactEdit->HasRecord())
        return;
    const int next = AddressKind();
    if (next == FShownAddress)
        return;
    // The buffer must be open for editing around SaveAddress, and SaveAddress must run before
    // ShowAddress, which overwrites the controls and would lose what was typed for the address
    // being left.
    FContactEdit->EditCache();
    SaveAddress(FShownAddress);
    FContactEdit->PostCache();
    ShowAddress(next);
    // Raised by hand after ShowAddress, whose filling scope has ended by then; inside that scope
    // the signal would have been swallowed.
    Changed();
}

// Builds the name orders from the two edits and not from the buffer, so names typed a moment ago
// are offered before any save.
void TFamContactNormalEdit::cbbFullNamePropertiesInitPopup()
{
    ReplaceItems(cbbFullName, TContactEditRules::NameOrders(edtFirstName->text(), edtLastName->text()));
}

// Takes the company and full name as they stand on the form, so unsaved changes count here too.
void TFamContactNormalEdit::cbbDisplayAsPropertiesInitPopup()
{
    ReplaceItems(cbbDisplayAs,
                 TContactEditRules::DisplayNameItems(cbbCompany->currentText(), cbbFullName->currentText()));
}

// Fills the list of one level from the levels above it. For ALevel 2 the country and province must
// both be given; if either is blank, the method returns and the city list keeps its old items.
void TRegionCascade::InitPopup(TGlobalCity& ACity, int ALevel)
{
    for (int i = 0; i < ALevel; ++i)
        if (IsBlankStr(Boxes[size_t(i)]->currentText()))
            return;
    QComboBox* box = Boxes[size_t(ALevel)];
    // Read before the list is replaced. Boxes below the requested level may be blank here, but
    // their texts are used only by deeper levels, whose guard above has already required them.
    const QString country = Boxes[0]->currentText(), province = Boxes[1]->currentText(),
                  city = Boxes[2]->currentText(), county = Boxes[3]->currentText();
    QStringList items;
    switch (ALevel) {
    case 0:
        // The mark sits on the box and not in this struct, because the struct is built anew at
        // each opening and would forget that the countries are already loaded.
        if (box->property("Tag").toInt() == 1)
            return;
        ACity.GetCountry(items);
        box->setProperty("Tag", 1);
        break;
    case 1: ACity.GetProvince(country, items); break;
    case 2: ACity.GetCity(country, province, items); break;
    case 3: ACity.GetCounty(country, province, city, items); break;
    // Level 4, the post code, yields at most one item. When the directory has no code for the four
    // names, the list becomes empty, but a code already typed stays in the box.
    default: {
        const QString code = ACity.GetPostCode(country, province, city, county);
        if (!code.isEmpty())
            items << code;
    }
    }
    ReplaceComboItems(box, items);
}

void TFamContactNormalEdit::cbbCountryPropertiesInitPopup()
{
    TRegionCascade{{cbbCountry, cbbProvince, cbbCity, cbbCounty, cbbPostCode}}.InitPopup(GlobalCity(), 0);
}

void TFamContactNormalEdit::cbbProvincePropertiesInitPopup()
{
    TRegionCascade{{cbbCountry, cbbProvince, cbbCity, cbbCounty, cbbPostCode}}.InitPopup(GlobalCity(), 1);
}

void TFamContactNormalEdit::cbbCityPropertiesInitPopup()
{
    TRegionCascade{{cbbCountry, cbbProvince, cbbCity, cbbCounty, cbbPostCode}}.InitPopup(GlobalCity(), 2);
}

void TFamContactNormalEdit::cbbCountyPropertiesInitPopup()
{
    TRegionCascade{{cbbCountry, cbbProvince, cbbCity, cbbCounty, cbbPostCode}}.InitPopup(GlobalCity(), 3);
}

void TFamContactNormalEdit::cbbPostCodePropertiesInitPopup()
{
    TRegionCascade{{cbbCountry, cbbProvince, cbbCity, cbbCounty, cbbPostCode}}.InitPopup(GlobalCity(), 4);
}

// ------------------------------------------------------------------ photo

QString TFamContactNormalEdit::CheckPhotoFile(const QString& AFileName)
{
    // Returns an empty string for acceptance and the refusal text otherwise. The cheap checks on
    // the file come first, then the declared size, and the full decoding last.
    const QFileInfo info(AFileName);
    const QString refused = LoadResString(LanguageCtr_Form::sdxFormPhotoNotPicture);
    // The upper bound is inclusive: a file of exactly 10485760 bytes passes and one byte more is
    // refused. An empty file is refused as well.
    if (AFileName.isEmpty() || !info.exists() || !info.isFile() || info.size() <= 0 || info.size() > MaxPhotoFileSize)
        return refused;
    QImageReader reader(AFileName);
    // Judges the format by the file's bytes, so a PNG picture named with a .jpg ending is still
    // accepted and a text file named .png is not.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return refused;
    const QSize size = reader.size();
    // What the reader would allocate (4 bytes a pixel) must lie within its
    // limit; a small file declaring a huge picture is refused unread.
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    // The multiplication runs in 64 bits so that large dimensions cannot overflow. With a limit of
    // 128 MB, 5000 x 5000 pixels need 100000000 bytes and pass, while 10000 x 10000 need 400000000
    // and are refused. A format that cannot tell its size beforehand, or a limit of 0, skips this
    // test.
    if (size.isValid() && limitBytes > 0 && qint64(size.width()) * size.height() * 4 > limitBytes)
        return refused;
    // Decodes the whole picture, since a good header can precede damaged data. The result is
    // dropped, so callers read the file again to get the image.
    const QImage image = reader.read();
    return image.isNull() || image.width() <= 0 ? refused : QString();
}

void TFamContactNormalEdit::mniSelectHeadImageClick()
{
    const QString file = GetOpenFileName(
        window(), QString(), QString(),
        QStringLiteral("All graphics (*.png *.gif *.jpg *.jpeg);;PNG (*.png);;GIF Image (*.gif);;"
                       "JPEG Image File (*.jpg);;JPEG Image File (*.jpeg)"));
    // An empty name means that nothing was chosen, for example because the dialog was cancelled,
    // and the current photo stays.
    if (!file.isEmpty())
        SelectHeadImage(file);
}

// Checks first and changes things afterwards, so a refused file leaves both the buffer and the
// shown picture as they were.
bool TFamContactNormalEdit::SelectHeadImage(const QString& AFileName)
{
    if (!FContactEdit)
        return false;
    const QString refused = CheckPhotoFile(AFileName);
    if (!refused.isEmpty()) {
        InfoBox(refused);
        return false;
    }
    QImageReader reader(AFileName);
    reader.setDecideFormatFromContent(true);
    // Decoded before the name is handed to SetContactImage, so the picture on show does not depend
    // on what that call does with the file.
    const QImage image = reader.read();
    FContactEdit->SetContactImage(AFileName);
    ShowPicture(image);
    Changed();
    return true;
}

void TFamContactNormalEdit::ShowPhoto()
{
    QImage image;
    const QString file = FContactEdit->GetContactImageFile();
    // A stored file goes through the same check as a newly chosen one, but a refusal is not
    // reported: the image stays null and ShowPicture falls back to the prompt text.
    if (!IsBlankStr(file) && CheckPhotoFile(file).isEmpty()) {
        QImageReader reader(file);
        reader.setDecideFormatFromContent(true);
        image = reader.read();
    }
    ShowPicture(image);
}

void TFamContactNormalEdit::ShowPicture(const QImage& AImage)
{
    const int w = TContactEditRules::PhotoFrameWidth;
    // A null image has width and height 0, so PhotoHeight is also asked for 0 x 0. The width is
    // fixed and only the height follows the picture.
    const int h = TContactEditRules::PhotoHeight(AImage.width(), AImage.height());
    imgPicture->setFixedSize(w, h);
    if (AImage.isNull()) {
        // The order counts: a QLabel shows either a pixmap or a text, and setting the pixmap after
        // the text would wipe the text.
        imgPicture->setPixmap(QPixmap());
        imgPicture->setText(U("选择头像"));
        imgPicture->setAlignment(Qt::AlignCenter);
        return;
    }
    // Scales to exactly the size of the frame. The aspect ratio can be ignored here because the
    // height was already worked out from the picture by PhotoHeight.
    imgPicture->setPixmap(QPixmap::fromImage(AImage.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}
