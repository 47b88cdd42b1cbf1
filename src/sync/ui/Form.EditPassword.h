#pragma once
// TFmEditPassword: changes the cloud account's password on the server after
// logging in with the old one. It stores nothing: the caller hashes and
// stores the new password it hands back.
#include "forms/Form.ModalForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TFmEditPassword : public TFmModal {
    Q_OBJECT
public:
    TFmEditPassword(const QString& AUserName, QWidget* AHandle = nullptr);
    // True when the server changed the password; ANewPassword then holds
    // the new password in clear text, for the caller to hash and store.
    static bool ShowForm(const QString& AUserName, QString& ANewPassword, QWidget* AHandle = nullptr);

    QLabel* lblLoginPassword;
    QLineEdit* edtOldPassword;
    QLabel* lbl1;
    QLineEdit* edtNewPassword;
    QLabel* lbl2;
    QLineEdit* edtConfirmPassword;
    QPushButton* btnLogin;
    QPushButton* btnCancel;

protected:
    bool CanClose(int AResult) override;

private:
    QString FUserName;
};

