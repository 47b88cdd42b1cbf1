// The category writes killed in a child process at seeded random
// statements: after each kill the rows are all as before or all changed,
// and the file is sound.
#include "ContactStoreFixture.h"
#include "TestSupport.h"

#include "contacts/store/SQLite.ContactCategory.h"
#include "contacts/store/SQLite.ContactCategoryLink.h"

#include <QFile>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace ContactStoreFixture;

namespace {

// The result serves twice in Run: it caps the number of kills, and it is the limit up to which
// each statement gets a kill of its own.
int KillCount()
{
    return TestSupport::KillRounds(30, 4);
}

// Each test seeds Db and hands one write to Run, which replays it on copies of the database file.
// Db itself takes no part in the write.
class ContactCategoryKill : public TContactDb {
protected:
    QString Base() const { return FHome.filePath(QStringLiteral("Data/Local/Task.db")); }

    // Categories and links, the link keys left out (a save makes new ones).
    static QString State(TDMSQLite& db)
    {
        // The fixed sort orders make the text comparable between two files that hold the same
        // rows.
        return Rows(db, QStringLiteral("SELECT * FROM ContactCategory ORDER BY ContactCategoryID")) +
               QStringLiteral("\n--\n") +
               Rows(db, QStringLiteral("SELECT ContactID, ContactCategoryID, DeleteFlag, CreateDT, UpdateDT, "
                                       "ClientModify FROM ContactCategoryLink ORDER BY ContactID, "
                                       "ContactCategoryID"));
    }

