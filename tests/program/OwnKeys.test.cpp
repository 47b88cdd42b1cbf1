// The program's global hot keys and its own keys, over the registration
// main() uses, with the desktop's key grabs kept as an X server keeps them:
// a key whose grab the program holds goes to its hot key whichever window
// has the focus, any other key to the focused widget. While one of the
// program's windows is active its widgets' own keys win (italic in the
// editor, 往下移 in the trees) and a hot key no widget uses opens its
// window there too; with another program active the hot keys open their
// windows.
#include "ProgramFixture.h"

#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "core/ShortCut.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.NextActions.h"
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Frame.InboxView.h"
#include "tasks/ui/Frame.NextActionView.h"

#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

namespace {

using namespace ProgramFixture;

constexpr qint64 SeedStamp = 1700000000;

class OwnKeys : public TProgramTest {
protected:
    void SetUp() override
    {
        TProgramTest::SetUp();
        Configure = [this](TMainFormDeps& ADeps) { ADeps.HotKeys = &DesktopKeys; };
    }
    void TearDown() override
    {
        SwitchApplication(QGuiApplication::applicationState());
        TProgramTest::TearDown();
    }

    // The application's state as the platform reports it when the user
    // switches to another program and back.
    static void SwitchApplication(Qt::ApplicationState AState)
    {
        emit qGuiApp->applicationStateChanged(AState);
        QCoreApplication::processEvents();
    }

    // A key pressed while AFocused has the keyboard: the program's hot key
    // when it holds the grab, else the widget's.
    void Press(const QString& AKey, QWidget* AFocused)
    {
        const int shortCut = TextToShortCut(AKey);
        if (!Grabs.Press(shortCut)) {
            const QKeyCombination combination = ShortCutToKeyCombination(shortCut);
            QTest::keyClick(AFocused, combination.key(), combination.keyboardModifiers());
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    static QString KnowledgeColumn(const QString& AKey, const QString& AColumn)
    {
        QString value;
        DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLStream(
            QStringLiteral("SELECT ") + AColumn + QStringLiteral(" FROM Knowledge WHERE KnowledgeID = :k"),
            {{QStringLiteral("k"), AKey}}, [&value](Platform::TSqlStatement& st) { value = st.ColumnText(0); });
        return value;
    }

    static void SeedKnowledge(const QString& AKey, int AOrder, const QString& ASubject)
    {
        DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLExce(
            QStringLiteral("INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, "
                           "DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, :b, NULL, "
                           ":o, 25, 0, 0, 0, :c, :c, 0)"),
            {{QStringLiteral("k"), AKey},
             {QStringLiteral("s"), ASubject},
             {QStringLiteral("b"), QStringLiteral("<p>正文</p>")},
             {QStringLiteral("o"), AOrder},
             {QStringLiteral("c"), SeedStamp}});
    }

    static void SeedCategory(const QString& AKey, int AOrder, const QString& ASubject)
    {
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("INSERT INTO ContactCategory (ContactCategoryID, Subject, ParentID, OrderIndex, DeleteFlag, "
                           "CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, NULL, :o, 0, :c, :c, 0)"),
            {{QStringLiteral("k"), AKey},
             {QStringLiteral("s"), ASubject},
             {QStringLiteral("o"), AOrder},
             {QStringLiteral("c"), SeedStamp}});
    }

    TScriptedKeyGrabs Grabs;
    TDesktopHotKeys DesktopKeys{&Grabs};
};

TEST_F(OwnKeys, TheProgramsWindowsGetTheirKeysAndTheHotKeysActFromOtherPrograms)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        SwitchApplication(Qt::ApplicationActive); // the user works in the program
        SeedKnowledge(QStringLiteral("A"), 1, QStringLiteral("甲"));
        SeedKnowledge(QStringLiteral("B"), 2, QStringLiteral("乙"));
        SeedCategory(QStringLiteral("FRIENDS"), 1, QStringLiteral("朋友"));
        SeedCategory(QStringLiteral("COLLEAGUES"), 2, QStringLiteral("同事"));
        // The categories are read at start: as if they had been there then.
        DataMgrCenter()->DataMgr<TDataMgrContactCategory>(dmContactCategory)->Load();

