// The next-action queries and model: which rows each load selects and in
// which order, the date window, contexts with quotes, the text search over
// both accounts, the lists of contexts and quadrants, a deep sub-tree, the
// write-through of a grid edit and the reactions with their timing lines.
#include "TaskViewFixture.h"
#include "TreeTestSupport.h"

#include "platform/MemDataModel.h"
#include "tasks/store/DataMgr.NextAction.h"
#include "tasks/store/SQLite.NextAction.h"

#include <QCoreApplication>

#include <algorithm>

using namespace TaskViewFixture;
using namespace TreeTestSupport;

namespace {

// Days count from 1 January 2025 and may be negative: Day(-2) is 30 December 2024. The times are
// UTC, so the window cases, which differ by a single second, do not shift with the time zone of
// the machine.
QDateTime Day(int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2025, 1, 1).addDays(day), QTime(hour, minute, second), Qt::UTC);
}

// Puts the real next-action data manager into the centre, next to a test view of the project tree,
// so that a test can edit a row in the list and see what the other view is told.
class NextAction : public TViewTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override { hooks.Factories[dmNextAction] = &TDataMgrNextAction::Factory; }

    TDataMgrNextAction& Next() { return *Center->DataMgr<TDataMgrNextAction>(dmNextAction); }
    TTestView& Wbs() { return View(dmProjectWBS); }

    // The keys in the model's order; the rows without a start date, which
    // the statement puts last in no particular order, sorted after a "|".
    std::string Order()
    {
        // Both halves are joined even when one is empty, so a list without dated rows reads " |
        // LT" and one without undated rows "T1 C | ". The expected strings have to keep that
        // leading or trailing blank.
        QStringList dated;
        QStringList undated;
        const TMemData& data = *Next().MemData();
        for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot)) {
            const QString key = data.SlotValue(slot, Next().FTaskID->Index()).toString();
            if (data.SlotIsNull(slot, Next().FStartDT->Index())) {
                undated << key;
            } else {
                // Collecting the undated rows apart would hide a dated row that came too late, so
                // the order of the two groups is checked during the walk.
                EXPECT_TRUE(undated.isEmpty()) << "a dated row after an undated one: " << key.toStdString();
                dated << key;
            }
        }
        undated.sort();
        return Text(dated.join(QLatin1Char(' ')) + QStringLiteral(" | ") + undated.join(QLatin1Char(' ')));
    }

    // A small account: a folder, a project, the five kinds and two kinds
    // the list leaves out, with dates, statuses, contexts and quadrants.
    void SeedAccount()
    {
        // The tree is F > P > T1 > A, with M also under F, and C and N also under P. The sub-tree
        // cases rest on this shape: F gives one row more than P, namely M.
        const auto at = [](const QDateTime& dt) { return Seconds(dt); };
        Seed("F", {{"GTDType", gtdFolder}});
        Seed("P", {{"GTDType", gtdProject}, {"ParentID", "F"}});
        // T1 has a start but no end, so a window finds it only when the start itself lies inside.
        Seed("T1", {{"ParentID", "P"}, {"StartDT", at(Day(0, 10))}, {"Context", "home"}, {"Quadrant", 1}});
        Seed("T2", {{"Status", tstCompleted}, {"Context", "o'neil"}, {"Quadrant", 2}});
        Seed("M", {{"GTDType", gtdMeeting}, {"ParentID", "F"}, {"StartDT", at(Day(1))}, {"Status", tstDoing}});
        // A has an end but no start: Order() lists it as undated, and a window can find it only by
        // its end. D below has only a schedule date, for the same purpose.
        Seed("A", {{"GTDType", gtdAwait}, {"ParentID", "T1"}, {"EndDT", at(Day(2))}, {"Status", tstWaitForOther},
                   {"Context", "home"}, {"Quadrant", 3}});
        Seed("D", {{"GTDType", gtdDelegation}, {"ScheduleDT", at(Day(3))}, {"Status", tstCancel},
                   {"Remark", "call bob"}});
        // C runs from day -2 to day 5 and so spans every window used in these tests. It drops out
        // only where a context or a quadrant is asked for as well.
        Seed("C", {{"GTDType", gtdConnectList}, {"ParentID", "P"}, {"StartDT", at(Day(-2))}, {"EndDT", at(Day(5))}});
        Seed("N", {{"GTDType", gtdNotandum}, {"ParentID", "P"}, {"StartDT", at(Day(0, 11))}});
        Seed("I", {{"GTDType", gtdInbox}, {"StartDT", at(Day(0, 12))}});
        Seed("X", {{"DeleteFlag", 1}, {"StartDT", at(Day(0, 13))}});
        Seed("LT", {{"Subject", "local task"}}, false);
    }
};

