// The knowledge tree model over the shared knowledge cache: where each
// document hangs, builds skipped on an unchanged token, changes saved
// elsewhere applied with row signals, positions of new documents, the
// drop rule, the menu, and random operations on both accounts compared
// with a fresh build after every step.
#include "KnowledgeFixture.h"

#include "knowledge/store/FormMgr.KnowledgeEdit.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/store/SQLite.Knowledge.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <map>

namespace {

using namespace KnowledgeTest;

// Every node in order as "path" (keys from the root, "cloud"/"local" for
// the roots), or with its data when full.
QStringList Nodes(const QAbstractItemModel& model, bool full = false, const QModelIndex& parent = QModelIndex(),
                  const QString& prefix = QString())
{
    // The walk goes depth first, a node before its children and siblings in row order, so
    // comparing two lists checks the nesting and the order at once.
    QStringList out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        // The roots are told apart by their type and given fixed names, which keeps account keys
        // out of the expected paths.
        const int type = index.data(TKnowledgeTreeModel::KnowledgeTypeRole).toInt();
        const QString name = type == kwtCloudAccount   ? QStringLiteral("cloud")
                             : type == kwtLocalAccount ? QStringLiteral("local")
                                                       : index.data(TKnowledgeTreeModel::KnowledgeIDRole).toString();
        const QString path = prefix.isEmpty() ? name : prefix + ">" + name;
        QString line = path;
        // The roots carry no document data, so they stay bare paths even in a full list. The image
        // appears as shown/stored, for instance 25/80 when the stored icon is out of range.
        if (full && type == kwtKnowledge)
            line += QStringLiteral(" [%1|%2|%3/%4|%5|%6|%7]")
                        .arg(index.data().toString())
                        .arg(index.data(TKnowledgeTreeModel::OrderIndexRole).toInt())
                        .arg(index.data(TKnowledgeTreeModel::ImageIndexRole).toInt())
                        .arg(index.data(TKnowledgeTreeModel::StoredImageIndexRole).toInt())
                        .arg(index.data(TKnowledgeTreeModel::DocTypeRole).toInt())
                        .arg(index.data(TKnowledgeTreeModel::EncrypteRole).toBool())
                        .arg(index.data(TKnowledgeTreeModel::ParentIDRole).toString());
        out << line;
        // The bare path is passed down, not the line, or the data of a parent would be repeated in
        // the path of each descendant.
        out << Nodes(model, full, index, path);
    }
    return out;
}

