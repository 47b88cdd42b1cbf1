// The tree operations of the Task table class: sub-trees and ancestor
// chains, order indexes, the status and kind cascades and the three steps
// of deletion, each in one transaction that hands back the rows it wrote.
#include "TaskStoreFixture.h"

#include <functional>

using namespace TaskStoreFixture;

namespace {

// Turns the two recursive key queries of TSQLiteTask into lists of keys. Keys gives its result in
// key order, while the operations give theirs in walk order, so the tests sort one side when they
// compare the two.
class TaskTree : public TTaskDb {
protected:
    // The row itself and everything below it. The SQL fragment expects its starting key in the
    // parameter RecurseTaskID, so that name must be kept.
    QStringList InSubTree(const QString& key)
    {
        return Keys(QStringLiteral("TaskID IN (") + TSQLiteTask::GetRecurseSQLTaskID() + QLatin1Char(')'),
                    {{QStringLiteral("RecurseTaskID"), key}});
    }
    // The same in the other direction: the row itself and its ancestors.
    QStringList InChain(const QString& key)
    {
        return Keys(QStringLiteral("TaskID IN (") + TSQLiteTask::GetUpRecurseSQLTaskID() + QLatin1Char(')'),
                    {{QStringLiteral("RecurseTaskID"), key}});
    }
    // Takes the list by value, so sorting does not disturb the caller's list, whose order may
    // still be compared later.
    static QStringList Sorted(QStringList keys)
    {
        keys.sort();
        return keys;
    }
};

// A chain of 21 rows, 20 levels below the top row: deeper than any fixed
// nesting of statements.
TEST_F(TaskTree, TwentyOneLevelChain)
{
    // The keys come back from the top down, C0 to C20, which is why first() is the root and last()
    // the deepest row.
    const QStringList chain = SeedChain(QStringLiteral("C"), 21);
    // A row outside the chain; it shows that neither walk picks up unrelated rows.
    Seed(QStringLiteral("OTHER"), {});
    EXPECT_EQ(InSubTree(chain.first()), Sorted(chain));
    EXPECT_EQ(InChain(chain.last()), Sorted(chain));
    // Starting in the middle gives the 11 rows from C10 down and none of the ten above it.
    EXPECT_EQ(InSubTree(chain.at(10)), Sorted(chain.mid(10)));

    TSQLiteTask task(&Db);
    QStringList walked;
    task.GetRecurseTaskID(chain.first(), walked);
    EXPECT_EQ(walked, chain) << "the row first, then level by level";

    // The list already has an entry, since DeleteTask appends to it. Its return value, by
    // contrast, holds only the rows of this call.
    QStringList deleted{QStringLiteral("EARLIER")};
    EXPECT_EQ(task.DeleteTask(chain.first(), deleted), chain);
    EXPECT_EQ(deleted, QStringList{"EARLIER"} + chain);
    // After the operation the query holds the rows that were written, in the same order as the
    // returned list.
    EXPECT_EQ(QueryKeys(task), chain);
    EXPECT_EQ(Keys(QStringLiteral("DeleteFlag = 1")), Sorted(chain));
    EXPECT_TRUE(Flag());

    // Restoring the deepest row brings back every recycled ancestor, handed
    // back from the top.
    ResetFlag();
    EXPECT_EQ(task.RestoreTask(chain.last()), chain);
    EXPECT_EQ(Keys(QStringLiteral("DeleteFlag = 0")), Sorted(chain + QStringList{"OTHER"}));
    EXPECT_TRUE(Flag());
}

// Interrupts a statement that runs far longer than any of these could: a
// walk that loops fails instead of hanging the test.
int StopRunaway(void* calls)
{
    // A result other than zero makes SQLite interrupt the running statement. The handler is set to
    // run about every 1000 virtual machine instructions, so the limit is reached after roughly a
    // hundred million of them.
    return ++*static_cast<int*>(calls) > 100000 ? 1 : 0;
}

// Synchronised data may hold a ParentID cycle; every walk ends.
TEST_F(TaskTree, ParentCycleTerminates)
{
    // SQLite keeps the address of this counter, so it has to exist for as long as the handler is
    // installed.
    int calls = 0;
    sqlite3_progress_handler(Db.SQLiteConnection().Handle(), 1000, StopRunaway, &calls);
    // X and Y are each other's parent, and Z hangs below Y. A walk down from X or up from Z
    // therefore meets the loop.
    Seed(QStringLiteral("X"), QStringLiteral("Y"));
    Seed(QStringLiteral("Y"), QStringLiteral("X"));
    Seed(QStringLiteral("Z"), QStringLiteral("Y"));
    // Each row appears once, although the loop would lead back to X again and again.
    EXPECT_EQ(InSubTree(QStringLiteral("X")), (QStringList{"X", "Y", "Z"}));
    EXPECT_EQ(InChain(QStringLiteral("Z")), (QStringList{"X", "Y", "Z"}));
    TSQLiteTask task(&Db);
    QStringList deleted;
    // The results are sorted first because this test fixes which rows are written in a cycle, not
    // their order.
    EXPECT_EQ(Sorted(task.DeleteTask(QStringLiteral("X"), deleted)), (QStringList{"X", "Y", "Z"}));
    EXPECT_EQ(Sorted(task.RestoreTask(QStringLiteral("Z"))), (QStringList{"X", "Y", "Z"}));
    EXPECT_EQ(Sorted(task.SetStatus({QStringLiteral("Y")}, tstCompleted)), (QStringList{"X", "Y", "Z"}));
    EXPECT_EQ(Sorted(task.TaskToProject(QStringLiteral("Z"))), (QStringList{"X", "Y", "Z"}));
    // Removes the handler before the counter goes out of scope, otherwise a later statement on
    // this connection would write to a dead variable.
    sqlite3_progress_handler(Db.SQLiteConnection().Handle(), 0, nullptr, nullptr);
}

// An unknown key is not an error: the operations return an empty list and leave the database as it
// was.
TEST_F(TaskTree, MissingKeysSelectAndChangeNothing)
{
    SeedChain(QStringLiteral("C"), 3);
    // Taken after the seeding, so the comparison at the end covers the effect of all the calls
    // together.
    const QString before = Snapshot(Db);
    TSQLiteTask task(&Db);
    QStringList deleted;
    EXPECT_TRUE(task.DeleteTask(QStringLiteral("NOPE"), deleted).isEmpty());
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_TRUE(task.RestoreTask(QStringLiteral("NOPE")).isEmpty());
    EXPECT_TRUE(task.PhysicsDeleteTask(QStringLiteral("c0")).isEmpty()) << "keys compare exactly";
    EXPECT_TRUE(task.SetStatus({QStringLiteral("NOPE")}, tstCompleted).isEmpty());
    // One of the two rows exists. It must not be changed either, because a swap needs both.
    EXPECT_TRUE(task.ExchageOrderIndex(QStringLiteral("C0"), QStringLiteral("NOPE")).isEmpty());
    // Having nothing to write still leaves the query open, with no rows in it, so a caller can
    // read it without a special case.
    EXPECT_TRUE(task.Query().Active());
    EXPECT_TRUE(task.Query().IsEmpty());
    EXPECT_EQ(Snapshot(Db), before);
}

// One hundred selected rows, each with a child: far more sub-tree starts
// than one statement could nest.
TEST_F(TaskTree, SetStatusOnAHundredKeys)
{
    QStringList keys;
    {
        TDMSQLiteTransaction t(Db);
        for (int i = 0; i < 100; ++i) {
            // The number is padded to three digits, so P000 to P099 sort by key in the same order
            // as they are listed.
            keys << QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
            Seed(keys.back(), {});
            Seed(keys.back() + QStringLiteral("-child"), keys.back());
        }
        t.Commit();
    }
    TSQLiteTask task(&Db);
    const QStringList changed = task.SetStatus(keys, tstCompleted);
    // 100 listed rows and one child of each make 200.
    EXPECT_EQ(changed.size(), 200);
    EXPECT_EQ(changed.mid(0, 100), keys) << "the listed rows first, in list order";
    EXPECT_EQ(Keys(QStringLiteral("Status = 5 AND CompletedPercent = 100")).size(), 200);
    // The children are stamped too, so a row reached by the cascade counts as changed just like a
    // listed one.
    EXPECT_EQ(Stamped().size(), 200);
}

// In spite of its name the method gives the next free index, the largest one plus 1, or 1 when the
// parent has no child.
TEST_F(TaskTree, GetMaxOrderIndex)
{
    // The numbers after the parent are the kind, the status, the delete flag and the order index.
    Seed(QStringLiteral("P"), {}, 1, 1, 0, 1);
    Seed(QStringLiteral("A"), QStringLiteral("P"), 6, 1, 0, 3);
    // In the recycle bin with the largest index below P. It counts, so the next index is 8 and not
    // 4; a restored row then meets no other with its number.
    Seed(QStringLiteral("B"), QStringLiteral("P"), 6, 1, 1, 7);
    Seed(QStringLiteral("NULLTOP"), {}, 6, 1, 0, 4);
    // Removed for good and still counted: its 9 makes the next top-level index 10, where the live
    // rows alone would give 5.
    Seed(QStringLiteral("EMPTYTOP"), QStringLiteral(""), 6, 1, 2, 9);
    TSQLiteTask task(&Db);
    struct TCase {
        QString Parent;
        int Next;
    } cases[] = {
        {QStringLiteral("P"), 8},          // the largest child is in the recycle bin
        {QStringLiteral("A"), 1},          // no child
        {QStringLiteral("p"), 1},          // keys compare exactly
        {QString(), 10},                   // NULL and empty parents together
        {QStringLiteral("   "), 10},       // blank
        {CloudRootID.toLower(), 10},       // the root is the top level
        {LocalRootID, 10},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Parent.toStdString());
        EXPECT_EQ(task.GetMaxOrderIndex(c.Parent), c.Next);
    }
}

