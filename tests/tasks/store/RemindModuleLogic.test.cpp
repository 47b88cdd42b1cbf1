// The reminder module's logic without windows: the once-per-minute rule of
// its three timers, what a tick shows in which order with which sound,
// snooze and close, the links, the sound choice and the break reminder.
#include "RemindFixture.h"

#include "core/GeneralOptions.h"
#include "core/texts/TextGroups.h"
#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "tasks/store/Remind.Health.h"
#include "tasks/store/Remind.ModuleLogic.h"
#include "tasks/store/Remind.Sound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace RemindFixture;

namespace {

// Records what the logic asks of the screen and the speaker.
class TScriptedView : public IRemindView {
public:
    void ShowRemindPopUp(int AItemId, const TRemindPopItem& AItem, bool AClickHide, bool ACanSnooze) override
    {
        Ids << AItemId;
        Calls << QStringLiteral("Pop %1 %2 %3 %4|%5%6%7")
                     .arg(AItem.Kind)
                     .arg(AItem.CloudAccount ? 1 : 0)
                     .arg(AItem.Key, AItem.Title, AItem.Text)
                     .arg(AClickHide ? QStringLiteral(" stays") : QString())
                     .arg(ACanSnooze ? QStringLiteral(" snooze") : QString());
    }
    void SetRemindPopUpTitle(int AItemId, const QString& ATitle) override
    {
        Calls << QStringLiteral("Title %1 %2").arg(AItemId).arg(ATitle);
    }
    void ShowHealthPopUp(const QString& ATitle, const QString& AText) override
    {
        Calls << QStringLiteral("Health ") + ATitle + QLatin1Char('|') + AText;
    }
    void PlayMusic(const QString& AFileName) override { Calls << QStringLiteral("Play ") + QFileInfo(AFileName).fileName(); }
    void StopMusic() override { Calls << QStringLiteral("Stop"); }
    void Beep() override { Calls << QStringLiteral("Beep"); }
    bool ExistsShow(const QString& AKey) override
    {
        Calls << QStringLiteral("ExistsShow ") + AKey;
        return OpenEditors.contains(AKey);
    }

    QStringList Take()
    {
        QStringList calls = Calls;
        Calls.clear();
        return calls;
    }

