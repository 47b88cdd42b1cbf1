/*
 * Checks TMemDataModel, an item model that shows the records of a TMemData dataset, by changing
 * the dataset and watching what the model tells its views. Two broad tests run a table of sort,
 * filter and tree setups, one under Qt's model tester along a fixed script, the other with seeded
 * random changes compared against a newly built model. The remaining tests pin down single rules:
 * signal counts, persistent indexes, typed sorting, refused edits, parent keys and reloads.
 * Records are mostly written through the dataset (Append or Edit, set fields, Post), so the model
 * has to follow changes it did not start.
 */
#include "platform/MemDataModel.h"
#include "ModelTestLog.h"
#include "PeopleFixture.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>

namespace {

using TestSupport::TModelTestLog;

// The rows of a model as text: "ID" per row, children in brackets.
QString Snapshot(const QAbstractItemModel& model, const QModelIndex& parent = {})
{
    // An invalid parent, the default, stands for the top level, so one call without it walks the
    // whole tree depth first.
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        // The text comes from column 0 alone, which is ID in the fixtures used here. A changed
        // name therefore shows up in a snapshot only through the row order it causes.
        QString text = index.data().toString();
        // Leaves get no brackets: row 1 with children 2 and 3, followed by a top-level row 5,
        // reads "1(2 3) 5".
        if (model.rowCount(index) > 0)
            text += "(" + Snapshot(model, index) + ")";
        rows << text;
    }
    return rows.join(' ');
}

// One way to set a model up: sort, filter, tree.
struct TSetup {
    const char* Name;
    // A negative column means Apply leaves the model unsorted, and Order is then ignored.
    int SortColumn;
    Qt::SortOrder Order;
    bool Filtered;
    bool Tree;
    // Works on an empty model as well as on one whose dataset already has records. The random test
    // relies on this when it applies the same setup to a late-built model and expects an equal
    // result.
    void Apply(TMemDataModel& model) const
    {
        if (Tree)
            model.SetParentKeyFields({"Parent"});
        if (SortColumn >= 0)
            model.sort(SortColumn, Order);
        // The filter gets a record slot and reads field 0, the ID, from it. IDs divisible by 3 are
        // hidden: 1, 2, 4 and 5 stay while 3 and 6 go.
        if (Filtered)
            model.SetFilter([](const TMemData& d, int slot) { return d.SlotInt64(slot, 0) % 3 != 0; });
    }
};

// Both broad tests loop over this table, so a new entry is covered by the script and by the random
// run without further code.
const TSetup Setups[] = {
    {"dataset order", -1, Qt::AscendingOrder, false, false},
    {"sorted by name", 1, Qt::DescendingOrder, false, false},
    {"sorted and filtered", 1, Qt::AscendingOrder, true, false},
    {"filtered", -1, Qt::AscendingOrder, true, false},
    {"tree", -1, Qt::AscendingOrder, false, true},
    {"sorted tree, filtered", 1, Qt::AscendingOrder, true, true},
};

} // namespace

