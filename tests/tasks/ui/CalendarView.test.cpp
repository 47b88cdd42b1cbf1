// The calendar frame driven with the mouse and the keyboard: what a move, a
// resize, a typed caption and the delete command store; refusals while an
// editor of the record is open; the Delete key; the lunar headers; hostile
// captions and crowded hours; the clock at the ends of days, months and
// years.
#include "CalendarFixture.h"
#include "FormsTestSupport.h"
#include "RecordingPaint.h"
#include "TestSupport.h"

#include "forms/GridPrint.h"
#include "tasks/ui/RecordEditors.h"
#include "core/LunarFunc.h"

#include <QFileInfo>
#include <QHelpEvent>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QContextMenuEvent>
#include <QMenu>

using namespace CalendarFixture;

namespace {

// Drives the calendar frame, alone or inside its workspace, with mouse and key events and checks
// both ends: the columns stored in the database and the events the scheduler shows. A test seeds
// rows and sets options first, because the frame or workspace takes them up when it is created and
// loaded, then acts and reads the result. Day 0 of the seeded dates is 2025-01-01. Event indexes
// belong to the current load, so the tests look them up by key again after a write. Mouse points
// are viewport points, so tests scroll the slots they need into sight first.
class CalendarView : public TCalendarTest {};

// Stored values are compared as text, so an expected moment is turned into its seconds and then
// into a string.
QString Sec(const QDateTime& dt)
{
    return QString::number(Seconds(dt));
}
const QString Null = QStringLiteral("<null>");

// Every gesture covers two slots, one hour. A moves from 9:00-10:00 to 10:00-11:00. B has no end,
// so its schedule date acts as the finish and moves from 13:00 to 14:00 while EndDT stays null. C
// has only a start and counts as one minute long: 15:00-15:01 becomes 16:00-16:01, and the finish
// is written to EndDT. F, resized, keeps 15:00 and ends at 15:01 plus an hour, 16:01.
TEST_F(CalendarView, MovesAndResizesWriteTheDatesTheRowHas)
{
    // 2025-01-01 is a Wednesday; the work week shows Monday to Friday.
    const struct {
        const char* Name;
        const char* Key;
        QDateTime Start, End, Schedule;
        bool Resize;
        QString StartDT, EndDT, ScheduleDT;
    } cases[] = {
        {"end set, moved", "A", DayAt(0, 9), DayAt(0, 10), {}, false, Sec(DayAt(0, 10)), Sec(DayAt(0, 11)), Null},
        {"only a schedule date, moved", "B", DayAt(0, 12), {}, DayAt(0, 13), false, Sec(DayAt(0, 13)), Null,
         Sec(DayAt(0, 14))},
        {"neither, moved: the end takes the finish", "C", DayAt(0, 15), {}, {}, false, Sec(DayAt(0, 16)),
         Sec(DayAt(0, 16, 1)), Null},
        {"end set, resized", "D", DayAt(1, 9), DayAt(1, 10), {}, true, Sec(DayAt(1, 9)), Sec(DayAt(1, 11)), Null},
        {"only a schedule date, resized", "E", DayAt(1, 12), {}, DayAt(1, 13), true, Sec(DayAt(1, 12)), Null,
         Sec(DayAt(1, 14))},
        {"neither, resized", "F", DayAt(1, 15), {}, {}, true, Sec(DayAt(1, 15)), Sec(DayAt(1, 16, 1)), Null},
    };
    for (const auto& c : cases)
        SeedEvent(QLatin1String(c.Key), c.Start, c.End, c.Schedule);
    auto frame = ShownFrame(cdvWorkWeek);
    TSchedulerWidget& s = *frame->shdView;
    // The expected dates rest on this: with another slot length two slots would no longer be an
    // hour.
    ASSERT_EQ(s.Layout().MinutesPerSlot, 30);
    // Brings the seeded hours into the viewport, where the drags have to land.
    s.verticalScrollBar()->setValue(int(s.Layout().Slots[16].Top - s.Layout().Metrics.HeaderHeight));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString key = QLatin1String(c.Key);
        const QString before = Stored(key, "StartDT") + Stored(key, "EndDT") + Stored(key, "ScheduleDT");
        // Refused while the record's editor is open: that editor comes
        // forward and nothing moves.
        {
            // The editor lives only in this block. Once it is gone, the same gesture below has to
            // succeed, which shows that the editor alone caused the refusal.
            TRecordWindow editor(key);
            editor.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
            const int event = EventOf(s, key);
            ASSERT_GE(event, 0);
            c.Resize ? ResizeBySlots(s, event, 2) : MoveBySlots(s, event, 2);
            EXPECT_EQ(Stored(key, "StartDT") + Stored(key, "EndDT") + Stored(key, "ScheduleDT"), before);
            EXPECT_EQ(QApplication::activeWindow(), &editor);
            // Nor is its caption typed over.
            s.SelectEvent(event);
            // Typing over a selected event would otherwise open the caption box.
            TypeText(&s, QStringLiteral("x"));
            EXPECT_EQ(s.CaptionEditor(), nullptr);
            EXPECT_EQ(Stored(key, "Subject"), key);
        }
        // The editor held the activation, so the calendar's window takes it back before the second
        // gesture.
        s.window()->activateWindow();
        // Looked up again, since the index from the block above may not outlive a reload.
        const int event = EventOf(s, key);
        c.Resize ? ResizeBySlots(s, event, 2) : MoveBySlots(s, event, 2);
        EXPECT_EQ(Stored(key, "StartDT"), c.StartDT);
        EXPECT_EQ(Stored(key, "EndDT"), c.EndDT);
        EXPECT_EQ(Stored(key, "ScheduleDT"), c.ScheduleDT);
        // The scheduler shows the stored row.
        const TSchedulerEvent& shown = s.Events().At(EventOf(s, key));
        EXPECT_EQ(shown.Start, c.StartDT.toLongLong());
    }
}

