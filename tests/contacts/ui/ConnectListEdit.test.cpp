// The contact-record editor in a real widget tree, opened by the contact
// task pane's commands: the caption, the coupled status and completion
// rules on the fixed clock, save and new, the close question after a
// summary typed a moment before, a new record closed unchanged, the linked
// reminder removed, and completion texts that are no percentage, refused.
#include "ContactWorkspaceFixture.h"

#include "contacts/ui/Form.ConnectListEdit.h"
#include "contacts/ui/Frame.ContactTaskView.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "core/texts/TextGroups.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/Frame.DateTimeFrame.h"
#include "forms/MessageBoxes.h"
#include "tasks/store/SQLite.Remind.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

using namespace ContactWorkspaceTest;

namespace {

// Drives the contact-record editor through the contact pane, with key presses, clicks and
// triggered commands, then compares the widgets with the stored rows. SetUp swaps in the real
// editor's factory, replaces the reminder dialog with a scripted one and opens the pane on contact
// A; TearDown undoes this before the base class cleans up. Records are seeded straight into the
// store, and the helpers refresh the pane to find and open them. Answers to message boxes are
// queued before the action that raises the box, and the boxes shown are read back from the Asked
// list.
class ConnectListEditor : public TContactWorkspaceTest {
protected:
    void SetUp() override
    {
        TContactWorkspaceTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the rest would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        SetChineseTexts();
        // The centre is taken down before the factory is swapped and created again afterwards.
        // TearDown likewise frees it before putting the old factory back.
        FreeEditFormMgrCenter();
        FSaved = EditFormFactories()[efkConnectList];
        RegisterEditForm(efkConnectList, [] { return new TFmConnectListEdit; });
        // The record passes on by move: the form shown here becomes responsible for it.
        RecordEditors().Register(TRecordEditor::ConnectList, [](std::unique_ptr<TFormMgrTaskEdit> edit) {
            TFmConnectListEdit::ShowForm(std::move(edit));
        });
        CreateEditFormMgrCenter();
        // Stands in for the reminder dialog and reports it as accepted. It captures the fixture,
        // so TearDown has to clear it before the fixture goes away.
        TFmTaskEdit::SetRemindDialog([this](TFormMgrRemindEdit* remind, QWidget*) {
            if (RemoveRemind) {
                // The flag is changed only in the record's cache, between edit and post; the
                // reminder test checks that the row stays as it was until the editor saves.
                remind->EditCache();
                remind->Field(rcDeleteFlag)->SetAsInteger(1);
                remind->PostCache();
            }
            return true;
        });
        SeedContact(QStringLiteral("A"));
        Pane = std::make_unique<TFamContactTask>();
        Pane->InitFrameState();
        Pane->resize(900, 300);
        Pane->show();
        Pane->LoadContactTask(true, QStringLiteral("A"));
    }
    void TearDown() override
    {
        TFmTaskEdit::SetRemindDialog({});
        // A test that stopped early may leave an editor open with changes. The queued No answers
        // its close question and discards them.
        for (TFmExAppIcon* editor : TFmExAppIcon::EditForms()) {
            if (!editor->isVisible())
                continue;
            Boxes.Boxes.PushAnswer(idNo);
            editor->close();
        }
        FreeEditFormMgrCenter();
        RegisterEditForm(efkConnectList, FSaved);
        // Destroyed while the base fixture is still set up, since the pane was built on top of it.
        Pane.reset();
        cxClearResourceStrings();
        TContactWorkspaceTest::TearDown();
    }

