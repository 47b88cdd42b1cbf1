// The recurring-template editor in a real widget tree: the times of day
// from the database through the list and the editor back to the database
// and into the next generated item, the time boxes, the duration, the
// checks, the row and its rule saved together (a failure between them
// leaves neither), save and new, the close question and delete.
#include "InboxCirculateFixture.h"

#include "forms/Frame.DateTimeFrame.h"
#include "forms/MessageBoxes.h"
#include "tasks/store/SQLite.InboxCirculate.h"
#include "tasks/store/TaskEditForm.h"
#include "tasks/ui/Frame.InboxCirculate.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

using namespace InboxCirculateFixture;

namespace {

// The tests open an editor with Edit or New, work its widgets as a user would, and save with the
// button's method. They then read the database through Task and Rule and the list through
// Templates(), because a save has to reach both.
class InboxCirculateEdit : public TInboxCirculateWindows {
protected:
    // The editor of a listed template, opened from the list's row.
    TFmTaskEdit* Edit(bool cloud, const QString& key)
    {
        // GetTaskEdit hands out the row and its rule as two separate buffers, and both pass into
        // the editor's ownership. The checks are EXPECT because a helper that returns a value
        // cannot use ASSERT.
        std::unique_ptr<TDataMgrBase> task;
        std::unique_ptr<TFormMgrTaskCirculateEdit> rule;
        EXPECT_TRUE(Templates().GetTaskEdit(cloud, key, task, rule));
        auto* taskEdit = dynamic_cast<TFormMgrTaskEdit*>(task.release());
        return TFmInboxCirculateEdit::ShowForm(std::unique_ptr<TFormMgrTaskEdit>(taskEdit), std::move(rule));
    }
    TFmTaskEdit* New(bool cloud, const QString& parent = QString())
    {
        auto task = std::make_unique<TFormMgrTaskEdit>();
        task->NewTaskEdit(cloud, gtdInboxCirculate, pjtParallel, parent, 1);
        auto rule = std::make_unique<TFormMgrTaskCirculateEdit>();
        // The rule takes the key just made for the task. Without that link the saved rule would
        // belong to no template.
        rule->NewTaskCirculateEdit(cloud, task->FTaskID->AsString(), rdtDay);
        return TFmInboxCirculateEdit::ShowForm(std::move(task), std::move(rule));
    }
    static void Type(QPlainTextEdit* edit, const QString& text)
    {
        edit->setFocus();
        // Selecting everything first makes the typed text replace the old one and not add to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static void TypeTime(QComboBox* box, const QString& text)
    {
        box->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box, text);
        // Enter (or leaving the box) validates it.
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    }
    // Finding the row moves the current record of the list's data, and the field is then read from
    // that record. It looks in the local account only, and formats the value with the list's own
    // function.
    QString ListText(const QString& key, const char* field)
    {
        EXPECT_TRUE(Templates().LocateTask(false, key));
        const QVariant value = Templates().MemData()->FieldByName(QLatin1String(field))->Value();
        return TFamInboxCirculate::TimeOfDayText(value);
    }
};

TEST_F(InboxCirculateEdit, TimesOfDaySurviveTheListTheEditorAndASaveAndStartTheNextItem)
{
    struct TCase {
        const char* Key;
        QVariant Stored;
        const char* Shown; // list cell
        const char* Box;   // editor box
    };
    // The list cell and the editor box agree except for a missing time, which is empty in the list
    // but 0:00 in the editor.
    const TCase cases[] = {
        {"T0905", TimeSeconds(9, 5), "9:05", "9:05"},
        {"T0030", TimeSeconds(0, 30), "0:30", "0:30"},
        {"T2359", TimeSeconds(23, 59), "23:59", "23:59"},
        {"TNULL", QVariant(), "", "0:00"},
    };
    for (const TCase& c : cases)
        SeedTemplate(false, QLatin1String(c.Key), {{"StartDT", c.Stored}, {"EndDT", c.Stored}});
    Templates().LoadInboxCirculate(false);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        const QString key = QLatin1String(c.Key);
        EXPECT_EQ(ListText(key, "StartDT"), U(c.Shown));
        EXPECT_EQ(ListText(key, "EndDT"), U(c.Shown));
        TFmTaskEdit* editor = Edit(false, key);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->cbbStartDT->currentText(), U(c.Box));
        EXPECT_EQ(editor->cbbEndDT->currentText(), U(c.Box));
        // A save of another field writes the times back as they were.
        Type(editor->mmRemark, QStringLiteral("saved again"));
        ASSERT_TRUE(editor->brbSaveAndCloseClick());
        EXPECT_EQ(Task(false, key, "Remark"), QStringLiteral("saved again"));
        // Task gives a null column as "<null>", so the expected text is built the same way. This
        // catches a save that turns a missing time into 0.
        const QString stored = c.Stored.isValid() ? c.Stored.toString() : QStringLiteral("<null>");
        EXPECT_EQ(Task(false, key, "StartDT"), stored);
        EXPECT_EQ(Task(false, key, "EndDT"), stored);
        EXPECT_EQ(ListText(key, "StartDT"), U(c.Shown)) << "the list follows the save";
    }
    // 0:00 is no time: stored as none.
    TFmTaskEdit* editor = Edit(false, QStringLiteral("T0905"));
    TypeTime(editor->cbbStartDT, QStringLiteral("0:00"));
    // Clearing a time counts as a change, so the editor knows there is something to save.
    EXPECT_TRUE(editor->ModifyTask());
    ASSERT_TRUE(editor->brbSaveAndCloseClick());
    EXPECT_EQ(Task(false, QStringLiteral("T0905"), "StartDT"), QStringLiteral("<null>"));

    // The items made next start and end at the template's times.
    EXPECT_GT(GenerateInboxCirculate(false), 0);
    QList<QDateTime> starts, ends;
    // The templates are themselves Task rows with GTDType 9, so they are left out, and the subject
    // picks the items made from T2359.
    Db(false).SQLStream(QStringLiteral("SELECT StartDT, EndDT FROM Task WHERE GTDType <> 9 AND Subject = :s"),
                        {{QStringLiteral("s"), QStringLiteral("Subject T2359")}}, [&](Platform::TSqlStatement& st) {
                            starts << SecondsToDateTime(st.ColumnInt64(0));
                            ends << SecondsToDateTime(st.ColumnInt64(1));
                        });
    // Without this check an empty result would skip the loop and the test would pass without
    // looking at any item.
    ASSERT_FALSE(starts.isEmpty());
    for (int i = 0; i < starts.size(); ++i) {
        // 23:59 is the last minute of the day, so even a small shift forward would put the item on
        // the next date.
        EXPECT_EQ(starts[i].time(), QTime(23, 59));
        EXPECT_EQ(ends[i], starts[i]);
        EXPECT_GE(starts[i].date(), QDate(2025, 3, 9));
    }
}

