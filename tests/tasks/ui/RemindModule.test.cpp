// The reminder module over a connected data centre, with its pop-ups on
// the offscreen platform: what each timer shows, the sounds, snooze and
// close, the links, the break pop-up and the errors of a tick. Timers are
// driven by calling their handlers with the clock set; slides are run to
// their end.
#include "RemindFixture.h"
#include "TestSupport.h"

#include "forms/MessageBoxes.h"
#include "platform/IdleTime.h"
#include "tasks/ui/Form.RemindPop.h"
#include "tasks/ui/Remind.Module.h"
#include "tasks/ui/RemindPopup.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace RemindFixture;

namespace {

void Flush()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class RemindModule : public TRemindCentre {
protected:
    void SetUp() override
    {
        TRemindCentre::SetUp();
        Options.SetHealthRemind(false);
        for (const char* name : {"a.wav", "b.wav", "Remind.wav"}) {
            QFile f(FHome.filePath(QLatin1String(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("RIFF");
        }
        QFont font = FFontSource.font();
        font.setPointSize(13);
        FFontSource.setFont(font);
    }
    void TearDown() override
    {
        Module.reset();
        Flush();
        TRemindCentre::TearDown();
    }

    void Make(std::function<void(TDMRemindDeps&)> adjust = {})
    {
        TDMRemindDeps deps;
        deps.PlayMusic = [this](const QString& file) { Sound << QStringLiteral("Play ") + QFileInfo(file).fileName(); };
        deps.StopMusic = [this] { Sound << QStringLiteral("Stop"); };
        deps.Beep = [this] { Sound << QStringLiteral("Beep"); };
        deps.FontSource = &FFontSource;
        deps.ExistsShow = [this](const QString& key) {
            Asked << key;
            return Editors.contains(key);
        };
        deps.Logic.Hooks = &Hooks;
        deps.Logic.Clock = &Clock;
        deps.Logic.IdleTime = &Idle;
        deps.Logic.Options = &Options;
        deps.Logic.DefaultSoundFile = FHome.filePath(QStringLiteral("Remind.wav"));
        deps.Logic.SoundFolder = FHome.path();
        deps.Logic.Log = [this](const QString& line) { Log << line; };
        if (adjust)
            adjust(deps);
        Module = std::make_unique<TDMRemind>(std::move(deps));
        Module->rppRemind->SetScreenOverride(QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 738));
        Module->rppHealth->SetScreenOverride(QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 738));
    }

    // The open reminder windows, slid in.
    QList<TFmRemindPop*> Windows(TRemindPop* pop = nullptr)
    {
        QList<TFmRemindPop*> windows = (pop ? pop : Module->rppRemind)->Windows();
        for (TFmRemindPop* w : windows)
            w->FinishSlide();
        return windows;
    }
    QStringList Titles()
    {
        QStringList titles;
        for (TFmRemindPop* w : Windows())
            titles << w->lblTitle->text();
        return titles;
    }
    void Tick(int hour, int minute, int second = 0)
    {
        Clock.Set(At(2025, 3, 10, hour, minute, second));
        Module->tmrRemindTimer();
        Module->tmrPreRemindMinuteTimer();
        Module->tmrContactBirthdayRemindTimer();
    }
    // Lets a window that was told to go slide out and close.
    void Gone(TFmRemindPop* w)
    {
        w->FinishSlide();
        Flush();
    }
    void SeedDaily(bool cloud, const QString& key, const QString& subject, const QString& music)
    {
        TSeedRemind r;
        r.RemindID = key;
        r.Subject = subject;
        r.Remark = subject + QStringLiteral("的备注");
        r.MusicFile = music;
        SeedRemind(Db(cloud), r);
    }
    void Plan()
    {
        Clock.Set(At(2025, 3, 10, 8, 0));
        Engine().ExecuteRemind();
    }

    QWidget FFontSource;
    TRemindModuleHooks Hooks;
    Platform::TFixedIdleTime Idle{0};
    QStringList Sound, Log, Asked, Editors;
    std::unique_ptr<TDMRemind> Module;
};

} // namespace

// Two reminders due in one minute: both pop up at that minute's tick, each
// with its sound in turn; the subjects are shown as their characters.
TEST_F(RemindModule, TwoRemindersOfOneMinutePopUpEachWithItsSound)
{
    SeedDaily(true, QStringLiteral("R1"), QStringLiteral("开会"), QStringLiteral("a.wav"));
    SeedDaily(false, QStringLiteral("R2"), QStringLiteral("<b>买菜</b>"), FHome.filePath(QStringLiteral("b.wav")));
    Plan();
    Make();
    Tick(8, 59, 50);
    EXPECT_TRUE(Windows().isEmpty());
    Tick(9, 0, 20);
    const QList<TFmRemindPop*> windows = Windows();
    ASSERT_EQ(windows.size(), 2);
    // The engine hands the queue out last first.
    EXPECT_EQ(Titles(), QStringList({QStringLiteral("<b>买菜</b>"), QStringLiteral("开会")}));
    EXPECT_EQ(windows[0]->lblTxt->text(), QStringLiteral("<b>买菜</b>的备注"));
    EXPECT_EQ(windows[0]->lblTitle->textFormat(), Qt::PlainText);
    EXPECT_EQ(windows[0]->UserTag(), 0);
    EXPECT_EQ(windows[1]->UserTag(), 1);
    EXPECT_EQ(windows[1]->RemindID(), QStringLiteral("R1"));
    EXPECT_EQ(windows[1]->RemindType(), rpkRemind);
    EXPECT_EQ(windows[0]->geometry(), QRect(724, 618, 300, 120));
    EXPECT_EQ(windows[1]->geometry(), QRect(724, 498, 300, 120));
    EXPECT_EQ(Sound, QStringList({QStringLiteral("Play b.wav"), QStringLiteral("Play a.wav")}));
    EXPECT_TRUE(windows[0]->lblSnooze->isVisible());
    EXPECT_FALSE(windows[0]->tmrExit->isActive()) << "RemindClickHide keeps it until clicked";

    Tick(9, 0, 50);
    EXPECT_EQ(Windows().size(), 2);
    EXPECT_EQ(Sound.size(), 2);
}

// Two pre-start reminders due in the same minute pop up in two successive
// calls, a minute apart, without sound.
TEST_F(RemindModule, TwoPreStartRemindersOfOneMinutePopUpInSuccessiveCalls)
{
    for (const auto& [cloud, key, subject] : {std::tuple{true, "TA", "面试"}, std::tuple{false, "TB", "体检"}}) {
        TSeedTask t = Task(QLatin1String(key), QString::fromUtf8(subject));
        t.StartDT = Seconds(At(2025, 3, 10, 10, 0));
        t.PreRemindMinute = 30;
        SeedTask(Db(cloud), t);
    }
    Clock.Set(At(2025, 3, 10, 9, 0));
    PreRemind().LoadTask();
    Make();
    Tick(9, 30, 20);
    EXPECT_EQ(Titles(), QStringList(QStringLiteral("距离任务开始还有30分")));
    Tick(9, 30, 50);
    EXPECT_EQ(Windows().size(), 1);
    Tick(9, 31, 20);
    ASSERT_EQ(Windows().size(), 2);
    EXPECT_EQ(Windows()[1]->lblTitle->text(), QStringLiteral("距离任务开始还有29分"));
    EXPECT_EQ(Windows()[1]->lblTxt->text(), QStringLiteral("体检"));
    EXPECT_EQ(Windows()[1]->RemindType(), rpkPreRemind);
    EXPECT_EQ(Windows()[1]->RemindID(), QStringLiteral("TB"));
    EXPECT_FALSE(Windows()[1]->lblSnooze->isVisible());
    EXPECT_TRUE(Sound.isEmpty());
}

// A pre-start pop-up that stays until clicked follows the time: the
// minutes left, and once the start has passed, that the task has started.
TEST_F(RemindModule, AnOpenPreStartPopUpSaysThatItsTaskHasStarted)
{
    TSeedTask t = Task(QStringLiteral("TA"), QStringLiteral("面试"));
    t.StartDT = Seconds(At(2025, 3, 10, 10, 0));
    t.PreRemindMinute = 5;
    SeedTask(Db(true), t);
    Clock.Set(At(2025, 3, 10, 9, 0));
    PreRemind().LoadTask();
    Make();
    Tick(9, 56, 0);
    ASSERT_EQ(Titles(), QStringList(QStringLiteral("距离任务开始还有4分")));
    EXPECT_FALSE(Windows()[0]->tmrExit->isActive()) << "RemindClickHide keeps it until clicked";
    Tick(9, 58, 30);
    EXPECT_EQ(Titles(), QStringList(QStringLiteral("距离任务开始还有2分")));
    Tick(9, 59, 30);
    EXPECT_EQ(Titles(), QStringList(QStringLiteral("距离任务开始还有1分"))) << "the last minute is not 0分";
    Tick(10, 0, 0);
    EXPECT_EQ(Titles(), QStringList(QStringLiteral("任务已经开始")));
    if (!TestSupport::ScreensDir().isEmpty()) {
        EXPECT_TRUE(TestSupport::SaveScreenshot(Windows()[0], QStringLiteral("remind-prestart-started.png")));
    }
    Tick(10, 3, 30);
    EXPECT_EQ(Titles(), QStringList(QStringLiteral("任务已经开始")));
    EXPECT_EQ(Windows()[0]->lblTxt->text(), QStringLiteral("面试"));
}

// Snooze: the sound stops, the window goes, and the reminder pops up again
// with its sound five minutes later.
TEST_F(RemindModule, SnoozeRequeuesTheReminder)
{
    SeedDaily(true, QStringLiteral("R1"), QStringLiteral("开会"), QStringLiteral("a.wav"));
    Plan();
    Make();
    Tick(9, 0, 40);
    ASSERT_EQ(Windows().size(), 1);
    TFmRemindPop* first = Windows()[0];
    const int item = first->ItemId();
    QTest::mouseClick(first->lblSnooze, Qt::LeftButton);
    EXPECT_EQ(Sound, QStringList({QStringLiteral("Play a.wav"), QStringLiteral("Stop")}));
    EXPECT_EQ(Module->Logic().State(item), TRemindModuleLogic::TItemState::Snoozed);
    Gone(first);
    EXPECT_TRUE(Windows().isEmpty());
    EXPECT_EQ(Module->rppRemind->PopCount(), 0);

    for (int minute = 1; minute <= 4; ++minute)
        Tick(9, minute, 40);
    EXPECT_TRUE(Windows().isEmpty());
    Tick(9, 5, 10);
    ASSERT_EQ(Windows().size(), 1);
    EXPECT_EQ(Windows()[0]->lblTitle->text(), QStringLiteral("开会"));
    EXPECT_EQ(Windows()[0]->RemindID(), QStringLiteral("R1"));
    EXPECT_EQ(Sound.last(), QStringLiteral("Play a.wav"));
}

// Closing (a click on the window, its title or its close mark) stops the
// sound and ends the reminder: it does not come back.
TEST_F(RemindModule, ClosingMarksTheReminderDone)
{
    SeedDaily(true, QStringLiteral("R1"), QStringLiteral("开会"), QStringLiteral("a.wav"));
    SeedDaily(true, QStringLiteral("R2"), QStringLiteral("买菜"), QStringLiteral("b.wav"));
    Plan();
    Make();
    Tick(9, 0);
    ASSERT_EQ(Windows().size(), 2);
    TFmRemindPop* body = Windows()[0];
    TFmRemindPop* mark = Windows()[1];
    const int bodyItem = body->ItemId();
    const int markItem = mark->ItemId();
    QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(150, 115));
    QTest::mouseClick(mark->lblClose, Qt::LeftButton);
    EXPECT_EQ(Sound.filter(QStringLiteral("Stop")).size(), 2);
    EXPECT_EQ(Module->Logic().State(bodyItem), TRemindModuleLogic::TItemState::Done);
    EXPECT_EQ(Module->Logic().State(markItem), TRemindModuleLogic::TItemState::Done);
    Gone(body);
    Gone(mark);
    for (int minute = 1; minute <= 30; ++minute)
        Tick(9, minute);
    EXPECT_TRUE(Windows().isEmpty());
}

