#pragma once
// TFmInbox: the workspace of the inbox navigation item (the default start
// workspace): the folder tree and the dream panel on the left, the pages
// "工作篮" (the inbox list, TFamInbox) and "自动工作篮" (the recurring
// templates), and the picture of the GTD flow on the right, whose boxes
// convert or delete the selected inbox items.
//
// - The tree's selection loads the list of the page shown; the other page
//   is marked stale and loads for the tree's node when it is entered. The
//   selection is remembered in the general options at once.
// - The template page is made by InboxWorkspaceHooks().NewCirculatePage on
//   its first visit (a placeholder page while none is registered).
// - Delete, refresh, export, print and preview act on the list of the page
//   shown; new inbox item and new template show only on their own page.
// - The flow picture acts only while the inbox page is shown: on the
//   template page the inbox list's selection is out of sight.
// - Inbox rows dragged onto a folder-tree node of their own account become
//   tasks under that node.
// - The dream panel (tasks/ui/DreamPanel.h) shows the remembered dream
//   when the workspace first loads.
//
// Main thread only; needs the data centre.
#include "core/FolderProjectData.h"
#include "forms/Form.Workspace.h"
#include "forms/SaveAsKind.h"
#include "tasks/ui/GtdFlowPicture.h"

#include <functional>
#include <optional>

class QAction;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QGroupBox;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TDreamPanel;
class TFamFolderTreeView;
class TFamInbox;

// What the workspace asks of the template page's frame; empty members do
// nothing.
struct TInboxCirculatePage {
    // Loads the templates of a folder-tree node.
    std::function<void(const TFolderProjectData& ANode)> LoadForNode;
    std::function<void()> NewTemplate;
    std::function<void()> Delete;
    std::function<void()> SaveAsExcel;
    std::function<void()> SaveAsHtml;
    std::function<void()> SaveAsTxt;
    std::function<void()> Print;
    std::function<void()> Preview;
    // Saves the column layout when it changed (the workspace is going).
    std::function<void()> SaveFrameState;
};

struct TInboxWorkspaceHooks {
    // Makes the template frame on the page (filling it, its column layout
    // applied) and answers its commands. Empty: a placeholder page.
    std::function<TInboxCirculatePage(QWidget* APage)> NewCirculatePage;
};
TInboxWorkspaceHooks& InboxWorkspaceHooks();

class TFmInbox : public TFmWorkspace {
    Q_OBJECT
public:
    explicit TFmInbox(QWidget* AParent = nullptr);
    ~TFmInbox() override;

    void LoadInitData() override;
    void ActivatePage() override;
    void LeftShow() override;
    void Refresh() override;
    bool RunNewItemCommand(TGTDType AKind) override;
    bool GetNewItemParent(QString& AParentID, bool& ACloudAccount) override;

    void brbNewInboxClick();
    void brbNewInboxCirculateClick();
    void brbDeleteClick();
    void brbRefreshClick();
    // The tree selection handler.
    void tvFolderChange();
    // Runs a box of the flow picture (only while the inbox page shows).
    void RunFlowBox(TGtdFlowPicture::TBox ABox);
    bool InboxPageShown() const;
    bool CirculatePageMade() const { return FInboxCirculate.has_value(); }
    bool InboxFolderChange() const { return FInboxFolderChange; }
    bool InboxCirculateFolderChange() const { return FInboxCirculateFolderChange; }
    // The dream panel's height for a left-panel width.
    static int DreamHeight(int ALeftWidth, int ABottomHeight);

    TFamFolderTreeView* FFamFolderTreeView;
    TDreamPanel* FFamDream;
    TFamInbox* FFamInbox;
    QToolBar* barInboxBar;
    QAction* brbNewFolder;
    QAction* brbNewProject;
    QAction* brbNewMeeting;
    QAction* brbNewInbox;
    QAction* brbNewInboxCirculate;
    QAction* brbDelete;
    QAction* brbRefresh;
    QToolButton* bsiSaveAs;
    QAction* brbSaveAsExcel;
    QAction* brbSaveAsHtml;
    QAction* brbSaveAsText;
    QAction* brbPrint;
    QAction* brbPreview;
    QSplitter* splLeft;
    QWidget* pnlLeft;
    QTabWidget* pgcClient;
    QWidget* tsInbox;
    QWidget* tsInboxCirculate;
    QGroupBox* gbGtdFlow;
    TGtdFlowPicture* imgGtdFlow;
    QPlainTextEdit* mmGtdFlow;

private:
    void PageChanged(int AIndex);
    void ShowPageCommands();
    void LoadCirculatePage();
    void FolderDragOver(QDragMoveEvent* AEvent, bool& AAccept);
    void FolderDragDrop(QDropEvent* AEvent);
    // Inbox rows dragged over a node of their own account.
    bool CanDropOnTree(const QDropEvent* AEvent) const;
    // Export, print and preview of the list on the page shown.
    void ListCommand(TSaveAsKind AKind);

    std::optional<TInboxCirculatePage> FInboxCirculate;
    bool FInboxFolderChange = false;
    bool FInboxCirculateFolderChange = false;
};
