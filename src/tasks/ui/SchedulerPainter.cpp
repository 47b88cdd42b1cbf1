/*
 * Turns a finished layout into painter calls. PaintLayout fills the background and picks one of
 * three view routines by the layout's view; each draws its backgrounds, lines and captions and
 * hands the event boxes to PaintEventBox. Later drawing covers earlier drawing, so the order of
 * the steps matters throughout. PaintEventBox may leave another font on the painter, which is why
 * the view routines keep a base font and set it back. The selection, today's date and the
 * bookmarks come from the input given at construction, and the printing flag switches off the
 * tints and highlights that belong to the screen.
 */
#include "tasks/ui/SchedulerPainter.h"

#include "core/DayColumnView.h"
#include "core/PebbleCore.DateFunc.h"
#include "forms/DMIcon.h"

#include <QPainter>

#include <algorithm>

namespace {

// Takes the start of the day off the seconds and formats the rest, the hour without a leading zero
// and the minute with one: 32700 seconds into the day gives 9 and 300 / 60 = 5, so "9:05". Odd
// seconds are cut, not rounded.
QString ClockText(qint64 seconds)
{
    const qint64 secondOfDay = seconds - SchedulerDateToSeconds(SchedulerSecondsToDate(seconds));
    return QStringLiteral("%1:%2").arg(secondOfDay / 3600).arg(secondOfDay % 3600 / 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QColor TSchedulerPainter::DimmedColor(const QColor& ABase)
{
    // A dark base has less room below it: it steps further.
    return ABase.lightness() >= 128 ? ABase.darker(105) : ABase.darker(135);
}

// The palette and the row style are kept as references, so both must outlive the painter object;
// the input is copied. Its Bookmarks pointer must be set before an event box is drawn, since
// PaintEventBox reads through it.
TSchedulerPainter::TSchedulerPainter(const QPalette& APalette, const TTaskRowStyle& ARowStyle, const TInput& AInput)
    : FPalette(APalette), FRowStyle(ARowStyle), FInput(AInput)
{
}

QString TSchedulerPainter::TimeText(const TSchedulerEvent& e)
{
    const qint64 finish = TSchedulerEvents::LayoutFinish(e);
    // The dates are left out whenever the event is shorter than a day, even across midnight: 22:00
    // to 1:00 is three hours and reads "22:00-1:00". An event of exactly 24 hours fails both tests
    // and gets the long form with month and day.
    if (SchedulerSecondsToDate(e.Start) == SchedulerSecondsToDate(finish) || finish - e.Start < SchedulerSecondsPerDay)
        return ClockText(e.Start) + QLatin1Char('-') + ClockText(finish);
    const QDate a = SchedulerSecondsToDate(e.Start), b = SchedulerSecondsToDate(finish);
    return QStringLiteral("%1月%2日 %3 - %4月%5日 %6")
        .arg(a.month()).arg(a.day()).arg(ClockText(e.Start))
        .arg(b.month()).arg(b.day()).arg(ClockText(finish));
}

void TSchedulerPainter::PaintLayout(QPainter& p, const TSchedulerLayoutResult& layout, const TSchedulerEvents& events,
                                   double scrollY, const QRectF& clip, bool printing)
{
    const QPalette& pal = FPalette;
    // The whole clip is filled first, so parts the view does not cover show the plain background.
    // On paper this is white whatever the palette says.
    p.fillRect(clip, printing ? QColor(Qt::white) : pal.color(QPalette::Base));
    if (IsDayColumnView(layout.View))
        PaintDayColumns(p, layout, events, scrollY, clip, printing);
    else if (layout.View == cdvMonth)
        PaintMonth(p, layout, events, printing);
    else if (layout.View == cdvTimeGrid) {
        // The time grid moves as a whole, its header included, whereas the day columns get scrollY
        // passed in and shift only their body. The month view takes no scroll offset at all.
        p.save();
        p.translate(0, -scrollY);
        PaintTimeGrid(p, layout, events, printing);
        p.restore();
    }
}

// Draws one box from back to front: fill, frame, status strip, pictures, text. Each stage has its
// own size limit, so a tiny box may end as a bare coloured frame. The painter's font and pen are
// left as last set; the caller puts its font back after a run of boxes.
void TSchedulerPainter::PaintEventBox(QPainter& p, const TSchedulerEventBox& box, const TSchedulerEvents& events,
                                     bool showTime, bool printing)
{
    const TSchedulerEvent& e = events.At(box.Event);
    // One pixel is taken off the left, right and bottom, so neighbouring boxes do not touch. A box
    // left with less than one pixel either way is not drawn.
    const QRectF r = box.Rect.adjusted(1, 0, -1, -1);
    if (r.width() < 1 || r.height() < 1)
        return;
    const std::vector<TBookmark>& bookmarks = *FInput.Bookmarks;
    // Selection is matched by bookmark, not by index. The size check covers an event index beyond
    // the bookmark list, which then counts as not selected.
    const bool selected = !printing && !FInput.SelectedEvent.IsEmpty() &&
                          box.Event < static_cast<int>(bookmarks.size()) &&
                          bookmarks[size_t(box.Event)] == FInput.SelectedEvent;
    const QPalette& pal = FPalette;
    // StateOf is called only here, after the size test, so a box too small to draw never asks for
    // its state. Without the callback the default style applies.
    const TRowStyle style = FInput.StateOf ? FRowStyle.Style(FInput.StateOf(box.Event)) : TRowStyle{};
    p.fillRect(r, selected ? pal.color(QPalette::Highlight) : QColor(Qt::white));
    p.setPen(selected ? pal.color(QPalette::Highlight).darker(130) : QColor(120, 140, 170));
    p.drawRect(r);
    // The strip takes at most a third of the box: 4 pixels from a width of 12 up, but 2 in a box 6
    // wide.
    const double strip = std::min(4.0, r.width() / 3);
    if (!selected)
        p.fillRect(QRectF(r.left(), r.top(), strip, r.height()),
                   style.Color.isValid() ? style.Color : QColor(90, 120, 180));
    if (r.width() < 12 || r.height() < 6)
        return;
    QRectF text = r.adjusted(strip + 2, 1, -2, 0);
    const TDMIcon* icons = DMIcon();
    if (icons && FInput.ShowPictures && r.height() >= 14) {
        // Each picture moves the left edge of the text by 17 pixels. The loop stops once less than
        // 18 remain, so with 40 pixels two pictures fit (40, then 23) and 6 are left for the
        // caption.
        for (int picture : SchedulerEventPictures(e)) {
            if (text.width() < 18)
                break;
            p.drawPixmap(QPointF(text.left(), text.top() + 1), icons->imgCalendar.Pixmap(picture));
            text.setLeft(text.left() + 17);
        }
    }
    const bool bold = style.Bold, strike = style.StrikeOut;
    // The font is set only when bold or strike-out differs from the current one. The test is
    // against the painter's present font, which may still be that of the previous box, so both
    // flags are written in either direction.
    QFont font = p.font();
    if (font.bold() != bold || font.strikeOut() != strike) {
        font.setBold(bold);
        font.setStrikeOut(strike);
        p.setFont(font);
    }
    p.setPen(selected ? pal.color(QPalette::HighlightedText)
                      : (style.Color.isValid() ? style.Color : pal.color(QPalette::WindowText)));
    QString caption = e.Caption;
    if (showTime) {
        // The time only where it leaves room for the caption.
        const QString time = TimeText(e);
        const QFontMetrics fm = p.fontMetrics();
        // The time needs its own width plus three average characters for the caption. With a time
        // 60 wide and characters of 7, the text must have at least 81 pixels; below that the
        // caption stands alone.
        if (fm.horizontalAdvance(time) + 3 * fm.averageCharWidth() <= text.width())
            caption = time + QLatin1Char(' ') + caption;
    }
    const double line = p.fontMetrics().height();
    // Text wraps only if two full lines fit; otherwise it stays on one line, which may break at
    // any character when wrapping is on.
    const int flags = Qt::AlignLeft | Qt::AlignTop | (text.height() >= 2 * line ? Qt::TextWrapAnywhere : 0);
    p.drawText(text, flags, caption);
}

// Draws the scrolled body first and the fixed headers and bars after it. The body runs under a
// clip and a translation that are undone before the headers, so these stay in place. Within the
// body the order is day fills, grid lines, selection tint, ruler, then events.
void TSchedulerPainter::PaintDayColumns(QPainter& p, const TSchedulerLayoutResult& layout,
                                       const TSchedulerEvents& events, double scrollY, const QRectF& clip,
                                       bool printing)
{
    const QPalette& pal = FPalette;
    const TSchedulerMetrics& m = layout.Metrics;
    const double fixedTop = m.HeaderHeight + layout.BarBandHeight;
    const QColor line = pal.color(QPalette::Mid).lighter(130);
    const QColor workTime = printing ? QColor(Qt::white) : pal.color(QPalette::Base);
    const QColor offTime = DimmedColor(workTime);
    const QFont base = p.font();
    const qint64 slotSeconds = static_cast<qint64>(layout.MinutesPerSlot) * 60;
    const QDate today = FInput.Today;

    // The body, scrolled.
    p.save();
    // The clip is set before the translation, so it stays fixed on the page while the body moves
    // beneath it. The maximum with 0 keeps the height from going negative when the clip ends above
    // the body.
    p.setClipRect(QRectF(clip.left(), fixedTop, clip.width(), std::max(0.0, clip.bottom() - fixedTop)));
    p.translate(0, -scrollY);
    // Visible range in layout coordinates: with fixedTop 60 and scrollY 200, layout position 260
    // appears right below the headers. Slots and event boxes outside the range are skipped.
    const double visibleTop = fixedTop + scrollY, visibleBottom = clip.bottom() + scrollY;
    // The work hours are one run of slots: a day is two fills, and the
    // slot lines go in two batches (hours darker).
    double workTop = -1, workBottom = -1;
    // Spans from the top of the first work slot to the bottom of the last. The -1 stays when there
    // is no work slot, and then the days get no work time fill.
    for (const TSchedulerSlot& slot : layout.Slots)
        if (slot.WorkTime) {
            if (workTop < 0)
                workTop = slot.Top;
            workBottom = slot.Top + m.SlotHeight;
        }
    std::vector<QLineF> hourLines, slotLines;
    for (const TSchedulerDay& day : layout.Days) {
        p.fillRect(day.BodyRect, offTime);
        if (day.WorkDay && workTop >= 0)
            p.fillRect(QRectF(day.BodyRect.left(), workTop, day.BodyRect.width(), workBottom - workTop), workTime);
        for (const TSchedulerSlot& slot : layout.Slots) {
            if (slot.Top + m.SlotHeight < visibleTop || slot.Top > visibleBottom)
                continue;
            (slot.StartMinute % 60 == 0 ? hourLines : slotLines)
                .emplace_back(day.BodyRect.left(), slot.Top, day.BodyRect.right(), slot.Top);
        }
        hourLines.emplace_back(day.BodyRect.topLeft(), day.BodyRect.bottomLeft());
    }
    p.setPen(line.lighter(115));
    p.drawLines(slotLines.data(), int(slotLines.size()));
    p.setPen(line);
    p.drawLines(hourLines.data(), int(hourLines.size()));
    for (const TSchedulerDay& day : layout.Days) {
        // The selected slots of the day.
        if (!printing && HasSelection() && !layout.Slots.isEmpty()) {
            // The selection is cut to the time this day's slots cover, then scaled to pixels. With
            // slots of 30 minutes and 20 pixels starting at 8:00, a selection from 9:00 to 10:00
            // starts 3600 / 1800 * 20 = 40 below the top and is 40 high. A selection over several
            // days tints its part in each column; where nothing overlaps, to is not after from.
            const qint64 windowStart = SchedulerDateToSeconds(day.Date) + layout.Slots.front().StartMinute * 60;
            const qint64 windowEnd = windowStart + layout.Slots.size() * slotSeconds;
            const qint64 from = std::max(FInput.SelStart, windowStart), to = std::min(FInput.SelFinish, windowEnd);
            if (to > from) {
                QColor highlight = pal.color(QPalette::Highlight);
                // Partly transparent, so the slot lines drawn before remain visible through the
                // tint.
                highlight.setAlpha(90);
                const double top = day.BodyRect.top() + double(from - windowStart) / slotSeconds * m.SlotHeight;
                const double height = double(to - from) / slotSeconds * m.SlotHeight;
                p.fillRect(QRectF(day.BodyRect.left() + 1, top, day.BodyRect.width() - 1, height), highlight);
            }
        }
    }
    // The ruler.
    p.fillRect(QRectF(0, fixedTop, m.RulerWidth, std::max(0.0, layout.Content.bottom() - fixedTop)),
               pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::ButtonText));
    for (const TSchedulerSlot& slot : layout.Slots) {
        if (slot.Top + m.SlotHeight < visibleTop || slot.Top > visibleBottom)
            continue;
        if (slot.StartMinute % 60 == 0)
            p.drawLine(QPointF(4, slot.Top), QPointF(m.RulerWidth - 2, slot.Top));
        if (!slot.RulerText.isEmpty())
            p.drawText(QRectF(2, slot.Top + 1, m.RulerWidth - 6, m.SlotHeight), Qt::AlignRight | Qt::AlignTop,
                       slot.RulerText);
    }
    // The timed events.
    for (const TSchedulerEventBox& box : layout.Boxes) {
        if (box.Rect.bottom() < visibleTop || box.Rect.top() > visibleBottom)
            continue;
        PaintEventBox(p, box, events, true, printing);
    }
    // Event boxes may have left a bold or struck-out font behind.
    p.setFont(base);
    p.restore();

    // Headers and the band of multi-day bars, not scrolled.
    p.fillRect(QRectF(0, 0, clip.right(), fixedTop), pal.color(QPalette::Button));
    for (const TSchedulerDay& day : layout.Days) {
        QRectF header = day.HeaderRect.adjusted(0, 0, 0, -1);
        if (day.Date == today && !printing)
            p.fillRect(header, pal.color(QPalette::Highlight).lighter(170));
        p.setPen(line);
        p.drawRect(header);
        p.setPen(pal.color(QPalette::ButtonText));
        const QFontMetrics fm = p.fontMetrics();
        const int room = int(header.width() - 6);
        const int comma = day.Header.indexOf(QStringLiteral(", "));
        // Splits only when the text is too wide, has the separator after its first character, and
        // two lines fit the height. "5月1日, 初五" becomes "5月1日," and "初五": the comma stays on the
        // first line and the blank is dropped. Otherwise the text is cut on one line.
        if (fm.horizontalAdvance(day.Header) > room && comma > 0 && header.height() >= 2 * fm.height()) {
            // Date and lunar day on two lines.
            const QString first = fm.elidedText(day.Header.left(comma + 1), Qt::ElideRight, room);
            const QString second = fm.elidedText(day.Header.mid(comma + 2), Qt::ElideRight, room);
            p.drawText(header.adjusted(3, 0, -3, 0), Qt::AlignCenter, first + QLatin1Char('\n') + second);
        } else {
            p.drawText(header.adjusted(3, 0, -3, 0), Qt::AlignCenter, fm.elidedText(day.Header, Qt::ElideRight, room));
        }
        p.fillRect(QRectF(day.HeaderRect.left(), m.HeaderHeight, day.HeaderRect.width(), layout.BarBandHeight),
                   printing ? QColor(Qt::white) : pal.color(QPalette::Base));
        p.setPen(line);
        p.drawLine(QPointF(day.HeaderRect.left(), m.HeaderHeight), QPointF(day.HeaderRect.left(), fixedTop));
    }
    // The bars come after all header and band fills, so a bar across several days is not painted
    // over by the next day's band.
    for (const TSchedulerEventBox& bar : layout.Bars)
        PaintEventBox(p, bar, events, false, printing);
    p.setFont(base);
    p.setPen(line);
    p.drawLine(QPointF(0, fixedTop - 0.5), QPointF(clip.right(), fixedTop - 0.5));
}

// Draws the weekday row, then each cell from back to front: fill, selection tint, date line,
// frame, texts, event lines and the overflow count.
void TSchedulerPainter::PaintMonth(QPainter& p, const TSchedulerLayoutResult& layout, const TSchedulerEvents& events,
                                  bool printing)
{
    const QPalette& pal = FPalette;
    const TSchedulerMetrics& m = layout.Metrics;
    const QColor line = pal.color(QPalette::Mid).lighter(130);
    const QDate today = FInput.Today;
    const QFont base = p.font();
    for (const TSchedulerDay& day : layout.Days) {
        // Days without a header rectangle add nothing to the weekday row.
        if (day.HeaderRect.isNull())
            continue;
        p.fillRect(day.HeaderRect, pal.color(QPalette::Button));
        p.setPen(line);
        p.drawRect(day.HeaderRect.adjusted(0, 0, 0, -1));
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(day.HeaderRect, Qt::AlignCenter, LongDayName(day.Date));
    }
    for (const TSchedulerMonthCell& cell : layout.Cells) {
        const QColor inMonth = printing ? QColor(Qt::white) : pal.color(QPalette::Base);
        QColor fill = cell.InMonth ? inMonth : DimmedColor(inMonth);
        p.fillRect(cell.Rect, fill);
        const qint64 day = SchedulerDateToSeconds(cell.Date);
        // Both ends are compared as half-open ranges: a selection that finishes exactly at
        // midnight does not tint the day starting there.
        if (!printing && HasSelection() && FInput.SelStart < day + SchedulerSecondsPerDay && FInput.SelFinish > day) {
            QColor highlight = pal.color(QPalette::Highlight);
            highlight.setAlpha(70);
            p.fillRect(cell.Rect, highlight);
        }
        const QRectF dateLine(cell.Rect.left(), cell.Rect.top(), cell.Rect.width(), m.CellDateHeight);
        if (cell.Date == today && !printing)
            p.fillRect(dateLine, pal.color(QPalette::Highlight).lighter(170));
        p.setPen(line);
        p.drawRect(cell.Rect);
        p.setPen(cell.InMonth ? pal.color(QPalette::WindowText) : pal.color(QPalette::PlaceholderText));
        p.drawText(dateLine.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, cell.DayText);
        if (!cell.LunarText.isEmpty()) {
            p.setPen(QColor(150, 110, 60));
            p.drawText(dateLine.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, cell.LunarText);
        }
        for (const TSchedulerEventBox& box : cell.Lines)
            PaintEventBox(p, box, events, false, printing);
        // Reset in each cell, so that neither the overflow count nor the day text of the next cell
        // takes on the style of the last event.
        p.setFont(base);
        if (cell.Overflow > 0) {
            p.setPen(pal.color(QPalette::WindowText));
            p.drawText(cell.Rect.adjusted(2, 0, -4, -1), Qt::AlignRight | Qt::AlignBottom,
                       QStringLiteral("+%1").arg(cell.Overflow));
        }
    }
}

// Draws the column shades and lines first, then the header over them, and the bars last. It
// expects the painter already shifted by the caller, as it works in layout coordinates throughout.
void TSchedulerPainter::PaintTimeGrid(QPainter& p, const TSchedulerLayoutResult& layout,
                                     const TSchedulerEvents& events, bool printing)
{
    const QPalette& pal = FPalette;
    const TSchedulerMetrics& m = layout.Metrics;
    const QColor line = pal.color(QPalette::Mid).lighter(130);
    // The major captions take the upper half, the minor ones the lower;
    // with one unit the major captions take it all.
    const double half = layout.OneHeaderRow ? m.GridHeaderHeight : m.GridHeaderHeight / 2;
    const double bottom = std::max(layout.Content.bottom(), FInput.ViewHeight);
    for (const TSchedulerGridColumn& c : layout.MinorColumns) {
        const QDate date = SchedulerSecondsToDate(c.Start);
        // Only columns of a day or less are shaded, since a longer one may hold both work days and
        // free days; its start date alone would not speak for it.
        if (!FInput.Options.IsWorkDay(date) && layout.MinorColumns.size() > 0 && c.Finish - c.Start <= SchedulerSecondsPerDay)
            p.fillRect(QRectF(c.X, m.GridHeaderHeight, c.Width, bottom),
                       DimmedColor(printing ? QColor(Qt::white) : pal.color(QPalette::Base)));
        if (!printing && HasSelection() && FInput.SelStart < c.Finish && FInput.SelFinish > c.Start) {
            QColor highlight = pal.color(QPalette::Highlight);
            highlight.setAlpha(70);
            p.fillRect(QRectF(c.X, m.GridHeaderHeight, c.Width, bottom), highlight);
        }
        p.setPen(line);
        p.drawLine(QPointF(c.X, half), QPointF(c.X, bottom));
    }
    p.fillRect(QRectF(0, 0, layout.Content.width(), m.GridHeaderHeight), pal.color(QPalette::Button));
    for (const TSchedulerGridColumn& c : layout.MajorColumns) {
        const QRectF r(c.X, 0, c.Width, half);
        p.setPen(line);
        p.drawRect(r);
        p.setPen(pal.color(QPalette::ButtonText));
        // The caption is measured and placed within the part of the column inside the content, so
        // a column reaching past either edge still shows its text.
        const QRectF visible = r.intersected(QRectF(0, 0, layout.Content.width(), half));
        // A narrow column takes a shorter caption before it is cut.
        const QFontMetrics fm = p.fontMetrics();
        const int room = int(visible.width() - 8);
        const QDate date = SchedulerSecondsToDate(c.Start);
        QString caption = c.Caption;
        // Tries the month and day, then the day alone, each only while the present caption is
        // still too wide. Columns longer than seven days keep their own caption, as a single date
        // would not describe them. Whatever remains too wide is cut with an ellipsis.
        for (const QString& shorter : {QStringLiteral("%1月%2日").arg(date.month()).arg(date.day()),
                                       QStringLiteral("%1日").arg(date.day())})
            if (fm.horizontalAdvance(caption) > room && c.Finish - c.Start <= 7 * SchedulerSecondsPerDay)
                caption = shorter;
        p.drawText(visible.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(caption, Qt::ElideRight, room));
    }
    for (const TSchedulerGridColumn& c : layout.MinorColumns) {
        if (layout.OneHeaderRow)
            break;
        const QRectF r(c.X, half, c.Width, half);
        p.setPen(line);
        p.drawRect(r);
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(r, Qt::AlignCenter, p.fontMetrics().elidedText(c.Caption, Qt::ElideRight, int(c.Width - 2)));
    }
    const QFont base = p.font();
    for (const TSchedulerEventBox& bar : layout.GridBars)
        PaintEventBox(p, bar, events, false, printing);
    p.setFont(base);
}
