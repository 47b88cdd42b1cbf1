// The cells of a task list as a person uses them.
// - A date typed or pasted into a date cell (开始时间) of 收集 and of a
//   project's 任务分解 is read as the date box reads it: a whole date
//   ("2026-12-22 9:30", "2026/12/22") is stored, an emptied cell holds no
//   date, and any other text ("2026-12-22 25:00", "hello") is told once in
//   the date box's words and writes nothing, whether the typing ends with
//   Tab, Enter or a click on another row; the text stays in the cell,
//   selected, its row current (after the click too); Enter makes no new
//   row.
// - The contact list's 生日 and 纪念日 read a date as that: a day, stored
//   and shown back, before 1970 too; any other text told and kept.
// - ✓ ticked and unticked in 下步行动 gives back the status, rate and dates
//   the tick filled, byte for byte, on the row and on the sub-items its
//   completion carried down (the tick of a parent asks first how many),
//   and keeps what was set between in the list's cells, the editor or
//   another installation (a download), across a restart too.
// - A completion in a window (✓, 标记完成, a rate of 100): the status and
//   rate are recorded as the user's, the times it fills as the program's.
// - 文件 → 退出, or the close button and 退出程序, with "abc" in a 完成率
//   cell: the refusal is told and the program stays.
// - A refused date told because of a click on another tab page of the
//   task editor brings the date's page back, the text selected.
#include "ProgramFixture.h"

#include "contacts/ui/ContactColumns.h"
#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Frame.ContactView.h"
#include "core/SQLite.Base.h"
#include "forms/Form.CloseDialog.h"
#include "forms/Frame.DateTimeFrame.h"
#include "sync/CloudSync.Engine.h"
#include "sync/CloudSync.Table.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.NextActions.h"
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Frame.InboxView.h"
#include "tasks/ui/Frame.NextActionView.h"
#include "tasks/ui/Frame.ProjectWBSFrame.h"

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <vector>

