// The download's merge of one row held here, field by field, from the
// record of what changed here: every rule as a row of one table.
#include "core/FieldChanges.h"
#include "sync/CloudSync.FieldMerge.h"
#include "sync/CloudSync.Table.h"

#include <gtest/gtest.h>

using namespace CloudSyncCells;

namespace {

TCell Text(const char* s)
{
    TCell c;
    c.Type = Platform::TSqlStatement::SqlText;
    c.B = QByteArray(s);
    return c;
}

// A row of the layout below: subject, finish time, delete flag.
TRow Row(const char* subject, qint64 finish, qint64 deleted, qint64 modify = 0)
{
    // The key and the update cell (100) are equal in every row, so two rows differ only in what
    // the caller passes. The tables below pass modify 1 for the local copy whenever the case is
    // marked, so the cell and the Marked argument agree.
    return {Text("K"), Text(subject), IntCell(finish), IntCell(deleted), IntCell(100), IntCell(modify)};
}

// Positions of the cells in Row and of the names given to MakeLayout. The three orders must stay
// the same, since the cases and checks index by these values.
enum { Key, Subject, Finish, Deleted, Update, Modify };

// What is recorded of one changed field, copied member by member into the entries handed to
// MergeFields. Base is the value before the change here; with HasBase false it is unknown, and
// Base is left empty.
struct TEntrySpec {
    int Column;
    int Origin;
    bool HasBase;
    TCell Base;
};

// One row of the table: first the arguments of the merge, then the result wanted. The cases fill
// it by position, so a new member in the middle shifts every value after it.
struct TCase {
    const char* Name;
    TRow Local, Server;
    bool Marked;
    std::vector<TEntrySpec> Entries;
    bool WholeRow = false;
    int NewRow = 0;
    TServerAge Age = TServerAge::Usual;
    // What comes of it.
    const char* Subject;
    // Wanted cell values. Inside the struct these names hide the column positions of the enum; in
    // the test body a bare Finish is the position and c.Finish the value.
    qint64 Finish, Deleted;
    std::vector<int> Conflicts; // columns
    std::vector<int> Kept;      // columns still going up
    // Whether the row is still marked after the merge. In each case below it is true exactly when
    // Kept has a column: with nothing left to go up, the mark is dropped.
    bool Marked_ = false;
    // 1 only in the two cases with an older server copy, where Subject goes up again though no
    // entry names it.
    int Resent = 0;
};

// As plain ints, because Origin and NewRow are ints. NewRow takes one of these for a row made
// here, and 0 for the others.
constexpr int U = int(FieldChanges::TOrigin::User);
constexpr int P = int(FieldChanges::TOrigin::Program);

} // namespace

