/*
 * Changes the password of a given cloud account on the server. CanClose does the work when the
 * dialog ends with mrOk: it checks the input, logs in with the old password and sends the change
 * over the same connection. A failure keeps the dialog open. On success ShowForm passes the new
 * password out to the caller.
 */
#include "sync/ui/Form.EditPassword.h"

#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "sync/ClientSocket.h"
#include "sync/ui/CloudDialogSupport.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace CloudDialogs;

// The account name comes from the caller and is not shown in the dialog; it is needed for the
// login in CanClose.
TFmEditPassword::TFmEditPassword(const QString& AUserName, QWidget* AHandle) : TFmModal(AHandle), FUserName(AUserName)
{
    setObjectName(QStringLiteral("FmEditPassword"));
    setWindowTitle(QStringLiteral("修改密码"));
    resize(330, 150);
    lblLoginPassword = new QLabel(QStringLiteral("旧密码"), this);
    edtOldPassword = PasswordEdit(this);
    lbl1 = new QLabel(QStringLiteral("新密码"), this);
    edtNewPassword = PasswordEdit(this);
    lbl2 = new QLabel(QStringLiteral("确认密码"), this);
    edtConfirmPassword = PasswordEdit(this);
    btnLogin = new QPushButton(QStringLiteral("确定"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    LayOut(this, {{lblLoginPassword, edtOldPassword}, {lbl1, edtNewPassword}, {lbl2, edtConfirmPassword}},
           {btnLogin, btnCancel});
    SetButtonResult(btnLogin, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnLogin);
    SetCancelButton(btnCancel);
}

bool TFmEditPassword::CanClose(int AResult)
{
    if (AResult != mrOk)
        return true;
    if (Blank(edtOldPassword->text())) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormInputPassword));
        // The focus goes to the box to be corrected, as the dialog stays open.
        edtOldPassword->setFocus();
        return false;
    }
    if (edtNewPassword->text() != edtConfirmPassword->text()) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormConfirmPasswordError));
        edtNewPassword->setFocus();
        return false;
    }
    const TWaitCursor wait;
    TClientSyncDownloadSocket socket;
    if (!ConnectCloudSocket(socket, this))
        return false;
    const QString oldDigest = TClientBaseSocket::MD5String(edtOldPassword->text());
    // The order matters: the change is sent only after the login succeeded, because || stops at
    // the first failure. ErrorText() then belongs to whichever command failed.
    if (!socket.DoCmdLoginMD5(FUserName.trimmed(), oldDigest)
        || !socket.DoCmdEditPassword(oldDigest, TClientBaseSocket::MD5String(edtNewPassword->text()))) {
        ErrorBox(socket.ErrorText());
        return false;
    }
    return true;
}

bool TFmEditPassword::ShowForm(const QString& AUserName, QString& ANewPassword, QWidget* AHandle)
{
    TFmEditPassword form(AUserName, AHandle);
    if (form.ShowModal() != mrOk)
        return false;
    // The dialog object is still alive after ShowModal, so its box can be read. On cancel
    // ANewPassword keeps the caller's value.
    ANewPassword = form.edtNewPassword->text();
    return true;
}
