/*
 * Paints a gradient frame along the four edges of the window and leaves the middle to one child
 * widget. The band constants serve both as the layout's margins in the constructor and as the
 * rectangles in paintEvent, so the client begins exactly where the bands end.
 */
#include "forms/Form.Transparent.h"

#include "forms/WindowDrag.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int TopBand = 20;
constexpr int SideBand = 10;
constexpr int BottomBand = 10;

// Each band is split in two halves, each with its own gradient.
const QColor FirstFrom(0xD5, 0xE8, 0xFD);
const QColor FirstTo(0xD2, 0xE4, 0xFA);
const QColor SecondFrom(0xB6, 0xD3, 0xF6);
const QColor SecondTo(0xCF, 0xE5, 0xFC);

// Cuts the band in two along the split direction and fills each half with its own gradient in that
// same direction. With an odd size the second half gets the extra pixel.
void FillHalves(QPainter& p, const QRect& band, Qt::Orientation split)
{
    QRect first = band;
    QRect second = band;
    if (split == Qt::Vertical) { // top and bottom halves, gradients downwards
        first.setHeight(band.height() / 2);
        // QRect's bottom is its last row, hence the + 1: a band 20 high from 0 splits into rows 0
        // to 9 and 10 to 19.
        second.setTop(first.bottom() + 1);
        QLinearGradient g1(first.topLeft(), first.bottomLeft());
        QLinearGradient g2(second.topLeft(), second.bottomLeft());
        g1.setColorAt(0, FirstFrom);
        g1.setColorAt(1, FirstTo);
        g2.setColorAt(0, SecondFrom);
        g2.setColorAt(1, SecondTo);
        p.fillRect(first, g1);
        p.fillRect(second, g2);
    } else { // left and right halves, gradients to the right
        first.setWidth(band.width() / 2);
        second.setLeft(first.right() + 1);
        QLinearGradient g1(first.topLeft(), first.topRight());
        QLinearGradient g2(second.topLeft(), second.topRight());
        g1.setColorAt(0, FirstFrom);
        g1.setColorAt(1, FirstTo);
        g2.setColorAt(0, SecondFrom);
        g2.setColorAt(1, SecondTo);
        p.fillRect(first, g1);
        p.fillRect(second, g2);
    }
}

} // namespace

TFmTransparent::TFmTransparent(QWidget* AHandle) : TFmModal(AHandle)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(SideBand, TopBand, SideBand, BottomBand);
    FClient = new QWidget(this);
    FClient->setAutoFillBackground(true);
    layout->addWidget(FClient);
    new TWindowDragger(this);
}

void TFmTransparent::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    FillHalves(p, QRect(0, 0, r.width(), TopBand), Qt::Vertical);
    FillHalves(p, QRect(0, r.height() - BottomBand, r.width(), BottomBand), Qt::Vertical);
    // The top and bottom bands own the corners, so the sides cover only the height between them:
    // in a window 100 high, 70 rows from 20 to 89.
    FillHalves(p, QRect(0, TopBand, SideBand, r.height() - TopBand - BottomBand), Qt::Horizontal);
    FillHalves(p, QRect(r.width() - SideBand, TopBand, SideBand, r.height() - TopBand - BottomBand),
               Qt::Horizontal);
}
