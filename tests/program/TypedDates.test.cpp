// Dates typed into a date box as a person writes them: the whole date with
// "-", "/" or "." (and a time of day) sets the box, an impossible date is
// refused with a message, kept in the box for mending (a save stops on it)
// and the old value stays; so is a date before the
// first one a task keeps (1970-01-01), and no duration comes from it; the
// date pop-up offers no day before that one either.
#include "ProgramFixture.h"

#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Form.ContactEdit.h"
#include "contacts/ui/Frame.ContactNormalEdit.h"

#include "forms/Frame.DateTimeFrame.h"
#include "tasks/store/TaskEditForm.h"
#include "tasks/ui/Form.NextActions.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Form.TimeRoundForm.h"
#include "tasks/ui/Frame.NextActionView.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>

namespace {

using namespace ProgramFixture;

using TypedDates = TProgramTest;

TEST_F(TypedDates, AWholeDateTypedIntoADateBoxSetsItAndAnImpossibleOneIsRefused)
{
    const struct {
        const char* Typed;
        const char* Stored; // the StartDT's date, or "" when the box stays empty
        bool Refused;
    } cases[] = {
        {"2026-12-15", "2026-12-15", false},
        {"2026/1/5", "2026-01-05", false},
        {"2026.12.31 9:30", "2026-12-31", false},
        {"2026-02-30", "", true},
        {"2026-12", "", true},
    };
    RunProgram([&](TFmDaymarkMain&) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Typed);
            PressHotKey(4);
            TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
            ASSERT_NE(editor, nullptr);
            editor->pgcClient->setCurrentWidget(editor->tsProperty);
            const QString subject = QStringLiteral("日期 ") + QLatin1String(c.Typed);
            QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
            TypeText(editor->mmSubject, subject);

            // The empty start date box, clicked and typed into, then Tab.
            TDateEdit* box = editor->fdtStartDT->deDate;
            ASSERT_TRUE(box->IsEmpty());
            const qsizetype asked = Boxes.Boxes.Asked.size();
            QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
            TypeText(box, QLatin1String(c.Typed));
            QTest::keyClick(box, Qt::Key_Tab);
            QCoreApplication::processEvents();
            EXPECT_EQ(Boxes.Boxes.Asked.size() > asked, c.Refused);
            if (c.Refused) {
                EXPECT_TRUE(Boxes.Boxes.Texts().last().contains(QLatin1String(c.Typed)));
                EXPECT_TRUE(box->IsEmpty());
                EXPECT_EQ(box->text(), QLatin1String(c.Typed)) << "the text kept";
                // The save stops on it, told again; Esc drops it.
                const qsizetype told = Boxes.Boxes.Asked.size();
                Click(editor->brbSaveAndClose);
                QCoreApplication::processEvents();
                ASSERT_EQ(Boxes.Boxes.Asked.size(), told + 1);
                EXPECT_EQ(Boxes.Boxes.Texts().last(), Boxes.Boxes.Texts().at(told - 1));
                EXPECT_TRUE(editor->isVisible());
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                EXPECT_EQ(box->date().toString(Qt::ISODate), QLatin1String(c.Stored));
            }
            Click(editor->brbSaveAndClose);
            EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
            const QString key = KeyOf(subject);
            ASSERT_FALSE(key.isEmpty());
            const QString stored = Stored(QStringLiteral("Task"), key, QStringLiteral("StartDT"));
            if (c.Refused) {
                EXPECT_EQ(stored, QStringLiteral("<null>"));
            } else {
                const QDateTime at = QDateTime::fromSecsSinceEpoch(stored.toLongLong(), Qt::UTC);
                EXPECT_EQ(at.date().toString(Qt::ISODate), QLatin1String(c.Stored)) << stored.toStdString();
            }
        }

        // Over a date already set: typed afresh, and a refused one keeps it
        // (the text refused shown over it).
        PressHotKey(4);
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        ASSERT_NE(editor, nullptr);
        editor->pgcClient->setCurrentWidget(editor->tsProperty);
        TDateEdit* box = editor->fdtStartDT->deDate;
        QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
        TypeText(box, QStringLiteral("2026-12-15"));
        QTest::keyClick(box, Qt::Key_Tab);
        box->setFocus(Qt::TabFocusReason);
        TypeText(box, QStringLiteral("2027-3-1"));
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(box->date(), QDate(2027, 3, 1));
        box->setFocus(Qt::TabFocusReason);
        TypeText(box, QStringLiteral("2027-13-1"));
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(box->date(), QDate(2027, 3, 1));
        EXPECT_EQ(box->text(), QStringLiteral("2027-13-1"));
        // Dropped (a refused text left open would stop the program's end).
        QTest::keyClick(box, Qt::Key_Escape);
        Boxes.Boxes.PushAnswer(idNo);
        editor->close();
        EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
    });
}