TEST_F(CalendarView, ACaptionTypedIntoAnEmptySlotIsANewTaskOfTheTreesAccount)
{
    // Stored in the local account with OrderIndex 4, so the new task has to come out with 5, one
    // behind it.
    SeedEvent("OLD", DayAt(0, 9), DayAt(0, 10), {}, false, {{"OrderIndex", 4}});
    // Set before the workspace exists, as the workspace takes its first view from this option.
    Unvisible->SetCalendarView(cdvDay);
    auto shownWorkspace = ShownWorkspace();
    TFmCalendar& workspace = *shownWorkspace;
    // The local account's root: the calendar shows that account.
    ASSERT_TRUE(workspace.FFamFolderTreeView->SelectNode(false, LocalRootID));
    TSchedulerWidget& s = *workspace.FFamCalendarView->shdView;
    ASSERT_TRUE(Cal().HoldsTask(false, "OLD"));

    // The click selects the half hour from 14:00, and the typed caption takes its dates from that:
    // StartDT 14:00, EndDT 14:30 and an EstimatedTime of 30.
    ClickAt(s, DayAt(0, 14));
    TypeCaption(s, QStringLiteral("写<img src=x>周报"));
    QStringList keys;
    // The key of the new task is not known beforehand. The account holds just OLD and the new row,
    // so leaving OLD out finds it.
    Db(false).SQLStream(QStringLiteral("SELECT TaskID FROM Task WHERE TaskID <> 'OLD'"), {},
                        [&keys](Platform::TSqlStatement& st) { keys << st.ColumnText(0); });
    ASSERT_EQ(keys.size(), 1);
    const QString key = keys.front();
    const TProjectTaskOptions& o = ProjectTaskOptions();
    // In the order of the column list below: caption, GTDType 6, ProjectType 2, no parent,
    // OrderIndex 5, then the dates and the rest. Status and context come from the template
    // options.
    const QStringList expected{QStringLiteral("写<img src=x>周报"), "6", "2", Null, "5", Sec(DayAt(0, 14)),
                               Sec(DayAt(0, 14, 30)), Null, QString::number(o.TemplateStatus()),
                               o.TemplateEnvironment(), "30", "0", "0"};
    QStringList stored;
    for (const char* column : {"Subject", "GTDType", "ProjectType", "ParentID", "OrderIndex", "StartDT", "EndDT",
                               "ScheduleDT", "Status", "Context", "EstimatedTime", "DeleteFlag", "Flagging"})
        stored << Stored(key, QLatin1String(column), false);
    EXPECT_EQ(stored, expected);
    // Without the account argument Stored reads the cloud account, where no row may have appeared.
    EXPECT_EQ(Stored(key, "TaskID"), QStringLiteral("<none>")) << "nothing in the other account";
    ASSERT_TRUE(Cal().HoldsTask(false, key));

    // The hostile caption is text: the hint escapes it.
    const int event = EventOf(s, key, false);
    const QPoint at = s.EventRect(event).center().toPoint();
    // Sent straight to the viewport, so the test need not wait for a hover to bring up the hint.
    QHelpEvent help(QEvent::ToolTip, at, s.viewport()->mapToGlobal(at));
    QApplication::sendEvent(s.viewport(), &help);
    EXPECT_TRUE(s.toolTip().contains(QStringLiteral("写&lt;img src=x&gt;周报"))) << Text(s.toolTip());

    // Typing over the selected event renames it; Escape drops a caption.
    s.SelectEvent(event);
    // F2 opens the box on the selected event, so Enter renames that row and adds none.
    QTest::keyClick(&s, Qt::Key_F2);
    ASSERT_NE(s.CaptionEditor(), nullptr);
    s.CaptionEditor()->setText(QStringLiteral("周报（已改）"));
    QTest::keyClick(s.CaptionEditor(), Qt::Key_Return);
    EXPECT_EQ(Stored(key, "Subject", false), QStringLiteral("周报（已改）"));
    ClickAt(s, DayAt(0, 16));
    TypeText(&s, QStringLiteral("x"));
    ASSERT_NE(s.CaptionEditor(), nullptr);
    QTest::keyClick(s.CaptionEditor(), Qt::Key_Escape);
    // OLD and the renamed task: the caption dropped with Escape has left no third row.
    EXPECT_EQ(Cal().MemData()->RecordCount(), 2);
}

