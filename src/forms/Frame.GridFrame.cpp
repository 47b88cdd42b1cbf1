/*
 * Shows the records of a TMemData as a list that can be grouped, sorted, previewed, exported and
 * printed. Rows pass through a chain of models: the data model feeds the grouping model, which
 * feeds the presenter, which the tree view shows. Callers name columns by text and records by
 * slot; the methods turn these into header sections and model indexes. The ordered list of grouped
 * column names is the lasting state, resolved to sections again when the models reset or the
 * columns or groups change. Header menu commands act on the column remembered when the menu
 * opened.
 */
#include "forms/Frame.GridFrame.h"

#include "forms/ListFrameCommands.h"
#include "core/texts/Language.DevChinese.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Menu.h"
#include "core/texts/ResString.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Language_DevChinese::cxSGridBestFit;
using Language_DevChinese::cxSGridBestFitAllColumns;
using Language_DevChinese::cxSGridClearSorting;
using Language_DevChinese::cxSGridFieldChooser;
using Language_DevChinese::cxSGridGroupByBox;
using Language_DevChinese::cxSGridGroupByThisField;
using Language_DevChinese::cxSGridRemoveColumn;
using Language_DevChinese::cxSGridRemoveThisGroupItem;
using Language_DevChinese::cxSGridSortColumnAsc;
using Language_DevChinese::cxSGridSortColumnDesc;
using Language_DevChinese::scxGridGroupByBoxCaption;

// The regrouping of one command happens once, also when it is left early.
class TGridUpdate {
public:
    explicit TGridUpdate(TFamGrid& grid) : FGrid(grid) { FGrid.BeginUpdate(); }
    ~TGridUpdate() { FGrid.EndUpdate(); }
    // A copy would call EndUpdate a second time for one BeginUpdate and end an outer batch too
    // early.
    TGridUpdate(const TGridUpdate&) = delete;
    TGridUpdate& operator=(const TGridUpdate&) = delete;
private:
    TFamGrid& FGrid;
};

} // namespace

// ---------------------------------------------------------------------------
// TFamGrid

TFamGrid::TFamGrid(QWidget* AOwner) : TFamBase(AOwner)
{
    FDataModel = new TMemDataModel(nullptr, this);
    // Each model takes the one before it as its source, so the order of creation is the order of
    // the chain; the destructor undoes it from the view backwards.
    FGrouping = new TGroupingModel(FDataModel, this);
    FPresenter = new TListPresenter(this);
    FPresenter->setSourceModel(FGrouping);

    grdTable = new QWidget(this);
    auto* gridLayout = new QVBoxLayout(grdTable);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    FGroupByBox = new QFrame(grdTable);
    FGroupByBox->setAutoFillBackground(true);
    FGroupByBox->setBackgroundRole(QPalette::Dark);
    FGroupByLayout = new QHBoxLayout(FGroupByBox);
    FGroupByLayout->setContentsMargins(6, 4, 6, 4);
    lblGroupByBox = new QLabel(FGroupByBox);
    lblGroupByBox->setForegroundRole(QPalette::BrightText);
    FGroupByLayout->addWidget(lblGroupByBox);
    FGroupByLayout->addStretch(1);
    FGroupByBox->hide();
    gtvTable = new TListView;
    gtvTable->setModel(FPresenter);
    FListBox = new TListBox(gtvTable, grdTable);
    gridLayout->addWidget(FGroupByBox);
    gridLayout->addWidget(FListBox, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grdTable);

    // Turning sorting on sorts at once by the section the header's indicator names. Setting it to
    // -1 first means no column, so the list starts in the order the models deliver.
    gtvTable->header()->setSortIndicator(-1, Qt::AscendingOrder);
    gtvTable->setSortingEnabled(true);
    FColumns = new TListColumnController(gtvTable, FPresenter, this);
    FColumnMenu = new TListColumnMenu(this, FColumns);
    // Grouped columns are kept by name: a reload with new fields finds
    // them again.
    connect(FPresenter, &QAbstractItemModel::modelReset, this, &TFamGrid::ApplyGrouping);
    // After the view has laid the rows out: it was given the model first.
    connect(FPresenter, &QAbstractItemModel::rowsInserted, this, &TFamGrid::OpenNewGroups);

    // The entries are made without text. ApplyLanguage fills them in, so a change of language only
    // renames the actions and the menus need not be rebuilt.
    bpmHeader = new QMenu(this);
    btnSortColumnASC = bpmHeader->addAction(QString(), this, &TFamGrid::btnSortColumnASCClick);
    btnSortColumnDSC = bpmHeader->addAction(QString(), this, &TFamGrid::btnSortColumnDSCClick);
    btnSortColumnNone = bpmHeader->addAction(QString(), this, &TFamGrid::btnSortColumnNoneClick);
    bpmHeader->addSeparator();
    btnGroupbyCurColumn = bpmHeader->addAction(QString(), this, &TFamGrid::btnGroupbyCurColumnClick);
    btnGroupbybox = bpmHeader->addAction(QString(), this, &TFamGrid::btnGroupbyboxClick);
    bpmHeader->addSeparator();
    btnDeleteColumn = bpmHeader->addAction(QString(), this, &TFamGrid::btnDeleteColumnClick);
    btnSelectColumn = bpmHeader->addAction(QString(), this, &TFamGrid::btnSelectColumnClick);
    bpmHeader->addSeparator();
    btnFitWidth = bpmHeader->addAction(QString(), this, &TFamGrid::btnFitWidthClick);
    btnFitWidthAllColumn = bpmHeader->addAction(QString(), this, &TFamGrid::btnFitWidthAllColumnClick);
    bpmGroup = new QMenu(this);
    btnGroupExpand = bpmGroup->addAction(QString(), this, &TFamGrid::FullExpand);
    btnGroupCollapse = bpmGroup->addAction(QString(), this, &TFamGrid::FullCollapse);

    connect(gtvTable, &TListView::HeaderMenuRequested, this, &TFamGrid::PopupHeaderMenu);
    connect(gtvTable, &TListView::RowMenuRequested, this, &TFamGrid::PopupRowMenu);
}

