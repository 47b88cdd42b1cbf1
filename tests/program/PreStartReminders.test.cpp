// A pre-start reminder as the running program shows it: a task saved in
// its editor with a start and 提前提醒, the clock moved on, the reminder
// module's timer firing; the pop-up counts the minutes left, a begun minute
// whole, so the last minute before the start reads 1分, never 0分.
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

using PreStartReminders = TProgramTest;

TEST_F(PreStartReminders, TheLastMinuteBeforeTheStartReadsOneMinute)
{
    const struct {
        QTime Now;
        const char* Title;
    } ticks[] = {
        {QTime(10, 25, 0), "距离任务开始还有5分"},
        {QTime(10, 29, 30), "距离任务开始还有1分"},
        {QTime(10, 29, 59), "距离任务开始还有1分"},
        {QTime(10, 30, 0), "任务已经开始"},
    };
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

} // namespace