    // Runs the scenario once to the end for its statement count and final state, then once per
    // kill on a fresh copy. CreateDT and UpdateDT are part of the compared state, so a scenario
    // must write the same times in the child as in the reference run.
    void Run(const std::function<void(TDMSQLite&)>& scenario)
    {
        // Only the main database file is copied, so the connection is closed first; content still
        // held in a side file would be missed.
        Db.Disconnect();
        const QString before = FHome.filePath(QStringLiteral("before.db"));
        // QFile::copy does not overwrite, so a file left from before has to go first.
        QFile::remove(before);
        ASSERT_TRUE(QFile::copy(Base(), before));
        // The reference run: its statement count and the state after it.
        const QString reference = FHome.filePath(QStringLiteral("reference.db"));
        QFile::remove(reference);
        ASSERT_TRUE(QFile::copy(before, reference));
        TDMSQLite db;
        db.Connect(before, false);
        const QString old = State(db);
        db.Disconnect();
        db.Connect(reference, false);
        // The counter is attached after Connect and detached before State, so only the scenario's
        // own statements count. The child attaches its counter at the same point, which makes
        // statement k the same one in both runs.
        TStatementCounter total;
        TraceStatements(db, &total);
        scenario(db);
        TraceStatements(db, nullptr);
        const QString changed = State(db);
        db.Disconnect();
        // If the scenario changed nothing, the two accepted states would be equal and the check
        // after a kill would prove little.
        ASSERT_NE(old, changed);
        ASSERT_GT(total.Count, 2);

        // The fixed seed repeats the same kill points from run to run while the statement count
        // stays the same.
        std::mt19937 random(20261213);
        std::uniform_int_distribution<qint64> at(1, total.Count);
        const int kills = int(std::min<qint64>(KillCount(), total.Count));
        for (int i = 0; i < kills; ++i) {
            // With a limit of 30 and 12 statements, k runs from 1 to 12 and each statement is hit
            // once. With 500 statements there are 30 random picks, which may repeat.
            const qint64 k = total.Count <= KillCount() ? i + 1 : at(random);
            SCOPED_TRACE(testing::Message() << "killed at statement " << k << " of " << total.Count);
            const QString killed = FHome.filePath(QStringLiteral("killed.db"));
            QFile::remove(killed);
            ASSERT_TRUE(QFile::copy(before, killed));
            // The child opens its own connection, because an SQLite connection must not be carried
            // into another process.
            const int status = RunChild([&] {
                TDMSQLite child;
                child.Connect(killed, false);
                TStatementCounter counter;
                counter.KillAt = k;
                TraceStatements(child, &counter);
                scenario(child);
            });
            // Checked first, since the wait macros below only make sense for the status of a child
            // that ran.
            ASSERT_NE(status, TestSupport::NoChildStatus);
            // A child that ends by itself never reached statement k, so a normal exit fails the
            // test as well.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
            TDMSQLite after;
            // Opening the file lets SQLite recover from the interrupted transaction, so the state
            // read here is the one the next user of the file would find.
            after.Connect(killed, false);
            EXPECT_EQ(Rows(after, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("t:ok"));
            const QString state = State(after);
            // Both states are accepted because the kill may fall before or after the commit takes
            // effect; a mixture of the two is the failure.
            EXPECT_TRUE(state == old || state == changed);
            after.Disconnect();
        }
    }

    // Must be called before Run, which disconnects Db.
    void Seed(const QString& sql) { Db.SQLExce(sql); }
};

TEST_F(ContactCategoryKill, DeleteOfADeepSubTree)
{
    // A path of 500 under K0.
    Seed(QStringLiteral("WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i < 499) INSERT INTO "
                        "ContactCategory (ContactCategoryID, Subject, ParentID, OrderIndex, DeleteFlag, CreateDT, "
                        "UpdateDT, ClientModify) SELECT 'K' || i, 'S', CASE WHEN i = 0 THEN NULL ELSE 'K' || (i - 1) "
                        "END, 1, 0, 1000, 1000, 0 FROM N"));
    Run([](TDMSQLite& db) {
        QStringList keys;
        TSQLiteContactCategory(&db).DeleteContactCategory(QStringLiteral("K0"), keys);
    });
}

TEST_F(ContactCategoryKill, RestoreOfTheDeepestCategory)
{
    // The same chain K0 to K499 as in the delete test, but with DeleteFlag 1 on each row. K499 is
    // the far end, with 499 ancestors in the bin above it.
    Seed(QStringLiteral("WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i < 499) INSERT INTO "
                        "ContactCategory (ContactCategoryID, Subject, ParentID, OrderIndex, DeleteFlag, CreateDT, "
                        "UpdateDT, ClientModify) SELECT 'K' || i, 'S', CASE WHEN i = 0 THEN NULL ELSE 'K' || (i - 1) "
                        "END, 1, 1, 1000, 1000, 0 FROM N"));
    Run([](TDMSQLite& db) { TSQLiteContactCategory(&db).RestoreContactCategory(QStringLiteral("K499")); });
}

TEST_F(ContactCategoryKill, SaveOfFiftyMemberships)
{
    // Sixty categories, C0 to C59, of which only C0 to C49 are saved as memberships below.
    Seed(QStringLiteral("WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i < 59) INSERT INTO "
                        "ContactCategory (ContactCategoryID, Subject, ParentID, OrderIndex, DeleteFlag, CreateDT, "
                        "UpdateDT, ClientModify) SELECT 'C' || i, 'S', NULL, i, 0, 1000, 1000, 0 FROM N"));
    // The two old links cover both special cases: C55 is live but not in the saved list, and C3 is
    // in the list but its link is marked deleted.
    Seed(QStringLiteral("INSERT INTO ContactCategoryLink (ContactCategoryLinkID, ContactID, ContactCategoryID, "
                        "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES ('L1', 'X', 'C55', 0, 1000, 1000, 0), "
                        "('L2', 'X', 'C3', 1, 1000, 1000, 0)"));
    QStringList keys;
    for (int i = 0; i < 50; ++i)
        keys << QStringLiteral("C%1").arg(i);
    Run([keys](TDMSQLite& db) { TSQLiteContactCategoryLink(&db).Save(QStringLiteral("X"), keys); });
}

TEST_F(ContactCategoryKill, RenumberOfCollidingSiblings)
{
    // Integer division gives the 1000 siblings their positions in pairs: C0000 and C0001 share 0,
    // C0998 and C0999 share 499.
    Seed(QStringLiteral("WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i < 999) INSERT INTO "
                        "ContactCategory (ContactCategoryID, Subject, ParentID, OrderIndex, DeleteFlag, CreateDT, "
                        "UpdateDT, ClientModify) SELECT printf('C%04d', i), 'S', 'P', i / 2, 0, 1000, 1000, 0 FROM "
                        "N"));
    Run([](TDMSQLite& db) { TSQLiteContactCategory(&db).CorrectOrderIndex(); });
}

// The shifts and swaps of the category trees and their models.
TEST_F(ContactCategoryKill, ShiftOfThreeHundredSiblings)
{
    // Top-level rows alternate between a NULL and an empty parent, at positions 1 to 300, and
    // every third one, 100 in all, is in the bin.
    Seed(QStringLiteral("WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i < 299) INSERT INTO "
                        "ContactCategory (ContactCategoryID, Subject, ParentID, OrderIndex, DeleteFlag, CreateDT, "
                        "UpdateDT, ClientModify) SELECT printf('C%04d', i), 'S', CASE WHEN i % 2 = 0 THEN NULL ELSE "
                        "'' END, i + 1, i % 3 = 0, 1000, 1000, 0 FROM N"));
    Run([](TDMSQLite& db) {
        TDragContactCategoryList list;
        TSQLiteContactCategory(&db).IncOrderIndex(QString(), 1, list, 1);
    });
}

TEST_F(ContactCategoryKill, ExchangeOfTwoPositions)
{
    // A swap cut in half would leave A and B on the same position, which matches neither accepted
    // state.
    Seed(QStringLiteral("INSERT INTO ContactCategory (ContactCategoryID, Subject, ParentID, OrderIndex, DeleteFlag, "
                        "CreateDT, UpdateDT, ClientModify) VALUES ('A', 'S', NULL, 1, 0, 1000, 1000, 0), ('B', 'S', "
                        "NULL, 2, 0, 1000, 1000, 0)"));
    Run([](TDMSQLite& db) { TSQLiteContactCategory(&db).ExchageOrderIndex(QStringLiteral("A"), QStringLiteral("B")); });
}

} // namespace
