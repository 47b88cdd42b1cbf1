#pragma once
// TFamRecycleView: the recycle bin's list: the records of the account
// chosen in the window's account tree that lie in the bin, grouped by kind
// ("类型", the kind's display text), with "主题", "创建时间" and
// "最后更新时间"; several rows selectable at once.
//
// - Loading (tvRecycleChange): the node's account, with the hour-glass
//   cursor; the first row focused and every group open. No node (or none
//   with an account record) changes nothing.
// - Commands: restore or purge the selected rows (the row menu "还原",
//   "删除", the Delete key), or every row (the window's "还原所有内容",
//   "清空回收站"). Purging asks first, once, naming the number of records,
//   with No as the default; restoring asks nothing. No rows: nothing, and
//   no window.
// - A batch is fixed when it starts: the list's account and the rows'
//   kinds and keys. It runs through TDataMgrRecycle::RunRecycleBatch, in
//   chunks committed together. Until it ends the frame is busy (Busy()):
//   the account tree, the grid and whatever the window adds with
//   AddBusyControl take no input, and the events processed between chunks
//   (the progress window advances by each chunk's rows) exclude user
//   input, so only the progress window repaints. A row whose key is not a
//   GUID text is skipped and stays listed; once the list is reloaded an
//   error box names the rows skipped (kind and subject, the first ten and
//   how many more).
// - The list is reloaded at the end of a batch. An error of a store ends
//   the batch at its row (the rows before stay done), the progress window
//   goes, the cursor is restored, the error is shown over the window and
//   the list is left as it was.
//
// Main thread only.
#include "forms/Frame.GridFrame.h"
#include "recycle/DataMgr.Recycle.h"

#include <QList>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QTreeWidgetItem;
class TFamAccountTree;

class TFamRecycleView : public TFamGrid {
    Q_OBJECT
public:
    explicit TFamRecycleView(QWidget* AOwner = nullptr);
    ~TFamRecycleView() override;

    // The window's account tree (not owned).
    TFamAccountTree* FFamAccountTree = nullptr;

    void tvRecycleChange(QTreeWidgetItem* ANode);
    void RestoreAllRecycle();
    void PhysicsDeleteAllRecycle();
    void brbRestoreSelectRecycleClick();
    void brbClearSelectRecycleClick();

    // A control that takes no input while a batch runs (the window's
    // "刷新").
    void AddBusyControl(QObject* AControl);
    bool Busy() const { return FBusy; }

    TDataMgrRecycle* DataMgrRecycle() const { return FDataMgrRecycle.get(); }

    QMenu* bpmRecycle;
    QAction* brbClearSelectRecycle;
    QAction* brbRestoreSelectRecycle;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    QList<TRecycleRow> AllRows() const;
    QList<TRecycleRow> SelectedRows() const;
    void RunBatch(const QList<TRecycleRow>& rows, TRecycleAction action);
    void SetBusy(bool busy);
    void Reload();

    std::unique_ptr<TDataMgrRecycle> FDataMgrRecycle;
    QList<QPointer<QObject>> FBusyControls;
    bool FBusy = false;
};
