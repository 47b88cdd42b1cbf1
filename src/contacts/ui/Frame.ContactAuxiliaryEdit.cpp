/*
 * Edits the additional fields of a contact, such as sex, school, blood type, remembrance date and
 * categories. The base page handles the fields made with AddField; the fixed boxes, the date and
 * the categories are loaded in ShowContact and, except for the categories, written back in
 * SaveContact. The category keys stay in FContactCategoryID, with their captions at the same
 * positions in FContactCategorySubject. Both methods call the base first and do nothing more
 * without a record.
 */
#include "contacts/ui/Frame.ContactAuxiliaryEdit.h"

#include "contacts/store/ContactEditRules.h"
#include "contacts/store/ContactOptionCaption.h"
#include "contacts/store/ContactOptions.h"
#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/store/FormMgr.ContactEdit.h"
#include "contacts/store/SQLite.ContactCategoryLink.h"
#include "contacts/ui/Form.SelectContactCategory.h"
#include "contacts/ui/Frame.ContactNormalEdit.h"
#include "core/TextTools.h"
#include "core/Utf8Text.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "forms/Frame.DateTimeFrame.h"
#include "forms/TypedComboBox.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

namespace {

TFamContactAuxiliaryEdit::TChooseCategories& CategoryChooser()
{
    static TFamContactAuxiliaryEdit::TChooseCategories chooser;
    return chooser;
}

} // namespace

void TFamContactAuxiliaryEdit::SetCategoryChooser(TChooseCategories AChooser)
{
    CategoryChooser() = std::move(AChooser);
}

TFamContactAuxiliaryEdit::TFamContactAuxiliaryEdit(QWidget* AOwner) : TContactFieldsPage(AOwner)
{
    setObjectName(QStringLiteral("FamContactAuxiliaryEdit"));
    QGridLayout* grid = Grid();
    // An editable box reports each text change, including those made by code, which is why
    // ShowContact sets FFilling. A plain list reports only the user's own choice through
    // activated.
    auto fixedBox = [this](const char* name, const QStringList& items, bool editable) {
        QComboBox* box = editable ? new TTypedComboBox(this) : new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        box->addItems(items);
        // Adding items to an empty combo box selects the first one. This undoes it, before the
        // signals are connected, so the box starts without a value.
        box->setCurrentIndex(-1);
        if (editable)
            connect(box, &QComboBox::editTextChanged, this, &TFamContactAuxiliaryEdit::Changed);
        else
            connect(box, qOverload<int>(&QComboBox::activated), this, &TFamContactAuxiliaryEdit::Changed);
        return box;
    };
    // r is the current grid row. The second argument of AddField picks the left (0) or right (1)
    // pair of label and field, which are grid columns 0 and 1 or 2 and 3 where widgets are added
    // by hand; r++ on the last field of a row moves to the next.
    int r = 0;
    // The position in this list is the stored number: 0 empty, 1 man, 2 woman. Reordering the
    // items would change the meaning of saved contacts.
    cbbSex = fixedBox("cbbSex",
                      {QString(), LoadResString(LanguageCtr_Public::sdxFormDefaultMan),
                       LoadResString(LanguageCtr_Public::sdxFormDefaultWoman)},
                      false);
    grid->addWidget(new QLabel(U("性别"), this), r, 0, Qt::AlignRight);
    grid->addWidget(cbbSex, r, 1);
    AddField(r++, 1, "edtNativePlace", Fixed(U("籍贯")), cfNativePlace);
    AddField(r, 0, "cbbGraduateSchool", Fixed(U("毕业学校")), cfGraduateSchool, pklGraduateSchool);
    AddField(r++, 1, "cbbSpeciality", Fixed(U("专业")), cfSpeciality, pklSpeciality);
    AddField(r, 0, "cbbDegree", Fixed(U("学位")), cfDegree, pklDegree);
    AddField(r++, 1, "cbbTechnicalPost", Fixed(U("职称")), cfTechnicalPost, pklTechnicalPost);
    AddField(r, 0, "edtStrongSuit", Fixed(U("特长")), cfStrongSuit);
    AddField(r++, 1, "edtInsterestLove", Fixed(U("爱好")), cfInterestLove);
    AddField(r, 0, "cbbFolk", Fixed(U("民族")), cfFolk, pklFolk);
    cbbBloodType = fixedBox("cbbBloodType", {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("O"),
                                             QStringLiteral("AB")},
                            true);
    grid->addWidget(new QLabel(U("血型"), this), r, 2, Qt::AlignRight);
    grid->addWidget(cbbBloodType, r++, 3);
    // ShowContact selects from this list and the next by the indexes BirthdaySigns returns, so the
    // order of their items matters.
    cbbConstellation =
        fixedBox("cbbConstellation", LoadResStringList(LanguageCtr_Public::sdxFormDefaultConstellation), true);
    cbbShengXiao = fixedBox("cbbShengXiao", LoadResStringList(LanguageCtr_Public::sdxFormDefaultShengXiao), true);
    grid->addWidget(new QLabel(U("星座"), this), r, 0, Qt::AlignRight);
    grid->addWidget(cbbConstellation, r, 1);
    grid->addWidget(new QLabel(U("生肖"), this), r, 2, Qt::AlignRight);
    grid->addWidget(cbbShengXiao, r++, 3);
    AddField(r, 0, "cbbCertificateName", Fixed(U("证件类型")), cfCertificateName, pklCertificateName);
    AddField(r++, 1, "edtCertificateNumber", Fixed(U("证件号码")), cfCertificateNumber);
    AddField(r, 0, "edtRememberContent", Fixed(U("纪要")), cfRememberContent);
    deRememberDate = new TDateEdit(this);
    deRememberDate->setObjectName(QStringLiteral("deRememberDate"));
    connect(deRememberDate, &QDateEdit::dateChanged, this, &TFamContactAuxiliaryEdit::Changed);
    grid->addWidget(new QLabel(U("纪念日"), this), r, 2, Qt::AlignRight);
    grid->addWidget(deRememberDate, r++, 3);
    AddField(r, 0, "edtUser3", Option(&TContactOptions::User3Caption), cfUser3);
    AddField(r++, 1, "edtUser4", Option(&TContactOptions::User4Caption), cfUser4);
    btnCategory = new QLineEdit(this);
    btnCategory->setObjectName(QStringLiteral("btnCategory"));
    // The field is read-only because its text is only the joined captions; the keys behind them
    // come from the chooser.
    btnCategory->setReadOnly(true);
    // The chooser's button as the editors' other choosers draw it: a line
    // edit shows an action by its icon only.
    auto* choose =
        btnCategory->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    choose->setText(QStringLiteral("..."));
    choose->setObjectName(QStringLiteral("btnCategoryButton"));
    connect(choose, &QAction::triggered, this, &TFamContactAuxiliaryEdit::btnCategoryPropertiesButtonClick);
    grid->addWidget(new QLabel(U("人脉类别"), this), r, 0, Qt::AlignRight);
    grid->addWidget(btnCategory, r++, 1, 1, 3);
    AddField(r, 0, "edtOtherPhone", Option(&TContactOptions::OtherPhoneCaption), cfOtherPhone);
    AddField(r++, 1, "edtOtherEmail", Option(&TContactOptions::OtherEmailCaption), cfOtherEmail);
    AddField(r++, 0, "edtOtherFax", Option(&TContactOptions::OtherFaxCaption), cfOtherFax);
    // r is now the first unused row; giving it the spare height keeps the fields together at the
    // top.
    grid->setRowStretch(r, 1);
}

