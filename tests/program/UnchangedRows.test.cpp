// What the task lists write, byte for byte, as a person uses them: a cell
// opened and left as it was (the subject by a click or F2, left by Enter,
// Tab or a click on another row; every other cell, and a node's name in
// the folder tree, by F2 and Enter), a row
// dropped where it already is, and a row made or moved among siblings
// removed for good (DeleteFlag 2) write only the rows whose place or
// values the user sees change: every other row keeps every byte, UpdateDT
// and ClientModify too, and so has nothing for the next synchronisation
// to upload.
#include "ProgramFixture.h"

#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "forms/ListView.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Frame.InboxView.h"
#include "tasks/ui/Frame.ProjectWBSFrame.h"

#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>
#include <QTreeWidget>

#include <map>

namespace {

using namespace ProgramFixture;

constexpr qint64 SeedStamp = 1700000000;

class UnchangedRows : public TProgramTest {
protected:
    // A row as a synchronisation leaves it (no local change), with a value
    // in most columns.
    static void Seed(const QString& AKey, const QString& ASubject, int AKind, const QVariant& AParent, int AOrder,
                     int ADeleteFlag = 0)
    {
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Context, Flagging, Status, "
                           "CompletedPercent, EstimatedTime, StartDT, ScheduleDT, Quadrant, Tag, Remark, "
                           "PreRemindMinute, InMoney, Energy, OrderIndex, ParentID, DeleteFlag, CreateDT, "
                           "UpdateDT, ClientModify) VALUES (:k, :s, :g, 2, '办公室', 1, 2, 30, 90, :start, :due, "
                           "1, '工作', '备注', 15, 12.5, '专注', :o, :p, :f, :c, :c, 0)"),
            {{QStringLiteral("k"), AKey},
             {QStringLiteral("s"), ASubject},
             {QStringLiteral("g"), AKind},
             {QStringLiteral("start"), SeedStamp + 3600},
             {QStringLiteral("due"), SeedStamp + 7 * 86400},
             {QStringLiteral("o"), AOrder},
             {QStringLiteral("p"), AParent},
             {QStringLiteral("f"), ADeleteFlag},
             {QStringLiteral("c"), SeedStamp}});
    }
    // Every row of a table with every column, by key.
    static std::map<QString, QString> TableRows(TDMSQLite* ADb, const QString& ATable, const QString& AKey)
    {
        TSQLiteQuery q;
        ADb->SQLOpen(q, QStringLiteral("SELECT * FROM ") + ATable + QStringLiteral(" ORDER BY rowid"));
        std::map<QString, QString> rows;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList cells;
            for (int i = 0; i < q.FieldCount(); ++i)
                cells << (q.Field(i)->IsNull() ? QStringLiteral("<null>") : q.Field(i)->AsString());
            rows[q.FieldByName(AKey)->AsString()] = cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    // The keys of the rows added, removed or written since.
    static QStringList ChangedIn(const std::map<QString, QString>& ABefore, TDMSQLite* ADb, const QString& ATable,
                                 const QString& AKey)
    {
        const std::map<QString, QString> after = TableRows(ADb, ATable, AKey);
        QStringList keys;
        for (const auto& [key, row] : after)
            if (!ABefore.count(key) || ABefore.at(key) != row)
                keys << key;
        for (const auto& [key, row] : ABefore)
            if (!after.count(key))
                keys << key;
        keys.sort();
        return keys;
    }
    static std::map<QString, QString> TaskRows()
    {
        return TableRows(DataMgrCenter()->GetDMSQLite(true), QStringLiteral("Task"), QStringLiteral("TaskID"));
    }
    static QStringList Changed(const std::map<QString, QString>& ABefore)
    {
        return ChangedIn(ABefore, DataMgrCenter()->GetDMSQLite(true), QStringLiteral("Task"), QStringLiteral("TaskID"));
    }

    // The work breakdown of the project P.
    TFamProjectWBS* WorkBreakdown()
    {
        DataMgrCenter()->DataMgr<TDataMgrFolderProject>(dmFolderProject)->LoadFolderProject(false);
        auto* projects = Open<TFmProjectWBS>(nviProject);
        if (!projects)
            return nullptr;
        ClickNode(projects->FFamFolderTreeView, true, QStringLiteral("P"));
        Click(projects->brbRefresh);
        projects->FFamProjectWBS->lstGrid->horizontalScrollBar()->setValue(0);
        return projects->FFamProjectWBS;
    }

    // The row pressed and moved with the mouse until the view starts its
    // drag; the platform's drag then carries it to the point of the target
    // row (its upper quarter: before it; its middle: onto it) and drops it
    // there (the offscreen platform ends the drag at once and leaves its
    // events to the test).
    static void DragRow(TFamTaskTreeList* AList, const QString& AFrom, const QString& AOnto, bool ABefore)
    {
        TListView* view = AList->lstGrid;
        ClickIndex(view, AList->IndexOfTask(true, AFrom));
        const QPoint start = view->visualRect(AList->IndexOfTask(true, AFrom)).center();
        const QRect target = view->RowRect(AList->IndexOfTask(true, AOnto));
        const QPoint at(start.x(), ABefore ? target.top() + 1 : target.center().y());
        const int toward = at.y() < start.y() ? -1 : 1;
        const QList<QDrag*> earlier = view->findChildren<QDrag*>();
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
        QDrag* started = nullptr;
        QPoint pos = start;
        for (int step = 0; !started && step < 12; ++step) {
            pos.ry() += toward * (step % 2 == 0 ? 2 : 3);
            QTest::mouseMove(view->viewport(), pos);
            for (QDrag* drag : view->findChildren<QDrag*>())
                if (!earlier.contains(drag))
                    started = drag;
        }
        if (!started) {
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, pos);
            FAIL() << "no drag started";
        }
        QTestPrivate::qtestMouseButtons = Qt::NoButton;
        QMimeData carried;
        for (const QString& format : started->mimeData()->formats())
            carried.setData(format, started->mimeData()->data(format));
        QDragEnterEvent enter(at, Qt::MoveAction, &carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        EXPECT_TRUE(move.isAccepted());
        QDropEvent drop(QPointF(at), Qt::MoveAction, &carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        QCoreApplication::processEvents();
    }
};

// Every cell of a row in the work breakdown, the project's name in the
// folder tree and the subject in 收集, opened and left as they were: the
// task table keeps every byte. (Enter in a cell a
// click opened makes the next row, as in the lists people know.)
TEST_F(UnchangedRows, ACellLeftAsItWasWritesNothing)
{
    const TShortDoubleClick shortDoubleClick;
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1400, 800);
        Seed(QStringLiteral("P"), QStringLiteral("装修"), gtdProject, QVariant(), 1);
        Seed(QStringLiteral("T"), QStringLiteral("买瓷砖"), gtdTask, QStringLiteral("P"), 1);
        Seed(QStringLiteral("T2"), QStringLiteral("买水泥"), gtdTask, QStringLiteral("P"), 2);
        Seed(QStringLiteral("I1"), QStringLiteral("量房"), gtdInbox, QVariant(), 1);
        Seed(QStringLiteral("I2"), QStringLiteral("找师傅"), gtdInbox, QVariant(), 2);
        // Later: a row written again would carry this time.
        Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(11, 30)));

        enum class TOpen { Click, F2 };
        enum class TLeave { Enter, Tab, ClickElsewhere };
        // One cell of the row, opened and left; false when it opens no
        // editor (a check box, a cell the row refuses).
        const auto leaveAsItWas = [&](TFamTaskTreeList* AList, const QString& AKey, const QString& AOther,
                                      const QModelIndex& ACell, TOpen AOpen, TLeave ALeave) -> bool {
            TListView* view = AList->lstGrid;
            ClickIndex(view, AList->IndexOfTask(true, AOther));
            if (AOpen == TOpen::Click) {
                // The row selected alone, then a click on its cell.
                ClickIndex(view, AList->IndexOfTask(true, AKey));
                ClickIndex(view, ACell);
                EXPECT_TRUE(WaitFor([AList] { return AList->CellEditor() != nullptr; }));
            } else {
                ClickIndex(view, ACell);
                QTest::keyClick(view, Qt::Key_F2);
            }
            QWidget* editor = AList->CellEditor();
            if (!editor)
                return false;
            switch (ALeave) {
            case TLeave::Enter: QTest::keyClick(FocusedIn(editor), Qt::Key_Return); break;
            case TLeave::Tab: QTest::keyClick(FocusedIn(editor), Qt::Key_Tab); break;
            case TLeave::ClickElsewhere: ClickIndex(view, AList->IndexOfTask(true, AOther)); break;
            }
            QCoreApplication::processEvents();
            // Tab opens the next cell: Esc leaves that one.
            if (QWidget* next = AList->CellEditor())
                QTest::keyClick(FocusedIn(next), Qt::Key_Escape);
            EXPECT_TRUE(WaitFor([AList] { return AList->CellEditor() == nullptr; }));
            QCoreApplication::processEvents();
            return true;
        };

        TFamProjectWBS* wbs = WorkBreakdown();
        ASSERT_NE(wbs, nullptr);
        for (const TOpen open : {TOpen::Click, TOpen::F2}) {
            for (const TLeave leave : {TLeave::Enter, TLeave::Tab, TLeave::ClickElsewhere}) {
                // Enter in a cell a click opened makes the next row.
                if (open == TOpen::Click && leave == TLeave::Enter)
                    continue;
                SCOPED_TRACE(testing::Message() << "subject " << int(open) << " " << int(leave));
                const std::map<QString, QString> before = TaskRows();
                EXPECT_TRUE(leaveAsItWas(wbs, QStringLiteral("T"), QStringLiteral("T2"),
                                         wbs->IndexOfTask(true, QStringLiteral("T")), open, leave));
                EXPECT_EQ(Changed(before), QStringList());
            }
        }
        // Every other cell the row shows, by F2 and Enter.
        int opened = 0;
        const QModelIndex row = wbs->IndexOfTask(true, QStringLiteral("T"));
        QHeaderView* header = wbs->lstGrid->header();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int column = header->logicalIndex(visual);
            if (header->isSectionHidden(column))
                continue;
            SCOPED_TRACE(wbs->lstGrid->model()->headerData(column, Qt::Horizontal).toString().toStdString());
            const std::map<QString, QString> before = TaskRows();
            opened += leaveAsItWas(wbs, QStringLiteral("T"), QStringLiteral("T2"), row.siblingAtColumn(column),
                                   TOpen::F2, TLeave::Enter);
            EXPECT_EQ(Changed(before), QStringList());
        }
        EXPECT_GT(opened, 5) << "the cells that open an editor";

        // The project's name in the folder tree, F2 and Enter.
        {
            SCOPED_TRACE("folder tree");
            auto* projects = qobject_cast<TFmProjectWBS*>(Main->Workspace(nviProject));
            ASSERT_NE(projects, nullptr);
            TFamFolderTreeView* tree = projects->FFamFolderTreeView;
            const std::map<QString, QString> before = TaskRows();
            ClickNode(tree, true, QStringLiteral("P"));
            QTest::keyClick(tree->tvFolder, Qt::Key_F2);
            QWidget* editor = CellEditorOf(tree->tvFolder);
            ASSERT_NE(editor, nullptr);
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_EQ(Changed(before), QStringList());
        }

        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        ClickNode(inbox->FFamFolderTreeView, true, AccountRootID(true));
        Click(inbox->brbRefresh);
        inbox->FFamInbox->lstGrid->horizontalScrollBar()->setValue(0);
        for (const TLeave leave : {TLeave::Tab, TLeave::ClickElsewhere}) {
            SCOPED_TRACE(testing::Message() << "收集 " << int(leave));
            const std::map<QString, QString> before = TaskRows();
            EXPECT_TRUE(leaveAsItWas(inbox->FFamInbox, QStringLiteral("I1"), QStringLiteral("I2"),
                                     inbox->FFamInbox->IndexOfTask(true, QStringLiteral("I1")), TOpen::Click, leave));
            EXPECT_EQ(Changed(before), QStringList());
        }
    });
}