    // The pane's "新建联系记录": the editor it opened.
    TFmConnectListEdit* NewFromPane()
    {
        Pane->brbNewConnectList->trigger();
        return Shown();
    }
    // The pane's "编辑" on a listed record.
    TFmConnectListEdit* EditFromPane(const QString& taskID)
    {
        // Seeded rows bypass the pane, so without a refresh they would not be listed.
        Pane->brbRefresh->trigger();
        QAbstractItemModel* model = Pane->gtvTable->model();
        // Groups may be nested, so the rows are walked with a stack of parents, starting at the
        // invisible root.
        QList<QModelIndex> stack{QModelIndex()};
        while (!stack.isEmpty()) {
            const QModelIndex parent = stack.takeLast();
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                // A group row carries no record; its children are looked at later.
                if (Pane->gtvTable->IsGroupRow(index)) {
                    stack << index;
                    continue;
                }
                const TMemData* data = Pane->MemData();
                // The view's position is translated to a slot in the memory data, so the key is
                // found whether or not the table shows a TaskID column.
                const int slot = Pane->Presenter()->SlotOfIndex(index);
                if (data->SlotText(slot, data->FieldByName(QStringLiteral("TaskID"))->Index()) == taskID) {
                    Pane->gtvTable->setCurrentIndex(index);
                    Pane->brbEdit->trigger();
                    return Shown();
                }
            }
        }
        // Not fatal by itself: the null returned makes the caller's ASSERT_TRUE stop the test.
        ADD_FAILURE() << "not listed: " << taskID.toStdString();
        return nullptr;
    }
    static TFmConnectListEdit* Shown()
    {
        // The list can hold hidden editors and other kinds of form, so both type and visibility
        // are checked. The first match is returned, which suits tests that keep one editor open at
        // a time.
        for (TFmExAppIcon* editor : TFmExAppIcon::EditForms())
            if (auto* e = qobject_cast<TFmConnectListEdit*>(editor); e && e->isVisible())
                return e;
        return nullptr;
    }
    QStringList Listed() const
    {
        QStringList keys;
        const TMemData* data = Pane->MemData();
        std::vector<int> rowSlots;
        data->CollectSlots(rowSlots);
        for (int slot : rowSlots)
            keys << data->SlotText(slot, data->FieldByName(QStringLiteral("TaskID"))->Index());
        // Sorted so that a comparison does not depend on slot order; expected lists of several
        // keys must be sorted as well.
        keys.sort();
        return keys;
    }
    QString Task(const QString& key, const char* column)
    {
        // A column name cannot be a bound parameter, so it is joined into the statement and must
        // be a literal from the tests; the key is bound. NULL reads as '<null>', which keeps it
        // apart from an empty text.
        return Stored(QStringLiteral("SELECT IFNULL(") + QLatin1String(column) +
                          QStringLiteral(", '<null>') FROM Task WHERE TaskID = :k"),
                      {{QStringLiteral("k"), key}});
    }
    static void Type(QWidget* edit, const QString& text)
    {
        edit->setFocus();
        // Ctrl+A selects the old text, so the first key replaces it. Real key events also run the
        // editor's change handling, which setting the text directly could bypass.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }
    // A stored record of the contact, listed in the pane.
    QString SeedRecord(const QString& key)
    {
        // The same type and contact that the save-and-new test expects on a record made through
        // the pane.
        SeedTask(key, {{QStringLiteral("GTDType"), 10}, {QStringLiteral("ConnectContactID"), QStringLiteral("A")}});
        return key;
    }

    std::unique_ptr<TFamContactTask> Pane;
    TEditFormFactory FSaved;
    // Read each time the dialog opens, so a test can accept a reminder first and remove it later.
    bool RemoveRemind = false;
};

TEST_F(ConnectListEditor, ThePanesCommandsOpenItWithItsCaption)
{
    TFmConnectListEdit* editor = NewFromPane();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->Kind(), TTaskEditorKind::ConnectList);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("联系记录"));
    EXPECT_FALSE(editor->brbDelegate->isVisible());
    Boxes.Boxes.PushAnswer(idNo);
    editor->close();
    // A subject with markup and 100,000 characters is shown as text.
    const QString subject = QStringLiteral("<b>") + QString(100000, QLatin1Char('s'));
    SeedRecord(QStringLiteral("R1"));
    // Updated before EditFromPane, whose refresh picks up the long subject. Binding it keeps
    // 100,003 characters out of the statement text.
    Db().SQLExce(QStringLiteral("UPDATE Task SET Subject = :s WHERE TaskID = 'R1'"), {{QStringLiteral("s"), subject}});
    editor = EditFromPane(QStringLiteral("R1"));
    ASSERT_TRUE(editor);
    // One line of plain text, cut after 200 characters.
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("联系记录: ") + subject.left(200) + QStringLiteral("..."));
    // The cut applies to the caption alone; the field holds the full subject.
    EXPECT_EQ(editor->mmSubject->toPlainText(), subject);
    // The stamps in the interface's language.
    EXPECT_EQ(editor->stbCreate->text(), QStringLiteral("创建时间: 1970-01-01 00:16"));
    EXPECT_TRUE(editor->stbUpdate->text().startsWith(QStringLiteral("最后修改时间: ")));
    // Filling the fields from the store must not count as a change.
    EXPECT_FALSE(editor->brbSaveAndClose->isEnabled());
}