namespace {

using namespace ProgramFixture;

constexpr qint64 SeedStamp = 1700000000;

const QString NoDate = QStringLiteral(
    "“%1”不是日期：请写成如“2026-12-22”或“2026-12-22 9:30”（年月日之间用“-”“/”或“.”隔开），日期保持不变");
const QString NoTimeAfterDate = QStringLiteral(
    "“%1”中日期后的“%2”不是时间：请写成如“8:25”“0825”或“8”（时0-23，分0-59），日期保持不变");
const QString NoRate = QStringLiteral("“%1”不是完成率：请写0到100之间的整数，原来的值保持不变");

class ListCells : public TProgramTest {
protected:
    // A row as it comes from a synchronisation: 未开始, 0 %, no dates.
    static void Seed(const QString& AKey, const QString& ASubject, int AKind, const QVariant& AParent, int AOrder)
    {
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, "
                           "Quadrant, OrderIndex, ParentID, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
                           "VALUES (:k, :s, :g, 2, 1, 0, 0, :o, :p, 0, :c, :c, 0)"),
            {{QStringLiteral("k"), AKey},
             {QStringLiteral("s"), ASubject},
             {QStringLiteral("g"), AKind},
             {QStringLiteral("o"), AOrder},
             {QStringLiteral("p"), AParent},
             {QStringLiteral("c"), SeedStamp}});
    }
    // Sets a seeded row's status, rate and start.
    static void SetStored(const QString& AKey, int AStatus, int APercent, const QDateTime& AStart)
    {
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("UPDATE Task SET Status = :s, CompletedPercent = :p, StartDT = :d WHERE TaskID = :k"),
            {{QStringLiteral("s"), AStatus},
             {QStringLiteral("p"), APercent},
             {QStringLiteral("d"), AStart.toSecsSinceEpoch()},
             {QStringLiteral("k"), AKey}});
    }
    // A value another installation's user gave the row's column reaches
    // this one: this installation's synchronisation sent up its changes
    // (the reset after an upload), the server's row holds the value, and
    // the download's merge writes it through a connection of its own; the
    // lists are read again, as after a synchronisation.
    void Download(const QString& AKey, const QString& AColumn, const QDateTime& AValue)
    {
        QTemporaryDir folder;
        const QString transfer = folder.filePath(QStringLiteral("download.db"));
        ASSERT_TRUE(QFile::copy(TestSupport::ShippedDir() + QStringLiteral("/Config/CloudSync.db"), transfer));
        QFile::setPermissions(transfer, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        TDMSQLite local;
        local.Connect(Home() + QStringLiteral("/Data/Cloud/Task.db"), true);
        TDMSQLite server;
        server.Connect(transfer, true);
        TCloudSyncContext context;
        context.Now = Clock.Now().toSecsSinceEpoch();
        const TCloudSyncTable& table = CloudSyncTable(QStringLiteral("Task"));
        TCloudSyncUploadedRows sent;
        TCloudSyncEngine(table, context).LoadUploadData(local, server, false, &sent);
        TCloudSyncEngine(table, context).ClearClientModify(local, sent);
        server.SQLExce(QStringLiteral("DELETE FROM Task WHERE TaskID <> :k"), {{QStringLiteral("k"), AKey}});
        server.SQLExce(QStringLiteral("UPDATE Task SET %1 = :v, UpdateDT = :u WHERE TaskID = :k").arg(AColumn),
                       {{QStringLiteral("v"), AValue.toSecsSinceEpoch()},
                        {QStringLiteral("u"), context.Now + 60},
                        {QStringLiteral("k"), AKey}});
        EXPECT_EQ(TCloudSyncEngine(table, context).SaveDownloadData(server, local).Written, 1);
        EXPECT_EQ(Stored(QStringLiteral("Task"), AKey, AColumn), QString::number(AValue.toSecsSinceEpoch()));
        DataMgrCenter()->ReloadAfterRestore();
        QCoreApplication::processEvents();
    }
    // Every row of the Task table with every column, as text.
    static QStringList WholeTable()
    {
        TSQLiteQuery q;
        DataMgrCenter()->GetDMSQLite(true)->SQLOpen(q, QStringLiteral("SELECT * FROM Task ORDER BY rowid"));
        QStringList rows;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList cells;
            for (int i = 0; i < q.FieldCount(); ++i)
                cells << q.FieldNames().at(i) + QLatin1Char('=') +
                             (q.Field(i)->IsNull() ? QStringLiteral("<null>") : q.Field(i)->AsString());
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    // What the tick fills and its untick gives back.
    static QString TickedValues(const QString& AKey)
    {
        QStringList values;
        for (const char* column : {"Status", "CompletedPercent", "StartDT", "ScheduleDT", "EndDT"})
            values << Stored(QStringLiteral("Task"), AKey, QLatin1String(column));
        return values.join(QLatin1Char('|'));
    }
    static QString Seconds(const QDateTime& AAt) { return QString::number(AAt.toSecsSinceEpoch()); }
    static void Shot(QWidget* AWindow, const QString& AName)
    {
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(AWindow, AName + QStringLiteral(".png")));
        }
    }
    // 收集 with the rows I1 and I2, and a project's 任务分解 with T and T2.
    void SeedLists()
    {
        Seed(QStringLiteral("P"), QStringLiteral("装修"), gtdProject, QVariant(), 1);
        Seed(QStringLiteral("T"), QStringLiteral("买瓷砖"), gtdTask, QStringLiteral("P"), 1);
        Seed(QStringLiteral("T2"), QStringLiteral("买水泥"), gtdTask, QStringLiteral("P"), 2);
        Seed(QStringLiteral("I1"), QStringLiteral("量房"), gtdInbox, QVariant(), 1);
        Seed(QStringLiteral("I2"), QStringLiteral("找师傅"), gtdInbox, QVariant(), 2);
        DataMgrCenter()->DataMgr<TDataMgrFolderProject>(dmFolderProject)->LoadFolderProject(false);
    }
    TFamTaskTreeList* InboxList()
    {
        auto* inbox = Open<TFmInbox>(nviInbox);
        EXPECT_NE(inbox, nullptr);
        if (!inbox)
            return nullptr;
        ClickNode(inbox->FFamFolderTreeView, true, AccountRootID(true));
        Click(inbox->brbRefresh);
        return inbox->FFamInbox;
    }
    TFamTaskTreeList* WorkBreakdown()
    {
        auto* projects = Open<TFmProjectWBS>(nviProject);
        EXPECT_NE(projects, nullptr);
        if (!projects)
            return nullptr;
        ClickNode(projects->FFamFolderTreeView, true, QStringLiteral("P"));
        return projects->FFamProjectWBS;
    }
    // The cell of a row opened as the user does: the other row,
    // then the cell, F2; its editor.
    static QLineEdit* OpenCell(TFamTaskTreeList* AList, const QString& AKey, const QString& AOther,
                               const QString& AField)
    {
        TListView* view = AList->lstGrid;
        ClickIndex(view, AList->IndexOfTask(true, AOther));
        ClickIndex(view, AList->IndexOfTask(true, AKey, AField));
        QTest::keyClick(view, Qt::Key_F2);
        return qobject_cast<QLineEdit*>(AList->CellEditor());
    }
    // 下步行动 for the cloud account with 全部 shown (completed rows stay in
    // sight: an active list lets a row completed elsewhere go, as a load of
    // it would); with AFirst, its page, node and filter chosen.
    TFmNextAction* NextActions(bool AFirst = true)
    {
        auto* workspace = Open<TFmNextAction>(nviNextAction);
        EXPECT_NE(workspace, nullptr);
        if (!workspace || !AFirst)
            return workspace;
        workspace->SetPage(TFmNextAction::pgNextAction);
        ClickNode(workspace->FFamFolderTreeView, true, AccountRootID(true));
        Click(workspace->brbAllTask);
        Click(workspace->brbRefresh);
        return workspace;
    }
    // The row's cell under the caption (null: its ✓ cell), in its group.
    static QModelIndex CellOf(TListView* AView, const QString& ASubject, const char* ACaption)
    {
        const QAbstractItemModel* model = AView->model();
        QList<QModelIndex> parents{QModelIndex()};
        for (int r = 0; r < model->rowCount(); ++r)
            parents << model->index(r, 0);
        for (const QModelIndex& parent : parents) {
            AView->expand(parent);
            for (int r = 0; r < model->rowCount(parent); ++r) {
                bool mine = false;
                QModelIndex found;
                for (int c = 0; c < model->columnCount(parent); ++c) {
                    const QModelIndex cell = model->index(r, c, parent);
                    if (cell.data().toString() == ASubject)
                        mine = true;
                    if (AView->isColumnHidden(c))
                        continue;
                    if (ACaption ? model->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(ACaption)
                                 : cell.data(Qt::CheckStateRole).isValid())
                        found = cell;
                }
                if (mine)
                    return found;
            }
        }
        return QModelIndex();
    }
    // A click on the row's ✓ box, as the style places it in the cell.
    static void Tick(TListView* AView, const QString& ASubject)
    {
        const QModelIndex cell = CellOf(AView, ASubject, nullptr);
        ASSERT_TRUE(cell.isValid()) << ASubject.toStdString();
        AView->scrollTo(cell);
        QCoreApplication::processEvents();
        QStyleOptionViewItem option;
        option.initFrom(AView);
        option.rect = AView->visualRect(cell);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = AView->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, AView);
        QTest::mouseClick(AView->viewport(), Qt::LeftButton, {}, box.center());
        QCoreApplication::processEvents();
    }
    // A choice picked in a cell's list of choices: the list opened, a
    // click on the item.
    static void Choose(QWidget* AEditor, const QString& AText)
    {
        auto* choices = qobject_cast<QComboBox*>(AEditor);
        ASSERT_NE(choices, nullptr);
        const int wanted = choices->findText(AText);
        ASSERT_GE(wanted, 0) << AText.toStdString();
        choices->showPopup();
        QAbstractItemView* items = choices->view();
        ASSERT_TRUE(WaitFor([items] { return items->isVisible(); }));
        const QModelIndex item = items->model()->index(wanted, choices->modelColumn());
        items->scrollTo(item);
        QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualRect(item).center());
        EXPECT_TRUE(WaitFor([items] { return !items->isVisible(); }));
        EXPECT_EQ(choices->currentIndex(), wanted);
    }
    // 任务分解 of the project P: the rows above the row opened (a click on
    // their expanders), the cell opened with F2 after a click on the row O,
    // the text typed (or the choice picked), a click on O.
    void TypeInWorkBreakdown(const QString& AKey, const QString& AField, const QString& AText)
    {
        auto* projects = Open<TFmProjectWBS>(nviProject);
        ASSERT_NE(projects, nullptr);
        Click(projects->brbAllTask);
        ClickNode(projects->FFamFolderTreeView, true, QStringLiteral("P"));
        TFamTaskTreeList* list = projects->FFamProjectWBS;
        list->lstGrid->horizontalScrollBar()->setValue(0);
        for (QModelIndex above = list->IndexOfTask(true, AKey).parent(); above.isValid(); above = above.parent())
            list->lstGrid->expand(above);
        QWidget* editor = OpenCell(list, AKey, QStringLiteral("O"), AField);
        if (!editor)
            editor = list->CellEditor();
        ASSERT_NE(editor, nullptr) << AField.toStdString();
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
            TypeText(line, AText);
        } else {
            Choose(editor, AText);
        }
        ClickIndex(list->lstGrid, list->IndexOfTask(true, QStringLiteral("O")));
        EXPECT_TRUE(WaitFor([list] { return list->CellEditor() == nullptr; }));
        QCoreApplication::processEvents();
    }
    // 下步行动's status cell: F2, the choice, Tab.
    static void ChooseStatus(TListView* AView, const QString& ASubject, const QString& AText)
    {
        const QModelIndex cell = CellOf(AView, ASubject, "状态");
        ASSERT_TRUE(cell.isValid());
        ClickIndex(AView, cell);
        QTest::keyClick(AView, Qt::Key_F2);
        QWidget* editor = CellEditorOf(AView);
        ASSERT_NE(editor, nullptr);
        Choose(editor, AText);
        QTest::keyClick(FocusedIn(AView), Qt::Key_Tab);
        EXPECT_TRUE(WaitFor([AView] { return CellEditorOf(AView) == nullptr; }));
        QCoreApplication::processEvents();
    }
    // The editor opened by a double click on the row in 下步行动, the box
    // filled in, 保存并关闭.
    static void SaveInEditor(TListView* AView, const QString& ASubject, const QString& AField, const QString& AText)
    {
        AView->horizontalScrollBar()->setValue(0);
        const QModelIndex cell = CellOf(AView, ASubject, "主题");
        ASSERT_TRUE(cell.isValid());
        ClickIndex(AView, cell);
        QTest::mouseDClick(AView->viewport(), Qt::LeftButton, {}, AView->visualRect(cell).center());
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        ASSERT_NE(editor, nullptr);
        editor->pgcClient->setCurrentWidget(editor->tsProperty);
        QCoreApplication::processEvents();
        if (AField == QStringLiteral("StartDT") || AField == QStringLiteral("EndDT")) {
            TypeDate(AField == QStringLiteral("StartDT") ? editor->fdtStartDT : editor->fdtEndDT, AText);
        } else {
            QLineEdit* rate = editor->cbbCompletedPercent->lineEdit();
            QTest::mouseClick(rate, Qt::LeftButton);
            QTest::keyClick(rate, Qt::Key_A, Qt::ControlModifier);
            TypeText(rate, AText);
            QTest::keyClick(rate, Qt::Key_Tab);
            QCoreApplication::processEvents();
        }
        Click(editor->brbSaveAndClose);
        EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        QCoreApplication::processEvents();
    }
};

