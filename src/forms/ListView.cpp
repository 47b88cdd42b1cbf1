/*
 * Draws and drives a tree view whose rows are either group bands or data rows with an optional
 * preview strip, plus an indicator column beside it. A left press records in FPress how its row
 * was selected before the base class acts on it; the release, the start of a drag and the click
 * branch of edit() then decide from that record. The delegate's sizeHint reserves the height that
 * drawRow later splits between cells and preview, so the two must agree on PreviewHeight and on
 * which rows are groups. The indicator keeps no geometry of its own: a paint of the view's
 * viewport makes it repaint, and it then asks the view where the rows are.
 */
#include "forms/ListView.h"

#include "core/ListPresenter.h"
#include "forms/TypedText.h"
#include "forms/ViewDrag.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>

#include <utility>

namespace {

// Used for unselected rows; a selected band or preview takes the palette's highlight colours
// instead. GridLine is shared by the delegate's cell lines and the line under a preview strip, so
// the two match.
const QColor GroupBand(0xe4, 0xea, 0xf2);
const QColor GroupLine(0x7b, 0x9e, 0xbd);
const QColor GridLine(0xd0, 0xd0, 0xd0);
const QColor PreviewText(0x20, 0x40, 0xa0);

// The column is left out on purpose, so two cells of one row match. Two invalid indexes do not
// match: with no current cell, no row passes for the current one.
bool SameRow(const QModelIndex& a, const QModelIndex& b)
{
    return a.isValid() && b.isValid() && a.row() == b.row() && a.parent() == b.parent() && a.model() == b.model();
}

// Adds one range per parent, because a selection range cannot span two parents. It walks the
// model, not the view, which is how rows in closed nodes get in. Two top rows, the first with
// three children, give the ranges 0..1 at the top and 0..2 below the first.
void SelectAllBelow(const QAbstractItemModel& model, const QModelIndex& parent, QItemSelection& selection)
{
    const int rows = model.rowCount(parent);
    const int columns = model.columnCount(parent);
    // Without this, rows - 1 or columns - 1 would be -1 and the range would have invalid corners.
    if (rows == 0 || columns == 0)
        return;
    selection.select(model.index(0, 0, parent), model.index(rows - 1, columns - 1, parent));
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (model.hasChildren(index))
            SelectAllBelow(model, index, selection);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// TListView

TListView::TListView(QWidget* parent) : QTreeView(parent)
{
    setItemDelegate(new TListDelegate(this));
    setRootIsDecorated(false);
    setIndentation(16);
    // Group rows, plain rows and rows with a preview have different heights in the delegate's
    // sizeHint, so the view must ask for them row by row.
    setUniformRowHeights(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // edit() reads SelectedClicked back before it starts its own wait; taking it out here turns
    // off opening an editor by click.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setFrameShape(QFrame::NoFrame);
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    // A tree view pins its first column unless told otherwise. Since any column can now be
    // leftmost, or hidden, code that needs the left edge goes through FirstVisibleSection rather
    // than column 0.
    header()->setFirstSectionMovable(true);
    connect(header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        emit HeaderMenuRequested(header()->logicalIndexAt(pos), header()->mapToGlobal(pos));
    });
    // The press of a double click moves no row, whatever the owner opens.
    ViewDrag::HoldDoubleClick(this);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = indexAt(pos);
        // A row that is already selected keeps the whole selection, so a menu opened over several
        // rows can act on them together. Over empty space the index is invalid and the signal is
        // still emitted with it.
        if (index.isValid() && selectionModel() && !selectionModel()->isSelected(index))
            setCurrentIndex(index);
        emit RowMenuRequested(index, viewport()->mapToGlobal(pos));
    });
}

bool TListView::IsGroupRow(const QModelIndex& index) const
{
    // The isValid test matters: an absent level converts to 0, which would turn a row without that
    // role into a top-level group.
    const QVariant level = index.data(TListPresenter::LevelRole);
    return level.isValid() && level.toInt() >= 0;
}

