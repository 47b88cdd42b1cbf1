// The program's own wiring, every main-menu command, every hot key and
// every folder-tree command once, on a small data set made on the way:
// each opens its window or changes the data.
#include "ProgramFixture.h"

#include "core/AutoUpdate.h"
#include "contacts/ui/Form.ContactOptions.h"
#include "forms/DMIcon.h"
#include "forms/Form.About.h"
#include "forms/Form.SelectAccount.h"
#include "sync/ui/Form.CloudSyncLogin.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/ui/Form.FolderEdit.h"
#include "tasks/ui/Form.GeneralOptions.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.ProjectTaskOptions.h"
#include "tasks/ui/Form.TaskEdit.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>

namespace {

using namespace ProgramFixture;

class TRecordingStarter : public IProcessStarter {
public:
    bool StartDetached(const QString& AProgram, const QStringList& AArguments, const QString&) override
    {
        Started << QFileInfo(AProgram).fileName() + QLatin1Char(' ') + AArguments.join(QLatin1Char(' '));
        return true;
    }
    QStringList Started;
};

class EveryCommand : public TProgramTest {
protected:
    // Runs a command whose dialog opens modally and closes it again;
    // true when the dialog came up.
    template <class T>
    bool ModalOpens(QAction* ACommand, const std::function<void(T*)>& AInside = {})
    {
        bool opened = false;
        OnModal<T>([&opened, AInside](T* ADialog) {
            opened = true;
            if (AInside)
                AInside(ADialog);
            ADialog->close();
        });
        Click(ACommand);
        QCoreApplication::processEvents();
        return opened;
    }
};

TEST_F(EveryCommand, EveryMenuCommandHotKeyAndFolderTreeCommandActs)
{
    TRecordingStarter starter;
    Configure = [&starter](TMainFormDeps& ADeps) { ADeps.ProcessStarter = &starter; };
    RunProgram([&](TFmDaymarkMain& AMain) {
        // ---- the folder tree of the inbox workspace
        auto* inbox = Open<TFmInbox>(nviInbox);
        TFamFolderTreeView* tree = inbox->FFamFolderTreeView;
        const auto order = [](const QString& AKey) { return Stored(QStringLiteral("Task"), AKey, QStringLiteral("OrderIndex")); };
        const auto inTree = [tree](const QString& AKey) { return tree->NodeOf(true, AKey).isValid(); };

        // 新建文件夹 (Ctrl+F), 新建项目, 新建会议: each a stored row whose
        // caption is typed in place.
        ClickNode(tree, true, AccountRootID(true));
        tree->tvFolder->setFocus();
        QTest::keyClick(tree->tvFolder, Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(tree->Editing());
        TypeText(CellEditorOf(tree->tvFolder), QStringLiteral("资料"));
        QTest::keyClick(CellEditorOf(tree->tvFolder), Qt::Key_Return);
        QCoreApplication::processEvents();
        const QString folder = KeyOf(QStringLiteral("资料"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), folder, QStringLiteral("GTDType")), QStringLiteral("1"));
        const QString project = NewNode(tree, true, {}, tree->brbNewProject, QStringLiteral("装修"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), project, QStringLiteral("GTDType")), QStringLiteral("2"));
        const QString meeting = NewNode(tree, true, {}, tree->brbNewMeeting, QStringLiteral("周会"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), meeting, QStringLiteral("GTDType")), QStringLiteral("3"));

        // 打开 (Ctrl+O): the folder's editor.
        ClickNode(tree, true, folder);
        QTest::keyClick(tree->tvFolder, Qt::Key_O, Qt::ControlModifier);
        TFmFolderEdit* folderEditor = WaitForWindow<TFmFolderEdit>();
        ASSERT_NE(folderEditor, nullptr);
        EXPECT_EQ(folderEditor->TaskEdit()->FTaskID->AsString(), folder);
        folderEditor->close();

        // 重命名 (F2).
        ClickNode(tree, true, folder);
        QTest::keyClick(tree->tvFolder, Qt::Key_F2);
        ASSERT_TRUE(tree->Editing());
        QTest::keyClick(CellEditorOf(tree->tvFolder), Qt::Key_A, Qt::ControlModifier);
        TypeText(CellEditorOf(tree->tvFolder), QStringLiteral("旧资料"));
        QTest::keyClick(CellEditorOf(tree->tvFolder), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(Stored(QStringLiteral("Task"), folder, QStringLiteral("Subject")), QStringLiteral("旧资料"));

        // 往下移: the folder and the project swap places.
        const QString folderOrder = order(folder);
        const QString projectOrder = order(project);
        ClickNode(tree, true, folder);
        Click(tree->brbMoveDown);
        EXPECT_EQ(order(folder), projectOrder);
        EXPECT_EQ(order(project), folderOrder);

        // 全部展开 and 全部折叠: the nodes' expanded states.
        const QString child = NewNode(tree, true, folder, tree->brbNewFolder, QStringLiteral("合同"));
        ClickNode(tree, true, AccountRootID(true));
        Click(tree->brbFullExpand);
        EXPECT_TRUE(tree->tvFolder->isExpanded(tree->NodeOf(true, folder)));
        Click(tree->brbFullCollapse);
        EXPECT_FALSE(tree->tvFolder->isExpanded(tree->NodeOf(true, folder)));

        // 刷新 (F5): the model is read again.
        auto* folders = DataMgrCenter()->DataMgr<TDataMgrFolderProject>(dmFolderProject);
        const qint32 token = folders->ModifyToken();
        tree->tvFolder->setFocus();
        QTest::keyClick(tree->tvFolder, Qt::Key_F5);
        EXPECT_GT(folders->ModifyToken(), token);
        EXPECT_TRUE(inTree(child));

        // 显示已完成文件夹: a completed folder leaves the tree and comes back.
        ClickNode(tree, true, child);
        QTest::keyClick(tree->tvFolder, Qt::Key_O, Qt::ControlModifier);
        folderEditor = WaitForWindow<TFmFolderEdit>();
        ASSERT_NE(folderEditor, nullptr);
        folderEditor->cbbStatus->setCurrentIndex(1);
        Click(folderEditor->brbSaveAndClose);
        EXPECT_EQ(Stored(QStringLiteral("Task"), child, QStringLiteral("Status")), QStringLiteral("5"));
        Click(tree->brbRefresh);
        const bool shownBefore = inTree(child);
        Click(tree->brbShowCompleted);
        EXPECT_NE(inTree(child), shownBefore);
        Click(tree->brbShowCompleted);

        // 选项: the task options dialog.
        EXPECT_TRUE(ModalOpens<TFmProjectTaskOptions>(tree->brbOptions));

        // 删除 (Del), confirmed: the meeting goes to the recycle bin.
        ClickNode(tree, true, meeting);
        Boxes.Boxes.PushAnswer(idYes);
        QTest::keyClick(tree->tvFolder, Qt::Key_Delete);
        EXPECT_EQ(Stored(QStringLiteral("Task"), meeting, QStringLiteral("DeleteFlag")), QStringLiteral("1"));
        EXPECT_FALSE(inTree(meeting));

        // ---- the hot keys
        const struct {
            int Index;
            TTaskEditorKind Kind;
            int GTDType;
        } newRecords[] = {
            {1, TTaskEditorKind::Inbox, gtdInbox},       {2, TTaskEditorKind::Project, gtdProject},
            {3, TTaskEditorKind::Meeting, gtdMeeting},   {4, TTaskEditorKind::Task, gtdTask},
            {5, TTaskEditorKind::Task, gtdDelegation},
        };
        for (const auto& r : newRecords) {
            SCOPED_TRACE(r.Index);
            PressHotKey(r.Index);
            TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->Kind(), r.Kind);
            EXPECT_EQ(editor->TaskEdit()->FGTDType->AsInteger(), r.GTDType);
            editor->close();
            EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        }
        // F6 on the shown window minimises it; the tray's command brings it back.
        PressHotKey(0);
        EXPECT_TRUE(WaitFor([&AMain] { return AMain.isMinimized() || !AMain.isVisible(); }));
        AMain.pmiShowMainForm->trigger();
        EXPECT_TRUE(WaitFor([&AMain] { return AMain.isVisible() && !AMain.isMinimized(); }));

        // ---- the main menu
        // 备份数据: the account, then the file; the backup is written.
        const QString backup = Root.filePath(QStringLiteral("cloud.bak"));
        Dialogs.PushAnswer({backup});
        EXPECT_TRUE(ModalOpens<TFmSelectAccount>(AMain.brbBackup, [](TFmSelectAccount* ADialog) {
            EXPECT_EQ(ADialog->windowTitle(), QStringLiteral("选择备份账户"));
            ADialog->btnOk->click();
        }));
        EXPECT_TRUE(QFileInfo(backup).size() > 0);
        EXPECT_EQ(Boxes.Boxes.Texts().last(), QStringLiteral("数据备份成功"));
        // 还原数据: the file, then the account the restore goes to.
        Dialogs.PushAnswer({backup});
        EXPECT_TRUE(ModalOpens<TFmSelectAccount>(AMain.brbRestore, [](TFmSelectAccount* ADialog) {
            EXPECT_EQ(ADialog->windowTitle(), QStringLiteral("选择还原账户"));
        }));
        // 导入6.9版本数据: the file dialog.
        const qsizetype asked = Dialogs.Asked.size();
        Click(AMain.brbImport692Data);
        EXPECT_EQ(Dialogs.Asked.size(), asked + 1);
        // 云同步 without a cloud user: the login.
        EXPECT_TRUE(ModalOpens<TFmCloudSyncLogin>(AMain.brbCloudSync));
        // The skins, each applied.
        for (int skin = 0; skin < TDMIcon::SkinCount; ++skin) {
            AMain.brbSkins[size_t(skin)]->trigger();
            EXPECT_EQ(DMIcon()->Skin(), skin);
        }
        EXPECT_TRUE(ModalOpens<TFmGeneralOptions>(AMain.brbOptions));
        EXPECT_TRUE(ModalOpens<TFmProjectTaskOptions>(AMain.brbTaskOptions));
        EXPECT_TRUE(ModalOpens<TFmContactOptions>(AMain.brbContactOptions));
        // 自动升级: the updater beside the program, started to show itself.
        QFile updater(AutoUpdate::UpdaterPath(Home()));
        ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
        updater.close();
        Click(AMain.brbAutoUpdate);
        EXPECT_TRUE(starter.Started.contains(QFileInfo(updater.fileName()).fileName() + QStringLiteral(" Show")))
            << starter.Started.join(QLatin1Char('/')).toStdString();
        // 关于.
        Click(AMain.brbAbout);
        TFmAbout* about = WaitForWindow<TFmAbout>();
        ASSERT_NE(about, nullptr);
        about->close();
        // 退出.
        Click(AMain.brbExit);
        EXPECT_FALSE(AMain.isVisible());
    });
}

} // namespace
