// The Knowledge table class: sub-tree and ancestor operations on awkward
// trees (deep chains, wide levels, rings, self-parents, purged rows,
// NULL and empty top-level parents), order indexes, searching, the
// synchronisation set and a failure in the middle of a write.
#include "DaemonPause.h"
#include "KnowledgeFixture.h"
#include "StatementKill.h"
#include "TestSupport.h"

#include "knowledge/store/DataMgr.DragKnowledge.h"
#include "knowledge/store/SQLite.Knowledge.h"

#include <QRegularExpression>
#include <sqlcipher/sqlite3.h>

#include <QRandomGenerator>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace KnowledgeTest;

// Expected and actual table states are compared as one text: State() reads the rows, Step() moves
// the clock so that each operation leaves its own stamp, and With() derives the expected text from
// an earlier one. Because the whole table is in the text, a row changed by mistake fails the
// comparison just as a row left out does.
class KnowledgeTable : public KnowledgeFixture {
protected:
    // "key=flag/step" of every row in key order; step: the operation that
    // last stamped the row (0: the seed), with ClientModify 1 for every
    // stamped row.
    QString State()
    {
        QStringList rows;
        // Ordering by the first column makes the text depend on the keys alone and not on the
        // order in which the rows were inserted.
        Knowledge().SQLStream("SELECT KnowledgeID, DeleteFlag, UpdateDT, ClientModify FROM Knowledge ORDER BY 1", {},
                              [&rows](Platform::TSqlStatement& st) {
                                  const qint64 stamp = st.ColumnInt64(2);
                                  // NowSeconds() stays at the base time while the clock moves, so
                                  // a stamp of NowSeconds() + 60 gives 60 / 60 + 1 = 2, the second
                                  // operation. Seeded rows carry a stamp before the base and come
                                  // out as 0.
                                  const qint64 step = stamp >= NowSeconds() ? (stamp - NowSeconds()) / 60 + 1 : 0;
                                  // ClientModify must agree with the stamp: a row stamped in step
                                  // 2 without the mark, or a marked row with the old stamp, gets a
                                  // trailing "!", which matches no expected text. "B=0/2" is a
                                  // correct restore, "B=0/2!" one that would not be uploaded.
                                  const bool marked = st.ColumnInt64(3) == 1;
                                  rows << QStringLiteral("%1=%2/%3%4")
                                              .arg(st.ColumnText(0))
                                              .arg(st.ColumnInt64(1))
                                              .arg(step)
                                              .arg(marked == (step > 0) ? "" : "!");
                              });
        return rows.join(' ');
    }
    // Step(1) is the base time itself and Step(3) is 120 seconds later, the inverse of the
    // division in State().
    void Step(int step) { Clock.Set(Now.addSecs(60 * (step - 1))); }
    // The state with every listed key given flag/step; others as in base.
    static QString With(QString base, const QStringList& keys, const QString& flagStep)
    {
        // The word boundary and the "=" hold the match to the whole key, so "A" does not touch
        // "CA=0/0". The pattern takes one digit on either side of the slash, enough for flags 0 to
        // 2 and steps 0 to 3. A key that is not in the text is passed over silently, and the
        // comparison with State() then has to show the difference.
        for (const QString& key : keys)
            base.replace(QRegularExpression("\\b" + QRegularExpression::escape(key) + "=\\d/\\d"), key + "=" + flagStep);
        return base;
    }
    // Both ends are included, so Range("X", 0, 69) gives 70 keys. The padding to two digits makes
    // the order as text equal to the order as numbers: C02 comes before C10.
    static QStringList Range(const QString& prefix, int from, int to)
    {
        QStringList keys;
        for (int i = from; i <= to; ++i)
            keys << prefix + QString::number(i).rightJustified(2, '0');
        return keys;
    }
};

// One tree and what three operations in a row make of it. The three After lists build on one
// another: the restore starts from the deleted state and the purge from the restored one, so a row
// missing from a later list keeps the flag and step it had before.
struct TTreeCase {
    const char* Name;
    std::function<void(KnowledgeTable&)> Seed;
    // Top is deleted, Deepest is restored and Middle is purged, which exercises the walk down from
    // the top, the walk up to the root and a walk down from inside the tree.
    QString Top, Deepest, Middle;
    QStringList Listed;             // keys DeleteKnowledge lists, sorted
    QStringList AfterDelete1;       // rows with 1/1 after the delete (others as seeded)
    QStringList AfterRestore0;      // rows with 0/2 after the restore
    QStringList AfterPurge2;        // rows with 2/3 after the purge
};