TFamGrid::~TFamGrid()
{
    // The view goes before the models it shows, and each model before its
    // source, so that no reset reaches a frame half gone.
    delete grdTable;
    // Deleting a child by hand also takes it off this frame's list of children, so the frame's own
    // clean-up does not delete it again.
    delete FPresenter;
    delete FGrouping;
    delete FDataModel;
}

void TFamGrid::ApplyLanguage()
{
    TFamBase::ApplyLanguage();
    btnSortColumnASC->setText(LoadResString(cxSGridSortColumnAsc));
    btnSortColumnDSC->setText(LoadResString(cxSGridSortColumnDesc));
    btnSortColumnNone->setText(LoadResString(cxSGridClearSorting));
    btnGroupbyCurColumn->setText(LoadResString(cxSGridGroupByThisField));
    btnGroupbybox->setText(LoadResString(cxSGridGroupByBox));
    btnDeleteColumn->setText(LoadResString(cxSGridRemoveColumn));
    btnSelectColumn->setText(LoadResString(cxSGridFieldChooser));
    btnFitWidth->setText(LoadResString(cxSGridBestFit));
    btnFitWidthAllColumn->setText(LoadResString(cxSGridBestFitAllColumns));
    btnGroupExpand->setText(LoadResString(LanguageCtr_Menu::sdxMenuFullExpand));
    btnGroupCollapse->setText(LoadResString(LanguageCtr_Menu::sdxMenuFullCollapse));
    FRecordCountStr = LoadResString(LanguageCtr_Form::sdxFormRecordCount);
    FPresenter->SetRecordCountText(FRecordCountStr);
    // The group-by box holds loaded texts too, in its label and in the chips' menus; building the
    // chips anew brings them into the current language.
    RefreshGroupByBox();
}

// ---------------------------------------------------------------------------
// Design and data

void TFamGrid::SetColumns(std::vector<TListColumn> columns)
{
    FColumns->SetColumns(std::move(columns));
    // Sections depend on the column set, so the kept group names have to be resolved against the
    // new columns, and only after these are in place.
    ApplyGrouping();
}

void TFamGrid::SetMemData(TMemData* data)
{
    // The presenter resolves the new fields when the models reset.
    FPresenter->SetMemData(data);
    FDataModel->SetMemData(data);
}

TMemData* TFamGrid::MemData() const
{
    return FDataModel->MemData();
}

void TFamGrid::SetRowStyle(TRowStyleFunc style)
{
    FPresenter->SetRowStyle(std::move(style));
    // Rows already on the screen were painted with the previous style; the repaint makes them ask
    // for the new one.
    gtvTable->viewport()->update();
}

void TFamGrid::SetPreviewColumn(const QString& columnName)
{
    // An unknown name, an empty one included, switches the preview off: the stored name and the
    // field are emptied and the view stops showing it. Otherwise the column's own spelling of its
    // name is kept, not the caller's.
    const int c = FColumns->IndexOf(columnName);
    FPreviewColumn = c < 0 ? QString() : FColumns->Column(c).Name;
    FPresenter->SetPreviewField(c < 0 ? QString() : FColumns->Column(c).FieldName);
    gtvTable->SetPreviewShown(c >= 0);
}

