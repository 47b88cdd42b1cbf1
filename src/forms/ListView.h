#pragma once
// The view parts shared by the grid and tree-list frames.
//
// - TListView: a QTreeView over a TListPresenter. Group rows are drawn as
//   one band across the row (Office 11 style: shaded, bold caption, an
//   arrow that opens and closes the group on a click); data rows may carry
//   a preview line under their cells; cells have grid lines. Editors open
//   on a click into the row already selected alone (a moment later, when
//   no double click followed; see the clicks below) or F2, not on the
//   first click; the view tells whether
//   the open editor is one a click opened (EditorOpenedByClick). Tab in a
//   cell editor stores the edit and opens the next editable cell of the
//   same row (the columns as shown, hidden ones and cells the model or the
//   delegate refuses skipped), Shift+Tab the one before; past the row's
//   last (first) editable cell the edit ends on that row. Tab never opens
//   another row. Ctrl+A selects every row, also inside closed groups and
//   nodes. Right clicks are told as HeaderMenuRequested (with the section
//   under the mouse, -1 over the empty part of the header) and
//   RowMenuRequested (the row is selected first).
//   A view given a row drag (SetRowDrag) starts it from its own mouse
//   handling, as ViewDrag says: the selected rows stay selected while they
//   are pressed and moved, and the view is at rest after the drag.
//   A command that removes the selected rows (Delete, 删除) runs through
//   RemoveSelectedRows: once they are gone, the row that followed them is
//   selected and current (the one before them when they were the last),
//   as in the lists people know.
//   A click: a plain click (no Shift, no Ctrl) on one of several selected
//   rows that started no drag selects that row alone when the button is
//   let go, and opens no editor. Only a plain click on the row that was
//   the only one selected opens the cell clicked, once the double-click
//   time has passed with no other press: a double click, or a press that
//   begins a drag, opens none; nor does the wait end in an editor once
//   another edit began meanwhile (F2), or while a modal window is up. The press of a double click drags nothing
//   and selects nothing as it moves (ViewDrag::HoldDoubleClick): the double
//   click has done what it does (opened the row's editor window), and the
//   row stays where it is.
// - TListIndicator: the record indicator column left of the rows, shaded
//   like the header, with an arrow at the current row; a hook may draw a
//   cell itself.
// - TListBox: the frame that holds the indicator and the view side by side.
#include <QBasicTimer>
#include <QFrame>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>

class QLineEdit;
class TTypedText;

class TListView : public QTreeView {
    Q_OBJECT
public:
    explicit TListView(QWidget* parent = nullptr);

    bool IsGroupRow(const QModelIndex& index) const;
    // Depth of a row: 0 at the top.
    static int LevelOf(const QModelIndex& index);

    void SetPreviewShown(bool shown);
    bool PreviewShown() const { return FPreviewShown; }
    void SetPreviewIndent(int indent) { FPreviewIndent = indent; }
    int PreviewIndent() const { return FPreviewIndent; }
    int PreviewHeight() const;

    void SetGridLines(bool shown) { FGridLines = shown; viewport()->update(); }
    bool GridLines() const { return FGridLines; }

    // Selects every row of the model, closed groups and nodes included.
    void SelectAllRows();
    // Whether a cell editor is open.
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // Whether the open cell editor is the one a click into the current
    // cell opened (not F2, not a program's edit).
    bool EditorOpenedByClick() const;
    using QTreeView::edit;
    // The rectangle of a row across the viewport (viewport coordinates);
    // empty when the row is not laid out.
    QRect RowRect(const QModelIndex& index) const;
    // Rectangle of a group row's arrow (viewport coordinates).
    QRect GroupArrowRect(const QModelIndex& index) const;
    // Runs ARemove, a command that removes the selected rows. When it
    // removed them (none of them is listed any more), the first data row
    // in sight after them (with no selected row above it) is selected and
    // current, else the last one before them; a command that removed
    // nothing (declined, refused) leaves the selection as it is.
    void RemoveSelectedRows(const std::function<void()>& ARemove);
    // Lets the selected rows be dragged: run, once a pressed row was moved
    // past the drag distance, to carry the selection (ViewDrag::Run); empty:
    // no drags.
    void SetRowDrag(std::function<void()> ADrag);

signals:
    void HeaderMenuRequested(int section, const QPoint& globalPos);
    void RowMenuRequested(const QModelIndex& index, const QPoint& globalPos);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // MoveNext and MovePrevious (what Tab in an editor asks for): the next
    // or previous editable cell of the current row; none past its ends.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    // Tab that an editor of a cell does not hand to the delegate (a drop-
    // down's text field) ends its edit as the delegate's Tab does.
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    // ViewDrag::ShownSelection (the key columns are hidden).
    QModelIndexList selectedIndexes() const override;

private:
    // The left button's press on a row, until its release.
    struct TPress {
        QPersistentModelIndex Index;
        bool Plain = false;        // neither Shift nor Ctrl held
        bool OnlyRow = false;      // the row was the only one selected
        bool AmongSeveral = false; // the row was selected with others
        bool Dragged = false;      // a drag of the rows started from it
    };

