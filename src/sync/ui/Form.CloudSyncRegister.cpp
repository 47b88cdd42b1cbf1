/*
 * Registers a new cloud account and stores it locally. The work happens in CanClose when the
 * dialog ends with mrOk: the input is checked without the network, then the server is asked, and a
 * false at any stage leaves the dialog open with its input. The login dialog opens this one and
 * closes itself when ShowForm returns true.
 */
#include "sync/ui/Form.CloudSyncRegister.h"

#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "sync/ClientSocket.h"
#include "sync/ui/CloudDialogSupport.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace CloudDialogs;

TFmCloudSyncRegister::TFmCloudSyncRegister(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmCloudSyncRegister"));
    setWindowTitle(QStringLiteral("注册云同步用户"));
    resize(330, 150);
    lblUserName = new QLabel(QStringLiteral("用户名"), this);
    edtUserName = new QLineEdit(this);
    lblPassword = new QLabel(QStringLiteral("密码"), this);
    edtUserPassword = PasswordEdit(this);
    lblConfirmPassword = new QLabel(QStringLiteral("确认密码"), this);
    edtConfirmPassword = PasswordEdit(this);
    btnRegister = new QPushButton(QStringLiteral("注册"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    LayOut(this, {{lblUserName, edtUserName}, {lblPassword, edtUserPassword}, {lblConfirmPassword, edtConfirmPassword}},
           {btnRegister, btnCancel});
    // The button has no click handler of its own; its mrOk leads to CanClose, where the
    // registration is done.
    SetButtonResult(btnRegister, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnRegister);
    SetCancelButton(btnCancel);
}

bool TFmCloudSyncRegister::CanClose(int AResult)
{
    if (AResult != mrOk)
        return true;
    if (Blank(edtUserName->text())) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormInputGtdSvrUserName));
        return false;
    }
    if (Blank(edtUserPassword->text())) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormInputGtdSvrPassword));
        return false;
    }
    // Compared exactly, case and spaces included, because the digest is made from the same
    // untrimmed text.
    if (edtUserPassword->text() != edtConfirmPassword->text()) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormConfirmPasswordError));
        return false;
    }
    const TWaitCursor wait;
    TClientUserRegisterSocket socket;
    if (!ConnectCloudSocket(socket, this))
        return false;
    // The same trimmed name is registered and stored, so " anna " becomes "anna" in both places.
    // The password is not trimmed: a trailing space changes its digest.
    const QString userName = edtUserName->text().trimmed();
    const QString digest = TClientBaseSocket::MD5String(edtUserPassword->text());
    if (!socket.DoCmdRegister(userName, digest)) {
        InfoBox(socket.ErrorText());
        return false;
    }
    InfoBox(LoadResString(LanguageCtr_Form::sdxFormCloudRegisterSuccess));
    // Reached only after the server accepted the account, so a refused registration leaves the
    // stored account unchanged.
    StoreAccount(userName, digest);
    return true;
}

bool TFmCloudSyncRegister::ShowForm(QWidget* AHandle)
{
    TFmCloudSyncRegister form(AHandle);
    return form.ShowModal() == mrOk;
}

