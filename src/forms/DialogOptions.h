#pragma once
// The general options that the windows of this library read and change: the
// login dialog's remembered password and its two check boxes, the close
// dialog's choice and the skin. The program's general options object is
// reached through this interface (an adapter over it), so the windows can be
// tested with TMemoryDialogOptions and do not depend on how the options file
// is kept.
//
// RememberedPassword holds what the login gate compares with the stored
// login password: the stored password hash, never the typed password.
#include <QString>

class IDialogOptions {
public:
    virtual ~IDialogOptions() = default;

    virtual bool RememberPassword() const = 0;
    virtual void SetRememberPassword(bool value) = 0;
    virtual bool AutoLogin() const = 0;
    virtual void SetAutoLogin(bool value) = 0;
    virtual QString RememberedPassword() const = 0;
    virtual void SetRememberedPassword(const QString& value) = 0;

    virtual bool ShowCloseDialog() const = 0;
    virtual void SetShowCloseDialog(bool value) = 0;
    // 0 exit, 1 hide to the tray.
    virtual int CloseDialogType() const = 0;
    virtual void SetCloseDialogType(int value) = 0;

    // As stored: may lie outside 0..19 (read as 2 by the icon module).
    virtual int Skin() const = 0;
    virtual void SetSkin(int value) = 0;

    // Writes the options file.
    virtual void Save() = 0;
};

// Options held in memory, with the defaults of the options file; counts saves.
class TMemoryDialogOptions : public IDialogOptions {
public:
    bool RememberPassword() const override { return FRememberPassword; }
    void SetRememberPassword(bool value) override { FRememberPassword = value; }
    bool AutoLogin() const override { return FAutoLogin; }
    void SetAutoLogin(bool value) override { FAutoLogin = value; }
    QString RememberedPassword() const override { return FRememberedPassword; }
    void SetRememberedPassword(const QString& value) override { FRememberedPassword = value; }
    bool ShowCloseDialog() const override { return FShowCloseDialog; }
    void SetShowCloseDialog(bool value) override { FShowCloseDialog = value; }
    int CloseDialogType() const override { return FCloseDialogType; }
    void SetCloseDialogType(int value) override { FCloseDialogType = value; }
    int Skin() const override { return FSkin; }
    void SetSkin(int value) override { FSkin = value; }
    void Save() override { ++SaveCount; }

    bool FRememberPassword = false;
    bool FAutoLogin = false;
    QString FRememberedPassword;
    bool FShowCloseDialog = true;
    int FCloseDialogType = 0;
    int FSkin = 2;
    int SaveCount = 0;
};