// Each case builds the entries, merges the two rows once and checks the cells, the conflicts, the
// entries left and the mark. An entry's base decides who changed a field: a server value equal to
// the base means only this side did, so the local value stays and goes up. If the server's value
// differs from both, a user's change stays as a conflict, while a program's change gives way
// silently: finish 0 here, base 5, server 7 gives 7 and no entry.
TEST(CloudSyncFieldMerge, EachFieldIsTakenKeptOrAConflictByWhatChangedWhere)
{
    const TLayout l = MakeLayout(CloudSyncTable("Task"),
                                 {"TaskID", "Subject", "FinishDT", "DeleteFlag", "UpdateDT", "ClientModify"},
                                 {"TaskID", "Subject", "FinishDT", "DeleteFlag", "UpdateDT", "ClientModify"});
    // The cases rely on these positions, so a layout that disagrees stops the test before any row
    // is merged.
    ASSERT_EQ(l.Key, Key);
    ASSERT_EQ(l.DeleteFlag, Deleted);
    // To read one case, take "user's over the program's mark". Finish is 9 here, with base 5 and
    // server 5, so 9 stays and goes up. Subject is X here, with base X and server B, so the user's
    // X stays as a conflict. Only a flag of 2 conflicts with a change on the other side; with 1
    // the server's subject is taken and the flag still goes up.
    const TCase cases[] = {
        // B changed the subject, A the finish time: both kept.
        {"different fields", Row("A", 9, 0, 1), Row("B", 5, 0), true, {{Finish, U, true, IntCell(5)}}, false, 0,
         TServerAge::Usual, "B", 9, 0, {}, {Finish}, true},
        {"changed here only", Row("A", 9, 0, 1), Row("X", 5, 0), true, {{Subject, U, true, Text("X")}}, false, 0,
         TServerAge::Usual, "A", 5, 0, {}, {Subject}, true},
        {"changed elsewhere only", Row("X", 5, 0), Row("B", 7, 0), false, {}, false, 0, TServerAge::Usual, "B", 7, 0,
         {}, {}, false},
        {"same field both sides", Row("A", 5, 0, 1), Row("B", 5, 0), true, {{Subject, U, true, Text("X")}}, false, 0,
         TServerAge::Usual, "A", 5, 0, {Subject}, {Subject}, true},
        {"same field same value", Row("A", 5, 0, 1), Row("A", 5, 0), true, {{Subject, U, true, Text("X")}}, false, 0,
         TServerAge::Usual, "A", 5, 0, {}, {}, false},
        {"same field, base unknown", Row("A", 5, 0, 1), Row("B", 5, 0), true, {{Subject, U, false, {}}}, false, 0,
         TServerAge::Usual, "A", 5, 0, {Subject}, {Subject}, true},
        {"program's value, server unchanged", Row("X", 0, 0, 1), Row("X", 5, 0), true, {{Finish, P, true, IntCell(5)}},
         false, 0, TServerAge::Usual, "X", 0, 0, {}, {Finish}, true},
        {"program's value gives way", Row("X", 0, 0, 1), Row("X", 7, 0), true, {{Finish, P, true, IntCell(5)}}, false,
         0, TServerAge::Usual, "X", 7, 0, {}, {}, false},
        {"user's over the program's mark", Row("X", 9, 0, 1), Row("B", 5, 0), true,
         {{Finish, P, true, IntCell(5)}, {Subject, U, true, Text("X")}}, false, 0, TServerAge::Usual, "X", 9, 0,
         {Subject}, {Subject, Finish}, true},
        // A removal for good meets a change: the row stays, with the change.
        {"removed here, changed there", Row("X", 5, 2, 1), Row("B", 5, 0), true, {{Deleted, U, true, IntCell(0)}},
         false, 0, TServerAge::Usual, "B", 5, 0, {Deleted}, {}, false},
        {"changed here, removed there", Row("A", 5, 0, 1), Row("X", 5, 2), true, {{Subject, U, true, Text("X")}},
         false, 0, TServerAge::Usual, "A", 5, 0, {Deleted}, {Subject, Deleted}, true},
        {"in the bin here, changed there", Row("X", 5, 1, 1), Row("B", 5, 0), true, {{Deleted, U, true, IntCell(0)}},
         false, 0, TServerAge::Usual, "B", 5, 1, {}, {Deleted}, true},
        {"removed there, nothing here", Row("X", 5, 0), Row("X", 5, 2), false, {}, false, 0, TServerAge::Usual, "X", 5,
         2, {}, {}, false},
        {"removed here, nothing there", Row("X", 5, 2, 1), Row("X", 5, 0), true, {{Deleted, U, true, IntCell(0)}},
         false, 0, TServerAge::Usual, "X", 5, 2, {}, {Deleted}, true},
        // Changed before fields were recorded: kept whole.
        {"whole row", Row("A", 9, 0, 1), Row("B", 5, 0), true, {}, true, 0, TServerAge::Usual, "A", 9, 0,
         {Subject, Finish}, {Subject, Finish}, true},
        {"made here, the server holds its key", Row("A", 5, 0, 1), Row("B", 5, 0), true, {}, false, U,
         TServerAge::Usual, "A", 5, 0, {Subject}, {Subject}, true},
        {"made by the program on both", Row("A", 5, 0, 1), Row("B", 6, 0), true, {}, false, P, TServerAge::Usual, "B",
         6, 0, {}, {}, false},
        // An account put back from an older copy holds this row older.
        {"older copy on the server", Row("A", 5, 0), Row("X", 5, 0), false, {}, false, 0, TServerAge::OlderThanCopy,
         "A", 5, 0, {}, {Subject}, true, 1},
        {"older copy, changed here too", Row("A", 9, 0, 1), Row("X", 5, 0), true, {{Finish, U, true, IntCell(5)}},
         false, 0, TServerAge::OlderThanCopy, "A", 9, 0, {}, {Finish, Subject}, true, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFieldEntries entries;
        entries.WholeRow = c.WholeRow;
        entries.NewRow = c.NewRow;
        for (const TEntrySpec& e : c.Entries)
            entries.Fields.push_back({e.Column, e.Origin, e.HasBase, e.Base});
        const TFieldMergeResult r = MergeFields(l, c.Local, c.Server, c.Marked, entries, c.Age);
        EXPECT_EQ(r.Out[Subject], Text(c.Subject));
        EXPECT_EQ(r.Out[Finish], IntCell(c.Finish));
        EXPECT_EQ(r.Out[Deleted], IntCell(c.Deleted));
        std::vector<int> conflicts, kept;
        for (const auto& conflict : r.Conflicts) {
            conflicts.push_back(conflict.Column);
            // Kept is the merged value, not always the local one: with the flag 2 here and 0 on
            // the server beside a changed subject, the row comes back and Kept is 0.
            EXPECT_EQ(conflict.Kept, r.Out[size_t(conflict.Column)]);
        }
        for (const TFieldEntry& e : r.Entries)
            kept.push_back(e.Column);
        // The order of conflicts and entries is not part of the rule, and some cases list their
        // columns out of order, so both sides are sorted before comparing.
        std::sort(conflicts.begin(), conflicts.end());
        std::sort(kept.begin(), kept.end());
        std::vector<int> wantConflicts = c.Conflicts, wantKept = c.Kept;
        std::sort(wantConflicts.begin(), wantConflicts.end());
        std::sort(wantKept.begin(), wantKept.end());
        EXPECT_EQ(conflicts, wantConflicts);
        EXPECT_EQ(kept, wantKept);
        EXPECT_EQ(r.Marked, c.Marked_);
        EXPECT_EQ(r.Resent, c.Resent);
        // A field kept after a conflict is no conflict the next time the
        // same server row comes: its base is the server's value now.
        for (const auto& conflict : r.Conflicts)
            for (const TFieldEntry& e : r.Entries)
                if (e.Column == conflict.Column && conflict.Column != Deleted) {
                    // Holds even for the case that came in without a base. With base B and server
                    // B, the next merge sees a change made here only. The delete flag is left out
                    // of this check.
                    EXPECT_TRUE(e.HasBase);
                    EXPECT_EQ(e.Base, c.Server[size_t(e.Column)]);
                }
    }
}

TEST(CloudSyncFieldMerge, AFileWithoutTheRecordKeepsAMarkedRowWhole)
{
    const TLayout l = MakeLayout(CloudSyncTable("Task"),
                                 {"TaskID", "Subject", "FinishDT", "DeleteFlag", "UpdateDT", "ClientModify"},
                                 {"TaskID", "Subject", "FinishDT", "DeleteFlag", "UpdateDT", "ClientModify"});
    TFieldEntries unrecorded;
    // No entry can say which fields changed, so the row's mark alone decides. The rows differ only
    // in subject: marked, A stays with one conflict; unmarked, the server's B is taken.
    unrecorded.Unrecorded = true;
    const TFieldMergeResult marked = MergeFields(l, Row("A", 9, 0, 1), Row("B", 9, 0), true, unrecorded, TServerAge::Usual);
    EXPECT_EQ(marked.Out[Subject], Text("A"));
    ASSERT_EQ(marked.Conflicts.size(), 1u);
    const TFieldMergeResult unmarked = MergeFields(l, Row("A", 9, 0), Row("B", 9, 0), false, unrecorded, TServerAge::Usual);
    EXPECT_EQ(unmarked.Out[Subject], Text("B"));
    EXPECT_TRUE(unmarked.Conflicts.empty());
}

// For this column the larger day wins when both sides moved it, whoever moved it here, and no
// conflict is noted. With base 5, 10 here and 8 there, 10 stays and goes up; with 8 here and 10
// there, 10 is taken and the mark is dropped.
TEST(CloudSyncFieldMerge, ARulesLastDayMovedOnBothSidesTakesTheLaterOne)
{
    const QStringList columns{"TaskID", "LastCirculateDate", "UpdateDT", "ClientModify"};
    const TLayout l = MakeLayout(CloudSyncTable("TaskCirculate"), columns, columns);
    const auto row = [](qint64 day, qint64 modify) {
        return TRow{Text("R"), IntCell(day), IntCell(100), IntCell(modify)};
    };
    // Hides the TCase above within this test. Column 1 in the entries is LastCirculateDate. "set
    // back elsewhere" has no entry, so the server's 3 replaces 5 although it is earlier: the later
    // day wins only over a change made here.
    struct TCase {
        const char* Name;
        qint64 Mine, Theirs;
        std::vector<TEntrySpec> Entries;
        qint64 Out;
        bool Marked;
    } cases[] = {
        {"later here", 10, 8, {{1, P, true, IntCell(5)}}, 10, true},
        {"later there", 8, 10, {{1, P, true, IntCell(5)}}, 10, false},
        {"later there, moved here by the user", 8, 10, {{1, U, true, IntCell(5)}}, 10, false},
        {"set back elsewhere", 5, 3, {}, 3, false},
        {"moved here only", 10, 5, {{1, P, true, IntCell(5)}}, 10, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFieldEntries entries;
        for (const TEntrySpec& e : c.Entries)
            entries.Fields.push_back({e.Column, e.Origin, e.HasBase, e.Base});
        // A case with entries is a marked row and one without is not, so the modify cell and the
        // mark both follow from Entries.
        const TFieldMergeResult r = MergeFields(l, row(c.Mine, c.Entries.empty() ? 0 : 1), row(c.Theirs, 0),
                                                !c.Entries.empty(), entries, TServerAge::Usual);
        EXPECT_EQ(r.Out[1], IntCell(c.Out));
        EXPECT_EQ(r.Marked, c.Marked);
        EXPECT_TRUE(r.Conflicts.empty());
    }
}
