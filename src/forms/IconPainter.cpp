/*
 * Draws the program's icons and a banner picture with QPainter, so no image files are loaded here.
 * The functions that return a QIcon end in Paint, which sets up a transparent pixmap and a
 * coordinate grid 16 units high and then runs a drawing callback on it; Banner works on its own
 * pixmap in plain pixels. The shape helpers share nothing but the painter, whose pen and brush
 * stay as the last helper left them, so each drawing step sets what it depends on. Results are not
 * cached: a call paints anew. QPixmap needs the GUI application object to exist first.
 */
#include "forms/IconPainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <cmath>
#include <numbers>
#include <functional>

namespace IconPainter {

namespace {

// Fixed colours for parts that keep their look whatever colour the caller asks for: dark grey for
// neutral outlines, off-white for sheets and labels.
const QColor Outline(70, 70, 70);
const QColor Paper(252, 252, 248);

// Scales by height alone, so shapes keep their proportions and a wider pixmap just gains more
// units to the right. At height 32 the scale is 2 and the grid point (8, 8) lands on pixel (16,
// 16); 160 by 32 gives a grid of 80 by 16.
QIcon Paint(int width, int height, const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(width, height);
    // A new QPixmap has undefined contents, so it must be cleared before shapes that cover only
    // part of it are drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(height / 16.0, height / 16.0);
    draw(p);
    // Painting has to be finished before the pixmap is handed on; an active painter would still be
    // attached to it.
    p.end();
    return QIcon(pixmap);
}

// The width is in grid units and grows with the icon: 1.0 is one pixel at height 16 and two at 32.
// Round caps extend a stroke by half its width at both ends, which the coordinates near the border
// have to allow for. The brush is left alone.
void SetPen(QPainter& p, const QColor& color, double width = 1.0)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
}

// Draws count horizontal strokes going down from y. For the Doc glyph, y 7 with step 2.5 and count
// 3 gives strokes at 7, 9.5 and 12. A count of 0 draws nothing but still changes the pen.
void Lines(QPainter& p, double x, double y, double w, int count, double step, const QColor& color)
{
    SetPen(p, color, 1.0);
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(x, y + i * step), QPointF(x + w, y + i * step));
}

// The sheet's top right corner is cut from (10, 1.5) to (13, 4.5), and the polyline adds the two
// edges of the folded flap. It is a polyline so that the flap is neither closed nor filled.
void Page(QPainter& p, const QColor& fill)
{
    QPolygonF page{{3, 1.5}, {10, 1.5}, {13, 4.5}, {13, 14.5}, {3, 14.5}};
    SetPen(p, Outline);
    p.setBrush(fill);
    p.drawPolygon(page);
    p.drawPolyline(QPolygonF{{10, 1.5}, {10, 4.5}, {13, 4.5}});
}

// The tabbed back is painted first and the lighter front over it from y 6.5 down, so the back
// shows only as a strip at the top. Swapping the two would hide the front.
void FolderShape(QPainter& p, const QColor& color)
{
    SetPen(p, color.darker(160));
    p.setBrush(color);
    p.drawPolygon(QPolygonF{{1, 3}, {6, 3}, {7.5, 5}, {15, 5}, {15, 13.5}, {1, 13.5}});
    p.setBrush(color.lighter(120));
    p.drawPolygon(QPolygonF{{1, 6.5}, {15, 6.5}, {15, 13.5}, {1, 13.5}});
}

// A head above a half-disc for the shoulders. The chord's angles are in sixteenths of a degree,
// counted anticlockwise from the right, so 0 to 180 * 16 is the upper half of its square. The
// figure ends 10 * scale below top: with top 1.5 and scale 1.1 the flat edge is at 12.5.
void PersonShape(QPainter& p, double cx, double top, double scale, const QColor& color)
{
    SetPen(p, color.darker(150), 0.8);
    p.setBrush(color.lighter(130));
    p.drawEllipse(QPointF(cx, top + 2.5 * scale), 2.3 * scale, 2.3 * scale);
    p.setBrush(color);
    p.drawChord(QRectF(cx - 4.5 * scale, top + 5.5 * scale, 9 * scale, 9 * scale), 0, 180 * 16);
}

