#include "forms/ViewDrag.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>

namespace ViewDrag {

const QString MarkMimeType = QStringLiteral("application/x-daymark-view-drag");

namespace {

QByteArray MarkOf(const QAbstractItemView* AView)
{
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(reinterpret_cast<quintptr>(AView), 16);
}

} // namespace

Qt::DropAction Run(QAbstractItemView* AView, const QPixmap& APicture, QMimeData* AData)
{
    auto* data = AData ? AData : new QMimeData;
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

} // namespace ViewDrag
