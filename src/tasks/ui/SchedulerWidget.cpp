/*
 * Shows the rows of an in-memory table as calendar events in day columns, a month or a time grid,
 * and turns mouse and keyboard input into selections, drag previews and signals. Data flows from
 * the table through ReadEvents into FEvents, then through Relayout into FLayout, which painting,
 * hit testing and scrolling read. FStale and FLayoutStale mark what is out of date, and Events()
 * and Layout() do the pending work when next asked. An event is named by its index in the latest
 * reading, so whatever has to outlast a reading is held as a bookmark instead. Edits are not
 * written to the table here: they leave as signals, and the result shows after the next reading.
 */
#include "tasks/ui/SchedulerWidget.h"

#include "core/DayColumnView.h"
#include "core/NoDate.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Rounds towards minus infinity, where C++ division cuts towards zero. FloorDiv(-1500, 1000) first
// gets q = -1 with remainder -500; the signs differ, so the result is -2. The divisor must not be
// zero.
qint64 FloorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}


} // namespace

// Starts on the work week around today. FView is assigned directly instead of through SetView, so
// construction emits no signals and leaves the layout to its first use.
TSchedulerWidget::TSchedulerWidget(QWidget* AParent)
    : QAbstractScrollArea(AParent), FRowStyle(TTaskRowStyleRules::Calendar())
{
    setObjectName(QStringLiteral("shdView"));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, move events come only while a button is held, and the resize cursor over
    // an event's edge would not show on hover.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the background before a paint, so the painter has to cover the whole
    // exposed area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    const QDate today = Platform::Clock().Now().date();
    FView = SchedulerSwitchView(cdvWorkWeek, today, FOptions);
}

TSchedulerWidget::~TSchedulerWidget()
{
    // The table holds this widget as an observer and would go on notifying a destroyed object.
    if (FData)
        FData->RemoveObserver(this);
}

// ---------------------------------------------------------------- storage

void TSchedulerWidget::SetDataSet(TMemData* AData)
{
    // Setting the same table again asks for a new reading but does not register the observer a
    // second time.
    if (FData == AData) {
        Stale();
        return;
    }
    if (FData)
        FData->RemoveObserver(this);
    FData = AData;
    // A busy mark belongs to the table that set it. Carried over, it would keep the calendar empty
    // although the new table is not reloading.
    FTableBusy = false;
    if (FData)
        FData->AddObserver(this);
    Stale();
}

// The table is going away, so the pointer is dropped without calling RemoveObserver on it. The
// next reading then finds no table and yields an empty calendar.
void TSchedulerWidget::MemDataDestroyed(TMemData* dataSet)
{
    if (dataSet == FData) {
        FData = nullptr;
        FTableBusy = false;
    }
    Stale();
}

// Marks the reading and the layout as out of date but does no work, so several table changes in a
// row cost one reading. A slot selection drag goes on, because it works with times and dates and
// not with event indexes.
void TSchedulerWidget::Stale()
{
    FStale = true;
    FLayoutStale = true;
    // Event indexes change with a new reading: a drag under way ends.
    if (FDrag.Kind == TDrag::Move || FDrag.Kind == TDrag::ResizeStart || FDrag.Kind == TDrag::ResizeFinish)
        FDrag = {};
    viewport()->update();
}

// Brackets a reload of the table: true before the rows go, false when they are back. The end of
// the reload only marks the data stale; the next call of Events() reads it.
void TSchedulerWidget::TableBusy(bool ABusy)
{
    FTableBusy = ABusy;
    Stale();
    if (ABusy) {
        // Our hold on the old rows' texts ends before the table lets them
        // go, so they are freed once, as the table's load makes the new.
        FEvents.Assign({});
        FPreviewEvents.Assign({});
        FBookmarks.clear();
        FSlots.clear();
    }
}

// Rebuilds FEvents, FBookmarks and FSlots in one pass over the table's slots. Index i must name
// the same row in all three, as selection, caption editing and painting look up one list with an
// index from another.
void TSchedulerWidget::ReadEvents()
{
    // Read during a reload, the calendar is empty until the reload ends.
    FStale = FTableBusy;
    // Boxes in the old layout carry old event indexes. When Relayout itself caused this reading,
    // it clears the mark again after laying out.
    FLayoutStale = true;
    std::vector<TSchedulerEvent> events;
    FBookmarks.clear();
    FSlots.clear();
    // With no open table, or during a reload, all the lists end up empty together, so no index
    // from one can point past the end of another.
    if (!FData || !FData->Active() || FTableBusy) {
        FEvents.Assign(std::move(events));
        return;
    }
    const TMemData& d = *FData;
    // Fields are looked up by name once per reading, not once per row. A missing field gives -1,
    // which the readers below turn into a default value.
    auto index = [&d](const char* name) {
        const TMemField* f = d.FindField(QLatin1String(name));
        return f ? f->Index() : -1;
    };
    const int subject = index("Subject"), start = index("CalendarStartDT"), finish = index("CalendarFinishDT"),
              key = index("TaskID"), account = index("CloudAccount"), gtd = index("GTDType"),
              projectType = index("ProjectType"), quadrant = index("Quadrant"), status = index("Status"),
              flagging = index("Flagging");
    // Turns the stored value into whole seconds. Flooring keeps times before the epoch in order:
    // -1500 becomes -2, where plain division would give -1. A missing field or a null value
    // becomes NoDate.
    auto seconds = [&d](int slot, int field) -> qint64 {
        if (field < 0 || d.SlotIsNull(slot, field))
            return NoDate;
        return FloorDiv(d.SlotInt64(slot, field), 1000);
    };
    // The caller picks the value for a missing or null field: GTDType and Status use -1, so that
    // unset differs from a stored 0, and the others use 0.
    auto integer = [&d](int slot, int field, int none) -> int {
        if (field < 0 || d.SlotIsNull(slot, field))
            return none;
        return static_cast<int>(d.SlotInt64(slot, field));
    };
    // Kept for painting, where StateOf reads a row's state straight from the table by its slot.
    FStateFields = TTaskRowStyle::TFields::Of(d);
    d.CollectSlots(FSlots);
    events.reserve(FSlots.size());
    FBookmarks.reserve(FSlots.size());
    for (int slot : FSlots) {
        TSchedulerEvent& e = events.emplace_back();
        e.Key = key >= 0 ? d.SlotText(slot, key) : QString();
        e.CloudAccount = integer(slot, account, 0) != 0;
        e.Start = seconds(slot, start);
        e.Finish = seconds(slot, finish);
        // A row with a start but no finish becomes an event of zero length. If the start is
        // missing too, both stay NoDate.
        if (e.Finish == NoDate)
            e.Finish = e.Start;
        e.Caption = subject >= 0 ? d.SlotText(slot, subject) : QString();
        e.GTDType = integer(slot, gtd, -1);
        e.ProjectType = integer(slot, projectType, 0);
        e.Quadrant = integer(slot, quadrant, 0);
        e.Status = integer(slot, status, -1);
        e.Flagging = integer(slot, flagging, 0) != 0;
        // Rows without dates get a bookmark and an event as well; skipping one here would shift
        // the indexes of the rows after it.
        FBookmarks.push_back(d.SlotBookmark(slot));
    }
    FEvents.Assign(std::move(events));
}

