// A time of day typed into any time box of the program as people write
// times, read by one reader: "0825", "930", "8:25" and "08:25" are 8:25 and
// 9:30, "7" is 7:00, "12:5" 12:05, "9:" 9:00, full-width digits count, a
// blank around it is no matter (also when pasted), seconds are dropped;
// "2400", "8:60", ":30", "9点" and an emptied box are no time: refused in
// sight with a message that names it, the text kept, selected, the box
// holding the time it held, and nothing saved while it shows (the save
// tells it again). The same in every time box - the reminder editor's
// 提醒时间, the task editor's start, due and end times, the recurring
// template's times of day and its reminder, the calendar's working hours
// in the task options - and in the date box's time after the date.
// A refused value typed into a dialog and followed by a click on 确定 or
// 保存 (no Tab), by a press held while the message comes, or by Enter:
// the dialog stays open, told once, nothing stored. Working hours that end
// before they begin are refused. A once-only reminder is listed with its
// time of day.
// Message boxes here are the real ones, run modally: they take the focus
// from the window that asked, as a person's box does. Where the focus is
// afterwards is the window's focus widget (the offscreen platform does not
// give the activation back as a window manager does).
#include "ProgramFixture.h"

#include "core/ProjectTaskOptions.h"
#include "forms/Frame.DateTimeFrame.h"
#include "forms/TypedComboBox.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.InboxCirculateEdit.h"
#include "tasks/ui/Form.ProjectTaskOptions.h"
#include "tasks/ui/Form.Remind.h"
#include "tasks/ui/Form.RemindEdit.h"
#include "tasks/ui/Form.TaskCirculateEdit.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Frame.Remind.h"
#include "tasks/ui/Frame.RemindRule.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

#include <functional>

