/*
 * Keeps each column's visibility, width, alignment and place in vectors and lays them onto the
 * tree view's header. Changes of visibility, width or place made in code enter the vectors first
 * and reach the header through Apply, while alignment goes to the presenter. In the other
 * direction, the header's signals carry the user's drags back into the vectors. FApplying keeps
 * these two directions from feeding each other. Columns are numbered as declared and sections by
 * field index, so SectionOf and ColumnOfSection translate between them; FOrder must stay a
 * permutation of the column numbers.
 */
#include "forms/ListColumnController.h"

#include "core/IniFile.h"
#include "core/ListColumnOptions.h"
#include "core/TextTools.h"
#include "forms/ColumnFit.h"

#include <QDebug>
#include <QEvent>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

namespace {

constexpr int MaxWidth = 4000;

} // namespace

TListColumnController::TListColumnController(QTreeView* view, TListPresenter* presenter, QObject* parent)
    : QObject(parent), FView(view), FPresenter(presenter)
{
    QHeaderView* header = Header();
    connect(header, &QHeaderView::sectionMoved, this, &TListColumnController::OnSectionMoved);
    connect(header, &QHeaderView::sectionResized, this, &TListColumnController::OnSectionResized);
    FHeaderViewport = header->viewport();
    FHeaderViewport->installEventFilter(this);
    // A reload with new fields, or new data: the header has made its
    // sections anew (it heard the reset first: the view was given its model
    // before this object exists).
    connect(presenter, &QAbstractItemModel::modelReset, this, &TListColumnController::Apply);
    FAutoFit = new TColumnAutoFit(view, this);
    FAutoFit->FillSection = [this] { return FillSection(); };
    // Fitted widths arrive by section and are stored by column. FChanged stays untouched, and
    // Apply raises FApplying, so the resizes that follow are not taken for the user's.
    FAutoFit->Resize = [this](const std::map<int, int>& widths) {
        for (const auto& [section, width] : widths) {
            const int column = ColumnOfSection(section);
            if (column >= 0)
                FWidth[size_t(column)] = ClampWidth(width);
        }
        Apply();
    };
}

bool TListColumnController::AutoFit() const
{
    return FAutoFit->Active();
}

// Walks the columns in view order, so if several shown columns use the field, the leftmost one is
// the fill section. The match is on FieldName, not on the column's Name.
int TListColumnController::FillSection() const
{
    for (const int column : FOrder) {
        if (FVisible[size_t(column)] && Column(column).FieldName.compare(QLatin1String("Subject"), Qt::CaseInsensitive) == 0)
            return SectionOf(column);
    }
    return -1;
}

QHeaderView* TListColumnController::Header() const
{
    return FView->header();
}

int TListColumnController::ClampWidth(int width) const
{
    // The header shows no section narrower than its minimum.
    return std::clamp(width, Header()->minimumSectionSize(), MaxWidth);
}

void TListColumnController::SetColumns(std::vector<TListColumn> columns)
{
    FVisible.clear();
    FWidth.clear();
    FAlign.clear();
    FDesignAlign.clear();
    FOrder.clear();
    // The vectors are filled before the list is moved into the presenter, as it can't be read
    // afterwards. They share one index, and Count() is the size of FVisible, so every vector needs
    // an entry for each column.
    for (size_t i = 0; i < columns.size(); ++i) {
        FVisible.push_back(columns[i].Visible);
        FAlign.push_back(columns[i].Alignment);
        FDesignAlign.push_back(columns[i].Alignment);
        FWidth.push_back(ClampWidth(columns[i].Width));
        FOrder.push_back(int(i));
    }
    FPresenter->SetColumns(std::move(columns));
    FChanged = false;
    Apply();
}

int TListColumnController::IndexOf(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (SameText(Column(i).Name, name))
            return i;
    }
    return -1;
}

// A section number is the field's index in the presenter's data, so it can change when the fields
// are redefined. It is looked up on each call and not cached.
int TListColumnController::SectionOf(int column) const
{
    if (column < 0 || column >= Count() || !FPresenter->MemData() || !FPresenter->MemData()->Active())
        return -1;
    const TMemField* field = FPresenter->MemData()->FindField(Column(column).FieldName);
    return field && field->Index() < FPresenter->columnCount() ? field->Index() : -1;
}

int TListColumnController::ColumnOfSection(int section) const
{
    for (int i = 0; i < Count(); ++i) {
        if (SectionOf(i) == section && section >= 0)
            return i;
    }
    return -1;
}

int TListColumnController::Position(int column) const
{
    const auto it = std::find(FOrder.begin(), FOrder.end(), column);
    return it == FOrder.end() ? -1 : int(it - FOrder.begin());
}

bool TListColumnController::CanHide(int column) const
{
    if (column < 0 || column >= Count())
        return false;
    for (int other = 0; other < Count(); ++other) {
        if (other != column && FVisible[size_t(other)])
            return true;
    }
    return false;
}

