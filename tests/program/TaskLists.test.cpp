// The task lists and folder trees as a person meets them: Enter in the
// inbox and work-breakdown lists, "打开" in the folder trees, where the hot
// keys put a new record in each workspace, and the days left in 截止日期.
#include "ProgramFixture.h"

#include "LooksCheck.h"

#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Form.ContactEdit.h"
#include "contacts/ui/Frame.ContactNormalEdit.h"
#include "contacts/ui/Frame.ContactView.h"
#include "forms/Frame.DateTimeFrame.h"
#include "forms/ListView.h"
#include "knowledge/ui/Form.Diary.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "recycle/ui/Form.Recycle.h"
#include "tasks/ui/Form.Calendar.h"
#include "tasks/ui/Form.FolderEdit.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.NextActions.h"
#include "tasks/ui/Form.Notandum.h"
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Form.Remind.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Frame.InboxView.h"
#include "tasks/ui/Frame.NextActionView.h"
#include "tasks/ui/Frame.ProjectWBSFrame.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace {

using namespace ProgramFixture;

// Collects Qt's warnings while it lives.
class TWarnings {
public:
    TWarnings() { FPrevious = qInstallMessageHandler(&TWarnings::Handle); }
    ~TWarnings() { qInstallMessageHandler(FPrevious); }
    static QStringList& Lines()
    {
        static QStringList lines;
        return lines;
    }

private:
    static void Handle(QtMsgType AType, const QMessageLogContext&, const QString& AText)
    {
        if (AType != QtDebugMsg && AType != QtInfoMsg)
            Lines() << AText;
    }
    QtMessageHandler FPrevious;
};

class TaskLists : public TProgramTest {
protected:
    // Subjects of the rows a person can still reach (live or in the
    // recycle bin).
    static QStringList Reachable()
    {
        return Column(QStringLiteral("SELECT COALESCE(Subject, '') || '|' || DeleteFlag FROM Task WHERE DeleteFlag <> 2 "
                                     "ORDER BY Subject"));
    }
    // Types into the cell editor the list opened, then presses the key.
    static void TypeIntoCell(TFamTaskTreeList* AList, const QString& AText, Qt::Key AKey)
    {
        QWidget* editor = AList->CellEditor();
        ASSERT_NE(editor, nullptr);
        TypeText(editor, AText);
        QTest::keyClick(editor, AKey);
        // The delegate stores and closes the edit on the next turn.
        EXPECT_TRUE(WaitFor([AList] { return AList->CellEditor() == nullptr; }));
        QCoreApplication::processEvents();
    }
};

