/*
 * Asks for a table's row and column counts in a modal dialog. ShowForm seeds the spin boxes from
 * the caller's variables, runs the dialog and writes the counts back only when it was confirmed.
 */
#include "documents/ui/Form.HTMLTableProperty.h"

#include "documents/HTML.HtmlEdit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TFmHTMLTableProperty::TFmHTMLTableProperty(QWidget* AOwner) : TFmModal(AOwner)
{
    setObjectName(QStringLiteral("FmHTMLTableProperty"));
    setWindowTitle(QStringLiteral("表格"));
    lblRows = new QLabel(QStringLiteral("行数"), this);
    lblColumns = new QLabel(QStringLiteral("列数"), this);
    seRows = new QSpinBox(this);
    seRows->setObjectName(QStringLiteral("seRows"));
    // The ranges are set before ShowForm fills in values, because QSpinBox clamps to its range: a
    // starting count of 0 shows as 1.
    seRows->setRange(1, TEditorCommands::MaxTableRows);
    seColumns = new QSpinBox(this);
    seColumns->setObjectName(QStringLiteral("seColumns"));
    seColumns->setRange(1, TEditorCommands::MaxTableColumns);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);

    auto* fields = new QGridLayout;
    fields->addWidget(lblRows, 0, 0);
    fields->addWidget(seRows, 0, 1);
    fields->addWidget(lblColumns, 1, 0);
    fields->addWidget(seColumns, 1, 1);
    fields->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(220, 120);

    // These results end the modal run, and ShowForm compares against mrOk.
    SetButtonResult(btnOK, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOK);
    SetCancelButton(btnCancel);
}

bool TFmHTMLTableProperty::ShowForm(QWidget* AOwnerForm, int& ARows, int& AColumns)
{
    // The parent is the top-level window containing the given widget, or none for null. The form
    // lives on the stack and goes away on return.
    TFmHTMLTableProperty form(AOwnerForm ? AOwnerForm->window() : nullptr);
    form.seRows->setValue(ARows);
    form.seColumns->setValue(AColumns);
    // Any other result leaves both of the caller's variables unchanged.
    if (form.ShowModal() != mrOk)
        return false;
    ARows = form.seRows->value();
    AColumns = form.seColumns->value();
    return true;
}
