// The calendar model: which rows each load selects (kinds, sub-tree, status
// set, date window), the write-through of what the scheduler posts, the
// reactions to announced changes and the reload.
#include "TaskViewFixture.h"
#include "TreeTestSupport.h"

#include "platform/MemDataModel.h"
#include "tasks/store/DataMgr.Calendar.h"
#include "tasks/store/SQLite.Calendar.h"

using namespace TaskViewFixture;
using namespace TreeTestSupport;

namespace {

// Test fixture that puts the calendar data manager next to the other task views. The tests change
// tasks through the edit form, the scheduler's data set or plain seeding, then compare what the
// calendar holds with what is stored.
class Calendar : public TViewTest {
protected:
    // Cal() dereferences what the center returns for dmCalendar without a check, so the factory
    // has to be registered here.
    void Configure(TDataMgrCenterHooks& hooks) override { hooks.Factories[dmCalendar] = &TDataMgrCalendar::Factory; }

    TDataMgrCalendar& Cal() { return *Center->DataMgr<TDataMgrCalendar>(dmCalendar); }
    std::string Held()
    {
        // Keys are sorted as text and joined by one blank, so expected strings must be in that
        // order ("C LATE N2") and an empty calendar gives "". Row order in the model is not
        // checked.
        QStringList keys = HeldKeysOf(Cal());
        keys.sort();
        return Text(keys.join(QLatin1Char(' ')));
    }

    // Every kind once, under a folder and a project, with dates around the
    // window of day 0.
    void SeedAccount()
    {
        const auto at = [](const QDateTime& dt) { return Seconds(dt); };
        // F, P, I, R, X and LT all start at 9:00 on day 0. A window load of that day therefore has
        // to keep them out by kind, delete flag or account, since their dates would let them in.
        Seed("F", {{"GTDType", gtdFolder}, {"StartDT", at(DayAt(0, 9))}});
        Seed("P", {{"GTDType", gtdProject}, {"ParentID", "F"}, {"StartDT", at(DayAt(0, 9))}});
        Seed("M", {{"GTDType", gtdMeeting}, {"ParentID", "P"}, {"StartDT", at(DayAt(0, 10))}, {"Status", tstDoing}});
        Seed("A", {{"GTDType", gtdAwait}, {"ParentID", "P"}, {"ScheduleDT", at(DayAt(0, 17))}});
        // T starts three days before day 0 and ends three days after it. Neither date lies in the
        // day's window, so only a test for overlap finds it.
        Seed("T", {{"ParentID", "M"}, {"StartDT", at(DayAt(-3))}, {"EndDT", at(DayAt(3))}, {"Status", tstCompleted}});
        Seed("D", {{"GTDType", gtdDelegation}, {"StartDT", at(DayAt(2))}});
        Seed("N", {{"GTDType", gtdNotandum}, {"ParentID", "F"}});
        // C has an end and no start: the window of day 0 misses it, while one on day -1 finds it
        // by the end alone.
        Seed("C", {{"GTDType", gtdConnectList}, {"ParentID", "P"}, {"EndDT", at(DayAt(-1))}});
        Seed("I", {{"GTDType", gtdInbox}, {"StartDT", at(DayAt(0, 9))}});
        Seed("R", {{"GTDType", gtdInboxCirculate}, {"StartDT", at(DayAt(0, 9))}});
        Seed("X", {{"DeleteFlag", 1}, {"StartDT", at(DayAt(0, 9))}});
        Seed("LT", {{"StartDT", at(DayAt(0, 9))}}, false);
    }