// Siblings are renumbered from 1 only where two rows that are not removed share an index. Parent A
// holds 1, 2, 2, 5 and becomes 1, 2, 3, 4, while the gap in C, with 1 and 3, stays.
TEST_F(TaskTree, CorrectOrderIndex)
{
    struct TRow {
        const char* Key;
        // A variant, so that a row can have NULL or an empty text as its parent. The two are
        // treated differently here: the equal indexes under NULL stay, those under the empty text
        // are repaired.
        QVariant Parent;
        int Order;
        QString After;     // order index afterwards
    } rows[] = {
        // 1, 2, 2, 5 stored out of order; equal indexes go in the order of
        // their keys, as on every installation that holds them.
        {"A4", "A", 5, "4"}, {"A3", "A", 2, "3"}, {"A1", "A", 1, "1"}, {"A2", "A", 2, "2"},
        {"B1", "B", 1, "1"}, {"B2", "B", 2, "2"}, {"B3", "B", 2, "3"}, {"B4", "B", 3, "4"}, // 1, 2, 2, 3
        {"C1", "C", 1, "1"}, {"C2", "C", 3, "3"},                                         // no duplicate
        {"N1", {}, 2, "2"}, {"N2", {}, 2, "2"},                                           // NULL parent
        {"E1", "", 2, "1"}, {"E2", "", 2, "2"},                                           // empty parent
        // A row removed for good shares an index with a live one: no repair.
        {"D1", "D", 1, "1"}, {"D2", "D", 2, "2"}, {"DX", "D", 2, "2"},
        // Removed rows of a repaired parent are left where they are.
        {"F1", "F", 1, "1"}, {"FX", "F", 1, "1"}, {"F2", "F", 1, "2"},
    };
    // A key ending in X stands for a row removed for good and gets delete flag 2; the others get
    // 0.
    for (const TRow& r : rows)
        Seed(QLatin1String(r.Key), r.Parent, 6, 1, QByteArray(r.Key).endsWith('X') ? 2 : 0, r.Order);
    TSQLiteTask task(&Db);
    // One call repairs the whole table, so the parents in the list above also show that they do
    // not influence each other.
    const QStringList changed = task.CorrectOrderIndex();
    for (const TRow& r : rows)
        EXPECT_EQ(Value(QLatin1String(r.Key), QStringLiteral("OrderIndex")), r.After) << r.Key;
    // Only the rows whose place changed are written, and none of them is
    // marked as a change to send: every installation places them alike.
    EXPECT_EQ(Sorted(changed), (QStringList{"A3", "A4", "B3", "B4", "E1", "F2"}));
    EXPECT_TRUE(Stamped().isEmpty());
    // Although no row is stamped, the flag for a local change is set, because rows were written.
    EXPECT_TRUE(Flag());

    // A second run finds no duplicates. It must write nothing and leave the flag clear, otherwise
    // each run would report a change.
    ResetFlag();
    EXPECT_TRUE(task.CorrectOrderIndex().isEmpty());
    EXPECT_FALSE(Flag());
}

