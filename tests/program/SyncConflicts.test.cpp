// What the automatic synchronisation tells in the whole program, against
// the real server with a second installation B of the account (a copy of
// the home with its own device tag, synchronised in this process): a run
// of the timer that keeps conflicts puts "同步冲突：2处" into the status bar
// and tells it once through the tray; a click opens 同步冲突, whose
// 采用另一台设备的值 writes the other value as the user's change (the open
// list shows it, and it goes up) and whose 保留本机的值 drops the note; a
// run of the timer that fails (the password changed on the server) says so
// in the status bar and once in the tray, not again at the next failing
// run, and the first run that completes takes the notice away.
#include "ProgramFixture.h"

#include "CloudServerProcess.h"
#include "LooksCheck.h"
#include "core/FileTools.h"
#include "core/SQLite.Base.h"
#include "sync/ClientSocket.h"
#include "sync/CloudSync.Run.h"
#include "sync/ui/CloudSyncNotices.h"
#include "sync/ui/Form.SyncConflicts.h"

#include <QStatusBar>
#include <QTreeWidget>

using namespace ProgramFixture;

namespace {

class SyncConflicts : public TProgramTest {
protected:
    void SetUp() override
    {
        TProgramTest::SetUp();
        Server = std::make_unique<TestSupport::CloudServerProcess>(
            QStringLiteral(DAYMARK_SERVER_BIN), Root.filePath(QStringLiteral("server")),
            QStringList{QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
        ASSERT_TRUE(Server->Start()) << Server->Log().toStdString();
        TClientUserRegisterSocket s;
        s.Connect(Server->Host(), Server->Port());
        ASSERT_TRUE(s.DoCmdRegister(User, Digest)) << s.ErrorString().toStdString();
    }
    void TearDown() override
    {
        Server.reset();
        TProgramTest::TearDown();
    }

    // B: a copy of the home, with a device tag of its own.
    void MakeOther()
    {
        RunProgram([](TFmDaymarkMain& AMain) { AMain.CloseMainForm(); });
        ASSERT_TRUE(CopyFileOrFolder(Home(), Other(), false));
        Exec(Other() + QStringLiteral("/Data/Cloud/Task.db"),
             QStringLiteral("UPDATE GlobalConfig SET DeviceTag = '0F7C2A51-3B1D-4E8A-9C44-5D2E7B6A9F10'"));
    }
    QString Other() const { return Root.filePath(QStringLiteral("other")); }
    // B's synchronisation.
    void SyncOther()
    {
        TCloudSyncRunSettings settings;
        settings.AppDir = Other() + QLatin1Char('/');
        settings.UserName = User;
        settings.Password = Digest;
        settings.Server.Host = Server->Host();
        settings.Server.Port = Server->Port();
        settings.SocketTimeOutMs = 10000;
        TCloudSyncRun run(settings);
        const TCloudSyncResult result = run.Run();
        ASSERT_TRUE(result.Completed) << result.ErrorLog.toStdString();
    }
    // B's user writes the task.
    void WriteOther(const QString& ASql)
    {
        Exec(Other() + QStringLiteral("/Data/Cloud/Task.db"), ASql);
    }
    // The timer's synchronisation (as after the server's notice); its window
    // is gone when it returns.
    void AutomaticRun(TFmDaymarkMain& AMain)
    {
        Clock.Set(Clock.Now().addSecs(2 * 3600));
        EXPECT_EQ(AMain.Timers().CloudDataChanged(), TSyncDecision::Started);
        QCoreApplication::processEvents();
    }
    static TStatusNotice* Notice(TFmDaymarkMain& AMain, const char* AName)
    {
        return AMain.stbMainForm->findChild<TStatusNotice*>(QLatin1String(AName));
    }
    static qint64 Number(const QString& ASql)
    {
        TSQLiteQuery q;
        DataMgrCenter()->GetDMSQLite(true)->SQLOpen(q, ASql);
        return q.IsEmpty() ? -1 : q.Field(0)->AsLargeInt();
    }

    std::unique_ptr<TestSupport::CloudServerProcess> Server;
    const QString User = QStringLiteral("同步用户");
    const QString Digest = TClientBaseSocket::MD5String(QStringLiteral("密码"));
};

qlonglong Seconds(int AYear, int AMonth, int ADay, int AHour, int AMinute)
{
    return DateTimeToSeconds(QDateTime(QDate(AYear, AMonth, ADay), QTime(AHour, AMinute)));
}

} // namespace

TEST_F(SyncConflicts, AnAutomaticRunTellsItsConflictsAndTheWindowSettlesThem)
{
    MakeOther();
    // An item of 收集 both installations hold.
    WriteOther(QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ParentID, OrderIndex, Status, DeleteFlag, CreateDT, "
                              "UpdateDT, ClientModify) VALUES ('SHARED', '写周报', 4, NULL, 1, 1, 0, 1, 1, 1)"));
    SyncOther();
    RunProgram([&](TFmDaymarkMain& AMain) {
        GeneralOptions().SetCloudUserName(User);
        GeneralOptions().SetCloudUserPassword(Digest);
        Idle.Set(120000);
        QStringList balloons;
        QObject::connect(&AMain, &TFmDaymarkMain::BalloonShown,
                         [&balloons](const QString& ATitle, const QString& AText) { balloons << ATitle + QLatin1Char('|') + AText; });
        AutomaticRun(AMain);
        ASSERT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM Task WHERE TaskID = 'SHARED'")), 1);
        TStatusNotice* conflicts = Notice(AMain, "stbSyncConflicts");
        ASSERT_NE(conflicts, nullptr);
        EXPECT_FALSE(conflicts->isVisible());

        // Both change the subject and the time it was done.
        WriteOther(QStringLiteral("UPDATE Task SET Subject = '写周报（另一台）', EndDT = %1, UpdateDT = 2, ClientModify = 1 "
                                  "WHERE TaskID = 'SHARED'")
                       .arg(Seconds(2026, 12, 20, 18, 30)));
        SyncOther();
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("UPDATE Task SET Subject = '写周报（本机）', EndDT = :e, ClientModify = 1 WHERE TaskID = 'SHARED'"),
            {{QStringLiteral("e"), Seconds(2026, 12, 14, 9, 5)}});
        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        ClickNode(inbox->FFamFolderTreeView, true, AccountRootID(true));
        Click(inbox->brbRefresh);
        TFamInbox* items = inbox->FFamInbox;
        EXPECT_TRUE(WaitFor([items] { return TestSupport::LeafShown(*items->lstGrid, QStringLiteral("写周报（本机）")); }));

        balloons.clear();
        const qsizetype asked = Boxes.Boxes.Texts().size();
        AutomaticRun(AMain);
        // No box: the status bar and the tray tell it.
        EXPECT_EQ(Boxes.Boxes.Texts().size(), asked) << Boxes.Boxes.Texts().join(QLatin1Char('/')).toStdString();
        EXPECT_TRUE(conflicts->isVisible());
        EXPECT_EQ(conflicts->text(), QStringLiteral("同步冲突：2处"));
        ASSERT_EQ(balloons.size(), 1);
        EXPECT_TRUE(balloons[0].startsWith(QStringLiteral("同步冲突|1条记录的同一内容在本机和另一台设备上都有修改")))
            << balloons[0].toStdString();
        // The local values were kept.
        EXPECT_TRUE(TestSupport::LeafShown(*items->lstGrid, QStringLiteral("写周报（本机）")));
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(&AMain, QStringLiteral("MainForm-sync-conflicts.png")));
        }