// Siblings A, B, C, D of the work breakdown with rows removed for good
// between them (X1 between A and B, X2 between B and C): a row made after A
// moves B, C and D down and leaves X1 and X2 as they are; a row dropped
// where it already is (A before B, D onto P as its last row) writes
// nothing; D dropped before B moves B and C down, nothing else.
TEST_F(UnchangedRows, ARowMadeOrMovedAmongRemovedRowsLeavesThemAlone)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1400, 800);
        Seed(QStringLiteral("P"), QStringLiteral("装修"), gtdProject, QVariant(), 1);
        Seed(QStringLiteral("A"), QStringLiteral("甲"), gtdTask, QStringLiteral("P"), 1);
        Seed(QStringLiteral("X1"), QStringLiteral("已清除一"), gtdTask, QStringLiteral("P"), 2, 2);
        Seed(QStringLiteral("B"), QStringLiteral("乙"), gtdTask, QStringLiteral("P"), 3);
        Seed(QStringLiteral("X2"), QStringLiteral("已清除二"), gtdTask, QStringLiteral("P"), 4, 2);
        Seed(QStringLiteral("C"), QStringLiteral("丙"), gtdTask, QStringLiteral("P"), 5);
        Seed(QStringLiteral("D"), QStringLiteral("丁"), gtdTask, QStringLiteral("P"), 6);
        Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(11, 30)));
        TFamProjectWBS* wbs = WorkBreakdown();
        ASSERT_NE(wbs, nullptr);

        // Dropped where they are: nothing is written.
        std::map<QString, QString> before = TaskRows();
        DragRow(wbs, QStringLiteral("A"), QStringLiteral("B"), true);
        EXPECT_EQ(Changed(before), QStringList()) << "A before B, where it is";
        DragRow(wbs, QStringLiteral("D"), QStringLiteral("P"), false);
        EXPECT_EQ(Changed(before), QStringList()) << "D onto P, its last row already";

        // A row made after A (Enter), its subject typed.
        before = TaskRows();
        ClickIndex(wbs->lstGrid, wbs->IndexOfTask(true, QStringLiteral("A")));
        QTest::keyClick(wbs->lstGrid, Qt::Key_Return);
        QWidget* editor = wbs->CellEditor();
        ASSERT_NE(editor, nullptr);
        TypeText(editor, QStringLiteral("新行"));
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_TRUE(WaitFor([wbs] { return wbs->CellEditor() == nullptr; }));
        QCoreApplication::processEvents();
        const QString made = KeyOf(QStringLiteral("新行"));
        ASSERT_FALSE(made.isEmpty());
        QStringList expected{made, QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
        expected.sort();
        EXPECT_EQ(Changed(before), expected);
        EXPECT_EQ(Stored(QStringLiteral("Task"), made, QStringLiteral("OrderIndex")), QStringLiteral("2"));

        // D before B: B and C (and D) move, the removed rows stay.
        before = TaskRows();
        DragRow(wbs, QStringLiteral("D"), QStringLiteral("B"), true);
        EXPECT_EQ(Changed(before), (QStringList{"B", "C", "D"}));
        QStringList shown;
        const QModelIndex project = wbs->IndexOfTask(true, QStringLiteral("P")).siblingAtColumn(0);
        const int subject = wbs->IndexOfTask(true, QStringLiteral("A")).column();
        for (int r = 0; r < wbs->lstGrid->model()->rowCount(project); ++r)
            shown << wbs->lstGrid->model()->index(r, subject, project).data().toString();
        EXPECT_EQ(shown, (QStringList{"甲", "新行", "丁", "乙", "丙"}));
    });
}