// The model under test works on the shared cache, while Fresh() builds a second tree from the
// databases with a cache of its own. Comparing the two shows whether changes applied piece by
// piece lead to the same tree as a complete build.
class KnowledgeTree : public KnowledgeFixture {
protected:
    void SetUp() override
    {
        KnowledgeFixture::SetUp();
        Model = std::make_unique<TKnowledgeTreeModel>(&SharedKnowledge(),
                                                      Center->DataMgr<TDataMgrKnowledgeTree>(dmKnowledgeTree));
        // The tester listens to the model's signals and checks its indexes and parents around
        // them. In fatal mode the run stops at the operation that broke the model's contract and
        // not at a later comparison.
        Tester = std::make_unique<QAbstractItemModelTester>(Model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        Model->SetRegistered(true);
    }
    void TearDown() override
    {
        // The tester holds on to the model and the model to the cache and the expanded states, so
        // they are released in that order, before the fixture takes away what they stand on.
        Tester.reset();
        Model.reset();
        KnowledgeFixture::TearDown();
    }
    void Load()
    {
        // The cache has to be filled first, since the tree is generated from it and not from the
        // databases.
        SharedKnowledge().LoadKnowledge();
        Model->GenerateTreeView();
    }
    // The tree a fresh cache and model build from the databases.
    QStringList Fresh()
    {
        // The cache is declared before the model that points to it and is therefore destroyed
        // after it. The model is given no store for expanded states.
        TDataMgrKnowledge cache;
        cache.LoadKnowledge();
        TKnowledgeTreeModel fresh(&cache, nullptr);
        fresh.GenerateTreeView();
        return Nodes(fresh, true);
    }
    // Looks the node up afresh on each call, so tests need not keep indexes across changes; a
    // document that is not in the tree gives an invalid index.
    QModelIndex At(const QString& key, bool cloud = true) { return Model->IndexOf(cloud, key); }

    std::unique_ptr<TKnowledgeTreeModel> Model;
    std::unique_ptr<QAbstractItemModelTester> Tester;
};

// Each case names its tree as the full list of paths, so a document that is lost, shown twice or
// placed in the wrong order fails as well as one under the wrong parent.
TEST_F(KnowledgeTree, WhereEachDocumentHangs)
{
    const struct {
        const char* Name;
        std::function<void(KnowledgeTree&)> Seed;
        QStringList Paths;
    } cases[] = {
        {"a child before its parent",
         [](KnowledgeTree& t) {
             // Both children are stored before their parent and with the later position first; the
             // tree must order them by position, C0 before C1.
             t.Seed("C1", QString("P1"), 2);
             t.Seed("C0", QString("P1"), 1);
             t.Seed("P1", QVariant());
         },
         {"cloud", "cloud>P1", "cloud>P1>C0", "cloud>P1>C1", "local"}},
        {"a ring of three with a document below",
         [](KnowledgeTree& t) {
             // A, B and C stand on the ring and hang under the root, ordered by their positions 1,
             // 2 and 3. D is merely below the ring and keeps its parent A.
             t.Seed("A", QString("C"), 1);
             t.Seed("C", QString("B"), 3);
             t.Seed("B", QString("A"), 2);
             t.Seed("D", QString("A"), 1);
         },
         {"cloud", "cloud>A", "cloud>A>D", "cloud>B", "cloud>C", "local"}},
        {"a row that is its own parent", [](KnowledgeTree& t) { t.Seed("S", QString("S")); }, {"cloud", "cloud>S", "local"}},
        {"a parent in the other account and one in the bin",
         [](KnowledgeTree& t) {
             // L1 names a key that exists in the cloud account alone. Parents are looked up within
             // the document's own account, so L1 hangs under the local root. X does the same in
             // the cloud, because its parent is in the bin and not shown.
             t.Seed("P1", QVariant());
             t.Seed("L1", QString("P1"), 1, 0, false);
             t.Seed("BIN", QVariant(), 2, 1);
             t.Seed("X", QString("BIN"), 3);
         },
         {"cloud", "cloud>P1", "cloud>X", "local", "local>L1"}},
        {"the other account's root as parent",
         [](KnowledgeTree& t) {
             // A root key as parent means the top level, even when it is the root of the other
             // account: R stays in the cloud tree.
             t.Seed("R", LocalRootID, 1);
             t.Seed("E", QString(""), 2);
         },
         {"cloud", "cloud>R", "cloud>E", "local"}},
        {"deep chains in both accounts, orphans, one key in both, a ring below a chain, out-of-order positions",
         [](KnowledgeTree& t) {
             // Cloud: a chain of 14 stored deepest first; local: a chain of
             // 4 turned into a ring of three (L1, L3, L2) with L4 below it.
             for (int i = 13; i >= 0; --i)
                 t.Seed(QString("A%1").arg(i, 2, 10, QChar('0')), i == 0 ? QVariant() : QVariant(QString("A%1").arg(i - 1, 2, 10, QChar('0'))));
             // K has position 0 and so comes before A01. The same key is stored again in the local
             // account below, and the two must not be mixed up.
             t.Seed("K", QString("A00"), 0);
             // O1 and O2 name a parent that does not exist, and SP one made of blanks. They go to
             // the top level by position: SP at 3, O2 at 4, O1 at 5.
             t.Seed("O1", QString("GONE"), 5);
             t.Seed("O2", QString("GONE"), 4);
             t.Seed("SP", QString("   "), 3);
             t.Seed("K", QVariant(), 2, 0, false);
             t.Seed("L0", QVariant(), 1, 0, false);
             t.Seed("L1", QString("L0"), 1, 0, false);
             t.Seed("L2", QString("L1"), 1, 0, false);
             t.Seed("L3", QString("L2"), 1, 0, false);
             // Pointing L1 at L3 cuts it off from L0 and closes the ring. L1, L2 and L3 move to
             // the root beside L0, ordered by key since they share position 1, and L4 stays under
             // L3.
             t.Knowledge(false).SQLExce("UPDATE Knowledge SET ParentID = 'L3' WHERE KnowledgeID = 'L1'");
             t.Seed("L4", QString("L3"), 1, 0, false);
             // A05 exists in both accounts. The local one must hang under the local K, not in the
             // cloud chain.
             t.Seed("A05", QString("K"), 1, 0, false);
         },
         {"cloud", "cloud>A00", "cloud>A00>K", "cloud>A00>A01", "cloud>A00>A01>A02", "cloud>A00>A01>A02>A03",
          "cloud>A00>A01>A02>A03>A04", "cloud>A00>A01>A02>A03>A04>A05", "cloud>A00>A01>A02>A03>A04>A05>A06",
          "cloud>A00>A01>A02>A03>A04>A05>A06>A07", "cloud>A00>A01>A02>A03>A04>A05>A06>A07>A08",
          "cloud>A00>A01>A02>A03>A04>A05>A06>A07>A08>A09", "cloud>A00>A01>A02>A03>A04>A05>A06>A07>A08>A09>A10",
          "cloud>A00>A01>A02>A03>A04>A05>A06>A07>A08>A09>A10>A11",
          "cloud>A00>A01>A02>A03>A04>A05>A06>A07>A08>A09>A10>A11>A12",
          "cloud>A00>A01>A02>A03>A04>A05>A06>A07>A08>A09>A10>A11>A12>A13", "cloud>SP", "cloud>O2", "cloud>O1",
          "local", "local>L0", "local>L1", "local>L2", "local>L3", "local>L3>L4", "local>K", "local>K>A05"}},
    };
    // Both accounts are emptied for each case, because the expected paths cover the two trees
    // completely.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Knowledge(true).SQLExce("DELETE FROM Knowledge");
        Knowledge(false).SQLExce("DELETE FROM Knowledge");
        c.Seed(*this);
        Load();
        EXPECT_EQ(Nodes(*Model), c.Paths);
    }

