// The grouping model: group rows by one or more columns over a flat model
// of the in-memory dataset, told row by row, keeping the views' place.
#include "platform/GroupingModel.h"
#include "ModelTestLog.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTreeView>

#include <map>

namespace {

using TestSupport::TModelTestLog;

// Rows with a key "ID", a "Name", a text "Context" and an integer
// "Quadrant" (columns 0 to 3).
struct TRows {
    // Declared ahead of the field pointers, which AddField hands out and which are used for as
    // long as the dataset lives.
    TMemData Data;
    TMemField* Id;
    TMemField* Name;
    TMemField* Context;
    TMemField* Quadrant;
    TRows()
    {
        // The order of the AddField calls fixes the column numbers that the tests group and sort
        // by: Context is 2, Quadrant is 3.
        Id = Data.AddField("ID", ftInteger);
        Name = Data.AddField("Name", ftString, 20);
        Context = Data.AddField("Context", ftString, 20);
        Quadrant = Data.AddField("Quadrant", ftInteger);
        Data.SetKeyFields({"ID"});
        Data.Open();
    }
    // Context and quadrant are variants so that {} can store NULL, which is not the same as an
    // empty text or 0.
    void Add(int id, const QString& name, const QVariant& context, const QVariant& quadrant = {})
    {
        Data.Append();
        Id->SetAsInteger(id);
        Name->SetAsString(name);
        Context->SetValue(context);
        Quadrant->SetValue(quadrant);
        Data.Post();
    }
    void Edit(int id, TMemField* field, const QVariant& value)
    {
        // The ASSERT leaves only this helper: the test is marked as failed but goes on after the
        // call.
        ASSERT_TRUE(Data.Locate("ID", id));
        Data.Edit();
        field->SetValue(value);
        Data.Post();
    }
    void Delete(int id)
    {
        ASSERT_TRUE(Data.Locate("ID", id));
        Data.Delete();
    }
};

// Group rows as "value[count](...)", data rows as their ID.
QString Snapshot(const QAbstractItemModel& model, const QModelIndex& parent = {})
{
    // Works down the tree by calling itself for each group. The count in brackets is what the
    // model reports and not a count of the children, so a wrong count shows as a difference even
    // when the rows are right.
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        // A data row has to answer with a negative level. No answer at all would convert to 0 and
        // pass for a group of the outermost level.
        if (index.data(TGroupingModel::GroupLevelRole).toInt() >= 0) {
            rows << QStringLiteral("%1[%2](%3)")
                        .arg(index.data().toString())
                        .arg(index.data(TGroupingModel::GroupCountRole).toInt())
                        .arg(Snapshot(model, index));
        } else {
            rows << index.data().toString();
        }
    }
    return rows.join(' ');
}

QModelIndex FindGroup(const QAbstractItemModel& model, const QString& value, const QModelIndex& parent = {})
{
    // Searches depth first and returns the first group with this text. If the same value occurs
    // under several outer groups, only the one shown first is found, unless the search starts at a
    // parent.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (index.data(TGroupingModel::GroupLevelRole).toInt() < 0)
            continue;
        if (index.data().toString() == value)
            return index;
        const QModelIndex inside = FindGroup(model, value, index);
        if (inside.isValid())
            return inside;
    }
    return {};
}

QModelIndex FindRow(const QAbstractItemModel& model, int id, const QModelIndex& parent = {})
{
    // Goes down through the groups and compares the ID in column 0. The index returned is in
    // column 0 too, so callers that need another field move on with siblingAtColumn. An invalid
    // index means the row is absent.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (index.data(TGroupingModel::GroupLevelRole).toInt() < 0) {
            if (index.data().toInt() == id)
                return index;
            continue;
        }
        const QModelIndex inside = FindRow(model, id, index);
        if (inside.isValid())
            return inside;
    }
    return {};
}

