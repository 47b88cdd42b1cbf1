// A time of day typed into any time box of the program as people write
// times: "0825", "8:25" and "08:25" are 8:25, "23:59" is kept, "7" is 7:00
// (an hour), and "2400" is no time: refused in sight with a message that
// names it, the box keeps the time it held and that one is stored. The
// same in every time box: the reminder editor's 提醒时间 (Ctrl+A and typing
// replaces the time), the task editor's start and due times, the recurring
// template's times of day, and the calendar's working hours in the task
// options.
#include "ProgramFixture.h"

#include "core/ProjectTaskOptions.h"
#include "forms/Frame.DateTimeFrame.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.InboxCirculateEdit.h"
#include "tasks/ui/Form.ProjectTaskOptions.h"
#include "tasks/ui/Form.Remind.h"
#include "tasks/ui/Form.RemindEdit.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Frame.RemindRule.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include <functional>

namespace {

using namespace ProgramFixture;

// What is typed, and the time it gives (invalid: refused).
const struct TTyped {
    const char* Text;
    QTime Time;
} Typed[] = {
    {"0825", QTime(8, 25)}, {"8:25", QTime(8, 25)}, {"08:25", QTime(8, 25)},
    {"23:59", QTime(23, 59)}, {"2400", QTime()}, {"7", QTime(7, 0)},
};

class TypedTimes : public TProgramTest {
protected:
    // The text typed over the box's whole time (a click, Ctrl+A, the keys),
    // then Tab; answers whether it was refused with its message, checking
    // that the box then shows the time it held, else the time typed.
    bool TypeTime(TTimeComboBox* ABox, const TTyped& ACase)
    {
        const QTime held = ABox->Time();
        QLineEdit* line = ABox->lineEdit();
        QTest::mouseClick(line, Qt::LeftButton);
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        const qsizetype asked = Boxes.Boxes.Asked.size();
        TypeText(line, QLatin1String(ACase.Text));
        QTest::keyClick(line, Qt::Key_Tab);
        QCoreApplication::processEvents();
        const bool refused = Boxes.Boxes.Asked.size() > asked;
        EXPECT_EQ(refused, !ACase.Time.isValid());
        const QTime shown = ACase.Time.isValid() ? ACase.Time : held;
        EXPECT_EQ(ABox->currentText(), TFamDateTime::FormatTime(shown.hour(), shown.minute()));
        EXPECT_EQ(ABox->Time(), shown);
        if (refused) {
            EXPECT_EQ(Boxes.Boxes.Texts().last(),
                      QStringLiteral("“%1”不是时间：请写成如“8:25”“0825”或“8”（时0-23，分0-59），原来的时间保持不变")
                          .arg(QLatin1String(ACase.Text)));
            EXPECT_TRUE(ABox->hasFocus()) << "Tab stays in the box";
        }
        return refused;
    }
    static void Shot(QWidget* AWindow, const QString& AName)
    {
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(AWindow, AName + QStringLiteral(".png")));
        }
    }
    static QString Seconds(const QDate& ADate, const QTime& ATime)
    {
        return QString::number(QDateTime(ADate, ATime, Qt::UTC).toSecsSinceEpoch());
    }
};

TEST_F(TypedTimes, TheReminderTime)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* reminders = Open<TFmRemind>(nviRemind);
        ASSERT_NE(reminders, nullptr);
        int row = 0;
        for (const TTyped& c : Typed) {
            SCOPED_TRACE(c.Text);
            Click(reminders->brbNewRemind);
            auto* editor = WaitForWindow<TFmRemindEdit>();
            ASSERT_NE(editor, nullptr);
            TFamRemindRule* rule = editor->FamRule;
            const QString subject = QStringLiteral("提醒 %1").arg(++row);
            QTest::mouseClick(rule->edtSubject, Qt::LeftButton);
            TypeText(rule->edtSubject, subject);
            QTest::mouseClick(rule->rbDayRemind, Qt::LeftButton);
            // At a time of day, not when the program starts.
            QTest::mouseClick(rule->chbRemindWithStart, Qt::LeftButton);
            ASSERT_TRUE(rule->teRemindTime->isEnabled());
            const QTime held = rule->teRemindTime->Time();
            TypeTime(rule->teRemindTime, c);
            if (row == 1)
                Shot(editor, QStringLiteral("RemindEdit-typed-time"));
            Click(editor->brbSaveAndClose);
            EXPECT_TRUE(WaitFor([editor] { return !editor->isVisible(); }));
            const QTime stored = c.Time.isValid() ? c.Time : held;
            EXPECT_EQ(Column(QStringLiteral("SELECT RemindHour || ':' || RemindMinute FROM Remind WHERE Subject = '") +
                             subject + QStringLiteral("'")),
                      QStringList{QStringLiteral("%1:%2").arg(stored.hour()).arg(stored.minute())});
        }
    });
}