    // Chains longer than the rows the build takes at a time: one stored
    // parents first, one deepest first, in both accounts.
    Knowledge(true).SQLExce("DELETE FROM Knowledge");
    Knowledge(false).SQLExce("DELETE FROM Knowledge");
    // Keys padded to two digits, for example F07.
    const auto key = [](const char* prefix, int i) { return QString("%1%2").arg(prefix).arg(i, 2, 10, QChar('0')); };
    // The same 160 keys are used in both accounts, so a lookup that forgot the account would find
    // a parent in the wrong tree.
    for (bool cloud : {true, false}) {
        for (int i = 0; i < 80; ++i)
            Seed(key("F", i), i == 0 ? QVariant() : QVariant(key("F", i - 1)), 1, 0, cloud);
        // Counting down stores B79 first, whose parent B78 is not there yet; this holds for every
        // row but the last, B00.
        for (int i = 79; i >= 0; --i)
            Seed(key("B", i), i == 0 ? QVariant() : QVariant(key("B", i - 1)), 1, 0, cloud);
    }
    Load();
    for (bool cloud : {true, false}) {
        for (const char* prefix : {"F", "B"}) {
            EXPECT_EQ(At(key(prefix, 0), cloud).parent(), Model->RootIndex(cloud));
            // Each link is checked on its own, with the prefix, number and account in the message;
            // the first wrong one ends the test, as those behind it would say little more.
            for (int i = 1; i < 80; ++i)
                ASSERT_EQ(At(key(prefix, i), cloud).parent(), At(key(prefix, i - 1), cloud)) << prefix << i << cloud;
        }
    }
    Knowledge(true).SQLExce("DELETE FROM Knowledge");
    Knowledge(false).SQLExce("DELETE FROM Knowledge");

    // An icon index outside the knowledge icons shows the default icon and
    // keeps its value.
    Seed("I", QVariant(), 9, 0, true, "icon", 0, 80);
    Load();
    // Icon 80 is shown as 25, which is also the icon that new documents are stored with, while the
    // stored value stays readable through its own role.
    EXPECT_EQ(At("I").data(TKnowledgeTreeModel::ImageIndexRole).toInt(), 25);
    EXPECT_EQ(At("I").data(TKnowledgeTreeModel::StoredImageIndexRole).toInt(), 80);
    EXPECT_EQ(Model->RootIndex(true).data().toString(), TDataMgrCenter::GetAccountName(true));
    EXPECT_EQ(Model->RootIndex(true).row(), 0) << "the cloud root first";
}

