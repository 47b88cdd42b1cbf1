/*
 * Checks a typed or remembered password against the stored one and runs the dialog that asks for
 * it. ShowForm runs the dialog modally; a button's result goes through CanClose, which either
 * refuses the close or writes the check boxes and the remembered value to the options and saves
 * them. The form holds references to the password object and the options, so both must outlive it.
 * FUseRemembered decides which of the two values is checked, and FShutDown lets ShowForm tell a
 * forced end from a cancel.
 */
#include "forms/Form.LoginForm.h"

#include "forms/DialogOptions.h"
#include "forms/IconPainter.h"
#include "forms/WindowDrag.h"
#include "core/texts/LanguageCtr_DataMgr.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shown in the masked edit in place of a remembered password, which the
// dialog does not know (only its hash is kept).
const QString RememberedStandIn = QStringLiteral("********");

} // namespace

// ---------------------------------------------------------------- TLoginPassword

TLoginPassword::TLoginPassword(const QString& AStored, int AIterations) : FStored(AStored)
{
    FEmpty = PasswordHash::IsNoPassword(AStored);
    // Without a password FHash stays null and FLegacy false, so NeedsUpgrade() does not ask for
    // anything to be stored.
    if (FEmpty)
        return;
    FLegacy = !PasswordHash::IsHashed(AStored);
    // A clear-text value is hashed once, here, so Hash() and AcceptsRemembered work with the same
    // string for the object's whole life.
    FHash = FLegacy ? PasswordHash::Hash(AStored, AIterations) : AStored;
}

bool TLoginPassword::Accepts(const QString& ATyped) const
{
    if (FEmpty)
        return true;
    return PasswordHash::Verify(ATyped, FStored);
}

bool TLoginPassword::AcceptsRemembered(const QString& ARemembered) const
{
    if (FEmpty)
        return true;
    if (ARemembered.isEmpty())
        return false;
    // The first test matches a copy of the stored value; the second matches the hash this object
    // made from a clear-text one.
    return ARemembered == FStored || ARemembered == FHash;
}

// ---------------------------------------------------------------- TFmLogin

TFmLogin::TFmLogin(const TLoginPassword& APassword, IDialogOptions& AOptions)
    : TFmModal(TNoOwner{}), FPassword(APassword), FOptions(AOptions)
{
    setObjectName(QStringLiteral("FmLogin"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Daymark时间管理"));
    resize(384, 272);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    gbClient = new QFrame(this);
    gbClient->setObjectName(QStringLiteral("gbClient"));
    gbClient->setFrameShape(QFrame::Box);
    gbClient->setFrameShadow(QFrame::Plain);
    outer->addWidget(gbClient);

    auto* layout = new QVBoxLayout(gbClient);
    layout->setContentsMargins(1, 1, 1, 12);
    layout->setSpacing(8);
    imgDream = new QLabel(gbClient);
    imgDream->setPixmap(IconPainter::Banner(382, 110));
    imgDream->setFixedHeight(110);
    layout->addWidget(imgDream);

    auto* form = new QVBoxLayout;
    form->setContentsMargins(40, 4, 40, 0);
    form->setSpacing(6);
    lblPassword = new QLabel(QStringLiteral("登录密码"), gbClient);
    edtLoginPassword = new QLineEdit(gbClient);
    edtLoginPassword->setEchoMode(QLineEdit::Password);
    lblPassword->setBuddy(edtLoginPassword);
    form->addWidget(lblPassword);
    form->addWidget(edtLoginPassword);
    auto* checks = new QHBoxLayout;
    chbRememberPassword = new QCheckBox(QStringLiteral("记住密码"), gbClient);
    chbAutoLogin = new QCheckBox(QStringLiteral("自动登录"), gbClient);
    checks->addWidget(chbRememberPassword);
    checks->addStretch();
    checks->addWidget(chbAutoLogin);
    form->addLayout(checks);
    layout->addLayout(form);
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(40, 0, 40, 0);
    btnOk = new QPushButton(QStringLiteral("登录"), gbClient);
    btnCancel = new QPushButton(QStringLiteral("取消"), gbClient);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    SetButtonResult(btnOk, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);

    auto* dragger = new TWindowDragger(gbClient);
    dragger->AddHandle(imgDream);

    chbRememberPassword->setChecked(FOptions.RememberPassword());
    chbAutoLogin->setChecked(FOptions.AutoLogin());
    if (chbRememberPassword->isChecked() && !FOptions.RememberedPassword().isEmpty()) {
        edtLoginPassword->setText(RememberedStandIn);
        FUseRemembered = true;
    }
    connect(edtLoginPassword, &QLineEdit::textEdited, this, [this] { FUseRemembered = false; });
}

void TFmLogin::showEvent(QShowEvent* event)
{
    TFmModal::showEvent(event);
    edtLoginPassword->setFocus();
    edtLoginPassword->selectAll();
}

bool TFmLogin::CanClose(int AResult)
{
    if (AResult != mrOk)
        return true;
    // Three wrong answers raise FErrorCount from 0 to 3, so the fourth OK ends here before its
    // text is looked at. FShutDown is set before the result becomes mrCancel, which the first test
    // of this method lets through.
    if (FErrorCount >= 3) {
        InfoBox(LoadResString(LanguageCtr_DataMgr::sdxErrorPasswordCount));
        FShutDown = true;
        SetModalResult(mrCancel);
        return false;
    }
    const bool right = FUseRemembered ? FPassword.AcceptsRemembered(FOptions.RememberedPassword())
                                      : FPassword.Accepts(edtLoginPassword->text());
    if (!right) {
        ++FErrorCount;
        InfoBox(LoadResString(LanguageCtr_DataMgr::sdxPasswordError));
        edtLoginPassword->setFocus();
        edtLoginPassword->selectAll();
        return false;
    }
    // Only the hash is remembered; unticking "记住密码" forgets it.
    FOptions.SetRememberedPassword(chbRememberPassword->isChecked() ? FPassword.Hash() : QString());
    FOptions.SetRememberPassword(chbRememberPassword->isChecked());
    FOptions.SetAutoLogin(chbAutoLogin->isChecked());
    FOptions.Save();
    return true;
}

TLoginDialogResult TFmLogin::ShowForm(const TLoginPassword& APassword, IDialogOptions& AOptions)
{
    TFmLogin form(APassword, AOptions);
    if (form.ShowModal() == mrOk)
        return lrOk;
    // Both endings arrive as something other than mrOk; only the flag set in CanClose separates
    // them.
    return form.ShutDown() ? lrShutDown : lrCancel;
}
