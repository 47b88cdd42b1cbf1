// The today, tomorrow and time-range quadrant views: which tasks each day
// loads and into which quadrant, how every kind of announced change places
// a task (saved buffers, grid edits, batches, inserts, kind changes,
// deletions), the move to a new day driven by the main window's new-day
// timer, and what hostile input does to them.
#include "TaskViewFixture.h"
#include "TreeTestSupport.h"

#include "core/GeneralOptions.h"
#include "core/MainTimers.h"
#include "platform/IdleTime.h"
#include "platform/MemDataModel.h"
#include "tasks/store/DataMgr.Calendar.h"
#include "tasks/store/DataMgr.Day.h"
#include "tasks/store/FormMgr.TaskDrag.h"
#include "tasks/store/SQLite.Today.h"
#include "tasks/store/TaskStoreRegistration.h"

#include <QCoreApplication>

using namespace TaskViewFixture;
using namespace TreeTestSupport;

namespace {

// Shared ground for the tests below: they seed rows in the database, load or notify the three day
// views, and compare the text Where builds with an expected one. The tests work with offsets from
// day 0, the day the clock stands on when a test starts.
class DayViews : public TViewTest {
protected:
    // Gives each of the three day slots its manager class directly, without the program's own
    // registration, which RegisteredDayViews uses instead.
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        hooks.Factories[dmToday] = &TDataMgrToday::Factory;
        hooks.Factories[dmTomorrow] = &TDataMgrTomorrow::Factory;
        hooks.Factories[dmTimeRoundQuadrant] = &TDataMgrTimeRoundQuadrant::Factory;
    }

    // The three accessors dereference what the centre returns without a check, so the slot must
    // have had its factory set in Configure.
    TDataMgrDay& Today() { return *Center->DataMgr<TDataMgrDay>(dmToday); }
    TDataMgrDay& Tomorrow() { return *Center->DataMgr<TDataMgrDay>(dmTomorrow); }
    // Returned as its own class rather than TDataMgrDay, because the tests also load this view by
    // an explicit window, by a status set, or with no condition.
    TDataMgrTimeRoundQuadrant& Range() { return *Center->DataMgr<TDataMgrTimeRoundQuadrant>(dmTimeRoundQuadrant); }

    // Reads all three views from the database again, replacing whatever earlier notifications had
    // placed in them.
    void LoadAll()
    {
        Today().LoadTaskAndActiveTask(true);
        Tomorrow().LoadTaskAndActiveTask(true);
        Range().LoadTaskAndActiveTask(true);
    }

    // The quadrants of each view holding the task: "today 1 | tomorrow - |
    // range 1"; a task held twice shows both ("1,4").
    std::string Where(const QString& taskID)
    {
        QStringList parts;
        const std::pair<const char*, TDataMgrDay*> days[] = {
            {"today", &Today()}, {"tomorrow", &Tomorrow()}, {"range", &Range()}};
        for (const auto& [name, day] : days) {
            QStringList held;
            // Every quadrant is asked, with no stop at the first hit, so a task left behind in its
            // old quadrant after a move shows up as a second number.
            for (int q = 1; q <= 4; ++q) {
                // Asked under both account flags, so a task of the other account that slipped into
                // a view would be seen as well.
                if (day->DataMgrQuadrant(q).HoldsTask(true, taskID) || day->DataMgrQuadrant(q).HoldsTask(false, taskID))
                    held << QString::number(q);
            }
            parts << QLatin1String(name) + QLatin1Char(' ') + (held.isEmpty() ? QStringLiteral("-") : held.join(','));
        }
        return Text(parts.join(QStringLiteral(" | ")));
    }

    // A new task saved through a buffer, as the quadrant grids make them.
    void SaveNew(const QString& taskID, TQuadrant quadrant, const std::function<void(TFormMgrTaskEdit&)>& change = {})
    {
        // The new task gets the quadrant through NewTaskEdit; its key is then overwritten with a
        // known one so that Where can look for it. The change callback runs after that and before
        // PostCache, so it can fill or override any field of the open buffer.
        TFormMgrTaskEdit edit;
        edit.NewTaskEdit(true, gtdTask, pjtParallel, CloudRootID, 1, quadrant);
        edit.EditCache();
        edit.FTaskID->SetAsString(taskID);
        if (change)
            change(edit);
        // The buffer has to be posted before it is saved: SaveTaskEdit is what stores the task and
        // lets the views hear of it.
        edit.PostCache();
        edit.SaveTaskEdit(nullptr);
    }

