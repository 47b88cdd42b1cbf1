// The expanded nodes of the contact category tree: a node never set reads
// collapsed, states survive a rebuild and a restart, the accounts keep
// separate states, and only a stored 1 reads expanded.
#include "ContactStoreFixture.h"

#include "contacts/store/DataMgr.ContactCategoryTree.h"
#include "contacts/store/SQLite.ContactCategoryTree.h"

using namespace ContactStoreFixture;

namespace {

class ContactCategoryTreeState : public TContactDb {
protected:
    void SetUp() override
    {
        // The base class runs first because Db is used right after it. The table is then created
        // only if the database does not have it yet.
        TContactDb::SetUp();
        Db.SQLExce(QStringLiteral("CREATE TABLE IF NOT EXISTS ContactCategoryTree(KeyID NVARCHAR(100) NOT NULL, "
                                  "Expanded INT NULL, PRIMARY KEY (KeyID))"));
    }
};

TEST_F(ContactCategoryTreeState, KeysAndStates)
{
    // The account prefix is part of the stored KeyID, so another form would no longer find states
    // saved earlier.
    EXPECT_EQ(TDataMgrContactCategoryTree::KeyOf(true, QStringLiteral("K")), QStringLiteral("-1-K"));
    EXPECT_EQ(TDataMgrContactCategoryTree::KeyOf(false, QStringLiteral("K")), QStringLiteral("0-K"));

    TDataMgrContactCategoryTree states(&Db);
    EXPECT_FALSE(states.GetExpanded(true, QStringLiteral("NEVER")));
    // The same key gets opposite states in the two accounts, so a mix-up would show in either
    // check.
    states.SetExpanded(true, QStringLiteral("K"), true);
    states.SetExpanded(false, QStringLiteral("K"), false);
    EXPECT_TRUE(states.GetExpanded(true, QStringLiteral("K")));
    EXPECT_FALSE(states.GetExpanded(false, QStringLiteral("K")));

    // Written behind the back of the first model, with values and keys it never set itself.
    Db.SQLExce(QStringLiteral("INSERT INTO ContactCategoryTree (KeyID, Expanded) VALUES ('-1-SEVEN', 7), "
                              "('0-NULL', NULL), ('0-ONE', 1)"));
    // A second model on the same database stands for the program after a restart; it has only what
    // Load reads from the table.
    TDataMgrContactCategoryTree restarted(&Db);
    restarted.Load();
    // SEVEN holds 7 and NULL holds no value, so both read collapsed. ONE is stored for the local
    // account alone, so the cloud node of that name reads as never set.
    const struct {
        bool Cloud;
        const char* Key;
        bool Expanded;
    } cases[] = {
        {true, "K", true}, {false, "K", false}, {true, "SEVEN", false},
        {false, "NULL", false}, {false, "ONE", true}, {true, "ONE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(restarted.GetExpanded(c.Cloud, QLatin1String(c.Key)), c.Expanded);
    }
    // The pattern matches just the two K rows. Setting a node collapsed keeps its row with a 0 and
    // does not delete it.
    EXPECT_EQ(Rows(Db, QStringLiteral("SELECT KeyID, Expanded FROM ContactCategoryTree WHERE KeyID LIKE '%K'")),
              QStringLiteral("t:-1-K|i:1\nt:0-K|i:0"));
}

} // namespace