// Each change is saved by an edit object that knows nothing of the model, and the checks follow
// without a call to Load(): the change must have arrived through the save itself.
TEST_F(KnowledgeTree, SavedChangesArriveNodeByNode)
{
    Seed("P1", QVariant(), 1);
    Seed("C1", QString("P1"), 1);
    Seed("P2", QVariant(), 2);
    // G's parent B1 is seeded in the bin, so G first hangs under the root and waits there until B1
    // is restored.
    Seed("G", QString("B1"), 1);
    Seed("B1", QString("P2"), 1, 1);
    Load();
    // The spies are created after the first build, so they count nothing but the changes that
    // follow.
    QSignalSpy resets(Model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy moves(Model.get(), &QAbstractItemModel::rowsMoved);
    QSignalSpy inserts(Model.get(), &QAbstractItemModel::rowsInserted);
    EXPECT_FALSE(Model->GenerateTreeView()) << "an unchanged token rebuilds nothing";

    // A new document saved by another owner (the inbox conversion).
    TFormMgrKnowledgeEdit created;
    created.NewKnowledgeEdit(true, "P2", 5);
    created.SaveKnowledgeEdit(nullptr);
    // The key is assigned to the new document by the edit object and has to be read back from it
    // to find the node.
    const QString newKey = created.FKnowledgeID->AsString();
    EXPECT_EQ(Model->parent(At(newKey)), At("P2"));
    // Exactly one insertion: the document is added where it belongs and not by building its
    // siblings again.
    EXPECT_EQ(inserts.size(), 1);

    // A move saved elsewhere: C1 from P1 to P2.
    TFormMgrKnowledgeEdit moved;
    ASSERT_TRUE(moved.GetKnowledgeEdit(true, "C1"));
    // A stored document is changed in a fixed order: load it, open the cached row for editing, set
    // the field, post the row, then save it. Nothing reaches the database or the tree before the
    // last call.
    moved.EditCache();
    moved.FParentID->SetAsString("P2");
    moved.PostCache();
    moved.SaveKnowledgeEdit(nullptr);
    EXPECT_EQ(Model->parent(At("C1")), At("P2"));
    // The change of parent arrives as one move and not as a removal with a new insertion, which
    // lets views keep what they know about the node.
    EXPECT_EQ(moves.size(), 1);

    // A restore: B1 comes back under P2 and G, which waited under the
    // root, moves under B1.
    EXPECT_EQ(Model->parent(At("G")), Model->RootIndex(true));
    TFormMgrKnowledgeEdit::RestoreKnowledgeEdit(true, "G");
    EXPECT_EQ(Model->parent(At("B1")), At("P2"));
    EXPECT_EQ(Model->parent(At("G")), At("B1"));

    // A move that would close a ring: P2 under its own child C1. Both
    // stand on the ring now and hang under the root.
    TFormMgrKnowledgeEdit ring;
    // C1 was moved under P2 above, so giving P2 the parent C1 closes a ring of two. B1 is below
    // the ring and not on it, and therefore stays under P2.
    ASSERT_TRUE(ring.GetKnowledgeEdit(true, "P2"));
    ring.EditCache();
    ring.FParentID->SetAsString("C1");
    ring.PostCache();
    ring.SaveKnowledgeEdit(nullptr);
    EXPECT_EQ(Model->parent(At("P2")), Model->RootIndex(true));
    EXPECT_EQ(Model->parent(At("C1")), Model->RootIndex(true));
    EXPECT_EQ(Model->parent(At("B1")), At("P2"));

    // Insertions and moves were enough for the whole sequence; a reset would have cost the views
    // their selection and open nodes.
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(Nodes(*Model, true), Fresh());
    // With the tag equal to the cache's token the model counts as up to date, and a further
    // GenerateTreeView() would skip the build.
    EXPECT_EQ(Model->Tag(), SharedKnowledge().ModifyToken());
}

TEST_F(KnowledgeTree, PositionsOfNewDocumentsAndTheDropRule)
{
    // P's children stand at 1, 2 and 4. The gap between B and C shows whether a shift adds to the
    // positions or numbers them anew.
    Seed("P", QVariant(), 1);
    Seed("A", QString("P"), 1);
    Seed("B", QString("P"), 2);
    Seed("C", QString("P"), 4);
    Seed("T", QVariant(), 2);
    Seed("L", QVariant(), 1, 0, false);
    Load();

    // After the last child: its position + 1, nothing shifted.
    const QModelIndex last = Model->NewAfter(At("C"));
    ASSERT_TRUE(last.isValid());
    // C is the last child at position 4, so the new document gets 5. No sibling is written, which
    // C's old stamp confirms.
    EXPECT_EQ(last.data(TKnowledgeTreeModel::OrderIndexRole).toInt(), 5);
    EXPECT_EQ(K("A", "OrderIndex") + K("B", "OrderIndex") + K("C", "OrderIndex"), "124");
    EXPECT_EQ(K("C", "UpdateDT"), QString::number(OldStamp));
    EXPECT_EQ(K(last.data(TKnowledgeTreeModel::KnowledgeIDRole).toString(), "ImageIndex"), "25");

    // After a middle child: the next sibling's position, the followers
    // shifted in the database and in the nodes.
    const QModelIndex middle = Model->NewAfter(At("A"));
    // The new document takes B's position 2. B moves from 2 to 3 and C from 4 to 5; the gap
    // between them remains, since each follower is raised by one.
    EXPECT_EQ(middle.data(TKnowledgeTreeModel::OrderIndexRole).toInt(), 2);
    EXPECT_EQ(K("B", "OrderIndex") + K("C", "OrderIndex"), "35");
    // The node has to show the shifted position too, or the next insertion would be worked out
    // from an outdated value.
    EXPECT_EQ(At("B").data(TKnowledgeTreeModel::OrderIndexRole).toInt(), 3);
    EXPECT_EQ(middle.row(), 1);
    const QModelIndex before = Model->NewBefore(At("A"));
    // Placed before A, the new document takes over A's position 1 and pushes A and its followers
    // back by one.
    EXPECT_EQ(before.data(TKnowledgeTreeModel::OrderIndexRole).toInt(), 1);
    EXPECT_EQ(before.row(), 0);
    const QModelIndex child = Model->NewChild(At("T"));
    EXPECT_EQ(Model->parent(child), At("T"));
    // T has no children yet, so its first one gets position 1.
    EXPECT_EQ(child.data(TKnowledgeTreeModel::OrderIndexRole).toInt(), 1);

    // Drops that are refused.
    const struct {
        const char* Name;
        QModelIndex Source, Target;
    } refused[] = {
        {"on itself", At("P"), At("P")},
        {"on its own descendant", At("P"), At("B")},
        {"on its current parent", At("B"), At("P")},
        {"on the other account", At("T"), At("L", false)},
        {"on the other account's root", At("T"), Model->RootIndex(false)},
        {"a root", Model->RootIndex(true), At("T")},
    };
    // Drop() is called as well as CanDrop(), so the rule holds even for a caller that did not ask
    // first. Refused drops change nothing, which keeps the indexes gathered in the table valid
    // through the loop.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.Name);
        EXPECT_FALSE(Model->CanDrop(r.Source, r.Target));
        EXPECT_FALSE(Model->Drop(r.Source, r.Target));
    }
    // On its own root: the next free top-level position.
    EXPECT_TRUE(Model->Drop(At("B"), Model->RootIndex(true)));
    // A document dropped on the root is stored with a NULL parent and not with the root's key. P
    // and T occupy positions 1 and 2 of the top level, so B gets 3.
    EXPECT_EQ(K("B", "ParentID"), "<null>");
    EXPECT_EQ(K("B", "OrderIndex"), "3");
    EXPECT_EQ(Model->parent(At("B")), Model->RootIndex(true));
    EXPECT_TRUE(Model->Drop(At("T"), At("P")));
    EXPECT_EQ(Model->parent(At("T")), At("P"));
    // The positions and parents held in the nodes after all these insertions and drops must equal
    // what the databases say.
    EXPECT_EQ(Nodes(*Model, true), Fresh());

    // The menu.
    const TKnowledgeMenuState none = Model->MenuState(QModelIndex());
    // Without a node there is nothing to act on, and even the submenu for labels is off.
    EXPECT_FALSE(none.Rename || none.Delete || none.NewChild || none.Encrypt || none.Labels);
    const TKnowledgeMenuState root = Model->MenuState(Model->RootIndex(true));
    // A root can take a child and be locked, but it has no siblings, no position and no document
    // data, so everything that needs one of these is off.
    EXPECT_FALSE(root.Rename || root.Delete || root.SetIcon || root.NewBefore || root.NewAfter || root.MoveUp);
    EXPECT_TRUE(root.NewChild && root.Encrypt);
    const TKnowledgeMenuState first = Model->MenuState(Model->index(0, 0, At("P")));
    EXPECT_TRUE(first.Rename && first.Delete && first.SetIcon && first.NewBefore && first.MoveDown);
    // The first child has nobody above it to change places with; with siblings below, moving down
    // remains possible.
    EXPECT_FALSE(first.MoveUp);
    // The second label replaces the first, as both live in the one DocType field: it ends as 2,
    // followed by 1 for the lock.
    Model->ToggleMaxim(At("A"));
    Model->ToggleSuccKnowledge(At("A"));
    Model->SetLocked(At("A"), true);
    const TKnowledgeMenuState labelled = Model->MenuState(At("A"));
    EXPECT_TRUE(labelled.SuccKnowledgePressed && labelled.EncryptPressed);
    EXPECT_FALSE(labelled.MaximPressed) << "a document carries one label";
    EXPECT_EQ(K("A", "DocType") + K("A", "Encrypte"), "21");

    // Delete and the menu on a root do nothing.
    EXPECT_FALSE(Model->Delete(Model->RootIndex(true)));
    // Deleting P takes its sub-tree along: A disappears from the tree, but its row stays with flag
    // 1, in the bin and not purged.
    EXPECT_TRUE(Model->Delete(At("P")));
    EXPECT_FALSE(At("A").isValid());
    EXPECT_EQ(K("A", "DeleteFlag"), "1");
    EXPECT_EQ(Nodes(*Model, true), Fresh());
}

