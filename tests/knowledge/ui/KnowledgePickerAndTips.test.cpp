// The knowledge picker (search by caption and initials, the wrap
// question, roots, documents made in it, the refused close while a caption
// is edited, the inbox's hook) and the start-up tips window.
#include "KnowledgeWorkspaceFixture.h"

#include "core/MainTimers.h"
#include "platform/IdleTime.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "knowledge/ui/Form.SelectKnowledge.h"
#include "knowledge/ui/Form.SuccMaximKnowledge.h"
#include "knowledge/ui/KnowledgeWindowsRegistration.h"
#include "tasks/ui/KnowledgePicker.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

using namespace KnowledgeUiTest;
using FormsTest::OnModal;

// Tests use the picker in two ways: Picker() fills and shows it without blocking, while ShowForm
// runs it modally and needs an OnModal handler set beforehand to press its buttons.
class KnowledgePicker : public KnowledgeWorkspaceTest {
protected:
    void SetUp() override
    {
        KnowledgeWorkspaceTest::SetUp();
        SeedStore();
    }
    // A picker filled for the account, not shown modally.
    std::unique_ptr<TFmSelectKnowledge> Picker(bool cloud, const QString& key = QString())
    {
        auto picker = std::make_unique<TFmSelectKnowledge>();
        picker->Prepare(cloud, key);
        picker->show();
        FormsTest::Flush();
        return picker;
    }
    // The account flag is not handed on, so callers compare the ID alone.
    static QString Selected(TFmSelectKnowledge& picker)
    {
        bool cloud = true;
        return picker.FFamKnowledge->GetSelectKnowledgeID(cloud);
    }
    // Despite its name btnFind takes the search text. The Return key goes to it directly, so the
    // tests also cover that Return searches instead of closing the picker.
    static void Find(TFmSelectKnowledge& picker, const QString& text)
    {
        picker.btnFind->setFocus();
        picker.btnFind->setText(text);
        QTest::keyClick(picker.btnFind, Qt::Key_Return);
        FormsTest::Flush();
    }
};

TEST_F(KnowledgePicker, ShowsTheAccountWithTheNodeSelectedQuietly)
{
    auto picker = Picker(false, "L1");
    // Only the chosen account's tree is listed: a picker for the local account has no cloud root.
    EXPECT_EQ(Nodes(*picker->FFamKnowledge->Model()),
              (QStringList{"local", "local>L [本地读书笔记|1|5|0|0]", "local>L>L1 [高效能人士的七个习惯|1|5|2|0]"}));
    EXPECT_EQ(Selected(*picker), "L1");
    // The shared cache was loaded for the copy.
    EXPECT_TRUE(SharedKnowledge().Loaded());
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("知识"));
}

TEST_F(KnowledgePicker, FindsByCaptionAndByPinyinInitialsAndOffersToWrap)
{
    auto picker = Picker(true);
    // Enter in the box searches and keeps the picker open.
    Find(*picker, "FQGZF");
    EXPECT_EQ(Selected(*picker), "W2");
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->ModalResult(), mrNone);

    // The search goes on behind the selected node, so from W2 it moves to W21.
    Find(*picker, QStringLiteral("番茄"));
    EXPECT_EQ(Selected(*picker), "W21");
    // Nothing after W21 matches "工作": the wrap question, Yes.
    Boxes().PushAnswer(idYes);
    Find(*picker, QStringLiteral("工作"));
    EXPECT_EQ(Boxes().Texts().last(), LoadResString(LanguageCtr_Public::sdxFormNotFindReFind));
    EXPECT_EQ(Selected(*picker), "W");
    // Letter case counts for captions.
    Find(*picker, "fqgzf");
    // Initials typed in lower case land on the same node as FQGZF did.
    EXPECT_EQ(Selected(*picker), "W2");
    // No at the wrap question leaves the selection.
    Boxes().PushAnswer(idNo);
    Find(*picker, QStringLiteral("工作方法"));
    EXPECT_EQ(Selected(*picker), "W2");

    Find(*picker, QStringLiteral("不存在"));
    // Text found nowhere gets this message instead of the wrap question, which is kept for a match
    // lying before the selection. No answer is queued for it.
    EXPECT_EQ(Boxes().Texts().last(), LoadResString(LanguageCtr_Public::sdxFormNotFind));
    Find(*picker, "  ");
    EXPECT_EQ(Boxes().Texts().last(), LoadResString(LanguageCtr_Public::sdxFormInputFind));
}

