#pragma once
// TGeneralDialogOptions: the windows' view (IDialogOptions) of the
// program's general options. Save writes the options file; a failed write
// is logged and the values stay in memory, since every caller is an event
// handler of a dialog.
#include "forms/DialogOptions.h"

class TGeneralOptions;

class TGeneralDialogOptions : public IDialogOptions {
public:
    explicit TGeneralDialogOptions(TGeneralOptions& AOptions) : FOptions(AOptions) {}

    bool RememberPassword() const override;
    void SetRememberPassword(bool value) override;
    bool AutoLogin() const override;
    void SetAutoLogin(bool value) override;
    QString RememberedPassword() const override;
    void SetRememberedPassword(const QString& value) override;
    bool ShowCloseDialog() const override;
    void SetShowCloseDialog(bool value) override;
    int CloseDialogType() const override;
    void SetCloseDialogType(int value) override;
    int Skin() const override;
    void SetSkin(int value) override;
    void Save() override;

private:
    TGeneralOptions& FOptions;
};