TEST_F(KnowledgeTree, ExpandedStatesOutliveAReconnect)
{
    Seed("K1", QVariant());
    Load();
    // One document in the cloud account and the root of the local one are opened, to cover both
    // kinds of node and both accounts.
    Model->SetExpanded(At("K1"), true);
    Model->SetExpanded(Model->RootIndex(false), true);
    EXPECT_TRUE(Model->IsExpanded(At("K1")));
    QStringList stored;
    Center->LocalConfig()->SQLStream("SELECT KeyID, Expanded FROM KnowledgeTree ORDER BY KeyID", {},
                                     [&stored](Platform::TSqlStatement& st) {
                                         stored << st.ColumnText(0) + "=" + st.ColumnText(1);
                                     });
    // The stored key joins the account, -1 for the cloud and 0 for local, with the key of the
    // node, so one document key in two accounts gives two entries.
    EXPECT_EQ(stored, QStringList({"-1-K1=1", "0-" + LocalRootID + "=1"}));
    Center->Disconnect();
    Center->Connect();
    // A new object has to read the states from the reopened configuration; the one used by the
    // model could answer from memory.
    TDataMgrKnowledgeTree states(Center->LocalConfig());
    states.Load();
    EXPECT_TRUE(states.GetExpanded(true, "K1"));
    EXPECT_TRUE(states.GetExpanded(false, LocalRootID));
    // K1 was opened in the cloud account. Asking for the same key in the local one must not find
    // that entry.
    EXPECT_FALSE(states.GetExpanded(false, "K1"));
}