    QStringList Calls;
    QList<int> Ids;
    QStringList OpenEditors;
};

// One item of a report.
struct TDue {
    bool Cloud;
    QString Key;
    QString Subject;
    QString Remark;
    QString Music;
};

class RemindModuleLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetChineseTexts();
        Options.SetHealthRemind(false);
        for (const char* name : {"a.wav", "b.wav", "Remind.wav"}) {
            QFile f(FSounds.filePath(QLatin1String(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("RIFF");
        }
        TRemindModuleDeps deps;
        deps.Sources.GetShowRemind = Report(StandAlone);
        deps.Sources.GetShowTaskRemind = Report(Tasks);
        deps.Sources.GetShowPreRemindMinute = [this](TBooleanDynArray& a, QStringList& k, QStringList& s,
                                                     QStringList& r, QList<QDateTime>&) {
            Silent(PreStart)(a, k, s, r);
        };
        deps.Sources.GetShowBirthdayRemind = Silent(Birthdays);
        deps.Sources.GetRemindEdit = [this](bool cloud, const QString& key, std::unique_ptr<TFormMgrRemindEdit>& e) {
            Log << QStringLiteral("GetRemindEdit %1 %2").arg(cloud ? 1 : 0).arg(key);
            if (!Existing.contains(key))
                return false;
            e = std::make_unique<TFormMgrRemindEdit>();
            return true;
        };
        deps.Sources.RemindExists = [this](bool, const QString& key) { return Existing.contains(key); };
        deps.Hooks = &Hooks;
        deps.Clock = &Clock;
        deps.IdleTime = &Idle;
        deps.Options = &Options;
        deps.DefaultSoundFile = FSounds.filePath(QStringLiteral("Remind.wav"));
        deps.SoundFolder = FSounds.path();
        deps.Log = [this](const QString& line) { Log << line; };
        Logic = std::make_unique<TRemindModuleLogic>(View, std::move(deps));
    }

    // A report handing out (and emptying) a list of due items.
    TRemindReport Report(std::vector<TDue>& AItems)
    {
        return [&AItems](TBooleanDynArray& a, QStringList& k, QStringList& s, QStringList& r, QStringList& m) {
            for (const TDue& d : AItems) {
                a << d.Cloud;
                k << d.Key;
                s << d.Subject;
                r << d.Remark;
                m << d.Music;
            }
            AItems.clear();
        };
    }
    TSilentRemindReport Silent(std::vector<TDue>& AItems)
    {
        return [&AItems](TBooleanDynArray& a, QStringList& k, QStringList& s, QStringList& r) {
            for (const TDue& d : AItems) {
                a << d.Cloud;
                k << d.Key;
                s << d.Subject;
                r << d.Remark;
            }
            AItems.clear();
        };
    }

    void At(int hour, int minute, int second = 0) { Clock.Set(RemindFixture::At(2025, 3, 10, hour, minute, second)); }

    QTemporaryDir FSounds;
    TScriptedView View;
    std::vector<TDue> StandAlone, Tasks, PreStart, Birthdays;
    QStringList Existing;
    QStringList Log;
    TRemindModuleHooks Hooks;
    Platform::TFixedClock Clock{RemindFixture::At(2025, 3, 10, 9, 0)};
    Platform::TFixedIdleTime Idle{0};
    TGeneralOptions Options{QString()};
    std::unique_ptr<TRemindModuleLogic> Logic;
};

} // namespace

// Each timer acts once per value of the clock's minute of the hour, the
// first tick always; the three keep their own minutes.
TEST_F(RemindModuleLogic, EachTimerActsOncePerMinuteValue)
{
    const struct {
        int Hour, Minute, Second;
        bool Acts;
    } ticks[] = {
        {9, 0, 10, true},   // first tick
        {9, 0, 40, false},  // same minute
        {9, 1, 10, true},   // next minute
        {9, 1, 40, false},
        {10, 1, 10, false}, // an hour later the minute value is the same
        {10, 2, 0, true},
        {9, 30, 0, true},   // the clock put back
    };
    for (const auto& t : ticks) {
        At(t.Hour, t.Minute, t.Second);
        EXPECT_EQ(Logic->RemindTimer(), t.Acts) << t.Hour << ":" << t.Minute << ":" << t.Second;
        EXPECT_EQ(Logic->PreRemindMinuteTimer(), t.Acts) << t.Hour << ":" << t.Minute << ":" << t.Second;
        EXPECT_EQ(Logic->ContactBirthdayRemindTimer(), t.Acts) << t.Hour << ":" << t.Minute << ":" << t.Second;
    }
    // One timer acting leaves the others' minutes alone.
    At(11, 5);
    EXPECT_TRUE(Logic->PreRemindMinuteTimer());
    EXPECT_TRUE(Logic->RemindTimer());
    EXPECT_TRUE(Logic->ContactBirthdayRemindTimer());
}

// The reminder tick: the break check first, then every stand-alone
// reminder and every task reminder, each pop-up followed by its own sound;
// the other two timers show theirs without sound.
TEST_F(RemindModuleLogic, ATickShowsEveryDueReminderEachWithItsSound)
{
    Options.SetHealthRemind(true);
    Options.SetWorkTime(1);
    StandAlone = {{true, QStringLiteral("R1"), QStringLiteral("开会"), QStringLiteral("三楼"), QStringLiteral("a.wav")},
                  {false, QStringLiteral("R2"), QStringLiteral("买菜"), QString(), QString()}};
    Tasks = {{false, QStringLiteral("T1"), QStringLiteral("写报告"), QStringLiteral("周五"), QStringLiteral("b.wav")}};
    ASSERT_TRUE(Logic->RemindTimer());
    const QStringList calls = View.Take();
    ASSERT_EQ(calls.size(), 6) << calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("Health 健康提示|你已经连续使用电脑 0 小时 1 分钟"))) << calls[0].toStdString();
    EXPECT_EQ(calls[1], QStringLiteral("Pop 0 1 R1 开会|三楼 stays snooze"));
    EXPECT_EQ(calls[2], QStringLiteral("Play a.wav"));
    // A reminder without a sound file plays nothing (the one before keeps playing).
    EXPECT_EQ(calls[3], QStringLiteral("Pop 0 0 R2 买菜| stays snooze"));
    EXPECT_EQ(calls[4], QStringLiteral("Pop 1 0 T1 写报告|周五 stays snooze"));
    EXPECT_EQ(calls[5], QStringLiteral("Play b.wav"));

    PreStart = {{true, QStringLiteral("T2"), QStringLiteral("距离任务开始还有29分"), QStringLiteral("面试"), {}}};
    Birthdays = {{false, QStringLiteral("C1"), QStringLiteral("生日"), QStringLiteral("张三今天生日"), {}}};
    Options.SetRemindClickHide(false);
    ASSERT_TRUE(Logic->PreRemindMinuteTimer());
    ASSERT_TRUE(Logic->ContactBirthdayRemindTimer());
    EXPECT_EQ(View.Take(), QStringList({QStringLiteral("Pop 11 1 T2 距离任务开始还有29分|面试"),
                                        QStringLiteral("Pop 21 0 C1 生日|张三今天生日")}));
}

