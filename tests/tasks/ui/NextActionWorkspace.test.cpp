// The next-actions workspace: which pages reload when the tree's selection
// changes, the data-view buttons of the list and the time-range page with a
// fixed clock, the search box's close, the quadrant grids' new records and
// rows, and the left panes.
#include "NextActionFixture.h"

#include "forms/FileDialogs.h"
#include "platform/Clock.h"
#include "tasks/store/DataMgr.Day.h"
#include "tasks/ui/Form.FindForm.h"
#include "tasks/ui/Form.NextActions.h"
#include "tasks/ui/Frame.QuadrantGrid.h"
#include "tasks/ui/Frame.QuadrantPage.h"
#include "tasks/ui/Frame.TimeRoundQuadrantView.h"
#include "tasks/ui/RecordEditors.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTreeWidget>

using namespace NextActionFixture;

namespace {

// A clock at a fixed moment.
class TFixedClock : public Platform::IClock {
public:
    explicit TFixedClock(QDateTime now) : FNow(std::move(now)) {}
    QDateTime Now() const override { return FNow; }

private:
    // Set once by the constructor and never changed, so however long a test runs its ranges stay
    // on the same day.
    QDateTime FNow;
};

// Builds the workspace over the fixture's store and reads back what a user would see: the keys in
// each quadrant grid and the names of the pressed data-view buttons.
class NextActionWorkspace : public TNextActionTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        TNextActionTest::Configure(hooks);
        hooks.Factories[dmToday] = &TDataMgrToday::Factory;
        hooks.Factories[dmTomorrow] = &TDataMgrTomorrow::Factory;
        hooks.Factories[dmTimeRoundQuadrant] = &TDataMgrTimeRoundQuadrant::Factory;
    }

    // The tests seed their records and load the folders before this call, because the list already
    // shows its rows when it returns. The caller owns the workspace.
    std::unique_ptr<TFmNextAction> ShownWorkspace()
    {
        auto workspace = std::make_unique<TFmNextAction>();
        workspace->resize(1300, 700);
        workspace->LoadInitData();
        workspace->ActivatePage();
        workspace->show();
        return workspace;
    }
    // Keys of a quadrant grid's rows.
    static QString GridKeys(TFmNextAction& w, TFmNextAction::TPage page, int quadrant)
    {
        // Each test brings the page to the front with SetPage before it asks for one of its grids.
        return ShownKeysOf(*w.QuadrantPage(page)->Grid(quadrant));
    }
    // Joins the names of all pressed buttons, so comparing with a single name also proves that no
    // other button is down.
    static QString Down(const TFmNextAction& w)
    {
        const auto states = w.DataViewStates();
        QStringList down;
        for (int k = 0; k < TFmNextAction::DataViewButtonCount; ++k) {
            if (states[size_t(k)])
                down << w.FDataViewButtons[size_t(k)]->objectName();
        }
        return down.join(' ');
    }
};