TEST_F(ConnectListEditor, ANewRecordClosedUnchangedStoresNothingAndAsksNothing)
{
    // Counted before the editor opens, so a row written on opening would show up as well as one
    // written on closing.
    const QString rows = Stored(QStringLiteral("SELECT COUNT(*) FROM Task"));
    TFmConnectListEdit* editor = NewFromPane();
    ASSERT_TRUE(editor);
    // Visiting the pages is no change.
    for (QWidget* page : {editor->tsSummary, editor->tsContacts, editor->tsAttachment})
        editor->pgcClient->setCurrentWidget(page);
    EXPECT_FALSE(editor->brbSaveAndClose->isEnabled());
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(Boxes.Boxes.Asked.isEmpty());
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM Task")), rows);
}

TEST_F(ConnectListEditor, SaveAndNewStartsAnotherRecordOfTheContactListedAfterItsSave)
{
    TFmConnectListEdit* editor = NewFromPane();
    ASSERT_TRUE(editor);
    const QString first = editor->GetEditGuid();
    Type(editor->mmSubject, QStringLiteral("call"));
    // Clicks the toolbar's own button instead of triggering the action, so the button must really
    // be there and enabled.
    QTest::mouseClick(editor->barTaskEdit->widgetForAction(editor->brbSaveAndNew), Qt::LeftButton);
    ASSERT_TRUE(editor->isVisible());
    const QString second = editor->GetEditGuid();
    EXPECT_NE(second, first);
    // Listed() does not refresh, so the save itself must have brought the record into the pane.
    EXPECT_EQ(Listed(), QStringList{first});
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("联系记录"));
    Type(editor->mmSubject, QStringLiteral("visit"));
    // Ctrl+Return in the subject saves and closes.
    QTest::keyClick(editor->mmSubject, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(editor->isVisible());
    QStringList both{first, second};
    both.sort();
    EXPECT_EQ(Listed(), both);
    // Both records must carry the contact, the second one too, although it was started by the
    // editor and not by the pane. A parent that is NULL or blank counts as top level.
    for (const QString& key : both) {
        EXPECT_EQ(Task(key, "GTDType"), QStringLiteral("10"));
        EXPECT_EQ(Task(key, "ConnectContactID"), QStringLiteral("A"));
        EXPECT_TRUE(IsBlankStr(Task(key, "ParentID").remove(QStringLiteral("<null>")))) << "top level";
    }
}