// Reads the table first if something changed. During a reload the stale mark stays set, so each
// call finds the calendar empty until the reload ends. The reference shows new contents after the
// next reading, so indexes should not be kept across one.
const TSchedulerEvents& TSchedulerWidget::Events()
{
    if (FStale)
        ReadEvents();
    return FEvents;
}

// Events() runs first because it may refill FBookmarks. An index out of range gives an empty
// bookmark, which is how SelectEvent(-1) clears the selection.
TBookmark TSchedulerWidget::EventBookmark(int AEvent)
{
    Events();
    return AEvent >= 0 && AEvent < static_cast<int>(FBookmarks.size()) ? FBookmarks[size_t(AEvent)] : TBookmark{};
}

// ---------------------------------------------------------------- view and layout

void TSchedulerWidget::SetView(const TSchedulerView& AView)
{
    // Compared before FView is overwritten, as the old type is needed to decide whether to scroll
    // back to the top.
    const bool typeChanged = AView.View != FView.View;
    FView = AView;
    FLayoutStale = true;
    // The slot selection follows the view to its first day unless it lies
    // in a day the view shows.
    const QList<QDate> days = TSchedulerLayout::VisibleDays(FView, FOptions);
    bool inside = false;
    for (const QDate& d : days)
        if (HasSlotSelection() && SchedulerSecondsToDate(FSelStart) == d)
            inside = true;
    // The time grid replaces the result of the loop above: there the selection is kept only if it
    // starts on the anchor day.
    if (FView.View == cdvTimeGrid)
        inside = HasSlotSelection() && SchedulerSecondsToDate(FSelStart) == FView.Anchor;
    if (!inside) {
        const qint64 day = SchedulerDateToSeconds(FView.Anchor);
        const qint64 slot = static_cast<qint64>(FOptions.TimeScaleMinutes) * 60;
        // The start of work is rounded down to a slot boundary. With work from 8:30 (minute 510)
        // and slots of 60 minutes, 30600 / 3600 floors to 8, so the selection begins at 8:00.
        const qint64 begin = day + FloorDiv(FOptions.WorkBeginMinute * 60, slot) * slot;
        FSelStart = begin;
        FSelFinish = begin + slot;
    }
    // A scroll offset from another type of view means nothing in the new one. Within the same
    // type, such as week to week, the position is kept.
    if (typeChanged)
        verticalScrollBar()->setValue(0);
    Relayout();
    // Only a scroll repaints on its own, and a switch between two views
    // that both stand at the top (week to day) scrolls nowhere.
    viewport()->update();
    if (IsDayColumnView(FView.View))
        EnsureVisible(FSelStart);
    // Both signals go out on every call, even when the selection stayed where it was.
    emit SelectionChanged();
    emit ViewShown();
}

void TSchedulerWidget::SetShowPictures(bool AShow)
{
    FShowPictures = AShow;
    viewport()->update();
}

// Limits the values first, then leaves the new layout to the next paint or to the next caller of
// Layout().
void TSchedulerWidget::SetOptions(const TSchedulerOptions& AOptions)
{
    FOptions = AOptions.Clamped();
    FLayoutStale = true;
    viewport()->update();
}

// Derives all sizes from the font, so the same rules serve the screen and a printed page with its
// own font. With a line height of 16, a slot is 22 high and a header 26, or 40 with the lunar day.
// The widths are measured on sample texts.
TSchedulerMetrics TSchedulerWidget::MetricsFor(const QFontMetricsF& fm) const
{
    TSchedulerMetrics m;
    const double line = std::ceil(fm.height());
    // The lunar day goes on a line of its own when a header is narrow.
    m.HeaderHeight = FOptions.ShowLunar ? 2 * line + 8 : line + 10;
    m.RulerWidth = std::ceil(fm.horizontalAdvance(QStringLiteral("00:00"))) + 16;
    m.SlotHeight = line + 6;
    m.BarHeight = line + 6;
    m.CellDateHeight = line + 4;
    m.GridHeaderHeight = 2 * (line + 8);
    m.GridRowHeight = line + 8;
    m.GridBarMinWidth = std::ceil(fm.horizontalAdvance(QStringLiteral("四个字符"))) + 12;
    return m;
}

