#pragma once
// TSchedulerWidget: the calendar's scheduler control. It shows the rows of
// an in-memory task table as events in five views (day, work week, week,
// month, time grid), laid out by TSchedulerLayout, and lets the user
// select slots and events, move and resize events with the mouse, type a
// caption over the selected event or, with none selected, into the
// selected slots (a new event), and open events.
//
// - Storage: SetDataSet binds the table by field name (Subject,
//   CalendarStartDT, CalendarFinishDT, TaskID, CloudAccount, GTDType,
//   ProjectType, Quadrant, Status, Flagging, StartDT, ScheduleDT, EndDT;
//   missing fields read as no value). The widget observes the table and
//   reads its rows again, lazily, after any change, so whatever the model
//   hears is on screen at the next paint; the status and dates that colour
//   an event are read from its row when its box is painted, so a table of
//   many rows costs a paint only the boxes shown. It never writes the
//   table: moves, resizes and typed captions are handed to the owner
//   (EventModified, EventCaptionEdited, NewEventTyped), which writes the
//   row.
// - The owner's CanModify hook is asked when a move or resize is dropped
//   and before a caption box opens over an event; a refusal (an editor of
//   the record is open) leaves the event where and as it was.
// - Captions and hints are drawn as plain text; a caption is never markup.
// - The Delete key is consumed and deletes nothing; the widget has no
//   deletion of its own.
// - A click on the date line of a month cell switches to the day view of
//   that day and raises ViewTypeChanged, as the user's own view change.
// - Keys: the arrows move the slot selection (Shift+Up/Down widens it),
//   Enter opens the selected event, F2 types over its caption, Escape
//   drops a caption box, Enter ends it.
// - Drawing is TSchedulerPainter's (colours, fonts, pictures).
// - A right click on the time ruler offers the time scales 60, 30, 15,
//   10, 6 and 5 minutes, for this widget until the options are applied
//   again.
// - Paint(APainter, ARect) draws the whole current view into a rectangle
//   (printing); the screen paints the part in the viewport.
//
// Main thread only.
#include "platform/Bookmark.h"
#include "platform/MemData.h"
#include "tasks/store/SchedulerLayout.h"
#include "tasks/store/TaskRowStyle.h"
#include "tasks/ui/SchedulerPainter.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

#include <QLineEdit>

class TSchedulerWidget : public QAbstractScrollArea, private IMemDataObserver {
    Q_OBJECT
public:
    explicit TSchedulerWidget(QWidget* AParent = nullptr);
    ~TSchedulerWidget() override;

    // ---- storage
    void SetDataSet(TMemData* AData);
    TMemData* DataSet() const { return FData; }
    // The events as shown (read again first when the table changed).
    const TSchedulerEvents& Events();
    TBookmark EventBookmark(int AEvent);

    // ---- view
    const TSchedulerView& View() const { return FView; }
    TCalendarView ViewType() const { return FView.View; }
    // Shows the view as given (the owner's view switch, the navigator).
    void SetView(const TSchedulerView& AView);
    const TSchedulerOptions& Options() const { return FOptions; }
    void SetOptions(const TSchedulerOptions& AOptions);
    // The layout of what the viewport shows, in content coordinates.
    const TSchedulerLayoutResult& Layout();
    // Content point of a viewport point, and back.
    QPointF ToContent(const QPointF& AViewportPoint) const;
    QPointF ToViewport(const QPointF& AContentPoint) const;
    // The viewport position of a moment of a day column (the top of its
    // slot) or of a month cell's date line; for tests and the caption box.
    std::optional<QPointF> PointOfTime(qint64 ASeconds);
    // The viewport rectangle of an event's first box; null when not shown.
    QRectF EventRect(int AEvent);

    // ---- selection
    // The selected slots (start and finish); none when an event is
    // selected or nothing is.
    bool HasSlotSelection() const { return FSelFinish > FSelStart; }
    qint64 SelStart() const { return FSelStart; }
    qint64 SelFinish() const { return FSelFinish; }
    void SetSlotSelection(qint64 AStart, qint64 AFinish);
    // The selected event; -1 for none.
    int SelectedEvent();
    TBookmark SelectedBookmark() const { return FSelectedEvent; }
    void SelectEvent(int AEvent);

    // ---- caption typing
    // Opens the caption box over the slot selection (a new event) or the
    // selected event, starting with the text; false when neither is there
    // or the owner refused the event.
    bool StartCaptionEdit(const QString& AText);
    QLineEdit* CaptionEditor() const { return FEditor; }
    // Ends the caption box: the caption is handed over (true) or dropped.
    void EndCaptionEdit(bool AAccept);