// A row made to be typed into among siblings and rows removed for good
// (Enter on a row, Shift+Enter, Ctrl+Enter, and Enter in the subject a
// click opened) and left empty (Esc, or Enter on nothing typed) goes
// without a trace: the task table keeps every byte, the siblings its
// making moved and the removed rows among them too, so the next
// synchronisation has nothing to upload.
TEST_F(UnchangedRows, ARowMadeAndLeftEmptyLeavesTheTableAsItWas)
{
    const TShortDoubleClick shortDoubleClick;
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1400, 800);
        Seed(QStringLiteral("P"), QStringLiteral("装修"), gtdProject, QVariant(), 1);
        Seed(QStringLiteral("A"), QStringLiteral("甲"), gtdTask, QStringLiteral("P"), 1);
        Seed(QStringLiteral("X1"), QStringLiteral("已清除一"), gtdTask, QStringLiteral("P"), 2, 2);
        Seed(QStringLiteral("B"), QStringLiteral("乙"), gtdTask, QStringLiteral("P"), 3);
        Seed(QStringLiteral("X2"), QStringLiteral("已清除二"), gtdTask, QStringLiteral("P"), 4, 2);
        Seed(QStringLiteral("C"), QStringLiteral("丙"), gtdTask, QStringLiteral("P"), 5);
        Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(11, 30)));
        TFamProjectWBS* wbs = WorkBreakdown();
        ASSERT_NE(wbs, nullptr);
        TListView* view = wbs->lstGrid;
        const auto shown = [wbs, view] {
            QStringList names;
            const QModelIndex project = wbs->IndexOfTask(true, QStringLiteral("P")).siblingAtColumn(0);
            const int subject = wbs->IndexOfTask(true, QStringLiteral("A")).column();
            for (int r = 0; r < view->model()->rowCount(project); ++r)
                names << view->model()->index(r, subject, project).data().toString();
            return names;
        };

        const struct {
            const char* Name;
            bool InAClickedCell;
            Qt::KeyboardModifiers Modifiers;
            Qt::Key Leave;
        } cases[] = {{"Enter, Esc", false, Qt::NoModifier, Qt::Key_Escape},
                     {"Shift+Enter, Enter on nothing", false, Qt::ShiftModifier, Qt::Key_Return},
                     {"Ctrl+Enter, Esc", false, Qt::ControlModifier, Qt::Key_Escape},
                     {"Enter in a clicked cell, Esc", true, Qt::NoModifier, Qt::Key_Escape},
                     {"Enter in a clicked cell, Enter on nothing", true, Qt::NoModifier, Qt::Key_Return}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            const std::map<QString, QString> before = TaskRows();
            ClickIndex(view, wbs->IndexOfTask(true, QStringLiteral("C")));
            ClickIndex(view, wbs->IndexOfTask(true, QStringLiteral("A")));
            if (c.InAClickedCell) {
                ClickIndex(view, wbs->IndexOfTask(true, QStringLiteral("A")));
                ASSERT_TRUE(WaitFor([wbs] { return wbs->CellEditor() != nullptr; }));
                QTest::keyClick(FocusedIn(wbs->CellEditor()), Qt::Key_Return, c.Modifiers);
            } else {
                QTest::keyClick(view, Qt::Key_Return, c.Modifiers);
            }
            QWidget* editor = wbs->CellEditor();
            ASSERT_NE(editor, nullptr);
            // The row made, and the siblings after it: B and C after A,
            // A too before it, none under it.
            const qsizetype made = c.Modifiers == Qt::ControlModifier ? 1 : c.Modifiers == Qt::ShiftModifier ? 4 : 3;
            ASSERT_EQ(Changed(before).size(), made) << "the row made";
            QTest::keyClick(FocusedIn(editor), c.Leave);
            EXPECT_TRUE(WaitFor([wbs] { return wbs->CellEditor() == nullptr; }));
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_EQ(Changed(before), QStringList());
            EXPECT_EQ(shown(), (QStringList{"甲", "乙", "丙"}));
        }
    });
}

