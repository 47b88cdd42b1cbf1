#pragma once
// TFamTreeList: the base of the tree lists (the inbox and the project
// work-breakdown tree).
//
// The frame shows an in-memory dataset as a tree: TMemDataModel with the
// parent-key fields the derived frame sets (DataModel()->
// SetParentKeyFields), which tells inserts, moves and removals row by row
// and keeps expanded nodes, the current row and the selection across
// changes and reloads; TListPresenter gives the declared columns their
// texts and the rows their style. The view lstGrid selects several rows,
// shows the record indicator, grid lines both ways, header hints, a drop
// indicator and a preview line indented by 10 pixels; the last column
// takes the rest of the width. Ctrl+A (Ctrl alone) selects every node.
// A right click on a column header opens bpmHeader, acting on the column
// under the mouse (nothing over the empty part of the header): sort
// ascending/descending, clear sorting (ClearSorting, which a derived frame
// may give its own order), remove this column (refused for the last shown
// one), the field chooser, horizontal and vertical alignment of the
// column's cells, best fit of the column or of all columns (see
// ListHeaderMenu.h).
// Export, print and preview are those of the grid frame.
// Main thread only.
#include "forms/Frame.BaseFrame.h"
#include "forms/ListColumnController.h"
#include "forms/ListHeaderMenu.h"
#include "forms/ListView.h"
#include "platform/MemDataModel.h"

#include <vector>

class QAction;
class QMenu;
class TListColumnOptions;

class TFamTreeList : public TFamBase {
    Q_OBJECT
public:
    explicit TFamTreeList(QWidget* AOwner = nullptr);
    ~TFamTreeList() override;

    void SetColumns(std::vector<TListColumn> columns);
    void SetMemData(TMemData* data);
    TMemData* MemData() const;
    TMemDataModel* DataModel() const { return FDataModel; }
    TListPresenter* Presenter() const { return FPresenter; }
    TListColumnController* Columns() const { return FColumns; }
    void SetRowStyle(TRowStyleFunc style);
    void SetPreviewColumn(const QString& columnName);

    // The dataset slot of the focused row; NoSlot without one.
    int FocusedSlot() const;
    QList<int> SelectedSlots() const;

    void LoadColumnLayout(const TListColumnOptions& options);
    void StoreColumnLayout(TListColumnOptions& options) const;
    bool ColumnPositionChange() const { return FColumns->Changed(); }

    void SaveAsExcel();
    void SaveAsHtml();
    void SaveAsTxt();
    void Print();
    void Preview();
    QString LastExportName() const { return FSaveFileName; }

    // Opens the header menu for a section (-1: the empty part of the
    // header) at a screen position; the commands act on that column.
    void PopupHeaderMenu(int section, const QPoint& globalPos);
    int HeaderMenuColumn() const { return FColumnMenu->Column(); }
    TListColumnMenu* ColumnMenu() const { return FColumnMenu; }
    TFmGridCustomization* CustomizationForm() const { return FColumnMenu->FieldChooser(); }
    // Removes the user's sorting.
    virtual void ClearSorting();

    TListView* lstGrid;
    TListBox* FListBox;
    QMenu* bpmHeader;
    QAction* btnSortColumnASC;
    QAction* btnSortColumnDSC;
    QAction* btnSortColumnNone;
    QAction* btnDeleteColumn;
    QAction* btnSelectColumn;
    QAction* btnFitWidth;
    QAction* btnFitWidthAllColumn;

protected:
    void ApplyLanguage() override;

private:
    TMemDataModel* FDataModel;
    TListPresenter* FPresenter;
    TListColumnController* FColumns;
    TListColumnMenu* FColumnMenu;
    QString FSaveFileName;
};
