/*
 * Lays out labelled controls in a grid and moves their texts to and from the contact being edited.
 * AddField and AddAddress record each control with its field in FEntries, and ShowContact and
 * SaveContact walk that one list, so a control added there needs no code of its own to load or
 * save. FFilling silences change notices while the page fills itself. FTouched gathers the
 * controls the user worked in, from one filling or save to the next.
 */
#include "contacts/ui/ContactEditPage.h"

#include "contacts/store/ContactOptions.h"
#include "contacts/store/FormMgr.ContactEdit.h"
#include "contacts/store/GlobalCityOptions.h"
#include "contacts/ui/Frame.ContactNormalEdit.h"
#include "core/TextTools.h"

#include <QGridLayout>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>

TContactFieldsPage::TContactFieldsPage(QWidget* AOwner) : TContactEditPage(AOwner)
{
    FGrid = new QGridLayout(this);
    FGrid->setContentsMargins(8, 8, 8, 8);
    FGrid->setVerticalSpacing(4);
    // Columns 0 and 2 hold labels, 1 and 3 controls; the stretch gives spare width to the
    // controls.
    FGrid->setColumnStretch(1, 1);
    FGrid->setColumnStretch(3, 1);
}

// Defined here because TGlobalCity is only declared in the header, and unique_ptr needs the whole
// type to delete it.
TContactFieldsPage::~TContactFieldsPage() = default;

// Wraps a fixed text as a caption function that ignores the options, so ShowContact can treat both
// kinds alike.
TContactFieldsPage::TCaption TContactFieldsPage::Fixed(const QString& AText)
{
    return [AText](const TContactOptions*) { return AText; };
}

// The combo boxes report editTextChanged for texts set by code too; without the FFilling test,
// showing a contact would count as changing it.
void TContactFieldsPage::Changed()
{
    if (!FFilling && FOnChange)
        FOnChange();
}

void TContactFieldsPage::Touch(const QObject* AControl)
{
    if (!FFilling)
        FTouched.insert(AControl);
}

void TContactFieldsPage::Watch(QLineEdit* AEdit)
{
    connect(AEdit, &QLineEdit::textEdited, this, [this, AEdit] { Touch(AEdit); });
}

// activated fires even when the user picks the item already shown, so confirming a value counts as
// touching it. Typing is heard through the line edit, which exists only while the box is editable;
// a box made editable after this call would go unheard.
void TContactFieldsPage::Watch(QComboBox* ABox)
{
    connect(ABox, qOverload<int>(&QComboBox::activated), this, [this, ABox] { Touch(ABox); });
    if (ABox->lineEdit())
        connect(ABox->lineEdit(), &QLineEdit::textEdited, this, [this, ABox] { Touch(ABox); });
}

QWidget* TContactFieldsPage::AddField(int ARow, int APair, const char* AName, TCaption ACaption,
                                      TContactField AField, int APickList)
{
    auto* label = new QLabel(this);
    QWidget* control = nullptr;
    if (APickList < 0) {
        auto* edit = new QLineEdit(this);
        connect(edit, &QLineEdit::textEdited, this, &TContactFieldsPage::Changed);
        Watch(edit);
        control = edit;
    } else {
        auto* box = new TPopupComboBox(this);
        // Filled at each opening of the popup, so values that SaveContact added meanwhile are
        // offered.
        box->OnInitPopup = [box, APickList] {
            if (TDataMgrCenter* c = DataMgrCenter())
                ReplaceComboItems(box, c->GetContactPickList(TContactPickList(APickList)));
        };
        connect(box, &QComboBox::editTextChanged, this, &TContactFieldsPage::Changed);
        Watch(box);
        control = box;
    }
    control->setObjectName(QLatin1String(AName));
    // Each pair takes two grid columns: pair 1 puts its label in column 2 and its control in 3.
    FGrid->addWidget(label, ARow, APair * 2, Qt::AlignRight);
    FGrid->addWidget(control, ARow, APair * 2 + 1);
    FEntries.push_back({control, label, std::move(ACaption), AField, APickList});
    return control;
}

