#pragma once
// TFmRemindPop: one sliding reminder pop-up. A borderless tool window that
// stays on top without taking the focus; it rises out of the bottom edge of
// its place (the bottom-right corner of the work area, or higher when
// others are open: TRemindPop stacks them), stays, and sinks back into the
// same edge, then closes and frees itself.
//
// - Texts (title and text) come from records and are always shown as
//   plain text: a subject "<b>x</b>" shows those characters. The title
//   keeps to one line, cut with an ellipsis; the text wraps within its box
//   and stands centred in it (whole lines only when it is longer).
// - Sliding: ScrollSpeed pixels per 100 ms step in both directions (300 x
//   120 slides in 12 steps). With click-hide the window stays until it is
//   clicked; otherwise tmrExit starts the slide out TimeOut seconds after
//   it was fully shown.
// - Clicks: the window, its title or its close mark slide it out and
//   raise the component's Click; the text raises URLClick and the window
//   stays; the snooze link (only when offered) slides it out and raises
//   SnoozeClick. The text is underlined while the mouse is over it.
// - The bottom strip (138 x 3 pixels) and the background gradient are
//   painted in code.
//
// Main thread only.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QTimer;
class TRemindPop;

class TFmRemindPop : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int PopHeight READ PopHeight WRITE SetPopHeight)
public:
    explicit TFmRemindPop(TRemindPop* ARemindPop);
    ~TFmRemindPop() override;

    // Takes the texts and the record's identity and starts sliding in at the
    // place set before (SetPlace).
    void ShowPopUp(int AUserTag, const QString& ARemindID, int ATag, int AType, const QString& ATitle,
                   const QString& AText);
    // Starts sliding out (a window already sliding out goes on).
    void HidePopUp();
    // A new title while the window is open (one line, cut as at first).
    void SetTitle(const QString& ATitle);
    // Runs a slide that is under way to its end at once.
    void FinishSlide();

    void SetRemindClickHide(bool AValue) { FRemindClickHide = AValue; }
    bool RemindClickHide() const { return FRemindClickHide; }
    void SetCanSnooze(bool AValue) { FCanSnooze = AValue; }
    // The window's right and bottom edges on the screen, both exclusive.
    void SetPlace(int ARight, int ABottom);
    // The number the reminder module gave the pop-up.
    void SetItemId(int AValue) { FItemId = AValue; }
    int ItemId() const { return FItemId; }

    int UserTag() const { return FUserTag; }
    QString RemindID() const { return FRemindID; }
    int Tag() const { return FTag; }
    int RemindType() const { return FRemindType; }
    int MaxHeight() const { return FMaxHeigth; }

    int PopHeight() const { return FPopHeight; }
    void SetPopHeight(int AValue);
    bool SlidingIn() const;
    bool SlidingOut() const;
    bool FullyShown() const;

    // The strip along the bottom edge.
    static QImage MsnStrip();

    QLabel* lblTitle;
    QLabel* lblTxt;
    QLabel* lblSnooze;
    QLabel* lblClose;
    QTimer* tmrExit;

public slots:
    // tmrExit ran out: the window starts sliding out.
    void ExitTimeout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ClickWindow();
    void Slide(int ATarget);
    void SlideFinished();
    void MakeGradient();
    void ApplyTitleText();
    void LayoutText();

    QPointer<TRemindPop> FRemindPop;
    QString FRemindID;
    int FUserTag = 0;
    int FTag = 0;
    int FRemindType = 0;
    int FItemId = 0;
    QString FTitle;
    QImage FBmpGradient;
    QImage FMsnBottom;
    int FMaxHeigth = 0;
    int FPopHeight = 0;
    int FRight = 0;
    int FBottom = 0;
    int FScrollSpeed = 10;
    bool FRemindClickHide = false;
    bool FCanSnooze = false;
    bool FClosed = false;
    QFont FTxtFont;
    QFont FTxtOverFont;
    QPropertyAnimation* FSlide;
};
