#pragma once
// TWorkspaceSkeleton: the frame that the workspaces with a left panel share
// (inbox, projects, next actions, calendar, notes, contacts), so that each
// says only what differs: which buttons, which panes, which client.
//
// - The workspace is a column: its tool bar over the splitter "splLeft",
//   whose first pane is the left panel "pnlLeft" and whose second is the
//   workspace's client (Finish).
// - The splitter opens at the left-bar width the workspaces share and
//   stores it again on every move; LeftShow gives it back the shared width
//   (TFmWorkspace::ApplyLeftBarWidth).
// - The left panel holds what the workspace adds, top down: its folder
//   tree, its pane buttons, the dream panel. The dream panel keeps the
//   proportions of the panel's width (a 4:3 picture under its caption).
// - The tool bar's pieces that recur: the folder tree's three new-node
//   commands, the export menu (the item names are each workspace's own),
//   print and preview, and the five view buttons of a calendar.
//
// A builder for the constructor only: every widget it makes belongs to the
// workspace, which keeps the pointers in its own members. Main thread only.
#include "core/UnvisibleOptions.h"
#include "forms/DMIcon.h"
#include "forms/SaveAsKind.h"

#include <QString>

#include <array>
#include <functional>

class QAction;
class QActionGroup;
class QSplitter;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class QWidget;
class TDreamPanel;
class TFamFolderTreeView;
class TFmWorkspace;

// The names of the export menu's items that differ by workspace.
struct TSaveAsNames {
    const char* Html;
    const char* Text;
};

// The calendar views 天, 工作周, 周, 月, 时间线: check buttons of one group.
struct TCalendarViewButtons {
    QActionGroup* Group = nullptr;
    std::array<QAction*, cdvTimeGrid> Buttons{};
    // Null outside the five views.
    QAction* Button(TCalendarView AView) const;
};

// Runs an export or print command on a list frame (a grid, a tree list or
// a page of grids).
template <class TListFrame>
void RunListCommand(TListFrame& AFrame, TSaveAsKind AKind)
{
    switch (AKind) {
    case sakExcel: AFrame.SaveAsExcel(); break;
    case sakHtml: AFrame.SaveAsHtml(); break;
    case sakText: AFrame.SaveAsTxt(); break;
    case sakPrint: AFrame.Print(); break;
    case sakPreview: AFrame.Preview(); break;
    }
}

class TWorkspaceSkeleton {
public:
    // Lays out AWorkspace as a column under the tool bar ABarName (titled
    // ABarTitle when one is given).
    TWorkspaceSkeleton(TFmWorkspace* AWorkspace, const QString& ABarName, const QString& ABarTitle = QString());
    TWorkspaceSkeleton(const TWorkspaceSkeleton&) = delete;
    TWorkspaceSkeleton& operator=(const TWorkspaceSkeleton&) = delete;

    QToolBar* Bar() const { return FBar; }
    QVBoxLayout* LeftLayout() const { return FLeftLayout; }

    // ---- the tool bar, left to right
    QAction* AddButton(const char* AName, const char* ACaption, TToolImage AImage);
    // 新建文件夹, 新建项目, 新建会议, the folder tree's commands once
    // AddFolderTree made it; the projects workspace (AOwnProjectMeeting)
    // decides itself where a new project or meeting goes.
    void AddFolderCommands(QAction*& ANewFolder, QAction*& ANewProject, QAction*& ANewMeeting,
                           bool AOwnProjectMeeting = false);
    // A button with a picture that opens its own (empty) menu; AAction
    // receives the bar's action of the button, which shows and hides it.
    QToolButton* AddMenu(const char* AName, const char* ACaption, TToolImage AImage, QAction** AAction = nullptr);
    // 导出 and its formats (brbSaveAsExcel and ANames); ARun gets sakExcel,
    // sakHtml or sakText.
    void AddSaveAs(QToolButton*& AButton, QAction*& AExcel, QAction*& AHtml, QAction*& AText, TSaveAsNames ANames,
                   const std::function<void(TSaveAsKind AKind)>& ARun, QAction** AButtonAction = nullptr);
    // 打印 and 预览; ARun gets sakPrint or sakPreview.
    void AddPrint(QAction*& APrint, QAction*& APreview, const std::function<void(TSaveAsKind AKind)>& ARun);
    // AMembers receive the buttons, day first; AShow gets the view of a
    // pressed button.
    TCalendarViewButtons AddCalendarViews(const std::array<QAction**, cdvTimeGrid>& AMembers,
                                          const std::function<void(TCalendarView AView)>& AShow);

    // ---- the left panel, top down
    // Makes the splitter and its left panel, after the tool bar is done
    // (the focus chain follows the order of making). AMinimumWidth 0: the
    // panel's contents decide.
    void BeginLeftPanel(QSplitter*& ASplitter, QWidget*& APanel, int AMinimumWidth = 100);
    // A folder tree in APane (the left panel when null), filling it.
    TFamFolderTreeView* AddFolderTree(QWidget* APane = nullptr);
    TDreamPanel* AddDreamPanel();

    // Puts the client beside the left panel and opens the splitter at the
    // shared left width (AClientWidth only sets the first proportions).
    void Finish(QWidget* AClient, int AClientWidth = 1000);

    // The dream panel's height on a left panel of the width.
    static int DreamPanelHeight(int ALeftWidth);

private:
    TFmWorkspace* FWorkspace;
    QVBoxLayout* FLayout;
    QToolBar* FBar;
    QSplitter* FSplitter = nullptr;
    QWidget* FLeftPanel = nullptr;
    QVBoxLayout* FLeftLayout = nullptr;
    QAction* FNewFolder = nullptr;
    QAction* FNewProject = nullptr;
    QAction* FNewMeeting = nullptr;
    bool FOwnProjectMeeting = false;
};
