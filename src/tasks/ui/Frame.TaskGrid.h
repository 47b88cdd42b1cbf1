#pragma once
// TFamTaskGrid: the grouped grid of task records that the next-action list
// and the notes grid share: the grouping by view type, the column state
// around it, and the record commands that act on the model's rows.
//
// View types and column visibility
// - A view type groups by one column (ViewTypeColumn; none for some
//   types) and hides that column in the view while it groups.
// - That hiding is the grouping's, never the user's: each column's
//   visibility as the user left it (ColumnVisible) is kept apart, given
//   back to every column when the view type changes, and written to the
//   layout file for the grouped column too, so a grouped column comes back
//   when it is ungrouped, also after a restart. A column the user hides or
//   shows (header menu, field chooser) or moves is recorded at once; the
//   grouped column keeps its recorded visibility meanwhile.
// - The layout file is written at SaveColumnState when a column was moved,
//   resized, hidden or shown since the layout was applied.
//
// Record commands (main thread; each runs under the hour-glass cursor and
// shows an error of the data layer in an error box)
// - Edit: the focused data row with an account opens through the program's
//   opener (RecordEditors): an open editor of it comes to the front,
//   otherwise the editor of its kind opens on a buffer from the model.
// - Delete: the selected data rows, through the list guard: a row (or a row
//   below it) open in an editor stops the command, which then deletes
//   nothing; otherwise the rows go to the recycle bin without a question.
// - New record: a buffer of the kind under a parent in an editor; nothing is
//   stored until the editor saves. When the saved row arrives it is
//   focused and selected, its groups opened, so it never lands unseen in
//   a collapsed group.
// - Status: through the list guard (SetRowsStatus); the status cell edits
//   through the list of the six statuses and goes the same way, the
//   completion cell is a progress bar (TTaskCellDelegate).
// The view's rows follow the model's changes between loads.
#include "core/FolderProjectData.h"
#include "core/UnvisibleOptions.h"
#include "forms/Frame.GridFrame.h"
#include "tasks/ui/TaskListGuard.h"

#include <optional>
#include <vector>

class TDataMgrTaskBase;
class TTaskCellDelegate;
class TListColumnOptions;

class TFamTaskGrid : public TFamGrid {
    Q_OBJECT
public:
    explicit TFamTaskGrid(QWidget* AOwner = nullptr);

    // The model whose rows the grid shows (bound at the first load).
    virtual TDataMgrTaskBase* TaskModel() const = 0;

    TViewType ViewType() const { return FViewType; }
    // Regroups (nothing when the type is in force); every group opens.
    void SetViewType(TViewType AValue);
    // The column a view type groups by; empty for none.
    virtual QString ViewTypeColumn(TViewType AValue) const = 0;

    // The design of a task column by its component name ("colSubject"):
    // field, caption, width, display; the hidden key columns (colTaskID,
    // colOrderIndex, colCloudAccount, colParentID) are not offered by the
    // field chooser.
    static TListColumn TaskColumn(const QString& AName);
    static std::vector<TListColumn> TaskColumns(const QStringList& ANames);

    // The user's visibility of a column (by name); false for none.
    bool ColumnVisible(const QString& AColumnName) const;
    // A column was moved, resized, hidden or shown since the layout was
    // applied.
    bool ColumnStateChanged() const { return ColumnPositionChange() || FVisibilityChanged; }

    // The preview line (the column's text under each row; empty for none).
    // Without one every row has the same height, so the view need not
    // measure each of many thousands of rows to lay them out.
    void SetPreview(const QString& AColumnName);

    // ---- rows
    // The account and key of a data row; nullopt for a group row, a row
    // without account or key.
    std::optional<TTaskRowRef> RowOfSlot(int ASlot) const;
    std::optional<TTaskRowRef> FocusedRow() const;
    // The selected data rows, in view order.
    QList<TTaskRowRef> SelectedRows() const;
    // The kind of the focused data row; nullopt without one.
    std::optional<int> FocusedKind() const;

    // ---- record commands
    void EditFocused();
    void DeleteSelected();
    // The status of rows, each in its own account, through the list guard
    // (an open editor of a row it reaches stops it); the status menu and
    // the status cell both come here.
    void SetRowsStatus(const QList<TTaskRowRef>& ARows, TProjectTaskStatus AStatus);
    void NewRecord(TGTDType AKind, bool ACloudAccount, const QString& AParentID);

protected:
    // Applies the layout (when there is one), records the visibilities and
    // groups by the view type.
    void InitColumnState(TListColumnOptions* ALayout, TViewType AViewType);
    // Writes the layout when the column state changed.
    void SaveColumnState(TListColumnOptions* ALayout);
    // Binds the model's table when not bound yet, focuses the first row and
    // opens every group (the end of every load).
    void ShowLoaded();
    // Runs a command under the hour-glass cursor; an error shows in a box.
    bool Guarded(const std::function<void()>& ACommand);

    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

    TViewType FViewType = vtNone;
    std::vector<bool> FColumnVisible;

private:
    void GroupByViewType();
    void RecordVisibility();
    bool DrawIndicatorCell(QPainter& APainter, const QRect& ARect, const QModelIndex& ARow, bool ACurrent);

    TTaskCellDelegate* FCellDelegate;
    // The column hidden by the grouping; -1 for none.
    int FGroupHidden = -1;
    bool FOwnVisibility = false;
    bool FVisibilityChanged = false;
    // The record of the last new-record command, until its row shows.
    std::optional<TTaskRowRef> FAwaitedRow;
    void FocusAwaitedRow();
};
