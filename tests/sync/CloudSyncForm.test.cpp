// The synchronisation dialog over a real server, offscreen: a manual run
// and its counters, the start button as a stop button, a silent run with
// nothing listening, the bars during a large run, the texts of every
// outcome (through the main window's command as the registration wires it,
// against the real and a scripted server), and pictures of the dialog
// (DAYMARK_SCREENS_DIR, under Xvfb).
#include "FormsTestSupport.h"

#include "CloudServerProcess.h"
#include "CuttingProxy.h"
#include "DamagedRows.h"
#include "LooksCheck.h"
#include "ScriptedServer.h"
#include "SyncTestSupport.h"
#include "TestSupport.h"
#include "core/AppPaths.h"
#include "core/ClientDataChange.h"
#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/recovery/DatabaseRepair.h"
#include "core/recovery/RepairedCloudRows.h"
#include "core/SettingsScope.h"
#include "sync/ClientSocket.h"
#include "sync/ProtocolDefine.h"
#include "forms/Form.MainForm.h"
#include "forms/ProgramMain.h"
#include "sync/ui/CloudSyncRegistration.h"
#include "sync/ui/Form.CloudSync.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace FormsTest;
using namespace SyncTest;

namespace {

// Gives each test a fresh server process on a temporary directory, with the account "form"
// registered on it, a folder "A" that holds the same account, and a data centre connected on that
// folder. The dialog finds all of it through the program's globals, so a test body need not pass
// it a folder or a centre.
class CloudSyncForm : public TFormsTest {
protected:
    void SetUp() override
    {
        TFormsTest::SetUp();
        FServer = std::make_unique<TestSupport::CloudServerProcess>(
            ServerProgram(), FDir.filePath("server"), QStringList{"--hash-iterations", "1000"});
        ASSERT_TRUE(FServer->Start());
        // The same digest goes to the server's register command and into the folder's account. If
        // the two differed, a run from the dialog would be refused at its login.
        const QString digest = TClientBaseSocket::MD5String("pw");
        TClientUserRegisterSocket s;
        s.Connect(FServer->Host(), FServer->Port());
        ASSERT_TRUE(s.DoCmdRegister("form", digest));
        FFolder = std::make_unique<TSyncFolder>(FDir.filePath("A"));
        ASSERT_TRUE(FFolder->Prepare());
        FFolder->SetAccount("form", digest);
        // The globals are pointed at the folder before the centre is made and connected. The path
        // gets a trailing slash here and in the settings scope.
        SetAppDir(FFolder->Path() + "/");
        FSettings = std::make_unique<TSettingsScope>(FFolder->Path() + "/", QSize(1920, 1080));
        FCenter = std::make_unique<TDataMgrCenter>(TDataMgrCenterHooks{});
        FCenter->Connect();
        SetDataMgrCenter(FCenter.get());
    }
    void TearDown() override
    {
        // The hook is static and outlives the test, while a test may set it to a lambda holding
        // references to its own locals. Left in place, it would reach into a dead stack frame in
        // the next test's run.
        TFmCloudSync::SettingsHook() = nullptr;
        // The global holds a bare pointer, so it is cleared while the centre still exists and
        // before the reset below destroys it.
        SetDataMgrCenter(nullptr);
        // TearDown runs even after a failed assertion in SetUp, and then the centre may not have
        // been made.
        if (FCenter)
            FCenter->Disconnect();
        FCenter.reset();
        FSettings.reset();
        FServer.reset();
        TFormsTest::TearDown();
    }
    // Writes tasks T0 to T(count-1) straight into the task database with ClientModify = 1, the
    // mark of a row waiting for upload. A second call with the same count replaces those rows
    // instead of failing on their keys. Each Remark is blobBytes times "x", so the default of 0
    // gives an empty text.
    void StampTasks(int count, int blobBytes = 0)
    {
        Platform::TSqlDatabase db;
        db.Open(FFolder->DatabaseFile(TCloudSyncDatabase::CloudTask), DatabaseKey());
        // One transaction holds all the inserts. Without it each row would be committed by itself,
        // which would be very slow for the 100000 rows of the large run.
        Platform::TSqlTransaction tx(db);
        Platform::TSqlStatement st(db, "INSERT OR REPLACE INTO Task (TaskID, Subject, Remark, DeleteFlag, CreateDT, "
                                       "UpdateDT, ClientModify) VALUES (?, ?, ?, 0, 1, 1, 1)");
        for (int i = 0; i < count; ++i) {
            st.BindText(1, QStringLiteral("T%1").arg(i));
            st.BindText(2, QStringLiteral("任务 %1").arg(i));
            st.BindText(3, QString(blobBytes, QChar('x')));
            st.Execute();
            // The statement is prepared once and reused, and it must be reset before the next
            // round can bind new values.
            st.Reset();
        }
        tx.Commit();
    }
    // Declared first and so destroyed last: the server's data and the folders of the tests lie
    // beneath this directory.
    QTemporaryDir FDir;
    std::unique_ptr<TestSupport::CloudServerProcess> FServer;
    std::unique_ptr<TSyncFolder> FFolder;
    std::unique_ptr<TSettingsScope> FSettings;
    std::unique_ptr<TDataMgrCenter> FCenter;
};

} // namespace

