// Pictures of the reminder windows with Chinese texts, for review: the
// linked reminder dialog on each of its five panels, the reminder editor,
// and the reminder workspace with stand-alone and task reminders: how they
// look (LooksCheck.h); pictures when DAYMARK_SCREENS_DIR names a folder
// (tools/screens.sh).
#include "RemindWindowsFixture.h"

#include "forms/DMIcon.h"
#include "forms/Frame.AccountTreeView.h"
#include "forms/Frame.DateTimeFrame.h"
#include "core/UnvisibleOptions.h"
#include "forms/GeneralDialogOptions.h"
#include "tasks/ui/Form.Remind.h"
#include "tasks/ui/Form.RemindEditLink.h"
#include "tasks/ui/Frame.Remind.h"
#include "tasks/ui/Frame.RemindRule.h"

#include "LooksCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

using namespace RemindWindowsFixture;

namespace {

// Each test fills a reminder window with data, puts it in the state to be pictured and hands it to
// Shot. The fixture adds the dialog options and the icons to what TRemindWindows sets up, and both
// exist before a test body builds its first window.
class RemindWindowScreens : public TRemindWindows {
protected:
    void SetUp() override
    {
        TRemindWindows::SetUp();
        DialogOptions = std::make_unique<TGeneralDialogOptions>(Options);
        // The icons are built on the options object, so the options have to be created first.
        Icons = std::make_unique<TDMIcon>(*DialogOptions);
    }
    void TearDown() override
    {
        // The icons go before the base fixture is torn down; the options they were built on are
        // still alive here and go with the fixture object.
        Icons.reset();
        TRemindWindows::TearDown();
    }
    void Shot(QWidget* window, const char* file)
    {
        TestSupport::CheckLooks(window, QLatin1String(file));
    }