// The head is two strokes of 3.2 units going back from the tip, each turned 0.6 radians (about 34
// degrees) off the shaft. Its size does not follow the shaft's length or the pen width. For (8,
// 14) to (8, 2) the strokes end near (9.8, 4.6) and (6.2, 4.6). The pen stays changed afterwards.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& color, double width = 1.6)
{
    SetPen(p, color, width);
    p.drawLine(from, to);
    const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());
    const double head = 3.2;
    p.drawLine(to, to - QPointF(head * std::cos(angle - 0.6), head * std::sin(angle - 0.6)));
    p.drawLine(to, to - QPointF(head * std::cos(angle + 0.6), head * std::sin(angle + 0.6)));
}

void CircleArrow(QPainter& p, bool clockwise, const QColor& color)
{
    SetPen(p, color, 1.6);
    p.setBrush(Qt::NoBrush);
    const QRectF r(3, 3, 10, 10);
    if (clockwise) {
        p.drawArc(r, 100 * 16, -290 * 16);
        Arrow(p, {8.5, 3}, {6.5, 3}, color, 1.0);
    } else {
        p.drawArc(r, 80 * 16, 290 * 16);
        Arrow(p, {7.5, 3}, {9.5, 3}, color, 1.0);
    }
}

// The box is centred at y 6.5, above the middle of the grid, which leaves room for the underline
// at 14.5. The font's pixel size counts in grid units too, because the painter's scale applies to
// text.
void Letter(QPainter& p, const QString& text, const QFont& font, const QColor& color)
{
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(0, -1, 16, 15), Qt::AlignCenter, text);
}

// Ten corners, 36 degrees apart, take the outer and inner radius in turn. Y grows downwards, so
// starting at minus 90 degrees puts the first point at the top: centre (8, 8.5) with radii 7 and 3
// starts at (8, 1.5), followed by about (9.8, 6.1).
QPolygonF StarPolygon(QPointF c, double outer, double inner)
{
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2 == 0) ? outer : inner;
        const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        star << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    }
    return star;
}

// Values other than 1 to 3 share the last colour, so 4 and anything out of range look the same.
QColor QuadrantColor(int quadrant)
{
    switch (quadrant) {
    case 1: return QColor(214, 48, 49);
    case 2: return QColor(240, 147, 43);
    case 3: return QColor(52, 120, 200);
    default: return QColor(76, 160, 80);
    }
}

