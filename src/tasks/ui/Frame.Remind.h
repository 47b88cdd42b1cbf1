#pragma once
// TFamRemind: the reminder grid of the reminder workspace. It shows the
// shared reminder list of the data centre (TDataMgrRemind, dmRemind): every
// live reminder of the account chosen in the workspace's account tree,
// stand-alone ones and those of task records alike, grouped by their kind.
//
// - Loading (tvRemindChange): the list loads the node's account; the grid
//   binds to the list's table the first time, focuses the first reminder and
//   opens every group. Without a node (or node data) nothing happens.
// - The list follows every reminder change announced through the data
//   centre, so saving or deleting in an editor updates the grid; a group
//   that appears that way opens.
// - Edit (the menu item, a double click): only on a data row whose
//   CloudAccount is set; the reminder opens through the program's opener
//   of records (tasks/ui/RecordEditors.h): its open editor comes to the
//   front, a stand-alone reminder opens in the reminder editor, a task's
//   reminder in its record's editor.
// - Delete (the workspace's button, the menu item, the Delete key): the
//   focused reminder only, without a question, to the recycle bin; when
//   its editor is open, that editor comes to the front and nothing is
//   deleted.
// - The cells are read-only: a reminder is changed in its editor.
//
// Main thread only.
#include "forms/Frame.GridFrame.h"

class QAction;
class QMenu;
class QTreeWidgetItem;
class TDataMgrRemind;
class TFamAccountTree;

class TFamRemind : public TFamGrid {
    Q_OBJECT
public:
    explicit TFamRemind(QWidget* AOwner = nullptr);

    // The workspace's account tree (not owned).
    TFamAccountTree* FFamAccountTree = nullptr;

    // The account tree's change handler and the refresh step.
    void tvRemindChange(QTreeWidgetItem* ANode);
    void DeleteRemind();
    void EditRemind();

    // The data centre's reminder list; null without a data centre.
    static TDataMgrRemind* RemindList();

    QMenu* pmRemind;
    QAction* brbEditRemind;
    QAction* brbDeleteRemind;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void gtvTableDblClick(const QModelIndex& AIndex);
    // The focused data row's account and key; false on a group row, without
    // a row, or when the row has no account.
    bool FocusedRemind(bool& ACloudAccount, QString& ARemindID) const;
};
