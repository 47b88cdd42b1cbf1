/*
 * Shows and edits a contact's numbered answers in a three-column table: a hidden number, the
 * question caption and the answer. ShowContact fills the rows from the contact options and the
 * record behind FContactEdit, and SaveContact writes the answers back to that record's fields. In
 * between, the table holds the text, because the delegate commits each edit into its cell.
 * FFilling tells a fill from a user's edit, so that FOnChange is called for the latter alone.
 */
#include "contacts/ui/Frame.MK66Edit.h"

#include "contacts/store/ContactOptions.h"
#include "contacts/store/FormMgr.ContactEdit.h"
#include "core/Utf8Text.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A multi-line answer editor whose text reaches the grid as it is typed.
class TAnswerDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new QPlainTextEdit(parent);
        editor->setObjectName(QStringLiteral("edtAnswer"));
        // Each keystroke emits commitData, which makes the view call setModelData and so changes
        // the cell. The const_cast is needed because createEditor is const while the signal is
        // not.
        connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] {
            emit const_cast<TAnswerDelegate*>(this)->commitData(editor);
        });
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* e = static_cast<QPlainTextEdit*>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        // A commit changes the model, and the view then refreshes the open editor through this
        // method. The texts are equal at that point, so nothing is set; setting the text again
        // would move the cursor to the end after every keystroke.
        if (e->toPlainText() != text) {
            // Without the blocker, filling the editor would emit textChanged and commit the text
            // straight back as if the user had typed it.
            const QSignalBlocker block(e);
            e->setPlainText(text);
            e->moveCursor(QTextCursor::End);
        }
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QPlainTextEdit*>(editor)->toPlainText(), Qt::EditRole);
    }
};

// Maps a question number to its field by column name: 5 gives "MK5", which ContactFieldByName
// turns into the field.
TContactField AnswerField(int ANumber)
{
    return TContactField(ContactFieldByName(QStringLiteral("MK%1").arg(ANumber)));
}

} // namespace

TFamMK66Edit::TFamMK66Edit(QWidget* AOwner) : TContactEditPage(AOwner)
{
    setObjectName(QStringLiteral("FamMK66Edit"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grdContactMK66 = new QTableWidget(Questions, 3, this);
    grdContactMK66->setObjectName(QStringLiteral("grdContactMK66"));
    grdContactMK66->setHorizontalHeaderLabels({QString(), U("名字"), U("标题")});
    grdContactMK66->setColumnHidden(0, true);
    grdContactMK66->setColumnWidth(1, 160);
    grdContactMK66->horizontalHeader()->setStretchLastSection(true);
    grdContactMK66->horizontalHeader()->setSectionsMovable(false);
    grdContactMK66->verticalHeader()->setVisible(false);
    grdContactMK66->setSortingEnabled(false);
    grdContactMK66->setWordWrap(true);
    grdContactMK66->setItemDelegateForColumn(2, new TAnswerDelegate(grdContactMK66));
    // These triggers include the change of the current cell, so moving onto an answer opens its
    // editor. Numbers and questions lack the editable flag and never open one.
    grdContactMK66->setEditTriggers(QAbstractItemView::AllEditTriggers);
    for (int row = 0; row < Questions; ++row) {
        // The hidden cell holds the question number, row + 1, and both filling and saving read it
        // back: row 0 holds "1" and so stands for MK1.
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        number->setFlags(Qt::ItemIsEnabled);
        auto* question = new QTableWidgetItem;
        question->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grdContactMK66->setItem(row, 0, number);
        grdContactMK66->setItem(row, 1, question);
        grdContactMK66->setItem(row, 2, new QTableWidgetItem);
    }
    layout->addWidget(grdContactMK66);
    // Connected after the rows are built, so creating the items raises no change. Later caption
    // updates arrive here too and are dropped by the column test.
    connect(grdContactMK66, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 2)
            AnswerChanged();
    });
}

void TFamMK66Edit::AnswerChanged()
{
    if (!FFilling && FOnChange)
        FOnChange();
}

void TFamMK66Edit::ShowContact()
{
    // An open cell editor is closed before the fill starts, while it still belongs to the contact
    // shown so far.
    CommitEditor();
    const bool was = FFilling;
    FFilling = true;
    // Puts the flag back on every way out, an exception included, and to its former value rather
    // than to false, so a nested fill does not end the outer one early.
    struct TRestore {
        bool& Flag;
        bool Was;
        ~TRestore() { Flag = Was; }
    } restore{FFilling, was};
    for (int row = 0; row < Questions; ++row) {
        const int n = grdContactMK66->item(row, 0)->text().toInt();
        // Without contact options, or without a caption for this number, the question stays blank
        // and the answer is still shown.
        const QString* caption = gContactOptions ? gContactOptions->MKCaption(n) : nullptr;
        grdContactMK66->item(row, 1)->setText(caption ? *caption : QString());
        grdContactMK66->item(row, 2)->setText(FContactEdit && FContactEdit->HasRecord()
                                                  ? FContactEdit->Field(AnswerField(n))->AsString()
                                                  : QString());
    }
    grdContactMK66->resizeRowsToContents();
}

void TFamMK66Edit::SaveContact()
{
    CommitEditor();
    if (!FContactEdit || !FContactEdit->HasRecord())
        return;
    for (int row = 0; row < Questions; ++row) {
        const int n = grdContactMK66->item(row, 0)->text().toInt();
        TMemField* field = FContactEdit->Field(AnswerField(n));
        const QString text = grdContactMK66->item(row, 2)->text();
        // Unchanged answers are not written, so a NULL field whose cell is empty stays NULL. A
        // stored "A" with a cell of "A" is skipped, while a stored "A" with an emptied cell is
        // overwritten with the empty text.
        if (field->AsString() != text || (field->IsNull() && !text.isEmpty()))
            field->SetAsString(text);
    }
}

void TFamMK66Edit::CommitEditor()
{
    // The text already reached the grid while it was typed; closing the
    // editor keeps it.
    auto* editor = grdContactMK66->findChild<QPlainTextEdit*>(QStringLiteral("edtAnswer"));
    // A closed editor can remain a hidden child until its deferred deletion, so finding one by
    // name does not prove that a cell is being edited.
    if (editor && editor->isVisible()) {
        const QModelIndex current = grdContactMK66->currentIndex();
        // Leaving the cell makes the view commit and close its editor. The current cell then
        // becomes the question in the same row, because going back to column 2 would open an
        // editor again.
        grdContactMK66->setCurrentIndex(QModelIndex());
        grdContactMK66->setCurrentIndex(current.sibling(current.row(), 1));
    }
}