    // Writes one cell through a grid over the model, as a user's edit does.
    static void GridEdit(TDataMgrQuadrant& model, const QString& taskID, const char* column, const QVariant& value)
    {
        // The cell is found by the task's bookmark and the field's name, not by row number, so the
        // helper does not depend on the order of rows. A failed ASSERT leaves only this helper;
        // the calling test goes on to its own checks.
        TMemDataModel grid(model.MemData());
        const QModelIndex index =
            grid.IndexOfBookmark(model.BookmarkOfTask(true, taskID), grid.ColumnOfField(QLatin1String(column)));
        ASSERT_TRUE(index.isValid());
        ASSERT_TRUE(grid.setData(index, value));
    }

    // Date columns are seeded as whole seconds, so a fixture time has to be converted before it
    // goes into a row.
    static qint64 At(const QDateTime& dt) { return Seconds(dt); }
};

// Checks placement twice per case: once after the announced change, and once after a full reload.
// The two must agree, because views place a changed task by their own test while a load places it
// by the query, and the two rules could drift apart.
TEST_F(DayViews, EachChangeIsPlacedInTheQuadrantsOfTheDaysItLiesIn)
{
    // Rows without a Status take the seed's default, which counts as open: that is why this one,
    // begun today, is also carried over into tomorrow.
    Seed("Q0", {{"StartDT", At(DayAt(0, 10))}, {"Quadrant", 0}});
    Seed("CARRY", {{"Status", tstDoing}, {"StartDT", At(DayAt(-2, 9))}, {"Quadrant", 1}});
    Seed("NOSTART", {{"Status", tstDoing}, {"Quadrant", 1}});
    Seed("DONEOLD", {{"Status", tstCompleted}, {"StartDT", At(DayAt(-2))}, {"Quadrant", 1}});
    // Its dates, three days ago to yesterday, touch neither today nor tomorrow, so only the
    // carry-over of open tasks can bring it in.
    Seed("OVERDUE", {{"StartDT", At(DayAt(-3))}, {"ScheduleDT", At(DayAt(-1))}, {"Quadrant", 2}});
    // Runs from yesterday 9:00 to tomorrow 18:00, so neither end lies in today; the day is covered
    // only by the stretch between them.
    Seed("SPAN", {{"StartDT", At(DayAt(-1, 9))}, {"ScheduleDT", At(DayAt(1, 18))}, {"Quadrant", 3}});
    Seed("TMRW", {{"StartDT", At(DayAt(1, 9))}, {"Quadrant", 4}});
    Seed("BAD", {{"StartDT", At(DayAt(0, 9))}, {"Quadrant", 9}});
    Seed("NULLQ", {{"StartDT", At(DayAt(0, 9))}, {"Quadrant", QVariant()}});
    Seed("PROJ", {{"GTDType", gtdProject}, {"StartDT", At(DayAt(0, 9))}, {"Quadrant", 1}});
    Seed("GRID", {{"StartDT", At(DayAt(0, 8))}, {"ScheduleDT", At(DayAt(1, 8))}, {"Quadrant", 2}});
    // The last argument puts the row in the other account. Its start date and quadrant would
    // otherwise place it in quadrant 1 of today.
    Seed("LOCAL", {{"StartDT", At(DayAt(0, 8))}, {"Quadrant", 1}}, false);
    LoadAll();

    const char* const gone = "today - | tomorrow - | range -";
    struct TCase {
        const char* Name;
        std::function<void()> Act;
        QString TaskID;
        const char* Expected;
        const char* AfterReload; // null: the same
    };
    // The cases share one database and run in order, each building on the rows the earlier ones
    // left. Q0, for example, starts in quadrant 4 of all three views; completing it ends its
    // carry-over into tomorrow, while its start at 10:00 keeps it in today; the later batch then
    // gives "today 3 | tomorrow - | range 3". Moving a case can change what the following ones
    // expect.
    const TCase cases[] = {
        {"a task of quadrant 0 is shown in quadrant 4 (tomorrow: carried over, not begun)", {}, "Q0",
         "today 4 | tomorrow 4 | range 4", nullptr},
        {"a damaged quadrant counts as none", {}, "BAD", "today 4 | tomorrow 4 | range 4", nullptr},
        {"so does a missing one", {}, "NULLQ", "today 4 | tomorrow 4 | range 4", nullptr},
        {"an in-progress task started two days ago without schedule or end is carried over", {}, "CARRY",
         "today 1 | tomorrow 1 | range 1", nullptr},
        {"the same without a start date is not loaded", {}, "NOSTART", gone, nullptr},
        {"a completed task of earlier days is not carried over", {}, "DONEOLD", gone, nullptr},
        {"an open task scheduled for yesterday is carried over", {}, "OVERDUE", "today 2 | tomorrow 2 | range 2",
         nullptr},
        {"a task that starts yesterday and is scheduled for tomorrow lies in today", {}, "SPAN",
         "today 3 | tomorrow 3 | range 3", nullptr},
        {"a task of tomorrow only", {}, "TMRW", "today - | tomorrow 4 | range -", nullptr},
        {"a project is never shown", {}, "PROJ", gone, nullptr},
        {"the other account's task is not loaded", {}, "LOCAL", gone, nullptr},
        {"nor does it join when it is saved",
         [&] {
             // The task is opened and saved under the other account, so the announcement does
             // reach the views; they have to turn it down by its account, since its dates and
             // quadrant would fit.
             TFormMgrTaskEdit edit;
             ASSERT_TRUE(edit.GetTaskEdit(false, "LOCAL"));
             edit.EditCache();
             edit.FSubject->SetAsString("local again");
             edit.PostCache();
             edit.SaveTaskEdit(nullptr);
         },
         "LOCAL", gone, nullptr},
        {"an active task saved without any date is placed as a reload places it: not at all (no start date, "
         "no carry-over)",
         [&] { SaveNew("NEW1", qudImportNotPressing); }, "NEW1", gone, nullptr},
        {"changing the quadrant from 1 to 2 in the editor moves it in every day",
         [&] { SaveChanged("CARRY", [](auto& e) { e.FQuadrant->SetAsInteger(2); }); }, "CARRY",
         "today 2 | tomorrow 2 | range 2", nullptr},
        {"completing a task that lies in today only through the carry-over removes it",
         [&] { SaveChanged("CARRY", [](auto& e) { e.FStatus->SetAsInteger(tstCompleted); }); }, "CARRY", gone,
         nullptr},
        {"completing one whose start date is today keeps it",
         [&] { SaveChanged("Q0", [](auto& e) { e.FStatus->SetAsInteger(tstCompleted); }); }, "Q0",
         "today 4 | tomorrow - | range 4", nullptr},
        {"a grid edit in quadrant 2 of today reaches the other days",
         [&] {
             // The edit is made in one model and read back from the other two and from the
             // database, with no event processing in between: a plain cell change has to arrive
             // everywhere during the post itself.
             GridEdit(*Today().DataMgrQuadrant2(), "GRID", "Subject", QStringLiteral("typed"));
             EXPECT_EQ(CellOf(*Tomorrow().DataMgrQuadrant2(), true, "GRID", "Subject").toString(), "typed");
             EXPECT_EQ(CellOf(*Range().DataMgrQuadrant2(), true, "GRID", "Subject").toString(), "typed");
             EXPECT_EQ(Stored("GRID", "Subject"), "typed");
         },
         "GRID", "today 2 | tomorrow 2 | range 2", nullptr},
        {"a grid edit of the quadrant moves the task to quadrant 1 of today and of the other days",
         [&] {
             GridEdit(*Today().DataMgrQuadrant2(), "GRID", "Quadrant", 1);
             // The row leaves the grid it was edited in once the post is over.
             QCoreApplication::processEvents();
             EXPECT_EQ(Stored("GRID", "Quadrant"), "1");
         },
         "GRID", "today 1 | tomorrow 1 | range 1", nullptr},
        {"a batch gives a task quadrant 3: each day applies its own range",
         [&] { Today().DataMgrQuadrant4()->SetQuadrant(true, {"Q0"}, qudNotImportPressing); }, "Q0",
         "today 3 | tomorrow - | range 3", nullptr},
        {"a task inserted before a row is placed by the same test",
         [&] {
             // The buffer is posted but not saved here; NewToInsertBefore stores it. The row it
             // goes in front of, TMRW, must still exist, so this case has to stay ahead of the one
             // that deletes it.
             TFormMgrTaskEdit edit;
             edit.NewTaskEdit(true, gtdTask, pjtParallel, CloudRootID, 1, qudImportNotPressing);
             edit.EditCache();
             edit.FTaskID->SetAsString("NEW2");
             edit.FStartDT->SetAsDateTime(DayAt(1, 10));
             edit.PostCache();
             TTaskDragMoveToInsertBefore insert;
             insert.NewToInsertBefore(true, "TMRW", QString(), 1, edit, nullptr);
         },
         "NEW2", "today - | tomorrow 2 | range -", nullptr},
        {"a task that becomes a project leaves every day",
         [&] { SaveChanged("SPAN", [](auto& e) { e.FGTDType->SetAsInteger(gtdProject); }); }, "SPAN", gone, nullptr},
        {"a deleted task leaves every day",
         [&] {
             QStringList keys;
             TFormMgrTaskEdit::DeleteTaskEdit(true, "TMRW", keys, nullptr);
         },
         "TMRW", gone, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Cases without an action only look at the seeded state; calling an empty std::function
        // would throw.
        if (c.Act)
            c.Act();
        EXPECT_EQ(Where(c.TaskID), c.Expected);
        // Besides the second check, the reload gives the next case views that match the database,
        // so a wrong placement is reported in its own case and not carried into later ones.
        LoadAll();
        EXPECT_EQ(Where(c.TaskID), c.AfterReload ? c.AfterReload : c.Expected) << "after a reload";
    }
}

// Drives the change of day through the timer's tick and a clock set by hand. After the first
// LoadAll nothing here reloads today and tomorrow explicitly, so their later contents come from
// the move itself or from announced changes.
TEST_F(DayViews, AtMidnightTheViewsShowTheNewDayWithoutARestart)
{
    // Completed tasks of three days: none is carried over.
    for (int day = 0; day < 3; ++day)
        Seed(QStringLiteral("D%1").arg(day), {{"Status", tstCompleted},
                                             {"StartDT", At(DayAt(day, 10))},
                                             {"EndDT", At(DayAt(day, 11))},
                                             {"Quadrant", 1}});
    TGeneralOptions options(Home.path());
    Platform::TFixedIdleTime idle;
    TMainTimerHooks hooks;
    // Only the hook that moves the day views is set; it is the link between the timer and the
    // views that this test is about.
    hooks.MoveDayViews = [this] { TDataMgrDay::MoveToToday(*Center); };
    TMainTimers timers(options, hooks, Clock, idle);
    // Built and started while the clock still stands on day 0, so that the ticks below have an
    // earlier day to compare with.
    timers.Start();
    LoadAll();

    // The last second of day 0 is still the old day: the tick reports nothing and the views stay
    // as loaded.
    Clock.Set(DayAt(0, 23, 59, 59));
    EXPECT_FALSE(timers.NewDayTick());
    EXPECT_EQ(Where("D0"), "today 1 | tomorrow - | range 1");
    EXPECT_EQ(Where("D1"), "today - | tomorrow 1 | range -");

    // Midnight itself already belongs to the new day. D1 passes from tomorrow to today, D2 comes
    // into tomorrow, and the completed D0 drops out of all three.
    Clock.Set(DayAt(1));
    EXPECT_TRUE(timers.NewDayTick());
    EXPECT_EQ(Today().BeginDate(), DayAt(1));
    EXPECT_EQ(Tomorrow().BeginDate(), DayAt(2));
    EXPECT_EQ(Where("D0"), "today - | tomorrow - | range -");
    EXPECT_EQ(Where("D1"), "today 1 | tomorrow - | range 1");
    EXPECT_EQ(Where("D2"), "today - | tomorrow 1 | range -");
    // A change after midnight is tested against the new days.
    SaveNew("LATE", qudImportPressing, [](TFormMgrTaskEdit& e) {
        // Completed, so that no carry-over can place it: only its hours, 8:00 to 9:00 on day 2,
        // count. Day 2 is tomorrow only for views that have moved; against the old days it would
        // lie in none.
        e.FStatus->SetAsInteger(tstCompleted);
        e.FStartDT->SetAsDateTime(DayAt(2, 8));
        e.FEndDT->SetAsDateTime(DayAt(2, 9));
    });
    EXPECT_EQ(Where("LATE"), "today - | tomorrow 1 | range -");

    // A range the user chose stays where it is.
    Range().LoadTask(true, DayAt(0), DayAt(0, 23, 59, 59));
    // One second past midnight: a tick need not hit midnight exactly to notice the new day.
    Clock.Set(DayAt(2, 0, 0, 1));
    EXPECT_TRUE(timers.NewDayTick());
    // Before this, the range followed today, as D1 showed above. After a load with explicit bounds
    // it keeps day 0, and so still holds D0, while today goes on to day 2.
    EXPECT_EQ(Range().BeginDate(), DayAt(0));
    EXPECT_EQ(Where("D0"), "today - | tomorrow - | range 1");
    EXPECT_EQ(Where("D2"), "today 1 | tomorrow - | range -");
}

// A reload would throw away text typed but not yet posted, so the move has to be put off until the
// post and then carried out without another tick.
TEST_F(DayViews, AMidnightMoveWaitsForAnEditInProgress)
{
    // Both tasks are completed and each lies within a single day, so which of them is shown tells
    // which day is loaded.
    Seed("OLD", {{"Status", tstCompleted}, {"StartDT", At(DayAt(0, 10))}, {"EndDT", At(DayAt(0, 11))}, {"Quadrant", 1}});
    Seed("NEW", {{"Status", tstCompleted}, {"StartDT", At(DayAt(1, 10))}, {"EndDT", At(DayAt(1, 11))}, {"Quadrant", 1}});
    // Only the today view is loaded, which is why the other two show "-" at the end.
    Today().LoadTaskAndActiveTask(true);
    TDataMgrQuadrant& q1 = *Today().DataMgrQuadrant1();
    // Field objects act on the model's current row, so the model has to stand on OLD before the
    // edit begins.
    ASSERT_TRUE(q1.LocateTask(true, "OLD"));
    q1.MemData()->Edit();
    q1.FSubject->SetAsString(QStringLiteral("typed before midnight"));

    Clock.Set(DayAt(1));
    TDataMgrDay::MoveToToday(*Center);
    // The move is remembered as pending and the current row is left alone, so the field still
    // reads the typed text.
    EXPECT_TRUE(Today().ReloadPending());
    EXPECT_EQ(q1.FSubject->AsString(), "typed before midnight") << "the edit is kept";

    // The post has to reach the database before the reload replaces the rows; otherwise the edit
    // would be lost along with the old day.
    q1.MemData()->Post();
    EXPECT_EQ(Stored("OLD", "Subject"), "typed before midnight");
    // The delayed reload runs from the event loop, once the post is over.
    QCoreApplication::processEvents();
    EXPECT_FALSE(Today().ReloadPending());
    EXPECT_EQ(Where("OLD"), "today - | tomorrow - | range -");
    EXPECT_EQ(Where("NEW"), "today 1 | tomorrow - | range -");
}

// Feeds the views missing and reversed dates, a failing load and a refused insert, and checks
// after each what they still hold and whether they keep reacting to changes.
TEST_F(DayViews, HostileInputLeavesTheViewsSound)
{
    Seed("T1", {{"StartDT", At(DayAt(0, 10))}, {"Quadrant", 1}});
    Seed("T2", {{"StartDT", At(DayAt(1, 10))}, {"Quadrant", 2}});
    // The window covers day 0 and day 1 up to its last second, so it holds both T1 and T2. Today
    // and tomorrow are not loaded yet and show "-".
    Range().LoadTask(true, DayAt(0), DayAt(1, 23, 59, 59));
    EXPECT_EQ(Where("T2"), "today - | tomorrow - | range 2");

    // No date is no range.
    EXPECT_THROW(Today().SetBeginDate(QDateTime()), std::invalid_argument);
    EXPECT_THROW(Range().LoadTask(true, QDateTime(), DayAt(1)), std::invalid_argument);
    // A refused date must leave the view as it was: the begin date and the loaded rows both stay.
    EXPECT_EQ(Today().BeginDate(), DayAt(0));
    EXPECT_EQ(Range().BeginDate(), DayAt(0));
    EXPECT_EQ(Where("T2"), "today - | tomorrow - | range 2") << "the last load stays";

    // A begin after the end is the same window the other way round.
    Range().LoadTask(true, DayAt(1, 23, 59, 59), DayAt(0));
    // Given day 1 23:59:59 to day 0 00:00, the view swaps the bounds, so the earlier one becomes
    // its begin date and both tasks are found again.
    EXPECT_EQ(Range().BeginDate(), DayAt(0));
    EXPECT_EQ(Where("T1"), "today - | tomorrow - | range 1");
    EXPECT_EQ(Where("T2"), "today - | tomorrow - | range 2");

    // A failing load leaves all four quadrants empty and still following.
    EXPECT_ANY_THROW(Range().LoadTask(true, TProjectTaskStatusSet{0}));
    for (int q = 1; q <= 4; ++q)
        EXPECT_EQ(Range().DataMgrQuadrant(q).MemData()->RecordCount(), 0) << q;
    // The saved change goes through the emptied view. T1 stays out because the status set of the
    // failed load is still the condition it is tested against.
    SaveChanged("T1", [](auto& e) { e.FSubject->SetAsString("again"); });
    EXPECT_EQ(Where("T1"), "today - | tomorrow - | range -") << "an empty status set holds nothing";

    // A status set or "all" is what the time range tests a change against.
    Range().LoadTask(true, StatusSetActive);
    // Day 40 is outside every window used so far. T2 stays because after a load by status only the
    // status counts, and it leaves as soon as that becomes cancelled.
    SaveChanged("T2", [](auto& e) { e.FStartDT->SetAsDateTime(DayAt(40)); });
    EXPECT_EQ(Where("T2"), "today - | tomorrow - | range 2") << "still active, whatever its dates";
    SaveChanged("T2", [](auto& e) { e.FStatus->SetAsInteger(tstCancel); });
    EXPECT_EQ(Where("T2"), "today - | tomorrow - | range -");
    // Without dates or statuses the range takes every item, so T2 is back although it is cancelled
    // and begins on day 40.
    Range().LoadTask(true);
    EXPECT_EQ(Where("T2"), "today - | tomorrow - | range 2");

    // Ticking a task done in a grid completes its sub-tree; the batch of the
    // completed child reaches the grid's own model while it posts, and is
    // applied once the post is over.
    Seed("PAR", {{"StartDT", At(DayAt(0, 9))}, {"Quadrant", 1}});
    // The child has the parent's date and quadrant, so both rows sit in the same grid model, the
    // one being edited when the batch arrives.
    Seed("KID", {{"ParentID", "PAR"}, {"StartDT", At(DayAt(0, 9))}, {"Quadrant", 1}});
    Today().LoadTaskAndActiveTask(true);
    GridEdit(*Today().DataMgrQuadrant1(), "PAR", "Completed", true);
    // The child is already completed in the database before any event is processed; only the
    // update of its row in the model has to wait.
    EXPECT_EQ(Stored("KID", "Status"), QString::number(tstCompleted));
    QCoreApplication::processEvents();
    EXPECT_EQ(CellOf(*Today().DataMgrQuadrant1(), true, "KID", "Status").toInt(), tstCompleted);
    EXPECT_EQ(CellOf(*Today().DataMgrQuadrant1(), true, "PAR", "Status").toInt(), tstCompleted);
    EXPECT_EQ(Where("KID"), "today 1 | tomorrow - | range 1") << "the range shows all items";

    // A quadrant takes no rows of its own.
    TDataMgrQuadrant& q1 = *Range().DataMgrQuadrant1();
    // The row is appended straight to the model, not through a task buffer as SaveNew does it. The
    // post has to fail, and Cancel then drops the unfinished row so that the model is not left in
    // its insert state.
    q1.MemData()->Append();
    q1.FSubject->SetAsString(QStringLiteral("typed"));
    EXPECT_ANY_THROW(q1.MemData()->Post());
    q1.MemData()->Cancel();
}

// Tests the query by itself, without any view. A row is loaded if its dates touch the day, or if
// it has an active status and a start before the day.
TEST_F(DayViews, TheDayQueryCarriesOverOnlyStartedActiveTasks)
{
    // The day runs from 00:00:00 to 23:59:59, both included: "inDay" starts in its last second and
    // is loaded, "nextDay" one second later and is not. "statusNone" and "waiting" have the same
    // dates, so only the status separates them. "before1970" has a negative start, which must
    // count as a date and not as a missing one.
    const struct {
        const char* Key;
        int Status;
        // An empty variant leaves the column null, which is different from a date of 0.
        QVariant Start, Schedule, End;
        bool Loaded;
    } rows[] = {
        {"inDay", tstCompleted, At(DayAt(0, 23, 59, 59)), {}, {}, true},
        {"nextDay", tstNoBegin, At(DayAt(1)), {}, {}, false},
        {"endsInDay", tstCompleted, {}, {}, At(DayAt(0)), true},
        {"spans", tstCompleted, At(DayAt(-5)), {}, At(DayAt(5)), true},
        {"notBegunBefore", tstNoBegin, At(DayAt(-1)), {}, {}, true},
        {"paused", tstPaus, At(DayAt(-1)), At(DayAt(-1)), At(DayAt(-1)), true},
        {"waiting", tstWaitForOther, At(DayAt(-1)), {}, {}, true},
        {"statusNone", tstNone, At(DayAt(-1)), {}, {}, false},
        {"cancelled", tstCancel, At(DayAt(-1)), {}, {}, false},
        {"scheduledLater", tstDoing, At(DayAt(-1)), At(DayAt(3)), {}, true},
        {"endedBeforeTheStart", tstDoing, At(DayAt(-1)), {}, At(DayAt(-2)), true},
        {"noStart", tstDoing, {}, At(DayAt(-1)), {}, false},
        {"before1970", tstDoing, qlonglong(-5000), {}, {}, true},
    };
    for (const auto& r : rows)
        Seed(r.Key, {{"Status", r.Status}, {"StartDT", r.Start}, {"ScheduleDT", r.Schedule}, {"EndDT", r.End}});
    // In progress since yesterday, it would be carried over but for the delete flag. It is not in
    // the table, so loading it would make the lists differ.
    Seed("deleted", {{"Status", tstDoing}, {"StartDT", At(DayAt(-1))}, {"DeleteFlag", 1}});
    TSQLiteToday query(&Db());
    query.LoadTaskAndActiveTask(DayAt(0), DayAt(0, 23, 59, 59));
    QStringList loaded;
    for (query.Query().First(); !query.Query().Eof(); query.Query().Next())
        loaded << query.FTaskID->AsString();
    // Both lists are sorted because the test is about which rows are loaded, not about their
    // order.
    loaded.sort();
    QStringList expected;
    for (const auto& r : rows) {
        if (r.Loaded)
            expected << QLatin1String(r.Key);
    }
    expected.sort();
    EXPECT_EQ(Text(loaded), Text(expected));
}

} // namespace

