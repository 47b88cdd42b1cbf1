// The work-breakdown queries and model: which rows each load selects (the
// eight kinds, never inbox items, templates or deleted rows), the search
// over both accounts, a load that fails, and the model following the
// announced changes as a tree model.
#include "TaskViewFixture.h"
#include "TreeTestSupport.h"

#include "tasks/store/DataMgr.ProjectWBS.h"
#include "tasks/store/SQLite.ProjectWBS.h"

using namespace TaskViewFixture;
using namespace TreeTestSupport;

namespace {

QDateTime Day(int day, int hour = 0)
{
    return QDateTime(QDate(2025, 1, 1).addDays(day), QTime(hour, 0), Qt::UTC);
}

class ProjectWBS : public TViewTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override { hooks.Factories[dmProjectWBS] = &TDataMgrProjectWBS::Factory; }

    TDataMgrProjectWBS& Wbs() { return *Center->DataMgr<TDataMgrProjectWBS>(dmProjectWBS); }

    std::string Held() { return SortedHeldKeys(Wbs()); }

    // A folder with a project and a meeting, every kind once, and rows the
    // tree never shows.
    void SeedAccount()
    {
        Seed("F", {{"GTDType", gtdFolder}});
        Seed("P", {{"GTDType", gtdProject}, {"ParentID", "F"}});
        Seed("M", {{"GTDType", gtdMeeting}, {"ParentID", "F"}, {"StartDT", Seconds(Day(1))}});
        Seed("A", {{"GTDType", gtdAwait}, {"ParentID", "P"}, {"Status", tstWaitForOther}});
        Seed("T", {{"ParentID", "P"}, {"Status", tstCompleted}, {"EndDT", Seconds(Day(2))}});
        Seed("D", {{"GTDType", gtdDelegation}, {"Status", tstCancel}, {"Remark", "call bob"}});
        Seed("N", {{"GTDType", gtdNotandum}, {"ParentID", "P"}, {"Subject", "bob's note"}});
        Seed("C", {{"GTDType", gtdConnectList}, {"ParentID", "T"}, {"Subject", "bob"}});
        Seed("I", {{"GTDType", gtdInbox}, {"Subject", "bob inbox"}});
        Seed("R", {{"GTDType", gtdInboxCirculate}, {"Subject", "bob template"}});
        Seed("X", {{"ParentID", "P"}, {"DeleteFlag", 1}, {"Subject", "bob deleted"}});
        Seed("LN", {{"GTDType", gtdNotandum}, {"Subject", "local bob"}}, false);
    }
};

