/*
 * Passes the dialogs' settings straight to the TGeneralOptions given at construction, which must
 * outlive this object; the setters leave writing the file to Save.
 */
#include "forms/GeneralDialogOptions.h"

#include "core/GeneralOptions.h"

#include <QtDebug>

#include <exception>

bool TGeneralDialogOptions::RememberPassword() const
{
    return FOptions.RememberPassword();
}

void TGeneralDialogOptions::SetRememberPassword(bool value)
{
    FOptions.SetRememberPassword(value);
}

bool TGeneralDialogOptions::AutoLogin() const
{
    return FOptions.AutoLogin();
}

void TGeneralDialogOptions::SetAutoLogin(bool value)
{
    FOptions.SetAutoLogin(value);
}

QString TGeneralDialogOptions::RememberedPassword() const
{
    return FOptions.LoginPassword();
}

void TGeneralDialogOptions::SetRememberedPassword(const QString& value)
{
    FOptions.SetLoginPassword(value);
}

bool TGeneralDialogOptions::ShowCloseDialog() const
{
    return FOptions.ShowCloseDialog();
}

void TGeneralDialogOptions::SetShowCloseDialog(bool value)
{
    FOptions.SetShowCloseDialog(value);
}

int TGeneralDialogOptions::CloseDialogType() const
{
    return FOptions.CloseDialogType();
}

void TGeneralDialogOptions::SetCloseDialogType(int value)
{
    // Any value but cdExit is stored as cdHide, so an unknown number cannot come to mean exit.
    FOptions.SetCloseDialogType(value == cdExit ? cdExit : cdHide);
}

int TGeneralDialogOptions::Skin() const
{
    return FOptions.Skin();
}

void TGeneralDialogOptions::SetSkin(int value)
{
    FOptions.SetSkin(static_cast<TSkin>(value));
}

void TGeneralDialogOptions::Save()
{
    try {
        FOptions.Save();
    } catch (const std::exception& e) {
        // The message goes in as an argument of "%s", since a percent sign in it would otherwise
        // be read as a format.
        qWarning("%s", e.what());
    }
}
