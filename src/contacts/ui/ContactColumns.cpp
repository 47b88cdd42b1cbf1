/*
 * Builds the contact grids' columns from a fixed table and supplies the delegate that edits their
 * cells. The free functions set how coded columns display, put option captions over the defaults,
 * and tell which fields edit through a choice list or a drop-down. createEditor asks them in a
 * fixed order and picks the editor; setEditorData and setModelData then recognise that editor by
 * its pointer or its combo kind, not by the field. The open editor is remembered in mutable
 * members, as the Qt overrides are const. EndEdit and EndTyping use that memory to close an edit
 * from outside the view.
 */
#include "contacts/ui/ContactColumns.h"

#include "contacts/store/ContactOptions.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DataDefine.h"
#include "core/Utf8Text.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "forms/DMIcon.h"
#include "forms/DateCell.h"
#include "forms/TypedComboBox.h"
#include "platform/MemDataModel.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace {

// Plain pointers to literals, so the table can be constexpr. Name and Field are read as Latin-1
// and must stay so, while Caption goes through U because it holds Chinese text. An empty Caption,
// as User1 to User6 have, leaves the heading blank until ApplyContactOptionCaptions finds a text
// for it.
struct TColumnDef {
    const char* Name;
    const char* Field;
    const char* Caption;
    int Width;
};

// In the grid's default order.
constexpr TColumnDef ColumnDefs[] = {
    {"colName", "FullName", "姓名", 80},
    {"colCompany", "Company", "公司", 120},
    {"colDepartment", "Department", "部门", 80},
    {"colJobTitle", "JobTitle", "职务", 80},
    {"colStar", "Star", "星级", 120},
    {"colDisplayName", "DisplayName", "显示为", 80},
    {"colBirthday", "Birthday", "生日", 120},
    {"colMobilePhone", "MobilePhone", "手机", 100},
    {"colCompanyPhone", "CompanyPhone", "公司电话", 100},
    {"colBusinessPhone", "BusinessPhone", "商务电话", 100},
    {"colBusinessPhone2", "BusinessPhone2", "商务电话2", 100},
    {"colHomePhone", "HomePhone", "住宅电话", 100},
    {"colHomePhone2", "HomePhone2", "住宅电话2", 100},
    {"colMainPhone", "MainPhone", "备用电话", 100},
    {"colOtherPhone", "OtherPhone", "其它电话", 100},
    {"colCompanyFax", "CompanyFax", "公司传真", 100},
    {"colHomeFax", "HomeFax", "住宅传真", 100},
    {"colOtherFax", "OtherFax", "其它传真", 100},
    {"colCompanyEmail", "CompanyEmail", "公司邮件", 100},
    {"colPersonEmail", "PersonEmail", "个人邮件", 100},
    {"colOtherEmail", "OtherEmail", "其它邮件", 100},
    {"colAssistantName", "AssistantName", "助理", 100},
    {"colAssistantPhone", "AssistantPhone", "助理电话", 100},
    {"colWEBSite", "WEBSite", "网站", 120},
    {"colInternetName", "InternetName", "网名", 80},
    {"colIM1", "IM1Value", "QQ", 80},
    {"colIM2", "IM2Value", "微信", 80},
    {"colIM3", "IM3Value", "Skype", 80},
    {"colTag", "Tag", "标签", 80},
    {"colSex", "Sex", "性别", 60},
    {"colShengXiao", "ShengXiao", "生肖", 80},
    {"colGraduateSchool", "GraduateSchool", "毕业学校", 120},
    {"colSpeciality", "Speciality", "专业", 120},
    {"colFolk", "Folk", "民族", 120},
    {"colBloodType", "BloodType", "血型", 120},
    {"colDegree", "Degree", "学位", 120},
    {"colStrongSuit", "StrongSuit", "特长", 120},
    {"colNickName", "NickName", "昵称", 120},
    {"colNativePlace", "NativePlace", "籍贯", 120},
    {"colConstellation", "Constellation", "星座", 120},
    {"colTechnicalPost", "TechnicalPost", "职称", 120},
    {"colInterestLove", "InterestLove", "爱好", 120},
    {"colRememberContent", "RememberContent", "纪要", 120},
    {"colRememberDate", "RememberDate", "纪念日", 120},
    {"colCertificateName", "CertificateName", "证件类型", 120},
    {"colCertificateNumber", "CertificateNumber", "证件号码", 120},
    {"colUser1", "User1", "", 100},
    {"colUser2", "User2", "", 100},
    {"colUser3", "User3", "", 100},
    {"colUser4", "User4", "", 100},
    {"colUser5", "User5", "", 100},
    {"colUser6", "User6", "", 100},
    {"colHomeAddressDetail", "HomeDetailAddress", "住宅地址", 200},
    {"colCompanyAddressDetail", "CompanyDetailAddress", "公司地址", 200},
};

