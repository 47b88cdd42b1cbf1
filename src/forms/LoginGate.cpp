/*
 * Lets the program open or ends it, from the stored password first, then the remembered value,
 * then the dialog. Run resets its two side results on entry, so PasswordToStore and DialogShown
 * describe the latest call only.
 */
#include "forms/LoginGate.h"

#include "forms/DialogOptions.h"

TLoginGate::TLoginGate(IDialogOptions& AOptions, TLoginDialog ADialog, int AIterations)
    : FOptions(AOptions), FDialog(ADialog ? std::move(ADialog) : TLoginDialog(&TFmLogin::ShowForm)),
      FIterations(AIterations)
{
}

TLoginGateResult TLoginGate::Run(const QString& AStoredLoginPassword)
{
    FPasswordToStore.clear();
    FDialogShown = false;
    const TLoginPassword password(AStoredLoginPassword, FIterations);
    if (password.IsEmpty())
        return TLoginGateResult::Pass;

    if (FOptions.AutoLogin() && password.AcceptsRemembered(FOptions.RememberedPassword())) {
        if (password.NeedsUpgrade()) {
            // The remembered clear text goes with the stored one.
            FOptions.SetRememberedPassword(password.Hash());
            FOptions.Save();
        }
    } else {
        FDialogShown = true;
        if (FDialog(password, FOptions) != lrOk)
            return TLoginGateResult::End;
    }
    // Both ways of passing meet here; a refused dialog has already returned, so it leaves nothing
    // to store.
    if (password.NeedsUpgrade())
        FPasswordToStore = password.Hash();
    return TLoginGateResult::Pass;
}