// ---------------------------------------------------------------------------
// Grouping and sorting

int TFamGrid::GroupIndex(const QString& columnName) const
{
    // The result is the nesting level, 0 for the outermost group. It is -1 both for an unknown
    // column and for one that is not grouped.
    const int c = FColumns->IndexOf(columnName);
    return c < 0 ? -1 : int(FGroupNames.indexOf(FColumns->Column(c).Name));
}

// Groups by the column at the given level, or ungroups it when the level is negative. The name is
// taken out before it is put in, so a column is never listed twice and the level counts among the
// others: with A, B, C grouped, moving A to 2 leaves B, C, and A goes to min(2, 2), giving B, C,
// A. A level past the end means innermost.
void TFamGrid::SetGroupIndex(const QString& columnName, int groupIndex)
{
    const int c = FColumns->IndexOf(columnName);
    if (c < 0)
        return;
    const QString name = FColumns->Column(c).Name;
    FGroupNames.removeAll(name);
    if (groupIndex >= 0)
        FGroupNames.insert(std::min<qsizetype>(groupIndex, FGroupNames.size()), name);
    // Within a batch only the list of names changes; the models and the box keep the old grouping
    // until the outermost EndUpdate.
    if (FUpdateCount > 0)
        FGroupingPending = true;
    else
        ApplyGrouping();
}

void TFamGrid::BeginUpdate()
{
    ++FUpdateCount;
}

void TFamGrid::EndUpdate()
{
    // Batches nest: only the call that brings the count back to 0 regroups, and only if a group
    // changed meanwhile. A call without its BeginUpdate finds 0 and does nothing, so the count
    // never goes negative.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FGroupingPending) {
        // Cleared before the work, so that a change made while the grouping is applied can mark
        // the next batch.
        FGroupingPending = false;
        ApplyGrouping();
    }
}

// Turns the group names into header sections in nesting order. A name without a section is left
// out of this grouping but stays in FGroupNames, so the column is grouped again once it is back.
void TFamGrid::ApplyGrouping()
{
    QList<int> sections;
    for (const QString& name : std::as_const(FGroupNames)) {
        const int section = FColumns->SectionOf(FColumns->IndexOf(name));
        if (section >= 0)
            sections << section;
    }
    FGrouping->SetGroupColumns(sections);
    RefreshGroupByBox();
}

// Opens group rows as they arrive, so new groups do not start collapsed. The model's signal names
// only the topmost inserted rows; groups nested below them are reached by the recursion, each
// parent opened before its children.
void TFamGrid::OpenNewGroups(const QModelIndex& parent, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = FPresenter->index(row, 0, parent);
        // A negative level marks a row that is no group: there is nothing to open.
        if (index.data(TListPresenter::LevelRole).toInt() < 0)
            continue;
        gtvTable->expand(index);
        if (const int children = FPresenter->rowCount(index); children > 0)
            OpenNewGroups(index, 0, children - 1);
    }
}

void TFamGrid::FullExpand()
{
    gtvTable->expandAll();
}

void TFamGrid::FullCollapse()
{
    gtvTable->collapseAll();
}

void TFamGrid::SortByColumn(const QString& columnName, Qt::SortOrder order)
{
    // An unknown column gives a negative section and leaves the present sorting as it is; passing
    // it on would clear the sorting instead.
    const int section = FColumns->SectionOf(FColumns->IndexOf(columnName));
    if (section >= 0)
        gtvTable->sortByColumn(section, order);
}

void TFamGrid::ClearSorting()
{
    // Section -1 stands for no column: the header drops its sort arrow and the model is asked to
    // sort by none.
    gtvTable->sortByColumn(-1, Qt::AscendingOrder);
}

void TFamGrid::SetGroupByBoxVisible(bool visible)
{
    FGroupByBox->setVisible(visible);
}

bool TFamGrid::GroupByBoxVisible() const
{
    // isVisible would be false as long as the frame itself is not on the screen. isHidden tells
    // only whether the box was switched off, which is what the menu's toggle needs.
    return !FGroupByBox->isHidden();
}

