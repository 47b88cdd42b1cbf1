// The diary workspace in a real widget tree with a fixed clock and
// locale: new entries, rename in place, the delete question, save and
// cancel, both accounts' entries and equal keys, refresh, the save question
// for attachment changes alone, and a picture for review.
#include "KnowledgeWindowsFixture.h"
#include "ScriptedMessageBoxes.h"

#include "core/GeneralOptions.h"
#include "core/UnvisibleOptions.h"
#include "core/texts/LanguageCtr_Public.h"
#include "documents/FormMgr.AttachmentEdit.h"
#include "documents/ui/Frame.AttachmentFrame.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/FileDialogs.h"
#include "knowledge/store/DiaryTreeModel.h"
#include "knowledge/ui/Form.Diary.h"
#include "knowledge/ui/Frame.DiaryTreeView.h"
#include "knowledge/ui/KnowledgeWindowsRegistration.h"

#include "LooksCheck.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

namespace {

using namespace KnowledgeTest;

// Drives the diary workspace as a user would and compares three things after each action: what the
// tree and editor show, what the message boxes asked, and what the Diary table holds. A test seeds
// rows by SQL, calls Open to build the window over them, then selects, types or triggers actions.
// Rows seeded after Open need a Refresh before the tree is checked for them. Answers to questions
// are queued before the action that asks. Entries are addressed by account and key together, since
// both accounts may hold the same key.
class DiaryWorkspace : public KnowledgeUiTest::KnowledgeWindowsTest {
protected:
    void TearDown() override
    {
        // The window is destroyed before the base fixture tears down. Left to the member's own
        // destructor, it would outlive that teardown, because the fixture object is destroyed only
        // after TearDown has returned.
        Workspace.reset();
        KnowledgeWindowsTest::TearDown();
    }
    // Writes the row directly, past the workspace and its model. A null subject becomes the key
    // and a null body a paragraph holding the key, so SeedDiary("E1", date) stores the subject E1
    // and the body <p>E1</p>. The test is for null, so an empty but non-null string is stored as
    // it is.
    void SeedDiary(const QString& key, const QDateTime& date, bool cloud = true, const QString& subject = QString(),
                   const QString& body = QString())
    {
        Knowledge(cloud).SQLExce(
            "INSERT INTO Diary (DiaryID, DiaryDT, Subject, RemarkText, Encrypt, DeleteFlag, CreateDT, UpdateDT, "
            "ClientModify) VALUES (:k, :d, :s, :b, 0, 0, :c, :c, 0)",
            {{"k", key}, {"d", DateTimeToSeconds(date)}, {"s", subject.isNull() ? key : subject},
             {"b", body.isNull() ? "<p>" + key + "</p>" : body}, {"c", OldStamp}});
    }
    void Open()
    {
        RegisterKnowledgeWindows();
        ASSERT_TRUE(WorkspaceRegistry().Has(nviDiary));
        // The cast is unchecked and holds only as long as the factory registered under nviDiary
        // makes a TFmDiary. The pointer takes ownership of the window, so a second Open would
        // destroy the first one.
        Workspace.reset(static_cast<TFmDiary*>(WorkspaceRegistry().Factory(nviDiary)(nullptr)));
        Workspace->resize(1000, 640);
        Workspace->show();
        Workspace->LoadInitData();
        Workspace->LeftShow();
        FormsTest::Flush();
    }
    TFamDiaryTreeView& Tree() { return *Workspace->FFamDiaryTree; }
    TDiaryTreeModel& Model() { return *Tree().Model(); }
    // Makes the entry current from code, without a mouse click. It checks that the entry exists,
    // not that the switch went through: when the save question is cancelled the former entry stays
    // selected, so callers check the outcome themselves.
    void Select(const QString& key, bool cloud = true)
    {
        const QModelIndex index = Model().IndexOf(cloud, key);
        ASSERT_TRUE(index.isValid()) << key.toStdString();
        // An entry hangs under its month and the month under its year, so the year is expanded
        // first and then the month.
        Tree().tvDiary->expand(index.parent().parent());
        Tree().tvDiary->expand(index.parent());
        Tree().tvDiary->setCurrentIndex(index);
        FormsTest::Flush();
    }
    QTextEdit& Editor() { return *Workspace->FFamHtmlEditor->wbHTML; }
    void Type(const QString& text) { TypeAtEnd(Editor(), text); }
    // Reads one column of the stored row as text, so that flags are compared with "0" and "1" and
    // expectations do not lean on what the window shows.
    QString D(const QString& key, const QString& column, bool cloud = true) { return Value("Diary", key, column, cloud); }
    void AddAttachment(const QString& name)
    {
        AddAttachmentFile(*Workspace->pgcDiary, *Workspace->tsAttachment, Workspace->FFamAttachment, name);
    }
    // Eight in the morning, so a seeded entry differs from one made by the workspace, which is
    // stored at midnight.
    static QDateTime At(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(8, 0)); }

