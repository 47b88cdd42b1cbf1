// What the user just moved or made stays in sight, over the registration
// main() uses: rows dragged onto a closed row or a row without children
// show under it, opened; a new record made while a row is selected shows
// under that row, opened and selected; a new contact that joins a closed
// group of the contact grid shows, its group opened.
#include "ProgramFixture.h"

#include "LooksCheck.h"

#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Frame.InboxView.h"
#include "tasks/ui/Frame.ProjectWBSFrame.h"

#include <QDrag>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeView>

namespace {

using namespace ProgramFixture;

constexpr qint64 SeedStamp = 1700000000;

class InSight : public TProgramTest {
protected:
    static void SeedTask(const QString& AKey, const QString& ASubject, int AKind, const QString& AParent, int AOrder)
    {
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, "
                           "Quadrant, OrderIndex, ParentID, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES "
                           "(:k, :s, :g, 2, 1, 0, 0, :o, :p, 0, :c, :c, 0)"),
            {{QStringLiteral("k"), AKey},
             {QStringLiteral("s"), ASubject},
             {QStringLiteral("g"), AKind},
             {QStringLiteral("o"), AOrder},
             {QStringLiteral("p"), AParent.isEmpty() ? QVariant() : QVariant(AParent)},
             {QStringLiteral("c"), SeedStamp}});
    }
    static void Widen(TFmDaymarkMain& AMain)
    {
        AMain.showNormal();
        AMain.resize(1400, 800);
        QCoreApplication::processEvents();
    }

    // The rows dragged with the mouse from a row onto the middle of another
    // (where they become its last children): pressed, moved past the drag
    // distance, then carried by the platform's drag to the target, whose
    // events reach the list's viewport there.
    static void DragOnto(TFamTaskTreeList* AList, const QString& AFrom, const QString& AOnto)
    {
        QTreeView* view = AList->lstGrid;
        const QModelIndex from = AList->IndexOfTask(true, AFrom);
        ClickIndex(view, from);
        const QPoint start = view->visualRect(from).center();
        // The drag the list starts (the offscreen platform ends it at once,
        // before any of its events: the test hands the list those).
        const QList<QDrag*> earlier = view->findChildren<QDrag*>();
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
        // Past the drag distance and on: the view starts its drag on a move
        // after the first, as a hand that goes on moving gives it.
        QTest::mouseMove(view->viewport(), start + QPoint(0, QApplication::startDragDistance() + 2));
        QTest::mouseMove(view->viewport(), start + QPoint(0, QApplication::startDragDistance() + 4));
        // The platform's drag takes the button's release.
        QTestPrivate::qtestMouseButtons = Qt::NoButton;
        QDrag* started = nullptr;
        for (QDrag* drag : view->findChildren<QDrag*>())
            if (!earlier.contains(drag))
                started = drag;
        ASSERT_NE(started, nullptr) << "no drag started";
        QMimeData carried;
        for (const QString& format : started->mimeData()->formats())
            carried.setData(format, started->mimeData()->data(format));
        const QModelIndex onto = AList->IndexOfTask(true, AOnto);
        ASSERT_TRUE(onto.isValid());
        view->scrollTo(onto);
        const QPoint at = view->visualRect(onto).center();
        QDragEnterEvent enter(at, Qt::MoveAction, &carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::MoveAction, &carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        ASSERT_TRUE(move.isAccepted()) << "refused over the target";
        QDropEvent drop(QPointF(at), Qt::MoveAction, &carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The seeded rows: 收集 A, B (no children), C with C1; a project P with
    // T1 (no children), T2 with T2A, and T3.
    static void SeedRows()
    {
        SeedTask(QStringLiteral("A"), QStringLiteral("甲"), 4, {}, 1);
        SeedTask(QStringLiteral("B"), QStringLiteral("乙"), 4, {}, 2);
        SeedTask(QStringLiteral("C"), QStringLiteral("丙"), 4, {}, 3);
        SeedTask(QStringLiteral("C1"), QStringLiteral("丙一"), 4, QStringLiteral("C"), 1);
        SeedTask(QStringLiteral("P"), QStringLiteral("装修"), 2, {}, 4);
        SeedTask(QStringLiteral("T1"), QStringLiteral("买材料"), 6, QStringLiteral("P"), 1);
        SeedTask(QStringLiteral("T2"), QStringLiteral("刷墙"), 6, QStringLiteral("P"), 2);
        SeedTask(QStringLiteral("T2A"), QStringLiteral("选颜色"), 6, QStringLiteral("T2"), 1);
        SeedTask(QStringLiteral("T3"), QStringLiteral("铺地板"), 6, QStringLiteral("P"), 3);
        DataMgrCenter()->DataMgr<TDataMgrFolderProject>(dmFolderProject)->LoadFolderProject(false);
    }
    // 收集's list of the cloud account, C closed by the user (Left on its
    // row).
    TFamInbox* InboxWithCClosed()
    {
        auto* inbox = Open<TFmInbox>(nviInbox);
        EXPECT_NE(inbox, nullptr);
        if (!inbox)
            return nullptr;
        ClickNode(inbox->FFamFolderTreeView, true, AccountRootID(true));
        Click(inbox->brbRefresh); // the rows were written after the list's load
        TFamInbox* items = inbox->FFamInbox;
        EXPECT_TRUE(WaitFor([items] { return items->IndexOfTask(true, QStringLiteral("C1")).isValid(); }));
        ClickIndex(items->lstGrid, items->IndexOfTask(true, QStringLiteral("C")));
        QTest::keyClick(items->lstGrid, Qt::Key_Left);
        EXPECT_FALSE(RowShown(items, QStringLiteral("C1")));
        return items;
    }
    // P's work breakdown (T2 starts closed).
    TFamProjectWBS* WorkBreakdown()
    {
        auto* projects = Open<TFmProjectWBS>(nviProject);
        EXPECT_NE(projects, nullptr);
        if (!projects)
            return nullptr;
        ClickNode(projects->FFamFolderTreeView, true, QStringLiteral("P"));
        TFamProjectWBS* wbs = projects->FFamProjectWBS;
        EXPECT_TRUE(WaitFor([wbs] { return wbs->IndexOfTask(true, QStringLiteral("T3")).isValid(); }));
        EXPECT_FALSE(RowShown(wbs, QStringLiteral("T2A")));
        return wbs;
    }

    // Whether the row is in sight: shown under opened rows, with a
    // rectangle in the list.
    static bool RowShown(TFamTaskTreeList* AList, const QString& ATaskID)
    {
        QCoreApplication::processEvents();
        const QModelIndex index = AList->IndexOfTask(true, ATaskID);
        if (!index.isValid())
            return false;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            if (!AList->lstGrid->isExpanded(p.siblingAtColumn(0)))
                return false;
        AList->lstGrid->scrollTo(index);
        QCoreApplication::processEvents();
        return !AList->lstGrid->visualRect(index).isEmpty();
    }
};

TEST_F(InSight, RowsDroppedOntoAClosedRowOrALeafShowUnderItOpened)
{
    // A platform with a drag of its own runs it until the button is let go
    // on the screen; the offscreen one leaves the drag's events to the test.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "the drag's events are handed over on the offscreen platform only";
    RunProgram([&](TFmDaymarkMain& AMain) {
        Widen(AMain);
        SeedRows();
        TFamInbox* items = InboxWithCClosed();
        ASSERT_NE(items, nullptr);
        DragOnto(items, QStringLiteral("A"), QStringLiteral("B"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("A"), QStringLiteral("ParentID")), QStringLiteral("B"));
        EXPECT_TRUE(RowShown(items, QStringLiteral("A")));
        DragOnto(items, QStringLiteral("B"), QStringLiteral("C"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("B"), QStringLiteral("ParentID")), QStringLiteral("C"));
        EXPECT_TRUE(RowShown(items, QStringLiteral("B")));
        EXPECT_TRUE(RowShown(items, QStringLiteral("A")));
        EXPECT_TRUE(RowShown(items, QStringLiteral("C1")));
        TestSupport::CheckLooks(&AMain, QStringLiteral("inbox-after-drops.png"));

        TFamProjectWBS* wbs = WorkBreakdown();
        ASSERT_NE(wbs, nullptr);
        DragOnto(wbs, QStringLiteral("T3"), QStringLiteral("T1"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("T3"), QStringLiteral("ParentID")), QStringLiteral("T1"));
        EXPECT_TRUE(RowShown(wbs, QStringLiteral("T3")));
        DragOnto(wbs, QStringLiteral("T1"), QStringLiteral("T2"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("T1"), QStringLiteral("ParentID")), QStringLiteral("T2"));
        EXPECT_TRUE(RowShown(wbs, QStringLiteral("T1")));
        EXPECT_TRUE(RowShown(wbs, QStringLiteral("T3")));
        EXPECT_TRUE(RowShown(wbs, QStringLiteral("T2A")));
        TestSupport::CheckLooks(&AMain, QStringLiteral("work-breakdown-after-drops.png"));
    });
}

// 新建工作篮 in 收集, 新建工作任务 and 新建委托任务 in the work breakdown,
// with a closed row or a row without children selected: the record the
// editor stores is that row's child, and shows selected under it, opened.
TEST_F(InSight, ANewRecordUnderTheSelectedRowShowsSelectedWithItsParentOpened)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        Widen(AMain);
        SeedRows();
        const struct {
            bool Inbox;
            const char* Under;
            const char* Subject;
            TGTDType Kind;
        } cases[] = {
            {true, "C", "丙二", gtdInbox},       // closed
            {true, "B", "乙一", gtdInbox},       // no children
            {false, "T2", "刷底漆", gtdTask},    // closed
            {false, "T1", "问价", gtdDelegation}, // no children
        };
        TFamInbox* items = InboxWithCClosed();
        ASSERT_NE(items, nullptr);
        TFamProjectWBS* wbs = nullptr;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Subject);
            TFamTaskTreeList* list = items;
            if (!c.Inbox) {
                if (!wbs)
                    wbs = WorkBreakdown();
                ASSERT_NE(wbs, nullptr);
                list = wbs;
            }
            ClickIndex(list->lstGrid, list->IndexOfTask(true, QString::fromUtf8(c.Under)));
            if (c.Inbox)
                Click(qobject_cast<TFmInbox*>(Main->Workspace(nviInbox))->brbNewInbox);
            else
                Click(c.Kind == gtdTask ? qobject_cast<TFmProjectWBS*>(Main->Workspace(nviProject))->brbNewTask
                                        : qobject_cast<TFmProjectWBS*>(Main->Workspace(nviProject))->brbNewDelegation);
            TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
            ASSERT_NE(editor, nullptr);
            editor->pgcClient->setCurrentWidget(editor->tsProperty);
            QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
            TypeText(editor->mmSubject, QString::fromUtf8(c.Subject));
            Click(editor->brbSaveAndClose);
            ASSERT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
            const QString key = KeyOf(QString::fromUtf8(c.Subject));
            ASSERT_FALSE(key.isEmpty());
            EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("ParentID")), QString::fromUtf8(c.Under));
            EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("GTDType")), QString::number(c.Kind));
            EXPECT_TRUE(WaitFor([&] { return RowShown(list, key); }));
            const std::optional<TTaskRowRef> focused = list->FocusedRow();
            EXPECT_TRUE(focused && focused->TaskID == key);
            EXPECT_EQ(list->SelectedRows().size(), 1);
        }
        TestSupport::CheckLooks(&AMain, QStringLiteral("work-breakdown-new-rows.png"));
    });
}

} // namespace