// Expects the painter as Paint prepares it, with the 16-unit grid in force. Later shapes cover
// earlier ones, so the order inside a case matters. A value that matches no case leaves the
// picture transparent. Some glyphs ignore c wholly or in part, where a fixed colour carries the
// meaning.
void DrawGlyph(QPainter& p, TGlyph glyph, const QColor& c)
{
    switch (glyph) {
    case TGlyph::Cloud:
        SetPen(p, c.darker(140), 0.8);
        p.setBrush(c);
        p.drawEllipse(QRectF(1.5, 6.5, 6, 6));
        p.drawEllipse(QRectF(4.5, 3.5, 7, 7));
        p.drawEllipse(QRectF(8.5, 6, 6, 6.5));
        // The rectangle has no outline and is filled like the three ellipses, so it paints over
        // the outlines crossing the cloud's lower middle and joins them into one shape.
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(4, 8.5, 8, 4));
        break;
    case TGlyph::Computer:
        SetPen(p, Outline);
        p.setBrush(QColor(200, 200, 200));
        p.drawRoundedRect(QRectF(1.5, 2, 13, 9), 1, 1);
        p.setBrush(c);
        p.drawRect(QRectF(3, 3.5, 10, 6));
        p.setBrush(QColor(160, 160, 160));
        p.drawRect(QRectF(6.5, 11, 3, 2));
        p.drawRect(QRectF(4, 13, 8, 1.5));
        break;
    case TGlyph::Folder:
        FolderShape(p, c);
        break;
    case TGlyph::FolderClip:
        FolderShape(p, c);
        // Drawing a second glyph on the same painter lays it over the folder; the grid is
        // unchanged, so no further scaling is needed. The clip has its own grey to stand out from
        // the folder's colour.
        DrawGlyph(p, TGlyph::Clip, QColor(90, 90, 90));
        break;
    case TGlyph::SequenceProject:
    case TGlyph::ParallelProject:
    case TGlyph::SingleProject:
        SetPen(p, c.darker(150));
        p.setBrush(c.lighter(150));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        // The frame is common to the three kinds and only the inner mark differs: bars stepping
        // 2.5 right and 3 down, stacked bars of equal extent, or one disc.
        if (glyph == TGlyph::SequenceProject) {
            p.drawRect(QRectF(3.5, 4, 4, 2));
            p.drawRect(QRectF(6, 7, 4, 2));
            p.drawRect(QRectF(8.5, 10, 4, 2));
        } else if (glyph == TGlyph::ParallelProject) {
            p.drawRect(QRectF(3.5, 4, 9, 2));
            p.drawRect(QRectF(3.5, 7, 9, 2));
            p.drawRect(QRectF(3.5, 10, 9, 2));
        } else {
            p.drawEllipse(QPointF(8, 8), 3, 3);
        }
        break;
    case TGlyph::Meeting:
        PersonShape(p, 5, 2, 0.8, c.darker(120));
        PersonShape(p, 11, 2, 0.8, c);
        // The middle figure comes last because it stands in front of the other two and covers
        // parts of them.
        PersonShape(p, 8, 4, 0.9, c.lighter(110));
        break;
    case TGlyph::Hourglass:
        SetPen(p, Outline);
        p.setBrush(c);
        // The centre (8, 8) appears twice in the corner list, which pinches the polygon into two
        // triangles meeting at that point.
        p.drawPolygon(QPolygonF{{3.5, 1.5}, {12.5, 1.5}, {8, 8}, {12.5, 14.5}, {3.5, 14.5}, {8, 8}});
        break;
    case TGlyph::Task:
        SetPen(p, Outline);
        p.setBrush(Paper);
        p.drawRoundedRect(QRectF(2, 2, 12, 12), 1.5, 1.5);
        SetPen(p, c, 2.0);
        p.drawPolyline(QPolygonF{{4.5, 8}, {7, 11}, {12, 4.5}});
        break;
    case TGlyph::Delegation:
        PersonShape(p, 5.5, 1.5, 0.9, c);
        Arrow(p, {8.5, 11}, {15, 11}, QColor(40, 130, 60));
        break;
    case TGlyph::Inbox:
        SetPen(p, c.darker(150));
        p.setBrush(c.lighter(140));
        p.drawPolygon(QPolygonF{{1.5, 9}, {4.5, 9}, {5.5, 11}, {10.5, 11}, {11.5, 9}, {14.5, 9}, {14.5, 14.5}, {1.5, 14.5}});
        Arrow(p, {8, 1.5}, {8, 8.5}, c.darker(130));
        break;
    case TGlyph::Note:
        SetPen(p, c.darker(150));
        p.setBrush(c);
        // The corner at the lower right is left out here and the next polygon fills it with a
        // darker fold; both use (14, 10) and (10, 14), so the edges meet.
        p.drawPolygon(QPolygonF{{2, 2}, {14, 2}, {14, 10}, {10, 14}, {2, 14}});
        p.setBrush(c.darker(115));
        p.drawPolygon(QPolygonF{{14, 10}, {10, 10}, {10, 14}});
        Lines(p, 4, 5, 8, 2, 2.5, c.darker(170));
        break;
    case TGlyph::Person:
        PersonShape(p, 8, 1.5, 1.1, c);
        break;
    case TGlyph::ContactRecord:
        SetPen(p, Outline);
        p.setBrush(Paper);
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
        PersonShape(p, 5, 4, 0.7, c);
        Lines(p, 9, 6, 4, 3, 2.2, QColor(120, 120, 120));
        break;
    case TGlyph::Flag:
    case TGlyph::FlagOff:
        SetPen(p, Outline, 1.2);
        p.drawLine(QPointF(3.5, 1.5), QPointF(3.5, 14.5));
        // The switched-off flag ignores c: a grey outline without a filling, on the same pole and
        // in the same shape.
        SetPen(p, glyph == TGlyph::Flag ? c.darker(130) : QColor(150, 150, 150), 0.9);
        p.setBrush(glyph == TGlyph::Flag ? QBrush(c) : QBrush(Qt::NoBrush));
        p.drawPolygon(QPolygonF{{4, 2}, {13.5, 4.5}, {4, 8.5}});
        break;
    case TGlyph::Doc:
        Page(p, Paper);
        Lines(p, 5, 7, 6, 3, 2.5, c);
        break;
    case TGlyph::Book:
        SetPen(p, c.darker(150));
        p.setBrush(c);
        p.drawRoundedRect(QRectF(3, 1.5, 10.5, 13), 1, 1);
        p.setBrush(c.darker(130));
        p.drawRect(QRectF(3, 1.5, 2.5, 13));
        p.setBrush(Paper);
        p.drawRect(QRectF(7, 4, 5, 2.5));
        break;
    case TGlyph::Magnifier:
        SetPen(p, Outline, 1.4);
        p.setBrush(c.lighter(170));
        p.drawEllipse(QRectF(2, 2, 8, 8));
        SetPen(p, c.darker(150), 2.4);
        p.drawLine(QPointF(9.2, 9.2), QPointF(14, 14));
        break;
    case TGlyph::Calendar:
        SetPen(p, Outline);
        p.setBrush(Paper);
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 12), 1, 1);
        p.setBrush(c);
        p.drawRect(QRectF(1.5, 2.5, 13, 3.5));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 120, 120));
        // Six day squares, 3.5 apart across and 3 down. The last covers 10.5 to 12.5 both ways,
        // inside the sheet that ends at 14.5.
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRect(QRectF(3.5 + col * 3.5, 7.5 + row * 3, 2, 2));
        break;
    case TGlyph::Key:
        SetPen(p, c.darker(150), 1.0);
        p.setBrush(c);
        p.drawEllipse(QRectF(1.5, 4.5, 6, 6));
        SetPen(p, c.darker(150), 1.8);
        p.drawLine(QPointF(7, 7.5), QPointF(14.5, 7.5));
        p.drawLine(QPointF(12.5, 7.5), QPointF(12.5, 10.5));
        p.drawLine(QPointF(10.5, 7.5), QPointF(10.5, 10));
        break;
    case TGlyph::Lock:
        SetPen(p, Outline, 1.6);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
        SetPen(p, c.darker(150));
        p.setBrush(c);
        p.drawRoundedRect(QRectF(3, 6.5, 10, 8), 1, 1);
        break;
    case TGlyph::Clip:
    case TGlyph::NoClip: {
        // One open line bent into a paper clip. Both arcs begin exactly where the line before them
        // ends, at (10, 12) and (6, 3.5); otherwise arcTo would add a connecting stroke. The
        // negative sweep runs clockwise, so the first arc passes below and the second above.
        QPainterPath clip;
        clip.moveTo(10, 5);
        clip.lineTo(10, 12);
        clip.arcTo(QRectF(6, 10, 4, 4), 0, -180);
        clip.lineTo(6, 3.5);
        clip.arcTo(QRectF(6, 1.5, 5.5, 4), 180, -180);
        clip.lineTo(11.5, 11);
        SetPen(p, glyph == TGlyph::Clip ? c : QColor(170, 170, 170), 1.3);
        p.setBrush(Qt::NoBrush);
        p.drawPath(clip);
        // The crossed-out version has a grey clip, set above in place of c, and the red stroke has
        // to come after it to lie on top.
        if (glyph == TGlyph::NoClip) {
            SetPen(p, QColor(200, 60, 60), 1.4);
            p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
        }
        break;
    }
    case TGlyph::Trash:
    case TGlyph::Recycle:
        SetPen(p, Outline);
        p.setBrush(c);
        p.drawPolygon(QPolygonF{{3.5, 4.5}, {12.5, 4.5}, {11.5, 14.5}, {4.5, 14.5}});
        p.drawRect(QRectF(2.5, 3, 11, 1.5));
        p.drawRect(QRectF(6.5, 1.5, 3, 1.5));
        if (glyph == TGlyph::Recycle) {
            SetPen(p, QColor(255, 255, 255), 1.1);
            p.setBrush(Qt::NoBrush);
            // The arc covers 300 degrees from 30 onwards, leaving a gap of 60 degrees at the
            // right.
            p.drawArc(QRectF(5.2, 6.5, 5.6, 5.6), 30 * 16, 300 * 16);
        } else {
            SetPen(p, Paper, 0.9);
            p.drawLine(QPointF(6.5, 6.5), QPointF(6.5, 12.5));
            p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
        }
        break;
    case TGlyph::Bell:
        SetPen(p, c.darker(150));
        p.setBrush(c);
        p.drawPolygon(QPolygonF{{3, 12}, {4.5, 9}, {4.5, 6}, {6, 3.5}, {8, 2.8}, {10, 3.5}, {11.5, 6}, {11.5, 9}, {13, 12}});
        p.drawEllipse(QPointF(8, 13.3), 1.4, 1.4);
        break;
    case TGlyph::Sync:
        SetPen(p, c, 1.6);
        p.setBrush(Qt::NoBrush);
        // Two arcs of 140 degrees leave gaps of 40 degrees at the right and left, and the short
        // arrows sit there. The second arrow is the first turned half round about (8, 8); a change
        // to one needs the matching change to the other.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 20 * 16, 140 * 16);
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 200 * 16, 140 * 16);
        Arrow(p, {12.6, 5.6}, {13.2, 7.6}, c, 1.2);
        Arrow(p, {3.4, 10.4}, {2.8, 8.4}, c, 1.2);
        break;
    case TGlyph::Bulb:
        SetPen(p, c.darker(160));
        p.setBrush(c);
        p.drawEllipse(QRectF(3.5, 1.5, 9, 9));
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(QRectF(5.5, 10, 5, 4));
        break;
    case TGlyph::Pen:
        SetPen(p, c.darker(150), 0.8);
        p.setBrush(c);
        p.drawPolygon(QPolygonF{{11, 1.5}, {14.5, 5}, {5.5, 14}, {2, 14.5}, {2.5, 10.5}});
        p.setBrush(QColor(240, 210, 150));
        // The tip reuses three corners of the body, so it covers the body's lower end without a
        // seam. Move these points in both polygons together.
        p.drawPolygon(QPolygonF{{2.5, 10.5}, {5.5, 14}, {2, 14.5}});
        break;
    case TGlyph::Plus:
        SetPen(p, c, 2.4);
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case TGlyph::Minus:
        SetPen(p, c, 2.4);
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case TGlyph::Cross:
        SetPen(p, c, 2.2);
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case TGlyph::Save:
        SetPen(p, c.darker(150));
        p.setBrush(c);
        p.drawPolygon(QPolygonF{{2, 2}, {12.5, 2}, {14, 3.5}, {14, 14}, {2, 14}});
        p.setBrush(Paper);
        p.drawRect(QRectF(4.5, 2, 7, 4.5));
        p.drawRect(QRectF(4, 9, 8, 5));
        break;
    case TGlyph::Refresh:
        CircleArrow(p, true, c);
        break;
    case TGlyph::Printer:
        SetPen(p, Outline);
        p.setBrush(Paper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(c);
        p.drawRoundedRect(QRectF(1.5, 6, 13, 6), 1, 1);
        p.setBrush(Paper);
        p.drawRect(QRectF(4.5, 10, 7, 4.5));
        break;
    case TGlyph::Export:
        SetPen(p, Outline);
        p.setBrush(Paper);
        p.drawRect(QRectF(1.5, 4.5, 9, 10));
        Arrow(p, {6, 9.5}, {14.5, 2.5}, c);
        break;
    case TGlyph::Scissors:
        SetPen(p, c, 1.3);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 10, 4, 4));
        p.drawEllipse(QRectF(10, 10, 4, 4));
        p.drawLine(QPointF(5.2, 10.5), QPointF(11.5, 1.5));
        p.drawLine(QPointF(10.8, 10.5), QPointF(4.5, 1.5));
        break;
    case TGlyph::Copy:
        SetPen(p, Outline);
        p.setBrush(Paper);
        p.drawRect(QRectF(2, 1.5, 8, 10));
        p.setBrush(c.lighter(170));
        // The second sheet is offset and filled, so it hides the part of the first behind it.
        p.drawRect(QRectF(6, 4.5, 8, 10));
        break;
    case TGlyph::Paste:
        SetPen(p, c.darker(150));
        p.setBrush(c);
        p.drawRoundedRect(QRectF(2, 2.5, 10, 12), 1, 1);
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(QRectF(4.5, 1.5, 5, 2.5));
        SetPen(p, Outline);
        p.setBrush(Paper);
        p.drawRect(QRectF(7, 7, 7, 7.5));
        break;
    case TGlyph::ArrowUp:
        Arrow(p, {8, 14}, {8, 2}, c, 2.0);
        break;
    case TGlyph::ArrowDown:
        Arrow(p, {8, 2}, {8, 14}, c, 2.0);
        break;
    case TGlyph::Check:
        SetPen(p, c, 2.4);
        p.drawPolyline(QPolygonF{{2.5, 8.5}, {6.5, 12.5}, {13.5, 3.5}});
        break;
    case TGlyph::Gear:
        SetPen(p, c.darker(150), 2.6);
        // Eight teeth, 45 degrees apart. They start at radius 4.5, inside the disc of 4.8 painted
        // next, which hides their inner ends. With the round cap of 1.3 they reach 7.6 from the
        // centre, still within the grid's 8.
        for (int i = 0; i < 8; ++i) {
            const double a = i * std::numbers::pi / 4;
            p.drawLine(QPointF(8 + 4.5 * std::cos(a), 8 + 4.5 * std::sin(a)),
                       QPointF(8 + 6.3 * std::cos(a), 8 + 6.3 * std::sin(a)));
        }
        SetPen(p, c.darker(150), 1.0);
        p.setBrush(c);
        p.drawEllipse(QPointF(8, 8), 4.8, 4.8);
        p.setBrush(Paper);
        // The hole is painted in the paper colour, so it is not transparent on a coloured
        // background.
        p.drawEllipse(QPointF(8, 8), 1.8, 1.8);
        break;
    case TGlyph::Help:
        SetPen(p, c.darker(140));
        p.setBrush(c);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        SetPen(p, Paper, 1.8);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(5.5, 4, 5, 4.5), 180 * 16, -250 * 16);
        p.drawLine(QPointF(8, 8.8), QPointF(8, 9.8));
        // A single point shows as a dot as wide as the pen, 1.8 units, thanks to the round cap.
        p.drawPoint(QPointF(8, 12));
        break;
    case TGlyph::ExpandBox:
    case TGlyph::CollapseBox:
        SetPen(p, Outline);
        p.setBrush(Paper);
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        SetPen(p, c, 1.6);
        p.drawLine(QPointF(5, 8), QPointF(11, 8));
        if (glyph == TGlyph::ExpandBox)
            p.drawLine(QPointF(8, 5), QPointF(8, 11));
        break;
    case TGlyph::Bold: {
        QFont f(QStringLiteral("Sans"));
        f.setPixelSize(13);
        f.setBold(true);
        Letter(p, QStringLiteral("B"), f, c);
        break;
    }
    case TGlyph::Italic: {
        QFont f(QStringLiteral("Serif"));
        f.setPixelSize(13);
        f.setItalic(true);
        Letter(p, QStringLiteral("I"), f, c);
        break;
    }
    case TGlyph::Underline:
    case TGlyph::StrikeOut: {
        QFont f(QStringLiteral("Sans"));
        f.setPixelSize(12);
        Letter(p, glyph == TGlyph::Underline ? QStringLiteral("U") : QStringLiteral("S"), f, c);
        SetPen(p, c, 1.2);
        if (glyph == TGlyph::Underline)
            p.drawLine(QPointF(4, 14.5), QPointF(12, 14.5));
        else
            p.drawLine(QPointF(3, 7.5), QPointF(13, 7.5));
        break;
    }
    case TGlyph::FontColor:
    case TGlyph::BackColor: {
        // The highlight behind the letter is a fixed yellow and must come before the text. In both
        // glyphs c colours only the bar at the bottom.
        if (glyph == TGlyph::BackColor) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 235, 80));
            p.drawRect(QRectF(1.5, 2, 13, 10));
        }
        QFont f(QStringLiteral("Sans"));
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Outline);
        p.drawText(QRectF(0, 0, 16, 12), Qt::AlignCenter, QStringLiteral("A"));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRect(QRectF(1.5, 12.5, 13, 2.5));
        break;
    }
    case TGlyph::AlignLeft:
    case TGlyph::AlignCenter:
    case TGlyph::AlignRight:
    case TGlyph::AlignJustify: {
        SetPen(p, c, 1.3);
        for (int i = 0; i < 5; ++i) {
            // Rows 0, 2 and 4 are 12 wide and fill x 2 to 14 in every variant, so the short rows
            // alone show the alignment: 8 wide, they start at 2, 4 or 6 for left, centre and
            // right. Justify has no short rows.
            const double w = (i % 2 == 0 || glyph == TGlyph::AlignJustify) ? 12 : 8;
            double x = 2;
            if (glyph == TGlyph::AlignCenter)
                x = 8 - w / 2;
            else if (glyph == TGlyph::AlignRight)
                x = 14 - w;
            p.drawLine(QPointF(x, 3 + i * 2.5), QPointF(x + w, 3 + i * 2.5));
        }
        break;
    }
    case TGlyph::Bullets:
    case TGlyph::Numbering:
        for (int i = 0; i < 3; ++i) {
            const double y = 3.5 + i * 4.5;
            // Has to be set again in each round, since the text line at the end of the previous
            // one switched the pen on and the marker is drawn without an outline.
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            if (glyph == TGlyph::Bullets)
                p.drawEllipse(QPointF(3, y), 1.4, 1.4);
            else
                p.drawRect(QRectF(1.8, y - 1.5, 1.2 + i * 0.6, 3));
            SetPen(p, Outline, 1.2);
            p.drawLine(QPointF(6, y), QPointF(14, y));
        }
        break;
    case TGlyph::Indent:
    case TGlyph::Outdent:
        // Five text lines from x 7 to 14, at y 3 to 13. The arrow keeps to the free strip on the
        // left, level with the middle line; only its direction tells the two glyphs apart.
        Lines(p, 7, 3, 7, 5, 2.5, Outline);
        if (glyph == TGlyph::Indent)
            Arrow(p, {1.5, 8}, {5.5, 8}, c, 1.4);
        else
            Arrow(p, {5.5, 8}, {1.5, 8}, c, 1.4);
        break;
    case TGlyph::Picture:
        SetPen(p, Outline);
        p.setBrush(QColor(200, 230, 250));
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(QPolygonF{{2, 13}, {6.5, 7}, {9.5, 10.5}, {11, 9}, {14, 13}});
        p.setBrush(QColor(250, 200, 40));
        p.drawEllipse(QPointF(11, 5.5), 1.5, 1.5);
        break;
    case TGlyph::Table:
        SetPen(p, c.darker(140), 1.0);
        p.setBrush(Paper);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.drawLine(QPointF(1.5, 6), QPointF(14.5, 6));
        p.drawLine(QPointF(1.5, 9.75), QPointF(14.5, 9.75));
        p.drawLine(QPointF(6, 2.5), QPointF(6, 13.5));
        p.drawLine(QPointF(10.25, 2.5), QPointF(10.25, 13.5));
        break;
    case TGlyph::Link:
        SetPen(p, c, 1.6);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1.5, 5.5, 7.5, 5), 2.5, 2.5);
        p.drawRoundedRect(QRectF(7, 5.5, 7.5, 5), 2.5, 2.5);
        break;
    case TGlyph::Line:
        SetPen(p, c, 2.0);
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        break;
    case TGlyph::Undo:
        CircleArrow(p, false, c);
        break;
    case TGlyph::Redo:
        CircleArrow(p, true, c);
        break;
    case TGlyph::NextAction:
        SetPen(p, c.darker(140));
        p.setBrush(c);
        p.drawPolygon(QPolygonF{{2, 4}, {9, 4}, {9, 1.5}, {15, 8}, {9, 14.5}, {9, 12}, {2, 12}});
        break;
    case TGlyph::Open:
        FolderShape(p, c);
        Arrow(p, {8, 13}, {8, 7.5}, QColor(40, 110, 200), 1.4);
        break;
    }
}

} // namespace