int TListView::LevelOf(const QModelIndex& index)
{
    int level = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++level;
    return level;
}

void TListView::SetPreviewShown(bool shown)
{
    if (shown == FPreviewShown)
        return;
    FPreviewShown = shown;
    // Row heights change.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

// The text line plus 4 pixels. sizeHint adds exactly this to a data row and drawRow cuts the same
// amount off its bottom; a font height of 15 gives 19.
int TListView::PreviewHeight() const
{
    return fontMetrics().height() + 4;
}

// Walks the columns in the order shown but returns the logical number. With the order 2, 0, 1 and
// column 2 hidden the result is 0. It is also 0 when no column is visible, so callers still get a
// column number.
int TListView::FirstVisibleSection() const
{
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int section = header()->logicalIndex(visual);
        if (!header()->isSectionHidden(section))
            return section;
    }
    return 0;
}

QRect TListView::RowRect(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    // visualRect is empty for a cell in a hidden column, so the row is measured at a visible one.
    // Just its top and height are used; the width is that of the viewport, wherever the view is
    // scrolled sideways.
    const QRect cell = visualRect(index.siblingAtColumn(FirstVisibleSection()));
    if (!cell.isValid())
        return {};
    return QRect(0, cell.y(), viewport()->width(), cell.height());
}

QRect TListView::GroupArrowRect(const QModelIndex& index) const
{
    const QRect row = RowRect(index);
    if (row.isEmpty())
        return {};
    // The column position already includes horizontal scrolling, so the arrow moves with the
    // columns. With the column at 0, level 2 and an indentation of 16, x is 32 and the arrow
    // covers 34 to 47. The press handler tests the same rectangle that drawRow paints in.
    const int x = columnViewportPosition(FirstVisibleSection()) + LevelOf(index) * indentation();
    return QRect(x + 2, row.y(), 14, row.height());
}

