// The task editor filled in as a person fills it, and what it stores: the
// duration (时长) follows the start and due dates while it shows what they
// give, a duration of the user's own stays; 标记完成 that the dates refuse
// leaves every control as it was and stores nothing.
#include "ProgramFixture.h"

#include "core/SQLite.Base.h"
#include "forms/Frame.DateTimeFrame.h"
#include "tasks/store/TaskEditForm.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.InboxCirculateEdit.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Frame.InboxView.h"
#include "tasks/ui/Frame.ProjectWBSFrame.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

using namespace ProgramFixture;

class TaskEditorValues : public TProgramTest {
protected:
    // The editor a hot key opened, its subject typed.
    TFmTaskEdit* NewRecord(int AHotKey, const QString& ASubject)
    {
        PressHotKey(AHotKey);
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        if (!editor)
            return nullptr;
        editor->pgcClient->setCurrentWidget(editor->tsProperty);
        QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
        TypeText(editor->mmSubject, ASubject);
        return editor;
    }
    // Text typed over a box's whole text, then Tab.
    static void TypeOver(QWidget* ABox, const QString& AText)
    {
        QTest::mouseClick(ABox, Qt::LeftButton);
        QTest::keyClick(ABox, Qt::Key_A, Qt::ControlModifier);
        TypeText(ABox, AText);
        QTest::keyClick(ABox, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    static QString Seconds(const QDate& ADate, const QTime& ATime)
    {
        return QString::number(QDateTime(ADate, ATime, Qt::UTC).toSecsSinceEpoch());
    }
    // A picture of the window for a person to look at, when pictures are
    // asked for (DAYMARK_SCREENS_DIR).
    static void Shot(QWidget* AWindow, const char* AName)
    {
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(AWindow, QLatin1String(AName) + QStringLiteral(".png")));
        }
    }
    static void SaveAndClose(TFmTaskEdit* AEditor)
    {
        Click(AEditor->brbSaveAndClose);
        EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
    }
    // A stored inbox item opened again by a double-click on its row, its
    // parents opened first (a new item made while a row was selected is
    // that row's child) and the list scrolled back to its first column.
    static TFmTaskEdit* Reopen(TFmInbox* AInbox, const QString& AKey)
    {
        TFamInbox* list = AInbox->FFamInbox;
        const QModelIndex row = list->IndexOfTask(true, AKey);
        EXPECT_TRUE(row.isValid());
        if (!row.isValid())
            return nullptr;
        for (QModelIndex p = row.parent(); p.isValid(); p = p.parent())
            list->lstGrid->expand(p.siblingAtColumn(0));
        list->lstGrid->horizontalScrollBar()->setValue(0);
        ClickIndex(list->lstGrid, row);
        EXPECT_EQ(list->lstGrid->currentIndex().row(), row.row());
        QTest::mouseDClick(list->lstGrid->viewport(), Qt::LeftButton, {}, list->lstGrid->visualRect(row).center());
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        if (editor)
            editor->pgcClient->setCurrentWidget(editor->tsProperty);
        return editor;
    }
};