// The callback may capture the arguments by reference because Paint runs it before returning and
// does not keep it.
QIcon Glyph(TGlyph glyph, int size, const QColor& color)
{
    return Paint(size, size, [&](QPainter& p) { DrawGlyph(p, glyph, color); });
}

// Shows the number as dots as well as by colour, so the icon can be read without telling colours
// apart. Out-of-range values still give an icon: 0 has the fallback colour and one dot, 7 the same
// colour and four dots.
QIcon Quadrant(int quadrant, int size)
{
    return Paint(size, size, [&](QPainter& p) {
        const QColor c = QuadrantColor(quadrant);
        SetPen(p, c.darker(140));
        p.setBrush(c);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2.5, 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // Row n - 1 holds the positions for n dots. The unused places in shorter rows are (0, 0),
        // so the loop must stop at n.
        static const QPointF dots[4][4] = {{{8, 8}},
                                           {{5.5, 8}, {10.5, 8}},
                                           {{8, 5}, {5, 10.5}, {11, 10.5}},
                                           {{5.5, 5.5}, {10.5, 5.5}, {5.5, 10.5}, {10.5, 10.5}}};
        const int n = qBound(1, quadrant, 4);
        for (int i = 0; i < n; ++i)
            p.drawEllipse(dots[n - 1][i], 1.6, 1.6);
    });
}

