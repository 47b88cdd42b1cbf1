// The login gate with the real login dialog, driven by typing and clicks
// while its modal loop runs.
#include "FormsTestSupport.h"
#include "forms/DialogOptions.h"
#include "forms/Form.EnterPassword.h"
#include "forms/LoginGate.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace FormsTest;

namespace {

constexpr int Fast = 1000;
const QString Right = QStringLiteral("Pa55-word");
const QString ShutDownText = QStringLiteral("您的密码错误次数超过3次，系统将自动关闭");
const QString WrongText = QStringLiteral("密码错误");

class LoginGate : public TFormsTest {
protected:
    QString Stored = PasswordHash::Hash(Right, Fast);
    TMemoryDialogOptions Options;

    TLoginGateResult RunGate(const QString& stored)
    {
        TLoginGate gate(Options, {}, Fast);
        const TLoginGateResult result = gate.Run(stored);
        DialogShown = gate.DialogShown();
        PasswordToStore = gate.PasswordToStore();
        return result;
    }

    // The user types each text in turn and presses "登录" after each.
    static void TypeAndLogin(const QStringList& texts)
    {
        OnModal<TFmLogin>([texts](TFmLogin* dialog) {
            for (const QString& text : texts) {
                if (dialog->ModalResult() != mrNone)
                    break;
                dialog->edtLoginPassword->clear();
                QTest::keyClicks(dialog->edtLoginPassword, text);
                QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
            }
            if (dialog->ModalResult() == mrNone) {
                ADD_FAILURE() << "the dialog is still open";
                QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
            }
        });
    }

