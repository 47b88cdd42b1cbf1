// Editors with changes, closed by a person: the "是否保存修改" question
// answered 取消 keeps the window, 否 closes it and stores nothing, 是 stores
// and closes (or, with the contact's name blank, says "请输入姓名" and
// stays). And 文件 → 退出 with such an editor open ends the program on 否.
#include "ProgramFixture.h"

#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Form.ContactEdit.h"
#include "contacts/ui/Frame.ContactNormalEdit.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.Notandum.h"
#include "tasks/ui/Form.TaskEdit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace {

using namespace ProgramFixture;

// The tests compare this with the recorded message box text for equality, so any change to the
// program's wording has to be made here too.
const QString AskSave = QStringLiteral("是否保存修改");

// How a person closes an editor window.
enum class TClose { Escape, CloseButton, WindowX };

// Queue the answer before calling this, because the question comes up while the close is still
// running. ACloseButton is used only for TClose::CloseButton. The events are processed once at the
// end, so that what the close posted is handled before the caller checks the window.
void CloseEditor(QWidget* AEditor, QAction* ACloseButton, TClose AHow)
{
    switch (AHow) {
    case TClose::Escape: QTest::keyClick(FocusedIn(AEditor), Qt::Key_Escape); break;
    case TClose::CloseButton: Click(ACloseButton); break;
    // QWidget::close() sends a close event that the window may refuse, which is how 取消 can keep it
    // open.
    case TClose::WindowX: AEditor->close(); break;
    }
    QCoreApplication::processEvents();
}

class EditorClose : public TProgramTest {
protected:
    // The task editor a command opened, its subject typed.
    TFmTaskEdit* TypeIntoTaskEditor(const QString& ASubject)
    {
        // Returns null when no editor came up. The fatal ASSERT macros need a void function, so
        // each caller asserts on the result before using it.
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        if (!editor)
            return nullptr;
        editor->pgcClient->setCurrentWidget(editor->tsProperty);
        // The text edit is a scroll area, which receives its mouse events through the viewport.
        QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
        TypeText(editor->mmSubject, ASubject);
        return editor;
    }
};

TEST_F(EditorClose, EveryTaskEditorKindClosesAsTheAnswerSays)
{
    struct TCase {
        const char* Name;
        int Kind; // the stored GTDType
        std::function<void(EditorClose&)> Open;
    };
    // The index is captured by value, because the returned function is called long after this call
    // has ended.
    const auto hotKey = [](int AIndex) { return [AIndex](EditorClose& t) { t.PressHotKey(AIndex); }; };
    const TCase cases[] = {
        {"inbox item (Ctrl+I)", gtdInbox, hotKey(1)},
        {"project (Ctrl+P)", gtdProject, hotKey(2)},
        {"meeting (Ctrl+M)", gtdMeeting, hotKey(3)},
        {"task (Ctrl+T)", gtdTask, hotKey(4)},
        {"delegation (Ctrl+D)", gtdDelegation, hotKey(5)},
        {"note (新建备忘)", gtdNotandum,
         [](EditorClose& t) { Click(t.Open<TFmNotandum>(nviNotandum)->brbNewNotandum); }},
        {"recurring template (自动工作篮 → 新建)", gtdInboxCirculate,
         [](EditorClose& t) {
             auto* inbox = t.Open<TFmInbox>(nviInbox);
             inbox->pgcClient->setCurrentWidget(inbox->tsInboxCirculate);
             Click(inbox->brbNewInboxCirculate);
         }},
    };
    RunProgram([&](TFmDaymarkMain&) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            // All cases share one program run and each leaves a stored task behind. The case name
            // in the subject lets KeyOf find this case's row and not an earlier one.
            const QString subject = QStringLiteral("周报 ") + QString::fromUtf8(c.Name);
            // Taken anew for each case: from the second on, the tasks stored by 是 are already
            // there, so an empty list would be the wrong expectation.
            const QStringList before = Tasks();

            // 取消: the window stays, with what was typed.
            c.Open(*this);
            TFmTaskEdit* editor = TypeIntoTaskEditor(subject);
            ASSERT_NE(editor, nullptr);
            Boxes.Boxes.PushAnswer(idCancel);
            CloseEditor(editor, editor->brbClose, TClose::Escape);
            // With nothing asked the index is -1, for which value() gives an empty string, so the
            // check fails instead of reading out of range.
            EXPECT_EQ(Boxes.Boxes.Texts().value(Boxes.Boxes.Asked.size() - 1), AskSave);
            EXPECT_TRUE(editor->isVisible());
            EXPECT_EQ(editor->mmSubject->toPlainText(), subject);

            // 否 (the window's close button): closed, nothing stored.
            Boxes.Boxes.PushAnswer(idNo);
            // This is the window that 取消 kept, so the second close also depends on its changes
            // still counting as unsaved.
            CloseEditor(editor, editor->brbClose, TClose::WindowX);
            EXPECT_FALSE(editor->isVisible());
            EXPECT_EQ(Tasks(), before);

            // 是 (关闭): stored and closed.
            c.Open(*this);
            editor = TypeIntoTaskEditor(subject);
            ASSERT_NE(editor, nullptr);
            // The count goes on growing across cases, so only the difference matters: with 2
            // questions so far, exactly 3 are expected after the close.
            const int asked = int(Boxes.Boxes.Asked.size());
            Boxes.Boxes.PushAnswer(idYes);
            CloseEditor(editor, editor->brbClose, TClose::CloseButton);
            EXPECT_EQ(int(Boxes.Boxes.Asked.size()), asked + 1) << Boxes.Boxes.Texts().join(QLatin1Char('/')).toStdString();
            EXPECT_FALSE(editor->isVisible());
            EXPECT_EQ(Stored(QStringLiteral("Task"), KeyOf(subject), QStringLiteral("GTDType")),
                      QString::number(c.Kind));
        }
    });
}

