// The shared category model against a recording frame: loads, the top
// level held as the root key, the tree parents over cycles and missing
// parents, changes made through a picker's private model, through buffers
// without an owner, through the recycle bin and through the shared model
// itself, refused moves, and the reload after a restore.
#include "ContactCategoryModelFixture.h"

#include "contacts/store/DragContactCategoryList.h"
#include "contacts/store/SQLite.ContactCategory.h"

#include <QRegularExpression>

#include <functional>
#include <typeinfo>

using namespace CategoryModelTest;

namespace {

// Takes its own copy, so expected lists can be written in reading order and still match row lists
// that come sorted.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

// Cloud: A > A1 > A11, B (empty parent), C (stored root key), Q > Q1 (in
// the bin), P > P1 (both in the bin), the cycle X > Y > Z > X and O under
// a key no row has. Local: L > L1 and a category A of its own.
class CategoryModel : public CategoryModelFixture {
public:
    // Has to run before the model loads. The optional flag after the position puts a row in the
    // bin, which leaves ten live cloud rows and three live local ones.
    void SeedTrees()
    {
        Seed(true, QStringLiteral("A"), QVariant(), 1);
        Seed(true, QStringLiteral("A1"), QStringLiteral("A"), 1);
        Seed(true, QStringLiteral("A11"), QStringLiteral("A1"), 1);
        // A has a null parent, B an empty one and C the root key itself: three stored forms that
        // must all load as the top level.
        Seed(true, QStringLiteral("B"), QStringLiteral(""), 2);
        Seed(true, QStringLiteral("C"), CloudRootID, 3);
        Seed(true, QStringLiteral("Q"), QVariant(), 4);
        Seed(true, QStringLiteral("Q1"), QStringLiteral("Q"), 1, 1);
        Seed(true, QStringLiteral("P"), QVariant(), 5, 1);
        Seed(true, QStringLiteral("P1"), QStringLiteral("P"), 1, 1);
        // Each of the three has another one as its parent, so walking up from any of them never
        // meets a root.
        Seed(true, QStringLiteral("X"), QStringLiteral("Z"), 1);
        Seed(true, QStringLiteral("Y"), QStringLiteral("X"), 1);
        Seed(true, QStringLiteral("Z"), QStringLiteral("Y"), 1);
        Seed(true, QStringLiteral("O"), QStringLiteral("missing"), 1);
        Seed(false, QStringLiteral("L"), QVariant(), 1);
        Seed(false, QStringLiteral("L1"), QStringLiteral("L"), 1);
        // The key repeats the cloud account's A on purpose, because keys are unique only within an
        // account. The different subject shows which of the two rows a lookup found.
        Seed(false, QStringLiteral("A"), QVariant(), 2, 0, QStringLiteral("local A"));
    }
};

TEST_F(CategoryModel, LoadHoldsTheTopLevelAsTheRootKeyAndEveryTreeEnds)
{
    // Seeding alone does not load the model, which is why it still reports itself as not loaded
    // below.
    SeedTrees();
    EXPECT_FALSE(Shared().Loaded());
    const qint32 token = Shared().ModifyToken();
    Shared().Load();
    EXPECT_EQ(Shared().ModifyToken(), token + 1);
    // Each entry gives account, key, subject, parent and position. The parent is the stored one,
    // so O still names its missing parent and X its place in the cycle; the binned Q1, P and P1 do
    // not appear.
    EXPECT_EQ(Rows(Shared()), Sorted({"c A|A|cloud|1", "c A1|A1|A|1", "c A11|A11|A1|1", "c B|B|cloud|2",
                                      "c C|C|cloud|3", "c O|O|missing|1", "c Q|Q|cloud|4", "c X|X|Z|1", "c Y|Y|X|1",
                                      "c Z|Z|Y|1", "l A|local A|local|2", "l L|L|local|1", "l L1|L1|L|1"}));
    // The cycle and the missing parent hang at the root.
    EXPECT_EQ(TreeParents(Shared()),
              Sorted({"c A1>A", "c A11>A1", "c A>cloud", "c B>cloud", "c C>cloud", "c O>cloud", "c Q>cloud",
                      "c X>cloud", "c Y>cloud", "c Z>cloud", "l A>local", "l L1>L", "l L>local"}));
    // The stored parents still contain the cycle, so only the tree parents can give a walk to the
    // root that ends.
    EXPECT_TRUE(TreeEnds(Shared()));
    // Key A exists in both accounts and the account flag decides which is read. P is in the bin,
    // so the model does not hold it and the subject comes back empty.
    EXPECT_EQ(Shared().GetSubject(false, QStringLiteral("A")), QStringLiteral("local A"));
    EXPECT_EQ(Shared().GetSubject(true, QStringLiteral("P")), QString());

    // A new top-level category: the root key in the model, the empty text
    // on disk; it is the current row.
    const QString key = Shared().NewContactCategory(true, QString(), Shared().GetMaxOrderIndex(true, QString()));
    // The fields read the current row, so these checks need the new category to be current without
    // a locate call.
    EXPECT_EQ(Shared().FContactCategoryID->AsString(), key);
    EXPECT_EQ(Shared().FParentID->AsString(), CloudRootID);
    // Live top-level rows end at 4 with Q, but P in the bin holds 5, so the next free position is
    // 6.
    EXPECT_EQ(Shared().FOrderIndex->AsInteger(), 6);
    // The new row starts with an empty subject as well as an empty parent, hence the three bars in
    // a row.
    EXPECT_TRUE(Stored(true).contains(key + QStringLiteral("||") + QStringLiteral("|6|0|") +
                                      QString::number(DateTimeToSeconds(Now)) + QStringLiteral("|1")));

    // A hidden account is left out.
    Center->SetLocalAccountHide(true);
    // The hidden account drops out on this load.
    Shared().Load();
    EXPECT_FALSE(Rows(Shared()).join(QLatin1Char(' ')).contains(QStringLiteral("l ")));
}

TEST_F(CategoryModel, CloneTakesOneAccountAndTheTreeFollowsMoves)
{
    SeedTrees();
    Shared().Load();
    TDataMgrContactCategory picker;
    // The flag picks the account: false copies the three local rows and leaves the cloud ones
    // behind.
    picker.Clone(Shared(), false);
    EXPECT_EQ(Rows(picker), Sorted({"l A|local A|local|2", "l L1|L1|L|1", "l L|L|local|1"}));
    // A second clone replaces the rows; if it added to them the count would be 6.
    picker.Clone(Shared(), false); // held once
    EXPECT_EQ(picker.MemData()->RecordCount(), 3);

    // Breaking the cycle by a move puts the other two back under it.
    ASSERT_TRUE(Shared().SetParentIDOrderIndex(true, QStringLiteral("X"), 7, QString()));
    // Only X was moved. Y still names X and Z still names Y, so their tree parents must go from
    // the root back to the stored ones as soon as X has a way to the root.
    EXPECT_EQ(TreeParents(Shared()).filter(QRegularExpression("^c [XYZ]>")),
              (QStringList{"c X>cloud", "c Y>X", "c Z>Y"}));
    // FreshRows gives the rows of a new load, so this shows that the model in memory agrees with
    // the disk without being reloaded.
    EXPECT_EQ(Rows(Shared()), FreshRows());
}

// ----------------------------------------------------- changes and the frame

struct TFanOutCase {
    // Also becomes part of the test's name, so it must be unique and hold only characters that
    // GoogleTest allows there.
    const char* Name;
    std::function<void(class CategoryFanOut&)> Prepare; // before the snapshot
    std::function<void(class CategoryFanOut&)> Run;
    // The exact calls in their order; an empty list means that the frame must hear nothing.
    QStringList Frame; // "%new" stands for the key a case made
    // Whether the shared model's token differs after Run; by how much is not checked.
    bool TokenRaised;
    std::function<void(class CategoryFanOut&)> Check;
};

// GoogleTest finds this by argument lookup and prints the case by name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const TFanOutCase& c, std::ostream* out)
{
    *out << c.Name;
}

// Sets up the shared model with a recording frame and a picker holding a copy of the cloud
// account. A case changes data through one of them or through a buffer, and the test compares the
// shared model, the frame's calls and the token.
class CategoryFanOut : public CategoryModel, public ::testing::WithParamInterface<TFanOutCase> {
public:
    // The order matters: the load needs the seeded rows, and the clone copies what the shared
    // model holds at that moment.
    void SetUp() override
    {
        CategoryModel::SetUp();
        SeedTrees();
        Shared().Load();
        Shared().SetActiveContactCategory(&Frame);
        Picker.Clone(Shared(), true);
    }

