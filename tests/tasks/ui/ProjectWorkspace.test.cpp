// The project workspace: the tree drives the page shown, the schedule page
// shows the same model, data views and time ranges, the search box, the
// new-record commands, and a property test of the list against fresh loads
// on both accounts.
#include "TaskListsFixture.h"
#include "ShownWorkspace.h"

#include "FormsTestSupport.h"
#include "RecordingPaint.h"
#include "TestSupport.h"
#include "core/ProjectTaskOptions.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/ui/Form.FindForm.h"
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Form.TimeRoundForm.h"
#include "tasks/ui/Frame.CalendarView.h"
#include "tasks/ui/RecordEditors.h"
#include "tasks/ui/SchedulerWidget.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <map>
#include <set>

using namespace TaskListsFixture;

namespace {

// Drives a shown project workspace over two seeded accounts and checks what the list and its model
// hold after tree, menu, page, search and new-record actions. Tests seed the store first and then
// build the window, because ShownWorkspace loads the folder trees of both accounts from it.
// ListText reads the rows as displayed, with their nesting and expanded marks, while ModelKeys
// reads the records behind them. The list and the schedule page share that one model, reached
// through Wbs(), so a step on either page can be checked through it. The last test compares the
// model with a separate manager loaded from the store.
class ProjectWorkspace : public TTaskListsTest {
protected:
    // F (folder) > P (project) > T (task) > U (task); G (folder) beside F;
    // L (local folder) > M (local task).
    void SeedTree()
    {
        // The order indexes 1 and 2 put F before G, which the expected text "F(P(T(U))) G" depends
        // on.
        SeedKind("F", gtdFolder, {}, {{"OrderIndex", 1}});
        SeedKind("P", gtdProject, "F", {{"Subject", "plan"}});
        SeedKind("T", gtdTask, "P", {{"Subject", "trip"}});
        SeedKind("U", gtdTask, "T");
        SeedKind("G", gtdFolder, {}, {{"OrderIndex", 2}});
        // The closing false puts L and M into the local account. M's subject shares the word
        // "trip" with T in the other account, so one search can hit both.
        SeedKind("L", gtdFolder, {}, {}, false);
        SeedKind("M", gtdTask, "L", {{"Subject", "trip home"}}, false);
    }
    std::unique_ptr<TFmProjectWBS> ShownWorkspace()
    {
        // Both trees are loaded before the window is shown, so this has to run after the seeding.
        Folders().LoadFolderProject(true);
        Folders().LoadFolderProject(false);
        return TaskUiTest::ShowWorkspace<TFmProjectWBS>(1300, 760);
    }
    // The keys of the model's rows, sorted.
    QString ModelKeys()
    {
        // Sorting makes the result independent of row order, and an empty model gives an empty
        // text. The walk moves the model's own cursor and leaves it at the end, so a caller must
        // not count on the current record afterwards.
        QStringList keys;
        TMemData* data = Wbs().MemData();
        for (data->First(); !data->Eof(); data->Next())
            keys << data->FieldByName(QStringLiteral("TaskID"))->AsString();
        keys.sort();
        return keys.join(QLatin1Char(' '));
    }
};

TEST_F(ProjectWorkspace, TheSchedulePageShowsTheSameModelAndTheListKeepsItsExpandedRows)
{
    SeedTree();
    auto workspace = ShownWorkspace();
    EXPECT_EQ(ListText(*workspace->FFamProjectWBS), "F(P(T(U))) G") << "the default account's root";
    ASSERT_TRUE(workspace->FFamFolderTreeView->SelectNode(true, "F"));
    EXPECT_EQ(GeneralOptions().SelectedProjectWBSTaskID(), "F");
    // QTreeView keeps the expanded state on the index of column 0, so the index found for P is
    // moved to that column first.
    workspace->FFamProjectWBS->lstGrid->expand(workspace->FFamProjectWBS->IndexOfTask(true, "P").siblingAtColumn(0));
    EXPECT_EQ(ListText(*workspace->FFamProjectWBS), "F+(P+(T(U)))");
    EXPECT_TRUE(workspace->bsiSaveAsItem->isVisible());
    EXPECT_FALSE(workspace->brbCalendarViewDay->isVisible());

    workspace->pgcClient->setCurrentWidget(workspace->tsCalendar);
    ASSERT_NE(workspace->FFamCalendar, nullptr);
    // Comparing addresses proves that the calendar works on the very same manager, not on a second
    // one with equal rows.
    EXPECT_EQ(workspace->FFamCalendar->DataMgrTask(), &Wbs());
    EXPECT_EQ(workspace->FFamCalendar->CalendarView(), cdvTimeGrid) << "ProjectCalendarView's default";
    EXPECT_TRUE(workspace->brbCalendarViewTimeGrid->isChecked());
    EXPECT_FALSE(workspace->bsiSaveAsItem->isVisible());
    EXPECT_TRUE(workspace->brbCalendarViewDay->isVisible());

    // A tree change on the schedule page reloads the model, not the list.
    ASSERT_TRUE(workspace->FFamFolderTreeView->SelectNode(true, "G"));
    // G has no children, so the model shrinks to one key. Selecting F next brings back the whole
    // branch, which shows that the tree still drives the model while the list is hidden.
    EXPECT_EQ(ModelKeys(), "G");
    ASSERT_TRUE(workspace->FFamFolderTreeView->SelectNode(true, "F"));
    EXPECT_EQ(ModelKeys(), "F P T U");
    workspace->brbCalendarViewMonth->trigger();
    EXPECT_EQ(workspace->FFamCalendar->CalendarView(), cdvMonth);

    // The model was reloaded for G and then for F since the list was last seen. P must still come
    // back expanded, and T still collapsed.
    workspace->pgcClient->setCurrentWidget(workspace->tsWBS);
    EXPECT_EQ(ListText(*workspace->FFamProjectWBS), "F+(P+(T(U)))") << "the same rows, their stored states";
    // Destroying the workspace before reading the option shows that the month view chosen above
    // outlives the window.
    workspace.reset();
    EXPECT_EQ(UnvisibleOptions().ProjectCalendarView(), cdvMonth);
}

// The schedule page's header, with the task options' units (a day over a
// day by default): each day is named once, not in both caption rows.
TEST_F(ProjectWorkspace, TheScheduleHeaderNamesEachDayOnce)
{
    SeedTree();
    auto workspace = ShownWorkspace();
    QTabBar* tabs = workspace->pgcClient->tabBar();
    // A real click in the middle of the tab takes the user's path to the page, instead of setting
    // the current widget from code.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(workspace->pgcClient->indexOf(workspace->tsCalendar)).center());
    ASSERT_NE(workspace->FFamCalendar, nullptr);
    ASSERT_EQ(workspace->FFamCalendar->CalendarView(), cdvTimeGrid);
    TSchedulerWidget& s = *workspace->FFamCalendar->shdView;
    // The page lays itself out on the next turns.
    QTest::qWait(50);
    // The test is about equal units, where both caption rows could name the same day. With
    // different units the one-line rule below would not apply, so it stops here.
    ASSERT_EQ(ProjectTaskOptions().TimeGridMajorUnit(), ProjectTaskOptions().TimeGridMinorUnit());
    const TSchedulerLayoutResult& layout = s.Layout();
    int columns = 0;
    // Counts the columns that fit in the viewport whole; one cut off at the right edge is left
    // out. With columns 100 wide and a viewport of 1050, ten count and the eleventh does not. The
    // loop below uses the count as an index bound, so it relies on the columns being stored from
    // left to right.
    for (const TSchedulerGridColumn& c : layout.MinorColumns)
        if (c.X + c.Width <= s.viewport()->width())
            ++columns;
    ASSERT_GE(columns, 10) << s.viewport()->width() << " wide, " << layout.MinorColumns.size() << " columns";
    // The recording device has the viewport's size, so the recorded text positions can be compared
    // directly with the layout's column and header coordinates.
    TestSupport::TRecordingDevice device(s.viewport()->size());
    s.viewport()->render(&device);
    // The lines of captions over each column (a caption is drawn in runs
    // of one script each: "1", "月", "5", "日").
    std::map<int, std::set<int>> lines;
    for (const TestSupport::TDrawnText& t : device.Texts()) {
        // Text centred below the header belongs to the grid body and would add false lines to a
        // column.
        if (t.Rect.center().y() >= layout.Metrics.GridHeaderHeight)
            continue;
        for (int i = 0; i < columns; ++i) {
            const TSchedulerGridColumn& c = layout.MinorColumns[size_t(i)];
            // The right edge is exclusive, so text centred on a shared border counts for one
            // column.
            if (t.Rect.center().x() >= c.X && t.Rect.center().x() < c.X + c.Width)
                lines[i].insert(qRound(t.Rect.center().y()));
        }
    }
    // Guards the loop below, which would pass on an empty map. One column may be without a
    // caption.
    EXPECT_GE(int(lines.size()), columns - 1);
    for (const auto& [column, ys] : lines)
        EXPECT_EQ(ys.size(), 1u) << "column " << column << " is named on " << ys.size() << " lines";
    if (!TestSupport::ScreensDir().isEmpty()) {
        EXPECT_TRUE(TestSupport::SaveScreenshot(workspace.get(), QStringLiteral("ProjectSchedule-header.png")));
    }
}

TEST_F(ProjectWorkspace, DataViewsAndTimeRangesReloadAndACancelledCustomRangeChangesNothing)
{
    SeedTree();
    // X is completed, so the first view of G leaves it out, and the completed view then shows X
    // without its parent.
    SeedKind("X", gtdTask, "G", {{"Status", tstCompleted}});
    auto workspace = ShownWorkspace();
    ASSERT_TRUE(workspace->FFamFolderTreeView->SelectNode(true, "G"));
    EXPECT_EQ(ListText(*workspace->FFamProjectWBS), "G");
    workspace->brbCompletedTask->trigger();
    EXPECT_EQ(ListText(*workspace->FFamProjectWBS), "X");
    EXPECT_EQ(workspace->FFamProjectWBS->FDataViewType, dvtCompleted);

    // The handler must be in place before the action is triggered, because the modal dialog holds
    // up the test until something closes it.
    FormsTest::OnModal<TFmTimeRound>([](TFmTimeRound* dialog) { dialog->btnCancel->click(); });
    workspace->brbTimeRound[9]->trigger();
    // After the cancel, the view type, the checked menu entry and the rows are tested separately,
    // since one could change without the others.
    EXPECT_EQ(workspace->FFamProjectWBS->FDataViewType, dvtCompleted);
    EXPECT_TRUE(workspace->brbCompletedTask->isChecked());
    EXPECT_EQ(ListText(*workspace->FFamProjectWBS), "X");

    workspace->brbTimeRound[1]->trigger(); // today
    EXPECT_EQ(workspace->FFamProjectWBS->FDataViewType, dvtTimeRound);
    // The range takes in the whole day, from its first millisecond to its last.
    EXPECT_EQ(workspace->FFamProjectWBS->FTimeRoundBegin.time(), QTime(0, 0));
    EXPECT_EQ(workspace->FFamProjectWBS->FTimeRoundEnd.time(), QTime(23, 59, 59, 999));
    EXPECT_TRUE(workspace->brbTimeRound[1]->isChecked());
    EXPECT_FALSE(workspace->brbCompletedTask->isChecked());
}

TEST_F(ProjectWorkspace, ClosingTheSearchBoxAfterASearchReloadsByTheDataView)
{
    SeedTree();
    auto workspace = ShownWorkspace();
    ASSERT_TRUE(workspace->FFamFolderTreeView->SelectNode(true, "G"));
    workspace->brbSearch->trigger();
    // A QPointer turns null if the box is destroyed, so holding it across hiding and closing
    // leaves no dangling pointer.
    QPointer<TFmFind> box = workspace->FindForm();
    ASSERT_TRUE(box);
    box->btnFind->setText(QStringLiteral("trip"));
    box->ExecuteFind();
    EXPECT_EQ(ModelKeys(), "M T") << "both accounts";

    // Leaving the workspace hides the box, coming back shows it again.
    EXPECT_TRUE(workspace->CloseFindForm());
    EXPECT_FALSE(box->isVisible());
    workspace->LeftShow();
    EXPECT_TRUE(box->isVisible());

    box->close();
    FormsTest::Flush();
    EXPECT_FALSE(workspace->FindForm());
    EXPECT_EQ(ListText(*workspace->FFamProjectWBS), "G");

    // Without a search, closing does not reload.
    workspace->brbSearch->trigger();
    box = workspace->FindForm();
    ASSERT_TRUE(box);
    // Fills the model directly, without the box's ExecuteFind, to leave a mark: a reload on
    // closing would replace P with the selected node G.
    Wbs().FindTask(QStringLiteral("plan"));
    box->close();
    FormsTest::Flush();
    EXPECT_EQ(ModelKeys(), "P");
}

TEST_F(ProjectWorkspace, TheNewProjectHotKeyWithTheListFocusedOpensTheEditorUnderTheFocusedRow)
{
    SeedTree();
    auto workspace = ShownWorkspace();
    ASSERT_TRUE(workspace->FFamFolderTreeView->SelectNode(true, "F"));
    std::vector<std::unique_ptr<TFormMgrTaskEdit>> opened;
    // The test opener takes ownership of the edit buffer and keeps it, so its fields can be read
    // after the command returns.
    RecordEditors().Register(TRecordEditor::Project,
                             [&](std::unique_ptr<TFormMgrTaskEdit> edit) { opened.push_back(std::move(edit)); });
    FocusList(*workspace->FFamProjectWBS);
    Select(*workspace->FFamProjectWBS, {"F"});
    const QStringList before = LiveKeys(true);
    EXPECT_TRUE(workspace->RunNewItemCommand(gtdProject));
    // The opener refers to the local vector, so it is taken out before the test can return, which
    // includes an early return from the ASSERT on the next line.
    RecordEditors().Register(TRecordEditor::Project, nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->MemData()->FieldByName("ParentID")->AsString(), "F");
    EXPECT_EQ(LiveKeys(true), before) << "nothing stored before the editor saves";
    EXPECT_FALSE(workspace->RunNewItemCommand(gtdInbox));

    // With the tree focused the tree makes a new node.
    workspace->FFamFolderTreeView->tvFolder->setFocus();
    // Lets the focus change take effect before the command runs, since the focus decides whether
    // the list or the tree handles it.
    QCoreApplication::processEvents();
    workspace->RunNewItemCommand(gtdProject);
    // The earlier snapshot still serves, because the first command stored nothing. The key missing
    // from it is the node the tree has just stored.
    const QString fresh = NewKey(before);
    ASSERT_FALSE(fresh.isEmpty());
    EXPECT_EQ(Stored(fresh, "GTDType"), QString::number(gtdProject));
    EXPECT_EQ(Stored(fresh, "ParentID"), "F");
}

// Random changes of both accounts and of the view: after each step the
// list shows what a fresh load of the same node and view shows.
TEST_F(ProjectWorkspace, PropertyTheListEqualsAFreshLoadOnBothAccounts)
{
    SeedTree();
    auto workspace = ShownWorkspace();
    // The fixed seed repeats the same sequence of steps on each run, so a failing step number can
    // be reproduced.
    QRandomGenerator random(20261213);
    // Indexed by the cloud flag: false gives the local node, true the nodes of the other account.
    const QStringList nodes[2] = {{"L"}, {"F", "P", "G"}};
    int counter = 0;
    for (int step = 0; step < 60; ++step) {
        const bool cloud = random.bounded(2) == 1;
        switch (random.bounded(6)) {
        case 0: { // a new row under a random node, announced
            const QStringList& parents = nodes[cloud];
            const QString key = QStringLiteral("N%1").arg(++counter);
            TFormMgrTaskEdit edit;
            const QString parent = parents[random.bounded(parents.size())];
            edit.NewTaskEdit(cloud, gtdTask, pjtParallel, parent, TFormMgrTaskEdit::GetMaxOrderIndex(cloud, parent));
            edit.EditCache();
            edit.FSubject->SetAsString(key);
            // The upper bound is exclusive, so the status is drawn from 1 to 6.
            edit.MemData()->FieldByName("Status")->SetAsInteger(random.bounded(1, 7));
            edit.PostCache();
            edit.SaveTaskEdit(nullptr);
            break;
        }
        case 1:
            workspace->FFamFolderTreeView->SelectNode(cloud, nodes[cloud][random.bounded(nodes[cloud].size())]);
            break;
        case 2:
            workspace->FFamFolderTreeView->SelectNode(cloud, AccountRootID(cloud));
            break;
        case 3: {
            QAction* views[] = {workspace->brbActiveTask, workspace->brbCompletedTask, workspace->brbAllTask};
            views[random.bounded(3)]->trigger();
            break;
        }
        case 4: { // a row of the account changes its status through an editor's buffer
            const QStringList keys = LiveKeys(cloud);
            TFormMgrTaskEdit edit;
            // An account without live rows, or a row that cannot be loaded, turns the step into a
            // no-op. The break leaves the switch, so the comparison below still runs.
            if (keys.isEmpty() || !edit.GetTaskEdit(cloud, keys[random.bounded(keys.size())]))
                break;
            edit.EditCache();
            edit.MemData()->FieldByName("Status")->SetAsInteger(random.bounded(1, 7));
            edit.PostCache();
            edit.SaveTaskEdit(nullptr);
            break;
        }
        default:
            workspace->pgcClient->setCurrentIndex(random.bounded(2));
            break;
        }
        // Changes made while the schedule page is up are not compared at once; they add up and are
        // checked when a later step returns to the list page.
        if (workspace->pgcClient->currentWidget() != workspace->tsWBS)
            continue;
        const QString shown = ModelKeys();
        const std::optional<TFolderProjectData> node = workspace->FFamFolderTreeView->GetSelectedNodeData();
        ASSERT_TRUE(node);
        // A separate manager loads the same node and view from the store, so it carries nothing
        // over from the steps before.
        TDataMgrProjectWBS fresh;
        const TDataViewType view = workspace->FFamProjectWBS->FDataViewType;
        // The account root is not a task record. Its key is blanked here to choose the overloads
        // that load the whole account.
        const QString key = IsAccountRootID(node->TaskID) ? QString() : node->TaskID;
        // A view without a status set loads unfiltered, in the else branches.
        if (const auto set = DataViewStatusSet(view)) {
            if (key.isEmpty())
                fresh.LoadTask(node->CloudAccount, *set);
            else
                fresh.LoadTask(node->CloudAccount, key, *set);
        } else if (key.isEmpty()) {
            fresh.LoadTask(node->CloudAccount);
        } else {
            fresh.LoadTask(node->CloudAccount, key);
        }
        QStringList keys;
        for (fresh.MemData()->First(); !fresh.MemData()->Eof(); fresh.MemData()->Next())
            keys << fresh.MemData()->FieldByName("TaskID")->AsString();
        keys.sort();
        // Both sides are sorted, so this compares which rows are present, not their order.
        ASSERT_EQ(shown, keys.join(' ')) << "step " << step;
    }
}

} // namespace