// The two rows trade their indexes, 2 and 5. The returned keys are in the order of the arguments.
TEST_F(TaskTree, ExchageOrderIndex)
{
    Seed(QStringLiteral("A"), QStringLiteral("P"), 6, 1, 0, 2);
    Seed(QStringLiteral("B"), QStringLiteral("P"), 6, 1, 0, 5);
    TSQLiteTask task(&Db);
    EXPECT_EQ(task.ExchageOrderIndex(QStringLiteral("A"), QStringLiteral("B")), (QStringList{"A", "B"}));
    EXPECT_EQ(Value(QStringLiteral("A"), QStringLiteral("OrderIndex")), QStringLiteral("5"));
    EXPECT_EQ(Value(QStringLiteral("B"), QStringLiteral("OrderIndex")), QStringLiteral("2"));
    // The query stands on the first of the two rows and already shows its new index.
    EXPECT_EQ(task.FOrderIndex->AsInteger(), 5);
    const QString before = Snapshot(Db);
    // Swapping a row with itself is no change: nothing is returned and the database stays as it
    // was.
    EXPECT_TRUE(task.ExchageOrderIndex(QStringLiteral("A"), QStringLiteral("A")).isEmpty());
    EXPECT_EQ(Snapshot(Db), before);
}

// The arguments are the parent, the first index to move and the distance. Rows at or above that
// index move up together, which opens a gap and keeps their order.
TEST_F(TaskTree, IncOrderIndex)
{
    Seed(QStringLiteral("A"), QStringLiteral("P"), 6, 1, 0, 1);
    Seed(QStringLiteral("B"), QStringLiteral("P"), 8, 1, 1, 2);
    Seed(QStringLiteral("C"), QStringLiteral("P"), 6, 1, 0, 4);
    // Its index 3 lies within the range that moves, so only its delete flag of 2 keeps it in
    // place.
    Seed(QStringLiteral("X"), QStringLiteral("P"), 6, 1, 2, 3);
    Seed(QStringLiteral("T1"), {}, 1, 1, 0, 1);
    Seed(QStringLiteral("T2"), {}, 1, 1, 0, 2);
    Seed(QStringLiteral("T3"), QStringLiteral(""), 1, 1, 0, 3);
    TSQLiteTask task(&Db);

    TDragTaskList effect;
    // From index 2 by 3: B goes from 2 to 5 and C from 4 to 7, while A at 1 lies below the range.
    EXPECT_EQ(task.IncOrderIndex(QStringLiteral("P"), 2, 3, effect), (QStringList{"B", "C"}));
    // One entry per moved row, in the order of the returned keys; the lines below read entries 0
    // and 1, so a wrong count ends the test here.
    ASSERT_EQ(effect.Count(), 2);
    EXPECT_EQ(effect.GetItem(0).TaskID, QStringLiteral("B"));
    EXPECT_EQ(effect.GetItem(0).OrderIndex, 5);
    // The entries carry the stored kind, subject and parent besides the new index, so the kind is
    // the 8 given to B above.
    EXPECT_EQ(effect.GetItem(0).GTDType, 8);
    EXPECT_EQ(effect.GetItem(0).Subject, QStringLiteral("B"));
    EXPECT_EQ(effect.GetItem(0).ParentID, QStringLiteral("P"));
    EXPECT_FALSE(effect.GetItem(0).CloudAccount);
    EXPECT_EQ(effect.GetItem(1).OrderIndex, 7) << "rows in the recycle bin move too";
    EXPECT_EQ(Value(QStringLiteral("A"), QStringLiteral("OrderIndex")), QStringLiteral("1"));
    EXPECT_EQ(Value(QStringLiteral("X"), QStringLiteral("OrderIndex")), QStringLiteral("3"))
        << "a row removed for good stays as it is";
    EXPECT_EQ(Stamped(), (QStringList{"B", "C"}));

    // A blank parent shifts the NULL and empty top level and stores an empty
    // text; a root key shifts the same rows and stores NULL.
    effect.Clear();
    EXPECT_EQ(task.IncOrderIndex(QString(), 2, 1, effect), (QStringList{"T2", "T3"}));
    // An empty text is stored and not NULL; Value shows NULL as "<null>", which keeps the two
    // apart.
    EXPECT_EQ(Value(QStringLiteral("T2"), QStringLiteral("ParentID")), QString());
    // T1 was below the range. The parent is rewritten only for rows that move, so it still has its
    // NULL.
    EXPECT_EQ(Value(QStringLiteral("T1"), QStringLiteral("ParentID")), QStringLiteral("<null>"));
    // Emptied so that the entry read below belongs to the next call.
    effect.Clear();
    EXPECT_EQ(task.IncOrderIndex(LocalRootID, 1, 1, effect), (QStringList{"T1", "T2", "T3"}));
    EXPECT_EQ(Value(QStringLiteral("T3"), QStringLiteral("ParentID")), QStringLiteral("<null>"));
    // T3 started at 3, went to 4 in the previous call and to 5 in this one.
    EXPECT_EQ(Value(QStringLiteral("T3"), QStringLiteral("OrderIndex")), QStringLiteral("5"));
    EXPECT_EQ(effect.GetItem(0).ParentID, LocalRootID) << "entries carry the parent the views know";
}

