// The start-up tips window and the reminders of completed tasks, as the
// running program hands them out.
#include "ProgramFixture.h"

#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Form.SuccMaximKnowledge.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Form.RemindEditLink.h"
#include "tasks/ui/Form.RemindPop.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Frame.ProjectWBSFrame.h"
#include "tasks/ui/Frame.RemindRule.h"
#include "tasks/ui/Remind.Module.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimeEdit>

namespace {

using namespace ProgramFixture;

using StartAndReminders = TProgramTest;

// The two runs work on the same stored data, so their order matters: the first proves that no
// window opens and then stores a maxim, and the second expects exactly that maxim.
TEST_F(StartAndReminders, TheTipsWindowOpensAtStartOnlyWithSomethingToShow)
{
    // A fresh installation: nothing to show, no window.
    RunProgram([&](TFmDaymarkMain& AMain) {
        // A count of zero means something only once this timer has stopped; taken earlier, it
        // could be zero just because the start was still under way.
        EXPECT_TRUE(WaitFor([&AMain] { return !AMain.tmrFormShow->isActive(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(Windows<TFmSuccMaximKnowledge>().size(), 0);

        // A maxim made in the knowledge workspace.
        auto* knowledge = Open<TFmKnowledge>(nviKnowledge);
        TFamKnowledgeTreeView* tree = knowledge->FFamKnowledgeTreeView;
        tree->tvKnowledge->setFocus();
        QTest::keyClick(tree->tvKnowledge, Qt::Key_N, Qt::ControlModifier);
        // The keys go to whichever widget has the focus, so the tree must be focused before
        // Ctrl+N, and the name must be typed before Return ends the entry.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("知行合一"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        tree->brbMaxim->trigger();
    });
    // The next start shows it.
    RunProgram([&](TFmDaymarkMain&) {
        TFmSuccMaximKnowledge* tips = WaitForWindow<TFmSuccMaximKnowledge>();
        ASSERT_NE(tips, nullptr);
        EXPECT_EQ(tips->mmMaxim->toPlainText(), QStringLiteral("知行合一"));
        tips->close();
    });
}

// Carries one task with one reminder through two states. The clock is moved by hand and the
// module's timer handler called directly, so no real time has to pass: completed at 10:06 gives no
// window, reopened at 10:07 gives one.
TEST_F(StartAndReminders, ACompletedTaskGivesNoReminderUntilItIsReopened)
{
    RunProgram([&](TFmDaymarkMain&) {
        // A task with a reminder at 10:05 today, then completed.
        PressHotKey(4);
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        ASSERT_NE(editor, nullptr);
        QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
        QTest::keyClicks(editor->mmSubject, QStringLiteral("交房租"));
        // The handler is set up before the click that opens the dialog, because a modal dialog
        // holds up that click until it is closed.
        OnModal<TFmRemindEditLink>([](TFmRemindEditLink* ADialog) {
            TFamRemindRule* rule = ADialog->FamRule;
            QTest::mouseClick(rule->rbTimeRemind, Qt::LeftButton);
            rule->teRemindTime->setTime(QTime(10, 5));
            QTest::mouseClick(rule->deTime_RemindDT, Qt::LeftButton);
            QTest::keyClicks(rule->deTime_RemindDT, QStringLiteral("2026-12-14"));
            QTest::keyClick(rule->deTime_RemindDT, Qt::Key_Tab);
            Click(ADialog->brbOk);
        });
        Click(editor->brbCirculateRemind);
        // The list counts from 0 and the statuses from 1, hence the minus one: completed is stored
        // as 5 and sits at index 4.
        editor->cbbStatus->setCurrentIndex(tstCompleted - 1);
        Click(editor->brbSaveAndClose);
        const QString task = KeyOf(QStringLiteral("交房租"));
        ASSERT_FALSE(task.isEmpty());
        EXPECT_EQ(Stored(QStringLiteral("Task"), task, QStringLiteral("Status")), QStringLiteral("5"));

        TDMRemind* module = TDMRemind::Program();
        ASSERT_NE(module, nullptr);
        // One minute past the reminder's 10:05, so it is due and only the completed status can
        // hold it back.
        Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(10, 6)));
        module->tmrRemindTimer();
        QCoreApplication::processEvents();
        EXPECT_EQ(Windows<TFmRemindPop>().size(), 0);

        // Reopened from the completed rows of the work breakdown.
        auto* projects = Open<TFmProjectWBS>(nviProject);
        Click(projects->brbCompletedTask);
        // Looked up after the completed rows are switched on, and checked for validity because the
        // double click below is aimed at this row's rectangle.
        const QModelIndex row = projects->FFamProjectWBS->IndexOfTask(true, task);
        ASSERT_TRUE(row.isValid());
        ClickIndex(projects->FFamProjectWBS->lstGrid, row);
        QTest::mouseDClick(projects->FFamProjectWBS->lstGrid->viewport(), Qt::LeftButton, {},
                           projects->FFamProjectWBS->lstGrid->visualRect(row).center());
        editor = WaitForWindow<TFmTaskEdit>();
        ASSERT_NE(editor, nullptr);
        editor->cbbStatus->setCurrentIndex(tstDoing - 1);
        Click(editor->brbSaveAndClose);
        // The reminder is still the one for 10:05: being held back at 10:06 must not have used it
        // up.
        Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(10, 7)));
        module->tmrRemindTimer();
        EXPECT_TRUE(WaitFor([] { return Windows<TFmRemindPop>().size() == 1; }));
        for (TFmRemindPop* pop : Windows<TFmRemindPop>())
            pop->close();
    });
}

} // namespace