// Runs one long script of dataset and model changes per setup. There are few direct expectations
// in between, because the tester checks the model at its signals and the log is examined at the
// end.
TEST(MemDataModel, PassesTheModelTesterWhileTheDataChanges)
{
    for (const TSetup& setup : Setups) {
        SCOPED_TRACE(setup.Name);
        TModelTestLog log;
        // The dataset lives on the heap so that it can be destroyed before the model further down,
        // which plain locals, destroyed in reverse order, would not allow.
        auto table = std::make_unique<TNodes>();
        TMemDataModel model(&table->Data);
        setup.Apply(model);
        // In Warning mode the tester reports a broken rule as a log message instead of failing or
        // aborting, so the check on Messages() at the end is what turns it into a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        TNodes& t = *table;

        // Names run against the IDs (ID 1 is "row 8", ID 8 is "row 1"), so sorting by name gives a
        // different order from the dataset's. Parents are i / 2 from 3 on: 3 lies under 1, 4 and 5
        // under 2, 8 under 4.
        for (int i = 1; i <= 8; ++i)
            t.Add(i, QStringLiteral("row %1").arg(9 - i), i > 2 ? QVariant(i / 2) : QVariant());
        t.Data.SetRecNo(3);
        t.Data.Insert();
        t.Id->SetAsInteger(10);
        t.Parent->SetAsInteger(1);
        t.Data.Post();
        t.Data.Edit();
        t.Name->SetAsString("edited");   // moves in a sorted model
        t.Data.Post();
        ASSERT_TRUE(t.Data.Locate("ID", 6));
        t.Data.Edit();
        t.Parent->SetAsInteger(7);       // moves to another parent in a tree
        t.Data.Post();
        t.Data.First();
        t.Data.Delete();                 // a parent: its children lift to the top
        t.Data.Last();
        t.Data.Delete();
        t.Data.SortOn("ID");
        t.Data.SortOn("Name", false);
        {
            // Few changes: row signals.
            TMemDataUpdateGuard bracket(t.Data);
            t.Add(20, "few", 2);
            t.Data.First();
            t.Data.Delete();
            t.Data.Edit();
            t.Name->SetAsString("few, edited");
            t.Data.Post();
        }
        {
            // Many changes: one layout change.
            TMemDataUpdateGuard outer(t.Data);
            TMemDataUpdateGuard inner(t.Data);
            // The parent number is below the row's own ID, so no cycle arises, and the tree gets
            // several levels: i = 7 adds 107 under 101, which i = 1 added under 100. Names repeat
            // after seven rows, which gives the name sort many ties.
            for (int i = 0; i < 80; ++i)
                t.Add(100 + i, QStringLiteral("bulk %1").arg(i % 7), i % 5 ? QVariant(100 + i / 5) : QVariant());
            t.Data.First();
            t.Data.Delete();
            t.Data.SortOn("ID");
        }
        // Row 0 is the first visible top-level row, which depends on the setup's sort and filter
        // and need not be the dataset's first record.
        EXPECT_TRUE(model.setData(model.index(0, 1), "via model"));
        model.sort(0, Qt::DescendingOrder);
        // Replaces the setup's own filter, and the nullptr that follows removes filtering
        // altogether. From here on the setups differ only in sorting and tree.
        model.SetFilter([](const TMemData& d, int slot) { return d.SlotInt64(slot, 0) % 2 == 0; });
        model.SetFilter(nullptr);
        {
            TMemDataLoadGuard reload(t.Data);
            // Parents form chains of four, since an ID divisible by 4 has none:
            // 100(101(102(103))), then 104 starts the next chain.
            for (int i = 100; i < 150; ++i)
                t.Add(i, "reloaded", i % 4 ? QVariant(i - 1) : QVariant());
        }
        {
            TMemDataLoadGuard reload(t.Data, true);
            // The load defines the fields anew, so the fixture's field pointers must be replaced
            // before the next Add writes through them. Name also changes its type to a memo.
            t.Id = t.Data.AddField("ID", ftInteger);
            t.Name = t.Data.AddField("Name", ftMemo);
            t.Parent = t.Data.AddField("Parent", ftInteger);
        }
        t.Add(1, "new fields");
        t.Data.EmptyTable();
        t.Add(1, "again");
        t.Data.Close();
        t.Data.Open();
        t.Add(2, "reopened");
        // Row 1, added before Close, must be gone, and the row added after Open must be there.
        EXPECT_EQ(Snapshot(model).toStdString(), "2");
        // The reference t dangles after this line, so the remaining checks may use the model and
        // the log only.
        table.reset();   // the model forgets a destroyed dataset
        EXPECT_EQ(model.MemData(), nullptr);
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_TRUE(TModelTestLog::Messages().isEmpty()) << TModelTestLog::Messages().join('\n').toStdString();
    }
}