    // Answers are pushed before the action that asks. Asked keeps growing through a test, so its
    // size counts all questions so far.
    TScopedMessageBoxes FBoxes;
    TScriptedMessageBoxes& Boxes() { return FBoxes.Boxes; }
    // Null until Open has run; the helpers that reach into the window dereference it unchecked.
    std::unique_ptr<TFmDiary> Workspace;
};

TEST_F(DiaryWorkspace, ANewEntryIsStoredUnderItsAccountYearAndMonthAndRenamedInPlace)
{
    Open();
    // The selected node decides the account of the new entry: with the root for false current, the
    // row is expected in that account's table.
    Tree().tvDiary->setCurrentIndex(Model().RootIndex(false));
    FormsTest::Flush();
    Workspace->brbNewDiary->trigger();
    FormsTest::Flush();
    const QModelIndex made = Tree().SelectedIndex();
    ASSERT_TRUE(Model().IsEntry(made));
    // The key is made together with the entry, so the test has to take it from the model before it
    // can look up the row.
    const QString key = made.data(TDiaryTreeModel::DiaryIDRole).toString();
    // The date as every list writes it, whatever the locale.
    const QString subject = "日记" + Now.date().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(made.data().toString(), subject);
    EXPECT_EQ(D(key, "Subject", false), subject);
    EXPECT_EQ(D(key, "DiaryDT", false), QString::number(DateTimeToSeconds(QDateTime(Now.date(), QTime(0, 0)))));
    // Going up from the entry leads to the month, then the year, then the account's root, hence
    // the three parents in the next check.
    EXPECT_EQ(made.parent(), Model().DateIndex(false, Now.date().year(), Now.date().month()));
    EXPECT_EQ(made.parent().parent().parent(), Model().RootIndex(false));
    // The caption is open for editing; what is typed is stored.
    auto* edit = Tree().tvDiary->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText("元旦");
    QTest::keyClick(edit, Qt::Key_Return);
    FormsTest::Flush();
    EXPECT_EQ(D(key, "Subject", false), "元旦");
    EXPECT_EQ(Model().IndexOf(false, key).data().toString(), "元旦");
    // F2 on a month opens nothing.
    Tree().tvDiary->setCurrentIndex(made.parent());
    // The check below looks for any line edit under the tree, so it also needs the editor used for
    // the first rename to be gone by now.
    Tree().brbRenameClick();
    EXPECT_EQ(Tree().tvDiary->findChild<QLineEdit*>(), nullptr);
}

TEST_F(DiaryWorkspace, DeleteAsksAndActsOnTheEntryOfItsOwnAccount)
{
    SeedDiary("SAME", At(2024, 11, 3), true, "云");
    SeedDiary("SAME", At(2024, 11, 3), false, "本地");
    SeedDiary("OTHER", At(2024, 11, 4), false);
    Open();
    // Both accounts' entries of one month hang under their own nodes.
    EXPECT_EQ(Model().IndexOf(true, "SAME").parent(), Model().DateIndex(true, 2024, 11));
    EXPECT_EQ(Model().IndexOf(false, "SAME").parent(), Model().DateIndex(false, 2024, 11));
    Select("SAME", false);
    // No comes first, so that the same entry is still there for the second attempt with Yes.
    Boxes().PushAnswer(idNo);
    Tree().brbDeleteDiary->trigger();
    ASSERT_EQ(Boxes().Texts(), QStringList{LoadResString(LanguageCtr_Public::sdxComfirmDelete)});
    EXPECT_EQ(Boxes().Asked[0].DefaultButton, idNo);
    EXPECT_EQ(D("SAME", "DeleteFlag", false), "0");
    Boxes().PushAnswer(idYes);
    Tree().brbDeleteDiary->trigger();
    // Deleting sets the flag and keeps the row. The other account's row with the same key must
    // keep its 0, which shows that the account takes part in the update.
    EXPECT_EQ(D("SAME", "DeleteFlag", false), "1");
    EXPECT_EQ(D("SAME", "DeleteFlag", true), "0");
    EXPECT_TRUE(Model().IndexOf(true, "SAME").isValid());
    EXPECT_FALSE(Model().IndexOf(false, "SAME").isValid());
}