// Moves the listed rows below a new parent. The new index is the given start plus the position in
// the list; the indexes the rows had before play no part.
TEST_F(TaskTree, SetParentIDOrderIndex)
{
    Seed(QStringLiteral("DEST"), {}, 1);
    Seed(QStringLiteral("A"), QStringLiteral("OLD"), 6, 1, 0, 9);
    Seed(QStringLiteral("B"), QStringLiteral("OLD"), 6, 1, 0, 8);
    // Not listed, so it is not written, but it follows its parent A below DEST. That makes it the
    // grandchild needed for the refused move further down.
    Seed(QStringLiteral("A-child"), QStringLiteral("A"));
    TSQLiteTask task(&Db);
    TDragTaskList drag;
    // B comes before A although its key sorts after it, and a key without a row stands between
    // them, so both the list order and the gap can be seen.
    for (const char* key : {"B", "MISSING", "A"}) {
        TDragTask& e = drag.Add();
        e.TaskID = QLatin1String(key);
        e.ParentID = QStringLiteral("OLD");
        e.OrderIndex = 1;
    }
    // Starting at 5, B gets 5 and A gets 7. The missing row uses up 6 without being reported as
    // written.
    EXPECT_EQ(task.SetParentIDOrderIndex(QStringLiteral("DEST"), 5, drag), (QStringList{"B", "A"}));
    // Both columns are joined in SQL, so one comparison covers the parent and the index.
    EXPECT_EQ(Value(QStringLiteral("B"), QStringLiteral("ParentID") + QStringLiteral(" || OrderIndex")),
              QStringLiteral("DEST5"));
    EXPECT_EQ(Value(QStringLiteral("A"), QStringLiteral("ParentID || OrderIndex")), QStringLiteral("DEST7"));
    EXPECT_EQ(drag.GetItem(0).ParentID + QString::number(drag.GetItem(0).OrderIndex), QStringLiteral("DEST5"));
    // The entry without a row keeps the values it was given, so the caller's list shows which
    // moves took place.
    EXPECT_EQ(drag.GetItem(1).ParentID + QString::number(drag.GetItem(1).OrderIndex), QStringLiteral("OLD1"));
    EXPECT_EQ(drag.GetItem(2).ParentID + QString::number(drag.GetItem(2).OrderIndex), QStringLiteral("DEST7"));

    // Moving a row below its own sub-tree would cut it off the tree.
    const QString before = Snapshot(Db);
    // After the moves above, the tree is DEST, then A, then A-child. Moving DEST below A-child, or
    // below itself, would close a loop.
    TDragTaskList self;
    self.Add().TaskID = QStringLiteral("DEST");
    EXPECT_THROW(task.SetParentIDOrderIndex(QStringLiteral("A-child"), 1, self), Platform::TSqlError);
    EXPECT_THROW(task.SetParentIDOrderIndex(QStringLiteral("DEST"), 1, self), Platform::TSqlError);
    EXPECT_EQ(Snapshot(Db), before);
    // The refused calls must not have filled in the new parent, so the entry still has none.
    EXPECT_EQ(self.GetItem(0).ParentID, QString());

    // To the top level through a root key: stored as NULL.
    EXPECT_EQ(task.SetParentIDOrderIndex(CloudRootID, 3, self), QStringList{"DEST"});
    EXPECT_EQ(Value(QStringLiteral("DEST"), QStringLiteral("ParentID")), QStringLiteral("<null>"));
    // The row stores NULL, but the entry keeps the root key that was passed in.
    EXPECT_EQ(self.GetItem(0).ParentID, CloudRootID);

    // An empty list is allowed and gives an empty result.
    TDragTaskList empty;
    EXPECT_TRUE(task.SetParentIDOrderIndex(QStringLiteral("DEST"), 1, empty).isEmpty());
}