// Compares the model that followed the changes step by step with one built from the dataset's
// present state. The tester finds wrong signals, while the comparison finds rows that are
// consistently signalled but in the wrong place.
TEST(MemDataModel, RandomChangesKeepTheModelAsIfBuiltAfresh)
{
    for (const TSetup& setup : Setups) {
        // Fixed seeds make a failing round repeatable, and the trace names the setup and the seed.
        for (const quint32 seed : {3u, 17u}) {
            SCOPED_TRACE(QStringLiteral("%1, seed %2").arg(setup.Name).arg(seed).toStdString());
            TModelTestLog log;
            TNodes t;
            TMemDataModel model(&t.Data);
            setup.Apply(model);
            QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
            QRandomGenerator rng(seed);
            TMemDataModel::TFilter filter;
            // Tells "no filter was set yet" from "the filter was cleared", since both leave the
            // filter variable empty. Without it, a fresh model would lose the setup's own filter
            // from the first round on.
            bool filterChanged = false;
            int nextId = 1;
            // Twelve possible names make duplicates common, so the order of ties is tested too.
            auto randomName = [&] { return QStringLiteral("n%1").arg(rng.bounded(12)); };
            // About a third of the rows get no parent. The others get 1 to nextId + 2, which may
            // be an existing row, the row itself, a deleted row or an ID not handed out yet, so
            // orphans, late parents and cycles come up.
            auto randomParent = [&]() -> QVariant {
                return rng.bounded(3) == 0 ? QVariant() : QVariant(1 + rng.bounded(nextId + 2));
            };
            // One random change, chosen by op from 0 to 8: 0 to 2 add a row, 3 to 5 edit one
            // field, 6 and 7 delete, 8 sorts the dataset. An empty dataset gets an added row
            // whatever op says, because SetRecNo needs a record and bounded() a positive limit.
            auto step = [&](int op) {
                const int count = t.Data.RecordCount();
                if (op < 3 || count == 0) {
                    if (count > 0 && op == 0) {
                        t.Data.SetRecNo(1 + rng.bounded(count));
                        t.Data.Insert();
                        t.Id->SetAsInteger(nextId++);
                        t.Name->SetAsString(randomName());
                        t.Parent->SetValue(randomParent());
                        t.Data.Post();
                    } else {
                        t.Add(nextId++, randomName(), randomParent());
                    }
                } else if (op < 6) {
                    t.Data.SetRecNo(1 + rng.bounded(count));
                    t.Data.Edit();
                    if (op == 3)
                        t.Name->SetAsString(randomName());
                    else if (op == 4)
                        t.Parent->SetValue(randomParent());
                    else
                        t.Id->SetAsInteger(1 + rng.bounded(nextId + 2));   // a key change
                    t.Data.Post();
                } else if (op < 8) {
                    t.Data.SetRecNo(1 + rng.bounded(count));
                    t.Data.Delete();
                } else {
                    t.Data.SortOn(rng.bounded(2) ? "ID" : "Name", rng.bounded(2) == 0);
                }
            };
            for (int round = 0; round < 150; ++round) {
                // Out of 20 kinds, 0 to 13 make a single change, 14 to 16 an update bracket, 17 a
                // reload, 18 an edit through the model and 19 a filter switch.
                const int kind = rng.bounded(20);
                if (kind < 14) {
                    step(rng.bounded(9));
                } else if (kind < 17) {
                    TMemDataUpdateGuard bracket(t.Data);
                    // Kind 16 makes 90 changes in one bracket, the others 1 to 6, so both the row
                    // signals and the single layout change are meant to be reached.
                    const int steps = kind == 16 ? 90 : 1 + rng.bounded(6);
                    for (int i = 0; i < steps; ++i)
                        step(rng.bounded(9));
                } else if (kind == 17) {
                    // A reload of the same records with a few differences.
                    std::vector<std::tuple<int, QString, QVariant>> rows;
                    // The rows are copied out before the load guard starts, since the load
                    // replaces the dataset's records. About one row in ten is dropped on the way.
                    for (int row = 0; row < t.Data.RecordCount(); ++row) {
                        if (rng.bounded(10) != 0)
                            rows.emplace_back(t.Data.ValueAt(row, 0).toInt(), t.Data.ValueAt(row, 1).toString(),
                                              t.Data.ValueAt(row, 2));
                    }
                    TMemDataLoadGuard reload(t.Data);
                    for (const auto& [id, name, parent] : rows)
                        t.Add(id, name, parent);
                    t.Add(nextId++, randomName(), randomParent());
                } else if (kind == 18) {
                    // The limit must stay positive, so an empty model gives row 0. Its index is
                    // then invalid and setData has nothing to edit, which is why the result is not
                    // checked.
                    const int row = rng.bounded(std::max(1, model.rowCount()));
                    model.setData(model.index(row, 1), randomName());
                } else {
                    filterChanged = true;
                    const int divisor = 2 + rng.bounded(3);
                    // Half of the switches clear the filter. The divisor, 2 to 4, is captured by
                    // value because the filter outlives this block and is handed to the fresh
                    // models of later rounds.
                    filter = rng.bounded(2) ? TMemDataModel::TFilter()
                                            : [divisor](const TMemData& d, int slot) {
                                                  return d.SlotInt64(slot, 0) % divisor != 0;
                                              };
                    model.SetFilter(filter);
                }
                // Built after the guards above have closed, so the followed model has already been
                // told of the changes. It is compared in each round, which makes the first wrong
                // step the one reported.
                TMemDataModel fresh(&t.Data);
                setup.Apply(fresh);
                if (filterChanged)
                    fresh.SetFilter(filter);
                ASSERT_EQ(Snapshot(model).toStdString(), Snapshot(fresh).toStdString()) << "round " << round;
            }
            EXPECT_TRUE(TModelTestLog::Messages().isEmpty())
                << TModelTestLog::Messages().mid(0, 5).join('\n').toStdString();
        }
    }
}