    bool DialogShown = false;
    QString PasswordToStore;
};

TEST_F(LoginGate, ThreeWrongPasswordsThenOkEndsTheProgramWhateverIsTyped)
{
    TypeAndLogin({QStringLiteral("a"), QStringLiteral("b"), Right.toUpper(), Right});
    EXPECT_EQ(RunGate(Stored), TLoginGateResult::End);
    EXPECT_TRUE(DialogShown);
    EXPECT_EQ(Boxes().Texts(), (QStringList{WrongText, WrongText, WrongText, ShutDownText}));
    EXPECT_EQ(Options.SaveCount, 0);
}

TEST_F(LoginGate, TheRightPasswordOpensTheProgram)
{
    TypeAndLogin({QStringLiteral("wrong"), Right});
    EXPECT_EQ(RunGate(Stored), TLoginGateResult::Pass);
    EXPECT_EQ(Boxes().Texts(), QStringList{WrongText});
    EXPECT_EQ(PasswordToStore, QString()); // already a hash
    EXPECT_EQ(Options.SaveCount, 1);
    EXPECT_EQ(Options.FRememberedPassword, QString());
}

TEST_F(LoginGate, CancellingEndsTheProgramAndChangesNoOption)
{
    OnModal<TFmLogin>([](TFmLogin* dialog) { QTest::mouseClick(dialog->btnCancel, Qt::LeftButton); });
    EXPECT_EQ(RunGate(Stored), TLoginGateResult::End);
    OnModal<TFmLogin>([](TFmLogin* dialog) { QTest::keyClick(dialog->edtLoginPassword, Qt::Key_Escape); });
    EXPECT_EQ(RunGate(Stored), TLoginGateResult::End);
    EXPECT_TRUE(Boxes().Asked.isEmpty());
    EXPECT_EQ(Options.SaveCount, 0);
}

TEST_F(LoginGate, NoPasswordPassesWithoutTheDialog)
{
    for (const QString& stored : {QString(), QStringLiteral("   ")}) {
        EXPECT_EQ(RunGate(stored), TLoginGateResult::Pass);
        EXPECT_FALSE(DialogShown);
    }
}

TEST_F(LoginGate, AutomaticLoginPassesOnlyWithAnEqualRememberedPassword)
{
    struct Case {
        const char* Name;
        bool AutoLogin;
        QString Remembered;
        bool Dialog;
    } const cases[] = {
        {"equal", true, Stored, false},
        {"another hash of the same password", true, PasswordHash::Hash(Right, Fast), true},
        {"the password itself", true, Right, true},
        {"none remembered", true, QString(), true},
        {"automatic login off", false, Stored, true},
    };
    for (const Case& c : cases) {
        Options.FAutoLogin = c.AutoLogin;
        Options.FRememberPassword = true;
        Options.FRememberedPassword = c.Remembered;
        if (c.Dialog)
            OnModal<TFmLogin>([](TFmLogin* d) { QTest::mouseClick(d->btnCancel, Qt::LeftButton); });
        EXPECT_EQ(RunGate(Stored), c.Dialog ? TLoginGateResult::End : TLoginGateResult::Pass) << c.Name;
        EXPECT_EQ(DialogShown, c.Dialog) << c.Name;
    }
}

// Ticking both boxes and logging in once lets the next start pass alone;
// the options file receives the hash, never the password.
TEST_F(LoginGate, RememberAndAutoLoginOnceThenTheNextStartPassesAlone)
{
    OnModal<TFmLogin>([](TFmLogin* d) {
        QTest::mouseClick(d->chbRememberPassword, Qt::LeftButton);
        QTest::mouseClick(d->chbAutoLogin, Qt::LeftButton);
        QTest::keyClicks(d->edtLoginPassword, Right);
        QTest::keyClick(d->edtLoginPassword, Qt::Key_Return);
    });
    EXPECT_EQ(RunGate(Stored), TLoginGateResult::Pass);
    EXPECT_TRUE(Options.FRememberPassword);
    EXPECT_TRUE(Options.FAutoLogin);
    EXPECT_EQ(Options.FRememberedPassword, Stored);
    EXPECT_FALSE(Options.FRememberedPassword.contains(Right));

    EXPECT_EQ(RunGate(Stored), TLoginGateResult::Pass);
    EXPECT_FALSE(DialogShown);

    // The password was changed elsewhere: the dialog comes back.
    OnModal<TFmLogin>([](TFmLogin* d) { QTest::mouseClick(d->btnCancel, Qt::LeftButton); });
    EXPECT_EQ(RunGate(PasswordHash::Hash(QStringLiteral("new"), Fast)), TLoginGateResult::End);
    EXPECT_TRUE(DialogShown);
}

TEST_F(LoginGate, ARememberedPasswordIsCheckedWithoutBeingTyped)
{
    Options.FRememberPassword = true;
    Options.FRememberedPassword = Stored;
    OnModal<TFmLogin>([](TFmLogin* d) {
        EXPECT_FALSE(d->edtLoginPassword->text().isEmpty()); // a stand-in, not the password
        EXPECT_TRUE(d->chbRememberPassword->isChecked());
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(RunGate(Stored), TLoginGateResult::Pass);
    EXPECT_TRUE(Boxes().Asked.isEmpty());

    // Typing over the stand-in checks what was typed.
    OnModal<TFmLogin>([](TFmLogin* d) {
        QTest::keyClicks(d->edtLoginPassword, QStringLiteral("x")); // replaces the selected stand-in
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(RunGate(Stored), TLoginGateResult::End);
    EXPECT_EQ(Boxes().Texts(), QStringList{WrongText});
}

// Unticking "记住密码" erases the remembered password from the options.
TEST_F(LoginGate, UntickingRememberPasswordErasesTheRememberedPassword)
{
    Options.FRememberPassword = true;
    Options.FRememberedPassword = Stored;
    OnModal<TFmLogin>([](TFmLogin* d) {
        QTest::mouseClick(d->chbRememberPassword, Qt::LeftButton);
        d->edtLoginPassword->clear();
        QTest::keyClicks(d->edtLoginPassword, Right);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(RunGate(Stored), TLoginGateResult::Pass);
    EXPECT_FALSE(Options.FRememberPassword);
    EXPECT_EQ(Options.FRememberedPassword, QString());
    EXPECT_EQ(Options.SaveCount, 1);
}

// A database of an older version holds the password in the clear.
TEST_F(LoginGate, AClearTextPasswordOfAnOlderVersionIsReplacedByItsHash)
{
    const QString old = QStringLiteral("abc");
    OnModal<TFmLogin>([](TFmLogin* d) {
        QTest::keyClicks(d->edtLoginPassword, QStringLiteral("ABC"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        d->edtLoginPassword->clear();
        QTest::mouseClick(d->chbRememberPassword, Qt::LeftButton);
        QTest::keyClicks(d->edtLoginPassword, QStringLiteral("abc"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(RunGate(old), TLoginGateResult::Pass);
    EXPECT_EQ(Boxes().Texts(), QStringList{WrongText});
    ASSERT_TRUE(PasswordHash::IsHashed(PasswordToStore));
    EXPECT_TRUE(PasswordHash::Verify(old, PasswordToStore));
    EXPECT_EQ(Options.FRememberedPassword, PasswordToStore);

    // Automatic login with the clear text an older version remembered.
    Options.FAutoLogin = true;
    Options.FRememberedPassword = old;
    Options.SaveCount = 0;
    EXPECT_EQ(RunGate(old), TLoginGateResult::Pass);
    EXPECT_FALSE(DialogShown);
    ASSERT_TRUE(PasswordHash::Verify(old, PasswordToStore));
    EXPECT_EQ(Options.FRememberedPassword, PasswordToStore);
    EXPECT_EQ(Options.SaveCount, 1);
    // Once the caller stored the hash, the next start passes alone.
    EXPECT_EQ(RunGate(PasswordToStore), TLoginGateResult::Pass);
    EXPECT_FALSE(DialogShown);
}

TEST_F(LoginGate, TheLoginDialogHasNoOwnerAndFocusesThePassword)
{
    TFmBase main;
    TFmBase::SetMainForm(&main);
    OnModal<TFmLogin>([](TFmLogin* d) {
        EXPECT_EQ(d->parentWidget(), nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Daymark时间管理"));
        EXPECT_EQ(d->focusWidget(), d->edtLoginPassword);
        EXPECT_EQ(d->DefaultButton(), d->btnOk);
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(RunGate(Stored), TLoginGateResult::End);
}

// ---------------------------------------------------------------- the password prompt

class EnterPassword : public LoginGate {};

TEST_F(EnterPassword, BlankEntriesOnlyAskAgain)
{
    OnModal<TFmEnterPassword>([](TFmEnterPassword* d) {
        for (int i = 0; i < 5; ++i)
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        QTest::keyClicks(d->edtPassword, QStringLiteral("  "));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        EXPECT_EQ(d->ErrorCount(), 0);
        d->edtPassword->setText(Right);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(TFmEnterPassword::ShowForm(Stored, nullptr), epOk);
    EXPECT_EQ(Boxes().Texts(), QStringList(6, QStringLiteral("输入密码")));
}

TEST_F(EnterPassword, ThreeWrongPasswordsThenOkShutsDown)
{
    OnModal<TFmEnterPassword>([](TFmEnterPassword* d) {
        for (const QString& text : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), Right}) {
            d->edtPassword->setText(text);
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        }
    });
    EXPECT_EQ(TFmEnterPassword::ShowForm(Stored, nullptr), epShutDown);
    EXPECT_EQ(Boxes().Texts(), (QStringList{WrongText, WrongText, WrongText, ShutDownText}));
}

TEST_F(EnterPassword, EscapeClosesWithoutAResult)
{
    OnModal<TFmEnterPassword>([](TFmEnterPassword* d) { QTest::keyClick(d->edtPassword, Qt::Key_Escape); });
    EXPECT_EQ(TFmEnterPassword::ShowForm(Stored, nullptr), epCancel);
    OnModal<TFmEnterPassword>([](TFmEnterPassword* d) {
        QTest::keyClick(d->edtPassword, Qt::Key_Escape, Qt::ShiftModifier); // not with Shift
        EXPECT_EQ(d->ModalResult(), mrNone);
        d->close();
    });
    EXPECT_EQ(TFmEnterPassword::ShowForm(Stored, nullptr), epCancel);
}

TEST_F(EnterPassword, NoPasswordSetAsksNothing)
{
    EXPECT_EQ(TFmEnterPassword::ShowForm(QString(), nullptr), epOk);
    EXPECT_EQ(TFmEnterPassword::ShowForm(QStringLiteral(" "), nullptr), epOk);
}

} // namespace
