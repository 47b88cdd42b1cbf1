// The knowledge workspace over a seeded store: opening on selection, the
// save question at every trigger, save and cancel, the search and its
// result tree, and random commands on both accounts compared with a fresh
// load after every step.
#include "KnowledgeWorkspaceFixture.h"
#include "TestSupport.h"

#include "core/texts/LanguageCtr_DataMgr.h"
#include "documents/HTMLDocument.Edit.h"
#include "documents/ui/Frame.AttachmentFrame.h"
#include "forms/MessageBoxes.h"
#include "tasks/ui/Form.FindForm.h"

#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTreeView>

namespace {

using namespace KnowledgeUiTest;

// Starts every test with a loaded, visible workspace on the seeded tree. The helpers work through
// the real search box, so the save question and the swap of the two trees happen on the same path
// a user takes.
class KnowledgeWorkspace : public KnowledgeWorkspaceTest {
protected:
    void SetUp() override
    {
        // The order matters: the base fixture comes first, then the rows, then Open, whose
        // LoadInitData loads from the store that has just been filled.
        KnowledgeWorkspaceTest::SetUp();
        SeedStore();
        Open();
    }
    // Runs a search through the search box.
    void Search(const QString& text)
    {
        // An open box is used again, so a test can run several searches in a row with one box. The
        // ASSERT below ends only this helper, not the calling test, which is why callers check
        // ResultsInFront themselves.
        if (!Workspace->FindForm())
            Workspace->brbSearchClick();
        ASSERT_TRUE(Workspace->FindForm());
        Workspace->FindForm()->btnFind->setText(text);
        Workspace->FindForm()->ExecuteFind();
        FormsTest::Flush();
    }
    void CloseSearch()
    {
        // Needs a box opened by an earlier Search. Closing it is itself a trigger of the save
        // question, so after a Cancel the box or the results may still be there.
        ASSERT_TRUE(Workspace->FindForm());
        Workspace->FindForm()->close();
        FormsTest::Flush();
    }
    bool ResultsInFront() const
    {
        // The find frame is tested for null before use. Requiring one tree visible and the other
        // hidden means a half-finished swap does not count as results in front.
        return Workspace->FFamKnowledgeFind && Workspace->FFamKnowledgeFind->isVisible() &&
               !Workspace->FFamKnowledgeTreeView->isVisible();
    }
};

TEST_F(KnowledgeWorkspace, SelectingADocumentOpensItAndARootDisablesThePages)
{
    Select("W21");
    EXPECT_EQ(Workspace->KnowledgeID(), "W21");
    EXPECT_TRUE(Editor().toPlainText().contains("W21"));
    EXPECT_TRUE(Workspace->FFamHtmlEditor->isEnabled());
    // Loading a text into the editor must not count as an edit, so Save stays off until something
    // is typed.
    EXPECT_FALSE(Workspace->brbSave->isEnabled());
    EXPECT_EQ(General->SelectedKnowledgeID(), "W21");
    EXPECT_TRUE(General->SelectedKnowledgeCloudAccount());

    // The locked document opens as any other.
    Select("W1");
    EXPECT_TRUE(Editor().toPlainText().contains("W1"));

    Type(QStringLiteral("新"));
    EXPECT_TRUE(Workspace->brbSave->isEnabled());
    EXPECT_TRUE(Workspace->brbCancel->isEnabled());
    Workspace->brbSaveClick();
    EXPECT_FALSE(Workspace->brbSave->isEnabled());
    EXPECT_TRUE(Body("W1").contains(QStringLiteral("新")));
    // Saving writes the body but leaves the lock flag of the row as it was.
    EXPECT_EQ(K("W1", "Encrypte"), "1");

    // An empty key selects the account's root, here the local one. The pages are disabled, but the
    // editor keeps the text of W1, the last document opened.
    Select("", false);
    EXPECT_FALSE(Workspace->FFamHtmlEditor->isEnabled());
    EXPECT_FALSE(Workspace->brbSave->isEnabled());
    EXPECT_TRUE(Editor().toPlainText().contains("W1"));
    EXPECT_FALSE(General->SelectedKnowledgeCloudAccount());
}

TEST_F(KnowledgeWorkspace, TheRememberedSelectionReopensAtTheNextLoad)
{
    Select("L1", false);
    // Destroyed before Open, because Open builds the new workspace before it would replace the old
    // one, and two would be alive for a moment. What survives the reset can only come from outside
    // the window.
    Workspace.reset();
    Open();
    EXPECT_EQ(Workspace->KnowledgeID(), "L1");
    EXPECT_FALSE(Workspace->CloudAccount());
    EXPECT_TRUE(Editor().toPlainText().contains("L1"));
}

// The main window loads a workspace before it shows it, so a long document
// remembered as the selection opens while the view has never been shown:
// it is not laid out at the hidden view's width of a few characters (a
// paragraph of megabytes made hundreds of thousands of lines and hung),
// but at the view's width once the workspace shows.
TEST_F(KnowledgeWorkspace, ADocumentOpenedBeforeTheWorkspaceShowsIsLaidOutAtItsWidth)
{
    QString words;
    // The phrase has 16 characters, so the loop stops after 12800 rounds at exactly 204800
    // characters.
    while (words.size() < 200 * 1024)
        words += QStringLiteral("knowledge words ");
    Knowledge(false).SQLExce("UPDATE Knowledge SET RemarkText = :r WHERE KnowledgeID = 'L1'",
                             {{"r", "<html><body><p>" + words + "</p></body></html>"}});
    // Selecting L1 here is what makes it the remembered document; the new workspace below then
    // opens it by itself during LoadInitData.
    Select("L1", false);
    Workspace.reset();
    // As in the main window: a page of a shown stack, not the current one.
    QStackedWidget stack;
    // The first page added to a stack becomes the current one, so this empty widget keeps the
    // workspace hidden when it is added as the second page.
    stack.addWidget(new QWidget);
    stack.resize(1000, 640);
    stack.show();
    Workspace = std::make_unique<TFmKnowledge>();
    stack.addWidget(Workspace.get());
    // Loads while the page is hidden, the reverse of Open, which shows the workspace first.
    Workspace->LoadInitData();
    ASSERT_EQ(Workspace->KnowledgeID(), "L1");
    QTextDocument* document = Editor().document();
    // With a single block, the line count of the first block is that of the whole document.
    ASSERT_EQ(document->blockCount(), 1);
    // No lines at all means that the text is set but has not been laid out yet.
    EXPECT_EQ(document->firstBlock().layout()->lineCount(), 0);
    Workspace->ActivatePage();
    Workspace->LeftShow();
    stack.setCurrentWidget(Workspace.get());
    FormsTest::Flush();
    EXPECT_GT(document->textWidth(), Editor().width() / 2.0);
    EXPECT_GT(document->firstBlock().layout()->lineCount(), 0);
    // 204800 / 40 gives a limit of 5120 lines, an average of more than 40 characters a line. A
    // layout only a few characters wide would go far beyond it.
    EXPECT_LT(document->firstBlock().layout()->lineCount(), words.size() / 40);
    // The last phrase ends in a space, which HTML drops at the end of a paragraph, so the expected
    // text is trimmed.
    EXPECT_EQ(Editor().toPlainText(), words.trimmed());
    // The stack became the parent of the workspace in addWidget and would delete it in its own
    // destructor. Resetting the pointer first takes the widget out of the stack, so it is deleted
    // once.
    Workspace.reset();
}

TEST_F(KnowledgeWorkspace, CancelDropsBodyAndAttachmentChanges)
{
    Select("W2");
    Type(QStringLiteral("不要"));
    AddAttachment("a.txt");
    Workspace->brbCancelClick();
    EXPECT_FALSE(Editor().toPlainText().contains(QStringLiteral("不要")));
    EXPECT_FALSE(Workspace->brbSave->isEnabled());
    EXPECT_FALSE(Workspace->ModifyAttachment());
    // Nothing asks when another node is selected now.
    Select("M");
    // No answer was queued and no box came up, so Cancel has cleared the changed state of the body
    // and of the attachments alike.
    EXPECT_TRUE(Boxes().Asked.isEmpty());
    // The stored body is still exactly the seeded one: Cancel does not write the editor's own HTML
    // back.
    EXPECT_EQ(Body("W2"), "<p>W2</p>");
    EXPECT_TRUE(Attachments("W2").isEmpty());
}

TEST_F(KnowledgeWorkspace, SaveStoresBodyAndAttachmentsTogether)
{
    Select("W2");
    Type(QStringLiteral("正文"));
    AddAttachment("b.txt");
    // Ctrl+S in the editor.
    Workspace->activateWindow();
    // Key focus and shortcuts need an active window, so the test waits for it before sending the
    // key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Workspace.get()));
    // A widget on a hidden page cannot take the focus, so the content page has to be current after
    // the work on the attachments.
    Workspace->pgcClient->setCurrentWidget(Workspace->tsContent);
    Editor().setFocus();
    QTest::keyClick(&Editor(), Qt::Key_S, Qt::ControlModifier);
    FormsTest::Flush();
    EXPECT_TRUE(Body("W2").contains(QStringLiteral("正文")));
    EXPECT_EQ(Attachments("W2"), QStringList{"b.txt"});
    EXPECT_FALSE(Workspace->brbSave->isEnabled());
}

// ---- the save question: what changed × trigger × answer

enum TChange { chBody, chAttachments, chBoth };
// trSettle: what the main window asks before the program ends, a restore
// or a synchronisation; its 否 drops the changes (the stored ones show).
enum TTrigger { trOtherNode, trNewDocument, trSearch, trCloseSearch, trLeave, trSettle };

// The parameter is what was changed, what raises the question, and the button pressed. Deriving
// from KnowledgeWorkspace gives each combination its own fresh store and window.
class KnowledgeSaveQuestion
    : public KnowledgeWorkspace,
      public ::testing::WithParamInterface<std::tuple<TChange, TTrigger, int>> {
};

// Opens W2, changes it, queues the answer and pulls the trigger. Yes and No let the trigger go
// through, Cancel stops it; only Yes reaches the store.
TEST_P(KnowledgeSaveQuestion, StoresAndSwitchesByTheAnswer)
{
    const auto [change, trigger, answer] = GetParam();
    if (trigger == trCloseSearch) {
        // This search runs while nothing is changed, so it asks nothing, and the one question
        // counted later belongs to the closing of the box.
        Search(QStringLiteral("番茄"));
        ASSERT_TRUE(ResultsInFront());
        // The search tree's document, then back to the tree's on closing.
        Workspace->FFamKnowledgeFind->tvKnowledge->setCurrentIndex(
            Workspace->FFamKnowledgeFind->Model()->IndexOf(true, "W2"));
        FormsTest::Flush();
    } else {
        Select("W2");
    }
    ASSERT_EQ(Workspace->KnowledgeID(), "W2");
    // The two conditions overlap on purpose: chBoth passes both, each of the other values just
    // one.
    if (change != chAttachments)
        Type(QStringLiteral("改动"));
    if (change != chBody)
        AddAttachment("c.txt");
    ASSERT_TRUE(Workspace->brbSave->isEnabled());
    // Counted before the trigger, since a new document shows as exactly one more row.
    const int rowsBefore = Rows().size();

    // Queued ahead of the trigger, because the box is answered while the trigger's call is still
    // running.
    Boxes().PushAnswer(answer);
    bool switched = false;
    switch (trigger) {
    case trOtherNode:
        Select("M");
        // The open document and the tree's selection must both have moved; either one alone is not
        // a switch.
        switched = Workspace->KnowledgeID() == "M" && Tree().GetSelectKnowledgeSubject() == QStringLiteral("名人名言");
        break;
    case trNewDocument:
        Workspace->brbNewKnowledgeClick();
        FormsTest::Flush();
        // A new node starts with its name being edited. Escape ends that edit but leaves the row,
        // so the count below still rises by one. After a Cancel no node is made and nothing is
        // being edited.
        if (Tree().Editing())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        switched = Rows().size() == rowsBefore + 1;
        break;
    case trSearch:
        Search(QStringLiteral("番茄"));
        switched = ResultsInFront();
        break;
    case trCloseSearch:
        CloseSearch();
        switched = Workspace->FindForm() == nullptr && !ResultsInFront();
        break;
    case trLeave:
        switched = Workspace->CloseFindForm();
        break;
    case trSettle:
        switched = Workspace->SettleDocument(TSettleDocument::Ask);
        break;
    }
    // One question covers body and attachments together, so chBoth must not ask twice.
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_EQ(Boxes().Asked[0].Text, LoadResString(LanguageCtr_Public::sdxComfirmSave));
    EXPECT_EQ(switched, answer != idCancel);
    const bool stored = answer == idYes;
    // With chBoth and Yes, both this and the next line expect true; with chAttachments and Yes,
    // only the attachment is expected; with No or Cancel, neither is.
    EXPECT_EQ(Body("W2").contains(QStringLiteral("改动")), stored && change != chAttachments);
    EXPECT_EQ(Attachments("W2").contains("c.txt"), stored && change != chBody);
    if (answer == idCancel) {
        EXPECT_EQ(Workspace->KnowledgeID(), "W2");
        EXPECT_TRUE(Workspace->brbSave->isEnabled());
    }
    // Settling does not move to another document, so W2 stays open whatever the answer, and the
    // editor itself can be checked.
    if (trigger == trSettle) {
        EXPECT_EQ(Workspace->KnowledgeID(), "W2");
        EXPECT_EQ(Workspace->UnsavedDocument(), answer == idCancel);
        // The typed text remains after Yes, which stored it, and after Cancel, which left it
        // pending; No puts the stored body back.
        EXPECT_EQ(Editor().toPlainText().contains(QStringLiteral("改动")), answer != idNo && change != chAttachments);
        // Attachments are still pending only after Cancel, as Yes has stored them and No has
        // dropped them.
        EXPECT_EQ(Workspace->ModifyAttachment(), answer == idCancel && change != chBody);
    }
}

// Three changes, six triggers and three answers make 54 cases.
INSTANTIATE_TEST_SUITE_P(Table, KnowledgeSaveQuestion,
                         ::testing::Combine(::testing::Values(chBody, chAttachments, chBoth),
                                            ::testing::Values(trOtherNode, trNewDocument, trSearch, trCloseSearch,
                                                              trLeave, trSettle),
                                            ::testing::Values(int(idYes), int(idNo), int(idCancel))));

// ---- search

TEST_F(KnowledgeWorkspace, ABodyMatchOfANestedDocumentHangsUnderItsRoot)
{
    Knowledge().SQLExce("UPDATE Knowledge SET RemarkText = '<p>只在正文里的暗号</p>' WHERE KnowledgeID = 'W21'");
    // M is selected so that closing the search has a document to return to that differs from the
    // one opened in the results.
    Select("M");
    Search(QStringLiteral("暗号"));
    ASSERT_TRUE(ResultsInFront());
    TFamKnowledgeFind& find = *Workspace->FFamKnowledgeFind;
    // Only W21 matches, so it hangs directly under the cloud root without the nodes above it. The
    // local root is listed even with no match.
    EXPECT_EQ(Nodes(*find.Model()), (QStringList{"cloud", "cloud>W21 [每天八个番茄|1|25|0|0]", "local"}));
    EXPECT_TRUE(find.tvKnowledge->isExpanded(find.Model()->RootIndex(true)));

    find.tvKnowledge->setCurrentIndex(find.Model()->IndexOf(true, "W21"));
    FormsTest::Flush();
    EXPECT_EQ(Workspace->KnowledgeID(), "W21");
    EXPECT_TRUE(Editor().toPlainText().contains(QStringLiteral("暗号")));

    CloseSearch();
    EXPECT_FALSE(ResultsInFront());
    EXPECT_TRUE(Tree().isVisible());
    // Closing the box goes back to the tree's own selection, not to the document last opened from
    // the results.
    EXPECT_EQ(Workspace->KnowledgeID(), "M");
}

// Mouse clicks on two result nodes in turn, in both trees: the editor
// opens the node clicked each time.
TEST_F(KnowledgeWorkspace, EachClickedNodeOpensInTheTreeAndInTheResults)
{
    const auto click = [](QTreeView* tree, const QModelIndex& index) {
        ASSERT_TRUE(index.isValid());
        // A row outside the viewport has a rectangle outside it too, and the click would miss, so
        // the row is scrolled into view first.
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
        FormsTest::Flush();
    };
    // Rows under a collapsed node have no rectangle to click on, so everything is expanded.
    Tree().tvKnowledge->expandAll();
    click(Tree().tvKnowledge, At("W1"));
    EXPECT_EQ(Workspace->KnowledgeID(), "W1");
    click(Tree().tvKnowledge, At("W21"));
    EXPECT_EQ(Workspace->KnowledgeID(), "W21");
    EXPECT_TRUE(Editor().toPlainText().contains("W21"));

    Search(QStringLiteral("番茄"));
    ASSERT_TRUE(ResultsInFront());
    TFamKnowledgeFind& find = *Workspace->FFamKnowledgeFind;
    find.tvKnowledge->expandAll();
    // W21 is still open from the tree, so W2 is clicked first; otherwise the click on W21 could
    // pass without opening anything.
    click(find.tvKnowledge, find.Model()->IndexOf(true, "W2"));
    EXPECT_EQ(Workspace->KnowledgeID(), "W2");
    EXPECT_TRUE(Editor().toPlainText().contains("W2"));
    click(find.tvKnowledge, find.Model()->IndexOf(true, "W21"));
    EXPECT_EQ(Workspace->KnowledgeID(), "W21");
    EXPECT_TRUE(Editor().toPlainText().contains("W21"));
}

TEST_F(KnowledgeWorkspace, EqualKeysOfBothAccountsStayUnderTheirOwnRoots)
{
    Seed("X", QVariant(), 5, 0, true, QStringLiteral("同名父"));
    Seed("X1", QString("X"), 1, 0, true, QStringLiteral("同名子"));
    Seed("X", QVariant(), 5, 0, false, QStringLiteral("同名本地"));
    Search(QStringLiteral("同名"));
    // X exists in both accounts, but X1 belongs to the cloud one. Matching parents by key alone
    // could put it under the local X as well.
    EXPECT_EQ(Nodes(*Workspace->FFamKnowledgeFind->Model()),
              (QStringList{"cloud", "cloud>X [同名父|5|25|0|0]", "cloud>X>X1 [同名子|1|25|0|0]", "local",
                           "local>X [同名本地|5|25|0|0]"}));
}

TEST_F(KnowledgeWorkspace, SearchTextsStandForThemselvesAndMayBeHuge)
{
    // In an SQL LIKE pattern % and _ are wildcards, and a bare % would match every row. One row
    // with each sign shows that they are searched for as plain characters.
    Knowledge().SQLExce("UPDATE Knowledge SET RemarkText = '<p>完成了 50% 的工作</p>' WHERE KnowledgeID = 'W1'");
    Knowledge(false).SQLExce("UPDATE Knowledge SET Subject = 'a_b' WHERE KnowledgeID = 'L'");
    struct Case {
        QString text;
        QStringList nodes;
    };
    const QString huge(60000, QLatin1Char('x'));
    // A_B finds a_b, so case is ignored, while the underscore still matches only itself. The text
    // of 60000 characters finds nothing and leaves both roots empty.
    const Case cases[] = {
        {"%", {"cloud", "cloud>W1 [时间管理的四象限|1|10|0|1]", "local"}},
        {"50%", {"cloud", "cloud>W1 [时间管理的四象限|1|10|0|1]", "local"}},
        {"_", {"cloud", "local", "local>L [a_b|1|5|0|0]"}},
        {"A_B", {"cloud", "local", "local>L [a_b|1|5|0|0]"}},
        {huge, {"cloud", "local"}},
    };
    for (const Case& c : cases) {
        Search(c.text);
        ASSERT_TRUE(ResultsInFront()) << c.text.left(10).toStdString();
        EXPECT_EQ(Nodes(*Workspace->FFamKnowledgeFind->Model()), c.nodes) << c.text.left(10).toStdString();
    }
    // Neither an empty result nor the huge text may bring up a message box.
    EXPECT_TRUE(Boxes().Asked.isEmpty());
}

TEST_F(KnowledgeWorkspace, LeavingHidesTheSearchBoxAndComingBackShowsIt)
{
    Search(QStringLiteral("番茄"));
    // Leaving only hides the box: FindForm still returns it, whereas after CloseSearch it is null.
    // That is how LeftShow can bring back both box and results.
    ASSERT_TRUE(Workspace->CloseFindForm());
    ASSERT_TRUE(Workspace->FindForm());
    EXPECT_FALSE(Workspace->FindForm()->isVisible());
    Workspace->LeftShow();
    EXPECT_TRUE(Workspace->FindForm()->isVisible());
    EXPECT_TRUE(ResultsInFront());
}

TEST_F(KnowledgeWorkspace, ChangesSavedElsewhereReachTheTree)
{
    // A document made and renamed through another cache (as the picker).
    TDataMgrKnowledge other;
    // The second cache is cloned from the shared one, and its changes must reach the open tree
    // without a call to Refresh.
    other.Clone(SharedKnowledge(), true);
    const QString key = other.NewKnowledge(true, "W", 3);
    other.SaveSubject(true, key, QStringLiteral("别处新建"));
    FormsTest::Flush();
    const QModelIndex index = At(key);
    ASSERT_TRUE(index.isValid());
    EXPECT_EQ(index.data().toString(), QStringLiteral("别处新建"));
    EXPECT_EQ(index.parent(), At("W"));
}

// ---- random commands on both accounts against a fresh load

TEST_F(KnowledgeWorkspace, RandomCommandsOnBothAccountsMatchAFreshLoad)
{
    // A fixed seed gives the same commands on every run, so a failing step number can be
    // reproduced.
    QRandomGenerator random(4711);
    // Builds a new cache and model from the store and returns their nodes as text: the expected
    // state for the live tree after each step.
    const auto fresh = [] {
        TDataMgrKnowledge cache;
        cache.LoadKnowledge();
        TKnowledgeTreeModel model(&cache, nullptr);
        model.GenerateTreeView();
        return Nodes(model);
    };
    // Walks the model with an explicit stack, starting from the invalid index, so the account
    // roots are in the list along with the documents.
    const auto documents = [this] {
        QList<QModelIndex> all;
        std::vector<QModelIndex> pending{QModelIndex()};
        while (!pending.empty()) {
            const QModelIndex parent = pending.back();
            pending.pop_back();
            for (int row = 0; row < Tree().Model()->rowCount(parent); ++row) {
                const QModelIndex child = Tree().Model()->index(row, 0, parent);
                all << child;
                pending.push_back(child);
            }
        }
        return all;
    };
    for (int step = 0; step < 60; ++step) {
        const QList<QModelIndex> nodes = documents();
        const QModelIndex node = nodes[int(random.bounded(nodes.size()))];
        // Account and key are copied before any command runs, because the index may no longer be
        // valid once the tree changes.
        const bool cloud = node.data(TKnowledgeTreeModel::CloudAccountRole).toBool();
        const QString key = node.data(TKnowledgeTreeModel::KnowledgeIDRole).toString();
        // Only Yes or No is queued, never Cancel, so an unsaved change cannot hold a command back.
        Boxes().PushAnswer(random.bounded(2) ? idYes : idNo);
        // Selecting has two of the six numbers, so it comes up about twice as often as each other
        // command.
        switch (random.bounded(6)) {
        case 0:
        case 1:
            Tree().tvKnowledge->setCurrentIndex(node);
            FormsTest::Flush();
            break;
        case 2:
            // A root has no body to type into, so the step does nothing when a root is selected or
            // no document is open.
            if (Tree().Model()->IsDocument(Tree().SelectedIndex()) && Workspace->DocumentEdit()->IsOpen()) {
                Type(QStringLiteral("字%1").arg(step));
                Workspace->brbSaveClick();
                // The step number makes the typed text unique, so finding it proves this very save
                // and not an earlier one.
                EXPECT_TRUE(Body(Workspace->KnowledgeID(), Workspace->CloudAccount()).contains(QStringLiteral("字%1").arg(step)));
            }
            break;
        case 3:
            Tree().tvKnowledge->setCurrentIndex(node);
            Workspace->brbNewKnowledgeClick();
            FormsTest::Flush();
            if (Tree().Editing()) {
                auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                if (editor) {
                    editor->setText(QStringLiteral("新%1").arg(step));
                    QTest::keyClick(editor, Qt::Key_Return);
                }
            }
            break;
        case 4: {
            // Another owner's save, announced to the shared cache.
            TDataMgrKnowledge other;
            other.Clone(SharedKnowledge(), cloud);
            // A document is renamed; a root cannot be, so it gets a new child instead, placed by
            // GetMaxOrderIndex.
            if (Tree().Model()->IsDocument(node))
                other.SaveSubject(cloud, key, QStringLiteral("改名%1").arg(step));
            else
                other.NewKnowledge(cloud, key, TDataMgrKnowledge::GetMaxOrderIndex(cloud, key));
            break;
        }
        case 5:
            Workspace->Refresh();
            break;
        }
        FormsTest::Flush();
        // Compared after every step and stopped at the first difference, so the step reported is
        // the command that caused it.
        ASSERT_EQ(Nodes(*Tree().Model()), fresh()) << "step " << step;
    }
}

} // namespace

