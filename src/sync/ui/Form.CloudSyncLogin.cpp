/*
 * Logs in to the cloud account and stores it once the server has accepted it. The buttons merely
 * set a modal result; CanClose then does the checks and the login, and by returning false keeps
 * the dialog open. The password box starts with the stored digest, and eventFilter notes when real
 * typing replaces it, which decides whether CanClose hashes the box or sends the digest as it is.
 * A registration made from here counts as a login.
 */
#include "sync/ui/Form.CloudSyncLogin.h"

#include "core/GeneralOptions.h"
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

TFmCloudSyncLogin::TFmCloudSyncLogin(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmCloudSyncLogin"));
    setWindowTitle(QStringLiteral("云同步"));
    resize(330, 125);
    lblUserName = new QLabel(QStringLiteral("用户名"), this);
    edtUserName = new QLineEdit(this);
    lblPassword = new QLabel(QStringLiteral("密码"), this);
    edtUserPassword = PasswordEdit(this);
    btnRegister = new QPushButton(QStringLiteral("注册"), this);
    btnOk = new QPushButton(QStringLiteral("登录"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    LayOut(this, {{lblUserName, edtUserName}, {lblPassword, edtUserPassword}}, {btnRegister, btnOk, btnCancel});
    SetButtonResult(btnOk, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);
    connect(btnRegister, &QPushButton::clicked, this, &TFmCloudSyncLogin::btnRegisterClick);
    edtUserPassword->installEventFilter(this);

    edtUserName->setText(GeneralOptions().CloudUserName());
    // Kept apart from the box, because an untouched box is sent from this field.
    FMD5Password = GeneralOptions().CloudUserPassword();
    edtUserPassword->setText(FMD5Password);
}

bool TFmCloudSyncLogin::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == edtUserPassword && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() == Qt::Key_Backspace) {
            // Backspace empties the whole box and is swallowed, since removing one character of a
            // masked digest would leave a useless rest.
            edtUserPassword->clear();
            return true;
        }
        // The first key that types into the box replaces the stored
        // digest's text; keys that move between controls or close the
        // dialog leave it as it is.
        const bool types = key->key() == Qt::Key_Delete
                           || (!key->text().isEmpty() && key->text().at(0).isPrint()
                               && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)));
        // Typing "a" into an untouched box clears the digest and sets the flag, and the key then
        // goes on to the edit. Shift is not among the excluded modifiers, so "A" counts too; Tab
        // is not printable and changes nothing.
        if (!FInputPassword && types) {
            edtUserPassword->clear();
            FInputPassword = true;
        }
    }
    return TFmModal::eventFilter(AWatched, AEvent);
}

void TFmCloudSyncLogin::btnRegisterClick()
{
    if (TFmCloudSyncRegister::ShowForm(this)) {
        // Set before the modal result, so CanClose lets the dialog go without a second login; the
        // register dialog has already stored the account.
        FRegisterSuccess = true;
        SetModalResult(mrOk);
    }
}

bool TFmCloudSyncLogin::CanClose(int AResult)
{
    if (AResult != mrOk || FRegisterSuccess)
        return true;
    if (Blank(edtUserName->text())) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormInputGtdSvrUserName));
        return false;
    }
    if (Blank(edtUserPassword->text())) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormInputGtdSvrPassword));
        return false;
    }
    const TWaitCursor wait;
    TClientSyncDownloadSocket socket;
    if (!ConnectCloudSocket(socket, this))
        return false;
    // Hashing an untouched box would send the digest of a digest. After a refused login the flag
    // stays set, so the next try hashes the text anew.
    if (FInputPassword)
        FMD5Password = TClientBaseSocket::MD5String(edtUserPassword->text());
    const QString userName = edtUserName->text().trimmed();
    if (!socket.DoCmdLoginMD5(userName, FMD5Password)) {
        ErrorBox(socket.ErrorText());
        return false;
    }
    StoreAccount(userName, FMD5Password);
    return true;
}

bool TFmCloudSyncLogin::ShowForm(QWidget* AHandle)
{
    TFmCloudSyncLogin form(AHandle);
    return form.ShowModal() == mrOk;
}

