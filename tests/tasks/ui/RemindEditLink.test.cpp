// The linked reminder dialog on the offscreen platform: loading counts as
// no change, OK writes the rule into the caller's buffer (never into the
// database), delete marks it, close and Esc leave it as it was, and a
// failed check keeps the dialog open.
#include "RemindWindowsFixture.h"

#include "forms/Frame.DateTimeFrame.h"
#include "tasks/ui/Form.RemindEditLink.h"
#include "tasks/ui/Frame.RemindRule.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

using namespace RemindWindowsFixture;

namespace {

// Checks the dialog that edits the reminder attached to a task, working on an edit manager that
// the caller owns and reads afterwards. Linked makes that manager. Some tests build a dialog
// themselves, load the manager into it and look at the controls. Those that need the dialog's
// answer first give OnModal the steps to carry out and then call ShowForm, which returns when
// these steps have closed the dialog; the buffer and the row count are compared after that.
class RemindEditLink : public TRemindWindows {
protected:
    // A task's reminder as a task editor makes it: one-time, no date yet.
    std::unique_ptr<TFormMgrRemindEdit> Linked()
    {
        auto edit = std::make_unique<TFormMgrRemindEdit>();
        edit->NewRemindEdit(false, rdtTime);
        // Field changes are made between EditCache and PostCache, here and in the tests that
        // prepare the buffer further.
        edit->EditCache();
        edit->Field(rcForeignID)->SetAsString(QStringLiteral("T1"));
        // A foreign type of 1 together with the ID marks the reminder as linked; one made on its
        // own in the reminder editor is stored with 0.
        edit->Field(rcForeignType)->SetAsInteger(1);
        edit->Field(rcSubject)->SetAsString(QStringLiteral("task subject"));
        edit->PostCache();
        return edit;
    }
    // This name hides the base method, so the call must be qualified. It counts the rows of the
    // local account, the one Linked uses.
    int RemindRows() { return TRemindWindows::RemindRows(false); }
};

TEST_F(RemindEditLink, LoadingIsNoChangeAndAnyChangeEnablesOk)
{
    auto edit = Linked();
    // Each entry touches a different kind of control: a check box, a radio button, a weekday, a
    // number, a text and a date. Every one must report its change to the dialog.
    const std::vector<std::pair<const char*, std::function<void(TFamRemindRule&)>>> changes = {
        {"打开软件提醒", [](TFamRemindRule& r) { QTest::mouseClick(r.chbRemindWithStart, Qt::LeftButton); }},
        {"the kind", [](TFamRemindRule& r) { QTest::mouseClick(r.rbWeekRemind, Qt::LeftButton); }},
        {"a weekday", [](TFamRemindRule& r) { r.chbWeek[4]->setChecked(true); }},
        {"the count", [](TFamRemindRule& r) { r.seRemindCount->setValue(3); }},
        {"the music file", [](TFamRemindRule& r) { r.btnMusicFile->setText(QStringLiteral("x.wav")); }},
        {"the end date", [](TFamRemindRule& r) { r.deRemindEndDate->setDate(QDate(2026, 1, 1)); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // A fresh dialog for each change, since the change mark stays set once it is there. None
        // of them presses OK, so the shared buffer still holds the values Linked gave it.
        TFmRemindEditLink dialog;
        dialog.LoadRemind(edit.get());
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), U("关联提醒"));
        EXPECT_FALSE(dialog.brbOk->isEnabled());
        EXPECT_FALSE(dialog.ModifyRemind());
        change(*dialog.FamRule);
        EXPECT_TRUE(dialog.brbOk->isEnabled());
        EXPECT_TRUE(dialog.ModifyRemind());
    }
    // Undoing the change still leaves OK enabled.
    TFmRemindEditLink dialog;
    dialog.LoadRemind(edit.get());
    dialog.show();
    // Two clicks bring the box back to its loaded state. The mark is therefore set by the act of
    // changing and not by comparing with the loaded values.
    QTest::mouseClick(dialog.FamRule->chbRemindWithStart, Qt::LeftButton);
    QTest::mouseClick(dialog.FamRule->chbRemindWithStart, Qt::LeftButton);
    EXPECT_TRUE(dialog.brbOk->isEnabled());
}

// 提醒时间 typed as people write times: a time refused (its message, the
// time held shown again) takes back what its typing counted, so OK stays
// off and the task editor hears of no change; a time read is a change.
TEST_F(RemindEditLink, ATimeTypedAndRefusedChangesNothing)
{
    auto edit = Linked();
    edit->EditCache();
    // The daily kind needs no date, so the final OK can succeed, and switching off the reminder at
    // start is what enables the time editor.
    edit->Field(rcRemindType)->SetAsInteger(rdtDay);
    edit->Field(rcRemindWithStart)->SetAsBoolean(false);
    edit->Field(rcRemindHour)->SetAsInteger(9);
    edit->Field(rcRemindMinute)->SetAsInteger(0);
    edit->PostCache();
    TFmRemindEditLink dialog;
    dialog.LoadRemind(edit.get());
    dialog.show();
    TTimeComboBox* time = dialog.FamRule->teRemindTime;
    ASSERT_TRUE(time->isEnabled());
    // Selecting all first makes the keys replace the old text instead of adding to it, and Return
    // makes the editor read what was typed.
    const auto type = [time](const char* AText) {
        time->setFocus();
        time->lineEdit()->selectAll();
        QTest::keyClicks(time->lineEdit(), QLatin1String(AText));
        QTest::keyClick(time->lineEdit(), Qt::Key_Return);
    };
    Boxes().Asked.clear();
    type("2400");
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_TRUE(Boxes().Texts().first().contains(QStringLiteral("2400")));
    EXPECT_EQ(time->currentText(), QStringLiteral("2400")) << "the text is kept";
    // The text shown and the time held differ after a refusal: the box says 2400 while the editor
    // still holds 9:00.
    EXPECT_EQ(time->Time(), QTime(9, 0));
    EXPECT_FALSE(dialog.brbOk->isEnabled());
    EXPECT_FALSE(dialog.ModifyRemind());

    type("0825");
    // A time that is read is shown again in the editor's own form, so 0825 becomes 8:25.
    EXPECT_EQ(time->currentText(), QStringLiteral("8:25"));
    EXPECT_TRUE(dialog.brbOk->isEnabled());
    // A refusal after a change leaves the change counted, and stops OK
    // while its text shows: told again, nothing written.
    type("99");
    EXPECT_EQ(time->currentText(), QStringLiteral("99"));
    EXPECT_EQ(time->Time(), QTime(8, 25));
    EXPECT_TRUE(dialog.brbOk->isEnabled());
    dialog.brbOk->trigger();
    // Three messages since the list was cleared: one for 2400, one for 99 at Return, and one more
    // for 99 when OK was pressed.
    ASSERT_EQ(Boxes().Asked.size(), 3);
    EXPECT_TRUE(Boxes().Texts().last().contains(QStringLiteral("99")));
    EXPECT_TRUE(dialog.isVisible());
    // The editor already holds 8:25, but the buffer keeps hour 9 because the refused OK wrote
    // nothing.
    EXPECT_EQ(edit->Field(rcRemindHour)->AsInteger(), 9);
    type("0825");
    dialog.brbOk->trigger();
    EXPECT_EQ(edit->Field(rcRemindHour)->AsInteger(), 8);
    EXPECT_EQ(edit->Field(rcRemindMinute)->AsInteger(), 25);
}

TEST_F(RemindEditLink, ControlsFollowTheirSwitches)
{
    auto edit = Linked();
    TFmRemindEditLink dialog;
    dialog.LoadRemind(edit.get());
    dialog.show();
    TFamRemindRule& r = *dialog.FamRule;
    // A new reminder: shown at start, the time editor off, no music.
    EXPECT_TRUE(r.chbRemindWithStart->isChecked());
    EXPECT_FALSE(r.teRemindTime->isEnabled());
    EXPECT_FALSE(r.btnMusicFile->isEnabled());
    EXPECT_EQ(r.pnlRemind->currentWidget(), r.pnlTime);
    EXPECT_EQ(r.cbbMonth_WeekNum->currentText(), U("第一个"));
    EXPECT_EQ(r.cbbMonth_WeekDay->currentText(), U("星期一"));
    QTest::mouseClick(r.chbRemindWithStart, Qt::LeftButton);
    EXPECT_TRUE(r.teRemindTime->isEnabled());
    QTest::mouseClick(r.chbIsMusic, Qt::LeftButton);
    EXPECT_TRUE(r.btnMusicFile->isEnabled());

    // The one-time kind comes last because the dialog opens on it; clicked first, it would show no
    // switch of panels.
    const std::pair<QRadioButton*, QWidget*> kinds[] = {{r.rbDayRemind, r.pnlDay},
                                                        {r.rbWeekRemind, r.pnlWeek},
                                                        {r.rbMonthRemind, r.pnlMonth},
                                                        {r.rbYearRemind, r.pnlYear},
                                                        {r.rbTimeRemind, r.pnlTime}};
    for (const auto& [button, panel] : kinds) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(r.pnlRemind->currentWidget(), panel);
        // All five panels lie on one spot.
        EXPECT_EQ(panel->geometry(), r.pnlTime->geometry());
    }
    // Three ways to choose the day of the month follow: by number, by week and weekday, or the
    // last day. Only the boxes of the chosen way are enabled, and the last day needs none.
    QTest::mouseClick(r.rbMonthRemind, Qt::LeftButton);
    EXPECT_TRUE(r.cbbMonth_Day->isEnabled());
    EXPECT_FALSE(r.cbbMonth_WeekNum->isEnabled());
    QTest::mouseClick(r.rbMonthCirWeek, Qt::LeftButton);
    EXPECT_FALSE(r.cbbMonth_Day->isEnabled());
    EXPECT_TRUE(r.cbbMonth_WeekNum->isEnabled());
    EXPECT_TRUE(r.cbbMonth_WeekDay->isEnabled());
    QTest::mouseClick(r.rbMonthCirLastDay, Qt::LeftButton);
    EXPECT_FALSE(r.cbbMonth_Day->isEnabled());
    EXPECT_FALSE(r.cbbMonth_WeekDay->isEnabled());