TEST_F(CalendarView, AMonthDayOpensTheDayViewOnceHoweverOftenTheCalendarLoaded)
{
    SeedEvent("A", DayAt(0, 9), DayAt(0, 10));
    Unvisible->SetCalendarView(cdvMonth);
    auto shownWorkspace = ShownWorkspace();
    TFmCalendar& workspace = *shownWorkspace;
    EXPECT_TRUE(workspace.brbCalendarViewMonth->isChecked());
    // If a reload connected its handlers once more, the single click below would be answered
    // several times. Ten reloads make that plain in the count.
    for (int i = 0; i < 10; ++i)
        workspace.brbRefresh->trigger();
    TFamCalendar& frame = *workspace.FFamCalendarView;
    TSchedulerWidget& s = *frame.shdView;
    // The spies start after the refreshes, so they count only what the click and the later command
    // cause.
    QSignalSpy changes(&frame, &TFamCalendar::CalendarViewChange);
    QSignalSpy shown(&s, &TSchedulerWidget::ViewShown);

    // The date line of 2025-01-15.
    const QRectF cell = [&] {
        for (const TSchedulerMonthCell& c : s.Layout().Cells)
            if (c.Date == QDate(2025, 1, 15))
                return c.Rect;
        return QRectF();
    }();
    // Eight pixels in and four down from the cell's corner lies on the date line, clear of the
    // events below it.
    QTest::mouseClick(s.viewport(), Qt::LeftButton, Qt::NoModifier, (cell.topLeft() + QPointF(8, 4)).toPoint());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(frame.CalendarView(), cdvDay);
    EXPECT_TRUE(workspace.brbCalendarViewDay->isChecked());
    EXPECT_EQ(s.View().SelectedDays, QList<QDate>{QDate(2025, 1, 15)});

    // Drops what the switch to the day view has emitted, so the count of one belongs to the week
    // command alone.
    shown.clear();
    workspace.brbCalendarViewWeek->trigger();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(frame.CalendarView(), cdvWeek);

    // The Delete key deletes nothing.
    const int event = EventOf(s, "A");
    s.SelectEvent(event);
    s.setFocus();
    QTest::keyClick(&s, Qt::Key_Delete);
    EXPECT_EQ(Stored("A", "DeleteFlag"), "0");
    EXPECT_TRUE(Cal().HoldsTask(true, "A"));

    // The view is remembered when the workspace goes.
    workspace.brbCalendarViewTimeGrid->trigger();
}

TEST_F(CalendarView, TheViewChosenLastComesBackAndTheFirstStartShowsTheWorkWeek)
{
    {
        // No view has been chosen yet, so this one shows the default. The block ends the
        // workspace's life, and the view it showed last is then read back from the options.
        TFmCalendar workspace;
        EXPECT_EQ(workspace.FFamCalendarView->CalendarView(), cdvWorkWeek);
        EXPECT_TRUE(workspace.brbCalendarViewWorkWeek->isChecked());
        workspace.brbCalendarViewMonth->trigger();
    }
    EXPECT_EQ(Unvisible->CalendarView(), cdvMonth);
    TFmCalendar again;
    EXPECT_EQ(again.FFamCalendarView->CalendarView(), cdvMonth);
    // The refresh command without a selected node does nothing.
    SeedEvent("A", DayAt(0, 9));
    again.brbRefresh->trigger();
    // The row was seeded in the database, but with no node selected there is no account to load,
    // so the model stays without it.
    EXPECT_FALSE(Cal().HoldsTask(true, "A"));
}

// M is a meeting and T a task below it, so deleting M must take both. An open editor of T blocks
// the command even though only M is selected, and answering No changes neither row.
TEST_F(CalendarView, DeleteTakesTheSubTreeUnlessAnEditorOfItIsOpen)
{
    SeedKind("M", gtdMeeting, {}, {{"StartDT", Seconds(DayAt(0, 9))}, {"EndDT", Seconds(DayAt(0, 10))}});
    SeedKind("T", gtdTask, "M", {{"StartDT", Seconds(DayAt(0, 11))}});
    auto frame = ShownFrame(cdvDay);
    TSchedulerWidget& s = *frame->shdView;
    // Must do nothing and ask nothing: the list of questions further down allows only one entry.
    frame->brbDeleteEventClick(); // nothing selected
    s.SelectEvent(EventOf(s, "M"));
    {
        TRecordWindow child("T");
        child.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&child));
        frame->brbDeleteEventClick();
        EXPECT_EQ(Stored("M", "DeleteFlag") + Stored("T", "DeleteFlag"), "00");
    }
    // T goes with M: the question says so; No keeps both.
    Boxes().PushAnswer(idNo);
    frame->brbDeleteEventClick();
    // Exactly one question so far, so neither the call without a selection nor the one refused for
    // the open editor has shown a box.
    EXPECT_EQ(Boxes().Texts(), QStringList{DeleteQuestion(1, 2)});
    EXPECT_EQ(Stored("M", "DeleteFlag") + Stored("T", "DeleteFlag"), "00");
    Boxes().PushAnswer(idYes);
    frame->brbDeleteEventClick();
    EXPECT_EQ(Stored("M", "DeleteFlag") + Stored("T", "DeleteFlag"), "11");
    EXPECT_FALSE(Cal().HoldsTask(true, "M"));
    EXPECT_FALSE(Cal().HoldsTask(true, "T"));
    EXPECT_EQ(s.Events().Count(), 0);
}

