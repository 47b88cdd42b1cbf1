/*
 * Builds a dialog with two masked entries and hands back the text only when both agree. A click on
 * OK reaches CanClose through the base class, which compares the entries before the modal loop may
 * end. ShowForm then reads the first entry, which by that point equals the second.
 */
#include "forms/Form.NewPassword.h"

#include "core/texts/LanguageCtr_Form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFmNewPassword::TFmNewPassword(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmNewPassword"));
    setWindowTitle(QStringLiteral("修改密码"));
    resize(320, 140);

    lblNewPassword = new QLabel(QStringLiteral("新密码"), this);
    edtNewPassword = new QLineEdit(this);
    edtNewPassword->setEchoMode(QLineEdit::Password);
    lblConfirmPassword = new QLabel(QStringLiteral("确认密码"), this);
    edtConfirmPassword = new QLineEdit(this);
    edtConfirmPassword->setEchoMode(QLineEdit::Password);
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);

    auto* fields = new QFormLayout;
    fields->addRow(lblNewPassword, edtNewPassword);
    fields->addRow(lblConfirmPassword, edtConfirmPassword);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);

    SetButtonResult(btnOk, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);
}

bool TFmNewPassword::CanClose(int AResult)
{
    // Only mrOk compares the entries, so Cancel, Escape and closing the window get through with a
    // mismatch. Two empty entries are equal and pass: OK can answer an empty password.
    if (AResult != mrOk || edtNewPassword->text() == edtConfirmPassword->text())
        return true;
    InfoBox(LoadResString(LanguageCtr_Form::sdxFormConfirmPasswordError));
    edtNewPassword->setFocus();
    return false;
}

bool TFmNewPassword::ShowForm(QString& ANewPassword, QWidget* AHandle)
{
    // The form lives on the stack and is only hidden when ShowModal returns, so its entries can
    // still be read below. On any result but mrOk, ANewPassword keeps the caller's value.
    TFmNewPassword form(AHandle);
    if (form.ShowModal() != mrOk)
        return false;
    ANewPassword = form.edtNewPassword->text();
    return true;
}