// Five stars are drawn side by side, the first count of them filled. Each takes 16 units, so width
// should be five times height for all to fit, such as 80 by 16; a narrower pixmap cuts off the
// right-hand ones. A count of 0 or less fills none, 5 or more fills all.
QIcon Stars(int count, int width, int height)
{
    return Paint(width, height, [&](QPainter& p) {
        for (int i = 0; i < 5; ++i) {
            const QPolygonF star = StarPolygon(QPointF(8 + i * 16, 8.5), 7, 3);
            if (i < count) {
                SetPen(p, QColor(200, 140, 0), 0.7);
                p.setBrush(QColor(255, 196, 0));
            } else {
                SetPen(p, QColor(180, 180, 180), 0.7);
                p.setBrush(Qt::NoBrush);
            }
            p.drawPolygon(star);
        }
    });
}

// Derives a shape and a colour from a number, so the same index gives the same picture. Index 20
// takes shape 20 % 16 = 4, the note, and hue 940 % 360 = 220. The index must not be negative, as %
// keeps the sign. Reordering or extending the list changes the pictures of existing indexes.
QIcon KnowledgePicture(int index, int size)
{
    static const TGlyph shapes[] = {TGlyph::Doc,    TGlyph::Book,     TGlyph::Folder, TGlyph::Bulb,
                                    TGlyph::Note,   TGlyph::Calendar, TGlyph::Person, TGlyph::Pen,
                                    TGlyph::Flag,   TGlyph::Key,      TGlyph::Picture, TGlyph::Table,
                                    TGlyph::Gear,   TGlyph::Link,     TGlyph::Help,   TGlyph::Bell};
    constexpr int shapeCount = sizeof(shapes) / sizeof(shapes[0]);
    // 47 and 360 have no common factor, so the hue repeats only after 360 indexes and neighbours
    // differ clearly. Index 16 has the shape of index 0 again, but hue 32 instead of 0.
    const int hue = (index * 47) % 360;
    const QColor color = QColor::fromHsv(hue, 150, 210);
    return Glyph(shapes[index % shapeCount], size, color);
}

