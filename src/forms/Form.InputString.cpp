/*
 * Asks for one line of text in a modal dialog. ShowForm builds the dialog on the stack, runs it
 * and copies the text out only on OK, so a cancel leaves the caller's string untouched.
 */
#include "forms/Form.InputString.h"

#include "core/texts/LanguageCtr_Form.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFmInputString::TFmInputString(const QString& ACaption, QWidget* AHandle, bool AStayOnTop) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmInputString"));
    // Done while the window is still hidden, because setWindowFlags hides a window that is already
    // showing.
    if (AStayOnTop)
        setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowTitle(ACaption);
    resize(360, 100);

    edtText = new QLineEdit(this);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edtText);
    layout->addStretch();
    layout->addLayout(buttons);

    SetButtonResult(btnOk, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);
}

void TFmInputString::ApplyLanguage()
{
    // The window title is left alone, as it comes from the caller.
    btnOk->setText(LoadResString(LanguageCtr_Form::sdxFormOK));
    btnCancel->setText(LoadResString(LanguageCtr_Form::sdxFormCancel));
}

bool TFmInputString::ShowForm(const QString& ACaption, QString& AText, QWidget* AHandle, bool AStayOnTop)
{
    TFmInputString form(ACaption, AHandle, AStayOnTop);
    if (form.ShowModal() != mrOk)
        return false;
    // AText serves as output only: its earlier value is not shown in the box, and the entry is
    // passed on untrimmed.
    AText = form.edtText->text();
    return true;
}
