#pragma once
// TFmNextAction: the workspace of the next-actions navigation item: on the
// left the folder tree, or in its place the context or quadrant pane
// (three buttons choose), and the dream panel's place; on the right the
// pages "行动清单" (the next-action list), "今天", "明天" and
// "时间范围四象限" (quadrant pages, made on their first showing).
//
// Pages and reloads
// - The tree's selection reloads the page in front and marks the other
//   three; a marked page reloads once when it is next shown. The list
//   reloads by the left pane in front: the context or quadrant pane's node
//   when that pane is shown, the tree's node otherwise. The selection is
//   remembered in the general options at once.
// Data views
// - The 13 data-view buttons (活动的, 已完成, 所有 and the ten time ranges)
//   set the data view of the list, or of the time-range page on the other
//   pages, and reload it. Each of the two keeps its own button state; the
//   buttons show the state of the page in front (the day pages show the
//   time-range page's). The time-range page starts from the list's data
//   view and range, and its buttons from the list's state then.
// Search
// - 搜索 (and Ctrl+F while the list page has the focus; the folder tree
//   keeps its own Ctrl+F) opens the search box over the list. Closing the
//   box after a search reloads the list, whichever page is in front;
//   leaving the workspace hides the box, coming back shows it.
// Export, print and preview act on the list, or on the time-range page's
// four grids (one section per quadrant) while that page is in front.
//
// Main thread only; needs the data centre.
#include "core/FolderProjectData.h"
#include "forms/Form.Workspace.h"
#include "forms/SaveAsKind.h"
#include "tasks/store/TimeRound.h"
#include "tasks/ui/Form.FindForm.h"

#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class TDreamPanel;
class QAction;
class QActionGroup;
class QFrame;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class TFamFolderTreeView;
class TFamNextAction;
class TFamNextActionContext;
class TFamNextActionQuadrant;
class TFamQuadrantPage;
class TFamTimeRoundQuadrant;

class TFmNextAction : public TFmWorkspace {
    Q_OBJECT
public:
    enum TPage : int { pgNextAction = 0, pgToday, pgTomorrow, pgTimeRound, PageCount };
    // The 13 data-view buttons, in their recorded order.
    static constexpr int DataViewButtonCount = 13;
    using TDataViewStates = std::array<bool, DataViewButtonCount>;

    explicit TFmNextAction(QWidget* AParent = nullptr);
    ~TFmNextAction() override;

    void LoadInitData() override;
    void ActivatePage() override;
    void LeftShow() override;
    bool CloseFindForm() override;
    void Refresh() override;
    bool GetNewItemParent(QString& AParentID, bool& ACloudAccount) override;

    // The tree selection handler.
    void tvFolderChange();
    void SetPage(TPage APage);
    TPage CurrentPage() const;
    bool PageFlag(TPage APage) const { return FFolderChange[size_t(APage)]; }
    // The quadrant page of a page; null before its first showing.
    TFamQuadrantPage* QuadrantPage(TPage APage) const;
    TFamTimeRoundQuadrant* TimeRoundPage() const;

    void brbRefreshClick();
    void brbSearchClick();
    void brbNewTaskClick();
    void brbNewDelegationClick();
    void brbDeleteTaskClick();
    // A data-view button: 0 活动的, 1 已完成, 2 所有, 3.. the time ranges.
    void DataViewCommand(int AButton);
    void ShowFolderTree();
    void ShowContextPane();
    void ShowQuadrantPane();
    // The button states shown now.
    TDataViewStates DataViewStates() const;
    TFmFind* FindForm() const { return FFmFind; }

    TFamFolderTreeView* FFamFolderTreeView;
    TDreamPanel* FFamDream;
    TFamNextAction* FFamNextAction;
    TFamNextActionContext* FFamNextActionContext = nullptr;
    TFamNextActionQuadrant* FFamNextActionQuadrant = nullptr;
    QToolBar* barNextActionsBar;
    QAction* brbNewFolder;
    QAction* brbNewProject;
    QAction* brbNewMeeting;
    QAction* brbNewTask;
    QAction* brbNewDelegation;
    QAction* brbDeleteTask;
    QAction* brbRefresh;
    QAction* brbSearch;
    QToolButton* bsiView;
    QAction* bsiViewAction;
    QActionGroup* grpView;
    QAction* brbViewGTDType;
    QAction* brbViewContext;
    QAction* brbViewDeline;
    QAction* brbViewQuadrant;
    QAction* brbViewStatus;
    QAction* brbViewTag;
    QAction* btnViewProject;
    QActionGroup* grpDataView;
    std::array<QAction*, DataViewButtonCount> FDataViewButtons{};
    QAction* brbActiveTask;
    QAction* brbCompletedTask;
    QAction* brbAllTask;
    QToolButton* bsiTimeRound;
    QAction* bsiTimeRoundAction;
    QToolButton* bsiSaveAs;
    QAction* bsiSaveAsAction;
    QAction* brbSaveAsExcel;
    QAction* brbSaveAsHTML;
    QAction* brbSaveAsText;
    QAction* brbPrint;
    QAction* brbPreview;
    QSplitter* splLeft;
    QWidget* pnlLeft;
    QStackedWidget* FLeftPanes;
    QToolButton* btnFolderProjectView;
    QToolButton* btnContextView;
    QToolButton* btnQuadrantView;
    QTabWidget* pgcClient;
    std::array<QWidget*, PageCount> FPages{};

    // The custom range dialog (tests replace it); empty: TFmTimeRound.
    std::function<bool(QDateTime& ABegin, QDateTime& AEnd)> FAskCustomRange;
    // The clock of the time ranges (tests replace it).
    TTimeRound FTimeRound;

private:
    void PageChanged(int AIndex);
    void ShowPageCommands();
    void ReloadPage(TPage APage);
    void ReloadList();
    void SetDataViewStates(const TDataViewStates& AStates);
    void UpdateViewButtons();
    void ExportCommand(TSaveAsKind AKind);

    QAction* FSearchSeparator;
    QAction* FViewSeparator;
    QAction* FDataViewSeparator;
    QAction* FSaveAsSeparator;
    std::array<bool, PageCount> FFolderChange{};
    std::array<TFamQuadrantPage*, PageCount> FQuadrantPages{};
    TDataViewStates FNextActionStates{};
    TDataViewStates FTimeRoundStates{};
    TPage FShownPage = pgNextAction;
    QPointer<TFmFind> FFmFind;
    bool FFindExecuted = false;
};