namespace {

// The program's registration: the day and calendar slots get their
// managers, and a restore reads every loaded one again.
class RegisteredDayViews : public DayViews {
protected:
    // Replaces the factories of DayViews instead of adding to them. RegisterTaskStore has to run
    // first, since the factories and the reloads are then copied from the hooks it fills.
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        RegisterTaskStore();
        const TDataMgrCenterHooks& registered = DataMgrCenterHooks();
        for (TDataMgrSlot slot : {dmToday, dmTomorrow, dmTimeRoundQuadrant, dmCalendar})
            hooks.Factories[slot] = registered.Factories[slot];
        hooks.Reloads = registered.Reloads;
    }
};

// Changes the rows underneath loaded views, as a restore does, and expects ReloadAfterRestore to
// bring the views in line.
TEST_F(RegisteredDayViews, ARestoreReadsTheLoadedViewsAgain)
{
    // These checks come before the first use of Today(), which would dereference a null manager if
    // a slot had none.
    ASSERT_NE(Center->DataMgr<TDataMgrToday>(dmToday), nullptr);
    ASSERT_NE(Center->DataMgr<TDataMgrTomorrow>(dmTomorrow), nullptr);
    ASSERT_NE(Center->DataMgr<TDataMgrTimeRoundQuadrant>(dmTimeRoundQuadrant), nullptr);
    auto* calendar = Center->DataMgr<TDataMgrCalendar>(dmCalendar);
    ASSERT_NE(calendar, nullptr);
    Seed("BEFORE", {{"StartDT", At(DayAt(0, 9))}, {"Quadrant", 2}});
    // Only today and the calendar are loaded; tomorrow and the range have managers but no rows.
    Today().LoadTaskAndActiveTask(true);
    calendar->LoadTask(true);
    // The restored files hold another row and lack the old one.
    Db().SQLExce(QStringLiteral("DELETE FROM Task WHERE TaskID = 'BEFORE'"));
    Seed("RESTORED", {{"StartDT", At(DayAt(0, 9))}, {"Quadrant", 3}});
    Center->ReloadAfterRestore();
    // RESTORED lies in today, yet the range shows "-": the restore reads again what had been
    // loaded and does not load a view for the first time.
    EXPECT_EQ(Where("RESTORED"), "today 3 | tomorrow - | range -");
    EXPECT_EQ(Where("BEFORE"), "today - | tomorrow - | range -");
    EXPECT_TRUE(calendar->HoldsTask(true, "RESTORED"));
    EXPECT_FALSE(calendar->HoldsTask(true, "BEFORE"));
}

} // namespace

