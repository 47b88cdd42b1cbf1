#pragma once
// TRemindPop: makes and stacks the sliding pop-up windows (TFmRemindPop)
// of one kind and carries their look: size, time-out, speed, gradient and
// fonts.
//
// Stacking: the n-th open window (n = PopCount after it opened) stands
// (n - 1) x Height above the bottom of the work area, taken modulo the
// screen height rounded down to whole windows, so the stack starts again at
// the bottom once it would pass the top. PopCount falls whenever any window
// closes, so a new window may cover one still open. A screen lower than one
// window stacks every window at the bottom.
//
// The windows have no parent; each frees itself when it closed. Windows
// still open when the component goes are freed with it.
//
// Main thread only.
#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>

class TFmRemindPop;

enum TOrientation : int {
    mbHorizontal = 0,
    mbVertical = 1,
};

class TRemindPop : public QObject {
    Q_OBJECT
public:
    explicit TRemindPop(QObject* AParent = nullptr);
    ~TRemindPop() override;

    // Opens one more pop-up window; answers it (it frees itself).
    TFmRemindPop* ShowPopUp(int AUserTag, const QString& ARemindID, int ATag, int AType, const QString& ATitle,
                            const QString& AText, bool ARemindClickHide, bool ACanSnooze = false);
    // One window closed.
    void DecPopCount();

    // The distance of the n-th window's bottom edge above the bottom of the
    // work area.
    static int StackPosY(int APopCount, int AHeight, int AScreenHeight);

    int Width() const { return FWidth; }
    void SetWidth(int AValue);
    int Height() const { return FHeight; }
    void SetHeight(int AValue);
    // Seconds.
    int TimeOut() const { return FTimeOut; }
    void SetTimeOut(int AValue);
    // Pixels per step, 1 to 50.
    int ScrollSpeed() const { return FScrollSpeed; }
    void SetScrollSpeed(int AValue);
    TOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TOrientation AValue) { FOrientation = AValue; }
    QColor GradientColorStart() const { return FGradientColorStart; }
    void SetGradientColorStart(const QColor& AValue) { FGradientColorStart = AValue; }
    QColor GradientColorEnd() const { return FGradientColorEnd; }
    void SetGradientColorEnd(const QColor& AValue) { FGradientColorEnd = AValue; }
    QFont TxtFont() const { return FTxtFont; }
    void SetTxtFont(const QFont& AValue) { FTxtFont = AValue; }
    QFont TxtOverFont() const { return FTxtOverFont; }
    void SetTxtOverFont(const QFont& AValue) { FTxtOverFont = AValue; }
    QFont TitleFont() const { return FTitleFont; }
    void SetTitleFont(const QFont& AValue) { FTitleFont = AValue; }
    int PopPosY() const { return FPopPosY; }
    int PopCount() const { return FPopCount; }

    // The windows open now, oldest first.
    QList<TFmRemindPop*> Windows() const;

    // The screen and its work area; unset: the primary screen's (tests set
    // their own).
    void SetScreenOverride(const QRect& AScreen, const QRect& AWorkArea);
    QRect ScreenGeometry() const;
    QRect WorkArea() const;

signals:
    // The text of a window was clicked.
    void URLClick(TFmRemindPop* ASender, int AUserTag, const QString& ARemindID, int ATag, int AType);
    // A window or its title was clicked.
    void Click(TFmRemindPop* ASender);
    // The snooze link of a window was clicked.
    void SnoozeClick(TFmRemindPop* ASender);
    // A window closed (any way); it is freed afterwards.
    void PopClosed(TFmRemindPop* ASender);

private:
    friend class TFmRemindPop;
    void Forget(TFmRemindPop* AWindow);

    int FWidth = 300;
    int FHeight = 185;
    int FTimeOut = 30;
    int FScrollSpeed = 10;
    TOrientation FOrientation = mbVertical;
    QColor FGradientColorStart{153, 204, 255};
    QColor FGradientColorEnd{Qt::white};
    QFont FTxtFont;
    QFont FTxtOverFont;
    QFont FTitleFont;
    int FPopPosY = 0;
    int FPopCount = 0;
    QList<QPointer<TFmRemindPop>> FWindows;
    std::optional<QRect> FScreen;
    std::optional<QRect> FWorkArea;
};