// {2026-12-22 9:30, 2026-12-22 08:00, 2026-12-22, 2026/12/22, 2026-12-22
// 25:00, hello pasted, emptied} × {Tab, Enter, a click on another row} ×
// {收集, 任务分解}.
TEST_F(ListCells, ADateTypedIntoADateCellIsStoredOrToldNeverDropped)
{
    enum class TEnd { Tab, Enter, Click };
    struct TCase {
        const char* Text;
        bool Pasted;
        QTime Time;        // the time of day stored; invalid: the one held
        const QString* Message; // null: read
        const char* Wrong; // the part named as no time
    };
    const QString none;
    const std::vector<TCase> cases = {
        {"2026-12-22 9:30", false, QTime(9, 30), nullptr, nullptr},
        {"2026-12-22 08:00", false, QTime(8, 0), nullptr, nullptr},
        {"2026-12-22", false, QTime(), nullptr, nullptr},
        {"2026/12/22", false, QTime(), nullptr, nullptr},
        {"2026-12-22 25:00", false, QTime(), &NoTimeAfterDate, "25:00"},
        {"hello", true, QTime(), &NoDate, nullptr},
        {"", false, QTime(), nullptr, nullptr},
    };
    const TShortDoubleClick shortDoubleClick;
    Boxes.Boxes.ShowModal = true;
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1400, 800);
        SeedLists();
        Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(11, 30)));
        const auto runList = [&](const char* AName, TFamTaskTreeList* AList, const QString& AKey,
                                 const QString& AOther) {
            ASSERT_NE(AList, nullptr);
            TListView* view = AList->lstGrid;
            view->horizontalScrollBar()->setValue(0);
            for (const TEnd end : {TEnd::Tab, TEnd::Enter, TEnd::Click}) {
                for (const TCase& c : cases) {
                    const QString text = QString::fromUtf8(c.Text);
                    SCOPED_TRACE(std::string(AName) + " " +
                                 (end == TEnd::Tab ? "Tab" : end == TEnd::Enter ? "Enter" : "click") + " '" + c.Text +
                                 "'");
                    const QStringList before = WholeTable();
                    const QString held = Stored(QStringLiteral("Task"), AKey, QStringLiteral("StartDT"));
                    QLineEdit* line = OpenCell(AList, AKey, AOther, QStringLiteral("StartDT"));
                    ASSERT_NE(line, nullptr) << "a date cell edits its text";
                    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
                    if (c.Pasted) {
                        QGuiApplication::clipboard()->setText(text);
                        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
                    } else if (text.isEmpty()) {
                        QTest::keyClick(line, Qt::Key_Delete);
                    } else {
                        TypeText(line, text);
                    }
                    ASSERT_EQ(line->text(), text);
                    const qsizetype asked = Boxes.Boxes.Asked.size();
                    const bool shot = c.Message && c.Pasted && end != TEnd::Enter && QLatin1String(AName) == "inbox";
                    const QString shotName = end == TEnd::Tab ? QStringLiteral("Inbox-date-cell-refused")
                                                              : QStringLiteral("Inbox-date-cell-refused-by-a-click");
                    if (shot)
                        Boxes.Boxes.BeforeAnswer = [&](QMessageBox&) { Shot(Main, shotName + QStringLiteral("-box")); };
                    switch (end) {
                    case TEnd::Tab: QTest::keyClick(line, Qt::Key_Tab); break;
                    case TEnd::Enter: QTest::keyClick(line, Qt::Key_Return); break;
                    case TEnd::Click: ClickIndex(view, AList->IndexOfTask(true, AOther)); break;
                    }
                    QCoreApplication::processEvents();
                    if (c.Message && end == TEnd::Click)
                        WaitFor([&] { return Boxes.Boxes.Asked.size() > asked; });
                    QTest::qWait(60);
                    Boxes.Boxes.BeforeAnswer = nullptr;
                    if (c.Message) {
                        ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1) << "told once";
                        EXPECT_EQ(Boxes.Boxes.Texts().last(),
                                  c.Wrong ? c.Message->arg(text, QLatin1String(c.Wrong)) : c.Message->arg(text));
                        // The text kept in the cell, selected, its row
                        // current alone: the editor stayed open on it
                        // (Tab, Enter) or opened again once the click had
                        // closed it.
                        const QModelIndex cell = AList->IndexOfTask(true, AKey, QStringLiteral("StartDT"));
                        auto* kept = qobject_cast<QLineEdit*>(AList->CellEditor());
                        ASSERT_NE(kept, nullptr) << "the text is kept in the cell";
                        if (end != TEnd::Click) {
                            EXPECT_EQ(kept, line) << "the editor stays open on the text";
                        }
                        EXPECT_EQ(view->indexWidget(cell), kept);
                        EXPECT_EQ(kept->text(), text);
                        EXPECT_EQ(kept->selectedText(), text);
                        EXPECT_EQ(kept->window()->focusWidget(), kept);
                        EXPECT_EQ(view->currentIndex(), cell);
                        EXPECT_TRUE(view->selectionModel()->isRowSelected(cell.row(), cell.parent()));
                        const QModelIndex other = AList->IndexOfTask(true, AOther);
                        EXPECT_FALSE(view->selectionModel()->isRowSelected(other.row(), other.parent()));
                        if (shot)
                            Shot(Main, shotName);
                        QTest::keyClick(kept, Qt::Key_Escape);
                        EXPECT_TRUE(WaitFor([AList] { return AList->CellEditor() == nullptr; }));
                        QCoreApplication::processEvents();
                        EXPECT_EQ(WholeTable(), before) << "nothing written, no row made";
                        continue;
                    }
                    EXPECT_EQ(Boxes.Boxes.Asked.size(), asked) << "nothing told";
                    // Tab went on to the next cell.
                    if (QWidget* next = AList->CellEditor(); next && end == TEnd::Tab) {
                        EXPECT_NE(next, line);
                        QTest::keyClick(next, Qt::Key_Escape);
                    }
                    EXPECT_TRUE(WaitFor([AList] { return AList->CellEditor() == nullptr; }));
                    QCoreApplication::processEvents();
                    EXPECT_EQ(WholeTable().size(), before.size()) << "no new row";
                    QString wanted = QStringLiteral("<null>");
                    if (!text.isEmpty()) {
                        const QTime heldTime = held == QStringLiteral("<null>")
                                                   ? QTime(0, 0)
                                                   : QDateTime::fromSecsSinceEpoch(held.toLongLong(), Qt::UTC).time();
                        wanted = Seconds(QDateTime(QDate(2026, 12, 22), c.Time.isValid() ? c.Time : heldTime, Qt::UTC));
                    }
                    EXPECT_EQ(Stored(QStringLiteral("Task"), AKey, QStringLiteral("StartDT")), wanted);
                }
            }
        };
        runList("inbox", InboxList(), QStringLiteral("I1"), QStringLiteral("I2"));
        runList("work-breakdown", WorkBreakdown(), QStringLiteral("T"), QStringLiteral("T2"));
    });
}

