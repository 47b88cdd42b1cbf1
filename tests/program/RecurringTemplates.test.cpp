// A recurring template made as a person makes it: 收集 → 自动工作篮 →
// 新建, the rule chosen in the recurrence dialog, saved; then the program's
// own day change generates (or does not) with the clock set by the test.
#include "ProgramFixture.h"

#include "core/DataMgr.DataDefine.h"
#include "core/LunarFunc.h"
#include "forms/Frame.DateTimeFrame.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.InboxCirculateEdit.h"
#include "tasks/ui/Form.TaskCirculateEdit.h"
#include "tasks/ui/Frame.RemindRule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

namespace {

using namespace ProgramFixture;

using RecurringTemplates = TProgramTest;

// The status bar's date panel shows the day once the day's pass is done.
bool DayShown(TFmDaymarkMain& AMain, const QDate& ADay)
{
    for (QLabel* label : AMain.stbMainForm->findChildren<QLabel*>())
        if (label->text().startsWith(ADay.toString(Qt::ISODate)))
            return true;
    return false;
}

QDate StoredDay(const QString& ASeconds)
{
    return QDateTime::fromSecsSinceEpoch(ASeconds.toLongLong(), Qt::UTC).date();
}

// Made on 14 December for day 6 of every month (lunar), after that day:
// this month passes without an item and keeps the last date the user
// typed; January's day 6 makes the item, on the lunar date of month 1.
TEST_F(RecurringTemplates, AMonthlyLunarTemplateMadeAfterItsDayWaitsForTheNextMonth)
{
    const QString subject = QStringLiteral("月度复盘");
    RunProgram([&](TFmDaymarkMain& mainForm) {
        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        ShowTemplates(inbox);
        ASSERT_EQ(inbox->pgcClient->currentWidget(), inbox->tsInboxCirculate);
        Click(inbox->brbNewInboxCirculate);
        auto* editor = WaitForWindow<TFmInboxCirculateEdit>();
        ASSERT_NE(editor, nullptr);
        QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
        TypeText(editor->mmSubject, subject);

        bool chosen = false;
        OnModal<TFmTaskCirculateEdit>([&chosen](TFmTaskCirculateEdit* dialog) {
            TFamRemindRule* rule = dialog->FamRule;
            QTest::mouseClick(rule->rbMonthRemind, Qt::LeftButton);
            rule->cbbMonth_Day->setFocus(Qt::TabFocusReason);
            QTest::keyClick(rule->cbbMonth_Day, Qt::Key_6);
            QTest::mouseClick(rule->chbMonth_DayLunar, Qt::LeftButton);
            dialog->cbbCirculateGTDType->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(dialog->cbbCirculateGTDType, Qt::Key_Down);
            dialog->deLastCirculateDT->setFocus(Qt::TabFocusReason);
            TypeText(dialog->deLastCirculateDT, QStringLiteral("2026-12-10"));
            QTest::keyClick(dialog->deLastCirculateDT, Qt::Key_Tab);
            chosen = rule->cbbMonth_Day->currentText() == QLatin1String("6") && rule->chbMonth_DayLunar->isChecked() &&
                     dialog->cbbCirculateGTDType->currentData().toInt() == gtdTask &&
                     dialog->deLastCirculateDT->date() == QDate(2026, 12, 10);
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        });
        Click(editor->brbTaskCirculate);
        EXPECT_TRUE(chosen);
        Click(editor->brbSaveAndClose);
        ASSERT_TRUE(WaitFor([] { return Windows<TFmInboxCirculateEdit>().isEmpty(); }));

        // What the dialog stored is what was chosen; the start date is the
        // day it was made.
        const QString key = KeyOf(subject);
        ASSERT_FALSE(key.isEmpty());
        const auto rule = [&key](const char* AColumn) {
            return Stored(QStringLiteral("TaskCirculate"), key, QLatin1String(AColumn));
        };
        EXPECT_EQ(rule("CirculateType"), QStringLiteral("4"));
        EXPECT_EQ(rule("Month_MonthCirType"), QStringLiteral("0"));
        EXPECT_EQ(rule("Month_Day"), QStringLiteral("6"));
        EXPECT_EQ(rule("Month_DayLunar"), QStringLiteral("1"));
        EXPECT_EQ(rule("CirculateGTDType"), QString::number(gtdTask));
        EXPECT_EQ(StoredDay(rule("CirculateStartDate")), QDate(2026, 12, 14));
        const QString items = QStringLiteral("SELECT StartDT FROM Task WHERE GTDType = %1 AND Subject = '%2'")
                                  .arg(gtdTask)
                                  .arg(subject);

        // The next day's pass: day 6 of December lies before the start.
        Clock.Set(QDateTime(QDate(2026, 12, 15), QTime(8, 0)));
        ASSERT_TRUE(WaitFor([&mainForm] { return DayShown(mainForm, QDate(2026, 12, 15)); }));
        EXPECT_TRUE(Column(items).isEmpty());
        EXPECT_EQ(StoredDay(rule("LastCirculateDate")), QDate(2026, 12, 10));

        // January's day 6 has come: its item, and the rule moves on.
        Clock.Set(QDateTime(QDate(2027, 1, 14), QTime(8, 0)));
        EXPECT_TRUE(WaitFor([&] { return !Column(items).isEmpty(); }));
        const QStringList made = Column(items);
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(StoredDay(made.first()), FindLunarDaySolarDate(QDate(2027, 1, 6)));
        EXPECT_EQ(StoredDay(rule("LastCirculateDate")), QDate(2027, 2, 1));
    });
}

} // namespace