    // Edits a stored cloud task through the edit form, not through Cal(), so the calendar can
    // learn of it only by the announcement. The form's order matters: load, open the cache,
    // change, post, save. A failed ASSERT_TRUE leaves just this helper; the calling test goes on.
    void SaveChanged(const QString& taskID, const std::function<void(TFormMgrTaskEdit&)>& change)
    {
        TFormMgrTaskEdit edit;
        ASSERT_TRUE(edit.GetTaskEdit(true, taskID));
        edit.EditCache();
        change(edit);
        edit.PostCache();
        edit.SaveTaskEdit(nullptr);
    }
};

TEST_F(Calendar, EachLoadSelectsTheCalendarKindsOfItsScope)
{
    SeedAccount();
    // The window runs to the last second of day 0. Both bounds count as inside: the case with
    // DayAt(-1) as begin and end still finds C, whose end is that very instant.
    const QDateTime b = DayAt(0), e = DayAt(0, 23, 59, 59);
    const struct {
        const char* Name;
        std::function<void()> Load;
        const char* Held;
    } cases[] = {
        {"all: never folders, projects, inbox items or templates", [&] { Cal().LoadTask(true); }, "A C D M N T"},
        {"the other account", [&] { Cal().LoadTask(false); }, "LT"},
        {"a project's sub-tree, without the project", [&] { Cal().LoadTask(true, "P"); }, "A C M T"},
        {"a meeting's sub-tree, with the meeting", [&] { Cal().LoadTask(true, "M"); }, "M T"},
        {"a status set", [&] { Cal().LoadTask(true, StatusSetClosed); }, "T"},
        {"a status set in a sub-tree", [&] { Cal().LoadTask(true, "P", TProjectTaskStatusSet{1u << tstDoing}); },
         "M"},
        {"a window: a start, a schedule date inside, or a span over it", [&] { Cal().LoadTask(true, b, e); },
         "A M T"},
        {"a window in a sub-tree", [&] { Cal().LoadTask(true, "M", b, e); }, "M T"},
        {"a window holding an end, inside a span", [&] { Cal().LoadTask(true, DayAt(-1), DayAt(-1)); }, "C T"},
        {"a window after every date", [&] { Cal().LoadTask(true, DayAt(10), DayAt(11)); }, ""},
    };
    // All cases load into the same calendar without clearing it, so each also shows that a load
    // replaces the rows of the one before: "LT" follows six cloud rows and stands alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Load();
        EXPECT_EQ(Held(), c.Held);
    }
    // The table class opens the same statements for callers that walk rows.
    TSQLiteCalendar query(&Db());
    query.LoadTask("M", b, e);
    QStringList walked;
    // FTaskID reads the current record, so its text must be taken before Next() moves on.
    for (query.Query().First(); !query.Query().Eof(); query.Query().Next())
        walked << query.FTaskID->AsString();
    walked.sort();
    EXPECT_EQ(Text(walked.join(QLatin1Char(' '))), "M T");

    // What the scheduler binds, and the account root for a top-level row.
    Cal().LoadTask(true);
    // A was seeded with a schedule date and no start; the calendar start falls back to that 17:00.
    EXPECT_EQ(CellOf(Cal(), true, "A", "CalendarStartDT").toDateTime(), DayAt(0, 17));
    EXPECT_EQ(CellOf(Cal(), true, "A", "Options").toInt(), 1);
    // D has a start but no end, and its finish is given as 60 seconds after the start.
    EXPECT_EQ(CellOf(Cal(), true, "D", "CalendarFinishDT").toDateTime(), DayAt(2).addSecs(60));
    EXPECT_EQ(CellOf(Cal(), true, "D", "ParentID").toString(), CloudRootID);
    // A status set without a single status throws. The full load just above had filled the list,
    // so the empty result below proves that the failure cleared it.
    EXPECT_ANY_THROW(Cal().LoadTask(true, TProjectTaskStatusSet{0}));
    EXPECT_EQ(Held(), "") << "a failed load leaves no half list";
}

