#include "forms/ColumnFit.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace {

QHeaderView* HorizontalHeaderOf(QAbstractItemView* view)
{
    if (auto* tree = qobject_cast<QTreeView*>(view))
        return tree->header();
    if (auto* table = qobject_cast<QTableView*>(view))
        return table->horizontalHeader();
    return nullptr;
}

// The width a header section needs for its caption and picture, and for
// the sort arrow in the sorted section.
int HeaderNeed(const QHeaderView& header, int section)
{
    int need = header.sectionSizeHint(section);
    // Qt's hint keeps room for the sort arrow in every section while the
    // indicator is shown, as wide as the section is high; the style draws
    // it in the sorted section alone.
    if (header.isSortIndicatorShown() && header.sortIndicatorSection() != section &&
        header.orientation() == Qt::Horizontal)
        need -= header.sizeHint().height() + header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    return std::max(need, header.minimumSectionSize());
}

} // namespace

std::map<int, int> FitColumnWidths(const QAbstractItemView& view, const QHeaderView& header, int fillSection,
                                   int* fillNeed)
{
    std::map<int, int> widths;
    int used = 0;
    if (fillNeed)
        *fillNeed = 0;
    for (int visual = 0; visual < header.count(); ++visual) {
        const int section = header.logicalIndex(visual);
        if (section < 0 || header.isSectionHidden(section))
            continue;
        const int head = HeaderNeed(header, section);
        const int content = std::min(view.sizeHintForColumn(section), MaxFitWidth);
        const int width = std::max({head, content, header.minimumSectionSize()});
        widths[section] = width;
        if (section != fillSection)
            used += width;
        else if (fillNeed)
            *fillNeed = width;
    }
    if (const auto fill = widths.find(fillSection); fill != widths.end())
        fill->second = std::max(fill->second, view.viewport()->width() - used);
    return widths;
}

TColumnAutoFit::TColumnAutoFit(QAbstractItemView* view, QObject* parent)
    : QObject(parent ? parent : view), FViewGuard(view), FHeader(HorizontalHeaderOf(view))
{
    Q_ASSERT(FHeader);
    FViewObject = view;
    FViewport = view->viewport();
    FHeaderViewport = FHeader->viewport();
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    FHeader->viewport()->installEventFilter(this);
    // A section sized with the mouse (or by a double click on its edge) is
    // the user's layout.
    connect(FHeader, &QHeaderView::sectionResized, this, [this] {
        if (FMouseDown && !FFitting)
            Stop();
    });
    // Rows that come into an empty list are measured, once they are all in
    // (a list is often filled row by row, or its rows before their cells).
    connect(FHeader, &QHeaderView::sectionCountChanged, this, &TColumnAutoFit::RowsChanged);
    // Rows an expanded branch shows are content the columns fit as well.
    if (auto* tree = qobject_cast<QTreeView*>(view))
        connect(tree, &QTreeView::expanded, this, [this] { FitLater(false); });
    if (QAbstractItemModel* model = view->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, &TColumnAutoFit::RowsChanged);
        connect(model, &QAbstractItemModel::layoutChanged, this, &TColumnAutoFit::RowsChanged);
        connect(model, &QAbstractItemModel::rowsInserted, this, &TColumnAutoFit::RowsChanged);
        // Rows that go bring nothing wider.
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { FHadRows = HasRows(); });
        // Nor do values that change, unless they grow.
        connect(model, &QAbstractItemModel::dataChanged, this, &TColumnAutoFit::CellsChanged);
    }
}

QAbstractItemView* TColumnAutoFit::View() const
{
    // A view's own model is destroyed inside the view's destructor and
    // reports its rows going: by then the object is no view any more, which
    // qobject_cast sees (a static cast would not).
    return qobject_cast<QAbstractItemView*>(FViewGuard.data());
}

void TColumnAutoFit::Stop()
{
    FActive = false;
}

int TColumnAutoFit::Fill() const
{
    return FillSection ? FillSection() : -1;
}