TEST_F(CloudSyncForm, AManualRunCompletesClearsTheMarkAndHoldsTheUploadCounts)
{
    StampTasks(2);
    // Set by hand, so that finding it false at the end proves that the completed run cleared it.
    FCenter->SetClientDataChange(true);
    std::unique_ptr<TFmCloudSync> form;
    // The handler is registered before ShowForm, which does not return until the dialog closes.
    // All clicks and waits on the open dialog therefore have to happen inside the handler.
    OnModal<TFmCloudSync>([](TFmCloudSync* d) {
        EXPECT_FALSE(d->mmInfo->isVisible());
        QTest::mouseClick(d->btnInfo, Qt::LeftButton);
        EXPECT_TRUE(d->mmInfo->isVisible());
        QTest::mouseClick(d->btnStart, Qt::LeftButton);
        EXPECT_EQ(d->btnStart->text(), "停止同步");
        EXPECT_FALSE(d->chbFullSync->isEnabled());
        EXPECT_FALSE(d->btnChangeUser->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([d] { return !d->Running() && d->LastResult().Completed; }, TestSupport::PatienceMs));
        EXPECT_EQ(d->btnStart->text(), "开始云同步");
        EXPECT_TRUE(d->chbFullSync->isEnabled());
        EXPECT_EQ(d->pbProgress->value(), 100);
        EXPECT_TRUE(d->mmInfo->toPlainText().contains("同步完成"));
        d->SetModalResult(mrCancel);
    });
    // The handler closed the dialog with mrCancel, yet the answer is true: it tells whether a run
    // completed, not which way the dialog was closed. The form passed in keeps the dialog alive,
    // so that its counters can be read afterwards.
    EXPECT_TRUE(TFmCloudSync::ShowForm(form));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->FTaskSyncCount, 2);
    EXPECT_EQ(form->FDiarySyncCount, 0);
    EXPECT_FALSE(FCenter->ClientDataChange());
    EXPECT_EQ(Boxes().Texts(), QStringList{"同步完成"});
}

TEST_F(CloudSyncForm, TheStartButtonStopsARunAndADialogWithoutACompleteRunAnswersFalse)
{
    TCuttingProxy proxy("127.0.0.1", FServer->Port());
    proxy.SetBlackHole(true);
    // Sends the run to the proxy's port instead of the server's, so that it gets no answer and is
    // still under way when the stop is clicked.
    TFmCloudSync::SettingsHook() = [&](TCloudSyncRunSettings& s) { s.Server.Port = proxy.Port(); };
    FCenter->SetClientDataChange(true);
    OnModal<TFmCloudSync>([](TFmCloudSync* d) {
        QTest::mouseClick(d->btnStart, Qt::LeftButton);
        ASSERT_TRUE(d->Running());
        QTest::qWait(300);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(d->btnStart, Qt::LeftButton);
        // Waits for the run object to be gone as well as for the run to end, so that the later
        // click starts a new run on a dialog that has finished with the first.
        EXPECT_TRUE(QTest::qWaitFor([d] { return !d->Running() && d->Run() == nullptr; }, TestSupport::PatienceMs));
        // The bound shows that a stop breaks into a waiting run and does not sit out the response
        // time-out.
        EXPECT_LE(clock.elapsed(), 1000);
        EXPECT_TRUE(d->LastResult().Stopped);
        EXPECT_TRUE(d->mmInfo->toPlainText().contains("同步已停止"));
        // Closing during a second run stops it first.
        QTest::mouseClick(d->btnStart, Qt::LeftButton);
        EXPECT_TRUE(d->Running());
        d->SetModalResult(mrCancel);
    });
    // Neither run completed, so the answer is false, the mark of local changes stays for a later
    // run, and no box is shown for a stop the user asked for.
    EXPECT_FALSE(TFmCloudSync::ShowForm());
    EXPECT_TRUE(FCenter->ClientDataChange());
    EXPECT_TRUE(Boxes().Texts().isEmpty());
}

