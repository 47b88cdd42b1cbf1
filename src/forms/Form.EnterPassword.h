#pragma once
// TFmEnterPassword: asks for the local login password when the hidden main
// window is shown again (and where a workspace protects something with it).
// A blank entry only asks again; three wrong passwords, then one more OK,
// end the prompt with epShutDown, and the caller ends the program. Escape
// closes the prompt without a result. With no password set ShowForm
// answers epOk without asking.
#include "forms/Form.ModalForm.h"

class QLabel;
class QLineEdit;

enum TEnterPasswordResult {
    epOk,       // the right password
    epCancel,   // closed without a result
    epShutDown, // too many wrong passwords: the program ends
};

class TFmEnterPassword : public TFmModal {
    Q_OBJECT
public:
    // AStoredPassword: the stored login password (its hash, or the clear
    // text of an older version).
    TFmEnterPassword(const QString& AStoredPassword, QWidget* AHandle);

    static TEnterPasswordResult ShowForm(const QString& AStoredPassword, QWidget* AHandle);

    int ErrorCount() const { return FErrorCount; }
    bool ShutDown() const { return FShutDown; }

    QLabel* lblPassword;
    QLineEdit* edtPassword;
    QPushButton* btnOk;

protected:
    bool CanClose(int AResult) override;
    void showEvent(QShowEvent* event) override;

private:
    QString FStoredPassword;
    int FErrorCount = 0;
    bool FShutDown = false;
};