    // The end date takes the start date when it is set before it.
    r.deRemindStartDate->setDate(QDate(2025, 6, 2));
    r.deRemindEndDate->setDate(QDate(2025, 6, 1));
    EXPECT_EQ(r.deRemindEndDate->date(), QDate(2025, 6, 2));
}

TEST_F(RemindEditLink, OkWritesTheRuleIntoTheBufferOnly)
{
    auto edit = Linked();
    const int rows = RemindRows();
    // The steps must be handed over before ShowForm is called, since that call does not return
    // while the dialog is open.
    OnModal<TFmRemindEditLink>([](TFmRemindEditLink* d) {
        TFamRemindRule& r = *d->FamRule;
        QTest::mouseClick(r.rbWeekRemind, Qt::LeftButton);
        r.seWeek_WeekInterval->setValue(2);
        // Index 6 is Sunday, as the field read back below shows.
        r.chbWeek[6]->setChecked(true);
        QTest::mouseClick(r.chbRemindWithStart, Qt::LeftButton);
        r.teRemindTime->SetTime(QTime(18, 30));
        // An emptied start date is not stored as empty: the buffer gets 10 March 2025.
        r.deRemindStartDate->Clear();
        d->brbOk->trigger();
    });
    EXPECT_TRUE(TFmRemindEditLink::ShowForm(edit.get()));
    EXPECT_EQ(edit->Field(rcRemindType)->AsInteger(), int(rdtWeek));
    EXPECT_EQ(edit->Field(rcWeek_WeekInterval)->AsInteger(), 2);
    EXPECT_TRUE(edit->Field(rcWeek_Sunday)->AsBoolean());
    EXPECT_FALSE(edit->Field(rcRemindWithStart)->AsBoolean());
    EXPECT_EQ(edit->Field(rcRemindHour)->AsInteger(), 18);
    EXPECT_EQ(edit->Field(rcRemindMinute)->AsInteger(), 30);
    EXPECT_EQ(edit->Field(rcRemindStartDate)->AsDateTime(), At(2025, 3, 10));
    // OK and delete both make ShowForm return true, so a caller must read this flag to tell them
    // apart.
    EXPECT_EQ(edit->Field(rcDeleteFlag)->AsInteger(), 0);
    // Fields the dialog does not edit stay.
    EXPECT_EQ(edit->Field(rcSubject)->AsString(), QStringLiteral("task subject"));
    EXPECT_EQ(edit->Field(rcForeignID)->AsString(), QStringLiteral("T1"));
    EXPECT_EQ(RemindRows(), rows);
}