// The text of a task reminder brings the task's open editor to the front
// and leaves the pop-up open; without an open editor it opens the task's
// editor; a stand-alone reminder's text opens the reminder editor on a
// buffer of that reminder; the preview's text does nothing.
TEST_F(RemindModule, LinksOpenTheRecordsEditor)
{
    SeedTask(Db(true), Task(QStringLiteral("T1"), QStringLiteral("写报告")));
    TSeedRemind taskRemind;
    taskRemind.RemindID = QStringLiteral("R9");
    taskRemind.ForeignID = QStringLiteral("T1");
    taskRemind.ForeignType = 1;
    SeedRemind(Db(true), taskRemind);
    SeedDaily(false, QStringLiteral("R1"), QStringLiteral("开会"), QString());
    QStringList opened;
    Hooks.ShowTaskEdit = [&](bool cloud, const QString& key) { opened << QStringLiteral("task %1 %2").arg(cloud).arg(key); };
    Hooks.ShowRemindEdit = [&](std::unique_ptr<TFormMgrRemindEdit> edit) {
        opened << QStringLiteral("remind %1 %2").arg(edit->CloudAccount()).arg(edit->RemindID());
    };
    Plan();
    Make();
    Tick(9, 0);
    TFmRemindPop* task = nullptr;
    TFmRemindPop* standAlone = nullptr;
    for (TFmRemindPop* w : Windows())
        (w->RemindType() == rpkTaskRemind ? task : standAlone) = w;
    ASSERT_TRUE(task && standAlone);
    EXPECT_EQ(task->lblTitle->text(), QStringLiteral("写报告"));

    Editors = {QStringLiteral("T1")};
    QTest::mouseClick(task->lblTxt, Qt::LeftButton);
    EXPECT_EQ(Asked, QStringList(QStringLiteral("T1")));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(task->FullyShown()) << "the pop-up stays open";
    Editors.clear();
    QTest::mouseClick(task->lblTxt, Qt::LeftButton);
    QTest::mouseClick(standAlone->lblTxt, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList({QStringLiteral("task 1 T1"), QStringLiteral("remind 0 R1")}));
    EXPECT_FALSE(Sound.contains(QStringLiteral("Stop")));

    Module->PreviewRemind(QStringLiteral("预览"), QStringLiteral("内容"), QStringLiteral("a.wav"));
    TFmRemindPop* preview = Windows().last();
    EXPECT_EQ(preview->UserTag(), -1);
    EXPECT_EQ(preview->RemindType(), rpkPreview);
    EXPECT_EQ(Sound.last(), QStringLiteral("Play a.wav"));
    Asked.clear();
    QTest::mouseClick(preview->lblTxt, Qt::LeftButton);
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_EQ(opened.size(), 2);
}

