#pragma once
// What the general options dialog asks of the cloud synchronisation: a
// login test, the password-change dialog and the registration dialog. The
// cloud subsystem fills them when the program starts; while one is empty
// the dialog's three cloud buttons are disabled. Tests put in fakes.
//
// Passwords travel as their digest (CloudPasswordDigest, core); only the
// password-change dialog hands back a clear password, which the caller
// turns into its digest at once.
//
// Main thread only.
#include <QString>

#include <functional>

class QWidget;

struct TCloudAccountCalls {
    // Connects to the cloud server and logs in with the user name and the
    // digest. False with the reason in AError (a failed connection reads
    // "Connect server failed: ..."); nothing is stored either way.
    std::function<bool(const QString& AUserName, const QString& ADigest, QString& AError)> Login;
    // The password-change dialog above AOwner for the user; true with the
    // new clear password once the server took it.
    std::function<bool(const QString& AUserName, QString& ANewPassword, QWidget* AOwner)> EditPassword;
    // The registration dialog above AOwner; true when an account was made,
    // whose user name and digest it stored in the general options itself.
    std::function<bool(QWidget* AOwner)> Register;

    bool Available() const { return Login && EditPassword && Register; }
};

TCloudAccountCalls& CloudAccountCalls();
