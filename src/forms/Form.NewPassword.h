#pragma once
// TFmNewPassword: asks for a new password twice. OK with two different
// entries says so and stays open; Cancel ends without a result. The caller
// hashes the new password before it stores it (core/PasswordHash.h).
#include "forms/Form.ModalForm.h"

class QLabel;
class QLineEdit;

class TFmNewPassword : public TFmModal {
    Q_OBJECT
public:
    explicit TFmNewPassword(QWidget* AHandle);

    // True with the new password on OK.
    static bool ShowForm(QString& ANewPassword, QWidget* AHandle);

    QLabel* lblNewPassword;
    QLineEdit* edtNewPassword;
    QLabel* lblConfirmPassword;
    QLineEdit* edtConfirmPassword;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    bool CanClose(int AResult) override;
};
