/*
 * Prints a list table in two passes. The first measures the header band and every row with its
 * texts wrapped; the second paints rows downwards and starts a page when the next row no longer
 * fits. Both work in screen pixels at 96 to the inch, which the painter's scale turns into printer
 * dots; only the page number is painted in dots. Measuring and painting share one line layout, so
 * a padding changed in one pass must change in the other.
 */
#include "forms/GridPrint.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>
#include <numeric>

namespace {

constexpr double MarginMm = 12.7;
constexpr double FooterMm = 6.35;
constexpr double LogicalDpi = 96;   // column widths are screen pixels
constexpr int LevelIndent = 16;

QTextOption WrappingOption()
{
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays the text out in lines no wider than width; the height they take.
double LayOutLines(QTextLayout& layout, double width)
{
    layout.setTextOption(WrappingOption());
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A column narrower than its padding gives a negative width, such as 4 - 6 = -2, so one
        // pixel is the least a line gets.
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

double WrappedHeight(const QString& text, const QFont& font, double width)
{
    // An empty text adds no height; the callers' minimum of one line keeps its row open.
    if (text.isEmpty())
        return 0;
    QTextLayout layout(text, font);
    return LayOutLines(layout, width);
}

// Paints the text in lines inside the area (vertically centred when it
// has room to spare); the rectangle the lines take.
QRectF PaintWrapped(QPainter& painter, const QString& text, const QFont& font, const QRectF& area)
{
    if (text.isEmpty())
        return QRectF(area.topLeft(), QSizeF(0, 0));
    QTextLayout layout(text, font);
    const double height = LayOutLines(layout, area.width());
    // A text 20 high in an area of 50 starts 15 down. One taller than the area starts at its top,
    // so that its beginning is what stays visible.
    const QPointF origin(area.left(), area.top() + std::max(0.0, (area.height() - height) / 2));
    painter.setPen(Qt::black);
    layout.draw(&painter, origin);
    return layout.boundingRect().translated(origin);
}

TPrintDialogFunc& PrintDialog()
{
    static TPrintDialogFunc dialog;
    return dialog;
}

} // namespace

void SetupListPage(QPrinter& printer)
{
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm), QPageLayout::Millimeter));
    // The painter's origin becomes the paper's corner. Print counts on this: it takes off the
    // margins itself and puts the footer inside the bottom one.
    printer.setFullPage(true);
}

TListPrinter::TListPrinter(TListTable table, const QFont& font) : FTable(std::move(table)), FFont(font)
{
}

