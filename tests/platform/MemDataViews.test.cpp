// Views over the in-memory dataset keep the user's place: current row,
// selection, scroll position, column widths and expanded nodes survive a
// reload, update brackets and a sort.
#include "platform/MemDataModel.h"
#include "PeopleFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <functional>

namespace {

// Where the user is, by record (ID), not by row number.
struct TPlace {
    // IdOf gives -1 for an invalid index, so -1 here means that the view has no current row.
    int Current = -1;
    int CurrentColumn = -1;
    // PlaceOf sorts this list and Expanded by ID, so two places are equal whatever order the rows
    // stand in.
    QList<int> Selected;
    int Scroll = -1;
    int Width = -1;
    QList<int> Expanded;
    friend bool operator==(const TPlace&, const TPlace&) = default;
};

// GoogleTest finds this overload by argument-dependent lookup when an EXPECT_EQ on two places
// fails, so it has to stay in the namespace of TPlace.
void PrintTo(const TPlace& p, std::ostream* os)
{
    auto list = [](const QList<int>& l) {
        QStringList s;
        for (int i : l)
            s << QString::number(i);
        return s.join(',').toStdString();
    };
    *os << "current " << p.Current << "/" << p.CurrentColumn << ", selected {" << list(p.Selected)
        << "}, scroll " << p.Scroll << ", width " << p.Width << ", expanded {" << list(p.Expanded) << "}";
}

// Reads column 0 of the index's row, where the fixture puts the key, so an index in another column
// serves as well.
int IdOf(const QModelIndex& index)
{
    return index.isValid() ? index.siblingAtColumn(0).data().toInt() : -1;
}

// Goes down only into expanded nodes, parent before child. A node left expanded inside a collapsed
// parent is therefore not reported.
void CollectExpanded(const QTreeView& view, const QModelIndex& parent, QList<int>& out)
{
    const QAbstractItemModel& model = *view.model();
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (view.isExpanded(index)) {
            out << IdOf(index);
            CollectExpanded(view, index, out);
        }
    }
}

// The header comes as an argument because the table and the tree reach theirs through differently
// named methods.
TPlace PlaceOf(QAbstractItemView& view, QHeaderView& header)
{
    QApplication::processEvents();   // views lay out a changed model later
    TPlace p;
    p.Current = IdOf(view.currentIndex());
    p.CurrentColumn = view.currentIndex().column();
    for (const QModelIndex& index : view.selectionModel()->selectedRows())
        p.Selected << IdOf(index);
    // The selection may come back in another order after a sort: 27, 26, 24 has to compare equal
    // to 24, 26, 27.
    std::sort(p.Selected.begin(), p.Selected.end());
    p.Scroll = view.verticalScrollBar()->value();
    p.Width = header.sectionSize(1);
    if (auto* tree = qobject_cast<QTreeView*>(&view)) {
        CollectExpanded(*tree, {}, p.Expanded);
        std::sort(p.Expanded.begin(), p.Expanded.end());
    }
    return p;
}

// Searches depth first through the model, not the view, so records under collapsed nodes are found
// too. An ID that is nowhere gives an invalid index.
QModelIndex Find(const QAbstractItemModel& model, int id, int column, const QModelIndex& parent = {})
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (IdOf(index) == id)
            return index.siblingAtColumn(column);
        const QModelIndex inside = Find(model, id, column, index);
        if (inside.isValid())
            return inside;
    }
    return {};
}

// 400 records. In the tree 1..100 are top-level rows, 101..300 hang two
// each under 1..100 and 301..400 one each under 101..200.
QVariant ParentOf(int id)
{
    // A null value stands for no parent, which makes the row top-level.
    if (id <= 100)
        return {};
    // Integer division pairs the children: 101 and 102 give 1, 103 gives 2, 300 gives 199 / 2 + 1
    // = 100.
    if (id <= 300)
        return (id - 101) / 2 + 1;
    return id - 200;
}

// The number is padded to three digits, as in "r007", so sorting by name follows the IDs. The
// suffix changes every name on a reload while the IDs stay, leaving the key as what ties a new
// record to the old one.
void Fill(TNodes& t, bool tree, const QString& suffix = {})
{
    for (int id = 1; id <= 400; ++id)
        t.Add(id, QStringLiteral("r%1%2").arg(id, 3, 10, QLatin1Char('0')).arg(suffix),
              tree ? ParentOf(id) : QVariant());
}

struct TChange {
    const char* Name;
    std::function<void(TNodes&, TMemDataModel&, bool tree)> Apply;
};