// The contact list's 生日 and 纪念日 cells: {2026-12-22 9:30, 1958-03-01,
// 2026-12-22, 2026/12/22, 2026-02-30, hello pasted, emptied} × {Tab,
// Enter, a click on another row}. A whole date is stored as a day (the
// time typed after it kept out, as the contact editor keeps it out) and
// shown back as it was typed, before 1970 too; any other text is told
// once in the date box's words and stays in the cell, selected, its row
// current; nothing is written.
TEST_F(ListCells, AContactsDateCellStoresTheDayOrTellsAndKeepsTheText)
{
    enum class TEnd { Tab, Enter, Click };
    struct TCase {
        const char* Text;
        bool Pasted;
        QDate Day;         // stored; invalid: no date (emptied) or refused
        const char* Told;  // the message; null: read
    };
    const std::vector<TCase> cases = {
        {"2026-12-22 9:30", false, QDate(2026, 12, 22), nullptr},
        {"1958-03-01", false, QDate(1958, 3, 1), nullptr},
        {"2026-12-22", false, QDate(2026, 12, 22), nullptr},
        {"2026-02-30", false, QDate(), "“2026-02-30”不是存在的日子：2026年2月只有28天，日期保持不变"},
        {"hello", true, QDate(), "“hello”不是日期：请写成如“2026-12-22”或“2026-12-22 9:30”（年月日之间用“-”“/”或“.”隔开），日期保持不变"},
        {"1958/3/1", false, QDate(1958, 3, 1), nullptr},
        {"", false, QDate(), nullptr},
    };
    const TShortDoubleClick shortDoubleClick;
    Boxes.Boxes.ShowModal = true;
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1400, 800);
        for (const auto& [key, name] : {std::pair{"C1", "张三"}, std::pair{"C2", "李四"}})
            DataMgrCenter()->GetDMSQLite(true)->SQLExce(
                QStringLiteral("INSERT INTO ContactMain (ContactID, FullName, Star, BirthdayLunar, BirthdayRemind, "
                               "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :n, 0, 0, 0, 0, :c, :c, 0)"),
                {{QStringLiteral("k"), QLatin1String(key)},
                 {QStringLiteral("n"), QString::fromUtf8(name)},
                 {QStringLiteral("c"), SeedStamp}});
        auto* contacts = Open<TFmContact>(nviContact);
        ASSERT_NE(contacts, nullptr);
        Click(contacts->brbRefresh);
        TFamContact* frame = contacts->FamContact();
        TListView* view = frame->gtvTable;
        view->expandAll();
        // The cell of a contact's field, found by its name.
        const auto cellOf = [&](const QString& AName, const QString& AField) {
            const QAbstractItemModel* model = view->model();
            QList<QModelIndex> parents{QModelIndex()};
            for (int p = 0; p < parents.size(); ++p) {
                for (int r = 0; r < model->rowCount(parents[p]); ++r) {
                    QModelIndex row = model->index(r, 0, parents[p]);
                    parents << row;
                    QModelIndex name;
                    QModelIndex wanted;
                    for (int c = 0; c < model->columnCount(parents[p]); ++c) {
                        const QModelIndex cell = row.siblingAtColumn(c);
                        const QString field = frame->Delegate()->FieldOf(cell);
                        if (field == QLatin1String("FullName") && cell.data().toString() == AName)
                            name = cell;
                        if (field == AField)
                            wanted = cell;
                    }
                    if (name.isValid())
                        return wanted;
                }
            }
            return QModelIndex();
        };
        // Every row of the tables the two dates live in (生日 in
        // ContactMain, 纪念日 in ContactAuxiliary).
        const auto contactTable = [] {
            QStringList rows;
            for (const char* table : {"ContactMain", "ContactAuxiliary"}) {
                TSQLiteQuery q;
                DataMgrCenter()->GetDMSQLite(true)->SQLOpen(
                    q, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
                for (q.First(); !q.Eof(); q.Next()) {
                    QStringList cells{QLatin1String(table)};
                    for (int i = 0; i < q.FieldCount(); ++i)
                        cells << (q.Field(i)->IsNull() ? QStringLiteral("<null>") : q.Field(i)->AsString());
                    rows << cells.join(QLatin1Char('|'));
                }
            }
            return rows;
        };
        const QString me = QStringLiteral("张三");
        const QString other = QStringLiteral("李四");
        for (const auto& [field, table] : {std::pair{"Birthday", "ContactMain"}, std::pair{"RememberDate", "ContactAuxiliary"}}) {
            const QString fieldName = QLatin1String(field);
            for (const TEnd end : {TEnd::Tab, TEnd::Enter, TEnd::Click}) {
                for (const TCase& c : cases) {
                    const QString text = QString::fromUtf8(c.Text);
                    SCOPED_TRACE(std::string(field) + " " +
                                 (end == TEnd::Tab ? "Tab" : end == TEnd::Enter ? "Enter" : "click") + " '" + c.Text +
                                 "'");
                    const QStringList before = contactTable();
                    ClickIndex(view, cellOf(other, QStringLiteral("FullName")));
                    const QModelIndex cell = cellOf(me, fieldName);
                    ASSERT_TRUE(cell.isValid()) << "the column is shown";
                    ClickIndex(view, cell);
                    QTest::keyClick(view, Qt::Key_F2);
                    auto* line = qobject_cast<QLineEdit*>(view->indexWidget(cell));
                    ASSERT_NE(line, nullptr) << "a date cell edits its text";
                    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
                    if (c.Pasted) {
                        QGuiApplication::clipboard()->setText(text);
                        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
                    } else if (text.isEmpty()) {
                        QTest::keyClick(line, Qt::Key_Delete);
                    } else {
                        TypeText(line, text);
                    }
                    ASSERT_EQ(line->text(), text);
                    const qsizetype asked = Boxes.Boxes.Asked.size();
                    switch (end) {
                    case TEnd::Tab: QTest::keyClick(line, Qt::Key_Tab); break;
                    case TEnd::Enter: QTest::keyClick(line, Qt::Key_Return); break;
                    case TEnd::Click: ClickIndex(view, cellOf(other, QStringLiteral("FullName"))); break;
                    }
                    QCoreApplication::processEvents();
                    if (c.Told && end == TEnd::Click)
                        WaitFor([&] { return Boxes.Boxes.Asked.size() > asked; });
                    QTest::qWait(60);
                    if (c.Told) {
                        ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1) << "told once";
                        EXPECT_EQ(Boxes.Boxes.Texts().last(), QString::fromUtf8(c.Told));
                        const QModelIndex at = cellOf(me, fieldName);
                        auto* kept = qobject_cast<QLineEdit*>(view->indexWidget(at));
                        ASSERT_NE(kept, nullptr) << "the text is kept in the cell";
                        EXPECT_EQ(kept->text(), text);
                        EXPECT_EQ(kept->selectedText(), text);
                        EXPECT_EQ(kept->window()->focusWidget(), kept);
                        EXPECT_EQ(view->currentIndex(), at);
                        const QModelIndex otherRow = cellOf(other, QStringLiteral("FullName"));
                        EXPECT_FALSE(view->selectionModel()->isRowSelected(otherRow.row(), otherRow.parent()));
                        QTest::keyClick(kept, Qt::Key_Escape);
                        EXPECT_TRUE(WaitFor([&] { return !view->Editing(); }));
                        QCoreApplication::processEvents();
                        EXPECT_EQ(contactTable(), before) << "nothing written";
                        continue;
                    }
                    EXPECT_EQ(Boxes.Boxes.Asked.size(), asked) << "nothing told";
                    if (view->Editing() && end == TEnd::Tab)
                        if (QWidget* next = view->indexWidget(view->currentIndex()))
                            QTest::keyClick(next, Qt::Key_Escape);
                    EXPECT_TRUE(WaitFor([&] { return !view->Editing(); }));
                    QCoreApplication::processEvents();
                    const QString stored = Stored(QLatin1String(table), QStringLiteral("C1"), fieldName, true,
                                                  QStringLiteral("ContactID"));
                    EXPECT_EQ(stored, c.Day.isValid() ? Seconds(QDateTime(c.Day, QTime(0, 0), Qt::UTC))
                                                      : QStringLiteral("<null>"));
                    // Shown back as stored, in the list and in its editor.
                    const QModelIndex at = cellOf(me, fieldName);
                    const QString shown = c.Day.isValid() ? c.Day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
                    EXPECT_EQ(at.data().toString(), shown);
                    ClickIndex(view, at);
                    QTest::keyClick(view, Qt::Key_F2);
                    auto* again = qobject_cast<QLineEdit*>(view->indexWidget(at));
                    ASSERT_NE(again, nullptr);
                    EXPECT_EQ(again->text(), shown);
                    QTest::keyClick(again, Qt::Key_Escape);
                    EXPECT_TRUE(WaitFor([&] { return !view->Editing(); }));
                }
            }
        }
    });
}

