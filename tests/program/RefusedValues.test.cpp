// A value the boxes refuse changes nothing: "abc", "2h", "-5",
// "99999999999" or "25分abc" typed into 时长 or 提前提醒 of a stored task, or
// into a stored template's 时长, "150", "-5", "abc" or "5.5" into 完成率,
// then Tab: the message, the box keeps the text and the value it held, and
// closing the editor asks nothing and writes nothing (the row byte for
// byte as it was, UpdateDT and ClientModify too); a save with such a text
// stops at it. A change undone
// is no change either; a real change is saved without writing the values
// the editor only showed (收入 and 支出 left empty stay empty).
// And the smaller matters of the same boxes: "99999999999" is told as
// longer than the longest duration; the drop-downs open on the value held
// and 提前提醒 offers each number of minutes once; a list cell's duration
// editor is as wide as what is typed and keeps a refused text, selected,
// however the cell was opened and its typing ended, writing nothing.
#include "ProgramFixture.h"

#include "core/Common.PublicFunc.h"
#include "core/SQLite.Base.h"
#include "forms/Frame.DateTimeFrame.h"
#include "forms/TypedComboBox.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/TaskEditForm.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.InboxCirculateEdit.h"
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Frame.InboxCirculate.h"
#include "tasks/ui/Frame.InboxView.h"
#include "tasks/ui/Frame.ProjectWBSFrame.h"
#include "forms/Form.CloseDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>

#include <functional>
#include <vector>