// The knowledge tree and the contact categories, with documents and
// categories removed for good among the siblings: a node made after A
// (Enter, its name typed) moves B and C on and leaves the removed ones as
// they are; a move up of C swaps it with B alone.
TEST_F(UnchangedRows, TreesMakeAndMoveNodesAmongRemovedOnesLeavingThemAlone)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1400, 800);
        TDMSQLite* documents = DataMgrCenter()->GetDMSQLiteKnowledge(true);
        TDMSQLite* tasks = DataMgrCenter()->GetDMSQLite(true);
        const auto seed = [&](const QString& AKey, const QString& AName, const QVariant& AParent, int AOrder,
                              int ADeleteFlag) {
            documents->SQLExce(QStringLiteral("INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, "
                                              "OrderIndex, ImageIndex, DocType, Encrypte, DeleteFlag, CreateDT, "
                                              "UpdateDT, ClientModify) VALUES (:k, :s, '', :p, :o, 25, 0, 0, :f, "
                                              ":c, :c, 0)"),
                               {{QStringLiteral("k"), AKey},
                                {QStringLiteral("s"), AName},
                                {QStringLiteral("p"), AParent},
                                {QStringLiteral("o"), AOrder},
                                {QStringLiteral("f"), ADeleteFlag},
                                {QStringLiteral("c"), SeedStamp}});
            tasks->SQLExce(QStringLiteral("INSERT INTO ContactCategory (ContactCategoryID, Subject, ParentID, "
                                          "OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, "
                                          ":p, :o, :f, :c, :c, 0)"),
                           {{QStringLiteral("k"), AKey},
                            {QStringLiteral("s"), AName},
                            {QStringLiteral("p"), AParent},
                            {QStringLiteral("o"), AOrder},
                            {QStringLiteral("f"), ADeleteFlag},
                            {QStringLiteral("c"), SeedStamp}});
        };
        seed(QStringLiteral("R"), QStringLiteral("资料"), QVariant(), 1, 0);
        seed(QStringLiteral("A"), QStringLiteral("甲"), QStringLiteral("R"), 1, 0);
        seed(QStringLiteral("X1"), QStringLiteral("已清除一"), QStringLiteral("R"), 2, 2);
        seed(QStringLiteral("B"), QStringLiteral("乙"), QStringLiteral("R"), 3, 0);
        seed(QStringLiteral("X2"), QStringLiteral("已清除二"), QStringLiteral("R"), 4, 2);
        seed(QStringLiteral("C"), QStringLiteral("丙"), QStringLiteral("R"), 5, 0);
        Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(11, 30)));
        const auto madeAs = [](TDMSQLite* ADb, const QString& ATable, const QString& AKey) {
            TSQLiteQuery q;
            ADb->SQLOpen(q, QStringLiteral("SELECT ") + AKey + QStringLiteral(" FROM ") + ATable +
                                QStringLiteral(" WHERE Subject = '新的'"));
            return q.RecordCount() == 1 ? q.Field(0)->AsString() : QString();
        };
        const auto expected = [](QStringList AKeys) {
            AKeys.sort();
            return AKeys;
        };

        {
            SCOPED_TRACE("knowledge");
            const QString table = QStringLiteral("Knowledge");
            const QString key = QStringLiteral("KnowledgeID");
            auto* knowledge = Open<TFmKnowledge>(nviKnowledge);
            ASSERT_NE(knowledge, nullptr);
            TFamKnowledgeTreeView& tree = *knowledge->FFamKnowledgeTreeView;
            Click(tree.brbRefresh);
            TKnowledgeTreeModel* model = tree.Model();
            tree.tvKnowledge->expand(model->IndexOf(true, QStringLiteral("R")));
            std::map<QString, QString> before = TableRows(documents, table, key);
            ClickIndex(tree.tvKnowledge, model->IndexOf(true, QStringLiteral("A")));
            QTest::keyClick(tree.tvKnowledge, Qt::Key_Return);
            ASSERT_TRUE(tree.Editing());
            TypeText(CellEditorOf(tree.tvKnowledge), QStringLiteral("新的"));
            QTest::keyClick(CellEditorOf(tree.tvKnowledge), Qt::Key_Return);
            QCoreApplication::processEvents();
            const QString made = madeAs(documents, table, key);
            ASSERT_FALSE(made.isEmpty());
            EXPECT_EQ(ChangedIn(before, documents, table, key), expected({made, "B", "C"}));

            before = TableRows(documents, table, key);
            ClickIndex(tree.tvKnowledge, model->IndexOf(true, QStringLiteral("C")));
            Click(tree.brbMoveUp);
            EXPECT_EQ(ChangedIn(before, documents, table, key), expected({"B", "C"}));
        }
        {
            SCOPED_TRACE("contact categories");
            const QString table = QStringLiteral("ContactCategory");
            const QString key = QStringLiteral("ContactCategoryID");
            auto* contacts = Open<TFmContact>(nviContact);
            ASSERT_NE(contacts, nullptr);
            TFamContactCategory& tree = *contacts->FamContactCategory();
            Click(tree.brbRefresh);
            ASSERT_NE(tree.NodeOf(true, QStringLiteral("A")), nullptr);
            tree.tvContactCategory->expandAll();
            std::map<QString, QString> before = TableRows(tasks, table, key);
            QTreeWidget* view = tree.tvContactCategory;
            ClickIndex(view, view->indexFromItem(tree.NodeOf(true, QStringLiteral("A"))));
            QTest::keyClick(view, Qt::Key_Return);
            ASSERT_TRUE(tree.Editing());
            TypeText(CellEditorOf(view), QStringLiteral("新的"));
            QTest::keyClick(CellEditorOf(view), Qt::Key_Return);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            const QString made = madeAs(tasks, table, key);
            ASSERT_FALSE(made.isEmpty());
            EXPECT_EQ(ChangedIn(before, tasks, table, key), expected({made, "B", "C"}));

            before = TableRows(tasks, table, key);
            ClickIndex(view, view->indexFromItem(tree.NodeOf(true, QStringLiteral("C"))));
            Click(tree.brbMoveUp);
            EXPECT_EQ(ChangedIn(before, tasks, table, key), expected({"B", "C"}));
        }
    });
}

} // namespace
