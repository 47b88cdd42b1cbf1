// The record editors in a real widget tree: typing and the keyboard, the
// save sequence with a failure injected at its steps, the close question,
// the project picker, the linked reminder, delete with an open editor
// below, the pooled window, each kind's differences, hostile values, and
// random edits on both accounts checked against a fresh load.
#include "RecordEditorsFixture.h"
#include "TextRelayoutWatch.h"

#include "documents/ui/Frame.AttachmentFrame.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/MessageBoxes.h"
#include "tasks/store/FormMgr.TaskSummaryEdit.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "tasks/store/TaskEditForm.h"
#include "tasks/ui/Form.FolderEdit.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/TaskContactPage.h"
#include "tasks/ui/TaskWindowsRegistration.h"

#include "LooksCheck.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTextEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextLayout>

using namespace RemindWindowsFixture;

namespace {

// The reminder dialog and the project picker are replaced by stubs that answer from the members
// below, so a test sets the answer first and then clicks the button.
class TaskEditors : public TRecordEditorWindows {
protected:
    void SetUp() override
    {
        TRecordEditorWindows::SetUp();
        // Answer 2 sets the delete flag in the buffer and still returns true, so the editor sees
        // an accepted dialog with a deleted reminder. Answer 0 returns false and leaves the buffer
        // alone.
        TFmTaskEdit::SetRemindDialog([this](TFormMgrRemindEdit* remind, QWidget*) {
            RemindShown = remind;
            if (RemindAnswer == 2) {
                remind->EditCache();
                remind->Field(rcDeleteFlag)->SetAsInteger(1);
                remind->PostCache();
            }
            return RemindAnswer != 0;
        });
        TFmTaskEdit::SetProjectPicker([this](const QString&, bool, QString& subject, QString& key, QWidget*,
                                             const QString& edited) {
            // The key of the record being edited is kept for the test to check. Subject and key
            // are filled in even when PickOk is false, so the return value alone tells the editor
            // whether to use them.
            PickerEdited = edited;
            subject = PickSubject;
            key = PickKey;
            return PickOk;
        });
    }
    void TearDown() override
    {
        // Both stubs capture this fixture, so they are removed before it goes away; a later call
        // would otherwise reach a destroyed object.
        TFmTaskEdit::SetRemindDialog({});
        TFmTaskEdit::SetProjectPicker({});
        TRecordEditorWindows::TearDown();
    }