// The columns whose captions the contact options give, by field.
const QStringList& OptionCaptionFields()
{
    // Built at the first call and kept. A column missing here, such as AssistantPhone, keeps the
    // table's caption whatever the options hold.
    static const QStringList fields{
        QStringLiteral("MobilePhone"), QStringLiteral("MainPhone"),      QStringLiteral("CompanyPhone"),
        QStringLiteral("HomePhone"),   QStringLiteral("HomePhone2"),     QStringLiteral("CompanyEmail"),
        QStringLiteral("CompanyFax"),  QStringLiteral("HomeFax"),        QStringLiteral("BusinessPhone"),
        QStringLiteral("BusinessPhone2"), QStringLiteral("OtherPhone"),  QStringLiteral("OtherFax"),
        QStringLiteral("PersonEmail"), QStringLiteral("OtherEmail"),     QStringLiteral("User1"),
        QStringLiteral("User2"),       QStringLiteral("User3"),          QStringLiteral("User4"),
        QStringLiteral("User5"),       QStringLiteral("User6")};
    return fields;
}

// Splits a resource text into its lines: "A\r\nB\n" gives "A" and "B". The empty entry that split
// leaves after a closing line break is dropped with any blank line, so no drop-down shows an empty
// item from it. The copy is needed because replace works in place.
QStringList Lines(const QString& text)
{
    QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

// False for a null, a value that is no number, or one outside low..high, both ends included. The
// null test counts: a typed null can convert to 0 with ok set, and would then pass the 0..5 range
// of Star as a rating.
bool InRange(const QVariant& v, int low, int high)
{
    bool ok = false;
    const int value = v.toInt(&ok);
    return v.isValid() && !v.isNull() && ok && value >= low && value <= high;
}

} // namespace

// Works in three steps: copies the table, fits the coded columns with their display functions,
// then appends the two hidden key columns. The captions are still the defaults here, so a caller
// wanting the user's own passes the result to ApplyContactOptionCaptions.
std::vector<TListColumn> ContactGridColumns()
{
    std::vector<TListColumn> columns;
    // Two more than the table, for the key columns added last.
    columns.reserve(std::size(ColumnDefs) + 2);
    for (const TColumnDef& def : ColumnDefs) {
        TListColumn c;
        c.Name = QLatin1String(def.Name);
        c.FieldName = QLatin1String(def.Field);
        c.Caption = U(def.Caption);
        c.Width = def.Width;
        columns.push_back(std::move(c));
    }
    for (TListColumn& c : columns) {
        if (c.FieldName == QLatin1String("Star")) {
            c.ImageOnly = true;
            // Ratings count from 1 and pictures from 0, so 3 takes picture 2. Rating 0, a null, or
            // missing icons give an empty QIcon. DMIcon is asked at each call, so the column holds
            // no pointer to the icons.
            c.Image = [](const QVariant& v) {
                const TDMIcon* icons = DMIcon();
                return icons && InRange(v, 1, 5) ? icons->imgStar.Icon(v.toInt() - 1) : QIcon();
            };
            // Starts at 0, unlike the picture, so an unrated contact still gets the name of its
            // rating as text.
            c.DisplayText = [](const QVariant& v) {
                return InRange(v, 0, 5) ? TLanguageCtrDataDefine::GetStarTypeStr(TStarType(v.toInt())) : QString();
            };
        } else if (c.FieldName == QLatin1String("Sex")) {
            // Looks the text up at each call instead of storing it with the column. Values other
            // than 1 and 2 show as empty, including the 0 that the blank choice stores.
            c.DisplayText = [](const QVariant& v) {
                if (!InRange(v, 1, 2))
                    return QString();
                return LoadResString(v.toInt() == 1 ? LanguageCtr_Public::sdxFormDefaultMan
                                                    : LanguageCtr_Public::sdxFormDefaultWoman);
            };
        }
    }
    // The names follow the table's pattern, as in "colContactID". They get no caption, being
    // hidden and kept out of customizing.
    for (const char* field : {"ContactID", "CloudAccount"}) {
        TListColumn c;
        c.Name = QLatin1String("col") + QLatin1String(field);
        c.FieldName = QLatin1String(field);
        c.Visible = false;
        c.Customizable = false;
        c.ReadOnly = true;
        columns.push_back(std::move(c));
    }
    return columns;
}

