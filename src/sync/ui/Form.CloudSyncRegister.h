#pragma once
// TFmCloudSyncRegister: creates an account on the cloud server and stores
// it (see Form.CloudSyncLogin.h for what the account dialogs store).
#include "forms/Form.ModalForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TFmCloudSyncRegister : public TFmModal {
    Q_OBJECT
public:
    explicit TFmCloudSyncRegister(QWidget* AHandle = nullptr);
    // True when an account was registered and stored.
    static bool ShowForm(QWidget* AHandle = nullptr);

    QLabel* lblUserName;
    QLineEdit* edtUserName;
    QLabel* lblPassword;
    QLineEdit* edtUserPassword;
    QLabel* lblConfirmPassword;
    QLineEdit* edtConfirmPassword;
    QPushButton* btnRegister;
    QPushButton* btnCancel;

protected:
    bool CanClose(int AResult) override;
};