        // A click on the notice opens the window.
        QTest::mouseClick(conflicts, Qt::LeftButton);
        TFmSyncConflicts* window = WaitForWindow<TFmSyncConflicts>();
        ASSERT_NE(window, nullptr);
        QTreeWidget* list = window->lvConflicts;
        ASSERT_EQ(list->topLevelItemCount(), 2);
        QMap<QString, QStringList> lines;
        for (int r = 0; r < 2; ++r) {
            QStringList texts;
            for (int c = 0; c < TFmSyncConflicts::colCount; ++c)
                texts << list->topLevelItem(r)->text(c);
            lines[texts[TFmSyncConflicts::colField]] = texts;
        }
        EXPECT_EQ(lines.value(QStringLiteral("主题")),
                  (QStringList{QStringLiteral("工作篮“写周报（本机）”"), QStringLiteral("主题"), QStringLiteral("写周报（本机）"),
                               QStringLiteral("写周报（另一台）"), QStringLiteral("2026-12-14 14:00")}));
        EXPECT_EQ(lines.value(QStringLiteral("完成时间")),
                  (QStringList{QStringLiteral("工作篮“写周报（本机）”"), QStringLiteral("完成时间"), QStringLiteral("2026-12-14 09:05"),
                               QStringLiteral("2026-12-20 18:30"), QStringLiteral("2026-12-14 14:00")}));