TEST_F(NextActionWorkspace, TheSelectionReloadsThePageInFrontAndMarksTheOthers)
{
    SeedKind("F", gtdFolder);
    Seed("T", {{"ParentID", "F"}, {"StartDT", Seconds(DayAt(0, 9))}});
    // U lies outside the folder F. A list or grid that shows only T has therefore really been
    // loaded for F, and not left as it was for the whole account.
    Seed("U", {{"StartDT", Seconds(DayAt(0, 10))}});
    Folders().LoadFolderProject(true);
    auto w = ShownWorkspace();
    // Every page made once, back on the list.
    for (auto page : {TFmNextAction::pgToday, TFmNextAction::pgTomorrow, TFmNextAction::pgTimeRound,
                      TFmNextAction::pgNextAction})
        w->SetPage(page);
    const struct {
        TFmNextAction::TPage Front;
        // A 1 means the page still has to reload when it is next shown. With the today page in
        // front, "1011" says that it alone has reloaded and the other three wait.
        const char* Flags; // list, today, tomorrow, time range after the selection
    } cases[] = {
        {TFmNextAction::pgNextAction, "0111"},
        {TFmNextAction::pgToday, "1011"},
        {TFmNextAction::pgTomorrow, "1101"},
        {TFmNextAction::pgTimeRound, "1110"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Front));
        w->SetPage(c.Front);
        // The root is selected first because F is still selected from the round before, and
        // selecting it again would be no change of selection.
        ASSERT_TRUE(w->FFamFolderTreeView->SelectNode(true, CloudRootID));
        ASSERT_TRUE(w->FFamFolderTreeView->SelectNode(true, "F"));
        QString flags;
        for (int p = 0; p < TFmNextAction::PageCount; ++p)
            flags += w->PageFlag(TFmNextAction::TPage(p)) ? '1' : '0';
        EXPECT_EQ(flags, QString::fromLatin1(c.Flags));
        if (c.Front == TFmNextAction::pgNextAction)
            EXPECT_EQ(ShownKeysOf(*w->FFamNextAction), "c:T") << "the page in front reloaded at once";
        else
            EXPECT_EQ(GridKeys(*w, c.Front, 4), "c:T");
        // The list reloads once when shown again.
        w->SetPage(TFmNextAction::pgNextAction);
        EXPECT_EQ(ShownKeysOf(*w->FFamNextAction), "c:T");
        // Showing the list has used up its mark, so it will not load again until another selection
        // sets it.
        EXPECT_FALSE(w->PageFlag(TFmNextAction::pgNextAction));
    }
}

TEST_F(NextActionWorkspace, EachPageKeepsItsDataViewAndTheRangesFollowTheClock)
{
    // Wednesday 2025-01-01.
    TFixedClock clock(QDateTime(QDate(2025, 1, 1), QTime(15, 30), Qt::UTC));
    Seed("Y", {{"StartDT", Seconds(DayAt(-1, 9))}});
    Seed("D", {{"StartDT", Seconds(DayAt(0, 9))}});
    // W and X stand on both sides of the range's end: W in the last second of the seventh day, X
    // one second later at midnight.
    Seed("W", {{"StartDT", Seconds(DayAt(6, 23, 59, 59))}});
    Seed("X", {{"StartDT", Seconds(DayAt(7, 0))}});
    Folders().LoadFolderProject(true);
    auto w = ShownWorkspace();
    // The range buttons take their dates from this object, so it is replaced before the first of
    // them is pressed. The clock is declared before the workspace and so outlives it.
    w->FTimeRound = TTimeRound(clock);
    w->FDataViewButtons[6]->trigger(); // 随后七天 on the list
    // Seven days count today as the first: 1 January plus 6 is 7 January. W at 23:59:59 is inside,
    // X at 00:00 on the 8th is not.
    EXPECT_EQ(w->FFamNextAction->TimeRoundEnd(), QDateTime(QDate(2025, 1, 7), QTime(23, 59, 59, 999), Qt::UTC))
        << "the next Tuesday at the last millisecond";
    EXPECT_EQ(ShownKeysOf(*w->FFamNextAction), "c:D c:W");

    // The time-range page starts from the list's view, its buttons too.
    w->SetPage(TFmNextAction::pgTimeRound);
    EXPECT_EQ(Down(*w), "brbAfter7Days");
    EXPECT_EQ(w->TimeRoundPage()->FDataViewType, dvtTimeRound);
    w->FDataViewButtons[3]->trigger(); // 昨天
    EXPECT_EQ(Down(*w), "brbYesterday");
    QStringList all;
    for (int q = 1; q <= 4; ++q)
        all << GridKeys(*w, TFmNextAction::pgTimeRound, q);
    // The grids that are empty leave only the joining blanks: three of them and "c:Y" give three
    // blanks before the key, which trimmed() takes off.
    EXPECT_EQ(all.join(' ').trimmed(), "c:Y");
    w->FDataViewButtons[4]->trigger(); // 今天
    EXPECT_EQ(GridKeys(*w, TFmNextAction::pgTimeRound, 4), "c:D");

    w->SetPage(TFmNextAction::pgNextAction);
    // The buttons pressed on the time-range page have left the list's own view as it was.
    EXPECT_EQ(Down(*w), "brbAfter7Days");
    EXPECT_EQ(w->FFamNextAction->DataViewType(), dvtTimeRound);
    w->SetPage(TFmNextAction::pgToday);
    EXPECT_EQ(Down(*w), "brbToday") << "the day pages show the time-range page's state";
    w->SetPage(TFmNextAction::pgTimeRound);
    EXPECT_EQ(Down(*w), "brbToday");

    // A cancelled custom range changes nothing.
    w->FAskCustomRange = [](QDateTime&, QDateTime&) { return false; };
    w->FDataViewButtons[12]->trigger();
    EXPECT_EQ(Down(*w), "brbToday");
    EXPECT_EQ(GridKeys(*w, TFmNextAction::pgTimeRound, 4), "c:D");
}