// Covers the plain reading side: values, bookmarks, column lookup, captions and the read-only
// switch.
TEST(MemDataModel, ShowsRowsFieldsAndBookmarks)
{
    TPeople t;
    TMemDataModel model(&t.Data);
    const TBookmark b1 = t.Add(7, "seven");
    // Posts a record with no field set, which supplies the NULL checked below.
    t.Data.Append();
    t.Data.Post();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 2);
    // An integer field comes back as a 64-bit value, whatever width it was set with.
    EXPECT_EQ(model.data(model.index(0, 0)), QVariant(qlonglong(7)));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::EditRole), QVariant("seven"));
    EXPECT_FALSE(model.data(model.index(1, 1)).isValid());   // NULL
    EXPECT_EQ(model.data(model.index(0, 1), TMemDataModel::BookmarkRole), QVariant(b1.Id));
    EXPECT_EQ(model.BookmarkOfRow(0), b1);
    EXPECT_EQ(model.RowOfBookmark(b1), 0);
    EXPECT_EQ(model.IndexOfBookmark(b1, 1), model.index(0, 1));
    // An unknown bookmark gives -1 instead of an error.
    EXPECT_EQ(model.RowOfBookmark({99}), -1);
    EXPECT_EQ(model.FieldOfColumn(1), t.Name);
    EXPECT_EQ(model.ColumnOfField("name"), 1);

    EXPECT_EQ(model.headerData(1, Qt::Horizontal), QVariant("Name"));
    QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
    // Field names match without regard to letter case, here as in ColumnOfField above.
    model.SetColumnCaption("NAME", QString::fromUtf8("名称"));
    EXPECT_EQ(header.count(), 1);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal), QVariant(QString::fromUtf8("名称")));
    EXPECT_TRUE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    model.SetReadOnly(true);
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.setData(model.index(0, 0), 8));

    // A closed dataset shows no columns either, although its fields were defined before.
    t.Data.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST(MemDataModel, BracketTellsFewChangesAsRowsAndManyAsOneLayoutChange)
{
    TPeople t;
    TMemDataModel model(&t.Data);
    for (int i = 0; i < 100; ++i)
        t.Add(i, "x");
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    // Sits on row 50 and serves as the witness that rows deleted above it shift it by one,
    // whichever kind of signal tells of the change.
    const QPersistentModelIndex selected(model.index(50, 1));

    t.Data.BeginUpdate();
    t.Add(100, "a");
    t.Add(101, "b");
    // Brackets nest: the inner EndUpdate must stay silent, and the outer one tells the changes of
    // both.
    t.Data.BeginUpdate();
    t.Data.First();
    t.Data.Edit();
    t.Name->SetAsString("y");
    t.Data.Post();
    t.Data.Next();
    t.Data.Delete();
    t.Data.EndUpdate();
    EXPECT_EQ(inserts.count() + changes.count() + removes.count(), 0) << "nothing before the bracket ends";
    t.Data.EndUpdate();
    // Four changes are told one by one: two added rows, one deleted and one edited. The deleted
    // row 1 lay above the selected one, hence 50 becomes 49.
    EXPECT_EQ(inserts.count(), 2);
    EXPECT_EQ(removes.count(), 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(selected.row(), 49);

    {
        TMemDataUpdateGuard bracket(t.Data);
        for (int i = 0; i < 200; ++i)
            t.Add(1000 + i, "bulk");
        t.Data.First();
        t.Data.Delete();
    }
    // This bracket adds 200 rows and deletes one, and is told as one layout change, so the insert
    // count stays at the 2 from before. The rows come to 100 + 2 - 1 + 200 - 1 = 300.
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserts.count(), 2);
    EXPECT_EQ(model.rowCount(), 300);
    EXPECT_EQ(selected.row(), 48);
    EXPECT_EQ(selected.data(), "x");
}

