#pragma once
// TFamInboxCirculate: the grid of the recurring templates, the inbox
// workspace's page "自动工作篮". It shows the data centre's template list
// (TDataMgrInboxCirculate, dmInboxCirculate): every live template of one
// account joined with its rule, whatever folder it lies in.
//
// - Embedding: create it on the page (new TFamInboxCirculate(page)), call
//   InitFrameState once, tvFolderChange with the folder tree's selected
//   node whenever the page shows another node (LoadInboxCirculate with an
//   account does the same), forward the workspace's new and delete
//   buttons to brbNewTaskClick and brbDeleteClick, and call SaveFrameState
//   when the workspace goes.
// - Loading: the node's account (a root's own, else the node's
//   CloudAccount); the grid binds to the list's table the first time and
//   focuses the first row. The list follows every save and delete through
//   the change fan-out, so the grid stays current without a reload.
// - Cells: a duration as every list shows minutes ("1天21小时", "1小时30分";
//   nothing for 0 or less), the times of day as "9:05" (nothing for none), the rule kind
//   "每天" .. "每年", the flag and quadrant as pictures; cells are read-only.
// - New: a template in the account and under the node selected in the
//   active folder tree (the account root of the default account without
//   one), with the next order index and a new daily rule, in its editor.
// - Edit (the menu item, a double click): the focused template's open
//   editor comes to the front, else the editor opens on both buffers
//   filled from the row. A template gone meanwhile opens nothing.
// - Delete (the workspace's button, the menu item, the Delete key): the
//   selected templates, each in its own account as its row says, to the
//   recycle bin, without a question. When any of them has an open editor,
//   that editor comes to the front and nothing is deleted. The deletion
//   runs behind a progress window and takes no user input meanwhile.
// - Column layout: Config/InboxCirculateColumn.ini, applied by
//   InitFrameState and written by SaveFrameState only after the user moved
//   or resized a column.
//
// Main thread only; needs the data centre.
#include "core/FolderProjectData.h"
#include "forms/Frame.GridFrame.h"

#include <optional>

class QAction;
class QMenu;
class TDataMgrInboxCirculate;

class TFamInboxCirculate : public TFamGrid {
    Q_OBJECT
public:
    explicit TFamInboxCirculate(QWidget* AOwner = nullptr);

    void InitFrameState();
    void SaveFrameState();

    // The templates of the node's account; nothing without a node.
    void tvFolderChange(const std::optional<TFolderProjectData>& ANode);
    void LoadInboxCirculate(bool ACloudAccount);

    void brbNewTaskClick();
    void brbEditClick();
    void brbDeleteClick();

    // The data centre's template list; null without one.
    static TDataMgrInboxCirculate* InboxCirculateList();

    // The display rules of the cells.
    static QString EstimatedTimeText(const QVariant& AMinutes);
    static QString TimeOfDayText(const QVariant& AValue);
    static QString CirculateTypeText(const QVariant& AType);

    QMenu* pmInboxCirculate;
    QAction* brbNewTask;
    QAction* brbEdit;
    QAction* brbDelete;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void gtvTableDblClick(const QModelIndex& AIndex);
    // The account and key of a data row's slot; false without an account.
    bool RowKey(int ASlot, bool& ACloudAccount, QString& ATaskID) const;
};
