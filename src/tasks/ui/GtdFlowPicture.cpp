/*
 * Paints a fixed-size flow chart for sorting inbox items and turns left presses on its command
 * boxes into the BoxPressed signal. Painting and hit testing both take their rectangles from the
 * Boxes table through BoxRect, so a box is pressed where it is drawn. Arrows, questions and side
 * notes use literal coordinates in paintEvent, so moving a box in the table means moving its
 * arrows by hand. SetActive gates presses and the hand cursor, but not the painting.
 */
#include "core/Utf8Text.h"
#include "tasks/ui/GtdFlowPicture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// left, top, right, bottom
constexpr int Boxes[TGtdFlowPicture::fbCount][4] = {
    {159, 80, 249, 112},  // inbox
    {9, 165, 98, 198},    // project
    {8, 258, 99, 291},    // meeting
    {307, 173, 401, 207}, // delete
    {308, 258, 400, 292}, // note
    {309, 343, 399, 376}, // knowledge
    {308, 560, 401, 595}, // task
    {6, 560, 99, 595},    // delegation
};

// Indexed by TBox like Boxes, so both tables must follow the enum's order.
const char* const Captions[TGtdFlowPicture::fbCount] = {
    "工作篮", "转为项目", "转为会议", "删除", "转为备忘", "转为知识", "转为工作任务", "转为委托任务",
};

const QColor Ink(0x33, 0x44, 0x55);
const QColor Action(0xdc, 0xe9, 0xf7);
const QColor ActionEdge(0x3b, 0x6e, 0xa8);
const QColor Question(0xff, 0xf4, 0xd6);
const QColor QuestionEdge(0xc0, 0x8a, 0x1e);
const QColor Trash(0xf6, 0xdc, 0xdc);
const QColor TrashEdge(0xa8, 0x3b, 0x3b);

// Saving and restoring the painter keeps the bold font and the pen from reaching the caller;
// DrawQuestion and DrawArrow do leave their last pen set.
void DrawBox(QPainter& p, const QRect& r, const QString& text, const QColor& fill, const QColor& edge, bool bold)
{
    p.save();
    QPainterPath path;
    path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(path, fill);
    p.setPen(QPen(edge, 1.5));
    p.drawPath(path);
    QFont font = p.font();
    font.setBold(bold);
    p.setFont(font);
    p.setPen(Ink);
    p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text);
    p.restore();
}

void DrawQuestion(QPainter& p, const QRect& r, const QString& text)
{
    // The centre comes from the QRectF, but right() and bottom() of a QRect name the last pixel:
    // for (139, 150, 130, 70) the corners are x 139 and 268, y 150 and 219, around (204, 185).
    const QPointF c = QRectF(r).center();
    const QPolygonF diamond{QPointF(r.left(), c.y()), QPointF(c.x(), r.top()), QPointF(r.right(), c.y()),
                            QPointF(c.x(), r.bottom())};
    p.setBrush(Question);
    p.setPen(QPen(QuestionEdge, 1.5));
    p.drawPolygon(diamond);
    p.setBrush(Qt::NoBrush);
    p.setPen(Ink);
    p.drawText(r, Qt::AlignCenter, text);
}

void DrawArrow(QPainter& p, const QPointF& from, const QPointF& to, const QString& label = {})
{
    p.setPen(QPen(Ink, 1.4));
    p.drawLine(from, to);
    // The head's two back corners lie 8 pixels from the tip, 0.4 radians to either side of the
    // shaft. An arrow straight down to (204, 80) gets them at about (200.9, 72.6) and (207.1,
    // 72.6).
    const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());
    const QPointF a = to - QPointF(std::cos(angle - 0.4) * 8, std::sin(angle - 0.4) * 8);
    const QPointF b = to - QPointF(std::cos(angle + 0.4) * 8, std::sin(angle + 0.4) * 8);
    p.setBrush(Ink);
    p.drawPolygon(QPolygonF{to, a, b});
    p.setBrush(Qt::NoBrush);
    if (!label.isEmpty()) {
        // Beside a vertical arrow, above a horizontal one.
        const QPointF mid = (from + to) / 2;
        // Under one pixel of sideways travel counts as vertical. The slightly slanted arrow from
        // (269, 185) to (307, 190) takes the other branch, its label centred over x 288.
        if (std::abs(to.x() - from.x()) < 1)
            p.drawText(QRectF(mid.x() + 5, mid.y() - 8, 20, 16), Qt::AlignLeft | Qt::AlignVCenter, label);
        else
            p.drawText(QRectF(mid.x() - 20, mid.y() - 17, 40, 14), Qt::AlignCenter, label);
    }
}

} // namespace