    // The event pictures are drawn (the owner's table has the fields
    // they are chosen by).
    void SetShowPictures(bool AShow);

    // ---- hooks of the owner
    // May the event be moved, resized or have its caption typed? A refusal
    // leaves it as it is.
    std::function<bool(int AEvent)> CanModify;

    // Paints the whole view into ARect (a page): the day columns squeezed
    // to its height, with the painter's font.
    void Paint(QPainter& APainter, const QRectF& ARect);
    // The layout Paint draws for a font and a page size.
    TSchedulerLayoutResult PageLayout(const QFont& AFont, const QSizeF& ASize);

signals:
    // The user switched the view (a month cell's date line: the day view).
    void ViewTypeChanged(TCalendarView AView);
    void SelectionChanged();
    // A view was shown (SetView, the user's switch or a page turn).
    void ViewShown();
    void EventModified(int AEvent, TSchedulerTimes ATimes);
    void EventCaptionEdited(int AEvent, const QString& ACaption);
    void NewEventTyped(qint64 AStart, qint64 AFinish, const QString& ACaption);
    void EventDoubleClicked(int AEvent);
    // A context menu over an event (AEvent >= 0) or over empty content.
    void ContextMenuRequested(int AEvent, const QPoint& AGlobalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // IMemDataObserver: every change marks the events stale.
    void RowInserted(int) override { Stale(); }
    void RowRemoved(int) override { Stale(); }
    void RowChanged(int) override { Stale(); }
    void Reordered() override { Stale(); }
    void BatchChanged(const TMemDataBatch&) override { Stale(); }
    // While the table reloads or resets its rows are not to be read: the
    // events let go of the old rows at once and are read again at the end.
    void ReloadStarting() override { TableBusy(true); }
    void ReloadFinished(bool) override { TableBusy(false); }
    void BeginReset() override { TableBusy(true); }
    void EndReset() override { TableBusy(false); }
    void MemDataDestroyed(TMemData* dataSet) override;

    struct TDrag {
        enum TKind { None, Select, Move, ResizeStart, ResizeFinish } Kind = None;
        TSchedulerHit Press;
        QPoint PressPos;
        bool Started = false;
        int Event = -1;
        std::optional<TSchedulerTimes> Times; // the preview
    };

    void Stale();
    void TableBusy(bool ABusy);
    void ReadEvents();
    void Relayout();
    TSchedulerMetrics MetricsFor(const QFontMetricsF& AMetrics) const;
    double FixedTop() const; // header and bars: not scrolled
    void UpdateScrollBars();
    TSchedulerHit HitAt(const QPoint& AViewportPos);
    // The painter of the current state; printing leaves out the selection.
    TSchedulerPainter Painter(bool APrinting);
    // The events with the dragged one at its preview times.
    const TSchedulerEvents& ShownEvents();
    std::optional<TSchedulerTimes> DragTimes(const TSchedulerHit& AHit);
    void FinishDrag();
    bool Refused(int AEvent);
    void MoveSlotSelection(int ASlots, bool AExtend);
    void EnsureVisible(qint64 ASeconds);
    void ShiftGrid(int AColumns);
    // The time ruler's menu of time scales (60 to 5 minutes).
    void RulerMenu(const QPoint& AGlobalPos);
    void SetViewType(TCalendarView AView, const QDate& ADate);

    TMemData* FData = nullptr;
    bool FStale = true;
    bool FTableBusy = false;
    TSchedulerEvents FEvents;
    std::vector<TBookmark> FBookmarks;
    // The table's slot of every event: the painter reads the row state of
    // the boxes it draws from there. Valid while the events are (any
    // change of the table makes both stale).
    std::vector<int> FSlots;
    TTaskRowStyle::TFields FStateFields;
    TTaskRowStyle FRowStyle;
    bool FShowPictures = true;

    TSchedulerView FView;
    TSchedulerOptions FOptions;
    bool FLayoutStale = true;
    TSchedulerLayoutResult FLayout;
    TSchedulerEvents FPreviewEvents;

    qint64 FSelStart = 0;
    qint64 FSelFinish = 0;
    TBookmark FSelectedEvent;
    TDrag FDrag;

    QPointer<QLineEdit> FEditor;
    TBookmark FEditorEvent; // empty: a new event
    qint64 FEditorStart = 0, FEditorFinish = 0;
};