namespace {

using namespace ProgramFixture;

// What is typed, and the time it gives (invalid: refused). Pasted: put in
// with Ctrl+V from the clipboard, not typed key by key.
const struct TTyped {
    const char* Text;
    QTime Time;
    bool Pasted = false;
} Typed[] = {
    {" 9:00 ", QTime(9, 0), true}, {"9点", QTime(), true},  {"", QTime()},          {"930", QTime(9, 30)},
    {"9:", QTime(9, 0)},           {"９：３０", QTime(9, 30)}, {"9:30:45", QTime(9, 30)}, {"2400", QTime()},
    {"8:60", QTime()},             {":30", QTime()},         {"0825", QTime(8, 25)},  {"7", QTime(7, 0)},
    {"12:5", QTime(12, 5)},
};

QString NoTime(const QString& ATyped)
{
    return ATyped.trimmed().isEmpty()
               ? QStringLiteral("请填写时间：写成如“8:25”“0825”或“8”（时0-23，分0-59），原来的时间保持不变")
               : QStringLiteral("“%1”不是时间：请写成如“8:25”“0825”或“8”（时0-23，分0-59），原来的时间保持不变")
                     .arg(ATyped.simplified());
}

class TypedTimes : public TProgramTest {
protected:
    void SetUp() override
    {
        TProgramTest::SetUp();
        Boxes.Boxes.ShowModal = true;
    }
    void TearDown() override
    {
        // Each box took the focus before it was answered.
        EXPECT_FALSE(Boxes.Boxes.WasActive.contains(false));
        TProgramTest::TearDown();
    }
    // The text put over a box's whole text as a person does: a click into
    // it, Ctrl+A, Delete, then the keys or the paste (where the focus is).
    static void PutText(QComboBox* ABox, const QString& AText, bool APasted)
    {
        QTest::mouseClick(ABox->lineEdit(), Qt::LeftButton);
        QWidget* focus = FocusedIn(ABox);
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(focus, Qt::Key_Delete);
        if (APasted) {
            QApplication::clipboard()->setText(AText);
            QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
        } else {
            TypeText(focus, AText);
        }
    }
    // The case put into the box, then Tab; answers whether it was refused
    // with its message, checking that the box then keeps the refused text,
    // selected, with the focus, while it holds the time it held, or shows
    // the time read.
    bool TypeTime(TTimeComboBox* ABox, const TTyped& ACase)
    {
        const QTime held = ABox->Time();
        const QString text = QString::fromUtf8(ACase.Text);
        const qsizetype asked = Boxes.Boxes.Asked.size();
        PutText(ABox, text, ACase.Pasted);
        QTest::keyClick(FocusedIn(ABox), Qt::Key_Tab);
        QCoreApplication::processEvents();
        const bool refused = Boxes.Boxes.Asked.size() > asked;
        EXPECT_EQ(refused, !ACase.Time.isValid());
        if (refused) {
            EXPECT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
            EXPECT_EQ(Boxes.Boxes.Texts().last(), NoTime(text));
            EXPECT_EQ(FocusedIn(ABox), ABox) << "Tab stays in the box";
            EXPECT_EQ(ABox->currentText(), text) << "the text is kept";
            EXPECT_EQ(ABox->lineEdit()->selectedText(), text);
            EXPECT_TRUE(ABox->Refused());
            EXPECT_EQ(ABox->Time(), held);
        } else {
            EXPECT_EQ(ABox->currentText(), TFamDateTime::FormatTime(ACase.Time.hour(), ACase.Time.minute()));
            EXPECT_EQ(ABox->Time(), ACase.Time);
        }
        return refused;
    }
    // A save clicked while a refused text shows: told again, the window
    // stays open.
    void SaveIsRefused(QWidget* AWindow, QAction* ASave, const TTyped& ACase)
    {
        const qsizetype asked = Boxes.Boxes.Asked.size();
        Click(ASave);
        QCoreApplication::processEvents();
        ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
        EXPECT_EQ(Boxes.Boxes.Texts().last(), NoTime(QString::fromUtf8(ACase.Text)));
        EXPECT_TRUE(AWindow->isVisible());
    }
    static void Shot(QWidget* AWindow, const QString& AName)
    {
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(AWindow, AName + QStringLiteral(".png")));
        }
    }
    // The last box asked, built as the real one, and the window below it.
    void ShotTold(QWidget* AWindow, const QString& AName)
    {
        if (TestSupport::ScreensDir().isEmpty() || Boxes.Boxes.Asked.isEmpty())
            return;
        Shot(AWindow, AName);
        const std::unique_ptr<QMessageBox> box = TQtMessageBoxes::Build(Boxes.Boxes.Asked.last());
        Shot(box.get(), AName + QStringLiteral("-message"));
        box->hide();
    }
    static QString Seconds(const QDate& ADate, const QTime& ATime)
    {
        return QString::number(QDateTime(ADate, ATime, Qt::UTC).toSecsSinceEpoch());
    }
    // Ends an editor without saving: 关闭, and No to the question whether
    // to save its changes (the reminder editor asks none), which is the
    // one box it shows: a refused text it still shows stops no close.
    void CloseUnsaved(QWidget* AEditor, QAction* AClose, bool AAsks = true)
    {
        const qsizetype asked = Boxes.Boxes.Asked.size();
        if (AAsks)
            Boxes.Boxes.PushAnswer(idNo);
        Click(AClose);
        EXPECT_TRUE(WaitFor([AEditor] { return !AEditor->isVisible(); }));
        EXPECT_EQ(Boxes.Boxes.Asked.size(), asked + (AAsks ? 1 : 0));
    }
};