void TColumnAutoFit::Fit(bool AWidenOnly)
{
    QAbstractItemView* view = View();
    if (!FActive || !FShown || !view || FFitting || FHeader->count() == 0)
        return;
    FFitting = true;
    const int fill = Fill();
    // Measuring a column asks every laid-out row (up to a thousand) for
    // its cell: the fill section's need comes from the same measure.
    std::map<int, int> widths = FitColumnWidths(*view, *FHeader, fill, &FFillNeed);
    FHadRows = HasRows();
    if (AWidenOnly) {
        bool wider = false;
        int used = 0;
        for (auto& [section, width] : widths) {
            if (section == fill)
                continue;
            const int now = FHeader->sectionSize(section);
            wider = wider || width > now;
            width = std::max(width, now);
            used += width;
        }
        if (const auto it = widths.find(fill); it != widths.end()) {
            wider = wider || FFillNeed > FHeader->sectionSize(fill);
            it->second = std::max(FFillNeed, view->viewport()->width() - used);
        }
        if (!wider) {
            FFitting = false;
            return;
        }
    }
    if (Resize) {
        Resize(widths);
    } else {
        for (const auto& [section, width] : widths)
            FHeader->resizeSection(section, width);
    }
    FFitting = false;
}

bool TColumnAutoFit::HasRows() const
{
    const QAbstractItemView* view = View();
    return view && view->model() && view->model()->rowCount(view->rootIndex()) > 0;
}

void TColumnAutoFit::RowsChanged()
{
    const bool had = FHadRows;
    FHadRows = HasRows();
    if (FHadRows)
        FitLater(had);
}

void TColumnAutoFit::FitLater(bool AWidenOnly)
{
    if (!FActive || !FShown)
        return;
    FPendingWidenOnly = FPendingWidenOnly && AWidenOnly;
    if (FFitPending)
        return;
    FFitPending = true;
    if (!ViewVisible())
        return;
    QMetaObject::invokeMethod(this, [this] { FitPending(); }, Qt::QueuedConnection);
}

bool TColumnAutoFit::ViewVisible() const
{
    const QAbstractItemView* view = View();
    return view && view->isVisible();
}

void TColumnAutoFit::FitPending()
{
    // A view out of sight (its workspace not in front) is measured when it
    // shows again, once, however often its rows changed meanwhile.
    if (!FFitPending || !ViewVisible())
        return;
    FFitPending = false;
    Fit(std::exchange(FPendingWidenOnly, true));
}

void TColumnAutoFit::CellsChanged(const QModelIndex& ATopLeft, const QModelIndex& ABottomRight,
                                  const QList<int>& ARoles)
{
    if (!FActive || !FShown || FFitting || !ATopLeft.isValid() || !ABottomRight.isValid())
        return;
    static const QList<int> shownRoles{Qt::DisplayRole, Qt::DecorationRole, Qt::FontRole, Qt::SizeHintRole};
    if (!ARoles.isEmpty() &&
        std::none_of(ARoles.begin(), ARoles.end(), [](int role) { return shownRoles.contains(role); }))
        return;
    // Out of sight: measured with the rest when the view shows again.
    if (!ViewVisible()) {
        FitLater(true);
        return;
    }
    // A whole fit measures at most a thousand rows: more changed rows than
    // that are measured by one.
    constexpr int MostRowsApart = 1000;
    const int rows = ABottomRight.row() - ATopLeft.row() + 1;
    if (FManyChanged || rows > MostRowsApart || FChangedRows.size() + rows > MostRowsApart) {
        FManyChanged = true;
        FChangedRows.clear();
    } else {
        const QModelIndex parent = ATopLeft.parent();
        for (int row = ATopLeft.row(); row <= ABottomRight.row(); ++row)
            FChangedRows << QPersistentModelIndex(ATopLeft.model()->index(row, 0, parent));
    }
    if (FChangedPending)
        return;
    FChangedPending = true;
    QMetaObject::invokeMethod(this, &TColumnAutoFit::FitChangedCells, Qt::QueuedConnection);
}