    // The result is the first visible task editor, which need not be the one just opened. A test
    // with two open editors has to search by key instead.
    TFmTaskEdit* Open(bool cloud, const QString& key)
    {
        EXPECT_EQ(RecordEditors().OpenTask(cloud, key), TRecordEditors::TOpened::RecordEditor);
        return Shown();
    }
    static TFmTaskEdit* Shown()
    {
        for (TFmExAppIcon* editor : TFmExAppIcon::EditForms()) {
            // Closed windows are kept for reuse and can still be in the list, hence the test for
            // visibility.
            if (auto* t = qobject_cast<TFmTaskEdit*>(editor); t && t->isVisible())
                return t;
        }
        return nullptr;
    }
    QString Task(const QString& key, const char* column, bool cloud = true)
    {
        return Value(cloud, QStringLiteral("Task"), QStringLiteral("TaskID"), key, QLatin1String(column));
    }
    // Recycled tasks count too, as the query does not look at DeleteFlag.
    int TaskRows(bool cloud = true)
    {
        TSQLiteQuery q;
        Db(cloud).SQLOpen(q, QStringLiteral("SELECT COUNT(*) FROM Task"));
        return q.Field(0)->AsInteger();
    }
    // The key is also the subject, so a test can compare a title or a project name with the key.
    // The default type 6 is an ordinary task.
    void Seed(const QString& key, int gtd = 6, const QString& parent = QString(), bool cloud = true)
    {
        TSeedTask t = RemindFixture::Task(key, key);
        t.GTDType = gtd;
        SeedTask(Db(cloud), t);
        if (!parent.isEmpty())
            Db(cloud).SQLExce(QStringLiteral("UPDATE Task SET ParentID = :p WHERE TaskID = :k"),
                              {{QStringLiteral("p"), parent}, {QStringLiteral("k"), key}});
    }
    // RAISE(ABORT) makes SQLite undo the statement and report an error, so the save meets a real
    // database failure. A TEMP trigger belongs to its connection and is gone when that closes. For
    // Task and INSERT it is named fail_Task_INSERT, so a second one for the same pair needs Heal
    // first.
    void FailOn(const QString& table, const QString& op, bool cloud = true)
    {
        Db(cloud).SQLExce(QStringLiteral("CREATE TEMP TRIGGER fail_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, "
                                         "'injected'); END")
                              .arg(table, op));
    }
    // Table and operation must be those given to FailOn, because the trigger's name is built from
    // them.
    void Heal(const QString& table, const QString& op, bool cloud = true)
    {
        Db(cloud).SQLExce(QStringLiteral("DROP TRIGGER fail_%1_%2").arg(table, op));
    }
    static void Type(QPlainTextEdit* edit, const QString& text)
    {
        // Selecting everything first makes the typed text replace the old one, and real key events
        // take the same path as a user's typing.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // Borrowed, not owned: the stub keeps the pointer it was handed. Null means that the reminder
    // dialog has not been asked for in this test.
    TFormMgrRemindEdit* RemindShown = nullptr;
    int RemindAnswer = 1; // 0 cancel, 1 OK, 2 delete
    QString PickerEdited, PickSubject, PickKey;
    bool PickOk = true;
};

TEST_F(TaskEditors, CtrlEnterSavesWhatWasTypedAndCloses)
{
    Seed(QStringLiteral("T1"));
    TFmTaskEdit* editor = Open(true, QStringLiteral("T1"));
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->brbSaveAndClose->isEnabled());
    Type(editor->mmSubject, QStringLiteral("typed subject"));
    EXPECT_TRUE(editor->brbSaveAndClose->isEnabled());
    // The key goes to the subject box, where Return would normally start a new line; with Ctrl it
    // has to reach the save command instead.
    QTest::keyClick(editor->mmSubject, Qt::Key_Return, Qt::ControlModifier);
    Flush();
    EXPECT_EQ(Task(QStringLiteral("T1"), "Subject"), QStringLiteral("typed subject"));
    EXPECT_FALSE(editor->isVisible());
    // A closed window must give up its key, or it would still count as the editor of T1.
    EXPECT_EQ(editor->GetEditGuid(), QString());
    EXPECT_TRUE(Boxes().Asked.isEmpty());
}

TEST_F(TaskEditors, EscWithChangesAsksYesNoCancel)
{
    Seed(QStringLiteral("T1"));
    struct Row {
        int answer;
        bool open;
        const char* stored;
    };
    // Answer 0 stands for a box closed without any of the three buttons and has to act like
    // Cancel: the window stays and nothing is stored.
    const Row rows[] = {{idCancel, true, "T1"}, {idNo, false, "T1"},
                        {idYes, false, "changed"}, {0, true, "T1"}};
    for (const Row& row : rows) {
        TFmTaskEdit* editor = Open(true, QStringLiteral("T1"));
        ASSERT_TRUE(editor);
        Type(editor->mmSubject, QStringLiteral("changed"));
        Boxes().Asked.clear();
        // The answer is queued before the key press because the question is asked and answered
        // while the key is handled.
        Boxes().PushAnswer(row.answer);
        QTest::keyClick(editor, Qt::Key_Escape);
        Flush();
        ASSERT_EQ(Boxes().Asked.size(), 1);
        EXPECT_EQ(editor->isVisible(), row.open) << row.answer;
        EXPECT_EQ(Task(QStringLiteral("T1"), "Subject"), QLatin1String(row.stored)) << row.answer;
        if (editor->isVisible()) {
            // Cancel left the window open with its change, so it is closed with No; the next round
            // then starts from a fresh load.
            Boxes().PushAnswer(idNo);
            editor->close();
            Flush();
        }
        // The Yes round stored "changed", so the subject is put back for the round after it.
        Db(true).SQLExce(QStringLiteral("UPDATE Task SET Subject = 'T1'"));
    }
    // Yes with a blank subject shows the check and stays open.
    TFmTaskEdit* editor = Open(true, QStringLiteral("T1"));
    Type(editor->mmSubject, QStringLiteral("   "));
    Boxes().Asked.clear();
    // Two answers are needed: Yes to the close question, then OK to the message about the blank
    // subject. That gives the two boxes counted below.
    Boxes().PushAnswer(idYes);
    Boxes().PushAnswer(idOK);
    editor->close();
    Flush();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(Boxes().Asked.size(), 2);
    EXPECT_EQ(editor->pgcClient->currentWidget(), editor->tsProperty);
}

TEST_F(TaskEditors, AFailedStepKeepsTheRestToRetryAndANewRowIsInsertedOnce)
{
    Seed(QStringLiteral("P"), gtdProject);
    auto edit = std::make_unique<TFormMgrTaskEdit>();
    edit->NewTaskEdit(true, gtdTask, pjtParallel, QStringLiteral("P"), 1);
    TFmTaskEdit* editor = TFmTaskEdit::ShowForm(std::move(edit));
    // A new record has its key before it is stored. It is read now because closing the window
    // empties it.
    const QString key = editor->GetEditGuid();
    Type(editor->mmSubject, QStringLiteral("new one"));
    // Counted before the first save, so the project is included and the new task is not.
    const int rows = TaskRows();

    // The task row fails: nothing stored, every flag kept.
    FailOn(QStringLiteral("Task"), QStringLiteral("INSERT"));
    // Accepting the reminder gives the save two parts, the task row and the reminder, each with
    // its own changed flag.
    editor->brbCirculateRemindClick();
    ASSERT_TRUE(RemindShown);
    // This OK answers the error message of the failed save.
    Boxes().PushAnswer(idOK);
    EXPECT_FALSE(editor->brbSaveAndCloseClick());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->ModifyTask());
    EXPECT_TRUE(editor->ModifyRemind());
    EXPECT_EQ(TaskRows(), rows);
    Heal(QStringLiteral("Task"), QStringLiteral("INSERT"));

    // The reminder fails: the row is stored, the reminder flag stays.
    FailOn(QStringLiteral("Remind"), QStringLiteral("INSERT"));
    Boxes().PushAnswer(idOK);
    EXPECT_FALSE(editor->brbSaveAndCloseClick());
    // Each flag is cleared when its own part is stored, not at the end of the whole save. The task
    // is done while the reminder still waits.
    EXPECT_FALSE(editor->ModifyTask());
    EXPECT_TRUE(editor->ModifyRemind());
    EXPECT_EQ(TaskRows(), rows + 1);
    EXPECT_EQ(RemindRows(true), 0);
    Heal(QStringLiteral("Remind"), QStringLiteral("INSERT"));

    // The retry stores the rest and no second row.
    Type(editor->mmSubject, QStringLiteral("new one again"));
    // The subject was changed again, so this save writes the task a second time. It must update
    // the stored row: the count stays at rows + 1 and does not reach rows + 2.
    EXPECT_TRUE(editor->brbSaveAndCloseClick());
    EXPECT_EQ(TaskRows(), rows + 1);
    EXPECT_EQ(RemindRows(true), 1);
    EXPECT_EQ(Task(key, "Subject"), QStringLiteral("new one again"));
    // The link is held at both ends, the task naming its reminder and the reminder naming its
    // task. The two checks make sure that the keys agree after a save done in two attempts.
    EXPECT_EQ(Task(key, "RemindID"), RemindValue(true, Task(key, "RemindID"), "RemindID"));
    EXPECT_EQ(RemindValue(true, Task(key, "RemindID"), "ForeignID"), key);
}