    // A buffer of the stored row, renamed and saved without an owner.
    void RenameByBuffer(bool cloud, const QString& key, const QString& subject)
    {
        // Saving with nullptr names no model as the source, so the shared model can learn of the
        // change only by being told. The field is set between EditCache and PostCache. An ASSERT
        // here leaves only this helper, not the calling test.
        TFormMgrContactCategoryEdit edit;
        ASSERT_TRUE(edit.GetContactCategoryEdit(cloud, key));
        edit.EditCache();
        edit.FSubject->SetAsString(subject);
        edit.PostCache();
        edit.SaveContactCategoryEdit(nullptr);
    }
    // Reads the cloud account only and ignores the result of the locate call, so the key must be
    // one the shared model holds.
    QString Order(const QString& key)
    {
        Shared().LocateContactCategory(true, key);
        return QString::number(Shared().FOrderIndex->AsInteger());
    }
    // A successful call also makes the row current; several checks rely on that and read FParentID
    // or FTreeParentID straight afterwards.
    bool Holds(bool cloud, const QString& key) { return Shared().LocateContactCategory(cloud, key); }

    TRecordingFrame Frame;
    TDataMgrContactCategory Picker;
    // Set by the cases that create a category, since the key is not known until Run has made it.
    QString NewKey;
    // Both accounts as stored after Prepare and before Run, for checks that nothing was written.
    QStringList StoredBefore;
};

TEST_P(CategoryFanOut, SharedModelFrameAndToken)
{
    // One body serves all the cases. The comparison with a fresh load and the walk to the root
    // apply to each of them, whatever its own Check adds.
    const TFanOutCase& c = GetParam();
    if (c.Prepare)
        c.Prepare(*this);
    // Drops calls recorded during SetUp and Prepare, so that only those of Run are compared.
    Frame.Calls.clear();
    StoredBefore = Stored(true) + Stored(false);
    const qint32 token = Shared().ModifyToken();
    c.Run(*this);
    // Works on a copy because the parameter is const, and fills in the key only now because Run
    // sets NewKey.
    QStringList frame = c.Frame;
    frame.replaceInStrings(QStringLiteral("%new"), NewKey);
    EXPECT_EQ(Frame.Calls, frame);
    // Changes that arrive from a picker or a buffer leave the token alone. Changes made in the
    // shared model itself, and reloads such as the one after a restore, raise it.
    EXPECT_EQ(Shared().ModifyToken() != token, c.TokenRaised);
    EXPECT_EQ(Rows(Shared()), FreshRows());
    QString stuck;
    // On failure the message names where the walk to the root got stuck.
    EXPECT_TRUE(TreeEnds(Shared(), &stuck)) << stuck.toStdString();
    if (c.Check)
        c.Check(*this);
}

const QString Root = CloudRootID;

INSTANTIATE_TEST_SUITE_P(
    Cases, CategoryFanOut,
    ::testing::Values(
        TFanOutCase{"RenameInAPicker", {},
                    [](CategoryFanOut& f) { f.Picker.SaveSubject(true, "A", "Kunden"); }, {"update A"}, false,
                    [](CategoryFanOut& f) {
                        EXPECT_EQ(f.Shared().GetSubject(true, "A"), QStringLiteral("Kunden"));
                        // The local category with the same key must keep its subject.
                        EXPECT_EQ(f.Shared().GetSubject(false, "A"), QStringLiteral("local A"));
                    }},
        TFanOutCase{"NewInAPicker", {},
                    [](CategoryFanOut& f) { f.NewKey = f.Picker.NewContactCategory(true, "A", 2); },
                    {"update %new"}, false,
                    [](CategoryFanOut& f) {
                        // Also makes the new row current, which the next line depends on.
                        ASSERT_TRUE(f.Holds(true, f.NewKey));
                        EXPECT_EQ(f.Shared().FTreeParentID->AsString(), QStringLiteral("A"));
                    }},
        TFanOutCase{"DeleteWithChildrenInAPicker", {},
                    [](CategoryFanOut& f) {
                        // The result lists the category itself first and then everything below it,
                        // and the frame is given the same keys.
                        EXPECT_EQ(f.Picker.DeleteContactCategory(true, "A"), (QStringList{"A", "A1", "A11"}));
                    },
                    {"delete A: A,A1,A11"}, false,
                    [](CategoryFanOut& f) {
                        EXPECT_FALSE(f.Holds(true, "A1"));
                        // The local A shares the deleted key and must survive.
                        EXPECT_TRUE(f.Holds(false, "A"));
                    }},
        TFanOutCase{"MoveInAPickerThenTheTreeAnnouncesIt", {},
                    [](CategoryFanOut& f) {
                        // A1 holds position 1 under A, so B goes to 2, the value that the check
                        // expects.
                        ASSERT_TRUE(f.Picker.SetParentIDOrderIndex(
                            true, "B", TDataMgrContactCategory::GetMaxOrderIndex(true, "A"), "A"));
                        TFormMgrContactCategoryEdit edit;
                        ASSERT_TRUE(edit.GetContactCategoryEdit(true, "B"));
                        // The move itself only tells the frame of an updated row. This separate
                        // call, with a buffer read back from the stored row, is what produces the
                        // "move B under A" entry.
                        f.Center->NotifySyncUpdateContactCategoryMoveToAddChild(&f.Picker, true, "A", &edit);
                    },
                    {"update B", "move B under A"}, false,
                    [](CategoryFanOut& f) { EXPECT_EQ(f.Order("B"), QStringLiteral("2")); }},
        TFanOutCase{"ExchangeInAPicker", {},
                    [](CategoryFanOut& f) { EXPECT_TRUE(f.Picker.ExchageOrderIndex(true, "A", "B")); },
                    {"update A", "update B", "order A,B"}, false,
                    [](CategoryFanOut& f) {
                        // A was at 1 and B at 2. Each row is announced with its new position
                        // before the new order of the pair is.
                        EXPECT_EQ(f.Order("A"), QStringLiteral("2"));
                        EXPECT_EQ(f.Order("B"), QStringLiteral("1"));
                    }},
        // The bin's P shifts too; its buffer is ignored.
        TFanOutCase{"ShiftInAPicker", {},
                    [](CategoryFanOut& f) {
                        TDragContactCategoryList list;
                        // Shifts the top level by 1 from position 2 on: B goes from 2 to 3, C from
                        // 3 to 4, Q from 4 to 5, while A at 1 stays.
                        f.Picker.IncOrderIndex(true, "", list, 1, 2);
                        // B, C, Q and the binned P make four, one more than the updates the frame
                        // hears.
                        EXPECT_EQ(list.Count(), 4);
                    },
                    {"update B", "update C", "update Q"}, false,
                    [](CategoryFanOut& f) {
                        // The three positions are joined as text, so 3, 4 and 5 read "345".
                        EXPECT_EQ(f.Order("B") + f.Order("C") + f.Order("Q"), QStringLiteral("345"));
                        // The picker holds the cloud account only, so the shared rows are filtered
                        // down to it before comparing.
                        EXPECT_EQ(f.Rows(f.Picker), f.Rows(f.Shared()).filter(QRegularExpression("^c ")));
                    }},
        TFanOutCase{"RenameThroughABufferWithoutOwner", {},
                    [](CategoryFanOut& f) { f.RenameByBuffer(true, "A1", "Lieferanten"); }, {"update A1"}, false,
                    [](CategoryFanOut& f) {
                        EXPECT_EQ(f.Shared().GetSubject(true, "A1"), QStringLiteral("Lieferanten"));
                    }},
        TFanOutCase{"RenameOfTheOtherAccountsSameKey", {},
                    [](CategoryFanOut& f) { f.RenameByBuffer(false, "A", "renamed"); }, {"update A"}, false,
                    [](CategoryFanOut& f) {
                        // A buffer carries its account along with the key; if the key alone were
                        // matched, this cloud row could be renamed instead.
                        EXPECT_EQ(f.Shared().GetSubject(true, "A"), QStringLiteral("A"));
                        EXPECT_EQ(f.Shared().GetSubject(false, "A"), QStringLiteral("renamed"));
                    }},
        TFanOutCase{"NewThroughABufferWithoutOwner", {},
                    [](CategoryFanOut& f) {
                        TFormMgrContactCategoryEdit edit;
                        // The parent is given as empty text, while the model must hold the root
                        // key, as the check shows.
                        edit.NewContactCategoryEdit(true, "", 9);
                        edit.SaveContactCategoryEdit(nullptr);
                        f.NewKey = edit.ContactCategoryID();
                        edit.SaveContactCategoryEdit(nullptr); // announced twice, held once
                    },
                    {"update %new", "update %new"}, false,
                    [](CategoryFanOut& f) {
                        ASSERT_TRUE(f.Holds(true, f.NewKey));
                        EXPECT_EQ(f.Shared().FParentID->AsString(), Root);
                    }},
        TFanOutCase{"BufferInTheRecycleBinIsIgnored", {},
                    [](CategoryFanOut& f) { f.RenameByBuffer(true, "P", "binned"); }, {}, false,
                    [](CategoryFanOut& f) { EXPECT_FALSE(f.Holds(true, "P")); }},
        TFanOutCase{"NewBufferMarkedRemovedIsIgnored", {},
                    [](CategoryFanOut& f) {
                        TFormMgrContactCategoryEdit edit;
                        edit.NewContactCategoryEdit(true, "", 9);
                        edit.EditCache();
                        // 2 is the flag that purged rows carry on disk, as the purge case shows,
                        // against 1 for rows in the bin.
                        edit.FDeleteFlag->SetAsInteger(2);
                        edit.PostCache();
                        edit.SaveContactCategoryEdit(nullptr);
                        f.NewKey = edit.ContactCategoryID();
                    },
                    {}, false, [](CategoryFanOut& f) { EXPECT_FALSE(f.Holds(true, f.NewKey)); }},
        TFanOutCase{"EditOfAHiddenAccountChangesNothing",
                    [](CategoryFanOut& f) {
                        // The load after hiding removes the local rows from the shared model; the
                        // later edit of L must not bring one back.
                        f.Center->SetLocalAccountHide(true);
                        f.Shared().Load();
                    },
                    [](CategoryFanOut& f) { f.RenameByBuffer(false, "L", "hidden"); }, {}, false,
                    [](CategoryFanOut& f) { EXPECT_FALSE(f.Holds(false, "L")); }},
        TFanOutCase{"RestoreOfAChildWithItsRecycledParent", {},
                    [](CategoryFanOut& f) {
                        // P1's parent is in the bin too, so both come back: a restored child needs
                        // a live parent to hang under.
                        EXPECT_EQ(TFormMgrContactCategoryEdit::RestoreContactCategoryEdit(true, "P1").size(), 2);
                    },
                    {"restored P,P1"}, true,
                    [](CategoryFanOut& f) {
                        ASSERT_TRUE(f.Holds(true, "P1"));
                        EXPECT_EQ(f.Shared().FTreeParentID->AsString(), QStringLiteral("P"));
                    }},
        TFanOutCase{"RestoreOfAChildUnderALiveParent", {},
                    [](CategoryFanOut& f) { TFormMgrContactCategoryEdit::RestoreContactCategoryEdit(true, "Q1"); },
                    {"restored Q1"}, true, [](CategoryFanOut& f) { EXPECT_TRUE(f.Holds(true, "Q1")); }},
        TFanOutCase{"PurgeFromTheRecycleBin", {},
                    [](CategoryFanOut& f) {
                        TFormMgrContactCategoryEdit::PhysicsDeleteContactCategoryEdit(true, "P");
                    },
                    {"delete P: P,P1"}, false,
                    [](CategoryFanOut& f) {
                        const QString stamp = QString::number(DateTimeToSeconds(Now));
                        // Purged rows stay in the table with flag 2 and a new time stamp, so they
                        // can still be looked up there.
                        EXPECT_TRUE(f.Stored(true).contains("P|P|<null>|5|2|" + stamp + "|1"));
                        EXPECT_TRUE(f.Stored(true).contains("P1|P1|P|1|2|" + stamp + "|1"));
                    }},
        // A live row that synchronised data put under a binned category
        // leaves the model when that category is purged.
        TFanOutCase{"PurgeCatchesALiveRowBelow",
                    [](CategoryFanOut& f) {
                        // Written straight to the database, past the models, so the load below is
                        // needed before the shared model sees C under P1.
                        f.Task(true).SQLExce("UPDATE ContactCategory SET ParentID = 'P1' WHERE ContactCategoryID = "
                                             "'C'");
                        f.Shared().Load();
                    },
                    [](CategoryFanOut& f) {
                        TFormMgrContactCategoryEdit::PhysicsDeleteContactCategoryEdit(true, "P");
                    },
                    {"delete P: C,P,P1"}, false, [](CategoryFanOut& f) { EXPECT_FALSE(f.Holds(true, "C")); }},
        TFanOutCase{"RenameInTheSharedModel", {},
                    [](CategoryFanOut& f) { EXPECT_TRUE(f.Shared().SaveSubject(true, "B", "b")); }, {}, true,
                    [](CategoryFanOut& f) { EXPECT_EQ(f.Shared().GetSubject(true, "B"), QStringLiteral("b")); }},
        TFanOutCase{"ExchangeWithAMissingKeyWritesNothing", {},
                    [](CategoryFanOut& f) { EXPECT_FALSE(f.Shared().ExchageOrderIndex(true, "A", "P")); }, {},
                    true,
                    [](CategoryFanOut& f) { EXPECT_EQ(f.Stored(true) + f.Stored(false), f.StoredBefore); }},
        TFanOutCase{"ExchangeInTheSharedModel", {},
                    [](CategoryFanOut& f) { EXPECT_TRUE(f.Shared().ExchageOrderIndex(true, "B", "C")); }, {}, true,
                    [](CategoryFanOut& f) { EXPECT_EQ(f.Order("B") + f.Order("C"), QStringLiteral("32")); }},
        TFanOutCase{"DeleteInTheSharedModel", {},
                    [](CategoryFanOut& f) { f.Shared().DeleteContactCategory(true, "A1"); }, {}, true,
                    [](CategoryFanOut& f) { EXPECT_FALSE(f.Holds(true, "A11")); }},
        TFanOutCase{"NothingReachesAModelNotLoaded",
                    [](CategoryFanOut& f) {
                        // A closed model counts as not loaded, so the changes below must neither
                        // fill it nor reach the frame.
                        f.Shared().MemData()->Close();
                    },
                    [](CategoryFanOut& f) {
                        // A rename, a restore and a delete, each of which tells the frame
                        // something when the shared model is loaded. The raised token that the
                        // case expects comes from the load at the end.
                        f.Picker.SaveSubject(true, "A", "x");
                        TFormMgrContactCategoryEdit::RestoreContactCategoryEdit(true, "Q1");
                        f.Picker.DeleteContactCategory(true, "B");
                        // The model stays closed; a fresh load is what the check compares.
                        f.Shared().Load();
                    },
                    {}, true, {}}),
    [](const ::testing::TestParamInfo<TFanOutCase>& info) { return std::string(info.param.Name); });

// ------------------------------------------------------------ refused moves

TEST_F(CategoryModel, MovesThatWouldBreakTheTreeAreRefused)
{
    // The first half tries moves that must change neither disk nor model; the second half makes
    // legal moves that look similar.
    SeedTrees();
    Shared().Load();
    struct TMove {
        const char* Key;
        QString Parent;
    };
    // All are tried in the cloud account. L and the local root do exist, but only in the other
    // account, so a lookup by key alone would wrongly accept them.
    const TMove refused[] = {
        {"A", "A"},         // under itself
        {"A", "A1"},        // under a child
        {"A", "A11"},       // under a grandchild
        {"A", "L"},         // under a category of the other account only
        {"A", "nope"},      // under an unknown key
        {"A", LocalRootID}, // under the other account's root
        {"A", "P"},         // under a category in the recycle bin
        {"X", "Y"},         // around a cycle that synchronised data made
        {"nope", "B"},      // a category the model does not hold
    };
    // Taken once before the loop; since each refused move must leave no trace, the same lists hold
    // for all of them.
    const QStringList stored = Stored(true) + Stored(false);
    const QStringList rows = Rows(Shared());
    for (const TMove& move : refused) {
        SCOPED_TRACE(std::string(move.Key) + " under " + move.Parent.toStdString());
        EXPECT_FALSE(Shared().SetParentIDOrderIndex(true, move.Key, 9, move.Parent));
        EXPECT_EQ(Stored(true) + Stored(false), stored);
        EXPECT_EQ(Rows(Shared()), rows);
    }

    // Under the account root: the top level at the next free position.
    const int next = Shared().GetMaxOrderIndex(true, CloudRootID);
    // The live top-level rows end at 4, but the binned P occupies 5.
    EXPECT_EQ(next, 6);
    ASSERT_TRUE(Shared().SetParentIDOrderIndex(true, "A11", next, CloudRootID));
    // A move to the account root is stored as a null parent, whereas a new top-level category is
    // stored with empty text; both load as the root key.
    EXPECT_TRUE(Stored(true).contains("A11|A11|<null>|6|0|" + QString::number(DateTimeToSeconds(Now)) + "|1"));
    // Under a live category of its account, and back under a former child.
    EXPECT_TRUE(Shared().SetParentIDOrderIndex(true, "A", 1, "B"));
    // A11 was below A at first, but it has been at the top level since the move above, so this
    // makes no cycle. The result is the chain A11 > B > A > A1.
    EXPECT_TRUE(Shared().SetParentIDOrderIndex(true, "B", 1, "A11"));
    EXPECT_EQ(Rows(Shared()), FreshRows());
    EXPECT_TRUE(TreeEnds(Shared()));
}

// ------------------------------------------------------------ hostile cases

// A frame that goes away (unregistering itself) while it is told of a
// swap hears nothing more of it.
class TLeavingFrame : public TRecordingFrame {
public:
    // Must be set before the frame is registered, because the first update uses it.
    TDataMgrContactCategory* Model = nullptr;
    void SyncUpdateContactCategory(TDataMgrBase* edit) override
    {
        // Records first and unregisters second, so the call during which the frame leaves is still
        // in the list.
        TRecordingFrame::SyncUpdateContactCategory(edit);
        Model->SetActiveContactCategory(nullptr);
    }
};

TEST_F(CategoryModel, AFrameThatLeavesWhileToldHearsNoMore)
{
    SeedTrees();
    Shared().Load();
    TLeavingFrame frame;
    frame.Model = &Shared();
    Shared().SetActiveContactCategory(&frame);
    TDataMgrContactCategory picker;
    picker.Clone(Shared(), true);
    ASSERT_TRUE(picker.ExchageOrderIndex(true, "A", "B"));
    // A swap normally gives "update A", "update B" and "order A,B". The frame has to be looked up
    // again before each call, since it is gone after the first.
    EXPECT_EQ(frame.Calls, QStringList{"update A"});
    // The shared model still takes over both new positions, even though nobody is listening any
    // more.
    EXPECT_EQ(Rows(Shared()), FreshRows());
}

// Every operation on a database that refuses writes raises and leaves the
// models as they were (the token aside) and tells the frame nothing.
TEST_F(CategoryModel, AFailedWriteLeavesTheModelsAsTheyWere)
{
    SeedTrees();
    Shared().Load();
    TRecordingFrame frame;
    Shared().SetActiveContactCategory(&frame);
    TDataMgrContactCategory picker;
    picker.Clone(Shared(), true);
    const QStringList shared = Rows(Shared());
    const QStringList picked = Rows(picker);
    // With query_only set, SQLite refuses writes on this connection while reads go on working. It
    // is set for the cloud database, the account that all the operations below use.
    Task(true).SQLiteConnection().ExecScript(QStringLiteral("PRAGMA query_only = 1;"));
    // Each of these would be accepted on a writable database, so an exception can be put down to
    // the refused write.
    const std::function<void(TDataMgrContactCategory&)> operations[] = {
        [](TDataMgrContactCategory& m) { m.NewContactCategory(true, "A", 2); },
        [](TDataMgrContactCategory& m) { m.SaveSubject(true, "A", "x"); },
        [](TDataMgrContactCategory& m) { m.DeleteContactCategory(true, "A"); },
        [](TDataMgrContactCategory& m) { m.ExchageOrderIndex(true, "A", "B"); },
        [](TDataMgrContactCategory& m) { m.SetParentIDOrderIndex(true, "B", 2, "A"); },
        [](TDataMgrContactCategory& m) {
            TDragContactCategoryList list;
            m.IncOrderIndex(true, "", list, 1, 1);
        },
    };
    // Pointers, so that the trace can tell the picker from the shared model by address.
    for (TDataMgrContactCategory* model : {&Shared(), &picker}) {
        for (size_t i = 0; i < std::size(operations); ++i) {
            SCOPED_TRACE(testing::Message() << "operation " << i << (model == &picker ? " in the picker" : ""));
            EXPECT_ANY_THROW(operations[i](*model));
            // Both models are compared whichever one ran the operation. Rows in memory may
            // therefore change only once the write has succeeded, or must be put back.
            EXPECT_EQ(Rows(Shared()), shared);
            EXPECT_EQ(Rows(picker), picked);
        }
    }
    EXPECT_EQ(frame.Calls, QStringList());
    // Writes are allowed again before the last comparison, which shows that model and disk never
    // drifted apart.
    Task(true).SQLiteConnection().ExecScript(QStringLiteral("PRAGMA query_only = 0;"));
    EXPECT_EQ(Rows(Shared()), FreshRows());
}

// ------------------------------------------------------------------ buffers

TEST_F(CategoryModel, BufferFillsFromAModelOrTheStoredRow)
{
    SeedTrees();
    Shared().Load();
    TFormMgrContactCategoryEdit edit;
    TDataMgrBase notACategoryModel;
    // The source comes in as a base pointer, so a wrong type is only noticed at run time and ends
    // in an exception.
    EXPECT_THROW(edit.GetContactCategoryEdit(&notACategoryModel, efsEdit), std::bad_cast);
    // A buffer is no valid source either, not even for itself.
    EXPECT_THROW(edit.GetContactCategoryEdit(static_cast<TDataMgrBase*>(&edit), efsEdit), std::bad_cast);

    // The buffer is filled from the model's current row, so the row has to be located first.
    ASSERT_TRUE(Shared().LocateContactCategory(true, "B"));
    edit.GetContactCategoryEdit(&Shared(), efsEdit);
    EXPECT_EQ(edit.EditFormState(), efsEdit);
    // B is stored with an empty parent; filled from a model, the buffer gets the root key that the
    // model holds.
    EXPECT_EQ(edit.FParentID->AsString(), CloudRootID);
    EXPECT_EQ(edit.FUpdateDT->AsDateTime(), SecondsToDateTime(OldStamp));
    EXPECT_TRUE(edit.CloudAccount());

    // A failed lookup also empties the buffer, which still held B, so an old row cannot be saved
    // by mistake.
    EXPECT_FALSE(edit.GetContactCategoryEdit(true, "nope"));
    EXPECT_EQ(edit.MemData()->RecordCount(), 0);
    // With no row in the buffer there is nothing to save, and this raises instead of passing
    // silently.
    EXPECT_THROW(edit.SaveContactCategoryEdit(nullptr), std::logic_error);
    ASSERT_TRUE(edit.GetContactCategoryEdit(false, "L1"));
    // The account changes with the row: the same buffer stood on the cloud account before.
    EXPECT_FALSE(edit.CloudAccount());
    EXPECT_EQ(edit.FParentID->AsString(), QStringLiteral("L"));
}

TEST_F(CategoryModel, DragListUpdateOfAnUnknownKeyChangesNothing)
{
    TDragContactCategoryList list;
    list.Add("A", "", 1);
    list.Add("B", "A", 2);
    EXPECT_FALSE(list.Update("nope", "X", 9));
    // The first parent is empty and the second is "A", so the joined text is "A" only if neither
    // has become "X".
    EXPECT_EQ(list.GetItem(0).ParentID + list.GetItem(1).ParentID, QStringLiteral("A"));
    // The entry was added as "B", so keys are matched without regard to case.
    EXPECT_TRUE(list.Update("b", "X", 9));
    EXPECT_EQ(list.GetItem(1).ParentID, QStringLiteral("X"));
    EXPECT_EQ(list.GetItem(1).OrderIndex, 9);
}

// ---------------------------------------------------------------- restores

TEST_F(CategoryModel, ReloadedAfterARestoreOnlyWhenLoaded)
{
    SeedTrees();
    // A model that nobody has loaded yet is left alone here; the reload must not load it for the
    // first time.
    Center->ReloadAfterRestore();
    EXPECT_FALSE(Shared().Loaded());
    Shared().Load();
    // Goes straight to the database after the load, so the shared model can only get to know it
    // through the reload.
    Seed(false, "R", QVariant(), 3);
    const qint32 token = Shared().ModifyToken();
    Center->ReloadAfterRestore();
    // Only a rise is required, so the reload is free to raise the token more than once.
    EXPECT_GT(Shared().ModifyToken(), token);
    EXPECT_TRUE(Shared().LocateContactCategory(false, "R"));
}

} // namespace
