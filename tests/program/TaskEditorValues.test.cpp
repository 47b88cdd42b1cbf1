// The task editor filled in as a person fills it, and what it stores: the
// duration (时长) follows the start and due dates while it shows what they
// give, a duration of the user's own stays; 标记完成 that the dates refuse
// leaves every control as it was and stores nothing.
#include "ProgramFixture.h"

#include "core/SQLite.Base.h"
#include "forms/Frame.DateTimeFrame.h"
#include "tasks/store/TaskEditForm.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Frame.InboxView.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>

namespace {

using namespace ProgramFixture;

class TaskEditorValues : public TProgramTest {
protected:
    // The editor a hot key opened, its subject typed.
    TFmTaskEdit* NewRecord(int AHotKey, const QString& ASubject)
    {
        PressHotKey(AHotKey);
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        if (!editor)
            return nullptr;
        editor->pgcClient->setCurrentWidget(editor->tsProperty);
        QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
        TypeText(editor->mmSubject, ASubject);
        return editor;
    }
    // A whole date (and time) typed into a picker's date box: a click into
    // it, the keys, Tab.
    static void TypeDate(TFamDateTime* APicker, const QString& AText)
    {
        TDateEdit* box = APicker->deDate;
        QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
        TypeText(box, AText);
        QTest::keyClick(box, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    // Text typed over a box's whole text, then Tab.
    static void TypeOver(QWidget* ABox, const QString& AText)
    {
        QTest::mouseClick(ABox, Qt::LeftButton);
        QTest::keyClick(ABox, Qt::Key_A, Qt::ControlModifier);
        TypeText(ABox, AText);
        QTest::keyClick(ABox, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    static QString Seconds(const QDate& ADate, const QTime& ATime)
    {
        return QString::number(QDateTime(ADate, ATime, Qt::UTC).toSecsSinceEpoch());
    }
    // A picture of the window for a person to look at, when pictures are
    // asked for (DAYMARK_SCREENS_DIR).
    static void Shot(QWidget* AWindow, const char* AName)
    {
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(AWindow, QLatin1String(AName) + QStringLiteral(".png")));
        }
    }
    static void SaveAndClose(TFmTaskEdit* AEditor)
    {
        Click(AEditor->brbSaveAndClose);
        EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
    }
    // A stored inbox item opened again by a double-click on its row, its
    // parents opened first (a new item made while a row was selected is
    // that row's child) and the list scrolled back to its first column.
    static TFmTaskEdit* Reopen(TFmInbox* AInbox, const QString& AKey)
    {
        TFamInbox* list = AInbox->FFamInbox;
        const QModelIndex row = list->IndexOfTask(true, AKey);
        EXPECT_TRUE(row.isValid());
        if (!row.isValid())
            return nullptr;
        for (QModelIndex p = row.parent(); p.isValid(); p = p.parent())
            list->lstGrid->expand(p.siblingAtColumn(0));
        list->lstGrid->horizontalScrollBar()->setValue(0);
        ClickIndex(list->lstGrid, row);
        EXPECT_EQ(list->lstGrid->currentIndex().row(), row.row());
        QTest::mouseDClick(list->lstGrid->viewport(), Qt::LeftButton, {}, list->lstGrid->visualRect(row).center());
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        if (editor)
            editor->pgcClient->setCurrentWidget(editor->tsProperty);
        return editor;
    }
};

// The duration box follows the dates while it shows what they give (or
// nothing); a duration typed or chosen, or stored and different from what
// the dates give, stays until the user changes the box.
TEST_F(TaskEditorValues, TheDurationFollowsTheDatesOnlyWhileItShowsWhatTheyGive)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        const QString task = QStringLiteral("EstimatedTime");

        // Computed: the empty box takes what the dates give and follows
        // them.
        TFmTaskEdit* editor = NewRecord(1, QStringLiteral("写周报"));
        ASSERT_NE(editor, nullptr);
        TypeDate(editor->fdtStartDT, QStringLiteral("2027-01-04 10:00"));
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-05 09:00"));
        EXPECT_EQ(editor->cbbEstimatedTime->currentText(), QStringLiteral("23小时"));
        Shot(editor, "TaskEdit-duration-23h");
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-06 09:00"));
        EXPECT_EQ(editor->cbbEstimatedTime->currentText(), QStringLiteral("1天23小时"));
        SaveAndClose(editor);
        const QString computed = KeyOf(QStringLiteral("写周报"));
        ASSERT_FALSE(computed.isEmpty());
        EXPECT_EQ(Stored(QStringLiteral("Task"), computed, task), QStringLiteral("2820"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), computed, QStringLiteral("StartDT")),
                  Seconds(QDate(2027, 1, 4), QTime(10, 0)));
        EXPECT_EQ(Stored(QStringLiteral("Task"), computed, QStringLiteral("ScheduleDT")),
                  Seconds(QDate(2027, 1, 6), QTime(9, 0)));

