/*
 * Drives the small dialogs and windows through their real widgets and checks what they hand back
 * to the caller. For a modal dialog the test first queues a script with OnModal, then calls the
 * static ShowForm, which blocks while the script clicks, types and ends the dialog. After that the
 * test looks at the return value, the reference argument, the in-memory options and the message
 * boxes recorded by Boxes(). The loading, progress and about windows are not modal: the first is
 * examined from inside its own load steps, the other two directly after they are shown.
 */
#include "FormsTestSupport.h"
#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"
#include "forms/Form.About.h"
#include "forms/Form.CloseDialog.h"
#include "forms/Form.InputString.h"
#include "forms/Form.NewPassword.h"
#include "forms/Form.SelectAccount.h"
#include "forms/Form.SelectIndex.h"
#include "forms/Form.SingleProgress.h"
#include "forms/Form.SoftLoadProgress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <stdexcept>

using namespace FormsTest;

namespace {

class SmallDialogs : public TFormsTest {};

// Radio buttons and check boxes react to clicks on their mark and caption,
// at the left of a widget that the layout may have widened.
void ClickMark(QWidget* w)
{
    // Without a point, QTest clicks the centre, which in a stretched widget can lie beyond the
    // caption, where a radio button or check box ignores the mouse. Six pixels from the left edge
    // hits the mark.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
}

// ---------------------------------------------------------------- new password

TEST_F(SmallDialogs, NewPasswordNeedsTwoEqualEntries)
{
    OnModal<TFmNewPassword>([](TFmNewPassword* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("修改密码"));
        d->edtNewPassword->setText(QStringLiteral("abc"));
        // The entries differ in the case of one letter, so the comparison has to be case-sensitive
        // to refuse them.
        d->edtConfirmPassword->setText(QStringLiteral("abC"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        // mrNone means the dialog is still running after the refused OK, which lets the same
        // script correct the entry and try again.
        EXPECT_EQ(d->ModalResult(), mrNone);
        // focusWidget() names the child that has or would get the focus, so the check does not
        // depend on the window being active.
        EXPECT_EQ(d->focusWidget(), d->edtNewPassword);
        d->edtConfirmPassword->setText(QStringLiteral("abc"));
        // Return in the confirmation box has to work as OK; the script ends the dialog in no other
        // way.
        QTest::keyClick(d->edtConfirmPassword, Qt::Key_Return);
    });
    QString password;
    EXPECT_TRUE(TFmNewPassword::ShowForm(password, nullptr));
    EXPECT_EQ(password, QStringLiteral("abc"));
    // Exactly one message: the first attempt was refused with it, the corrected second one passed
    // silently.
    EXPECT_EQ(Boxes().Texts(), QStringList{QStringLiteral("确认密码错误")});
}

TEST_F(SmallDialogs, CancelEndsTheNewPasswordWithoutAResultEvenWhenBothAreEqual)
{
    OnModal<TFmNewPassword>([](TFmNewPassword* d) {
        // Two equal entries would be accepted by OK, so the false result below can come only from
        // the Cancel button.
        d->edtNewPassword->setText(QStringLiteral("same"));
        d->edtConfirmPassword->setText(QStringLiteral("same"));
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    QString password = QStringLiteral("untouched");
    EXPECT_FALSE(TFmNewPassword::ShowForm(password, nullptr));
    // On Cancel the caller's string keeps its earlier value; it is neither cleared nor set to
    // "same".
    EXPECT_EQ(password, QStringLiteral("untouched"));
}

// ---------------------------------------------------------------- text prompt

TEST_F(SmallDialogs, InputStringAnswersTheTextOnOk)
{
    OnModal<TFmInputString>([](TFmInputString* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("新建文件夹"));
        EXPECT_TRUE(d->edtText->text().isEmpty());
        EXPECT_EQ(d->btnOk->text(), QStringLiteral("确定"));
        EXPECT_EQ(d->btnCancel->text(), QStringLiteral("取消"));
        EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
        QTest::keyClicks(d->edtText, QStringLiteral("Plans"));
        QTest::keyClick(d->edtText, Qt::Key_Return);
    });
    QString text;
    // The last argument asks for a window that stays on top. The second call leaves it out and
    // expects the flag to be missing.
    EXPECT_TRUE(TFmInputString::ShowForm(QStringLiteral("新建文件夹"), text, nullptr, true));
    EXPECT_EQ(text, QStringLiteral("Plans"));

    OnModal<TFmInputString>([](TFmInputString* d) {
        EXPECT_FALSE(d->windowFlags() & Qt::WindowStaysOnTopHint);
        QTest::keyClicks(d->edtText, QStringLiteral("x"));
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(TFmInputString::ShowForm(QStringLiteral("c"), text, nullptr));
    // The text still holds "Plans" from the first run, so this shows that the "x" typed before
    // Cancel was dropped.
    EXPECT_EQ(text, QStringLiteral("Plans"));
}

// ---------------------------------------------------------------- account chooser

TEST_F(SmallDialogs, SelectAccountOffersTheCloudAccountFirst)
{
    OnModal<TFmSelectAccount>([](TFmSelectAccount* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("选择备份账户"));
        ASSERT_EQ(d->cbAccount->count(), 2);
        EXPECT_EQ(d->cbAccount->itemText(0), QStringLiteral("云同步帐户"));
        EXPECT_EQ(d->cbAccount->itemText(1), QStringLiteral("本地帐户"));
        EXPECT_EQ(d->cbAccount->currentIndex(), 0);
        EXPECT_FALSE(d->cbAccount->isEditable());
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    // Starts as the opposite of the expected answer, so the true below must have been written by
    // the dialog. The next run turns it back to false in the same way.
    bool cloud = false;
    EXPECT_TRUE(TFmSelectAccount::ShowForm(cloud, nullptr));
    EXPECT_TRUE(cloud);

    OnModal<TFmSelectAccount>([](TFmSelectAccount* d) {
        d->cbAccount->setCurrentIndex(1);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(TFmSelectAccount::ShowForm(cloud, nullptr));
    EXPECT_FALSE(cloud);

    // For a restore, the account the backup was made of is proposed.
    for (const bool proposed : {false, true}) {
        // Both proposals are tried because the cloud account is the first entry: true alone would
        // also pass if the proposal were ignored, while false requires the second entry to be
        // preselected.
        OnModal<TFmSelectAccount>([proposed](TFmSelectAccount* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("选择还原账户"));
            EXPECT_EQ(d->SelectedCloudAccount(), proposed);
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        });
        EXPECT_TRUE(TFmSelectAccount::ShowForm(cloud, nullptr, TFmSelectAccount::TPurpose::Restore, proposed));
        EXPECT_EQ(cloud, proposed);
    }

    OnModal<TFmSelectAccount>([](TFmSelectAccount* d) { QTest::mouseClick(d->btnCancel, Qt::LeftButton); });
    cloud = true;
    EXPECT_FALSE(TFmSelectAccount::ShowForm(cloud, nullptr));
    EXPECT_TRUE(cloud);
}

// ---------------------------------------------------------------- icon chooser

TEST_F(SmallDialogs, SelectIndexOffersEveryKnowledgePicture)
{
    TMemoryDialogOptions options;
    TDMIcon icons(options);
    OnModal<TFmSelectIndex>([](TFmSelectIndex* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("选择图标"));
        EXPECT_EQ(d->lblOriginalIcon->text(), QStringLiteral("原图标"));
        ASSERT_EQ(d->lvIcons->count(), 74);
        EXPECT_EQ(d->lvIcons->item(0)->text(), QStringLiteral("0"));
        // The captions are the picture indexes themselves, so 74 pictures run from "0" to "73".
        EXPECT_EQ(d->lvIcons->item(73)->text(), QStringLiteral("73"));
        // The index passed in by reference is the one selected at the start, here 25.
        EXPECT_EQ(d->SelectedIndex(), 25);
        EXPECT_FALSE(d->imgOriginal->pixmap().isNull());
        d->lvIcons->setCurrentRow(40);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    int index = 25;
    EXPECT_TRUE(TFmSelectIndex::ShowForm(index, nullptr));
    EXPECT_EQ(index, 40);

    OnModal<TFmSelectIndex>([](TFmSelectIndex* d) {
        d->lvIcons->setCurrentRow(3);
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(TFmSelectIndex::ShowForm(index, nullptr));
    // Row 3 was current when Cancel was pressed, yet the index stays at the 40 accepted in the run
    // before.
    EXPECT_EQ(index, 40);

    // An index outside the list: nothing selected, OK keeps it.
    OnModal<TFmSelectIndex>([](TFmSelectIndex* d) {
        EXPECT_EQ(d->SelectedIndex(), -1);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    index = -1;
    // OK without a selection still counts as accepted, so a caller gets true together with the
    // unchanged -1 and has to be ready for that index.
    EXPECT_TRUE(TFmSelectIndex::ShowForm(index, nullptr));
    EXPECT_EQ(index, -1);
}

// ---------------------------------------------------------------- close dialog

TEST_F(SmallDialogs, CloseDialogStoresTheChoiceOnOk)
{
    TMemoryDialogOptions options;
    // Type 1 stands for hiding to the tray and 0 for exiting, as the checked radio buttons and the
    // stored results below show.
    options.FCloseDialogType = 1;
    OnModal<TFmCloseDialog>([](TFmCloseDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("关闭提示"));
        EXPECT_EQ(d->lblHint->text(), QStringLiteral("您点击了关闭按钮，您是想"));
        EXPECT_EQ(d->rbHide->text(), QStringLiteral("最小化到托盘区，不退出程序"));
        EXPECT_EQ(d->rbExit->text(), QStringLiteral("退出程序"));
        EXPECT_EQ(d->chkNoRemind->text(), QStringLiteral("不再提醒"));
        EXPECT_EQ(d->btnOK->text(), QStringLiteral("确定"));
        EXPECT_EQ(d->btnCancel->text(), QStringLiteral("取消"));
        // The layout must leave the radio button at least the width its caption needs, or the text
        // would be cut off.
        EXPECT_GE(d->rbHide->width(), d->GetRadioButtonAutoSize(d->rbHide));
        EXPECT_TRUE(d->rbHide->isChecked());
        // The radio buttons exclude one another, so this click also unchecks rbHide and turns the
        // type from 1 to 0.
        ClickMark(d->rbExit);
        ClickMark(d->chkNoRemind);
        QTest::keyClick(d, Qt::Key_Return);
    });
    int type = 1;
    EXPECT_TRUE(TFmCloseDialog::ShowForm(type, nullptr, options));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(options.FCloseDialogType, 0);
    // The check box is stored inverted: "no longer remind" checked means FShowCloseDialog is
    // false.
    EXPECT_FALSE(options.FShowCloseDialog);
    // Several options changed, but they are saved in a single call.
    EXPECT_EQ(options.SaveCount, 1);

    OnModal<TFmCloseDialog>([](TFmCloseDialog* d) {
        // Exit is preselected now because the previous run left 0 in both the type and the
        // options.
        EXPECT_TRUE(d->rbExit->isChecked());
        ClickMark(d->rbHide);
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    // ShowForm opens the dialog although FShowCloseDialog is false at this point, so honouring
    // that option is up to the caller.
    EXPECT_TRUE(TFmCloseDialog::ShowForm(type, nullptr, options));
    EXPECT_EQ(type, 1);
    EXPECT_EQ(options.FCloseDialogType, 1);
    // The box was not ticked this time, so OK switches the reminder on again: the option follows
    // the check box at every OK, not only when it is ticked.
    EXPECT_TRUE(options.FShowCloseDialog);
}

TEST_F(SmallDialogs, CancellingTheCloseDialogChangesNothing)
{
    TMemoryDialogOptions options;
    OnModal<TFmCloseDialog>([](TFmCloseDialog* d) {
        // Both controls are changed before Escape, so a value written on the way out would show up
        // below: the type would be 1 and the reminder off.
        ClickMark(d->rbHide);
        ClickMark(d->chkNoRemind);
        EXPECT_TRUE(d->rbHide->isChecked());
        QTest::keyClick(d, Qt::Key_Escape);
    });
    int type = 0;
    EXPECT_FALSE(TFmCloseDialog::ShowForm(type, nullptr, options));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(options.SaveCount, 0);
    EXPECT_TRUE(options.FShowCloseDialog);
}

// ---------------------------------------------------------------- loading window

TEST_F(SmallDialogs, LoadingStepsRunInTheirFixedOrderAndTheBarEndsAt13)
{
    TLoadStepRegistry registry;
    QStringList ran;
    QList<int> positions;
    auto step = [&](const QString& name) {
        // The name is captured by value because the returned step runs after this call has ended.
        // The lists are captured by reference and live until the end of the test.
        return [&, name] {
            ran << name;
            // Current() gives the loading window while the steps run, so each step can record
            // where the bar stood when it was called.
            positions << TFmSoftLoadProgress::Current()->Position();
        };
    };
    // Registered out of order, as subsystems come.
    registry.Register(lspLoadProjectCache, QStringLiteral("cache"), step(QStringLiteral("cache")));
    // The last argument orders the steps within one phase. The four trees are registered as 3, 0,
    // 2, 1 and must run as folder 0, wbs 1, contact 2, knowledge 3.
    registry.Register(lspLoadTreeStates, QStringLiteral("knowledge tree"), step(QStringLiteral("knowledge tree")), 3);
    registry.Register(lspClearTemplate, QStringLiteral("template"), step(QStringLiteral("template")));
    registry.Register(lspLoadTreeStates, QStringLiteral("folder tree"), step(QStringLiteral("folder tree")), 0);
    registry.Register(lspLoadTreeStates, QStringLiteral("contact tree"), step(QStringLiteral("contact tree")), 2);
    registry.Register(lspLoadTreeStates, QStringLiteral("wbs tree"), step(QStringLiteral("wbs tree")), 1);
    registry.Register(lspExecuteRemind, QStringLiteral("remind"), step(QStringLiteral("remind")));

    const TLoadResult result = TFmSoftLoadProgress::ShowForm(nullptr, registry);
    EXPECT_TRUE(result.Completed);
    EXPECT_EQ(result.Position, 13);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("template"), QStringLiteral("remind"), QStringLiteral("folder tree"),
                                QStringLiteral("wbs tree"), QStringLiteral("contact tree"),
                                QStringLiteral("knowledge tree"), QStringLiteral("cache")}));
    // The position belongs to the phase, not to the number of steps: the four tree steps share 11,
    // and the bar goes from 1 to 8 although no step is registered in between. The cache step runs
    // at 12, and finishing it brings the bar to 13.
    EXPECT_EQ(positions, (QList<int>{1, 8, 11, 11, 11, 11, 12}));
    // The window is no longer current once ShowForm has returned, so Current() may be used only
    // from within a step.
    EXPECT_EQ(TFmSoftLoadProgress::Current(), nullptr);
}

TEST_F(SmallDialogs, AFailingLoadingStepSkipsTheRest)
{
    TLoadStepRegistry registry;
    QStringList ran;
    registry.Register(lspLoadDream, QStringLiteral("dream"), [&] { ran << QStringLiteral("dream"); });
    // The exception must not leave ShowForm. The registered name comes back as FailedStep and the
    // text of what() as Error.
    registry.Register(lspLoadFolderProject, QStringLiteral("TDataMgrFolderProject.LoadFolderProject"),
                      [] { throw std::runtime_error("database is locked"); });
    registry.Register(lspLoadContactCategory, QStringLiteral("category"), [&] { ran << QStringLiteral("category"); });
    const TLoadResult result = TFmSoftLoadProgress::ShowForm(nullptr, registry);
    EXPECT_FALSE(result.Completed);
    // The position stays at the phase that failed instead of moving on to 13.
    EXPECT_EQ(result.Position, 5);
    EXPECT_EQ(result.FailedStep, QStringLiteral("TDataMgrFolderProject.LoadFolderProject"));
    EXPECT_EQ(result.Error, QStringLiteral("database is locked"));
    // "category" belongs to a later phase and is missing here, while the step before the failure
    // has run and is not undone.
    EXPECT_EQ(ran, QStringList{QStringLiteral("dream")});
    EXPECT_TRUE(Boxes().Asked.isEmpty()); // the loading window reports nothing itself
}

TEST_F(SmallDialogs, LoadingWindowIsABorderlessWindowAboveTheMainWindow)
{
    TFmBase main;
    TLoadStepRegistry registry;
    // The checks sit inside a step because the window can be reached through Current() only while
    // ShowForm is running.
    registry.Register(lspClearTemplate, QStringLiteral("look"), [&] {
        TFmSoftLoadProgress* w = TFmSoftLoadProgress::Current();
        EXPECT_EQ(w->parentWidget(), &main);
        EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(w->size(), QSize(600, 65));
        EXPECT_EQ(w->lblDescription->text(), QStringLiteral("程序正在执行，请稍候......"));
        EXPECT_EQ(w->pbLoad->maximum(), 13);
        // No modal widget is active even though ShowForm has not returned yet: the caller waits
        // for the steps, not for a modal dialog.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    });
    EXPECT_TRUE(TFmSoftLoadProgress::ShowForm(&main, registry).Completed);
}

// ---------------------------------------------------------------- progress and about

TEST_F(SmallDialogs, SingleProgressRisesWithinItsRange)
{
    TFmSingleProgress progress(nullptr);
    // A range up to 10, starting at 2. The steps below give 2 + 3 = 5, then 6 with the default
    // step of 1, and adding 100 stops at 10.
    progress.ShowForm(10, 2);
    EXPECT_TRUE(progress.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    progress.IncPostion(3);
    EXPECT_EQ(progress.Position(), 5);
    progress.IncPostion();
    EXPECT_EQ(progress.Position(), 6);
    progress.IncPostion(100);
    EXPECT_EQ(progress.Position(), 10);
    EXPECT_EQ(progress.size(), QSize(605, 62));
    progress.CloseForm();
    // CloseForm hides the window without deleting it; the object belongs to this test and can
    // still be asked.
    EXPECT_FALSE(progress.isVisible());
}

TEST_F(SmallDialogs, AboutShowsTheVersionAboveTheMainWindowAndFreesItselfOnClose)
{
    TFmBase main;
    // ShowForm() is called without a parent below and takes the registered main form as its
    // parent.
    TFmBase::SetMainForm(&main);
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("8.0.0"));
    QPointer<TFmAbout> about = TFmAbout::ShowForm();
    // The label takes the version while the window is being built, so the real one can be put back
    // at once. Doing it before the ASSERT keeps a failure from leaving "8.0.0" behind for other
    // tests.
    QCoreApplication::setApplicationVersion(version);
    ASSERT_TRUE(about);
    EXPECT_EQ(about->parentWidget(), &main);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(about->lblVersion->text(), QStringLiteral("版本:8.0.0"));
    EXPECT_TRUE(about->lblMail->text().contains(QStringLiteral("mailto:")));
    QTest::mouseClick(about->btnOk, Qt::LeftButton);
    // The window deletes itself on closing, which may wait for the event loop, so events are
    // flushed before the QPointer is checked for null.
    Flush();
    EXPECT_TRUE(about.isNull());

    // The second round passes the parent explicitly and closes with Escape, which must free the
    // window just as OK does.
    about = TFmAbout::ShowForm(&main);
    QTest::keyClick(about.data(), Qt::Key_Escape);
    Flush();
    EXPECT_TRUE(about.isNull());
}

} // namespace