TEST_F(TaskEditors, ARecycledLinkedReminderCountsAsNone)
{
    Seed(QStringLiteral("T1"));
    SeedOnce(true, QStringLiteral("R-dead"), QStringLiteral("dead"));
    // Both ends of the link are set up, so the delete flag is the one thing that tells the editor
    // to ignore this reminder.
    Db(true).SQLExce(QStringLiteral("UPDATE Remind SET DeleteFlag = 1, ForeignID = 'T1', ForeignType = 1"));
    Db(true).SQLExce(QStringLiteral("UPDATE Task SET RemindID = 'R-dead'"));
    TFmTaskEdit* editor = Open(true, QStringLiteral("T1"));
    editor->brbCirculateRemindClick();
    ASSERT_TRUE(RemindShown);
    // The editor has to start a reminder with a new key. Editing the recycled one would leave the
    // task with a reminder that still counts as deleted.
    EXPECT_NE(RemindShown->RemindID(), QStringLiteral("R-dead"));
    ASSERT_TRUE(editor->brbSaveAndCloseClick());
    const QString remind = Task(QStringLiteral("T1"), "RemindID");
    EXPECT_NE(remind, QStringLiteral("R-dead"));
    EXPECT_EQ(RemindValue(true, remind, "DeleteFlag"), QStringLiteral("0"));
    // The old reminder stays recycled; the save must not bring it back.
    EXPECT_EQ(RemindValue(true, QStringLiteral("R-dead"), "DeleteFlag"), QStringLiteral("1"));
}

TEST_F(TaskEditors, ThePickerGetsTheRecordAndTheAccountRootMakesItTopLevel)
{
    Seed(QStringLiteral("F"), gtdFolder);
    Seed(QStringLiteral("T1"), gtdTask, QStringLiteral("F"));
    TFmTaskEdit* editor = Open(true, QStringLiteral("T1"));
    EXPECT_EQ(editor->btnProject->text(), QStringLiteral("F"));
    // An empty subject and key with a true answer mean that the account root was picked, which is
    // different from cancelling the picker.
    PickSubject.clear();
    PickKey.clear();
    editor->btnProjectPropertiesButtonClick();
    EXPECT_EQ(PickerEdited, QStringLiteral("T1"));
    EXPECT_EQ(editor->btnProject->text(), QString());
    EXPECT_TRUE(editor->brbSaveAndClose->isEnabled());
    ASSERT_TRUE(editor->brbSaveAndCloseClick());
    const QString parent = Task(QStringLiteral("T1"), "ParentID");
    // A top-level record may have NULL or an empty string as its parent, so either is accepted.
    EXPECT_TRUE(parent == QStringLiteral("<null>") || parent.isEmpty()) << parent.toStdString();

    // A parent below the record is refused at the save; the window stays.
    Seed(QStringLiteral("C"), gtdTask, QStringLiteral("T1"));
    editor = Open(true, QStringLiteral("T1"));
    // C already lies below T1. Taking it as the parent would close a loop, T1 under C under T1,
    // with no way up to a root.
    PickSubject = PickKey = QStringLiteral("C");
    editor->btnProjectPropertiesButtonClick();
    Boxes().PushAnswer(idOK);
    EXPECT_FALSE(editor->brbSaveAndCloseClick());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(Task(QStringLiteral("T1"), "ParentID"), parent);
}

TEST_F(TaskEditors, DeleteBringsAnOpenEditorBelowToTheFront)
{
    Seed(QStringLiteral("P"), gtdProject);
    Seed(QStringLiteral("C"), gtdTask, QStringLiteral("P"));
    TFmTaskEdit* child = Open(true, QStringLiteral("C"));
    TFmTaskEdit* project = nullptr;
    // Open() is not used here because the child's window is visible too and might be the one
    // returned. The loop below looks for the project by its key.
    ASSERT_EQ(RecordEditors().OpenTask(true, QStringLiteral("P")), TRecordEditors::TOpened::RecordEditor);
    for (TFmExAppIcon* e : TFmExAppIcon::EditForms())
        if (e->isVisible() && e->GetEditGuid() == QStringLiteral("P"))
            project = qobject_cast<TFmTaskEdit*>(e);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->Kind(), TTaskEditorKind::Project);
    // With the child's editor open the delete is refused: the project keeps DeleteFlag 0 and its
    // window stays.
    project->brbDeleteClick();
    EXPECT_EQ(Task(QStringLiteral("P"), "DeleteFlag"), QStringLiteral("0"));
    EXPECT_TRUE(project->isVisible());
    child->close();
    Flush();
    // Its sub-item goes with it: asked first.
    Boxes().Asked.clear();
    Boxes().PushAnswer(idYes);
    project->brbDeleteClick();
    EXPECT_EQ(Boxes().Asked.size(), 1);
    // Deleting marks rows and does not remove them. The flag has to reach the sub-item as well, or
    // C would be left under a deleted project.
    EXPECT_EQ(Task(QStringLiteral("P"), "DeleteFlag"), QStringLiteral("1"));
    EXPECT_EQ(Task(QStringLiteral("C"), "DeleteFlag"), QStringLiteral("1"));
    EXPECT_FALSE(project->isVisible());
}