TEST_F(InboxCirculateEdit, TimeBoxesDurationAndTheTimeCheck)
{
    SeedTemplate(false, QStringLiteral("A"));
    Templates().LoadInboxCirculate(false);
    TFmTaskEdit* editor = Edit(false, QStringLiteral("A"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->windowTitle(), U("自动工作篮: Subject A"));
    EXPECT_FALSE(editor->fdtRemindDT->deDate->isEnabled()) << "the picker only while the reminder is on";
    // Typed texts are read as people write times and written back in the
    // standard form.
    TypeTime(editor->cbbStartDT, QStringLiteral("930"));
    // Three digits are read as an hour and two minutes, so 930 becomes 9:30, and a lone 9 becomes
    // the full hour.
    EXPECT_EQ(editor->cbbStartDT->currentText(), QStringLiteral("9:30"));
    TypeTime(editor->cbbStartDT, QStringLiteral("9"));
    EXPECT_EQ(editor->cbbStartDT->currentText(), QStringLiteral("9:00"));
    // A text that is no time is refused: the text stays, the time held
    // stays what the box holds; typed over, a time again.
    Boxes().Asked.clear();
    TypeTime(editor->cbbStartDT, QStringLiteral("2400"));
    EXPECT_EQ(editor->cbbStartDT->currentText(), QStringLiteral("2400"));
    // The shown text and the held time differ on purpose here: the user can correct 2400, while
    // the last valid time, 9:00, is kept.
    EXPECT_EQ(editor->cbbStartDT->Time(), QTime(9, 0));
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_TRUE(Boxes().Texts().first().contains(QStringLiteral("2400")));
    TypeTime(editor->cbbStartDT, QStringLiteral("9"));
    EXPECT_EQ(editor->cbbStartDT->currentText(), QStringLiteral("9:00"));
    // With no duration yet, the two times give it.
    TypeTime(editor->cbbEndDT, QStringLiteral("10:39"));
    // From 9:00 to 10:39 is 60 + 39 = 99 minutes.
    EXPECT_EQ(editor->cbbEstimatedTime->currentText(), TTaskEditForm::MinutesDisplay(99));
    // The duration follows each change of a time.
    TypeTime(editor->cbbEndDT, QStringLiteral("11:00"));
    EXPECT_EQ(editor->cbbEstimatedTime->currentText(), TTaskEditForm::MinutesDisplay(120));
    // The preset of two days.
    editor->cbbEstimatedTime->setCurrentIndex(4);
    // In Qt, setting the index from code does not emit activated, so the signal is sent by hand to
    // act as a user's choice.
    emit editor->cbbEstimatedTime->activated(4);
    // The reminder.
    QTest::mouseClick(editor->chbRemindDT, Qt::LeftButton);
    EXPECT_TRUE(editor->fdtRemindDT->deDate->isEnabled());
    editor->fdtRemindDT->SetDateTimeValue(QDateTime(QDate(2025, 4, 1), QTime(7, 30), Qt::UTC));
    ASSERT_TRUE(editor->brbSaveAndCloseClick());
    EXPECT_EQ(Task(false, QStringLiteral("A"), "StartDT"), QString::number(TimeSeconds(9, 0)));
    EXPECT_EQ(Task(false, QStringLiteral("A"), "EndDT"), QString::number(TimeSeconds(11, 0)));
    // Two days are 2 * 24 * 60 = 2880 minutes. The chosen preset wins over the 120 minutes between
    // the times, and the times themselves stay as typed.
    EXPECT_EQ(Task(false, QStringLiteral("A"), "EstimatedTime"), QStringLiteral("2880"));
    EXPECT_EQ(Task(false, QStringLiteral("A"), "RemindCheck"), QStringLiteral("1"));
    EXPECT_EQ(Task(false, QStringLiteral("A"), "RemindDT"),
              QString::number(DateTimeToSeconds(QDateTime(QDate(2025, 4, 1), QTime(7, 30), Qt::UTC))));

    // A start after the end is refused, nothing is written.
    editor = Edit(false, QStringLiteral("A"));
    TypeTime(editor->cbbStartDT, QStringLiteral("9:00"));
    TypeTime(editor->cbbEndDT, QStringLiteral("8:30"));
    Boxes().Asked.clear();
    EXPECT_FALSE(editor->brbSaveAndCloseClick());
    EXPECT_EQ(Boxes().Texts(), QStringList{U("开始时间不能大于完成时间")});
    // The refusal puts the focus in the end box and leaves the window open, so the user can
    // correct the time at once.
    EXPECT_EQ(editor->focusWidget(), editor->cbbEndDT);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(Task(false, QStringLiteral("A"), "StartDT"), QString::number(TimeSeconds(9, 0)));
    // 0:00 is no time and is never compared.
    TypeTime(editor->cbbStartDT, QStringLiteral("0:00"));
    // With the start cleared, the end of 8:30 that was just refused is accepted.
    EXPECT_TRUE(editor->brbSaveAndCloseClick());
}

TEST_F(InboxCirculateEdit, TheRowAndItsRuleAreWrittenTogetherAndARetryStoresBothOnce)
{
    Templates().LoadInboxCirculate(true);
    TFmTaskEdit* editor = New(true);
    ASSERT_TRUE(editor);
    // The key is kept now, because save and new gives the editor a different one.
    const QString key = editor->GetEditGuid();
    Type(editor->mmSubject, QStringLiteral("daily review"));
    // The rule's insert is made to fail while the task's own insert is left alone. If the two were
    // written separately, the row would stay behind without a rule.
    FailOn(QStringLiteral("TaskCirculate"), QStringLiteral("INSERT"), true);
    Boxes().Asked.clear();
    EXPECT_FALSE(editor->brbSaveAndCloseClick());
    EXPECT_EQ(Boxes().Asked.size(), 1) << "the error is shown";
    EXPECT_EQ(Task(true, key, "Subject"), QStringLiteral("<none>")) << "no row without its rule";
    EXPECT_EQ(Rule(true, key, "CirculateType"), QStringLiteral("<none>"));
    // The list must not show a template that was not stored.
    EXPECT_FALSE(Templates().LocateTask(true, key));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->brbSaveAndClose->isEnabled());

    // The cause is removed and the same editor saves again. Its buffers must still count as
    // unsaved, or the retry would write nothing.
    Heal(QStringLiteral("TaskCirculate"), QStringLiteral("INSERT"), true);
    ASSERT_TRUE(editor->brbSaveAndNewClick());
    EXPECT_EQ(Task(true, key, "Subject"), QStringLiteral("daily review"));
    EXPECT_EQ(Rule(true, key, "CirculateType"), QStringLiteral("2"));
    // One row and one rule show that the failed attempt left nothing behind for the retry to
    // double.
    EXPECT_EQ(Count(true, QStringLiteral("Task"), QStringLiteral("GTDType = 9")), 1);
    EXPECT_EQ(Count(true, QStringLiteral("TaskCirculate")), 1);
    ASSERT_TRUE(Templates().LocateTask(true, key));
    EXPECT_EQ(Templates().MemData()->RecordCount(), 1);
    // Save and new: a new template (new key, daily rule) under the same
    // parent, in the same window.
    EXPECT_NE(editor->GetEditGuid(), key);
    EXPECT_EQ(editor->TaskCirculateEdit()->FCirculateType->AsInteger(), int(rdtDay));
    // The new rule has to carry the new task's key. With the old key the next save would touch the
    // rule of the template just stored.
    EXPECT_EQ(editor->TaskCirculateEdit()->FTaskID->AsString(), editor->GetEditGuid());
    EXPECT_EQ(editor->TaskEdit()->FGTDType->AsInteger(), int(gtdInboxCirculate));
    EXPECT_TRUE(editor->isVisible());
    editor->close();
}