TEST_F(RemindEditLink, AFailedCheckKeepsTheDialogOpenAndTheBufferAsItWas)
{
    auto edit = Linked();
    // Kept as a copy, so that the whole row can be compared after the refused attempts.
    const TSQLiteRemindRow before = edit->StoredRow();
    QStringList shown;
    OnModal<TFmRemindEditLink>([&](TFmRemindEditLink* d) {
        TFamRemindRule& r = *d->FamRule;
        // One-time without a date.
        QTest::mouseClick(r.chbIsMusic, Qt::LeftButton);
        // The click on the music box was needed first: OK is disabled on a dialog just loaded, and
        // triggering it would do nothing.
        d->brbOk->trigger();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->focusWidget(), r.deTime_RemindDT);
        // Yearly on 30 February.
        QTest::mouseClick(r.rbYearRemind, Qt::LeftButton);
        // Both lists count from 0, so index 1 is February and index 29 is day 30.
        r.cbbYear_Month->setCurrentIndex(1);
        r.cbbYear_Day->setCurrentIndex(29);
        d->brbOk->trigger();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->focusWidget(), r.cbbYear_Day);
        // A start after the end, set in that order.
        r.cbbYear_Day->setCurrentIndex(28);
        // With the end at 1 April and then a start at 1 May, the dates are in the wrong order. The
        // end is moved to 1 May, yet the dialog stays open with the focus on it, so the user sees
        // the correction.
        r.deRemindEndDate->setDate(QDate(2025, 4, 1));
        r.deRemindStartDate->setDate(QDate(2025, 5, 1));
        d->brbOk->trigger();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(r.deRemindEndDate->date(), QDate(2025, 5, 1));
        EXPECT_EQ(d->focusWidget(), r.deRemindEndDate);
        shown = Boxes().Texts();
        // The steps must end by closing the dialog, or ShowForm would never return to the test.
        d->brbClose->trigger();
    });
    EXPECT_FALSE(TFmRemindEditLink::ShowForm(edit.get()));
    // The first two refusals give the same text for different reasons, a missing date and a day
    // February lacks. Only the focus checks above tell them apart.
    EXPECT_EQ(shown, (QStringList{U("请选择日期"), U("请选择日期"), U("结束日期不能早于开始日期")}));
    EXPECT_EQ(edit->StoredRow().Values, before.Values);
}