// 完成率 typed 100 fills an empty 完成时间 (and an empty start) with the
// current time; a rate typed after it that is no longer 100 takes that
// automatic completion back with it, and a rate of 0 the automatic start:
// 保存 then stores what the window shows, asking nothing, also for a task
// whose start lies after the time the completion was filled with. A date
// the user set stays whatever the rate does.
TEST_F(TaskEditorValues, AnAutomaticDateGoesWithTheRateThatSetIt)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1400, 800);
        const qint64 later = QDateTime(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC).toSecsSinceEpoch();
        const qint64 stamp = 1700000000;
        const auto seed = [stamp](const QString& AKey, const QString& ASubject, int AKind, const QVariant& AParent,
                                  const QVariant& AStart) {
            DataMgrCenter()->GetDMSQLite(true)->SQLExce(
                QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, "
                               "Quadrant, OrderIndex, ParentID, StartDT, DeleteFlag, CreateDT, UpdateDT, "
                               "ClientModify) VALUES (:k, :s, :g, 2, 1, 0, 0, 1, :p, :start, 0, :c, :c, 0)"),
                {{QStringLiteral("k"), AKey},
                 {QStringLiteral("s"), ASubject},
                 {QStringLiteral("g"), AKind},
                 {QStringLiteral("p"), AParent},
                 {QStringLiteral("start"), AStart},
                 {QStringLiteral("c"), stamp}});
        };
        seed(QStringLiteral("P"), QStringLiteral("装修"), gtdProject, QVariant(), QVariant());
        seed(QStringLiteral("T"), QStringLiteral("验收"), gtdTask, QStringLiteral("P"), later);
        seed(QStringLiteral("U"), QStringLiteral("结账"), gtdTask, QStringLiteral("P"), QVariant());
        DataMgrCenter()->DataMgr<TDataMgrFolderProject>(dmFolderProject)->LoadFolderProject(false);
        auto* projects = Open<TFmProjectWBS>(nviProject);
        ASSERT_NE(projects, nullptr);
        ClickNode(projects->FFamFolderTreeView, true, QStringLiteral("P"));
        TFamProjectWBS* wbs = projects->FFamProjectWBS;
        // The task opened by a double click on its row.
        const auto open = [wbs](const QString& AKey) -> TFmTaskEdit* {
            const QModelIndex row = wbs->IndexOfTask(true, AKey);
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
        };
        const auto date = [](TFamDateTime* APicker) { return APicker->DateTimeValue().toString(Qt::ISODate); };
        const QString now = QStringLiteral("2026-12-14T10:00:00Z");
        const qsizetype asked = Boxes.Boxes.Asked.size();

        // A start after now: 100 fills the completion with now, 50 takes
        // it back; the start stays.
        TFmTaskEdit* editor = open(QStringLiteral("T"));
        ASSERT_NE(editor, nullptr);
        TypeOver(editor->cbbCompletedPercent->lineEdit(), QStringLiteral("100"));
        EXPECT_EQ(editor->cbbStatus->currentIndex() + 1, int(tstCompleted));
        EXPECT_EQ(date(editor->fdtEndDT), now);
        TypeOver(editor->cbbCompletedPercent->lineEdit(), QStringLiteral("50"));
        EXPECT_EQ(editor->cbbStatus->currentIndex() + 1, int(tstDoing));
        EXPECT_EQ(date(editor->fdtEndDT), QString()) << "the automatic completion went with the 100";
        EXPECT_EQ(date(editor->fdtStartDT), QStringLiteral("2026-12-20T09:00:00Z"));
        Shot(editor, "TaskEdit-rate-taken-back");
        SaveAndClose(editor);
        EXPECT_EQ(Boxes.Boxes.Texts().mid(asked), QStringList()) << "nothing refused";
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("T"), QStringLiteral("CompletedPercent")),
                  QStringLiteral("50"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("T"), QStringLiteral("Status")),
                  QString::number(tstDoing));
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("T"), QStringLiteral("EndDT")), QStringLiteral("<null>"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("T"), QStringLiteral("StartDT")), QString::number(later));

        // No dates: 100 fills both, 50 takes the completion back, 0 the
        // start; a completion the user typed stays through all of it.
        editor = open(QStringLiteral("U"));
        ASSERT_NE(editor, nullptr);
        TypeOver(editor->cbbCompletedPercent->lineEdit(), QStringLiteral("100"));
        EXPECT_EQ(date(editor->fdtStartDT), now);
        EXPECT_EQ(date(editor->fdtEndDT), now);
        TypeOver(editor->cbbCompletedPercent->lineEdit(), QStringLiteral("50"));
        EXPECT_EQ(date(editor->fdtStartDT), now);
        EXPECT_EQ(date(editor->fdtEndDT), QString());
        TypeOver(editor->cbbCompletedPercent->lineEdit(), QStringLiteral("0"));
        EXPECT_EQ(editor->cbbStatus->currentIndex() + 1, int(tstNoBegin));
        EXPECT_EQ(date(editor->fdtStartDT), QString());
        TypeDate(editor->fdtEndDT, QStringLiteral("2026-12-18 17:00"));
        TypeOver(editor->cbbCompletedPercent->lineEdit(), QStringLiteral("100"));
        TypeOver(editor->cbbCompletedPercent->lineEdit(), QStringLiteral("50"));
        EXPECT_EQ(date(editor->fdtEndDT), QStringLiteral("2026-12-18T17:00:00Z")) << "the user's own date";
        SaveAndClose(editor);
        EXPECT_EQ(Boxes.Boxes.Texts().mid(asked), QStringList());
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("U"), QStringLiteral("EndDT")),
                  Seconds(QDate(2026, 12, 18), QTime(17, 0)));
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("U"), QStringLiteral("CompletedPercent")),
                  QStringLiteral("50"));
    });
}

