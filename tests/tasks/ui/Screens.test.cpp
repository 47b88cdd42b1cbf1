// Every pop-up kind with Chinese texts: how it looks (LooksCheck.h); the
// pictures, and one of the stack of pop-ups on the screen, when
// DAYMARK_SCREENS_DIR names a folder (tools/screens.sh).
#include "core/texts/TextGroups.h"
#include "tasks/store/Remind.Health.h"
#include "tasks/ui/Form.RemindPop.h"
#include "tasks/ui/Remind.Module.h"
#include "tasks/ui/RemindPopup.h"

#include "LooksCheck.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// Shows each kind of reminder pop-up with Chinese texts and checks how it looks. A table pairs a
// picture name with a call that shows the pop-up and with the object that holds its window; the
// loop shows, checks and closes them one at a time. Shot ends the slide-in first, so that the
// window is checked in its final place. When a folder for pictures is set, several pop-ups are
// then opened together and the whole screen is saved.
void Shot(TFmRemindPop* AWindow, const QString& APicture)
{
    AWindow->FinishSlide();
    TestSupport::CheckLooks(AWindow, APicture);
}

} // namespace

TEST(RemindScreens, EveryPopUpKind)
{
    SetChineseTexts();

    TDMRemindDeps deps;
    // The module runs without the data centre and drops its log lines, so the pop-ups depend only
    // on the texts passed in below.
    deps.UseDataCentre = false;
    deps.Logic.Log = [](const QString&) {};
    TDMRemind module(deps);

    // Pop must name the object that the call adds its window to: rppHealth for the health
    // reminder, rppRemind for the others. The loop looks for the new window there.
    const struct {
        const char* File;
        std::function<void()> Show;
        TRemindPop* Pop;
    } kinds[] = {
        {"popup-remind.png",
         [&] {
             module.ShowRemind(true, QStringLiteral("R1"), QStringLiteral("<b>项目周会</b>"),
                               QStringLiteral("下午三点在三楼会议室，带上本周进度报告和下周计划。"), rpkRemind);
         },
         module.rppRemind},
        {"popup-task.png",
         [&] {
             module.ShowRemind(false, QStringLiteral("T1"), QStringLiteral("提交季度财务报表"),
                               QStringLiteral("发送给财务部王经理，抄送部门负责人。"), rpkTaskRemind);
         },
         module.rppRemind},
        {"popup-prestart.png",
         [&] {
             module.ShowRemind(true, QStringLiteral("T2"), QStringLiteral("距离任务开始还有29分"),
                               QStringLiteral("客户拜访：华东区代理商"), rpkPreRemind);
         },
         module.rppRemind},
        {"popup-birthday.png",
         [&] {
             module.ShowRemind(false, QStringLiteral("C1"), QStringLiteral("生日提醒"),
                               QStringLiteral("今天是张三的生日（农历八月十五），记得送上祝福。"), rpkBirthday);
         },
         module.rppRemind},
        {"popup-health.png",
         [&] { module.ShowHealthRemind(QStringLiteral("健康提示"), THealthRemind::Text(90)); },
         module.rppHealth},
        {"popup-preview.png",
         [&] {
             module.PreviewRemind(QStringLiteral("提醒预览"), QStringLiteral("这是提醒窗口的样子。"), QString());
         },
         module.rppRemind},
        {"popup-long.png",
         [&] {
             module.ShowRemind(false, QStringLiteral("R2"), QStringLiteral("年度总结会议的准备事项"),
                               QStringLiteral("下午三点在三楼会议室，带上本周进度报告和下周计划。").repeated(4),
                               rpkRemind);
         },
         module.rppRemind},
    };
    for (const auto& kind : kinds) {
        kind.Show();
        // The window just shown is the last in the list.
        TFmRemindPop* window = kind.Pop->Windows().last();
        Shot(window, QLatin1String(kind.File));
        window->close();
        // Lets the closing be handled before the next pop-up is shown.
        QCoreApplication::processEvents();
    }

    // The stack: one of each reminder kind at once, the first at the bottom.
    const QString folder = TestSupport::ScreensDir();
    // Without a folder there is nowhere to save the picture, and the test ends here.
    if (folder.isEmpty())
        return;
    // Entries 0 to 3 are the short ShowRemind pop-ups, so the order of the table matters: an entry
    // put among them changes the stack.
    for (int i = 0; i < 4; ++i)
        kinds[i].Show();
    module.PreviewRemind(QStringLiteral("提醒预览"), QStringLiteral("这是提醒窗口的样子。"), QString());
    for (TFmRemindPop* w : module.rppRemind->Windows()) {
        // All slides must have ended before the screen is taken, or windows would be caught
        // halfway.
        w->FinishSlide();
        TestSupport::GrabWindow(w);
    }
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(QStringLiteral("screen-stack.png"))));
}