// A task's dates are stored as seconds after 1970-01-01 0:00, and a value
// not above 0 reads back as no date: an earlier date typed is refused with
// the old value kept, and the duration comes only from dates that stand.
TEST_F(TypedDates, ADateBeforeTheFirstKeptOneIsRefusedAndGivesNoDuration)
{
    const auto typeDate = [](TFamDateTime* APicker, const QString& AText) {
        TypeIntoDate(APicker->deDate, AText);
        QTest::keyClick(APicker->deDate, Qt::Key_Tab);
        QCoreApplication::processEvents();
    };
    const auto newTask = [this](const QString& ASubject) {
        PressHotKey(4);
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        if (editor) {
            editor->pgcClient->setCurrentWidget(editor->tsProperty);
            QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
            TypeText(editor->mmSubject, ASubject);
        }
        return editor;
    };
    const auto seconds = [](const QDateTime& AAt) { return QString::number(AAt.toSecsSinceEpoch()); };
    const QDateTime start(QDate(2027, 1, 4), QTime(10, 0), Qt::UTC);
    const QDateTime due(QDate(2027, 1, 5), QTime(9, 0), Qt::UTC);
    RunProgram([&](TFmDaymarkMain&) {
        // Over dates set: each early one refused, the dates and the
        // duration as they were.
        TFmTaskEdit* editor = newTask(QStringLiteral("早于1970"));
        ASSERT_NE(editor, nullptr);
        typeDate(editor->fdtStartDT, QStringLiteral("2027-01-04 10:00"));
        typeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-05 9:00"));
        ASSERT_EQ(editor->cbbEstimatedTime->currentText(), QStringLiteral("23小时"));
        const struct {
            TFamDateTime* Picker;
            const char* Typed;
        } refused[] = {{editor->fdtStartDT, "1900-01-01"},
                       {editor->fdtStartDT, "1969-12-31 23:59"},
                       {editor->fdtStartDT, "1969/12/31"},
                       {editor->fdtScheduleDT, "1969-12-31"}};
        for (const auto& r : refused) {
            SCOPED_TRACE(r.Typed);
            const qsizetype asked = Boxes.Boxes.Asked.size();
            typeDate(r.Picker, QLatin1String(r.Typed));
            ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
            EXPECT_EQ(Boxes.Boxes.Texts().last(), QStringLiteral("“%1”早于可以保存的最早日期1970-01-01，日期保持不变")
                                                      .arg(QLatin1String(r.Typed)));
            // The text kept, refused; the box holds its date.
            EXPECT_TRUE(r.Picker->deDate->Refused());
            EXPECT_EQ(r.Picker->deDate->text(), QLatin1String(r.Typed));
            EXPECT_EQ(editor->fdtStartDT->DateTimeValue(), start);
            EXPECT_EQ(editor->fdtScheduleDT->DateTimeValue(), due);
            EXPECT_EQ(editor->cbbEstimatedTime->currentText(), QStringLiteral("23小时"));
        }
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(editor, QStringLiteral("TaskEdit-early-dates-refused.png")));
        }
        // Esc drops a refused text: the date held shows again.
        for (TFamDateTime* picker : {editor->fdtStartDT, editor->fdtScheduleDT}) {
            QTest::keyClick(picker->deDate, Qt::Key_Escape);
            EXPECT_FALSE(picker->deDate->Refused());
        }
        EXPECT_EQ(editor->fdtStartDT->deDate->text(), QStringLiteral("2027-01-04"));
        Click(editor->brbSaveAndClose);
        ASSERT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        QString key = KeyOf(QStringLiteral("早于1970"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("StartDT")), seconds(start));
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("EstimatedTime")), QStringLiteral("1380"));

        // Into an empty box: it stays empty, and the due date alone gives
        // no duration.
        editor = newTask(QStringLiteral("无开始"));
        ASSERT_NE(editor, nullptr);
        typeDate(editor->fdtStartDT, QStringLiteral("1900-01-01"));
        EXPECT_TRUE(editor->fdtStartDT->deDate->IsEmpty());
        QTest::keyClick(editor->fdtStartDT->deDate, Qt::Key_Escape);
        EXPECT_TRUE(editor->fdtStartDT->deDate->IsEmpty());
        typeDate(editor->fdtScheduleDT, QStringLiteral("2027-01-05 9:00"));
        EXPECT_EQ(editor->cbbEstimatedTime->currentText(), QString());
        Click(editor->brbSaveAndClose);
        ASSERT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        key = KeyOf(QStringLiteral("无开始"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("StartDT")), QStringLiteral("<null>"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("ScheduleDT")), seconds(due));
        EXPECT_LE(Stored(QStringLiteral("Task"), key, QStringLiteral("EstimatedTime")).toInt(), 0);

        // The edges are kept as shown: the first day from its first
        // minute (a time before it becomes 0:01), the years after 2038.
        const struct {
            const char* Typed;
            const char* Time; // shown after
            QDateTime Stored;
        } kept[] = {
            {"1970-01-01 0:00", "0:01", QDateTime(QDate(1970, 1, 1), QTime(0, 1), Qt::UTC)},
            {"1970-01-01", "0:01", QDateTime(QDate(1970, 1, 1), QTime(0, 1), Qt::UTC)},
            {"1970-1-1 0:01", "0:01", QDateTime(QDate(1970, 1, 1), QTime(0, 1), Qt::UTC)},
            {"1970-01-02 0:00", "0:00", QDateTime(QDate(1970, 1, 2), QTime(0, 0), Qt::UTC)},
            {"2038-01-19 3:15", "3:15", QDateTime(QDate(2038, 1, 19), QTime(3, 15), Qt::UTC)},
            {"9999-12-31 23:59", "23:59", QDateTime(QDate(9999, 12, 31), QTime(23, 59), Qt::UTC)},
        };
        for (const auto& k : kept) {
            SCOPED_TRACE(k.Typed);
            const QString subject = QStringLiteral("边界 ") + QLatin1String(k.Typed);
            editor = newTask(subject);
            ASSERT_NE(editor, nullptr);
            const qsizetype asked = Boxes.Boxes.Asked.size();
            typeDate(editor->fdtStartDT, QLatin1String(k.Typed));
            EXPECT_EQ(Boxes.Boxes.Asked.size(), asked);
            EXPECT_EQ(editor->fdtStartDT->cbbTime->currentText(), QLatin1String(k.Time));
            EXPECT_EQ(editor->fdtStartDT->DateTimeValue(), k.Stored);
            Click(editor->brbSaveAndClose);
            ASSERT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
            EXPECT_EQ(Stored(QStringLiteral("Task"), KeyOf(subject), QStringLiteral("StartDT")), seconds(k.Stored));
        }

        // A time typed on the first day is kept from its first minute on.
        editor = newTask(QStringLiteral("首日"));
        ASSERT_NE(editor, nullptr);
        typeDate(editor->fdtStartDT, QStringLiteral("1970-01-01 8:00"));
        QLineEdit* time = editor->fdtStartDT->cbbTime->lineEdit();
        QTest::mouseClick(time, Qt::LeftButton);
        QTest::keyClick(time, Qt::Key_A, Qt::ControlModifier);
        TypeText(time, QStringLiteral("0:00"));
        QTest::keyClick(time, Qt::Key_Tab);
        EXPECT_EQ(editor->fdtStartDT->cbbTime->currentText(), QStringLiteral("0:01"));
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(editor, QStringLiteral("TaskEdit-first-day.png")));
        }
        Click(editor->brbSaveAndClose);
        ASSERT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        EXPECT_EQ(Stored(QStringLiteral("Task"), KeyOf(QStringLiteral("首日")), QStringLiteral("StartDT")),
                  QStringLiteral("60"));
    });
}