TEST_F(InboxCirculateEdit, AnEditedRuleIsSavedWithTheRowAndALaterFailureKeepsBoth)
{
    SeedTemplate(false, QStringLiteral("A"));
    Templates().LoadInboxCirculate(false);
    TFmTaskEdit* editor = Edit(false, QStringLiteral("A"));
    // Changes the rule's buffer when the editor's action asks for it, between EditCache and
    // PostCache. WeekDays[0] is Monday, which the checks on Week_Monday and on the description
    // confirm.
    CirculateChange = [](TFormMgrTaskCirculateEdit& rule) {
        rule.EditCache();
        rule.FCirculateType->SetAsInteger(rdtWeek);
        rule.FWeekDays[0]->SetAsBoolean(true);
        rule.PostCache();
    };
    editor->brbTaskCirculate->trigger();
    EXPECT_EQ(CirculateShown, 1);
    EXPECT_TRUE(editor->ModifyTaskCirculate());
    // The task's own fields are still unchanged here, so a change to the rule alone has to enable
    // saving.
    EXPECT_TRUE(editor->brbSaveAndClose->isEnabled());
    Type(editor->mmSubject, QStringLiteral("weekly"));
    // The rule's write fails: the row keeps its old subject too.
    FailOn(QStringLiteral("TaskCirculate"), QStringLiteral("UPDATE"), false);
    EXPECT_FALSE(editor->brbSaveAndCloseClick());
    // The new subject was part of the same failed save, so it must be undone together with the
    // rule.
    EXPECT_EQ(Task(false, QStringLiteral("A"), "Subject"), QStringLiteral("Subject A"));
    EXPECT_EQ(Rule(false, QStringLiteral("A"), "CirculateType"), QStringLiteral("2"));
    Heal(QStringLiteral("TaskCirculate"), QStringLiteral("UPDATE"), false);
    ASSERT_TRUE(editor->brbSaveAndCloseClick());
    EXPECT_EQ(Task(false, QStringLiteral("A"), "Subject"), QStringLiteral("weekly"));
    EXPECT_EQ(Rule(false, QStringLiteral("A"), "CirculateType"), QStringLiteral("3"));
    EXPECT_EQ(Rule(false, QStringLiteral("A"), "Week_Monday"), QStringLiteral("1"));
    ASSERT_TRUE(Templates().LocateTask(false, QStringLiteral("A")));
    // The description in the list is made from the rule, so it has to name Monday after the save.
    EXPECT_TRUE(Templates().MemData()->FieldByName(QStringLiteral("Description"))->AsString().contains(U("星期一")));
    // The existing rule is updated in place, and a second rule for the same template would show
    // here.
    EXPECT_EQ(Count(false, QStringLiteral("TaskCirculate")), 1);
}

