#pragma once
// Moves a caption-less window when the user presses the left mouse button
// on one of its widgets and drags. The window manager's own move is used
// where the platform offers one; elsewhere the window follows the mouse.
#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

class TWindowDragger : public QObject {
    Q_OBJECT
public:
    // Drags widget's window from the widget (and from further widgets given
    // to AddHandle). Owned by the widget.
    explicit TWindowDragger(QWidget* handle);
    void AddHandle(QWidget* handle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> FWindow;
    QPoint FOffset;
    bool FDragging = false;
};

// Lets the window manager move the window (of AWidget) with the mouse, as a
// drag of its caption does; called from a mouse press on any part of a
// caption-less window. False when the platform cannot (the caller then
// moves the window itself; TWindowDragger does both).
bool DragWindow(QWidget* AWidget);
