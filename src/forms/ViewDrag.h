#pragma once
// ViewDrag: a drag of a view's own rows or nodes (the task lists, the
// folder, knowledge and contact-category trees), one way for all of them.
//
// - The view starts it from its own mouse handling (QAbstractItemView with
//   drags enabled over drag-enabled rows; its startDrag hands over to Run):
//   a press on a selected row keeps the selection until the release, the
//   moves before the drag distance select nothing, the drag carries every
//   selected row, and once it is over - dropped, cancelled with Esc or let
//   go outside, the platform's drag having taken the release - the view is
//   at rest again, so the next click selects the row clicked.
// - A tree view whose first column is hidden (the key columns of the task
//   lists and the folder tree) gives its selectedIndexes as
//   ShownSelection: QTreeView's own leave out every row under a parent, so
//   that no drag of such rows would start.
// - The drag's data carry the view's mark (the process and the view), so
//   that a drop knows a drag of its own view however the platform delivers
//   it (the source it tells is gone once its drag has ended).
// - A place that takes no drop (a node onto its own child, another
//   account) refuses each move over it with no action (Refuse), so that
//   the platform shows its refusing cursor there.
// - The press of a double click drags nothing and selects nothing,
//   however far the mouse moves before the button is let go (HoldDoubleClick):
//   the double click has done what it does (opened the row's editor, a
//   node), and every row stays where it was. The press is known by itself:
//   the platform tells the second press of a double click as the double
//   click (the view never sees it as a press), before any move of it.
//
// Main thread only.
#include <QModelIndexList>
#include <QPixmap>
#include <QString>

class QAbstractItemView;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QTreeView;

namespace ViewDrag {

// The format of the mark.
extern const QString MarkMimeType;

// Runs a move drag from the view, shown by the picture (a null one: the
// platform's own), and answers the action the drop took. The data carry the
// view's mark and whatever AData holds (the drag takes it over).
Qt::DropAction Run(QAbstractItemView* AView, const QPixmap& APicture, QMimeData* AData = nullptr);

// The selected cells of the view's shown columns and rows.
QModelIndexList ShownSelection(const QTreeView* AView);

// Whether the data, or the drag event's, are those of a drag the view
// started.
bool IsFrom(const QMimeData* AData, const QAbstractItemView* AView);
bool IsFrom(const QDropEvent* AEvent, const QAbstractItemView* AView);

// Refuses a move over a place that takes no drop: ignored, with no action.
void Refuse(QDragMoveEvent* AEvent);

// Keeps the press of a double click in the view's viewport from dragging or
// selecting: until its release its moves reach no handler of the view. For
// the life of the view.
void HoldDoubleClick(QAbstractItemView* AView);

} // namespace ViewDrag