// A persistent index for every row: a group row keyed by its path of
// values, a data row by "#" and its ID.
void KeepAll(const QAbstractItemModel& model, std::map<QString, QPersistentModelIndex>& kept,
             const QModelIndex& parent = {}, const QString& path = {})
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const bool group = index.data(TGroupingModel::GroupLevelRole).toInt() >= 0;
        // Group 2 inside group c1 gets the key "/c1/2", the row with ID 7 gets "#7". The path
        // keeps inner groups of equal value under different parents apart.
        const QString key = group ? path + "/" + index.data().toString() : "#" + index.data().toString();
        // An index already kept stays as it is. Replacing it with a new one would hide that the
        // old one had drifted to another row.
        if (!kept.count(key))
            kept.emplace(key, QPersistentModelIndex(index));
        // For a data row this call finds no children and ends at once.
        KeepAll(model, kept, index, key);
    }
}

} // namespace

TEST(GroupingModel, GroupsByTypedValuesWithCountsInTheSourceOrder)
{
    TRows t;
    // The contexts mix letter cases and one NULL, and the quadrants hold 2 and 10, which would
    // sort the other way round as text.
    t.Add(1, "e", "home", 2);
    t.Add(2, "d", "Work", 10);
    t.Add(3, "c", "HOME", 1);
    t.Add(4, "b", {}, 2);
    t.Add(5, "a", "work", 10);
    TMemDataModel source(&t.Data);
    TGroupingModel model(&source);
    EXPECT_EQ(Snapshot(model).toStdString(), "1 2 3 4 5");

    // Text ignores letter case (the first row's spelling names the group),
    // NULL is a group of its own and comes first.
    model.SetGroupColumns({2});
    EXPECT_EQ(Snapshot(model).toStdString(), "[1](4) home[2](1 3) Work[2](2 5)");
    // Numbers as numbers (10 after 2), rows in the source's order.
    source.sort(1, Qt::AscendingOrder);
    model.SetGroupColumns({3});
    EXPECT_EQ(Snapshot(model).toStdString(), "1[1](3) 2[2](4 1) 10[2](5 2)");
    // Sorting by the grouped column turns the groups around.
    source.sort(3, Qt::DescendingOrder);
    // Rows of equal quadrant are back in the order they were added, 2 before 5 and 1 before 4; the
    // earlier sort by name leaves no trace.
    EXPECT_EQ(Snapshot(model).toStdString(), "10[2](2 5) 2[2](1 4) 1[1](3)");
    // Two levels; the counts add up.
    source.sort(0, Qt::AscendingOrder);
    model.SetGroupColumns({2, 3, 2, 9});   // repeats go; a column the source lacks groups nothing
    // Column 9 stays in the list although it groups nothing; only the second 2 is dropped.
    EXPECT_EQ(model.GroupColumns(), (QList<int>{2, 3, 9}));
    EXPECT_EQ(Snapshot(model).toStdString(), "[1](2[1](4)) home[2](1[1](3) 2[1](1)) Work[2](10[2](2 5))");
    // Three outer groups, and 1 + 2 + 1 inner ones.
    EXPECT_EQ(model.GroupIndexes().size(), 7);
    const QModelIndex work = FindGroup(model, "Work");
    // Data rows are counted through the levels: Work has a single child, the inner group 10, but
    // two rows.
    EXPECT_EQ(model.GroupRowCount(work), 2);
    EXPECT_EQ(work.data(TGroupingModel::GroupColumnRole).toInt(), 2);
    EXPECT_EQ(work.data(TGroupingModel::GroupValueRole).toString(), "Work");
    // A data row maps to its source row and back.
    const QModelIndex row5 = FindRow(model, 5).siblingAtColumn(1);
    EXPECT_EQ(model.mapToSource(row5).data().toString(), "a");
    EXPECT_EQ(model.mapFromSource(model.mapToSource(row5)), row5);
    EXPECT_FALSE(model.flags(work) & Qt::ItemIsEditable);
}

