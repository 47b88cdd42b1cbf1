// The general options dialog over a connected data centre: what the cloud
// password box stores for each kind of input, the local login password in
// GlobalConfig, the hot keys, the backup folder, and the cloud buttons
// through a fake of the cloud account calls.
#include "TaskListsFixture.h"

#include "core/CloudPassword.h"
#include "core/GeneralOptions.h"
#include "core/PasswordHash.h"
#include "core/SQLite.GlobalConfig.h"
#include "forms/CloudAccountCalls.h"
#include "tasks/ui/Form.GeneralOptions.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <functional>

using namespace TaskListsFixture;

namespace {

// Types each character as a key with that text (QTest::keyClicks takes
// ASCII only).
void TypeText(QWidget* AWidget, const QString& AText)
{
    // Each QChar goes out as its own key click with Key_unknown, so the widget can take the
    // character only from the event's text. A character outside the basic plane would arrive as
    // two halves.
    for (const QChar c : AText)
        QTest::sendKeyEvent(QTest::Click, AWidget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// It has the same 32-digit form as the digests expected below but equals none of them, so a kept
// value can be told from a newly stored one.
const QString StoredDigest = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

// Each test starts with the account bob and StoredDigest saved in the options file. The usual path
// is Opened, some input on the controls, SetModalResult in place of the button, then a comparison
// of GeneralOptions() in memory with Reloaded() from the file.
class GeneralOptionsDialog : public TTaskListsTest {
protected:
    void SetUp() override
    {
        TTaskListsTest::SetUp();
        GeneralOptions().SetCloudUserName(QStringLiteral("bob"));
        GeneralOptions().SetCloudUserPassword(StoredDigest);
        GeneralOptions().Save();
        // The calls are shared by the whole program, so they are emptied here and a test starts
        // without a cloud service unless it calls InstallFake.
        CloudAccountCalls() = {};
    }
    void TearDown() override
    {
        // The fake's functions capture this test object, so they must be gone before the object is
        // destroyed.
        CloudAccountCalls() = {};
        TTaskListsTest::TearDown();
    }
    // Loads the options before showing the form, as a user would find it. The caller owns the
    // form, and a new one is needed wherever a case must start from freshly loaded values.
    std::unique_ptr<TFmGeneralOptions> Opened()
    {
        auto form = std::make_unique<TFmGeneralOptions>();
        form->LoadOptions(GeneralOptions());
        form->show();
        return form;
    }
    // The options as the file holds them.
    std::unique_ptr<TGeneralOptions> Reloaded()
    {
        // A separate object reads the file again, so it shows what was saved and not what was
        // merely set in memory.
        auto options = std::make_unique<TGeneralOptions>(Home.path() + QLatin1Char('/'));
        options->Load();
        return options;
    }
    QString StoredLoginPassword()
    {
        TSQLiteGlobalConfig config(Center->CloudTask());
        config.Load();
        // The marker keeps a missing field apart from an empty stored password, which comes back
        // as an empty string.
        return config.FLoginPassword ? config.FLoginPassword->AsString() : QStringLiteral("<none>");
    }
    // Writes straight to the configuration without the dialog, so a case can begin from a known
    // value.
    void SetStoredLoginPassword(const QString& value) { TSQLiteGlobalConfig(Center->CloudTask()).Save(value); }
    // A fake server: one account, its digest.
    QStringList Calls;
    // Puts functions in place of the three cloud calls and logs each call in Calls, in order. A
    // test must run this before opening the form whose buttons it wants to use, because the
    // buttons are checked against the calls present when the form opens.
    void InstallFake()
    {
        CloudAccountCalls().Login = [this](const QString& user, const QString& digest, QString& error) {
            Calls << QStringLiteral("login %1 %2").arg(user, digest);
            // Only the digest is compared, so a login that sent the plain password, or a digest
            // made from the digest, would fail here.
            if (user == QStringLiteral("bob") && digest == StoredDigest)
                return true;
            error = QStringLiteral("wrong password");
            return false;
        };
        CloudAccountCalls().EditPassword = [this](const QString& user, QString& password, QWidget*) {
            Calls << QStringLiteral("edit %1").arg(user);
            // The new password comes back as plain text. Making the digest is left to the dialog,
            // which the last part of the login test checks.
            password = QStringLiteral("abc");
            return true;
        };
        CloudAccountCalls().Register = [this](QWidget*) {
            Calls << QStringLiteral("register");
            // Registration changes the options and saves them by itself, so the account is in the
            // file before the dialog gets an OK or a Cancel.
            GeneralOptions().SetCloudUserName(QStringLiteral("carol"));
            GeneralOptions().SetCloudUserPassword(CloudPasswordDigest(QStringLiteral("xyz")));
            GeneralOptions().Save();
            return true;
        };
    }
};

TEST_F(GeneralOptionsDialog, TheCloudPasswordBoxStoresADigestOnlyOfANewPassword)
{
    // The box starts with the stored digest as its text, so the dialog has to tell that text from
    // a password the user entered. Input acts on the box, and Stored is the value expected after
    // OK.
    const struct {
        const char* Name;
        std::function<void(QLineEdit*)> Input;
        QString Stored;
    } cases[] = {
        {"untouched", [](QLineEdit*) {}, StoredDigest},
        {"backspace", [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Backspace); }, StoredDigest},
        {"tab, shift, arrows",
         [](QLineEdit* e) {
             // These keys only move about or modify. If they counted as input, tabbing through the
             // page would put a digest of the old digest in the account and lock it out.
             QTest::keyClick(e, Qt::Key_Shift, Qt::ShiftModifier);
             QTest::keyClick(e, Qt::Key_Left);
             QTest::keyClick(e, Qt::Key_End);
             QTest::keyClick(e, Qt::Key_Tab);
         },
         StoredDigest},
        {"abc", [](QLineEdit* e) { QTest::keyClicks(e, QStringLiteral("abc")); },
         QStringLiteral("900150983CD24FB0D6963F7D28E17F72")},
        {"chinese", [](QLineEdit* e) { TypeText(e, QStringLiteral("密码")); },
         QStringLiteral("D2293E30F0C964C5F6242486AA8A483C")},
        {"paste",
         [](QLineEdit* e) {
             // A paste brings text in without any character key, so it shows that new input is
             // noticed by more than typed letters.
             QGuiApplication::clipboard()->setText(QStringLiteral("xyz"));
             QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
         },
         QStringLiteral("D16FB36F0911F878998C136191AF705E")},
        {"typed then emptied",
         [](QLineEdit* e) {
             // An emptied box counts as no new password, so the old digest stays and no digest of
             // an empty text is stored.
             QTest::keyClicks(e, QStringLiteral("a"));
             QTest::keyClick(e, Qt::Key_Backspace);
         },
         StoredDigest},
    };
    for (const auto& c : cases) {
        // An earlier case may have stored another digest, as "abc" does, so the value is put back
        // before the next form loads it.
        GeneralOptions().SetCloudUserPassword(StoredDigest);
        auto form = Opened();
        // The box lies on a page of the tab control, and a widget on a hidden page cannot take the
        // keyboard focus.
        form->pgcOptions->setCurrentWidget(form->tsCloudSync);
        form->activateWindow();
        form->edtCloudSyncPassword->setFocus();
        EXPECT_EQ(form->edtCloudSyncPassword->text(), StoredDigest) << c.Name;
        c.Input(form->edtCloudSyncPassword);
        form->SetModalResult(mrOk);
        EXPECT_EQ(form->ModalResult(), mrOk) << c.Name;
        EXPECT_EQ(GeneralOptions().CloudUserPassword(), c.Stored) << c.Name;
        // Memory and file are both checked, since OK has to update the running options and save
        // them.
        EXPECT_EQ(Reloaded()->CloudUserPassword(), c.Stored) << c.Name;
    }
}

TEST_F(GeneralOptionsDialog, TheLocalLoginPasswordIsStoredHashedAndNeverShown)
{
    const QString oldHash = PasswordHash::Hash(QStringLiteral("old"), 1);
    // A null Password or Confirm means that no key is typed there. Closes tells whether OK is
    // accepted, and Verifies is the password that must match the stored hash afterwards, which is
    // still "old" where the input is refused.
    const struct {
        const char* Name;
        bool Tick;
        const char* Password;
        const char* Confirm;
        bool Closes;
        const char* Verifies; // nullptr: no password stored
    } cases[] = {
        {"untouched", true, nullptr, nullptr, true, "old"},
        {"typed", true, "new", "new", true, "new"},
        {"mismatched", true, "new", "nwe", false, "old"},
        {"blank", true, "  ", "  ", false, "old"},
        {"unticked", false, nullptr, nullptr, true, nullptr},
    };
    for (const auto& c : cases) {
        // Each case starts again from the old hash, because "typed" replaces it and "unticked"
        // removes it.
        SetStoredLoginPassword(oldHash);
        Boxes().Asked.clear();
        auto form = Opened();
        EXPECT_TRUE(form->chbLoginPassword->isChecked()) << c.Name;
        EXPECT_EQ(form->edtPassword->text(), QString()) << c.Name << ": the hash is never shown";
        // The box starts ticked because a password is stored, so one click unticks it.
        if (!c.Tick)
            form->chbLoginPassword->click();
        if (c.Password)
            QTest::keyClicks(form->edtPassword, QString::fromUtf8(c.Password));
        if (c.Confirm)
            QTest::keyClicks(form->edtConfirmPassword, QString::fromUtf8(c.Confirm));
        form->SetModalResult(mrOk);
        EXPECT_EQ(form->ModalResult() == mrOk, c.Closes) << c.Name;
        // The form closes exactly when no message was shown: a refusal has to give a reason, and
        // an accepted input must pass without a question.
        EXPECT_EQ(Boxes().Asked.isEmpty(), c.Closes) << c.Name;
        const QString stored = StoredLoginPassword();
        if (!c.Verifies) {
            EXPECT_TRUE(PasswordHash::IsNoPassword(stored)) << c.Name;
        } else {
            // Both checks are needed: the first rules out a password stored as plain text, the
            // second shows that the hash belongs to the expected password.
            EXPECT_TRUE(PasswordHash::IsHashed(stored)) << c.Name;
            EXPECT_TRUE(PasswordHash::Verify(QString::fromUtf8(c.Verifies), stored)) << c.Name;
        }
    }
    // The list is cleared at the start of each case, so this looks at the last one, "unticked",
    // which closes without a message.
    EXPECT_EQ(Boxes().Asked.size(), 0);
}

TEST_F(GeneralOptionsDialog, HotKeysAreStoredAsShortCutIntegersAndTwoEqualOnesAreRefused)
{
    auto form = Opened();
    // Both boxes are cleared first, so the values read later come from the keys pressed here and
    // not from the loaded options.
    form->hkNewInboxShortCut->SetShortCut(0);
    form->hkShowMainForm->SetShortCut(0);
    QTest::keyClick(form->hkNewInboxShortCut, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(form->hkNewInboxShortCut->ShortCut(), 0) << "a modifier alone is no key";
    QTest::keyClick(form->hkNewInboxShortCut, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(form->hkShowMainForm, Qt::Key_F6);
    EXPECT_TRUE(form->btnOk->isEnabled());
    // Ctrl+I a second time: refused with a message, nothing stored.
    QTest::keyClick(form->hkNewTaskShortCut, Qt::Key_I, Qt::ControlModifier);
    GeneralOptions().SetNewTaskHotKey(1);
    form->SetModalResult(mrOk);
    // mrNone leaves the dialog open for a correction, and the page with the hot keys is brought to
    // the front so the clash can be seen.
    EXPECT_EQ(form->ModalResult(), mrNone);
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_EQ(form->pgcOptions->currentWidget(), form->tsHotKey);
    EXPECT_EQ(GeneralOptions().NewTaskHotKey(), 1);

    QTest::keyClick(form->hkNewTaskShortCut, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    form->SetModalResult(mrOk);
    EXPECT_EQ(form->ModalResult(), mrOk);
    auto stored = Reloaded();
    EXPECT_EQ(stored->NewInboxHotKey(), 16457);
    EXPECT_EQ(stored->ShowMainFormHotKey(), 117);
    EXPECT_EQ(stored->NewTaskHotKey(), 16384 + 8192 + 'T');
}

TEST_F(GeneralOptionsDialog, AnEmptyOrRelativeBackupFolderIsRefused)
{
    // A leading dot does not make a path absolute, so "./bak/" is refused just like "backups".
    for (const QString& folder : {QString(), QStringLiteral("backups"), QStringLiteral("./bak/")}) {
        Boxes().Asked.clear();
        auto form = Opened();
        form->btnAutoBakDirectory->setText(folder);
        form->SetModalResult(mrOk);
        EXPECT_EQ(form->ModalResult(), mrNone) << folder.toStdString();
        EXPECT_EQ(Boxes().Asked.size(), 1);
        EXPECT_EQ(form->pgcOptions->currentWidget(), form->tsAutoBak);
    }
    auto form = Opened();
    form->btnAutoBakDirectory->setText(Home.filePath(QStringLiteral("bak")));
    form->seAutoBakFileCount->setValue(7);
    form->SetModalResult(mrOk);
    EXPECT_EQ(form->ModalResult(), mrOk);
    // The folder was typed without a slash at its end and is stored with one.
    EXPECT_EQ(Reloaded()->AutoBakDirectory(), Home.filePath(QStringLiteral("bak/")));
    EXPECT_EQ(Reloaded()->AutoBakFileCount(), 7);
}

TEST_F(GeneralOptionsDialog, EveryControlLandsInItsKey)
{
    auto form = Opened();
    // OK stays disabled until something is changed, so opening the dialog alone offers nothing to
    // save.
    EXPECT_FALSE(form->btnOk->isEnabled());
    EXPECT_EQ(form->pgcOptions->count(), 6);
    form->cbbDefaultAccount->setCurrentIndex(1);
    form->rbHide->click();
    form->cbbMDIShow->setCurrentIndex(3);
    // A click flips the box, so the results below depend on the starting values: HideDreamImage
    // goes from off to on, HealthRemind from on to off.
    form->chbHideDreamImage->click();
    form->chbHealthRemind->click();
    form->seWorkTime->setValue(90);
    form->seCloudSyncInterval->setValue(15);
    form->edtCloudSyncUserName->setText(QStringLiteral("  bob  "));
    form->chbShowSuccKnowledgeWithStart->click();
    form->SetModalResult(mrOk);
    auto stored = Reloaded();
    EXPECT_EQ(stored->DefaultAccount(), dfaLocal);
    EXPECT_EQ(stored->CloseDialogType(), cdHide);
    EXPECT_EQ(stored->MDIFormType(), mftCalendar);
    EXPECT_TRUE(stored->HideDreamImage());
    EXPECT_FALSE(stored->HealthRemind());
    EXPECT_EQ(stored->WorkTime(), 90);
    EXPECT_EQ(stored->CloudSyncInterval(), 15);
    EXPECT_EQ(GeneralOptions().CloudUserName(), QStringLiteral("  bob  ")) << "taken as typed";
    EXPECT_FALSE(stored->ShowSuccKnowledgeWithStart());
    // No control for the port is touched here, so the saved file must still agree with the options
    // in memory.
    EXPECT_EQ(stored->ProxyPort(), GeneralOptions().ProxyPort());
}

TEST_F(GeneralOptionsDialog, TheCloudButtonsAreDisabledWithoutTheCloudCalls)
{
    auto form = Opened();
    // This form was opened while the calls were empty, and the second one is opened after
    // InstallFake. The difference between them shows that the buttons depend on the calls.
    EXPECT_FALSE(form->btnLogin->isEnabled());
    EXPECT_FALSE(form->btnRegister->isEnabled());
    EXPECT_FALSE(form->btnEditPassword->isEnabled());
    InstallFake();
    auto second = Opened();
    EXPECT_TRUE(second->btnLogin->isEnabled());
}

TEST_F(GeneralOptionsDialog, LoginTestPasswordChangeAndRegistrationGoThroughTheCloudCalls)
{
    InstallFake();
    auto form = Opened();
    form->edtCloudSyncUserName->setText(QStringLiteral(" bob "));
    QTest::mouseClick(form->btnLogin, Qt::LeftButton);
    // The password box was not touched, so the stored digest is sent as it is and not hashed a
    // second time.
    EXPECT_EQ(Calls, QStringList{QStringLiteral("login bob ") + StoredDigest}) << "the name trimmed";
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_EQ(Boxes().Asked[0].Icon, TMsgIcon::Information);

    // A typed password logs in with its digest; the server refuses it.
    form->edtCloudSyncPassword->setFocus();
    QTest::keyClicks(form->edtCloudSyncPassword, QStringLiteral("abc"));
    QTest::mouseClick(form->btnLogin, Qt::LeftButton);
    EXPECT_EQ(Calls.last(), QStringLiteral("login bob 900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_EQ(Boxes().Asked.last().Icon, TMsgIcon::Error);
    EXPECT_EQ(GeneralOptions().CloudUserPassword(), StoredDigest) << "nothing stored";

    // A blank name asks for one and calls nothing.
    Calls.clear();
    form->edtCloudSyncUserName->setText(QStringLiteral("  "));
    QTest::mouseClick(form->btnEditPassword, Qt::LeftButton);
    EXPECT_TRUE(Calls.isEmpty());

    // The registration stores its account itself; Cancel keeps it.
    QTest::mouseClick(form->btnRegister, Qt::LeftButton);
    EXPECT_EQ(form->edtCloudSyncUserName->text(), QStringLiteral("carol"));
    // The new account's digest is now in the form, but it must not count as a typed password, or a
    // later OK would hash it again.
    EXPECT_FALSE(form->InputPassword());
    form->SetModalResult(mrCancel);
    EXPECT_EQ(Reloaded()->CloudUserName(), QStringLiteral("carol"));
    EXPECT_EQ(Reloaded()->CloudUserPassword(), CloudPasswordDigest(QStringLiteral("xyz")));

    // The password change: the new password's digest, stored on OK.
    GeneralOptions().SetCloudUserName(QStringLiteral("bob"));
    // Set in memory without Save, so the file still holds carol's digest. That is why the check
    // before OK expects the digest of "xyz".
    GeneralOptions().SetCloudUserPassword(StoredDigest);
    auto again = Opened();
    Calls.clear();
    QTest::mouseClick(again->btnEditPassword, Qt::LeftButton);
    // The current account is tested by a login first, and the password is edited only after that
    // login succeeds.
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("login bob ") + StoredDigest, QStringLiteral("edit bob")}));
    // The new digest waits in the form until OK, so it can be seen here while the file is still
    // unchanged.
    EXPECT_EQ(again->CloudDigest(), CloudPasswordDigest(QStringLiteral("abc")));
    EXPECT_EQ(Reloaded()->CloudUserPassword(), CloudPasswordDigest(QStringLiteral("xyz"))) << "not before OK";
    again->SetModalResult(mrOk);
    EXPECT_EQ(Reloaded()->CloudUserPassword(), CloudPasswordDigest(QStringLiteral("abc")));
}

TEST_F(GeneralOptionsDialog, CancelWritesNothing)
{
    // An empty password is stored first, so the check at the end expects an empty string, and a
    // "pw" that slipped through would show as a hash.
    SetStoredLoginPassword(QString());
    QFile file(GeneralOptions().FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file is compared byte for byte, so a rewrite that changed any key, even one not
    // touched here, would be noticed.
    const QByteArray before = file.readAll();
    file.close();
    auto form = Opened();
    form->chbLoginPassword->click();
    QTest::keyClicks(form->edtPassword, QStringLiteral("pw"));
    QTest::keyClicks(form->edtConfirmPassword, QStringLiteral("pw"));
    form->seWorkTime->setValue(100);
    form->edtCloudSyncPassword->setFocus();
    QTest::keyClicks(form->edtCloudSyncPassword, QStringLiteral("new"));
    form->SetModalResult(mrCancel);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(StoredLoginPassword(), QString());
    EXPECT_EQ(GeneralOptions().CloudUserPassword(), StoredDigest);
}

} // namespace