// ✓ ticked, then unticked, on 未开始 rows of 下步行动 with no dates: what
// the tick filled is given back byte for byte, and what the user set
// between, typed into the row's cells in 任务分解 or saved in the editor,
// stays. A completion the tick no longer made (the editor's rate took it
// back, the status cell made it again) is unticked by the ordinary rules.
TEST_F(ListCells, UntickingGivesBackWhatTheTickFilled)
{
    enum class TBy { Nothing, Cell, Editor, EditorThenStatusCell, CellThenTick };
    struct TCase {
        const char* Name;
        TBy By;
        const char* Field;  // the column typed into
        const char* Text;   // what the user types or chooses
        const char* Untick; // the stored Status|CompletedPercent|StartDT|ScheduleDT|EndDT after the untick
    };
    // <tick>: the tick's time; <start>: 2026-12-10 9:30; <end>: 2026-12-21 18:05.
    const std::vector<TCase> cases = {
        {"nothing", TBy::Nothing, "", "", "1|0|<null>|<null>|<null>"},
        {"start typed in 任务分解", TBy::Cell, "StartDT", "2026-12-10 9:30", "1|0|<start>|<null>|<null>"},
        {"completion typed in 任务分解", TBy::Cell, "EndDT", "2026-12-21 18:05", "1|0|<null>|<null>|<end>"},
        {"rate typed in 任务分解", TBy::Cell, "CompletedPercent", "50", "1|50|<null>|<null>|<null>"},
        {"start saved in the editor", TBy::Editor, "StartDT", "2026-12-10 9:30", "1|0|<start>|<null>|<null>"},
        {"completion saved in the editor", TBy::Editor, "EndDT", "2026-12-21 18:05", "1|0|<null>|<null>|<end>"},
        {"rate saved in the editor, then 已完成 chosen in 下步行动", TBy::EditorThenStatusCell, "CompletedPercent", "50",
         "2|99|<tick>|<null>|<tick>"},
        {"进行中 chosen in 任务分解, then ✓ again", TBy::CellThenTick, "Status", "进行中", "2|99|<tick>|<null>|<tick>"},
    };
    // The tick fills the current minute.
    const QDateTime tickTime(QDate(2026, 12, 14), QTime(11, 30, 17), Qt::UTC);
    const auto expected = [&](const char* AValues) {
        return QString::fromUtf8(AValues)
            .replace(QStringLiteral("<tick>"), Seconds(QDateTime(QDate(2026, 12, 14), QTime(11, 30), Qt::UTC)))
            .replace(QStringLiteral("<start>"), Seconds(QDateTime(QDate(2026, 12, 10), QTime(9, 30), Qt::UTC)))
            .replace(QStringLiteral("<end>"), Seconds(QDateTime(QDate(2026, 12, 21), QTime(18, 5), Qt::UTC)));
    };
    const TShortDoubleClick shortDoubleClick;
        RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1400, 800);
        Seed(QStringLiteral("P"), QStringLiteral("装修"), gtdProject, QVariant(), 1);
        Seed(QStringLiteral("O"), QStringLiteral("量房"), gtdTask, QStringLiteral("P"), 1);
        for (size_t i = 0; i < cases.size(); ++i)
            Seed(QStringLiteral("N%1").arg(i), QStringLiteral("买灯泡%1").arg(i), gtdTask, QStringLiteral("P"),
                 int(i) + 2);
        DataMgrCenter()->DataMgr<TDataMgrFolderProject>(dmFolderProject)->LoadFolderProject(false);
        Clock.Set(tickTime);
        TFmNextAction* workspace = NextActions();
        ASSERT_NE(workspace, nullptr);
        TListView* view = workspace->FFamNextAction->gtvTable;
        const auto tick = [&](const QString& ASubject) { Tick(view, ASubject); };
        const auto typeInWorkBreakdown = [&](const QString& AKey, const QString& AField, const QString& AText) {
            TypeInWorkBreakdown(AKey, AField, AText);
            ASSERT_EQ(NextActions(false), workspace);
        };
        const auto chooseStatus = [&](const QString& ASubject, const QString& AText) {
            ChooseStatus(view, ASubject, AText);
        };
        const auto saveInEditor = [&](const QString& ASubject, const QString& AField, const QString& AText) {
            SaveInEditor(view, ASubject, AField, AText);
        };
        const auto cellOf = [view](const QString& ASubject, const char* ACaption) {
            return CellOf(view, ASubject, ACaption);
        };
        for (size_t i = 0; i < cases.size(); ++i) {
            const TCase& c = cases[i];
            SCOPED_TRACE(c.Name);
            const QString key = QStringLiteral("N%1").arg(i);
            const QString subject = QStringLiteral("买灯泡%1").arg(i);
            const QString field = QString::fromUtf8(c.Field);
            const QString text = QString::fromUtf8(c.Text);
            const qsizetype asked = Boxes.Boxes.Asked.size();
            ASSERT_EQ(TickedValues(key), QStringLiteral("1|0|<null>|<null>|<null>"));
            tick(subject);
            ASSERT_EQ(TickedValues(key), expected("5|100|<tick>|<null>|<tick>"));
            switch (c.By) {
            case TBy::Nothing: break;
            case TBy::Cell: typeInWorkBreakdown(key, field, text); break;
            case TBy::Editor: saveInEditor(subject, field, text); break;
            case TBy::EditorThenStatusCell:
                saveInEditor(subject, field, text);
                ASSERT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("Status")), QStringLiteral("2"))
                    << "the rate took the completion back";
                chooseStatus(subject, TLanguageCtrDataDefine::GetStatusStr(tstCompleted));
                break;
            case TBy::CellThenTick:
                typeInWorkBreakdown(key, field, text);
                ASSERT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("Status")), QStringLiteral("2"));
                tick(subject);
                break;
            }
            ASSERT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("Status")), QStringLiteral("5"))
                << "ticked before the untick";
            tick(subject);
            EXPECT_EQ(TickedValues(key), expected(c.Untick));
            EXPECT_EQ(Boxes.Boxes.Texts().mid(asked), QStringList()) << "nothing asked or refused";
            // The list shows what the store holds.
            Click(workspace->brbRefresh);
            EXPECT_TRUE(cellOf(subject, "主题").isValid()) << "the row is in the list";
        }
    });
}