void TListView::SelectAllRows()
{
    if (!model() || !selectionModel())
        return;
    QItemSelection selection;
    SelectAllBelow(*model(), rootIndex(), selection);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TListView::SetRowDrag(std::function<void()> ADrag)
{
    // FRowDrag is tested after the move, not ADrag, which may have been emptied by it. An empty
    // function thus switches dragging off in the view itself.
    FRowDrag = std::move(ADrag);
    setDragEnabled(bool(FRowDrag));
}

// Replaces the base class's drag: the rows are carried by FRowDrag and the offered actions are
// ignored. The Dragged mark tells the coming release to leave the selection alone.
void TListView::startDrag(Qt::DropActions)
{
    // Called by the view's own move handling, which puts the view back at
    // rest when the drag is over, however it ended.
    FPress.Dragged = true;
    FClickEdit.stop();
    if (FRowDrag)
        FRowDrag();
}

// Picks the row to select next before running ARemove, then finds it again in one of two ways: by
// persistent index when rows were taken out singly, or by position when the model was reloaded.
// With A, B, C, D in sight and B and C selected, first is 1, last is 2 and next is D; after a
// reload to A, D, position 1 gives D again.
void TListView::RemoveSelectedRows(const std::function<void()>& ARemove)
{
    QItemSelectionModel* selection = selectionModel();
    if (!selection || !model() || !selection->hasSelection()) {
        ARemove();
        return;
    }
    // A row goes as well when one of its ancestors is selected, so the parents are checked too and
    // a child of a removed node is not chosen as the next row.
    const auto removed = [selection](const QModelIndex& AIndex) {
        for (QModelIndex i = AIndex; i.isValid(); i = i.parent())
            if (selection->isSelected(i))
                return true;
        return false;
    };
    // The rows in sight, top to bottom.
    const auto shown = [this] {
        QList<QModelIndex> rows;
        for (QModelIndex i = model()->index(0, FirstVisibleSection(), rootIndex()); i.isValid(); i = indexBelow(i))
            rows << i;
        return rows;
    };
    // Persistent indexes turn invalid when their row is removed or the model is reset; that is how
    // the outcome of ARemove is read afterwards.
    QList<QPersistentModelIndex> picked;
    for (const QModelIndex& index : selection->selectedRows())
        picked << index;
    const QList<QModelIndex> before = shown();
    // Both stay -1 when the selected rows are all out of sight, for example in a closed group. The
    // searches below are then skipped and nothing new is selected.
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!removed(before[i]))
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    QPersistentModelIndex next;
    // Looks below the last removed row first. Group rows are passed over, so the selection lands
    // on a data row.
    for (qsizetype i = last + 1; first >= 0 && i < before.size() && !next.isValid(); ++i)
        if (!removed(before[i]) && !IsGroupRow(before[i]))
            next = before[i];
    for (qsizetype i = first - 1; first >= 0 && i >= 0 && !next.isValid(); --i)
        if (!removed(before[i]) && !IsGroupRow(before[i]))
            next = before[i];
    // Taken before ARemove, because the current index moves or becomes invalid as rows disappear.
    const int column = currentIndex().isValid() ? currentIndex().column() : FirstVisibleSection();

    ARemove();

    // One surviving picked row is enough to stop here and leave the selection as ARemove left it.
    for (const QPersistentModelIndex& index : picked)
        if (index.isValid())
            return; // not removed (declined, refused)
    QModelIndex target = next;
    if (!target.isValid() && first >= 0) {
        // Reloaded: the row now where the first removed one was, else the
        // last one.
        const QList<QModelIndex> after = shown();
        for (qsizetype i = first; i < after.size() && !target.isValid(); ++i)
            if (!IsGroupRow(after[i]))
                target = after[i];
        // The minimum keeps the start inside a list that has become shorter: with first at 5 and 3
        // rows left, the loop above finds nothing and this one starts at row 2.
        for (qsizetype i = std::min(first, after.size()) - 1; i >= 0 && !target.isValid(); --i)
            if (!IsGroupRow(after[i]))
                target = after[i];
    }
    if (!target.isValid())
        return;
    target = target.siblingAtColumn(column);
    selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
}

QModelIndexList TListView::selectedIndexes() const
{
    return ViewDrag::ShownSelection(this);
}