TEST_F(EditorClose, TheContactEditorClosesAsTheAnswerSaysAndRefusesABlankName)
{
    const auto openContact = [this] {
        Click(Open<TFmContact>(nviContact)->brbNewContact);
        return WaitForWindow<TFmContactEdit>();
    };
    // Sorted by name, so the comparison does not depend on the order of the rows.
    const auto contacts = [] { return Column(QStringLiteral("SELECT FullName FROM ContactMain ORDER BY FullName")); };
    RunProgram([&](TFmDaymarkMain&) {
        TFmContactEdit* editor = openContact();
        ASSERT_NE(editor, nullptr);
        // The name field is a combo box; the typing goes to the line edit inside it.
        QLineEdit* name = editor->FFamNormalEdit->cbbFullName->lineEdit();
        QTest::mouseClick(name, Qt::LeftButton);
        TypeText(name, QStringLiteral("王小明"));

        Boxes.Boxes.PushAnswer(idCancel);
        CloseEditor(editor, editor->brbClose, TClose::Escape);
        EXPECT_TRUE(editor->isVisible());
        Boxes.Boxes.PushAnswer(idNo);
        CloseEditor(editor, editor->brbClose, TClose::WindowX);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(contacts(), QStringList());

        // A phone without a name: 是 says what is missing and keeps the window.
        editor = openContact();
        ASSERT_NE(editor, nullptr);
        QTest::mouseClick(editor->FFamNormalEdit->edtMobilePhone, Qt::LeftButton);
        TypeText(editor->FFamNormalEdit->edtMobilePhone, QStringLiteral("13800000000"));
        Boxes.Boxes.PushAnswer(idYes);
        CloseEditor(editor, editor->brbClose, TClose::CloseButton);
        // The last two texts, in order: after the two earlier closes the list holds four, and
        // mid(2) leaves the question and the refusal.
        EXPECT_EQ(Boxes.Boxes.Texts().mid(Boxes.Boxes.Texts().size() - 2),
                  (QStringList{AskSave, QStringLiteral("请输入姓名")}));
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(contacts(), QStringList());

        // With the name: 是 stores and closes.
        name = editor->FFamNormalEdit->cbbFullName->lineEdit();
        QTest::mouseClick(name, Qt::LeftButton);
        TypeText(name, QStringLiteral("王小明"));
        // The refused close used up the earlier 是, so the question needs a new answer.
        Boxes.Boxes.PushAnswer(idYes);
        CloseEditor(editor, editor->brbClose, TClose::Escape);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(contacts(), QStringList{QStringLiteral("王小明")});
    });
}

TEST_F(EditorClose, ExitWithAnEditedEditorOpenEndsTheProgramOnNo)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        PressHotKey(4);
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        ASSERT_NE(editor, nullptr);
        QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
        TypeText(editor->mmSubject, QStringLiteral("未保存"));
        Boxes.Boxes.PushAnswer(idNo);
        Click(AMain.brbExit);
        // The whole list is compared, so a second box during the exit would fail the test as well.
        EXPECT_EQ(Boxes.Boxes.Texts(), QStringList{AskSave});
        EXPECT_FALSE(AMain.isVisible());
        // KeyOf gives an empty string for a subject that no task has.
        EXPECT_EQ(KeyOf(QStringLiteral("未保存")), QString());
    });
}

} // namespace