// A task completed in a window of the cloud account (✓ ticked in 下步行动,
// 标记完成 in the task editor, 完成率 typed 100 there): the status and the
// rate are the user's, the start and completion times filled in where the
// row held none are the program's (they give way to another
// installation's), in the record of what changed here.
TEST_F(ListCells, WhatACompletionFillsInIsTheProgramsTheStatusTheUsers)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(11, 30, 17), Qt::UTC);
    // The entries of the record for the row's status, rate and the two
    // times: "column origin".
    const auto entries = [](const QString& AKey) {
        QStringList lines;
        TSQLiteQuery q;
        DataMgrCenter()->GetDMSQLite(true)->SQLOpen(
            q, QStringLiteral("SELECT F.ColumnName || ' ' || F.Origin FROM CloudSyncField F CROSS JOIN Task T ON "
                              "T.rowid = F.RowNo WHERE F.TableName = 'Task' AND T.TaskID = :k AND F.ColumnName IN "
                              "('Status', 'CompletedPercent', 'StartDT', 'EndDT') ORDER BY F.ColumnName"),
            {{QStringLiteral("k"), AKey}});
        for (q.First(); !q.Eof(); q.Next())
            lines << q.Field(0)->AsString();
        return lines;
    };
    const QStringList completed{"CompletedPercent 1", "EndDT 2", "StartDT 2", "Status 1"};
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1400, 800);
        Seed(QStringLiteral("P"), QStringLiteral("装修"), gtdProject, QVariant(), 1);
        const QStringList subjects{QStringLiteral("买灯泡"), QStringLiteral("买插座"), QStringLiteral("买开关")};
        for (int i = 0; i < subjects.size(); ++i)
            Seed(QStringLiteral("N%1").arg(i), subjects[i], gtdTask, QStringLiteral("P"), i + 1);
        DataMgrCenter()->DataMgr<TDataMgrFolderProject>(dmFolderProject)->LoadFolderProject(false);
        Clock.Set(now);
        auto* workspace = Open<TFmNextAction>(nviNextAction);
        ASSERT_NE(workspace, nullptr);
        workspace->SetPage(TFmNextAction::pgNextAction);
        ClickNode(workspace->FFamFolderTreeView, true, AccountRootID(true));
        Click(workspace->brbAllTask);
        Click(workspace->brbRefresh);
        TListView* view = workspace->FFamNextAction->gtvTable;
        // The row's cell under the caption (null: its ✓ cell).
        const auto cellOf = [view](const QString& ASubject, const char* ACaption) {
            const QAbstractItemModel* model = view->model();
            QList<QModelIndex> parents{QModelIndex()};
            for (int r = 0; r < model->rowCount(); ++r)
                parents << model->index(r, 0);
            for (const QModelIndex& parent : parents) {
                view->expand(parent);
                for (int r = 0; r < model->rowCount(parent); ++r) {
                    bool mine = false;
                    QModelIndex found;
                    for (int c = 0; c < model->columnCount(parent); ++c) {
                        const QModelIndex cell = model->index(r, c, parent);
                        if (cell.data().toString() == ASubject)
                            mine = true;
                        if (view->isColumnHidden(c))
                            continue;
                        if (ACaption ? model->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(ACaption)
                                     : cell.data(Qt::CheckStateRole).isValid())
                            found = cell;
                    }
                    if (mine)
                        return found;
                }
            }
            return QModelIndex();
        };
        // ✓ ticked.
        {
            const QModelIndex cell = cellOf(subjects[0], nullptr);
            ASSERT_TRUE(cell.isValid());
            view->scrollTo(cell);
            QCoreApplication::processEvents();
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.rect = view->visualRect(cell);
            option.features |= QStyleOptionViewItem::HasCheckIndicator;
            const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
            QCoreApplication::processEvents();
        }
        // The editor opened by a double click on the row.
        const auto openEditor = [&](const QString& ASubject) -> TFmTaskEdit* {
            view->horizontalScrollBar()->setValue(0);
            const QModelIndex cell = cellOf(ASubject, "主题");
            EXPECT_TRUE(cell.isValid());
            if (!cell.isValid())
                return nullptr;
            ClickIndex(view, cell);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
            TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
            if (editor)
                editor->pgcClient->setCurrentWidget(editor->tsProperty);
            QCoreApplication::processEvents();
            return editor;
        };
        // 标记完成.
        {
            TFmTaskEdit* editor = openEditor(subjects[1]);
            ASSERT_NE(editor, nullptr);
            Click(editor->brbCompletedTask);
            EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
            QCoreApplication::processEvents();
        }
        // 完成率 typed 100, 保存并关闭.
        {
            TFmTaskEdit* editor = openEditor(subjects[2]);
            ASSERT_NE(editor, nullptr);
            QLineEdit* rate = editor->cbbCompletedPercent->lineEdit();
            QTest::mouseClick(rate, Qt::LeftButton);
            QTest::keyClick(rate, Qt::Key_A, Qt::ControlModifier);
            TypeText(rate, QStringLiteral("100"));
            QTest::keyClick(rate, Qt::Key_Tab);
            QCoreApplication::processEvents();
            Click(editor->brbSaveAndClose);
            EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < subjects.size(); ++i) {
            SCOPED_TRACE(subjects[i].toStdString());
            const QString key = QStringLiteral("N%1").arg(i);
            EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("Status")), QString::number(tstCompleted));
            EXPECT_NE(Stored(QStringLiteral("Task"), key, QStringLiteral("EndDT")), QStringLiteral("<null>"));
            EXPECT_EQ(entries(key), completed);
        }
    });
}