TEST_F(TypedTimes, TheReminderTime)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* reminders = Open<TFmRemind>(nviRemind);
        ASSERT_NE(reminders, nullptr);
        int row = 0;
        for (const TTyped& c : Typed) {
            SCOPED_TRACE(c.Text);
            Click(reminders->brbNewRemind);
            auto* editor = WaitForWindow<TFmRemindEdit>();
            ASSERT_NE(editor, nullptr);
            TFamRemindRule* rule = editor->FamRule;
            const QString subject = QStringLiteral("提醒 %1").arg(++row);
            QTest::mouseClick(rule->edtSubject, Qt::LeftButton);
            TypeText(rule->edtSubject, subject);
            QTest::mouseClick(rule->rbDayRemind, Qt::LeftButton);
            // At a time of day, not when the program starts.
            QTest::mouseClick(rule->chbRemindWithStart, Qt::LeftButton);
            ASSERT_TRUE(rule->teRemindTime->isEnabled());
            const QString stored =
                QStringLiteral("SELECT RemindHour || ':' || RemindMinute FROM Remind WHERE Subject = '%1'").arg(subject);
            if (TypeTime(rule->teRemindTime, c)) {
                if (row == 2)
                    ShotTold(editor, QStringLiteral("RemindEdit-refused-time"));
                SaveIsRefused(editor, editor->brbSaveAndClose, c);
                CloseUnsaved(editor, editor->brbClose, false);
                EXPECT_EQ(Column(stored), QStringList());
                continue;
            }
            Click(editor->brbSaveAndClose);
            EXPECT_TRUE(WaitFor([editor] { return !editor->isVisible(); }));
            EXPECT_EQ(Column(stored), QStringList{QStringLiteral("%1:%2").arg(c.Time.hour()).arg(c.Time.minute())});
        }
    });
}

// The task editor's start, due and end times, and the end date box with a
// time typed after the date: the same answers. The date box reads a date
// alone ("" after it) as the date without a time of day, and tells its
// refusal naming the time after the date.
TEST_F(TypedTimes, TheTaskEditorsTimesAndTheDateBoxsTime)
{
    const QDate day(2027, 1, 4);
    RunProgram([&](TFmDaymarkMain&) {
        int row = 0;
        for (const TTyped& c : Typed) {
            SCOPED_TRACE(c.Text);
            PressHotKey(4);
            TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
            ASSERT_NE(editor, nullptr);
            editor->pgcClient->setCurrentWidget(editor->tsProperty);
            const QString subject = QStringLiteral("时间 %1").arg(++row);
            QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
            TypeText(editor->mmSubject, subject);

            // The date box: the date, a blank, the time.
            TDateEdit* endDate = editor->fdtEndDT->deDate;
            const qsizetype asked = Boxes.Boxes.Asked.size();
            TypeIntoDate(endDate, day.toString(Qt::ISODate) + QLatin1Char(' ') + QString::fromUtf8(c.Text));
            QTest::keyClick(endDate, Qt::Key_Tab);
            QCoreApplication::processEvents();
            const bool alone = QString::fromUtf8(c.Text).trimmed().isEmpty();
            if (c.Time.isValid() || alone) {
                EXPECT_EQ(Boxes.Boxes.Asked.size(), asked);
                EXPECT_EQ(editor->fdtEndDT->DateTimeValue(),
                          QDateTime(day, alone ? QTime(0, 0) : c.Time, Qt::UTC));
            } else {
                // Told as the time it is, the text kept; Esc drops it.
                const QString typed = day.toString(Qt::ISODate) + QLatin1Char(' ') + QString::fromUtf8(c.Text);
                ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
                EXPECT_EQ(Boxes.Boxes.Texts().last(),
                          QStringLiteral("“%1”中日期后的“%2”不是时间：请写成如“8:25”“0825”或“8”（时0-23，分0-59），"
                                         "日期保持不变")
                              .arg(typed.simplified(), QString::fromUtf8(c.Text).simplified()));
                EXPECT_TRUE(endDate->Refused());
                EXPECT_EQ(endDate->text(), typed);
                EXPECT_TRUE(endDate->IsEmpty());
                QTest::keyClick(endDate, Qt::Key_Escape);
                EXPECT_FALSE(endDate->Refused());
                EXPECT_TRUE(endDate->IsEmpty());
            }

            // The time boxes of the start and due pickers.
            bool refused = false;
            for (TFamDateTime* picker : {editor->fdtStartDT, editor->fdtScheduleDT}) {
                TypeDate(picker, day.toString(Qt::ISODate));
                refused = TypeTime(picker->cbbTime, c);
            }
            if (row == 1)
                Shot(editor, QStringLiteral("TaskEdit-typed-times"));
            if (refused) {
                SaveIsRefused(editor, editor->brbSaveAndClose, c);
                CloseUnsaved(editor, editor->brbClose);
                EXPECT_EQ(KeyOf(subject), QString());
                continue;
            }
            Click(editor->brbSaveAndClose);
            EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
            const QString key = KeyOf(subject);
            ASSERT_FALSE(key.isEmpty());
            EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("StartDT")), Seconds(day, c.Time));
            EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("ScheduleDT")), Seconds(day, c.Time));
        }
    });
}