TEST_F(CalendarView, WeekHeadersCarryTheLunarDayOnce)
{
    ProjectTaskOptions().SetCalendarShowLunar(true);
    auto frame = ShownFrame(cdvWeek);
    TSchedulerWidget& s = *frame->shdView;
    // Goes through the views and ends on the week. Every pass rebuilds the headers, so a lunar
    // text added to an old header instead of a fresh one would show up as a second comma.
    for (TCalendarView v : {cdvMonth, cdvDay, cdvWeek, cdvWorkWeek, cdvWeek}) {
        frame->SetCalendarView(v);
        frame->SetDataSet();
    }
    ASSERT_EQ(s.Layout().Days.size(), 7);
    for (const TSchedulerDay& day : s.Layout().Days) {
        SCOPED_TRACE(Text(day.Header));
        EXPECT_EQ(day.Header.count(QLatin1Char(',')), 1);
        EXPECT_TRUE(day.Header.endsWith(QStringLiteral(", ") + GetLunarDayText(day.Date)));
    }
    ProjectTaskOptions().SetCalendarShowLunar(false);
    // The changed option reaches the headers through this call.
    frame->SetOptionsShow();
    EXPECT_EQ(s.Layout().Days.front().Header.count(QLatin1Char(',')), 0);
}

TEST_F(CalendarView, FiveHundredEventsInOneHourStayInsideTheirDay)
{
    // All 500 have the same hour, so they must share the width of one day column.
    for (int i = 0; i < 500; ++i)
        SeedEvent(QStringLiteral("E%1").arg(i), DayAt(0, 9), DayAt(0, 10));
    auto frame = ShownFrame(cdvWorkWeek);
    TSchedulerWidget& s = *frame->shdView;
    const TSchedulerLayoutResult& layout = s.Layout();
    // Stays an empty rectangle if the day is not found, and then the right edge check fails.
    QRectF body;
    for (const TSchedulerDay& day : layout.Days)
        if (day.Date == QDate(2025, 1, 1))
            body = day.BodyRect;
    // One box for each event: none may be left out to make room.
    ASSERT_EQ(layout.Boxes.size(), 500u);
    for (const TSchedulerEventBox& box : layout.Boxes) {
        // The column is divided into very many parts, so a tiny rounding error is allowed at
        // either edge.
        EXPECT_GE(box.Rect.left(), body.left() - 1e-6);
        EXPECT_LE(box.Rect.right(), body.right() + 1e-6);
    }
    frame->grab(); // paints without failing
}