// ---------------------------------------------------------------- queries

TEST_F(NextAction, EachLoadSelectsItsRowsLatestStartFirst)
{
    SeedAccount();
    // Both bounds of a window belong to it. T1 starts at 10:00:00 on day 0: the window from
    // 10:00:00 to 10:00:00 finds it, the one from 10:00:01 to 11:00 does not, while C spans both.
    const QDateTime d0 = Day(0), d0End = Day(0, 23, 59, 59);
    // All cases load into the same model, so each also shows that a load replaces the rows of the
    // one before. In the searches, "'n" occurs in T2's context "o'neil" and still finds nothing,
    // as contexts are not searched; "T_" and "T%" would find T1 and T2 if they were taken as
    // wildcards.
    const struct {
        const char* Name;
        std::function<void()> Load;
        const char* Order;
    } cases[] = {
        {"all", [&] { Next().LoadTask(true); }, "M T1 C | A D T2"},
        {"the other account", [&] { Next().LoadTask(false); }, " | LT"},
        {"a project's sub-tree", [&] { Next().LoadTask(true, "P"); }, "T1 C | A"},
        {"a folder's sub-tree", [&] { Next().LoadTask(true, "F"); }, "M T1 C | A"},
        {"a task's sub-tree, the task included", [&] { Next().LoadTask(true, "T1"); }, "T1 | A"},
        {"active", [&] { Next().LoadTask(true, StatusSetActive); }, "M T1 C | A"},
        {"completed or cancelled", [&] { Next().LoadTask(true, StatusSetClosed); }, " | D T2"},
        {"active in a sub-tree", [&] { Next().LoadTask(true, "P", StatusSetActive); }, "T1 C | A"},
        {"a day: its start inside, or spanning it", [&] { Next().LoadTask(true, d0, d0End); }, "T1 C | "},
        {"a window in a sub-tree: an end inside, or spanning it",
         [&] { Next().LoadTask(true, "P", Day(2), Day(3, 23, 59, 59)); }, "C | A"},
        {"a window holding a schedule date", [&] { Next().LoadTask(true, Day(3), Day(3)); }, "C | D"},
        {"the bounds count with their time of day", [&] { Next().LoadTask(true, Day(0, 10), Day(0, 10)); },
         "T1 C | "},
        {"a second past the start", [&] { Next().LoadTask(true, Day(0, 10, 0, 1), Day(0, 11)); }, "C | "},
        {"a context", [&] { Next().LoadTaskByContext(true, "home"); }, "T1 | A"},
        {"a context with a quote", [&] { Next().LoadTaskByContext(true, "o'neil"); }, " | T2"},
        {"a context and a status set", [&] { Next().LoadTaskByContext(true, "home", StatusSetClosed); }, " | "},
        {"a context and a window", [&] { Next().LoadTaskByContext(true, "home", Day(2), Day(2)); }, " | A"},
        {"a quadrant", [&] { Next().LoadTaskByQuadrant(true, 0); }, "M C | D"},
        {"a quadrant and a status set", [&] { Next().LoadTaskByQuadrant(true, 3, StatusSetActive); }, " | A"},
        {"a quadrant and a window", [&] { Next().LoadTaskByQuadrant(true, 1, d0, d0End); }, "T1 | "},
        {"a text in a remark", [&] { Next().FindTask("bob"); }, " | D"},
        {"a text with a quote", [&] { Next().FindTask("'n"); }, " | "},
        {"an underscore and a percent sign match only themselves", [&] { Next().FindTask("T_"); }, " | "},
        {"a percent sign is no wildcard", [&] { Next().FindTask("T%"); }, " | "},
        {"letter case aside", [&] { Next().FindTask("t2"); }, " | T2"},
        {"a text longer than any LIKE pattern", [&] { Next().FindTask(QString(60000, QLatin1Char('%')) + "T2"); },
         " | "},
        {"an empty text finds both accounts, cloud first", [&] { Next().FindTask(""); }, "M T1 C | A D LT T2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Load();
        EXPECT_EQ(Order(), c.Order);
    }
    // Cloud rows first: the local task follows the last cloud row.
    Next().FindTask("");
    // Order() sorts the undated rows by key and puts LT before T2, so it cannot show which account
    // comes first; the model's own order is read instead.
    EXPECT_EQ(HeldKeysOf(Next()).last(), QStringLiteral("LT"));
    EXPECT_EQ(CellOf(Next(), true, "T1", "ProjectSubject").toString(), QStringLiteral("cloud:P"));
    // D was seeded under no project, and its project text names the cloud root instead.
    EXPECT_EQ(CellOf(Next(), true, "D", "ProjectSubject").toString(), QStringLiteral("cloud:") + CloudRootID);
}

TEST_F(NextAction, AnEmptyStatusSetFailsTheLoadAndLeavesAnEmptyUsableModel)
{
    SeedAccount();
    // Fills the model first, so that the count of 0 below proves that the failed load dropped the
    // earlier rows and did not leave them standing.
    Next().LoadTask(true);
    EXPECT_ANY_THROW(Next().LoadTask(true, TProjectTaskStatusSet{0}));
    EXPECT_TRUE(Next().MemData()->Active());
    EXPECT_EQ(Next().MemData()->RecordCount(), 0);
    TFormMgrTaskEdit e;
    e.NewTaskEdit(true, gtdTask, pjtParallel, CloudRootID, 1);
    e.SaveTaskEdit(nullptr);
    EXPECT_TRUE(Next().HoldsTask(true, e.FTaskID->AsString())) << "it still follows the changes";
}

TEST_F(NextAction, TheListsOfContextsAndQuadrantsInUse)
{
    SeedAccount();
    TSQLiteNextAction query(&Db());
    QStringList contexts{"kept"}, counters;
    // The list is added to, not cleared: the entry put in beforehand stays in front of the
    // contexts found.
    query.GetDistinctContext(contexts);
    EXPECT_EQ(Text(contexts), Text(QStringList{"kept", "", "home", "o'neil"}));

    const struct {
        const char* Name;
        std::function<void(QStringList&, QStringList&)> Get;
        // The two lists run in parallel, one counter for each context. Rows without a context,
        // such as M, C and D, bring in the "" entry but are not counted, hence its "0"; "home" has
        // 2 from T1 and A, and only 1 on day 0, where A's end on day 2 is outside.
        QStringList Contexts, Counters;
    } cases[] = {
        {"all", [&](auto& c, auto& n) { query.GetDistinctContext(c, n); }, {"", "home", "o'neil"}, {"0", "2", "1"}},
        {"active", [&](auto& c, auto& n) { query.GetDistinctContext(c, n, StatusSetActive); }, {"", "home"},
         {"0", "2"}},
        {"a day", [&](auto& c, auto& n) { query.GetDistinctContext(c, n, Day(0), Day(0, 23)); }, {"", "home"},
         {"0", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList got, counts;
        c.Get(got, counts);
        EXPECT_EQ(Text(got), Text(c.Contexts));
        EXPECT_EQ(Text(counts), Text(c.Counters));
    }
    QStringList quadrants;
    // Quadrant 0 comes from M, D and C, which were seeded without one.
    query.GetDistinctQuadrant(quadrants);
    EXPECT_EQ(Text(quadrants), "0 | 1 | 2 | 3");
}

TEST_F(NextAction, BlankContextsAreOneContextAndAMissingQuadrantIsZero)
{
    // N, E and B hold the three forms of a blank context: NULL, the empty text, and white space
    // including a tab.
    Seed("N", {{"Context", QVariant()}, {"Quadrant", QVariant()}});
    Seed("E", {{"Context", ""}, {"Quadrant", 0}});
    Seed("B", {{"Context", " \t"}, {"Quadrant", 3}});
    Seed("W", {{"Context", "Work"}, {"Quadrant", 3}});
    Seed("S", {{"Context", " Work"}});
    TSQLiteNextAction query(&Db());
    QStringList contexts, counters, quadrants;
    query.GetDistinctContext(contexts, counters);
    // Blanks are ignored only when nothing else is there: " Work" and "Work" stay two contexts.
    EXPECT_EQ(Text(contexts), Text(QStringList{"", " Work", "Work"}));
    // The blank context covers three rows but counts 2: E and B hold a text, while N's NULL is not
    // counted.
    EXPECT_EQ(Text(counters), Text(QStringList{"2", "1", "1"}));
    query.GetDistinctQuadrant(quadrants);
    EXPECT_EQ(Text(quadrants), "0 | 3");

    const struct {
        const char* Name;
        std::function<void()> Load;
        const char* Keys;
    } cases[] = {
        {"an empty context", [&] { Next().LoadTaskByContext(true, ""); }, "B E N"},
        {"a blank context", [&] { Next().LoadTaskByContext(true, "  "); }, "B E N"},
        {"blank and active", [&] { Next().LoadTaskByContext(true, "", StatusSetActive); }, "B E N"},
        {"a context keeps its blanks", [&] { Next().LoadTaskByContext(true, " Work"); }, "S"},
        {"quadrant 0 takes NULL", [&] { Next().LoadTaskByQuadrant(true, 0); }, "E N S"},
        {"quadrant 0 and a status set", [&] { Next().LoadTaskByQuadrant(true, 0, StatusSetActive); }, "E N S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Load();
        QStringList keys = HeldKeysOf(Next());
        // None of these rows has a start date, so their order is not fixed; they are sorted before
        // the comparison, and the expected keys are written in sorted order.
        keys.sort();
        EXPECT_EQ(Text(keys), Text(QString::fromLatin1(c.Keys).split(' ')));
    }
    // A row saved with a blank context joins the loaded blank context.
    Next().LoadTaskByContext(true, "");
    TFormMgrTaskEdit e;
    e.NewTaskEdit(true, gtdTask, pjtParallel, CloudRootID, 1);
    e.EditCache();
    e.FContext->SetValue(QStringLiteral("   "));
    e.PostCache();
    e.SaveTaskEdit(nullptr);
    EXPECT_TRUE(Next().HoldsTask(true, e.FTaskID->AsString()));
}

TEST_F(NextAction, TheNextActionsOfATwentyOneLevelSubTree)
{
    const TGTDType kinds[] = {gtdFolder, gtdProject, gtdTask, gtdMeeting, gtdAwait,
                              gtdDelegation, gtdConnectList, gtdNotandum, gtdTask, gtdProject};
    QStringList all;
    QStringList fromTen;
    for (int level = 0; level < 21; ++level) {
        const QString key = QStringLiteral("L%1").arg(level, 2, 10, QLatin1Char('0'));
        // The kinds repeat every ten levels, which would make level 20 a folder. It is made a task
        // so that the deepest row belongs to the list and shows that the walk reaches it.
        const TGTDType kind = level == 20 ? gtdTask : kinds[level % std::size(kinds)];
        // Each level starts a minute before its parent. Latest start first is then the same as top
        // to bottom, and the loaded keys can be compared without sorting.
        Seed(key, {{"GTDType", kind},
                   {"ParentID", level ? QStringLiteral("L%1").arg(level - 1, 2, 10, QLatin1Char('0')) : QVariant()},
                   {"StartDT", Seconds(Day(0).addSecs(-level * 60))}});
        // Levels of other kinds are left out of the expected keys but stay links of the chain: L12
        // is found only by passing through the folder L10 and the project L11.
        if (InGTDTypeSet(GTDTypesNextAction, kind)) {
            all << key;
            if (level >= 10)
                fromTen << key;
        }
    }
    Seed("OUTSIDE");
    Next().LoadTask(true, "L00");
    EXPECT_EQ(Text(HeldKeysOf(Next())), Text(all));
    // The expected keys are derived from GTDTypesNextAction, so a changed set would change them
    // too; the fixed number catches that. Six of each ten levels count, twice, plus L20: 13.
    EXPECT_EQ(all.size(), 13);
    Next().LoadTask(true, "L10", StatusSetActive);
    EXPECT_EQ(Text(HeldKeysOf(Next())), Text(fromTen));
    Next().LoadTask(true, "L20");
    EXPECT_EQ(Text(HeldKeysOf(Next())), "L20");
}

// ---------------------------------------------------------------- model

TEST_F(NextAction, AGridEditIsWrittenAtOnceAndToldToTheOthersOnly)
{
    SeedAccount();
    Next().LoadTask(true);
    // The project tree must hold T1 as well, or there would be no second view in which to see the
    // edit arrive.
    Wbs().Load(true);
    TakeLog();
    TMemDataModel model(Next().MemData());
    const QModelIndex status =
        model.IndexOfBookmark(Next().BookmarkOfTask(true, "T1"), model.ColumnOfField(QStringLiteral("Status")));
    // Setting the cell through the grid's model is the whole edit; no separate save follows, and
    // the next line already reads the database.
    ASSERT_TRUE(model.setData(status, int(tstCompleted)));
    // Two columns read as one text: status "5" followed by percent "100". Completing the task also
    // filled in the percentage.
    EXPECT_EQ(Stored("T1", "Status") + Stored("T1", "CompletedPercent"), QStringLiteral("5100"));
    EXPECT_EQ(Wbs().Cell(true, "T1", "Status").toInt(), tstCompleted);
    // The completion's batch reached the model while it was posting; it is
    // applied from the event loop.
    QCoreApplication::processEvents();
    // A is the child of T1 and was waiting for someone else; completing the parent completed it
    // too.
    EXPECT_EQ(CellOf(Next(), true, "A", "Status").toInt(), tstCompleted) << "the cascade came back as a batch";
    EXPECT_EQ(CountTimed(LogMessages(), QStringLiteral("Next Action, Sync Update Task")), 0)
        << "its own save is not announced to it";

    // The list takes no rows of its own.
    Next().MemData()->Append();
    Next().FSubject->SetAsString(QStringLiteral("typed"));
    EXPECT_ANY_THROW(Next().MemData()->Post());
    // The refused row is still being edited after the failed Post, so it has to be discarded.
    Next().MemData()->Cancel();
}

TEST_F(NextAction, TheModelFollowsEveryAnnouncedChange)
{
    SeedAccount();
    // Only the sub-tree of P is loaded, so the list starts with T1, C and A. M, under F, is
    // outside it.
    Next().LoadTask(true, "P");
    const QString single = QStringLiteral("Next Action, Sync Update Task");
    const QString batch = QStringLiteral("Next Action, Sync Update Task Base");

    struct TCase {
        const char* Name;
        std::function<void()> Act;
        std::function<void()> Check;
        // How many single-task reactions the act must log. It is 1 even where the list stays the
        // same, because the reaction runs before it is known whether the row belongs; changes that
        // arrive as a batch give 0.
        int Timed;
    };
    // The order matters, as the cases build on each other: the first one creates NEW, which a
    // later one deletes.
    const TCase cases[] = {
        {"a new task inside the loaded node joins the list",
         [&] {
             TFormMgrTaskEdit e;
             e.NewTaskEdit(true, gtdTask, pjtParallel, QStringLiteral("P"), 9);
             e.EditCache();
             e.FTaskID->SetAsString("NEW");
             e.PostCache();
             e.SaveTaskEdit(nullptr);
         },
         [&] { EXPECT_TRUE(Next().HoldsTask(true, "NEW")); }, 1},
        {"a new task elsewhere does not, as a reload would not show it",
         [&] {
             TFormMgrTaskEdit e;
             e.NewTaskEdit(true, gtdTask, pjtParallel, CloudRootID, 9);
             e.EditCache();
             e.FTaskID->SetAsString("OUT");
             e.PostCache();
             e.SaveTaskEdit(nullptr);
         },
         [&] { EXPECT_FALSE(Next().HoldsTask(true, "OUT")); }, 1},
        {"an edit of a row it does not hold", [&] { SaveChanged("M", [](auto& e) { e.FSubject->SetAsString("m"); }); },
         [&] { EXPECT_FALSE(Next().HoldsTask(true, "M")); }, 1},
        // A list of a node's sub-tree hears every saved task: a row of
        // another kind may carry rows of the list along when it moves.
        {"a note's edit", [&] { SaveChanged("N", [](auto& e) { e.FSubject->SetAsString("n"); }); }, [] {}, 1},
        {"a held row becomes a note", [&] { SaveChanged("C", [](auto& e) { e.FGTDType->SetAsInteger(gtdNotandum); }); },
         [&] { EXPECT_FALSE(Next().HoldsTask(true, "C")); }, 1},
        {"a held row is deleted", [&] { SaveChanged("NEW", [](auto& e) { e.FDeleteFlag->SetAsInteger(1); }); },
         [&] { EXPECT_FALSE(Next().HoldsTask(true, "NEW")); }, 1},
        {"a batch turns a held task into a project",
         [&] { Next().TaskToProject(true, "A"); },
         [&] {
             EXPECT_FALSE(Next().HoldsTask(true, "A"));
             EXPECT_FALSE(Next().HoldsTask(true, "T1")) << "its task parent became a project too";
         },
         0},
        {"a deletion", [&] {
             QStringList keys;
             TFormMgrTaskEdit::DeleteTaskEdit(true, "P", keys, nullptr);
         },
         [&] { EXPECT_EQ(Text(HeldKeysOf(Next())), ""); }, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The log keeps growing over the cases, so each one compares the count before and after
        // its own act.
        const int before = CountTimed(LogMessages(), single);
        c.Act();
        c.Check();
        EXPECT_EQ(CountTimed(LogMessages(), single) - before, c.Timed);
    }
    EXPECT_EQ(CountTimed(LogMessages(), batch), 1);
}

TEST_F(NextAction, AReloadRunsTheLastLoadAgain)
{
    SeedAccount();
    // With no earlier load to repeat, Reload must leave the model closed and not fall back to some
    // default list.
    Next().Reload();
    EXPECT_FALSE(Next().MemData()->Active()) << "nothing before the first load";
    Next().LoadTaskByContext(true, "home");
    // Both rows are added after the load. T3 shows that the reload reads the database again, T4
    // that it keeps the context asked for.
    Seed("T3", {{"Context", "home"}});
    Seed("T4", {{"Context", "work"}});
    Next().Reload();
    EXPECT_EQ(Order(), "T1 | A T3");
}

} // namespace

namespace {

class NextActionWithoutProjectCache : public NextAction {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        // Still needed: it registers the next-action manager that the test loads.
        NextAction::Configure(hooks);
        // An empty factory means that the centre has no project cache to ask for project texts.
        hooks.Factories[dmProjectCache] = {};
    }
};

// Without a project cache a load asks for no project per row; the rows show
// the empty project text a reaction's fill writes as well.
TEST_F(NextActionWithoutProjectCache, RowsShowAnEmptyProjectAsTheRowByRowFillDoes)
{
    SeedAccount();
    Next().LoadTask(true);
    const QVariant loaded = CellOf(Next(), true, "T1", "ProjectSubject");
    // The type is checked because an invalid QVariant also gives an empty text; the cell must hold
    // a real, empty string.
    EXPECT_EQ(loaded.typeId(), QMetaType::QString);
    EXPECT_EQ(loaded.toString(), QString());
    // The saved edit makes the model fill the row of T1 again by its reaction, the second way in
    // which the project text gets written.
    SaveChanged("T1", [](auto& e) { e.FSubject->SetAsString("refilled"); });
    const QVariant refilled = CellOf(Next(), true, "T1", "ProjectSubject");
    EXPECT_EQ(refilled.typeId(), loaded.typeId());
    EXPECT_EQ(refilled, loaded);
}

} // namespace