TEST_F(TaskLists, EnterInTheInboxListMakesOneItemAndARowLeftEmptyIsNotStored)
{
    TWarnings warnings;
    RunProgram([&](TFmDaymarkMain&) {
        auto* inbox = Open<TFmInbox>(nviInbox);
        TFamInbox* list = inbox->FFamInbox;
        QTest::mouseClick(list->lstGrid->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::keyClick(list->lstGrid, Qt::Key_Return);
        TypeIntoCell(list, QStringLiteral("买牛奶"), Qt::Key_Return);
        EXPECT_EQ(list->CellEditor(), nullptr);
        EXPECT_EQ(Reachable(), QStringList{QStringLiteral("买牛奶|0")});
        EXPECT_EQ(list->RowCount(), 1);

        // A new row left with Esc, and one left by Enter on nothing: gone.
        QTest::keyClick(list->lstGrid, Qt::Key_Return);
        TypeIntoCell(list, QString(), Qt::Key_Escape);
        QTest::keyClick(list->lstGrid, Qt::Key_Return, Qt::ShiftModifier);
        TypeIntoCell(list, QString(), Qt::Key_Return);
        EXPECT_EQ(Reachable(), QStringList{QStringLiteral("买牛奶|0")});
        EXPECT_EQ(list->RowCount(), 1);
        EXPECT_TRUE(list->IndexOfTask(true, KeyOf(QStringLiteral("买牛奶"))).isValid());
    });
    EXPECT_EQ(TWarnings::Lines().filter(QStringLiteral("does not belong to this view")), QStringList());
}

// A click on the row that is already selected opens its cell for editing
// (a moment later) with the text selected; the user only meant to pick the
// row. Enter there stores the cell and makes the next row as Enter on the
// row does, so what is typed next lands in the new row.
TEST_F(TaskLists, EnterAfterAClickOnTheSelectedRowMakesTheNextRowAndKeepsWhatIsTyped)
{
    // Each round clicks the row the round before made (the selected one).
    const struct {
        const char* Column;   // the cell clicked
        const char* Replaced; // typed over the cell's selected text first ("": nothing)
        const char* Next;     // typed after Enter
        const char* Rows;     // the subjects by order, after
    } rounds[] = {
        {"Subject", "", "买面包", "买牛奶|买面包"},
        {"Subject", "买全麦面包", "买鸡蛋", "买牛奶|买全麦面包|买鸡蛋"},
        {"Context", "", "买苹果", "买牛奶|买全麦面包|买鸡蛋|买苹果"},
        {"Context", "超市", "买酸奶", "买牛奶|买全麦面包|买鸡蛋|买苹果|买酸奶"},
    };
    RunProgram([&](TFmDaymarkMain&) {
        auto* inbox = Open<TFmInbox>(nviInbox);
        TFamInbox* list = inbox->FFamInbox;
        QTest::mouseClick(list->lstGrid->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::keyClick(list->lstGrid, Qt::Key_Return);
        TypeIntoCell(list, QStringLiteral("买牛奶"), Qt::Key_Return);
        QString key = KeyOf(QStringLiteral("买牛奶"));
        int round = 0;
        for (const auto& r : rounds) {
            ++round;
            SCOPED_TRACE(r.Rows);
            ASSERT_FALSE(key.isEmpty());
            const QModelIndex cell = list->IndexOfTask(true, key, QLatin1String(r.Column));
            ASSERT_TRUE(list->lstGrid->selectionModel()->isSelected(cell));
            // The click opens the cell a moment later, its text selected.
            ClickIndex(list->lstGrid, cell);
            ASSERT_TRUE(WaitFor([list] { return list->CellEditor() != nullptr; }));
            auto* editor = qobject_cast<QLineEdit*>(list->CellEditor());
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->selectedText(), cell.data(Qt::EditRole).toString());
            if (!TestSupport::ScreensDir().isEmpty()) {
                EXPECT_TRUE(TestSupport::SaveScreenshot(Main, QStringLiteral("Inbox-click-opened-%1.png").arg(round)));
            }
            if (*r.Replaced)
                TypeText(editor, QString::fromUtf8(r.Replaced));
            QTest::keyClick(editor, Qt::Key_Return);
            // Typed where the focus is now: the new row's subject.
            TypeText(FocusedIn(list->lstGrid), QString::fromUtf8(r.Next));
            QTest::keyClick(FocusedIn(list->lstGrid), Qt::Key_Return);
            EXPECT_TRUE(WaitFor([list] { return list->CellEditor() == nullptr; }));
            QCoreApplication::processEvents();
            EXPECT_EQ(Column(QStringLiteral("SELECT Subject FROM Task WHERE DeleteFlag <> 2 ORDER BY OrderIndex"))
                          .join(QLatin1Char('|')),
                      QString::fromUtf8(r.Rows));
            key = KeyOf(QString::fromUtf8(r.Next));
            if (!TestSupport::ScreensDir().isEmpty()) {
                EXPECT_TRUE(TestSupport::SaveScreenshot(Main, QStringLiteral("Inbox-after-enter-%1.png").arg(round)));
            }
        }
        EXPECT_EQ(Stored(QStringLiteral("Task"), KeyOf(QStringLiteral("买苹果")), QStringLiteral("Context")),
                  QStringLiteral("超市"));

        // Enter before the clicked cell opened: the new row's subject opens
        // at once.
        ClickIndex(list->lstGrid, list->IndexOfTask(true, key));
        QTest::keyClick(list->lstGrid, Qt::Key_Return);
        TypeIntoCell(list, QStringLiteral("买香蕉"), Qt::Key_Return);
        EXPECT_EQ(Column(QStringLiteral("SELECT Subject FROM Task WHERE DeleteFlag <> 2 ORDER BY OrderIndex"))
                      .join(QLatin1Char('|')),
                  QStringLiteral("买牛奶|买全麦面包|买鸡蛋|买苹果|买酸奶|买香蕉"));
        EXPECT_EQ(list->RowCount(), 6);
    });
}

// Tab in a cell editor of 收集 and the work breakdown goes on to the next
// editable cell of the same row, Shift+Tab back to the one before; past the
// row's last (first) editable cell the edit ends on that row. What is
// typed lands in the row the user opened: no other row changes.
TEST_F(TaskLists, TabInACellGoesAlongTheRowAndNoOtherRowChanges)
{
    // The editable cells of a task row, as the lists show them.
    const QStringList editable = {QStringLiteral("主题"),     QStringLiteral("情景"),     QStringLiteral("状态"),
                                  QStringLiteral("完成率"),   QStringLiteral("旗标"),     QStringLiteral("时长"),
                                  QStringLiteral("开始时间"), QStringLiteral("预计完成时间"), QStringLiteral("完成时间"),
                                  QStringLiteral("轻重缓急"), QStringLiteral("标签"),     QStringLiteral("备注"),
                                  QStringLiteral("提前提醒"), QStringLiteral("收入"),     QStringLiteral("支出"),
                                  QStringLiteral("精力")};
    // Every column of every task row, to see that nothing else changed.
    const auto rows = [] {
        QString columns = QStringLiteral("Subject");
        for (const char* column : {"Context", "Status", "CompletedPercent", "EstimatedTime", "StartDT", "ScheduleDT",
                                   "EndDT", "Quadrant", "Tag", "Remark", "PreRemindMinute", "InMoney", "OutMoney",
                                   "Energy", "Flagging", "GTDType", "ParentID", "OrderIndex"})
            columns += QStringLiteral(" || '|' || quote(%1)").arg(QLatin1String(column));
        return Column(QStringLiteral("SELECT ") + columns +
                      QStringLiteral(" FROM Task WHERE DeleteFlag = 0 ORDER BY Subject"));
    };
    // The middle of three rows: its subject opened with F2 and typed over,
    // then Tab through the row, "ctx" typed into the cell after the subject;
    // then Shift+Tab back from the last cell, the subject typed over again.
    const auto walk = [&](TFamTaskTreeList* AList, const QString& AKey, const QString& AName) {
        const auto caption = [AList] {
            return AList->lstGrid->model()->headerData(AList->lstGrid->currentIndex().column(), Qt::Horizontal).toString();
        };
        const auto onTheRow = [AList, &AKey] {
            const std::optional<TTaskRowRef> row = AList->FocusedRow();
            return row && row->TaskID == AKey;
        };
        const QStringList before = rows();
        ClickIndex(AList->lstGrid, AList->IndexOfTask(true, AKey));
        QTest::keyClick(AList->lstGrid, Qt::Key_F2);
        ASSERT_TRUE(AList->lstGrid->Editing());
        TypeText(FocusedIn(AList->lstGrid), AName + QStringLiteral("改"));
        QStringList visited{caption()};
        for (int i = 0; i < 40 && AList->lstGrid->Editing(); ++i) {
            QTest::keyClick(FocusedIn(AList->lstGrid), Qt::Key_Tab);
            QCoreApplication::processEvents();
            EXPECT_TRUE(onTheRow()) << i;
            if (!AList->lstGrid->Editing())
                break;
            visited << caption();
            if (visited.size() == 2)
                TypeText(FocusedIn(AList->lstGrid), QStringLiteral("ctx"));
            if (visited.size() == 3 && !TestSupport::ScreensDir().isEmpty()) {
                EXPECT_TRUE(TestSupport::SaveScreenshot(Main, AName + QStringLiteral("-tab-along-the-row.png")));
            }
        }
        EXPECT_EQ(visited, editable);
        EXPECT_FALSE(AList->lstGrid->Editing()) << "the edit ends past the last cell";

        QTest::keyClick(AList->lstGrid, Qt::Key_F2);
        ASSERT_TRUE(AList->lstGrid->Editing());
        QStringList back{caption()};
        for (int i = 0; i < 40 && AList->lstGrid->Editing(); ++i) {
            if (caption() == editable.first())
                TypeText(FocusedIn(AList->lstGrid), AName + QStringLiteral("再改"));
            // Shift+Tab as the keyboard gives it.
            QTest::keyClick(FocusedIn(AList->lstGrid), Qt::Key_Backtab, Qt::ShiftModifier);
            QCoreApplication::processEvents();
            EXPECT_TRUE(onTheRow()) << i;
            if (AList->lstGrid->Editing())
                back.prepend(caption());
        }
        EXPECT_EQ(back, editable);
        EXPECT_FALSE(AList->lstGrid->Editing());

        // Only the row opened changed: its subject and context.
        QStringList expected = before;
        for (QString& row : expected)
            if (row.startsWith(AName + QLatin1Char('|')))
                row = AName + QStringLiteral("再改|'ctx'") + row.mid(row.indexOf(QLatin1Char('|'), AName.size() + 1));
        expected.sort();
        EXPECT_EQ(rows(), expected);
    };

    RunProgram([&](TFmDaymarkMain&) {
        // 收集: three items.
        auto* inbox = Open<TFmInbox>(nviInbox);
        TFamInbox* list = inbox->FFamInbox;
        QTest::mouseClick(list->lstGrid->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        for (const QString& subject : {QStringLiteral("I1"), QStringLiteral("I2"), QStringLiteral("I3")}) {
            QTest::keyClick(list->lstGrid, Qt::Key_Return);
            TypeIntoCell(list, subject, Qt::Key_Return);
        }
        walk(list, KeyOf(QStringLiteral("I2")), QStringLiteral("I2"));

        // A new row left at once with Tab: its next cell opens, the row
        // stays while it is typed into; Esc without a subject drops it.
        ClickIndex(list->lstGrid, list->IndexOfTask(true, KeyOf(QStringLiteral("I3"))));
        QTest::keyClick(list->lstGrid, Qt::Key_Return);
        ASSERT_NE(list->CellEditor(), nullptr);
        QTest::keyClick(list->CellEditor(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        ASSERT_TRUE(list->lstGrid->Editing());
        EXPECT_EQ(list->lstGrid->model()->headerData(list->lstGrid->currentIndex().column(), Qt::Horizontal),
                  QStringLiteral("情景"));
        EXPECT_EQ(list->RowCount(), 4);
        QTest::keyClick(FocusedIn(list->lstGrid), Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([list] { return list->CellEditor() == nullptr; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(list->RowCount(), 3);

        // The work breakdown: three tasks under a project.
        auto* projects = Open<TFmProjectWBS>(nviProject);
        const QString project =
            NewNode(projects->FFamFolderTreeView, true, {}, projects->brbNewProject, QStringLiteral("P"));
        ASSERT_FALSE(project.isEmpty());
        ClickNode(projects->FFamFolderTreeView, true, AccountRootID(true));
        ClickNode(projects->FFamFolderTreeView, true, project);
        TFamProjectWBS* wbs = projects->FFamProjectWBS;
        ASSERT_TRUE(WaitFor([wbs, &project] { return wbs->LoadedNode() && wbs->LoadedNode()->TaskID == project; }));
        ClickIndex(wbs->lstGrid, wbs->IndexOfTask(true, project));
        QTest::keyClick(wbs->lstGrid, Qt::Key_Return);
        TypeIntoCell(wbs, QStringLiteral("W1"), Qt::Key_Return);
        for (const QString& subject : {QStringLiteral("W2"), QStringLiteral("W3")}) {
            QTest::keyClick(wbs->lstGrid, Qt::Key_Return);
            TypeIntoCell(wbs, subject, Qt::Key_Return);
        }
        walk(wbs, KeyOf(QStringLiteral("W2")), QStringLiteral("W2"));
    });
}

// The contact grid's cells, drop-downs among them, go along the row the
// same way.
TEST_F(TaskLists, TabInAContactCellGoesAlongTheRow)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* contacts = Open<TFmContact>(nviContact);
        ASSERT_NE(contacts, nullptr);
        for (const QString& name : {QStringLiteral("张三"), QStringLiteral("李四")}) {
            Click(contacts->brbNewContact);
            TFmContactEdit* editor = WaitForWindow<TFmContactEdit>();
            ASSERT_NE(editor, nullptr);
            QLineEdit* line = editor->FFamNormalEdit->cbbFullName->lineEdit();
            QTest::mouseClick(line, Qt::LeftButton);
            TypeText(line, name);
            Click(editor->brbSaveAndClose);
            ASSERT_TRUE(WaitFor([] { return Windows<TFmContactEdit>().isEmpty(); }));
        }
        TListView* view = contacts->FamContact()->gtvTable;
        view->expandAll();
        // The cell of a contact under a caption.
        const auto cellOf = [view](const QString& AName, const QString& ACaption) {
            const QAbstractItemModel* model = view->model();
            int column = -1;
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->headerData(c, Qt::Horizontal).toString() == ACaption)
                    column = c;
            const int nameColumn = [&] {
                for (int c = 0; c < model->columnCount(); ++c)
                    if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("姓名"))
                        return c;
                return -1;
            }();
            QModelIndex found;
            std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& AParent) {
                for (int r = 0; r < model->rowCount(AParent); ++r) {
                    const QModelIndex row = model->index(r, 0, AParent);
                    walk(row);
                    if (row.siblingAtColumn(nameColumn).data().toString() == AName)
                        found = row.siblingAtColumn(column);
                }
            };
            walk({});
            return found;
        };
        const auto caption = [view] {
            return view->model()->headerData(view->currentIndex().column(), Qt::Horizontal).toString();
        };
        ClickIndex(view, cellOf(QStringLiteral("张三"), QStringLiteral("姓名")));
        QTest::keyClick(view, Qt::Key_F2);
        ASSERT_TRUE(view->Editing());
        QStringList visited{caption()};
        for (const QString& typed : {QStringLiteral("北京大学"), QStringLiteral("数学系"), QString()}) {
            QTest::keyClick(FocusedIn(view), Qt::Key_Tab);
            QCoreApplication::processEvents();
            ASSERT_TRUE(view->Editing());
            visited << caption();
            EXPECT_EQ(view->currentIndex().row(), cellOf(QStringLiteral("张三"), caption()).row());
            if (!typed.isEmpty()) {
                QTest::keyClick(FocusedIn(view), Qt::Key_A, Qt::ControlModifier);
                TypeText(FocusedIn(view), typed);
            }
        }
        QTest::keyClick(FocusedIn(view), Qt::Key_Backtab, Qt::ShiftModifier);
        QCoreApplication::processEvents();
        visited << caption();
        EXPECT_EQ(visited, (QStringList{QStringLiteral("姓名"), QStringLiteral("公司"), QStringLiteral("部门"),
                                        QStringLiteral("职务"), QStringLiteral("部门")}));
        QTest::keyClick(FocusedIn(view), Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([view] { return !view->Editing(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(Column(QStringLiteral("SELECT FullName || '|' || COALESCE(Company, '') || '|' || "
                                        "COALESCE(Department, '') FROM ContactMain ORDER BY FullName")),
                  (QStringList{QStringLiteral("张三|北京大学|数学系"), QStringLiteral("李四||")}));
    });
}

TEST_F(TaskLists, EnterInTheWorkBreakdownPutsNewRowsWhereTheListShowsThem)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* projects = Open<TFmProjectWBS>(nviProject);
        const QString project =
            NewNode(projects->FFamFolderTreeView, true, {}, projects->brbNewProject, QStringLiteral("装修"));
        ASSERT_FALSE(project.isEmpty());
        // (Away and back: the project made in place stays the tree's
        // current node, and its list follows the next change of node.)
        ClickNode(projects->FFamFolderTreeView, true, AccountRootID(true));
        ClickNode(projects->FFamFolderTreeView, true, project);
        TFamProjectWBS* list = projects->FFamProjectWBS;
        ASSERT_TRUE(WaitFor([list, &project] { return list->LoadedNode() && list->LoadedNode()->TaskID == project; }));
        // The project heads its own list: Enter on it makes its child.
        const QModelIndex own = list->IndexOfTask(true, project);
        ASSERT_TRUE(own.isValid());
        ClickIndex(list->lstGrid, own);
        QTest::keyClick(list->lstGrid, Qt::Key_Return);
        TypeIntoCell(list, QStringLiteral("买材料"), Qt::Key_Return);
        const QString child = KeyOf(QStringLiteral("买材料"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), child, QStringLiteral("ParentID")), project);
        EXPECT_TRUE(list->IndexOfTask(true, child).isValid());

        // Ctrl+Enter on the child: one grandchild, no empty row besides.
        ClickIndex(list->lstGrid, list->IndexOfTask(true, child));
        QTest::keyClick(list->lstGrid, Qt::Key_Return, Qt::ControlModifier);
        TypeIntoCell(list, QStringLiteral("比价"), Qt::Key_Return);
        EXPECT_EQ(Stored(QStringLiteral("Task"), KeyOf(QStringLiteral("比价")), QStringLiteral("ParentID")), child);
        EXPECT_EQ(Reachable(), (QStringList{QStringLiteral("买材料|0"), QStringLiteral("比价|0"),
                                            QStringLiteral("装修|0")}));
        EXPECT_EQ(list->RowCount(), 3);
    });
}

// A project made with the toolbar's 新建项目 is the tree's current node once
// its caption is typed: the work-breakdown list shows it without a click
// elsewhere first.
TEST_F(TaskLists, AProjectMadeInTheFolderTreeShowsItsOwnListAtOnce)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* projects = Open<TFmProjectWBS>(nviProject);
        TFamProjectWBS* list = projects->FFamProjectWBS;
        const QString first =
            NewNode(projects->FFamFolderTreeView, true, {}, projects->brbNewProject, QStringLiteral("装修"));
        ASSERT_FALSE(first.isEmpty());
        EXPECT_TRUE(WaitFor([list, &first] { return list->LoadedNode() && list->LoadedNode()->TaskID == first; }));
        EXPECT_TRUE(list->IndexOfTask(true, first).isValid());
        // The next one, made from the account again.
        const QString second =
            NewNode(projects->FFamFolderTreeView, true, {}, projects->brbNewProject, QStringLiteral("搬家"));
        ASSERT_FALSE(second.isEmpty());
        EXPECT_TRUE(WaitFor([list, &second] { return list->LoadedNode() && list->LoadedNode()->TaskID == second; }));
        EXPECT_TRUE(list->IndexOfTask(true, second).isValid());
        EXPECT_FALSE(list->IndexOfTask(true, first).isValid());
    });
}