// A group row is painted here entirely, without the base class. A data row goes to the base class,
// with its rectangle shortened first when previews are shown so that the strip below stays free.
void TListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (IsGroupRow(index)) {
        // Reaches the end of the columns when they extend past the viewport: a viewport of 400,
        // columns of 900 and a scroll offset of 300 give 600.
        const int width = std::max(viewport()->width(), header()->length() - horizontalOffset());
        const QRect band(0, option.rect.y(), width, option.rect.height());
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        painter->save();
        painter->fillRect(band, selected ? palette().color(QPalette::Highlight) : GroupBand);
        painter->setPen(QPen(GroupLine, 1));
        painter->drawLine(band.bottomLeft(), band.bottomRight());
        // The arrow: down when open, right when closed.
        const QRect arrow = GroupArrowRect(index).isValid()
                                ? QRect(GroupArrowRect(index).x(), band.y(), 14, band.height())
                                : QRect(2, band.y(), 14, band.height());
        const QColor ink = selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ink);
        const QPointF c = QRectF(arrow).center();
        QPolygonF tip;
        if (isExpanded(index))
            tip << QPointF(c.x() - 4, c.y() - 2) << QPointF(c.x() + 4, c.y() - 2) << QPointF(c.x(), c.y() + 3);
        else
            tip << QPointF(c.x() - 2, c.y() - 4) << QPointF(c.x() + 3, c.y()) << QPointF(c.x() - 2, c.y() + 4);
        painter->drawPolygon(tip);
        QFont font = this->font();
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(ink);
        // The band starts at 0, so the arrow's right edge serves directly as the offset: an arrow
        // from 2 to 15 puts the caption at 19.
        const QRect text = band.adjusted(arrow.right() + 4, 0, -4, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        if (currentIndex().isValid() && SameRow(currentIndex(), index) && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            // One pixel shorter than the band, so the focus frame does not cover the line along
            // its bottom.
            focus.rect = band.adjusted(0, 0, 0, -1);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
        }
        painter->restore();
        return;
    }
    if (!FPreviewShown) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    const int preview = PreviewHeight();
    QStyleOptionViewItem cells = option;
    // A row at y 100 with height 40 and a preview of 19 leaves the cells 100 to 120 and the strip
    // 121 to 139. The two meet without a gap because both come from the same height.
    cells.rect.setHeight(std::max(0, option.rect.height() - preview));
    QTreeView::drawRow(painter, cells, index);
    const int width = std::max(viewport()->width(), header()->length() - horizontalOffset());
    const QRect band(0, option.rect.bottom() - preview + 1, width, preview);
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    painter->save();
    painter->fillRect(band, selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base));
    // A decorated root shifts the cells by one more step. Level 1 with decoration, an indentation
    // of 16 and a preview indent of 10 puts the text 42 pixels into the column.
    const int depth = LevelOf(index) + (rootIsDecorated() ? 1 : 0);
    const int x = columnViewportPosition(FirstVisibleSection()) + depth * indentation() + FPreviewIndent;
    painter->setPen(selected ? palette().color(QPalette::HighlightedText) : PreviewText);
    // Ends with the last column, not with the viewport, and is held at 0 when the indent is wider
    // than the columns. simplified() below folds line breaks into spaces, which keeps the preview
    // on one line.
    const QRect text(x, band.y(), std::max(0, header()->length() - horizontalOffset() - x - 4), band.height());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      fontMetrics().elidedText(index.data(TListPresenter::PreviewRole).toString().simplified(),
                                               Qt::ElideRight, text.width()));
    if (FGridLines) {
        painter->setPen(GridLine);
        painter->drawLine(band.bottomLeft(), band.bottomRight());
    }
    painter->restore();
}

bool TListView::OnlySelectedRow(const QModelIndex& index) const
{
    const QItemSelectionModel* selection = selectionModel();
    if (!index.isValid() || !selection || !selection->isSelected(index))
        return false;
    // One row may be held in several ranges that cover different columns, so counting ranges would
    // not do: each has to consist of this row under this parent.
    for (const QItemSelectionRange& range : selection->selection()) {
        if (range.top() != index.row() || range.bottom() != index.row() || range.parent() != index.parent())
            return false;
    }
    return true;
}

void TListView::mousePressEvent(QMouseEvent* event)
{
    // Whatever a click on the only selected row was waiting for, the user
    // has gone on: another click, or the press of a drag.
    FClickEdit.stop();
    const QModelIndex index = indexAt(event->position().toPoint());
    // Filled before the base class handles the press, since that changes the selection and would
    // lose whether the row was selected alone or with others. A press with another button, or
    // beside the rows, leaves the record empty.
    FPress = {};
    if (event->button() == Qt::LeftButton && index.isValid()) {
        FPress.Index = index;
        FPress.Plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
        FPress.OnlyRow = OnlySelectedRow(index);
        FPress.AmongSeveral = !FPress.OnlyRow && selectionModel() && selectionModel()->isSelected(index);
    }
    const bool arrow = event->button() == Qt::LeftButton && index.isValid() && IsGroupRow(index)
                       && GroupArrowRect(index).contains(event->position().toPoint());
    QTreeView::mousePressEvent(event);
    // The view keeps the open state under the cell in column 0, so the index is moved there
    // whichever column was pressed.
    if (arrow)
        setExpanded(index.siblingAtColumn(0), !isExpanded(index.siblingAtColumn(0)));
}