// ✓ ticked and unticked in 下步行动, on a row alone and on a parent whose
// completion carries down to its sub-items, with {nothing, a date typed into
// a cell of 任务分解, a date saved in the editor, a date another
// installation's user set that a download brought, a restart of the
// program} between: the untick gives back what the tick wrote on every row
// it wrote (the parent's 进行中 30 %, each sub-item's status, rate and dates)
// and keeps whatever was written over it since, on that row, that field.
// The tick of the parent says how many sub-items it completes with it and
// asks first; No leaves everything as it was.
TEST_F(ListCells, AnUntickGivesBackEveryRowItsTickWroteAndKeepsWhatWasWrittenSince)
{
    enum class TBetween { Nothing, Cell, Editor, Download, Restart };
    struct TCase {
        const char* Name;
        bool Parent;       // a parent with sub-items a and b, else a row alone
        TBetween Between;  // on the row alone, or on a sub-item of the parent
        const char* Untick; // Status|CompletedPercent|StartDT|EndDT after the untick: the row, or the parent / a / b
    };
    // <tick>: the minute of the tick; <start>: 2026-12-10 9:30 typed; <end>:
    // 2026-12-21 18:05 saved; <down>: 2026-12-28 10:00 downloaded; <as>,
    // <bs>: the parent's and sub-item b's own starts.
    const std::vector<TCase> cases = {
        {"a row, nothing between", false, TBetween::Nothing, "1|0|<null>|<null>"},
        {"a row, its start typed in a cell", false, TBetween::Cell, "1|0|<start>|<null>"},
        {"a row, its completion saved in the editor", false, TBetween::Editor, "1|0|<null>|<end>"},
        {"a row, its start downloaded", false, TBetween::Download, "1|0|<down>|<null>"},
        {"a row, a restart", false, TBetween::Restart, "1|0|<null>|<null>"},
        {"a parent, nothing between", true, TBetween::Nothing,
         "2|30|<as>|<null> / 1|0|<null>|<null> / 2|40|<bs>|<null>"},
        {"a parent, a's start typed in a cell", true, TBetween::Cell,
         "2|30|<as>|<null> / 1|0|<start>|<null> / 2|40|<bs>|<null>"},
        {"a parent, b's completion saved in the editor", true, TBetween::Editor,
         "2|30|<as>|<null> / 1|0|<null>|<null> / 2|40|<bs>|<end>"},
        {"a parent, a's start downloaded", true, TBetween::Download,
         "2|30|<as>|<null> / 1|0|<down>|<null> / 2|40|<bs>|<null>"},
        {"a parent, a restart", true, TBetween::Restart, "2|30|<as>|<null> / 1|0|<null>|<null> / 2|40|<bs>|<null>"},
    };
    const auto at = [](int ADay, int AHour, int AMinute) {
        return QDateTime(QDate(2026, 12, ADay), QTime(AHour, AMinute), Qt::UTC);
    };
    // The tick fills the current minute, on the sub-items too.
    const QDateTime tickTime(QDate(2026, 12, 14), QTime(11, 30, 17), Qt::UTC);
    const auto expected = [&](const char* AValues) {
        return QString::fromUtf8(AValues)
            .replace(QStringLiteral("<tick>"), Seconds(at(14, 11, 30)))
            .replace(QStringLiteral("<start>"), Seconds(at(10, 9, 30)))
            .replace(QStringLiteral("<end>"), Seconds(at(21, 18, 5)))
            .replace(QStringLiteral("<down>"), Seconds(at(28, 10, 0)))
            .replace(QStringLiteral("<as>"), Seconds(at(1, 9, 0)))
            .replace(QStringLiteral("<bs>"), Seconds(at(5, 8, 0)));
    };
    const auto keysOf = [](size_t AIndex, const TCase& ACase) {
        const QString key = QStringLiteral("K%1").arg(AIndex);
        return ACase.Parent ? QStringList{key, key + QLatin1Char('a'), key + QLatin1Char('b')} : QStringList{key};
    };
    const auto values = [&](const QStringList& AKeys) {
        QStringList rows;
        for (const QString& key : AKeys)
            rows << Stored(QStringLiteral("Task"), key, QStringLiteral("Status")) + QLatin1Char('|') +
                        Stored(QStringLiteral("Task"), key, QStringLiteral("CompletedPercent")) + QLatin1Char('|') +
                        Stored(QStringLiteral("Task"), key, QStringLiteral("StartDT")) + QLatin1Char('|') +
                        Stored(QStringLiteral("Task"), key, QStringLiteral("EndDT"));
        return rows.join(QStringLiteral(" / "));
    };
    const TShortDoubleClick shortDoubleClick;
    const auto untick = [&](TListView* AView, size_t AIndex, const TCase& ACase) {
        SCOPED_TRACE(ACase.Name);
        const QStringList keys = keysOf(AIndex, ACase);
        const qsizetype asked = Boxes.Boxes.Asked.size();
        ASSERT_EQ(Stored(QStringLiteral("Task"), keys[0], QStringLiteral("Status")), QStringLiteral("5"));
        Tick(AView, QStringLiteral("买灯泡%1").arg(AIndex));
        EXPECT_EQ(values(keys), expected(ACase.Untick));
        EXPECT_EQ(Boxes.Boxes.Texts().mid(asked), QStringList()) << "nothing asked or refused";
    };

    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1400, 800);
        Seed(QStringLiteral("P"), QStringLiteral("装修"), gtdProject, QVariant(), 1);
        Seed(QStringLiteral("O"), QStringLiteral("量房"), gtdTask, QStringLiteral("P"), 1);
        for (size_t i = 0; i < cases.size(); ++i) {
            const QStringList keys = keysOf(i, cases[i]);
            Seed(keys[0], QStringLiteral("买灯泡%1").arg(i), gtdTask, QStringLiteral("P"), int(i) + 2);
            if (!cases[i].Parent)
                continue;
            SetStored(keys[0], 2, 30, at(1, 9, 0));
            Seed(keys[1], QStringLiteral("买灯泡%1a").arg(i), gtdTask, keys[0], 1);
            Seed(keys[2], QStringLiteral("买灯泡%1b").arg(i), gtdTask, keys[0], 2);
            SetStored(keys[2], 2, 40, at(5, 8, 0));
        }
        DataMgrCenter()->DataMgr<TDataMgrFolderProject>(dmFolderProject)->LoadFolderProject(false);
        Clock.Set(tickTime);
        TFmNextAction* workspace = NextActions();
        ASSERT_NE(workspace, nullptr);
        TListView* view = workspace->FFamNextAction->gtvTable;
        for (size_t i = 0; i < cases.size(); ++i) {
            const TCase& c = cases[i];
            SCOPED_TRACE(c.Name);
            const QStringList keys = keysOf(i, c);
            const QString subject = QStringLiteral("买灯泡%1").arg(i);
            const qsizetype asked = Boxes.Boxes.Asked.size();
            if (c.Parent && c.Between == TBetween::Nothing) {
                // No to the question: nothing is ticked.
                const QString before = values(keys);
                Boxes.Boxes.PushAnswer(idNo);
                Tick(view, subject);
                EXPECT_EQ(values(keys), before);
                ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
            }
            if (c.Parent)
                Boxes.Boxes.PushAnswer(idYes);
            const qsizetype ticked = Boxes.Boxes.Asked.size();
            Tick(view, subject);
            if (c.Parent) {
                ASSERT_EQ(Boxes.Boxes.Asked.size(), ticked + 1) << "the tick says how many sub-items it completes";
                const TMessageBoxRequest& question = Boxes.Boxes.Asked.last();
                EXPECT_EQ(question.Text,
                          QStringLiteral("是否完成选中的 1 条信息？其下未完成的 2 条信息将一同完成，共 3 条。"));
                EXPECT_EQ(question.Buttons, (QList<int>{idYes, idNo}));
                EXPECT_EQ(question.DefaultButton, idYes);
                EXPECT_EQ(values(keys),
                          expected("5|100|<as>|<tick> / 5|100|<tick>|<tick> / 5|100|<bs>|<tick>"));
            } else {
                EXPECT_EQ(Boxes.Boxes.Asked.size(), ticked) << "a row alone is ticked without a question";
                EXPECT_EQ(values(keys), expected("5|100|<tick>|<tick>"));
            }
            const QString changed = c.Parent ? keys[c.Between == TBetween::Editor ? 2 : 1] : keys[0];
            switch (c.Between) {
            case TBetween::Nothing:
            case TBetween::Restart: break;
            case TBetween::Cell:
                TypeInWorkBreakdown(changed, QStringLiteral("StartDT"), QStringLiteral("2026-12-10 9:30"));
                ASSERT_EQ(NextActions(false), workspace);
                break;
            case TBetween::Editor:
                SaveInEditor(view, c.Parent ? subject + QLatin1Char('b') : subject, QStringLiteral("EndDT"),
                             QStringLiteral("2026-12-21 18:05"));
                break;
            case TBetween::Download:
                Download(changed, QStringLiteral("StartDT"), at(28, 10, 0));
                break;
            }
            if (c.Between != TBetween::Restart)
                untick(view, i, c);
            // The list shows what the store holds.
            Click(workspace->brbRefresh);
            EXPECT_TRUE(CellOf(view, subject, "主题").isValid()) << "the row is in the list";
        }
    });
    // The program started again: the ticks before the restart are unticked.
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1400, 800);
        Clock.Set(tickTime.addSecs(3600));
        TFmNextAction* workspace = NextActions();
        ASSERT_NE(workspace, nullptr);
        for (size_t i = 0; i < cases.size(); ++i) {
            if (cases[i].Between == TBetween::Restart)
                untick(workspace->FFamNextAction->gtvTable, i, cases[i]);
        }
    });
}

