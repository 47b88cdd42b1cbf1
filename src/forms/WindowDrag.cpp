/*
 * Moves a window from a press on one of its widgets. TWindowDragger watches its handles through
 * one event filter: the press first asks the platform to move the window, and only when that fails
 * do the later moves and the release do the work, through FDragging and FOffset.
 */
#include "forms/WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

TWindowDragger::TWindowDragger(QWidget* handle) : QObject(handle), FWindow(handle->window())
{
    AddHandle(handle);
}

void TWindowDragger::AddHandle(QWidget* handle)
{
    handle->installEventFilter(this);
}

bool TWindowDragger::eventFilter(QObject* watched, QEvent* event)
{
    if (!FWindow)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        FWindow = static_cast<QWidget*>(watched)->window();
        if (QWindow* w = FWindow->windowHandle(); w && w->startSystemMove())
            return true;
        FDragging = true;
        // The offset stays fixed during the drag: a press at (500, 300) with the frame at (420,
        // 280) gives (80, 20), so a move to (510, 305) puts the frame at (430, 285).
        FOffset = e->globalPosition().toPoint() - FWindow->frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!FDragging || !(e->buttons() & Qt::LeftButton))
            return false;
        FWindow->move(e->globalPosition().toPoint() - FOffset);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!FDragging)
            return false;
        FDragging = false;
        return true;
    default:
        return false;
    }
}

bool DragWindow(QWidget* AWidget)
{
    if (!AWidget)
        return false;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    QWindow* window = AWidget->window()->windowHandle();
    return window && window->startSystemMove();
}
