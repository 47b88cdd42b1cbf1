// The expanded nodes of the folder tree and the work-breakdown tree: their
// keys, one row per node, states kept apart by account and by folder node,
// answered from memory after a restart, and saved and restored through a
// real tree view.
#include "TaskViewFixture.h"
#include "TreeTestSupport.h"

#include "core/TreeStateBinding.h"
#include "platform/MemDataModel.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/DataMgr.NextAction.h"
#include "tasks/store/DataMgr.TaskTreeState.h"
#include "tasks/store/TaskStoreRegistration.h"

#include <QTreeView>

using namespace TaskViewFixture;
using namespace TreeTestSupport;

namespace {

// Fixture that runs the real folder-tree and work-breakdown state managers against the fixture's
// local configuration database. Tests write expanded states through a manager or a tree view, then
// compare three things: what the manager answers, what the table holds, and what a later view
// restores. A restart is played by building a second manager on the same database and calling Load
// on it.
class TaskTreeState : public TViewTest {
protected:
    // The accessors below dereference what DataMgr returns without a null check, so each slot they
    // ask for gets its factory here.
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        hooks.Factories[dmFolderProject] = &TDataMgrFolderProject::Factory;
        hooks.Factories[dmFolderProjectTree] = &TDataMgrFolderProjectTree::Factory;
        hooks.Factories[dmProjectWBSTree] = &TDataMgrProjectWBSTree::Factory;
    }
    TDataMgrFolderProjectTree& FolderStates() { return *Center->DataMgr<TDataMgrFolderProjectTree>(dmFolderProjectTree); }
    TDataMgrProjectWBSTree& WBSStates() { return *Center->DataMgr<TDataMgrProjectWBSTree>(dmProjectWBSTree); }
    TDataMgrFolderProject& Folders() { return *Center->DataMgr<TDataMgrFolderProject>(dmFolderProject); }
    TDMSQLite& Config() { return *Center->LocalConfig(); }

    // Every row of a state table: "KeyID=Expanded", in key order.
    std::string Rows(const char* table)
    {
        // Reads the table with its own query instead of asking a manager, so a state held just in
        // memory cannot pass for a stored one. The table name is joined into the text because SQL
        // cannot bind an identifier; pass literals.
        TSQLiteQuery q;
        Config().SQLOpen(q, QStringLiteral("SELECT KeyID, Expanded FROM ") + QLatin1String(table) +
                                QStringLiteral(" ORDER BY KeyID"));
        QStringList rows;
        // A NULL state is spelled out so that it differs from a stored 0. An empty table gives an
        // empty string.
        for (q.First(); !q.Eof(); q.Next())
            rows << q.Field(0)->AsString() + QLatin1Char('=') +
                        (q.Field(1)->IsNull() ? QStringLiteral("NULL") : q.Field(1)->AsString());
        return Text(rows.join(QLatin1Char(' ')));
    }
};

TEST_F(TaskTreeState, EachNodeHasOneRowUnderItsAccountAndItsFolderNode)
{
    // Three writes to one key must leave one row with the last value, 1. The same key under the
    // local account gets its own row.
    FolderStates().SetExpanded(true, "K", true);
    FolderStates().SetExpanded(true, "K", false);
    FolderStates().SetExpanded(true, "K", true);
    FolderStates().SetExpanded(false, "K", false);
    FolderStates().SetExpanded(true, CloudRootID, true);
    // The prefix is -1 for the cloud account and 0 for the local one. Keys sort as text and "-"
    // comes before "0", so cloud rows are listed first.
    EXPECT_EQ(Rows("FolderProjectTree"), "-1-DC80C31C-A4AC-4898-A7C6-1DB6C4AAAE5F=1 -1-K=1 0-K=0");
    EXPECT_TRUE(FolderStates().GetExpanded(true, "K"));
    EXPECT_FALSE(FolderStates().GetExpanded(false, "K"));
    // A node that was never stored reads as collapsed.
    EXPECT_FALSE(FolderStates().GetExpanded(true, "NEVER"));

    // The same task under two folder nodes and two accounts: the key is account, folder node,
    // task, so these three writes make three rows.
    WBSStates().SetExpanded(true, "F1", "T", true);
    WBSStates().SetExpanded(true, "F2", "T", false);
    WBSStates().SetExpanded(false, "F1", "T", false);
    EXPECT_EQ(Rows("ProjectWBSTree"), "-1-F1-T=1 -1-F2-T=0 0-F1-T=0");
    EXPECT_TRUE(WBSStates().GetExpanded(true, "F1", "T"));
    EXPECT_FALSE(WBSStates().GetExpanded(true, "F2", "T"));
    EXPECT_FALSE(WBSStates().GetExpanded(false, "F1", "T"));

    // A key is a bound value, whatever it holds.
    FolderStates().SetExpanded(false, "O'Brien'); DROP TABLE FolderProjectTree; --", true);
    EXPECT_TRUE(FolderStates().GetExpanded(false, "O'Brien'); DROP TABLE FolderProjectTree; --"));
    // Had the quoted key been run as SQL, the table would be gone.
    EXPECT_TRUE(Config().TableNames().contains(QStringLiteral("FolderProjectTree")));

    const QString key = TDataMgrBase::GetGUIDKey();
    // The longest usual key: "-1" is 2 characters, the two dashes are 2, and two 36-character GUID
    // keys are 72, together 76.
    EXPECT_EQ(TDataMgrProjectWBSTree::KeyOf(true, key, key).size(), 76) << "within the column's 100";
    // The two listings are joined, so a row in either table fails the check.
    EXPECT_EQ(Rows("ContactCategoryTree") + Rows("KnowledgeTree"), "") << "other trees' tables untouched";
}

