#pragma once
// TFmRecycle: the workspace of the navigation item "回收站": the account
// tree on the left, the recycle-bin list (TFamRecycleView) filling the
// rest, and the tool bar "清空回收站", "还原所有内容", "刷新".
//
// - The main window drives it through the workspace protocol: LoadInitData
//   builds the tree and selects the default account's root (the first root
//   when that one is not shown), which loads its list; LoadCurrentData, on
//   every later click, reloads the selected account (the first root when
//   none is selected); LeftShow applies the shared left-bar width.
// - Moving the splitter stores the left panel's width at once as the
//   left-bar width that every workspace shares.
//
// Main thread only.
#include "forms/Form.Workspace.h"

class QAction;
class QSplitter;
class QToolBar;
class TFamAccountTree;
class TFamRecycleView;

class TFmRecycle : public TFmWorkspace {
    Q_OBJECT
public:
    explicit TFmRecycle(QWidget* AParent = nullptr);

    void LoadInitData() override;
    void LeftShow() override;
    void LoadCurrentData() override;
    bool GetNewItemParent(QString& AParentID, bool& ACloudAccount) override;

    TFamAccountTree* FFamAccountTree;
    TFamRecycleView* FFamRecycleView;
    QToolBar* barRecycle;
    QAction* brbClearRecycle;
    QAction* brbRetoreAll;
    QAction* brbRefresh;
    QSplitter* splLeft;
    QWidget* pnlLeft;

private:
    void splLeftMoved();
};