TEST_F(ConnectListEditor, CompletionAndStatusFollowEachOtherOnTheClock)
{
    // The last second of a day: both dates take its minute (the date frames
    // hold minutes), never the next day.
    const QDateTime now(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC);
    const QDateTime late(QDate(2026, 12, 31), QTime(23, 59), Qt::UTC);
    Clock.Set(now);
    SeedRecord(QStringLiteral("R1"));
    TFmConnectListEdit* editor = EditFromPane(QStringLiteral("R1"));
    ASSERT_TRUE(editor);
    ASSERT_FALSE(editor->fdtStartDT->DateTimeValue().isValid());
    Type(editor->cbbCompletedPercent->lineEdit(), QStringLiteral("100"));
    EXPECT_EQ(editor->fdtStartDT->DateTimeValue(), late);
    EXPECT_EQ(editor->fdtEndDT->DateTimeValue(), late);
    // The combo box counts from 0 and the status values from 1, hence the + 1 here and the - 1
    // when selecting.
    EXPECT_EQ(editor->cbbStatus->currentIndex() + 1, int(tstCompleted));
    // Back to doing: 100 becomes 99, the start stays, the completion the
    // 100 filled goes with it.
    Clock.Set(now.addSecs(1));
    // One second after 23:59:59 is midnight of the next day. A start rewritten by the status
    // change would show this value instead of 23:59 on the 31st.
    const QDateTime next(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    editor->cbbStatus->setCurrentIndex(tstDoing - 1);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
    // sent by hand to run the status rules.
    emit editor->cbbStatus->activated(tstDoing - 1);
    EXPECT_EQ(editor->cbbCompletedPercent->currentText(), QStringLiteral("99"));
    EXPECT_EQ(editor->fdtStartDT->DateTimeValue(), late);
    EXPECT_FALSE(editor->fdtEndDT->DateTimeValue().isValid());
    // Not begun: 0, and the start the rate filled goes; 50 typed then:
    // doing, started now.
    editor->cbbStatus->setCurrentIndex(tstNoBegin - 1);
    emit editor->cbbStatus->activated(tstNoBegin - 1);
    EXPECT_EQ(editor->cbbCompletedPercent->currentText(), QStringLiteral("0"));
    EXPECT_FALSE(editor->fdtStartDT->DateTimeValue().isValid());
    Type(editor->cbbCompletedPercent->lineEdit(), QStringLiteral("50"));
    EXPECT_EQ(editor->cbbStatus->currentIndex() + 1, int(tstDoing));
    // The earlier start was cleared with "not begun", so typing 50 fills it from the clock, which
    // now stands at midnight.
    EXPECT_EQ(editor->fdtStartDT->DateTimeValue(), next);
    // Marked complete: saved at 100, completed now.
    editor->brbCompletedTask->trigger();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(Task(QStringLiteral("R1"), "Status"), QStringLiteral("5"));
    EXPECT_EQ(Task(QStringLiteral("R1"), "CompletedPercent"), QStringLiteral("100"));
    // Completing keeps the start already filled. Both dates are equal here only because the clock
    // has not moved since 50 was typed.
    EXPECT_EQ(Task(QStringLiteral("R1"), "StartDT"), QString::number(DateTimeToSeconds(next)));
    EXPECT_EQ(Task(QStringLiteral("R1"), "EndDT"), QString::number(DateTimeToSeconds(next)));
}

// A completion text that is no percentage, saved while still typed, is
// refused with its message (it was saved as 0 before): nothing is written,
// the text stays, the box holding its rate, and the status is what it
// was, so the close asks nothing.
TEST_F(ConnectListEditor, CompletionTextsThatAreNoPercentageAreRefused)
{
    // Above 100, below 0, not a number, and 20 digits that do not fit in 64 bits.
    for (const char* text : {"150", "-5", "abc", "99999999999999999999"}) {
        SCOPED_TRACE(text);
        // A record for each text, so no case starts from what another left behind.
        const QString key = SeedRecord(QStringLiteral("R-") + QLatin1String(text));
        TFmConnectListEdit* editor = EditFromPane(key);
        ASSERT_TRUE(editor);
        // UpdateDT is part of the comparison, so a save that wrote the same values again but
        // stamped the row would also be noticed.
        const QString row = Task(key, "CompletedPercent") + QLatin1Char('|') + Task(key, "Status") +
                            QLatin1Char('|') + Task(key, "StartDT") + QLatin1Char('|') + Task(key, "UpdateDT");
        const int status = editor->cbbStatus->currentIndex();
        Type(editor->cbbCompletedPercent->lineEdit(), QLatin1String(text));
        ASSERT_TRUE(editor->brbSaveAndClose->isEnabled());
        // Emptied so that the counts below cover just this save and the close after it.
        Boxes.Boxes.Asked.clear();
        EXPECT_FALSE(editor->brbSaveAndCloseClick());
        ASSERT_EQ(Boxes.Boxes.Asked.size(), 1);
        // None of the texts is longer than 20 characters, so the message must quote the text
        // whole.
        EXPECT_TRUE(Boxes.Boxes.Texts().value(0).contains(QLatin1String(text).left(20)));
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->cbbCompletedPercent->currentText(), QLatin1String(text)) << "the text kept";
        // What is shown and what is held differ now: the box still reads "150", for example, while
        // its value stays 0.
        EXPECT_EQ(editor->cbbCompletedPercent->HeldText(), QStringLiteral("0"));
        EXPECT_EQ(editor->cbbStatus->currentIndex(), status);
        EXPECT_FALSE(editor->brbSaveAndClose->isEnabled());
        EXPECT_EQ(Task(key, "CompletedPercent") + QLatin1Char('|') + Task(key, "Status") + QLatin1Char('|') +
                      Task(key, "StartDT") + QLatin1Char('|') + Task(key, "UpdateDT"),
                  row);
        // No answer is queued, because no question may come: the refused text no longer counts as
        // a change.
        editor->close();
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(Boxes.Boxes.Asked.size(), 1) << "nothing asked on closing";
    }
}

TEST_F(ConnectListEditor, ASummaryTypedAMomentBeforeEscIsAskedAboutAndStored)
{
    SeedRecord(QStringLiteral("R1"));
    struct TCase {
        int Answer;
        bool Stored;
    };
    // No comes first on purpose. Both rounds use record R1, and notes stored by a Yes would still
    // be found in a No round after it.
    for (const TCase& c : {TCase{idNo, false}, TCase{idYes, true}}) {
        TFmConnectListEdit* editor = EditFromPane(QStringLiteral("R1"));
        ASSERT_TRUE(editor);
        editor->pgcClient->setCurrentWidget(editor->tsSummary);
        // The summary is loaded when its page is first needed; typing before that would not reach
        // the document being edited.
        ASSERT_TRUE(editor->SummaryLoaded());
        QTest::keyClicks(editor->FFamHTMLEditor->wbHTML, QStringLiteral("call notes"));
        Boxes.Boxes.Asked.clear();
        // Queued beforehand, because the question is raised and answered while the Esc key is
        // still being handled.
        Boxes.Boxes.PushAnswer(c.Answer);
        QTest::keyClick(editor, Qt::Key_Escape);
        ASSERT_EQ(Boxes.Boxes.Asked.size(), 1);
        EXPECT_EQ(Boxes.Boxes.Texts().value(0), LoadResString(LanguageCtr_Public::sdxComfirmSave));
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM TaskSummary WHERE TaskID = 'R1' AND "
                                        "INSTR(SummaryText, 'call notes') > 0"))
                      .toInt() > 0,
                  c.Stored);
    }
}