// Random changes go to one long-lived model, which must update itself step by step. After each
// round it is compared with a model built from scratch on the same source, and the persistent
// indexes kept from earlier rounds are checked against the rows they were made for.
TEST(GroupingModel, PassesTheModelTesterAndMatchesAFreshModelAfterRandomChanges)
{
    struct TSetup {
        const char* Name;
        QList<int> Groups;
        // -1 leaves the source unsorted.
        int Sort;
        Qt::SortOrder Order;
    };
    const TSetup setups[] = {
        {"flat", {}, -1, Qt::AscendingOrder},
        {"by context", {2}, -1, Qt::AscendingOrder},
        {"by context, sorted by name", {2}, 1, Qt::DescendingOrder},
        {"by context and quadrant, sorted by the quadrant", {2, 3}, 3, Qt::DescendingOrder},
    };
    for (const TSetup& setup : setups) {
        // Fixed seeds make a failing round repeatable; the trace names the setup and the seed.
        for (const quint32 seed : {5u, 23u}) {
            SCOPED_TRACE(QStringLiteral("%1, seed %2").arg(setup.Name).arg(seed).toStdString());
            TModelTestLog log;
            // The order of declaration matters: dataset, source, model and tester are destroyed in
            // reverse, so none outlives what it refers to.
            TRows t;
            TMemDataModel source(&t.Data);
            if (setup.Sort >= 0)
                source.sort(setup.Sort, setup.Order);
            TGroupingModel model(&source);
            model.SetGroupColumns(setup.Groups);
            // In Warning mode a violation is only logged and the rounds go on; the log is checked
            // once they are over.
            QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
            QRandomGenerator rng(seed);
            std::map<QString, QPersistentModelIndex> kept;
            int nextId = 1;
            // NULL in one case of five, otherwise c1 to c4; so few values make groups fill and
            // empty often.
            auto context = [&]() -> QVariant {
                const int n = rng.bounded(5);
                return n == 0 ? QVariant() : QVariant(QStringLiteral("c%1").arg(n));
            };
            // Out of eight values, 0 to 2 add a row, 3 to 5 edit one field and 6 and 7 delete. An
            // empty dataset gets a row whatever the value, because the other branches need a
            // record to go to.
            auto step = [&](int op) {
                const int count = t.Data.RecordCount();
                if (op < 3 || count == 0) {
                    t.Add(nextId++, QStringLiteral("n%1").arg(rng.bounded(9)), context(), rng.bounded(4));
                } else if (op < 6) {
                    // Record numbers start at 1, the random number at 0.
                    t.Data.SetRecNo(1 + rng.bounded(count));
                    t.Data.Edit();
                    if (op == 3)
                        t.Context->SetValue(context());     // to another group
                    else if (op == 4)
                        t.Quadrant->SetAsInteger(rng.bounded(4));
                    else
                        t.Name->SetAsString(QStringLiteral("n%1").arg(rng.bounded(9)));
                    t.Data.Post();
                } else {
                    t.Data.SetRecNo(1 + rng.bounded(count));
                    t.Data.Delete();
                }
            };
            for (int round = 0; round < 160; ++round) {
                // Out of twenty, 0 to 13 make a single change, 14 and 15 a bracketed batch, 16 a
                // reload, 17 an edit through the model, 18 a sort of the dataset and 19 a change
                // of filter.
                const int kind = rng.bounded(20);
                if (kind < 14) {
                    step(rng.bounded(8));
                } else if (kind < 16) {
                    TMemDataUpdateGuard bracket(t.Data);
                    // A batch of up to 5 changes or one of 80, so small and large brackets are
                    // both tried.
                    const int steps = kind == 15 ? 80 : 1 + rng.bounded(5);
                    for (int i = 0; i < steps; ++i)
                        step(rng.bounded(8));
                } else if (kind == 16) {
                    // The rows are copied out before the load guard opens, since they are read
                    // from the very dataset that is reloaded. About one in eight is left out, so a
                    // reload loses rows too.
                    std::vector<std::tuple<int, QString, QVariant, QVariant>> rows;
                    for (int row = 0; row < t.Data.RecordCount(); ++row) {
                        if (rng.bounded(8) != 0)
                            rows.emplace_back(t.Data.ValueAt(row, 0).toInt(), t.Data.ValueAt(row, 1).toString(),
                                              t.Data.ValueAt(row, 2), t.Data.ValueAt(row, 3));
                    }
                    TMemDataLoadGuard reload(t.Data);
                    for (const auto& [id, name, ctx, quadrant] : rows)
                        t.Add(id, name, ctx, quadrant);
                } else if (kind == 17) {
                    // An edit through the view.
                    const QModelIndex row = FindRow(model, 1 + rng.bounded(nextId));
                    if (row.isValid())
                        model.setData(row.siblingAtColumn(2), QStringLiteral("c%1").arg(rng.bounded(5)));
                } else if (kind == 18) {
                    // Sorts the dataset itself, below the source model, whereas the setup's sort
                    // belongs to the source model.
                    t.Data.SortOn(rng.bounded(2) ? "Name" : "Quadrant", rng.bounded(2) == 0);
                } else {
                    // Either no filter or one that hides quadrant 0, so rows come and go without
                    // any change to the data.
                    source.SetFilter(rng.bounded(2) ? TMemDataModel::TFilter()
                                                    : [](const TMemData& d, int slot) { return d.SlotInt64(slot, 3) != 0; });
                }
                // A new model has no history, so its tree is what the changed one must arrive at.
                TGroupingModel fresh(&source);
                fresh.SetGroupColumns(setup.Groups);
                ASSERT_EQ(Snapshot(model).toStdString(), Snapshot(fresh).toStdString()) << "round " << round;
                // Persistent indexes still name the row they were made for:
                // a change not told, or told at the wrong place, shifts them.
                for (auto it = kept.begin(); it != kept.end();) {
                    // An index turns invalid when its row has left the model. It is dropped, and
                    // its key is then free for a row that comes back later.
                    if (!it->second.isValid()) {
                        it = kept.erase(it);
                        continue;
                    }
                    // The text the row must show: "#7" gives "7" and "/c1/2" gives "2".
                    const QString expected = it->first.startsWith('#') ? it->first.mid(1) : it->first.section('/', -1);
                    ASSERT_EQ(it->second.data().toString(), expected) << it->first.toStdString() << ", round " << round;
                    ++it;
                }
                // Last in the round, so that only indexes from before a change are tested by it.
                KeepAll(model, kept);
            }
            EXPECT_TRUE(TModelTestLog::Messages().isEmpty()) << TModelTestLog::Messages().mid(0, 5).join('\n').toStdString();
        }
    }
}

