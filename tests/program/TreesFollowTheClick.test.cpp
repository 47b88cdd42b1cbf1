// The whole program, clicked as a person clicks: a mouse press and release
// on a node's rectangle moves the current node before the selection, and
// what the window shows and stores must follow the node clicked. The
// knowledge workspace's editor and the contact workspace's filter panes,
// over the registration main() uses; screenshots for review.
#include "contacts/store/ContactCategoryData.h"
#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "contacts/ui/Frame.ContactValueCategory.h"
#include "contacts/ui/Frame.ContactView.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/FolderProjectData.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/Form.MainForm.h"
#include "forms/Form.Workspace.h"
#include "forms/MessageBoxes.h"
#include "ScriptedMessageBoxes.h"
#include "forms/NavigationBar.h"
#include "forms/ProgramMain.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "platform/MemData.h"
#include "program/ProgramRegistration.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Two tests run the complete program in a temporary home folder and drive it with synthetic mouse
// clicks and keys. RunTreesProgram starts the program, hands the main window and the running
// program to a script inside the message loop, then closes the window. Each script inserts its
// rows straight into the database, opens a workspace through the navigation bar and clicks tree
// nodes by their on-screen rectangles. After a click it compares what the widgets show, and for a
// saved document what the database holds, with the node clicked. The rows must be in place before
// the workspace is opened, and each check builds on the selection left by the previous click.
constexpr qint64 TreesTestStamp = 1700000000;

// Runs the program over a fresh home folder; the script runs inside its
// message loop once the main window shows and ends it as Exit does.
void RunTreesProgram(const std::function<void(TFmDaymarkMain&, TProgramMain&)>& script)
{
    RegisterSubsystems();
    // Declared before the program object, so it is destroyed after it: the home and socket folders
    // exist for the program's whole life.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    TScopedMessageBoxes boxes;
    TProgramSeams seams;
    seams.ShippedFolder = TestSupport::ShippedDir();
    seams.SocketFolder = root.filePath(QStringLiteral("sockets"));
    ASSERT_TRUE(QDir().mkpath(seams.SocketFolder));
    // The Exec callback has to be set before the program object exists, because the constructor
    // takes the seams. It therefore captures this pointer by reference and reads it only once the
    // loop runs, after it has been filled in below.
    TProgramMain* running = nullptr;
    seams.Exec = [&script, &running](TFmDaymarkMain& main) {
        // A zero timer fires only when the event loop is turning, so the script starts inside the
        // loop entered two lines further on. An ASSERT that fails in the script returns from the
        // script alone; CloseMainForm still follows, and the loop does not hang on a failed test.
        QTimer::singleShot(0, &main, [&script, &running, &main] {
            main.resize(1400, 900);
            script(main, *running);
            main.CloseMainForm();
        });
        return TestSupport::ExecUntilTheProgramEnds();
    };
    TProgramMain program({QStringLiteral("daymark"), QStringLiteral("--home"), root.filePath(QStringLiteral("home"))},
                         seams);
    // Must be set before Run, since Run leads to the callback that dereferences it.
    running = &program;
    EXPECT_EQ(program.Run(), 0);
}

void ClickLink(TFmDaymarkMain& main, TNavigationItem item)
{
    QTest::mouseClick(main.nvbTools->lstLinks->viewport(), Qt::LeftButton, {}, main.nvbTools->LinkRect(item).center());
    QCoreApplication::processEvents();
}

void ClickIndex(QAbstractItemView* view, const QModelIndex& index)
{
    // A failed ASSERT leaves only this helper. The calling script goes on, and its next checks
    // then report the old selection as well.
    ASSERT_TRUE(index.isValid());
    // visualRect is in viewport coordinates and can lie outside the visible area, so the row is
    // scrolled into view before its centre is taken.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    QCoreApplication::processEvents();
}

void ClickItem(QTreeWidget* tree, QTreeWidgetItem* item)
{
    // Lookups that find no node hand their null straight to this function, and it is reported here
    // instead of being dereferenced.
    ASSERT_NE(item, nullptr);
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    QCoreApplication::processEvents();
}

// The contacts the grid lists, by key, sorted.
QStringList ListedContacts(const TFamContact& grid)
{
    QStringList keys;
    const TMemData* data = grid.MemData();
    if (!data || !data->Active())
        return keys;
    std::vector<int> rowSlots;
    data->CollectSlots(rowSlots);
    const int key = data->FieldByName(QStringLiteral("ContactID"))->Index();
    for (int slot : rowSlots)
        keys << data->SlotText(slot, key);
    keys.sort();
    return keys;
}

// Reads the body from the database, past the editor. A key without a row gives an empty string, so
// a check that some text is absent would also pass for a missing document.
QString StoredBody(TProgramMain& program, const QString& key)
{
    QString body;
    program.Center()->GetDMSQLiteKnowledge(true)->SQLStream(
        "SELECT RemarkText FROM Knowledge WHERE KnowledgeID = :k", {{"k", key}},
        [&body](Platform::TSqlStatement& st) { body = st.ColumnText(0); });
    return body;
}