namespace {

using namespace KnowledgeUiTest;

// Does not open the workspace in SetUp, because each test first seeds its own tree.
class KnowledgeDeepTree : public KnowledgeWorkspaceTest {};

// Names deep in the tree run past the view's edge: the horizontal scroll
// bar reaches them whole.
TEST_F(KnowledgeDeepTree, TheHorizontalScrollBarReachesTheDeepestName)
{
    // Starts as a null parent, so D1 is at the top; each node then becomes the parent of the next,
    // which puts D12 twelve levels deep.
    QVariant parent;
    for (int level = 1; level <= 12; ++level) {
        const QString key = QStringLiteral("D%1").arg(level);
        Seed(key, parent, 1, 0, true, QStringLiteral("第%1层：年度项目计划与总结资料").arg(level));
        parent = key;
    }
    Open();
    QTreeView* view = Tree().tvKnowledge;
    view->expandAll();
    FormsTest::Flush();
    const QModelIndex deepest = At("D12");
    ASSERT_TRUE(deepest.isValid());
    QScrollBar* bar = view->horizontalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    FormsTest::Flush();
    const QRect rect = view->visualRect(deepest);
    const int text = view->fontMetrics().horizontalAdvance(deepest.data().toString());
    // The row must be at least as wide as its text and, with the bar at its end, finish inside the
    // viewport; together these mean the end of the name can be seen.
    EXPECT_GE(rect.width(), text) << "the name is cut";
    EXPECT_LE(rect.right(), view->viewport()->width());
    if (!TestSupport::ScreensDir().isEmpty()) {
        EXPECT_TRUE(TestSupport::SaveScreenshot(Workspace.get(), QStringLiteral("knowledge-deep-tree.png")));
    }
    // Collapsed again, the column is the view's width: no bar.
    view->collapseAll();
    FormsTest::Flush();
    EXPECT_EQ(bar->maximum(), 0);
}

// The range follows what comes into view: a deep chain below the fold of
// many short nodes is reached once scrolled to, and a rename that
// lengthens a deep name widens it at once.
TEST_F(KnowledgeDeepTree, TheRangeFollowsRowsScrolledIntoViewAndARename)
{
    for (int i = 1; i <= 60; ++i)
        Seed(QStringLiteral("S%1").arg(i), {}, i, 0, true, QStringLiteral("短%1").arg(i));
    QVariant parent;
    for (int level = 1; level <= 12; ++level) {
        const QString key = QStringLiteral("D%1").arg(level);
        // Order 100 puts D1 after the sixty short nodes, so the chain starts below the visible
        // rows.
        Seed(key, parent, level == 1 ? 100 : 1, 0, true, QStringLiteral("第%1层").arg(level));
        parent = key;
    }
    Open();
    QTreeView* view = Tree().tvKnowledge;
    view->expandAll();
    FormsTest::Flush();
    QScrollBar* bar = view->horizontalScrollBar();
    const auto reachable = [&](const QString& key) {
        const QModelIndex node = At(key);
        view->scrollTo(node); // the user scrolls down to it
        FormsTest::Flush();
        // The maximum is read only after the scroll and the flush, since bringing the deep rows
        // into view may widen the range.
        bar->setValue(bar->maximum());
        FormsTest::Flush();
        const QRect rect = view->visualRect(node);
        return rect.width() >= view->fontMetrics().horizontalAdvance(node.data().toString()) &&
               rect.right() <= view->viewport()->width();
    };
    ASSERT_TRUE(At("D12").isValid());
    EXPECT_TRUE(reachable(QStringLiteral("D12")));
    // Taken with D12 already in view, so any growth after this comes from the longer name and not
    // from scrolling.
    const int before = bar->maximum();
    ASSERT_TRUE(Tree().Model()->Rename(At("D12"), QStringLiteral("第12层：二〇二七年度客户项目计划、预算与总结资料汇编")));
    FormsTest::Flush();
    EXPECT_GT(bar->maximum(), before);
    EXPECT_TRUE(reachable(QStringLiteral("D12")));
}

} // namespace