namespace {

using namespace ProgramFixture;

constexpr qint64 SeedStamp = 1700000000;

const QString NoDuration =
    QStringLiteral("“%1”不是时长：请写成如“25分”“2小时”“1天21小时”或分钟数，原来的值保持不变");
const QString TooLong = QStringLiteral("“%1”超过了最长的时长1491308天2小时7分，原来的值保持不变");
// 提前提醒 says what it is.
const QString NoPreRemind =
    QStringLiteral("“%1”不是提前提醒的时间：请写成如“15分”“2小时”“1天”或分钟数，原来的值保持不变");
const QString PreRemindTooLong =
    QStringLiteral("“%1”超过了提前提醒最长的时间1491308天2小时7分，原来的值保持不变");

const QString NoRate = QStringLiteral("“%1”不是完成率：请写0到100之间的整数，原来的值保持不变");

// What is typed, and the message that refuses it.
struct TRefused {
    const char* Typed;
    const QString& Message;
};
const std::vector<TRefused> Refused = {
    {"abc", NoDuration}, {"2h", NoDuration}, {"-5", NoDuration}, {"99999999999", TooLong}, {"25分abc", NoDuration},
};
const std::vector<TRefused> RefusedPreRemind = {
    {"abc", NoPreRemind},        {"2h", NoPreRemind},      {"-5", NoPreRemind},
    {"99999999999", PreRemindTooLong}, {"25分abc", NoPreRemind},
};
const std::vector<TRefused> RefusedRates = {
    {"150", NoRate}, {"-5", NoRate}, {"abc", NoRate}, {"5.5", NoRate}, {"99999999999", NoRate},
};

class RefusedValues : public TProgramTest {
protected:
    static std::string KeyName(Qt::Key AKey)
    {
        switch (AKey) {
        case Qt::Key_Return: return "Enter";
        case Qt::Key_Tab: return "Tab";
        case Qt::Key_Backtab: return "Shift+Tab";
        case Qt::Key_Up: return "Up";
        case Qt::Key_Down: return "Down";
        default: return "key";
        }
    }
    // Every column of a stored row, as text, in the table's order.
    static QString WholeRow(const QString& ATable, const QString& AKey)
    {
        TSQLiteQuery q;
        DataMgrCenter()->GetDMSQLite(true)->SQLOpen(
            q, QStringLiteral("SELECT * FROM ") + ATable + QStringLiteral(" WHERE TaskID = :k"),
            {{QStringLiteral("k"), AKey}});
        if (q.IsEmpty())
            return QStringLiteral("<none>");
        return Cells(q);
    }
    // Every row of a table (deleted ones too) with every column, as text,
    // in the order the rows were stored.
    static QStringList WholeTable(const QString& ATable)
    {
        TSQLiteQuery q;
        DataMgrCenter()->GetDMSQLite(true)->SQLOpen(q, QStringLiteral("SELECT * FROM ") + ATable +
                                                           QStringLiteral(" ORDER BY rowid"));
        QStringList rows;
        for (q.First(); !q.Eof(); q.Next())
            rows << Cells(q);
        return rows;
    }
    static QString Cells(TSQLiteQuery& AQuery)
    {
        QStringList cells;
        for (int i = 0; i < AQuery.FieldCount(); ++i)
            cells << AQuery.FieldNames().at(i) + QLatin1Char('=') +
                         (AQuery.Field(i)->IsNull() ? QStringLiteral("<null>") : AQuery.Field(i)->AsString());
        return cells.join(QLatin1Char('|'));
    }
    // A row as it comes from a synchronisation: no local change, no money.
    static void Seed(const QString& AKey, const QString& ASubject, int AKind, const QVariant& AParent, int AOrder = 1)
    {
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, "
                           "Quadrant, OrderIndex, ParentID, EstimatedTime, PreRemindMinute, DeleteFlag, "
                           "CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, :g, 2, 1, 0, 0, :o, :p, 90, 30, "
                           "0, :c, :c, 0)"),
            {{QStringLiteral("k"), AKey},
             {QStringLiteral("s"), ASubject},
             {QStringLiteral("g"), AKind},
             {QStringLiteral("o"), AOrder},
             {QStringLiteral("p"), AParent},
             {QStringLiteral("c"), SeedStamp}});
    }
    // A project and a task of it.
    static void SeedTasks()
    {
        Seed(QStringLiteral("P"), QStringLiteral("装修"), gtdProject, QVariant());
        Seed(QStringLiteral("T"), QStringLiteral("买瓷砖"), gtdTask, QStringLiteral("P"));
        DataMgrCenter()->DataMgr<TDataMgrFolderProject>(dmFolderProject)->LoadFolderProject(false);
    }
    // The stored task T opened by a double-click on its row of the work
    // breakdown of P.
    TFmTaskEdit* OpenTask()
    {
        auto* projects = Open<TFmProjectWBS>(nviProject);
        if (!projects)
            return nullptr;
        ClickNode(projects->FFamFolderTreeView, true, QStringLiteral("P"));
        TFamProjectWBS* wbs = projects->FFamProjectWBS;
        const QModelIndex row = wbs->IndexOfTask(true, QStringLiteral("T"));
        EXPECT_TRUE(row.isValid());
        if (!row.isValid())
            return nullptr;
        wbs->lstGrid->horizontalScrollBar()->setValue(0);
        ClickIndex(wbs->lstGrid, row);
        QTest::mouseDClick(wbs->lstGrid->viewport(), Qt::LeftButton, {}, wbs->lstGrid->visualRect(row).center());
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        if (editor)
            editor->pgcClient->setCurrentWidget(editor->tsProperty);
        return editor;
    }
    // 收集 → 自动工作篮.
    TFmInbox* TemplatePage()
    {
        auto* inbox = Open<TFmInbox>(nviInbox);
        if (!inbox)
            return nullptr;
        ShowTemplates(inbox);
        return inbox;
    }
    // A template made in its editor: its subject and 时长 45 typed.
    QString NewTemplate(const QString& ASubject)
    {
        TFmInbox* inbox = TemplatePage();
        if (!inbox)
            return {};
        Click(inbox->brbNewInboxCirculate);
        auto* editor = WaitForWindow<TFmInboxCirculateEdit>();
        if (!editor)
            return {};
        QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
        TypeText(editor->mmSubject, ASubject);
        TypeOver(editor->cbbEstimatedTime, QStringLiteral("45"));
        Click(editor->brbSaveAndClose);
        EXPECT_TRUE(WaitFor([] { return Windows<TFmInboxCirculateEdit>().isEmpty(); }));
        return KeyOf(ASubject);
    }
    // The template opened again by a double-click on its row.
    TFmTaskEdit* OpenTemplate(const QString& ASubject)
    {
        TFmInbox* inbox = TemplatePage();
        auto* frame = inbox ? inbox->tsInboxCirculate->findChild<TFamInboxCirculate*>() : nullptr;
        EXPECT_NE(frame, nullptr);
        if (!frame)
            return nullptr;
        const QAbstractItemModel* model = frame->gtvTable->model();
        QModelIndex row;
        for (int r = 0; r < model->rowCount() && !row.isValid(); ++r)
            for (int c = 0; c < model->columnCount() && !row.isValid(); ++c)
                if (model->index(r, c).data().toString() == ASubject)
                    row = model->index(r, c);
        EXPECT_TRUE(row.isValid());
        if (!row.isValid())
            return nullptr;
        ClickIndex(frame->gtvTable, row);
        QTest::mouseDClick(frame->gtvTable->viewport(), Qt::LeftButton, {}, frame->gtvTable->visualRect(row).center());
        TFmTaskEdit* editor = WaitForWindow<TFmInboxCirculateEdit>();
        if (editor)
            editor->pgcClient->setCurrentWidget(editor->tsProperty);
        return editor;
    }
    // A text typed over a box's whole text, key by key, then Tab.
    static void TypeOver(QComboBox* ABox, const QString& AText)
    {
        QLineEdit* line = ABox->lineEdit();
        QTest::mouseClick(line, Qt::LeftButton);
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        TypeText(line, AText);
        QTest::keyClick(line, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    static void Shot(QWidget* AWindow, const QString& AName)
    {
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(AWindow, AName + QStringLiteral(".png")));
        }
    }
};