// Until the editors exist, a link says so in the log and opens nothing.
TEST_F(RemindModule, LinksWithoutEditorsAreLogged)
{
    Make();
    Module->ShowRemind(true, QStringLiteral("C1"), QStringLiteral("生日提醒"), QStringLiteral("张三今天生日"), rpkBirthday);
    QTest::mouseClick(Windows()[0]->lblTxt, Qt::LeftButton);
    EXPECT_EQ(Log, QStringList(QStringLiteral("The contact editor is not available yet")));
}

// The break pop-up comes from its own maker, leaves after 30 seconds and
// does not touch the sound; reminders slide out by themselves too when
// RemindClickHide is off.
TEST_F(RemindModule, TheBreakPopUpLeavesByItself)
{
    Options.SetHealthRemind(true);
    Options.SetWorkTime(1);
    Options.SetRemindClickHide(false);
    SeedDaily(true, QStringLiteral("R1"), QStringLiteral("开会"), QString());
    Plan();
    Make();
    Tick(9, 0);
    const QList<TFmRemindPop*> health = Windows(Module->rppHealth);
    ASSERT_EQ(health.size(), 1);
    EXPECT_EQ(health[0]->lblTitle->text(), QStringLiteral("健康提示"));
    EXPECT_EQ(health[0]->lblTxt->text(), QStringLiteral("你已经连续使用电脑 0 小时 1 分钟，离开电脑五分钟，深呼吸10次活动一下身体。"));
    EXPECT_TRUE(health[0]->tmrExit->isActive());
    EXPECT_EQ(health[0]->tmrExit->interval(), 30000);
    EXPECT_FALSE(health[0]->lblSnooze->isVisible());
    ASSERT_EQ(Windows().size(), 1);
    EXPECT_TRUE(Windows()[0]->tmrExit->isActive());

    QTest::mouseClick(health[0], Qt::LeftButton, {}, QPoint(150, 115));
    EXPECT_TRUE(health[0]->SlidingOut());
    EXPECT_TRUE(Sound.isEmpty());
}

