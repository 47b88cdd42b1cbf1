// The calendar's layout without a widget: the days and slots of each view,
// event lanes and bars, month cells, the time grid's real unit lengths, hit
// testing, moves and resizes by slots, which task date a move writes, the
// view-switch rules and the lunar header texts.
#include "core/LunarFunc.h"
#include "core/ProjectTaskOptions.h"
#include "tasks/store/SchedulerLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <tuple>

namespace {

// Marks a missing date. Zero cannot serve, because it is 1 January 1970, and negative values are
// valid dates before that.
constexpr qint64 None = std::numeric_limits<qint64>::min();

// Hours and minutes are simply added to the start of the day: 10:30 lies 36000 + 1800 = 37800
// seconds after midnight.
qint64 S(int y, int m, int d, int h = 0, int min = 0)
{
    return SchedulerDateToSeconds(QDate(y, m, d)) + h * 3600 + min * 60;
}

// The key doubles as the caption, so that a test can find an event again by name.
TSchedulerEvent Ev(const QString& key, qint64 start, qint64 finish)
{
    TSchedulerEvent e;
    e.Key = key;
    e.Start = start;
    e.Finish = finish;
    e.Caption = key;
    return e;
}

// Sets the anchor, the selection and the grid start from one date, so a single helper serves all
// views. A work week thus gets only its anchor selected, and the layout is expected to find the
// other days.
TSchedulerView View(TCalendarView v, const QDate& anchor)
{
    TSchedulerView view;
    view.View = v;
    view.Anchor = anchor;
    view.SelectedDays = {anchor};
    view.GridStart = SchedulerDateToSeconds(anchor);
    return view;
}

const QSizeF Viewport(800, 600);

// The pointers lead into r.Boxes, so the result has to outlive them. A box stores only an event
// index, which is why the same event collection that was laid out must be passed in.
std::vector<const TSchedulerEventBox*> BoxesOf(const TSchedulerLayoutResult& r, const TSchedulerEvents& events,
                                               const QString& key)
{
    std::vector<const TSchedulerEventBox*> out;
    for (const TSchedulerEventBox& b : r.Boxes)
        if (events.At(b.Event).Key == key)
            out.push_back(&b);
    return out;
}

} // namespace