void TListView::mouseReleaseEvent(QMouseEvent* event)
{
    // The press kept the selected rows for a drag; a drag started, or the
    // mouse moved on to select a range, has decided by now.
    const bool rangeDrawn = state() == DragSelectingState;
    QTreeView::mouseReleaseEvent(event);
    // Cleared after the base call, not before: the base class may call edit() with SelectedClicked
    // from its release handling, and that still needs FPress.
    const TPress press = std::exchange(FPress, TPress{});
    if (event->button() != Qt::LeftButton || !press.Plain || !press.AmongSeveral || press.Dragged || rangeDrawn ||
        (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) || Editing() || !selectionModel())
        return;
    const QModelIndex index = press.Index;
    // A release over another row, or over none, leaves the selection as it was.
    if (SameRow(indexAt(event->position().toPoint()), index))
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first click of a double click opens no editor.
    FClickEdit.stop();
    QTreeView::mouseDoubleClickEvent(event);
}

void TListView::keyPressEvent(QKeyEvent* event)
{
    // Ctrl has to be the sole modifier apart from the keypad flag, so Ctrl+Shift+A goes to the
    // base class. The base's own select-all would take just the rows laid out and miss those in
    // closed nodes.
    if (event->key() == Qt::Key_A && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        SelectAllRows();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

bool TListView::CellEditable(const QModelIndex& index) const
{
    if (!index.isValid() || !(index.flags() & Qt::ItemIsEditable) || header()->isSectionHidden(index.column()))
        return false;
    const auto* delegate = qobject_cast<const TListDelegate*>(itemDelegateForIndex(index));
    // A delegate of another class has no say here; the model's flags and the column's visibility
    // then decide alone.
    return !delegate || delegate->CanEdit(index);
}

QModelIndex TListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (cursorAction != MoveNext && cursorAction != MovePrevious)
        return QTreeView::moveCursor(cursorAction, modifiers);
    // Along the row as its cells are shown, never to another row.
    const QModelIndex current = currentIndex();
    if (!current.isValid() || IsGroupRow(current))
        return {};
    const int step = cursorAction == MoveNext ? 1 : -1;
    // Steps through visual positions, so moved columns are followed as the user sees them. With
    // the order 2, 0, 1, going on from column 0 leads to column 1, and going back leads to column
    // 2. An invalid result tells the view to open no further editor.
    for (int visual = header()->visualIndex(current.column()) + step; visual >= 0 && visual < header()->count();
         visual += step) {
        const QModelIndex cell = current.siblingAtColumn(header()->logicalIndex(visual));
        if (CellEditable(cell))
            return cell;
    }
    return {};
}

bool TListView::focusNextPrevChild(bool next)
{
    // Steps in just when the focus is in the current cell's editor or a widget inside it;
    // otherwise Tab moves the focus as usual.
    if (Editing()) {
        QWidget* editor = indexWidget(currentIndex());
        QWidget* focus = QApplication::focusWidget();
        QAbstractItemDelegate* delegate = itemDelegateForIndex(currentIndex());
        if (editor && delegate && focus && (focus == editor || editor->isAncestorOf(focus))) {
            // As the delegate tells it, so that whoever listens to it hears.
            emit delegate->commitData(editor);
            // Comes after the commit, so the value is stored before the editor goes. The hint
            // makes the view ask moveCursor for the cell to open next.
            emit delegate->closeEditor(editor, next ? QAbstractItemDelegate::EditNextItem
                                                    : QAbstractItemDelegate::EditPreviousItem);
            return true;
        }
    }
    return QTreeView::focusNextPrevChild(next);
}

bool TListView::EditorOpenedByClick() const
{
    // FClickEditor becomes null by itself when its widget is deleted. The comparison also rules
    // out a newer editor in the current cell while the old one still waits to be deleted.
    return FClickEditor && Editing() && indexWidget(currentIndex()) == FClickEditor;
}

bool TListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (trigger == SelectedClicked) {
        // What the delegate makes of the click itself (a check box) first.
        if (QTreeView::edit(index, NoEditTriggers, event))
            return true;
        // The view's own wait, which the next press ends (the view's base
        // would wait on through it, and open the editor in the middle of
        // a drag).
        if (!(editTriggers() & SelectedClicked) || !FPress.Plain || !FPress.OnlyRow || !SameRow(FPress.Index, index) ||
            Editing() || !CellEditable(index))
            return false;
        FClickEditIndex = index;
        // Waits the full double-click interval, so the second press of a double click arrives
        // first and stops the timer. True is returned although no editor is open yet.
        FClickEdit.start(QApplication::doubleClickInterval(), this);
        return true;
    }
    const bool editing = Editing();
    const bool result = QTreeView::edit(index, trigger, event);
    if (!editing && Editing()) {
        // Reached when this call took the view from rest into editing. timerEvent also opens its
        // editor through here and sets FClickEditor after the call, so clearing it first does no
        // harm to an editor opened by click.
        FClickEditor = nullptr;
        // Another edit began (F2, a program's edit): the click's wait is over.
        FClickEdit.stop();
    }
    return result;
}

