// The recurrence dialog on the offscreen platform: what a rule shows, what
// OK writes into the rule buffer (never into the database), the checks it
// shares with the linked reminder dialog, and Cancel.
#include "InboxCirculateFixture.h"

#include "forms/Frame.DateTimeFrame.h"
#include "tasks/ui/Form.TaskCirculateEdit.h"
#include "tasks/ui/Frame.RemindRule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

using namespace InboxCirculateFixture;

namespace {

class TaskCirculateEdit : public TInboxCirculateWindows {
protected:
    // The rule exists in memory alone. Passing false here and in RuleRows picks the same database,
    // so a row the dialog stored by mistake would show up in that count.
    std::unique_ptr<TFormMgrTaskCirculateEdit> NewRule()
    {
        auto rule = std::make_unique<TFormMgrTaskCirculateEdit>();
        rule->NewTaskCirculateEdit(false, QStringLiteral("T1"), rdtDay);
        return rule;
    }
    // Every field of the buffer, for "unchanged" comparisons.
    static QVariantList Snapshot(const TFormMgrTaskCirculateEdit& rule)
    {
        // Values are copied in field order, so the list stays as it was while the buffer changes,
        // and comparing two lists also covers fields that the dialog does not show.
        QVariantList values;
        for (const TMemField* f : rule.MemData()->Fields())
            values << f->Value();
        return values;
    }
    int RuleRows() { return Count(false, QStringLiteral("TaskCirculate")); }
};

TEST_F(TaskCirculateEdit, ANewRuleShowsDailyFirstMondayAndLoadingIsNoChange)
{
    auto rule = NewRule();
    TFmTaskCirculateEdit dialog;
    dialog.LoadTaskCirculate(rule.get());
    // isVisible() answers false for a child of a window not yet shown, so without this call the
    // three hidden-control checks below would pass whatever the dialog did.
    dialog.show();
    TFamRemindRule& r = *dialog.FamRule;
    EXPECT_EQ(dialog.windowTitle(), U("自动工作篮"));
    EXPECT_TRUE(r.rbDayRemind->isChecked());
    EXPECT_EQ(r.rbDayRemind->text(), U("每天提醒"));
    EXPECT_EQ(r.pnlRemind->currentWidget(), r.pnlDay);
    EXPECT_EQ(r.cbbMonth_WeekNum->currentText(), U("第一个"));
    EXPECT_EQ(r.cbbMonth_WeekDay->currentText(), U("星期一"));
    EXPECT_EQ(dialog.cbbCirculateGTDType->currentText(), U("工作篮"));
    EXPECT_EQ(dialog.deLastCirculateDT->date(), QDate(2025, 3, 10));
    // The reminder's own controls are not part of a rule.
    EXPECT_FALSE(r.rbTimeRemind->isVisible());
    EXPECT_FALSE(r.chbIsMusic->isVisible());
    EXPECT_FALSE(r.seRemindCount->isVisible());
    // Loading sets the same controls a user would, so these two checks make sure that filling them
    // is not taken for an edit. The click on the yearly button afterwards is one, and it enables
    // OK.
    EXPECT_FALSE(dialog.btnOK->isEnabled());
    EXPECT_FALSE(dialog.ModifyTaskCirculate());
    QTest::mouseClick(r.rbYearRemind, Qt::LeftButton);
    EXPECT_EQ(r.pnlRemind->currentWidget(), r.pnlYear);
    EXPECT_TRUE(dialog.btnOK->isEnabled());
}

TEST_F(TaskCirculateEdit, StoredValuesShowAsTheirEntries)
{
    auto rule = NewRule();
    // The field writes stand between EditCache and PostCache, so the dialog loads a posted buffer.
    rule->EditCache();
    rule->FCirculateType->SetAsInteger(rdtMonth);
    rule->FMonth_MonthCirType->SetAsInteger(1);
    // Week number 5 has to show as the last-week entry, not as a fifth week, and weekday 7 as
    // Sunday.
    rule->FMonth_WeekNum->SetAsInteger(5);
    rule->FMonth_WeekDay->SetAsInteger(7);
    rule->FCirculateGTDType->SetAsInteger(gtdDelegation);
    rule->PostCache();
    TFmTaskCirculateEdit dialog;
    dialog.LoadTaskCirculate(rule.get());
    dialog.show();
    TFamRemindRule& r = *dialog.FamRule;
    EXPECT_TRUE(r.rbMonthRemind->isChecked());
    EXPECT_TRUE(r.rbMonthCirWeek->isChecked());
    EXPECT_EQ(r.cbbMonth_WeekNum->currentText(), U("最后一个"));
    EXPECT_EQ(r.cbbMonth_WeekDay->currentText(), U("星期天"));
    // With the weekday form chosen, the day of the month has no effect, so its box has to be
    // disabled.
    EXPECT_FALSE(r.cbbMonth_Day->isEnabled());
    EXPECT_EQ(dialog.cbbCirculateGTDType->currentIndex(), 4);
}

TEST_F(TaskCirculateEdit, OkWritesTheRuleIntoTheBufferOnlyAndEmptyDatesBecomeToday)
{
    auto rule = NewRule();
    rule->EditCache();
    // An old date is stored first. If OK left a cleared date field alone, 1 January 2024 would
    // still be in the buffer at the end.
    rule->FLastCirculateDate->SetAsDateTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    rule->PostCache();
    const int rows = RuleRows();
    // The handler has to be set before ShowForm, which does not return until the dialog is closed.
    OnModal<TFmTaskCirculateEdit>([](TFmTaskCirculateEdit* d) {
        TFamRemindRule& r = *d->FamRule;
        QTest::mouseClick(r.rbWeekRemind, Qt::LeftButton);
        r.seWeek_WeekInterval->setValue(2);
        // A weekly rule needs at least one checked weekday or OK is refused. Box 2 has to end up
        // in FWeekDays[2], so the two arrays share one order.
        r.chbWeek[2]->setChecked(true);
        r.deRemindStartDate->Clear();
        d->cbbCirculateGTDType->setCurrentIndex(3);
        d->deLastCirculateDT->Clear();
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    EXPECT_TRUE(TFmTaskCirculateEdit::ShowForm(rule.get()));
    EXPECT_EQ(rule->FCirculateType->AsInteger(), int(rdtWeek));
    EXPECT_EQ(rule->FWeek_WeekInterval->AsInteger(), 2);
    EXPECT_TRUE(rule->FWeekDays[2]->AsBoolean());
    // The combo index is a position in the list and not the stored type: entry 3 is written as
    // gtdTask.
    EXPECT_EQ(rule->FCirculateGTDType->AsInteger(), int(gtdTask));
    EXPECT_EQ(rule->FCirculateStartDate->AsDateTime(), At(2025, 3, 10));
    EXPECT_EQ(rule->FLastCirculateDate->AsDateTime(), At(2025, 3, 10));
    EXPECT_EQ(rule->FTaskID->AsString(), QStringLiteral("T1"));
    // The same count as before shows that OK changed the buffer without adding a row.
    EXPECT_EQ(RuleRows(), rows);
}

TEST_F(TaskCirculateEdit, FailedChecksKeepTheDialogOpenAndTheBufferAsItWas)
{
    // Set makes the faulty input and Focus names the control that must have the focus afterwards.
    // Both are functions because the widgets do not exist until the dialog is open.
    struct TCase {
        const char* Name;
        std::function<void(TFmTaskCirculateEdit&)> Set;
        const char* Message;
        std::function<QWidget*(TFmTaskCirculateEdit&)> Focus;
    };
    const std::vector<TCase> cases = {
        {"weekly without a weekday",
         [](TFmTaskCirculateEdit& d) { QTest::mouseClick(d.FamRule->rbWeekRemind, Qt::LeftButton); }, "请选择星期",
         [](TFmTaskCirculateEdit& d) -> QWidget* { return d.FamRule->chbWeek[0]; }},
        {"yearly by weekday without a month",
         [](TFmTaskCirculateEdit& d) {
             QTest::mouseClick(d.FamRule->rbYearRemind, Qt::LeftButton);
             QTest::mouseClick(d.FamRule->rbYearCirWeek, Qt::LeftButton);
             // Month and week number are both empty here, which fixes the order of the checks: the
             // month is asked for first and takes the focus.
             d.FamRule->cbbYear_Month->setCurrentIndex(-1);
             d.FamRule->cbbYear_WeekNum->setCurrentIndex(-1);
         },
         "请选择月份", [](TFmTaskCirculateEdit& d) -> QWidget* { return d.FamRule->cbbYear_Month; }},
        {"yearly by weekday without a week number",
         [](TFmTaskCirculateEdit& d) {
             QTest::mouseClick(d.FamRule->rbYearRemind, Qt::LeftButton);
             QTest::mouseClick(d.FamRule->rbYearCirWeek, Qt::LeftButton);
             // The month stays selected, so the check reaches the week number. Its message is the
             // same as for a missing weekday; the focus tells the two cases apart.
             d.FamRule->cbbYear_WeekNum->setCurrentIndex(-1);
         },
         "请选择星期", [](TFmTaskCirculateEdit& d) -> QWidget* { return d.FamRule->cbbYear_WeekNum; }},
        {"30 February",
         [](TFmTaskCirculateEdit& d) {
             QTest::mouseClick(d.FamRule->rbYearRemind, Qt::LeftButton);
             // Both lists count from zero: index 1 is February and index 29 is day 30, a date that
             // no year has.
             d.FamRule->cbbYear_Month->setCurrentIndex(1);
             d.FamRule->cbbYear_Day->setCurrentIndex(29);
         },
         "请选择日期", [](TFmTaskCirculateEdit& d) -> QWidget* { return d.FamRule->cbbYear_Day; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto rule = NewRule();
        const QVariantList before = Snapshot(*rule);
        Boxes().Asked.clear();
        OnModal<TFmTaskCirculateEdit>([&](TFmTaskCirculateEdit* d) {
            c.Set(*d);
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
            EXPECT_TRUE(d->isVisible());
            // The dialog's own focusWidget() is asked because it also answers when the window is
            // not the active one, as can happen on the offscreen platform.
            EXPECT_EQ(d->focusWidget(), c.Focus(*d));
            // The refused OK left the dialog open, so it has to be cancelled or ShowForm would not
            // return.
            QTest::mouseClick(d->btnCancel, Qt::LeftButton);
        });
        EXPECT_FALSE(TFmTaskCirculateEdit::ShowForm(rule.get()));
        ASSERT_EQ(Boxes().Texts(), QStringList{U(c.Message)});
        EXPECT_EQ(Snapshot(*rule), before);
    }
}

TEST_F(TaskCirculateEdit, AnEndBeforeTheStartBecomesTheStart)
{
    auto rule = NewRule();
    OnModal<TFmTaskCirculateEdit>([](TFmTaskCirculateEdit* d) {
        TFamRemindRule& r = *d->FamRule;
        r.deRemindStartDate->setDate(QDate(2025, 6, 2));
        r.deRemindEndDate->setDate(QDate(2025, 6, 1));
        // The end is corrected while the dialog is still open: 1 June lies before the start of 2
        // June and becomes 2 June at once, not when OK is clicked.
        EXPECT_EQ(r.deRemindEndDate->date(), QDate(2025, 6, 2));
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    EXPECT_TRUE(TFmTaskCirculateEdit::ShowForm(rule.get()));
    EXPECT_EQ(rule->FCirculateEndDate->AsDateTime(), At(2025, 6, 2));
}

TEST_F(TaskCirculateEdit, CancelAndEscAnswerFalseWithTheBufferUnchanged)
{
    for (bool esc : {false, true}) {
        auto rule = NewRule();
        const QVariantList before = Snapshot(*rule);
        OnModal<TFmTaskCirculateEdit>([esc](TFmTaskCirculateEdit* d) {
            QTest::mouseClick(d->FamRule->rbMonthRemind, Qt::LeftButton);
            // Type and interval are both changed in the controls, so a dialog that wrote to the
            // buffer while editing would fail the comparison.
            d->FamRule->seMonth_MonthInterval->setValue(5);
            if (esc)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                QTest::mouseClick(d->btnCancel, Qt::LeftButton);
        });
        EXPECT_FALSE(TFmTaskCirculateEdit::ShowForm(rule.get()));
        EXPECT_EQ(Snapshot(*rule), before);
    }
}

} // namespace