namespace {

class RemindModuleCentre : public TRemindCentre {
protected:
    TRemindModuleHooks Hooks;
    TGeneralOptions Options{QString()};
};

} // namespace

// Two pre-start reminders due in the same minute come from the list one
// per call: one pop-up this minute, the other the next.
TEST_F(RemindModuleCentre, TwoPreStartRemindersOfOneMinutePopUpInSuccessiveMinutes)
{
    SeedTask(Db(true), [] {
        TSeedTask t = Task(QStringLiteral("TA"), QStringLiteral("面试"));
        t.StartDT = Seconds(RemindFixture::At(2025, 3, 10, 10, 0));
        t.PreRemindMinute = 30;
        return t;
    }());
    SeedTask(Db(false), [] {
        TSeedTask t = Task(QStringLiteral("TB"), QStringLiteral("体检"));
        t.StartDT = Seconds(RemindFixture::At(2025, 3, 10, 10, 0));
        t.PreRemindMinute = 30;
        return t;
    }());
    Clock.Set(RemindFixture::At(2025, 3, 10, 9, 0));
    PreRemind().LoadTask();

    TRemindModuleDeps deps;
    deps.Sources = TRemindSources::FromDataCentre(Hooks);
    deps.Clock = &Clock;
    deps.Options = &Options;
    deps.Log = [](const QString&) {};
    TScriptedView view;
    TRemindModuleLogic logic(view, std::move(deps));

    Clock.Set(RemindFixture::At(2025, 3, 10, 9, 29, 50));
    ASSERT_TRUE(logic.PreRemindMinuteTimer());
    EXPECT_TRUE(view.Take().isEmpty());
    Clock.Set(RemindFixture::At(2025, 3, 10, 9, 30, 20));
    ASSERT_TRUE(logic.PreRemindMinuteTimer());
    EXPECT_EQ(view.Take(), QStringList(QStringLiteral("Pop 11 1 TA 距离任务开始还有30分|面试 stays")));
    Clock.Set(RemindFixture::At(2025, 3, 10, 9, 30, 50));
    EXPECT_FALSE(logic.PreRemindMinuteTimer());
    Clock.Set(RemindFixture::At(2025, 3, 10, 9, 31, 20));
    ASSERT_TRUE(logic.PreRemindMinuteTimer());
    // The first pop-up, still open, counts down with the time.
    EXPECT_EQ(view.Take(), QStringList({QStringLiteral("Title 1 距离任务开始还有29分"),
                                        QStringLiteral("Pop 11 0 TB 距离任务开始还有29分|体检 stays")}));
    Clock.Set(RemindFixture::At(2025, 3, 10, 9, 32, 20));
    ASSERT_TRUE(logic.PreRemindMinuteTimer());
    EXPECT_EQ(view.Take(), QStringList({QStringLiteral("Title 1 距离任务开始还有28分"),
                                        QStringLiteral("Title 2 距离任务开始还有28分")}));
    // Past the start both say that their task has started; closed, a
    // pop-up hears nothing more.
    logic.PopUpClosed(2);
    Clock.Set(RemindFixture::At(2025, 3, 10, 10, 0, 20));
    ASSERT_TRUE(logic.PreRemindMinuteTimer());
    EXPECT_EQ(view.Take(), QStringList(QStringLiteral("Title 1 任务已经开始")));
}

