// The cloud account dialogs, offscreen, against the scripted server: what
// they send, what they store in the general options, and the message of
// every failure. How the three dialogs look (LooksCheck.h), with their
// pictures when DAYMARK_SCREENS_DIR is set (tools/screens.sh).
#include "CloudDialogsFixture.h"
#include "ScriptedServer.h"

#include "core/GeneralOptions.h"
#include "core/SettingsScope.h"
#include "core/AppPaths.h"
#include "sync/ClientSocket.h"
#include "sync/ui/Form.CloudSyncLogin.h"
#include "sync/ui/Form.CloudSyncRegister.h"
#include "sync/ui/Form.EditPassword.h"

#include "TestSupport.h"

#include "LooksCheck.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace FormsTest;

namespace {

using TAct = TScriptedServer::TAction;

// Builds a success reply: the result line first, then the extra lines in the given order, so
// Ok({"UserID=1"}) carries "Code=0" and "UserID=1".
QByteArray Ok(const QStringList& more = {})
{
    return TScriptedServer::ReplyPacket(QStringList{"Code=0"} + more);
}

QByteArray Code(int code)
{
    return TScriptedServer::ReplyPacket({QStringLiteral("Code=%1").arg(code)});
}

// Reads the options as saved on disk, not as held in memory, so a test can tell a changed setting
// from a saved one. A file that cannot be opened reads as empty text.
QString OptionsFile(const QTemporaryDir& home)
{
    QFile file(home.path() + "/Config/GeneralOptions.ini");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class CloudDialogs : public TCloudDialogsTest {
protected:
    // The address override goes before the base fixture drops the settings, the reverse of the
    // order in which they were set up.
    void TearDown() override
    {
        FEnv.reset();
        TCloudDialogsTest::TearDown();
    }
    void PointAt(const QString& address)
    {
        // The old guard must be gone before the new one is made. Assignment alone would construct
        // the new guard first and destroy the old one afterwards, so whatever the old one puts
        // back would land on top of the new address.
        FEnv.reset();
        FEnv = std::make_unique<TestSupport::ScopedEnv>("DAYMARK_CLOUD_SERVER", address.toUtf8());
    }
    // Takes the digest as it is and hashes nothing, so a test may store a plain marker such as
    // "KEEP". Save writes the file that OptionsFile later reads.
    void StoreAccount(const QString& name, const QString& digest)
    {
        GeneralOptions().SetCloudUserName(name);
        GeneralOptions().SetCloudUserPassword(digest);
        GeneralOptions().Save();
    }

    std::unique_ptr<TestSupport::ScopedEnv> FEnv;
};

// Types text into a line edit as keys.
void Type(QLineEdit* edit, const QString& text)
{
    // Keys rather than setText, so that the box's own key handling runs; the login cases depend on
    // it, since the first key replaces the stored content.
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

} // namespace

TEST_F(CloudDialogs, LoginSendsAndStoresTheDigest)
{
    // No case types "old", so finding this digest in the command shows that it came from the
    // options and not from the box.
    const QString stored = TClientBaseSocket::MD5String("old");
    struct Case {
        const char* Name;
        std::function<void(TFmCloudSyncLogin*)> Act;
        // The same digest is expected in the command, in the options in memory and in the saved
        // file.
        QString SentPassword;
        QString StoredName;
    };
    const std::vector<Case> cases = {
        {"untouched box: the stored digest", [](TFmCloudSyncLogin*) {}, stored, "user"},
        {"one typed character replaces the box",
         [](TFmCloudSyncLogin* d) {
             // The box is filled when the dialog opens. Reading back exactly "k" shows that the
             // key replaced that content instead of being added to it.
             Type(d->edtUserPassword, "k");
             EXPECT_EQ(d->edtUserPassword->text(), "k");
         },
         TClientBaseSocket::MD5String("k"), "user"},
        {"backspace empties, then typing", [](TFmCloudSyncLogin* d) {
             // One Backspace clears the whole box, not just its last character.
             QTest::keyClick(d->edtUserPassword, Qt::Key_Backspace);
             EXPECT_EQ(d->edtUserPassword->text(), "");
             Type(d->edtUserPassword, "ab");
         },
         TClientBaseSocket::MD5String("ab"), "user"},
        {"name trimmed", [](TFmCloudSyncLogin* d) { d->edtUserName->setText("  新用户 "); }, stored, "新用户"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each round starts from the same account, because a successful login stores its own name
        // and digest: after the "k" case the options hold the digest of "k".
        StoreAccount("user", stored);
        TScriptedServer server;
        // One reply is enough, as a login with this dialog is a single command; the count is
        // checked below.
        server.Reply(Ok({"UserID=1"}));
        PointAt(server.Address());
        bool done = false;
        // The handler has to be registered before ShowForm, which returns only once the dialog has
        // closed.
        OnModal<TFmCloudSyncLogin>([&](TFmCloudSyncLogin* d) {
            EXPECT_EQ(d->edtUserName->text(), "user");
            c.Act(d);
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
            // A failed login leaves the dialog open, and ShowForm would then not return.
            // Cancelling it lets the test go on and report the boxes that were shown.
            if (d->ModalResult() != mrOk) {
                ADD_FAILURE() << "still open: " << Boxes().Texts().join(" | ").toStdString();
                d->SetModalResult(mrCancel);
            }
            done = true;
        });
        EXPECT_TRUE(TFmCloudSyncLogin::ShowForm());
        EXPECT_TRUE(done);
        ASSERT_EQ(server.Commands().size(), 1);
        // The line end is part of the search, so the value must be the digest and nothing after
        // it.
        EXPECT_TRUE(server.Commands()[0].contains("Password=" + c.SentPassword + "\r\n"));
        EXPECT_EQ(server.Connections()[0].Role, 2);
        EXPECT_EQ(GeneralOptions().CloudUserName(), c.StoredName);
        EXPECT_EQ(GeneralOptions().CloudUserPassword(), c.SentPassword);
        const QString file = OptionsFile(FHome);
        EXPECT_TRUE(file.contains("CloudUserPassword=" + c.SentPassword));
        EXPECT_TRUE(file.contains("CloudUserName=" + c.StoredName));
        EXPECT_TRUE(Boxes().Asked.isEmpty());
    }
}

TEST_F(CloudDialogs, FailuresShowTheirMessageAndStoreNothing)
{
    struct Case {
        const char* Name;
        // Left empty where no reply is needed: the input is refused before a command is due, or
        // nobody listens.
        std::function<void(TScriptedServer&)> Script;
        bool Listening;
        std::function<void(TFmModal*)> Fill; // then the default button
        TMsgIcon Icon;
        // Empty means that no exact text is given. The icon is still compared, and with Listening
        // false the text must be the refused connection's.
        QString Text;
        int Dialog; // 0 login, 1 register, 2 password
    };
    // The returned handlers capture by value because they run long after the factory's reference
    // parameters are gone. Their casts rely on the Dialog number in the same row naming the
    // matching form.
    const auto login = [](const QString& name, const QString& password) {
        return [=](TFmModal* m) {
            auto* d = static_cast<TFmCloudSyncLogin*>(m);
            d->edtUserName->setText(name);
            // The box opens with the stored password in it, so it is emptied first; otherwise the
            // blank password case would not start from an empty box.
            QTest::keyClick(d->edtUserPassword, Qt::Key_Backspace);
            if (!password.isEmpty())
                Type(d->edtUserPassword, password);
        };
    };
    const auto reg = [](const QString& name, const QString& password, const QString& confirm) {
        return [=](TFmModal* m) {
            auto* d = static_cast<TFmCloudSyncRegister*>(m);
            d->edtUserName->setText(name);
            d->edtUserPassword->setText(password);
            d->edtConfirmPassword->setText(confirm);
        };
    };
    const auto pw = [](const QString& old, const QString& fresh, const QString& confirm) {
        return [=](TFmModal* m) {
            auto* d = static_cast<TFmEditPassword*>(m);
            d->edtOldPassword->setText(old);
            d->edtNewPassword->setText(fresh);
            d->edtConfirmPassword->setText(confirm);
        };
    };
    // The register rows with a code script two replies, since the dialog sends "Active" first and
    // the registration second; the refusal must answer the second. Code 14 carries seconds but the
    // message gives minutes, rounded up: 121 seconds are just over 2 minutes and read as 3. The
    // row with "a" and "A" shows that the confirmation is compared with regard to case.
    const std::vector<Case> cases = {
        {"login: blank name", {}, true, login("   ", "x"), TMsgIcon::Information, {}, 0},
        {"login: blank password", {}, true, login("u", "  "), TMsgIcon::Information, {}, 0},
        {"login: nothing listening", {}, false, login("u", "x"), TMsgIcon::Error, {}, 0},
        {"login: code 7", [](TScriptedServer& s) { s.Reply(Code(7)); }, true, login("u", "x"), TMsgIcon::Error,
         "用户不存在或密码错误", 0},
        {"login: code 14 and the seconds to wait",
         [](TScriptedServer& s) { s.Reply(TScriptedServer::ReplyPacket({"Code=14", "RetryAfter=121"})); }, true,
         login("u", "x"), TMsgIcon::Error, "登录失败次数过多，请3分钟后再试", 0},
        {"register: blank name", {}, true, reg("\t", "a", "a"), TMsgIcon::Information, {}, 1},
        {"register: blank password", {}, true, reg("u", " ", " "), TMsgIcon::Information, {}, 1},
        {"register: confirmation differs", {}, true, reg("u", "a", "A"), TMsgIcon::Information, {}, 1},
        {"register: code 9", [](TScriptedServer& s) { s.Reply(Ok()); s.Reply(Code(9)); }, true, reg("u", "a", "a"),
         TMsgIcon::Information, "用户已存在", 1},
        {"register: code 10", [](TScriptedServer& s) { s.Reply(Ok()); s.Reply(Code(10)); }, true, reg("u", "a", "a"),
         TMsgIcon::Information, "服务器不接受新用户注册", 1},
        {"register: code 13", [](TScriptedServer& s) { s.Reply(Ok()); s.Reply(Code(13)); }, true, reg("u", "a", "a"),
         TMsgIcon::Information, "注册太频繁，请稍后再试", 1},
        {"register: code 11", [](TScriptedServer& s) { s.Reply(Ok()); s.Reply(Code(11)); }, true, reg("u", "a", "a"),
         TMsgIcon::Information, "服务器的用户数已满，不能再注册", 1},
        {"register: nothing listening", {}, false, reg("u", "a", "a"), TMsgIcon::Error, {}, 1},
        {"password: blank old password", {}, true, pw("  ", "n", "n"), TMsgIcon::Information, {}, 2},
        {"password: confirmation differs", {}, true, pw("o", "n", "m"), TMsgIcon::Information, {}, 2},
        {"password: code 7", [](TScriptedServer& s) { s.Reply(Code(7)); }, true, pw("o", "n", "n"),
         TMsgIcon::Error, "用户不存在或密码错误", 2},
        {"password: nothing listening", {}, false, pw("o", "n", "n"), TMsgIcon::Error, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StoreAccount("keep", "KEEP");
        // Taken after StoreAccount, so that the comparison at the end sees only what the dialog
        // itself wrote.
        const QString before = OptionsFile(FHome);
        // The list of shown boxes carries over from case to case, and exactly one is expected for
        // each.
        Boxes().Asked.clear();
        auto server = std::make_unique<TScriptedServer>();
        if (c.Script)
            c.Script(*server);
        if (c.Listening) {
            PointAt(server->Address());
        } else {
            // The address is copied while the server still exists. Its port was open a moment ago
            // and is closed now, so the connection is refused at once, which is the message
            // expected below.
            const QString address = server->Address();
            server.reset(); // nobody listens there now
            PointAt(address);
        }
        const auto act = [&](TFmModal* d) {
            c.Fill(d);
            // Return goes to the dialog and not to a button, so this also checks that the right
            // button is the default one.
            QTest::keyClick(d, Qt::Key_Return);
            // The dialog stays open with its input; then it is cancelled.
            EXPECT_EQ(d->ModalResult(), mrNone);
            EXPECT_TRUE(d->isVisible());
            QTest::keyClick(d, Qt::Key_Escape);
        };
        // Starts as true so that the check below needs a real false from ShowForm.
        bool result = true;
        if (c.Dialog == 0) {
            OnModal<TFmCloudSyncLogin>(act);
            result = TFmCloudSyncLogin::ShowForm();
        } else if (c.Dialog == 1) {
            OnModal<TFmCloudSyncRegister>(act);
            result = TFmCloudSyncRegister::ShowForm();
        } else {
            OnModal<TFmEditPassword>(act);
            QString fresh;
            result = TFmEditPassword::ShowForm("keep", fresh);
        }
        EXPECT_FALSE(result);
        // An assertion, not an expectation, because the lines below index the first box.
        ASSERT_EQ(Boxes().Asked.size(), 1);
        EXPECT_EQ(Boxes().Asked[0].Icon, c.Icon);
        if (!c.Text.isEmpty()) {
            EXPECT_EQ(Boxes().Asked[0].Text, c.Text);
        } else if (!c.Listening) {
            EXPECT_EQ(Boxes().Asked[0].Text, "连接服务器失败：服务器拒绝了连接");
        }
        // Covers the rows without an expected text too: no message may hold a Latin sentence in
        // the Chinese interface.
        EXPECT_FALSE(TestSupport::HasLatinSentence(Boxes().Asked[0].Text)) << Boxes().Asked[0].Text.toStdString();
        EXPECT_EQ(OptionsFile(FHome), before);
        EXPECT_EQ(GeneralOptions().CloudUserName(), "keep");
    }
}

TEST_F(CloudDialogs, RegisterChangePasswordAndCancel)
{
    {
        // A registration from the login dialog closes it with OK and stores
        // the new account.
        StoreAccount("", "");
        TScriptedServer server;
        server.Reply(Ok());
        server.Reply(Ok());
        PointAt(server.Address());
        // The handlers nest because the dialogs do. The inner one must be registered before the
        // click on btnRegister, which opens the registration dialog and returns after it has
        // closed. The outer one sets no result itself, so the true from ShowForm comes from the
        // registration.
        OnModal<TFmCloudSyncLogin>([&](TFmCloudSyncLogin* login) {
            OnModal<TFmCloudSyncRegister>([](TFmCloudSyncRegister* d) {
                EXPECT_EQ(d->windowTitle(), "注册云同步用户");
                d->edtUserName->setText(" 张三 ");
                d->edtUserPassword->setText("密码");
                d->edtConfirmPassword->setText("密码");
                QTest::mouseClick(d->btnRegister, Qt::LeftButton);
            });
            QTest::mouseClick(login->btnRegister, Qt::LeftButton);
        });
        EXPECT_TRUE(TFmCloudSyncLogin::ShowForm());
        EXPECT_EQ(GeneralOptions().CloudUserName(), "张三");
        // The digest is written out instead of computed with MD5String, so a change in that
        // function, or in the encoding of the text it hashes, fails here.
        EXPECT_EQ(GeneralOptions().CloudUserPassword(), "D2F24F1A4894E2C493E11FFA4052E0CA");
        EXPECT_FALSE(OptionsFile(FHome).contains("密码"));
        EXPECT_EQ(Boxes().Texts(), QStringList{"云同步帐户注册成功"});
        const QStringList commands = server.Commands();
        ASSERT_EQ(commands.size(), 2);
        EXPECT_TRUE(commands[0].contains("Command=Active"));
        EXPECT_TRUE(commands[1].contains("UserName=张三\r\n"));
        EXPECT_EQ(server.Connections()[0].Role, 1);
    }
    {
        // An empty new password sends the digest of the empty text; the
        // dialog hands the clear new password back and stores nothing.
        StoreAccount("user", "STORED");
        const QString before = OptionsFile(FHome);
        TScriptedServer server;
        // Two replies for two commands: the login with the old password, then the change.
        server.Reply(Ok({"UserID=1"}));
        server.Reply(Ok());
        PointAt(server.Address());
        OnModal<TFmEditPassword>([](TFmEditPassword* d) {
            EXPECT_EQ(d->windowTitle(), "修改密码");
            d->edtOldPassword->setText("abc");
            QTest::mouseClick(d->btnLogin, Qt::LeftButton);
        });
        // A value that the dialog cannot produce from its empty box, so the check below proves
        // that the result was written.
        QString fresh = "unchanged";
        EXPECT_TRUE(TFmEditPassword::ShowForm(" user ", fresh));
        EXPECT_EQ(fresh, "");
        const QStringList commands = server.Commands();
        ASSERT_EQ(commands.size(), 2);
        // The first digest is the MD5 of "abc". The old password goes out twice, in the login and
        // again beside the new one. The name was passed as " user " and is sent trimmed.
        EXPECT_TRUE(commands[0].contains("UserName=user\r\nPassword=90DAD17FCFF9DC007EECF3757E79146E\r\n"));
        EXPECT_TRUE(commands[1].contains("Password=90DAD17FCFF9DC007EECF3757E79146E\r\n"
                                          "NetDdltljyh=N67J2WN26T79U915V5918350PTR3685U\r\n"));
        EXPECT_EQ(OptionsFile(FHome), before);
    }
    {
        // "取消" contacts nothing.
        TScriptedServer server;
        // The server does listen here, so an empty list of connections means that none was tried.
        PointAt(server.Address());
        OnModal<TFmEditPassword>([](TFmEditPassword* d) {
            d->edtOldPassword->setText("abc");
            QTest::mouseClick(d->btnCancel, Qt::LeftButton);
        });
        QString fresh;
        EXPECT_FALSE(TFmEditPassword::ShowForm("user", fresh));
        EXPECT_TRUE(server.Connections().isEmpty());
    }
}

TEST_F(CloudDialogs, Screens)
{
    // Stored before the login dialog is built, because that dialog shows the stored account.
    StoreAccount("张三", TClientBaseSocket::MD5String("x"));
    // Checks a form built directly, without ShowForm or a server, and closes it before the next
    // one is made.
    const auto shoot = [&](QWidget* w, const char* file) {
        TestSupport::CheckLooks(w, QLatin1String(file));
        w->close();
    };
    TFmCloudSyncLogin login;
    shoot(&login, "cloud-login.png");
    TFmCloudSyncRegister reg;
    shoot(&reg, "cloud-register.png");
    TFmEditPassword password("张三");
    shoot(&password, "cloud-password.png");
}
