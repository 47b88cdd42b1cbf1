// The program's global hot keys and its own keys, over the registration
// main() uses, with the desktop's key grabs kept as an X server keeps them:
// a key whose grab the program holds goes to its hot key whichever window
// has the focus, any other key to the focused widget. While one of the
// program's windows is active its own keys win (italic in the editor,
// 往下移 in the trees); with another program active the hot keys open their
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
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Form.TaskEdit.h"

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

} // namespace