// With the clock at 23:59:59 on day 0, Doing-passed ended at 10:00 and takes the OutTime colour,
// while Doing-to-midnight has one second left and keeps its own. Paused-scheduled-passed ends only
// tomorrow, but its schedule date of 20:00 today has gone by, so it counts as passed. Completed
// and cancelled rows keep their colours however old they are.
TEST_F(CalendarView, AnEventIsDrawnInTheColourItsRowHasNow)
{
    // The last second of 2025-01-01: what ended before it has passed, what
    // ends at the next midnight has not.
    Clock.Set(DayAt(0, 23, 59, 59));
    const TTaskRowColors colors = TTaskRowColors::Installed();
    struct TCase {
        const char* Key;
        QDateTime Start, End, Schedule;
        int Status;
        int Expected;
    } cases[] = {
        {"Doing-passed", DayAt(0, 9), DayAt(0, 10), {}, tstDoing, colors.OutTime},
        {"Done-passed", DayAt(0, 10), DayAt(0, 11), {}, tstCompleted, colors.Complete},
        {"Doing-to-midnight", DayAt(0, 23), DayAt(1, 0), {}, tstDoing, colors.Doing},
        {"NotBegun-tomorrow", DayAt(1, 9), DayAt(1, 10), {}, tstNoBegin, colors.NoBegin},
        {"Paused-scheduled-passed", DayAt(1, 10), DayAt(1, 11), DayAt(0, 20), tstPaus, colors.OutTime},
        {"Cancelled-yesterday", DayAt(-1, 9), DayAt(-1, 10), {}, tstCancel, colors.Cancel},
        {"Waiting-across-midnight", DayAt(1, 23), DayAt(2, 1), {}, tstWaitForOther, colors.WaitFor},
    };
    for (const TCase& c : cases)
        SeedEvent(QLatin1String(c.Key), c.Start, c.End, c.Schedule, true, {{"Status", c.Status}});
    auto frame = ShownFrame(cdvWorkWeek);
    TSchedulerWidget& s = *frame->shdView;
    // The colour of the strip at the left of the event's first box, scrolled
    // into the viewport.
    const auto stripColour = [&s](const QString& key) -> QColor {
        const int event = EventOf(s, key);
        // An invalid colour equals none of the expected ones, so a missing event fails the
        // comparison instead of passing unnoticed.
        if (event < 0)
            return {};
        const TSchedulerLayoutResult& layout = s.Layout();
        for (const TSchedulerEventBox& box : layout.Boxes)
            if (box.Event == event) {
                // Leaves four pixels between the bar band and the box, so that the box top is not
                // hidden under the band.
                s.verticalScrollBar()->setValue(
                    int(box.Rect.top() - layout.Metrics.HeaderHeight - layout.BarBandHeight - 4));
                break;
            }
        // Asked for only after the scrolling, because the rectangle moves with the viewport.
        const QRectF rect = s.EventRect(event);
        if (rect.isNull())
            return {};
        // Three pixels in from the left edge falls on the strip, and half the height keeps clear
        // of the borders.
        return s.viewport()->grab().toImage().pixelColor(QPoint(int(rect.left()) + 3, int(rect.center().y())));
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(stripColour(QLatin1String(c.Key)), TTaskRowStyle::ColorOf(c.Expected));
    }
    // A row changed and loaded again is drawn as it is now, also when the
    // rows come back in another order.
    Db().SQLExce(QStringLiteral("UPDATE Task SET Status = :s WHERE TaskID = 'NotBegun-tomorrow'"),
                 {{QStringLiteral("s"), tstCompleted}});
    // Both statements go past the model, so the changes show only after the load below. The
    // deleted row moves the others up, and a colour remembered by row position would then land on
    // the wrong event.
    Db().SQLExce(QStringLiteral("DELETE FROM Task WHERE TaskID = 'Doing-passed'"));
    Cal().LoadTask(true);
    // Follows the load, since the frame builds its events from the rows the model holds by then.
    frame->SetDataSet();
    EXPECT_EQ(stripColour(QStringLiteral("NotBegun-tomorrow")), TTaskRowStyle::ColorOf(colors.Complete));
    EXPECT_EQ(stripColour(QStringLiteral("Done-passed")), TTaskRowStyle::ColorOf(colors.Complete));
    EXPECT_EQ(stripColour(QStringLiteral("Cancelled-yesterday")), TTaskRowStyle::ColorOf(colors.Cancel));
}

TEST_F(CalendarView, APaintInTheMiddleOfAReloadReadsNoRowOfIt)
{
    // i % 8 gives the start hours 9 to 16, so the 20 events overlap in threes and twos: E0, E8 and
    // E16 share 9:00 to 10:00.
    for (int i = 0; i < 20; ++i)
        SeedEvent(QStringLiteral("E%1").arg(i), DayAt(0, 9 + i % 8), DayAt(0, 10 + i % 8), {}, true,
                  {{"Status", tstDoing}});
    auto frame = ShownFrame(cdvWorkWeek);
    TSchedulerWidget& s = *frame->shdView;
    s.verticalScrollBar()->setValue(int(s.Layout().Slots[16].Top - s.Layout().Metrics.HeaderHeight));
    ASSERT_EQ(s.Events().Count(), 20);
    // A paint with all the rows present, so the next one would have old events to fall back on if
    // they were kept.
    frame->grab();
    // The old rows go while the table loads: a paint then (a hook or a
    // message box running the event loop) shows no event and reads nothing.
    TMemData& table = *Cal().MemData();
    table.BeginLoad();
    // Painting while the table is loading is the point here: the events and their boxes have to be
    // gone before any row is read through them.
    frame->grab();
    EXPECT_EQ(s.Events().Count(), 0);
    EXPECT_TRUE(s.Layout().Boxes.empty());
    table.EndLoad();
    frame->grab();
    // The load ended without adding rows, and the end of a load by itself must not bring the old
    // events back.
    EXPECT_EQ(s.Events().Count(), 0);
    // The next load is shown whole.
    Cal().LoadTask(true);
    frame->SetDataSet();
    frame->grab();
    EXPECT_EQ(s.Events().Count(), 20);
    EXPECT_EQ(s.Layout().Boxes.size(), 20u);
}

