/*
 * Asks for a password and checks each OK in CanClose, which keeps the prompt open until the entry
 * verifies or the tries run out. ShowForm turns the modal result and the FShutDown flag into one
 * of three answers.
 */
#include "forms/Form.EnterPassword.h"

#include "core/PasswordHash.h"
#include "core/TextTools.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFmEnterPassword::TFmEnterPassword(const QString& AStoredPassword, QWidget* AHandle)
    : TFmModal(AHandle), FStoredPassword(AStoredPassword)
{
    setObjectName(QStringLiteral("FmEnterPassword"));
    setWindowTitle(QStringLiteral("输入本地登录密码"));
    resize(320, 110);

    lblPassword = new QLabel(QStringLiteral("密码"), this);
    edtPassword = new QLineEdit(this);
    edtPassword->setEchoMode(QLineEdit::Password);
    lblPassword->setBuddy(edtPassword);
    btnOk = new QPushButton(QStringLiteral("确定"), this);

    auto* row = new QHBoxLayout;
    row->addWidget(lblPassword);
    row->addWidget(edtPassword, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch();
    layout->addLayout(buttons);

    SetButtonResult(btnOk, mrOk);
    SetDefaultButton(btnOk);
}

void TFmEnterPassword::showEvent(QShowEvent* event)
{
    TFmModal::showEvent(event);
    // The base has placed the window by now; it is raised and activated before the entry box takes
    // the focus, so typing can start at once.
    raise();
    activateWindow();
    edtPassword->setFocus();
}

bool TFmEnterPassword::CanClose(int AResult)
{
    if (AResult != mrOk)
        return true;
    // Tested before the count, so a blank entry never uses up a try.
    if (IsBlankStr(edtPassword->text())) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormInputPassword));
        edtPassword->setFocus();
        return false;
    }
    // Wrong entries raise the count to 1, 2 and 3. The next non-blank OK stops here before Verify,
    // so even the right password is no longer accepted.
    if (FErrorCount >= 3) {
        InfoBox(LoadResString(LanguageCtr_DataMgr::sdxErrorPasswordCount));
        // The prompt ends with mrCancel, as it does on Escape; this flag lets ShowForm answer
        // epShutDown instead of epCancel.
        FShutDown = true;
        SetModalResult(mrCancel);
        return false;
    }
    if (!PasswordHash::Verify(edtPassword->text(), FStoredPassword)) {
        ++FErrorCount;
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormPasswordError));
        edtPassword->setFocus();
        // Selected so that the next typing replaces the wrong entry.
        edtPassword->selectAll();
        return false;
    }
    return true;
}

TEnterPasswordResult TFmEnterPassword::ShowForm(const QString& AStoredPassword, QWidget* AHandle)
{
    // A blank entry is refused, so with no password set nobody could pass:
    // there is nothing to ask for.
    if (PasswordHash::IsNoPassword(AStoredPassword))
        return epOk;
    TFmEnterPassword form(AStoredPassword, AHandle);
    if (form.ShowModal() == mrOk)
        return epOk;
    return form.ShutDown() ? epShutDown : epCancel;
}
