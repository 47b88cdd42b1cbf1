/*
 * Builds a workspace's widgets step by step, each call adding to what earlier ones made. The
 * constructor lays out the column and the bar; BeginLeftPanel makes the splitter and the panel's
 * layout, which AddDreamPanel, Finish and AddFolderTree without a pane use unchecked, so it must
 * come before them. AddFolderCommands only keeps its actions and AddFolderTree connects them, so
 * the commands must be added first or they stay unconnected. The connections capture copies and
 * pointers, not the skeleton, so they go on working after it is gone.
 */
#include "tasks/ui/WorkspaceSkeleton.h"

#include "core/Utf8Text.h"
#include "forms/Form.Workspace.h"
#include "tasks/ui/DreamPanel.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Follows the left panel's resizes with the dream panel's height.
class TDreamPanelSizer : public QObject {
public:
    TDreamPanelSizer(QWidget* ALeftPanel, QWidget* ADream) : QObject(ALeftPanel), FLeftPanel(ALeftPanel), FDream(ADream)
    {
        // As a child of the panel it watches, the sizer lives as long as the panel and needs no
        // other owner.
        ALeftPanel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AWatched == FLeftPanel && AEvent->type() == QEvent::Resize && FLeftPanel->width() > 0)
            FDream->setFixedHeight(TWorkspaceSkeleton::DreamPanelHeight(FLeftPanel->width()));
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    QWidget* FLeftPanel;
    QWidget* FDream;
};

} // namespace

QAction* TCalendarViewButtons::Button(TCalendarView AView) const
{
    // The index counts from cdvDay, so cdvDay gives 0; the range test comes first because another
    // view would index outside the five.
    return AView >= cdvDay && AView <= cdvTimeGrid ? Buttons[size_t(AView - cdvDay)] : nullptr;
}

TWorkspaceSkeleton::TWorkspaceSkeleton(TFmWorkspace* AWorkspace, const QString& ABarName, const QString& ABarTitle)
    : FWorkspace(AWorkspace)
{
    FLayout = new QVBoxLayout(AWorkspace);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    FBar = NewToolBar(ABarName, AWorkspace);
    if (!ABarTitle.isEmpty())
        FBar->setWindowTitle(ABarTitle);
    FLayout->addWidget(FBar);
}

QAction* TWorkspaceSkeleton::AddButton(const char* AName, const char* ACaption, TToolImage AImage)
{
    return AddToolAction(FBar, QLatin1String(AName), U(ACaption), AImage);
}

void TWorkspaceSkeleton::AddFolderCommands(QAction*& ANewFolder, QAction*& ANewProject, QAction*& ANewMeeting,
                                           bool AOwnProjectMeeting)
{
    // Each action goes to the workspace's member and to the skeleton's own, which AddFolderTree
    // reads later.
    FNewFolder = ANewFolder = AddButton("brbNewFolder", "新建文件夹", tiNew);
    FNewProject = ANewProject = AddButton("brbNewProject", "新建项目", tiNew);
    FNewMeeting = ANewMeeting = AddButton("brbNewMeeting", "新建会议", tiNew);
    FOwnProjectMeeting = AOwnProjectMeeting;
}

QToolButton* TWorkspaceSkeleton::AddMenu(const char* AName, const char* ACaption, TToolImage AImage,
                                         QAction** AAction)
{
    QToolButton* button = AddMenuButton(FBar, QLatin1String(AName), U(ACaption), new QMenu(FWorkspace), AAction);
    if (const TDMIcon* icons = DMIcon())
        button->setIcon(icons->imgIlRibbonSmall.Icon(AImage));
    return button;
}

void TWorkspaceSkeleton::AddSaveAs(QToolButton*& AButton, QAction*& AExcel, QAction*& AHtml, QAction*& AText,
                                   TSaveAsNames ANames, const std::function<void(TSaveAsKind AKind)>& ARun,
                                   QAction** AButtonAction)
{
    AButton = AddMenu("bsiSaveAs", "导出", tiExport, AButtonAction);
    QMenu* menu = AButton->menu();
    const auto item = [&](const char* AName, const char* ACaption, TSaveAsKind AKind) {
        QAction* action = menu->addAction(U(ACaption));
        action->setObjectName(QLatin1String(AName));
        // ARun is copied because the item outlives this call; FWorkspace as context ends the
        // connection when the workspace is destroyed.
        QObject::connect(action, &QAction::triggered, FWorkspace, [ARun, AKind] { ARun(AKind); });
        return action;
    };
    AExcel = item("brbSaveAsExcel", "Excel文件", sakExcel);
    AHtml = item(ANames.Html, "网页文件", sakHtml);
    AText = item(ANames.Text, "文本文件", sakText);
}

void TWorkspaceSkeleton::AddPrint(QAction*& APrint, QAction*& APreview,
                                  const std::function<void(TSaveAsKind AKind)>& ARun)
{
    APrint = AddButton("brbPrint", "打印", tiPrint);
    APreview = AddButton("brbPreview", "预览", tiPrint);
    QObject::connect(APrint, &QAction::triggered, FWorkspace, [ARun] { ARun(sakPrint); });
    QObject::connect(APreview, &QAction::triggered, FWorkspace, [ARun] { ARun(sakPreview); });
}