TEST_F(DiaryWorkspace, SaveStoresAndCancelReopensTheStoredDocument)
{
    SeedDiary("E1", At(2024, 3, 1));
    SeedDiary("E2", At(2024, 3, 2));
    Open();
    Select("E1");
    EXPECT_FALSE(Workspace->brbSave->isEnabled());
    Type("今天很好");
    EXPECT_TRUE(Workspace->brbSave->isEnabled());
    Workspace->brbSave->trigger();
    EXPECT_TRUE(D("E1", "RemarkText").contains("今天很好"));
    EXPECT_FALSE(Workspace->brbSave->isEnabled());
    // Typed after the save, so Cancel has to go back to the text just stored and not to the one
    // first opened.
    Type("不要");
    Workspace->brbCancel->trigger();
    EXPECT_FALSE(Editor().toPlainText().contains("不要"));
    EXPECT_FALSE(D("E1", "RemarkText").contains("不要"));
    EXPECT_FALSE(Workspace->brbCancel->isEnabled());
    // Leaving with changes asks; Cancel stays, No drops.
    Type("草稿");
    Boxes().PushAnswer(idCancel);
    // The switch is refused here: Select makes E2 current, the question is cancelled, and the
    // selection must be back on E1.
    Select("E2");
    EXPECT_EQ(Tree().SelectedIndex(), Model().IndexOf(true, "E1"));
    Boxes().PushAnswer(idNo);
    Select("E2");
    EXPECT_EQ(Workspace->DiaryID(), "E2");
    EXPECT_FALSE(D("E1", "RemarkText").contains("草稿"));
    // One question for each of the two attempts to leave; saving and cancelling by their buttons
    // asked nothing.
    EXPECT_EQ(Boxes().Asked.size(), 2);
}

// Mouse clicks on the entries' rectangles, which move the current node
// before the selection: each click opens the entry clicked; a refused
// switch keeps the entry shown selected; a kept change is stored under the
// entry it was typed in.
TEST_F(DiaryWorkspace, EachClickOpensTheEntryClickedAndChangesStayWithTheirEntry)
{
    SeedDiary("E1", At(2024, 3, 1), true, QString(), QStringLiteral("<p>第一篇</p>"));
    SeedDiary("E2", At(2024, 3, 2), true, QString(), QStringLiteral("<p>第二篇</p>"));
    Open();
    QTreeView* tree = Tree().tvDiary;
    const QModelIndex e1 = Model().IndexOf(true, "E1");
    const QModelIndex e2 = Model().IndexOf(true, "E2");
    // Both entries lie in March 2024, so expanding the one year and month shows them both. A row
    // under a collapsed node has no rectangle to click.
    tree->expand(e1.parent().parent());
    tree->expand(e1.parent());
    const auto click = [tree](const QModelIndex& index) {
        // Scrolling comes first because visualRect is relative to the viewport, and the click must
        // land inside it.
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
        FormsTest::Flush();
    };
    click(e1);
    EXPECT_EQ(Workspace->DiaryID(), "E1");
    EXPECT_TRUE(Editor().toPlainText().contains(QStringLiteral("第一篇")));
    click(e2);
    EXPECT_EQ(Workspace->DiaryID(), "E2");
    EXPECT_TRUE(Editor().toPlainText().contains(QStringLiteral("第二篇")));

    Type("补记");
    Boxes().PushAnswer(idCancel);
    click(e1);
    EXPECT_EQ(Workspace->DiaryID(), "E2");
    // Selection and current index are checked separately, since a click moves the current index
    // first and the refusal has to bring back both.
    EXPECT_EQ(Tree().SelectedIndex(), e2);
    EXPECT_EQ(tree->currentIndex(), e2);
    Boxes().PushAnswer(idYes);
    click(e1);
    EXPECT_EQ(Workspace->DiaryID(), "E1");
    EXPECT_TRUE(Editor().toPlainText().contains(QStringLiteral("第一篇")));
    // The editor already shows E1 at this point, so storing under the entry now current would put
    // the text in the wrong row.
    EXPECT_TRUE(D("E2", "RemarkText").contains(QStringLiteral("补记")));
    EXPECT_FALSE(D("E1", "RemarkText").contains(QStringLiteral("补记")));
}

