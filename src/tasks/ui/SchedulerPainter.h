#pragma once
// TSchedulerPainter: draws a laid-out calendar view (TSchedulerLayout) with
// QPainter, for the scheduler widget's screen and for its printed page.
//
// - Day columns: free time a shade darker than work time, the time ruler, day headers
//   (the lunar day on a second line when a header is narrow), multi-day
//   bars above the columns, timed events in their lanes. Month: weekday
//   row, day cells with the lunar day, lines of events and "+N" for the
//   rest. Time grid: major and minor captions (shortened before they are
//   cut), bars.
// - An event box: white, framed, with a strip and text in its status
//   colour (TTaskRowStyle's calendar rules, bold or struck out as they
//   say), its pictures (DMIcon's imgCalendar, when the icon module exists
//   and pictures are shown), then its time (where it leaves room) and its
//   caption, always as plain text. Boxes too small for a letter carry no
//   text. The selected event is drawn in the highlight colours.
// - The selected slots are tinted; printing passes none.
//
// Only the painter's state is changed (and restored where clipped);
// nothing is remembered between calls. Main thread only.
#include "platform/Bookmark.h"
#include "tasks/store/SchedulerLayout.h"
#include "tasks/store/TaskRowStyle.h"

#include <QDate>
#include <QPalette>

#include <functional>
#include <vector>

class QPainter;

class TSchedulerPainter {
public:
    struct TInput {
        // By event index, as the events given to PaintLayout. The state is
        // asked only for the boxes drawn, so a calendar of many rows reads
        // the few it shows; none given: every box has the plain look.
        std::function<TTaskRowState(int AEvent)> StateOf;
        const std::vector<TBookmark>* Bookmarks = nullptr;
        TBookmark SelectedEvent;
        qint64 SelStart = 0; // the selected slots; none when not after the start
        qint64 SelFinish = 0;
        TSchedulerOptions Options;
        bool ShowPictures = true;
        double ViewHeight = 0; // the time grid's lines reach at least this far
        QDate Today;
    };

    TSchedulerPainter(const QPalette& APalette, const TTaskRowStyle& ARowStyle, const TInput& AInput);

    // Draws the part of the layout in the clip rectangle; the day columns'
    // body scrolled up by AScrollY below their fixed headers.
    void PaintLayout(QPainter& p, const TSchedulerLayoutResult& layout, const TSchedulerEvents& events,
                     double scrollY, const QRectF& clip, bool printing);

    // "9:00-10:30", or with the dates for an event of a day or longer.
    static QString TimeText(const TSchedulerEvent& AEvent);
    // The shade of free time, days outside the month and free days of the
    // time grid: a little darker than the base they sit beside, on light
    // and dark skins alike.
    static QColor DimmedColor(const QColor& ABase);

private:
    bool HasSelection() const { return FInput.SelFinish > FInput.SelStart; }
    void PaintEventBox(QPainter& p, const TSchedulerEventBox& box, const TSchedulerEvents& events, bool showTime,
                       bool printing);
    void PaintDayColumns(QPainter& p, const TSchedulerLayoutResult& layout, const TSchedulerEvents& events,
                         double scrollY, const QRectF& clip, bool printing);
    void PaintMonth(QPainter& p, const TSchedulerLayoutResult& layout, const TSchedulerEvents& events, bool printing);
    void PaintTimeGrid(QPainter& p, const TSchedulerLayoutResult& layout, const TSchedulerEvents& events,
                       bool printing);

    const QPalette& FPalette;
    const TTaskRowStyle& FRowStyle;
    TInput FInput;
};
