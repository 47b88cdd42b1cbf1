/*
 * Opens pop-up windows one above another and tracks them through weak pointers. ShowPopUp raises
 * the count first, derives the offset from it through StackPosY, and sets place and flags before
 * the window's own ShowPopUp runs. DecPopCount lowers the count and Forget drops the list entry;
 * these are separate steps, so neither updates the other.
 */
#include "tasks/ui/RemindPopup.h"

#include "tasks/ui/Form.RemindPop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

TRemindPop::TRemindPop(QObject* AParent) : QObject(AParent)
{
    FTxtFont = QApplication::font();
    FTxtOverFont = FTxtFont;
    FTxtOverFont.setUnderline(true);
    FTitleFont = FTxtFont;
    FTitleFont.setBold(true);
}

TRemindPop::~TRemindPop()
{
    // The member list is emptied before the first delete, so a Forget call arriving during a
    // delete cannot change the list being walked. A window already gone reads as null, and
    // deleting null does nothing.
    const QList<QPointer<TFmRemindPop>> windows = FWindows;
    FWindows.clear();
    for (const QPointer<TFmRemindPop>& window : windows)
        delete window.data();
}

void TRemindPop::SetWidth(int AValue)
{
    FWidth = std::max(AValue, 16);
}

void TRemindPop::SetHeight(int AValue)
{
    FHeight = std::max(AValue, 16);
}

void TRemindPop::SetTimeOut(int AValue)
{
    FTimeOut = std::max(AValue, 0);
}

void TRemindPop::SetScrollSpeed(int AValue)
{
    FScrollSpeed = std::clamp(AValue, 1, 50);
}

int TRemindPop::StackPosY(int APopCount, int AHeight, int AScreenHeight)
{
    if (APopCount < 1 || AHeight < 1)
        return 0;
    // Only whole windows count: 768 / 185 gives 4, so span is 740. Window 4 stands at 555, and
    // window 5 at 740 % 740 = 0, the bottom again.
    const int span = (AScreenHeight / AHeight) * AHeight;
    if (span <= 0)
        return 0;
    return int((qint64(APopCount - 1) * AHeight) % span);
}

void TRemindPop::SetScreenOverride(const QRect& AScreen, const QRect& AWorkArea)
{
    FScreen = AScreen;
    FWorkArea = AWorkArea;
}

QRect TRemindPop::ScreenGeometry() const
{
    if (FScreen)
        return *FScreen;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QRect TRemindPop::WorkArea() const
{
    if (FWorkArea)
        return *FWorkArea;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : ScreenGeometry();
}

TFmRemindPop* TRemindPop::ShowPopUp(int AUserTag, const QString& ARemindID, int ATag, int AType,
                                    const QString& ATitle, const QString& AText, bool ARemindClickHide,
                                    bool ACanSnooze)
{
    auto* window = new TFmRemindPop(this);
    // Counted before the position is taken, so the first window gets n = 1 and offset 0.
    ++FPopCount;
    FPopPosY = StackPosY(FPopCount, FHeight, ScreenGeometry().height());
    const QRect area = WorkArea();
    window->SetPlace(area.x() + area.width(), area.y() + area.height() - FPopPosY);
    window->SetRemindClickHide(ARemindClickHide);
    window->SetCanSnooze(ACanSnooze);
    FWindows.append(window);
    window->ShowPopUp(AUserTag, ARemindID, ATag, AType, ATitle, AText);
    return window;
}

void TRemindPop::DecPopCount()
{
    if (FPopCount > 0)
        --FPopCount;
}

QList<TFmRemindPop*> TRemindPop::Windows() const
{
    QList<TFmRemindPop*> windows;
    for (const QPointer<TFmRemindPop>& window : FWindows)
        if (window)
            windows.append(window.data());
    return windows;
}

void TRemindPop::Forget(TFmRemindPop* AWindow)
{
    FWindows.removeIf([AWindow](const QPointer<TFmRemindPop>& w) { return w.isNull() || w.data() == AWindow; });
}