TEST_F(TaskLists, OpenInAFolderTreeShowsTheNodesEditorByItsKind)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* inbox = Open<TFmInbox>(nviInbox);
        TFamFolderTreeView* tree = inbox->FFamFolderTreeView;
        const QString folder = NewNode(tree, true, {}, inbox->brbNewFolder, QStringLiteral("资料"));
        const QString project = NewNode(tree, true, {}, inbox->brbNewProject, QStringLiteral("装修"));
        const QString meeting = NewNode(tree, true, {}, inbox->brbNewMeeting, QStringLiteral("周会"));

        ClickNode(tree, true, folder);
        QTest::keyClick(tree->tvFolder, Qt::Key_O, Qt::ControlModifier);
        auto* folderEditor = WaitForWindow<TFmFolderEdit>();
        ASSERT_NE(folderEditor, nullptr);
        EXPECT_EQ(folderEditor->TaskEdit()->FTaskID->AsString(), folder);
        EXPECT_EQ(folderEditor->edtSubject->text(), QStringLiteral("资料"));
        folderEditor->close();

        const struct {
            QString Key;
            TTaskEditorKind Kind;
        } records[] = {{project, TTaskEditorKind::Project}, {meeting, TTaskEditorKind::Meeting}};
        for (const auto& r : records) {
            ClickNode(tree, true, r.Key);
            QTest::keyClick(tree->tvFolder, Qt::Key_O, Qt::ControlModifier);
            auto* editor = WaitForWindow<TFmTaskEdit>();
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->Kind(), r.Kind);
            EXPECT_EQ(editor->TaskEdit()->FTaskID->AsString(), r.Key);
            editor->close();
            EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        }
    });
}

