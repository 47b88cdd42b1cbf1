/*
 * Keeps a list of texts that the user edits through one text field. Typing in the field runs
 * edtTextChange, which decides whether Add and Replace are enabled; the button handlers change the
 * list, bring the buttons up to date and then emit OnChange. SetStrings loads the list without
 * emitting it. FItemIndex holds the row last copied into the field and goes back to -1 where rows
 * are removed or reloaded, since the number could then mean another item.
 */
#include "forms/Frame.StringsEditFrame.h"

#include "core/TextTools.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TFamStringEdit::TFamStringEdit(QWidget* AOwner) : TFamBase(AOwner)
{
    lstStrings = new QListWidget(this);
    lstStrings->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btnDelete = new QPushButton(this);
    btnClear = new QPushButton(this);
    edtText = new QLineEdit(this);
    btnAdd = new QPushButton(this);
    btnReplace = new QPushButton(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lstStrings, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(btnDelete);
    row->addWidget(btnClear);
    row->addWidget(edtText, 1);
    row->addWidget(btnAdd);
    row->addWidget(btnReplace);
    layout->addLayout(row);
    // The field starts empty and no textChanged has fired yet, so the two buttons get their first
    // state by hand.
    btnAdd->setEnabled(false);
    btnReplace->setEnabled(false);

    connect(edtText, &QLineEdit::textChanged, this, &TFamStringEdit::edtTextChange);
    connect(btnAdd, &QPushButton::clicked, this, &TFamStringEdit::btnAddClick);
    connect(btnReplace, &QPushButton::clicked, this, &TFamStringEdit::btnReplaceClick);
    connect(btnDelete, &QPushButton::clicked, this, &TFamStringEdit::btnDeleteClick);
    connect(btnClear, &QPushButton::clicked, this, &TFamStringEdit::btnClearClick);
    connect(lstStrings, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { lstStringsClick(lstStrings->row(item)); });
}

void TFamStringEdit::ApplyLanguage()
{
    TFamBase::ApplyLanguage();
    btnDelete->setText(LoadResString(LanguageCtr_Form::sdxFormDelete));
    btnClear->setText(LoadResString(LanguageCtr_Form::sdxFormClear));
    btnAdd->setText(LoadResString(LanguageCtr_Form::sdxFormAdd));
    btnReplace->setText(LoadResString(LanguageCtr_Form::sdxFormReplace));
    // The buttons as wide as their captions; the edit takes the rest.
    for (QPushButton* button : {btnDelete, btnClear, btnAdd, btnReplace})
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
}

QStringList TFamStringEdit::Strings() const
{
    QStringList strings;
    for (int i = 0; i < lstStrings->count(); ++i)
        strings << lstStrings->item(i)->text();
    return strings;
}

void TFamStringEdit::SetStrings(const QStringList& strings)
{
    lstStrings->clear();
    lstStrings->addItems(strings);
    FItemIndex = -1;
    // The field keeps its text, which may or may not be among the new items, so the buttons are
    // judged again.
    edtTextChange();
}

void TFamStringEdit::SetEnabled(bool enabled)
{
    setEnabled(enabled);
    lstStrings->setEnabled(enabled);
    btnDelete->setEnabled(enabled);
    btnClear->setEnabled(enabled);
    // Add and Replace follow the text even when enabled is false; as children of the disabled
    // frame they still take no clicks.
    edtTextChange();
}

void TFamStringEdit::edtTextChange()
{
    const QString text = edtText->text();
    const bool blank = IsBlankStr(text);
    bool listed = false;
    // The two tests differ beyond ASCII: with the item "Ä" current and "ä" typed, Add is off but
    // Replace is on. With "Work" and "work" both are off.
    for (int i = 0; i < lstStrings->count() && !listed; ++i)
        listed = QString::compare(lstStrings->item(i)->text(), text, Qt::CaseInsensitive) == 0;
    btnAdd->setEnabled(!blank && !listed);
    const QListWidgetItem* current = lstStrings->currentItem();
    btnReplace->setEnabled(!blank && current && !SameText(current->text(), text));
}

void TFamStringEdit::btnAddClick()
{
    lstStrings->addItem(edtText->text());
    // The field keeps its text, so no textChanged comes to switch the buttons off.
    btnAdd->setEnabled(false);
    btnReplace->setEnabled(false);
    emit OnChange(lstStrings);
}

void TFamStringEdit::btnReplaceClick()
{
    QListWidgetItem* current = lstStrings->currentItem();
    if (!current)
        return;
    current->setText(edtText->text());
    btnAdd->setEnabled(false);
    btnReplace->setEnabled(false);
    emit OnChange(lstStrings);
}

void TFamStringEdit::btnDeleteClick()
{
    QList<int> rows;
    for (const QListWidgetItem* item : lstStrings->selectedItems())
        rows << lstStrings->row(item);
    if (rows.isEmpty())
        return;
    // Rows go from the bottom up, as taking one shifts those below it: of rows 1 and 3, taking 1
    // first would turn 3 into 2. takeItem hands the item over, so it is deleted here.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (const int row : std::as_const(rows))
        delete lstStrings->takeItem(row);
    // The item copied last may be gone or moved.
    FItemIndex = -1;
    edtTextChange();
    emit OnChange(lstStrings);
}

void TFamStringEdit::btnClearClick()
{
    lstStrings->clear();
    FItemIndex = -1;
    edtTextChange();
    emit OnChange(lstStrings);
}

void TFamStringEdit::lstStringsClick(int row)
{
    if (row < 0 || row == FItemIndex)
        return;
    FItemIndex = row;
    edtText->setText(lstStrings->item(row)->text());
}
