#pragma once
// Headless layout of the calendar: where the scheduler widget paints every
// day, slot, event and cell, and what lies under a point of it. No widget
// is involved, so every rule is tested without a window.
//
// Input: the events (TSchedulerEvents, an index built once per load), the
// view with its anchor date and selected days, the calendar options (read
// from the task options and clamped here), and the viewport size. Output:
// rectangles and texts in content coordinates. The day-column views (day,
// work week, week) may be taller than the viewport (the widget scrolls
// vertically); the month view fills the viewport; the time grid shows the
// window that starts at TSchedulerView::GridStart and fills the viewport's
// width, and only that window costs time.
//
// Times are naive local wall-clock seconds (as stored): days are whole
// multiples of 86,400 seconds, dates before 1970 are negative seconds.
//
// Edges: an event whose finish is not after its start (zero-length, or an
// end before its start from a grid edit or the synchronisation) is laid out
// at its start with one slot's height; it is never dropped nor drawn upside
// down; an event without a start date has no place and is left out. Option values are clamped where they are read. With no work day
// ticked the work-week view shows the whole week. Dates outside the lunar
// table carry no lunar text. Header texts are made afresh by every layout,
// so a lunar text is never appended twice.
#include "core/DataMgr.DataDefine.h"
#include "core/UnvisibleOptions.h"

#include <QDate>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTime>

#include <array>
#include <limits>
#include <vector>

class TProjectTaskOptions;

constexpr qint64 SchedulerSecondsPerDay = 86400;

// Naive local seconds <-> date and time (UTC arithmetic, no time zone).
QDate SchedulerSecondsToDate(qint64 ASeconds);
qint64 SchedulerDateToSeconds(const QDate& ADate);

// One event as the calendar shows it. Start and Finish are the calendar
// model's CalendarStartDT and CalendarFinishDT; the task dates decide the
// colour rules and which field a move sets (SchedulerApplyMove).
struct TSchedulerEvent {
    QString Key;           // TaskID; empty for an event not stored yet
    bool CloudAccount = true;
    qint64 Start = 0;
    qint64 Finish = 0;
    QString Caption;       // plain text, never markup
    int GTDType = -1;      // -1: no value
    int ProjectType = 0;
    int Quadrant = 0;
    int Status = -1;       // -1: no value
    bool Flagging = false;
    bool ReadOnly = false;
};

// The pictures of an event, in the order they are drawn: by GTD type, by
// quadrant, then the flag.
QList<int> SchedulerEventPictures(const TSchedulerEvent& AEvent);

// The events of one calendar, indexed for window queries. Short events are
// kept sorted by start with the longest short duration remembered, so a
// window query reads only the events that can reach it; events of a day or
// longer are few and kept apart.
class TSchedulerEvents {
public:
    TSchedulerEvents() = default;
    explicit TSchedulerEvents(std::vector<TSchedulerEvent> AEvents) { Assign(std::move(AEvents)); }

    void Assign(std::vector<TSchedulerEvent> AEvents);
    const std::vector<TSchedulerEvent>& Items() const { return FItems; }
    int Count() const { return static_cast<int>(FItems.size()); }
    const TSchedulerEvent& At(int AIndex) const { return FItems[static_cast<size_t>(AIndex)]; }
    int IndexOfKey(const QString& AKey, bool ACloudAccount) const;

    // The start and the finish the layout uses: a finish not after the
    // start becomes the start (a zero-length event).
    static qint64 LayoutFinish(const TSchedulerEvent& AEvent);

    // Indexes of the events that touch the window [AFrom, ATo): a
    // zero-length event touches it when its start lies inside. Ordered by
    // start, then by the longer duration first, then by index.
    std::vector<int> Overlapping(qint64 AFrom, qint64 ATo) const;
    // The same split: the events shorter than a day, and those of a day or
    // longer, each in that order.
    std::vector<int> OverlappingShort(qint64 AFrom, qint64 ATo) const;
    std::vector<int> OverlappingLong(qint64 AFrom, qint64 ATo) const;

private:
    std::vector<TSchedulerEvent> FItems;
    std::vector<int> FShortByStart;   // duration below a day
    std::vector<qint64> FShortStarts; // their starts, for the binary search
    std::vector<int> FLong;           // a day or longer
    qint64 FMaxShortDuration = 0;
};