TEST_F(TaskLists, HotKeysPutTheNewRecordWhereEachWorkspaceSays)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* inbox = Open<TFmInbox>(nviInbox);
        const QString local =
            NewNode(inbox->FFamFolderTreeView, false, {}, inbox->brbNewFolder, QStringLiteral("本地资料"));
        ASSERT_FALSE(local.isEmpty());
        // The parent and account of the task the task hot key (Ctrl+T), or
        // in the projects the inbox hot key (their own command takes the
        // others), opens.
        const auto newRecord = [this](int AHotKey) -> std::pair<QString, bool> {
            PressHotKey(AHotKey);
            auto* editor = WaitForWindow<TFmTaskEdit>();
            if (!editor)
                return {QStringLiteral("<no editor>"), true};
            const std::pair<QString, bool> where{editor->TaskEdit()->FParentID->AsString(),
                                                 editor->TaskEdit()->FCloudAccount->AsBoolean()};
            editor->close();
            WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); });
            return where;
        };
        const std::pair<QString, bool> underLocal{local, false};
        const std::pair<QString, bool> localAccount{QString(), false};

        // The task workspaces: the node selected in their folder tree.
        ClickNode(inbox->FFamFolderTreeView, false, local);
        EXPECT_EQ(newRecord(4), underLocal) << "inbox";
        auto* projects = Open<TFmProjectWBS>(nviProject);
        ClickNode(projects->FFamFolderTreeView, false, local);
        EXPECT_EQ(newRecord(1), underLocal) << "projects";
        auto* next = Open<TFmNextAction>(nviNextAction);
        ClickNode(next->FFamFolderTreeView, false, local);
        EXPECT_EQ(newRecord(4), underLocal) << "next actions";
        auto* calendar = Open<TFmCalendar>(nviCalendar);
        ClickNode(calendar->FFamFolderTreeView, false, local);
        EXPECT_EQ(newRecord(4), underLocal) << "calendar";
        // The notes' own tree is never the active one: the calendar's is.
        auto* notes = Open<TFmNotandum>(nviNotandum);
        ClickNode(notes->FFamFolderTreeView, true, AccountRootID(true));
        EXPECT_EQ(newRecord(4), underLocal) << "notes";

        // The others: the account selected in their tree, at the top level.
        const std::pair<TNavigationItem, const char*> others[] = {
            {nviContact, "contacts"}, {nviKnowledge, "knowledge"}, {nviDiary, "diary"},
            {nviRemind, "reminders"}, {nviRecycle, "recycle bin"}};
        for (const auto& [item, name] : others) {
            SCOPED_TRACE(name);
            TFmWorkspace* workspace = Open<TFmWorkspace>(item);
            ASSERT_NE(workspace, nullptr);
            QAbstractItemView* view = nullptr;
            const QModelIndex root = AccountRoot(workspace, false, &view);
            ASSERT_TRUE(root.isValid());
            ClickIndex(view, root);
            EXPECT_EQ(newRecord(4), localAccount);
        }
    });
}