// "abc" typed into a 完成率 cell of 收集, then 文件 → 退出, or the close
// button and 退出程序: the refusal is told before the program ends, and the
// program stays; "30" typed the same way is stored.
TEST_F(ListCells, QuittingWithARefusedCellTellsIt)
{
    enum class TWay { Menu, CloseButton };
    const TShortDoubleClick shortDoubleClick;
    Boxes.Boxes.ShowModal = true;
    for (const TWay way : {TWay::Menu, TWay::CloseButton}) {
        for (const char* typed : {"abc", "30"}) {
            SCOPED_TRACE(std::string(way == TWay::Menu ? "文件 → 退出 " : "close button ") + typed);
            const bool refused = QLatin1String(typed) == "abc";
            RunProgram([&](TFmDaymarkMain& AMain) {
                if (Stored(QStringLiteral("Task"), QStringLiteral("I1"), QStringLiteral("TaskID")) == "<none>")
                    SeedLists();
                TFamTaskTreeList* list = InboxList();
                ASSERT_NE(list, nullptr);
                QLineEdit* line = OpenCell(list, QStringLiteral("I1"), QStringLiteral("I2"),
                                           QStringLiteral("CompletedPercent"));
                ASSERT_NE(line, nullptr);
                QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
                TypeText(line, QLatin1String(typed));
                QApplication::setActiveWindow(&AMain);
                QCoreApplication::processEvents();
                const qsizetype asked = Boxes.Boxes.Asked.size();
                if (way == TWay::Menu) {
                    QTest::mouseClick(AMain.mnuMain, Qt::LeftButton, {},
                                      AMain.mnuMain->actionGeometry(AMain.bsiFile->menuAction()).center());
                    ASSERT_TRUE(WaitFor([&AMain] { return AMain.bsiFile->isVisible(); }));
                    QTest::mouseClick(AMain.bsiFile, Qt::LeftButton, {},
                                      AMain.bsiFile->actionGeometry(AMain.brbExit).center());
                } else {
                    OnModal<TFmCloseDialog>([](TFmCloseDialog* ADialog) {
                        QTest::mouseClick(ADialog->rbExit, Qt::LeftButton);
                        QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
                    });
                    AMain.close();
                }
                QCoreApplication::processEvents();
                QTest::qWait(100);
                if (!refused) {
                    EXPECT_FALSE(AMain.isVisible()) << "the program ended";
                    EXPECT_EQ(Boxes.Boxes.Asked.size(), asked);
                    return;
                }
                ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1) << "told before the program ends";
                EXPECT_EQ(Boxes.Boxes.Texts().last(), NoRate.arg(QStringLiteral("abc")));
                EXPECT_TRUE(AMain.isVisible()) << "the user may go back";
                EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("I1"), QStringLiteral("CompletedPercent")),
                          QStringLiteral("0"));
                if (QWidget* editor = list->CellEditor())
                    QTest::keyClick(editor, Qt::Key_Escape);
            });
            if (!refused) {
                // Read at the next start; then back to 0 for the next way.
                RunProgram([&](TFmDaymarkMain&) {
                    EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("I1"), QStringLiteral("CompletedPercent")),
                              QStringLiteral("30"));
                    DataMgrCenter()->GetDMSQLite(true)->SQLExce(
                        QStringLiteral("UPDATE Task SET CompletedPercent = 0 WHERE TaskID = 'I1'"));
                });
            }
        }
    }
}

// A date refused because of a click on another tab page of the task
// editor: the date's page comes back, the text selected in its box.
TEST_F(ListCells, ARefusalToldByAClickOnAnotherPageShowsItsPage)
{
    Boxes.Boxes.ShowModal = true;
    RunProgram([&](TFmDaymarkMain&) {
        PressHotKey(4);
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        ASSERT_NE(editor, nullptr);
        editor->pgcClient->setCurrentWidget(editor->tsProperty);
        QCoreApplication::processEvents();
        TDateEdit* box = editor->fdtStartDT->deDate;
        TypeIntoDate(box, QStringLiteral("2026-02-30"));
        const qsizetype asked = Boxes.Boxes.Asked.size();
        QTabBar* tabs = editor->pgcClient->tabBar();
        const int other = editor->pgcClient->indexOf(editor->tsProperty) == 0 ? 1 : 0;
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(other).center());
        WaitFor([&] { return Boxes.Boxes.Asked.size() > asked; });
        QTest::qWait(60);
        ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1) << "told once";
        EXPECT_TRUE(Boxes.Boxes.Texts().last().contains(QStringLiteral("2026-02-30")));
        EXPECT_EQ(editor->pgcClient->currentWidget(), editor->tsProperty) << "the date's page in sight";
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->text(), QStringLiteral("2026-02-30"));
        EXPECT_EQ(box->findChild<QLineEdit*>()->selectedText(), QStringLiteral("2026-02-30"));
        EXPECT_EQ(FocusedIn(editor), box);
        Shot(editor, QStringLiteral("TaskEdit-date-refused-by-a-tab-click"));
        QTest::keyClick(box, Qt::Key_Escape);
        Boxes.Boxes.PushAnswer(idNo);
        editor->close();
        EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
    });
}

} // namespace