void TListView::timerEvent(QTimerEvent* event)
{
    // The base class runs timers of its own through this handler, and they have to reach it.
    if (event->timerId() != FClickEdit.timerId()) {
        QTreeView::timerEvent(event);
        return;
    }
    // No double click came: the cell clicked opens, while the view is at
    // rest with it current and its row still the only one selected.
    FClickEdit.stop();
    const QModelIndex index = std::exchange(FClickEditIndex, QPersistentModelIndex());
    if (!index.isValid() || state() != NoState || currentIndex() != index || !OnlySelectedRow(index))
        return;
    // A modal window came up meanwhile (a question, a refusal): the user is
    // answering it, and the view is out of reach.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window() && !modal->isAncestorOf(this))
        return;
    // AllEditTriggers forces the edit whatever triggers are set. Passing SelectedClicked would
    // start the wait again instead of opening the editor.
    edit(index, AllEditTriggers, nullptr);
    if (Editing())
        FClickEditor = indexWidget(currentIndex());
}

// ---------------------------------------------------------------------------
// TListDelegate

TListDelegate::TListDelegate(TListView* view) : QStyledItemDelegate(view), FView(view)
{
}

bool TListDelegate::CanEdit(const QModelIndex&) const
{
    return true;
}

QSize TListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int text = option.fontMetrics.height() + 6;
    // With a font height of 15 a data row is at least 21 high, or 40 with its preview of 19, and a
    // group row at least 23. Group rows return before the preview is added, matching drawRow,
    // which gives them none.
    size.setHeight(std::max(size.height(), text));
    if (FView->IsGroupRow(index)) {
        // The caption runs across the row; it does not widen a column.
        size.setWidth(0);
        size.setHeight(std::max(size.height(), text + 2));
        return size;
    }
    if (FView->PreviewShown())
        size.rheight() += FView->PreviewHeight();
    return size;
}

void TListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // Has to run first: it fills in the text and the features tested below.
    QStyledItemDelegate::initStyleOption(option, index);
    // Picture-only and check-box-only cells sit in the middle.
    if (option->text.isEmpty()) {
        option->decorationAlignment = Qt::AlignCenter;
        if (option->features & QStyleOptionViewItem::HasCheckIndicator)
            option->displayAlignment = Qt::AlignCenter;
    }
}

void TListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // Drawn after the cell so that its background does not cover the lines.
    PaintGridLines(painter, option);
}