// An edit in the grid has to pass the same hooks as one made on the dataset, and must leave the
// dataset's current record alone whether it succeeds or fails.
TEST(MemDataModel, SetDataPostsThroughTheDatasetAndLeavesItsCursor)
{
    TPeople t;
    TMemDataModel model(&t.Data);
    const TBookmark b1 = t.Add(1, "a");
    t.Add(2, "b");
    QStringList posted;
    // The hook has three outcomes: a throw rejects the post, Cancel drops the edit, and otherwise
    // the old and new name are noted.
    const THookId hook = t.Data.AddHook(TMemDataEvent::BeforePost, [&](TMemData& d) {
        const QString name = d.FieldByName("Name")->AsString();
        if (name == "forbidden")
            throw std::runtime_error("rejected");
        if (name == "cancelled")
            d.Cancel();
        posted << d.FieldByName("Name")->OldValue().toString() + "->" + name;
    });
    t.Data.First();

    EXPECT_TRUE(model.setData(model.index(1, 1), "B"));
    EXPECT_EQ(posted, (QStringList{"b->B"}));
    EXPECT_EQ(t.Data.GetBookmark(), b1) << "the manager's cursor stays";
    EXPECT_EQ(t.Data.ValueAt(1, 1), QVariant("B"));

    // Text from an editor is converted to the field's type, so "12" is stored as the number 12.
    EXPECT_TRUE(model.setData(model.index(0, 0), "12"));
    EXPECT_EQ(t.Data.ValueAt(0, 0), QVariant(qlonglong(12)));

    struct TCase {
        int Column;
        // The refused values fail in different places: "twelve" cannot become an integer,
        // "forbidden" makes the hook throw, and "cancelled" makes it call Cancel.
        QVariant Value;
    } refused[] = {{0, "twelve"}, {1, "forbidden"}, {1, "cancelled"}};
    for (const TCase& c : refused) {
        const QVariant before = t.Data.ValueAt(0, c.Column);
        EXPECT_FALSE(model.setData(model.index(0, c.Column), c.Value)) << c.Value.toString().toStdString();
        // A refusal must not leave the dataset in edit state, or the next edit from the grid would
        // be refused as well.
        EXPECT_EQ(t.Data.State(), dsBrowse);
        EXPECT_EQ(t.Data.ValueAt(0, c.Column), before);
    }
    // The hook refers to the local list posted, which is destroyed before t, so it is taken off
    // first.
    t.Data.RemoveHook(hook);
}