        // Ctrl+I in the rich-text editor makes the selected text italic.
        auto* knowledge = Open<TFmKnowledge>(nviKnowledge);
        ASSERT_NE(knowledge, nullptr);
        TFamKnowledgeTreeView& tree = *knowledge->FFamKnowledgeTreeView;
        ClickIndex(tree.tvKnowledge, tree.Model()->IndexOf(true, QStringLiteral("A")));
        ASSERT_EQ(knowledge->KnowledgeID(), QStringLiteral("A"));
        QTextEdit* editor = knowledge->FFamHtmlEditor->wbHTML;
        editor->setFocus();
        editor->selectAll();
        Press(QStringLiteral("Ctrl+I"), editor);
        QWidget* save = knowledge->barKnowledge->widgetForAction(knowledge->brbSave);
        ASSERT_NE(save, nullptr);
        ASSERT_TRUE(knowledge->brbSave->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        EXPECT_TRUE(KnowledgeColumn(QStringLiteral("A"), QStringLiteral("RemarkText")).contains(QStringLiteral("<i>")))
            << KnowledgeColumn(QStringLiteral("A"), QStringLiteral("RemarkText")).toStdString();

        // Ctrl+D in the trees: 往下移.
        ClickIndex(tree.tvKnowledge, tree.Model()->IndexOf(true, QStringLiteral("A")));
        Press(QStringLiteral("Ctrl+D"), tree.tvKnowledge);
        EXPECT_EQ(KnowledgeColumn(QStringLiteral("A"), QStringLiteral("OrderIndex")), QStringLiteral("2"));
        EXPECT_EQ(KnowledgeColumn(QStringLiteral("B"), QStringLiteral("OrderIndex")), QStringLiteral("1"));

        auto* contacts = Open<TFmContact>(nviContact);
        ASSERT_NE(contacts, nullptr);
        TFamContactCategory& categories = *contacts->FamContactCategory();
        QTreeWidgetItem* friends = categories.NodeOf(true, QStringLiteral("FRIENDS"));
        ASSERT_NE(friends, nullptr);
        categories.tvContactCategory->scrollToItem(friends);
        QTest::mouseClick(categories.tvContactCategory->viewport(), Qt::LeftButton, {},
                          categories.tvContactCategory->visualItemRect(friends).center());
        Press(QStringLiteral("Ctrl+D"), categories.tvContactCategory);
        EXPECT_EQ(Stored(QStringLiteral("ContactCategory"), QStringLiteral("FRIENDS"), QStringLiteral("OrderIndex"),
                         true, QStringLiteral("ContactCategoryID")),
                  QStringLiteral("2"));

        auto* projects = Open<TFmProjectWBS>(nviProject);
        ASSERT_NE(projects, nullptr);
        TFamFolderTreeView* folders = projects->FFamFolderTreeView;
        const QString first = NewNode(folders, true, {}, projects->brbNewFolder, QStringLiteral("第一"));
        const QString second = NewNode(folders, true, {}, projects->brbNewFolder, QStringLiteral("第二"));
        ASSERT_FALSE(first.isEmpty() || second.isEmpty());
        ClickNode(folders, true, first);
        Press(QStringLiteral("Ctrl+D"), folders->tvFolder);
        EXPECT_GT(Stored(QStringLiteral("Task"), first, QStringLiteral("OrderIndex")).toInt(),
                  Stored(QStringLiteral("Task"), second, QStringLiteral("OrderIndex")).toInt());

        // None of it opened a hot key's editor.
        EXPECT_TRUE(Windows<TFmTaskEdit>().isEmpty());

        // Another program is active: the hot keys open their editors.
        SwitchApplication(Qt::ApplicationInactive);
        Press(QStringLiteral("Ctrl+I"), FocusedIn(&AMain));
        auto* inbox = WaitForWindow<TFmTaskEdit>();
        ASSERT_NE(inbox, nullptr);
        EXPECT_EQ(inbox->Kind(), TTaskEditorKind::Inbox);
        inbox->close();
        EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        SwitchApplication(Qt::ApplicationActive);
    });
}

