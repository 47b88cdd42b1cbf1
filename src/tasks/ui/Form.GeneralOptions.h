#pragma once
// TFmGeneralOptions: the dialog "选项" of the main window's menu. It edits
// the general options (TGeneralOptions), the local login password kept in
// GlobalConfig of the cloud account's task database and the cloud
// account's credentials, on six pages with the tabs on the left.
//
// - OK is enabled from the first change; Cancel writes nothing (a
//   registration made meanwhile has stored its account already).
// - The local login password boxes never show the stored value (a hash).
//   Left untouched, the stored value stays; a typed password is stored as
//   PasswordHash::Hash of it, after the confirmation matched; the box
//   unticked stores empty.
// - The cloud password box shows the stored digest, masked. Only typed
//   text or a paste starts a new password (the box empties first);
//   navigation, modifier keys and Tab leave it, and Backspace empties the
//   box but keeps the stored digest. A new password is stored as its
//   digest (CloudPasswordDigest); an empty one never is.
// - The login test, the password change and the registration go through
//   CloudAccountCalls(); while those are not all set the three buttons are
//   disabled. The login test and the password change log in with the user
//   name trimmed; the name is stored as typed.
// - OK refuses, with a message, an empty or relative backup folder and two
//   equal hot keys; the dialog stays open with its values.
// - Hot keys are stored as short-cut integers (virtual key in the low
//   byte, + 8192 Shift, + 16384 Ctrl, + 32768 Alt): Ctrl+I is 16457.
//
// Main thread only; needs the general options and the data centre.
#include "forms/Form.ModalForm.h"

#include <QLineEdit>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TGeneralOptions;

// A hot-key editor: the next key pressed with its modifiers becomes the
// value; Backspace or Delete alone clears it. Modifier keys alone change
// nothing.
class THotKeyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit THotKeyEdit(QWidget* AParent = nullptr);
    // The short-cut integer; 0 for none.
    int ShortCut() const { return FShortCut; }
    void SetShortCut(int AValue);

signals:
    void ShortCutChanged();

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool event(QEvent* AEvent) override;

private:
    int FShortCut = 0;
};

class TFmGeneralOptions : public TFmModal {
    Q_OBJECT
public:
    explicit TFmGeneralOptions(QWidget* AHandle = nullptr);

    // Creates, loads and runs the dialog; true when closed with OK (the
    // options then saved).
    static bool ShowForm(QWidget* AHandle = nullptr);

    // Fills the controls from the options and GlobalConfig; OK disabled.
    void LoadOptions(TGeneralOptions& AOptions);
    // The digest the dialog works with: of the password box's text once a
    // new password was typed there, else the stored one.
    QString CloudDigest() const;
    bool InputPassword() const { return FInputPassword; }

    void btnLoginClick();
    void btnRegisterClick();
    void btnEditPasswordClick();
    void btnAutoBakDirectoryPropertiesButtonClick();

    QTabWidget* pgcOptions;
    QWidget* tsBase;
    QWidget* tsHotKey;
    QWidget* tsRemind;
    QWidget* tsAutoBak;
    QWidget* tsCloudSync;
    QWidget* tsSuccKnowledge;
    QComboBox* cbbLanguage;
    QCheckBox* chbLoginPassword;
    QLineEdit* edtPassword;
    QLineEdit* edtConfirmPassword;
    QCheckBox* chbAutoLogin;
    QCheckBox* chbRememberPassword;
    QCheckBox* chbShowMainFormLogin;
    QCheckBox* chbShowCloseDialog;
    QRadioButton* rbHide;
    QRadioButton* rbExit;
    QComboBox* cbbDefaultAccount;
    QComboBox* cbbMDIShow;
    QCheckBox* chbHideDreamImage;
    THotKeyEdit* hkShowMainForm;
    THotKeyEdit* hkNewInboxShortCut;
    THotKeyEdit* hkNewProjectShortCut;
    THotKeyEdit* hkNewMeetingShortCut;
    THotKeyEdit* hkNewTaskShortCut;
    THotKeyEdit* hkNewDelegationShortCut;
    QCheckBox* chbRemindClickHide;
    QCheckBox* chbTimeOutRemindNotPopup;
    QCheckBox* chbHealthRemind;
    QSpinBox* seWorkTime;
    QSpinBox* seRestTime;
    QLineEdit* btnAutoBakDirectory;
    QSpinBox* seAutoBakInterval;
    QSpinBox* seAutoBakFileCount;
    QLineEdit* edtCloudSyncUserName;
    QLineEdit* edtCloudSyncPassword;
    QPushButton* btnLogin;
    QPushButton* btnRegister;
    QPushButton* btnEditPassword;
    QSpinBox* seCloudSyncInterval;
    QCheckBox* chbUsingProxy;
    QLineEdit* edtProxyHost;
    QSpinBox* seProxyPort;
    QCheckBox* chbShowSuccKnowledgeWithStart;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    bool CanClose(int AResult) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildPages();
    void AttachChanges();
    void DoChange();
    void chbLoginPasswordPropertiesChange();
    void chbUsingProxyPropertiesChange();
    // Starts a new clear password in the cloud password box (it empties).
    void StartNewPassword();
    // The login of the login test and the password change: the user name
    // (trimmed, into AUserName) and the password box checked, then the
    // login with the digest; false after the message.
    bool LoginCloud(QString& AUserName);
    // The checks of OK; false after the message.
    bool CheckInput();
    // Writes GlobalConfig and the options; false after an error box.
    bool SaveOptions();
    QList<THotKeyEdit*> HotKeyEdits() const;

    TGeneralOptions* FOptions = nullptr;
    bool FLoading = false;
    bool FInputPassword = false;
    QString FMD5Password;
    QString FStoredLoginPassword;
    bool FLoginPasswordTyped = false;
};
