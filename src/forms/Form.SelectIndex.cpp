/*
 * Shows the pictures of an image list as a grid and answers the index of the one picked. The
 * constructor adds the items in image order, so a row in the list is also the image index, and
 * SelectedIndex relies on that. The picture the caller came with is shown below the grid for
 * comparison. ShowForm writes the new index back only after OK with a selection.
 */
#include "forms/Form.SelectIndex.h"

#include "forms/DMIcon.h"
#include "forms/WindowDrag.h"
#include "core/texts/LanguageCtr_Form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFmSelectIndex::TFmSelectIndex(int AIndex, QWidget* AHandle, const TImageList* AImages) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmSelectIndex"));
    setWindowTitle(QStringLiteral("Select Icon"));
    resize(460, 380);
    // The shared list is used only when the caller gives none; with neither, the count below is 0
    // and the grid stays empty.
    if (!AImages && DMIcon())
        AImages = &DMIcon()->imgKnowledge;

    lvIcons = new QListWidget(this);
    lvIcons->setViewMode(QListView::IconMode);
    lvIcons->setMovement(QListView::Static);
    lvIcons->setResizeMode(QListView::Adjust);
    lvIcons->setIconSize(QSize(16, 16));
    lvIcons->setGridSize(QSize(44, 40));
    lvIcons->setSelectionMode(QAbstractItemView::SingleSelection);
    const int count = AImages ? AImages->Count() : 0;
    // Passing lvIcons as parent appends the item to the list, which also owns it. Sorting or
    // leaving out items here would break the match of row and image index.
    for (int i = 0; i < count; ++i)
        new QListWidgetItem(AImages->Icon(i), QString::number(i), lvIcons);
    // An index outside the list, such as -1 or 20 with 20 images, makes no row current.
    if (AIndex >= 0 && AIndex < count)
        lvIcons->setCurrentRow(AIndex);

    pnlBottom = new QWidget(this);
    lblOriginalIcon = new QLabel(QStringLiteral("Original Icon"), pnlBottom);
    imgOriginal = new QLabel(pnlBottom);
    imgOriginal->setFixedSize(20, 20);
    if (AImages)
        imgOriginal->setPixmap(AImages->Pixmap(AIndex));
    btnOk = new QPushButton(QStringLiteral("OK"), pnlBottom);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), pnlBottom);
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(lblOriginalIcon);
    bottom->addWidget(imgOriginal);
    bottom->addStretch();
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    new TWindowDragger(pnlBottom);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvIcons, 1);
    layout->addWidget(pnlBottom);

    SetButtonResult(btnOk, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);
    // A double click presses OK, so it takes the same path through SetModalResult and CanClose as
    // the button.
    connect(lvIcons, &QListWidget::itemDoubleClicked, btnOk, &QPushButton::click);
}

void TFmSelectIndex::ApplyLanguage()
{
    // Replaces the fixed English texts set in the constructor with the ones from the language
    // resources.
    btnOk->setText(LoadResString(LanguageCtr_Form::sdxFormOK));
    btnCancel->setText(LoadResString(LanguageCtr_Form::sdxFormCancel));
    setWindowTitle(LoadResString(LanguageCtr_Form::sdxFormSelectIcon));
    lblOriginalIcon->setText(LoadResString(LanguageCtr_Form::sdxFormOriginalIcon));
}

int TFmSelectIndex::SelectedIndex() const
{
    // Goes by the selection, not the current row; -1 means nothing is selected.
    const QList<QListWidgetItem*> selected = lvIcons->selectedItems();
    return selected.isEmpty() ? -1 : lvIcons->row(selected.first());
}

bool TFmSelectIndex::ShowForm(int& AIndex, QWidget* AHandle, const TImageList* AImages)
{
    TFmSelectIndex form(AIndex, AHandle, AImages);
    // OK with nothing selected still returns true, with AIndex unchanged: a caller passing 5 gets
    // 5 back.
    if (form.ShowModal() != mrOk)
        return false;
    // Nothing selected: keep the picture rather than take none.
    if (form.SelectedIndex() >= 0)
        AIndex = form.SelectedIndex();
    return true;
}
