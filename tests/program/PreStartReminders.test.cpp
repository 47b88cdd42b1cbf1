// A pre-start reminder as the running program shows it: a task saved in
// its editor with a start and 提前提醒, the clock moved on, the reminder
// module's timer firing; the pop-up counts the minutes left, a begun minute
// whole, so the last minute before the start reads 1分, never 0分. A task
// saved inside its lead time, after the minute's tick, is reminded of at
// once.
#include "ProgramFixture.h"

#include "forms/Frame.DateTimeFrame.h"
#include "tasks/ui/Form.RemindPop.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Remind.Module.h"
#include "tasks/ui/RemindPopup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace {

using namespace ProgramFixture;

// Two scenarios drive the reminder module through a running program with a scripted clock. Each
// saves a task through its editor, confirms the lead time in the database, then compares the
// titles of the open pop-ups with what that moment should show. Time moves only when a test sets
// the fixture's Clock, and the timer's handler is called directly after each such step, so no test
// waits for real minutes. The clock must be set before the handler runs.
class PreStartReminders : public TProgramTest {
protected:
    // A new task saved in its editor with a start and a lead time typed.
    void SaveTask(const QString& ASubject, const QString& AStart, const QString& ALead)
    {
        PressHotKey(4);
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        ASSERT_NE(editor, nullptr);
        // The page has to be current before the clicks below, since they go to widgets that must
        // be showing.
        editor->pgcClient->setCurrentWidget(editor->tsProperty);
        QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
        TypeText(editor->mmSubject, ASubject);
        TDateEdit* start = editor->fdtStartDT->deDate;
        QTest::mouseClick(start->findChild<QLineEdit*>(), Qt::LeftButton);
        TypeText(start, AStart);
        QTest::keyClick(start, Qt::Key_Tab);
        QLineEdit* lead = editor->cbbPreRemindMinute->lineEdit();
        QTest::mouseClick(lead, Qt::LeftButton);
        // Selecting all first makes the typed lead replace whatever the box already holds instead
        // of adding to it.
        QTest::keyClick(lead, Qt::Key_A, Qt::ControlModifier);
        TypeText(lead, ALead);
        QTest::keyClick(lead, Qt::Key_Tab);
        Click(editor->brbSaveAndClose);
        // A failed ASSERT returns from this helper only, and the calling test runs on, so the
        // caller checks the stored row itself.
        ASSERT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
    }
    static QStringList Titles(TDMRemind* AModule)
    {
        QStringList shown;
        for (TFmRemindPop* pop : AModule->rppRemind->Windows())
            shown << pop->lblTitle->text();
        return shown;
    }
};