// A delete and a purge go down from the given row, a restore goes up through its ancestors. Rings
// and self-parents would keep a walk going for ever if it did not notice rows it has already
// visited; purged rows must be passed through without being written.
TEST_F(KnowledgeTable, SubTreeOperationsOnAwkwardTrees)
{
    const QStringList chain = Range("C", 1, 20);
    const QStringList levels = Range("L", 1, 7);
    const QStringList wide = Range("X", 0, 69);
    const std::vector<TTreeCase> cases = {
        {"a chain of 20",
         [&](KnowledgeTable& t) {
             // Each key hangs under the one before it, so C20 is nineteen levels below C01.
             // Restoring C20 therefore brings back the whole chain, while purging C10 takes C10 to
             // C20, eleven rows.
             for (int i = 0; i < chain.size(); ++i)
                 t.Seed(chain[i], i == 0 ? QVariant() : QVariant(chain[i - 1]));
         },
         "C01", "C20", "C10", chain, chain, chain, Range("C", 10, 20)},
        {"70 descendants 8 levels down",
         [&](KnowledgeTable& t) {
             t.Seed("P", QVariant());
             for (int i = 0; i < levels.size(); ++i)
                 t.Seed(levels[i], i == 0 ? QString("P") : levels[i - 1]);
             // The 70 X rows are children of L07 and so eight levels below P. Restoring X69 needs
             // its ancestors but not its siblings: P, L01 to L07 and X69, nine rows. Purging L04
             // then takes L04 to L07 and all 70 X rows, 74 in total, whether they were in the bin
             // or just restored.
             for (int i = 0; i < wide.size(); ++i)
                 t.Seed(wide[i], QString("L07"), i + 1);
         },
         "P", "X69", "L04", QStringList{"P"} + levels + wide, QStringList{"P"} + levels + wide,
         QStringList{"P", "X69"} + levels, Range("L", 4, 7) + wide},
        {"a ring of three with a document below",
         [](KnowledgeTable& t) {
             // The parents run A to C, C to B and B to A, so there is no top. Going down from A
             // meets B and D, then C, then A again, and must end there with four keys listed once
             // each. Going up from D passes A, C and B before it returns to A.
             t.Seed("A", QString("C"));
             t.Seed("C", QString("B"));
             t.Seed("B", QString("A"));
             t.Seed("D", QString("A"));
         },
         "A", "D", "B", {"A", "B", "C", "D"}, {"A", "B", "C", "D"}, {"A", "B", "C", "D"}, {"A", "B", "C", "D"}},
        {"a row that is its own parent",
         [](KnowledgeTable& t) {
             // S is found among its own children and as its own ancestor. It must still be counted
             // once, so the delete, the restore and the purge report two rows each.
             t.Seed("S", QString("S"));
             t.Seed("T", QString("S"));
         },
         "S", "T", "S", {"S", "T"}, {"S", "T"}, {"S", "T"}, {"S", "T"}},
        {"a purged row inside the sub-tree",
         [](KnowledgeTable& t) {
             t.Seed("P1", QVariant());
             // Q1 already has DeleteFlag 2. The walk has to go through it to reach R1, downwards
             // from P1 as well as upwards from R1, yet Q1 is neither listed nor counted and keeps
             // its flag and old stamp.
             t.Seed("Q1", QString("P1"), 1, 2);
             t.Seed("R1", QString("Q1"));
         },
         "P1", "R1", "P1", {"P1", "R1"}, {"P1", "R1"}, {"P1", "R1"}, {"P1", "R1"}},
        {"NULL and empty top-level parents",
         [](KnowledgeTable& t) {
             t.Seed("N1", QVariant());
             // E1 is a top-level row like N1, just with an empty text as parent. Deleting N1 must
             // not reach it, and purging E1 must not take the other top-level rows with it. E1
             // goes from flag 0 straight to 2, since nothing deleted it before.
             t.Seed("E1", QString(""));
             t.Seed("N2", QString("N1"));
         },
         "N1", "N2", "E1", {"N1", "N2"}, {"N1", "N2"}, {"N1", "N2"}, {"E1"}},
    };
    for (const TTreeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // State() covers the whole table, so rows left by the previous case would turn up in every
        // comparison of this one.
        Knowledge().SQLExce("DELETE FROM Knowledge");
        c.Seed(*this);
        const QString seeded = State();
        TSQLiteKnowledge table(&Knowledge());

        Step(1);
        QStringList listed;
        EXPECT_EQ(table.DeleteKnowledge(c.Top, listed), c.Listed.size());
        // The deleted top comes first in the list, which callers can rely on. This has to be
        // checked before the sort below destroys the order; for the remaining keys no order is
        // promised, so they are compared sorted.
        EXPECT_EQ(listed.first(), c.Top);
        std::sort(listed.begin(), listed.end());
        QStringList expectedListed = c.Listed;
        std::sort(expectedListed.begin(), expectedListed.end());
        EXPECT_EQ(listed, expectedListed);
        const QString deleted = With(seeded, c.AfterDelete1, "1/1");
        EXPECT_EQ(State(), deleted);

        Step(2);
        // The restore starts at the deepest row and reports the rows it brought back, ancestors
        // included. Rows that were deleted with them but lie beside the path stay in the bin, as
        // the expected text shows.
        EXPECT_EQ(table.RestoreKnowledge(c.Deepest), c.AfterRestore0.size());
        EXPECT_EQ(table.Query().RecordCount(), c.AfterRestore0.size()) << "the restored rows stay in the query";
        const QString restored = With(deleted, c.AfterRestore0, "0/2");
        EXPECT_EQ(State(), restored);

        Step(3);
        // The purge works on a mixture of live and binned rows and moves both to flag 2 with the
        // stamp of the third step.
        EXPECT_EQ(table.PhysicsDeleteKnowledge(c.Middle), c.AfterPurge2.size());
        EXPECT_EQ(State(), With(restored, c.AfterPurge2, "2/3"));
    }
}