// The duration box follows the dates while it shows what they give (or
// nothing); a duration typed or chosen, or stored and different from what
// the dates give, stays until the user changes the box.
TEST_F(TaskEditorValues, TheDurationFollowsTheDatesOnlyWhileItShowsWhatTheyGive)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        const QString task = QStringLiteral("EstimatedTime");

        // Computed: the empty box takes what the dates give and follows
        // them.
        TFmTaskEdit* editor = NewRecord(1, QStringLiteral("写周报"));
        ASSERT_NE(editor, nullptr);
        TypeDate(editor->fdtStartDT, QStringLiteral("2027-01-04 10:00"));
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-05 09:00"));
        EXPECT_EQ(editor->cbbEstimatedTime->currentText(), QStringLiteral("23小时"));
        Shot(editor, "TaskEdit-duration-23h");
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-06 09:00"));
        EXPECT_EQ(editor->cbbEstimatedTime->currentText(), QStringLiteral("1天23小时"));
        SaveAndClose(editor);
        const QString computed = KeyOf(QStringLiteral("写周报"));
        ASSERT_FALSE(computed.isEmpty());
        EXPECT_EQ(Stored(QStringLiteral("Task"), computed, task), QStringLiteral("2820"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), computed, QStringLiteral("StartDT")),
                  Seconds(QDate(2027, 1, 4), QTime(10, 0)));
        EXPECT_EQ(Stored(QStringLiteral("Task"), computed, QStringLiteral("ScheduleDT")),
                  Seconds(QDate(2027, 1, 6), QTime(9, 0)));

        // Typed 90, then the dates set and changed: 90 stays, also after
        // the dates once gave 90 themselves (11:30).
        editor = NewRecord(1, QStringLiteral("整理发票"));
        ASSERT_NE(editor, nullptr);
        TypeOver(editor->cbbEstimatedTime->lineEdit(), QStringLiteral("90"));
        TypeDate(editor->fdtStartDT, QStringLiteral("2027-01-04 10:00"));
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-04 11:30"));
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-05 09:00"));
        TypeDate(editor->fdtStartDT, QStringLiteral("2027-01-04 08:00"));
        EXPECT_EQ(editor->cbbEstimatedTime->currentText(), QStringLiteral("1小时30分"));
        Shot(editor, "TaskEdit-duration-typed");
        SaveAndClose(editor);
        const QString typed = KeyOf(QStringLiteral("整理发票"));
        ASSERT_FALSE(typed.isEmpty());
        EXPECT_EQ(Stored(QStringLiteral("Task"), typed, task), QStringLiteral("90"));

        // Chosen from the list (3天) with a start only: setting the due
        // date leaves it.
        editor = NewRecord(1, QStringLiteral("装修"));
        ASSERT_NE(editor, nullptr);
        TypeDate(editor->fdtStartDT, QStringLiteral("2027-01-04 10:00"));
        TypeOver(editor->cbbEstimatedTime->lineEdit(), QStringLiteral("3天"));
        SaveAndClose(editor);
        const QString chosen = KeyOf(QStringLiteral("装修"));
        ASSERT_FALSE(chosen.isEmpty());
        EXPECT_EQ(Stored(QStringLiteral("Task"), chosen, task), QStringLiteral("4320"));

        // Stored and different from what the dates give: each survives a
        // change of the dates, also a due date taken away and set again.
        const struct {
            const QString& Key;
            int Minutes;
        } stored[] = {{typed, 90}, {chosen, 4320}};
        for (const auto& k : stored) {
            SCOPED_TRACE(k.Minutes);
            editor = Reopen(inbox, k.Key);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->cbbEstimatedTime->currentText(), TTaskEditForm::MinutesDisplay(k.Minutes));
            TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-12-31 18:00"));
            EXPECT_EQ(editor->cbbEstimatedTime->currentText(), TTaskEditForm::MinutesDisplay(k.Minutes));
            Shot(editor, "TaskEdit-duration-stored-stays");
            TDateEdit* due = editor->fdtScheduleDT->deDate;
            due->setFocus(Qt::TabFocusReason);
            QTest::keyClick(due, Qt::Key_Delete);
            EXPECT_TRUE(due->IsEmpty());
            TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-10 12:00"));
            EXPECT_EQ(editor->cbbEstimatedTime->currentText(), TTaskEditForm::MinutesDisplay(k.Minutes));
            SaveAndClose(editor);
            EXPECT_EQ(Stored(QStringLiteral("Task"), k.Key, task), QString::number(k.Minutes));
            EXPECT_EQ(Stored(QStringLiteral("Task"), k.Key, QStringLiteral("ScheduleDT")),
                      Seconds(QDate(2027, 1, 10), QTime(12, 0)));
        }

        // Stored and equal to what the dates give: it follows them, and a
        // due date taken away takes it with it; emptied by the user, the
        // box follows again.
        editor = Reopen(inbox, computed);
        ASSERT_NE(editor, nullptr);
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-05 09:00"));
        EXPECT_EQ(editor->cbbEstimatedTime->currentText(), QStringLiteral("23小时"));
        Shot(editor, "TaskEdit-duration-follows");
        TDateEdit* due = editor->fdtScheduleDT->deDate;
        due->setFocus(Qt::TabFocusReason);
        QTest::keyClick(due, Qt::Key_Delete);
        EXPECT_EQ(editor->cbbEstimatedTime->currentText(), QString());
        Shot(editor, "TaskEdit-duration-due-cleared");
        TypeOver(editor->cbbEstimatedTime->lineEdit(), QStringLiteral("45"));
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-04 12:00"));
        EXPECT_EQ(editor->cbbEstimatedTime->currentText(), QStringLiteral("45分"));
        QLineEdit* duration = editor->cbbEstimatedTime->lineEdit();
        QTest::mouseClick(duration, Qt::LeftButton);
        QTest::keyClick(duration, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(duration, Qt::Key_Delete);
        QTest::keyClick(duration, Qt::Key_Tab);
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-04 12:30"));
        EXPECT_EQ(editor->cbbEstimatedTime->currentText(), TTaskEditForm::MinutesDisplay(150));
        SaveAndClose(editor);
        EXPECT_EQ(Stored(QStringLiteral("Task"), computed, task), QStringLiteral("150"));
    });
}