// Gives the events as they should look now: during a drag, a copy in which the dragged event has
// its preview times. Order and indexes stay the same, so a hit on the preview still names the
// right row. FEvents is left alone, since DragTimes works from the original times.
const TSchedulerEvents& TSchedulerWidget::ShownEvents()
{
    const TSchedulerEvents& events = Events();
    if (!FDrag.Started || !FDrag.Times || FDrag.Event < 0 || FDrag.Event >= events.Count())
        return events;
    std::vector<TSchedulerEvent> items = events.Items();
    items[size_t(FDrag.Event)].Start = FDrag.Times->Start;
    items[size_t(FDrag.Event)].Finish = FDrag.Times->Finish;
    FPreviewEvents.Assign(std::move(items));
    return FPreviewEvents;
}

void TSchedulerWidget::Relayout()
{
    const TSchedulerEvents& events = ShownEvents();
    FLayout = TSchedulerLayout::Layout(events, FView, FOptions, QSizeF(viewport()->size()),
                                       MetricsFor(QFontMetricsF(font())));
    // Cleared only now, because ShownEvents may have read the table, which sets the mark again.
    FLayoutStale = false;
    // Needs the new FLayout. A changed range can show or hide the scroll bar and so resize the
    // viewport, in which case resizeEvent lays out once more.
    UpdateScrollBars();
}

// The reading is checked as well as the layout: boxes refer to events by index, and after a table
// change an old box could name another row.
const TSchedulerLayoutResult& TSchedulerWidget::Layout()
{
    if (FStale || FLayoutStale)
        Relayout();
    return FLayout;
}

// Height of the band at the top that does not scroll: headers and all-day bars in day columns, the
// column headers in the grid, nothing in the month. It asks FLayout.View and not FView.View, as
// the coordinates belong to the layout last made.
double TSchedulerWidget::FixedTop() const
{
    if (IsDayColumnView(FLayout.View))
        return FLayout.Metrics.HeaderHeight + FLayout.BarBandHeight;
    if (FLayout.View == cdvTimeGrid)
        return FLayout.Metrics.GridHeaderHeight;
    return 0;
}

// The month does not scroll, so its range is zero. Elsewhere content 1200 high in a viewport of
// 700 gives a range of 0 to 500. A page step leaves out the fixed band, which covers part of the
// viewport.
void TSchedulerWidget::UpdateScrollBars()
{
    const int overflow =
        FLayout.View == cdvMonth ? 0 : std::max(0, static_cast<int>(std::ceil(FLayout.Content.height())) -
                                                       viewport()->height());
    verticalScrollBar()->setRange(0, overflow);
    verticalScrollBar()->setPageStep(std::max(1, viewport()->height() - static_cast<int>(FixedTop())));
    verticalScrollBar()->setSingleStep(static_cast<int>(FLayout.Metrics.SlotHeight));
}

// Turns a viewport point into layout coordinates. With a fixed band of 60 and a scroll value of
// 200, y = 100 becomes 300, while y = 50 lies in the band and stays 50.
QPointF TSchedulerWidget::ToContent(const QPointF& p) const
{
    if (p.y() < FixedTop())
        return p;
    return QPointF(p.x(), p.y() + verticalScrollBar()->value());
}

// The opposite of ToContent, with the band tested on the layout's own y. Content that is scrolled
// away comes out behind the band or off the viewport: with a band of 60 and a scroll value of 200,
// y = 100 becomes -100.
QPointF TSchedulerWidget::ToViewport(const QPointF& p) const
{
    if (p.y() < FixedTop())
        return p;
    return QPointF(p.x(), p.y() - verticalScrollBar()->value());
}

// Layout() runs first, so that ToContent uses the fixed band and scroll range of the same layout
// the hit is tested on.
TSchedulerHit TSchedulerWidget::HitAt(const QPoint& pos)
{
    const TSchedulerLayoutResult& layout = Layout();
    TSchedulerHit hit = TSchedulerLayout::HitTest(layout, ToContent(pos), ShownEvents());
    if (layout.View == cdvTimeGrid && hit.Kind != TSchedulerHitKind::None && hit.Time == 0) {
        // A bar names no time: take the column under the point.
        for (const TSchedulerGridColumn& c : layout.MinorColumns)
            if (pos.x() >= c.X && pos.x() < c.X + c.Width) {
                hit.Time = c.Start;
                hit.Date = SchedulerSecondsToDate(c.Start);
            }
    }
    return hit;
}

// Finds a viewport point for a time, used to place the caption box. Gives nothing when the view
// does not show that time.
std::optional<QPointF> TSchedulerWidget::PointOfTime(qint64 ASeconds)
{
    const TSchedulerLayoutResult& layout = Layout();
    const QDate date = SchedulerSecondsToDate(ASeconds);
    if (IsDayColumnView(layout.View)) {
        for (const TSchedulerDay& day : layout.Days) {
            if (day.Date != date)
                continue;
            // Takes the first slot that ends after the time: with slots of an hour, 9:30 falls in
            // the slot from 9:00, as its end at 10:00 is the first one later.
            for (int i = 0; i < layout.Slots.size(); ++i)
                if (TSchedulerLayout::SlotStart(layout, date, i) + layout.Slots[i].Minutes * 60 > ASeconds)
                    return ToViewport(QPointF(day.BodyRect.left() + 4, layout.Slots[i].Top + 3));
        }
        return std::nullopt;
    }
    // A month cell stands for the whole day, so the time of day is ignored. Its coordinates need
    // no conversion, because the month does not scroll.
    if (layout.View == cdvMonth) {
        for (const TSchedulerMonthCell& cell : layout.Cells)
            if (cell.Date == date)
                return QPointF(cell.Rect.left() + 4, cell.Rect.bottom() - 3);
        return std::nullopt;
    }
    for (const TSchedulerGridColumn& c : layout.MinorColumns)
        if (ASeconds >= c.Start && ASeconds < c.Finish)
            return ToViewport(QPointF(c.X + 2, layout.Content.bottom() - 3));
    return std::nullopt;
}

