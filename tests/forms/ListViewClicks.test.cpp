// Clicks on the rows of a list view, plain, with Ctrl and with Shift, in
// random runs: after each the selected rows are those a reference of the
// usual rules gives (a plain click selects its row alone, also a row
// already selected with others; Ctrl adds or takes away its row; Shift
// selects from the last row clicked without Shift to its row, beside what
// was selected before that click). Only a plain click on the row selected
// alone opens the cell clicked, once the double-click time has passed.
#include "forms/ListView.h"
#include "FormsTestSupport.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QStyleHints>
#include <QTest>

#include <random>
#include <set>

namespace {

constexpr int Rows = 14;

// The rules of the clicks.
class TReference {
public:
    void Plain(int ARow)
    {
        FBefore.clear();
        FAnchor = ARow;
        FSelected = {ARow};
    }
    void Ctrl(int ARow)
    {
        FBefore = FSelected;
        FAnchor = ARow;
        if (!FSelected.erase(ARow))
            FSelected.insert(ARow);
    }
    void Shift(int ARow)
    {
        FSelected = FBefore;
        for (int r = std::min(FAnchor, ARow); r <= std::max(FAnchor, ARow); ++r)
            FSelected.insert(r);
    }
    const std::set<int>& Selected() const { return FSelected; }

private:
    std::set<int> FSelected;
    std::set<int> FBefore;
    int FAnchor = 0;
};

class ListViewClicks : public FormsTest::TFormsTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        TFormsTest::SetUp();
        FSavedInterval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(80);
        Model.setColumnCount(3);
        for (int r = 0; r < Rows; ++r)
            Model.appendRow({new QStandardItem(QStringLiteral("行 %1").arg(r)),
                             new QStandardItem(QStringLiteral("甲")), new QStandardItem(QStringLiteral("乙"))});
        View.setModel(&Model);
        // The task lists drag their rows; the grids do not.
        if (GetParam())
            View.SetRowDrag([] {});
        View.resize(400, 30 * Rows);
        View.show();
        QApplication::setActiveWindow(&View);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(FSavedInterval);
        TFormsTest::TearDown();
    }

    void Click(int ARow, Qt::KeyboardModifiers AKeys, int AColumn = 0)
    {
        QTest::mouseClick(View.viewport(), Qt::LeftButton, AKeys, View.visualRect(Model.index(ARow, AColumn)).center());
    }
    std::set<int> Selected() const
    {
        std::set<int> rows;
        for (const QModelIndex& index : View.selectionModel()->selectedRows())
            rows.insert(index.row());
        return rows;
    }

    QStandardItemModel Model;
    TListView View;

private:
    int FSavedInterval = 0;
};

TEST_P(ListViewClicks, TheSelectionFollowsTheRulesOfTheClicks)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        TReference reference;
        Click(0, {});
        reference.Plain(0);
        for (int step = 0; step < 150; ++step) {
            const int row = int(random() % Rows);
            const int kind = int(random() % 3);
            // Now and then a plain click on one of several selected rows.
            const std::set<int> selected = reference.Selected();
            const int chosen = kind == 0 && selected.size() > 1 && random() % 2 == 0
                                   ? *std::next(selected.begin(), long(random() % selected.size()))
                                   : row;
            SCOPED_TRACE(std::to_string(step) + ": " + "PCS"[kind] + std::to_string(chosen));
            if (kind == 0) {
                Click(chosen, {}, int(random() % 3));
                reference.Plain(chosen);
            } else if (kind == 1) {
                Click(chosen, Qt::ControlModifier);
                reference.Ctrl(chosen);
            } else {
                Click(chosen, Qt::ShiftModifier);
                reference.Shift(chosen);
            }
            ASSERT_EQ(Selected(), reference.Selected());
            ASSERT_FALSE(View.Editing());
        }
    }
}

TEST_P(ListViewClicks, OnlyAClickOnTheRowSelectedAloneOpensItsCell)
{
    const auto waitPastADoubleClick = [] { QTest::qWait(3 * QApplication::doubleClickInterval()); };
    Click(2, {});
    Click(5, Qt::ControlModifier);
    Click(5, {}, 1);
    waitPastADoubleClick();
    EXPECT_EQ(Selected(), std::set<int>{5});
    EXPECT_FALSE(View.Editing()) << "a click on one of two selected rows";

    Click(5, {}, 1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return View.Editing(); }));
    EXPECT_EQ(View.currentIndex(), Model.index(5, 1));
    EXPECT_TRUE(View.EditorOpenedByClick());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !View.Editing(); }));
    // A hand's next click comes later than the events of the close.
    QTest::qWait(10);

    // A press soon after the click, held: no cell opens under it.
    Click(5, {}, 1);
    QTest::mousePress(View.viewport(), Qt::LeftButton, {}, View.visualRect(Model.index(5, 1)).center());
    waitPastADoubleClick();
    EXPECT_FALSE(View.Editing());
    QTest::mouseRelease(View.viewport(), Qt::LeftButton, {}, View.visualRect(Model.index(5, 1)).center());
    // That press and release were a click of their own on the row alone.
    ASSERT_TRUE(QTest::qWaitFor([this] { return View.Editing(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !View.Editing(); }));

    // Shift and Ctrl clicks open nothing, also on the row selected alone.
    Click(5, Qt::ShiftModifier, 1);
    Click(7, Qt::ControlModifier);
    Click(7, Qt::ControlModifier);
    Click(5, Qt::ControlModifier, 1);
    waitPastADoubleClick();
    EXPECT_FALSE(View.Editing());
}

INSTANTIATE_TEST_SUITE_P(Views, ListViewClicks, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& AInfo) {
                             return AInfo.param ? "WithRowDrag" : "WithoutRowDrag";
                         });

} // namespace
