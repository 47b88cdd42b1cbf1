// The category tree on a real widget tree: the build over awkward rows,
// Enter with each selection and modifier, drops, delete, expanded states,
// and the live tree against a fresh one after random changes.
#include "ContactCategoryModelFixture.h"

#include "contacts/store/DataMgr.ContactCategoryTree.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "forms/MessageBoxes.h"
#include "ScriptedMessageBoxes.h"

#include <QApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>

using namespace CategoryModelTest;

namespace {

class ContactCategoryView : public CategoryModelFixture {
public:
    void TearDown() override
    {
        // The frame works on the shared model, so it has to go before the base fixture takes its
        // own state down.
        Frame.reset();
        CategoryModelFixture::TearDown();
    }
    // A frame over the shared model, registered and built.
    TFamContactCategory& Open()
    {
        Shared().Load();
        Frame = std::make_unique<TFamContactCategory>();
        Frame->SetDataMgrContactCategory(&Shared());
        // Registering the frame lets later changes to the shared model reach its tree. Without it
        // the tests that compare a live tree with a fresh one would look at a tree nobody updates.
        Shared().SetActiveContactCategory(Frame.get());
        Frame->resize(300, 400);
        Frame->GenerateTreeView();
        return *Frame;
    }
    // The structure: one line per node in tree order, indented by depth.
    static QStringList Structure(const TFamContactCategory& frame)
    {
        QStringList lines;
        for (QTreeWidgetItem* node : frame.NodesInOrder()) {
            // Counts the parents above the node: an account root has depth 0 and a top-level
            // category depth 1. C1 below P1 has depth 2 and so prints as four spaces and
            // "C1|C1|1".
            int depth = 0;
            for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
                ++depth;
            const PContactCategoryData data = TFamContactCategory::NodeData(node);
            const QString id = data->IsRoot() ? (data->CloudAccount ? QStringLiteral("cloud") : QStringLiteral("local"))
                                              : data->ContactCategoryID;
            // The last part looks the node up again by account and key. A key whose index entry is
            // gone or leads to another node gets "|unindexed", so comparing structures also checks
            // the index.
            lines << QString(depth * 2, QLatin1Char(' ')) + id + QLatin1Char('|') + node->text(0) + QLatin1Char('|') +
                         QString::number(data->OrderIndex) +
                         (frame.NodeOf(data->CloudAccount, data->ContactCategoryID) == node ? QString()
                                                                                             : QStringLiteral("|unindexed"));
        }
        return lines;
    }
    // The structure of a frame built now over a freshly loaded model.
    QStringList FreshStructure()
    {
        // Uses its own model and its own frame, so the result owes nothing to earlier incremental
        // updates and can serve as the reference. The model is declared first because the frame,
        // which points to it, must be destroyed before it.
        TDataMgrContactCategory fresh;
        fresh.Load();
        TFamContactCategory frame;
        frame.SetDataMgrContactCategory(&fresh);
        frame.GenerateTreeView();
        return Structure(frame);
    }
    // Answers parent@order straight from the account's table, past every model: "S2@2" is second
    // below S2, "@4" is fourth at the top level, and "?" means there is no such row. Deleted rows
    // are found too, as the query does not look at DeleteFlag.
    QString StoredParent(bool cloud, const QString& key)
    {
        QString parent = QStringLiteral("?");
        Task(cloud).SQLStream(QStringLiteral("SELECT ParentID, OrderIndex FROM ContactCategory WHERE ContactCategoryID = :k"),
                              {{QStringLiteral("k"), key}}, [&](Platform::TSqlStatement& st) {
                                  // NULL and empty text both mean the top level.
                                  parent = (st.ColumnIsNull(0) ? QString() : st.ColumnText(0)) +
                                           QLatin1Char('@') + st.ColumnText(1);
                              });
        return parent;
    }
    std::unique_ptr<TFamContactCategory> Frame;
};

TEST_F(ContactCategoryView, EmptyModelGivesTwoRootsCloudFirstDefaultBold)
{
    TFamContactCategory& frame = Open();
    // The captions are taken from the nodes themselves, so this line fixes only the number of
    // nodes, their order and their order indexes, not the wording.
    EXPECT_EQ(Structure(frame), (QStringList{QStringLiteral("cloud|") + frame.CloudAccountNode()->text(0) + "|1",
                                              QStringLiteral("local|") + frame.LocalAccountNode()->text(0) + "|2"}));
    auto* delegate = static_cast<TContactCategoryDelegate*>(frame.tvContactCategory->itemDelegate());
    EXPECT_TRUE(delegate->StyleOf(frame.tvContactCategory->indexFromItem(frame.CloudAccountNode())).font.bold());
    EXPECT_FALSE(delegate->StyleOf(frame.tvContactCategory->indexFromItem(frame.LocalAccountNode())).font.bold());
    // With no category chosen, the selection answers an empty key and the cloud account.
    EXPECT_EQ(frame.GetSelectedContactCategoryID(), QString());
    EXPECT_TRUE(frame.GetSelectedCloudAccount());
}

TEST_F(ContactCategoryView, AwkwardRowsEndUnderTheirParentsOrTheirRoot)
{
    // A child listed before its parent, a missing parent, a cycle A->B->A,
    // a self-parent and a parent key of the other account.
    Seed(true, QStringLiteral("C1"), QStringLiteral("P1"), 1);
    Seed(true, QStringLiteral("P1"), QVariant(), 2);
    Seed(true, QStringLiteral("ORPHAN"), QStringLiteral("MISSING"), 3);
    Seed(true, QStringLiteral("A"), QStringLiteral("B"), 4);
    // A and B name each other as parent, so neither can be reached from a root. The build has to
    // break the cycle somewhere or both would be lost.
    Seed(true, QStringLiteral("B"), QStringLiteral("A"), 5);
    Seed(true, QStringLiteral("SELF"), QStringLiteral("SELF"), 6);
    Seed(false, QStringLiteral("L1"), QStringLiteral("P1"), 1);
    TFamContactCategory& frame = Open();
    const QStringList structure = Structure(frame);
    EXPECT_EQ(structure, FreshStructure());
    // P1 comes later in the order than its child, yet C1 must still end up two levels deep below
    // it.
    EXPECT_TRUE(structure.contains(QStringLiteral("    C1|C1|1"))) << structure.join('\n').toStdString();
    EXPECT_TRUE(structure.contains(QStringLiteral("  ORPHAN|ORPHAN|3")));
    EXPECT_TRUE(structure.contains(QStringLiteral("  SELF|SELF|6")));
    // P1 exists only in the cloud account. Parents are looked up within one account, so L1 goes to
    // the top level of the local one.
    EXPECT_TRUE(structure.contains(QStringLiteral("  L1|L1|1")));
    // Leaves open which of the two ends on top: each must appear exactly once, at any depth.
    EXPECT_EQ(structure.filter(QStringLiteral("A|A|")).size() + structure.filter(QStringLiteral("B|B|")).size(), 2);
    // Seven seeded rows and two account roots make 9, so no row is lost or shown twice.
    EXPECT_EQ(frame.NodesInOrder().size(), 9);
    // A second build without a change builds nothing.
    frame.GenerateTreeView();
    EXPECT_EQ(frame.BuildCount(), 1);
}

struct TEnterCase {
    const char* Name;
    // Used as the index into the select array of the test, so both must keep the same order.
    int Selection; // 0 none, 1 cloud root, 2 local root, 3 category S2
    Qt::KeyboardModifiers Modifiers;
    QString Parent;  // stored parent@order of the new row; empty: no row
    QString Shifted; // stored order of S3 after
};

class ContactCategoryEnter : public ContactCategoryView, public ::testing::WithParamInterface<TEnterCase> {};

TEST_P(ContactCategoryEnter, NewRowWhereTheTableSays)
{
    const TEnterCase& c = GetParam();
    Seed(true, QStringLiteral("S1"), QVariant(), 1);
    Seed(true, QStringLiteral("S2"), QVariant(), 2);
    Seed(true, QStringLiteral("S3"), QVariant(), 3);
    // Gives S2 a child with order 1, so that a new child of S2 has to take order 2.
    Seed(true, QStringLiteral("K1"), QStringLiteral("S2"), 1);
    TFamContactCategory& frame = Open();
    frame.show();
    QTreeWidgetItem* select[] = {nullptr, frame.CloudAccountNode(), frame.LocalAccountNode(),
                                 frame.NodeOf(true, QStringLiteral("S2"))};
    if (select[c.Selection])
        frame.tvContactCategory->setCurrentItem(select[c.Selection]);
    else
        frame.tvContactCategory->setCurrentItem(nullptr);
    const int before = Shared().MemData()->RecordCount();
    QTest::keyClick(frame.tvContactCategory, Qt::Key_Return, c.Modifiers);
    // An empty Parent marks a modifier that Enter must ignore. The test ends here, as there is no
    // new row and no editor to look at.
    if (c.Parent.isEmpty()) {
        EXPECT_EQ(Shared().MemData()->RecordCount(), before);
        return;
    }
    ASSERT_EQ(Shared().MemData()->RecordCount(), before + 1);
    // Enter selects the row it has made, so the selection leads to its key and its account, which
    // is the local one in the LocalRoot case.
    const PContactCategoryData data = frame.GetSelectedNodeData();
    ASSERT_TRUE(data);
    const bool cloud = data->CloudAccount;
    EXPECT_EQ(StoredParent(cloud, data->ContactCategoryID), c.Parent);
    // S3 is a cloud row in every case, so this also shows that a new local row leaves the cloud
    // order alone.
    EXPECT_EQ(StoredParent(true, QStringLiteral("S3")), c.Shifted);
    EXPECT_TRUE(frame.tvContactCategory->Editing());
    auto* editor = frame.tvContactCategory->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    // Escape ends the edit but does not take the row back: it stays with an empty subject, and the
    // fresh tree below must show it too.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(frame.tvContactCategory->Editing());
    EXPECT_EQ(Shared().GetSubject(cloud, data->ContactCategoryID), QString());
    EXPECT_EQ(Structure(frame), FreshStructure());
}

// S1, S2 and S3 start at 1, 2 and 3. After S2 the new row takes 3 and pushes S3 to 4; before S2 it
// takes 2, and S3 again moves to 4. With nothing or the cloud root selected it is appended as 4.
// As a child it takes 2 behind K1, and the top level does not move.
INSTANTIATE_TEST_SUITE_P(
    Table, ContactCategoryEnter,
    ::testing::Values(TEnterCase{"NoneAny", 0, Qt::ShiftModifier, "@4", "@3"},
                      TEnterCase{"CloudRoot", 1, Qt::NoModifier, "@4", "@3"},
                      TEnterCase{"LocalRoot", 2, Qt::ControlModifier, "@1", "@3"},
                      TEnterCase{"After", 3, Qt::NoModifier, "@3", "@4"},
                      TEnterCase{"Before", 3, Qt::ShiftModifier, "@2", "@4"},
                      TEnterCase{"Child", 3, Qt::ControlModifier, "S2@2", "@3"},
                      TEnterCase{"Alt", 3, Qt::AltModifier, "", ""},
                      TEnterCase{"CtrlShift", 3, Qt::ControlModifier | Qt::ShiftModifier, "", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ContactCategoryView, DropTable)
{
    Seed(true, QStringLiteral("P"), QVariant(), 1);
    Seed(true, QStringLiteral("C"), QStringLiteral("P"), 1);
    Seed(true, QStringLiteral("G"), QStringLiteral("C"), 1);
    Seed(true, QStringLiteral("Q"), QVariant(), 2);
    Seed(false, QStringLiteral("L"), QVariant(), 1);
    TFamContactCategory& frame = Open();
    // Only L is a local key here, so any other key is looked up in the cloud account.
    const auto node = [&](const char* key) { return frame.NodeOf(QString::fromLatin1(key) != "L", QString::fromLatin1(key)); };
    const QStringList stored = Stored(true);
    // Refused: onto itself, its parent, a descendant, the other account, a
    // root dragged.
    EXPECT_FALSE(frame.DropNode(node("C"), node("C")));
    EXPECT_FALSE(frame.DropNode(node("C"), node("P")));
    // G lies below C, which lies below P, so this drop would close a cycle.
    EXPECT_FALSE(frame.DropNode(node("P"), node("G")));
    EXPECT_FALSE(frame.DropNode(node("C"), node("L")));
    EXPECT_FALSE(frame.DropNode(node("C"), frame.LocalAccountNode()));
    EXPECT_FALSE(frame.DropNode(frame.CloudAccountNode(), node("Q")));
    // A refused drop must not write anything, so the stored cloud rows equal the copy taken before
    // the first attempt.
    EXPECT_EQ(Stored(true), stored);

    // Onto its account root: top level with the next free order index.
    EXPECT_TRUE(frame.DropNode(node("C"), frame.CloudAccountNode()));
    // P holds 1 and Q holds 2, so C gets 3. G stays below C and moves with it, which the structure
    // check covers.
    EXPECT_EQ(StoredParent(true, QStringLiteral("C")), QStringLiteral("@3"));
    EXPECT_EQ(Rows(Shared()), FreshRows());
    EXPECT_EQ(Structure(frame), FreshStructure());

    // A frame over a private copy: the shared model hears the move.
    TDataMgrContactCategory copy;
    // The picker is not the registered frame. Its drop goes through the private copy, yet the
    // store, the shared model and the registered frame must all show it afterwards.
    copy.Clone(Shared(), true);
    TFamContactCategory picker;
    picker.SetDataMgrContactCategory(&copy);
    picker.GenerateTreeView(true);
    EXPECT_TRUE(picker.DropNode(picker.NodeOf(true, QStringLiteral("G")), picker.NodeOf(true, QStringLiteral("Q"))));
    // Q has no children yet, so G becomes its first with order 1.
    EXPECT_EQ(StoredParent(true, QStringLiteral("G")), QStringLiteral("Q@1"));
    EXPECT_EQ(Rows(Shared()), FreshRows());
    EXPECT_EQ(Structure(frame), FreshStructure());
}

TEST_F(ContactCategoryView, DeleteAsksAndDropsTheSubTree)
{
    Seed(true, QStringLiteral("P"), QVariant(), 1);
    Seed(true, QStringLiteral("C"), QStringLiteral("P"), 1);
    Seed(true, QStringLiteral("G"), QStringLiteral("C"), 1);
    TFamContactCategory& frame = Open();
    frame.tvContactCategory->setCurrentItem(frame.NodeOf(true, QStringLiteral("C")));
    TScopedMessageBoxes boxes;
    // The first click is answered with No and must leave the stored rows as they were. The second,
    // answered with Yes, does the delete.
    boxes.Boxes.PushAnswer(idNo);
    const QStringList stored = Stored(true);
    frame.brbDeleteClick();
    EXPECT_EQ(Stored(true), stored);
    // The category and the one below it.
    EXPECT_EQ(boxes.Boxes.Texts(), QStringList{DeleteQuestion(1, 2)});
    boxes.Boxes.PushAnswer(idYes);
    frame.brbDeleteClick();
    // Deleting only flags the row. C keeps its parent and order in the table.
    EXPECT_EQ(StoredParent(true, QStringLiteral("C")), QStringLiteral("P@1"));
    int flags = 0;
    // The sum reaches 2 only if both C, which was selected, and G below it carry the flag.
    Task(true).SQLStream(QStringLiteral("SELECT SUM(DeleteFlag) FROM ContactCategory WHERE ContactCategoryID IN ('C','G')"),
                         {}, [&](Platform::TSqlStatement& st) { flags = st.ColumnText(0).toInt(); });
    EXPECT_EQ(flags, 2);
    EXPECT_EQ(frame.NodeOf(true, QStringLiteral("C")), nullptr);
    EXPECT_EQ(frame.NodeOf(true, QStringLiteral("G")), nullptr);
    // A later update of a dropped key changes nothing.
    const QStringList structure = Structure(frame);
    TFormMgrContactCategoryEdit edit;
    // The edit can still load G because its row is only flagged. Passing it to the frame must not
    // bring back a node the tree has dropped.
    ASSERT_TRUE(edit.GetContactCategoryEdit(true, QStringLiteral("G")));
    frame.SyncUpdateContactCategory(&edit);
    EXPECT_EQ(Structure(frame), structure);
}

TEST_F(ContactCategoryView, OnlyTheUsersExpandAndCollapseAreStored)
{
    Seed(true, QStringLiteral("P"), QVariant(), 1);
    Seed(true, QStringLiteral("C"), QStringLiteral("P"), 1);
    auto* states = Center->DataMgr<TDataMgrContactCategoryTree>(dmContactCategoryTree);
    ASSERT_TRUE(states);
    TFamContactCategory& frame = Open();
    EXPECT_FALSE(states->GetExpanded(true, QStringLiteral("P")));
    // A change of the expanded state outside a build counts as the user's and is stored at once.
    frame.NodeOf(true, QStringLiteral("P"))->setExpanded(true);
    EXPECT_TRUE(states->GetExpanded(true, QStringLiteral("P")));
    // A rebuild restores it and stores nothing.
    Shared().Load();
    // Reloading the model makes the next GenerateTreeView build again, hence a build count of 2. P
    // must then open from its stored state.
    states->SetExpanded(true, QStringLiteral("C"), false);
    frame.GenerateTreeView();
    EXPECT_EQ(frame.BuildCount(), 2);
    EXPECT_TRUE(frame.NodeOf(true, QStringLiteral("P"))->isExpanded());
    frame.NodeOf(true, QStringLiteral("P"))->setExpanded(false);
    EXPECT_FALSE(states->GetExpanded(true, QStringLiteral("P")));
}

TEST_F(ContactCategoryView, LiveTreeEqualsFreshTreeAfterRandomSteps)
{
    // The fixed seed gives the same rows and steps on every run, so a failing step can be
    // repeated.
    QRandomGenerator random(44);
    // Indexed by the cloud flag: 0 holds the local keys, 1 the cloud keys.
    QStringList keys[2];
    for (int i = 0; i < 60; ++i) {
        const bool cloud = i % 2 == 0;
        const QString key = QStringLiteral("K%1").arg(i);
        QVariant parent;
        // Picks 4 and 5 leave the parent null, as does pick 0 while the account has no keys yet.
        // Even numbers go to the cloud account, so K(i+2) is in the same account as K(i) and
        // K(i+1) in the other.
        const int pick = int(random.bounded(6));
        if (pick == 0 && !keys[cloud].isEmpty())
            parent = keys[cloud][random.bounded(int(keys[cloud].size()))];
        else if (pick == 1)
            parent = QStringLiteral("K%1").arg(i + 2); // listed before its parent
        else if (pick == 2)
            parent = QStringLiteral("MISSING");
        else if (pick == 3)
            parent = QStringLiteral("K%1").arg(i + 1); // other account's key
        // Orders run from 1 to 5 over 60 rows, so siblings can share an order. The live and the
        // fresh tree must then settle ties alike.
        Seed(cloud, key, parent, int(random.bounded(5)) + 1);
        keys[cloud] << key;
    }
    Seed(true, QStringLiteral("CA"), QStringLiteral("CB"), 1);
    Seed(true, QStringLiteral("CB"), QStringLiteral("CA"), 1);
    Seed(true, QStringLiteral("SELF"), QStringLiteral("SELF"), 1);
    TFamContactCategory& frame = Open();
    ASSERT_EQ(Structure(frame), FreshStructure());
    // A second model that the frame does not use. What it changes has to reach the shared model
    // and the live tree by notification.
    TDataMgrContactCategory other;
    other.Load();
    TScopedMessageBoxes boxes;
    for (int step = 0; step < 150; ++step) {
        const bool cloud = random.bounded(2) == 0;
        const int rows = Shared().MemData()->RecordCount();
        // Picks a random key of one account from the shared model's rows, or an empty string if it
        // has none. Key and target are drawn separately and may be the same row.
        const auto anyKey = [&](bool account) -> QString {
            QStringList ids;
            const TMemData& data = *Shared().MemData();
            for (int row = 0; row < data.RecordCount(); ++row)
                if (data.ValueAt(row, Shared().FCloudAccount->Index()).toBool() == account)
                    ids << data.ValueAt(row, Shared().FContactCategoryID->Index()).toString();
            return ids.isEmpty() ? QString() : ids[random.bounded(int(ids.size()))];
        };
        const QString key = anyKey(cloud);
        const QString target = anyKey(cloud);
        // Brings the second model up to date with the store, as the previous step may have gone
        // through the frame or a restore.
        other.Load();
        switch (random.bounded(8)) {
        case 0:
            other.NewContactCategory(cloud, random.bounded(2) ? target : QString(), int(random.bounded(4)) + 1);
            break;
        case 1:
            if (!key.isEmpty())
                other.SaveSubject(cloud, key, QStringLiteral("名%1").arg(step));
            break;
        case 2:
            if (!key.isEmpty() && !target.isEmpty())
                other.ExchageOrderIndex(cloud, key, target);
            break;
        case 3:
            // The target may be the key itself or lie below it, so this step can also produce
            // self-parents and cycles for the tree to cope with.
            if (!key.isEmpty())
                other.SetParentIDOrderIndex(cloud, key, int(random.bounded(4)) + 1,
                                            random.bounded(3) ? target : QString());
            break;
        case 4:
            // Deletes only while more than 20 rows are left, so that later steps still have
            // something to work on.
            if (!key.isEmpty() && rows > 20)
                other.DeleteContactCategory(cloud, key);
            break;
        case 5: {
            // Restore whatever sits in the recycle bin.
            QStringList deleted;
            Task(cloud).SQLStream(QStringLiteral("SELECT ContactCategoryID FROM ContactCategory WHERE DeleteFlag = 1"),
                                  {}, [&](Platform::TSqlStatement& st) { deleted << st.ColumnText(0); });
            if (!deleted.isEmpty())
                TFormMgrContactCategoryEdit::RestoreContactCategoryEdit(cloud, deleted[random.bounded(int(deleted.size()))]);
            break;
        }
        case 6:
            if (QTreeWidgetItem* node = frame.NodeOf(cloud, key)) {
                frame.tvContactCategory->setCurrentItem(node);
                random.bounded(2) ? frame.brbMoveUpClick() : frame.brbMoveDownClick();
            }
            break;
        case 7:
            // The answer is not checked, since a random drop may well be refused. Both trees must
            // agree either way.
            if (QTreeWidgetItem* node = frame.NodeOf(cloud, key))
                frame.DropNode(node, target.isEmpty() ? (cloud ? frame.CloudAccountNode() : frame.LocalAccountNode())
                                                     : frame.NodeOf(cloud, target));
            break;
        }
        // Comparing after each step makes the message name the first step at which the live tree
        // went wrong.
        ASSERT_EQ(Structure(frame), FreshStructure()) << "step " << step;
    }
    // The tree was built once, by Open. Had any step rebuilt it, the comparison would say nothing
    // about the incremental updates.
    EXPECT_EQ(frame.BuildCount(), 1);
}

} // namespace

namespace {

TEST_F(ContactCategoryView, ChainOfTwentyThousandBuildsWithoutRecursion)
{
    // One statement makes 20000 rows: C00000 is at the top level and each later row is the child
    // of the one before it. A build that called itself once per level would nest 20000 calls deep
    // here.
    Task(true).SQLExce(QStringLiteral(
        "WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i < 19999) INSERT INTO ContactCategory "
        "(ContactCategoryID, Subject, ParentID, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) SELECT "
        "printf('C%05d', i), 'c' || i, CASE WHEN i = 0 THEN NULL ELSE printf('C%05d', i - 1) END, 1, 0, 1000, 1000, 0 "
        "FROM N"));
    // Adds a self-parent whose subject is 100000 right-to-left override characters, so the build
    // also meets a very long caption that draws nothing plain.
    Seed(true, QStringLiteral("SELF"), QStringLiteral("SELF"), 2, 0, QString(100000, QChar(0x202E)));
    TFamContactCategory& frame = Open();
    // The 20000 chain rows, SELF and the two account roots.
    EXPECT_EQ(frame.NodesInOrder().size(), 20003);
    int depth = 0;
    for (QTreeWidgetItem* up = frame.NodeOf(true, QStringLiteral("C19999")); up; up = up->parent())
        ++depth;
    // The loop counts the node itself, so the result is the 20000 nodes of the chain plus the
    // cloud root.
    EXPECT_EQ(depth, 20001);
    EXPECT_EQ(frame.NodeOf(true, QStringLiteral("SELF"))->parent(), frame.CloudAccountNode());
}

} // namespace
