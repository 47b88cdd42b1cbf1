#pragma once
// The cloud account dialogs: log in (TFmCloudSyncLogin), register
// (TFmCloudSyncRegister) and change the password (TFmEditPassword).
//
// Each does its work when it is closed with OK: the checks, then the server
// command on a connection of its own; it closes only when both succeed,
// otherwise it shows the message and stays open with its input. Closing any
// other way contacts nothing.
//
// What is stored: the general options CloudUserName (trimmed) and
// CloudUserPassword (the password's digest, ClientSocket.h), saved at
// once. The clear password is never stored; the login box shows the stored
// digest (masked) until the user types, and an untouched box sends the
// stored digest.
#include "forms/Form.ModalForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TFmCloudSyncLogin : public TFmModal {
    Q_OBJECT
public:
    explicit TFmCloudSyncLogin(QWidget* AHandle = nullptr);
    // True when a login succeeded and was stored, or an account was
    // registered from the dialog.
    static bool ShowForm(QWidget* AHandle = nullptr);

    QLabel* lblUserName;
    QLineEdit* edtUserName;
    QLabel* lblPassword;
    QLineEdit* edtUserPassword;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnRegister;

protected:
    bool CanClose(int AResult) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void btnRegisterClick();

    QString FMD5Password;
    bool FInputPassword = false;
    bool FRegisterSuccess = false;
};