// The status rules, one tree per case: P (listed) with children and a
// grandchild. Each row: key, parent, status, delete flag, percentage,
// start, end. Expected: status, percentage, start, end, stamped.
struct TStatusRow {
    const char* Key;
    const char* Parent;
    int Status;
    int DeleteFlag;
    // A variant, as are the two dates, because {} stands for NULL in the case table.
    QVariant Percent;
    QVariant Start;
    QVariant End;
};
struct TStatusExpect {
    const char* Key;
    int Status;
    QString Percent;
    QString Start;
    QString End;
    // Means two things at once: the row carries the stamp of a change, and its key is in the list
    // that the operation returns.
    bool Stamped;
};
struct TStatusCase {
    const char* Name;
    std::vector<TStatusRow> Rows;
    // Performs the one operation of the case and returns the keys it reports as written.
    std::function<QStringList(TSQLiteTask&)> Run;
    std::vector<TStatusExpect> Expect;
};

TEST_F(TaskTree, StatusCascades)
{
    // Dates are stored as whole seconds and compared as text, so the expected values are prepared
    // as text once.
    const QString now = QString::number(NowSeconds());
    const QString none = QStringLiteral("<null>");
    // A date already stored, well apart from the current time, so a kept date can be told from a
    // filled one.
    const QVariant past = 1600000000;
    const QString pastText = QStringLiteral("1600000000");
    // In the first case OPEN keeps its start, but its end of -5 is not taken as a date and becomes
    // now. The walk passes through CANCELLED without changing it and still completes
    // UNDER-CANCELLED. SetStatus writes listed live rows even if they have the status already,
    // whereas CompletedTask and CancelTask leave the named row alone and change only what lies
    // below it.
    const std::vector<TStatusCase> cases = {
        {"complete a project: open rows complete, cancelled and recycled rows stay",
         {{"P", nullptr, 2, 0, 30, {}, {}},
          {"OPEN", "P", 1, 0, 0, past, -5},
          {"CANCELLED", "P", 6, 0, 10, {}, {}},
          {"RECYCLED", "P", 1, 1, 0, {}, {}},
          {"UNDER-CANCELLED", "CANCELLED", 3, 0, 50, {}, {}}},
         [](TSQLiteTask& t) { return t.SetStatus({QStringLiteral("P")}, tstCompleted); },
         {{"P", 5, "100", now, now, true},
          {"OPEN", 5, "100", pastText, now, true},
          {"CANCELLED", 6, "10", none, none, false},
          {"RECYCLED", 1, "0", none, none, false},
          {"UNDER-CANCELLED", 5, "100", now, now, true}}},
        {"cancel: completed descendants stay, dates and percentage stay",
         {{"P", nullptr, 1, 0, 0, {}, {}}, {"DONE", "P", 5, 0, 100, past, past}, {"OPEN", "P", 2, 0, 40, {}, {}}},
         [](TSQLiteTask& t) { return t.SetStatus({QStringLiteral("P")}, tstCancel); },
         {{"P", 6, "0", none, none, true}, {"DONE", 5, "100", pastText, pastText, false},
          {"OPEN", 6, "40", none, none, true}}},
        {"a listed row already completed is written again",
         {{"P", nullptr, 5, 0, 100, past, past}},
         [](TSQLiteTask& t) { return t.SetStatus({QStringLiteral("P")}, tstCompleted); },
         {{"P", 5, "100", pastText, pastText, true}}},
        {"a listed row in the recycle bin is left alone",
         {{"P", nullptr, 1, 1, 0, {}, {}}, {"C", "P", 1, 0, 0, {}, {}}},
         [](TSQLiteTask& t) { return t.SetStatus({QStringLiteral("P")}, tstCompleted); },
         {{"P", 1, "0", none, none, false}, {"C", 5, "100", now, now, true}}},
        {"doing: 100 % becomes 99, 0 % becomes 1, a missing start is filled; no cascade",
         {{"FULL", nullptr, 5, 0, 100, {}, past}, {"ZERO", nullptr, 1, 0, 0, past, {}},
          {"HALF", nullptr, 1, 0, 50, -100, {}}, {"CHILD", "FULL", 1, 0, 0, {}, {}}},
         [](TSQLiteTask& t) {
             // Three listed rows show the three rates: 100 becomes 99, 0 becomes 1 and 50 stays.
             // HALF has a start of -100, which counts as missing and is filled; FULL keeps its end
             // although it is no longer completed.
             return t.SetStatus({QStringLiteral("FULL"), QStringLiteral("ZERO"), QStringLiteral("HALF")}, tstDoing);
         },
         {{"FULL", 2, "99", now, pastText, true}, {"ZERO", 2, "1", pastText, none, true},
          {"HALF", 2, "50", now, none, true}, {"CHILD", 1, "0", none, none, false}}},
        {"another status touches the listed live rows only",
         {{"P", nullptr, 1, 0, 0, {}, {}}, {"C", "P", 1, 0, 0, {}, {}}, {"BIN", nullptr, 1, 1, 0, {}, {}}},
         [](TSQLiteTask& t) { return t.SetStatus({QStringLiteral("P"), QStringLiteral("BIN")}, tstPaus); },
         {{"P", 3, "0", none, none, true}, {"C", 1, "0", none, none, false}, {"BIN", 1, "0", none, none, false}}},
        {"completing a saved row: its open live descendants, not the row itself",
         {{"P", nullptr, 5, 0, 100, {}, {}}, {"OPEN", "P", 4, 0, 20, {}, {}}, {"DONE", "OPEN", 5, 0, 100, {}, {}},
          {"BIN", "P", 1, 1, 0, {}, {}}},
         [](TSQLiteTask& t) { return t.CompletedTask(QStringLiteral("P")); },
         {{"P", 5, "100", none, none, false}, {"OPEN", 5, "100", now, now, true},
          {"DONE", 5, "100", none, none, false}, {"BIN", 1, "0", none, none, false}}},
        {"cancelling a saved row: status only",
         {{"P", nullptr, 6, 0, 0, {}, {}}, {"OPEN", "P", 2, 0, 20, past, {}}},
         [](TSQLiteTask& t) { return t.CancelTask(QStringLiteral("P")); },
         {{"P", 6, "0", none, none, false}, {"OPEN", 6, "20", pastText, none, true}}},
    };
    for (const TStatusCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases reuse keys such as P, so the table is emptied before each one is seeded.
        Db.SQLExce(QStringLiteral("DELETE FROM Task"));
        // A null parent pointer is passed as a null variant and not as an empty text, so the top
        // rows really have no parent.
        for (const TStatusRow& r : c.Rows)
            Seed(QLatin1String(r.Key), r.Parent ? QVariant(QLatin1String(r.Parent)) : QVariant(), 6, r.Status,
                 r.DeleteFlag, 1, r.Percent, r.Start, r.End);
        TSQLiteTask task(&Db);
        const QStringList changed = c.Run(task);
        // Collects the keys that should be stamped, so the checks after the loop also catch a
        // stamped row that nobody expected.
        QStringList stamped;
        for (const TStatusExpect& e : c.Expect) {
            SCOPED_TRACE(e.Key);
            const QString k = QLatin1String(e.Key);
            EXPECT_EQ(Value(k, QStringLiteral("Status")), QString::number(e.Status));
            EXPECT_EQ(Value(k, QStringLiteral("CompletedPercent")), e.Percent);
            EXPECT_EQ(Value(k, QStringLiteral("StartDT")), e.Start);
            EXPECT_EQ(Value(k, QStringLiteral("EndDT")), e.End);
            if (e.Stamped)
                stamped << k;
        }
        EXPECT_EQ(Stamped(), Sorted(stamped));
        // The stamps in the database and the list handed back must name the same rows.
        EXPECT_EQ(Sorted(changed), Sorted(stamped));
        EXPECT_EQ(QueryKeys(task), changed) << "the query holds the written rows";
        // With nothing written the query would have no row from which to read the update time.
        if (!changed.isEmpty()) {
            EXPECT_EQ(task.FUpdateDT->AsLargeInt(), NowSeconds());
        }
    }
}

