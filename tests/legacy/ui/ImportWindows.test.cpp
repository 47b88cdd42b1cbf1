// The options dialog and the progress window of a legacy import, in a real
// widget tree on the offscreen platform.
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/texts/TextGroups.h"
#include "forms/MessageBoxes.h"
#include "ScriptedMessageBoxes.h"
#include "legacy/ui/Form.Import692Data.h"
#include "legacy/ui/Form.Import692DataOptions.h"

#include "TestSupport.h"

#include "LooksCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The centre is installed but never connected; the tests only set its two flags for hidden
// accounts.
class ImportWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetChineseTexts();
        SetDataMgrCenter(&FCenter);
    }
    // The centre is a member of the fixture, so the global pointer is cleared before it is
    // destroyed.
    void TearDown() override { SetDataMgrCenter(nullptr); }
    TDataMgrCenter FCenter;
};

} // namespace

TEST_F(ImportWindows, AccountListLeavesHiddenAccountsOut)
{
    struct TCase {
        bool CloudHidden, LocalHidden;
        QStringList Texts;
        bool StartEnabled;
    };
    // All four combinations of the two flags; only with both accounts hidden is there nothing to
    // import into, and Start is off.
    const TCase cases[] = {
        {false, false, {QStringLiteral("云同步帐户"), QStringLiteral("本地帐户")}, true},
        {true, false, {QStringLiteral("本地帐户")}, true},
        {false, true, {QStringLiteral("云同步帐户")}, true},
        {true, true, {}, false},
    };
    for (const TCase& c : cases) {
        FCenter.SetCloudAccountHide(c.CloudHidden);
        FCenter.SetLocalAccountHide(c.LocalHidden);
        // A new form for each case, made after the flags are set, so no items of the case before
        // remain in the list.
        TFmImport692DataOptions form;
        form.LoadAccounts();
        QStringList texts;
        for (int i = 0; i < form.cbbSelectAccount->count(); ++i)
            texts << form.cbbSelectAccount->itemText(i);
        EXPECT_EQ(texts, c.Texts);
        EXPECT_EQ(form.btnStart->isEnabled(), c.StartEnabled);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("导入数据选项"));
        // The kinds of data start out ticked whatever the accounts are.
        for (QCheckBox* box : {form.chbGTDData, form.chbContactData, form.chbKnowledgeData, form.chbDiaryData})
            EXPECT_TRUE(box->isChecked());
    }
}

TEST_F(ImportWindows, StartRunsOnceWithTheChosenAccountAndKinds)
{
    TFmImport692DataOptions form;
    form.LoadAccounts();
    form.SetFileName(QStringLiteral("/old/GTD.mdb"));
    // With both accounts visible, index 1 is the local one, so the callback must get false for
    // cloud.
    form.cbbSelectAccount->setCurrentIndex(1);
    form.chbContactData->setChecked(false);
    int runs = 0;
    // Starts as true so that the check after the run fails if the callback never sets it.
    bool startEnabledDuringRun = true;
    // The callback stands in for the import and looks at the form from inside the run, when the
    // controls must be disabled.
    form.SetRunImport([&](bool cloud, const QString& file, bool gtd, bool contact, bool knowledge, bool diary,
                          QWidget*) {
        ++runs;
        EXPECT_FALSE(cloud);
        EXPECT_EQ(file, QStringLiteral("/old/GTD.mdb"));
        EXPECT_TRUE(gtd && knowledge && diary);
        EXPECT_FALSE(contact);
        startEnabledDuringRun = form.btnStart->isEnabled();
        EXPECT_FALSE(form.cbbSelectAccount->isEnabled());
        EXPECT_FALSE(form.chbGTDData->isEnabled());
        // A second click while the run goes on.
        QTest::mouseClick(form.btnStart, Qt::LeftButton);
        // Both ways of clicking must do nothing on the disabled button. If one got through, the
        // callback would call itself again and the count would pass 1.
        form.btnStart->click();
        // Success is what closes the dialog with mrOk below.
        return true;
    });
    form.show();
    QTest::mouseClick(form.btnStart, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(startEnabledDuringRun);
    EXPECT_EQ(form.ModalResult(), mrOk);
    // The controns are locked only for the length of the run.
    EXPECT_TRUE(form.cbbSelectAccount->isEnabled());
}

TEST_F(ImportWindows, BothHiddenStartsNothing)
{
    FCenter.SetCloudAccountHide(true);
    FCenter.SetLocalAccountHide(true);
    TFmImport692DataOptions form;
    form.LoadAccounts();
    int runs = 0;
    // Counts the call and reports success, so a run that did start would show in the count.
    form.SetRunImport([&](bool, const QString&, bool, bool, bool, bool, QWidget*) { return ++runs > 0; });
    form.show();
    // A mouse click and a click from code take different ways to the button, so both are tried.
    QTest::mouseClick(form.btnStart, Qt::LeftButton);
    form.btnStart->click();
    EXPECT_EQ(runs, 0);
}

TEST_F(ImportWindows, ProgressWindowAndFailureMessage)
{
    TFmImport692Data window;
    EXPECT_EQ(window.size(), QSize(610, 95));
    EXPECT_EQ(window.lblDescription->text(), QStringLiteral("程序正在执行，请稍候......"));
    // Different values for the two bars, so a mix-up between them would show.
    window.SetTotalProgress(45);
    window.SetSubProgress(66);
    EXPECT_EQ(window.pbTotalProgress->value(), 45);
    EXPECT_EQ(window.pbSubProgress->value(), 66);

    // A folder without the old files: the message names the missing file.
    QTemporaryDir dir;
    // Must exist before ShowForm, so that the message lands in the list and no real box waits for
    // a user.
    TScopedMessageBoxes boxes;
    // The temporary folder is empty, so the import has to stop at the missing file and return
    // false.
    EXPECT_FALSE(TFmImport692Data::ShowForm(false, dir.filePath(QStringLiteral("GTD.mdb")), true, true, true, true,
                                            nullptr));
    // ASSERT, because the next line reads the first text and needs it to exist.
    ASSERT_EQ(boxes.Boxes.Texts().size(), 1);
    EXPECT_EQ(boxes.Boxes.Texts().at(0), dir.filePath(QStringLiteral("GTD.mdb")) + QStringLiteral(" 文件不存在"));
}

TEST_F(ImportWindows, Screens)
{
    TFmImport692DataOptions options;
    options.LoadAccounts();
    TestSupport::CheckLooks(&options, QStringLiteral("legacy-import-options.png"));
    TFmImport692Data progress;
    // Fixed progress values keep the picture the same from run to run.
    progress.SetTotalProgress(45);
    progress.SetSubProgress(66);
    TestSupport::CheckLooks(&progress, QStringLiteral("legacy-import-progress.png"));
}