TEST_F(RefusedValues, ARefusedValueChangesNothingAndTheCloseAsksNothing)
{
    RunProgram([&](TFmDaymarkMain&) {
        SeedTasks();
        const QString templateKey = NewTemplate(QStringLiteral("周报模板"));
        ASSERT_FALSE(templateKey.isEmpty());
        // Later the same day: a row written again would carry this time.
        Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(11, 30)));
        const QString task = WholeRow(QStringLiteral("Task"), QStringLiteral("T"));
        const QString templateRow = WholeRow(QStringLiteral("Task"), templateKey);
        const QString rule = WholeRow(QStringLiteral("TaskCirculate"), templateKey);
        ASSERT_TRUE(task.contains(QStringLiteral("InMoney=<null>"))) << task.toStdString();

        const struct {
            const char* Name;
            std::function<TFmTaskEdit*()> Open;
            std::function<QComboBox*(TFmTaskEdit*)> Box;
            std::function<int(TFmTaskEdit*)> Holds; // what the box holds after the refusal
            int Held;
            const std::vector<TRefused>& Typed;
        } boxes[] = {
            {"时长", [this] { return OpenTask(); }, [](TFmTaskEdit* e) { return e->cbbEstimatedTime; },
             [](TFmTaskEdit* e) { return e->cbbEstimatedTime->Minutes(); }, 90, Refused},
            {"提前提醒", [this] { return OpenTask(); }, [](TFmTaskEdit* e) { return e->cbbPreRemindMinute; },
             [](TFmTaskEdit* e) { return e->cbbPreRemindMinute->Minutes(); }, 30, RefusedPreRemind},
            {"template 时长", [this] { return OpenTemplate(QStringLiteral("周报模板")); },
             [](TFmTaskEdit* e) { return e->cbbEstimatedTime; },
             [](TFmTaskEdit* e) { return e->cbbEstimatedTime->Minutes(); }, 45, Refused},
            // The status and the start followed the typing ("1" starts
            // the task): they are as they were again.
            {"完成率", [this] { return OpenTask(); }, [](TFmTaskEdit* e) { return e->cbbCompletedPercent; },
             [](TFmTaskEdit* e) { return e->cbbCompletedPercent->HeldText().toInt(); }, 0, RefusedRates},
        };
        for (const auto& b : boxes) {
            for (const TRefused& r : b.Typed) {
                const QString typed = QString::fromUtf8(r.Typed);
                SCOPED_TRACE(std::string(b.Name) + " \"" + r.Typed + "\"");
                TFmTaskEdit* editor = b.Open();
                ASSERT_NE(editor, nullptr);
                QComboBox* box = b.Box(editor);
                const qsizetype asked = Boxes.Boxes.Asked.size();
                TypeOver(box, typed);
                ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
                EXPECT_EQ(Boxes.Boxes.Texts().last(), r.Message.arg(typed));
                EXPECT_TRUE(box->hasFocus());
                EXPECT_EQ(box->currentText(), typed);
                EXPECT_EQ(box->lineEdit()->selectedText(), typed);
                EXPECT_EQ(b.Holds(editor), b.Held);
                EXPECT_FALSE(editor->brbSaveAndClose->isEnabled());
                if (typed == QLatin1String("abc"))
                    Shot(editor, QStringLiteral("TaskEdit-refused-%1").arg(QString::fromUtf8(b.Name)));
                Click(editor->brbClose);
                EXPECT_TRUE(WaitFor([editor] { return !editor->isVisible(); }));
                EXPECT_EQ(Boxes.Boxes.Asked.size(), asked + 1) << "nothing asked on closing";
                EXPECT_EQ(WholeRow(QStringLiteral("Task"), QStringLiteral("T")), task);
                EXPECT_EQ(WholeRow(QStringLiteral("Task"), templateKey), templateRow);
                EXPECT_EQ(WholeRow(QStringLiteral("TaskCirculate"), templateKey), rule);
            }
        }

        // A rate still being typed when 保存并关闭 is clicked: the save stops
        // at the message, the text kept, the box holding its rate, the
        // status and the start as before the typing; the window stays.
        {
            TFmTaskEdit* editor = OpenTask();
            ASSERT_NE(editor, nullptr);
            QLineEdit* line = editor->cbbCompletedPercent->lineEdit();
            QTest::mouseClick(line, Qt::LeftButton);
            QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
            TypeText(line, QStringLiteral("150"));
            EXPECT_EQ(editor->cbbStatus->currentIndex() + 1, int(tstDoing)) << "the status follows the typing";
            const qsizetype asked = Boxes.Boxes.Asked.size();
            Click(editor->brbSaveAndClose);
            ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
            EXPECT_EQ(Boxes.Boxes.Texts().last(), NoRate.arg(QStringLiteral("150")));
            EXPECT_TRUE(editor->isVisible());
            EXPECT_EQ(editor->cbbCompletedPercent->currentText(), QStringLiteral("150"));
            EXPECT_EQ(editor->cbbCompletedPercent->HeldText(), QStringLiteral("0"));
            EXPECT_EQ(line->selectedText(), QStringLiteral("150"));
            EXPECT_EQ(editor->cbbStatus->currentIndex() + 1, int(tstNoBegin));
            EXPECT_FALSE(editor->fdtStartDT->DateTimeValue().isValid());
            EXPECT_EQ(WholeRow(QStringLiteral("Task"), QStringLiteral("T")), task);
            Click(editor->brbClose);
            EXPECT_TRUE(WaitFor([editor] { return !editor->isVisible(); }));
            EXPECT_EQ(Boxes.Boxes.Asked.size(), asked + 1) << "nothing asked on closing";
            EXPECT_EQ(WholeRow(QStringLiteral("Task"), QStringLiteral("T")), task);
        }

        // A change undone is none: nothing asked, nothing written.
        TFmTaskEdit* editor = OpenTask();
        ASSERT_NE(editor, nullptr);
        QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
        editor->mmSubject->moveCursor(QTextCursor::End);
        TypeText(editor->mmSubject, QStringLiteral("x"));
        EXPECT_TRUE(editor->brbSaveAndClose->isEnabled());
        QTest::keyClick(editor->mmSubject, Qt::Key_Backspace);
        EXPECT_FALSE(editor->brbSaveAndClose->isEnabled());
        const qsizetype asked = Boxes.Boxes.Asked.size();
        Click(editor->brbClose);
        EXPECT_TRUE(WaitFor([editor] { return !editor->isVisible(); }));
        EXPECT_EQ(Boxes.Boxes.Asked.size(), asked);
        EXPECT_EQ(WholeRow(QStringLiteral("Task"), QStringLiteral("T")), task);

        // A real change is saved; what the editor only showed stays as it
        // was stored (收入 and 支出 empty, not 0.0).
        editor = OpenTask();
        ASSERT_NE(editor, nullptr);
        QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
        editor->mmSubject->moveCursor(QTextCursor::End);
        TypeText(editor->mmSubject, QStringLiteral("和地板"));
        Click(editor->brbSaveAndClose);
        EXPECT_TRUE(WaitFor([editor] { return !editor->isVisible(); }));
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("T"), QStringLiteral("Subject")),
                  QStringLiteral("买瓷砖和地板"));
        for (const char* column : {"InMoney", "OutMoney"})
            EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("T"), QLatin1String(column)),
                      QStringLiteral("<null>"))
                << column;
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("T"), QStringLiteral("UpdateDT")),
                  QString::number(QDateTime(QDate(2026, 12, 14), QTime(11, 30), Qt::UTC).toSecsSinceEpoch()));
    });
}

