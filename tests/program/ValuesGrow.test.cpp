// Values that grow in rows already on screen, over the registration main()
// uses: while the user has not sized a column, a changed value that no
// longer fits its column widens it as an arriving row does (the looks
// check: no cell cut in a list wide enough for it); the knowledge tree's
// horizontal range follows a rename as it follows a load.
#include "ProgramFixture.h"

#include "LooksCheck.h"

#include "forms/Frame.DateTimeFrame.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Frame.InboxView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>

namespace {

using namespace ProgramFixture;

constexpr qint64 SeedStamp = 1700000000;

class ValuesGrow : public TProgramTest {
protected:
    static void SeedInbox(const QString& AKey, const QString& ASubject, int AOrder)
    {
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("INSERT INTO Task (TaskID, Subject, Context, GTDType, ProjectType, Status, "
                           "CompletedPercent, Quadrant, OrderIndex, EstimatedTime, DeleteFlag, CreateDT, UpdateDT, "
                           "ClientModify) VALUES (:k, :s, '家', 4, 2, 1, 0, 0, :o, -1, 0, :c, :c, 0)"),
            {{QStringLiteral("k"), AKey},
             {QStringLiteral("s"), ASubject},
             {QStringLiteral("o"), AOrder},
             {QStringLiteral("c"), SeedStamp}});
    }
    static void SeedKnowledge(const QString& AKey, const QVariant& AParent, const QString& ASubject)
    {
        DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLExce(
            QStringLiteral("INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, "
                           "DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, '', :p, "
                           "1, 25, 0, 0, 0, :c, :c, 0)"),
            {{QStringLiteral("k"), AKey},
             {QStringLiteral("s"), ASubject},
             {QStringLiteral("p"), AParent},
             {QStringLiteral("c"), SeedStamp}});
    }
    // A whole date and time typed into a picker's date box: a click into
    // it, the keys, Tab.
    static void TypeDate(TFamDateTime* APicker, const QString& AText)
    {
        TDateEdit* box = APicker->deDate;
        QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
        TypeText(box, AText);
        QTest::keyClick(box, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
};

TEST_F(ValuesGrow, AnEditThatLengthensAContextADateAndADurationCutsNoCell)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(2600, 800); // the list wide enough for every column
        QCoreApplication::processEvents();
        SeedInbox(QStringLiteral("A"), QStringLiteral("买牛奶"), 1);
        SeedInbox(QStringLiteral("B"), QStringLiteral("写周报"), 2);
        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        ClickNode(inbox->FFamFolderTreeView, true, AccountRootID(true));
        Click(inbox->brbRefresh); // the rows were written after the list's load
        TFamInbox* list = inbox->FFamInbox;
        ASSERT_TRUE(WaitFor([list] { return list->IndexOfTask(true, QStringLiteral("B")).isValid(); }));
        QCoreApplication::processEvents();
        // The columns fit "家", blank dates and durations.
        TestSupport::CheckLooks(&AMain, QStringLiteral("inbox-values-before.png"));

        // 情景 typed in place: a click selects the row, a second click opens
        // the cell; a click on the other row stores it.
        const QModelIndex context = list->IndexOfTask(true, QStringLiteral("A"), QStringLiteral("Context"));
        ClickIndex(list->lstGrid, context);
        ClickIndex(list->lstGrid, context);
        ASSERT_TRUE(WaitFor([list] { return list->CellEditor() != nullptr; }));
        TypeText(list->CellEditor(), QStringLiteral("Office, then the customer's warehouse"));
        ClickIndex(list->lstGrid, list->IndexOfTask(true, QStringLiteral("B")));
        EXPECT_TRUE(WaitFor([list] { return list->CellEditor() == nullptr; }));
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("A"), QStringLiteral("Context")),
                  QStringLiteral("Office, then the customer's warehouse"));

        // Start and due dates set in the editor; the duration follows them.
        const QModelIndex row = list->IndexOfTask(true, QStringLiteral("B"));
        QTest::mouseDClick(list->lstGrid->viewport(), Qt::LeftButton, {}, list->lstGrid->visualRect(row).center());
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        ASSERT_NE(editor, nullptr);
        editor->pgcClient->setCurrentWidget(editor->tsProperty);
        TypeDate(editor->fdtStartDT, QStringLiteral("2026-12-14 10:00"));
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-11-29 19:32"));
        Click(editor->brbSaveAndClose);
        ASSERT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("B"), QStringLiteral("EstimatedTime")),
                  QString::number((350 * 24 + 9) * 60 + 32));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        TestSupport::CheckLooks(&AMain, QStringLiteral("inbox-values-grown.png"));
    });
}

TEST_F(ValuesGrow, ARenamedDeepKnowledgeNodeStaysReachable)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1000, 700);
        QCoreApplication::processEvents();
        QVariant parent;
        for (int level = 1; level <= 10; ++level) {
            const QString key = QStringLiteral("D%1").arg(level);
            SeedKnowledge(key, parent, QStringLiteral("第%1层").arg(level));
            parent = key;
        }
        auto* knowledge = Open<TFmKnowledge>(nviKnowledge);
        ASSERT_NE(knowledge, nullptr);
        TFamKnowledgeTreeView& tree = *knowledge->FFamKnowledgeTreeView;
        QTreeView* view = tree.tvKnowledge;
        const QModelIndex deepest = tree.Model()->IndexOf(true, QStringLiteral("D10"));
        ASSERT_TRUE(deepest.isValid());
        for (QModelIndex p = deepest.parent(); p.isValid(); p = p.parent())
            view->expand(p);
        // Its row reaches past the view's edge: the click lands on its
        // picture.
        QCoreApplication::processEvents();
        const QRect before = view->visualRect(deepest);
        ASSERT_LT(before.left() + 8, view->viewport()->width());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(before.left() + 8, before.center().y()));
        ASSERT_EQ(view->currentIndex().siblingAtColumn(0), deepest);

        // 重命名 (F2), a long name typed, Enter.
        QTest::keyClick(view, Qt::Key_F2);
        QWidget* editor = CellEditorOf(view);
        ASSERT_NE(editor, nullptr);
        const QString name = QStringLiteral("第十层：二〇二七年度客户项目计划、预算与总结资料汇编");
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        TypeText(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QString stored;
        DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLStream(
            QStringLiteral("SELECT Subject FROM Knowledge WHERE KnowledgeID = 'D10'"), {},
            [&stored](Platform::TSqlStatement& st) { stored = st.ColumnText(0); });
        EXPECT_EQ(stored, name);

        // The horizontal scroll bar reaches the whole name.
        const QModelIndex renamed = tree.Model()->IndexOf(true, QStringLiteral("D10"));
        ASSERT_EQ(renamed.data().toString(), name);
        QScrollBar* bar = view->horizontalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        const QRect rect = view->visualRect(renamed);
        const int text = view->fontMetrics().horizontalAdvance(name);
        EXPECT_GE(rect.width(), text) << "the name is cut";
        EXPECT_LE(rect.right(), view->viewport()->width());
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(&AMain, QStringLiteral("knowledge-renamed-deep-node.png")));
        }
    });
}

} // namespace