// The dataset holds one pending edit at a time. Accepting a grid edit for another row would have
// to post or drop what the user of the dataset has begun, so setData returns false and changes
// nothing.
TEST(MemDataModel, GridEditIsRefusedWhileTheDatasetEditsAnotherRow)
{
    for (const bool appending : {false, true}) {
        SCOPED_TRACE(appending ? "appending" : "editing");
        TPeople t;
        TMemDataModel model(&t.Data);
        t.Add(1, "a");
        t.Add(2, "b");
        t.Add(3, "c");
        t.Data.First();
        if (appending)
            t.Data.Append();
        else
            t.Data.Edit();
        t.Name->SetAsString("pending");
        EXPECT_FALSE(model.setData(model.index(2, 1), "grid"));
        EXPECT_EQ(t.Data.State(), appending ? dsInsert : dsEdit);
        EXPECT_EQ(t.Data.RecNo(), 1);
        EXPECT_EQ(t.Name->AsString(), "pending") << "the manager's edit is untouched";
        EXPECT_EQ(t.Data.ValueAt(2, 1), QVariant("c"));
        EXPECT_EQ(t.Data.ValueAt(0, 1), QVariant("a"));
        // A row being appended does not count until it is posted, so this holds in both passes.
        EXPECT_EQ(t.Data.RecordCount(), 3);
        t.Data.Post();
        EXPECT_TRUE(model.setData(model.index(2, 1), "grid")) << "in browse state the grid may edit";
    }
}

TEST(MemDataModel, SortsByTypedValuesWithNullFirstAndTiesInCreationOrder)
{
    TMemData data;
    // Tag numbers the rows as they are created, so an expected order can be written as a list of
    // tags.
    data.AddField("Tag", ftInteger);
    data.AddField("Number", ftInteger);
    data.AddField("Text", ftString, 10);
    data.AddField("When", ftDateTime);
    data.AddField("Amount", ftFloat);
    data.Open();
    const QVariant null;
    const QVariant rows[][4] = {
        {10, "b", QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC), 2.5},
        {9, "A", QDateTime(QDate(1969, 12, 31), QTime(23, 0), Qt::UTC), -1.0},
        {null, "c", null, null},
        {100, "a", QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC), 10.0},
        {9, "B", null, 2.5},
    };
    // The fields after Tag take the four values of a row, hence the + 1 on the field index.
    int tag = 0;
    for (const auto& row : rows) {
        data.Append();
        data.Fields()[0]->SetAsInteger(tag++);
        for (int f = 0; f < 4; ++f)
            data.Fields()[size_t(f) + 1]->SetValue(row[f]);
        data.Post();
    }
    TMemDataModel model(&data);
    auto tags = [&] {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.index(row, 0).data().toString();
        return out.join(' ');
    };
    struct TCase {
        int Column;
        Qt::SortOrder Order;
        // For column 1 ascending: tag 2 is NULL, 1 and 4 are both 9, 0 is 10 and 3 is 100, giving
        // "2 1 4 0 3". As text, 10 and 100 would come before 9.
        const char* Tags;
    } cases[] = {
        {1, Qt::AscendingOrder, "2 1 4 0 3"},    // numbers, not text; ties as created
        {1, Qt::DescendingOrder, "3 0 1 4 2"},   // NULL last, ties still as created
        {2, Qt::AscendingOrder, "1 3 0 4 2"},    // letter case ignored
        {3, Qt::AscendingOrder, "2 4 1 3 0"},    // before 1970 is a date like any other
        {4, Qt::AscendingOrder, "2 1 0 4 3"},
        {-1, Qt::AscendingOrder, "0 1 2 3 4"},   // the dataset's own order
    };
    for (const TCase& c : cases) {
        model.sort(c.Column, c.Order);
        EXPECT_EQ(tags().toStdString(), c.Tags) << "column " << c.Column;
    }
    model.sort(2);
    // Takes effect without another sort call. Capitals now come before small letters: A, B, a, b,
    // c are the tags 1 4 3 0 2.
    model.SetSortCaseSensitivity(Qt::CaseSensitive);
    EXPECT_EQ(tags().toStdString(), "1 4 3 0 2");
}