// For each closing second the frame must show that day, store a task that ends at the following
// midnight and include the day in its work week. On 2025-12-31, for example, the task runs from
// 23:30 to 2026-01-01 00:00. All four days fall between Wednesday and Friday, so the Monday to
// Friday week contains each of them.
TEST_F(CalendarView, TheClockAtTheEndOfADayMonthAndYear)
{
    const QDateTime ends[] = {
        QDateTime(QDate(2025, 1, 1), QTime(23, 59, 59), Qt::UTC),
        QDateTime(QDate(2025, 1, 31), QTime(23, 59, 59), Qt::UTC),
        QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC),
        QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59), Qt::UTC),
    };
    for (const QDateTime& now : ends) {
        SCOPED_TRACE(Text(now.toString(Qt::ISODate)));
        Clock.Set(now);
        auto frame = ShownFrame(cdvDay);
        TSchedulerWidget& s = *frame->shdView;
        frame->brbTodayClick();
        EXPECT_EQ(s.View().SelectedDays, QList<QDate>{now.date()});
        // The last slot of the day: the caption's task ends at midnight.
        const QDateTime last(now.date(), QTime(23, 30), Qt::UTC);
        // The slot of 23:30 lies at the very bottom, and ClickAt needs it inside the viewport.
        s.verticalScrollBar()->setValue(s.verticalScrollBar()->maximum());
        ClickAt(s, last);
        TypeCaption(s, QStringLiteral("年终"));
        QString key;
        // Finds the new row by its start, because its key was generated. The four days differ, so
        // one row matches in each round.
        Db().SQLStream(QStringLiteral("SELECT TaskID FROM Task WHERE StartDT = :s"), {{"s", Seconds(last)}},
                       [&key](Platform::TSqlStatement& st) { key = st.ColumnText(0); });
        ASSERT_FALSE(key.isEmpty());
        EXPECT_EQ(Stored(key, "EndDT"), Sec(QDateTime(now.date().addDays(1), QTime(0, 0), Qt::UTC)));
        // The month and the work week around the moment.
        frame->SetCalendarView(cdvMonth);
        EXPECT_EQ(s.View().Anchor, now.date());
        frame->SetCalendarView(cdvWorkWeek);
        EXPECT_TRUE(TSchedulerLayout::VisibleDays(s.View(), s.Options()).contains(now.date()));
        // Moving the new event a slot on crosses midnight.
        s.verticalScrollBar()->setValue(s.verticalScrollBar()->maximum());
        const int event = EventOf(s, key);
        ASSERT_GE(event, 0);
        const QRectF rect = s.EventRect(event);
        const QPoint from = rect.center().toPoint();
        // 2025-01-31 is a Friday and has no column to its right, so the drag is left out for it.
        // The other three days are a Wednesday or a Thursday.
        if (now.date().dayOfWeek() < 5) {
            // Into the next day's column, one column to the right.
            Drag(s, from, from + QPoint(int(s.Layout().Days.front().BodyRect.width()), 0));
            // One column to the right keeps the time and adds a day: 2024-02-29 23:30 becomes
            // 2024-03-01 23:30, into the next month.
            EXPECT_EQ(Stored(key, "StartDT"), Sec(last.addDays(1)));
        }
    }
}