        // Typed 90, then the dates set and changed: 90 stays, also after
        // the dates once gave 90 themselves (11:30).
        editor = NewRecord(1, QStringLiteral("整理发票"));
        ASSERT_NE(editor, nullptr);
        TypeOver(editor->cbbEstimatedTime->lineEdit(), QStringLiteral("90"));
        TypeDate(editor->fdtStartDT, QStringLiteral("2027-01-04 10:00"));
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-04 11:30"));
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-05 09:00"));
        TypeDate(editor->fdtStartDT, QStringLiteral("2027-01-04 08:00"));
        EXPECT_EQ(editor->cbbEstimatedTime->currentText(), QStringLiteral("90"));
        Shot(editor, "TaskEdit-duration-typed");
        SaveAndClose(editor);
        const QString typed = KeyOf(QStringLiteral("整理发票"));
        ASSERT_FALSE(typed.isEmpty());
        EXPECT_EQ(Stored(QStringLiteral("Task"), typed, task), QStringLiteral("90"));

        // Chosen from the list (3天) with a start only: setting the due
        // date leaves it.
        editor = NewRecord(1, QStringLiteral("装修"));
        ASSERT_NE(editor, nullptr);
        TypeDate(editor->fdtStartDT, QStringLiteral("2027-01-04 10:00"));
        TypeOver(editor->cbbEstimatedTime->lineEdit(), QStringLiteral("3天"));
        SaveAndClose(editor);
        const QString chosen = KeyOf(QStringLiteral("装修"));
        ASSERT_FALSE(chosen.isEmpty());
        EXPECT_EQ(Stored(QStringLiteral("Task"), chosen, task), QStringLiteral("4320"));

        // Stored and different from what the dates give: each survives a
        // change of the dates, also a due date taken away and set again.
        const struct {
            const QString& Key;
            int Minutes;
        } stored[] = {{typed, 90}, {chosen, 4320}};
        for (const auto& k : stored) {
            SCOPED_TRACE(k.Minutes);
            editor = Reopen(inbox, k.Key);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->cbbEstimatedTime->currentText(), TTaskEditForm::MinutesDisplay(k.Minutes));
            TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-12-31 18:00"));
            EXPECT_EQ(editor->cbbEstimatedTime->currentText(), TTaskEditForm::MinutesDisplay(k.Minutes));
            Shot(editor, "TaskEdit-duration-stored-stays");
            TDateEdit* due = editor->fdtScheduleDT->deDate;
            due->setFocus(Qt::TabFocusReason);
            QTest::keyClick(due, Qt::Key_Delete);
            EXPECT_TRUE(due->IsEmpty());
            TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-10 12:00"));
            EXPECT_EQ(editor->cbbEstimatedTime->currentText(), TTaskEditForm::MinutesDisplay(k.Minutes));
            SaveAndClose(editor);
            EXPECT_EQ(Stored(QStringLiteral("Task"), k.Key, task), QString::number(k.Minutes));
            EXPECT_EQ(Stored(QStringLiteral("Task"), k.Key, QStringLiteral("ScheduleDT")),
                      Seconds(QDate(2027, 1, 10), QTime(12, 0)));
        }