void TFamContactAuxiliaryEdit::ShowContact()
{
    TContactFieldsPage::ShowContact();
    if (!FContactEdit || !FContactEdit->HasRecord())
        return;
    const bool was = FFilling;
    FFilling = true;
    // Puts FFilling back on every way out of the method. It restores the earlier value rather than
    // false, so a fill started within another does not end the outer one.
    struct TRestore {
        bool& Flag;
        bool Was;
        ~TRestore() { Flag = Was; }
    } restore{FFilling, was};
    TFormMgrContactEdit& e = *FContactEdit;
    const QVariant sex = e.Field(cfSex)->Value();
    // A missing value shows as the empty entry 0. A number outside 0 to 2, such as 5, gives index
    // -1, and SaveContact then leaves the stored 5 alone.
    const int sexValue = sex.isValid() ? sex.toInt() : 0;
    cbbSex->setCurrentIndex(sexValue >= 0 && sexValue <= 2 ? sexValue : -1);
    cbbBloodType->setEditText(e.Field(cfBloodType)->AsString());
    cbbConstellation->setEditText(e.Field(cfConstellation)->AsString());
    cbbShengXiao->setEditText(e.Field(cfShengXiao)->AsString());
    const QDateTime birthday = e.Field(cfBirthday)->AsDateTime();
    // Signs worked out from the birthday replace the stored texts just shown. SaveContact compares
    // the box texts with the record, so a differing sign is written on the next save.
    if (birthday.isValid()) {
        if (const auto signs = TContactEditRules::BirthdaySigns(birthday.date(), e.Field(cfBirthdayLunar)->AsBoolean())) {
            cbbShengXiao->setCurrentIndex(signs->Zodiac);
            cbbConstellation->setCurrentIndex(signs->StarSign);
        }
    }
    const QDateTime remember = e.Field(cfRememberDate)->AsDateTime();
    // A date at or before the editor's minimum is shown as empty.
    if (remember.isValid() && remember.date() > deRememberDate->minimumDate())
        deRememberDate->setDate(remember.date());
    else
        deRememberDate->Clear();
    // Categories: the live links, then the category a new contact was made
    // under.
    FContactCategoryID.clear();
    FContactCategorySubject.clear();
    const bool cloud = e.FCloudAccount->AsBoolean();
    if (TDataMgrCenter* center = DataMgrCenter()) {
        // Only an existing contact has links to load, and those flagged as deleted are skipped.
        // With A live, B deleted and a new contact category C, the list becomes A, C; with A as
        // the new category it stays A.
        if (e.EditFormState() == efsEdit) {
            TSQLiteContactCategoryLink links(center->GetDMSQLite(cloud));
            links.Load(e.Field(cfContactID)->AsString());
            for (links.Query().First(); !links.Query().Eof(); links.Query().Next())
                if (links.FDeleteFlag->AsInteger() == 0)
                    FContactCategoryID << links.FContactCategoryID->AsString();
        }
        if (!IsBlankStr(e.NewContactCategoryID()) && !FContactCategoryID.contains(e.NewContactCategoryID()))
            FContactCategoryID << e.NewContactCategoryID();
        auto* categories = center->DataMgr<TDataMgrContactCategory>(dmContactCategory);
        // An empty caption is added when the category model is not there, so both lists keep the
        // same length.
        for (const QString& id : FContactCategoryID)
            FContactCategorySubject << (categories ? categories->GetSubject(cloud, id) : QString());
    }
    btnCategory->setText(FContactCategorySubject.join(QLatin1Char(',')));
}