// An impossible status or quadrant raises an exception and no row is stamped. An empty list of
// keys, by contrast, is valid and does nothing.
TEST_F(TaskTree, StatusAndQuadrantOutsideTheirRangesRaise)
{
    Seed(QStringLiteral("A"), {});
    TSQLiteTask task(&Db);
    // The highest status used here is 6, so 7 lies just above the range, and -1 lies below it.
    EXPECT_THROW(task.SetStatus({QStringLiteral("A")}, 7), std::invalid_argument);
    EXPECT_THROW(task.SetStatus({QStringLiteral("A")}, -1), std::invalid_argument);
    EXPECT_THROW(task.SetQuadrant({QStringLiteral("A")}, 5), std::invalid_argument);
    EXPECT_TRUE(task.SetStatus({}, tstCompleted).isEmpty());
    EXPECT_TRUE(Stamped().isEmpty());
}

// Unlike completing or cancelling, this touches the listed rows alone, so A-child is left out. The
// recycle bin makes no difference.
TEST_F(TaskTree, SetQuadrantListedRowsOfEveryDeleteFlag)
{
    Seed(QStringLiteral("A"), {});
    Seed(QStringLiteral("A-child"), QStringLiteral("A"));
    Seed(QStringLiteral("BIN"), {}, 6, 1, 1);
    TSQLiteTask task(&Db);
    // A is listed twice but written and reported once, and the result keeps the order of the list.
    EXPECT_EQ(task.SetQuadrant({QStringLiteral("BIN"), QStringLiteral("A"), QStringLiteral("A")}, qudImportPressing),
              (QStringList{"BIN", "A"}));
    EXPECT_EQ(Keys(QStringLiteral("Quadrant = 1")), (QStringList{"A", "BIN"}));
}