// The drop-downs of 时长 and 提前提醒 open on the preset of the minutes held
// (none current when no preset holds them); 提前提醒 offers each number of
// minutes once, written as everywhere else.
TEST_F(RefusedValues, TheDropDownsOpenOnTheValueHeldAndOfferEachValueOnce)
{
    RunProgram([&](TFmDaymarkMain&) {
        PressHotKey(4);
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        ASSERT_NE(editor, nullptr);
        editor->pgcClient->setCurrentWidget(editor->tsProperty);
        const auto openList = [](QComboBox* ABox) {
            QTest::mouseClick(ABox, Qt::LeftButton, {}, QPoint(ABox->width() - 6, ABox->height() / 2));
            EXPECT_TRUE(WaitFor([ABox] { return ABox->view()->isVisible(); }));
            return ABox->view()->currentIndex();
        };
        const auto closeList = [](QComboBox* ABox) {
            QTest::keyClick(ABox->view(), Qt::Key_Escape);
            EXPECT_TRUE(WaitFor([ABox] { return !ABox->view()->isVisible(); }));
        };
        const struct {
            TMinutesComboBox* Box;
            const char* Typed;
            const char* Current; // nullptr: none
        } cases[] = {
            {editor->cbbEstimatedTime, "8小时", "8小时"},
            {editor->cbbEstimatedTime, "2天", "2天"},
            {editor->cbbEstimatedTime, "90", nullptr},
            {editor->cbbPreRemindMinute, "60", "1小时"},
            {editor->cbbPreRemindMinute, "3小时", "3小时"},
            {editor->cbbPreRemindMinute, "25分", nullptr},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Box->objectName().toStdString()) + " " + c.Typed);
            TypeOver(c.Box, QString::fromUtf8(c.Typed));
            const int held = c.Box->Minutes();
            const QModelIndex current = openList(c.Box);
            if (c.Current) {
                EXPECT_EQ(current.data().toString(), QString::fromUtf8(c.Current));
                Shot(editor, QStringLiteral("TaskEdit-list-held-%1").arg(c.Box->objectName()));
            } else {
                EXPECT_FALSE(current.isValid()) << current.data().toString().toStdString();
            }
            closeList(c.Box);
            EXPECT_EQ(c.Box->Minutes(), held) << "opening the list changes nothing";
        }

        QSet<int> minutes;
        QSet<QString> texts;
        QComboBox* pre = editor->cbbPreRemindMinute;
        for (int i = 0; i < pre->count(); ++i) {
            const int m = pre->itemData(i).toInt();
            EXPECT_FALSE(minutes.contains(m)) << "offered twice: " << m;
            EXPECT_FALSE(texts.contains(pre->itemText(i))) << pre->itemText(i).toStdString();
            EXPECT_EQ(pre->itemText(i), TPublicFunc::GetEstimatedTimeDisplay(m));
            minutes.insert(m);
            texts.insert(pre->itemText(i));
        }
        EXPECT_TRUE(minutes.contains(60));
        EXPECT_FALSE(texts.contains(QStringLiteral("60分")));
        Boxes.Boxes.PushAnswer(idNo);
        editor->close();
    });
}