bool TListColumnController::SetVisible(int column, bool visible, bool byUser)
{
    if (column < 0 || column >= Count())
        return false;
    if (FVisible[size_t(column)] == visible)
        return true;
    // Showing is never refused for a column in range. Hiding asks CanHide, which needs another
    // column marked visible. Asking for the state a column already has returns true above, without
    // a new layout or a signal.
    if (!visible && !CanHide(column))
        return false;
    FVisible[size_t(column)] = visible;
    if (byUser) {
        FChanged = true;
        FAutoFit->Stop();
    }
    Apply();
    emit VisibilityChanged();
    return true;
}

void TListColumnController::SetAlignment(int column, Qt::Alignment alignment, bool byUser)
{
    if (column < 0 || column >= Count())
        return;
    // One flag a direction; a direction not given keeps its flag.
    const Qt::Alignment horz = alignment & Qt::AlignHorizontal_Mask;
    const Qt::Alignment vert = alignment & Qt::AlignVertical_Mask;
    Qt::Alignment& current = FAlign[size_t(column)];
    // With AlignLeft | AlignVCenter in force, a call with AlignRight alone gives AlignRight |
    // AlignVCenter.
    const Qt::Alignment next = (horz ? horz : current & Qt::AlignHorizontal_Mask)
                             | (vert ? vert : current & Qt::AlignVertical_Mask);
    if (next == current)
        return;
    current = next;
    if (byUser)
        FChanged = true;
    // Alignment changes no section, so Apply isn't needed; the presenter gets the new value and
    // the view repaints.
    FPresenter->SetColumnAlignment(column, next);
    if (FView)
        FView->viewport()->update();
}

void TListColumnController::SetWidth(int column, int width)
{
    if (column < 0 || column >= Count())
        return;
    FWidth[size_t(column)] = ClampWidth(width);
    Apply();
}

void TListColumnController::SetPosition(int column, int position)
{
    if (column < 0 || column >= Count())
        return;
    // The position counts places after the column has been taken out: with the order 0, 1, 2, 3,
    // moving column 0 to position 2 gives 1, 2, 0, 3. A position past the end appends.
    FOrder.erase(std::find(FOrder.begin(), FOrder.end(), column));
    position = std::clamp(position, 0, int(FOrder.size()));
    FOrder.insert(FOrder.begin() + position, column);
    Apply();
}

void TListColumnController::BestFit(int column)
{
    const int section = SectionOf(column);
    if (section < 0 || !FVisible[size_t(column)])
        return;
    FView->resizeColumnToContents(section);
    // The resize above comes from code, and OnSectionResized ignores it unless a button is held in
    // the header. The new width is therefore read back from the header, and the change is recorded
    // here.
    FWidth[size_t(column)] = ClampWidth(Header()->sectionSize(section));
    FChanged = true;
    FAutoFit->Stop();
    emit ColumnResized();
}

void TListColumnController::LoadLayout(const TListColumnOptions& options)
{
    for (int k = 0; k < options.Count(); ++k) {
        const TColumnPosition record = options.Items(k);
        const int column = IndexOf(record.Name);
        if (column < 0)
            continue;
        // The user's widths hold from now on; a column the layout does not
        // name has its designed width, not a fitted one.
        if (FAutoFit->Active()) {
            FAutoFit->Stop();
            for (int c = 0; c < Count(); ++c)
                FWidth[size_t(c)] = ClampWidth(Column(c).Width);
        }
        FVisible[size_t(column)] = record.Visible;
        FWidth[size_t(column)] = ClampWidth(record.Width);
        // Each record moves its column within the order the earlier records left. From 0, 1, 2, a
        // record putting column 2 at 0 gives 2, 0, 1; one then putting column 1 at 1 gives 2, 1,
        // 0.
        FOrder.erase(std::find(FOrder.begin(), FOrder.end(), column));
        // Hidden columns stored at -1 go to the front in file order; the
        // shown ones, applied after them, push them back.
        const int position = std::clamp(record.Position, 0, int(FOrder.size()));
        FOrder.insert(FOrder.begin() + position, column);
        if (record.Alignment)
            SetAlignment(column, record.Alignment);
    }
    // If the records leave nothing shown, the first column in the new order that was designed
    // visible is shown again.
    if (std::none_of(FVisible.begin(), FVisible.end(), [](bool visible) { return visible; })) {
        for (const int column : FOrder) {
            if (Column(column).Visible) {
                FVisible[size_t(column)] = true;
                break;
            }
        }
    }
    Apply();
    // A freshly loaded layout counts as unchanged, even if the user had altered the columns
    // before.
    FChanged = false;
}

