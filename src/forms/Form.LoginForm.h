#pragma once
// TFmLogin: the login dialog at start, shown when a local login password is
// set. A caption-less window of its own (there is no main window yet).
//
// - "记住密码" ticked with a remembered value: the edit shows a stand-in
//   text and the remembered value (a copy of the stored hash) is what is
//   checked, until the user edits the field.
// - OK with a wrong password counts one attempt and says "Password error".
//   After three, the next OK says the program shuts down and the dialog ends
//   with lrShutDown, whatever was typed; the caller ends the program.
// - OK with the right password stores the two check boxes and the
//   remembered value (the stored hash when "记住密码" is ticked, nothing
//   otherwise: unticking it erases the remembered value) and saves the
//   options.
//
// TLoginPassword is the stored password as the gate and the password
// prompts check it.
#include "core/PasswordHash.h"
#include "forms/Form.ModalForm.h"

class IDialogOptions;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;

class TLoginPassword {
public:
    // AIterations: of the hash made when the stored value is clear text.
    explicit TLoginPassword(const QString& AStored, int AIterations = PasswordHash::DefaultIterations);

    // No password is set.
    bool IsEmpty() const { return FEmpty; }
    bool Accepts(const QString& ATyped) const;
    bool AcceptsRemembered(const QString& ARemembered) const;
    // The hash of the password: the stored value, or the new hash of a
    // clear-text value.
    QString Hash() const { return FHash; }
    // The stored value was clear text: store Hash() once the user got in.
    bool NeedsUpgrade() const { return FLegacy; }

private:
    QString FStored;
    QString FHash;
    bool FEmpty = false;
    bool FLegacy = false;
};

enum TLoginDialogResult {
    lrOk,       // the right password
    lrCancel,   // cancelled: the program ends
    lrShutDown, // too many wrong passwords: the program ends
};

// The box texts of the password prompts ("Password error" and the shut-down
// message) are shown through the message-box seam.
class TFmLogin : public TFmModal {
    Q_OBJECT
public:
    TFmLogin(const TLoginPassword& APassword, IDialogOptions& AOptions);

    static TLoginDialogResult ShowForm(const TLoginPassword& APassword, IDialogOptions& AOptions);

    int ErrorCount() const { return FErrorCount; }
    bool ShutDown() const { return FShutDown; }

    QFrame* gbClient;
    QLabel* imgDream;
    QLabel* lblPassword;
    QLineEdit* edtLoginPassword;
    QCheckBox* chbRememberPassword;
    QCheckBox* chbAutoLogin;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    bool CanClose(int AResult) override;
    void showEvent(QShowEvent* event) override;

private:
    const TLoginPassword& FPassword;
    IDialogOptions& FOptions;
    int FErrorCount = 0;
    bool FUseRemembered = false;
    bool FShutDown = false;
};