// Takes two grid rows, ARow and the one below. AFields must follow the order country, province,
// city, county, post code, street, as the position alone ties a field to its box. The entries
// carry no label and no pick list, so captions and pick-list values pass them by.
void TContactFieldsPage::AddAddress(int ARow, const QString& ACaption, const std::array<TContactField, 6>& AFields)
{
    static const char* names[] = {"cbbCountry", "cbbProvince", "cbbCity", "cbbCounty", "cbbPostCode"};
    auto* label = new QLabel(ACaption, this);
    auto* region = new QWidget(this);
    auto* row = new QHBoxLayout(region);
    row->setContentsMargins(0, 0, 0, 0);
    TRegionCascade cascade;
    for (int i = 0; i < 5; ++i) {
        auto* box = new TPopupComboBox(region);
        box->setObjectName(QLatin1String(names[i]));
        connect(box, &QComboBox::editTextChanged, this, &TContactFieldsPage::Changed);
        Watch(box);
        row->addWidget(box, 1);
        cascade.Boxes[size_t(i)] = box;
        FEntries.push_back({box, nullptr, {}, AFields[size_t(i)], -1});
    }
    // A second loop, because each handler copies the cascade: copied in the first, it would lack
    // the boxes not yet made.
    for (int i = 0; i < 5; ++i)
        static_cast<TPopupComboBox*>(cascade.Boxes[size_t(i)])->OnInitPopup = [this, cascade, i]() mutable {
            // Created at the first popup and then shared by all addresses of the page.
            if (!FGlobalCity)
                FGlobalCity = std::make_unique<TGlobalCity>();
            cascade.InitPopup(*FGlobalCity, i);
        };
    auto* street = new QLineEdit(this);
    street->setObjectName(QStringLiteral("edtAddress"));
    connect(street, &QLineEdit::textEdited, this, &TContactFieldsPage::Changed);
    Watch(street);
    FEntries.push_back({street, nullptr, {}, AFields[5], -1});
    FGrid->addWidget(label, ARow, 0, Qt::AlignRight);
    FGrid->addWidget(region, ARow, 1, 1, 3);
    FGrid->addWidget(street, ARow + 1, 1, 1, 3);
}

QWidget* TContactFieldsPage::Control(TContactField AField) const
{
    for (const TEntry& e : FEntries)
        if (e.Field == AField)
            return e.Control;
    return nullptr;
}

// Captions are refreshed even when there is no record; the controls then keep their texts.
void TContactFieldsPage::ShowContact()
{
    FTouched.clear();
    for (const TEntry& e : FEntries)
        if (e.Label && e.Caption)
            e.Label->setText(e.Caption(gContactOptions));
    if (!FContactEdit || !FContactEdit->HasRecord())
        return;
    const bool was = FFilling;
    FFilling = true;
    // Puts the flag back on any way out, an exception included, and to its former value, so a
    // filling begun by a caller stays in force.
    struct TRestore {
        bool& Flag;
        bool Was;
        ~TRestore() { Flag = Was; }
    } restore{FFilling, was};
    for (const TEntry& e : FEntries) {
        const QString text = FContactEdit->Field(e.Field)->AsString();
        if (auto* box = qobject_cast<QComboBox*>(e.Control))
            box->setEditText(text);
        else if (auto* edit = qobject_cast<QLineEdit*>(e.Control))
            edit->setText(text);
    }
}

// Fields are written without a data centre too; only the pick lists then miss the new values.
void TContactFieldsPage::SaveContact()
{
    if (!FContactEdit || !FContactEdit->HasRecord())
        return;
    TDataMgrCenter* center = DataMgrCenter();
    for (const TEntry& e : FEntries) {
        QString text;
        if (auto* box = qobject_cast<QComboBox*>(e.Control))
            text = box->currentText();
        else if (auto* edit = qobject_cast<QLineEdit*>(e.Control))
            text = edit->text();
        else
            continue;
        TMemField* field = FContactEdit->Field(e.Field);
        // Equal texts are not written, so a null field with an empty box stays null, while a null
        // field with text in its box is always set.
        if (field->AsString() != text || (field->IsNull() && !text.isEmpty()))
            field->SetAsString(text);
        // What the user typed or chose is theirs, whatever the field held.
        if (FTouched.contains(e.Control))
            FContactEdit->MarkSet(e.Field);
        // Done for unchanged texts as well, so a value reaches the list even if it was stored by
        // other means.
        if (center && e.PickList >= 0 && !IsBlankStr(text))
            center->AddContactPickListValue(TContactPickList(e.PickList), text);
    }
    // Noted in the buffer: the page starts afresh.
    FTouched.clear();
}