// Snooze: the sound stops, the pop-up's item waits and comes back with its
// sound at the tick five clock minutes later; closing a pop-up ends it.
TEST_F(RemindModuleLogic, SnoozeRequeuesAndClosingMarksDone)
{
    StandAlone = {{true, QStringLiteral("R1"), QStringLiteral("开会"), QStringLiteral("三楼"), QStringLiteral("a.wav")},
                  {false, QStringLiteral("R2"), QStringLiteral("买菜"), QString(), QStringLiteral("b.wav")}};
    Existing = {QStringLiteral("R1"), QStringLiteral("R2")};
    At(9, 0, 45);
    ASSERT_TRUE(Logic->RemindTimer());
    ASSERT_EQ(View.Ids.size(), 2);
    const int first = View.Ids[0];
    const int second = View.Ids[1];
    View.Take();
    EXPECT_EQ(Logic->State(first), TRemindModuleLogic::TItemState::Open);

    Logic->Snooze(first);
    Logic->Click(second);
    EXPECT_EQ(View.Take(), QStringList({QStringLiteral("Stop"), QStringLiteral("Stop")}));
    EXPECT_EQ(Logic->State(first), TRemindModuleLogic::TItemState::Snoozed);
    EXPECT_EQ(Logic->State(second), TRemindModuleLogic::TItemState::Done);
    // The window going afterwards changes nothing.
    Logic->PopUpClosed(first);
    Logic->PopUpClosed(second);
    EXPECT_EQ(Logic->State(first), TRemindModuleLogic::TItemState::Snoozed);

    for (int minute = 1; minute <= 4; ++minute) {
        At(9, minute, 5);
        ASSERT_TRUE(Logic->RemindTimer());
        EXPECT_TRUE(View.Take().isEmpty()) << minute;
    }
    // Snoozed at 9:00:45: back at the first tick of 9:05, however early.
    At(9, 5, 1);
    ASSERT_TRUE(Logic->RemindTimer());
    EXPECT_EQ(View.Take(), QStringList({QStringLiteral("Pop 0 1 R1 开会|三楼 stays snooze"), QStringLiteral("Play a.wav")}));
    EXPECT_EQ(Logic->State(first), TRemindModuleLogic::TItemState::Done);
    const int again = View.Ids.back();
    EXPECT_EQ(Logic->State(again), TRemindModuleLogic::TItemState::Open);

    // Closed this time: nothing comes back.
    Logic->Click(again);
    for (int minute = 6; minute <= 20; ++minute) {
        At(9, minute);
        Logic->RemindTimer();
    }
    EXPECT_EQ(View.Take(), QStringList(QStringLiteral("Stop")));
    EXPECT_TRUE(Logic->Snoozed().empty());
}