// A save that runs while a date is still being typed in its box (Ctrl+Enter,
// or a tool button, which leaves the focus where it is) takes the date as
// typed; a date the box refuses stops the save with its message.
TEST_F(TypedDates, ADateStillBeingTypedIsSavedWithTheRest)
{
    const struct {
        const char* Name;
        bool ByButton;
        const char* Typed;
        bool Refused;
    } cases[] = {
        {"Ctrl+Enter", false, "2027-01-04 10:00", false},
        {"保存并关闭", true, "2027-01-04 10:00", false},
        {"Ctrl+Enter, refused", false, "2027-02-30", true},
        {"保存并关闭, refused", true, "1969-12-31", true},
    };
    RunProgram([&](TFmDaymarkMain&) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            PressHotKey(4);
            TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
            ASSERT_NE(editor, nullptr);
            editor->pgcClient->setCurrentWidget(editor->tsProperty);
            const QString subject = QStringLiteral("未离开 ") + QString::fromUtf8(c.Name);
            QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
            TypeText(editor->mmSubject, subject);
            TDateEdit* box = editor->fdtStartDT->deDate;
            QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
            TypeText(box, QLatin1String(c.Typed));
            ASSERT_TRUE(box->Typing());
            const qsizetype asked = Boxes.Boxes.Asked.size();
            if (c.ByButton)
                Click(editor->brbSaveAndClose);
            else
                QTest::keyClick(FocusedIn(editor), Qt::Key_Return, Qt::ControlModifier);
            QCoreApplication::processEvents();
            if (c.Refused) {
                ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
                EXPECT_TRUE(Boxes.Boxes.Texts().last().contains(QLatin1String(c.Typed)));
                EXPECT_TRUE(editor->isVisible());
                EXPECT_EQ(KeyOf(subject), QString());
                Boxes.Boxes.PushAnswer(idNo);
                editor->close();
                EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
                continue;
            }
            EXPECT_EQ(Boxes.Boxes.Asked.size(), asked);
            EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
            EXPECT_EQ(Stored(QStringLiteral("Task"), KeyOf(subject), QStringLiteral("StartDT")),
                      QString::number(QDateTime(QDate(2027, 1, 4), QTime(10, 0), Qt::UTC).toSecsSinceEpoch()));
        }
    });
}

