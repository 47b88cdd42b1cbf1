// The calendar as a person uses it: each view button shows its view on the
// screen, not only in the widget's state; a task made from selected slots
// keeps the duration they give.
#include "ProgramFixture.h"

#include "tasks/store/TaskEditForm.h"
#include "tasks/ui/Form.Calendar.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Frame.CalendarView.h"
#include "tasks/ui/SchedulerWidget.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>

namespace {

using namespace ProgramFixture;

using CalendarViews = TProgramTest;

// The number of days the scheduler had laid out at each of its paints.
class TPaintedDays : public QObject {
public:
    explicit TPaintedDays(TSchedulerWidget* AView) : FView(AView) { AView->viewport()->installEventFilter(this); }
    QList<qsizetype> Painted;

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::Paint)
            Painted << FView->Layout().Days.size();
        return false;
    }

private:
    TSchedulerWidget* FView;
};

TEST_F(CalendarViews, EachViewButtonRepaintsTheCalendarWithItsDays)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* calendar = Open<TFmCalendar>(nviCalendar);
        ASSERT_NE(calendar, nullptr);
        TSchedulerWidget* view = calendar->FFamCalendarView->shdView;
        TPaintedDays painted(view);
        const struct {
            QAction* Button;
            qsizetype Days;
        } steps[] = {
            {calendar->brbCalendarViewWeek, 7},     {calendar->brbCalendarViewDay, 1},
            {calendar->brbCalendarViewWeek, 7},     {calendar->brbCalendarViewWorkWeek, 5},
            {calendar->brbCalendarViewDay, 1},      {calendar->brbCalendarViewMonth, 42},
            {calendar->brbCalendarViewDay, 1},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.Button->text().toStdString());
            // Whatever was pending is on the screen before the click.
            QCoreApplication::processEvents();
            painted.Painted.clear();
            Click(step.Button);
            EXPECT_TRUE(WaitFor([&] { return !painted.Painted.isEmpty() && painted.Painted.last() == step.Days; }))
                << "painted: " << (painted.Painted.isEmpty() ? -1 : painted.Painted.last());
        }
    });
}

// A task made from selected slots of the day view, typed into the slots or
// made with 新建事务, is stored with the duration the slots give, as the
// editor computes it from the dates.
TEST_F(CalendarViews, ATaskMadeFromSlotsIsStoredWithTheirDuration)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* calendar = Open<TFmCalendar>(nviCalendar);
        ASSERT_NE(calendar, nullptr);
        Click(calendar->brbCalendarViewDay);
        TSchedulerWidget* view = calendar->FFamCalendarView->shdView;
        ASSERT_TRUE(WaitFor([view] { return view->Layout().Days.size() == 1; }));
        const QDate today = Clock.Now().date();
        // A click on the slot of a time of today, scrolled into sight, and
        // Shift+Down for each further slot.
        const auto selectSlots = [&](const QTime& AStart, int AMore) {
            const qint64 seconds = QDateTime(today, AStart, Qt::UTC).toSecsSinceEpoch();
            std::optional<QPointF> at = view->PointOfTime(seconds);
            ASSERT_TRUE(at.has_value());
            if (!view->viewport()->rect().adjusted(0, 20, 0, -20).contains(at->toPoint())) {
                view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + int(at->y()) - 60);
                QCoreApplication::processEvents();
                at = view->PointOfTime(seconds);
                ASSERT_TRUE(at.has_value());
            }
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at->toPoint());
            for (int i = 0; i < AMore; ++i)
                QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
            ASSERT_EQ(view->SelStart(), seconds);
        };

        // Typed into two slots of 30 minutes: an hour.
        selectSlots(QTime(10, 0), 1);
        const qint64 typedMinutes = (view->SelFinish() - view->SelStart()) / 60;
        EXPECT_EQ(typedMinutes, 60);
        TypeText(view, QStringLiteral("写"));
        ASSERT_NE(view->CaptionEditor(), nullptr);
        TypeText(view->CaptionEditor(), QStringLiteral("总结"));
        QTest::keyClick(view->CaptionEditor(), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([] { return !KeyOf(QStringLiteral("写总结")).isEmpty(); }));
        const QString typed = KeyOf(QStringLiteral("写总结"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), typed, QStringLiteral("EstimatedTime")), QString::number(typedMinutes));
        EXPECT_EQ(Stored(QStringLiteral("Task"), typed, QStringLiteral("StartDT")),
                  QString::number(QDateTime(today, QTime(10, 0), Qt::UTC).toSecsSinceEpoch()));

        // 新建事务 over three slots: the editor shows an hour and a half and
        // stores it.
        selectSlots(QTime(13, 0), 2);
        Click(calendar->brbNewTask);
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        ASSERT_NE(editor, nullptr);
        editor->pgcClient->setCurrentWidget(editor->tsProperty);
        EXPECT_EQ(editor->cbbEstimatedTime->currentText(), TTaskEditForm::MinutesDisplay(90));
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(editor, QStringLiteral("TaskEdit-from-calendar-slots.png")));
        }
        QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
        TypeText(editor->mmSubject, QStringLiteral("评审"));
        Click(editor->brbSaveAndClose);
        ASSERT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        const QString made = KeyOf(QStringLiteral("评审"));
        ASSERT_FALSE(made.isEmpty());
        EXPECT_EQ(Stored(QStringLiteral("Task"), made, QStringLiteral("EstimatedTime")), QStringLiteral("90"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), made, QStringLiteral("ScheduleDT")),
                  QString::number(QDateTime(today, QTime(14, 30), Qt::UTC).toSecsSinceEpoch()));
    });
}

} // namespace
