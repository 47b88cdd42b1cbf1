#pragma once
// The one column set of the contact grids (the workspace's grid, the
// contact picker and a task's contacts tab): names, fields, captions,
// default widths, and how coded columns show and edit.
//
// - Star shows its picture only (1..5 -> imgStar 0..4, 0 none) and names
//   the rating in group rows and exports; Sex shows "Man"/"Woman"/empty.
//   Both edit through a choice list of their values.
// - The pick-list columns (company, department, job title, school ...)
//   and the zodiac, star-sign and blood-type columns edit through an
//   editable drop-down: the list offers values, free text is kept.
// - ContactID and CloudAccount are hidden and never offered to the user;
//   the commands read them.
// - The fourteen phone, fax and e-mail columns and the six user columns
//   take their captions from the contact options (ApplyContactOptionCaptions)
//   when the frame applies its texts; a blank option caption keeps the
//   default.
// - The date columns (生日, 纪念日: every date-time field) edit their date
//   as text (DateCell, days: any date the contact editor's date box holds,
//   before 1970 too, a time typed after it not kept): a whole date is
//   stored, an emptied cell holds no date, any other text is refused as
//   every typed box refuses its text (TTypedText): Enter, Tab, Up or Down
//   tells it in the date box's words and the editor stays open on it,
//   selected (Esc leaves the cell as it was); an edit ended otherwise (a
//   click on another row) tells it once it has closed, and the cell opens
//   again on it, selected, its row current (TListDelegate::KeepTypedText).
// Main thread only.
#include "forms/ListView.h"
#include "forms/TypedText.h"

#include "core/ListPresenter.h"

#include <QLineEdit>
#include <QPointer>
#include <QStringList>

#include <utility>
#include <vector>

class TListPresenter;
class TMemDataModel;

std::vector<TListColumn> ContactGridColumns();
// The option captions onto the columns that take them.
void ApplyContactOptionCaptions(std::vector<TListColumn>& columns);

// The value and text of each item of a coded column (Star, Sex); empty for
// any other field.
std::vector<std::pair<int, QString>> ContactColumnChoices(const QString& field);
// The items of a drop-down column that takes free text; false for a plain
// text column. The data centre's pick lists are read at each call.
bool ContactColumnPickList(const QString& field, QStringList& items);

// The cell editors of the column set: a choice list for the coded columns,
// an editable drop-down for the pick lists, the view's own editor for the
// rest.
class TContactColumnDelegate : public TListDelegate {
    Q_OBJECT
public:
    TContactColumnDelegate(TListView* view, TMemDataModel* dataModel);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // The field a cell shows.
    QString FieldOf(const QModelIndex& index) const;
    // Stores and closes an open editor, as Enter in it would; false when
    // none is open.
    bool EndEdit();
    bool EndTyping() override;
    // Whether the cell holds a date.
    bool IsDateCell(const QModelIndex& index) const;

protected:
    // The star pictures at their own width.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    // The keys that would end a date cell's edit read its text first.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    TListView* FView;
    TMemDataModel* FDataModel;
    mutable QPointer<QWidget> FEditor;
    mutable QPointer<QLineEdit> FDateEditor;
    // The date cell's text: read, refused and told.
    mutable TTypedText FTyped;
};