TGtdFlowPicture::TGtdFlowPicture(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("imgGtdFlow"));
    // The chart is laid out in absolute pixels and never scaled, so the widget must keep this
    // size.
    setFixedSize(410, 675);
    // Without tracking, move events arrive only while a button is held, and the hover cursor would
    // not change.
    setMouseTracking(true);
}

QRect TGtdFlowPicture::BoxRect(TBox ABox)
{
    const int* b = Boxes[ABox];
    // The table's right and bottom are exclusive, while this QRect constructor takes the last
    // pixel inside. The inbox, 159 to 249, ends at x 248 and is 90 wide.
    return QRect(QPoint(b[0], b[1]), QPoint(b[2] - 1, b[3] - 1));
}

// The inbox is left out, so a press on it gives nullopt. The boxes do not overlap, so the order of
// the search does not matter.
std::optional<TGtdFlowPicture::TBox> TGtdFlowPicture::CommandAt(const QPoint& APoint)
{
    for (TBox box : {fbProject, fbMeeting, fbTask, fbDelegation, fbNotandum, fbKnowledge, fbDelete}) {
        if (BoxRect(box).contains(APoint))
            return box;
    }
    return std::nullopt;
}

// Counts the inbox as well, unlike CommandAt; it serves only the cursor.
bool TGtdFlowPicture::InBox(const QPoint& APoint)
{
    for (int box = 0; box < fbCount; ++box) {
        if (BoxRect(TBox(box)).contains(APoint))
            return true;
    }
    return false;
}

// Switching off drops a hand cursor that is already showing; after switching on, the next mouse
// move brings it.
void TGtdFlowPicture::SetActive(bool AActive)
{
    FActive = AActive;
    if (!FActive)
        unsetCursor();
}