// A list cell's 时长 and 提前提醒 editors: as wide as the durations typed
// into them however narrow the column, and a text refused at Enter stays
// in the editor, selected, with the message (a duration beyond the longest
// says so); Esc leaves the cell as it was.
TEST_F(RefusedValues, AListCellsDurationEditorFitsItsTextAndKeepsARefusedOne)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        TFamInbox* list = inbox->FFamInbox;
        QTest::mouseClick(list->lstGrid->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        const QString other = NewInboxRow(list, QStringLiteral("other"));
        const QString key = NewInboxRow(list, QStringLiteral("量房"));
        ASSERT_FALSE(other.isEmpty());
        ASSERT_FALSE(key.isEmpty());
        const QString stored = Stored(QStringLiteral("Task"), key, QStringLiteral("EstimatedTime"));
        // The other row clicked, then the cell (which selects its row), F2.
        const auto openCell = [&](const QString& AField = QStringLiteral("EstimatedTime")) {
            ClickIndex(list->lstGrid, list->IndexOfTask(true, other));
            ClickIndex(list->lstGrid, list->IndexOfTask(true, key, AField));
            QTest::keyClick(list->lstGrid, Qt::Key_F2);
            return qobject_cast<QLineEdit*>(list->CellEditor());
        };

        // 提前提醒 first (its edit left with Esc), then 时长, left open.
        QLineEdit* line = nullptr;
        for (const char* field : {"PreRemindMinute", "EstimatedTime"}) {
            SCOPED_TRACE(field);
            const QModelIndex cell = list->IndexOfTask(true, key, QLatin1String(field));
            ASSERT_TRUE(cell.isValid());
            line = openCell(QLatin1String(field));
            ASSERT_NE(line, nullptr);
            const int column = list->lstGrid->visualRect(cell).width();
            const QFontMetrics metrics(line->font());
            int shot = 0;
            for (const char* text : {"2小时", "1小时30分", "1天21小时"}) {
                SCOPED_TRACE(text);
                line->selectAll();
                TypeText(line, QString::fromUtf8(text));
                QCoreApplication::processEvents();
                // The whole text in sight: the editor holds it with room for
                // the caret, also where the column is narrower.
                EXPECT_GE(line->width(), metrics.horizontalAdvance(QString::fromUtf8(text)) + 8) << "column " << column;
                EXPECT_GE(line->width(), column);
                EXPECT_GE(line->geometry().left(), 0);
                EXPECT_LE(line->geometry().right(), list->lstGrid->viewport()->width());
                Shot(Main, QStringLiteral("Inbox-%1-cell-typing-%2")
                               .arg(QLatin1String(field))
                               .arg(++shot));
            }
            if (QLatin1String(field) == QLatin1String("PreRemindMinute")) {
                QTest::keyClick(line, Qt::Key_Escape);
                EXPECT_TRUE(WaitFor([list] { return list->CellEditor() == nullptr; }));
            }
        }

        const qsizetype asked = Boxes.Boxes.Asked.size();
        line->selectAll();
        TypeText(line, QStringLiteral("99999999999"));
        QTest::keyClick(line, Qt::Key_Return);
        QCoreApplication::processEvents();
        ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
        EXPECT_EQ(Boxes.Boxes.Texts().last(), TooLong.arg(QStringLiteral("99999999999")));
        ASSERT_EQ(list->CellEditor(), line) << "the editor stays open on the refused text";
        EXPECT_EQ(line->text(), QStringLiteral("99999999999"));
        EXPECT_EQ(line->selectedText(), QStringLiteral("99999999999"));
        Shot(Main, QStringLiteral("Inbox-duration-cell-refused"));
        // Mended in place: typed over the selection, Enter stores it.
        TypeText(line, QStringLiteral("2小时"));
        QTest::keyClick(line, Qt::Key_Return);
        EXPECT_TRUE(WaitFor([list] { return list->CellEditor() == nullptr; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("EstimatedTime")), QStringLiteral("120"));

        // Tab refuses the same way; Esc then leaves the cell as it was.
        line = openCell();
        ASSERT_NE(line, nullptr);
        line->selectAll();
        TypeText(line, QStringLiteral("2h"));
        QTest::keyClick(line, Qt::Key_Tab);
        QCoreApplication::processEvents();
        ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 2);
        EXPECT_EQ(Boxes.Boxes.Texts().last(), NoDuration.arg(QStringLiteral("2h")));
        ASSERT_EQ(list->CellEditor(), line);
        EXPECT_EQ(line->selectedText(), QStringLiteral("2h"));
        QTest::keyClick(line, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([list] { return list->CellEditor() == nullptr; }));
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("EstimatedTime")), QStringLiteral("120"));
        EXPECT_NE(stored, QStringLiteral("120"));
    });
}