// A record is snoozed once; the engine handing it out meanwhile, or its
// deletion, drops the snoozed item; pre-start and birthday pop-ups and the
// preview offer no snooze and a snooze of them only ends them.
TEST_F(RemindModuleLogic, SnoozedItemsDoNotDoubleOrOutliveTheirRecord)
{
    Existing = {QStringLiteral("R1"), QStringLiteral("R2")};
    StandAlone = {{true, QStringLiteral("R1"), QStringLiteral("s1"), {}, {}},
                  {true, QStringLiteral("R2"), QStringLiteral("s2"), {}, {}}};
    Tasks = {{true, QStringLiteral("T1"), QStringLiteral("t1"), {}, {}}};
    At(9, 0);
    Logic->RemindTimer();
    const QList<int> ids = View.Ids;
    Logic->Snooze(ids[0]);
    Logic->Snooze(ids[1]);
    Logic->Snooze(ids[2]);
    Logic->Snooze(ids[2]); // twice: the second does nothing
    ASSERT_EQ(Logic->Snoozed().size(), 3u);

    // R1 comes again from the engine (its repeat), in lower case; R2 is
    // deleted meanwhile.
    At(9, 2);
    StandAlone = {{true, QStringLiteral("r1"), QStringLiteral("s1 again"), {}, {}}};
    Existing.removeAll(QStringLiteral("R2"));
    View.Take();
    Logic->RemindTimer();
    EXPECT_EQ(View.Take(), QStringList(QStringLiteral("Pop 0 1 r1 s1 again| stays snooze")));
    At(9, 5);
    Logic->RemindTimer();
    EXPECT_EQ(View.Take(), QStringList(QStringLiteral("Pop 1 1 T1 t1| stays snooze")));
    EXPECT_TRUE(Logic->Snoozed().empty());

    PreStart = {{false, QStringLiteral("T2"), QStringLiteral("title"), QStringLiteral("text"), {}}};
    Logic->PreRemindMinuteTimer();
    const int preStart = View.Ids.back();
    const int preview = Logic->PreviewRemind(QStringLiteral("预览"), QStringLiteral("内容"), QStringLiteral("a.wav"));
    EXPECT_EQ(View.Take(), QStringList({QStringLiteral("Pop 11 0 T2 title|text stays"),
                                        QStringLiteral("Pop -1 0  预览|内容 stays"), QStringLiteral("Play a.wav")}));
    Logic->Snooze(preStart);
    Logic->Snooze(preview);
    EXPECT_TRUE(Logic->Snoozed().empty());
    EXPECT_EQ(Logic->State(preStart), TRemindModuleLogic::TItemState::Done);
}

// The text of a pop-up opens its record's editor, or brings the open one to
// the front; until the editors exist the click is logged.
TEST_F(RemindModuleLogic, LinksOpenTheEditorOrBringTheOpenOneToTheFront)
{
    QStringList opened;
    const auto withHooks = [&] {
        Hooks.ShowRemindEdit = [&](std::unique_ptr<TFormMgrRemindEdit> e) {
            opened << QStringLiteral("RemindEdit %1").arg(e != nullptr);
        };
        Hooks.ShowTaskEdit = [&](bool cloud, const QString& key) {
            opened << QStringLiteral("TaskEdit %1 %2").arg(cloud ? 1 : 0).arg(key);
        };
        Hooks.ShowContactEdit = [&](bool cloud, const QString& key) {
            opened << QStringLiteral("ContactEdit %1 %2").arg(cloud ? 1 : 0).arg(key);
        };
    };
    Existing = {QStringLiteral("R1")};
    View.OpenEditors = {QStringLiteral("OPEN")};
    const struct {
        bool Hooked;
        int UserTag;
        QString Key;
        int Type;
        QStringList Opened;
        QString Logged;
    } cases[] = {
        {true, 1, QStringLiteral("R1"), rpkRemind, {QStringLiteral("RemindEdit 1")}, QStringLiteral("GetRemindEdit 1 R1")},
        {true, 0, QStringLiteral("GONE"), rpkRemind, {}, QStringLiteral("GetRemindEdit 0 GONE")},
        {true, 1, QStringLiteral("OPEN"), rpkRemind, {}, {}},
        {true, 0, QStringLiteral("T1"), rpkTaskRemind, {QStringLiteral("TaskEdit 0 T1")}, {}},
        {true, 1, QStringLiteral("T2"), rpkPreRemind, {QStringLiteral("TaskEdit 1 T2")}, {}},
        {true, 1, QStringLiteral("OPEN"), rpkPreRemind, {}, {}},
        {true, 0, QStringLiteral("C1"), rpkBirthday, {QStringLiteral("ContactEdit 0 C1")}, {}},
        {true, -1, QString(), rpkPreview, {}, {}},
        {false, 1, QStringLiteral("R1"), rpkRemind, {}, QStringLiteral("The reminder editor is not available yet")},
        {false, 1, QStringLiteral("T1"), rpkTaskRemind, {}, QStringLiteral("The task editor is not available yet")},
        {false, 1, QStringLiteral("T1"), rpkPreRemind, {}, QStringLiteral("The task editor is not available yet")},
        {false, 1, QStringLiteral("C1"), rpkBirthday, {}, QStringLiteral("The contact editor is not available yet")},
    };
    for (const auto& c : cases) {
        Hooks = {};
        if (c.Hooked)
            withHooks();
        opened.clear();
        Log.clear();
        Logic->URLClick(c.UserTag, c.Key, c.Type);
        EXPECT_EQ(opened, c.Opened) << c.Type << " " << c.Key.toStdString();
        EXPECT_EQ(Log, c.Logged.isEmpty() ? QStringList() : QStringList(c.Logged)) << c.Type << " " << c.Key.toStdString();
    }
    // A link never stops the sound or closes anything.
    EXPECT_FALSE(View.Calls.contains(QStringLiteral("Stop")));
}