// The calendar options as the layout reads them, clamped.
struct TSchedulerOptions {
    int TimeScaleMinutes = 30;       // 60, 30, 15, 10, 6 or 5
    bool TimeRulerMinutes = false;
    bool WorkTimeOnly = false;
    int WorkBeginMinute = 9 * 60;    // minutes after midnight
    int WorkEndMinute = 17 * 60;     // after WorkBeginMinute, at most 1440
    std::array<bool, 7> WorkDays{true, true, true, true, true, false, false}; // Monday .. Sunday
    Qt::DayOfWeek FirstDayOfWeek = Qt::Monday;
    int TimeGridMajorUnit = 1;       // 0 hour, 1 day, 2 week, 3 month, 4 quarter, 5 year
    int TimeGridMinorUnit = 1;       // 0 .. TimeGridMajorUnit
    int TimeGridMinorUnitWidth = 50; // pixels, at least 10
    bool ShowLunar = true;

    // The task options' calendar values: a time scale outside 0..5 is 30
    // minutes; a work end at or before the work begin is the end of the day;
    // a start of week outside 0..7 is 0, and 0 takes ALocaleFirstDay; a
    // major unit outside 0..5 is Day, a minor unit above the major one is
    // the major one, a minor width below 10 is 10.
    static TSchedulerOptions FromTaskOptions(const TProjectTaskOptions& AOptions, Qt::DayOfWeek ALocaleFirstDay);
    // The same clamps applied to values set directly.
    TSchedulerOptions Clamped() const;

    bool IsWorkDay(const QDate& ADate) const;
    bool AnyWorkDay() const;
};

// Sizes in pixels that the widget takes from its fonts.
struct TSchedulerMetrics {
    double HeaderHeight = 24;   // day headers of the day-column views, weekday row of the month
    double RulerWidth = 52;     // the time ruler left of the day columns
    double SlotHeight = 22;
    double BarHeight = 20;      // one row of multi-day bars, one event line of a month cell
    double CellDateHeight = 18; // the date line of a month cell
    double GridHeaderHeight = 40; // major and minor captions of the time grid
    double GridRowHeight = 22;
    // The narrowest bar of the time grid: an hour on a grid of days would
    // be a sliver without its caption.
    double GridBarMinWidth = 64;
};

// What the scheduler shows: the view, its anchor, the selected days (the
// day view shows them, the work-week view its work days), and the time at
// the left edge of the time grid.
struct TSchedulerView {
    TCalendarView View = cdvWorkWeek;
    QDate Anchor;
    QList<QDate> SelectedDays;
    qint64 GridStart = 0;
    bool operator==(const TSchedulerView&) const = default;
};

struct TSchedulerDay {
    QDate Date;
    QString Header;      // date text, then ", " and the lunar text when shown
    QString LunarText;
    bool WorkDay = false;
    QRectF HeaderRect;
    QRectF BodyRect;     // the slots' column (day-column views) or the cell (month)
};

struct TSchedulerSlot {
    int StartMinute = 0; // after midnight
    int Minutes = 30;
    QString RulerText;   // "9:00" on the hour, ":30" style minutes when the ruler shows them
    bool WorkTime = false;
    double Top = 0;
};

// An event box: a part of an event in one day column, a multi-day bar, a
// line of a month cell or a bar of the time grid.
struct TSchedulerEventBox {
    int Event = -1;
    QRectF Rect;
    int Lane = 0;
    int LaneCount = 1;
    bool ContinuesBefore = false; // the event began before this box
    bool ContinuesAfter = false;  // and goes on after it
};

struct TSchedulerMonthCell {
    QDate Date;
    QRectF Rect;
    QString DayText;
    QString LunarText;
    bool InMonth = false;
    std::vector<TSchedulerEventBox> Lines;
    int Overflow = 0;    // events that did not fit
};

struct TSchedulerGridColumn {
    qint64 Start = 0;
    qint64 Finish = 0;
    double X = 0;
    double Width = 0;
    QString Caption;
};

struct TSchedulerLayoutResult {
    TCalendarView View = cdvNone;
    QList<TSchedulerDay> Days;                // day-column views and month (42 days)
    QList<TSchedulerSlot> Slots;              // day-column views
    std::vector<TSchedulerEventBox> Boxes;    // timed parts in the day columns
    std::vector<TSchedulerEventBox> Bars;     // multi-day bars above the day columns
    double BarBandHeight = 0;
    std::vector<TSchedulerMonthCell> Cells;   // month view
    std::vector<TSchedulerGridColumn> MajorColumns, MinorColumns; // time grid
    // Time grid whose major and minor units are one: the header shows each
    // column once, in the major captions over its whole height.
    bool OneHeaderRow = false;
    std::vector<TSchedulerEventBox> GridBars; // time grid
    qint64 GridFrom = 0, GridTo = 0;          // the time grid's window
    double SecondsPerPixel = 0;               // time grid
    QRectF Content;                           // the whole laid-out area
    int MinutesPerSlot = 30;
    TSchedulerMetrics Metrics;
};