TEST_F(Calendar, TheModelFollowsAnnouncedChangesAndWritesThrough)
{
    SeedAccount();
    // This scope, the sub-tree of P, decides which announced tasks join in the cases below, and
    // the Reload at the end of the test repeats it.
    Cal().LoadTask(true, "P");
    const struct {
        const char* Name;
        std::function<void()> Act;
        const char* Held;
    } cases[] = {
        {"a new note made elsewhere in the loaded project joins",
         [&] {
             TFormMgrTaskEdit e;
             e.NewTaskEdit(true, gtdNotandum, pjtParallel, QStringLiteral("P"), 9);
             e.EditCache();
             e.FTaskID->SetAsString("N2");
             e.FSubject->SetAsString("n");
             e.PostCache();
             e.SaveTaskEdit(nullptr);
         },
         "A C M N2 T"},
        {"a new note outside the loaded project stays out, as a reload leaves it out",
         [&] {
             TFormMgrTaskEdit e;
             e.NewTaskEdit(true, gtdNotandum, pjtParallel, CloudRootID, 9);
             e.EditCache();
             e.FTaskID->SetAsString("N3");
             e.PostCache();
             e.SaveTaskEdit(nullptr);
         },
         "A C M N2 T"},
        {"an edit of a row it does not hold", [&] { SaveChanged("N", [](auto& e) { e.FSubject->SetAsString("x"); }); },
         "A C M N2 T"},
        {"an inbox item stays out", [&] { SaveChanged("I", [](auto& e) { e.FSubject->SetAsString("i"); }); },
         "A C M N2 T"},
        {"a held task that becomes a project leaves",
         [&] { SaveChanged("A", [](auto& e) { e.FGTDType->SetAsInteger(gtdProject); }); }, "C M N2 T"},
        {"a batch that makes a task a project takes it out", [&] { Cal().TaskToProject(true, "T"); }, "C M N2"},
        {"a deletion takes the sub-tree", [&] {
             QStringList keys;
             TFormMgrTaskEdit::DeleteTaskEdit(true, "M", keys, nullptr);
         },
         "C N2"},
    };
    // The cases build on each other and must keep their order: N2 joins first, A leaves when it
    // becomes a project, then T, then M by deletion, which ends at "C N2". Nothing is reloaded
    // between them, so every change of the list comes from an announcement.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Act();
        EXPECT_EQ(Held(), c.Held);
    }
    EXPECT_EQ(CellOf(Cal(), true, "N2", "Subject").toString(), "n");

    // A row moved in the scheduler is stored at once, and the other views
    // hear of it.
    View(dmNextAction).Load(true);
    TMemDataModel scheduler(Cal().MemData());
    // The row comes from the task's bookmark and the column from the field name, so the cell is
    // found whatever the order of rows and columns.
    const QModelIndex start = scheduler.IndexOfBookmark(Cal().BookmarkOfTask(true, "C"),
                                                        scheduler.ColumnOfField(QStringLiteral("StartDT")));
    ASSERT_TRUE(scheduler.setData(start, DayAt(4, 8)));
    // Dates are stored as seconds, so the expected text is the number and not a formatted date.
    EXPECT_EQ(Stored("C", "StartDT"), QString::number(Seconds(DayAt(4, 8))));
    // The next-action view was loaded before the move, so it can show the new start only by
    // following the announcement.
    EXPECT_EQ(View(dmNextAction).Cell(true, "C", "StartDT").toDateTime(), DayAt(4, 8));

    // A row typed into the scheduler becomes a new task of its account.
    Cal().MemData()->Append();
    Cal().FSubject->SetAsString(QStringLiteral("typed"));
    Cal().FGTDType->SetAsInteger(gtdTask);
    Cal().FCloudAccount->SetAsBoolean(true);
    Cal().FStartDT->SetAsDateTime(DayAt(5, 9));
    Cal().MemData()->Post();
    // The test sets no TaskID, so the key has to come from posting the row and can be read only
    // after Post().
    const QString key = Cal().FTaskID->AsString();
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(Stored(key, "Subject"), "typed");
    EXPECT_TRUE(View(dmNextAction).HoldsTask(true, key));

    // The last load runs again.
    Seed("LATE", {{"ParentID", "P"}});
    // LATE was seeded behind the calendar's back and appears only now. The typed row drops out
    // because it was given no parent under P; C stays although its start moved, as this load has
    // no date window.
    Cal().Reload();
    EXPECT_EQ(Held(), "C LATE N2");
}

} // namespace