        // 采用另一台设备的值 on the subject: stored as the user's change,
        // marked to go up, shown in the open list.
        const auto lineOf = [list](const QString& AField) {
            for (int r = 0; r < list->topLevelItemCount(); ++r)
                if (list->topLevelItem(r)->text(TFmSyncConflicts::colField) == AField)
                    return list->model()->index(r, 0);
            return QModelIndex();
        };
        ClickIndex(list, lineOf(QStringLiteral("主题")));
        QTest::mouseClick(window->btnTakeOther, Qt::LeftButton);
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("SHARED"), QStringLiteral("Subject")), QStringLiteral("写周报（另一台）"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("SHARED"), QStringLiteral("ClientModify")), QStringLiteral("1"));
        EXPECT_EQ(Number(QStringLiteral("SELECT Origin FROM CloudSyncField WHERE TableName = 'Task' AND ColumnName = 'Subject' "
                                        "AND RowNo = (SELECT rowid FROM Task WHERE TaskID = 'SHARED')")),
                  1);
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("SHARED"), QStringLiteral("EndDT")),
                  QString::number(Seconds(2026, 12, 14, 9, 5)));
        EXPECT_TRUE(WaitFor([items] { return TestSupport::LeafShown(*items->lstGrid, QStringLiteral("写周报（另一台）")); }));
        EXPECT_FALSE(TestSupport::LeafShown(*items->lstGrid, QStringLiteral("写周报（本机）")));
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(conflicts->text(), QStringLiteral("同步冲突：1处"));

        // 保留本机的值 on the time: the note goes, the value stays.
        ClickIndex(list, lineOf(QStringLiteral("完成时间")));
        QTest::mouseClick(window->btnKeep, Qt::LeftButton);
        EXPECT_EQ(list->topLevelItemCount(), 0);
        EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM CloudSyncConflict")), 0);
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("SHARED"), QStringLiteral("EndDT")),
                  QString::number(Seconds(2026, 12, 14, 9, 5)));
        EXPECT_FALSE(conflicts->isVisible());
        window->close();

        // The next run sends both up: B gets this installation's time and
        // its own subject, and no conflict is told again.
        balloons.clear();
        AutomaticRun(AMain);
        EXPECT_TRUE(balloons.isEmpty()) << balloons.join(QLatin1Char('/')).toStdString();
        EXPECT_FALSE(conflicts->isVisible());
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("SHARED"), QStringLiteral("ClientModify")), QStringLiteral("0"));
    });
    SyncOther();
    Platform::TSqlDatabase other;
    other.Open(Other() + QStringLiteral("/Data/Cloud/Task.db"), TDMSQLite::DatabaseKey());
    Platform::TSqlStatement st(other, QStringLiteral("SELECT Subject, EndDT FROM Task WHERE TaskID = 'SHARED'"));
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.ColumnText(0), QStringLiteral("写周报（另一台）"));
    EXPECT_EQ(st.ColumnInt64(1), Seconds(2026, 12, 14, 9, 5));
}

TEST_F(SyncConflicts, AnAutomaticRunThatFailsSaysSoUntilARunCompletes)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        GeneralOptions().SetCloudUserName(User);
        GeneralOptions().SetCloudUserPassword(Digest);
        Idle.Set(120000);
        QStringList balloons;
        QObject::connect(&AMain, &TFmDaymarkMain::BalloonShown,
                         [&balloons](const QString& ATitle, const QString&) { balloons << ATitle; });
        AutomaticRun(AMain);
        TStatusNotice* failure = Notice(AMain, "stbSyncFailure");
        ASSERT_NE(failure, nullptr);
        EXPECT_FALSE(failure->isVisible());

        // The password is changed on the server (from another computer).
        const QString changed = TClientBaseSocket::MD5String(QStringLiteral("新密码"));
        {
            TClientSyncDownloadSocket s;
            s.Connect(Server->Host(), Server->Port());
            ASSERT_TRUE(s.DoCmdLoginMD5(User, Digest)) << s.ErrorString().toStdString();
            ASSERT_TRUE(s.DoCmdEditPassword(Digest, changed)) << s.ErrorString().toStdString();
        }
        const qsizetype asked = Boxes.Boxes.Texts().size();
        AutomaticRun(AMain);
        EXPECT_EQ(Boxes.Boxes.Texts().size(), asked);
        EXPECT_TRUE(failure->isVisible());
        EXPECT_EQ(failure->text(), QStringLiteral("云同步失败：用户不存在或密码错误"));
        EXPECT_TRUE(failure->toolTip().contains(QStringLiteral("本机的修改没有上传到云端"))) << failure->toolTip().toStdString();
        EXPECT_EQ(balloons, QStringList{QStringLiteral("云同步失败")});
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(&AMain, QStringLiteral("MainForm-sync-failed.png")));
        }
        // The same failure again: no second message.
        AutomaticRun(AMain);
        EXPECT_TRUE(failure->isVisible());
        EXPECT_EQ(balloons, QStringList{QStringLiteral("云同步失败")});
        EXPECT_EQ(Boxes.Boxes.Texts().size(), asked);

        // The user gives the new password: the next run completes.
        GeneralOptions().SetCloudUserPassword(changed);
        AutomaticRun(AMain);
        EXPECT_FALSE(failure->isVisible());
        EXPECT_EQ(balloons, QStringList{QStringLiteral("云同步失败")});
    });
}