// The duration box is edited as the bare number of minutes: entering it
// shows the number (nothing below 1), leaving it the display text again,
// and neither counts as a change; a number typed is the minutes stored, a
// date changed meanwhile shows its number there. The same for the task
// editor (a stored duration, an empty one, dates changed by 现在) and the
// recurring template editor (its times of day).
TEST_F(TaskEditorValues, TheDurationBoxShowsTheBareNumberWhileTheUserIsInIt)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        const QString task = QStringLiteral("Task");
        const QString minutesColumn = QStringLiteral("EstimatedTime");
        QComboBox* box = nullptr;
        TFmTaskEdit* editor = nullptr;
        // A click into the box, or Tab out of it; each step's text and
        // whether the save buttons are on.
        const auto enter = [&] {
            QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
            QCoreApplication::processEvents();
        };
        const auto leave = [&] {
            QTest::keyClick(box->lineEdit(), Qt::Key_Tab);
            QCoreApplication::processEvents();
        };
        const auto type = [&](const QString& AText) {
            QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
            TypeText(box->lineEdit(), AText);
        };
        const auto saveButtons = [&] {
            return QStringLiteral("%1/%2").arg(editor->brbSaveAndClose->isEnabled() ? "on" : "off",
                                               editor->brbSaveAndNew->isEnabled() ? "on" : "off");
        };

        // Stored 2700 (typed into a new task), opened again.
        editor = NewRecord(1, QStringLiteral("读三本书"));
        ASSERT_NE(editor, nullptr);
        box = editor->cbbEstimatedTime;
        enter();
        EXPECT_EQ(box->currentText(), QString()) << "an empty duration shows nothing";
        type(QStringLiteral("2700"));
        EXPECT_EQ(box->currentText(), QStringLiteral("2700"));
        leave();
        EXPECT_EQ(box->currentText(), QStringLiteral("1天21小时"));
        SaveAndClose(editor);
        const QString key = KeyOf(QStringLiteral("读三本书"));
        ASSERT_FALSE(key.isEmpty());
        ASSERT_EQ(Stored(task, key, minutesColumn), QStringLiteral("2700"));

        editor = Reopen(inbox, key);
        ASSERT_NE(editor, nullptr);
        box = editor->cbbEstimatedTime;
        const struct {
            const char* Step;
            const char* Typed; // typed over the text, before the step
            const char* Shown;
            const char* Buttons;
        } steps[] = {
            {"loaded", nullptr, "1天21小时", "off/off"},
            {"enter", nullptr, "2700", "off/off"},
            {"leave", nullptr, "1天21小时", "off/off"},
            {"enter", nullptr, "2700", "off/off"},
            {"leave", nullptr, "1天21小时", "off/off"},
            {"enter", nullptr, "2700", "off/off"},
            {"leave", "90", "1小时30分", "on/on"},
            {"enter", nullptr, "90", "on/on"},
            {"leave", nullptr, "1小时30分", "on/on"},
        };
        for (const auto& s : steps) {
            SCOPED_TRACE(std::string(s.Step) + " " + s.Shown);
            if (s.Typed)
                type(QString::fromUtf8(s.Typed));
            if (std::string(s.Step) == "enter")
                enter();
            else if (std::string(s.Step) == "leave")
                leave();
            EXPECT_EQ(box->currentText(), QString::fromUtf8(s.Shown));
            EXPECT_EQ(saveButtons(), QLatin1String(s.Buttons));
            if (std::string(s.Step) == "enter")
                Shot(editor, "TaskEdit-duration-bare");
        }
        SaveAndClose(editor);
        EXPECT_EQ(Stored(task, key, minutesColumn), QStringLiteral("90"));

        // Text that is no duration is refused: the message, the text kept
        // (Tab stays in it, also once left) and the minutes held stay what
        // the box holds.
        editor = Reopen(inbox, key);
        ASSERT_NE(editor, nullptr);
        box = editor->cbbEstimatedTime;
        enter();
        type(QStringLiteral("一小时"));
        const qsizetype asked = Boxes.Boxes.Asked.size();
        leave();
        ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
        EXPECT_EQ(Boxes.Boxes.Texts().last(),
                  QStringLiteral("“一小时”不是时长：请写成如“25分”“2小时”“1天21小时”或分钟数，原来的值保持不变"));
        EXPECT_TRUE(box->hasFocus());
        EXPECT_EQ(box->currentText(), QStringLiteral("一小时"));
        QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
        EXPECT_EQ(box->currentText(), QStringLiteral("一小时"));
        EXPECT_EQ(editor->cbbEstimatedTime->Minutes(), 90);
        // Nothing changed: nothing to save, and closing asks nothing.
        EXPECT_EQ(saveButtons(), QStringLiteral("off/off"));
        Click(editor->brbClose);
        EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        EXPECT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
        EXPECT_EQ(Stored(task, key, minutesColumn), QStringLiteral("90"));

        // A preset chosen from the list while in the box: its minutes.
        editor = Reopen(inbox, key);
        ASSERT_NE(editor, nullptr);
        box = editor->cbbEstimatedTime;
        enter();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 2));
        ASSERT_TRUE(WaitFor([box] { return box->view()->isVisible(); }));
        const QModelIndex eightHours = box->model()->index(1, 0);
        ASSERT_EQ(eightHours.data().toString(), QStringLiteral("8小时"));
        // The list takes a click only once a double-click's time has passed.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, {}, box->view()->visualRect(eightHours).center());
        ASSERT_TRUE(WaitFor([box] { return !box->view()->isVisible(); }));
        EXPECT_TRUE(box->hasFocus());
        leave();
        EXPECT_EQ(box->currentText(), QStringLiteral("8小时"));
        EXPECT_EQ(saveButtons(), QStringLiteral("on/on"));
        SaveAndClose(editor);
        EXPECT_EQ(Stored(task, key, minutesColumn), QStringLiteral("480"));

        // A date changed by 现在 while the user is in the box: the number
        // the dates now give, the display text once the box is left.
        editor = NewRecord(1, QStringLiteral("出差"));
        ASSERT_NE(editor, nullptr);
        box = editor->cbbEstimatedTime;
        TypeDate(editor->fdtStartDT, QStringLiteral("2026-12-14 8:00"));
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2026-12-15 9:00"));
        EXPECT_EQ(box->currentText(), QStringLiteral("1天1小时"));
        enter();
        EXPECT_EQ(box->currentText(), QStringLiteral("1500"));
        QTest::mouseClick(editor->fdtStartDT->btnNow, Qt::LeftButton); // the clock stands at 10:00
        EXPECT_TRUE(box->hasFocus());
        EXPECT_EQ(box->currentText(), QStringLiteral("1380"));
        leave();
        EXPECT_EQ(box->currentText(), QStringLiteral("23小时"));
        SaveAndClose(editor);
        EXPECT_EQ(Stored(task, KeyOf(QStringLiteral("出差")), minutesColumn), QStringLiteral("1380"));

        // The recurring template editor: entered before anything changed,
        // then the times of day give 90, then 45 typed.
        ShowTemplates(inbox);
        Click(inbox->brbNewInboxCirculate);
        auto* circulate = WaitForWindow<TFmInboxCirculateEdit>();
        ASSERT_NE(circulate, nullptr);
        editor = circulate;
        box = circulate->cbbEstimatedTime;
        ASSERT_EQ(saveButtons(), QStringLiteral("off/off"));
        enter();
        EXPECT_EQ(box->currentText(), QString());
        leave();
        EXPECT_EQ(saveButtons(), QStringLiteral("off/off"));
        QTest::mouseClick(circulate->mmSubject->viewport(), Qt::LeftButton);
        TypeText(circulate->mmSubject, QStringLiteral("晨会"));
        for (const auto& [time, text] : {std::pair{circulate->cbbStartDT, QStringLiteral("9:00")},
                                         std::pair{circulate->cbbEndDT, QStringLiteral("10:30")}}) {
            QTest::mouseClick(time->lineEdit(), Qt::LeftButton);
            QTest::keyClick(time->lineEdit(), Qt::Key_A, Qt::ControlModifier);
            TypeText(time->lineEdit(), text);
            QTest::keyClick(time->lineEdit(), Qt::Key_Tab);
        }
        EXPECT_EQ(box->currentText(), QStringLiteral("1小时30分"));
        enter();
        EXPECT_EQ(box->currentText(), QStringLiteral("90"));
        Shot(circulate, "InboxCirculateEdit-duration-bare");
        leave();
        EXPECT_EQ(box->currentText(), QStringLiteral("1小时30分"));
        enter();
        type(QStringLiteral("45"));
        leave();
        EXPECT_EQ(box->currentText(), QStringLiteral("45分"));
        Click(circulate->brbSaveAndClose);
        EXPECT_TRUE(WaitFor([] { return Windows<TFmInboxCirculateEdit>().isEmpty(); }));
        EXPECT_EQ(Stored(task, KeyOf(QStringLiteral("晨会")), minutesColumn), QStringLiteral("45"));
    });
}