void TColumnAutoFit::FitChangedCells()
{
    FChangedPending = false;
    const QList<QPersistentModelIndex> rows = std::exchange(FChangedRows, {});
    const bool many = std::exchange(FManyChanged, false);
    QAbstractItemView* view = View();
    if (!FActive || !FShown || !view || FFitting || FHeader->count() == 0)
        return;
    if (many) {
        Fit(true);
        return;
    }
    std::map<int, int> needs;
    for (const QPersistentModelIndex& row : rows) {
        if (!row.isValid())
            continue;
        for (int section = 0; section < FHeader->count(); ++section) {
            if (FHeader->isSectionHidden(section))
                continue;
            const int need = std::min(CellNeed(*view, row.sibling(row.row(), section)), MaxFitWidth);
            int& most = needs[section];
            most = std::max(most, need);
        }
    }
    Widen(needs);
}

int TColumnAutoFit::CellNeed(const QAbstractItemView& AView, const QModelIndex& AIndex) const
{
    if (!AIndex.isValid())
        return 0;
    const auto* tree = qobject_cast<const QTreeView*>(&AView);
    if (!tree)
        return AView.sizeHintForIndex(AIndex).width();
    // As the tree's best fit: rows it shows, without the spanned ones (group
    // rows), the tree column with the row's indentation.
    int depth = 0;
    for (QModelIndex p = AIndex.parent(); p.isValid() && p != tree->rootIndex(); p = p.parent()) {
        if (!tree->isExpanded(p))
            return 0;
        ++depth;
    }
    if (tree->isRowHidden(AIndex.row(), AIndex.parent()) || tree->isFirstColumnSpanned(AIndex.row(), AIndex.parent()))
        return 0;
    int width = tree->sizeHintForIndex(AIndex).width();
    if (AIndex.column() == tree->treePosition())
        width += (depth + (tree->rootIsDecorated() ? 1 : 0)) * tree->indentation();
    return width;
}

void TColumnAutoFit::Widen(const std::map<int, int>& ANeeds)
{
    QAbstractItemView* view = View();
    if (!view)
        return;
    const int fill = Fill();
    std::map<int, int> widths;
    bool wider = false;
    int used = 0;
    for (int section = 0; section < FHeader->count(); ++section) {
        if (FHeader->isSectionHidden(section))
            continue;
        const int now = FHeader->sectionSize(section);
        const auto need = ANeeds.find(section);
        if (section == fill) {
            if (need != ANeeds.end() && need->second > FFillNeed) {
                FFillNeed = need->second;
                wider = wider || FFillNeed > now;
            }
            continue;
        }
        int width = now;
        if (need != ANeeds.end() && need->second > now) {
            width = need->second;
            wider = true;
        }
        widths[section] = width;
        used += width;
    }
    if (!wider)
        return;
    if (fill >= 0 && fill < FHeader->count() && !FHeader->isSectionHidden(fill))
        widths[fill] = std::max(FFillNeed, view->viewport()->width() - used);
    FFitting = true;
    if (Resize) {
        Resize(widths);
    } else {
        for (const auto& [section, width] : widths)
            FHeader->resizeSection(section, width);
    }
    FFitting = false;
}

void TColumnAutoFit::FollowViewport()
{
    QAbstractItemView* view = View();
    if (!FActive || !FShown || FFitting || !view)
        return;
    const int fill = Fill();
    if (fill < 0 || FHeader->isSectionHidden(fill))
        return;
    int used = 0;
    for (int section = 0; section < FHeader->count(); ++section) {
        if (section != fill && !FHeader->isSectionHidden(section))
            used += FHeader->sectionSize(section);
    }
    const int width = std::max(FFillNeed, view->viewport()->width() - used);
    if (width == FHeader->sectionSize(fill))
        return;
    FFitting = true;
    if (Resize)
        Resize({{fill, width}});
    else
        FHeader->resizeSection(fill, width);
    FFitting = false;
}

bool TColumnAutoFit::eventFilter(QObject* watched, QEvent* event)
{
    // Only the pointers are compared: the view may be half destroyed here.
    if (watched == FHeaderViewport) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            FMouseDown = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            FMouseDown = false;
    } else if (watched == FViewport) {
        if (event->type() == QEvent::Resize)
            FollowViewport();
    } else if (watched == FViewObject && event->type() == QEvent::Show) {
        if (!FShown) {
            FShown = true;
            Fit();
        } else {
            FitPending();
        }
    }
    return QObject::eventFilter(watched, event);
}