// 截止日期 of the next-action list: the days left however far ahead the
// due date lies (300 and 3,000 days: more than a byte holds).
TEST_F(TaskLists, TheDueDateColumnShowsTheDaysLeftHoweverFarAhead)
{
    const struct {
        int Days;
        const char* Shown;
    } cases[] = {{1, "1天"}, {250, "250天"}, {300, "300天"}, {3000, "3000天"}};
    RunProgram([&](TFmDaymarkMain&) {
        auto* next = Open<TFmNextAction>(nviNextAction);
        ASSERT_NE(next, nullptr);
        for (const auto& c : cases) {
            const QString subject = QStringLiteral("远期 %1").arg(c.Days);
            PressHotKey(4);
            TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
            ASSERT_NE(editor, nullptr);
            editor->pgcClient->setCurrentWidget(editor->tsProperty);
            QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
            TypeText(editor->mmSubject, subject);
            TDateEdit* due = editor->fdtScheduleDT->deDate;
            QTest::mouseClick(due->findChild<QLineEdit*>(), Qt::LeftButton);
            TypeText(due, Clock.Now().date().addDays(c.Days).toString(Qt::ISODate) + QStringLiteral(" 9:00"));
            QTest::keyClick(due, Qt::Key_Tab);
            Click(editor->brbSaveAndClose);
            ASSERT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        }
        // Each row's cell under its header, as the list shows it.
        TListView* view = next->FFamNextAction->gtvTable;
        const auto columnOf = [view](const QString& ACaption) {
            for (int c = 0; c < view->model()->columnCount(); ++c)
                if (view->model()->headerData(c, Qt::Horizontal).toString() == ACaption)
                    return c;
            return -1;
        };
        const int subjectColumn = columnOf(QStringLiteral("主题"));
        const int delineColumn = columnOf(QStringLiteral("截止日期"));
        ASSERT_GE(subjectColumn, 0);
        ASSERT_GE(delineColumn, 0);
        EXPECT_FALSE(view->isColumnHidden(delineColumn));
        QHash<QString, QString> shown;
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& AParent) {
            for (int r = 0; r < view->model()->rowCount(AParent); ++r) {
                const QModelIndex row = view->model()->index(r, 0, AParent);
                walk(row);
                shown.insert(row.siblingAtColumn(subjectColumn).data().toString(),
                             row.siblingAtColumn(delineColumn).data().toString());
            }
        };
        view->expandAll();
        walk(QModelIndex());
        for (const auto& c : cases)
            EXPECT_EQ(shown.value(QStringLiteral("远期 %1").arg(c.Days)), QString::fromUtf8(c.Shown)) << c.Days;
        if (!TestSupport::ScreensDir().isEmpty()) {
            // The window on the screen, the column dragged beside the
            // subject, for the picture.
            Main->showNormal();
            Main->setGeometry(20, 40, 1500, 900);
            QHeaderView* header = view->header();
            header->moveSection(header->visualIndex(delineColumn), header->visualIndex(subjectColumn) + 1);
            view->horizontalScrollBar()->setValue(0);
            QCoreApplication::processEvents();
            EXPECT_TRUE(TestSupport::SaveScreenshot(Main, QStringLiteral("NextActions-due-days.png")));
        }
    });
}

