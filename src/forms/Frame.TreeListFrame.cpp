/*
 * Shows a dataset as a tree with sortable, hideable columns. Rows run from the data model through
 * the presenter to the view; sorting is asked of the data model, while visibility, widths and
 * layouts go through FColumns. A right click on the header reaches PopupHeaderMenu, which stores
 * the column in FColumnMenu before the menu opens, and the commands read it from there when
 * triggered. SetPreviewColumn looks its name up among the declared columns, so SetColumns has to
 * come first.
 */
#include "forms/Frame.TreeListFrame.h"

#include "forms/ListFrameCommands.h"
#include "core/texts/Language.DevChinese.h"
#include "core/texts/ResString.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

TFamTreeList::TFamTreeList(QWidget* AOwner) : TFamBase(AOwner)
{
    FDataModel = new TMemDataModel(nullptr, this);
    FPresenter = new TListPresenter(this);
    FPresenter->setSourceModel(FDataModel);
    lstGrid = new TListView;
    lstGrid->setModel(FPresenter);
    lstGrid->setRootIsDecorated(true);
    lstGrid->SetPreviewIndent(10);
    lstGrid->setDropIndicatorShown(true);
    lstGrid->header()->setStretchLastSection(true);
    FListBox = new TListBox(lstGrid, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FListBox);
    FColumns = new TListColumnController(lstGrid, FPresenter, this);
    FColumnMenu = new TListColumnMenu(this, FColumns);

    bpmHeader = new QMenu(this);
    bpmHeader->setObjectName(QStringLiteral("bpmHeader"));
    // Wraps a menu command so that it runs only when a column was under the mouse. The column is
    // asked for at the click, not when the menu is built, so one set of actions serves whichever
    // column was hit.
    const auto onColumn = [this](auto command) {
        return [this, command] {
            if (FColumnMenu->Column() >= 0)
                command();
        };
    };
    btnSortColumnASC = bpmHeader->addAction(QString(), this, onColumn([this] {
        FDataModel->sort(FColumns->SectionOf(FColumnMenu->Column()), Qt::AscendingOrder);
    }));
    btnSortColumnDSC = bpmHeader->addAction(QString(), this, onColumn([this] {
        FDataModel->sort(FColumns->SectionOf(FColumnMenu->Column()), Qt::DescendingOrder);
    }));
    // Calls the virtual ClearSorting, so an order given by a derived frame applies here too.
    btnSortColumnNone = bpmHeader->addAction(QString(), this, onColumn([this] { ClearSorting(); }));
    bpmHeader->addSeparator();
    btnDeleteColumn = bpmHeader->addAction(QString(), this, [this] { FColumnMenu->RemoveColumn(); });
    btnSelectColumn = bpmHeader->addAction(QString(), this, [this] { FColumnMenu->ShowFieldChooser(); });
    bpmHeader->addSeparator();
    FColumnMenu->AddAlignmentMenus(bpmHeader);
    bpmHeader->addSeparator();
    btnFitWidth = bpmHeader->addAction(QString(), this, onColumn([this] { FColumns->BestFit(FColumnMenu->Column()); }));
    // Over the empty part of the header this does nothing either, although it needs no particular
    // column. Hidden columns are passed over.
    btnFitWidthAllColumn = bpmHeader->addAction(QString(), this, onColumn([this] {
        for (int c = 0; c < FColumns->Count(); ++c) {
            if (FColumns->Visible(c))
                FColumns->BestFit(c);
        }
    }));
    connect(lstGrid, &TListView::HeaderMenuRequested, this, &TFamTreeList::PopupHeaderMenu);
}

TFamTreeList::~TFamTreeList()
{
    // The view goes before the models it shows, and each model before its
    // source.
    delete FListBox;
    delete FPresenter;
    delete FDataModel;
}