TEST(TreesFollowTheClick, TheKnowledgeEditorOpensAndSavesTheDocumentClicked)
{
    RunTreesProgram([](TFmDaymarkMain& main, TProgramMain& program) {
        TDMSQLite& knowledge = *program.Center()->GetDMSQLiteKnowledge(true);
        // A null QVariant as parent stores NULL, which is how P becomes a top-level document; C
        // names P as its parent. The one stamp fills both the creation and the update time.
        const auto seed = [&knowledge](const char* key, const QVariant& parent, const QString& subject,
                                       const QString& body) {
            knowledge.SQLExce("INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, "
                              "ImageIndex, DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES "
                              "(:k, :s, :b, :p, 1, 25, 0, 0, 0, :c, :c, 0)",
                              {{"k", QString::fromLatin1(key)},
                               {"s", subject},
                               {"b", "<p>" + body + "</p>"},
                               {"p", parent},
                               {"c", TreesTestStamp}});
        };
        seed("P", QVariant(), QStringLiteral("工作笔记"), QStringLiteral("父文档正文"));
        seed("C", QStringLiteral("P"), QStringLiteral("子文档"), QStringLiteral("子文档正文"));

        ClickLink(main, nviKnowledge);
        auto* workspace = dynamic_cast<TFmKnowledge*>(main.Workspace(nviKnowledge));
        ASSERT_NE(workspace, nullptr);
        TFamKnowledgeTreeView& frame = *workspace->FFamKnowledgeTreeView;
        QTreeView* tree = frame.tvKnowledge;
        // This index and the child's are plain QModelIndex values reused over several clicks. They
        // hold only while the model keeps its structure; after a reset or a move they would have
        // to be looked up again.
        const QModelIndex parent = frame.Model()->IndexOf(true, QStringLiteral("P"));
        // A row under a collapsed parent has no rectangle to click.
        tree->expand(parent);
        const QModelIndex child = frame.Model()->IndexOf(true, QStringLiteral("C"));
        QTextEdit* editor = workspace->FFamHtmlEditor->wbHTML;
        // Checks the key the workspace holds and the text the editor shows together, so a
        // selection that moves without its text, or the reverse, fails. It uses EXPECT, so later
        // clicks still run.
        const auto shows = [&](const QString& key, const QString& body) {
            EXPECT_EQ(workspace->KnowledgeID(), key);
            EXPECT_TRUE(editor->toPlainText().contains(body)) << editor->toPlainText().toStdString();
            EXPECT_TRUE(workspace->FFamHtmlEditor->isEnabled());
        };

        ClickIndex(tree, parent);
        shows(QStringLiteral("P"), QStringLiteral("父文档正文"));
        ClickIndex(tree, child);
        shows(QStringLiteral("C"), QStringLiteral("子文档正文"));
        // The root is no document, so the editor must be disabled there. The click back on P then
        // proves that it is enabled and filled again, not left in the root's state.
        ClickIndex(tree, frame.Model()->RootIndex(true));
        EXPECT_FALSE(workspace->FFamHtmlEditor->isEnabled());
        ClickIndex(tree, parent);
        shows(QStringLiteral("P"), QStringLiteral("父文档正文"));

        // What is typed is stored under the document clicked.
        editor->setFocus();
        // Puts the typed text after the existing body, wherever the earlier clicks left the
        // cursor.
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral(" typed for the parent"));
        QCoreApplication::processEvents();
        // The action has no rectangle of its own; the toolbar's button for it is what can be
        // clicked. The result is null if the action is not on this toolbar.
        QWidget* save = workspace->barKnowledge->widgetForAction(workspace->brbSave);
        ASSERT_NE(save, nullptr);
        ASSERT_TRUE(workspace->brbSave->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        EXPECT_TRUE(StoredBody(program, QStringLiteral("P")).contains(QStringLiteral("typed for the parent")));
        EXPECT_FALSE(StoredBody(program, QStringLiteral("C")).contains(QStringLiteral("typed")));
        // Completes the check above: C's row exists and still has its own body, so the absence of
        // the typed text is not just an empty result.
        EXPECT_TRUE(StoredBody(program, QStringLiteral("C")).contains(QStringLiteral("子文档正文")));

        ClickIndex(tree, child);
        shows(QStringLiteral("C"), QStringLiteral("子文档正文"));
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(&main, QStringLiteral("knowledge-after-clicks.png")));
        }
    });
}