// Matches by field name, so column order doesn't matter. A missing or blank option leaves the
// caption already in the vector, which is the default when the columns come fresh from
// ContactGridColumns.
void ApplyContactOptionCaptions(std::vector<TListColumn>& columns)
{
    if (!gContactOptions)
        return;
    for (TListColumn& c : columns) {
        if (!OptionCaptionFields().contains(c.FieldName))
            continue;
        // Trimming serves the blank test alone; the caption is taken with any spaces it has.
        if (const QString* caption = gContactOptions->DisplayCaption(c.FieldName); caption && !caption->trimmed().isEmpty())
            c.Caption = *caption;
    }
}

// The number is what gets stored and the text what is shown. createEditor takes a non-empty result
// as the sign of a coded column, so a field added here changes its editor as well.
std::vector<std::pair<int, QString>> ContactColumnChoices(const QString& field)
{
    std::vector<std::pair<int, QString>> choices;
    if (field == QLatin1String("Star")) {
        for (int s = srNone; s <= 5; ++s)
            choices.emplace_back(s, TLanguageCtrDataDefine::GetStarTypeStr(TStarType(s)));
    } else if (field == QLatin1String("Sex")) {
        // A blank item lets the user take back a choice; it stores 0, not null.
        choices.emplace_back(0, QString());
        choices.emplace_back(1, LoadResString(LanguageCtr_Public::sdxFormDefaultMan));
        choices.emplace_back(2, LoadResString(LanguageCtr_Public::sdxFormDefaultWoman));
    }
    return choices;
}