// The date pop-up offers the days from the first one a task keeps: the day
// before it (the box's empty value) shows as a day of no month offered, a
// click on it changes nothing; a day clicked is the date.
TEST_F(TypedDates, TheDatePopUpOffersNoDayBeforeTheFirstKeptOne)
{
    RunProgram([&](TFmDaymarkMain&) {
        PressHotKey(4);
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        ASSERT_NE(editor, nullptr);
        editor->pgcClient->setCurrentWidget(editor->tsProperty);
        QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
        TypeText(editor->mmSubject, QStringLiteral("一九七〇"));
        TDateEdit* box = editor->fdtStartDT->deDate;
        QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
        TypeText(box, QStringLiteral("1970-01-05"));
        QTest::keyClick(box, Qt::Key_Tab);
        ASSERT_EQ(box->date().toString(Qt::ISODate), QStringLiteral("1970-01-05"));

        // The pop-up, opened by a click on the box's arrow, shows January
        // 1970 with 31 December 1969 in its first week.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 2));
        QCalendarWidget* calendar = box->calendarWidget();
        ASSERT_TRUE(WaitFor([calendar] { return calendar->isVisible(); }));
        EXPECT_EQ(calendar->minimumDate().toString(Qt::ISODate), QStringLiteral("1970-01-01"));
        auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        ASSERT_NE(days, nullptr);
        // The cell of the 31st in the first week's row (row 0 names the
        // weekdays).
        QModelIndex cell;
        for (int column = 0; column < days->model()->columnCount() && !cell.isValid(); ++column) {
            const QModelIndex at = days->model()->index(1, column);
            if (at.data().toString() == QLatin1String("31"))
                cell = at;
        }
        ASSERT_TRUE(cell.isValid());
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(calendar->window(), QStringLiteral("DatePopUp-first-day.png")));
        }
        QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(cell).center());
        QCoreApplication::processEvents();
        EXPECT_FALSE(box->IsEmpty());
        EXPECT_EQ(box->date().toString(Qt::ISODate), QStringLiteral("1970-01-05"));

        // A day of the month offered is taken (the 2nd, in the same row).
        QModelIndex second;
        for (int column = 0; column < days->model()->columnCount() && !second.isValid(); ++column) {
            const QModelIndex at = days->model()->index(1, column);
            if (at.data().toString() == QLatin1String("2"))
                second = at;
        }
        ASSERT_TRUE(second.isValid());
        if (calendar->isVisible())
            QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(second).center());
        EXPECT_TRUE(WaitFor([calendar] { return !calendar->isVisible(); }));
        EXPECT_EQ(box->date().toString(Qt::ISODate), QStringLiteral("1970-01-02"));

        // An empty box's pop-up opens on today; Esc leaves the box empty.
        TDateEdit* due = editor->fdtScheduleDT->deDate;
        ASSERT_TRUE(due->IsEmpty());
        QTest::mouseClick(due, Qt::LeftButton, {}, QPoint(due->width() - 6, due->height() / 2));
        QCalendarWidget* dueCalendar = due->calendarWidget();
        ASSERT_TRUE(WaitFor([dueCalendar] { return dueCalendar->isVisible(); }));
        EXPECT_EQ(dueCalendar->selectedDate().toString(Qt::ISODate), Clock.Now().date().toString(Qt::ISODate));
        EXPECT_EQ(dueCalendar->monthShown(), Clock.Now().date().month());
        QTest::keyClick(dueCalendar, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([dueCalendar] { return !dueCalendar->isVisible(); }));
        EXPECT_TRUE(due->IsEmpty());

        Click(editor->brbSaveAndClose);
        ASSERT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        const QString key = KeyOf(QStringLiteral("一九七〇"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("StartDT")),
                  QString::number(QDateTime(QDate(1970, 1, 2), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()));
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("ScheduleDT")), QStringLiteral("<null>"));
    });
}