// The template's times of day and the time of its reminder (定时提醒).
TEST_F(TypedTimes, TheRecurringTemplatesTimesOfDay)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        ShowTemplates(inbox);
        int row = 0;
        for (const TTyped& c : Typed) {
            SCOPED_TRACE(c.Text);
            Click(inbox->brbNewInboxCirculate);
            auto* editor = WaitForWindow<TFmInboxCirculateEdit>();
            ASSERT_NE(editor, nullptr);
            const QString subject = QStringLiteral("模板 %1").arg(++row);
            QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
            TypeText(editor->mmSubject, subject);
            QTest::mouseClick(editor->chbRemindDT, Qt::LeftButton);
            ASSERT_TRUE(editor->fdtRemindDT->cbbTime->isEnabled());
            bool refused = false;
            for (TTimeComboBox* box : {editor->cbbStartDT, editor->cbbEndDT, editor->fdtRemindDT->cbbTime})
                refused = TypeTime(box, c);
            if (row == 1)
                Shot(editor, QStringLiteral("InboxCirculateEdit-typed-times"));
            if (refused) {
                SaveIsRefused(editor, editor->brbSaveAndClose, c);
                CloseUnsaved(editor, editor->brbClose);
                EXPECT_EQ(KeyOf(subject), QString());
                continue;
            }
            Click(editor->brbSaveAndClose);
            EXPECT_TRUE(WaitFor([] { return Windows<TFmInboxCirculateEdit>().isEmpty(); }));
            const QString key = KeyOf(subject);
            ASSERT_FALSE(key.isEmpty());
            // A time of day on the empty date.
            const QString stored = Seconds(QDate(1899, 12, 30), c.Time);
            EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("StartDT")), stored);
            EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("EndDT")), stored);
        }
    });
}

TEST_F(TypedTimes, TheCalendarsWorkingHours)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        for (const TTyped& c : Typed) {
            SCOPED_TRACE(c.Text);
            const QTime before = ProjectTaskOptions().DayViewWorkTimeBeginTime();
            bool typed = false;
            OnModal<TFmProjectTaskOptions>([&](TFmProjectTaskOptions* ADialog) {
                ADialog->pgcOptions->setCurrentWidget(ADialog->tsCalendar);
                const bool refused = TypeTime(ADialog->teDayViewWorkTimeBegin, c);
                typed = true;
                const qsizetype asked = Boxes.Boxes.Asked.size();
                QTest::mouseClick(ADialog->btnOk, Qt::LeftButton);
                QCoreApplication::processEvents();
                if (!refused)
                    return;
                // Told again, still open: then left with 取消.
                EXPECT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
                ASSERT_TRUE(ADialog->isVisible());
                QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
            });
            Click(AMain.brbTaskOptions);
            QCoreApplication::processEvents();
            EXPECT_TRUE(typed);
            EXPECT_EQ(ProjectTaskOptions().DayViewWorkTimeBeginTime(), c.Time.isValid() ? c.Time : before);
        }
    });
}