// Random operations on both accounts, from the tree and from elsewhere;
// after every step the model equals a fresh build from the databases, and
// the documents removed for good (some among the siblings from the start)
// are as they were: no operation writes them.
TEST_F(KnowledgeTree, RandomOperationsMatchAFreshBuild)
{
    // Each account starts with a parent and a child, and with three purged rows: one at the top
    // level and two under the parent, at position 1, shared with the live child, and at position
    // 3.
    for (bool cloud : {true, false}) {
        Seed(cloud ? "CA" : "LA", QVariant(), 1, 0, cloud);
        Seed(cloud ? "CB" : "LB", QString(cloud ? "CA" : "LA"), 1, 0, cloud);
        Seed(cloud ? "CX" : "LX", QVariant(), 2, 2, cloud);
        Seed(cloud ? "CY" : "LY", QString(cloud ? "CA" : "LA"), 1, 2, cloud);
        Seed(cloud ? "CZ" : "LZ", QString(cloud ? "CA" : "LA"), 3, 2, cloud);
    }
    // A copy of every purged row under its account and key. The column types are part of the text,
    // so NULL turning into empty text or a number into a string counts as a change too.
    const auto removed = [this] {
        std::map<QString, QString> rows;
        for (bool cloud : {true, false})
            Knowledge(cloud).SQLStream("SELECT * FROM Knowledge WHERE DeleteFlag = 2", {},
                                       [&rows, cloud](Platform::TSqlStatement& st) {
                                           QStringList cells;
                                           for (int i = 0; i < st.ColumnCount(); ++i)
                                               cells << QString::number(st.ColumnType(i)) + QLatin1Char(':') +
                                                            QString::fromUtf8(st.ColumnTextBytes(i));
                                           rows[(cloud ? "c|" : "l|") + st.ColumnText(0)] = cells.join('|');
                                       });
        return rows;
    };
    Load();
    QSignalSpy resets(Model.get(), &QAbstractItemModel::modelReset);
    // With a fixed seed a failing step can be reached again; the trace gives the step and the
    // operation.
    QRandomGenerator random(20250101);
    // The keys are read from the tables and not from the model, so a choice does not depend on the
    // tree under test having shown the document correctly.
    const auto anyNode = [&](bool documentsOnly) {
        QStringList keys;
        QList<bool> accounts;
        for (bool cloud : {true, false}) {
            TSQLiteKnowledge table(&Knowledge(cloud));
            table.Load();
            for (table.Query().First(); !table.Query().Eof(); table.Query().Next()) {
                keys << table.FKnowledgeID->AsString();
                accounts << cloud;
            }
        }
        // One choice in five is a root, where the operation accepts one. Operations on documents
        // skip the draw altogether.
        if (!documentsOnly && random.bounded(5) == 0)
            return Model->RootIndex(random.bounded(2) == 0);
        // Both accounts may run empty through deletes; the invalid index is then passed on, and
        // the operations have to cope with it.
        if (keys.isEmpty())
            return QModelIndex();
        const int i = random.bounded(int(keys.size()));
        return At(keys[i], accounts[i]);
    };
    const auto binned = [&](bool cloud) {
        QStringList keys;
        Knowledge(cloud).SQLStream("SELECT KnowledgeID FROM Knowledge WHERE DeleteFlag = 1", {},
                                   [&keys](Platform::TSqlStatement& st) { keys << st.ColumnText(0); });
        return keys;
    };
    for (int step = 0; step < 400; ++step) {
        // One second passes per step, so a row written in a step gets a stamp different from those
        // of the steps before.
        Clock.Set(Now.addSecs(step));
        const int op = random.bounded(15);
        SCOPED_TRACE(testing::Message() << "step " << step << " operation " << op);
        // Taken anew for each step, because a purge adds rows to the set that must stay unchanged
        // from then on.
        const std::map<QString, QString> removedBefore = removed();
        switch (op) {
        case 0: Model->NewChild(anyNode(false)); break;
        case 1: Model->NewAfter(anyNode(false)); break;
        case 2: Model->NewBefore(anyNode(true)); break;
        case 3: Model->Rename(anyNode(true), QString::number(step)); break;
        // The numbers go up to 89 and so include icons outside the knowledge icons, which are
        // shown as the default but keep their stored value.
        case 4: Model->SetIcon(anyNode(true), random.bounded(90)); break;
        // Two of three deletes are skipped: each takes a whole sub-tree, and the trees would
        // otherwise be empty for much of the run.
        case 5: if (random.bounded(3) == 0) Model->Delete(anyNode(true)); break;
        case 6: Model->MoveUp(anyNode(true)); break;
        case 7: Model->MoveDown(anyNode(true)); break;
        case 8: Model->Drop(anyNode(true), anyNode(false)); break;
        case 9: {
            // Restored from the recycle bin.
            const bool cloud = random.bounded(2) == 0;
            const QStringList keys = binned(cloud);
            if (!keys.isEmpty())
                TFormMgrKnowledgeEdit::RestoreKnowledgeEdit(cloud, keys[random.bounded(int(keys.size()))]);
            break;
        }
        case 10: {
            // Moved elsewhere (a picker's cache), perhaps onto a ring.
            const QModelIndex node = anyNode(true);
            // The target may be the node itself, one of its descendants or a document of the other
            // account. The edit object stores the key as it is, so this produces self-parents,
            // rings and parents unknown to the account.
            const QModelIndex target = anyNode(true);
            if (!node.isValid() || !target.isValid())
                break;
            const bool cloud = node.data(TKnowledgeTreeModel::CloudAccountRole).toBool();
            TFormMgrKnowledgeEdit edit;
            ASSERT_TRUE(edit.GetKnowledgeEdit(cloud, node.data(TKnowledgeTreeModel::KnowledgeIDRole).toString()));
            edit.EditCache();
            edit.FParentID->SetAsString(target.data(TKnowledgeTreeModel::KnowledgeIDRole).toString());
            // Just four positions, 0 to 3, make ties between siblings frequent, and with them the
            // order by key.
            edit.FOrderIndex->SetAsInteger(random.bounded(4));
            edit.PostCache();
            edit.SaveKnowledgeEdit(nullptr);
            break;
        }
        case 11: {
            // A new document saved elsewhere.
            const QModelIndex parent = anyNode(false);
            if (!parent.isValid())
                break;
            TFormMgrKnowledgeEdit edit;
            const bool cloud = parent.data(TKnowledgeTreeModel::CloudAccountRole).toBool();
            // The new document goes in at a position from 0 to 3 without a shift of the siblings,
            // unlike NewAfter() and NewBefore(), which make room first.
            edit.NewKnowledgeEdit(cloud, parent.data(TKnowledgeTreeModel::KnowledgeIDRole).toString(),
                                  random.bounded(4));
            edit.SaveKnowledgeEdit(nullptr);
            break;
        }
        case 12: Model->ToggleMaxim(anyNode(true)); break;
        case 13: {
            // A batch of the recycle bin: several documents restored (each
            // with its ancestors in the bin), announced together.
            const bool cloud = random.bounded(2) == 0;
            const QStringList keys = binned(cloud);
            QStringList restored;
            // One to four restores. The list of keys is not read again in between, so a key may be
            // drawn twice or may have come back already as an ancestor of an earlier one.
            for (int n = random.bounded(1, 5); n > 0 && !keys.isEmpty(); --n)
                TFormMgrKnowledgeEdit::RestoreKnowledgeEdit(cloud, keys[random.bounded(int(keys.size()))], restored);
            // The keys gathered by the restores are passed on in one announcement, so the model
            // has to place several documents at once, parents and children in whatever order they
            // were collected. With an empty bin the list is empty, and the call must do nothing.
            TFormMgrKnowledgeEdit::AnnounceRestoredKnowledge(cloud, restored);
            break;
        }
        case 14: {
            // Purged from the recycle bin (nothing to tell).
            const bool cloud = random.bounded(2) == 0;
            const QStringList keys = binned(cloud);
            // Purged documents were in the bin and thus not in the tree, so the model should stay
            // as it is while the set of purged rows grows.
            if (!keys.isEmpty() && random.bounded(3) == 0)
                TFormMgrKnowledgeEdit::PhysicsDeleteKnowledgeEdit(cloud, keys[random.bounded(int(keys.size()))]);
            break;
        }
        }
        const QStringList shown = Nodes(*Model, true), fresh = Fresh();
        // The message lists the lines found on one side alone. It is made from sets, so when the
        // two lists differ merely in their order, both parts are empty.
        ASSERT_EQ(shown, fresh) << "only shown:" << QStringList(QSet<QString>(shown.begin(), shown.end())
                                                      .subtract(QSet<QString>(fresh.begin(), fresh.end()))
                                                      .values())
                                                .join("\n")
                                                .toStdString()
                                << "\nonly fresh:"
                                << QStringList(QSet<QString>(fresh.begin(), fresh.end())
                                                   .subtract(QSet<QString>(shown.begin(), shown.end()))
                                                   .values())
                                       .join("\n")
                                       .toStdString();
        const std::map<QString, QString> removedAfter = removed();
        // The rows purged before the step are looked up after it; one that has vanished reads as
        // "<gone>". Rows purged in this very step are compared from the next one on.
        for (const auto& [key, row] : removedBefore)
            ASSERT_EQ(removedAfter.count(key) ? removedAfter.at(key) : QStringLiteral("<gone>"), row)
                << key.toStdString();
    }
    // All 400 steps, rings and batches included, were carried by row signals without a single
    // reset.
    EXPECT_EQ(resets.size(), 0);
}

} // namespace