// Each registered editor is replaced by a function that notes what it was given: type, account,
// parent, key, start and schedule date. The test can then compare the calls as text without
// opening real windows. A new record's key is generated, so a key of 36 characters on a record in
// the new state is noted as "new".
TEST_F(CalendarView, NewRecordsAndOpeningGoThroughTheEditors)
{
    QStringList opened;
    for (TRecordEditor editor : {TRecordEditor::Task, TRecordEditor::Meeting, TRecordEditor::Notandum})
        RecordEditors().Register(editor, [&opened](std::unique_ptr<TFormMgrTaskEdit> edit) {
            opened << QStringLiteral("%1|%2|%3|%4|%5|%6")
                          .arg(edit->FGTDType->AsInteger())
                          .arg(edit->FCloudAccount->AsBoolean() ? "cloud" : "local")
                          .arg(edit->FParentID->AsString())
                          .arg(edit->FTaskID->AsString().size() == 36 && edit->EditFormState() == efsNew
                                   ? QStringLiteral("new")
                                   : edit->FTaskID->AsString())
                          .arg(edit->FStartDT->AsDateTime().toString(QStringLiteral("d hh:mm")))
                          .arg(edit->FScheduleDT->AsDateTime().toString(QStringLiteral("d hh:mm")));
        });
    SeedKind("LF", gtdFolder, {}, {}, false);
    SeedEvent("N", DayAt(0, 9), DayAt(0, 10), {}, false, {{"GTDType", gtdNotandum}, {"ParentID", "LF"}});
    Unvisible->SetCalendarView(cdvDay);
    auto shownWorkspace = ShownWorkspace();
    TFmCalendar& workspace = *shownWorkspace;
    ASSERT_TRUE(workspace.FFamFolderTreeView->SelectNode(false, "LF"));
    EXPECT_EQ(General->SelectedCalendarTaskID(), "LF");
    TSchedulerWidget& s = *workspace.FFamCalendarView->shdView;
    // Counted before the commands, to show that they hand over unsaved records only.
    const int rows = LiveKeys(false).size();

    // A folder is selected: the new task is still top level, in its account.
    // Shift+Down widens the selection by a slot.
    ClickAt(s, DayAt(0, 10));
    // The selection grows from 10:00-10:30 to 10:00-11:00, and its end arrives in the schedule
    // date of the new record.
    QTest::keyClick(&s, Qt::Key_Down, Qt::ShiftModifier);
    workspace.brbNewTask->trigger();
    workspace.FFamCalendarView->brbNewDelegation->trigger();
    // The field between the bars is empty: neither record is placed below LF, although that folder
    // is selected.
    EXPECT_EQ(opened, (QStringList{"6|local||new|1 10:00|1 11:00", "7|local||new|1 10:00|1 11:00"}));
    EXPECT_EQ(LiveKeys(false).size(), rows) << "nothing stored until the editor saves";

    // A double-click opens the record's own editor, or only brings an open
    // one forward.
    opened.clear();
    const QPoint at = s.EventRect(EventOf(s, "N", false)).center().toPoint();
    {
        // Opens an editor for the same key, so the double-click must find it and call none of the
        // registered functions.
        TRecordWindow editor("N");
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        QTest::mouseDClick(s.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(opened.isEmpty());
    }
    QTest::mouseDClick(s.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    workspace.FFamCalendarView->brbOpenEvent->trigger();
    QTest::keyClick(&s, Qt::Key_Return);
    // The double-click, the open command and the Return key each give the same line. It ends in a
    // bar because N has no schedule date, and an invalid date prints as nothing.
    EXPECT_EQ(opened, (QStringList{"8|local|LF|N|1 09:00|", "8|local|LF|N|1 09:00|", "8|local|LF|N|1 09:00|"}));

    // The menus: the event's over an event, the calendar's elsewhere.
    TFamCalendar& frame = *workspace.FFamCalendarView;
    // 200 pixels below the middle of N there is no event, so the calendar's own menu has to come
    // up there.
    for (const auto& [point, menu] : {std::pair{at, frame.pmEvent}, std::pair{QPoint(at.x(), at.y() + 200), frame.pmCalendar}}) {
        QContextMenuEvent request(QContextMenuEvent::Mouse, point, s.viewport()->mapToGlobal(point));
        QApplication::sendEvent(s.viewport(), &request);
        EXPECT_TRUE(menu->isVisible());
        menu->hide();
    }
    // The functions write to the local list, so they are taken out before it goes.
    for (TRecordEditor editor : {TRecordEditor::Task, TRecordEditor::Meeting, TRecordEditor::Notandum})
        RecordEditors().Register(editor, {});
}

// 2025-01-01 is a Wednesday, so the default week runs from Monday 12-30 to Friday 01-03. Without
// Tuesday and with Saturday, 12-31 drops out and 01-04 joins at the end. Five columns remain, but
// no longer on consecutive days.
TEST_F(CalendarView, TheWorkWeekFollowsTheWorkDayOptions)
{
    auto frame = ShownFrame(cdvWorkWeek);
    const auto shown = [&] {
        QStringList days;
        for (const TSchedulerDay& day : frame->shdView->Layout().Days)
            days << day.Date.toString(QStringLiteral("MM-dd"));
        return days.join(QLatin1Char(' '));
    };
    EXPECT_EQ(shown(), "12-30 12-31 01-01 01-02 01-03");
    ProjectTaskOptions().SetWorkWeekTues(false);
    ProjectTaskOptions().SetWorkWeekSat(true);
    frame->SetOptionsShow();
    EXPECT_EQ(shown(), "12-30 01-01 01-02 01-03 01-04");
}

TEST_F(CalendarView, AWriteThatFailsLeavesTheRowAndTheScreenAsTheyWere)
{
    SeedEvent("A", DayAt(0, 9), DayAt(0, 10));
    auto frame = ShownFrame(cdvDay);
    TSchedulerWidget& s = *frame->shdView;
    // Makes updates of row A fail in the database itself through a trigger, which is dropped
    // further down.
    FailUpdateOf("A");
    // Copies, not references, since the scheduler may rebuild its events between the two readings.
    const TSchedulerEvent before = s.Events().At(EventOf(s, "A"));
    MoveBySlots(s, EventOf(s, "A"), 2);
    EXPECT_EQ(Stored("A", "StartDT"), Sec(DayAt(0, 9)));
    EXPECT_EQ(Boxes().Asked.size(), 1) << "the failure is shown";
    // The record may not stay in its edit state after the failure, or the next write would start
    // from a half-finished edit.
    EXPECT_EQ(Cal().MemData()->State(), dsBrowse);
    const TSchedulerEvent after = s.Events().At(EventOf(s, "A"));
    EXPECT_EQ(after.Start, before.Start);
    EXPECT_EQ(after.Finish, before.Finish);
    // The frame stays usable: the next write goes through.
    Db().SQLiteConnection().ExecScript(QStringLiteral("DROP TRIGGER FailUpdate;"));
    // The same two slots as before, now from 9:00 to 10:00, which works only if the failed attempt
    // left the old position behind.
    MoveBySlots(s, EventOf(s, "A"), 2);
    EXPECT_EQ(Stored("A", "StartDT"), Sec(DayAt(0, 10)));
}

TEST_F(CalendarView, PrintsTheViewOnAPage)
{
    SeedEvent("A", DayAt(0, 9), DayAt(0, 10), {}, true, {{"Subject", QStringLiteral("打印的事件")}});
    auto frame = ShownFrame(cdvWorkWeek);
    const QString file = Home.filePath(QStringLiteral("calendar.pdf"));
    // Stands in for the print dialog: it points the printer at a PDF file and answers as if the
    // dialog had been accepted.
    SetPrintDialog([&file](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return true;
    });
    frame->Print();
    // The function holds a reference to the local file name, so it must not stay installed after
    // the test.
    SetPrintDialog({});
    // Only a lower bound, which tells a painted page from an empty file without tying the test to
    // the exact output.
    EXPECT_GT(QFileInfo(file).size(), 1000);

    // The preview paints the same page, then closes.
    QTimer closer;
    // The preview is modal and does not return until it is closed. The timer fires every 50 ms and
    // closes the dialog as soon as one is active.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    closer.start(50);
    frame->Preview();
}

// The month on paper: a day's lunar label keeps the gap from the next
// day's number that it has on screen ("初二 3", never "初二3").
TEST_F(CalendarView, ThePrintedMonthKeepsTheLunarDaysApartFromTheNextDaysNumber)
{
    ProjectTaskOptions().SetCalendarShowLunar(true);
    auto frame = ShownFrame(cdvMonth);
    // Keeps every text drawn on the page with its rectangle, so that distances can be measured
    // without looking at pixels.
    TestSupport::TRecordingPrinter printer;
    frame->PrintTo(printer);
    // Day numbers, and the lunar labels: two or more Chinese characters
    // (the weekday captions aside; the title's "年" and "月" come alone).
    const auto chinese = [](const QString& text) {
        for (const QChar c : text)
            if (c.unicode() < 0x4E00 || c.unicode() > 0x9FFF)
                return false;
        return text.size() >= 2 && !text.startsWith(QStringLiteral("星期"));
    };
    std::vector<TestSupport::TDrawnText> numbers, lunar;
    for (const TestSupport::TDrawnText& t : printer.Engine.Texts) {
        bool number = false;
        // The whole text has to be a number, and the range leaves out the year of the title, such
        // as 2025.
        const int day = t.Text.toInt(&number);
        if (number && day >= 1 && day <= 31)
            numbers.push_back(t);
        else if (chinese(t.Text))
            lunar.push_back(t);
    }
    // Even the shortest month has 28 days. Fewer texts would mean that the sorting above missed
    // some and the checks below prove little.
    ASSERT_GE(numbers.size(), 28u);
    ASSERT_GE(lunar.size(), 28u);
    // Dots in one millimetre, an inch being 25.4 mm: at 254 dots per inch it would be 10.
    const double millimetre = TestSupport::TRecordingEngine::Dpi / 25.4;
    int checked = 0;
    for (const TestSupport::TDrawnText& label : lunar) {
        // The nearest number on the right on the same line is the next day's.
        const TestSupport::TDrawnText* next = nullptr;
        for (const TestSupport::TDrawnText& number : numbers) {
            // On the same line when the middles differ by less than half the label's height, as
            // the two texts may have different font sizes.
            const bool sameLine = std::abs(number.Rect.center().y() - label.Rect.center().y()) < label.Rect.height() / 2;
            // Measured from the label's middle, not its right edge, so a number that runs into the
            // label's right half is still found and fails the gap check. The smallest left edge
            // wins.
            if (sameLine && number.Rect.left() > label.Rect.center().x() &&
                (!next || number.Rect.left() < next->Rect.left()))
                next = &number;
        }
        // A label in the last column has no number to its right and is passed over.
        if (next) {
            EXPECT_GE(next->Rect.left() - label.Rect.right(), millimetre)
                << label.Text.toStdString() << " runs into " << next->Text.toStdString();
            ++checked;
        }
        for (const TestSupport::TDrawnText& number : numbers)
            EXPECT_FALSE(number.Rect.intersects(label.Rect)) << label.Text.toStdString() << " over " << number.Text.toStdString();
    }
    // Guards against a run in which hardly any label found a neighbour. Six of the seven columns
    // have one on their right, so four full weeks already give 24.
    EXPECT_GE(checked, 20);
    // The page as the preview shows it, to look at.
    if (!TestSupport::ScreensDir().isEmpty()) {
        // Has to be set up before Preview, which blocks until the dialog closes.
        FormsTest::OnModal<QPrintPreviewDialog>([](QPrintPreviewDialog* dialog) {
            dialog->resize(1500, 950);
            if (auto* preview = dialog->findChild<QPrintPreviewWidget*>())
                preview->setZoomFactor(1.5);
            // Gives the preview time to draw the page at its new size and zoom before the picture
            // is taken.
            QTest::qWait(200);
            EXPECT_TRUE(TestSupport::SaveScreenshot(dialog, QStringLiteral("calendar-month-print-preview.png")));
            dialog->close();
        });
        frame->Preview();
    }
    ProjectTaskOptions().SetCalendarShowLunar(false);
}

} // namespace