// A refused value in each dialog with a typed box, ended without Tab: by a
// click on its 确定 or 保存, by a press on it held while the message of the
// focus change comes, or by Enter in the box. Each time: told once, with
// its text, the dialog still open on the refused text, selected, nothing
// stored.
TEST_F(TypedTimes, ARefusedValueStopsTheDialogsSaveAndIsTold)
{
    enum TWay { wClick, wHeldPress, wEnter };
    struct TDialog {
        const char* Name;
        // Opens the dialog and runs the body with it, its typed box and its
        // save button; closes it after.
        std::function<void(const std::function<void(QWidget*, QWidget*, QWidget*)>&)> Run;
        const char* Typed;
        QString Message;
        // What its save would change.
        std::function<QString()> Stored;
    };
    const QString noDuration =
        QStringLiteral("“2h”不是时长：请写成如“25分”“2小时”“1天21小时”或分钟数，原来的值保持不变");
    const auto toolButton = [](QAction* AAction) {
        for (QObject* object : AAction->associatedObjects())
            if (auto* button = qobject_cast<QToolButton*>(object); button && button->isVisible())
                return static_cast<QWidget*>(button);
        return static_cast<QWidget*>(nullptr);
    };
    const auto taskRows = [] { return Column(QStringLiteral("SELECT COUNT(*) FROM Task")).join(QString()); };
    // A new task's editor, its subject typed.
    const auto taskEditor = [this] {
        PressHotKey(4);
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        if (editor) {
            editor->pgcClient->setCurrentWidget(editor->tsProperty);
            QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
            TypeText(editor->mmSubject, QStringLiteral("不该保存"));
        }
        return editor;
    };
    // A new template's editor, its subject typed.
    const auto templateEditor = [this] {
        auto* inbox = Open<TFmInbox>(nviInbox);
        ShowTemplates(inbox);
        Click(inbox->brbNewInboxCirculate);
        auto* editor = WaitForWindow<TFmInboxCirculateEdit>();
        if (editor) {
            QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
            TypeText(editor->mmSubject, QStringLiteral("不该保存"));
        }
        return editor;
    };

    RunProgram([&](TFmDaymarkMain& AMain) {
        const TDialog dialogs[] = {
            {"选项 工作时间",
             [&](const auto& ABody) {
                 OnModal<TFmProjectTaskOptions>([&](TFmProjectTaskOptions* ADialog) {
                     QTest::mouseClick(ADialog->pgcOptions->tabBar(), Qt::LeftButton, {},
                                       ADialog->pgcOptions->tabBar()
                                           ->tabRect(ADialog->pgcOptions->indexOf(ADialog->tsCalendar))
                                           .center());
                     // Something else changed, so that 确定 is on.
                     QTest::mouseClick(ADialog->chbDayViewTimeRulerMinutes, Qt::LeftButton);
                     ABody(ADialog, ADialog->teDayViewWorkTimeBegin, ADialog->btnOk);
                     ShotTold(ADialog, QStringLiteral("TaskOptions-refused-working-hours"));
                     QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
                 });
                 Click(AMain.brbTaskOptions);
             },
             "2400", NoTime(QStringLiteral("2400")),
             [] {
                 return ProjectTaskOptions().DayViewWorkTimeBeginTime().toString() +
                        QString::number(ProjectTaskOptions().DayViewTimeRulerMinutes());
             }},
            {"提醒 提醒时间",
             [&](const auto& ABody) {
                 auto* reminders = Open<TFmRemind>(nviRemind);
                 Click(reminders->brbNewRemind);
                 auto* editor = WaitForWindow<TFmRemindEdit>();
                 ASSERT_NE(editor, nullptr);
                 TFamRemindRule* rule = editor->FamRule;
                 QTest::mouseClick(rule->edtSubject, Qt::LeftButton);
                 TypeText(rule->edtSubject, QStringLiteral("不该保存"));
                 QTest::mouseClick(rule->rbDayRemind, Qt::LeftButton);
                 QTest::mouseClick(rule->chbRemindWithStart, Qt::LeftButton);
                 ABody(editor, rule->teRemindTime, toolButton(editor->brbSaveAndClose));
                 CloseUnsaved(editor, editor->brbClose, false);
             },
             "2400", NoTime(QStringLiteral("2400")),
             [] { return Column(QStringLiteral("SELECT COUNT(*) FROM Remind")).join(QString()); }},
            {"自动工作篮 循环开始日期",
             [&](const auto& ABody) {
                 TFmTaskEdit* editor = templateEditor();
                 ASSERT_NE(editor, nullptr);
                 OnModal<TFmTaskCirculateEdit>([&](TFmTaskCirculateEdit* ADialog) {
                     // Something else changed, so that 确定 is on.
                     QTest::mouseClick(ADialog->FamRule->rbWeekRemind, Qt::LeftButton);
                     QTest::mouseClick(ADialog->FamRule->chbWeek[0], Qt::LeftButton);
                     ABody(ADialog, ADialog->FamRule->deRemindStartDate, ADialog->btnOK);
                     QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
                 });
                 Click(editor->brbTaskCirculate);
                 EXPECT_FALSE(editor->ModifyTaskCirculate()) << "the rule left as it was";
                 CloseUnsaved(editor, editor->brbClose);
             },
             "2027-02-30", QStringLiteral("“2027-02-30”不是存在的日子：2027年2月只有28天，日期保持不变"), taskRows},
            {"自动工作篮 上次循环日期",
             [&](const auto& ABody) {
                 TFmTaskEdit* editor = templateEditor();
                 ASSERT_NE(editor, nullptr);
                 OnModal<TFmTaskCirculateEdit>([&](TFmTaskCirculateEdit* ADialog) {
                     QTest::mouseClick(ADialog->FamRule->rbWeekRemind, Qt::LeftButton);
                     QTest::mouseClick(ADialog->FamRule->chbWeek[0], Qt::LeftButton);
                     ABody(ADialog, ADialog->deLastCirculateDT, ADialog->btnOK);
                     QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
                 });
                 Click(editor->brbTaskCirculate);
                 EXPECT_FALSE(editor->ModifyTaskCirculate()) << "the rule left as it was";
                 CloseUnsaved(editor, editor->brbClose);
             },
             "2026-02-30", QStringLiteral("“2026-02-30”不是存在的日子：2026年2月只有28天，日期保持不变"), taskRows},
            {"模板 开始时间",
             [&](const auto& ABody) {
                 TFmTaskEdit* editor = templateEditor();
                 ASSERT_NE(editor, nullptr);
                 ABody(editor, editor->cbbStartDT, toolButton(editor->brbSaveAndClose));
                 CloseUnsaved(editor, editor->brbClose);
             },
             "2400", NoTime(QStringLiteral("2400")), taskRows},
            {"任务 开始时间",
             [&](const auto& ABody) {
                 TFmTaskEdit* editor = taskEditor();
                 ASSERT_NE(editor, nullptr);
                 TypeDate(editor->fdtStartDT, QStringLiteral("2027-01-04"));
                 ABody(editor, editor->fdtStartDT->cbbTime, toolButton(editor->brbSaveAndClose));
                 CloseUnsaved(editor, editor->brbClose);
             },
             "2400", NoTime(QStringLiteral("2400")), taskRows},
            {"任务 时长",
             [&](const auto& ABody) {
                 TFmTaskEdit* editor = taskEditor();
                 ASSERT_NE(editor, nullptr);
                 ABody(editor, editor->cbbEstimatedTime, toolButton(editor->brbSaveAndClose));
                 CloseUnsaved(editor, editor->brbClose);
             },
             "2h", noDuration, taskRows},
        };
        for (const TDialog& d : dialogs) {
            SCOPED_TRACE(d.Name);
            const QString stored = d.Stored();
            bool ran = false;
            d.Run([&](QWidget* AWindow, QWidget* ABox, QWidget* ASave) {
                ran = true;
                ASSERT_NE(ASave, nullptr);
                ASSERT_TRUE(ASave->isEnabled());
                auto* combo = qobject_cast<QComboBox*>(ABox);
                auto* date = qobject_cast<TDateEdit*>(ABox);
                const QString typed = QString::fromUtf8(d.Typed);
                for (const TWay way : {wClick, wHeldPress, wEnter}) {
                    SCOPED_TRACE(int(way));
                    if (combo)
                        PutText(combo, typed, false);
                    else
                        TypeIntoDate(date, typed);
                    const qsizetype asked = Boxes.Boxes.Asked.size();
                    switch (way) {
                    case wClick:
                        // In the active window the press takes the focus
                        // from the box, as a person's click does.
                        QApplication::setActiveWindow(AWindow);
                        QTest::mouseClick(ASave, Qt::LeftButton);
                        break;
                    case wHeldPress:
                        // The message of the focus change comes while the
                        // button is held down.
                        QTest::mousePress(ASave, Qt::LeftButton);
                        QCoreApplication::processEvents();
                        QTest::mouseRelease(ASave, Qt::LeftButton);
                        break;
                    case wEnter: QTest::keyClick(FocusedIn(ABox), Qt::Key_Return); break;
                    }
                    QCoreApplication::processEvents();
                    ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1) << "told once";
                    EXPECT_EQ(Boxes.Boxes.Texts().last(), d.Message);
                    ASSERT_TRUE(AWindow->isVisible());
                    if (combo) {
                        EXPECT_EQ(combo->currentText(), typed);
                        EXPECT_EQ(combo->lineEdit()->selectedText(), typed);
                        EXPECT_EQ(FocusedIn(combo), combo);
                    } else {
                        EXPECT_EQ(date->text(), typed);
                        EXPECT_EQ(date->findChild<QLineEdit*>()->selectedText(), typed);
                        EXPECT_EQ(FocusedIn(date), date);
                    }
                    EXPECT_EQ(d.Stored(), stored);
                }
            });
            EXPECT_TRUE(ran);
            EXPECT_EQ(d.Stored(), stored);
        }
    });
}