        // Stored and equal to what the dates give: it follows them, and a
        // due date taken away takes it with it; emptied by the user, the
        // box follows again.
        editor = Reopen(inbox, computed);
        ASSERT_NE(editor, nullptr);
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-05 09:00"));
        EXPECT_EQ(editor->cbbEstimatedTime->currentText(), QStringLiteral("23小时"));
        Shot(editor, "TaskEdit-duration-follows");
        TDateEdit* due = editor->fdtScheduleDT->deDate;
        due->setFocus(Qt::TabFocusReason);
        QTest::keyClick(due, Qt::Key_Delete);
        EXPECT_EQ(editor->cbbEstimatedTime->currentText(), QString());
        Shot(editor, "TaskEdit-duration-due-cleared");
        TypeOver(editor->cbbEstimatedTime->lineEdit(), QStringLiteral("45"));
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-04 12:00"));
        EXPECT_EQ(editor->cbbEstimatedTime->currentText(), QStringLiteral("45"));
        QLineEdit* duration = editor->cbbEstimatedTime->lineEdit();
        QTest::mouseClick(duration, Qt::LeftButton);
        QTest::keyClick(duration, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(duration, Qt::Key_Delete);
        QTest::keyClick(duration, Qt::Key_Tab);
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-04 12:30"));
        EXPECT_EQ(editor->cbbEstimatedTime->currentText(), TTaskEditForm::MinutesDisplay(150));
        SaveAndClose(editor);
        EXPECT_EQ(Stored(QStringLiteral("Task"), computed, task), QStringLiteral("150"));
    });
}

// 标记完成 with a start after the completion it would set: refused with
// "开始时间不能大于完成时间", every control as it was, nothing stored; with
// the start mended it completes and stores. The clock stands a second
// before midnight, where the completion's minute and the start's meet.
TEST_F(TaskEditorValues, ARefusedMarkCompletedLeavesTheEditorAsItWas)
{
    Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59)));
    RunProgram([&](TFmDaymarkMain&) {
        TFmTaskEdit* editor = NewRecord(4, QStringLiteral("交房租"));
        ASSERT_NE(editor, nullptr);
        TypeDate(editor->fdtStartDT, QStringLiteral("2026-12-15 0:00"));
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2026-12-16 9:00"));
        TypeOver(editor->cbbCompletedPercent->lineEdit(), QStringLiteral("30"));
        // What the window shows, control by control.
        const auto shown = [editor] {
            return QStringList{editor->cbbStatus->currentText(),
                               editor->cbbCompletedPercent->currentText(),
                               editor->fdtStartDT->DateTimeValue().toString(Qt::ISODate),
                               editor->fdtScheduleDT->DateTimeValue().toString(Qt::ISODate),
                               editor->fdtEndDT->DateTimeValue().toString(Qt::ISODate),
                               editor->fdtEndDT->deDate->text(),
                               editor->fdtEndDT->cbbTime->currentText(),
                               editor->cbbEstimatedTime->currentText(),
                               editor->mmSubject->toPlainText(),
                               editor->brbSaveAndClose->isEnabled() ? QStringLiteral("changed")
                                                                    : QStringLiteral("unchanged")};
        };
        const QStringList before = shown();
        Shot(editor, "TaskEdit-complete-before");
        EXPECT_EQ(before.at(0), QStringLiteral("进行中"));
        EXPECT_EQ(before.at(4), QString()) << "no completion yet";
        const QStringList rows = Tasks();
        const qsizetype asked = Boxes.Boxes.Asked.size();

        Click(editor->brbCompletedTask);
        ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
        EXPECT_EQ(Boxes.Boxes.Texts().last(), QStringLiteral("开始时间不能大于完成时间"));
        EXPECT_EQ(shown(), before);
        Shot(editor, "TaskEdit-complete-refused");
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(Tasks(), rows);
        EXPECT_EQ(KeyOf(QStringLiteral("交房租")), QString());

        // The start in the completion's own minute: it completes.
        TypeDate(editor->fdtStartDT, QStringLiteral("2026-12-14 23:59"));
        Click(editor->brbCompletedTask);
        EXPECT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
        EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        const QString key = KeyOf(QStringLiteral("交房租"));
        ASSERT_FALSE(key.isEmpty());
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("Status")), QString::number(tstCompleted));
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("CompletedPercent")), QStringLiteral("100"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("StartDT")),
                  Seconds(QDate(2026, 12, 14), QTime(23, 59)));
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("EndDT")),
                  Seconds(QDate(2026, 12, 14), QTime(23, 59)));
    });
}

} // namespace
