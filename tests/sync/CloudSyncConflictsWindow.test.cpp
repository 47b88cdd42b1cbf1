// The window 同步冲突 over the conflicts a real synchronisation kept: two
// installations A and B of one account on the real server change the same
// fields of a task, a contact, a document and a dream; A's run from the
// synchronisation window keeps its values and offers the window at its
// end, which lists each conflict with both values in readable Chinese; a
// record removed since is told when its other value is taken; and a
// picture of the window (DAYMARK_SCREENS_DIR, under Xvfb).
#include "FormsTestSupport.h"

#include "LooksCheck.h"
#include "SyncServerFixture.h"
#include "TestSupport.h"
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/SQLite.Base.h"
#include "core/SettingsScope.h"
#include "sync/CloudSync.Conflicts.h"
#include "sync/ui/Form.CloudSync.h"
#include "sync/ui/Form.SyncConflicts.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

using namespace FormsTest;
using namespace SyncTest;

namespace {

qlonglong Seconds(int year, int month, int day, int hour = 0, int minute = 0)
{
    return DateTimeToSeconds(QDateTime(QDate(year, month, day), QTime(hour, minute)));
}

// The server and B of the synchronisation tests, A as the program holds
// it: its data centre open, its account stored in its options (the
// synchronisation window runs with what the program stores), the
// interface Chinese.
class CloudSyncConflictsWindow : public TSyncServerTest {
protected:
    void SetUp() override
    {
        TSyncServerTest::SetUp();
        TFmBase::SetMainForm(nullptr);
        FBoxes = std::make_unique<TScopedMessageBoxes>();
        TSyncFolder& a = Folder("A");
        // The contact options' captions as the program makes them: in the
        // interface's words, when they are first read.
        for (const char* name : {"A", "B"})
            Open(Folder(name), TCloudSyncDatabase::Config)
                ->ExecScript("DELETE FROM ContactDisplay; DELETE FROM ContactMK66Caption;");
        SetAppDir(a.Path() + "/");
        FSettings = std::make_unique<TSettingsScope>(a.Path() + "/", QSize(1920, 1080));
        GeneralOptions().SetLanguage(lgGB2312);
        FCenter = std::make_unique<TDataMgrCenter>(TDataMgrCenterHooks{});
        FCenter->Connect();
        SetDataMgrCenter(FCenter.get());
        // A's account as the user stored it; the server is the one the
        // program is pointed at (DAYMARK_CLOUD_SERVER, set by the server).
        const TCloudSyncRunSettings account = Settings(a);
        GeneralOptions().SetCloudUserName(account.UserName);
        GeneralOptions().SetCloudUserPassword(account.Password);
    }
    void TearDown() override
    {
        if (TFmSyncConflicts* open = TFmSyncConflicts::Current())
            delete open;
        SetDataMgrCenter(nullptr);
        if (FCenter)
            FCenter->Disconnect();
        FCenter.reset();
        FSettings.reset();
        FBoxes.reset();
        Flush();
        TSyncServerTest::TearDown();
    }
    TScriptedMessageBoxes& Boxes() { return FBoxes->Boxes; }
    void Sync(const char* AFolder)
    {
        const TCloudSyncResult r = RunIn(Folder(AFolder), Settings(Folder(AFolder)));
        ASSERT_TRUE(r.Completed) << r.ErrorLog.toStdString();
    }
    // One change of each kind, written in a folder.
    void Write(const char* AFolder, const QString& ASubject, qlonglong AEnd, const QString& APhone, const QString& ABody,
               const QByteArray& APicture)
    {
        auto task = Open(Folder(AFolder), TCloudSyncDatabase::CloudTask);
        StampWrite(*task, CloudSyncTable("Task"), {{"TaskID", "T"}, {"Subject", ASubject}, {"GTDType", qlonglong(6)},
                                                   {"EndDT", AEnd}, {"DeleteFlag", qlonglong(0)}, {"CreateDT", qlonglong(1)}});
        StampWrite(*task, CloudSyncTable("ContactMain"),
                   {{"ContactID", "C"}, {"FullName", "王小明"}, {"DeleteFlag", qlonglong(0)}, {"CreateDT", qlonglong(1)}});
        StampWrite(*task, CloudSyncTable("ContactPhone"), {{"ContactID", "C"}, {"MobilePhone", APhone}, {"CreateDT", qlonglong(1)}});
        StampWrite(*task, CloudSyncTable("Dream"), {{"DreamID", "D"}, {"Subject", "环游世界"}, {"Picture", APicture},
                                                    {"DeleteFlag", qlonglong(0)}, {"CreateDT", qlonglong(1)}});
        auto knowledge = Open(Folder(AFolder), TCloudSyncDatabase::CloudKnowledge);
        StampWrite(*knowledge, CloudSyncTable("Knowledge"), {{"KnowledgeID", "K"}, {"Subject", "读书笔记"}, {"RemarkText", ABody},
                                                             {"DeleteFlag", qlonglong(0)}, {"CreateDT", qlonglong(1)}});
    }
    // Both hold the records, then each changes the same fields: A's next
    // run keeps A's values and notes B's.
    void ChangeOnBoth()
    {
        Write("B", "周报", Seconds(2026, 12, 1, 9, 0), "13800000000", "<p>原文</p>", QByteArray("\x89PNG-0", 6));
        Sync("B");
        Sync("A");
        Write("B", "周报（另一台）", Seconds(2026, 12, 20, 18, 30), "13911112222",
              "<html><body><p>另一台设备写的正文：" + QString(60, QChar(0x5B57)) + "</p></body></html>",
              QByteArray("\x89PNG-B") + QByteArray(2042, 'B'));
        Sync("B");
        Write("A", "周报（本机）", Seconds(2026, 12, 14, 9, 5), "13733334444", "<p>本机写的正文</p>", QByteArray("\x89PNG-A", 6));
    }
    std::unique_ptr<TScopedMessageBoxes> FBoxes;
    std::unique_ptr<TSettingsScope> FSettings;
    std::unique_ptr<TDataMgrCenter> FCenter;
};

// The texts of a line of the window.
QStringList Line(const QTreeWidget* AList, int ARow)
{
    QStringList texts;
    for (int c = 0; c < TFmSyncConflicts::colCount; ++c)
        texts << AList->topLevelItem(ARow)->text(c);
    return texts;
}

int LineOf(const QTreeWidget* AList, const QString& AField)
{
    for (int r = 0; r < AList->topLevelItemCount(); ++r)
        if (AList->topLevelItem(r)->text(TFmSyncConflicts::colField) == AField)
            return r;
    return -1;
}

void ClickLine(QTreeWidget* AList, int ARow)
{
    ASSERT_GE(ARow, 0);
    const QModelIndex index = AList->model()->index(ARow, 0);
    AList->scrollTo(index);
    QTest::mouseClick(AList->viewport(), Qt::LeftButton, {}, AList->visualRect(index).center());
}

} // namespace