TEST_F(TaskEditors, APooledWindowEmptiesItsPagesAndAFailedLoadDisablesThePage)
{
    Seed(QStringLiteral("A"));
    Seed(QStringLiteral("B"));
    TFmTaskEdit* editor = Open(true, QStringLiteral("A"));
    // The summary is loaded when its page is opened, so the test has to switch to the page before
    // it can expect the text.
    editor->pgcClient->setCurrentWidget(editor->tsSummary);
    ASSERT_TRUE(editor->SummaryLoaded());
    editor->close();
    Flush();
    // B's summary cannot be loaded: its document folder cannot be made.
    const QString templ = FHome.filePath(QStringLiteral("Config/HTMLTemplate.html"));
    QFile::rename(templ, templ + QStringLiteral(".away"));
    TFmTaskEdit* again = Open(true, QStringLiteral("B"));
    EXPECT_EQ(again, editor); // pooled
    // The same window had loaded A's summary, so the flag must have been reset when B was opened.
    EXPECT_FALSE(again->SummaryLoaded());
    Boxes().PushAnswer(idOK);
    again->pgcClient->setCurrentWidget(again->tsSummary);
    EXPECT_FALSE(again->SummaryLoaded());
    // The page is disabled so that nobody types into a summary that was not loaded.
    EXPECT_FALSE(again->FFamHTMLEditor->isEnabled());
    // The template goes back before the save, so the missing row below comes from the failed load
    // and not from a save that could not find its template.
    QFile::rename(templ + QStringLiteral(".away"), templ);
    Type(again->mmSubject, QStringLiteral("B2"));
    ASSERT_TRUE(again->brbSaveAndCloseClick());
    EXPECT_EQ(Value(true, QStringLiteral("TaskSummary"), QStringLiteral("TaskID"), QStringLiteral("B"),
                    QStringLiteral("TaskID")),
              QStringLiteral("<none>"));
}

// A long summary that is one paragraph: the view has its width on the
// sheet when the summary loads, so the paragraph is laid out once at that
// width (at a new view's default width of a few characters it made
// thousands of lines per kilobyte, and a summary of megabytes hung the
// window).
TEST_F(TaskEditors, ALongOneParagraphSummaryIsLaidOutOnceAtTheViewsWidth)
{
    Seed(QStringLiteral("A"));
    QString words;
    // The phrase has 14 characters, so the loop stops after 14629 rounds with 204806 characters,
    // the first length not below 204800.
    while (words.size() < 200 * 1024)
        words += QStringLiteral("summary words ");
    TFormMgrTaskSummaryEdit().SaveTaskSummary(QStringLiteral("A"), true,
                                              QStringLiteral("<html><body><p>") + words + QStringLiteral("</p></body></html>"), {});
    TFmTaskEdit* editor = Open(true, QStringLiteral("A"));
    editor->pgcClient->setCurrentWidget(editor->tsSummary);
    ASSERT_TRUE(editor->SummaryLoaded());
    QTextEdit* view = editor->FFamHTMLEditor->wbHTML;
    // The watch starts after the summary has loaded, so it counts just the layouts that come on
    // top of the first.
    TTextRelayoutWatch watch(view);
    QTextDocument* document = view->document();
    ASSERT_EQ(document->blockCount(), 1);
    // Half the page's width leaves room for margins and a scroll bar but is far more than the few
    // characters of a new view.
    EXPECT_GT(document->textWidth(), editor->tsSummary->width() / 2.0);
    const QTextLayout* layout = document->firstBlock().layout();
    ASSERT_NE(layout, nullptr);
    // 204806 / 40 is 5120, so the lines must hold more than 40 characters on average. At a width
    // of a few characters there would be many times that number.
    EXPECT_LT(layout->lineCount(), words.size() / 40);
    // Resize and layout events still waiting are handled here; without this a late second layout
    // would escape the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(watch.Relayouts, 0);
    // The HTML import drops the space at the end of the paragraph, which leaves 204805 characters.
    // QTextBlock::length() also counts the paragraph's end, hence the 1.
    EXPECT_EQ(document->firstBlock().length(), words.trimmed().size() + 1);
}

// Every text the item views under a widget show (all rows, all columns).
QStringList ShownTexts(QWidget* root)
{
    QStringList texts;
    // A std::function is used because the lambda has to call itself for child rows, and a plain
    // lambda has no name for itself inside its body.
    std::function<void(const QAbstractItemModel*, const QModelIndex&)> walk =
        [&](const QAbstractItemModel* model, const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                for (int column = 0; column < model->columnCount(parent); ++column)
                    texts << model->index(row, column, parent).data().toString();
                // Child rows hang on column 0 by Qt's convention, so one descent for each row is
                // enough.
                walk(model, model->index(row, 0, parent));
            }
        };
    // This finds the views below the widget. A view passed in as the root itself would not be
    // searched.
    for (const QAbstractItemView* view : root->findChildren<QAbstractItemView*>())
        if (view->model())
            walk(view->model(), QModelIndex());
    return texts;
}