// Where the layout has several boxes for an event, the first one found counts, searched in the
// order bars, boxes, grid bars, month lines. An event that is not shown gives a null rectangle,
// which StartCaptionEdit tests for.
QRectF TSchedulerWidget::EventRect(int AEvent)
{
    const TSchedulerLayoutResult& layout = Layout();
    auto find = [AEvent](const std::vector<TSchedulerEventBox>& boxes) -> std::optional<QRectF> {
        for (const TSchedulerEventBox& b : boxes)
            if (b.Event == AEvent)
                return b.Rect;
        return std::nullopt;
    };
    std::optional<QRectF> rect = find(layout.Bars);
    if (!rect)
        rect = find(layout.Boxes);
    if (!rect)
        rect = find(layout.GridBars);
    // The assignment inside the condition is meant: it keeps the rectangle of the first cell that
    // has a line for the event.
    if (!rect)
        for (const TSchedulerMonthCell& cell : layout.Cells)
            if ((rect = find(cell.Lines)))
                break;
    if (!rect)
        return {};
    // Only the corner is converted. Converting both corners could put one in the fixed band and
    // the other in the scrolled part, and so change the size.
    const QPointF topLeft = ToViewport(rect->topLeft());
    return QRectF(topLeft, rect->size());
}

void TSchedulerWidget::EnsureVisible(qint64 ASeconds)
{
    const TSchedulerLayoutResult& layout = Layout();
    if (!IsDayColumnView(layout.View) || layout.Slots.isEmpty())
        return;
    const qint64 secondOfDay = ASeconds - SchedulerDateToSeconds(SchedulerSecondsToDate(ASeconds));
    int slot = 0;
    // Ends on the last slot that starts at or before the time of day. A time before the first slot
    // stays on slot 0.
    while (slot + 1 < layout.Slots.size() && layout.Slots[slot + 1].StartMinute * 60 <= secondOfDay)
        ++slot;
    // This is the scroll value that puts the slot right below the fixed band. With a band of 60, a
    // slot at 500 that is 22 high and a viewport of 400, top is 440 and 340 are visible; from
    // scroll value 0 the bar moves to 440 + 22 - 340 = 122, just enough to show the slot.
    const double top = layout.Slots[slot].Top - FixedTop();
    const double visible = viewport()->height() - FixedTop();
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(static_cast<int>(top));
    else if (top + layout.Metrics.SlotHeight > bar->value() + visible)
        bar->setValue(static_cast<int>(top + layout.Metrics.SlotHeight - visible));
}

void TSchedulerWidget::SetViewType(TCalendarView AView, const QDate& ADate)
{
    SetView(SchedulerSwitchView(AView, ADate, FOptions));
}

void TSchedulerWidget::ShiftGrid(int AColumns)
{
    // Moves the grid by whole columns, measured by the length of its first one. FView is changed
    // directly instead of through SetView, so the slot selection stays where it was. The column is
    // a reference into FLayout and has to be used up before Relayout replaces it.
    const TSchedulerLayoutResult& layout = Layout();
    if (layout.MinorColumns.empty())
        return;
    const TSchedulerGridColumn& first = layout.MinorColumns.front();
    FView.GridStart = first.Start + static_cast<qint64>(AColumns) * (first.Finish - first.Start);
    FView.Anchor = SchedulerSecondsToDate(FView.GridStart);
    Relayout();
    viewport()->update();
    emit ViewShown();
}

// ---------------------------------------------------------------- selection

void TSchedulerWidget::SetSlotSelection(qint64 AStart, qint64 AFinish)
{
    // The ends may come in either order, as when dragging upwards; stored, the start is never
    // after the finish.
    FSelStart = std::min(AStart, AFinish);
    FSelFinish = std::max(AStart, AFinish);
    viewport()->update();
    emit SelectionChanged();
}

// The selection is a bookmark, so it is looked up in the current reading each time. If the row is
// not there the result is -1, but the bookmark is kept, and the row is selected again should it
// return.
int TSchedulerWidget::SelectedEvent()
{
    if (FSelectedEvent.IsEmpty())
        return -1;
    Events();
    for (size_t i = 0; i < FBookmarks.size(); ++i)
        if (FBookmarks[i] == FSelectedEvent)
            return static_cast<int>(i);
    return -1;
}

// A negative index clears the selection. Selecting the same event again does nothing, so listeners
// hear of real changes only.
void TSchedulerWidget::SelectEvent(int AEvent)
{
    const TBookmark mark = EventBookmark(AEvent);
    if (mark == FSelectedEvent)
        return;
    FSelectedEvent = mark;
    viewport()->update();
    emit SelectionChanged();
}

