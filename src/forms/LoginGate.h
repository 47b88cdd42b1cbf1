#pragma once
// The login gate at start: when a local login password is set, the program
// opens only after the login dialog ended with the right password, or when
// automatic login is on and the remembered value equals the stored one.
//
// The stored password (GlobalConfig.LoginPassword) is a salted hash
// (core/PasswordHash.h). The remembered value in the general options is a
// copy of that hash, so automatic login compares two hash texts and the
// options file never holds the password. A clear-text value left by an
// older version is still accepted (typed text or remembered text compared
// exactly); after such a pass PasswordToStore() gives the hash the caller
// writes back, and the remembered value is replaced by it.
//
// The gate never ends the program: Run answers End and the caller quits.
#include "forms/Form.LoginForm.h"

#include <functional>

class IDialogOptions;

enum class TLoginGateResult { Pass, End };

class TLoginGate {
public:
    using TLoginDialog = std::function<TLoginDialogResult(const TLoginPassword&, IDialogOptions&)>;

    // ADialog runs the login dialog (TFmLogin::ShowForm unless a test gives
    // another). AIterations: of the hash made for an older clear-text value.
    explicit TLoginGate(IDialogOptions& AOptions, TLoginDialog ADialog = {},
                        int AIterations = PasswordHash::DefaultIterations);

    TLoginGateResult Run(const QString& AStoredLoginPassword);

    // After Pass: the value GlobalConfig.LoginPassword holds from now on,
    // when it must change (an older clear-text value becomes its hash);
    // empty when nothing is to be written.
    QString PasswordToStore() const { return FPasswordToStore; }
    // Whether Run showed the login dialog.
    bool DialogShown() const { return FDialogShown; }

private:
    IDialogOptions& FOptions;
    TLoginDialog FDialog;
    int FIterations;
    QString FPasswordToStore;
    bool FDialogShown = false;
};
