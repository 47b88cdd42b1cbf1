#include "forms/GridPrint.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <numeric>

namespace {

constexpr double MarginMm = 12.7;
constexpr double FooterMm = 6.35;
constexpr double LogicalDpi = 96;   // column widths are screen pixels
constexpr int LevelIndent = 16;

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
    if (total * scale > content.width())
        scale = content.width() / total;
    const double height = content.height() / scale;

    QFont font = FFont;
    font.setPixelSize(std::max(8, qRound(FFont.pointSizeF() > 0 ? FFont.pointSizeF() * LogicalDpi / 72 : 12)));
    QFont bold = font;
    bold.setBold(true);
    const double rowHeight = QFontMetricsF(font).height() + 6;
    const QColor line(0xa0, 0xa0, 0xa0);
    std::vector<double> left(FTable.Widths.size() + 1, 0);
    for (size_t c = 0; c < FTable.Widths.size(); ++c)
        left[c + 1] = left[c] + FTable.Widths[c];
    const double tableWidth = left.back();

    auto beginPage = [&] {
        ++FPageCount;
        painter.save();
        // Footer: the page number, centred, its foot 6.35 mm above the
        // page's edge.
        QFont footerFont = font;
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
        // Column headers.
        painter.setFont(bold);
        const QRectF band(0, 0, tableWidth, rowHeight);
        painter.fillRect(band, QColor(0xd8, 0xd8, 0xd8));
        painter.setPen(line);
        painter.drawRect(band);
        painter.setPen(Qt::black);
        for (size_t c = 0; c < FTable.Widths.size(); ++c) {
            const QRectF cell(left[c], 0, FTable.Widths[c], rowHeight);
            painter.setPen(line);
            painter.drawLine(cell.topRight(), cell.bottomRight());
            painter.setPen(Qt::black);
            painter.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(bold).elidedText(FTable.Headers.value(qsizetype(c)), Qt::ElideRight, cell.width() - 6));
        }
        return rowHeight;
    };

    double y = beginPage();
    for (size_t i = 0; i < FTable.Rows.size(); ++i) {
        if (y + rowHeight > height) {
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
            painter.setFont(bold);
            painter.setPen(Qt::black);
            painter.drawText(band.adjusted(indent + 4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(bold).elidedText(row.Cells.value(0), Qt::ElideRight, band.width() - indent - 8));
        } else {
            painter.setFont(font);
            for (size_t c = 0; c < FTable.Widths.size() && qsizetype(c) < row.Cells.size(); ++c) {
                const QRectF cell(left[c], y, FTable.Widths[c], rowHeight);
                painter.setPen(line);
                painter.drawLine(cell.bottomLeft(), cell.bottomRight());
                painter.drawLine(cell.topRight(), cell.bottomRight());
                painter.setPen(Qt::black);
                const double pad = 3 + (c == 0 ? indent : 0);
                QString text = row.Cells[qsizetype(c)];
                text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                painter.drawText(cell.adjusted(pad, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                 QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, cell.width() - pad - 3)));
            }
            painter.setPen(line);
            painter.drawLine(QPointF(0, y), QPointF(0, y + rowHeight));
        }
        if (OnRowPainted)
            OnRowPainted(int(i), FPageCount);
        y += rowHeight;
    }
    painter.restore();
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
