#pragma once
// Column widths fitted to what the columns show, for every list of the
// program: the list frames (through TListColumnController) and the plain
// item views (attachments, dreams, the import preview...).
//
// - FitColumnWidths: each shown section as wide as its header (never cut:
//   its caption and picture, and the sort arrow in the sorted section
//   alone, though Qt's size hint keeps the arrow's room in every section)
//   and its content (the view's size hint over at most the first thousand
//   laid-out rows, as Qt measures a best fit), the content bounded by
//   MaxFitWidth; the fill section then takes what the viewport has left
//   when that is more than its own need.
// - TColumnAutoFit fits a view's columns when the view is first shown, and
//   again whenever rows come into the empty list (after the event that
//   brought them, so that a list filled row by row is measured whole) or
//   a branch of a tree is expanded. Rows that arrive in a list that has
//   rows (new ones, a reload, a regrouping, a sort, which also
//   gives the sorted section its arrow) widen the columns whose content
//   became wider, bounded as above, and narrow none, so a column does not
//   jump while the user works in it. Values that change in rows already
//   shown (an edit, a refresh of the row) widen the columns the changed
//   cells no longer fit in the same way, measured on those rows alone. A
//   view out of sight (its workspace not in front) is measured when it
//   shows again: once, however often its rows changed meanwhile.
//   While it is active, the fill section follows the viewport's width. It stops for
//   good when the user sizes a column with the mouse or the owner calls
//   Stop (a stored layout holds); the user's widths are never overwritten.
// Main thread only.
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>

#include <functional>
#include <map>

class QAbstractItemView;
class QHeaderView;

// Content wider than this is cut in its column (the header never is).
constexpr int MaxFitWidth = 400;

// Section -> width for the shown sections of the view's header.
// fillSection < 0: no section takes the rest. fillNeed, when given,
// receives the fill section's own need (its header and content; 0 when it
// is not shown), before it takes the rest.
std::map<int, int> FitColumnWidths(const QAbstractItemView& view, const QHeaderView& header, int fillSection,
                                   int* fillNeed = nullptr);

class TColumnAutoFit : public QObject {
    Q_OBJECT
public:
    // Works on the view's horizontal header (QTreeView::header,
    // QTableView::horizontalHeader); parented to the view unless given
    // another parent (it does nothing once the view is gone).
    explicit TColumnAutoFit(QAbstractItemView* view, QObject* parent = nullptr);

    // The section that takes the remaining width; -1 for none. Asked at
    // every fit, so it follows a reordering of the columns.
    std::function<int()> FillSection;
    // Sets the fitted widths; empty: resizes the header's sections.
    std::function<void(const std::map<int, int>& widths)> Resize;

    void Stop();
    bool Active() const { return FActive; }
    // Fits now (when active and the view is shown); AWidenOnly keeps every
    // column at least as wide as it is.
    void Fit(bool AWidenOnly = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RowsChanged();
    // Cells whose values changed: their rows are measured after the event
    // being handled.
    void CellsChanged(const QModelIndex& ATopLeft, const QModelIndex& ABottomRight, const QList<int>& ARoles);
    void FitChangedCells();
    // The width a cell's content needs in its column (as the view's best
    // fit measures it); 0 for a row the view does not show.
    int CellNeed(const QAbstractItemView& AView, const QModelIndex& AIndex) const;
    // Widens the sections to at least the widths given (bounded content
    // needs); the fill section takes what is left.
    void Widen(const std::map<int, int>& ANeeds);
    // Fits after the event being handled (a whole fit when any asked for
    // one).
    void FitLater(bool AWidenOnly = false);
    void FitPending();
    bool ViewVisible() const;
    bool HasRows() const;
    void FollowViewport();
    int Fill() const;

    // The view while it is whole; null once gone or half destroyed.
    QAbstractItemView* View() const;

    QPointer<QObject> FViewGuard;
    QHeaderView* FHeader;
    QObject* FViewObject;       // compared only: the view may be half destroyed
    QObject* FViewport;         // compared only
    QObject* FHeaderViewport;   // compared only
    bool FActive = true;
    bool FShown = false;
    bool FHadRows = false;
    bool FFitPending = false;
    bool FPendingWidenOnly = true;
    bool FFitting = false;
    bool FMouseDown = false;
    int FFillNeed = 0;
    // Rows whose cells changed, waiting to be measured (their first
    // column); too many of them make a whole widening fit instead.
    QList<QPersistentModelIndex> FChangedRows;
    bool FChangedPending = false;
    bool FManyChanged = false;
};
