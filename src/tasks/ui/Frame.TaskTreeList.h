#pragma once
// TFamTaskTreeList: what the inbox list and the work-breakdown list share
// over a tree-shaped task model (TDataMgrTaskTree): the task columns and
// their texts, the row look, the numbered indicator, keyboard creation,
// drags, delete and opening a record. The two lists add their loads,
// commands and kinds.
//
// - Rows are arranged by {CloudAccount, ParentID} and sorted by OrderIndex
//   unless the user sorted a column. The frame binds to the model's table
//   at the first load and again whenever a load made a new table.
// - Cells edited in place are posted into the model, which writes them
//   through (its before-post step). The status, quadrant and flag cells
//   edit through a choice list; a cell the row refuses (CellEditable)
//   opens no editor. A folder row's status cell shows the folder's status
//   as stored, named as the folder's own statuses are (进行中 for any but
//   已完成, FolderStatusText); its choice list offers those two, holds the
//   stored one, and stores a choice as the folder's editor does
//   (FolderStatus, StoreFolderStatus).
// - Keys on the list: Enter while a cell is edited stores the edit and does
//   nothing more, unless a click on the selected row opened the edit: then
//   the edit is stored and the Enter goes on as on the row. Otherwise
//   Enter makes a new row after the focused one, Shift+Enter before it,
//   Ctrl+Enter a last child of it; on the row of
//   the node the list was loaded for (a project heading its own work
//   breakdown) all three make a last child, so the row shows in the list;
//   without a focused row a new last child of the node the list was
//   loaded for (EmptyListParent). The row is stored at once with an empty
//   subject, and its subject cell opens; when the editing of the row ends
//   (Tab and Shift+Tab go on along it) with the subject still blank (Esc,
//   or Enter on nothing) the row is discarded (removed for good, never in
//   the recycle bin). Delete deletes the
//   selected rows; Ctrl+A selects all.
// - Drags of the selected rows (started as ViewDrag says: a press on one
//   of several selected rows keeps them all, and the list takes the next
//   click however the drag ended): a drop in the upper quarter of a row
//   puts them before it, elsewhere on a row makes them its last children,
//   in their order in the list. A drop
//   that would put a row under itself or its own sub-tree, or into the
//   other account, shows no indicator and writes nothing. Rows dragged out
//   of the list (onto a folder tree) are told by DraggedFromHere.
// - Every command that changes records first asks TTaskListGuard; errors of
//   the store are shown in an error box and the list stays usable.
//
// Main thread only; needs the data centre.
#include "core/FolderProjectData.h"
#include "forms/Frame.TreeListFrame.h"
#include "tasks/store/DataMgr.TaskDefine.h"
#include "tasks/store/TaskRowStyle.h"
#include "tasks/ui/TaskListGuard.h"

#include <QHash>
#include <QPoint>

#include <functional>
#include <optional>

class QMenu;
class QMimeData;
class TDataMgrTaskTree;
class TTaskDropIndicator;
class TTaskTreeDelegate;

class TFamTaskTreeList : public TFamTreeList {
    Q_OBJECT
public:
    // Where dropped rows go.
    enum class TDropMode { None, InsertBefore, AddChild };

    TFamTaskTreeList(QWidget* AOwner, bool AWorkBreakdown);
    ~TFamTaskTreeList() override;

    TDataMgrTaskTree* DataMgr() const { return FDataMgr; }

    // ---- rows
    TTaskRowRef RowOf(int slot) const;
    std::optional<TTaskRowRef> FocusedRow() const;
    // The selected rows in view order.
    QList<TTaskRowRef> SelectedRows() const;
    int KindOf(int slot) const;
    // The view's index of a held row in a column (by field name); invalid
    // when not shown.
    QModelIndex IndexOfTask(bool ACloudAccount, const QString& ATaskID,
                            const QString& AFieldName = QStringLiteral("Subject")) const;
    // Focuses the row alone, expanding its ancestors.
    bool FocusTask(bool ACloudAccount, const QString& ATaskID);
    // Makes the first row current; nothing in an empty list.
    void FocusFirstRow();
    // Number of rows shown (every level, collapsed ones included).
    int RowCount() const;
    // The open cell editor; null when none.
    QWidget* CellEditor() const;
    // Stores and closes an open cell edit; false when none was open.
    bool EndEdit();