TEST_F(NextActionWorkspace, ClosingTheSearchAfterASearchReloadsTheListFromAnyPage)
{
    Seed("A", {{"Subject", "alpha"}});
    Seed("B", {{"Subject", "beta"}});
    Folders().LoadFolderProject(true);
    auto w = ShownWorkspace();
    EXPECT_EQ(ShownKeysOf(*w->FFamNextAction), "c:A c:B");
    w->brbSearchClick();
    ASSERT_NE(w->FindForm(), nullptr);
    w->FindForm()->btnFind->setText("alp");
    w->FindForm()->ExecuteFind();
    EXPECT_EQ(ShownKeysOf(*w->FFamNextAction), "c:A");

    // Leaving the workspace hides the box, coming back shows it.
    EXPECT_TRUE(w->CloseFindForm());
    EXPECT_FALSE(w->FindForm()->isVisible());
    w->LeftShow();
    EXPECT_TRUE(w->FindForm()->isVisible());

    w->SetPage(TFmNextAction::pgToday);
    w->FindForm()->close();
    // The form is gone only after pending events have run, so the null check has to come after
    // Flush.
    Flush();
    EXPECT_EQ(w->FindForm(), nullptr);
    EXPECT_EQ(ShownKeysOf(*w->FFamNextAction), "c:A c:B");

    // Without a search, closing reloads nothing.
    w->SetPage(TFmNextAction::pgNextAction);
    w->brbSearchClick();
    // C goes straight into the store while the list is already loaded. A reload would bring it in,
    // so its absence below proves that none took place.
    Seed("C", {{"Subject", "gamma"}});
    w->FindForm()->close();
    Flush();
    EXPECT_EQ(ShownKeysOf(*w->FFamNextAction), "c:A c:B");
}