// Every filter pane loads on a click: the category tree from an account
// root to a category and to another, the star pane the same way.
TEST(TreesFollowTheClick, TheContactPanesFilterOnEachClick)
{
    RunTreesProgram([](TFmDaymarkMain& main, TProgramMain& program) {
        TDMSQLite& tasks = *program.Center()->GetDMSQLite(true);
        const auto contact = [&tasks](const char* key, const QString& name, int star) {
            tasks.SQLExce("INSERT INTO ContactMain (ContactID, FullName, Star, BirthdayLunar, BirthdayRemind, "
                          "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :n, :s, 0, 0, 0, :c, :c, 0)",
                          {{"k", QString::fromLatin1(key)}, {"n", name}, {"s", star}, {"c", TreesTestStamp}});
        };
        const auto category = [&tasks](const char* key, const QString& subject, int order) {
            tasks.SQLExce("INSERT INTO ContactCategory (ContactCategoryID, Subject, ParentID, OrderIndex, DeleteFlag, "
                          "CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, NULL, :o, 0, :c, :c, 0)",
                          {{"k", QString::fromLatin1(key)}, {"s", subject}, {"o", order}, {"c", TreesTestStamp}});
        };
        const auto link = [&tasks](const char* key, const char* contactKey, const char* categoryKey) {
            tasks.SQLExce("INSERT INTO ContactCategoryLink (ContactCategoryLinkID, ContactID, ContactCategoryID, "
                          "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :p, :g, 0, :c, :c, 0)",
                          {{"k", QString::fromLatin1(key)},
                           {"p", QString::fromLatin1(contactKey)},
                           {"g", QString::fromLatin1(categoryKey)},
                           {"c", TreesTestStamp}});
        };
        // WANG gets no category link below, so it can appear under the account root and under star
        // 3, but under neither category. ZHANG alone has star 1.
        contact("ZHANG", QStringLiteral("张三"), 1);
        contact("LI", QStringLiteral("李四"), 3);
        contact("WANG", QStringLiteral("王五"), 3);
        category("FRIENDS", QStringLiteral("朋友"), 1);
        category("COLLEAGUES", QStringLiteral("同事"), 2);
        link("L1", "ZHANG", "FRIENDS");
        link("L2", "LI", "COLLEAGUES");
        // The categories are read at start: as if they had been there then.
        if (auto* categoriesMgr = program.Center()->DataMgr<TDataMgrContactCategory>(dmContactCategory))
            categoriesMgr->Load();

        ClickLink(main, nviContact);
        auto* workspace = dynamic_cast<TFmContact*>(main.Workspace(nviContact));
        ASSERT_NE(workspace, nullptr);
        TFamContactCategory& categories = *workspace->FamContactCategory();
        QTreeWidget* tree = categories.tvContactCategory;
        const TFamContact& grid = *workspace->FamContact();
        // In the ascending order ListedContacts returns.
        const QStringList everyone{QStringLiteral("LI"), QStringLiteral("WANG"), QStringLiteral("ZHANG")};

        ClickItem(tree, categories.NodeOf(true, CloudRootID));
        EXPECT_EQ(ListedContacts(grid), everyone);
        ClickItem(tree, categories.NodeOf(true, QStringLiteral("FRIENDS")));
        EXPECT_EQ(ListedContacts(grid), QStringList{QStringLiteral("ZHANG")});
        ClickItem(tree, categories.NodeOf(true, QStringLiteral("COLLEAGUES")));
        EXPECT_EQ(ListedContacts(grid), QStringList{QStringLiteral("LI")});
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(&main, QStringLiteral("contacts-after-category-click.png")));
        }
        // Going back to the root must bring WANG back too, which shows that a category's filter is
        // replaced by the next click and not added to it.
        ClickItem(tree, categories.NodeOf(true, CloudRootID));
        EXPECT_EQ(ListedContacts(grid), everyone);

        QTest::mouseClick(workspace->btnPanes[TFmContact::cpStar], Qt::LeftButton);
        auto* stars = dynamic_cast<TFamContactValueCategory*>(workspace->Pane(TFmContact::cpStar));
        ASSERT_NE(stars, nullptr);
        // Finds the star's node by its subject text: starNode(3) returns the account node's child
        // whose subject is "3". A missing account node ends the loop at once, and null then fails
        // in ClickItem. The return type is spelled out because nullptr and a node pointer would
        // not deduce to one type.
        const auto starNode = [stars](int star) -> QTreeWidgetItem* {
            QTreeWidgetItem* root = stars->CloudAccountNode();
            for (int i = 0; root && i < root->childCount(); ++i) {
                const PContactCategoryData data = TFamContactValueCategory::NodeData(root->child(i));
                if (data && data->CategorySubject == QString::number(star))
                    return root->child(i);
            }
            return nullptr;
        };
        // Star nodes are children of the account node and can be clicked only while it is
        // expanded.
        stars->tvContactValue->expandAll();
        ClickItem(stars->tvContactValue, starNode(3));
        // The extra parentheses keep the macro from splitting the braced list at its comma. Star 3
        // must list WANG as well, the contact without a category.
        EXPECT_EQ(ListedContacts(grid), (QStringList{QStringLiteral("LI"), QStringLiteral("WANG")}));
        ClickItem(stars->tvContactValue, starNode(1));
        EXPECT_EQ(ListedContacts(grid), QStringList{QStringLiteral("ZHANG")});
    });
}

} // namespace