TEST(GroupingModel, AnEditThatChangesTheGroupIsAMoveAndRecountsOnlyItsGroups)
{
    TRows t;
    // Remainders by 3 and by 2 spread the 30 IDs evenly: three outer groups with two inner ones
    // each, five rows in every inner group.
    for (int id = 1; id <= 30; ++id)
        t.Add(id, "n", QStringLiteral("c%1").arg(id % 3), id % 2);
    TMemDataModel source(&t.Data);
    TGroupingModel model(&source);
    model.SetGroupColumns({2, 3});
    // Fatal mode stops the program at the first violation, inside the edit that caused it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QPersistentModelIndex row7 = FindRow(model, 7);   // c1 / 1
    // The spies are attached after the grouping, so they count only what the edits below send.
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    t.Edit(7, t.Context, "c2");   // to c2 / 1
    EXPECT_EQ(moved.count(), 1);
    // The row must not be removed and inserted again, nor the whole layout reported as changed:
    // either would cost the views their place.
    EXPECT_EQ(inserted.count() + removed.count() + layout.count(), 0);
    ASSERT_TRUE(row7.isValid());
    // Two steps up, from the row to the quadrant group and on to the context group.
    EXPECT_EQ(row7.parent().parent().data().toString(), "c2");
    QStringList recounted;
    for (const QList<QVariant>& args : std::as_const(changed)) {
        const QModelIndex index = args[0].value<QModelIndex>();
        // A group is noted as parent/value. An outer group has no parent, hence "/c1", and the
        // data row is just its ID.
        if (model.IsGroupRow(index))
            recounted << index.parent().data().toString() + "/" + index.data().toString();
        else
            recounted << index.data().toString();
    }
    // The order in which the signals arrive is not part of the rule.
    recounted.sort();
    // The row itself and the four groups on its two paths.
    EXPECT_EQ(recounted, (QStringList{"/c1", "/c2", "7", "c1/1", "c2/1"}));

    // A group that appears is one inserted row; one left empty is removed.
    changed.clear();
    moved.clear();
    t.Edit(7, t.Context, "new");
    // The new outer group arrives together with its inner group, as one insertion for both levels;
    // the row is then moved into it.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(removed.count(), 0);
    ASSERT_TRUE(row7.isValid());
    EXPECT_EQ(row7.parent().parent().data().toString(), "new");
    t.Edit(7, t.Context, "c1");
    EXPECT_EQ(removed.count(), 1);   // "new" went
    EXPECT_FALSE(FindGroup(model, "new").isValid());
    EXPECT_EQ(layout.count(), 0);
    // Each group writes one opening bracket: three contexts and two quadrants in each of them, as
    // at the start.
    EXPECT_EQ(Snapshot(model).count('('), 3 + 6);
}