TEST_F(KnowledgePicker, ChoosingARootAnswersTheRootIDAndItsCaption)
{
    QString key;
    // A value that must be overwritten when a node is chosen; the cancelled call further down must
    // leave its arguments as they were.
    QString subject = "kept";
    OnModal<TFmSelectKnowledge>([](TFmSelectKnowledge* picker) {
        EXPECT_FALSE(picker->FFamKnowledge->SelectedIndex().isValid());
        // A root is no document, yet it can be chosen: the answer is then the root's ID with the
        // account's name as subject.
        picker->FFamKnowledge->tvKnowledge->setCurrentIndex(picker->FFamKnowledge->Model()->RootIndex(true));
        QTest::mouseClick(picker->btnOk, Qt::LeftButton);
    });
    bool chosenCloud = false;
    ASSERT_TRUE(TFmSelectKnowledge::ShowForm(true, nullptr, key, subject, &chosenCloud));
    EXPECT_EQ(key, CloudRootID);
    EXPECT_EQ(subject, LoadResString(LanguageCtr_DataMgr::sdxCloudAccount));
    EXPECT_TRUE(chosenCloud);

    OnModal<TFmSelectKnowledge>([](TFmSelectKnowledge* picker) { QTest::mouseClick(picker->btnCancel, Qt::LeftButton); });
    QString keptKey = "W2";
    QString keptSubject = "s";
    EXPECT_FALSE(TFmSelectKnowledge::ShowForm(true, nullptr, keptKey, keptSubject));
    EXPECT_EQ(keptKey, "W2");
    EXPECT_EQ(keptSubject, "s");
}

TEST_F(KnowledgePicker, ADocumentMadeInThePickerAppearsInTheWorkspace)
{
    Open();
    auto picker = Picker(true, "W");
    picker->FFamKnowledge->brbNewKnowledgeClick();
    FormsTest::Flush();
    ASSERT_TRUE(picker->FFamKnowledge->Editing());
    // Closing is refused while the caption is edited; the text is kept.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // The tree edits a caption in a line edit that holds the focus, which is how the test gets
    // hold of it.
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("拣选器里新建"));
    // Asking to close while the caption is edited ends the edit and stores the text, but the
    // picker stays open. The checks below read the new caption from the store.
    picker->SetModalResult(mrOk);
    FormsTest::Flush();
    EXPECT_TRUE(picker->isVisible());
    EXPECT_FALSE(picker->FFamKnowledge->Editing());
    const QString key = Selected(*picker);
    EXPECT_EQ(K(key, "Subject"), QStringLiteral("拣选器里新建"));
    EXPECT_EQ(K(key, "ParentID"), "W");

    // At looks in the workspace's tree, which was open all along and has to show the new document
    // under W without being loaded again.
    const QModelIndex shown = At(key);
    ASSERT_TRUE(shown.isValid());
    EXPECT_EQ(shown.data().toString(), QStringLiteral("拣选器里新建"));
    EXPECT_EQ(shown.parent(), At("W"));
}

TEST_F(KnowledgePicker, DeletionsInThePickerLeaveTheWorkspaceTreeAtTheNextSwitch)
{
    Open();
    Select("W21");
    OnModal<TFmSelectKnowledge>([this](TFmSelectKnowledge* picker) {
        picker->FFamKnowledge->tvKnowledge->setCurrentIndex(picker->FFamKnowledge->Model()->IndexOf(true, "W2"));
        // The answer is queued first because the delete asks its question before it returns. Only
        // W2 is deleted here, yet W21 below it gets its flag too, and cancelling the picker does
        // not undo that.
        Boxes().PushAnswer(idYes);
        picker->FFamKnowledge->brbDeleteClick();
        QTest::mouseClick(picker->btnCancel, Qt::LeftButton);
    });
    QString key;
    QString subject;
    EXPECT_FALSE(TFmSelectKnowledge::ShowForm(true, nullptr, key, subject));
    EXPECT_EQ(K("W21", "DeleteFlag"), "1");
    // The main window shows the workspace again.
    Workspace->ActivatePage();
    FormsTest::Flush();
    // A second cache read straight from the store gives the tree the workspace should now show, so
    // a node left over or lost would make the lists differ.
    TDataMgrKnowledge cache;
    cache.LoadKnowledge();
    TKnowledgeTreeModel fresh(&cache, nullptr);
    fresh.GenerateTreeView();
    EXPECT_EQ(Nodes(*Tree().Model()), Nodes(fresh));
    EXPECT_FALSE(At("W21").isValid());
    // The deleted document is no longer offered for editing.
    EXPECT_EQ(Tree().SelectedIndex(), Tree().Model()->RootIndex(true));
    EXPECT_FALSE(Workspace->FFamHtmlEditor->isEnabled());
}