// The arrow keys in 时长 go from the minutes it holds to the preset after
// (Down) or before (Up) them, shown as the bare number while the user is in
// the box.
TEST_F(TaskEditorValues, TheArrowKeysInTheDurationGoOnFromTheMinutesHeld)
{
    RunProgram([&](TFmDaymarkMain&) {
        TFmTaskEdit* editor = NewRecord(4, QStringLiteral("写年终总结"));
        ASSERT_NE(editor, nullptr);
        QComboBox* box = editor->cbbEstimatedTime;
        TypeOver(box->lineEdit(), QStringLiteral("2天"));
        ASSERT_EQ(box->currentText(), QStringLiteral("2天"));
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        ASSERT_EQ(box->currentText(), QStringLiteral("2880"));
        const struct {
            Qt::Key Key;
            const char* Shown;
        } steps[] = {
            {Qt::Key_Down, "4320"}, {Qt::Key_Up, "2880"}, {Qt::Key_Up, "1440"},
            {Qt::Key_Up, "720"},    {Qt::Key_Down, "1440"},
        };
        for (const auto& step : steps) {
            QTest::keyClick(box->lineEdit(), step.Key);
            EXPECT_EQ(box->currentText(), QLatin1String(step.Shown));
        }
        Shot(editor, "TaskEdit-duration-arrow");
        // Typed and then stepped: from what was typed.
        QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        TypeText(box->lineEdit(), QStringLiteral("5小时"));
        QTest::keyClick(box->lineEdit(), Qt::Key_Down);
        EXPECT_EQ(box->currentText(), QStringLiteral("480"));
        QTest::keyClick(box->lineEdit(), Qt::Key_Tab);
        EXPECT_EQ(box->currentText(), QStringLiteral("8小时"));
        SaveAndClose(editor);
        EXPECT_EQ(Stored(QStringLiteral("Task"), KeyOf(QStringLiteral("写年终总结")), QStringLiteral("EstimatedTime")),
                  QStringLiteral("480"));
    });
}