TEST(GroupingModel, ExpandedGroupsCurrentRowAndSelectionSurviveReloadSortAndRegrouping)
{
    TRows t;
    for (int id = 1; id <= 60; ++id)
        t.Add(id, QStringLiteral("n%1").arg(id % 7), QStringLiteral("c%1").arg(id % 4), id % 3);
    TMemDataModel source(&t.Data);
    TGroupingModel model(&source);
    model.SetGroupColumns({2});
    QTreeView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.resize(400, 600);
    view.show();
    // c1 and c3 are opened, c0 and c2 stay closed, so a model that lost the state and one that
    // opened everything would both be noticed.
    view.expand(FindGroup(model, "c1"));
    view.expand(FindGroup(model, "c3"));
    view.setCurrentIndex(FindRow(model, 13));
    view.selectionModel()->select(FindRow(model, 13), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Describes the view by values and not by indexes, so that the text can be compared after rows
    // have moved. Pending events are handled first, because the view puts off part of its work.
    auto place = [&] {
        QApplication::processEvents();
        QStringList expanded;
        // Covers the groups of all levels, so an inner group that opened by itself would appear in
        // the text as well.
        for (const QModelIndex& group : model.GroupIndexes()) {
            if (view.isExpanded(group))
                expanded << group.data().toString();
        }
        // Sorted, since a sort of the source may turn the groups around without changing which are
        // open.
        expanded.sort();
        QStringList selected;
        for (const QModelIndex& index : view.selectionModel()->selectedRows())
            selected << index.data().toString();
        return expanded.join(',') + " / current " + view.currentIndex().data().toString() + " / selected " + selected.join(',');
    };
    const QString before = place();
    EXPECT_EQ(before.toStdString(), "c1,c3 / current 13 / selected 13");

    {
        // The same 60 rows come back in reverse order, so row numbers can't be what restores the
        // place. The block ends the load before it is checked.
        TMemDataLoadGuard reload(t.Data);
        for (int id = 60; id >= 1; --id)
            t.Add(id, QStringLiteral("n%1").arg(id % 7), QStringLiteral("c%1").arg(id % 4), id % 3);
    }
    EXPECT_EQ(place(), before);
    source.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(place(), before);
    {
        TMemDataUpdateGuard bracket(t.Data);   // many changes: one layout change
        // Remainders by 5 also bring a new group c4, which must start closed, and put new rows
        // into the open groups.
        for (int id = 100; id < 200; ++id)
            t.Add(id, "x", QStringLiteral("c%1").arg(id % 5), 0);
    }
    EXPECT_EQ(place(), before);
    // A second level keeps the outer groups open.
    model.SetGroupColumns({2, 3});
    // The new inner groups are closed, so the text stays the same.
    EXPECT_EQ(place(), before);
    // Edits and deletes of other rows leave it too.
    t.Edit(14, t.Context, "c3");
    t.Delete(17);
    EXPECT_EQ(place(), before);
}

TEST(GroupingModel, NaNSignedZerosCaseAndAstralLettersGroupAsAFreshBuildDoesAfterEveryChange)
{
    // Amounts as a money column holds them ("nan" can be typed into one),
    // names in letter-case variants, some beyond the Basic Multilingual
    // Plane (U+10400 and U+10428 are one letter in two cases).
    const QString deseretCapital = QString::fromUcs4(U"\U00010400");
    const QString deseretSmall = QString::fromUcs4(U"\U00010428");
    // Seven spellings of four names: a, b, the Deseret letter, and x followed by that letter.
    const QStringList names = {"a", "A", "b", deseretCapital, deseretSmall, "x" + deseretCapital, "X" + deseretSmall};
    // Seven values for five groups: NaN of either sign, zero of either sign, 1.5, -2 and NULL. NaN
    // is not equal even to itself, so a plain comparison would never find the group that a NaN row
    // belongs to.
    const QVariantList amounts = {std::nan(""), -std::nan(""), -0.0, 0.0, 1.5, -2.0, QVariant()};
    struct TSetup {
        const char* Name;
        QList<int> Groups;
        int Sort;
    };
    // The grouped column is sorted in two of the setups, so the order of the groups then depends
    // on comparing these values too.
    const TSetup setups[] = {
        {"by amount", {2}, -1},
        {"by name", {1}, -1},
        {"by name and amount, sorted by amount", {1, 2}, 2},
        {"by amount and name, sorted by name", {2, 1}, 1},
    };
    for (const TSetup& setup : setups) {
        SCOPED_TRACE(setup.Name);
        TModelTestLog log;
        TMemData data;
        TMemField* id = data.AddField("ID", ftInteger);
        TMemField* name = data.AddField("Name", ftString, 20);
        TMemField* amount = data.AddField("Amount", ftCurrency);
        data.SetKeyFields({"ID"});
        data.Open();
        TMemDataModel source(&data);
        if (setup.Sort >= 0)
            source.sort(setup.Sort, Qt::DescendingOrder);
        TGroupingModel model(&source);
        model.SetGroupColumns(setup.Groups);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        QRandomGenerator rng(11);
        int nextId = 1;
        for (int round = 0; round < 300; ++round) {
            const int op = rng.bounded(10);
            const int count = data.RecordCount();
            // Out of ten, 0 to 3 append, 4 to 7 edit and 8 and 9 delete; an empty dataset always
            // gets a row.
            if (op < 4 || count == 0) {
                data.Append();
                id->SetAsInteger(nextId++);
                name->SetAsString(names[rng.bounded(names.size())]);
                amount->SetValue(amounts[rng.bounded(amounts.size())]);
                data.Post();
            } else if (op < 8) {
                data.SetRecNo(1 + rng.bounded(count));
                data.Edit();
                // 5 and 7 change the name, 4 and 6 the amount.
                if (op % 2)
                    name->SetAsString(names[rng.bounded(names.size())]);
                else
                    amount->SetValue(amounts[rng.bounded(amounts.size())]);
                data.Post();
            } else {
                data.SetRecNo(1 + rng.bounded(count));
                data.Delete();
            }
            // Compared after each single change, so a failure points at the one step that put a
            // row in the wrong group.
            TGroupingModel fresh(&source);
            fresh.SetGroupColumns(setup.Groups);
            ASSERT_EQ(Snapshot(model).toStdString(), Snapshot(fresh).toStdString()) << "round " << round;
        }
        // Every NaN is one group, -0 and 0 are one, and so is each letter in
        // both its cases.
        TGroupingModel byAmount(&source);
        byAmount.SetGroupColumns({2});
        QStringList labels;
        for (const QModelIndex& group : byAmount.GroupIndexes())
            labels << group.data(TGroupingModel::GroupValueRole).toString();
        // An upper limit and not an exact number, because the random edits and deletes may have
        // left some value without a row. A sixth group would mean that equal amounts were split.
        EXPECT_LE(labels.size(), 5) << labels.join(' ').toStdString();
        TGroupingModel byName(&source);
        byName.SetGroupColumns({1});
        // One group at most for each of the four names, whatever their letter case.
        EXPECT_LE(byName.GroupIndexes().size(), 4);
        EXPECT_TRUE(TModelTestLog::Messages().isEmpty()) << TModelTestLog::Messages().mid(0, 5).join('\n').toStdString();
    }
}