TEST_F(TaskEditors, APooledWindowWhosePageLoadsFailShowsNothingOfTheRecordBefore)
{
    Seed(QStringLiteral("A"));
    Seed(QStringLiteral("B"));
    TFormMgrTaskSummaryEdit().SaveTaskSummary(QStringLiteral("A"), true, QStringLiteral("<p>summary of A</p>"), {});
    // The attachment is linked to A by ForeignID and lives in a database of its own, which is why
    // the test breaks and repairs two databases.
    Center->GetDMSQLiteAttachment(true)->SQLExce(
        QStringLiteral("INSERT INTO Attachment (AttachmentID, ForeignID, ForeignType, FileName, FileBlob, "
                       "AttachmentLink, DeleteFlag) VALUES ('AT1', 'A', 1, 'file-of-a.txt', x'41', 2, 0)"));
    TFmTaskEdit* editor = Open(true, QStringLiteral("A"));
    editor->pgcClient->setCurrentWidget(editor->tsSummary);
    ASSERT_TRUE(editor->SummaryLoaded());
    // Seeing A's text here first gives the later checks their meaning: what must be gone from the
    // reused window was really shown in it.
    ASSERT_TRUE(editor->FFamHTMLEditor->wbHTML->toPlainText().contains(QStringLiteral("summary of A")));
    editor->pgcClient->setCurrentWidget(editor->tsAttachment);
    ASSERT_TRUE(editor->AttachmentsLoaded());
    ASSERT_TRUE(ShownTexts(editor->FFamAttachment).join(QLatin1Char('|')).contains(QStringLiteral("file-of-a")));
    editor->close();
    Flush();

    // B's summary and attachments cannot be read.
    Db(true).SQLExce(QStringLiteral("ALTER TABLE TaskSummary RENAME TO TaskSummaryAway"));
    Center->GetDMSQLiteAttachment(true)->SQLExce(QStringLiteral("ALTER TABLE Attachment RENAME TO AttachmentAway"));
    TFmTaskEdit* again = Open(true, QStringLiteral("B"));
    ASSERT_EQ(again, editor); // pooled
    // One OK for each of the two pages that fail to load.
    for (int i = 0; i < 2; ++i)
        Boxes().PushAnswer(idOK);
    again->pgcClient->setCurrentWidget(again->tsSummary);
    again->pgcClient->setCurrentWidget(again->tsAttachment);
    EXPECT_EQ(Boxes().Asked.size(), 2) << "each failed page says so";
    EXPECT_FALSE(again->SummaryLoaded());
    EXPECT_FALSE(again->AttachmentsLoaded());
    // A failed load must also empty the page. Keeping the old text would show A's summary in the
    // window of B.
    EXPECT_FALSE(again->FFamHTMLEditor->wbHTML->toPlainText().contains(QStringLiteral("summary of A")));
    EXPECT_FALSE(ShownTexts(again->FFamAttachment).join(QLatin1Char('|')).contains(QStringLiteral("file-of-a")));
    // The tables get their names back before the save, so nothing but the editor's own flags keeps
    // it from writing the two pages.
    Db(true).SQLExce(QStringLiteral("ALTER TABLE TaskSummaryAway RENAME TO TaskSummary"));
    Center->GetDMSQLiteAttachment(true)->SQLExce(QStringLiteral("ALTER TABLE AttachmentAway RENAME TO Attachment"));

    // Saving B stores nothing of A under B's key.
    Type(again->mmSubject, QStringLiteral("B2"));
    ASSERT_TRUE(again->brbSaveAndCloseClick());
    EXPECT_EQ(Value(true, QStringLiteral("TaskSummary"), QStringLiteral("TaskID"), QStringLiteral("B"),
                    QStringLiteral("TaskID")),
              QStringLiteral("<none>"));
    TSQLiteQuery q;
    Center->GetDMSQLiteAttachment(true)->SQLOpen(q, QStringLiteral("SELECT COUNT(*) FROM Attachment WHERE ForeignID = 'B'"));
    EXPECT_EQ(q.Field(0)->AsInteger(), 0);
}

// A contacts page that records what the editor asks of it.
class TRecordingContactPage : public ITaskContactPage {
public:
    // The widget gets a Qt parent, which deletes it; this class keeps a plain pointer and does not
    // free it.
    explicit TRecordingContactPage(QWidget* parent) : FWidget(new QWidget(parent)) {}
    QWidget* Widget() override { return FWidget; }
    // QString turns the bool into a digit, so a load of T1 from the cloud account is noted as
    // "1:T1".
    void LoadTaskContact(bool cloud, const QString& key) override { Loads << QStringLiteral("%1:%2").arg(cloud).arg(key); }
    void SaveTaskContact() override
    {
        // Counted before the throw, so failed attempts are included: one after the failed save and
        // two after the retry.
        ++Saves;
        if (FailSave)
            throw std::runtime_error("contact links not written");
    }
    QString GetContactNames() const override { return Names; }
    bool KnowsContacts() const override { return true; }
    void SetOnChange(std::function<void()> onChange) override { OnChange = std::move(onChange); }

    QWidget* FWidget;
    QStringList Loads;
    int Saves = 0;
    bool FailSave = false;
    QString Names;
    std::function<void()> OnChange;
};