// Needs no fixture: splitting and making keys are static and touch no database.
TEST(TaskTreeStateKeys, AWorkBreakdownKeyIsReadUnderItsOwnNode)
{
    struct TCase {
        const char* Key;
        const char* Parent;
        // When this is false the two fields after it are not compared.
        bool Found;
        bool Cloud;
        const char* TaskID;
    };
    // Keys may hold dashes themselves, so the split relies on the known parent and not on counting
    // dashes. For "0-{A-B}-{A-B}-X" under "{A-B}", the account "0-" and the parent "{A-B}-" come
    // off the front and the whole rest, "{A-B}-X", is the task. "-1-F10-T" fails under "F1"
    // because "0" follows the parent where a dash must stand.
    const TCase cases[] = {
        {"-1-F1-T", "F1", true, true, "T"},
        {"0-F1-T", "F1", true, false, "T"},
        {"-1-F2-T", "F1", false, false, ""},                      // another node
        {"-1-F1-", "F1", false, false, ""},                       // no task key
        {"-1-F1", "F1", false, false, ""},                        // cut short
        {"-1-F10-T", "F1", false, false, ""},                     // a node whose key starts alike
        {"-1-{A-B}-{C-D}", "{A-B}", true, true, "{C-D}"},         // keys holding "-"
        {"0-{A-B}-{A-B}-X", "{A-B}", true, false, "{A-B}-X"},
        {"-1--T", "", true, true, "T"},                           // the node without a key
        {"1-F1-T", "F1", false, false, ""},                       // no account
    };
    for (const TCase& c : cases) {
        bool cloud = false;
        QString taskID;
        EXPECT_EQ(TDataMgrProjectWBSTree::SplitKey(QLatin1String(c.Key), QLatin1String(c.Parent), cloud, taskID),
                  c.Found)
            << c.Key;
        if (!c.Found)
            continue;
        EXPECT_EQ(cloud, c.Cloud) << c.Key;
        EXPECT_EQ(taskID, QLatin1String(c.TaskID)) << c.Key;
        // Making the key again from the parts must give the same text, which ties KeyOf and
        // SplitKey to one format.
        EXPECT_EQ(TDataMgrProjectWBSTree::KeyOf(cloud, QLatin1String(c.Parent), taskID), QLatin1String(c.Key))
            << "read back as made";
    }
}

