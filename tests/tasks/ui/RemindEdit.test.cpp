// The reminder editor window on the offscreen platform, over a connected
// data centre: saving, save and new, delete, preview, closing without a
// question, the checks, and the pool.
#include "RemindWindowsFixture.h"

#include "forms/Frame.DateTimeFrame.h"
#include "tasks/ui/Form.RemindPop.h"
#include "tasks/ui/Frame.RemindRule.h"
#include "tasks/ui/Remind.Module.h"
#include "tasks/ui/RemindPopup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

using namespace RemindWindowsFixture;

namespace {

// Drives a reminder editor window through its actions and input widgets, then reads the database
// back to see what was stored for the local account (false) or the cloud one (true). OpenNew and
// OpenStored each build an edit manager, move it into ShowForm and return the window, whose
// subject and remark Type fills in. A closed window goes back to a pool instead of being
// destroyed, so the tests go on using its pointer. They call Flush after a close before they check
// visibility or the pool.
class RemindEdit : public TRemindWindows {
protected:
    // The list is loaded here while it holds none of a test's own rows. A test that seeds a row
    // and needs the list to know it calls LoadRemind again after SeedOnce.
    void SetUp() override
    {
        TRemindWindows::SetUp();
        List().LoadRemind(false);
    }
    // The reminder starts as the one-time kind with no date, so a save is refused until the test
    // sets a date or picks another kind.
    TFmRemindEdit* OpenNew(bool cloud)
    {
        auto edit = std::make_unique<TFormMgrRemindEdit>();
        edit->NewRemindEdit(cloud, rdtTime);
        return TFmRemindEdit::ShowForm(std::move(edit));
    }
    TFmRemindEdit* OpenStored(bool cloud, const QString& key)
    {
        auto edit = std::make_unique<TFormMgrRemindEdit>();
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns a pointer. A failed load is recorded and the window is still
        // opened.
        EXPECT_TRUE(edit->LoadRemindEdit(cloud, key));
        return TFmRemindEdit::ShowForm(std::move(edit));
    }
    // Leaving out the remark empties the remark box; it does not keep the text already there.
    static void Type(TFmRemindEdit* w, const QString& subject, const QString& remark = {})
    {
        w->FamRule->edtSubject->setText(subject);
        w->FamRule->mmRemark->setPlainText(remark);
    }
};

TEST_F(RemindEdit, SaveAndCloseStoresTheReminderAndTheListShowsIt)
{
    TFmRemindEdit* w = OpenNew(false);
    EXPECT_EQ(w->windowTitle(), U("提醒"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->focusWidget(), w->FamRule->edtSubject);
    EXPECT_FALSE(w->brbSaveAndClose->isEnabled());
    EXPECT_FALSE(w->brbSaveAndNew->isEnabled());
    // The key has to be read before the save, since the window gives an empty one once it is back
    // in the pool.
    const QString key = w->GetEditGuid();
    Type(w, QStringLiteral("交电费"), QStringLiteral("网上银行"));
    EXPECT_TRUE(w->brbSaveAndClose->isEnabled());
    // The daily kind needs no date, so this save passes the check that would stop the one-time
    // kind. It is stored as RemindType 2.
    QTest::mouseClick(w->FamRule->rbDayRemind, Qt::LeftButton);
    w->brbSaveAndClose->trigger();
    Flush();

    EXPECT_TRUE(Boxes().Asked.isEmpty());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(RemindValue(false, key, QStringLiteral("Subject")), QStringLiteral("交电费"));
    EXPECT_EQ(RemindValue(false, key, QStringLiteral("Remark")), QStringLiteral("网上银行"));
    EXPECT_EQ(RemindValue(false, key, QStringLiteral("RemindType")), QStringLiteral("2"));
    EXPECT_EQ(RemindValue(false, key, QStringLiteral("ClientModify")), QStringLiteral("1"));
    EXPECT_EQ(RemindValue(false, key, QStringLiteral("ForeignType")), QStringLiteral("0"));
    // The test does not load the list again after saving, so the save itself must have brought the
    // new row into it.
    EXPECT_TRUE(List().LocateRemind(false, key));
    // Back in the pool, holding no reminder.
    EXPECT_TRUE(EditFormMgrCenter()->FRemindEditFormMgr->IsIdle(w));
    EXPECT_EQ(w->RemindEdit(), nullptr);
    EXPECT_EQ(w->GetEditGuid(), QString());
}

TEST_F(RemindEdit, ABlankSubjectIsReportedBeforeAnyRuleCheck)
{
    TFmRemindEdit* w = OpenNew(true);
    const QString key = w->GetEditGuid();
    // The subject must hold some characters, because an empty one leaves the save actions disabled
    // and trigger() on a disabled action does nothing.
    for (const QString& blank : {QStringLiteral(" "), QStringLiteral("  \t")}) {
        Type(w, blank);
        // The one-time kind without a date fails its own check too.
        w->brbSaveAndClose->trigger();
        EXPECT_EQ(Boxes().Texts().last(), U("请输入主题"));
        EXPECT_EQ(w->focusWidget(), w->FamRule->edtSubject);
        EXPECT_TRUE(w->isVisible());
    }
    // With a real subject the same reminder gets as far as the date check, here through the other
    // save action.
    Type(w, QStringLiteral("x"));
    w->brbSaveAndNew->trigger();
    EXPECT_EQ(Boxes().Texts().last(), U("请选择日期"));
    EXPECT_EQ(w->focusWidget(), w->FamRule->deTime_RemindDT);
    EXPECT_EQ(RemindValue(true, key, QStringLiteral("Subject")), QStringLiteral("<none>"));
    // An unchanged key shows that the refused save did not go on to start a new reminder.
    EXPECT_EQ(w->GetEditGuid(), key);
}

TEST_F(RemindEdit, SaveAndNewAfterALocalReminderStartsALocalOneTimeReminder)
{
    SeedOnce(false, QStringLiteral("R1"), QStringLiteral("周报"));
    TFmRemindEdit* w = OpenStored(false, QStringLiteral("R1"));
    QTest::mouseClick(w->FamRule->rbMonthRemind, Qt::LeftButton);
    // The index counts from 0, so 14 is the 15th, the value read back below.
    w->FamRule->cbbMonth_Day->setCurrentIndex(14);
    w->brbSaveAndNew->trigger();
    EXPECT_TRUE(Boxes().Asked.isEmpty());
    EXPECT_EQ(RemindValue(false, QStringLiteral("R1"), QStringLiteral("RemindType")), QStringLiteral("4"));
    EXPECT_EQ(RemindValue(false, QStringLiteral("R1"), QStringLiteral("Month_Day")), QStringLiteral("15"));

    // The same window, open, on a new one-time reminder of the local account.
    EXPECT_TRUE(w->isVisible());
    ASSERT_NE(w->RemindEdit(), nullptr);
    EXPECT_NE(w->GetEditGuid(), QStringLiteral("R1"));
    EXPECT_EQ(w->RemindEdit()->EditFormState(), efsNew);
    EXPECT_FALSE(w->RemindEdit()->CloudAccount());
    EXPECT_EQ(w->RemindEdit()->Field(rcRemindType)->AsInteger(), int(rdtTime));
    EXPECT_TRUE(w->FamRule->rbTimeRemind->isChecked());
    EXPECT_EQ(w->FamRule->edtSubject->text(), QString());
    EXPECT_FALSE(w->brbSaveAndNew->isEnabled());

    Type(w, QStringLiteral("第二个"));
    // The new reminder is one-time again, so it needs a date before it can be saved.
    w->FamRule->deTime_RemindDT->setDate(QDate(2025, 3, 20));
    const QString second = w->GetEditGuid();
    w->brbSaveAndClose->trigger();
    EXPECT_EQ(RemindValue(false, second, QStringLiteral("Subject")), QStringLiteral("第二个"));
    EXPECT_EQ(RemindValue(true, second, QStringLiteral("Subject")), QStringLiteral("<none>"));
}

TEST_F(RemindEdit, PreviewShowsThePopUpAndStoresNothing)
{
    QStringList played;
    // The module keeps the addresses of the clock and options, and its music callback refers to
    // played, so all of these must outlive it. Declaring played before the module ensures that for
    // the local one.
    TDMRemindDeps deps;
    deps.UseDataCentre = false;
    deps.PlayMusic = [&](const QString& file) { played << file; };
    deps.StopMusic = [] {};
    deps.Beep = [] {};
    deps.Logic.Clock = &Clock;
    deps.Logic.Options = &Options;
    deps.Logic.DefaultSoundFile = FHome.filePath(QStringLiteral("none.wav"));
    deps.Logic.Log = [](const QString&) {};
    TDMRemind module(std::move(deps));
    TDMRemind::SetProgram(&module);

    TFmRemindEdit* w = OpenNew(false);
    const QString key = w->GetEditGuid();
    Type(w, QStringLiteral("预览"), QStringLiteral("内容"));
    w->brbPreviewRemind->trigger();
    // Cleared right after the preview and before the ASSERT, which may leave the test early;
    // otherwise the program pointer would still point at the module after its destruction.
    TDMRemind::SetProgram(nullptr);

    ASSERT_EQ(module.rppRemind->Windows().size(), 1);
    EXPECT_EQ(module.rppRemind->Windows().first()->lblTitle->text(), QStringLiteral("预览"));
    EXPECT_EQ(RemindValue(false, key, QStringLiteral("Subject")), QStringLiteral("<none>"));
    // Save stays enabled, so a preview does not count as storing the change.
    EXPECT_TRUE(w->brbSaveAndClose->isEnabled());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(Boxes().Asked.isEmpty());
}

TEST_F(RemindEdit, ClosingNeverAsksAndDropsChanges)
{
    SeedOnce(true, QStringLiteral("R1"), QStringLiteral("原来的"));
    // Each pass opens the stored row again, so a change that slipped through in one pass would
    // show up in the check that follows it.
    for (const char* how : {"button", "Esc", "close box"}) {
        SCOPED_TRACE(how);
        TFmRemindEdit* w = OpenStored(true, QStringLiteral("R1"));
        Type(w, QStringLiteral("改过的"));
        if (QLatin1String(how) == QLatin1String("button"))
            w->brbClose->trigger();
        else if (QLatin1String(how) == QLatin1String("Esc"))
            QTest::keyClick(w, Qt::Key_Escape);
        else
            w->close();
        Flush();
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(Boxes().Asked.isEmpty());
        EXPECT_EQ(RemindValue(true, QStringLiteral("R1"), QStringLiteral("Subject")), QStringLiteral("原来的"));
    }
}

TEST_F(RemindEdit, DeleteMovesTheReminderToTheRecycleBinWithoutAQuestion)
{
    SeedOnce(false, QStringLiteral("R1"), QStringLiteral("删掉"));
    List().LoadRemind(false);
    TFmRemindEdit* w = OpenStored(false, QStringLiteral("R1"));
    w->brbDelete->trigger();
    Flush();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(Boxes().Asked.isEmpty());
    // Deleting sets a flag and keeps the row, so its fields can still be read, while the list no
    // longer finds it.
    EXPECT_EQ(RemindValue(false, QStringLiteral("R1"), QStringLiteral("DeleteFlag")), QStringLiteral("1"));
    EXPECT_FALSE(List().LocateRemind(false, QStringLiteral("R1")));

    // A reminder never stored writes no row.
    const int rows = RemindRows(false);
    OpenNew(false)->brbDelete->trigger();
    EXPECT_EQ(RemindRows(false), rows);
}

TEST_F(RemindEdit, OpeningAnOpenReminderBringsItsWindowForward)
{
    SeedOnce(false, QStringLiteral("R1"), QStringLiteral("一个"));
    List().LoadRemind(false);
    EXPECT_EQ(RecordEditors().OpenRemind(List(), false, QStringLiteral("R1")), TRecordEditors::TOpened::RemindEditor);
    ASSERT_EQ(OpenEditors().size(), 1);
    TFmRemindEdit* first = OpenEditors().first();
    Type(first, QStringLiteral("正在改"));
    // The key is given in lower case on purpose: r1 must find the window open on R1, and the
    // unsaved text in it must survive.
    EXPECT_EQ(RecordEditors().OpenRemind(List(), false, QStringLiteral("r1")),
              TRecordEditors::TOpened::BroughtToFront);
    ASSERT_EQ(OpenEditors().size(), 1);
    EXPECT_EQ(first->FamRule->edtSubject->text(), QStringLiteral("正在改"));

    // Closed, the window goes back to the pool and is taken again.
    first->close();
    Flush();
    EXPECT_EQ(RecordEditors().OpenRemind(List(), false, QStringLiteral("R1")), TRecordEditors::TOpened::RemindEditor);
    ASSERT_EQ(OpenEditors().size(), 1);
    // The same window object is reused, so the next check proves that the text dropped at closing
    // was replaced by the stored one.
    EXPECT_EQ(OpenEditors().first(), first);
    EXPECT_EQ(first->FamRule->edtSubject->text(), QStringLiteral("一个"));
}

TEST_F(RemindEdit, AFailedWriteIsReportedAndTheWindowStaysOpen)
{
    SeedOnce(false, QStringLiteral("R1"), QStringLiteral("一个"));
    TFmRemindEdit* w = OpenStored(false, QStringLiteral("R1"));
    // The trigger makes SQLite abort each update of the table with a known text. Being TEMP, it
    // belongs to this connection and goes away with it, leaving the schema of the main database as
    // it was.
    Db(false).SQLiteConnection().ExecScript(
        QStringLiteral("CREATE TEMP TRIGGER FailUpdate BEFORE UPDATE ON main.Remind "
                       "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"));
    Type(w, QStringLiteral("新的"));
    w->brbSaveAndClose->trigger();
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_TRUE(Boxes().Asked.first().Text.contains(QStringLiteral("injected failure")));
    EXPECT_EQ(RemindValue(false, QStringLiteral("R1"), QStringLiteral("Subject")), QStringLiteral("一个"));
    // The change still counts as unsaved after the failure, so the user can try again.
    EXPECT_TRUE(w->brbSaveAndClose->isEnabled());
}

} // namespace