// A text a list cell refuses - 时长 "2h", 提前提醒 "abc", 完成率 "150" - in
// 收集 and the work breakdown, the cell opened by a click on the row
// selected alone or by F2, the typing ended by Enter, Tab, Shift+Tab, Up or
// Down (each would leave the cell): the message
// comes in the real box, which takes the focus until it is answered; the
// editor is still open on the text, selected, and the Task table is as it
// was, byte for byte (no row made, no row touched, every UpdateDT as it
// was). Esc then leaves the cell as it was.
TEST_F(RefusedValues, AListCellRefusesATextHoweverItWasOpenedAndLeft)
{
    const TShortDoubleClick shortDoubleClick;
    Boxes.Boxes.ShowModal = true;
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1400, 800);
        SeedTasks();
        Seed(QStringLiteral("T2"), QStringLiteral("买水泥"), gtdTask, QStringLiteral("P"), 2);
        Seed(QStringLiteral("I1"), QStringLiteral("量房"), gtdInbox, QVariant(), 1);
        Seed(QStringLiteral("I2"), QStringLiteral("找师傅"), gtdInbox, QVariant(), 2);
        // Later: a row written again would carry this time.
        Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(11, 30)));

        const struct {
            const char* Field;
            const char* Typed;
            const QString& Message;
        } cells[] = {
            {"EstimatedTime", "2h", NoDuration},
            {"PreRemindMinute", "abc", NoPreRemind},
            {"CompletedPercent", "150", NoRate},
        };
        // The cases of one list: its row K (and another row O) shown.
        const auto runList = [&](const char* AName, TFamTaskTreeList* AList, const QString& AKey,
                                 const QString& AOther) {
            TListView* view = AList->lstGrid;
            view->horizontalScrollBar()->setValue(0);
            for (const bool byClick : {true, false}) {
                for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Up, Qt::Key_Down}) {
                    for (const auto& c : cells) {
                        const QString typed = QString::fromUtf8(c.Typed);
                        SCOPED_TRACE(std::string(AName) + (byClick ? " click " : " F2 ") + KeyName(key) + " " +
                                     c.Field);
                        const QStringList before = WholeTable(QStringLiteral("Task"));
                        const QModelIndex cell = AList->IndexOfTask(true, AKey, QLatin1String(c.Field));
                        ASSERT_TRUE(cell.isValid());
                        ClickIndex(view, AList->IndexOfTask(true, AOther));
                        if (byClick) {
                            // The row selected alone, then a click on its cell.
                            ClickIndex(view, AList->IndexOfTask(true, AKey));
                            ClickIndex(view, cell);
                            ASSERT_TRUE(WaitFor([AList] { return AList->CellEditor() != nullptr; }));
                            ASSERT_TRUE(view->EditorOpenedByClick());
                        } else {
                            ClickIndex(view, cell);
                            QTest::keyClick(view, Qt::Key_F2);
                        }
                        auto* line = qobject_cast<QLineEdit*>(AList->CellEditor());
                        ASSERT_NE(line, nullptr);
                        ASSERT_EQ(view->currentIndex(), cell);
                        line->selectAll();
                        TypeText(line, typed);
                        const qsizetype asked = Boxes.Boxes.Asked.size();
                        const bool shot = byClick && key == Qt::Key_Return && !TestSupport::ScreensDir().isEmpty();
                        if (shot)
                            Boxes.Boxes.BeforeAnswer = [&](QMessageBox&) {
                                Shot(Main, QStringLiteral("%1-%2-refused-enter-box").arg(QLatin1String(AName),
                                                                                          QLatin1String(c.Field)));
                            };
                        if (key == Qt::Key_Backtab)
                            QTest::keyClick(line, Qt::Key_Tab, Qt::ShiftModifier);
                        else
                            QTest::keyClick(line, key);
                        Boxes.Boxes.BeforeAnswer = nullptr;
                        QCoreApplication::processEvents();
                        ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
                        EXPECT_EQ(Boxes.Boxes.Texts().last(), c.Message.arg(typed));
                        EXPECT_TRUE(Boxes.Boxes.WasActive.last()) << "the box took the focus";
                        ASSERT_EQ(AList->CellEditor(), line) << "the editor stays open";
                        EXPECT_TRUE(line->isVisible());
                        EXPECT_EQ(view->currentIndex(), cell);
                        EXPECT_EQ(line->text(), typed);
                        EXPECT_EQ(line->selectedText(), typed);
                        // Where the next keys go once the window is active again.
                        EXPECT_EQ(line->window()->focusWidget(), line);
                        EXPECT_EQ(WholeTable(QStringLiteral("Task")), before);
                        if (shot)
                            Shot(Main, QStringLiteral("%1-%2-refused-enter").arg(QLatin1String(AName),
                                                                                 QLatin1String(c.Field)));
                        QTest::keyClick(line, Qt::Key_Escape);
                        EXPECT_TRUE(WaitFor([AList] { return AList->CellEditor() == nullptr; }));
                        QCoreApplication::processEvents();
                        EXPECT_EQ(WholeTable(QStringLiteral("Task")), before);
                    }
                }
            }
        };

        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        ClickNode(inbox->FFamFolderTreeView, true, AccountRootID(true));
        Click(inbox->brbRefresh);
        runList("inbox", inbox->FFamInbox, QStringLiteral("I1"), QStringLiteral("I2"));
        auto* projects = Open<TFmProjectWBS>(nviProject);
        ASSERT_NE(projects, nullptr);
        ClickNode(projects->FFamFolderTreeView, true, QStringLiteral("P"));
        runList("work-breakdown", projects->FFamProjectWBS, QStringLiteral("T"), QStringLiteral("T2"));
    });
}