// A report that fails still uses up its minute: the error goes to the
// caller once, the next tick of that minute does not ask again.
TEST_F(RemindModuleLogic, AFailingReportIsAskedOncePerMinute)
{
    int asked = 0;
    TRemindModuleDeps deps;
    deps.Sources.GetShowRemind = [&](TBooleanDynArray&, QStringList&, QStringList&, QStringList&, QStringList&) {
        ++asked;
        throw std::runtime_error("database is locked");
    };
    deps.Clock = &Clock;
    deps.Options = &Options;
    TRemindModuleLogic logic(View, std::move(deps));
    At(9, 0);
    EXPECT_THROW(logic.RemindTimer(), std::runtime_error);
    At(9, 0, 30);
    EXPECT_FALSE(logic.RemindTimer());
    EXPECT_EQ(asked, 1);
}

// A report whose lists disagree in length shows only the complete items.
TEST_F(RemindModuleLogic, UnevenReportListsShowOnlyCompleteItems)
{
    TRemindModuleDeps deps;
    deps.Sources.GetShowRemind = [](TBooleanDynArray& a, QStringList& k, QStringList& s, QStringList& r,
                                    QStringList& m) {
        a << true << false << true;
        k << QStringLiteral("K1") << QStringLiteral("K2");
        s << QStringLiteral("S1") << QStringLiteral("S2") << QStringLiteral("S3");
        r << QString() << QString() << QString();
        m << QString() << QString() << QString();
    };
    deps.Clock = &Clock;
    deps.Options = &Options;
    TRemindModuleLogic logic(View, std::move(deps));
    logic.RemindTimer();
    EXPECT_EQ(View.Take(), QStringList({QStringLiteral("Pop 0 1 K1 S1| stays snooze"),
                                        QStringLiteral("Pop 0 0 K2 S2| stays snooze")}));
}

// ---------------------------------------------------------------- sound