TEST_F(CloudSyncForm, ASilentRunWithNothingListeningShowsNothingAndLeavesTheMark)
{
    FServer->Stop();
    FCenter->SetClientDataChange(true);
    // The answer is true even though the server is stopped. The failure shows only in the mark,
    // which stays set.
    EXPECT_TRUE(TFmCloudSync::ShowAutoCloudForm());
    EXPECT_TRUE(FCenter->ClientDataChange());
    EXPECT_TRUE(Boxes().Texts().isEmpty());
}

namespace {

using TAct = TScriptedServer::TAction;

QByteArray Reply(const QStringList& lines)
{
    return TScriptedServer::ReplyPacket(lines);
}

// Login, session, a poll that is done at once and a "Download" whose
// reply names a change file of the size.
void ScriptADownloadOf(TScriptedServer& server, qint64 size)
{
    server.Reply(Reply({"Code=0", "UserID=1"}));
    server.Reply(Reply({"Code=0", "SessionID={11111111-2222-3333-4444-555555555555}"}));
    server.Reply(Reply({"Code=0", "Progress=100"}));
    server.Reply(Reply({"Code=0", QStringLiteral("FileSize=%1").arg(size)}));
}

// One ideograph of the basic block U+4E00 to U+9FFF is enough. Full-width punctuation such as "："
// (U+FF1A) lies outside it, and an empty text answers false.
bool HasChinese(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

} // namespace

// Every outcome of a run, from the main window's command as the
// registration wires it: the box at its end and every line of "详细信息"
// hold no English sentence, whatever the server or the socket said. A run
// that kept local changes over the server's says how many and where the
// server's rows went; a refusal for want of disk space says so.
TEST_F(CloudSyncForm, EveryOutcomeShowsItsTextsInChinese)
{
    // The main window's command, as the program registers it.
    auto& registered = ProgramHooks().MainFormHooks;
    // The list of hooks is shared by the whole program. Only the entries added by the registration
    // are called, from index "before" on, and the list is then cut back to its old length so that
    // later tests do not find them.
    const size_t before = registered.size();
    RegisterCloudSync();
    TMainFormHooks hooks;
    for (size_t i = before; i < registered.size(); ++i)
        registered[i](hooks, *FCenter);
    registered.resize(before);
    ASSERT_TRUE(static_cast<bool>(hooks.RunSync));
    // The main window sets the interface language when it is made.
    GeneralOptions().SetLanguage(lgGB2312);

    const QString digest = TClientBaseSocket::MD5String("pw");
    TSyncFolder other(FDir.filePath("B"));
    ASSERT_TRUE(other.Prepare());
    other.SetAccount("form", digest);
    const auto runOther = [&] {
        TCloudSyncRunSettings s;
        s.AppDir = other.Path() + "/";
        s.UserName = "form";
        s.Password = digest;
        s.Server.Port = FServer->Port();
        TCloudSyncRun run(s);
        const TCloudSyncResult r = run.Run();
        // A failed assertion leaves this lambda only, not the test, which would go on to its next
        // step with the failure recorded.
        ASSERT_TRUE(r.Completed) << r.ErrorLog.toStdString();
    };
    // Writes the same key "T" into whichever database it is given, so that stamps in the two
    // folders meet on one row.
    const auto stamp = [](const QString& file, const QString& subject) {
        Platform::TSqlDatabase db;
        db.Open(file, DatabaseKey());
        StampWrite(db, CloudSyncTable("Task"), {{"TaskID", "T"}, {"Subject", subject}, {"CreateDT", qlonglong(1)}});
    };

    std::unique_ptr<TScriptedServer> scripted;
    // A scripted server with the steps.
    const auto script = [&](const QList<TScriptedServer::TStep>& steps) {
        // The server is held outside the lambda because it has to outlive Prepare and serve the
        // run that follows. Making a new one drops the previous one.
        scripted = std::make_unique<TScriptedServer>();
        for (const TScriptedServer::TStep& step : steps)
            scripted->Push(step);
        return scripted->Port();
    };
    struct TCase {
        const char* Name;
        // Prepares what the run meets; answers the port it goes to (0: the
        // real server).
        std::function<int()> Prepare;
        int TimeOutMs;
        bool Completed;
        QStringList Says; // in the box
    };
    // The order matters, because the cases share one folder and one real server. The first uploads
    // task "T", which the repair case then fetches back and the conflict case changes on both
    // sides.
    const std::vector<TCase> cases = {
        {"complete",
         [&] {
             stamp(FFolder->DatabaseFile(TCloudSyncDatabase::CloudTask), "我的");
             return 0;
         },
         10000, true, {"同步完成"}},
        {"after a repair of the cloud account",
         [&] {
             // A task never synchronised, then the task table's page
             // damaged and repaired as 继续 repairs it (the tasks rebuilt
             // from the indexes): the task the server holds comes back, the
             // other stays here, told.
             Platform::TSqlDatabase db;
             db.Open(FFolder->DatabaseFile(TCloudSyncDatabase::CloudTask), DatabaseKey());
             StampWrite(db, CloudSyncTable("Task"), {{"TaskID", "N"}, {"Subject", "从未同步的"}, {"CreateDT", qlonglong(1)}});
             db.Close();
             // The centre lets go of the databases before the file is damaged and repaired beneath
             // it, and connects again before the run.
             FCenter->Disconnect();
             const QString file = FFolder->DatabaseFile(TCloudSyncDatabase::CloudTask);
             TestSupport::DamagePage(file, DamagedRows::RootPage(file, "Task"));
             TDatabaseRepair repair;
             EXPECT_FALSE(RepairedCloudRows::Repair(repair, file, QDateTime::currentDateTime()).Complete());
             FCenter->Connect();
             return 0;
         },
         10000, true, {"同步完成", "这些记录留在本机，修复时补上的值不会上传：\n工作篮“（无主题）”的主题"}},
        {"local changes kept over the server's",
         [&] {
             // Another installation changes the row the server holds, and
             // this one changes it too before it synchronises.
             stamp(other.DatabaseFile(TCloudSyncDatabase::CloudTask), "别处的");
             // The other folder's run must finish before this folder is stamped and synchronised.
             // The server then holds "别处的" while this side has its own unsent "这里的", which makes
             // the one conflict the box counts.
             runOther();
             stamp(FFolder->DatabaseFile(TCloudSyncDatabase::CloudTask), "这里的");
             return 0;
         },
         10000, true, {"同步完成", "1条记录的同一内容在本机和另一台设备上都有修改", "同步冲突", "服务器上的版本另存在", "/Data/Cloud/Conflicts/"}},
        {"a server that stops answering", [&] { return script({{TAct::Stall, {}}}); }, 300, false,
         {"云同步出错：服务器在1秒内没有响应"}},
        {"no room on the disk for the change file",
         [&] {
             script({});
             // Four replies for each of three attempts, since a failing run connects again. The
             // size is 2^50 bytes, and divided by 2^40 that is the "1024.0 TB" of the expected
             // text.
             for (int attempt = 0; attempt < 3; ++attempt)
                 ScriptADownloadOf(*scripted, qint64(1) << 50);
             return scripted->Port();
         },
         10000, false, {"云同步出错：磁盘空间不足：服务器的变更数据有1024.0 TB，磁盘上只有"}},
        {"nothing listening",
         [&] {
             // Taking the port of a scripted server and then destroying that server gives a port
             // on which nothing listens any more, so the connection is refused.
             const int port = script({});
             scripted.reset();
             return port;
         },
         10000, false, {"连接服务器失败：服务器拒绝了连接"}},
        {"the server closes the connection", [&] { return script({{TAct::Close, {}}}); }, 10000, false,
         {"云同步出错：服务器断开了连接"}},
        {"a reply of a broken length", [&] { return script({{TAct::Send, TScriptedServer::LE32(2) + "ab"}}); }, 10000,
         false, {"云同步出错：协议长度错误"}},
        {"a refused login", [&] { return script({{TAct::Send, Reply({"Code=7"})}}); }, 10000, false,
         {"云同步出错：用户不存在或密码错误"}},
        {"the server fails its part",
         [&] {
             // Login and session succeed, so that the failure falls in the poll, where the server
             // answers a progress of -1.
             return script({{TAct::Send, Reply({"Code=0", "UserID=1"})},
                            {TAct::Send, Reply({"Code=0", "SessionID={11111111-2222-3333-4444-555555555555}"})},
                            {TAct::Send, Reply({"Code=0", "Progress=-1"})}});
         },
         10000, false, {"云同步出错：服务器处理同步数据失败"}},
    };
    int picture = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        scripted.reset();
        const int port = c.Prepare();
        const int timeOut = c.TimeOutMs;
        // Port and time-out are captured by value, as the hook is called later, from within the
        // dialog. Port 0 leaves the port of the settings alone, which is the real server's. The
        // 300 ms of the stalled case are told as "1秒" in its text.
        TFmCloudSync::SettingsHook() = [port, timeOut](TCloudSyncRunSettings& s) {
            if (port)
                s.Server.Port = port;
            s.SocketTimeOutMs = timeOut;
            // The limit of a run does not stand before the disk.
            s.DownloadCap = qint64(1) << 62;
        };
        // Drops the boxes of the earlier cases, so that the count below is that of this run alone.
        Boxes().Asked.clear();
        QString log;
        ++picture;
        OnModal<TFmCloudSync>([&](TFmCloudSync* d) {
            QTest::mouseClick(d->btnInfo, Qt::LeftButton);
            QTest::mouseClick(d->btnStart, Qt::LeftButton);
            EXPECT_TRUE(QTest::qWaitFor([d] { return !d->Running() && d->Run() == nullptr; }, TestSupport::PatienceMs));
            // The text is copied out before the dialog is closed, as the command does not hand the
            // dialog back.
            log = d->mmInfo->toPlainText();
            if (!TestSupport::ScreensDir().isEmpty()) {
                EXPECT_TRUE(TestSupport::SaveScreenshot(d, QStringLiteral("FmCloudSync-outcome-%1.png").arg(picture)));
            }
            d->SetModalResult(mrCancel);
        });
        EXPECT_EQ(hooks.RunSync().has_value(), c.Completed);
        // Has to stop the test on failure, because the next line takes the first box without
        // looking.
        ASSERT_EQ(Boxes().Asked.size(), 1) << Boxes().Texts().join(" | ").toStdString();
        const TMessageBoxRequest box = Boxes().Asked[0];
        EXPECT_EQ(box.Icon, c.Completed ? TMsgIcon::Information : TMsgIcon::Error);
        for (const QString& part : c.Says)
            EXPECT_TRUE(box.Text.contains(part)) << box.Text.toStdString();
        // The box text is checked as a whole, the log line by line, so a log line without a single
        // ideograph fails even if it holds no English.
        for (const QString& text : QStringList{box.Caption, box.Text} + log.split('\n', Qt::SkipEmptyParts)) {
            EXPECT_FALSE(TestSupport::HasLatinSentence(text)) << text.toStdString();
            EXPECT_TRUE(HasChinese(text)) << text.toStdString();
        }
        if (!TestSupport::ScreensDir().isEmpty()) {
            std::unique_ptr<QMessageBox> shown = TQtMessageBoxes::Build(box);
            EXPECT_TRUE(TestSupport::SaveScreenshot(shown.get(), QStringLiteral("FmCloudSync-outcome-%1-box.png").arg(picture)));
            shown->close();
        }
    }
    // The log file keeps the English originals of the failures.
    QFile file(FFolder->Path() + "/Config/Daymark.log");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    // This line comes from the case of the server that stops answering, the next one from the case
    // without room on the disk.
    EXPECT_TRUE(written.contains("Synchronization failed: Cloud synchronization error: Read timed out.")) << written.toStdString();
    EXPECT_TRUE(written.contains("Not enough disk space")) << written.toStdString();
}