void TSchedulerWidget::MoveSlotSelection(int ASlots, bool AExtend)
{
    const qint64 step = static_cast<qint64>(ASlots) * FLayout.MinutesPerSlot * 60;
    if (!HasSlotSelection())
        return;
    SelectEvent(-1);
    // Extending moves the end and keeps at least one slot. With slots of 30 minutes and 9:00 to
    // 10:00 selected, one step back gives 9:30, and a further one stays at 9:30. Without
    // extending, the selection shrinks to a single slot at the new place.
    if (AExtend)
        SetSlotSelection(FSelStart, std::max(FSelStart + FLayout.MinutesPerSlot * 60, FSelFinish + step));
    else {
        const qint64 length = static_cast<qint64>(FLayout.MinutesPerSlot) * 60;
        SetSlotSelection(FSelStart + step, FSelStart + step + length);
    }
    const QDate date = SchedulerSecondsToDate(FSelStart);
    // When the selection leaves the visible days, the view follows it. SetView may put the
    // selection at the start of work on its anchor day, so the wanted times are saved and set
    // again afterwards. The time grid does not follow.
    if (!TSchedulerLayout::VisibleDays(FView, FOptions).contains(date) && FView.View != cdvTimeGrid) {
        const QList<qint64> keep{FSelStart, FSelFinish};
        SetView(SchedulerNavigatorSelect(FView, date, FOptions));
        SetSlotSelection(keep[0], keep[1]);
    }
    EnsureVisible(FSelStart);
}

// CanModify is an optional callback: if none is set, nothing is refused.
bool TSchedulerWidget::Refused(int AEvent)
{
    return CanModify && !CanModify(AEvent);
}

// ---------------------------------------------------------------- caption box

bool TSchedulerWidget::StartCaptionEdit(const QString& AText)
{
    if (FEditor)
        return false;
    QRectF rect;
    // A selected event takes precedence; the selected slots count only when there is none. The
    // result is true only if the box was opened, so a caller can pass the key on otherwise.
    const int event = SelectedEvent();
    if (event >= 0) {
        if (Events().At(event).ReadOnly || Refused(event))
            return false;
        rect = EventRect(event);
        if (rect.isNull())
            return false;
        // Held as a bookmark, because the table may be read again while the user types and the
        // index could then name another row.
        FEditorEvent = EventBookmark(event);
    } else if (HasSlotSelection()) {
        const std::optional<QPointF> at = PointOfTime(FSelStart);
        if (!at)
            return false;
        const TSchedulerLayoutResult& layout = Layout();
        double width = 160;
        for (const TSchedulerDay& day : layout.Days)
            if (day.Date == SchedulerSecondsToDate(FSelStart))
                width = day.BodyRect.width() - 8;
        // In the month the point lies near the bottom of the cell, so the box is raised by the
        // height of a bar to stay inside it.
        rect = QRectF(*at - QPointF(0, layout.View == cdvMonth ? layout.Metrics.BarHeight : 0),
                      QSizeF(std::max(60.0, width), layout.Metrics.SlotHeight));
        // An empty bookmark marks a new event. Its times are copied now, so a selection that
        // changes while the box is open does not move it.
        FEditorEvent = {};
        FEditorStart = FSelStart;
        FEditorFinish = FSelFinish;
    } else {
        return false;
    }
    auto* editor = new QLineEdit(viewport());
    editor->setObjectName(QStringLiteral("edtCaption"));
    editor->setFrame(true);
    editor->setText(AText);
    editor->setGeometry(rect.toAlignedRect().adjusted(0, 0, 0, 4));
    editor->installEventFilter(this);
    editor->show();
    editor->setFocus();
    // Set last, so events that the set-up above causes pass through eventFilter untouched.
    FEditor = editor;
    return true;
}

void TSchedulerWidget::EndCaptionEdit(bool AAccept)
{
    if (!FEditor)
        return;
    QLineEdit* editor = FEditor;
    // Cleared before anything else happens to the box: hiding it and moving the focus can bring a
    // FocusOut, which would otherwise end the same edit twice.
    FEditor = nullptr;
    const QString text = editor->text();
    editor->removeEventFilter(this);
    editor->hide();
    // This may run inside the box's own key or focus event, so the box has to live until control
    // is back in the event loop.
    editor->deleteLater();
    setFocus();
    if (!AAccept)
        return;
    // The row is found again by its bookmark; if it is gone, the text is dropped. An unchanged
    // caption sends no signal. The loop stops right after the signal, whose receiver may cause a
    // new reading of FBookmarks.
    if (!FEditorEvent.IsEmpty()) {
        Events();
        for (size_t i = 0; i < FBookmarks.size(); ++i)
            if (FBookmarks[i] == FEditorEvent) {
                if (FEvents.At(static_cast<int>(i)).Caption != text)
                    emit EventCaptionEdited(static_cast<int>(i), text);
                break;
            }
        return;
    }
    // Blank text creates no event. Other text is sent as typed, including spaces at its ends.
    if (!text.trimmed().isEmpty())
        emit NewEventTyped(FEditorStart, FEditorFinish, text);
}

// Return, Enter or losing the focus accepts the text, and Escape drops it. The keys are consumed,
// since the box is already on its way out; the focus event still goes on to its normal handling.
bool TSchedulerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FEditor) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                EndCaptionEdit(true);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                EndCaptionEdit(false);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            EndCaptionEdit(true);
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// ---------------------------------------------------------------- mouse