TEST_F(TaskTreeState, StatesStoredBeforeARestartAreAnsweredFromMemoryAfterIt)
{
    // Written by plain SQL to get values that SetExpanded is not seen to store here, 2 and NULL.
    Config().SQLExce(QStringLiteral("INSERT INTO FolderProjectTree (KeyID, Expanded) VALUES "
                                    "('-1-A', 1), ('-1-B', 0), ('-1-C', 2), ('-1-D', NULL), ('0-A', 1)"));
    // A separate manager on the same database, so it starts without the states held by the one in
    // Center.
    TDataMgrFolderProjectTree states(Center->LocalConfig());
    states.SetExpanded(true, "KEPT", true);
    // The row goes behind the manager's back, before Load. KEPT must still read as expanded below,
    // so Load adds to the states in memory and does not clear them first.
    Config().SQLExce(QStringLiteral("DELETE FROM FolderProjectTree WHERE KeyID = '-1-KEPT'"));
    states.Load();
    // No query from here on: the table may go.
    Config().SQLExce(QStringLiteral("DROP TABLE FolderProjectTree"));
    // Just a stored 1 counts as expanded: 2 and NULL read as collapsed, and so does the local "B",
    // which has no row.
    const struct {
        bool Cloud;
        const char* Key;
        bool Expanded;
    } cases[] = {
        {true, "A", true}, {true, "B", false}, {true, "C", false}, {true, "D", false},
        {false, "A", true}, {false, "B", false}, {true, "KEPT", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(states.GetExpanded(c.Cloud, QLatin1String(c.Key)), c.Expanded);
    }

    // A write that fails raises; the state in memory is already set.
    EXPECT_ANY_THROW(states.SetExpanded(true, "B", true));
    EXPECT_TRUE(states.GetExpanded(true, "B"));
}

// Expand nodes in one view, start again (new manager, new model, new view)
// and restore: the same nodes are expanded.
TEST_F(TaskTreeState, AViewRestoresTheNodesAnotherViewLeftExpanded)
{
    // "F" exists in both accounts, so a state that leaked from one account to the other would show
    // in the text.
    Seed("F", {{"GTDType", gtdFolder}});
    Seed("P", {{"GTDType", gtdProject}, {"ParentID", "F"}});
    Seed("Q", {{"GTDType", gtdProject}, {"ParentID", "P"}});
    Seed("G", {{"GTDType", gtdFolder}});
    Seed("H", {{"GTDType", gtdFolder}, {"ParentID", "G"}});
    Seed("F", {{"GTDType", gtdFolder}}, false);
    Seed("L", {{"GTDType", gtdFolder}, {"ParentID", "F"}}, false);
    Folders().LoadFolderProject(true);

    // Model, view and binding are built anew in each call and die at its end, so the states
    // manager is what carries the expansion from one call to the next. They are declared in the
    // order model, view, binding, so the binding goes first and the model last.
    const auto showTree = [this](TDataMgrFolderProjectTree& states, const std::function<void(QTreeView&)>& act) {
        TMemDataModel model(Folders().MemData());
        model.SetParentKeyFields(TDataMgrFolderProject::TreeParentKeyFields());
        model.sort(0);
        QTreeView view;
        view.setModel(&model);
        view.show();
        TTreeStateBinding binding(&model, &states, TDataMgrFolderProjectTree::NodeKeys(&model),
                                  [&view](const QModelIndex& index) { view.setExpanded(index, true); });
        // Connected before Restore, so nodes opened by the restore are reported to the binding as
        // well as those opened by act.
        QObject::connect(&view, &QTreeView::expanded, &binding, &TTreeStateBinding::NodeExpanded);
        QObject::connect(&view, &QTreeView::collapsed, &binding, &TTreeStateBinding::NodeCollapsed);
        binding.Restore();
        act(view);
        // The text is made while the view still exists, since the expanded flags live in the view.
        return Text(ModelText(model, {}, [&view](const QModelIndex& index) { return view.isExpanded(index); }));
    };
    const auto nodeIn = [this](QTreeView& view, bool cloud, const QString& key) {
        // Each showTree call has its own model, so the index is looked up in the model of the view
        // passed in. The cast holds because showTree sets a TMemDataModel.
        const auto* model = static_cast<TMemDataModel*>(view.model());
        return model->IndexOfBookmark(Folders().BookmarkOfTask(cloud, key));
    };

    const std::string before = showTree(FolderStates(), [&](QTreeView& view) {
        view.expand(nodeIn(view, true, CloudRootID));
        view.expand(nodeIn(view, true, QStringLiteral("F")));
        view.expand(nodeIn(view, true, QStringLiteral("P")));
        view.expand(nodeIn(view, true, QStringLiteral("G")));
        // G is opened and closed again, so it keeps a row with 0, while nodes never touched, such
        // as H, get no row.
        view.collapse(nodeIn(view, true, QStringLiteral("G")));
        view.expand(nodeIn(view, false, LocalRootID));
        view.expand(nodeIn(view, false, QStringLiteral("F")));
    });
    // In the text "+" marks an expanded node and brackets hold its children.
    EXPECT_EQ(before, "<local>+(F+(L)) <cloud>+(F+(P+(Q)) G(H))");
    EXPECT_EQ(Rows("FolderProjectTree"),
              "-1-DC80C31C-A4AC-4898-A7C6-1DB6C4AAAE5F=1 -1-F=1 -1-G=0 -1-P=1 "
              "0-1DF2ED1C-E5CB-4623-BB51-3685FB293C4C=1 0-F=1");

    TDataMgrFolderProjectTree restarted(Center->LocalConfig());
    restarted.Load();
    // The action is empty, so whatever is expanded here came from Restore.
    EXPECT_EQ(showTree(restarted, [](QTreeView&) {}), before);
}

TEST_F(TaskTreeState, TheWorkBreakdownKeepsOneStatePerFolderNode)
{
    Seed("F", {{"GTDType", gtdFolder}});
    Seed("P", {{"GTDType", gtdProject}, {"ParentID", "F"}});
    Seed("T", {{"ParentID", "P"}});
    Seed("U", {{"ParentID", "T"}});
    TTestView& wbs = View(dmProjectWBS);
    wbs.Load(true);
    TMemDataModel model(wbs.MemData());
    model.SetParentKeyFields({QStringLiteral("CloudAccount"), QStringLiteral("ParentID")});
    model.sort(0);
    // The model is shared by the calls, but each gets a new view, which starts collapsed. The
    // folder node goes into the keys, so the same task can be open under one node and closed under
    // another.
    const auto shown = [&](const QString& folderNode, const std::function<void(QTreeView&)>& act) {
        QTreeView view;
        view.setModel(&model);
        TTreeStateBinding binding(&model, &WBSStates(), TDataMgrProjectWBSTree::NodeKeys(&model, folderNode),
                                  [&view](const QModelIndex& index) { view.setExpanded(index, true); });
        QObject::connect(&view, &QTreeView::expanded, &binding, &TTreeStateBinding::NodeExpanded);
        binding.Restore();
        act(view);
        return Text(ModelText(model, {}, [&view](const QModelIndex& index) { return view.isExpanded(index); }));
    };
    const auto node = [&](const char* key) { return model.IndexOfBookmark(wbs.BookmarkOfTask(true, key)); };

    // T is opened while its parent P stays closed; both facts must survive.
    EXPECT_EQ(shown("F", [&](QTreeView& view) {
                  view.expand(node("F"));
                  view.expand(node("T"));
              }),
              "F+(P(T+(U)))");
    // Under "P" neither F nor T is open, though both were opened under "F".
    EXPECT_EQ(shown("P", [&](QTreeView& view) { view.expand(node("P")); }), "F(P+(T(U)))");
    // Back under "F", the first picture returns, untouched by what was opened under "P".
    EXPECT_EQ(shown("F", [](QTreeView&) {}), "F+(P(T+(U)))");
    EXPECT_EQ(Rows("ProjectWBSTree"), "-1-F-F=1 -1-F-T=1 -1-P-P=1");
}

// The program's registration puts the real managers into their slots.
TEST(TaskStoreRegistration, TheFolderTreeNextActionAndTreeStateSlotsGetTheirManagers)
{
    RegisterTaskStore();
    TDataMgrCenterHooks& hooks = DataMgrCenterHooks();
    // Pairs each slot with a type test. A dynamic_cast gives null for a wrong type and for a null
    // manager, so both fail.
    for (const auto& [slot, check] :
         std::initializer_list<std::pair<TDataMgrSlot, std::function<bool(TDataMgrBase*)>>>{
             {dmFolderProject, [](TDataMgrBase* m) { return dynamic_cast<TDataMgrFolderProject*>(m) != nullptr; }},
             {dmNextAction, [](TDataMgrBase* m) { return dynamic_cast<TDataMgrNextAction*>(m) != nullptr; }},
             {dmFolderProjectTree,
              [](TDataMgrBase* m) { return dynamic_cast<TDataMgrFolderProjectTree*>(m) != nullptr; }},
             {dmProjectWBSTree, [](TDataMgrBase* m) { return dynamic_cast<TDataMgrProjectWBSTree*>(m) != nullptr; }},
         }) {
        // Ends the test before an empty slot could be called.
        ASSERT_TRUE(hooks.Factories[slot]) << slot;
        // A center with empty hooks is enough, as the factory is called directly. It is declared
        // before the manager is made and so outlives it.
        TDataMgrCenter center{TDataMgrCenterHooks{}};
        EXPECT_TRUE(check(hooks.Factories[slot](center).get())) << slot;
    }
}

} // namespace