TEST_F(DiaryWorkspace, AttachmentChangesAloneAskBeforeSwitching)
{
    SeedDiary("E1", At(2024, 3, 1));
    SeedDiary("E2", At(2024, 3, 2));
    Open();
    Select("E1");
    // The body stays untouched, so the enabled Save button and the question below come from the
    // attachment alone.
    AddAttachment("plan.txt");
    EXPECT_TRUE(Workspace->ModifyAttachment());
    EXPECT_TRUE(Workspace->brbSave->isEnabled());
    Boxes().PushAnswer(idYes);
    Select("E2");
    ASSERT_EQ(Boxes().Texts(), QStringList{LoadResString(LanguageCtr_Public::sdxComfirmSave)});
    EXPECT_EQ(Attachments("E1"), QStringList{"plan.txt"});
    EXPECT_EQ(Workspace->DiaryID(), "E2");
}

// "新建日记" while the shown entry holds changes: Cancel keeps that entry
// selected; the new entry is stored all the same.
TEST_F(DiaryWorkspace, ANewEntryIsStoredEvenWhenTheSaveQuestionIsCancelled)
{
    SeedDiary("E1", At(2024, 3, 1));
    Open();
    Select("E1");
    Type("未存");
    // Consumed when the workspace tries to leave E1 for the entry just created.
    Boxes().PushAnswer(idCancel);
    Workspace->brbNewDiary->trigger();
    FormsTest::Flush();
    EXPECT_EQ(Boxes().Asked.size(), 1);
    EXPECT_EQ(Tree().SelectedIndex(), Model().IndexOf(true, "E1"));
    EXPECT_EQ(Workspace->DiaryID(), "E1");
    EXPECT_TRUE(Workspace->ModifyRemark());
    const QModelIndex month = Model().DateIndex(true, Now.date().year(), Now.date().month());
    ASSERT_TRUE(month.isValid());
    // E1 is dated March 2024 and the clock's month must be another one, so the new entry is the
    // only row there and can be found without knowing its key.
    ASSERT_EQ(Model().rowCount(month), 1);
    const QString made = Model().index(0, 0, month).data(TDiaryTreeModel::DiaryIDRole).toString();
    EXPECT_EQ(D(made, "DeleteFlag"), "0");
}