// 下步行动 → 时间范围 → 自定义时间范围: a date mistyped and at once a click
// on 确定 (the press taking the focus from the box) keeps the dialog open,
// told once with the text and what is wrong in it, the text kept; the
// range is the one typed once it reads. An emptied date is refused too.
TEST_F(TypedDates, TheTimeRangeDialogStaysOpenOnAMistypedDate)
{
    const struct {
        const char* Typed;
        QString Message;
    } cases[] = {
        {"2026-02-30", QStringLiteral("“2026-02-30”不是存在的日子：2026年2月只有28天，日期保持不变")},
        {"hello", QStringLiteral("“hello”不是日期：请写成如“2026-12-22”或“2026-12-22 9:30”"
                                 "（年月日之间用“-”“/”或“.”隔开），日期保持不变")},
        {"2026-12-22 25:00", QStringLiteral("“2026-12-22 25:00”中日期后的“25:00”不是时间：请写成如“8:25”“0825”"
                                            "或“8”（时0-23，分0-59），日期保持不变")},
        {"", QStringLiteral("请填写日期：写成如“2026-12-22”（年月日之间用“-”“/”或“.”隔开），日期保持不变")},
    };
    Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    RunProgram([&](TFmDaymarkMain&) {
        auto* next = Open<TFmNextAction>(nviNextAction);
        ASSERT_NE(next, nullptr);
        auto* custom = next->findChild<QAction*>(QStringLiteral("brbCustomTimeRound"));
        ASSERT_NE(custom, nullptr);
        const QDateTime begin = next->FFamNextAction->TimeRoundBegin();
        const QDateTime end = next->FFamNextAction->TimeRoundEnd();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Typed);
            bool open = false;
            OnModal<TFmTimeRound>([&](TFmTimeRound* ADialog) {
                QApplication::setActiveWindow(ADialog);
                TypeIntoDate(ADialog->edtEndTime, QLatin1String(c.Typed));
                if (!*c.Typed)
                    QTest::keyClick(ADialog->edtEndTime, Qt::Key_Delete);
                const qsizetype asked = Boxes.Boxes.Asked.size();
                QTest::mousePress(ADialog->btnOk, Qt::LeftButton);
                EXPECT_TRUE(ADialog->btnOk->hasFocus());
                QTest::mouseRelease(ADialog->btnOk, Qt::LeftButton);
                QCoreApplication::processEvents();
                ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1) << "told once";
                EXPECT_EQ(Boxes.Boxes.Texts().last(), c.Message);
                EXPECT_EQ(ADialog->edtEndTime->text(), QLatin1String(c.Typed)) << "the text kept";
                EXPECT_EQ(ADialog->edtEndTime->date(), QDate(2026, 12, 14)) << "the date held";
                EXPECT_EQ(FocusedIn(ADialog), ADialog->edtEndTime);
                if (QLatin1String(c.Typed) == QLatin1String("hello") && !TestSupport::ScreensDir().isEmpty()) {
                    EXPECT_TRUE(TestSupport::SaveScreenshot(ADialog, QStringLiteral("TimeRound-refused-date.png")));
                    const std::unique_ptr<QMessageBox> box = TQtMessageBoxes::Build(Boxes.Boxes.Asked.last());
                    EXPECT_TRUE(
                        TestSupport::SaveScreenshot(box.get(), QStringLiteral("TimeRound-refused-date-message.png")));
                }
                // Still open once the click is over (a dialog that took the
                // click is gone by then): left with 取消.
                QTimer::singleShot(0, ADialog, [&open, ADialog] {
                    open = QApplication::activeModalWidget() == ADialog;
                    QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
                });
            });
            Click(custom);
            QCoreApplication::processEvents();
            EXPECT_TRUE(open) << "the dialog stayed open";
            EXPECT_EQ(next->FFamNextAction->TimeRoundBegin(), begin);
            EXPECT_EQ(next->FFamNextAction->TimeRoundEnd(), end);
        }
        // Mended: the range typed.
        OnModal<TFmTimeRound>([&](TFmTimeRound* ADialog) {
            TypeIntoDate(ADialog->edtEndTime, QStringLiteral("2026-12-20"));
            QTest::mouseClick(ADialog->btnOk, Qt::LeftButton);
        });
        Click(custom);
        QCoreApplication::processEvents();
        EXPECT_EQ(next->FFamNextAction->TimeRoundBegin(), QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
        EXPECT_EQ(next->FFamNextAction->TimeRoundEnd(),
                  QDateTime(QDate(2026, 12, 20), QTime(23, 59, 59, 999), Qt::UTC));
    });
}