TEST_F(InboxCirculateEdit, ClosingWithChangesAsksAndNoLeavesTheTemplate)
{
    SeedTemplate(false, QStringLiteral("A"));
    Templates().LoadInboxCirculate(false);
    TFmTaskEdit* editor = Edit(false, QStringLiteral("A"));
    Type(editor->mmSubject, QStringLiteral("not kept"));
    Boxes().Asked.clear();
    // The answer is queued before close, because close asks its question before it returns. Cancel
    // keeps the window and its changes, so the second close asks again.
    Boxes().PushAnswer(idCancel);
    editor->close();
    EXPECT_TRUE(editor->isVisible());
    Boxes().PushAnswer(idNo);
    editor->close();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(Boxes().Texts(), (QStringList{U("是否保存修改"), U("是否保存修改")}));
    EXPECT_EQ(Task(false, QStringLiteral("A"), "Subject"), QStringLiteral("Subject A"));
    // The editor can still be read after closing because the window is kept for reuse. Its buffers
    // must be gone, so that the next template does not meet the old one's data.
    EXPECT_EQ(editor->TaskCirculateEdit(), nullptr) << "the pooled window gives its buffers up";
}

TEST_F(InboxCirculateEdit, DeleteMovesTheTemplateToTheRecycleBinWithoutAQuestion)
{
    SeedTemplate(false, QStringLiteral("A"));
    // B is there to show that deleting A takes one row out of the list and leaves the other.
    SeedTemplate(false, QStringLiteral("B"));
    Templates().LoadInboxCirculate(false);
    TFmTaskEdit* editor = Edit(false, QStringLiteral("A"));
    Boxes().Asked.clear();
    editor->brbDelete->trigger();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(Boxes().Asked.isEmpty());
    // The row stays in the table with its flag set, while the list no longer finds it.
    EXPECT_EQ(Task(false, QStringLiteral("A"), "DeleteFlag"), QStringLiteral("1"));
    EXPECT_FALSE(Templates().LocateTask(false, QStringLiteral("A")));
    EXPECT_TRUE(Templates().LocateTask(false, QStringLiteral("B")));
}