// A folder row of the work breakdown shows its status as stored, as its
// 状态 cell offers what a folder can be (进行中, 已完成, as in the folder's
// own editor) with the folder's stored status chosen, never a blank box,
// the choices whole; a choice is stored as that editor stores it: a folder
// completed completes what lies below it.
TEST_F(TaskLists, AFolderRowsStatusCellHoldsTheFoldersStatus)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1400, 800);
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, "
                           "Quadrant, OrderIndex, ParentID, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES "
                           "('F', '资料', 1, 0, 1, 0, 0, 1, NULL, 0, 1700000000, 1700000000, 0), "
                           "('FT', '整理票据', 6, 2, 2, 30, 0, 1, 'F', 0, 1700000000, 1700000000, 0)"));
        auto* projects = Open<TFmProjectWBS>(nviProject);
        ASSERT_NE(projects, nullptr);
        Click(projects->FFamFolderTreeView->brbRefresh);
        ClickNode(projects->FFamFolderTreeView, true, AccountRootID(true));
        TFamProjectWBS* list = projects->FFamProjectWBS;
        // 所有: a folder completed stays in sight.
        Click(projects->brbAllTask);
        ASSERT_TRUE(WaitFor([list] { return list->IndexOfTask(true, QStringLiteral("F")).isValid(); }));
        const QModelIndex status = list->IndexOfTask(true, QStringLiteral("F"), QStringLiteral("Status"));
        ASSERT_TRUE(status.isValid());
        ClickIndex(list->lstGrid, list->IndexOfTask(true, QStringLiteral("F")));
        ClickIndex(list->lstGrid, status);
        ASSERT_TRUE(WaitFor([list] { return list->CellEditor() != nullptr; }));
        auto* combo = qobject_cast<QComboBox*>(list->CellEditor());
        ASSERT_NE(combo, nullptr);
        QStringList offered;
        for (int i = 0; i < combo->count(); ++i)
            offered << combo->itemText(i);
        EXPECT_EQ(offered, (QStringList{QStringLiteral("进行中"), QStringLiteral("已完成")}));
        EXPECT_EQ(combo->currentText(), QStringLiteral("进行中"));
        EXPECT_GE(combo->width(), combo->sizeHint().width()) << "the choices whole, not cut to 进…";
        TestSupport::CheckLooks(&AMain, QStringLiteral("work-breakdown-folder-status.png"));

        // Tab ends the edit on the row (a folder edits no later cell).
        QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(combo->currentText(), QStringLiteral("已完成"));
        QTest::keyClick(combo, Qt::Key_Tab);
        ASSERT_TRUE(WaitFor([list] { return list->CellEditor() == nullptr; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("F"), QStringLiteral("Status")), QStringLiteral("5"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("FT"), QStringLiteral("Status")), QStringLiteral("5"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("FT"), QStringLiteral("CompletedPercent")),
                  QStringLiteral("100"));

        // Back: the cell holds 已完成 now; 进行中 is stored.
        ClickIndex(list->lstGrid, list->IndexOfTask(true, QStringLiteral("F"), QStringLiteral("Status")));
        ASSERT_TRUE(WaitFor([list] { return list->CellEditor() != nullptr; }));
        combo = qobject_cast<QComboBox*>(list->CellEditor());
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->currentText(), QStringLiteral("已完成"));
        QTest::keyClick(combo, Qt::Key_Up);
        QTest::keyClick(combo, Qt::Key_Tab);
        ASSERT_TRUE(WaitFor([list] { return list->CellEditor() == nullptr; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("F"), QStringLiteral("Status")), QStringLiteral("1"));
    });
}

} // namespace