TEST_F(KnowledgeTable, RestoreAndPurgeAreUploadedAndAFailedWriteChangesNothing)
{
    // A is live, B and C below it are in the bin, and X is a separate row in the bin. A restore of
    // C thus has to write C and B but not A.
    Seed("A", QVariant());
    Seed("B", QString("A"), 1, 1);
    Seed("C", QString("B"), 1, 1);
    Seed("X", QVariant(), 2, 1);
    TSQLiteKnowledge table(&Knowledge());
    // Clearing the marks first gives an empty upload set, so the keys found later can come from
    // nothing but the restore and the purge.
    table.UpdateClientModifyFalse();
    table.LoadSyncKnowledge();
    EXPECT_EQ(table.Query().RecordCount(), 0);

    // Two rows, C and its ancestor B; A is live already, is not counted and, as the upload set
    // below shows, is not marked either.
    EXPECT_EQ(table.RestoreKnowledge("C"), 2);
    EXPECT_EQ(table.PhysicsDeleteKnowledge("X"), 1);
    EXPECT_TRUE(Center->ClientDataChange());
    table.LoadSyncKnowledge();
    QStringList keys;
    // FKnowledgeID reads the row the query stands on, so the loop moves the query itself and
    // collects the key before each Next().
    for (table.Query().First(); !table.Query().Eof(); table.Query().Next())
        keys << table.FKnowledgeID->AsString();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"B", "C", "X"}));
    EXPECT_EQ(K("C", "UpdateDT"), QString::number(NowSeconds()));

    // A failure in the middle of a sub-tree write leaves every row as it was.
    Knowledge().SQLExce("UPDATE Knowledge SET DeleteFlag = 0");
    // All rows are live at this point, so a delete or purge of A has to write A, B and C, and the
    // refusal at B falls inside the sub-tree.
    const QStringList before = Dump(Knowledge(), "Knowledge");
    // RAISE(ABORT) takes back the statement that touched B and nothing more. Rows written by an
    // earlier statement of the same operation return to their old state only when the operation
    // rolls back as a whole. Being a TEMP trigger, it belongs to this connection and leaves the
    // schema in the file alone.
    Knowledge().SQLiteConnection().ExecScript(
        "CREATE TEMP TRIGGER FailMiddle BEFORE UPDATE OF DeleteFlag ON main.Knowledge WHEN OLD.KnowledgeID = 'B' "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    QStringList listed;
    EXPECT_THROW(table.DeleteKnowledge("A", listed), Platform::TSqlError);
    // The caller's list stays empty on failure, so no key is reported as deleted when its row was
    // not.
    EXPECT_TRUE(listed.isEmpty());
    EXPECT_THROW(table.PhysicsDeleteKnowledge("A"), Platform::TSqlError);
    EXPECT_EQ(Dump(Knowledge(), "Knowledge"), before);
    // The trigger has to go before the next preparation, because setting DeleteFlag for the whole
    // table touches B as well and would be refused. It is created again once the flags are in
    // place.
    Knowledge().SQLiteConnection().ExecScript("DROP TRIGGER FailMiddle;");
    Knowledge().SQLExce("UPDATE Knowledge SET DeleteFlag = 1");
    Knowledge().SQLiteConnection().ExecScript(
        "CREATE TEMP TRIGGER FailMiddle BEFORE UPDATE OF DeleteFlag ON main.Knowledge WHEN OLD.KnowledgeID = 'B' "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    // Now the rows are in the bin, and the restore of C meets the refusal at B on its way up to A.
    const QStringList binned = Dump(Knowledge(), "Knowledge");
    EXPECT_THROW(table.RestoreKnowledge("C"), Platform::TSqlError);
    EXPECT_EQ(Dump(Knowledge(), "Knowledge"), binned);
    Knowledge().SQLiteConnection().ExecScript("DROP TRIGGER FailMiddle;");
}

TEST_F(KnowledgeTable, OrderIndexes)
{
    // GetMaxOrderIndex: the top level counts NULL and empty parents.
    Seed("T1", QVariant(), 2);
    // T2 and A share position 5, one with an empty parent and one with NULL. They collide only if
    // both kinds of parent count as the same top level.
    Seed("T2", QString(""), 5);
    Seed("A", QVariant(), 5);
    Seed("A1", QString("A"), 1);
    Seed("A2", QString("A"), 2);
    Seed("A3", QString("A"), 2, 1);
    Seed("A4", QString("A"), 5);
    Seed("B", QVariant(), 7);
    Seed("B1", QString("B"), 1);
    Seed("B2", QString("B"), 3);
    TSQLiteKnowledge table(&Knowledge());
    // The top level holds 2, 5, 5 and 7, so the next free position is 7 + 1. The empty key and the
    // key of the account's root both mean that level.
    EXPECT_EQ(table.GetMaxOrderIndex(""), 8);
    EXPECT_EQ(table.GetMaxOrderIndex(CloudRootID), 8);
    // A's children stand at 1, 2, 2 and 5, which gives 6. For a parent without children the first
    // position is 1.
    EXPECT_EQ(table.GetMaxOrderIndex("A"), 6);
    EXPECT_EQ(table.GetMaxOrderIndex("B1"), 1) << "a parent without children";

    // CorrectOrderIndex: 1, 2, 2, 5 -> 1, 2, 3, 4 (ties in the order of
    // their keys, as on every installation); only renumbered rows are
    // stamped, none marked to go up; B's children are left alone; the top
    // level (2, 5, 5, 7 over NULL and empty parents) is repaired.
    Clock.Set(Now.addSecs(60));
    const QString later = QString::number(NowSeconds() + 60);
    // Under A two rows change, A3 from 2 to 3 and A4 from 5 to 4. At the top level all four do: T1
    // from 2 to 1, A from 5 to 2, T2 from 5 to 3 and B from 7 to 4, with A before T2 by key.
    EXPECT_EQ(table.CorrectOrderIndex(), 2 + 4);
    // The values come back in the order of the keys passed in, so a caller names the keys in the
    // order it expects and reads ascending positions.
    const auto orders = [this](const QStringList& keys) {
        QStringList values;
        for (const QString& key : keys)
            values << K(key, "OrderIndex");
        return values.join(',');
    };
    EXPECT_EQ(orders({"A1", "A2", "A3", "A4"}), "1,2,3,4");
    // Positions 1 and 3 have a gap but no tie, and a gap alone is no reason to renumber.
    EXPECT_EQ(orders({"B1", "B2"}), "1,3");
    EXPECT_EQ(orders({"T1", "A", "T2", "B"}), "1,2,3,4");
    EXPECT_EQ(K("A1", "UpdateDT"), QString::number(OldStamp));
    EXPECT_EQ(K("A3", "UpdateDT"), later);
    // The new position is stamped but not marked for upload: the ties are broken by key, so
    // another installation with the same rows arrives at the same numbers itself.
    EXPECT_EQ(K("A3", "ClientModify"), "0");
    EXPECT_EQ(K("B2", "UpdateDT"), QString::number(OldStamp));
    EXPECT_EQ(table.CorrectOrderIndex(), 0) << "nothing left to repair";

    // ExchageOrderIndex swaps two rows, and nothing with an unknown key.
    const QStringList before = Dump(Knowledge(), "Knowledge");
    // A key without a row and a key paired with itself are both refused with false, and the dump
    // proves that no stamp was touched.
    EXPECT_FALSE(table.ExchageOrderIndex("A1", "NONE"));
    EXPECT_FALSE(table.ExchageOrderIndex("A1", "A1"));
    EXPECT_EQ(Dump(Knowledge(), "Knowledge"), before);
    EXPECT_TRUE(table.ExchageOrderIndex("A1", "A4"));
    EXPECT_EQ(orders({"A1", "A4"}), "4,1");

    // IncOrderIndex shifts every row at or after the position, reporting
    // each.
    TDragKnowledgeList shifted;
    // After the swap A's children are A4 at 1, A2 at 2, A3 at 3 and A1 at 4. From position 3 on, a
    // shift by 2 moves A3 to 5 and A1 to 6; A3 takes part although it is in the bin.
    EXPECT_EQ(table.IncOrderIndex("A", 3, 2, &shifted), 2);
    EXPECT_EQ(orders({"A4", "A2", "A3", "A1"}), "1,2,5,6");
    ASSERT_EQ(shifted.GetCount(), 2);
    EXPECT_EQ(shifted.GetItem(0).KnowledgeID, "A3");
    // The list reports the position after the shift, 5 and not 3, so a caller can update its own
    // copies without reading the table again.
    EXPECT_EQ(shifted.GetItem(0).OrderIndex, 5);
    EXPECT_EQ(shifted.GetItem(1).ParentID, "A");
}

// Documents removed for good (DeleteFlag 2) are in no tree: a shift of
// the siblings after a position, the start's repair and a swap leave them
// as they are, and a swap of two documents at one position writes nothing.
TEST_F(KnowledgeTable, RowsRemovedForGoodAreLeftAlone)
{
    // P, Q and E have no rows of their own here; siblings are grouped by the stored ParentID
    // alone. X stands between A and B, and Y shares position 1 with Q1, so each would change a
    // result if it were counted.
    Seed("A", QString("P"), 1);
    Seed("X", QString("P"), 2, 2);
    Seed("B", QString("P"), 3);
    Seed("Q1", QString("Q"), 1);
    Seed("Y", QString("Q"), 1, 2);
    Seed("Q2", QString("Q"), 2);
    Seed("E1", QString("E"), 1);
    Seed("E2", QString("E"), 1);
    TSQLiteKnowledge table(&Knowledge());
    Clock.Set(Now.addSecs(60));
    const QString later = QString::number(NowSeconds() + 60);
    // Positions and stamps of both purged rows joined into one text; taken before the three
    // operations and compared after them.
    const auto removed = [this] { return K("X", "OrderIndex") + K("X", "UpdateDT") + K("Y", "OrderIndex") + K("Y", "UpdateDT"); };
    const QString removedBefore = removed();

    const QStringList before = Dump(Knowledge(), "Knowledge");
    EXPECT_FALSE(table.ExchageOrderIndex("E1", "E2"));
    EXPECT_EQ(Dump(Knowledge(), "Knowledge"), before);

    TDragKnowledgeList shifted;
    // X stands at the starting position 2 but is passed over, so the one row shifted and reported
    // is B, from 3 to 4.
    EXPECT_EQ(table.IncOrderIndex("P", 2, 1, &shifted), 1);
    ASSERT_EQ(shifted.GetCount(), 1);
    EXPECT_EQ(shifted.GetItem(0).KnowledgeID, "B");
    EXPECT_EQ(K("B", "OrderIndex") + K("B", "UpdateDT"), "4" + later);

    // Q's live documents are at 1 and 2: nothing to repair there; E's two
    // at 1: the second moves on.
    EXPECT_EQ(table.CorrectOrderIndex(), 1);
    // Counting Y, Q would have a tie at 1 and Q2 would be renumbered; without it Q stays at 1 and
    // 2. P's live rows at 1 and 4 have a gap and no tie, which leaves E2's move from 1 to 2 as the
    // single change.
    EXPECT_EQ(K("Q1", "OrderIndex") + K("Q2", "OrderIndex") + K("E1", "OrderIndex") + K("E2", "OrderIndex"), "1212");
    EXPECT_EQ(K("Q1", "UpdateDT"), QString::number(OldStamp));
    EXPECT_EQ(removed(), removedBefore);
}

// The order repair reads no document's body: with a page of a body
// damaged (a document under a parent at position 2, whose parent and
// position are stored behind its body), the repair still renumbers the
// parents that need it, its own among them, and writes only the rows whose
// position changes, so the damaged row is left as it was.
TEST_F(KnowledgeTable, TheOrderRepairReadsNoBody)
{
    // P's children stand at 1, 3 and 3, and P3 will later fill position 2. Q's stand at 1, 1 and
    // 2, the last one in the bin. The top level at 1 and 2 is in order.
    Seed("P", QVariant(), 1);
    Seed("P1", QString("P"), 1);
    Seed("P4", QString("P"), 3);
    Seed("P5", QString("P"), 3);
    Seed("Q", QVariant(), 2);
    Seed("Q1", QString("Q"), 1);
    Seed("Q2", QString("Q"), 1);
    Seed("Q3", QString("Q"), 2, 1);
    // The body of P3 takes new pages at the end of the vacuumed file.
    Knowledge().SQLiteConnection().ExecScript("VACUUM;");
    // The page count before and after the insert tells which pages belong to the long body.
    const auto pages = [this] {
        qint64 count = 0;
        Knowledge().SQLStream("PRAGMA page_count", {}, [&count](Platform::TSqlStatement& st) { count = st.ColumnInt64(0); });
        return count;
    };
    const qint64 before = pages();
    Knowledge().SQLExce("INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, "
                        "DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES ('P3', 'P3', :b, 'P', "
                        "2, 25, 0, 0, 0, :c, :c, 0)",
                        {{"b", QStringLiteral("<p>%1</p>").arg(QString(40000, QLatin1Char('x')))}, {"c", OldStamp}});
    const qint64 added = pages() - before;
    // The run of new pages must be long enough for its middle to lie inside the body. With 10
    // pages before and 40 added, page 30 of the new pages 11 to 50 is hit, away from both ends of
    // the run.
    ASSERT_GE(added, 32);
    const QString file = Knowledge().DataBaseFileName();
    // The damage is done to the closed file, and the repair runs on a new connection: an open one
    // could still answer from the intact page in its cache. The file name is fetched while the
    // database is connected.
    Center->Disconnect();
    TestSupport::DamagePage(file, before + added / 2);
    TestSupport::ConnectDataCentre(*Center);

    Clock.Set(Now.addSecs(60));
    TSQLiteKnowledge table(&Knowledge());
    // Three rows change: P5 from 3 to 4, Q2 from 1 to 2 and Q3 from 2 to 3. P3 keeps position 2
    // and is not written.
    EXPECT_EQ(table.CorrectOrderIndex(), 3);
    EXPECT_EQ(K("Q1", "OrderIndex") + K("Q2", "OrderIndex") + K("Q3", "OrderIndex"), "123");
    // The gap at 2 belongs to P3. Had the repair left the damaged row out, P's children would have
    // come out as 1, 2 and 3.
    EXPECT_EQ(K("P1", "OrderIndex") + K("P4", "OrderIndex") + K("P5", "OrderIndex"), "134");
    EXPECT_EQ(K("Q2", "UpdateDT"), QString::number(NowSeconds() + 60));
    EXPECT_EQ(table.CorrectOrderIndex(), 0);
    // Reading the body does fail, which proves that the repair above got through by not touching
    // it and not because the damage missed.
    EXPECT_THROW(K("P3", "RemarkText"), Platform::TSqlError) << "the body is damaged";
}

TEST_F(KnowledgeTable, SearchingTakesWildcardsAndQuotesAsTypedAndTipsAreLiveOnly)
{
    Seed("K1", QVariant(), 1, 0, true, "100% sure");
    Seed("K2", QVariant(), 2, 0, true, "it's a_b");
    // K3 guards the first search: with % as a wildcard, "100%" would find "1000 sure" as well. K4
    // contains the text literally but is in the bin and must stay out.
    Seed("K3", QVariant(), 3, 0, true, "1000 sure");
    Seed("K4", QVariant(), 4, 1, true, "100% in the bin");
    TSQLiteKnowledge table(&Knowledge());
    // The keys are sorted because the order of the results is not under test; no match gives an
    // empty text.
    const auto found = [&](const QString& text) {
        table.FindKnowledge(text);
        QStringList keys;
        for (table.Query().First(); !table.Query().Eof(); table.Query().Next())
            keys << table.FKnowledgeID->AsString();
        keys.sort();
        return keys.join(',');
    };
    EXPECT_EQ(found("100%"), "K1") << "a typed % stands for itself";
    EXPECT_EQ(found("a_b"), "K2");
    EXPECT_EQ(found("A_B"), "K2") << "ASCII letters without regard to case";
    EXPECT_EQ(found("_"), "K2") << "a typed _ stands for itself";
    EXPECT_EQ(found(QString(60000, QLatin1Char('s'))), "") << "no limit on the length";
    EXPECT_EQ(found("t's"), "K2") << "a quote is an ordinary character";
    EXPECT_EQ(found("'); DROP TABLE Knowledge; --"), "");
    // K3's subject does not contain its key, so this match can come from nothing but the stored
    // body. It also shows that the table still answers after the quoted text above.
    EXPECT_EQ(found("<p>K3"), "K3") << "the body is searched too";

    Seed("M1", QVariant(), 5, 0, true, "maxim", 1);
    // One document carries the label in the bin and one after its purge; both must be missing from
    // the tips. The second label has a purged document alone and so yields no rows.
    Seed("M2", QVariant(), 6, 1, true, "binned maxim", 1);
    Seed("M3", QVariant(), 7, 2, true, "purged maxim", 1);
    Seed("S1", QVariant(), 8, 2, true, "purged success", 2);
    table.LoadMaxim();
    EXPECT_EQ(table.Query().RecordCount(), 1);
    table.LoadSuccKnowledge();
    EXPECT_EQ(table.Query().RecordCount(), 0);
}

TEST_F(KnowledgeTable, SynchronisationSet)
{
    // A transfer database: the local account's knowledge database stands in.
    TDMSQLite& transfer = Knowledge(false);
    // The received rows hold stamp 5 and ClientModify 1, values the copy must replace by its own,
    // while subject, positions and types are expected to come over unchanged.
    const auto seedTransfer = [&](const QString& key, const QVariant& parent, const QVariant& body,
                                  const QVariant& created) {
        transfer.SQLExce("INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, "
                         "DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, 'received', "
                         ":b, :p, 3, 4, 1, 1, 0, :c, 5, 1)",
                         {{"k", key}, {"p", parent}, {"b", body}, {"c", created}});
    };
    // The root key is given in lower case, so the comparison with the root has to ignore case.
    // Such a parent is stored as NULL, not as the key.
    seedTransfer("N", CloudRootID.toLower(), "<p>new</p>", QVariant());
    seedTransfer("E", QVariant(), QVariant(), 77);
    seedTransfer("P", QString("N"), "<p>p</p>", 78);
    // E exists in the target already, with another parent and a body, so copying it is an update;
    // N and P are new rows.
    Seed("E", QString("X"));
    TSQLiteKnowledge source(&transfer);
    TSQLiteKnowledge target(&Knowledge());
    // AssignedValue() copies the row the source query stands on, so the loop does the stepping and
    // the target writes one document per turn.
    source.LoadAllKnowledge();
    for (source.Query().First(); !source.Query().Eof(); source.Query().Next())
        target.AssignedValue(source);
    EXPECT_EQ(K("N", "ParentID"), "<null>") << "a root parent";
    EXPECT_EQ(K("E", "ParentID"), "") << "a NULL parent is written as empty text";
    EXPECT_EQ(K("P", "ParentID"), "N");
    EXPECT_EQ(K("E", "RemarkText"), "<p>E</p>") << "a NULL body leaves the stored one";
    // N came without a creation time, which is stored as 0.
    EXPECT_EQ(K("N", "CreateDT"), "0");
    for (const QString& key : {QString("N"), QString("E"), QString("P")}) {
        // The mark is cleared although the source row had it, so a received document is not sent
        // back; the stamp is the local time and not the sender's 5.
        EXPECT_EQ(K(key, "ClientModify"), "0");
        EXPECT_EQ(K(key, "UpdateDT"), QString::number(NowSeconds()));
        EXPECT_EQ(K(key, "Subject") + K(key, "OrderIndex") + K(key, "ImageIndex") + K(key, "DocType") +
                      K(key, "Encrypte"),
                  "received3411");
    }
    EXPECT_FALSE(Center->ClientDataChange()) << "the copy is no local change";

    // UpdateClientModifyFalse.
    Seed("U", QVariant());
    Knowledge().SQLExce("UPDATE Knowledge SET ClientModify = 1 WHERE KnowledgeID = 'U'");
    // The count covers rows whose mark was really set: U is the only one, since the copies above
    // were written without it.
    EXPECT_EQ(target.UpdateClientModifyFalse(), 1);
    EXPECT_EQ(K("U", "ClientModify"), "0");

    // CleanKnowledge: purged rows and their attachments only; no DELETE at
    // all when there are none.
    const auto attach = [this](const QString& table, const QString& key, const QString& foreign) {
        Attachment().SQLExce("INSERT INTO " + table + " (" + table + "ID, ForeignID, DeleteFlag) VALUES (:k, :f, 0)",
                             {{"k", key}, {"f", foreign}});
    };
    attach("Attachment", "AT1", "N");
    attach("HTMLAttachment", "HA1", "N");
    attach("Attachment", "AT2", "P");
    attach("HTMLAttachment", "HA2", "P");
    int deletes = 0;
    // SQLite takes a plain function pointer here, so the lambda captures nothing and reaches the
    // counter through the context argument. Returning early for trigger programs keeps them from
    // being counted with the statement that fired them.
    const auto countDeletes = [](unsigned, void* context, void* statement, void* text) {
        // A trigger's program is traced as "-- TRIGGER name": not a statement
        // of the clean-up's own.
        if (QByteArray(static_cast<const char*>(text)).startsWith("--"))
            return 0;
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        // Deletes from temporary tables are the operation's own housekeeping and are left out;
        // those on the real tables count.
        if (sql.startsWith("DELETE") && !sql.startsWith("DELETE FROM temp."))
            ++*static_cast<int*>(context);
        return 0;
    };
    // Both connections report to the same counter, as the clean-up works on the knowledge and the
    // attachment database together.
    for (TDMSQLite* db : {&Knowledge(), &Attachment()})
        sqlite3_trace_v2(db->SQLiteConnection().Handle(), SQLITE_TRACE_STMT, countDeletes, &deletes);
    EXPECT_EQ(target.CleanKnowledge(&Attachment()), 0);
    EXPECT_EQ(deletes, 0);
    Knowledge().SQLExce("UPDATE Knowledge SET DeleteFlag = 2 WHERE KnowledgeID = 'N'");
    EXPECT_EQ(target.CleanKnowledge(&Attachment()), 1);
    // One DELETE for each of the three tables: the documents, the attachments and the HTML
    // attachments. The return value counts the one document removed and not its attachments.
    EXPECT_EQ(deletes, 3);
    // The counter is a local variable and the connections outlive this block, so the callbacks are
    // taken off before it goes out of scope.
    for (TDMSQLite* db : {&Knowledge(), &Attachment()})
        sqlite3_trace_v2(db->SQLiteConnection().Handle(), SQLITE_TRACE_STMT, nullptr, nullptr);
    EXPECT_EQ(K("N", "KnowledgeID"), "<none>");
    EXPECT_EQ(K("P", "KnowledgeID"), "P");
    // Of the four attachments the two of P remain.
    EXPECT_EQ(Dump(Attachment(), "Attachment").size() + Dump(Attachment(), "HTMLAttachment").size(), 2);
}

} // namespace