// A run from the synchronisation window that kept conflicts offers the
// window at its end; a click closes the synchronisation window and opens
// 同步冲突 with every conflict, both values in readable Chinese.
TEST_F(CloudSyncConflictsWindow, ARunThatKeptConflictsOffersTheWindowWithBothValues)
{
    // Nothing to offer before.
    OnModal<TFmCloudSync>([](TFmCloudSync* d) {
        EXPECT_TRUE(d->btnConflicts->isHidden());
        d->SetModalResult(mrCancel);
    });
    TFmCloudSync::ShowForm();

    ChangeOnBoth();
    OnModal<TFmCloudSync>([](TFmCloudSync* d) {
        QTest::mouseClick(d->btnStart, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([d] { return !d->Running() && d->Run() == nullptr; }, TestSupport::PatienceMs));
        EXPECT_TRUE(d->LastResult().Completed) << d->LastResult().ErrorLog.toStdString();
        EXPECT_GE(d->LastResult().Conflicts, 4);
        ASSERT_TRUE(d->btnConflicts->isVisible());
        QTest::mouseClick(d->btnConflicts, Qt::LeftButton);
    });
    std::unique_ptr<TFmCloudSync> form;
    EXPECT_TRUE(TFmCloudSync::ShowForm(form));
    EXPECT_FALSE(form->isVisible());
    // The box at the end names the window.
    ASSERT_EQ(Boxes().Texts().size(), 1);
    EXPECT_TRUE(Boxes().Texts()[0].contains("“同步冲突”中查看")) << Boxes().Texts()[0].toStdString();

    TFmSyncConflicts* window = TFmSyncConflicts::Current();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "同步冲突");
    QTreeWidget* list = window->lvConflicts;
    ASSERT_EQ(list->topLevelItemCount(), 5);
    const QString when = Line(list, 0)[TFmSyncConflicts::colWhen];
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$").match(when).hasMatch()) << when.toStdString();
    const auto expectLine = [&](const QString& AField, const QStringList& AStart) {
        SCOPED_TRACE(AField.toStdString());
        const int row = LineOf(list, AField);
        ASSERT_GE(row, 0);
        EXPECT_EQ(Line(list, row).mid(0, 4), AStart);
    };
    expectLine("主题", {"工作任务“周报（本机）”", "主题", "周报（本机）", "周报（另一台）"});
    expectLine("完成时间", {"工作任务“周报（本机）”", "完成时间", "2026-12-14 09:05", "2026-12-20 18:30"});
    expectLine("手机", {"联系人“王小明”", "手机", "13733334444", "13911112222"});
    expectLine("图片", {"梦想“环游世界”", "图片", "图片（6字节）", "图片（2.0 KB）"});
    // A long body: its text, shortened to a line, whole in the tip.
    const int body = LineOf(list, "正文");
    ASSERT_GE(body, 0);
    EXPECT_EQ(Line(list, body).mid(0, 3), (QStringList{"知识“读书笔记”", "正文", "本机写的正文"}));
    const QString other = Line(list, body)[TFmSyncConflicts::colOther];
    EXPECT_TRUE(other.startsWith("另一台设备写的正文：字字")) << other.toStdString();
    EXPECT_TRUE(other.endsWith("…")) << other.toStdString();
    EXPECT_FALSE(other.contains('<'));
    EXPECT_TRUE(list->topLevelItem(body)->toolTip(TFmSyncConflicts::colOther).contains(QString(60, QChar(0x5B57))));
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        for (const QString& text : Line(list, r)) {
            EXPECT_FALSE(TestSupport::HasLatinSentence(text)) << text.toStdString();
            EXPECT_FALSE(TestSupport::HasEnglishDateOrFlag(text)) << text.toStdString();
        }
}