// Only a local regular file the user may read plays; a name that cannot be
// played falls back to the default sound and is logged once; without the
// default the beep stands in.
TEST(RemindSound, PlaysOnlyLocalRegularFilesAndFallsBackOnce)
{
    QTemporaryDir dir;
    const auto make = [&](const QString& name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
        return f.fileName();
    };
    const QString own = make(QStringLiteral("own.wav"));
    const QString fallback = make(QStringLiteral("Remind.wav"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.wav")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.wav"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(own, dir.filePath(QStringLiteral("link.wav"))));

    QStringList log;
    TRemindSound sound(fallback, dir.path(), [&log](const QString& line) { log << line; });
    using K = TRemindSound::TKind;
    const struct {
        QString Name;
        K Kind;
        QString File;
        int Logs; // lines after this case
    } cases[] = {
        {QString(), K::Silent, QString(), 0},
        {own, K::File, own, 0},
        {QStringLiteral("own.wav"), K::File, own, 0}, // relative: the program folder
        {dir.filePath(QStringLiteral("link.wav")), K::File, dir.filePath(QStringLiteral("link.wav")), 0},
        {dir.filePath(QStringLiteral("missing.wav")), K::File, fallback, 1},
        {dir.filePath(QStringLiteral("missing.wav")), K::File, fallback, 1}, // logged once
        {QStringLiteral("C:\\Program Files\\Daymark\\Sound\\ring.wav"), K::File, fallback, 2},
        {dir.filePath(QStringLiteral("folder.wav")), K::File, fallback, 3},
        {dir.filePath(QStringLiteral("pipe.wav")), K::File, fallback, 4},
        {QStringLiteral("/dev/zero"), K::File, fallback, 5},
        {QStringLiteral("http://example.com/ring.wav"), K::File, fallback, 6},
        {QStringLiteral("/no/such\r\nforged line.wav"), K::File, fallback, 7},
    };
    for (const auto& c : cases) {
        const TRemindSound::TChoice choice = sound.Choose(c.Name);
        EXPECT_EQ(choice.Kind, c.Kind) << c.Name.toStdString();
        EXPECT_EQ(choice.FileName, c.File) << c.Name.toStdString();
        EXPECT_EQ(log.size(), c.Logs) << c.Name.toStdString();
    }
    EXPECT_FALSE(log.last().contains(QLatin1Char('\n'))) << "a file name cannot start a log line";

    QStringList beepLog;
    TRemindSound noDefault(dir.filePath(QStringLiteral("gone.wav")), dir.path(),
                           [&beepLog](const QString& line) { beepLog << line; });
    EXPECT_EQ(noDefault.Choose(QStringLiteral("x.wav")).Kind, K::Beep);
    EXPECT_EQ(noDefault.Choose(QStringLiteral("x.wav")).Kind, K::Beep);
    EXPECT_EQ(noDefault.Choose(own).Kind, K::File);
    EXPECT_EQ(beepLog.size(), 1);
}

TEST(RemindSound, AnUnreadableFileFallsBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile(dir.path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                 QFileDevice::ExeOther));
    const auto make = [&](const QString& name, QFileDevice::Permissions permissions) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
        f.close();
        EXPECT_TRUE(f.setPermissions(permissions));
        return f.fileName();
    };
    const QString locked = make(QStringLiteral("locked.wav"), QFileDevice::WriteOwner);
    const QString open = make(QStringLiteral("open.wav"), QFileDevice::ReadOwner | QFileDevice::ReadOther);
    const QString fallback = make(QStringLiteral("Remind.wav"), QFileDevice::ReadOwner | QFileDevice::ReadOther);
    const auto check = [&] {
        TRemindSound sound(fallback, dir.path(), {});
        return sound.Choose(locked).FileName == fallback && sound.Choose(open).FileName == open;
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(check());
        return;
    }
    // Root reads every file: ask as an ordinary user in a child process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The tick plays through the choice: a missing file plays the default.
TEST_F(RemindModuleLogic, AMissingSoundFilePlaysTheDefaultAndIsLoggedOnce)
{
    StandAlone = {{true, QStringLiteral("R1"), QStringLiteral("s"), {}, QStringLiteral("/gone/ring.wav")},
                  {true, QStringLiteral("R2"), QStringLiteral("s"), {}, QStringLiteral("/gone/ring.wav")}};
    Logic->RemindTimer();
    EXPECT_EQ(View.Take().filter(QStringLiteral("Play")),
              QStringList({QStringLiteral("Play Remind.wav"), QStringLiteral("Play Remind.wav")}));
    EXPECT_EQ(Log.size(), 1);
}