namespace {

using TestSupport::TStatementCounter;

// A child process runs one write and is killed at a random statement;
// after the restart the table is as before the write or as after it.
TEST_F(KnowledgeTable, AWriteKilledAtAnyStatementIsAllOrNothing)
{
    // P and ten levels of eight rows, 81 in all, with each level hanging under the first row of
    // the one above. The positions i % 3 repeat within a level, so the repair has ties to resolve,
    // and levels 4 and 8 start in the bin.
    const auto seed = [this] {
        Knowledge().SQLExce("DELETE FROM Knowledge");
        Seed("P", QVariant(), 1);
        for (int level = 1; level <= 10; ++level)
            for (int i = 0; i < 8; ++i)
                Seed(QStringLiteral("N%1-%2").arg(level).arg(i), level == 1 ? QString("P") : QStringLiteral("N%1-0").arg(level - 1),
                     i % 3, level % 4 == 0 ? 1 : 0);
    };
    // Every operation has something to write on this tree. N10-5 is live itself, but its ancestors
    // N8-0 and N4-0 are in the bin; the children of N3-0 at positions 1 and 2 are shifted, five of
    // the eight.
    const std::vector<std::pair<const char*, std::function<void(TSQLiteKnowledge&)>>> writes = {
        {"delete", [](TSQLiteKnowledge& t) { QStringList keys; t.DeleteKnowledge("P", keys); }},
        {"restore", [](TSQLiteKnowledge& t) { t.RestoreKnowledge("N10-5"); }},
        {"purge", [](TSQLiteKnowledge& t) { t.PhysicsDeleteKnowledge("N2-0"); }},
        {"correct", [](TSQLiteKnowledge& t) { t.CorrectOrderIndex(); }},
        {"shift", [](TSQLiteKnowledge& t) { t.IncOrderIndex("N3-0", 1, 2, nullptr); }},
    };
    const int rounds = TestSupport::KillRounds(4, 1);
    // The fixed seed makes the choice of statements repeatable from run to run.
    QRandomGenerator random(4711);
    int kills = 0;
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        seed();
        const QStringList before = Dump(Knowledge(), "Knowledge");
        // The state after an undisturbed write, and how many statements it
        // runs; then back to the state before.
        TStatementCounter total;
        QStringList after;
        {
            // No commit follows, so the trial write is rolled back at the closing brace. The state
            // after it has to be dumped inside the block, and the assertion behind it confirms
            // that the rows are back as seeded.
            TDMSQLiteTransaction transaction(Knowledge());
            TestSupport::TraceStatements(Knowledge(), &total);
            TSQLiteKnowledge table(&Knowledge());
            write(table);
            // Counting stops before the dump, whose own statements would otherwise raise the total
            // and let a kill be set beyond the end of the write.
            TestSupport::TraceStatements(Knowledge(), nullptr);
            after = Dump(Knowledge(), "Knowledge");
        }
        ASSERT_EQ(Dump(Knowledge(), "Knowledge"), before);
        // If the write changed nothing, the two accepted states would be the same and the rounds
        // below would prove nothing.
        ASSERT_NE(after, before);
        for (int round = 0; round < rounds; ++round) {
            // An earlier round may have completed its write or not, so each one starts from the
            // seed again.
            seed();
            // An SQLite connection must not be carried into a child process, so the parent closes
            // its own first and the child opens another.
            Center->Disconnect();
            TStatementCounter counter;
            // The upper bound is exclusive, so the kill falls on a statement from 1 to
            // total.Count.
            counter.KillAt = random.bounded(qint64(1), total.Count + 1);
            TestSupport::TDaemonPause pause(Center.get());
            // The name from the structured binding is captured through an initialiser, because
            // capturing it directly is not possible before C++20.
            const int status = TestSupport::RunChild([&, &write = write] {
                Center->Connect();
                // Counting begins after the connection is open; its start-up statements would
                // otherwise shift the point of the kill.
                TestSupport::TraceStatements(Knowledge(), &counter);
                TSQLiteKnowledge table(&Knowledge());
                write(table);
            });
            ASSERT_NE(status, TestSupport::NoChildStatus);
            // A child that finished its write before reaching the chosen statement exits normally
            // and is not counted as killed.
            kills += WIFSIGNALED(status) ? 1 : 0;
            // Reopening the database is the restart: SQLite undoes what an interrupted transaction
            // left behind before the first read.
            Center->Connect();
            const QStringList state = Dump(Knowledge(), "Knowledge");
            EXPECT_TRUE(state == before || state == after) << "killed at statement " << counter.KillAt;
        }
    }
    // Without at least one real kill the comparisons above would have passed on completed writes
    // alone.
    EXPECT_GT(kills, 0);
}

} // namespace