TEST_F(TaskEditors, TheContactLinksAreSavedOnlyWhenChangedAndAFailedSaveIsRetried)
{
    // Null until the factory is called, which lets the test see whether the editor made the page
    // at all.
    TRecordingContactPage* page = nullptr;
    SetTaskContactPageFactory([&page](QWidget* parent) {
        page = new TRecordingContactPage(parent);
        return page;
    });
    // A failed ASSERT returns from the test at once. A destructor still runs then and removes the
    // factory, which refers to a local variable of this test.
    struct TRestore {
        ~TRestore() { SetTaskContactPageFactory({}); }
    } restore;
    Seed(QStringLiteral("T1"));
    const QString seeded = Task(QStringLiteral("T1"), "ContactName");
    TFmTaskEdit* editor = Open(true, QStringLiteral("T1"));
    // A page never opened is neither loaded nor saved: the links stay as
    // stored.
    Type(editor->mmSubject, QStringLiteral("subject only"));
    ASSERT_TRUE(editor->brbSaveAndCloseClick());
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(Task(QStringLiteral("T1"), "ContactName"), seeded);

    editor = Open(true, QStringLiteral("T1"));
    editor->pgcClient->setCurrentWidget(editor->tsContacts);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Loads, QStringList{QStringLiteral("1:T1")});
    EXPECT_FALSE(editor->ModifyContacts()) << "loading is no change";
    // The user links two contacts.
    page->Names = U("张三, 李四");
    ASSERT_TRUE(page->OnChange);
    // The test calls the handler that the editor set, as the page would after the user changes the
    // links.
    page->OnChange();
    EXPECT_TRUE(editor->ModifyContacts());
    EXPECT_TRUE(editor->ModifyTask()) << "the names are part of the row";
    EXPECT_TRUE(editor->brbSaveAndClose->isEnabled());

    // The links fail: the row is stored, the contacts flag stays for a retry.
    page->FailSave = true;
    Boxes().PushAnswer(idOK);
    EXPECT_FALSE(editor->brbSaveAndCloseClick());
    EXPECT_EQ(page->Saves, 1);
    // The new names are stored although the links failed, so the task row is written before the
    // links are saved.
    EXPECT_EQ(Task(QStringLiteral("T1"), "ContactName"), U("张三, 李四"));
    EXPECT_TRUE(editor->ModifyContacts());
    EXPECT_FALSE(editor->ModifyTask());
    EXPECT_TRUE(editor->isVisible());

    page->FailSave = false;
    // Only the links are still marked as changed, and that has to be enough for the retry to save
    // them and close the window.
    EXPECT_TRUE(editor->brbSaveAndCloseClick());
    EXPECT_EQ(page->Saves, 2);
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(TaskEditors, EachKindOpensInItsEditorWithItsDifferences)
{
    struct Row {
        // The four flags say which buttons the kind shows, and newAfter is the type of the empty
        // record that Save and New opens next.
        int gtd;
        TTaskEditorKind kind;
        bool completed, delegate, noDelegate, remind;
        int newAfter;
    };
    // An awaiting item uses the task editor but shows the button to end the delegation in place of
    // the one to delegate. The record after it is a plain task, while the other rows keep their
    // type.
    const Row rows[] = {
        {gtdTask, TTaskEditorKind::Task, true, true, false, true, gtdTask},
        {gtdAwait, TTaskEditorKind::Task, true, false, true, true, gtdTask},
        {gtdMeeting, TTaskEditorKind::Meeting, true, true, false, true, gtdMeeting},
        {gtdProject, TTaskEditorKind::Project, true, true, false, true, gtdProject},
        {gtdInbox, TTaskEditorKind::Inbox, true, false, false, false, gtdInbox},
        {gtdNotandum, TTaskEditorKind::Notandum, false, false, false, true, gtdNotandum},
    };
    int n = 0;
    for (const Row& row : rows) {
        const QString key = QStringLiteral("K%1").arg(n++);
        Seed(key, row.gtd);
        TFmTaskEdit* editor = Open(true, key);
        ASSERT_TRUE(editor) << row.gtd;
        EXPECT_EQ(editor->Kind(), row.kind);
        EXPECT_EQ(editor->windowTitle(), TTaskEditForm::Caption(row.kind, row.gtd, key));
        EXPECT_EQ(editor->brbCompletedTask->isVisible(), row.completed) << row.gtd;
        EXPECT_EQ(editor->brbDelegate->isVisible(), row.delegate) << row.gtd;
        EXPECT_EQ(editor->brbNoDelegate->isVisible(), row.noDelegate) << row.gtd;
        EXPECT_EQ(editor->brbCirculateRemind->isVisible(), row.remind) << row.gtd;
        Type(editor->mmSubject, key + QStringLiteral("x"));
        // This saves and keeps the window open with a new record, so the key of the seeded one is
        // needed later to find what was stored.
        ASSERT_TRUE(editor->brbSaveAndNewClick());
        EXPECT_EQ(editor->TaskEdit()->FGTDType->AsInteger(), row.newAfter) << row.gtd;
        EXPECT_EQ(editor->TaskEdit()->EditFormState(), efsNew);
        // The new record is untouched, so closing it brings up no question that would need an
        // answer.
        editor->close();
        Flush();
        EXPECT_EQ(Task(key, "Subject"), key + QStringLiteral("x"));
    }
    // The inbox item completed becomes a task.
    Seed(QStringLiteral("I"), gtdInbox);
    TFmTaskEdit* inbox = Open(true, QStringLiteral("I"));
    // Completing stores at once, with no save in between: the type turns into 6, a task, with
    // status 5, 100 percent and an end date.
    inbox->brbCompletedTaskClick();
    EXPECT_EQ(Task(QStringLiteral("I"), "GTDType"), QStringLiteral("6"));
    EXPECT_EQ(Task(QStringLiteral("I"), "Status"), QStringLiteral("5"));
    EXPECT_EQ(Task(QStringLiteral("I"), "CompletedPercent"), QStringLiteral("100"));
    EXPECT_NE(Task(QStringLiteral("I"), "EndDT"), QStringLiteral("<null>"));
}

TEST_F(TaskEditors, TheFolderEditorSavesAndDropsUnsavedChangesWithoutAsking)
{
    Seed(QStringLiteral("F"), gtdFolder);
    Db(true).SQLExce(QStringLiteral("UPDATE Task SET Status = 3"));
    ASSERT_EQ(RecordEditors().OpenTask(true, QStringLiteral("F")), TRecordEditors::TOpened::RecordEditor);
    TFmFolderEdit* folder = nullptr;
    for (TFmExAppIcon* e : TFmExAppIcon::EditForms())
        if (e->isVisible())
            folder = qobject_cast<TFmFolderEdit*>(e);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->cbbStatus->currentIndex(), 0);
    EXPECT_FALSE(folder->brbSaveAndClose->isEnabled());
    QTest::keyClicks(folder->edtSubject, QStringLiteral("y"));
    // Unlike the task editors, this window closes on Esc without a question, and the typed letter
    // is lost.
    QTest::keyClick(folder, Qt::Key_Escape);
    Flush();
    EXPECT_TRUE(Boxes().Asked.isEmpty());
    EXPECT_FALSE(folder->isVisible());
    EXPECT_EQ(Task(QStringLiteral("F"), "Subject"), QStringLiteral("F"));
    ASSERT_EQ(RecordEditors().OpenTask(true, QStringLiteral("F")), TRecordEditors::TOpened::RecordEditor);
    // The pointer from the first opening is used again, which relies on the closed window being
    // the one that opens the second time.
    folder->edtSubject->setText(QStringLiteral("G"));
    // The second entry is stored as status 5, so the list position is not the stored value here.
    folder->cbbStatus->setCurrentIndex(1);
    QTest::keyClick(folder->edtSubject, Qt::Key_Return, Qt::ControlModifier);
    Flush();
    EXPECT_EQ(Task(QStringLiteral("F"), "Subject"), QStringLiteral("G"));
    EXPECT_EQ(Task(QStringLiteral("F"), "Status"), QStringLiteral("5"));
}