TEST_F(TypedTimes, TheTaskEditorsStartAndDueTimes)
{
    const QDate day(2027, 1, 4);
    RunProgram([&](TFmDaymarkMain&) {
        int row = 0;
        for (const TTyped& c : Typed) {
            SCOPED_TRACE(c.Text);
            PressHotKey(4);
            TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
            ASSERT_NE(editor, nullptr);
            editor->pgcClient->setCurrentWidget(editor->tsProperty);
            const QString subject = QStringLiteral("时间 %1").arg(++row);
            QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
            TypeText(editor->mmSubject, subject);
            for (TFamDateTime* picker : {editor->fdtStartDT, editor->fdtScheduleDT}) {
                QTest::mouseClick(picker->deDate->findChild<QLineEdit*>(), Qt::LeftButton);
                TypeText(picker->deDate, day.toString(Qt::ISODate));
                QTest::keyClick(picker->deDate, Qt::Key_Tab);
                TypeTime(picker->cbbTime, c);
            }
            if (row == 1)
                Shot(editor, QStringLiteral("TaskEdit-typed-times"));
            Click(editor->brbSaveAndClose);
            EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
            const QString key = KeyOf(subject);
            ASSERT_FALSE(key.isEmpty());
            const QTime stored = c.Time.isValid() ? c.Time : QTime(0, 0);
            EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("StartDT")), Seconds(day, stored));
            EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("ScheduleDT")), Seconds(day, stored));
        }
    });
}

TEST_F(TypedTimes, TheRecurringTemplatesTimesOfDay)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        ShowTemplates(inbox);
        int row = 0;
        for (const TTyped& c : Typed) {
            SCOPED_TRACE(c.Text);
            Click(inbox->brbNewInboxCirculate);
            auto* editor = WaitForWindow<TFmInboxCirculateEdit>();
            ASSERT_NE(editor, nullptr);
            const QString subject = QStringLiteral("模板 %1").arg(++row);
            QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
            TypeText(editor->mmSubject, subject);
            TypeTime(editor->cbbStartDT, c);
            TypeTime(editor->cbbEndDT, c);
            if (row == 1)
                Shot(editor, QStringLiteral("InboxCirculateEdit-typed-times"));
            Click(editor->brbSaveAndClose);
            EXPECT_TRUE(WaitFor([] { return Windows<TFmInboxCirculateEdit>().isEmpty(); }));
            const QString key = KeyOf(subject);
            ASSERT_FALSE(key.isEmpty());
            // A time of day on the empty date; 0:00 (kept after the
            // refusal) is no time.
            const QString stored =
                c.Time.isValid() ? Seconds(QDate(1899, 12, 30), c.Time) : QStringLiteral("<null>");
            EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("StartDT")), stored);
            EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("EndDT")), stored);
        }
    });
}

TEST_F(TypedTimes, TheCalendarsWorkingHours)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        for (const TTyped& c : Typed) {
            SCOPED_TRACE(c.Text);
            const QTime before = ProjectTaskOptions().DayViewWorkTimeBeginTime();
            bool typed = false;
            OnModal<TFmProjectTaskOptions>([&](TFmProjectTaskOptions* ADialog) {
                ADialog->pgcOptions->setCurrentWidget(ADialog->tsCalendar);
                TypeTime(ADialog->teDayViewWorkTimeBegin, c);
                // Something changed in any case, so that OK stores.
                QTest::mouseClick(ADialog->chbDayViewTimeRulerMinutes, Qt::LeftButton);
                if (std::string(c.Text) == "0825")
                    Shot(ADialog, QStringLiteral("TaskOptions-typed-working-hours"));
                typed = true;
                QTest::mouseClick(ADialog->btnOk, Qt::LeftButton);
            });
            Click(AMain.brbTaskOptions);
            QCoreApplication::processEvents();
            EXPECT_TRUE(typed);
            EXPECT_EQ(ProjectTaskOptions().DayViewWorkTimeBeginTime(), c.Time.isValid() ? c.Time : before);
        }
    });
}

} // namespace