bool TListPrinter::Print(QPrinter& printer)
{
    FPageCount = 0;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const double resolution = printer.resolution();
    const QRectF page = printer.pageLayout().fullRectPixels(printer.resolution());
    const double margin = MarginMm / 25.4 * resolution;
    const QRectF content = page.adjusted(margin, margin, -margin, -margin);

    // Shrunk to the page width, never enlarged.
    const int total = std::max(1, std::accumulate(FTable.Widths.begin(), FTable.Widths.end(), 0));
    double scale = resolution / LogicalDpi;
    // At 1200 dots per inch a table pixel is 12.5 dots. A content width of 10000 dots then holds
    // 800 pixels, so a table 1000 wide is scaled by 10 instead.
    if (total * scale > content.width())
        scale = content.width() / total;
    const double height = content.height() / scale;

    QFont font = FFont;
    // Set in pixels, the font measures alike at any printer resolution: 9 points become 12. A font
    // given in pixels reports no point size and gets 12 too.
    font.setPixelSize(std::max(8, qRound(FFont.pointSizeF() > 0 ? FFont.pointSizeF() * LogicalDpi / 72 : 12)));
    QFont bold = font;
    bold.setBold(true);
    const double lineHeight = QFontMetricsF(font).height() + 6;
    const QColor line(0xa0, 0xa0, 0xa0);
    std::vector<double> left(FTable.Widths.size() + 1, 0);
    // Running sums: widths 50 and 80 give the edges 0, 50 and 130, the last being the table's
    // width.
    for (size_t c = 0; c < FTable.Widths.size(); ++c)
        left[c + 1] = left[c] + FTable.Widths[c];
    const double tableWidth = left.back();
    // Used in both passes; otherwise the measured height would not suit the text painted.
    const auto cellText = [](QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')); };
    // Only the first column is indented: at level 2 its text starts 3 + 32 = 35 pixels in.
    const auto pad = [](const TListTable::TRow& row, size_t column) {
        return 3 + (column == 0 ? LevelIndent * row.Level : 0);
    };

    // Every row as tall as its tallest wrapped text; none taller than what
    // a page holds below its headers.
    double headerHeight = lineHeight;
    // The 6 taken from the width and added to the height are the 3 pixels kept free on each side.
    for (size_t c = 0; c < FTable.Widths.size(); ++c)
        headerHeight = std::max(headerHeight, WrappedHeight(FTable.Headers.value(qsizetype(c)), bold, FTable.Widths[c] - 6) + 6);
    // Headers get at most half the page, so that rows have room below them.
    headerHeight = std::min(headerHeight, height / 2);
    std::vector<double> rowHeights(FTable.Rows.size(), lineHeight);
    for (size_t i = 0; i < FTable.Rows.size(); ++i) {
        const TListTable::TRow& row = FTable.Rows[i];
        double h = lineHeight;
        if (row.Group) {
            h = WrappedHeight(cellText(row.Cells.value(0)), bold, tableWidth - LevelIndent * row.Level - 8) + 6;
        } else {
            for (size_t c = 0; c < FTable.Widths.size() && qsizetype(c) < row.Cells.size(); ++c)
                h = std::max(h, WrappedHeight(cellText(row.Cells[qsizetype(c)]), font, FTable.Widths[c] - pad(row, c) - 3) + 6);
        }
        // With this cap every row fits on a page of its own.
        rowHeights[i] = std::min(std::max(h, lineHeight), height - headerHeight);
    }

    const auto paintText = [&](int row, int column, const QString& text, const QFont& textFont, const QRectF& cell,
                               const QRectF& area) {
        const QRectF lines = PaintWrapped(painter, text, textFont, area);
        if (OnCellPainted)
            OnCellPainted(row, column, text, cell, lines);
    };

    // Leaves a saved painter state with the table's origin, scale and clip in force, which must be
    // restored before the next page or the end. Returns the height at which the first row starts.
    auto beginPage = [&] {
        ++FPageCount;
        painter.save();
        // Footer: the page number, centred, its foot 6.35 mm above the
        // page's edge.
        QFont footerFont = font;
        // The scale is not yet set here, so the font is scaled by hand: 12 pixels at 12.5 make 150
        // dots.
        footerFont.setPixelSize(qRound(font.pixelSize() * scale));
        painter.setFont(footerFont);
        painter.setPen(Qt::black);
        const double footer = FooterMm / 25.4 * resolution;
        const QRectF footerRect(page.left(), page.bottom() - footer - 3 * footerFont.pixelSize(), page.width(),
                                3 * footerFont.pixelSize());
        painter.drawText(footerRect, Qt::AlignHCenter | Qt::AlignBottom, QString::number(FPageCount));
        painter.restore();
        painter.save();
        painter.translate(content.topLeft());
        painter.scale(scale, scale);
        // The clip cuts a text that runs past the page's foot; the extra pixel keeps the right
        // border line.
        painter.setClipRect(QRectF(0, 0, tableWidth + 1, height));
        // Column headers; a column without a caption shows its picture.
        const QRectF band(0, 0, tableWidth, headerHeight);
        painter.fillRect(band, QColor(0xd8, 0xd8, 0xd8));
        painter.setPen(line);
        painter.drawRect(band);
        for (size_t c = 0; c < FTable.Widths.size(); ++c) {
            const QRectF cell(left[c], 0, FTable.Widths[c], headerHeight);
            painter.setPen(line);
            painter.drawLine(cell.topRight(), cell.bottomRight());
            const QString caption = FTable.Headers.value(qsizetype(c));
            const QIcon icon = FTable.HeaderIcons.value(qsizetype(c));
            if (caption.isEmpty() && !icon.isNull()) {
                const double side = std::min({16.0, cell.width() - 2, cell.height() - 2});
                if (side > 0)
                    icon.paint(&painter, QRectF(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side)
                                             .toAlignedRect());
            } else {
                paintText(-1, int(c), caption, bold, cell, cell.adjusted(3, 3, -3, -3));
            }
        }
        return headerHeight;
    };

    double y = beginPage();
    for (size_t i = 0; i < FTable.Rows.size(); ++i) {
        const double rowHeight = rowHeights[i];
        // The 0.01 forgives rounding in the sums. The second test keeps a row on a page that has
        // no row yet, so no page comes out with headers alone before it.
        if (y + rowHeight > height + 0.01 && y > headerHeight) {
            painter.restore();
            if (!printer.newPage()) {
                painter.end();
                return false;
            }
            y = beginPage();
        }
        const TListTable::TRow& row = FTable.Rows[i];
        const double indent = LevelIndent * row.Level;
        if (row.Group) {
            const QRectF band(0, y, tableWidth, rowHeight);
            painter.fillRect(band, QColor(0xea, 0xea, 0xea));
            painter.setPen(line);
            painter.drawLine(band.bottomLeft(), band.bottomRight());
            paintText(int(i), 0, cellText(row.Cells.value(0)), bold, band, band.adjusted(indent + 4, 3, -4, -3));
        } else {
            for (size_t c = 0; c < FTable.Widths.size() && qsizetype(c) < row.Cells.size(); ++c) {
                const QRectF cell(left[c], y, FTable.Widths[c], rowHeight);
                painter.setPen(line);
                painter.drawLine(cell.bottomLeft(), cell.bottomRight());
                painter.drawLine(cell.topRight(), cell.bottomRight());
                paintText(int(i), int(c), cellText(row.Cells[qsizetype(c)]), font, cell,
                          cell.adjusted(pad(row, c), 3, -3, -3));
            }
            painter.setPen(line);
            painter.drawLine(QPointF(0, y), QPointF(0, y + rowHeight));
        }
        if (OnRowPainted)
            OnRowPainted(int(i), FPageCount);
        y += rowHeight;
    }
    painter.restore();
    // Ending the painter finishes the job, so its answer decides whether printing worked.
    return painter.end();
}

void SetPrintDialog(TPrintDialogFunc dialog)
{
    PrintDialog() = std::move(dialog);
}

bool RunPrintDialog(QPrinter& printer, QWidget* owner)
{
    if (PrintDialog())
        return PrintDialog()(printer, owner);
    QPrintDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted;
}