TEST(MemDataModel, AnEditThatMovesARowIsToldAsAMove)
{
    TPeople t;
    TMemDataModel model(&t.Data);
    model.sort(1);
    // The ID is the character code of the name, which keeps the IDs distinct. The sorted model
    // shows a, b, c, d.
    for (const char* name : {"d", "b", "a", "c"})
        t.Add(int(name[0]), name);
    const QPersistentModelIndex current(model.index(0, 1));   // "a"
    const QPersistentModelIndex other(model.index(3, 0));     // "d"
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(t.Data.Locate("Name", "a"));
    t.Data.Edit();
    t.Name->SetAsString("e");
    t.Data.Post();
    // "a" becomes "e" and goes from the first place to the last. One move carries the indexes
    // along, so "d" slips from row 3 to 2, and one data change tells of the new text.
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(current.row(), 3);
    EXPECT_EQ(current.data(), "e");
    EXPECT_EQ(other.row(), 2);
    // A change that keeps the row's place is a plain data change.
    t.Data.Edit();
    t.Name->SetAsString("f");
    t.Data.Post();
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(changes.count(), 2);
}

TEST(MemDataModel, FilterHidesRowsAndASwitchKeepsTheSelection)
{
    TPeople t;
    TMemDataModel model(&t.Data);
    model.sort(0, Qt::DescendingOrder);
    for (int i = 1; i <= 10; ++i)
        t.Add(i, "x");
    // Despite its name this index stands on ID 10, which the filter below hides, so it must become
    // invalid. The index on 9 must survive and move up to row 0.
    const QPersistentModelIndex odd(model.index(0, 0));   // 10... then 9 is row 1
    const QPersistentModelIndex nine(model.index(1, 0));
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.SetFilter([](const TMemData& d, int slot) { return d.SlotInt64(slot, 0) % 2 == 1; });
    EXPECT_EQ(Snapshot(model).toStdString(), "9 7 5 3 1");
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_FALSE(odd.isValid()) << "10 is hidden";
    EXPECT_EQ(nine.row(), 0);

    // Rows that start or stop matching come and go as rows.
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    // Locate finds record 4 although the filter hides it from the model, since the filter belongs
    // to the model and not to the dataset.
    ASSERT_TRUE(t.Data.Locate("ID", 4));
    t.Data.Edit();
    t.Id->SetAsInteger(11);
    t.Data.Post();
    ASSERT_TRUE(t.Data.Locate("ID", 7));
    t.Data.Edit();
    t.Id->SetAsInteger(8);
    t.Data.Post();
    t.Add(13, "x");
    t.Add(14, "x");
    EXPECT_EQ(Snapshot(model).toStdString(), "13 11 9 5 3 1");
    // Counted as inserted are 11, which was 4, and 13. Row 14 is even and causes no signal, and 7
    // turning into 8 is the one removal.
    EXPECT_EQ(inserts.count(), 2);
    EXPECT_EQ(removes.count(), 1);
    model.SetFilter(nullptr);
    // The 8 appears twice, because the row changed from 7 now shares its ID with the original 8.
    EXPECT_EQ(Snapshot(model).toStdString(), "14 13 11 10 9 8 8 6 5 3 2 1");
    EXPECT_EQ(nine.row(), 4);
}