TEST_F(NextActionWorkspace, QuadrantGridsMakeRecordsOfTheirQuadrantAndShowQuadrantZeroInTheFourth)
{
    SeedKind("F", gtdFolder);
    // Z has the quadrant 0 and N none at all; both are expected in the fourth grid. The keys come
    // back sorted, so N stands before Z although it starts later.
    Seed("Z", {{"Quadrant", 0}, {"StartDT", Seconds(DayAt(0, 9))}});
    Seed("N", {{"Quadrant", QVariant()}, {"StartDT", Seconds(DayAt(0, 10))}});
    Seed("Q3", {{"Quadrant", 3}, {"StartDT", Seconds(DayAt(0, 11))}});
    Folders().LoadFolderProject(true);
    auto w = ShownWorkspace();
    w->SetPage(TFmNextAction::pgToday);
    EXPECT_EQ(GridKeys(*w, TFmNextAction::pgToday, 4), "c:N c:Z");
    EXPECT_EQ(GridKeys(*w, TFmNextAction::pgToday, 3), "c:Q3");

    // Receives the edits the workspace would otherwise open in an editor, and owns them until the
    // end of the test.
    std::vector<std::unique_ptr<TFormMgrTaskEdit>> opened;
    RecordEditors().Register(TRecordEditor::Task,
                             [&](std::unique_ptr<TFormMgrTaskEdit> edit) { opened.push_back(std::move(edit)); });
    w->brbNewTask->trigger(); // no grid entered: quadrant 1
    TFamQuadrantGrid* grid3 = w->QuadrantPage(TFmNextAction::pgToday)->Grid(3);
    // The new record takes its quadrant from the grid that was entered, so the third grid needs
    // the focus before the command is triggered.
    grid3->gtvTable->setFocus();
    w->activateWindow();
    (void)QTest::qWaitForWindowActive(w.get()); // the focus is set again below either way
    grid3->gtvTable->setFocus();
    Flush();
    w->brbNewDelegation->trigger();
    // The handler refers to the local vector, so it is taken out again before the vector goes out
    // of scope.
    RecordEditors().Register(TRecordEditor::Task, nullptr);
    // An ASSERT, because the lines below index both entries.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0]->MemData()->FieldByName("Quadrant")->AsInteger(), 1);
    EXPECT_EQ(opened[1]->MemData()->FieldByName("Quadrant")->AsInteger(), 3);
    EXPECT_EQ(opened[1]->MemData()->FieldByName("GTDType")->AsInteger(), gtdDelegation);

    // Equal halves.
    TFamQuadrantPage* page = w->QuadrantPage(TFmNextAction::pgToday);
    // An odd size shows how the rounding falls: half of 801 is rounded down to 400 for the left
    // box, and the right one gets the remaining 401, so no pixel is lost between them.
    page->resize(801, 601);
    Flush();
    EXPECT_EQ(page->Box(1)->width(), 400);
    EXPECT_EQ(page->Box(1)->height(), 300);
    EXPECT_EQ(page->Box(4)->width(), 401);
}

TEST_F(NextActionWorkspace, AListPageMarkedWhileAPaneIsInFrontReloadsByThatPanesNode)
{
    Seed("H", {{"Context", "Home"}});
    Seed("O", {{"Context", "Office"}});
    Folders().LoadFolderProject(true);
    auto w = ShownWorkspace();
    w->ShowContextPane();
    QTreeWidget* tree = w->FFamNextActionContext->tvContext;
    QTreeWidgetItem* home = tree->topLevelItem(0)->child(0);
    // The contexts are expected in order, Home before Office; the check makes sure the first child
    // is the one the test means.
    ASSERT_EQ(home->text(0), "Home");
    tree->setCurrentItem(home);
    EXPECT_EQ(ShownKeysOf(*w->FFamNextAction), "c:H");
    w->SetPage(TFmNextAction::pgToday);
    // This changes the selection of the folder tree while the context pane is the one in front.
    // The local account holds no records, so a list loaded by this node would be empty.
    w->FFamFolderTreeView->SelectNode(false, LocalRootID);
    w->SetPage(TFmNextAction::pgNextAction);
    EXPECT_EQ(ShownKeysOf(*w->FFamNextAction), "c:H") << "the pane in front decides";
    w->ShowFolderTree();
    w->brbRefreshClick();
    // With the folder tree in front again, the refresh goes by its node, the empty local account
    // selected above.
    EXPECT_EQ(ShownKeysOf(*w->FFamNextAction), "");
}