enum class TSchedulerHitKind { None, DayHeader, Slot, MonthCell, GridColumn, EventBody, EventStartEdge, EventFinishEdge };

struct TSchedulerHit {
    TSchedulerHitKind Kind = TSchedulerHitKind::None;
    int Event = -1;       // for the event kinds
    QDate Date;
    int Slot = -1;        // index into Slots
    qint64 Time = 0;      // start of the slot, cell day or grid column under the point
};

class TSchedulerLayout {
public:
    static TSchedulerLayoutResult Layout(const TSchedulerEvents& AEvents, const TSchedulerView& AView,
                                         const TSchedulerOptions& AOptions, const QSizeF& AViewport,
                                         const TSchedulerMetrics& AMetrics = {});

    // The days each view shows around its anchor.
    static QDate WeekStart(const QDate& ADate, const TSchedulerOptions& AOptions);
    static QList<QDate> VisibleDays(const TSchedulerView& AView, const TSchedulerOptions& AOptions);

    // Hit testing; edges are the outer pixels of a box (top and bottom in
    // the day columns, left and right on the time grid).
    static TSchedulerHit HitTest(const TSchedulerLayoutResult& ALayout, const QPointF& APoint,
                                 const TSchedulerEvents& AEvents);
    // Start and finish of the slots between two hits (in either order).
    static bool SelectionTimes(const TSchedulerLayoutResult& ALayout, const TSchedulerHit& AFrom,
                               const TSchedulerHit& ATo, qint64& AStart, qint64& AFinish);
    // The seconds of a slot of a day.
    static qint64 SlotStart(const TSchedulerLayoutResult& ALayout, const QDate& ADate, int ASlot);
};

// Moving and resizing by whole slots.
struct TSchedulerTimes {
    qint64 Start = 0;
    qint64 Finish = 0;
};
TSchedulerTimes SchedulerMove(const TSchedulerEvent& AEvent, int ASlots, int AMinutesPerSlot);
// A resize never brings the finish to or before the start (nor the start to
// or after the finish): at least one slot stays.
TSchedulerTimes SchedulerResizeFinish(const TSchedulerEvent& AEvent, int ASlots, int AMinutesPerSlot);
TSchedulerTimes SchedulerResizeStart(const TSchedulerEvent& AEvent, int ASlots, int AMinutesPerSlot);

// The task dates a moved or resized event writes: StartDT takes the new
// start; EndDT the new finish when it was set, or when ScheduleDT was not;
// otherwise ScheduleDT takes the new finish.
struct TSchedulerTaskDates {
    qint64 StartDT = std::numeric_limits<qint64>::min(); // min(): no date
    qint64 ScheduleDT = std::numeric_limits<qint64>::min();
    qint64 EndDT = std::numeric_limits<qint64>::min();
};
TSchedulerTaskDates SchedulerApplyMove(const TSchedulerTaskDates& ABefore, const TSchedulerTimes& ANew);

// The view rules of the calendar frame.
// The date a view switch starts from: today while the week view is shown,
// else the selection's start date, else today.
QDate SchedulerAnchorDate(TCalendarView ACurrent, const QDate& ASelectionStart, const QDate& AToday);
// The view after a switch to ANew from the anchor date: the day view with
// the anchor alone, the work days of the anchor's week, the anchor's week,
// the anchor's month, or the time grid starting at the anchor's day.
TSchedulerView SchedulerSwitchView(TCalendarView ANew, const QDate& AAnchor, const TSchedulerOptions& AOptions);
// True when the scheduler's own change to the day view is the user opening
// one day from the month view: the frame then shows the day view and tells
// its owner.
bool SchedulerDayFromMonth(TCalendarView AFrameView, TCalendarView ASchedulerView, int ASelectedDays);
// The view after a date was picked in the navigator: the work days of its
// week in the work-week view, its week in the week view, that day alone in
// the day view, its month in the month view.
TSchedulerView SchedulerNavigatorSelect(const TSchedulerView& AView, const QDate& ADate, const TSchedulerOptions& AOptions);

// The header text of a day column ("12月12日 周六"), with ", " and the lunar
// day text appended when lunar texts are shown, there is one, and the text
// holds no "," yet.
QString SchedulerDayHeader(const QDate& ADate, bool AShowLunar);