// The result chooses the kind of editor, not whether there are items: true with an empty list
// still gives a drop-down for free text. The list is cleared first, so nothing the caller had in
// it survives.
bool ContactColumnPickList(const QString& field, QStringList& items)
{
    items.clear();
    if (field == QLatin1String("ShengXiao")) {
        items = Lines(LoadResString(LanguageCtr_Public::sdxFormDefaultShengXiao));
        return true;
    }
    if (field == QLatin1String("Constellation")) {
        items = Lines(LoadResString(LanguageCtr_Public::sdxFormDefaultConstellation));
        return true;
    }
    // ColumnDefs has no such field; this branch serves a grid that brings its own RoleSubject
    // column.
    if (field == QLatin1String("RoleSubject")) {
        // The task-contact roles of the contact options.
        if (gContactOptions)
            items = gContactOptions->OptionsTaskContacts;
        return true;
    }
    if (field == QLatin1String("BloodType")) {
        // Stored as these letters whatever the interface language.
        items = Lines(ResStringDefault(LanguageCtr_Public::sdxFormDefaultBloodType));
        return true;
    }
    // Fields whose items come from the data centre. Adding a pair here is enough to turn a text
    // column into a drop-down.
    static const std::pair<const char*, TContactPickList> lists[] = {
        {"Company", pklCompany},           {"Department", pklDepartment},
        {"JobTitle", pklJobTitle},         {"GraduateSchool", pklGraduateSchool},
        {"Speciality", pklSpeciality},     {"Folk", pklFolk},
        {"Degree", pklDegree},             {"TechnicalPost", pklTechnicalPost},
        {"CertificateName", pklCertificateName},
    };
    for (const auto& [name, list] : lists) {
        if (field != QLatin1String(name))
            continue;
        // Without a data centre the list stays empty, and the field still counts as a drop-down.
        if (TDataMgrCenter* center = DataMgrCenter())
            items = center->GetContactPickList(list);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------

TContactColumnDelegate::TContactColumnDelegate(TListView* view, TMemDataModel* dataModel)
    : TListDelegate(view),
      FView(view),
      FDataModel(dataModel),
      FTyped(view, {
                       .Text = [this] { return FDateEditor ? FDateEditor->text() : QString(); },
                       .Read =
                           [](const QString& AText) {
                               // setModelData stores from this same reading to the day, so a text
                               // that passes here is one it can store.
                               return DateCell::Read(AText, DateCell::TKind::Day).Kind != TDateEdit::TRead::Wrong;
                           },
                       .Refusal =
                           [](const QString& AText) { return DateCell::Read(AText, DateCell::TKind::Day).Refusal; },
                       .Refused = {},
                       .Keep = [this] { KeepTypedText(FDateEditor, FTyped); },
                       // A text closed with its edit is no more.
                       .Holds = [this] { return FDateEditor && FDateEditor->isVisible(); },
                   })
{
}

// Goes by the column's data type and not its name, so a new date column gets the date editor by
// itself. A column without a field is no date cell.
bool TContactColumnDelegate::IsDateCell(const QModelIndex& index) const
{
    const TMemField* field = FDataModel ? FDataModel->FieldOfColumn(index.column()) : nullptr;
    return field && (field->DataType() == ftDateTime || field->DataType() == ftDate);
}

// The typed date is checked first: if it is refused, the editor stays open and the caller gets
// false. Otherwise EndEdit stores and closes; its result is dropped because having no open editor
// is just as good an ending.
bool TContactColumnDelegate::EndTyping()
{
    // A closed editor can live on until Qt deletes it, so the pointer alone doesn't prove an open
    // edit; visibility does.
    if (FDateEditor && FDateEditor->isVisible() && !FTyped.End(false))
        return false;
    EndEdit();
    return true;
}

// The typed text sees the date editor's events before the base class does. Were the base asked
// first, Enter or Tab would commit and close the editor before its text was checked.
bool TContactColumnDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (object && object == FDateEditor && HoldTypedEdit(event, FTyped))
        return true;
    return TListDelegate::eventFilter(object, event);
}

// An empty name for a column without a field. It matches no special case, so such a cell falls
// through to the base editor.
QString TContactColumnDelegate::FieldOf(const QModelIndex& index) const
{
    const TMemField* field = FDataModel ? FDataModel->FieldOfColumn(index.column()) : nullptr;
    return field ? field->FieldName() : QString();
}

// The order decides: date type, then coded values, then pick lists, then the base editor. Whatever
// is made is kept in FEditor, as EndEdit can close only an editor it finds there.
QWidget* TContactColumnDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    const QString field = FieldOf(index);
    const auto choices = ContactColumnChoices(field);
    QStringList items;
    if (IsDateCell(index)) {
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        FDateEditor = line;
        FTyped.Shown();
        // textEdited comes from the user's typing and not from setText, so filling the cell
        // doesn't count as an edit.
        connect(line, &QLineEdit::textEdited, this, [this] { FTyped.Edited(); });
        FEditor = line;
    } else if (!choices.empty()) {
        auto* combo = new QComboBox(parent);
        // The value travels as item data: setEditorData finds the item by it and setModelData
        // writes it back.
        for (const auto& [value, text] : choices)
            combo->addItem(text, value);
        // Uses the item index as the rating, which holds while the choices start at 0 and run
        // without gaps. Item 5 takes picture 4, and item 0 stays without one.
        if (field == QLatin1String("Star"))
            if (const TDMIcon* icons = DMIcon())
                for (int s = 1; s <= 5; ++s)
                    combo->setItemIcon(s, icons->imgStar.Icon(s - 1));
        FEditor = combo;
    } else if (ContactColumnPickList(field, items)) {
        auto* combo = new TTypedComboBox(parent);
        combo->addItems(items);
        FEditor = combo;
    } else {
        FEditor = TListDelegate::createEditor(parent, option, index);
    }
    return FEditor;
}

void TContactColumnDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The second test keeps a null editor from matching a date editor already deleted, whose
    // QPointer is null too.
    if (editor == FDateEditor && FDateEditor) {
        // The cell's value replaces what was typed.
        FTyped.Shown();
        FDateEditor->setText(DateCell::Text(index.data(Qt::EditRole)));
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const QVariant value = index.data(Qt::EditRole);
        // Editable means a pick-list drop-down, which shows the stored text as it is. Otherwise it
        // is a choice list, where a null must select no item: toInt would make it 0 and pick the
        // first.
        if (combo->isEditable()) {
            combo->setEditText(value.toString());
        } else {
            // A stored value outside the list shows as no item and stays
            // unless the user picks one.
            combo->setCurrentIndex(value.isNull() ? -1 : combo->findData(value.toInt()));
        }
        return;
    }
    TListDelegate::setEditorData(editor, index);
}

void TContactColumnDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (editor == FDateEditor && FDateEditor) {
        // A text not read yet is refused once the edit has closed, and
        // kept in the cell opened anew; one refused already was told.
        if (!FTyped.End(true)) {
            if (FTyped.Waiting())
                KeepRefusedCell(index, FDateEditor->text());
            return;
        }
        // An empty optional means there is nothing to write. The cell's present value goes in with
        // the reading, so the decision can weigh the two.
        if (const std::optional<QVariant> value = DateCell::Value(
                DateCell::Read(FDateEditor->text(), DateCell::TKind::Day), index.data(Qt::EditRole),
                DateCell::TKind::Day))
            model->setData(index, *value, Qt::EditRole);
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        if (combo->isEditable()) {
            // A null cell reads as an empty string, so opening and closing it without typing
            // leaves it null and marks no change.
            if (combo->currentText() != index.data(Qt::EditRole).toString())
                model->setData(index, combo->currentText(), Qt::EditRole);
        } else if (combo->currentIndex() >= 0 && combo->currentData() != index.data(Qt::EditRole)) {
            // Not reached while no item is chosen, so a stored Star of 7, which matches no item,
            // outlives an edit in which the user picks nothing.
            model->setData(index, combo->currentData(), Qt::EditRole);
        }
        return;
    }
    TListDelegate::setModelData(editor, model, index);
}

// The base fills the option first; set earlier, the star size could be overwritten by it.
void TContactColumnDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    TListDelegate::initStyleOption(option, index);
    if (FieldOf(index) != QLatin1String("Star"))
        return;
    if (const TDMIcon* icons = DMIcon())
        option->decorationSize = icons->imgStar.Size();
}

// Sends the signals a delegate sends when an edit ends, so the view stores through setModelData as
// usual.
bool TContactColumnDelegate::EndEdit()
{
    // FEditor may still point to an editor that has closed but is not yet deleted. The view must
    // be editing, with this very widget in its current cell.
    if (!FEditor || !FView->Editing() || FView->indexWidget(FView->currentIndex()) != FEditor)
        return false;
    QWidget* editor = FEditor;
    // Cleared before the signals go out, so a call coming back in while they are handled finds no
    // editor and doesn't commit twice.
    FEditor = nullptr;
    // Commit comes before close, since setModelData reads the text from the live editor. NoHint
    // keeps the view from opening a neighbouring cell.
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}