void TListDelegate::PaintGridLines(QPainter* painter, const QStyleOptionViewItem& option) const
{
    if (!FView->GridLines())
        return;
    painter->save();
    painter->setPen(GridLine);
    // Just the right and bottom edges, so neighbouring cells do not draw a double line.
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

// Events not listed here pass through. Escape is among them, so it can leave the editor without
// the text being read.
bool TListDelegate::HoldTypedEdit(QEvent* AEvent, TTypedText& ATyped)
{
    if (AEvent->type() == QEvent::FocusOut)
        return ATyped.Telling();
    if (AEvent->type() != QEvent::KeyPress)
        return false;
    switch (static_cast<QKeyEvent*>(AEvent)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return !ATyped.End(false);
    default: return false;
    }
}

void TListDelegate::KeepRefusedCell(const QModelIndex& AIndex, const QString& AText) const
{
    // Held as a persistent index: it follows the row when others are inserted or removed, and
    // turns invalid when the row itself goes, which KeepTypedText checks.
    FRefusedCell = AIndex;
    FRefusedText = AText;
}

void TListDelegate::KeepTypedText(const QPointer<QLineEdit>& AEditor, TTypedText& ATyped) const
{
    // Both are taken out at once, so a remembered cell is used one time at most, whichever way
    // this call ends.
    const QPersistentModelIndex cell = std::exchange(FRefusedCell, QPersistentModelIndex());
    const QString text = std::exchange(FRefusedText, QString());
    if (!AEditor || !AEditor->isVisible()) {
        if (!cell.isValid() || !FView->isVisible() || FView->Editing())
            return;
        // The row the click went to gives the selection back.
        FView->setCurrentIndex(cell);
        FView->scrollTo(cell);
        // Goes through the view's edit(), which clears FClickEditor: the reopened editor does not
        // count as opened by a click.
        FView->edit(cell);
        // AEditor refers to the delegate's own pointer, which changes when a new editor is made.
        // If it does not name the editor now in the cell, the text is not put into it.
        if (!AEditor || FView->indexWidget(cell) != AEditor)
            return;
        AEditor->setText(text);
        ATyped.ShownRefused();
    }
    AEditor->setFocus();
    AEditor->selectAll();
}

// ---------------------------------------------------------------------------
// TListIndicator

TListIndicator::TListIndicator(TListView* view, QWidget* parent) : QWidget(parent), FView(view)
{
    setFixedWidth(14);
    // Kept as plain pointers so that eventFilter can compare them without calling into the view.
    FViewport = FView->viewport();
    FHeader = FView->header();
    FViewport->installEventFilter(this);
    FHeader->installEventFilter(this);
}

QSize TListIndicator::sizeHint() const
{
    return QSize(width(), FView->sizeHint().height());
}

// The viewport's paint serves as the signal that rows may have scrolled or changed. The header's
// size and visibility matter because they move the top of the rows. Events are observed and passed
// on, not swallowed.
bool TListIndicator::eventFilter(QObject* watched, QEvent* event)
{
    // Only pointers are compared: the view may be half destroyed here.
    if ((watched == FViewport && event->type() == QEvent::Paint)
        || (watched == FHeader && (event->type() == QEvent::Resize || event->type() == QEvent::Hide
                                   || event->type() == QEvent::Show)))
        update();
    return QWidget::eventFilter(watched, event);
}

void TListIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    FPainted.clear();
    // The height of the header area, found by mapping both widgets to the window they share. A
    // viewport at y 58 and this widget at y 30 give 28, which is added to each row's top below.
    const int top = FView->viewport()->mapTo(window(), QPoint(0, 0)).y() - mapTo(window(), QPoint(0, 0)).y();
    QStyleOptionHeader corner;
    corner.initFrom(this);
    corner.rect = QRect(0, 0, width(), top);
    if (top > 0)
        style()->drawControl(QStyle::CE_HeaderSection, &corner, &painter, this);
    if (!FView->model())
        return;
    // Keeps a first row that is partly scrolled out from painting over the corner above.
    painter.setClipRect(QRect(0, top, width(), height() - top));
    const int viewportHeight = FView->viewport()->height();
    const QModelIndex current = FView->currentIndex();
    QModelIndex row = FView->indexAt(QPoint(FView->columnViewportPosition(FView->header()->logicalIndex(0)) + 1, 0));
    if (!row.isValid()) {
        // The first visual column may be hidden: any visible one will do.
        for (int visual = 0; visual < FView->header()->count() && !row.isValid(); ++visual) {
            const int section = FView->header()->logicalIndex(visual);
            if (!FView->header()->isSectionHidden(section))
                row = FView->indexAt(QPoint(FView->columnViewportPosition(section) + 1, 0));
        }
    }
    for (; row.isValid(); row = FView->indexBelow(row)) {
        const QRect rect = FView->RowRect(row);
        if (rect.isEmpty() || rect.top() > viewportHeight)
            break;
        const QRect cell(0, top + rect.top(), width(), rect.height());
        const bool isCurrent = SameRow(row, current);
        // Recorded before the hook is asked, so rows the hook draws are listed as well.
        FPainted << QPersistentModelIndex(row.siblingAtColumn(0));
        if (FDrawCell && FDrawCell(painter, cell, row, isCurrent))
            continue;
        QStyleOptionHeader section;
        section.initFrom(this);
        section.rect = cell;
        style()->drawControl(QStyle::CE_HeaderSection, &section, &painter, this);
        if (isCurrent) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette().color(QPalette::ButtonText));
            const QPointF c = QRectF(cell).center();
            painter.drawPolygon(QPolygonF{QPointF(c.x() - 2, c.y() - 4), QPointF(c.x() + 3, c.y()), QPointF(c.x() - 2, c.y() + 4)});
            painter.restore();
        }
    }
}