// A date and a time of day typed or pasted (Ctrl+V, Shift+Insert) into the
// task editor's date box are read whole, by the same rule: a date with its
// time sets both; a time that is no time, or a text that is no date, is
// kept in the box, selected, told once naming the part that is wrong, and
// the save stops on it, told again, nothing stored.
TEST_F(TypedDates, ADateTypedOrPastedIsReadWholeOrKeptAndTold)
{
    enum THow { hTyped, hCtrlV, hShiftInsert };
    const QString noTime =
        QStringLiteral("“2026-12-22 25:00”中日期后的“25:00”不是时间：请写成如“8:25”“0825”或“8”（时0-23，分0-59），"
                       "日期保持不变");
    const QString noDate = QStringLiteral("“hello”不是日期：请写成如“2026-12-22”或“2026-12-22 9:30”"
                                          "（年月日之间用“-”“/”或“.”隔开），日期保持不变");
    const struct {
        const char* Text;
        QString Message; // empty: read
    } cases[] = {
        {"2026-12-22 9:30", QString()},
        {"2026-12-22 25:00", noTime},
        {"hello", noDate},
    };
    RunProgram([&](TFmDaymarkMain&) {
        int row = 0;
        for (const auto& c : cases) {
            for (const THow how : {hTyped, hCtrlV, hShiftInsert}) {
                const QString text = QString::fromUtf8(c.Text);
                SCOPED_TRACE(std::string(c.Text) + (how == hTyped ? " typed" : how == hCtrlV ? " Ctrl+V" : " Shift+Insert"));
                PressHotKey(4);
                TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
                ASSERT_NE(editor, nullptr);
                editor->pgcClient->setCurrentWidget(editor->tsProperty);
                const QString subject = QStringLiteral("粘贴 %1").arg(++row);
                QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
                TypeText(editor->mmSubject, subject);

                TDateEdit* box = editor->fdtStartDT->deDate;
                if (how == hTyped) {
                    TypeIntoDate(box, text);
                } else {
                    QApplication::clipboard()->setText(text);
                    QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
                    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                    if (how == hCtrlV)
                        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
                    else
                        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
                }
                EXPECT_EQ(box->text(), text) << "what is pasted is in the box";
                const qsizetype asked = Boxes.Boxes.Asked.size();
                QTest::keyClick(box, Qt::Key_Tab);
                QCoreApplication::processEvents();
                if (c.Message.isEmpty()) {
                    EXPECT_EQ(Boxes.Boxes.Asked.size(), asked);
                    EXPECT_EQ(editor->fdtStartDT->DateTimeValue(),
                              QDateTime(QDate(2026, 12, 22), QTime(9, 30), Qt::UTC));
                    EXPECT_EQ(editor->fdtStartDT->cbbTime->currentText(), QStringLiteral("9:30"));
                    Click(editor->brbSaveAndClose);
                    EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
                    EXPECT_EQ(Stored(QStringLiteral("Task"), KeyOf(subject), QStringLiteral("StartDT")),
                              QString::number(
                                  QDateTime(QDate(2026, 12, 22), QTime(9, 30), Qt::UTC).toSecsSinceEpoch()));
                    continue;
                }
                ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1) << "told once";
                EXPECT_EQ(Boxes.Boxes.Texts().last(), c.Message);
                EXPECT_EQ(box->text(), text) << "the text kept";
                EXPECT_EQ(box->findChild<QLineEdit*>()->selectedText(), text);
                EXPECT_EQ(FocusedIn(editor), box);
                EXPECT_TRUE(box->IsEmpty()) << "the date held";
                if (how == hCtrlV && !TestSupport::ScreensDir().isEmpty()) {
                    const QString name = QStringLiteral("TaskEdit-date-refused-%1").arg(row);
                    EXPECT_TRUE(TestSupport::SaveScreenshot(editor, name + QStringLiteral(".png")));
                    const std::unique_ptr<QMessageBox> message = TQtMessageBoxes::Build(Boxes.Boxes.Asked.last());
                    EXPECT_TRUE(TestSupport::SaveScreenshot(message.get(), name + QStringLiteral("-message.png")));
                }
                Click(editor->brbSaveAndClose);
                QCoreApplication::processEvents();
                ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 2) << "the save told it again";
                EXPECT_EQ(Boxes.Boxes.Texts().last(), c.Message);
                EXPECT_TRUE(editor->isVisible());
                EXPECT_EQ(box->text(), text);
                Boxes.Boxes.PushAnswer(idNo);
                Click(editor->brbClose);
                EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
                EXPECT_EQ(KeyOf(subject), QString()) << "nothing stored";
            }
        }
    });
}