std::optional<TSchedulerTimes> TSchedulerWidget::DragTimes(const TSchedulerHit& hit)
{
    // Works from the original events, not the preview, so each mouse position is measured from the
    // press and moves do not add up.
    const TSchedulerEvents& events = Events();
    if (FDrag.Event < 0 || FDrag.Event >= events.Count() || hit.Kind == TSchedulerHitKind::None)
        return std::nullopt;
    const TSchedulerHit& from = FDrag.Press;
    qint64 delta = 0;
    // Two hits with slots, or any two in the grid, differ by their times. Elsewhere whole days
    // count: from the 3rd to the 5th is 2 * 86400 seconds, and the event keeps its time of day.
    if (from.Slot >= 0 && hit.Slot >= 0)
        delta = hit.Time - from.Time;
    else if (FLayout.View == cdvTimeGrid)
        delta = hit.Time - from.Time;
    else if (from.Date.isValid() && hit.Date.isValid())
        delta = from.Date.daysTo(hit.Date) * SchedulerSecondsPerDay;
    else
        return std::nullopt;
    const TSchedulerEvent& e = events.At(FDrag.Event);
    const int slotMinutes = std::max(1, FLayout.MinutesPerSlot);
    // Resizing goes in whole slots, rounded to the nearest: with slots of 30 minutes, 2700 seconds
    // are 1.5 slots and become 2. Moving passes on the plain difference in minutes instead.
    const int steps = static_cast<int>(std::llround(static_cast<double>(delta) / (slotMinutes * 60)));
    switch (FDrag.Kind) {
    case TDrag::Move:
        return SchedulerMove(e, static_cast<int>(delta / 60), 1);
    case TDrag::ResizeFinish:
        return SchedulerResizeFinish(e, steps, slotMinutes);
    case TDrag::ResizeStart:
        return SchedulerResizeStart(e, steps, slotMinutes);
    default:
        return std::nullopt;
    }
}

void TSchedulerWidget::mousePressEvent(QMouseEvent* event)
{
    // Typed text is delivered before the hit test, as the receiver may change the events and the
    // hit must name one of the new reading.
    if (FEditor)
        EndCaptionEdit(true);
    setFocus(Qt::MouseFocusReason);
    const TSchedulerHit hit = HitAt(event->position().toPoint());
    // The right button just selects; the menu itself comes through contextMenuEvent.
    if (event->button() == Qt::RightButton) {
        if (hit.Event >= 0)
            SelectEvent(hit.Event);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    FDrag = {};
    FDrag.Press = hit;
    FDrag.PressPos = event->position().toPoint();
    switch (hit.Kind) {
    case TSchedulerHitKind::EventBody:
    case TSchedulerHitKind::EventStartEdge:
    case TSchedulerHitKind::EventFinishEdge:
        SelectEvent(hit.Event);
        FDrag.Event = hit.Event;
        FDrag.Kind = hit.Kind == TSchedulerHitKind::EventBody        ? TDrag::Move
                     : hit.Kind == TSchedulerHitKind::EventStartEdge ? TDrag::ResizeStart
                                                                     : TDrag::ResizeFinish;
        // A read-only event can still be selected, but moves after the press then count as plain
        // hovering. CanModify is not asked yet; FinishDrag does that at the drop.
        if (Events().At(hit.Event).ReadOnly)
            FDrag.Kind = TDrag::None;
        return;
    case TSchedulerHitKind::MonthCell:
        for (const TSchedulerMonthCell& cell : Layout().Cells)
            if (cell.Date == hit.Date && event->position().y() < cell.Rect.top() + FLayout.Metrics.CellDateHeight) {
                // The date line opens the day, as the user's own choice.
                SelectEvent(-1);
                SetViewType(cdvDay, hit.Date);
                emit ViewTypeChanged(cdvDay);
                // Leaves at once: the change of view has replaced the layout whose cells this loop
                // was walking through.
                return;
            }
        [[fallthrough]];
    case TSchedulerHitKind::Slot:
    case TSchedulerHitKind::DayHeader:
    case TSchedulerHitKind::GridColumn: {
        SelectEvent(-1);
        qint64 start = 0, finish = 0;
        // The same hit serves as both ends, which gives the span of the one slot or day pressed.
        // If the hit has no times, the selection stays and no drag begins.
        if (TSchedulerLayout::SelectionTimes(FLayout, hit, hit, start, finish)) {
            // Shift joins the old and the new span: with 9:00 to 10:00 selected, a press on the
            // slot from 13:00 to 14:00 selects 9:00 to 14:00.
            if (event->modifiers() & Qt::ShiftModifier && HasSlotSelection())
                SetSlotSelection(std::min(FSelStart, start), std::max(FSelFinish, finish));
            else
                SetSlotSelection(start, finish);
            FDrag.Kind = TDrag::Select;
        }
        return;
    }
    default:
        return;
    }
}

void TSchedulerWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // With no drag under way, a move just sets the cursor. Resizing runs vertically in day columns
    // and horizontally in the other views.
    if (!(event->buttons() & Qt::LeftButton) || FDrag.Kind == TDrag::None) {
        const TSchedulerHit hit = HitAt(pos);
        const bool vertical = IsDayColumnView(FLayout.View);
        if (hit.Kind == TSchedulerHitKind::EventStartEdge || hit.Kind == TSchedulerHitKind::EventFinishEdge)
            viewport()->setCursor(vertical ? Qt::SizeVerCursor : Qt::SizeHorCursor);
        else
            viewport()->unsetCursor();
        return;
    }
    const TSchedulerHit hit = HitAt(pos);
    if (FDrag.Kind == TDrag::Select) {
        qint64 start = 0, finish = 0;
        if (TSchedulerLayout::SelectionTimes(FLayout, FDrag.Press, hit, start, finish))
            SetSlotSelection(start, finish);
        return;
    }
    // Small movements during a click do not count as a drag. Once started, the drag goes on even
    // if the mouse returns to where it was pressed.
    if (!FDrag.Started && (pos - FDrag.PressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    FDrag.Started = true;
    // The hit is taken on the layout without the preview, so the slot
    // under the mouse does not depend on where the preview went.
    const std::optional<TSchedulerTimes> preview = FDrag.Times;
    // With Times empty, ShownEvents returns the real events, and the stale mark makes HitAt lay
    // them out anew. If the position gives no times, the earlier preview is put back below.
    FDrag.Times.reset();
    FLayoutStale = true;
    const TSchedulerHit plain = HitAt(pos);
    FDrag.Times = DragTimes(plain);
    if (!FDrag.Times)
        FDrag.Times = preview;
    // The second layout of this move, now with the preview in place for painting.
    Relayout();
    viewport()->update();
}

void TSchedulerWidget::FinishDrag()
{
    // The drag is copied and cleared first, so from here on the real events are shown again. The
    // event itself is not changed; the signal asks the receiver to do that.
    const TDrag drag = FDrag;
    FDrag = {};
    FLayoutStale = true;
    viewport()->update();
    if (!drag.Started || !drag.Times || drag.Event < 0 || drag.Event >= Events().Count())
        return;
    const TSchedulerEvent& e = Events().At(drag.Event);
    // An event dropped where it already was sends no signal, and CanModify is not asked either.
    if (drag.Times->Start == e.Start && drag.Times->Finish == TSchedulerEvents::LayoutFinish(e))
        return;
    if (Refused(drag.Event))
        return;
    emit EventModified(drag.Event, *drag.Times);
}

void TSchedulerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The selection was already set by the press and the moves, so ending the drag is all that is
    // left.
    if (FDrag.Kind == TDrag::Select) {
        FDrag = {};
        return;
    }
    if (FDrag.Started) {
        // The last position counts, also when no move event reported it.
        FDrag.Times.reset();
        FLayoutStale = true;
        // If the mouse is released where no times can be found, Times stays empty and FinishDrag
        // drops the drag, even though a preview was showing.
        if (std::optional<TSchedulerTimes> times = DragTimes(HitAt(event->position().toPoint())))
            FDrag.Times = times;
    }
    FinishDrag();
}

void TSchedulerWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const TSchedulerHit hit = HitAt(event->position().toPoint());
    if (hit.Event >= 0) {
        // The second press of a double click ends without a drag, so the release that follows
        // changes nothing.
        FDrag = {};
        SelectEvent(hit.Event);
        emit EventDoubleClicked(hit.Event);
    }
}

void TSchedulerWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // Viewport events arrive here in the viewport's coordinates.
    if (IsDayColumnView(FLayout.View) && event->pos().x() < FLayout.Metrics.RulerWidth &&
        event->pos().y() >= FixedTop()) {
        RulerMenu(event->globalPos());
        return;
    }
    const TSchedulerHit hit = HitAt(event->pos());
    if (hit.Event >= 0)
        SelectEvent(hit.Event);
    // Sent over empty space too, with a negative event index, so the receiver has to expect that.
    emit ContextMenuRequested(hit.Event, event->globalPos());
}

void TSchedulerWidget::RulerMenu(const QPoint& AGlobalPos)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("pmTimeRuler"));
    for (int minutes : {60, 30, 15, 10, 6, 5}) {
        QAction* action = menu.addAction(QStringLiteral("%1 分钟").arg(minutes));
        action->setCheckable(true);
        action->setChecked(FOptions.TimeScaleMinutes == minutes);
        // Minutes is captured by value, as the loop variable is gone by the time an entry is
        // chosen.
        connect(action, &QAction::triggered, this, [this, minutes] {
            TSchedulerOptions options = FOptions;
            options.TimeScaleMinutes = minutes;
            SetOptions(options);
            Relayout();
            // A new scale puts the selected time at another height: slots of 5 minutes make the
            // day twelve times as long as slots of 60. Scrolling brings the selection back into
            // view.
            EnsureVisible(FSelStart);
        });
    }
    menu.exec(AGlobalPos);
}

bool TSchedulerWidget::viewportEvent(QEvent* event)
{
    // The text is set just before the base class shows the tip, so it belongs to the event under
    // the mouse. Over empty space it is cleared, or the last event's tip would show again.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const TSchedulerHit hit = HitAt(help->pos());
        if (hit.Event >= 0) {
            const TSchedulerEvent& e = Events().At(hit.Event);
            // A hint is plain text: escaped, so no caption becomes markup.
            setToolTip(QStringLiteral("<p style='white-space:pre'>%1\n%2</p>")
                           .arg(TSchedulerPainter::TimeText(e).toHtmlEscaped(), e.Caption.toHtmlEscaped()));
        } else {
            setToolTip(QString());
        }
    }
    // The base class hands viewport events on to the mouse, wheel and paint handlers, so every
    // event has to reach it.
    return QAbstractScrollArea::viewportEvent(event);
}