TEST_F(ProjectWBS, EachLoadSelectsItsRows)
{
    SeedAccount();
    const struct {
        const char* Name;
        std::function<void()> Load;
        const char* Held;
    } cases[] = {
        {"all", [&] { Wbs().LoadTask(true); }, "A C D F M N P T"},
        {"the other account", [&] { Wbs().LoadTask(false); }, "LN"},
        {"a project's sub-tree, the project included", [&] { Wbs().LoadTask(true, "P"); }, "A C N P T"},
        {"active", [&] { Wbs().LoadTask(true, StatusSetActive); }, "A C F M N P"},
        {"completed or cancelled", [&] { Wbs().LoadTask(true, StatusSetClosed); }, "D T"},
        {"active in a sub-tree", [&] { Wbs().LoadTask(true, "P", StatusSetActive); }, "A C N P"},
        {"a window", [&] { Wbs().LoadTask(true, Day(1), Day(2, 23)); }, "M T"},
        {"a window in a sub-tree", [&] { Wbs().LoadTask(true, "F", Day(2), Day(2)); }, "T"},
        {"a text in both accounts", [&] { Wbs().FindTask("bob"); }, "C D LN N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Load();
        EXPECT_EQ(Held(), c.Held);
        EXPECT_TRUE(Wbs().HandlersAttached());
    }
    // The search puts the cloud rows first; top-level rows hang under their
    // account's root.
    EXPECT_EQ(HeldKeysOf(Wbs()).last(), QStringLiteral("LN"));
    EXPECT_EQ(CellOf(Wbs(), false, "LN", "ParentID").toString(), LocalRootID);
    EXPECT_EQ(CellOf(Wbs(), true, "D", "ParentID").toString(), CloudRootID);
}

TEST_F(ProjectWBS, TheStatementsCarryNoOrdering)
{
    for (const TTaskSelect& select : {TSQLiteProjectWBS::SelectTask(), TSQLiteProjectWBS::SelectRecurseTask("P"),
                                      TSQLiteProjectWBS::SelectTask(StatusSetActive),
                                      TSQLiteProjectWBS::SelectFindTask("x")}) {
        EXPECT_FALSE(select.From().contains(QStringLiteral("ORDER BY"))) << Text(select.From());
        EXPECT_TRUE(select.SortField().isEmpty());
    }
    // The table class's loaders open its query on the same statements.
    SeedAccount();
    TSQLiteProjectWBS query(&Db());
    query.LoadRecurseTask("P");
    QStringList keys;
    for (query.Query().First(); !query.Query().Eof(); query.Query().Next())
        keys << query.FTaskID->AsString();
    keys.sort();
    EXPECT_EQ(Text(keys.join(QLatin1Char(' '))), "A C N P T");
}

TEST_F(ProjectWBS, AFailedLoadLeavesAnEmptyModelThatStillFollowsChanges)
{
    SeedAccount();
    Wbs().LoadTask(true);
    EXPECT_ANY_THROW(Wbs().LoadTask(true, TProjectTaskStatusSet{0}));
    EXPECT_EQ(Wbs().MemData()->RecordCount(), 0);
    EXPECT_TRUE(Wbs().HandlersAttached());
    TFormMgrTaskEdit e;
    e.NewTaskEdit(true, gtdNotandum, pjtParallel, CloudRootID, 1);
    e.SaveTaskEdit(nullptr);
    EXPECT_TRUE(Wbs().HoldsTask(true, e.FTaskID->AsString()));
}

// It takes every new task of its kinds that its load would show (inside
// the loaded node's sub-tree: a task saved under another project is not
// its row), drops a row whose kind leaves them, and runs its last load
// again on request.
TEST_F(ProjectWBS, TheModelFollowsAnnouncedChangesAndReloads)
{
    SeedAccount();
    Wbs().Reload();
    EXPECT_FALSE(Wbs().MemData()->Active()) << "nothing before the first load";
    Wbs().LoadTask(true, "P");
    const auto saveNew = [](TGTDType kind, const char* parent) {
        TFormMgrTaskEdit e;
        e.NewTaskEdit(true, kind, pjtParallel, QLatin1String(parent), 5);
        e.SaveTaskEdit(nullptr);
        return e.FTaskID->AsString();
    };
    const QString contact = saveNew(gtdConnectList, "P");
    const QString elsewhere = saveNew(gtdConnectList, "F");
    const QString inbox = saveNew(gtdInbox, "P");
    EXPECT_TRUE(Wbs().HoldsTask(true, contact));
    EXPECT_FALSE(Wbs().HoldsTask(true, elsewhere)) << "saved outside the loaded project";
    EXPECT_FALSE(Wbs().HoldsTask(true, inbox));

    TFormMgrTaskEdit toInbox;
    ASSERT_TRUE(toInbox.GetTaskEdit(true, "N"));
    toInbox.EditCache();
    toInbox.FGTDType->SetAsInteger(gtdInbox);
    toInbox.PostCache();
    toInbox.SaveTaskEdit(nullptr);
    EXPECT_FALSE(Wbs().HoldsTask(true, "N"));

    Seed("U", {{"ParentID", "A"}});
    Wbs().Reload();
    QStringList expected{"A", "C", "P", "T", "U", contact};
    expected.sort();
    EXPECT_EQ(Held(), Text(expected.join(QLatin1Char(' '))));
}

} // namespace
