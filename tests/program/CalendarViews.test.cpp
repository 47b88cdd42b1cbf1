// The calendar's view buttons as a person clicks them: each click shows
// its view on the screen, not only in the widget's state.
#include "ProgramFixture.h"

#include "tasks/ui/Form.Calendar.h"
#include "tasks/ui/Frame.CalendarView.h"
#include "tasks/ui/SchedulerWidget.h"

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

} // namespace