    // Declared before Icons: members are destroyed in reverse order, so the options outlast the
    // icons even if TearDown did not run.
    std::unique_ptr<TGeneralDialogOptions> DialogOptions;
    std::unique_ptr<TDMIcon> Icons;
};

TEST_F(RemindWindowScreens, LinkedDialogOnEachPanel)
{
    auto edit = std::make_unique<TFormMgrRemindEdit>();
    edit->NewRemindEdit(true, rdtTime);
    // The field writes stand between EditCache and PostCache, and the buffer is posted before the
    // dialog loads it.
    edit->EditCache();
    edit->Field(rcTime_RemindDT)->SetAsDateTime(At(2025, 3, 18));
    edit->Field(rcRemindEndDate)->SetAsDateTime(At(2025, 12, 31));
    edit->Field(rcIsMusic)->SetAsBoolean(true);
    edit->Field(rcMusicFile)->SetAsString(QStringLiteral("/home/user/音乐/提醒.wav"));
    edit->PostCache();
    TFmRemindEditLink dialog;
    // The dialog gets a plain pointer and the test keeps ownership. The buffer is declared before
    // the dialog, so it is destroyed after it.
    dialog.LoadRemind(edit.get());
    TFamRemindRule& r = *dialog.FamRule;
    Shot(&dialog, "link-time.png");
    // Real mouse clicks change the panel, so the radio button's own click handling runs. The same
    // dialog serves all five pictures, one after the other.
    QTest::mouseClick(r.rbDayRemind, Qt::LeftButton);
    r.seDay_DayInterval->setValue(2);
    Shot(&dialog, "link-day.png");
    QTest::mouseClick(r.rbWeekRemind, Qt::LeftButton);
    r.chbWeek[0]->setChecked(true);
    r.chbWeek[2]->setChecked(true);
    r.chbWeek[4]->setChecked(true);
    Shot(&dialog, "link-week.png");
    QTest::mouseClick(r.rbMonthRemind, Qt::LeftButton);
    QTest::mouseClick(r.rbMonthCirWeek, Qt::LeftButton);
    // Combo box indexes count from 0, so 4 picks the fifth entry in both boxes.
    r.cbbMonth_WeekNum->setCurrentIndex(4);
    r.cbbMonth_WeekDay->setCurrentIndex(4);
    Shot(&dialog, "link-month.png");
    QTest::mouseClick(r.rbYearRemind, Qt::LeftButton);
    r.cbbYear_Month->setCurrentIndex(7);
    r.cbbYear_Day->setCurrentIndex(14);
    r.chbYear_MonthDayLunar->setChecked(true);
    Shot(&dialog, "link-year.png");
}

TEST_F(RemindWindowScreens, ReminderEditor)
{
    auto edit = std::make_unique<TFormMgrRemindEdit>();
    edit->NewRemindEdit(false, rdtWeek);
    edit->EditCache();
    edit->Field(rcSubject)->SetAsString(QStringLiteral("部门周例会"));
    edit->Field(rcRemark)->SetAsString(QStringLiteral("三楼会议室，带上本周进度报告。"));
    edit->Field(rcRemindWithStart)->SetAsBoolean(false);
    edit->Field(rcRemindHour)->SetAsInteger(9);
    edit->Field(rcRemindMinute)->SetAsInteger(30);
    edit->Field(rcWeek_Monday)->SetAsBoolean(true);
    edit->Field(rcRemindCount)->SetAsInteger(3);
    edit->Field(rcRemindInterval)->SetAsInteger(10);
    edit->PostCache();
    // ShowForm takes over the buffer and leaves edit null, so every field has to be set and posted
    // before this call.
    TFmRemindEdit* editor = TFmRemindEdit::ShowForm(std::move(edit));
    Shot(editor, "remind-editor.png");
}

TEST_F(RemindWindowScreens, WorkspaceWithBothKindsOfReminder)
{
    // A null TaskID makes a stand-alone reminder. R5 and R6 name the tasks T1 and T2, whose
    // subjects are worded differently from the reminders' own, so the picture shows which of the
    // two texts appears.
    const struct {
        const char* Key;
        const char* Subject;
        int Type;
        const char* TaskID;
    } reminders[] = {
        {"R1", "交水电费", 4, nullptr},      {"R2", "部门周例会", 3, nullptr},
        {"R3", "妈妈生日", 5, nullptr},      {"R4", "喝水休息", 2, nullptr},
        {"R5", "提交季度报表", 1, "T1"},     {"R6", "客户回访：华东区", 2, "T2"},
    };
    RemindFixture::SeedTask(Db(true), Task(QStringLiteral("T1"), QStringLiteral("提交季度财务报表")));
    RemindFixture::SeedTask(Db(true), Task(QStringLiteral("T2"), QStringLiteral("客户回访：华东区代理商")));
    for (const auto& r : reminders) {
        TSeedRemind seed;
        seed.RemindID = QLatin1String(r.Key);
        seed.Subject = QString::fromUtf8(r.Subject);
        seed.Remark = QStringLiteral("备注：") + QString::fromUtf8(r.Subject);
        seed.RemindType = r.Type;
        // True for R4 and R6 only, the two rows of type 2.
        seed.RemindWithStart = r.Type == 2;
        // The date, weekday, month and year values are the same in every row, whatever its type.
        seed.Time_RemindDT = Seconds(At(2025, 3, 20));
        seed.WeekDays[0] = true;
        seed.WeekDays[3] = true;
        seed.Month_Day = 15;
        seed.Year_Month = 8;
        seed.Year_Day = 15;
        if (r.TaskID) {
            seed.ForeignID = QLatin1String(r.TaskID);
            seed.ForeignType = 1;
        }
        SeedRemind(Db(true), seed);
    }
    TUnvisibleOptions unvisible(FHome.path());
    // Registers a pointer to a local object, so it has to be cleared before this test returns.
    SetUnvisibleOptions(&unvisible);
    {
        // The inner block destroys the workspace while the registered options still exist; only
        // then is the pointer cleared.
        TFmRemind workspace;
        workspace.resize(1100, 560);
        workspace.LoadInitData();
        workspace.LeftShow();
        Shot(&workspace, "remind-workspace.png");
    }
    SetUnvisibleOptions(nullptr);
}

} // namespace