TEST_F(NextActionWorkspace, ExportOnTheTimeRangePageWritesItsFourGridsNotTheList)
{
    Seed("A", {{"Subject", "alpha"}, {"Quadrant", 1}, {"StartDT", Seconds(DayAt(0, 9))}});
    Seed("C", {{"Subject", "gamma"}, {"Quadrant", 3}, {"StartDT", Seconds(DayAt(0, 10))}});
    // L starts thirty days back, outside the range of today. Its text in the file would mean that
    // the list had been written and not the grids.
    Seed("L", {{"Subject", "list only"}, {"Quadrant", 2}, {"StartDT", Seconds(DayAt(-30))}});
    Folders().LoadFolderProject(true);
    auto w = ShownWorkspace();
    w->SetPage(TFmNextAction::pgTimeRound);
    w->FDataViewButtons[4]->trigger(); // 今天
    TScriptedFileDialogs dialogs;
    // The scripted dialogs answer in place of real ones, with the answer queued before the command
    // asks. The pointer is cleared after the command, since it refers to a local object.
    SetFileDialogs(&dialogs);
    const QString file = Home.filePath("quadrants.txt");
    dialogs.PushAnswer({file});
    w->brbSaveAsText->trigger();
    SetFileDialogs(nullptr);
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(text.readAll());
    const QStringList captions = {"重要且紧急", "重要不紧急", "紧急不重要", "不紧急不重要"};
    int at = 0;
    for (const QString& caption : captions) {
        // Each search starts where the last caption was found, which checks the order as well. The
        // third caption is also contained in the fourth; if the third were missing, it would be
        // found inside the fourth, and the search for the fourth from there would fail.
        const int next = written.indexOf(caption, at);
        EXPECT_GT(next, -1) << caption.toStdString();
        // A caption that is not found gives -1, which max() ignores, so the next search still
        // starts from a valid place.
        at = std::max(at, next);
    }
    // Text before the second caption belongs to the first quadrant, and text after the third
    // caption is past the first two.
    EXPECT_LT(written.indexOf("alpha"), written.indexOf(captions[1]));
    EXPECT_GT(written.indexOf("gamma"), written.indexOf(captions[2]));
    EXPECT_FALSE(written.contains("list only")) << written.toStdString();
}

