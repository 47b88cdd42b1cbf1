/*
 * Runs a view's drag and lets the drop side tell whether it began in that same view. Run stamps
 * the data with a mark built by MarkOf, and IsFrom builds the mark again and compares the bytes,
 * so both ends depend on its one form. Apart from that, HoldDoubleClick installs an event filter
 * that keeps its own flag from the double click until the release.
 */
#include "forms/ViewDrag.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeView>

namespace ViewDrag {

const QString MarkMimeType = QStringLiteral("application/x-daymark-view-drag");

namespace {

// The process number in decimal, a colon and the view's address in hexadecimal: process 4321 with
// a view at 0x55d0 gives 4321:55d0. The address alone would not do, since two processes may use
// the same one.
QByteArray MarkOf(const QAbstractItemView* AView)
{
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(reinterpret_cast<quintptr>(AView), 16);
}

// Watches a viewport for the press of a double click, and swallows its
// moves until the button is let go.
class TDoubleClickHold : public QObject {
public:
    explicit TDoubleClickHold(QAbstractItemView* AView) : QObject(AView)
    {
        AView->viewport()->installEventFilter(this);
    }

protected:
    // Only moves are swallowed; presses, releases and the double click itself go on to the view.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        switch (AEvent->type()) {
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton)
                FHeld = true;
            break;
        case QEvent::MouseButtonPress:
            // A press the platform told as a press is no double click's.
            FHeld = false;
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton)
                FHeld = false;
            break;
        case QEvent::MouseMove:
            if (!FHeld)
                break;
            // The release went elsewhere (another window took the mouse).
            if (!(static_cast<QMouseEvent*>(AEvent)->buttons() & Qt::LeftButton)) {
                FHeld = false;
                break;
            }
            AEvent->accept();
            return true;
        default:
            break;
        }
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    bool FHeld = false;
};

} // namespace

Qt::DropAction Run(QAbstractItemView* AView, const QPixmap& APicture, QMimeData* AData)
{
    auto* data = AData ? AData : new QMimeData;
    // Set after the caller's data, so the mark replaces anything AData held under this format.
    data->setData(MarkMimeType, MarkOf(AView));
    auto* drag = new QDrag(AView);
    drag->setMimeData(data);
    if (!APicture.isNull())
        drag->setPixmap(APicture);
    return drag->exec(Qt::MoveAction);
}

QModelIndexList ShownSelection(const QTreeView* AView)
{
    QModelIndexList indexes = AView->selectionModel() ? AView->selectionModel()->selectedIndexes() : QModelIndexList();
    // With column 0 hidden, a selected row of three columns leaves two indexes here. Only the
    // row's own hidden state is asked, not that of its parents.
    indexes.removeIf([AView](const QModelIndex& index) {
        return AView->isColumnHidden(index.column()) || AView->isRowHidden(index.row(), index.parent());
    });
    return indexes;
}

bool IsFrom(const QMimeData* AData, const QAbstractItemView* AView)
{
    return AData && AView && AData->hasFormat(MarkMimeType) && AData->data(MarkMimeType) == MarkOf(AView);
}

bool IsFrom(const QDropEvent* AEvent, const QAbstractItemView* AView)
{
    return AEvent && IsFrom(AEvent->mimeData(), AView);
}

void Refuse(QDragMoveEvent* AEvent)
{
    AEvent->setDropAction(Qt::IgnoreAction);
    AEvent->ignore();
}

void HoldDoubleClick(QAbstractItemView* AView)
{
    new TDoubleClickHold(AView);
}

} // namespace ViewDrag