// 工作时间 "2400" and at once a click on 确定 in the active dialog: the press
// takes the focus to the button (the refusal's message waits for the focus
// change to be over), the click's save reads the box first. One box, naming
// the text and what is wanted; the dialog stays open on the text.
TEST_F(TypedTimes, AClickOnOkRightAfterARefusedTimeTellsItOnceWithItsText)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        const QTime before = ProjectTaskOptions().DayViewWorkTimeBeginTime();
        bool ran = false;
        OnModal<TFmProjectTaskOptions>([&](TFmProjectTaskOptions* ADialog) {
            ran = true;
            QApplication::setActiveWindow(ADialog);
            QTest::mouseClick(ADialog->pgcOptions->tabBar(), Qt::LeftButton, {},
                              ADialog->pgcOptions->tabBar()
                                  ->tabRect(ADialog->pgcOptions->indexOf(ADialog->tsCalendar))
                                  .center());
            PutText(ADialog->teDayViewWorkTimeBegin, QStringLiteral("2400"), false);
            const qsizetype asked = Boxes.Boxes.Asked.size();
            QTest::mousePress(ADialog->btnOk, Qt::LeftButton);
            EXPECT_TRUE(ADialog->btnOk->hasFocus()) << "the press took the focus, as a person's click does";
            QTest::mouseRelease(ADialog->btnOk, Qt::LeftButton);
            QCoreApplication::processEvents();
            ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1) << "told once";
            EXPECT_EQ(Boxes.Boxes.Texts().last(), NoTime(QStringLiteral("2400")));
            ASSERT_TRUE(ADialog->isVisible());
            EXPECT_EQ(ADialog->teDayViewWorkTimeBegin->currentText(), QStringLiteral("2400"));
            EXPECT_EQ(FocusedIn(ADialog), ADialog->teDayViewWorkTimeBegin);
            ShotTold(ADialog, QStringLiteral("TaskOptions-refused-working-hours-click"));
            QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
        });
        Click(AMain.brbTaskOptions);
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran);
        EXPECT_EQ(ProjectTaskOptions().DayViewWorkTimeBeginTime(), before);
    });
}

