// The calendar as a person uses it: each view button shows its view on the
// screen, not only in the widget's state; a task made from selected slots
// keeps the duration they give.
#include "ProgramFixture.h"

#include "tasks/store/TaskEditForm.h"
#include "tasks/ui/Form.Calendar.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Frame.CalendarView.h"
#include "tasks/ui/SchedulerWidget.h"

#include <QLabel>
#include <QTimer>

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

// The calendar across midnight, by the program's clock and the new-day
// timer's ticks at 23:59:59 and 00:00:00: a day view and a week view that
// stand on today follow the date, as the status bar does; a day the user
// opened from the month view stays shown.
TEST_F(CalendarViews, ACalendarOnTodayFollowsTheDateAtMidnight)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        auto* calendar = Open<TFmCalendar>(nviCalendar);
        ASSERT_NE(calendar, nullptr);
        TSchedulerWidget* view = calendar->FFamCalendarView->shdView;
        const auto texts = [](const QList<QDate>& ADays) {
            QStringList days;
            for (const QDate& day : ADays)
                days << day.toString(Qt::ISODate);
            return days;
        };
        const auto shownDays = [view, texts] {
            QCoreApplication::processEvents();
            QList<QDate> days;
            for (const TSchedulerDay& day : view->Layout().Days)
                days << day.Date;
            return texts(days);
        };
        const auto tickAt = [&](const QDateTime& AAt) {
            Clock.Set(AAt);
            EXPECT_TRUE(QMetaObject::invokeMethod(AMain.tmrNewDay, "timeout"));
            QCoreApplication::processEvents();
        };
        // Opens the day from the month view: a click on its date line.
        const auto openFromMonth = [&](const QDate& ADay) {
            Click(calendar->brbCalendarViewMonth);
            ASSERT_TRUE(WaitFor([view] { return view->Layout().Days.size() == 42; }));
            QRectF cell;
            for (const TSchedulerMonthCell& c : view->Layout().Cells)
                if (c.Date == ADay)
                    cell = c.Rect;
            ASSERT_FALSE(cell.isNull());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, (cell.topLeft() + QPointF(8, 4)).toPoint());
            ASSERT_EQ(shownDays(), texts({ADay}));
        };
        // The last day of a week, by the first day of the week the options
        // name, and the seven days from a day.
        QDate weekEnd(2026, 12, 20);
        while (weekEnd.addDays(1).dayOfWeek() != view->Options().FirstDayOfWeek)
            weekEnd = weekEnd.addDays(1);
        const auto week = [](const QDate& AFirst) {
            QList<QDate> days;
            for (int i = 0; i < 7; ++i)
                days << AFirst.addDays(i);
            return days;
        };
        const struct {
            const char* Name;
            QDate Day; // the day before the midnight
            std::function<void()> Place;
            QList<QDate> Before;
            QList<QDate> After;
        } cases[] = {
            {"the day view on today", QDate(2026, 12, 14), [&] { Click(calendar->brbCalendarViewDay); },
             {QDate(2026, 12, 14)}, {QDate(2026, 12, 15)}},
            {"the week view on today, at the week's end", weekEnd, [&] { Click(calendar->brbCalendarViewWeek); },
             week(weekEnd.addDays(-6)), week(weekEnd.addDays(1))},
            {"a day the user opened", QDate(2026, 12, 28), [&] { openFromMonth(QDate(2026, 12, 30)); },
             {QDate(2026, 12, 30)}, {QDate(2026, 12, 30)}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            tickAt(QDateTime(c.Day, QTime(23, 59, 59)));
            c.Place();
            tickAt(QDateTime(c.Day, QTime(23, 59, 59)));
            EXPECT_EQ(shownDays(), texts(c.Before));
            tickAt(QDateTime(c.Day.addDays(1), QTime(0, 0, 0)));
            EXPECT_EQ(AMain.stbPanels[1]->text().left(10), c.Day.addDays(1).toString(QStringLiteral("yyyy-MM-dd")));
            EXPECT_EQ(shownDays(), texts(c.After));
        }
    });
}

} // namespace