void TFamGrid::RefreshGroupByBox()
{
    // Old chips go; the label and the stretch stay.
    while (FGroupByLayout->count() > 2) {
        // takeAt hands the layout item over to the caller, and deleting an item does not delete
        // its widget, so both are deleted here.
        QLayoutItem* item = FGroupByLayout->takeAt(1);
        delete item->widget();
        delete item;
    }
    lblGroupByBox->setText(LoadResString(scxGridGroupByBoxCaption));
    lblGroupByBox->setVisible(FGroupNames.isEmpty());
    for (qsizetype i = 0; i < FGroupNames.size(); ++i) {
        const QString name = FGroupNames[i];
        const int c = FColumns->IndexOf(name);
        if (c < 0)
            continue;
        auto* chip = new QToolButton(FGroupByBox);
        // A column without a caption is shown by its name, so that its chip is not blank.
        chip->setText(FColumns->Column(c).Caption.isEmpty() ? name : FColumns->Column(c).Caption);
        chip->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(chip);
        menu->addAction(LoadResString(cxSGridRemoveThisGroupItem), this, [this, name] {
            SetGroupIndex(name, -1);
            FullExpand();
        });
        chip->setMenu(menu);
        FGroupByLayout->insertWidget(int(1 + i), chip);
    }
}

// ---------------------------------------------------------------------------
// Rows

int TFamGrid::FocusedSlot() const
{
    return FPresenter->SlotOfIndex(gtvTable->currentIndex());
}

QList<int> TFamGrid::SelectedSlots() const
{
    QList<int> slotList;
    if (!gtvTable->selectionModel())
        return slotList;
    // selectedRows gives one index for each fully selected row, so a record counts once however
    // many columns it has. The order is that of the selection, not necessarily that of the list.
    QModelIndexList rows = gtvTable->selectionModel()->selectedRows();
    for (const QModelIndex& row : std::as_const(rows)) {
        const int slot = FPresenter->SlotOfIndex(row);
        // Selected rows that stand for no record are dropped, so the result can be shorter than
        // the selection, or empty.
        if (slot != TMemData::NoSlot)
            slotList << slot;
    }
    return slotList;
}

bool TFamGrid::FocusedIsGroup() const
{
    return gtvTable->IsGroupRow(gtvTable->currentIndex());
}

void TFamGrid::FocusFirstRow()
{
    // The first data row, inside its groups.
    const QAbstractItemModel* model = gtvTable->model();
    QModelIndex first = model->index(0, 0);
    // Goes down through the first child of each group: with two levels, from the outer group to
    // the inner one to its first record. A group without children ends the descent and gets the
    // focus itself; in an empty list the index is invalid and the focus stays.
    while (first.isValid() && gtvTable->IsGroupRow(first) && model->hasChildren(first))
        first = model->index(0, 0, first);
    // In a shown column: the row's first field (often the key) is hidden,
    // and focusing it would scroll the view sideways.
    const QHeaderView* header = gtvTable->header();
    for (int visual = 0; first.isValid() && visual < header->count(); ++visual) {
        // Walks the columns as they stand on the screen, since the user may have moved them; the
        // logical order could pick one far to the right.
        const int section = header->logicalIndex(visual);
        if (!header->isSectionHidden(section)) {
            gtvTable->setCurrentIndex(first.siblingAtColumn(section));
            return;
        }
    }
}

// Focuses and selects the row of a record and brings it into view. Returns false, changing
// nothing, for a negative slot or a record that has no row in the list.
bool TFamGrid::FocusSlot(int slot)
{
    if (slot < 0)
        return false;
    QModelIndex row = FPresenter->mapFromSource(FGrouping->IndexOfSlot(slot));
    if (!row.isValid())
        return false;
    // A row inside a collapsed group has no place on the screen, so all groups around it are
    // opened, from the innermost outwards, before the view scrolls to it.
    for (QModelIndex group = row.parent(); group.isValid(); group = group.parent())
        gtvTable->expand(group);
    const QHeaderView* header = gtvTable->header();
    // As in FocusFirstRow, the leftmost shown column takes the focus. If all are hidden, the row
    // keeps the index it was found with and is still selected.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (!header->isSectionHidden(section)) {
            row = row.siblingAtColumn(section);
            break;
        }
    }
    // Selecting whole rows matters to SelectedSlots, which counts only fully selected ones;
    // afterwards it returns just this record.
    gtvTable->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    gtvTable->scrollTo(row);
    return true;
}

// ---------------------------------------------------------------------------
// Column layouts

void TFamGrid::LoadColumnLayout(const TListColumnOptions& options)
{
    FColumns->LoadLayout(options);
}

void TFamGrid::StoreColumnLayout(TListColumnOptions& options) const
{
    FColumns->StoreLayout(options);
}

// ---------------------------------------------------------------------------
// Export and print

