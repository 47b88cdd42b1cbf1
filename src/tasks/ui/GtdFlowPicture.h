#pragma once
// TGtdFlowPicture: the picture of the GTD flow beside the inbox list, 410
// by 675 pixels, drawn by the program: the inbox at the top, the questions
// of the method, and eight labelled boxes, seven of which are buttons that
// act on the selected inbox items (project, meeting, delete, note,
// knowledge, task, delegation); the inbox box only shows the hand.
//
// - A point lies in a box when left <= x < right and top <= y < bottom.
// - A left press in a box tells BoxPressed while the picture is active
//   (SetActive); the hand shows over a box only then. Releasing the button
//   and leaving the picture put the default cursor back.
// Main thread only.
#include <QRect>
#include <QWidget>

#include <array>
#include <optional>

class TGtdFlowPicture : public QWidget {
    Q_OBJECT
public:
    enum TBox { fbInbox, fbProject, fbMeeting, fbDelete, fbNotandum, fbKnowledge, fbTask, fbDelegation, fbCount };

    explicit TGtdFlowPicture(QWidget* AParent = nullptr);

    // The boxes in picture coordinates (right and bottom exclusive).
    static QRect BoxRect(TBox ABox);
    // The box a press at the point runs, tested in the order project,
    // meeting, task, delegation, note, knowledge, delete; the inbox box
    // runs nothing.
    static std::optional<TBox> CommandAt(const QPoint& APoint);
    // Whether the point lies in any of the eight boxes.
    static bool InBox(const QPoint& APoint);

    void SetActive(bool AActive);
    bool Active() const { return FActive; }
    QSize sizeHint() const override { return {410, 675}; }

signals:
    void BoxPressed(TGtdFlowPicture::TBox ABox);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    bool FActive = true;
};
