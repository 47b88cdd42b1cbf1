// The cloud account dialogs against the real daymark-server on loopback:
// register, log in with the stored digest, change the password; afterwards
// only the new password logs in.
#include "CloudDialogsFixture.h"

#include "CloudServerProcess.h"
#include "TestSupport.h"
#include "core/AppPaths.h"
#include "core/GeneralOptions.h"
#include "core/SettingsScope.h"
#include "sync/ClientSocket.h"
#include "sync/ui/Form.CloudSyncLogin.h"
#include "sync/ui/Form.CloudSyncRegister.h"
#include "sync/ui/Form.EditPassword.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace FormsTest;

namespace {

// Asks the server over a connection of its own, past the dialogs and the stored options, so the
// answer depends only on the accounts the server holds.
bool LogsIn(const TestSupport::CloudServerProcess& server, const QString& name, const QString& password)
{
    TClientSyncDownloadSocket s;
    s.Connect(server.Host(), server.Port());
    return s.DoCmdLogin(name, password);
}

class CloudDialogsServer : public TCloudDialogsTest {};

} // namespace

TEST_F(CloudDialogsServer, RegisterLogInAndChangeThePassword)
{
    // The server keeps its data in a subfolder of the test's temporary folder, so the accounts
    // start empty and go away with it.
    TestSupport::CloudServerProcess server(QStringLiteral(DAYMARK_SERVER_BIN), FHome.path() + "/server",
                                           {QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();

    // Register from the login dialog.
    OnModal<TFmCloudSyncLogin>([&](TFmCloudSyncLogin* login) {
        // Registered inside the outer handler and before the click that opens the registration
        // dialog, as that click returns only after the dialog has closed.
        OnModal<TFmCloudSyncRegister>([](TFmCloudSyncRegister* d) {
            d->edtUserName->setText(" 张三 ");
            d->edtUserPassword->setText("旧密码");
            d->edtConfirmPassword->setText("旧密码");
            QTest::mouseClick(d->btnRegister, Qt::LeftButton);
        });
        QTest::mouseClick(login->btnRegister, Qt::LeftButton);
    });
    EXPECT_TRUE(TFmCloudSyncLogin::ShowForm());
    EXPECT_EQ(Boxes().Texts(), QStringList{"云同步帐户注册成功"});
    EXPECT_EQ(GeneralOptions().CloudUserName(), "张三");
    // The password is typed in clear, while the options must hold its digest.
    EXPECT_EQ(GeneralOptions().CloudUserPassword(), TClientBaseSocket::MD5String("旧密码"));

    // Log in with the stored digest (the box left untouched).
    Boxes().Asked.clear();
    // No box is touched, so the login can succeed only with the name and digest that the
    // registration stored.
    OnModal<TFmCloudSyncLogin>([](TFmCloudSyncLogin* d) {
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        // If the server refuses, the dialog stays open and would hold up the test. Cancelling
        // makes ShowForm return false, and the boxes' texts are then printed with the failure.
        if (d->ModalResult() != mrOk)
            d->SetModalResult(mrCancel);
    });
    EXPECT_TRUE(TFmCloudSyncLogin::ShowForm()) << Boxes().Texts().join(" | ").toStdString();

    // Change the password.
    OnModal<TFmEditPassword>([](TFmEditPassword* d) {
        d->edtOldPassword->setText("旧密码");
        d->edtNewPassword->setText("新密码");
        d->edtConfirmPassword->setText("新密码");
        QTest::mouseClick(d->btnLogin, Qt::LeftButton);
        if (d->ModalResult() != mrOk)
            d->SetModalResult(mrCancel);
    });
    QString fresh;
    EXPECT_TRUE(TFmEditPassword::ShowForm("张三", fresh)) << Boxes().Texts().join(" | ").toStdString();
    // The caller gets the new password in clear, not its digest.
    EXPECT_EQ(fresh, "新密码");

    // The pair belongs together: the old password must fail and the new one work on the same
    // server, which shows that the change replaced the password there and not just in the dialog.
    EXPECT_FALSE(LogsIn(server, "张三", "旧密码"));
    EXPECT_TRUE(LogsIn(server, "张三", "新密码"));
    EXPECT_EQ(server.Stop(), 0);
}

// A server closed to registration, full, or over its rate of new accounts
// refuses with its reason, shown in the registration dialog, which stays
// open; nothing is stored.
TEST_F(CloudDialogsServer, ARefusedRegistrationSaysWhy)
{
    // A limit of 0 is already reached by the first registration, so no case has to create accounts
    // beforehand.
    const struct {
        const char* Name;
        QStringList Args;
        QString Text;
    } cases[] = {
        {"closed", {QStringLiteral("--registration"), QStringLiteral("closed")}, "服务器不接受新用户注册"},
        {"full", {QStringLiteral("--max-accounts"), QStringLiteral("0")}, "服务器的用户数已满，不能再注册"},
        {"too frequent", {QStringLiteral("--accounts-per-address"), QStringLiteral("0")}, "注册太频繁，请稍后再试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case has a data folder of its own, such as "server-closed", so no account or count
        // carries over to the next.
        TestSupport::CloudServerProcess server(QStringLiteral(DAYMARK_SERVER_BIN),
                                               FHome.path() + "/server-" + QLatin1String(c.Name),
                                               QStringList{QStringLiteral("--hash-iterations"), QStringLiteral("1000")}
                                                   + c.Args);
        ASSERT_TRUE(server.Start()) << server.Log().toStdString();
        // The texts are compared as a whole list, so a message left from the previous case would
        // fail this one.
        Boxes().Asked.clear();
        OnModal<TFmCloudSyncRegister>([](TFmCloudSyncRegister* d) {
            d->edtUserName->setText("李四");
            d->edtUserPassword->setText("密码");
            d->edtConfirmPassword->setText("密码");
            QTest::mouseClick(d->btnRegister, Qt::LeftButton);
            // The click has returned and no result is set: the refusal left the dialog open with
            // its input. It is then cancelled so that ShowForm can return.
            EXPECT_EQ(d->ModalResult(), mrNone);
            EXPECT_TRUE(d->isVisible());
            d->SetModalResult(mrCancel);
        });
        EXPECT_FALSE(TFmCloudSyncRegister::ShowForm());
        EXPECT_EQ(Boxes().Texts(), QStringList{c.Text});
        // Nothing in this test stores an account beforehand, so the name must still be empty after
        // each refusal.
        EXPECT_EQ(GeneralOptions().CloudUserName(), QString());
        // Checks the server's side as well: the refused name must not have become an account. This
        // has to come before Stop.
        EXPECT_FALSE(LogsIn(server, "李四", "密码"));
        EXPECT_EQ(server.Stop(), 0);
    }
}