// The hot keys of 选项 → 快捷键 are the program's own shortcuts while it is
// the active application: typed in 收集's or 下步行动's list they open the
// new record's editor of their kind (in 收集, Ctrl+I is the workspace's own
// 新建工作篮). The rich-text editor keeps Ctrl+I for italic.
TEST_F(OwnKeys, WhileTheProgramIsActiveAHotKeyNoWidgetUsesOpensItsEditor)
{
    RunProgram([&](TFmDaymarkMain&) {
        SwitchApplication(Qt::ApplicationActive);
        SeedKnowledge(QStringLiteral("A"), 1, QStringLiteral("甲"));
        // A row of each list to click.
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, "
                           "Quadrant, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES "
                           "('IN', '想法', 4, 2, 1, 0, 0, 1, 0, :c, :c, 0), "
                           "('T', '打电话', 6, 2, 1, 0, 0, 2, 0, :c, :c, 0)"),
            {{QStringLiteral("c"), SeedStamp}});

        const struct {
            TNavigationItem Workspace;
            const char* Key;
            TGTDType Kind;
        } cases[] = {
            {nviInbox, "Ctrl+T", gtdTask},          {nviInbox, "Ctrl+I", gtdInbox},
            {nviInbox, "Ctrl+P", gtdProject},       {nviInbox, "Ctrl+M", gtdMeeting},
            {nviInbox, "Ctrl+D", gtdDelegation},    {nviNextAction, "Ctrl+T", gtdTask},
            {nviNextAction, "Ctrl+I", gtdInbox},    {nviNextAction, "Ctrl+P", gtdProject},
            {nviNextAction, "Ctrl+M", gtdMeeting},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Workspace == nviInbox ? "收集 " : "下步行动 ") + c.Key);
            QAbstractItemView* list = nullptr;
            QString key;
            if (c.Workspace == nviInbox) {
                auto* inbox = Open<TFmInbox>(nviInbox);
                ASSERT_NE(inbox, nullptr);
                list = inbox->FFamInbox->lstGrid;
                Click(inbox->brbRefresh); // the rows were written after the list's load
                ASSERT_TRUE(WaitFor([&] { return inbox->FFamInbox->IndexOfTask(true, QStringLiteral("IN")).isValid(); }));
                ClickIndex(list, inbox->FFamInbox->IndexOfTask(true, QStringLiteral("IN")));
            } else {
                auto* next = Open<TFmNextAction>(nviNextAction);
                ASSERT_NE(next, nullptr);
                list = next->FFamNextAction->gtvTable;
                ASSERT_GT(list->model()->rowCount(), 0);
                QCoreApplication::processEvents();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(40, 10));
            }
            ASSERT_EQ(QApplication::focusWidget(), list);
            const QKeyCombination combination = ShortCutToKeyCombination(TextToShortCut(QString::fromUtf8(c.Key)));
            QTest::keyClick(list, combination.key(), combination.keyboardModifiers());
            auto* editor = WaitForWindow<TFmTaskEdit>();
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(TGTDType(editor->TaskEdit()->FGTDType->AsInteger()), c.Kind);
            if (!TestSupport::ScreensDir().isEmpty() && c.Kind == gtdTask) {
                EXPECT_TRUE(TestSupport::SaveScreenshot(
                    editor, QStringLiteral("hot-key-ctrl-t-%1.png").arg(c.Workspace == nviInbox ? "inbox" : "next")));
            }
            editor->close();
            ASSERT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        }

        // The rich-text editor keeps Ctrl+I: italic, and no editor opens.
        auto* knowledge = Open<TFmKnowledge>(nviKnowledge);
        ASSERT_NE(knowledge, nullptr);
        TFamKnowledgeTreeView& tree = *knowledge->FFamKnowledgeTreeView;
        ClickIndex(tree.tvKnowledge, tree.Model()->IndexOf(true, QStringLiteral("A")));
        QTextEdit* text = knowledge->FFamHtmlEditor->wbHTML;
        text->setFocus();
        text->selectAll();
        QTest::keyClick(text, Qt::Key_I, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(Windows<TFmTaskEdit>().isEmpty());
        QTest::mouseClick(knowledge->barKnowledge->widgetForAction(knowledge->brbSave), Qt::LeftButton);
        EXPECT_TRUE(KnowledgeColumn(QStringLiteral("A"), QStringLiteral("RemarkText")).contains(QStringLiteral("<i>")));
    });
}

} // namespace