// The today view reads the day once and divides the rows among its quadrants, whereas a lone
// quadrant selects its rows by query. Both must judge odd stored values alike, or a task would
// change quadrant with the way it was loaded.
TEST_F(DayViews, OneReadOfTheDayPlacesEveryStoredQuadrantAsItsOwnQueryWould)
{
    // Stored values as other installations or damaged rows leave them.
    const QVariant values[] = {QVariant(), 0, 1, 2, 3, 4, 7, -1, 2.5, QStringLiteral("x"), QStringLiteral(" 1"),
                               QByteArray("\x01", 1)};
    // The keys follow the order of the values: Q0 is the null, Q2 the 1 and Q8 the 2.5, which the
    // last checks rely on.
    int n = 0;
    for (const QVariant& value : values)
        Seed(QStringLiteral("Q%1").arg(n++), {{"StartDT", At(DayAt(0, 10))}, {"Quadrant", value}});
    Today().LoadTaskAndActiveTask(true);
    const TTaskSelect day = TSQLiteToday::SelectTaskAndActiveTask(DayAt(0), DayAt(0, 23, 59, 59));
    for (int q = 1; q <= 4; ++q) {
        // A quadrant on its own, outside any day view, loaded with the same day selection, serves
        // as the reference.
        TDataMgrQuadrant own(q, DayAt(0), DayAt(0));
        own.LoadSelect(true, day);
        TDataMgrQuadrant& split = Today().DataMgrQuadrant(q);
        // Equal counts are asserted first because the loops below use the same row numbers in both
        // models.
        ASSERT_EQ(split.MemData()->RecordCount(), own.MemData()->RecordCount()) << q;
        for (int row = 0; row < own.MemData()->RecordCount(); ++row) {
            for (int field = 0; field < own.MemData()->FieldCount(); ++field) {
                // Rows are compared by position, so the split must keep the query's order as well
                // as its values.
                EXPECT_EQ(split.MemData()->ValueAt(row, field), own.MemData()->ValueAt(row, field))
                    << "quadrant " << q << " row " << row << " field " << field;
            }
        }
    }
    // Agreement alone would also hold if both ways were wrong in the same manner, so two
    // placements are checked against fixed quadrants.
    EXPECT_EQ(Where("Q2"), "today 1 | tomorrow - | range -");
    EXPECT_EQ(Where("Q8"), "today 4 | tomorrow - | range -") << "2.5 is no quadrant of 1 to 3";
}