TEST(MemDataModel, TreeFollowsParentKeys)
{
    TNodes t;
    TMemDataModel model(&t.Data);
    model.SetParentKeyFields({"Parent"});
    t.Add(1, "root");
    t.Add(2, "child", 1);
    t.Add(3, "grandchild", 2);
    t.Add(5, "waits for 4", 4);   // no row 4 yet: a top-level row for now
    t.Add(6, "self", 6);          // its own parent: top level
    EXPECT_EQ(Snapshot(model).toStdString(), "1(2(3)) 5 6");

    // Points at row 3, two levels below the top, and is used to see that the index follows when
    // the row changes its parent.
    const QPersistentModelIndex grandchild(model.index(0, 0, model.index(0, 0, model.index(0, 0))));
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    ASSERT_TRUE(t.Data.Locate("ID", 3));
    t.Data.Edit();
    t.Parent->SetAsInteger(1);
    t.Data.Post();
    EXPECT_EQ(Snapshot(model).toStdString(), "1(2 3) 5 6");
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(grandchild.parent().data(), 1);

    // The new row takes 5 away from the top level, since the parent it named now exists.
    t.Add(4, "adopts 5");
    EXPECT_EQ(Snapshot(model).toStdString(), "1(2 3) 6 4(5)");

    t.Add(7, "cycle a", 8);
    // Row 7 was at the top because 8 did not exist. With 8 added, each names the other as parent;
    // 7 comes first and stays at the top, with 8 below it.
    t.Add(8, "cycle b", 7);       // closes a cycle, cut at the first row in order
    EXPECT_EQ(Snapshot(model).toStdString(), "1(2 3) 6 4(5) 7(8)");

    ASSERT_TRUE(t.Data.Locate("ID", 1));
    t.Data.Delete();   // its children lift to the top
    EXPECT_EQ(Snapshot(model).toStdString(), "2 3 6 4(5) 7(8)");
    EXPECT_EQ(grandchild.parent(), QModelIndex());
    EXPECT_EQ(grandchild.data(), 3);

    // Row 5 passes the filter itself but goes with its hidden parent 4. This differs from a parent
    // missing from the dataset, whose children show at the top level.
    model.SetFilter([](const TMemData& d, int slot) { return d.SlotInt64(slot, 0) != 4; });
    EXPECT_EQ(Snapshot(model).toStdString(), "2 3 6 7(8)") << "a hidden node hides its sub-tree";
}

// Covers both ways to reorder: sorting the dataset itself, and sorting in the model over an
// unchanged dataset.
TEST(MemDataModel, PersistentIndexesFollowTheirRowOverASort)
{
    TPeople t;
    TMemDataModel model(&t.Data);
    t.Add(3, "c");
    t.Add(1, "a");
    t.Add(2, "b");
    const QPersistentModelIndex c(model.index(0, 1));
    const QPersistentModelIndex b(model.index(2, 0));
    t.Data.SortOn("ID");
    EXPECT_EQ(c.row(), 2);
    EXPECT_EQ(c.column(), 1);
    EXPECT_EQ(c.data(), QVariant("c"));
    EXPECT_EQ(b.row(), 1);
    EXPECT_EQ(b.data(), QVariant(qlonglong(2)));
    // By name downwards the rows are c, b, a, so c returns to row 0 while b stays in the middle.
    model.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(c.row(), 0);
    EXPECT_EQ(b.row(), 1);
}

TEST(MemDataModel, ReloadCarriesPersistentIndexesByKey)
{
    TNodes t;
    TMemDataModel model(&t.Data);
    model.SetParentKeyFields({"Parent"});
    for (int i = 1; i <= 6; ++i)
        t.Add(i, QStringLiteral("n%1").arg(i), i > 1 ? QVariant(1) : QVariant());
    // Rows 2 to 6 are children of 1, so child row 2 is ID 4 and child row 4 is ID 6.
    const QPersistentModelIndex four(model.index(2, 1, model.index(0, 0)));
    const QPersistentModelIndex six(model.index(4, 0, model.index(0, 0)));
    ASSERT_EQ(four.data(), "n4");
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    {
        TMemDataLoadGuard reload(t.Data);
        t.Add(1, "n1");
        t.Add(7, "n7", 1);
        // Row 4 returns with another name, parent and position. The ID is what it still shares
        // with the old record, so that is what must carry the index over.
        t.Add(4, "n4, reloaded", 7);
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(Snapshot(model).toStdString(), "1(7(4))");
    EXPECT_EQ(four.data(), "n4, reloaded");
    EXPECT_EQ(four.column(), 1);
    EXPECT_FALSE(six.isValid()) << "a row that is gone after the reload";
}
