#pragma once
// TFmNotandum: the workspace of the notes navigation item: the folder tree
// on the left, the notes grid (TFamNotandum) filling the rest.
//
// - The tree's selection loads the grid and is remembered in the general
//   options at once (SelectedNotandum...). The tree is this workspace's own:
//   never registered as the active folder tree, and current without a
//   rebuild, as every folder tree is.
// - The view menu (情景, 轻重缓急, 标签) regroups the grid; when it opens,
//   the button of the grid's view type is down, none while the grid is
//   ungrouped or grouped by another column.
// - 新建备忘 (toolbar and grid alike) makes a note under the tree's node;
//   删除, export, print and preview act on the grid; 新建文件夹, 新建项目,
//   新建会议 are the tree's commands.
// - Moving the splitter stores the shared left-panel width at once.
//
// Main thread only; needs the data centre.
#include "forms/Form.Workspace.h"

class QAction;
class QActionGroup;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class TFamFolderTreeView;
class TFamNotandum;

class TFmNotandum : public TFmWorkspace {
    Q_OBJECT
public:
    explicit TFmNotandum(QWidget* AParent = nullptr);
    ~TFmNotandum() override;

    void LoadInitData() override;
    void LeftShow() override;
    void Refresh() override;
    bool GetNewItemParent(QString& AParentID, bool& ACloudAccount) override;

    // The tree selection handler.
    void tvFolderChange();
    void brbRefreshClick();
    // Sets the view menu's buttons by the grid's view type.
    void UpdateViewButtons();

    TFamFolderTreeView* FFamFolderTreeView;
    TFamNotandum* FFamNotandumView;
    QToolBar* barNotandumBar;
    QAction* brbNewFolder;
    QAction* brbNewProject;
    QAction* brbNewMeeting;
    QAction* brbNewNotandum;
    QAction* brbDeleteNotandum;
    QAction* brbRefresh;
    QToolButton* bsiView;
    QMenu* pmView;
    QActionGroup* grpView;
    QAction* brbViewContext;
    QAction* brbViewQuadrant;
    QAction* brbViewTag;
    QToolButton* bsiSaveAs;
    QAction* brbSaveAsExcel;
    QAction* brbSaveAsHtml;
    QAction* brbSaveAsTxt;
    QAction* brbPrint;
    QAction* brbPreview;
    QSplitter* splLeft;
    QWidget* pnlLeft;
};