    // The folder-tree node of the last load (the list keeps its own copy).
    const std::optional<TFolderProjectData>& LoadedNode() const { return FFolderProjectData; }
    // The data centre's default account (the cloud account without one).
    static bool DefaultCloudAccount();

    // ---- commands shared by both lists
    // A new record of the kind in its editor window, under the focused
    // row; in an empty list under the active folder tree's node (the
    // loaded node without a tree); else under the first row. Nothing is
    // stored until the editor saves; when the stored record arrives in the
    // list it is focused and selected, the rows above it opened.
    void NewRecord(TGTDType AKind);
    void EnterKey(Qt::KeyboardModifiers AModifiers);
    void DeleteSelected();
    void OpenFocused();
    void ShowTaskOptions();

    // ---- drags
    TDropMode DropModeAt(const QPoint& AViewportPos, QModelIndex* ATarget = nullptr) const;
    // Whether the selected rows may be dropped so on the target.
    bool CanDrop(const QModelIndex& ATarget, TDropMode AMode) const;
    // Drops the selected rows; false (nothing written) when refused.
    bool DropRows(const QModelIndex& ATarget, TDropMode AMode);
    // Whether a drag's data are this list's rows (ViewDrag's mark).
    bool DraggedFromHere(const QMimeData* AMime) const;

    // Whether a cell of the row may be edited (the work breakdown's
    // folders: subject and status only).
    virtual bool CellEditable(int ASlot, const QString& AFieldName) const;
    // A folder row's status as stored; nullopt for any other row (and
    // for a folder no longer stored).
    std::optional<int> FolderStatus(int ASlot);
    // What a folder row's status cell shows: its stored status as the
    // cell's choice list names it (进行中, 已完成); empty for any other row.
    // Read once until the list changes.
    QString FolderStatusText(int ASlot);
    // Stores a folder row's status as the folder's editor does (its
    // completion completes what lies below it); an open editor of the
    // folder stops it.
    void StoreFolderStatus(int ASlot, int AStatus);
    // Back to the stored order (OrderIndex).
    void ClearSorting() override;

protected:
    void SetDataMgr(TDataMgrTaskTree* ADataMgr) { FDataMgr = ADataMgr; }
    // After a load: binds the table, sorts by OrderIndex when no column is
    // sorted.
    void BindModel();
    // The kind of a new row: a sibling of a row of the kind, or a child.
    virtual TGTDType NewRowKind(std::optional<int> ASiblingKind) const = 0;
    // Parent and account of a row made by keyboard without a focused row:
    // the list shows what lies below its node, so the row goes there.
    void EmptyListParent(bool& ACloudAccount, QString& AParentID) const;
    // The kinds the list opens.
    virtual TGTDTypeSet OpenedKinds() const = 0;
    // Runs a command; an error is shown in an error box.
    bool Guarded(const std::function<void()>& ACommand);

    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

    TTaskRowStyle FRowStyle;
    std::optional<TFolderProjectData> FFolderProjectData;

private:
    // Carries the selected rows (the view calls it, ViewDrag).
    void StartDrag();
    void ShowDropIndicator(const QModelIndex& ATarget, TDropMode AMode);
    bool DrawIndicatorCell(QPainter& APainter, const QRect& ARect, const QModelIndex& ARow, bool ACurrent);
    bool InSubTreeOfSelection(const QModelIndex& AIndex) const;
    int Field(const QString& AName) const;

    TDataMgrTaskTree* FDataMgr = nullptr;
    bool FWorkBreakdown;
    TTaskTreeDelegate* FDelegate;
    TTaskDropIndicator* FDropIndicator;
    // The row Enter made whose subject cell is open.
    std::optional<TTaskRowRef> FTypedRow;
    // A row Enter made whose edit ended without a subject is discarded.
    void TypedRowEditClosed();
    // The record NewRecord opened last, until it arrives.
    std::optional<TTaskRowRef> FMadeRow;
    bool FShowMadeRowPending = false;
    void ShowMadeRowLater();
    // FolderStatusText's texts by account and key, until the list changes.
    QHash<QString, QString> FFolderStatusTexts;
};
