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
//   the tick filled, byte for byte, and keeps what the user set between in
//   the list's cells or the editor.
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
        const auto nextActions = [this] {
            auto* workspace = Open<TFmNextAction>(nviNextAction);
            EXPECT_NE(workspace, nullptr);
            return workspace;
        };
        TFmNextAction* workspace = nextActions();
        ASSERT_NE(workspace, nullptr);
        workspace->SetPage(TFmNextAction::pgNextAction);
        ClickNode(workspace->FFamFolderTreeView, true, AccountRootID(true));
        // 全部: completed rows stay in sight (an active list lets a row
        // completed elsewhere go, as a load of it would).
        Click(workspace->brbAllTask);
        Click(workspace->brbRefresh);
        TListView* view = workspace->FFamNextAction->gtvTable;
        // The row's cell under the caption (null: its ✓ cell), in its group.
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
        const auto tick = [&](const QString& ASubject) {
            const QModelIndex cell = cellOf(ASubject, nullptr);
            ASSERT_TRUE(cell.isValid());
            view->scrollTo(cell);
            QCoreApplication::processEvents();
            // The check box as the style places it in the cell.
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.rect = view->visualRect(cell);
            option.features |= QStyleOptionViewItem::HasCheckIndicator;
            const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
            QCoreApplication::processEvents();
        };
        // A choice picked in a cell's list of choices: the list opened, a
        // click on the item.
        const auto choose = [](QWidget* AEditor, const QString& AText) {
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
        };
        // 任务分解 of the project: the cell opened with F2, the text typed
        // (or the choice picked), a click on another row; then 下步行动 again.
        const auto typeInWorkBreakdown = [&](const QString& AKey, const QString& AField, const QString& AText) {
            auto* projects = Open<TFmProjectWBS>(nviProject);
            ASSERT_NE(projects, nullptr);
            Click(projects->brbAllTask);
            ClickNode(projects->FFamFolderTreeView, true, QStringLiteral("P"));
            TFamTaskTreeList* list = projects->FFamProjectWBS;
            list->lstGrid->horizontalScrollBar()->setValue(0);
            QWidget* editor = OpenCell(list, AKey, QStringLiteral("O"), AField);
            if (!editor)
                editor = list->CellEditor();
            ASSERT_NE(editor, nullptr) << AField.toStdString();
            if (auto* line = qobject_cast<QLineEdit*>(editor)) {
                QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
                TypeText(line, AText);
            } else {
                choose(editor, AText);
            }
            ClickIndex(list->lstGrid, list->IndexOfTask(true, QStringLiteral("O")));
            EXPECT_TRUE(WaitFor([list] { return list->CellEditor() == nullptr; }));
            QCoreApplication::processEvents();
            ASSERT_EQ(nextActions(), workspace);
        };
        // 下步行动's status cell: F2, the choice, Tab.
        const auto chooseStatus = [&](const QString& ASubject, const QString& AText) {
            const QModelIndex cell = cellOf(ASubject, "状态");
            ASSERT_TRUE(cell.isValid());
            ClickIndex(view, cell);
            QTest::keyClick(view, Qt::Key_F2);
            QWidget* editor = CellEditorOf(view);
            ASSERT_NE(editor, nullptr);
            choose(editor, AText);
            QTest::keyClick(FocusedIn(view), Qt::Key_Tab);
            EXPECT_TRUE(WaitFor([view] { return CellEditorOf(view) == nullptr; }));
            QCoreApplication::processEvents();
        };
        // The editor opened by a double click on the row in 下步行动, the
        // box filled in, 保存并关闭.
        const auto saveInEditor = [&](const QString& ASubject, const QString& AField, const QString& AText) {
            view->horizontalScrollBar()->setValue(0);
            const QModelIndex cell = cellOf(ASubject, "主题");
            ASSERT_TRUE(cell.isValid());
            ClickIndex(view, cell);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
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