TEST_F(InboxCirculateEdit, ATemplateOpenedByKeyReadsItsStoredRule)
{
    // Type 4 and day 15 are stored on purpose, so the editor can show them only by reading this
    // rule, not by starting a new daily one.
    SeedTemplate(true, QStringLiteral("K"), {{"StartDT", TimeSeconds(7, 45)}},
                 {{"CirculateType", 4}, {"Month_Day", 15}});
    ASSERT_EQ(RecordEditors().OpenTask(true, QStringLiteral("K")), TRecordEditors::TOpened::RecordEditor);
    const QList<TFmTaskEdit*> open = OpenTemplateEditors();
    ASSERT_EQ(open.size(), 1);
    TFmTaskEdit* editor = open.first();
    EXPECT_EQ(editor->cbbStartDT->currentText(), QStringLiteral("7:45"));
    ASSERT_TRUE(editor->TaskCirculateEdit());
    // The edit state means that the stored rule is being changed. A state for a new rule would
    // lead to a second one on saving.
    EXPECT_EQ(editor->TaskCirculateEdit()->EditFormState(), efsEdit);
    EXPECT_EQ(editor->TaskCirculateEdit()->FMonth_Day->AsInteger(), 15);
    // Opening it again brings the same window forward.
    EXPECT_EQ(RecordEditors().OpenTask(true, QStringLiteral("K")), TRecordEditors::TOpened::BroughtToFront);
    // The count is still one, so the second call reused the open window and two editors cannot
    // hold different changes to one template.
    EXPECT_EQ(OpenTemplateEditors().size(), 1);
}

} // namespace