TCalendarViewButtons TWorkspaceSkeleton::AddCalendarViews(const std::array<QAction**, cdvTimeGrid>& AMembers,
                                                          const std::function<void(TCalendarView AView)>& AShow)
{
    static const char* const names[][2] = {{"brbCalendarViewDay", "天"},
                                           {"brbCalendarViewWorkWeek", "工作周"},
                                           {"brbCalendarViewWeek", "周"},
                                           {"brbCalendarViewMonth", "月"},
                                           {"brbCalendarViewTimeGrid", "时间线"}};
    TCalendarViewButtons views;
    views.Group = new QActionGroup(FWorkspace);
    views.Group->setExclusive(true);
    for (int v = cdvDay; v <= cdvTimeGrid; ++v) {
        const auto view = static_cast<TCalendarView>(v);
        QAction* action = FBar->addAction(U(names[v - cdvDay][1]));
        action->setObjectName(QLatin1String(names[v - cdvDay][0]));
        action->setCheckable(true);
        views.Group->addAction(action);
        // triggered comes from a user's press, not from setChecked, so checking a button in code
        // does not run AShow.
        QObject::connect(action, &QAction::triggered, FWorkspace, [AShow, view] { AShow(view); });
        // The same action fills the returned array and the workspace's member, so no pointer in
        // AMembers may be null.
        views.Buttons[size_t(v - cdvDay)] = *AMembers[size_t(v - cdvDay)] = action;
    }
    return views;
}

void TWorkspaceSkeleton::BeginLeftPanel(QSplitter*& ASplitter, QWidget*& APanel, int AMinimumWidth)
{
    FSplitter = new QSplitter(Qt::Horizontal, FWorkspace);
    FSplitter->setObjectName(QStringLiteral("splLeft"));
    FSplitter->setHandleWidth(4);
    // A drag cannot close a pane; it stops at the pane's minimum size.
    FSplitter->setChildrenCollapsible(false);
    FLeftPanel = new QWidget(FSplitter);
    FLeftPanel->setObjectName(QStringLiteral("pnlLeft"));
    if (AMinimumWidth > 0)
        FLeftPanel->setMinimumWidth(AMinimumWidth);
    FLeftLayout = new QVBoxLayout(FLeftPanel);
    FLeftLayout->setContentsMargins(0, 0, 0, 0);
    FLeftLayout->setSpacing(0);
    ASplitter = FSplitter;
    APanel = FLeftPanel;
}

TFamFolderTreeView* TWorkspaceSkeleton::AddFolderTree(QWidget* APane)
{
    auto* tree = new TFamFolderTreeView(APane ? APane : FLeftPanel);
    // Stretch 1 gives the tree the height that the dream panel, added without stretch, leaves.
    if (!APane)
        FLeftLayout->addWidget(tree, 1);
    if (FNewFolder)
        QObject::connect(FNewFolder, &QAction::triggered, tree, &TFamFolderTreeView::brbNewFolderClick);
    // With FOwnProjectMeeting set, the project and meeting actions stay unconnected here, so the
    // workspace must connect those two itself.
    if (FNewProject && !FOwnProjectMeeting)
        QObject::connect(FNewProject, &QAction::triggered, tree, &TFamFolderTreeView::brbNewProjectClick);
    if (FNewMeeting && !FOwnProjectMeeting)
        QObject::connect(FNewMeeting, &QAction::triggered, tree, &TFamFolderTreeView::brbNewMeetingClick);
    return tree;
}

TDreamPanel* TWorkspaceSkeleton::AddDreamPanel()
{
    // Hidden with the option HideDreamImage.
    TDreamPanel* dream = NewDreamPanel(FLeftPanel);
    FLeftLayout->addWidget(dream);
    // The height is first set by the panel's next resize event, not here.
    new TDreamPanelSizer(FLeftPanel, dream);
    return dream;
}

void TWorkspaceSkeleton::Finish(QWidget* AClient, int AClientWidth)
{
    // The panel is already a child of the splitter; adding it again and then the client fixes the
    // order as pane 0 and pane 1, which the stretch factors and sizes below count on.
    FSplitter->addWidget(FLeftPanel);
    FSplitter->addWidget(AClient);
    // A wider workspace gives its extra width to the client, while the left panel keeps its own.
    FSplitter->setStretchFactor(0, 0);
    FSplitter->setStretchFactor(1, 1);
    FLayout->addWidget(FSplitter, 1);
    FSplitter->setSizes({TFmWorkspace::LeftBarWidth(), AClientWidth});
    QWidget* leftPanel = FLeftPanel;
    // splitterMoved follows a move of the handle, not setSizes, so opening at the shared width
    // stores nothing.
    QObject::connect(FSplitter, &QSplitter::splitterMoved, FWorkspace,
                     [leftPanel] { TFmWorkspace::SaveLeftBarWidth(leftPanel); });
}

int TWorkspaceSkeleton::DreamPanelHeight(int ALeftWidth)
{
    // Multiplying before dividing loses less to rounding: width 250 gives 750 / 4 = 187, plus 24
    // is 211, where 250 / 4 * 3 would give only 186.
    return ALeftWidth * 3 / 4 + 24;
}