// Sizes follow the height: at 90 the mark is 45 pixels, its top is at 22, the letters are 30
// pixels and the text starts at x 83. The height should be at least 3, since a font pixel size of
// 0 is not valid.
QPixmap Banner(int width, int height)
{
    QPixmap pixmap(width, height);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(38, 104, 178));
    sky.setColorAt(1, QColor(132, 190, 240));
    // The gradient covers the whole pixmap, so no clearing is needed beforehand.
    p.fillRect(pixmap.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    // Both discs have their centres outside the picture and are cut by its edge: this one rises to
    // 0.2 of the height from below, the next hangs down to 0.4 from above.
    p.drawEllipse(QPointF(width * 0.85, height * 1.1), height * 0.9, height * 0.9);
    p.drawEllipse(QPointF(width * 0.1, -height * 0.2), height * 0.6, height * 0.6);
    const int mark = height / 2;
    // The icon is made at the size it is drawn, so it need not be rescaled.
    Glyph(TGlyph::Calendar, mark, QColor(230, 80, 70)).paint(&p, QRect(24, (height - mark) / 2, mark, mark));
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(height / 3);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // The rectangle is as wide as the banner though it starts further right, so text too long for
    // the space is cut at the pixmap's edge.
    p.drawText(QRect(24 + mark + 14, 0, width, height), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Daymark"));
    p.end();
    return pixmap;
}

} // namespace IconPainter