    int FirstVisibleSection() const;
    bool CellEditable(const QModelIndex& index) const;
    // Whether the index's row is selected and no other row is.
    bool OnlySelectedRow(const QModelIndex& index) const;
    TPress FPress;
    // The wait of a click on the only selected row for its cell's editor.
    QBasicTimer FClickEdit;
    QPersistentModelIndex FClickEditIndex;
    // The editor a click opened, while it is the current cell's.
    QPointer<QWidget> FClickEditor;
    std::function<void()> FRowDrag;
    bool FPreviewShown = false;
    int FPreviewIndent = 10;
    bool FGridLines = true;
};

class TListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TListDelegate(TListView* view);
    // Whether the cell opens an editor beyond what the model's flags say
    // (a delegate may refuse some cells of some rows); true here.
    virtual bool CanEdit(const QModelIndex& index) const;
    // Reads what is typed into the open editor as Enter would, before the
    // list's window closes for good: false when it is refused (told, the
    // editor staying open on it). True here: nothing is read.
    virtual bool EndTyping() { return true; }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    // The cell's grid lines, when the view shows them (paint draws them).
    void PaintGridLines(QPainter* painter, const QStyleOptionViewItem& option) const;

    // The cells whose editor is a line of typed text read when the edit
    // ends (ATyped: a date, a duration, a rate), one rule for every list:
    // - HoldTypedEdit, from the delegate's event filter on that editor:
    //   true when the event is to go no further - the focus leaving for the
    //   message that tells a refusal (the edit goes on after it), or a key
    //   that would end the edit or move it to another cell or row (Enter,
    //   Tab, Shift+Tab, Up, Down, Page Up, Page Down) on a text refused
    //   (told, the editor staying open on it).
    // - KeepRefusedCell, when the edit of AIndex closed on the text AText
    //   before it was read (a click on another row, the focus gone
    //   elsewhere, EndEdit) and it was refused, its message told once the
    //   edit had closed: remembered until KeepTypedText.
    // - KeepTypedText (TTypedText's Keep): the refused text selected in
    //   AEditor with the focus in it; when that editor has closed, the cell
    //   remembered (while its row is still listed and the list in sight,
    //   with no other edit open) becomes current again, its row alone
    //   selected, and opens anew on the refused text (AEditor, the
    //   delegate's own pointer, then holds the new editor), still refused.
    static bool HoldTypedEdit(QEvent* AEvent, TTypedText& ATyped);
    void KeepRefusedCell(const QModelIndex& AIndex, const QString& AText) const;
    void KeepTypedText(const QPointer<QLineEdit>& AEditor, TTypedText& ATyped) const;

private:
    TListView* FView;
    mutable QPersistentModelIndex FRefusedCell;
    mutable QString FRefusedText;
};

class TListIndicator : public QWidget {
    Q_OBJECT
public:
    // Draws one cell; true when it drew it (the default drawing is then
    // skipped).
    using TDrawCell = std::function<bool(QPainter& painter, const QRect& rect, const QModelIndex& row, bool current)>;

    explicit TListIndicator(TListView* view, QWidget* parent = nullptr);
    void SetDrawCell(TDrawCell draw) { FDrawCell = std::move(draw); update(); }
    QSize sizeHint() const override;
    // The rows drawn by the last paint, top to bottom (for tests).
    const QList<QPersistentModelIndex>& PaintedRows() const { return FPainted; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TListView* FView;
    QObject* FViewport;   // compared only, never called
    QObject* FHeader;
    TDrawCell FDrawCell;
    QList<QPersistentModelIndex> FPainted;
};

// Draws an indicator cell as a header section with the row's number among
// the rows shown (counted from 1) and the arrow of the current row; true.
bool DrawNumberedIndicatorCell(TListIndicator& AIndicator, TListView& AView, QPainter& APainter, const QRect& ARect,
                               const QModelIndex& ARow, bool ACurrent);

class TListBox : public QFrame {
    Q_OBJECT
public:
    explicit TListBox(TListView* view, QWidget* parent = nullptr);
    TListView* View() const { return FView; }
    TListIndicator* Indicator() const { return FIndicator; }
    void SetIndicatorShown(bool shown);

private:
    TListView* FView;
    TListIndicator* FIndicator;
};