// Working hours that do not end after they begin are refused at 确定 with
// both times named; an end of 0:00 (midnight) is kept.
TEST_F(TypedTimes, WorkingHoursThatEndBeforeTheyBeginAreRefused)
{
    const struct {
        const char* Begin;
        const char* End;
        bool Refused;
    } cases[] = {
        {"18:00", "8:00", true},
        {"9:00", "9:00", true},
        {"8:30", "17:30", false},
        {"18:00", "0:00", false},
    };
    RunProgram([&](TFmDaymarkMain& AMain) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Begin) + "-" + c.End);
            const QTime begin = ProjectTaskOptions().DayViewWorkTimeBeginTime();
            const QTime end = ProjectTaskOptions().DayViewWorkTimeEndTime();
            bool typed = false;
            OnModal<TFmProjectTaskOptions>([&](TFmProjectTaskOptions* ADialog) {
                typed = true;
                ADialog->pgcOptions->setCurrentWidget(ADialog->tsCalendar);
                PutText(ADialog->teDayViewWorkTimeBegin, QLatin1String(c.Begin), false);
                PutText(ADialog->teDayViewWorkTimeEnd, QLatin1String(c.End), false);
                const qsizetype asked = Boxes.Boxes.Asked.size();
                QTest::mouseClick(ADialog->btnOk, Qt::LeftButton);
                QCoreApplication::processEvents();
                if (!c.Refused) {
                    EXPECT_EQ(Boxes.Boxes.Asked.size(), asked);
                    return;
                }
                ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
                EXPECT_EQ(Boxes.Boxes.Texts().last(),
                          QStringLiteral("工作时间%1–%2的结束不晚于开始：结束要晚于开始（到午夜写0:00），"
                                         "原来的工作时间保持不变")
                              .arg(QLatin1String(c.Begin), QLatin1String(c.End)));
                ASSERT_TRUE(ADialog->isVisible());
                EXPECT_EQ(FocusedIn(ADialog), ADialog->teDayViewWorkTimeEnd);
                if (std::string(c.Begin) == "18:00")
                    ShotTold(ADialog, QStringLiteral("TaskOptions-reversed-working-hours"));
                QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
            });
            Click(AMain.brbTaskOptions);
            QCoreApplication::processEvents();
            EXPECT_TRUE(typed);
            const auto read = [](const char* AText) {
                int hour = 0;
                int minute = 0;
                TFamDateTime::ParseTime(QLatin1String(AText), hour, minute);
                return QTime(hour, minute);
            };
            EXPECT_EQ(ProjectTaskOptions().DayViewWorkTimeBeginTime(), c.Refused ? begin : read(c.Begin));
            EXPECT_EQ(ProjectTaskOptions().DayViewWorkTimeEndTime(), c.Refused ? end : read(c.End));
        }
    });
}