TEST_F(NextActionWorkspace, CtrlFSearchesOnlyFromTheListPage)
{
    Seed("A");
    Folders().LoadFolderProject(true);
    auto w = ShownWorkspace();
    w->activateWindow();
    // The shortcuts need keyboard focus, which a widget has only in an active window, so the test
    // stops here if the window does not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->FFamFolderTreeView->tvFolder->setFocus();
    QTest::keyClick(w->FFamFolderTreeView->tvFolder, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(w->FindForm(), nullptr) << "the tree keeps its own Ctrl+F";
    // (Its Ctrl+F made a folder and opened its caption.)
    w->FFamFolderTreeView->EndEdit();
    Flush();
    // The new folder may have become the selected node. The root is selected again so that the
    // list holds A for the last check.
    ASSERT_TRUE(w->FFamFolderTreeView->SelectNode(true, CloudRootID));
    w->SetPage(TFmNextAction::pgToday);
    w->QuadrantPage(TFmNextAction::pgToday)->Grid(1)->gtvTable->setFocus();
    QTest::keyClick(w->QuadrantPage(TFmNextAction::pgToday)->Grid(1)->gtvTable, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(w->FindForm(), nullptr);
    w->SetPage(TFmNextAction::pgNextAction);
    w->FFamNextAction->gtvTable->setFocus();
    QTest::keyClick(w->FFamNextAction->gtvTable, Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(w->FindForm(), nullptr);
    // A huge text with the search's own wildcards finds nothing and keeps
    // the list usable.
    w->FindForm()->btnFind->setText(QString(100000, QLatin1Char('%')) + "_");
    w->FindForm()->ExecuteFind();
    EXPECT_EQ(ShownKeysOf(*w->FFamNextAction), "");
    // No message box may have come up. The text is cut to 200 characters because a message could
    // repeat the whole search text.
    EXPECT_TRUE(Boxes().Asked.isEmpty()) << Boxes().Texts().join('/').left(200).toStdString();
    w->FindForm()->close();
    Flush();
    EXPECT_EQ(ShownKeysOf(*w->FFamNextAction), "c:A");
}

TEST_F(NextActionWorkspace, TheQuadrantGridsEqualAFreshLoadAfterEveryStep)
{
    QRandomGenerator random(20261213);
    for (bool cloud : {true, false}) {
        // The fields cycle at different lengths. Record 11 has no quadrant (11 % 6 = 5), starts
        // yesterday at 9 (11 % 5 - 2 = -1), has status 6 and is a delegation (11 % 4 = 3).
        for (int i = 0; i < 24; ++i)
            Seed(QString(cloud ? "c" : "l") + QString::number(i),
                 {{"Quadrant", i % 6 == 5 ? QVariant() : QVariant(i % 5)},
                  {"StartDT", Seconds(DayAt(i % 5 - 2, 9))},
                  {"Status", 1 + i % 6},
                  {"GTDType", i % 4 == 3 ? gtdDelegation : gtdTask}},
                 cloud);
    }
    Folders().LoadFolderProject(true);
    auto w = ShownWorkspace();
    w->SetPage(TFmNextAction::pgToday);
    TFamQuadrantPage* page = w->QuadrantPage(TFmNextAction::pgToday);
    // Follows the account selected in the tree, so that the edits and the fresh load use the
    // account the grids show.
    bool cloud = true;
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        const int kind = int(random.bounded(4));
        const QString key = QString(cloud ? "c" : "l") + QString::number(random.bounded(24));
        if (kind == 0) {
            cloud = random.bounded(2) == 0;
            ASSERT_TRUE(w->FFamFolderTreeView->SelectNode(cloud, AccountRootID(cloud)));
        } else if (kind == 1 || kind == 2) {
            TFormMgrTaskEdit edit;
            // A record deleted in an earlier step is not found. The step then changes nothing and
            // only compares.
            if (edit.GetTaskEdit(cloud, key)) {
                edit.EditCache();
                if (kind == 1)
                    edit.MemData()->FieldByName("Quadrant")->SetValue(int(random.bounded(5)));
                else
                    edit.MemData()->FieldByName("Status")->SetValue(1 + int(random.bounded(6)));
                edit.PostCache();
                edit.SaveTaskEdit(nullptr);
            }
        } else {
            TFamQuadrantGrid* grid = page->Grid(1 + int(random.bounded(4)));
            const QString shown = ShownKeysOf(*grid);
            // Splitting an empty text gives one empty key and not an empty list, so an empty grid
            // is left out before the split.
            if (!shown.isEmpty()) {
                const QStringList keys = shown.split(' ');
                const QString pick = keys[int(random.bounded(keys.size()))];
                // ShownKeysOf marks both accounts, while SelectKeys expects cloud keys bare:
                // "c:c3" becomes "c3" and "l:l3" stays.
                SelectKeys(*grid, {pick.startsWith("l:") ? pick : pick.mid(2)});
                grid->DeleteSelected();
            }
        }
        Flush();
        // A second store loads the same account from scratch and splits it into its four
        // quadrants, each compared with the grid of the same number.
        TDataMgrToday fresh;
        fresh.LoadTaskAndActiveTask(cloud);
        for (int q = 1; q <= 4; ++q) {
            QStringList keys;
            const TMemData& data = *fresh.DataMgrQuadrant(q).MemData();
            for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot))
                keys << QString(cloud ? "c:" : "l:") + data.SlotValue(slot, data.FieldByName("TaskID")->Index()).toString();
            // Slots come in the order of the model, the shown keys in the order of their text,
            // where "c:c10" stands before "c:c2". Both must be sorted alike to be compared as
            // strings.
            keys.sort();
            ASSERT_EQ(ShownKeysOf(*page->Grid(q)), keys.join(' ')) << "quadrant " << q;
        }
    }
}

} // namespace
