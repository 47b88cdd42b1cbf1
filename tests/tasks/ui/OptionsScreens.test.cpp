// Pictures of the project workspace on both pages and of every page of the
// task options and general options dialogs: how they look (LooksCheck.h);
// pictures when DAYMARK_SCREENS_DIR names a folder (tools/screens.sh).
#include "TaskListsFixture.h"

#include "core/ProjectTaskOptions.h"
#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"
#include "forms/Frame.StringsEditFrame.h"
#include "tasks/ui/Form.GeneralOptions.h"
#include "tasks/ui/Form.ProjectTaskOptions.h"
#include "tasks/ui/Form.ProjectWBS.h"

#include "LooksCheck.h"

#include <QTabWidget>
#include <QTreeView>

#include <functional>

using namespace TaskListsFixture;

namespace {

// SetUp stores one small plan with rows of several kinds, states and dates, and the cases then put
// a form into one state after another and hand it to CheckLooks under a separate file name for
// each picture.
class OptionsScreens : public TTaskListsTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the seeding and the folder loading below work on what
        // it sets up.
        TTaskListsTest::SetUp();
        Icons = std::make_unique<TDMIcon>(Options);
        // W is the folder the workspace case opens. P and the meeting M lie in it, and T1 to T3
        // lie under P, which gives the grid three levels to draw.
        SeedTitled("W", gtdFolder, "", "工作", 1);
        SeedTitled("P", gtdProject, "W", "新产品发布", 1,
                   {{"Status", tstDoing}, {"CompletedPercent", 40}, {"StartDT", Seconds(DayAt(-3, 9))},
                    {"EndDT", Seconds(DayAt(10, 18))}});
        // Dates are taken relative to a moving day through DayAt, so the running and the coming
        // rows keep their places on the calendar pages whatever day the test runs.
        SeedTitled("T1", gtdTask, "P", "编写发布说明", 1,
                   {{"Status", tstDoing}, {"CompletedPercent", 60}, {"StartDT", Seconds(DayAt(-1, 9))},
                    {"EndDT", Seconds(DayAt(2, 17))}});
        SeedTitled("T2", gtdTask, "P", "准备演示环境", 2,
                   {{"Status", tstNoBegin}, {"StartDT", Seconds(DayAt(1, 14))}, {"EndDT", Seconds(DayAt(4, 12))}});
        SeedTitled("T3", gtdDelegation, "P", "联系媒体", 3,
                   {{"Status", tstWaitForOther}, {"StartDT", Seconds(DayAt(3, 10))}, {"EndDT", Seconds(DayAt(6, 10))}});
        SeedTitled("M", gtdMeeting, "W", "发布评审会", 2,
                   {{"Status", tstNoBegin}, {"StartDT", Seconds(DayAt(5, 10))}, {"EndDT", Seconds(DayAt(5, 12))}});
        // Both accounts are loaded after the seeding, so the folder list holds the new rows before
        // a form asks for it.
        Folders().LoadFolderProject(true);
        Folders().LoadFolderProject(false);
        States().SetExpanded(true, CloudRootID, true);
    }
    void TearDown() override
    {
        // The icons go before the base fixture is taken down, the reverse of the order in SetUp.
        Icons.reset();
        TTaskListsTest::TearDown();
    }
    // The picture takes in the whole form, so the page has to be current first. File numbers start
    // at one: index 0 with the prefix "task-options" gives "task-options-1.png".
    static void EveryPage(QWidget* form, QTabWidget* pages, const QString& prefix)
    {
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            TestSupport::CheckLooks(form, prefix + QStringLiteral("-%1.png").arg(i + 1));
        }
    }

    // Declared before Icons, which is built from it, so that it is also destroyed after Icons.
    TMemoryDialogOptions Options;
    std::unique_ptr<TDMIcon> Icons;
};

TEST_F(OptionsScreens, ProjectWorkspaceOnBothPages)
{
    // The account and key of the selected node are put into the options before LoadInitData, so
    // the workspace comes up on folder W.
    GeneralOptions().SetSelectedProjectWBSCloudAccount(true);
    GeneralOptions().SetSelectedProjectWBSTaskID(QStringLiteral("W"));
    TFmProjectWBS workspace;
    workspace.resize(1400, 820);
    workspace.LoadInitData();
    workspace.ActivatePage();
    workspace.show();
    // Every branch opened one by one, as a person opens them.
    QTreeView* grid = workspace.FFamProjectWBS->lstGrid;
    // A std::function rather than auto, because the lambda calls itself by name. A row is expanded
    // before its children are visited, and rows without children are skipped.
    const std::function<void(const QModelIndex&)> open = [&](const QModelIndex& parent) {
        for (int row = 0; row < grid->model()->rowCount(parent); ++row) {
            const QModelIndex index = grid->model()->index(row, 0, parent);
            if (grid->model()->hasChildren(index)) {
                grid->setExpanded(index, true);
                open(index);
            }
        }
    };
    open(grid->rootIndex());
    Select(*workspace.FFamProjectWBS, {"T1"});
    TestSupport::CheckLooks(&workspace, QStringLiteral("project-workspace.png"));
    // The page is switched by widget, not by index, so this step does not depend on the order of
    // the tabs.
    workspace.pgcClient->setCurrentWidget(workspace.tsCalendar);
    TestSupport::CheckLooks(&workspace, QStringLiteral("project-workspace-schedule.png"));
    // Same page, now in the week view, which gives the third picture.
    workspace.brbCalendarViewWeek->trigger();
    TestSupport::CheckLooks(&workspace, QStringLiteral("project-workspace-schedule-week.png"));
}

TEST_F(OptionsScreens, EveryPageOfBothOptionsDialogs)
{
    {
        // The inner block destroys the first dialog, and the Flush after it lets pending events
        // run before the second one is built.
        TFmProjectTaskOptions form;
        form.LoadOptions(ProjectTaskOptions());
        // Sample entries so that the context list is not drawn empty. They stay in the control,
        // since this case never accepts the dialog.
        form.FamContext->SetStrings({QStringLiteral("@家"), QStringLiteral("@办公室"), QStringLiteral("@路上")});
        EveryPage(&form, form.pgcOptions, QStringLiteral("task-options"));
    }
    Flush();
    TFmGeneralOptions form;
    form.LoadOptions(GeneralOptions());
    EveryPage(&form, form.pgcOptions, QStringLiteral("general-options"));
}

} // namespace