// Each arrow is painted before the shape it points to, so the shape's edge lies over the tip.
void TGtdFlowPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    QFont font = p.font();
    // A pixel size matches the pixel layout; a point size would grow with the screen's resolution
    // and could overflow the boxes.
    font.setPixelSize(12);
    p.setFont(font);

    // Capture: everything that has your attention goes into the inbox.
    DrawBox(p, QRect(119, 14, 170, 34), U("收集：想法、事务、承诺"), QColor(0xee, 0xee, 0xee), Ink, false);
    DrawArrow(p, QPointF(204, 48), QPointF(204, 80));
    DrawBox(p, BoxRect(fbInbox), U(Captions[fbInbox]), Action, ActionEdge, true);

    // Is it actionable?
    const QRect actionable(139, 150, 130, 70);
    DrawArrow(p, QPointF(204, 112), QPointF(204, 150));
    DrawQuestion(p, actionable, U("需要行动吗？"));
    // No: trash, incubate, reference.
    DrawArrow(p, QPointF(269, 185), QPointF(307, 190), U("否"));
    DrawBox(p, BoxRect(fbDelete), U(Captions[fbDelete]), Trash, TrashEdge, true);
    p.setPen(QPen(Ink, 1.4));
    // This trunk leaves the slanted arrow above at x 285, where that arrow has reached y 187 (185
    // + 5 * 16 / 38), and feeds the two boxes below.
    p.drawLine(QPointF(285, 187), QPointF(285, 359));
    DrawArrow(p, QPointF(285, 275), QPointF(308, 275));
    DrawArrow(p, QPointF(285, 359), QPointF(309, 359));
    DrawBox(p, BoxRect(fbNotandum), U(Captions[fbNotandum]), Action, ActionEdge, true);
    DrawBox(p, BoxRect(fbKnowledge), U(Captions[fbKnowledge]), Action, ActionEdge, true);
    p.setPen(Ink);
    p.drawText(QRect(300, 208, 108, 48), Qt::AlignCenter | Qt::TextWordWrap, U("以后再说或留作参考"));

    // Yes: several steps make a project; a gathering makes a meeting.
    const QRect multiStep(139, 240, 130, 70);
    DrawArrow(p, QPointF(204, 220), QPointF(204, 240), U("是"));
    DrawQuestion(p, multiStep, U("需要多个步骤吗？"));
    p.setPen(QPen(Ink, 1.4));
    // The branch splits at x 120: up to y 181, the middle of the project box (165 to 198), and
    // straight on at y 275 to the meeting box.
    p.drawLine(QPointF(139, 275), QPointF(120, 275));
    p.drawLine(QPointF(120, 181), QPointF(120, 275));
    DrawArrow(p, QPointF(120, 181), QPointF(98, 181), U("是"));
    DrawArrow(p, QPointF(120, 275), QPointF(99, 275));
    DrawBox(p, BoxRect(fbProject), U(Captions[fbProject]), Action, ActionEdge, true);
    DrawBox(p, BoxRect(fbMeeting), U(Captions[fbMeeting]), Action, ActionEdge, true);
    p.setPen(Ink);
    p.drawText(QRect(4, 294, 100, 40), Qt::AlignCenter | Qt::TextWordWrap, U("需要与人商议"));

    // The next action.
    const QRect next(129, 340, 150, 40);
    DrawArrow(p, QPointF(204, 310), QPointF(204, 340), U("否"));
    DrawBox(p, next, U("下一步行动是什么？"), QColor(0xee, 0xee, 0xee), Ink, false);
    const QRect twoMinutes(134, 400, 140, 70);
    DrawArrow(p, QPointF(204, 380), QPointF(204, 400));
    DrawQuestion(p, twoMinutes, U("两分钟内能完成？"));
    DrawArrow(p, QPointF(274, 435), QPointF(318, 435), U("是"));
    DrawBox(p, QRect(318, 420, 82, 30), U("立即执行"), QColor(0xe3, 0xf3, 0xdf), QColor(0x3c, 0x8a, 0x3c), false);
    const QRect mine(139, 490, 130, 60);
    DrawArrow(p, QPointF(204, 470), QPointF(204, 490), U("否"));
    DrawQuestion(p, mine, U("由我来做吗？"));
    // Delegate it, or defer it as a task of one's own.
    p.setPen(QPen(Ink, 1.4));
    // Both answers run sideways until they stand over the middle of their box, x 52 for 6 to 99
    // and x 354 for 308 to 401, then turn down.
    p.drawLine(QPointF(139, 520), QPointF(52, 520));
    DrawArrow(p, QPointF(52, 520), QPointF(52, 560), U("否"));
    p.drawLine(QPointF(269, 520), QPointF(354, 520));
    DrawArrow(p, QPointF(354, 520), QPointF(354, 560), U("是"));
    DrawBox(p, BoxRect(fbDelegation), U(Captions[fbDelegation]), Action, ActionEdge, true);
    DrawBox(p, BoxRect(fbTask), U(Captions[fbTask]), Action, ActionEdge, true);
    p.setPen(Ink);
    p.drawText(QRect(0, 600, 110, 40), Qt::AlignCenter | Qt::TextWordWrap, U("交给别人，等待结果"));
    p.drawText(QRect(298, 600, 112, 40), Qt::AlignCenter | Qt::TextWordWrap, U("安排时间，自己完成"));
    // The local font is still the plain one, since DrawBox sets bold on its own copy.
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(QColor(0x88, 0x88, 0x88));
    p.drawText(QRect(0, 648, 410, 24), Qt::AlignCenter, U("点击方框，处理选中的工作篮"));
}

// Acts on the press, not the release. The base handler is not called, so the event stays accepted
// and does not pass to the parent, even when nothing is emitted.
void TGtdFlowPicture::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton || !FActive)
        return;
    if (const std::optional<TBox> box = CommandAt(AEvent->position().toPoint()))
        emit BoxPressed(*box);
}

void TGtdFlowPicture::mouseMoveEvent(QMouseEvent* AEvent)
{
    if (FActive && InBox(AEvent->position().toPoint()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// The hand goes away after a click until the next move over a box sets it again.
void TGtdFlowPicture::mouseReleaseEvent(QMouseEvent*)
{
    unsetCursor();
}

void TGtdFlowPicture::leaveEvent(QEvent*)
{
    unsetCursor();
}