void TFamTreeList::ApplyLanguage()
{
    using namespace Language_DevChinese;
    TFamBase::ApplyLanguage();
    btnSortColumnASC->setText(LoadResString(cxSGridSortColumnAsc));
    btnSortColumnDSC->setText(LoadResString(cxSGridSortColumnDesc));
    btnSortColumnNone->setText(LoadResString(cxSGridClearSorting));
    btnDeleteColumn->setText(LoadResString(cxSGridRemoveColumn));
    btnSelectColumn->setText(LoadResString(cxSGridFieldChooser));
    btnFitWidth->setText(LoadResString(cxSGridBestFit));
    btnFitWidthAllColumn->setText(LoadResString(cxSGridBestFitAllColumns));
    FColumnMenu->ApplyLanguage();
}

void TFamTreeList::PopupHeaderMenu(int section, const QPoint& globalPos)
{
    // The header counts in sections, the commands in declared columns, hence the conversion; -1
    // stands for no column.
    const int column = section < 0 ? -1 : FColumns->ColumnOfSection(section);
    FColumnMenu->SetColumn(column);
    btnDeleteColumn->setEnabled(column < 0 || FColumns->CanHide(column));
    bpmHeader->popup(globalPos);
}

void TFamTreeList::ClearSorting()
{
    // Column -1 is the Qt models' way of asking for no sort column; the order passed with it then
    // carries no meaning.
    FDataModel->sort(-1, Qt::AscendingOrder);
}

void TFamTreeList::SetColumns(std::vector<TListColumn> columns)
{
    FColumns->SetColumns(std::move(columns));
}

void TFamTreeList::SetMemData(TMemData* data)
{
    // The presenter takes the dataset first, so it already holds the new one when the data model
    // changes over.
    FPresenter->SetMemData(data);
    FDataModel->SetMemData(data);
}

TMemData* TFamTreeList::MemData() const
{
    return FDataModel->MemData();
}

void TFamTreeList::SetRowStyle(TRowStyleFunc style)
{
    FPresenter->SetRowStyle(std::move(style));
    // A new style changes no data, so the rows on screen are repainted explicitly.
    lstGrid->viewport()->update();
}

void TFamTreeList::SetPreviewColumn(const QString& columnName)
{
    const int c = FColumns->IndexOf(columnName);
    // A name that no column has gives -1: the preview field is emptied and the line hidden.
    FPresenter->SetPreviewField(c < 0 ? QString() : FColumns->Column(c).FieldName);
    lstGrid->SetPreviewShown(c >= 0);
}

int TFamTreeList::FocusedSlot() const
{
    return FPresenter->SlotOfIndex(lstGrid->currentIndex());
}

QList<int> TFamTreeList::SelectedSlots() const
{
    QList<int> slotList;
    if (!lstGrid->selectionModel())
        return slotList;
    // selectedRows gives one index for each fully selected row, not one per cell. The order is the
    // selection's, which need not be the view's.
    const QModelIndexList rows = lstGrid->selectionModel()->selectedRows();
    for (const QModelIndex& row : rows) {
        const int slot = FPresenter->SlotOfIndex(row);
        if (slot != TMemData::NoSlot)
            slotList << slot;
    }
    return slotList;
}

void TFamTreeList::LoadColumnLayout(const TListColumnOptions& options)
{
    FColumns->LoadLayout(options);
}

void TFamTreeList::StoreColumnLayout(TListColumnOptions& options) const
{
    FColumns->StoreLayout(options);
}

void TFamTreeList::SaveAsExcel()
{
    ExportList(this, *lstGrid, TListExportKind::Excel, FSaveFileName);
}

void TFamTreeList::SaveAsHtml()
{
    ExportList(this, *lstGrid, TListExportKind::Html, FSaveFileName);
}

void TFamTreeList::SaveAsTxt()
{
    ExportList(this, *lstGrid, TListExportKind::Text, FSaveFileName);
}

void TFamTreeList::Print()
{
    PrintList(this, *lstGrid);
}

void TFamTreeList::Preview()
{
    PreviewList(this, *lstGrid, false);
}