TEST_F(RemindEditLink, DeleteAnswersTrueWithTheFlagAndCloseOrEscFalseWithTheBufferUnchanged)
{
    auto edit = Linked();
    const TSQLiteRemindRow before = edit->StoredRow();
    const int rows = RemindRows();

    OnModal<TFmRemindEditLink>([](TFmRemindEditLink* d) {
        // The kind is changed first so that there is something to lose; an untouched dialog would
        // leave the buffer alone anyway.
        QTest::mouseClick(d->FamRule->rbDayRemind, Qt::LeftButton);
        d->brbClose->trigger();
    });
    EXPECT_FALSE(TFmRemindEditLink::ShowForm(edit.get()));
    EXPECT_EQ(edit->StoredRow().Values, before.Values);

    OnModal<TFmRemindEditLink>([](TFmRemindEditLink* d) {
        QTest::mouseClick(d->FamRule->rbDayRemind, Qt::LeftButton);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(TFmRemindEditLink::ShowForm(edit.get()));
    EXPECT_EQ(edit->StoredRow().Values, before.Values);

    // Delete works without any change made before it, unlike OK.
    OnModal<TFmRemindEditLink>([](TFmRemindEditLink* d) { d->brbDelete->trigger(); });
    EXPECT_TRUE(TFmRemindEditLink::ShowForm(edit.get()));
    EXPECT_EQ(edit->Field(rcDeleteFlag)->AsInteger(), 1);
    // The row count is unchanged, so the mark is only in the buffer, and acting on it is left to
    // the caller.
    EXPECT_EQ(RemindRows(), rows);
    EXPECT_TRUE(Boxes().Asked.isEmpty());
}

} // namespace
