#pragma once
// TFamGrid: the base of the flat and grouped lists (next actions, notes,
// recurring templates, reminders, recycle bin, contacts, quadrants...).
//
// - Data: the frame shows an in-memory dataset (SetMemData; nothing until
//   then) through TMemDataModel (sort, filter) -> TGroupingModel (group
//   rows) -> TListPresenter (texts, pictures, styles) -> the view
//   gtvTable. The frame declares its columns (SetColumns); each keeps its
//   visibility, width and place while data come and go.
// - Grouping: columns are grouped by name, outermost first (SetGroupIndex
//   as the grid library's group index); inside BeginUpdate/EndUpdate the
//   regrouping happens once, at the end. Group rows read
//   "<caption> : <value> (记录数: n)". A group that appears with a new row
//   (the first row of its value) is opened, as the groups are at a load,
//   so that no row arrives hidden under a closed group; groups the user
//   closed stay closed.
// - Menus: a right click on a column header opens bpmHeader, acting on the
//   column under the mouse (nothing over the empty part of the header):
//   sort ascending/descending, clear sorting, group by this field (again:
//   ungroup; all groups are opened afterwards), the group-by box, remove
//   this column (hide it; refused for the last shown column), the field
//   chooser (the hidden columns, shown again by a double click;
//   ListHeaderMenu.h), best fit of the column or of all columns. A
//   right click on a group row opens bpmGroup (full expand, full
//   collapse); on a data row the frame's content menu (SetContentMenu),
//   else bpmGroup.
// - Layout files: LoadColumnLayout/StoreColumnLayout (see
//   TListColumnController); ColumnPositionChange tells whether the user
//   moved, resized, hid or showed a column since the layout was loaded.
// - Export and print: SaveAsExcel (.xlsx), SaveAsHtml, SaveAsTxt, Print and
//   Preview (ListFrameCommands.h) of what the view shows.
// Main thread only.
#include "forms/Frame.BaseFrame.h"
#include "forms/ListColumnController.h"
#include "forms/ListHeaderMenu.h"
#include "forms/ListView.h"
#include "platform/GroupingModel.h"

#include <vector>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class TListColumnOptions;

class TFamGrid : public TFamBase {
    Q_OBJECT
public:
    explicit TFamGrid(QWidget* AOwner = nullptr);
    ~TFamGrid() override;

    // --- Design and data ---------------------------------------------------
    void SetColumns(std::vector<TListColumn> columns);
    // Binds the dataset (nullptr unbinds); the columns keep their state.
    void SetMemData(TMemData* data);
    TMemData* MemData() const;
    TMemDataModel* DataModel() const { return FDataModel; }
    TGroupingModel* GroupingModel() const { return FGrouping; }
    TListPresenter* Presenter() const { return FPresenter; }
    TListColumnController* Columns() const { return FColumns; }
    // Index of a column by name (ASCII letter case ignored); -1.
    int ColumnIndex(const QString& name) const { return FColumns->IndexOf(name); }

    void SetRowStyle(TRowStyleFunc style);
    // The column whose text the preview line shows; empty for none.
    void SetPreviewColumn(const QString& columnName);
    QString PreviewColumn() const { return FPreviewColumn; }
    void SetContentMenu(QMenu* menu) { FContentMenu = menu; }

    // --- Grouping and sorting --------------------------------------------
    // Place of a column among the grouped ones; -1 when not grouped.
    int GroupIndex(const QString& columnName) const;
    // Groups by a column at that place (clamped to the grouped count), or
    // ungroups it with -1.
    void SetGroupIndex(const QString& columnName, int groupIndex);
    QStringList GroupedColumns() const { return FGroupNames; }
    void BeginUpdate();
    void EndUpdate();
    void FullExpand();
    void FullCollapse();
    void SortByColumn(const QString& columnName, Qt::SortOrder order);
    void ClearSorting();
    void SetGroupByBoxVisible(bool visible);
    bool GroupByBoxVisible() const;

    // --- Rows ----------------------------------------------------------------
    // The dataset slot of the focused row; NoSlot without one or on a group
    // row.
    int FocusedSlot() const;
    // Slots of the selected data rows, in view order.
    QList<int> SelectedSlots() const;
    bool FocusedIsGroup() const;
    // The first data row (inside its groups), in the first shown column.
    void FocusFirstRow();
    // Focuses and selects the data row of a dataset slot, opening the
    // groups around it; false when the view does not show it.
    bool FocusSlot(int slot);

    // --- Column layouts -----------------------------------------------------
    void LoadColumnLayout(const TListColumnOptions& options);
    void StoreColumnLayout(TListColumnOptions& options) const;
    bool ColumnPositionChange() const { return FColumns->Changed(); }

    // --- Export and print -----------------------------------------------------
    void SaveAsExcel();
    void SaveAsHtml();
    void SaveAsTxt();
    virtual void Print();
    virtual void Preview();
    // The file name the save dialog proposes (the one chosen last).
    QString LastExportName() const { return FSaveFileName; }

    // Enables or disables the frame and the grid together.
    void SetEnabled(bool enabled);

    // Opens the header menu for a section (-1: the empty part of the
    // header) at a screen position; the commands act on that column.
    void PopupHeaderMenu(int section, const QPoint& globalPos);
    int HeaderMenuColumn() const { return FHeaderColumn; }
    void PopupRowMenu(const QModelIndex& index, const QPoint& globalPos);
    TFmGridCustomization* CustomizationForm() const { return FColumnMenu->FieldChooser(); }
    TListColumnMenu* ColumnMenu() const { return FColumnMenu; }

    QWidget* grdTable;
    TListView* gtvTable;
    TListBox* FListBox;
    QWidget* FGroupByBox;
    QMenu* bpmHeader;
    QMenu* bpmGroup;
    QAction* btnSortColumnASC;
    QAction* btnSortColumnDSC;
    QAction* btnSortColumnNone;
    QAction* btnGroupbyCurColumn;
    QAction* btnGroupbybox;
    QAction* btnDeleteColumn;
    QAction* btnSelectColumn;
    QAction* btnFitWidth;
    QAction* btnFitWidthAllColumn;
    QAction* btnGroupExpand;
    QAction* btnGroupCollapse;

protected:
    void ApplyLanguage() override;
    QString FRecordCountStr;

private:
    void btnSortColumnASCClick();
    void btnSortColumnDSCClick();
    void btnSortColumnNoneClick();
    void btnGroupbyCurColumnClick();
    void btnGroupbyboxClick();
    void btnDeleteColumnClick();
    void btnSelectColumnClick();
    void btnFitWidthClick();
    void btnFitWidthAllColumnClick();
    void ApplyGrouping();
    // Opens the group rows among the rows just inserted, and the groups
    // inside them.
    void OpenNewGroups(const QModelIndex& parent, int first, int last);
    void RefreshGroupByBox();

    TMemDataModel* FDataModel;
    TGroupingModel* FGrouping;
    TListPresenter* FPresenter;
    TListColumnController* FColumns;
    QHBoxLayout* FGroupByLayout;
    QLabel* lblGroupByBox;
    QMenu* FContentMenu = nullptr;
    TListColumnMenu* FColumnMenu;
    QStringList FGroupNames;
    int FUpdateCount = 0;
    bool FGroupingPending = false;
    int FHeaderColumn = -1;
    QString FPreviewColumn;
    QString FSaveFileName;
};