void TSchedulerWidget::wheelEvent(QWheelEvent* event)
{
    // One notch of a common wheel is 120 units. Turning up goes back in time by one column or one
    // month per notch; smaller deltas give 0 steps and go to the base class.
    const int steps = event->angleDelta().y() / 120;
    if (FView.View == cdvTimeGrid && steps != 0) {
        ShiftGrid(-steps);
        return;
    }
    if (FView.View == cdvMonth && steps != 0) {
        TSchedulerView view = FView;
        // QDate keeps the result valid by taking the last day of a shorter month: one month back
        // from 31 March is 28 or 29 February.
        view.Anchor = FView.Anchor.addMonths(-steps);
        view.SelectedDays = {view.Anchor};
        SetView(view);
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

// ---------------------------------------------------------------- keys

void TSchedulerWidget::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Number of slots in a day, 48 for slots of 30 minutes. Left and right move by that many
    // outside the grid, and up and down in the month by seven times as many, which is a week. The
    // limits keep the divisor and the result from being zero.
    const int perDay = std::max(1, static_cast<int>(SchedulerSecondsPerDay / 60 / std::max(1, FLayout.MinutesPerSlot)));
    switch (event->key()) {
    case Qt::Key_Delete:
        // Events leave the calendar only through the delete command.
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const int e = SelectedEvent(); e >= 0)
            emit EventDoubleClicked(e);
        return;
    case Qt::Key_F2:
        if (const int e = SelectedEvent(); e >= 0)
            StartCaptionEdit(Events().At(e).Caption);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int sign = event->key() == Qt::Key_Up ? -1 : 1;
        if (FView.View == cdvMonth)
            MoveSlotSelection(sign * 7 * perDay, false);
        else if (IsDayColumnView(FView.View))
            MoveSlotSelection(sign, shift);
        return;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int sign = event->key() == Qt::Key_Left ? -1 : 1;
        if (FView.View == cdvTimeGrid)
            MoveSlotSelection(sign, shift);
        else
            MoveSlotSelection(sign * perDay, false);
        return;
    }
    default:
        break;
    }
    const QString text = event->text();
    // Typing starts the caption of the selected event, else of a new one
    // in the selected slots.
    if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // The typed character becomes the box's whole text and so replaces the old caption, while
        // F2 above starts from it. If no box can be opened, the key goes on to the base class.
        if (StartCaptionEdit(text))
            return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// ---------------------------------------------------------------- painting

void TSchedulerWidget::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    FLayoutStale = true;
    Relayout();
}

// The whole viewport is repainted instead of shifting its pixels, because the fixed band at the
// top must stay in place.
void TSchedulerWidget::scrollContentsBy(int, int)
{
    viewport()->update();
}

void TSchedulerWidget::changeEvent(QEvent* event)
{
    // The metrics come from the font, so the next use of the layout has to compute it again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        FLayoutStale = true;
    QAbstractScrollArea::changeEvent(event);
}

TSchedulerPainter TSchedulerWidget::Painter(bool APrinting)
{
    TSchedulerPainter::TInput input;
    // Reads the row's state from the table at the moment of painting. FSlots matches the table
    // only for a current reading, so while the data is stale or reloading an empty state is
    // returned.
    input.StateOf = [this](int AEvent) {
        return FData && !FStale && !FTableBusy && AEvent >= 0 && AEvent < static_cast<int>(FSlots.size())
                   ? TTaskRowStyle::StateOf(*FData, FSlots[size_t(AEvent)], FStateFields)
                   : TTaskRowState{};
    };
    // A pointer to the widget's own list: a painter is meant for one paint and should not be kept
    // across a new reading.
    input.Bookmarks = &FBookmarks;
    // A printed page shows neither the selected event nor the selected slots.
    input.SelectedEvent = APrinting ? TBookmark{} : FSelectedEvent;
    if (!APrinting) {
        input.SelStart = FSelStart;
        input.SelFinish = FSelFinish;
    }
    input.Options = FOptions;
    input.ShowPictures = FShowPictures;
    input.ViewHeight = viewport()->height();
    // Asked anew for each painter, so the mark for today moves on with the first paint after
    // midnight.
    input.Today = Platform::Clock().Now().date();
    return TSchedulerPainter(palette(), FRowStyle, input);
}

void TSchedulerWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // Comes before Painter, since it brings the reading up to date; with stale data StateOf would
    // return empty states.
    const TSchedulerLayoutResult& layout = Layout();
    Painter(false).PaintLayout(painter, layout, ShownEvents(), verticalScrollBar()->value(), QRectF(event->rect()),
                               false);
}

TSchedulerLayoutResult TSchedulerWidget::PageLayout(const QFont& AFont, const QSizeF& ASize)
{
    // Uses the stored events, so a drag preview does not get onto the page. The layout is a local
    // result, and FLayout and the scroll bar keep their state.
    const TSchedulerEvents& events = Events();
    TSchedulerMetrics metrics = MetricsFor(QFontMetricsF(AFont));
    TSchedulerLayoutResult layout = TSchedulerLayout::Layout(events, FView, FOptions, ASize, metrics);
    if (IsDayColumnView(FView.View) && !layout.Slots.isEmpty()) {
        // The whole day on the page: the slots share what the headers leave.
        const double room = ASize.height() - metrics.HeaderHeight - layout.BarBandHeight;
        // The first layout tells how many slots there are and how high the bars are; the second
        // uses the fitted slot height. A page 1000 high with a header of 40 and bars of 60 leaves
        // 900, so 24 slots get 37.5 each.
        metrics.SlotHeight = std::max(1.0, room / layout.Slots.size());
        layout = TSchedulerLayout::Layout(events, FView, FOptions, ASize, metrics);
    }
    return layout;
}

void TSchedulerWidget::Paint(QPainter& APainter, const QRectF& ARect)
{
    // The sizes come from the font set on the painter, so the caller has to set it before calling.
    const TSchedulerLayoutResult layout = PageLayout(APainter.font(), ARect.size());
    APainter.save();
    // The layout starts at 0, 0, so the origin is moved to the target area and the clip keeps
    // drawing inside it. Scrolling is passed as 0, and restore gives the caller back the painter's
    // former state.
    APainter.translate(ARect.topLeft());
    APainter.setClipRect(QRectF(QPointF(0, 0), ARect.size()));
    Painter(true).PaintLayout(APainter, layout, Events(), 0, QRectF(QPointF(0, 0), ARect.size()), true);
    APainter.restore();
}