const TChange Changes[] = {
    {"reload of the same records",
     [](TNodes& t, TMemDataModel&, bool tree) {
         // The guard lives to the end of the lambda, so the refill runs while it is held.
         TMemDataLoadGuard reload(t.Data);
         Fill(t, tree, "'");
     }},
    {"reload inside a bracket, as a data manager reloads",
     [](TNodes& t, TMemDataModel&, bool tree) {
         // Here the load guard ends before the refill, so the records are added under the update
         // bracket alone.
         TMemDataUpdateGuard bracket(t.Data);
         { TMemDataLoadGuard reload(t.Data); }
         Fill(t, tree, "'");
     }},
    {"bracket with few changes",
     [](TNodes& t, TMemDataModel&, bool) {
         // None of the touched records is current, selected or expanded: 399 hangs under 199, 20
         // is only renamed, and 1000 is added without a parent.
         TMemDataUpdateGuard bracket(t.Data);
         // A failed ASSERT leaves only this lambda, so the test still goes on to compare the
         // places.
         ASSERT_TRUE(t.Data.Locate("ID", 399));
         t.Data.Delete();
         ASSERT_TRUE(t.Data.Locate("ID", 20));
         t.Data.Edit();
         t.Name->SetAsString("edited");
         t.Data.Post();
         t.Add(1000, "new");
     }},
    {"bracket with many changes",
     [](TNodes& t, TMemDataModel&, bool) {
         // Of the 400 records 133 are edited, one is deleted and 100 are added. The edited ones
         // include the selected 24 and 27, which must stay selected under their new names.
         TMemDataUpdateGuard bracket(t.Data);
         for (t.Data.First(); !t.Data.Eof(); t.Data.Next()) {
             if (t.Id->AsInteger() % 3 == 0) {
                 t.Data.Edit();
                 t.Name->SetAsString(t.Name->AsString() + "*");
                 t.Data.Post();
             }
         }
         ASSERT_TRUE(t.Data.Locate("ID", 398));
         t.Data.Delete();
         for (int id = 1000; id < 1100; ++id)
             t.Add(id, "new");
     }},
    {"sort by the view",
     [](TNodes&, TMemDataModel& model, bool) { model.sort(1, Qt::DescendingOrder); }},
    {"sort of the dataset",
     [](TNodes& t, TMemDataModel&, bool) { t.Data.SortOn("Name", false); }},
};

} // namespace

TEST(MemDataViews, KeepTheirPlace)
{
    for (const bool tree : {false, true}) {
        for (const TChange& change : Changes) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(tree ? "tree" : "table", change.Name).toStdString());
            // Each combination of view and change starts from its own dataset, model and view, so
            // no change carries over into the next case.
            TNodes t;
            Fill(t, tree);
            TMemDataModel model(&t.Data);
            if (tree)
                model.SetParentKeyFields({"Parent"});
            // Declared after the model and the dataset, so it is destroyed before both and does
            // not outlive what it shows.
            std::unique_ptr<QAbstractItemView> view;
            QHeaderView* header = nullptr;
            if (tree) {
                auto* v = new QTreeView;
                v->setModel(&model);
                header = v->header();
                view.reset(v);
            } else {
                auto* v = new QTableView;
                v->setModel(&model);
                header = v->horizontalHeader();
                view.reset(v);
            }
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            // PlaceOf reads selectedRows(), which reports only rows selected across all their
            // columns.
            view->setSelectionBehavior(QAbstractItemView::SelectRows);
            view->resize(500, 300);
            // The view has to be shown and laid out for its scroll bar to get a range.
            view->show();
            if (auto* v = qobject_cast<QTreeView*>(view.get())) {
                // Parents come before their children: 101 hangs under 1, and 151 under (151 - 101)
                // / 2 + 1 = 26.
                for (const int id : {1, 101, 2, 6, 26, 151})
                    v->expand(Find(model, id, 0));
            }
            header->resizeSection(1, 137);
            // The gap at 25 makes the selection two ranges instead of one.
            for (const int id : {24, 26, 27}) {
                view->selectionModel()->select(Find(model, id, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
            // NoUpdate moves the current index without touching the selection made above.
            view->selectionModel()->setCurrentIndex(Find(model, 26, 1), QItemSelectionModel::NoUpdate);
            QApplication::processEvents();
            // Set last, because making a row current can scroll the view, and after the events
            // ran, because a value beyond a range not yet laid out would be clamped.
            view->verticalScrollBar()->setValue(15);
            const TPlace before = PlaceOf(*view, *header);
            // Without these checks a setup that had no effect could pass, as two empty places are
            // equal as well.
            ASSERT_EQ(before.Current, 26);
            ASSERT_EQ(before.Scroll, 15);
            ASSERT_EQ(before.Selected, (QList<int>{24, 26, 27}));

            change.Apply(t, model, tree);
            EXPECT_EQ(PlaceOf(*view, *header), before);
        }
    }
}
