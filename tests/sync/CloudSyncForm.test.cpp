// The synchronisation dialog over a real server, offscreen: a manual run
// and its counters, the start button as a stop button, a silent run with
// nothing listening, the bars during a large run, and a picture of the
// dialog in the middle of a run (DAYMARK_SCREENS_DIR, under Xvfb).
#include "FormsTestSupport.h"

#include "CloudServerProcess.h"
#include "CuttingProxy.h"
#include "SyncTestSupport.h"
#include "TestSupport.h"
#include "core/AppPaths.h"
#include "core/ClientDataChange.h"
#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/SettingsScope.h"
#include "sync/ClientSocket.h"
#include "sync/ProtocolDefine.h"
#include "sync/ui/Form.CloudSync.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace FormsTest;
using namespace SyncTest;

namespace {

class CloudSyncForm : public TFormsTest {
protected:
    void SetUp() override
    {
        TFormsTest::SetUp();
        FServer = std::make_unique<TestSupport::CloudServerProcess>(
            ServerProgram(), FDir.filePath("server"), QStringList{"--hash-iterations", "1000"});
        ASSERT_TRUE(FServer->Start());
        const QString digest = TClientBaseSocket::MD5String("pw");
        TClientUserRegisterSocket s;
        s.Connect(FServer->Host(), FServer->Port());
        ASSERT_TRUE(s.DoCmdRegister("form", digest));
        FFolder = std::make_unique<TSyncFolder>(FDir.filePath("A"));
        ASSERT_TRUE(FFolder->Prepare());
        FFolder->SetAccount("form", digest);
        SetAppDir(FFolder->Path() + "/");
        FSettings = std::make_unique<TSettingsScope>(FFolder->Path() + "/", QSize(1920, 1080));
        FCenter = std::make_unique<TDataMgrCenter>(TDataMgrCenterHooks{});
        FCenter->Connect();
        SetDataMgrCenter(FCenter.get());
    }
    void TearDown() override
    {
        TFmCloudSync::SettingsHook() = nullptr;
        SetDataMgrCenter(nullptr);
        if (FCenter)
            FCenter->Disconnect();
        FCenter.reset();
        FSettings.reset();
        FServer.reset();
        TFormsTest::TearDown();
    }
    void StampTasks(int count, int blobBytes = 0)
    {
        Platform::TSqlDatabase db;
        db.Open(FFolder->DatabaseFile(TCloudSyncDatabase::CloudTask), DatabaseKey());
        Platform::TSqlTransaction tx(db);
        Platform::TSqlStatement st(db, "INSERT OR REPLACE INTO Task (TaskID, Subject, Remark, DeleteFlag, CreateDT, "
                                       "UpdateDT, ClientModify) VALUES (?, ?, ?, 0, 1, 1, 1)");
        for (int i = 0; i < count; ++i) {
            st.BindText(1, QStringLiteral("T%1").arg(i));
            st.BindText(2, QStringLiteral("任务 %1").arg(i));
            st.BindText(3, QString(blobBytes, QChar('x')));
            st.Execute();
            st.Reset();
        }
        tx.Commit();
    }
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
    FCenter->SetClientDataChange(true);
    std::unique_ptr<TFmCloudSync> form;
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
        EXPECT_TRUE(d->mmInfo->toPlainText().contains("Complete synchronization"));
        d->SetModalResult(mrCancel);
    });
    EXPECT_TRUE(TFmCloudSync::ShowForm(form));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->FTaskSyncCount, 2);
    EXPECT_EQ(form->FDiarySyncCount, 0);
    EXPECT_FALSE(FCenter->ClientDataChange());
    EXPECT_EQ(Boxes().Texts(), QStringList{"Complete synchronization"});
}

TEST_F(CloudSyncForm, TheStartButtonStopsARunAndADialogWithoutACompleteRunAnswersFalse)
{
    TCuttingProxy proxy("127.0.0.1", FServer->Port());
    proxy.SetBlackHole(true);
    TFmCloudSync::SettingsHook() = [&](TCloudSyncRunSettings& s) { s.Server.Port = proxy.Port(); };
    FCenter->SetClientDataChange(true);
    OnModal<TFmCloudSync>([](TFmCloudSync* d) {
        QTest::mouseClick(d->btnStart, Qt::LeftButton);
        ASSERT_TRUE(d->Running());
        QTest::qWait(300);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(d->btnStart, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([d] { return !d->Running() && d->Run() == nullptr; }, TestSupport::PatienceMs));
        EXPECT_LE(clock.elapsed(), 1000);
        EXPECT_TRUE(d->LastResult().Stopped);
        EXPECT_TRUE(d->mmInfo->toPlainText().contains("Synchronization stopped"));
        // Closing during a second run stops it first.
        QTest::mouseClick(d->btnStart, Qt::LeftButton);
        EXPECT_TRUE(d->Running());
        d->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(TFmCloudSync::ShowForm());
    EXPECT_TRUE(FCenter->ClientDataChange());
    EXPECT_TRUE(Boxes().Texts().isEmpty());
}

TEST_F(CloudSyncForm, ASilentRunWithNothingListeningShowsNothingAndLeavesTheMark)
{
    FServer->Stop();
    FCenter->SetClientDataChange(true);
    EXPECT_TRUE(TFmCloudSync::ShowAutoCloudForm());
    EXPECT_TRUE(FCenter->ClientDataChange());
    EXPECT_TRUE(Boxes().Texts().isEmpty());
}

TEST_F(CloudSyncForm, TheBarsMoveDuringALargeRunAndAPictureIsTakenInTheMiddle)
{
    StampTasks(100000);
    TFmCloudSync form;
    std::set<int> overall, step;
    QObject::connect(form.pbProgress, &QProgressBar::valueChanged, [&](int v) { overall.insert(v); });
    QObject::connect(form.pbSubProgress, &QProgressBar::valueChanged, [&](int v) { step.insert(v); });
    bool pictured = false;
    QObject::connect(form.pbProgress, &QProgressBar::valueChanged, [&](int v) {
        if (v == 70 && !pictured && !TestSupport::ScreensDir().isEmpty()) {
            pictured = true;
            if (!form.mmInfo->isVisible())
                QTest::mouseClick(form.btnInfo, Qt::LeftButton);
            EXPECT_TRUE(TestSupport::SaveScreenshot(&form, "FmCloudSync-running.png"));
        }
    });
    form.show();
    QTest::mouseClick(form.btnStart, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Running() && form.Run() == nullptr; }, 300000));
    EXPECT_TRUE(form.LastResult().Completed) << form.LastResult().Error.toStdString();
    EXPECT_EQ(form.FTaskSyncCount, 100000);
    EXPECT_GE(overall.size(), 10u);
    EXPECT_GE(step.size(), 30u);
}