void TFamContactAuxiliaryEdit::SaveContact()
{
    TContactFieldsPage::SaveContact();
    if (!FContactEdit || !FContactEdit->HasRecord())
        return;
    TFormMgrContactEdit& e = *FContactEdit;
    const int sex = cbbSex->currentIndex();
    // A null field counts as 0: picking the empty entry leaves it null, while a stored 1 changed
    // to the empty entry is written as 0.
    if (sex >= 0 && (e.Field(cfSex)->IsNull() ? sex != 0 : e.Field(cfSex)->AsInteger() != sex))
        e.Field(cfSex)->SetAsInteger(sex);
    // Writes only a text that differs from the stored one, so saving an untouched box does not set
    // its field.
    auto put = [](TMemField* field, const QString& text) {
        if (field->AsString() != text || (field->IsNull() && !text.isEmpty()))
            field->SetAsString(text);
    };
    put(e.Field(cfBloodType), cbbBloodType->currentText());
    put(e.Field(cfConstellation), cbbConstellation->currentText());
    put(e.Field(cfShengXiao), cbbShengXiao->currentText());
    const QDateTime stored = e.Field(cfRememberDate)->AsDateTime();
    if (deRememberDate->IsEmpty()) {
        // Only the dates are compared, so a stored time of day survives while the date is
        // unchanged. A newly picked date is stored at midnight.
        if (!e.Field(cfRememberDate)->IsNull())
            e.Field(cfRememberDate)->Clear();
    } else if (!stored.isValid() || stored.date() != deRememberDate->date()) {
        e.Field(cfRememberDate)->SetAsDateTime(QDateTime(deRememberDate->date(), QTime(0, 0)));
    }
}

void TFamContactAuxiliaryEdit::btnCategoryPropertiesButtonClick()
{
    if (!FContactEdit || !FContactEdit->HasRecord())
        return;
    QStringList ids, subjects;
    const bool cloud = FContactEdit->FCloudAccount->AsBoolean();
    // The answer goes into separate lists, so a cancelled choice leaves the page's categories as
    // they were.
    const bool ok = CategoryChooser()
                        ? CategoryChooser()(FContactCategoryID, cloud, window(), ids, subjects)
                        : TFmSelectContactCategory::ShowForm(FContactCategoryID, cloud, window(), ids, subjects);
    if (!ok)
        return;
    // The chosen categories replace the old ones rather than adding to them. Both lists are
    // replaced together to keep keys and captions paired.
    FContactCategoryID = ids;
    FContactCategorySubject = subjects;
    btnCategory->setText(subjects.join(QLatin1Char(',')));
    // Called by hand because the text of this field has no signal connected to Changed.
    Changed();
}