void TFamGrid::SaveAsExcel()
{
    ExportList(this, *gtvTable, TListExportKind::Excel, FSaveFileName);
}

void TFamGrid::SaveAsHtml()
{
    ExportList(this, *gtvTable, TListExportKind::Html, FSaveFileName);
}

void TFamGrid::SaveAsTxt()
{
    ExportList(this, *gtvTable, TListExportKind::Text, FSaveFileName);
}

void TFamGrid::Print()
{
    PrintList(this, *gtvTable);
}

void TFamGrid::Preview()
{
    PreviewList(this, *gtvTable, true);
}

void TFamGrid::SetEnabled(bool enabled)
{
    setEnabled(enabled);
    // The table gets its own enabled flag besides the frame's. Once disabled here it stays so
    // until it is enabled itself, so re-enabling the frame with Qt's setEnabled alone would leave
    // the table off.
    grdTable->setEnabled(enabled);
}

// ---------------------------------------------------------------------------
// Menus

void TFamGrid::PopupHeaderMenu(int section, const QPoint& globalPos)
{
    // Section numbers and column numbers differ, so the clicked section is translated once here.
    // -1 means the click hit no column, which most commands of the menu check for. popup returns
    // at once, so the value has to stay in the field until an entry is chosen.
    FHeaderColumn = section < 0 ? -1 : FColumns->ColumnOfSection(section);
    FColumnMenu->SetColumn(FHeaderColumn);
    // Off only for a column that may not be hidden; with no column clicked the entry stays on.
    btnDeleteColumn->setEnabled(FHeaderColumn < 0 || FColumns->CanHide(FHeaderColumn));
    bpmHeader->popup(globalPos);
}

void TFamGrid::PopupRowMenu(const QModelIndex& index, const QPoint& globalPos)
{
    if (!index.isValid())
        return;
    // A record's row gets the content menu if one has been set. Group rows, and records while
    // there is none, get the menu that expands and collapses groups.
    if (!gtvTable->IsGroupRow(index) && FContentMenu)
        FContentMenu->popup(globalPos);
    else
        bpmGroup->popup(globalPos);
}

void TFamGrid::btnSortColumnASCClick()
{
    // The remembered column may have no section, or there may be no column; both give a negative
    // section, and the sorting stays as it is.
    const int section = FColumns->SectionOf(FHeaderColumn);
    if (section >= 0)
        gtvTable->sortByColumn(section, Qt::AscendingOrder);
}

void TFamGrid::btnSortColumnDSCClick()
{
    const int section = FColumns->SectionOf(FHeaderColumn);
    if (section >= 0)
        gtvTable->sortByColumn(section, Qt::DescendingOrder);
}

void TFamGrid::btnSortColumnNoneClick()
{
    // Clearing needs no column, yet the command does nothing when the menu was opened beside the
    // columns, like its neighbours.
    if (FHeaderColumn >= 0)
        ClearSorting();
}

void TFamGrid::btnGroupbyCurColumnClick()
{
    if (FHeaderColumn < 0)
        return;
    const QString name = FColumns->Column(FHeaderColumn).Name;
    {
        TGridUpdate update(*this);
        // Works as a toggle: an ungrouped column becomes the innermost group (level 2 when two are
        // grouped already), a grouped one gets -1 and leaves the grouping.
        SetGroupIndex(name, GroupIndex(name) < 0 ? int(FGroupNames.size()) : -1);
    }
    // Has to come after the block: the regrouping happens when the guard goes out of scope, and
    // expanding earlier would open the rows of the old grouping.
    FullExpand();
}

void TFamGrid::btnGroupbyboxClick()
{
    if (FHeaderColumn >= 0)
        SetGroupByBoxVisible(!GroupByBoxVisible());
}

void TFamGrid::btnDeleteColumnClick()
{
    // The column to remove is the one PopupHeaderMenu handed to FColumnMenu with SetColumn, not
    // one passed here.
    FColumnMenu->RemoveColumn();
}

void TFamGrid::btnSelectColumnClick()
{
    FColumnMenu->ShowFieldChooser();
}

void TFamGrid::btnFitWidthClick()
{
    if (FHeaderColumn >= 0)
        FColumns->BestFit(FHeaderColumn);
}

void TFamGrid::btnFitWidthAllColumnClick()
{
    if (FHeaderColumn < 0)
        return;
    // Fits the shown columns one by one; hidden ones are passed over and keep their width.
    for (int c = 0; c < FColumns->Count(); ++c) {
        if (FColumns->Visible(c))
            FColumns->BestFit(c);
    }
}