// Saves the place in FOrder as the position, so hidden columns keep theirs too. FChanged is left
// as it is; clearing it is up to the caller.
bool TListColumnController::StoreLayout(TListColumnOptions& options) const
{
    options.Clear();
    for (size_t position = 0; position < FOrder.size(); ++position) {
        const int column = FOrder[position];
        const Qt::Alignment designed = FDesignAlign[size_t(column)];
        const Qt::Alignment current = FAlign[size_t(column)];
        // Holds just the directions that differ from the design. Designed AlignLeft | AlignVCenter
        // and now AlignRight | AlignVCenter, it stores AlignRight; with no difference it stays
        // empty, which LoadLayout takes as no alignment to apply.
        Qt::Alignment changed;
        if ((current & Qt::AlignHorizontal_Mask) != (designed & Qt::AlignHorizontal_Mask))
            changed |= current & Qt::AlignHorizontal_Mask;
        if ((current & Qt::AlignVertical_Mask) != (designed & Qt::AlignVertical_Mask))
            changed |= current & Qt::AlignVertical_Mask;
        options.Add(Column(column).Name, FVisible[size_t(column)], int(position), FWidth[size_t(column)], changed);
    }
    try {
        options.Save();
    } catch (const EIniFileError& e) {
        qWarning().noquote() << e.what();
        return false;
    }
    return true;
}

void TListColumnController::Apply()
{
    if (!FView)
        return;
    QHeaderView* header = Header();
    if (header->count() == 0)
        return;
    // Moving, hiding and resizing sections makes the header emit signals; while this is set, the
    // two slots ignore them and the stored state isn't overwritten halfway through.
    FApplying = true;
    std::vector<bool> declared(size_t(header->count()), false);
    int visual = 0;
    for (const int column : FOrder) {
        const int section = SectionOf(column);
        // Columns whose field is missing are passed over, and when two columns share a field, the
        // first in FOrder gets the section.
        if (section < 0 || section >= header->count() || declared[size_t(section)])
            continue;
        declared[size_t(section)] = true;
        // Places are filled from the left, so a move never disturbs the sections already placed.
        // Only placed columns advance visual: with the order 2, 0, 1 and no field for column 0,
        // column 2 lands at 0 and column 1 at 1.
        header->moveSection(header->visualIndex(section), visual++);
        const bool visible = FVisible[size_t(column)];
        header->setSectionHidden(section, !visible);
        if (visible)
            header->resizeSection(section, FWidth[size_t(column)]);
    }
    for (int section = 0; section < header->count(); ++section) {
        if (!declared[size_t(section)])
            header->setSectionHidden(section, true);
    }
    FApplying = false;
    UpdateTreePosition();
}

void TListColumnController::UpdateTreePosition()
{
    // The tree's lines and indents go with the first column shown, never
    // with a hidden one.
    QHeaderView* header = Header();
    // Goes by visual place but hands the view a logical section, which is what the tree position
    // expects. With every section hidden, the old position stays.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (!header->isSectionHidden(section)) {
            if (FView->treePosition() != section)
                FView->setTreePosition(section);
            return;
        }
    }
}

bool TListColumnController::eventFilter(QObject* watched, QEvent* event)
{
    // Only the pointer is compared: the view may be half destroyed here.
    if (watched == FHeaderViewport) {
        if (event->type() == QEvent::MouseButtonPress)
            FMouseDown = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            FMouseDown = false;
    }
    // The filter only notes the button's state; the event goes on to the header, which needs it
    // for dragging.
    return QObject::eventFilter(watched, event);
}

void TListColumnController::OnSectionMoved(int, int, int)
{
    if (FApplying)
        return;
    // The order follows the header's.
    QHeaderView* header = Header();
    // Columns without a section sort behind the others and, comparing equal, keep their order
    // among themselves. With the order 0, 1, 2 and no field for column 1, dragging column 2 to the
    // front gives 2, 0, 1.
    std::stable_sort(FOrder.begin(), FOrder.end(), [&](int a, int b) {
        const int sa = SectionOf(a);
        const int sb = SectionOf(b);
        if (sa < 0 || sb < 0)
            return sa >= 0 && sb < 0;
        return header->visualIndex(sa) < header->visualIndex(sb);
    });
    FChanged = true;
    UpdateTreePosition();
    emit ColumnMoved();
}

void TListColumnController::OnSectionResized(int section, int, int newSize)
{
    // Without a held button the resize is the view's own, such as stretching the last section. A
    // size of 0 comes from hiding and must not replace the width kept for showing the column
    // again.
    if (FApplying || !FMouseDown || newSize <= 0 || Header()->isSectionHidden(section))
        return;
    const int column = ColumnOfSection(section);
    if (column < 0)
        return;
    FWidth[size_t(column)] = ClampWidth(newSize);
    FChanged = true;
    FAutoFit->Stop();
    emit ColumnResized();
}