TEST_F(KnowledgePicker, TheInboxHookIsTheRegisteredPicker)
{
    ::KnowledgePicker() = nullptr;
    // The hook was emptied just above, so finding it set proves that the registration did it. The
    // leading colons reach the global function, since the fixture class has the same name.
    RegisterKnowledgeWindows();
    ASSERT_TRUE(bool(::KnowledgePicker()));
    OnModal<TFmSelectKnowledge>([](TFmSelectKnowledge* picker) {
        EXPECT_EQ(Selected(*picker), "L1");
        QTest::mouseClick(picker->btnOk, Qt::LeftButton);
    });
    // The pick works both ways: its ID going in is the node selected at first, and on OK it
    // carries the chosen ID, subject and account back.
    TKnowledgePick pick;
    pick.KnowledgeID = "L1";
    ASSERT_TRUE(::KnowledgePicker()(false, nullptr, pick));
    EXPECT_EQ(pick.KnowledgeID, "L1");
    EXPECT_EQ(pick.Subject, QStringLiteral("高效能人士的七个习惯"));
    EXPECT_FALSE(pick.CloudAccount);
    ::KnowledgePicker() = nullptr;
}

// ---- start-up tips

class KnowledgeTips : public KnowledgeWorkspaceTest {
protected:
    void SetUp() override
    {
        KnowledgeWorkspaceTest::SetUp();
        SeedStore();
        // A fixed 0 in place of a random number makes the choice of documents the same in every
        // run.
        SharedKnowledge().SetRandomSource([](int) { return 0; });
    }
    void TearDown() override
    {
        if (Tips)
            Tips->close();
        // The callback set by a test captures the fixture and uses its workspace, so it is cleared
        // before the base fixture tears down.
        TFmSuccMaximKnowledge::SetShowKnowledge(nullptr);
        KnowledgeWorkspaceTest::TearDown();
    }
    // The window is destroyed once it is closed, and QPointer then turns null by itself, so
    // TearDown can tell whether there is still one to close.
    QPointer<TFmSuccMaximKnowledge> Tips;
};

TEST_F(KnowledgeTips, OneSuccessDocumentFillsBothLines)
{
    // This takes L1 out of the choice and leaves one success document, which then has to serve for
    // both lines.
    Knowledge(false).SQLExce("UPDATE Knowledge SET DocType = 0 WHERE KnowledgeID = 'L1'");
    Tips = TFmSuccMaximKnowledge::ShowForm(nullptr);
    EXPECT_FALSE(Tips->isModal());
    EXPECT_EQ(Tips->windowTitle(), QStringLiteral("成功资讯"));
    EXPECT_EQ(Tips->btnSuccKnowledge1->text(), QStringLiteral("番茄工作法"));
    EXPECT_EQ(Tips->btnSuccKnowledge2->text(), QStringLiteral("番茄工作法"));
    EXPECT_EQ(Tips->mmMaxim->toPlainText(), QStringLiteral("名人名言"));
    QTest::mouseClick(Tips->btnClose, Qt::LeftButton);
    FormsTest::Flush();
    EXPECT_TRUE(Tips.isNull());
}

TEST_F(KnowledgeTips, UntickingStopsTheWindowAtTheNextStart)
{
    General->SetShowSuccKnowledgeWithStart(true);
    Tips = TFmSuccMaximKnowledge::ShowForm(nullptr);
    ASSERT_TRUE(Tips->chbShowWithStart->isChecked());
    QTest::mouseClick(Tips->chbShowWithStart, Qt::LeftButton);
    EXPECT_FALSE(General->ShowSuccKnowledgeWithStart());

    // The next start reads the option from its file.
    TGeneralOptions next(Home.path());
    next.Load();
    EXPECT_FALSE(next.ShowSuccKnowledgeWithStart());
    TMainTimerHooks hooks;
    int shown = 0;
    hooks.ShowFirstShowWindow = [&shown] { ++shown; };
    Platform::TFixedIdleTime idle;
    TMainTimers timers(next, hooks, Clock, idle);
    // The tick is called directly, without waiting for a timer. The counter in the hook would be 1
    // had the window been asked for.
    timers.FirstShowTick();
    EXPECT_EQ(shown, 0);
}

TEST_F(KnowledgeTips, AnEllipsisButtonSelectsTheDocumentInTheWorkspace)
{
    Open();
    // Another document is selected first, so that arriving at L1 can only come from the button.
    Select("M");
    TFmSuccMaximKnowledge::SetShowKnowledge(
        [this](bool cloud, const QString& key) { Workspace->ShowRecord(cloud, key); });
    Tips = TFmSuccMaximKnowledge::ShowForm(nullptr);
    ASSERT_EQ(Tips->SuccKnowledge2().KnowledgeID, "L1");
    Tips->btnSuccKnowledge2Button->trigger();
    FormsTest::Flush();
    EXPECT_EQ(Workspace->KnowledgeID(), "L1");
    EXPECT_FALSE(Workspace->CloudAccount());
    EXPECT_TRUE(Editor().toPlainText().contains("L1"));
}

} // namespace