// ---------------------------------------------------------------- break reminder

// The break arithmetic minute by minute: pop-ups after every WorkTime
// minutes of use; a rest of RestTime minutes starts the count again, a
// shorter one keeps it.
TEST(HealthRemind, CountsMinutesOfUseAndRest)
{
    SetChineseTexts();
    const struct {
        const char* Name;
        int WorkTime, RestTime;
        const char* Minutes; // 'u' use, 'r' rest
        std::vector<int> PopUps; // 1-based minutes with a pop-up
    } cases[] = {
        {"short pause keeps the count", 3, 3, "uurruu", {5}},
        {"rest of RestTime resets", 3, 2, "uurrruuu", {8}},
        {"every further WorkTime", 2, 5, "uuuuuu", {2, 4, 6}},
        {"rest only", 1, 1, "rrrr", {}},
        {"work time 0 never pops up", 0, 5, "uuuuuuuuuu", {}},
        {"negative work time", -3, 5, "uuuu", {}},
        {"rest time 0 counts as 1", 2, 0, "uuuu", {2, 4}},
        {"rest time 0 and a pause", 2, 0, "uruuu", {4}},
    };
    for (const auto& c : cases) {
        THealthRemind health;
        std::vector<int> popUps;
        const QByteArray minutes(c.Minutes);
        for (int i = 0; i < minutes.size(); ++i) {
            const quint32 idle = minutes[i] == 'u' ? 60000 : 60001;
            if (health.Minute(c.WorkTime, c.RestTime, idle))
                popUps.push_back(i + 1);
        }
        EXPECT_EQ(popUps, c.PopUps) << c.Name;
    }
}

TEST(HealthRemind, TextsAfter45And90Minutes)
{
    SetChineseTexts();
    THealthRemind health;
    QStringList texts;
    for (int minute = 1; minute <= 90; ++minute)
        if (const auto text = health.Minute(45, 5, 0))
            texts << *text;
    EXPECT_EQ(texts, QStringList({QStringLiteral("你已经连续使用电脑 0 小时 45 分钟，离开电脑五分钟，深呼吸10次活动一下身体。"),
                                  QStringLiteral("你已经连续使用电脑 1 小时 30 分钟，离开电脑五分钟，深呼吸10次活动一下身体。")}));
    EXPECT_EQ(THealthRemind::Text(120), QStringLiteral("你已经连续使用电脑 2 小时，离开电脑五分钟，深呼吸10次活动一下身体。"));
}

// The module runs the break check once per minute, before the reminders,
// only while the option is on, with the options' times and the idle time.
TEST_F(RemindModuleLogic, TheBreakCheckFollowsTheOptionsAndTheIdleTime)
{
    Options.SetHealthRemind(true);
    Options.SetWorkTime(0);
    for (int minute = 0; minute < 30; ++minute) {
        At(9, minute);
        Logic->RemindTimer();
    }
    EXPECT_TRUE(View.Take().isEmpty()) << "a work time of 0 shows nothing and divides by nothing";

    Options.SetWorkTime(2);
    Options.SetRestTime(1);
    Idle.Set(120000);
    At(10, 0);
    Logic->RemindTimer(); // a minute of rest ends the run
    Idle.Set(0);
    At(10, 1);
    Logic->RemindTimer();
    At(10, 1, 30); // same minute: not counted
    Logic->RemindTimer();
    EXPECT_TRUE(View.Take().isEmpty());
    At(10, 2);
    Logic->RemindTimer();
    EXPECT_EQ(View.Take(), QStringList(QStringLiteral("Health 健康提示|你已经连续使用电脑 0 小时 2 分钟，离开电脑五分钟，深呼吸10次活动一下身体。")));

    Options.SetHealthRemind(false);
    for (int minute = 3; minute < 10; ++minute) {
        At(10, minute);
        Logic->RemindTimer();
    }
    EXPECT_TRUE(View.Take().isEmpty());
    EXPECT_EQ(Logic->Health().WorkCount(), 2) << "the count rests while the option is off";
}