// What the main window asks of the workspace before the program ends, a
// restore or a synchronisation: asked as leaving the entry is, except that
// 否 drops the changes, the attachments' too; stored unasked when nobody is
// there to answer. Afterwards the entry shows as stored, unless it holds
// unsaved changes; once it is gone it is no longer shown.
TEST_F(DiaryWorkspace, UnsavedChangesAreSettledAndTheEntryShownAsStored)
{
    SeedDiary("E1", At(2024, 3, 1));
    Open();
    Select("E1");
    int round = 0;
    for (int answer : {idYes, idNo, idCancel}) {
        for (bool body : {true, false}) {
            SCOPED_TRACE(testing::Message() << "answer " << answer << (body ? ", body" : ", attachments"));
            // Numbered through all six rounds, 改动1 to 改动6, so that text or files stored by an
            // earlier round cannot satisfy the checks of a later one.
            const QString change = QStringLiteral("改动%1").arg(++round);
            if (body)
                Type(change);
            else
                AddAttachment(change + ".txt");
            ASSERT_TRUE(Workspace->UnsavedDocument());
            Boxes().PushAnswer(answer);
            const qsizetype asked = Boxes().Asked.size();
            // Only Cancel reports the document as not settled; Yes and No both let the caller go
            // on.
            EXPECT_EQ(Workspace->SettleDocument(TSettleDocument::Ask), answer != idCancel);
            EXPECT_EQ(Boxes().Asked.size(), asked + 1);
            EXPECT_EQ(Workspace->UnsavedDocument(), answer == idCancel);
            EXPECT_EQ(D("E1", "RemarkText").contains(change), answer == idYes && body);
            EXPECT_EQ(Attachments("E1").contains(change + ".txt"), answer == idYes && !body);
            // After Yes the text stays because it was stored, after Cancel because it is still
            // unsaved. In attachment rounds the change never enters the editor, so false is
            // expected for every answer.
            EXPECT_EQ(Editor().toPlainText().contains(change), answer != idNo && body);
            EXPECT_EQ(Workspace->DiaryID(), "E1");
            if (answer == idCancel) {
                // Cancel leaves the change pending; dropping it with No gives the next round, and
                // the unasked save after the loop, a clean entry to start from.
                Boxes().PushAnswer(idNo);
                EXPECT_TRUE(Workspace->SettleDocument(TSettleDocument::Ask));
                EXPECT_FALSE(Workspace->UnsavedDocument());
            }
        }
    }
    // Nobody to answer: stored unasked.
    const qsizetype asked = Boxes().Asked.size();
    Type(QStringLiteral("无人回答"));
    EXPECT_TRUE(Workspace->SettleDocument(TSettleDocument::Save));
    // No answer was queued and the count is unchanged, so the save went through without a
    // question.
    EXPECT_EQ(Boxes().Asked.size(), asked);
    EXPECT_TRUE(D("E1", "RemarkText").contains(QStringLiteral("无人回答")));
    EXPECT_FALSE(Workspace->brbSave->isEnabled());

    // Changed in the store (a synchronisation, a restore): shown as stored,
    // but not over what is typed and unsaved.
    Knowledge().SQLExce("UPDATE Diary SET RemarkText = '<p>别处写的</p>' WHERE DiaryID = 'E1'");
    Type(QStringLiteral("未存"));
    Workspace->ShowStoredDocument();
    EXPECT_TRUE(Editor().toPlainText().contains(QStringLiteral("未存")));
    // Cancelling reads the row again: the editor shows the text written by the SQL above, not the
    // one it held before typing.
    Workspace->brbCancelClick();
    EXPECT_EQ(Editor().toPlainText(), QStringLiteral("别处写的"));
    Knowledge().SQLExce("UPDATE Diary SET RemarkText = '<p>又改了</p>' WHERE DiaryID = 'E1'");
    // With nothing unsaved, the stored text replaces the shown one at once.
    Workspace->ShowStoredDocument();
    EXPECT_EQ(Editor().toPlainText(), QStringLiteral("又改了"));
    EXPECT_TRUE(Workspace->FFamHtmlEditor->isEnabled());
    // Gone from the store: no longer shown as editable.
    Knowledge().SQLExce("UPDATE Diary SET DeleteFlag = 1 WHERE DiaryID = 'E1'");
    Workspace->Refresh();
    Workspace->ShowStoredDocument();
    EXPECT_FALSE(Workspace->FFamHtmlEditor->isEnabled());
    EXPECT_FALSE(Workspace->brbSave->isEnabled());
}

TEST_F(DiaryWorkspace, RefreshKeepsTheSelectedEntry)
{
    SeedDiary("E1", At(2024, 3, 1));
    Open();
    Select("E1");
    // Added behind the open window and in another month, so the refresh has to bring in a new
    // branch while E1 stays selected. The index of E1 is looked up afresh afterwards.
    SeedDiary("E0", At(2024, 2, 1));
    Workspace->Refresh();
    EXPECT_EQ(Tree().SelectedIndex(), Model().IndexOf(true, "E1"));
    EXPECT_TRUE(Model().IndexOf(true, "E0").isValid());
    EXPECT_EQ(Workspace->DiaryID(), "E1");
}

TEST_F(DiaryWorkspace, Screenshot)
{
    SeedDiary("A1", At(2023, 12, 24), true, "平安夜");
    SeedDiary("A2", At(2024, 1, 1), true, "新年计划", "<h2>新年计划</h2><p>每天读书一小时，每周跑步三次。</p>");
    SeedDiary("A3", At(2024, 1, 15), true, "读书笔记");
    SeedDiary("B1", At(2024, 1, 2), false, "本地日记");
    Open();
    // Expands the whole tree, so that both accounts, two years and their months are in the
    // picture.
    Tree().brbFullExpandClick();
    Select("A2");
    TestSupport::CheckLooks(Workspace.get(), "diary-workspace.png");
}

} // namespace