TEST_F(CloudSyncForm, TheBarsMoveDuringALargeRunAndAPictureIsTakenInTheMiddle)
{
    StampTasks(100000);
    TFmCloudSync form;
    // Sets keep distinct values, so the sizes checked at the end count how many positions each bar
    // showed, not how many signals came.
    std::set<int> overall, step;
    QObject::connect(form.pbProgress, &QProgressBar::valueChanged, [&](int v) { overall.insert(v); });
    QObject::connect(form.pbSubProgress, &QProgressBar::valueChanged, [&](int v) { step.insert(v); });
    bool pictured = false;
    QObject::connect(form.pbProgress, &QProgressBar::valueChanged, [&](int v) {
        // The flag keeps it to one picture should the bar come to 70 again. The picture is taken
        // inside the signal, while the run is still under way.
        if (v == 70 && !pictured && !TestSupport::ScreensDir().isEmpty()) {
            pictured = true;
            if (!form.mmInfo->isVisible())
                QTest::mouseClick(form.btnInfo, Qt::LeftButton);
            EXPECT_TRUE(TestSupport::SaveScreenshot(&form, "FmCloudSync-running.png"));
        }
    });
    // Shown without a modal loop, so the test drives the dialog directly and needs no handler. The
    // connections are made before the click so that they see the bars from the start.
    form.show();
    QTest::mouseClick(form.btnStart, Qt::LeftButton);
    // Allows five minutes, 300000 ms, for the 100000 tasks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Running() && form.Run() == nullptr; }, 300000));
    EXPECT_TRUE(form.LastResult().Completed) << form.LastResult().Error.toStdString();
    EXPECT_EQ(form.FTaskSyncCount, 100000);
    EXPECT_GE(overall.size(), 10u);
    EXPECT_GE(step.size(), 30u);
}