// A refused cell still open when the main window's close button is pressed:
// the close question (关闭提示) comes alone, one box at a time. A text
// already refused and told is not told again; one not read yet is told
// once the question has gone (取消), never on top of it.
TEST_F(RefusedValues, ACellsRefusalAndTheCloseQuestionComeOneAtATime)
{
    const TShortDoubleClick shortDoubleClick;
    Boxes.Boxes.ShowModal = true;
    RunProgram([&](TFmDaymarkMain& AMain) {
        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        TFamInbox* list = inbox->FFamInbox;
        QTest::mouseClick(list->lstGrid->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        const QString other = NewInboxRow(list, QStringLiteral("other"));
        const QString key = NewInboxRow(list, QStringLiteral("量房"));
        ASSERT_FALSE(key.isEmpty());
        for (const bool toldBefore : {false, true}) {
            SCOPED_TRACE(toldBefore ? "told before" : "not read yet");
            const QStringList before = WholeTable(QStringLiteral("Task"));
            // The other row first: the click on the cell opens nothing itself.
            ClickIndex(list->lstGrid, list->IndexOfTask(true, other));
            ClickIndex(list->lstGrid, list->IndexOfTask(true, key, QStringLiteral("EstimatedTime")));
            QTest::keyClick(list->lstGrid, Qt::Key_F2);
            auto* line = qobject_cast<QLineEdit*>(list->CellEditor());
            ASSERT_NE(line, nullptr);
            line->selectAll();
            TypeText(line, QStringLiteral("2h"));
            if (toldBefore) {
                const qsizetype asked = Boxes.Boxes.Asked.size();
                QTest::keyClick(line, Qt::Key_Return);
                ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
                ASSERT_EQ(list->CellEditor(), line);
            }
            // The window in use, the cell's editor in it with the focus, as
            // when a person reaches for the close button.
            QApplication::setActiveWindow(&AMain);
            QCoreApplication::processEvents();
            ASSERT_TRUE(line->hasFocus());
            const qsizetype asked = Boxes.Boxes.Asked.size();
            qsizetype during = -1;
            bool questioned = false;
            OnModal<TFmCloseDialog>([&](TFmCloseDialog* ADialog) {
                questioned = true;
                // The question took the focus from the cell; its turns go by.
                QTest::qWait(150);
                during = Boxes.Boxes.Asked.size();
                if (toldBefore && !TestSupport::ScreensDir().isEmpty()) {
                    EXPECT_TRUE(TestSupport::SaveScreenshot(ADialog, QStringLiteral("Close-question-over-a-refused-cell.png")));
                }
                QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
            });
            AMain.close();
            ASSERT_TRUE(questioned);
            EXPECT_EQ(during, asked) << "nothing on top of the close question";
            if (!toldBefore)
                WaitFor([&] { return Boxes.Boxes.Asked.size() > asked; });
            QTest::qWait(150);
            ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + (toldBefore ? 0 : 1));
            if (!toldBefore)
                EXPECT_EQ(Boxes.Boxes.Texts().last(), NoDuration.arg(QStringLiteral("2h")));
            EXPECT_TRUE(AMain.isVisible());
            if (list->CellEditor())
                QTest::keyClick(list->CellEditor(), Qt::Key_Escape);
            EXPECT_TRUE(WaitFor([list] { return list->CellEditor() == nullptr; }));
            EXPECT_EQ(WholeTable(QStringLiteral("Task")), before);
        }
    });
}

} // namespace