// A word an input method is still composing is not in the document yet;
// Esc right after it still asks, and Yes stores the word.
TEST_F(ConnectListEditor, AWordStillBeingComposedIsAskedAboutAndStored)
{
    SeedRecord(QStringLiteral("R1"));
    for (const bool summary : {true, false}) {
        SCOPED_TRACE(summary ? "summary" : "subject");
        TFmConnectListEdit* editor = EditFromPane(QStringLiteral("R1"));
        ASSERT_TRUE(editor);
        QWidget* view = editor->mmSubject;
        if (summary) {
            editor->pgcClient->setCurrentWidget(editor->tsSummary);
            ASSERT_TRUE(editor->SummaryLoaded());
            view = editor->FFamHTMLEditor->wbHTML;
        } else {
            // With the cursor at the end the word is appended, giving "R1回访" from the seeded
            // subject "R1".
            editor->mmSubject->moveCursor(QTextCursor::End);
        }
        view->setFocus();
        // The first argument is the preedit text and no commit string is set, so the word is
        // displayed but not yet part of the document.
        QInputMethodEvent composing(QStringLiteral("回访"), {});
        QCoreApplication::sendEvent(view, &composing);
        if (summary)
            ASSERT_FALSE(editor->brbSaveAndClose->isEnabled()) << "the document does not hold it yet";
        Boxes.Boxes.Asked.clear();
        Boxes.Boxes.PushAnswer(idYes);
        // Closing has to take the unfinished word in before it decides whether there is anything
        // to save; otherwise it would close without asking and lose it.
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_EQ(Boxes.Boxes.Asked.size(), 1);
        EXPECT_FALSE(editor->isVisible());
        if (summary)
            EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM TaskSummary WHERE TaskID = 'R1' AND "
                                            "INSTR(SummaryText, '回访') > 0")),
                      QStringLiteral("1"));
        else
            EXPECT_EQ(Task(QStringLiteral("R1"), "Subject"), QStringLiteral("R1回访"));
    }
}

TEST_F(ConnectListEditor, TheReminderRemovedInTheLinkedDialogIsClearedAndDeleted)
{
    SeedRecord(QStringLiteral("R1"));
    TFmConnectListEdit* editor = EditFromPane(QStringLiteral("R1"));
    ASSERT_TRUE(editor);
    // RemoveRemind is still false, so the dialog accepts the reminder as it is and the save links
    // it to the record.
    editor->brbCirculateRemind->trigger();
    ASSERT_TRUE(editor->brbSaveAndCloseClick());
    const QString remindID = Task(QStringLiteral("R1"), "RemindID");
    ASSERT_NE(remindID, QStringLiteral("<null>"));
    const QString remindDeleted =
        QStringLiteral("SELECT DeleteFlag FROM Remind WHERE RemindID = '%1'").arg(remindID);
    EXPECT_EQ(Stored(remindDeleted), QStringLiteral("0"));

    editor = EditFromPane(QStringLiteral("R1"));
    ASSERT_TRUE(editor);
    // From here on the dialog marks the reminder as deleted.
    RemoveRemind = true;
    editor->brbCirculateRemind->trigger();
    EXPECT_TRUE(editor->brbSaveAndClose->isEnabled());
    EXPECT_EQ(Stored(remindDeleted), QStringLiteral("0")) << "stored only by the save";
    ASSERT_TRUE(editor->brbSaveAndCloseClick());
    // The link may be cleared to NULL or to blank; either is accepted.
    EXPECT_TRUE(IsBlankStr(Task(QStringLiteral("R1"), "RemindID").remove(QStringLiteral("<null>"))));
    // The reminder's row stays in the table, flagged as deleted.
    EXPECT_EQ(Stored(remindDeleted), QStringLiteral("1"));
}

} // namespace