// ---------------------------------------------------------------------------
// TListBox

TListBox::TListBox(TListView* view, QWidget* parent) : QFrame(parent), FView(view)
{
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    FIndicator = new TListIndicator(view, this);
    layout->addWidget(FIndicator);
    // Makes the box the view's parent, and so its owner: the view is deleted along with the box.
    view->setParent(this);
    layout->addWidget(view, 1);
}

void TListBox::SetIndicatorShown(bool shown)
{
    FIndicator->setVisible(shown);
}

bool DrawNumberedIndicatorCell(TListIndicator& AIndicator, TListView& AView, QPainter& APainter, const QRect& ARect,
                               const QModelIndex& ARow, bool ACurrent)
{
    QStyleOptionHeader section;
    section.initFrom(&AIndicator);
    section.rect = ARect;
    AIndicator.style()->drawControl(QStyle::CE_HeaderSection, &section, &APainter, &AIndicator);
    if (ACurrent) {
        APainter.save();
        APainter.setRenderHint(QPainter::Antialiasing);
        APainter.setPen(Qt::NoPen);
        APainter.setBrush(AIndicator.palette().color(QPalette::ButtonText));
        // Set at a fixed distance from the left rather than centred as in the default cell, which
        // leaves the space from 12 pixels on for the number.
        const QPointF c(ARect.left() + 7, QRectF(ARect).center().y());
        APainter.drawPolygon(
            QPolygonF{QPointF(c.x() - 2, c.y() - 4), QPointF(c.x() + 3, c.y()), QPointF(c.x() - 2, c.y() + 4)});
        APainter.restore();
    }
    // The row's line in the list: the rows scrolled past, then those above
    // it on the screen.
    int line = AView.verticalScrollBar()->value() + 1;
    const QModelIndex top =
        AView.indexAt(QPoint(AView.columnViewportPosition(AView.header()->logicalIndex(0)) + 1, 0));
    const QModelIndex row = ARow.siblingAtColumn(0);
    // Index comparison includes the column, so both sides are taken at column 0. With 10 rows
    // scrolled past, the third row on the screen gets 11 plus 2 steps, 13. This relies on the
    // scroll bar counting rows rather than pixels.
    for (QModelIndex i = top.siblingAtColumn(0); i.isValid() && i != row; i = AView.indexBelow(i))
        ++line;
    APainter.drawText(ARect.adjusted(12, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter, QString::number(line));
    return true;
}