TEST_F(TaskTree, KindChanges)
{
    // TaskToProject: the task and its inbox-item parent become projects, the
    // folder above stays; a recycled awaited item in the chain stays.
    Seed(QStringLiteral("FOLDER"), {}, gtdFolder);
    // In the recycle bin and in the middle of the chain. It is not converted, yet it must not stop
    // the walk, or the FOLDER above would not be put to the test.
    Seed(QStringLiteral("BINAWAIT"), QStringLiteral("FOLDER"), gtdAwait, 1, 1);
    Seed(QStringLiteral("INBOX"), QStringLiteral("BINAWAIT"), gtdInbox);
    Seed(QStringLiteral("TASK"), QStringLiteral("INBOX"), gtdTask);
    Seed(QStringLiteral("SUB"), QStringLiteral("TASK"), gtdNotandum);
    // A recycled meeting below TASK; it shows that the conversions going down skip recycled rows.
    Seed(QStringLiteral("SUBBIN"), QStringLiteral("TASK"), gtdMeeting, 1, 1);
    TSQLiteTask task(&Db);
    EXPECT_EQ(task.TaskToProject(QStringLiteral("TASK")), (QStringList{"INBOX", "TASK"})) << "from the top";
    EXPECT_EQ(Keys(QStringLiteral("GTDType = 2")), (QStringList{"INBOX", "TASK"}));
    EXPECT_EQ(Value(QStringLiteral("FOLDER"), QStringLiteral("GTDType")), QStringLiteral("1"));
    // Still the awaited kind it was seeded with.
    EXPECT_EQ(Value(QStringLiteral("BINAWAIT"), QStringLiteral("GTDType")), QStringLiteral("5"));

    // The whole live sub-tree becomes tasks or delegations, whatever its kinds.
    EXPECT_EQ(task.ProjectMeetingToDelegation(QStringLiteral("INBOX")), (QStringList{"INBOX", "TASK", "SUB"}));
    EXPECT_EQ(Keys(QStringLiteral("GTDType = 7")), (QStringList{"INBOX", "SUB", "TASK"}));
    // The meeting in the recycle bin keeps its kind 3, although its parent has just become a
    // delegation.
    EXPECT_EQ(Value(QStringLiteral("SUBBIN"), QStringLiteral("GTDType")), QStringLiteral("3"));
    // Starts one level lower, so INBOX above it is not part of the change and remains a
    // delegation.
    EXPECT_EQ(task.ProjectMeetingToTask(QStringLiteral("TASK")), (QStringList{"TASK", "SUB"}));
    // TaskToMeeting works upwards like TaskToProject, so starting from SUB it converts TASK and
    // INBOX as well.
    EXPECT_EQ(task.TaskToMeeting(QStringLiteral("SUB")), (QStringList{"INBOX", "TASK", "SUB"}));
    // SUBBIN is in this list because it was seeded as a meeting, not because the last call changed
    // it.
    EXPECT_EQ(Keys(QStringLiteral("GTDType = 3")), (QStringList{"INBOX", "SUB", "SUBBIN", "TASK"}));
}

// Delete flag 0 is a live row, 1 is in the recycle bin and 2 is removed for good. The three
// operations walk differently: delete and removal go down, restore goes up.
TEST_F(TaskTree, DeleteRestoreAndRemove)
{
    Seed(QStringLiteral("P"), {});
    Seed(QStringLiteral("C"), QStringLiteral("P"));
    Seed(QStringLiteral("GC"), QStringLiteral("C"));
    // Already removed, as is the row below it. DeleteTask must leave both at 2, because setting
    // them to 1 would put them back in the recycle bin.
    Seed(QStringLiteral("REMOVED"), QStringLiteral("P"), 6, 1, 2);
    Seed(QStringLiteral("UNDER-REMOVED"), QStringLiteral("REMOVED"), 6, 1, 2);
    TSQLiteTask task(&Db);

    // Rows the user removed from the recycle bin do not come back into it.
    QStringList deleted;
    EXPECT_EQ(task.DeleteTask(QStringLiteral("P"), deleted), (QStringList{"P", "C", "GC"}));
    EXPECT_EQ(Keys(QStringLiteral("DeleteFlag = 2")), (QStringList{"REMOVED", "UNDER-REMOVED"}));
    EXPECT_EQ(Keys(QStringLiteral("DeleteFlag = 1")), (QStringList{"C", "GC", "P"}));

    // Restoring a child of a recycled parent: both back, the grandchild stays.
    EXPECT_EQ(task.RestoreTask(QStringLiteral("C")), (QStringList{"P", "C"}));
    // GC lies below the restored row, and restoring follows the ancestors only.
    EXPECT_EQ(Keys(QStringLiteral("DeleteFlag = 1")), QStringList{"GC"});

    // Removal marks the whole sub-tree, whatever its flags.
    ResetFlag();
    EXPECT_EQ(Sorted(task.PhysicsDeleteTask(QStringLiteral("P"))),
              (QStringList{"C", "GC", "P", "REMOVED", "UNDER-REMOVED"}));
    // The five rows are still in the table; removal sets a flag and deletes nothing.
    EXPECT_EQ(Keys(QStringLiteral("DeleteFlag = 2")).size(), 5);
    EXPECT_TRUE(Flag());
}