// Taking the other value of a record removed here since tells so; the
// note goes. Keeping one's own drops the note and nothing else.
TEST_F(CloudSyncConflictsWindow, ARecordRemovedSinceIsToldAndKeepingDropsTheNote)
{
    ChangeOnBoth();
    Sync("A");
    FCenter->GetDMSQLite(true)->SQLExce("DELETE FROM Task WHERE TaskID = 'T'");
    TFmSyncConflicts* window = TFmSyncConflicts::ShowForm();
    QTreeWidget* list = window->lvConflicts;
    ASSERT_EQ(list->topLevelItemCount(), 5);
    EXPECT_FALSE(window->btnTakeOther->isEnabled());
    const int subject = LineOf(list, "主题");
    EXPECT_EQ(Line(list, subject)[TFmSyncConflicts::colRecord], "任务（本机已没有这条记录）");
    ClickLine(list, subject);
    ASSERT_TRUE(window->btnTakeOther->isEnabled());
    QTest::mouseClick(window->btnTakeOther, Qt::LeftButton);
    EXPECT_EQ(Boxes().Texts(), QStringList{"这条记录本机已经没有了，无法采用另一台设备的值；这条冲突已去掉"});
    EXPECT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(LineOf(list, "主题"), -1);

    ClickLine(list, LineOf(list, "手机"));
    QTest::mouseClick(window->btnKeep, Qt::LeftButton);
    EXPECT_EQ(LineOf(list, "手机"), -1);
    auto task = Open(Folder("A"), TCloudSyncDatabase::CloudTask);
    Platform::TSqlStatement st(*task, "SELECT MobilePhone, ClientModify FROM ContactPhone WHERE ContactID = 'C'");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.ColumnText(0), "13733334444");
    EXPECT_EQ(CloudSyncConflicts::Count(*task), 2);
}

// What the window looks like with a conflict of each kind: no header or
// cell cut, no English date, no raw number of seconds.
TEST_F(CloudSyncConflictsWindow, ConflictsLooks)
{
    ChangeOnBoth();
    Sync("A");
    TFmSyncConflicts* window = TFmSyncConflicts::ShowForm();
    ASSERT_EQ(window->lvConflicts->topLevelItemCount(), 5);
    TestSupport::CheckLooks(window, "FmSyncConflicts.png");
    window->close();
    Flush();
    EXPECT_EQ(TFmSyncConflicts::Current(), nullptr);
}