TEST(SchedulerLayout, VisibleDaysAndSlotsOfEachView)
{
    struct Case {
        const char* Name;
        TCalendarView View;
        QDate Anchor;
        std::function<void(TSchedulerOptions&)> SetUp;
        QList<QDate> Days; // the first and last day when Count is set
        // With 0, Days is the complete list and is compared as such.
        int Count;
        int Slots;
        int FirstSlotMinute;
    };
    const QDate wed(2026, 12, 16);
    // Slots are the shown minutes divided by the scale: 1440 / 30 = 48, 1440 / 5 = 288, and 9:00
    // to 17:00 gives 480 / 30 = 16, starting at minute 540. With no work day ticked the work week
    // falls back to all seven days.
    const std::vector<Case> cases = {
        {"work week", cdvWorkWeek, wed, {}, {QDate(2026, 12, 14), QDate(2026, 12, 18)}, 5, 48, 0},
        {"Tuesday unticked", cdvWorkWeek, wed, [](TSchedulerOptions& o) { o.WorkDays[1] = false; },
         {QDate(2026, 12, 14), QDate(2026, 12, 16), QDate(2026, 12, 17), QDate(2026, 12, 18)}, 0, 48, 0},
        {"no work day ticked", cdvWorkWeek, wed, [](TSchedulerOptions& o) { o.WorkDays.fill(false); },
         {QDate(2026, 12, 14), QDate(2026, 12, 20)}, 7, 48, 0},
        {"week from Monday", cdvWeek, wed, {}, {QDate(2026, 12, 14), QDate(2026, 12, 20)}, 7, 48, 0},
        {"week from Sunday", cdvWeek, wed, [](TSchedulerOptions& o) { o.FirstDayOfWeek = Qt::Sunday; },
         {QDate(2026, 12, 13), QDate(2026, 12, 19)}, 7, 48, 0},
        {"week across New Year", cdvWeek, QDate(2026, 12, 31), {}, {QDate(2026, 12, 28), QDate(2027, 1, 3)}, 7, 48, 0},
        {"day", cdvDay, wed, {}, {wed}, 0, 48, 0},
        {"5-minute scale", cdvDay, wed, [](TSchedulerOptions& o) { o.TimeScaleMinutes = 5; }, {wed}, 0, 288, 0},
        {"work time 9-17 only", cdvDay, wed, [](TSchedulerOptions& o) { o.WorkTimeOnly = true; }, {wed}, 0, 16, 540},
        {"work time 9:10-17:05 at 15", cdvDay, wed,
         [](TSchedulerOptions& o) {
             // The work time is widened to whole slots: 9:10 goes down to 9:00 and 17:05 up to
             // 17:15. That makes 495 minutes, or 33 slots of 15, the first at minute 540.
             o.WorkTimeOnly = true;
             o.TimeScaleMinutes = 15;
             o.WorkBeginMinute = 9 * 60 + 10;
             o.WorkEndMinute = 17 * 60 + 5;
         },
         {wed}, 0, 33, 540},
        // 1 August 2026 is a Saturday: its 31st lies in the sixth row.
        {"month needing six rows", cdvMonth, QDate(2026, 8, 20), {}, {QDate(2026, 7, 27), QDate(2026, 9, 6)}, 42, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSchedulerOptions o;
        // An empty function stands for the default options; calling it would throw.
        if (c.SetUp)
            c.SetUp(o);
        TSchedulerEvents none;
        const TSchedulerLayoutResult r = TSchedulerLayout::Layout(none, View(c.View, c.Anchor), o, Viewport);
        QList<QDate> days;
        for (const TSchedulerDay& d : r.Days)
            days << d.Date;
        if (c.Count > 0) {
            // Fatal, because front() and back() below need a list that is not empty.
            ASSERT_EQ(days.size(), c.Count);
            EXPECT_EQ(days.front(), c.Days.front());
            EXPECT_EQ(days.back(), c.Days.back());
        } else {
            EXPECT_EQ(days, c.Days);
        }
        EXPECT_EQ(r.Slots.size(), c.Slots);
        // The month view has no slots, and front() of an empty list is undefined.
        if (c.Slots > 0) {
            EXPECT_EQ(r.Slots.front().StartMinute, c.FirstSlotMinute);
        }
    }
}

TEST(SchedulerLayout, MonthCellsHoldTheirDaysAndCountWhatDoesNotFit)
{
    // Nine one-hour events in a row from 8:00 to 17:00, all on 31 August. Together with "span"
    // that day holds ten.
    std::vector<TSchedulerEvent> list;
    for (int i = 0; i < 9; ++i)
        list.push_back(Ev(QStringLiteral("busy%1").arg(i), S(2026, 8, 31, 8 + i), S(2026, 8, 31, 9 + i)));
    list.push_back(Ev("span", S(2026, 8, 30, 22), S(2026, 9, 2, 0))); // ends at midnight: not on 2 September
    list.push_back(Ev("outside", S(2026, 10, 20, 9), S(2026, 10, 20, 10)));
    const TSchedulerEvents events(list);
    TSchedulerOptions o;
    // Seven columns of 100 pixels, and below a 24 pixel header six rows of 100.
    const TSchedulerLayoutResult r = TSchedulerLayout::Layout(events, View(cdvMonth, QDate(2026, 8, 20)), o, QSizeF(700, 24 + 6 * 100));
    ASSERT_EQ(r.Cells.size(), 42u);
    // Throws when the date is absent, since a lambda that returns a reference cannot use a fatal
    // assertion. The reference stays valid as long as r does.
    auto cell = [&](const QDate& d) -> const TSchedulerMonthCell& {
        for (const TSchedulerMonthCell& c : r.Cells)
            if (c.Date == d)
                return c;
        throw std::runtime_error("no cell");
    };
    // 100 px cells: an 18 px date line and four 20 px lines.
    const TSchedulerMonthCell& busy = cell(QDate(2026, 8, 31));
    // Four lines would fit, but ten events do not: three are shown, one line is left without an
    // event, and the other seven are counted as overflow.
    EXPECT_EQ(busy.Lines.size(), 3u);
    EXPECT_EQ(busy.Overflow, 10 - 3);
    EXPECT_EQ(events.At(busy.Lines.front().Event).Key, "span"); // it started earlier
    EXPECT_TRUE(busy.Lines.front().ContinuesBefore);
    EXPECT_TRUE(busy.Lines.front().ContinuesAfter);
    EXPECT_EQ(cell(QDate(2026, 9, 1)).Lines.size(), 1u);
    // Finish times are exclusive. "span" ends at 0:00 on 2 September, so that day gets no line,
    // while 1 September has one.
    EXPECT_TRUE(cell(QDate(2026, 9, 2)).Lines.empty());
    EXPECT_FALSE(cell(QDate(2026, 9, 2)).InMonth);
    EXPECT_TRUE(busy.InMonth);
    // Index 35 is the first cell of the sixth row, 5 * 7. Counted from 27 July it is 31 August
    // itself.
    EXPECT_GE(busy.Rect.top(), r.Cells[35].Rect.top()); // sixth row
    for (const TSchedulerMonthCell& c : r.Cells)
        for (const TSchedulerEventBox& line : c.Lines)
            EXPECT_TRUE(c.Rect.contains(line.Rect.center()));
}

TEST(SchedulerLayout, LanesOfOverlappingEvents)
{
    const QDate day(2026, 12, 16);
    struct Case {
        const char* Name;
        std::vector<TSchedulerEvent> Events;
        // key -> (lane, lane count, top slot, slot count) per box of that day
        std::map<QString, std::tuple<int, int, int, int>> Expected;
    };
    // With 30-minute slots from midnight, 9:00 is slot 540 / 30 = 18. A from 9:00 to 10:30 fills
    // slots 18 to 20. In the chain, C starts just as A ends and takes over lane 0, so the cluster
    // needs two lanes for three events. "long" begins ten minutes after "short" but in the same
    // slot, and there the longer event goes first: events are ordered by slot, not by exact
    // minute.
    const std::vector<Case> cases = {
        {"three mutually overlapping",
         {Ev("A", S(2026, 12, 16, 9), S(2026, 12, 16, 10, 30)), Ev("B", S(2026, 12, 16, 9, 30), S(2026, 12, 16, 10, 30)),
          Ev("C", S(2026, 12, 16, 10), S(2026, 12, 16, 11))},
         {{"A", {0, 3, 18, 3}}, {"B", {1, 3, 19, 2}}, {"C", {2, 3, 20, 2}}}},
        {"same start: the longer one first",
         {Ev("short", S(2026, 12, 16, 9), S(2026, 12, 16, 9, 30)), Ev("long", S(2026, 12, 16, 9, 10), S(2026, 12, 16, 11))},
         {{"long", {0, 2, 18, 4}}, {"short", {1, 2, 18, 1}}}},
        {"chain where only neighbours overlap",
         {Ev("A", S(2026, 12, 16, 9), S(2026, 12, 16, 10)), Ev("B", S(2026, 12, 16, 9, 30), S(2026, 12, 16, 10, 30)),
          Ev("C", S(2026, 12, 16, 10), S(2026, 12, 16, 11))},
         {{"A", {0, 2, 18, 2}}, {"B", {1, 2, 19, 2}}, {"C", {0, 2, 20, 2}}}},
        {"separate clusters keep full width",
         {Ev("A", S(2026, 12, 16, 9), S(2026, 12, 16, 10)), Ev("B", S(2026, 12, 16, 9), S(2026, 12, 16, 10)),
          Ev("C", S(2026, 12, 16, 14), S(2026, 12, 16, 15))},
         {{"A", {0, 2, 18, 2}}, {"B", {1, 2, 18, 2}}, {"C", {0, 1, 28, 2}}}},
        {"zero-length and reversed events keep one slot at their start",
         {Ev("zero", S(2026, 12, 16, 9), S(2026, 12, 16, 9)), Ev("reversed", S(2026, 12, 16, 13), S(2026, 12, 16, 11))},
         {{"zero", {0, 1, 18, 1}}, {"reversed", {0, 1, 26, 1}}}},
        {"odd minutes stretch to whole slots",
         {Ev("A", S(2026, 12, 16, 9, 10), S(2026, 12, 16, 9, 40))},
         {{"A", {0, 1, 18, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TSchedulerEvents events(c.Events);
        TSchedulerOptions o;
        const TSchedulerLayoutResult r = TSchedulerLayout::Layout(events, View(cdvDay, day), o, Viewport);
        // Compares the total as well, so an event drawn twice or one missing from the table of
        // expectations fails before the details are looked at.
        ASSERT_EQ(r.Boxes.size(), c.Expected.size());
        // The default day starts at midnight, so the expected slot numbers count from the top of
        // the body.
        const double top = r.Days.front().BodyRect.top();
        for (const auto& [key, want] : c.Expected) {
            SCOPED_TRACE(key.toStdString());
            const auto boxes = BoxesOf(r, events, key);
            ASSERT_EQ(boxes.size(), 1u);
            const TSchedulerEventBox& b = *boxes.front();
            EXPECT_EQ(b.Lane, std::get<0>(want));
            EXPECT_EQ(b.LaneCount, std::get<1>(want));
            EXPECT_DOUBLE_EQ(b.Rect.top(), top + std::get<2>(want) * r.Metrics.SlotHeight);
            EXPECT_DOUBLE_EQ(b.Rect.height(), std::get<3>(want) * r.Metrics.SlotHeight);
            // All lanes of a cluster share the column equally: with three lanes each box is a
            // third of the day's width.
            EXPECT_DOUBLE_EQ(b.Rect.width(), r.Days.front().BodyRect.width() / std::get<1>(want));
        }
    }
}

TEST(SchedulerLayout, EventsAcrossMidnightLongEventsAndDatesBefore1970)
{
    // One event of each awkward kind: across midnight, longer than a day, before 1970, without any
    // date and without a finish.
    std::vector<TSchedulerEvent> list = {
        Ev("night", S(2026, 12, 15, 23), S(2026, 12, 16, 1)),
        Ev("trip", S(2026, 12, 14, 12), S(2026, 12, 17, 12)),
        Ev("old", S(1965, 3, 10, 8), S(1965, 3, 10, 9, 30)),
        Ev("undated", None, None),
        Ev("no finish", S(2026, 12, 18, 9), None),
    };
    const TSchedulerEvents events(list);
    TSchedulerOptions o;
    // The week runs from Monday 14 to Sunday 20 December, so Days[1] is the 15th, where "night"
    // starts, and Days[2] the 16th, where it ends.
    const TSchedulerLayoutResult week = TSchedulerLayout::Layout(events, View(cdvWeek, QDate(2026, 12, 16)), o, Viewport);
    const auto night = BoxesOf(week, events, "night");
    // An event across midnight becomes one box per day, in day order, each clipped to its own
    // column and marked on the side where it goes on.
    ASSERT_EQ(night.size(), 2u);
    EXPECT_TRUE(night[0]->ContinuesAfter);
    EXPECT_FALSE(night[0]->ContinuesBefore);
    EXPECT_TRUE(night[1]->ContinuesBefore);
    EXPECT_DOUBLE_EQ(night[0]->Rect.bottom(), week.Days[1].BodyRect.bottom());
    EXPECT_DOUBLE_EQ(night[1]->Rect.top(), week.Days[2].BodyRect.top());
    // From midnight to 1:00 is two slots of 30 minutes.
    EXPECT_DOUBLE_EQ(night[1]->Rect.height(), 2 * week.Metrics.SlotHeight);
    // A three-day event is a bar over its columns, not a box.
    EXPECT_TRUE(BoxesOf(week, events, "trip").empty());
    ASSERT_EQ(week.Bars.size(), 1u);
    // The trip starts and ends at noon, yet its bar covers whole columns, from Monday's left edge
    // to Thursday's right edge.
    EXPECT_DOUBLE_EQ(week.Bars[0].Rect.left(), week.Days[0].HeaderRect.left());
    EXPECT_DOUBLE_EQ(week.Bars[0].Rect.right(), week.Days[3].HeaderRect.right());
    // A single bar needs a band one bar high, and the bodies of the days move down by just that
    // much.
    EXPECT_DOUBLE_EQ(week.BarBandHeight, week.Metrics.BarHeight);
    EXPECT_DOUBLE_EQ(week.Days[0].BodyRect.top(), week.Metrics.HeaderHeight + week.Metrics.BarHeight);
    // Without a finish an event is zero-length; without a start it has no place.
    ASSERT_EQ(BoxesOf(week, events, "no finish").size(), 1u);
    EXPECT_DOUBLE_EQ(BoxesOf(week, events, "no finish")[0]->Rect.height(), week.Metrics.SlotHeight);
    EXPECT_TRUE(BoxesOf(week, events, "undated").empty());
    // Even about the widest window that can be asked for leaves out the event without a start, so
    // four of the five remain.
    EXPECT_TRUE(events.Overlapping(None + 1, std::numeric_limits<qint64>::max()).size() == 4u);

    const TSchedulerLayoutResult old = TSchedulerLayout::Layout(events, View(cdvDay, QDate(1965, 3, 10)), o, Viewport);
    const auto oldBoxes = BoxesOf(old, events, "old");
    ASSERT_EQ(oldBoxes.size(), 1u);
    // 8:00 is slot 16, and the hour and a half takes three slots, the same as after 1970 although
    // the seconds are negative here.
    EXPECT_DOUBLE_EQ(oldBoxes[0]->Rect.top(), old.Days[0].BodyRect.top() + 16 * old.Metrics.SlotHeight);
    EXPECT_DOUBLE_EQ(oldBoxes[0]->Rect.height(), 3 * old.Metrics.SlotHeight);
    // Seconds before 1970 have to be rounded down to their day. A plain integer division rounds
    // towards zero and would give 11 March.
    EXPECT_EQ(SchedulerSecondsToDate(S(1965, 3, 10, 23, 59)), QDate(1965, 3, 10));
}

TEST(SchedulerLayout, TimeGridColumnsTakeRealUnitLengths)
{
    struct Case {
        const char* Name;
        int Major, Minor, Width;
        QDate Start;
        std::vector<std::pair<QDate, int>> MajorDays; // start of a major column and its days
    };
    // As used in these tests, unit 0 is hours, 1 days, 3 months and 4 quarters. February 2024 has
    // 29 days; the last quarter of 2026 has 31 + 30 + 31 = 92 and the first of 2027 has 31 + 28 +
    // 31 = 90. Fixed lengths for a month or a quarter would fail both cases.
    const std::vector<Case> cases = {
        {"monthly across a leap February", 3, 1, 20, QDate(2024, 2, 1),
         {{QDate(2024, 2, 1), 29}, {QDate(2024, 3, 1), 31}}},
        {"quarterly across a year end", 4, 3, 60, QDate(2026, 10, 1),
         {{QDate(2026, 10, 1), 92}, {QDate(2027, 1, 1), 90}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSchedulerOptions o;
        o.TimeGridMajorUnit = c.Major;
        o.TimeGridMinorUnit = c.Minor;
        o.TimeGridMinorUnitWidth = c.Width;
        TSchedulerEvents none;
        const TSchedulerLayoutResult r = TSchedulerLayout::Layout(none, View(cdvTimeGrid, c.Start), o, QSizeF(2000, 300));
        // One pixel stands for the same time everywhere.
        for (const auto& columns : {r.MajorColumns, r.MinorColumns})
            for (const TSchedulerGridColumn& col : columns)
                EXPECT_NEAR(col.Width * r.SecondsPerPixel, static_cast<double>(col.Finish - col.Start), r.SecondsPerPixel);
        for (const auto& [start, days] : c.MajorDays) {
            // Without this flag a major column missing from the layout would pass unnoticed, as
            // the comparison inside the loop would just not run.
            bool found = false;
            for (const TSchedulerGridColumn& col : r.MajorColumns)
                if (col.Start == SchedulerDateToSeconds(start)) {
                    found = true;
                    EXPECT_EQ(col.Finish - col.Start, days * SchedulerSecondsPerDay);
                }
            EXPECT_TRUE(found) << start.toString(Qt::ISODate).toStdString();
        }
        // Only the visible window is laid out.
        EXPECT_LE(r.MinorColumns.back().X, 2000);
        // Together with the check above: the last minor column starts inside the 2000 pixels and
        // reaches their right edge, give or take one pixel.
        EXPECT_GE(r.MinorColumns.back().X + r.MinorColumns.back().Width, 2000 - 1);
    }
}

TEST(SchedulerLayout, TimeGridBarsStackWhereTheyOverlap)
{
    // B lies inside A, C has no length and comes an hour after A's end, and "far" is years beyond
    // the window.
    const TSchedulerEvents events(std::vector<TSchedulerEvent>{
        Ev("A", S(2026, 12, 14, 9), S(2026, 12, 15, 9)), Ev("B", S(2026, 12, 14, 20), S(2026, 12, 14, 21)),
        Ev("C", S(2026, 12, 15, 10), S(2026, 12, 15, 10)), Ev("far", S(2030, 1, 1, 9), S(2030, 1, 1, 10))});
    TSchedulerOptions o; // hours as minor unit, days as major unit: 30-minute columns
    o.TimeGridMajorUnit = 1;
    o.TimeGridMinorUnit = 0;
    const TSchedulerLayoutResult r = TSchedulerLayout::Layout(events, View(cdvTimeGrid, QDate(2026, 12, 14)), o, QSizeF(5000, 300));
    // "far" must not get a bar, not even one clipped to the edge.
    ASSERT_EQ(r.GridBars.size(), 3u);
    EXPECT_EQ(r.MinorColumns.front().Finish - r.MinorColumns.front().Start, 30 * 60);
    EXPECT_EQ(r.GridBars[0].Lane, 0);
    // B runs while A does and so has to take a second row.
    EXPECT_EQ(r.GridBars[1].Lane, 1);
    EXPECT_EQ(r.GridBars[2].Lane, 0); // the zero-length one, after A ended
    // A bar as wide as its duration would be invisible here.
    EXPECT_GT(r.GridBars[2].Rect.width(), 0);
}

// On a grid of days an hour is two pixels: such an event is drawn as wide as
// the room for its caption, and events that would then cover each other
// take rows of their own.
TEST(SchedulerLayout, TimeGridShortEventsGetRoomForTheirCaption)
{
    // At 50 pixels a day, 9:00 lies about 19 pixels into Monday and 11:00 about 23. Widened to 80
    // pixels, "nine" and "eleven" cover each other although their times do not overlap. "eleven"
    // would even reach about 3 pixels into "week", which starts at pixel 100.
    const TSchedulerEvents events(std::vector<TSchedulerEvent>{
        Ev("nine", S(2026, 12, 14, 9), S(2026, 12, 14, 10)), Ev("eleven", S(2026, 12, 14, 11), S(2026, 12, 14, 12)),
        Ev("week", S(2026, 12, 16), S(2026, 12, 23)), Ev("later", S(2026, 12, 25, 9), S(2026, 12, 25, 10))});
    TSchedulerOptions o; // days as minor unit, 50 pixels each
    o.TimeGridMajorUnit = 2;
    o.TimeGridMinorUnit = 1;
    o.TimeGridMinorUnitWidth = 50;
    TSchedulerMetrics metrics;
    // Set explicitly, so that the expected widths below do not hang on the default metrics.
    metrics.GridBarMinWidth = 80;
    const TSchedulerLayoutResult r =
        TSchedulerLayout::Layout(events, View(cdvTimeGrid, QDate(2026, 12, 14)), o, QSizeF(2000, 300), metrics);
    ASSERT_EQ(r.GridBars.size(), 4u);
    // Bars are looked up by key, so the checks do not depend on the order in which they were laid
    // out. The pointers lead into r.GridBars.
    std::map<QString, const TSchedulerEventBox*> bars;
    for (const TSchedulerEventBox& bar : r.GridBars)
        bars[events.At(bar.Event).Key] = &bar;
    for (const char* key : {"nine", "eleven", "later"}) {
        SCOPED_TRACE(key);
        EXPECT_NEAR(bars.at(QLatin1String(key))->Rect.width(), 80, 1);
        EXPECT_NEAR(bars.at(QLatin1String(key))->Rect.height(), metrics.GridRowHeight, 0.01);
    }
    EXPECT_NEAR(bars.at(QStringLiteral("week"))->Rect.width(), 7 * 50, 1); // a long one keeps its length
    // Rows have to be assigned by the drawn width. Judged by time alone, both events would share a
    // row.
    EXPECT_NE(bars.at(QStringLiteral("nine"))->Lane, bars.at(QStringLiteral("eleven"))->Lane);
    // Compares the drawn rectangles of each pair, which also covers "eleven" against "week".
    for (const TSchedulerEventBox& a : r.GridBars)
        for (const TSchedulerEventBox& b : r.GridBars)
            if (&a != &b)
                EXPECT_FALSE(a.Rect.intersects(b.Rect)) << events.At(a.Event).Key.toStdString() << " covers "
                                                        << events.At(b.Event).Key.toStdString();
}

TEST(SchedulerLayout, HitTestRoundTripAndMovesBySlots)
{
    const TSchedulerEvents events(std::vector<TSchedulerEvent>{Ev("A", S(2026, 12, 16, 10), S(2026, 12, 16, 11))});
    // The same checks run at each scale, because both the number of slots and the length of a step
    // depend on it.
    for (int scale : {60, 30, 15, 10, 6, 5}) {
        SCOPED_TRACE(scale);
        TSchedulerOptions o;
        o.TimeScaleMinutes = scale;
        const TSchedulerLayoutResult r = TSchedulerLayout::Layout(events, View(cdvWorkWeek, QDate(2026, 12, 16)), o, Viewport);
        for (const TSchedulerDay& day : r.Days)
            for (int slot = 0; slot < r.Slots.size(); ++slot) {
                // The point is the middle of the slot's height, two pixels in from the column's
                // left edge. On Wednesday some of these points fall on the event's box, and the
                // hit must still report day, slot and time.
                const QPointF centre(day.BodyRect.left() + 2, r.Slots[slot].Top + r.Metrics.SlotHeight / 2);
                const TSchedulerHit hit = TSchedulerLayout::HitTest(r, centre, events);
                // Fatal, so that one wrong slot ends the test instead of repeating the failure for
                // up to 5 * 288 points.
                ASSERT_EQ(hit.Date, day.Date);
                ASSERT_EQ(hit.Slot, slot);
                ASSERT_EQ(hit.Time, TSchedulerLayout::SlotStart(r, day.Date, slot));
            }
        const TSchedulerEvent& e = events.At(0);
        // Both ends shift by the same amount, so the duration is kept. Fifty slots of 60 minutes
        // carry the event across two midnights, and a move is not held inside its day.
        for (int n : {-3, -1, 0, 2, 50}) {
            const TSchedulerTimes moved = SchedulerMove(e, n, scale);
            EXPECT_EQ(moved.Start - e.Start, static_cast<qint64>(n) * scale * 60);
            EXPECT_EQ(moved.Finish - e.Finish, static_cast<qint64>(n) * scale * 60);
        }
        // A resize keeps at least one slot.
        EXPECT_EQ(SchedulerResizeFinish(e, -100, scale).Finish, e.Start + scale * 60);
        // Dragging one edge far past the other stops one slot short of it: at 30 minutes the 10:00
        // to 11:00 event becomes 10:00 to 10:30 or 10:30 to 11:00. The opposite edge never moves.
        EXPECT_EQ(SchedulerResizeStart(e, 100, scale).Start, e.Finish - scale * 60);
        EXPECT_EQ(SchedulerResizeFinish(e, 1, scale).Finish, e.Finish + scale * 60);
    }
    // The box's edges and body.
    TSchedulerOptions o;
    const TSchedulerLayoutResult r = TSchedulerLayout::Layout(events, View(cdvDay, QDate(2026, 12, 16)), o, Viewport);
    ASSERT_EQ(r.Boxes.size(), 1u);
    const QRectF box = r.Boxes[0].Rect;
    // One pixel inside the top or bottom border counts as the edge, while the centre is the body.
    EXPECT_EQ(TSchedulerLayout::HitTest(r, {box.center().x(), box.top() + 1}, events).Kind, TSchedulerHitKind::EventStartEdge);
    EXPECT_EQ(TSchedulerLayout::HitTest(r, {box.center().x(), box.bottom() - 1}, events).Kind, TSchedulerHitKind::EventFinishEdge);
    const TSchedulerHit body = TSchedulerLayout::HitTest(r, box.center(), events);
    EXPECT_EQ(body.Kind, TSchedulerHitKind::EventBody);
    EXPECT_EQ(body.Event, 0);
    // Selecting slots 20 .. 17 (either order) gives 8:30 .. 10:30.
    const QRectF column = r.Days[0].BodyRect;
    // The extra half puts the point in the middle of its slot: 20.5 lies in slot 20, from 10:00 to
    // 10:30, and 17.5 in slot 17, from 8:30 to 9:00. Both slots belong to the selection, so it
    // ends at 10:30 and not at 10:00.
    const TSchedulerHit a = TSchedulerLayout::HitTest(r, {column.left() + 1, column.top() + 20.5 * r.Metrics.SlotHeight}, events);
    const TSchedulerHit b = TSchedulerLayout::HitTest(r, {column.left() + 1, column.top() + 17.5 * r.Metrics.SlotHeight}, events);
    qint64 start = 0, finish = 0;
    ASSERT_TRUE(TSchedulerLayout::SelectionTimes(r, a, b, start, finish));
    EXPECT_EQ(start, S(2026, 12, 16, 8, 30));
    EXPECT_EQ(finish, S(2026, 12, 16, 10, 30));
    // Ten pixels left of the only day column there is no day, so nothing is hit.
    EXPECT_EQ(TSchedulerLayout::HitTest(r, {column.left() - 10, column.top() + 5}, events).Kind, TSchedulerHitKind::None);
}

TEST(SchedulerLayout, WhichTaskDateAMoveWrites)
{
    // The three dates differ, so a value written to the wrong one shows up.
    const qint64 start = S(2026, 12, 16, 9), end = S(2026, 12, 16, 10), schedule = S(2026, 12, 16, 11);
    const TSchedulerTimes moved{S(2026, 12, 17, 9), S(2026, 12, 17, 10)};
    // The start stays at 9:00, as when only the lower edge is dragged.
    const TSchedulerTimes resized{start, S(2026, 12, 16, 12)};
    struct Case {
        const char* Name;
        TSchedulerTaskDates Before;
        TSchedulerTimes New;
        TSchedulerTaskDates After;
    };
    // The new finish goes to the date that served as the end before: EndDT if it is set, otherwise
    // ScheduleDT, and EndDT when neither is. With EndDT set, ScheduleDT stays at 11:00 even when
    // the event moves to the next day. StartDT always takes the new start, also where it was
    // missing.
    const std::vector<Case> cases = {
        {"EndDT set, move", {start, schedule, end}, moved, {moved.Start, schedule, moved.Finish}},
        {"EndDT set, resize", {start, schedule, end}, resized, {start, schedule, resized.Finish}},
        {"only ScheduleDT, move", {start, schedule, None}, moved, {moved.Start, moved.Finish, None}},
        {"only ScheduleDT, resize", {start, schedule, None}, resized, {start, resized.Finish, None}},
        {"neither, move", {start, None, None}, moved, {moved.Start, None, moved.Finish}},
        {"neither, resize", {None, None, None}, resized, {start, None, resized.Finish}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TSchedulerTaskDates after = SchedulerApplyMove(c.Before, c.New);
        EXPECT_EQ(after.StartDT, c.After.StartDT);
        EXPECT_EQ(after.ScheduleDT, c.After.ScheduleDT);
        EXPECT_EQ(after.EndDT, c.After.EndDT);
    }
}

TEST(SchedulerLayout, OptionsAreClampedWhereTheyAreRead)
{
    struct Case {
        const char* Name;
        std::function<void(TProjectTaskOptions&)> SetUp;
        std::function<void(const TSchedulerOptions&)> Check;
    };
    // Each case puts raw values into the task options and looks only at what the conversion makes
    // of them. A time scale outside the enumeration gives 30 minutes, and a bad major unit gives
    // 1. In the start of week, 2 is Monday and 7 Saturday, while 12 falls back to the locale's
    // day.
    const std::vector<Case> cases = {
        {"defaults", {}, [](const TSchedulerOptions& o) {
             EXPECT_EQ(o.TimeScaleMinutes, 30);
             EXPECT_EQ(o.WorkBeginMinute, 540);
             EXPECT_EQ(o.WorkEndMinute, 1020);
             EXPECT_EQ(o.FirstDayOfWeek, Qt::Sunday); // the injected locale's
             EXPECT_EQ(o.TimeGridMajorUnit, 1);
             EXPECT_EQ(o.TimeGridMinorUnit, 1);
         }},
        {"each time scale", [](TProjectTaskOptions& p) { p.SetDayViewTimeScale(cts5); },
         [](const TSchedulerOptions& o) { EXPECT_EQ(o.TimeScaleMinutes, 5); }},
        {"time scale out of range", [](TProjectTaskOptions& p) { p.SetDayViewTimeScale(static_cast<TCalendarTimeScale>(9)); },
         [](const TSchedulerOptions& o) { EXPECT_EQ(o.TimeScaleMinutes, 30); }},
        {"work end before begin", [](TProjectTaskOptions& p) {
             p.SetDayViewWorkTimeBeginTime(QTime(18, 0));
             p.SetDayViewWorkTimeEndTime(QTime(8, 0));
         }, [](const TSchedulerOptions& o) {
             // The begin is kept and the end goes to midnight, minute 1440. The two are not
             // swapped, so the work time is never empty or negative.
             EXPECT_EQ(o.WorkBeginMinute, 18 * 60);
             EXPECT_EQ(o.WorkEndMinute, 24 * 60);
         }},
        {"minor unit above the major one, narrow width", [](TProjectTaskOptions& p) {
             p.SetTimeGridMajorUnit(2);
             p.SetTimeGridMinorUnit(5);
             p.SetTimeGridMinorUnitWidth(3);
         }, [](const TSchedulerOptions& o) {
             // The minor unit may not be coarser than the major one: 5 is cut to 2. The width of 3
             // pixels is raised to 10.
             EXPECT_EQ(o.TimeGridMinorUnit, 2);
             EXPECT_EQ(o.TimeGridMinorUnitWidth, 10);
         }},
        {"major unit out of range", [](TProjectTaskOptions& p) { p.SetTimeGridMajorUnit(-4); },
         [](const TSchedulerOptions& o) { EXPECT_EQ(o.TimeGridMajorUnit, 1); }},
        {"start of week Monday", [](TProjectTaskOptions& p) { p.SetStartOfWeek(2); },
         [](const TSchedulerOptions& o) { EXPECT_EQ(o.FirstDayOfWeek, Qt::Monday); }},
        {"start of week Saturday", [](TProjectTaskOptions& p) { p.SetStartOfWeek(7); },
         [](const TSchedulerOptions& o) { EXPECT_EQ(o.FirstDayOfWeek, Qt::Saturday); }},
        {"start of week out of range", [](TProjectTaskOptions& p) { p.SetStartOfWeek(12); },
         [](const TSchedulerOptions& o) { EXPECT_EQ(o.FirstDayOfWeek, Qt::Sunday); }},
        {"Tuesday unticked", [](TProjectTaskOptions& p) { p.SetWorkWeekTues(false); },
         [](const TSchedulerOptions& o) {
             // 15 December 2026 is a Tuesday; the Monday before it shows that the other days keep
             // their ticks.
             EXPECT_FALSE(o.IsWorkDay(QDate(2026, 12, 15)));
             EXPECT_TRUE(o.IsWorkDay(QDate(2026, 12, 14)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new object for each case, on a folder that is not there, so that only the case's own
        // SetUp departs from the defaults.
        TProjectTaskOptions p(QStringLiteral("/nonexistent/"), nullptr);
        if (c.SetUp)
            c.SetUp(p);
        // The second argument is the locale's first day of the week. It is passed in here so that
        // the result does not depend on the machine the test runs on.
        c.Check(TSchedulerOptions::FromTaskOptions(p, Qt::Sunday));
    }
}

TEST(SchedulerLayout, ViewRules)
{
    const QDate today(2026, 12, 12), picked(2026, 12, 23);
    // The week view goes to today whatever was picked, while the month view keeps the picked day.
    // For the day view, 30 December 1899 and an invalid date both count as nothing picked.
    EXPECT_EQ(SchedulerAnchorDate(cdvWeek, picked, today), today);
    EXPECT_EQ(SchedulerAnchorDate(cdvMonth, picked, today), picked);
    EXPECT_EQ(SchedulerAnchorDate(cdvDay, QDate(1899, 12, 30), today), today);
    EXPECT_EQ(SchedulerAnchorDate(cdvDay, QDate(), today), today);

    TSchedulerOptions o;
    // WorkDays starts at Monday, so index 1 is Tuesday. That is why the 22nd is absent from the
    // selection below.
    o.WorkDays[1] = false;
    const TSchedulerView workWeek = SchedulerSwitchView(cdvWorkWeek, picked, o);
    EXPECT_EQ(workWeek.SelectedDays, (QList<QDate>{QDate(2026, 12, 21), QDate(2026, 12, 23), QDate(2026, 12, 24),
                                                   QDate(2026, 12, 25)}));
    EXPECT_EQ(SchedulerSwitchView(cdvDay, picked, o).SelectedDays, QList<QDate>{picked});
    EXPECT_EQ(SchedulerSwitchView(cdvTimeGrid, picked, o).GridStart, SchedulerDateToSeconds(picked));

    // True needs all three: coming from the month, going to the day, and exactly one day selected.
    // Each of the next lines breaks one of these conditions.
    EXPECT_TRUE(SchedulerDayFromMonth(cdvMonth, cdvDay, 1));
    EXPECT_FALSE(SchedulerDayFromMonth(cdvMonth, cdvDay, 2));
    EXPECT_FALSE(SchedulerDayFromMonth(cdvWeek, cdvDay, 1));
    EXPECT_FALSE(SchedulerDayFromMonth(cdvMonth, cdvWeek, 1));

    // 6 January 2027 is a Wednesday. The selection jumps to its week, starting on Monday the 4th,
    // and still leaves out Tuesday, hence four days.
    const TSchedulerView next = SchedulerNavigatorSelect(workWeek, QDate(2027, 1, 6), o);
    EXPECT_EQ(next.SelectedDays.front(), QDate(2027, 1, 4));
    EXPECT_EQ(next.SelectedDays.size(), 4);
    const TSchedulerView week = SchedulerNavigatorSelect(View(cdvWeek, today), QDate(2027, 1, 6), o);
    // Checked through the visible days, because that is what the user gets to see of a week.
    EXPECT_EQ(TSchedulerLayout::VisibleDays(week, o).front(), QDate(2027, 1, 4));
}

TEST(SchedulerLayout, LunarTextsOnceAndOnlyInsideTheTable)
{
    // 2026-12-22 is the winter solstice; 2026-12-09 the first day of the
    // eleventh lunar month.
    struct Case {
        const char* Name;
        QDate Date;
        bool HasLunar;
    };
    // The first three are the kinds of day that have a text. The last two lie just outside the
    // years 1900 to 2100, where the text must be empty instead of wrong.
    const std::vector<Case> cases = {
        {"solar term", QDate(2026, 12, 22), true},
        {"first of a lunar month", QDate(2026, 12, 9), true},
        {"ordinary day", QDate(2026, 12, 16), true},
        {"before the table", QDate(1899, 12, 31), false},
        {"after the table", QDate(2101, 1, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString lunar = GetLunarDayText(c.Date);
        EXPECT_EQ(!lunar.isEmpty(), c.HasLunar);
        const QString header = SchedulerDayHeader(c.Date, true);
        // Counting the separators catches a text added twice, and also a stray separator when
        // there is no lunar text.
        EXPECT_EQ(header.count(QStringLiteral(", ")), c.HasLunar ? 1 : 0);
        if (c.HasLunar) {
            EXPECT_TRUE(header.endsWith(QStringLiteral(", ") + lunar));
        }
        EXPECT_FALSE(SchedulerDayHeader(c.Date, false).contains(QLatin1Char(',')));

        TSchedulerOptions o;
        TSchedulerEvents none;
        // Laying out again, as every view switch does, never doubles the text.
        for (TCalendarView v : {cdvWeek, cdvMonth, cdvWeek, cdvDay, cdvDay}) {
            const TSchedulerLayoutResult r = TSchedulerLayout::Layout(none, View(v, c.Date), o, Viewport);
            for (const TSchedulerDay& d : r.Days)
                if (d.Date == c.Date) {
                    EXPECT_EQ(d.LunarText, lunar);
                    // The month view is held to the lunar text only; its day headers are not
                    // compared.
                    if (v != cdvMonth) {
                        EXPECT_EQ(d.Header, header);
                    }
                }
        }
    }
    EXPECT_TRUE(GetSolarTermText(QDate(2026, 12, 22)).size() > 0);
    // On the day of a solar term its name takes the place of the lunar day.
    EXPECT_EQ(GetLunarDayText(QDate(2026, 12, 22)), GetSolarTermText(QDate(2026, 12, 22)));
}

TEST(SchedulerLayout, EventPictures)
{
    TSchedulerEvent e;
    e.GTDType = 2;
    e.Quadrant = 3;
    e.Flagging = true;
    // The pictures come in a fixed order: type, quadrant, flag. The cases below drop the quadrant
    // and the flag, and then show that a type can be without a picture, which leaves the list
    // empty.
    EXPECT_EQ(SchedulerEventPictures(e), (QList<int>{3, 11, 14}));
    e.GTDType = 10;
    e.Quadrant = 0;
    e.Flagging = false;
    EXPECT_EQ(SchedulerEventPictures(e), QList<int>{8});
    e.GTDType = 4;
    EXPECT_TRUE(SchedulerEventPictures(e).isEmpty());
}

TEST(SchedulerLayout, WindowQueriesMatchAFullScan)
{
    // Random events, some long, some zero-length or reversed, some before
    // 1970: every window query equals a scan over all events.
    std::mt19937 random(7);
    std::vector<TSchedulerEvent> list;
    for (int i = 0; i < 2000; ++i) {
        // Starts are spread over 800 days from June 1969, so they fall on both sides of second 0.
        const qint64 start = S(1969, 6, 1) + static_cast<qint64>(random() % (800 * 86400));
        // About a tenth each are zero-length, reversed by an hour, or up to 20 days long; the rest
        // last less than two hours.
        const int kind = static_cast<int>(random() % 10);
        const qint64 length = kind == 0 ? 0 : kind == 1 ? -3600 : kind == 2 ? static_cast<qint64>(random() % (20 * 86400))
                                                                           : static_cast<qint64>(random() % 7200);
        list.push_back(Ev(QString::number(i), start, start + length));
    }
    const TSchedulerEvents events(list);
    for (int q = 0; q < 300; ++q) {
        // Windows may begin a month before the first possible start, so some of them reach into
        // time without events.
        const qint64 from = S(1969, 5, 1) + static_cast<qint64>(random() % (850 * 86400));
        // The added second keeps the window from being empty.
        const qint64 to = from + static_cast<qint64>(random() % (30 * 86400)) + 1;
        std::vector<int> expected;
        for (int i = 0; i < events.Count(); ++i) {
            const TSchedulerEvent& e = events.At(i);
            // A reversed event counts as zero-length at its start.
            const qint64 finish = std::max(e.Start, e.Finish);
            // The window includes its start and excludes its end. An event that ends exactly at
            // its start is outside, but a zero-length event right there is inside, which the first
            // comparison alone would miss.
            if (e.Start < to && (finish > from || (finish == e.Start && e.Start >= from)))
                expected.push_back(i);
        }
        std::vector<int> got = events.Overlapping(from, to);
        // The order has to be checked before the sort below destroys it.
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [&](int a, int b) {
            return events.At(a).Start < events.At(b).Start;
        }));
        // Sorted by index to match the scan. The order among equal starts is left to the next
        // test.
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, expected) << q;
    }
}

TEST(SchedulerLayout, WindowQueriesOrderTiesByTheLongerFirstThenByIndex)
{
    // Few starts and few lengths, so most events tie on their start: every
    // query lists the events by start, then the longer first (a reversed
    // event as long as a zero-length one), then by index; the short and the
    // long queries are the same list split at one day. Windows end at
    // midnight and at its last second; events without a start never show.
    const qint64 day = S(2025, 1, 1);
    // An hour before midnight, midnight, 23:00, the day's last second, and no start at all.
    const qint64 starts[] = {day - 3600, day, day + 23 * 3600, day + 86399, None};
    // Zero and reversed events tie as equally long; 86400 is exactly one day, the border between
    // the short and the long list.
    const qint64 lengths[] = {0, -600, 1800, 3600, 86400, 2 * 86400};
    std::vector<TSchedulerEvent> list;
    // The second round repeats each pair of start and length, so that only the index can decide
    // between the two copies.
    for (int round = 0; round < 2; ++round)
        for (qint64 start : starts)
            for (qint64 length : lengths)
                list.push_back(Ev(QString::number(list.size()), start, start == None ? None : start + length));
    const TSchedulerEvents events(list);
    // Clamps reversed events to 0, the length by which the order below must treat them.
    auto duration = [&events](int i) {
        const TSchedulerEvent& e = events.At(i);
        return std::max(e.Start, e.Finish) - e.Start;
    };
    // Besides whole days there are two windows of a single second: the last one of the day, and
    // one at 1:00 where nothing starts, so only events already running can match.
    const std::pair<qint64, qint64> windows[] = {
        {day, day + 86400}, {day - 86400, day}, {day + 86399, day + 86400}, {day - 7200, day + 3 * 86400},
        {day + 3600, day + 3601}};
    for (const auto& [from, to] : windows) {
        SCOPED_TRACE(testing::Message() << from - day << ".." << to - day);
        std::vector<int> expected, shortOnes, longOnes;
        for (int i = 0; i < events.Count(); ++i) {
            const TSchedulerEvent& e = events.At(i);
            const qint64 finish = std::max(e.Start, e.Finish);
            if (e.Start != None && e.Start < to && (finish > from || (finish == e.Start && e.Start >= from)))
                expected.push_back(i);
        }
        // The indexes were collected in rising order and a stable sort keeps that order for full
        // ties, which gives the third criterion without comparing it.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            if (events.At(a).Start != events.At(b).Start)
                return events.At(a).Start < events.At(b).Start;
            return duration(a) > duration(b);
        });
        // An event of exactly 86400 seconds already belongs to the long ones.
        for (int i : expected)
            (duration(i) < SchedulerSecondsPerDay ? shortOnes : longOnes).push_back(i);
        EXPECT_EQ(events.Overlapping(from, to), expected);
        EXPECT_EQ(events.OverlappingShort(from, to), shortOnes);
        EXPECT_EQ(events.OverlappingLong(from, to), longOnes);
    }
    // An empty or reversed window finds nothing, even though events start at that very second and
    // others run across it.
    EXPECT_TRUE(events.Overlapping(day, day).empty());
    EXPECT_TRUE(events.OverlappingLong(day + 1, day).empty());
}