TEST_F(TaskEditors, HostileValuesShowAsDefaultsAndAreSavedCorrected)
{
    Seed(QStringLiteral("T1"));
    // The text starts like markup and is far too long for a title, which tests both the escaping
    // and the shortening.
    const QString huge = QStringLiteral("<b>") + QString(100000, QLatin1Char('y'));
    Db(true).SQLExce(QStringLiteral("UPDATE Task SET Subject = :s, Status = 9, Quadrant = 7, CompletedPercent = 150"),
                     {{QStringLiteral("s"), huge}});
    TFmTaskEdit* editor = Open(true, QStringLiteral("T1"));
    // The tag has to appear as plain characters, and the title has to be cut to fewer than 300 of
    // the 100003.
    EXPECT_TRUE(editor->windowTitle().contains(QStringLiteral("<b>")));
    EXPECT_LT(editor->windowTitle().size(), 300);
    EXPECT_EQ(editor->cbbStatus->currentIndex(), 0);
    EXPECT_EQ(editor->ibbQuadrant->currentIndex(), 0);
    // 150 percent falls back to 0 and is not cut down to 100.
    EXPECT_EQ(editor->cbbCompletedPercent->currentText(), QStringLiteral("0"));
    // Only the remark is edited. The save still writes the whole record, so the shown defaults
    // replace the three bad values: status 1, quadrant 0 and 0 percent.
    QTest::keyClicks(editor->mmRemark, QStringLiteral("r"));
    ASSERT_TRUE(editor->brbSaveAndCloseClick());
    EXPECT_EQ(Task(QStringLiteral("T1"), "Status"), QStringLiteral("1"));
    EXPECT_EQ(Task(QStringLiteral("T1"), "Quadrant"), QStringLiteral("0"));
    EXPECT_EQ(Task(QStringLiteral("T1"), "CompletedPercent"), QStringLiteral("0"));
    // The cut applies to the title alone; the subject itself must come back at full length.
    EXPECT_EQ(Task(QStringLiteral("T1"), "Subject"), huge);
}

TEST_F(TaskEditors, ARecordDeletedElsewhereWhileOpenIsWrittenBackByItsSave)
{
    Seed(QStringLiteral("T1"));
    TFmTaskEdit* editor = Open(true, QStringLiteral("T1"));
    // The row goes away behind the open editor. An update would now match no row and lose the text
    // without an error, so the save has to put the record back.
    Db(true).SQLExce(QStringLiteral("DELETE FROM Task WHERE TaskID = 'T1'"));
    Type(editor->mmSubject, QStringLiteral("kept"));
    ASSERT_TRUE(editor->brbSaveAndCloseClick());
    EXPECT_EQ(Task(QStringLiteral("T1"), "Subject"), QStringLiteral("kept"));
}

TEST_F(TaskEditors, RandomEditsOnBothAccountsMatchAFreshLoad)
{
    // A fixed seed gives the same edits in each run, so the step number in a failure message leads
    // back to the same case.
    QRandomGenerator random(20251213);
    for (bool cloud : {true, false})
        for (int i = 0; i < 4; ++i)
            Seed(QStringLiteral("R%1%2").arg(int(cloud)).arg(i), gtdTask, QString(), cloud);
    for (int step = 0; step < 40; ++step) {
        const bool cloud = random.bounded(2) == 1;
        // The first digit tells the account: R10 to R13 are cloud tasks and R00 to R03 local ones.
        const QString key = QStringLiteral("R%1%2").arg(int(cloud)).arg(random.bounded(4));
        TFmTaskEdit* editor = Open(cloud, key);
        ASSERT_TRUE(editor);
        switch (random.bounded(4)) {
        case 0: Type(editor->mmSubject, QStringLiteral("s%1").arg(step)); break;
        case 1:
            editor->cbbStatus->setCurrentIndex(int(random.bounded(6)));
            // Qt sends activated for a user's choice and not for setCurrentIndex, so the signal is
            // sent by hand for the editor to notice the edit.
            editor->cbbStatus->activated(editor->cbbStatus->currentIndex());
            break;
        // The values run from 0 to 119, so some lie above 100 and go through the correction as
        // well.
        case 2: editor->cbbCompletedPercent->setEditText(QString::number(random.bounded(120))); break;
        default: editor->ibbQuadrant->setCurrentIndex(int(random.bounded(5))); break;
        }
        const TTaskEditValues shown = TTaskEditForm::Load(*editor->TaskEdit());
        Q_UNUSED(shown);
        // A random edit can pick the value already there. Nothing is modified then, so the window
        // is just closed and the step counts as saved.
        const bool saved = editor->Modified() ? editor->brbSaveAndCloseClick() : (editor->close(), true);
        Flush();
        ASSERT_TRUE(saved) << step;
        // What a fresh load gives is what the window shows when reopened.
        TFormMgrTaskEdit fresh;
        ASSERT_TRUE(fresh.GetTaskEdit(cloud, key));
        const TTaskEditValues stored = TTaskEditForm::Load(fresh);
        TFmTaskEdit* reopened = Open(cloud, key);
        EXPECT_EQ(reopened->mmSubject->toPlainText(), stored.Subject) << step;
        // The status list starts at 0 and the stored status at 1, hence the added 1.
        EXPECT_EQ(reopened->cbbStatus->currentIndex() + 1, stored.Status) << step;
        EXPECT_EQ(reopened->cbbCompletedPercent->currentText(), stored.Percent) << step;
        EXPECT_EQ(reopened->ibbQuadrant->currentIndex(), stored.Quadrant) << step;
        // Showing the stored values again must not mark the record as changed, or closing it would
        // ask a question.
        EXPECT_FALSE(reopened->Modified());
        reopened->close();
        Flush();
    }
}

} // namespace