// The pop-ups take the main window's font the first time: the title bold,
// the text plain, underlined under the mouse.
TEST_F(RemindModule, PopUpsTakeTheMainWindowsFont)
{
    Make();
    Module->ShowRemind(false, QStringLiteral("K"), QStringLiteral("t"), QStringLiteral("x"), rpkRemind);
    TFmRemindPop* w = Windows()[0];
    EXPECT_EQ(w->lblTitle->font().pointSize(), 13);
    EXPECT_TRUE(w->lblTitle->font().bold());
    EXPECT_EQ(w->lblTxt->font().pointSize(), 13);
    EXPECT_FALSE(w->lblTxt->font().underline());
    EXPECT_TRUE(Module->rppRemind->TxtOverFont().underline());
    Module->ShowHealthRemind(QStringLiteral("健康提示"), QStringLiteral("x"));
    EXPECT_EQ(Windows(Module->rppHealth)[0]->lblTitle->font().pointSize(), 13);
}

// A tick that fails is logged and shown once; ticks that come while its
// error box is open (its loop runs the timers) wait.
TEST_F(RemindModule, AFailingTickIsShownOnceAndTicksWaitForItsBox)
{
    int asked = 0;
    class TReentrantBoxes : public IMessageBoxes {
    public:
        int Show(const TMessageBoxRequest& request) override
        {
            Texts << request.Text;
            if (During)
                During();
            return idOK;
        }
        std::function<void()> During;
        QStringList Texts;
    } boxes;
    SetMessageBoxes(&boxes);
    Make([&](TDMRemindDeps& deps) {
        deps.Logic.Sources.GetShowRemind = [&](TBooleanDynArray&, QStringList&, QStringList&, QStringList&,
                                               QStringList&) {
            ++asked;
            throw std::runtime_error("database disk image is malformed");
        };
    });
    boxes.During = [&] { Tick(9, 1); };
    Tick(9, 0);
    SetMessageBoxes(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(boxes.Texts, QStringList(QStringLiteral("database disk image is malformed")));
    boxes.During = {};
    SetMessageBoxes(&boxes);
    Tick(9, 1, 30);
    SetMessageBoxes(nullptr);
    EXPECT_EQ(asked, 2) << "the minute skipped while the box was open acts at its next tick";
}

// Windows still open when the module goes are freed with it.
TEST_F(RemindModule, OpenPopUpsGoWithTheModule)
{
    Make();
    Module->ShowRemind(false, QStringLiteral("K"), QStringLiteral("t"), QStringLiteral("x"), rpkRemind);
    Module->ShowHealthRemind(QStringLiteral("t"), QStringLiteral("x"));
    QPointer<TFmRemindPop> w = Windows()[0];
    QPointer<TFmRemindPop> h = Windows(Module->rppHealth)[0];
    Module.reset();
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(h.isNull());
}

// The three timers run from creation, every 30 seconds.
TEST_F(RemindModule, TheTimersRunEveryThirtySeconds)
{
    Make();
    for (QTimer* t : {Module->tmrRemind, Module->tmrPreRemindMinute, Module->tmrContactBirthdayRemind}) {
        EXPECT_TRUE(t->isActive()) << t->objectName().toStdString();
        EXPECT_EQ(t->interval(), 30000) << t->objectName().toStdString();
    }
}