TEST_F(PreStartReminders, TheLastMinuteBeforeTheStartReadsOneMinute)
{
    // With the start at 10:30 and a lead of 5, 10:25:00 leaves exactly 5 minutes; 10:29:30 leaves
    // 30 seconds and 10:29:59 one second, both rounded up to 1; at 10:30:00 nothing is left and
    // the text changes. The rows run forward in time, as one program lives through all of them.
    const struct {
        QTime Now;
        const char* Title;
    } ticks[] = {
        {QTime(10, 25, 0), "距离任务开始还有5分"},
        {QTime(10, 29, 30), "距离任务开始还有1分"},
        {QTime(10, 29, 59), "距离任务开始还有1分"},
        {QTime(10, 30, 0), "任务已经开始"},
    };
    // The fixture's clock stands at 10:00 here, so the task is saved well before its lead time
    // opens at 10:25.
    RunProgram([&](TFmDaymarkMain&) {
        PressHotKey(4);
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        ASSERT_NE(editor, nullptr);
        editor->pgcClient->setCurrentWidget(editor->tsProperty);
        QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
        TypeText(editor->mmSubject, QStringLiteral("面试"));
        TDateEdit* start = editor->fdtStartDT->deDate;
        QTest::mouseClick(start->findChild<QLineEdit*>(), Qt::LeftButton);
        TypeText(start, QStringLiteral("2026-12-14 10:30"));
        QTest::keyClick(start, Qt::Key_Tab);
        QLineEdit* lead = editor->cbbPreRemindMinute->lineEdit();
        QTest::mouseClick(lead, Qt::LeftButton);
        QTest::keyClick(lead, Qt::Key_A, Qt::ControlModifier);
        TypeText(lead, QStringLiteral("5"));
        QTest::keyClick(lead, Qt::Key_Tab);
        Click(editor->brbSaveAndClose);
        ASSERT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        // KeyOf answers an empty key unless exactly one task has the subject, so a missing or
        // doubled row fails here too.
        ASSERT_EQ(Stored(QStringLiteral("Task"), KeyOf(QStringLiteral("面试")), QStringLiteral("PreRemindMinute")),
                  QStringLiteral("5"));

        TDMRemind* module = TDMRemind::Program();
        ASSERT_NE(module, nullptr);
        const auto titles = [module] {
            QStringList shown;
            for (TFmRemindPop* pop : module->rppRemind->Windows())
                shown << pop->lblTitle->text();
            return shown;
        };
        for (const auto& t : ticks) {
            SCOPED_TRACE(t.Now.toString().toStdString());
            Clock.Set(QDateTime(QDate(2026, 12, 14), t.Now));
            module->tmrPreRemindMinuteTimer();
            QCoreApplication::processEvents();
            // Comparing the whole list checks the count as well as the text: a second pop-up at a
            // later tick would fail.
            EXPECT_EQ(titles(), QStringList{QString::fromUtf8(t.Title)});
            if (t.Now == QTime(10, 29, 30) && !TestSupport::ScreensDir().isEmpty()) {
                const QList<TFmRemindPop*> pops = module->rppRemind->Windows();
                ASSERT_FALSE(pops.isEmpty());
                pops.first()->FinishSlide();
                EXPECT_TRUE(TestSupport::SaveScreenshot(pops.first(), QStringLiteral("RemindPop-last-minute.png")));
            }
        }
    });
}

// Start 23:57, lead 1 minute, saved at 23:56:21 after the tick of 23:56:
// the pop-up comes at once with the minute left, and only once.
TEST_F(PreStartReminders, ATaskSavedInsideItsLeadTimeIsRemindedOfAtOnce)
{
    // Set before the program starts, so that it comes up already inside the minute 23:56.
    Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(23, 56, 5)));
    RunProgram([&](TFmDaymarkMain&) {
        TDMRemind* module = TDMRemind::Program();
        ASSERT_NE(module, nullptr);
        // This uses up the tick of 23:56 while no task exists; the empty list below proves that a
        // later pop-up comes from the save.
        module->tmrPreRemindMinuteTimer();
        QCoreApplication::processEvents();
        ASSERT_EQ(Titles(module), QStringList());

        // Still the same minute, with 39 seconds to the start, which round up to 1.
        Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(23, 56, 21)));
        SaveTask(QStringLiteral("年终会议"), QStringLiteral("2026-12-14 23:57"), QStringLiteral("1"));
        ASSERT_EQ(Stored(QStringLiteral("Task"), KeyOf(QStringLiteral("年终会议")), QStringLiteral("PreRemindMinute")),
                  QStringLiteral("1"));
        // The test calls no timer handler between the save and this wait, so the pop-up has to
        // come without one.
        EXPECT_TRUE(WaitFor([module] { return !Titles(module).isEmpty(); }));
        EXPECT_EQ(Titles(module), QStringList{QStringLiteral("距离任务开始还有1分")});
        const QList<TFmRemindPop*> pops = module->rppRemind->Windows();
        // The checks above do not stop the test when they fail, so the list may be empty here and
        // first() needs the guard.
        if (!pops.isEmpty() && !TestSupport::ScreensDir().isEmpty()) {
            pops.first()->FinishSlide();
            EXPECT_TRUE(TestSupport::SaveScreenshot(pops.first(), QStringLiteral("RemindPop-saved-inside-lead.png")));
        }

        // The next ticks bring no second one.
        for (const QTime at : {QTime(23, 56, 35), QTime(23, 57, 5)}) {
            Clock.Set(QDateTime(QDate(2026, 12, 14), at));
            module->tmrPreRemindMinuteTimer();
            QCoreApplication::processEvents();
            EXPECT_EQ(Titles(module).size(), 1);
        }
    });
}

} // namespace