namespace {

// How the record editors look (LooksCheck.h); pictures when
// DAYMARK_SCREENS_DIR names a folder (tools/screens.sh).
class TaskEditorScreens : public TaskEditors {
protected:
    void Shot(QWidget* window, const QString& file)
    {
        TestSupport::CheckLooks(window, file);
    }
};

TEST_F(TaskEditorScreens, EveryEditor)
{
    const std::pair<int, const char*> kinds[] = {{gtdTask, "task"},       {gtdMeeting, "meeting"},
                                                 {gtdProject, "project"}, {gtdInbox, "inbox"},
                                                 {gtdNotandum, "note"}};
    for (const auto& [gtd, name] : kinds) {
        const QString key = QLatin1String(name);
        Seed(key, gtd);
        TFmTaskEdit* editor = Open(true, key);
        ASSERT_TRUE(editor);
        Shot(editor, QStringLiteral("editor-%1-properties.png").arg(key));
        // The summary and attachment pages are pictured for the task alone; the other kinds give
        // one picture each.
        if (gtd == gtdTask) {
            editor->pgcClient->setCurrentWidget(editor->tsSummary);
            Shot(editor, QStringLiteral("editor-task-summary.png"));
            editor->pgcClient->setCurrentWidget(editor->tsAttachment);
            Shot(editor, QStringLiteral("editor-task-attachments.png"));
        }
        // Closed before the next round, so that Open() finds no other visible editor.
        editor->close();
        Flush();
    }
    Seed(QStringLiteral("folder"), gtdFolder);
    ASSERT_EQ(RecordEditors().OpenTask(true, QStringLiteral("folder")), TRecordEditors::TOpened::RecordEditor);
    for (TFmExAppIcon* e : TFmExAppIcon::EditForms())
        if (e->isVisible())
            Shot(e, QStringLiteral("editor-folder-properties.png"));
}

} // namespace

namespace {

TEST_F(TaskEditors, AContactRecordSavedAndNewStartsAnotherRecordOfTheSameContact)
{
    RecordEditors().Register(TRecordEditor::ConnectList, [](std::unique_ptr<TFormMgrTaskEdit> edit) {
        TFmTaskEdit::ShowForm(TTaskEditorKind::ConnectList, std::move(edit));
    });
    // A destructor removes the registration, so it also goes when a failed ASSERT leaves the test
    // early.
    struct TUnregister {
        ~TUnregister() { RecordEditors().Register(TRecordEditor::ConnectList, {}); }
    } unregister;
    Seed(QStringLiteral("P"), gtdProject);
    auto edit = std::make_unique<TFormMgrTaskEdit>();
    edit->NewConnectListEdit(true, QStringLiteral("P"), 1, QStringLiteral("C1"));
    // The key is read before std::move hands the record over; after that the local pointer is
    // empty.
    const QString first = edit->FTaskID->AsString();
    ASSERT_EQ(RecordEditors().OpenTaskEdit(std::move(edit)), TRecordEditors::TOpened::RecordEditor);
    TFmTaskEdit* editor = Shown();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->Kind(), TTaskEditorKind::ConnectList);
    EXPECT_FALSE(editor->brbDelegate->isVisible());
    // Closed unchanged, a new record stores nothing and asks nothing.
    EXPECT_FALSE(editor->brbSaveAndNew->isEnabled());
    const QString subject = QStringLiteral("<b>") + QString(100000, QLatin1Char('s'));
    // Set in one call because typing 100003 characters as single key events would be slow.
    editor->mmSubject->setPlainText(subject);
    ASSERT_TRUE(editor->brbSaveAndNewClick());
    EXPECT_EQ(Task(first, "GTDType"), QStringLiteral("10"));
    EXPECT_EQ(Task(first, "ConnectContactID"), QStringLiteral("C1"));
    EXPECT_EQ(editor->windowTitle(), TLanguageCtrDataDefine::GetGTDTypeStr(gtdConnectList));
    // The next record has to keep the contact, the project and the account of the one just saved,
    // with a key of its own under which the second save is checked.
    TFormMgrTaskEdit* next = editor->TaskEdit();
    EXPECT_EQ(next->EditFormState(), efsNew);
    EXPECT_EQ(next->FGTDType->AsInteger(), int(gtdConnectList));
    EXPECT_EQ(next->FConnectContactID->AsString(), QStringLiteral("C1"));
    EXPECT_EQ(next->FParentID->AsString(), QStringLiteral("P"));
    EXPECT_TRUE(next->FCloudAccount->AsBoolean());
    // Read before the save, because the window gives up its record when it closes.
    const QString second = next->FTaskID->AsString();
    Type(editor->mmSubject, QStringLiteral("second"));
    ASSERT_TRUE(editor->brbSaveAndCloseClick());
    Flush();
    EXPECT_EQ(Task(second, "GTDType"), QStringLiteral("10"));
    EXPECT_EQ(Task(second, "ConnectContactID"), QStringLiteral("C1"));
}

} // namespace