// 标记完成 with a start after the completion it would set: refused with
// "开始时间不能大于完成时间", every control as it was, nothing stored; with
// the start mended it completes and stores. The clock stands a second
// before midnight, where the completion's minute and the start's meet.
TEST_F(TaskEditorValues, ARefusedMarkCompletedLeavesTheEditorAsItWas)
{
    Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59)));
    RunProgram([&](TFmDaymarkMain&) {
        TFmTaskEdit* editor = NewRecord(4, QStringLiteral("交房租"));
        ASSERT_NE(editor, nullptr);
        TypeDate(editor->fdtStartDT, QStringLiteral("2026-12-15 0:00"));
        TypeDate(editor->fdtScheduleDT, QStringLiteral("2026-12-16 9:00"));
        TypeOver(editor->cbbCompletedPercent->lineEdit(), QStringLiteral("30"));
        // Tab went on into 时长, which shows its bare number while it has the
        // focus; the refusal puts the focus into the completion date.
        QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
        // What the window shows, control by control.
        const auto shown = [editor] {
            return QStringList{editor->cbbStatus->currentText(),
                               editor->cbbCompletedPercent->currentText(),
                               editor->fdtStartDT->DateTimeValue().toString(Qt::ISODate),
                               editor->fdtScheduleDT->DateTimeValue().toString(Qt::ISODate),
                               editor->fdtEndDT->DateTimeValue().toString(Qt::ISODate),
                               editor->fdtEndDT->deDate->text(),
                               editor->fdtEndDT->cbbTime->currentText(),
                               editor->cbbEstimatedTime->currentText(),
                               editor->mmSubject->toPlainText(),
                               editor->brbSaveAndClose->isEnabled() ? QStringLiteral("changed")
                                                                    : QStringLiteral("unchanged")};
        };
        const QStringList before = shown();
        Shot(editor, "TaskEdit-complete-before");
        EXPECT_EQ(before.at(0), QStringLiteral("进行中"));
        EXPECT_EQ(before.at(4), QString()) << "no completion yet";
        const QStringList rows = Tasks();
        const qsizetype asked = Boxes.Boxes.Asked.size();

        Click(editor->brbCompletedTask);
        ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
        EXPECT_EQ(Boxes.Boxes.Texts().last(), QStringLiteral("开始时间不能大于完成时间"));
        EXPECT_EQ(shown(), before);
        Shot(editor, "TaskEdit-complete-refused");
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(Tasks(), rows);
        EXPECT_EQ(KeyOf(QStringLiteral("交房租")), QString());

        // The start in the completion's own minute: it completes.
        TypeDate(editor->fdtStartDT, QStringLiteral("2026-12-14 23:59"));
        Click(editor->brbCompletedTask);
        EXPECT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
        EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        const QString key = KeyOf(QStringLiteral("交房租"));
        ASSERT_FALSE(key.isEmpty());
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("Status")), QString::number(tstCompleted));
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("CompletedPercent")), QStringLiteral("100"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("StartDT")),
                  Seconds(QDate(2026, 12, 14), QTime(23, 59)));
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("EndDT")),
                  Seconds(QDate(2026, 12, 14), QTime(23, 59)));
    });
}

} // namespace