// A once-only reminder is listed with its day and its time of day, as the
// program writes a date and time.
TEST_F(TypedTimes, TheReminderListShowsAOnceReminderWithItsTimeOfDay)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* reminders = Open<TFmRemind>(nviRemind);
        ASSERT_NE(reminders, nullptr);
        Click(reminders->brbNewRemind);
        auto* editor = WaitForWindow<TFmRemindEdit>();
        ASSERT_NE(editor, nullptr);
        TFamRemindRule* rule = editor->FamRule;
        QTest::mouseClick(rule->edtSubject, Qt::LeftButton);
        TypeText(rule->edtSubject, QStringLiteral("交房租"));
        QTest::mouseClick(rule->rbTimeRemind, Qt::LeftButton);
        if (rule->chbRemindWithStart->isChecked())
            QTest::mouseClick(rule->chbRemindWithStart, Qt::LeftButton);
        TypeIntoDate(rule->deTime_RemindDT, QStringLiteral("2026-12-16"));
        QTest::keyClick(rule->deTime_RemindDT, Qt::Key_Tab);
        PutText(rule->teRemindTime, QStringLiteral("930"), false);
        QTest::keyClick(FocusedIn(rule->teRemindTime), Qt::Key_Tab);
        Click(editor->brbSaveAndClose);
        ASSERT_TRUE(WaitFor([editor] { return !editor->isVisible(); }));
        QCoreApplication::processEvents();

        const QString shown = QStringLiteral("定时提醒 2026-12-16 09:30");
        const QAbstractItemModel* model = reminders->FFamRemind->gtvTable->model();
        QStringList found;
        const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& AParent) {
            for (int r = 0; r < model->rowCount(AParent); ++r) {
                for (int col = 0; col < model->columnCount(AParent); ++col) {
                    const QString text = model->index(r, col, AParent).data().toString();
                    if (text.startsWith(QStringLiteral("定时提醒 ")))
                        found << text;
                }
                walk(model->index(r, 0, AParent));
            }
        };
        walk(QModelIndex());
        EXPECT_EQ(found, QStringList{shown});
        Shot(Main, QStringLiteral("Remind-list-time-of-day"));
    });
}

} // namespace