// A failure half-way through an operation leaves the database, the caller's
// lists and the local-change flag as they were, and closes the query.
TEST_F(TaskTree, FailureHalfWayChangesNothing)
{
    // FailingRow is the key whose update is made to fail while Run is at work. Run returns
    // nothing, since each operation is expected to throw first.
    struct TCase {
        const char* Name;
        const char* FailingRow;
        std::function<void(TSQLiteTask&)> Run;
    };
    // Declared outside the cases because the lambdas capture these lists by reference; seed
    // refills or empties them before each case.
    TDragTaskList drag;
    TDragTaskList effect;
    QStringList deleted;
    // The failing row is one that the operation has to write. For "renumber" it must be S4: the
    // siblings 1, 2, 3, 3 become 1, 2, 3, 4, so S4 is the only one written.
    const TCase cases[] = {
        {"complete a sub-tree", "C7", [](TSQLiteTask& t) { t.SetStatus({QStringLiteral("C0")}, tstCompleted); }},
        {"delete a sub-tree", "C20", [&](TSQLiteTask& t) { t.DeleteTask(QStringLiteral("C0"), deleted); }},
        {"restore a chain", "R0", [](TSQLiteTask& t) { t.RestoreTask(QStringLiteral("R20")); }},
        {"shift siblings", "S3", [&](TSQLiteTask& t) { t.IncOrderIndex(QStringLiteral("SP"), 1, 2, effect); }},
        {"move rows", "S3", [&](TSQLiteTask& t) { t.SetParentIDOrderIndex(QStringLiteral("C5"), 1, drag); }},
        {"renumber", "S4", [](TSQLiteTask& t) { t.CorrectOrderIndex(); }},
        {"swap", "S2", [](TSQLiteTask& t) { t.ExchageOrderIndex(QStringLiteral("S1"), QStringLiteral("S2")); }},
    };
    // Rebuilds the whole table for each case, because the previous case ends with its operation
    // carried out.
    const auto seed = [&] {
        Db.SQLExce(QStringLiteral("DELETE FROM Task"));
        SeedChain(QStringLiteral("C"), 21);
        SeedChain(QStringLiteral("R"), 21);
        Db.SQLExce(QStringLiteral("UPDATE Task SET DeleteFlag = 1 WHERE TaskID LIKE 'R%'"));
        // Siblings numbered 1, 2, 3, 3.
        for (int i = 1; i <= 4; ++i)
            Seed(QStringLiteral("S%1").arg(i), QStringLiteral("SP"), 6, 1, 0, i == 4 ? 3 : i);
        // The four siblings are the rows to move, still with their old parent, so that a change to
        // the list after a failure would show.
        drag.Clear();
        for (const char* key : {"S1", "S2", "S3", "S4"}) {
            TDragTask& e = drag.Add();
            e.TaskID = QLatin1String(key);
            e.ParentID = QStringLiteral("SP");
        }
        effect.Clear();
        deleted.clear();
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        seed();
        // Set up after the seeding, which itself updates the R rows; otherwise the case that fails
        // on R0 would already fail there.
        FailUpdateOf(QLatin1String(c.FailingRow));
        const QString before = Snapshot(Db);
        // Clears whatever the seeding left in the flag, so its value afterwards comes from the
        // operation alone.
        ResetFlag();
        TSQLiteTask task(&Db);
        // Opens the query before the failure, so finding it closed afterwards shows that the
        // operation closed it.
        task.LoadAllTask();
        EXPECT_THROW(c.Run(task), Platform::TSqlError);
        EXPECT_EQ(Snapshot(Db), before);
        EXPECT_FALSE(Flag());
        EXPECT_FALSE(task.Query().Active());
        // A move updates the entries of the caller's list as well; after a failure they must still
        // name the old parent.
        EXPECT_EQ(drag.GetItem(0).ParentID, QStringLiteral("SP"));
        EXPECT_EQ(effect.Count(), 0);
        EXPECT_TRUE(deleted.isEmpty());
        // Without the failure the same operation goes through.
        Db.SQLiteConnection().ExecScript(QStringLiteral("DROP TRIGGER temp.FailUpdate;"));
        // The same object runs the operation again, so a failure must leave it usable.
        c.Run(task);
        EXPECT_NE(Snapshot(Db), before);
        EXPECT_TRUE(Flag());
    }
}

// Inside a caller's transaction an operation is a savepoint: the caller's
// rollback undoes it as well.
TEST_F(TaskTree, NestsInACallersTransaction)
{
    // Seeded before the outer transaction begins, so the rollback takes back the deletion but not
    // the rows.
    SeedChain(QStringLiteral("C"), 3);
    const QString before = Snapshot(Db);
    {
        TDMSQLiteTransaction outer(Db);
        TSQLiteTask task(&Db);
        QStringList deleted;
        // The operation reports its three rows as usual; it cannot tell its caller that the outer
        // transaction will be undone.
        EXPECT_EQ(task.DeleteTask(QStringLiteral("C0"), deleted).size(), 3);
        outer.Rollback();
    }
    // Compared outside the block, when the outer transaction is over.
    EXPECT_EQ(Snapshot(Db), before);
}

// Keys with quotes and SQL in them have to act as plain values in the walks, the updates and the
// index query.
TEST_F(TaskTree, HostileKeysWalkLikeAnyOther)
{
    // Pasted into a statement, this text would end it at the first quote.
    const QString top = QStringLiteral("'); DROP TABLE Task;--");
    // Pasted into a condition, this text would make it true for every row, and BYSTANDER would be
    // caught too.
    const QString child = QStringLiteral("x' OR '1'='1");
    Seed(top, {});
    Seed(child, top);
    Seed(QStringLiteral("BYSTANDER"), {});
    TSQLiteTask task(&Db);
    QStringList deleted;
    EXPECT_EQ(task.DeleteTask(top, deleted), (QStringList{top, child}));
    // The row that belongs to neither key is the only one still live, so exactly the two named
    // rows were recycled.
    EXPECT_EQ(Keys(QStringLiteral("DeleteFlag = 0")), QStringList{"BYSTANDER"});
    EXPECT_EQ(task.RestoreTask(child), (QStringList{top, child}));
    // Finds the one child of this parent and gives the index after it.
    EXPECT_EQ(task.GetMaxOrderIndex(top), 2);
}

} // namespace