// The contact editor's 生日 typed and at once saved with the tool bar's
// 保存并关闭 (which leaves the focus in the box): the date typed is stored;
// a date that does not exist stops the save, told, and nothing is stored.
TEST_F(TypedDates, TheContactEditorReadsATypedBirthdayBeforeItSaves)
{
    const auto birthday = [](const QString& AName) {
        return Column(QStringLiteral("SELECT Birthday FROM ContactMain WHERE FullName = '%1'").arg(AName));
    };
    RunProgram([&](TFmDaymarkMain&) {
        auto* contacts = Open<TFmContact>(nviContact);
        ASSERT_NE(contacts, nullptr);
        const auto newContact = [&](const QString& AName, const QString& ABirthday) {
            Click(contacts->brbNewContact);
            TFmContactEdit* contact = WaitForWindow<TFmContactEdit>();
            if (contact) {
                QLineEdit* name = contact->FFamNormalEdit->cbbFullName->lineEdit();
                QTest::mouseClick(name, Qt::LeftButton);
                TypeText(name, AName);
                TypeIntoDate(contact->FFamNormalEdit->deBirthday, ABirthday);
            }
            return contact;
        };
        TFmContactEdit* contact = newContact(QStringLiteral("张三"), QStringLiteral("1990-5-17"));
        ASSERT_NE(contact, nullptr);
        Click(contact->brbSaveAndClose);
        EXPECT_TRUE(WaitFor([contact] { return !contact->isVisible(); }));
        const QStringList stored = birthday(QStringLiteral("张三"));
        ASSERT_EQ(stored.size(), 1);
        ASSERT_NE(stored.first(), QStringLiteral("<null>"));
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(stored.first().toLongLong(), Qt::UTC).date(), QDate(1990, 5, 17));

        contact = newContact(QStringLiteral("李四"), QStringLiteral("1990-02-30"));
        ASSERT_NE(contact, nullptr);
        const qsizetype asked = Boxes.Boxes.Asked.size();
        Click(contact->brbSaveAndClose);
        QCoreApplication::processEvents();
        ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
        EXPECT_EQ(Boxes.Boxes.Texts().last(), QStringLiteral("“1990-02-30”不是存在的日子：1990年2月只有28天，日期保持不变"));
        EXPECT_TRUE(contact->isVisible());
        EXPECT_EQ(contact->FFamNormalEdit->deBirthday->text(), QStringLiteral("1990-02-30"));
        EXPECT_EQ(birthday(QStringLiteral("李四")), QStringList());
        Boxes.Boxes.PushAnswer(idNo);
        Click(contact->brbClose);
        EXPECT_TRUE(WaitFor([contact] { return !contact->isVisible(); }));
        EXPECT_EQ(birthday(QStringLiteral("李四")), QStringList());
    });
}

} // namespace
